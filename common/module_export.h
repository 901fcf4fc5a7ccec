#pragma once
// What a module's exports and the companion that calls them agree on: the
// export macro, the signature of every export the companion calls (the
// companion calls through these aliases; each module checks its exports
// against them with VX_CHECK_EXPORT, so a signature that drifts fails to
// compile instead of being called with the wrong arguments), and the entry
// every export of a module runs (with the kit of module_host.h).

#include "common/byte_block.h"
#include "common/module_host.h"
#include "platform/dialog/afxwin.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace tzbDatabase {
class Database;
}

// An export of a module: C linkage, visible although the module is built
// with hidden visibility.
#define VX_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// Fails to compile when the export `name` does not have the signature `alias`,
// and tells callers that find exports by name (the command registry) which
// signature it has: the text constant vxSignature_<name> holds the alias's name.
#define VX_CHECK_EXPORT(name, alias)                                                                         \
    static_assert(std::is_same_v<decltype(&name), ::vxmodule::alias>,                                        \
                  #name " differs from the signature the companion calls it with (" #alias ")");             \
    VX_MODULE_EXPORT const char vxSignature_##name[] = #alias

namespace vxmodule {

// The description commands: owner window, drawing units, scale, the current
// colour, the current layer (a buffer of 256 bytes the module may rewrite;
// the companion keeps what it holds afterwards) and the picked objects'
// dimension style.
using DescriptionExport = int (*)(std::uint64_t owner, int units, double scale, int colour, char* layer,
                                  const char* dimStyle);
// The same with the size class of the command (1 to 3).
using DescriptionSizeExport = int (*)(std::uint64_t owner, int units, double scale, int colour, char* layer,
                                      const char* dimStyle, int sizeClass);
// The description edit: owner window, units, scale and colour only.
using ColourExport = int (*)(std::uint64_t owner, int units, double scale, int colour);
// The building-services insertions: owner, the CAD's thread, the chosen
// database, the work folder, units and the layer buffer.
using InsertionExport = int (*)(std::uint64_t owner, std::uint32_t thread, tzbDatabase::Database* database,
                                const char* workFolder, int units, char* layer);
// The commands on a picked point: owner, the point, units, the scale as a
// whole number, the openings library, and which of a pair of commands it is.
using PickedPointExport = int (*)(std::uint64_t owner, double* point, int units, int scale,
                                  const char* library, unsigned char second, unsigned char last);
using PickedPointShortExport = int (*)(std::uint64_t owner, double* point, int units, int scale);
// The start module's drawing set-up: units and scale in and out.
using StartExport = int (*)(std::uint64_t window, int* units, double* scale);
// The menu wizard: the CAD's main window.
using MenuWizardExport = int (*)(std::uint64_t owner);
// A command of the signed command registry.
using RegisteredExport = int (*)(int argc, char** argv);
// The symbol that holds an export's signature name (VX_CHECK_EXPORT), and the
// name a plain command's holds.
inline std::string signatureSymbol(const std::string& exportName) {
    return "vxSignature_" + exportName;
}
inline constexpr const char* plainCommandSignature = "PlainCommandExport";
// A command that hosts outside the system call by name without arguments
// (ts2d270's desc270): everything it needs it asks the host for.
using PlainCommandExport = int (*)();
// ts2d270's library merge: a reserved pointer (not read), the library file
// whose items are copied and the one they are copied into.
using LibraryMergeExport = int (*)(void* reserved, const char* source, const char* target);
// ts2d270's layer helpers: the caller's record of three folder texts the
// module fills (and frees in VxMExit) and the layer name or key it passes in.
struct VxMInfo {
    char* libraryFolder;
    char* userFolder;
    char* commonFolder; // VxMLFromKey puts the resolved layer name here
    const char* layerOrKey;
};
using LayerHelperExport = int (*)(VxMInfo* info);

// What drenix's Tzb2Manager fills (common/byte_block.h).
using Tzb2ManagerExport = int (*)(tzbDatabase::Database* database, ByteBlock& block);

// What an export runs before its body (designated initializers read best:
// `{.bind = bindHost, .refused = 1}`).
struct ExportStart {
    // The module's resources loaded and current for the call.
    bool resources = true;
    // Binds the host (finds its table, binds what the module calls); false
    // refuses the call. Null: the body binds what it needs itself.
    bool (*bind)() = nullptr;
    // The export's result when the call is refused.
    int refused = 0;
};

// The entry of an export: the module's framework state current for the whole
// call, then its resources loaded and current (a per-call resource module
// that cannot be loaded refuses the call), then the host bound; `body` runs
// only when none of them refused.
template <typename Body> int runExport(ModuleShell& shell, const ExportStart& start, Body body) {
    AFX_MANAGE_STATE(shell.state);
    if (!start.resources)
        return !start.bind || start.bind() ? body() : start.refused;
    ResourceSession resources(shell);
    if (!resources.ready() || (start.bind && !start.bind()))
        return start.refused;
    return body();
}

} // namespace vxmodule
