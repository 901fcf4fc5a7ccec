/*
 * Converts between a combo box's text and one stored value, and vets that text when something
 * happens to the control. Messages arrive in PreTranslateMessage, OnChildNotify and WindowProc,
 * which run the check helpers; these hand the text to CheckChars or ParseValue and, on refusal,
 * write back what lastChecked or lastValid remembers. FormatValue leads from value to text, and
 * SetText writes it with the selfChange bit set in type, so that the resulting notifications are
 * ignored. SetType has to come before the other setters, because it resets range, decimals and
 * character set.
 */
#include "Library16/controls/combo_edit.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace lib16 {
namespace {

// Check events (the bits of the check flags).
constexpr int charsUpdate = 0x1, charsReturn = 0x2, charsFocus = 0x4, charsSelect = 0x8;
// The default checkFlags 0xE0E09 is the sum of charsUpdate, charsSelect, the three value checks
// for Return, focus and selection, and the three format checks. Typing is therefore checked for
// characters but not for range.
constexpr int valueUpdate = 0x100, valueReturn = 0x200, valueFocus = 0x400, valueSelect = 0x800;
constexpr int formatReturn = 0x20000, formatFocus = 0x40000, formatSelect = 0x80000;
// History events.
constexpr int historyReturn = 0x01, historyFocus = 0x02, historyCommit = 0x80, historyDelete = 0x100;

// Collects the digits from the lowest up and reverses them at the end, sign included: -42 in base
// 10 gives "24", then "24-", then "-42".
CString longToText(long v, int base) {
    if (base < 2 || base > 36)
        base = 10;
    bool negative = v < 0 && base == 10;
    // Negating in unsigned arithmetic keeps the most negative long from overflowing.
    unsigned long u = negative ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    // The detour through unsigned int limits the result to 32 bits even where long is wider, so -1
    // in base 16 becomes "ffffffff".
    if (!negative && v < 0)
        u = static_cast<unsigned long>(static_cast<unsigned int>(v)); // _ltoa shows other bases unsigned
    CString digits;
    // The body runs at least once, so zero yields "0" and not an empty text.
    do {
        digits += "0123456789abcdefghijklmnopqrstuvwxyz"[u % static_cast<unsigned>(base)];
        u /= static_cast<unsigned>(base);
    } while (u);
    if (negative)
        digits += '-';
    std::reverse(digits.begin(), digits.end());
    return digits;
}

} // namespace

// Starts as a text box with a minimum length of 1, which makes SetTextLimits pad the empty
// lastValid to a single blank.
comboEditBox::comboEditBox(int maxHistory) : maxHistory(maxHistory) {
    SetType(0);
}

// A type outside 0 to 2 is refused before anything changes. An accepted one puts its own settings
// back to their defaults, so ranges, decimals or a character set chosen earlier have to be set
// again.
bool comboEditBox::SetType(int t) {
    if (t < 0 || t > 2)
        return false;
    type = t;
    switch (t) {
    case 0:
        charSet.clear();
        forbidden = true;
        SetTextLimits(1, -1);
        break;
    case 1:
        minInt = INT_MIN;
        maxInt = INT_MAX;
        base = 10;
        intValue = 0;
        charSet = "-0123456789";
        forbidden = false;
        break;
    default:
        minReal = -DBL_MAX;
        maxReal = DBL_MAX;
        realValue = 0;
        decimals = 3;
        keepZeros = false;
        roundToStep = false;
        origin = 0;
        step = 1.0;
        // Both separators may be typed, since ParseValue reads either; the letter e is absent, so
        // exponents fail the character check.
        charSet = "-0123456789.,";
        forbidden = false;
        break;
    }
    if (m_hWnd) {
        // The old entries were written for the previous type, so the list is emptied before the
        // new value is shown.
        ResetContent();
        SetText(FormatValue(), true, false);
    }
    return true;
}

