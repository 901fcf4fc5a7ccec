// Stand-in of the other host program (VORNEX2D.ARX) for the tests of the
// shared library: its module API table offers the layer map of a key, the
// current layer and a block cursor over one block "ZNACKA" (a line and a
// circle, base point 2,3), nothing else.

#include "common/export2d.h"
#include "common/resbuf.h"

#include <cstring>
#include <iterator>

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

// The input drawing's BLOCKS section, freed when the stand-in is unloaded.
struct BlockSection {
    static constexpr double base[3] = {2, 3, 0}, start[3] = {0, 0, 0}, end[3] = {1, 0, 0},
                            centre[3] = {0, 1, 0};
    resbuf_16* lists[4] = {buildList(0, "BLOCK", 2, "ZNACKA", 10, base, LIST_END),
                           buildList(0, "LINE", 10, start, 11, end, LIST_END),
                           buildList(0, "CIRCLE", 10, centre, 40, 0.5, LIST_END),
                           buildList(0, "ENDBLK", LIST_END)};
    size_t at = 0;
    ~BlockSection() {
        for (resbuf_16* l : lists)
            freeResbufList(l);
    }
} blockSection;

// Its next list a call; 1 restarts.
resbuf_16* nextBlockList(int restart) {
    if (restart)
        blockSection.at = 0;
    return blockSection.at < std::size(blockSection.lists) ? blockSection.lists[blockSection.at++] : nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void** GetExport2D() {
    static export2d::Table table = [] {
        export2d::Table t{};
        export2d::setSlot<export2d::slotGetLayerFromKey>(t.slots, getLayerFromKey);
        export2d::setSlot<export2d::slotGetVarStr>(t.slots, getVarStr);
        export2d::setSlot<export2d::slotAltBlkNext>(t.slots, nextBlockList);
        return t;
    }();
    return table.slots;
}
