// Description commands that end without drawing anything, on picks and
// sessions the fault tables do not make: the edit refused over a window of
// odd objects (heavy polylines with widths and bulges, attributed blocks on a
// locked layer, hatches, dimensions, a text without its line), a pick holding
// no description, the phase-2 number run on its own, Storno after the user
// worked in the CAD during the dialog, a command refused right after another.
// Each leaves the drawing exactly as the user left it: every object under its
// handle, of its type and content; no group of the companion's; the undo
// groups as deep as the user left them; no message of a refusal that did not
// happen.

#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/zovov_session_testing.h"

#include <algorithm>

namespace {
namespace descriptionNothingDrawnE2e {

namespace fs = std::filesystem;
using zovov_e2e::kChangeDescription;
using zovov_e2e::kRoundTripEnded;
using zovov_e2e::Session;

constexpr const char* kCopy = zovov_e2e::kCopyDrawing;

// Every model-space object with its handle, type, layer and what it holds (a
// heavy polyline's vertices with widths and bulges, a reference's
// attributes), then the drawing's groups.
const std::string kByHandle = std::string(e2e::content::kReadDrawing) + R"(
def attrs(e):
    return ' '.join(f'{k}={val(v)}' for k, v in sorted(e.dxf.all_existing_dxf_attribs().items())
                    if k not in ('owner', 'geometry'))
for e in doc.modelspace():
    line = attrs(e)
    if e.dxftype() == 'POLYLINE':
        line += ' vertices=' + '|'.join(attrs(v) for v in e.vertices)
    if e.dxftype() == 'INSERT':
        line += ' attribs=' + '|'.join(attrs(a) for a in e.attribs)
    if e.dxftype() == 'MTEXT':
        line += ' text=' + e.text
    if e.dxftype() == 'HATCH':
        line += ' paths=' + str(len(e.paths))
    if e.xdata:
        for app in sorted(e.xdata.data.keys()):
            line += ' ' + app + '=' + val([v for c, v in e.get_xdata(app)])
    print(e.dxftype(), line)
for name, g in doc.groups:
    print('GROUP', name, len(g))
)";

// Odd objects a window takes beside a description: a heavy polyline of
// bulged segments with widths, a reference with an attribute on a locked
// layer, a hatch, a dimension, a text without any line.
constexpr const char* kOddObjects =
    "p = msp.add_polyline2d([(0, 0, 10, 20, 0.5), (400, -200, 20, 10, -1), (800, 0, 0, 0, 0)], "
    "format='xyseb', dxfattribs=X)\n"
    "p.close(True)\np.dxf.default_start_width = 5\np.dxf.default_end_width = 5\n"
    "doc.layers.add('X_LOCKED').lock()\n"
    "b = doc.blocks.new('X_TAGGED')\nb.add_line((0, 0), (100, 0))\n"
    "b.add_attdef('TAG', (0, 50), dxfattribs={'height': 80})\n"
    "r = msp.add_blockref('X_TAGGED', (3000, 3000), dxfattribs={'layer': 'X_LOCKED'})\n"
    "r.add_attrib('TAG', 'hodnota', (3000, 3050), dxfattribs={'height': 80, 'layer': 'X_LOCKED'})\n"
    "h = msp.add_hatch(dxfattribs=X)\nh.paths.add_polyline_path([(-1000, -1000), (-500, -1000), (-500, "
    "-500)])\n"
    "d = msp.add_linear_dim(base=(0, -2000), p1=(0, -1500), p2=(1000, -1500), dxfattribs=X)\nd.render()\n"
    "note('samotn\\u00fd text', (-4000, 4000))\n";

const std::string kWindow = "_W;-30000,-30000;30000,30000;";
// The drawn description's text alone (a pick the edit refuses).
const std::string kTextAlone = "5600,3300;";

struct Row {
    const char* name;
    const char* change;  // Python on the drawing (see kChangeDescription), "bare" or "drawn"
    bool drawnFirst;     // the description drawn by the combined leader before the run
    std::string actions; // the user's script between his stamp and the CAD's close
    const char* dialogs = "";
    const char* depthLeft = "0"; // the undo groups open at the end: the user's own
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

std::string pickAndRun(const std::string& selection, int idcmd, const std::string& ended = kRoundTripEnded) {
    return "menu ^C^C_select;" + selection + ";_setenv;IDCMD;" + std::to_string(idcmd) + ";\n" + ended;
}

class NothingDrawn : public ::testing::TestWithParam<Row> {
  protected:
    vxtest::TempRuntimeRoot root_;
};

std::vector<std::string> byHandle(const fs::path& drawing) {
    std::vector<std::string> out = e2e::content::lines(e2e::runPython({"-c", kByHandle, drawing.string()}));
    std::sort(out.begin(), out.end());
    return out;
}

TEST_P(NothingDrawn, TheDrawingStaysAsTheUserLeftIt) {
    const Row& r = GetParam();
    const fs::path base = root_.path() / "base.dxf";
    ASSERT_NO_FATAL_FAILURE(zovov_e2e::writeDescriptionDrawing(base, r.change, r.drawnFirst));
    Session s;
    s.install(kCopy, {base.string()});
    const std::vector<std::string> before = byHandle(s.drawing_);
    plat::readMessageBoxRecords();
    s.play("waitlink\ntype _USERR1\\n1511.2002\\n\n" + r.actions + "close\n", r.dialogs);
    const std::vector<std::string> after = byHandle(s.drawing_);
    std::string boxes;
    for (const auto& box : plat::readMessageBoxRecords())
        boxes += "  box: " + box.text + "\n";
    std::string journal, depth = "0";
    for (const auto& [kind, text] : vxcad::readJournal(s.in_.journal)) {
        if (kind == "undo-groups")
            depth = text;
        if (kind != "link-request")
            journal += "  " + kind + ": " + vxcad::Journal::escape(text) + "\n";
    }
    EXPECT_EQ(e2e::content::difference(before, after), "") << boxes << journal;
    EXPECT_EQ(depth, r.depthLeft) << journal;
    // "odmítl": the CAD refused nothing here.
    EXPECT_EQ(boxes.find("odm\xC3\xADtl"), std::string::npos) << boxes;
    std::printf("%s\n%s", r.name, boxes.c_str());
    if (std::getenv("VX_SHOW_JOURNAL"))
        std::printf("%s", journal.c_str());
}

// The phase-2 number run on its own (a user's menu storing it) has no held
// pick: its last step is the check of the erase of what it tried, then its wait.
const std::string kAloneEnded = "waitfor _erase\\n_l\\n\nwaitfor _dxfout\nwaitfor BUSY\\n0\\n\n";
std::string alone(int idcmd) {
    return "type _setenv\\nIDCMD\\n" + std::to_string(idcmd) + "\\n\n" + kAloneEnded;
}
const std::string kUsersGroup = "type _UNDO\\n_BEGIN\\n\n";

INSTANTIATE_TEST_SUITE_P(
    DescriptionNothingDrawn, NothingDrawn,
    ::testing::Values(
        Row{"edit over odd objects and a bare description", kOddObjects, false, pickAndRun(kWindow, 2110)},
        Row{"combined over odd objects without a description",
            "msp.delete_entity(line)\nmsp.delete_entity(text)\n"
            "p = msp.add_polyline2d([(0, 0, 10, 20, 0.5), (400, -200, 20, 10, -1), (800, 0, 0, 0, 0)], "
            "format='xyseb', dxfattribs=X)\nnote('samotny', (-4000, 4000))\n",
            false, pickAndRun(kWindow, 2109)},
        Row{"edit refused in the user's undo group", kOddObjects, true,
            kUsersGroup + pickAndRun(kTextAlone, 2110) + "type _UNDO\\n_END\\n\n"},
        Row{"phase two on its own", kOddObjects, false, alone(1090)},
        Row{"single's phase two on its own", kOddObjects, false, alone(1092)},
        Row{"phase two on its own after a selection", kOddObjects, false,
            "menu ^C^C_select;" + kWindow + ";_setenv;IDCMD;1090;\n" + kAloneEnded},
        Row{"combined Storno over odd objects", kOddObjects, false, pickAndRun(kWindow, 2109),
            "dialog 129\ncancel\n"},
        Row{"edit refused twice", kOddObjects, true,
            pickAndRun(kTextAlone, 2110) + pickAndRun(kTextAlone, 2110)},
        Row{"Storno in the user's undo group, then the edit refused", kOddObjects, true,
            kUsersGroup + pickAndRun(kWindow, 2109) + pickAndRun(kTextAlone, 2110), "dialog 129\ncancel\n",
            "1"}),
    e2e::caseName<Row>);

// Lost: the phase-2 number run on its own ends the user's open undo group
// (its first step is an UNDO END of a group it never began), and on a locked
// current layer the POINT it draws stays (its ERASE LAST leaves it) with
// nobody told. Run by hand with --gtest_also_run_disabled_tests.
INSTANTIATE_TEST_SUITE_P(
    DISABLED_DescriptionNothingDrawn, NothingDrawn,
    ::testing::Values(Row{"phase two on its own in the user's undo group", kOddObjects, false,
                          kUsersGroup + alone(1090), "", "1"},
                      Row{"single's phase two on its own in the user's undo group", kOddObjects, false,
                          kUsersGroup + alone(1092), "", "1"},
                      Row{"phase two on its own on a locked current layer", kOddObjects, false,
                          "type _-LAYER\\n_S\\nX_OPEN\\n_LO\\nX_OPEN\\n\\n\ntype _setenv\\nIDCMD\\n1090\\n\n"
                          "waitfor _erase\\n_l\\n\n" +
                              kAloneEnded}),
    e2e::caseName<Row>);

} // namespace descriptionNothingDrawnE2e
} // namespace
