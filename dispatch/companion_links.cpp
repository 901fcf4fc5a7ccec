/*
 * Gathers the launch links in one local structure and hands it over only once the installers and
 * the assignments have filled it.
 */
#include "dispatch/companion_links.h"

#include "dispatch/export2d_table.h"
#include "dispatch/install.h"
#include "dxf/dxf_io.h"
#include "host/cad_launch.h"
#include "host/config.h"
#include "host/exchange_link.h"
#include "host/layer_keys_link.h"
#include "host/library_paths.h"
#include "host/user_data_merge.h"

void installCompanionLinks() {
    LaunchLinks launch;
    installCommandDispatch(launch);
    installLayerKeys(launch);
    installExchanges();
    launch.mergeUserData = MergeUserDataFromConfig;
    launch.libraryPath = GetLibraryPath;
    SetLaunchLinks(launch);
    // Looks at theConfig on each call, so a later configuration counts; without one the release is
    // 0.
    setHostReleaseSource([] { return theConfig ? theConfig->getHostRelease() : 0; });
    fillExport2D();
}
