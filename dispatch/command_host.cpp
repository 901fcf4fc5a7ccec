/*
 * Keeps the prompt lines of the command-line window in one process-wide state and puts fresh lines
 * around a running command. The functions that touch the state take its lock, make sure through
 * startIfNeeded that the default prefix is in place, and then change, copy or paint it. A pushed
 * line also posts a repaint message, and the painting reads the same state under the same lock.
 */
#include "dispatch/command_host.h"

#include "dispatch/command_frame.h"
#include "dispatch/resource_library.h"
#include "host/bridge.h"
#include "host/cmdline.h"
#include "host/eventlog.h"
#include "host/process_state.h"

#include <mutex>

namespace {

struct PromptState {
    std::mutex lock;
    bool started = false; // the default prefix is loaded on first use
    std::string prefix;
    std::optional<std::string> current;
    std::array<std::optional<std::string>, kPromptHistoryLines> history;
};

PromptState& prompts() {
    static PromptState state;
    return state;
}

// Text 1100 of the companion's resource library, whichever module is current.
std::string defaultPrefix() {
    return libraryText(kDefaultPromptPrefixText);
}

// The caller holds the lock.
void startIfNeeded(PromptState& p) {
    if (p.started)
        return;
    p.started = true;
    p.prefix = defaultPrefix();
    p.current = p.prefix;
}

// The caller holds the lock.
void pushPromptLine(PromptState& p, const char* text) {
    startIfNeeded(p);
    // From the oldest slot down, so that a line moves on before its place is overwritten; the line
    // in the last slot drops out.
    for (int k = kPromptHistoryLines - 1; k > 0; --k)
        p.history[k] = std::move(p.history[k - 1]);
    p.history[0] = std::move(p.current);
    p.current = p.prefix + (text ? text : "");
    // The command-line window's thread repaints it.
    if (plat::HWND w = cmdLineWindow.load())
        plat::postMessage(w, plat::WM_PAINT);
}

// A line whose text after the prefix is exactly "START" is not drawn.
bool hidden(const std::string& line, std::size_t prefixLength) {
    // A line can be shorter than the prefix when the prefix was changed after it, and compare
    // throws for a start past the end. With the prefix "> ", the line "> START" is hidden and ">
    // START x" is drawn.
    return line.size() >= prefixLength && line.compare(prefixLength, std::string::npos, "START") == 0;
}

} // namespace

void setPromptPrefix(const char* text) {
    PromptState& p = prompts();
    std::string prefix = text ? std::string(text) : defaultPrefix();
    std::lock_guard<std::mutex> g(p.lock);
    // Must come before the new prefix is stored: a later first use would otherwise put the default
    // back over it.
    startIfNeeded(p);
    p.prefix = std::move(prefix);
}

void showPrompt(const char* text) {
    PromptState& p = prompts();
    std::lock_guard<std::mutex> g(p.lock);
    pushPromptLine(p, text);
}

void showPromptNoPrefix(const char* text) {
    setPromptPrefix("");
    showPrompt(text);
}

void appendPrompt(const char* text) {
    PromptState& p = prompts();
    std::lock_guard<std::mutex> g(p.lock);
    startIfNeeded(p);
    p.current = p.current.value_or("") + (text ? text : "");
}

PromptSnapshot promptSnapshot() {
    PromptState& p = prompts();
    std::lock_guard<std::mutex> g(p.lock);
    startIfNeeded(p);
    return {p.prefix, p.current.value_or(""), p.history};
}

void resetPromptHistory() {
    PromptState& p = prompts();
    std::lock_guard<std::mutex> g(p.lock);
    p.started = false;
    p.history = {};
    startIfNeeded(p);
}

void paintPromptHistory(plat::CDC& dc, const plat::RECT& client) {
    PromptState& p = prompts();
    std::lock_guard<std::mutex> g(p.lock);
    startIfNeeded(p);
    std::size_t n = p.prefix.size();
    plat::TEXTMETRIC tm;
    dc.GetTextMetrics(tm);
    dc.SetTextAlign(plat::TA_BOTTOM);
    int x = client.left + tm.tmAveCharWidth;
    int row = tm.tmHeight + tm.tmExternalLeading;
    // Text is placed by its bottom edge. With a row of 16 and a bottom of 400, y starts at 64, the
    // oldest line lands on 80, the newest earlier one on 384 and the current line on 400.
    int y = client.bottom - (kPromptHistoryLines + 1) * row;
    for (int k = kPromptHistoryLines - 1; k >= 0; --k) {
        // Advanced before the tests below, so an unset or hidden line leaves its row empty and the
        // others keep their places.
        y += row;
        const std::optional<std::string>& line = p.history[k];
        if (!line || y < client.top || hidden(*line, n))
            continue;
        dc.TextOut(x, y, *line);
    }
    dc.MoveTo(client.left, y + tm.tmExternalLeading);
    dc.LineTo(client.right, y + tm.tmExternalLeading);
    if (p.current && !hidden(*p.current, n))
        dc.TextOut(x, y + row, *p.current);
}

void runCommand(std::uint32_t n) {
    runCommand(n, StrCommand::command);
}

void runCommand(std::uint32_t n, CommandFrameFn frame) {
    PromptState& p = prompts();
    if (!hostBusy) {
        std::lock_guard<std::mutex> g(p.lock);
        pushPromptLine(p, "");
    }
    // Called without the lock, which is not recursive, so that the command can show prompts
    // itself.
    frame(n);
    if (!hostBusy) {
        std::lock_guard<std::mutex> g(p.lock);
        pushPromptLine(p, "");
    }
}

extern "C" void alt_prompt(const char* text) {
    showPrompt(text);
}
