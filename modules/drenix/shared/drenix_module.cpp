// The module file Drenix.vrx: its resource module "Drenix.vxr" is loaded from
// the module's folder when the module is loaded, and stays for its life (the
// exports look it up by name among the loaded resource modules).

#include "modules/drenix/shared/drenix_app.h"

namespace {

struct ModuleLifetime {
    ModuleLifetime() { drenix::loadResourceModuleBesideModule(); }
};
ModuleLifetime lifetime;

} // namespace
