/*
 * Shows the document's nodes in a tree control and keeps its selection and the document's current
 * node in step. Only the top level is inserted at first; a branch is filled when it is first
 * expanded, and texts, images and child marks are fetched from the document when the control asks.
 * A selection made in the tree goes through onSelected to the document and then to the frame. In
 * the other direction OnUpdate finds the current node and selects it, with following_ set so that
 * the change is not reported back.
 */
#include "modules/ts2d270/profiles/profile_tree.h"

#include "modules/ts2d270/profiles/profile_dialog.h"

using namespace plat;

// --- tree --------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(TsSTree, CTreeView)

BOOL TsSTree::PreCreateWindow(CREATESTRUCT& cs) {
    // TVS_SHOWSELALWAYS keeps the selected node visible while another pane has the focus.
    cs.style =
        (cs.style & ~WS_BORDER) | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_FULLROWSELECT;
    return CTreeView::PreCreateWindow(cs);
}

int TsSTree::OnCreate(CREATESTRUCT* cs) {
    Take(cs);
    return CTreeView::OnCreate(cs);
}

void TsSTree::OnDestroy() {
    CTreeView::OnDestroy();
}

// Called for each node of an enumeration; adding at the end keeps the enumeration's order. The
// item stores just the node's pointer, so the nodes must outlive the tree items.
bool TsSTree::enumInsert::operator()(TsSHandle* node) {
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_PARAM | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_STATE;
    insert.item.lParam = reinterpret_cast<LPARAM>(node);
    insert.item.state = 0;
    insert.item.textCallback = true;
    insert.item.iImage = I_IMAGECALLBACK;
    insert.item.iSelectedImage = I_IMAGECALLBACK;
    insert.item.cChildren = I_CHILDRENCALLBACK;
    return tree.InsertItem(&insert) != nullptr;
}

void TsSTree::OnInitialUpdate() {
    CTreeCtrl& tree = GetTreeCtrl();
    tree.DeleteAllItems();
    // Forgotten together with the items, so that the OnUpdate at the end sees the current node as
    // new and selects it in the rebuilt tree.
    last_ = nullptr;
    TsSDocument* doc = Document();
    if (!doc)
        return;
    tree.SetImageList(static_cast<CImageList*>(doc->GetImageList(1)), TVSIL_NORMAL);
    enumInsert first(tree, TVI_ROOT);
    if (TsSHandle* root = doc->GetRoot())
        root->Enumerate(first);
    OnUpdate(nullptr, 0, nullptr);
}

void TsSTree::OnUpdate(CView* sender, LPARAM, void*) {
    TsSDocument* doc = Document();
    if (sender == this || !doc)
        return;
    following_ = true;
    // A node this tree chose itself is already in last_ and is not searched for again.
    if (doc->GetCurrent() != last_)
        SelectNode(doc->GetCurrent(), 0);
    following_ = false;
}

// Finds the tree item of a node by first finding its parent's, up to the top level; the root node
// has no item of its own. Only the call with depth 0 selects, the ancestors are just opened.
// Returns null when a node on the way is not in the tree.
HTREEITEM TsSTree::SelectNode(TsSHandle* node, int depth) {
    if (!node)
        return nullptr;
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM under = TVI_ROOT;
    TsSHandle* parent = node->Parent();
    if (parent && parent->Kind() != kindRoot) {
        under = SelectNode(parent, depth + 1);
        if (!under)
            return nullptr;
        // Must come before the search below: expanding is what inserts the children of a branch
        // not opened so far.
        tree.Expand(under, TVE_EXPAND);
    }
    for (HTREEITEM i = tree.GetChildItem(under); i; i = tree.GetNextSiblingItem(i))
        if (nodeOf(tree.GetItemData(i)) == node) {
            if (depth == 0)
                tree.SelectItem(i);
            return i;
        }
    return nullptr;
}

void TsSTree::onSelected(HTREEITEM item) {
    TsSDocument* doc = Document();
    if (!doc || !item)
        return;
    CTreeCtrl& tree = GetTreeCtrl();
    TsSHandle* node = nodeOf(tree.GetItemData(item));
    // Noted before the frame is told, so an update that comes back for this node does not select
    // it again.
    last_ = node;
    doc->SetCurrent(node);
    // View nodes are shared: the one chosen belongs to the item it is shown under.
    if (node && node->Kind() == kindView)
        if (HTREEITEM up = tree.GetParentItem(item))
            if (TsSHandle* owner = nodeOf(tree.GetItemData(up)); owner && owner->Kind() == kindItem)
                node->SetParent(owner);
    // While OnUpdate is selecting, the change came from outside, and reporting it would send it
    // round again.
    if (!following_)
        if (vxMFC::vxSplitterFrame* frame = Frame())
            frame->NotifyChange(this);
}

BOOL TsSTree::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY)
        return CTreeView::OnChildNotify(message, wParam, lParam, result);
    TsSDocument* doc = Document();
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    *result = 0;
    // The result 0 set above also lets an expansion or collapse go ahead; a nonzero one would stop
    // it.
    if (!doc)
        return TRUE;
    CTreeCtrl& tree = GetTreeCtrl();
    switch (hdr->code) {
    case TVN_GETDISPINFOA: {
        auto* info = reinterpret_cast<NMTVDISPINFO*>(lParam);
        TsSHandle* node = nodeOf(info->item.lParam);
        if (!node)
            return TRUE;
        if (info->item.mask & TVIF_TEXT)
            info->item.text = doc->GetItemText(node);
        if (info->item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) {
            int overlay = -1;
            info->item.iImage = info->item.iSelectedImage = doc->GetItemImage(node, overlay);
            if (overlay != -1) {
                // The control keeps the overlay index in bits 8 to 11 of the state: overlay 2
                // becomes 0x200. -1 means no overlay and leaves the state alone.
                info->item.state = static_cast<UINT>(overlay) << 8;
                info->item.stateMask = 0xF00;
            }
        }
        if (info->item.mask & TVIF_CHILDREN)
            info->item.cChildren = doc->HasChildren(node) ? 1 : 0;
        return TRUE;
    }
    case TVN_ITEMEXPANDINGA: {
        auto* nm = reinterpret_cast<NMTREEVIEW*>(lParam);
        HTREEITEM item = nm->itemNew.hItem;
        if (nm->action == TVE_EXPAND) {
            // Children are inserted on the first expansion only; without this test each later one
            // would add them again.
            if (!(tree.GetItemState(item, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE)) {
                enumInsert under(tree, item);
                doc->EnumChildren(nodeOf(tree.GetItemData(item)), under);
            }
        } else if (HTREEITEM selected = tree.GetSelectedItem()) {
            // Collapsing hides the selection if the item is one of its ancestors. The selected
            // node is then made current and reported once more.
            for (HTREEITEM up = tree.GetParentItem(selected); up; up = tree.GetParentItem(up))
                if (up == item) {
                    onSelected(selected);
                    break;
                }
        }
        return TRUE;
    }
    case TVN_SELCHANGEDA:
        onSelected(reinterpret_cast<NMTREEVIEW*>(lParam)->itemNew.hItem);
        return TRUE;
    case NM_DBLCLK: {
        TsSHandle* current = doc->GetCurrent();
        // A double click confirms the dialog only on a view that belongs to an item, since that is
        // a complete choice.
        if (current && current->Kind() == kindView && current->Item())
            if (TsSDlg* dialog = browserDialogOf(Frame()))
                dialog->OnOK();
        return TRUE;
    }
    default:
        return CTreeView::OnChildNotify(message, wParam, lParam, result);
    }
}
