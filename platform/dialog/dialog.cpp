// Dialog templates, modal dialogs and the dialog script that plays them, in
// this order:
//   template text: the flag names, cutting a line into words, numbers, flags
//     and rectangles, quoting;
//   modal dialogs: each dialog's data (its procedure, result, icons);
//   the script: its blocks ("dialog <id>|\"<caption>\"" and their steps),
//     read again when the file changes, each block taken once;
//   running steps: the key names, pumping messages, clicks, what "read"
//     records; the step being run (Step) and the handlers of the verbs, those
//     of the dialog (ok, cancel, end, wait, resize, menu, picture, key), then
//     those on a control (focus, type, set, choose with a chooser a class,
//     drag, hover, the clicks, check, scroll, wheel, drop, read); the table of
//     verbs (stepVerbs) and runStep;
//   templates: parsing and writing their text, loading one from a resource
//     module, dialog units;
//   dialogs: finding controls, creating them from a template, ending, the
//     dialog keys, the modal loop that runs the script, dialogBoxParam;
//   the record of dialogs and steps.

#include "platform/dialog/dialog.h"

#include "platform/dialog/afxwin.h"
#include "platform/dialog/propsheet.h"
#include "platform/dialog/scrollbar.h"
#include "platform/dialog/toolbar.h"
#include "platform/dialog/treeview.h"

#include "platform/ini/profile.h"
#include "platform/os/os.h"
#include "platform/runtime/runtime.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1250.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <strings.h>
#include <unistd.h>

namespace stdfs = std::filesystem;

namespace plat {
namespace {

// --- template text -------------------------------------------------------------

struct FlagName {
    const char* name;
    std::uint32_t value;
};

// Names that stand for 0 (BS_PUSHBUTTON, ES_LEFT, SS_LEFT) let a template spell out a default and
// add no bit. Button types are numbers, not single bits: BS_DEFPUSHBUTTON | BS_CHECKBOX gives 3,
// which is BS_AUTOCHECKBOX.
const FlagName flagNames[] = {
    {"WS_POPUP", WS_POPUP},
    {"WS_CHILD", WS_CHILD},
    {"WS_VISIBLE", WS_VISIBLE},
    {"WS_DISABLED", WS_DISABLED},
    {"WS_CAPTION", WS_CAPTION},
    {"WS_BORDER", WS_BORDER},
    {"WS_DLGFRAME", WS_DLGFRAME},
    {"WS_VSCROLL", WS_VSCROLL},
    {"WS_HSCROLL", WS_HSCROLL},
    {"WS_SYSMENU", WS_SYSMENU},
    {"WS_THICKFRAME", WS_THICKFRAME},
    {"WS_GROUP", WS_GROUP},
    {"WS_TABSTOP", WS_TABSTOP},
    {"WS_MINIMIZEBOX", WS_MINIMIZEBOX},
    {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX},
    {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
    {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
    {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE},
    {"WS_EX_TOOLWINDOW", WS_EX_TOOLWINDOW},
    {"WS_EX_TOPMOST", WS_EX_TOPMOST},
    {"DS_MODALFRAME", DS_MODALFRAME},
    {"DS_SETFONT", DS_SETFONT},
    {"DS_CENTER", DS_CENTER},
    {"DS_3DLOOK", DS_3DLOOK},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON},
    {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
    {"BS_CHECKBOX", BS_CHECKBOX},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
    {"BS_RADIOBUTTON", BS_RADIOBUTTON},
    {"BS_3STATE", BS_3STATE},
    {"BS_AUTO3STATE", BS_AUTO3STATE},
    {"BS_GROUPBOX", BS_GROUPBOX},
    {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
    {"BS_OWNERDRAW", BS_OWNERDRAW},
    {"BS_LEFTTEXT", BS_LEFTTEXT},
    {"BS_BITMAP", BS_BITMAP},
    {"ES_LEFT", ES_LEFT},
    {"ES_CENTER", ES_CENTER},
    {"ES_RIGHT", ES_RIGHT},
    {"ES_MULTILINE", ES_MULTILINE},
    {"ES_UPPERCASE", ES_UPPERCASE},
    {"ES_PASSWORD", ES_PASSWORD},
    {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
    {"ES_READONLY", ES_READONLY},
    {"ES_WANTRETURN", ES_WANTRETURN},
    {"ES_NUMBER", ES_NUMBER},
    {"SS_LEFT", SS_LEFT},
    {"SS_CENTER", SS_CENTER},
    {"SS_RIGHT", SS_RIGHT},
    {"SS_BLACKRECT", SS_BLACKRECT},
    {"SS_GRAYRECT", SS_GRAYRECT},
    {"SS_WHITERECT", SS_WHITERECT},
    {"SS_BLACKFRAME", SS_BLACKFRAME},
    {"SS_ETCHEDHORZ", SS_ETCHEDHORZ},
    {"SS_ETCHEDFRAME", SS_ETCHEDFRAME},
    {"SS_NOTIFY", SS_NOTIFY},
    {"SS_SUNKEN", SS_SUNKEN},
    {"SS_BITMAP", SS_BITMAP},
    {"SS_CENTERIMAGE", SS_CENTERIMAGE},
    {"SS_OWNERDRAW", SS_OWNERDRAW},
    {"CBS_SIMPLE", CBS_SIMPLE},
    {"CBS_DROPDOWN", CBS_DROPDOWN},
    {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
    {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL},
    {"CBS_SORT", CBS_SORT},
    {"CBS_HASSTRINGS", CBS_HASSTRINGS},
    {"LBS_NOTIFY", LBS_NOTIFY},
    {"LBS_SORT", LBS_SORT},
    {"LBS_HASSTRINGS", LBS_HASSTRINGS},
    {"LVS_REPORT", LVS_REPORT},
    {"LVS_SINGLESEL", LVS_SINGLESEL},
    {"LVS_SHOWSELALWAYS", LVS_SHOWSELALWAYS},
    {"LVS_NOSORTHEADER", LVS_NOSORTHEADER},
    {"LVS_EDITLABELS", LVS_EDITLABELS},
};

// The kind keeps a quoted "120" apart from a bare 120, so that a script can tell a caption from a
// template id. A quoted token's text has its quotes and escapes already taken away.
struct Token {
    enum Kind { word, quoted, bar } kind;
    std::string text;
};

// Cuts a line into tokens in one pass. Blanks separate words but are not needed beside a bar or a
// quote: A|B gives word, bar, word. An empty line succeeds with no tokens; on failure `out` keeps
// those cut so far.
bool tokenize(std::string_view line, std::vector<Token>& out, std::string& why) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '|') {
            out.push_back({Token::bar, "|"});
            ++i;
        } else if (c == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    text += d;
                    continue;
                }
                // A backslash as the last character leaves `closed` false, so the line is refused
                // as unterminated and not read past its end.
                if (i == line.size())
                    break;
                char e = line[i++];
                switch (e) {
                case '"':
                case '\\':
                    text += e;
                    break;
                case 'n':
                    text += '\n';
                    break;
                case 't':
                    text += '\t';
                    break;
                default:
                    why = std::string("unknown escape \\") + e;
                    return false;
                }
            }
            if (!closed) {
                why = "unterminated text";
                return false;
            }
            out.push_back({Token::quoted, std::move(text)});
        } else {
            size_t start = i;
            // The branches above have ruled out a blank, bar or quote as the first character, so a
            // word is never empty. parseDialogTemplate relies on it when it looks at text[0].
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '|' && line[i] != '"' &&
                   line[i] != '\r')
                ++i;
            out.push_back({Token::word, std::string(line.substr(start, i - start))});
        }
    }
    return true;
}

// Takes the whole string or nothing: an empty one, a leftover character or a value out of range
// gives false. Base 0 lets the prefix choose, so 0x10 is 16 and 010 is 8.
bool parseInt(const std::string& s, long long& v) {
    if (s.empty())
        return false;
    char* end = nullptr;
    // strtoll leaves errno alone on success, so an older error would otherwise make a good number
    // fail.
    errno = 0;
    v = std::strtoll(s.c_str(), &end, 0);
    return errno == 0 && end && *end == 0;
}

// Flags from tokens[i...] up to the end or the word "EXSTYLE"; `minus` collects NOT flags.
bool parseFlags(const std::vector<Token>& t, size_t& i, std::uint32_t& plus, std::uint32_t& minus,
                std::string& why) {
    // `expectFlag` is true at the start and after a bar, where a flag may stand; `negate` lasts
    // for the one flag after NOT. WS_TABSTOP | NOT WS_VISIBLE puts the first into `plus` and the
    // second into `minus`. A list without flags is accepted.
    bool expectFlag = true, negate = false;
    for (; i < t.size(); ++i) {
        if (t[i].kind == Token::word && t[i].text == "EXSTYLE")
            break;
        if (t[i].kind == Token::bar) {
            if (expectFlag) {
                why = "a \"|\" without a flag before it";
                return false;
            }
            expectFlag = true;
            continue;
        }
        if (t[i].kind != Token::word) {
            why = "expected a flag";
            return false;
        }
        if (t[i].text == "NOT") {
            negate = true;
            continue;
        }
        if (!expectFlag) {
            why = "flags must be joined by \"|\"";
            return false;
        }
        std::uint32_t value = 0;
        long long n = 0;
        // A word that is no known name may still be a number that fits 32 bits.
        // formatDialogTemplate depends on it, as it writes styles as hex numbers.
        auto named = std::find_if(std::begin(flagNames), std::end(flagNames),
                                  [&](const FlagName& f) { return t[i].text == f.name; });
        if (named != std::end(flagNames))
            value = named->value;
        else if (parseInt(t[i].text, n) && n >= 0 && n <= 0xFFFFFFFFll)
            value = static_cast<std::uint32_t>(n);
        else {
            why = "unknown flag " + t[i].text;
            return false;
        }
        (negate ? minus : plus) |= value;
        negate = false;
        expectFlag = false;
    }
    if (expectFlag && negate) {
        why = "NOT without a flag";
        return false;
    }
    return true;
}

// Reads four bare words from token i, each within the signed 16-bit range. What follows the fourth
// is left for the caller to judge: CONTROL has its flags there, DIALOG must have nothing.
bool parseRect(const std::vector<Token>& t, size_t i, int out[4], std::string& why) {
    for (int k = 0; k < 4; ++k) {
        long long v = 0;
        if (i + k >= t.size() || t[i + k].kind != Token::word || !parseInt(t[i + k].text, v) || v < -32768 ||
            v > 32767) {
            why = "expected four numbers x y cx cy";
            return false;
        }
        out[k] = static_cast<int>(v);
    }
    return true;
}

// The reverse of the quoted branch of tokenize: the four characters escaped here are the four
// escapes it knows, so a text survives being written and parsed again.
std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// --- modal dialogs ----------------------------------------------------------------

struct DialogData {
    // Asked first about the window's messages; a zero answer passes the message on to the
    // procedure the window had before. It may be empty.
    DLGPROC proc;
    unsigned templateId = 0;
    // Set by endDialog and polled by the loops; the window itself lives on until runModalLoop
    // destroys it.
    bool ended = false;
    std::intptr_t result = 0;
    // Copies of the icons set (WM_SETICON), and the one the caption shows at its size.
    std::unique_ptr<CBitmap> smallIcon, bigIcon, shownSmall;
};

// The caption's icon size.
constexpr int captionIconSize = 16;

// WM_SETICON and WM_GETICON of a dialog whose own procedure left them. The
// small icon is answered at the caption's size, made from the big one when
// none was set, as the platform does.
LRESULT dialogIconMessage(DialogData& d, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_SETICON) {
        auto& slot = w == ICON_BIG ? d.bigIcon : d.smallIcon;
        slot.reset();
        // `shownSmall` may have been made from either icon, so a change of either one drops it and
        // the next WM_GETICON makes it anew.
        d.shownSmall.reset();
        // The dialog keeps pixels of its own, so the sender's bitmap may go right after the
        // message. A null icon or a failed copy leaves the slot empty.
        if (const auto* icon = reinterpret_cast<const CBitmap*>(l); icon && !icon->isNull()) {
            slot = std::make_unique<CBitmap>();
            if (!slot->CopyFrom(*icon))
                slot.reset();
        }
        return 0;
    }
    if (w == ICON_BIG)
        return reinterpret_cast<LRESULT>(d.bigIcon.get());
    CBitmap* from = d.smallIcon ? d.smallIcon.get() : d.bigIcon.get();
    if (!from)
        return 0;
    // An icon already of the caption's size is answered as it is. A 32 x 32 one is scaled to 16 x
    // 16 once and kept, so later questions get the same pointer until the next WM_SETICON; a
    // failed scaling answers 0 and is tried again next time.
    const SIZE size = from->GetSize();
    if (size.cx == captionIconSize && size.cy == captionIconSize)
        return reinterpret_cast<LRESULT>(from);
    if (!d.shownSmall) {
        auto made = std::make_unique<CBitmap>();
        CDC source, target;
        if (!made->CreateTransparent(captionIconSize, captionIconSize) || !source.Attach(*from) ||
            !target.Attach(*made))
            return 0;
        target.SetStretchBltMode(HALFTONE);
        target.StretchBlt(0, 0, captionIconSize, captionIconSize, &source, 0, 0, size.cx, size.cy, SRCCOPY);
        d.shownSmall = std::move(made);
    }
    return reinterpret_cast<LRESULT>(d.shownSmall.get());
}

