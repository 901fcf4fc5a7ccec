/*
 * Hands out the address of a cursor's bytes as its handle, without decoding the picture; an empty
 * resource gives 0.
 */
#include "platform/dialog/cursor_resource.h"

#include "platform/resource/resource_module.h"

namespace plat {

HCURSOR loadModuleCursor(unsigned id) {
    ResourceHandle module = currentResourceModule();
    auto bytes = module ? module->resource("CURSOR", id) : std::nullopt;
    if (!bytes || bytes->empty())
        return 0;
    return reinterpret_cast<HCURSOR>(bytes->data());
}

} // namespace plat
