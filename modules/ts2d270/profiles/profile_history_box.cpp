/*
 * Fills a drop-down with the document's history and turns the selection back into a history entry.
 * Fill leaves each entry's index in nextCode_ for ToItem to return as the item code, so an entry
 * still points at its place in the history after others are deleted.
 */
#include "modules/ts2d270/profiles/profile_history_box.h"

using namespace plat;

bool TsSHistoryBox::CreateIn(CWnd* parent) {
    return Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT | CBS_HASSTRINGS,
                  RECT{0, 0, 175, 24}, parent, id);
}

bool TsSHistoryBox::ToItem(const CString& text, CString& display, int& itemCode, int) {
    display = text;
    itemCode = nextCode_;
    return !text.empty();
}

void TsSHistoryBox::Fill(TsSDocument& doc) {
    ResetContent();
    TsSHandleItem* current = doc.CurrentItem();
    for (size_t i = 0; i < doc.history.size(); ++i) {
        TsSHandle* node = doc.history[i].second;
        TsSHandleItem* item = node ? node->Item() : nullptr;
        nextCode_ = static_cast<int>(i);
        AddItem(item ? item->Text(0) : CString(), item && item == current);
    }
    nextCode_ = 0;
}

std::vector<int> TsSHistoryBox::Positions() const {
    std::vector<int> out;
    for (int i = 0; i < GetCount(); ++i)
        out.push_back(itemCode(i));
    return out;
}

TsSHandle* TsSHistoryBox::Chosen(const TsSDocument& doc) const {
    const int sel = GetCurSel();
    if (sel < 0)
        return nullptr;
    // Only the low 16 bits are read as the history index. With two history entries, a stored 7 is
    // out of range and gives null.
    const size_t at = static_cast<size_t>(GetItemData(sel) & 0xFFFF);
    return at < doc.history.size() ? doc.history[at].second : nullptr;
}
