/*
 * Connects the drawing code of dxf/ to the host by filling one table of callbacks and handing it
 * over. Host functions that already fit go in directly; the rest pass through small adapters that
 * turn char buffers, exceptions and argument lists with an end mark into plain strings and return
 * values. The callbacks look up the configuration, work folder and CAD window when they are
 * called, so the table can be filled before those are set.
 */
#include "app/cad_services_setup.h"

#include "app/cad_launch.h"
#include "dxf/cad_services.h"
#include "gl/gltess.h"
#include "host/acad_env.h"
#include "host/acltcmd.h"
#include "host/bridge.h"
#include "host/config.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "host/host_lookup.h"
#include "host/hostlink.h"
#include "host/input_services.h"
#include "host/menuwork.h"
#include "platform/msgbox/msgbox.h"

#include <string>

namespace {

// False means only that the link is closed, with result and data untouched. A request that fails
// over an open link still returns true and reports resultError in result, with data empty.
bool textStyles(int& result, std::string& data) {
    if (!hostLink::isOpen())
        return false;
    char** names = nullptr;
    char** fonts = nullptr;
    char** bigFonts = nullptr;
    int n = requestTextStyles(names, fonts, bigFonts);
    result = n < 0 ? resultError : resultOk;
    data.clear();
    // Each style adds three lines, name, font and big font, so two styles give six. A negative
    // count skips the loop, and the first missing entry ends it.
    for (int i = 0; i < n && names && fonts && bigFonts && names[i] && fonts[i] && bigFonts[i]; ++i)
        data.append(names[i]).append("\n").append(fonts[i]).append("\n").append(bigFonts[i]).append("\n");
    FreeStringList(names);
    FreeStringList(fonts);
    FreeStringList(bigFonts);
    return true;
}

void logToEventLog(unsigned severity, unsigned category, unsigned code, const char* text, const char* arg0,
                   const char* arg1) {
    // When either argument is given both are passed, a null one as an empty text, so that arg1
    // keeps its place after arg0.
    if (!arg0 && !arg1)
        LogEvent(theEventLog, severity, category, code, logText, text, logEnd);
    else
        LogEvent(theEventLog, severity, category, code, logText, text ? text : "", logText, arg0 ? arg0 : "",
                 logText, arg1 ? arg1 : "", logEnd);
}

std::string profileFolder() {
    std::string buffer(4096, '\0');
    GetProfilePath(0, buffer.data(), int(buffer.size()));
    // Going through c_str() ends the result at the first NUL; returning the buffer itself would
    // give a string of 4096 characters.
    return buffer.c_str();
}

std::string env(const char* name) {
    // GetAcadEnvStr is told no size, so the buffer must hold the full acadEnvBufferSize.
    std::string buffer(acadEnvBufferSize, '\0');
    GetAcadEnvStr(name, buffer.data());
    return buffer.c_str();
}

uint32_t configVersion(bool tzb) {
    try {
        ini_config* c = ensureConfig();
        return tzb ? c->getVersionTZB() : c->getVersion2D();
    } catch (...) {
        // No exception leaves this callback: a configuration that cannot be had reads as version
        // 0.
        return 0;
    }
}

std::string commonDataFolder() {
    try {
        return ensureConfig()->getCommonDataPath();
    } catch (...) {
        return {};
    }
}

} // namespace

void setUpCadServices() {
    DxfCadServices cad;
    // The configuration read by the entry; 0 before it (the older template).
    cad.release = [] { return theConfig ? theConfig->getHostRelease() : 0; };
    cad.productKind = ConfigHostKind;
    cad.insertsUnitless = ConfigInsertsUnitless;
    cad.version2D = [] { return configVersion(false); };
    cad.versionTZB = [] { return configVersion(true); };
    cad.workFolder = [] { return workFolder; };
    cad.profilePath = profileFolder;
    cad.commonDataFolder = commonDataFolder;
    cad.getVar = acltGetVar;
    cad.getVarText = acltGetVarText;
    cad.getEnv = env;
    cad.setEnv = [](const char* name, const char* value) { WriteAcadEnvStr(name, value); };
    cad.requestTextStyles = textStyles;
    cad.requestLayerKeysFile = [](const char* path, int& result) {
        return requestLayerKeysFile(path, result);
    };
    cad.sendCommand = SendCommand;
    cad.sendPointCommand = [](const char* text, const double* point) {
        // The list is read in pairs of type and value, so acltEnd must close it.
        return acltCommand(typeString, text, typePoint3d, point, acltEnd);
    };
    cad.altSend = alt_send;
    cad.busyHandshake = AcadBusyHandshake;
    cad.purgeFilter = PurgeFilter;
    cad.log = logToEventLog;
    // The companion's own texts: a module's resources are current while it loads its picked objects.
    cad.messageBox = [](unsigned id) {
        plat::messageBox(acadMainWindow, OwnResCString(id).c_str(), QueryAppTitle().c_str(),
                         plat::MB_ICONINFORMATION);
    };
    // The two numbers change places here: the table passes item first, ShowHtmlHelp takes command
    // first.
    cad.showHelp = [](unsigned item, unsigned command) { ShowHtmlHelp(nullptr, command, item); };
    cad.printLine = CmdLinePrintLineMW;
    cad.tessellate = glTessellateLoops;
    setCadServices(cad);
}
