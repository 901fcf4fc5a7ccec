// Symbol tables, table records and block definitions.
#include "dxf/database.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Ignores letter case, unlike the entity types in completeTextStyles, which are compared exactly.
bool isRecordType(const resbuf_16* record, const char* type) {
    return equalsNoCase(recordType(record), type);
}

// Owner handle of new records of the table at `index`: its TABLE record's
// group 5, or "" when the section carries no handles; null when it is needed
// and missing.
const char* tableOwner(sectionDxf* s, int64_t index) {
    if (!s->hasHandles())
        return "";
    // A DIMSTYLE table made by findTable has its handle in group 105 and gives null here, which is
    // why makeDimStyleRecord looks up its owner itself.
    return groupText(s->recordAt(index), 5);
}

// {0 type} and, with handles, {5 next handle} {330 owner}.
resbuf_16* recordHead(sectionDxf* s, const char* type, const char* owner) {
    if (!s->hasHandles())
        return s->buildList(0, type, LIST_END);
    // The handle has to stay the node right behind group 0, because makeBlockRecord reads it back
    // from there.
    return s->buildList(0, type, 5, s->owner()->nextHandle(), 330, owner, LIST_END);
}

// Hangs `tail` on the last link of `head`. A null head gives null, so callers can test the result
// once, just before they insert it.
resbuf_16* joined(resbuf_16* head, resbuf_16* tail) {
    if (!head)
        return nullptr;
    *listTail(&head) = tail;
    return head;
}

} // namespace

// Returns the index of the TABLE record. The name counts only in the node right behind group 0, as
// in {0 TABLE} {2 LAYER}. The index holds until something is inserted or removed in front of it,
// so callers look a table up again after changing another one.
int64_t sectionDxf::findTable(const char* name, bool create) {
    if (!name)
        return -1;
    for (int64_t i = 0; i < records.count; ++i) {
        resbuf_16* g0 = findGroup(records.items[i], 0);
        // The group kind is checked first because the value is a union; its text may be read only
        // for a text group.
        if (g0 && equalsNoCase(g0->value.text, "TABLE") && g0->next &&
            dxfGroupKind(g0->next->code) == kindText && equalsNoCase(g0->next->value.text, name))
            return i;
    }
    if (!create)
        return -1;
    resbuf_16* table;
    if (hasHandles()) {
        int handleCode = equalsNoCase(name, "DIMSTYLE") ? 105 : 5;
        table = buildList(0, "TABLE", 2, name, handleCode, owner_->nextHandle(), 330, "0", 100,
                          "AcDbSymbolTable", 70, 0, LIST_END);
    } else {
        table = buildList(0, "TABLE", 2, name, 100, "AcDbSymbolTable", 70, 0, LIST_END);
    }
    // Both records are built before either is added, so a failed build never leaves a TABLE
    // without its ENDTAB. In an empty section the first table takes indexes 0 and 1 and the next
    // one starts at 2.
    resbuf_16* end = buildList(0, "ENDTAB", LIST_END);
    if (!table || !end)
        return -1;
    int64_t index = records.push(table);
    records.push(end);
    return index;
}

int64_t sectionDxf::findLayerTable() {
    return findTable("LAYER", false);
}

// Start with the cursor on the TABLE record, which is stepped over. Each hit leaves the cursor one
// behind the returned record, while ENDTAB leaves it in place, so further calls keep returning
// null. With TABLE at 0, records at 1 and 2 and ENDTAB at 3, the cursor goes 0, 2, 3 and stays at
// 3.
resbuf_16* sectionDxf::nextTableRecord(int64_t* cursor) {
    if (!cursor || *cursor < 0 || *cursor >= records.count)
        return nullptr;
    if (isRecordType(records.items[*cursor], "TABLE"))
        ++*cursor;
    // Reached when the section ends with a TABLE record that nothing follows.
    if (*cursor >= records.count)
        return nullptr;
    resbuf_16* r = records.items[*cursor];
    if (isRecordType(r, "ENDTAB"))
        return nullptr;
    ++*cursor;
    return r;
}

