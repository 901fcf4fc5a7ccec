// The input database: loading, the module's own input, the $DIMSTYLE lookup.

#include "dxf/input_db.h"

#include "dxf/cad_services.h"
#include "dxf/dxf_io.h"
#include "dxf/exchange_convert.h"
#include "dxf/exchange_files.h"
#include "dxf/layer_keys.h"
#include "dxf/layer_keys_db.h"

#include <cstring>

// Null means that there is no input database; the cursors and lookups test for it. Entity-name
// nodes point back to the database object.
std::unique_ptr<dxfDBase> dxfInDb;

namespace {

constexpr unsigned textAllOnLocked = 130;
constexpr unsigned helpAnnotative = 147;
constexpr unsigned helpCommandItem = 11;

int readInto(dxfDBase* db, const char* source) {
    int rc = readBinaryDxf(db, source);
    // Only -9 leads to the text reader. Any other result of the binary reader, success or failure,
    // is returned as it is.
    if (rc == -9)
        rc = readAsciiDxf(db, source);
    return rc;
}

// Entity names for every record that has a handle and none yet.
void nameRecords(dxfDBase* db) {
    for (const char* name : {"TABLES", "BLOCKS", "ENTITIES"}) {
        sectionDxf* s = db->section(name, true);
        if (!s)
            continue;
        for (int64_t i = 0; i < s->count(); ++i) {
            resbuf_16* r = s->recordAt(i);
            // A record that already begins with an entity name is passed over, so the function can
            // run again after more records were appended.
            if (!r || r->code == -1)
                continue;
            const resbuf_16* h = findGroup(r, 5);
            if (!h || !h->value.text)
                continue;
            resbuf_16* n = s->newNode(-1);
            if (!n)
                return;
            // The handle is hexadecimal text: "1A" is stored as 26.
            n->value.ename.handle = hexToUInt(h->value.text);
            n->value.ename.db = db;
            // The new node goes in front of the record, and the section's entry must then point to
            // it, or the name would not be reached.
            n->next = r;
            s->records.items[i] = n;
        }
    }
}

bool anyAnnotative(dxfDBase* db) {
    sectionDxf* s = db->section("ENTITIES", false);
    return s && isAnnotative(s);
}

// -1 stands for no database or no ENTITIES section, while an empty section gives 0.
int entityCount() {
    if (!dxfInDb)
        return -1;
    sectionDxf* s = dxfInDb->section("ENTITIES", false);
    return s ? static_cast<int>(s->count()) : -1;
}

} // namespace

bool dxfInLeftInDrawing = false;

int loadDxfIn(const char* fileName, const DxfInLoad& how) {
    dxfInLeftInDrawing = false;
    const bool append = how.append;
    const DxfCadServices& host = cadServiceTable();
    std::string path = exchangeLocalPath(fileName ? fileName : dxfInFileName);
    // Holds the old database while the new file is read, so that a failed append can put it back.
    std::unique_ptr<dxfDBase> kept;
    if (append)
        kept = std::move(dxfInDb);
    else
        dxfInDb.reset();
    // Records of the old database must not leak into an assembly of the new one.
    discardPendingPolyline();

    // Read into a separate object and put in place only on success. After a failure dxfInDb is the
    // kept database when appending, and null otherwise.
    auto db = std::make_unique<dxfDBase>();
    if (readInto(db.get(), path.c_str()) != 0) {
        dxfInDb = std::move(kept);
    } else {
        dxfInDb = std::move(db);
        if (how.dropLocked) {
            sectionDxf* ents = dxfInDb->section("ENTITIES", false);
            // The count before tells a selection emptied by the locked layers from one that had no
            // entities to start with; only the first gets the message.
            int64_t before = ents ? ents->count() : 0;
            dropLockedLayerEntities(dxfInDb.get());
            int64_t after = ents ? ents->count() : 0;
            if (before > 0 && after == 0 && !how.quiet && host.messageBox)
                host.messageBox(textAllOnLocked);
        }
        // The maps are reloaded before effectiveLayerMap is used for the layer keys below.
        reloadLayerMaps(0);
        readLayerKeysBlock();
        nameRecords(dxfInDb.get());
        if (anyAnnotative(dxfInDb.get()) && host.showHelp)
            host.showHelp(helpAnnotative, helpCommandItem);
        double ltScale = 1.0;
        // A missing or zero scale becomes 1, which keeps the division below defined. With
        // CELTSCALE 2 the factor is 0.5.
        if (!exchangeGetReal("CELTSCALE", ltScale) || ltScale == 0.0)
            ltScale = 1.0;
        dxfInDb->scaleLtScale(1.0 / ltScale);
        if (!how.skipLayerKeys)
            dxfInLayersToKeys(dxfInDb.get(), effectiveLayerMap());
        // Done last, so the older entities, which were scaled and keyed by their own load, do not
        // go through those steps twice. Copies are needed because the kept database ends with this
        // function, and nothing but its ENTITIES is carried over.
        if (append && kept) {
            sectionDxf* ents = dxfInDb->section("ENTITIES", true);
            sectionDxf* old = kept->section("ENTITIES", false);
            if (ents && old)
                ents->insertCopiesAtFront(old);
        }
    }
    loadLinetypeLibrary(1);
    // Runs after a failed read as well, so a walk begins at the first record after every load.
    resetDxfInCursors();
    return entityCount();
}

