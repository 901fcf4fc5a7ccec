#pragma once
// Damaged description libraries for the tests and the fuzz target: a seeded
// generator that makes a valid library (INI or binary form) and damages it
// the ways users' hands and older versions do, and the judge of what a save,
// a delete or a merge must keep. The judge reads the INI form with rules of
// its own, taken from the profile functions' documentation: it does not use
// the library's reader or writer, so a fault shared by them shows.

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace ts2d270::damage {

// One item as the generator made it.
struct Item {
    int type = 0;
    std::string name;
    std::vector<std::string> rows;
};

// The kinds of damage, each a column of the report.
enum class Kind {
    duplicateSection, // "[ITEM_3]" twice
    leadingZero,      // "[ITEM_03]"
    spaceInName,      // "[ITEM 3]"
    userSection,      // a section of the user's own
    comments,         // ";" lines here and there
    typeOutOfRange,   // TYPE 9, -1, 12
    emptyName,        // NAME= or no NAME
    rowsBeyondCount,  // TEXTROW_<j> at and beyond TEXTROW_NUM
    droppedSection,   // an item section gone
    droppedKey,       // TYPE, TEXTROW_NUM or a row key gone
    userKey,          // a key of the user's own in a section
    longRow,          // a row over 259 characters
    brokenHeader,     // "[ITEM_4" without "]"
    header,           // ITEM_NUM wrong, not a number, gone; the header twice or gone
    order,            // sections in another order
    lineEnds,         // LF, a lone CR, mixed
    bom,              // a UTF-8 byte order mark
    binaryLengthOff,  // an item's length field a few bytes off
    binaryTruncated,  // the file cut anywhere after its header
    binaryType,       // a type byte outside 0..8
    binaryNoEndMark,  // no end mark
    count
};

inline const char* kindName(Kind k) {
    static const char* names[] = {"duplicate section",
                                  "ITEM_03",
                                  "ITEM 3",
                                  "user's section",
                                  "comment lines",
                                  "TYPE out",
                                  "empty NAME",
                                  "rows beyond count",
                                  "section dropped",
                                  "key dropped",
                                  "user's key",
                                  "row over 259",
                                  "header without ]",
                                  "item count",
                                  "section order",
                                  "line ends",
                                  "BOM",
                                  "binary length off",
                                  "binary truncated",
                                  "binary type out",
                                  "binary no end mark"};
    return names[static_cast<int>(k)];
}

struct Library {
    std::string bytes;
    bool binary = false;
    std::vector<Kind> kinds;
    // Whether a section or row a read cannot take as an item is in the file
    // (a merge from it must say so). INI form only.
    bool hidesItems = false;
    // Whether a line is none of a section header, "key=value", a comment or blank.
    bool unreadLine = false;
    // Binary form: the items wholly within the file, and whether it ends
    // inside an item (whose rest a merge from it must say it lacks).
    std::vector<Item> held;
    bool endsInsideItem = false;
};

class Generator {
  public:
    explicit Generator(std::uint32_t seed) : rng_(seed), seed_(seed) {}

    int below(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return below(100) < percent; }

    std::string text(int from, int to) {
        static const char* pieces[] = {"a", "b", "K", "z", "1", "7", " ", "&", "-",  "/",
                                       ";", "=", "č", "ř", "Ž", "é", "ů", "x", "DN", "&N"};
        std::string out;
        const int n = from + below(to - from + 1);
        while (static_cast<int>(out.size()) < n)
            out += pieces[below(20)];
        // No blanks at the ends and no quotes around: the INI form trims and unquotes them.
        while (!out.empty() && out.back() == ' ')
            out.back() = 'q';
        if (!out.empty() && out.front() == ' ')
            out.front() = 'p';
        return out;
    }

    std::vector<Item> items(int from, int to, const std::string& prefix) {
        std::vector<Item> out;
        const int n = from + below(to - from + 1);
        for (int i = 0; i < n; ++i) {
            Item item;
            item.type = below(9);
            item.name = prefix + std::to_string(seed_ % 1000) + "-" + std::to_string(i);
            const int rows = below(5);
            for (int j = 0; j < rows; ++j)
                item.rows.push_back(chance(10) ? std::string() : text(1, 30));
            out.push_back(item);
        }
        return out;
    }

    Library make() { return chance(25) ? binary() : ini(); }

    // A number as the INI reader takes it: blanks, a sign, the digits up to
    // the first other character; none is `def`.
    static long long leadingNumber(const std::string* value, long long def) {
        if (!value)
            return def;
        std::size_t i = value->find_first_not_of(" \t");
        if (i == std::string::npos)
            return def;
        const bool minus = (*value)[i] == '-';
        i += (*value)[i] == '-' || (*value)[i] == '+';
        long long n = 0;
        for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9' && n < 1000000; ++i)
            n = n * 10 + ((*value)[i] - '0');
        return minus ? -n : n;
    }

  private:
    struct Section {
        std::string header;
        std::vector<std::string> lines;
        int item = -1; // the generated item it holds
    };

    static std::string itemHeader(int i) { return "[ITEM_" + std::to_string(i) + "]"; }

    Library ini() {
        Library lib;
        std::vector<Item> made = items(1, 8, "Položka ");
        std::vector<std::string> prelude;
        std::vector<Section> sections;
        sections.push_back({"[ITEM_HEADER]", {"ITEM_NUM=" + std::to_string(made.size())}});
        for (std::size_t i = 0; i < made.size(); ++i) {
            Section s{itemHeader(static_cast<int>(i)), {}, static_cast<int>(i)};
            s.lines.push_back("NAME=" + made[i].name);
            s.lines.push_back("TYPE=" + std::to_string(made[i].type));
            s.lines.push_back("TEXTROW_NUM=" + std::to_string(made[i].rows.size()));
            for (std::size_t j = 0; j < made[i].rows.size(); ++j)
                s.lines.push_back("TEXTROW_" + std::to_string(j) + "=" + made[i].rows[j]);
            sections.push_back(s);
        }
        auto anyItem = [&]() -> Section* {
            std::vector<Section*> found;
            for (auto& s : sections)
                if (s.item >= 0)
                    found.push_back(&s);
            return found.empty() ? nullptr : found[below(static_cast<int>(found.size()))];
        };
        auto keyAt = [](Section& s, const std::string& key) {
            for (std::size_t i = 0; i < s.lines.size(); ++i)
                if (s.lines[i].rfind(key + "=", 0) == 0)
                    return static_cast<int>(i);
            return -1;
        };
        bool crlfOnly = true;
        bool withBom = false;
        const int damages = 1 + below(3);
        for (int d = 0; d < damages; ++d) {
            const auto kind = static_cast<Kind>(below(static_cast<int>(Kind::binaryLengthOff)));
            Section* s = anyItem();
            if (!s && kind != Kind::userSection && kind != Kind::comments && kind != Kind::header &&
                kind != Kind::lineEnds && kind != Kind::bom)
                continue;
            lib.kinds.push_back(kind);
            switch (kind) {
            case Kind::duplicateSection: {
                Section copy = *s;
                if (chance(70)) // most often another item under the same number
                    copy.lines[0] = "NAME=Skrytá " + text(1, 8);
                copy.item = -1;
                sections.insert(sections.begin() + 1 + below(static_cast<int>(sections.size())), copy);
                break;
            }
            case Kind::leadingZero:
                s->header = "[ITEM_0" + s->header.substr(6);
                s->item = -1;
                break;
            case Kind::spaceInName:
                s->header[5] = ' ';
                s->item = -1;
                break;
            case Kind::userSection: {
                Section own{"[Poznámky " + text(1, 6) + "]", {"; " + text(0, 20), "autor=" + text(1, 10)}};
                if (chance(50)) {
                    own.lines.push_back(text(1, 10)); // a key without "=", unless it reads as another kind
                    const std::string& l = own.lines.back();
                    lib.unreadLine = lib.unreadLine || (l[0] != ';' && l.find('=') == std::string::npos &&
                                                        !(l[0] == '[' && l.find(']') != std::string::npos));
                }
                sections.insert(sections.begin() + below(static_cast<int>(sections.size()) + 1), own);
                break;
            }
            case Kind::comments:
                for (int n = 1 + below(3); n > 0; --n) {
                    const std::string line = (chance(50) ? ";" : "  ; ") + text(0, 20);
                    const int at = below(static_cast<int>(sections.size()) + 1);
                    if (at == static_cast<int>(sections.size()))
                        prelude.push_back(line);
                    else
                        sections[at].lines.insert(sections[at].lines.begin() +
                                                      below(static_cast<int>(sections[at].lines.size()) + 1),
                                                  line);
                }
                break;
            case Kind::typeOutOfRange:
                if (int at = keyAt(*s, "TYPE"); at >= 0) {
                    static const char* types[] = {"9", "-1", "12", "255"};
                    s->lines[at] = std::string("TYPE=") + types[below(4)];
                    s->item = -1;
                }
                break;
            case Kind::emptyName:
                if (int at = keyAt(*s, "NAME"); at >= 0) {
                    if (chance(50))
                        s->lines[at] = "NAME=";
                    else
                        s->lines.erase(s->lines.begin() + at);
                    s->item = -1;
                }
                break;
            case Kind::rowsBeyondCount: {
                const std::size_t rows = made[s->item].rows.size();
                for (int n = 1 + below(2); n > 0; --n)
                    s->lines.push_back("TEXTROW_" + std::to_string(rows + static_cast<std::size_t>(n) - 1) +
                                       "=" + text(1, 20));
                break;
            }
            case Kind::droppedSection:
                sections.erase(sections.begin() + (s - sections.data()));
                break;
            case Kind::droppedKey: {
                const int at = 1 + below(static_cast<int>(s->lines.size()) - 1);
                if (at < static_cast<int>(s->lines.size()))
                    s->lines.erase(s->lines.begin() + at);
                break;
            }
            case Kind::userKey: {
                Section& to = sections[below(static_cast<int>(sections.size()))];
                to.lines.insert(to.lines.begin() + below(static_cast<int>(to.lines.size()) + 1),
                                "POZNAMKA=" + text(0, 20));
                break;
            }
            case Kind::longRow:
                if (int at = keyAt(*s, "TEXTROW_0"); at >= 0) {
                    s->lines[at] = "TEXTROW_0=" + text(260, 400);
                    s->item = -1;
                }
                break;
            case Kind::brokenHeader:
                s->header.pop_back();
                s->item = -1;
                break;
            case Kind::header: {
                auto at = std::find_if(sections.begin(), sections.end(),
                                       [](const Section& h) { return h.header == "[ITEM_HEADER]"; });
                if (at == sections.end())
                    break;
                switch (below(5)) {
                case 0:
                    at->lines = {"ITEM_NUM=" + std::to_string(below(20))};
                    break;
                case 1:
                    at->lines = {"ITEM_NUM=" + text(1, 5)};
                    break;
                case 2:
                    at->lines.clear();
                    break;
                case 3:
                    sections.erase(at);
                    break;
                default:
                    sections.push_back({"[ITEM_HEADER]", {"ITEM_NUM=" + std::to_string(below(20))}});
                }
                break;
            }
            case Kind::order:
                std::shuffle(sections.begin(), sections.end(), rng_);
                break;
            case Kind::lineEnds:
                crlfOnly = false;
                break;
            case Kind::bom:
                withBom = true;
                break;
            default:
                break;
            }
        }
        lib.hidesItems = hidesItems(sections);
        static const char* ends[] = {"\r\n", "\n", "\r"};
        const int fileEnd = crlfOnly ? 0 : below(3);
        auto end = [&]() { return crlfOnly ? ends[0] : chance(70) ? ends[fileEnd] : ends[below(3)]; };
        if (withBom)
            lib.bytes = "\xEF\xBB\xBF";
        for (const auto& l : prelude)
            lib.bytes += l + end();
        for (const auto& s : sections) {
            lib.bytes += s.header + end();
            for (const auto& l : s.lines)
                lib.bytes += l + end();
        }
        return lib;
    }

    // Whether a section that looks like an item ("ITEM" and more, not the
    // header) is not read as one: another spelling than "ITEM_<i>", not the
    // first of its number, its header without "]", an empty name, a type
    // outside 0..8; or a row read is longer than a read takes (259).
    static bool hidesItems(const std::vector<Section>& sections);

    static std::string binaryString(const std::string& s) {
        return s.empty() ? std::string(1, '\0') : std::string(1, static_cast<char>(s.size() + 1)) + s + '\0';
    }

    Library binary() {
        Library lib;
        lib.binary = true;
        std::vector<Item> made = items(1, 7, "Binární ");
        std::string out = std::string("CC270\x01\x00\xFF\xFF", 9) + std::string(100, '\x20');
        std::vector<std::size_t> starts, ends;
        int lengthOff = 0, badType = -1;
        std::size_t cut = std::string::npos;
        bool endMark = true;
        const int damages = 1 + below(2);
        for (int d = 0; d < damages; ++d) {
            const auto kind = static_cast<Kind>(static_cast<int>(Kind::binaryLengthOff) + below(4));
            lib.kinds.push_back(kind);
            if (kind == Kind::binaryLengthOff)
                lengthOff = (1 + below(4)) * (chance(50) ? -1 : 1);
            else if (kind == Kind::binaryType)
                badType = below(static_cast<int>(made.size()));
            else if (kind == Kind::binaryNoEndMark)
                endMark = false;
            else
                cut = 0; // decided once the length is known
        }
        const int offItem = below(static_cast<int>(made.size()));
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (static_cast<int>(i) == badType) {
                static const int types[] = {9, -1, 100, -128};
                made[i].type = types[below(4)];
            }
            std::string rows;
            for (const auto& r : made[i].rows)
                rows += binaryString(r.empty() ? std::string("-") : r);
            for (auto& r : made[i].rows)
                if (r.empty())
                    r = "-"; // an empty row would end the item
            rows += '\0';
            std::uint32_t length = static_cast<std::uint32_t>(rows.size());
            if (static_cast<int>(i) == offItem)
                length = static_cast<std::uint32_t>(static_cast<int>(length) + lengthOff);
            out += binaryString(made[i].name);
            out += static_cast<char>(made[i].type);
            for (int b = 0; b < 4; ++b)
                out += static_cast<char>((length >> (8 * b)) & 0xFF);
            out += rows;
            starts.push_back(ends.empty() ? 109 : ends.back());
            ends.push_back(out.size());
        }
        if (endMark)
            out += '\0';
        if (cut == 0)
            cut = 109 + static_cast<std::size_t>(below(static_cast<int>(out.size()) - 109 + 1));
        if (cut != std::string::npos)
            out.resize(cut);
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (ends[i] <= out.size())
                lib.held.push_back(made[i]);
            lib.endsInsideItem = lib.endsInsideItem || (starts[i] < out.size() && out.size() < ends[i]);
        }
        lib.bytes = out;
        return lib;
    }

    std::mt19937 rng_;
    std::uint32_t seed_;
};

