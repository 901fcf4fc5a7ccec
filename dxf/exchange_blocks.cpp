// Block definitions, application names, linetypes and dictionary lookups of
// the exchanges' databases.

#include "common/text_conv.h"
#include "dxf/exchange.h"
#include "dxf/exchange_convert.h"
#include "dxf/exchange_internal.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// What one block maker keeps between its phases.
struct BlockMaker {
    // Set in phase 0 and copied to the caller's buffer in phase 2, so it has to outlive the calls
    // between them.
    std::string name;
    std::string recordHandle; // of its BLOCK_RECORD
    // Filled from group 5 of the new BLOCK; stays empty when that record has no handle.
    std::string blockHandle;  // of its BLOCK (BlkMakeBinHandle)
};
// One state for each entry point, so a definition begun through one does not overwrite the name or
// handles kept for another. Each holds a single block: a second phase 0 on the same maker replaces
// the first. The text maker uses the name alone.
BlockMaker binMaker, binWideMaker, binHandleMaker, dxfInMaker, textMaker;

// Read and advanced by GetLastHandle while there is no binary output database.
uint32_t fallbackHandleCounter = 50000;

// Copies a block name into a caller's buffer of blockNameBufferSize bytes.
void copyName(char* buffer, const std::string& name) {
    if (!buffer)
        return;
    // One byte is kept for the NUL; a longer name is cut, not refused.
    size_t n = std::min(name.size(), blockNameBufferSize - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
}

// The limit counts char16_t units here, so the caller's buffer must hold blockNameBufferSize
// units, twice as many bytes as for copyName.
void copyWideName(char16_t* buffer, const std::string& name) {
    if (!buffer)
        return;
    std::u16string wide = cp1250ToWideString(name);
    size_t n = std::min(wide.size(), blockNameBufferSize - 1);
    std::copy_n(wide.data(), n, buffer);
    buffer[n] = u'\0';
}

// Phase 0 with a BLOCK_RECORD: the record, then the BLOCK owned by it.
int beginOwnedBlock(dxfDBase* db, BlockMaker& maker, const char* name, int flags, double x, double y,
                    double z) {
    sectionDxf* tables = db->section("TABLES", true);
    sectionDxf* blocks = db->section("BLOCKS", true);
    if (!tables || !blocks || !name)
        return resultError;
    // The state is reset only after the checks above: a call refused there leaves the previous
    // block's values, while a later failure leaves the new name and no handle of the old block.
    maker.name = name;
    maker.recordHandle.clear();
    maker.blockHandle.clear();
    int64_t table = tables->findTable("BLOCK_RECORD", true);
    char handle[24] = "";
    if (!tables->makeBlockRecord(table, name, handle, sizeof handle))
        return resultFailed;
    maker.recordHandle = handle;
    // The name goes in twice, the second time as the description; the record's handle makes the
    // BLOCK_RECORD the owner, which is why the record has to be made first.
    if (!blocks->beginBlock(name, name, handle, x, y, z, flags))
        return resultFailed;
    // Relies on beginBlock having put the BLOCK last in the section; read later, the last record
    // would be another one.
    if (const char* h = groupText(blocks->recordAt(blocks->count() - 1), 5))
        maker.blockHandle = h;
    return resultOk;
}

// Phase 1: the converted entity owned by the block's record; a failed conversion says so.
int addOwnedEntity(dxfDBase* db, BlockMaker& maker, const resbuf_16* list) {
    sectionDxf* blocks = db->section("BLOCKS", true);
    if (!blocks)
        return resultError;
    resbufArray made(512);
    int rc = resbufToDxfBin(list, made, blocks);
    // Nothing is appended unless the whole list converted. A record that appendOwned does not take
    // is still appended without the owner, so it is not lost from the block.
    if (rc == resultOk)
        for (int64_t i = 0; i < made.count; ++i)
            if (!blocks->appendOwned(maker.recordHandle.empty() ? nullptr : maker.recordHandle.c_str(),
                                     made[i]))
                blocks->append(made[i]);
    return rc;
}

// Phase 2. The records of the flush must go in before endBlock, or they would stand behind the
// ENDBLK and outside the definition.
int endOwnedBlock(dxfDBase* db, BlockMaker& maker) {
    sectionDxf* blocks = db->section("BLOCKS", true);
    if (!blocks)
        return resultError;
    // An assembly still open belongs to this block.
    resbufArray made(512);
    flushPendingPolyline(made, blocks);
    for (int64_t i = 0; i < made.count; ++i)
        if (!blocks->appendOwned(maker.recordHandle.c_str(), made[i]))
            blocks->append(made[i]);
    return blocks->endBlock(maker.recordHandle.c_str()) ? resultOk : resultFailed;
}

// The binary makers' common phases; `wide` takes UTF-16 names and lists.
int binaryMaker(dxfDBase* db, BlockMaker& maker, bool wide, int phase, va_list args) {
    // Returns before an argument is read, so without a database the caller's buffers stay
    // untouched.
    if (!db)
        return resultError;
    // The phase decides which arguments are read: 0 takes name, int flags and three doubles, 1 a
    // list, 2 the buffer for the name. The types must match exactly; a coordinate passed as 0
    // instead of 0.0 is undefined behaviour.
    switch (phase) {
    case 0: {
        std::string name;
        if (wide) {
            const char16_t* w = va_arg(args, const char16_t*);
            // A null name becomes an empty one, so the null check in beginOwnedBlock does not
            // refuse it.
            name = w ? wideToCp1250String(w) : std::string();
        } else {
            const char* n = va_arg(args, const char*);
            name = n ? n : "";
        }
        int flags = va_arg(args, int);
        // Separate declarators are evaluated left to right, which keeps x, y, z in the caller's
        // order. As va_arg calls inside the argument list below, their order would be unspecified.
        double x = va_arg(args, double), y = va_arg(args, double), z = va_arg(args, double);
        return beginOwnedBlock(db, maker, name.c_str(), flags, x, y, z);
    }
    case 1: {
        const resbuf_16* list = va_arg(args, const resbuf_16*);
        if (!wide)
            return addOwnedEntity(db, maker, list);
        // The conversion works on a narrow list of our own, released after the call whatever its
        // result; the caller's wide list is left as it is.
        resbuf_16* narrow = listToNarrow(list);
        int rc = addOwnedEntity(db, maker, narrow);
        freeResbufList(narrow);
        return rc;
    }
    case 2: {
        // The name is handed back before the block is ended, so the buffer is filled even when the
        // end fails.
        if (wide)
            copyWideName(va_arg(args, char16_t*), maker.name);
        else
            copyName(va_arg(args, char*), maker.name);
        return endOwnedBlock(db, maker);
    }
    default:
        return resultFailed;
    }
}

// A placeholder definition: BLOCK, one LINE, ENDBLK.
bool placeholder(dxfDBase* db, const char* name, bool withRecord) {
    if (!db || !name)
        return false;
    sectionDxf* blocks = db->section("BLOCKS", true);
    if (!blocks)
        return false;
    // A name already defined counts as success, so repeated calls add no second definition.
    if (blocks->findBlock(name) >= 0)
        return true;
    std::string owner;
    if (withRecord) {
        sectionDxf* tables = db->section("TABLES", true);
        char handle[24] = "";
        if (!tables ||
            !tables->makeBlockRecord(tables->findTable("BLOCK_RECORD", true), name, handle, sizeof handle))
            return false;
        // Copied because the handle's buffer ends with this scope, while the owner is needed until
        // endBlock.
        owner = handle;
    }
    const char* ownerHandle = withRecord ? owner.c_str() : nullptr;
    double start[3] = {0, 0, 0}, end[3] = {1, 0, 0};
    // The old format's BLOCK has no description.
    if (!blocks->beginBlock(name, withRecord ? name : nullptr, ownerHandle, 0, 0, 0, 0))
        return false;
    resbuf_16* line = blocks->buildList(0, "LINE", 100, "AcDbEntity", 8, "0", 100, "AcDbLine", 10, start, 11,
                                        end, LIST_END);
    if (!line)
        return false;
    // The two calls report failure differently: appendOwned by false, append by a negative number.
    if (withRecord ? !blocks->appendOwned(ownerHandle, line) : blocks->append(line) < 0)
        return false;
    return blocks->endBlock(ownerHandle);
}

} // namespace

