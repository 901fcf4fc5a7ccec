/*
 * Hosts the browser's splitter frame above a strip of check boxes and buttons, and carries state
 * between these controls and the document. OnInitDialog fills the controls, applies the stored
 * size and then builds the frame; OnOK writes the state back for the insertion that follows the
 * dialog. The frame's lifetime hangs on its window, so OnDestroy takes it down before the base
 * class finishes its own teardown.
 */
#include "modules/ts2d270/profiles/profile_dialog.h"

#include "modules/ts2d270/profiles/profile_frame.h"

#include "platform/dialog/controls.h"
#include "platform/module/module.h"
#include "platform/window/metrics.h"
#include "platform/window/window.h"

using namespace plat;

TsSDlg::TsSDlg(TsSDocument& document, CWnd* owner) : CDialog(IDD, owner), document_(document) {}

BOOL TsSDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    InitFromWindow(this);
    // The strip's controls are registered before MoveWindow below, since the resize it causes goes
    // through OnSize and moves registered controls. The frame is still null then, and OnSize skips
    // it.
    for (int id : {int(idRepeatInsert), int(idRepeatDialog)})
        if (CWnd* c = GetDlgItem(id))
            AddControl(c, anchorLeft | anchorBottom, false);
    for (int id : {int(IDOK), int(IDCANCEL), int(idHelp)})
        if (CWnd* c = GetDlgItem(id))
            AddControl(c, anchorBottom | anchorRight, false);
    CheckDlgButton(idRepeatInsert, document_.repeatInsert ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(idRepeatDialog, document_.repeatDlg ? BST_CHECKED : BST_UNCHECKED);
    const RECT& r = document_.dialogRect;
    // A rectangle that was never stored is all zeros, so its width of 0 fails this test and the
    // dialog keeps its template size.
    if (r.right - r.left >= getSystemMetrics(SM_CXMIN) && r.bottom - r.top >= getSystemMetrics(SM_CYMIN))
        MoveWindow(r);
    frame_ = new TsSFrame;
    if (!frame_->Build(this, &document_)) {
        // A frame whose window exists goes with it; one without a window is deleted here.
        if (frame_->m_hWnd)
            frame_->DestroyWindow();
        else
            delete frame_;
        frame_ = nullptr;
    }
    UpdateOkButton();
    return FALSE;
}

void TsSDlg::UpdateOkButton() {
    TsSHandle* current = document_.GetCurrent();
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(current && current->Kind() == kindView);
}

void TsSDlg::OnOK() {
    // Only a chosen view can be inserted; OK is disabled otherwise, and a
    // Return that reaches the dialog anyway changes nothing.
    TsSHandle* current = document_.GetCurrent();
    if (!current || current->Kind() != kindView)
        return;
    if (frame_) {
        // A refusal by the frame keeps the dialog open with the document's repeat flags and
        // rectangle untouched. SaveState has to run here, while the panes still exist.
        if (!frame_->CanSave())
            return;
        frame_->SaveState();
    }
    document_.repeatInsert = IsDlgButtonChecked(idRepeatInsert) == BST_CHECKED;
    document_.repeatDlg = IsDlgButtonChecked(idRepeatDialog) == BST_CHECKED;
    GetWindowRect(&document_.dialogRect);
    CDialog::OnOK();
}

void TsSDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // The strip moves first, because browserPaneRect measures the new position of the check box to
    // find the height left for the frame.
    resizeWnd::OnSize(this, cx, cy, true);
    if (frame_ && frame_->m_hWnd) {
        const RECT pane = browserPaneRect(*this);
        frame_->MoveWindow(0, 0, cx, pane.bottom - pane.top);
        frame_->RecalcLayout(TRUE);
    }
}

void TsSDlg::OnDestroy() {
    if (TsSFrame* frame = frame_) {
        // Cleared before the window goes, so that a size message arriving during the teardown
        // finds no frame to lay out.
        frame_ = nullptr;
        if (frame->m_hWnd)
            frame->DestroyWindow(); // the frame deletes itself with its window
    }
    CDialog::OnDestroy();
}

void TsSDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
    resizeWnd::OnGetMinMaxInfo(info);
}

BOOL TsSDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id == idHelp || id == idHelpCommand) {
        OnHelp();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// The browser's topic in the help file of the folder that holds the resource module.
void TsSDlg::OnHelp() {
    ResourceHandle resources = AfxGetResourceHandle();
    if (!resources)
        return;
    const std::string target =
        resources->path().parent_path().string() + "\\HELP\\vornexlt.chm::/html\\vxlt5cfn.htm";
    // The help launcher stands for HTML Help; without it help silently does nothing.
    ModuleHandle help = loadModule("vxhelp.dll");
    if (!help)
        return;
    using HelpFn = std::uintptr_t (*)(HWND owner, const char* topic, unsigned command, std::uintptr_t data);
    constexpr unsigned displayTopic = 0; // HH_DISPLAY_TOPIC
    CWnd* main = AfxGetMainWnd();
    if (auto call = reinterpret_cast<HelpFn>(moduleSymbol(help, "vxHtmlHelp")))
        call(main ? main->m_hWnd : 0, target.c_str(), displayTopic, 0);
    freeModule(help);
}

RECT browserPaneRect(const CWnd& dialog) {
    RECT r;
    dialog.GetClientRect(&r);
    int strip = 20;
    if (CWnd* box = dialog.GetDlgItem(TsSDlg::idRepeatInsert)) {
        RECT b, w;
        box->GetWindowRect(&b);
        dialog.GetWindowRect(&w);
        // Both edges are screen coordinates, so the strip includes the window's bottom border.
        // With the window's bottom at 600 and the box's top at 560, the strip is 40 and a client
        // height of 570 leaves 530 for the frame.
        strip = w.bottom - b.top;
    }
    // A client area no taller than the strip is returned whole, so the height never turns zero or
    // negative through the subtraction.
    if (strip > 0 && strip < r.bottom)
        r.bottom -= strip;
    return r;
}

TsSDlg* browserDialogOf(CWnd* window) {
    // Only the direct parent is looked up, and only among permanently mapped windows; a pane
    // nested deeper in the splitters gets null.
    return window && window->m_hWnd
               ? dynamic_cast<TsSDlg*>(CWnd::FromHandlePermanent(getParent(window->m_hWnd)))
               : nullptr;
}
