/*
 * Turns pattern files into heap records and keeps those of the latest load in one array.
 * LoadHatchPatterns empties the array, puts the folder's files in order and passes each text to
 * parseHatchPatterns, which builds one pattern at a time and offers it to a sink. The sink used
 * here, storePattern, moves the pattern's pointers into the array and leaves an empty pattern
 * behind, so the parser's own clean-up frees nothing that was stored. Texts, lines and arrays come
 * from malloc and realloc, because clearHatchPattern releases them with free.
 */
#include "dxf/hatch_patterns.h"

#include "dxf/cad_services.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// std::isspace is undefined for negative char values, which bytes above 127 can be. Line breaks
// count as space here, so skipping space also moves on to the next line.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Returns null when memory runs out; storePattern reads a null name as an empty one.
char* heapText(std::string_view s) {
    auto* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p) {
        std::memcpy(p, s.data(), s.size());
        p[s.size()] = '\0';
    }
    return p;
}

// The zeroed pointers and counts make this a pattern that clearHatchPattern can take as it is.
hatchPattern emptyPattern() {
    hatchPattern p{};
    p.reserved[1] = p.reserved[2] = 1.0;
    p.kind = 1;
    return p;
}

// Appends a line pointer, growing the array by 4 slots; false leaves the pattern unchanged.
bool addLine(hatchPattern& p, hatchPatternLine* line) {
    // The fifth line finds count 4 equal to capacity 4 and grows the array to 8 slots. The result
    // of realloc is held apart until tested, since the old array stays valid on failure. The line
    // then still belongs to the caller.
    if (p.count >= p.capacity) {
        auto* grown =
            static_cast<hatchPatternLine**>(std::realloc(p.lines, (p.capacity + 4) * sizeof(void*)));
        if (!grown)
            return false;
        p.lines = grown;
        p.capacity += 4;
    }
    p.lines[p.count++] = line;
    return true;
}

// One pattern line: angle, origin, offset, then up to 63 dashes.
hatchPatternLine* parseLine(std::string_view text) {
    // The view points into the file's text and has no terminator of its own; the loop below stops
    // at the zero that this copy supplies.
    std::string copy(text);
    const char* at = copy.c_str();
    std::vector<double> values;
    for (;;) {
        while (*at && isSpace(*at))
            ++at;
        // Finite only: "nan" or "1e999" makes the line unreadable, as a missing number does.
        size_t used = 0;
        const auto v = plat::text::parseLeadingPointNumber(at, &used);
        if (!v)
            return nullptr;
        const char* end = at + used;
        values.push_back(*v);
        // A 69th number rejects the whole line instead of cutting it short.
        if (values.size() > 5 + 63)
            return nullptr;
        at = end;
        while (*at && isSpace(*at))
            ++at;
        if (!*at)
            break;
        if (*at != ',')
            return nullptr;
        // A number must follow a comma, so a line that ends in one is unreadable.
        ++at;
    }
    // Must come before the subtraction below, which is unsigned and would wrap around with fewer
    // than five values.
    if (values.size() < 5)
        return nullptr;
    const size_t dashes = values.size() - 5;
    // One block holds the record and its dashes, so one free releases both. "45, 0,0, 0,3,
    // 1.5,-0.5" gives seven values, hence two dashes and 48 + 16 = 64 bytes.
    auto* line =
        static_cast<hatchPatternLine*>(std::malloc(sizeof(hatchPatternLine) + dashes * sizeof(double)));
    if (!line)
        return nullptr;
    line->dashCount = dashes;
    line->angle = values[0];
    line->originX = values[1];
    line->originY = values[2];
    line->offsetX = values[3];
    line->offsetY = values[4];
    for (size_t i = 0; i < dashes; ++i)
        line->dashes()[i] = values[5 + i];
    return line;
}

// Owns the stored patterns. Growing may move the records, so a pointer to them is good only until
// the next growth.
struct PatternArray {
    hatchPattern* records = nullptr;
    uint64_t count = 0;
    uint64_t capacity = 0;
    uint64_t growBy = 51;

