// What both exchanges share, in this order: the worker switch, the records
// refused whole and the transformation of records; the insert command and
// the template export; the timing lines; the CAD's undo state and the
// insert into the drawing (insertIntoDrawing): the undo group of its own
// (none inside the user's), the CAD's HANDSEED read before and after the
// output's insert (a seed that did not move: the file was not read), the
// hand-over of the picked objects a round trip holds (in the same step and
// group, once the insert took), the group's end read back by UNDOCTL; the
// header and path helpers.

#include "common/layer_name.h"
#include "dxf/cad_services.h"
#include "dxf/command_state.h"
#include "dxf/dxf_io.h"
#include "dxf/dxf_write.h"
#include "dxf/exchange.h"
#include "dxf/exchange_internal.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

EntmakeWorkerFn entmakeWorker = nullptr;

namespace {

bool readable(const char* fileName) {
    std::ifstream f(exchangeLocalPath(fileName), std::ios::binary);
    return f.good();
}

std::string varText(const char* name) {
    const DxfCadServices& host = cadServiceTable();
    char buffer[4076] = "";
    if (!host.getVarText || host.getVarText(name, buffer) != resultOk)
        return "0";
    return buffer;
}

} // namespace

int alt_entmake(const resbuf_16* list) {
    return entmakeWorker ? entmakeWorker(list) : resultError;
}

namespace {

bool holdsRecord(const resbuf_16* list, const char* type) {
    for (; list; list = list->next)
        if (list->code == 0 && list->value.text && equalsNoCase(list->value.text, type))
            return true;
    return false;
}

const char* firstRecordType(const resbuf_16* list) {
    for (; list; list = list->next)
        if (list->code == 0)
            return list->value.text;
    return nullptr;
}

} // namespace

namespace {

bool partOfSequence(const char* type) {
    return type &&
           (equalsNoCase(type, "VERTEX") || equalsNoCase(type, "ATTRIB") || equalsNoCase(type, "SEQEND"));
}

bool startsSequence(const resbuf_16* list, const char* type) {
    const resbuf_16* follows = findGroup(list, 66);
    return (equalsNoCase(type, "POLYLINE") ||
            (equalsNoCase(type, "INSERT") && follows && follows->value.i32 != 0)) &&
           !holdsRecord(list, "SEQEND");
}

} // namespace

bool WholeEntityGuard::takesWith(const resbuf_16* list) {
    const char* type = firstRecordType(list);
    switch (open_) {
    case Open::none:
        return false;
    case Open::sequence:
        if (partOfSequence(type)) {
            if (holdsRecord(list, "SEQEND"))
                open_ = Open::none;
            return true;
        }
        open_ = Open::none; // the sequence ended without its SEQEND: this is an entity of its own
        return false;
    case Open::block:
        if (holdsRecord(list, "ENDBLK"))
            open_ = Open::none;
        return true;
    }
    return false;
}

bool WholeEntityGuard::note(const resbuf_16* list, int result, sectionDxf* section, int64_t before) {
    const char* type = firstRecordType(list);
    if (!type)
        return false;
    const bool inSequence = making_ && partOfSequence(type);
    if (!inSequence)
        making_ = false; // a sequence that ended without its SEQEND is an entity of its own
    if (result == resultOk) {
        if (inSequence) {
            making_ = !holdsRecord(list, "SEQEND");
        } else if (startsSequence(list, type)) {
            making_ = true;
            start_ = before;
        }
        return false;
    }
    if (inSequence) {
        // The head and the records made so far go too.
        making_ = false;
        while (section && section->count() > start_)
            section->removeAt(section->count() - 1, true);
        if (!holdsRecord(list, "SEQEND"))
            open_ = Open::sequence;
        return true;
    }
    if (startsSequence(list, type))
        open_ = Open::sequence;
    else if (equalsNoCase(type, "BLOCK") && !holdsRecord(list, "ENDBLK"))
        open_ = Open::block;
    return false;
}

