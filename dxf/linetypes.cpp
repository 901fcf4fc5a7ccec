// Shape files and linetype files, in this order:
//   helpers of the text (spaces, numbers) and the linetype list builder;
//   shape files: opening, parsing, a shape's number and bytes by name;
//   linetype files: loading, parsing the records and their complex
//     elements, finding a linetype, its dash lengths, an entry by index;
//   the module API's functions (GetLinFileShapes, OpenLinFile, CloseLinFile).

#include "dxf/linetypes.h"

#include "dxf/search_paths.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Covers the six characters isspace accepts in the C locale, independent of the locale set and
// valid for negative char values, which isspace itself does not take.
bool isLinetypeSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && isLinetypeSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && isLinetypeSpace(s.front()))
        s.remove_prefix(1);
    return s;
}

// A whole field as a C strtod value.
bool wholeNumber(std::string_view field, double& out) {
    // Finite only: a file's "nan" or "1e999" is no dash length.
    const auto v = plat::text::parseNumber(field);
    if (v)
        out = *v;
    return v.has_value();
}

// A number at the front of a part (strtod; no digits: false).
bool leadingNumber(std::string_view text, double& out) {
    const auto v = plat::text::parseLeadingPointNumber(text);
    if (v)
        out = *v;
    return v.has_value();
}

constexpr double cadPi = 3.1415926; // the value the CAD's own conversion uses

resbuf_16** appendNode(resbuf_16** tail, resbuf_16* n) {
    *tail = n;
    return &n->next;
}

// Collects groups in order; head is the finished list, and the builder frees nothing, so whoever
// takes head owns the nodes. An object must not be copied once made, because tail starts out
// pointing at its own head.
struct LtypeListBuilder {
    resbuf_16* head = nullptr;
    resbuf_16** tail = &head;
    resbuf_16* last = nullptr;
    void add(resbuf_16* n) {
        tail = appendNode(tail, n);
        last = n;
    }
    void i16(int code, int v) {
        resbuf_16* n = newNode(code, nullptr);
        n->value.i32 = v;
        add(n);
    }
    void real(int code, double v) {
        resbuf_16* n = newNode(code, nullptr);
        n->value.real = v;
        add(n);
    }
    void text(int code, const std::string& v) {
        resbuf_16* n = newNode(code, nullptr);
        n->value.text = dupText(v.c_str());
        add(n);
    }
    // Sets the flag on a trailing 74, else appends one.
    void flag(int v) {
        // A dash has just written 74 with 0, and the text or shape that belongs to it overwrites
        // that value. A second complex element in a row finds another code last and gets a 74 of
        // its own.
        if (last && last->code == 74)
            last->value.i32 = v;
        else
            i16(74, v);
    }
};

} // namespace

// ---- shape files

void shapeParser::clear() {
    data_.clear();
    shapes_.clear();
    firstNumber = lastNumber = count = 0;
}

bool shapeParser::open(std::string_view path) {
    clear();
    std::optional<std::string> bytes = plat::fs::readFile(path);
    if (!bytes) {
        supportLog(1, 4, 7, "%0", std::string(path).c_str());
        return false;
    }
    return openMemory(*bytes, path);
}

bool shapeParser::openMemory(std::string_view bytes, std::string_view label) {
    clear();
    data_.assign(bytes);
    // This zero lets parse count the length as one less than the buffer, and lets appendData look
    // at the byte after the last definition when that ends with the file.
    data_.push_back('\0');
    if (parse()) {
        supportLog(3, 4, 8, "%0", std::string(label).c_str());
        return true;
    }
    supportLog(1, 4, 7, "%0", std::string(label).c_str());
    // parse may have stored some shapes before it failed; none of them may stay visible.
    clear();
    return false;
}

