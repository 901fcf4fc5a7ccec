// The companion `vornexlt`, for now: loads its resource module, reads its
// configuration (config.ini beside the program and AutoCAD's registry data),
// opens the event log in the profile folder, says what it found and ends.
// The full session (main window, CAD start, message loop) replaces this.

#include "dispatch/resource_library.h"
#include "host/config.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"

#include <clocale>
#include <cstdio>
#include <string>

namespace {

constexpr unsigned kConfigUnreadable = 1101;

std::string utf8(const std::string& cp1250) { return plat::text::cp1250ToUtf8(cp1250); }

const char* hostKindName(int kind) {
    switch (kind) {
    case hostAcadLt: return "AutoCAD LT";
    case hostAcad: return "AutoCAD";
    case hostAcadVertical: return "vertical AutoCAD product";
    case hostSolvane: return "SOLVANE";
    default: return "?";
    }
}

} // namespace

int main() {
    std::setlocale(LC_ALL, "C");
    plat::ResourceHandle resources = nullptr;
    loadResourceLibrary(resources); // ends the process when the module is missing

    try {
        ensureConfig();
    } catch (const configFileError& e) {
        std::string shown = LoadResCString(kConfigUnreadable);
        size_t at = shown.find("%s");
        if (at == std::string::npos)
            shown = e.path();
        else
            shown.replace(at, 2, e.path());
        plat::messageBox(0, shown.c_str(), "VORNEX LT", plat::MB_OK | plat::MB_ICONERROR);
        std::fprintf(stderr, "vornexlt: %s\n", utf8(e.what()).c_str());
        return 1;
    }

    // The profile folder (flag 0): the per-user data folder when per-user profiles are on.
    const ini_config& c = *theConfig;
    std::string profileFolder = c.getUseUserProfiles() ? c.getUserDataPath() : c.getCommonDataPath();
    OpenEventLog(profileFolder);

    std::printf("vornexlt: configuration %s\n", utf8(c.programFolder() + "\\config.ini").c_str());
    std::printf("  CAD: %s %d (%s), DDE service \"%s\", window \"%s\"\n", hostKindName(c.getHostKind()),
                c.getHostRelease(), utf8(c.getAcadRegPath()).c_str(), utf8(c.getAcadDde()).c_str(),
                utf8(c.getAcadWindowName3()).c_str());
    std::printf("  versions 2D %u.%02u, TZB %u.%02u; profile \"%s\"\n", c.getVersion2D() >> 16,
                c.getVersion2D() & 0xFFFF, c.getVersionTZB() >> 16, c.getVersionTZB() & 0xFFFF,
                utf8(c.getProfileName()).c_str());
    std::printf("  profile folder %s\n", utf8(profileFolder).c_str());
    std::printf("  event log %s (threshold %u)\n", theEventLog->path().c_str(), theEventLog->threshold);

    CloseEventLog();
    deleteConfig();
    return 0;
}