// Bounds may come in either order. The current value is pulled to the nearer bound: a value of 0
// with the range 5 to 9 becomes 5.
bool comboEditBox::SetRange(double min, double max) {
    if (baseType() != 2)
        return false;
    if (min > max)
        std::swap(min, max);
    minReal = min;
    maxReal = max;
    double clamped = std::clamp(realValue, min, max);
    if (clamped != realValue) {
        realValue = clamped;
        if (m_hWnd)
            SetText(FormatValue(), true, false);
    }
    return true;
}

void comboEditBox::SetDecimals(int d, bool keep) {
    if (baseType() != 2 || d < 0)
        return;
    decimals = d;
    keepZeros = keep;
    if (m_hWnd)
        SetText(FormatValue(), true, false);
}

// A negative maximum means no upper limit, and reversed limits are swapped. The remembered text is
// then cut or padded to fit, because refused input falls back to it.
void comboEditBox::SetTextLimits(int minLen, int maxLen) {
    if (minLen < 0)
        minLen = 0;
    if (maxLen < 0)
        maxLen = -1;
    if (maxLen >= 0 && minLen > maxLen)
        std::swap(minLen, maxLen);
    minLength = minLen;
    maxLength = maxLen;
    if (maxLength >= 0 && static_cast<int>(lastValid.size()) > maxLength)
        lastValid.resize(static_cast<size_t>(maxLength));
    if (static_cast<int>(lastValid.size()) < minLength) {
        // Padding with the first character the set accepts.
        CString candidates = " ";
        for (char c = 'A'; c <= 'Z'; ++c)
            candidates += c;
        for (char c = 'a'; c <= 'z'; ++c)
            candidates += c;
        for (char c = '0'; c <= '9'; ++c)
            candidates += c;
        // The whole range from the blank up to 0xFF comes last, as a fallback for sets that accept
        // no letter, digit or blank.
        for (int c = 0x20; c < 0x100; ++c)
            candidates += static_cast<char>(c);
        // A successful CheckChars overwrites lastChecked, so the probing below would leave a
        // single character there if the old text were not put back.
        CString keepChecked = lastChecked;
        char pad = 0;
        for (char c : candidates)
            if (CheckChars(CString(1, c))) {
                pad = c;
                break;
            }
        lastChecked = keepChecked;
        // If the set accepts no candidate, the text stays shorter than the minimum.
        if (pad)
            lastValid.append(static_cast<size_t>(minLength) - lastValid.size(), pad);
    }
    // A lone blank is what padding to length 1 produces, so it goes away once empty text is
    // allowed.
    if (minLength == 0 && lastValid == " ")
        lastValid.clear();
}

// A null pointer counts as an empty set, and with an empty set CheckChars accepts any text,
// whatever forbid says. The text already in the field is not checked again.
void comboEditBox::SetCharSet(const char* characters, bool forbid) {
    charSet = characters ? characters : "";
    forbidden = forbid;
}

void comboEditBox::SetKeepExact(bool on) {
    keepExact = on;
    remembered.clear();
    exactValue = 0;
}

// Not a pure read: with roundToStep on, the rounded number replaces realValue. With origin 0 and
// step 0.5, 1.26 leaves a remainder of 0.26, drops to 1.0, and goes up to 1.5 because 0.26 is at
// least half a step.
CString comboEditBox::FormatValue() {
    switch (baseType()) {
    case 0:
        return lastValid;
    case 1:
        return longToText(intValue, base);
    default: {
        if (roundToStep && step > 0) {
            double r = std::fmod(realValue - origin, step);
            realValue -= r;
            // Half steps go away from the origin.
            if (std::fabs(r) >= step / 2)
                realValue += std::copysign(step, r);
        }
        char b[400];
        std::snprintf(b, sizeof b, "%.*f", decimals, realValue);
        CString text = b;
        // Zeros are trimmed only behind a point; without this test "100" with no decimals would
        // shrink to "1". "2.00" loses its zeros first and then the bare point.
        if (!keepZeros && text.find('.') != CString::npos) {
            while (!text.empty() && text.back() == '0')
                text.pop_back();
            if (!text.empty() && text.back() == '.')
                text.pop_back();
        }
        // The comma goes in last, since the trimming above looks for a point.
        std::replace(text.begin(), text.end(), '.', ',');
        return text;
    }
    }
}

