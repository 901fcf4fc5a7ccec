#pragma once
// Mutated description libraries for the property tests and the fuzz target:
// a sound library (INI or binary form) drawn from a small grammar, then
// damaged by byte mutations (flip, set, insert, delete and duplicate bytes;
// join and split lines; change header words, counts and lengths); and a
// judge that reads a library file by rules of its own, written from the INI
// layer's documented grammar and the binary form's layout, never through the
// library's reader or writer.

#include "modules/ts2d270/descriptions/desc_library_damage_testing.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace ts2d270::mutation {

using damage::Item;

// Choices: taken from `steer` (two bytes each) while it lasts, then from a
// generator seeded with `seed`.
class Choices {
  public:
    explicit Choices(std::uint32_t seed, std::string_view steer = {}) : rng_(seed), steer_(steer) {}
    unsigned below(unsigned n) {
        if (n == 0)
            return 0;
        if (at_ + 1 < steer_.size()) {
            const unsigned v = static_cast<unsigned char>(steer_[at_]) |
                               static_cast<unsigned>(static_cast<unsigned char>(steer_[at_ + 1])) << 8;
            at_ += 2;
            return v % n;
        }
        return static_cast<unsigned>(rng_() % n);
    }
    bool chance(unsigned percent) { return below(100) < percent; }

  private:
    std::mt19937 rng_;
    std::string_view steer_;
    std::size_t at_ = 0;
};

struct Sound {
    std::string bytes;
    bool binary = false;
    std::vector<Item> items;
    std::vector<std::size_t> lengthAt; // binary: the offsets of the length fields
};

inline std::string pieceText(Choices& c, int from, int to, bool blankEnds) {
    static const char* pieces[] = {"a", "B", "z",    "1",    "7",    " ",    "&",    "-",  "/",  ";", "=",
                                   "[", "]", "\xE8", "\xF8", "\x8E", "\xE9", "\xF9", "DN", "\"", "'", "x"};
    std::string out;
    const int n = from + static_cast<int>(c.below(static_cast<unsigned>(to - from + 1)));
    while (static_cast<int>(out.size()) < n)
        out += pieces[c.below(sizeof pieces / sizeof *pieces)];
    if (blankEnds)
        return out;
    // No blanks at the ends, no quotes around: a sound INI file written by
    // hand has none (the reader would trim or unquote them).
    while (!out.empty() && (out.back() == ' ' || out.back() == '"' || out.back() == '\''))
        out.back() = 'q';
    if (!out.empty() && (out.front() == ' ' || out.front() == '"' || out.front() == '\''))
        out.front() = 'p';
    return out;
}

inline std::string binaryString(const std::string& s) {
    return s.empty() ? std::string(1, '\0') : std::string(1, static_cast<char>(s.size() + 1)) + s + '\0';
}

