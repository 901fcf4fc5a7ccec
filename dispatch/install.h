#pragma once
// Registers what dispatch/ offers with the places host/ calls it through: the
// main window's command message, the WATCH thread's stop, the command frame
// as the executor of numbered commands, the menu-command engine's prompt
// lines and registry lookups, and the launch timer's steps (the WATCH
// thread's start, the command registry) in `launch`, which the program
// completes and installs. Called once by the program before its entry runs.

#include "host/cad_launch.h"

void installCommandDispatch(LaunchLinks& launch);
