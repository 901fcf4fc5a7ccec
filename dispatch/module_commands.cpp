// The commands that call a module's export, in this order:
//   the bindings of each command number and the rows of the table;
//   the building-services databases the rows pass;
//   input and output: the picked objects loaded, the exchanges opened,
//     finished or dropped, what a result does (commit, give back, undo);
//   the call: the layer and dimension-style buffers, the arguments, the body
//     every row runs;
//   the rows read from the configuration (parsing each row and its
//     arguments), finding a row, its database;
//   running a row and registering the rows as commands.

#include "dispatch/module_commands.h"

#include "common/module_export.h"
#include "common/resbuf.h"
#include "common/text_fill.h"
#include "dispatch/command_frame.h"
#include "dispatch/drawing_init.h"
#include "dispatch/module_list.h"
#include "dispatch/path_text.h"
#include "dispatch/resource_library.h"
#include "dispatch/round_trip.h"
#include "dispatch/tzb_manager.h"
#include "dxf/command_state.h"
#include "dxf/exchange.h"
#include "dxf/input_db.h"
#include "host/acad_env.h"
#include "host/autosave.h"
#include "host/bridge.h"
#include "host/db_store.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "host/host_lookup.h"
#include "host/process_state.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resource/resource_module.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace {

using plat::HWND;
using tzbDatabase::Database;

// Each command number binds its export on its own (its own node in the module list).
struct BindingCache {
    int index = -1;
    void* fn = nullptr;
};
std::map<std::uint32_t, BindingCache>& bindingCaches() {
    static std::map<std::uint32_t, BindingCache> caches;
    return caches;
}
// The wait window's export, bound beside the command's own.
std::map<std::uint32_t, BindingCache>& waitCaches() {
    static std::map<std::uint32_t, BindingCache> caches;
    return caches;
}

std::vector<ModuleCommandRow>& rows() {
    static std::vector<ModuleCommandRow> table = [] {
        std::vector<ModuleCommandRow> t;
        auto description = [&](std::uint32_t first, std::uint32_t last, const char* exportName,
                               ModuleArgs args) {
            ModuleCommandRow r;
            r.first = first;
            r.last = last;
            r.module = "ZOVOV.VRX";
            r.exportName = exportName;
            r.input = ModuleInput::pointAppended;
            r.sessions = ModuleSessions::both;
            r.args = args;
            // A cancelled or failed description (0, or -1 when its dialog could
            // not be made) draws nothing: its round trip held the picked
            // objects, and they never left the drawing.
            r.result = ModuleResult::commitOrDrop;
            r.onlyPositiveSucceeds = true;
            t.push_back(r);
        };
        description(95, 95, "Zovov", ModuleArgs::description);
        description(96, 96, "ZovovEdit", ModuleArgs::colour);
        description(97, 97, "ZovovOdkaz", ModuleArgs::description);
        description(105, 107, "ZovovOdkazLT", ModuleArgs::descriptionAndSize);
        description(108, 110, "ZovovLT", ModuleArgs::descriptionAndSize);
        for (std::uint32_t n : {1001u, 2001u, 3001u, 4001u}) {
            ModuleCommandRow r;
            r.first = r.last = n;
            r.module = "TZB_INS.VRX";
            r.exportName = "Insert";
            r.initialisationGate = false;
            r.args = ModuleArgs::insertion;
            r.result = ModuleResult::none;
            t.push_back(r);
        }
        return t;
    }();
    return table;
}

// ---- the building-services databases

// Released at process exit at the latest (the last reference closes the databases).
struct DispatcherDbStore {
    std::unique_ptr<DBPointerStore> store;
};
DispatcherDbStore& dbStore() {
    static DispatcherDbStore holder;
    return holder;
}

// ---- input and output

bool lastPointOf(const resbuf_16* entity, double point[3]) {
    bool found = false;
    for (const resbuf_16* g = entity; g; g = g->next) {
        if (g->code == 10) {
            std::memcpy(point, g->value.point, sizeof(double) * 3);
            found = true;
        }
    }
    return found;
}

// Loads the row's input; false for a picked-point row whose POINT.DXF holds no point.
bool loadInput(const ModuleCommandRow& row, double point[3]) {
    switch (row.input) {
    case ModuleInput::none:
        return true;
    case ModuleInput::dxfIn:
        loadDxfIn(nullptr);
        return true;
    case ModuleInput::pickedPoint: {
        loadDxfIn(pointFileName);
        resbuf_16* last = lastDxfInEntity();
        bool found = lastPointOf(last, point);
        freeResbufList(last);
        loadDxfIn(nullptr);
        return found;
    }
    case ModuleInput::pointAppended:
        loadDxfIn(pointFileName);
        loadDxfIn(nullptr, {.append = true});
        return true;
    }
    return true;
}

