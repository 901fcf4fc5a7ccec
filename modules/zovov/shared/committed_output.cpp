/*
 * Runs one complete binary output exchange for a single list: header, entity, commit, then cleanup
 * and the error message.
 */
#include "modules/zovov/shared/committed_output.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/zovov/shared/zovov_app.h"
#include "platform/msgbox/msgbox.h"

namespace zovov {

int WriteCommitted(void** table, resbuf_16* list) {
    if (!list)
        return 0;
    if (auto header = export2d::slot<export2d::slotDxfHeaderBin>(table))
        header();
    if (auto make = export2d::slot<export2d::slotAltEntMakeBin>(table))
        make(list);
    int committed = resultOk;
    if (auto eof = export2d::slot<export2d::slotDxfEofBin>(table))
        committed = eof(1);
    // The list is freed whether or not the commit succeeded, so the caller must not use or free it
    // afterwards.
    freeResbufList(list);
    if (committed < 0) {
        const char* title = HostAppTitle();
        ShowModuleBox(0, ZovovText(textNotWritten), title ? title : "", plat::MB_OK | plat::MB_ICONERROR);
        return 0;
    }
    return 1;
}

} // namespace zovov
