// A record no file can carry, end to end: the installed companion calls the
// recording test module (as "ZOVOV.VRX") on a menu pick's round trip against
// the stand-in CAD; the module hands each exchange a polyline whose middle
// vertex has no finite coordinate and then a LINE. The module is told at the
// bad vertex, the polyline goes whole, and the LINEs reach the drawing the CAD
// saves on closing, read back by ezdxf. A drawing the companion cannot write
// after the module succeeded is not inserted, and the user is told once.

#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/e2e/picked_drawing_testing.h"

#include <cctype>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct RecorderEnv {
    RecorderEnv(const fs::path& log, const char* make = "refused") {
        setenv("VX_RECORDER_LOG", log.c_str(), 1);
        setenv("VX_RECORDER_MAKE", make, 1);
        setenv("VX_RECORDER_ANSWER", "1", 1);
    }
    ~RecorderEnv() {
        for (const char* name : {"VX_RECORDER_LOG", "VX_RECORDER_MAKE", "VX_RECORDER_ANSWER"})
            unsetenv(name);
    }
};

} // namespace

TEST(ExchangeRefusalEndToEnd, ABadVertexTakesItsPolylineOnlyAndTheModuleIsTold) {
    vxtest::TempRuntimeRoot root;
    vxcad::Installed in;
    // The drawing stamped as initialised, then a window round its objects and
    // the description command (95) on them; the CAD closes after the step
    // that inserts the output and hands the picked objects over.
    const std::string user = "waitlink\n"
                             "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
                             "menu ^C^C_select;_W;-10,-10;200,200;;_setenv;CMDN;0;_setenv;IDCMD;2109;\n"
                             "waitfor _-group\\n_ex\n"
                             "close\n";
    ASSERT_NO_FATAL_FAILURE(
        e2e::installForCompanionProgram(e2e::writeFile(root.path() / "user.txt", user), in));
    fs::copy_file(vxtest::buildDir() / "bin" / "testmodules" / "ZOVOV.vrx", in.programFolder / "ZOVOV.VRX");
    const fs::path drawing = root.path() / "vykres.dxf";
    const fs::path log = root.path() / "recorder.log";
    e2e::python({"-c", e2e::kMakePickedDrawing, drawing.string()});
    {
        RecorderEnv env(log);
        e2e::runCompanionProgram(in, drawing);
    }
    // Each exchange: POLYLINE and first VERTEX taken, the bad VERTEX refused
    // (-5003), its last VERTEX and SEQEND refused with it, the LINE made.
    auto calls = e2e::readLines(log);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(" made=t:5100,5100,-5003,-5003,-5003,5100;b:5100,5100,-5003,-5003,-5003,5100;"),
              std::string::npos)
        << calls[0];
    // The picked objects were replaced by what the module made: both LINEs, no polyline.
    EXPECT_EQ(e2e::python({"-c", e2e::kDescribeDrawing, drawing.string()}), "LINE@REC_B LINE@REC_T");
    EXPECT_EQ(e2e::journal(in, "error"), std::vector<std::string>{});
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

// The module made a LINE through each exchange and answered success, but
// neither output file can be written (a folder holds each name in the work
// folder): nothing is inserted, the round trip still ends, the picked objects
// are back, and the user sees one message, not one a file.
TEST(ExchangeRefusalEndToEnd, OutputTheCompanionCannotWriteIsNotInsertedAndTheUserIsToldOnce) {
    vxtest::TempRuntimeRoot root;
    vxcad::Installed in;
    const std::string user = "waitlink\n"
                             "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
                             "menu ^C^C_select;_W;-10,-10;200,200;;_setenv;CMDN;0;_setenv;IDCMD;2109;\n"
                             "waitfor failure-shown\n"
                             "close\n";
    ASSERT_NO_FATAL_FAILURE(
        e2e::installForCompanionProgram(e2e::writeFile(root.path() / "user.txt", user), in));
    fs::copy_file(vxtest::buildDir() / "bin" / "testmodules" / "ZOVOV.vrx", in.programFolder / "ZOVOV.VRX");
    // The companion's work folder, made private beforehand as it would make it.
    const fs::path work =
        plat::fs::resolve(plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\VXTMP");
    ASSERT_TRUE(fs::create_directories(work));
    ASSERT_EQ(::chmod(work.c_str(), 0700), 0);
    for (const char* name : {"DXFOUTT.DXF", "DXFOUTB.DXF"})
        ASSERT_TRUE(fs::create_directories(work / name / "taken"));
    const fs::path drawing = root.path() / "vykres.dxf";
    const fs::path log = root.path() / "recorder.log";
    e2e::python({"-c", e2e::kMakePickedDrawing, drawing.string()});
    {
        RecorderEnv env(log, "both");
        // Once the message is there the test tells the CAD's user, who closes.
        std::thread watcher([&] {
            e2e::waitUntil([] { return !plat::readMessageBoxRecords().empty(); });
            e2e::tellCad(in, "failure-shown");
        });
        e2e::runCompanionProgram(in, drawing);
        watcher.join();
    }
    EXPECT_EQ(e2e::readLines(log).size(), 1u);
    auto shown = plat::readMessageBoxRecords();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              plat::text::cp1250ToUtf8("Výkres se nepodařilo zapsat; objekty nebyly vloženy. "
                                       "Vybrané objekty jsou ve výkresu, jak byly před příkazem."));
    // Neither output file was inserted; both exchanges still ended the round trip.
    std::string commands;
    for (const auto& c : e2e::journal(in, "cmd"))
        commands += c + "\n";
    for (std::string& c : e2e::journal(in, "cmd")) {
        for (char& ch : c)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_FALSE(c.find("INSERT") != std::string::npos && c.find("DXFOUT") != std::string::npos)
            << commands;
    }
    EXPECT_EQ(e2e::journal(in, "script-timeout"), std::vector<std::string>{});
    // The module's lines are not in the drawing the CAD saved; the picked objects are.
    EXPECT_EQ(e2e::python({"-c", e2e::kDescribeDrawing, drawing.string()}), e2e::kPickedEntities);
}