bool shapeParser::parse() {
    const size_t length = data_.size() - 1; // without the zero we added
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data_.data());
    static const char signature[] = "AutoCAD-86 shapes";
    // The text has exactly 17 characters and is compared without regard to case; the file has to
    // go on beyond it.
    if (length <= 17 || !plat::fs::equalsNoCase(std::string_view(data_.data(), 17), signature))
        return false;
    size_t at = 17;
    auto skipSpace = [&] {
        while (at < length && isLinetypeSpace(char(p[at])))
            ++at;
    };
    auto skipDigits = [&] {
        while (at < length && p[at] >= '0' && p[at] <= '9')
            ++at;
    };
    skipSpace();
    skipDigits();
    if (at < length && p[at] == '.') {
        ++at;
        skipSpace();
        skipDigits();
    }
    // The version digits passed above are not checked. What counts is the 0x1A byte, since the
    // binary part begins right after it.
    while (at < length && p[at] != 0x1A)
        ++at;
    if (at >= length)
        return false;
    ++at;
    // Checked little-endian reads inside the file.
    auto u16 = [&](size_t& pos, int32_t& v) {
        // The first test keeps the subtraction from wrapping. The low byte comes first, so the
        // bytes 05 01 read as 261, and pos moves on only after a good read.
        if (pos > length || length - pos < 2)
            return false;
        v = int32_t(p[pos] | (p[pos + 1] << 8));
        pos += 2;
        return true;
    };
    if (length - at <= 6)
        return false;
    if (!u16(at, firstNumber) || !u16(at, lastNumber) || !u16(at, count))
        return false;
    size_t index = at;
    // Two cursors run side by side: index over four bytes per shape (number and size), dataAt over
    // the definitions. With three shapes the definitions begin 12 bytes after the index does.
    size_t dataAt = at + size_t(count) * 4; // the definitions follow the whole index
    for (int32_t i = 0; i < count; ++i) {
        shapeEntry e;
        int32_t bytes = 0;
        if (!u16(index, e.number) || !u16(index, bytes))
            return false;
        // A size that would reach past the file fails here, so the search and the copies below
        // stay inside it; dataAt is tested first because the difference would wrap.
        if (dataAt > length || size_t(bytes) > length - dataAt)
            return false;
        const char* start = data_.data() + dataAt;
        const void* nul = std::memchr(start, 0, size_t(bytes));
        if (!nul)
            return false;
        size_t nameLength = size_t(static_cast<const char*>(nul) - start);
        e.name.assign(start, nameLength);
        e.definition = dataAt + nameLength + 1;
        // An entry of 10 bytes that begins with BOX and a zero has a name of 3 and a definition of
        // 6. The zero was found inside the entry, so the result is never negative.
        e.length = bytes - int32_t(nameLength) - 1;
        dataAt += size_t(bytes);
        shapes_.push_back(std::move(e));
        // Reading succeeds only on reaching the shape numbered lastNumber, and entries after it
        // are not read. A count of 0, or an index that runs out before that number, fails.
        if (shapes_.back().number == lastNumber)
            return true;
    }
    return false;
}

bool shapeParser::getShapeNumber(std::string_view name, int32_t* number) const {
    for (const shapeEntry& s : shapes_) {
        if (plat::fs::equalsNoCase(s.name, name)) {
            if (number)
                *number = s.number;
            return true;
        }
    }
    return false;
}

