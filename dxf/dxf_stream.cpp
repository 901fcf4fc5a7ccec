/*
 * Moves DXF bytes between their source or target and the group codecs. The reader presents a
 * memory block, a module resource or a regular file as one run of bytes at base_, with pos_ as the
 * cursor. For a file that run is a window which readAhead slides forward, while a memory source is
 * complete from the start. The writer collects bytes in buffer_ and flushes them to an atomic file
 * or to memory_. In both classes state is 0 while open and -1 when closed or failed, and a file's
 * output takes effect only through close, which commits it.
 */
#include "dxf/dxf_stream.h"

#include "dxf/database.h"
#include "dxf/dxf_scan.h"
#include "platform/fs/files.h"
#include "platform/resource/resource_module.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

const char dxfBinarySentinel[22] = "AutoCAD Binary DXF\r\n\x1a";

namespace {

constexpr double nanValue = __builtin_nan("");
constexpr size_t writerStep = 1u << 20;
constexpr size_t initialBuffer = 64u << 10;

bool isPointCompleteSection(const char* name) {
    return equalsNoCase(name, "ENTITIES") || equalsNoCase(name, "BLOCKS");
}

} // namespace

// ---------------------------------------------------------------------------
// Reader stream

void dxfReader::setPointDefaults(const char* sectionName) {
    // NaN compares unequal even to itself, so code that looks for this default needs an isnan
    // test, not ==.
    double d = isPointCompleteSection(sectionName) ? 0.0 : nanValue;
    defaultY = defaultZ = d;
}

bool dxfReader::open(const char* source) {
    close();
    if (isResourceSource(source)) {
        plat::ResourceHandle mod = plat::currentResourceModule();
        // For a resource source the pointer value itself is the numeric id, so it must not be
        // dereferenced as a string.
        auto id = static_cast<unsigned>(reinterpret_cast<uintptr_t>(source));
        auto res = mod ? mod->resource("BINARY", id) : std::nullopt;
        if (!res || res->empty())
            return false;
        return openMemory(res->data(), res->size());
    }
    int fd = ::open(source, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // A small file is read whole (an exchange file, most drawings of a pick);
    // uninitialised memory: every byte used is read into it first.
    const size_t capacity = std::min(size, windowSize);
    if (capacity > windowCapacity_) {
        window_.reset(new (std::nothrow) unsigned char[capacity]);
        // Capacity falls to 0 with a failed allocation, so the next open allocates again instead
        // of trusting a null window.
        windowCapacity_ = window_ ? capacity : 0;
        if (!window_) {
            ::close(fd);
            return false;
        }
    }
    fd_ = fd;
    base_ = window_.get();
    // end_ is the file's full length, while size_ stays 0 from close() until readAhead puts bytes
    // in the window.
    end_ = size;
    state = 0;
    return true;
}

// Slides the window. With pos_ at keepBehind + 100, the first 100 bytes are dropped, offset_ grows
// by 100 and pos_ becomes keepBehind, so offset_ + pos_ still names the same file byte. Lines and
// strings returned earlier are views into this window, so their bytes may change here.
void dxfReader::readAhead() {
    unsigned char* w = window_.get();
    // What lies more than keepBehind before the position goes; the rest moves
    // to the window's start and the window fills up behind it.
    if (pos_ > keepBehind) {
        const size_t drop = pos_ - keepBehind;
        std::memmove(w, w + drop, size_ - drop);
        offset_ += drop;
        pos_ -= drop;
        size_ -= drop;
    }
    const size_t want = std::min(end_ - offset_, windowCapacity_);
    while (size_ < want) {
        // The file offset is computed for every read, so a short read simply continues where the
        // last byte landed.
        ssize_t got = ::pread(fd_, w + size_, want - size_, static_cast<off_t>(offset_ + size_));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Shorter than at open, or unreadable: the data ends here.
            changed_ = true;
            // With end_ lowered to what is held, a later call wants no more than size_ and does
            // not read again.
            end_ = offset_ + size_;
            return;
        }
        size_ += static_cast<size_t>(got);
    }
}

// The bytes are not copied: the caller must keep them alive and unchanged while the reader uses
// them. As size_ equals end_, nothing remains to be read ahead.
bool dxfReader::openMemory(const void* data, size_t size) {
    close();
    if (!data || size == 0)
        return false;
    base_ = static_cast<const unsigned char*>(data);
    size_ = end_ = size;
    pos_ = 0;
    state = 0;
    return true;
}

void dxfReader::close() {
    // The window stays for the next open of this reader.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    base_ = nullptr;
    size_ = end_ = pos_ = offset_ = 0;
    overlong_ = false;
    changed_ = false;
    inDimstyle = false;
    textShare = nullptr;
    state = -1;
}