// Refused text changes nothing. Accepted text goes into lastValid even when commit is false, so
// callers that only want to test or compare save that field and put it back.
bool comboEditBox::ParseValue(const CString& text, bool commit) {
    switch (baseType()) {
    case 0: {
        int length = static_cast<int>(text.size());
        if (length < minLength || (maxLength >= 0 && length > maxLength))
            return false;
        break;
    }
    case 1: {
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so a leftover ERANGE
        // would refuse a good number.
        errno = 0;
        long v = std::strtol(text.c_str(), &end, base);
        // An end pointer still at the start means no digits, as in "-" or an empty text; one
        // stopping early means trailing characters, as in "4.2".
        if (end == text.c_str() || *end || errno == ERANGE || v < minInt || v > maxInt)
            return false;
        if (commit)
            intValue = static_cast<int>(v);
        break;
    }
    default: {
        // A point or a Czech comma; "nan", "inf" and overflowing values are refused.
        auto parsed = plat::text::parseNumber(text.c_str(), {minReal, maxReal});
        if (!parsed)
            return false;
        const double v = *parsed;
        if (commit) {
            realValue = v;
            // Text identical to what SetDouble last showed stands for the unrounded number behind
            // it. Different text, even "0,3330" for "0,333", counts as a new entry and drops the
            // memory.
            if (keepExact) {
                if (!remembered.empty() && text == remembered)
                    realValue = exactValue;
                else
                    remembered.clear();
            }
        }
        break;
    }
    }
    lastValid = text;
    return true;
}

// One comparison serves both kinds of set: a listed character fails when the set is forbidden, an
// unlisted one when it is permitted. lastChecked moves on only after success, which lets charCheck
// restore the text before the bad character.
bool comboEditBox::CheckChars(const CString& text) {
    if (!charSet.empty()) {
        for (char c : text) {
            bool inSet = charSet.find(c) != CString::npos;
            if (forbidden == inSet)
                return false;
        }
    }
    lastChecked = text;
    return true;
}

// Numbers are compared by value, so "9" sorts before "10" although strcmp would say otherwise.
// ParseValue delivers its result in the member fields, so these are borrowed for both parses and
// then restored; if either text is no number, the plain text order decides.
int comboEditBox::CompareItems(const CString& a, const CString& b) {
    if (baseType() == 0) {
        int d = std::strcmp(a.c_str(), b.c_str());
        return d < 0 ? -1 : d > 0 ? 1 : 0;
    }
    int keepInt = intValue;
    double keepReal = realValue;
    CString keepValid = lastValid, keepRemembered = remembered;
    bool okA = ParseValue(a, true);
    double va = baseType() == 1 ? intValue : realValue;
    bool okB = ParseValue(b, true);
    double vb = baseType() == 1 ? intValue : realValue;
    intValue = keepInt;
    realValue = keepReal;
    lastValid = keepValid;
    remembered = keepRemembered;
    if (!okA || !okB) {
        int d = std::strcmp(a.c_str(), b.c_str());
        return d < 0 ? -1 : d > 0 ? 1 : 0;
    }
    return va < vb ? -1 : va > vb ? 1 : 0;
}

// Formats the number and parses the result again, so the character set and range apply to it as
// they do to typed text. Without keepExact the value ends up as precise as its text: 1/3 at three
// decimals is stored as 0.333.
bool comboEditBox::SetDouble(double x, bool commit) {
    if (baseType() != 2)
        return false;
    double old = realValue;
    realValue = x;
    CString text = FormatValue();
    if (!CheckChars(text) || !ParseValue(text, true)) {
        realValue = old;
        return false;
    }
    // This has to follow ParseValue, which has just replaced realValue with the rounded number and
    // may have cleared remembered.
    if (keepExact) {
        remembered = text;
        exactValue = x;
        realValue = x;
    }
    SetText(text, true, commit);
    return true;
}

