#include "platform/ini/profile.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/os/os.h"
#include "platform/runtime/runtime.h"
#include "platform/text/ascii.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace stdfs = std::filesystem;

namespace plat::ini {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

enum class Kind { Other, Section, Key };

struct Line {
    std::string text; // without its line ending
    std::string eol;  // "\r\n", "\n" or "" (last line)
    Kind kind = Kind::Other;
    std::string name;  // section or key name, trimmed
    std::string value; // key value, trimmed (quotes kept)
    bool hasEquals = false;
};

// One parsed file: every line kept so a rewrite changes only what it must.
struct Profile {
    std::vector<Line> lines;
    bool bom = false;

    static Line classify(std::string text, std::string eol) {
        Line l;
        l.text = std::move(text);
        l.eol = std::move(eol);
        std::string_view t = trim(l.text);
        if (t.empty() || t.front() == ';')
            return l;
        if (t.front() == '[') {
            size_t close = t.rfind(']');
            if (close != std::string_view::npos) {
                l.kind = Kind::Section;
                l.name = std::string(trim(t.substr(1, close - 1)));
                return l;
            }
            // A "[" without "]" is no header: it reads as a key line, as Windows does.
        }
        l.kind = Kind::Key;
        size_t eq = t.find('=');
        if (eq == std::string_view::npos) {
            l.name = std::string(t);
        } else {
            l.hasEquals = true;
            l.name = std::string(trim(t.substr(0, eq)));
            l.value = std::string(trim(t.substr(eq + 1)));
        }
        return l;
    }

    static Profile parse(std::string_view data) {
        Profile p;
        if (data.substr(0, kBom.size()) == kBom) {
            p.bom = true;
            data.remove_prefix(kBom.size());
        }
        // CRLF, LF and a lone CR each end a line.
        size_t i = 0;
        while (i < data.size()) {
            size_t end = data.find_first_of("\r\n", i);
            if (end == std::string_view::npos) {
                p.lines.push_back(classify(std::string(data.substr(i)), ""));
                break;
            }
            size_t eolSize = data.compare(end, 2, "\r\n") == 0 ? 2 : 1;
            p.lines.push_back(
                classify(std::string(data.substr(i, end - i)), std::string(data.substr(end, eolSize))));
            i = end + eolSize;
        }
        return p;
    }

    std::string serialize() const {
        std::string out;
        if (bom)
            out.append(kBom);
        for (const auto& l : lines) {
            out += l.text;
            out += l.eol;
        }
        return out;
    }

    // The line ending new lines get: the file's own, CRLF for a new file.
    std::string newline() const {
        for (const auto& l : lines)
            if (!l.eol.empty())
                return l.eol;
        return "\r\n";
    }

    // Index of the header of the first section of that name, or npos.
    size_t findSection(std::string_view name) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Kind::Section && fs::equalsNoCase(lines[i].name, name))
                return i;
        return std::string::npos;
    }

    // One past the last line of the section whose header is at `header`.
    size_t sectionEnd(size_t header) const {
        size_t i = header + 1;
        while (i < lines.size() && lines[i].kind != Kind::Section)
            ++i;
        return i;
    }

    size_t findKey(size_t header, std::string_view key) const {
        size_t end = sectionEnd(header);
        for (size_t i = header + 1; i < end; ++i)
            if (lines[i].kind == Kind::Key && fs::equalsNoCase(lines[i].name, key))
                return i;
        return std::string::npos;
    }
};

std::optional<Profile> load(std::string_view file) {
    auto data = fs::readFile(file);
    if (!data)
        return std::nullopt;
    return Profile::parse(*data);
}

// A value as the string reader gives it: a quoted value loses its quotes.
std::string unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::uint32_t copyValue(std::string_view v, char* buffer, std::uint32_t size) {
    if (size == 0 || !buffer)
        return 0;
    size_t n = std::min<size_t>(v.size(), size - 1);
    std::memcpy(buffer, v.data(), n);
    buffer[n] = 0;
    return static_cast<std::uint32_t>(n);
}

