#pragma once
// History combo: a combo box whose list is the history of the values the
// user entered, each item carrying its order of entry (high 16 bits of the
// item data) and an item code (low 16 bits). Derived classes turn typed
// values into items and items back into values (ToItem, ToValue) and choose
// the list order (CompareItems). The history and the current value live in
// the host's settings store under keys derived from the control id.
//
// Notifications are seen here first (reflected) and then by the parent too.

#include "common/ini_store.h"
#include "platform/dialog/afxwin.h"

namespace lib16 {

using namespace plat;

class comboHistory : public CComboBox {
  public:
    // Flags.
    enum : int {
        commitOnKillFocus = 0x01,
        commitOnReturn = 0x02,
        deleteInList = 0x04,
        keepLastEntry = 0x08,
        returnMovesOn = 0x10,
        returnSkipsButtons = 0x20,
        showToolTip = 0x40,
        returnSendsSelChange = 0x80,
        sortByText = 0x100,
        sortByOrder = 0x200,
    };

    comboHistory(int maxCount, int flags) : maxCount(maxCount), flags(flags) {}
    ~comboHistory() override;

    // The record SaveHistory sorts.
    struct posix {
        int order;
        CString value;
    };

    virtual bool ToItem(const CString& text, CString& display, int& itemCode, int interactive);
    virtual bool ToValue(const CString& itemText, CString& value, int itemCode, int mode);
    virtual int CompareItems(const CString& textA, const CString& textB, int codeA, int codeB, int orderA,
                             int orderB);

    bool AddItem(const CString& text, bool select);
    bool CommitText();
    bool SetText(const CString& text, bool commit);
    bool GetCurrent(CString* value, int* itemCode);
    bool SaveHistory(ini_store& store, const char* name, bool saveCurrent);
    bool LoadHistory(ini_store& store, const char* name, bool loadCurrent);
    CString DefaultKey(const char* suffix) const;
    void UpdateToolTip();
    int findItemByCode(int code) const;
    bool selectFirstValid(int start);
    int countValidItems();

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnDestroy() override;

    int maxCount;
    int nextOrder = 1;
    int flags;
    CToolTipCtrl* toolTip = nullptr;

  protected:
    bool isDropList() const { return (GetStyle() & 3) == CBS_DROPDOWNLIST; }
    // Inserts a display text with its code (AddItem after ToItem).
    bool insertDisplay(const CString& display, int code, bool select);
    int itemCode(int index) const { return static_cast<int>(GetItemData(index) & 0xFFFF); }
    int itemOrder(int index) const { return static_cast<int>((GetItemData(index) >> 16) & 0xFFFF); }
    CString itemText(int index) const {
        CString t;
        GetLBText(index, t);
        return t;
    }
    // Exact (case-sensitive) match of an item text; -1 when none.
    int findExact(const CString& text) const;
    void focusLossCommit();
};

} // namespace lib16