// With a window, the control's text is parsed afresh and a selected list entry wins over the edit
// text. On failure the caller's variable keeps its content, and there is no beep or restoring
// here.
bool comboEditBox::GetDouble(double& value) {
    if (baseType() != 2)
        return false;
    if (m_hWnd) {
        int sel = GetCurSel();
        CString text;
        if (sel >= 0)
            GetLBText(sel, text);
        else
            GetWindowText(text);
        if (!CheckChars(text) || !ParseValue(text, true))
            return false;
    }
    value = realValue;
    return true;
}

// Hands out the formatted value, not the raw text, so a typed "1.50" comes back as "1,5" at the
// default settings. A drop-down list without a selection has no edit text, hence the use of
// lastValid.
bool comboEditBox::GetText(CString& out) {
    if (m_hWnd) {
        int sel = GetCurSel();
        CString text;
        if (sel >= 0)
            GetLBText(sel, text);
        else if (isDropList())
            text = lastValid;
        else
            GetWindowText(text);
        if (!CheckChars(text) || !ParseValue(text, true))
            return false;
    }
    out = FormatValue();
    return true;
}

// Performs no check of its own: the given text becomes the fallback for later refusals, so callers
// pass text that is already acceptable.
int comboEditBox::SetText(const CString& text, bool clearSelection, bool commit) {
    lastValid = text;
    lastChecked = text;
    if (m_hWnd) {
        // Saving the whole type and restoring it, instead of just clearing the bit, keeps the
        // combo busy when this call is nested in another.
        int keep = type;
        type |= selfChange;
        // GetText and GetDouble prefer a selected entry, so one left selected would hide the new
        // text from them.
        if (clearSelection)
            SetCurSel(-1);
        if (!isDropList()) {
            SetWindowText(text.c_str());
            if (commit)
                historyEvent(historyCommit);
        }
        type = keep;
    }
    return 1;
}

// --- checks and history --------------------------------------------------------------------

CString comboEditBox::textFor(int event, int selectionEvent) {
    CString text;
    int sel = GetCurSel();
    // When an entry has just been picked the edit part may still hold the old text, so the entry
    // is read from the list.
    if (event == selectionEvent && sel >= 0)
        GetLBText(sel, text);
    else
        GetWindowText(text);
    return text;
}

bool comboEditBox::refuse(const CString& restore) {
    SetText(restore, true, false);
    // Replacing the text moves the caret, so the selection noted in PreTranslateMessage is set
    // afterwards and typing continues where it was.
    SendMessage(CB_SETEDITSEL, 0, editSelection);
    messageBeep(MB_ICONINFORMATION);
    return false;
}

// An event whose bit is off in checkFlags counts as passed, and -1 forces the check. The two
// checks below follow the same rule.
bool comboEditBox::charCheck(int event) {
    if (event != -1 && !(checkFlags & event))
        return true;
    CString text = textFor(event, charsSelect);
    return CheckChars(text) ? true : refuse(lastChecked);
}

bool comboEditBox::valueCheck(int event) {
    if (event != -1 && !(checkFlags & event))
        return true;
    CString text = textFor(event, valueSelect);
    CString previous = lastValid;
    return ParseValue(text, true) ? true : refuse(previous);
}

// Brings valid input into the standard form, for example "1.50" to "1,5", and treats invalid input
// as valueCheck does.
bool comboEditBox::reformatCheck(int event) {
    if (event != -1 && !(checkFlags & event))
        return true;
    CString text = textFor(event, formatSelect);
    CString previous = lastValid;
    if (!ParseValue(text, true))
        return refuse(previous);
    SetText(FormatValue(), true, false);
    return true;
}

