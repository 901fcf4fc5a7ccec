// Round trips whose phase 2 cannot do its work, end to end: the installed
// companion against the stand-in CAD, the user picking objects and a menu
// item. Phase 1 writes the picked objects out and erases or explodes them
// (the descriptions' holds them in a group of the CAD's instead); when the
// command's module is not installed, or the drawing still needs its
// initialisation, phase 2 gives them back (or lets the group go) and leaves
// no undo group open.

#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/e2e/picked_drawing_testing.h"

#include <cctype>
#include <cstdlib>
#include <thread>
#include <tuple>

namespace {
namespace roundTripGiveBackE2e {

namespace fs = std::filesystem;

using e2e::python;

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The undo groups still open after the commands the CAD ran, counted as the
// stand-in CAD counts them: BEGIN opens one inside another, END closes the
// innermost, U and UNDO with a number close them all.
int openUndoGroups(const std::vector<std::string>& commands) {
    int depth = 0;
    for (const std::string& c : commands) {
        std::string word = upper(c.substr(0, c.find(' ')));
        std::string option = c.find(' ') == std::string::npos ? "" : upper(c.substr(c.find(' ') + 1));
        while (!word.empty() && (word[0] == '_' || word[0] == '.'))
            word.erase(0, 1);
        while (!option.empty() && option[0] == '_')
            option.erase(0, 1);
        option = option.substr(0, option.find(' '));
        if (word == "U") {
            depth = 0;
        } else if (word == "UNDO") {
            if (option == "BE" || option == "BEGIN")
                ++depth;
            else if ((option == "E" || option == "END") && depth > 0)
                --depth;
            else if (option.empty() || std::isdigit(static_cast<unsigned char>(option[0])))
                depth = 0;
        }
    }
    return depth;
}

const char* const kPicked = e2e::kPickedEntities;

class Session {
  public:
    ~Session() {
        for (const char* name : {"VX_RECORDER_LOG", "VX_START_ANSWER", "VX_START_LOG"})
            unsetenv(name);
    }
    // The picked drawing, with the attributed block when `block`.
    void install(const std::string& user,
                 const std::vector<std::pair<std::string, std::string>>& cadSettings = {},
                 bool block = false) {
        ASSERT_NO_FATAL_FAILURE(e2e::installForCompanionProgram(
            e2e::writeFile(root_.path() / "user.txt", user), in_, cadSettings));
        std::vector<std::string> make{"-c", e2e::kMakePickedDrawing, drawing_.string()};
        if (block)
            make.push_back("block");
        python(make);
        before_ = python({"-c", e2e::kDescribeDrawing, drawing_.string()});
    }
    void run() {
        setenv("VX_RECORDER_LOG", log_.c_str(), 1);
        e2e::runCompanionProgram(in_, drawing_);
        after_ = python({"-c", e2e::kDescribeDrawing, drawing_.string()});
    }

    vxtest::TempRuntimeRoot root_;
    vxcad::Installed in_;
    fs::path drawing_ = root_.path() / "vykres.dxf";
    fs::path log_ = root_.path() / "recorder.log";
    std::string before_, after_;
};

// Every object in a window picked, then the round trip's menu item.
std::string pick(int idcmd) {
    return "menu ^C^C_select;_W;-10,-10;200,200;;_setenv;CMDN;0;_setenv;IDCMD;" + std::to_string(idcmd) +
           ";\n";
}

// One round trip of each variant that erases or explodes in phase 1, each
// leading to a command whose module is not installed, of a different result
// kind: A (2002, commit or drop), B (2003, positive), C (2005, handed on),
// D (2010, positive), F (2024, commit or give back, a wait window), G (2061,
// positive with undo steps), J (2124, commit or drop, a wait window), K
// (2125, always commit), L (2336, positive, the slOnly switch). Each shows
// why (texts 108 and 123) and undoes phase 1: the drawing the CAD saves holds
// every picked object (a block reference with its attributes' values), and
// no undo group is left open.
class EveryErasingVariant : public ::testing::TestWithParam<bool> {};

TEST_P(EveryErasingVariant, WhoseModuleIsMissingGivesThePickedObjectsBack) {
    const bool block = GetParam();
    const int roundTrips[] = {2002, 2003, 2005, 2010, 2024, 2061, 2124, 2125, 2336};
    std::string user = "waitlink\n"
                       "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n";
    for (int n : roundTrips)
        user += pick(n) + "waitfor _u\\n\n"; // the undo of phase 1: the command's last text
    user += "close\n";
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.install(user, {}, block));
    const char* const picked = block ? e2e::kPickedEntitiesWithBlock : kPicked;
    EXPECT_EQ(s.before_, picked);
    s.run();