bool shapeParser::appendData(const shapeEntry& shape, std::vector<unsigned char>& out, int depth,
                             std::vector<int32_t>& open) const {
    // A subshape that refers back to one being expanded, or nesting deeper
    // than any real font needs, fails instead of running on.
    if (depth > maxSubshapeDepth || std::find(open.begin(), open.end(), shape.number) != open.end())
        return false;
    // open holds the shapes being expanded at this moment, not all those seen, so one subshape may
    // be used twice in a row. The pop at the end runs on failure as well, keeping the list in
    // step.
    open.push_back(shape.number);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data_.data()) + shape.definition;
    const size_t n = size_t(shape.length);
    size_t at = 0;
    // Copies a code with its operands, or nothing when the definition is too short or the output
    // would pass workBufferSize - 1; the byte left over is for the zero getShapeData adds.
    auto put = [&](size_t count) {
        if (n - at < count || out.size() + count > workBufferSize - 1)
            return false;
        out.insert(out.end(), p + at, p + at + count);
        at += count;
        return true;
    };
    bool ok = true;
    while (ok) {
        if (at >= n) {
            // Out of bytes without an end code: only a zero right after the definition ends it.
            ok = shape.definition + n < data_.size() && data_[shape.definition + n] == 0;
            break;
        }
        const unsigned char code = p[at];
        // The end code is not copied: a subshape's zero in the middle would end the whole outline
        // early. getShapeData adds a single one at the end.
        if (code == 0)
            break;
        // Operands must be copied along with their code, or a zero operand would be taken for the
        // end: 8, 0, 5 goes over as three bytes.
        switch (code) {
        case 3:
        case 4:
            ok = put(2);
            break;
        case 7: {
            if (n - at < 2) {
                ok = false;
                break;
            }
            // The code and the number are replaced by the bytes of the shape they name, expanded
            // into the same output. The number is one byte, so shapes above 255 cannot be reached
            // this way.
            const int32_t number = p[at + 1];
            at += 2;
            auto sub = std::find_if(shapes_.begin(), shapes_.end(),
                                    [&](const shapeEntry& s) { return s.number == number; });
            ok = sub != shapes_.end() && appendData(*sub, out, depth + 1, open);
            break;
        }
        case 8:
        case 10:
            ok = put(3);
            break;
        case 9:
            ok = put(1);
            while (ok) {
                if (n - at < 2) {
                    ok = false;
                    break;
                }
                const bool last = p[at] == 0 && p[at + 1] == 0;
                ok = put(2);
                if (last)
                    break;
            }
            break;
        case 11:
            ok = put(6);
            break;
        case 12:
            ok = put(4);
            break;
        case 13:
            ok = put(1);
            while (ok) {
                if (n - at < 2) {
                    ok = false;
                    break;
                }
                // Groups here have three bytes but the closing pair of zeros only two: 13, 5, 0,
                // 10, 0, 0 copies 1, then 3, then 2 bytes.
                const bool last = p[at] == 0 && p[at + 1] == 0;
                ok = put(last ? 2 : 3);
                if (last)
                    break;
            }
            break;
        default: // 1, 2, 5, 6, 14 and vector bytes
            ok = put(1);
            break;
        }
    }
    open.pop_back();
    return ok;
}

bool shapeParser::getShapeData(std::string_view name, unsigned char** bytes, uint16_t* length) const {
    // Cleared before anything can fail, so a caller may free the pointer whatever the result;
    // GetLinFileShapes depends on it.
    if (bytes)
        *bytes = nullptr;
    if (length)
        *length = 0;
    auto it = std::find_if(shapes_.begin(), shapes_.end(),
                           [&](const shapeEntry& s) { return plat::fs::equalsNoCase(s.name, name); });
    const std::string text(name);
    if (it == shapes_.end()) {
        supportLog(2, 4, 9, "Not found %0", text.c_str());
        return false;
    }
    std::vector<unsigned char> out;
    std::vector<int32_t> open;
    if (!appendData(*it, out, 0, open)) {
        supportLog(2, 4, 9, "shapeParser::appendData");
        return false;
    }
    out.push_back(0);
    // malloc, because the bytes are released with std::free by linFile::clear and by dropAll in
    // GetLinFileShapes. The length handed out counts the final zero.
    auto* copy = static_cast<unsigned char*>(std::malloc(out.size()));
    if (!copy)
        return false;
    std::memcpy(copy, out.data(), out.size());
    if (bytes)
        *bytes = copy;
    else
        std::free(copy);
    if (length)
        *length = uint16_t(out.size());
    return true;
}

// ---- linetype files

linFile::~linFile() {
    clear();
}

