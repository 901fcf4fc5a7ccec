#include "platform/fs/files.h"

#include "platform/fs/path.h"
#include "platform/fs/share.h"
#include "platform/text/cp1250.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stdfs = std::filesystem;

namespace plat::fs {
namespace {

bool statPath(const stdfs::path& p, struct stat& st) {
    return ::stat(p.c_str(), &st) == 0;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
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
    struct stat st;
    if (!statPath(p, st))
        return false;
    mode_t m = st.st_mode & 07777;
    m = readOnly ? (m & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (m | S_IWUSR);
    return ::chmod(p.c_str(), m) == 0;
}

std::optional<std::string> readNativeFile(const stdfs::path& native) {
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            errno = err;
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<std::string> readFile(std::string_view path) {
    return readNativeFile(resolve(path));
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
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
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
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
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
    stdfs::path folder = target.parent_path();
    std::string tmpl = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    mode_t mode = 0644;
    if (::stat(target.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    ::fchmod(fd, mode);
    fd_ = fd;
    temp_ = tmpl;
    return true;
}

bool AtomicFile::write(std::string_view bytes) {
    if (fd_ < 0 || failed_)
        return false;
    if (!writeAll(fd_, bytes.data(), bytes.size()))
        failed_ = true;
    return !failed_;
}

bool AtomicFile::write(std::span<const std::byte> bytes) {
    return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool AtomicFile::commit() {
    if (fd_ < 0)
        return false;
    if (failed_ || ::fsync(fd_) != 0) {
        int err = errno;
        abandon();
        errno = err;
        return false;
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        int err = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        errno = err;
        return false;
    }
    temp_.clear();
    syncFolder(target_.parent_path());
    return true;
}

void AtomicFile::abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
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