// A sound library: every byte of it is read, every value reads back.
inline Sound soundLibrary(Choices& c) {
    Sound lib;
    lib.binary = c.chance(30);
    const int count = static_cast<int>(c.below(7));
    for (int i = 0; i < count; ++i) {
        Item item;
        item.type = static_cast<int>(c.below(9));
        // Names differ in their number, whatever the letter case.
        item.name = pieceText(c, 1, 8, lib.binary && c.chance(20)) + "#" + std::to_string(i);
        for (int j = static_cast<int>(c.below(5)); j > 0; --j)
            item.rows.push_back(pieceText(c, lib.binary ? 1 : 0, 24, lib.binary && c.chance(20)));
        lib.items.push_back(item);
    }
    if (lib.binary) {
        lib.bytes = std::string("CC270\x01\x00\xFF\xFF", 9);
        for (int i = 0; i < 100; ++i)
            lib.bytes += static_cast<char>(c.chance(50) ? 0 : c.below(256));
        for (const Item& item : lib.items) {
            std::string rows;
            for (const auto& r : item.rows)
                rows += binaryString(r);
            rows += '\0';
            lib.bytes += binaryString(item.name);
            lib.bytes += static_cast<char>(item.type);
            lib.lengthAt.push_back(lib.bytes.size());
            for (int b = 0; b < 4; ++b)
                lib.bytes += static_cast<char>((rows.size() >> (8 * b)) & 0xFF);
            lib.bytes += rows;
        }
        if (c.chance(80))
            lib.bytes += '\0';
        return lib;
    }
    static const char* ends[] = {"\r\n", "\n", "\r"};
    const unsigned style = c.below(10); // mostly CRLF, then LF, a lone CR, mixed
    const char* fileEnd = style < 6 ? ends[0] : style < 8 ? ends[1] : ends[2];
    auto line = [&](const std::string& text) {
        lib.bytes += text;
        lib.bytes += style == 9 ? ends[c.below(3)] : fileEnd;
    };
    if (c.chance(10))
        lib.bytes = "\xEF\xBB\xBF";
    if (c.chance(20))
        line("; " + pieceText(c, 0, 20, true));
    line("[ITEM_HEADER]");
    line("ITEM_NUM=" + std::to_string(count));
    const int own = c.chance(20) ? static_cast<int>(c.below(static_cast<unsigned>(count) + 1)) : -1;
    for (int i = 0; i < count; ++i) {
        if (i == own)
            line("[Pozn\xE1mky]"), line("autor=" + pieceText(c, 0, 10, false));
        const Item& item = lib.items[static_cast<std::size_t>(i)];
        line("[ITEM_" + std::to_string(i) + "]");
        if (c.chance(10))
            line("  ; " + pieceText(c, 0, 10, true));
        line("NAME=" + item.name);
        line("TYPE=" + std::to_string(item.type));
        line("TEXTROW_NUM=" + std::to_string(item.rows.size()));
        for (std::size_t j = 0; j < item.rows.size(); ++j)
            line("TEXTROW_" + std::to_string(j) + "=" + item.rows[j]);
        if (c.chance(15))
            line("AUTOR=" + pieceText(c, 0, 10, false));
        if (c.chance(10))
            line("");
    }
    return lib;
}

