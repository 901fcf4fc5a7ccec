#pragma once
// The command-number dispatcher: turns IDCMD (the command number a menu
// macro stored) and CMDN (its prompt number) into an action: a numbered
// command, phase 1 of a DXF round trip, the removal of the exchange files, a
// status prompt or a command of the command registry. A one-byte guard keeps
// the commands that exchange drawing data with the CAD from overlapping.

#include "dispatch/command_host.h"

#include <cstdint>
#include <optional>

// What a number does.
enum class IdCmdKind { none, prompt, command, roundTrip, unlinkDxf, registry };
struct IdCmdAction {
    IdCmdKind kind = IdCmdKind::none;
    std::uint32_t commandNumber = 0; // command and registry rows
    unsigned promptText = 0;         // prompt rows
    bool guarded = false;
    bool releasesGuard = false; // after the action
};
IdCmdAction classifyIdCmd(std::uint32_t idcmd);

// The text number of the prompt prefix that `cmdn` selects; 0: the default prefix.
// 65536 (a registry command's title) is handled by the dispatcher itself.
unsigned promptPrefixText(std::uint32_t cmdn);

// Runs one pair on the calling thread (the main thread; the WATCH thread for
// 3000 to 4000). False when the guard dropped it.
bool dispatchIdCmd(std::uint32_t idcmd, std::uint32_t cmdn);
// The same with `frame` running the command rows (runCommand's parameter).
bool dispatchIdCmd(std::uint32_t idcmd, std::uint32_t cmdn, CommandFrameFn frame);
// The guard (cleared also when the menu-string runner starts).
bool dispatchGuardSet();
void clearDispatchGuard();