void linFile::clear() {
    linetypes_.clear();
    for (void* block : shapeArrays_) {
        auto* head = static_cast<uint64_t*>(block);
        auto* entries = reinterpret_cast<linetypeShapeEntry*>(head + 1);
        for (uint64_t i = 0; i < *head; ++i) {
            // Dash entries have no shape. Where there is one, its bytes came from malloc and the
            // struct from new, so each is released in its own way.
            if (linetypeShape* s = entries[i].shape) {
                std::free(s->bytes);
                delete s;
            }
        }
        std::free(block);
    }
    shapeArrays_.clear();
}

linetypeShapeEntry* linFile::keepShapeArray(size_t count) {
    // One block, the entry count in front of the entries.
    void* block = std::calloc(1, sizeof(uint64_t) + count * sizeof(linetypeShapeEntry));
    if (!block)
        return nullptr;
    *static_cast<uint64_t*>(block) = count;
    // From here the block belongs to this object, and clear frees it along with any shapes its
    // entries point to. calloc left those pointers null, so clear can also run before the entries
    // are filled in.
    shapeArrays_.push_back(block);
    return reinterpret_cast<linetypeShapeEntry*>(static_cast<uint64_t*>(block) + 1);
}

bool linFile::load(std::string_view path) {
    clear();
    std::optional<std::string> text = plat::fs::readFile(path);
    if (!text)
        return false;
    return parse(*text);
}

bool linFile::parse(std::string_view text) {
    clear();
    // The text up to its first NUL, as the buffer's terminating zero makes it.
    text = text.substr(0, text.find('\0'));
    std::optional<std::string_view> header;
    size_t at = 0;
    auto lineEnd = [&](size_t from) {
        size_t e = text.find_first_of("\r\n", from);
        return e == std::string_view::npos ? text.size() : e;
    };
    for (;;) {
        // Line breaks count as space, so blank lines and indents vanish and `at` lands on the
        // first character that decides what the line is.
        while (at < text.size() && isLinetypeSpace(text[at]))
            ++at;
        if (at >= text.size())
            return true;
        if (text[at] == ';') {
            at = lineEnd(at);
            continue;
        }
        if (text[at] == '*') {
            size_t e = lineEnd(at);
            if (e >= text.size())
                return true; // a header without a definition at the end
            // Kept until a definition follows; with two headers in a row the later one counts.
            header = text.substr(at, e - at);
            at = e;
            continue;
        }
        if (!header) {
            clear();
            return false;
        }
        // The definition goes on over following lines until one starts with ";" or "*".
        size_t end = lineEnd(at);
        while (end < text.size()) {
            size_t next = end;
            while (next < text.size() && isLinetypeSpace(text[next]))
                ++next;
            if (next >= text.size() || text[next] == ';' || text[next] == '*')
                break;
            end = lineEnd(next);
        }
        linetypeRecord record;
        if (!parseLinetype(*header, text.substr(at, end - at), record)) {
            // One definition that cannot be read rejects the whole file, and the records already
            // stored go with it.
            clear();
            return false;
        }
        linetypes_.push_back(std::move(record));
        // A definition uses up its header. One interrupted by a comment line cannot go on after
        // it, as the rest would have no header and fail the file.
        header.reset();
        at = end;
    }
}

