// Cursors and lookups over the input database, names, text styles.

#include "common/text_conv.h"
#include "dxf/cad_services.h"
#include "dxf/input_db.h"
#include "dxf/layer_keys.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The first two are indexes of the record the next call hands out. layerCursor is a position in
// TABLES, where 0 means that the layer table has yet to be looked up.
int32_t entityCursor = 0;
int32_t blockCursor = 0;
int64_t layerCursor = 0;
// Owned here. It is freed at the start of the next alt_layerfind or alt_layernext, even when that
// call then finds nothing.
resbuf_16* keptLayerRecord = nullptr;

// Three parallel lists: index i is the same style in each, and a null entry ends them. The texts
// and the arrays are released with free.
char** textStyleNames = nullptr;
char** textStyleFonts = nullptr;
char** textStyleBigFonts = nullptr;
char* keptStyleText = nullptr;

// Hands out the database's own record, not a copy. With three records the calls give 0, 1, 2, then
// null, and the call after that starts again at 0.
resbuf_16* nextRecord(const char* sectionName, int32_t& cursor, int restart) {
    if (!dxfInDb)
        return nullptr;
    sectionDxf* s = dxfInDb->section(sectionName, false);
    if (!s)
        return nullptr;
    // A cursor equal to the count still has its null to report, so only a larger one starts over.
    // This also catches a position left from a longer section.
    if (restart || cursor > s->count())
        cursor = 0;
    if (cursor < s->count())
        return s->recordAt(cursor++);
    // Moving to count + 1 marks the end as reported, which makes the next call begin a new pass.
    ++cursor;
    return nullptr;
}

// Clearing the pointer keeps a later drop from freeing the same list twice.
void dropKeptLayer() {
    freeResbufList(keptLayerRecord);
    keptLayerRecord = nullptr;
}

// No database and no such section both come back as null, so callers need a single check.
sectionDxf* inputSection(const char* name) {
    return dxfInDb ? dxfInDb->section(name, false) : nullptr;
}

// A heap copy of `record` whose group 2 text becomes `name`.
resbuf_16* copyRenamed(const resbuf_16* record, const char* name) {
    resbuf_16* copy = copyResbufList(record);
    if (resbuf_16* g2 = findGroup(copy, 2)) {
        // The copy owns its text, so the old one is released before the new one takes its place. A
        // record without group 2 comes back as a plain copy.
        freeIfSet(g2->value.text);
        g2->value.text = dupText(name);
    }
    return copy;
}

