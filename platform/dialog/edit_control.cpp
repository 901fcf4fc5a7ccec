// The "Edit" class, and the text editing that the combo boxes' edit field shares.
#include "platform/dialog/standard_control.h"

#include "platform/text/ascii.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace plat::stdctl {

namespace {

void clampSelection(State& s, size_t length) {
    auto clamp = [&](int v) { return std::clamp(v, 0, static_cast<int>(length)); };
    s.selStart = clamp(s.selStart);
    s.selEnd = clamp(s.selEnd);
}

// The line holding a character index (-1: the selection's start).
int editLineOf(const std::vector<std::pair<int, int>>& lines, const State& s, std::intptr_t index) {
    int at = index < 0 ? std::min(s.selStart, s.selEnd) : static_cast<int>(index);
    for (size_t i = 1; i < lines.size(); ++i)
        if (at < lines[i].first)
            return static_cast<int>(i) - 1;
    return static_cast<int>(lines.size()) - 1;
}

} // namespace

// The lines of a multi-line edit's text: start and length of each (a line
// ends at CR LF, CR or LF; an empty text has one empty line).
std::vector<std::pair<int, int>> editLines(std::string_view text) {
    std::vector<std::pair<int, int>> lines;
    int start = 0, n = static_cast<int>(text.size());
    for (int i = 0; i < n; ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(start, i - start);
        // CR LF is one break; without this skip the LF would add an empty line.
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // What follows the last break is a line even when empty: "ab" LF gives (0,2) and (3,0). The
    // list thus has at least one entry, and EM_LINELENGTH indexes it unchecked.
    lines.emplace_back(start, n - start);
    return lines;
}

// Replaces the selection by `insert` as the user would, with the class's notifications.
void editReplace(HWND h, State& s, std::string_view insert) {
    std::string text = getWindowText(h);
    clampSelection(s, text.size());
    int a = std::min(s.selStart, s.selEnd), b = std::max(s.selStart, s.selEnd);
    bool combo = s.cls == "combobox";
    // The limit is tested on the length the text would have, and an insert that does not fit is
    // refused whole. With limit 5, "hello" and 1..3 selected, "abc" gives 5 - 2 + 3 = 6 and is
    // dropped. An empty insert is exempt, so a text already over the limit can still be shortened.
    if (s.limit > 0 && !insert.empty() &&
        static_cast<int>(text.size()) - (b - a) + static_cast<int>(insert.size()) > s.limit) {
        if (!combo)
            notifyCommand(h, EN_MAXTEXT);
        return;
    }
    text = text.substr(0, a) + std::string(insert) + text.substr(b);
    // Text, caret and modified flag are set before the notifications go out, so a handler that
    // queries the control sees the new state.
    setWindowText(h, text);
    s.selStart = s.selEnd = a + static_cast<int>(insert.size());
    s.modified = true;
    if (combo) {
        // Typing drops the list's selection (an open list follows the text).
        s.cur = -1;
        // An empty text is left out because each item begins with it, and the first would be
        // picked.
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

// Returns true on each path, also for a character it refuses. The ES_ bits are tested for the
// class "edit" only, since the same bits have other meanings in a combo box's style.
bool editChar(HWND h, State& s, unsigned char ch) {
    std::uint32_t style = styleOf(h);
    if (s.cls == "edit" && (style & ES_READONLY))
        return true;
    if (ch == VK_BACK) {
        if (s.selStart == s.selEnd) {
            if (s.selStart == 0)
                return true;
            // Backspace without a selection selects the character before the caret and lets
            // editReplace remove it. The min covers a caret beyond the text: 9 in a 4-byte text
            // gives start 3, and editReplace clamps the end to 4.
            s.selStart = std::min(s.selStart, static_cast<int>(getWindowText(h).size())) - 1;
        }
        editReplace(h, s, "");
        return true;
    }
    // Control characters are swallowed, the CR of Enter among them; editProc inserts line breaks
    // from WM_KEYDOWN.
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

// False means the key is not handled here, as with Up and Down, and nothing has changed.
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
        // Without Shift, an arrow on a selection only collapses it to the arrow's side: anchor 5
        // and caret 2 with Right give 5, not 3.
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
        // A negative start drops the selection and puts the caret at the end. A negative end means
        // the end of the text, so (0, -1) selects everything.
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
        // The signed conversion keeps -1 negative, which editLineOf takes as the selection's
        // start.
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
        // wParam is a character index here, not a line number, and the length leaves out the line
        // break.
        return lines[editLineOf(lines, *s, static_cast<std::intptr_t>(w))].second;
    }
    case EM_GETLINE: {
        std::string text = getWindowText(h);
        auto lines = editLines(text);
        auto* buffer = reinterpret_cast<char*>(l);
        if (!buffer || w >= lines.size())
            return 0;
        // The buffer's first 16 bits hold its capacity and must be read before the text overwrites
        // them. No terminating zero is written, so the caller goes by the returned count.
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
        // With ENM_KEYEVENTS the notification goes out first, and a nonzero answer swallows the
        // key before text or selection change.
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
            // The comparison needs both wanted bits set and the read-only bit clear, as
            // editReplace does not look at read-only itself.
            if ((styleOf(h) & (ES_MULTILINE | ES_WANTRETURN | ES_READONLY)) == (ES_MULTILINE | ES_WANTRETURN))
                editReplace(h, *s, "\r\n");
        } else {
            editKey(h, *s, static_cast<UINT>(w));
        }
        return 0;
    }
    case WM_GETDLGCODE:
        // DLGC_WANTALLKEYS claims Enter from the dialog, which would otherwise use it for the
        // default button.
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

void paintEditText(HWND h, CDC& dc, RECT r, const std::string& text) {
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(isWindowEnabled(h) ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
    std::uint32_t style = styleOf(h);
    // Combo boxes' text comes through here too, so the password and alignment bits count only when
    // the class is "edit".
    std::string shown = (style & ES_PASSWORD) && text::asciiLower(getClassName(h)) == "edit"
                            ? std::string(text.size(), '*')
                            : text;
    unsigned align = DT_LEFT;
    if (text::asciiLower(getClassName(h)) == "edit")
        align = (style & 3) == ES_CENTER ? DT_CENTER : (style & 3) == ES_RIGHT ? DT_RIGHT : DT_LEFT;
    dc.DrawText(shown, r, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void paintEdit(HWND h, CDC& dc) {
    RECT c = getClientRect(h);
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
            // The last row is cut at the client's bottom: in a framed edit 100 high with 16-pixel
            // lines, rows start at 2, 18 and so on to 98, and that one gets 2 pixels.
            paintEditText(h, dc, RECT{c.left + in, y, c.right - in, std::min<int>(y + height, c.bottom)},
                          text.substr(static_cast<size_t>(start), static_cast<size_t>(length)));
            y += height;
        }
    } else {
        paintEditText(h, dc, RECT{c.left + in, c.top, c.right - in, c.bottom}, text);
    }
}

} // namespace plat::stdctl