bool recordsWritable(const resbufArray& made, int level) {
    for (int64_t i = 0; i < made.count; ++i)
        if (!dxfRecordWritable(made[i], level)) {
            exchangeLog(1, 3, 2, recordType(made[i]) ? recordType(made[i]) : "?");
            return false;
        }
    return true;
}

bool takeTransformEntity(resbuf_transform* state, const resbuf_16* list, int& result) {
    int rc = state ? parseTransformEntity(state, list) : 1;
    if (rc == 1) {
        const resbuf_16* g0 = findGroup(list, 0);
        if (state || !g0 || !equalsNoCase(g0->value.text, "TRANSFORM"))
            return false;
        rc = -1; // no state to set: refused, never ignored
    }
    if (rc == 0) {
        result = resultOk;
        return true;
    }
    exchangeLog(1, 3, 2, "TRANSFORM");
    result = resultRejected;
    return true;
}

bool transformRecord(resbuf_transform* state, resbuf_16* record, sectionDxf* section) {
    if (!state || state->mode == resbuf_transform::modeNone)
        return true;
    // The end of a polyline has no geometry to move.
    if (equalsNoCase(recordType(record), "SEQEND"))
        return true;
    if (state->xformEnt(record, section) == 0)
        return true;
    exchangeLog(1, 3, 2, recordType(record) ? recordType(record) : "?");
    return false;
}

InsertCommand insertCommandPieces(const char* firstPath, const char* secondPath, bool unitsFlag) {
    const DxfCadServices& host = cadServiceTable();
    InsertCommand c;
    std::string insUnits = "0", defTarget = "0";
    if (unitsFlag) {
        insUnits = varText("INSUNITS");
        if (insUnits != "0")
            c.before += "_INSUNITS 0 ";
        if (host.release && host.release() >= 2005) {
            defTarget = varText("INSUNITSDEFTARGET");
            if (defTarget != "0")
                c.before += "_INSUNITSDEFTARGET 0 ";
        }
    }
    bool world = exchangeUcsIsWorld();
    if (!world) {
        // A UCS saved under a new name is a new record of the UCS table.
        c.before += "_UCS _S VORNEX_UCS_BACKUP\n_Y  _W ";
        c.beforeTakesHandles = true;
    }
    std::string first = firstPath ? "_-INSERT *" + exchangeForwardSlashes(firstPath) + "\n0,0,0   " : "";
    if (secondPath) {
        c.before += first;
        c.beforeTakesHandles = c.beforeTakesHandles || firstPath;
        c.insert = std::string("_-INSERT *") + secondPath + "\n0,0,0   ";
    } else {
        c.insert = first;
    }
    if (!world)
        c.after += "_UCS _R VORNEX_UCS_BACKUP\n";
    if (unitsFlag) {
        if (insUnits != "0")
            c.after += "INSUNITS " + insUnits + " ";
        if (defTarget != "0")
            c.after += "INSUNITSDEFTARGET " + defTarget + " ";
    }
    return c;
}

std::string buildInsertCommand(const char* firstPath, const char* secondPath, bool unitsFlag) {
    const InsertCommand c = insertCommandPieces(firstPath, secondPath, unitsFlag);
    return c.before + c.insert + c.after;
}

