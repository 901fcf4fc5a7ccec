/*
 * Connects the command side to the host side, which calls it only through function pointers handed
 * over here. Some go straight to the host's setters; the launch steps are only written into the
 * caller's structure, which the caller must still install.
 */
#include "dispatch/install.h"

#include "dispatch/builtin_commands.h"
#include "dispatch/command_frame.h"
#include "dispatch/command_host.h"
#include "dispatch/command_registry.h"
#include "dispatch/dispatcher.h"
#include "dispatch/drawing_init.h"
#include "dispatch/module_commands.h"
#include "dispatch/tzb_manager.h"
#include "dispatch/watch.h"
#include "host/menuwork.h"
#include "host/winmain_links.h"

void installCommandDispatch(LaunchLinks& launch) {
    // The casts keep the bits: a command number of -1 arrives as 4294967295.
    processLinks::setDispatchIdCmd([](std::int32_t idcmd, std::int32_t cmdn) {
        return dispatchIdCmd(static_cast<std::uint32_t>(idcmd), static_cast<std::uint32_t>(cmdn));
    });
    processLinks::WatchThreadControl watch;
    watch.closeWindow = closeWatchWindow;
    watch.started = watchThreadRunning;
    watch.stop = stopWatchThread;
    processLinks::setWatchThreadControl(watch);
    setCommandExecutor(StrCommand::command);
    setDrawingInitialiser(initDrawing);
    registerBuiltinCommands();
    registerTzbManagerCommand();
    registerModuleCommands();

    // Only stored: no thread starts until the launch calls it.
    launch.startWatchThread = startWatchThread;
    launch.loadCommandRegistry = [](const char* file) { loadCommandRegistry(file); };

    MenuWorkDispatch menu;
    menu.findRegisteredCommand = findRegisteredCommand;
    menu.clearCommandGuard = clearDispatchGuard;
    // Empties the registry object itself, so later lookups must cope with finding nothing.
    menu.freeCommandRegistry = [] { commandRegistry.clear(); };
    menu.printLine = showPromptNoPrefix;
    menu.appendLine = appendPrompt;
    SetMenuWorkDispatch(menu);
}
