#include "platform/dialog/controls.h"

#include "platform/dialog/control_states.h"

#include "platform/text/ascii.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace plat {
namespace {

struct Item {
    std::string text;
    std::uintptr_t data = 0;
};
struct Column {
    std::string text;
    int width = 0, fmt = 0;
};
struct Row {
    std::vector<std::string> cells;
    LPARAM param = 0;
    UINT state = 0;
};

// Everything a standard control keeps beside its window.
struct State {
    std::string cls; // lower-case class name
    bool hasFont = false;
    CFont font;
    // Buttons.
    int check = BST_UNCHECKED;
    bool pushed = false;
    // Edits and the edit field of combo boxes.
    int selStart = 0, selEnd = 0, limit = 0;
    bool modified = false;
    std::uint32_t eventMask = 0;
    // Combo and list boxes.
    std::vector<Item> items;
    int cur = -1, caret = -1, top = 0;
    bool dropped = false;
    int droppedWidth = 0;
    // List controls.
    std::vector<Column> columns;
    std::vector<Row> rows;
    HWND header = 0;
    std::uint32_t listExStyle = 0;
    HWND labelEditor = 0;
    int labelRow = -1;
    bool labelEnding = false;
    // Tool tips.
    std::vector<TOOLINFO> tools;
    bool active = false;
    // Statics and buttons that show an image (STM_SETIMAGE, BM_SETIMAGE).
    std::unique_ptr<CBitmap> image;
    // Dialogs.
    int defId = 0; // 0: the template's default push button, else IDOK
};

std::mutex gMutex;
std::map<HWND, std::shared_ptr<State>> gStates;
std::map<HWND, CFont> gFonts; // fonts of windows without a state (dialogs of other classes)

std::shared_ptr<State> stateOf(HWND h) {
    std::lock_guard lock(gMutex);
    auto it = gStates.find(h);
    return it == gStates.end() ? nullptr : it->second;
}

thread_local HWND tFocus = 0;
thread_local HWND tCapture = 0;
thread_local POINT tCursor;
thread_local bool tCtrl = false, tShift = false;
thread_local CDC* tPaintDC = nullptr;

std::uint32_t styleOf(HWND h) {
    return static_cast<std::uint32_t>(getWindowLongPtr(h, GWL_STYLE));
}

int idOf(HWND h) {
    return static_cast<int>(getWindowLongPtr(h, GWLP_ID));
}

void notifyCommand(HWND h, int code) {
    HWND parent = getParent(h);
    if (parent)
        sendMessage(parent, WM_COMMAND, MAKEWPARAM(idOf(h), code), static_cast<LPARAM>(h));
}

LRESULT notify(HWND h, NMHDR& hdr) {
    hdr.hwndFrom = h;
    hdr.idFrom = static_cast<UINT_PTR>(idOf(h));
    HWND parent = getParent(h);
    return parent ? sendMessage(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

int textHeight(HWND h) {
    CDC dc;
    dc.SelectObject(windowFont(h));
    TEXTMETRIC tm;
    dc.GetTextMetrics(tm);
    return tm.tmHeight;
}

// --- text editing shared by edits and combo boxes ---------------------------

void clampSelection(State& s, size_t length) {
    auto clamp = [&](int v) { return std::clamp(v, 0, static_cast<int>(length)); };
    s.selStart = clamp(s.selStart);
    s.selEnd = clamp(s.selEnd);
}

// The lines of a multi-line edit's text: start and length of each (a line
// ends at CR LF, CR or LF; an empty text has one empty line).
std::vector<std::pair<int, int>> editLines(std::string_view text) {
    std::vector<std::pair<int, int>> lines;
    int start = 0, n = static_cast<int>(text.size());
    for (int i = 0; i < n; ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(start, i - start);
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines.emplace_back(start, n - start);
    return lines;
}

// The line holding a character index (-1: the selection's start).
int editLineOf(const std::vector<std::pair<int, int>>& lines, const State& s, std::intptr_t index) {
    int at = index < 0 ? std::min(s.selStart, s.selEnd) : static_cast<int>(index);
    for (size_t i = 1; i < lines.size(); ++i)
        if (at < lines[i].first)
            return static_cast<int>(i) - 1;
    return static_cast<int>(lines.size()) - 1;
}

// Replaces the selection by `insert` as the user would, with the class's notifications.
void editReplace(HWND h, State& s, std::string_view insert) {
    std::string text = getWindowText(h);
    clampSelection(s, text.size());
    int a = std::min(s.selStart, s.selEnd), b = std::max(s.selStart, s.selEnd);
    bool combo = s.cls == "combobox";
    if (s.limit > 0 && !insert.empty() &&
        static_cast<int>(text.size()) - (b - a) + static_cast<int>(insert.size()) > s.limit) {
        if (!combo)
            notifyCommand(h, EN_MAXTEXT);
        return;
    }
    text = text.substr(0, a) + std::string(insert) + text.substr(b);
    setWindowText(h, text);
    s.selStart = s.selEnd = a + static_cast<int>(insert.size());
    s.modified = true;
    if (combo) {
        // Typing drops the list's selection (an open list follows the text).
        s.cur = -1;
        if (s.dropped && !text.empty())
            for (size_t i = 0; i < s.items.size(); ++i)
                if (text::startsWithAsciiNoCase(s.items[i].text, text)) {
                    s.cur = static_cast<int>(i);
                    break;
                }
    }
    // The text has changed but is not shown yet (UPDATE), then it is (CHANGE).
    notifyCommand(h, combo ? CBN_EDITUPDATE : EN_UPDATE);
    notifyCommand(h, combo ? CBN_EDITCHANGE : EN_CHANGE);
}

bool editChar(HWND h, State& s, unsigned char ch) {
    std::uint32_t style = styleOf(h);
    if (s.cls == "edit" && (style & ES_READONLY))
        return true;
    if (ch == VK_BACK) {
        if (s.selStart == s.selEnd) {
            if (s.selStart == 0)
                return true;
            s.selStart = std::min(s.selStart, static_cast<int>(getWindowText(h).size())) - 1;
        }
        editReplace(h, s, "");
        return true;
    }
    if (ch < 0x20)
        return true;
    if (s.cls == "edit" && (style & ES_NUMBER) && (ch < '0' || ch > '9')) {
        messageBeep(0xFFFFFFFFu);
        return true;
    }
    char c = static_cast<char>(ch);
    if (s.cls == "edit" && (style & ES_UPPERCASE))
        c = static_cast<char>(std::toupper(ch));
    editReplace(h, s, std::string_view(&c, 1));
    return true;
}

bool editKey(HWND h, State& s, UINT vk) {
    int length = static_cast<int>(getWindowText(h).size());
    switch (vk) {
    case VK_DELETE:
        if (s.selStart == s.selEnd) {
            if (s.selEnd >= length)
                return true;
            s.selEnd = s.selStart + 1;
        }
        editReplace(h, s, "");
        return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END: {
        // With Shift the caret end moves and the anchor stays.
        bool extend = isKeyDown(VK_SHIFT);
        int caret = vk == VK_HOME  ? 0
                    : vk == VK_END ? length
                                   : std::clamp(s.selEnd + (vk == VK_LEFT ? -1 : 1), 0, length);
        if (!extend && (vk == VK_LEFT || vk == VK_RIGHT) && s.selStart != s.selEnd)
            caret = vk == VK_LEFT ? std::min(s.selStart, s.selEnd) : std::max(s.selStart, s.selEnd);
        s.selEnd = caret;
        if (!extend)
            s.selStart = caret;
        return true;
    }
    default:
        return false;
    }
}

// --- list items shared by combo and list boxes ------------------------------

int insertItem(State& s, int index, std::string text, bool sorted) {
    if (sorted) {
        index = 0;
        while (index < static_cast<int>(s.items.size()) &&
               strcasecmp(s.items[index].text.c_str(), text.c_str()) <= 0)
            ++index;
    } else if (index < 0 || index > static_cast<int>(s.items.size())) {
        if (index >= 0)
            return -1;
        index = static_cast<int>(s.items.size());
    }
    s.items.insert(s.items.begin() + index, Item{std::move(text), 0});
    if (s.cur >= index)
        ++s.cur;
    return index;
}

int deleteItem(State& s, int index) {
    if (index < 0 || index >= static_cast<int>(s.items.size()))
        return -1;
    s.items.erase(s.items.begin() + index);
    if (s.cur == index)
        s.cur = -1;
    else if (s.cur > index)
        --s.cur;
    if (s.caret >= static_cast<int>(s.items.size()))
        s.caret = static_cast<int>(s.items.size()) - 1;
    return static_cast<int>(s.items.size());
}

int findItem(const State& s, int after, const char* text, bool exact) {
    int n = static_cast<int>(s.items.size());
    if (!text || n == 0)
        return -1;
    int start = after < -1 || after >= n ? -1 : after;
    for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n;
        if (exact ? text::equalsAsciiNoCase(s.items[i].text, text)
                  : text::startsWithAsciiNoCase(s.items[i].text, text))
            return i;
    }
    return -1;
}

LRESULT copyText(const std::string& text, LPARAM buffer) {
    if (buffer)
        std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
    return static_cast<LRESULT>(text.size());
}

// STM_SETIMAGE and BM_SETIMAGE: a copy of the caller's bitmap replaces the one shown.
LRESULT setImage(State& s, WPARAM kind, LPARAM l) {
    if (kind != IMAGE_BITMAP)
        return 0;
    std::unique_ptr<CBitmap> copy;
    if (const auto* b = reinterpret_cast<const CBitmap*>(l); b && !b->isNull()) {
        copy = std::make_unique<CBitmap>();
        if (!copy->CopyFrom(*b))
            return 0;
    }
    bool had = s.image != nullptr;
    s.image = std::move(copy);
    return had ? 1 : 0;
}

LRESULT getImage(const State& s, WPARAM kind) {
    return kind == IMAGE_BITMAP && s.image ? reinterpret_cast<LRESULT>(s.image.get()) : 0;
}

// --- common handling ---------------------------------------------------------

LRESULT commonProc(HWND h, State* s, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_SETTEXT:
        setWindowText(h, l ? reinterpret_cast<const char*>(l) : "");
        return 1;
    case WM_GETTEXT: {
        std::string t = getWindowText(h);
        if (w == 0)
            return 0;
        size_t n = std::min<size_t>(t.size(), w - 1);
        std::memcpy(reinterpret_cast<char*>(l), t.data(), n);
        reinterpret_cast<char*>(l)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(getWindowText(h).size());
    case WM_SETFONT:
        if (l) {
            std::lock_guard lock(gMutex);
            if (s) {
                s->font = *reinterpret_cast<const CFont*>(l);
                s->hasFont = true;
            } else {
                gFonts[h] = *reinterpret_cast<const CFont*>(l);
            }
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(&windowFont(h));
    case WM_RBUTTONUP: {
        // The context menu is asked for with the pointer's place on the screen.
        POINT p = clientToScreen(h, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        sendMessage(h, WM_CONTEXTMENU, static_cast<WPARAM>(h), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_CONTEXTMENU:
        // A control without a menu of its own asks its parent.
        if (HWND parent = getParent(h); parent && (styleOf(h) & WS_CHILD))
            return sendMessage(parent, WM_CONTEXTMENU, w, l);
        return 0;
    case WM_PAINT:
        if (CDC* dc = currentPaintDC())
            paintStandardControl(h, *dc);
        return 0;
    case WM_NCDESTROY: {
        std::lock_guard lock(gMutex);
        gStates.erase(h);
        gFonts.erase(h);
        return 0;
    }
    default:
        return defWindowProc(h, msg, w, l);
    }
}

// --- buttons -----------------------------------------------------------------

void buttonClick(HWND h, State& s) {
    std::uint32_t type = styleOf(h) & BS_TYPEMASK;
    if (type == BS_AUTOCHECKBOX)
        s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    else if (type == BS_AUTO3STATE)
        s.check = (s.check + 1) % 3;
    else if (type == BS_AUTORADIOBUTTON) {
        // Clear the other automatic radio buttons of the group.
        HWND parent = getParent(h);
        auto siblings = getChildWindows(parent);
        auto me = std::find(siblings.begin(), siblings.end(), h);
        auto first = me;
        while (first != siblings.begin() && !(styleOf(*first) & WS_GROUP))
            --first;
        for (auto it = first; it != siblings.end(); ++it) {
            if (it != first && (styleOf(*it) & WS_GROUP))
                break;
            if (*it != h && text::asciiLower(getClassName(*it)) == "button" &&
                (styleOf(*it) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                sendMessage(*it, BM_SETCHECK, BST_UNCHECKED);
        }
        s.check = BST_CHECKED;
    }
    notifyCommand(h, BN_CLICKED);
}

LRESULT buttonProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = stateOf(h);
    if (!s)
        return commonProc(h, nullptr, msg, w, l);
    std::uint32_t type = styleOf(h) & BS_TYPEMASK;
    switch (msg) {
    case BM_GETCHECK:
        return s->check;
    case BM_SETCHECK:
        s->check = static_cast<int>(w);
        return 0;
    case BM_GETSTATE:
        return s->check | (s->pushed ? BST_PUSHED : 0) | (getFocus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE:
        s->pushed = w != 0;
        return 0;
    case BM_SETSTYLE:
        setWindowLongPtr(h, GWL_STYLE, static_cast<LPARAM>((styleOf(h) & ~0xFFFFu) | (w & 0xFFFF)));
        return 0;
    case BM_SETIMAGE:
        return setImage(*s, w, l);
    case BM_GETIMAGE:
        return getImage(*s, w);
    case BM_CLICK:
        if (isWindowEnabled(h))
            buttonClick(h, *s);
        return 0;
    case WM_GETDLGCODE:
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        return DLGC_BUTTON;
    case WM_LBUTTONDOWN:
        if (type != BS_GROUPBOX) {
            setFocus(h);
            s->pushed = true;
            setCapture(h);
        }
        return 0;
    case WM_LBUTTONUP: {
        bool was = s->pushed;
        s->pushed = false;
        if (getCapture() == h)
            releaseCapture();
        RECT c = getClientRect(h);
        int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l);
        if (was && x >= 0 && y >= 0 && x < c.right && y < c.bottom)
            buttonClick(h, *s);
        return 0;
    }
    case WM_KEYDOWN:
        if (w == VK_SPACE && type != BS_GROUPBOX) {
            buttonClick(h, *s);
            return 0;
        }
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        return 0;
    default:
        return commonProc(h, s.get(), msg, w, l);
    }
}

// --- edits -------------------------------------------------------------------

LRESULT editProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = stateOf(h);
    if (!s)
        return commonProc(h, nullptr, msg, w, l);
    switch (msg) {
    case WM_SETTEXT:
        notifyCommand(h, EN_UPDATE);
        setWindowText(h, l ? reinterpret_cast<const char*>(l) : "");
        s->selStart = s->selEnd = 0;
        s->modified = false;
        notifyCommand(h, EN_CHANGE);
        return 1;
    case EM_GETSEL:
        if (w)
            *reinterpret_cast<std::uint32_t*>(w) = static_cast<std::uint32_t>(s->selStart);
        if (l)
            *reinterpret_cast<std::uint32_t*>(l) = static_cast<std::uint32_t>(s->selEnd);
        return MAKELPARAM(s->selStart, s->selEnd);
    case EM_SETSEL: {
        int length = static_cast<int>(getWindowText(h).size());
        int a = static_cast<int>(static_cast<std::intptr_t>(w)), b = static_cast<int>(l);
        if (a < 0) {
            s->selStart = s->selEnd = length;
            return 0;
        }
        s->selStart = std::min(a, length);
        s->selEnd = b < 0 ? length : std::min(b, length);
        return 0;
    }
    case EM_REPLACESEL:
        editReplace(h, *s, l ? reinterpret_cast<const char*>(l) : "");
        return 0;
    case EM_GETMODIFY:
        return s->modified;
    case EM_SETMODIFY:
        s->modified = w != 0;
        return 0;
    case EM_LIMITTEXT:
        s->limit = static_cast<int>(w);
        return 0;
    case EM_GETLIMITTEXT:
        return s->limit > 0 ? s->limit : 30000;
    case EM_SETREADONLY:
        setWindowLongPtr(h, GWL_STYLE,
                         static_cast<LPARAM>(w ? (styleOf(h) | ES_READONLY) : (styleOf(h) & ~ES_READONLY)));
        return 1;
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(editLines(getWindowText(h)).size());
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
        std::intptr_t index = msg == EM_LINEFROMCHAR ? static_cast<std::intptr_t>(w) : l;
        return editLineOf(editLines(getWindowText(h)), *s, index);
    }
    case EM_LINEINDEX: {
        auto lines = editLines(getWindowText(h));
        int line = static_cast<int>(static_cast<std::intptr_t>(w));
        if (line < 0)
            line = editLineOf(lines, *s, -1);
        return line < static_cast<int>(lines.size()) ? lines[line].first : -1;
    }
    case EM_LINELENGTH: {
        auto lines = editLines(getWindowText(h));
        return lines[editLineOf(lines, *s, static_cast<std::intptr_t>(w))].second;
    }
    case EM_GETLINE: {
        std::string text = getWindowText(h);
        auto lines = editLines(text);
        auto* buffer = reinterpret_cast<char*>(l);
        if (!buffer || w >= lines.size())
            return 0;
        std::uint16_t size;
        std::memcpy(&size, buffer, sizeof size);
        int n = std::min<int>(size, lines[w].second);
        std::memcpy(buffer, text.data() + lines[w].first, static_cast<size_t>(n));
        return n;
    }
    case EM_SETEVENTMASK: {
        std::uint32_t old = s->eventMask;
        s->eventMask = static_cast<std::uint32_t>(l);
        return old;
    }
    case EM_GETEVENTMASK:
        return s->eventMask;
    case EM_SETTEXTMODE:
        return w == TM_PLAINTEXT ? 0 : 1; // always plain text
    case WM_CHAR:
    case WM_KEYDOWN: {
        if (s->eventMask & ENM_KEYEVENTS) {
            MSGFILTER filter;
            filter.nmhdr.code = EN_MSGFILTER;
            filter.msg = msg;
            filter.wParam = w;
            filter.lParam = l;
            if (notify(h, filter.nmhdr))
                return 0;
        }
        if (msg == WM_CHAR) {
            editChar(h, *s, static_cast<unsigned char>(w));
        } else if (w == VK_RETURN) {
            if ((styleOf(h) & (ES_MULTILINE | ES_WANTRETURN | ES_READONLY)) == (ES_MULTILINE | ES_WANTRETURN))
                editReplace(h, *s, "\r\n");
        } else {
            editKey(h, *s, static_cast<UINT>(w));
        }
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
               ((styleOf(h) & ES_WANTRETURN) ? DLGC_WANTALLKEYS : 0);
    case WM_LBUTTONDOWN:
        setFocus(h);
        return 0;
    case WM_SETFOCUS:
        notifyCommand(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        notifyCommand(h, EN_KILLFOCUS);
        return 0;
    default:
        return commonProc(h, s.get(), msg, w, l);
    }
}

// --- combo boxes -------------------------------------------------------------

void comboShowDrop(HWND h, State& s, bool show) {
    if (show == s.dropped)
        return;
    if (show) {
        notifyCommand(h, CBN_DROPDOWN);
        s.dropped = true;
        // The opening list shows the item the edit field holds.
        if ((styleOf(h) & 3) != CBS_DROPDOWNLIST) {
            std::string text = getWindowText(h);
            s.cur = text.empty() ? -1 : findItem(s, -1, text.c_str(), false);
        }
    } else {
        s.dropped = false;
        notifyCommand(h, CBN_CLOSEUP);
    }
}

void comboSelect(HWND h, State& s, int index) {
    s.cur = index >= 0 && index < static_cast<int>(s.items.size()) ? index : -1;
    setWindowText(h, s.cur >= 0 ? s.items[s.cur].text : std::string());
    s.selStart = 0;
    s.selEnd = static_cast<int>(getWindowText(h).size());
}

LRESULT comboProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = stateOf(h);
    if (!s)
        return commonProc(h, nullptr, msg, w, l);
    bool sorted = styleOf(h) & CBS_SORT;
    bool dropList = (styleOf(h) & 3) == CBS_DROPDOWNLIST;
    int count = static_cast<int>(s->items.size());
    auto valid = [&](WPARAM i) { return static_cast<std::intptr_t>(i) >= 0 && static_cast<int>(i) < count; };
    switch (msg) {
    case WM_SETTEXT:
        if (dropList) {
            int i = findItem(*s, -1, reinterpret_cast<const char*>(l), true);
            if (i < 0)
                return CB_ERR;
            comboSelect(h, *s, i);
            return 1;
        }
        setWindowText(h, l ? reinterpret_cast<const char*>(l) : "");
        s->selStart = s->selEnd = 0;
        return 1;
    case CB_ADDSTRING:
        return insertItem(*s, -1, l ? reinterpret_cast<const char*>(l) : "", sorted);
    case CB_INSERTSTRING:
        return insertItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)),
                          l ? reinterpret_cast<const char*>(l) : "", false);
    case CB_DELETESTRING:
        return deleteItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)));
    case CB_RESETCONTENT:
        s->items.clear();
        s->cur = -1;
        if (dropList)
            setWindowText(h, "");
        return 0;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return s->cur;
    case CB_SETCURSEL:
        comboSelect(h, *s, valid(w) ? static_cast<int>(w) : -1);
        return valid(w) ? static_cast<LRESULT>(w) : CB_ERR;
    case CB_GETLBTEXT:
        return valid(w) ? copyText(s->items[w].text, l) : CB_ERR;
    case CB_GETLBTEXTLEN:
        return valid(w) ? static_cast<LRESULT>(s->items[w].text.size()) : CB_ERR;
    case CB_GETITEMDATA:
        return valid(w) ? static_cast<LRESULT>(s->items[w].data) : CB_ERR;
    case CB_SETITEMDATA:
        if (!valid(w))
            return CB_ERR;
        s->items[w].data = static_cast<std::uintptr_t>(l);
        return 0;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return findItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)), reinterpret_cast<const char*>(l),
                        msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        int i = findItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)),
                         reinterpret_cast<const char*>(l), false);
        if (i >= 0)
            comboSelect(h, *s, i);
        return i;
    }
    case CB_GETEDITSEL:
        if (w)
            *reinterpret_cast<std::uint32_t*>(w) = static_cast<std::uint32_t>(s->selStart);
        if (l)
            *reinterpret_cast<std::uint32_t*>(l) = static_cast<std::uint32_t>(s->selEnd);
        return MAKELPARAM(s->selStart, s->selEnd);
    case CB_SETEDITSEL: {
        if (dropList)
            return CB_ERR;
        int length = static_cast<int>(getWindowText(h).size());
        int a = GET_X_LPARAM(l), b = GET_Y_LPARAM(l);
        s->selStart = a < 0 ? length : std::min(a, length);
        s->selEnd = b < 0 ? length : std::min(b, length);
        if (a < 0)
            s->selStart = s->selEnd = length;
        return 1;
    }
    case CB_LIMITTEXT:
        s->limit = static_cast<int>(w);
        return 1;
    case CB_SHOWDROPDOWN:
        comboShowDrop(h, *s, w != 0);
        return 1;
    case CB_GETDROPPEDSTATE:
        return s->dropped;
    case CB_GETDROPPEDWIDTH: {
        RECT r = getClientRect(h);
        return std::max(s->droppedWidth, static_cast<int>(r.right));
    }
    case CB_SETDROPPEDWIDTH:
        s->droppedWidth = static_cast<int>(w);
        return s->droppedWidth;
    case CB_GETITEMHEIGHT:
        return textHeight(h) + 2;
    case CB_GETDROPPEDCONTROLRECT: {
        RECT r = windowRectOnScreen(h);
        int height = std::max(1, count) * (textHeight(h) + 2) + 2;
        *reinterpret_cast<RECT*>(l) =
            RECT{r.left, r.bottom, r.left + std::max(s->droppedWidth, r.right - r.left), r.bottom + height};
        return 1;
    }
    case WM_CHAR:
        if (!dropList)
            editChar(h, *s, static_cast<unsigned char>(w));
        return 0;
    case WM_KEYDOWN: {
        UINT vk = static_cast<UINT>(w);
        if (vk == VK_F4 || ((vk == VK_DOWN || vk == VK_UP) && false)) {
            comboShowDrop(h, *s, !s->dropped);
            return 0;
        }
        if (vk == VK_DOWN || vk == VK_UP) {
            int next = s->cur < 0 ? 0 : s->cur + (vk == VK_DOWN ? 1 : -1);
            if (next >= 0 && next < count && next != s->cur) {
                comboSelect(h, *s, next);
                notifyCommand(h, CBN_SELCHANGE);
            }
            return 0;
        }
        if (s->dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
            notifyCommand(h, vk == VK_RETURN ? CBN_SELENDOK : CBN_SELENDCANCEL);
            comboShowDrop(h, *s, false);
            return 0;
        }
        if (!dropList)
            editKey(h, *s, vk);
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS | (s->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_LBUTTONDOWN:
        setFocus(h);
        comboShowDrop(h, *s, !s->dropped);
        return 0;
    case WM_SETFOCUS:
        notifyCommand(h, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (s->dropped) {
            notifyCommand(h, CBN_SELENDCANCEL);
            comboShowDrop(h, *s, false);
        }
        notifyCommand(h, CBN_KILLFOCUS);
        return 0;
    default:
        return commonProc(h, s.get(), msg, w, l);
    }
}

// --- list boxes --------------------------------------------------------------

LRESULT listBoxProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = stateOf(h);
    if (!s)
        return commonProc(h, nullptr, msg, w, l);
    bool sorted = styleOf(h) & LBS_SORT;
    int count = static_cast<int>(s->items.size());
    auto valid = [&](WPARAM i) { return static_cast<std::intptr_t>(i) >= 0 && static_cast<int>(i) < count; };
    int itemHeight = textHeight(h);
    int border = (styleOf(h) & WS_BORDER) ? 1 : 0;
    switch (msg) {
    case LB_ADDSTRING:
        return insertItem(*s, -1, l ? reinterpret_cast<const char*>(l) : "", sorted);
    case LB_INSERTSTRING:
        return insertItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)),
                          l ? reinterpret_cast<const char*>(l) : "", false);
    case LB_DELETESTRING:
        return deleteItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)));
    case LB_RESETCONTENT:
        s->items.clear();
        s->cur = s->caret = -1;
        s->top = 0;
        return 0;
    case LB_GETCOUNT:
        return count;
    case LB_GETCURSEL:
        return s->cur;
    case LB_SETCURSEL:
        s->cur = valid(w) ? static_cast<int>(w) : -1;
        if (s->cur >= 0)
            s->caret = s->cur;
        return valid(w) ? static_cast<LRESULT>(w) : LB_ERR;
    case LB_GETSEL:
        return valid(w) ? static_cast<int>(w) == s->cur : LB_ERR;
    case LB_GETTEXT:
        return valid(w) ? copyText(s->items[w].text, l) : LB_ERR;
    case LB_GETTEXTLEN:
        return valid(w) ? static_cast<LRESULT>(s->items[w].text.size()) : LB_ERR;
    case LB_GETITEMDATA:
        return valid(w) ? static_cast<LRESULT>(s->items[w].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(w))
            return LB_ERR;
        s->items[w].data = static_cast<std::uintptr_t>(l);
        return 0;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return findItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)), reinterpret_cast<const char*>(l),
                        msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        int i = findItem(*s, static_cast<int>(static_cast<std::intptr_t>(w)),
                         reinterpret_cast<const char*>(l), false);
        if (i >= 0)
            s->cur = s->caret = i;
        return i;
    }
    case LB_GETTOPINDEX:
        return s->top;
    case LB_SETTOPINDEX:
        s->top = valid(w) ? static_cast<int>(w) : s->top;
        return 0;
    case LB_SETCARETINDEX:
        s->caret = valid(w) ? static_cast<int>(w) : s->caret;
        return 0;
    case LB_GETCARETINDEX:
        return s->caret;
    case LB_GETITEMHEIGHT:
        return itemHeight;
    case LB_GETITEMRECT: {
        if (!valid(w))
            return LB_ERR;
        RECT c = getClientRect(h);
        int y = border + (static_cast<int>(w) - s->top) * itemHeight;
        *reinterpret_cast<RECT*>(l) = RECT{border, y, c.right - border, y + itemHeight};
        return 0;
    }
    case LB_ITEMFROMPOINT: {
        int y = GET_Y_LPARAM(l) - border;
        RECT c = getClientRect(h);
        int index = y < 0 ? s->top : s->top + y / itemHeight;
        bool outside = y < 0 || GET_X_LPARAM(l) < 0 || GET_X_LPARAM(l) >= c.right || index >= count;
        index = std::clamp(index, 0, std::max(0, count - 1));
        return MAKELPARAM(index, outside ? 1 : 0);
    }
    case WM_LBUTTONDOWN: {
        setFocus(h);
        LRESULT hit = listBoxProc(h, LB_ITEMFROMPOINT, 0, l);
        if (HIWORD(static_cast<std::uintptr_t>(hit)) == 0 && count > 0) {
            s->cur = s->caret = LOWORD(static_cast<std::uintptr_t>(hit));
            if (styleOf(h) & LBS_NOTIFY)
                notifyCommand(h, LBN_SELCHANGE);
        }
        return 0;
    }
    case WM_KEYDOWN:
        if ((w == VK_DOWN || w == VK_UP) && count > 0) {
            int next = std::clamp(s->cur + (w == VK_DOWN ? 1 : -1), 0, count - 1);
            if (next != s->cur) {
                s->cur = s->caret = next;
                if (styleOf(h) & LBS_NOTIFY)
                    notifyCommand(h, LBN_SELCHANGE);
            }
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        if (styleOf(h) & LBS_NOTIFY)
            notifyCommand(h, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (styleOf(h) & LBS_NOTIFY)
            notifyCommand(h, LBN_KILLFOCUS);
        return 0;
    default:
        return commonProc(h, s.get(), msg, w, l);
    }
}

