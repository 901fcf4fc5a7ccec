#pragma once
// Stops a settings save at each of its whole-file replaces in turn, as a
// kill there would: the stopped replace and every later one fail (the
// files keep what they held), so what a test then reads is what a process
// killed at that replace would have left. Runs in the test's own process
// through the INI layer's replace hook, so every replace is hit every run.

#include "platform/ini/profile.h"

#include <strings.h>

#include <filesystem>
#include <functional>
#include <string>

namespace vxtest {

class ReplaceStopper {
  public:
    // stopAt: the replace (1-based) from which on replaces fail; 0 lets all
    // through. fileName: when given, only replaces of files of that name
    // (letter case ignored) are counted and stopped; others go through.
    explicit ReplaceStopper(int stopAt = 0, std::string fileName = {}) {
        plat::ini::setReplaceHook([this, stopAt, fileName](const std::filesystem::path& file) {
            if (!fileName.empty() && strcasecmp(file.filename().c_str(), fileName.c_str()) != 0)
                return true;
            ++seen_;
            last_ = file;
            return stopAt == 0 || seen_ < stopAt;
        });
    }
    ~ReplaceStopper() { plat::ini::setReplaceHook(nullptr); }
    ReplaceStopper(const ReplaceStopper&) = delete;
    ReplaceStopper& operator=(const ReplaceStopper&) = delete;

    // The replaces tried so far (the stopped ones included).
    int seen() const { return seen_; }
    const std::filesystem::path& lastFile() const { return last_; }

  private:
    int seen_ = 0;
    std::filesystem::path last_;
};

// Runs `save` once with every replace let through and gives how many it
// made; then, for each of those replaces k, `reset` puts the old state back,
// `save` runs with replace k and the later ones stopped, and `check(k)` judges
// what is left. A save that makes one replace is checked once, stopped at it.
// fileName as for ReplaceStopper.
inline int stopAtEachReplace(const std::function<void()>& reset, const std::function<void()>& save,
                             const std::function<void(int)>& check, const std::string& fileName = {}) {
    reset();
    int replaces = 0;
    {
        ReplaceStopper counting(0, fileName);
        save();
        replaces = counting.seen();
    }
    for (int k = 1; k <= replaces; ++k) {
        reset();
        {
            ReplaceStopper stopping(k, fileName);
            save();
        }
        check(k);
    }
    return replaces;
}

} // namespace vxtest
