// The binary exchange: output built on the current drawing, every type kept.

#include "dxf/cad_services.h"
#include "dxf/command_state.h"
#include "dxf/dxf_io.h"
#include "dxf/dxf_version.h"
#include "dxf/exchange.h"
#include "dxf/exchange_convert.h"
#include "dxf/exchange_internal.h"
#include "dxf/layer_keys.h"
#include "dxf/layer_keys_db.h"
#include "dxf/nested_blocks.h"

#include "platform/text/ascii.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

std::unique_ptr<dxfDBase> binaryOutDb;
unsigned char binaryOutputMade = 0;

namespace {

const char* const eofBinNoExchange = "DXF_EOF_BIN:01";
const char* const eofBinNothing = "DXF_EOF_BIN:02";
const char* const eofBinNotInserted = "DXF_EOF_BIN:03";
WholeEntityGuard binaryWhole; // an entity refused in the middle of its records
int binaryLevel = 0;          // the level binaryOutDb is written at

// While a round trip holds the picked objects: those the module made again
// as it was handed them (the input database's own records, unchanged), by
// their owners' handles (upper case), and where the records they made stand
// in the output's ENTITIES.
struct GivenBack {
    std::unordered_set<std::string> handles;
    std::vector<int64_t> records;
    bool assembly = false; // the last record made was one given back (never assembled)
} givenBack;

// Steps shared by DXF_EOF_BIN, CloseDxfBin and the give-back: keys, styles, linetype scale.
void prepareOutput(dxfDBase* db) {
    loadLinetypeLibrary(0);
    reloadLayerMaps(0);
    tzbBlockRebuildLT_bin(db).rebuild();
    int counter = 0;
    applyLayerMap(db, effectiveLayerMap(), nullptr, &counter);
    db->completeTextStyles();
    double ltScale = 1.0;
    if (!exchangeGetReal("CELTSCALE", ltScale))
        ltScale = 1.0;
    db->scaleLtScale(ltScale);
}

// An assembly left open ends the exchange's output.
void flushAssembly() {
    sectionDxf* ents = binaryOutDb->section("ENTITIES", true);
    resbufArray made(512);
    flushPendingPolyline(made, ents);
    for (int64_t i = 0; i < made.count; ++i)
        ents->append(made[i]);
    made.free();
}

bool writeOutput(dxfDBase* db, const std::string& path) {
    db->prepareForWrite();
    // A work file the CAD reads at once: not synced to disk first.
    return db->writeDxf(exchangeLocalPath(dxfOutBinFileName).c_str(), false) == 0 && !path.empty();
}

// Whether `list` is a record of the input database itself, not a copy.
bool inputRecord(const resbuf_16* list) {
    const sectionDxf* input = dxfInDb ? dxfInDb->section("ENTITIES", false) : nullptr;
    for (int64_t i = 0; input && i < input->count(); ++i)
        if (input->recordAt(i) == list)
            return true;
    return false;
}

// The records `ents` holds from `from` on were made of picked objects given back.
void noteGivenBack(const sectionDxf* ents, int64_t from) {
    for (int64_t i = from; ents && i < ents->count(); ++i)
        givenBack.records.push_back(i);
}

// Writes the output without what was given back, to `path`; false (the file
// as it was) when that cannot be done or would leave nothing of its own.
bool leaveOutGivenBack(const std::string& path) {
    sectionDxf* ents = binaryOutDb ? binaryOutDb->section("ENTITIES", false) : nullptr;
    std::vector<int64_t> gone = givenBack.records;
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    if (!ents || gone.empty() || int64_t(gone.size()) >= ents->count() || gone.back() >= ents->count())
        return false;
    for (auto it = gone.rbegin(); it != gone.rend(); ++it)
        ents->removeAt(*it, true);
    givenBack.records.clear();
    return writeOutput(binaryOutDb.get(), path);
}

void reportNothing() {
    exchangeLog(1, 3, 1, eofBinNothing);
    if (cadServiceTable().altSend)
        cadServiceTable().altSend("_SETENV\nIDCMD\n2001\n");
}

} // namespace

