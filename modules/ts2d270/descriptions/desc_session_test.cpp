// The description command's loop in the module's process: the host's table
// found through the host lookup, the dialogs played by a script.

#include "modules/ts2d270/descriptions/desc_session.h"

#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/fs/files.h"
#include "platform/ini/profile.h"
#include "platform/text/cp1250.h"
#include "tests/support/replace_kills.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ts2d270 {
namespace {
namespace descSessionTest {

const char* datPath = "C:\\Users\\user\\Profile\\DAT\\CC270.DAT";

class DescSessionTest : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    std::filesystem::path script = root.path() / "script.txt";
    void SetUp() override {
        plat::fs::createDirectories("C:\\Users\\user\\Profile\\DAT");
        setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
    }
    void TearDown() override { unsetenv("VORNEX_DIALOG_SCRIPT"); }
    void play(const std::string& steps) { std::ofstream(script) << plat::text::cp1250ToUtf8(steps); }
    std::string stored(const char* section, const char* key) {
        auto v = plat::ini::readValue(datPath, section, key);
        return v ? *v : "<none>";
    }
    void runSession() {
        AFX_MANAGE_STATE(&moduleState());
        DescSession();
    }
};

// COLOR_BY_LAYER stored as 1 still starts the command with "0": the colour
// buttons can be clicked. A type stored as 9 reads as 8 and opens its style
// dialog; its OK writes the style into the pair's section, the main dialog's
// OK the common section.
TEST_F(DescSessionTest, StartsWithColoursFreeAndSavesWhatOkConfirms) {
    ASSERT_TRUE(
        plat::fs::writeFileAtomic(datPath, "[COMMON]\r\nCOLOR_BY_LAYER=1\r\nDESC_TYPE=9\r\nMASK=typ2\r\n"));
    play("dialog 76\nclick 75\nok\n"
         "dialog 124\nset 122 \"7\"\nclick 120\nclick 1\n"
         "dialog 129\nset 1022 \"5\"\nfocus 1\nok\n");
    runSession();
    EXPECT_EQ(stored("COMMON", "COLOR_BY_LAYER"), "0");
    EXPECT_EQ(stored("COMMON", "DESC_TYPE"), "8");
    EXPECT_EQ(stored("MASK1_TYPE8", "HEIGHT_TEXT_SC"), "7");
    EXPECT_EQ(stored("MASK1_TYPE8", "COLOR_TEXT"), "5");
    EXPECT_EQ(stored("MASK1_TYPE8", "POS_TEXT"), "TL"); // the pair's built-in value
    EXPECT_EQ(api(), nullptr);
}

// Cancel of a style dialog gives back the style as it was; Cancel of the main
// dialog writes nothing.
TEST_F(DescSessionTest, CancelKeepsTheStyleAndWritesNothing) {
    play("dialog 76\nclick 75\n"
         "dialog 88\nset 122 \"9\"\ncancel\n"
         "dialog 76\nset 208 \"A\"\nclick 110\n"
         "dialog 76\ncancel\n");
    fake_host::picks = {fake_host::Pick{{10, 10, 0}}};
    runSession();
    // Drawn and stored with the style as it was: 2.5 on paper, 125 at 1:50.
    EXPECT_EQ(stored("MASK0_TYPE0", "HEIGHT_TEXT_SC"), "2.5");
    ASSERT_EQ(fake_host::sessions.size(), 1u);
    EXPECT_EQ(findGroup(fake_host::sessions[0].lists[0], 40)->value.real, 125);
    EXPECT_EQ(stored("COMMON", "DESC_TYPE"), "<none>");
}

// What one action of the main dialog saves (the histories with the common
// section on OK, with the type section on Draw) is one replace of the file;
// stopped there, the file keeps the old set whole.
TEST_F(DescSessionTest, AnActionSavesItsSettingsInOneReplace) {
    struct Case {
        const char* name;
        const char* steps;
    };
    const Case cases[] = {
        {"OK", "dialog 76\nset 208 \"Řádek\"\nset 209 \"45\"\ncheck 90 1\nset 87 \"POPISY\"\nok\n"},
        {"Draw",
         "dialog 76\nset 208 \"Řádek\"\nset 209 \"45\"\nset 87 \"POPISY\"\nclick 110\ndialog 76\ncancel\n"},
    };
    const std::string before = "[COMMON]\r\nMASK=typ1\r\nDESC_TYPE=0\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reset = [&] {
            ASSERT_TRUE(plat::fs::writeFileAtomic(datPath, before));
            play(c.steps);
            fake_host::picks = {fake_host::Pick{{10, 10, 0}}};
        };
        auto save = [&] { runSession(); };
        reset();
        save();
        const auto after = plat::fs::readFile(datPath);
        ASSERT_TRUE(after);
        ASSERT_NE(*after, before);
        EXPECT_NE(after->find("POPISY"), std::string::npos) << *after;
        const int replaces = vxtest::stopAtEachReplace(reset, save, [&](int k) {
            EXPECT_EQ(plat::fs::readFile(datPath), before) << "stopped at replace " << k;
        });
        EXPECT_EQ(replaces, 1);
    }
}

TEST_F(DescSessionTest, WithoutTheHostsMainWindowNothingIsShown) {
    fake_host::table.slots[export2d::slotGetAcadWindow] = nullptr;
    play("dialog 76\nok\n");
    runSession();
    EXPECT_EQ(stored("COMMON", "DESC_TYPE"), "<none>");
    vxmodule::setHostTableFinder([]() -> void** { return nullptr; });
    runSession();
    EXPECT_EQ(stored("COMMON", "DESC_TYPE"), "<none>");
}

} // namespace descSessionTest
} // namespace

} // namespace ts2d270
