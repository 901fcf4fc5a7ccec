#pragma once
#pragma GCC visibility push(default)
// Private-profile (INI) files with the Windows semantics the system relies on.
//
// File: lines "[section]", "key=value", comments (";" first), blank lines;
// any line ending (CRLF, LF, a lone CR). Sections and keys compare without regard to case
// (plat::fs::foldCase) after trimming blanks and tabs; the first of duplicate
// sections or keys wins. A line without "=" inside a section is a key with an
// empty value. Lines before the first section belong to no section. Values are
// bytes as stored (CP1250, no conversion), trimmed of blanks and tabs; a value
// that begins and ends with the same quote (" or ') of length >= 2 loses both.
//
// The file is a Windows-style path (plat::fs::resolve). It is parsed once and
// kept while its identity (device, inode) and modification (size, times) stay
// the same, so a key read is a lookup; every write of ours drops it. Writes rewrite the file through a
// temporary file and a rename, keeping every other line (comments, blanks, line endings) as it was; a
// read-modify-write holds an exclusive lock on a side lock file in the runtime root (keyed by the file's
// path), so writers in several threads and processes of one runtime root never lose each other's updates.
// A file the user may write is locked itself too (one byte far past its end, as the
// description library's lock, another byte), so users of one file in a shared folder, each with a runtime
// root of his own, do not lose each other's updates either. A missing file is made empty and locked first
// (taken away again when nothing replaces it; a writer killed in that moment leaves it empty, which reads as
// missing). A mount that keeps no locks, or a file the user may replace but not write (also one just made
// by a user whose umask keeps others from writing it), has the runtime root's lock alone. A write through a
// link replaces the file the link names, and the link stays. New lines use the file's line ending (CRLF for a
// new file).
//
// Buffers "of size n" follow the Windows results exactly:
//   value:  at most n-1 bytes and a NUL; the result is the number of bytes
//           copied (n-1 when the value was cut);
//   lists (section names, key names, a whole section): items each ending in
//           a NUL and the list in one more NUL; when the list does not fit,
//           it is cut to n-2 bytes plus two NULs and the result is n-2.
//   n == 0 writes nothing and gives 0.

#include "platform/os/os.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ini {

// Reads a string (Windows private-profile string reader).
//   section null: the list of all section names;
//   key null:     the list of all key names of the section;
//   otherwise:    the value, or `def` (null = "") with its trailing blanks
//                 removed when the file, section or key is missing.
std::uint32_t getString(std::string_view file, const char* section, const char* key, const char* def,
                        char* buffer, std::uint32_t size);

// Reads an integer: leading blanks, an optional sign, then decimal digits up
// to the first other character ("12abc" gives 12, "abc" gives 0). A missing
// key or an empty value gives `def`.
int getInt(std::string_view file, std::string_view section, std::string_view key, int def);

// Every "key=value" line of a section as it stands in the file (comments
// left out), as a list into `buffer` (see lists above).
std::uint32_t getSection(std::string_view file, std::string_view section, char* buffer, std::uint32_t size);

// Writes a value (Windows private-profile string writer), creating the file,
// the section and the key when missing; the key line becomes "key=value"
// (an existing key keeps its spelling and position).
//   value null: deletes the key;  key null: deletes the whole section;
//   section null: does nothing and gives false.
// False when the file cannot be written, and false with the file unchanged
// when the section, key or value holds a line break (CR or LF).
bool writeString(std::string_view file, const char* section, const char* key, const char* value);

// A settings set written as one whole-file replace: while a Batch of a file
// is alive, every write to that file from this thread (writeString,
// writeStruct, the stores built on them) is kept in memory and reads of the
// file in this thread see it; commit() then reads the file under its lock,
// applies the writes in order and replaces the file once (temporary file and
// rename, abandoned temporary copies removed). An interrupted save leaves
// the old set or the new one, never a mix. Destroyed uncommitted, the writes
// are dropped. A batch of a file that already has one in this thread joins
// it (its commit writes nothing; the outer one writes all).
class Batch {
  public:
    // file: the set's writes change the file as it stands; empty: the file
    // becomes the set's writes alone (whatever it held, another format included).
    enum class Start { file, empty };
    explicit Batch(std::string_view file, Start start = Start::file);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // As writeString, into the batch; false (nothing kept) on a line break or a null section.
    bool write(const char* section, const char* key, const char* value);
    // False when the file cannot be written (nothing of the set is then in it).
    bool commit();

    struct State;

  private:
    std::unique_ptr<State> state_;
};

// Test seam: while set, called before every replace of an INI file (the
// rename onto its name) with the file's native path; a false answer makes
// that replace fail as a process stopped there would (the file keeps what it
// held, the write reports failure). Null removes it. Process-wide; set it
// while no other thread writes INI files.
using ReplaceHook = std::function<bool(const std::filesystem::path& file)>;
void setReplaceHook(ReplaceHook hook);

// Test seam: while set, called when a write finds another writer holding the
// file's lock, right before it waits for it. Process-wide, as above.
using LockWaitHook = std::function<void(const std::filesystem::path& file)>;
void setLockWaitHook(LockWaitHook hook);

// Struct encoding: two upper-case hexadecimal digits per byte, then two for
// the checksum (the sum of the bytes modulo 256).
// getStruct fails unless the stored text is exactly 2 * size + 2 hexadecimal
// digits (either case) whose checksum matches; `out` is then filled.
bool getStruct(std::string_view file, std::string_view section, std::string_view key,
               std::span<std::byte> out);
bool writeStruct(std::string_view file, std::string_view section, std::string_view key,
                 std::span<const std::byte> data);
// The text writeStruct stores and the decoding getStruct applies (for tests and other stores).
std::string encodeStruct(std::span<const std::byte> data);
bool decodeStruct(std::string_view text, std::span<std::byte> out);

// Convenience forms with std types (same file semantics).
// The value of a key, quotes stripped; nullopt when the file, section or key is missing.
std::optional<std::string> readValue(std::string_view file, std::string_view section, std::string_view key);
std::vector<std::string> sectionNames(std::string_view file);
std::vector<std::string> keyNames(std::string_view file, std::string_view section);
// "key=value" lines of a section, as getSection gives them.
std::vector<std::string> sectionLines(std::string_view file, std::string_view section);

// An INI text split into its lines as the functions above read it, for a
// writer of its own that must keep every line (comments, keyless lines, later
// duplicates) where it stood. A line is a section header, a key (any other
// line not blank and not a comment, a "[" without "]" too) or other. The
// texts are views into the data parsed, which must outlive them: a large
// file is split without a copy of its lines.
struct TextLine {
    enum class Kind { other, section, key };
    std::string_view text; // as it stands, without its line ending
    Kind kind = Kind::other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed, quotes stripped as readValue strips them
};
struct TextSection {
    TextLine header;
    std::vector<TextLine> body; // every line up to the next header
};
struct Text {
    bool bom = false;              // a UTF-8 byte order mark, left out of the lines
    std::vector<TextLine> prelude; // lines before the first section
    std::vector<TextSection> sections;
};
Text parseText(std::string_view data);

} // namespace plat::ini

#pragma GCC visibility pop
