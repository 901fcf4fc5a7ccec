/*
 * Builds 2 x 2 bitmaps in memory and checks what LoadPaletteBitmap makes of them at several
 * depths, when they are damaged or missing, and when wrapped as a whole .bmp file. makeDib
 * supplies the bytes, and each test adds them to a ResourceModule under a number and loads them
 * from there. theSplashPalette outlives a single load, so tests that check it reset it first.
 */
#include "app/mainwnd_splash.h"

#include <gtest/gtest.h>

namespace {

void put32(std::vector<std::byte>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(std::byte(v >> (8 * i)));
}
void put16(std::vector<std::byte>& b, uint16_t v) {
    b.push_back(std::byte(v));
    b.push_back(std::byte(v >> 8));
}

// A packed bitmap 2 x 2 of `bpp` bits, bottom-up, pixel (x, y) with colour index/value x + 2*y + 1.
std::vector<std::byte> makeDib(uint16_t bpp) {
    std::vector<std::byte> b;
    put32(b, 40), put32(b, 2), put32(b, 2), put16(b, 1), put16(b, bpp), put32(b, 0);
    // Five unused fields bring the 20 bytes written so far to the 40 of the header.
    for (int i = 0; i < 5; ++i)
        put32(b, 0);
    // Entry 3 is stored as bytes 83 03 03 00 and loads as 0xFF030383.
    if (bpp <= 8)
        for (uint32_t i = 0; i < (1u << bpp); ++i)
            put32(b, (i << 16) | (i << 8) | (0x80 | i)); // blue 0x80|i, green i, red i
    // At 24 bits, (48 + 31) / 32 = 2 words, so a row is 8 bytes: 6 of pixels and 2 of padding.
    const size_t stride = ((2 * bpp + 31) / 32) * 4;
    for (int row = 1; row >= 0; --row) { // bottom-up: last row first
        // The line starts zeroed, which the 4-bit case needs because it ORs two pixels into one
        // byte.
        std::vector<std::byte> line(stride);
        for (int x = 0; x < 2; ++x) {
            const unsigned v = x + 2 * row + 1;
            if (bpp == 8)
                line[x] = std::byte(v);
            else if (bpp == 4)
                line[0] |= std::byte(v << (x ? 0 : 4));
            else
                for (unsigned k = 0; k < bpp / 8u; ++k)
                    line[x * (bpp / 8) + k] = std::byte(k == 0 ? 0x80 | v : v);
        }
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

struct Case {
    uint16_t bpp;
    int paletteEntries;
};

TEST(SplashBitmap, LoadsPixelsAndPaletteByBitDepth) {
    const Case cases[] = {{4, 16}, {8, 256}, {24, 0}, {32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        plat::ResourceModule m;
        m.add("BITMAP", 201, makeDib(c.bpp));
        // Without the reset, a palette left by the 8-bit case could hide that the 24-bit load
        // failed to clear it.
        theSplashPalette.reset();
        auto bmp = LoadPaletteBitmap(&m, 201);
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->width, 2);
        EXPECT_EQ(bmp->height, 2);
        // Top-left pixel holds value 1, bottom-right value 4, whether indexed or direct.
        EXPECT_EQ(bmp->pixels[0], 0xFF010181u);
        // Value 4 gives red 4, green 4 and blue 0x80 | 4 = 0x84.
        EXPECT_EQ(bmp->pixels[3], 0xFF040484u);
        if (c.paletteEntries) {
            ASSERT_TRUE(theSplashPalette);
            EXPECT_EQ(theSplashPalette->version, 0x300);
            ASSERT_EQ(theSplashPalette->entries.size(), size_t(c.paletteEntries));
            const PaletteEntry& e = theSplashPalette->entries[3];
            EXPECT_EQ(e.blue, 0x83);
            EXPECT_EQ(e.flags, 0);
            EXPECT_EQ(e.red, 3);
        } else {
            EXPECT_FALSE(theSplashPalette);
        }
    }
}

TEST(SplashBitmap, MissingOrDamagedResourceLeavesPaletteAlone) {
    plat::ResourceModule m;
    auto good = makeDib(8);
    m.add("BITMAP", 201, good);
    auto cut = good;
    // Seven of the 8 pixel bytes remain; at a stride of 4 that is one whole row where two are
    // needed.
    cut.pop_back(); // pixel rows cut short
    m.add("BITMAP", 202, cut);
    auto noTable = good;
    // The pixels would begin at 40 + 1024 = 1064, far past the 140 bytes kept.
    noTable.resize(40 + 100); // colour table cut short
    m.add("BITMAP", 203, noTable);
    m.add("BITMAP", 204, std::vector<std::byte>(10));

    theSplashPalette.reset();
    ASSERT_TRUE(LoadPaletteBitmap(&m, 201));
    const LogicalPalette* before = theSplashPalette.get();
    // 207 was not added to this module, so it stands for the missing resource.
    for (unsigned id : {202u, 203u, 204u, 207u}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(LoadPaletteBitmap(&m, id));
        // Compares addresses: the same palette object must survive, not just an equal one.
        EXPECT_EQ(theSplashPalette.get(), before);
    }
    EXPECT_FALSE(LoadPaletteBitmap(nullptr, 201));
}

TEST(SplashBitmap, AcceptsWholeBmpFile) {
    auto dib = makeDib(24);
    std::vector<std::byte> file{std::byte{'B'}, std::byte{'M'}};
    // With "BM" these three fields make up the 14 bytes; the last is the offset of the pixels, 54.
    // The loader checks only the two letters and skips the rest.
    put32(file, uint32_t(14 + dib.size())), put32(file, 0), put32(file, 14 + 40);
    file.insert(file.end(), dib.begin(), dib.end());
    plat::ResourceModule m;
    m.add("BITMAP", 207, file);
    auto bmp = LoadPaletteBitmap(&m, 207);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->pixels[1], 0xFF020282u);
}

} // namespace
