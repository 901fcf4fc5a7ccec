/*
 * Maps Windows-style CP1250 paths to native UTF-8 ones and holds the case rules that go with them.
 * toNative works on the text alone: drives and network shares land in folders below runtimeRoot(),
 * while relative paths and those starting with "/" stay Linux paths. resolve takes that result and
 * walks it on disk, looking for names that exist in another case. One fold table serves the
 * lookup, the environment names and the wildcard masks, so they agree on which letters are equal.
 * shellFolderPath and freeSpace may create folders, and so may expandEnvironmentStrings when it
 * falls back on a shell folder.
 */
#include "platform/fs/path.h"

#include "platform/runtime/runtime.h"
#include "platform/text/cp1250.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

extern char** environ;

namespace stdfs = std::filesystem;

namespace plat::fs {
namespace {

bool isSep(char c) {
    return c == '\\' || c == '/';
}

// Only an ASCII letter before the colon counts. "C:" alone and "C:foo" qualify as well, and
// toNative reads the latter as foo in the root of the drive.
bool isDriveSpec(std::string_view s) {
    return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// Runs of separators count as one and give no empty parts: "\a\\b/" yields "a" and "b". The parts
// are views into s, so its bytes must outlive them.
std::vector<std::string_view> splitComponents(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isSep(s[i]))
            ++i;
        size_t j = i;
        while (j < s.size() && !isSep(s[j]))
            ++j;
        if (j > i)
            out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Components below a drive or share: "." dropped, ".." removes the previous
// one and stops at the root, as Windows normalises full paths.
stdfs::path appendClamped(stdfs::path base, const std::vector<std::string_view>& parts) {
    // The dots are settled in this list before base is touched, so ".." can never remove a part of
    // base. For "..\a\b\..\c" the first ".." finds nothing to remove and the second takes b away,
    // leaving a/c.
    std::vector<std::string_view> kept;
    for (auto p : parts) {
        if (p == ".")
            continue;
        if (p == "..") {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(p);
    }
    // The parts were split at both separators and so contain no "/". This matters because
    // appending an absolute path with /= would throw base away.
    for (auto p : kept)
        base /= text::cp1250ToUtf8(p);
    return base;
}

// Maps a CP1250 byte to its lower case and each other byte to itself. It is built once, on first
// use.
const std::array<unsigned char, 256>& foldTable() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<unsigned char>(i);
        for (int c = 'A'; c <= 'Z'; ++c)
            t[c] = static_cast<unsigned char>(c + 32);
        // Upper-case letters of code page 1250 outside the 0xC0 block, with their lower case.
        const unsigned char pairs[][2] = {{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E},
                                          {0x8F, 0x9F}, {0xA3, 0xB3}, {0xA5, 0xB9}, {0xAA, 0xBA},
                                          {0xAF, 0xBF}, {0xBC, 0xBE}};
        for (auto& p : pairs)
            t[p[0]] = p[1];
        // In this block the lower case lies 0x20 higher, so 0xC1 becomes 0xE1. 0xDF, the sharp s,
        // is past the end of the range and stays itself.
        for (int c = 0xC0; c <= 0xDE; ++c)
            if (c != 0xD7)
                t[c] = static_cast<unsigned char>(c + 0x20); // 0xD7 is the multiplication sign
        return t;
    }();
    return table;
}

const char* const kUserProfile = "C:\\Users\\user";

std::string shellPathText(ShellFolder which) {
    switch (which) {
    case ShellFolder::AppData:
        return "C:\\Users\\user\\AppData\\Roaming";
    case ShellFolder::LocalAppData:
        return "C:\\Users\\user\\AppData\\Local";
    case ShellFolder::CommonAppData:
        return "C:\\ProgramData";
    case ShellFolder::ProgramFiles:
        return "C:\\Program Files";
    case ShellFolder::CommonProgramFiles:
        return "C:\\Program Files\\Common Files";
    case ShellFolder::Temp:
        return "C:\\Users\\user\\AppData\\Local\\Temp";
    case ShellFolder::UserProfile:
        return kUserProfile;
    }
    // A value without a case above gets the user's profile folder.
    return kUserProfile;
}

// The environment value of a name compared without regard to case (exact first).
std::optional<std::string> environmentValue(std::string_view nameCp) {
    // A variable that is set wins over the fallbacks at the end even when its value is empty,
    // since getenv then returns an empty string and not null.
    std::string name = text::cp1250ToUtf8(nameCp);
    if (const char* v = std::getenv(name.c_str()))
        return text::utf8ToCp1250(v);
    std::string folded = foldCase(nameCp);
    // If several names differ only in case, the first in the environment's order is taken. The
    // names are converted to CP1250 before folding because the fold table works on that code
    // page's bytes.
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq)
            continue;
        std::string entryName = text::utf8ToCp1250(std::string_view(*e, static_cast<size_t>(eq - *e)));
        if (foldCase(entryName) == folded)
            return text::utf8ToCp1250(eq + 1);
    }
    struct Fallback {
        const char* name;
        ShellFolder folder;
    };
    // These names must stay in lower case, because they are compared with the folded name byte for
    // byte.
    static const Fallback fallbacks[] = {
        {"appdata", ShellFolder::AppData},
        {"localappdata", ShellFolder::LocalAppData},
        {"programdata", ShellFolder::CommonAppData},
        {"allusersprofile", ShellFolder::CommonAppData},
        {"userprofile", ShellFolder::UserProfile},
        {"programfiles", ShellFolder::ProgramFiles},
        {"commonprogramfiles", ShellFolder::CommonProgramFiles},
        {"temp", ShellFolder::Temp},
        {"tmp", ShellFolder::Temp},
    };
    for (auto& f : fallbacks)
        if (folded == f.name)
            return shellFolderPath(f.folder);
    return std::nullopt;
}

} // namespace