// Guards the map, not the DialogData in it. It is not held while a dialog's procedure runs, since
// that procedure may call endDialog, which takes the same lock.
std::mutex gDialogsMutex;
std::map<HWND, std::shared_ptr<DialogData>> gDialogs;

// Gives shared ownership, so a caller such as runModalLoop can still read the result after
// WM_NCDESTROY has taken the dialog out of the map. Null for a window without a record.
std::shared_ptr<DialogData> dialogData(HWND h) {
    std::lock_guard lock(gDialogsMutex);
    auto it = gDialogs.find(h);
    return it == gDialogs.end() ? nullptr : it->second;
}

int GetDlgCtrlIdOf(HWND h) {
    return static_cast<int>(getWindowLongPtr(h, GWLP_ID));
}

// --- the script --------------------------------------------------------------------

struct Block {
    // Tells which of `id` and `caption` addresses the dialog; the other keeps its default.
    bool byId = false;
    unsigned id = 0;
    std::string caption; // CP1250
    std::vector<std::string> steps;
    // Set when the block is taken, so two blocks for the same dialog serve its first and its
    // second showing. Reading the script again clears it.
    bool used = false;
};

// The script as last read, with the path, text and write time that takeSteps compares to see
// whether to read it again. The mutex is held over the whole check, so two threads opening dialogs
// cannot take the same block.
struct Script {
    std::mutex m;
    std::string path, content;
    stdfs::file_time_type written;
    std::vector<Block> blocks;
};

// The message in takeSteps calls this limit 1 MB, so the two change together.
constexpr size_t maxScriptBytes = 1u << 20;

Script& script() {
    // Never deleted, so a dialog opened while static objects are being destroyed still finds it.
    static Script* s = new Script;
    return *s;
}

std::string scriptPath() {
    // The environment variable wins over dialogs.ini, and an empty one counts as unset. An empty
    // answer means no script, which leaves the dialogs to the default OK of runModalLoop.
    if (const char* env = std::getenv("VORNEX_DIALOG_SCRIPT"); env && *env)
        return env;
    auto ini = runtimeRoot() / "dialogs.ini";
    std::error_code ec;
    if (!stdfs::exists(ini, ec))
        return {};
    return ini::readValue(ini.string(), "Script", "File").value_or("");
}

// Builds the blocks anew, all of them unused. The lines after a "dialog" line are kept as plain
// text and parsed when they are run, so a mistake in a step shows up in the record of the dialog
// and not here.
void loadScript(Script& s, const std::string& path, const std::string& content) {
    s.path = path;
    s.content = content;
    s.blocks.clear();
    if (path.empty())
        return;
    std::istringstream in(content);
    std::string line;
    Block* current = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        // From here on the line is CP1250, the code page of the window texts it is compared with
        // or typed into.
        line = text::utf8ToCp1250(line.substr(first));
        if (line.rfind("dialog ", 0) == 0) {
            Block b;
            std::vector<Token> t;
            std::string why;
            if (tokenize(line.substr(7), t, why) && t.size() == 1) {
                long long v = 0;
                // An unquoted number addresses a template id, as in dialog 120. Quotes make it a
                // caption, as in dialog "120", and so does a word that is no number.
                if (t[0].kind == Token::word && parseInt(t[0].text, v) && v >= 0) {
                    b.byId = true;
                    b.id = static_cast<unsigned>(v);
                } else {
                    b.caption = t[0].text;
                }
            } else {
                std::fprintf(stderr, "dialog script %s: bad line: %s\n", path.c_str(), line.c_str());
            }
            s.blocks.push_back(std::move(b));
            // push_back may move the blocks, so the pointer is taken again each time. A header
            // that could not be read opens a block too, which keeps its steps from joining those
            // of the dialog before.
            current = &s.blocks.back();
            continue;
        }
        if (!current) {
            std::fprintf(stderr, "dialog script %s: step before any \"dialog\" line: %s\n", path.c_str(),
                         line.c_str());
            continue;
        }
        current->steps.push_back(line);
    }
}

// The steps of the first unused block addressed to this dialog.
std::vector<std::string> takeSteps(unsigned templateId, const std::string& caption) {
    // The script is looked up and read afresh for each dialog, so it can be replaced between two
    // dialogs of a running process.
    Script& s = script();
    std::lock_guard lock(s.m);
    std::string path = scriptPath();
    std::string content;
    if (!path.empty()) {
        // A regular file of a sane size: a FIFO would hang the dialog, a device never end.
        if (auto bytes = os::readFile(path, maxScriptBytes))
            content = std::move(*bytes);
        else if (errno != ENOENT)
            std::fprintf(stderr, "dialog script %s: not read (%s)\n", path.c_str(),
                         errno == EFBIG    ? "larger than 1 MB"
                         : errno == EINVAL ? "not a regular file"
                                           : std::strerror(errno));
    }
    std::error_code ec;
    stdfs::file_time_type written = path.empty() ? stdfs::file_time_type() : stdfs::last_write_time(path, ec);
    // A new or rewritten script starts again from its first block.
    if (path != s.path || content != s.content || written != s.written) {
        // The write time alone is enough: saving the same text again makes its used blocks
        // available once more.
        loadScript(s, path, content);
        s.written = written;
    }
    for (Block& b : s.blocks) {
        if (b.used)
            continue;
        // Id 0 stands for a dialog without a template number and is not matched by id; such a
        // dialog is reached by its caption, which must be equal as a whole.
        bool match = b.byId ? (templateId != 0 && b.id == templateId) : (b.caption == caption);
        if (match) {
            b.used = true;
            // A copy, since a dialog opened by one of these steps may reload the script and drop
            // the blocks.
            return b.steps;
        }
    }
    return {};
}

// --- running steps ------------------------------------------------------------------

