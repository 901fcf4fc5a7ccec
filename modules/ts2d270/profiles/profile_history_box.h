#pragma once
// The history box of the steel-profile browser's tool bar: a drop-down list
// of the recently used profiles, each entry the designation of a history
// item with its position in the document's history as its item code, kept
// in the history's order. The user may delete entries in the list; on OK
// the document's history is rebuilt in the order the box has then.

#include "Library16/controls/combo_history.h"
#include "modules/ts2d270/profiles/profile_document.h"

class TsSHistoryBox : public lib16::comboHistory {
  public:
    static constexpr plat::UINT id = 30000;
    // Orders by item data (0x200), deletes in the list, Return commits and skips the buttons.
    TsSHistoryBox() : comboHistory(20, 0x226) {}

    // A child of `parent` at (0, 0, 175, 24).
    bool CreateIn(plat::CWnd* parent);
    // The document's history, the current item's entry selected.
    void Fill(TsSDocument& doc);
    // The item codes from the top.
    std::vector<int> Positions() const;
    // The item of the selected entry; null without one or when its position is stale.
    TsSHandle* Chosen(const TsSDocument& doc) const;

    bool ToItem(const plat::CString& text, plat::CString& display, int& itemCode, int interactive) override;

  private:
    int nextCode_ = 0;
};
