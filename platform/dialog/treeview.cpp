// The tree-view control and the framework's tree classes, in this order:
//   the items and the tree's state; what an item shows (text, image, the
//     owner's answers on demand); the items shown, their levels and rows;
//   geometry (indent, rows, item boxes), selecting, expanding, bringing into
//     view, deleting, hit tests;
//   painting with the scroll bars, scrolling, bar presses and thumb drags;
//   the class procedure: the TVM_ messages, the mouse, the keys, the bars,
//     the wheel, focus, the script's choice, painting, the end;
//   the framework classes (CTreeCtrl, CTreeView).

#include "platform/dialog/treeview.h"

#include "platform/dialog/control_states.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/scrollbar.h"

#include <algorithm>
#include <memory>
#include <set>

namespace plat {

// One node of a tree. A parent owns its children through `children`, so erasing a child from that
// vector frees its whole subtree; `parent` is a plain back pointer, null only for the tree's root.
// HTREEITEM handles given to callers are the addresses of these nodes, which stay fixed when
// siblings move.
struct _TREEITEM {
    _TREEITEM* parent = nullptr;
    std::vector<std::unique_ptr<_TREEITEM>> children;
    std::string text;
    // When set, `text` is not what shows: shown() asks the owner for it each time.
    bool textCallback = false;
    // The images may hold I_IMAGECALLBACK and childCount I_CHILDRENCALLBACK, which also mean "ask
    // the owner". childCount is what the owner claims and is not kept in step with
    // children.size().
    int image = 0, selectedImage = 0, childCount = 0;
    // TVIS_ bits. TVIS_SELECTED mirrors Tree::selected and is changed together with it; callers
    // cannot set it through item messages.
    UINT state = 0;
    LPARAM param = 0;
};

namespace {

// The state of one control window. `root` is never shown and is no valid handle: it only holds the
// top-level items, so that they have a parent like the others.
struct Tree {
    _TREEITEM root;
    _TREEITEM* selected = nullptr;
    // Counted in rows of visibleItems(), not in pixels. Rows can vanish at any time, so geometry()
    // clamps it before it is used for painting or hit tests.
    int top = 0;  // the first row shown
    int left = 0; // pixels scrolled to the left
    // While a bar's thumb is dragged: which bar, and where the pointer holds the thumb.
    bool dragging = false, dragVertical = true;
    // With the thumb starting at 40 and the press at 46 this is 6; when the pointer reaches 60,
    // the thumb starts at 54 and does not jump to the pointer.
    int dragGrab = 0;
    CImageList* normal = nullptr;
    CImageList* stateImages = nullptr;
    int indent = 19;
    // The items that exist, without the root. A handle from outside, or one kept across a
    // notification, is looked up here by its address alone, so a stale one is rejected without
    // being dereferenced.
    std::set<_TREEITEM*> live;
};

// Made at WM_CREATE and dropped at WM_NCDESTROY. A failed find after a notification therefore
// means that the owner destroyed the window meanwhile.
ControlStates<Tree> gTrees;

std::uint32_t treeStyleOf(HWND h) {
    return static_cast<std::uint32_t>(getWindowLongPtr(h, GWL_STYLE));
}

// Gives the border's width in pixels; the client edge wins when both styles are set. paintTree
// also chooses the kind of frame by this number.
int border(HWND h) {
    if (getWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)
        return 2;
    return (treeStyleOf(h) & WS_BORDER) ? 1 : 0;
}

// Copies an item's handle, state and param for a notification, never its text. A null item gives a
// null handle with the other fields at their defaults, which is how "no selection" is reported.
TVITEM describe(_TREEITEM* item) {
    TVITEM t;
    t.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    t.hItem = item;
    if (item) {
        t.state = item->state;
        t.stateMask = 0xFFFF;
        t.lParam = item->param;
    }
    return t;
}

// What an item shows, the owner asked for the parts it gives on demand.
struct ShownTreeItem {
    std::string text;
    int image = 0, selectedImage = 0, children = 0;
    UINT overlay = 0;
};

// Starts from the stored values and replaces the callback parts named in `want` by the owner's
// answers. The answers are not stored in the item, so each call may notify the parent again;
// callers pass a narrow `want` to ask no more than they need.
ShownTreeItem shown(HWND h, _TREEITEM* item,
                    UINT want = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN) {
    ShownTreeItem s{item->text, item->image, item->selectedImage, item->childCount,
                    item->state & TVIS_OVERLAYMASK};
    NMTVDISPINFO di;
    di.item = describe(item);
    // describe() marked the fields it filled; from here the mask lists only what the owner is to
    // supply.
    di.item.mask = 0;
    if ((want & TVIF_TEXT) && item->textCallback)
        di.item.mask |= TVIF_TEXT;
    if ((want & TVIF_IMAGE) && item->image == I_IMAGECALLBACK)
        di.item.mask |= TVIF_IMAGE;
    if ((want & TVIF_SELECTEDIMAGE) && item->selectedImage == I_IMAGECALLBACK)
        di.item.mask |= TVIF_SELECTEDIMAGE;
    if ((want & TVIF_CHILDREN) && item->childCount == I_CHILDRENCALLBACK)
        di.item.mask |= TVIF_CHILDREN;
    if (!di.item.mask)
        return s;
    // Kept aside because the owner may change the mask in its answer, adding TVIF_STATE for
    // instance to give an overlay.
    UINT asked = di.item.mask;
    di.item.text.clear();
    di.item.state = item->state;
    di.item.stateMask = 0;
    di.hdr.code = TVN_GETDISPINFOA;
    notifyParent(h, di.hdr);
    // The text is cut to leave room for a terminator, as in a buffer of cchTextMax characters: 80
    // lets 79 through, and 0 gives an empty text because of the max.
    if (asked & TVIF_TEXT)
        s.text = di.item.text.substr(0, static_cast<size_t>(std::max(0, di.item.cchTextMax - 1)));
    if (asked & TVIF_IMAGE)
        s.image = di.item.iImage;
    if (asked & TVIF_SELECTEDIMAGE)
        s.selectedImage = di.item.iSelectedImage;
    if (asked & TVIF_CHILDREN)
        s.children = di.item.cChildren;
    // An overlay counts only if the owner both added TVIF_STATE and named the overlay bits in
    // stateMask; else the one from the item's own state stays.
    if ((di.item.mask & TVIF_STATE) && (di.item.stateMask & TVIS_OVERLAYMASK))
        s.overlay = di.item.state & TVIS_OVERLAYMASK;
    return s;
}

// Real children settle it without asking. Otherwise the owner's claim counts, so a branch can show
// a button and be opened before its children are inserted.
bool hasChildren(HWND h, _TREEITEM* item) {
    if (!item->children.empty())
        return true;
    if (item->childCount == I_CHILDRENCALLBACK)
        return shown(h, item, TVIF_CHILDREN).children > 0;
    return item->childCount > 0;
}

// Appends the descendants of `parent` in the order they show, each before its own children.
// "Visible" means that no branch above is closed; the row may still be scrolled out. A closed
// branch hides its whole subtree, even the parts inside it that are still marked expanded.
void visibleItems(const _TREEITEM& parent, std::vector<_TREEITEM*>& out) {
    for (auto& c : parent.children) {
        out.push_back(c.get());
        if (c->state & TVIS_EXPANDED)
            visibleItems(*c, out);
    }
}

std::vector<_TREEITEM*> visibleItems(Tree& t) {
    std::vector<_TREEITEM*> out;
    visibleItems(t.root, out);
    return out;
}

// Top-level items are level 0, since the root is not counted.
int levelOf(const Tree& t, const _TREEITEM* item) {
    int level = 0;
    for (const _TREEITEM* p = item->parent; p && p != &t.root; p = p->parent)
        ++level;
    return level;
}

// An item counts as inside itself; a caller that wants only true descendants must test for
// equality first.
bool inside(const _TREEITEM* item, const _TREEITEM* ancestor) {
    for (const _TREEITEM* p = item; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

// The taller of text and icon, each with its margin: a font height of 13 and icons 16 high give
// max(17, 18) = 18.
int rowHeight(HWND h, const Tree& t) {
    int cx = 0, cy = 0;
    imageListIconSize(t.normal, cx, cy);
    return std::max(fontHeight(h) + 4, cy + 2);
}

// The 4 extra pixels are the label's margins, 2 at each side; paintTree starts the text 2 pixels
// in.
int textWidth(CDC& dc, const std::string& text) {
    return dc.GetTextExtent(text).cx + 4;
}

// A device context with the window's font, to measure texts.
struct Measure {
    // Declared before the device context, so it is destroyed after it: the bitmap must outlive the
    // context attached to it.
    CBitmap one;
    CDC dc;
    explicit Measure(HWND h) {
        one.CreateBitmap(1, 1);
        dc.Attach(one);
        dc.SelectObject(windowFont(h));
    }
};

// Sets up a whole device context for one text; loops over many rows should hold one Measure
// instead, as geometry() does.
int textWidth(HWND h, const std::string& text) {
    Measure m(h);
    return textWidth(m.dc, text);
}

// Where the rows go and the scroll bars beside them. Making it also brings the
// first shown row and the horizontal offset back into their ranges, so that
// nothing scrolls past the end of the content.
struct Geometry {
    // `imageW` is the icon's width plus a gap of 2, or 0 when there is no image list, so that
    // labels then start right at the level's left edge.
    int b, rowH, indent, imageW;
    RECT client;
    std::vector<_TREEITEM*> visible; // the rows, expanded branches opened
    ScrollLayout bars;               // bars.view is where the rows go
    int rows = 1;                    // rows that fit whole, at least 1
    int contentWidth = 0;
    // Both ranges read the tree's offset at the time of the call, so one Geometry can still be
    // used after `top` or `left` has moved. This one counts rows, the horizontal one pixels.
    ScrollRange vertical(const Tree& t) const { return {static_cast<int>(visible.size()), rows, t.top}; }
    ScrollRange horizontal(const Tree& t) const {
        return {contentWidth, bars.view.right - bars.view.left, t.left};
    }
};

// Where the item's level starts in the content, before any horizontal scrolling.
int levelLeft(HWND h, const Tree& t, const Geometry& g, const _TREEITEM* item) {
    // Lines or buttons at the root need a slot of their own left of the top level. With border 2
    // and indent 19, an item of level 1 starts at 2 + 2 * 19 = 40 with that slot and at 21 without
    // it.
    bool rootSlot = (treeStyleOf(h) & TVS_LINESATROOT) && (treeStyleOf(h) & (TVS_HASLINES | TVS_HASBUTTONS));
    return g.b + (levelOf(t, item) + (rootSlot ? 1 : 0)) * g.indent;
}

// Works out the layout afresh; nothing is cached between calls. It changes the tree's offsets and
// the window's style bits, and it can notify the parent, since items with callback text are asked
// for it to be measured.
Geometry geometry(HWND h, Tree& t) {
    Geometry g;
    g.b = border(h);
    g.rowH = rowHeight(h, t);
    g.indent = t.indent;
    int cy = 0;
    g.imageW = 0;
    if (imageListIconSize(t.normal, g.imageW, cy))
        g.imageW += 2;
    g.client = getClientRect(h);
    g.visible = visibleItems(t);
    if (!g.visible.empty()) {
        Measure m(h);
        // Measures all the open rows, not only those in view, so the horizontal range does not
        // change while scrolling up and down. levelLeft reads g.b and g.indent, which must be set
        // by now.
        for (_TREEITEM* item : g.visible)
            g.contentWidth = std::max(g.contentWidth, levelLeft(h, t, g, item) - g.b + g.imageW +
                                                          textWidth(m.dc, shown(h, item, TVIF_TEXT).text));
    }
    // The max keeps the area from turning inside out in a tiny window: a client width of 3 with
    // border 2 would put the right edge at 1, left of the left edge at 2.
    RECT area{g.b, g.b, std::max(g.b, g.client.right - g.b), std::max(g.b, g.client.bottom - g.b)};
    g.bars = layoutScrollBars(area, g.contentWidth, static_cast<int>(g.visible.size()) * g.rowH);
    // A view 100 high with rows of 18 holds 5 whole rows. The minimum of 1 keeps paging and
    // ensureVisible working in a view lower than one row.
    g.rows = std::max(1, (g.bars.view.bottom - g.bars.view.top) / g.rowH);
    // Needed after rows were closed or deleted or the window grew: the old offsets may point past
    // the end.
    t.top = g.vertical(t).clamp(t.top);
    t.left = g.horizontal(t).clamp(t.left);
    // As on the platform, the style tells which bars the tree shows.
    std::uint32_t style = treeStyleOf(h),
                  bars = (g.bars.vertical ? WS_VSCROLL : 0) | (g.bars.horizontal ? WS_HSCROLL : 0);
    // Both bits are replaced at once, and the style is written only when they differ from what it
    // already says.
    if ((style & (WS_VSCROLL | WS_HSCROLL)) != bars)
        setWindowLongPtr(h, GWL_STYLE, static_cast<LPARAM>((style & ~(WS_VSCROLL | WS_HSCROLL)) | bars));
    return g;
}

// Where the item's level starts (its button lies in the slot before), scrolled.
int itemLeft(HWND h, const Tree& t, const Geometry& g, const _TREEITEM* item) {
    return levelLeft(h, t, g, item) - t.left;
}

// The top of a row of the content, scrolled (it may lie outside the view).
int rowTop(const Tree& t, const Geometry& g, int index) {
    // With top 3 and rows of 18, row 5 lies 36 pixels below the view's top and row 2 lies 18 above
    // it.
    return g.bars.view.top + (index - t.top) * g.rowH;
}

// Declared ahead because selecting, expanding and bringing into view call one another.
void ensureVisible(HWND h, Tree& t, _TREEITEM* item);
bool expand(HWND h, Tree& t, _TREEITEM* item, UINT code, bool byUser);

// Moves the selection, or clears it for a null item. The parent may refuse through
// TVN_SELCHANGING, which gives false; afterwards it is told with TVN_SELCHANGED. Choosing the item
// already selected succeeds without any notification.
bool select(HWND h, Tree& t, _TREEITEM* item, UINT action) {
    if (item == t.selected)
        return true;
    NMTREEVIEW nm;
    nm.action = action;
    // Copied before anything changes, so it still carries the selected bit, which is taken off
    // before the second notification.
    nm.itemOld = describe(t.selected);
    nm.itemNew = describe(item);
    nm.hdr.code = TVN_SELCHANGINGA;
    if (notifyParent(h, nm.hdr))
        return false;
    // The handler may have destroyed the window, and `t` with it; nothing of the tree may be
    // touched then.
    if (!gTrees.find(h))
        return false;
    // A selected item must not stay hidden in a closed branch, so its ancestors are opened first,
    // as a program's expansion and not as the user's.
    if (item)
        for (_TREEITEM* p = item->parent; p && p != &t.root; p = p->parent)
            if (!(p->state & TVIS_EXPANDED))
                expand(h, t, p, TVE_EXPAND, false);
    // The bit and the pointer move together: painting goes by the pointer, while callers that read
    // the state see the bit.
    if (t.selected)
        t.selected->state &= ~TVIS_SELECTED;
    t.selected = item;
    if (item) {
        item->state |= TVIS_SELECTED;
        ensureVisible(h, t, item);
    }
    nm.itemOld.state &= ~TVIS_SELECTED;
    // Described again, because the first copy was taken before the item got its selected bit.
    nm.itemNew = describe(item);
    nm.hdr.code = TVN_SELCHANGEDA;
    notifyParent(h, nm.hdr);
    return true;
}

// Opens, closes or toggles a branch and gives true only if its state changed. A user's action is
// always announced; a program's only as long as the item was never expanded before. The parent may
// refuse in the first notification or use it to insert the children.
bool expand(HWND h, Tree& t, _TREEITEM* item, UINT code, bool byUser) {
    if (!item || item == &t.root)
        return false;
    bool expanded = (item->state & TVIS_EXPANDED) != 0;
    if (code == TVE_TOGGLE)
        code = expanded ? TVE_COLLAPSE : TVE_EXPAND;
    // Already as wanted: opening an open branch gives true == true, closing a closed one false ==
    // false.
    if ((code == TVE_EXPAND) == expanded)
        return false;
    bool tell = byUser || !(item->state & TVIS_EXPANDEDONCE);
    NMTREEVIEW nm;
    nm.action = code;
    nm.itemNew = describe(item);
    if (tell) {
        nm.hdr.code = TVN_ITEMEXPANDINGA;
        // The order matters: the set of live items may be read only once the window is known to
        // exist, and the item only once it is known to be live.
        if (notifyParent(h, nm.hdr) || !gTrees.find(h) || !t.live.count(item))
            return false;
    }
    if (code == TVE_EXPAND) {
        // Set even if no children turn up, so a program's later attempts on this item are silent.
        item->state |= TVIS_EXPANDEDONCE;
        // Checked only after the notification, because the owner may have filled the branch in it.
        // An empty branch is not marked expanded, so it can be tried again.
        if (item->children.empty())
            return false;
        item->state |= TVIS_EXPANDED;
    } else {
        item->state &= ~TVIS_EXPANDED;
        // The selection would vanish with the closed rows, so it goes to the branch itself, with
        // the usual notifications.
        if (t.selected && t.selected != item && inside(t.selected, item))
            select(h, t, item, TVC_UNKNOWN);
    }
    geometry(h, t); // the first row back in range when the rows shrank
    if (tell) {
        nm.itemNew = describe(item);
        nm.hdr.code = TVN_ITEMEXPANDEDA;
        notifyParent(h, nm.hdr);
    }
    return true;
}

// Opens the item's ancestors, then scrolls by as few rows as possible; it does not scroll sideways
// to the item. `item` must not be null.
void ensureVisible(HWND h, Tree& t, _TREEITEM* item) {
    for (_TREEITEM* p = item->parent; p && p != &t.root; p = p->parent)
        if (!(p->state & TVIS_EXPANDED))
            expand(h, t, p, TVE_EXPAND, false);
    Geometry g = geometry(h, t);
    auto it = std::find(g.visible.begin(), g.visible.end(), item);
    // Still hidden, for instance because the owner refused to let an ancestor expand.
    if (it == g.visible.end())
        return;
    int index = static_cast<int>(it - g.visible.begin());
    // An item above the view becomes its first row, one below its last whole row: with 5 rows from
    // top 0, index 7 gives top 7 - 5 + 1 = 3, showing rows 3 to 7.
    if (index < t.top)
        t.top = index;
    else if (index >= t.top + g.rows)
        t.top = index - g.rows + 1;
}

// Deletes the subtree from the leaves up, so each item is announced while its parent still exists.
// For the root only the contents go, since the root is part of the Tree itself. The caller's item
// pointer is dangling afterwards.
void deleteItem(HWND h, Tree& t, _TREEITEM* item) {
    // The loop ends because each call takes its item out of this vector.
    while (!item->children.empty())
        deleteItem(h, t, item->children.back().get());
    if (item == &t.root)
        return;
    NMTREEVIEW nm;
    nm.itemOld = describe(item);
    nm.hdr.code = TVN_DELETEITEMA;
    // Sent while the item still exists; the copied param lets the owner release the data it tied
    // to the item.
    notifyParent(h, nm.hdr);
    _TREEITEM* parent = item->parent;
    // When a deeper item was selected, deleting the children first hands the selection up step by
    // step, so it can arrive here and then move on.
    if (t.selected == item) {
        // The next sibling, else the previous one, else the parent takes the selection.
        auto& siblings = parent->children;
        auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == item; });
        _TREEITEM* next = nullptr;
        if (it + 1 != siblings.end())
            next = (it + 1)->get();
        else if (it != siblings.begin())
            next = (it - 1)->get();
        else if (parent != &t.root)
            next = parent;
        t.selected->state &= ~TVIS_SELECTED;
        // Cleared before select(), so the notifications name no old item and ensureVisible meets a
        // consistent tree.
        t.selected = nullptr;
        if (next)
            select(h, t, next, TVC_UNKNOWN);
    }
    // The handle must stop being valid before the next line frees the node.
    t.live.erase(item);
    std::erase_if(parent->children, [&](auto& c) { return c.get() == item; });
    // An empty branch cannot stay open: expand() would take it for already expanded once children
    // are inserted again.
    if (parent->children.empty() && parent != &t.root)
        parent->state &= ~TVIS_EXPANDED;
}

// Finds the row under a point and says in info.flags which part of it was hit. An item is returned
// even for a point in its indent or right of its label, so callers must look at the flags too.
HTREEITEM hitTest(HWND h, Tree& t, TVHITTESTINFO& info) {
    info.hItem = nullptr;
    info.flags = TVHT_NOWHERE;
    Geometry g = geometry(h, t);
    const RECT& view = g.bars.view;
    int y = info.pt.y - view.top;
    // The test for y < 0 cannot be left to the division below: -5 / 18 is 0 and would hit the
    // first row.
    if (y < 0 || info.pt.y >= view.bottom || info.pt.x < view.left || info.pt.x >= view.right)
        return nullptr;
    // With top 3 and rows of 18, y = 40 gives 3 + 2 = row 5.
    int index = t.top + y / g.rowH;
    if (index >= static_cast<int>(g.visible.size()))
        return nullptr;
    _TREEITEM* item = g.visible[index];
    int left = itemLeft(h, t, g, item);
    int x = info.pt.x;
    info.hItem = item;
    // The zones run from left to right. With left 40, indent 19 and imageW 18: below 21 is indent,
    // 21 to 39 the button's slot, 40 to 57 the icon, and the label starts at 58.
    if (x < left - g.indent)
        info.flags = TVHT_ONITEMINDENT;
    else if (x < left)
        info.flags =
            (treeStyleOf(h) & TVS_HASBUTTONS) && hasChildren(h, item) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    else if (x < left + g.imageW)
        info.flags = TVHT_ONITEMICON;
    else if (x < left + g.imageW + textWidth(h, shown(h, item, TVIF_TEXT).text))
        info.flags = TVHT_ONITEMLABEL;
    else
        info.flags = TVHT_ONITEMRIGHT;
    return item;
}

// Whether a hit should select the item. With full-row selection the space beside the label counts
// too, but the button does not: it only opens and closes.
bool onItem(HWND h, UINT flags) {
    return (flags & TVHT_ONITEM) ||
           ((treeStyleOf(h) & TVS_FULLROWSELECT) && (flags & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT)));
}

// Follows a path such as "A/B/C" by the texts shown, taking the first sibling that matches at each
// step. On failure it names the missing part in `why` and returns null; branches opened on the way
// stay open. A text that contains a slash cannot be reached.
_TREEITEM* byPath(HWND h, Tree& t, const std::string& path, std::string& why) {
    _TREEITEM* at = &t.root;
    size_t pos = 0;
    // The <= lets an empty part be looked up as well: "A/" searches under A for an item with an
    // empty text.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        // Opened as by the user, so an owner that fills branches on demand is asked to do so
        // before the children are searched.
        if (at != &t.root && !(at->state & TVIS_EXPANDED))
            expand(h, t, at, TVE_EXPAND, true);
        _TREEITEM* found = nullptr;
        for (auto& c : at->children)
            if (shown(h, c.get(), TVIF_TEXT).text == part) {
                found = c.get();
                break;
            }
        if (!found) {
            why = "no item " + part;
            return nullptr;
        }
        at = found;
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    return at == &t.root ? nullptr : at;
}

// Paints background, frame, rows and then the scroll bars. Each painted row may ask the owner for
// its text and images.
void paintTree(HWND h, CDC& dc, Tree& t) {
    Geometry g = geometry(h, t);
    RECT c = g.client;
    dc.FillSolidRect(c, GetSysColor(COLOR_WINDOW));
    if (g.b == 2) {
        dc.Draw3dRect(c, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        dc.Draw3dRect(RECT{1, 1, c.right - 1, c.bottom - 1}, GetSysColor(COLOR_3DDKSHADOW),
                      GetSysColor(COLOR_3DLIGHT));
    } else if (g.b == 1) {
        dc.FrameRect(c, CBrush(RGB(0, 0, 0)));
    }
    const RECT& view = g.bars.view;
    // The clip holds rows and labels inside the view; it is undone before the bars are painted,
    // since they lie outside it.
    int saved = dc.SaveDC();
    dc.IntersectClipRect(view.left, view.top, view.right, view.bottom);
    std::uint32_t style = treeStyleOf(h);
    bool focused = getFocus() == h;
    // Begins at the first row shown and stops at the first one wholly below the view, so a row cut
    // by the lower edge is still painted.
    for (int i = t.top; i < static_cast<int>(g.visible.size()); ++i) {
        int y = rowTop(t, g, i);
        if (y >= view.bottom)
            break;
        _TREEITEM* item = g.visible[i];
        ShownTreeItem s = shown(h, item);
        int left = itemLeft(h, t, g, item);
        int mid = y + g.rowH / 2;
        if (style & TVS_HASLINES) {
            COLORREF dots = GetSysColor(COLOR_BTNSHADOW);
            // The lines run through the middle of the slot left of the item: left 40 and indent 19
            // give 40 - 9 = 31. The button is centred on the same column.
            int lx = left - g.indent / 2;
            for (int x = lx; x < left; x += 2)
                dc.SetPixel(x, mid, dots);
            bool last = item->parent->children.back().get() == item;
            // For the last child the upright line ends at the middle of the row; for the others it
            // runs on to the next sibling.
            for (int yy = y; yy < (last ? mid : y + g.rowH); yy += 2)
                dc.SetPixel(lx, yy, dots);
            // Each ancestor with siblings still to come has its own upright line passing through
            // this row.
            for (_TREEITEM* p = item->parent; p && p != &t.root; p = p->parent) {
                bool pLast = p->parent->children.back().get() == p;
                int px = itemLeft(h, t, g, p) - g.indent / 2;
                if (!pLast)
                    for (int yy = y; yy < y + g.rowH; yy += 2)
                        dc.SetPixel(px, yy, dots);
            }
        }
        // The same test as hasChildren(), made from the answer already in `s`, so the owner is not
        // asked a second time.
        if ((style & TVS_HASBUTTONS) && (s.children > 0 || !item->children.empty())) {
            int bx = left - g.indent / 2;
            // Right and bottom edges are exclusive, so this is a square of 9 by 9 pixels around
            // the centre. The bar in it makes a minus; the upright one, drawn for closed branches,
            // makes it a plus.
            RECT box{bx - 4, mid - 4, bx + 5, mid + 5};
            dc.FillSolidRect(box, GetSysColor(COLOR_WINDOW));
            dc.FrameRect(box, CBrush(GetSysColor(COLOR_BTNSHADOW)));
            dc.FillSolidRect(RECT{bx - 2, mid, bx + 3, mid + 1}, GetSysColor(COLOR_WINDOWTEXT));
            if (!(item->state & TVIS_EXPANDED))
                dc.FillSolidRect(RECT{bx, mid - 2, bx + 1, mid + 3}, GetSysColor(COLOR_WINDOWTEXT));
        }
        bool selected = item == t.selected;
        int image = selected ? s.selectedImage : s.image;
        if (t.normal) {
            int cx = 0, cy = 0;
            imageListIconSize(t.normal, cx, cy);
            // Centred in the row: icons 16 high in a row of 18 start 1 pixel down.
            imageListDraw(t.normal, image, dc, left, y + (g.rowH - cy) / 2, ILD_NORMAL);
        }
        int tx = left + g.imageW;
        RECT label{tx, y, tx + textWidth(h, s.text), y + g.rowH};
        // The bar reaches the right edge only in a tree without lines; it still begins at the
        // label, not at the left edge.
        if (selected && (style & TVS_FULLROWSELECT) && !(style & TVS_HASLINES))
            label.right = view.right;
        COLORREF textColor = GetSysColor(COLOR_WINDOWTEXT);
        // Without the focus the selection is marked only under TVS_SHOWSELALWAYS, and then in the
        // button face colour with normal text.
        if (selected && (focused || (style & TVS_SHOWSELALWAYS))) {
            dc.FillSolidRect(label, GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            if (focused)
                textColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(textColor);
        RECT tr{label.left + 2, label.top, label.right, label.bottom};
        dc.DrawText(s.text, tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    dc.RestoreDC(saved);
    paintScrollBars(dc, g.bars, g.vertical(t), g.horizontal(t));
}

// A scroll code for one of the bars: rows for the vertical one, pixels (a line is the indent) for the
// horizontal one.
void scroll(HWND h, Tree& t, bool vertical, UINT code, int thumbPos = 0) {
    Geometry g = geometry(h, t);
    if (vertical)
        t.top = scrollPosition(g.vertical(t), code, thumbPos);
    else
        t.left = scrollPosition(g.horizontal(t), code, thumbPos, g.indent);
}

// A press on a scroll bar: its arrows scroll a line, its track a page, its thumb starts a drag
// (the pointer captured until the button goes up); a press of the right button does nothing there.
// False when the point lies on no bar.
bool pressScrollBar(HWND h, Tree& t, POINT p, bool left) {
    Geometry g = geometry(h, t);
    for (bool vertical : {true, false}) {
        if (!(vertical ? g.bars.vertical : g.bars.horizontal))
            continue;
        ScrollBar bar{vertical ? g.bars.verticalBar : g.bars.horizontalBar, vertical,
                      vertical ? g.vertical(t) : g.horizontal(t)};
        const RECT& r = bar.rect;
        if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom)
            continue;
        // A right press counts as no part, yet the function still returns true below, so the press
        // is used up and does not reach the rows.
        ScrollHit part = left ? bar.hit(p) : ScrollHit::none;
        if (part == ScrollHit::thumb) {
            RECT thumb = bar.thumb();
            t.dragging = true;
            t.dragVertical = vertical;
            t.dragGrab = vertical ? p.y - thumb.top : p.x - thumb.left;
            // With the capture the moves keep coming when the pointer leaves the window.
            setCapture(h);
        } else if (part != ScrollHit::none) {
            scroll(h, t, vertical, ScrollBar::code(part));
        }
        return true;
    }
    // The square where the bars meet takes the press too.
    return g.bars.vertical && p.x >= g.bars.view.right;
}

// The dragged thumb follows the pointer.
void dragThumb(HWND h, Tree& t, POINT p) {
    Geometry g = geometry(h, t);
    ScrollBar bar{t.dragVertical ? g.bars.verticalBar : g.bars.horizontalBar, t.dragVertical,
                  t.dragVertical ? g.vertical(t) : g.horizontal(t)};
    // The grab offset is taken off first, turning the pointer's place into the thumb's start; the
    // bar then converts that into rows or pixels.
    scroll(h, t, t.dragVertical, SB_THUMBTRACK,
           bar.positionForThumb((t.dragVertical ? p.y : p.x) - t.dragGrab));
}

LRESULT treeProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_CREATE)
        gTrees.make(h);
    // Looked up after the WM_CREATE step so that the message finds its new state. Messages that
    // arrive before creation or after WM_NCDESTROY find none and get the common handling.
    auto t = gTrees.find(h);
    if (!t)
        return commonControlProc(h, msg, w, l);
    auto valid = [&](HTREEITEM item) { return item && t->live.count(item); };
    // Meaningful only for messages that carry a handle in `l`; the others read `l` in their own
    // way. It must pass valid() before it is dereferenced.
    auto item = reinterpret_cast<HTREEITEM>(l);
    switch (msg) {
    case WM_CREATE:
        return 0;
    case TVM_INSERTITEMA: {
        auto* ins = reinterpret_cast<const TVINSERTSTRUCT*>(l);
        if (!ins)
            return 0;
        // A null parent means the top level, like TVI_ROOT.
        _TREEITEM* parent = ins->hParent == TVI_ROOT || !ins->hParent ? &t->root : ins->hParent;
        if (parent != &t->root && !valid(parent))
            return 0;
        auto made = std::make_unique<_TREEITEM>();
        const TVITEM& v = ins->item;
        made->parent = parent;
        if (v.mask & TVIF_TEXT) {
            made->text = v.text;
            made->textCallback = v.textCallback;
        }
        if (v.mask & TVIF_IMAGE)
            made->image = v.iImage;
        if (v.mask & TVIF_SELECTEDIMAGE)
            made->selectedImage = v.iSelectedImage;
        if (v.mask & TVIF_CHILDREN)
            made->childCount = v.cChildren;
        if (v.mask & TVIF_PARAM)
            made->param = v.lParam;
        // A new item cannot arrive selected or expanded: the first must agree with Tree::selected,
        // the second needs children.
        if (v.mask & TVIF_STATE)
            made->state = v.state & v.stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED);
        auto& siblings = parent->children;
        // The end is the fallback for TVI_LAST, for an unknown handle and for an item under
        // another parent. Inserting after A in A, B points at B, giving A, new, B.
        auto at = siblings.end();
        if (ins->hInsertAfter == TVI_FIRST)
            at = siblings.begin();
        else if (valid(ins->hInsertAfter))
            for (auto it = siblings.begin(); it != siblings.end(); ++it)
                if (it->get() == ins->hInsertAfter)
                    at = it + 1;
        // Taken before the move, which empties `made`; this address becomes the handle.
        _TREEITEM* raw = made.get();
        siblings.insert(at, std::move(made));
        t->live.insert(raw);
        return reinterpret_cast<LRESULT>(raw);
    }
    case TVM_DELETEITEM:
        if (item == TVI_ROOT || !item) {
            if (t->selected)
                t->selected->state &= ~TVIS_SELECTED;
            t->selected = nullptr; // everything goes: no new selection
            deleteItem(h, *t, &t->root);
            t->top = 0;
            return 1;
        }
        if (!valid(item))
            return 0;
        deleteItem(h, *t, item);
        return 1;
    case TVM_EXPAND:
        return valid(item) ? expand(h, *t, item, static_cast<UINT>(w), false) : 0;
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<TVITEMRECT*>(l);
        if (!r || !valid(r->item))
            return 0;
        Geometry g = geometry(h, *t);
        auto it = std::find(g.visible.begin(), g.visible.end(), r->item);
        // An item in a closed branch has no box. One that is merely scrolled out does, and its box
        // then lies outside the view.
        if (it == g.visible.end())
            return 0;
        int y = rowTop(*t, g, static_cast<int>(it - g.visible.begin()));
        int left = itemLeft(h, *t, g, r->item) + g.imageW;
        r->rect = w ? RECT{left, y, left + textWidth(h, shown(h, r->item, TVIF_TEXT).text), y + g.rowH}
                    : RECT{g.bars.view.left, y, g.bars.view.right, y + g.rowH};
        return 1;
    }
    case TVM_GETCOUNT:
        // Counts items in closed branches too, but not the root.
        return static_cast<LRESULT>(t->live.size());
    case TVM_GETINDENT:
        return t->indent;
    case TVM_SETINDENT:
        // A slot narrower than 8 is not accepted: 4 becomes 8.
        t->indent = std::max(8, static_cast<int>(w));
        return 0;
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(w == TVSIL_STATE ? t->stateImages : t->normal);
    case TVM_SETIMAGELIST: {
        CImageList*& slot = w == TVSIL_STATE ? t->stateImages : t->normal;
        CImageList* old = slot;
        // Only the pointer is kept. The tree never deletes an image list, so the list must outlive
        // its use here.
        slot = reinterpret_cast<CImageList*>(l);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: {
        _TREEITEM* from = valid(item) ? item : nullptr;
        auto sibling = [&](int step) -> _TREEITEM* {
            if (!from)
                return nullptr;
            auto& s = from->parent->children;
            for (size_t i = 0; i < s.size(); ++i)
                if (s[i].get() == from) {
                    std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + step;
                    return j >= 0 && j < static_cast<std::ptrdiff_t>(s.size()) ? s[j].get() : nullptr;
                }
            return nullptr;
        };
        // Steps by rows, across levels, so the next one may be a child or an ancestor's sibling.
        // Gives null for an item hidden in a closed branch.
        auto visible = [&](int step) -> _TREEITEM* {
            auto all = visibleItems(*t);
            auto it = std::find(all.begin(), all.end(), from);
            if (it == all.end())
                return nullptr;
            std::ptrdiff_t j = (it - all.begin()) + step;
            return j >= 0 && j < static_cast<std::ptrdiff_t>(all.size()) ? all[j] : nullptr;
        };
        _TREEITEM* out = nullptr;
        switch (w) {
        case TVGN_ROOT:
            out = t->root.children.empty() ? nullptr : t->root.children.front().get();
            break;
        case TVGN_NEXT:
            out = sibling(1);
            break;
        case TVGN_PREVIOUS:
            out = sibling(-1);
            break;
        case TVGN_PARENT:
            // For a top-level item the answer is null, so the root's address never gets out as a
            // handle.
            out = from && from->parent != &t->root ? from->parent : nullptr;
            break;
        case TVGN_CHILD: {
            // Null and TVI_ROOT ask for the first top-level item, while a stale handle leaves
            // `from` null and gets nothing.
            _TREEITEM* p = item == TVI_ROOT || !item ? &t->root : from;
            out = p && !p->children.empty() ? p->children.front().get() : nullptr;
            break;
        }
        case TVGN_FIRSTVISIBLE: {
            // Called first because it brings `top` back into range before it is read.
            Geometry g = geometry(h, *t);
            out = t->top < static_cast<int>(g.visible.size()) ? g.visible[t->top] : nullptr;
            break;
        }
        case TVGN_NEXTVISIBLE:
            out = visible(1);
            break;
        case TVGN_PREVIOUSVISIBLE:
            out = visible(-1);
            break;
        case TVGN_CARET:
            out = t->selected;
            break;
        default:
            break;
        }
        return reinterpret_cast<LRESULT>(out);
    }
    case TVM_SELECTITEM:
        // Null is let through: in select() it clears the selection.
        if (item && !valid(item))
            return 0;
        if (w == TVGN_FIRSTVISIBLE) {
            Geometry g = geometry(h, *t);
            auto it = std::find(g.visible.begin(), g.visible.end(), item);
            if (it == g.visible.end())
                return 0;
            // Near the end the item shows lower down: no empty rows below the last.
            t->top = g.vertical(*t).clamp(static_cast<int>(it - g.visible.begin()));
            return 1;
        }
        return select(h, *t, item, TVC_UNKNOWN);
    case TVM_GETITEMA:
    case TVM_SETITEMA: {
        auto* v = reinterpret_cast<TVITEM*>(l);
        if (!v || !valid(v->hItem))
            return 0;
        _TREEITEM* it = v->hItem;
        if (msg == TVM_SETITEMA) {
            if (v->mask & TVIF_TEXT)
                it->text = v->text, it->textCallback = v->textCallback;
            if (v->mask & TVIF_IMAGE)
                it->image = v->iImage;
            if (v->mask & TVIF_SELECTEDIMAGE)
                it->selectedImage = v->iSelectedImage;
            if (v->mask & TVIF_CHILDREN)
                it->childCount = v->cChildren;
            if (v->mask & TVIF_PARAM)
                it->param = v->lParam;
            if (v->mask & TVIF_STATE) {
                // The selected bit goes only through TVM_SELECTITEM. Other bits are replaced where
                // the mask has them: state 0110 with mask 0011 and value 0001 becomes 0101.
                UINT mask = v->stateMask & ~TVIS_SELECTED;
                it->state = (it->state & ~mask) | (v->state & mask);
            }
            return 1;
        }
        ShownTreeItem s = shown(h, it, v->mask);
        if (v->mask & TVIF_TEXT)
            v->text = s.text;
        if (v->mask & TVIF_IMAGE)
            v->iImage = s.image;
        if (v->mask & TVIF_SELECTEDIMAGE)
            v->iSelectedImage = s.selectedImage;
        if (v->mask & TVIF_CHILDREN)
            v->cChildren = s.children;
        if (v->mask & TVIF_PARAM)
            v->lParam = it->param;
        if (v->mask & TVIF_STATE)
            v->state = it->state & v->stateMask;
        return 1;
    }
    case TVM_GETITEMSTATE: {
        // Here the handle comes in `w` and the mask of wanted bits in `l`.
        auto* it = reinterpret_cast<HTREEITEM>(w);
        return valid(it) ? static_cast<LRESULT>(it->state & static_cast<UINT>(l)) : 0;
    }
    case TVM_GETVISIBLECOUNT: {
        Geometry g = geometry(h, *t);
        // Unlike Geometry::rows this may be 0, when not even one row fits.
        return std::max(0, (g.bars.view.bottom - g.bars.view.top) / g.rowH);
    }
    case TVM_HITTEST:
        return l ? reinterpret_cast<LRESULT>(hitTest(h, *t, *reinterpret_cast<TVHITTESTINFO*>(l))) : 0;
    case TVM_ENSUREVISIBLE:
        if (!valid(item))
            return 0;
        ensureVisible(h, *t, item);
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
        TVHITTESTINFO info;
        info.pt = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        // The bars lie outside the rows, as the platform's do outside the client area: a press there
        // neither takes the focus nor tells the parent.
        if (pressScrollBar(h, *t, info.pt, msg != WM_RBUTTONDOWN))
            return 0;
        // Taking the focus can notify the parent, which may change the tree; the hit test comes
        // after it and sees the rows as they then are.
        setFocus(h);
        _TREEITEM* hit = hitTest(h, *t, info);
        NMHDR nm;
        // A right press only tells the parent and leaves the selection as it is.
        if (msg == WM_RBUTTONDOWN) {
            nm.code = NM_RCLICK;
            notifyParent(h, nm);
            return 0;
        }
        if (msg == WM_LBUTTONDOWN) {
            // A press on the button opens or closes the branch without selecting the item.
            // NM_CLICK follows after either change.
            if (hit && (info.flags & TVHT_ONITEMBUTTON))
                expand(h, *t, hit, TVE_TOGGLE, true);
            else if (hit && onItem(h, info.flags))
                select(h, *t, hit, TVC_BYMOUSE);
            nm.code = NM_CLICK;
            notifyParent(h, nm);
            return 0;
        }
        if (hit && onItem(h, info.flags))
            select(h, *t, hit, TVC_BYMOUSE);
        nm.code = NM_DBLCLK;
        // A nonzero answer keeps the branch as it is. The handler may also have closed the window
        // or deleted the item, so both are checked before the item is used again.
        if (!notifyParent(h, nm) && gTrees.find(h) && hit && t->live.count(hit) && onItem(h, info.flags))
            expand(h, *t, hit, TVE_TOGGLE, true);
        return 0;
    }
    case WM_KEYDOWN: {
        auto all = visibleItems(*t);
        if (all.empty())
            return 0;
        auto it = std::find(all.begin(), all.end(), t->selected);
        // With no selection among the rows this is -1, so Down gives row 0 and Up gives max(-2,
        // 0), the first row as well.
        int at = it == all.end() ? -1 : static_cast<int>(it - all.begin());
        _TREEITEM* cur = at >= 0 ? all[at] : nullptr;
        switch (w) {
        case VK_DOWN:
            select(h, *t, all[std::min(at + 1, static_cast<int>(all.size()) - 1)], TVC_BYKEYBOARD);
            break;
        case VK_UP:
            select(h, *t, all[std::max(at - 1, 0)], TVC_BYKEYBOARD);
            break;
        case VK_HOME:
            select(h, *t, all.front(), TVC_BYKEYBOARD);
            break;
        case VK_NEXT:
        case VK_PRIOR: {
            // A page less one row, so that the row left stays in view.
            int step = std::max(1, geometry(h, *t).rows - 1) * (w == VK_NEXT ? 1 : -1);
            // With 5 rows fitting the step is 4: from row 10 to 14 or back to 6, held at the first
            // or last row.
            select(h, *t, all[std::clamp(at + step, 0, static_cast<int>(all.size()) - 1)], TVC_BYKEYBOARD);
            break;
        }
        case VK_END:
            select(h, *t, all.back(), TVC_BYKEYBOARD);
            break;
        case VK_RIGHT:
            if (!cur)
                break;
            // The first press opens the branch, the next one goes to its first child.
            if (!(cur->state & TVIS_EXPANDED) && hasChildren(h, cur))
                expand(h, *t, cur, TVE_EXPAND, true);
            else if ((cur->state & TVIS_EXPANDED) && !cur->children.empty())
                select(h, *t, cur->children.front().get(), TVC_BYKEYBOARD);
            break;
        case VK_LEFT:
            if (!cur)
                break;
            // The reverse of the right key: close an open branch, else go to the parent. A closed
            // top-level item stays selected.
            if (cur->state & TVIS_EXPANDED)
                expand(h, *t, cur, TVE_COLLAPSE, true);
            else if (cur->parent != &t->root)
                select(h, *t, cur->parent, TVC_BYKEYBOARD);
            break;
        case VK_RETURN: {
            NMHDR nm;
            nm.code = NM_RETURN;
            notifyParent(h, nm);
            break;
        }
        default:
            break;
        }
        return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
        scroll(h, *t, msg == WM_VSCROLL, LOWORD(w), static_cast<int>(HIWORD(w)));
        return 0;
    case WM_MOUSEWHEEL: {
        // Three rows a notch, as the platform's default.
        int rows = -GET_WHEEL_DELTA_WPARAM(w) * 3 / WHEEL_DELTA;
        // One notch of 120 upwards gives -3 rows and a delta of 40 gives -1. The clamp stops the
        // movement at either end.
        t->top = geometry(h, *t).vertical(*t).clamp(t->top + rows);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (t->dragging && getCapture() == h)
            dragThumb(h, *t, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        return 0;
    case WM_LBUTTONUP:
        if (t->dragging) {
            // Cleared before the capture is released, so the drag is already over for any message
            // the release brings.
            t->dragging = false;
            releaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // The capture went elsewhere: the drag ends and the content stays where it was scrolled
        // to.
        t->dragging = false;
        return 0;
    case WM_GETDLGCODE:
        // Makes a dialog leave the arrow keys and characters to the tree instead of using them to
        // move between controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        NMHDR nm;
        nm.code = msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS;
        notifyParent(h, nm);
        return 0;
    }
    case WM_SCRIPT_CHOOSE: {
        auto* choice = reinterpret_cast<ScriptChoice*>(l);
        _TREEITEM* target = byPath(h, *t, choice->text, choice->why);
        // Chosen as with the mouse, so the owner gets the same notifications and can refuse, which
        // gives 0.
        return target && select(h, *t, target, TVC_BYMOUSE) ? 1 : 0;
    }
    case WM_PAINT:
        if (CDC* dc = currentPaintDC())
            paintTree(h, *dc, *t);
        return 0;
    case WM_DESTROY:
        // Items go with their notifications, so owners free their data.
        t->selected = nullptr;
        // Runs with no selection left, so no item is selected in turn while the tree empties. The
        // Tree itself stays until WM_NCDESTROY.
        deleteItem(h, *t, &t->root);
        return 0;
    case WM_NCDESTROY:
        gTrees.drop(h);
        break;
    default:
        break;
    }
    return commonControlProc(h, msg, w, l);
}

} // namespace

// Must have run before the first window of this class is created, whether as a control or as a
// CTreeView.
void registerTreeViewClass() {
    registerClass(WNDCLASS{"SysTreeView32", treeProc, 0});
}

// --- framework classes --------------------------------------------------------------------------

CTreeCtrl::~CTreeCtrl() = default;

HTREEITEM CTreeCtrl::InsertItem(const char* text, HTREEITEM parent, HTREEITEM after) {
    TVINSERTSTRUCT ins;
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT;
    ins.item.text = text ? text : "";
    return InsertItem(&ins);
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent,
                                HTREEITEM after) {
    TVINSERTSTRUCT ins;
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.text = text ? text : "";
    ins.item.iImage = image;
    ins.item.iSelectedImage = selectedImage;
    return InsertItem(&ins);
}

// The control resolves callback text, so the owner may be asked. An invalid item gives an empty
// string, the same as an item without text.
CString CTreeCtrl::GetItemText(HTREEITEM item) const {
    TVITEM v;
    v.mask = TVIF_TEXT;
    v.hItem = item;
    return GetItem(&v) ? v.text : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, const char* text) {
    TVITEM v;
    v.mask = TVIF_TEXT;
    v.hItem = item;
    v.text = text ? text : "";
    return SetItem(&v);
}

// An invalid item gives 0, which cannot be told from a stored 0.
std::uintptr_t CTreeCtrl::GetItemData(HTREEITEM item) const {
    TVITEM v;
    v.mask = TVIF_PARAM;
    v.hItem = item;
    return GetItem(&v) ? static_cast<std::uintptr_t>(v.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, std::uintptr_t data) {
    TVITEM v;
    v.mask = TVIF_PARAM;
    v.hItem = item;
    v.lParam = static_cast<LPARAM>(data);
    return SetItem(&v);
}

// Changes only the bits in `mask`, without notifications; the control ignores the selected bit
// here.
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
    TVITEM v;
    v.mask = TVIF_STATE;
    v.hItem = item;
    v.state = state;
    v.stateMask = mask;
    return SetItem(&v);
}

// On failure both outputs keep their old values. Images given on demand come back as the owner's
// answer, not as I_IMAGECALLBACK.
BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    TVITEM v;
    v.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    v.hItem = item;
    if (!GetItem(&v))
        return FALSE;
    image = v.iImage;
    selectedImage = v.iSelectedImage;
    return TRUE;
}

// An inserted child is enough; else the owner's claim decides, so this can be true for a branch
// not yet filled.
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
    if (GetChildItem(item))
        return TRUE;
    TVITEM v;
    v.mask = TVIF_CHILDREN;
    v.hItem = item;
    return GetItem(&v) && v.cChildren > 0;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, RECT* r, BOOL textOnly) const {
    TVITEMRECT ir;
    ir.item = item;
    // Fails for an item in a closed branch as well as for an invalid one; `r` is then left as it
    // was.
    if (!SendMessage(TVM_GETITEMRECT, static_cast<WPARAM>(textOnly), reinterpret_cast<LPARAM>(&ir)))
        return FALSE;
    *r = ir.rect;
    return TRUE;
}

// An item comes back for a point anywhere in its row, so pass `flags` when it matters whether the
// label or the icon was hit.
HTREEITEM CTreeCtrl::HitTest(CPoint p, UINT* flags) const {
    TVHITTESTINFO info;
    info.pt = p;
    HTREEITEM item = HitTest(&info);
    if (flags)
        *flags = info.flags;
    return item;
}

// Instantiates all the template's members here, so that other sources can link to them.
template class CCtrlViewOf<CTreeCtrl>;

IMPLEMENT_DYNCREATE(CTreeView, CView)

BOOL CTreeView::PreCreateWindow(CREATESTRUCT& cs) {
    return PreCreateWindowAs(cs, "SysTreeView32");
}

} // namespace plat
