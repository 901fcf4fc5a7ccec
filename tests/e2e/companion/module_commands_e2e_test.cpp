// The module commands end to end: the installed companion with the recording
// test module beside it under the names of the modules its rows load
// ("ZOVOV.VRX", "TZB_INS.VRX"), against the stand-in CAD. The user picks
// objects and a menu item; the round trip brings them to the module, which
// records what it got and draws a line through each exchange; the drawing the
// CAD saves on closing shows what was committed or given back. The other
// result kinds run through rows of the test's own, in the companion's entry
// in a child of this test program, on round trips that write and erase every
// object.

#include "app/companion_setup.h"
#include "app/winmain.h"
#include "dispatch/command_frame.h"
#include "dispatch/module_commands.h"
#include "dxf/dxf_io.h"
#include "host/bridge.h"
#include "host/command_text_layers.h"
#include "host/config.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resource/resource_module.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/e2e/picked_drawing_testing.h"
#include "tests/support/child.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {
namespace moduleCommandsE2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using e2e::python;
constexpr const char* kMakeDrawing = e2e::kMakePickedDrawing;
constexpr const char* kDescribe = e2e::kDescribeDrawing;

class Session {
  public:
    ~Session() {
        for (const char* name : {"VX_RECORDER_LOG", "VX_RECORDER_MAKE", "VX_RECORDER_ANSWER"})
            unsetenv(name);
    }
    // Runs the companion on the drawing (with the attributed block when
    // `block`) while the CAD's user plays `user`; the module makes `make` and
    // answers `answers` (one a call).
    void run(const std::string& user, const std::string& answers, const char* make = "both",
             bool block = false) {
        ASSERT_NO_FATAL_FAILURE(
            e2e::installForCompanionProgram(e2e::writeFile(root_.path() / "user.txt", user), in_));
        const fs::path bin = vxtest::buildDir() / "bin";
        fs::copy_file(bin / "testmodules" / "ZOVOV.vrx", in_.programFolder / "ZOVOV.VRX");
        fs::copy_file(bin / "testmodules" / "TZB_INS.vrx", in_.programFolder / "TZB_INS.VRX");
        // The building-services databases where the profile's settings say.
        fs::copy_file(bin / "varnadb.dll", in_.programFolder / "varnadb.dll");
        ASSERT_TRUE(plat::fs::createDirectories("C:\\TZB"));
        for (char c : {'Z', 'E', 'T', 'V'})
            fs::copy_file(vxtest::buildDir() / "data" / "tzb" / (std::string(1, c) + ".sqlite"),
                          plat::fs::resolve("C:\\TZB") / (std::string(1, c) + ".sqlite"),
                          fs::copy_options::overwrite_existing);
        ASSERT_TRUE(plat::ini::writeString(plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonAppData) +
                                               "\\Tessaro\\Vornex LT\\DAT\\VornexLT.Dat",
                                           "TZBDBPATH", "DBPATH", "C:\\TZB"));
        std::vector<std::string> makeDrawing{"-c", kMakeDrawing, drawing_.string()};
        if (block)
            makeDrawing.push_back("block");
        python(makeDrawing);
        before_ = python({"-c", kDescribe, drawing_.string()});
        setenv("VX_RECORDER_LOG", log_.c_str(), 1);
        setenv("VX_RECORDER_MAKE", make, 1);
        setenv("VX_RECORDER_ANSWER", answers.c_str(), 1);
        e2e::runCompanionProgram(in_, drawing_);
        after_ = python({"-c", kDescribe, drawing_.string()});
    }
    // The module's lines without the fields that differ from run to run.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (std::string l : e2e::readLines(log_)) {
            for (const char* field : {"owner=", "thread=", "work="}) {
                auto at = l.find(field);
                if (at != std::string::npos)
                    l.erase(at, l.find(' ', at) - at + 1);
            }
            out.push_back(l);
        }
        return out;
    }

    vxtest::TempRuntimeRoot root_;
    vxcad::Installed in_;
    fs::path drawing_ = root_.path() / "vykres.dxf";
    fs::path log_ = root_.path() / "recorder.log";
    std::string before_, after_;
};

