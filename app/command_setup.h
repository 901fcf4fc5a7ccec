#pragma once
// The companion's commands: the bodies of the built-in, building-services
// manager and module commands, the drawing initialiser of the command frame,
// and what the menu-command engine asks of the dispatcher (its registry
// lookups, the guard, the prompt lines). Called once before the entry runs;
// false when a command's number was taken twice (a box named it).

[[nodiscard]] bool setUpCommands();
