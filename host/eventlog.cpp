#include "host/eventlog.h"

#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/os/os.h"
#include "platform/text/endian.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

eventLog* theEventLog = nullptr;

namespace {

constexpr char kMagic[4] = {'L', 'B', 'S', 'M'};
constexpr std::uint32_t kRecordHead = 8;
constexpr std::uint32_t kDataHead = 16;
// The shortest record the writer makes: the 8-byte head and the 16-byte data header.
constexpr std::uint32_t kMinRecord = kRecordHead + kDataHead;

using plat::text::loadLe32;
using plat::text::storeLe32;

bool pwriteAll(int fd, const void* buf, size_t n, off_t at) {
    return plat::os::pwriteAll(fd, std::string_view(static_cast<const char*>(buf), n), at);
}

} // namespace

// ---- logRecord ----

logRecord::logRecord(std::uint32_t category, std::uint32_t code, std::uint32_t severity) {
    data_.resize(kDataHead);
    storeLe32(&data_[0], category);
    storeLe32(&data_[4], code);
    storeLe32(&data_[8], severity);
    storeLe32(&data_[12], 0);
}

void logRecord::append(const void* bytes, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    data_.insert(data_.end(), p, p + n);
}

void logRecord::addArgs(int type, va_list args) {
    data_.resize(kDataHead);
    storeLe32(&data_[12], 0);
    // The first argument must be the text template.
    if (type != logText && type != logTextInt)
        return;
    std::uint32_t count = 0;
    while (type != logEnd) {
        unsigned char typeByte = static_cast<unsigned char>(type);
        if (type == logText || type == logTextInt) {
            const char* s = va_arg(args, const char*);
            if (!s)
                s = "";
            append(&typeByte, 1);
            append(s, std::strlen(s) + 1);
            if (type == logTextInt) {
                unsigned char v[4];
                storeLe32(v, static_cast<std::uint32_t>(va_arg(args, int)));
                append(v, 4);
            }
        } else if (type == logInt) {
            unsigned char v[4];
            storeLe32(v, static_cast<std::uint32_t>(va_arg(args, int)));
            append(&typeByte, 1);
            append(v, 4);
        } else if (type == logBytes) {
            int n = va_arg(args, int);
            const void* bytes = va_arg(args, const void*);
            // A negative size or a missing block cannot be stored: the record keeps what it has.
            if (n < 0 || (n > 0 && !bytes))
                break;
            unsigned char v[4];
            storeLe32(v, static_cast<std::uint32_t>(n));
            append(&typeByte, 1);
            append(v, 4);
            append(bytes, static_cast<size_t>(n));
        } else {
            break; // unknown type: the rest of the list cannot be walked
        }
        storeLe32(&data_[12], ++count);
        type = va_arg(args, int);
    }
}

void logRecord::addArgsList(int firstType, ...) {
    va_list ap;
    va_start(ap, firstType);
    addArgs(firstType, ap);
    va_end(ap);
}

// ---- eventLog ----

eventLog::eventLog(std::string_view fileName, std::uint32_t capacity)
    : path_(plat::fs::resolve(fileName)), capacity_(capacity) {}

eventLog::~eventLog() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool eventLog::writeHeader() {
    unsigned char h[headerSize];
    std::memcpy(h, kMagic, 4);
    storeLe32(h + 4, oldest_);
    storeLe32(h + 8, next_);
    return pwriteAll(fd_, h, headerSize, 0);
}

// Empties the log: the header says so before the old records are cut off,
// so a kill between the two leaves an empty log, not a headless file.
bool eventLog::createFile() {
    oldest_ = next_ = end_ = headerSize;
    if (!writeHeader() || ::ftruncate(fd_, headerSize) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

// Takes the header from the file (another process may have written since);
// a damaged header makes the log empty again.
bool eventLog::readHeader() {
    unsigned char h[headerSize];
    struct stat st {};
    bool good = plat::os::preadExact(fd_, h, headerSize, 0) && std::memcmp(h, kMagic, 4) == 0 &&
                ::fstat(fd_, &st) == 0;
    if (good) {
        oldest_ = loadLe32(h + 4);
        next_ = loadLe32(h + 8);
        end_ = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), capacity_));
        // Offsets outside the ring or past the end of the file are damage too, so
        // is a file longer than the ring, and so is oldest == next anywhere but at
        // the start: the writer never leaves either.
        good = static_cast<std::uint64_t>(st.st_size) <= capacity_ && oldest_ >= headerSize &&
               next_ >= headerSize && oldest_ <= end_ && next_ <= end_ &&
               (oldest_ != next_ || oldest_ == headerSize);
    }
    return good || createFile();
}

