#pragma once
// The few services of the platform the graphics library uses, each behind
// one function: message boxes, the resource library of its texts, and the
// hardware switch of the pixel-format choice.

#include <filesystem>
#include <string>

namespace glplat {

// Shows a message box (caption may be null); returns the answer (1 = OK).
int messageBox(const std::string& text, const char* caption, unsigned type);

// Where the library's own resource file ("GLOBJECT.GLR") lives: beside the program.
std::filesystem::path resourceLibraryPath();

// "UseHardware" (a byte) under HKEY_CURRENT_USER "Software\Tessaro\OpenGL"; false when missing.
bool useHardware();

} // namespace glplat
