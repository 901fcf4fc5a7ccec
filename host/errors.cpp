/*
 * Builds the texts of the companion's error boxes and shows them, and converts dates between text
 * and day numbers. The boxes resolve their text arguments through textArg, which loads string ids
 * from the current resource module, and fill in the "%s" places with formatTexts instead of
 * printf, so a foreign text cannot act as a format. ModuleLoadErrorBox prepares a format and hands
 * it on to ErrorBox; both depend on errno being saved before anything else runs. The assertion box
 * uses the date functions to show build times in the user's form, and falls back to the raw text
 * when one does not parse.
 */
#include "host/errors.h"

#include "host/host_lookup.h"
#include "host/menuwork.h"
#include "platform/module/module.h"
#include "platform/resource/resource_module.h"
#include "platform/text/ascii.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <strings.h>
#include <vector>

namespace {

constexpr unsigned kModuleLoadText = 108;

// Formats `format` with text arguments: each "%s" takes the next argument,
// "%%" gives "%", and every other "%" sequence stays as written, so a text
// from outside can never make the formatter read what was not passed.
std::string formatTexts(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    auto arg = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '%' && i + 1 < format.size()) {
            char d = format[i + 1];
            if (d == '%') {
                out += '%';
                ++i;
                continue;
            }
            // An inserted argument is not scanned again. Once the arguments run out a further "%s"
            // stays as text: "100%% %d: %s %s" with one argument "x" gives "100% %d: x %s".
            if (d == 's' && arg != args.end()) {
                out += *arg++;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// A text argument: a string id is loaded from the resource module.
std::string textArg(const char* t, bool* present) {
    *present = t != nullptr;
    if (!t)
        return {};
    if (!IsResId(t))
        return t;
    // LoadResText hands over a malloc copy, freed below. An id without a text counts as not
    // present, just like a null argument, so the caller's default applies.
    char* s = LoadResText(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(t)));
    *present = s != nullptr;
    std::string r = s ? s : "";
    std::free(s);
    return r;
}

// ---- dates ----

constexpr double kMinDate = -657434.0, kMaxDate = 2958465.0;
// Lower case and three letters long, as lowerPrefixIndex compares them; the index plus 1 is the
// month number.
constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr const char* kWeekdays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long daysFromCivil(long y, unsigned m, unsigned d) {
    // The year is taken to start in March, so that the leap day is its last day. 12 Dec 2026: era
    // 5, yoe 26, doy 286, doe 9782, which gives 730485 + 9782 - 719468 = 20799.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * n + 2) / 5 is the number of days before month n counted from March: for December n is
    // 9, giving 275, and day 12 makes it 286.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same eras of 400 years (146097 days) and years starting
// in March.
void civilFromDays(long z, long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399; a plain division would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February end the March-based year, so they belong to the next calendar year.
    y += m <= 2;
}

// Subtracted to get from days since 1970 to a variant date, added for the way back: 20799 becomes
// 46368 for 12 Dec 2026.
constexpr long kVariantEpoch = -25569; // 1899-12-30 in days since 1970-01-01

// Has to pass before daysFromCivil is used, which would turn 29 Feb 2023 into 1 March without
// complaint.
bool validDay(long y, unsigned m, unsigned d) {
    if (m < 1 || m > 12 || d < 1)
        return false;
    static const unsigned len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= len[m - 1] + (m == 2 && leap);
}

// Only the first three letters count, so "December" matches "dec"; a shorter token matches
// nothing.
int lowerPrefixIndex(const std::string& tok, const char* const* names, int n) {
    if (tok.size() < 3)
        return -1;
    const std::string low = plat::text::asciiLower(tok);
    for (int i = 0; i < n; ++i)
        if (low.compare(0, 3, names[i]) == 0)
            return i;
    return -1;
}

// Also false for an empty text or a sign, so a negative number is not taken for a day or year.
bool allDigits(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The build time of this file, for the assertion box.
const char* const kThisFileTimestamp = __TIMESTAMP__;
const char* const kThisFileDate = __DATE__;

std::string showDate(const std::string& text, bool rearrange) {
    double d = 0;
    if (DateFromText(d, text.c_str()))
        return DateToText(d);
    // Helps when the first token is a weekday name that kWeekdays does not have: "Sob Dec 12
    // 18:30:05 2026" fails as it stands, while "12 Dec 18:30:05 2026" parses.
    if (rearrange) {
        // Drop the weekday and put the day in front of the month, then try again.
        std::vector<std::string> tok;
        size_t p = 0;
        while (p < text.size()) {
            size_t q = text.find(' ', p);
            if (q == std::string::npos)
                q = text.size();
            if (q > p)
                tok.push_back(text.substr(p, q - p));
            p = q + 1;
        }
        if (tok.size() >= 3) {
            std::string again = tok[2] + " " + tok[1];
            for (size_t i = 3; i < tok.size(); ++i)
                again += " " + tok[i];
            if (DateFromText(d, again.c_str()))
                return DateToText(d);
        }
    }
    return text;
}

} // namespace

// ---- texts ----

char* LoadResText(unsigned id) {
    plat::ResourceHandle h = plat::currentResourceModule();
    if (!h)
        return nullptr;
    auto t = h->text(id);
    if (!t)
        return nullptr;
    // Read into an 8192-character buffer, as the callers expect.
    std::string_view s = t->substr(0, 8191);
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
    return out;
}

namespace {

// String `id` of `h` (at most 1023 bytes), empty when there is none.
std::string resCString(plat::ResourceHandle h, unsigned id) {
    if (!h)
        return {};
    auto t = h->text(id);
    return t ? std::string(t->substr(0, 1023)) : std::string();
}

} // namespace

std::string LoadResCString(unsigned id) {
    return resCString(plat::currentResourceModule(), id);
}

std::string OwnResCString(unsigned id) {
    return resCString(resourceModule ? resourceModule : plat::currentResourceModule(), id);
}

int FormatText1024(char* buffer, const char* format, ...) {
    // The result is the length the whole text would have had, so a value above 1023 means that the
    // buffer holds a cut text.
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buffer, 1024, format, ap);
    va_end(ap);
    return n;
}

std::string SystemErrorText(int errorCode) {
    // Code 0 would otherwise give the system's text for success.
    if (errorCode <= 0)
        return {};
    char buf[512];
    // The GNU form of strerror_r may return a text of its own instead of filling `buf`, so only
    // the returned pointer is used.
    const char* s = strerror_r(errorCode, buf, sizeof buf);
    // glibc answers "Unknown error N" for codes it has no text for.
    if (!s || std::strncmp(s, "Unknown error", 13) == 0)
        return {};
    return s;
}

// ---- boxes ----

int ErrorBox(std::uint64_t owner, const char* text, const char* caption, int errorCode, unsigned boxType,
             ...) {
    // Read before the texts are loaded, as those calls may change errno.
    if (errorCode == 0)
        errorCode = errno;
    bool hasText = false, hasCaption = false;
    std::string format = textArg(text, &hasText);
    if (!hasText)
        format = "%s";
    std::string cap = textArg(caption, &hasCaption);
    std::string message = SystemErrorText(errorCode);
    if (message.empty()) {
        char hex[16];
        // At least four hex digits: 0x2AF9 shows as [2AF9], 5 as [0005].
        std::snprintf(hex, sizeof hex, "[%04X]", static_cast<unsigned>(errorCode));
        message = hex;
    }
    std::string shown = formatTexts(format, {message});
    plat::HWND acad = GetAcadWindow();
    // The handle is kept, so the window enabled after the box is the one disabled before it;
    // without a main window both steps are skipped.
    if (acad)
        plat::enableWindow(acad, false);
    int answer = plat::messageBox(owner, shown.c_str(), hasCaption ? cap.c_str() : nullptr, boxType);
    if (acad)
        plat::enableWindow(acad, true);
    return answer;
}

int ModuleLoadErrorBox(const char* moduleName, unsigned boxType) {
    // Saved first, since building the name and loading the text may overwrite errno before
    // ErrorBox gets it.
    int err = errno;
    std::string name = moduleName ? moduleName : "";
    // The name goes into a text that is used as a format once more: its "%" must stay text.
    std::string escaped;
    for (char c : name)
        escaped += c == '%' ? std::string("%%") : std::string(1, c);
    char* t = LoadResText(kModuleLoadText);
    std::string format = t ? t : "%s\n%s";
    std::free(t);
    // The first of two passes: it puts in the name and leaves a "%s" for ErrorBox to fill with the
    // system message. A name "50%s.vrx" goes in as "50%%s.vrx" and comes out of the second pass as
    // "50%s.vrx" again.
    std::string text = formatTexts(format, {escaped, "%s"});
    return ErrorBox(GetAcadWindow(), text.c_str(), nullptr, err, boxType);
}

int InternalErrorBox(int line, const char* buildTimestamp) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s - %s [ %i ] ( timestamp %s )", "acltRunMenuString", "menuwork", line,
                  buildTimestamp ? buildTimestamp : "");
    return plat::messageBox(0, text, "internal error", plat::MB_OK | plat::MB_ICONERROR);
}

