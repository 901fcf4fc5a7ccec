/*
 * Runs the autosave check against a faked module API table, a clock moved by hand and a sender
 * that only records. The fixture writes real settings files and scripts the answers to message
 * boxes, while the fake CAD's variables sit in statics that SetUp fills anew. Both ways of
 * sending, the table's slot and the service, append to the same list, so a test sees the commands
 * in the order they went out. Time passes only when a test adds to now.
 */
#include "host/autosave.h"

#include "common/export2d.h"
#include "host/acltcmd.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resource/resource_module.h"
#include "platform/text/cp1250.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace fs = std::filesystem;

// A CAD seen through a module API table of our own.
struct AutoSaveCad {
    // Static because the table's functions are lambdas without captures and can reach no fixture
    // object.
    static inline std::string profile;
    static inline std::map<std::string, std::string> texts;
    static inline std::map<std::string, int> shorts;
    static inline std::vector<std::string> sent;
    // One cell shared by all reads: the next one overwrites the value, so callers must copy it
    // out.
    static inline resbuf_16 cell{};
};

export2d::Table fakeTable() {
    // Slots not set below stay null, among them the CAD window's, so the question box gets 0 as
    // its owner.
    export2d::Table t{};
    export2d::setSlot<export2d::slotGetProfilePath>(t.slots, [](int, char* buffer, int size) {
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", AutoSaveCad::profile.c_str());
        return size - 1;
    });
    export2d::setSlot<export2d::slotGetVarStr>(t.slots, [](const char* name) -> const char* {
        auto it = AutoSaveCad::texts.find(name);
        return it == AutoSaveCad::texts.end() ? nullptr : it->second.c_str();
    });
    export2d::setSlot<export2d::slotGetVar>(t.slots, [](const char* name, int) -> resbuf_16* {
        auto it = AutoSaveCad::shorts.find(name);
        // A name missing from the map plays a variable the CAD cannot give.
        if (it == AutoSaveCad::shorts.end())
            return nullptr;
        AutoSaveCad::cell.value.i16 = static_cast<std::int16_t>(it->second);
        return &AutoSaveCad::cell;
    });
    export2d::setSlot<export2d::slotSendCommand>(t.slots, [](const char* text) {
        AutoSaveCad::sent.push_back(text);
        return 5100;
    });
    export2d::setSlot<export2d::slotGetAppTitle>(t.slots, [] { return "Vornex LT"; });
    return t;
}

// Sets up a titled drawing with FILEDIA 1, a profile folder without a settings file, and the
// resource module that holds the question text. Tests change the statics, table and now before a
// check to get their case.
class AutoSave : public ::testing::Test {
  protected:
    void SetUp() override {
        // The trailing separator is there to be trimmed before the settings file's relative path
        // is added.
        AutoSaveCad::profile = (root.path() / "profile").string() + "\\";
        AutoSaveCad::texts = {{"DWGPREFIX", "C:\\Výkresy\\"}, {"DWGNAME", "plan.dwg"}};
        AutoSaveCad::shorts = {{"DWGTITLED", 1}, {"FILEDIA", 1}};
        AutoSaveCad::sent.clear();
        fs::create_directories(root.path() / "profile/DAT");
        std::string error;
        res = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr", &error);
        ASSERT_NE(res, nullptr) << error;
        saved = plat::setCurrentResourceModule(res);
        table = fakeTable();
    }
    void TearDown() override {
        // The module and the script variable are process-wide, so both are put back for the next
        // test.
        plat::setCurrentResourceModule(saved);
        unsetenv("VORNEX_MSGBOX_SCRIPT");
    }
    void settings(const char* enabled, const char* ask, const char* time) {
        std::string file = (root.path() / "profile/DAT/VORNEXLT.DAT").string();
        ASSERT_TRUE(plat::ini::writeString(file, "AutoSave", "Enabled", enabled));
        ASSERT_TRUE(plat::ini::writeString(file, "AutoSave", "AskSave", ask));
        ASSERT_TRUE(plat::ini::writeString(file, "AutoSave", "Time", time));
    }
    // One answer per line, used up by the boxes in turn.
    void answers(const std::string& lines) {
        fs::path script = root.path() / "answers.txt";
        std::ofstream(script) << lines;
        setenv("VORNEX_MSGBOX_SCRIPT", script.c_str(), 1);
    }
    autoSaveDwg saver() {
        autoSaveDwg::Services s;
        // The lambdas hold this, so later changes to table and now reach an existing saver, which
        // must not outlive the fixture.
        s.table = [this] { return table.slots; };
        s.now = [this] { return now; };
        // Records the values and the terminator's number in one line, as in "_.SAVE 5202", so
        // tests can check how each command waits.
        s.send = [](const std::vector<std::string>& v, int terminator) {
            std::string line;
            for (const std::string& x : v)
                line += x + " ";
            AutoSaveCad::sent.push_back(line + std::to_string(terminator));
        };
        return autoSaveDwg(s);
    }

    vxtest::TempRuntimeRoot root;
    plat::ResourceHandle res = nullptr, saved = nullptr;
    export2d::Table table{};
    std::int64_t now = 1'000'000;
};