// Copies a double-NUL list; cut lists end in two NULs and give size - 2.
std::uint32_t copyList(const std::vector<std::string>& items, char* buffer, std::uint32_t size) {
    if (size == 0 || !buffer)
        return 0;
    std::string all;
    for (const auto& it : items) {
        all += it;
        all += '\0';
    }
    if (all.empty()) {
        buffer[0] = 0;
        if (size >= 2)
            buffer[1] = 0;
        return 0;
    }
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = 0;
        return static_cast<std::uint32_t>(all.size());
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

std::vector<std::string> namesOfSections(const Profile& p) {
    std::vector<std::string> out;
    for (const auto& l : p.lines)
        if (l.kind == Kind::Section)
            out.push_back(l.name);
    return out;
}

std::vector<std::string> namesOfKeys(const Profile& p, std::string_view section) {
    std::vector<std::string> out;
    size_t h = p.findSection(section);
    if (h == std::string::npos)
        return out;
    for (size_t i = h + 1, end = p.sectionEnd(h); i < end; ++i)
        if (p.lines[i].kind == Kind::Key)
            out.push_back(p.lines[i].name);
    return out;
}

std::vector<std::string> linesOfSection(const Profile& p, std::string_view section) {
    std::vector<std::string> out;
    size_t h = p.findSection(section);
    if (h == std::string::npos)
        return out;
    for (size_t i = h + 1, end = p.sectionEnd(h); i < end; ++i) {
        const Line& l = p.lines[i];
        if (l.kind != Kind::Key)
            continue;
        out.push_back(l.hasEquals ? l.name + "=" + l.value : l.name);
    }
    return out;
}

std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Exclusive lock on a side file in the runtime root, keyed by the INI file's
// absolute path; the INI file itself is replaced by rename, so it cannot
// carry the lock.
os::FileLock writeLock(const stdfs::path& native) {
    std::error_code ec;
    stdfs::path abs = stdfs::weakly_canonical(stdfs::absolute(native, ec), ec);
    if (ec)
        abs = native;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.lock", static_cast<unsigned long long>(fnv1a(abs.native())));
    os::FileLock lock;
    lock.open(runtimeDir("locks/ini") / name);
    return lock;
}

// A name or value that would add lines to the file.
bool breaksLine(const char* s) {
    return s && std::strpbrk(s, "\r\n") != nullptr;
}

const char kHex[] = "0123456789ABCDEF";

} // namespace

std::uint32_t getString(std::string_view file, const char* section, const char* key, const char* def,
                        char* buffer, std::uint32_t size) {
    if (size == 0 || !buffer)
        return 0;
    auto p = load(file);
    if (!section)
        return copyList(p ? namesOfSections(*p) : std::vector<std::string>{}, buffer, size);
    if (!key)
        return copyList(p ? namesOfKeys(*p, section) : std::vector<std::string>{}, buffer, size);
    if (p) {
        size_t h = p->findSection(section);
        if (h != std::string::npos) {
            size_t k = p->findKey(h, key);
            if (k != std::string::npos)
                return copyValue(unquote(p->lines[k].value), buffer, size);
        }
    }
    // The default loses its trailing blanks, as the Windows reader does.
    std::string_view d = def ? def : "";
    while (!d.empty() && d.back() == ' ')
        d.remove_suffix(1);
    return copyValue(d, buffer, size);
}

std::optional<std::string> readValue(std::string_view file, std::string_view section, std::string_view key) {
    auto p = load(file);
    if (!p)
        return std::nullopt;
    size_t h = p->findSection(section);
    if (h == std::string::npos)
        return std::nullopt;
    size_t k = p->findKey(h, key);
    if (k == std::string::npos)
        return std::nullopt;
    return unquote(p->lines[k].value);
}

int getInt(std::string_view file, std::string_view section, std::string_view key, int def) {
    auto v = readValue(file, section, key);
    if (!v || v->empty())
        return def;
    const char* s = v->c_str();
    while (*s == ' ' || *s == '\t')
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    // Wraps modulo 2^32 like the Windows reader on overlong numbers.
    std::uint32_t n = 0;
    while (*s >= '0' && *s <= '9')
        n = n * 10u + static_cast<std::uint32_t>(*s++ - '0');
    if (negative)
        n = 0u - n;
    return static_cast<int>(n);
}

std::uint32_t getSection(std::string_view file, std::string_view section, char* buffer, std::uint32_t size) {
    auto p = load(file);
    return copyList(p ? linesOfSection(*p, section) : std::vector<std::string>{}, buffer, size);
}

std::vector<std::string> sectionNames(std::string_view file) {
    auto p = load(file);
    return p ? namesOfSections(*p) : std::vector<std::string>{};
}

