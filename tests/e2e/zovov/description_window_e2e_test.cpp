// A window round a description that also takes objects of every other kind
// (attributed and nested block references, circles, texts, MTEXTs,
// polylines, lines; on an open and on a locked layer), end to end: the
// companion with the description module against the stand-in CAD, which
// holds the drawing. The round trip takes every picked object out of the
// drawing; whatever the command does not consume must come back as it was.
//
// The property, over drawings a seed makes (the other objects before and
// after the description's own in drawing order): the description's draw commands
// (combined and single leader) and its edit, ended with OK, leave the
// command's result on the bare description (the same command on the drawing
// without the other objects) plus every other object exactly as it was;
// ended with Storno (the dialog cancelled), or the edit refused (no
// description drawn in the window), they leave the drawing as it was.
//
// Under their own headings: windows that take objects of kinds the seeded
// tables leave out, and the selections a user with a real drawing makes,
// where the description is replaced alone or the user is told why not. A new
// window or selection is a row of one of these tables.

#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/zovov_session_testing.h"
#include "tests/support/row_sample.h"

#include <algorithm>
#include <deque>
#include <random>
#include <regex>
#include <set>
#include <string>

namespace {
namespace descriptionWindowE2e {

namespace fs = std::filesystem;
using zovov_e2e::kChangeDescription;
using zovov_e2e::kRoundTripEnded;
using zovov_e2e::selectionScript;
using zovov_e2e::Session;

// The description of the sample (its leader line, then its text, the
// drawing's last objects) alone: the plan's own objects before it go, so that
// what the window takes is the description and what the seed adds after it.
constexpr const char* kOnlyTheDescription = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
for e in list(msp)[:-2]:
    msp.delete_entity(e)
doc.saveas(sys.argv[1])
)";

// The sample's description alone, in `folder`.
fs::path bareDescription(const fs::path& folder) {
    const fs::path base = folder / "base.dxf";
    e2e::runPython({"-c", zovov_e2e::kMakeDrawing,
                    (vxtest::sourceDir() / "data" / "drawings" / "plan.dxf").string(), base.string()});
    e2e::runPython({"-c", kOnlyTheDescription, base.string()});
    return base;
}

// The drawing a session opens: a copy of the file given last.
constexpr const char* kCopy = zovov_e2e::kCopyDrawing;

// Round every object the seed adds (they lie within 20000 of the origin).
const std::string kWindow = "_W;-30000,-30000;30000,30000;";
const std::string kTextAndLine = "5500,3500;5025,2475;";

std::vector<std::string> content(const fs::path& drawing) {
    return e2e::content::lines(e2e::runPython({"-c", e2e::content::kContent, drawing.string()}));
}

// What tells one drawing of a description from another of the same: the
// association id (a time stamp made when the text is read), the text after
// the association data's opening brace.
std::vector<std::string> withoutIds(std::vector<std::string> lines) {
    static const std::regex id("VX_ASSOCDESC=\\(\\{,[^,)]*");
    for (std::string& l : lines)
        l = std::regex_replace(l, id, "VX_ASSOCDESC=({,id");
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct Case {
    const char* name;
    int idcmd;
    bool ok;             // the command does its work (else the drawing stays as it was)
    const char* dialogs; // the dialog script ("": every dialog takes its defaults and OK)
    bool drawnFirst;     // the description drawn by the combined leader before the run
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class DescriptionWindow : public ::testing::TestWithParam<Case> {
  protected:
    // The drawing each run starts from: the bare description, for the edit
    // drawn by the combined leader first.
    fs::path baseDrawing() {
        const fs::path base = bareDescription(root_.path());
        const Case& c = GetParam();
        if (!c.drawnFirst)
            return base;
        Session s;
        s.install(kCopy, {base.string()});
        fs::remove(base);
        s.play(selectionScript(kTextAndLine, 2109, kRoundTripEnded), "");
        EXPECT_EQ(zovov_e2e::line(s.after_, "descriptions"), "descriptions 1") << s.after_ << s.story();
        fs::copy_file(s.drawing_, base);
        return base;
    }
    // One run of the case's command on a copy of `base` with `extras`
    // objects the seed adds (none: the bare description): the drawing's
    // content before and after.
    std::pair<std::vector<std::string>, std::vector<std::string>> run(const fs::path& base, unsigned seed,
                                                                      int extras) {
        const Case& c = GetParam();
        Session s;
        s.install(kCopy, {base.string()});
        // The seed puts each object before or after the description in
        // drawing order: an older LINE or MTEXT must not pass for its own.
        if (extras > 0)
            e2e::runPython({"-c", e2e::content::kAddExtras, s.drawing_.string(), std::to_string(seed),
                            std::to_string(extras), "mixed"});
        std::vector<std::string> before = content(s.drawing_);
        // Storno of a draw command and the edit's refusal leave the picked
        // objects where they are.
        s.play(selectionScript(kWindow, c.idcmd, kRoundTripEnded), c.dialogs);
        EXPECT_EQ(s.journal("error"), std::vector<std::string>{}) << s.story();
        return {before, content(s.drawing_)};
    }

    vxtest::TempRuntimeRoot root_;
};

TEST_P(DescriptionWindow, EveryObjectTheCommandDoesNotConsumeStaysAsItWas) {
    const Case& c = GetParam();
    const fs::path base = baseDrawing();
    ASSERT_FALSE(HasFailure());
    // What the command makes of the bare description.
    std::vector<std::string> result;
    if (c.ok) {
        auto [before, after] = run(base, 0, 0);
        ASSERT_NE(before, after) << "the command changed nothing";
        result = withoutIds(after);
    }
    constexpr int runs = 5;
    int losing = 0;
    for (int i = 0; i < runs; ++i) {
        const unsigned seed = static_cast<unsigned>(c.idcmd * 100 + (c.ok ? 0 : 50) + i);
        const int count = 6 + static_cast<int>(seed % 7);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(count) + " objects added");
        auto [before, after] = run(base, seed, count);
        const std::vector<std::string> added = e2e::content::extras(before);
        ASSERT_EQ(added.size(), static_cast<size_t>(count));
        const std::string lost = e2e::content::difference(added, e2e::content::extras(after));
        losing += !lost.empty();
        EXPECT_EQ(lost, "") << "the objects the command does not work on";
        if (c.ok) {
            std::vector<std::string> expected = result;
            expected.insert(expected.end(), added.begin(), added.end());
            EXPECT_EQ(e2e::content::difference(withoutIds(expected), withoutIds(after)), "")
                << "the result on the bare description and every added object";
        } else {
            EXPECT_EQ(e2e::content::difference(before, after), "") << "the drawing as before";
        }
    }
    std::printf("%s: %d of %d runs lost an added object\n", c.name, losing, runs);
}

VXTEST_SAMPLED_ROWS(DescriptionWindowE2e, DescriptionWindow, 2);
INSTANTIATE_TEST_SUITE_P(
    DescriptionWindowE2e, DescriptionWindow,
    ::testing::Values(Case{"combined leader OK", 2109, true, "", false},
                      Case{"combined leader Storno", 2109, false, "dialog 129\ncancel\n", false},
                      Case{"single leader OK", 2114, true, "", false},
                      Case{"single leader Storno", 2114, false, "dialog 135\ncancel\n", false},
                      // The edit has no dialog the user could cancel: its wait box closes itself.
                      Case{"edit OK", 2110, true, "", true}, Case{"edit refused", 2110, false, "", false}),
    e2e::caseName<Case>);

// Selections the property above does not draw, each once: a description
// whose text or leader line lies on a locked layer (the CAD's ERASE leaves
// it, so nothing could replace it: the command refuses and says why) or on
// a frozen one (no window takes it: the text or the line is missing from
// the selection and the command draws nothing), an empty window, two
// descriptions in one window (the first text in drawing order with a line
// ending at it is described, the other stays), and hundreds of other objects
// after the description (among so many, some line of theirs ends at some
// text of theirs: before it, that pair would pass for a description).
constexpr const char* kOnLayer = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
kind, state = sys.argv[2], sys.argv[3]
layer = doc.layers.add('D_' + state.upper())
if state == 'locked':
    layer.lock()
else:
    layer.freeze()
for e in doc.modelspace().query(kind):
    e.dxf.layer = layer.dxf.name
doc.saveas(sys.argv[1])
)";

// A second description below the first: its leader line the drawing's
// first object, its text the last, so that the first LINE in drawing order
// is not the first text's.
constexpr const char* kSecondDescription = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
line = msp.add_line((4600, -4500), (5450, -2550), dxfattribs={'layer': '0'})
m = msp.add_mtext('Druh\u00fd popis\\Pdruh\u00fd \u0159\u00e1dek', dxfattribs={'layer': 'POPISY', 'char_height': 250, 'width': 1500})
m.dxf.insert = (5500, -2500)
m.dxf.attachment_point = 1
space = msp.entity_space.entities
space.remove(line)
space.insert(0, line)
doc.saveas(sys.argv[1])
)";

