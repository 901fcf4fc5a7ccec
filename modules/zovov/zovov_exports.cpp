// The description module's entries for descriptions, leaders and their
// editing. Each switches the framework's module state to this module for the
// call; the work lives in drivers.cpp.

#include "modules/zovov/drivers.h"
#include "modules/zovov/zovov_app.h"

// Exposes the module's drivers and entry functions under unmangled C names with default
// visibility, so a host can look them up by name. Entries that take units, scale and colour call
// BeginExport first and return 0 when it refuses. Those ending in IC make no such call here and
// pass their arguments straight to an ICEntry function. The LT pair also takes a size class, which
// goes both to the layer step and to the driver.
#define ZOVOV_EXPORT extern "C" __attribute__((visibility("default")))

using namespace zovov;

ZOVOV_EXPORT int Zovov(OwnerWindow owner, int units, double scale, int colour, char* layer,
                       const char* dimStyle) {
    // The macro restores the previous module state when the function returns, so it has to stand
    // ahead of BeginExport and the driver.
    AFX_MANAGE_STATE(&theApp().moduleState);
    if (!BeginExport())
        return 0;
    return ZovovDriver(owner, units, scale, colour, layer, dimStyle, 0, false);
}

ZOVOV_EXPORT int ZovovLT(OwnerWindow owner, int units, double scale, int colour, char* layer,
                         const char* dimStyle, int sizeClass) {
    AFX_MANAGE_STATE(&theApp().moduleState);
    if (!BeginExport())
        return 0;
    // Runs after BeginExport has succeeded, so a refused call leaves the layer alone, and before
    // the driver, which receives the same layer pointer.
    WriteSizeClassLayer(layer, sizeClass);
    return ZovovDriver(owner, units, scale, colour, layer, dimStyle, sizeClass, false);
}

ZOVOV_EXPORT int ZovovIC(void*, char** argv) {
    AFX_MANAGE_STATE(&theApp().moduleState);
    return ZovovICEntry(argv, false);
}

ZOVOV_EXPORT int ZovovOdkaz(OwnerWindow owner, int units, double scale, int colour, char* layer,
                            const char* dimStyle) {
    AFX_MANAGE_STATE(&theApp().moduleState);
    if (!BeginExport())
        return 0;
    return ZovovOdkazDriver(owner, units, scale, colour, layer, dimStyle, 0, false);
}

ZOVOV_EXPORT int ZovovOdkazLT(OwnerWindow owner, int units, double scale, int colour, char* layer,
                              const char* dimStyle, int sizeClass) {
    AFX_MANAGE_STATE(&theApp().moduleState);
    if (!BeginExport())
        return 0;
    WriteSizeClassLayer(layer, sizeClass);
    return ZovovOdkazDriver(owner, units, scale, colour, layer, dimStyle, sizeClass, false);
}

ZOVOV_EXPORT int ZovovOdkazIC(void*, char** argv) {
    AFX_MANAGE_STATE(&theApp().moduleState);
    // The flag is the only difference from ZovovIC; both share one entry function.
    return ZovovICEntry(argv, true);
}

ZOVOV_EXPORT int ZovovEdit(OwnerWindow, int units, double scale, int colour) {
    AFX_MANAGE_STATE(&theApp().moduleState);
    if (!BeginExport())
        return 0;
    return ZovovEditDriver(units, scale, colour);
}

ZOVOV_EXPORT int ZovovEditIC() {
    AFX_MANAGE_STATE(&theApp().moduleState);
    return ZovovEditICEntry();
}

ZOVOV_EXPORT int SetParamTextIC(void*, char** argv) {
    AFX_MANAGE_STATE(&theApp().moduleState);
    return SetParamTextICEntry(argv);
}

ZOVOV_EXPORT int SetLeaderValIC(int type) {
    AFX_MANAGE_STATE(&theApp().moduleState);
    return SetLeaderValICEntry(type);
}

ZOVOV_EXPORT int GetDefLayerIC(char* buffer, int size, int type) {
    AFX_MANAGE_STATE(&theApp().moduleState);
    return GetDefLayerICEntry(buffer, size, type);
}
