/*
 * Checks the number readers and the formatter through tables of texts and expected values. An
 * empty expected value stands for a refusal, so accepted and refused inputs share one loop. The
 * cases cover the grammar, closed ranges, a process locale with a decimal comma, the place where a
 * leading number stops, and the round trip through text. The loops name the failing text in the
 * trace and compare presence before value.
 */
#include "platform/text/number.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using plat::text::NumberRange;
using plat::text::parseNumber;

// With no value the text must be refused, which differs from reading as 0.
struct NumberCase {
    const char* text;
    std::optional<double> value;
};

TEST(NumberReader, ReadsPointAndCommaAndRefusesWhatIsNotAFiniteNumber) {
    // Overflow and underflow are treated differently: "1e999" has no finite double and is refused,
    // while "1e-999" is accepted as 0.
    const NumberCase cases[] = {
        {"2.8", 2.8},      {"2,8", 2.8},     {" -22,5 ", -22.5}, {"+1", 1.0},       {"1e3", 1000.0},
        {"1,5E-2", 0.015}, {".5", 0.5},      {"5.", 5.0},        {"0", 0.0},        {"1e-999", 0.0},
        {"nan", {}},       {"NaN", {}},      {"inf", {}},        {"-Infinity", {}}, {"1e999", {}},
        {"-1e999", {}},    {"0x1p9999", {}}, {"0x10", {}},       {"", {}},          {"   ", {}},
        {"abc", {}},       {"12abc", {}},    {"1,2,3", {}},      {"1.2.3", {}},     {"1 2", {}},
        {"e5", {}},        {"1e", {}},       {"-", {}},          {",", {}},         {"1e+", {}},
        {"--1", {}},       {"1..2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = parseNumber(c.text);
        // ASSERT rather than EXPECT, because the lines below read both optionals.
        ASSERT_EQ(v.has_value(), c.value.has_value());
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *c.value);
        }
    }
}

TEST(NumberReader, RangeIsClosedAndRefusesOutside) {
    NumberRange positive{0.0, 100.0};
    EXPECT_EQ(parseNumber("0", positive), 0.0);
    EXPECT_EQ(parseNumber("100", positive), 100.0);
    // This value and 100,0001 lie just outside the two ends that were accepted above.
    EXPECT_FALSE(parseNumber("-0,1", positive));
    EXPECT_FALSE(parseNumber("100,0001", positive));
    EXPECT_EQ(plat::text::parseNumberOr("x", 7.5, positive), 7.5);
    // Here the text is a good number and only the range refuses it; "x" above fails on the
    // grammar. Both lead to the fallback.
    EXPECT_EQ(plat::text::parseNumberOr("200", 7.5, positive), 7.5);
}

TEST(NumberReader, IgnoresTheProcessLocale) {
    // A Czech locale where installed would make strtod want a comma.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text the pointer
    // refers to.
    std::string saved = old ? old : "C";
    // Where this locale is not installed, the call changes nothing and the checks below run in the
    // old one.
    std::setlocale(LC_NUMERIC, "cs_CZ.UTF-8");
    EXPECT_EQ(parseNumber("2.5"), 2.5);
    EXPECT_EQ(parseNumber("2,5"), 2.5);
    EXPECT_EQ(plat::text::formatNumber(2.5), "2.5");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberReader, IntegersAreWholeAndBounded) {
    using plat::text::parseInteger;
    EXPECT_EQ(parseInteger("42"), 42);
    EXPECT_EQ(parseInteger(" -3 "), -3);
    EXPECT_EQ(parseInteger("+7"), 7);
    // A valid number that fits the type but lies above the given maximum of 20.
    EXPECT_FALSE(parseInteger("2147483647", 0, 20));
    EXPECT_FALSE(parseInteger("1.5"));
    EXPECT_FALSE(parseInteger("1e3"));
    // Too many digits for a long long, so it is refused rather than clamped or wrapped.
    EXPECT_FALSE(parseInteger("99999999999999999999999"));
    EXPECT_FALSE(parseInteger("++1"));
    EXPECT_FALSE(parseInteger(""));
}

TEST(NumberReader, LeadingNumbersStopWhereTheNumberEnds) {
    struct LeadingCase {
        const char* text;
        std::optional<double> any;   // parseLeadingNumber
        std::optional<double> point; // parseLeadingPointNumber
        size_t used;                 // where both stop when they agree
    };
    // In "  2,5 m" the comma reader stops at 5, two blanks and three characters; the point reader
    // ends before the comma with 2. "0x1p9999" reads as the 0 before the x.
    const LeadingCase cases[] = {
        {"12 mm", 12.0, 12.0, 2},
        {"  2,5 m", 2.5, 2.0, 5},
        {"110/50", 110.0, 110.0, 3},
        {"45.5x", 45.5, 45.5, 4},
        {"1e3e", 1000.0, 1000.0, 3},
        {"7e", 7.0, 7.0, 1},
        {"nan", {}, {}, 0},
        {"inf 1", {}, {}, 0},
        {"1e999 mm", {}, {}, 0},
        {"0x1p9999", 0.0, 0.0, 1},
        {"", {}, {}, 0},
        {"abc", {}, {}, 0},
        {",5", 0.5, {}, 2},
        {"-", {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A start value that matches no expected position, so a reader that forgets to set it
        // fails the check.
        size_t used = 99;
        auto v = plat::text::parseLeadingNumber(c.text, &used);
        ASSERT_EQ(v.has_value(), c.any.has_value());
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *c.any);
        }
        auto p = plat::text::parseLeadingPointNumber(c.text);
        ASSERT_EQ(p.has_value(), c.point.has_value());
        if (p) {
            EXPECT_DOUBLE_EQ(*p, *c.point);
        }
        // The position was taken from the comma reader, and the table gives it for cases where
        // both readers find the same value.
        if (v && p && *v == *p) {
            EXPECT_EQ(used, c.used);
        }
    }
}

TEST(NumberReader, LeadingIntegersRefuseOverflowAndRange) {
    struct IntCase {
        const char* text;
        std::optional<long long> value;
        size_t used;
    };
    // The position counts leading blanks: " 12 mm" stops at 3. "2.5" gives 2 and stops at the
    // point.
    const IntCase cases[] = {
        {"1015", 1015, 4}, {" 12 mm", 12, 3}, {"-3x", -3, 2}, {"2.5", 2, 1},
        {"", {}, 0},       {"x1", {}, 0},     {"-", {}, 0},   {"99999999999999999999", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        size_t used = 99;
        auto v = plat::text::parseLeadingInteger(c.text, &used);
        ASSERT_EQ(v, c.value);
        if (v) {
            EXPECT_EQ(used, c.used);
        }
    }
    EXPECT_FALSE(plat::text::parseLeadingInteger("300", nullptr, 0, 255));
    EXPECT_EQ(plat::text::parseLeadingInteger("255", nullptr, 0, 255), 255);
}

TEST(NumberReader, FormattedValuesReadBackUnchanged) {
    for (double v : {0.15, 0.07, 0.04, 1.0 / 3.0, -2.5e-7, 123456789.125, 0.0}) {
        auto back = parseNumber(plat::text::formatNumber(v));
        ASSERT_TRUE(back);
        // Exact equality, not EXPECT_DOUBLE_EQ, which would let a difference in the last bits
        // pass.
        EXPECT_EQ(*back, v);
    }
}

} // namespace