bool textSession(const ModuleCommandRow& row) {
    return row.sessions == ModuleSessions::text || row.sessions == ModuleSessions::both;
}
bool binarySession(const ModuleCommandRow& row) {
    return row.sessions == ModuleSessions::binary || row.sessions == ModuleSessions::both;
}

void openSessions(const ModuleCommandRow& row) {
    if (textSession(row))
        DXF_header();
    if (binarySession(row))
        DXF_HEADER_BIN();
}

// Forgets what the output exchanges collected without writing or inserting it.
void dropSessions() {
    textOutDb.reset();
    binaryOutDb.reset();
    textOutputMade = 0;
    binaryOutputMade = 0;
    entmakeWorker = nullptr;
}

// What ending the exchanges did: files inserted, the undo groups of their
// own they sent (none while the frame's group is open; an insert the CAD
// could not read leaves its group too), whether one failed, and how: a file
// not written, or a file written that the CAD did not insert.
struct SessionsEnded {
    int inserted = 0;
    unsigned long groups = 0;
    bool failed = false;
    bool unwritten = false;
    std::string notInserted;
    bool notHandedOver = false; // inserted, but the picked objects it replaces stayed (the user was told)
};

// Ends the exchanges the row opened with `mode`.
SessionsEnded endSessions(const ModuleCommandRow& row, int mode, bool text, bool binary) {
    SessionsEnded ended;
    const unsigned long groupsBefore = exchangeUndoGroupsSent;
    auto note = [&](int result) {
        if (result == resultOk) {
            ++ended.inserted;
        } else if (result == resultNotHandedOver) {
            ++ended.inserted;
            ended.failed = ended.notHandedOver = true;
        } else if (result < 0) {
            ended.failed = true;
            if (exchangeFileNotInserted.empty())
                ended.unwritten = true;
            else
                ended.notInserted = exchangeFileNotInserted;
        }
    };
    const bool both = text && textSession(row) && binary && binarySession(row);
    if (both)
        beginJointInserts();
    if (text && textSession(row)) {
        exchangeFileNotInserted.clear();
        note(DXF_EOF(mode));
    }
    // A command whose first output failed is taken back whole: the second hands nothing over.
    if (both && ended.failed)
        barHandOver();
    if (binary && binarySession(row)) {
        exchangeFileNotInserted.clear();
        note(DXF_EOF_BIN(mode));
    }
    if (both)
        endJointInserts();
    ended.groups = exchangeUndoGroupsSent - groupsBefore;
    return ended;
}

void giveBackRoundTrip(CommandContext& c, bool groupClosed);
bool erasingRoundTrip(const CommandContext& c);
bool settlingRoundTrip(const CommandContext& c);

// Tells the failure of the ended exchanges: a file not written as such (text
// `unwritten`), else the file the CAD did not insert, by name (`notInserted`).
void tellFailure(const SessionsEnded& ended, unsigned unwritten, unsigned notInserted) {
    if (ended.unwritten)
        tellMessage(unwritten);
    else
        tellMessage(notInserted, ended.notInserted);
}

// A file of the command that could not be written, or that the CAD could not
// insert: nothing of the command stays in the drawing, and the user hears
// once. What went in comes out again (every undo group the exchanges sent,
// the failed insert's own included, or the undo would stop short); after a
// round trip that erased the picked objects phase 1 is taken back too, so
// the drawing is as before the command. One that held them never handed
// them over: they are where they were.
void settleUnwritten(const SessionsEnded& ended, CommandContext& c, bool groupClosed) {
    if (!ended.failed)
        return;
    if (erasingRoundTrip(c)) {
        giveBackRoundTrip(c, groupClosed);
        tellFailure(ended, IDS_OUTPUT_NOT_WRITTEN_OBJECTS_BACK, IDS_OUTPUT_NOT_INSERTED_OBJECTS_BACK);
        return;
    }
    const bool holding = settlingRoundTrip(c);
    const bool usersGroup = holding && c.roundTrip->groupOpenBefore == std::optional<bool>(true);
    c.roundTrip.reset();
    if (ended.inserted > 0 && commandUndoOpen) {
        // Inside the frame's group an undo would take more than the inserts.
        tellFailure(ended, IDS_OUTPUT_PARTLY_WRITTEN, IDS_OUTPUT_PARTLY_INSERTED);
        return;
    }
    for (unsigned long i = 0; i < ended.groups; ++i)
        sendCommandText("_u\n");
    // A hand-over in an insert that went in before another failed is undone with its step. Inside the
    // user's group, where no undo goes, what went in is erased from the drawing's end.
    if (holding && ended.groups > 0)
        handOverUndone();
    if (usersGroup)
        eraseExchangeInserts(exchangeInsertsSent - c.insertsBeforeTheCall, sendCommandText);
    if (ended.notHandedOver)
        return; // the hand-over told why
    if (holding && !pickedHandedOver())
        tellFailure(ended, IDS_OUTPUT_NOT_WRITTEN_OBJECTS_BACK, IDS_OUTPUT_NOT_INSERTED_OBJECTS_BACK);
    else
        tellFailure(ended, IDS_OUTPUT_NOT_WRITTEN, IDS_OUTPUT_NOT_INSERTED);
}

