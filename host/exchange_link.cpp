/*
 * Fills one exchangeHost table with callbacks into the companion, hands it to the exchange code
 * and then registers the loader for picked objects. Functions whose signatures already fit their
 * slot are assigned directly, while the others go through short lambdas or the adapters above
 * installExchanges.
 */
#include "host/exchange_link.h"

#include "dxf/exchange_host.h"
#include "dxf/input_db.h"
#include "host/acad_env.h"
#include "host/acltcmd.h"
#include "host/config.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "host/host_lookup.h"
#include "host/hostlink.h"
#include "host/input_services.h"
#include "host/menuwork.h"
#include "platform/msgbox/msgbox.h"

#include <cstdlib>

namespace {

int loadPicked(const char* fileName, bool append, bool skipLayerKeys, bool dropLocked, bool quiet) {
    return loadDxfIn(fileName, append, skipLayerKeys, dropLocked, quiet);
}

bool textStyles(int& result, std::string& data) {
    if (!hostLink::isOpen())
        return false;
    char** names = nullptr;
    char** fonts = nullptr;
    char** bigFonts = nullptr;
    // A negative count becomes resultError, yet the function still returns true: the return value
    // only tells that the link was open.
    int n = requestTextStyles(names, fonts, bigFonts);
    result = n < 0 ? resultError : resultOk;
    data.clear();
    // Stops at the first null in any list, so data holds whole triples only; "A", "txt" and ""
    // give "A\ntxt\n\n".
    for (int i = 0; i < n && names && fonts && bigFonts && names[i] && fonts[i] && bigFonts[i]; ++i)
        data.append(names[i]).append("\n").append(fonts[i]).append("\n").append(bigFonts[i]).append("\n");
    FreeStringList(names);
    FreeStringList(fonts);
    FreeStringList(bigFonts);
    return true;
}

} // namespace

void installExchanges() {
    exchangeHost host;
    // Reads workFolder at each call, so a later change is seen.
    host.workFolder = [] { return workFolder; };
    host.getVar = acltGetVar;
    host.getVarText = acltGetVarText;
    host.sendCommand = SendCommand;
    host.sendPointCommand = [](const char* text, const double* point) {
        return acltCommand(typeString, text, typePoint3d, point, acltEnd);
    };
    host.altSend = alt_send;
    host.busyHandshake = AcadBusyHandshake;
    host.logEvent = [](unsigned severity, unsigned category, unsigned code, const char* text) {
        LogEvent(theEventLog, severity, category, code, logText, text, logEnd);
    };
    host.messageBox = [](unsigned id) {
        // The temporary strings live until the full call ends, which keeps both c_str() pointers
        // valid while the box is shown.
        plat::messageBox(acadMainWindow, LoadResCString(id).c_str(), QueryAppTitle().c_str(),
                         plat::MB_ICONINFORMATION);
    };
    // The order changes here: item is passed last, as the help call's data.
    host.showHelp = [](unsigned item, unsigned command) { ShowHtmlHelp(nullptr, command, item); };
    host.hostRelease = ConfigHostRelease;
    host.insertsUnitless = ConfigInsertsUnitless;
    host.wcsToUcs = WcsToUcs;
    host.requestTextStyles = textStyles;
    host.printLine = CmdLinePrintLineMW;
    setExchangeHost(host);
    SetLoadDxfIn(loadPicked);
}