// Compares character by character, case included, unlike the combo box's own exact search, which
// ignores case.
int comboEditBox::findExact(const CString& text) const {
    for (int i = 0; i < GetCount(); ++i) {
        CString t;
        GetLBText(i, t);
        if (t == text)
            return i;
    }
    return -1;
}

// The age of an entry sits in bits 16 to 31 of its item data, and the low 16 bits are preserved.
// Only the low 16 bits of the number fit.
void comboEditBox::setOrder(int index, int o) {
    std::uintptr_t data = GetItemData(index);
    SetItemData(index, (data & 0xFFFF) | (static_cast<std::uintptr_t>(o & 0xFFFF) << 16));
}

void comboEditBox::historyEvent(int event) {
    // Events from 256 up delete the selected entry; smaller ones add the current text. Values
    // above 0xFEFF, or with a low byte of 0xFF, act regardless of historyFlags.
    if (event >= 256) {
        int sel = GetCurSel();
        if ((event > 0xFEFF || (event & historyFlags)) && sel >= 0)
            DeleteString(static_cast<UINT>(sel));
        return;
    }
    if ((event & 0xFF) != 0xFF && !(event & historyFlags & 0xFF))
        return;
    CString text;
    GetWindowText(text);
    // Typed text is parsed and formatted first, so "1.50" and "1,5" do not become two entries.
    // While SetText is writing, the text is taken as it stands.
    if (!busy()) {
        if (!ParseValue(text, true))
            return;
        text = FormatValue();
    }
    // Text already in the list is left alone, so entering it again does not make it newer.
    if (!text.empty() && findExact(text) < 0)
        AddHistory(text);
}

