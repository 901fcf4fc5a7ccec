#include "app/winmain_registry.h"

#include "common/text_fill.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "platform/msgbox/msgbox.h"

namespace {

// Numbered text: the registry cannot be read or lacks a key ("%s" the key).
constexpr unsigned IDS_REGISTRY_UNREADABLE = 9121;
constexpr const char* kCaption = "VORNEX LT";

} // namespace

void reportRegistryFailure(const configFileError& e) {
    // The log opened before the configuration had no profile folder to go to.
    if (!e.profileFolder().empty())
        OpenEventLog(e.profileFolder());
    LogEvent(theEventLog, 1, 3, 6, logText, "%0 (%1) - %2", logText, __FILE__, logInt, __LINE__, logText,
             e.what(), logEnd);
    const std::string text = withDetail(LoadResCString(IDS_REGISTRY_UNREADABLE), "%s", e.registryKey());
    plat::messageBox(0, text.c_str(), kCaption, plat::MB_OK | plat::MB_ICONERROR);
    CloseEventLog();
}
