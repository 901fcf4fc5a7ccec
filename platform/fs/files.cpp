#include "platform/fs/files.h"

#include "platform/fs/path.h"
#include "platform/fs/share.h"
#include "platform/os/os.h"
#include "platform/text/cp1250.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace stdfs = std::filesystem;

namespace plat::fs {
namespace {

bool statPath(const stdfs::path& p, struct stat& st) {
    return ::stat(p.c_str(), &st) == 0;
}

// Temporary files of one target: ".<name>.tmp-<random>" beside it.
std::string tempPrefix(const stdfs::path& target) {
    return "." + target.filename().string() + ".tmp-";
}

std::string randomSuffix() {
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char raw[8];
    if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
        auto t = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (auto& b : raw) {
            b = static_cast<unsigned char>(t ^ static_cast<unsigned long long>(::getpid()));
            t >>= 5;
        }
    }
    std::string out;
    for (unsigned char b : raw)
        out += digits[b % (sizeof digits - 1)];
    return out;
}

// A lock on a whole open file (exclusive, or shared for a probe); `wait` blocks for it.
bool lockWhole(int fd, bool exclusive, bool wait) {
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    return os::retry([&] { return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl); }) == 0;
}

// Removes the temporary files of one target that no live writer holds: what
// a killed writer left behind.
void removeAbandonedTemps(const stdfs::path& folder, const std::string& prefix) {
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        if (std::string_view(e->d_name).starts_with(prefix))
            names.emplace_back(e->d_name);
    ::closedir(d);
    for (const auto& name : names) {
        stdfs::path p = folder / name;
        // Read-only: a temporary file of a read-only target has that mode already.
        int fd = os::openFile(p, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held, now;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lockWhole(fd, false, false) &&
            ::lstat(p.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino)
            ::unlink(p.c_str());
        ::close(fd);
    }
}

void syncFolder(const stdfs::path& folder) {
    int d = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
}

} // namespace

bool exists(std::string_view path) {
    struct stat st;
    return statPath(resolve(path), st);
}

bool isDirectory(std::string_view path) {
    struct stat st;
    return statPath(resolve(path), st) && S_ISDIR(st.st_mode);
}

bool isFile(std::string_view path) {
    struct stat st;
    return statPath(resolve(path), st) && S_ISREG(st.st_mode);
}

namespace {

// The bits that apply to this process's user (as owner, member of the group, or other), as the kernel picks
// them.
mode_t bitsForUser(const struct stat& st) {
    if (st.st_uid == ::geteuid())
        return (st.st_mode >> 6) & 7;
    if (st.st_gid == ::getegid())
        return (st.st_mode >> 3) & 7;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == st.st_gid)
            return (st.st_mode >> 3) & 7;
    return st.st_mode & 7;
}

} // namespace

bool readDeniedNative(const stdfs::path& native) {
    struct stat st;
    if (!statPath(native, st))
        return errno == EACCES; // a folder above refuses the search
    const mode_t bits = bitsForUser(st);
    if (S_ISDIR(st.st_mode) ? (bits & 5) != 5 : !(bits & 4))
        return true;
    std::error_code ec;
    stdfs::path absolute = stdfs::absolute(native, ec);
    if (ec)
        absolute = native;
    for (stdfs::path folder = absolute.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (statPath(folder, st) && !(bitsForUser(st) & 1))
            return true;
        if (folder == folder.root_path())
            break;
    }
    return false;
}

bool readDenied(std::string_view path) {
    return readDeniedNative(resolve(path));
}

bool createDirectory(std::string_view path) {
    stdfs::path p = resolve(path);
    if (::mkdir(p.c_str(), 0755) == 0)
        return true;
    int err = errno;
    struct stat st;
    if (err == EEXIST && statPath(p, st) && S_ISDIR(st.st_mode))
        return true;
    errno = err;
    return false;
}

bool createDirectories(std::string_view path) {
    stdfs::path p = resolve(path);
    std::error_code ec;
    stdfs::create_directories(p, ec);
    if (stdfs::is_directory(p, ec))
        return true;
    errno = ec ? ec.value() : ENOTDIR;
    return false;
}

bool removeDirectory(std::string_view path) {
    return ::rmdir(resolve(path).c_str()) == 0;
}

bool deleteFile(std::string_view path) {
    stdfs::path p = resolve(path);
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // A read-only file cannot be deleted, as on Windows.
    if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        errno = EACCES;
        return false;
    }
    return deleteUnlessHeld(p);
}

bool setReadOnly(std::string_view path, bool readOnly) {
    stdfs::path p = resolve(path);
    // The entry itself, never what a link points to (the attribute of a link
    // is its own on Windows; a link here has no mode to change).
    int fd = ::open(p.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISLNK(st.st_mode)) {
        mode_t m = st.st_mode & 07777;
        m = readOnly ? (m & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (m | S_IWUSR);
        // Through the descriptor, so that a link put in its place meanwhile is not followed.
        ok = ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), m) == 0;
    }
    int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

std::optional<std::string> readNativeFile(const stdfs::path& native, size_t maxBytes) {
    return os::readFile(native, maxBytes);
}

std::optional<std::string> readFile(std::string_view path, size_t maxBytes) {
    return readNativeFile(resolve(path), maxBytes);
}

