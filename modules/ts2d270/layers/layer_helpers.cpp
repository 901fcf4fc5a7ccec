/*
 * Hands a host texts through its record and keeps every pointer it made in one shared set, which
 * decides what may later be freed. Init fills three fields and exit empties them; the key lookup
 * puts its answer in the third of those fields, replacing the common folder. The host table is
 * fetched anew in each call that needs it.
 */
#include "modules/ts2d270/layers/layer_helpers.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/ts2d270/shared/ts2d270_app.h"

#include <cstring>
#include <set>
#include <string>

namespace ts2d270 {

using vxmodule::VxMInfo;

namespace {

constexpr int pathSize = 260;
constexpr int libraryA = 9;

// The texts this module handed out and not yet took back.
std::set<char*>& ownTexts() {
    static std::set<char*> texts;
    return texts;
}

char* ownCopy(const char* text) {
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    ownTexts().insert(copy);
    return copy;
}

// Frees a text of ours and clears the field; a pointer we did not make is only cleared.
void release(char*& text) {
    // erase gives 1 only for a pointer still in the set, so a text is deleted once at most.
    if (text && ownTexts().erase(text))
        delete[] text;
    text = nullptr;
}

} // namespace

size_t LayerHelperTextsHeld() {
    return ownTexts().size();
}

bool LayerNameFitsCommand(const char* name) {
    // Read as unsigned: where char is signed, the bytes of "ě" would be negative and fail the 0x20
    // test.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
        if (*c < 0x20 || *c == 0x7F || *c == ' ')
            return false;
    return true;
}

int LayerHelperInit(VxMInfo* info) {
    if (!info)
        return resultError;
    void** api = vxmodule::hostTable();
    if (!api)
        return resultError;
    // Emptied before the services are asked, so a failure below leaves null fields, not old
    // folders.
    release(info->libraryFolder);
    release(info->userFolder);
    release(info->commonFolder);
    char buffer[pathSize] = "";
    auto library = export2d::slot<export2d::slotGetLibraryPath>(api);
    if (!library || !library(libraryA, buffer, pathSize))
        return resultError;
    // Looked up before the first copy, so a refusal never leaves the record half filled.
    auto profile = export2d::slot<export2d::slotGetProfilePath>(api);
    if (!profile)
        return resultError;
    info->libraryFolder = ownCopy(buffer);
    // Without this, a profile call that writes nothing would repeat the library folder as the user
    // folder.
    buffer[0] = '\0';
    profile(0, buffer, pathSize);
    info->userFolder = ownCopy(buffer);
    buffer[0] = '\0';
    profile(1, buffer, pathSize);
    info->commonFolder = ownCopy(buffer);
    return resultOk;
}

int LayerHelperExit(VxMInfo* info) {
    if (!info)
        return resultError;
    release(info->libraryFolder);
    release(info->userFolder);
    release(info->commonFolder);
    return resultOk;
}

int LayerHelperSetCurrent(VxMInfo* info) {
    if (!info || !info->layerOrKey || !LayerNameFitsCommand(info->layerOrKey))
        return resultError;
    void** api = vxmodule::hostTable();
    if (!api)
        return resultError;
    if (auto send = export2d::slot<export2d::slotSendCommand>(api))
        send(("_CLAYER\n" + std::string(info->layerOrKey) + "\n").c_str());
    return resultOk;
}

int LayerHelperFromKey(VxMInfo* info) {
    if (!info || !info->layerOrKey)
        return resultError;
    void** api = vxmodule::hostTable();
    if (!api)
        return resultError;
    char layer[pathSize] = "";
    auto fromKey = export2d::slot<export2d::slotGetLayerFromKey>(api);
    // An unresolved key still counts as success; the third field keeps its text.
    if (!fromKey || !fromKey(info->layerOrKey, layer, pathSize, 1))
        return resultOk;
    release(info->commonFolder);
    info->commonFolder = ownCopy(layer);
    if (auto create = export2d::slot<export2d::slotCreatePendingLayers>(api))
        create(1);
    return resultOk;
}

} // namespace ts2d270
