#include "dispatch/command_frame.h"

#include "common/resbuf.h"
#include "common/text_fill.h"
#include "dispatch/command_host.h"
#include "dispatch/command_registry.h"
#include "dispatch/path_text.h"
#include "dispatch/resource_library.h"
#include "dxf/command_state.h"
#include "dxf/exchange.h"
#include "dxf/input_db.h"
#include "dxf/layer_keys.h"
#include "host/acad_env.h"
#include "host/autosave.h"
#include "host/bridge.h"
#include "host/cmdline.h"
#include "host/command_text_layers.h"
#include "host/config.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "host/host_lookup.h"
#include "host/input_services.h"
#include "host/menuwork.h"
#include "host/module_api.h"
#include "host/process_state.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

double drawingInitStamp = 0;
std::string currentLayerName;
std::string currentColourName;
std::string lastDrawingPath;
bool drawingStateCaptured = false;
bool acadProfileRestored = false;

namespace {

constexpr std::uint32_t kFrameRegistryBase = 0x10000;
constexpr unsigned kPointsHiddenText = 1104;
constexpr unsigned kCmdLineMessage = 0x0401;
// "%s": the step that was to end an undo group, refused twice (checked).
constexpr unsigned kFrameEndRefusedText = 1478;
// "%s": the step that was to end an undo group, sent to a CAD that cannot show whether it took.
constexpr unsigned kFrameEndUncheckedText = 1486;

std::map<std::uint32_t, CommandBodyFn>& bodies() {
    static std::map<std::uint32_t, CommandBodyFn> map;
    return map;
}

DrawingInitialiserFn drawingInitialiser = nullptr;

void (*commandTextSender)(const char* text) = nullptr;
CommandBodyLookup bodyLookup = nullptr;

CommandBodyFn findBody(std::uint32_t n) {
    auto it = bodies().find(n);
    if (it != bodies().end() && it->second)
        return it->second;
    return bodyLookup ? bodyLookup(n) : nullptr;
}

int runDrawingInitialiser() {
    if (drawingInitialiser)
        return drawingInitialiser();
    LogEvent(theEventLog, 2, 3, 43, logText, "drawing initialisation missing: command abandoned", logEnd);
    return 0;
}

// No command runs with UCSFOLLOW on; the user's value comes back afterwards.
class ucsFollowGuard {
  public:
    ucsFollowGuard() {
        resbuf_16 value{};
        value.code = typeShort;
        if (acltGetVar(name_, &value) == resultOk) {
            oldValue_ = value.value.i16;
            if (oldValue_ != 0)
                set(newValue_);
        }
    }
    ~ucsFollowGuard() {
        if (oldValue_ != newValue_)
            set(oldValue_);
    }
    ucsFollowGuard(const ucsFollowGuard&) = delete;
    ucsFollowGuard& operator=(const ucsFollowGuard&) = delete;

