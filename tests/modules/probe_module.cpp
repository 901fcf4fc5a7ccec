// A test module: finds its host by module name, calls a bridge export by name,
// and uses the platform (registry, windows, resource module) of the process.

#include "common/export2d.h"
#include "common/module_export.h"
#include "platform/module/module.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource_module.h"
#include "platform/window/window.h"
#include "tests/modules/probe_testing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

plat::LRESULT probeProc(plat::HWND h, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
    if (msg == plat::WM_USER + 7)
        return 4711; // the host's sendMessage runs this procedure
    return plat::defWindowProc(h, msg, w, l);
}

} // namespace

VX_MODULE_EXPORT int ProbeRun(ProbeReport* report) {
    plat::ModuleHandle host = vxmodule::hostModule();
    if (!host)
        return -1;
    report->hostFound = 1;
    using GetPropertyFn = bool (*)(int, char*, int);
    auto getProperty = reinterpret_cast<GetPropertyFn>(plat::moduleSymbol(host, "getproperty"));
    if (!getProperty)
        return -1;
    getProperty(1, report->property, sizeof report->property);

    report->resourceModule = plat::currentResourceModule();

    // The module API as every module binds it: the host's table, services by slot.
    void** table = vxmodule::hostTable();
    if (!table)
        return -1;
    report->tableMarker = *reinterpret_cast<const unsigned char*>(table);
    if (auto profilePath = export2d::slot<export2d::slotGetProfilePath>(table))
        profilePath(0, report->profile, sizeof report->profile);
    if (auto isString = export2d::slot<export2d::slotIsStringGroup>(table))
        report->textGroup8 = isString(8) ? 1 : 0;

    plat::reg::Key key;
    if (plat::reg::Key::create(plat::reg::Hive::CurrentUser, "Software\\VxProbe", plat::reg::keyAllAccess,
                               key) == plat::reg::errorSuccess)
        key.setDword("FromModule", 1);

    plat::WNDCLASS cls;
    cls.className = "VxProbeWindow";
    cls.proc = probeProc;
    plat::registerClass(cls);
    report->window = plat::createWindowEx(0, "VxProbeWindow", "Sonda", 0, 0, 0, 10, 10, 0);
    return 0;
}

// A command of the command registry: gives the number of its arguments and
// writes them, one a line, to the file its first argument names; -1 when the
// second argument is "fail".
VX_MODULE_EXPORT int ProbeArgs(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "fail") == 0)
        return -1;
    if (argc >= 1) {
        if (FILE* f = std::fopen(argv[0], "w")) {
            for (int i = 0; i < argc; ++i)
                std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    }
    return argc;
}

VX_CHECK_EXPORT(ProbeArgs, RegisteredExport);

// A command that takes no arguments, as the building-services module's
// commands reached through the command registry: appends "ProbePlain" to the
// file that VX_PROBE_PLAIN_LOG names; answers 1.
VX_MODULE_EXPORT int ProbePlain() {
    if (const char* log = std::getenv("VX_PROBE_PLAIN_LOG"))
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "ProbePlain\n");
            std::fclose(f);
        }
    return 1;
}

VX_CHECK_EXPORT(ProbePlain, PlainCommandExport);