struct KeyName {
    const char* name;
    UINT vk;
};
const KeyName keyNames[] = {{"Return", VK_RETURN}, {"Enter", VK_RETURN},  {"Escape", VK_ESCAPE},
                            {"Tab", VK_TAB},       {"Delete", VK_DELETE}, {"Back", VK_BACK},
                            {"Space", VK_SPACE},   {"Up", VK_UP},         {"Down", VK_DOWN},
                            {"Left", VK_LEFT},     {"Right", VK_RIGHT},   {"Home", VK_HOME},
                            {"End", VK_END},       {"F4", VK_F4},         {"PageUp", VK_PRIOR},
                            {"PgUp", VK_PRIOR},    {"PageDown", VK_NEXT}, {"PgDn", VK_NEXT}};

// Works off the thread's queue without waiting for more, for the other windows of the thread as
// well as the dialog's. A given `preTranslate` takes the place of isDialogMessage. WM_QUIT or the
// end of the dialog stops it early and leaves the rest queued.
void pumpMessages(HWND dialog, const std::function<bool(MSG&)>& preTranslate, bool& quit) {
    MSG msg;
    // A bound on one round: a window that posts to itself for ever cannot starve the script.
    for (int n = 0; n < 10000 && peekMessage(msg, 0, 0, 0, PM_REMOVE); ++n) {
        if (msg.message == WM_QUIT) {
            quit = true;
            // Posted again so that a loop around this one sees it as well; `quit` tells the
            // present caller.
            postQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        // Noted before the message is handled, so that isKeyDown(VK_SHIFT) is already right when
        // the Tab after it reaches isDialogMessage.
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP)
            noteKeyMessage(msg.message, static_cast<UINT>(msg.wParam));
        // A click outside the open pop-up deactivates it.
        if (HWND popup = activePopup();
            popup && (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN)) {
            // Climbs from the clicked window through its parents; meeting the pop-up on the way
            // means the click was inside it.
            HWND p = msg.hwnd;
            while (p && p != popup)
                p = getParent(p);
            if (p != popup) {
                // Cleared before the message is sent, so that a loop run by the pop-up's handler
                // does not deactivate it a second time.
                setActivePopup(0);
                sendMessage(popup, WM_ACTIVATE, 0, static_cast<LPARAM>(msg.hwnd));
            }
        }
        bool handled = preTranslate ? preTranslate(msg) : isDialogMessage(dialog, msg);
        if (!handled) {
            dispatchMessage(msg);
            // The keyboard's translation: a key still unhandled types its character next.
            if (msg.message == WM_KEYDOWN) {
                // Ctrl+C is key 0x43 and gives 0x43 - 0x41 + 1 = 3. Letters and digits without
                // Ctrl give no character here, so a text has to be posted as WM_CHAR, as stepType
                // does. The character is handled at once, ahead of what is still queued.
                UINT vk = static_cast<UINT>(msg.wParam);
                int ch = 0;
                if (isKeyDown(VK_CONTROL) && vk >= 'A' && vk <= 'Z')
                    ch = static_cast<int>(vk - 'A' + 1);
                else if (vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE || vk == VK_SPACE)
                    ch = static_cast<int>(vk);
                else if (vk == VK_RETURN)
                    ch = '\r';
                if (ch) {
                    MSG c = msg;
                    c.message = WM_CHAR;
                    c.wParam = static_cast<WPARAM>(ch);
                    if (!(preTranslate ? preTranslate(c) : isDialogMessage(dialog, c)))
                        dispatchMessage(c);
                }
            }
        }
        if (isDialogEnded(dialog))
            return;
    }
}

// Posted, not sent: the click takes effect in the next pumpMessages, after the step has returned.
// The pointer is moved first, so a handler that asks getCursorPos sees the clicked point. x and y
// are client coordinates of the target; `up` 0 leaves out the release.
void postClick(HWND target, UINT down, UINT up, int x, int y) {
    setCursorPos(clientToScreen(target, POINT{x, y}));
    postMessage(target, down, 0, MAKELPARAM(x, y));
    if (up)
        postMessage(target, up, 0, MAKELPARAM(x, y));
}

// What a control shows, for the "read" step: a list control's column
// headers and rows, one line each, cells joined by tabs; a tree's items in
// order, each line led by a tab per level; any other control's text.
std::string controlContent(HWND target, const std::string& cls) {
    std::string out;
    if (cls == "syslistview32") {
        std::vector<std::string> headers;
        // The number of headers read so far is the index of the next column, so the loop walks the
        // columns until the list answers 0.
        for (LVCOLUMN col;
             sendMessage(target, LVM_GETCOLUMNA, headers.size(), reinterpret_cast<LPARAM>(&col));)
            headers.push_back(col.text);
        for (size_t i = 0; i < headers.size(); ++i)
            out += (i ? "\t" : "") + headers[i];
        const auto rows = sendMessage(target, LVM_GETITEMCOUNT);
        for (LRESULT row = 0; row < rows; ++row) {
            out += "\n";
            // A list without columns still gives one cell a row, the one at sub-item 0.
            for (size_t i = 0; i < std::max<size_t>(1, headers.size()); ++i) {
                LVITEM item;
                item.iSubItem = static_cast<int>(i);
                sendMessage(target, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                            reinterpret_cast<LPARAM>(&item));
                out += (i ? "\t" : "") + item.text;
            }
        }
        return out;
    }
    if (cls == "systreeview32") {
        auto next = [&](HTREEITEM item, UINT code) {
            return reinterpret_cast<HTREEITEM>(
                sendMessage(target, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
        };
        // Siblings are walked in a loop and children by recursion, so the calls nest as deep as
        // the tree has levels. A root item has no tab before it, its child one, and that one's
        // child two.
        std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
            for (; item; item = next(item, TVGN_NEXT)) {
                TVITEM t;
                t.mask = TVIF_TEXT | TVIF_HANDLE;
                t.hItem = item;
                sendMessage(target, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&t));
                if (!out.empty())
                    out += "\n";
                out += std::string(static_cast<size_t>(depth), '\t') + t.text;
                walk(next(item, TVGN_CHILD), depth + 1);
            }
        };
        walk(next(nullptr, TVGN_ROOT), 0);
        return out;
    }
    return getWindowText(target);
}

// A step being run: its words, the dialog, and for a verb on a control the
// control its second word names, with that control's class in lower case.
struct Step {
    HWND dialog;
    // The references point to variables of runStep and its caller, so a Step must not outlive that
    // call. Handlers report failure by writing `why` and answering false.
    const std::vector<Token>& t;
    const std::function<bool(MSG&)>& preTranslate;
    bool& quit;
    std::string& why;
    HWND target = 0;
    std::string cls;

    // The control word i names: "focus" (the one with the focus), or "a/b/c":
    // control c below control b below control a (panes repeat their ids).
    HWND control(size_t i) const {
        if (i >= t.size()) {
            why = "missing control";
            return 0;
        }
        if (t[i].text == "focus") {
            HWND f = getFocus();
            if (!f)
                why = "no control has the focus";
            return f;
        }
        HWND h = dialog;
        // In 3/1050 the first turn finds control 3 at whatever depth below the dialog, and the
        // second looks for 1050 below that window alone. A part that is no number fails at once;
        // one that is not found ends the loop with `h` at 0.
        std::string_view path = t[i].text;
        while (h) {
            size_t slash = path.find('/');
            long long id = 0;
            if (!parseInt(std::string(path.substr(0, slash)), id)) {
                why = "bad control id " + t[i].text;
                return 0;
            }
            h = findControl(h, static_cast<int>(id));
            if (slash == std::string_view::npos)
                break;
            path.remove_prefix(slash + 1);
        }
        if (!h)
            why = "no control " + t[i].text;
        return h;
    }
    bool number(size_t i, long long& v) const {
        if (i >= t.size() || !parseInt(t[i].text, v)) {
            why = "expected a number";
            return false;
        }
        return true;
    }
    // Word i as a text; false with `why` ("missing <what>") when there is none.
    bool has(size_t i, const char* what) const {
        if (i < t.size())
            return true;
        why = std::string("missing ") + what;
        return false;
    }
    const std::string& verb() const { return t[0].text; }
    bool isCombo() const { return cls == "combobox" || cls == "comboboxex32"; }
};

// --- the dialog's steps: ok, cancel, end, wait, resize, menu, picture, key ---

bool stepOkOrCancel(Step& s) {
    // The command goes straight to the dialog without a look at the button: it is sent even when
    // the button is disabled or missing (lParam is 0 then), whereas the Return key in
    // isDialogMessage respects a disabled one.
    const int id = s.verb() == "ok" ? IDOK : IDCANCEL;
    sendMessage(s.dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                static_cast<LPARAM>(getDlgItem(s.dialog, id)));
    return true;
}

// Ends the dialog with the given result and sends no WM_COMMAND, so what its procedure does on OK
// or Cancel does not happen.
bool stepEnd(Step& s) {
    long long v = 0;
    if (!s.number(1, v))
        return false;
    endDialog(s.dialog, static_cast<std::intptr_t>(v));
    return true;
}

// "wait timers": until no timer of the dialog's windows is set, so a
// one-shot timer (a highlight after a pick) has ticked and killed itself.
bool waitForTimers(Step& s) {
    // The bound only ends a hung run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    while (!isDialogEnded(s.dialog) && !s.quit && timerSetBelow(s.dialog)) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Checked before the cast below, where a negative rest would turn into a wait of up to 49
        // days.
        if (left.count() <= 0) {
            s.why = "a timer still set after 100 s";
            return false;
        }
        msgWaitForMultipleObjects({}, false, static_cast<std::uint32_t>(left.count()));
        pumpMessages(s.dialog, s.preTranslate, s.quit);
    }
    return true;
}

