// The companion's own commands end to end: the installed program against the
// stand-in CAD, with a command registry signed by a key pair made here (its
// public half in config.ini), a test module's export run from a menu pick and
// from a command number, refused registry files, and the initialisation of a
// drawing that was never initialised.

#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/support/child.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {
namespace ownCommandsTest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int regsign(const std::vector<std::string>& args) {
    std::vector<std::string> argv{(vxtest::buildDir() / "bin" / "vxregsign").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    int rc = vxtest::runProgram(argv, &out);
    EXPECT_EQ(rc, 0) << out;
    return rc;
}

// An installed session with the test module and the stand-in start module
// beside the program, the files of drawing initialisation, a key pair whose
// public half is the setting RegCmdsKey, and a sample drawing to open.
class Session {
  public:
    void install(const std::string& userScript) {
        vxcad::InstallOptions o;
        o.buildBin = vxtest::buildDir() / "bin";
        o.cadSettings = {{"Script", e2e::writeFile(root_.path() / "user.txt", userScript)}};
        std::string error;
        auto installed = vxcad::installSession(o, &error);
        ASSERT_TRUE(installed) << error;
        in_ = *installed;
        const fs::path bin = vxtest::buildDir() / "bin";
        fs::copy_file(bin / "VxProbe.vrx", in_.programFolder / "VxProbe.vrx");
        fs::copy_file(bin / "START.vrx", in_.programFolder / "START.VRX");
        fs::copy(vxtest::sourceDir() / "data" / "init", in_.programFolder, fs::copy_options::recursive);
        fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", drawing_);
        fs::create_directories(key_.parent_path());
        fs::permissions(key_.parent_path(), fs::perms::owner_all);
        regsign({"keygen", key_.string(), pub_.string()});
        regsign({"setting", pub_.string(), (in_.programFolder / "config.ini").string()});
    }
    // The registry text signed with `privateKey` as the common data folder's regCmds.dat.
    fs::path signRegistry(const fs::path& privateKey) {
        // The registry's texts are the system's own (CP1250, as the literals here are compiled).
        const std::string text = "; moduly zkoušek\r\n"
                                 "VxProbe.vrx\r\n"
                                 ":Zkouška registru:VXREGTEST:poznámka:ProbeArgs:" +
                                 outByName_.string() + ":první\r\n" +
                                 ":Druhý příkaz:VXREGTWO::ProbeArgs:" + outByNumber_.string() + "\r\n";
        const fs::path plain = e2e::writeFile(root_.path() / "regCmds.txt", text);
        const fs::path file =
            plat::fs::toNative(plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonAppData) +
                               "\\Tessaro\\Vornex LT\\regCmds.dat");
        fs::create_directories(file.parent_path());
        regsign({"sign", privateKey.string(), plain.string(), file.string()});
        return file;
    }
    int runCompanion() {
        std::string out;
        int rc = vxtest::runProgram({in_.companion.string(), drawing_.string()}, &out);
        output_ = out;
        return rc;
    }
    // The commands the CAD ran that start with `head`, in lower case (the companion sends its texts in
    // lower case; the CAD reads them in any).
    std::vector<std::string> commandsStarting(const std::string& head) {
        std::vector<std::string> out;
        for (const std::string& c : e2e::journal(in_, "cmd"))
            if (lower(c).rfind(lower(head), 0) == 0)
                out.push_back(lower(c));
        return out;
    }
    static std::string lower(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    }

    vxtest::TempRuntimeRoot root_; // first: everything below lives in it
    vxcad::Installed in_;
    fs::path key_ = root_.path() / "keys" / "private.pem", pub_ = root_.path() / "keys" / "public.key";
    fs::path outByName_ = root_.path() / "by-name.txt", outByNumber_ = root_.path() / "by-number.txt";
    fs::path drawing_ = root_.path() / "plan.dxf";
    std::string output_;
};

