#pragma once
// The typed command sender: builds a command text from typed values, hands
// it to the CAD over the CAD channel (host/cad_channel.h: as plain text over
// the command line, or as a paused macro through the host link) and waits
// until the CAD has worked through it, learning that from the environment
// values of the menu-command engine (host/menuwork.h). Also the collect mode
// that gathers texts to go out in front of or behind the next send, and the
// exported menu-string runner.
//
// Texts are code page 1250.

#include "host/bridge.h"
#include "host/cad_channel.h"
#include "menu_eval/menu_eval.h"
#include "platform/sync/waitable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- command texts

// Terminators of acltCommand's value list.
enum : int {
    acltEnd = 5000,           // tail, cancel characters, normal wait
    acltNoWait = 5200,        // no tail, no wait: 5100 once handed over
    acltNoCancel = 5201,      // tail, no cancel characters
    acltWaitForever = 5202,   // as 5000, but unpaused texts wait without time-outs
    acltPausedNoCancel = 5203 // always the paused-macro path, no cancel characters
};
// Flags of a value type.
inline constexpr int acltAlwaysNewline = 0x8000; // a string is always followed by a newline
inline constexpr int acltNeverNewline = 0x4000;  // a string is never followed by a newline

// A real as the command line gets it: 16 significant digits, fixed notation
// from 0.1 up to 16 digits before the point (and for 0), else exponent
// notation with a sign and three digits; trailing zeros of the fraction are
// dropped while the point stays ("2.", "0.5", "5.e-002", "1.e+017").
std::string FormatAcltReal(double value);

// Tails that tell the engine the CAD got through a send.
inline constexpr const char* acltTail = "'_.SETENV\nMS_MNBS\n0\n";
inline constexpr const char* acltPausedTail =
    "'_.SETENV\nMS_EXIT\n$M=$(GETVAR,CMDACTIVE)\n'_.SETENV\nMS_MNBS\n0\n";
// The menu macro that runs a paused text stored in MS_CMD.
inline constexpr const char* acltValueMacro = "$M=$(GETENV,MS_CMD)^Z";
// A paused text may have at most this many parts (98 pauses).
inline constexpr int acltMaxMacroParts = 99;

// Splits a paused text at its pauses ("\"): writes MS_CMD (the whole text)
// and MS_CMD1.. (the parts) and builds the macro name and the menu macro
// that runs the parts with a pause between them. Gives the number of parts,
// or -1 (nothing written, an error box shown) when there are too many.
int BuildPauseMacro(const std::string& text, std::string& name, std::string& menuMacro,
                    std::string& valueMacro);

// Sends typed values, ended by a terminator:
//   5001, 5004 double; 5002, 5009 const double* (two or three values);
//   5003 int (as short); 5010 int; 5005 const char*; flags 0x8000, 0x4000.
// Gives 5100 done, -5001 error or cancelled, -5002 cancelled while running,
// -5003 unsupported value type (nothing sent), -5004 failed.
int acltCommand(int type, ...);
// A text (or a string id of the resource module): empty gives 5100 without
// sending; a trailing newline or blank is dropped and the text always gets
// its newline; otherwise a plain string item.
int acltCommandString(const char* text, int terminator);

// Collect mode: 0 send; below 0 collect in front of the next send; above 0 behind it.
int SetCollectMode(int mode); // gives the previous mode
// Appends to the collected text behind (true) or in front (false); null frees both.
void AppendPendingCommand(const char* text, bool behind);

// Waits for one object while dispatching the calling thread's messages;
// INFINITE for no time-out. Gives 0 (signalled), 0x80, 0xC0 or 0x102 (time-out).
std::uint32_t WaitWithMessages(plat::Waitable& object, std::uint32_t timeoutMs);

// ---- menu strings

// The evaluator of menu strings with the CAD's system variables (host link)
// and environment values (registry).
class dieselCompilerLT : public dieselCompiler {
  public:
    std::string getVar(const std::string& name) override;
    std::string getEnv(const std::string& name) override;
};