// --- list controls (report view) ---------------------------------------------

int rowHeight(HWND h) {
    return textHeight(h) + 4;
}

int headerHeight(HWND h) {
    return textHeight(h) + 6;
}

// A private message the label editor posts to its list: end the editing (wParam: cancelled).
constexpr UINT lvmEndLabelEdit = LVM_FIRST + 250;

// The label editor's keys and focus end the editing through its list; the
// end is posted so that the editor's procedures have returned when it goes.
void wrapLabelEditor(HWND list, HWND editor) {
    WNDPROC previous = getWindowProc(editor);
    setWindowProc(editor, [list, previous](HWND e, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        switch (m) {
        case WM_GETDLGCODE:
            return previous(e, m, w, l) | DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (w == VK_RETURN || w == VK_ESCAPE) {
                postMessage(list, lvmEndLabelEdit, w == VK_ESCAPE ? 1 : 0, static_cast<LPARAM>(e));
                return 0;
            }
            break;
        case WM_CHAR:
            if (w == '\r' || w == 0x1B)
                return 0;
            break;
        case WM_KILLFOCUS:
            postMessage(list, lvmEndLabelEdit, 0, static_cast<LPARAM>(e));
            break;
        default:
            break;
        }
        return previous(e, m, w, l);
    });
}

