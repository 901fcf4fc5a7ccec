/*
 * Holds a table of layer definitions in four parallel vectors and moves it between memory, a text
 * file and a chain of resbuf groups. Both readers, readText and readOverrideGroups, store through
 * set, which keeps one entry per key whatever its case, so of duplicates in the input the last one
 * read stands. Lookups scan in table order and compare a stored hash before the names. readText
 * takes apart what formatFile writes, so the quoting in nameField and the parsing in
 * LineCursor::name must change together.
 */
#include "dxf/layer_map.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return plat::fs::equalsNoCase(a, b);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Needs quotes to read back as one field.
bool needsQuotes(std::string_view name) {
    // An empty name would leave no field at all, a leading quote would be read as the start of a
    // quoted field, and a key starting with a semicolon would turn its line into a comment.
    if (name.empty() || name.front() == '"' || name.front() == ';')
        return true;
    for (char c : name)
        if (isBlank(c))
            return true;
    return false;
}

// A quoted name doubles its own quotes, so that a quote inside it never ends it.
std::string nameField(std::string_view name) {
    // A quote further inside a name without blanks needs no quoting, because LineCursor::name
    // looks for an opening quote only at the start of a field: A"B is written as it is, while
    // konec" mezera becomes "konec"" mezera".
    if (!needsQuotes(name))
        return std::string(name);
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// One line parser over the text after the trimmed start.
struct LineCursor {
    std::string_view s;
    size_t at = 0;

    void skipBlanks() {
        while (at < s.size() && isBlank(s[at]))
            ++at;
    }
    // A name field followed by a blank or tab; a quoted name runs to its
    // closing quote. False when the line ends before the separator.
    bool name(std::string& out) {
        if (at < s.size() && s[at] == '"') {
            std::string quoted;
            size_t i = at + 1;
            for (; i < s.size(); ++i) {
                if (s[i] != '"') {
                    quoted += s[i];
                } else if (i + 1 < s.size() && s[i + 1] == '"') {
                    quoted += '"';
                    ++i;
                } else {
                    break;
                }
            }
            // A blank has to follow the closing quote for the field to count as quoted. When the
            // loop ran off the end, i equals s.size() and this test fails too, so `at` is still on
            // the opening quote for the unquoted reading below.
            if (i + 1 < s.size() && isBlank(s[i + 1])) {
                out = std::move(quoted);
                at = i + 1;
                skipBlanks();
                return true;
            }
            // No closing quote before a separator: the older unquoted form.
        }
        size_t end = at;
        while (end < s.size() && !isBlank(s[end]))
            ++end;
        // No name is the last field of a line, so one that reaches the end means the line is too
        // short.
        if (end >= s.size())
            return false;
        out = std::string(s.substr(at, end - at));
        at = end;
        skipBlanks();
        return true;
    }
    // A decimal integer as strtol reads it; false without digits.
    bool integer(int32_t& out) {
        std::string rest(s.substr(at));
        const char* begin = rest.c_str();
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(begin, &end, 10);
        if (end == begin)
            return false;
        // Where long is wider than 32 bits the value is held to the int32_t range: 3000000000
        // reads as 2147483647.
        if (v > INT32_MAX)
            v = INT32_MAX;
        if (v < INT32_MIN)
            v = INT32_MIN;
        out = int32_t(v);
        at += size_t(end - begin);
        skipBlanks();
        return true;
    }
};

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

constexpr std::string_view reloadPrefix = ";Reload :\t";

} // namespace

uint32_t layerNameHash(std::string_view text) {
    uint32_t h = 0;
    unsigned lane = 0;
    for (char c : text) {
        // The cast keeps a byte above 127 from being sign-extended into the other lanes. Different
        // names can share a hash (eight equal letters cancel out to 0, as does the empty name), so
        // callers compare the names as well.
        h ^= uint32_t(plat::fs::upperChar(static_cast<unsigned char>(c))) << (8 * lane);
        lane = (lane + 1) % 4;
    }
    return h;
}

