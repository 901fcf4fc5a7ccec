// The typed command sender, paused macros, the collect mode, the menu-string
// runner.
#include "host/acltcmd.h"

#include "common/resbuf.h"
#include "host/acad_env.h"
#include "host/cmdline_text.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "host/host_lookup.h"
#include "host/menuwork.h"
#include "platform/msgbox/msgbox.h"
#include "platform/window/window.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace {

int commandCollectMode = 0;
std::string pendingBefore, pendingAfter;

void log21(const std::string& text) {
    LogEvent(theEventLog, 3, 8, 21, logText, text.c_str(), logEnd);
}
void logCode(std::uint32_t code) {
    LogEvent(theEventLog, 3, 8, code, logEnd);
}

void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(menuWorkTimings.settle));
}

// Restores the resource source and the CAD window's disabled state on every way out.
class CommandScope {
  public:
    CommandScope() {
        previous_ =
            plat::setCurrentResourceModule(resourceModule ? resourceModule : plat::currentResourceModule());
        window_ = acadMainWindow;
        if (window_ && plat::isWindow(window_) && !plat::isWindowEnabled(window_)) {
            plat::enableWindow(window_, true);
            reenabled_ = true;
        }
    }
    ~CommandScope() {
        if (reenabled_)
            plat::enableWindow(window_, false);
        plat::setCurrentResourceModule(previous_);
    }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

  private:
    plat::ResourceHandle previous_ = nullptr;
    plat::HWND window_ = 0;
    bool reenabled_ = false;
};

// Appends the items of a value list up to its terminator; false on an unknown type.
bool buildText(int type, va_list args, std::string& text, int& terminator) {
    for (;; type = va_arg(args, int)) {
        if (type == acltEnd || (type >= acltNoWait && type <= acltPausedNoCancel)) {
            terminator = type;
            return true;
        }
        bool always = type & acltAlwaysNewline, never = type & acltNeverNewline;
        int base = type & ~(acltAlwaysNewline | acltNeverNewline);
        switch (base) {
        case typeReal:
        case typeAngle:
            text += FormatAcltReal(va_arg(args, double));
            text += '\n';
            break;
        case typePoint2d:
        case typePoint3d: {
            const double* p = va_arg(args, const double*);
            int n = base == typePoint2d ? 2 : 3;
            for (int i = 0; i < n; ++i) {
                if (i)
                    text += ',';
                text += FormatAcltReal(p ? p[i] : 0.0);
            }
            text += '\n';
            break;
        }
        case typeShort:
            text += std::to_string(short(va_arg(args, int)));
            text += '\n';
            break;
        case typeLong:
            text += std::to_string(va_arg(args, int));
            text += '\n';
            break;
        case typeString: {
            const char* s = va_arg(args, const char*);
            std::string_view v = s ? s : "";
            text += v;
            // A string ending in "\" ends in a pause, unless a newline is wanted anyway.
            if (!never && (always || v.empty() || v.back() != '\\'))
                text += '\n';
            break;
        }
        default:
            return false;
        }
    }
}

// Waits for one of the engine's objects or for the engine's stop (the CAD
// went away), dispatching the calling thread's messages: the stop may come
// from those very messages, and the hold keeps what the wait uses.
constexpr std::uint32_t waitStopped = plat::WAIT_OBJECT_0 + 1;
std::uint32_t waitOrStop(const MenuWorkHold& hold, plat::Waitable& object, std::uint32_t timeoutMs) {
    plat::Waitable* objects[] = {&object, &hold.stopped()};
    return plat::waitDispatchingMessages(objects, false, timeoutMs);
}

// A send whose wait the engine's stop ended: cancelled while running.
int engineStopped() {
    LogEvent(theEventLog, 2, 8, 21, logText, "menu-command engine stopped during a wait", logEnd);
    return resultCancel;
}

// The unpaused wait: MS_MNBS back at 0, or the CAD idle for too many cycles.
int waitUnpaused(const MenuWorkHold& hold, bool forever) {
    const MenuWorkTimings& t = menuWorkTimings;
    int counted = 0;
    for (;;) {
        std::uint32_t w = waitOrStop(hold, hold.menuIdle(), forever ? plat::INFINITE : t.menuIdleCycle);
        if (w == plat::WAIT_OBJECT_0)
            return resultOk;
        if (w == waitStopped)
            return engineStopped();
        w = waitOrStop(hold, hold.cadIdle(), forever ? plat::INFINITE : t.cadIdleCycle);
        if (w == waitStopped)
            return engineStopped();
        if (w != plat::WAIT_OBJECT_0) {
            counted = 0; // the CAD is still busy: the wait goes on
            continue;
        }
        if (++counted >= t.idleCycles)
            return resultFailed;
    }
}