LRESULT endLabelEdit(HWND h, State& s, bool cancelled) {
    HWND editor = s.labelEditor;
    if (!editor || s.labelEnding)
        return 0;
    // The editor stays the list's edit control while its owner hears of the end.
    s.labelEnding = true;
    int row = s.labelRow;
    std::string text = getWindowText(editor);
    NMLVDISPINFO nm;
    nm.hdr.code = LVN_ENDLABELEDITA;
    nm.item.iItem = row;
    nm.item.mask = LVIF_TEXT;
    nm.item.text = text;
    nm.pszText = cancelled ? nullptr : text.c_str();
    if (row >= 0 && row < static_cast<int>(s.rows.size()))
        nm.item.lParam = s.rows[row].param;
    LRESULT take = notify(h, nm.hdr);
    if (!cancelled && take && row >= 0 && row < static_cast<int>(s.rows.size()))
        s.rows[row].cells[0] = text;
    s.labelEditor = 0;
    s.labelRow = -1;
    s.labelEnding = false;
    bool hadFocus = getFocus() == editor;
    if (isWindow(editor))
        destroyWindow(editor);
    if (hadFocus)
        setFocus(h);
    return 1;
}

void listChangeState(HWND h, State& s, int row, UINT state, UINT mask) {
    Row& r = s.rows[row];
    UINT next = (r.state & ~mask) | (state & mask);
    if (next == r.state)
        return;
    NMLISTVIEW nm;
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = row;
    nm.uOldState = r.state;
    nm.uNewState = next;
    nm.uChanged = LVIF_STATE;
    nm.lParam = r.param;
    r.state = next;
    notify(h, nm.hdr);
}

