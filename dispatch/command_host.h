#pragma once
// The command host: the number of the command being run and the prompt
// history that the command-line window shows (twenty earlier lines, a rule,
// the current line; each line is the prompt prefix followed by a text).
// The prompt state is shared by the main thread (commands, the dispatcher),
// the WATCH thread (status prompts) and the command-line window's thread
// (painting); every operation takes the prompt lock for its whole body.

#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr unsigned kDefaultPromptPrefixText = 1100;
inline constexpr int kPromptHistoryLines = 20;

// The prefix for lines started from now on; null: text 1100 of the resource library.
void setPromptPrefix(const char* text);
// Starts a new current line: prefix + text (the old one moves into the history).
void showPrompt(const char* text);
// The same with an empty prefix, which stays for later lines.
void showPromptNoPrefix(const char* text);
// Extends the current line (null adds nothing); shown with the next repaint.
void appendPrompt(const char* text);

// What the window shows: the current line and the history, newest first (unset entries empty).
struct PromptSnapshot {
    std::string prefix;
    std::string currentLine;
    std::array<std::optional<std::string>, kPromptHistoryLines> history;
};
PromptSnapshot promptSnapshot();
// Back to the start: the default prefix alone as the current line, no history.
void resetPromptHistory();

// Paints the history into `dc` (font and transparent background already
// selected) within `client`: the oldest line highest, a rule, the current
// line on the bottom edge. Lines whose text after the prefix is exactly
// "START" are not drawn; rows above the client area are skipped.
void paintPromptHistory(plat::CDC& dc, const plat::RECT& client);

// Runs command `n` in the command frame (StrCommand::command): a fresh prompt
// line before and after it when no command was running (the host was not busy).
void runCommand(std::uint32_t n);
// The same with `frame` in place of the command frame: a parameter, not a
// setting, so the dispatcher's own tests see the numbers it would run.
using CommandFrameFn = void (*)(std::uint32_t commandNumber);
void runCommand(std::uint32_t n, CommandFrameFn frame);
