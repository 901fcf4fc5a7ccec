/*
 * Answers message boxes without a display: messageBox() picks a button, writes one record and
 * returns at once. The choice starts from the default button in the type flags and gives way to
 * the next script line only when that line names a button the box has. Script progress lives in
 * msgbox.pos and the records in msgbox.log, both below runtimeRoot(), so processes share them
 * through files. readMessageBoxRecords() undoes the layout messageBox() writes, so field order,
 * count and number bases must change in both together.
 */
#include "platform/msgbox/msgbox.h"

#include "platform/os/os.h"
#include "platform/runtime/runtime.h"
#include "platform/text/cp1250.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace stdfs = std::filesystem;

namespace plat {
namespace {

struct Named {
    int id;
    const char* name;
};
// Used in both directions, by answerName() and parseAnswer(), so a name written to a record is
// also accepted in a script.
constexpr Named kAnswers[] = {{IDOK, "OK"},       {IDCANCEL, "CANCEL"},     {IDABORT, "ABORT"},
                              {IDRETRY, "RETRY"}, {IDIGNORE, "IGNORE"},     {IDYES, "YES"},
                              {IDNO, "NO"},       {IDTRYAGAIN, "TRYAGAIN"}, {IDCONTINUE, "CONTINUE"}};
// Indexed by the low four type bits, so the order must follow MB_OK = 0 up to MB_CANCELTRYCONTINUE
// = 6.
constexpr const char* kButtonSets[] = {"OK",    "OKCANCEL",    "ABORTRETRYIGNORE", "YESNOCANCEL",
                                       "YESNO", "RETRYCANCEL", "CANCELTRYCONTINUE"};

const char* answerName(int id) {
    for (const auto& a : kAnswers)
        if (a.id == id)
            return a.name;
    return "?";
}

const char* buttonSetName(unsigned type) {
    unsigned set = type & MB_TYPEMASK;
    // Values 7 to 15 have no entry and read as "OK", matching the lone OK button
    // messageBoxButtons() gives them.
    return set < std::size(kButtonSets) ? kButtonSets[set] : "OK";
}

const char* iconName(unsigned type) {
    // The icon bits form one number, not separate flags: 0x30 is WARNING although it contains the
    // bits of 0x10 and 0x20.
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return "ERROR";
    case MB_ICONQUESTION:
        return "QUESTION";
    case MB_ICONWARNING:
        return "WARNING";
    case MB_ICONINFORMATION:
        return "INFORMATION";
    default:
        return "NONE";
    }
}

std::string trim(std::string s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    // A blank line has no character to keep, and substr() would throw if npos reached it as a
    // start.
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// An answer line: a name (any case) or a numeric code; 0 when neither.
int parseAnswer(const std::string& line) {
    int v = 0;
    auto [p, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
    // The number must fill the line: "7" gives IDNO, while "7x" goes on to the name search and
    // ends as 0, as does a number too large for int.
    if (ec == std::errc() && p == line.data() + line.size())
        return v;
    for (const auto& a : kAnswers)
        if (strcasecmp(a.name, line.c_str()) == 0)
            return a.id;
    // No button has the id 0, so messageBox() turns this down like an answer the box does not
    // offer.
    return 0;
}

// Answer lines of a script file (blank lines and "#" comments skipped).
std::vector<std::string> scriptAnswers(const stdfs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        out.push_back(line);
    }
    return out;
}

// Takes the next answer line of the script named by VORNEX_MSGBOX_SCRIPT,
// shared by all processes of the runtime root; empty when there is none.
std::string nextScriptAnswer() {
    const char* script = std::getenv("VORNEX_MSGBOX_SCRIPT");
    if (!script || !*script)
        return {};
    stdfs::path posFile = runtimeRoot() / "msgbox.pos";
    // The lock excludes other threads of this process too.
    os::FileLock lock;
    // Held until the function returns, which makes reading the position, picking the line and
    // storing the next position one step. Without it two processes could take the same line.
    if (!lock.open(posFile)) {
        std::fprintf(stderr, "msgbox: cannot open %s: %s\n", posFile.c_str(), std::strerror(errno));
        return {};
    }
    const int fd = lock.fd();
    std::string content;
    os::preadAll(fd, content);
    // The position belongs to one script; another script starts at its top.
    std::istringstream pos(content);
    std::string posScript, posIndex;
    // Two lines are stored: the script path and the index of the next answer. A newly created,
    // empty file matches no script and so means index 0.
    std::getline(pos, posScript);
    std::getline(pos, posIndex);
    size_t index = 0;
    // Paths are compared as text and a single position is kept, so going back to an earlier script
    // starts it from the top again.
    if (posScript == script)
        index = std::strtoul(posIndex.c_str(), nullptr, 10);
    std::vector<std::string> answers = scriptAnswers(script);
    std::string answer;
    // The index counts answers, not file lines: with a comment, "no", a blank line and "CANCEL",
    // index 1 is CANCEL. Past the end the position stays as it is and the empty result leaves the
    // default button in force.
    if (index < answers.size()) {
        answer = answers[index];
        std::string next = std::string(script) + "\n" + std::to_string(index + 1) + "\n";
        // Truncating first keeps the tail of a longer old content from staying behind, as when a
        // shorter script path replaces a longer one.
        if (::ftruncate(fd, 0) != 0 || !os::pwriteAll(fd, next, 0))
            std::fprintf(stderr, "msgbox: cannot update %s\n", posFile.c_str());
    }
    return answer;
}

void appendRecord(const std::string& line) {
    std::fprintf(stderr, "msgbox: %s", line.c_str());
    if (!os::appendRecord(messageBoxLogPath(), line))
        std::fprintf(stderr, "msgbox: cannot write the record file: %s\n", std::strerror(errno));
}

} // namespace

// The order matters: messageBox() uses the default button number as an index into this list.
std::vector<int> messageBoxButtons(unsigned type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
        return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
        return {IDOK};
    }
}