// Only the function with the ellipsis can start the argument list, so the entry points wrap
// binaryMaker. Once it has read from args, nothing but va_end may follow here.
int alt_blkmake_bin(int phase, ...) {
    binaryOutputMade = 1;
    va_list args;
    va_start(args, phase);
    int rc = binaryMaker(binaryOutDb.get(), binMaker, false, phase, args);
    va_end(args);
    return rc;
}

int alt_blkmake_binW(int phase, ...) {
    binaryOutputMade = 1;
    va_list args;
    va_start(args, phase);
    int rc = binaryMaker(binaryOutDb.get(), binWideMaker, true, phase, args);
    va_end(args);
    return rc;
}

// The same phases as alt_blkmake_bin, but on the input database, and no output is marked as made.
int BlkMakeDxfIn(int phase, ...) {
    va_list args;
    va_start(args, phase);
    int rc = binaryMaker(dxfInDb.get(), dxfInMaker, false, phase, args);
    va_end(args);
    return rc;
}

int BlkMakeBinHandle(int phase, ...) {
    va_list args;
    va_start(args, phase);
    int rc;
    // Without a database phase 2 takes the common path too, which returns resultError and writes
    // to no buffer.
    if (phase == 2 && binaryOutDb) {
        char* nameBuffer = va_arg(args, char*);
        intptr_t selector = va_arg(args, intptr_t);
        // Read for each selector, so the caller must pass this argument even when it is not used.
        char* handleBuffer = va_arg(args, char*);
        copyName(nameBuffer, binHandleMaker.name);
        // Handles are at most 16 hexadecimal digits (17 bytes with the NUL).
        auto copyHandle = [](char* to, const std::string& h) {
            if (to)
                std::snprintf(to, 17, "%s", h.c_str());
        };
        // The selector is a number or an address: 0 asks for no handle, 1 puts the BLOCK's handle
        // into the third argument, and another value is itself the buffer that receives the
        // BLOCK_RECORD's handle.
        if (selector == 1)
            copyHandle(handleBuffer, binHandleMaker.blockHandle);
        else if (selector != 0)
            copyHandle(reinterpret_cast<char*>(selector), binHandleMaker.recordHandle);
        rc = endOwnedBlock(binaryOutDb.get(), binHandleMaker);
    } else {
        rc = binaryMaker(binaryOutDb.get(), binHandleMaker, false, phase, args);
    }
    va_end(args);
    return rc;
}