    // Does not shrink. On failure the old block and capacity stay in use.
    bool reserve(uint64_t n) {
        if (n <= capacity)
            return true;
        auto* grown = static_cast<hatchPattern*>(std::realloc(records, n * sizeof(hatchPattern)));
        if (!grown)
            return false;
        records = grown;
        capacity = n;
        return true;
    }
    // Frees what the patterns own but keeps the block, which the next load fills again.
    void clear() {
        for (uint64_t i = 0; i < count; ++i)
            clearHatchPattern(records[i]);
        count = 0;
    }
    ~PatternArray() {
        clear();
        std::free(records);
    }
};

// Destroyed at process exit with every record.
PatternArray hatchPatterns;

// Travels through the parser as its untyped context. With onlyOne set, patternName must not be
// null, as storePattern compares against it.
struct LoadContext {
    bool onlyOne = false;
    const char* patternName = nullptr;
    bool done = false;
};

// Stores a copy's ownership: the pattern's pointers move into the array.
bool storePattern(void* context, hatchPattern& pattern) {
    auto* c = static_cast<LoadContext*>(context);
    // The name must match exactly, case included. Returning true lets the parser go on to the next
    // pattern.
    if (c->onlyOne && std::strcmp(pattern.name ? pattern.name : "", c->patternName) != 0) {
        clearHatchPattern(pattern);
        return true;
    }
    if (hatchPatterns.count >= hatchPatterns.capacity) {
        // From a full array of 10000 the next pattern asks for max(10001, 10051), so 10051 slots.
        uint64_t want = std::max(hatchPatterns.count + 1, hatchPatterns.capacity + hatchPatterns.growBy);
        if (!hatchPatterns.reserve(want)) {
            clearHatchPattern(pattern);
            return true; // dropped; reading goes on
        }
    }
    hatchPatterns.records[hatchPatterns.count++] = pattern;
    // Without this the parser would free the lines and texts that the array has just taken over.
    pattern = emptyPattern();
    if (c->onlyOne) {
        c->done = true;
        return false;
    }
    return true;
}

} // namespace

void clearHatchPattern(hatchPattern& p) {
    // The line blocks go before the array that points to them. Zeroing the fields afterwards makes
    // a second call on the same record harmless, and the parser relies on that.
    for (uint64_t i = 0; i < p.count; ++i)
        std::free(p.lines[i]);
    std::free(p.lines);
    std::free(p.name);
    std::free(p.description);
    std::free(p.file);
    p.name = p.description = p.file = nullptr;
    p.lines = nullptr;
    p.capacity = p.count = 0;
}

void parseHatchPatterns(std::string_view text, const char* fileName, int32_t kind, HatchPatternSink store,
                        void* context) {
    size_t at = 0;
    // Gives the position of the line break itself, or the text's size on the last line; the next
    // skip over space steps past the break.
    auto lineEnd = [&](size_t from) {
        size_t e = text.find_first_of("\r\n", from);
        return e == std::string_view::npos ? text.size() : e;
    };
    // Before the first pattern.
    for (;;) {
        while (at < text.size() && isSpace(text[at]))
            ++at;
        if (at >= text.size())
            return;
        if (text[at] == '*')
            break;
        at = lineEnd(at);
    }
    while (at < text.size() && text[at] == '*') {
        hatchPattern p = emptyPattern();
        p.kind = kind;
        // "*ANSI31, ANSI Iron" gives the name "ANSI31" and the description "ANSI Iron". A header
        // without a comma gets an empty description.
        size_t nameEnd = text.find_first_of(",\r\n", at + 1);
        if (nameEnd == std::string_view::npos)
            nameEnd = text.size();
        p.name = heapText(text.substr(at + 1, nameEnd - at - 1));
        size_t d = nameEnd;
        while (d < text.size() && (text[d] == ',' || text[d] == ' '))
            ++d;
        size_t e = lineEnd(d);
        p.description = heapText(text.substr(d, e - d));
        p.file = heapText(fileName ? fileName : "");
        at = e;
        // Pattern lines up to the next header.
        for (;;) {
            while (at < text.size() && isSpace(text[at]))
                ++at;
            if (at >= text.size() || text[at] == '*')
                break;
            // A semicolon ends the numbers but not the line: reading resumes at `next`, past the
            // remark. A line that starts with one has end equal to at and is not parsed.
            size_t end = text.find_first_of(";\r\n", at);
            if (end == std::string_view::npos)
                end = text.size();
            size_t next = lineEnd(at);
            if (end > at) {
                if (hatchPatternLine* line = parseLine(text.substr(at, end - at)))
                    if (!addLine(p, line))
                        std::free(line);
            }
            at = next;
        }
        // Whatever the sink answers, the pattern is cleared here, so a sink that wants to keep the
        // data has to take the pointers out.
        if (!store(context, p)) {
            clearHatchPattern(p);
            return;
        }
        clearHatchPattern(p);
    }
}