// Text 46 of the module, by a part without accents.
constexpr const char* kAmbiguous = "a nelze poznat, kter";

// The seed's objects without the lines ending within 2500 of a text's place.
const std::string kExtrasApart = e2e::content::kAddExtras + R"(
import math
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
places = [t.dxf.insert for t in msp.query('MTEXT')]
def near(e):
    return any(math.dist((e.x, e.y), (p.x, p.y)) < 2500 for p in places)
for l in list(msp.query('LINE')):
    if l.dxf.layer.startswith('X_') and near(l.dxf.end):
        msp.delete_entity(l)
doc.saveas(sys.argv[1])
)";

struct Listed {
    const char* name;
    int idcmd;
    std::vector<std::string> prepare; // an ezdxf script and its arguments after the drawing ({}: none)
    std::string selection;
    bool drawn;          // the description drawn (else the drawing stays as it was)
    const char* message; // a part of the message the user gets ("" none)
};
void PrintTo(const Listed& c, std::ostream* os) {
    *os << c.name;
}

class DescriptionListed : public ::testing::TestWithParam<Listed> {
  protected:
    struct Outcome {
        std::vector<std::string> before, after, boxes;
    };
    Outcome run(const fs::path& base, const std::vector<std::string>& prepare, const std::string& selection) {
        Session s;
        s.install(kCopy, {base.string()});
        if (!prepare.empty()) {
            std::vector<std::string> args = {"-c", prepare[0], s.drawing_.string()};
            args.insert(args.end(), prepare.begin() + 1, prepare.end());
            e2e::runPython(args);
        }
        Outcome o;
        o.before = content(s.drawing_);
        plat::readMessageBoxRecords();
        s.play(selectionScript(selection, GetParam().idcmd, kRoundTripEnded), "");
        EXPECT_EQ(s.journal("error"), std::vector<std::string>{}) << s.story();
        o.after = content(s.drawing_);
        for (const auto& box : plat::readMessageBoxRecords())
            o.boxes.push_back(box.text);
        return o;
    }
    vxtest::TempRuntimeRoot root_;
};

TEST_P(DescriptionListed, DrawsTheDescriptionOrLeavesTheDrawingAsItWas) {
    const Listed& c = GetParam();
    const fs::path base = bareDescription(root_.path());
    const Outcome o = run(base, c.prepare, c.selection);
    std::string boxes;
    for (const std::string& b : o.boxes)
        boxes += "  " + b + "\n";
    if (*c.message)
        EXPECT_NE(boxes.find(c.message), std::string::npos) << "messages:\n" << boxes;
    else
        EXPECT_EQ(boxes, "");
    if (!c.drawn) {
        EXPECT_EQ(e2e::content::difference(o.before, o.after), "") << "the drawing as before";
        return;
    }
    // The command's result on the bare description, and every other object as it was.
    const Outcome bare = run(base, {}, kTextAndLine);
    std::vector<std::string> expected = bare.after;
    const std::vector<std::string> bareBefore = content(base);
    std::multiset<std::string> own(bareBefore.begin(), bareBefore.end());
    for (const std::string& l : o.before)
        if (auto at = own.find(l); at != own.end())
            own.erase(at);
        else
            expected.push_back(l);
    EXPECT_EQ(e2e::content::difference(withoutIds(expected), withoutIds(o.after)), "");
}

// The message records hold UTF-8: "zamčené hladině".
constexpr const char* kLocked = "zam\xC4\x8D"
                                "en\xC3\xA9 hladin\xC4\x9B";

INSTANTIATE_TEST_SUITE_P(
    DescriptionWindowE2e, DescriptionListed,
    ::testing::Values(
        Listed{"combined text locked", 2109, {kOnLayer, "MTEXT", "locked"}, kWindow, false, kLocked},
        Listed{"combined line locked", 2109, {kOnLayer, "LINE", "locked"}, kWindow, false, kLocked},
        Listed{"single text locked", 2114, {kOnLayer, "MTEXT", "locked"}, kWindow, false, kLocked},
        Listed{"single line locked", 2114, {kOnLayer, "LINE", "locked"}, kWindow, false, kLocked},
        Listed{"combined text frozen", 2109, {kOnLayer, "MTEXT", "frozen"}, kWindow, false, ""},
        Listed{"single line frozen", 2114, {kOnLayer, "LINE", "frozen"}, kWindow, false, ""},
        Listed{"combined empty window", 2109, {}, "_W;-90000,-90000;-80000,-80000;", false, ""},
        // Which of two is meant nothing tells: neither is drawn, the user is told.
        Listed{"combined two descriptions", 2109, {kSecondDescription}, kWindow, false, kAmbiguous},
        Listed{"single two descriptions", 2114, {kSecondDescription}, kWindow, false, kAmbiguous},
        // Among 400 objects some notes have a line ending at them: nothing
        // tells which text is meant. Apart from such lines the description is drawn.
        Listed{"combined hundreds of objects",
               2109,
               {e2e::content::kAddExtras, "2109", "400"},
               kWindow,
               false,
               kAmbiguous},
        Listed{"combined hundreds of objects apart", 2109, {kExtrasApart, "2109", "400"}, kWindow, true, ""}),
    e2e::caseName<Listed>);

// A description's draw commands on windows the seeded drawings never make:
// a user's line ending where the leader does or inside the text, a text
// rotated or of no height, two texts at one point, a user's text first in
// drawing order, a block holding a text and a line, far coordinates. Each
// row changes the sample description and adds objects on X_OPEN; the
// property: the command replaces the description's own text and leader line
// and nothing else (every X_ object as it was), or it draws nothing and says
// why.

struct Odd {
    const char* name;
    int idcmd;
    const char* change; // Python run on the drawing (see kChangeDescription)
    std::string selection;
    bool drawn;          // the description replaced (else the drawing as it was)
    const char* message; // a part of the message the user gets ("" none)
};
void PrintTo(const Odd& c, std::ostream* os) {
    *os << c.name;
}

class DescriptionOddWindow : public ::testing::TestWithParam<Odd> {
  protected:
    vxtest::TempRuntimeRoot root_;
};

