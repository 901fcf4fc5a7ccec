#include "tests/modules/folder_probe/lines/probe_line.h"

#include "common/export2d.h"
#include "common/resbuf.h"

namespace folderprobe {

bool drawProbeLine(void** table) {
    using namespace export2d;
    auto header = slot<slotDxfHeader>(table);
    auto make = slot<slotAltEntMakeTxt>(table);
    auto commit = slot<slotDxfEof>(table);
    if (!header || !make || !commit)
        return false;
    constexpr int taken = 5100; // the host's "normal" answer
    header();
    resbuf_16* line = buildList(0, "LINE", 8, lineLayer, 10, lineFrom, 11, lineTo, LIST_END);
    const bool made = make(line) == taken;
    freeResbufList(line);
    // Committed only when the line was taken; else the picked objects come back.
    commit(made ? 1 : -1);
    return made;
}

} // namespace folderprobe
