/*
 * Lays out the browser's panes in a tree of splitter nodes and keeps three things in step: the
 * nodes' sizes and hidden flags, the live splitter windows, and the settings stored in the
 * document. Build makes the nodes, creates the windows and then applies stored or computed sizes.
 * Toggling a pane reads the live sizes into the nodes, recomputes them there and rebuilds the
 * column from the result. SaveState goes the other way, from windows and nodes to the document. A
 * hidden pane has no window, so pane access goes through paneOf and a cast that may give null.
 */
#include "modules/ts2d270/profiles/profile_frame.h"

#include "modules/ts2d270/profiles/profile_dialog.h"
#include "modules/ts2d270/profiles/profile_form.h"
#include "modules/ts2d270/profiles/profile_pane_rules.h"
#include "modules/ts2d270/profiles/profile_panes.h"
#include "modules/ts2d270/profiles/profile_tree.h"

using namespace plat;
using vxMFC::vxSplitterLayout;
using vxMFC::vxToolBar;

namespace {

// Tool-bar button styles: a check button, and the list's button with its drop-down arrow.
constexpr int styleCheck = 0x02, styleCheckDropDown = 0x02 | 0x08;

} // namespace

bool TsSFrame::Build(TsSDlg* dialog, TsSDocument* document) {
    // The document comes from the caller, and the frame must not delete it.
    SetOwnsDocument(false);
    treeNode = new vxSplitterLayout(0, RUNTIME_CLASS(TsSTree), 0);
    listNode = new vxSplitterLayout(0, RUNTIME_CLASS(TsSList), 0);
    previewNode = new vxSplitterLayout(0, RUNTIME_CLASS(TsSPreview), 0);
    detailsNode = new vxSplitterLayout(0, RUNTIME_CLASS(TsSDetails), 0);
    formNode = new vxSplitterLayout(0, RUNTIME_CLASS(TsSForm), 0);
    // Orientation 1 stacks the four panes one above the other; orientation 0 in the next node puts
    // the tree beside that column. The null pointer ends each list of children.
    columnNode = new vxSplitterLayout(1, listNode, previewNode, detailsNode, formNode, nullptr);
    wholeNode = new vxSplitterLayout(0, treeNode, columnNode, nullptr);
    for (vxSplitterLayout* n :
         {treeNode, listNode, previewNode, detailsNode, formNode, columnNode, wholeNode})
        n->size = 0;
    // The hidden flags must be set before the windows are created, since they decide which panes
    // get one.
    listNode->hidden = !document->paneShown[0];
    previewNode->hidden = !document->paneShown[1];
    detailsNode->hidden = !document->paneShown[2];
    // Set before the frame is created, because CreateToolBar gives up when Document() is null.
    document_ = document;
    if (!CreateInDialog(wholeNode, dialog))
        return false;
    // Slot 0 holds the tree's size, slots 1 to 3 the list, preview and details, slot 4 the form. A
    // hidden pane's node stays at 0 instead of taking its stored size. Without usable stored sizes
    // a first distribution is computed, which needs the root window's client area and so cannot
    // happen before CreateInDialog.
    if (document->LayoutSizesValid()) {
        treeNode->size = document->paneSizes[0];
        vxSplitterLayout* optional[3] = {listNode, previewNode, detailsNode};
        for (int i = 0; i < 3; ++i)
            if (!optional[i]->hidden)
                optional[i]->size = document->paneSizes[i + 1];
        formNode->size = document->paneSizes[4];
    } else {
        ComputePaneSizes(false, false, false, true);
    }
    ApplySizes(wholeNode);
    SetDocument(document);
    ShowFrame(true);
    return true;
}

TsSDocument* TsSFrame::Document() const {
    return document_;
}

void TsSFrame::GetPaneRect(RECT* rect) {
    if (CWnd* host = GetHost())
        *rect = browserPaneRect(*host);
    else
        vxSplitterFrame::GetPaneRect(rect);
}

// The base class informs the panes first; the OK button is then brought in line with the node now
// chosen.
void TsSFrame::NotifyChange(CView* sender) {
    vxSplitterFrame::NotifyChange(sender);
    if (TsSDlg* dialog = browserDialogOf(this))
        dialog->UpdateOkButton();
}

