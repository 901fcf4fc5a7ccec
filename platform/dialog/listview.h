#pragma once
#pragma GCC visibility push(default)
// What the list control adds to its report view (controls.h): the icon view
// (LVS_ICON: items in a grid, each a large image over its text), image lists
// (normal for the icon view, small for the report view, shown before the first
// column), extended styles, texts and images given on demand by the owner
// (LVN_GETDISPINFOA for an item inserted with textCallback or I_IMAGECALLBACK;
// the overlay state asked by callback per LVM_SETCALLBACKMASK), a double click
// (NM_DBLCLK, then LVN_ITEMACTIVATE on an item), and the framework's CListView.

#include "platform/dialog/frame.h"
#include "platform/dialog/imagelist.h"

namespace plat {

constexpr std::uint32_t LVS_ICON = 0, LVS_SMALLICON = 2, LVS_LIST = 3, LVS_TYPEMASK = 3,
                        LVS_SHAREIMAGELISTS = 0x40;
constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2, LVM_SETIMAGELIST = LVM_FIRST + 3,
               LVM_GETCALLBACKMASK = LVM_FIRST + 10, LVM_SETCALLBACKMASK = LVM_FIRST + 11;
constexpr UINT LVIF_IMAGE = 2;
constexpr int LVSIL_NORMAL = 0, LVSIL_SMALL = 1;
constexpr DWORD LVS_EX_DOUBLEBUFFER = 0x10000, LVS_EX_TRANSPARENTBKGND = 0x400000;
constexpr UINT LVIS_OVERLAYMASK = 0xF00;
constexpr int LVN_ITEMACTIVATE = LVN_FIRST - 14, LVN_GETDISPINFOA = LVN_FIRST - 50;

// The list control's framework class gains these through messages.
inline CImageList* ListSetImageList(CListCtrl& list, CImageList* images, int which) {
    return reinterpret_cast<CImageList*>(
        list.SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(images)));
}
inline CImageList* ListGetImageList(const CListCtrl& list, int which) {
    return reinterpret_cast<CImageList*>(list.SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(which)));
}
inline DWORD ListSetExtendedStyle(CListCtrl& list, DWORD mask, DWORD style) {
    return static_cast<DWORD>(
        list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, mask, static_cast<LPARAM>(style)));
}
inline BOOL ListDeleteColumn(CListCtrl& list, int column) {
    return static_cast<BOOL>(list.SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column)));
}

} // namespace plat

#pragma GCC visibility pop
