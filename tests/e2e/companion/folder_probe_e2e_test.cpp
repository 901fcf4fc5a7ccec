// A newcomer's path from a module to its drawing: the folder probe's line
// command run by tools/run_module.sh (the session installed, the registry
// signed, the drawing initialised, the command picked from the CAD's menu),
// and the line read back from the saved drawing by an independent reader.

#include "tests/e2e/cad_session_testing.h"

namespace {

TEST(FolderProbeEndToEnd, RunModuleDrawsTheProbeLine) {
    vxtest::TempRuntimeRoot root;
    std::string out;
    const int rc = vxtest::runProgram(
        {"/bin/bash", (vxtest::sourceDir() / "tools" / "run_module.sh").string(), "--root",
         root.path().string(), vxtest::buildDir().string(), "VxFolderProbe.vrx", "FolderProbeLine"},
        &out);
    ASSERT_EQ(rc, 0) << out;
    // The command ran: no step of the CAD's user ran out of time (a drawing
    // taken for uninitialised waits for the set-up module instead).
    EXPECT_EQ(out.find("script-timeout"), std::string::npos) << out;
    EXPECT_EQ(out.find("START.VRX"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(root.path() / "msgbox.log")) << out;
    // What the script shows of it: the line's layer and ends.
    EXPECT_NE(out.find("\n  LINE on SONDA from (1000.0, 1000.0, 0.0) to (4000.0, 2500.0, 0.0)\n"),
              std::string::npos)
        << out;

    // What the module drew, against the drawing before: one LINE on its layer.
    const std::string py = R"(
import sys, ezdxf
sys.path.insert(0, sys.argv[3])
from ezdxf_render import new_entities
msp = ezdxf.readfile(sys.argv[1]).modelspace()
for e in new_entities(sys.argv[2], msp):
    ends = [round(v, 6) for v in (*e.dxf.start, *e.dxf.end)] if e.dxftype() == "LINE" else []
    print(e.dxftype(), e.dxf.layer, *ends)
)";
    const auto drawing = root.path() / "drawings" / "plan.dxf";
    ASSERT_TRUE(std::filesystem::exists(drawing)) << out;
    EXPECT_EQ(e2e::runPython({"-c", py, drawing.string(), (root.path() / "before.dxf").string(),
                              (vxtest::sourceDir() / "tools").string()}),
              "LINE SONDA 1000.0 1000.0 0.0 4000.0 2500.0 0.0\n")
        << out;
}

} // namespace