// Ends the exchanges with `mode` and settles a file that could not be written.
void finishSessions(const ModuleCommandRow& row, int mode, bool text, bool binary, CommandContext& c,
                    bool groupClosed) {
    settleUnwritten(endSessions(row, mode, text, binary), c, groupClosed);
}

void commit(const ModuleCommandRow& row, CommandContext& c, bool groupClosed) {
    finishSessions(row, 1, true, true, c, groupClosed);
}

// What the row does when its export failed, was refused or could not be called.
void endFailed(const ModuleCommandRow& row) {
    switch (row.result) {
    case ModuleResult::commitOrDrop:
    case ModuleResult::handedOn:
    case ModuleResult::alwaysCommit:
        dropSessions();
        unlink_DXF();
        break;
    case ModuleResult::commitOrUndo:
        sendUndoSteps(row.undoSteps);
        sendCommandText("_PICKADD\n1\n");
        dropSessions();
        unlink_DXF();
        break;
    case ModuleResult::positive:
        if (row.undoSteps > 0)
            sendUndoSteps(row.undoSteps);
        dropSessions();
        unlink_DXF();
        break;
    case ModuleResult::none:
        if (row.sessions != ModuleSessions::none)
            dropSessions();
        break;
    }
}

bool succeeded(const ModuleCommandRow& row, int result) {
    if (row.result == ModuleResult::positive)
        return result > 0;
    return row.onlyPositiveSucceeds ? result > 0 : result != 0;
}

// Whether a failed result of the row takes phase 1 back itself (its undo steps).
bool undoesOnFailure(const ModuleCommandRow& row) {
    return row.result == ModuleResult::commitOrUndo ||
           (row.result == ModuleResult::positive && row.undoSteps > 0);
}

// The round trip of the command, settled: what phase 1 erased comes back,
// what it held stays. Every undo group the exchanges sent since (the
// module's own inserts, a failed insert's group) is undone first, or phase
// 1's undo would meet one of them; with phase 1's group still open they are
// inside it: its one undo takes them too. Inside the user's own group no
// undo goes (it would take his whole group): what the exchanges inserted is
// erased from the drawing's end; there phase 1 erased nothing.
void giveBackRoundTrip(CommandContext& c, bool groupClosed) {
    dropSessions();
    const bool usersGroup = c.roundTrip->groupOpenBefore == std::optional<bool>(true);
    const unsigned long groups = exchangeUndoGroupsSent - c.groupsBeforeTheCall;
    for (unsigned long i = groups; groupClosed && !usersGroup && i > 0; --i)
        sendCommandText("_u\n");
    if (groupClosed && !usersGroup && groups > 0)
        handOverUndone();
    if (usersGroup)
        eraseExchangeInserts(exchangeInsertsSent - c.insertsBeforeTheCall, sendCommandText);
    settleRoundTrip(*c.roundTrip, groupClosed, sendCommandText);
    c.roundTrip.reset();
}

bool erasingRoundTrip(const CommandContext& c) {
    return c.roundTrip && phaseOneErases(c.roundTrip->variant);
}

// A round trip whose command ends it: one whose phase 1 erased the picked objects, or holds them.
bool settlingRoundTrip(const CommandContext& c) {
    return c.roundTrip && (phaseOneErases(c.roundTrip->variant) || phaseOneHolds(c.roundTrip->variant));
}