TEST_F(AutoSave, OffUnlessSwitchedOn) {
    autoSaveDwg a = saver(); // no settings file
    EXPECT_TRUE(a.disabled());
    EXPECT_TRUE(a.ask());
    EXPECT_EQ(a.interval(), 1800u);
    // Far beyond the default 1800 s, so only the switch holds the save back. The list stays empty
    // because a disabled check returns before it records a drawing.
    now += 100000;
    a.check();
    EXPECT_TRUE(a.drawings().empty());
    // Without the profile service autosave stays off whatever the settings say.
    settings("1", "0", "60");
    // The saver asks for the table at each check, so it sees the slot disappear although it was
    // built before.
    table.slots[export2d::slotGetProfilePath] = nullptr;
    a.check();
    EXPECT_TRUE(a.disabled());
    EXPECT_TRUE(AutoSaveCad::sent.empty());
}

TEST_F(AutoSave, TitledDrawingSavedOnceTheIntervalHasPassed) {
    settings("1", "0", "60");
    autoSaveDwg a = saver();
    a.check(); // first seen now
    ASSERT_EQ(a.drawings().size(), 1u);
    EXPECT_EQ(a.drawings()[0].path, "C:\\Výkresy\\plan.dwg");
    // 59 s is one short of the interval; the next second makes exactly 60, which is already due.
    now += 59;
    a.check();
    EXPECT_TRUE(AutoSaveCad::sent.empty());
    now += 1;
    a.check();
    EXPECT_EQ(AutoSaveCad::sent, std::vector<std::string>{"_.QSAVE\n"});
    a.check(); // the interval starts again
    EXPECT_EQ(AutoSaveCad::sent.size(), 1u);

    // The same name in another folder is another drawing with its own time.
    AutoSaveCad::texts["DWGPREFIX"] = "C:\\Jiné\\";
    // The first drawing was saved at 60 s on this clock. The second is first seen at 90 s, which
    // only starts its interval.
    now += 30;
    a.check();
    EXPECT_EQ(a.drawings().size(), 2u);
    AutoSaveCad::texts["DWGPREFIX"] = "C:\\Výkresy\\";
    // Now 120 s: the first drawing is 60 s past its save and due again, untouched by the other
    // one's check.
    now += 30;
    a.check(); // 60 s after the first drawing's save
    EXPECT_EQ(AutoSaveCad::sent.size(), 2u);
    AutoSaveCad::texts["DWGNAME"] = "";
    // Long enough for any known drawing to be due, so the empty name alone stops the check.
    now += 1000;
    a.check(); // no drawing name: nothing
    EXPECT_EQ(AutoSaveCad::sent.size(), 2u);
}

TEST_F(AutoSave, UntitledDrawingThroughTheFileDialog) {
    settings("1", "0", "60");
    AutoSaveCad::shorts = {{"DWGTITLED", 0}, {"FILEDIA", 0}};
    autoSaveDwg a = saver();
    a.check();
    now += 60;
    a.check();
    // The dialog is switched on, the save waited for without a time-out, and FILEDIA put back
    // last. The fake's FILEDIA stays 0 throughout, as the sender only records.
    EXPECT_EQ(AutoSaveCad::sent, (std::vector<std::string>{"_.FILEDIA 1 " + std::to_string(acltEnd),
                                                           "_.SAVE " + std::to_string(acltWaitForever),
                                                           "_.FILEDIA 0 " + std::to_string(acltEnd)}));
    // FILEDIA already 1: left alone.
    AutoSaveCad::sent.clear();
    AutoSaveCad::shorts["FILEDIA"] = 1;
    now += 60;
    a.check();
    EXPECT_EQ(AutoSaveCad::sent, std::vector<std::string>{"_.SAVE " + std::to_string(acltWaitForever)});
}

TEST_F(AutoSave, TheQuestionAndARefusalThatPostpones) {
    settings("1", "1", "60");
    // Only two answers for four checks: the first check records the drawing and the third comes 59
    // s after the refusal, so neither may ask.
    answers("NO\nYES\n");
    autoSaveDwg a = saver();
    a.check();
    now += 60;
    a.check(); // asked, refused
    EXPECT_TRUE(AutoSaveCad::sent.empty());
    now += 59;
    a.check(); // not asked again before a whole interval
    now += 1;
    a.check(); // asked, yes
    EXPECT_EQ(AutoSaveCad::sent, std::vector<std::string>{"_.QSAVE\n"});
    auto boxes = plat::readMessageBoxRecords();
    // Two boxes prove that the check at 59 s asked nothing, which the sent list alone would not
    // show.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Vornex LT");
    // The literal is code page 1250 while the recorded box text is UTF-8, so it is converted
    // before the search.
    EXPECT_NE(boxes[0].text.find(plat::text::cp1250ToUtf8("Uložit výkres")), std::string::npos)
        << boxes[0].text;

    // The scope checks once when finished, not when dismissed.
    now += 60;
    {
        autoSaveScope scope(&a);
        // The drawing is due here, so only the dismissal keeps the count at 1. Its time stays as
        // it was, and the next scope finds it still due.
        scope.dismiss();
    }
    EXPECT_EQ(AutoSaveCad::sent.size(), 1u);
    answers("YES\n");
    { autoSaveScope scope(&a); }
    EXPECT_EQ(AutoSaveCad::sent.size(), 2u);
}

} // namespace
