#include "platform/text/ascii.h"
#include "platform/text/endian.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>

using namespace plat::text;

TEST(AsciiCase, OnlyAsciiLettersChangeWhateverTheLocale) {
    // Every byte: CP1250 letters (0x8A Š, 0xC8 Č, 0xE8 č) and the bytes next to the ASCII ranges stay.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    std::setlocale(LC_ALL, "cs_CZ.ISO-8859-2"); // a locale that would fold more, where installed
    std::string lower = asciiLower(all), upper = asciiUpper(all);
    std::setlocale(LC_ALL, "C");
    for (int b = 1; b < 256; ++b) {
        char c = static_cast<char>(b);
        char wantLower = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : c;
        char wantUpper = b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : c;
        EXPECT_EQ(lower[b - 1], wantLower) << b;
        EXPECT_EQ(upper[b - 1], wantUpper) << b;
    }
    EXPECT_TRUE(equalsAsciiNoCase("Vornex.EXE", "vORNEX.exe"));
    EXPECT_FALSE(equalsAsciiNoCase("\xC8", "\xE8")); // Č and č are not ASCII
    EXPECT_FALSE(equalsAsciiNoCase("ab", "abc"));
    EXPECT_FALSE(equalsAsciiNoCase("@", "`")); // 0x40 and 0x60 differ by the case bit but are no letters
    EXPECT_TRUE(startsWithAsciiNoCase("AutoCAD LT 2013", "autocad lt"));
    EXPECT_FALSE(startsWithAsciiNoCase("Auto", "autocad"));
}

TEST(HexDigits, BothCasesAndNothingElse) {
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        int want = b >= '0' && b <= '9'   ? b - '0'
                   : b >= 'A' && b <= 'F' ? b - 'A' + 10
                   : b >= 'a' && b <= 'f' ? b - 'a' + 10
                                          : -1;
        EXPECT_EQ(hexDigitValue(c), want) << b;
    }
}

TEST(LittleEndian, KnownBytesBothWaysAndShortRuns) {
    const unsigned char bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8};
    EXPECT_EQ(loadLe16(bytes), 0x0201u);
    EXPECT_EQ(loadLe32(bytes), 0x04030201u);
    EXPECT_EQ(loadLe64(bytes), 0xF807060504030201ull);
    EXPECT_EQ(loadLe32(bytes + 1), 0x05040302u); // unaligned
    unsigned char out[8] = {};
    storeLe64(out, 0xF807060504030201ull);
    EXPECT_EQ(std::memcmp(out, bytes, 8), 0);
    storeLe32(out, 0xAABBCCDDu);
    EXPECT_EQ(out[0], 0xDD);
    EXPECT_EQ(out[3], 0xAA);
    EXPECT_EQ(out[4], 0x05); // nothing past the integer is touched

    std::uint32_t v = 7;
    const std::byte two[] = {std::byte{0x34}, std::byte{0x12}};
    EXPECT_TRUE(loadLeShort(std::span(two), v));
    EXPECT_EQ(v, 0x1234u);
    EXPECT_TRUE(loadLeShort(std::span<const std::byte>(), v));
    EXPECT_EQ(v, 0u);
    const std::byte five[5] = {};
    EXPECT_FALSE(loadLeShort(std::span(five), v));
}