void handleResult(const ModuleCommandRow& row, int result, CommandContext& c, bool groupClosed) {
    switch (row.result) {
    case ModuleResult::none:
        return;
    case ModuleResult::handedOn:
        // Below 1 either exchange gives the picked objects back: once is enough.
        // After a round trip that erased none there is nothing to give back: a
        // copy would stand beside each of them.
        if (result < 1 && c.roundTrip && !phaseOneErases(c.roundTrip->variant)) {
            if (settlingRoundTrip(c)) {
                giveBackRoundTrip(c, groupClosed);
                return;
            }
            endFailed(row);
            c.roundTrip.reset();
            return;
        }
        finishSessions(row, result, true, result >= 1 || !textSession(row), c, groupClosed);
        dropSessions();
        c.roundTrip.reset();
        return;
    case ModuleResult::alwaysCommit:
        commit(row, c, groupClosed);
        if (row.redraw)
            sendCommandText("_REDRAW\n");
        c.roundTrip.reset();
        return;
    default:
        break;
    }
    if (!succeeded(row, result)) {
        if (settlingRoundTrip(c) && !undoesOnFailure(row)) {
            giveBackRoundTrip(c, groupClosed);
            return;
        }
        endFailed(row);
        c.roundTrip.reset();
        return;
    }
    if (row.result == ModuleResult::commitOrUndo) {
        settleUnwritten(endSessions(row, 1, true, false), c, groupClosed);
        c.roundTrip.reset();
        return;
    }
    if (row.result == ModuleResult::positive && row.moduleEndsExchange) {
        c.roundTrip.reset();
        return;
    }
    commit(row, c, groupClosed);
    c.roundTrip.reset();
}

// ---- the call

// The layer buffer a module may write into: larger than any layer name it
// writes, terminated whatever it wrote; the frame keeps at most 39 bytes.
struct LayerBuffer {
    char text[256] = {};
    LayerBuffer() { std::snprintf(text, sizeof text, "%s", currentLayerName.c_str()); }
    ~LayerBuffer() {
        text[sizeof text - 1] = '\0';
        currentLayerName = text;
        if (currentLayerName.size() > 39)
            currentLayerName.resize(39);
    }
    LayerBuffer(const LayerBuffer&) = delete;
    LayerBuffer& operator=(const LayerBuffer&) = delete;
};

// The dimension style the LEADERs of the call name, freed after it: the
// $DIMSTYLE of the picked objects' drawing when its table has that style,
// else "Standard", which the binary output brings along (the CAD's defaults)
// when the drawing lacks it too. A LEADER naming a style the drawing lacks
// would make the drawing unreadable to other programs.
struct DimStyleText {
    char* text = nullptr;
    DimStyleText() {
        resbuf_16 value{};
        if (getDxfInDimVar(nullptr, &value) && dxfGroupKind(value.code) == kindText)
            text = value.value.text;
        if (text && *text && FindTableRecord("DIMSTYLE", text))
            return;
        std::free(text);
        text = dupText("Standard");
        if (!FindTableRecord("DIMSTYLE", "Standard"))
            ensureOutputDimStyle("Standard");
    }
    ~DimStyleText() { std::free(text); }
    DimStyleText(const DimStyleText&) = delete;
    DimStyleText& operator=(const DimStyleText&) = delete;
};

// The sibling modules' exports take up to ten integers or pointers and up to
// eight reals. The platform's calling convention (System V AMD64, as AAPCS64)
// passes each class in its own registers, in order within the class, and
// what does not fit (the integers after the sixth, or the eighth on AAPCS64)
// on the stack in order, so one call with both classes in full reaches every
// such export: each argument where the export looks for it, and what it does
// not take is never read.
#if !defined(__x86_64__) && !defined(__aarch64__)
#error "listed module arguments need a calling convention that passes integers and reals apart"
#endif
constexpr std::size_t kMaxIntArgs = 10, kMaxRealArgs = 8;
using ListedExport = int (*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                             std::uintptr_t, double, double, double, double, double, double, double, double,
                             std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);

bool isRealArg(ModuleArg::Kind k) {
    return k == ModuleArg::scale || k == ModuleArg::dimDbl || k == ModuleArg::constReal ||
           k == ModuleArg::envReal;
}