bool stepWait(Step& s) {
    if (s.t.size() > 1 && s.t[1].text == "timers")
        return waitForTimers(s);
    long long ms = 0;
    if (!s.number(1, ms) || ms < 0)
        return false;
    // A fixed end, from which the rest is worked out after each wake, so arriving messages do not
    // change the length of the wait: wait 500, woken after 120 ms, waits 380 more. The end of the
    // dialog or WM_QUIT cuts it short.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!isDialogEnded(s.dialog) && !s.quit) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        msgWaitForMultipleObjects({}, false, static_cast<std::uint32_t>(left.count()));
        pumpMessages(s.dialog, s.preTranslate, s.quit);
    }
    return true;
}

// Waits until the file is there (what another process does meanwhile, signed
// by the test), messages running; a minute at most, which ends a hung test only.
bool stepWaitFile(Step& s) {
    if (!s.has(1, "file name"))
        return false;
    // A relative name is taken from the working directory, not from pictureFolder() as in the
    // picture step.
    const stdfs::path file = text::cp1250ToUtf8(s.t[1].text);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::error_code ec;
    while (!stdfs::exists(file, ec) && !isDialogEnded(s.dialog) && !s.quit) {
        if (std::chrono::steady_clock::now() > until) {
            s.why = "no file " + file.string();
            return false;
        }
        // A new file wakes nobody, so the loop looks again after a message or 20 ms.
        msgWaitForMultipleObjects({}, false, 20);
        pumpMessages(s.dialog, s.preTranslate, s.quit);
    }
    return true;
}