int ReportAssertion(const char* sourceFile, int line, const char* buildTime, const char* functionName) {
    std::string app = plat::programPath().stem().string();
    if (app.empty())
        app = "<unknown application>";
    std::string modified = showDate(kThisFileTimestamp, true);
    bool hasTime = false;
    // The caller passes just a time, so the date joined to it is the build date of this file. A
    // time that does not parse is shown unchanged with that date.
    std::string compiledText = textArg(buildTime, &hasTime) + " " + kThisFileDate;
    std::string compiled = showDate(compiledText, false);
    std::string text = app + "\n" + (sourceFile ? sourceFile : "") + " (" + std::to_string(line) + ") " +
                       (functionName ? functionName : "") + "\n" + modified + " modified\n" + compiled +
                       " compiled\nCompiler: 17.0";
    text +=
        "\nPlease save information provided and report problem.\nProgram may be unstable or may crash, save "
        "your work as soon as You can.";
    // A pending quit message would close the box at once: hold it back until the box is gone.
    plat::MSG quit;
    bool quitPending = plat::peekMessage(quit, 0, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE);
    // Headless windows have no activation, so the box has no owner.
    plat::messageBox(0, text.c_str(), "Assertion Failed !",
                     plat::MB_OK | plat::MB_ICONERROR | plat::MB_TASKMODAL | plat::MB_SETFOREGROUND);
    // Posted again with its exit code, so the message loop still ends after the box.
    if (quitPending)
        plat::postQuitMessage(static_cast<int>(quit.wParam));
    return 0;
}