// 1 to 3 mutations of a sound library.
inline std::string mutate(const Sound& lib, Choices& c) {
    std::string b = lib.bytes;
    static const char interesting[] = {'\0', '\r', '\n', '[',    ']',    '=', ';',
                                       ' ',  '\t', '"',  '\xA0', '\xEF', 'x'};
    auto pos = [&](bool end) {
        return static_cast<std::size_t>(c.below(static_cast<unsigned>(b.size() + end)));
    };
    auto byte = [&] {
        return c.chance(70) ? interesting[c.below(sizeof interesting)] : static_cast<char>(c.below(256));
    };
    // A number as a count may be written: the wrapping, negative and zero ones among them.
    static const char* numbers[] = {"0", "-1", "4294967297", "1", "2", "99", "", "x", "2147483648"};
    for (int n = 1 + static_cast<int>(c.below(3)); n > 0; --n) {
        switch (c.below(10)) {
        case 0:
            if (!b.empty())
                b[pos(false)] ^= static_cast<char>(1 << c.below(8));
            break;
        case 1:
            if (!b.empty())
                b[pos(false)] = byte();
            break;
        case 2:
            b.insert(pos(true), 1, byte());
            break;
        case 3:
            if (!b.empty())
                b.erase(pos(false), 1);
            break;
        case 4:
            if (!b.empty()) {
                const std::size_t at = pos(false);
                const std::size_t len = 1 + c.below(16);
                b.insert(at, b.substr(at, len));
            }
            break;
        case 5: { // join two lines
            std::vector<std::size_t> breaks;
            for (std::size_t i = 0; i < b.size(); ++i)
                if (b[i] == '\n' || b[i] == '\r')
                    breaks.push_back(i);
            if (!breaks.empty()) {
                const std::size_t at = breaks[c.below(static_cast<unsigned>(breaks.size()))];
                b.erase(at, b.compare(at, 2, "\r\n") == 0 ? 2 : 1);
            }
            break;
        }
        case 6: // split a line
            b.insert(pos(true), c.chance(50) ? "\r\n" : "\n");
            break;
        case 7: // a header word: the binary header, a section's brackets
            if (lib.binary && b.size() >= 9) {
                b[c.below(9)] =
                    c.chance(50) ? static_cast<char>(c.below(256)) : static_cast<char>(b[c.below(9)] + 1);
            } else {
                std::vector<std::size_t> brackets;
                for (std::size_t i = 0; i < b.size(); ++i)
                    if (b[i] == '[' || b[i] == ']')
                        brackets.push_back(i);
                if (!brackets.empty()) {
                    const std::size_t at = brackets[c.below(static_cast<unsigned>(brackets.size()))];
                    if (c.chance(50))
                        b.erase(at, 1);
                    else
                        b.insert(at, c.chance(50) ? "\xEF\xBB\xBF" : "\xA0");
                }
            }
            break;
        case 8: { // a count: ITEM_NUM, TEXTROW_NUM, or a binary type byte
            if (lib.binary) {
                if (!lib.lengthAt.empty()) {
                    const std::size_t at =
                        lib.lengthAt[c.below(static_cast<unsigned>(lib.lengthAt.size()))] - 1;
                    if (at < b.size())
                        b[at] = static_cast<char>(c.chance(50) ? 9 : c.below(256));
                }
                break;
            }
            std::vector<std::size_t> counts;
            for (std::size_t at = b.find("_NUM="); at != std::string::npos; at = b.find("_NUM=", at + 1))
                counts.push_back(at + 5);
            if (counts.empty())
                break;
            const std::size_t at = counts[c.below(static_cast<unsigned>(counts.size()))];
            std::size_t end = at;
            while (end < b.size() && b[end] != '\r' && b[end] != '\n')
                ++end;
            b.replace(at, end - at, numbers[c.below(sizeof numbers / sizeof *numbers)]);
            break;
        }
        default: { // a length field of the binary form, or a value's length
            if (lib.binary && !lib.lengthAt.empty()) {
                const std::size_t at = lib.lengthAt[c.below(static_cast<unsigned>(lib.lengthAt.size()))];
                if (at + 4 <= b.size()) {
                    std::uint32_t l = 0;
                    for (int k = 0; k < 4; ++k)
                        l |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + k])) << (8 * k);
                    l = c.chance(80) ? l + c.below(9) - 4
                                     : static_cast<std::uint32_t>(c.below(65536)) << c.below(17);
                    for (int k = 0; k < 4; ++k)
                        b[at + k] = static_cast<char>((l >> (8 * k)) & 0xFF);
                }
            } else if (!lib.binary) {
                const std::size_t eq = b.find('=', pos(false));
                if (eq != std::string::npos)
                    b.insert(eq + 1, std::string(250 + c.below(20), 'w'));
            }
            break;
        }
        }
    }
    return b;
}

// ---- the judge ----

// What a library file holds by the rules of its forms.
struct Judged {
    bool binary = false;
    bool whole = true;       // every byte accounted for
    std::vector<Item> items; // what a read gives, as far as it reads
    bool lacks = false;      // the file holds what the items lack (a section or key not taken, a value cut)
    bool valuesWritable = true; // every item can be written so that a read gives it back
    // INI: the lines with their endings, and for each the section it stands in (-1 before the first).
    std::vector<std::string> lines;
    std::vector<int> sectionOf;
    std::vector<std::string> sectionNames;
    std::vector<bool> sectionIsItem; // the section an item is read from
};

