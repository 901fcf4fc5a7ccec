#pragma once
// The suite's shared libraries (window, door, lintel and ceiling catalogues,
// blocks, descriptions, bubble templates, ...): their folders as the user
// configured them in "Dat\Library.ini" of the profile folder, and share
// locks that tell several users of one library on a shared drive whether
// somebody writes to it.
//
// A share lock is the file "<folder>/<key>.share" held open in one of two
// share modes (emulated between processes with file locks, platform/fs/share.h):
// write mode (write access, others may read but not write) or read mode
// (read access, others may read and write). A write-mode open fails while
// another holder has the file open for writing; read-mode opens block
// neither each other nor a writer. This process counts its nested read and
// write holds per library; the last release deletes the lock file unless
// another holder still has it open (then it stays).
//
// Main thread only (module API calls); no lock of its own.

#include <cstdint>

inline constexpr int libraryCount = 33;
// Library indexes whose path loses its trailing separator (files, not folders).
inline constexpr int libraryIndexA = 9;
inline constexpr int libraryIndexS = 10;

// LockLibrary's flags.
enum : int {
    lockLibraryWrite = 1,        // request a write lock (none of 1, 2, 4: a read lock)
    lockLibraryReleaseRead = 2,  // release a read lock (with 4: release everything)
    lockLibraryReleaseWrite = 4, // release a write lock
    lockLibraryTellRefusal = 8,  // show a message when a write lock is refused
};
// LockLibrary's results (`shareLockResult`).
enum : int {
    shareLockGranted = 1,  // granted, or released
    shareLockReadOnly = 2, // write lock refused, a read lock held instead
    shareLockFailed = 3,
};

// Numbered texts.
inline constexpr unsigned IDS_LIBRARY_LOCKED = 115;

// The key of a library index in section "LIBRARY_PATHS"; null for index 31
// and indexes outside 0..32.
const char* libraryKey(int index);

// The folder of library `index` into `buffer` (at most size - 1 bytes and a
// zero). True with the configured folder (ending in "\" or "/", except the
// A and S libraries, which lose one trailing separator); false with the
// profile's data folder ("<profile>\DAT") when the library has no folder.
bool GetLibraryPath(int index, char* buffer, int size);

// Takes or releases a share lock on library `index` (flags above); gives a
// shareLock result.
int LockLibrary(int index, int flags);

// Releases every lock this process holds and frees the lock table (the main
// window's destruction).
void FreeLibraryShareLocks();