    EXPECT_EQ(s.after_, picked);
    EXPECT_EQ(openUndoGroups(e2e::journal(s.in_, "cmd")), 0);
    EXPECT_EQ(e2e::journal(s.in_, "script-timeout"), std::vector<std::string>{});
    // Each phase 1 undone once, as a whole.
    std::vector<std::string> undone = e2e::journal(s.in_, "undo");
    EXPECT_EQ(undone.size(), std::size(roundTrips));
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 2 * std::size(roundTrips));
    const char* const modules[] = {"STAVBA.VRX", "STAVBA.VRX", "STAVBA.VRX", "STAVBA.VRX", "SCHODY.VRX",
                                   "PLOCHY.VRX", "SRAFY.VRX",  "REZY.VRX",   "PROFILY.VRX"};
    for (std::size_t i = 0; i < std::size(roundTrips); ++i) {
        SCOPED_TRACE(roundTrips[i]);
        EXPECT_NE(boxes[2 * i].text.find(modules[i]), std::string::npos) << boxes[2 * i].text;
        // The records keep UTF-8; the literals of this program are CP1250.
        EXPECT_EQ(boxes[2 * i + 1].text, reinterpret_cast<const char*>(
                                             u8"Funkci modulu se nepodařilo nalézt. Příkaz nelze provést."));
    }
}

// A pick made as soon as the CAD sees the companion linked, while the CAD
// answers the companion's command-line conversation slowly: the command's
// texts still reach the CAD (the conversation is up before the host link).
TEST(RoundTripGiveBack, APickRightAfterTheLinkIsNotLost) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(
        s.install("waitlink\n" + pick(2002) + "waitfor _u\\n\nclose\n", {{"DdeHelloDelayMs", "1000"}}));
    s.run();
    EXPECT_EQ(e2e::journal(s.in_, "script-timeout"), std::vector<std::string>{}) << e2e::journalText(s.in_);
    EXPECT_EQ(s.after_, kPicked);
    EXPECT_EQ(e2e::journal(s.in_, "undo").size(), 1u);
}

// The first description in a drawing that is not initialised yet: phase 1
// held the picked text and line in a group of the CAD's (nothing erased)
// and exploded a copy of the text; the frame lets the group go before it
// initialises the drawing, whether the start module is missing (its
// messages, nothing initialised) or there (the drawing initialised). The
// description module is not called either way. With a block reference in
// the window, its attributes stay with it.
class FirstDescription : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(FirstDescription, PickedObjectsComeBackWhateverTheInitialisationAnswers) {
    const auto [startModule, block] = GetParam();
    Session s;
    ASSERT_NO_FATAL_FAILURE(
        s.install("waitlink\n" + pick(2109) +
                      (startModule ? "waitfor _ctablestyle\n" : "waitfor _-group\\n_ex\n") + "close\n",
                  {}, block));
    const fs::path bin = vxtest::buildDir() / "bin";
    fs::copy_file(bin / "testmodules" / "ZOVOV.vrx", s.in_.programFolder / "ZOVOV.VRX");
    if (startModule) {
        fs::copy_file(bin / "START.vrx", s.in_.programFolder / "START.VRX");
        fs::copy(vxtest::sourceDir() / "data" / "init", s.in_.programFolder, fs::copy_options::recursive);
        setenv("VX_START_ANSWER", "1000,50", 1);
        setenv("VX_START_LOG", (s.root_.path() / "start.log").c_str(), 1);
    }
    s.run();