// Null for a missing node, a node without a pane and a pane without a live window, so that callers
// need a single test.
CWnd* TsSFrame::paneOf(const vxSplitterLayout* node) {
    return node && node->window && node->window->m_hWnd ? node->window : nullptr;
}

bool TsSFrame::CreateToolBar() {
    TsSDocument* doc = Document();
    if (!doc)
        return false;
    using vxMFC::MAKEINTRESOURCE;
    auto* listTypes = new vxToolBar::buttonDropDown(
        0, doc->listType ? 1 : 0,
        new vxToolBar::buttonNormal(MAKEINTRESOURCE(157), cmdListIcons, MAKEINTRESOURCE(113)),
        new vxToolBar::buttonNormal(MAKEINTRESOURCE(155), cmdListTable, MAKEINTRESOURCE(116)), nullptr);
    listTypes->command = cmdList;
    listTypes->fixedCommand = 1;
    listTypes->text = vxToolBar::DupText(MAKEINTRESOURCE(108));
    // The drop-down arrow is offered only while the list is shown, since its two display types
    // have no effect on a hidden list.
    listTypes->style = doc->paneShown[0] ? styleCheckDropDown : styleCheck;
    listTypes->checked = doc->paneShown[0] ? 1 : 0;
    auto* preview = new vxToolBar::buttonNormal(MAKEINTRESOURCE(166), cmdPreview, MAKEINTRESOURCE(109));
    preview->style = styleCheck;
    preview->checked = doc->paneShown[1] ? 1 : 0;
    auto* details = new vxToolBar::buttonNormal(MAKEINTRESOURCE(164), cmdDetails, MAKEINTRESOURCE(107));
    details->style = styleCheck;
    details->checked = doc->paneShown[2] ? 1 : 0;
    // The order matters to TogglePane, which addresses the list's button by its index: separator
    // 0, preview 1, details 2, list 3.
    vxToolBar::buttonList* buttons =
        vxToolBar::MakeButtonList(new vxToolBar::buttonSeparator(175), preview, details, listTypes, nullptr);
    if (!toolBar.CreateBar(this, 0x50402812, 0x800, idToolBar, buttons, SIZE{16, 16})) {
        // When the bar cannot be made, the buttons still belong to this function and are deleted
        // here.
        delete buttons;
        return false;
    }
    toolBar.EnableToolTips(TRUE);
    toolBar.AddCommandHandler(TsSHistoryBox::id, this, &TsSFrame::OnHistory);
    historyBox.CreateIn(&toolBar);
    if (TsSDlg* dialog = browserDialogOf(this))
        historyBox.SetFont(dialog->GetFont());
    historyBox.Fill(*doc);
    return true;
}

int TsSFrame::OnHistory(WPARAM wParam, LPARAM) {
    // CBN_SELENDOK arrives when the user has settled on an entry; other notifications of the box,
    // such as opening it, are left alone.
    if (HIWORD(wParam) != CBN_SELENDOK)
        return 0;
    TsSDocument* doc = Document();
    if (!doc)
        return 0;
    if (TsSHandle* item = historyBox.Chosen(*doc)) {
        doc->SetCurrent(item);
        // No pane caused this change, so no sender is named.
        NotifyChange(nullptr);
    }
    return 1;
}

BOOL TsSFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = static_cast<UINT>(LOWORD(wParam));
    TsSDocument* doc = Document();
    switch (id) {
    case cmdListIcons:
    case cmdListTable:
        // The cast gives null for a hidden list; the document's list type then stays as it was,
        // but the command still counts as handled.
        if (auto* list = dynamic_cast<TsSList*>(paneOf(listNode)); list && doc) {
            doc->listType = id == cmdListTable;
            list->SetListType(id == cmdListTable ? 1 : 0);
        }
        return TRUE;
    case cmdList:
    case cmdPreview:
    case cmdDetails:
        TogglePane(id);
        return TRUE;
    default:
        return vxSplitterFrame::OnCommand(wParam, lParam);
    }
}