void comboEditBox::AddHistory(const CString& text) {
    // These bits choose the place of new entries: 0 is the top, 0x40000 the end, 0x30000
    // descending order, and other values ascending order.
    int listOrder = historyFlags & 0xF0000;
    int at = findExact(text);
    if (at < 0) {
        // Room is made before the position is worked out, because a deletion shifts the entries
        // behind it. The second condition covers a maximum of 0 with an empty list, where there is
        // nothing to delete.
        if (GetCount() >= maxHistory && GetCount() > 0) {
            int oldest = 0;
            for (int i = 1; i < GetCount(); ++i)
                if (order(i) < order(oldest))
                    oldest = i;
            DeleteString(static_cast<UINT>(oldest));
        }
        int index;
        if (listOrder == 0) {
            index = 0;
        } else if (listOrder == 0x40000) {
            index = GetCount();
        } else {
            // Binary search; an equal entry comes after the new text.
            int sign = listOrder == 0x30000 ? -1 : 1;
            // Relies on the list being sorted already. Putting "5" into 2, 4, 6 looks at 4 and
            // moves lo to 2, then looks at 6 and moves hi to 2, giving index 2.
            int lo = 0, hi = GetCount();
            while (lo < hi) {
                int mid = (lo + hi) / 2;
                CString t;
                GetLBText(mid, t);
                if (sign * CompareItems(text, t) <= 0)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            index = lo;
        }
        index = InsertString(index, text.c_str());
        if (index >= 0)
            SetItemData(index, static_cast<std::uintptr_t>(orderCounter & 0xFFFF) << 16);
        ++orderCounter;
        return;
    }
    // In an unsorted list a known entry moves to the top or end, and its item data is carried over
    // because deletion discards it. In a sorted list it stays put and just gets a new age.
    std::uintptr_t data = GetItemData(at);
    if (listOrder == 0 || listOrder == 0x40000) {
        DeleteString(static_cast<UINT>(at));
        at = InsertString(listOrder == 0 ? 0 : -1, text.c_str());
        SetItemData(at, data);
    }
    setOrder(at, orderCounter++);
}

// Without a key the control's id names the entry: control 300 uses "#300" for the value and
// "#300_HST" for the list. A current text that fails its checks is stored as empty.
void comboEditBox::SaveHistory(ini_store2& store, const char* key, bool saveValue) {
    CString name = key ? CString(key) : "#" + std::to_string(GetDlgCtrlID());
    if (saveValue) {
        CString text;
        if (!GetText(text))
            text.clear();
        store.PutString(name.c_str(), text);
    }
    std::vector<itemData> entries;
    for (int i = 0; i < GetCount(); ++i) {
        CString t;
        GetLBText(i, t);
        entries.push_back(itemData{order(i), t});
    }
    // Writing the oldest first lets LoadHistory add the texts in turn and arrive at the same
    // ranking by age.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const itemData& a, const itemData& b) { return a.order < b.order; });
    CStringArray texts;
    for (auto& e : entries)
        texts.push_back(e.text);
    store.PutStringArray((name + "_HST").c_str(), texts);
}

void comboEditBox::LoadHistory(ini_store2& store, const char* key, bool loadValue) {
    CString name = key ? CString(key) : "#" + std::to_string(GetDlgCtrlID());
    if (loadValue) {
        CString text;
        int r = store.GetString(name.c_str(), text);
        // A missing entry falls back to the present text, and a stored one that fails the checks
        // leaves the value as it was.
        if (r < storeNoAccess) {
            if (r == storeMissing)
                text = lastValid;
            CString keepValid = lastValid, keepChecked = lastChecked;
            if (!CheckChars(text) || !ParseValue(text, true)) {
                lastValid = keepValid;
                lastChecked = keepChecked;
            }
        }
    }
    SetText(FormatValue(), true, false);
    CStringArray texts;
    store.GetStringArray((name + "_HST").c_str(), texts);
    CStringArray accepted;
    CString keepValid = lastValid, keepChecked = lastChecked;
    // Parsing without commit protects the value just loaded, but lastValid and lastChecked still
    // change and are put back after the loop.
    for (const auto& t : texts)
        if (CheckChars(t) && ParseValue(t, false))
            accepted.push_back(t);
    lastValid = keepValid;
    lastChecked = keepChecked;
    ResetContent();
    // Emptying a combo box also clears its edit text, so the value is written again.
    SetText(lastValid, true, false);
    for (const auto& t : accepted)
        AddHistory(t);
}

// --- messages ----------------------------------------------------------------------------

void comboEditBox::onFormat(WPARAM mode, bool posted) {
    if (mode == 2) {
        if (posted)
            std::fprintf(stderr, "comboEditBox::SelfDestroy(a)\ncomboEditBox::SelfDestroy()\n");
        // The window goes first, while the object can still save its history on WM_DESTROY. After
        // the delete no member may be touched, and the object must have come from new.
        ShowWindow(SW_HIDE);
        DestroyWindow();
        delete this;
        return;
    }
    SetText(FormatValue(), true, false);
    if (mode == 0 && !settingsFile.empty() && !settingsSection.empty()) {
        prf_store2 store(1, settingsFile.c_str(), settingsSection.c_str());
        LoadHistory(store, nullptr, loadValue);
    }
}

void comboEditBox::PreSubclassWindow() {
    CComboBox::PreSubclassWindow();
    // The settings names are read here, so they have to be filled in before the control is
    // attached. Inside a dialog, whose window class is "#32770", text and history load at once;
    // elsewhere they wait for the posted message.
    WPARAM mode = settingsFile.empty() ? 1 : 0;
    HWND parent = getParent(m_hWnd);
    if (parent && strcasecmp(getClassName(parent).c_str(), "#32770") == 0)
        onFormat(mode, false);
    else
        PostMessage(WM_COMBO_FORMAT, mode);
}

BOOL comboEditBox::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd == m_hWnd && msg->message == WM_KEYDOWN && !busy()) {
        if (msg->wParam == VK_RETURN) {
            // Every check runs even after an earlier one failed. A refused value has been replaced
            // by valid text by then, so the later checks normally pass and the user hears one
            // beep.
            historyEvent(historyReturn);
            bool ok = valueCheck(valueReturn);
            ok = reformatCheck(formatReturn) && ok;
            ok = charCheck(charsReturn) && ok;
            bool moved = false;
            CWnd* parent = GetParent();
            if ((focusFlags & 0x1) && parent) {
                // Walks the tab order until a control of a permitted class turns up or the walk
                // returns to this combo. The default focusFlags 0x301 permits edits and combo
                // boxes.
                for (CWnd* next = parent->GetNextDlgTabItem(this); next && next->m_hWnd != m_hWnd;
                     next = parent->GetNextDlgTabItem(next)) {
                    CString cls = getClassName(next->m_hWnd);
                    auto is = [&](const char* name) { return strcasecmp(cls.c_str(), name) == 0; };
                    if ((focusFlags & 0x800) || ((focusFlags & 0x100) && is("Edit")) ||
                        ((focusFlags & 0x200) && (is("ComboBox") || is("ComboBoxEx32"))) ||
                        ((focusFlags & 0x400) && is("Button"))) {
                        parent->SendMessage(WM_NEXTDLGCTL, static_cast<WPARAM>(next->m_hWnd), 1);
                        moved = true;
                        break;
                    }
                }
            }
            // Swallowing the key keeps the dialog from pressing its default button while a value
            // was refused or the focus has just moved.
            if ((moved || !ok) && swallowReturn)
                return TRUE;
        } else if (msg->wParam == VK_DELETE && GetDroppedState()) {
            // Delete removes a history entry only while the list is open; otherwise the key goes
            // on to edit the text.
            historyEvent(historyDelete);
            return TRUE;
        }
    }
    if (msg->hwnd == m_hWnd && m_hWnd)
        editSelection = static_cast<int>(SendMessage(CB_GETEDITSEL));
    return CComboBox::PreTranslateMessage(msg);
}

