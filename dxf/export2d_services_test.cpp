// The drawing-exchange services that exist have the types of their slots,
// so the table can be filled with them without a cast. Checked when this
// file compiles.
#include "common/export2d.h"
#include "dxf/hatch_patterns.h"
#include "dxf/layer_keys.h"
#include "dxf/linetypes.h"

#include <type_traits>

using namespace export2d;

#define VX_CHECK_SLOT(name)                                                                                  \
    static_assert(std::is_same_v<decltype(&::name), SlotTraits<slot##name>::Fn>, #name)
VX_CHECK_SLOT(GetLayerKeyByIndex);
VX_CHECK_SLOT(SetLayerKey);
VX_CHECK_SLOT(StoreLayerKeys);
VX_CHECK_SLOT(GetLinetypeByIndex);
VX_CHECK_SLOT(GetLayerFromKey);
VX_CHECK_SLOT(GetKeyFromLayer);
VX_CHECK_SLOT(CreatePendingLayers);
VX_CHECK_SLOT(ResetLayerMap);
VX_CHECK_SLOT(SetLayerMapFile);
VX_CHECK_SLOT(SetLayerKeysTag);
VX_CHECK_SLOT(GetLayerKeysTag);
VX_CHECK_SLOT(GetLinetypeDef);
VX_CHECK_SLOT(GetLayerKey);
VX_CHECK_SLOT(SetLayerKeysEnabled);
VX_CHECK_SLOT(GetLinFileShapes);
VX_CHECK_SLOT(GetLinFileEntry);
VX_CHECK_SLOT(CloseLinFile);
VX_CHECK_SLOT(OpenLinFile);
VX_CHECK_SLOT(LoadHatchPatterns);
static_assert(std::is_same_v<decltype(&::reloadLayerMaps), SlotTraits<slotReloadLayerMaps>::Fn>);
