#pragma once
// Module commands: the numbered commands whose body loads a module, binds one
// of its exports, loads the picked objects, opens the output exchanges, calls
// the export with the drawing's values and commits, drops or gives back what
// it made. One body serves every row; a row says which module and export,
// how the input is loaded, which exchanges are opened, which values are
// passed and what the export's result means.
//
// Main thread only (the command executor); no locks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tzbDatabase {
class Database;
}
struct CommandContext;

// How the picked objects reach the input database.
enum class ModuleInput {
    none,
    dxfIn,         // DXFIN.DXF
    pickedPoint,   // the last group 10 of POINT.DXF's last entity, then DXFIN.DXF
    pointAppended, // POINT.DXF, then DXFIN.DXF with POINT.DXF's entities behind its own
};

// The output exchanges opened before the call.
enum class ModuleSessions { none, text, binary, both };

// What the export gets, in order.
enum class ModuleArgs {
    description,        // owner, units, scale, colour, layer buffer, dimension style
    descriptionAndSize, // as description, then the size class (number - first + 1)
    colour,             // owner, units, scale, colour
    insertion,          // owner, CAD GUI thread, database, work folder, units, layer buffer
    pickedPoint,        // owner, point, units, truncated scale, library folder or null, second of pair, 0
    pickedPointShort,   // owner, point, units, truncated scale
    listed,             // the row's `argList` (the configured rows of the sibling modules)
};

// One argument of a listed convention, in the order of the export's parameters.
struct ModuleArg {
    enum Kind {
        owner,          // the CAD main window
        units,          // drawing units (int)
        scale,          // drawing scale (real)
        truncatedScale, // drawing scale cut towards zero (int)
        scalePointer,   // pointer to the drawing scale
        layer,          // the writable layer buffer
        colour,         // the colour number
        dimStyle,       // the picked objects' $DIMSTYLE text, or null
        database,       // the building-services database of the number
        thread,         // the CAD's GUI thread id
        workFolder,     // the work folder text
        index,          // the command number minus the row's first
        sizeClass,      // the command number minus the row's first, plus 1
        secondOfPair,   // 1 for the second number of a pair, else 0
        point,          // pointer to the picked point
        library,        // OTVORY_LIBRARY, or null when empty
        viewCentre,     // pointer to the view centre from VIECTR
        dimDbl,         // DIMDBL (real)
        constInt,       // `value` as an int
        constReal,      // `value` as a real
        envInt,         // the environment value `name`, read just before the call, as an int
        envReal,        // ... as a real
        envText,        // ... as a text
    };
    Kind kind = owner;
    std::string name;
    double value = 0;
};

// The wait window of a module that exports "CallWait": shown before the
// input is loaded; closed again after the sessions are open, or left to the module.
enum class ModuleWait { none, closedAfterSessions, leftToModule };

// What the export's result does.
enum class ModuleResult {
    commitOrDrop, // success: the open exchanges are inserted; else the exchange files go
    commitOrUndo, // success: text inserted; else undo steps, PICKADD 1, the files go
    positive,     // above 0: inserted (or left to the module); else undo steps when set, the files go
    handedOn,     // the result is the mode of DXF_EOF and DXF_EOF_BIN
    alwaysCommit, // the result is not used: inserted
    none,         // the result is not used, no exchange is ended
};

struct ModuleCommandRow {
    std::uint32_t first = 0, last = 0; // the command numbers that share the row
    const char* module = nullptr;      // bare file name, found beside the program
    const char* exportName = nullptr;
    bool autosaveFirst = false;  // the timed save runs before the call
    bool endPhaseOneUndo = true; // "_UNDO\n_END\n" closes the round trip's undo group
    ModuleInput input = ModuleInput::none;
    ModuleSessions sessions = ModuleSessions::none;
    bool initialisationGate = true;
    ModuleArgs args = ModuleArgs::description;
    ModuleResult result = ModuleResult::none;
    // A result counts as success when nonzero, or (with this set) only when above zero.
    bool onlyPositiveSucceeds = false;
    int undoSteps = 5;              // commit or undo; positive: 0, 2 or 4
    std::vector<ModuleArg> argList; // ModuleArgs::listed
    ModuleWait wait = ModuleWait::none;
    const char* slOnlyModule = nullptr; // its int "slOnly" is set to 1 before the call
    bool redraw = false;                // always commit: "_REDRAW\n" after it
    bool moduleEndsExchange = false;    // positive: the module ends the exchanges itself
};

// Reads configured rows, one a line: numbers | module | export(s) | input |
// sessions | arguments | result | extras. Lines starting with "#" and blank
// lines are skipped. False (with the line in `error`) on the first bad line;
// rows read before it are kept in `out`.
bool parseModuleCommandRows(std::string_view text, std::vector<ModuleCommandRow>& out, std::string& error);
// The binary resource of the companion's resource module that holds the
// sibling modules' rows.
inline constexpr unsigned moduleCommandRowsResource = 410;

// The rows of this system's modules.
const std::vector<ModuleCommandRow>& moduleCommandRows();
// The row of a command number, or null.
const ModuleCommandRow* findModuleCommandRow(std::uint32_t number);

// Runs `row` for the command in `context` (the body every row shares).
void runModuleCommand(const ModuleCommandRow& row, CommandContext& context);
// Registers the body of every row's numbers with the command frame; false
// (the box names the command) when a number is taken already.
[[nodiscard]] bool registerModuleCommands();
// Adds a row (found before any row it overlaps) and registers its numbers.
void registerModuleCommandRow(const ModuleCommandRow& row);

// The building-services database of a command number (1000 to 7000): the
// dispatcher's store reference is taken on the first such number; 1xxx to
// 4xxx open Z, E, T or V, 6000 to 7000 open all four and keep V, 5xxx keeps
// the database of the previous command. Null when the open failed.
tzbDatabase::Database* buildingServicesDatabase(std::uint32_t number);
// Releases the dispatcher's store reference (at process exit); the last
// reference closes the databases.
void cleanupDispatcherDbStore();

// Numbered text: a picked-point command whose POINT.DXF holds no point.
inline constexpr unsigned IDS_NO_PICKED_POINT = 1460;
// Numbered text: an exchange's file could not be written, nothing was inserted.
inline constexpr unsigned IDS_OUTPUT_NOT_WRITTEN = 1461;
// Numbered text: a file could not be written; nothing inserted, the picked objects back as they were.
inline constexpr unsigned IDS_OUTPUT_NOT_WRITTEN_OBJECTS_BACK = 1462;
// Numbered text: one file could not be written, the other was inserted.
inline constexpr unsigned IDS_OUTPUT_PARTLY_WRITTEN = 1463;
// Numbered texts as 1461 to 1463 for a file written that the CAD did not
// insert ("%s": the file): nothing inserted; the picked objects back; the other file inserted.
inline constexpr unsigned IDS_OUTPUT_NOT_INSERTED = 1464;
inline constexpr unsigned IDS_OUTPUT_NOT_INSERTED_OBJECTS_BACK = 1465;
inline constexpr unsigned IDS_OUTPUT_PARTLY_INSERTED = 1466;
// Shows the numbered text `id` as an error box over the CAD.
void tellMessage(unsigned id);
// As tellMessage, with `detail` in place of the text's "%s".
void tellMessage(unsigned id, const std::string& detail);