LRESULT listViewBaseProc(HWND h, UINT msg, WPARAM w, LPARAM l);

// Icon views, image lists and texts given on demand are added in listview.cpp.
LRESULT listViewProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    LRESULT result = 0;
    if (listViewExtension(h, msg, w, l, listViewBaseProc, result))
        return result;
    return listViewBaseProc(h, msg, w, l);
}

LRESULT listViewBaseProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = stateOf(h);
    if (!s)
        return commonProc(h, nullptr, msg, w, l);
    int count = static_cast<int>(s->rows.size());
    auto validRow = [&](WPARAM i) {
        return static_cast<std::intptr_t>(i) >= 0 && static_cast<int>(i) < count;
    };
    int border = (styleOf(h) & WS_BORDER) ? 1 : 0;
    int rowH = rowHeight(h), headH = headerHeight(h);
    auto rowTop = [&](int row) { return border + headH + (row - s->top) * rowH; };
    auto columnLeft = [&](int column) {
        int x = border;
        for (int i = 0; i < column && i < static_cast<int>(s->columns.size()); ++i)
            x += s->columns[i].width;
        return x;
    };
    auto hitTest = [&](LVHITTESTINFO& info) {
        info.iItem = -1;
        info.iSubItem = 0;
        info.flags = LVHT_NOWHERE;
        int y = info.pt.y - border - headH;
        if (y < 0)
            return -1;
        int row = s->top + y / rowH;
        int x = info.pt.x;
        int right = columnLeft(static_cast<int>(s->columns.size()));
        if (row >= count || x < border || x >= right)
            return -1;
        info.iItem = row;
        info.flags = LVHT_ONITEM;
        for (int c = 0; c < static_cast<int>(s->columns.size()); ++c)
            if (x < columnLeft(c + 1)) {
                info.iSubItem = c;
                break;
            }
        return row;
    };
    switch (msg) {
    case WM_CREATE: {
        RECT c = getClientRect(h);
        s->header = createWindowEx(0, "SysHeader32", "", WS_CHILD | WS_VISIBLE, border, border,
                                   c.right - 2 * border, headH, h, 0);
        return 0;
    }
    case LVM_GETHEADER:
        return static_cast<LRESULT>(s->header);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        std::uint32_t before = s->listExStyle, mask = w ? static_cast<std::uint32_t>(w) : 0xFFFFFFFFu;
        s->listExStyle = (before & ~mask) | (static_cast<std::uint32_t>(l) & mask);
        return before;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return s->listExStyle;
    case LVM_GETEDITCONTROL:
        return static_cast<LRESULT>(s->labelEditor);
    case LVM_EDITLABELA: {
        endLabelEdit(h, *s, false);
        if (!validRow(w))
            return 0;
        int row = static_cast<int>(w);
        listViewProc(h, LVM_ENSUREVISIBLE, w, 0);
        int top = rowTop(row);
        HWND editor = createWindowEx(0, "Edit", s->rows[row].cells[0],
                                     WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, columnLeft(0), top,
                                     std::max(20, columnLeft(1) - columnLeft(0)), rowH + 2, h, 0);
        if (!editor)
            return 0;
        setWindowFont(editor, windowFont(h));
        wrapLabelEditor(h, editor);
        s->labelEditor = editor;
        s->labelRow = row;
        NMLVDISPINFO nm;
        nm.hdr.code = LVN_BEGINLABELEDITA;
        nm.item.iItem = row;
        nm.item.mask = LVIF_TEXT | LVIF_PARAM;
        nm.item.text = s->rows[row].cells[0];
        nm.item.lParam = s->rows[row].param;
        if (notify(h, nm.hdr)) {
            s->labelEditor = 0;
            s->labelRow = -1;
            destroyWindow(editor);
            return 0;
        }
        sendMessage(editor, EM_SETSEL, 0, -1);
        setFocus(editor);
        return static_cast<LRESULT>(editor);
    }
    case lvmEndLabelEdit:
        if (s->labelEditor && static_cast<HWND>(l) == s->labelEditor)
            endLabelEdit(h, *s, w != 0);
        return 0;
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        int column = r->top;
        if (!validRow(w) || column < 0 || column >= static_cast<int>(s->columns.size()))
            return 0;
        int top = rowTop(static_cast<int>(w));
        *r = RECT{columnLeft(column), top, columnLeft(column + 1), top + rowH};
        return 1;
    }
    case LVM_INSERTCOLUMNA: {
        auto* col = reinterpret_cast<const LVCOLUMN*>(l);
        int index = std::clamp(static_cast<int>(w), 0, static_cast<int>(s->columns.size()));
        s->columns.insert(s->columns.begin() + index, Column{col->text, col->cx, col->fmt});
        for (Row& r : s->rows)
            if (static_cast<int>(r.cells.size()) > index)
                r.cells.insert(r.cells.begin() + index, std::string());
        return index;
    }
    case LVM_DELETECOLUMN:
        if (w >= s->columns.size())
            return 0;
        s->columns.erase(s->columns.begin() + static_cast<std::ptrdiff_t>(w));
        for (Row& r : s->rows)
            if (r.cells.size() > w && r.cells.size() > 1)
                r.cells.erase(r.cells.begin() + static_cast<std::ptrdiff_t>(w));
        return 1;
    case LVM_GETCOLUMNA: {
        if (w >= s->columns.size())
            return 0;
        auto* col = reinterpret_cast<LVCOLUMN*>(l);
        col->cx = s->columns[w].width;
        col->fmt = s->columns[w].fmt;
        col->text = s->columns[w].text;
        return 1;
    }
    case LVM_GETCOLUMNWIDTH:
        return w < s->columns.size() ? s->columns[w].width : 0;
    case LVM_SETCOLUMNWIDTH: {
        if (w >= s->columns.size())
            return 0;
        NMHEADER nm;
        nm.iItem = static_cast<int>(w);
        nm.hdr.hwndFrom = s->header;
        nm.hdr.code = HDN_ITEMCHANGINGA;
        sendMessage(h, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
        s->columns[w].width = static_cast<int>(l);
        nm.hdr.code = HDN_ITEMCHANGEDA;
        sendMessage(h, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
        return 1;
    }
    case LVM_GETITEMCOUNT:
        return count;
    case LVM_INSERTITEMA: {
        auto* item = reinterpret_cast<const LVITEM*>(l);
        int index = std::clamp(item->iItem, 0, count);
        Row r;
        r.cells.assign(std::max<size_t>(1, s->columns.size()), std::string());
        if (item->mask & LVIF_TEXT)
            r.cells[0] = item->text;
        if (item->mask & LVIF_PARAM)
            r.param = item->lParam;
        if (item->mask & LVIF_STATE)
            r.state = item->state & item->stateMask;
        s->rows.insert(s->rows.begin() + index, std::move(r));
        return index;
    }
    case LVM_SETITEMA:
    case LVM_GETITEMA: {
        auto* item = reinterpret_cast<LVITEM*>(l);
        if (!validRow(static_cast<WPARAM>(item->iItem)))
            return 0;
        Row& r = s->rows[item->iItem];
        if (r.cells.size() <= static_cast<size_t>(std::max(0, item->iSubItem)))
            r.cells.resize(item->iSubItem + 1);
        if (msg == LVM_GETITEMA) {
            if (item->mask & LVIF_TEXT)
                item->text = r.cells[std::max(0, item->iSubItem)];
            if (item->mask & LVIF_PARAM)
                item->lParam = r.param;
            if (item->mask & LVIF_STATE)
                item->state = r.state & item->stateMask;
            return 1;
        }
        if (item->mask & LVIF_TEXT)
            r.cells[std::max(0, item->iSubItem)] = item->text;
        if (item->mask & LVIF_PARAM)
            r.param = item->lParam;
        if (item->mask & LVIF_STATE)
            listChangeState(h, *s, item->iItem, item->state, item->stateMask);
        return 1;
    }
    case LVM_SETITEMTEXTA:
    case LVM_GETITEMTEXTA: {
        auto* item = reinterpret_cast<LVITEM*>(l);
        if (!validRow(w) || item->iSubItem < 0)
            return 0;
        Row& r = s->rows[w];
        if (r.cells.size() <= static_cast<size_t>(item->iSubItem))
            r.cells.resize(item->iSubItem + 1);
        if (msg == LVM_GETITEMTEXTA) {
            item->text = r.cells[item->iSubItem];
            return static_cast<LRESULT>(item->text.size());
        }
        r.cells[item->iSubItem] = item->text;
        return 1;
    }
    case LVM_DELETEITEM: {
        if (!validRow(w))
            return 0;
        NMLISTVIEW nm;
        nm.hdr.code = LVN_DELETEITEM;
        nm.iItem = static_cast<int>(w);
        nm.lParam = s->rows[w].param;
        notify(h, nm.hdr);
        s->rows.erase(s->rows.begin() + static_cast<std::ptrdiff_t>(w));
        s->top = std::clamp(s->top, 0, std::max(0, static_cast<int>(s->rows.size()) - 1));
        return 1;
    }
    case LVM_DELETEALLITEMS:
        while (!s->rows.empty())
            listViewProc(h, LVM_DELETEITEM, s->rows.size() - 1, 0);
        return 1;
    case LVM_GETNEXTITEM: {
        int start = static_cast<int>(static_cast<std::intptr_t>(w));
        UINT want = static_cast<UINT>(l) & (LVNI_FOCUSED | LVNI_SELECTED);
        for (int i = start + 1; i < count; ++i)
            if ((s->rows[i].state & want) == want)
                return i;
        return -1;
    }
    case LVM_SETITEMSTATE: {
        auto* item = reinterpret_cast<const LVITEM*>(l);
        int row = static_cast<int>(static_cast<std::intptr_t>(w));
        if (row == -1) {
            for (int i = 0; i < count; ++i)
                listChangeState(h, *s, i, item->state, item->stateMask);
            return 1;
        }
        if (!validRow(w))
            return 0;
        if ((item->stateMask & LVIS_SELECTED) && (item->state & LVIS_SELECTED) &&
            (styleOf(h) & LVS_SINGLESEL))
            for (int i = 0; i < count; ++i)
                if (i != row)
                    listChangeState(h, *s, i, 0, LVIS_SELECTED);
        if ((item->stateMask & LVIS_FOCUSED) && (item->state & LVIS_FOCUSED))
            for (int i = 0; i < count; ++i)
                if (i != row)
                    listChangeState(h, *s, i, 0, LVIS_FOCUSED);
        listChangeState(h, *s, row, item->state, item->stateMask);
        return 1;
    }
    case LVM_GETITEMSTATE:
        return validRow(w) ? static_cast<LRESULT>(s->rows[w].state & static_cast<UINT>(l)) : 0;
    case LVM_GETITEMRECT: {
        if (!validRow(w))
            return 0;
        auto* r = reinterpret_cast<RECT*>(l);
        int top = rowTop(static_cast<int>(w));
        int right = r->left == LVIR_LABEL ? columnLeft(1) : columnLeft(static_cast<int>(s->columns.size()));
        *r = RECT{border, top, right, top + rowH};
        return 1;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST:
        return hitTest(*reinterpret_cast<LVHITTESTINFO*>(l));
    case LVM_ENSUREVISIBLE: {
        if (!validRow(w))
            return 0;
        RECT c = getClientRect(h);
        int visible = std::max(1, (c.bottom - 2 * border - headH) / rowH);
        int row = static_cast<int>(w);
        if (row < s->top)
            s->top = row;
        else if (row >= s->top + visible)
            s->top = row - visible + 1;
        return 1;
    }
    case LVM_GETTOPINDEX:
        return s->top;
    case LVM_REDRAWITEMS:
        return 1;
    case WM_VSCROLL: {
        int code = LOWORD(w);
        if (code == 1 && s->top + 1 < count) // SB_LINEDOWN
            ++s->top;
        else if (code == 0 && s->top > 0) // SB_LINEUP
            --s->top;
        return 0;
    }
    case WM_HSCROLL:
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
        bool hadFocus = getFocus() == h;
        setFocus(h);
        LVHITTESTINFO info;
        info.pt = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        int row = hitTest(info);
        bool wasFocused = row >= 0 && (s->rows[row].state & LVIS_FOCUSED);
        if (row >= 0) {
            LVITEM item;
            item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            for (int i = 0; i < count; ++i)
                if (i != row)
                    listChangeState(h, *s, i, 0, LVIS_SELECTED);
            listViewProc(h, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        }
        NMLISTVIEW nm;
        nm.hdr.code = msg == WM_LBUTTONDOWN ? NM_CLICK : msg == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_RCLICK;
        nm.iItem = row;
        nm.iSubItem = info.iSubItem;
        nm.ptAction = info.pt;
        notify(h, nm.hdr);
        // A second click on the focused row edits its label.
        if (msg == WM_LBUTTONDOWN && hadFocus && wasFocused && (styleOf(h) & LVS_EDITLABELS) && isWindow(h))
            listViewProc(h, LVM_EDITLABELA, static_cast<WPARAM>(row), 0);
        return 0;
    }
    case WM_KEYDOWN:
        if ((w == VK_DOWN || w == VK_UP) && count > 0) {
            int cur =
                static_cast<int>(listViewProc(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
            int next = std::clamp(cur + (w == VK_DOWN ? 1 : -1), 0, count - 1);
            LVITEM item;
            item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            for (int i = 0; i < count; ++i)
                if (i != next)
                    listChangeState(h, *s, i, 0, LVIS_SELECTED);
            listViewProc(h, LVM_SETITEMSTATE, static_cast<WPARAM>(next), reinterpret_cast<LPARAM>(&item));
            listViewProc(h, LVM_ENSUREVISIBLE, static_cast<WPARAM>(next), 0);
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS: {
        NMHDR nm;
        nm.code = NM_SETFOCUS;
        notify(h, nm);
        return 0;
    }
    case WM_KILLFOCUS: {
        NMHDR nm;
        nm.code = NM_KILLFOCUS;
        notify(h, nm);
        return 0;
    }
    case WM_DESTROY:
        s->labelEditor = 0;
        // Rows go with their notifications, so owners free their item data.
        while (!s->rows.empty())
            listViewProc(h, LVM_DELETEITEM, s->rows.size() - 1, 0);
        return 0;
    default:
        return commonProc(h, s.get(), msg, w, l);
    }
}

// --- tool tips, headers, dialogs ----------------------------------------------

LRESULT toolTipProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = stateOf(h);
    if (!s)
        return commonProc(h, nullptr, msg, w, l);
    auto find = [&](const TOOLINFO* ti) -> TOOLINFO* {
        for (auto& t : s->tools)
            if (t.hwnd == ti->hwnd && t.uId == ti->uId)
                return &t;
        return nullptr;
    };
    switch (msg) {
    case TTM_ADDTOOLA:
        s->tools.push_back(*reinterpret_cast<const TOOLINFO*>(l));
        return 1;
    case TTM_UPDATETIPTEXTA:
        if (TOOLINFO* t = find(reinterpret_cast<const TOOLINFO*>(l)))
            t->text = reinterpret_cast<const TOOLINFO*>(l)->text;
        return 0;
    case TTM_GETTEXTA:
        if (TOOLINFO* t = find(reinterpret_cast<const TOOLINFO*>(l)))
            reinterpret_cast<TOOLINFO*>(l)->text = t->text;
        return 0;
    case TTM_ACTIVATE:
        s->active = w != 0;
        return 0;
    case TTM_SETDELAYTIME:
    case TTM_RELAYEVENT:
        return 0;
    default:
        return commonProc(h, s.get(), msg, w, l);
    }
}

LRESULT headerProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT)
        return 0; // painted by its list
    return commonProc(h, stateOf(h).get(), msg, w, l);
}

LRESULT staticProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = stateOf(h);
    if (msg == WM_LBUTTONDOWN && (styleOf(h) & SS_NOTIFY)) {
        notifyCommand(h, 0); // STN_CLICKED
        return 0;
    }
    if (s && msg == STM_SETIMAGE)
        return setImage(*s, w, l);
    if (s && msg == STM_GETIMAGE)
        return getImage(*s, w);
    return commonProc(h, s.get(), msg, w, l);
}