  private:
    void set(int v) {
        resbuf_16 value{};
        value.code = typeShort;
        value.value.i16 = static_cast<std::int16_t>(v);
        acltSetVar(name_, &value);
    }
    int newValue_ = 0;
    int oldValue_ = 0;
    const char* name_ = "UCSFOLLOW";
};

// Every way out: the end of the command is signalled and the host is free again.
struct FrameExit {
    ~FrameExit() {
        SignalMenuCommandDone();
        hostBusy = 0;
    }
};

void restoreAcadProfileName() {
    char folder[1024] = {};
    GetProfilePath(0, folder, sizeof folder);
    std::string userDat = std::string(folder) + "\\DAT\\USER.DAT";
    char name[1024] = {};
    plat::ini::getString(userDat, "PROFILE", "NAME", savedAcadProfileName.c_str(), name, sizeof name);
    std::string profile = name;
    if (profile.size() >= 6 && plat::fs::equalsNoCase(std::string_view(profile).substr(0, 6), "VORNEX"))
        profile.clear();
    if (OpenRegKey(acadProfilesKeyPath.c_str(), ConfigAcadKeyAccess()) == 0) {
        WriteRegString("", profile.c_str());
        CloseRegKey();
    }
    acadProfileRestored = true;
}

void readDrawingState() {
    drawingUnits = GetAcadEnvInt("UNITS");
    drawingScale = GetAcadEnvDbl("SCALE");
    drawingInitStamp = GetAcadEnvDbl("VXSTART");
    currentLayerName = cutToBuffer(acadEnvText("CLAYER"), 40);
    currentColourName = cutToBuffer(acadEnvText("CCOLOR"), 36);
}

// The system variables copied into environment values; false when one could not be read.
bool snapshotDrawingState() {
    WriteAcadEnvStr("BUSY", "1");
    drawingStateCaptured = true;
    static const char* const pairs[][2] = {
        {"USERI1", "SCALE"},   {"USERR5", "UNITS"},   {"CLAYER", "CLAYER"},    {"USERR1", "VXSTART"},
        {"VIEWCTR", "VIECTR"}, {"VIEWSIZE", "VIESZ"}, {"SCREENSIZE", "SCRSZ"}, {"PDMODE", "PDMODE"}};
    bool ok = true;
    char buffer[4076];
    for (const auto& p : pairs) {
        buffer[0] = '\0';
        if (acltGetVarText(p[0], buffer) != resultOk)
            ok = false;
        WriteAcadEnvStr(p[1], buffer);
    }
    WriteAcadEnvStr("BUSY", "0");
    return ok;
}

void openCommandUndo() {
    beginCommandUndoGroup(sendCommandText);
}

void closeCommandUndo() {
    endCommandUndoGroup(sendCommandText);
}

void tellGroupEnd(unsigned textId) {
    const std::string text = withDetail(libraryText(textId), "%s", "_UNDO _END");
    plat::messageBox(acadMainWindow, text.c_str(), QueryAppTitle().c_str(), plat::MB_OK | plat::MB_ICONERROR);
}

// The ends of the command's undo groups noted on the way are told once the
// command is over, before it is signalled done: a modal box in the middle
// would stand before the module's dialog.
struct GroupEndsTold {
    GroupEndsTold() { groupEndsToTell = {}; }
    ~GroupEndsTold() {
        const GroupEndsToTell ends = std::exchange(groupEndsToTell, {});
        if (ends.leftOpen > 0)
            tellGroupEnd(kFrameEndRefusedText);
        if (ends.unchecked > 0)
            tellGroupEnd(kFrameEndUncheckedText);
    }
    GroupEndsTold(const GroupEndsTold&) = delete;
    GroupEndsTold& operator=(const GroupEndsTold&) = delete;
};

void drawingChangeCheck() {
    if (drawingInitStamp != initStamp)
        return;
    char prefix[4076] = {}, name[4076] = {};
    acltGetVarText("DWGPREFIX", prefix);
    acltGetVarText("DWGNAME", name);
    std::string path = std::string(prefix) + name;
    if (!plat::fs::equalsNoCase(path, lastDrawingPath)) {
        // The picked objects of another drawing must not shape this one's output.
        releaseDxfIn();
        reloadLayerMaps(1);
        lastDrawingPath = cutToBuffer(path, 260);
    }
}

bool endsWithNoCase(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() &&
           plat::fs::equalsNoCase(std::string_view(text).substr(text.size() - tail.size()), tail);
}

} // namespace

bool registerCommandBody(std::uint32_t commandNumber, CommandBodyFn body) {
    return bodies().emplace(commandNumber, body).second;
}

bool registerSetUpCommand(std::uint32_t commandNumber, CommandBodyFn body, const char* name) {
    if (registerCommandBody(commandNumber, body))
        return true;
    const std::string text = "Příkaz " + std::to_string(commandNumber) + " (" + (name ? name : "") +
                             ") už má zaregistrované provedení: VORNEX LT se nespustí.";
    plat::messageBox(0, text.c_str(), "VORNEX LT", plat::MB_OK | plat::MB_ICONERROR);
    return false;
}

CommandBodyFn overrideCommandBody(std::uint32_t commandNumber, CommandBodyFn body) {
    CommandBodyFn& slot = bodies()[commandNumber];
    CommandBodyFn replaced = slot;
    slot = body;
    return replaced;
}

void clearCommandBodies() {
    bodies().clear();
}

void sendCommandText(const char* text) {
    if (commandTextSender)
        commandTextSender(text);
    else
        alt_send(text);
}

void setCommandTextSender(void (*sender)(const char* text)) {
    commandTextSender = sender;
}

void setCommandBodyLookup(CommandBodyLookup lookup) {
    bodyLookup = lookup;
}

void setDrawingInitialiser(DrawingInitialiserFn fn) {
    drawingInitialiser = fn;
}

bool initialisationGate() {
    return drawingInitStamp == initStamp || runDrawingInitialiser() != 0;
}

