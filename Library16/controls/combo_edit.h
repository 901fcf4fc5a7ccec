#pragma once
// Typed edit combo: an editable combo box for one text, integer or real with
// a list of recently used values. It filters what may be typed, validates and
// range-checks the value at chosen moments (typing, Return, leaving the
// field, picking from the list), restores the last valid text with a beep
// when a value is refused, shows reals with a chosen number of decimals and a
// decimal comma, and keeps value and history in the modules' settings store.
//
// Unlike the design's control, a parse that does not commit (checking
// history entries while loading them, comparing entries) leaves the last
// valid text alone, so the field keeps showing the loaded value; and an
// empty text is no number.

#include "Library16/settings/ini_store2.h"
#include "platform/dialog/afxwin.h"

namespace lib16 {

using namespace plat;

class comboEditBox : public CComboBox {
  public:
    // Type bit set while the combo changes its own text.
    static constexpr int selfChange = 0x8000;
    // The message the combo formats itself with (wParam 0: also load, 1: format only, 2: destroy).
    static constexpr UINT WM_COMBO_FORMAT = WM_USER + 1;

    explicit comboEditBox(int maxHistory);

    struct itemData {
        int order;
        CString text;
    };

    bool SetType(int type);
    bool SetRange(double min, double max);
    void SetDecimals(int decimals, bool keepZeros);
    void SetTextLimits(int minLength, int maxLength);
    void SetCharSet(const char* characters, bool forbidden);
    void SetKeepExact(bool on);
    bool SetDouble(double value, bool commit);
    bool GetDouble(double& value);
    bool GetText(CString& text);
    int SetText(const CString& text, bool clearSelection, bool commit);
    void SaveHistory(ini_store2& store, const char* key, bool saveValue);
    void LoadHistory(ini_store2& store, const char* key, bool loadValue);
    void AddHistory(const CString& text);

    virtual CString FormatValue();
    virtual bool ParseValue(const CString& text, bool commit);
    virtual bool CheckChars(const CString& text);
    virtual int CompareItems(const CString& a, const CString& b);

    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int type = 0;
    int focusFlags = 0x301;
    int checkFlags = 0xE0E09;
    int historyFlags = 0x10183;
    int orderCounter = 1;
    int maxHistory;
    CString lastValid, lastChecked, charSet, settingsFile, settingsSection, remembered;
    bool forbidden = true;
    bool swallowReturn = true;
    bool loadValue = false;
    bool keepExact = false;
    double exactValue = 0;
    int editSelection = -65536;
    int minLength = 1, maxLength = -1; // text
    int minInt = 0, maxInt = 0;        // integer
    double minReal = 0, maxReal = 0;   // real
    int intValue = 0;
    int base = 10;
    double realValue = 0;
    double origin = 0, step = 1.0;
    int decimals = 3;
    bool keepZeros = false;
    bool roundToStep = false;

  private:
    int baseType() const { return type & ~selfChange; }
    bool busy() const { return type & selfChange; }
    bool isDropList() const { return (GetStyle() & 3) == CBS_DROPDOWNLIST; }
    CString textFor(int event, int selectionEvent);
    bool refuse(const CString& restore);
    bool charCheck(int event);
    bool valueCheck(int event);
    bool reformatCheck(int event);
    void historyEvent(int event);
    int findExact(const CString& text) const;
    int order(int index) const { return static_cast<int>((GetItemData(index) >> 16) & 0xFFFF); }
    void setOrder(int index, int order);
    void onFormat(WPARAM mode, bool posted);
};

} // namespace lib16
