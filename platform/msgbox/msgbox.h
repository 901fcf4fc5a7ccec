#pragma once
#pragma GCC visibility push(default)
// Headless message boxes. Nobody sits in front of the screen: every box is
// recorded and answered at once.
//
// Record: one line per box on standard error (prefixed "msgbox: ") and
// appended to <runtime root>/msgbox.log, UTF-8, fields separated by a tab:
//   pid  owner  type  buttons  icon  answer  caption  text
// - pid: the process id, decimal;
// - owner: the owner window as hexadecimal ("0" without owner);
// - type: the box type flags as 8 hexadecimal digits;
// - buttons: OK, OKCANCEL, ABORTRETRYIGNORE, YESNOCANCEL, YESNO, RETRYCANCEL or CANCELTRYCONTINUE;
// - icon: NONE, ERROR, QUESTION, WARNING or INFORMATION;
// - answer: OK, CANCEL, ABORT, RETRY, IGNORE, YES, NO, TRYAGAIN or CONTINUE;
// - caption, text: with "\\", tab, line feed and carriage return written as
//   \\ \t \n \r. A null caption shows the system's default caption "Error".
//
// Answers: when the environment variable VORNEX_MSGBOX_SCRIPT names a file,
// its lines are the answers (the names above, or the numeric codes), consumed
// in order by every process of the same runtime root; the position is kept in
// <runtime root>/msgbox.pos under a lock. Blank lines and lines starting with
// "#" are skipped. When the script is used up, or an answer is not one of the
// box's buttons (a warning goes to standard error), the default button answers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace plat {

// Box type flags, as the callers' Windows code passes them.
enum MessageBoxType : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_CANCELTRYCONTINUE = 0x6,
    MB_TYPEMASK = 0xF,
    MB_ICONERROR = 0x10,
    MB_ICONHAND = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFBUTTON4 = 0x300,
    MB_DEFMASK = 0xF00,
    MB_APPLMODAL = 0x0000,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
    MB_SETFOREGROUND = 0x10000,
    MB_TOPMOST = 0x40000,
};

// Answers (the button that closed the box).
enum MessageBoxAnswer : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    IDTRYAGAIN = 10,
    IDCONTINUE = 11,
};

// Shows (records) a box and returns its answer. `text` and `caption` are
// CP1250; a null text shows as empty, a null caption as "Error". `owner` is
// the owner window handle (plat::HWND, 0 for none), only recorded.
int messageBox(std::uint64_t owner, const char* text, const char* caption, unsigned type);

// The buttons of a box type in order (for IDs of the default button and checks).
std::vector<int> messageBoxButtons(unsigned type);

// One line of the record file, read back (texts in UTF-8 as recorded).
struct MessageBoxRecord {
    long pid = 0;
    std::uint64_t owner = 0;
    unsigned type = 0;
    std::string buttons;
    std::string icon;
    std::string answer;
    std::string caption;
    std::string text;
};

// The record file of the current runtime root.
std::filesystem::path messageBoxLogPath();
// Every record of the current runtime root in the order written; lines that
// do not parse are skipped.
std::vector<MessageBoxRecord> readMessageBoxRecords();

} // namespace plat

#pragma GCC visibility pop