// Waits up to `ms` for the watcher to see MS_MNBS back at 0; gives the
// cancel state then. On a loaded machine the watcher may not have run yet
// when the CAD is through, so before the wait counts as failed the values
// themselves are read: a macro that ran is never reported as not run. An
// engine that stopped meanwhile gives nothing.
std::optional<bool> waitMenuIdle(const MenuWorkHold& hold, std::uint32_t ms) {
    std::uint32_t w = waitOrStop(hold, hold.menuIdle(), ms);
    if (w == plat::WAIT_OBJECT_0)
        return bool(menuCancelled);
    if (w == waitStopped)
        return std::nullopt;
    char value[acadEnvBufferSize] = "";
    if (GetAcadEnvStr("MS_MNBS", value) != 0 || std::atoi(value) != 0)
        return std::nullopt;
    value[0] = '\0';
    GetAcadEnvStr("MS_EXIT", value);
    return ((std::atoi(value) % 10) & 3) == 3;
}

int waitPaused(const MenuWorkHold& hold, const std::string& menuMacro) {
    const MenuWorkTimings& t = menuWorkTimings;
    LogEvent(theEventLog, 3, 8, 19, logText, menuMacro.c_str(), logEnd);
    std::uint32_t w = waitOrStop(hold, hold.cadBusySeen(), t.busySeen);
    if (w == waitStopped)
        return engineStopped();
    bool seen = w == plat::WAIT_OBJECT_0;
    if (!seen) {
        // The poller's answers may come late on a loaded machine: the CAD is
        // asked once more before a macro waiting for its user counts as never started.
        int flag = 1;
        seen = cadChannel().queryBusy(flag) && flag == 0;
        // The poller has not seen it busy: an idle state it holds (the
        // engine's first, say) is older than this answer.
        if (seen)
            hold.cadIdle().reset();
    }
    if (seen) {
        logCode(14);
        settle();
        // The user answers the macro's pauses for as long as it takes; only the CAD's going ends it
        // otherwise.
        if (waitOrStop(hold, hold.cadIdle(), plat::INFINITE) != plat::WAIT_OBJECT_0)
            return engineStopped();
        logCode(16);
        settle();
        if (auto cancelled = waitMenuIdle(hold, t.menuIdleAfter)) {
            logCode(17);
            settle();
            return *cancelled ? resultError : resultOk;
        }
        if (hold.stopped().isSet())
            return engineStopped();
        logCode(18);
        return resultCancel;
    }
    logCode(15);
    if (auto cancelled = waitMenuIdle(hold, t.menuIdleAfter)) {
        logCode(17);
        return *cancelled ? resultError : resultOk;
    }
    if (hold.stopped().isSet())
        return engineStopped();
    logCode(18);
    return resultError;
}

// Sends a built text and waits for it (the engine's command mutex held by the caller).
int sendAndWait(const MenuWorkHold& hold, std::string text, int terminator) {
    text = pendingBefore + text + pendingAfter;
    pendingBefore.clear();
    pendingAfter.clear();
    bool paused = terminator == acltPausedNoCancel || text.find('\\') != std::string::npos;
    if (terminator != acltNoWait) {
        text += paused ? acltPausedTail : acltTail;
        if (terminator != acltNoCancel && terminator != acltPausedNoCancel)
            text += "\x03\x03";
    }
    WriteAcadEnvStr("MS_MNUR", "");
    MarkMenuBusy();
    WriteAcadEnvStr("MS_EXIT", "0");

    std::string name, menuMacro, valueMacro;
    if (paused) {
        if (BuildPauseMacro(text, name, menuMacro, valueMacro) < 0 ||
            !cadChannel().runMacro(valueMacro.c_str()))
            return resultFailed;
    } else if (!cadChannel().sendText(text)) {
        // Nothing reached the CAD, so nothing would ever clear MS_MNBS.
        LogEvent(theEventLog, 2, 8, 21, logText, "not delivered: %0", logText, text.c_str(), logEnd);
        return resultFailed;
    }
    if (terminator == acltNoWait)
        return resultOk;

    // An unpaused send needs no pause before its wait: MarkMenuBusy has
    // reset menuIdleEvent already, so only the CAD's answer sets it. The
    // pause was 40 ms of every exchange's insert.
    if (paused)
        settle();
    hold.pollEnded().reset();
    bool previousPoll = SetPollActive(true);
    int result = paused ? waitPaused(hold, menuMacro) : waitUnpaused(hold, terminator == acltWaitForever);
    SetPollActive(previousPoll);
    // Polling that stays on (a send inside a selection) has no period end to
    // wait for: the wait would only ever run out.
    if (previousPoll ||
        waitOrStop(hold, hold.pollEnded(), menuWorkTimings.pollEnded) != plat::WAIT_OBJECT_0) {
        logCode(24);
    } else {
        logCode(23);
        if (paused) {
            int flag = 0;
            logCode(!cadChannel().queryBusy(flag) ? 25 : flag ? 26 : 27);
        }
    }
    return result;
}

