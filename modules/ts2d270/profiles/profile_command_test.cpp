// The command insertS as the host runs it: the dialog played by a script,
// the insertions after its OK, the repeats, and what Cancel leaves.

#include "modules/ts2d270/profiles/profile_command.h"
#include "modules/ts2d270/profiles/profile_testing.h"
#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/dialog/dialog.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gdi/gdi.h"
#include "platform/ini/profile.h"
#include "platform/text/cp1250.h"

#include "tests/support/picture_text.h"
#include "tests/support/profile_browser_picture.h"

#include <cstdlib>
#include <fstream>
#include <gmock/gmock.h>
#include <map>

using namespace profiles_testing;
namespace fake_host = ts2d270::fake_host;

namespace {
namespace profileCommandTest {

int drags = 0;
bool moveRotate(const double*, const char*, const char*, const double*) {
    ++drags;
    return true;
}
int sendCommand(const char*) {
    return resultOk;
}
// The catalogue's folder as the library S_LIBRARY (index 10).
bool libraryPath(int index, char* buffer, int size) {
    const std::string folder = plat::fs::fromNative(cataloguePath().parent_path());
    std::snprintf(buffer, static_cast<size_t>(size), "%s", index == 10 ? folder.c_str() : "");
    return index == 10;
}

// A picture of the browser saved by the dialog script, removed before the
// run: a picture an earlier run left proves nothing.
std::filesystem::path freshProfilePicture(const char* name) {
    const std::filesystem::path file = vxtest::buildDir() / "pictures" / name;
    std::filesystem::remove(file);
    return file;
}

namespace pictures = vxtest::pictures;

struct Command : ::testing::Test {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    std::filesystem::path script = root.path() / "script.txt";
    const std::string settings = fake_host::profile + "\\DAT\\VX_INSERT_S.DAT";
    void SetUp() override {
        drags = 0;
        export2d::setSlot<export2d::slotMoveRotateLastAgain>(fake_host::table.slots, moveRotate);
        export2d::setSlot<export2d::slotSendCommand>(fake_host::table.slots, sendCommand);
        export2d::setSlot<export2d::slotGetLibraryPath>(fake_host::table.slots, libraryPath);
        ASSERT_TRUE(plat::fs::createDirectories(fake_host::profile + "\\DAT"));
        setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
        setenv("VORNEX_PICTURE_DIR", (vxtest::buildDir() / "pictures").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VORNEX_DIALOG_SCRIPT");
        unsetenv("VORNEX_PICTURE_DIR");
    }
    void remember(const char* key, const char* value) {
        ASSERT_TRUE(plat::ini::writeString(settings, "VX_S", key, value));
    }
    void play(const std::string& steps) { std::ofstream(script) << plat::text::cp1250ToUtf8(steps); }
    // As the export runs it: the module's state and resources current.
    void runCommand() {
        vxmodule::runExport(ts2d270::shell(), {}, [] {
            ts2d270::ProfileCommand();
            return 0;
        });
    }
    std::vector<std::string> events() {
        std::vector<std::string> out;
        for (const plat::DialogRecord& r : plat::readDialogRecords())
            out.push_back(std::to_string(r.templateId) + " " + r.event +
                          (r.detail.empty() ? "" : " " + r.detail));
        return out;
    }
};

// With the dialog reopening, each OK inserts once and saves; the Cancel of
// the third pass ends the command and saves nothing of that pass.
TEST_F(Command, RepeatedDialogUntilCancel) {
    remember("CUR_PROF", "EXT_IPE");
    remember("CUR_ITEM", "IPE 200");
    remember("CUR_VIEW", "0");
    remember("REPEAT_DLG", "1");
    const std::filesystem::path strip = freshProfilePicture("profile_dialog_strip.png");
    play("dialog 158\npicture \"profile_dialog_strip.png\"\nok\n"
         "dialog 158\nok\n"
         "dialog 158\ncheck 230 1\ncancel\n");
    runCommand();
    EXPECT_EQ(drags, 2);
    EXPECT_EQ(fake_host::sessions.size(), 2u);
    EXPECT_EQ(plat::ini::readValue(settings, "VX_S", "REPEAT_INSERT").value_or(""), "0");
    EXPECT_EQ(plat::ini::readValue(settings, "VX_S", "REPEAT_DLG").value_or(""), "1");
    EXPECT_EQ(plat::ini::readValue(settings, "VX_HISTORY", "ITEM_0").value_or(""), "IPE 200");
    std::vector<std::string> ends;
    for (const std::string& e : events())
        if (e.rfind("158 end", 0) == 0)
            ends.push_back(e);
    EXPECT_EQ(ends, (std::vector<std::string>{"158 end 1", "158 end 1", "158 end 2"}));
    // Opened on the stored section view, with the dialog to open again.
    pictures::expectProfileBrowser(strip, "Řez", {"IPE 200"});
    EXPECT_TRUE(pictures::boxChecked(pictures::load(strip), "Po vložení znovu otevřít"));
    EXPECT_FALSE(pictures::boxChecked(pictures::load(strip), "Opakovat vkládání"));
}

// OK stays disabled while no view is chosen: the dialog does not end with
// OK, nothing is inserted and nothing saved.
TEST_F(Command, NoViewNoInsertion) {
    remember("CUR_PROF", "EXT_IPE");
    play("dialog 158\nok\n");
    runCommand();
    EXPECT_EQ(drags, 0);
    EXPECT_TRUE(fake_host::sessions.empty());
    EXPECT_FALSE(plat::ini::readValue(settings, "VX_S", "INSERT_POINT").has_value());
    EXPECT_EQ(events().back(), "158 end 2");
}

// The whole browser played by a script: a family opened in the tree, a size
// chosen in the list, a side view in the tree, the details shown from the
// tool bar, a fixed length typed, OK starts the view's insertion. The second command
// opens on the layout the first stored, and OK stores it unchanged.
TEST_F(Command, BrowserWalkedThenReopenedOnItsLayout) {
    // The panes repeat the splitter's ids: the tree is 59648/59648/59648 (root pane, splitter, first
    // column), the list 59648/59649/59648/59648 (the right column's splitter, its first row); row 6 of
    // the family is IPE 200 (after IPE 80 to 180); 40000 215 12 is the details button of the tool bar.
    const std::filesystem::path first = freshProfilePicture("profile_browser.png"),
                                again = freshProfilePicture("profile_browser_again.png");
    play("dialog 158\n"
         "choose 59648/59648/59648 \"Nosníky IPE\"\n"
         "choose 59648/59649/59648/59648 6\n"
         "choose 59648/59648/59648 \"Nosníky IPE/IPE 200/Pohled z boku\"\n"
         "click 40000 215 12\n"
         "click 233\n"
         "set 229 \"2500\"\n"
         "picture \"profile_browser.png\"\n"
         "ok\n");
    runCommand();
    // The side view's insertion asked for its start point (the fake host has none to give: it ends there).
    ASSERT_EQ(fake_host::prompts.size(), 1u);
    EXPECT_EQ(fake_host::prompts[0], ts2d270::moduleText(150));
    for (const std::string& e : events())
        EXPECT_EQ(e.find(" error"), std::string::npos) << e;
    EXPECT_EQ(plat::ini::readValue(settings, "VX_S", "CUR_PROF").value_or(""), "EXT_IPE");
    EXPECT_EQ(plat::ini::readValue(settings, "VX_S", "CUR_ITEM").value_or(""), "IPE 200");
    EXPECT_EQ(plat::ini::readValue(settings, "VX_S", "CUR_VIEW").value_or(""), "1");
    EXPECT_EQ(plat::ini::readValue(settings, "VX_S", "LENGTH").value_or(""), "2500.0");
    EXPECT_EQ(plat::ini::readValue(settings, "VX_S", "LENGTH_MODE").value_or(""), "0");
    EXPECT_EQ(plat::ini::readValue(settings, "VX_S", "INSERT_POINT").value_or(""), "5")
        << "moved to the view's edge";
    EXPECT_EQ(plat::ini::readValue(settings, "VX_HISTORY", "ITEM_0").value_or(""), "IPE 200");
    std::map<std::string, std::string> layout;
    for (const char* key : {"TREE", "LIST", "PREVIEW", "DETAILS", "FORM", "ISLIST", "ISPREVIEW", "ISDETAILS"})
        layout[key] = plat::ini::readValue(settings, "VX_SIZE", key).value_or("");
    EXPECT_EQ(layout["ISDETAILS"], "1");
    for (const char* key : {"TREE", "LIST", "PREVIEW", "DETAILS", "FORM"})
        EXPECT_GT(std::atoi(layout[key].c_str()), 0) << key;
    // The details shown below the preview, the length typed.
    const plat::SIZE firstSize =
        pictures::expectProfileBrowser(first, "Pohled z boku", {"Označení : IPE 200", "2500"});

    play("dialog 158\npicture \"profile_browser_again.png\"\nok\n");
    runCommand();
    // Reopened at the size the first run left it.
    const plat::SIZE againSize =
        pictures::expectProfileBrowser(again, "Pohled z boku", {"IPE 200", "Označení : IPE 200", "2500.0"});
    EXPECT_EQ(againSize.cx, firstSize.cx);
    EXPECT_EQ(againSize.cy, firstSize.cy);
    EXPECT_EQ(fake_host::prompts.size(), 2u) << "the same view inserted again";
    for (const auto& [key, value] : layout)
        EXPECT_EQ(plat::ini::readValue(settings, "VX_SIZE", key.c_str()).value_or(""), value) << key;
}

} // namespace profileCommandTest
} // namespace
