// The text exchange: an old-format drawing, definitions inserted beside it.

#include "common/text_conv.h"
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

#include <cstring>

// DXF_header makes a new database for each exchange and replaces the one before it. It stays in
// place after a finish, so the null tests in entmakeTxtWorker, DXF_EOF and DXF_CLOSE tell whether
// an exchange was ever begun, not whether one is still open.
std::unique_ptr<dxfDBase> textOutDb;
// Set by makeText once an entity's records are all in textOutDb. The finishing calls read it to
// tell an output with entities from an empty one.
unsigned char textOutputMade = 0;
unsigned char copyInputBlocks = 1;

namespace {

const char* const eofNoExchange = "DXF_EOF:01";
const char* const eofNothing = "DXF_EOF:02";
const char* const eofDefinitionsUnwritten = "DXF_EOF:03";
const char* const eofNotInserted = "DXF_EOF:04";
WholeEntityGuard textWhole; // an entity refused in the middle of its records
int textLevel = 0;          // the level textOutDb is written at
// One of these in the layer name of a record drops the whole definition: a block with a line on
// layer "A-WALL" is left out because of the hyphen.
const char* const nameCharacters = " ~.!?*#$&^+-[]";

const char* firstLayer(const resbuf_16* record) {
    return groupText(record, 8);
}

// The old format cannot carry this definition (starting at the BLOCK record `at`).
bool skipDefinition(sectionDxf* blocks, int64_t at) {
    const resbuf_16* block = blocks->recordAt(at);
    // The tests on this record look at the first entity only, while the layer scan further down
    // covers the whole definition.
    const resbuf_16* first = blocks->recordAt(at + 1);
    if (first) {
        const resbuf_16* g0 = findGroup(first, 0);
        if (g0 && g0->value.text && std::strcmp(g0->value.text, "MULTILEADER") == 0)
            return true;
        const char* layer = firstLayer(first);
        if (layer && std::strstr(layer, " @ "))
            return true;
        // The walk starts at the layer group and runs on to the extended data, where code 1001
        // carries an application name.
        for (const resbuf_16* n = findGroup(first, 8); n; n = n->next)
            if (n->code == 1001 && n->value.text && std::strcmp(n->value.text, "AcadAnnotative") == 0)
                return true;
    }
    // Names of up to 31 characters pass and 32 are refused, as are parentheses and Unicode
    // escapes.
    const char* name = groupText(block, 2);
    // A definition without a name cannot be carried.
    if (!name || std::strpbrk(name, "()") || std::strlen(name) > 31 ||
        findUnicodeEscape(name, std::strlen(name)))
        return true;
    // Starts at the BLOCK record itself, so its own layer counts too. ENDBLK ends the scan before
    // its layer is looked at.
    for (int64_t i = at; i < blocks->count(); ++i) {
        const resbuf_16* r = blocks->recordAt(i);
        if (equalsNoCase(recordType(r), "ENDBLK"))
            break;
        if (containsAnyOf(firstLayer(r), nameCharacters))
            return true;
    }
    return false;
}

// The decision is taken once, at BLOCK, and holds for the records up to and including ENDBLK, so a
// definition is not cut in two. dxfInDb must be set; DXF_header tests it before the call.
void copyBlocks() {
    sectionDxf* in = dxfInDb->section("BLOCKS", false);
    sectionDxf* out = textOutDb->section("BLOCKS", true);
    if (!in || !out)
        return;
    bool skip = false;
    for (int64_t i = 0; i < in->count(); ++i) {
        const resbuf_16* r = in->recordAt(i);
        const char* type = recordType(r);
        if (equalsNoCase(type, "BLOCK"))
            skip = skipDefinition(in, i);
        if (!skip) {
            resbufArray made(512);
            if (resbufToDxfText(r, made) == resultOk)
                for (int64_t k = 0; k < made.count; ++k) {
                    // The section gets a list of its own, which is why the converted one is freed
                    // straight after.
                    out->append(out->copyList(made[k]));
                    freeResbufList(made[k]);
                }
            else
                for (int64_t k = 0; k < made.count; ++k)
                    freeResbufList(made[k]);
        }
        // Reset only after the copying step, so that the ENDBLK of a skipped definition is skipped
        // with it.
        if (equalsNoCase(type, "ENDBLK"))
            skip = false;
    }
}

// What writeText hands to the finishing calls: the paths as the CAD's commands take them, and
// whether each file is there to use. A definitions count of 0 means that there is no definitions
// file to insert.
struct closing {
    std::string outPath, defPath;
    int definitions = 0;
    bool written = false;
};

// Steps 4 to 7 and 9 to 11 of a finish: definitions, keys, styles, linetype scale, the files.
closing writeText(bool insUnits) {
    closing c;
    c.outPath = exchangeForwardSlashes(exchangeWorkPath(dxfOutTextFileName));
    c.defPath = exchangeForwardSlashes(exchangeWorkPath(dxfOutDefFileName));
    auto definitions = std::make_unique<dxfDBase>();
    // A failed read does not stop the finish: the layer map is still applied to the output, and
    // only the definitions file is given up.
    bool haveDefinitions = readDxfInto(definitions.get(), dxfResourceSource(templateDxfId())) == 0;
    loadLinetypeLibrary(0);
    reloadLayerMaps(0);
    applyLayerMap(textOutDb.get(), effectiveLayerMap(), definitions.get(), &c.definitions);
    textOutDb->completeTextStyles();
    double ltScale = 1.0;
    if (!exchangeGetReal("CELTSCALE", ltScale))
        ltScale = 1.0;
    textOutDb->scaleLtScale(ltScale);
    if (insUnits)
        setInsUnitsFromCad(textOutDb.get());
    if (c.definitions > 0) {
        definitions->prepareForWrite();
        // A definitions file that was not written is not inserted: an older one would be stale.
        if (!haveDefinitions ||
            definitions->writeDxf(exchangeLocalPath(dxfOutDefFileName).c_str(), false) != 0) {
            // Setting the count to 0 is what tells the callers: DXF_EOF then passes a null
            // definitions path and DXF_CLOSE builds no insert command.
            exchangeLog(1, 3, 1, eofDefinitionsUnwritten);
            c.definitions = 0;
        }
    }
    definitions.reset();
    // Must come before prepareForWrite and writeDxf, or the rebuilt line types would miss the
    // file.
    tzbBlockRebuildLT_txt(textOutDb.get()).rebuild();
    textOutDb->prepareForWrite();
    c.written = textOutDb->writeDxf(exchangeLocalPath(dxfOutTextFileName).c_str(), false) == 0;
    return c;
}

// Each newline enters one answer: the command, the variable's name, its value. Without an altSend
// slot nothing is sent.
void sendIdcmdDone() {
    if (cadServiceTable().altSend)
        cadServiceTable().altSend("_SETENV\nIDCMD\n2001\n");
}

} // namespace

