/*
 * Adds pictures to the entries of an ordinary combo box. The base class keeps texts, item data and
 * selection, while itemImages_ runs parallel to the list and holds, for each entry, indexes into
 * the bitmaps of images_. Inserting and deleting must therefore change both at the same position,
 * and entries added by other means count as having no image until a later call fills the gap.
 * Painting goes from the current entry through its selected-image index to the bitmap, then draws
 * the text beside it.
 */
#include "platform/dialog/comboboxex.h"

#include <algorithm>

namespace plat {

CComboBoxEx::~CComboBoxEx() = default;

int CComboBoxEx::InsertItem(const COMBOBOXEXITEM* item) {
    if (!item || !m_hWnd)
        return -1;
    int count = GetCount();
    // A negative position or one past the end means appending.
    int at = item->iItem < 0 || item->iItem > count ? count : static_cast<int>(item->iItem);
    int index = InsertString(at, item->mask & CBEIF_TEXT ? item->text.c_str() : "");
    if (index < 0)
        return -1;
    if (item->mask & CBEIF_LPARAM)
        SetItemData(index, static_cast<std::uintptr_t>(item->lParam));
    Images images;
    if (item->mask & CBEIF_IMAGE)
        images.image = item->iImage;
    // Without an image of its own for the selected state, the entry uses its normal one.
    images.selected = item->mask & CBEIF_SELECTEDIMAGE ? item->iSelectedImage : images.image;
    // Entries added without InsertItem have no record yet, so the vector is first filled up to the
    // count before this insertion. With three entries and one record it grows to three, and
    // inserting at index 3 is then within bounds.
    itemImages_.resize(std::max<size_t>(itemImages_.size(), static_cast<size_t>(count)));
    itemImages_.insert(itemImages_.begin() + index, images);
    return index;
}

BOOL CComboBoxEx::SetItem(const COMBOBOXEXITEM* item) {
    if (!item || item->iItem < 0 || item->iItem >= GetCount())
        return FALSE;
    int index = static_cast<int>(item->iItem);
    itemImages_.resize(std::max<size_t>(itemImages_.size(), static_cast<size_t>(GetCount())));
    if (item->mask & CBEIF_TEXT) {
        // The list keeps texts only by insertion: replace the entry, keeping its data and selection.
        std::uintptr_t data = GetItemData(index);
        bool selected = GetCurSel() == index;
        // These base calls leave itemImages_ alone, and the entry returns to the same index, so
        // its images still match. DeleteItem here would throw the record away.
        DeleteString(static_cast<UINT>(index));
        InsertString(index, item->text.c_str());
        SetItemData(index, data);
        if (selected)
            SetCurSel(index);
    }
    if (item->mask & CBEIF_LPARAM)
        SetItemData(index, static_cast<std::uintptr_t>(item->lParam));
    if (item->mask & CBEIF_IMAGE)
        itemImages_[index].image = item->iImage;
    if (item->mask & CBEIF_SELECTEDIMAGE)
        itemImages_[index].selected = item->iSelectedImage;
    return TRUE;
}

BOOL CComboBoxEx::GetItem(COMBOBOXEXITEM* item) const {
    if (!item || item->iItem < 0 || item->iItem >= GetCount())
        return FALSE;
    int index = static_cast<int>(item->iItem);
    // The mask is not consulted: text, data and both image indexes are all filled in, with -1 for
    // an entry that has no record.
    GetLBText(index, item->text);
    item->lParam = static_cast<LPARAM>(GetItemData(index));
    bool known = index < static_cast<int>(itemImages_.size());
    item->iImage = known ? itemImages_[index].image : -1;
    item->iSelectedImage = known ? itemImages_[index].selected : -1;
    return TRUE;
}

int CComboBoxEx::DeleteItem(int index) {
    int left = DeleteString(static_cast<UINT>(index));
    // The record goes only after the list has really lost the entry, which keeps the two in step
    // when the deletion fails.
    if (left >= 0 && index < static_cast<int>(itemImages_.size()))
        itemImages_.erase(itemImages_.begin() + index);
    return left;
}

void CComboBoxEx::ResetContent() {
    CComboBox::ResetContent();
    itemImages_.clear();
}

int CComboBoxEx::AddImage(const CBitmap& image) {
    CBitmap copy;
    if (!copy.CopyFrom(image))
        return -1;
    // Growing the vector may move the bitmaps, so a pointer from GetImage holds only until the
    // next AddImage; the index stays good.
    images_.push_back(std::move(copy));
    return static_cast<int>(images_.size()) - 1;
}

const CBitmap* CComboBoxEx::GetImage(int index) const {
    return index >= 0 && index < static_cast<int>(images_.size()) ? &images_[index] : nullptr;
}

void CComboBoxEx::OnPaint() {
    CDC* dc = currentPaintDC();
    if (!dc)
        return;
    RECT c;
    GetClientRect(&c);
    dc->SelectObject(*GetFont());
    bool enabled = IsWindowEnabled();
    dc->FillSolidRect(c, enabled ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
    dc->Draw3dRect(c, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    int button = getSystemMetrics(SM_CXVSCROLL);
    RECT b{c.right - 2 - button, c.top + 2, c.right - 2, c.bottom - 2};
    dc->FillSolidRect(b, GetSysColor(COLOR_BTNFACE));
    dc->Draw3dRect(b, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    // The arrow is four rows of 7, 5, 3 and 1 pixels, narrowing downwards.
    int ax = (b.left + b.right) / 2, ay = (b.top + b.bottom) / 2 - 1;
    for (int i = 0; i < 4; ++i)
        dc->FillSolidRect(RECT{ax - 3 + i, ay + i, ax + 4 - i, ay + i + 1}, GetSysColor(COLOR_BTNTEXT));
    int x = c.left + 4;
    int cur = GetCurSel();
    if (cur >= 0 && cur < static_cast<int>(itemImages_.size()))
        if (const CBitmap* image = GetImage(itemImages_[cur].selected)) {
            SIZE size = image->GetSize();
            dc->DrawBitmap(*image, x, (c.bottom - size.cy) / 2);
            // The text starts after the image and a gap of 4: with c.left = 0 and an image 16
            // wide, at 4 + 16 + 4 = 24. Without an image it stays at 4.
            x += size.cx + 4;
        }
    CString text;
    GetWindowText(text);
    // The current entry's own text replaces the window text, which is shown when nothing is
    // selected.
    if (cur >= 0)
        GetLBText(cur, text);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
    RECT t{x, c.top + 2, b.left - 1, c.bottom - 2};
    dc->DrawText(text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

} // namespace plat