bool eventLog::openFile() {
    if (fd_ >= 0)
        return true;
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        return fd_ >= 0;
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ >= 0)
            return true;
    }
    return false;
}

// Moves `oldest_` over records until it passes `limit` or reaches `end`;
// false when a record length is damaged (the caller starts afresh).
bool eventLog::dropUntil(std::uint32_t limit, std::uint32_t end) {
    while (oldest_ <= limit && oldest_ < end) {
        unsigned char head[kRecordHead];
        if (!plat::os::preadExact(fd_, head, kRecordHead, oldest_))
            return false;
        std::uint32_t l = loadLe32(head);
        if (l < kMinRecord || l > end - oldest_)
            return false;
        oldest_ += l;
    }
    return true;
}

// The ring holds [oldest, next) when oldest < next, or [oldest, end of file)
// then [headerSize, next) when it has wrapped (oldest > next); oldest == next
// only when empty, at headerSize. Every step below first writes a header that
// no longer covers the bytes the next step changes, so a kill at any moment
// leaves a header over complete records only.
bool eventLog::writeOne(const logRecord& r) {
    const auto& data = r.data();
    if (data.size() + kRecordHead + headerSize > capacity_)
        return false;
    const std::uint32_t len = static_cast<std::uint32_t>(data.size()) + kRecordHead;
    if (next_ + len > capacity_) {
        if (oldest_ > next_) {
            // Wrapped already: the part at the end of the file goes first.
            oldest_ = headerSize;
            if (!writeHeader())
                return false;
        }
        // Behind next there is only what earlier rounds left.
        if (::ftruncate(fd_, next_) != 0)
            return false;
        end_ = next_;
        const std::uint32_t liveEnd = next_;
        next_ = headerSize;
        if (!dropUntil(headerSize + len, liveEnd))
            return createFile() && writeOne(r);
        if (oldest_ >= liveEnd)
            oldest_ = headerSize; // nothing left
        if (!writeHeader())
            return false;
    } else if (oldest_ > next_ && next_ + len >= oldest_) {
        // Wrapped: drop from the oldest end until the new record fits before it.
        if (!dropUntil(next_ + len, end_))
            return createFile() && writeOne(r);
        if (oldest_ >= end_)
            oldest_ = headerSize; // the end part is gone: the ring is flat again
        if (!writeHeader())
            return false;
    }
    std::vector<unsigned char> buf(len);
    storeLe32(&buf[0], len);
    storeLe32(&buf[4], static_cast<std::uint32_t>(std::time(nullptr)));
    std::memcpy(&buf[kRecordHead], data.data(), data.size());
    if (!pwriteAll(fd_, buf.data(), buf.size(), next_))
        return false;
    next_ += len;
    end_ = std::max(end_, next_);
    return writeHeader();
}

int eventLog::write(const logRecord* chain) {
    std::lock_guard g(lock_);
    if (!openFile())
        return -1;
    // Writers in other processes (and other eventLog objects) wait for a record to finish.
    plat::os::FileLock fileLock;
    if (!fileLock.lock(fd_) || !readHeader())
        return -1;
    int written = 0;
    for (const logRecord* r = chain; r; r = r->next) {
        if (!writeOne(*r))
            break;
        ++written;
    }
    return written;
}

// ---- LogEvent ----

void LogEventV(eventLog* log, std::uint32_t severity, std::uint32_t category, std::uint32_t code, int first,
               va_list args) {
    if (!log || severity > log->threshold)
        return;
    logRecord r(category, code, severity);
    r.addArgs(first, args);
    log->write(&r);
}

void LogEvent(eventLog* log, std::uint32_t severity, std::uint32_t category, std::uint32_t code, int first,
              ...) {
    va_list ap;
    va_start(ap, first);
    LogEventV(log, severity, category, code, first, ap);
    va_end(ap);
}

eventLog* OpenEventLog(std::string_view profileFolder) {
    std::string folder(profileFolder);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    delete theEventLog;
    theEventLog = new eventLog(folder + "\\eventlog.bin");
    int severity = plat::ini::getInt(folder + "\\DAT\\VORNEXLT.DAT", "LOG", "SEVERITY", 1);
    theEventLog->threshold = static_cast<std::uint32_t>(severity);
    LogEvent(theEventLog, 3, 3, 2, logText, "", logEnd);
    return theEventLog;
}

