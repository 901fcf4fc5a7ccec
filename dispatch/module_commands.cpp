#include "dispatch/module_commands.h"

#include "common/module_export.h"
#include "common/resbuf.h"
#include "dispatch/command_frame.h"
#include "dispatch/drawing_init.h"
#include "dispatch/module_list.h"
#include "dispatch/tzb_manager.h"
#include "dxf/command_state.h"
#include "dxf/exchange.h"
#include "dxf/input_db.h"
#include "host/acad_env.h"
#include "host/autosave.h"
#include "host/bridge.h"
#include "host/db_store.h"
#include "host/errors.h"
#include "host/host_lookup.h"
#include "host/process_state.h"
#include "platform/msgbox/msgbox.h"

#include <cstdlib>
#include <cstring>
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
            // not be made) gives the picked objects back.
            r.result = ModuleResult::commitOrGiveBack;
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

// What goes to the CAD's command line as it stands.
void (*commandSender)(const char* text) = nullptr;
void sendText(const char* text) {
    if (commandSender)
        commandSender(text);
    else
        ext_send(text);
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
        loadDxfIn(nullptr, false, false, false, false);
        return true;
    case ModuleInput::pickedPoint: {
        loadDxfIn("POINT.DXF", false, false, false, false);
        resbuf_16* last = lastDxfInEntity();
        bool found = lastPointOf(last, point);
        freeResbufList(last);
        loadDxfIn(nullptr, false, false, false, false);
        return found;
    }
    case ModuleInput::pointAppended:
        loadDxfIn("POINT.DXF", false, false, false, false);
        loadDxfIn(nullptr, true, false, false, false);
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

void commit(const ModuleCommandRow& row) {
    if (textSession(row))
        DXF_EOF(1);
    if (binarySession(row))
        DXF_EOF_BIN(1);
}

// The picked objects that phase 1 erased go back into the drawing.
void giveBack(const ModuleCommandRow& row) {
    // Only what DXFIN.DXF holds: POINT.DXF holds pieces that phase 1 made
    // (an explosion), which the drawing never had.
    if (row.input == ModuleInput::pointAppended)
        loadDxfIn(nullptr, false, false, false, false);
    if (!binarySession(row))
        DXF_HEADER_BIN();
    DXF_EOF_BIN(0);
    dropSessions();
    // A later command must not read these picked objects as its own.
    unlink_DXF();
}

// What the row does when its export failed, was refused or could not be called.
void endFailed(const ModuleCommandRow& row) {
    switch (row.result) {
    case ModuleResult::commitOrDrop:
        dropSessions();
        unlink_DXF();
        break;
    case ModuleResult::commitOrGiveBack:
        giveBack(row);
        break;
    case ModuleResult::commitOrUndo:
        for (int i = 0; i < (row.undoSteps < 2 ? 1 : row.undoSteps); ++i)
            sendText("_u\n");
        sendText("_PICKADD\n1\n");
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
    return row.onlyPositiveSucceeds ? result > 0 : result != 0;
}

void handleResult(const ModuleCommandRow& row, int result) {
    if (row.result == ModuleResult::none)
        return;
    if (!succeeded(row, result)) {
        endFailed(row);
        return;
    }
    if (row.result == ModuleResult::commitOrUndo) {
        DXF_EOF(1);
        return;
    }
    commit(row);
}

// ---- the call

std::string envText(const char* name) {
    char buffer[acadEnvBufferSize] = {};
    GetAcadEnvStr(name, buffer);
    return buffer;
}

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

// The $DIMSTYLE of the picked objects' drawing, freed after the call. A
// header may name a style its DIMSTYLE table lacks: LEADERs naming it would
// make the drawing unreadable to other programs, so they get "Standard".
struct DimStyleText {
    char* text = nullptr;
    DimStyleText() {
        resbuf_16 value{};
        if (getDxfInDimVar(nullptr, &value) && dxfGroupKind(value.code) == kindText)
            text = value.value.text;
        if (text && !FindTableRecord("DIMSTYLE", text) && FindTableRecord("DIMSTYLE", "Standard")) {
            std::free(text);
            text = dupText("Standard");
        }
    }
    ~DimStyleText() { std::free(text); }
    DimStyleText(const DimStyleText&) = delete;
    DimStyleText& operator=(const DimStyleText&) = delete;
};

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
        const std::string library = envText("OTVORY_LIBRARY");
        const bool pair = row.first != row.last;
        const unsigned char second = pair ? (c.number == row.last ? 1 : 0) : 1;
        const unsigned char last = pair ? 0 : 1;
        return reinterpret_cast<vxmodule::PickedPointExport>(fn)(
            owner, point, units, truncatedScale, library.empty() ? nullptr : library.c_str(), second, last);
    }
    case ModuleArgs::pickedPointShort: {
        return reinterpret_cast<vxmodule::PickedPointShortExport>(fn)(owner, point, units, truncatedScale);
    }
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

} // namespace

const std::vector<ModuleCommandRow>& moduleCommandRows() {
    return rows();
}

const ModuleCommandRow* findModuleCommandRow(std::uint32_t number) {
    for (const ModuleCommandRow& r : rows())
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

void runModuleCommand(const ModuleCommandRow& row, CommandContext& c) {
    Database* database = nullptr;
    if (c.number >= 1000 && c.number <= 7000)
        database = buildingServicesDatabase(c.number);
    if (row.autosaveFirst && c.autosave)
        c.autosave->finish();
    if (row.endPhaseOneUndo && !c.undoOpenAtStart)
        sendText("_UNDO\n_END\n");

    BindingCache& cache = bindingCaches()[c.number];
    const bool bound = bindExport(theModuleList(), row.module, row.exportName, cache.index, cache.fn);

    double point[3] = {0, 0, 0};
    const bool havePoint = loadInput(row, point);
    openSessions(row);

    if (row.initialisationGate && !initialisationGate()) {
        // Nothing goes to the CAD: what was opened is closed, the exchange files go.
        if (row.sessions != ModuleSessions::none)
            dropSessions();
        if (row.input != ModuleInput::none)
            unlink_DXF();
        return;
    }
    if (!bound) {
        endFailed(row);
        return;
    }
    if (row.input == ModuleInput::pickedPoint && !havePoint) {
        // No point was picked: refused rather than called with a made-up one.
        noPointBox();
        endFailed(row);
        return;
    }
    handleResult(row, callExport(row, c, cache.fn, database, point));
}

void registerModuleCommandRow(const ModuleCommandRow& row) {
    // In front: it is found before a row it overlaps.
    rows().insert(rows().begin(), row);
    for (std::uint32_t n = row.first; n <= row.last; ++n)
        overrideCommandBody(n, moduleCommandBody);
}

void setModuleCommandSender(void (*sender)(const char* text)) {
    commandSender = sender;
}

void registerModuleCommands() {
    for (const ModuleCommandRow& r : rows())
        for (std::uint32_t n = r.first; n <= r.last; ++n)
            registerCommandBody(n, moduleCommandBody);
}
