#include "platform/text/number.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using plat::text::NumberRange;
using plat::text::parseNumber;

struct NumberCase {
    const char* text;
    std::optional<double> value;
};

TEST(NumberReader, ReadsPointAndCommaAndRefusesWhatIsNotAFiniteNumber) {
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
    EXPECT_FALSE(parseNumber("-0,1", positive));
    EXPECT_FALSE(parseNumber("100,0001", positive));
    EXPECT_EQ(plat::text::parseNumberOr("x", 7.5, positive), 7.5);
    EXPECT_EQ(plat::text::parseNumberOr("200", 7.5, positive), 7.5);
}

TEST(NumberReader, IgnoresTheProcessLocale) {
    // A Czech locale where installed would make strtod want a comma.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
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
    EXPECT_FALSE(parseInteger("2147483647", 0, 20));
    EXPECT_FALSE(parseInteger("1.5"));
    EXPECT_FALSE(parseInteger("1e3"));
    EXPECT_FALSE(parseInteger("99999999999999999999999"));
    EXPECT_FALSE(parseInteger("++1"));
    EXPECT_FALSE(parseInteger(""));
}

TEST(NumberReader, FormattedValuesReadBackUnchanged) {
    for (double v : {0.15, 0.07, 0.04, 1.0 / 3.0, -2.5e-7, 123456789.125, 0.0}) {
        auto back = parseNumber(plat::text::formatNumber(v));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, v);
    }
}

} // namespace