bool stepResize(Step& s) {
    long long cx = 0, cy = 0;
    if (!s.number(1, cx) || !s.number(2, cy))
        return false;
    // As the user drags the frame: never below the window's minimum tracking size.
    MINMAXINFO mmi;
    sendMessage(s.dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The size is that of the whole window, and its top-left corner stays. With a minimum of 300 x
    // 200, resize 250 400 gives 300 x 400.
    int w = std::max(static_cast<int>(cx), mmi.ptMinTrackSize.x);
    int h = std::max(static_cast<int>(cy), mmi.ptMinTrackSize.y);
    RECT r;
    getWindowRect(s.dialog, r);
    moveWindow(s.dialog, r.left, r.top, w, h);
    // WM_SIZE carries the client area, which the frame and caption make smaller than the size set
    // above, so it is asked for after the move.
    RECT c = getClientRect(s.dialog);
    sendMessage(s.dialog, WM_SIZE, 0, MAKELPARAM(c.right, c.bottom));
    return true;
}

// A quoted word chooses by the item's text, a number by its id. The choice is handed to CMenu and
// no menu is opened here. An optional third word names a picture file, put under pictureFolder()
// when it is relative.
bool stepMenu(Step& s) {
    long long id = 0;
    if (s.t.size() > 1 && s.t[1].kind == Token::quoted)
        CMenu::SetScriptedChoiceText(s.t[1].text);
    else if (!s.number(1, id))
        return false;
    else
        CMenu::SetScriptedChoice(static_cast<UINT_PTR>(id));
    if (s.t.size() > 2) {
        stdfs::path file = text::cp1250ToUtf8(s.t[2].text);
        CMenu::SetScriptedPicture(file.is_relative() ? pictureFolder() / file : file);
    }
    return true;
}

// runModalLoop pumps the queue before it runs a step, so the picture shows the effect of clicks
// and keys posted by the steps before.
bool stepPicture(Step& s) {
    if (!s.has(1, "file name"))
        return false;
    stdfs::path file = text::cp1250ToUtf8(s.t[1].text);
    if (file.is_relative())
        file = pictureFolder() / file;
    if (!saveWindowPicture(s.dialog, file)) {
        s.why = "cannot save " + file.string();
        return false;
    }
    return true;
}

bool stepKey(Step& s) {
    if (!s.has(1, "key"))
        return false;
    std::string name = s.t[1].text;
    bool ctrl = false, shift = false;
    // Modifiers are taken off in whatever order they are written: Ctrl+Shift+Tab leaves Tab with
    // both flags set. Their spelling must match exactly, while case does not matter in the key
    // name.
    for (;;) {
        if (name.rfind("Ctrl+", 0) == 0) {
            ctrl = true;
            name = name.substr(5);
        } else if (name.rfind("Shift+", 0) == 0) {
            shift = true;
            name = name.substr(6);
        } else {
            break;
        }
    }
    UINT vk = 0;
    for (const KeyName& k : keyNames)
        if (strcasecmp(k.name, name.c_str()) == 0)
            vk = k.vk;
    // The virtual key of a letter or digit is its upper-case ASCII code: key a gives 0x41.
    if (!vk && name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        vk = static_cast<UINT>(std::toupper(static_cast<unsigned char>(name[0])));
    if (!vk) {
        s.why = "unknown key " + name;
        return false;
    }
    // Without a control word the key goes to the window with the focus, and with no focus to the
    // dialog itself, so Return and Escape still reach isDialogMessage.
    HWND target = getFocus();
    if (s.t.size() > 2) {
        target = s.control(2);
        if (!target)
            return false;
        setFocus(target);
    }
    if (!target)
        target = s.dialog;
    // Modifiers go down before the key and up after it, in reverse order; pumpMessages notes each
    // as it takes it, so isKeyDown answers true while the key itself is handled. A sent message
    // would miss that, and the dialog keys too.
    if (ctrl)
        postMessage(target, WM_KEYDOWN, VK_CONTROL, 1);
    if (shift)
        postMessage(target, WM_KEYDOWN, VK_SHIFT, 1);
    postMessage(target, WM_KEYDOWN, vk, 1);
    postMessage(target, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
    if (shift)
        postMessage(target, WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001u));
    if (ctrl)
        postMessage(target, WM_KEYUP, VK_CONTROL, static_cast<LPARAM>(0xC0000001u));
    return true;
}

// --- steps on a control: focus, type, set, choose, drag, hover, clicks, check, scroll, wheel, drop, read ---

bool stepFocus(Step& s) {
    setFocus(s.target);
    return true;
}

bool stepType(Step& s) {
    if (!s.has(2, "text"))
        return false;
    // The focus moves as Tab would move it, through the parent; lParam 1 says that wParam is a
    // window. A control that has the focus already is left alone, so its caret and selection stay
    // as they are.
    if (getFocus() != s.target)
        sendMessage(getParent(s.target), WM_NEXTDLGCTL, s.target, 1);
    // Read as unsigned char: the CP1250 byte 0xE1 must arrive as 225, where a signed char would be
    // widened to a huge wParam. Nothing is cleared first, unlike in the set step.
    for (unsigned char c : s.t[2].text)
        postMessage(s.target, WM_CHAR, c, 1);
    return true;
}

bool stepSet(Step& s) {
    if (!s.has(2, "text"))
        return false;
    const std::string& text = s.t[2].text;
    if (getFocus() != s.target)
        setFocus(s.target);
    if (s.cls == "edit") {
        // Selects the whole text and replaces it; the last message (start -1) takes the selection
        // away, so that a character typed next does not overwrite the new text.
        sendMessage(s.target, EM_SETSEL, 0, -1);
        sendMessage(s.target, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(text.c_str()));
        sendMessage(s.target, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    } else if (s.isCombo()) {
        // Replace the edit field's text as typing would: select all, type the new text.
        sendMessage(s.target, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        // An empty text has no characters to type, so a backspace deletes the selection. That
        // selection is already made when the posted characters arrive, because it was sent and
        // they are queued.
        if (text.empty())
            postMessage(s.target, WM_CHAR, VK_BACK, 1);
        for (unsigned char c : text)
            postMessage(s.target, WM_CHAR, c, 1);
    } else {
        sendMessage(s.target, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    return true;
}

// The item of a combo or list box a choice names, by its index or (`byText`) its text found with
// `find`; false with `why` when the box has no such item.
bool chosenItem(Step& s, long long& index, bool byText, UINT find, UINT count) {
    // The search begins after the item in wParam, so -1 makes it start at the first. No match
    // answers -1, which the range check below refuses just like a bad index.
    if (byText)
        index = sendMessage(s.target, find, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(s.t[2].text.c_str()));
    if (index < 0 || index >= sendMessage(s.target, count)) {
        s.why = "no such item";
        return false;
    }
    return true;
}

// Choosing an item of a list by its index, or by its text when `byText`.
bool chooseInCombo(Step& s, long long index, bool byText) {
    if (!chosenItem(s, index, byText, CB_FINDSTRINGEXACT, CB_GETCOUNT))
        return false;
    const bool dropped = sendMessage(s.target, CB_GETDROPPEDSTATE);
    const HWND parent = getParent(s.target);
    const int id = GetDlgCtrlIdOf(s.target);
    // CB_SETCURSEL tells the parent nothing, so the notification of a user's choice is sent by
    // hand. If the list was open, CBN_SELENDOK follows and the list is closed.
    sendMessage(s.target, CB_SETCURSEL, static_cast<WPARAM>(index));
    sendMessage(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), static_cast<LPARAM>(s.target));
    if (dropped) {
        sendMessage(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), static_cast<LPARAM>(s.target));
        sendMessage(s.target, CB_SHOWDROPDOWN, 0);
    }
    return true;
}

bool chooseInListBox(Step& s, long long index, bool byText) {
    if (!chosenItem(s, index, byText, LB_FINDSTRINGEXACT, LB_GETCOUNT))
        return false;
    // Scrolled into view as the user would before the click: just far enough to show it.
    RECT r;
    // The caret goes first because it may scroll the list, which moves the row's rectangle. A row
    // from y 32 to 48 is clicked at y 40, two pixels in from its left edge; the selection follows
    // when the control handles the posted click.
    sendMessage(s.target, LB_SETCARETINDEX, static_cast<WPARAM>(index));
    sendMessage(s.target, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    postClick(s.target, WM_LBUTTONDOWN, WM_LBUTTONUP, r.left + 2, (r.top + r.bottom) / 2);
    return true;
}

bool chooseInListView(Step& s, long long index, bool byText) {
    // Rows are chosen by index alone; a text is refused.
    if (byText || index < 0 || index >= sendMessage(s.target, LVM_GETITEMCOUNT)) {
        s.why = "no such row";
        return false;
    }
    LVITEM item;
    // The mask names the same two bits as the state, so the row's other state bits keep their
    // values.
    item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    sendMessage(s.target, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    sendMessage(s.target, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index));
    return true;
}

bool chooseTab(Step& s, long long index, bool byText) {
    // The user clicks the tab.
    RECT r;
    // The control judges the index itself and answers 0 for a tab it does not have. The tab is
    // then clicked because TCM_SETCURSEL would change it without the notifications a user's click
    // causes.
    if (byText ||
        !sendMessage(s.target, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r))) {
        s.why = "no such tab";
        return false;
    }
    postClick(s.target, WM_LBUTTONDOWN, WM_LBUTTONUP, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return true;
}

// Other lists (tree views, tool bars) choose for themselves.
bool chooseByControl(Step& s, long long index, bool byText) {
    // An index of -1 tells the control to go by the text, which is filled in either way. An answer
    // of 0 without a reason in `why` is taken to mean that the class knows no such choice.
    ScriptChoice choice;
    choice.index = byText ? -1 : static_cast<int>(index);
    choice.text = s.t[2].text;
    if (sendMessage(s.target, WM_SCRIPT_CHOOSE, 0, reinterpret_cast<LPARAM>(&choice)))
        return true;
    s.why = choice.why.empty() ? "not a list" : choice.why;
    return false;
}

// Compared with the class name as runStep leaves it, in lower case, so a capital letter here would
// never match. Classes not listed go to chooseByControl.
const struct {
    const char* cls;
    bool (*choose)(Step&, long long index, bool byText);
} choosers[] = {{"combobox", chooseInCombo},
                {"comboboxex32", chooseInCombo},
                {"listbox", chooseInListBox},
                {"syslistview32", chooseInListView},
                {"systabcontrol32", chooseTab}};

bool stepChoose(Step& s) {
    if (!s.has(2, "item"))
        return false;
    long long index = -1;
    // Indexes count from 0: choose 5 3 takes the fourth item, choose 5 "3" the one that reads 3. A
    // word that is no number is a text even without quotes.
    const bool byText = s.t[2].kind == Token::quoted || !parseInt(s.t[2].text, index);
    // The focus moves before the choice, so the control that loses it has handled its WM_KILLFOCUS
    // before the new selection is made.
    if (getFocus() != s.target)
        setFocus(s.target);
    for (const auto& c : choosers)
        if (s.cls == c.cls)
            return c.choose(s, index, byText);
    return chooseByControl(s, index, byText);
}

bool stepDrag(Step& s) {
    long long x = 0, y = 0, x2 = 0, y2 = 0;
    if (!s.number(2, x) || !s.number(3, y) || !s.number(4, x2) || !s.number(5, y2))
        return false;
    // One press, one move and one release in the control's client coordinates. The move carries
    // MK_LBUTTON, so a handler that looks at the key flags sees the button held. The scripted
    // pointer stays where it was, unlike in postClick.
    postMessage(s.target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<int>(x), static_cast<int>(y)));
    postMessage(s.target, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<int>(x2), static_cast<int>(y2)));
    postMessage(s.target, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<int>(x2), static_cast<int>(y2)));
    return true;
}

bool stepHover(Step& s) {
    long long x = 0, y = 0;
    if (!s.number(2, x) || !s.number(3, y))
        return false;
    std::string tip = requestToolTip(s.target, POINT{static_cast<int>(x), static_cast<int>(y)});
    recordDialogEvent(s.dialog, "tip", text::cp1250ToUtf8(tip));
    return true;
}

// click, rclick, dblclick: at a point of the control, else (a plain click of
// the right or left button) at its middle, refused when it is disabled.
bool stepClick(Step& s) {
    const bool right = s.verb() == "rclick";
    if (s.t.size() >= 4) {
        long long x = 0, y = 0;
        if (!s.number(2, x) || !s.number(3, y))
            return false;
        const UINT down = right ? WM_RBUTTONDOWN : s.verb() == "dblclick" ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        postClick(s.target, down, right ? WM_RBUTTONUP : WM_LBUTTONUP, static_cast<int>(x),
                  static_cast<int>(y));
        return true;
    }
    if (!isWindowEnabled(s.target)) {
        s.why = "the control is disabled";
        return false;
    }
    // The client rectangle starts at 0, 0, so right and bottom are the width and height: a control
    // of 75 x 23 is clicked at 37, 11.
    RECT c = getClientRect(s.target);
    postClick(s.target, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? WM_RBUTTONUP : WM_LBUTTONUP,
              c.right / 2, c.bottom / 2);
    return true;
}

bool stepCheck(Step& s) {
    long long v = 0;
    if (!s.number(2, v))
        return false;
    // BM_SETCHECK does not tell the parent, so BN_CLICKED is sent by hand. A box already in the
    // state asked for is left alone and the parent hears nothing. The number is a BST_ value: 0
    // unchecked, 1 checked, 2 indeterminate.
    if (sendMessage(s.target, BM_GETCHECK) != v) {
        sendMessage(s.target, BM_SETCHECK, static_cast<WPARAM>(v));
        sendMessage(getParent(s.target), WM_COMMAND, MAKEWPARAM(GetDlgCtrlIdOf(s.target), BN_CLICKED),
                    static_cast<LPARAM>(s.target));
    }
    return true;
}

bool stepScroll(Step& s) {
    // A line or a page, as a click on the bar's arrow or track; "to" as the thumb let go there.
    static const struct {
        const char* name;
        UINT message, code;
    } moves[] = {{"up", WM_VSCROLL, SB_LINEUP},     {"down", WM_VSCROLL, SB_LINEDOWN},
                 {"pageup", WM_VSCROLL, SB_PAGEUP}, {"pagedown", WM_VSCROLL, SB_PAGEDOWN},
                 {"left", WM_HSCROLL, SB_LINELEFT}, {"right", WM_HSCROLL, SB_LINERIGHT},
                 {"top", WM_VSCROLL, SB_TOP},       {"bottom", WM_VSCROLL, SB_BOTTOM}};
    if (s.t.size() >= 4 && s.t[2].text == "to") {
        long long pos = 0;
        // The position travels in the high word of wParam, which holds 16 bits; a larger number
        // would be cut, so it is refused.
        if (!s.number(3, pos) || pos < 0 || pos > 0xFFFF) {
            s.why = "expected scroll <ctl> to <row>";
            return false;
        }
        sendMessage(s.target, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<int>(pos)), 0);
        sendMessage(s.target, WM_VSCROLL, SB_ENDSCROLL, 0);
        return true;
    }
    for (const auto& m : moves)
        if (s.t.size() >= 3 && s.t[2].text == m.name) {
            // SB_ENDSCROLL closes the movement, as letting go of the mouse does. An lParam of 0
            // means the window's own bar and not a separate scroll bar control.
            sendMessage(s.target, m.message, m.code, 0);
            sendMessage(s.target, m.message, SB_ENDSCROLL, 0);
            return true;
        }
    s.why = "expected scroll <ctl> up|down|pageup|pagedown|left|right|top|bottom|to <row>";
    return false;
}

bool stepWheel(Step& s) {
    long long notches = 1;
    if (s.t.size() < 3 || (s.t[2].text != "up" && s.t[2].text != "down") ||
        (s.t.size() > 3 && !s.number(3, notches)) || notches < 1 || notches > 100) {
        s.why = "expected wheel <ctl> up|down [<notches>]";
        return false;
    }
    // The pointer rests on the control; a notch at a time, as a wheel turns.
    RECT c = getClientRect(s.target);
    POINT at = clientToScreen(s.target, POINT{c.right / 2, c.bottom / 2});
    setCursorPos(at);
    // Turning down is negative: -120 becomes 0xFF88 in the high word, which GET_WHEEL_DELTA_WPARAM
    // reads back as -120. lParam holds screen coordinates here, where the click messages hold
    // client ones.
    for (long long i = 0; i < notches; ++i)
        postMessage(s.target, WM_MOUSEWHEEL,
                    MAKEWPARAM(0, s.t[2].text == "down" ? -WHEEL_DELTA : WHEEL_DELTA),
                    MAKELPARAM(at.x, at.y));
    return true;
}

bool stepDrop(Step& s) {
    // The list is left open, so a choose step after it finds the list dropped, sends CBN_SELENDOK
    // and closes it.
    setFocus(s.target);
    sendMessage(s.target, CB_SHOWDROPDOWN, 1);
    return true;
}

bool stepRead(Step& s) {
    // Goes into a single record: the tabs and line ends of a list's rows are escaped by
    // recordDialogEvent.
    recordDialogEvent(s.dialog, "read", controlContent(s.target, s.cls));
    return true;
}

// The script's verbs: each with its handler, and whether its second word
// names the control it works on (found before the handler runs).
const struct StepVerb {
    const char* name;
    bool onControl;
    bool (*run)(Step&);
} stepVerbs[] = {
    {"ok", false, stepOkOrCancel}, {"cancel", false, stepOkOrCancel}, {"end", false, stepEnd},
    {"wait", false, stepWait},     {"waitfile", false, stepWaitFile}, {"resize", false, stepResize},
    {"menu", false, stepMenu},     {"picture", false, stepPicture},   {"key", false, stepKey},
    {"focus", true, stepFocus},    {"type", true, stepType},          {"set", true, stepSet},
    {"choose", true, stepChoose},  {"drag", true, stepDrag},          {"hover", true, stepHover},
    {"click", true, stepClick},    {"rclick", true, stepClick},       {"dblclick", true, stepClick},
    {"check", true, stepCheck},    {"scroll", true, stepScroll},      {"wheel", true, stepWheel},
    {"drop", true, stepDrop},      {"read", true, stepRead},
};

// Runs one step; false with `why` when it cannot.
bool runStep(HWND dialog, const std::string& step, const std::function<bool(MSG&)>& preTranslate, bool& quit,
             std::string& why) {
    std::vector<Token> t;
    if (!tokenize(step, t, why))
        return false;
    if (t.empty() || t[0].kind != Token::word) {
        why = "no step";
        return false;
    }
    // `target` and `cls` stay empty until the verb is known, since the second word of verbs such
    // as key or end names no control.
    Step s{dialog, t, preTranslate, quit, why, 0, {}};
    const auto verb = std::find_if(std::begin(stepVerbs), std::end(stepVerbs),
                                   [&](const StepVerb& v) { return s.verb() == v.name; });
    // A mistyped verb is named as such (with the verbs there are), not taken
    // for a step on a control that is not there.
    if (verb == std::end(stepVerbs)) {
        why = "unknown step " + s.verb() + " (steps: ";
        for (const StepVerb& v : stepVerbs)
            why += std::string(&v == stepVerbs ? "" : ", ") + v.name;
        why += ")";
        return false;
    }
    if (verb->onControl) {
        s.target = s.control(1);
        if (!s.target)
            return false;
        // Class names do not depend on case, so one spelling is fixed here for the comparisons in
        // the handlers and in `choosers`.
        s.cls = text::asciiLower(getClassName(s.target));
    }
    return verb->run(s);
}

} // namespace

