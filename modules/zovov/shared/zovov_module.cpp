// The module file Zovov.vrx. Its application object starts on the first
// export (CZovovApp::InitModule) and ends when the host unloads the module.

#include "modules/zovov/shared/zovov_app.h"

namespace {

struct ModuleLifetime {
    ~ModuleLifetime() { zovov::theApp().ExitInstance(); }
};
ModuleLifetime lifetime;

} // namespace