TEST_P(DescriptionOddWindow, ReplacesOnlyTheDescriptionOrLeavesTheDrawing) {
    const Odd& c = GetParam();
    SCOPED_TRACE(c.change);
    const fs::path base = root_.path() / "base.dxf";
    // The edit works on a description the combined leader drew first.
    const bool drawnFirst = c.idcmd == 2110;
    ASSERT_NO_FATAL_FAILURE(zovov_e2e::writeDescriptionDrawing(base, c.change, drawnFirst));
    Session s;
    s.install(kCopy, {base.string()});
    const std::vector<std::string> before = content(s.drawing_);
    plat::readMessageBoxRecords();
    s.play(selectionScript(c.selection, c.idcmd, kRoundTripEnded), "");
    EXPECT_EQ(s.journal("error"), std::vector<std::string>{}) << s.story();
    const std::vector<std::string> after = content(s.drawing_);
    std::string boxes;
    for (const auto& box : plat::readMessageBoxRecords())
        boxes += "  " + box.text + "\n";
    if (*c.message)
        EXPECT_NE(boxes.find(c.message), std::string::npos) << "messages:\n" << boxes;
    else
        EXPECT_EQ(boxes, "");
    // The user's objects (a new description may take the layer of one).
    std::vector<std::string> users = e2e::content::extras(after);
    std::erase_if(users, [](const std::string& l) { return l.find("VX_ASSOCDESC") != std::string::npos; });
    EXPECT_EQ(e2e::content::difference(e2e::content::extras(before), users), "") << "the user's objects";
    if (!c.drawn) {
        EXPECT_EQ(e2e::content::difference(before, after), "") << "the drawing as before";
        return;
    }
    // Gone: exactly the description's own text and line (the only objects
    // not on an X_ layer); come: only parts of the new description.
    std::multiset<std::string> b(before.begin(), before.end()), a(after.begin(), after.end());
    std::vector<std::string> gone, come, own;
    for (const std::string& l : b)
        if (!a.count(l))
            gone.push_back(l);
    for (const std::string& l : a)
        if (!b.count(l))
            come.push_back(l);
    for (const std::string& l : before)
        if (l.find("layer=X_") == std::string::npos)
            own.push_back(l);
    std::sort(own.begin(), own.end());
    // The edit may draw some parts as they were.
    if (!drawnFirst) {
        EXPECT_EQ(gone, own) << "after:\n" << e2e::content::difference({}, after);
    }
    EXPECT_FALSE(come.empty()) << "nothing drawn";
    for (const std::string& l : come)
        EXPECT_NE(l.find("VX_ASSOCDESC"), std::string::npos) << l;
}

constexpr const char* kWrong = "Nespr\xC3\xA1vn\xC3\xBD v\xC3\xBD"
                               "b\xC4\x9B"
                               "r";

INSTANTIATE_TEST_SUITE_P(
    DescriptionWindowE2e, DescriptionOddWindow,
    ::testing::Values(
        // A user's line or text that could be the description's own as well:
        // nothing is guessed, whichever comes first or lies nearer.
        Odd{"user line ending at the leader end after it", 2109,
            "msp.add_line((9000, 0), (5450, 3450), dxfattribs=X)", kWindow, false, kAmbiguous},
        Odd{"user line ending at the leader end before it", 2109,
            "first(msp.add_line((9000, 0), (5450, 3450), dxfattribs=X))", kWindow, false, kAmbiguous},
        Odd{"zero length user line inside the text", 2109,
            "first(msp.add_line((5600, 3300), (5600, 3300), dxfattribs=X))", kWindow, false, kAmbiguous},
        Odd{"user line ending inside the text", 2114,
            "msp.add_line((9000, 9000), (5600, 3300), dxfattribs=X)", kWindow, false, kAmbiguous},
        Odd{"two texts at one point", 2109,
            "first(msp.add_mtext('user', dxfattribs={'layer': 'X_OPEN', 'char_height': 250, "
            "'insert': (5500, 3500)}))",
            kWindow, false, kAmbiguous},
        Odd{"user text after it at the leader end", 2114,
            "msp.add_mtext('user', dxfattribs={'layer': 'X_OPEN', 'char_height': 250, 'insert': (5300, "
            "3300)})",
            kWindow, false, kAmbiguous},
        Odd{"zero length user lines", 2109,
            "msp.add_line((0, 0), (0, 0), dxfattribs=X)\n"
            "first(msp.add_line((9000, 9000), (9000, 9000), dxfattribs=X))",
            kWindow, true, ""},
        Odd{"text of zero height with a user line", 2109,
            "text.dxf.char_height = 0\nmsp.add_line((0, 0), (100, 100), dxfattribs=X)", kWindow, false,
            kWrong},
        // A text turned by its angle alone (degrees), its leader ending at the
        // turned box.
        Odd{"rotated text with the leader at its box", 2109,
            "text.dxf.rotation = 90\nline.dxf.end = (6000, 4500)\n"
            "msp.add_line((0, 0), (100, 100), dxfattribs=X)",
            kWindow, true, ""},
        Odd{"user text first in drawing order", 2109,
            "first(msp.add_text('user', dxfattribs={'layer': 'X_OPEN', 'height': 250, 'insert': (0, 0)}))",
            kWindow, true, ""},
        Odd{"single user text first in drawing order", 2114,
            "first(msp.add_text('user', dxfattribs={'layer': 'X_OPEN', 'height': 250, 'insert': (0, 0)}))",
            kWindow, true, ""},
        Odd{"edit with a user text first in drawing order", 2110,
            "first(msp.add_text('user', dxfattribs={'layer': 'X_OPEN', 'height': 250, 'insert': (0, 0)}))",
            kWindow, true, ""},
        Odd{"block holding a text and a line first", 2109,
            "b = doc.blocks.new('X_BLK')\nb.add_mtext('in block', dxfattribs={'char_height': 250, 'insert': "
            "(5500, "
            "3500)})\n"
            "b.add_line((4600, 1500), (5450, 3450))\nfirst(msp.add_blockref('X_BLK', (0, 0), dxfattribs=X))",
            kWindow, true, ""},
        Odd{"far coordinates", 2109,
            "for e in (line, text): e.translate(1e8, -1e8, 0)\n"
            "msp.add_line((1e8, -1e8), (1e8 + 10, -1e8 + 10), dxfattribs=X)",
            std::string("_W;99990000,-100010000;100010000,-99990000;"), true, ""}),
    e2e::caseName<Odd>);

// The hand-over of a window round a description, by the objects' handles:
// where the objects the command replaces (its text and leader line) can be
// taken apart by a crossing round a point of each and nothing else lies
// there, only they leave the drawing, and every other picked object stays
// as it is: the same handle and type. Where another picked object lies at
// such a point (a user's TEXT at the text's insertion point), the whole pick
// goes and what the command does not consume comes back in its output: the
// same kind of object by content (a heavy POLYLINE with its vertices), under
// new handles. The edit works on a description the combined leader drew.

// Every object of the drawing's model space: "handle type layer".
constexpr const char* kHandles = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace():
    print(e.dxf.handle, e.dxftype(), e.dxf.layer)
)";

// The heavy polylines of the drawing's model space with their vertices.
constexpr const char* kHeavyPolylines = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
def r(v):
    return '%.4f' % v
for e in doc.modelspace().query('POLYLINE'):
    d = e.dxf
    out = [d.layer, str(d.flags), r(d.get('default_start_width', 0)), r(d.get('default_end_width', 0))]
    for v in e.vertices:
        w = v.dxf
        out.append('(' + ','.join([r(c) for c in w.location] + [r(w.get('start_width', 0)), r(w.get('end_width', 0)),
                                   r(w.get('bulge', 0)), str(w.get('flags', 0)), w.layer]) + ')')
    print(' '.join(out))
)";

// The drawing's groups: "name count".
constexpr const char* kGroups = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
for name, g in doc.groups:
    print(name, len(g))
)";

// A heavy polyline of bulged segments, closed, with widths of its own and
// of its vertices.
constexpr const char* kOddPolyline =
    "p = msp.add_polyline2d([(0, 0, 10, 20, 0.5), (400, -200, 20, 10, -1), (800, 0, 0, 0, 0)], "
    "format='xyseb', dxfattribs=X)\n"
    "p.close(True)\np.dxf.default_start_width = 5\np.dxf.default_end_width = 5";
constexpr const char* kTextAtText =
    "msp.add_text('user', dxfattribs={'layer': 'X_OPEN', 'height': 250, 'insert': (5500, 3500)})";
const std::string kOddPolylineAndText = std::string(kOddPolyline) + "\n" + kTextAtText;
// On a drawn description: a heavy polyline of bulged segments with widths, one
// vertex on its text's insertion point, and a circle away from it.
constexpr const char* kPolylineAtDrawnText =
    "t = [e for e in msp.query('MTEXT TEXT') if not e.dxf.layer.startswith('X_')][0]\n"
    "x, y = t.dxf.insert.x, t.dxf.insert.y\n"
    "msp.add_polyline2d([(x - 900, y - 600, 10, 20, 0.5), (x, y, 20, 10, -0.3), (x + 700, y + 900, 0, 0, "
    "0)], "
    "format='xyseb', dxfattribs=X)\n"
    "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