// Takes the text between the brackets. "GAS",STANDARD,S=.1,X=-.05 gives kind text, name GAS,
// source STANDARD, value .1 and x -.05; BOX,ltypeshp.shx without quotes gives a shape named BOX
// from that source, with value 1. The prefixed parts may come in any order.
bool parseComplexElement(std::string_view text, linetypeElement& e) {
    e.kind = elementText;
    e.value = 1.0;
    bool first = false;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isLinetypeSpace(text[at]))
            ++at;
        if (at < text.size() && text[at] == '"') {
            size_t close = text.find('"', at + 1);
            if (close == std::string_view::npos)
                return false;
            e.name = std::string(text.substr(at + 1, close - at - 1));
            first = true;
            size_t comma = text.find(',', close);
            at = comma == std::string_view::npos ? text.size() : comma + 1;
            continue;
        }
        size_t comma = text.find(',', at);
        std::string_view part =
            trimRight(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        at = comma == std::string_view::npos ? text.size() : comma + 1;
        if (part.empty())
            return false;
        auto prefix = [&](char letter) {
            return part.size() >= 2 && (part[0] == letter || part[0] == letter + 32) && part[1] == '=';
        };
        double v = 0;
        if (prefix('S') || prefix('R') || prefix('A') || prefix('X') || prefix('Y')) {
            if (!leadingNumber(part.substr(2), v))
                return false;
            switch (part[0] & ~0x20) {
            case 'S':
                e.value = v;
                break;
            case 'R':
                e.rotation = v;
                // R and A set the same angle; this flag tells them apart and picks the value of
                // group 74 in buildLtypeGroups.
                e.absolute = 0;
                break;
            case 'A':
                e.rotation = v;
                e.absolute = 1;
                break;
            case 'X':
                e.x = v;
                break;
            default:
                e.y = v;
                break;
            }
        } else if (first) {
            e.source = std::string(part);
        } else {
            e.kind = elementShape;
            e.name = std::string(part);
            first = true;
        }
    }
    return true;
}

bool linFile::parseLinetype(std::string_view header, std::string_view definition, linetypeRecord& out) {
    header = trimLeft(header);
    if (header.empty() || header[0] != '*')
        return false;
    header = trimLeft(header.substr(1));
    size_t nameEnd = header.find_first_of(" ,");
    // The name needs a space or comma after it, so a header of only *DASHED fails, as does one
    // with no name.
    if (nameEnd == 0 || nameEnd == std::string_view::npos)
        return false;
    out.name = std::string(header.substr(0, nameEnd));
    size_t after = nameEnd;
    while (after < header.size() && header[after] == ' ')
        ++after;
    // *DASHED,Dashed __ __;metric gives the description Dashed __ __ and the comment metric.
    // Without a comma both stay unset, which GetLinFileEntry reports as null.
    if (after < header.size() && header[after] == ',') {
        std::string_view rest = trimLeft(header.substr(after + 1));
        size_t semi = rest.find(';');
        out.description = std::string(rest.substr(0, semi));
        if (semi != std::string_view::npos)
            out.headerComment = std::string(rest.substr(semi + 1));
    }
    // Fields separated by commas.
    size_t at = 0;
    for (;;) {
        while (at < definition.size() && isLinetypeSpace(definition[at]))
            ++at;
        if (at >= definition.size())
            return false; // an empty definition, or a comma at the very end
        linetypeElement e;
        size_t fieldEnd;
        if (definition[at] == '[') {
            size_t close = definition.find(']', at);
            if (close == std::string_view::npos)
                return false;
            if (!parseComplexElement(definition.substr(at + 1, close - at - 1), e))
                return false;
            // Looking for the comma only after the bracket keeps the commas inside it from
            // splitting the element.
            fieldEnd = definition.find(',', close);
        } else {
            fieldEnd = definition.find(',', at);
            std::string_view field = trimRight(definition.substr(
                at, fieldEnd == std::string_view::npos ? std::string_view::npos : fieldEnd - at));
            if (field.empty())
                return false;
            if (field.size() == 1 && (field[0] == 'A' || field[0] == 'a')) {
                e.kind = elementAlignment;
                // 65 is the code of the letter A, the value buildLtypeGroups writes in group 72; a
                // small a gives the same.
                e.value = 65;
            } else if (wholeNumber(field, e.value)) {
                e.kind = elementDash;
            } else {
                return false;
            }
        }
        out.elements.push_back(std::move(e));
        if (fieldEnd == std::string_view::npos)
            return true;
        at = fieldEnd + 1;
    }
}

const linetypeRecord* linFile::find(std::string_view name) const {
    for (const linetypeRecord& r : linetypes_)
        if (plat::fs::equalsNoCase(r.name, name))
            return &r;
    return nullptr;
}

