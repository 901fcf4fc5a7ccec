#pragma once
#pragma GCC visibility push(default)
// Tree views, headless: the standard control "SysTreeView32" (items with a
// parent, text, image, selected image, child count and item data; texts,
// images and child counts that the owner gives on demand; expansion that asks
// the owner first; one selected item; hit tests and the keyboard) and the
// framework's CTreeCtrl and CTreeView.
//
// Notifications go to the parent as WM_NOTIFY: TVN_GETDISPINFOA for the
// callback parts of an item about to be shown or read, TVN_ITEMEXPANDINGA
// (nonzero refuses) and TVN_ITEMEXPANDEDA, TVN_SELCHANGINGA (nonzero refuses)
// and TVN_SELCHANGEDA, TVN_DELETEITEMA, NM_CLICK, NM_DBLCLK (0: a double click
// also opens or closes the item), NM_RCLICK and NM_RETURN. As on the platform,
// TVM_EXPAND notifies only until the item has been expanded once
// (TVIS_EXPANDEDONCE); the user's expansions always notify. Collapsing an item
// that holds the selection selects the item. Selecting an item opens its
// parents. A script's choose step takes the path of the item's texts, "a/b/c",
// opening each level as the user would.
//
// Rows that do not fit show a vertical scroll bar inside the border, rows wider
// than the tree a horizontal one (scrollbar.h); the bars take presses
// (arrows: a row or an indent, track: a page, thumb: dragged), WM_VSCROLL and
// WM_HSCROLL, and the wheel scrolls three rows a notch. The first row shown
// never leaves empty rows below the last. WS_VSCROLL and WS_HSCROLL in the
// style tell which bars the tree showed when it last laid its rows out.

#include "platform/dialog/frame.h"
#include "platform/dialog/imagelist.h"

namespace plat {

struct _TREEITEM;
using HTREEITEM = _TREEITEM*;
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));

constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_INSERTITEMA = TV_FIRST + 0, TVM_DELETEITEM = TV_FIRST + 1, TVM_EXPAND = TV_FIRST + 2,
               TVM_GETITEMRECT = TV_FIRST + 4, TVM_GETCOUNT = TV_FIRST + 5, TVM_GETINDENT = TV_FIRST + 6,
               TVM_SETINDENT = TV_FIRST + 7, TVM_GETIMAGELIST = TV_FIRST + 8, TVM_SETIMAGELIST = TV_FIRST + 9,
               TVM_GETNEXTITEM = TV_FIRST + 10, TVM_SELECTITEM = TV_FIRST + 11, TVM_GETITEMA = TV_FIRST + 12,
               TVM_SETITEMA = TV_FIRST + 13, TVM_GETVISIBLECOUNT = TV_FIRST + 16, TVM_HITTEST = TV_FIRST + 17,
               TVM_ENSUREVISIBLE = TV_FIRST + 20, TVM_GETITEMSTATE = TV_FIRST + 39;
constexpr std::uint32_t TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4,
                        TVS_SHOWSELALWAYS = 0x20, TVS_FULLROWSELECT = 0x1000;
constexpr UINT TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8, TVIF_HANDLE = 0x10,
               TVIF_SELECTEDIMAGE = 0x20, TVIF_CHILDREN = 0x40;
constexpr UINT TVIS_SELECTED = 0x2, TVIS_BOLD = 0x10, TVIS_EXPANDED = 0x20, TVIS_EXPANDEDONCE = 0x40,
               TVIS_OVERLAYMASK = 0xF00;
constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3;
constexpr UINT TVGN_ROOT = 0, TVGN_NEXT = 1, TVGN_PREVIOUS = 2, TVGN_PARENT = 3, TVGN_CHILD = 4,
               TVGN_FIRSTVISIBLE = 5, TVGN_NEXTVISIBLE = 6, TVGN_PREVIOUSVISIBLE = 7, TVGN_CARET = 9;
constexpr UINT TVC_UNKNOWN = 0, TVC_BYMOUSE = 1, TVC_BYKEYBOARD = 2;
constexpr int TVSIL_NORMAL = 0, TVSIL_STATE = 2;
constexpr UINT TVHT_NOWHERE = 0x1, TVHT_ONITEMICON = 0x2, TVHT_ONITEMLABEL = 0x4, TVHT_ONITEMINDENT = 0x8,
               TVHT_ONITEMBUTTON = 0x10, TVHT_ONITEMRIGHT = 0x20, TVHT_ONITEM = 0x46;
