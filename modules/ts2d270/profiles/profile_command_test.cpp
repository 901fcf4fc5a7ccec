// The command insertS as the host runs it: the dialog played by a script,
// the insertions after its OK, the repeats, and what Cancel leaves.

#include "modules/ts2d270/profiles/profile_command.h"
#include "modules/ts2d270/profiles/profile_testing.h"
#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/dialog/dialog.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/text/cp1250.h"

#include <cstdlib>
#include <fstream>

using namespace profiles_testing;
namespace fake_host = ts2d270::fake_host;

namespace {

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
        ts2d270::runWithResources([] {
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

} // namespace

// With the dialog reopening, each OK inserts once and saves; the Cancel of
// the third pass ends the command and saves nothing of that pass.
TEST_F(Command, RepeatedDialogUntilCancel) {
    remember("CUR_PROF", "EXT_IPE");
    remember("CUR_ITEM", "IPE 200");
    remember("CUR_VIEW", "0");
    remember("REPEAT_DLG", "1");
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
    EXPECT_TRUE(std::filesystem::exists(vxtest::buildDir() / "pictures" / "profile_dialog_strip.png"));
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
