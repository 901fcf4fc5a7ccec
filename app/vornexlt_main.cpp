// The companion `vornexlt`: the resource module is loaded first (the process
// ends with a system-modal box when it is missing), the scene-graph classes
// are registered, the DXF templates follow the configured CAD release,
// then the program entry runs the whole session. Its arguments are a drawing
// and the CAD's switches ("/p <profile>"), which it hands to the CAD; one that
// starts with "-" is refused with the usage before anything starts.

#include "app/companion_setup.h"
#include "app/winmain.h"
#include "common/program_usage.h"
#include "dispatch/resource_library.h"
#include "gl/globject.h"

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    if (vxprogram::refuseArguments(argc, argv, "vornexlt", "usage: vornexlt [<drawing> [/switch]...]\n"))
        return 2;
    plat::ResourceHandle resources = nullptr;
    loadResourceLibrary(resources);
    if (!setUpCompanion())
        return 1;
    GLObjectInit::initialize(); // shows what failed; the companion goes on without the scene graph
    return WinMainFromArgs(argc, argv);
}