int callListed(const ModuleCommandRow& row, const CommandContext& c, void* fn, Database* database,
               double point[3]) {
    LayerBuffer layer;
    DimStyleText dimStyle;
    std::deque<std::string> texts; // the environment texts, alive through the call
    std::uintptr_t ints[kMaxIntArgs] = {};
    double reals[kMaxRealArgs] = {};
    std::size_t ni = 0, nr = 0;
    const bool pair = row.first != row.last;
    for (const ModuleArg& a : row.argList) {
        if (isRealArg(a.kind)) {
            double v = 0;
            switch (a.kind) {
            case ModuleArg::scale:
                v = drawingScale;
                break;
            case ModuleArg::dimDbl:
                v = dimDblFromEnv();
                break;
            case ModuleArg::constReal:
                v = a.value;
                break;
            default:
                v = GetAcadEnvDbl(a.name.c_str());
                break;
            }
            if (nr < kMaxRealArgs)
                reals[nr++] = v;
            continue;
        }
        std::uintptr_t v = 0;
        auto asInt = [](long long i) { return static_cast<std::uintptr_t>(static_cast<std::uint32_t>(i)); };
        switch (a.kind) {
        case ModuleArg::owner:
            v = static_cast<std::uintptr_t>(acadMainWindow);
            break;
        case ModuleArg::units:
            v = asInt(drawingUnits);
            break;
        case ModuleArg::truncatedScale:
            v = asInt(static_cast<int>(drawingScale));
            break;
        case ModuleArg::scalePointer:
            v = reinterpret_cast<std::uintptr_t>(&drawingScale);
            break;
        case ModuleArg::layer:
            v = reinterpret_cast<std::uintptr_t>(layer.text);
            break;
        case ModuleArg::colour:
            v = asInt(currentColorNumber());
            break;
        case ModuleArg::dimStyle:
            v = reinterpret_cast<std::uintptr_t>(dimStyle.text);
            break;
        case ModuleArg::database:
            v = reinterpret_cast<std::uintptr_t>(database);
            break;
        case ModuleArg::thread:
            v = asInt(acadProcess.threadId);
            break;
        case ModuleArg::workFolder:
            v = reinterpret_cast<std::uintptr_t>(workFolder.c_str());
            break;
        case ModuleArg::index:
            v = asInt(c.number - row.first);
            break;
        case ModuleArg::sizeClass:
            v = asInt(c.number - row.first + 1);
            break;
        case ModuleArg::secondOfPair:
            v = asInt(pair ? (c.number == row.last ? 1 : 0) : 1);
            break;
        case ModuleArg::point:
            v = reinterpret_cast<std::uintptr_t>(point);
            break;
        case ModuleArg::library:
            texts.push_back(acadEnvText("OTVORY_LIBRARY"));
            v = texts.back().empty() ? 0 : reinterpret_cast<std::uintptr_t>(texts.back().c_str());
            break;
        case ModuleArg::viewCentre:
            v = reinterpret_cast<std::uintptr_t>(viewCentreFromEnv());
            break;
        case ModuleArg::constInt:
            v = asInt(static_cast<long long>(a.value));
            break;
        case ModuleArg::envInt:
            v = asInt(GetAcadEnvInt(a.name.c_str()));
            break;
        case ModuleArg::envText:
            texts.push_back(acadEnvText(a.name.c_str()));
            v = reinterpret_cast<std::uintptr_t>(texts.back().c_str());
            break;
        default:
            break;
        }
        if (ni < kMaxIntArgs)
            ints[ni++] = v;
    }
    return reinterpret_cast<ListedExport>(fn)(ints[0], ints[1], ints[2], ints[3], ints[4], ints[5], reals[0],
                                              reals[1], reals[2], reals[3], reals[4], reals[5], reals[6],
                                              reals[7], ints[6], ints[7], ints[8], ints[9]);
}

int callExport(const ModuleCommandRow& row, const CommandContext& c, void* fn, Database* database,
               double point[3]) {
    const HWND owner = acadMainWindow;
    const int units = drawingUnits;
    const double scale = drawingScale;
    const int truncatedScale = static_cast<int>(drawingScale);
    switch (row.args) {
    case ModuleArgs::description: {
        LayerBuffer layer;
        DimStyleText dimStyle;
        return reinterpret_cast<vxmodule::DescriptionExport>(fn)(owner, units, scale, currentColorNumber(),
                                                                 layer.text, dimStyle.text);
    }
    case ModuleArgs::descriptionAndSize: {
        LayerBuffer layer;
        DimStyleText dimStyle;
        const int size = static_cast<int>(c.number - row.first) + 1;
        return reinterpret_cast<vxmodule::DescriptionSizeExport>(fn)(
            owner, units, scale, currentColorNumber(), layer.text, dimStyle.text, size);
    }
    case ModuleArgs::colour: {
        return reinterpret_cast<vxmodule::ColourExport>(fn)(owner, units, scale, currentColorNumber());
    }
    case ModuleArgs::insertion: {
        LayerBuffer layer;
        return reinterpret_cast<vxmodule::InsertionExport>(fn)(owner, acadProcess.threadId, database,
                                                               workFolder.c_str(), units, layer.text);
    }
    case ModuleArgs::pickedPoint: {
        const std::string library = acadEnvText("OTVORY_LIBRARY");
        const bool pair = row.first != row.last;
        const unsigned char second = pair ? (c.number == row.last ? 1 : 0) : 1;
        const unsigned char last = pair ? 0 : 1;
        return reinterpret_cast<vxmodule::PickedPointExport>(fn)(
            owner, point, units, truncatedScale, library.empty() ? nullptr : library.c_str(), second, last);
    }
    case ModuleArgs::pickedPointShort: {
        return reinterpret_cast<vxmodule::PickedPointShortExport>(fn)(owner, point, units, truncatedScale);
    }
    case ModuleArgs::listed:
        return callListed(row, c, fn, database, point);
    }
    return 0;
}

