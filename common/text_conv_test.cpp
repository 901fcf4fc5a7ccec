#include "common/text_conv.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(TextConversion, NarrowToWideAndBack) {
    struct Case {
        const char* narrow; // code page 1250 with escapes as written by wideToCp1250
        std::u16string wide;
    } cases[] = {
        {"\xE1", u"\u00E1"}, // a acute is a byte of the code page
        {"\xC8"
         "esk\xE1 \xE8"
         "\xED"
         "sla",
         u"\u010Ceská \u010Dísla"},
        {"x\\U+00b2", u"x\u00B2"},             // superscript two is not
        {"\\U+00e0", u"\u00E0"},               // no best fit: a grave stays itself
        {"\\U+d83d\\U+de00!", u"\U0001F600!"}, // two escapes, one per surrogate
        {"", u""},
    };
    for (auto& c : cases) {
        EXPECT_EQ(cp1250ToWideString(c.narrow), c.wide) << c.narrow;
        EXPECT_EQ(wideToCp1250String(c.wide), c.narrow) << c.narrow;
    }
}

TEST(TextConversion, EscapesDecodeInEitherCaseAndMalformedOnesStay) {
    EXPECT_EQ(cp1250ToWideString("\\U+00B2"), u"\u00B2");
    EXPECT_EQ(cp1250ToWideString("\\U+00b2"), u"\u00B2");
    EXPECT_EQ(cp1250ToWideString("\\U+0041BC"), u"ABC");
    EXPECT_EQ(cp1250ToWideString("\\U+00B"), u"\\U+00B"); // too short at the end
    EXPECT_EQ(cp1250ToWideString("\\u+00B2"), u"\\u+00B2");
    const char* t = "ab\\U+0041";
    EXPECT_EQ(findUnicodeEscape(t, 10), t + 2);
    EXPECT_EQ(findUnicodeEscape(t, 6), nullptr); // the escape does not fit in the count
    EXPECT_EQ(findUnicodeEscape(nullptr, 10), nullptr);
}

// Escapes after a malformed one are decoded as well, on purpose: a scan that
// stopped at the first malformed escape would leave every later character as
// escape text, and the user would see "\U+00B2" where they wrote a
// superscript two. The malformed escape itself stays as the text it is.
TEST(TextConversion, EscapesAfterAMalformedOneStillShowTheTextTheUserWrote) {
    struct Case {
        const char* narrow;
        std::u16string wide;
    } cases[] = {
        {"\\U+00G2 \\U+00b2", u"\\U+00G2 \u00B2"},     // a non-digit
        {"\\U+00 m\\U+00b2", u"\\U+00 m\u00B2"},       // too few digits
        {"\\U+\\U+00b2\\U+00b2", u"\\U+\u00B2\u00B2"}, // an escape right behind a bare "\U+"
    };
    for (auto& c : cases)
        EXPECT_EQ(cp1250ToWideString(c.narrow), c.wide) << c.narrow;
}

TEST(TextConversion, BufferContracts) {
    char16_t w[8];
    char n[64];
    EXPECT_EQ(cp1250ToWide(nullptr, "a", 2), nullptr);
    EXPECT_EQ(cp1250ToWide(w, nullptr, 2), nullptr);
    EXPECT_EQ(wideToCp1250(nullptr, u"a", 2), nullptr);
    EXPECT_EQ(wideToCp1250(n, nullptr, 2), nullptr);
    // A count of 0 converts nothing; its output has no room, so nothing is written.
    n[0] = 'x';
    w[0] = u'x';
    EXPECT_EQ(wideToCp1250(n, u"abc", 0), n);
    EXPECT_EQ(cp1250ToWide(w, "abc", 0), w);
    EXPECT_EQ(n[0], 'x');
    EXPECT_EQ(w[0], u'x');
    // The count bounds the conversion: two units of "abc" and no NUL.
    std::memset(n, 'z', sizeof n);
    wideToCp1250(n, u"abc", 2);
    EXPECT_EQ(std::string(n, 3), "abz");
    // Seven bytes per unit are enough for every unit.
    const char16_t worst[] = u"\u00B2\u00B2\u00B2";
    char out[4 * 7];
    wideToCp1250(out, worst, 4);
    EXPECT_STREQ(out, "\\U+00b2\\U+00b2\\U+00b2");
}
