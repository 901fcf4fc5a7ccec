#pragma once
#pragma GCC visibility push(default)
// Image lists: equal-sized images with transparency, drawn by index (tree
// views, list views and tool bars draw their items' images through one).
//
// A control is handed the list's handle (the CImageList itself) and does not
// own it, as on the platform: the list must outlive the controls that show it.
// Icons are resources of the type "ICON" (PNG with alpha, folder icon/ of a
// resource module), loaded at the size asked for.

#include "platform/dialog/afxwin.h"

#include <memory>
#include <vector>

namespace plat {

// Create flags and Draw styles.
constexpr UINT ILC_MASK = 0x1, ILC_COLOR = 0, ILC_COLOR24 = 0x18, ILC_COLOR32 = 0x20;
constexpr UINT ILD_NORMAL = 0, ILD_TRANSPARENT = 1, ILD_BLEND50 = 4, ILD_SELECTED = ILD_BLEND50;

class CImageList;
using HIMAGELIST = CImageList*;
// An item's image that its owner gives on demand (tree and list views).
constexpr int I_IMAGECALLBACK = -1;

// An icon: an image with alpha, owned by whoever loaded it until DestroyIcon.
using HICON = CBitmap*;
// The icon resource of that number from the current resource module, scaled to cx x cy; null when missing.
HICON LoadIconImage(unsigned id, int cx, int cy);
BOOL DestroyIcon(HICON icon);

class CImageList {
  public:
    CImageList() = default;
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // `initial` and `grow` only reserve room here.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL DeleteImageList();
    HIMAGELIST GetSafeHandle() const { return created_ ? const_cast<CImageList*>(this) : nullptr; }
    operator HIMAGELIST() const { return GetSafeHandle(); }

    // A strip of images, each cx wide; pixels of the mask colour become transparent. The index of the first
    // image added, or -1.
    int Add(const CBitmap* bitmap, COLORREF mask);
    // An icon, scaled to the list's size; its index or -1.
    int Add(HICON icon);
    BOOL Remove(int index);
    int GetImageCount() const { return static_cast<int>(images_.size()); }
    BOOL GetIconSize(int& cx, int& cy) const;
    // Draws image `index` with its top-left corner at `p`; ILD_SELECTED blends it half with the highlight
    // colour.
    BOOL Draw(CDC* dc, int index, POINT p, UINT style) const;
    // The image's pixels (null for a bad index).
    const CBitmap* Image(int index) const;

  private:
    bool created_ = false;
    int cx_ = 16, cy_ = 16;
    UINT flags_ = 0;
    std::vector<std::unique_ptr<CBitmap>> images_;
};

// ImageList_Draw for a handle a control holds (nothing for null).
BOOL imageListDraw(HIMAGELIST list, int index, CDC& dc, int x, int y, UINT style);
// ImageList_GetIconSize: false for null.
bool imageListIconSize(HIMAGELIST list, int& cx, int& cy);

} // namespace plat

#pragma GCC visibility pop