void noPointBox() {
    std::string text = LoadResCString(IDS_NO_PICKED_POINT);
    std::string caption = QueryAppTitle();
    plat::messageBox(acadMainWindow, text.c_str(), caption.c_str(), plat::MB_OK | plat::MB_ICONINFORMATION);
}

void moduleCommandBody(CommandContext& context) {
    if (const ModuleCommandRow* row = findModuleCommandRow(context.number))
        runModuleCommand(*row, context);
}

void errorBox(const std::string& text) {
    std::string caption = QueryAppTitle();
    plat::messageBox(acadMainWindow, text.c_str(), caption.c_str(), plat::MB_OK | plat::MB_ICONERROR);
}

} // namespace

void tellMessage(unsigned id) {
    errorBox(LoadResCString(id));
}

void tellMessage(unsigned id, const std::string& detail) {
    errorBox(withDetail(LoadResCString(id), "%s", detail));
}

namespace {

// Texts of the configured rows, kept for the process (rows point into them).
const char* keep(std::string text) {
    static std::deque<std::string> texts;
    return texts.emplace_back(std::move(text)).c_str();
}

std::string_view trimmedArg(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r'))
        t.remove_suffix(1);
    return t;
}

std::vector<std::string_view> split(std::string_view t, char separator) {
    std::vector<std::string_view> out;
    for (;;) {
        const auto at = t.find(separator);
        out.push_back(trimmedArg(t.substr(0, at)));
        if (at == std::string_view::npos)
            return out;
        t.remove_prefix(at + 1);
    }
}

template <typename T> bool number(std::string_view t, T& out) {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size();
}

template <typename E, std::size_t N>
bool named(std::string_view t, const std::pair<const char*, E> (&names)[N], E& out) {
    for (const auto& [name, value] : names)
        if (t == name) {
            out = value;
            return true;
        }
    return false;
}

bool parseArg(std::string_view t, ModuleArg& a) {
    static const std::pair<const char*, ModuleArg::Kind> plain[] = {
        {"owner", ModuleArg::owner},
        {"units", ModuleArg::units},
        {"scale", ModuleArg::scale},
        {"truncatedScale", ModuleArg::truncatedScale},
        {"scalePointer", ModuleArg::scalePointer},
        {"layer", ModuleArg::layer},
        {"colour", ModuleArg::colour},
        {"dimStyle", ModuleArg::dimStyle},
        {"database", ModuleArg::database},
        {"thread", ModuleArg::thread},
        {"workFolder", ModuleArg::workFolder},
        {"index", ModuleArg::index},
        {"sizeClass", ModuleArg::sizeClass},
        {"secondOfPair", ModuleArg::secondOfPair},
        {"point", ModuleArg::point},
        {"library", ModuleArg::library},
        {"viewCentre", ModuleArg::viewCentre},
        {"dimDbl", ModuleArg::dimDbl}};
    static const std::pair<const char*, ModuleArg::Kind> valued[] = {{"int", ModuleArg::constInt},
                                                                     {"real", ModuleArg::constReal},
                                                                     {"envInt", ModuleArg::envInt},
                                                                     {"envReal", ModuleArg::envReal},
                                                                     {"envText", ModuleArg::envText}};
    const auto colon = t.find(':');
    if (colon == std::string_view::npos)
        return named(t, plain, a.kind);
    if (!named(t.substr(0, colon), valued, a.kind))
        return false;
    const std::string_view value = t.substr(colon + 1);
    if (a.kind == ModuleArg::constInt || a.kind == ModuleArg::constReal)
        return number(value, a.value);
    a.name = std::string(value);
    return !a.name.empty();
}

bool parseExtra(std::string_view t, ModuleCommandRow& r) {
    const auto eq = t.find('=');
    const std::string_view key = t.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : t.substr(eq + 1);
    if (key == "wait" && value == "closed")
        r.wait = ModuleWait::closedAfterSessions;
    else if (key == "wait" && value == "module")
        r.wait = ModuleWait::leftToModule;
    else if (key == "slOnly" && !value.empty())
        r.slOnlyModule = keep(std::string(value));
    else if (key == "undoSteps" && number(value, r.undoSteps) && r.undoSteps >= 0)
        ;
    else if (key == "redraw" && value.empty())
        r.redraw = true;
    else if (key == "moduleEndsExchange" && value.empty())
        r.moduleEndsExchange = true;
    else if (key == "autosaveFirst" && value.empty())
        r.autosaveFirst = true;
    else if (key == "noGate" && value.empty())
        r.initialisationGate = false;
    else
        return false;
    return true;
}

bool parseRow(std::string_view line, std::vector<ModuleCommandRow>& out) {
    static const std::pair<const char*, ModuleInput> inputs[] = {
        {"none", ModuleInput::none},
        {"dxfIn", ModuleInput::dxfIn},
        {"pickedPoint", ModuleInput::pickedPoint},
        {"pointAppended", ModuleInput::pointAppended}};
    static const std::pair<const char*, ModuleSessions> sessions[] = {{"none", ModuleSessions::none},
                                                                      {"text", ModuleSessions::text},
                                                                      {"binary", ModuleSessions::binary},
                                                                      {"both", ModuleSessions::both}};
    static const std::pair<const char*, ModuleResult> results[] = {
        {"commitOrDrop", ModuleResult::commitOrDrop}, {"commitOrUndo", ModuleResult::commitOrUndo},
        {"positive", ModuleResult::positive},         {"handedOn", ModuleResult::handedOn},
        {"alwaysCommit", ModuleResult::alwaysCommit}, {"none", ModuleResult::none}};
    const std::vector<std::string_view> f = split(line, '|');
    if (f.size() < 7 || f.size() > 8)
        return false;
    ModuleCommandRow r;
    const std::vector<std::string_view> numbers = split(f[0], '-');
    if (numbers.size() > 2 || !number(numbers[0], r.first) || !number(numbers.back(), r.last) ||
        r.last < r.first || r.last - r.first > 1000)
        return false;
    if (f[1].empty() || !named(f[3], inputs, r.input) || !named(f[4], sessions, r.sessions) ||
        !named(f[6], results, r.result))
        return false;
    r.module = keep(std::string(f[1]));
    if (r.result == ModuleResult::positive)
        r.undoSteps = 0; // only the rows that say so

    r.args = ModuleArgs::listed;
    std::size_t ints = 0, reals = 0;
    if (!f[5].empty())
        for (std::string_view t : split(f[5], ',')) {
            ModuleArg a;
            if (!parseArg(t, a))
                return false;
            (isRealArg(a.kind) ? reals : ints)++;
            r.argList.push_back(std::move(a));
        }
    if (ints > kMaxIntArgs || reals > kMaxRealArgs)
        return false;
    if (f.size() == 8 && !f[7].empty())
        for (std::string_view t : split(f[7], ' '))
            if (!t.empty() && !parseExtra(t, r))
                return false;
    // One export for the row, or one for each of its numbers.
    const std::vector<std::string_view> exports = split(f[2], ',');
    for (std::string_view e : exports)
        if (e.empty())
            return false;
    if (exports.size() == 1) {
        r.exportName = keep(std::string(exports[0]));
        out.push_back(std::move(r));
        return true;
    }
    if (exports.size() != r.last - r.first + 1)
        return false;
    for (std::uint32_t n = r.first; n <= r.last; ++n) {
        ModuleCommandRow one = r;
        one.first = one.last = n;
        one.exportName = keep(std::string(exports[n - r.first]));
        out.push_back(std::move(one));
    }
    return true;
}

// The sibling modules' rows of the companion's resource module, read once it is loaded.
const std::vector<ModuleCommandRow>& configuredRows() {
    static std::vector<ModuleCommandRow> table;
    static bool read = false;
    if (read || !resourceLibraryHandle)
        return table;
    read = true;
    auto bytes = resourceLibraryHandle->resource("BINARY", moduleCommandRowsResource);
    if (!bytes)
        return table;
    std::string error;
    if (!parseModuleCommandRows(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                table, error))
        LogEvent(theEventLog, 2, 3, 45, logText, "module command rows: %0", logText, error.c_str(), logEnd);
    return table;
}

} // namespace

