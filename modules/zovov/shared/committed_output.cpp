#include "modules/zovov/shared/committed_output.h"

#include "common/export2d.h"
#include "common/resbuf.h"

namespace zovov {

int WriteCommitted(void** table, resbuf_16* list) {
    if (!list)
        return 0;
    if (auto header = export2d::slot<export2d::slotDxfHeaderBin>(table))
        header();
    if (auto make = export2d::slot<export2d::slotAltEntMakeBin>(table))
        make(list);
    if (auto eof = export2d::slot<export2d::slotDxfEofBin>(table))
        eof(1);
    freeResbufList(list);
    return 1;
}

} // namespace zovov
