/*
 * Ties the list, details, preview and form panes of the profile browser to one document, whose
 * current node decides what they show. A pane takes its layout node at creation and looks up the
 * frame and document through it on each use, so it stays idle while either is absent. A pick in
 * the list arrives as a notification, becomes the document's current node, and goes out through
 * the frame's NotifyChange; the other panes then refresh in OnUpdate. A pane ignores an update it
 * sent itself, and flags keep a refresh from being broadcast as a new choice.
 */
#include "modules/ts2d270/profiles/profile_panes.h"

#include "modules/ts2d270/profiles/profile_dialog.h"
#include "modules/ts2d270/profiles/profile_form.h"
#include "modules/ts2d270/profiles/profile_pane_rules.h"
#include "modules/ts2d270/profiles/profile_preview.h"
#include "modules/ts2d270/shared/ts2d270_app.h"

using namespace plat;

// --- what every pane has ---------------------------------------------------------------------

void TsSPaneLink::Take(const CREATESTRUCT* cs) {
    node = vxMFC::LayoutOf(cs);
}

// A context of another type leaves the node null; Frame and Document then return null too, and the
// pane's methods fall through their null checks.
void TsSPaneLink::Take(CCreateContext* context) {
    auto* ours = dynamic_cast<vxMFC::vxCreateContext*>(context);
    node = ours ? ours->layout : nullptr;
}

vxMFC::vxSplitterFrame* TsSPaneLink::Frame() const {
    return node ? node->frame : nullptr;
}

// Null also when the frame's document is of another class, so callers need just this one check.
TsSDocument* TsSPaneLink::Document() const {
    vxMFC::vxSplitterFrame* frame = Frame();
    return frame ? dynamic_cast<TsSDocument*>(frame->GetDocument()) : nullptr;
}

// Clears only the layout's pointer to the window. The link keeps its own node, so Frame and
// Document can still answer while the base class finishes OnDestroy.
void TsSPaneLink::Release() {
    if (node)
        node->SetWindow(nullptr);
}

TsSHandle* nodeOf(LPARAM param) {
    return reinterpret_cast<TsSHandle*>(param);
}

namespace {} // namespace

// --- list --------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(TsSList, CListView)

namespace {

// Key, image-list size, table flag. Key 0 is the icon view with image list 2 (32 pixels), key 1
// the table with image list 1 (16 pixels). type_ points into this array, so its entries must
// outlive the panes.
const TsSList::DisplayType displayTypes[] = {{0, 2, false}, {1, 1, true}};
// List styles: single selection, selection shown always, shared image lists.
constexpr DWORD listStyles = LVS_SINGLESEL | LVS_SHOWSELALWAYS | 0x40;
// A large icon's cell: the icon above its text.
constexpr int iconCellWidth = 84, iconCellHeight = 56;

} // namespace

BOOL TsSList::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style = (cs.style & ~WS_BORDER) | listStyles;
    return CListView::PreCreateWindow(cs);
}

int TsSList::OnCreate(CREATESTRUCT* cs) {
    Take(cs);
    return CListView::OnCreate(cs);
}

void TsSList::OnDestroy() {
    Release();
    CListView::OnDestroy();
}

// An unknown key returns false and leaves the present type in force. Without a window or document
// the type is still recorded and true returned, but columns, images and style are not touched.
bool TsSList::SetListType(int key) {
    const DisplayType* type = nullptr;
    for (const DisplayType& t : displayTypes)
        if (t.key == key)
            type = &t;
    if (!type)
        return false;
    type_ = type;
    TsSDocument* doc = Document();
    if (!m_hWnd || !doc)
        return true;
    CListCtrl& list = GetListCtrl();
    images_ = static_cast<HIMAGELIST>(doc->GetImageList(type->imageSize));
    // The mask 3 covers the list control's view-type bits, so the old type is cleared before the
    // report bit is set; 0 is the icon type.
    ModifyStyle(3, type->table ? LVS_REPORT : 0);
    // The columns stay once made: large icons show only the first text.
    LVCOLUMN first;
    // Reading column 0 succeeds once the columns exist, so switching from table to icons and back
    // does not insert them twice.
    if (type->table && !list.GetColumn(0, &first)) {
        const int titles[3] = {117, 118, 120};
        for (int c = 0; c < 3; ++c)
            list.InsertColumn(c, ts2d270::moduleText(titles[c]).c_str(), 0, 100, c);
    }
    Invalidate();
    return true;
}

void TsSList::SaveListType() {
    if (TsSDocument* doc = Document(); doc && type_)
        doc->listType = type_->key != 0;
}