// The steps depend on their order. The live sizes are read first, so that splitters the user has
// dragged keep their place; the new sizes and flags are computed from them; then the splitter is
// recreated from the flags and receives the sizes.
void TsSFrame::TogglePane(UINT command) {
    auto* column = dynamic_cast<vxMFC::vxSplitterView*>(paneOf(columnNode));
    TsSDocument* doc = Document();
    if (!column || !doc)
        return;
    columnNode->ReadPaneSizes(&column->Splitter(), true);
    ComputePaneSizes(command == cmdList, command == cmdPreview, command == cmdDetails, false);
    if (command == cmdList)
        toolBar.SetDropDownState(3, doc->listType ? 1 : 0,
                                 listNode->hidden ? styleCheck : styleCheckDropDown);
    column->RecreateSplitter();
    ApplySizes(columnNode);
    // The dialog one pixel larger and back: the frame and its panes are laid out again.
    if (CWnd* dialog = GetHost()) {
        // Setting the size the dialog already has would bring no size message, hence the detour.
        RECT r;
        dialog->GetWindowRect(&r);
        dialog->SetWindowPos(nullptr, 0, 0, r.right - r.left + 1, r.bottom - r.top + 1,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        dialog->SetWindowPos(nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Panes just created have not yet had their initial update and would otherwise stay unfilled.
    if (columnNode->child)
        columnNode->child->InitialUpdateAll();
}

void TsSFrame::ComputePaneSizes(bool toggleList, bool togglePreview, bool toggleDetails, bool initial) {
    RECT c{};
    if (CWnd* root = paneOf(wholeNode))
        root->GetClientRect(&c);
    // The nodes are copied into a plain structure, so that the sharing rule in computePaneSizes
    // works without windows. Its result, flags included, is copied back below. The height is
    // passed before the width.
    PaneSizes s{treeNode->size, listNode->size,    previewNode->size,    detailsNode->size,
                formNode->size, !listNode->hidden, !previewNode->hidden, !detailsNode->hidden};
    computePaneSizes(s, toggleList, togglePreview, toggleDetails, initial, c.bottom - c.top, c.right - c.left,
                     profile_form::naturalSize());
    treeNode->size = s.tree;
    listNode->size = s.list;
    previewNode->size = s.preview;
    detailsNode->size = s.details;
    formNode->size = s.form;
    listNode->hidden = !s.listShown;
    previewNode->hidden = !s.previewShown;
    detailsNode->hidden = !s.detailsShown;
}

void TsSFrame::ApplySizes(vxSplitterLayout* node) {
    // The pane of a leaf node is no splitter view, so the cast gives null and nothing happens.
    auto* view = dynamic_cast<vxMFC::vxSplitterView*>(paneOf(node));
    if (!view)
        return;
    node->ApplyPaneSizes(&view->Splitter(), node->orientation == 1);
    view->Splitter().RecalcLayout();
}

bool TsSFrame::CanSave() {
    auto* form = dynamic_cast<TsSForm*>(paneOf(formNode));
    return !form || profile_form::checkLength(*form);
}

void TsSFrame::SaveState() {
    TsSDocument* doc = Document();
    if (!doc)
        return;
    // The box's order is taken over before the current item is pushed; the box's positions refer
    // to the history as it was before the push.
    if (historyBox.m_hWnd)
        doc->history = historyInBoxOrder(doc->history, historyBox.Positions());
    doc->PushHistory(doc->CurrentItem());
    if (auto* whole = dynamic_cast<vxMFC::vxSplitterView*>(paneOf(wholeNode)))
        wholeNode->ReadPaneSizes(&whole->Splitter(), false);
    doc->paneSizes[0] = treeNode->size;
    vxSplitterLayout* optional[3] = {listNode, previewNode, detailsNode};
    for (int i = 0; i < 3; ++i) {
        // A pane counts as shown when it has a window. For a hidden one the size stored earlier is
        // kept in the document, not overwritten with the node's.
        doc->paneShown[i] = paneOf(optional[i]) ? 1 : 0;
        if (doc->paneShown[i])
            doc->paneSizes[i + 1] = optional[i]->size;
    }
    if (auto* list = dynamic_cast<TsSList*>(paneOf(listNode)))
        list->SaveListType();
    doc->paneSizes[4] = formNode->size;
    if (auto* form = dynamic_cast<TsSForm*>(paneOf(formNode)))
        form->SaveToDocument();
}