std::vector<std::string> keyNames(std::string_view file, std::string_view section) {
    auto p = load(file);
    return p ? namesOfKeys(*p, section) : std::vector<std::string>{};
}

std::vector<std::string> sectionLines(std::string_view file, std::string_view section) {
    auto p = load(file);
    return p ? linesOfSection(*p, section) : std::vector<std::string>{};
}

bool writeString(std::string_view file, const char* section, const char* key, const char* value) {
    if (!section)
        return false;
    // A line break would be written as is and turn into lines of its own.
    if (breaksLine(section) || breaksLine(key) || breaksLine(value))
        return false;
    stdfs::path native = fs::resolve(file);
    os::FileLock lock = writeLock(native);
    if (!lock.held())
        return false;

    auto data = fs::readNativeFile(native);
    if (!data && errno != ENOENT)
        return false;
    const bool deleting = !key || !value;
    if (!data && deleting)
        return true; // nothing to delete in a missing file
    Profile p = Profile::parse(data ? *data : std::string());
    const std::string before = p.serialize();

    if (!key) {
        // Every section of that name goes, with its lines.
        for (size_t h; (h = p.findSection(section)) != std::string::npos;)
            p.lines.erase(p.lines.begin() + static_cast<long>(h),
                          p.lines.begin() + static_cast<long>(p.sectionEnd(h)));
    } else {
        size_t h = p.findSection(section);
        if (!value) {
            if (h != std::string::npos) {
                size_t k = p.findKey(h, key);
                if (k != std::string::npos)
                    p.lines.erase(p.lines.begin() + static_cast<long>(k));
            }
        } else {
            const std::string nl = p.newline();
            if (h == std::string::npos) {
                if (!p.lines.empty() && p.lines.back().eol.empty())
                    p.lines.back().eol = nl;
                p.lines.push_back(Profile::classify("[" + std::string(section) + "]", nl));
                p.lines.push_back(Profile::classify(std::string(key) + "=" + value, nl));
            } else if (size_t k = p.findKey(h, key); k != std::string::npos) {
                Line& l = p.lines[k];
                l = Profile::classify(l.name + "=" + value, l.eol); // the key keeps its spelling
            } else {
                // New keys go after the section's last non-blank line, before blank lines that part it from
                // the next.
                size_t end = p.sectionEnd(h);
                size_t at = end;
                while (at > h + 1 && trim(p.lines[at - 1].text).empty())
                    --at;
                if (p.lines[at - 1].eol.empty())
                    p.lines[at - 1].eol = nl;
                p.lines.insert(p.lines.begin() + static_cast<long>(at),
                               Profile::classify(std::string(key) + "=" + value, nl));
            }
        }
    }
    std::string after = p.serialize();
    if (data && after == before)
        return true;
    return fs::writeNativeFileAtomic(native, after);
}

std::string encodeStruct(std::span<const std::byte> data) {
    std::string out;
    out.reserve(data.size() * 2 + 2);
    unsigned sum = 0;
    for (std::byte b : data) {
        unsigned v = std::to_integer<unsigned>(b);
        sum += v;
        out += kHex[v >> 4];
        out += kHex[v & 15];
    }
    out += kHex[(sum >> 4) & 15];
    out += kHex[sum & 15];
    return out;
}

bool decodeStruct(std::string_view text, std::span<std::byte> out) {
    if (text.size() != out.size() * 2 + 2)
        return false;
    unsigned sum = 0;
    std::vector<std::byte> bytes(out.size() + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int hi = text::hexDigitValue(text[2 * i]), lo = text::hexDigitValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<std::byte>(hi * 16 + lo);
        if (i < out.size())
            sum += static_cast<unsigned>(hi * 16 + lo);
    }
    if (std::to_integer<unsigned>(bytes.back()) != (sum & 0xFF))
        return false;
    std::copy(bytes.begin(), bytes.end() - 1, out.begin());
    return true;
}

bool getStruct(std::string_view file, std::string_view section, std::string_view key,
               std::span<std::byte> out) {
    auto v = readValue(file, section, key);
    return v && decodeStruct(*v, out);
}

bool writeStruct(std::string_view file, std::string_view section, std::string_view key,
                 std::span<const std::byte> data) {
    std::string s(section), k(key);
    return writeString(file, s.c_str(), k.c_str(), encodeStruct(data).c_str());
}

} // namespace plat::ini
