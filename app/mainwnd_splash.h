#pragma once
// The splash shown by the main window while the CAD starts: a bitmap
// resource (a packed device-independent bitmap: information header, colour
// table, pixel bits) loaded with a palette built from its colour table.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/resource/resource_module.h"

// The fields of a bitmap information header that are used.
struct DibInfoHeader {
    uint32_t size = 0; // header size in bytes (40 or more)
    int32_t width = 0;
    int32_t height = 0; // positive: rows bottom-up; negative: top-down
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0; // only 0 (plain RGB) is drawn
};

struct PaletteEntry {
    uint8_t red = 0, green = 0, blue = 0, flags = 0;
};

// A logical palette (version 0x300).
struct LogicalPalette {
    uint16_t version = 0x300;
    std::vector<PaletteEntry> entries;
};

// A device bitmap: top-down rows of 0xAARRGGBB pixels.
struct SplashBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Reads the information header at the start of a packed bitmap (untrusted bytes); false when it is short.
bool readDibInfoHeader(std::span<const std::byte> dib, DibInfoHeader& header);

// Palette of a packed bitmap: 2^bitCount colour-table entries after the header; none (null, entries 0)
// above 8 bits per pixel or when the table is cut short.
std::unique_ptr<LogicalPalette> BuildDibPalette(std::span<const std::byte> dib, int& entries);

// The process-wide splash palette that LoadPaletteBitmap replaces (null when the bitmap has none).
extern std::unique_ptr<LogicalPalette> theSplashPalette;

// The splash bitmap of the main window, held from its creation (the CAD
// start-up loads it) to its destruction.
extern std::unique_ptr<SplashBitmap> theSplashBitmap;
// Releases the splash bitmap and its palette.
void releaseSplash();

// Loads bitmap resource `id` of `module` with its palette; null when the resource is missing or
// cannot be drawn (then the palette is left as it was).
std::unique_ptr<SplashBitmap> LoadPaletteBitmap(plat::ResourceHandle module, unsigned id);