// Adds the node after the last row and keeps its address as the item data, which nodeOf turns back
// into a node later. Column 0 goes in with the item; columns 1 and 2 need the row to exist first.
// Returns false when the control refuses the row.
bool TsSList::enumInsert::operator()(TsSHandle* node) {
    TsSDocument* doc = list.Document();
    CListCtrl& l = list.GetListCtrl();
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = l.GetItemCount();
    item.lParam = reinterpret_cast<LPARAM>(node);
    // The texts are the document's answers when the item is made (they do not change while it is shown).
    item.text = doc ? doc->GetColumnText(node, 0) : std::string();
    const int row = l.InsertItem(&item);
    if (row < 0)
        return false;
    for (int c = 1; c < 3 && doc; ++c)
        l.SetItemText(row, c, doc->GetColumnText(node, c).c_str());
    return true;
}

void TsSList::OnInitialUpdate() {
    GetListCtrl().DeleteAllItems();
    // Forgetting the old parent makes OnUpdate see a difference and refill, even if the current
    // node is the same as before.
    parent_ = selection_ = nullptr;
    TsSDocument* doc = Document();
    if (!doc)
        return;
    // The type comes before the filling, because the table's columns must exist when the rows'
    // further texts are set.
    SetListType(doc->listType ? 1 : 0);
    OnUpdate(nullptr, 0, nullptr);
}

void TsSList::Refill() {
    TsSDocument* doc = Document();
    if (!m_hWnd || !parent_ || !doc)
        return;
    GetListCtrl().DeleteAllItems();
    enumInsert each(*this);
    doc->EnumChildren(parent_, each);
}

// Works out which parent's children to list and which row to select. A family or an item becomes
// the parent itself: with IPE 200 current, its views are listed. With a view current, its parent
// is listed and the view selected. A current node that is null, has no parent or is of another
// kind leaves the list as it stands.
void TsSList::OnUpdate(CView* sender, LPARAM, void*) {
    TsSDocument* doc = Document();
    if (sender == this || !doc)
        return;
    following_ = true;
    TsSHandle* parent = parent_;
    TsSHandle* selection = selection_;
    TsSHandle* current = doc->GetCurrent();
    if (current && current->Parent()) {
        const int kind = current->Kind();
        if (kind >= kindProfile && kind <= kindItem) {
            parent = current;
            selection = nullptr;
        } else if (kind == kindView) {
            parent = current->Parent();
            selection = current;
        }
    }
    if (parent != parent_) {
        parent_ = parent;
        Refill();
    }
    if (selection != selection_) {
        // Stored before the row is selected: SetItemState comes back through OnChildNotify into
        // onItemChanged, which sees the same node and returns without touching the document.
        selection_ = selection;
        CListCtrl& list = GetListCtrl();
        for (int i = 0; i < list.GetItemCount(); ++i)
            if (nodeOf(static_cast<LPARAM>(list.GetItemData(i))) == selection) {
                list.SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                break;
            }
    }
    following_ = false;
}

// Turns the selected row into the document's choice. A node equal to selection_ is ignored, which
// stops both repeated notifications and the echo of OnUpdate's own selecting.
void TsSList::onItemChanged() {
    TsSDocument* doc = Document();
    if (!doc)
        return;
    CListCtrl& list = GetListCtrl();
    const int row = list.GetNextItem(-1, LVNI_SELECTED);
    TsSHandle* node = row >= 0 ? nodeOf(static_cast<LPARAM>(list.GetItemData(row))) : nullptr;
    if (node == selection_)
        return;
    selection_ = node;
    doc->SetListSelection(node);
    doc->SetCurrent(node);
    // The panes reach a view's item through its parent, so the parent is set to the listed node
    // before the others are told.
    if (node && node->Kind() == kindView)
        node->SetParent(parent_);
    if (!following_)
        if (vxMFC::vxSplitterFrame* frame = Frame())
            frame->NotifyChange(this);
}

// On a view, a double click acts as the dialog's OK; on another node it descends, listing that
// node's children. A row of -1, from a click beside the items, does nothing.
void TsSList::onDoubleClick(int row) {
    TsSDocument* doc = Document();
    if (!doc || row < 0)
        return;
    TsSHandle* node = nodeOf(static_cast<LPARAM>(GetListCtrl().GetItemData(row)));
    doc->SetCurrent(node);
    if (node && node->Kind() == kindView) {
        if (TsSDlg* dialog = browserDialogOf(Frame()))
            dialog->OnOK();
        return;
    }
    // Called directly with no sender, because the broadcast below names this list as sender and
    // OnUpdate would skip it.
    OnUpdate(nullptr, 0, nullptr);
    if (!following_)
        if (vxMFC::vxSplitterFrame* frame = Frame())
            frame->NotifyChange(this);
}

bool TsSList::IconView() const {
    return type_ && !type_->table;
}

