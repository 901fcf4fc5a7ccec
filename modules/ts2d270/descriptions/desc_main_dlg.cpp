/*
 * Runs the dialog in which a description is edited, using a DescContext as the store behind its
 * controls. ShowContext fills the controls from the context, and CommitControls reads them back
 * and writes the layer and angle histories to the settings file. Choosing another type or mask
 * reloads the context's settings and refills the controls without touching the histories.
 * OnCommand routes buttons, popup menu choices and Enter in a combo, while OnNotify catches Enter
 * in the rows editor. DlgImage is the picture chooser that supplies a new type.
 */
#include "modules/ts2d270/descriptions/desc_main_dlg.h"

#include "common/ini_store.h"
#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "modules/ts2d270/descriptions/desc_library_dlg.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ts2d270 {

using namespace plat;

namespace {

// String numbers for the window title. The type is added to textTypeNames, so type 3 takes its
// name from string 13.
constexpr int textTitle = 59, textTypeNames = 10;

// The codes the editor's code commands put in place of its selection.
struct Code {
    int id;
    const char* text;
};
constexpr Code codes[] = {{140, "&-"}, {141, "&N"}, {142, "%%d"}, {143, "%%p"}, {144, "%%c"}, {147, "%%u"}};

// These buttons close the dialog with their own id as its result, so the caller can tell which one
// was pressed. OnCommand commits the controls before it ends the dialog for them.
bool isEndingButton(int id) {
    return id == DlgMain::idStyle || id == DlgMain::idPickAngle || id == DlgMain::idMatchText ||
           id == DlgMain::idDraw || id == DlgMain::idAddTexts || id == DlgMain::idTakeTexts;
}

} // namespace

// Cuts text at each CR or LF and drops empty pieces, so CR LF pairs need no special case.
// "A\r\n\r\nB" gives the two rows "A" and "B", and blank rows do not survive a trip through the
// editor.
std::vector<std::string> SplitRows(const std::string& text) {
    std::vector<std::string> rows;
    std::string piece;
    for (char ch : text) {
        if (ch == '\r' || ch == '\n') {
            if (!piece.empty())
                rows.push_back(piece);
            piece.clear();
        } else {
            piece += ch;
        }
    }
    // The last row usually has no line break after it, so it is added here.
    if (!piece.empty())
        rows.push_back(piece);
    return rows;
}

DlgMain::DlgMain(DescContext& c, CWnd* parent) : CDialog(IDD, parent), context(c) {}

BOOL DlgMain::OnInitDialog() {
    CDialog::OnInitDialog();
    setDialogIcon(*this);
    // The combos must be attached before InitControls, because ShowContext fills them through
    // these objects.
    layerCombo.SubclassDlgItem(idLayer, this);
    angleCombo.SubclassDlgItem(idAngle, this);
    if (CWnd* rows = GetDlgItem(idRows)) {
        // Without key events in the mask the editor sends no EN_MSGFILTER for keys, and OnNotify
        // would never see Enter. The bit is added to the existing mask so that other notifications
        // stay on.
        rows->SendMessage(EM_SETEVENTMASK, 0,
                          static_cast<LPARAM>(rows->SendMessage(EM_GETEVENTMASK) | ENM_KEYEVENTS));
        // A rich edit accepts a change of text mode only while it is empty, so this has to come
        // before InitControls puts the rows in.
        rows->SendMessage(EM_SETTEXTMODE, TM_PLAINTEXT);
    }
    InitControls();
    InitFromWindow(this);
    AddControl(GetDlgItem(idRows), anchorTop | anchorLeft | anchorBottom | anchorRight, false);
    AddControl(GetDlgItem(idRepeat), anchorLeft | anchorBottom, false);
    for (int id : {int(idDraw), int(idAddTexts), int(IDOK), int(idHelp)})
        AddControl(GetDlgItem(id), anchorBottom | anchorRight, false);
    return TRUE;
}

