// Built-in functions of the menu-string evaluator, with their number reading
// and formatting (C locale throughout).
#include "menu_eval/menu_eval.h"

#include "platform/fs/path.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <vector>

namespace {

constexpr double kEpsilon = 2.220446049250313e-16; // 2^-52, an absolute tolerance
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// Longer values could never fit the largest result buffer.
constexpr int kMaxDecimals = int(dieselCompiler::compiledSize);
// EVAL inside EVAL beyond this depth gives the error text.
constexpr int kMaxEvalNesting = 16;

using Args = std::span<const std::string>;
using Value = std::optional<std::string>; // nullopt: a rejected argument

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isCSpace(char c) {
    // The range covers tab, line feed, vertical tab, form feed and carriage return, the set
    // isspace takes in the C locale. It is skipped before a number, while the narrower isBlank
    // judges what follows one.
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// An argument is rejected when the text after its number holds a blank.
bool restAccepted(std::string_view rest) {
    // "1x" therefore still reads as 1, while "1 " makes the whole call fail.
    for (char c : rest)
        if (isBlank(c))
            return false;
    return true;
}

// The leading decimal real of `s` as the C library reads it; 0 without one.
std::optional<double> readReal(const std::string& s) {
    // Created once and kept for the life of the process, so that the decimal separator stays a
    // point whatever locale the host has set.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    std::size_t i = 0;
    while (i < s.size() && isCSpace(s[i]))
        ++i;
    // The sign belongs to the text handed to strtod_l, so its position is kept while i moves on to
    // look for a "0x" prefix.
    std::size_t numStart = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    double value = 0;
    std::size_t end = 0; // 0: no number, the rest is the whole text
    // strtod_l would take the prefix as a hexadecimal number, so this form has to be caught before
    // the call.
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        // Decimal only: "0x1A" reads as 0 followed by "x1A".
        value = s[numStart] == '-' ? -0.0 : 0.0;
        end = i + 1;
    } else {
        char* stop = nullptr;
        // Exponents as well as "inf" and "nan" are accepted here, so callers can receive values
        // that are not finite.
        value = strtod_l(s.c_str() + numStart, &stop, cLocale);
        std::size_t stopAt = std::size_t(stop - s.c_str());
        if (stopAt > numStart)
            end = stopAt;
        else
            value = 0;
    }
    // Without a number the leading blanks are judged too: " 1" reads as 1 and "abc" as 0, but " x"
    // is rejected.
    if (!restAccepted(std::string_view(s).substr(end)))
        return std::nullopt;
    return value;
}

// The leading base-10 integer of `s` as strtol reads it, within 32 bits.
std::optional<int> readInt(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && isCSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long v = 0;
    std::size_t digits = i;
    while (i < s.size() && isDigit(s[i])) {
        // Further digits are skipped once v passes this bound. By then it is far outside the int
        // range, so the saturation below still applies and the multiplication cannot overflow.
        if (v <= LLONG_MAX / 100)
            v = v * 10 + (s[i] - '0');
        ++i;
    }
    // A sign without digits is no number, so "-" gives 0. For "1.9" the number ends before the
    // point and the result is 1.
    std::size_t end = i > digits ? i : 0;
    if (!restAccepted(std::string_view(s).substr(end)))
        return std::nullopt;
    if (end == 0)
        return 0;
    if (negative)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX; // strtol saturates
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

// Truncation to int as the x86 conversion does it: out of range (and NaN)
// gives INT_MIN instead of undefined behaviour.
int truncToInt(double v) {
    // The test is negated so that NaN, which fails both comparisons, also lands here. The bounds
    // lie one outside the int range because 2147483647.9 still truncates to a valid int.
    if (!(v > double(INT_MIN) - 1.0 && v < double(INT_MAX) + 1.0))
        return INT_MIN;
    return int(v);
}

std::string intText(long long v) {
    // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of
    // room.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// "%.*f".
std::string fixedText(double v, int decimals) {
    // A precision argument may be as large as INT_MAX, and the buffer below is sized from it.
    // Callers pass no negative count.
    if (decimals > kMaxDecimals)
        decimals = kMaxDecimals;
    // The largest double has 309 digits before the point; the 340 extra places hold these with the
    // sign and the point.
    std::string buf(std::size_t(decimals) + 340, '\0');
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    buf.resize(std::size_t(r.ptr - buf.data()));
    return buf;
}

// Trailing zeros, then a trailing point, removed.
void trimZeros(std::string& s) {
    // The text must contain a decimal point, or significant zeros would go: "100" would become
    // "1". Callers therefore trim only after asking for at least one decimal.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
}

// The form of arithmetic results: "%.8f" without trailing zeros and point.
std::string numberText(double v) {
    // A third gives "0.33333333", and 2.50000000 is trimmed to "2.5". A tiny negative value such
    // as -0.000000001 keeps its sign and prints as "-0".
    std::string s = fixedText(v, 8);
    trimZeros(s);
    return s;
}

// All arguments as reals; nullopt when one is rejected.
std::optional<std::vector<double>> reals(Args args) {
    std::vector<double> v;
    for (const auto& a : args) {
        auto r = readReal(a);
        if (!r)
            return std::nullopt;
        v.push_back(*r);
    }
    return v;
}

std::optional<std::vector<int>> ints(Args args) {
    std::vector<int> v;
    for (const auto& a : args) {
        auto r = readInt(a);
        if (!r)
            return std::nullopt;
        v.push_back(*r);
    }
    return v;
}

enum class Op { Add, Sub, Mul, Div };

// Folds the arguments from left to right, so $(-,10,3,2) gives (10 - 3) - 2 = 5. One argument
// comes back unchanged for every operator: $(-,5) is 5. The first element is read unchecked,
// relying on the minimum count in kBuiltins.
Value arithmetic(Args args, Op op) {
    auto v = reals(args);
    if (!v)
        return std::nullopt;
    double acc = (*v)[0];
    for (std::size_t i = 1; i < v->size(); ++i) {
        double x = (*v)[i];
        switch (op) {
        case Op::Add:
            acc += x;
            break;
        case Op::Sub:
            acc -= x;
            break;
        case Op::Mul:
            acc *= x;
            break;
        case Op::Div:
            acc /= x;
            break; // by zero: the printed infinite value
        }
    }
    return numberText(acc);
}

// Needs two arguments, which the table guarantees, and hands them to the test in the order
// written.
template <class Test> Value compare(Args args, Test test) {
    auto v = reals(args);
    if (!v)
        return std::nullopt;
    return std::string(test((*v)[0], (*v)[1]) ? "1" : "0");
}

enum class Bit { And, Or, Xor };

Value bitwise(Args args, Bit op) {
    auto v = ints(args);
    if (!v)
        return std::nullopt;
    // The start value is the neutral one: all bits set for And, none for Or and Xor. $(AND,12,10)
    // runs -1 & 12 = 12, then 12 & 10 = 8.
    int acc = op == Bit::And ? -1 : 0;
    for (int x : *v)
        acc = op == Bit::And ? (acc & x) : op == Bit::Or ? (acc | x) : (acc ^ x);
    return intText(acc);
}

// The condition is read as an integer, so "0.5" counts as 0 and selects the third argument. If
// that is absent the result is an empty text, not the error.
Value fnIf(Args args) {
    auto cond = readInt(args[0]);
    if (!cond)
        return std::nullopt;
    if (*cond != 0)
        return args[1];
    return args.size() > 2 ? args[2] : std::string();
}

Value fnNth(Args args) {
    auto i = readInt(args[0]);
    if (!i)
        return std::nullopt;
    // Elements count from 0 behind the index argument: with $(NTH,1,a,b,c) the size is 5 and
    // args[2], "b", is returned. An index past the end gives an empty text.
    if (*i < 0 || std::size_t(*i) >= args.size() - 1)
        return std::string();
    return args[std::size_t(*i) + 1];
}

Value fnIndex(Args args) {
    auto i = readInt(args[0]);
    if (!i)
        return std::nullopt;
    if (*i < 0)
        return std::string();
    // The remaining arguments form one run of comma-separated elements.
    int n = 0;
    // The count n runs on from one argument to the next. With index 2, "a" is element 0 and a
    // following "x,y,z" supplies elements 1 to 3, so "y" is returned. An empty argument counts as
    // one empty element.
    for (std::size_t a = 1; a < args.size(); ++a) {
        std::string_view s = args[a];
        std::size_t start = 0;
        for (;;) {
            std::size_t comma = s.find(',', start);
            std::string_view element =
                s.substr(start, comma == std::string_view::npos ? s.npos : comma - start);
            if (n++ == *i)
                return std::string(element);
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
    }
    return std::string();
}

Value fnSubstr(Args args) {
    auto start = readInt(args[1]);
    if (!start)
        return std::nullopt;
    std::optional<int> length;
    if (args.size() > 2) {
        length = readInt(args[2]);
        if (!length)
            return std::nullopt;
    }
    const std::string& s = args[0];
    // Positions count from 0. A start below 0 or beyond the end falls back to 0, which also keeps
    // substr from throwing: "abc" from 5 gives "abc", but from 3, exactly its size, an empty text.
    std::size_t from = *start < 0 || std::size_t(*start) > s.size() ? 0 : std::size_t(*start);
    if (!length)
        return s.substr(from);
    if (*length < 0)
        return std::string();
    return s.substr(from, std::size_t(*length));
}

// Reads an optional integer argument: empty gives `fallback`; outside
// [low, high] is rejected.
std::optional<int> intOption(Args args, std::size_t index, int fallback, int low, int high) {
    if (index >= args.size() || args[index].empty())
        return fallback;
    // A text without digits reads as 0 and passes if 0 lies in the range; a lone blank is
    // rejected.
    auto v = readInt(args[index]);
    if (!v || *v < low || *v > high)
        return std::nullopt;
    return v;
}

Value fnRtos(Args args) {
    auto value = readReal(args[0]);
    if (!value)
        return std::nullopt;
    // The mode is checked but not used: values print as decimals.
    if (!intOption(args, 1, 0, 0, 5))
        return std::nullopt;
    // There is no upper limit here because fixedText caps the number of decimals.
    auto precision = intOption(args, 2, 8, 0, INT_MAX);
    if (!precision)
        return std::nullopt;
    return fixedText(*value, *precision);
}

const char* const kQuadrant[4] = {"E", "N", "W", "S"};

std::string angleText(double angle, int mode, int precision) {
    // fmod keeps the sign, so -1 stays -1, and 7 becomes about 0.7168. An infinite angle turns
    // into NaN, which truncToInt later maps to INT_MIN.
    angle = std::fmod(angle, kTwoPi);
    switch (mode) {
    case 0: {
        std::string s = fixedText(angle * 180.0 / kPi, precision);
        // With no decimals there is no point, and trimming would turn "180" into "18".
        if (precision >= 1)
            trimZeros(s);
        return s;
    }
    case 1: {
        // For 1 radian deg is about 57.2958, so d is 57; the fraction times 60 gives 17.7468
        // minutes, so m is 17, and its fraction leaves 44.81 seconds.
        double deg = angle * 180.0 / kPi;
        int d = truncToInt(deg);
        double minutes = (deg - std::floor(deg)) * 60.0;
        int m = truncToInt(minutes);
        double seconds = (minutes - std::floor(minutes)) * 60.0;
        std::string s = intText(d) + "d" + intText(m) + "'";
        if (precision <= 2)
            return s;
        // Precision 3 and 4 print whole seconds; from 5 on, precision - 4 decimals are kept, so 6
        // gives "44.81".
        std::string sec = fixedText(seconds, precision - 4 > 0 ? precision - 4 : 0);
        if (precision >= 5)
            trimZeros(sec);
        return s + sec + "\"";
    }
    case 2:
        return fixedText(angle * 200.0 / kPi, precision) + "g";
    case 3:
        return fixedText(angle, precision) + "r";
    default: {
        // Index of the quarter turn; the mask keeps it within kQuadrant even when truncToInt
        // returns INT_MIN.
        int q = truncToInt(angle / (kPi / 2)) & 3;
        // For 4 radians q is 2 and rest is 0.858407. The bearing is then 1.570796 - 0.858407 =
        // 0.712389, printed as "S 40d49'1\" W" at precision 4.
        double rest = angle - q * (kPi / 2);
        if (rest >= -kEpsilon && rest <= kEpsilon)
            return kQuadrant[q];
        // The CAD goes through "%16f" text here; keep its rounding to 6 decimals.
        double bearing = readReal(fixedText(kPi / 2 - rest, 6)).value_or(0.0);
        // The recursion goes one level deep, since mode 1 never calls back.
        return std::string(kQuadrant[(q + 1) & 3]) + " " + angleText(bearing, 1, precision) + " " +
               kQuadrant[q];
    }
    }
}

Value fnAngtos(Args args) {
    auto angle = readReal(args[0]);
    if (!angle)
        return std::nullopt;
    // The limit of 4 is what lets the default case of angleText stand for mode 4.
    auto mode = intOption(args, 1, 0, 0, 4);
    if (!mode)
        return std::nullopt;
    auto precision = intOption(args, 2, 8, 0, INT_MAX);
    if (!precision)
        return std::nullopt;
    return angleText(*angle, *mode, *precision);
}

struct Builtin {
    const char* name;
    std::size_t minArgs;
    std::size_t maxArgs; // 0: no limit
    int id;
};

// These ids link a table row to its case in callFunction. The table is searched by name and not
// indexed by id, so the two orders need not agree.
enum : int {
    fAdd,
    fSub,
    fMul,
    fDiv,
    fEq,
    fLt,
    fGt,
    fLe,
    fGe,
    fNe,
    fAnd,
    fOr,
    fXor,
    fEqText,
    fIf,
    fNth,
    fIndex,
    fStrlen,
    fUpper,
    fSubstr,
    fRtos,
    fAngtos,
    fEval,
    fGetvar,
    fGetenv
};

// The minimum counts are preconditions of the functions above, which index their arguments without
// checking. A new row also needs a case in callFunction, or it yields the error text.
constexpr Builtin kBuiltins[] = {
    {"+", 1, 0, fAdd},         {"-", 1, 0, fSub},         {"*", 1, 0, fMul},       {"/", 1, 0, fDiv},
    {"=", 2, 2, fEq},          {"<", 2, 2, fLt},          {">", 2, 2, fGt},        {"<=", 2, 2, fLe},
    {">=", 2, 2, fGe},         {"!=", 2, 2, fNe},         {"AND", 1, 0, fAnd},     {"OR", 1, 0, fOr},
    {"XOR", 1, 0, fXor},       {"EQ", 2, 2, fEqText},     {"IF", 2, 3, fIf},       {"NTH", 1, 0, fNth},
    {"INDEX", 1, 0, fIndex},   {"STRLEN", 1, 1, fStrlen}, {"UPPER", 1, 1, fUpper}, {"SUBSTR", 2, 3, fSubstr},
    {"RTOS", 1, 3, fRtos},     {"ANGTOS", 1, 3, fAngtos}, {"EVAL", 1, 1, fEval},   {"GETVAR", 1, 1, fGetvar},
    {"GETENV", 1, 1, fGetenv},
};

} // namespace

// Finds the row by name, checks the argument count, then runs the matching case. Failures come
// back as text in the result, not as exceptions.
std::string dieselCompiler::callFunction(std::string_view name, std::span<const std::string> args) {
    const Builtin* fn = nullptr;
    for (const auto& b : kBuiltins)
        if (plat::fs::equalsNoCase(name, b.name))
            fn = &b;
    // An unknown name is echoed as the caller spelled it. The backslash keeps the characters from
    // forming a trigraph, which older C++ standards replace by a bracket.
    if (!fn)
        return "$(" + std::string(name) + ",?\?)";
    const std::string error = "$(" + std::string(fn->name) + ")??";
    if (args.size() < fn->minArgs || (fn->maxArgs && args.size() > fn->maxArgs))
        return error;

    Value v;
    switch (fn->id) {
    case fAdd:
        v = arithmetic(args, Op::Add);
        break;
    case fSub:
        v = arithmetic(args, Op::Sub);
        break;
    case fMul:
        v = arithmetic(args, Op::Mul);
        break;
    case fDiv:
        v = arithmetic(args, Op::Div);
        break;
    case fEq:
        // The tolerance is absolute: 1 and 1.0000000000000002 are equal, 1 and 1.000001 are not.
        // For magnitudes above 4 it is lost in rounding and the comparison is exact.
        v = compare(args, [](double a, double b) { return b - kEpsilon <= a && a <= b + kEpsilon; });
        break;
    case fLt:
        // No tolerance applies here, so 1 and 1.0000000000000002 satisfy both "=" and "<".
        v = compare(args, [](double a, double b) { return a < b; });
        break;
    case fGt:
        v = compare(args, [](double a, double b) { return a > b; });
        break;
    case fLe:
        v = compare(args, [](double a, double b) { return a <= b + kEpsilon; });
        break;
    case fGe:
        v = compare(args, [](double a, double b) { return a >= b - kEpsilon; });
        break;
    case fNe:
        v = compare(args, [](double a, double b) { return a < b - kEpsilon || a > b + kEpsilon; });
        break;
    case fAnd:
        v = bitwise(args, Bit::And);
        break;
    case fOr:
        v = bitwise(args, Bit::Or);
        break;
    case fXor:
        v = bitwise(args, Bit::Xor);
        break;
    case fEqText:
        v = std::string(plat::fs::equalsNoCase(args[0], args[1]) ? "1" : "0");
        break;
    case fIf:
        v = fnIf(args);
        break;
    case fNth:
        v = fnNth(args);
        break;
    case fIndex:
        v = fnIndex(args);
        break;
    case fStrlen:
        v = intText(static_cast<long long>(args[0].size()));
        break;
    case fUpper:
        v = plat::fs::upperCase(args[0]);
        break;
    case fSubstr:
        v = fnSubstr(args);
        break;
    case fRtos:
        v = fnRtos(args);
        break;
    case fAngtos:
        v = fnAngtos(args);
        break;
    case fEval: {
        // Leaving v empty produces the error text. The counter is a member because the recursion
        // runs through expand and back into this function.
        if (evalNesting_ >= kMaxEvalNesting)
            break;
        ++evalNesting_;
        std::string out;
        expand(args[0], out, expandEvaluate, evalSize);
        --evalNesting_;
        v = std::move(out);
        break;
    }
    case fGetvar:
        v = getVar(args[0]);
        break;
    case fGetenv:
        v = getEnv(args[0]);
        break;
    }
    // An empty string is a valid result and is returned as such; only nullopt becomes the error
    // text.
    return v ? std::move(*v) : error;
}