inline std::string foldAscii(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

inline std::string unquoted(std::string v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// The integer reader: blanks, a sign, digits, wrapping modulo 2^32; `def` when empty or missing.
inline int integerOf(const std::string* v, int def) {
    if (!v || v->empty())
        return def;
    std::size_t i = 0;
    while (i < v->size() && ((*v)[i] == ' ' || (*v)[i] == '\t'))
        ++i;
    bool minus = false;
    if (i < v->size() && ((*v)[i] == '+' || (*v)[i] == '-'))
        minus = (*v)[i++] == '-';
    std::uint32_t n = 0;
    for (; i < v->size() && (*v)[i] >= '0' && (*v)[i] <= '9'; ++i)
        n = n * 10u + static_cast<std::uint32_t>((*v)[i] - '0');
    return static_cast<int>(minus ? 0u - n : n);
}

inline bool writableItem(const Item& item) {
    if (item.name.empty() || item.type < 0 || item.type > 8 || item.name.size() > 259)
        return false;
    auto fine = [](const std::string& v) {
        return v.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
    };
    if (!fine(item.name))
        return false;
    for (const auto& r : item.rows)
        if (!fine(r) || r.size() > 259)
            return false;
    return true;
}

inline Judged judgeBinary(std::string_view b) {
    Judged j;
    j.binary = true;
    std::size_t p = 109;
    if (b.size() < p)
        return j.whole = false, j;
    // A string: length n, n bytes whose last and only zero ends it.
    auto str = [&](std::string& out) {
        if (p >= b.size())
            return false;
        const std::size_t n = static_cast<unsigned char>(b[p]);
        if (n == 0) {
            out.clear();
            ++p;
            return true;
        }
        if (p + 1 + n > b.size())
            return false;
        const std::string_view s = b.substr(p + 1, n);
        if (s.back() != '\0' || s.find('\0') != n - 1)
            return false;
        out.assign(s.substr(0, n - 1));
        p += 1 + n;
        return true;
    };
    auto finish = [&](bool whole) {
        j.whole = whole;
        for (const Item& item : j.items)
            j.valuesWritable = j.valuesWritable && writableItem(item);
        j.lacks = !j.valuesWritable;
        return j;
    };
    if (p == b.size())
        return finish(true);
    while (true) {
        std::string name;
        if (!str(name))
            return finish(false);
        if (name.empty())
            return finish(p == b.size());
        if (p + 5 > b.size())
            return finish(false);
        Item item;
        item.name = name;
        item.type = static_cast<signed char>(b[p]);
        std::uint32_t l = 0;
        for (int k = 0; k < 4; ++k)
            l |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[p + 1 + k])) << (8 * k);
        p += 5;
        const std::uint64_t end = p + static_cast<std::uint64_t>(l);
        std::string row;
        while (true) {
            if (!str(row)) {
                j.items.push_back(item);
                return finish(false);
            }
            if (row.empty())
                break;
            if (p > end) {
                j.items.push_back(item);
                return finish(false);
            }
            item.rows.push_back(row);
        }
        j.items.push_back(item);
        if (p > end)
            return finish(p == b.size() || (p + 1 == b.size() && b[p] == '\0'));
        if (p == b.size())
            return finish(true);
    }
}