// A stamped drawing; the user picks the registry command from a menu, then
// sends the second one's number (65536 + its id) through IDCMD.
const char* const kRegistryUser = "waitlink\n"
                                  "type _USERR1\\n1511.2002\\n\n"
                                  "pick VXREGTEST\n"
                                  "waitfor _.undo _end\n"
                                  "menu ^C^C_setenv;CMDN;65536;_setenv;IDCMD;65537;\n"
                                  "waitfor _.undo _end\n"
                                  "close\n";

TEST(OwnCommands, SignedRegistryCommandRunsFromAMenuPickAndByNumber) {
    Session s;
    s.install(kRegistryUser);
    s.signRegistry(s.key_);
    EXPECT_EQ(s.runCompanion(), 0) << s.output_;

    // The export got the arguments of its registry line, each command its own.
    EXPECT_EQ(readAll(s.outByName_), s.outByName_.string() + "\nprvní\n");
    EXPECT_EQ(readAll(s.outByNumber_), s.outByNumber_.string() + "\n");
    // Each ran in the frame's undo group.
    EXPECT_EQ(s.commandsStarting("_.undo"),
              (std::vector<std::string>{"_.undo _begin", "_.undo _end", "_.undo _begin", "_.undo _end"}));
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

// A damaged file and one signed with another key leave the registry empty:
// the same picks find no command, nothing runs, nothing is shown, and the
// companion goes on until the CAD closes it.
struct RegistryCase {
    const char* name;
    bool otherSigner;
    bool damage;
};
// Named by its case in the test list.
void PrintTo(const RegistryCase& c, std::ostream* os) {
    *os << c.name;
}
const RegistryCase kRegistryCases[] = {{"damaged", false, true}, {"wrongly signed", true, false}};
class OwnCommandsRegistry : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(OwnCommandsRegistry, DamagedOrWronglySignedRegistryLeavesNoCommands) {
    const RegistryCase& c = GetParam();
    Session s;
    // The user picks once the companion took the name, and closes once the
    // number's frame ended (it runs, empty, with no command for the number).
    s.install("waitlink\n"
              "type _USERR1\\n1511.2002\\n\n"
              "pick VXREGTEST\n"
              "waitenv MS_CMDS\n"
              "menu ^C^C_setenv;CMDN;65536;_setenv;IDCMD;65537;\n"
              "waitfor _.undo _end\n"
              "close\n");
    const fs::path otherKey = s.root_.path() / "keys" / "other.pem";
    if (c.otherSigner)
        regsign({"keygen", otherKey.string(), (s.root_.path() / "keys" / "other.key").string()});
    const fs::path file = s.signRegistry(c.otherSigner ? otherKey : s.key_);
    if (c.damage) {
        std::string bytes = readAll(file);
        ASSERT_GT(bytes.size(), 100u);
        bytes[100] = static_cast<char>(bytes[100] ^ 0x5A);
        e2e::writeFile(file, bytes);
    }
    EXPECT_EQ(s.runCompanion(), 0) << s.output_;
    EXPECT_FALSE(fs::exists(s.outByName_));
    EXPECT_FALSE(fs::exists(s.outByNumber_));
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
    // The menu pick reached the CAD's command line (and the companion found nothing by its name).
    EXPECT_EQ(s.commandsStarting("_.SETENV MS_CMDS"), std::vector<std::string>{"_.setenv ms_cmds vxregtest"});
}

INSTANTIATE_TEST_SUITE_P(OwnCommands, OwnCommandsRegistry, ::testing::ValuesIn(kRegistryCases),
                         e2e::caseName<RegistryCase>);

// An unstamped (or old-stamped) drawing: a module command's number through
// IDCMD runs the initialisation instead of the command; the start module
// chooses units and scale (an old stamp keeps the drawing's own and asks
// nothing); the CAD gets the template, the scales, the dimension styles,
// runs the script and keeps the stamp; the next command runs.
struct InitCase {
    const char* name;
    const char* startAnswer;
    const char* drawingValues; // typed before the first command
    bool asked;
    const char* insertHead;
    const char* script;
    const char *textSize, *ltScale, *hpSpace, *scaleStamp, *dimScale, *dimLfac, *tableStyle, *insUnits;
};
// Named by its case in the test list.
void PrintTo(const InitCase& c, std::ostream* os) {
    *os << c.name;
}
const InitCase kInitCases[] = {
    {"millimetres 1:50", "1000,50", "", true, "_-INSERT ", "INIT4MM.SCR", "100.000000", "250.000000",
     "100.000000", "50", "50.000000", "1.000000", "\"vornex mm\"", "4"},
    {"metres 1:100", "1,100", "", true, "_-INSERT ", "INIT4M.SCR", "0.200000", "0.500000", "0.200000", "100",
     "0.100000", "1000.000000", "\"vornex m\"", "6"},
    {"old stamp, metres 1:200", "0", "type _USERR5\\n1\\n_USERI1\\n200\\n_USERR1\\n202.1997\\n\n", false,
     "_-INSERT VER50LT=", "INIT4M.SCR", "0.400000", "1.000000", "0.400000", "200", "0.200000", "1000.000000",
     "\"vornex m\"", "6"},
    // What the CAD cannot take is not sent: an old drawing's USERI1 and USERR5 at
    // their 0, a start module answering a scale that is no positive finite
    // number or units 0 start at millimetres 1:50 (metres stay metres).
    {"old stamp, scale and units 0", "0", "type _USERR1\\n1311.1997\\n\n", false,
     "_-INSERT VER50LT=", "INIT4MM.SCR", "100.000000", "250.000000", "100.000000", "50", "50.000000",
     "1.000000", "\"vornex mm\"", "4"},
    {"start answers nan", "1000,nan", "", true, "_-INSERT ", "INIT4MM.SCR", "100.000000", "250.000000",
     "100.000000", "50", "50.000000", "1.000000", "\"vornex mm\"", "4"},
    {"start answers 1e999", "1000,1e999", "", true, "_-INSERT ", "INIT4MM.SCR", "100.000000", "250.000000",
     "100.000000", "50", "50.000000", "1.000000", "\"vornex mm\"", "4"},
    {"start answers units 0", "0,50", "", true, "_-INSERT ", "INIT4MM.SCR", "100.000000", "250.000000",
     "100.000000", "50", "50.000000", "1.000000", "\"vornex mm\"", "4"},
    {"start answers metres 1:-5", "1,-5", "", true, "_-INSERT ", "INIT4M.SCR", "0.100000", "0.250000",
     "0.100000", "50", "0.050000", "1000.000000", "\"vornex m\"", "6"},
    // One whole scale for the styles and the stamp later commands read: a
    // fraction starts at 1:50 like every scale the stamp cannot hold. An old
    // drawing's units 1.5 are no metres for their leading digit.
    {"start answers 1:1.5", "1000,1.5", "", true, "_-INSERT ", "INIT4MM.SCR", "100.000000", "250.000000",
     "100.000000", "50", "50.000000", "1.000000", "\"vornex mm\"", "4"},
    {"old stamp, units 1.5", "0", "type _USERR5\\n1.5\\n_USERI1\\n200\\n_USERR1\\n202.1997\\n\n", false,
     "_-INSERT VER50LT=", "INIT4MM.SCR", "400.000000", "1000.000000", "400.000000", "200", "200.000000",
     "1.000000", "\"vornex mm\"", "4"},
};
class OwnCommandsInitialisation : public ::testing::TestWithParam<InitCase> {};

TEST_P(OwnCommandsInitialisation, DrawingInitialisationForUnitsAndScales) {
    const InitCase& c = GetParam();
    Session s;
    const fs::path startLog = s.root_.path() / "start.log";
    ::setenv("VX_START_ANSWER", c.startAnswer, 1);
    ::setenv("VX_START_LOG", startLog.c_str(), 1);
    s.install(std::string("waitlink\n") + c.drawingValues +
              "menu ^C^C_setenv;CMDN;13;_setenv;IDCMD;1004;\n"
              // The initialisation's last text, the user's file dialogs back: the CAD ran
              // all it sent, and a pick now waits in the companion's queue behind it.
              "waitfor _insunitsdeftarget\n"
              "waitfor _filedia\\n1\\n\n"
              "pick VXREGTEST\n"
              "waitfor _.undo _end\n"
              "close\n");
    s.signRegistry(s.key_);
    EXPECT_EQ(s.runCompanion(), 0) << s.output_;
    ::unsetenv("VX_START_ANSWER");
    ::unsetenv("VX_START_LOG");

    EXPECT_EQ(readAll(startLog).rfind("Start ", 0) == 0, c.asked) << readAll(startLog);
    auto inserts = s.commandsStarting(c.insertHead);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_NE(inserts[0].find("template\\vornexlt.dwg 0,0,0"), std::string::npos) << inserts[0];
    auto one = [&](const std::string& command) {
        auto found = s.commandsStarting(command);
        return found.size() == 1 ? found[0] : "<" + std::to_string(found.size()) + " of " + command + ">";
    };
    // The file dialogs off for the insert and the script, then back as the user had them.
    EXPECT_EQ(s.commandsStarting("_FILEDIA"), (std::vector<std::string>{"_filedia 0", "_filedia 1"}));
    EXPECT_EQ(one("_TEXTSIZE"), std::string("_textsize ") + c.textSize);
    EXPECT_EQ(one("_LTSCALE"), std::string("_ltscale ") + c.ltScale);
    EXPECT_EQ(one("_HPSPACE"), std::string("_hpspace ") + c.hpSpace);
    EXPECT_EQ(s.commandsStarting("_USERI1").back(), std::string("_useri1 ") + c.scaleStamp);
    EXPECT_EQ(one("_USERR1 1511"), "_userr1 1511.200200");
    auto script = s.commandsStarting("_SCRIPT");
    ASSERT_EQ(script.size(), 1u);
    EXPECT_NE(script[0].find("scr\\" + Session::lower(c.script) + "\""), std::string::npos) << script[0];
    // The script's own lines ran.
    EXPECT_EQ(one("_SETVAR INSUNITS"),
              std::string("_setvar insunits ") + (std::string(c.script) == "INIT4MM.SCR" ? "4" : "6"));
    // Every dimension style restored, scaled and saved back.
    EXPECT_EQ(s.commandsStarting("_DIMSCALE"),
              std::vector<std::string>(6, std::string("_dimscale ") + c.dimScale));
    EXPECT_EQ(s.commandsStarting("_DIMLFAC"),
              std::vector<std::string>(6, std::string("_dimlfac ") + c.dimLfac));
    EXPECT_EQ(s.commandsStarting("_-DIMSTYLE _s VORNEX$7"),
              std::vector<std::string>{"_-dimstyle _s vornex$7 _y"});
    EXPECT_EQ(s.commandsStarting("_-DIMSTYLE").size(), 12u);
    EXPECT_EQ(one("_CTABLESTYLE"), std::string("_ctablestyle ") + c.tableStyle);
    EXPECT_EQ(one("_INSUNITSDEFTARGET"), std::string("_insunitsdeftarget ") + c.insUnits);
    // Nothing the CAD could not run (the styles and layers came with the template).
    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
    // The first command gave way to the initialisation; the next one ran.
    EXPECT_EQ(readAll(s.outByName_), s.outByName_.string() + "\nprvní\n");
}

INSTANTIATE_TEST_SUITE_P(OwnCommands, OwnCommandsInitialisation, ::testing::ValuesIn(kInitCases),
                         e2e::caseName<InitCase>);

} // namespace ownCommandsTest
} // namespace
