#pragma once
// The stand-in CAD's journal: one line for everything it received and did,
// "<kind> <text>", the text with "\\", line feed, carriage return, tab and
// other control bytes written as \\ \n \r \t \xNN (CP1250 bytes as they are).
// Tests and the main job read it; every line is flushed at once.

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vxcad {

class Journal {
  public:
    // Appends to `file` (created with its folder); no file: nothing is written.
    explicit Journal(const std::filesystem::path& file);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    void write(std::string_view kind, std::string_view text);
    const std::filesystem::path& path() const { return path_; }
    // Texts of the lines of a kind written so far by this process.
    std::vector<std::string> texts(std::string_view kind) const;

    static std::string escape(std::string_view text);
    static std::string unescape(std::string_view text);

  private:
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> lines_;
};

// The lines of a journal file as (kind, unescaped text).
std::vector<std::pair<std::string, std::string>> readJournal(const std::filesystem::path& file);

} // namespace vxcad
