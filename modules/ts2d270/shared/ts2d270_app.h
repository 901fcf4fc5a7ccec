#pragma once
// What every export of the module Ts2D270.vrx shares: the module's framework
// state with its resource module "Ts2D270.vxr", loaded beside the module for
// the length of one call (the shell the module kit's export entry runs, see
// common/module_host.h, which also finds the host's table), the one
// module-wide pointer to the host's module API table, its numbered texts and
// the caption of the module's message boxes.
//
// Everything runs on the caller's thread inside one export call; the API
// pointer is valid only during that call.

#include "common/export2d.h"
#include "common/module_export.h"
#include "platform/dialog/afxwin.h"
#include "platform/resource/resource_module.h"

#include <filesystem>
#include <string>

namespace ts2d270 {

// The private message every dialog of the module answers with 1 (a probe
// that tells the module's own dialog from another window).
inline constexpr plat::UINT privateQuery = 0x7101;

// The module's framework state (its resources and application name).
plat::AFX_MODULE_STATE& moduleState();

// The module-wide module API table pointer; null outside a command.
void** api();
void setApi(void** table);

// The service in slot N of the current table; null when the table or the slot is missing.
template <int N> inline typename export2d::SlotTraits<N>::Fn service() {
    return export2d::slot<N>(api());
}

// The module as its exports see it: its state and its per-call resource module.
vxmodule::ModuleShell& shell();

// A numbered text of the current resources ("" when missing).
std::string moduleText(int id);
// The description dialogs' small icon (74 of the resources) set on a dialog; nothing when missing.
void setDialogIcon(plat::CWnd& dialog);

// The caption of the module's message boxes: the host's application title,
// "ERROR" when the module API or its slot is missing.
std::string messageCaption();
// A message box with that caption, owned by the CAD's main window.
int messageBox(const std::string& text, unsigned type);
// Numbered text: the host could not write what a command made into the drawing.
inline constexpr int textNotWritten = 95; // names the output file
// Text 95 with the output file DXFOUTB.DXF.
std::string notWrittenText();

} // namespace ts2d270
