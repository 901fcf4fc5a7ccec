#pragma once
#pragma GCC visibility push(default)
// The registry: a hierarchical key store shared live by every process of one
// runtime root, kept in one SQLite database (<root>/registry/registry.db, WAL
// mode, busy time-out). Windows meaning throughout:
//
// - Hives HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. Key paths are CP1250 texts
//   with "\" separators (leading and trailing "\" ignored; an empty component
//   is an invalid parameter; a component is at most 255 bytes). Names compare
//   without regard to case (plat::fs::foldCase) and keep the case they were
//   created with. Names are kept as UTF-8 text in the database.
// - Views: a key opened with viewWow64_32 below HKLM\Software goes to
//   HKLM\Software\WOW6432Node, as a 32-bit program sees it on 64-bit Windows;
//   viewWow64_64 and no flag give the native (64-bit) view. HKCU is shared.
// - Access rights are checked: querying needs accessQueryValue, setting or
//   deleting values accessSetValue, creating subkeys below an open key
//   accessCreateSubKey, enumerating subkeys accessEnumerateSubKeys, change
//   notification accessNotify (errorAccessDenied otherwise).
// - Values keep the bytes given, exactly (strings are CP1250 with the
//   terminating NUL the caller passed). Subkeys enumerate in case-insensitive
//   name order, values in the order they were first set. The value with the
//   empty name is the key's default value. Expandable strings are returned
//   as stored; plat::fs::expandEnvironmentStrings expands them.
// - Results are Windows error codes (errorSuccess, errorFileNotFound, ...).
//   Nothing throws; a database failure gives errorRegistryIo.
// - Operations on a key that another handle deleted give errorKeyDeleted.
// - A Key handle may be used by several threads (each call is serialised).

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat::reg {

using Error = long;
inline constexpr Error errorSuccess = 0;
inline constexpr Error errorFileNotFound = 2;
inline constexpr Error errorAccessDenied = 5;
inline constexpr Error errorInvalidHandle = 6;
inline constexpr Error errorInvalidParameter = 87;
inline constexpr Error errorMoreData = 234;
inline constexpr Error errorNoMoreItems = 259;
inline constexpr Error errorRegistryIo = 1016;
inline constexpr Error errorKeyDeleted = 1018;
inline constexpr Error errorUnsupportedType = 1630;

// Value types.
inline constexpr std::uint32_t typeNone = 0;
inline constexpr std::uint32_t typeSz = 1;
inline constexpr std::uint32_t typeExpandSz = 2;
inline constexpr std::uint32_t typeBinary = 3;
inline constexpr std::uint32_t typeDword = 4;
inline constexpr std::uint32_t typeMultiSz = 7;
inline constexpr std::uint32_t typeQword = 11;

// Access rights and view flags (combine with |).
inline constexpr std::uint32_t accessQueryValue = 0x0001;
inline constexpr std::uint32_t accessSetValue = 0x0002;
inline constexpr std::uint32_t accessCreateSubKey = 0x0004;
inline constexpr std::uint32_t accessEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t accessNotify = 0x0010;
inline constexpr std::uint32_t keyRead = 0x20019;
inline constexpr std::uint32_t keyWrite = 0x20006;
inline constexpr std::uint32_t keyAllAccess = 0xF003F;
inline constexpr std::uint32_t viewWow64_64 = 0x0100;
inline constexpr std::uint32_t viewWow64_32 = 0x0200;

// Notification filter bits.
inline constexpr std::uint32_t notifyChangeName = 0x1;    // a subkey added or deleted
inline constexpr std::uint32_t notifyChangeLastSet = 0x4; // a value set or deleted

enum class Hive { CurrentUser, LocalMachine };

struct Connection; // one database per runtime root, shared by the handles

// An open key (the Windows key handle). Movable; closing is automatic.
class Key {
  public:
    Key() = default;
    ~Key();
    Key(Key&&) noexcept;
    Key& operator=(Key&&) noexcept;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    // Opens an existing key (empty subKey: the hive itself); `access` holds
    // the rights and the view flag.
    static Error open(Hive hive, std::string_view subKey, std::uint32_t access, Key& out);
    // Opens or creates every missing key of the path; `created` tells whether the last one was new.
    static Error create(Hive hive, std::string_view subKey, std::uint32_t access, Key& out,
                        bool* created = nullptr);
    // The same relative to this key (its view is kept).
    Error openSub(std::string_view subKey, std::uint32_t access, Key& out) const;
    Error createSub(std::string_view subKey, std::uint32_t access, Key& out, bool* created = nullptr) const;

    bool isOpen() const { return conn_ != nullptr; }
    void close();
    // The key's path below its hive as stored (view redirection applied), for logs and tests.
    const std::string& path() const { return path_; }

    // Windows value query: `type` and `size` may be null. With `data` empty
    // only the size is reported; when data.size() is smaller than the value,
    // nothing is copied, *size is the size needed and the result is
    // errorMoreData; otherwise the bytes are copied and *size is their count.
    Error queryValue(std::string_view name, std::uint32_t* type, std::span<std::byte> data,
                     std::uint32_t* size) const;
    // The whole value.
    Error getValue(std::string_view name, std::uint32_t& type, std::vector<std::byte>& data) const;
    Error setValue(std::string_view name, std::uint32_t type, std::span<const std::byte> data);
    // Sets the value only while it still holds `expectedType` and the bytes
    // `expected`, in one transaction, so no writer of any process comes
    // between the comparison and the write. `replaced` tells whether it was
    // set; a value that changed is left as it is (errorSuccess), a missing one
    // gives errorFileNotFound. Needs accessQueryValue and accessSetValue.
    Error compareAndSetValue(std::string_view name, std::uint32_t expectedType,
                             std::span<const std::byte> expected, std::uint32_t type,
                             std::span<const std::byte> data, bool& replaced);
    Error deleteValue(std::string_view name);

    // Typed helpers over the same storage.
    // Stores the text plus one terminating NUL (typeSz or typeExpandSz).
    Error setString(std::string_view name, std::string_view text, std::uint32_t type = typeSz);
    // A typeSz or typeExpandSz value up to its first NUL, as stored (not expanded);
    // errorFileNotFound for a missing value, errorUnsupportedType for another type.
    Error getString(std::string_view name, std::string& text, std::uint32_t* type = nullptr) const;
    Error setDword(std::string_view name, std::uint32_t value);
    // A value of any type read into 4 bytes, as Windows does: up to 4 bytes are
    // copied into a zeroed integer (little-endian); a longer value gives errorMoreData.
    Error getDword(std::string_view name, std::uint32_t& value) const;
    Error setQword(std::string_view name, std::uint64_t value);
    Error getQword(std::string_view name, std::uint64_t& value) const;
    // typeMultiSz: every item and its NUL, then one more NUL.
    Error setMultiString(std::string_view name, std::span<const std::string> items);
    Error getMultiString(std::string_view name, std::vector<std::string>& items) const;

    // Deletes a subkey without subkeys of its own (errorAccessDenied when it has some).
    Error deleteSubKey(std::string_view subKey);
    // Deletes a subkey with everything below it; empty subKey: every subkey and value of this key.
    Error deleteTree(std::string_view subKey);

    // Enumeration by index; errorNoMoreItems past the end.
    Error enumKey(std::uint32_t index, std::string& name) const;
    Error enumValue(std::uint32_t index, std::string& name, std::uint32_t* type = nullptr,
                    std::vector<std::byte>* data = nullptr) const;
    Error countSubKeysAndValues(std::uint32_t& subKeys, std::uint32_t& values) const;

  private:
    friend class ChangeWatch;
    // Opens (or, with `create`, creates) a key below a hive's root.
    static Error rootSubKey(Hive hive, std::string_view subKey, std::uint32_t access, bool create,
                            bool* created, Key& out);
    // Opens (or, with `create`, creates) a key below this one.
    Error subKeyOf(std::string_view subKey, std::uint32_t access, bool create, bool* created, Key& out) const;
    std::shared_ptr<Connection> conn_;
    std::int64_t id_ = 0;
    Hive hive_ = Hive::CurrentUser;
    std::string path_;
    std::uint32_t access_ = 0;
    bool view32_ = false;
};

// Change notification on a key (the registry's change notification with an
// event). Arming notes the store's generation; the watch is signalled once a
// change that matches the filter (values, subkeys; of the key or, with
// subtree, of any key below) has been committed by any process after arming,
// or when the key itself is deleted. Writers bump a generation counter in the
// database and touch a change file that each watch follows with inotify, so
// a waiter wakes within milliseconds and no change between checks is missed.
//
// For the thread layer: fd() becomes readable when the store may have
// changed; then signalled() (which drains the fd) gives the answer, and
// false means wait again. wait() is the blocking form.
class ChangeWatch {
  public:
    ChangeWatch() = default;
    ~ChangeWatch();
    ChangeWatch(ChangeWatch&&) noexcept;
    ChangeWatch& operator=(ChangeWatch&&) noexcept;
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Arms a watch on an open key (needs accessNotify). The watch keeps
    // its own reference to the store; the key may be closed afterwards.
    Error arm(const Key& key, bool subtree, std::uint32_t filter);
    // Takes the current generation as the new baseline (after a signal, to
    // wait for the next change).
    Error rearm();
    bool isArmed() const { return fd_ >= 0; }

    int fd() const { return fd_; }
    // True when a matching change happened since arming (stays true until rearm()).
    bool signalled();
    // Blocks until signalled or the time-out passes (negative: no time-out).
    bool wait(std::chrono::milliseconds timeout);

  private:
    std::shared_ptr<Connection> conn_;
    int fd_ = -1;
    std::int64_t id_ = 0;
    bool subtree_ = false;
    std::uint32_t filter_ = 0;
    std::int64_t baseline_ = 0;
    bool signalled_ = false;
    void closeFd();
};

} // namespace plat::reg

#pragma GCC visibility pop
