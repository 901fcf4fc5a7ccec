/*
 * Registers the command groups, then gives the menu engine its callbacks into the dispatcher, so
 * that host/ code reaches the registry and prompt lines through a table.
 */
#include "app/command_setup.h"

#include "dispatch/builtin_commands.h"
#include "dispatch/command_frame.h"
#include "dispatch/command_host.h"
#include "dispatch/command_registry.h"
#include "dispatch/dispatcher.h"
#include "dispatch/drawing_init.h"
#include "dispatch/module_commands.h"
#include "dispatch/tzb_manager.h"
#include "host/menuwork.h"

bool setUpCommands() {
    setDrawingInitialiser(initDrawing);
    // The first group that fails stops the rest, and the menu engine is then left without its
    // callbacks.
    if (!registerBuiltinCommands() || !registerTzbManagerCommand() || !registerModuleCommands())
        return false;

    MenuWorkDispatch menu;
    menu.findRegisteredCommand = findRegisteredCommand;
    menu.clearCommandGuard = clearDispatchGuard;
    menu.freeCommandRegistry = [] { commandRegistry.clear(); };
    menu.printLine = showPromptNoPrefix;
    menu.appendLine = appendPrompt;
    SetMenuWorkDispatch(menu);
    return true;
}
