#include "host/winmain_links.h"

#include "dxf/exchange.h"
#include "dxf/layer_keys.h"
#include "dxf/search_paths.h"
#include "dxf/transform.h"
#include "host/autosave.h"
#include "host/db_store.h"
#include "host/library_paths.h"

#include <atomic>

namespace processLinks {
namespace {
std::atomic<DispatchIdCmdFn> gDispatch{nullptr};
WatchThreadControl gWatch;
} // namespace

void setDispatchIdCmd(DispatchIdCmdFn fn) {
    gDispatch = fn;
}

bool dispatchIdCmd(std::int32_t idcmd, std::int32_t cmdn) {
    DispatchIdCmdFn fn = gDispatch;
    return fn && fn(idcmd, cmdn);
}

void setWatchThreadControl(const WatchThreadControl& control) {
    gWatch = control;
}
void closeWatchWindow() {
    if (gWatch.closeWindow)
        gWatch.closeWindow();
}
bool watchThreadStarted() {
    return gWatch.started && gWatch.started();
}
bool stopWatchThread(std::uint32_t ms) {
    return !gWatch.stop || gWatch.stop(ms);
}

void createTransformContexts() {
    ::createTransformContexts();
}
void deleteTransformContexts() {
    ::deleteTransformContexts();
}
void releaseExchangeDatabases() {
    releaseDxfIn();
    textOutDb.reset();
    binaryOutDb.reset();
}
void releaseLayerMaps() {
    ::releaseLayerMaps();
}
void releaseSearchPaths() {
    supportPaths.clear();
}
void releaseLinetypeLibrary() {
    linetypeLibrary.reset();
}
void releaseAutoSave() {
    deleteAutoSave();
}
void releaseModuleApiResults() {}
void releaseTextStyleLists() {
    freeTextStyleLists();
    freeCurrentTextStyle();
}
void releaseLibraryShareLocks() {
    FreeLibraryShareLocks();
}
void closeBuildingServicesDatabases() {
    DBPointerStore::closeAll();
}

} // namespace processLinks