void CloseEventLog() {
    delete theEventLog;
    theEventLog = nullptr;
}

// ---- reader ----

namespace {

// The record at `pos` when it is whole and ends by `to`.
std::optional<EventLogEntry> parseRecord(const std::vector<unsigned char>& b, std::uint32_t pos,
                                         std::uint32_t to) {
    if (to - pos < kMinRecord)
        return std::nullopt;
    const std::uint32_t len = loadLe32(&b[pos]);
    if (len < kMinRecord || len > to - pos)
        return std::nullopt;
    EventLogEntry e;
    e.offset = pos;
    e.time = loadLe32(&b[pos + 4]);
    const unsigned char* d = &b[pos + kRecordHead];
    const std::uint32_t n = len - kRecordHead;
    e.category = loadLe32(d);
    e.code = loadLe32(d + 4);
    e.severity = loadLe32(d + 8);
    const std::uint32_t count = loadLe32(d + 12);
    std::uint32_t p = kDataHead;
    auto text = [&](std::string& s) {
        const void* z = std::memchr(d + p, 0, n - p);
        if (!z)
            return false;
        size_t l = static_cast<const unsigned char*>(z) - (d + p);
        s.assign(reinterpret_cast<const char*>(d + p), l);
        p += static_cast<std::uint32_t>(l + 1);
        return true;
    };
    auto int32 = [&](std::int32_t& v) {
        if (n - p < 4)
            return false;
        v = static_cast<std::int32_t>(loadLe32(d + p));
        p += 4;
        return true;
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        if (p >= n)
            return std::nullopt;
        int type = d[p++];
        e.types.push_back(type);
        std::string s;
        std::int32_t v = 0;
        if (type == logText) {
            if (!text(s))
                return std::nullopt;
            e.args.emplace_back(s);
        } else if (type == logInt) {
            if (!int32(v))
                return std::nullopt;
            e.args.emplace_back(v);
        } else if (type == logTextInt) {
            if (!text(s) || !int32(v))
                return std::nullopt;
            e.args.emplace_back(s);
            e.args.emplace_back(v);
        } else if (type == logBytes) {
            if (!int32(v) || v < 0 || static_cast<std::uint32_t>(v) > n - p)
                return std::nullopt;
            e.args.emplace_back(std::vector<unsigned char>(d + p, d + p + v));
            p += static_cast<std::uint32_t>(v);
        } else {
            return std::nullopt;
        }
    }
    if (p != n)
        return std::nullopt;
    return e;
}

} // namespace

std::optional<std::vector<EventLogEntry>> readEventLog(const std::filesystem::path& file, std::string* error,
                                                       std::size_t* skipped) {
    auto fail = [&](std::string why) -> std::optional<std::vector<EventLogEntry>> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    if (skipped)
        *skipped = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return fail("cannot open " + file.string());
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.empty())
        return std::vector<EventLogEntry>(); // made, and no header written yet
    if (b.size() < eventLog::headerSize || std::memcmp(b.data(), kMagic, 4) != 0)
        return fail("bad header");
    if (b.size() > 0xFFFFFFFFu)
        return fail("file too large");
    std::uint32_t oldest = loadLe32(&b[4]), next = loadLe32(&b[8]);
    if (oldest < eventLog::headerSize || next < eventLog::headerSize || next > b.size() || oldest > b.size())
        return fail("offsets outside the file");
    if (oldest == next && oldest != eventLog::headerSize)
        return fail("offsets outside the file");
    std::vector<EventLogEntry> out;
    // Walks the records in [from, to). A damaged record (a wild length, a
    // broken argument) is skipped up to the next offset where a whole record
    // reads, so one bad record costs only itself.
    auto walk = [&](std::uint32_t from, std::uint32_t to) {
        std::uint32_t pos = from;
        while (pos < to) {
            if (auto e = parseRecord(b, pos, to)) {
                pos += loadLe32(&b[pos]);
                out.push_back(std::move(*e));
                continue;
            }
            if (skipped)
                ++*skipped;
            do
                ++pos;
            while (pos < to && !parseRecord(b, pos, to));
        }
    };
    if (oldest <= next) {
        walk(oldest, next);
    } else {
        walk(oldest, static_cast<std::uint32_t>(b.size()));
        walk(eventLog::headerSize, next);
    }
    return out;
}