void linFile::getElementRefs(std::string_view name, std::vector<std::string>& textStyles,
                             std::vector<std::string>& shapeFiles) const {
    const linetypeRecord* r = find(name);
    if (!r)
        return;
    // One entry per element, in order and with repeats, because buildLtypeGroups takes its handles
    // by counting the elements of each kind. Merging equal names here would shift the handles.
    for (const linetypeElement& e : r->elements) {
        if (e.kind == elementText)
            textStyles.push_back(e.source);
        else if (e.kind == elementShape)
            shapeFiles.push_back(e.source);
    }
}

std::vector<double> linFile::dashLengths(std::string_view name) const {
    std::vector<double> out;
    if (const linetypeRecord* r = find(name))
        for (const linetypeElement& e : r->elements)
            if (e.kind == elementDash)
                out.push_back(e.value);
    return out;
}

bool linFile::entryAt(size_t index, std::string* name, std::string* description) const {
    if (index >= linetypes_.size())
        return false;
    if (name)
        *name = linetypes_[index].name;
    if (description)
        *description = linetypes_[index].description.value_or("");
    return true;
}

resbuf_16* linFile::buildLtypeGroups(std::string_view name, const std::vector<std::string>& textStyleHandles,
                                     const std::vector<std::string>& shapeFileHandles, const pathStore& paths,
                                     std::string* description) const {
    const linetypeRecord* r = find(name);
    if (!r)
        return nullptr;
    if (description)
        *description = r->description.value_or("");
    int alignment = 65;
    int dashes = 0;
    double total = 0;
    for (const linetypeElement& e : r->elements) {
        if (e.kind == elementAlignment)
            alignment = int(e.value);
        else if (e.kind == elementDash) {
            ++dashes;
            // Gaps are negative but still count towards the pattern length: .5, -.25, 0, -.25 give
            // four dashes and a total of 1.0. Both figures go out ahead of the dashes, hence a
            // pass of their own.
            total += std::fabs(e.value);
        }
    }
    LtypeListBuilder b;
    b.i16(72, alignment);
    b.i16(73, dashes);
    b.real(40, total);
    size_t nextStyle = 0, nextShape = 0;
    for (const linetypeElement& e : r->elements) {
        switch (e.kind) {
        case elementDash:
            b.real(49, e.value);
            b.i16(74, 0);
            break;
        case elementText: {
            // In group 74 the value 2 means text, 4 a shape, and 1 is added for an absolute angle.
            b.flag(e.absolute ? 3 : 2);
            b.i16(75, 0);
            b.text(340, nextStyle < textStyleHandles.size() ? textStyleHandles[nextStyle] : "0");
            ++nextStyle;
            b.real(46, e.value);
            b.real(50, e.rotation * cadPi / 180);
            b.real(44, e.x);
            b.real(45, e.y);
            b.text(9, e.name);
            break;
        }
        case elementShape: {
            std::string file = paths.lookupFile("ACAD_SUPPORT", e.source);
            if (file.empty())
                file = paths.lookupFile("SLB", e.source);
            shapeParser shapes;
            int32_t number = 0;
            if (!file.empty() && shapes.open(file) && shapes.getShapeNumber(e.name, &number)) {
                b.flag(e.absolute ? 5 : 4);
                b.i16(75, number);
                b.text(340, nextShape < shapeFileHandles.size() ? shapeFileHandles[nextShape] : "0");
                b.real(46, e.value);
                b.real(50, e.rotation * cadPi / 180);
                b.real(44, e.x);
                b.real(45, e.y);
            }
            // Counted even when the shape was not found and no groups were written, so that the
            // next shape element still gets its own handle.
            ++nextShape;
            break;
        }
        default:
            break;
        }
    }
    return b.head;
}

// ---- module API