void DlgMain::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    resizeWnd::OnSize(this, cx, cy, true);
}

void DlgMain::OnGetMinMaxInfo(MINMAXINFO* info) {
    resizeWnd::OnGetMinMaxInfo(info);
}

void DlgMain::InitControls() {
    ShowContext(true);
    typePicture(GetDlgItem(idPicture), context.DESC_TYPE);
    SetDlgItemText(idScale, context.ScaleLabel().c_str());
    CheckRadioButtons();
    CheckDlgButton(idRepeat, readFlag(context.X_INSERT) ? 1 : 0);
}

// Relies on the three mask buttons having consecutive ids from idMask1, as do CommitControls and
// OnCommand.
void DlgMain::CheckRadioButtons() {
    for (int i = 0; i < 3; ++i)
        CheckDlgButton(idMask1 + i, i == context.MaskIndex() ? 1 : 0);
}

// Copies the context into the controls. withHistories is true only for the first fill; later calls
// pass false, since the combo lists are already loaded and would otherwise gain their entries a
// second time.
void DlgMain::ShowContext(bool withHistories) {
    const std::string file = context.SettingsPath();
    if (withHistories && !file.empty()) {
        prf_store store;
        if (store.open(file.c_str(), "HISTORY_LAYER"))
            layerCombo.LoadHistory(store, nullptr, false);
        const int count = plat::ini::getInt(file, "HISTORY_ANGLE", "ANGLE_NUM", 0);
        // Loads at most 20 angles, whatever count the file gives. A missing count reads as 0, and
        // entries that are not numbers are skipped.
        for (int i = 0; i < count && i < 20; ++i) {
            char value[33] = {};
            plat::ini::getString(file, "HISTORY_ANGLE", angleKey(i).c_str(), "0.00", value, sizeof value);
            if (value[0] && plat::text::parseNumber(value))
                angleCombo.AddString(value);
        }
    }
    if (context.DESC_TYPE >= 0 && context.DESC_TYPE <= 8)
        SetWindowText(
            (moduleText(textTitle) + " - " + moduleText(textTypeNames + context.DESC_TYPE)).c_str());
    // The angle controls are disabled for type 8, and for type 5 when ALONG_REFLINE is anything
    // but "0".
    const bool noAngle = context.DESC_TYPE == 8 ||
                         (context.DESC_TYPE == 5 && std::strcmp(context.style.ALONG_REFLINE, "0") != 0);
    for (int id : {int(idAngleLabel), int(idPickAngle), int(idAngle)})
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(!noAngle);
    angleCombo.SetWindowText(context.ANGLE);
    char height[64];
    // Scaling works on a local copy, so the height held in the context's style stays as it was.
    std::snprintf(height, sizeof height, "%s", context.style.HEIGHT_TEXT_SC);
    if (std::strcmp(context.BY_SCALE, "0") == 0)
        context.ScaledValue(height, sizeof height);
    SetDlgItemText(idHeight, height);
    SetDlgItemText(idWidth, context.style.WIDTH_TEXT);
    SetDlgItemText(idTextStyle, context.style.TEXT_STYLE);
    SetRowsText(context.rows);
    if (context.USE_CUR_LAYER)
        layerCombo.SelectCurrentLayer();
    else
        layerCombo.SetText(context.LAYER_KEY.c_str(), true);
}

// Moves only the layer and angle into the context. An empty or non-numeric angle leaves the
// previous ANGLE in place.
void DlgMain::ReadLayerAndAngle() {
    CString angle;
    GetDlgItemText(idAngle, angle);
    if (!angle.empty() && plat::text::parseNumber(angle.c_str()))
        writeText(context.ANGLE, angle.c_str());
    CString value;
    int code = 0;
    if (layerCombo.GetCurrent(&value, &code)) {
        // The combo's code is compared by its low 16 bits only. The entry for the current layer
        // sets the flag and takes the context's current layer name; other entries store the
        // combo's text.
        if ((code & 0xFFFF) == lib16::comboLayerKeys::currentCode) {
            context.USE_CUR_LAYER = 1;
            context.LAYER_KEY = context.currentLayer;
        } else {
            context.USE_CUR_LAYER = 0;
            context.LAYER_KEY = value;
        }
    }
}