RECT TsSList::IconCell(int row) const {
    RECT c;
    GetClientRect(&c);
    const int perRow = std::max(1, static_cast<int>(c.right) / iconCellWidth);
    const int x = (row % perRow) * iconCellWidth, y = (row / perRow) * iconCellHeight;
    return RECT{x, y, x + iconCellWidth, y + iconCellHeight};
}

int TsSList::RowAt(POINT p) const {
    if (!IconView())
        return GetListCtrl().HitTest(CPoint(p));
    for (int i = 0; i < GetListCtrl().GetItemCount(); ++i) {
        const RECT r = IconCell(i);
        // Right and bottom edges are exclusive, so a point on the border of two cells belongs to
        // just one of them.
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
            return i;
    }
    return -1;
}

LRESULT TsSList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDBLCLK:
        onDoubleClick(RowAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        return 0;
    case WM_LBUTTONDOWN:
        // The icon cells are laid out by IconCell and not by the control, so clicks are resolved
        // here. Selecting the row sends the usual change notification, which leads to
        // onItemChanged; a click between items keeps the selection.
        if (IconView()) {
            SetFocus();
            const int row = RowAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            if (row >= 0)
                GetListCtrl().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            return 0;
        }
        break;
    default:
        break;
    }
    return CListView::WindowProc(message, wParam, lParam);
}

void TsSList::OnPaint() {
    // The table must leave before CPaintDC is made, since that would use up the update region the
    // control's own painting needs.
    if (!IconView()) {
        Default();
        return;
    }
    // Large icons: each item's icon above its designation, the selected one highlighted.
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, GetSysColor(COLOR_WINDOW));
    TsSDocument* doc = Document();
    if (!doc)
        return;
    dc.SelectObject(*GetFont());
    dc.SetBkMode(TRANSPARENT);
    CListCtrl& list = GetListCtrl();
    for (int i = 0; i < list.GetItemCount(); ++i) {
        const RECT cell = IconCell(i);
        const bool selected = list.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED;
        int overlay = -1;
        const int image = doc->GetItemImage(nodeOf(static_cast<LPARAM>(list.GetItemData(i))), overlay);
        // The 32-pixel icon is centred in the cell: in the first cell it spans x 26 to 58 and y 4
        // to 36, just above the text, which starts at 38.
        imageListDraw(images_, image, dc, (cell.left + cell.right - 32) / 2, cell.top + 4,
                      selected ? ILD_SELECTED : ILD_NORMAL);
        RECT text{cell.left + 2, cell.top + 38, cell.right - 2, cell.bottom};
        const std::string label = list.GetItemText(i, 0);
        if (selected) {
            const SIZE extent = dc.GetTextExtent(label);
            // The highlight is the text's width plus 4, capped at the 80 pixels of the text area.
            // A 50-pixel label in the first cell gets a bar 54 wide, from x 15 to 69.
            const int w = std::min<int>(extent.cx + 4, text.right - text.left);
            const int left = (text.left + text.right - w) / 2;
            dc.FillSolidRect(RECT{left, text.top, left + w, text.top + extent.cy + 2},
                             GetSysColor(COLOR_HIGHLIGHT));
            dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        }
        dc.DrawText(label, text, DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
}

BOOL TsSList::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY)
        return CListView::OnChildNotify(message, wParam, lParam, result);
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code != LVN_ITEMCHANGED)
        return CListView::OnChildNotify(message, wParam, lParam, result);
    *result = 0;
    auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
    // Only a row gaining the selection counts. Passing on the loss as well could find no row
    // selected and set the document's current node to null.
    if ((nm->uChanged & LVIF_STATE) && (nm->uNewState & LVIS_SELECTED))
        onItemChanged();
    return TRUE;
}

// --- details -----------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(TsSDetails, CEditView)

int TsSDetails::OnCreate(CREATESTRUCT* cs) {
    // Taken first, because the dialog whose font is used below is found through the frame.
    Take(cs);
    if (CEditView::OnCreate(cs) == -1)
        return -1;
    if (TsSDlg* dialog = browserDialogOf(Frame()))
        SetFont(dialog->GetFont());
    ModifyStyle(WS_HSCROLL | WS_VSCROLL, ES_WANTRETURN);
    // The pane only displays; disabled, it takes no focus or typing, while SetWindowText still
    // works.
    EnableWindow(FALSE);
    return 0;
}

void TsSDetails::OnDestroy() {
    Release();
    CEditView::OnDestroy();
}

void TsSDetails::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

void TsSDetails::OnUpdate(CView* sender, LPARAM, void*) {
    TsSDocument* doc = Document();
    if (sender == this || !doc)
        return;
    SetWindowText(detailsText(*doc).c_str());
}