bool dxfReader::readLine(std::string_view& line) {
    return nextLine(line);
}

// All or nothing: when fewer than count bytes remain, neither the buffer nor the position changes.
bool dxfReader::readBytes(void* buffer, size_t count) {
    ensure(count);
    if (size_ - pos_ < count)
        return false;
    std::memcpy(buffer, base_ + pos_, count);
    pos_ += count;
    return true;
}

bool dxfReader::readString(std::string_view& text) {
    return nextString(text);
}

// Compares all 22 sentinel bytes, ASCII letters without regard to case. On a match the position is
// left just after the sentinel, at the first group; otherwise it stays at 0.
bool dxfReader::isBinary() {
    pos_ = 0;
    constexpr size_t n = sizeof dxfBinarySentinel; // NUL included
    ensure(n);
    if (size_ < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = base_[i], b = static_cast<unsigned char>(dxfBinarySentinel[i]);
        if (a >= 'a' && a <= 'z')
            a -= 32;
        if (b >= 'a' && b <= 'z')
            b -= 32;
        if (a != b)
            return false;
    }
    pos_ = n;
    return true;
}

bool dxfReader::isText() {
    bool binary = isBinary();
    // Rewinds because a matched sentinel has moved the position.
    pos_ = 0;
    return !binary;
}

// ---------------------------------------------------------------------------
// Writer stream

dxfWriter::dxfWriter() = default;

dxfWriter::~dxfWriter() {
    if (state == 0 && !toMemory_)
        abandon();
}

void dxfWriter::setPointDefaults(const char* sectionName) {
    alwaysXYZ = isPointCompleteSection(sectionName);
}

bool dxfWriter::openMemory() {
    if (state == 0 && !toMemory_)
        abandon();
    toMemory_ = true;
    memory_.clear();
    buffer_.resize(initialBuffer);
    pos_ = 0;
    state = 0;
    return true;
}

bool dxfWriter::open(const char* path, bool durable) {
    if (state == 0 && !toMemory_)
        abandon();
    toMemory_ = false;
    // Closed until everything below succeeds, so a failed open leaves a writer that refuses
    // output.
    state = -1;
    if (!path || !*path)
        return false;
    if (!file_)
        file_ = std::make_unique<plat::fs::AtomicFile>();
    file_->setDurable(durable);
    if (!file_->open(std::filesystem::path(path)))
        return false;
    buffer_.resize(initialBuffer);
    pos_ = 0;
    state = 0;
    return true;
}

void dxfWriter::abandon() {
    if (file_)
        file_->abandon();
    state = -1;
}

// Hands the buffered bytes on: to the file (all of them, or the writer fails)
// or to the memory output.
bool dxfWriter::flush() {
    // memory_ accumulates over flushes, so the whole output is there only after close has flushed
    // the last part.
    if (toMemory_) {
        memory_.append(buffer_.data(), pos_);
        pos_ = 0;
        return true;
    }
    if (!file_->write(std::string_view(buffer_.data(), pos_))) {
        abandon();
        return false;
    }
    pos_ = 0;
    return true;
}

// Returns room for count bytes at pos_ without advancing it. With 60000 bytes in a 65536-byte
// buffer, a request for 10000 doubles the buffer to 131072 and nothing is flushed. The pointer
// holds only until the next reserve or flush, since a resize may move the buffer.
char* dxfWriter::reserveMore(size_t count) {
    if (state != 0)
        return nullptr;
    if (buffer_.size() - pos_ < count) {
        // The buffer grows to 1 MB before it is flushed: most exchange files
        // are small and never need more.
        if (buffer_.size() < writerStep) {
            buffer_.resize(std::min(writerStep, std::max(buffer_.size() * 2, pos_ + count)));
        }
        if (buffer_.size() - pos_ < count) {
            if (!flush())
                return nullptr;
            // A single request larger than the whole buffer still gets its room, even beyond
            // writerStep.
            if (buffer_.size() < count)
                buffer_.resize(count);
        }
    }
    return buffer_.data() + pos_;
}

bool dxfWriter::write(const void* bytes, size_t count) {
    char* p = reserve(count);
    if (!p)
        return false;
    // With a count of 0, bytes may be null, which memcpy does not allow.
    if (count)
        std::memcpy(p, bytes, count);
    pos_ += count;
    return true;
}

bool dxfWriter::close() {
    if (state != 0) {
        if (!toMemory_)
            abandon();
        return false;
    }
    if (!flush())
        return false;
    // Set before the commit, so the destructor does not abandon a file already handed over; a
    // second close returns false.
    state = -1;
    if (toMemory_)
        return true;
    return file_->commit();
}