// --- templates ------------------------------------------------------------------------

std::optional<DialogTemplate> parseDialogTemplate(std::string_view text, std::string* error) {
    // Keywords may come in any order; a repeated one replaces the earlier value, except CONTROL,
    // which adds an item. DIALOG is the one line that must be there. The first bad line ends the
    // parse, and no part of the template is given.
    DialogTemplate t;
    bool haveDialog = false;
    int lineNo = 0;
    std::string why;
    auto fail = [&](const std::string& reason) -> std::optional<DialogTemplate> {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + reason;
        return std::nullopt;
    };
    size_t pos = 0;
    // With <= a last line without a newline is read too, and an empty text gets one turn. After
    // the last line `pos` is size + 1, which ends the loop.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        std::vector<Token> tok;
        if (!tokenize(line, tok, why))
            return fail(why);
        if (tok.empty() || (tok[0].kind == Token::word && tok[0].text[0] == '#'))
            continue;
        if (tok[0].kind != Token::word)
            return fail("expected a keyword");
        const std::string& key = tok[0].text;
        if (key == "DIALOG") {
            int r[4];
            // `why` is still empty when the four numbers are good but more words follow; the
            // general message is used then.
            if (!parseRect(tok, 1, r, why) || tok.size() != 5)
                return fail(why.empty() ? "expected DIALOG x y cx cy" : why);
            t.x = r[0], t.y = r[1], t.cx = r[2], t.cy = r[3];
            haveDialog = true;
        } else if (key == "CAPTION") {
            if (tok.size() != 2 || tok[1].kind != Token::quoted)
                return fail("expected CAPTION \"text\"");
            t.caption = tok[1].text;
        } else if (key == "STYLE" || key == "EXSTYLE") {
            // NOT wins over the same flag set, wherever the two stand in the line. The word
            // EXSTYLE among the flags stops parseFlags early, and the test of `i` then refuses the
            // line.
            std::uint32_t plus = 0, minus = 0;
            size_t i = 1;
            if (!parseFlags(tok, i, plus, minus, why) || i != tok.size())
                return fail(why.empty() ? "bad flags" : why);
            (key == "STYLE" ? t.style : t.exStyle) = plus & ~minus;
        } else if (key == "FONT") {
            long long pt = 0;
            if (tok.size() != 3 || !parseInt(tok[1].text, pt) || pt <= 0 || pt > 72 ||
                tok[2].kind != Token::quoted)
                return fail("expected FONT points \"face\"");
            t.pointSize = static_cast<int>(pt);
            t.face = tok[2].text;
        } else if (key == "ICON") {
            long long id = 0;
            if (tok.size() != 2 || !parseInt(tok[1].text, id) || id <= 0 || id > 0xFFFF)
                return fail("expected ICON id");
            t.icon = static_cast<unsigned>(id);
        } else if (key == "CONTROL") {
            DialogItemTemplate item;
            long long id = 0;
            // Keyword, class, id, text and four numbers make eight tokens, so the flags begin at
            // token 8. An id of -1 is allowed, as is usual for labels.
            if (tok.size() < 8 || tok[1].kind != Token::word || !parseInt(tok[2].text, id) || id < -1 ||
                id > 0xFFFF || tok[3].kind != Token::quoted)
                return fail("expected CONTROL class id \"text\" x y cx cy [flags]");
            item.className = tok[1].text;
            item.id = static_cast<int>(id);
            item.text = tok[3].text;
            int r[4];
            if (!parseRect(tok, 4, r, why))
                return fail(why);
            item.x = r[0], item.y = r[1], item.cx = r[2], item.cy = r[3];
            std::uint32_t plus = 0, minus = 0;
            size_t i = 8;
            if (!parseFlags(tok, i, plus, minus, why))
                return fail(why);
            // A control is a visible child unless the line says otherwise: NOT WS_VISIBLE takes
            // that bit out of the default.
            item.style = ((WS_CHILD | WS_VISIBLE) | plus) & ~minus;
            if (i < tok.size()) {
                ++i; // EXSTYLE
                std::uint32_t xp = 0, xm = 0;
                if (!parseFlags(tok, i, xp, xm, why) || i != tok.size())
                    return fail(why.empty() ? "bad extended flags" : why);
                item.exStyle = xp & ~xm;
            }
            t.items.push_back(std::move(item));
        } else {
            return fail("unknown keyword " + key);
        }
    }
    if (!haveDialog) {
        lineNo = 0;
        return fail("no DIALOG line");
    }
    return t;
}

// Writes a parsed template in one fixed form, with numbers in place of flag names, which
// parseDialogTemplate reads back to the same values.
std::string formatDialogTemplate(const DialogTemplate& t) {
    auto hex = [](std::uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "0x%08X", v);
        return std::string(b);
    };
    std::ostringstream o;
    o << "DIALOG " << t.x << ' ' << t.y << ' ' << t.cx << ' ' << t.cy << '\n';
    o << "CAPTION " << quote(t.caption) << '\n';
    o << "STYLE " << hex(t.style) << '\n';
    o << "EXSTYLE " << hex(t.exStyle) << '\n';
    o << "FONT " << t.pointSize << ' ' << quote(t.face) << '\n';
    if (t.icon)
        o << "ICON " << t.icon << '\n';
    for (const auto& i : t.items) {
        // The parser adds WS_CHILD and WS_VISIBLE by itself, so whichever of the two the style
        // lacks is written after NOT. A style with both writes NOT 0x00000000, which takes nothing
        // away.
        o << "CONTROL " << i.className << ' ' << i.id << ' ' << quote(i.text) << ' ' << i.x << ' ' << i.y
          << ' ' << i.cx << ' ' << i.cy << ' ' << hex(i.style) << " | NOT "
          << hex(~i.style & (WS_CHILD | WS_VISIBLE)) << " EXSTYLE " << hex(i.exStyle) << '\n';
    }
    return o.str();
}

bool compileDialogTemplate(std::string_view utf8, const std::string& origin, std::string& out,
                           std::string* error) {
    // \x1A takes the place of a character CP1250 cannot hold, so finding it afterwards means that
    // something was lost. A text that already contains this control character is refused as well.
    std::string cp = text::utf8ToCp1250(utf8, '\x1A');
    if (cp.find('\x1A') != std::string::npos) {
        if (error)
            *error = origin + ": the template holds a character code page 1250 lacks";
        return false;
    }
    std::string why;
    auto t = parseDialogTemplate(cp, &why);
    if (!t) {
        if (error)
            *error = origin + ":" + why.substr(5); // "line N: reason" -> "origin:N: reason"
        return false;
    }
    // `out` is written on success alone; a refused template leaves it as it was.
    out = formatDialogTemplate(*t);
    return true;
}

std::optional<DialogTemplate> loadDialogTemplate(ResourceHandle module, unsigned id) {
    if (!module)
        module = currentResourceModule();
    if (!module)
        return std::nullopt;
    auto bytes = module->resource("DIALOG", id);
    if (!bytes)
        return std::nullopt;
    // The bytes are parsed as they are, so the resource has to hold CP1250, as
    // compileDialogTemplate writes it. A missing resource gives no template in silence, while one
    // that cannot be parsed is reported on standard error.
    std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::string why;
    auto t = parseDialogTemplate(text, &why);
    if (!t)
        std::fprintf(stderr, "dialog template %u: %s\n", id, why.c_str());
    return t;
}

