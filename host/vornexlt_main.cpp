// The companion `vornexlt`: the resource module is loaded first (the process
// ends with a system-modal box when it is missing), the scene-graph classes
// are registered, the DXF templates follow the configured CAD release,
// then the program entry runs the whole session.

#include "dispatch/install.h"
#include "dispatch/resource_library.h"
#include "dxf/dxf_io.h"
#include "gl/globject.h"
#include "host/config.h"
#include "host/exchange_link.h"
#include "host/layer_keys_link.h"
#include "host/library_paths.h"
#include "host/user_data_merge.h"
#include "host/winmain.h"

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    plat::ResourceHandle resources = nullptr;
    loadResourceLibrary(resources);
    LaunchLinks launch;
    installCommandDispatch(launch);
    installLayerKeys(launch);
    installExchanges();
    launch.mergeUserData = MergeUserDataFromConfig;
    launch.libraryPath = GetLibraryPath;
    SetLaunchLinks(launch);
    GLObjectInit::initialize(); // shows what failed; the companion goes on without the scene graph
    // The DXF templates follow the CAD release of the configuration, read by the entry.
    setHostReleaseSource([] { return theConfig ? theConfig->getHostRelease() : 0; });
    return WinMainFromArgs(argc, argv);
}