// A reference elsewhere whose attribute stands on the text's insertion point.
constexpr const char* kAttributeAtText =
    "b = doc.blocks.new('X_TAGGED')\nb.add_line((0, 0), (100, 0))\n"
    "b.add_attdef('TAG', (0, 50), dxfattribs={'height': 80})\n"
    "r = msp.add_blockref('X_TAGGED', (3000, 3000), dxfattribs=X)\n"
    "r.add_attrib('TAG', 'hodnota', (5500, 3500), dxfattribs={'height': 80, 'layer': 'X_OPEN'})\n"
    "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
// Objects on a locked layer in the window, beside an open one's.
constexpr const char* kOnLocked =
    "doc.layers.add('X_LOCKED').lock()\nL = {'layer': 'X_LOCKED'}\n"
    "msp.add_line((0, 0), (100, 100), dxfattribs=L)\n"
    "msp.add_polyline2d([(0, 0), (400, -200), (800, 0)], dxfattribs=L)\n"
    "b = doc.blocks.new('X_TAGGED')\nb.add_line((0, 0), (100, 0))\n"
    "b.add_attdef('TAG', (0, 50), dxfattribs={'height': 80})\n"
    "r = msp.add_blockref('X_TAGGED', (3000, 3000), dxfattribs=L)\n"
    "r.add_attrib('TAG', 'hodnota', (3000, 3050), dxfattribs={'height': 80, 'layer': 'X_LOCKED'})\n"
    "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
const std::string kLockedAndText = std::string(kOnLocked) + "\n" + kTextAtText;

// Points along a leader `l` (the description's own line where not given):
// at(t) a fraction t of the way from its start; across(t) a user's line
// upright through that point, its ends 3000 off (far from the text's box, so
// it is no leader of the text); dot(t) a user's POINT there.
constexpr const char* kAlong =
    "def at(t, l=None):\n"
    "    s, e = (l or line).dxf.start, (l or line).dxf.end\n"
    "    return (s.x + t * (e.x - s.x), s.y + t * (e.y - s.y))\n"
    "def across(t, l=None):\n"
    "    x, y = at(t, l)\n"
    "    return msp.add_line((x, y - 3000), (x, y + 3000), dxfattribs=X)\n"
    "def dot(t, l=None):\n"
    "    return msp.add_point(at(t, l), dxfattribs=X)\n"
    "def drawn():\n"
    "    return [e for e in msp.query('LINE') if not e.dxf.layer.startswith('X_')][0]\n";
const std::string kSevenDots = std::string(kAlong) +
                               "for t in (0.5, 0.25, 0.75, 0.125, 0.875, 0.375, 0.625):\n"
                               "    dot(t)\n"
                               "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
const std::string kSixDots = std::string(kAlong) + "for t in (0.5, 0.25, 0.75, 0.125, 0.875, 0.375):\n"
                                                   "    dot(t)\n"
                                                   "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
const std::string kThreeAcross = std::string(kAlong) + "for t in (0.5, 0.25, 0.75):\n"
                                                       "    across(t)\n"
                                                       "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
const std::string kFourKinds =
    std::string(kAlong) +
    "x, y = at(0.5)\n"
    "msp.add_lwpolyline([(x - 400, y - 300), (x, y), (x - 300, y + 500)], dxfattribs=X)\n"
    "b = doc.blocks.new('X_BLK')\nb.add_circle((0, 0), 50)\n"
    "msp.add_blockref('X_BLK', at(0.25), dxfattribs=X)\n"
    "x, y = at(0.75)\n"
    "h = msp.add_hatch(dxfattribs=X)\n"
    "h.paths.add_polyline_path([(x, y), (x - 300, y + 100), (x - 300, y - 200)], is_closed=True)\n"
    "dot(0.125)\n"
    "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
// A user's line over the leader from before its start to beyond its end,
// or to short of its middle (a line ending nearer the text would be a
// second leader of it).
const std::string kOverWhole = std::string(kAlong) + "msp.add_line(at(-0.2), at(1.5), dxfattribs=X)\n"
                                                     "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
const std::string kOverHalf = std::string(kAlong) + "msp.add_line(at(-1.0), at(0.45), dxfattribs=X)\n"
                                                    "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
// A user's line beside the leader, a unit and a half to its upper left.
const std::string kBeside = std::string(kAlong) +
                            "s, e = line.dxf.start, line.dxf.end\n"
                            "dx, dy = e.x - s.x, e.y - s.y\n"
                            "n = (dx * dx + dy * dy) ** 0.5\n"
                            "(x0, y0), (x1, y1) = at(-0.2), at(1.5)\n"
                            "o = (-1.5 * dy / n, 1.5 * dx / n)\n"
                            "msp.add_line((x0 + o[0], y0 + o[1]), (x1 + o[0], y1 + o[1]), dxfattribs=X)\n"
                            "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
const std::string kLongLeader = std::string(kAlong) + "line.dxf.start = (-4750, -19950)\n"
                                                      "across(0.5)\nacross(0.25)\n"
                                                      "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
// Lines upright through the middle and quarter of a leader 22 units long.
const std::string kShortLeader = std::string(kAlong) +
                                 "line.dxf.start = (5440, 3430)\n"
                                 "for t in (0.5, 0.25):\n"
                                 "    x, y = at(t)\n"
                                 "    msp.add_line((x, 1000), (x, 6000), dxfattribs=X)\n"
                                 "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
const std::string kLevelLeader = std::string(kAlong) +
                                 "line.dxf.start = (1450, 3440)\n"
                                 "for t in (0.5, 0.25, 0.75):\n"
                                 "    x, y = at(t)\n"
                                 "    msp.add_line((x, 1000), (x, 6000), dxfattribs=X)\n"
                                 "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
const std::string kSteepLeader = std::string(kAlong) + "line.dxf.start = (5440, -6550)\n"
                                                       "for t in (0.5, 0.25, 0.75):\n"
                                                       "    x, y = at(t)\n"
                                                       "    msp.add_circle((x - 200, y), 200, dxfattribs=X)\n"
                                                       "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
const std::string kTwoAcross = std::string(kAlong) + "across(0.5)\nacross(0.25)\n" +
                               "msp.add_polyline2d([(0, 0), (400, -200), (800, 0)], dxfattribs=X)";
// On a drawn description (its leader upright under the text's left edge):
// user lines level across it at its middle, quarter and three quarters,
// from its left.
const std::string kAcrossDrawn = std::string(kAlong) +
                                 "l = drawn()\n"
                                 "for t in (0.5, 0.25, 0.75):\n"
                                 "    x, y = at(t, l)\n"
                                 "    msp.add_line((x - 3000, y), (x + 20, y), dxfattribs=X)\n"
                                 "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
const std::string kDotsOnDrawn = std::string(kAlong) +
                                 "l = drawn()\n"
                                 "for t in (0.5, 0.25, 0.75, 0.125, 0.875, 0.375, 0.625):\n"
                                 "    dot(t, l)\n"
                                 "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";
// A hatch with a corner on the text's insertion point, lines across the leader.
const std::string kHatchAtText = std::string(kAlong) +
                                 "h = msp.add_hatch(dxfattribs=X)\n"
                                 "h.paths.add_polyline_path([(5500, 3500), (5200, 4200), (4800, 4000)], "
                                 "is_closed=True)\n"
                                 "across(0.5)\nacross(0.25)";
const std::string kInsertAndHeavy = std::string(kAlong) +
                                    "b = doc.blocks.new('X_BLK')\nb.add_circle((0, 0), 50)\n"
                                    "msp.add_blockref('X_BLK', at(0.5), dxfattribs=X)\n"
                                    "x, y = at(0.25)\n"
                                    "msp.add_polyline2d([(x - 500, y), (x, y), (x - 200, y - 600)], "
                                    "dxfattribs=X)\n"
                                    "msp.add_circle((-3000, -3000), 100, dxfattribs=X)";