inline Judged judgeIni(std::string_view b) {
    Judged j;
    if (b.substr(0, 3) == "\xEF\xBB\xBF")
        b.remove_prefix(3);
    struct Line {
        std::string text;
        int kind = 0; // 0 blank or comment, 1 header, 2 key
        std::string name, value;
        bool equals = false;
    };
    std::vector<Line> lines;
    std::vector<std::size_t> headers;
    std::size_t i = 0;
    while (i < b.size()) {
        std::size_t e = i;
        while (e < b.size() && b[e] != '\r' && b[e] != '\n')
            ++e;
        const std::size_t eol = e < b.size() ? (b.substr(e, 2) == "\r\n" ? 2 : 1) : 0;
        Line l;
        l.text = std::string(b.substr(i, e - i));
        j.lines.push_back(std::string(b.substr(i, e - i + eol)));
        i = e + eol;
        const std::string t = damage::trimmed(l.text);
        if (l.text.find('\0') != std::string::npos)
            j.whole = false;
        if (t.empty() || t[0] == ';') {
            l.kind = 0;
        } else if (t[0] == '[' && t.find(']') != std::string::npos) {
            l.kind = 1;
            l.name = damage::trimmed(t.substr(1, t.rfind(']') - 1));
            headers.push_back(lines.size());
            j.sectionNames.push_back(l.name);
        } else {
            l.kind = 2;
            const std::size_t eq = t.find('=');
            l.equals = eq != std::string::npos;
            l.name = damage::trimmed(t.substr(0, eq));
            l.value = l.equals ? unquoted(damage::trimmed(t.substr(eq + 1))) : std::string();
            if (!l.equals || l.name.starts_with('['))
                j.whole = false;
        }
        j.sectionOf.push_back(static_cast<int>(headers.size()) - 1);
        lines.push_back(l);
    }
    j.sectionIsItem.assign(headers.size(), false);
    auto body = [&](std::size_t s) {
        std::vector<const Line*> out;
        for (std::size_t k = headers[s] + 1; k < lines.size() && lines[k].kind != 1; ++k)
            out.push_back(&lines[k]);
        return out;
    };
    auto first = [&](const std::vector<const Line*>& lines, const std::string& key) -> const Line* {
        for (const Line* l : lines)
            if (l->kind == 2 && foldAscii(l->name) == foldAscii(key))
                return l;
        return nullptr;
    };
    // The item sections: "ITEM_<i>", the first of each number, in the order of the numbers.
    std::vector<std::pair<long long, std::size_t>> numbered;
    std::vector<std::string> seen;
    for (std::size_t s = 0; s < headers.size(); ++s) {
        const std::string name = foldAscii(j.sectionNames[s]);
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        seen.push_back(name);
        if (!damage::itemSectionName(name) || name.size() > 15)
            continue;
        const long long n = std::stoll(name.substr(5));
        if (n <= 2147483647)
            numbered.push_back({n, s});
    }
    std::sort(numbered.begin(), numbered.end());
    for (const auto& [n, s] : numbered) {
        const auto lines = body(s);
        Item item;
        const Line* name = first(lines, "NAME");
        item.name = name ? name->value.substr(0, 259) : std::string();
        const Line* type = first(lines, "TYPE");
        item.type = integerOf(type ? &type->value : nullptr, 0);
        if (item.name.empty() || item.type < 0 || item.type > 8)
            continue;
        j.sectionIsItem[s] = true;
        int rowKeys = 0;
        for (const Line* l : lines)
            rowKeys += l->kind == 2 && l->name.size() > 8 && foldAscii(l->name).rfind("TEXTROW_", 0) == 0 &&
                       foldAscii(l->name) != "TEXTROW_NUM";
        const Line* count = first(lines, "TEXTROW_NUM");
        const int rows = std::min(integerOf(count ? &count->value : nullptr, 0), rowKeys);
        std::vector<const Line*> taken = {name, type, count};
        for (int r = 0; r < rows; ++r) {
            const Line* row = first(lines, "TEXTROW_" + std::to_string(r));
            item.rows.push_back(row ? row->value.substr(0, 259) : std::string());
            taken.push_back(row);
            j.lacks = j.lacks || (row && row->value.size() > 259);
        }
        j.lacks = j.lacks || name->value.size() > 259;
        // Keys of the item that the read does not take.
        for (const Line* l : lines) {
            const std::string k = foldAscii(l->name);
            const bool itemKey =
                l->kind == 2 && (k == "NAME" || k == "TYPE" || (k.size() > 8 && k.rfind("TEXTROW_", 0) == 0));
            if (itemKey && std::find(taken.begin(), taken.end(), l) == taken.end())
                j.lacks = true;
        }
        j.items.push_back(item);
    }
    // Sections that look like items and are not read as one.
    for (std::size_t s = 0; s < headers.size(); ++s) {
        const std::string name = foldAscii(j.sectionNames[s]);
        if (!j.sectionIsItem[s] && name.size() > 4 && name.rfind("ITEM", 0) == 0 && name != "ITEM_HEADER")
            j.lacks = true;
    }
    return j;
}

inline Judged judge(std::string_view bytes) {
    if (bytes.substr(0, 9) == std::string_view("CC270\x01\x00\xFF\xFF", 9))
        return judgeBinary(bytes);
    return judgeIni(bytes);
}

inline bool sameItems(const std::vector<Item>& a, const std::vector<Item>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].rows != b[i].rows)
            return false;
    return true;
}

// The lines of an INI file outside the sections whose index is in `changed`
// and outside the header's item count line, with their line ends: what a
// change of some items must leave as it stood.
inline std::vector<std::string> linesOutside(const Judged& j, const std::vector<bool>& changed) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < j.lines.size(); ++i) {
        const int s = j.sectionOf[i];
        if (s >= 0 && changed[static_cast<std::size_t>(s)])
            continue;
        const std::string t = damage::trimmed(j.lines[i].substr(0, j.lines[i].find_first_of("\r\n")));
        if (s >= 0 && foldAscii(j.sectionNames[static_cast<std::size_t>(s)]) == "ITEM_HEADER" &&
            foldAscii(damage::trimmed(t.substr(0, t.find('=')))) == "ITEM_NUM")
            continue;
        out.push_back(j.lines[i]);
    }
    return out;
}

