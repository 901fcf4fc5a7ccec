#pragma once
// Autosave: after a command of the dispatcher, the drawing the CAD has open
// is saved when the companion last saved it (or first saw it) longer ago than
// the configured interval, after asking the user when so configured.
// Settings: [AutoSave] Enabled (0), AskSave (1), Time (1800 s) of
// "DAT\VORNEXLT.DAT" in the profile folder, re-read before every check. The
// CAD's values come through the module API table, as a module gets them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class autoSaveDwg {
  public:
    struct saveData {
        std::string path;
        std::int64_t time = 0; // seconds since 1970
    };
    // What the check uses: the module API table, the clock, and the sender of
    // command values (acltCommand with the strings and a terminator).
    struct Services {
        std::function<void**()> table;
        std::function<std::int64_t()> now;
        std::function<void(const std::vector<std::string>& values, int terminator)> send;
    };
    autoSaveDwg();
    explicit autoSaveDwg(Services services);

    void loadSettings();
    void check();

    std::uint64_t interval() const { return interval_; }
    bool ask() const { return ask_; }
    bool disabled() const { return disabled_; }
    const std::vector<saveData>& drawings() const { return drawings_; }

  private:
    Services services_;
    std::uint64_t interval_ = 1800;
    bool ask_ = true;
    bool disabled_ = true;
    std::vector<saveData> drawings_;
};

// Holds the process's autosave for one command of the dispatcher: finishing
// (or leaving the scope) runs the check; dismissing skips it.
class autoSaveScope {
  public:
    explicit autoSaveScope(autoSaveDwg* saver) : saver_(saver) {}
    ~autoSaveScope() { finish(); }
    autoSaveScope(const autoSaveScope&) = delete;
    autoSaveScope& operator=(const autoSaveScope&) = delete;
    void finish();
    void dismiss() { saver_ = nullptr; }

  private:
    autoSaveDwg* saver_;
};

// The process's instance: created before the dispatcher's first command, deleted by the main window's
// destruction.
autoSaveDwg* theAutoSave();
void deleteAutoSave();

// Text 128 of the resource module: the question before a save.
inline constexpr unsigned kAutoSaveQuestionText = 128;
