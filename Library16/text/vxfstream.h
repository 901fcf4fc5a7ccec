#pragma once
// The file stream the modules use for files they read or write byte by byte.
// It is the standard character file stream, except that opening by name
// first decodes the path: module texts are CP1250, and a character the code
// page lacks is written "\U+" and four hexadecimal digits, so every file the
// user can name can be opened. Nothing is thrown: a failed open sets the
// fail bit. Not thread-safe beyond what std::fstream is.

#include <cstddef>
#include <fstream>
#include <ios>
#include <string>

namespace lib16 {

class vxfstream : public std::fstream {
  public:
    // Extra open-mode bit: fail instead of creating a missing file.
    static constexpr std::ios_base::openmode nocreate = static_cast<std::ios_base::openmode>(1 << 12);
    // Sharing modes (a missing one denies nothing).
    enum : int { shareDenyNone = 0x40 };

    vxfstream() = default;

    // Opens the file named by a CP1250 path with escapes; `protection` is the
    // sharing mode. Clears the state on success, sets the fail bit otherwise
    // (null path, over-long path, the file does not open).
    void open(const char* path, std::ios_base::openmode mode, int protection = shareDenyNone);
};

// Converts `count` bytes of `in` (its terminating zero included) into UTF-16
// in `out` (room for at least `count` characters): CP1250 bytes by the code
// page, each complete "\U+hhhh" escape as the one character it names. An
// incomplete or non-hexadecimal escape ends the decoding: from there on the
// rest is plain text. Null when `out` or `in` is null.
char16_t* codePageToWide(char16_t* out, const char* in, std::size_t count, unsigned codePage);

// The Linux path of a decoded name (the platform's mapping of Windows paths,
// case-insensitive for the components that exist).
std::string wideToNativePath(const char16_t* name);

} // namespace lib16
