#pragma once
// Finding the host program by module name (its module API table, its
// application title, its folder), help topics through the help library,
// AutoCAD's main window, and registry access through one process-wide
// current key. The host lookup is the same the modules use to find the
// companion (the module kit); in the companion it finds the companion itself.

#include "platform/module/module.h"
#include "platform/window/window.h"

#include <cstdint>
#include <string>

// The host lookup is the module kit's (common/module_host.h); these are its
// names on the companion's side.
// The host module ("VORNEXLT.EXE", else "VORNEX2D.ARX"), or null.
plat::ModuleHandle FindHostModule();
// The host's module API table (array of pointer-sized slots) from its export
// "GetExport2D"; null when no host module or no such export.
void** FindExport2D();
// The host's application title (slot 94); "ERROR" when the host, export, table or slot is missing.
std::string QueryAppTitle();
// Loads a library from the host program's folder (a name with "\" or "/" as
// given; without a host, by the bare name); null on failure.
plat::ModuleHandle LoadLibraryBesideHost(const char* name);
// Calls "vxHtmlHelp" of "vxhelp.dll" (owner AutoCAD's main window); 0 when
// the library or function is missing.
std::uintptr_t ShowHtmlHelp(const char* topic, unsigned command, std::uintptr_t data);

// AutoCAD's main window: set once by the start-up when it finds the window; null before.
extern plat::HWND acadMainWindow;
plat::HWND GetAcadWindow();

// Registry: the current key (HKEY_CURRENT_USER). Results are registry error codes.
// Creates or opens "Software\Tessaro\Vornex LT" as the current key.
long CreateOwnRegKey(std::uint32_t viewFlag);
long OpenRegKey(const char* subKey, std::uint32_t viewFlag);
void CloseRegKey();
long WriteRegString(const char* name, const char* text);
long WriteRegDword(const char* name, std::uint32_t value);
// Deletes the value "VXLTDir" of the current key.
long DeleteExeDirValue();

enum class RegHive { CurrentUser, LocalMachine };
// Reads a string value into a buffer of 4096 characters (an expandable string
// is expanded; other types leave the buffer as it was). The error of opening
// the key, else 0.
long ReadRegValue(RegHive hive, const char* subKey, const char* name, char* buffer4096,
                  std::uint32_t viewFlag);
