// The module's entries for descriptions, leaders and their editing; the work
// lives in drivers.cpp.

#include "common/module_export.h"
#include "modules/zovov/descriptions/drivers.h"
#include "modules/zovov/shared/zovov_app.h"

using namespace zovov;

namespace {

// The companion's exports bind the host before their body; the IntelliCAD
// ones test their host first and bind it themselves (BeginExport).
constexpr vxmodule::ExportStart hostBound{.bind = BeginExport};
constexpr vxmodule::ExportStart bindsItself{};

} // namespace

// Size class 0 leaves the caller's layer name as it is, and false has the driver write without the
// binary header and end. The result is 1 once all is written, 0 when nothing was described, the
// dialog was cancelled or a write failed, and -1 when the dialog returns -1.
VX_MODULE_EXPORT int Zovov(OwnerWindow owner, int units, double scale, int colour, char* layer,
                           const char* dimStyle) {
    return vxmodule::runExport(shell(), hostBound, [&] {
        return ZovovDriver(owner, units, scale, colour, layer, dimStyle, 0, false);
    });
}

VX_MODULE_EXPORT int ZovovLT(OwnerWindow owner, int units, double scale, int colour, char* layer,
                             const char* dimStyle, int sizeClass) {
    return vxmodule::runExport(shell(), hostBound, [&] {
        // This must come before the driver, which takes the layer as its dialog's initial one. The
        // key is copied without a bound, so the buffer needs 16 bytes for the longest,
        // VXTEXTY_STREDNI; a class outside 1 to 3 changes nothing.
        WriteSizeClassLayer(layer, sizeClass);
        return ZovovDriver(owner, units, scale, colour, layer, dimStyle, sizeClass, false);
    });
}

VX_MODULE_EXPORT int ZovovIC(void*, char** argv) {
    return vxmodule::runExport(shell(), bindsItself, [&] { return ZovovICEntry(argv, false); });
}

VX_MODULE_EXPORT int ZovovOdkaz(OwnerWindow owner, int units, double scale, int colour, char* layer,
                                const char* dimStyle) {
    return vxmodule::runExport(shell(), hostBound, [&] {
        return ZovovOdkazDriver(owner, units, scale, colour, layer, dimStyle, 0, false);
    });
}

VX_MODULE_EXPORT int ZovovOdkazLT(OwnerWindow owner, int units, double scale, int colour, char* layer,
                                  const char* dimStyle, int sizeClass) {
    return vxmodule::runExport(shell(), hostBound, [&] {
        WriteSizeClassLayer(layer, sizeClass);
        return ZovovOdkazDriver(owner, units, scale, colour, layer, dimStyle, sizeClass, false);
    });
}

VX_MODULE_EXPORT int ZovovOdkazIC(void*, char** argv) {
    return vxmodule::runExport(shell(), bindsItself, [&] { return ZovovICEntry(argv, true); });
}

// Unlike in the create exports, the colour counts here: the driver makes it the entity colour.
VX_MODULE_EXPORT int ZovovEdit(OwnerWindow, int units, double scale, int colour) {
    return vxmodule::runExport(shell(), hostBound, [&] { return ZovovEditDriver(units, scale, colour); });
}

VX_MODULE_EXPORT int ZovovEditIC() {
    return vxmodule::runExport(shell(), bindsItself, [] { return ZovovEditICEntry(); });
}

// The result is 1 without the support module, -1 when its prompt does not return 1, and 1 after
// the dialog however it was closed.
VX_MODULE_EXPORT int SetParamTextIC(void*, char** argv) {
    return vxmodule::runExport(shell(), bindsItself, [&] { return SetParamTextICEntry(argv); });
}

VX_MODULE_EXPORT int SetLeaderValIC(int type) {
    return vxmodule::runExport(shell(), bindsItself, [&] { return SetLeaderValICEntry(type); });
}

// Works under any host, since the entry neither tests nor binds one. Type 2 reads the key
// DEFAULT2; an unknown type, null buffer or non-positive size gives 0.
VX_MODULE_EXPORT int GetDefLayerIC(char* buffer, int size, int type) {
    return vxmodule::runExport(shell(), bindsItself, [&] { return GetDefLayerICEntry(buffer, size, type); });
}

// The exports the companion's command rows call.
VX_CHECK_EXPORT(Zovov, DescriptionExport);
VX_CHECK_EXPORT(ZovovOdkaz, DescriptionExport);
VX_CHECK_EXPORT(ZovovLT, DescriptionSizeExport);
VX_CHECK_EXPORT(ZovovOdkazLT, DescriptionSizeExport);
VX_CHECK_EXPORT(ZovovEdit, ColourExport);