// Goes on from the cursor and leaves it behind the hit, so a repeated call finds the next match. A
// code that is not a text group matches nothing and runs the cursor to the end of the table.
resbuf_16* sectionDxf::findInTable(int64_t* cursor, int code, const char* text) {
    while (resbuf_16* r = nextTableRecord(cursor)) {
        const resbuf_16* n = findGroup(r, code);
        if (n && dxfGroupKind(code) == kindText && equalsNoCase(n->value.text, text))
            return r;
    }
    return nullptr;
}

// Unlike findInTable this returns an index, for callers that remove or replace the record. The
// search ends at ENDTAB, so an equal name in a later table is not found.
int64_t sectionDxf::findTableRecord(int64_t tableIndex, const char* name) {
    if (!name || tableIndex < 0)
        return -1;
    for (int64_t i = tableIndex + 1; i < records.count; ++i) {
        resbuf_16* r = records.items[i];
        if (isRecordType(r, "ENDTAB"))
            return -1;
        if (equalsNoCase(groupText(r, 2), name))
            return i;
    }
    return -1;
}

// Inserts right behind the TABLE record, so the newest comes first and the indexes of all later
// records grow by one. Duplicates are not checked here; completeTextStyles looks for the name
// before it calls.
bool sectionDxf::makeAppId(int64_t index, const char* name) {
    if (index < 0 || index >= records.count || !name)
        return false;
    const char* owner = tableOwner(this, index);
    if (!owner)
        return false;
    resbuf_16* r = joined(
        recordHead(this, "APPID", owner),
        buildList(100, "AcDbSymbolTableRecord", 100, "AcDbRegAppTableRecord", 2, name, 70, 0, LIST_END));
    return r && records.insert(index + 1, r) >= 0;
}

bool makeLayerRecord(sectionDxf* s, int64_t index, const char* name, int colour, const char* linetype,
                     int plotFlag, int lineweight) {
    if (!s || index < 0 || index >= s->count() || !name || !linetype)
        return false;
    const char* owner = tableOwner(s, index);
    if (!owner)
        return false;
    resbuf_16* body = s->buildList(100, "AcDbSymbolTableRecord", 100, "AcDbLayerTableRecord", 2, name, 70, 0,
                                   62, colour, 6, linetype, LIST_END);
    // Plot flag, lineweight and plot style belong only to levels above 1009. The layer DEFPOINTS
    // gets plot flag 0 in any letter case, whatever the caller asks for.
    if (s->owner() && s->owner()->level > 1009) {
        int plot = equalsNoCase(name, "DEFPOINTS") ? 0 : plotFlag;
        *listTail(&body) = s->buildList(290, plot, 370, lineweight, 390, "0", LIST_END);
    }
    resbuf_16* r = joined(recordHead(s, "LAYER", owner), body);
    return r && s->records.insert(index + 1, r) >= 0;
}

bool makeDimStyleRecord(sectionDxf* s, int64_t index, const char* name) {
    if (!s || index < 0 || index >= s->count() || !name || !*name)
        return false;
    resbuf_16* head = nullptr;
    if (s->hasHandles()) {
        // A DIMSTYLE table made here carries its handle in 105, one read from a file in 5.
        const char* owner = groupText(s->recordAt(index), 5);
        if (!owner)
            owner = groupText(s->recordAt(index), 105);
        if (!owner)
            return false;
        // Built here and not by recordHead because a DIMSTYLE record carries its own handle in
        // group 105, where recordHead would write 5.
        head = s->buildList(0, "DIMSTYLE", 105, s->owner()->nextHandle(), 330, owner, LIST_END);
    } else {
        head = s->buildList(0, "DIMSTYLE", LIST_END);
    }
    resbuf_16* r = joined(head, s->buildList(100, "AcDbSymbolTableRecord", 100, "AcDbDimStyleTableRecord", 2,
                                             name, 70, 0, LIST_END));
    return r && s->records.insert(index + 1, r) >= 0;
}

