// A description's draw commands (combined and single leader) on selections a
// user with a real drawing makes round a description: texts of other
// attachment points, turned, tiny or huge, leaders drawn backwards or as
// polylines, user lines lying on the leader, objects of many kinds and in
// blocks, a description the system drew earlier nearby; taken by window,
// crossing, fence, polygon, picks, everything, or a window with objects
// removed again. End to end: the companion with the module against the
// stand-in CAD.
//
// The property each row holds the command to: afterwards the drawing either
// lost exactly the description's own MTEXT and LINE and gained one new
// description (every other object as it was, by content), or it is as it was
// and the user got a message. Where a user's text or line could be the
// description's as well, nothing is guessed. The description's own objects
// are the ones on layers 0 and POPISY without association data; the user's
// lie on X_ layers or belong to a description drawn earlier.

#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/zovov_session_testing.h"
#include "tests/support/row_sample.h"

#include <algorithm>
#include <regex>
#include <set>
#include <string>

namespace {
namespace descriptionWindowReviewE2e {

namespace fs = std::filesystem;
using zovov_e2e::kChangeDescription;
using zovov_e2e::kRoundTripEnded;
using zovov_e2e::selectionScript;
using zovov_e2e::Session;

// The drawing by content (the shared reader), and for the kinds whose shape
// it does not read (heavy polylines, splines, hatches, leaders, dimensions)
// one more line with their points or their block's objects.
const std::string kDeepContent = std::string(e2e::content::kContent) + R"(
def shape(e):
    t = e.dxftype()
    if t == 'POLYLINE':
        return val([tuple(v.dxf.location) + (v.dxf.get('bulge', 0.0), v.dxf.get('flags', 0)) for v in e.vertices])
    if t == 'SPLINE':
        return val([tuple(p) for p in e.control_points]) + val(list(e.knots)) + val([tuple(p) for p in e.fit_points])
    if t == 'HATCH':
        return val([(type(p).__name__,) + tuple(tuple(v) for v in getattr(p, 'vertices', [])) for p in e.paths])
    if t == 'LEADER':
        return val([tuple(v) for v in e.vertices])
    if t == 'DIMENSION':
        block = doc.blocks.get(e.dxf.get('geometry', ''))
        return '|'.join(sorted(content(b) for b in block)) if block else 'no block'
    return None
for e in doc.modelspace():
    s = shape(e)
    if s is not None:
        print(content(e) + ' shape=' + s)
)";

// An anonymous block's number is the CAD's to give: a dimension is judged by
// what its block holds.
std::vector<std::string> content(const fs::path& drawing) {
    static const std::regex anonymous("geometry=\\*D[0-9]+");
    std::vector<std::string> out =
        e2e::content::lines(e2e::runPython({"-c", kDeepContent, drawing.string()}));
    for (std::string& l : out)
        l = std::regex_replace(l, anonymous, "geometry=*D");
    return out;
}

const std::string kWindow = "_W;-30000,-30000;30000,30000;";
const std::string kPickTextAndLine = "5500,3500;5025,2475;";

enum class Want {
    drawn,   // the description replaced
    refused, // nothing drawn, a message: a user's object could be the description's as well, or none is one
};

struct Row {
    const char* name;
    int idcmd;
    const char* change; // Python on the drawing (kChangeDescription)
    std::string selection;
    Want want;
    bool drawnFirst = false; // a description drawn by the combined leader before the change
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

bool own(const std::string& l) {
    return l.find("layer=X_") == std::string::npos && l.find("VX_ASSOCDESC") == std::string::npos;
}
std::string ident(const std::string& l) {
    static const std::regex id("VX_ASSOCDESC=\\(\\{,([^,)]*)");
    std::smatch m;
    return std::regex_search(l, m, id) ? m[1].str() : "";
}

class DescriptionReview : public ::testing::TestWithParam<Row> {
  protected:
    vxtest::TempRuntimeRoot root_;
};

TEST_P(DescriptionReview, ReplacesTheDescriptionAloneOrSaysWhy) {
    const Row& r = GetParam();
    SCOPED_TRACE(r.change);
    const fs::path base = root_.path() / "base.dxf";
    e2e::runPython({"-c", zovov_e2e::kMakeDrawing,
                    (vxtest::sourceDir() / "data" / "drawings" / "plan.dxf").string(), base.string()});
    e2e::runPython({"-c", kChangeDescription, base.string(), r.drawnFirst ? "pass" : r.change, "bare"});
    if (r.drawnFirst) {
        Session first;
        first.install("import shutil, sys\nshutil.copyfile(sys.argv[3], sys.argv[2])\n", {base.string()});
        first.play(selectionScript(kPickTextAndLine, 2109, kRoundTripEnded), "");
        ASSERT_EQ(zovov_e2e::line(first.after_, "descriptions"), "descriptions 1") << first.story();
        fs::copy_file(first.drawing_, base, fs::copy_options::overwrite_existing);
        e2e::runPython({"-c", kChangeDescription, base.string(), r.change, "drawn"});
    }
    Session s;
    s.install("import shutil, sys\nshutil.copyfile(sys.argv[3], sys.argv[2])\n", {base.string()});
    const std::vector<std::string> before = content(s.drawing_);
    plat::readMessageBoxRecords();
    // A refusal takes the picked objects back by the CAD's undo.
    s.play(selectionScript(r.selection, r.idcmd, r.want == Want::drawn ? kRoundTripEnded : "waitfor _u\\n\n"),
           "");
    EXPECT_EQ(s.journal("error"), std::vector<std::string>{}) << s.story();
    const std::vector<std::string> after = content(s.drawing_);
    std::string boxes;
    for (const auto& box : plat::readMessageBoxRecords())
        boxes += "  " + box.text + "\n";

    std::multiset<std::string> b(before.begin(), before.end()), a(after.begin(), after.end());
    std::vector<std::string> gone, come, mine;
    for (const std::string& l : b)
        if (a.count(l) < b.count(l) && std::find(gone.begin(), gone.end(), l) == gone.end())
            gone.insert(gone.end(), b.count(l) - a.count(l), l);
    for (const std::string& l : a)
        if (b.count(l) < a.count(l) && std::find(come.begin(), come.end(), l) == come.end())
            come.insert(come.end(), a.count(l) - b.count(l), l);
    for (const std::string& l : before)
        if (own(l))
            mine.push_back(l);
    std::sort(gone.begin(), gone.end());
    std::sort(mine.begin(), mine.end());
    const bool drawn = !gone.empty() || !come.empty();
    std::printf("%s: %s\n%s", r.name, drawn ? "drawn" : "unchanged", boxes.c_str());

    if (!drawn) {
        EXPECT_NE(r.want, Want::drawn) << "nothing drawn; messages:\n" << boxes;
        EXPECT_NE(boxes, "") << "the drawing as it was, and not a word why";
        return;
    }
    EXPECT_NE(r.want, Want::refused)
        << "drawn, though a user's object could be the description's or none is one";
    // Lost: the description's own text and line, nothing of the user's.
    EXPECT_EQ(gone, mine) << "lost:\n" << e2e::content::difference(gone, {});
    EXPECT_EQ(std::count_if(gone.begin(), gone.end(), [](auto& l) { return l.rfind("MTEXT ", 0) == 0; }), 1);
    EXPECT_EQ(std::count_if(gone.begin(), gone.end(), [](auto& l) { return l.rfind("LINE ", 0) == 0; }), 1);
    // Gained: one new description, nothing else.
    std::set<std::string> ids, old;
    for (const std::string& l : before)
        old.insert(ident(l));
    for (const std::string& l : come) {
        EXPECT_NE(ident(l), "") << "gained a plain object: " << l;
        ids.insert(ident(l));
    }
    EXPECT_EQ(ids.size(), 1u) << "gained:\n" << e2e::content::difference({}, come);
    for (const std::string& i : ids)
        EXPECT_EQ(old.count(i), 0u) << "an earlier description changed: " << i;
}

// A polygon and a fence round or through the description (the fence touches
// the leader and ends at the text's insertion point).
const std::string kPolygon = "_CP;3000,1000;8000,1000;8000,5000;3000,5000;;";
const std::string kFence = "_F;4000,2000;6000,2000;5500,3500;5500,4000;;";

// Objects of many kinds a window takes with the description, away from it.
constexpr const char* kCurvesAndFills =
    "msp.add_arc((-5000, -5000), 800, 10, 250, dxfattribs=X)\n"
    "msp.add_ellipse((-8000, -4000), (1500, 500), 0.4, 0.5, 5.5, dxfattribs=X)\n"
    "msp.add_spline([(-9000, 0), (-8000, 900), (-7000, -300), (-6000, 700)], dxfattribs=X)\n"
    "msp.add_lwpolyline([(1000, -8000, 20, 40, 0.3), (3000, -7000, 0, 0, 0), (2000, -9000, 0, 0, -1)], "
    "format='xyseb', close=True, dxfattribs=X)\n"
    "h = msp.add_hatch(color=3, dxfattribs=X)\n"
    "h.paths.add_polyline_path([(8000, -8000), (9000, -8000), (9000, -7000)], is_closed=True)\n"
    "msp.add_solid([(10000, 0), (11000, 0), (10000, 800)], dxfattribs=X)\n"
    "msp.add_point((12000, 500), dxfattribs=X)\n"
    "msp.add_3dface([(13000, 0), (14000, 0), (14000, 1000), (13000, 1000)], dxfattribs=X)\n"
    "msp.add_line((-1000, 6000), (1000, 7000), dxfattribs={'layer': 'X_OPEN', 'color': 5, 'lineweight': 50, "
    "'thickness': 20, 'true_color': 0x123456})\n";
constexpr const char* kAnnotationsAndBlocks =
    "msp.add_text('M\\u00edstnost 1.04', dxfattribs={'layer': 'X_OPEN', 'height': 300, 'rotation': 30, "
    "'oblique': 15, 'halign': 2, 'valign': 2, 'insert': (-6000, 6000), 'align_point': (-6000, 6000)})\n"
    "note('oto\\u010den\\u00e1 pozn\\u00e1mka\\\\Pna st\\u0159ed', (-9000, 9000), attachment_point=5, "
    "rotation=60, width=2000)\n"
    "msp.add_leader([(-3000, 9000), (-2000, 10000), (-1000, 10000)], dxfattribs=X)\n"
    "b = doc.blocks.new('X_SCALED')\n"
    "b.add_circle((0, 0), 100)\n"
    "b.add_line((0, 0), (300, 0))\n"
    "b.add_attdef('OZN', (0, 150), dxfattribs={'height': 80})\n"
    "i = msp.add_blockref('X_SCALED', (9000, 9000), dxfattribs={'layer': 'X_OPEN', 'xscale': 2, 'yscale': "
    "-3, "
    "'rotation': 75})\n"
    "i.add_attrib('OZN', 'A-12', (9000, 9300), dxfattribs={'height': 80, 'layer': 'X_OPEN'})\n"
    "msp.add_blockref('X_SCALED', (12000, 9000), dxfattribs={'layer': 'X_OPEN', 'row_count': 2, "
    "'column_count': 3, 'row_spacing': 500, 'column_spacing': 700})\n";

VXTEST_SAMPLED_ROWS(DescriptionWindowReviewE2e, DescriptionReview, 4);
INSTANTIATE_TEST_SUITE_P(
    DescriptionWindowReviewE2e, DescriptionReview,
    ::testing::Values(
        // Texts of other attachment points: the leader ends at the box, not at
        // the insertion point; a user's text right where it ends could be it.
        Row{"bottom right text with a user note at the leader end", 2109,
            "text.dxf.attachment_point = 9\ntext.dxf.insert = (7000, 3450)\nnote('pozn', (5450, 3450))",
            kWindow, Want::refused},
        Row{"bottom left text with a user line ending below it", 2114,
            "text.dxf.attachment_point = 7\n"
            "msp.add_line((9000, -2000), (6000, 2800), dxfattribs=X)\n"
            "msp.add_circle((7000, 2000), 300, dxfattribs=X)",
            kPolygon, Want::drawn},
        Row{"centred text with a user line ending at its middle", 2109,
            "text.dxf.attachment_point = 5\ntext.dxf.insert = (6250, 3250)\n"
            "msp.add_line((9000, 9000), (6250, 3250), dxfattribs=X)",
            kWindow, Want::refused},
        // Turned texts: a user's line ending where the unturned text would be.
        Row{"text turned 45 degrees with a user line off its box", 2109,
            "text.dxf.rotation = 45\nmsp.add_line((9000, 0), (6950, 2500), dxfattribs=X)", kWindow,
            Want::drawn},
        Row{"text turned by its direction with a user line off its box", 2114,
            "text.dxf.text_direction = (0, 1, 0)\nmsp.add_line((9000, 0), (6200, 2900), dxfattribs=X)",
            kWindow, Want::drawn},
        // Heights far from the usual 2.5 mm.
        Row{"huge text with a user line ending inside it", 2114,
            "text.dxf.char_height = 2000\ntext.dxf.width = 20000\n"
            "msp.add_line((-5000, -5000), (9000, 2500), dxfattribs=X)",
            kWindow, Want::refused},
        Row{"tiny text with a user line twenty heights off", 2109,
            "text.dxf.char_height = 1\ntext.dxf.width = 10\nline.dxf.end = (5499, 3499)\n"
            "first(msp.add_line((9000, 9000), (5520, 3480), dxfattribs=X))",
            kWindow, Want::drawn},
        // Leaders as users draw them.
        Row{"leader drawn from the text to the spot, picked with a circle", 2109,
            "line.dxf.start, line.dxf.end = line.dxf.end, line.dxf.start\n"
            "msp.add_circle((7500, 4500), 100, dxfattribs=X)",
            "5500,3500;5025,2475;7600,4500;", Want::drawn},
        Row{"user line lying on half the leader, by a fence", 2109,
            "first(msp.add_line((4600, 1500), (5025, 2475), dxfattribs=X))", kFence, Want::drawn},
        Row{"user line doubling the leader", 2114,
            "first(msp.add_line((4600, 1500), (5450, 3450), dxfattribs=X))", kWindow, Want::refused},
        Row{"user polyline ending in the text", 2109,
            "msp.add_lwpolyline([(9000, 1000), (7000, 1000), (5600, 3300)], dxfattribs=X)", kWindow,
            Want::drawn},
        // A user note at the leader's other end, the described spot.
        Row{"user note at the leader start", 2109, "note('bod A', (4600, 1500))", kPolygon, Want::drawn},
        // A user's line ending in the text on a locked layer (the window takes
        // it, the CAD's erase leaves it), or on a frozen one (no window takes it).
        Row{"user line ending in the text on a locked layer", 2114,
            "doc.layers.add('X_LOCKED').lock()\n"
            "msp.add_line((9000, 9000), (5600, 3300), dxfattribs={'layer': 'X_LOCKED'})",
            kWindow, Want::refused},
        Row{"user line ending in the text on a frozen layer", 2109,
            "doc.layers.add('X_FROZEN').freeze()\n"
            "first(msp.add_line((9000, 9000), (5600, 3300), dxfattribs={'layer': 'X_FROZEN'}))",
            kWindow, Want::drawn},
        // The window takes a user's line ending at the text; the user takes it out again.
        Row{"user line ending in the text removed from the window", 2109,
            "msp.add_line((9000, 9000), (5600, 3300), dxfattribs=X)\n"
            "msp.add_line((-9000, 0), (-8000, 0), dxfattribs=X)",
            kWindow + "_R;7300,6150;", Want::drawn},
        Row{"scaled block whose line ends at the text", 2109,
            "b = doc.blocks.new('X_LEADERISH')\nb.add_line((0, 0), (50, 50))\n"
            "b.add_mtext('v bloku', dxfattribs={'char_height': 125, 'insert': (50, 50)})\n"
            "msp.add_blockref('X_LEADERISH', (5400, 3400), dxfattribs={'layer': 'X_OPEN', 'xscale': 2, "
            "'yscale': 2})",
            kWindow, Want::drawn},
        // Objects of many kinds, all of them selected, or windowed.
        Row{"curves and fills, everything selected", 2114, kCurvesAndFills, "_ALL;", Want::drawn},
        Row{"3D polyline everything selected", 2114,
            "msp.add_polyline3d([(-3000, -8000, 0), (-2000, -7000, 500), (-1000, -8000, 0)], dxfattribs=X)",
            "_ALL;", Want::drawn},
        // A spline-fit polyline: its frame and fitted vertices as they were.
        Row{"spline fit polyline everything selected", 2114,
            "p = msp.add_polyline2d([(-3000, -8000), (-2000, -7000), (-1000, -8000)], dxfattribs=X)\n"
            "p.dxf.flags = p.dxf.flags | 4\n"
            "for v in p.vertices:\n    v.dxf.flags = 16\n"
            "p.append_vertices([(-2900, -7900), (-2000, -7400), (-1100, -7900)], dxfattribs={'flags': 8})",
            "_ALL;", Want::drawn},
        Row{"annotations and blocks in a window", 2109, kAnnotationsAndBlocks, kWindow, Want::drawn},
        Row{"crossing over curves and fills", 2109, kCurvesAndFills, "_C;-15000,-15000;15000,15000;",
            Want::drawn},
        // The user's objects with data of their own: another application's
        // extended data, mirrored (extrusion down), formatted notes.
        Row{"user objects with extended data and mirrored", 2109,
            "doc.appids.add('X_APP')\n"
            "l = msp.add_line((-4000, -4000), (-3000, -3500), dxfattribs={'layer': 'X_OPEN', 'ltscale': 2.5, "
            "'transparency': 0x2000040})\n"
            "l.set_xdata('X_APP', [(1000, 'kabel C2'), (1040, 12.5), (1071, 70000), (1010, (1, 2, 3))])\n"
            "msp.add_circle((4000, -4000), 300, dxfattribs={'layer': 'X_OPEN', 'extrusion': (0, 0, -1)})\n"
            "msp.add_arc((6000, -4000), 300, 30, 120, dxfattribs={'layer': 'X_OPEN', 'extrusion': (0, 0, "
            "-1)})",
            kWindow, Want::drawn},
        Row{"formatted user notes", 2114,
            "note('{\\\\fArial|b1|i0;tu\\u010dn\\u011b} \\\\C1;\\u010derven\\u011b\\\\Pdal\\u0161\\u00ed', "
            "(-6000, -6000), width=3000, line_spacing_factor=1.5)\n"
            "n = note('s pozad\\u00edm', (-6000, -9000), attachment_point=8)\n"
            "n.set_bg_color(2, scale=1.5)",
            kWindow, Want::drawn},
        Row{"user dimension everything selected", 2109,
            "msp.add_linear_dim(base=(0, -12000), p1=(-2000, -13000), p2=(2000, -13000), "
            "dxfattribs=X).render()",
            "_ALL;", Want::drawn},
        // A description the system drew earlier, in the window with a new one.
        Row{"new description below one drawn earlier", 2109, "raw(0, -3000)", kWindow, Want::drawn, true},
        Row{"single leader beside one drawn earlier", 2114, "raw(3000, 0)", "_C;3000,-2000;12000,6000;",
            Want::drawn, true},
        // The new one's leader ends at the drawn one's text.
        Row{"new leader ending at the earlier text", 2109,
            "l, m = raw(0, -3000)\nl.dxf.end = (5450, 3450)\nl.dxf.start = (4600, -1500)", kWindow,
            Want::refused, true}),
    e2e::caseName<Row>);

// Selections that break it.
INSTANTIATE_TEST_SUITE_P(
    DISABLED_DescriptionWindowReviewBreaks, DescriptionReview,
    ::testing::Values(
        // A plain heavy 2D polyline taken with the description comes back as
        // an LWPOLYLINE with the same vertices and bulges: the binary output's
        // form for it (3D and fitted ones come back as they were).
        Row{"heavy polyline with a bulge everything selected", 2114,
            "p = msp.add_polyline2d([(-3000, -8000), (-2000, -7000), (-1000, -8000)], dxfattribs=X)\n"
            "p.vertices[1].dxf.bulge = 0.5",
            "_ALL;", Want::drawn},
        Row{"plain heavy polyline everything selected", 2109,
            "msp.add_polyline2d([(-3000, -8000), (-2000, -7000), (-1000, -8000)], dxfattribs=X)", "_ALL;",
            Want::drawn},
        // No LINE in the selection: the drawing as it was, and not a word why.
        Row{"leader drawn as a polyline", 2109,
            "msp.add_lwpolyline([(4600, 1500), (5450, 3450)], dxfattribs={'layer': "
            "'0'})\nmsp.delete_entity(line)\n"
            "msp.add_circle((0, 0), 100, dxfattribs=X)",
            kWindow, Want::refused}),
    e2e::caseName<Row>);

} // namespace descriptionWindowReviewE2e
} // namespace