void DXF_HEADER_BIN() {
    // An assembly of an earlier exchange never reaches this one.
    discardPendingPolyline();
    binaryWhole.reset();
    if (binaryTransform)
        binaryTransform->reset();
    makeTemplateDxf();
    entmakeWorker = entmakeBinWorker;
    givenBack = {};
    const char* sourceName = copyInputToTemp() ? dxfInFileName : dxfTmpFileName;
    binaryOutDb = std::make_unique<dxfDBase>();
    if (dxfInDb) {
        binaryOutDb->copyFrom(dxfInDb.get());
    } else if (readDxfInto(binaryOutDb.get(), exchangeLocalPath(sourceName).c_str()) != 0) {
        binaryOutDb = std::make_unique<dxfDBase>();
        if (readDxfInto(binaryOutDb.get(), dxfResourceSource(templateDxfId())) != 0)
            binaryOutDb = std::make_unique<dxfDBase>();
    }
    if (sectionDxf* ents = binaryOutDb->section("ENTITIES", true))
        ents->removeAll();
    binaryLevel = dxfFormatLevel(binaryOutDb.get());
    int insUnits = 0;
    if (exchangeGetInt("INSUNITS", insUnits))
        setInsUnitsVar(binaryOutDb.get(), insUnits);
}

namespace {

int makeBinary(const resbuf_16* list, bool keepPolyline) {
    sectionDxf* ents = binaryOutDb->section("ENTITIES", true);
    if (!ents)
        return resultError;
    resbufArray made(512);
    int result = resbufToDxfBin(list, made, ents, keepPolyline);
    if (result == resultOk) {
        // An entity is made whole or not at all: no VERTEX without its POLYLINE.
        for (int64_t i = 0; i < made.count && result == resultOk; ++i)
            if (!transformRecord(binaryTransform, made[i], ents))
                result = resultRejected;
        if (result == resultOk && !recordsWritable(made, binaryLevel))
            result = resultRejected;
        for (int64_t i = 0; i < made.count && result == resultOk; ++i)
            ents->append(made[i]);
        if (result == resultOk)
            binaryOutputMade = 1;
    }
    made.free();
    return result;
}

} // namespace

int entmakeBinWorker(const resbuf_16* list) {
    int result = resultOk;
    if (takeTransformEntity(binaryTransform, list, result))
        return result;
    if (!binaryOutDb)
        return resultError;
    if (binaryWhole.takesWith(list))
        return resultRejected;
    sectionDxf* ents = binaryOutDb->section("ENTITIES", true);
    // The input's records are looked through only where one could matter.
    const bool held = heldRoundTrip() && heldRoundTrip()->holdsPicked();
    const bool input = (held || dxfInLeftInDrawing) && inputRecord(list);
    const bool back = input && held;
    // A picked object given back that never left the drawing stays as it is: no copy beside it.
    if (input && !back && dxfInLeftInDrawing)
        return resultOk;
    // A polyline under assembly of the other kind ends first: each record made is told as what it is.
    if (back != givenBack.assembly) {
        const int64_t at = ents ? ents->count() : 0;
        flushAssembly();
        if (givenBack.assembly)
            noteGivenBack(ents, at);
    }
    givenBack.assembly = back;
    const int64_t before = ents ? ents->count() : 0;
    // A heavy polyline given back goes in again as the user's kind of object,
    // where the whole pick is erased and the output brings it back.
    result = makeBinary(list, back);
    if (back && result == resultOk) {
        noteGivenBack(ents, before);
        const char* type = recordType(list);
        const char* handle = groupText(list, 5);
        if (handle && !equalsNoCase(type, "ATTRIB") && !equalsNoCase(type, "VERTEX") &&
            !equalsNoCase(type, "SEQEND"))
            givenBack.handles.insert(plat::text::asciiUpper(handle));
    }
    if (binaryWhole.note(list, result, ents, before)) {
        discardPendingPolyline(); // a 2D polyline under assembly is not in the section yet
        std::erase_if(givenBack.records, [&](int64_t i) { return !ents || i >= ents->count(); });
    }
    return result;
}

int alt_entmake_bin(const resbuf_16* list) {
    return entmakeBinWorker(list);
}

int alt_entmake_binW(const resbuf_16* list, const char16_t* /*unused*/) {
    resbuf_16* narrow = listToNarrow(list);
    int rc = entmakeBinWorker(narrow);
    freeResbufList(narrow);
    return rc;
}

int DXF_EOF_BIN(int mode) {
    int result = resultNothingToInsert;
    if (mode < 1) {
        // What the module made is dropped; the exchange's database stays until the next opening.
        binaryOutputMade = 0;
        discardPendingPolyline();
        // Picked objects held in the drawing never left it: none to put in again.
        if (heldRoundTrip() && heldRoundTrip()->holdsPicked())
            reportNothing();
        else
            result = giveBackPickedObjects();
        entmakeWorker = nullptr;
    } else {
        result = finishBinaryExchange();
    }
    if (heldRoundTrip() && heldRoundTrip()->outputEnded())
        heldRoundTrip().reset();
    return result;
}

