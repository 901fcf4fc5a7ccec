/*
 * Turns a bitmap resource into 32-bit pixels and, for indexed images, a palette. LoadPaletteBitmap
 * finds the resource, drops a leading file header, reads the information header and checks format,
 * size and length before it builds the palette and converts the rows. The bitmap goes back to the
 * caller, while the palette is stored in the shared theSplashPalette. Sizes and offsets come from
 * the resource's own bytes, so the checks must stay ahead of the reads that depend on them.
 */
#include "app/mainwnd_splash.h"

#include "platform/text/endian.h"

#include <cstring>

std::unique_ptr<LogicalPalette> theSplashPalette;
std::unique_ptr<SplashBitmap> theSplashBitmap;

void releaseSplash() {
    theSplashBitmap.reset();
    theSplashPalette.reset();
}

namespace {

constexpr size_t kFileHeaderSize = 14; // "BM" file header in front of a packed bitmap
constexpr size_t kMinInfoHeaderSize = 40;

// Does no length check of its own: readDibInfoHeader first makes sure of 40 bytes, and its
// furthest read ends at byte 20.
uint32_t le32(std::span<const std::byte> b, size_t at) {
    return plat::text::loadLe<uint32_t>(b.data() + at);
}
uint16_t le16(std::span<const std::byte> b, size_t at) {
    return plat::text::loadLe<uint16_t>(b.data() + at);
}

// Resources authored as whole .bmp files carry a file header in front of the packed bitmap.
std::span<const std::byte> packedPart(std::span<const std::byte> res) {
    // The signature is tested only when both headers fit, so a shorter resource passes through
    // whole and readDibInfoHeader decides on it. A packed bitmap starts with its header size, 28
    // 00 in hex for 40, which does not match "BM".
    if (res.size() >= kFileHeaderSize + kMinInfoHeaderSize && res[0] == std::byte{'B'} &&
        res[1] == std::byte{'M'})
        return res.subspan(kFileHeaderSize);
    return res;
}

// 4 bits give 16 entries and 8 bits give 256; deeper pixels carry their colour directly and count
// no table.
size_t colourTableEntries(const DibInfoHeader& h) {
    return h.bitCount <= 8 ? size_t{1} << h.bitCount : 0;
}

} // namespace

bool readDibInfoHeader(std::span<const std::byte> dib, DibInfoHeader& h) {
    if (dib.size() < kMinInfoHeaderSize)
        return false;
    h.size = le32(dib, 0);
    h.width = static_cast<int32_t>(le32(dib, 4));
    h.height = static_cast<int32_t>(le32(dib, 8));
    h.planes = le16(dib, 12);
    h.bitCount = le16(dib, 14);
    h.compression = le32(dib, 16);
    // The upper bound lets callers compute dib.size() - h.size without wrapping below zero.
    return h.size >= kMinInfoHeaderSize && h.size <= dib.size();
}

std::unique_ptr<LogicalPalette> BuildDibPalette(std::span<const std::byte> dib, int& entries) {
    entries = 0;
    DibInfoHeader h;
    if (!readDibInfoHeader(dib, h))
        return nullptr;
    size_t n = colourTableEntries(h);
    if (n == 0 || dib.size() - h.size < n * 4)
        return nullptr;
    auto pal = std::make_unique<LogicalPalette>();
    pal->entries.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // Colour-table entries are blue, green, red, reserved.
        const std::byte* q = dib.data() + h.size + 4 * i;
        pal->entries[i] = {std::to_integer<uint8_t>(q[2]), std::to_integer<uint8_t>(q[1]),
                           std::to_integer<uint8_t>(q[0]), 0};
    }
    entries = static_cast<int>(n);
    return pal;
}

std::unique_ptr<SplashBitmap> LoadPaletteBitmap(plat::ResourceHandle module, unsigned id) {
    if (!module)
        return nullptr;
    auto res = module->resource("BITMAP", id);
    if (!res)
        return nullptr;
    std::span<const std::byte> dib = packedPart(*res);
    DibInfoHeader h;
    if (!readDibInfoHeader(dib, h))
        return nullptr;
    const unsigned bpp = h.bitCount;
    const bool drawable = h.compression == 0 && h.planes == 1 &&
                          (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32);
    // A negative height is valid and means top-down rows. INT32_MIN is refused, and with both
    // sides capped at 32768 the pixel count stays within 2^30.
    if (!drawable || h.width <= 0 || h.height == 0 || h.height == INT32_MIN || h.width > 0x8000)
        return nullptr;
    const size_t width = static_cast<size_t>(h.width);
    const size_t height = static_cast<size_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
    if (height > 0x8000)
        return nullptr;
    const size_t tableEntries = colourTableEntries(h);
    const size_t bitsAt = h.size + 4 * tableEntries;
    // Three pixels of 24 bits are 72 bits: (72 + 31) / 32 = 3 words, so a row takes 12 bytes.
    const size_t stride = ((width * bpp + 31) / 32) * 4; // rows are padded to 4 bytes
    // Dividing the remaining bytes by the stride counts whole rows, so a partly present last row
    // is refused. The stride is at least 4 here because width and depth are at least 1.
    if (bitsAt > dib.size() || (dib.size() - bitsAt) / stride < height)
        return nullptr;

    int entries = 0;
    std::unique_ptr<LogicalPalette> pal = BuildDibPalette(dib, entries);
    // Indexed pixels are looked up through pal below, so they need it; above 8 bits a null palette
    // is normal.
    if (tableEntries && !pal)
        return nullptr;

    auto bmp = std::make_unique<SplashBitmap>();
    bmp->width = static_cast<int>(width);
    bmp->height = static_cast<int>(height);
    bmp->pixels.resize(width * height);
    for (size_t row = 0; row < height; ++row) {
        // Bottom-up sources are flipped: with height 2, output row 0 reads source row 1.
        const size_t srcRow = h.height > 0 ? height - 1 - row : row;
        const std::byte* src = dib.data() + bitsAt + srcRow * stride;
        uint32_t* dst = bmp->pixels.data() + row * width;
        for (size_t x = 0; x < width; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            if (bpp <= 8) {
                const size_t bit = x * bpp;
                const unsigned byte = std::to_integer<unsigned>(src[bit / 8]);
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0, both from byte 0. The mask keeps the index below 2^bpp, the palette's
                // size, so the lookup needs no range check.
                const unsigned index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                const PaletteEntry& e = pal->entries[index];
                r = e.red, g = e.green, b = e.blue;
            } else if (bpp == 16) {
                // 5-5-5, blue in the low bits
                const unsigned v =
                    std::to_integer<unsigned>(src[2 * x]) | (std::to_integer<unsigned>(src[2 * x + 1]) << 8);
                // Scales 0..31 to 0..255, rounding down: 31 gives 255 and 16 gives 131.
                r = ((v >> 10) & 31) * 255 / 31, g = ((v >> 5) & 31) * 255 / 31, b = (v & 31) * 255 / 31;
            } else {
                const std::byte* p = src + x * (bpp / 8);
                b = std::to_integer<uint32_t>(p[0]), g = std::to_integer<uint32_t>(p[1]),
                r = std::to_integer<uint32_t>(p[2]);
            }
            // Alpha is forced to opaque; the fourth byte of a 32-bit source pixel is ignored.
            dst[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    // Replaced only after the last failure exit, so a refused load keeps the former palette. A
    // bitmap without a colour table stores null here.
    theSplashPalette = std::move(pal);
    return bmp;
}