BOOL comboEditBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Notifications caused by SetText are skipped here, or each restored text would be checked
    // again.
    if (message == WM_COMMAND && !busy()) {
        switch (HIWORD(wParam)) {
        case CBN_EDITUPDATE:
            if (charCheck(charsUpdate))
                valueCheck(valueUpdate);
            break;
        case CBN_KILLFOCUS:
            // A refusal ends the chain, as the text has already been put back. The history comes
            // last and so sees the restored or reformatted text.
            if (charCheck(charsFocus) && valueCheck(valueFocus))
                reformatCheck(formatFocus);
            historyEvent(historyFocus);
            break;
        case CBN_SELENDOK:
        case CBN_SELCHANGE:
            if (charCheck(charsSelect))
                valueCheck(valueSelect);
            break;
        case CBN_DROPDOWN: {
            CDC dc;
            // Widths depend on the font, so the combo's own has to be selected before measuring.
            dc.SelectObject(*GetFont());
            int widest = 0;
            for (int i = 0; i < GetCount(); ++i) {
                CString t;
                GetLBText(i, t);
                widest = std::max(widest, static_cast<int>(dc.GetTextExtent(t).cx));
            }
            SetDroppedWidth(static_cast<UINT>(widest + 5 * getSystemMetrics(SM_CXBORDER) +
                                              getSystemMetrics(SM_CXVSCROLL)));
            break;
        }
        default:
            break;
        }
    }
    return CComboBox::OnChildNotify(message, wParam, lParam, result);
}

LRESULT comboEditBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMBO_FORMAT) {
        // In mode 2 the object no longer exists when this returns, hence the immediate return.
        onFormat(wParam, true);
        return 0;
    }
    // Saving precedes the base class handling, while the list and text can still be read.
    if (message == WM_DESTROY && !settingsFile.empty() && !settingsSection.empty()) {
        prf_store2 store(1, settingsFile.c_str(), settingsSection.c_str());
        SaveHistory(store, nullptr, true);
    }
    return CComboBox::WindowProc(message, wParam, lParam);
}

} // namespace lib16