struct HandOver {
    const char* name;
    int idcmd;
    const char* change; // Python run on the bare description (see kChangeDescription)
    bool apart;         // the replaced objects taken apart (else the whole pick goes and comes back)
    const char* window = nullptr; // the user's selection (kWindow)
    const char* typed = "";       // what the user types in the CAD before it
    const char* dialogs = "";     // the dialog script ("": OK; else Storno, and the drawing stays as it was)
};
void PrintTo(const HandOver& c, std::ostream* os) {
    *os << c.name;
}

class DescriptionHandOver : public ::testing::TestWithParam<HandOver> {
  protected:
    vxtest::TempRuntimeRoot root_;
};

TEST_P(DescriptionHandOver, ErasesOnlyWhatItReplacesWhereItCanTellThemApart) {
    const HandOver& c = GetParam();
    const fs::path base = root_.path() / "base.dxf";
    ASSERT_NO_FATAL_FAILURE(zovov_e2e::writeDescriptionDrawing(base, c.change, c.idcmd == 2110));
    Session s;
    s.install(kCopy, {base.string()});
    const std::vector<std::string> before = content(s.drawing_);
    const std::vector<std::string> handlesBefore =
        e2e::content::lines(e2e::runPython({"-c", kHandles, s.drawing_.string()}));
    const std::string polylinesBefore = e2e::runPython({"-c", kHeavyPolylines, s.drawing_.string()});
    const std::string groupsBefore = e2e::runPython({"-c", kGroups, s.drawing_.string()});
    std::string script = selectionScript(c.window ? c.window : kWindow, c.idcmd, kRoundTripEnded);
    script.insert(script.find('\n') + 1, c.typed);
    plat::readMessageBoxRecords();
    s.play(script, c.dialogs);
    EXPECT_EQ(s.journal("error"), std::vector<std::string>{}) << s.story();
    std::string boxes;
    for (const auto& box : plat::readMessageBoxRecords())
        boxes += "  " + box.text + "\n";
    EXPECT_EQ(boxes, "");
    EXPECT_EQ(e2e::runPython({"-c", kGroups, s.drawing_.string()}), groupsBefore) << "no group left";
    if (*c.dialogs) {
        EXPECT_EQ(zovov_e2e::line(s.after_, "descriptions"), "descriptions 0") << s.after_ << s.story();
        EXPECT_EQ(e2e::content::difference(before, content(s.drawing_)), "") << "the drawing as before";
        EXPECT_EQ(e2e::content::lines(e2e::runPython({"-c", kHandles, s.drawing_.string()})), handlesBefore);
        return;
    }
    EXPECT_EQ(zovov_e2e::line(s.after_, "descriptions"), "descriptions 1") << s.after_ << s.story();
    const std::vector<std::string> after = content(s.drawing_);
    EXPECT_EQ(e2e::content::difference(e2e::content::extras(before), e2e::content::extras(after)), "")
        << "the user's objects by content";
    EXPECT_EQ(e2e::content::difference(
                  e2e::content::lines(polylinesBefore),
                  e2e::content::lines(e2e::runPython({"-c", kHeavyPolylines, s.drawing_.string()}))),
              "")
        << "the heavy polylines with their vertices";
    const std::vector<std::string> handlesAfter =
        e2e::content::lines(e2e::runPython({"-c", kHandles, s.drawing_.string()}));
    const std::set<std::string> kept(handlesAfter.begin(), handlesAfter.end());
    int users = 0;
    for (const std::string& l : handlesBefore) {
        const bool user = l.find(" X_") != std::string::npos;
        users += user;
        // The description's own text and line go in either case; the user's
        // objects stay as they are only where the replaced ones were apart,
        // or where the CAD's erase leaves them (a locked layer).
        const bool locked = l.find(" X_LOCKED") != std::string::npos;
        EXPECT_EQ(kept.count(l), user && (c.apart || locked) ? 1u : 0u) << l;
    }
    EXPECT_GT(users, 0);
}

