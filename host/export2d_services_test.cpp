// The companion's services that exist already have the types of their slots,
// so the table can be filled with them without a cast.
#include "common/export2d.h"
#include "host/acad_env.h"
#include "host/bridge.h"
#include "host/host_lookup.h"
#include "host/input_services.h"
#include "host/library_paths.h"

#include <type_traits>

using namespace export2d;

// Checked when this file compiles.

static_assert(std::is_same_v<Window, plat::HWND>);
static_assert(std::is_same_v<decltype(&::GetProfilePath), SlotTraits<slotGetProfilePath>::Fn>);
static_assert(std::is_same_v<decltype(&::GetAcadWindow), SlotTraits<slotGetAcadWindow>::Fn>);
static_assert(std::is_same_v<decltype(&::SendCommand), SlotTraits<slotSendCommand>::Fn>);
static_assert(std::is_same_v<decltype(&::GetPoint), SlotTraits<slotGetPoint>::Fn>);
static_assert(std::is_same_v<decltype(&::GetPointW), SlotTraits<slotGetPointW>::Fn>);
static_assert(std::is_same_v<decltype(&::GetString), SlotTraits<slotGetString>::Fn>);
static_assert(std::is_same_v<decltype(&::SsGet), SlotTraits<slotSsGet>::Fn>);
static_assert(std::is_same_v<decltype(&::GetLibraryPath), SlotTraits<slotGetLibraryPath>::Fn>);
static_assert(std::is_same_v<decltype(&::LockLibrary), SlotTraits<slotLockLibrary>::Fn>);
static_assert(std::is_same_v<decltype(&::GetDatabase), SlotTraits<slotGetDatabase>::Fn>);
static_assert(std::is_same_v<decltype(&::GetProfilePathW), SlotTraits<slotGetProfilePathW>::Fn>);
