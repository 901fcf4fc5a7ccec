// The module's entries for descriptions, leaders and their editing; the work
// lives in drivers.cpp.

#include "common/module_export.h"
#include "modules/zovov/descriptions/drivers.h"
#include "modules/zovov/shared/zovov_app.h"

using namespace zovov;

VX_MODULE_EXPORT int Zovov(OwnerWindow owner, int units, double scale, int colour, char* layer,
                           const char* dimStyle) {
    return RunStarted([&] { return ZovovDriver(owner, units, scale, colour, layer, dimStyle, 0, false); });
}

VX_MODULE_EXPORT int ZovovLT(OwnerWindow owner, int units, double scale, int colour, char* layer,
                             const char* dimStyle, int sizeClass) {
    return RunStarted([&] {
        WriteSizeClassLayer(layer, sizeClass);
        return ZovovDriver(owner, units, scale, colour, layer, dimStyle, sizeClass, false);
    });
}

VX_MODULE_EXPORT int ZovovIC(void*, char** argv) {
    return RunInState([&] { return ZovovICEntry(argv, false); });
}

VX_MODULE_EXPORT int ZovovOdkaz(OwnerWindow owner, int units, double scale, int colour, char* layer,
                                const char* dimStyle) {
    return RunStarted(
        [&] { return ZovovOdkazDriver(owner, units, scale, colour, layer, dimStyle, 0, false); });
}

VX_MODULE_EXPORT int ZovovOdkazLT(OwnerWindow owner, int units, double scale, int colour, char* layer,
                                  const char* dimStyle, int sizeClass) {
    return RunStarted([&] {
        WriteSizeClassLayer(layer, sizeClass);
        return ZovovOdkazDriver(owner, units, scale, colour, layer, dimStyle, sizeClass, false);
    });
}

VX_MODULE_EXPORT int ZovovOdkazIC(void*, char** argv) {
    return RunInState([&] { return ZovovICEntry(argv, true); });
}

VX_MODULE_EXPORT int ZovovEdit(OwnerWindow, int units, double scale, int colour) {
    return RunStarted([&] { return ZovovEditDriver(units, scale, colour); });
}

VX_MODULE_EXPORT int ZovovEditIC() {
    return RunInState([] { return ZovovEditICEntry(); });
}

VX_MODULE_EXPORT int SetParamTextIC(void*, char** argv) {
    return RunInState([&] { return SetParamTextICEntry(argv); });
}

VX_MODULE_EXPORT int SetLeaderValIC(int type) {
    return RunInState([&] { return SetLeaderValICEntry(type); });
}

VX_MODULE_EXPORT int GetDefLayerIC(char* buffer, int size, int type) {
    return RunInState([&] { return GetDefLayerICEntry(buffer, size, type); });
}

// The exports the companion's command rows call.
VX_CHECK_EXPORT(Zovov, DescriptionExport);
VX_CHECK_EXPORT(ZovovOdkaz, DescriptionExport);
VX_CHECK_EXPORT(ZovovLT, DescriptionSizeExport);
VX_CHECK_EXPORT(ZovovOdkazLT, DescriptionSizeExport);
VX_CHECK_EXPORT(ZovovEdit, ColourExport);