bool copyFile(std::string_view from, std::string_view to, bool failIfExists) {
    stdfs::path src = resolve(from);
    stdfs::path dst = resolve(to);
    struct stat sst;
    if (!statPath(src, sst))
        return false;
    if (!S_ISREG(sst.st_mode)) {
        errno = EISDIR;
        return false;
    }
    struct stat dst_st;
    if (::stat(dst.c_str(), &dst_st) == 0) {
        if (failIfExists) {
            errno = EEXIST;
            return false;
        }
        if (S_ISREG(dst_st.st_mode) && !(dst_st.st_mode & S_IWUSR)) {
            errno = EACCES; // a read-only target is not overwritten, as on Windows
            return false;
        }
    }
    int in = os::openFile(src, O_RDONLY);
    if (in < 0)
        return false;
    AtomicFile out;
    if (!out.open(dst)) {
        int err = errno;
        ::close(in);
        errno = err;
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = os::retry([&] { return ::read(in, buf, sizeof buf); });
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!out.write(std::string_view(buf, static_cast<size_t>(n)))) {
            ok = false;
            break;
        }
    }
    int err = errno;
    ::close(in);
    if (!ok) {
        out.abandon();
        errno = err;
        return false;
    }
    if (!out.commit())
        return false;
    ::chmod(dst.c_str(), sst.st_mode & 07777); // attributes travel with the copy
    return true;
}

bool moveFile(std::string_view from, std::string_view to, bool replaceExisting) {
    stdfs::path src = resolve(from);
    stdfs::path dst = resolve(to);
    if (!replaceExisting) {
        // renameat2 with RENAME_NOREPLACE makes the check and the move one step.
        if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        return false;
    }
    struct stat st;
    if (::stat(dst.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        errno = EACCES; // a read-only target is not replaced, as on Windows
        return false;
    }
    return ::rename(src.c_str(), dst.c_str()) == 0;
}

AtomicFile::~AtomicFile() {
    abandon();
}

bool AtomicFile::open(const stdfs::path& target) {
    abandon();
    failed_ = false;
    target_ = target;
    const std::string prefix = tempPrefix(target);
    removeAbandonedTemps(target.parent_path(), prefix);
    struct stat st;
    const bool replacing = ::stat(target.c_str(), &st) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        stdfs::path temp = target.parent_path() / (prefix + randomSuffix());
        // 0666 lets the kernel apply the umask, as any new file gets it.
        int fd = os::openFile(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // The lock tells later writers that this temporary file is alive.
        // A writer that removed it before the lock was taken leaves it
        // unlinked: then make another.
        struct stat tst;
        if (!lockWhole(fd, true, true) || ::fstat(fd, &tst) != 0 || tst.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        if (replacing)
            ::fchmod(fd, st.st_mode & 07777);
        fd_ = fd;
        temp_ = temp;
        return true;
    }
    errno = EEXIST;
    return false;
}

bool AtomicFile::write(std::string_view bytes) {
    if (fd_ < 0 || failed_)
        return false;
    if (!os::writeAll(fd_, bytes))
        failed_ = true;
    return !failed_;
}

bool AtomicFile::write(std::span<const std::byte> bytes) {
    return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool AtomicFile::commit() {
    if (fd_ < 0)
        return false;
    // Renamed while still open: the lock keeps other writers from taking the
    // temporary file for abandoned until it has its final name.
    if (failed_ || (durable_ && ::fsync(fd_) != 0) || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        int err = errno;
        abandon();
        errno = err;
        return false;
    }
    temp_.clear();
    int fd = std::exchange(fd_, -1);
    ::close(fd);
    if (durable_)
        syncFolder(target_.parent_path());
    return true;
}

void AtomicFile::abandon() {
    // Unlinked before the close, while the lock still says the file is ours.
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void removeAbandonedTemporaries(const stdfs::path& target) {
    removeAbandonedTemps(target.parent_path(), tempPrefix(target));
}

bool writeNativeFileAtomic(const stdfs::path& native, std::string_view bytes) {
    AtomicFile f;
    return f.open(native) && f.write(bytes) && f.commit();
}

bool writeFileAtomic(std::string_view path, std::string_view bytes) {
    return writeNativeFileAtomic(resolve(path), bytes);
}

FileFinder::FileFinder(std::string_view pattern) {
    size_t cut = pattern.find_last_of("\\/");
    std::string_view folderPart, mask;
    if (cut == std::string_view::npos) {
        if (pattern.size() >= 2 && pattern[1] == ':') { // "C:*.dat": the drive's root
            folderPart = pattern.substr(0, 2);
            mask = pattern.substr(2);
        } else {
            mask = pattern;
        }
    } else {
        folderPart = pattern.substr(0, cut + 1);
        mask = pattern.substr(cut + 1);
    }
    if (folderPart.empty())
        folder_ = ".";
    else if (folderPart.size() == 2 && folderPart[1] == ':')
        folder_ = resolve(std::string(folderPart) + "\\");
    else
        folder_ = resolve(folderPart);
    if (mask.empty())
        return; // a pattern naming a folder with a trailing separator finds nothing
    if (DIR* d = ::opendir(folder_.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string_view n = e->d_name;
            if (n == "." || n == "..")
                continue;
            if (wildcardMatch(mask, text::utf8ToCp1250(n)))
                names_.emplace_back(n);
        }
        ::closedir(d);
    }
    std::sort(names_.begin(), names_.end());
}

bool FileFinder::fill(FindData& out) {
    while (pos_ < names_.size()) {
        const std::string& n = names_[pos_++];
        struct stat st;
        if (::stat((folder_ / n).c_str(), &st) != 0)
            continue; // gone since the listing
        out.name = text::utf8ToCp1250(n);
        out.directory = S_ISDIR(st.st_mode);
        out.readOnly = !(st.st_mode & S_IWUSR);
        out.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
        out.modified = st.st_mtime;
        return true;
    }
    errno = ENOENT;
    return false;
}

bool FileFinder::first(FindData& out) {
    pos_ = 0;
    return fill(out);
}

bool FileFinder::next(FindData& out) {
    return fill(out);
}

} // namespace plat::fs