void LoadHatchPatterns(const char* folder, hatchPattern** records, uint64_t* count, bool onlyOne,
                       const char* fileName, const char* patternName) {
    // Set first, so that the early return below leaves the caller with an empty result.
    if (records)
        *records = nullptr;
    if (count)
        *count = 0;
    // Room for 10000 records of 80 bytes is taken up front. A failure can be ignored, as
    // storePattern asks again when it needs a slot.
    hatchPatterns.reserve(std::max<uint64_t>(hatchPatterns.capacity, 10000));
    hatchPatterns.clear();
    if (onlyOne && (!fileName || !patternName))
        return;

    const DxfCadServices& host = cadServiceTable();
    std::string dir;
    if (folder) {
        dir = folder;
    } else if (host.commonDataFolder) {
        dir = host.commonDataFolder();
        while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/'))
            dir.pop_back();
        dir += "\\SLB";
    }
    // A host without these slots counts as kind 0 and release 0, which selects ACLTISO.PAT and
    // ACLT.PAT.
    const int kind = host.productKind ? host.productKind() : 0;
    const int release = host.release ? host.release() : 0;
    const char* isoName = kind != 0 ? "ACADISO.PAT" : release < 2007 ? "ACLTISO.PAT" : "ACADLTISO.PAT";
    const char* plainName = kind != 0 ? "ACAD.PAT" : release < 2007 ? "ACLT.PAT" : "ACADLT.PAT";

    std::vector<std::string> files;
    std::string iso, plain;
    if (!dir.empty()) {
        plat::fs::FileFinder finder(dir + "\\*.pat");
        plat::fs::FindData entry;
        for (bool more = finder.first(entry); more; more = finder.next(entry)) {
            if (entry.directory)
                continue;
            // The two standard files are held back so that they can be placed whatever order the
            // folder lists them in: b.pat, ACAD.PAT and ACADISO.PAT are read as ACADISO.PAT,
            // b.pat, ACAD.PAT.
            if (plat::fs::equalsNoCase(entry.name, isoName))
                iso = entry.name;
            else if (plat::fs::equalsNoCase(entry.name, plainName))
                plain = entry.name;
            else
                files.push_back(entry.name);
        }
    }
    if (!iso.empty())
        files.insert(files.begin(), iso);
    if (!plain.empty())
        files.push_back(plain);

    LoadContext context;
    context.onlyOne = onlyOne;
    context.patternName = patternName;
    for (const std::string& name : files) {
        // fileName is not null here thanks to the early return, and must match the listed name,
        // case included.
        if (onlyOne && name != fileName)
            continue;
        std::optional<std::string> text = plat::fs::readFile(dir + "\\" + name);
        if (!text)
            continue;
        const int32_t patternKind =
            plat::fs::equalsNoCase(name, isoName) || plat::fs::equalsNoCase(name, plainName) ? 1 : 2;
        parseHatchPatterns(*text, name.c_str(), patternKind, storePattern, &context);
        if (onlyOne)
            break; // the named file ends the search, found or not
    }
    // Handed out only after the last store, since growing may have moved the array. With nothing
    // stored the pointer may still be non-null, so callers must go by the count.
    if (records)
        *records = hatchPatterns.records;
    if (count)
        *count = hatchPatterns.count;
}