// An empty angle passes, because ReadLayerAndAngle then keeps the old value. Text that is not a
// number brings up a message, and the focus returns to the combo.
bool DlgMain::angleAccepted() {
    CString typed;
    GetDlgItemText(idAngle, typed);
    if (typed.empty() || plat::text::parseNumber(typed.c_str()))
        return true;
    messageBox(moduleText(textNotANumber), MB_OK | MB_ICONEXCLAMATION);
    angleCombo.SetFocus();
    return false;
}

// Brings the context up to date first and only then writes the histories, so with no settings file
// the context still receives the values.
void DlgMain::CommitControls() {
    ReadLayerAndAngle();
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(idMask1 + i)) {
            context.SetMaskIndex(i);
            break;
        }
    writeFlag(context.X_INSERT, IsDlgButtonChecked(idRepeat) ? 1 : 0);
    GetRowsText(context.rows);
    const std::string file = context.SettingsPath();
    if (file.empty())
        return;
    plat::ini::Batch batch(file); // both histories in one replace
    prf_store store;
    if (store.open(file.c_str(), "HISTORY_LAYER"))
        layerCombo.SaveHistory(store, nullptr, false);
    std::vector<double> angles;
    CollectAngles(angles);
    CString typed;
    GetDlgItemText(idAngle, typed);
    // A typed angle joins the list only if its value is not there yet. With 0 and 45 listed,
    // typing 30 stores a count of 3 and "30.00" as the last entry.
    if (auto v = plat::text::parseNumber(typed.c_str()); v && !containsValue(angles, *v))
        angles.push_back(*v);
    plat::ini::writeString(file, "HISTORY_ANGLE", "ANGLE_NUM", std::to_string(angles.size()).c_str());
    for (std::size_t i = 0; i < angles.size(); ++i) {
        char value[64];
        std::snprintf(value, sizeof value, "%.2f", angles[i]);
        plat::ini::writeString(file, "HISTORY_ANGLE", angleKey(static_cast<int>(i)).c_str(), value);
    }
    batch.commit();
}

// Adds each numeric combo entry once, comparing values rather than text, so different spellings of
// a number do not pile up.
void DlgMain::CollectAngles(std::vector<double>& out) {
    for (int i = 0; i < angleCombo.GetCount(); ++i) {
        CString item;
        angleCombo.GetLBText(i, item);
        auto v = plat::text::parseNumber(item.c_str());
        if (v && !containsValue(out, *v))
            out.push_back(*v);
    }
}

void DlgMain::GetRowsText(std::vector<std::string>& rows) {
    CString text;
    GetDlgItemText(idRows, text);
    rows = SplitRows(text);
}

// Joins rows with a single line feed, so "A" and "B" become "A\nB". Type 2 never shows an empty
// editor: it starts with the row marker "&-".
void DlgMain::SetRowsText(const std::vector<std::string>& rows) {
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i)
        text += (i ? "\n" : "") + rows[i];
    if (context.DESC_TYPE == 2 && text.empty())
        text = "&-";
    SetDlgItemText(idRows, text.c_str());
}

void DlgMain::OnOK() {
    CommitControls();
    CDialog::OnOK();
}

// The 1 makes the replacement undoable. With no selection the text goes in at the caret.
void DlgMain::replaceSelection(const char* text) {
    if (CWnd* rows = GetDlgItem(idRows))
        rows->SendMessage(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(text));
}