// The elements are copied, so the caller keeps its list and has to free it. Null leaves a record
// that ends with the description.
bool sectionDxf::makeLinetype(int64_t index, const char* name, const char* description,
                              const resbuf_16* elements) {
    if (index < 0 || index >= records.count || !name)
        return false;
    const char* owner = tableOwner(this, index);
    if (!owner)
        return false;
    resbuf_16* body = buildList(100, "AcDbSymbolTableRecord", 100, "AcDbLinetypeTableRecord", 2, name, 70, 0,
                                3, description, LIST_END);
    if (elements)
        *listTail(&body) = copyList(elements);
    resbuf_16* r = joined(recordHead(this, "LTYPE", owner), body);
    return r && records.insert(index + 1, r) >= 0;
}

// Returns the index of the new record. 0 can mean failure because a record lies at index + 1 or
// later, never at 0.
int64_t sectionDxf::makeTextStyle(int64_t index, const char* name, int flags, double height,
                                  double widthFactor, double oblique, double lastHeight, const char* font) {
    if (index < 0 || index >= records.count)
        return 0;
    const char* owner = tableOwner(this, index);
    if (!owner)
        return 0;
    resbuf_16* body =
        buildList(100, "AcDbSymbolTableRecord", 100, "AcDbTextStyleTableRecord", 2, name, 70, flags, 40,
                  height, 41, widthFactor, 50, oblique, 71, 0, 42, lastHeight, 3, font, 4, "", LIST_END);
    resbuf_16* r = joined(recordHead(this, "STYLE", owner), body);
    if (!r)
        return 0;
    int64_t pos = index + 1;
    // Keeps the first style in front, as only Standard may take its place. With the table at 0 and
    // Standard at 1, Arial goes to 2 and a further style also to 2, moving Arial to 3. Only the
    // type of the first record is tested, not its name, so Standard has to be added first.
    if (!equalsNoCase(name, "Standard") && pos < records.count) {
        // The record may carry an entity-name node in front of its group 0.
        const resbuf_16* n = records.items[pos];
        bool style = (n && n->code == 0 && equalsNoCase(n->value.text, "STYLE")) ||
                     (n && n->next && n->next->code == 0 && equalsNoCase(n->next->value.text, "STYLE"));
        if (style)
            pos = index + 2;
    }
    return records.insert(pos, r) >= 0 ? pos : 0;
}

bool sectionDxf::makeBlockRecord(int64_t index, const char* name, char* outHandle, size_t outSize) {
    // Emptied first, so the caller reads "" after a failure too.
    if (outHandle && outSize)
        outHandle[0] = 0;
    // An old record of the same name is replaced, not kept beside the new one. It lies behind the
    // table record, so removing it does not move `index`. The new record gets a new handle, and
    // the block's BLOCK and ENDBLK need that one as owner.
    int64_t old = findTableRecord(index, name);
    if (old >= 0)
        removeAt(old, true);
    if (index < 0 || index >= records.count || !name)
        return false;
    const char* owner = tableOwner(this, index);
    if (!owner)
        return false;
    resbuf_16* r = joined(
        recordHead(this, "BLOCK_RECORD", owner),
        buildList(100, "AcDbSymbolTableRecord", 100, "AcDbBlockTableRecord", 2, name, 340, "0", LIST_END));
    if (!r || records.insert(index + 1, r) < 0)
        return false;
    // Without handles the record has none to hand back.
    const char* handle = hasHandles() ? r->next->value.text : "";
    if (outHandle && outSize) {
        std::strncpy(outHandle, handle, outSize - 1);
        // strncpy writes no terminator when the handle fills the buffer.
        outHandle[outSize - 1] = 0;
    }
    return true;
}

