#pragma once
// Conversions between the values of a DXF file and the values stored in the
// group-code lists: texts (trimmed, caret notation, code page 1250 or UTF-8
// by format level), binary chunks as hexadecimal, reals in the file form.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr double dxfDegreesPerRadian = 57.29577951308232;

// A file text to a stored text: trimmed, caret notation decoded, UTF-8 to
// code page 1250 (with \U+ escapes) above level 1020.
std::string dxfTextIn(std::string_view text, int level);
// A stored text to its file form (cut, converted and caret-encoded).
std::string dxfTextOut(const char* text, int level);
// The longest text one file value holds, counted as dxfTextUnits counts.
constexpr size_t dxfTextValueLimit = 255;
// A stored text's length as the file format counts it: bytes up to level
// 1020, UTF-16 units above.
size_t dxfTextUnits(const char* text, int level);
// A stored text as file values of at most `units` each, in order (a pair of
// surrogates never split); the concatenation is the whole text.
std::vector<std::string> dxfTextOutPieces(const char* text, int level, size_t units);
// UTF-8 (a file text above level 1020) to a stored text.
std::string dxfUtf8ToStored(std::string_view text);
std::string caretDecode(std::string_view text);
std::string caretEncode(std::string_view text);
// Hexadecimal text to bytes; false on an odd count or a non-digit.
bool hexToBinary(std::string_view hex, std::string& bytes);
std::string binaryToHex(const unsigned char* bytes, size_t count);
// The most bytes one binary group carries in a file: longer data goes as
// consecutive groups of the same code, as a CAD writes it (a text line of
// more than 254 hexadecimal digits is beyond what readers take).
constexpr size_t dxfBinaryChunkBytes = 127;
// Hands `emit(bytes, count)` each chunk of the data in turn (one empty chunk
// for no data, so the group is still written); false once emit fails.
template <class Emit> bool forEachDxfBinaryChunk(const unsigned char* bytes, size_t count, Emit emit) {
    size_t at = 0;
    do {
        const size_t part = count - at < dxfBinaryChunkBytes ? count - at : dxfBinaryChunkBytes;
        if (!emit(bytes + at, part))
            return false;
        at += part;
    } while (at < count);
    return true;
}
std::string_view trimSpaces(std::string_view text);
// A real in the file form (16 significant digits, C locale).
size_t formatDxfReal(double value, char* out); // out holds at least 32 bytes
