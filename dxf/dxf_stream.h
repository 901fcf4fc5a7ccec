#pragma once
// The byte streams under the DXF readers and writers: input from a file, a
// BINARY resource or the caller's bytes; output into a file or memory.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// A resource id passed where a source path is expected (ids are below 65536).
inline const char* dxfResourceSource(unsigned id) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(id));
}
inline bool isResourceSource(const char* source) {
    return reinterpret_cast<uintptr_t>(source) < 65536;
}

constexpr size_t dxfMaxLine = 16383;
extern const char dxfBinarySentinel[22]; // "AutoCAD Binary DXF" CR LF 0x1A NUL

struct DxfTextShare;
namespace plat::fs {
class AtomicFile;
}

// Input stream over a file, a BINARY resource of the current resource module,
// or bytes held by the caller. A file is read, not mapped: a file truncated or
// rewritten while it is read (another program saving over it) then ends the
// data early, and changed() says so, where a mapping would kill the process
// with SIGBUS. It is read into a window of at most windowSize bytes that
// slides along it, refilled in place: the same few pages serve the whole
// file, where memory for the whole file cost a fresh page (a page fault and
// a zeroed page) for every 4 KB of it on a first read. What the readers hold
// of the data (the views a line or text read gives, the positions they seek
// back to) stays valid while the position moves less than keepBehind past it:
// the readers look back within one group only.
class dxfReader {
  public:
    dxfReader() = default;
    ~dxfReader() { close(); }
    dxfReader(const dxfReader&) = delete;
    dxfReader& operator=(const dxfReader&) = delete;

    bool open(const char* source);
    bool openMemory(const void* data, size_t size);
    void close();

    // The next line without its terminator (exactly one of CR LF, LF, CR).
    // False at the end of the data, or when the line is longer than
    // dxfMaxLine (then overlong() is true and nothing is consumed).
    bool readLine(std::string_view& line);
    // The same, inline for the readers (dxf/dxf_scan.h).
    bool nextLine(std::string_view& line);
    // Fails, consuming nothing, when fewer than `count` bytes remain.
    bool readBytes(void* buffer, size_t count);
    // One little-endian value (the format and the machine are little-endian);
    // fails, consuming nothing, when it does not fit in what remains.
    template <class T> bool readValue(T& v) {
        ensure(sizeof(T));
        if (size_ - pos_ < sizeof(T))
            return false;
        std::memcpy(&v, base_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }
    // A NUL-terminated text; fails when the NUL is missing or the text is
    // longer than dxfMaxLine.
    bool readString(std::string_view& text);
    // The same, inline for the readers (dxf/dxf_scan.h).
    bool nextString(std::string_view& text);
    bool isText();
    bool isBinary();

    // Positions are offsets in the data.
    size_t position() const { return offset_ + pos_; }
    void seek(size_t pos) {
        pos = pos > offset_ ? pos - offset_ : 0;
        pos_ = pos <= size_ ? pos : size_;
    }
    size_t remaining() const { return end_ - position(); }
    // The file became shorter, or failed to read, while it was read.
    bool changed() const { return changed_; }
    bool overlong() const { return overlong_; }
    static constexpr size_t windowSize = 512u << 10, keepBehind = 64u << 10;
    static_assert(windowSize >= keepBehind + 2 * (dxfMaxLine + 2));
    int state = -1; // 0 open, -1 failed or closed

    // Point completion for the section being read (setPointDefaults).
    void setPointDefaults(const char* sectionName);
    double defaultY = __builtin_nan(""), defaultZ = __builtin_nan("");
    // The last group 0 read was "DIMSTYLE" (binary group 90 is then 2 bytes).
    bool inDimstyle = false;
    // Binary files of R12 and older write one-byte group codes (255 escapes a two-byte code).
    bool oneByteCodes = false;
    // Set while a whole file is read: equal short texts of a section's
    // records share one copy in its arena.
    DxfTextShare* textShare = nullptr;

    // The bytes from the position on, for a scan over many lines: at least
    // `n` of them (at most windowSize - keepBehind) where the data goes that
    // far; `avail` receives how many there are. They stay valid until the
    // next call that reads.
    const unsigned char* view(size_t n, size_t& avail) {
        ensure(n);
        avail = size_ - pos_;
        return base_ + pos_;
    }
    // The bytes readable from the position reach the data's end.
    bool viewReachesEnd() const { return offset_ + size_ >= end_; }
    // Moves the position on by `n` bytes of what view() gave.
    void advance(size_t n) { pos_ += n; }

  private:
    // Makes at least `n` bytes (at most windowSize - keepBehind) past the
    // position readable, as far as the data goes. (Inline: nearly always they are there.)
    void ensure(size_t n) {
        if (size_ - pos_ < n && offset_ + size_ < end_) [[unlikely]]
            readAhead();
    }
    void readAhead();
    int fd_ = -1;
    std::unique_ptr<unsigned char[]> window_; // a file's window
    size_t windowCapacity_ = 0;
    const unsigned char* base_ = nullptr; // the window, or the caller's bytes
    size_t offset_ = 0;                   // the data's offset at base_
    size_t pos_ = 0;                      // from base_
    size_t size_ = 0;                     // bytes readable from base_
    size_t end_ = 0;                      // bytes of the data (a file's size at open)
    bool overlong_ = false;
    bool changed_ = false;
};

// Output stream into a file or memory, through a 1 MB buffer. A file is
// written as every file of user data is: into a temporary file beside the
// target, flushed to disk and renamed over it on close, so a reader never sees
// a half-written drawing and a failed write leaves the previous file as it
// was. A new file gets the mode a plain create gives (0666 less the umask), a
// replaced one keeps its mode. (Writing through the buffer measured many times
// faster than growing a shared file mapping, whose pages fault one by one.)
class dxfWriter {
  public:
    dxfWriter();
    ~dxfWriter();
    dxfWriter(const dxfWriter&) = delete;
    dxfWriter& operator=(const dxfWriter&) = delete;

    // durable false: not synced to disk before the rename (exchange files).
    bool open(const char* path, bool durable = true);
    bool openMemory();
    bool write(const void* bytes, size_t count);
    // Finishes the output; a file is renamed into place. False when anything
    // failed (then the target stays as it was and no temporary is left).
    bool close();
    // Drops the output: the temporary file goes, the target stays as it was.
    void abandon();
    // Space for `count` bytes at the end of the output, or null on failure;
    // commit() then adds what was used. (Inline: the writers reserve for every
    // group, and the room is nearly always there.)
    char* reserve(size_t count) {
        if (state == 0 && buffer_.size() - pos_ >= count)
            return buffer_.data() + pos_;
        return reserveMore(count);
    }
    void commit(size_t count) { pos_ += count; }
    const std::string& memory() const { return memory_; }

    void setPointDefaults(const char* sectionName);
    bool alwaysXYZ = false;
    int state = -1; // 0 open, -1 failed or closed

  private:
    char* reserveMore(size_t count);
    bool flush();
    bool toMemory_ = false;
    std::string memory_;
    std::string buffer_;
    size_t pos_ = 0;
    std::unique_ptr<plat::fs::AtomicFile> file_;
};
