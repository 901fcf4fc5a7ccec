// The module file Zovov.vrx: its application object starts when the host
// loads it and ends when the host unloads it.

#include "modules/zovov/zovov_app.h"

namespace {

struct ModuleLifetime {
    ModuleLifetime() { zovov::theApp().InitInstance(); }
    ~ModuleLifetime() { zovov::theApp().ExitInstance(); }
};
ModuleLifetime lifetime;

} // namespace