constexpr int I_CHILDRENCALLBACK = -1;
constexpr int TVN_FIRST = -400;
constexpr int TVN_SELCHANGINGA = TVN_FIRST - 1, TVN_SELCHANGEDA = TVN_FIRST - 2,
              TVN_GETDISPINFOA = TVN_FIRST - 3, TVN_ITEMEXPANDINGA = TVN_FIRST - 5,
              TVN_ITEMEXPANDEDA = TVN_FIRST - 6, TVN_DELETEITEMA = TVN_FIRST - 9;
constexpr int NM_RETURN = -4;

struct TVITEM {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0, stateMask = 0;
    std::string text;          // in and out (replaces the platform's pointer)
    bool textCallback = false; // LPSTR_TEXTCALLBACK: the owner gives the text on demand
    int cchTextMax = 260;      // what a TVN_GETDISPINFOA answer may hold, the end included
    int iImage = 0, iSelectedImage = 0, cChildren = 0;
    LPARAM lParam = 0;
};
struct TVINSERTSTRUCT {
    HTREEITEM hParent = nullptr, hInsertAfter = nullptr;
    TVITEM item;
};
struct NMTREEVIEW {
    NMHDR hdr;
    UINT action = 0;
    TVITEM itemOld, itemNew;
    POINT ptDrag;
};
struct NMTVDISPINFO {
    NMHDR hdr;
    TVITEM item;
};
// TVM_GETITEMRECT's lParam (the platform packs the item into the rectangle).
struct TVITEMRECT {
    HTREEITEM item = nullptr;
    RECT rect;
};
struct TVHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    HTREEITEM hItem = nullptr;
};

class CTreeCtrl : public CWnd {
  public:
    ~CTreeCtrl() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("SysTreeView32", "", style, rect, parent, id);
    }
    HTREEITEM InsertItem(const TVINSERTSTRUCT* insert) {
        return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(insert)));
    }
    HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item) {
        return (BOOL)SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
    }
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    BOOL Expand(HTREEITEM item, UINT code) {
        return (BOOL)SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item));
    }
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
    BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
    BOOL Select(HTREEITEM item, UINT code) {
        return (BOOL)SendMessage(TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item));
    }
    BOOL EnsureVisible(HTREEITEM item) {
        return (BOOL)SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    }
    BOOL GetItem(TVITEM* item) const {
        return (BOOL)SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item));
    }
    BOOL SetItem(TVITEM* item) { return (BOOL)SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item)); }
    CString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, const char* text);
    std::uintptr_t GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, std::uintptr_t data);
    UINT GetItemState(HTREEITEM item, UINT mask) const {
        return (UINT)SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask);
    }
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    UINT GetCount() const { return (UINT)SendMessage(TVM_GETCOUNT); }
    UINT GetVisibleCount() const { return (UINT)SendMessage(TVM_GETVISIBLECOUNT); }
    BOOL GetItemRect(HTREEITEM item, RECT* r, BOOL textOnly) const;
    HTREEITEM HitTest(CPoint p, UINT* flags = nullptr) const;
    HTREEITEM HitTest(TVHITTESTINFO* info) const {
        return reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    CImageList* SetImageList(CImageList* list, int which) {
        return reinterpret_cast<CImageList*>(
            SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list)));
    }
    CImageList* GetImageList(int which) const {
        return reinterpret_cast<CImageList*>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(which)));
    }
    UINT GetIndent() const { return (UINT)SendMessage(TVM_GETINDENT); }
    void SetIndent(UINT indent) { SendMessage(TVM_SETINDENT, indent); }
};

extern template class CCtrlViewOf<CTreeCtrl>; // instantiated in treeview.cpp

class CTreeView : public CCtrlViewOf<CTreeCtrl> {
    DECLARE_DYNCREATE(CTreeView)
  public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    CTreeCtrl& GetTreeCtrl() const { return GetControl(); }
};

} // namespace plat

#pragma GCC visibility pop