// The average character width and the height of the font in pixels. A dialog unit is a quarter of
// the first across and an eighth of the second down.
SIZE dialogBaseUnits(const CFont& font) {
    CDC dc;
    dc.SelectObject(font);
    TEXTMETRIC tm;
    dc.GetTextMetrics(tm);
    return SIZE{tm.tmAveCharWidth, tm.tmHeight};
}

RECT mapDialogRect(const DialogTemplate& t, RECT du) {
    CFont font;
    font.CreatePointFont(t.pointSize * 10, t.face);
    SIZE base = dialogBaseUnits(font);
    // Rounds to the nearest pixel, halves away from zero, where plain division would cut towards
    // zero. With a base width of 6, 7 units give (42 + 2) / 4 = 11, and -7 give -11.
    auto mx = [&](int v) { return (v * base.cx + (v >= 0 ? 2 : -2)) / 4; };
    auto my = [&](int v) { return (v * base.cy + (v >= 0 ? 4 : -4)) / 8; };
    // Edges are mapped, not sizes, so controls that touch in units also touch in pixels. At base
    // width 6 the edges 1 and 2 become 2 and 3, a width of 1, while a size of 1 mapped by itself
    // would give 2.
    return RECT{mx(du.left), my(du.top), mx(du.right), my(du.bottom)};
}

// --- dialogs ------------------------------------------------------------------------------

namespace {

// Direct children are compared before the search goes deeper, so a control of the window itself
// wins over one with the same id in a nested page. With `shownOnly` a hidden window is passed over
// together with what lies below it.
HWND findControlIn(HWND root, int id, bool shownOnly) {
    for (HWND c : getChildWindows(root))
        if ((!shownOnly || isWindowVisible(c)) && GetDlgCtrlIdOf(c) == id)
            return c;
    for (HWND c : getChildWindows(root))
        if (!shownOnly || isWindowVisible(c))
            if (HWND d = findControlIn(c, id, shownOnly))
                return d;
    return 0;
}

} // namespace

HWND findControl(HWND root, int id) {
    // Pages of a sheet repeat ids: the user reaches the shown page's control.
    if (HWND shown = findControlIn(root, id, true))
        return shown;
    return findControlIn(root, id, false);
}

// Creates the items in template order and stops at the first that fails. The controls made before
// it are left in place; createDialogIndirect then destroys the whole dialog.
bool createDialogControls(HWND h, const DialogTemplate& t, const CFont& font) {
    for (const auto& item : t.items) {
        RECT ir = mapDialogRect(t, RECT{item.x, item.y, item.x + item.cx, item.y + item.cy});
        int ih = ir.bottom - ir.top;
        std::string cls = item.className;
        // The low two bits of a combo's style are its kind, and CBS_SIMPLE keeps the template's
        // height because its list is always shown. With a font 13 pixels high, another combo of
        // height 60 becomes 13 + 8 = 21.
        const std::string lc = text::asciiLower(cls);
        // A combo box's template height includes its dropped list; the window is as high as its edit field.
        if ((lc == "combobox" || lc == "comboboxex32") && (item.style & 3) != CBS_SIMPLE)
            ih = std::min(ih, dialogBaseUnits(font).cy + 8);
        HWND c = createWindowEx(item.exStyle, cls, item.text, item.style | WS_CHILD, ir.left, ir.top,
                                ir.right - ir.left, ih, h, item.id);
        if (!c) {
            std::fprintf(stderr, "dialog: cannot create control %d of class %s\n", item.id, cls.c_str());
            return false;
        }
        setWindowFont(c, font);
    }
    return true;
}

// Works in a fixed order: window, record, the dialog's procedure, font and icon, the `created`
// callback, controls, WM_INITDIALOG, focus. WS_VISIBLE is taken out, so the dialog is not seen
// half built; runModalLoop shows it. Answers 0 when a window could not be made or the dialog
// destroyed itself during its start.
HWND createDialogIndirect(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM initParam,
                          unsigned templateId, const std::function<void(HWND)>& created) {
    registerControlClasses();
    CFont font;
    font.CreatePointFont(t.pointSize * 10, t.face);
    RECT r = mapDialogRect(t, RECT{t.x, t.y, t.x + t.cx, t.y + t.cy});
    // A style of 0 counts as none given and becomes that of an ordinary pop-up with a caption.
    std::uint32_t style = t.style ? t.style : (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
    style &= ~WS_VISIBLE;
    // The client area has the template's size: add the frame and caption.
    int frame = (style & WS_THICKFRAME)                                ? getSystemMetrics(SM_CXFRAME)
                : (style & (WS_CAPTION | WS_DLGFRAME | DS_MODALFRAME)) ? getSystemMetrics(SM_CXDLGFRAME)
                : (style & WS_BORDER)                                  ? 1
                                                                       : 0;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set for a caption
    // bar. A client area of 200 x 100 with a frame of 3 and a caption of 18 gives a window of 206
    // x 124.
    int caption = (style & WS_CAPTION) == WS_CAPTION ? getSystemMetrics(SM_CYCAPTION) : 0;
    int width = r.right - r.left + 2 * frame, height = r.bottom - r.top + 2 * frame + caption;
    int x = r.left, y = r.top;
    // The position 0, 0 counts as none given and is centred, as with DS_CENTER. Over an owner at x
    // 100 that is 400 wide, a dialog 200 wide starts at 100 + (400 - 200) / 2 = 200.
    if ((style & DS_CENTER) || (x == 0 && y == 0)) {
        RECT area{0, 0, getSystemMetrics(SM_CXSCREEN), getSystemMetrics(SM_CYSCREEN)};
        if (owner)
            area = windowRectOnScreen(owner);
        x = area.left + (area.right - area.left - width) / 2;
        y = area.top + (area.bottom - area.top - height) / 2;
    } else if (owner && (style & WS_CHILD)) {
        // Child dialogs are placed in their parent's client area as given.
    } else if (owner) {
        // The template's position is relative to the owner's client area, while a top-level window
        // is placed in screen coordinates.
        POINT o = clientOrigin(owner);
        x += o.x;
        y += o.y;
    }
    // Held by the map and by the window procedure below; a loop that got it from dialogData keeps
    // it alive beyond both.
    auto data = std::make_shared<DialogData>();
    data->proc = std::move(proc);
    data->templateId = templateId;
    // The dialog's procedure is installed after this call, so it does not see the messages sent
    // during the creation.
    HWND h = createWindowEx(t.exStyle, "#32770", t.caption, style, x, y, width, height, owner);
    if (!h)
        return 0;
    {
        std::lock_guard lock(gDialogsMutex);
        gDialogs[h] = data;
    }
    // The dialog's own procedure runs in front of the class procedure (and of
    // whatever subclassed the window while it was created).
    WNDPROC current = getWindowProc(h);
    setWindowProc(h, [current, data](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // A nonzero answer settles the message; 0 hands it on, so a procedure cannot stop a
        // message by answering 0. WM_NCDESTROY is held back here because the older procedures must
        // handle it first.
        if (data->proc && m != WM_NCDESTROY) {
            LRESULT res = data->proc(w, m, wp, lp);
            if (res)
                return res;
        }
        if (m == WM_SETICON || m == WM_GETICON)
            return dialogIconMessage(*data, m, wp, lp);
        LRESULT res = current ? current(w, m, wp, lp) : defWindowProc(w, m, wp, lp);
        // The window's last message: the dialog's procedure hears of it after the others, and then
        // the record goes. The lock is taken after that call, since the procedure may ask for the
        // dialog's data and would block on the same mutex.
        if (m == WM_NCDESTROY) {
            if (data->proc)
                data->proc(w, m, wp, lp);
            std::lock_guard lock(gDialogsMutex);
            gDialogs.erase(w);
        }
        return res;
    });
    setWindowFont(h, font);
    // The template's icon, before WM_INITDIALOG so that the dialog's code may set another.
    if (t.icon)
        if (ResourceHandle module = currentResourceModule())
            if (auto png = module->resource("ICON", t.icon)) {
                // Handed to dialogIconMessage directly, so the dialog's procedure sees no
                // WM_SETICON for it. The pixels are copied there, so the local bitmap may go. An
                // icon that is missing or does not load is passed over.
                CBitmap icon;
                if (icon.LoadPng(*png))
                    dialogIconMessage(*data, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(&icon));
            }
    // Runs with the dialog's procedure in place but before the controls and WM_INITDIALOG, so what
    // the callback attaches to the window is there for both.
    if (created)
        created(h);
    if (!createDialogControls(h, t, font)) {
        destroyWindow(h);
        return 0;
    }
    // A nonzero answer asks for the focus on the first tab stop; 0 means the procedure has placed
    // it itself. The procedure may also have destroyed the window, hence the isWindow tests here
    // and at the end.
    LRESULT focus = sendMessage(h, WM_INITDIALOG, 0, initParam);
    if (focus && isWindow(h)) {
        if (HWND first = getNextDlgTabItem(h, 0)) {
            setFocus(first);
            // A control that takes EM_SETSEL, such as an edit field, gets its text selected, so
            // that typing replaces it.
            if (sendMessage(first, WM_GETDLGCODE) & DLGC_HASSETSEL)
                sendMessage(first, EM_SETSEL, 0, -1);
        }
    }
    return isWindow(h) ? h : 0;
}

// Marks the end and keeps the result; hiding and destroying are left to runModalLoop, so the
// procedure that calls it can go on using the window. A second call replaces the result. False for
// a window without a record.
bool endDialog(HWND dialog, std::intptr_t result) {
    auto d = dialogData(dialog);
    if (!d)
        return false;
    d->ended = true;
    d->result = result;
    // Wake the loop should it be waiting.
    postMessage(dialog, WM_NULL);
    return true;
}

bool isDialogEnded(HWND dialog) {
    auto d = dialogData(dialog);
    // A window without a record counts as ended, so the waiting steps stop once their dialog has
    // been destroyed.
    return !d || d->ended;
}

unsigned dialogTemplateId(HWND dialog) {
    auto d = dialogData(dialog);
    return d ? d->templateId : 0;
}

// True means the message is used up and must not be dispatched. Messages for windows outside the
// dialog are left alone. The control with the focus is asked which keys it wants, whichever window
// of the dialog the message is addressed to.
bool isDialogMessage(HWND dialog, MSG& msg) {
    if (msg.hwnd != dialog) {
        HWND p = msg.hwnd;
        while (p && p != dialog)
            p = getParent(p);
        if (p != dialog)
            return false;
    }
    if (msg.message != WM_KEYDOWN && msg.message != WM_CHAR)
        return false;
    UINT key = static_cast<UINT>(msg.wParam);
    HWND focus = getFocus();
    LRESULT code = focus ? sendMessage(focus, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&msg)) : 0;
    if (msg.message == WM_CHAR) {
        // The characters of the keys handled below are not typed.
        if ((key == '\t' && !(code & DLGC_WANTTAB)) ||
            ((key == '\r' || key == 0x1B) && !(code & DLGC_WANTALLKEYS)))
            return true;
        return false;
    }
    switch (key) {
    case VK_TAB:
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))
            return false;
        // With lParam 0, wParam is a direction: 1 goes back, 0 forward.
        sendMessage(dialog, WM_NEXTDLGCTL, isKeyDown(VK_SHIFT) ? 1 : 0, 0);
        return true;
    case VK_RETURN: {
        if (code & DLGC_WANTALLKEYS)
            return false;
        int id = 0;
        HWND button = 0;
        // A focused push button that is not the default takes Return for itself. Otherwise the
        // dialog is asked for its default: 0x534B0007 gives id 7, and an answer without 0x534B in
        // the high word gives IDOK.
        if (focus && (code & DLGC_UNDEFPUSHBUTTON)) {
            button = focus;
            id = GetDlgCtrlIdOf(focus);
        } else {
            LRESULT def = sendMessage(dialog, DM_GETDEFID);
            id = HIWORD(static_cast<std::uintptr_t>(def)) == 0x534B ? LOWORD(static_cast<std::uintptr_t>(def))
                                                                    : IDOK;
            button = getDlgItem(dialog, id);
        }
        // A disabled button uses up the key without a command. When the dialog has no such button
        // the command is still sent, with lParam 0.
        if (button && !isWindowEnabled(button))
            return true;
        sendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), static_cast<LPARAM>(button));
        return true;
    }
    case VK_ESCAPE: {
        if (code & DLGC_WANTALLKEYS)
            return false;
        // Escape gives IDCANCEL even in a dialog without a Cancel button; a disabled one uses up
        // the key.
        HWND cancel = getDlgItem(dialog, IDCANCEL);
        if (cancel && !isWindowEnabled(cancel))
            return true;
        sendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), static_cast<LPARAM>(cancel));
        return true;
    }
    default:
        return false;
    }
}

