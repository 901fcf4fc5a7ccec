#pragma once
// The commands the companion carries out itself: preparing and running block
// insertions, repeating the last menu-wizard item, the information message
// and the help commands.

// Registers their bodies with the command frame; false (the box names the
// command) when a number is taken already.
[[nodiscard]] bool registerBuiltinCommands();

// The menu-wizard module and its export (outside the system; called with the CAD's main window).
inline constexpr const char* menuWizardModule = "MNWIZARD.DLL";
inline constexpr const char* menuWizardExport = "MenuWizard";