inline bool Generator::hidesItems(const std::vector<Section>& sections) {
    std::vector<std::string> seen;
    for (const auto& s : sections) {
        if (s.header.find(']') == std::string::npos)
            return true;
        const std::string name = s.header.substr(1, s.header.find(']') - 1);
        if (name.rfind("ITEM", 0) != 0 || name == "ITEM_HEADER")
            continue;
        const std::string digits = name.size() > 5 ? name.substr(5) : std::string();
        if (name.rfind("ITEM_", 0) != 0 || digits.empty() ||
            digits.find_first_not_of("0123456789") != std::string::npos ||
            (digits[0] == '0' && digits.size() > 1) ||
            std::find(seen.begin(), seen.end(), digits) != seen.end())
            return true;
        seen.push_back(digits);
        auto value = [&](const std::string& key, std::string& out) -> const std::string* {
            for (const auto& l : s.lines)
                if (l.rfind(key + "=", 0) == 0) {
                    out = l.substr(key.size() + 1);
                    return &out;
                }
            return nullptr;
        };
        std::string v;
        if (!value("NAME", v) || v.empty())
            return true;
        const long long type = leadingNumber(value("TYPE", v), 0);
        if (type < 0 || type > 8)
            return true;
        long long rowKeys = 0;
        for (const auto& l : s.lines)
            rowKeys += l.rfind("TEXTROW_", 0) == 0 && l.rfind("TEXTROW_NUM=", 0) != 0;
        const long long rows = std::min(leadingNumber(value("TEXTROW_NUM", v), 0), rowKeys);
        for (long long j = 0; j < rows; ++j)
            if (value("TEXTROW_" + std::to_string(j), v) && v.size() > 259)
                return true;
        // A key of the item the read does not take: a second one, or a row beyond the count.
        std::vector<std::string> taken = {"NAME=", "TYPE=", "TEXTROW_NUM="};
        for (long long j = 0; j < rows; ++j)
            taken.push_back("TEXTROW_" + std::to_string(j) + "=");
        for (const auto& l : s.lines) {
            auto at = std::find_if(taken.begin(), taken.end(),
                                   [&](const std::string& k) { return !k.empty() && l.rfind(k, 0) == 0; });
            if (at != taken.end())
                at->clear();
            else if (l.rfind("NAME=", 0) == 0 || l.rfind("TYPE=", 0) == 0 || l.rfind("TEXTROW_", 0) == 0)
                return true;
        }
    }
    return false;
}