namespace {

bool readSeed(char (&seed)[4076]);
bool cadThrough();

// The handle of the POINT that DXFTMP.DXF holds alone ("" when it has
// none); nothing when it holds anything else: a POINT the CAD refused leaves
// the drawing's last object as "last", which the template's export and erase
// would then take in its stead. `lockedLayer`, where given, gets the POINT's
// layer when the user locked it (his current layer), where the CAD's erase
// leaves objects; only a name the layer command takes as itself (no blank,
// no wildcard or list character), else "".
std::optional<std::string> templatePoint(std::string* lockedLayer = nullptr) {
    dxfDBase db;
    if (readDxfInto(&db, exchangeLocalPath(dxfTmpFileName).c_str()) != 0)
        return std::nullopt;
    const sectionDxf* entities = db.section("ENTITIES", false);
    if (!entities || entities->count() != 1 || !equalsNoCase(recordType(entities->recordAt(0)), "POINT"))
        return std::nullopt;
    const resbuf_16* point = entities->recordAt(0);
    const char* layer = groupText(point, 8);
    if (lockedLayer && layer && onLockedLayer(db, point) && layerCommandTakes(layer))
        *lockedLayer = layer;
    const char* handle = groupText(point, 5);
    return std::string(handle ? handle : "");
}

// Whether "last" is still the POINT of handle `handle` once the CAD ran
// what was sent: `exportLast` writes it over DXFTMP.DXF, whose bytes (the
// template) are put back after.
bool pointStillLast(const std::string& exportLast, const std::string& handle) {
    const std::string path = exchangeLocalPath(dxfTmpFileName);
    std::string kept;
    {
        std::ifstream in(path, std::ios::binary);
        kept.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
            return false;
    }
    // An export that writes nothing (no object left to be "last") must not read as the template.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    cadServiceTable().sendCommand(exportLast.c_str());
    const bool still = cadThrough() && templatePoint() == std::optional<std::string>(handle);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(kept.data(), std::streamsize(kept.size()));
    return still;
}

} // namespace

void makeTemplateDxf() {
    const DxfCadServices& host = cadServiceTable();
    if (dxfInDb || readable(dxfInFileName) || readable(dxfTmpFileName))
        return;
    double centre[3];
    if (!exchangeGetPoint("VIEWCTR", centre))
        return;
    // Where the CAD answers its handle seed, a POINT that did not move it was not drawn.
    char seedBefore[4076] = "";
    const bool seedRead = host.busyHandshake && readSeed(seedBefore);
    if (host.sendPointCommand)
        host.sendPointCommand("_POINT", centre);
    if (seedRead && cadThrough()) {
        char seedAfter[4076] = "";
        if (readSeed(seedAfter) && std::strcmp(seedBefore, seedAfter) == 0)
            return;
    }
    int fileDia = 0;
    exchangeGetInt("FILEDIA", fileDia);
    std::string script;
    if (fileDia == 1)
        script += "_FILEDIA\n0\n";
    script += "_DXFOUT\n\"" + exchangeForwardSlashes(exchangeWorkPath(dxfTmpFileName)) + "\"\n";
    script += "_O\n_L\n\n_BINARY\n";
    if (fileDia == 1)
        script += "_FILEDIA\n1\n";
    std::string erase = "_ERASE\n_L\n\n";
    if (script.size() + erase.size() >= 1024 || !host.sendCommand)
        return;
    if (!host.busyHandshake) {
        host.sendCommand((script + erase).c_str());
        return;
    }
    // The erase goes only once the export is seen to hold the POINT alone;
    // anything else in its place is the user's, and the file no template.
    // An export refused wrote nothing: the POINT drawn would stay, so it goes once more.
    std::optional<std::string> point;
    std::string lockedLayer;
    for (int attempt = 0; attempt < 2 && !point; ++attempt) {
        host.sendCommand(script.c_str());
        point = cadThrough() ? templatePoint(&lockedLayer) : std::nullopt;
    }
    if (point) {
        // On the user's locked layer the layer is unlocked for the erase alone.
        if (!lockedLayer.empty())
            erase = "_-LAYER\n_U\n" + lockedLayer + "\n\n" + erase + "_-LAYER\n_LO\n" + lockedLayer + "\n\n";
        // An erase refused leaves the POINT in the drawing: seen still "last"
        // by its handle, it is erased once more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            host.sendCommand(erase.c_str());
            if (point->empty() || !cadThrough() || !pointStillLast(script, *point))
                return;
        }
        if (host.printLine)
            host.printLine(
                "Pomocný bod výměny výkresu se nepodařilo vymazat (_ERASE), zůstal ve výkresu ve středu "
                "pohledu.");
        return;
    }
    std::error_code ec;
    std::filesystem::remove(exchangeLocalPath(dxfTmpFileName), ec);
}

int readDxfInto(dxfDBase* db, const char* source) {
    int rc = readBinaryDxf(db, source);
    if (rc == -9)
        rc = readAsciiDxf(db, source);
    return rc;
}