// ---- dates ----

bool DateFromText(double& date, const char* text) {
    // `date` is written only on success; after a false result it holds what it held before.
    if (!text)
        return false;
    std::vector<std::string> tok;
    std::string cur;
    // The terminating NUL is handled as a separator too, so that the last token is stored before
    // the loop ends.
    for (const char* p = text;; ++p) {
        char c = *p;
        if (c == ' ' || c == ',' || c == '\t' || c == '\0') {
            if (!cur.empty())
                tok.push_back(cur);
            cur.clear();
            if (!c)
                break;
        } else {
            cur += c;
        }
    }
    long y = -1;
    int mon = -1, day = -1;
    int hh = 0, mi = 0, ss = 0;
    std::vector<long> numbers;
    for (const auto& t : tok) {
        if (t.find(':') != std::string::npos) {
            // Hours and minutes are required; missing seconds stay 0.
            if (std::sscanf(t.c_str(), "%d:%d:%d", &hh, &mi, &ss) < 2)
                return false;
            if (hh < 0 || hh > 23 || mi < 0 || mi > 59 || ss < 0 || ss > 59)
                return false;
        } else if (t.find('/') != std::string::npos) {
            int m = 0, d = 0, yy = 0;
            char extra;
            // The extra %c catches anything behind the year: "12/31/1899x" reads four fields and
            // is refused.
            if (std::sscanf(t.c_str(), "%d/%d/%d%c", &m, &d, &yy, &extra) != 3)
                return false;
            mon = m;
            day = d;
            y = yy;
        } else if (allDigits(t)) {
            // Kept until all tokens are read, because a number's meaning depends on the others.
            numbers.push_back(std::strtol(t.c_str(), nullptr, 10));
        } else if (int m = lowerPrefixIndex(t, kMonths, 12); m >= 0) {
            mon = m + 1;
        } else if (lowerPrefixIndex(t, kWeekdays, 7) < 0) {
            return false;
        }
    }
    if (!numbers.empty()) {
        // With a month name: the day and the year, in either order.
        if (day >= 0 || numbers.size() != 2)
            return false;
        // "12 2026" and "2026 12" both give day 12 of 2026. When both numbers are at most 31, the
        // first is the day.
        bool dayFirst = numbers[0] <= 31;
        day = static_cast<int>(dayFirst ? numbers[0] : numbers[1]);
        y = dayFirst ? numbers[1] : numbers[0];
    }
    if (mon < 0 || day < 0 || y < 0)
        return false;
    // Two-digit years cover 1930 to 2029: 29 becomes 2029, 30 becomes 1930.
    if (y < 100)
        y += y < 30 ? 2000 : 1900;
    if (!validDay(y, static_cast<unsigned>(mon), static_cast<unsigned>(day)))
        return false;
    double days = static_cast<double>(
        daysFromCivil(y, static_cast<unsigned>(mon), static_cast<unsigned>(day)) - kVariantEpoch);
    double frac = (hh * 3600 + mi * 60 + ss) / 86400.0;
    if (days < kMinDate || days > kMaxDate)
        return false; // the day decides; its time may follow
    // Before the epoch the day part is negative but the time still counts forward, so it is added
    // to the magnitude: 29 Dec 1899 6:00 is day -1 with 0.25, stored as -1.25.
    double v = days >= 0 ? days + frac : days - frac;
    date = v;
    return true;
}

std::string DateToText(double date) {
    // Written as a negation so that NaN, for which both comparisons are false, gives an empty text
    // too. The margin of 1 lets in times on the first and last day.
    if (!(date > kMinDate - 1 && date < kMaxDate + 1))
        return {};
    double whole = std::trunc(date);
    double frac = std::fabs(date - whole);
    // Rounded, not cut: a fraction such as 66605 / 86400 (18:30:05) may come back slightly too
    // small and would lose a second.
    long secs = std::lround(frac * 86400.0);
    long days = static_cast<long>(whole);
    if (secs >= 86400) {
        secs -= 86400;
        days += date >= 0 ? 1 : -1;
    }
    long y;
    unsigned m, d;
    civilFromDays(days + kVariantEpoch, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u.%u.%ld %ld:%02ld:%02ld", d, m, y, secs / 3600, secs / 60 % 60,
                  secs % 60);
    return buf;
}