// Each turn handles the queue and then runs one step, so what a step posted is worked off before
// the next one. A failed step is recorded and the script goes on. The answer is the result given
// to endDialog, or -1 when the window has no record.
std::intptr_t runModalLoop(HWND dialog, const std::function<bool(MSG&)>& preTranslate) {
    auto data = dialogData(dialog);
    if (!data)
        return -1;
    HWND owner = getOwner(dialog);
    // An owner that is disabled already, as by another modal dialog, must stay so when this one
    // ends; it is enabled again only if this call disabled it.
    bool ownerWasEnabled = owner && isWindowEnabled(owner);
    if (ownerWasEnabled)
        enableWindow(owner, false);
    showWindow(dialog, SW_SHOW);
    // Read after WM_INITDIALOG, so a block must name the caption the dialog gave itself there,
    // should it differ from the template's.
    std::string caption = getWindowText(dialog);
    recordDialogEvent(dialog, "show", "");
    std::vector<std::string> steps = takeSteps(data->templateId, caption);
    size_t next = 0;
    bool okTried = false, quit = false;
    // A dialog ended during WM_INITDIALOG skips the loop, but it has been recorded as shown and
    // has used up its block of the script.
    while (!data->ended) {
        pumpMessages(dialog, preTranslate, quit);
        if (data->ended)
            break;
        if (quit) {
            recordDialogEvent(dialog, "error", "WM_QUIT during the dialog");
            // Ended directly, without asking the procedure, since the thread has been told to
            // quit.
            endDialog(dialog, IDCANCEL);
            break;
        }
        if (next < steps.size()) {
            const std::string& step = steps[next++];
            recordDialogEvent(dialog, "step", step);
            std::string why;
            if (!runStep(dialog, step, preTranslate, quit, why))
                recordDialogEvent(dialog, "error", step + ": " + why);
            continue;
        }
        // Reached without a script too: a dialog that no block speaks of is answered with OK.
        // Going round once more lets messages posted by the OK handler end the dialog before it
        // counts as refused.
        if (!okTried) {
            okTried = true;
            recordDialogEvent(dialog, "default", "OK");
            sendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        static_cast<LPARAM>(getDlgItem(dialog, IDOK)));
            continue;
        }
        // Nobody can answer the dialog any more: OK did not end it.
        recordDialogEvent(dialog, "error", "OK did not end the dialog: cancelled");
        sendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    static_cast<LPARAM>(getDlgItem(dialog, IDCANCEL)));
        // Gives an end that comes through a posted message its chance before endDialog sets
        // IDCANCEL.
        pumpMessages(dialog, preTranslate, quit);
        if (!data->ended)
            endDialog(dialog, IDCANCEL);
    }
    recordDialogEvent(dialog, "end", std::to_string(data->result));
    // Done before the dialog is destroyed, so that an enabled window is there to take over from
    // it.
    if (ownerWasEnabled)
        enableWindow(owner, true);
    std::intptr_t result = data->result;
    // The dialog's own code may have destroyed the window by now; the result was read from `data`,
    // which does not depend on it.
    if (isWindow(dialog)) {
        showWindow(dialog, SW_HIDE);
        destroyWindow(dialog);
    }
    return result;
}

std::intptr_t dialogBoxIndirectParam(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM initParam,
                                     unsigned templateId) {
    // No window gives -1, which also covers a dialog that destroyed itself in WM_INITDIALOG.
    HWND h = createDialogIndirect(t, owner, std::move(proc), initParam, templateId);
    if (!h)
        return -1;
    return runModalLoop(h);
}

std::intptr_t dialogBoxParam(ResourceHandle module, unsigned id, HWND owner, DLGPROC proc, LPARAM initParam) {
    auto t = loadDialogTemplate(module, id);
    if (!t)
        return -1;
    // The id goes along so that a script block can address the dialog by number.
    return dialogBoxIndirectParam(*t, owner, std::move(proc), initParam, id);
}

stdfs::path pictureFolder() {
    // The base for relative file names in the picture and menu steps. An empty variable counts as
    // unset.
    if (const char* env = std::getenv("VORNEX_PICTURE_DIR"); env && *env)
        return env;
    return runtimeRoot() / "pictures";
}

// --- the record ------------------------------------------------------------------------------

stdfs::path dialogLogPath() {
    return runtimeRoot() / "dialogs.log";
}

// Writes one line of five fields joined by tabs: process, template id, caption, event, detail.
// Caption and detail are escaped, so a tab or line end in them cannot break the line; `event` is
// written as it is and must hold neither. A dialog already destroyed is recorded with id 0.
void recordDialogEvent(HWND dialog, std::string_view event, std::string_view detail) {
    std::string caption = text::cp1250ToUtf8(getWindowText(dialog));
    std::string line = std::to_string(getpid()) + "\t" + std::to_string(dialogTemplateId(dialog)) + "\t" +
                       text::escapeRecordField(caption) + "\t" + std::string(event) + "\t" +
                       text::escapeRecordField(text::cp1250ToUtf8(detail)) + "\n";
    std::fprintf(stderr, "dialog: %s", line.c_str());
    os::appendRecord(dialogLogPath(), line);
}

// Reads back what recordDialogEvent wrote, oldest first and from all processes that share the
// file. A file that is not there gives an empty list.
std::vector<DialogRecord> readDialogRecords() {
    std::vector<DialogRecord> out;
    std::ifstream in(dialogLogPath(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t pos = 0;
        // Cuts at the tabs and keeps an empty last field: the "show" event has no detail, so its
        // line ends in a tab and must still count five fields.
        for (;;) {
            size_t tab = line.find('\t', pos);
            f.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
            if (tab == std::string::npos)
                break;
            pos = tab + 1;
        }
        // A line with another number of fields, such as one cut short, is skipped and the rest is
        // still read.
        if (f.size() != 5)
            continue;
        DialogRecord r;
        r.pid = std::strtol(f[0].c_str(), nullptr, 10);
        r.templateId = static_cast<unsigned>(std::strtoul(f[1].c_str(), nullptr, 10));
        // Unescaped after the split, since the text may contain tabs of its own. It stays in
        // UTF-8, while the window texts are CP1250.
        r.caption = text::unescapeRecordField(f[2]);
        r.event = f[3];
        r.detail = text::unescapeRecordField(f[4]);
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace plat