// A sound INI library of the items.
inline std::string iniText(const std::vector<Item>& items) {
    std::string out = "[ITEM_HEADER]\r\nITEM_NUM=" + std::to_string(items.size()) + "\r\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += "[ITEM_" + std::to_string(i) + "]\r\nNAME=" + items[i].name +
               "\r\nTYPE=" + std::to_string(items[i].type) +
               "\r\nTEXTROW_NUM=" + std::to_string(items[i].rows.size()) + "\r\n";
        for (std::size_t j = 0; j < items[i].rows.size(); ++j)
            out += "TEXTROW_" + std::to_string(j) + "=" + items[i].rows[j] + "\r\n";
    }
    return out;
}

// ---- the judge ----

// An INI file by the documented rules: a UTF-8 byte order mark is no line;
// CRLF, LF and a lone CR end lines; a line that is "[" ... "]" after blanks
// heads a section; every other line belongs to the section above it.
struct IniSection {
    std::string name; // trimmed, as written
    std::vector<std::string> lines;
};
struct IniFile {
    std::vector<std::string> prelude;
    std::vector<IniSection> sections;
};

inline std::string trimmed(std::string_view s) {
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos)
        return {};
    return std::string(s.substr(a, s.find_last_not_of(" \t") - a + 1));
}