void StrCommand::command(std::uint32_t n) {
    if (hostBusy)
        return;
    hostBusy = 1;
    FrameExit exit;
    GroupEndsTold groupEnds;
    ucsFollowGuard ucsFollow;
    createdLayers.clear(); // the drawing may have changed since the last command
    WriteAcadEnvStr("CMDN", "0");
    if (!acadProfileRestored)
        restoreAcadProfileName();
    if (n == 0)
        return; // exit C

    const bool registry = n >= kFrameRegistryBase;
    const int id = registry ? static_cast<int>(n - kFrameRegistryBase) : -1;
    // Phase 1 of this command's round trip left its undo group open, and
    // either erased the picked objects or holds them for the command's
    // output: no way out may leave either so.
    std::optional<RoundTripRow> roundTrip = registry ? std::nullopt : takePendingRoundTrip(n);
    struct RoundTripEnd {
        std::uint32_t number;
        ~RoundTripEnd() { endRoundTripCommand(number, sendCommandText); }
    } roundTripEnd{n};
    auto giveBack = [&](bool takeBack = false) {
        if (roundTrip)
            settleRoundTrip(*roundTrip, false, sendCommandText, takeBack);
        roundTrip.reset();
    };
    if (roundTrip && roundTrip->pickedUnwritten) {
        // Nothing was handed over and nothing erased: no module is called on nothing.
        giveBack();
        return; // exit C
    }
    if (roundTrip && !pickedTextRowsSound(*roundTrip)) {
        // Phase 1 exploded what it should not have, or lost the rows: it is taken back whole.
        giveBack(true);
        return; // exit C
    }
    bool transparent = false;
    if (n != 10) {
        bool undoStarted = false;
        if (registry) {
            std::string name = registeredCommandText(id, 0);
            transparent = name.size() > 5 && endsWithNoCase(name, "_TRPT");
            if (!transparent && !plat::fs::equalsNoCase(registeredCommandExport(id), "acltRunMenuString")) {
                openCommandUndo();
                undoStarted = true;
            }
        }
        if (!undoStarted && commandUndoOpen)
            sendCommandText("_.UNDO _BEGIN ");

        if (!transparent) {
            if (!snapshotDrawingState()) {
                LogEvent(theEventLog, 3, 3, 44, logText, "command %0: a system variable could not be read",
                         logInt, static_cast<int>(n), logEnd);
                closeCommandUndo();
                giveBack();
                return; // exit C
            }
            readDrawingState();
            if (GetAcadEnvInt("PDMODE") == 1) {
                closeCommandUndo();
                giveBack();
                std::string caption = QueryAppTitle();
                plat::messageBox(acadMainWindow, LoadResCString(kPointsHiddenText).c_str(), caption.c_str(),
                                 plat::MB_OK | plat::MB_ICONINFORMATION);
                return; // exit C
            }
            if (drawingInitStamp != initStamp) {
                // The picked objects come back before the initialisation's own
                // texts, which would otherwise join phase 1's open group.
                const bool hadRoundTrip = roundTrip.has_value();
                giveBack();
                if (runDrawingInitialiser() == 0 || hadRoundTrip) {
                    closeCommandUndo();
                    return; // exit C
                }
            }
        }
        if (n == 11) {
            plat::postMessage(cmdLineWindow.load(), kCmdLineMessage, 0);
            return; // exit C
        }
        if (n == 12) {
            plat::sendMessage(cmdLineWindow.load(), kCmdLineMessage, 5);
            return; // exit C
        }
    } else if (drawingStateCaptured) {
        drawingStateCaptured = false;
    } else {
        readDrawingState();
        if (drawingInitStamp != initStamp && runDrawingInitialiser() == 0)
            return; // exit C
    }

    drawingChangeCheck();
    autoSaveScope autosave(theAutoSave());
    if (registry) {
        autosave.finish(); // the timed save comes before the command
        plat::MSG msg;
        while (plat::peekMessage(msg)) {
            plat::translateMessage(msg);
            plat::dispatchMessage(msg);
        }
        runRegisteredCommand(id);
        closeCommandUndo();
        setPromptPrefix(nullptr);
        return; // exit A
    }
    CommandBodyFn body = findBody(n);
    if (!body) {
        giveBack();
        return; // exit B
    }
    CommandContext context{n, commandUndoOpen, &autosave, roundTrip};
    roundTrip.reset();
    body(context);
    // A body that neither committed nor gave back: nothing of the drawing is lost for it.
    if (context.roundTrip &&
        (phaseOneErases(context.roundTrip->variant) || phaseOneHolds(context.roundTrip->variant)))
        settleRoundTrip(*context.roundTrip, false, sendCommandText);
} // exit A