// --- preview -----------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(TsSPreview, CView)

int TsSPreview::OnCreate(CREATESTRUCT* cs) {
    Take(cs);
    return CView::OnCreate(cs);
}

void TsSPreview::OnDestroy() {
    Release();
    CView::OnDestroy();
}

void TsSPreview::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

void TsSPreview::OnUpdate(CView* sender, LPARAM, void*) {
    // Asking for an erase as well brings WM_ERASEBKGND before OnDraw, so the former drawing is
    // covered first.
    if (sender != this && Document())
        Invalidate(TRUE);
}

LRESULT TsSPreview::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        // The parameter is used as a CDC pointer, not a raw device handle. Returning 1 reports the
        // erasing as done even when there is no document to take a colour from.
        auto* dc = reinterpret_cast<CDC*>(wParam);
        TsSDocument* doc = Document();
        if (dc && doc) {
            RECT client;
            GetClientRect(&client);
            erasePreview(*dc, *doc, client);
        }
        return 1;
    }
    return CView::WindowProc(message, wParam, lParam);
}

void TsSPreview::OnDraw(CDC* dc) {
    TsSDocument* doc = Document();
    if (!dc || !doc)
        return;
    // Made once from the document's colours and widths; later paints reuse these pens, so a change
    // of the settings does not reach a pane that has already painted.
    if (!pens_)
        pens_ = previewPens(*doc);
    RECT client;
    GetClientRect(&client);
    paintPreview(*dc, *doc, client, *pens_);
}

// --- form --------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(TsSForm, CFormView)

TsSForm::TsSForm() : CFormView(profile_form::templateId) {}

BOOL TsSForm::Create(const char* className, const char* windowName, DWORD style, const RECT& rect,
                     CWnd* parent, UINT id, CCreateContext* context) {
    // The form gets its node from the create context, before the window exists, so handlers
    // running during creation can already find it.
    Take(context);
    return CFormView::Create(className, windowName, style, rect, parent, id, context);
}

void TsSForm::OnDestroy() {
    Release();
    CFormView::OnDestroy();
}

void TsSForm::OnInitialUpdate() {
    TsSDocument* doc = Document();
    if (!doc)
        return;
    EnableToolTips(TRUE);
    LoadFromDocument();
    // Read after the loading, so the length field is enabled according to the check state the load
    // left behind.
    if (CWnd* length = GetDlgItem(idLength))
        length->EnableWindow(IsDlgButtonChecked(idLengthFixed) == BST_CHECKED);
    OnUpdate(nullptr, 0, nullptr);
}

void TsSForm::LoadFromDocument() {
    if (TsSDocument* doc = Document())
        profile_form::loadFromDocument(*this, *doc);
}

void TsSForm::SaveToDocument() {
    if (TsSDocument* doc = Document())
        profile_form::saveToDocument(*this, *doc);
}

void TsSForm::OnUpdate(CView* sender, LPARAM, void*) {
    TsSDocument* doc = Document();
    if (sender == this || !doc)
        return;
    // Clicks reported while the controls are being set must not be broadcast; OnCommand tests this
    // flag.
    updating_ = true;
    profile_form::update(*this, *doc);
    updating_ = false;
}

BOOL TsSForm::OnCommand(WPARAM wParam, LPARAM lParam) {
    TsSDocument* doc = Document();
    // The command itself runs even during an update, as updating_ is tested last; only the
    // broadcast is held back. The base class gets the message in either case.
    if (doc && HIWORD(wParam) == BN_CLICKED && profile_form::command(*this, *doc, LOWORD(wParam)) &&
        !updating_)
        if (vxMFC::vxSplitterFrame* frame = Frame())
            frame->NotifyChange(this);
    return CFormView::OnCommand(wParam, lParam);
}

BOOL TsSForm::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* tip = reinterpret_cast<TOOLTIPTEXTA*>(lParam);
    if (!tip || tip->hdr.code != TTN_NEEDTEXTA)
        return CFormView::OnNotify(wParam, lParam, result);
    // With this flag idFrom is the control's window handle, from which the control id is read. An
    // id without a text gives an empty tip.
    if (tip->uFlags & TTF_IDISHWND) {
        const int id = static_cast<int>(getWindowLongPtr(static_cast<HWND>(tip->hdr.idFrom), GWLP_ID));
        const int text = formToolTipId(id);
        // Kept in a member because lpszText points into it and is read after this handler returns.
        tip_ = text ? ts2d270::moduleText(text) : std::string();
        tip->lpszText = tip_.c_str();
    }
    *result = 0;
    return TRUE;
}

void TsSForm::OnDraw(CDC* dc) {
    if (TsSDocument* doc = Document(); doc && dc)
        profile_form::paint(*this, *dc, *doc);
}