// The drawing stamped as initialised, in millimetres at 1:50; then `picks`,
// each waiting for the last command its command sends; then the CAD closes.
std::string userScript(const std::string& picks) {
    return "waitlink\n"
           "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n" +
           picks + "close\n";
}
// A window round the LINE, the TEXT (the block) and the MTEXT (the last object, exploded by phase 1),
// then the round trip: in every outcome its last step lets the CAD's group of the picked objects
// go (after their erase in the step that inserts what replaces them, or with nothing taken).
std::string roundTrip(int idcmd) {
    return "menu ^C^C_select;_W;-10,-10;200,200;;_setenv;CMDN;0;_setenv;IDCMD;" + std::to_string(idcmd) +
           ";\nwaitfor _-group\\n_ex\n";
}

const char* const kPicked = e2e::kPickedEntities;
const char* const kPickedBlock = e2e::kPickedEntitiesWithBlock;

struct RoundTripCase {
    const char* name;
    int idcmd;
    const char* answer;
    const char* drawing; // afterwards
    const char* call;    // the module's line, up to the picked objects
    bool block = false;  // the drawing holds the attributed block
    const char* make = "both";
};
// Named by its case in the test list.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}
class ModuleCommandRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ModuleCommandRoundTrip, DescriptionDrawnOrGivenBack) {
    const RoundTripCase& c = GetParam();
    Session s;
    s.run(userScript(roundTrip(c.idcmd)), c.answer, c.make, c.block);
    EXPECT_EQ(s.before_, c.block ? kPickedBlock : kPicked);
    EXPECT_EQ(s.after_, c.drawing);
    auto calls = s.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].substr(0, calls[0].find(" picked=")), c.call);
    // The picked objects (and the pieces of the exploded last one) reached the module, a block
    // reference with its attributes.
    for (const char* type : {"LINE", "TEXT", "MTEXT"})
        EXPECT_NE(calls[0].find(type), std::string::npos) << calls[0];
    if (c.block) {
        EXPECT_NE(calls[0].find("INSERT,ATTRIB,ATTRIB,SEQEND"), std::string::npos) << calls[0];
    }
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ModuleCommandsEndToEnd, ModuleCommandRoundTrip,
    ::testing::Values(
        RoundTripCase{"95 drawn", 2109, "1", "LINE@REC_B LINE@REC_T",
                      "Zovov units=1000 scale=50 colour=0 layer=0 dimstyle=VORNEX$2"},
        RoundTripCase{"95 cancelled", 2109, "0", kPicked,
                      "Zovov units=1000 scale=50 colour=0 layer=0 dimstyle=VORNEX$2"},
        RoundTripCase{"95 without its dialog", 2109, "-1", kPicked,
                      "Zovov units=1000 scale=50 colour=0 layer=0 dimstyle=VORNEX$2"},
        RoundTripCase{"96 refused", 2110, "0", kPicked, "ZovovEdit units=1000 scale=50 colour=0"},
        RoundTripCase{"106 drawn", 2219, "1", "LINE@REC_B LINE@REC_T",
                      "ZovovOdkazLT units=1000 scale=50 colour=0 layer=0 dimstyle=VORNEX$2 size=2"},
        // An attributed block in the window comes back whole, its values as they were.
        RoundTripCase{"95 cancelled with a block", 2109, "0", kPickedBlock,
                      "Zovov units=1000 scale=50 colour=0 layer=0 dimstyle=VORNEX$2", true},
        RoundTripCase{"96 refused with a block", 2110, "0", kPickedBlock,
                      "ZovovEdit units=1000 scale=50 colour=0", true},
        // An edit that hands every picked object back (the exploded MTEXT's rows too) through either
        // exchange; the old format has no MTEXT.
        RoundTripCase{
            "95 edited with a block, binary", 2109, "1",
            "INSERT@Znacky[CISLO=A-42,NAZEV=Sachta] LINE@Steny MTEXT@POPISY TEXT@POPISY TEXT@POPISY "
            "TEXT@Texty",
            "Zovov units=1000 scale=50 colour=0 layer=0 dimstyle=VORNEX$2", true, "picked-binary"},
        RoundTripCase{"95 edited with a block, text", 2109, "1",
                      "INSERT@Znacky[CISLO=A-42,NAZEV=Sachta] LINE@Steny TEXT@POPISY TEXT@POPISY TEXT@Texty",
                      "Zovov units=1000 scale=50 colour=0 layer=0 dimstyle=VORNEX$2", true, "picked-text"}),
    e2e::caseName<RoundTripCase>);