stdfs::path messageBoxLogPath() {
    return runtimeRoot() / "msgbox.log";
}

int messageBox(std::uint64_t owner, const char* text, const char* caption, unsigned type) {
    std::vector<int> buttons = messageBoxButtons(type);
    // MB_DEFBUTTON2 is 0x100 and gives index 1. An index past the list falls back to the first
    // button: MB_DEFBUTTON4 gives 3, so a two-button OKCANCEL box answers OK.
    size_t def = (type & MB_DEFMASK) >> 8;
    int answer = def < buttons.size() ? buttons[def] : buttons[0];
    std::string scripted = nextScriptAnswer();
    if (!scripted.empty()) {
        int a = parseAnswer(scripted);
        bool offered = false;
        for (int b : buttons)
            offered = offered || b == a;
        if (offered)
            answer = a;
        else
            std::fprintf(stderr,
                         "msgbox: scripted answer \"%s\" is not a button of %s; default button used\n",
                         scripted.c_str(), buttonSetName(type));
    }
    // At most 20 characters of pid, 16 of owner, 8 of type, names of 17, 11 and 8, and six tabs
    // make 86, which fits with the terminator.
    char head[128];
    std::snprintf(head, sizeof head, "%ld\t%jx\t%08X\t%s\t%s\t%s\t", static_cast<long>(::getpid()),
                  static_cast<uintmax_t>(owner), type, buttonSetName(type), iconName(type),
                  answerName(answer));
    // Caption and text are escaped because a raw tab or line feed would break the rule of one line
    // with eight fields that the reader depends on.
    appendRecord(head + text::escapeRecordField(text::cp1250ToUtf8(caption ? caption : "Error")) + "\t" +
                 text::escapeRecordField(text::cp1250ToUtf8(text ? text : "")) + "\n");
    return answer;
}

std::vector<MessageBoxRecord> readMessageBoxRecords() {
    std::vector<MessageBoxRecord> out;
    std::ifstream in(messageBoxLogPath());
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            // What follows the last tab counts as a field even when empty, so a box with empty
            // text still yields eight.
            f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        if (f.size() != 8)
            continue;
        MessageBoxRecord r;
        r.pid = std::strtol(f[0].c_str(), nullptr, 10);
        r.owner = std::strtoull(f[1].c_str(), nullptr, 16);
        r.type = static_cast<unsigned>(std::strtoul(f[2].c_str(), nullptr, 16));
        r.buttons = f[3];
        r.icon = f[4];
        r.answer = f[5];
        r.caption = text::unescapeRecordField(f[6]);
        r.text = text::unescapeRecordField(f[7]);
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace plat
