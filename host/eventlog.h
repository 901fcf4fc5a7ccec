#pragma once
// The event log: a ring file "eventlog.bin" of binary records (newest 1 MiB)
// in the profile folder. Every thread (and every process of the same profile)
// may log; a record is written whole under the log's lock, so records never
// interleave. Templates and arguments are stored unformatted.
//
// File (little-endian u32): "LBSM", oldest-record offset, next-write offset,
// then records {u32 length = 8 + n, u32 time, n data bytes}; the data is a
// logRecord: u32 category, code, severity, argument count, then arguments,
// each a type byte and its bytes (1 text+NUL; 2 int32; 3 text+NUL then int32;
// 4 int32 n then n bytes).

#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Argument types of LogEvent's list (the list ends with logEnd).
enum LogArgType : int {
    logEnd = 0,
    logText = 1,    // const char*
    logInt = 2,     // int
    logTextInt = 3, // const char*, int
    logBytes = 4,   // int n, const void* bytes
};

// One record under construction: the 16-byte data header and its arguments;
// `next` chains records for one write.
class logRecord {
  public:
    logRecord(std::uint32_t category, std::uint32_t code, std::uint32_t severity);
    // Stores the arguments of a list that ends with type 0. The first must be a
    // text template (type 1 or 3); otherwise no argument is stored.
    void addArgs(int firstType, va_list args);
    void addArgsList(int firstType, ...);

    const std::vector<unsigned char>& data() const { return data_; }

    logRecord* next = nullptr;

  private:
    void append(const void* bytes, std::size_t n);
    std::vector<unsigned char> data_;
};

class eventLog {
  public:
    static constexpr std::uint32_t headerSize = 12;
    static constexpr std::uint32_t defaultCapacity = 0x100000;

    // `fileName` is a Windows-style CP1250 path (plat::fs::resolve).
    explicit eventLog(std::string_view fileName, std::uint32_t capacity = defaultCapacity);
    ~eventLog();
    eventLog(const eventLog&) = delete;
    eventLog& operator=(const eventLog&) = delete;

    // Writes a chain of records: the number written, or -1 when the file cannot be opened.
    int write(const logRecord* chain);

    std::uint32_t threshold = 2;
    const std::filesystem::path& path() const { return path_; }

  private:
    bool openFile();
    bool createFile();
    bool readHeader();
    bool writeOne(const logRecord& r);
    bool dropUntil(std::uint32_t limit, std::uint32_t end);
    bool writeHeader();

    std::filesystem::path path_;
    int fd_ = -1;
    std::uint32_t oldest_ = headerSize;
    std::uint32_t next_ = headerSize;
    std::uint32_t end_ = headerSize; // the file's size
    std::uint32_t capacity_;
    std::mutex lock_;
};

// The process's log, null until OpenEventLog.
extern eventLog* theEventLog;

// Logs one record: `first` is the type of the first argument, followed by its
// value(s), further type/value groups, and 0. Nothing when `log` is null or
// `severity` is above its threshold.
void LogEvent(eventLog* log, std::uint32_t severity, std::uint32_t category, std::uint32_t code, int first,
              ...);
void LogEventV(eventLog* log, std::uint32_t severity, std::uint32_t category, std::uint32_t code, int first,
               va_list args);

// Creates theEventLog on `profileFolder` + "\eventlog.bin" (trailing
// separators of the folder removed), takes the threshold from [LOG] SEVERITY
// of the folder's DAT\VORNEXLT.DAT (default 1) and logs the start record.
eventLog* OpenEventLog(std::string_view profileFolder);
// Deletes theEventLog.
void CloseEventLog();

// Reading the file back (tests and tools; the system itself never reads it).
// The file is untrusted: a damaged file header gives nullopt with a reason; a
// damaged record is skipped up to the next whole one, and `skipped` counts the
// stretches so skipped. An empty file is an empty log.
struct EventLogEntry {
    std::uint32_t offset = 0;
    std::uint32_t time = 0;
    std::uint32_t category = 0, code = 0, severity = 0;
    // Texts as stored (CP1250); int32 values; byte blocks.
    using Arg = std::variant<std::string, std::int32_t, std::vector<unsigned char>>;
    std::vector<Arg> args;  // a type 3 argument gives a text and an int
    std::vector<int> types; // the type byte of each argument
};
std::optional<std::vector<EventLogEntry>>
readEventLog(const std::filesystem::path& file, std::string* error = nullptr, std::size_t* skipped = nullptr);
