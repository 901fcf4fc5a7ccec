/*
 * Hands other modules one fixed array of function pointers through which they call the program's
 * services. The first request, or start-up before it, runs the filling code exactly once; later
 * requests get the same array back. Entries mostly point straight at the service, but three go
 * through small adapters here, which fit a service to its slot's signature or decide who is asking
 * for a selection. That decision reads the shared hostBusy state at call time, so the same entry
 * behaves differently inside and outside a command. A separate flag tells other code whether the
 * filling has finished.
 */
#include "dispatch/export2d_table.h"
#include "dispatch/round_trip.h"

#include "dxf/cad_services.h"
#include "dxf/exchange.h"
#include "dxf/hatch_patterns.h"
#include "dxf/input_db.h"
#include "dxf/layer_keys.h"
#include "dxf/linetypes.h"
#include "dxf/stored_settings.h"
#include "dxf/transform.h"
#include "host/acad_env.h"
#include "host/bridge.h"
#include "host/host_lookup.h"
#include "host/input_services.h"
#include "host/library_paths.h"
#include "host/module_api.h"
#include "host/process_state.h"

#include <atomic>
#include <mutex>

using namespace export2d;

namespace {

// Lives as long as the process, so a pointer into it that a module keeps stays valid. Nothing here
// writes to it after the one filling.
Table table;
// Kept beside the once_flag because a once_flag cannot be asked whether its call has happened.
std::atomic<bool> filled{false};

// Slots 86 and 102 are second entries of the same services.
linFile* OpenLinFileAgain(const char* fileName) {
    // The result passes through unchanged, a null for a file that is not there included.
    return OpenLinFile(fileName);
}
// The companion's drag starts every rotation at 0: the offered default angle plays no part.
bool MoveRotateLastAgain(const double* base, const char* movePrompt, const char* rotatePrompt,
                         const double* /*defaultAngle*/) {
    // Only three of the four arguments go on. The fourth parameter has to stay in the signature,
    // since callers through this slot still pass it: a default of 1.5 and one of 0 give the same
    // drag.
    return MoveRotateLast(base, movePrompt, rotatePrompt);
}

// A caller outside our commands (none under way) that asks to take its pick
// has it held for its output instead (round_trip.h); its next pick lets an
// earlier take go.
int SelectObjectsOfTheTable(const void* text, int method, int mode, double* point) {
    // Mode 4 with no command under way ends here, without reaching SelectObjects. The same mode 4
    // while hostBusy is set skips both tests and is an ordinary selection.
    if (!hostBusy && mode == 4)
        return selectTakenOutside(text, method, point);
    // Mode 4 has already returned, so outside a command this catches mode 3 and those from 5 up.
    // The earlier take is let go before the new selection starts; modes below 3 leave it held.
    if (!hostBusy && mode >= 3)
        letGoOutsideTake();
    // Reached by every call made during a command, whatever its mode, and by outside calls other
    // than mode 4.
    return SelectObjects(text, method, mode, point);
}

// Takes no lock of its own, so it must run only under the call_once below. A slot without a line
// here stays null, and the table test compares the result with serviceSlots: a new service needs
// both its entry there and its line here, or that test fails.
void fill() {
    // The marker slot holds a number, not a function: its first byte becomes 1 and the table test
    // expects its other bytes to be 0. It must not be called.
    void** t = table.slots;
    *reinterpret_cast<unsigned char*>(&t[slotHostMarker]) = 1;
    setSlot<slotGetLibraryPath>(t, GetLibraryPath);
    setSlot<slotGetLayerKeyByIndex>(t, GetLayerKeyByIndex);
    setSlot<slotSetLayerKey>(t, SetLayerKey);
    setSlot<slotStoreLayerKeys>(t, StoreLayerKeys);
    setSlot<slotReloadLayerMaps>(t, reloadLayerMaps);
    setSlot<slotGetLinetypeByIndex>(t, GetLinetypeByIndex);
    setSlot<slotGetLayerFromKey>(t, GetLayerFromKey);
    setSlot<slotGetKeyFromLayer>(t, GetKeyFromLayer);
    setSlot<slotCreatePendingLayers>(t, CreatePendingLayers);
    setSlot<slotResetLayerMap>(t, ResetLayerMap);
    setSlot<slotSetLayerMapFile>(t, SetLayerMapFile);
    setSlot<slotSsGet>(t, SsGet);
    setSlot<slotGetAcadWindow>(t, GetAcadWindow);
    setSlot<slotSendCommand>(t, SendCommand);
    setSlot<slotGetVar>(t, GetVar);
    setSlot<slotGetVarStr>(t, GetVarStr);
    setSlot<slotSetLayerKeysTag>(t, SetLayerKeysTag);
    setSlot<slotGetLayerKeysTag>(t, GetLayerKeysTag);
    setSlot<slotGetDrawingScale>(t, GetDrawingScale);
    setSlot<slotGetDrawingUnits>(t, GetDrawingUnits);
    setSlot<slotGetPoint>(t, GetPoint);
    setSlot<slotBeginModuleDialog>(t, BeginModuleDialog);
    setSlot<slotEndModuleDialog>(t, EndModuleDialog);
    setSlot<slotGetAcadEnv>(t, GetAcadEnv);
    setSlot<slotSetAcadEnv>(t, SetAcadEnv);
    setSlot<slotGetProfilePath>(t, GetProfilePath);
    setSlot<slotLockLibrary>(t, LockLibrary);
    setSlot<slotGetCmdActive>(t, GetCmdActive);
    setSlot<slotGetPickedPoints>(t, GetPickedPoints);
    setSlot<slotGetDatabase>(t, GetDatabase);
    setSlot<slotGetLinetypeDef>(t, GetLinetypeDef);
    setSlot<slotCloseUndoGroup>(t, CloseUndoGroup);
    setSlot<slotGetLayerKey>(t, GetLayerKey);
    setSlot<slotGetCurrentColor>(t, GetCurrentColor);
    setSlot<slotIsStringGroup>(t, IsStringGroup);
    setSlot<slotIsBinaryGroup>(t, IsBinaryGroup);
    setSlot<slotGetString>(t, GetString);
    setSlot<slotGetInstallFlags>(t, GetInstallFlags);
    setSlot<slotGetHostRelease>(t, GetHostRelease);
    setSlot<slotGetHostKind>(t, GetHostKind);
    setSlot<slotGetVersionTZB>(t, GetVersionTZB);
    setSlot<slotGetVersion2D>(t, GetVersion2D);
    setSlot<slotLoadHatchPatterns>(t, LoadHatchPatterns);
    // Filled rather than left null, so a call through it is harmless: the table test passes it an
    // int, a real and a text and expects 0.
    setSlot<slotReservedService>(t, ReservedService);
    setSlot<slotWriteEventLog>(t, WriteEventLog);
    setSlot<slotSetLayerKeysEnabled>(t, SetLayerKeysEnabled);
    setSlot<slotMoveRotateLast>(t, MoveRotateLast);
    setSlot<slotEnsureLayers>(t, EnsureLayers);
    // The adapter goes in, not SelectObjects itself; otherwise a pick from outside our commands
    // would bypass the holding and letting go of takes.
    setSlot<slotSelectObjects>(t, SelectObjectsOfTheTable);
    setSlot<slotGetStoredSetting>(t, GetStoredSetting);
    setSlot<slotSetStoredSetting>(t, SetStoredSetting);
    setSlot<slotSendCommandNoCancel>(t, SendCommandNoCancel);
    setSlot<slotSetCurrentLayer>(t, SetCurrentLayer);
    setSlot<slotSetCurrentLayerW>(t, SetCurrentLayerW);
    setSlot<slotSetVar>(t, setVar);
    setSlot<slotSetLayerState>(t, SetLayerState);
    setSlot<slotSetLayerStateW>(t, SetLayerStateW);
    setSlot<slotSetLayersState>(t, SetLayersState);
    setSlot<slotSetLayersStateW>(t, SetLayersStateW);
    setSlot<slotMoveRotateLastAgain>(t, MoveRotateLastAgain);
    setSlot<slotSetCurrentLayerRemap>(t, SetCurrentLayerRemap);
    setSlot<slotSetCurrentLayerRemapW>(t, SetCurrentLayerRemapW);
    setSlot<slotGetProfilePathW>(t, GetProfilePathW);
    setSlot<slotGetPointW>(t, GetPointW);
    setSlot<slotIsDxfVersionSupportedW>(t, IsDxfVersionSupportedW);
    setSlot<slotIsDxfVersionSupported>(t, IsDxfVersionSupported);
    // The linetype files first, then the file names, as the services ask.
    setSlot<slotGetLinFileShapes>(t, GetLinFileShapes);
    setSlot<slotGetLinFileEntry>(t, GetLinFileEntry);
    setSlot<slotCloseLinFile>(t, CloseLinFile);
    setSlot<slotOpenLinFile>(t, OpenLinFileAgain);
    // The qualifier names the export2d constant outright; with only the using directive, a global
    // declaration of the same name would make the plain name ambiguous.
    setSlot<export2d::slotGetAppTitle>(t, GetAppTitle);
    setSlot<slotGetLinPatFileName>(t, GetLinPatFileName);
    setSlot<slotFindLinPatFile>(t, FindLinPatFile);
    // The input database, the exchanges, block definitions, object lookups, text styles, transformations.
    setSlot<slotAltEntNext>(t, alt_entnext);
    setSlot<slotAltEntMakeTxt>(t, alt_entmake_txt);
    setSlot<slotAltEntMakeBin>(t, alt_entmake_bin);
    setSlot<slotDxfHeader>(t, DXF_HEADER);
    setSlot<slotDxfHeaderBin>(t, DXF_HEADER_BIN);
    setSlot<slotDxfEof>(t, DXF_EOF);
    setSlot<slotDxfEofBin>(t, DXF_EOF_BIN);
    setSlot<slotAltBlkNext>(t, alt_blknext);
    setSlot<slotAltBlkMake>(t, alt_blkmake);
    setSlot<slotAltBlkMakeBin>(t, alt_blkmake_bin);
    setSlot<slotGetDxfInEntityCount>(t, GetDxfInEntityCount);
    setSlot<slotGetDxfInBlockCount>(t, GetDxfInBlockCount);
    setSlot<slotUcsToWcs>(t, UcsToWcs);
    setSlot<slotWcsToUcs>(t, WcsToUcs);
    setSlot<slotFindTableRecord>(t, FindTableRecord);
    setSlot<slotAltLayerFind>(t, alt_layerfind);
    setSlot<slotResetDxfIn>(t, ResetDxfIn);
    setSlot<slotBlkMakeDxfIn>(t, BlkMakeDxfIn);
    // Without an input database a null argument gives resultError, which the table test relies on.
    setSlot<slotEntMakeDxfIn>(t, EntMakeDxfIn);
    setSlot<slotFindBlockHandle>(t, FindBlockHandle);
    setSlot<slotBlkMakeBinHandle>(t, BlkMakeBinHandle);
    setSlot<slotFindDictEntry>(t, FindDictEntry);
    setSlot<slotNextOwnedObject>(t, NextOwnedObject);
    setSlot<slotFreeDictEntry>(t, FreeDictEntry);
    setSlot<slotGetTextStyles>(t, GetTextStyles);
    setSlot<slotGetCurrentTextStyle>(t, GetCurrentTextStyle);
    setSlot<slotCloseDxfTxt>(t, CloseDxfTxt);
    // With no exchange open this answers resultRejected and empties the caller's path text, so the
    // caller must pass a writable buffer.
    setSlot<slotCloseDxfBin>(t, CloseDxfBin);
    setSlot<slotGetSuperscriptCode>(t, GetSuperscriptCode);
    setSlot<slotGetDxfInCentre>(t, GetDxfInCentre);
    setSlot<slotTransformDxfIn>(t, TransformDxfIn);
    setSlot<slotAltLayerFindW>(t, alt_layerfindW);
    setSlot<slotAltBlkMakeBinW>(t, alt_blkmake_binW);
    setSlot<slotAltEntNextW>(t, alt_entnextW);
    setSlot<slotAltBlkNextW>(t, alt_blknextW);
    setSlot<slotAltEntMakeBinW>(t, alt_entmake_binW);
    setSlot<slotEntMakeDxfInW>(t, EntMakeDxfInW);
    setSlot<slotGetInsertBlockNameW>(t, GetInsertBlockNameW);
    setSlot<slotGetInsertBlockName>(t, GetInsertBlockName);
}

} // namespace

void fillExport2D() {
    // Once, whoever comes first; start-up comes first, before the WATCH and menu threads run.
    static std::once_flag once;
    // A second thread arriving during the filling waits here until it is complete, so no caller
    // goes on with a half-filled table. The flag is stored last, with release order, so that
    // whoever sees it true also sees the slots.
    std::call_once(once, [] {
        fill();
        filled.store(true, std::memory_order_release);
    });
}

// The acquire load pairs with the release store above. It neither fills the table nor waits:
// during the filling it still answers false.
bool export2dFilled() {
    return filled.load(std::memory_order_acquire);
}

// Fills on demand, so a module asking before start-up has done so still gets a complete table. The
// table stays ours: callers must not free it.
extern "C" void** GetExport2D() {
    fillExport2D();
    return table.slots;
}