int acltCommandV(int type, va_list args) {
    CommandScope scope;
    std::string text;
    int terminator = 0;
    if (!buildText(type, args, text, terminator))
        return resultRejected;
    log21(text);
    if (commandCollectMode != 0) {
        AppendPendingCommand(text.c_str(), commandCollectMode > 0);
        return resultOk;
    }
    // Held to the end: a shutdown meanwhile ends the wait but frees nothing it uses.
    const MenuWorkHold hold;
    if (!hold) {
        // Without the engine nobody learns when the CAD is through: refuse loudly.
        LogEvent(theEventLog, 2, 8, 21, logText, "menu-command engine not running: %0", logText, text.c_str(),
                 logEnd);
        AppendPendingCommand(nullptr, false);
        return resultFailed;
    }
    plat::Waitable* turn[] = {&hold.commandMutex(), &hold.stopped()};
    if (plat::waitForMultipleObjects(turn, false, plat::INFINITE) != plat::WAIT_OBJECT_0) {
        // The engine stopped before this send's turn came: nothing was sent.
        LogEvent(theEventLog, 2, 8, 21, logText, "menu-command engine stopped: %0", logText, text.c_str(),
                 logEnd);
        AppendPendingCommand(nullptr, false);
        return resultFailed;
    }
    int result = sendAndWait(hold, std::move(text), terminator);
    WriteAcadEnvStr("MS_MNBS", "0");
    hold.commandMutex().release();
    return result;
}

// The digits of |value| rounded to 16 significant digits and the decimal
// exponent of the first one.
void sixteenDigits(double value, std::string& digits, int& exponent) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 15);
    std::string_view s(buf, r.ptr - buf);
    if (!s.empty() && s[0] == '-')
        s.remove_prefix(1);
    std::size_t e = s.find('e');
    digits.assign(1, s[0]);
    digits.append(s.substr(2, e - 2));
    exponent = 0;
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
}

} // namespace

std::string FormatAcltReal(double value) {
    if (!std::isfinite(value)) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, value);
        return std::string(buf, r.ptr);
    }
    std::string out = std::signbit(value) && value != 0 ? "-" : "";
    std::string digits;
    int exponent = 0;
    if (value != 0)
        sixteenDigits(value, digits, exponent);
    if (value != 0 && (exponent < -1 || exponent > 15)) {
        // d.ddd (trailing zeros dropped, the point kept) e sign three digits
        std::size_t last = digits.find_last_not_of('0');
        out += digits[0];
        out += '.';
        if (last != std::string::npos && last > 0)
            out.append(digits, 1, last);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%03d", exponent < 0 ? '-' : '+',
                      exponent < 0 ? -exponent : exponent);
        return out + exp;
    }
    if (value == 0)
        return "0.";
    // Fixed: `exponent + 1` digits before the point (a leading "0" below 1).
    std::string whole, fraction;
    if (exponent < 0) {
        whole = "0";
        fraction = std::string(std::size_t(-exponent - 1), '0') + digits;
    } else {
        whole = digits.substr(0, std::size_t(exponent + 1));
        fraction = digits.substr(std::size_t(exponent + 1));
    }
    std::size_t last = fraction.find_last_not_of('0');
    fraction.resize(last == std::string::npos ? 0 : last + 1);
    return out + whole + "." + fraction;
}

int BuildPauseMacro(const std::string& text, std::string& name, std::string& menuMacro,
                    std::string& valueMacro) {
    name.clear();
    menuMacro = "$M=";
    valueMacro = acltValueMacro;
    int parts = 1;
    for (char c : text)
        if (c == '\\')
            ++parts;
    if (parts > acltMaxMacroParts) {
        // The CAD's macro would be cut short: nothing is sent.
        plat::messageBox(0, "error", "maximum number of 'waits' exceeded", plat::MB_OK);
        return -1;
    }
    WriteAcadEnvStr("MS_CMD", text.c_str());
    std::size_t from = 0;
    for (int n = 1;; ++n) {
        std::size_t at = text.find('\\', from);
        std::string value = "MS_CMD" + std::to_string(n);
        WriteAcadEnvStr(value.c_str(), text.substr(from, at == std::string::npos ? at : at - from).c_str());
        menuMacro += "$(GETENV," + value + ")";
        if (at == std::string::npos)
            break;
        menuMacro += '\\';
        from = at + 1;
    }
    menuMacro += "^Z";
    char buf[64];
    std::snprintf(buf, sizeof buf, "Vornex\\Internal\\*LtEXEC%02i*", parts - 1);
    name = buf;
    return parts;
}