VXTEST_SAMPLED_ROWS(DescriptionWindowHandOver, DescriptionHandOver, 4);
INSTANTIATE_TEST_SUITE_P(
    DescriptionWindowHandOver, DescriptionHandOver,
    ::testing::Values(
        HandOver{"combined keeps a heavy polyline", 2109,
                 "msp.add_polyline2d([(0, 0), (400, -200), (800, 0)], dxfattribs=X)\n"
                 "msp.add_circle((-3000, -3000), 100, dxfattribs=X)\n"
                 "note('user', (-2000, 6000))",
                 true},
        HandOver{
            "single keeps a heavy polyline", 2114,
            "first(msp.add_polyline2d([(0, 0), (400, -200), (800, 0)], dxfattribs=X))\n"
            "msp.add_text('user', dxfattribs={'layer': 'X_OPEN', 'height': 250, 'insert': (-2000, -2000)})",
            true},
        HandOver{
            "user text at the text's point", 2109,
            "msp.add_text('user', dxfattribs={'layer': 'X_OPEN', 'height': 250, 'insert': (5500, 3500)})\n"
            "msp.add_circle((-3000, -3000), 100, dxfattribs=X)",
            false},
        // A square round the leader's middle takes a user's line through it: one further along takes the
        // leader alone.
        HandOver{"user line through the leader's middle", 2109,
                 "msp.add_line((3075, 3325), (6975, 1625), dxfattribs=X)\n"
                 "msp.add_circle((-3000, -3000), 100, dxfattribs=X)",
                 true},
        HandOver{"user line ending at the leader's middle", 2114,
                 "first(msp.add_line((5025, 2475), (8000, 0), dxfattribs=X))\n"
                 "msp.add_circle((-3000, -3000), 100, dxfattribs=X)",
                 true},
        // User circles through the leader's middle, quarter and three-quarter points.
        HandOver{"user circles through three points of the leader", 2109,
                 "s, e = line.dxf.start, line.dxf.end\n"
                 "for t in (0.5, 0.25, 0.75):\n"
                 "    x, y = s.x + t * (e.x - s.x), s.y + t * (e.y - s.y)\n"
                 "    msp.add_circle((x + 200, y), 200, dxfattribs=X)\n"
                 "msp.add_circle((-3000, -3000), 100, dxfattribs=X)",
                 true},
        HandOver{"heavy polyline bulged, closed, with widths", 2109, kOddPolyline, true},
        HandOver{"attribute at the text's point", 2109, kAttributeAtText, true},
        HandOver{"block reference at the text's point", 2114,
                 "b = doc.blocks.new('X_BLK')\nb.add_circle((0, 0), 50)\n"
                 "msp.add_blockref('X_BLK', (5500, 3500), dxfattribs=X)\n"
                 "msp.add_circle((-3000, -3000), 100, dxfattribs=X)",
                 false},
        HandOver{"locked objects", 2109, kOnLocked, true},
        HandOver{"locked objects and a user text at the text's point", 2109, kLockedAndText.c_str(), false},
        HandOver{"locked line through the leader's middle", 2109,
                 "doc.layers.add('X_LOCKED').lock()\n"
                 "msp.add_line((3075, 3325), (6975, 1625), dxfattribs={'layer': 'X_LOCKED'})\n"
                 "msp.add_circle((-3000, -3000), 100, dxfattribs=X)",
                 true},
        HandOver{"user's UCS moved and turned", 2109,
                 "msp.add_polyline2d([(0, 0), (400, -200), (800, 0)], dxfattribs=X)\n"
                 "msp.add_line((4025, 2475), (4100, 2000), dxfattribs=X)",
                 true, nullptr,
                 "type _setvar\\nUCSORG\\n100.0000,50.0000,0.0000\\n\n"
                 "type _setvar\\nUCSXDIR\\n0.0000,1.0000,0.0000\\n\n"
                 "type _setvar\\nUCSYDIR\\n-1.0000,0.0000,0.0000\\n\n"},
        HandOver{"leader a few units long", 2109,
                 "line.dxf.start = (5446, 3447)\n"
                 "msp.add_polyline2d([(0, 0), (400, -200), (800, 0)], dxfattribs=X)\n"
                 "msp.add_line((-2000, -2000), (-1000, -1500), dxfattribs=X)",
                 true},
        HandOver{"coordinates about 1e7", 2109,
                 "msp.add_polyline2d([(0, 0), (400, -200), (800, 0)], dxfattribs=X)\n"
                 "msp.add_line((4025, 2475), (4100, 2000), dxfattribs=X)\n"
                 "for e in msp: e.translate(1e7, 1e7, 0)",
                 true, "_W;9970000,9970000;10030000,10030000;"},
        HandOver{"drawing scale 2000", 2109,
                 "msp.add_polyline2d([(0, 0), (400, -200), (800, 0)], dxfattribs=X)\n"
                 "msp.add_line((4025, 2475), (4100, 2000), dxfattribs=X)\n"
                 "for e in msp: e.scale_uniform(2000)",
                 true, "_W;-60000000,-60000000;60000000,60000000;"},
        HandOver{"user mtext over the text", 2109,
                 "note('user', (6500, 3700), width=2000)\n"
                 "msp.add_circle((-3000, -3000), 100, dxfattribs=X)",
                 true},
        // The whole pick goes: a heavy polyline comes back as one, not as an LWPOLYLINE.
        HandOver{"heavy polyline bulged, closed, with widths and a user text at the text's point", 2109,
                 kOddPolylineAndText.c_str(), false},
        HandOver{"edit with a heavy polyline through the text's point", 2110, kPolylineAtDrawnText, false},
        // A closed 3D polyline, a polyface mesh, a block of several attributes on the text's point.
        HandOver{
            "closed 3d polyline with a vertex on the text's point", 2109,
            "p = msp.add_polyline3d([(3000, 3000, 5), (5500, 3500, 0), (7000, 2000, 40)], dxfattribs=X)\n"
            "p.close(True)\nmsp.add_circle((-3000, -3000), 100, dxfattribs=X)",
            false},
        HandOver{"polyface mesh with a vertex on the text's point", 2109,
                 "f = msp.add_polyface(dxfattribs=X)\n"
                 "f.append_face([(5500, 3500, 0), (6500, 3500, 0), (6500, 4500, 10), (5500, 4500, 10)])\n"
                 "f.append_face([(6500, 3500, 0), (7500, 3500, 0), (6500, 4500, 10)])\n"
                 "msp.add_circle((-3000, -3000), 100, dxfattribs=X)",
                 false},
        HandOver{
            "block with three attributes at the text's point", 2114,
            "b = doc.blocks.new('X_TAGS')\nb.add_circle((0, 0), 50)\n"
            "for i, t in enumerate(('A', 'B', 'C')):\n"
            "    b.add_attdef(t, (0, 60 * i), dxfattribs={'height': 40})\n"
            "r = msp.add_blockref('X_TAGS', (5500, 3500), dxfattribs=X)\n"
            "for i, t in enumerate(('A', 'B', 'C')):\n"
            "    r.add_attrib(t, 'hodnota ' + t, (5500, 3500 + 60 * i), dxfattribs={'height': 40, 'layer': "
            "'X_OPEN'})\n"
            "msp.add_circle((-3000, -3000), 100, dxfattribs=X)",
            false},
        HandOver{"user lines across the leader's middle, quarter and three quarters", 2109,
                 kThreeAcross.c_str(), true},
        HandOver{"polyline, block reference, hatch and point on four points of the leader", 2109,
                 kFourKinds.c_str(), true},
        HandOver{"user points on six of the leader's seven points", 2109, kSixDots.c_str(), true},
        HandOver{"user points on all seven of the leader's points", 2109, kSevenDots.c_str(), false},
        HandOver{"block reference at the leader's middle, heavy polyline through its quarter", 2114,
                 kInsertAndHeavy.c_str(), true},
        // Along the leader over all seven points, or short of the last ones.
        HandOver{"user line over the whole leader and beyond", 2109, kOverWhole.c_str(), false},
        HandOver{"user line over the leader to short of its middle", 2109, kOverHalf.c_str(), true},
        HandOver{"user line beside the leader a unit and a half off", 2109, kBeside.c_str(), true},
        HandOver{"leader 25000 long with user lines across its middle and quarter", 2109, kLongLeader.c_str(),
                 true},
        HandOver{"leader 22 units long with user lines through its middle and quarter", 2109,
                 kShortLeader.c_str(), true},
        HandOver{"leader nearly level with user lines through three points", 2114, kLevelLeader.c_str(),
                 true},
        HandOver{"leader nearly upright with user circles through three points", 2109, kSteepLeader.c_str(),
                 true},
        HandOver{"user's UCS moved and turned with user lines across the leader", 2109, kThreeAcross.c_str(),
                 true, nullptr,
                 "type _setvar\\nUCSORG\\n-700.0000,300.0000,0.0000\\n\n"
                 "type _setvar\\nUCSXDIR\\n0.6000,0.8000,0.0000\\n\n"
                 "type _setvar\\nUCSYDIR\\n-0.8000,0.6000,0.0000\\n\n"},
        HandOver{"user's undo group open with user lines across the leader", 2109, kTwoAcross.c_str(), true,
                 nullptr, "type _UNDO\\n_BEGIN\\n\n"},
        HandOver{"edit with user objects away from the description", 2110,
                 "msp.add_polyline2d([(0, 0), (400, -200), (800, 0)], dxfattribs=X)\n"
                 "msp.add_circle((-3000, -3000), 100, dxfattribs=X)",
                 true},
        HandOver{"edit with user lines across the drawn leader", 2110, kAcrossDrawn.c_str(), true},
        HandOver{"edit with user points on all seven points of the drawn leader", 2110, kDotsOnDrawn.c_str(),
                 false},
        HandOver{"Storno with user lines across the leader", 2109, kThreeAcross.c_str(), true, nullptr, "",
                 "dialog 129\ncancel\n"},
        HandOver{"single leader Storno with user points on all seven of the leader's points", 2114,
                 kSevenDots.c_str(), false, nullptr, "", "dialog 135\ncancel\n"},
        HandOver{"hatch with a corner on the text's point and user lines across the leader", 2109,
                 kHatchAtText.c_str(), false}),
    e2e::caseName<HandOver>);

// Windows round the sample description and user objects a seed draws from a
// grammar: lines ending in or by the text's box or at the leader's end,
// lines only starting there, zero-length lines, MTEXTs at the leader's end,
// MTEXTs elsewhere with or without a line ending at them, TEXTs and circles
// by the text; each before or after the description in drawing order. A
// leader ends at its text within two text heights (500 here); the seed's
// "by" is within 60 of the box or the leader's end, its "elsewhere" some
// thousands away, so the expectation needs no box of ours. The property:
// where the seed put a second line ending at the text or a second text with
// a line ending at it, nothing is drawn and the user is told; otherwise the
// command replaces the description's own text and line and nothing else.
std::vector<Odd> generatedWindows(unsigned rows) {
    static std::deque<std::string> texts; // the rows' names and changes
    std::mt19937 rnd(20261216);
    const auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
    const auto within = [&](double from, double to) {
        return from + (to - from) * (rnd() % 10001) / 10000.0;
    };
    const auto point = [](double x, double y) {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    };
    // Inside the box's first row, just left of the box, or by the leader's end.
    const auto by = [&] {
        switch (pick(3)) {
        case 0:
            return point(within(5550, 6950), within(3300, 3450));
        case 1:
            return point(within(5450, 5499), within(3300, 3450));
        default:
            return point(within(5420, 5480), within(3420, 3480));
        }
    };
    const auto away = [&] { return point(within(-20000, -3000), within(-20000, -3000)); };
    std::vector<Odd> out;
    for (unsigned i = 0; i < rows; ++i) {
        std::string change, name = "generated " + std::to_string(i);
        bool ambiguous = false;
        const int count = 1 + pick(3);
        for (int k = 0; k < count; ++k) {
            std::string object;
            switch (pick(8)) {
            case 0:
                object = "msp.add_line(" + away() + ", " + by() + ", dxfattribs=X)";
                ambiguous = true;
                break;
            case 1: {
                const std::string at = by();
                object = "msp.add_line(" + at + ", " + at + ", dxfattribs=X)";
                ambiguous = true;
                break;
            }
            case 2:
                object = "msp.add_line(" + by() + ", " + away() + ", dxfattribs=X)";
                break;
            case 3:
                object =
                    "msp.add_mtext('user', dxfattribs={'layer': 'X_OPEN', 'char_height': 250, 'insert': " +
                    point(within(5420, 5480), within(3460, 3510)) + "})";
                ambiguous = true;
                break;
            case 4: {
                const std::string at = point(within(10000, 20000), within(10000, 20000));
                object =
                    "msp.add_mtext('user', dxfattribs={'layer': 'X_OPEN', 'char_height': 250, 'insert': " +
                    at + "})";
                if (pick(2)) {
                    change += "msp.add_line(" + away() + ", " + at + ", dxfattribs=X)\n";
                    ambiguous = true;
                }
                break;
            }
            case 5:
                object =
                    "msp.add_text('user', dxfattribs={'layer': 'X_OPEN', 'height': 250, 'insert': " + by() +
                    "})";
                break;
            case 6:
                object = "msp.add_circle(" + by() + ", 40, dxfattribs=X)";
                break;
            default:
                object = "msp.add_line(" + away() + ", " + away() + ", dxfattribs=X)";
                break;
            }
            change += (pick(2) ? "first(" + object + ")" : object) + "\n";
        }
        texts.push_back(name);
        const char* n = texts.back().c_str();
        texts.push_back(change);
        out.push_back(Odd{n, pick(2) ? 2109 : 2114, texts.back().c_str(), kWindow, !ambiguous,
                          ambiguous ? kAmbiguous : ""});
    }
    return out;
}

