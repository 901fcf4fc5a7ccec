// Stand-in of the other host program (VORNEX2D.ARX) for the tests of the
// shared controls: its module API table offers the layer map of a key and
// the current layer, nothing else.

#include "common/export2d.h"

#include <cstring>

namespace {

struct Mapping {
    const char* key;
    const char* layer;
};
// Keys of the test layer map; "ZDI" maps to itself.
const Mapping layerMap[] = {{"VODA", "V-POTRUBI-VODA"}, {"ZDI", "ZDI"}, {"KANAL", "K-KANALIZACE"}};

bool getLayerFromKey(const char* key, char* layer, int layerSize, int) {
    for (const auto& m : layerMap)
        if (key && std::strcmp(key, m.key) == 0 && layerSize > 0) {
            std::strncpy(layer, m.layer, static_cast<size_t>(layerSize) - 1);
            layer[layerSize - 1] = 0;
            return true;
        }
    return false;
}

const char* getVarStr(const char* name) {
    return name && std::strcmp(name, "CLAYER") == 0 ? "0-AKTUALNI" : nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void** GetExport2D() {
    static export2d::Table table = [] {
        export2d::Table t{};
        export2d::setSlot<export2d::slotGetLayerFromKey>(t.slots, getLayerFromKey);
        export2d::setSlot<export2d::slotGetVarStr>(t.slots, getVarStr);
        return t;
    }();
    return table.slots;
}