void layerMap::set(std::string_view key, const layerInfo& record) {
    const uint32_t h = layerNameHash(key);
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (keyHashes_[i] == h && sameName(keys_[i], key)) {
            keys_[i] = std::string(key);
            records_[i] = record;
            // The layer name may have changed with the record; with the old hash left here
            // findLayer would miss the entry.
            layerHashes_[i] = layerNameHash(record.name);
            return;
        }
    }
    keys_.emplace_back(key);
    records_.push_back(record);
    keyHashes_.push_back(h);
    layerHashes_.push_back(layerNameHash(record.name));
}

bool layerMap::find(std::string_view key, layerInfo* record) const {
    const uint32_t h = layerNameHash(key);
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (keyHashes_[i] == h && sameName(keys_[i], key)) {
            if (record)
                *record = records_[i];
            return true;
        }
    }
    return false;
}

bool layerMap::findLayer(std::string_view layer, std::string* key) const {
    const uint32_t h = layerNameHash(layer);
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (layerHashes_[i] == h && sameName(records_[i].name, layer)) {
            if (key)
                *key = keys_[i];
            return true;
        }
    }
    return false;
}

bool layerMap::getAt(int64_t index, std::string* key, layerInfo* record) const {
    if (index < 0 || index >= count())
        return false;
    if (key)
        *key = keys_[size_t(index)];
    if (record)
        *record = records_[size_t(index)];
    return true;
}

std::string layerMapCell(std::string_view text, int width) {
    const int n = int(text.size());
    const int d = width - n;
    // The spare width is split with the odd blank on the right: Key in 32 leaves 29, so 14 before
    // and 15 after. Text as wide as the cell or wider is not cut, it pushes the later columns
    // along.
    const int left = d >= 0 ? d / 2 : 0;
    const int right = d + 1 >= 0 ? (d + 1) / 2 : 0;
    std::string cell(size_t(left), ' ');
    cell += text;
    // readText needs this blank to tell one field from the next.
    cell.append(size_t(right > 1 ? right : 1), ' ');
    return cell;
}

std::string layerMap::formatFile(uint32_t version2D, uint32_t versionTZB, int day, int month, int year,
                                 bool tagLine) const {
    std::string out;
    if (tagLine)
        out = std::string(reloadPrefix) + tagText_.value_or("") + "\t" + std::to_string(tagNumber_) + "\r\n";
    char head[160];
    std::snprintf(head, sizeof head, "; ver2D ( %i.%i ) verTZB ( %i.%i ) fileSave ( %i.%i.%i )",
                  int(version2D >> 16), int(version2D & 0xFFFF), int(versionTZB >> 16),
                  int(versionTZB & 0xFFFF), day, month, year);
    out += head;
    out += "\r\n;";
    static const std::pair<const char*, int> titles[] = {
        {"Key", 32}, {"Layer Name", 33},  {"Flags", 8},    {"Color", 8},       {"Line Type", 17},
        {"Plot", 8}, {"Line Weight", 12}, {"Internal", 8}, {"Description", 20}};
    for (auto& [t, w] : titles)
        out += layerMapCell(t, w);
    out += "\r\n\r\n";
    for (size_t i = 0; i < keys_.size(); ++i) {
        const layerInfo& r = records_[i];
        out += layerMapCell(nameField(keys_[i]), 33);
        out += layerMapCell(nameField(r.name), 33);
        out += layerMapCell(std::to_string(r.flags), 8);
        out += layerMapCell(std::to_string(r.colour), 8);
        out += layerMapCell(nameField(r.linetype), 17);
        out += layerMapCell(std::to_string(r.plot), 8);
        out += layerMapCell(std::to_string(r.lineweight), 12);
        out += layerMapCell(std::to_string(r.internal), 8);
        // The description goes out unquoted as the last cell, and readText takes the rest of the
        // line for it, so inner blanks survive but blanks at either end do not.
        out += layerMapCell(r.description, 20);
        out += "\r\n";
    }
    return out;
}

bool layerMap::writeFile(std::string_view path, uint32_t version2D, uint32_t versionTZB) const {
    int day = 0, month = 0, year = 0;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now != std::time_t(-1) && localtime_r(&now, &local)) {
        day = local.tm_mday;
        month = local.tm_mon + 1;
        year = local.tm_year + 1900;
    }
    return plat::fs::writeFileAtomic(path, formatFile(version2D, versionTZB, day, month, year));
}

