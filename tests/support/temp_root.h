#pragma once
// A private runtime root for one test: VORNEX_ROOT points into a fresh
// temporary folder while the object lives; the folder is removed afterwards.

#include <filesystem>
#include <optional>
#include <string>

namespace vxtest {

class TempRuntimeRoot {
  public:
    TempRuntimeRoot();
    ~TempRuntimeRoot();
    TempRuntimeRoot(const TempRuntimeRoot&) = delete;
    TempRuntimeRoot& operator=(const TempRuntimeRoot&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::optional<std::string> previous_;
};

// A check a test program runs on every runtime root before it is removed
// (what a run left there: the CAD's journals); it reports through gtest.
void addRootCheck(void (*check)(const std::filesystem::path& root));

// Folders of the build and source trees (set by CTest; fall back to the test program's folder).
std::filesystem::path buildDir();
std::filesystem::path sourceDir();

} // namespace vxtest
