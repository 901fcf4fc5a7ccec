// The main job's descriptions on a drawing whose only dimension style is not
// "Standard" and whose header names a style it lacks: the installed companion
// with the description module against the stand-in CAD, the user inserting
// the prepared details (no "Standard" in them either, so only the companion
// can bring it) and describing them as the main job's user does, one detail
// a run of the companion. Every LEADER names a dimension style the saved
// drawing defines, and ezdxf's drawing add-on renders the drawing. The first
// description's binary output is judged on its own too: the CAD reads an
// inserted file as a drawing of its own, so the file defines the style its
// LEADER names, though the drawing had none to give it (the text output
// inserted before it brings the template's "Standard" into the drawing,
// which would hide a file without it).

#include "dxf/exchange_files.h"
#include "platform/fs/path.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/e2e/zovov_session_testing.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using zovov_e2e::kRoundTripEnded;
using zovov_e2e::Session;

// A drawing (the sample plan, a detail) with its one dimension style renamed
// "Jiny" and the header naming "ISO-25", which the drawing does not define.
constexpr const char* kOnlyOtherStyle = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
doc.header['$DIMSTYLE'] = 'ISO-25'
doc.dimstyles.get('Standard').dxf.name = 'Jiny'
doc.saveas(sys.argv[2])
)";

// The DIMSTYLE records a file itself holds (ezdxf makes "Standard" up as it
// reads a file without one), the dimension styles its LEADERs name, and,
// given a picture's path, the drawing add-on's verdict.
constexpr const char* kJudge = R"(
import sys
sys.path.insert(0, sys.argv[2])
import ezdxf
from ezdxf_render import audit_and_render
lines = open(sys.argv[1], encoding='cp1250').read().splitlines()
pairs = [(lines[i].strip(), lines[i + 1].strip()) for i in range(0, len(lines) - 1, 2)]
defined = set()
for i, (code, value) in enumerate(pairs):
    if code == '0' and value == 'DIMSTYLE':
        for c, v in pairs[i + 1:]:
            if c == '0':
                break
            if c == '2':
                defined.add(v.upper())
doc = ezdxf.readfile(sys.argv[1])
leaders = doc.modelspace().query('LEADER')
print('leaders', len(leaders))
for l in leaders:
    print('leader', l.dxf.dimstyle, 'defined' if l.dxf.dimstyle.upper() in defined else 'MISSING')
if len(sys.argv) > 3:
    audit_and_render(doc, doc.modelspace(), sys.argv[3])
)";

std::string judge(const fs::path& file, const fs::path& picture = {}) {
    std::vector<std::string> args = {"-c", kJudge, file.string(), (vxtest::sourceDir() / "tools").string()};
    if (!picture.empty())
        args.push_back(picture.string());
    return e2e::runPython(args);
}

TEST(DescriptionDimensionStyle, TheMainJobOnADrawingWhoseOnlyStyleIsNotStandard) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.install(kOnlyOtherStyle));
    // The prepared details the user inserts, where the main job keeps them.
    const fs::path details = plat::fs::resolve("C:\\Detaily");
    fs::create_directories(details);
    for (const char* name : {"popis_sloupu.dxf", "popis_podlahy.dxf"})
        e2e::runPython({"-c", kOnlyOtherStyle, (vxtest::sourceDir() / "data" / "drawings" / name).string(),
                        (details / name).string()});
    // The work folder in the runtime root, there before the companion starts:
    // one it did not make it leaves as it ends, with the last output it gave
    // the CAD to insert.
    const fs::path work =
        plat::fs::resolve(plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\VXTMP");
    fs::create_directories(work);
    fs::permissions(work, fs::perms::owner_all);
    const fs::path output = work / dxfOutBinFileName;
    s.play("waitlink\n"
           "type _USERR1\\n1511.2002\\n_USERI1\\n50\\n\n"
           "type _-INSERT\\n*C:/Detaily/popis_sloupu.dxf\\n1788,3212\\n1\\n0\\n\n"
           "menu ^C^C_select;1238,4362;1488,3762;;_setenv;IDCMD;2109;\n" +
               kRoundTripEnded + "close\n",
           "");
    ASSERT_TRUE(fs::exists(output)) << output << s.story();
    const std::string first = judge(output, s.root_.path() / "first_output.png");
    EXPECT_NE(first.find("leaders 1\n"), std::string::npos) << first << s.story();
    EXPECT_NE(first.find("leader Standard defined"), std::string::npos) << first;
    EXPECT_NE(first.find("render: saved"), std::string::npos) << first;
    s.play("waitlink\n"
           "type _USERR1\\n1511.2002\\n_USERI1\\n50\\n\n"
           "type _-INSERT\\n*C:/Detaily/popis_podlahy.dxf\\n4600,1500\\n1\\n0\\n\n"
           "menu ^C^C_select;5500,3500;5025,2475;;_setenv;IDCMD;2114;\n" +
               kRoundTripEnded + "close\n",
           "");
    const std::string judged = judge(s.drawing_, s.root_.path() / "rendered.png");
    EXPECT_NE(judged.find("leaders 2\n"), std::string::npos) << judged << s.story();
    EXPECT_EQ(judged.find("MISSING"), std::string::npos) << judged;
    EXPECT_NE(judged.find("leader Standard defined"), std::string::npos) << judged;
    EXPECT_NE(judged.find("render: saved"), std::string::npos) << judged;
    EXPECT_EQ(s.journal("error"), std::vector<std::string>{});
}

} // namespace