// Begins an exchange. Pointing entmakeWorker at entmakeTxtWorker routes the entities that follow
// into textOutDb. The template has to be read before the level is taken and the units are set,
// since both work on the database it fills.
void DXF_header() {
    if (textTransform)
        textTransform->reset();
    textWhole.reset();
    makeTemplateDxf();
    entmakeWorker = entmakeTxtWorker;
    copyInputToTemp();
    textOutDb = std::make_unique<dxfDBase>();
    if (readDxfInto(textOutDb.get(), dxfResourceSource(oldFormatTemplateId)) != 0)
        exchangeLog(1, 3, 1, "DXF_HEADER");
    textLevel = dxfFormatLevel(textOutDb.get());
    int insUnits = 0;
    // If the CAD gives no INSUNITS, the template's own setting stays.
    if (exchangeGetInt("INSUNITS", insUnits))
        setInsUnitsVar(textOutDb.get(), insUnits);
    if (dxfInDb && copyInputBlocks && dxfInDb->section("BLOCKS", false))
        copyBlocks();
}

void DXF_HEADER() {
    DXF_header();
}

namespace {

int makeText(const resbuf_16* list) {
    sectionDxf* ents = textOutDb->section("ENTITIES", true);
    if (!ents)
        return resultError;
    resbufArray made(512);
    int result = resbufToDxfText(list, made);
    // An entity is made whole or not at all: no VERTEX without its POLYLINE.
    for (int64_t i = 0; i < made.count && result == resultOk; ++i)
        if (!transformRecord(textTransform, made[i], nullptr))
            result = resultRejected;
    // Checked after the transform, so the test sees the records as they would be written.
    if (result == resultOk && !recordsWritable(made, textLevel))
        result = resultRejected;
    // Runs on failure as well, because the converted lists belong to this function whatever the
    // result.
    for (int64_t i = 0; i < made.count; ++i) {
        if (result == resultOk)
            ents->append(ents->copyList(made[i]));
        freeResbufList(made[i]);
    }
    if (result == resultOk)
        textOutputMade = 1;
    return result;
}

} // namespace