namespace {
// True when a debugger traces this process (the timing lines are for it only).
bool debuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0;
    return false;
}

void timingLine(const char* format, double seconds) {
    char line[64];
    std::snprintf(line, sizeof line, format, seconds);
    if (cadServiceTable().printLine)
        cadServiceTable().printLine(line);
    std::fprintf(stderr, "%s\n", line);
}

} // namespace

// DXFIN.DXF copied over DXFTMP.DXF; false when DXFIN.DXF cannot be read.
bool copyInputToTemp() {
    if (!readable(dxfInFileName))
        return false;
    std::error_code ec;
    std::filesystem::copy_file(exchangeLocalPath(dxfInFileName), exchangeLocalPath(dxfTmpFileName),
                               std::filesystem::copy_options::overwrite_existing, ec);
    return true;
}

// The tick count in milliseconds.
double ticks() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

namespace {

bool readSeed(char (&seed)[4076]) {
    const DxfCadServices& host = cadServiceTable();
    return host.getVarText && host.getVarText("HANDSEED", seed) == resultOk;
}

// UNDOCTL's bit for an open undo group (UNDO BEGIN without its END).
constexpr long long kUndoCtlGroupOpen = 8;
// The BUSY handshake's result when the CAD cleared it.
constexpr int kBusyCleared = 1;

// Whether the CAD ran everything sent before: the BUSY handshake cleared,
// asked twice when a busy CAD lets the first run out.
bool cadThrough() {
    const DxfCadServices& host = cadServiceTable();
    return host.busyHandshake() == kBusyCleared || host.busyHandshake() == kBusyCleared;
}

} // namespace

std::optional<bool> cadUndoGroupOpen() {
    return cadUndoGroupOpen(cadServiceTable().getVarText);
}

std::optional<bool> cadUndoGroupOpen(int (*getVarText)(const char* name, char* buffer)) {
    char buffer[4076] = "";
    if (!getVarText || getVarText("UNDOCTL", buffer) != resultOk)
        return std::nullopt;
    const std::optional<long long> flags = plat::text::parseInteger(buffer);
    if (!flags)
        return std::nullopt;
    return (*flags & kUndoCtlGroupOpen) != 0;
}

unsigned long exchangeUndoGroupsSent = 0;
unsigned long exchangeInsertsSent = 0;
std::string exchangeFileNotInserted;

std::unique_ptr<PickedHandOver>& heldRoundTrip() {
    static std::unique_ptr<PickedHandOver> held;
    return held;
}

namespace {

// The joint group of a command's two outputs: asked for, or left open by the
// first insert for the last one.
enum class JointGroup { none, wanted, open, beginRefused };
JointGroup jointGroup = JointGroup::none;
// What the CAD knew of groups when the joint one began (its end is checked against it).
std::optional<bool> jointGroupBefore;
// An earlier output of the command failed: the last one hands nothing over (the command is taken back).
bool handOverBarred = false;

// Read back, a group of ours still open (its end refused) would take the
// user's next commands in: its end goes once more, and a second refusal is
// noted for the frame, which tells the user once the command is over. Only
// where no group was open before it (`checked`): one open before hides it.
void checkGroupEnded(bool checked) {
    const DxfCadServices& host = cadServiceTable();
    if (host.busyHandshake && !checked)
        host.busyHandshake();
    const bool through = checked && cadThrough();
    for (int attempt = 0; through && cadUndoGroupOpen() == true; ++attempt) {
        if (attempt == 1) {
            ++groupEndsToTell.leftOpen;
            break;
        }
        if (host.sendCommand)
            host.sendCommand("_undo\n_end\n");
        if (!cadThrough())
            break;
    }
}

// A file the CAD did not insert: logged, noted for the caller and told on the CAD's command line.
int notInserted(const char* failedLog, const char* lastPath) {
    exchangeLog(1, 3, 1, failedLog);
    exchangeFileNotInserted = lastPath;
    if (cadServiceTable().printLine)
        cadServiceTable().printLine(
            ("Soubor " + std::string(lastPath) + " se nepodařilo vložit do výkresu.").c_str());
    return resultError;
}

} // namespace