int acltCommand(int type, ...) {
    va_list args;
    va_start(args, type);
    int result = acltCommandV(type, args);
    va_end(args);
    return result;
}

int acltCommandString(const char* text, int terminator) {
    std::string s = IsResId(text) ? LoadResCString(unsigned(reinterpret_cast<std::uintptr_t>(text)))
                                  : std::string(text ? text : "");
    if (s.empty())
        return resultOk;
    if (s.back() == '\n' || s.back() == ' ') {
        s.pop_back();
        return acltCommand(typeString | acltAlwaysNewline, s.c_str(), terminator);
    }
    return acltCommand(typeString, s.c_str(), terminator);
}

int SetCollectMode(int mode) {
    int previous = commandCollectMode;
    commandCollectMode = mode;
    return previous;
}

void AppendPendingCommand(const char* text, bool behind) {
    if (!text) {
        pendingBefore.clear();
        pendingAfter.clear();
        return;
    }
    (behind ? pendingAfter : pendingBefore) += text;
}

std::uint32_t WaitWithMessages(plat::Waitable& object, std::uint32_t timeoutMs) {
    plat::Waitable* objects[] = {&object};
    return plat::waitDispatchingMessages(objects, false, timeoutMs);
}

// ---- menu strings

std::string dieselCompilerLT::getVar(const std::string& name) {
    char buffer[4096] = "";
    if (!cadChannel().getVar(name.c_str(), buffer))
        return {};
    buffer[1023] = '\0'; // the evaluator's values hold 1023 characters
    return buffer;
}

std::string dieselCompilerLT::getEnv(const std::string& name) {
    char buffer[acadEnvBufferSize] = "";
    GetAcadEnvStr(name.c_str(), buffer);
    buffer[1023] = '\0';
    return buffer;
}

namespace {

bool itemIs(const char* item, const char* word) {
    return item && strcasecmp(item, word) == 0;
}

int runMenuString(int count, const char* const* items) {
    if (menuWorkDispatch().clearCommandGuard)
        menuWorkDispatch().clearCommandGuard();
    int result = resultOk;
    bool noCancel = false, queryNames = false, repeat = false;
    std::string combined;
    for (int i = 0; i < count; ++i) {
        if (itemIs(items[i], "NOCANCEL"))
            noCancel = true;
        else if (itemIs(items[i], "QUERY_NAMES"))
            queryNames = true;
        else {
            dieselCompilerLT compiler;
            combined += "\n";
            combined += compiler.compileMacro(items[i] ? items[i] : "");
            repeat = repeat || compiler.isRepeat();
        }
    }
    if (!queryNames)
        PrepareCommandText(combined, prepareMenuString);
    bool undoOpen = false;
    do {
        for (int i = 0; i < count && result == resultOk; ++i) {
            if (itemIs(items[i], "NOCANCEL") || itemIs(items[i], "QUERY_NAMES"))
                continue;
            if (!undoOpen && !noCancel && !queryNames) {
                acltCommandString("_UNDO\n_BE\n", acltNoWait);
                undoOpen = true;
            }
            dieselCompilerLT compiler;
            std::string text = compiler.compileMacro(items[i] ? items[i] : "");
            text = PrepareCommandText(text, queryNames ? prepareMenuItemQuery : prepareMenuItem);
            result = acltCommandString(text.c_str(), noCancel     ? acltNoCancel
                                                     : queryNames ? acltNoWait
                                                                  : acltEnd);
        }
    } while (repeat && result == resultOk);
    if (undoOpen)
        acltCommandString("_UNDO\n_E\n", acltNoWait);
    return result;
}

} // namespace

extern "C" int acltRunMenuString(int count, const char* const* items) {
    if (count > 0 && !items)
        return resultError;
    try {
        return runMenuString(count, items);
    } catch (...) {
        // Nothing may cross the export: the box, then an error result.
        InternalErrorBox(__LINE__, __TIMESTAMP__);
        return resultError;
    }
}
