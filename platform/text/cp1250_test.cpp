#include "platform/text/cp1250.h"

#include <gtest/gtest.h>

using namespace plat::text;

TEST(Cp1250, EveryByteSurvivesUtf16AndUtf8) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(utf16ToCp1250(cp1250ToUtf16(all)), all);
    EXPECT_EQ(utf8ToCp1250(cp1250ToUtf8(all)), all);
}

TEST(RecordField, ControlBytesEscapedAndEveryByteRestored) {
    EXPECT_EQ(escapeRecordField("a\\b\nc\rd\te\x03\x7F\xE8"), "a\\\\b\\nc\\rd\\te\\x03\\x7F\xE8");
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(unescapeRecordField(escapeRecordField(all)), all);
    EXPECT_EQ(escapeRecordField(all).find_first_of("\t\n\r"), std::string::npos);
    EXPECT_EQ(unescapeRecordField("\\xZ1 \\x4"), "xZ1 x4"); // not two hex digits: the letter stands
}

TEST(Cp1250, KnownCharacters) {
    // Literals are compiled to CP1250; u"" literals stay UTF-16.
    EXPECT_EQ(cp1250ToUtf16("Žluťoučký kůň"), u"Žluťoučký kůň");
    EXPECT_EQ(cp1250ToUtf8("č"), "\xC4\x8D");
    EXPECT_EQ(unicodeToCp1250(U'€'), 0x80);
    EXPECT_EQ(unicodeToCp1250(U'\u0081'), 0x81); // undefined byte keeps its C1 control
    EXPECT_EQ(unicodeToCp1250(U'\u03A9'), -1);
    EXPECT_EQ(utf16ToCp1250(u"a\u03A9b"), "a?b");
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16("\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80"); // surrogate pair
    EXPECT_EQ(utf8ToCp1250("\xC3(x"), "?(x");                                    // malformed UTF-8
}
