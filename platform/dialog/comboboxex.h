#pragma once
#pragma GCC visibility push(default)
// The framework's extended combo box (window class "ComboBoxEx32"): a combo
// box whose entries carry an image beside their text. The list itself is
// the combo box's (CB_* messages: texts, item data, selection); the object
// keeps each entry's image indexes and the images, which are bitmaps added
// to the combo (AddImage: a copy is kept and never removed, so an image index
// stays valid for the combo's life). Entries must be added and removed
// through InsertItem / DeleteItem for their images to follow. The combo
// paints its selected entry with its image; the dialog script picks entries
// as in any combo box. Single-threaded per window.

#include "platform/dialog/afxwin.h"

#include <vector>

namespace plat {

constexpr UINT CBEIF_TEXT = 0x1, CBEIF_IMAGE = 0x2, CBEIF_SELECTEDIMAGE = 0x4, CBEIF_LPARAM = 0x20;

struct COMBOBOXEXITEM {
    UINT mask = 0;
    std::intptr_t iItem = -1; // -1: at the end
    CString text;
    int iImage = -1, iSelectedImage = -1;
    LPARAM lParam = 0;
};

class CComboBoxEx : public CComboBox {
  public:
    ~CComboBoxEx() override;
    // The index of the new entry, or -1.
    int InsertItem(const COMBOBOXEXITEM* item);
    // Changes the entry item->iItem (the fields of the mask); FALSE when there is none.
    BOOL SetItem(const COMBOBOXEXITEM* item);
    BOOL GetItem(COMBOBOXEXITEM* item) const;
    int DeleteItem(int index);
    void ResetContent();
    // A copy of the bitmap becomes the next image; its index.
    int AddImage(const CBitmap& image);
    int GetImageCount() const { return static_cast<int>(images_.size()); }
    const CBitmap* GetImage(int index) const;

    void OnPaint() override;

  private:
    struct Images {
        int image = -1, selected = -1;
    };
    std::vector<Images> itemImages_;
    std::vector<CBitmap> images_;
};

} // namespace plat

#pragma GCC visibility pop