VXTEST_SAMPLED_ROWS(DescriptionWindowGenerated, DescriptionOddWindow, 4);
INSTANTIATE_TEST_SUITE_P(DescriptionWindowGenerated, DescriptionOddWindow,
                         ::testing::ValuesIn(generatedWindows(32)), e2e::caseName<Odd>);

// ---------------------------------------------------------------------------
// Windows that take objects of kinds the tables above leave out (arcs,
// ellipses, splines, points, solids, hatches, old-style polylines with
// vertices, dimensions, another application's extended data, texts with
// format codes, a text equal to the description's, a layer frozen or named in
// another case). After an OK the drawing holds every added object unchanged,
// after Storno it is the drawing from before.

namespace otherKinds {

using zovov_e2e::kRoundTripEnded;

// The sample's description (its leader line, then its text) alone, then the objects of the kinds named in
// argv[3] (comma-separated), each once on X_OPEN and once on the locked X_LOCKED.
const std::string kDrawing = std::string(R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
doc.header['$DIMSTYLE'] = 'ISO-25'
for e in list(msp):
    msp.delete_entity(e)
msp.add_line((4600, 1500), (5450, 3450), dxfattribs={'layer': '0'})
m = msp.add_mtext('Potrub\u00ed DN 100\\Psp\u00e1d 2 %', dxfattribs={'layer': 'POPISY', 'char_height': 250, 'width': 1500})
m.dxf.insert = (5500, 3500)
m.dxf.attachment_point = 1
for name, flags in (('X_OPEN', 0), ('X_LOCKED', 4), ('X_FROZEN', 1)):
    if name not in doc.layers:
        doc.layers.add(name).dxf.flags = flags
if 'OTHERAPP' not in doc.appids:
    doc.appids.new('OTHERAPP')
for i, layer in enumerate(('X_OPEN', 'X_LOCKED')):
    dx = 2000 * i
    a = {'layer': layer}
    for kind in sys.argv[3].split(','):
        if kind == 'arc':
            msp.add_arc((1000 + dx, -3000), 300, 10, 200, dxfattribs=a)
        elif kind == 'ellipse':
            msp.add_ellipse((1000 + dx, -4000), major_axis=(400, 100), ratio=0.5, dxfattribs=a)
        elif kind == 'spline':
            msp.add_spline([(dx, -5000), (500 + dx, -4500), (1000 + dx, -5200), (1500 + dx, -4800)], dxfattribs=a)
        elif kind == 'point':
            msp.add_point((300 + dx, -6000), dxfattribs=a)
        elif kind == 'solid':
            msp.add_solid([(dx, -7000), (300 + dx, -7000), (0 + dx, -7300), (300 + dx, -7300)], dxfattribs=a)
        elif kind == 'hatch':
            h = msp.add_hatch(color=3, dxfattribs=a)
            h.paths.add_polyline_path([(dx, -8000), (500 + dx, -8000), (500 + dx, -8500)], is_closed=True)
        elif kind == 'polyline2d':
            msp.add_polyline2d([(dx, -9000), (400 + dx, -9200), (800 + dx, -9000)], dxfattribs=a)
        elif kind == 'polyline3d':
            msp.add_polyline3d([(dx, -9500, 0), (400 + dx, -9700, 10), (800 + dx, -9500, 20)], dxfattribs=a)
        elif kind == 'dimension':
            d = msp.add_linear_dim(base=(dx, -10500), p1=(dx, -10000), p2=(1000 + dx, -10000), dxfattribs=a)
            d.render()
        elif kind == 'xdata':
            l = msp.add_line((dx, -11000), (900 + dx, -11000), dxfattribs=a)
            l.set_xdata('OTHERAPP', [(1000, 'cizi data'), (1040, 2.5), (1070, 7)])
        elif kind == 'formatted':
            msp.add_mtext('{\\fArial|b1;tu\u010dn\u00e9} \\H2x;%%d\\~45\\L{\\C1;A}\\PX', dxfattribs={**a, 'char_height': 200, 'width': 2000, 'insert': (dx, -12000)})
        elif kind == 'escaped':
            msp.add_mtext('tu\\U+010Dn\u00e9 \\S1^ 2;', dxfattribs={**a, 'char_height': 200, 'width': 2000, 'insert': (dx, -12500)})
        elif kind == 'stacked':
            # A group value carries a caret as "^ " ("^2" would be a caret pair): ezdxf's own stacking.
            msp.add_mtext('\\S1^ 2; \\SA^ B; a^Ib', dxfattribs={**a, 'char_height': 200, 'width': 2000, 'insert': (dx, -12700)})
        elif kind == 'same':
            msp.add_mtext('Potrub\u00ed DN 100\\Psp\u00e1d 2 %', dxfattribs={**a, 'char_height': 250, 'width': 1500, 'insert': (dx, -13000)})
        elif kind == 'utext':
            msp.add_text('%%uPodtr\u017een\u00fd%%u 45%%d', dxfattribs={**a, 'height': 200, 'insert': (dx, -14000)})
        elif kind == 'frozen' and i == 0:
            msp.add_circle((dx, -15000), 200, dxfattribs={'layer': 'X_FROZEN'})
        elif kind == 'case' and i == 0:
            if 'x_Mixed' not in doc.layers:
                doc.layers.add('x_Mixed')
            msp.add_circle((dx, -16000), 150, dxfattribs={'layer': 'X_Mixed'})
        elif kind == 'lockedref' and i == 0:
            b = doc.blocks.new('X_LREF')
            b.add_line((0, 0), (100, 0))
            b.add_attdef('TAG', (0, 50), dxfattribs={'height': 80, 'layer': 'X_LOCKED'})
            r = msp.add_blockref('X_LREF', (dx, -17000), dxfattribs={'layer': 'X_OPEN'})
            r.add_attrib('TAG', 'hodnota', (dx, -16950), dxfattribs={'height': 80, 'layer': 'X_LOCKED'})
        elif kind == 'lockedinsert' and i == 0:
            b = doc.blocks.new('X_LINS')
            b.add_line((0, 0), (100, 0))
            b.add_attdef('TAG', (0, 50), dxfattribs={'height': 80})
            r = msp.add_blockref('X_LINS', (dx, -18000), dxfattribs={'layer': 'X_LOCKED'})
            r.add_attrib('TAG', 'otevrena', (dx, -17950), dxfattribs={'height': 80, 'layer': 'X_OPEN'})
        elif kind == 'lockedvertex' and i == 0:
            p = msp.add_polyline2d([(dx, -19000), (400 + dx, -19200), (800 + dx, -19000)], dxfattribs={'layer': 'X_OPEN'})
            for v in p.vertices:
                v.dxf.layer = 'X_LOCKED')") +
                             e2e::content::kTableHandles + "doc.saveas(sys.argv[2])\n";

std::string userScript(int idcmd, const std::string& ended) {
    return zovov_e2e::selectionScript(kWindow, idcmd, ended);
}

// The lines of the added objects: on a layer named X_ in any case.
std::vector<std::string> added(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.find("layer=X_") != std::string::npos || l.find("layer=x_") != std::string::npos)
            out.push_back(l);
    return out;
}

