// The module commands end to end: the installed companion with the recording
// test module beside it under the names of the modules its rows load
// ("ZOVOV.VRX", "TZB_INS.VRX"), against the stand-in CAD. The user picks a
// menu item; the module records what it got; the drawing the CAD saves on
// closing shows what the command left in it.

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "tests/e2e/cad_session.h"
#include "tests/support/child.h"

#include <cstdlib>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A LINE and a TEXT to pick, and a two-row MTEXT as the drawing's last entity.
constexpr const char* kMakeDrawing = R"(
import ezdxf, sys
doc = ezdxf.new('R2010')
msp = doc.modelspace()
msp.add_line((0, 0), (100, 0), dxfattribs={'layer': 'Steny'})
msp.add_text('Popis', dxfattribs={'layer': 'Texty', 'height': 2.5}).set_placement((10, 20))
m = msp.add_mtext('Prvni\\Pdruhy', dxfattribs={'layer': 'POPISY', 'char_height': 2.5})
m.dxf.insert = (50, 50)
doc.saveas(sys.argv[1])
)";

// The drawing's entities as "TYPE@layer", sorted.
constexpr const char* kDescribe = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
print(' '.join(sorted(f'{e.dxftype()}@{e.dxf.layer}' for e in doc.modelspace())))
)";

std::string python(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/python3"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    int rc = vxtest::runProgram(argv, &out, 60s);
    EXPECT_EQ(rc, 0) << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

class Session {
  public:
    ~Session() {
        for (const char* name : {"VX_RECORDER_LOG", "VX_RECORDER_MAKE", "VX_RECORDER_ANSWER"})
            unsetenv(name);
    }
    // Runs the companion on the drawing while the CAD's user plays `user`;
    // the module answers `answers` (one a call).
    void run(const std::string& user, const std::string& answers) {
        vxcad::InstallOptions o;
        o.buildBin = vxtest::buildDir() / "bin";
        o.cadSettings = {{"Script", e2e::writeFile(root_.path() / "user.txt", user)}, {"SaveOnClose", "1"}};
        std::string error;
        auto installed = vxcad::installSession(o, &error);
        ASSERT_TRUE(installed) << error;
        in_ = *installed;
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
        python({"-c", kMakeDrawing, drawing_.string()});
        before_ = python({"-c", kDescribe, drawing_.string()});
        setenv("VX_RECORDER_LOG", log_.c_str(), 1);
        setenv("VX_RECORDER_MAKE", "both", 1);
        setenv("VX_RECORDER_ANSWER", answers.c_str(), 1);
        e2e::SessionCadGuard guard{in_};
        std::string out;
        int rc = vxtest::runProgram({in_.companion.string(), drawing_.string()}, &out, 120s);
        EXPECT_EQ(rc, 0) << out;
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

// The drawing stamped as initialised, in millimetres at 1:50; then `picks`.
std::string userScript(const std::string& picks) {
    return "timeout 30000\n"
           "wait 1500\n"
           "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n" +
           picks + "wait 500\nclose\n";
}
// The building-services insertion runs from its number without a round trip:
// the module gets the CAD's thread, database Z and the work folder, and its
// result ends nothing.
TEST(ModuleCommandsEndToEnd, BuildingServicesInsertion) {
    Session s;
    s.run(userScript("menu ^C^C_setenv;CMDN;0;_setenv;IDCMD;2139;\n"
                     "waitfor _undo\\n_end\n"),
          "0");
    EXPECT_EQ(s.after_, s.before_);
    EXPECT_EQ(s.calls(),
              std::vector<std::string>{"Insert database=C:\\TZB\\Z.sqlite units=1000 layer=0 picked="});
    auto raw = e2e::readLines(s.log_);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].find("thread=0 "), std::string::npos) << raw[0];

    EXPECT_EQ(e2e::journal(s.in_, "error"), std::vector<std::string>{});
}

} // namespace