// Copies at most size - 1 bytes and a NUL (size 0: nothing).
void copyBounded(char* buffer, int size, const char* text) {
    if (!buffer || size <= 0)
        return;
    size_t n = std::strlen(text);
    // One byte is held back for the NUL: with size 4, "Door dynamic" becomes "Doo".
    if (n > static_cast<size_t>(size - 1))
        n = static_cast<size_t>(size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

// Takes the variable by reference so that it ends up null. The first null entry stops the walk, so
// the entries must be filled without gaps and the array needs one slot more than it has texts.
void freeArray(char**& array) {
    if (array)
        for (char** p = array; *p; ++p)
            std::free(*p);
    std::free(array);
    array = nullptr;
}

// A single null slot is a valid list of no names, which a caller can walk to its end like a filled
// one.
char** emptyArray() {
    return static_cast<char**>(std::calloc(1, sizeof(char*)));
}

// A null text becomes an empty string. The cast to unsigned char is needed because tolower is
// undefined for negative values, which bytes above 127 can be where char is signed.
std::string lower(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

void resetDxfInCursors() {
    entityCursor = 0;
    blockCursor = 0;
    // Zero makes the next alt_layernext look up the layer table again, in whatever database is
    // then loaded.
    layerCursor = 0;
}

resbuf_16* alt_entnext(int restart) {
    return nextRecord("ENTITIES", entityCursor, restart);
}

// Moves the same cursor as alt_entnext, so mixing the two forms continues one walk.
resbuf_16* alt_entnextW(int restart) {
    resbuf_16* r = alt_entnext(restart);
    return r ? listToWide(r) : nullptr;
}

resbuf_16* alt_blknext(int restart) {
    return nextRecord("BLOCKS", blockCursor, restart);
}

resbuf_16* alt_blknextW(int restart) {
    resbuf_16* r = alt_blknext(restart);
    return r ? listToWide(r) : nullptr;
}

// Gives 0 without a database as well, unlike loadDxfIn, which returns -1 there.
int GetDxfInEntityCount() {
    sectionDxf* s = inputSection("ENTITIES");
    return s ? static_cast<int>(s->count()) : 0;
}

int GetDxfInBlockCount() {
    sectionDxf* s = inputSection("BLOCKS");
    return s ? static_cast<int>(s->count()) : 0;
}

// The lookup uses the real layer name, but the copy returned bears the name asked for: with key
// "W" mapped to "Wall", asking for "W" finds the record of "Wall" and returns it with "W" in group
// 2. Calling it with null just drops the kept record, which is how releaseDxfIn uses it.
resbuf_16* alt_layerfind(const char* name) {
    dropKeptLayer();
    if (!name)
        return nullptr;
    sectionDxf* tables = inputSection("TABLES");
    if (!tables)
        return nullptr;
    std::string layer = name;
    layerInfo info;
    // A name that is not in the map, or no map at all, leaves the name to be searched as given.
    if (const layerMap* map = effectiveLayerMap(); map && map->find(name, &info))
        layer = info.name;
    int64_t table = tables->findLayerTable();
    int64_t at = tables->findTableRecord(table, layer.c_str());
    if (at < 0)
        return nullptr;
    keptLayerRecord = copyRenamed(tables->recordAt(at), name);
    return keptLayerRecord;
}

// Null is passed on rather than answered here, so that the kept record is dropped in this case
// too. The wide result is a list apart from the kept one.
resbuf_16* alt_layerfindW(const char16_t* name) {
    if (!name)
        return alt_layerfind(nullptr);
    std::string narrow = wideToCp1250String(name);
    resbuf_16* r = alt_layerfind(narrow.c_str());
    return r ? listToWide(r) : nullptr;
}

// Goes the opposite way to alt_layerfind: the real name found in the table is replaced by its key,
// and a layer without a key keeps its name.
resbuf_16* alt_layernext(int restart) {
    dropKeptLayer();
    sectionDxf* tables = inputSection("TABLES");
    if (!tables)
        return nullptr;
    if (restart || layerCursor <= 0)
        layerCursor = tables->findLayerTable();
    resbuf_16* r = tables->nextTableRecord(&layerCursor);
    if (!r)
        return nullptr;
    // The rename below must not reach the database, which keeps the real layer names, so it is
    // done on a copy.
    keptLayerRecord = copyResbufList(r);
    std::string key;
    const char* layer = groupText(keptLayerRecord, 2);
    if (const layerMap* map = effectiveLayerMap(); map && layer && map->findLayer(layer, &key)) {
        // Not checked for null, because the text in layer was taken from this same group 2.
        resbuf_16* g2 = findGroup(keptLayerRecord, 2);
        freeIfSet(g2->value.text);
        g2->value.text = dupText(key.c_str());
    }
    return keptLayerRecord;
}

resbuf_16* FindTableRecord(const char* table, const char* name) {
    sectionDxf* tables = inputSection("TABLES");
    if (!tables || !table || !name)
        return nullptr;
    // The index is both the table found and the place where the search below starts, so a failed
    // lookup has to be caught first.
    int64_t index = tables->findTable(table, false);
    if (index < 0)
        return nullptr;
    return tables->findInTable(&index, 2, name);
}

// On false the buffer is left as it was.
bool FindBlockHandle(const char* name, char* buffer) {
    sectionDxf* blocks = inputSection("BLOCKS");
    if (!blocks || !buffer)
        return false;
    int64_t at = blocks->findBlock(name);
    const char* handle = at >= 0 ? groupText(blocks->recordAt(at), 5) : nullptr;
    if (!handle)
        return false;
    // Handles are at most 16 hexadecimal digits; the buffer holds 17 bytes.
    copyBounded(buffer, 17, handle);
    return true;
}

// Returns true as soon as the entity's own block name is known. Resolving a dynamic block is an
// extra on top: whenever a step of it fails, the plain name stays in the buffer and the result is
// still true.
bool GetInsertBlockName(const char* handle, char* buffer, int size, int resolveDynamic) {
    sectionDxf* ents = inputSection("ENTITIES");
    if (!ents || !handle)
        return false;
    const char* blockName = nullptr;
    for (int64_t i = 0; i < ents->count() && !blockName; ++i) {
        // The handle alone decides; the record type is not looked at. A match without a group 2
        // text does not end the search.
        const resbuf_16* r = ents->recordAt(i);
        if (equalsNoCase(groupText(r, 5), handle))
            blockName = groupText(r, 2);
    }
    if (!blockName)
        return false;
    // Copied before the dynamic lookup so that each early return below leaves a usable name.
    copyBounded(buffer, size, blockName);
    if (!resolveDynamic)
        return true;
    sectionDxf* tables = inputSection("TABLES");
    if (!tables)
        return true;
    int64_t brTable = tables->findTable("BLOCK_RECORD", false);
    if (brTable < 0)
        return true;
    int64_t at = tables->findTableRecord(brTable, blockName);
    if (at < 0)
        return true;
    const char* dynamicHandle = nullptr;
    // Looks through the extended data for the tag that names the dynamic block's own record. For
    // 1001 "AcDbBlockRepBTag", 1070 "1", 1005 "21" the result is handle "21"; the 1005 may follow
    // the tag directly or after one other node.
    for (const resbuf_16* n = findGroup(tables->recordAt(at), 2); n && !dynamicHandle; n = n->next) {
        if (n->code != 1001 || !n->value.text || std::strcmp(n->value.text, "AcDbBlockRepBTag") != 0)
            continue;
        const resbuf_16* a = n->next;
        if (a && a->code == 1005)
            dynamicHandle = a->value.text;
        else if (a && a->next && a->next->code == 1005)
            dynamicHandle = a->next->value.text;
    }
    if (!dynamicHandle)
        return true;
    // The handle belongs to another record of the same table, so the search restarts at the table
    // and compares group 5. That record's name then overwrites the one copied above.
    int64_t cursor = brTable;
    if (const resbuf_16* own = tables->findInTable(&cursor, 5, dynamicHandle))
        if (const char* name = groupText(own, 2))
            copyBounded(buffer, size, name);
    return true;
}

bool GetInsertBlockNameW(const char16_t* handle, char16_t* buffer, int size, int resolveDynamic) {
    if (!handle)
        return false;
    std::string narrowHandle = wideToCp1250String(handle);
    // The extra byte keeps the vector from being empty when size is 0 or negative, so temp.data()
    // is a terminated text in every case.
    std::vector<char> temp(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
    if (!GetInsertBlockName(narrowHandle.c_str(), temp.data(), size, resolveDynamic))
        return false;
    if (buffer && size > 0) {
        std::u16string wide = cp1250ToWideString(temp.data());
        // The size bounds the wide text in characters, with one kept for the terminator.
        size_t n = std::min(wide.size(), static_cast<size_t>(size - 1));
        std::copy_n(wide.data(), n, buffer);
        buffer[n] = u'\0';
    }
    return true;
}

resbuf_16* lastDxfInEntity() {
    if (!dxfInDb)
        return nullptr;
    sectionDxf* s = dxfInDb->section("ENTITIES", true);
    // An empty section has to be ruled out before count - 1 is used as an index.
    if (!s || s->count() == 0)
        return nullptr;
    return copyResbufList(s->recordAt(s->count() - 1));
}

// The maximum includes the terminator, and a negative one means no limit. "abcdef" with maximum 4
// gives a limit of 4, so n is 3 and the result is "abc".
char* sanitizeDxfName(const char* text, bool replace, int maximum) {
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    char* out = new char[length + 1];
    size_t limit = length + 1;
    if (maximum >= 0 && static_cast<size_t>(maximum) < limit)
        limit = static_cast<size_t>(maximum);
    // With maximum 0 the subtraction would wrap round to a huge length, hence the test.
    size_t n = limit > 0 ? limit - 1 : 0;
    // Without replacing, a short maximum cuts the text the same way.
    std::memcpy(out, text, n);
    out[n] = '\0';
    if (replace)
        for (size_t i = 1; i < n; ++i)
            if (std::strchr(" ~.!?*#$&^+-[]", out[i]))
                out[i] = '_';
    return out;
}

bool containsAnyOf(const char* text, const char* characters) {
    return text && characters && std::strpbrk(text, characters) != nullptr;
}

const char* const* GetTextStyles(int* count) {
    const DxfCadServices& host = cadServiceTable();
    int result = 0;
    std::string data;
    // The link not open: nothing asked and nothing changed.
    if (!host.requestTextStyles || !host.requestTextStyles(result, data))
        return textStyleNames;
    if (count)
        *count = 0;
    // Pointers handed out by the previous call end here, so callers must not hold them over a
    // successful request.
    freeTextStyleLists();
    std::vector<std::string> lines;
    // With another result no lines are collected, and the caller gets an empty list instead of
    // null.
    if (result == resultOk) {
        std::string_view text(data.data(), std::min<size_t>(data.size(), 4084));
        size_t start = 0;
        while (start < text.size()) {
            size_t lf = text.find('\n', start);
            if (lf == std::string_view::npos) {
                if (start < text.size())
                    lines.emplace_back(text.substr(start));
                break;
            }
            // Empty lines are kept, since a style without a big font has one in third place and
            // dropping it would shift the styles after it.
            lines.emplace_back(text.substr(start, lf - start));
            start = lf + 1;
        }
    }
    // A style takes three lines: name, font, big font. The division drops an incomplete one at the
    // end, so eight lines make two styles.
    size_t styles = lines.size() / 3;
    textStyleNames = static_cast<char**>(std::calloc(styles + 1, sizeof(char*)));
    textStyleFonts = static_cast<char**>(std::calloc(styles + 1, sizeof(char*)));
    textStyleBigFonts = static_cast<char**>(std::calloc(styles + 1, sizeof(char*)));
    if (!textStyleNames || !textStyleFonts || !textStyleBigFonts) {
        // A partial allocation is given up as a whole, so the three lists do not differ in length.
        // The count is already 0.
        freeTextStyleLists();
        textStyleNames = emptyArray();
        return textStyleNames;
    }
    for (size_t i = 0; i < styles; ++i) {
        textStyleNames[i] = dupText(lines[3 * i].c_str());
        textStyleFonts[i] = dupText(lines[3 * i + 1].c_str());
        textStyleBigFonts[i] = dupText(lines[3 * i + 2].c_str());
    }
    if (count)
        *count = static_cast<int>(styles);
    return textStyleNames;
}

// Works on the lists left by the last GetTextStyles and does not ask the CAD for them itself. An
// unknown style gets the plain digit.
const char* GetSuperscriptCode(const char* style, int which) {
    static const char* const plain[] = {"2", "3"};
    static const char* const bigFont[] = {"|[2|]", "|[3|]"};
    static const char* const unicode[] = {"\\U+00B2", "\\U+00B3"};
    // Indexed by which, like the codes above; simplex.shx is listed for the two but not for the
    // three.
    static const char* const fonts[] = {
        "simplex.shx romans.shx isocp.shx isocp2.shx isocp3.shx isoct.shx isoct2.shx isoct3.shx isocpeur.shx",
        "romans.shx isocp.shx isocp2.shx isocp3.shx isoct.shx isoct2.shx isoct3.shx isocpeur.shx"};
    if (which != 0 && which != 1)
        return "";
    int index = -1;
    for (int i = 0; textStyleNames && textStyleNames[i]; ++i)
        if (equalsNoCase(textStyleNames[i], style)) {
            index = i;
            break;
        }
    if (index < 0)
        return plain[which];
    std::string font = lower(textStyleFonts[index]);
    bool cad13 = equalsNoCase(textStyleBigFonts[index], "cad13.shx");
    const DxfCadServices& host = cadServiceTable();
    // A host that cannot tell its release counts as 0 and takes the branch for releases before
    // 2005.
    int release = host.release ? host.release() : 0;
    if (release < 2005)
        return cad13 ? bigFont[which] : plain[which];
    if (font.find(".ttf") != std::string::npos || (!font.empty() && font.find(".shx") == std::string::npos))
        return unicode[which];
    // For isocp.shx with cad13.shx, release 2010 gives the Unicode code and 2006 the big font
    // code; without cad13.shx both give Unicode.
    if (!font.empty() && std::strstr(fonts[which], font.c_str())) {
        if (release > 2006)
            return unicode[which];
        return cad13 ? bigFont[which] : unicode[which];
    }
    return cad13 ? bigFont[which] : plain[which];
}

// The result is null unless the command succeeded and a style name could be read after it, because
// the text kept from the last call is freed first.
const char* GetCurrentTextStyle() {
    freeCurrentTextStyle();
    const DxfCadServices& host = cadServiceTable();
    if (!host.getVarText || !host.sendCommand)
        return nullptr;
    // Must be read before the command runs, as the command may change the variable.
    char previous[4076] = "";
    if (host.getVarText("TEXTSTYLE", previous) != resultOk)
        previous[0] = '\0';
    if (host.sendCommand("_.STYLE\n") == resultOk) {
        char now[4076] = "";
        if (host.getVarText("TEXTSTYLE", now) == resultOk && now[0])
            keptStyleText = dupText(now);
    }
    // Puts the old style back even if the command failed. When the old value could not be read
    // there is nothing to restore.
    if (previous[0]) {
        std::string restore = std::string("_TEXTSTYLE\n") + previous;
        host.sendCommand(restore.c_str());
    }
    return keptStyleText;
}

// Afterwards GetSuperscriptCode finds no style and answers with plain digits until GetTextStyles
// fills the lists again.
void freeTextStyleLists() {
    freeArray(textStyleNames);
    freeArray(textStyleFonts);
    freeArray(textStyleBigFonts);
}

void freeCurrentTextStyle() {
    std::free(keptStyleText);
    keptStyleText = nullptr;
}