// The building-services insertion runs from its number without a round trip:
// the module gets the CAD's thread, database Z and the work folder, and its
// result ends nothing.
TEST(ModuleCommandsEndToEnd, BuildingServicesInsertion) {
    Session s;
    s.run(userScript("menu ^C^C_setenv;CMDN;0;_setenv;IDCMD;2139;\n"
                     "waitfor _undo\\n_end\n"), // the end of the command's undo group: its last command
          "0");
    EXPECT_EQ(s.after_, s.before_);
    EXPECT_EQ(s.calls(),
              std::vector<std::string>{"Insert database=C:\\TZB\\Z.sqlite units=1000 layer=0 picked="});
    auto raw = e2e::readLines(s.log_);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].find("thread=0 "), std::string::npos) << raw[0];

    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
}

// The module commands' body, which the test's rows wrap.
CommandBodyFn moduleBody = nullptr;

// A module command, then the note of its end to the CAD's user, through the
// command channel behind everything the command sent (the texts that end an
// exchange, IDCMD 2001 among them, reach the CAD before the note, so no pick
// that the note prompts is overwritten by them). The frame's end sends the
// CAD nothing more (the stand-in has no UCSFOLLOW to restore), and the
// dispatch lets go of its guard before the main thread takes the pick.
void bodyWithNote(CommandContext& context) {
    moduleBody(context);
    alt_send(("_setenv\nVXDONE\n" + std::to_string(context.number) + "\n").c_str());
}