void beginJointInserts() {
    jointGroup = JointGroup::wanted;
}

void endJointInserts() {
    const DxfCadServices& host = cadServiceTable();
    if (jointGroup == JointGroup::open) {
        if (host.sendCommand)
            host.sendCommand("_undo\n_end\n");
        checkGroupEnded(jointGroupBefore == false);
    }
    jointGroup = JointGroup::none;
    jointGroupBefore.reset();
    handOverBarred = false;
}

void barHandOver() {
    handOverBarred = true;
}

int insertIntoDrawing(const char* firstPath, const char* lastPath, bool unitsFlag, bool checkable,
                      const char* failedLog, double started, bool lastOutput,
                      const OutputGivesBack* givesBack) {
    const DxfCadServices& host = cadServiceTable();
    const InsertCommand pieces = insertCommandPieces(firstPath, lastPath, unitsFlag);
    // The group an earlier output's insert of the command left open: this one
    // goes into it and ends it.
    const bool joins = jointGroup == JointGroup::open;
    bool ownGroup = joins || !commandUndoOpen;
    // A group open before (the user's own) hides whether the insert's own end took.
    // One seen open may be one whose end the CAD has yet to run (a group's end
    // sent just before, a refused one sent again): it is read again once the
    // CAD has run what was sent. None open, or no answer: nothing to wait for.
    std::optional<bool> groupBefore = joins ? jointGroupBefore : std::nullopt;
    if (!joins && ownGroup && host.busyHandshake) {
        groupBefore = cadUndoGroupOpen();
        if (groupBefore == true)
            groupBefore = cadThrough() ? cadUndoGroupOpen() : std::nullopt;
    }
    // Inside a group still open (the user's own) the insert is one of its
    // steps: a group of its own there would add nothing, and a refused end of
    // it could not be seen, leaving the user's END to close it instead.
    if (!joins && groupBefore == true)
        ownGroup = false;
    // The first of a command's joint outputs leaves its group open for the
    // last. Where the CAD shows its groups, that group begins alone and is
    // read back, a refused begin sent once more, so that neither insert goes
    // in as loose steps the one U would not take; seen refused twice, this
    // output is not inserted and the last one begins a group of its own.
    const bool leavesOpen = !joins && ownGroup && !lastOutput && jointGroup == JointGroup::wanted;
    // After the joint begin was refused twice, the last output's own begin is read back too.
    const bool afterRefusedBegin = jointGroup == JointGroup::beginRefused;
    bool begunApart = false;
    if ((leavesOpen || (afterRefusedBegin && ownGroup)) && groupBefore == false && host.sendCommand) {
        begunApart = true;
        bool refused = false;
        for (int attempt = 0; attempt < 2; ++attempt) {
            host.sendCommand("_undo\n_begin\n");
            const std::optional<bool> open = cadThrough() ? cadUndoGroupOpen() : std::nullopt;
            refused = open == false;
            if (!refused)
                break; // open, or not to be told
        }
        if (refused) {
            jointGroup = leavesOpen ? JointGroup::beginRefused : JointGroup::none;
            return notInserted(failedLog, lastPath);
        }
    }
    if (joins || !ownGroup || afterRefusedBegin)
        jointGroup = JointGroup::none;
    if (leavesOpen) {
        jointGroup = JointGroup::open;
        jointGroupBefore = groupBefore;
    }
    // Picked objects this output replaces are handed over in the same step:
    // its group ends behind their erase.
    PickedHandOver* picked =
        lastOutput && !handOverBarred && heldRoundTrip() && heldRoundTrip()->holdsPicked()
            ? heldRoundTrip().get()
            : nullptr;
    std::string before = ownGroup && !joins && !begunApart ? "_undo\n_begin\n" : "";
    // What the output gives back of the picked objects stays in the drawing
    // where those it replaces are held apart: in the step's group, before the
    // seed is read (the hold is an object of the CAD's, with a handle). An
    // output of nothing else has nothing to insert: the step hands over alone.
    bool handOverAlone = false;
    if (picked && givesBack && !givesBack->handles.empty() && host.sendCommand) {
        if (!before.empty())
            host.sendCommand(before.c_str());
        before.clear();
        if (picked->holdConsumed(givesBack->handles)) {
            handOverAlone = givesBack->nothingElse;
            if (!handOverAlone && !givesBack->leaveOut())
                picked->dropConsumed();
        }
    }
    before += pieces.before;
    std::string command = pieces.insert + pieces.after;
    if (ownGroup && !picked && !leavesOpen)
        command += "_undo\n_end\n";
    // An insert that took gave its objects handles: the CAD's next handle
    // moved. A file the CAD could not read leaves the drawing and the seed as
    // they were, whatever the CAD made of the rest of the command. What goes
    // before the insert may take handles of its own (a UCS saved under a new
    // name, the definitions file): then, when the CAD answers the seed at all,
    // that part is sent first (the send waits until the CAD ran it) and the
    // seed read after it.
    bool traced = debuggerAttached();
    if (traced)
        timingLine("VORNEX => DXF %.3f sec.", (ticks() - started) * 0.001);
    double sent = ticks();
    char seedBefore[4076] = "";
    bool seedRead = !handOverAlone && checkable && readSeed(seedBefore);
    if (seedRead && pieces.beforeTakesHandles) {
        if (host.sendCommand)
            host.sendCommand(before.c_str());
        if (!readSeed(seedBefore))
            seedRead = false;
    } else {
        command = before + command;
    }
    if (host.sendCommand && !handOverAlone)
        host.sendCommand(command.c_str());
    if (ownGroup && !joins)
        ++exchangeUndoGroupsSent;
    ++exchangeInsertsSent;
    if (traced)
        timingLine("DXF => ACLT %.3f sec.", (ticks() - sent) * 0.001);
    // A file without entities, or a CAD that does not say, is taken at its word.
    char seedAfter[4076] = "";
    const bool inserted = !seedRead || !readSeed(seedAfter) || std::strcmp(seedBefore, seedAfter) != 0;
    if (picked && !inserted)
        picked->dropConsumed();
    const bool handedOver = !picked || !inserted || picked->handOver(lastPath, ownGroup);
    if (picked && ownGroup && host.sendCommand && !(inserted && handedOver))
        host.sendCommand("_undo\n_end\n");
    if (leavesOpen) {
        if (host.busyHandshake)
            host.busyHandshake();
    } else {
        checkGroupEnded(groupBefore == false);
    }
    if (inserted)
        return handedOver ? resultOk : resultNotHandedOver;
    return notInserted(failedLog, lastPath);
}