bool parseModuleCommandRows(std::string_view text, std::vector<ModuleCommandRow>& out, std::string& error) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmedArg(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (!parseRow(line, out)) {
            error = std::string(line);
            return false;
        }
    }
    return true;
}

const std::vector<ModuleCommandRow>& moduleCommandRows() {
    return rows();
}

const ModuleCommandRow* findModuleCommandRow(std::uint32_t number) {
    for (const ModuleCommandRow& r : rows())
        if (number >= r.first && number <= r.last)
            return &r;
    for (const ModuleCommandRow& r : configuredRows())
        if (number >= r.first && number <= r.last)
            return &r;
    return nullptr;
}

Database* buildingServicesDatabase(std::uint32_t number) {
    DispatcherDbStore& holder = dbStore();
    if (!holder.store)
        holder.store = std::make_unique<DBPointerStore>();
    DBPointerStore& store = *holder.store;
    if (number >= 5000 && number < 6000)
        return currentTzbDatabase();
    Database* database = nullptr;
    if (number >= 6000) {
        store.databaseZ();
        store.databaseE();
        store.databaseT();
        database = store.databaseV();
    } else {
        switch (number / 1000) {
        case 1:
            database = store.databaseZ();
            break;
        case 2:
            database = store.databaseE();
            break;
        case 3:
            database = store.databaseT();
            break;
        case 4:
            database = store.databaseV();
            break;
        }
    }
    setCurrentTzbDatabase(database);
    return database;
}