void releaseDxfIn() {
    dxfInLeftInDrawing = false;
    dxfInDb.reset();
    discardPendingPolyline();
    // Called for its side effect of freeing the kept layer record.
    alt_layerfind(nullptr);
    resetDxfInCursors();
}

int ResetDxfIn() {
    dxfInLeftInDrawing = false;
    discardPendingPolyline();
    // An existing database loses its entities alone, so its header, tables and blocks stay for the
    // records made next. Without one, the template is read.
    if (dxfInDb) {
        if (sectionDxf* s = dxfInDb->section("ENTITIES", true))
            s->removeAll();
        return resultOk;
    }
    dxfInDb = std::make_unique<dxfDBase>();
    return readInto(dxfInDb.get(), dxfResourceSource(templateDxfId())) == 0 ? resultOk : resultFailed;
}

// Called once for each list and finally with null. The closing call completes an open polyline,
// adds the entity names that the appended records still lack and prepares the database for
// writing.
int EntMakeDxfIn(const resbuf_16* list) {
    dxfInLeftInDrawing = false; // a module's own record is in no drawing
    if (!dxfInDb)
        return resultError;
    sectionDxf* ents = dxfInDb->section("ENTITIES", true);
    if (!ents)
        return resultError;
    resbufArray made(512);
    if (!list) {
        // An assembly the module left open is completed, not lost.
        if (flushPendingPolyline(made, ents) == resultOk)
            for (int64_t i = 0; i < made.count; ++i)
                ents->append(made[i]);
        nameRecords(dxfInDb.get());
        dxfInDb->prepareForWrite();
        return resultOk;
    }
    int rc = resbufToDxfBin(list, made, ents);
    // Nothing is appended when the conversion reports another result.
    if (rc == resultOk)
        for (int64_t i = 0; i < made.count; ++i)
            ents->append(made[i]);
    return rc;
}

int EntMakeDxfInW(const resbuf_16* list) {
    if (!list)
        return EntMakeDxfIn(nullptr);
    resbuf_16* narrow = listToNarrow(list);
    int rc = EntMakeDxfIn(narrow);
    // The narrow list is a temporary of this function and is freed whatever the result was.
    freeResbufList(narrow);
    return rc;
}

bool getDxfInDimVar(const char* /*name*/, resbuf_16* value) {
    if (!value)
        return false;
    // Cleared before the first lookup, so the returns with false leave a zeroed node.
    std::memset(value, 0, sizeof *value);
    if (!dxfInDb)
        return false;
    sectionDxf* header = dxfInDb->section("HEADER", true);
    // Only the value node is copied: its `next` stays the database's.
    const resbuf_16* v = header ? header->getHeaderVar("$DIMSTYLE") : nullptr;
    if (!v)
        return false;
    value->code = v->code;
    // A text needs its own copy, because copying the raw bytes would leave the caller and the
    // database sharing one pointer.
    if (dxfGroupKind(v->code) == kindText)
        value->value.text = dupText(v->value.text);
    else
        std::memcpy(value->value.raw, v->value.raw, sizeof value->value.raw);
    return true;
}