    // The picked objects are there.
    EXPECT_EQ(s.after_, block ? e2e::kPickedEntitiesWithBlock : kPicked);
    EXPECT_FALSE(fs::exists(s.log_)); // the module was not called
    EXPECT_EQ(openUndoGroups(e2e::journal(s.in_, "cmd")), 0);
    EXPECT_EQ(e2e::journal(s.in_, "script-timeout"), std::vector<std::string>{});
    auto boxes = plat::readMessageBoxRecords();
    if (startModule) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_NE(boxes[0].text.find("START.VRX"), std::string::npos) << boxes[0].text;
    }
}

// A description whose module made a LINE through each exchange and answered
// success, but an output file cannot be written (a folder holds its name in
// the work folder): the text output, the binary one or both. Phase 1 erased
// nothing; whatever was inserted (and the hand-over of the picked objects in
// its step) comes out again, so the drawing the CAD saves holds the picked
// objects and nothing of the module's, and one message says that nothing
// was inserted and the objects are as they were.
class UnwrittenOutput : public ::testing::TestWithParam<std::vector<const char*>> {};

TEST_P(UnwrittenOutput, GivesThePickedObjectsBackAndSaysNothingWasInserted) {
    const std::vector<const char*> blocked = GetParam();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.install("waitlink\n"
                                      "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n" +
                                      pick(2109) + "waitfor failure-shown\nclose\n"));
    fs::copy_file(vxtest::buildDir() / "bin" / "testmodules" / "ZOVOV.vrx",
                  s.in_.programFolder / "ZOVOV.VRX");
    // The companion's work folder, made private beforehand as it would make it.
    const fs::path work =
        plat::fs::resolve(plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\VXTMP");
    ASSERT_TRUE(fs::create_directories(work));
    fs::permissions(work, fs::perms::owner_all);
    for (const char* name : blocked)
        ASSERT_TRUE(fs::create_directories(work / name / "taken"));
    setenv("VX_RECORDER_MAKE", "both", 1);
    setenv("VX_RECORDER_ANSWER", "1", 1);
    // Each file inserted is undone; phase 1 took nothing.
    const std::size_t undos = 2 - blocked.size();
    std::thread watcher([&] {
        e2e::waitUntil([&] {
            return !plat::readMessageBoxRecords().empty() && e2e::journal(s.in_, "undo").size() >= undos;
        });
        e2e::tellCad(s.in_, "failure-shown");
    });
    s.run();
    watcher.join();
    unsetenv("VX_RECORDER_MAKE");
    unsetenv("VX_RECORDER_ANSWER");

    EXPECT_EQ(e2e::readLines(s.log_).size(), 1u); // the module ran and answered success
    EXPECT_EQ(s.after_, kPicked);
    EXPECT_EQ(e2e::journal(s.in_, "undo").size(), undos);
    EXPECT_EQ(openUndoGroups(e2e::journal(s.in_, "cmd")), 0);
    EXPECT_EQ(e2e::journal(s.in_, "script-timeout"), std::vector<std::string>{});
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, reinterpret_cast<const char*>(u8"Výkres se nepodařilo zapsat; objekty nebyly "
                                                           u8"vloženy. Vybrané objekty jsou ve výkresu, jak "
                                                           u8"byly před příkazem."));
}

INSTANTIATE_TEST_SUITE_P(RoundTripGiveBack, UnwrittenOutput,
                         ::testing::Values(std::vector<const char*>{"DXFOUTT.DXF", "DXFOUTB.DXF"},
                                           std::vector<const char*>{"DXFOUTT.DXF"},
                                           std::vector<const char*>{"DXFOUTB.DXF"}),
                         [](const ::testing::TestParamInfo<std::vector<const char*>>& info) {
                             std::string name = "Blocked";
                             for (const char* b : info.param)
                                 name += std::string(b).substr(6, 1); // T or B
                             return name;
                         });

INSTANTIATE_TEST_SUITE_P(RoundTripGiveBack, FirstDescription,
                         ::testing::Combine(::testing::Values(false, true), ::testing::Values(false, true)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "StartModuleThere"
                                                                        : "NoStartModule") +
                                    (std::get<1>(info.param) ? "AttributedBlock" : "");
                         });

INSTANTIATE_TEST_SUITE_P(RoundTripGiveBack, EveryErasingVariant, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AttributedBlock" : "Plain");
                         });

} // namespace roundTripGiveBackE2e
} // namespace
