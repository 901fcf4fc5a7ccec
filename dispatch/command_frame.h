#pragma once
// The command frame: what surrounds every numbered command of the companion
// (the re-entry guard, UCSFOLLOW off while it runs, the first command's
// profile name, the undo group of registry commands, the snapshot of the
// drawing's state, drawing initialisation, the drawing-change check, the
// autosave scope, the registry path and the common exits).

#include "dispatch/round_trip.h"

#include <cstdint>
#include <optional>
#include <string>

// The initialisation stamp that USERR1 of an initialised drawing holds.
inline constexpr double initStamp = 1511.2002;

// Drawing state captured for the command (besides dxf/command_state.h).
extern double drawingInitStamp;
extern std::string currentLayerName;  // at most 39 bytes
extern std::string currentColourName; // at most 35 bytes
extern std::string lastDrawingPath;   // at most 259 bytes
extern bool drawingStateCaptured;
extern bool acadProfileRestored;

class autoSaveScope;

// What the frame hands a command body: the number, whether a registry
// command's undo group was open when the body started, the autosave scope
// (finished at the end unless the body finishes it first) and the round trip
// whose phase 2 this command is. A body that commits or settles that round
// trip (settleRoundTrip) resets `roundTrip`; when one is still there as the
// body returns, the frame settles it. A module command notes in
// `groupsBeforeTheCall` the undo groups the exchanges had sent when its phase
// 1 group closed: giving phase 1 back undoes those sent since (inside the
// user's own group, where they open none, it erases the inserts counted from
// `insertsBeforeTheCall`).
struct CommandContext {
    std::uint32_t number = 0;
    bool undoOpenAtStart = false;
    autoSaveScope* autosave = nullptr;
    std::optional<RoundTripRow> roundTrip;
    unsigned long groupsBeforeTheCall = 0;
    unsigned long insertsBeforeTheCall = 0;
};

// A command body (module commands and built-in commands register theirs).
// A number without a body ends at once. A number has one body: a second
// registration is refused (false) and the first body stays.
using CommandBodyFn = void (*)(CommandContext& context);
[[nodiscard]] bool registerCommandBody(std::uint32_t commandNumber, CommandBodyFn body);
// The set-up's registration: a refused one is the set-up's error, shown in a
// box that names the command (its number and `name`); false, and the set-up
// fails with it.
[[nodiscard]] bool registerSetUpCommand(std::uint32_t commandNumber, CommandBodyFn body, const char* name);
// Where the frame looks for the body of a number that has none registered
// (rows read after the set-up); null from it: the number has no body.
using CommandBodyLookup = CommandBodyFn (*)(std::uint32_t commandNumber);
void setCommandBodyLookup(CommandBodyLookup lookup);
// Puts `body` in place of the number's body, registered or not; the body it
// replaced (null when none). For what takes a number over on purpose: a
// module command row laid over another, a test's or a benchmark's body.
CommandBodyFn overrideCommandBody(std::uint32_t commandNumber, CommandBodyFn body);
// Forgets every body registered or put in place, so that a test of the
// set-up's registrations starts from none in a process that ran others.
void clearCommandBodies();

// What initialises a drawing that lacks the stamp (0: the command is
// abandoned, as it always is after an initialisation): initDrawing, set by
// the companion's set-up; a pointer so the frame's tests count the calls
// without the start module's dialog.
using DrawingInitialiserFn = int (*)();
void setDrawingInitialiser(DrawingInitialiserFn fn);
// The bodies' initialisation gate: true when the drawing carries the stamp;
// otherwise the drawing is initialised and the command must end (false).
bool initialisationGate();

// Sends a command text of the frame or of a command body (undo groups, what
// is given back of a round trip, module commands' texts) to the CAD as it
// stands: alt_send, or the sender a test put in its place (null: alt_send).
void sendCommandText(const char* text);
void setCommandTextSender(void (*sender)(const char* text));

namespace StrCommand {
// Runs command `n` (runCommand's frame).
void command(std::uint32_t n);
} // namespace StrCommand