// Converts the selected characters one for one, so the length stays the same. Nothing happens
// without a selection.
void DlgMain::changeCase(bool upper) {
    CWnd* rows = GetDlgItem(idRows);
    if (!rows)
        return;
    std::uint32_t start = 0, end = 0;
    rows->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (start == end)
        return;
    CString text;
    rows->GetWindowText(text);
    std::string part = text.substr(std::min(start, end), std::max(start, end) - std::min(start, end));
    for (char& c : part)
        c = upper ? upperCp1250(c) : lowerCp1250(c);
    replaceSelection(part.c_str());
}

// Enter in the rows of a column description: the new line starts with the
// row marker unless the text after the caret already does.
bool DlgMain::enterInRows() {
    CWnd* rows = GetDlgItem(idRows);
    // The -1 asks for the line holding the caret. It must be read before the break goes in; adding
    // 1 then gives the line that the break creates.
    const int line = static_cast<int>(rows->SendMessage(EM_EXLINEFROMCHAR, 0, -1)) + 1;
    replaceSelection("\n");
    char buffer[11] = {};
    const std::uint16_t size = 10;
    // EM_GETLINE expects the buffer's capacity in its first two bytes and adds no terminator. Ten
    // characters are allowed, and the eleventh byte leaves room for the zero set below.
    std::memcpy(buffer, &size, sizeof size);
    const auto length =
        rows->SendMessage(EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer));
    buffer[std::clamp<LRESULT>(length, 0, 10)] = 0;
    // If the text after the caret was "&-abc", the marker is already there. If it was "abc" or
    // nothing, the two characters are sent as typed input at the caret, which stands at the start
    // of the new line.
    if (length < 2 || std::strncmp(buffer, "&-", 2) != 0) {
        rows->SendMessage(WM_CHAR, '&');
        rows->SendMessage(WM_CHAR, '-');
    }
    return true;
}

void DlgMain::showRowsMenu(LPARAM screenPoint) {
    CMenu menu;
    if (!menu.LoadMenu(136) || !menu.GetSubMenu(0))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    std::uint32_t start = 0, end = 0;
    GetDlgItem(idRows)->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                    reinterpret_cast<LPARAM>(&end));
    // Without a selection, the second menu entry and the save command are greyed out.
    if (start == end) {
        popup->EnableMenuItem(1, MF_BYPOSITION | MF_GRAYED);
        popup->EnableMenuItem(idLibSave, MF_BYCOMMAND | MF_GRAYED);
    }
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, GET_X_LPARAM(screenPoint),
                          GET_Y_LPARAM(screenPoint), this);
}

// Ignores types outside 0 to 8 and the current one. DESC_TYPE is set before LoadTypeSettings so
// that the load runs with the new type.
void DlgMain::changeType(int type) {
    if (type < 0 || type > 8 || type == context.DESC_TYPE)
        return;
    context.DESC_TYPE = type;
    context.LoadTypeSettings();
    ShowContext(false);
    typePicture(GetDlgItem(idPicture), type);
}

void DlgMain::changeMask(int index) {
    if (index == context.MaskIndex())
        return;
    context.SetMaskIndex(index);
    context.LoadTypeSettings();
    ShowContext(false);
}