bool holdsEntities(dxfDBase* db) {
    const sectionDxf* ents = db ? db->section("ENTITIES", false) : nullptr;
    return ents && ents->count() > 0;
}

// The header variable "$INSUNITS" set to the CAD's INSUNITS, keeping an existing group code.
void setInsUnitsFromCad(dxfDBase* db) {
    sectionDxf* header = db->section("HEADER", true);
    if (!header)
        return;
    std::string text = varText("INSUNITS");
    int value = int(plat::text::parseLeadingInteger(text, nullptr, INT16_MIN, INT16_MAX).value_or(0));
    const resbuf_16* old = header->getHeaderVar("$INSUNITS");
    int code =
        old && dxfGroupKind(old->code) != kindText && dxfGroupKind(old->code) != kindReal ? old->code : 70;
    resbuf_16* v = buildList(code, value, LIST_END);
    header->setHeaderVar("$INSUNITS", v);
    freeResbufList(v);
}

void setInsUnitsVar(dxfDBase* db, int value) {
    if (sectionDxf* header = db->section("HEADER", true)) {
        resbuf_16* v = buildList(70, value, LIST_END);
        header->setHeaderVar("$INSUNITS", v);
        freeResbufList(v);
    }
}

// Copies `text` into a path buffer of the module API.
void copyPath(char* buffer, const std::string& text) {
    if (!buffer)
        return;
    size_t n = std::min(text.size(), exchangePathSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}