bool layerMap::readFile(std::string_view path, int flags) {
    std::optional<std::string> text = plat::fs::readFile(path);
    if (!text)
        return false;
    // The table is not emptied first: entries already there stay unless the file holds the same
    // key.
    readText(*text, flags);
    return true;
}

void layerMap::readText(std::string_view text, int flags) {
    bool tagSeen = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        // Names travel on as C texts: a line ends at a zero byte as a C line reader ends it.
        line = line.substr(0, line.find('\0'));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trimBlanks(line);
        if (line.empty())
            continue;
        if (line.front() == ';') {
            if ((flags & 1) && !tagSeen && line.substr(0, reloadPrefix.size()) == reloadPrefix) {
                tagSeen = true;
                // Even a malformed first tag line clears the old tag and uses up the one chance:
                // with ;Reload : followed by two tabs and 7 the text is empty, so the tag ends
                // unset with number 0.
                clearTag();
                std::string_view rest = line.substr(reloadPrefix.size());
                size_t tab = rest.find('\t');
                if (tab != std::string_view::npos && tab != 0) {
                    std::string number(trimBlanks(rest.substr(tab + 1)));
                    tagText_ = std::string(rest.substr(0, tab));
                    tagNumber_ = int32_t(std::strtol(number.c_str(), nullptr, 10));
                }
            }
            continue;
        }
        LineCursor c{line};
        std::string key;
        layerInfo r;
        if (!c.name(key) || !c.name(r.name) || !c.integer(r.flags) || !c.integer(r.colour) ||
            !c.name(r.linetype) || !c.integer(r.plot) || !c.integer(r.lineweight))
            continue;
        // Without a number here internal stays 0 and what is left of the line is not taken as a
        // description.
        if (c.integer(r.internal))
            r.description = std::string(line.substr(c.at));
        set(key, r);
    }
}

// Builds the list through a pointer to the last next field, so nodes come out in call order. That
// order must match the codes in readOverrideGroups. The tag is not included, and the caller owns
// the nodes.
resbuf_16* layerMap::toGroupList() const {
    resbuf_16* head = nullptr;
    resbuf_16** tail = &head;
    auto text = [&](const std::string& t) {
        resbuf_16* n = newNode(1000, nullptr);
        n->value.text = dupText(t.c_str());
        *tail = n;
        tail = &n->next;
    };
    auto number = [&](int32_t v) {
        resbuf_16* n = newNode(1071, nullptr);
        n->value.i32 = v;
        *tail = n;
        tail = &n->next;
    };
    for (size_t i = 0; i < keys_.size(); ++i) {
        const layerInfo& r = records_[i];
        text(keys_[i]);
        text(r.name);
        text(r.linetype);
        text(r.description);
        number(r.flags);
        number(r.colour);
        number(r.plot);
        number(r.lineweight);
        number(r.internal);
    }
    return head;
}

bool layerMap::readOverrideGroups(const resbuf_16* list) {
    if (!list)
        return true;
    tagText_.reset();
    if (list->code == 1000)
        tagText_ = std::string(list->value.text ? list->value.text : "");
    const resbuf_16* g = list->next;
    if (!g)
        return true;
    // The first two groups are taken by position: one with another code is stepped over and its
    // value ignored.
    if (g->code == 1071)
        tagNumber_ = g->value.i32;
    g = g->next;
    static const int codes[9] = {1000, 1000, 1000, 1000, 1071, 1071, 1071, 1071, 1071};
    while (g) {
        const resbuf_16* f[9];
        for (int k = 0; k < 9; ++k) {
            // All nine groups are checked before set is called, so a half-read key never enters
            // the table.
            if (!g || g->code != codes[k])
                return false;
            f[k] = g;
            g = g->next;
        }
        auto t = [&](int k) { return std::string(f[k]->value.text ? f[k]->value.text : ""); };
        layerInfo r;
        r.name = t(1);
        r.linetype = t(2);
        r.description = t(3);
        r.flags = f[4]->value.i32;
        r.colour = f[5]->value.i32;
        r.plot = f[6]->value.i32;
        r.lineweight = f[7]->value.i32;
        r.internal = f[8]->value.i32;
        set(t(0), r);
    }
    return true;
}