BOOL DlgMain::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDOK) {
        // Enter in a combo keeps the dialog open and stores the layer and angle at once.
        CWnd* focus = CWnd::GetFocus();
        // While the user types in a combo, the focus is usually in its inner edit control, so the
        // parent is compared as well.
        CWnd* parent = focus ? focus->GetParent() : nullptr;
        const bool inAngle = focus && (focus == &angleCombo || parent == &angleCombo);
        const bool inLayer = focus && (focus == &layerCombo || parent == &layerCombo);
        if (inAngle || inLayer) {
            if (inAngle && !angleAccepted())
                return TRUE;
            if (inAngle) {
                CString typed;
                GetDlgItemText(idAngle, typed);
                std::vector<double> angles;
                CollectAngles(angles);
                // A new angle goes to the top of the list at once; the history in the file is
                // written later by CommitControls.
                if (auto v = plat::text::parseNumber(typed.c_str()); v && !containsValue(angles, *v))
                    angleCombo.InsertString(0, typed.c_str());
            }
            ReadLayerAndAngle();
            context.SaveLayerAndAngle();
            return TRUE;
        }
    }
    // A click on the picture (a notifying static) comes with the same code 0.
    if (code == BN_CLICKED) {
        // Popup menu commands also arrive here, since their high word is 0, the same as
        // BN_CLICKED.
        if (isEndingButton(id)) {
            if (!angleAccepted())
                return TRUE;
            CommitControls();
            EndDialog(id);
            return TRUE;
        }
        if (id >= idMask1 && id < idMask1 + 3) {
            changeMask(id - idMask1);
            return TRUE;
        }
        if (id == idTypeChoice || id == idPicture) {
            DlgImage choice(this);
            if (choice.DoModal() == IDOK)
                changeType(choice.chosenType);
            return TRUE;
        }
        if (id == idLibSave) {
            DlgLibSave save(this);
            save.type = context.DESC_TYPE;
            GetRowsText(save.rows);
            save.DoModal();
            return TRUE;
        }
        if (id == idLibrary) {
            DlgLibrary library(this);
            library.SetTypeFilter(context.DESC_TYPE);
            // The chosen rows replace the editor's text only. They reach context.rows when the
            // controls are committed.
            if (library.DoModal() == IDOK && library.chosen) {
                const std::vector<std::string> rows = library.chosen->rows;
                SetRowsText(rows);
            }
            return TRUE;
        }
        if (id == idHelp) {
            if (ModuleHandle help = loadModule("vxhelp.dll"))
                if (auto call = reinterpret_cast<int (*)(HWND, const char*, unsigned, std::uintptr_t)>(
                        moduleSymbol(help, "vxHtmlHelp")))
                    call(m_hWnd, nullptr, 1, 135);
            return TRUE;
        }
        for (const Code& c : codes)
            if (c.id == id) {
                replaceSelection(c.text);
                return TRUE;
            }
        if (id == idLowerCase || id == idUpperCase) {
            changeCase(id == idUpperCase);
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL DlgMain::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* filter = reinterpret_cast<const MSGFILTER*>(lParam);
    if (static_cast<int>(wParam) == idRows && filter && filter->nmhdr.code == EN_MSGFILTER) {
        const bool enter = context.DESC_TYPE == 2 && filter->msg == WM_KEYDOWN && filter->wParam == VK_RETURN;
        // The counter is raised for every key the editor reports, the ones its own handling sends included.
        *result = 0;
        // Only the outermost notification may handle Enter, because enterInRows sends characters
        // to the same editor and so causes further notifications. A result of 1 tells the editor
        // to drop the key, which would otherwise add a second line break.
        if (enterNesting++ == 0 && enter)
            *result = enterInRows() ? 1 : 0;
        --enterNesting;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

LRESULT DlgMain::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == privateQuery)
        return 1;
    if (message == WM_CONTEXTMENU) {
        CWnd* rows = GetDlgItem(idRows);
        // Only a context menu request from the rows editor opens the popup; other controls keep
        // the default handling.
        if (rows && static_cast<HWND>(wParam) == rows->m_hWnd) {
            showRowsMenu(lParam);
            return 0;
        }
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL DlgImage::OnInitDialog() {
    CDialog::OnInitDialog();
    setDialogIcon(*this);
    // Control ids 113 to 121 stand for types 0 to 8 in order, and OnCommand turns them back by
    // subtracting 113, so id 118 gives type 5.
    for (int type = 0; type < 9; ++type)
        showBitmap(GetDlgItem(113 + type), typeChoiceBitmaps[type]);
    return TRUE;
}

BOOL DlgImage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id >= 113 && id <= 121) {
        // The type is stored before the dialog ends, because the caller reads chosenType once
        // DoModal returns IDOK.
        chosenType = id - 113;
        EndDialog(IDOK);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

} // namespace ts2d270