// The item sections ("ITEM_<i>") of `j` whose first NAME reads as one of `names`.
inline std::vector<bool> sectionsNamed(const Judged& j, const std::vector<std::string>& names) {
    std::vector<bool> out(j.sectionNames.size(), false);
    std::vector<bool> named(j.sectionNames.size(), false);
    for (std::size_t i = 0; i < j.lines.size(); ++i) {
        const int s = j.sectionOf[i];
        if (s < 0 || named[static_cast<std::size_t>(s)] ||
            !damage::itemSectionName(j.sectionNames[static_cast<std::size_t>(s)]))
            continue;
        const std::string t = damage::trimmed(j.lines[i].substr(0, j.lines[i].find_first_of("\r\n")));
        const auto eq = t.find('=');
        if (eq == std::string::npos || t.starts_with('[') ||
            foldAscii(damage::trimmed(t.substr(0, eq))) != "NAME")
            continue;
        named[static_cast<std::size_t>(s)] = true;
        // As a read takes it: 259 bytes at most.
        const std::string name = unquoted(damage::trimmed(t.substr(eq + 1))).substr(0, 259);
        out[static_cast<std::size_t>(s)] = std::find(names.begin(), names.end(), name) != names.end();
    }
    return out;
}

// Byte for byte: the lines of `before` outside the sections of the items
// named `changed` stand in `after` as they stood (text, line end, order),
// outside those sections and the sections of the items named `added`; the
// header's item count aside, the header itself when `before` had none, and a
// line end given to the last line when it had none.
// Empty when they do; else the first line that differs, escaped.
inline std::string outsideDifference(std::string_view before, const Judged& was, std::string_view after,
                                     const Judged& now, const std::vector<std::string>& changed,
                                     const std::vector<std::string>& added) {
    if (before.starts_with("\xEF\xBB\xBF") != after.starts_with("\xEF\xBB\xBF"))
        return "the byte order mark";
    std::vector<std::string> changedAfter = changed;
    changedAfter.insert(changedAfter.end(), added.begin(), added.end());
    auto outsideBefore = linesOutside(was, sectionsNamed(was, changed));
    auto changedNow = sectionsNamed(now, changedAfter);
    const bool hadHeader = std::any_of(was.sectionNames.begin(), was.sectionNames.end(),
                                       [](const std::string& n) { return foldAscii(n) == "ITEM_HEADER"; });
    if (!hadHeader)
        for (std::size_t s = 0; s < now.sectionNames.size(); ++s)
            changedNow[s] = changedNow[s] || foldAscii(now.sectionNames[s]) == "ITEM_HEADER";
    auto outsideAfter = linesOutside(now, changedNow);
    // The file's last line without a line end gets one when a line must follow it.
    auto lineEnded = [](std::string_view l) { return l.ends_with('\n') || l.ends_with('\r'); };
    if (!outsideBefore.empty() && !lineEnded(outsideBefore.back()) &&
        outsideAfter.size() >= outsideBefore.size()) {
        std::string& last = outsideAfter[outsideBefore.size() - 1];
        for (const char* eol : {"\r\n", "\n", "\r"})
            if (last == outsideBefore.back() + eol)
                last = outsideBefore.back();
    }
    if (outsideBefore == outsideAfter)
        return {};
    auto escaped = [](std::string_view l) {
        std::string out;
        for (const unsigned char ch : l)
            out += ch >= 32 && ch < 127 ? std::string(1, static_cast<char>(ch))
                   : ch == '\r'         ? std::string("\\r")
                   : ch == '\n'         ? std::string("\\n")
                                        : "\\x" + std::string(1, "0123456789ABCDEF"[ch >> 4]) +
                                      std::string(1, "0123456789ABCDEF"[ch & 15]);
        return out;
    };
    std::size_t k = 0;
    while (k < outsideBefore.size() && k < outsideAfter.size() && outsideBefore[k] == outsideAfter[k])
        ++k;
    return "line " + std::to_string(k + 1) + " outside: \"" +
           (k < outsideBefore.size() ? escaped(outsideBefore[k]) : std::string("<none>")) + "\" became \"" +
           (k < outsideAfter.size() ? escaped(outsideAfter[k]) : std::string("<none>")) + "\"";
}

} // namespace ts2d270::mutation
