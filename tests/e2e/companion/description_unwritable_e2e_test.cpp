// The description commands (a draw, an edit, a draw of another kind) when an
// exchange file cannot be written: DXFIN.DXF or DXFOUTB.DXF a folder, the
// work folder VXTMP a file, or a folder the user cannot write. The module
// (the recorder) answers OK, drawing a LINE through each exchange, or Storno.
// Whatever failed, the drawing the CAD saves holds what it held before, and
// a message names DXFIN.DXF when the picked objects could not be handed over.

#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/e2e/picked_drawing_testing.h"
#include "tests/e2e/spoiled_work_folder_testing.h"
#include "tests/support/row_sample.h"

#include <cstdlib>
#include <thread>

namespace {
namespace descriptionUnwritableE2e {

namespace fs = std::filesystem;

using e2e::Spoil;

struct Case {
    std::string name;
    int idcmd;
    Spoil spoil;
    bool ok;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class DescriptionUnwritable : public ::testing::TestWithParam<Case> {};

TEST_P(DescriptionUnwritable, KeepsTheDrawingAndNamesTheFile) {
    const Case& c = GetParam();
    vxtest::TempRuntimeRoot root;
    vxcad::Installed in;
    const fs::path drawing = root.path() / "vykres.dxf";
    // The CAD's user closes the drawing once the test has seen the command end.
    const std::string user = "waitlink\n"
                             "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
                             "menu ^C^C_select;_W;-10,-10;200,200;;_setenv;CMDN;0;_setenv;IDCMD;" +
                             std::to_string(c.idcmd) +
                             ";\n"
                             "waitfor command-ended\n"
                             "close\n";
    ASSERT_NO_FATAL_FAILURE(
        e2e::installForCompanionProgram(e2e::writeFile(root.path() / "user.txt", user), in));
    fs::copy_file(vxtest::buildDir() / "bin" / "testmodules" / "ZOVOV.vrx", in.programFolder / "ZOVOV.VRX");
    e2e::python({"-c", e2e::kMakePickedDrawing, drawing.string(), "block"});
    const std::string before = e2e::python({"-c", e2e::kDescribeDrawing, drawing.string()});
    ASSERT_EQ(before, e2e::kPickedEntitiesWithBlock);

    e2e::SpoiledWorkFolder spoiled(c.spoil);
    if (!spoiled.unwritable())
        GTEST_SKIP() << "the work folder cannot be made unwritable here";
    setenv("VX_RECORDER_MAKE", "both", 1);
    setenv("VX_RECORDER_ANSWER", c.ok ? "1" : "0", 1);
    // Phase 1 undone once; with the output blocked after OK, the text output's insert first.
    const std::size_t undos = c.spoil == Spoil::dxfOutFolder && c.ok ? 2 : 1;
    std::thread watcher([&] {
        e2e::waitUntil([&] { return e2e::journal(in, "undo").size() >= undos; });
        e2e::tellCad(in, "command-ended");
    });
    e2e::runCompanionProgram(in, drawing);
    watcher.join();
    unsetenv("VX_RECORDER_MAKE");
    unsetenv("VX_RECORDER_ANSWER");

    EXPECT_EQ(e2e::python({"-c", e2e::kDescribeDrawing, drawing.string()}), before) << e2e::journalText(in);
    EXPECT_EQ(e2e::journal(in, "script-timeout"), std::vector<std::string>{});
    std::string boxes;
    for (const auto& box : plat::readMessageBoxRecords())
        boxes += box.text + "\n";
    if (c.spoil != Spoil::dxfOutFolder) {
        EXPECT_NE(boxes.find("DXFIN.DXF"), std::string::npos) << boxes;
    } else if (c.ok) {
        EXPECT_FALSE(boxes.empty()); // the output could not be written: said so
    }
}

std::vector<Case> cases() {
    std::vector<Case> out;
    const std::pair<const char*, Spoil> ways[] = {{"DxfInAFolder", Spoil::dxfInFolder},
                                                  {"DxfOutAFolder", Spoil::dxfOutFolder},
                                                  {"WorkFolderAFile", Spoil::workFolderAFile},
                                                  {"WorkFolderReadOnly", Spoil::workFolderReadOnly}};
    for (int idcmd : {2109, 2110, 2114})
        for (const auto& [name, spoil] : ways)
            for (bool ok : {true, false})
                out.push_back(
                    {"Command" + std::to_string(idcmd) + name + (ok ? "Ok" : "Storno"), idcmd, spoil, ok});
    return out;
}

VXTEST_SAMPLED_ROWS(RoundTripGiveBack, DescriptionUnwritable, 6);
INSTANTIATE_TEST_SUITE_P(RoundTripGiveBack, DescriptionUnwritable, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace descriptionUnwritableE2e
} // namespace
