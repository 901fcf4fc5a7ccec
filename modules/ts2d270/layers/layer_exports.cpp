// The layer helpers, called by name by hosts outside the system.

#include "common/module_export.h"
#include "common/resbuf.h"
#include "modules/ts2d270/layers/layer_helpers.h"
#include "modules/ts2d270/shared/ts2d270_app.h"

using namespace ts2d270;
using vxmodule::VxMInfo;

namespace {

// The module's state current for the call. The resource module stays out:
// the helpers show nothing, and the host's services they call (the layer
// definitions CreatePendingLayers writes) read the host's own resources.
template <typename Body> int layerExport(Body body) {
    return vxmodule::runExport(shell(), {.resources = false, .refused = resultError}, body);
}

} // namespace

VX_MODULE_EXPORT int VxMInit(VxMInfo* info) {
    return layerExport([&] { return LayerHelperInit(info); });
}
VX_CHECK_EXPORT(VxMInit, LayerHelperExport);

VX_MODULE_EXPORT int VxMExit(VxMInfo* info) {
    return layerExport([&] { return LayerHelperExit(info); });
}
VX_CHECK_EXPORT(VxMExit, LayerHelperExport);

VX_MODULE_EXPORT int VxMLayer(VxMInfo* info) {
    return layerExport([&] { return LayerHelperSetCurrent(info); });
}
VX_CHECK_EXPORT(VxMLayer, LayerHelperExport);

VX_MODULE_EXPORT int VxMLFromKey(VxMInfo* info) {
    return layerExport([&] { return LayerHelperFromKey(info); });
}
VX_CHECK_EXPORT(VxMLFromKey, LayerHelperExport);
