#include "platform/msgbox/msgbox.h"

#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace plat;

// Sets VORNEX_MSGBOX_SCRIPT to a script file in the runtime root while alive.
class ScriptedBoxes {
  public:
    ScriptedBoxes(const vxtest::TempRuntimeRoot& root, const std::string& lines) {
        path_ = root.path() / "answers.txt";
        std::ofstream(path_) << lines;
        setenv("VORNEX_MSGBOX_SCRIPT", path_.c_str(), 1);
    }
    ~ScriptedBoxes() { unsetenv("VORNEX_MSGBOX_SCRIPT"); }

  private:
    std::filesystem::path path_;
};

TEST(MessageBox, DefaultButtonAnswersWithoutScript) {
    vxtest::TempRuntimeRoot root;
    unsetenv("VORNEX_MSGBOX_SCRIPT");
    struct Case {
        unsigned type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_OKCANCEL | MB_DEFBUTTON4, IDOK}, // no fourth button: the first one
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageBox(0, "t", "c", c.type), c.answer) << std::hex << c.type;
    EXPECT_EQ(readMessageBoxRecords().size(), std::size(cases));
}

TEST(MessageBox, RecordKeepsTextCaptionFlagsAndAnswer) {
    vxtest::TempRuntimeRoot root;
    unsetenv("VORNEX_MSGBOX_SCRIPT");
    // CP1250 text with a tab, a line break and a backslash.
    messageBox(0x1234, "P\xF8\xEDli\x9A dlouh\xFD\tn\xE1zev\nC:\\dir", nullptr,
               MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2 | MB_TASKMODAL);
    auto recs = readMessageBoxRecords();
    ASSERT_EQ(recs.size(), 1u);
    const auto& r = recs[0];
    EXPECT_EQ(r.pid, ::getpid());
    EXPECT_EQ(r.owner, 0x1234u);
    EXPECT_EQ(r.type, unsigned(MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2 | MB_TASKMODAL));
    EXPECT_EQ(r.buttons, "YESNOCANCEL");
    EXPECT_EQ(r.icon, "WARNING");
    EXPECT_EQ(r.answer, "NO");
    EXPECT_EQ(r.caption, "Error"); // the system's default caption
    EXPECT_EQ(r.text, "P\xC5\x99\xC3\xADli\xC5\xA1 dlouh\xC3\xBD\tn\xC3\xA1zev\nC:\\dir");
}

TEST(MessageBox, ScriptAnswersInOrderThenDefault) {
    vxtest::TempRuntimeRoot root;
    ScriptedBoxes script(root, "# answers\nno\n\nCANCEL\n7\nRETRY\n");
    EXPECT_EQ(messageBox(0, "a", "c", MB_YESNO), IDNO);
    EXPECT_EQ(messageBox(0, "b", "c", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(messageBox(0, "c", "c", MB_YESNOCANCEL), IDNO); // numeric code
    // RETRY is not a button of a yes/no box: the default answers, the line is used up.
    EXPECT_EQ(messageBox(0, "d", "c", MB_YESNO), IDYES);
    EXPECT_EQ(messageBox(0, "e", "c", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL); // script used up
    // Another script starts at its own top.
    std::ofstream(root.path() / "other.txt") << "RETRY\n";
    setenv("VORNEX_MSGBOX_SCRIPT", (root.path() / "other.txt").c_str(), 1);
    EXPECT_EQ(messageBox(0, "f", "c", MB_RETRYCANCEL | MB_DEFBUTTON2), IDRETRY);
}

VX_TEST_CHILD(msgbox_child_asks) {
    int n = std::atoi(args.at(0).c_str());
    int yes = 0;
    for (int i = 0; i < n; ++i)
        yes += messageBox(0, "child", "c", MB_YESNO) == IDYES;
    return yes;
}

TEST(MessageBox, ScriptIsSharedAcrossProcessesAndThreads) {
    vxtest::TempRuntimeRoot root;
    // 40 answers: 10 YES among NO; each is consumed exactly once by someone.
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += i % 4 == 0 ? "YES\n" : "NO\n";
    ScriptedBoxes script(root, lines);
    vxtest::ChildProcess a("msgbox_child_asks", {"10"});
    vxtest::ChildProcess b("msgbox_child_asks", {"10"});
    int local = 0;
    std::thread t([&] {
        for (int i = 0; i < 10; ++i)
            local += messageBox(0, "t", "c", MB_YESNO | MB_DEFBUTTON2) == IDYES;
    });
    for (int i = 0; i < 10; ++i)
        local += messageBox(0, "m", "c", MB_YESNO | MB_DEFBUTTON2) == IDYES;
    t.join();
    int ya = a.wait(), yb = b.wait();
    EXPECT_EQ(ya + yb + local, 10);
    // The script is used up now: the default button (NO) answers.
    EXPECT_EQ(messageBox(0, "x", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(readMessageBoxRecords().size(), 41u);
}

} // namespace