int finishBinaryExchange() {
    const DxfCadServices& host = cadServiceTable();
    double started = ticks();
    std::string path = exchangeForwardSlashes(exchangeWorkPath(dxfOutBinFileName));
    if (!binaryOutDb) {
        exchangeLog(2, 3, 1, eofBinNoExchange);
        return resultRejected;
    }
    sectionDxf* ents = binaryOutDb->section("ENTITIES", true);
    const int64_t at = ents ? ents->count() : 0;
    flushAssembly();
    if (givenBack.assembly)
        noteGivenBack(ents, at);
    givenBack.assembly = false;
    // The output holds nothing but picked objects given back.
    const bool onlyGivenBack =
        ents && !givenBack.records.empty() && int64_t(givenBack.records.size()) >= ents->count();
    // Every one the hand-over would take among them: they never left the
    // drawing, and nothing takes their place.
    if (onlyGivenBack && heldRoundTrip() && heldRoundTrip()->holdsPicked() &&
        heldRoundTrip()->replacesNone(givenBack.handles)) {
        binaryOutputMade = 0;
        givenBack = {};
        entmakeWorker = nullptr;
        reportNothing();
        return resultNothingToInsert;
    }
    const int64_t made = ents ? ents->count() : 0;
    prepareOutput(binaryOutDb.get());
    // Where the given-back records stand is known only while the section keeps its records.
    if ((ents ? ents->count() : 0) != made)
        givenBack = {};
    bool unitless = host.insertsUnitless && host.insertsUnitless();
    if (unitless)
        setInsUnitsFromCad(binaryOutDb.get());
    const bool written = writeOutput(binaryOutDb.get(), path);
    if (!written || !binaryOutputMade) {
        reportNothing();
        // Nothing made is nothing lost; made and not written is.
        return binaryOutputMade ? resultError : resultNothingToInsert;
    }
    binaryOutputMade = 0;
    const OutputGivesBack gives{givenBack.handles, [&path] { return leaveOutGivenBack(path); },
                                onlyGivenBack};
    const int result =
        insertIntoDrawing(nullptr, path.c_str(), !unitless, holdsEntities(binaryOutDb.get()),
                          eofBinNotInserted, started, true, givenBack.records.empty() ? nullptr : &gives);
    givenBack = {};
    entmakeWorker = nullptr;
    // Inserted, but the picked objects it replaces could not be handed over
    // (the user told): the caller takes the inserts out again.
    if (result == resultNotHandedOver)
        return resultNotHandedOver;
    if (result != resultOk) {
        // The round trip still ends; the caller takes the command back.
        reportNothing();
        return resultError;
    }
    return resultOk;
}

int giveBackPickedObjects() {
    const DxfCadServices& host = cadServiceTable();
    double started = ticks();
    std::string path = exchangeForwardSlashes(exchangeWorkPath(dxfOutBinFileName));
    sectionDxf* picked = dxfInDb ? dxfInDb->section("ENTITIES", false) : nullptr;
    if (!picked || picked->count() == 0) {
        reportNothing();
        return resultNothingToInsert;
    }
    // The records go out as they were picked, through neither the conversion
    // nor a transformation, in a database of their own: an open exchange keeps its output.
    dxfDBase db;
    db.copyFrom(dxfInDb.get());
    int insUnits = 0;
    if (exchangeGetInt("INSUNITS", insUnits))
        setInsUnitsVar(&db, insUnits);
    prepareOutput(&db);
    bool unitless = host.insertsUnitless && host.insertsUnitless();
    if (unitless)
        setInsUnitsFromCad(&db);
    if (!writeOutput(&db, path)) {
        reportNothing();
        return resultError;
    }
    if (insertIntoDrawing(nullptr, path.c_str(), !unitless, true, eofBinNotInserted, started) != resultOk) {
        reportNothing();
        return resultError;
    }
    return resultOk;
}

bool ensureOutputDimStyle(const char* name) {
    sectionDxf* tables = binaryOutDb ? binaryOutDb->section("TABLES", true) : nullptr;
    if (!tables || !name)
        return false;
    const int64_t table = tables->findTable("DIMSTYLE", true);
    if (table < 0)
        return false;
    if (tables->findTableRecord(table, name) >= 0)
        return true;
    return makeDimStyleRecord(tables, table, name);
}

int CloseDxfBin(char* buffer) {
    copyPath(buffer, "");
    std::string path = exchangeForwardSlashes(exchangeWorkPath(dxfOutBinFileName));
    if (!binaryOutDb)
        return resultRejected;
    flushAssembly();
    prepareOutput(binaryOutDb.get());
    if (!writeOutput(binaryOutDb.get(), path) || !binaryOutputMade)
        return resultError;
    binaryOutputMade = 0;
    entmakeWorker = nullptr;
    copyPath(buffer, path);
    return resultOk;
}