// The text format's maker: no BLOCK_RECORD, no owner and no handles, so the entities are appended
// plainly and the block is ended with a null owner.
int alt_blkmake(int phase, ...) {
    if (!textOutDb)
        return resultError;
    sectionDxf* blocks = textOutDb->section("BLOCKS", true);
    if (!blocks)
        return resultError;
    va_list args;
    va_start(args, phase);
    int rc = resultOk;
    // The cases leave by break, not return, so that va_end is reached on each path.
    switch (phase) {
    case 0: {
        const char* name = va_arg(args, const char*);
        int flags = va_arg(args, int);
        double x = va_arg(args, double), y = va_arg(args, double), z = va_arg(args, double);
        textMaker.name = name ? name : "";
        rc = blocks->beginBlock(textMaker.name.c_str(), nullptr, nullptr, x, y, z, flags) // no description
                 ? resultOk
                 : resultFailed;
        break;
    }
    case 1: {
        resbufArray made(512);
        rc = resbufToDxfText(va_arg(args, const resbuf_16*), made);
        for (int64_t i = 0; i < made.count; ++i) {
            // The section gets a copy, unlike in addOwnedEntity, where the converted records
            // themselves are appended. The originals are therefore freed below, also after a
            // failed conversion.
            if (rc == resultOk)
                blocks->append(blocks->copyList(made[i]));
            freeResbufList(made[i]);
        }
        break;
    }
    case 2:
        copyName(va_arg(args, char*), textMaker.name);
        rc = blocks->endBlock(nullptr) ? resultOk : resultFailed;
        break;
    default:
        rc = resultFailed;
    }
    va_end(args);
    return rc;
}

bool makeblockdef_txt(const char* name) {
    return placeholder(textOutDb.get(), name, false);
}

bool makeblockdef_bin(const char* name) {
    return placeholder(binaryOutDb.get(), name, true);
}

// Follows the worker that alt_entmake currently calls, so the placeholder lands in the database
// that receives the entities. With no worker set it returns false.
bool alt_makeblockdef(const char* name) {
    if (entmakeWorker == entmakeBinWorker)
        return makeblockdef_bin(name);
    if (entmakeWorker == entmakeTxtWorker)
        return makeblockdef_txt(name);
    return false;
}

// Without a database each call uses up one number, in lower-case hexadecimal: 50000 gives "c350",
// the next call "c351". That text lives in a static buffer which the next such call overwrites, so
// copy it to keep it.
const char* GetLastHandle() {
    static char text[24];
    if (binaryOutDb)
        return binaryOutDb->nextHandle();
    std::snprintf(text, sizeof text, "%x", fallbackHandleCounter++);
    return text;
}

bool RegAppBin(const char* name) {
    if (!binaryOutDb || !name)
        return false;
    sectionDxf* tables = binaryOutDb->section("TABLES", true);
    if (!tables)
        return false;
    int64_t table = tables->findTable("APPID", true);
    // An application already registered is a success; the check keeps a second APPID record of the
    // same name out of the table.
    if (tables->findTableRecord(table, name) >= 0)
        return true;
    return tables->makeAppId(table, name);
}

// Target 1 is the binary output, 0 the text output; other values are refused. The output is marked
// as made even when the linetype turns out to exist already.
bool CreateDefLineType(int target, const char* name) {
    if (!name || !*name || target < 0 || target > 1)
        return false;
    dxfDBase* db = target == 1 ? binaryOutDb.get() : textOutDb.get();
    if (!db)
        return false;
    (target == 1 ? binaryOutputMade : textOutputMade) = 1;
    sectionDxf* tables = db->section("TABLES", true);
    if (!tables)
        return false;
    int64_t table = tables->findTable("LTYPE", true);
    if (tables->findTableRecord(table, name) >= 0)
        return true;
    // No dash elements (73) and a pattern length of zero (40) describe a continuous line. The list
    // stays ours and is freed after the call.
    resbuf_16* pattern = buildList(72, 65, 73, 0, 40, 0.0, LIST_END);
    bool ok = tables->makeLinetype(table, name, name, pattern);
    freeResbufList(pattern);
    return ok;
}