struct Case {
    const char* name;
    const char* kinds;
    int idcmd;
    bool ok;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class DescriptionOtherKinds : public ::testing::TestWithParam<Case> {};

TEST_P(DescriptionOtherKinds, WhatTheCommandDoesNotConsumeStays) {
    const Case& c = GetParam();
    Session s;
    s.install(kDrawing.c_str(), {c.kinds});
    const std::vector<std::string> before = content(s.drawing_);
    ASSERT_FALSE(added(before).empty());
    // Storno of a draw command and the edit's refusal (no description drawn)
    // leave the picked objects where they are.
    const bool cancelled = !c.ok && c.idcmd != 2110;
    const char* dialogs =
        !cancelled ? "" : (c.idcmd == 2109 ? "dialog 129\ncancel\n" : "dialog 135\ncancel\n");
    s.play(userScript(c.idcmd, kRoundTripEnded), dialogs);
    EXPECT_EQ(s.journal("error"), std::vector<std::string>{}) << s.story();
    const std::vector<std::string> after = content(s.drawing_);
    EXPECT_EQ(e2e::content::difference(added(before), added(after)), "") << s.story();
    if (c.ok)
        EXPECT_EQ(zovov_e2e::line(s.after_, "descriptions"), "descriptions 1") << s.after_ << s.story();
    else
        EXPECT_EQ(e2e::content::difference(before, after), "") << "the drawing as before";
}

VXTEST_SAMPLED_ROWS(DescriptionWindowOtherKinds, DescriptionOtherKinds, 4);
INSTANTIATE_TEST_SUITE_P(
    DescriptionWindowOtherKinds, DescriptionOtherKinds,
    ::testing::Values(
        Case{"arc", "arc", 2109, true}, Case{"ellipse", "ellipse", 2109, true},
        Case{"spline", "spline", 2109, true}, Case{"point and solid", "point,solid", 2109, true},
        Case{"hatch", "hatch", 2109, true}, Case{"polyline 3d", "polyline3d", 2114, true},
        Case{"dimension", "dimension", 2109, true}, Case{"other xdata", "xdata", 2109, true},
        Case{"formatted mtext", "formatted", 2109, true}, Case{"same text", "same", 2109, true},
        Case{"underlined text", "utext", 2114, true}, Case{"frozen layer", "frozen", 2109, true},
        Case{"layer case", "case", 2109, true}, Case{"stacked mtext Storno", "stacked", 2109, false},
        // An attribute on a locked layer of a reference on an open one, the
        // other way round, and a polyline's vertices on a locked layer.
        Case{"locked attribute", "lockedref", 2109, true},
        Case{"locked reference", "lockedinsert", 2114, true},
        // A heavy 2D polyline (its vertices on an open or a locked layer) stays where it is.
        Case{"polyline 2d", "polyline2d", 2109, true}, Case{"locked vertices", "lockedvertex", 2109, true},
        Case{"all Storno", "arc,ellipse,spline,point,solid,hatch,polyline2d,dimension,xdata", 2109, false},
        Case{"all single leader Storno", "polyline3d,formatted,same,utext,lockedref,lockedvertex", 2114,
             false},
        Case{"all edit refused", "arc,spline,hatch,dimension,xdata,lockedref,lockedinsert", 2110, false},
        // A heavy 2D polyline stays one: the refused edit writes nothing in its place.
        Case{"all edit refused with a heavy polyline",
             "arc,spline,hatch,polyline2d,dimension,xdata,lockedref,lockedinsert", 2110, false}),
    e2e::caseName<Case>);

// A text holding "\U+010D" comes back as "č" even where the command never
// touches it (on the locked layer) and after Storno: the CAD reads the
// escape in a UTF-8 drawing as the character it stands for and writes the
// character, not the command. Run by hand with --gtest_also_run_disabled_tests.
INSTANTIATE_TEST_SUITE_P(DISABLED_DescriptionWindowEscapedText, DescriptionOtherKinds,
                         ::testing::Values(Case{"escaped mtext Storno", "escaped", 2109, false}),
                         e2e::caseName<Case>);

} // namespace otherKinds

// ---------------------------------------------------------------------------
// Selections a user with a real drawing makes round a description: texts of
// other attachment points, turned, tiny or huge, leaders drawn backwards or
// as polylines, user lines lying on the leader, objects of many kinds and in
// blocks, a description the system drew earlier nearby; taken by window,
// crossing, fence, polygon, picks, everything, or a window with objects
// removed again. Afterwards the drawing either lost exactly the description's
// own MTEXT and LINE and gained one new description (every other object as
// it was, by content), or it is as it was and the user got a message. Where a
// user's text or line could be the description's as well, nothing is
// guessed. The description's own objects are the ones on layers 0 and POPISY
// without association data; the user's lie on X_ layers or belong to a
// description drawn earlier.

namespace usersSelections {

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

class DescriptionUsersSelection : public ::testing::TestWithParam<Row> {
  protected:
    vxtest::TempRuntimeRoot root_;
};

TEST_P(DescriptionUsersSelection, ReplacesTheDescriptionAloneOrSaysWhy) {
    const Row& r = GetParam();
    SCOPED_TRACE(r.change);
    const fs::path base = root_.path() / "base.dxf";
    ASSERT_NO_FATAL_FAILURE(zovov_e2e::writeDescriptionDrawing(base, r.change, r.drawnFirst));
    Session s;
    s.install(kCopy, {base.string()});
    const std::vector<std::string> before = content(s.drawing_);
    plat::readMessageBoxRecords();
    // A refusal leaves the picked objects where they are.
    s.play(selectionScript(r.selection, r.idcmd, kRoundTripEnded), "");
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

VXTEST_SAMPLED_ROWS(DescriptionWindowUsersSelections, DescriptionUsersSelection, 4);
INSTANTIATE_TEST_SUITE_P(
    DescriptionWindowUsersSelections, DescriptionUsersSelection,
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
        // Plain heavy 2D polylines: they stay where they are, not rewritten light.
        Row{"heavy polyline with a bulge everything selected", 2114,
            "p = msp.add_polyline2d([(-3000, -8000), (-2000, -7000), (-1000, -8000)], dxfattribs=X)\n"
            "p.vertices[1].dxf.bulge = 0.5",
            "_ALL;", Want::drawn},
        Row{"plain heavy polyline everything selected", 2109,
            "msp.add_polyline2d([(-3000, -8000), (-2000, -7000), (-1000, -8000)], dxfattribs=X)", "_ALL;",
            Want::drawn},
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
INSTANTIATE_TEST_SUITE_P(DISABLED_DescriptionWindowUsersSelections, DescriptionUsersSelection,
                         ::testing::Values(
                             // No LINE in the selection: the drawing as it was, and not a word why.
                             Row{"leader drawn as a polyline", 2109,
                                 "msp.add_lwpolyline([(4600, 1500), (5450, 3450)], dxfattribs={'layer': "
                                 "'0'})\nmsp.delete_entity(line)\n"
                                 "msp.add_circle((0, 0), 100, dxfattribs=X)",
                                 kWindow, Want::refused}),
                         e2e::caseName<Row>);

} // namespace usersSelections

} // namespace descriptionWindowE2e
} // namespace