// The order of the tests matters: the transform may take the list for itself, even with no
// exchange open. Then textWhole refuses what belongs to an entity already refused, and only the
// rest reaches makeText.
int entmakeTxtWorker(const resbuf_16* list) {
    int result = resultOk;
    if (takeTransformEntity(textTransform, list, result))
        return result;
    if (!textOutDb)
        return resultError;
    if (textWhole.takesWith(list))
        return resultRejected;
    sectionDxf* ents = textOutDb->section("ENTITIES", true);
    // The count before the entity is made goes to textWhole.note, which thereby knows where this
    // entity's records begin in the section.
    const int64_t before = ents ? ents->count() : 0;
    result = makeText(list);
    textWhole.note(list, result, ents, before);
    return result;
}

int alt_entmake_txt(const resbuf_16* list) {
    return entmakeTxtWorker(list);
}

// With a mode below 1 the picked objects are given back and textOutDb is not used. Any other mode
// writes the files and inserts them into the drawing.
int DXF_EOF(int mode) {
    const DxfCadServices& host = cadServiceTable();
    double started = ticks();
    if (mode < 1) {
        // The picked objects go back unchanged: the old format would lose or
        // convert some of them, so they travel as the binary exchange's file.
        textOutputMade = 0;
        const int result = giveBackPickedObjects();
        if (result == resultOk)
            sendIdcmdDone();
        entmakeWorker = nullptr;
        return result;
    }
    if (!textOutDb) {
        exchangeLog(1, 3, 1, eofNoExchange);
        return resultRejected;
    }
    // One answer with two uses: if the host inserts without units, the file gets the CAD's units,
    // and insertIntoDrawing is passed the opposite value. A host without this slot counts as
    // false.
    bool unitless = host.insertsUnitless && host.insertsUnitless();
    closing c = writeText(unitless);
    if (!c.written || !textOutputMade) {
        exchangeLog(1, 3, 1, eofNothing);
        sendIdcmdDone();
        // Nothing made is nothing lost; made and not written is.
        return textOutputMade ? resultError : resultNothingToInsert;
    }
    // Cleared before the insertion, so a second finish without new entities returns
    // resultNothingToInsert instead of inserting the same drawing twice.
    textOutputMade = 0;
    // Picked objects are handed over by the command's last output: the binary one where it made any.
    const bool lastOutput = !(binaryOutDb && binaryOutputMade);
    const int result =
        insertIntoDrawing(c.definitions > 0 ? c.defPath.c_str() : nullptr, c.outPath.c_str(), !unitless,
                          holdsEntities(textOutDb.get()), eofNotInserted, started, lastOutput);
    // The round trip ends either way; the caller takes the command back on a failure.
    sendIdcmdDone();
    entmakeWorker = nullptr;
    return result;
}

// Finishes by writing the files only. The drawing is left for the caller to pick up, and just the
// definitions are inserted, through a command.
int DXF_CLOSE() {
    if (!textOutDb)
        return resultRejected;
    closing c = writeText(false);
    if (!c.written)
        return resultError;
    std::string command;
    if (c.definitions > 0)
        command = buildInsertCommand(c.defPath.c_str(), nullptr, false);
    // With no entity made, the IDCMD text joins the insert command, so both go out as one string
    // before the error is returned.
    if (!textOutputMade)
        command += "_SETENV\nIDCMD\n2001\n";
    if (!command.empty() && cadServiceTable().sendCommand)
        cadServiceTable().sendCommand(command.c_str());
    if (!textOutputMade)
        return resultError;
    textOutputMade = 0;
    entmakeWorker = nullptr;
    return resultOk;
}

int CloseDxfTxt(char* path) {
    // Emptied first, so that a failure leaves an empty text rather than an old path. No size is
    // passed, so the caller's buffer must have room for a full path.
    copyPath(path, "");
    int rc = DXF_CLOSE();
    if (rc == resultOk)
        copyPath(path, exchangeWorkPath(dxfOutTextFileName));
    return rc;
}