unsigned char foldChar(unsigned char c) {
    return foldTable()[c];
}

std::string foldCase(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(foldChar(static_cast<unsigned char>(c)));
    return out;
}

unsigned char upperChar(unsigned char c) {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<unsigned char>(i);
        // Turns the fold table round: "A" (65) folds to 97, so entry 97 becomes 65 while entry 65
        // stays as it is. This works because no two capitals fold to the same byte; a new pair in
        // the fold table must keep that so.
        for (int i = 0; i < 256; ++i)
            if (foldTable()[i] != i)
                t[foldTable()[i]] = static_cast<unsigned char>(i);
        return t;
    }();
    return table[c];
}

std::string upperCase(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(upperChar(static_cast<unsigned char>(c)));
    return out;
}

// Folding replaces one byte by one byte, so texts of different length can never be equal.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldChar(static_cast<unsigned char>(a[i])) != foldChar(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The letter is folded, so "C:" and "c:" share one folder. It is not checked here; the callers in
// this file test it first.
stdfs::path driveFolder(char letter) {
    char l = static_cast<char>(foldChar(static_cast<unsigned char>(letter)));
    return runtimeRoot() / "drives" / std::string(1, l);
}

bool driveExists(char letter) {
    if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')))
        return false;
    // Drive C: counts as present even before its folder has been made; the other letters need an
    // existing folder.
    if (letter == 'c' || letter == 'C')
        return true;
    std::error_code ec;
    return stdfs::is_directory(driveFolder(letter), ec);
}

stdfs::path toNative(std::string_view s) {
    // Long-path and device prefixes carry no meaning here.
    if (s.size() >= 4 && s[0] == '\\' && s[1] == '\\' && (s[2] == '?' || s[2] == '.') && s[3] == '\\')
        s.remove_prefix(4);
    // The order of the tests decides the meaning: a drive letter first, then two leading
    // separators, then a single backslash, and what is left is a Linux path.
    if (isDriveSpec(s))
        return appendClamped(driveFolder(s[0]), splitComponents(s.substr(2)));
    // The first character must be a backslash, so "//srv/x" stays a Linux path.
    // "\\srv\share\a\..\..\b" becomes unc/srv/share/b, because ".." cannot climb above the share.
    if (s.size() >= 2 && s[0] == '\\' && isSep(s[1])) {
        auto parts = splitComponents(s);
        stdfs::path base = runtimeRoot() / "unc";
        size_t fixed = std::min<size_t>(parts.size(), 2); // server and share
        for (size_t i = 0; i < fixed; ++i) {
            // Appended as it stands, a ".." here would lead out of the unc folder.
            if (parts[i] == "." || parts[i] == "..")
                return base; // no server or share to climb to
            base /= text::cp1250ToUtf8(parts[i]);
        }
        return appendClamped(
            base, std::vector<std::string_view>(parts.begin() + static_cast<long>(fixed), parts.end()));
    }
    // A single leading backslash means the root of drive C:, as there is no current drive here.
    if (!s.empty() && s[0] == '\\')
        return appendClamped(driveFolder('c'), splitComponents(s));
    // Linux absolute or relative: separators become "/", components are converted.
    stdfs::path out = (!s.empty() && s[0] == '/') ? stdfs::path("/") : stdfs::path();
    // Here "." and ".." are kept as written and left to the system, unlike below a drive or share.
    for (auto p : splitComponents(s))
        out /= text::cp1250ToUtf8(p);
    if (out.empty() && !s.empty())
        out = "."; // a path of separators only, relative
    return out;
}

