#pragma once
// What every export of the module Ts2D270.vrx shares: the module's framework
// state, the one module-wide pointer to the host's module API table, the
// host lookup ("VORNEXLT.EXE", else "VORNEX2D.ARX", then its "GetExport2D"),
// the resource module "Ts2D270.vxr" loaded beside the module for the length
// of one call, its numbered texts and the caption of the module's message
// boxes.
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

// The module's framework state (its resources and application name).
plat::AFX_MODULE_STATE& moduleState();

// The module-wide module API table pointer; null outside a command.
void** api();
void setApi(void** table);

// The service in slot N of the current table; null when the table or the slot is missing.
template <int N> inline typename export2d::SlotTraits<N>::Fn service() {
    return export2d::slot<N>(api());
}

// Finds the host program in the process and asks it for its module API
// table; null without a host, its export or a table.
void** findExport2D();
// Tests stand in for the host programs here (null: the real lookup).
using Export2DFinder = void** (*)();
void setExport2DFinder(Export2DFinder finder);

// The file of the resource module: "Ts2D270.vxr" in the folder of the module
// file (a test may name another file; empty: the default again).
std::filesystem::path resourceModulePath();
void setResourceModulePath(const std::filesystem::path& file);

// The resource module for one export call: loaded, made the module's and the
// framework's current resources; the previous ones are restored and the
// module freed when the session ends.
class ResourceSession {
  public:
    ResourceSession();
    ~ResourceSession();
    ResourceSession(const ResourceSession&) = delete;
    ResourceSession& operator=(const ResourceSession&) = delete;
    bool loaded() const { return handle_ != nullptr; }

  private:
    plat::ResourceHandle handle_ = nullptr;
    plat::ResourceHandle previous_ = nullptr;
};

// An export's entry: the module's state current, the resource module loaded
// for the call; without it the export returns `refused` at once.
template <typename Body> int runWithResources(Body body, int refused = 0) {
    return vxmodule::runExport(moduleState(), nullptr, [&] {
        ResourceSession resources;
        if (!resources.loaded())
            return refused;
        return body();
    });
}

// A numbered text of the current resources ("" when missing).
std::string moduleText(int id);
// The description dialogs' small icon (74 of the resources) set on a dialog; nothing when missing.
void setDialogIcon(plat::CWnd& dialog);

// The caption of the module's message boxes: the host's application title,
// "ERROR" when the module API or its slot is missing.
std::string messageCaption();
// A message box with that caption, owned by the CAD's main window.
int messageBox(const std::string& text, unsigned type);

} // namespace ts2d270