// The type is tested as well as the name, because entities inside a block can carry a name in
// group 2 too.
int64_t sectionDxf::findBlock(const char* name) {
    if (!name)
        return -1;
    for (int64_t i = 0; i < records.count; ++i) {
        resbuf_16* r = records.items[i];
        if (isRecordType(r, "BLOCK") && equalsNoCase(groupText(r, 2), name))
            return i;
    }
    return -1;
}

// Appends to the end of the section, as endBlock does, so the caller has to add the records in
// file order: beginBlock, the entities, endBlock. With handles the owner is required; it is the
// handle that makeBlockRecord gives back.
bool sectionDxf::beginBlock(const char* name, const char* description, const char* ownerHandle, double x,
                            double y, double z, int flags) {
    if (!name || (hasHandles() && !ownerHandle))
        return false;
    double p[3] = {x, y, z};
    resbuf_16* body = buildList(100, "AcDbEntity", 8, "0", 100, "AcDbBlockBegin", 2, name, 70, flags, 10, p,
                                3, name, 1, "", LIST_END);
    if (body && description)
        *listTail(&body) = buildList(4, description, LIST_END);
    resbuf_16* r = joined(recordHead(this, "BLOCK", ownerHandle), body);
    return r && records.push(r) >= 0;
}

bool sectionDxf::endBlock(const char* ownerHandle) {
    if (hasHandles() && !ownerHandle)
        return false;
    resbuf_16* r = joined(recordHead(this, "ENDBLK", ownerHandle),
                          buildList(100, "AcDbEntity", 8, "0", 100, "AcDbBlockEnd", LIST_END));
    return r && records.push(r) >= 0;
}

// Collects the names first and changes the tables afterwards. Standard is in the list from the
// start, so the STYLE table gets it even when no text names a style.
void dxfDBase::completeTextStyles() {
    std::vector<std::string> apps, styles{"Standard"};
    // Compares without case and keeps the first spelling: "Arial" followed by "ARIAL" stays one
    // entry, "Arial". Null, from a text without group 7, is skipped.
    auto addOnce = [](std::vector<std::string>& v, const char* t) {
        if (!t)
            return;
        for (auto& x : v)
            if (equalsNoCase(x.c_str(), t))
                return;
        v.emplace_back(t);
    };
    for (const char* name : {"ENTITIES", "BLOCKS"}) {
        sectionDxf* s = section(name, false);
        if (!s)
            continue;
        for (int64_t i = 0; i < s->count(); ++i) {
            const resbuf_16* r = s->recordAt(i);
            // One record can hold data of several applications, so the whole list is walked.
            for (const resbuf_16* n = r; n; n = n->next)
                if (n->code == 1001)
                    addOnce(apps, n->value.text);
            const char* type = recordType(r);
            if (type && (!std::strcmp(type, "MTEXT") || !std::strcmp(type, "TEXT") ||
                         !std::strcmp(type, "ATTRIB") || !std::strcmp(type, "ATTDEF")))
                addOnce(styles, groupText(r, 7));
        }
    }
    sectionDxf* tables = section("TABLES", true);
    int64_t appTable = tables->findTable("APPID", true);
    for (auto& a : apps) {
        if (appTable >= 0 && tables->findTableRecord(appTable, a.c_str()) < 0)
            tables->makeAppId(appTable, a.c_str());
    }
    // Looked up only after the APPID records are in, because each of those inserts moves a STYLE
    // table that lies behind them.
    int64_t styleTable = tables->findTable("STYLE", true);
    for (auto& st : styles) {
        // Standard comes first in the list, so in an empty table it is in place before
        // makeTextStyle puts the others behind it. A style that exists keeps its font and sizes.
        if (styleTable >= 0 && tables->findTableRecord(styleTable, st.c_str()) < 0)
            tables->makeTextStyle(styleTable, st.c_str(), 0, 0.0, 1.0, 0.0, 2.5, "TXT");
    }
}
