// A test host linked as the companion is (the same libraries, the same export
// list of host/bridge.h): installed under the name "vornexlt", it binds each
// module named on its command line as a command body does and calls its
// export, printing what it sees. Exit code 0 when every module ran, 3 when one
// was refused. With "--close-while-busy" it instead asks its main window to
// close while a command runs and prints the caption of the box that refuses.

#include "app/mainwnd.h"
#include "dispatch/module_list.h"
#include "dispatch/resource_library.h"
#include "host/host_lookup.h"
#include "host/process_state.h"
#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource_module.h"
#include "platform/window/window.h"
#include "tests/modules/probe_testing.h"

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

// The main window's procedure without the CAD start-up of its WM_CREATE.
plat::LRESULT mainWithoutStartUp(plat::HWND w, plat::UINT m, plat::WPARAM wp, plat::LPARAM lp) {
    if (m == plat::WM_CREATE) {
        theMainWindow = w;
        return 0;
    }
    return MainWndProc(w, m, wp, lp);
}

int closeWhileBusy() {
    plat::registerClass({"VxHostMain", mainWithoutStartUp, 0});
    plat::registerClass({"VxHostCad", plat::defWindowProc, 0});
    plat::HWND main = plat::createWindowEx(0, "VxHostMain", mainWindowTitle, plat::WS_POPUP, 0, 0, 64, 48, 0);
    acadMainWindow = plat::createWindowEx(0, "VxHostCad", "AutoCAD LT", plat::WS_POPUP, 0, 0, 10, 10, 0);
    hostBusy = 1;
    plat::sendMessage(main, plat::WM_CLOSE);
    auto boxes = plat::readMessageBoxRecords();
    std::printf("open: %d, boxes %zu, caption: %s\n", plat::isWindow(main) ? 1 : 0, boxes.size(),
                boxes.empty() ? "" : boxes.back().caption.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    plat::ResourceHandle resources = nullptr;
    loadResourceLibrary(resources);
    if (argc == 2 && std::strcmp(argv[1], "--close-while-busy") == 0)
        return closeWhileBusy();
    int result = 0;
    // A name given twice runs its command twice (a refused one is tried anew).
    for (int i = 1; i < argc; ++i) {
        int cachedIndex = -1;
        void* cachedExport = nullptr;
        if (!bindExport(theModuleList(), argv[i], "ProbeRun", cachedIndex, cachedExport)) {
            std::printf("%s: refused, modules %d\n", argv[i], theModuleList().count());
            result = 3;
            continue;
        }
        ProbeReport report;
        int rc = reinterpret_cast<ProbeRunFn>(cachedExport)(&report);
        std::printf("%s: rc %d, host %d, modules %d\n", argv[i], rc, report.hostFound,
                    theModuleList().count());
        std::printf("property: %s\n", report.property);
        std::printf("table: marker %d, text group 8 %d, profile %s\n", report.tableMarker, report.textGroup8,
                    report.profile[0] ? "given" : "empty");
        std::printf("resource module: %s\n",
                    report.resourceModule == plat::currentResourceModule() && resources ? "same" : "other");
        std::printf("window: %s, %lld\n", plat::getWindowText(report.window).c_str(),
                    static_cast<long long>(plat::sendMessage(report.window, plat::WM_USER + 7)));
        plat::reg::Key key;
        std::uint32_t value = 0;
        if (plat::reg::Key::open(plat::reg::Hive::CurrentUser, "Software\\VxProbe", plat::reg::keyRead,
                                 key) == plat::reg::errorSuccess)
            key.getDword("FromModule", value);
        std::printf("registry: %u\n", value);
    }
    return result;
}