LRESULT dialogClassProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto s = stateOf(h);
    switch (msg) {
    case DM_GETDEFID: {
        int id = s ? s->defId : 0;
        for (HWND c : getChildWindows(h))
            if (!id && text::asciiLower(getClassName(c)) == "button" &&
                (styleOf(c) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                id = idOf(c);
        return MAKELPARAM(id ? id : IDOK, 0x534B);
    }
    case DM_SETDEFID:
        if (s)
            s->defId = static_cast<int>(w);
        return 1;
    case WM_NEXTDLGCTL: {
        HWND target = l ? static_cast<HWND>(w) : getNextDlgTabItem(h, getFocus(), w != 0);
        if (target) {
            setFocus(target);
            if (sendMessage(target, WM_GETDLGCODE) & DLGC_HASSETSEL)
                sendMessage(target, EM_SETSEL, 0, -1);
        }
        return 0;
    }
    case WM_CLOSE:
        sendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        return 0;
    default:
        return commonProc(h, s.get(), msg, w, l);
    }
}

// Creates the state of a new standard control, then runs its procedure.
template <LRESULT (*Proc)(HWND, UINT, WPARAM, LPARAM)>
LRESULT withState(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_CREATE) {
        auto s = std::make_shared<State>();
        s->cls = text::asciiLower(getClassName(h));
        {
            std::lock_guard lock(gMutex);
            gStates[h] = s;
        }
        if (s->cls == "button")
            s->check = BST_UNCHECKED;
    }
    return Proc(h, msg, w, l);
}

