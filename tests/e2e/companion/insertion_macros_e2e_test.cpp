// The insertion macros played against the stand-in CAD's insert: the
// companion's commands 124 and 125 (reached through IDCMD 2065 and 2066) hand
// their macros to the CAD, whose user answers each pause. Two backslashes are
// two pauses: after the scales the macro fixes, the insert asks for the
// insertion point and then (unless the macro fixed it too) the rotation.

#include "tests/e2e/cad_session_testing.h"

#include <cctype>

namespace {
namespace insertionMacrosE2e {

namespace fs = std::filesystem;

// A drawing that defines the block DVERE.
constexpr const char* kMakeDrawing = R"(
import ezdxf, sys
doc = ezdxf.new('R2010')
b = doc.blocks.new('DVERE')
b.add_line((0, 0), (1, 0))
doc.modelspace().add_line((0, 0), (100, 0))
doc.saveas(sys.argv[1])
)";

// The drawing's block references: "name x,y scale rotation".
constexpr const char* kInserts = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace().query('INSERT'):
    print(f'{e.dxf.name} {e.dxf.insert.x:g},{e.dxf.insert.y:g} {e.dxf.xscale:g},{e.dxf.yscale:g} {e.dxf.rotation:g}')
)";

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Command 124 fixes the three scales: its pauses take the insertion point and
// the rotation. Command 125 fixes the rotation as well: the insert is
// complete after the point, and its second pause waits at the CAD's command
// prompt (the answer typed there is taken as a command).
TEST(InsertionMacros, PausesAnswerTheInsertsPrompts) {
    vxtest::TempRuntimeRoot root;
    const std::string user =
        "waitlink\n"
        "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
        "type _setenv\\nBLNAME\\nDVERE\\n_setenv\\nXFACTOR\\n2\\n_setenv\\nYFACTOR\\n3\\n"
        "_setenv\\nZFACTOR\\n1\\n_setenv\\nBLROT\\n30\\n_setenv\\nLAYERNAME\\n0\\n\n"
        "menu ^C^C_setenv;CMDN;0;_setenv;IDCMD;2065;\n"
        "waitfor _-insert;\n"
        "point 10,20\n"
        "string 45\n"
        "menu ^C^C_setenv;CMDN;0;_setenv;IDCMD;2066;\n"
        "waitfor _-insert;\n"
        "point 40,50\n"
        "string 60,70\n"
        "close\n";
    vxcad::Installed in;
    ASSERT_NO_FATAL_FAILURE(
        e2e::installForCompanionProgram(e2e::writeFile(root.path() / "user.txt", user), in));
    const fs::path drawing = root.path() / "dvere.dxf";
    e2e::runPython({"-c", kMakeDrawing, drawing.string()});
    e2e::runCompanionProgram(in, drawing);

    std::vector<std::string> inserts;
    for (const std::string& c : e2e::journal(in, "cmd"))
        if (lower(c).rfind("_-insert", 0) == 0)
            inserts.push_back(lower(c));
    ASSERT_EQ(inserts.size(), 2u);
    // 124: the first pause gave the point, the second the rotation.
    EXPECT_EQ(inserts[0], "_-insert dvere _x 2 _y 3 _z 1 10,20,0 45");
    EXPECT_EQ(e2e::runPython({"-c", kInserts, drawing.string()}).substr(0, 16), "DVERE 10,20 2,3 ");
    // 125: the point completed the insert; the second pause's answer went to the command prompt.
    const std::string tail = "_r 30 40,50,0";
    EXPECT_EQ(inserts[1].substr(inserts[1].size() - tail.size()), tail) << inserts[1];
    std::vector<std::string> unknown = e2e::journal(in, "unknown");
    EXPECT_NE(std::find(unknown.begin(), unknown.end(), "60,70"), unknown.end());
    EXPECT_EQ(e2e::journal(in, "script-timeout"), std::vector<std::string>{});
}

} // namespace insertionMacrosE2e
} // namespace
