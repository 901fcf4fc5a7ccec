#include "platform/window/window_table.h"

#include "platform/os/os.h"
#include "platform/runtime/runtime.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace stdfs = std::filesystem;

namespace plat::wintable {
namespace {

stdfs::path dir() {
    return runtimeDir("windows");
}

std::string handleName(HWND h) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, h);
    return buf;
}

std::string toHex(std::string_view s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

std::string fromHex(std::string_view s) {
    std::string out;
    if (s == "-")
        return out;
    auto val = text::hexDigitValue;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out += static_cast<char>(val(s[i]) * 16 + val(s[i + 1]));
    return out;
}

unsigned long long ownStartTime() {
    static const unsigned long long t = processStartTime(currentProcessId());
    return t;
}

// Parses an entry; nothing for a malformed one.
std::optional<WindowInfo> parse(const std::string& text, unsigned long long& startTime) {
    std::istringstream in(text);
    std::string tag, cls, title;
    WindowInfo w;
    int close = 0;
    if (!(in >> tag) || tag != "vxwin1")
        return std::nullopt;
    if (!(in >> std::hex >> w.hwnd >> w.parent >> w.owner >> std::dec >> w.processId >> startTime >>
          w.threadId >> w.style >> w.exStyle >> close >> w.rect.left >> w.rect.top >> w.rect.right >>
          w.rect.bottom >> cls >> title))
        return std::nullopt;
    w.className = fromHex(cls);
    w.title = fromHex(title);
    w.closeItemEnabled = close != 0;
    return w;
}

std::optional<WindowInfo> readEntry(const stdfs::path& file) {
    // Regular files only, opened without waiting: anything else in the folder
    // (a FIFO would block the open) is no entry.
    auto text = os::readFile(file);
    if (!text)
        return std::nullopt;
    unsigned long long start = 0;
    auto w = parse(*text, start);
    // An entry names its window twice, in the file name and in the text; one
    // that disagrees (or names none) is no window.
    if (!w || w->hwnd == 0 || file.filename() != handleName(w->hwnd))
        return std::nullopt;
    if (start == 0 || processStartTime(w->processId) != start) {
        std::error_code ec;
        stdfs::remove(file, ec); // its process is gone
        return std::nullopt;
    }
    return w;
}

} // namespace

unsigned long long processStartTime(std::uint32_t pid) {
    auto stat = os::readFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return 0;
    std::string s = stat->substr(0, stat->find('\n'));
    // The name in parentheses may hold blanks: fields count from its end.
    auto p = s.rfind(')');
    if (p == std::string::npos || p + 2 >= s.size())
        return 0;
    // A process that has ended but is not yet reaped (Z) keeps its entry in
    // /proc: its windows are gone all the same.
    if (s[p + 2] == 'Z' || s[p + 2] == 'X' || s[p + 2] == 'x')
        return 0;
    std::istringstream in(s.substr(p + 2));
    std::string field;
    for (int i = 3; i < 22 && in >> field; ++i) {
    }
    unsigned long long t = 0;
    in >> t;
    return t;
}

bool publish(const WindowInfo& w) {
    std::ostringstream out;
    out << "vxwin1 " << std::hex << w.hwnd << ' ' << w.parent << ' ' << w.owner << std::dec << ' '
        << w.processId << ' ' << ownStartTime() << ' ' << w.threadId << ' ' << w.style << ' ' << w.exStyle
        << ' ' << (w.closeItemEnabled ? 1 : 0) << ' ' << w.rect.left << ' ' << w.rect.top << ' '
        << w.rect.right << ' ' << w.rect.bottom << ' ' << toHex(w.className) << ' ' << toHex(w.title) << '\n';
    const std::string text = out.str();
    const stdfs::path d = dir();
    const stdfs::path final = d / handleName(w.hwnd);
    const stdfs::path tmp = d / (".tmp." + handleName(w.hwnd) + "." + std::to_string(currentThreadId()));
    int fd = os::openFile(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    bool ok = os::writeAll(fd, text);
    ::close(fd);
    if (ok)
        ok = ::rename(tmp.c_str(), final.c_str()) == 0;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

void remove(HWND h) {
    std::error_code ec;
    stdfs::remove(dir() / handleName(h), ec);
}

std::optional<WindowInfo> find(HWND h) {
    if (h == 0)
        return std::nullopt;
    return readEntry(dir() / handleName(h));
}

std::vector<WindowInfo> list() {
    std::vector<WindowInfo> out;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(dir(), ec)) {
        if (e.path().filename().string().front() == '.' || !e.is_regular_file(ec))
            continue;
        if (auto w = readEntry(e.path()))
            out.push_back(*w);
    }
    std::sort(out.begin(), out.end(),
              [](const WindowInfo& a, const WindowInfo& b) { return a.hwnd < b.hwnd; });
    return out;
}

} // namespace plat::wintable
