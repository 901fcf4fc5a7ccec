#pragma once
// The module kit: how a module (and the companion, which binds its own table
// the same way) finds the host program, its module API table, a library or a
// resource module beside the host or beside the module, a text of a
// module's resources, and the one entry every export of a module runs
// (module_export.h's vxmodule::runExport).
//
// The host is the first of hostModuleNames loaded in the process; its table is
// what its export "GetExport2D" returns. Modules look it up whenever they need
// it (it is cheap); the address stays valid for the whole run.
//
// Everything runs on the caller's thread inside one export call; the kit's
// statics are not locked (the exports run one at a time). Nothing throws.

#include "platform/dialog/afxwin.h"
#include "platform/module/module.h"
#include "platform/resource/resource_module.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vxmodule {

// The host programs, in lookup order: the companion, then the CAD-resident host.
inline constexpr const char* hostModuleNames[] = {"VORNEXLT.EXE", "VORNEX2D.ARX"};

// The host program module, or null when neither is loaded.
plat::ModuleHandle hostModule();

// The host's module API table; null without a host, its "GetExport2D" or a table.
void** hostTable();
// Tests stand in for the host programs here: the finder answers hostTable
// (null: the real lookup again).
using HostTableFinder = void** (*)();
void setHostTableFinder(HostTableFinder finder);

// The host's application title (table slot GetAppTitle); "ERROR" when the
// host, its table or the slot is missing.
std::string hostAppTitle();

// The file `name` in the folder of `anchor`'s file. A name holding '\' or '/'
// is a path of its own and stays as given; without an anchor, or when the
// anchor's path has no folder, the bare name.
std::string pathBeside(plat::ModuleHandle anchor, std::string_view name);
// Loads the library `name` beside `anchor` (pathBeside); a Windows-style path
// is mapped to ours. Null on failure: the bare name is not tried again. The
// caller frees it.
plat::ModuleHandle loadLibraryBeside(plat::ModuleHandle anchor, const char* name);
// The same beside the host program (by the bare name without a host).
plat::ModuleHandle loadLibraryBesideHost(const char* name);

// The numbered text `id` of a module's resources: `fallback` (null: "") when
// there are no resources, the number is negative or the text is missing.
std::string moduleText(plat::ResourceHandle resources, int id, const char* fallback = "");

// Where a module's resource module comes from and how long it stays.
enum class ResourceLife {
    kept,    // loaded on the first export (found when already loaded) and kept; a missing one refuses nothing
    perCall, // loaded for each export call and freed after it; a missing one refuses the call
};

// A module as its exports see it: its framework state, its own file name,
// its resource module (a file beside the module file) and that module's life.
struct ModuleShell {
    plat::AFX_MODULE_STATE* state;
    const char* moduleFile;   // "Zovov.vrx"
    const char* resourceFile; // "Zovov.vxr"
    ResourceLife life;
    // Tests name the resource module's file here (their module's code is
    // linked into the test program, so there is no module file to go beside).
    std::filesystem::path resourceOverride;

    // The resource module's file: the override, else beside the loaded module
    // file; empty when the module file is not loaded.
    std::filesystem::path resourcePath() const;
};

// The module's resources for one scope: loaded as the shell's life says, made
// the module state's and the framework's current resources; the previous
// current ones come back (and a per-call module is freed) when it ends.
// Sessions nest: an inner one leaves the outer one's resources current.
class ResourceSession {
  public:
    explicit ResourceSession(ModuleShell& shell);
    ~ResourceSession();
    ResourceSession(const ResourceSession&) = delete;
    ResourceSession& operator=(const ResourceSession&) = delete;
    // The module's resources are current.
    bool loaded() const { return handle_ != nullptr; }
    // False only when a per-call resource module could not be loaded.
    bool ready() const { return handle_ != nullptr || shell_.life != ResourceLife::perCall; }

  private:
    ModuleShell& shell_;
    plat::ResourceHandle handle_ = nullptr;
    plat::ResourceHandle previousCurrent_ = nullptr;
    plat::ResourceHandle previousState_ = nullptr;
};

} // namespace vxmodule