// Walks the mapped path one component at a time. An entry spelled exactly as asked wins over one
// in another case, and whatever does not exist keeps the caller's spelling, so a file created
// under the result gets the name that was asked for.
stdfs::path resolve(std::string_view windowsPath) {
    stdfs::path native = toNative(windowsPath);
    stdfs::path cur;
    bool lookup = true;
    for (const auto& comp : native) {
        const std::string c = comp.string();
        // Iterating an absolute path gives its root "/" as the first component.
        if (cur.empty() && c == "/") {
            cur = "/";
            continue;
        }
        if (!lookup || c == "." || c == "..") {
            cur /= comp;
            continue;
        }
        stdfs::path candidate = cur / comp;
        struct stat st;
        // lstat does not follow links, so a link whose target is missing still counts as an
        // existing entry.
        if (::lstat(candidate.c_str(), &st) == 0) {
            cur = std::move(candidate);
            continue;
        }
        // Not there as spelled: look for the same name in another case.
        std::string want = foldCase(text::utf8ToCp1250(c));
        std::vector<std::string> hits;
        // An empty cur means a relative path at its start, so the current folder is searched. A
        // folder that cannot be opened gives no hits, and the name is then treated as missing.
        if (DIR* d = ::opendir(cur.empty() ? "." : cur.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string_view n = e->d_name;
                if (n == "." || n == "..")
                    continue;
                if (foldCase(text::utf8ToCp1250(n)) == want)
                    hits.emplace_back(n);
            }
            ::closedir(d);
        }
        if (hits.empty()) {
            lookup = false; // nothing below a missing component can exist
            cur = std::move(candidate);
            continue;
        }
        // readdir has no fixed order, so sorting makes the choice repeatable: asked for "Readme",
        // with "README" and "readme" on disk, it takes "README".
        std::sort(hits.begin(), hits.end());
        cur /= hits.front();
    }
    return cur;
}

// Changes the encoding only: a file below the folder of drive C: comes back with its native path,
// not as "C:\".
std::string fromNative(const stdfs::path& native) {
    return text::utf8ToCp1250(native.native());
}

std::string shellFolderPath(ShellFolder which) {
    std::string p = shellPathText(which);
    std::error_code ec;
    stdfs::path n = toNative(p);
    if (!stdfs::is_directory(n, ec))
        createPrivateDirectories(n);
    return p;
}

// Goes through the text once, so a "%" inside an inserted value is not expanded again. In
// "%no%temp%" with no variable "no", "%no" is kept and its closing "%" then opens "%temp%", which
// is expanded. "%%" comes out unchanged.
std::string expandEnvironmentStrings(std::string_view s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '%') {
            out += s[i++];
            continue;
        }
        size_t close = s.find('%', i + 1);
        // A "%" without a partner is ordinary text, so the rest is copied as it is.
        if (close == std::string_view::npos) {
            out.append(s.substr(i));
            break;
        }
        std::string_view name = s.substr(i + 1, close - i - 1);
        std::optional<std::string> value;
        if (!name.empty())
            value = environmentValue(name);
        if (value) {
            out += *value;
            i = close + 1;
        } else {
            // Unknown: keep "%name" and let the closing "%" open the next reference.
            out += '%';
            out.append(name);
            i = close;
        }
    }
    return out;
}

std::optional<std::uint64_t> freeSpace(std::string_view windowsPath) {
    stdfs::path p;
    // With a drive letter the rest of the path is ignored and the drive's folder answers.
    if (isDriveSpec(windowsPath)) {
        if (!driveExists(windowsPath[0]))
            return std::nullopt;
        p = driveFolder(windowsPath[0]);
        createPrivateDirectories(p); // drive C: is made on first use
    } else {
        p = resolve(windowsPath);
    }
    // The nearest folder that exists answers for the path.
    std::error_code ec;
    // A missing relative path shortens until it is empty and "." answers for it; an absolute one
    // stops at the root, which is its own parent.
    while (!p.empty() && !stdfs::exists(p, ec)) {
        if (p == p.parent_path())
            break;
        p = p.parent_path();
    }
    struct statvfs v;
    if (::statvfs(p.empty() ? "." : p.c_str(), &v) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The cast comes
    // first so that the product is computed in 64 bits.
    return static_cast<std::uint64_t>(v.f_bavail) * v.f_frsize;
}

namespace {

// Compares bytes as they are, so both texts must be folded already. On a mismatch it goes back to
// the latest "*" and lets it take one more character: with "*ab" and "aab" the star first takes
// nothing, fails at the second "a", then takes one "a" and matches.
bool globMatch(std::string_view mask, std::string_view name) {
    size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (starM != std::string_view::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up here, so only stars, which can stand for nothing, may remain in the
    // mask.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

} // namespace

bool wildcardMatch(std::string_view maskIn, std::string_view nameIn) {
    std::string mask = foldCase(maskIn);
    std::string name = foldCase(nameIn);
    // Taken literally the mask would demand a dot; here it stands for every name, README included.
    if (mask == "*.*")
        return true;
    if (globMatch(mask, name))
        return true;
    // "foo.*" also names "foo": the extension may be empty.
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos)
        return globMatch(std::string_view(mask).substr(0, mask.size() - 2), name);
    return false;
}

} // namespace plat::fs