void cleanupDispatcherDbStore() {
    dbStore().store.reset();
    setCurrentTzbDatabase(nullptr);
}

namespace {

using WaitExport = int (*)(std::uint64_t owner);

// Sets the int "slOnly" of the row's auxiliary module to 1 (loaded by name on
// every run, not listed); a missing module or variable leaves it.
void setSlOnly(const char* moduleName) {
    plat::ModuleHandle h = plat::loadModule(moduleName);
    if (!h)
        return;
    if (auto* flag = static_cast<int*>(plat::moduleSymbol(h, "slOnly")))
        *flag = 1;
}

} // namespace

void runModuleCommand(const ModuleCommandRow& row, CommandContext& c) {
    Database* database = nullptr;
    if (c.number >= 1000 && c.number <= 7000)
        database = buildingServicesDatabase(c.number);
    if (row.autosaveFirst && c.autosave)
        c.autosave->finish();
    const bool groupClosed = row.endPhaseOneUndo && !c.undoOpenAtStart;
    if (groupClosed && c.roundTrip)
        endPhaseOneGroups(*c.roundTrip, sendCommandText);
    else if (groupClosed)
        sendCommandText(phaseOneGroupEnds(c.roundTrip));
    c.groupsBeforeTheCall = exchangeUndoGroupsSent;
    c.insertsBeforeTheCall = exchangeInsertsSent;

    BindingCache& cache = bindingCaches()[c.number];
    BindFailure unbound;
    bool bound = bindExport(theModuleList(), row.module, row.exportName, cache.index, cache.fn, &unbound);
    BindingCache* wait = nullptr;
    if (bound && row.wait != ModuleWait::none) {
        wait = &waitCaches()[c.number];
        if (!bindExport(theModuleList(), row.module, "CallWait", wait->index, wait->fn, &unbound))
            bound = false, wait = nullptr;
    }
    if (!bound) {
        // Nothing ran: what the command took comes back (phase 1's erase, the
        // row's undo steps) before the box, which the user may answer by
        // closing the CAD.
        if (settlingRoundTrip(c))
            giveBackRoundTrip(c, groupClosed);
        else
            endFailed(row);
        c.roundTrip.reset();
        tellBindFailure(unbound);
        return;
    }
    if (wait)
        reinterpret_cast<WaitExport>(wait->fn)(acadMainWindow);

    double point[3] = {0, 0, 0};
    const bool havePoint = loadInput(row, point);
    openSessions(row);
    if (wait && row.wait == ModuleWait::closedAfterSessions)
        reinterpret_cast<WaitExport>(wait->fn)(0);

    if (row.initialisationGate && !initialisationGate()) {
        if (settlingRoundTrip(c)) {
            giveBackRoundTrip(c, groupClosed);
            return;
        }
        // Nothing goes to the CAD: what was opened is closed, the exchange files go.
        if (row.sessions != ModuleSessions::none)
            dropSessions();
        if (row.input != ModuleInput::none)
            unlink_DXF();
        return;
    }
    if (row.input == ModuleInput::pickedPoint && !havePoint) {
        // No point was picked: refused rather than called with a made-up one,
        // the box once what the command took is back.
        if (settlingRoundTrip(c))
            giveBackRoundTrip(c, groupClosed);
        else
            endFailed(row);
        noPointBox();
        return;
    }
    if (row.slOnlyModule)
        setSlOnly(row.slOnlyModule);
    // What the module makes takes the place of the picked objects its round trip holds.
    handOverAtTheOutput();
    handleResult(row, callExport(row, c, cache.fn, database, point), c, groupClosed);
}

void registerModuleCommandRow(const ModuleCommandRow& row) {
    // In front: it is found before a row it overlaps.
    rows().insert(rows().begin(), row);
    for (std::uint32_t n = row.first; n <= row.last; ++n)
        overrideCommandBody(n, moduleCommandBody);
}

bool registerModuleCommands() {
    for (const ModuleCommandRow& r : rows()) {
        const std::string name =
            std::string(r.module ? r.module : "") + " " + (r.exportName ? r.exportName : "");
        for (std::uint32_t n = r.first; n <= r.last; ++n)
            if (!registerSetUpCommand(n, moduleCommandBody, name.c_str()))
                return false;
    }
    // The sibling modules' rows come from the resource module, which is
    // loaded after the set-up: they are found when their number first runs.
    setCommandBodyLookup([](std::uint32_t n) -> CommandBodyFn {
        return findModuleCommandRow(n) ? moduleCommandBody : nullptr;
    });
    return true;
}
