// Programs started on their command line: the set-up script's refusals and
// usage, the companion's and the picture programs' answer to an option, the
// stand-in CAD's refusal of options it does not know, and its start on a
// drawing it cannot open.

#include "platform/msgbox/msgbox.h"
#include "tests/e2e/cad_session_testing.h"

#include <iterator>

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs `argv` with its standard error in `out` too (the usages go there).
int runWithErrors(const std::vector<std::string>& argv, std::string* out) {
    std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh"};
    shell.insert(shell.end(), argv.begin(), argv.end());
    return vxtest::runProgram(shell, out);
}

// The script is run from a copy in a folder of its own: it works in its own
// folder, so a kind it took would configure there, not in the build tree.
TEST(SetupScript, RefusesAnUnknownBuildKindAndSaysWhatEachCommandDoes) {
    vxtest::TempRuntimeRoot root;
    const fs::path copy = root.path() / "setup.sh";
    fs::copy_file(vxtest::sourceDir() / "setup.sh", copy);

    std::string out;
    EXPECT_EQ(runWithErrors({"/bin/bash", copy.string(), "build", "bogus"}, &out), 2) << out;
    EXPECT_NE(out.find("usage:"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(root.path() / "build")) << out;

    EXPECT_EQ(vxtest::runProgram({"/bin/bash", copy.string(), "--help"}, &out), 0) << out;
    for (const char* line : {"\n  run ", "\n  test ", "\n  build [test|release] "})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
}

TEST(CadStandInStart, RefusesOptionsItDoesNotKnowWithItsUsage) {
    vxtest::TempRuntimeRoot root;
    const std::string cad = (vxtest::buildDir() / "bin" / "vxcad").string();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {cad, "--help"}, {cad, "--bogus"}, {cad, "plan.dxf", "-x"}, {cad, "--install"}}) {
        SCOPED_TRACE(args[1]);
        std::string out;
        // A CAD that started instead would wait for its user until the hang limit.
        EXPECT_EQ(runWithErrors(args, &out), 2) << out;
        EXPECT_NE(out.find("usage: vxcad"), std::string::npos) << out;
    }
    EXPECT_FALSE(fs::exists(root.path() / "vxcad" / "journal.log"));
}

// The companion and the programs that draw the modules' pictures answer an
// option with their usage and exit code 2: "--help" was once taken for the
// output folder (pictures written into ./--help/), and the companion started
// a session (its configuration box when there was none to read).
TEST(ProgramStart, OptionsAreAnsweredWithTheUsage) {
    vxtest::TempRuntimeRoot root;
    const fs::path bin = vxtest::buildDir() / "bin";
    for (const char* program : {"vornexlt", "desc_pictures", "profile_icons", "zovov_icon"})
        for (const char* option : {"--help", "--bogus", "-x"}) {
            SCOPED_TRACE(std::string(program) + " " + option);
            const fs::path where = root.path() / "work" / program / option;
            fs::create_directories(where);
            std::string out;
            EXPECT_EQ(runWithErrors({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" \"$3\"", "sh", where.string(),
                                     (bin / program).string(), option},
                                    &out),
                      2)
                << out;
            EXPECT_EQ(out.rfind("usage: " + std::string(program), 0) == 0, std::string(option) == "--help")
                << out;
            EXPECT_NE(out.find("usage: " + std::string(program) + " "), std::string::npos) << out;
            EXPECT_TRUE(fs::is_empty(where)) << "written into " << where;
        }
}

// A drawing the CAD cannot open ends its start with a message box naming the
// file and a non-zero exit; a damaged file is left as it was, even with
// SaveOnClose (the user's script would close the CAD at once).
TEST(CadStandInStart, ADrawingItCannotOpenEndsTheStartWithAMessage) {
    struct Case {
        const char* name;
        bool cut; // the sample plan cut in half, else no file at all
    };
    for (const Case c : {Case{"missing.dxf", false}, Case{"cut.dxf", true}}) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        const fs::path script = root.path() / "user.txt";
        e2e::writeFile(script, "close\n");
        auto in = e2e::install({{"Script", script.string()}, {"SaveOnClose", "1"}}, false);
        const fs::path drawing = root.path() / "drawings" / c.name;
        fs::create_directories(drawing.parent_path());
        std::string cutText;
        if (c.cut) {
            const std::string whole = contents(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf");
            cutText = whole.substr(0, whole.size() / 2);
            e2e::writeFile(drawing, cutText);
        }
        std::string out;
        EXPECT_EQ(runWithErrors({in.cadProgram.string(), drawing.string()}, &out), 4) << out;
        auto boxes = plat::readMessageBoxRecords();
        ASSERT_EQ(boxes.size(), 1u) << out;
        EXPECT_NE(boxes[0].text.find(drawing.string()), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(c.cut ? "damaged" : "not found"), std::string::npos) << boxes[0].text;
        EXPECT_EQ(e2e::journal(in, "window").size(), 0u) << e2e::journalText(in);
        EXPECT_EQ(e2e::journal(in, "save").size(), 0u) << e2e::journalText(in);
        if (c.cut)
            EXPECT_EQ(contents(drawing), cutText);
        else
            EXPECT_FALSE(fs::exists(drawing));
    }
}

} // namespace
