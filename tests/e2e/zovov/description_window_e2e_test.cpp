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
constexpr const char* kCopy = "import shutil, sys\nshutil.copyfile(sys.argv[3], sys.argv[2])\n";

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
        // Storno of a draw command gives the picked objects back by the CAD's
        // undo of phase 1; the edit's refusal hands them back as its output.
        const std::string ended = c.ok || c.idcmd == 2110 ? kRoundTripEnded : "waitfor _u\\n\n";
        s.play(selectionScript(kWindow, c.idcmd, ended), c.dialogs);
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
    Outcome run(const fs::path& base, const std::vector<std::string>& prepare, const std::string& selection,
                bool drawn) {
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
        s.play(selectionScript(selection, GetParam().idcmd, drawn ? kRoundTripEnded : "waitfor _u\\n\n"), "");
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
    const Outcome o = run(base, c.prepare, c.selection, c.drawn);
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
    const Outcome bare = run(base, {}, kTextAndLine, true);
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
    e2e::runPython({"-c", zovov_e2e::kMakeDrawing,
                    (vxtest::sourceDir() / "data" / "drawings" / "plan.dxf").string(), base.string()});
    // The edit works on a description the combined leader drew first.
    const bool drawnFirst = c.idcmd == 2110;
    e2e::runPython({"-c", kChangeDescription, base.string(), drawnFirst ? "pass" : c.change, "bare"});
    if (drawnFirst) {
        Session first;
        first.install(kCopy, {base.string()});
        first.play(selectionScript("5500,3500;5025,2475;", 2109, kRoundTripEnded), "");
        fs::copy_file(first.drawing_, base, fs::copy_options::overwrite_existing);
        e2e::runPython({"-c", kChangeDescription, base.string(), c.change, "drawn"});
    }
    Session s;
    s.install(kCopy, {base.string()});
    const std::vector<std::string> before = content(s.drawing_);
    plat::readMessageBoxRecords();
    s.play(selectionScript(c.selection, c.idcmd, c.drawn ? kRoundTripEnded : "waitfor _u\\n\n"), "");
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

} // namespace descriptionWindowE2e
} // namespace