inline std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

inline IniFile parseIni(std::string_view bytes) {
    IniFile f;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t e = i;
        while (e < bytes.size() && bytes[e] != '\r' && bytes[e] != '\n')
            ++e;
        const std::string line(bytes.substr(i, e - i));
        i = e + (bytes.substr(e, 2) == "\r\n" ? 2 : 1);
        const std::string t = trimmed(line);
        if (!t.empty() && t[0] == '[' && t.find(']') != std::string::npos) {
            f.sections.push_back({trimmed(t.substr(1, t.rfind(']') - 1)), {}});
            continue;
        }
        if (t.empty())
            continue; // blank lines carry nothing
        (f.sections.empty() ? f.prelude : f.sections.back().lines).push_back(line);
    }
    return f;
}

// A value as the reader takes it: one pair of equal quotes around it taken off.
inline std::string withoutQuotes(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// The first value of a key in a section's lines ("key=value", trimmed and unquoted, case ignored).
inline const std::string* firstValue(const IniSection& s, const std::string& key, std::string& out) {
    for (const auto& l : s.lines) {
        const std::string t = trimmed(l);
        const auto eq = t.find('=');
        if (t.empty() || t[0] == ';' || eq == std::string::npos)
            continue;
        if (upper(trimmed(t.substr(0, eq))) == upper(key)) {
            out = withoutQuotes(trimmed(t.substr(eq + 1)));
            return &out;
        }
    }
    return nullptr;
}

// "ITEM_<i>" with i written without sign or leading zero.
inline bool itemSectionName(const std::string& name) {
    const std::string u = upper(name);
    if (u.size() < 6 || u.rfind("ITEM_", 0) != 0 || (u[5] == '0' && u.size() > 6))
        return false;
    return u.find_first_not_of("0123456789", 5) == std::string::npos;
}

// Whether a section holds the item with these values as its first keys.
inline bool holdsItem(const IniSection& s, const Item& item) {
    std::string v;
    if (!itemSectionName(s.name) || !firstValue(s, "NAME", v) || v != item.name ||
        !firstValue(s, "TYPE", v) || v != std::to_string(item.type) || !firstValue(s, "TEXTROW_NUM", v) ||
        v != std::to_string(item.rows.size()))
        return false;
    for (std::size_t j = 0; j < item.rows.size(); ++j)
        if (!firstValue(s, "TEXTROW_" + std::to_string(j), v) || v != item.rows[j])
            return false;
    return true;
}

inline bool containsAll(std::vector<std::string> have, const std::vector<std::string>& want) {
    for (const auto& w : want) {
        auto at = std::find(have.begin(), have.end(), w);
        if (at == have.end())
            return false;
        have.erase(at);
    }
    return true;
}

// What a save, a delete or a merge must keep: every line before the first
// section; every section with each of its lines (its header the same, or for
// an item section any item section, since items are numbered anew), but for
// the item count, which is written anew, and the sections of the deleted
// name (a delete); every held item of a binary library; and the items added.
// Empty when kept, else what is missing.
// An item section less the lines a read takes for its item: the first NAME,
// TYPE and TEXTROW_NUM, and the first TEXTROW_<j> for each row read (no more
// rows than the count says nor than there are row keys).
inline IniSection withoutTakenLines(IniSection s) {
    auto keyOf = [](const std::string& l) {
        const std::string t = trimmed(l);
        return t.empty() || t[0] == ';' ? std::string() : upper(trimmed(t.substr(0, t.find('='))));
    };
    std::string v;
    long long rowKeys = 0;
    for (const auto& l : s.lines) {
        const std::string k = keyOf(l);
        rowKeys += k.size() > 8 && k.rfind("TEXTROW_", 0) == 0 && k != "TEXTROW_NUM";
    }
    const long long rows = std::min(Generator::leadingNumber(firstValue(s, "TEXTROW_NUM", v), 0), rowKeys);
    std::vector<std::string> taken = {"NAME", "TYPE", "TEXTROW_NUM"};
    for (long long j = 0; j < rows; ++j)
        taken.push_back("TEXTROW_" + std::to_string(j));
    std::vector<std::string> kept;
    for (const auto& l : s.lines) {
        const auto at = std::find(taken.begin(), taken.end(), keyOf(l));
        if (at == taken.end())
            kept.push_back(l);
        else
            at->clear();
    }
    s.lines = kept;
    return s;
}

// `replaced`: the name of an item given new values (among `added`): its
// section must keep the lines the read did not take. Names compare as a
// read takes them (259 bytes), the way the user picked the item.
inline std::string missing(const Library& before, std::string_view after, const std::string& deleted,
                           const std::vector<Item>& added, const std::string& replaced = {}) {
    const IniFile now = parseIni(after);
    std::vector<bool> used(now.sections.size(), false);
    auto findItem = [&](const Item& item) {
        for (std::size_t i = 0; i < now.sections.size(); ++i)
            if (!used[i] && holdsItem(now.sections[i], item))
                return static_cast<int>(i);
        return -1;
    };
    for (const auto& item : added)
        if (findItem(item) < 0)
            return "the item added, " + item.name;
    if (before.binary) {
        for (const auto& item : before.held)
            if (item.name != deleted && item.name != replaced) {
                const int at = findItem(item);
                if (at < 0)
                    return "the item " + item.name;
                used[static_cast<std::size_t>(at)] = true;
            }
        return {};
    }
    const IniFile was = parseIni(before.bytes);
    if (!containsAll(now.prelude, was.prelude))
        return "a line before the first section";
    std::vector<IniSection> want = was.sections;
    bool header = false;
    for (auto& s : want) {
        if (header || upper(s.name) != "ITEM_HEADER")
            continue;
        header = true;
        for (auto l = s.lines.begin(); l != s.lines.end(); ++l)
            if (upper(trimmed(l->substr(0, l->find('=')))) == "ITEM_NUM" &&
                l->find('=') != std::string::npos) {
                s.lines.erase(l);
                break;
            }
    }
    std::string name;
    for (auto& s : want)
        if (!replaced.empty() && itemSectionName(s.name) && firstValue(s, "NAME", name) &&
            name.substr(0, 259) == replaced)
            s = withoutTakenLines(s);
    // The largest first, so that a section with fewer lines does not take the place of one with more.
    std::stable_sort(want.begin(), want.end(), [](const IniSection& a, const IniSection& b) {
        return a.lines.size() > b.lines.size();
    });
    for (const auto& s : want) {
        if (!deleted.empty() && itemSectionName(s.name) && firstValue(s, "NAME", name) &&
            name.substr(0, 259) == deleted)
            continue;
        bool found = false;
        for (std::size_t i = 0; i < now.sections.size() && !found; ++i) {
            const auto& t = now.sections[i];
            const bool sameHeader =
                upper(t.name) == upper(s.name) || (itemSectionName(s.name) && itemSectionName(t.name));
            if (!used[i] && sameHeader && containsAll(t.lines, s.lines))
                used[i] = found = true;
        }
        if (!found)
            return "the section [" + s.name + "] with its " + std::to_string(s.lines.size()) + " lines";
    }
    return {};
}

// Tallies of outcomes per kind of damage: over every file with that kind,
// and over the files with that kind alone.
struct Tally {
    std::map<Kind, std::map<std::string, int>> counts, alone;
    void add(const Library& lib, const std::string& outcome) {
        for (Kind k : lib.kinds)
            ++counts[k][outcome];
        if (std::all_of(lib.kinds.begin(), lib.kinds.end(), [&](Kind k) { return k == lib.kinds[0]; }))
            ++alone[lib.kinds[0]][outcome];
    }
};

} // namespace ts2d270::damage