// --- painting ------------------------------------------------------------------

void sunkenFrame(CDC& dc, RECT r) {
    dc.Draw3dRect(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    dc.Draw3dRect(in, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
}

} // namespace

void raisedFrame(CDC& dc, RECT r, bool pressed) {
    if (pressed) {
        dc.FrameRect(r, CBrush(GetSysColor(COLOR_3DDKSHADOW)));
        dc.FrameRect(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                     CBrush(GetSysColor(COLOR_BTNSHADOW)));
        return;
    }
    dc.Draw3dRect(r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    dc.Draw3dRect(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, GetSysColor(COLOR_3DLIGHT),
                  GetSysColor(COLOR_BTNSHADOW));
}

void paintArrow(CDC& dc, RECT r, ArrowPoints points, COLORREF c) {
    // Four lines of 7, 5, 3 and 1 pixels from the base to the point.
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (int i = 0; i < 4; ++i) {
        switch (points) {
        case ArrowPoints::down:
            dc.FillSolidRect(RECT{cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i}, c);
            break;
        case ArrowPoints::up:
            dc.FillSolidRect(RECT{cx - 3 + i, cy + 1 - i, cx + 4 - i, cy + 2 - i}, c);
            break;
        case ArrowPoints::right:
            dc.FillSolidRect(RECT{cx - 1 + i, cy - 3 + i, cx + i, cy + 4 - i}, c);
            break;
        case ArrowPoints::left:
            dc.FillSolidRect(RECT{cx + 1 - i, cy - 3 + i, cx + 2 - i, cy + 4 - i}, c);
            break;
        }
    }
}

namespace {

// An owner-drawn control: its parent draws the whole item (WM_DRAWITEM).
void askOwnerToDraw(HWND h, CDC& dc, UINT type, UINT state) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = type;
    dis.CtlID = static_cast<UINT>(idOf(h));
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state;
    dis.hwndItem = h;
    dis.hDC = &dc;
    dis.rcItem = getClientRect(h);
    if (HWND parent = getParent(h))
        sendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void paintButton(HWND h, CDC& dc, State& s) {
    RECT c = getClientRect(h);
    std::uint32_t style = styleOf(h), type = style & BS_TYPEMASK;
    std::string text = getWindowText(h);
    COLORREF textColour = isWindowEnabled(h) ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(textColour);
    if (type == BS_OWNERDRAW) {
        askOwnerToDraw(h, dc, ODT_BUTTON, (s.pushed ? ODS_SELECTED : 0) | (getFocus() == h ? ODS_FOCUS : 0));
        return;
    }
    if (type == BS_GROUPBOX) {
        SIZE ext = dc.GetTextExtent(text);
        int y = ext.cy / 2;
        RECT frame{c.left, y, c.right, c.bottom};
        dc.Draw3dRect(frame, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        dc.Draw3dRect(RECT{frame.left + 1, frame.top + 1, frame.right, frame.bottom},
                      GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        if (!text.empty()) {
            dc.FillSolidRect(RECT{8, 0, 8 + ext.cx + 4, ext.cy}, GetSysColor(COLOR_BTNFACE));
            dc.TextOut(10, 0, text);
        }
        return;
    }
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
        type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        int box = 13, top = (c.bottom - box) / 2;
        RECT b{0, top, box, top + box};
        bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        if (radio) {
            dc.SelectObject(CPen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
            dc.SelectObject(CBrush(GetSysColor(COLOR_WINDOW)));
            dc.Ellipse(b.left, b.top, b.right, b.bottom);
            if (s.check == BST_CHECKED)
                dc.FillSolidRect(RECT{b.left + 5, b.top + 5, b.left + 8, b.top + 8},
                                 GetSysColor(COLOR_WINDOWTEXT));
        } else {
            dc.FillSolidRect(b, GetSysColor(COLOR_WINDOW));
            sunkenFrame(dc, b);
            if (s.check != BST_UNCHECKED) {
                COLORREF mark =
                    s.check == BST_CHECKED ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
                // The classic tick: down three pixels, then up four.
                for (int i = 0; i < 7; ++i) {
                    int y = i < 3 ? 5 + i : 7 - (i - 2);
                    dc.FillSolidRect(RECT{b.left + 3 + i, b.top + y, b.left + 4 + i, b.top + y + 3}, mark);
                }
            }
        }
        RECT t{box + 4, 0, c.right, c.bottom};
        dc.DrawText(text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (getFocus() == h)
            dc.DrawFocusRect(
                RECT{t.left - 1, 0, std::min(c.right, t.left + dc.GetTextExtent(text).cx + 2), c.bottom});
        return;
    }
    // Push buttons; the default one has a black outline.
    dc.FillSolidRect(c, GetSysColor(COLOR_BTNFACE));
    RECT frame = c;
    if (type == BS_DEFPUSHBUTTON) {
        dc.FrameRect(frame, CBrush(RGB(0, 0, 0)));
        frame = RECT{c.left + 1, c.top + 1, c.right - 1, c.bottom - 1};
    }
    raisedFrame(dc, frame, s.pushed);
    RECT t = c;
    if (s.pushed)
        t = RECT{c.left + 1, c.top + 1, c.right + 1, c.bottom + 1};
    if (style & BS_BITMAP) {
        // The image in place of the text, centred, clipped to the face inside the frame.
        if (s.image) {
            SIZE size = s.image->GetSize();
            int saved = dc.SaveDC();
            dc.IntersectClipRect(frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom - 2);
            dc.DrawBitmap(*s.image, t.left + (c.right - c.left - size.cx) / 2,
                          t.top + (c.bottom - c.top - size.cy) / 2);
            dc.RestoreDC(saved);
        }
    } else {
        dc.DrawText(text, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (getFocus() == h)
        dc.DrawFocusRect(RECT{c.left + 4, c.top + 4, c.right - 4, c.bottom - 4});
}

void paintEditText(HWND h, CDC& dc, RECT r, const std::string& text) {
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(isWindowEnabled(h) ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
    std::uint32_t style = styleOf(h);
    std::string shown = (style & ES_PASSWORD) && text::asciiLower(getClassName(h)) == "edit"
                            ? std::string(text.size(), '*')
                            : text;
    unsigned align = DT_LEFT;
    if (text::asciiLower(getClassName(h)) == "edit")
        align = (style & 3) == ES_CENTER ? DT_CENTER : (style & 3) == ES_RIGHT ? DT_RIGHT : DT_LEFT;
    dc.DrawText(shown, r, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void paintList(HWND h, CDC& dc, State& s, RECT inner) {
    int itemHeight = textHeight(h);
    dc.SetBkMode(TRANSPARENT);
    for (int i = s.top; i < static_cast<int>(s.items.size()); ++i) {
        int y = inner.top + (i - s.top) * itemHeight;
        if (y >= inner.bottom)
            break;
        RECT r{inner.left, y, inner.right, y + itemHeight};
        bool selected = i == s.cur;
        if (selected)
            dc.FillSolidRect(r, GetSysColor(COLOR_HIGHLIGHT));
        dc.SetTextColor(selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
        RECT t{r.left + 2, r.top, r.right, r.bottom};
        dc.DrawText(s.items[i].text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void paintListView(HWND h, CDC& dc, State& s) {
    RECT c = getClientRect(h);
    int border = (styleOf(h) & WS_BORDER) ? 1 : 0;
    dc.FillSolidRect(c, GetSysColor(COLOR_WINDOW));
    int headH = headerHeight(h), rowH = rowHeight(h);
    dc.SetBkMode(TRANSPARENT);
    int x = border;
    for (const Column& col : s.columns) {
        RECT r{x, border, x + col.width, border + headH};
        dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
        raisedFrame(dc, r, false);
        dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
        RECT t{r.left + 4, r.top, r.right - 2, r.bottom};
        dc.DrawText(col.text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        x += col.width;
    }
    if (x < c.right - border)
        dc.FillSolidRect(RECT{x, border, c.right - border, border + headH}, GetSysColor(COLOR_BTNFACE));
    for (int row = s.top; row < static_cast<int>(s.rows.size()); ++row) {
        int y = border + headH + (row - s.top) * rowH;
        if (y >= c.bottom)
            break;
        const Row& r = s.rows[row];
        bool selected = r.state & LVIS_SELECTED;
        if (selected)
            dc.FillSolidRect(RECT{border, y, x, y + rowH}, GetSysColor(COLOR_HIGHLIGHT));
        dc.SetTextColor(selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
        int cx = border;
        for (size_t col = 0; col < s.columns.size(); ++col) {
            RECT t{cx + 4, y, cx + s.columns[col].width - 2, y + rowH};
            if (col < r.cells.size())
                dc.DrawText(r.cells[col], t,
                            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            cx += s.columns[col].width;
        }
    }
    if (border)
        sunkenFrame(dc, c);
}

void paintStatic(HWND h, CDC& dc, const State* s) {
    RECT c = getClientRect(h);
    std::uint32_t style = styleOf(h), type = style & SS_TYPEMASK;
    switch (type) {
    case SS_BITMAP:
        if (s && s->image) {
            SIZE size = s->image->GetSize();
            if (style & SS_CENTERIMAGE) {
                dc.FillSolidRect(c, s->image->GetPixel(0, 0));
                dc.DrawBitmap(*s->image, (c.right - size.cx) / 2, (c.bottom - size.cy) / 2);
            } else {
                dc.DrawBitmap(*s->image, 0, 0);
            }
        }
        if (style & SS_SUNKEN)
            dc.Draw3dRect(c, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        return;
    case SS_BLACKRECT:
        dc.FillSolidRect(c, RGB(0, 0, 0));
        return;
    case SS_GRAYRECT:
        dc.FillSolidRect(c, GetSysColor(COLOR_BTNSHADOW));
        return;
    case SS_WHITERECT:
        dc.FillSolidRect(c, RGB(255, 255, 255));
        return;
    case SS_BLACKFRAME:
        dc.FrameRect(c, CBrush(RGB(0, 0, 0)));
        return;
    case SS_ETCHEDHORZ:
        dc.Draw3dRect(RECT{c.left, c.top, c.right, c.top + 2}, GetSysColor(COLOR_BTNSHADOW),
                      GetSysColor(COLOR_BTNHIGHLIGHT));
        return;
    case SS_ETCHEDFRAME:
        dc.Draw3dRect(c, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        return;
    case SS_OWNERDRAW:
        askOwnerToDraw(h, dc, ODT_STATIC, 0);
        return;
    default:
        break;
    }
    if (style & SS_SUNKEN)
        dc.Draw3dRect(c, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(isWindowEnabled(h) ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
    unsigned align = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    RECT t = c;
    dc.DrawText(getWindowText(h), t, align | DT_WORDBREAK);
}

} // namespace

void paintStandardControl(HWND h, CDC& dc) {
    std::string cls = text::asciiLower(getClassName(h));
    auto s = stateOf(h);
    RECT c = getClientRect(h);
    dc.SelectObject(windowFont(h));
    if (cls == "#32770") {
        dc.FillSolidRect(c, GetSysColor(COLOR_BTNFACE));
    } else if (cls == "button" && s) {
        paintButton(h, dc, *s);
    } else if (cls == "static") {
        paintStatic(h, dc, s.get());
    } else if (cls == "edit" && s) {
        bool readOnly = styleOf(h) & ES_READONLY;
        dc.FillSolidRect(c, readOnly || !isWindowEnabled(h) ? GetSysColor(COLOR_BTNFACE)
                                                            : GetSysColor(COLOR_WINDOW));
        bool framed = styleOf(h) & WS_BORDER;
        if (framed)
            sunkenFrame(dc, c);
        int in = framed ? 3 : 1;
        std::string text = getWindowText(h);
        if (styleOf(h) & ES_MULTILINE) {
            // One line under the other from the top, each laid out as a one-line edit's text.
            int height = textHeight(h), y = c.top + in - 1;
            for (auto [start, length] : editLines(text)) {
                if (y >= c.bottom)
                    break;
                paintEditText(h, dc, RECT{c.left + in, y, c.right - in, std::min<int>(y + height, c.bottom)},
                              text.substr(static_cast<size_t>(start), static_cast<size_t>(length)));
                y += height;
            }
        } else {
            paintEditText(h, dc, RECT{c.left + in, c.top, c.right - in, c.bottom}, text);
        }
    } else if (cls == "combobox" && s) {
        int button = getSystemMetrics(SM_CXVSCROLL);
        dc.FillSolidRect(c, isWindowEnabled(h) ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
        sunkenFrame(dc, c);
        RECT b{c.right - 2 - button, c.top + 2, c.right - 2, c.bottom - 2};
        dc.FillSolidRect(b, GetSysColor(COLOR_BTNFACE));
        raisedFrame(dc, b, s->dropped);
        paintArrow(dc, b, ArrowPoints::down, GetSysColor(COLOR_BTNTEXT));
        RECT t{c.left + 4, c.top + 2, b.left - 1, c.bottom - 2};
        if ((styleOf(h) & 3) == CBS_DROPDOWNLIST && getFocus() == h) {
            dc.FillSolidRect(RECT{t.left - 1, t.top + 1, t.right, t.bottom - 1},
                             GetSysColor(COLOR_HIGHLIGHT));
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
            dc.DrawText(getWindowText(h), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        } else {
            paintEditText(h, dc, t, getWindowText(h));
        }
    } else if (cls == "listbox" && s) {
        dc.FillSolidRect(c, GetSysColor(COLOR_WINDOW));
        int border = (styleOf(h) & WS_BORDER) ? 1 : 0;
        paintList(h, dc, *s, RECT{c.left + border, c.top + border, c.right - border, c.bottom - border});
        if (border)
            dc.FrameRect(c, CBrush(RGB(0, 0, 0)));
    } else if (cls == "syslistview32" && s) {
        paintListView(h, dc, *s);
    }
}

void registerControlClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerClass(WNDCLASS{"Button", withState<buttonProc>, 0});
        registerClass(WNDCLASS{"Edit", withState<editProc>, 0});
        registerClass(WNDCLASS{"Static", withState<staticProc>, 0});
        registerClass(WNDCLASS{"ComboBox", withState<comboProc>, 0});
        registerClass(WNDCLASS{"ComboBoxEx32", withState<comboProc>, 0});
        registerClass(WNDCLASS{"ListBox", withState<listBoxProc>, 0});
        registerClass(WNDCLASS{"SysListView32", withState<listViewProc>, 0});
        registerClass(WNDCLASS{"SysHeader32", withState<headerProc>, 0});
        registerClass(WNDCLASS{"tooltips_class32", withState<toolTipProc>, 0});
        registerClass(WNDCLASS{"#32770", withState<dialogClassProc>, 0});
        registerMoreControlClasses();
    });
}

// --- focus, keyboard, mouse ----------------------------------------------------

HWND setFocus(HWND h) {
    HWND old = tFocus;
    if (h == old || (h && !isWindow(h)))
        return old;
    tFocus = h;
    if (old && isWindow(old))
        sendMessage(old, WM_KILLFOCUS, h);
    // The kill-focus handler may have moved the focus on already.
    if (h && tFocus == h)
        sendMessage(h, WM_SETFOCUS, old);
    return old;
}

HWND getFocus() {
    if (tFocus && !isWindow(tFocus))
        tFocus = 0;
    return tFocus;
}

namespace {
std::atomic<int> gBeeps{0};
} // namespace

bool messageBeep(unsigned type) {
    ++gBeeps;
    std::fprintf(stderr, "beep: %08x\n", type);
    return true;
}

int beepCount() {
    return gBeeps.load();
}

void noteKeyMessage(UINT msg, UINT vk) {
    bool down = msg == WM_KEYDOWN;
    if (vk == VK_CONTROL)
        tCtrl = down;
    else if (vk == VK_SHIFT)
        tShift = down;
}

bool isKeyDown(UINT vk) {
    return vk == VK_CONTROL ? tCtrl : vk == VK_SHIFT ? tShift : false;
}

namespace {
thread_local HWND tPopup = 0;
} // namespace

void setActivePopup(HWND h) {
    tPopup = h;
}

HWND activePopup() {
    if (tPopup && !isWindow(tPopup))
        tPopup = 0;
    return tPopup;
}

HWND setCapture(HWND h) {
    return std::exchange(tCapture, h);
}

HWND getCapture() {
    return tCapture;
}

bool releaseCapture() {
    tCapture = 0;
    return true;
}

POINT getCursorPos() {
    return tCursor;
}

namespace {
thread_local HCURSOR tCursorShape = 0;
}

HCURSOR loadCursor(int systemCursor) {
    return systemCursor > 0 ? static_cast<HCURSOR>(systemCursor) : 0;
}

HCURSOR setCursor(HCURSOR cursor) {
    return std::exchange(tCursorShape, cursor);
}

HCURSOR getCursor() {
    return tCursorShape;
}

void setCursorPos(POINT p) {
    tCursor = p;
}

// --- geometry ------------------------------------------------------------------

namespace {

// Frame and caption of a top-level window, from its style.
RECT nonClient(HWND h) {
    std::uint32_t style = styleOf(h);
    RECT nc;
    if (style & WS_CHILD) {
        int b = (style & WS_BORDER) || (getWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ? 0 : 0;
        nc = RECT{b, b, b, b};
        return nc;
    }
    int frame = (style & WS_THICKFRAME)                                ? getSystemMetrics(SM_CXFRAME)
                : (style & (WS_CAPTION | WS_DLGFRAME | DS_MODALFRAME)) ? getSystemMetrics(SM_CXDLGFRAME)
                : (style & WS_BORDER)                                  ? 1
                                                                       : 0;
    int caption = (style & WS_CAPTION) == WS_CAPTION ? getSystemMetrics(SM_CYCAPTION) : 0;
    return RECT{frame, frame + caption, frame, frame};
}

} // namespace

RECT getClientRect(HWND h) {
    RECT r;
    if (!getWindowRect(h, r))
        return {};
    RECT nc = nonClient(h);
    return RECT{0, 0, std::max(0, r.right - r.left - nc.left - nc.right),
                std::max(0, r.bottom - r.top - nc.top - nc.bottom)};
}

POINT clientOrigin(HWND h) {
    RECT r;
    if (!getWindowRect(h, r))
        return {};
    RECT nc = nonClient(h);
    POINT p{r.left + nc.left, r.top + nc.top};
    if (styleOf(h) & WS_CHILD) {
        POINT o = clientOrigin(getParent(h));
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

POINT clientToScreen(HWND h, POINT p) {
    POINT o = clientOrigin(h);
    return POINT{p.x + o.x, p.y + o.y};
}

POINT screenToClient(HWND h, POINT p) {
    POINT o = clientOrigin(h);
    return POINT{p.x - o.x, p.y - o.y};
}

RECT windowRectOnScreen(HWND h) {
    RECT r;
    if (!getWindowRect(h, r))
        return {};
    if (styleOf(h) & WS_CHILD) {
        POINT o = clientOrigin(getParent(h));
        r = RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
    }
    return r;
}

HWND childWindowFromPoint(HWND parent, POINT p) {
    auto children = getChildWindows(parent);
    // The newest child is on top.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        RECT r;
        if (!isWindowVisible(*it) || !getWindowRect(*it, r))
            continue;
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
            // Group boxes are frames, not targets.
            if (text::asciiLower(getClassName(*it)) == "button" &&
                (styleOf(*it) & BS_TYPEMASK) == BS_GROUPBOX)
                continue;
            POINT inner{p.x - r.left, p.y - r.top};
            HWND deeper = childWindowFromPoint(*it, inner);
            return deeper ? deeper : *it;
        }
    }
    return 0;
}

HWND getDlgItem(HWND dialog, int id) {
    for (HWND c : getChildWindows(dialog))
        if (idOf(c) == id)
            return c;
    return 0;
}

HWND getNextDlgTabItem(HWND dialog, HWND from, bool previous) {
    auto all = getChildWindows(dialog);
    std::vector<HWND> stops;
    for (HWND c : all)
        if ((styleOf(c) & WS_TABSTOP) && isWindowVisible(c) && isWindowEnabled(c))
            stops.push_back(c);
    if (stops.empty())
        return 0;
    auto pos = std::find(all.begin(), all.end(), from);
    if (pos == all.end())
        return previous ? stops.back() : stops.front();
    size_t index = static_cast<size_t>(pos - all.begin());
    size_t n = all.size();
    for (size_t k = 1; k <= n; ++k) {
        size_t i = previous ? (index + n - k) % n : (index + k) % n;
        HWND c = all[i];
        if ((styleOf(c) & WS_TABSTOP) && isWindowVisible(c) && isWindowEnabled(c))
            return c;
    }
    return from;
}

const CFont& windowFont(HWND h) {
    std::lock_guard lock(gMutex);
    auto it = gStates.find(h);
    if (it != gStates.end() && it->second->hasFont)
        return it->second->font;
    auto f = gFonts.find(h);
    if (f != gFonts.end())
        return f->second;
    return dialogFont();
}

void setWindowFont(HWND h, const CFont& font) {
    sendMessage(h, WM_SETFONT, 0, reinterpret_cast<LPARAM>(&font));
}

LRESULT commonControlProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    return commonProc(h, stateOf(h).get(), msg, w, l);
}

// --- painting entry points -------------------------------------------------------

CDC* currentPaintDC() {
    return tPaintDC;
}

void paintWindow(HWND h, CDC& dc) {
    CDC* keep = tPaintDC;
    tPaintDC = &dc;
    sendMessage(h, WM_PAINT);
    tPaintDC = keep;
    for (HWND c : getChildWindows(h)) {
        RECT r;
        if (!isWindowVisible(c) || !getWindowRect(c, r))
            continue;
        CDC child;
        if (child.CreateChild(dc, r.left, r.top, r.right - r.left, r.bottom - r.top))
            paintWindow(c, child);
    }
}

bool paintWindowToBitmap(HWND h, CBitmap& out) {
    registerControlClasses();
    RECT r;
    if (!getWindowRect(h, r) || r.right <= r.left || r.bottom <= r.top)
        return false;
    int width = r.right - r.left, height = r.bottom - r.top;
    if (!out.CreateBitmap(width, height, GetSysColor(COLOR_BTNFACE)))
        return false;
    CDC dc;
    dc.Attach(out);
    RECT nc = nonClient(h);
    if (!(styleOf(h) & WS_CHILD) && (nc.left || nc.top)) {
        RECT all{0, 0, width, height};
        raisedFrame(dc, all, false);
        if (nc.top > nc.left) {
            RECT cap{nc.left, nc.left, width - nc.right, nc.top - 1};
            dc.FillSolidRect(cap, RGB(0, 0, 128));
            CFont bold = dialogFont();
            bold.lf.lfWeight = FW_BOLD;
            CFont keep = dc.SelectObject(bold);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(RGB(255, 255, 255));
            RECT t{cap.left + 4, cap.top, cap.right - 4, cap.bottom};
            if (const auto* icon =
                    reinterpret_cast<const CBitmap*>(sendMessage(h, WM_GETICON, ICON_SMALL, 0))) {
                SIZE size = icon->GetSize();
                dc.DrawBitmap(*icon, t.left, cap.top + (cap.bottom - cap.top - size.cy) / 2);
                t.left += size.cx + 3;
            }
            dc.DrawText(getWindowText(h), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            dc.SelectObject(keep);
        }
    }
    RECT client = getClientRect(h);
    CDC inner;
    if (!inner.CreateChild(dc, nc.left, nc.top, client.right, client.bottom))
        return false;
    paintWindow(h, inner);
    return true;
}

bool saveWindowPicture(HWND h, const std::filesystem::path& png) {
    CBitmap b;
    if (!paintWindowToBitmap(h, b))
        return false;
    std::error_code ec;
    if (png.has_parent_path())
        std::filesystem::create_directories(png.parent_path(), ec);
    return b.SavePng(png);
}

} // namespace plat
