#include "modules/ts2d270/descriptions/desc_library.h"

#include "Library16/text/vxfstream.h"
#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "modules/ts2d270/descriptions/desc_library_file.h"
#include "modules/ts2d270/descriptions/desc_library_read.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/os/os.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>

namespace ts2d270 {

using library_file::LibraryLock;
using library_file::reach;

namespace {

using library_file::hasCutSaveRecord;
using library_file::replaceLibrary;
using library_file::restoreCutSave;
using library_file::userMayWrite;
using library_file::writeTarget;

constexpr std::streamoff firstItemOffset = 109;
// A read takes a name or a row with a buffer of 260.
constexpr std::size_t readLimit = 259;
constexpr std::string_view bom = "\xEF\xBB\xBF";

// A string of the binary form: a length byte n, then n bytes whose last is
// the terminator (the text ends at its first zero byte). False when the file
// ends before it; `exact` is cleared when its only zero byte is not its last
// (bytes a read would not take, or take as text).
bool readString(lib16::vxfstream& in, std::string& out, bool& exact) {
    char n = 0;
    if (!in.read(&n, 1))
        return false;
    const auto count = static_cast<unsigned char>(n);
    if (count == 0) {
        out.clear();
        return true;
    }
    std::string bytes(count, '\0');
    if (!in.read(bytes.data(), count))
        return false;
    out.assign(bytes.c_str());
    exact = exact && out.size() + 1 == bytes.size() && bytes.back() == '\0';
    return true;
}

bool readBinaryHeader(lib16::vxfstream& in) {
    char magic[5];
    unsigned char one[2], minusOne[2];
    if (!in.read(magic, 5) || !in.read(reinterpret_cast<char*>(one), 2) ||
        !in.read(reinterpret_cast<char*>(minusOne), 2))
        return false;
    const auto first = static_cast<std::int16_t>(one[0] | one[1] << 8);
    const auto second = static_cast<std::int16_t>(minusOne[0] | minusOne[1] << 8);
    return std::memcmp(magic, "CC270", 5) == 0 && first == 1 && second == -1;
}

// The items of the binary form, from the first item's offset of a file of
// `size` bytes; `offset` is set to the first byte not read whole when the
// read is not.
LibraryRead readBinaryItems(lib16::vxfstream& in, std::uint64_t size, LibItems& list, std::uint64_t& offset) {
    auto cut = [&offset](std::uint64_t at) {
        offset = at;
        return LibraryRead::binaryCut;
    };
    auto here = [&in] { return static_cast<std::uint64_t>(static_cast<std::streamoff>(in.tellg())); };
    // The 100 bytes the header ends with are not read, but they are there.
    if (size < static_cast<std::uint64_t>(firstItemOffset))
        return cut(size);
    in.seekg(firstItemOffset);
    std::uint64_t at = firstItemOffset;
    // A file that ends where a name would start ends the list as the end mark does.
    if (at == size)
        return LibraryRead::whole;
    std::string name;
    bool exact = true;
    if (!readString(in, name, exact) || !exact)
        return cut(at);
    for (std::size_t taken = 0; !name.empty(); ++taken) {
        if (taken == libraryItemLimit) {
            offset = at;
            return LibraryRead::overfull;
        }
        char type = 0;
        unsigned char length[4];
        if (!in.read(&type, 1) || !in.read(reinterpret_cast<char*>(length), 4))
            return cut(at);
        const std::uint32_t l = length[0] | length[1] << 8 | length[2] << 16 | std::uint32_t(length[3]) << 24;
        // The rows and their terminator must lie within the item's length.
        const std::uint64_t end = here() + l;
        auto item = std::make_unique<LibItem>();
        item->NAME = name;
        item->TYPE = static_cast<signed char>(type);
        std::string row;
        std::uint64_t rowAt = here();
        bool rowOk = readString(in, row, exact), rowDropped = false;
        while (rowOk && exact && !row.empty()) {
            if (here() > end) {
                rowDropped = true;
                break;
            }
            item->rows.push_back(row);
            rowAt = here();
            rowOk = readString(in, row, exact);
        }
        list.push_back(std::move(item));
        // A failed read leaves the stream without a position: the file ends inside the item.
        if (!rowOk || !exact || rowDropped)
            return cut(rowAt);
        at = here();
        if (at > end) {
            // Reading stops here; only the end mark may follow, and nothing after it.
            const bool endMark = size == at + 1 && in.peek() == 0;
            return size == at || endMark ? LibraryRead::whole : cut(at);
        }
        if (at == size)
            return LibraryRead::whole;
        if (!readString(in, name, exact) || !exact)
            return cut(at);
    }
    // The end mark ends the file: bytes after it would be lost to a save.
    at = here();
    return at == size ? LibraryRead::whole : cut(at);
}

using RawLine = plat::ini::TextLine;
using RawSection = plat::ini::TextSection;
using RawIni = plat::ini::Text;

// The first section of each name (letter case aside), by folded name.
std::unordered_map<std::string, std::size_t> firstSections(const RawIni& ini) {
    std::unordered_map<std::string, std::size_t> first;
    first.reserve(ini.sections.size());
    for (std::size_t i = 0; i < ini.sections.size(); ++i)
        first.emplace(plat::fs::foldCase(ini.sections[i].header.name), i);
    return first;
}

// Whether a section's name reads as an item's to a user: "ITEM" and more,
// not the header. Such a section that is not read as an item is told.
bool looksLikeItem(std::string_view name) {
    return name.size() > 4 && plat::fs::equalsNoCase(name.substr(0, 4), "ITEM") &&
           !plat::fs::equalsNoCase(name, "ITEM_HEADER");
}

// Whether an item section's key is one a read takes into its item (a
// second one of them, or a row beyond the count, is not taken).
bool isItemKey(std::string_view name) {
    return plat::fs::equalsNoCase(name, "NAME") || plat::fs::equalsNoCase(name, "TYPE") ||
           (name.size() > 8 && plat::fs::equalsNoCase(name.substr(0, 8), "TEXTROW_"));
}

// Which lines of an item section a read takes into an item of `rows` rows:
// the first NAME, TYPE, TEXTROW_NUM and row keys below the row count. Item
// keys it does not take and names or rows longer than a read takes are added
// to `notTaken` (when given) as "[section] KEY".
std::vector<bool> takenLines(const RawSection& section, std::size_t rows,
                             std::vector<std::string>* notTaken) {
    std::vector<std::string> takenKeys = {"NAME", "TYPE", "TEXTROW_NUM"};
    for (std::size_t j = 0; j < rows; ++j)
        takenKeys.push_back(textRowKey(static_cast<int>(j)));
    const std::string where = "[" + std::string(section.header.name) + "] ";
    std::vector<bool> taken(section.body.size(), false);
    for (std::size_t k = 0; k < section.body.size(); ++k) {
        const RawLine& line = section.body[k];
        const bool key = line.kind == RawLine::Kind::key;
        auto at =
            key ? std::find_if(takenKeys.begin(), takenKeys.end(),
                               [&](const std::string& t) { return plat::fs::equalsNoCase(t, line.name); })
                : takenKeys.end();
        if (at == takenKeys.end()) {
            if (notTaken && key && isItemKey(line.name))
                notTaken->push_back(where + std::string(line.name));
            continue;
        }
        if (notTaken && *at != "TYPE" && *at != "TEXTROW_NUM" && line.value.size() > readLimit)
            notTaken->push_back(where + std::string(line.name));
        taken[k] = true;
        // Later lines of the same key are not read; a cleared entry would
        // take a key line without a name ("=x") for one that is.
        takenKeys.erase(at);
    }
    return taken;
}

std::optional<std::string_view> firstValue(const RawSection& section, std::string_view key);
int iniInt(std::optional<std::string_view> value);

// A value as the INI reader's string reader gives it into a buffer of 260:
// at most 259 bytes, up to a NUL byte.
std::string_view iniString(std::optional<std::string_view> value) {
    if (!value)
        return {};
    const std::string_view v = value->substr(0, value->find('\0'));
    return v.substr(0, 259);
}

// The rows a read takes from an item section: the first key of each
// "TEXTROW_<j>" below its count, and no more rows than it has row keys.
std::vector<std::string_view> sectionRows(const RawSection& section) {
    int rowKeys = 0;
    for (const RawLine& line : section.body)
        rowKeys += line.kind == RawLine::Kind::key && line.name.size() > 8 &&
                   plat::fs::equalsNoCase(line.name.substr(0, 8), "TEXTROW_") &&
                   !plat::fs::equalsNoCase(line.name, "TEXTROW_NUM");
    std::vector<std::string_view> rows;
    const int count = std::min(iniInt(firstValue(section, "TEXTROW_NUM")), rowKeys);
    for (int j = 0; j < count; ++j)
        rows.push_back(iniString(firstValue(section, textRowKey(j))));
    return rows;
}

bool sameRows(const std::vector<std::string>& rows, const std::vector<std::string_view>& read) {
    return std::equal(rows.begin(), rows.end(), read.begin(), read.end());
}

// The source of an item read from `section` of `file`: its values and lines
// as they stood, as views into the bytes read, which it keeps.
std::shared_ptr<const LibItemSource> itemSource(const RawSection& section, int type, std::string_view name,
                                                std::vector<std::string_view> rows,
                                                const std::shared_ptr<const std::string>& file,
                                                std::vector<std::string>& notTaken) {
    auto source = std::make_shared<LibItemSource>();
    source->TYPE = type;
    source->NAME = name;
    source->rows = std::move(rows);
    source->section = section.header.name;
    source->lines.reserve(section.body.size());
    for (const RawLine& line : section.body)
        source->lines.push_back(line.text);
    source->file = file;
    takenLines(section, source->rows.size(), &notTaken);
    return source;
}

// An item section a read takes an item from, with the item's name and type.
struct ItemSection {
    const RawSection* section = nullptr;
    std::string_view name;
    int type = 0;
};

// The item sections in the order of their numbers, less those a read skips
// (an empty name or a type outside 0..8), each the first section of its name
// as the INI reader finds it. Only the spelling "ITEM_<i>" counts (letter case
// aside): a reader asks for no other. Read from the file's one parse, not a
// look-up through the INI reader per key.
std::vector<ItemSection> readableItemSections(const RawIni& raw,
                                              const std::unordered_map<std::string, std::size_t>& first) {
    std::vector<int> indices;
    for (const RawSection& section : raw.sections) {
        const std::string_view name = section.header.name;
        if (name.size() <= 5)
            continue;
        // The name made back from the number must be the section's: no sign, no leading zero.
        const auto i = plat::text::parseInteger(name.substr(5), 0, INT32_MAX);
        if (i && plat::fs::equalsNoCase(name, itemSectionName(static_cast<int>(*i))))
            indices.push_back(static_cast<int>(*i));
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::vector<ItemSection> out;
    out.reserve(indices.size());
    for (const int i : indices) {
        const RawSection& section = raw.sections[first.at(plat::fs::foldCase(itemSectionName(i)))];
        ItemSection s{&section, iniString(firstValue(section, "NAME")), iniInt(firstValue(section, "TYPE"))};
        if (!s.name.empty() && s.type >= 0 && s.type <= 8)
            out.push_back(s);
    }
    return out;
}

// The items of the INI form, from the file's bytes (none: no file). The
// parse accounts for every line, which the profile functions do not tell.
LibraryRead readIniItems(const std::optional<std::string>& text, LibItems& list, LibraryReport& report) {
    report.missing = !text;
    // The items' sources are views into these bytes.
    const auto file = std::make_shared<const std::string>(text ? *text : std::string());
    const RawIni raw = plat::ini::parseText(*file);
    const auto first = firstSections(raw);
    std::vector<bool> read(raw.sections.size(), false);
    // Every item section is read, not only those below "ITEM_NUM": a count
    // that is smaller than the sections, not a number or missing would
    // otherwise leave items out, and the next save, written from the list,
    // would delete them.
    std::size_t taken = 0;
    for (const auto& [section, name, type] : readableItemSections(raw, first)) {
        if (taken == libraryItemLimit)
            return report.read = LibraryRead::overfull;
        auto item = std::make_unique<LibItem>();
        std::vector<std::string_view> rows = sectionRows(*section);
        item->NAME = std::string(name);
        item->TYPE = type;
        item->rows.assign(rows.begin(), rows.end());
        item->source = itemSource(*section, type, name, std::move(rows), file, report.notTaken);
        read[static_cast<std::size_t>(section - raw.sections.data())] = true;
        list.push_back(std::move(item));
        ++taken;
    }
    for (std::size_t i = 0; i < raw.sections.size(); ++i)
        if (!read[i] && looksLikeItem(raw.sections[i].header.name))
            report.notTaken.push_back("[" + std::string(raw.sections[i].header.name) + "]");
    report.line = firstUnaccountedLine(raw);
    report.read = report.line               ? LibraryRead::damaged
                  : report.notTaken.empty() ? LibraryRead::whole
                                            : LibraryRead::skipped;
    return report.read;
}

bool isBinaryLibrary(std::string_view bytes) {
    return bytes.size() >= 9 && bytes.substr(0, 9) == std::string_view("CC270\x01\x00\xFF\xFF", 9);
}

// Whether an item is as it was read from its section.
bool asRead(const LibItem& item) {
    return item.source && item.NAME == item.source->NAME && item.TYPE == item.source->TYPE &&
           sameRows(item.rows, item.source->rows);
}

// The value of a section's first key of that name, as the INI reader gives it.
std::optional<std::string_view> firstValue(const RawSection& section, std::string_view key) {
    for (const RawLine& line : section.body)
        if (line.kind == RawLine::Kind::key && plat::fs::equalsNoCase(line.name, key))
            return line.value;
    return std::nullopt;
}

// A number as the INI reader's getInt reads it: blanks, a sign, digits,
// wrapping like the Windows reader; 0 for a missing or empty value.
int iniInt(std::optional<std::string_view> value) {
    if (!value || value->empty())
        return 0;
    std::size_t at = value->find_first_not_of(" \t");
    if (at == std::string_view::npos)
        return 0;
    bool negative = false;
    if ((*value)[at] == '+' || (*value)[at] == '-')
        negative = (*value)[at++] == '-';
    std::uint32_t n = 0;
    for (; at < value->size() && (*value)[at] >= '0' && (*value)[at] <= '9'; ++at)
        n = n * 10u + static_cast<std::uint32_t>((*value)[at] - '0');
    return static_cast<int>(negative ? 0u - n : n);
}

// The sections of the text that a read takes items from (as
// readableItemSections finds them through the INI reader), found in the
// parsed text itself: a save of a large library looks up no key in the file.
std::vector<std::size_t> readItemSections(const RawIni& raw,
                                          const std::unordered_map<std::string, std::size_t>& first) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < raw.sections.size(); ++i) {
        const std::string_view section = raw.sections[i].header.name;
        if (section.size() <= 5 || first.at(plat::fs::foldCase(section)) != i)
            continue;
        const auto n = plat::text::parseInteger(section.substr(5), 0, INT32_MAX);
        if (!n || !plat::fs::equalsNoCase(section, itemSectionName(static_cast<int>(*n))))
            continue;
        const auto name = firstValue(raw.sections[i], "NAME");
        const int type = iniInt(firstValue(raw.sections[i], "TYPE"));
        if (name && !name->empty() && type >= 0 && type <= 8)
            out.push_back(i);
    }
    return out;
}

// Where a line of the parsed text ends in its bytes (its line end included),
// given where it begins; `eol` is set to its line end.
std::size_t lineEnd(std::string_view file, std::size_t at, const RawLine& line, std::string_view& eol) {
    const std::size_t end = std::min(at + line.text.size(), file.size());
    const std::size_t n = file.compare(end, 2, "\r\n") == 0                               ? 2
                          : end < file.size() && (file[end] == '\r' || file[end] == '\n') ? 1
                                                                                          : 0;
    eol = file.substr(end, n);
    return end + n;
}

// Where each section of a library's one parse stands in its bytes.
struct SectionPlace {
    std::size_t begin = 0; // of its header line
    std::size_t body = 0;  // of the line after its header
    std::size_t end = 0;   // after its last line
    std::string_view eol;  // its header's line end
};

struct Places {
    std::vector<SectionPlace> sections;
    std::string_view newline; // the file's first line end
    bool endsLine = true;     // the file is empty or its last line has a line end
};

// The places of the sections of `raw`, the parse of `file`; none when the
// parse does not cover the bytes line by line.
std::optional<Places> placeSections(const RawIni& raw, std::string_view file) {
    Places places;
    std::size_t at = raw.bom ? bom.size() : 0;
    std::string_view eol;
    auto pass = [&](const RawLine& line) {
        at = lineEnd(file, at, line, eol);
        if (places.newline.empty())
            places.newline = eol;
    };
    for (const RawLine& line : raw.prelude)
        pass(line);
    for (const RawSection& section : raw.sections) {
        SectionPlace& place = places.sections.emplace_back();
        place.begin = at;
        pass(section.header);
        place.eol = eol;
        place.body = at;
        for (const RawLine& line : section.body)
            pass(line);
        place.end = at;
    }
    if (at != file.size())
        return std::nullopt;
    places.endsLine = file.empty() || file.back() == '\n' || file.back() == '\r';
    if (places.newline.empty())
        places.newline = "\r\n";
    return places;
}

// The number of a section spelled "ITEM_<i>" (letter case aside), as a read takes it.
std::optional<int> itemNumber(std::string_view name) {
    if (name.size() <= 5)
        return std::nullopt;
    const auto n = plat::text::parseInteger(name.substr(5), 0, INT32_MAX);
    if (!n || !plat::fs::equalsNoCase(name, itemSectionName(static_cast<int>(*n))))
        return std::nullopt;
    return static_cast<int>(*n);
}

// The lines of an item's section below its header, each ended by `eol`;
// `now` is the section as it stands in `file`, its lines from `bodyAt` (null
// for a new one). The lines of it kept keep their own line ends.
std::string itemBody(const LibItem& item, const RawSection* now, std::string_view eol,
                     std::string_view file = {}, std::size_t bodyAt = 0) {
    std::string out;
    auto line = [&](std::string_view text) {
        out += text;
        out += eol;
    };
    // Back as it was read (rows longer than a read takes stay whole): another
    // changed the section since.
    if (asRead(item)) {
        for (const std::string_view l : item.source->lines)
            line(l);
        return out;
    }
    auto key = [&](std::string_view name, std::string_view value) {
        out += name;
        out += '=';
        line(value);
    };
    key("NAME", libraryValueText(item.NAME));
    key("TYPE", std::to_string(item.TYPE));
    key("TEXTROW_NUM", std::to_string(item.rows.size()));
    for (std::size_t j = 0; j < item.rows.size(); ++j)
        key(textRowKey(static_cast<int>(j)), libraryValueText(item.rows[j]));
    // The section's lines the read does not take, after the keys it takes,
    // so that none of them is read in place of one written here.
    if (now) {
        const auto taken = takenLines(*now, sectionRows(*now).size(), nullptr);
        std::size_t at = bodyAt;
        for (std::size_t k = 0; k < now->body.size(); ++k) {
            std::string_view own;
            at = lineEnd(file, at, now->body[k], own);
            if (taken[k])
                continue;
            out += now->body[k].text;
            out += own.empty() ? eol : own;
        }
    }
    return out;
}

// One change of the file's bytes: [begin, end) becomes `text`.
struct Splice {
    std::size_t begin = 0, end = 0;
    std::string text;
};

// The library text of the list: `file` (the library as it stands) with the
// sections of the items the list changed rewritten, those of the items it
// lacks cut out and its new items added as sections after the others;
// every other byte as it stood. A binary library is written whole.
std::optional<std::string> libraryText(const LibItems& list, std::string_view file) {
    if (isBinaryLibrary(file))
        file = {};
    const RawIni raw = plat::ini::parseText(file);
    const auto placed = placeSections(raw, file);
    if (!placed)
        return std::nullopt;
    const Places& places = *placed;
    const std::string_view nl = places.newline;
    const auto first = firstSections(raw);

    // Each item of the list takes the section it was read from while that is
    // an item's section of the file as it stands; the others are new.
    std::unordered_map<std::string, std::size_t> itemSections;
    std::vector<bool> isItem(raw.sections.size(), false);
    for (const std::size_t i : readItemSections(raw, first)) {
        itemSections.emplace(plat::fs::foldCase(raw.sections[i].header.name), i);
        isItem[i] = true;
    }
    std::vector<const LibItem*> kept(raw.sections.size(), nullptr);
    std::vector<const LibItem*> added;
    for (const auto& item : list) {
        if (item->source)
            if (auto at = itemSections.find(plat::fs::foldCase(item->source->section));
                at != itemSections.end() && !kept[at->second]) {
                kept[at->second] = item.get();
                continue;
            }
        added.push_back(item.get());
    }

    // New items are numbered after every section spelled as an item's that
    // stays, so that none of them is hidden behind one and a read lists them last.
    auto cut = [&](std::size_t i) { return isItem[i] && !kept[i]; };
    long long highest = -1, highestKept = -1;
    for (std::size_t i = 0; i < raw.sections.size(); ++i)
        if (const auto n = itemNumber(raw.sections[i].header.name); n && !cut(i)) {
            highest = std::max<long long>(highest, *n);
            if (kept[i])
                highestKept = std::max<long long>(highestKept, *n);
        }
    std::vector<int> numbers;
    if (highest + static_cast<long long>(added.size()) <= INT32_MAX) {
        for (std::size_t k = 0; k < added.size(); ++k)
            numbers.push_back(static_cast<int>(highest + 1 + static_cast<long long>(k)));
    } else {
        // The numbers run out at the top: the lowest free ones.
        std::unordered_map<int, bool> used;
        for (std::size_t i = 0; i < raw.sections.size(); ++i)
            if (const auto n = itemNumber(raw.sections[i].header.name); n && !cut(i))
                used[*n] = true;
        for (int n = 0; numbers.size() < added.size(); ++n)
            if (!used.contains(n))
                numbers.push_back(n);
    }
    long long count = highestKept + 1;
    for (const int n : numbers)
        count = std::max<long long>(count, n + 1LL);

    std::vector<Splice> splices;
    // The item count: a reader takes the items numbered below it.
    const std::string countLine = "ITEM_NUM=" + std::to_string(count);
    if (auto at = first.find(plat::fs::foldCase("ITEM_HEADER")); at != first.end()) {
        const RawSection& header = raw.sections[at->second];
        const SectionPlace& place = places.sections[at->second];
        std::size_t begin = place.body;
        std::string_view eol;
        bool found = false;
        for (const RawLine& line : header.body) {
            const std::size_t end = lineEnd(file, begin, line, eol);
            if (line.kind == RawLine::Kind::key && plat::fs::equalsNoCase(line.name, "ITEM_NUM")) {
                if (iniInt(std::string_view(line.value)) < count)
                    splices.push_back({begin, begin + line.text.size(), countLine});
                found = true;
                break;
            }
            begin = end;
        }
        if (!found && count > 0)
            splices.push_back(
                {place.body, place.body, countLine + std::string(place.eol.empty() ? nl : place.eol)});
    } else if (count > 0 || file.empty()) {
        const std::size_t at = raw.sections.empty() ? file.size() : places.sections.front().begin;
        splices.push_back({at, at, "[ITEM_HEADER]" + std::string(nl) + countLine + std::string(nl)});
    }
    for (std::size_t i = 0; i < raw.sections.size(); ++i) {
        const SectionPlace& place = places.sections[i];
        const LibItem* item = kept[i];
        if (cut(i)) {
            splices.push_back({place.begin, place.end, {}});
            continue;
        }
        const RawSection& section = raw.sections[i];
        // An item as the section reads now stays as it stands.
        if (!item ||
            (item->NAME == iniString(firstValue(section, "NAME")) &&
             item->TYPE == iniInt(firstValue(section, "TYPE")) && sameRows(item->rows, sectionRows(section))))
            continue;
        splices.push_back({place.body, place.end,
                           itemBody(*item, &section, place.eol.empty() ? nl : place.eol, file, place.body)});
    }
    if (!added.empty()) {
        // After the last line; before the last section when the file ends
        // inside a line, which keeps that line as it stands.
        const std::size_t at =
            places.endsLine || raw.sections.empty() ? file.size() : places.sections.back().begin;
        std::string text;
        for (std::size_t k = 0; k < added.size(); ++k) {
            text += "[" + itemSectionName(numbers[k]) + "]";
            text += nl;
            text += itemBody(*added[k], nullptr, nl);
        }
        splices.push_back({at, at, std::move(text)});
    }
    // Insertions at a place go before what is cut or rewritten from there.
    std::stable_sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    std::string out;
    out.reserve(file.size() + 64 * added.size());
    std::size_t copied = 0;
    bool lineOpen = !places.endsLine;
    for (const Splice& s : splices) {
        out.append(file.substr(copied, s.begin - copied));
        // Lines added after a last line without its line end: it gets one.
        if (lineOpen && s.begin == file.size() && !s.text.empty()) {
            out += nl;
            lineOpen = false;
        }
        out += s.text;
        copied = s.end;
    }
    out.append(file.substr(copied));
    return out;
}

// A file's path less its trailing separators.
std::string trimSeparators(std::string path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

// A path that is no existing file names the folder of the library.
std::string completeLibraryPath(const std::string& path) {
    if (plat::fs::exists(path) && !plat::fs::isDirectory(path))
        return path;
    return trimSeparators(path) + "\\CC270.LIB";
}

// The save of a library under its lock: the file as it stands is read
// (none when missing) and `make` gives the text to write from it, or why
// nothing is written.
template <class Make> LibrarySave saveUnderLock(const std::string& path, Make make) {
    const auto target = writeTarget(path);
    if (!target)
        return LibrarySave::failed;
    reach(LibraryStep::beforeLock);
    LibraryLock lock;
    switch (lock.take(*target, plat::os::FileLock::Kind::exclusive, true)) {
    case LibraryLock::Taken::held:
        break;
    case LibraryLock::Taken::folderRefused:
        return LibrarySave::folderRefused;
    case LibraryLock::Taken::missing: {
        // Neither the library nor its folder: what the save would have made
        // cannot be made, but why is the change's to say (the library gone).
        std::string text;
        const LibrarySave why = make(std::optional<std::string>(), text);
        return why == LibrarySave::saved ? LibrarySave::folderRefused : why;
    }
    case LibraryLock::Taken::notFile:
        return LibrarySave::unreadable;
    default:
        return LibrarySave::failed;
    }
    reach(LibraryStep::afterLock);
    if ((!lock.created() && !userMayWrite(lock.st())) || !restoreCutSave(lock))
        return LibrarySave::failed;
    std::optional<std::string> file;
    if (!lock.created()) {
        // A library that is there but cannot be read would lose all it holds.
        file = lock.read();
        if (!file)
            return LibrarySave::unreadable;
    }
    reach(LibraryStep::afterRead);
    std::string text;
    LibrarySave saved = make(file, text);
    if (saved == LibrarySave::saved)
        saved = replaceLibrary(*target, file ? std::string_view(*file) : std::string_view(), text, lock);
    if (saved != LibrarySave::saved)
        lock.dropCreated(*target);
    return saved;
}

bool writableList(const LibItems& list) {
    // More items than a read gives back would be lost at the next read; a
    // value no read gives back equal (a line break makes lines of its own).
    return list.size() <= libraryItemLimit && LibraryValuesWritable(list);
}

// WriteLibrary with the lock already held by the caller.
LibrarySave writeLibraryText(const LibItems& list, const std::optional<std::string>& file,
                             std::string& text) {
    if (!writableList(list))
        return LibrarySave::failed;
    // One whole-file replace: a killed save leaves the old library or the new one.
    auto made = libraryText(list, file ? std::string_view(*file) : std::string_view());
    if (!made)
        return LibrarySave::failed;
    text = std::move(*made);
    return LibrarySave::saved;
}

bool sameItem(const LibItem& a, const LibItem& b) {
    return a.NAME == b.NAME && a.TYPE == b.TYPE && a.rows == b.rows;
}

// Applies a dialog's changes to the library as it now stands: what they
// touch must be there as the dialog read it.
LibrarySave applyChanges(LibItems& now, const std::vector<LibraryChange>& changes) {
    for (const LibraryChange& change : changes) {
        if (change.kind == LibraryChange::Kind::remove) {
            std::vector<const LibItem*> found;
            for (const auto& item : now)
                if (item->NAME == change.name)
                    found.push_back(item.get());
            // All gone already: another removed them too, which is what this change wants;
            // unless the name now stands in another case, the item renamed rather than gone.
            if (found.empty()) {
                if (std::any_of(now.begin(), now.end(), [&](const auto& item) {
                        return collateCompare(item->NAME.c_str(), change.name.c_str()) == 0;
                    }))
                    return LibrarySave::changedMeanwhile;
                continue;
            }
            if (found.size() != change.asRead.size() ||
                !std::equal(found.begin(), found.end(), change.asRead.begin(),
                            [](const LibItem* a, const LibItem& b) { return sameItem(*a, b); }))
                return LibrarySave::changedMeanwhile;
            std::erase_if(now, [&](const auto& item) { return item->NAME == change.name; });
            continue;
        }
        auto at = std::find_if(now.begin(), now.end(), [&](const auto& item) {
            return collateCompare(item->NAME.c_str(), change.name.c_str()) == 0;
        });
        if (change.asRead.empty()) {
            // Another added an item of this name: the user was not asked whether to replace it.
            if (at != now.end())
                return LibrarySave::changedMeanwhile;
            now.push_back(std::make_unique<LibItem>());
            at = now.end() - 1;
        } else if (at == now.end() || !sameItem(**at, change.asRead.front())) {
            return LibrarySave::changedMeanwhile;
        }
        (*at)->NAME = change.name;
        (*at)->TYPE = change.type;
        (*at)->rows = change.rows;
    }
    return LibrarySave::saved;
}

} // namespace

namespace {

LibraryReport unreadableReport(const std::string& path) {
    LibraryReport report;
    report.read = LibraryRead::unreadable;
    report.file = path;
    return report;
}

// A read; unless the caller holds the file's lock (`locked`), under a
// shared lock of the file itself where a save in place may be half way
// (a file of more than one name), after one cut short is undone. `bytes`:
// the file as the caller read it under the lock (none: missing).
LibraryReport readLibrary(LibItems& list, const std::string& path, bool locked,
                          const std::optional<std::string>* bytes = nullptr) {
    LibraryLock own;
    struct stat st;
    if (const auto target = writeTarget(path); !locked && target && ::stat(target->c_str(), &st) == 0 &&
                                               S_ISREG(st.st_mode) &&
                                               (st.st_nlink > 1 || hasCutSaveRecord(st))) {
        own.take(*target, plat::os::FileLock::Kind::shared, false);
        // Looked for under the lock: a writer this read waited for may have
        // been killed half way, leaving its record. Undone by one who may
        // write the file; to others the file reads as damaged.
        if (own.fd() >= 0 && hasCutSaveRecord(own.st())) {
            if (own.take(*target, plat::os::FileLock::Kind::exclusive, false) == LibraryLock::Taken::held)
                restoreCutSave(own);
            else
                own.take(*target, plat::os::FileLock::Kind::shared, false);
        }
    }
    LibraryReport report;
    report.file = path;
    if (bytes && !(*bytes && isBinaryLibrary(**bytes))) {
        readIniItems(*bytes, list, report);
        return report;
    }
    // Only a file is opened as a stream: the open of a FIFO would wait for a
    // writer. Anything else is found unreadable below.
    if (plat::fs::isFile(path)) {
        lib16::vxfstream in;
        in.open(path.c_str(), std::ios::in | std::ios::binary | lib16::vxfstream::nocreate,
                lib16::vxfstream::shareDenyNone);
        if (in && readBinaryHeader(in)) {
            in.seekg(0, std::ios::end);
            const auto size = static_cast<std::uint64_t>(static_cast<std::streamoff>(in.tellg()));
            report.read = readBinaryItems(in, size, list, report.offset);
            return report;
        }
    }
    const auto text = plat::fs::readFile(path);
    if (!text && plat::fs::exists(path)) {
        report.read = LibraryRead::unreadable;
        return report;
    }
    readIniItems(text, list, report);
    return report;
}

} // namespace

LibraryReport ReadLibraryReported(LibItems& list, const std::string& path) {
    return readLibrary(list, path, false);
}

LibraryRead ReadLibrary(LibItems& list, const std::string& path) {
    return ReadLibraryReported(list, path).read;
}

bool LibraryWritable(LibraryRead read) {
    return read == LibraryRead::whole || read == LibraryRead::skipped;
}

bool WriteLibrary(const LibItems& list, const std::string& path) {
    if (!writableList(list))
        return false;
    return saveUnderLock(path, [&](const std::optional<std::string>& file, std::string& text) {
               return writeLibraryText(list, file, text);
           }) == LibrarySave::saved;
}

LibraryRead ReadLibraryForChange(LibItems& list, const std::string& path, LibrarySnapshot& snapshot) {
    return ReadLibraryForChangeReported(list, path, snapshot).read;
}

LibraryReport ReadLibraryForChangeReported(LibItems& list, const std::string& path,
                                           LibrarySnapshot& snapshot) {
    snapshot = {};
    const auto target = writeTarget(path);
    // What killed saves of it left beside it goes when it is opened.
    if (target)
        plat::fs::removeAbandonedTemporaries(*target);
    // Under the lock: no save is half way between the bytes and the items.
    // Shared for a user who may not write the file (he saves nothing).
    reach(LibraryStep::beforeLock);
    LibraryLock lock;
    LibraryLock::Taken taken = LibraryLock::Taken::failed;
    if (target) {
        taken = lock.take(*target, plat::os::FileLock::Kind::exclusive, false);
        if (taken == LibraryLock::Taken::notWritable)
            taken = lock.take(*target, plat::os::FileLock::Kind::shared, false);
    }
    reach(LibraryStep::afterLock);
    LibraryReport report;
    if (taken == LibraryLock::Taken::held || taken == LibraryLock::Taken::missing) {
        if (taken == LibraryLock::Taken::held) {
            restoreCutSave(lock);
            snapshot.bytes = lock.read();
        }
        if (taken == LibraryLock::Taken::missing || snapshot.bytes)
            report = readLibrary(list, path, true, &snapshot.bytes);
        else
            report = unreadableReport(path);
    } else {
        report = readLibrary(list, path, true);
    }
    snapshot.read = report.read;
    reach(LibraryStep::afterRead);
    return report;
}

LibrarySave SaveLibraryChanges(const LibItems& list, const std::vector<LibraryChange>& changes,
                               const LibrarySnapshot& snapshot, const std::string& path) {
    if (!writableList(list))
        return LibrarySave::failed;
    // What the dialog read lacks what its file holds: written back, that would be lost.
    if (!LibraryWritable(snapshot.read))
        return LibrarySave::notWhole;
    return saveUnderLock(path, [&](const std::optional<std::string>& file, std::string& text) {
        if (file == snapshot.bytes)
            return writeLibraryText(list, file, text);
        // The library the dialog read is gone (an empty one lost nothing):
        // its change is not made into a new library of its own.
        if (!file && snapshot.bytes && !snapshot.bytes->empty())
            return LibrarySave::removedMeanwhile;
        // Changed since the dialog read it: its one change goes into the file as it now stands.
        // The one place a save asks whether the file as it now stands was read whole.
        LibItems now;
        if (!LibraryWritable(readLibrary(now, path, true, &file).read))
            return LibrarySave::notWhole;
        if (const LibrarySave applied = applyChanges(now, changes); applied != LibrarySave::saved)
            return applied;
        return writeLibraryText(now, file, text);
    });
}

bool MergeLibraries(const LibItems& source, LibItems& target) {
    const std::size_t before = target.size();
    for (const auto& item : source) {
        bool known = false;
        for (const auto& t : target)
            if (collateCompare(t->NAME.c_str(), item->NAME.c_str()) == 0) {
                known = true;
                break;
            }
        if (known)
            continue;
        // Beyond the limit the items could not be read back: the merge is
        // refused whole rather than cut at some item.
        if (target.size() == libraryItemLimit) {
            target.resize(before);
            return false;
        }
        // The values alone: the source's section is no part of the target.
        target.push_back(std::make_unique<LibItem>(LibItem{item->TYPE, item->NAME, item->rows}));
    }
    return true;
}

void FreeLibraryItems(LibItems& list) {
    list.clear();
}

bool LibraryPath(std::string& out) {
    auto profile = service<export2d::slotGetProfilePath>();
    if (!profile)
        return false;
    char buffer[260] = {};
    profile(1, buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = 0;
    out = trimSeparators(buffer) + "\\Library\\CC270.LIB";
    auto libraryPath = service<export2d::slotGetLibraryPath>();
    char folder[260] = {};
    if (libraryPath && libraryPath(23, folder, sizeof folder)) {
        folder[sizeof folder - 1] = 0;
        out = trimSeparators(folder) + "\\CC270.LIB";
    }
    return true;
}

LibraryRead LoadDefaultLibrary(LibItems& list) {
    return LoadDefaultLibraryReported(list).read;
}

LibraryReport LoadDefaultLibraryReported(LibItems& list) {
    std::string path;
    return LibraryPath(path) ? ReadLibraryReported(list, path) : LibraryReport{};
}

LibraryReport LoadDefaultLibraryReported(LibItems& list, LibrarySnapshot& snapshot) {
    std::string path;
    snapshot = {};
    return LibraryPath(path) ? ReadLibraryForChangeReported(list, path, snapshot) : LibraryReport{};
}

int MergeLibraryFiles(const char* source, const char* target) {
    if (!source)
        return -1;
    std::string targetPath;
    if (target) {
        targetPath = target;
    } else {
        auto libraryPath = export2d::slot<export2d::slotGetLibraryPath>(vxmodule::hostTable());
        char folder[260] = {};
        if (libraryPath && libraryPath(23, folder, sizeof folder)) {
            folder[sizeof folder - 1] = 0;
            targetPath = folder;
        }
    }
    if (targetPath.empty())
        return -2;
    const std::string sourceFile = completeLibraryPath(source);
    const std::string targetFile = completeLibraryPath(targetPath);
    LibItems from, to;
    LibraryReport sourceRead = ReadLibraryReported(from, sourceFile);
    // A source that is not there at all is named as the user gave it, not as
    // the library file looked for in a folder of that name.
    if (sourceRead.missing && !plat::fs::exists(source))
        sourceRead.file = source;
    auto tell = [](const std::string& text) { messageBox(text, MB_OK | MB_ICONEXCLAMATION); };
    // A source item that could not be written so as to read back equal is
    // left out and named; the rest are merged.
    std::vector<std::string> notTaken;
    std::erase_if(from, [&](const auto& item) {
        if (libraryValueWritable(*item))
            return false;
        notTaken.push_back(LibraryNotTakenItem(*item, libraryValueFault(*item)));
        return true;
    });
    // The target is read, merged into and written under its lock, so that no
    // save between its read and its write is lost.
    std::string refusal;
    const LibrarySave saved =
        saveUnderLock(targetFile, [&](const std::optional<std::string>& file, std::string& text) {
            to.clear();
            const LibraryReport targetRead = readLibrary(to, targetFile, true, &file);
            if (!LibraryWritable(targetRead.read)) {
                refusal = LibraryNotWritableText(targetRead, true);
                return LibrarySave::notWhole;
            }
            // Nothing to merge from: the target is not touched.
            if (sourceRead.read == LibraryRead::unreadable) {
                refusal = LibraryMergeSourceText(sourceRead, {});
                return LibrarySave::notWhole;
            }
            if (!MergeLibraries(from, to)) {
                LibraryReport full;
                full.read = LibraryRead::overfull;
                full.file = targetFile;
                refusal = LibraryNotWritableText(full, true);
                return LibrarySave::notWhole;
            }
            // A target of the binary form may hold values the INI form cannot carry.
            if (!LibraryValuesWritable(to)) {
                refusal = LibraryValueFaultText(to);
                return LibrarySave::notWhole;
            }
            return writeLibraryText(to, file, text);
        });
    if (saved == LibrarySave::notWhole) {
        tell(refusal);
        return -3;
    }
    if (saved == LibrarySave::unreadable) {
        tell(LibraryNotWritableText(unreadableReport(targetFile), true));
        return -3;
    }
    if (saved != LibrarySave::saved) {
        tell(LibrarySaveText(saved, targetFile));
        return -3;
    }
    if (sourceRead.missing || sourceRead.read != LibraryRead::whole || !notTaken.empty())
        tell(LibraryMergeSourceText(sourceRead, notTaken));
    return 0;
}

} // namespace ts2d270
