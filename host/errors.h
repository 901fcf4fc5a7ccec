#pragma once
// The companion's common reports: the assertion box of internal checks, the
// internal-error box of the menu-string runner, the system-error box, the
// module-load error box, and the loaders of numbered texts of the resource
// module. Boxes go through the headless message box (platform/msgbox).
//
// A text or caption argument may be a string id instead of a text: a value
// below 0x10000 (not 0) names a text of the resource module (ResId makes one).

#include "platform/msgbox/msgbox.h"

#include <cstdint>
#include <ctime>
#include <string>

// A string id passed where a text is expected.
inline const char* ResId(unsigned id) {
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id));
}
// True when `text` is a string id rather than a text.
inline bool IsResId(const char* text) {
    auto v = reinterpret_cast<std::uintptr_t>(text);
    return v != 0 && v < 0x10000;
}

// Shows the assertion box ("Assertion Failed !") naming the application,
// source file, line, function, the reporting code's modification and build
// dates and the toolchain; returns 0 and the caller goes on. `buildTime` is
// the caller's __TIME__ (or a string id).
int ReportAssertion(const char* sourceFile, int line, const char* buildTime, const char* functionName);

// The box of the menu-string runner when a command run fails with an
// exception: `line` and `buildTimestamp` are the runner's __LINE__ and __TIMESTAMP__.
int InternalErrorBox(int line, const char* buildTimestamp);

// System-error box: `text` (null: "%s") is a format whose one %s receives the
// system's message for `errorCode` (0: the thread's last error, errno), or
// "[%04X]" with the code when the system has none. A null caption stays null
// (the system's default). AutoCAD's main window is disabled meanwhile.
// Further arguments are the system message's inserts (our messages have none).
int ErrorBox(std::uint64_t owner, const char* text, const char* caption, int errorCode, unsigned boxType,
             ...);

// "Cannot load module" box: string 108 with the module name (shown as text
// even when it holds "%") and the system message of the last error, owner
// AutoCAD's main window, no caption.
int ModuleLoadErrorBox(const char* moduleName, unsigned boxType);

// The system's message for an error code (errno values), empty when it has none.
std::string SystemErrorText(int errorCode);

// String `id` of the resource module as a copy to free with free(), or null.
char* LoadResText(unsigned id);
// String `id` of the current resource module (at most 1023 bytes), empty when missing.
std::string LoadResCString(unsigned id);
// String `id` of the companion's own resource module (the one current when the
// menu engine started), as LoadResCString: a box of the companion's shown while
// a module's resources are current keeps its texts. The current module's
// while none is known.
std::string OwnResCString(unsigned id);

// Formats into a caller's buffer of 1024 bytes (cut to 1023 and a NUL).
int FormatText1024(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Dates as the variant date type: days since 30 December 1899, the time as
// the fraction. DateFromText parses a US English date text ("Mon Dec 12
// 18:30:00 2026", "Dec 12 2026 18:30:00", "12/12/2026", optional time);
// false for a text that does not parse or a date outside -657434..2958465.
bool DateFromText(double& date, const char* text);
// The date as text in the user's form ("12.12.2026 18:30:00"); empty when invalid.
std::string DateToText(double date);
