// The binary exchange: output built on the current drawing, every type kept.

#include "dxf/cad_services.h"
#include "dxf/command_state.h"
#include "dxf/dxf_io.h"
#include "dxf/exchange.h"
#include "dxf/exchange_convert.h"
#include "dxf/exchange_internal.h"
#include "dxf/layer_keys.h"
#include "dxf/layer_keys_db.h"
#include "dxf/nested_blocks.h"

#include <cstdlib>

std::unique_ptr<dxfDBase> binaryOutDb;
unsigned char binaryOutputMade = 0;

namespace {

const char* const eofBinNoExchange = "DXF_EOF_BIN:01";
const char* const eofBinNothing = "DXF_EOF_BIN:02";

// Steps shared by DXF_EOF_BIN and CloseDxfBin: an assembly left open, keys, styles, linetype scale.
void prepareOutput() {
    sectionDxf* ents = binaryOutDb->section("ENTITIES", true);
    resbufArray made(512);
    flushPendingPolyline(made, ents);
    for (int64_t i = 0; i < made.count; ++i)
        ents->append(made[i]);
    made.free();
    loadLinetypeLibrary(0);
    reloadLayerMaps(0);
    tzbBlockRebuildLT_bin(binaryOutDb.get()).rebuild();
    int counter = 0;
    applyLayerMap(binaryOutDb.get(), effectiveLayerMap(), nullptr, &counter);
    binaryOutDb->completeTextStyles();
    double ltScale = 1.0;
    if (!exchangeGetReal("CELTSCALE", ltScale))
        ltScale = 1.0;
    binaryOutDb->scaleLtScale(ltScale);
}

bool writeOutput(const std::string& path) {
    binaryOutDb->prepareForWrite();
    return binaryOutDb->writeDxf(exchangeLocalPath("DXFOUTB.DXF").c_str()) == 0 && !path.empty();
}

} // namespace

void DXF_HEADER_BIN() {
    // An assembly of an earlier exchange never reaches this one.
    discardPendingPolyline();
    if (binaryTransform)
        binaryTransform->reset();
    makeTemplateDxf();
    entmakeWorker = entmakeBinWorker;
    const char* sourceName = copyInputToTemp() ? "DXFIN.DXF" : "DXFTMP.DXF";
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
    int insUnits = 0;
    if (exchangeGetInt("INSUNITS", insUnits))
        setInsUnitsVar(binaryOutDb.get(), insUnits);
}

int entmakeBinWorker(const resbuf_16* list) {
    int result = resultOk;
    if (takeTransformEntity(binaryTransform, list, result))
        return result;
    if (!binaryOutDb)
        return resultError;
    sectionDxf* ents = binaryOutDb->section("ENTITIES", true);
    if (!ents)
        return resultError;
    resbufArray made(512);
    result = resbufToDxfBin(list, made, ents);
    if (result == resultOk) {
        for (int64_t i = 0; i < made.count; ++i)
            if (transformRecord(binaryTransform, made[i], ents))
                ents->append(made[i]);
            else
                result = resultRejected;
        binaryOutputMade = 1;
    }
    made.free();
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

// The picked objects made again in a fresh binary exchange, unchanged.
void restorePickedObjectsBinary() {
    const resbuf_16* record = alt_entnext(1);
    DXF_HEADER_BIN();
    for (; record; record = alt_entnext(0))
        alt_entmake(record->code == -1 ? record->next : record);
}

void DXF_EOF_BIN(int mode) {
    finishBinaryExchange(mode);
}

bool finishBinaryExchange(int mode) {
    const cadServices& host = cadServiceTable();
    double started = ticks();
    std::string path = exchangeForwardSlashes(exchangeWorkPath("DXFOUTB.DXF"));
    if (mode < 1)
        restorePickedObjectsBinary();
    if (!binaryOutDb) {
        exchangeLog(2, 3, 1, eofBinNoExchange);
        return false;
    }
    prepareOutput();
    bool unitless = host.insertsUnitless && host.insertsUnitless();
    if (unitless)
        setInsUnitsFromCad(binaryOutDb.get());
    bool written = writeOutput(path);
    if (!written || !binaryOutputMade) {
        exchangeLog(1, 3, 1, eofBinNothing);
        if (host.altSend)
            host.altSend("_SETENV\nIDCMD\n2001\n");
        return false;
    }
    binaryOutputMade = 0;
    std::string command;
    if (!commandUndoOpen)
        command += "_undo\n_begin\n";
    command += buildInsertCommand(path.c_str(), nullptr, !unitless);
    if (!commandUndoOpen)
        command += "_undo\n_end\n";
    sendInsert(command, started);
    entmakeWorker = nullptr;
    return true;
}

int CloseDxfBin(char* buffer) {
    copyPath(buffer, "");
    std::string path = exchangeForwardSlashes(exchangeWorkPath("DXFOUTB.DXF"));
    if (!binaryOutDb)
        return resultRejected;
    prepareOutput();
    if (!writeOutput(path) || !binaryOutputMade)
        return resultError;
    binaryOutputMade = 0;
    entmakeWorker = nullptr;
    copyPath(buffer, path);
    return resultOk;
}
