#pragma once
#pragma GCC visibility push(default)
// Windows-style paths on Linux. Every path the system keeps in settings and
// texts is a CP1250 std::string spelled the Windows way ("C:\Program Files\...",
// "Dat\VornexLT.Dat"); this is the one place that maps such a spelling to a
// file of ours. The mapping rules:
//
//   "X:\rest", "X:/rest", "X:rest"  -> <root>/drives/x/rest   (drive letter lower-cased)
//   "\\server\share\rest"           -> <root>/unc/server/share/rest
//   "\\?\X:\rest"                   -> as "X:\rest" (the long-path prefix is dropped)
//   "\rest" (rooted, no drive)      -> <root>/drives/c/rest   (C: is the current drive)
//   "/rest" (Linux absolute)        -> /rest, unchanged (program folder, runtime root, ...)
//   "rest" (relative)               -> rest, relative to the process's current directory
//
// <root> is plat::runtimeRoot(), read on every call. "\" and "/" both
// separate; runs of separators count as one. Below a drive or UNC share, "."
// and ".." are resolved lexically and ".." stops at the drive root, as
// Windows does, so a Windows path can never leave its drive folder. Names on
// disk are UTF-8: each component is converted from CP1250 on the way in and
// back on the way out (fromNative, directory listings).
//
// Lookup is case-insensitive: resolve() walks the components against the
// directory listings, an exact match first, else the first entry (in byte
// order) that equals it without regard to case; components that do not exist
// stay as written, so a path of a file about to be created resolves too.
//
// Shell folders are Windows-style paths on drive C: (so they live under the
// runtime root and can be combined with other Windows texts):
//   AppData               C:\Users\user\AppData\Roaming   (per-user application data)
//   LocalAppData          C:\Users\user\AppData\Local
//   CommonAppData         C:\ProgramData
//   ProgramFiles          C:\Program Files
//   CommonProgramFiles    C:\Program Files\Common Files
//   Temp                  C:\Users\user\AppData\Local\Temp
//   UserProfile           C:\Users\user

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat::fs {

// The Linux path for a Windows-style CP1250 path, by the rules above, without
// looking at the disk (no case folding).
std::filesystem::path toNative(std::string_view windowsPath);

// toNative plus case-insensitive lookup of every component that exists.
std::filesystem::path resolve(std::string_view windowsPath);

// A native (UTF-8) path as a CP1250 text with "/" separators kept as they are.
std::string fromNative(const std::filesystem::path& native);

// The folder of drive `letter` (a-z, either case): <root>/drives/<letter>.
// Not created. Drive C: always "exists"; another drive exists when its folder
// does (tests make one to offer a drive).
std::filesystem::path driveFolder(char letter);
bool driveExists(char letter);

enum class ShellFolder {
    AppData,
    LocalAppData,
    CommonAppData,
    ProgramFiles,
    CommonProgramFiles,
    Temp,
    UserProfile
};

// The Windows-style path of a shell folder (table above); the folder is
// created below the runtime root when missing (mode 0700).
std::string shellFolderPath(ShellFolder which);

// Expands %NAME% references with the process environment (values converted
// from UTF-8 to CP1250). Windows names that a Linux environment lacks (APPDATA,
// LOCALAPPDATA, PROGRAMDATA, ALLUSERSPROFILE, USERPROFILE, PROGRAMFILES,
// COMMONPROGRAMFILES, TEMP, TMP) fall back to the shell folders. An unknown
// name, or a "%" without a closing one, stays as written. Names compare
// without regard to case, as on Windows.
std::string expandEnvironmentStrings(std::string_view text);

// Free bytes available to the caller on the file system of a Windows-style
// path (a drive root like "D:\"); nullopt when the drive does not exist.
std::optional<std::uint64_t> freeSpace(std::string_view windowsPath);

// Case folding of CP1250 text as file systems, INI files and the registry
// compare names: ASCII and the Central European letters of the code page
// (Č/č, Ř/ř, Ž/ž, ...) map to lower case; other bytes stay.
unsigned char foldChar(unsigned char c);
std::string foldCase(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);
// The other way: the same letters to upper case.
unsigned char upperChar(unsigned char c);
std::string upperCase(std::string_view text);

// Windows wildcard match of one name, without regard to case: "*" any run,
// "?" one character, "*.*" everything, and a mask ending in ".*" also matches
// the name without an extension ("foo.*" matches "foo").
bool wildcardMatch(std::string_view mask, std::string_view name);

} // namespace plat::fs

#pragma GCC visibility pop