// The companion's entry with rows of the test's own on round trips that
// write every object to DXFIN.DXF and erase them (2024 -> command 91, 2138 ->
// command 156), calling the recording module by its path. Each command that
// ends tells the CAD's user so ("vxdone <number>"): a pick made while one runs
// is refused, and the CAD sees nothing of a command that ends by dropping.
// args: the installed companion program, the drawing.
VX_TEST_CHILD(module_commands_companion) {
    try {
        theConfig = new ini_config(args.at(0));
    } catch (...) {
        return 90;
    }
    plat::setCurrentResourceModule(plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr"));
    if (!setUpCompanion())
        return 91;
    e2e::waitForTheHookAsLongAsItTakes();
    // This program is no "VORNEXLT.EXE": the module is handed the table.
    static const std::string recorder = (vxtest::buildDir() / "bin" / "testmodules" / "ZOVOV.vrx").string();
    plat::ModuleHandle h = plat::loadModule(recorder);
    if (!h)
        return 91;
    reinterpret_cast<void (*)(void**)>(plat::moduleSymbol(h, "RecorderUseTable"))(GetExport2D());
    ModuleCommandRow commitOrDrop;
    commitOrDrop.first = commitOrDrop.last = 91;
    commitOrDrop.module = recorder.c_str();
    commitOrDrop.exportName = "Zovov";
    commitOrDrop.input = ModuleInput::dxfIn;
    commitOrDrop.sessions = ModuleSessions::both;
    commitOrDrop.args = ModuleArgs::description;
    commitOrDrop.result = ModuleResult::commitOrDrop;
    registerModuleCommandRow(commitOrDrop);
    ModuleCommandRow edit = commitOrDrop;
    edit.first = edit.last = 156;
    edit.exportName = "ZovovEdit";
    edit.sessions = ModuleSessions::binary;
    edit.args = ModuleArgs::colour;
    registerModuleCommandRow(edit);
    ModuleCommandRow undo = commitOrDrop;
    undo.first = undo.last = 198;
    undo.exportName = "ZovovOdkaz";
    undo.sessions = ModuleSessions::text;
    undo.result = ModuleResult::commitOrUndo;
    undo.undoSteps = 1; // the round trip's group
    registerModuleCommandRow(undo);
    for (std::uint32_t n : {91u, 156u, 198u})
        moduleBody = overrideCommandBody(n, bodyWithNote);
    std::vector<std::string> argvText{args.at(0), args.at(1)};
    return e2e::runCompanionEntry(std::move(argvText), std::thread([] {}));
}

// A line drawn, picked and committed (the module's two lines replace it); a
// second line picked with the module's lines and refused by the module of a
// commit-or-drop row (all given back: phase 1 erased them); a third picked
// with them and given back; a fourth picked with them all and the round trip
// undone (all back). The CAD's journal shows each insert and the undo, the
// exchange files are gone at the end.
TEST(ModuleCommandsEndToEnd, CommitDropGiveBackAndUndoFromMenuPicks) {
    vxtest::TempRuntimeRoot root;
    // A pick is refused while the command before it runs: the user waits for its end.
    auto pick = [](int idcmd, int command) {
        return "menu ^C^C_setenv;CMDN;0;_setenv;IDCMD;" + std::to_string(idcmd) + ";\nwaitfor vxdone\\n" +
               std::to_string(command) + "\\n\n";
    };
    const std::string user = "waitlink\n"
                             "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
                             "type _line\\n0,0\\n100,0\\n\\n\n" +
                             pick(2024, 91) + "type _line\\n0,10\\n100,10\\n\\n\n" + pick(2024, 91) +
                             "type _line\\n0,20\\n100,20\\n\\n\n" + pick(2138, 156) +
                             "type _line\\n0,30\\n100,30\\n\\n\n" + pick(2358, 198) + "close\n";
    auto in = e2e::install({{"Script", e2e::writeFile(root.path() / "user.txt", user)}, {"SaveOnClose", "1"}},
                           true);
    e2e::SessionCadGuard cadGuard{in};
    const fs::path drawing = root.path() / "vykres.dxf";
    python({"-c", "import ezdxf,sys\nezdxf.new('R2010').saveas(sys.argv[1])", drawing.string()});
    const fs::path log = root.path() / "recorder.log";
    setenv("VX_RECORDER_LOG", log.c_str(), 1);
    setenv("VX_RECORDER_MAKE", "both", 1);
    setenv("VX_RECORDER_ANSWER_Zovov", "1,0", 1);
    setenv("VX_RECORDER_ANSWER_ZovovEdit", "0", 1);
    setenv("VX_RECORDER_ANSWER_ZovovOdkaz", "0", 1);
    vxtest::ChildProcess companion("module_commands_companion", {in.companion.string(), drawing.string()});
    const int rc = companion.wait();
    for (const char* name : {"VX_RECORDER_LOG", "VX_RECORDER_MAKE", "VX_RECORDER_ANSWER_Zovov",
                             "VX_RECORDER_ANSWER_ZovovEdit", "VX_RECORDER_ANSWER_ZovovOdkaz"})
        unsetenv(name);
    ASSERT_EQ(rc, 0);

    std::vector<std::string> calls;
    for (const std::string& l : e2e::readLines(log))
        calls.push_back(l.substr(0, l.find(' ')) + l.substr(l.find(" picked=")));
    EXPECT_EQ(calls, (std::vector<std::string>{"Zovov picked=LINE", "Zovov picked=LINE,LINE,LINE",
                                               "ZovovEdit picked=LINE,LINE,LINE,LINE",
                                               "ZovovOdkaz picked=LINE,LINE,LINE,LINE,LINE"}));
    EXPECT_EQ(python({"-c", kDescribe, drawing.string()}), "LINE@0 LINE@0 LINE@0 LINE@REC_B LINE@REC_T");
    // Inserted: both exchanges of the commit only; the refusal and the give-backs take phase 1 back
    // by the CAD's undo, never by inserting the picked objects again.
    std::vector<std::string> inserts, undone;
    fs::path work;
    for (const std::string& c : e2e::journal(in, "cmd")) {
        std::string lower = c;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower.rfind("_-insert *", 0) == 0)
            inserts.push_back(lower.substr(lower.rfind('/') + 1, 11));
        if (lower.rfind("_dxfout \"", 0) == 0 && work.empty())
            work = plat::fs::resolve(c.substr(9, c.find('"', 9) - 9)).parent_path();
    }
    EXPECT_EQ(inserts, (std::vector<std::string>{"dxfoutt.dxf", "dxfoutb.dxf"}));
    // What the companion sent after the refusal, as the CAD received it.
    for (const std::string& c : e2e::journal(in, "exec"))
        if (c == "_u\n" || c == "_pickadd\n1\n")
            undone.push_back(c);
    EXPECT_EQ(undone, (std::vector<std::string>{"_u\n", "_u\n", "_u\n", "_pickadd\n1\n"}));
    ASSERT_FALSE(work.empty());
    // A work folder that is not there holds no exchange file either.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(work, ec)) {
        std::string name = entry.path().filename().string();
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(name, "dxfin.dxf");
        EXPECT_NE(name, "point.dxf");
    }
    EXPECT_EQ(e2e::journal(in, "error"), std::vector<std::string>{});
}

} // namespace moduleCommandsE2e
} // namespace
