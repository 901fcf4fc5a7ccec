/*
 * Finds out whether the open drawing is due for a save and has the CAD save it. Each check reads
 * the settings again, builds the drawing's path from two CAD variables and looks up the time kept
 * under that path. When the interval has passed, and the user agrees if asked, a titled drawing is
 * saved through the table's own send slot and an untitled one through services_.send. The times
 * live in the one process-wide object, so deleting it forgets them.
 */
#include "host/autosave.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "host/acltcmd.h"
#include "host/errors.h"
#include "host/host_lookup.h"
#include "host/internal.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"

#include <charconv>
#include <chrono>
#include <memory>

namespace {

autoSaveDwg::Services defaultServices() {
    autoSaveDwg::Services s;
    s.table = [] { return FindExport2D(); };
    s.now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // acltCommand is variadic, so each number of values needs its own call. Lists of other lengths
    // than one or two send nothing.
    s.send = [](const std::vector<std::string>& v, int terminator) {
        if (v.size() == 1)
            acltCommand(typeString, v[0].c_str(), terminator);
        else if (v.size() == 2)
            acltCommand(typeString, v[0].c_str(), typeString, v[1].c_str(), terminator);
    };
    return s;
}

// A system variable read as a 16-bit integer through the table.
bool shortVariable(void** table, const char* name, int& value) {
    auto getVar = export2d::slot<export2d::slotGetVar>(table);
    if (!getVar)
        return false;
    const resbuf_16* cell = getVar(name, typeShort);
    if (!cell)
        return false;
    value = cell->value.i16;
    return true;
}

// An unsigned number as the settings file holds it: leading digits, else 0.
std::uint64_t unsignedSetting(const std::string& file, const char* key, std::uint64_t def) {
    auto text = plat::ini::readValue(file, "AutoSave", key);
    if (!text)
        return def;
    std::uint64_t v = 0;
    // Text without leading digits, or a number too large, leaves v at 0: "60s" gives 60, "abc"
    // gives 0. An interval of 0 makes a drawing due at once, even when first seen.
    std::from_chars(text->data(), text->data() + text->size(), v);
    return v;
}

std::unique_ptr<autoSaveDwg> instance;

} // namespace

autoSaveDwg::autoSaveDwg() : autoSaveDwg(defaultServices()) {}

autoSaveDwg::autoSaveDwg(Services services) : services_(std::move(services)) {
    loadSettings();
}

void autoSaveDwg::loadSettings() {
    // Set first, so that the early return without a profile path leaves autosave off.
    disabled_ = true;
    ask_ = true;
    interval_ = 1800;
    void** table = services_.table ? services_.table() : nullptr;
    auto profilePath = export2d::slot<export2d::slotGetProfilePath>(table);
    if (!profilePath)
        return;
    char buffer[4096] = {};
    profilePath(0, buffer, sizeof buffer);
    std::string file = hostInternal::trimSeparators(buffer) + "\\DAT\\VORNEXLT.DAT";
    disabled_ = plat::ini::getInt(file, "AutoSave", "Enabled", 0) == 0;
    ask_ = plat::ini::getInt(file, "AutoSave", "AskSave", 1) != 0;
    interval_ = unsignedSetting(file, "Time", 1800);
}

void autoSaveDwg::check() {
    loadSettings();
    if (disabled_)
        return;
    void** table = services_.table ? services_.table() : nullptr;
    auto getVarStr = export2d::slot<export2d::slotGetVarStr>(table);
    if (!getVarStr)
        return;
    const char* prefixValue = getVarStr("DWGPREFIX");
    // Copied before the next query, so the prefix does not depend on the first pointer staying
    // valid.
    std::string prefix = prefixValue ? prefixValue : "";
    const char* name = getVarStr("DWGNAME");
    if (!name || !*name)
        return;
    std::string path = hostInternal::trimSeparators(prefix) + "\\" + name;

    std::int64_t now = services_.now();
    saveData* record = nullptr;
    for (saveData& d : drawings_)
        if (d.path == path)
            record = &d;
    // A new drawing starts its interval now. The pointer is taken after push_back, which may move
    // the records.
    if (!record) {
        drawings_.push_back({path, now});
        record = &drawings_.back();
    }
    // With time 1000 and interval 60, 1059 is too early and 1060 is due. At 990 the unsigned
    // difference becomes huge, and only the second test stops a save after the clock went back.
    if (static_cast<std::uint64_t>(now - record->time) < interval_ || now < record->time)
        return;
    // Before asking: a refusal postpones the next question by a whole interval.
    record->time = now;

    if (ask_) {
        auto appTitle = export2d::slot<export2d::slotGetAppTitle>(table);
        auto acadWindow = export2d::slot<export2d::slotGetAcadWindow>(table);
        std::string caption = appTitle ? appTitle() : "ERROR";
        std::string question = LoadResCString(kAutoSaveQuestionText);
        if (plat::messageBox(acadWindow ? acadWindow() : 0, question.c_str(), caption.c_str(),
                             plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
            return;
    }
    int titled = 0;
    // A DWGTITLED that cannot be read counts as untitled.
    if (shortVariable(table, "DWGTITLED", titled) && titled != 0) {
        if (auto send = export2d::slot<export2d::slotSendCommand>(table))
            send("_.QSAVE\n");
        return;
    }
    int fileDia = 0;
    // Empty when unreadable: FILEDIA is then set to 1 but not put back, as the old value is
    // unknown.
    std::string fileDiaText = shortVariable(table, "FILEDIA", fileDia) ? std::to_string(fileDia) : "";
    if (fileDiaText != "1")
        services_.send({"_.FILEDIA", "1"}, acltEnd);
    // The file dialog may stay open as long as the user likes, so this waits without a time-out;
    // FILEDIA must not go back to 0 before it is through.
    services_.send({"_.SAVE"}, acltWaitForever);
    if (fileDiaText == "0")
        services_.send({"_.FILEDIA", "0"}, acltEnd);
}

void autoSaveScope::finish() {
    if (autoSaveDwg* s = saver_) {
        // Cleared before the check, so the destructor does not check again after an explicit
        // finish.
        saver_ = nullptr;
        s->check();
    }
}

autoSaveDwg* theAutoSave() {
    if (!instance)
        instance = std::make_unique<autoSaveDwg>();
    return instance.get();
}

void deleteAutoSave() {
    // Pointers from theAutoSave end here, so no scope may still hold one.
    instance.reset();
}