linetypeShapeEntry* GetLinFileShapes(const char* name, linFile* file, uint32_t* count, void*) {
    if (count)
        *count = 0;
    if (!name || !file)
        return nullptr;
    const linetypeRecord* r = file->find(name);
    if (!r) {
        supportLog(2, 5, 9, "Not found [%0]", name);
        return nullptr;
    }
    size_t n = 0;
    // Text elements and the alignment get no entry, so the array can be shorter than the
    // definition.
    for (const linetypeElement& e : r->elements)
        if (e.kind == elementDash || e.kind == elementShape)
            ++n;
    if (n == 0) {
        supportLog(3, 5, 8, "No shape data for [%0]", name);
        return nullptr;
    }
    std::vector<linetypeShapeEntry> entries;
    // Until keepShapeArray succeeds the shapes belong to entries, whose destructor does not free
    // them, so each early return below has to call this first.
    auto dropAll = [&] {
        for (auto& x : entries)
            if (x.shape) {
                std::free(x.shape->bytes);
                delete x.shape;
            }
    };
    for (const linetypeElement& e : r->elements) {
        if (e.kind == elementDash) {
            entries.push_back({e.value, nullptr});
        } else if (e.kind == elementShape) {
            std::string path = supportPaths.lookupFile(nullptr, e.source);
            if (path.empty()) {
                supportLog(2, 5, 9, "supportPaths::lookupFile");
                dropAll();
                return nullptr;
            }
            shapeParser shapes;
            if (!shapes.open(path)) {
                supportLog(2, 5, 9, "shapeParser::open [%0]", path.c_str());
                dropAll();
                return nullptr;
            }
            auto* s = new (std::nothrow) linetypeShape;
            if (!s) {
                dropAll();
                return nullptr;
            }
            s->scale = e.value;
            s->rotation = e.rotation;
            s->x = e.x;
            s->y = e.y;
            s->absolute = e.absolute;
            // Stored before its bytes are fetched, so that dropAll finds it if the fetch fails.
            entries.push_back({0, s});
            if (!shapes.getShapeData(e.name, &s->bytes, &s->count)) {
                supportLog(2, 5, 9, "shapeParser::getShapeData [%0]", e.name.c_str());
                dropAll();
                return nullptr;
            }
        }
    }
    linetypeShapeEntry* array = file->keepShapeArray(entries.size());
    if (!array) {
        dropAll();
        return nullptr;
    }
    // After the copy the file owns the shapes; the array stays valid until the file is parsed
    // again, cleared or closed, and the caller must not free it.
    std::copy(entries.begin(), entries.end(), array);
    if (count)
        *count = uint32_t(entries.size());
    return array;
}

const char* GetLinFileEntry(linFile* file, uint32_t index, const char** description,
                            const char** headerComment) {
    if (description)
        *description = nullptr;
    // A caller can walk the file by raising index from 0 until null comes back. The returned texts
    // point into the file's records and end with them.
    if (!file || index >= file->linetypes().size())
        return nullptr;
    const linetypeRecord& r = file->linetypes()[index];
    if (description)
        *description = r.description ? r.description->c_str() : nullptr;
    if (headerComment)
        *headerComment = r.headerComment ? r.headerComment->c_str() : nullptr;
    return r.name.c_str();
}

void CloseLinFile(linFile* file) {
    delete file;
}

linFile* OpenLinFile(const char* name) {
    std::string path;
    if (!name) {
        for (const char* candidate : {"ACADLTISO.LIN", "ACLTISO.LIN"}) {
            path = supportPaths.lookupFile("SLB", candidate);
            if (!path.empty())
                break;
        }
        if (path.empty())
            path = "ACADISO.LIN";
    } else {
        path = name;
    }
    // A bare file name is looked up; else (or when nowhere) it is used as given.
    if (path.find_first_of("\\/") == std::string::npos) {
        std::string found = supportPaths.lookupFile("SLB", path);
        if (found.empty())
            found = supportPaths.lookupFile(nullptr, path);
        if (!found.empty())
            path = found;
    }
    auto* file = new (std::nothrow) linFile;
    if (!file)
        return nullptr;
    // A file that is missing and one that does not parse look the same to the caller: null. A file
    // returned must be given to CloseLinFile.
    if (!file->load(path)) {
        delete file;
        return nullptr;
    }
    return file;
}
