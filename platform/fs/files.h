#pragma once
#pragma GCC visibility push(default)
// File operations on Windows-style CP1250 paths (mapped and looked up without
// regard to case by plat::fs::resolve, see path.h), the atomic writer that
// every writer of user data uses, and find-first/find-next searches.
//
// Results are bools (or optionals); on failure errno tells why. Nothing throws.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat::fs {

bool exists(std::string_view path);
bool isDirectory(std::string_view path);
bool isFile(std::string_view path);

// Whether this process's user is refused reading the entry or reaching it:
// the entry (a file without read permission, a folder without read and
// search) or a folder above it that cannot be searched, judged from the
// permission bits for the process's user, group or others as Windows judges a
// file's access list, so that an administrator (root) is refused as well.
// False for an entry that does not exist.
bool readDenied(std::string_view path);
bool readDeniedNative(const std::filesystem::path& native);

// Creates one folder (mode 0755); true also when it exists already as a folder.
// The parent must exist, as on Windows.
bool createDirectory(std::string_view path);
// Creates the folder and every missing parent.
bool createDirectories(std::string_view path);
// Removes an empty folder.
bool removeDirectory(std::string_view path);

// Deletes a file. Refused (EBUSY) while a ShareFile (share.h) holds it open,
// as Windows refuses to delete a file another holder has open.
bool deleteFile(std::string_view path);

// Clears or sets the read-only attribute (the owner's write permission). A link
// is never followed: it has no attribute of its own here, so it is left as it is.
bool setReadOnly(std::string_view path, bool readOnly);

// Copies a file's bytes and permissions (through a temporary file and a
// rename in the target folder); with failIfExists an existing target is left
// unchanged and the result is false (EEXIST). A read-only target is never
// overwritten (EACCES), as on Windows.
bool copyFile(std::string_view from, std::string_view to, bool failIfExists);
// Renames a file or folder; an existing target file is replaced only with
// replaceExisting, and never when it is read-only (EACCES).
bool moveFile(std::string_view from, std::string_view to, bool replaceExisting);

// A whole regular file's bytes, or nullopt when it cannot be read (a FIFO or
// device is refused without waiting on it) or is larger than maxBytes (EFBIG,
// refused before it is read).
std::optional<std::string> readFile(std::string_view path, size_t maxBytes = SIZE_MAX);
std::optional<std::string> readNativeFile(const std::filesystem::path& native, size_t maxBytes = SIZE_MAX);

// Writes a file so that a crash leaves either the old or the new content:
// a temporary file in the same folder, fsync, rename over the target, fsync
// of the folder. A new file gets the mode a plain create gives (0666 less the
// umask), a replaced one keeps its mode. Temporary files that a killed writer
// left behind are removed by the next writer of the same file; a live
// writer's (another thread or process) holds a lock on it and is left alone.
class AtomicFile {
  public:
    AtomicFile() = default;
    ~AtomicFile(); // abandons (removes the temporary file) unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Starts writing `target` (a native path); false when the temporary file cannot be made.
    bool open(const std::filesystem::path& target);
    bool write(std::string_view bytes);
    bool write(std::span<const std::byte> bytes);
    // Flushes, syncs and renames into place; false (and the target untouched) on any failure.
    bool commit();
    // Off: commit renames without syncing the file and its folder first, for
    // work files that a peer reads at once and that are worthless after a
    // crash (the rename still shows the peer only a whole file).
    void setDurable(bool durable) { durable_ = durable; }
    void abandon();
    bool isOpen() const { return fd_ >= 0; }
    // The temporary file while it is open (its owner may be set before the
    // commit); -1 otherwise.
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    bool failed_ = false;
    bool durable_ = true;
    std::filesystem::path target_;
    std::filesystem::path temp_;
};

// Removes the temporary copies of `target` that no live writer holds (what a
// killed writer left), as AtomicFile::open does; for a save that finds
// nothing to write.
void removeAbandonedTemporaries(const std::filesystem::path& target);

// One-shot forms of AtomicFile.
bool writeNativeFileAtomic(const std::filesystem::path& native, std::string_view bytes);
bool writeFileAtomic(std::string_view path, std::string_view bytes);

// One entry of a search.
struct FindData {
    std::string name; // CP1250, as the entry is named on disk
    bool directory = false;
    bool readOnly = false;
    std::uint64_t size = 0;
    std::time_t modified = 0;
};

// A find-first/find-next search for "folder\mask" (mask with "*" and "?",
// matched without regard to case; the folder part is resolved like every
// path). "." and ".." are never returned; entries come in byte order of
// their names. The listing is taken when the search starts.
class FileFinder {
  public:
    // Starts the search; first() tells whether anything matched.
    explicit FileFinder(std::string_view pattern);
    // The first entry (find-first); false when nothing matches or the folder is missing.
    bool first(FindData& out);
    // The next entry (find-next); false at the end.
    bool next(FindData& out);
    // The native folder that was searched.
    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    std::vector<std::string> names_; // native names (UTF-8) that matched
    std::size_t pos_ = 0;
    bool fill(FindData& out);
};

} // namespace plat::fs

#pragma GCC visibility pop