// Made by FindDictEntry and released by FreeDictEntry. The texts are copies owned by the entry,
// but the two numbers are positions in OBJECTS: inserting or removing earlier records makes them
// point elsewhere.
struct dictEntry {
    char* handle;
    char* name;
    // Position of the next record NextOwnedObject will look at.
    uint64_t cursor;
    // Position of the DICTIONARY whose handle equals the entry's; it stays 0 when no such record
    // is found.
    uint64_t dictionary;
};

dictEntry* FindDictEntry(const char* name) {
    if (!name || !binaryOutDb)
        return nullptr;
    sectionDxf* objects = binaryOutDb->section("OBJECTS", true);
    if (!objects)
        return nullptr;
    const resbuf_16* found = nullptr;
    for (int64_t i = 0; i < objects->count() && !found; ++i) {
        const resbuf_16* r = objects->recordAt(i);
        const char* type = recordType(r);
        if (!type)
            continue;
        // Only the run of dictionaries at the head of the section is searched. With DICTIONARY,
        // DICTIONARY, XRECORD, DICTIONARY the fourth record is not reached and the result is null.
        if (std::strcmp(type, "DICTIONARY") != 0)
            return nullptr;
        for (const resbuf_16* n = r; n && !found; n = n->next)
            if (n->code == 3 && equalsNoCase(n->value.text, name))
                found = n;
    }
    // A dictionary stores an entry as a name (3) directly followed by a handle (350). A first
    // match without that handle ends the lookup; later entries are not tried.
    if (!found || !found->next || found->next->code != 350 || !found->next->value.text)
        return nullptr;
    auto* entry = static_cast<dictEntry*>(std::calloc(1, sizeof(dictEntry)));
    if (!entry)
        return nullptr;
    entry->handle = dupText(found->next->value.text);
    entry->name = dupText(found->value.text);
    // This pass covers the whole section, since the dictionary the entry points to may stand
    // behind records of other types.
    for (int64_t i = 0; i < objects->count(); ++i) {
        const resbuf_16* r = objects->recordAt(i);
        const char* h = groupText(r, 5);
        if (equalsNoCase(recordType(r), "DICTIONARY") && recordType(r) &&
            std::strcmp(recordType(r), "DICTIONARY") == 0 && h && std::strcmp(h, entry->handle) == 0) {
            entry->dictionary = static_cast<uint64_t>(i);
            break;
        }
    }
    return entry;
}

// Each call returns the next record that refers to the entry's handle, or null at the end; a
// nonzero restart begins again. The record and the name point into the database and are not the
// caller's to free.
resbuf_16* NextOwnedObject(dictEntry* entry, const char** name, int restart) {
    if (name)
        *name = nullptr;
    if (!entry || !binaryOutDb)
        return nullptr;
    if (restart)
        entry->cursor = 0;
    sectionDxf* objects = binaryOutDb->section("OBJECTS", true);
    if (!objects)
        return nullptr;
    while (entry->cursor < static_cast<uint64_t>(objects->count())) {
        // Advanced before the test, so the next call resumes behind the record returned now.
        resbuf_16* r = objects->recordAt(static_cast<int64_t>(entry->cursor++));
        bool owned = false;
        // Each 330 group of the record is compared, not just the first, as an object can carry
        // several.
        for (const resbuf_16* n = r; n && !owned; n = n->next)
            owned = n->code == 330 && n->value.text && std::strcmp(n->value.text, entry->handle) == 0;
        if (!owned)
            continue;
        const char* handle = groupText(r, 5);
        const resbuf_16* dict = objects->recordAt(static_cast<int64_t>(entry->dictionary));
        // Looks up the name under which the dictionary lists this object by its handle. It stays
        // null when the dictionary does not list it, and the search is skipped when the caller
        // passed no name pointer.
        for (const resbuf_16* n = dict; n && name; n = n->next)
            if (n->code == 3 && n->next && n->next->code == 350 && n->next->value.text &&
                std::strcmp(n->next->value.text, handle ? handle : "") == 0)
                *name = n->value.text;
        return r;
    }
    // The cursor stays at the end, so further calls return null until a restart or until records
    // are appended.
    return nullptr;
}

void FreeDictEntry(dictEntry* entry) {
    if (!entry)
        return;
    std::free(entry->handle);
    std::free(entry->name);
    std::free(entry);
}
