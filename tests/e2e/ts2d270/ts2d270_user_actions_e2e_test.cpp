// The module's commands under what a user does at their picks, run from the
// signed command registry against the stand-in CAD: a window that catches
// more than the texts "Přidat texty" is for, a second take, Esc or an empty
// Enter at a pick started from a dialog, OK without drawing what was taken,
// and the CAD closed (it saves) after a take. Each run is compared by content
// (ezdxf, handles aside) with the drawing before and with a run that does
// the same without the extra action: the drawing holds one of the two and
// nothing else, every object the command did not consume as it was, and no
// box names a file where no file failed. The windows' objects of every kind
// on open, locked and frozen layers are placed by a seed: a sample of seeds
// in every test run, all of them with VX_FAULT_MATRIX=all.

#include "tests/e2e/ts2d270/ts2d270_session_testing.h"
#include "tests/support/row_sample.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {
namespace ts2d270UserActionsE2e {

namespace fs = std::filesystem;

using e2e::content::difference;
using e2e::content::extras;
using e2e::content::kContent;
using e2e::content::kTableHandles;
using e2e::content::lines;

using e2e::ts2d270::addRows;
using e2e::ts2d270::bubble;
using e2e::ts2d270::chevrons;
using e2e::ts2d270::namesTheFileOrStep;
using e2e::ts2d270::Outcome;
using e2e::ts2d270::shown;
using e2e::ts2d270::userPrelude;

// Around the plan's title (a TEXT at 500,6500 on POPISY), inside the window
// (200,6100)-(7800,7900) that holds no wall: one object of every kind on
// each of X_OPEN, X_LOCKED (locked) and X_FROZEN (frozen), at points the
// seed (argv[2]) chooses, some of them across the window's edge. Prints
// where the TEXT on X_OPEN stands (the one the window takes besides the
// title).
const std::string kWindowExtras = std::string(R"(
import ezdxf, random, sys
doc = ezdxf.readfile(sys.argv[1])
rnd = random.Random(int(sys.argv[2]))
msp = doc.modelspace()
for name, flags in (('X_OPEN', 0), ('X_LOCKED', 4), ('X_FROZEN', 1)):
    if name not in doc.layers:
        doc.layers.add(name).dxf.flags = flags
if 'X_TAGGED' not in doc.blocks:
    tagged = doc.blocks.new('X_TAGGED')
    tagged.add_line((0, 0), (200, 0))
    tagged.add_attdef('CISLO', (0, 50), dxfattribs={'height': 100})
def at(reach=7700):
    return (rnd.uniform(1000, reach), rnd.uniform(6300, 7700))
shown = ''
for layer in ('X_OPEN', 'X_LOCKED', 'X_FROZEN'):
    a = {'layer': layer}
    x, y = at(6500)
    msp.add_line((x, y), (x + rnd.choice([400, 1500]), y + 100), dxfattribs=a)
    x, y = at(6500)
    msp.add_lwpolyline([(x, y), (x + 300, y + 150), (x + rnd.choice([600, 1800]), y)], dxfattribs=a)
    x, y = at(6500)
    msp.add_polyline2d([(x, y), (x + 300, y - 150), (x + 600, y)], dxfattribs=a)
    msp.add_mtext(f'poznamka {layer}', dxfattribs={**a, 'char_height': 150, 'insert': at()})
    x, y = at()
    msp.add_text(f'text {layer}', dxfattribs={**a, 'height': 150, 'insert': (x, y)})
    if layer == 'X_OPEN':
        shown = f'{x!r},{y!r}'
    ref = msp.add_blockref('X_TAGGED', at(), dxfattribs=a)
    ref.add_attrib('CISLO', f'{layer}-1', (ref.dxf.insert.x, ref.dxf.insert.y + 50), dxfattribs={**a, 'height': 100})
    x, y = at(6500)
    h = msp.add_hatch(color=3, dxfattribs=a)
    h.paths.add_polyline_path([(x, y), (x + 500, y), (x + 500, y + 300)], is_closed=True)
    x, y = at(6500)
    d = msp.add_linear_dim(base=(x, y + 200), p1=(x, y), p2=(x + 800, y), dxfattribs=a)
    d.render()
)") + kTableHandles + "doc.saveas(sys.argv[1])\nprint(shown)\n";

// A second text for the rows, on the title's layer.
constexpr const char* kSecondText = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
doc.modelspace().add_text('Druh\u00fd \u0159\u00e1dek', dxfattribs={'layer': 'POPISY', 'height': 250, 'insert': (2500, 7000)})
doc.saveas(sys.argv[1])
)";

// One session: the command picked from the registry, the user's answers
// after the pick, the dialogs' script (CP1250); the drawing before it made
// by `prepare` (python on the plan; its printed output kept in `printed`).
struct Session {
    const char* command;
    std::string picks;
    std::string dialogs;
    bool closes = false; // the user closes the CAD within `picks` (it saves)
};

// `text` with every "@ROOT@" the session's runtime root (a file the user
// writes from the CAD, which a dialog's script waits for).
std::string inRoot(std::string text, const fs::path& root) {
    for (std::size_t at; (at = text.find("@ROOT@")) != std::string::npos;)
        text.replace(at, 6, root.string());
    return text;
}

Outcome run(const Session& session, const std::string& prepare, const std::string& seed,
            std::string* printed = nullptr) {
    Outcome o;
    e2e::ts2d270::Ts2dCadSession s;
    std::string user =
        inRoot(userPrelude(false) + "pick " + session.command + "\n" + session.picks, s.root_.path());
    if (!session.closes)
        user += "waitfor _.undo _end\nwaitgroups 0\nclose\n";
    [&] { ASSERT_NO_FATAL_FAILURE(s.install(user)); }();
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", s.drawing_);
    if (!prepare.empty()) {
        const std::string out = e2e::runPython({"-c", prepare, s.drawing_.string(), seed});
        if (printed)
            *printed = out.substr(0, out.find('\n'));
    }
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    s.run(inRoot(session.dialogs, s.root_.path()), "", o);
    return o;
}

std::string seen(const Outcome& o) {
    return difference(o.before, o.after) + shown(o.boxes) + e2e::faults::journalLines(o.journal);
}

// What every run holds to: no undo group left open (but in a CAD its user
// closed during the command), no wait of the user's script ended by its
// limit, the drawing before as the reference's.
void checked(const Outcome& o, const Outcome& reference, bool closes) {
    EXPECT_EQ(o.before, reference.before);
    if (!closes) {
        EXPECT_EQ(e2e::faults::groupsLeftOpen(o.journal), "0") << seen(o);
    }
    for (const auto& [kind, text] : o.journal)
        EXPECT_NE(kind, "script-timeout") << text << "\n" << seen(o);
}

// The lines of objects the command does not consume: the extras but the
// TEXT on X_OPEN, which a window around the title takes into the rows.
std::vector<std::string> kept(const std::vector<std::string>& content) {
    std::vector<std::string> out;
    for (const std::string& l : extras(content))
        if (!(l.rfind("TEXT ", 0) == 0 && l.find("layer=X_OPEN") != std::string::npos))
            out.push_back(l);
    return out;
}

// ---- "Přidat texty" with a window or a crossing over the title and objects of every kind

// The title taken with a window (or a crossing) that also catches a line, a
// polyline, a text, a note, a block with its attribute, a hatch and a
// dimension on open, locked and frozen layers: the rows are its TEXTs on
// layers not locked, and the drawing is the one a user gets by picking
// those TEXTs alone, every other object of the window as it was.
struct Window {
    unsigned seed;
    const char* how; // the selection's option: _W a window, _C a crossing
};
void PrintTo(const Window& w, std::ostream* os) {
    *os << w.how << " " << w.seed;
}

class AddTextsWindow : public ::testing::TestWithParam<Window> {};

TEST_P(AddTextsWindow, TakesTheTextsAloneAndLeavesEveryOtherObject) {
    const Window& w = GetParam();
    const std::string dialogs = "dialog 76\nclick 111\ndialog 76\nclick 110\ndialog 76\nok\n";
    const std::string place = "point 100,-2000\n";
    std::string text;
    const Outcome window =
        run({"VXPOPIS",
             std::string("string ") + w.how + "\npoint 200,6100\npoint 7800,7900\nstring\n" + place, dialogs},
            kWindowExtras, std::to_string(w.seed), &text);
    ASSERT_FALSE(text.empty());
    const Outcome alone = run({"VXPOPIS", "point 500,6500\npoint " + text + "\nstring\n" + place, dialogs},
                              kWindowExtras, std::to_string(w.seed));
    checked(window, alone, false);
    EXPECT_EQ(kept(alone.after), kept(alone.before)) << seen(alone);
    EXPECT_NE(alone.after, alone.before) << seen(alone);
    EXPECT_EQ(window.after, alone.after) << difference(alone.after, window.after) << seen(window);
    EXPECT_EQ(kept(window.after), kept(window.before)) << seen(window);
    EXPECT_TRUE(window.boxes.empty()) << seen(window);
}

std::vector<Window> windows() {
    std::vector<Window> all;
    for (unsigned seed : {20261221u, 20261222u, 20261223u})
        for (const char* how : {"_W", "_C"})
            all.push_back({seed, how});
    const char* matrix = std::getenv("VX_FAULT_MATRIX");
    if (matrix && std::string(matrix) == "all")
        return all;
    // One in a test run, chosen by VX_FAULT_SEED as the fault matrices sample theirs.
    const char* seed = std::getenv("VX_FAULT_SEED");
    std::mt19937 rnd(seed ? unsigned(std::strtoul(seed, nullptr, 10)) : 20261215u);
    return {all[rnd() % all.size()]};
}

INSTANTIATE_TEST_SUITE_P(Ts2d270UserActions, AddTextsWindow, ::testing::ValuesIn(windows()),
                         [](const auto& info) {
                             return std::string(info.param.how + 1) + std::to_string(info.param.seed);
                         });

// ---- the user's other actions, each against the run without it

// Sessions of one command that differ from a reference session by the
// user's action: each holds the reference's result, or (`unchanged`, the
// reference not run) the drawing before.
struct Variant {
    const char* action;
    Session session;
};
struct Action {
    const char* name;
    std::vector<Variant> variants;
    Session reference;
    const char* prepare = "";
    bool unchanged = false;
};
void PrintTo(const Action& a, std::ostream* os) {
    *os << a.name;
}

class UserAction : public ::testing::TestWithParam<Action> {};

TEST_P(UserAction, LeavesTheDrawingBeforeOrTheResultWithoutAWordOfFiles) {
    const Action& a = GetParam();
    std::optional<Outcome> reference;
    if (!a.unchanged) {
        reference = run(a.reference, a.prepare, "0");
        EXPECT_NE(reference->after, reference->before) << "the reference draws nothing\n" << seen(*reference);
    }
    for (const Variant& v : a.variants) {
        SCOPED_TRACE(v.action);
        const Outcome o = run(v.session, a.prepare, "0");
        const std::vector<std::string>& expected = reference ? reference->after : o.before;
        checked(o, reference ? *reference : o, v.session.closes);
        EXPECT_EQ(o.after, expected) << difference(expected, o.after) << seen(o);
        EXPECT_EQ(extras(o.after), extras(o.before)) << seen(o);
        EXPECT_FALSE(namesTheFileOrStep(o.boxes)) << seen(o);
    }
}

// The bubble's session, then "Přidat texty" in the same dialog, answered with `answer`.
Session bubbleThenAddTexts(const std::string& answer) {
    return {"VXPOPIS", std::string(bubble.okPicks) + answer,
            "dialog 76\nclick 207\nset 208 \"\xC8.&N\"\nclick 110\ndialog 77\nclick 118\n"
            "dialog 76\nclick 111\ndialog 76\nok\n"};
}

// The chevrons' dialog asked for boundary objects, answered with `answer`, then OK.
Session chevronsBoundary(const std::string& answer) {
    return {"VXSIPKY", "point 4500,-500\npoint 4500,6500\npoint 4500,-500\npoint 7500,-500\n" + answer,
            "dialog 148\nset 1019 \"SIPKY\"\nfocus 1009\nset 1009 \"5\"\nfocus 1011\nclick 207\n"
            "dialog 148\nok\n"};
}

const Action actions[] = {
    // Two takes add their rows: as one take of both texts.
    {"AddTextsTwice",
     {{"twice",
       {"VXPOPIS", "point 500,6500\nstring\npoint 2500,7000\nstring\npoint 100,-2000\n",
        "dialog 76\nclick 111\ndialog 76\nclick 111\ndialog 76\nclick 110\ndialog 76\nok\n"}}},
     {"VXPOPIS", "point 500,6500\npoint 2500,7000\nstring\npoint 100,-2000\n", addRows.okDialogs},
     kSecondText},
    // The same text taken by a second "Přidat texty": one row, as one take.
    {"TheSameTextAddedTwice",
     {{"twice",
       {"VXPOPIS", "point 500,6500\nstring\npoint 500,6500\nstring\npoint 100,-2000\n",
        "dialog 76\nclick 111\ndialog 76\nclick 111\ndialog 76\nclick 110\ndialog 76\nok\n"}}},
     {"VXPOPIS", addRows.okPicks, addRows.okDialogs}},
    // Esc or an empty Enter at the pick after a bubble was drawn: the dialog
    // comes back as it was, the bubble stays; a text taken, then OK without
    // drawing the rows: the text stays, so does the bubble.
    {"AtTheAddTextsPickAfterABubble",
     {{"Esc", bubbleThenAddTexts("waitprompt\ncancel\n")},
      {"Enter", bubbleThenAddTexts("waitprompt\nstring\n")},
      {"taken, then OK", bubbleThenAddTexts("point 500,6500\nstring\n")}},
     {"VXPOPIS", bubble.okPicks, bubble.okDialogs}},
    // Nothing picked as the chevrons' boundary: the dialog comes back and its OK draws.
    {"NothingPickedAsChevronBoundary",
     {{"Esc", chevronsBoundary("waitprompt\ncancel\n")}, {"Enter", chevronsBoundary("waitprompt\nstring\n")}},
     {"VXSIPKY", "point 4500,-500\npoint 4500,6500\npoint 4500,-500\npoint 7500,-500\n",
      "dialog 148\nset 1019 \"SIPKY\"\nfocus 1009\nset 1009 \"5\"\nfocus 1011\nok\n"}},
    // The CAD closed by its user (it saves) after a take while the dialog is
    // open again (after an angle pick he gave up with Esc): the text is still there.
    {"ClosedWhileTheDialogIsOpenAfterAddTexts",
     {{"closed",
       {"VXPOPIS", "point 500,6500\nstring\nwaitprompt\ncancel\nclose\n",
        "dialog 76\nclick 111\ndialog 76\nclick 83\ndialog 76\nwait 60000\nok\n", true}}},
     {},
     "",
     true},
};

INSTANTIATE_TEST_SUITE_P(Ts2d270UserActions, UserAction, ::testing::ValuesIn(actions),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- drawings a user has: what the command does not consume stays, and so does what it drew before

// The lines of `a` that `b` lacks (each line as often as `a` holds it more).
std::string missing(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::multiset<std::string> left(b.begin(), b.end());
    std::string out;
    for (const std::string& l : a) {
        const auto at = left.find(l);
        if (at == left.end())
            out += "  " + l + "\n";
        else
            left.erase(at);
    }
    return out;
}

// A session on a drawing `prepare` makes: the lines of the drawing before
// that hold `consumed` leave it (none where empty), every other line stays,
// and what `earlier` draws alone (the same session's parts before the
// user's action) stays too; no box names a file. Where `likeOn` is given,
// the drawing after is the one the session leaves on the drawing that
// script makes (python on the plan, "" the plan itself); where `row` is,
// the description draws a TEXT of that text (UTF-8).
struct Keep {
    const char* name;
    Session session;
    const char* prepare;
    const char* consumed = "";
    Session earlier = {};
    const char* likeOn = nullptr;
    const char* row = nullptr;
};
void PrintTo(const Keep& k, std::ostream* os) {
    *os << k.name;
}

class KeepsWhatCameBefore : public ::testing::TestWithParam<Keep> {};

TEST_P(KeepsWhatCameBefore, ErasesOnlyWhatItConsumesAndNamesNoFile) {
    const Keep& k = GetParam();
    const Outcome o = run(k.session, k.prepare, "0");
    checked(o, o, false);
    EXPECT_NE(o.after, o.before) << "nothing drawn\n" << seen(o);
    std::vector<std::string> kept, gone;
    for (const std::string& l : o.before)
        (*k.consumed && l.find(k.consumed) != std::string::npos ? gone : kept).push_back(l);
    EXPECT_EQ(missing(kept, o.after), "") << seen(o);
    for (const std::string& l : gone)
        EXPECT_EQ(std::count(o.after.begin(), o.after.end(), l), 0) << l << "\n" << seen(o);
    if (k.earlier.command) {
        const Outcome e = run(k.earlier, k.prepare, "0");
        std::vector<std::string> drawn;
        for (const std::string& l : lines(missing(e.after, e.before)))
            drawn.push_back(l.substr(2));
        EXPECT_FALSE(drawn.empty()) << seen(e);
        EXPECT_EQ(missing(drawn, o.after), "") << "drawn before in the session\n" << seen(o);
    }
    if (k.likeOn) {
        const Outcome like = run(k.session, k.likeOn, "0");
        EXPECT_EQ(o.after, like.after) << difference(like.after, o.after) << seen(o);
    }
    if (k.row) {
        const std::string drawn = missing(o.after, o.before);
        EXPECT_NE(drawn.find(std::string("text=") + k.row + " "), std::string::npos) << seen(o);
    }
    EXPECT_FALSE(namesTheFileOrStep(o.boxes)) << seen(o);
}

// The user's line on X_OPEN lying exactly where the bubble's line is drawn.
constexpr const char* kLineUnderTheBubble = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
doc.layers.add('X_OPEN')
doc.modelspace().add_line((6000, 3000), (7000, 3000), dxfattribs={'layer': 'X_OPEN'})
doc.saveas(sys.argv[1])
)";

// Two TEXTs of one text at one point.
constexpr const char* kEqualTextsAtOnePoint = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
for i in range(2):
    doc.modelspace().add_text('Dvakr\u00e1t', dxfattribs={'layer': 'POPISY', 'height': 250, 'insert': (2500, 7000)})
doc.saveas(sys.argv[1])
)";

// Beside the title: a text of control codes, Czech letters, a caret and a
// backslash, and a long one turned by 30 degrees.
constexpr const char* kOddTexts = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
m = doc.modelspace()
m.add_text('%%c100 \u00b1 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148 &N ^ \\P', dxfattribs={'layer': 'POPISY', 'height': 250, 'insert': (2500, 7000)})
m.add_text('A' * 240 + ' dlouh\u00fd', dxfattribs={'layer': 'POPISY', 'height': 250, 'insert': (2500, 7600), 'rotation': 30})
doc.saveas(sys.argv[1])
)";

// Lines on a frozen layer along both walls and across the band the chevrons fill.
constexpr const char* kFrozenLinesInTheBand = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
doc.layers.add('X_FROZEN').freeze()
for y in (0, 3000, 6000):
    doc.modelspace().add_line((5000, y), (7000, y), dxfattribs={'layer': 'X_FROZEN'})
doc.saveas(sys.argv[1])
)";

// Layer 0, the current layer, locked.
constexpr const char* kLayer0Locked = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
doc.layers.get('0').lock()
doc.saveas(sys.argv[1])
)";
// The same, with a line of the user's on layer 0 far from the plan.
constexpr const char* kLayer0LockedWithALine = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
doc.layers.get('0').lock()
doc.modelspace().add_line((30000, 30000), (31000, 30000), dxfattribs={'layer': '0'})
doc.saveas(sys.argv[1])
)";

// The title taken, then (after an Esc at the angle's pick) its layer locked
// by the user while the dialog is open; then the description drawn.
const Session kTitleLockedBeforeDrawing{
    "VXPOPIS",
    "point 500,6500\nstring\nwaitprompt\ncancel\nmenu _-LAYER;_LO;POPISY;;_DXFOUT;@ROOT@/locked.dxf;16;\n"
    "point 100,-2000\n",
    "dialog 76\nclick 111\ndialog 76\nclick 83\ndialog 76\nwaitfile @ROOT@/locked.dxf\nclick 110\n"
    "dialog 76\nok\n"};

// A layer of an odd name, with `flags` (DXF: 1 frozen, 4 locked), off or
// on, named current in the drawing's header, and a line of the user's on
// it, far from the plan, which an erase after the command must leave where
// the layer is locked or frozen again. The stand-in CAD keeps its own
// current layer (0) and does not read the header's: these rows hold that a
// command leaves the user's odd layers as they were, not what the
// exchange's POINT does on them (kLayer0Locked reaches that).
std::string currentLayer(const char* name, int flags, bool off) {
    return std::string(R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
name = ')") +
           name + R"('
layer = doc.layers.add(name)
layer.dxf.flags = )" +
           std::to_string(flags) + R"(
layer.on())" +
           (off ? "\nlayer.off()" : "") + R"(
doc.header['$CLAYER'] = name
doc.modelspace().add_line((30000, 30000), (31000, 30000), dxfattribs={'layer': name})
)" + kTableHandles +
           "doc.saveas(sys.argv[1])\n";
}
// (Python's escapes: the script goes to Python on its command line, in ASCII.)
const std::string kCzech = "\\u017dlu\\u0165ou\\u010dk\\u00fd k\\u016f\\u0148";
const std::string kLong = std::string(200, 'V') + " dlouh\\u00e1 vrstva";
const std::string kCzechLocked = currentLayer(kCzech.c_str(), 4, false),
                  kCzechOpen = currentLayer(kCzech.c_str(), 0, false);
const std::string kDashDotLockedFrozen = currentLayer("X-1.2 a", 5, false),
                  kDashDotOpen = currentLayer("X-1.2 a", 0, false);
const std::string kLongLockedOff = currentLayer(kLong.c_str(), 4, true),
                  kLongOpen = currentLayer(kLong.c_str(), 0, false);
const std::string kDashDotLockedOff = currentLayer("X-1.2 a", 4, true);
// A caret before a C (a cancel in a menu macro).
const std::string kCaretLocked = currentLayer("X^C1", 4, false), kCaretOpen = currentLayer("X^C1", 0, false);
// A comma, which -LAYER takes for the end of a name.
const std::string kCommaLocked = currentLayer("P,1 a", 4, false),
                  kCommaOpen = currentLayer("P,1 a", 0, false);

// Layer 0 locked and `more` (Python on `layer` and `msp`).
std::string layer0(const char* more) {
    return std::string(R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
layer = doc.layers.get('0')
msp = doc.modelspace()
)") + more +
           "doc.saveas(sys.argv[1])\n";
}
const std::string kLayer0LockedOff = layer0("layer.lock()\nlayer.off()\n"),
                  kLayer0LockedFrozen = layer0("layer.lock()\nlayer.freeze()\n"),
                  kLayer0LockedOffWithALine =
                      layer0("layer.lock()\nlayer.off()\n"
                             "msp.add_line((30000, 30000), (31000, 30000), dxfattribs={'layer': '0'})\n"),
                  kLayer0OpenWithALine =
                      layer0("msp.add_line((30000, 30000), (31000, 30000), dxfattribs={'layer': '0'})\n"),
                  kLayer0LockedLineUnder =
                      layer0("layer.lock()\n"
                             "msp.add_line((6000, 3000), (7000, 3000), dxfattribs={'layer': '0'})\n"),
                  kLayer0OpenLineUnder =
                      layer0("msp.add_line((6000, 3000), (7000, 3000), dxfattribs={'layer': '0'})\n");
// The user's lines on layer 0 across the pick line's middle and from its first point.
constexpr const char* kLinesAcross = "msp.add_line((6500, 2800), (6500, 3200), dxfattribs={'layer': '0'})\n"
                                     "msp.add_line((6000, 3000), (5800, 3400), dxfattribs={'layer': '0'})\n";
const std::string kLayer0LockedLinesAcross = layer0((std::string("layer.lock()\n") + kLinesAcross).c_str()),
                  kLayer0OpenLinesAcross = layer0(kLinesAcross);
// The bubble's dialog up to its OK, `then` before it.
std::string bubbleDialogs(const std::string& then) {
    return "dialog 76\nclick 207\nset 208 \"\xC8.&N\"\nclick 110\ndialog 77\nclick 118\n" + then +
           "dialog 76\nok\n";
}
// Another bubble's answers, on a line below the first one's.
constexpr const char* kSecondBubblePicks =
    "point 6000,1500\npoint 7000,1500\npoint 6500,1000\npoint 6500,2000\n";
// After the command the user's window erase over his line far from the plan; the CAD closed.
constexpr const char* kEraseTheFarLine = "waitfor _.undo _end\nwaitgroups 0\ntype "
                                         "_ERASE\\n_W\\n29000,29500\\n32000,30500\\n\\n\nclose\n";

// A description alone, then once it is over, the user's erase of his line
// on the current layer (by a window, which passes over a frozen layer).
const Session kDescription{"VXPOPIS", "point 100,-2000\n",
                           "dialog 76\nset 208 \"Prvn\xED\"\nclick 110\ndialog 76\nok\n"};
const Session kDescriptionThenErase{"VXPOPIS",
                                    "point 100,-2000\nwaitfor _.undo _end\nwaitgroups 0\ntype "
                                    "_ERASE\\n_W\\n29000,29500\\n32000,30500\\n\\n\nclose\n",
                                    "dialog 76\nset 208 \"Prvn\xED\"\nclick 110\ndialog 76\nok\n", true};
const Session kChevrons{"VXSIPKY", chevrons.okPicks, chevrons.okDialogs};

const Keep keeps[] = {
    {"BubbleOnALineOverTheUsersLine", {"VXPOPIS", bubble.okPicks, bubble.okDialogs}, kLineUnderTheBubble},
    {"TwoEqualTextsAtOnePoint",
     {"VXPOPIS", "string _W\npoint 2000,6800\npoint 7800,7900\nstring\npoint 100,-2000\n", addRows.okDialogs},
     kEqualTextsAtOnePoint,
     "Dvakr"},
    {"CodesCzechLettersALongTurnedText",
     {"VXPOPIS", "string _W\npoint 200,6100\npoint 7800,9900\nstring\npoint 100,-2000\n", addRows.okDialogs},
     kOddTexts,
     "layer=POPISY"},
    {"TitleLockedBeforeTheDescriptionIsDrawn", kTitleLockedBeforeDrawing, ""},
    // "Opakovat vkládání": the title placed twice, an Esc at the third
    // place; the title leaves once.
    {"TitleRepeatedTwiceThenEsc",
     {"VXPOPIS", "point 500,6500\nstring\npoint 100,-2000\npoint 100,-4000\nwaitprompt\ncancel\n",
      "dialog 76\nclick 111\ndialog 76\ncheck 90 1\nclick 110\ndialog 76\nok\n"},
     "",
     "layer=POPISY"},
    {"ChevronsOverLinesOnAFrozenLayer",
     {"VXSIPKY", chevrons.okPicks, chevrons.okDialogs},
     kFrozenLinesInTheBand},
    // As on the plan, layer 0 (the current layer) locked.
    {"ChevronsWithLayer0Locked",
     {"VXSIPKY", chevrons.okPicks, chevrons.okDialogs},
     kLayer0Locked,
     "",
     {},
     ""},
    // A description alone: the exchange's helper POINT, drawn on the locked
    // layer, leaves again as on the plan.
    {"DescriptionWithLayer0Locked",
     {"VXPOPIS", "point 100,-2000\n", "dialog 76\nset 208 \"Prvn\xED\"\nclick 110\ndialog 76\nok\n"},
     kLayer0Locked,
     "",
     {},
     ""},
    // A layer of an odd name, the header's current one, locked (frozen,
    // off too): the drawing ends as with the layer open.
    {"DescriptionOnALockedCzechLayer", kDescription, kCzechLocked.c_str(), "", {}, kCzechOpen.c_str()},
    {"DescriptionOnALockedFrozenDashDotLayer",
     kDescription,
     kDashDotLockedFrozen.c_str(),
     "",
     {},
     kDashDotOpen.c_str()},
    {"DescriptionOnALockedOffLongLayer", kDescription, kLongLockedOff.c_str(), "", {}, kLongOpen.c_str()},
    {"DescriptionOnALockedOffDashDotLayer",
     kDescription,
     kDashDotLockedOff.c_str(),
     "",
     {},
     kDashDotOpen.c_str()},
    {"ChevronsOnALockedCzechLayer", kChevrons, kCzechLocked.c_str(), "", {}, kCzechOpen.c_str()},
    {"ChevronsOnALockedFrozenDashDotLayer",
     kChevrons,
     kDashDotLockedFrozen.c_str(),
     "",
     {},
     kDashDotOpen.c_str()},
    {"DescriptionOnALockedCommaLayer", kDescription, kCommaLocked.c_str(), "", {}, kCommaOpen.c_str()},
    {"ChevronsOnALockedCommaLayer", kChevrons, kCommaLocked.c_str(), "", {}, kCommaOpen.c_str()},
    {"DescriptionOnALockedCaretLayer", kDescription, kCaretLocked.c_str(), "", {}, kCaretOpen.c_str()},
    {"AddRowsOnALockedCommaLayer",
     {"VXPOPIS", addRows.okPicks, addRows.okDialogs},
     kCommaLocked.c_str(),
     "layer=POPISY",
     {},
     kCommaOpen.c_str()},
    // Locked and frozen again after the command: the user's erase leaves his line.
    {"TheCzechLayerLockedAgain", kDescriptionThenErase, kCzechLocked.c_str()},
    {"TheDashDotLayerLockedAndFrozenAgain", kDescriptionThenErase, kDashDotLockedFrozen.c_str()},
    {"TheCommaLayerLockedAgain", kDescriptionThenErase, kCommaLocked.c_str()},
    // Layer 0 locked: the bubble's line drawn there for its picks leaves again (its layer unlocked for the
    // erase alone), also after a description drawn before in the same dialog; locked again, the user's
    // erase after the command leaves his line on it.
    {"BubbleOnALineWithLayer0Locked", {"VXPOPIS", bubble.okPicks, bubble.okDialogs}, kLayer0Locked},
    {"DescriptionThenBubbleOnALineWithLayer0Locked",
     {"VXPOPIS", std::string("point 100,-2000\n") + bubble.okPicks,
      "dialog 76\nset 208 \"Prvn\xED\"\nclick 110\ndialog 76\nclick 207\nset 208 \"\xC8.&N\"\nclick 110\n"
      "dialog 77\nclick 118\ndialog 76\nok\n"},
     kLayer0Locked,
     "",
     {"VXPOPIS", "point 100,-2000\n", "dialog 76\nset 208 \"Prvn\xED\"\nclick 110\ndialog 76\nok\n"}},
    {"Layer0LockedAgainAfterTheBubble",
     {"VXPOPIS",
      std::string(bubble.okPicks) +
          "waitfor _.undo _end\nwaitgroups 0\ntype _ERASE\\n_W\\n29000,29500\\n32000,30500\\n\\n\nclose\n",
      bubble.okDialogs, true},
     kLayer0LockedWithALine},
    // The bubble with layer 0 locked ends as on the open plan: its pick line gone.
    {"BubbleWithLayer0LockedAsOnTheOpenPlan",
     {"VXPOPIS", bubble.okPicks, bubble.okDialogs},
     kLayer0Locked,
     "",
     {},
     ""},
    {"BubbleWithLayer0LockedAndOff",
     {"VXPOPIS", bubble.okPicks, bubble.okDialogs},
     kLayer0LockedOff.c_str(),
     "",
     {},
     ""},
    {"BubbleWithLayer0LockedAndFrozen",
     {"VXPOPIS", bubble.okPicks, bubble.okDialogs},
     kLayer0LockedFrozen.c_str(),
     "",
     {},
     ""},
    {"Layer0LockedAndOffAgainAfterTheBubble",
     {"VXPOPIS", std::string(bubble.okPicks) + kEraseTheFarLine, bubble.okDialogs, true},
     kLayer0LockedOffWithALine.c_str()},
    // Esc at the crossing's first and at its second point, the line drawn; then the bubble drawn again.
    {"EscAtTheCrossingsFirstPointWithLayer0Locked",
     {"VXPOPIS", std::string("point 6000,3000\npoint 7000,3000\nwaitprompt\ncancel\n") + bubble.okPicks,
      bubbleDialogs("dialog 76\nclick 110\ndialog 77\nclick 118\n")},
     kLayer0Locked,
     "",
     {},
     ""},
    {"EscAtTheCrossingsSecondPointWithLayer0Locked",
     {"VXPOPIS",
      std::string("point 6000,3000\npoint 7000,3000\npoint 6500,2500\nwaitprompt\ncancel\n") + bubble.okPicks,
      bubbleDialogs("dialog 76\nclick 110\ndialog 77\nclick 118\n")},
     kLayer0Locked,
     "",
     {},
     ""},
    // "Opakovat vkládání": a second bubble, an Esc at the third line's first point.
    {"BubbleRepeatedWithLayer0Locked",
     {"VXPOPIS", std::string(bubble.okPicks) + kSecondBubblePicks + "waitprompt\ncancel\n",
      "dialog 76\nclick 207\nset 208 \"\xC8.&N\"\ncheck 90 1\nclick 110\ndialog 77\nclick 118\ndialog "
      "76\nok\n"},
     kLayer0Locked,
     "",
     {},
     ""},
    {"TwoBubblesInOneDialogWithLayer0Locked",
     {"VXPOPIS", std::string(bubble.okPicks) + kSecondBubblePicks,
      bubbleDialogs("dialog 76\nclick 110\ndialog 77\nclick 118\n")},
     kLayer0Locked,
     "",
     {},
     ""},
    // The user's own line on the locked layer 0 where the pick line goes: it stays, as on the open layer.
    {"UsersLineUnderTheBubbleOnTheLockedLayer0",
     {"VXPOPIS", bubble.okPicks, bubble.okDialogs},
     kLayer0LockedLineUnder.c_str(),
     "",
     {},
     kLayer0OpenLineUnder.c_str()},
    {"UsersLinesAcrossThePickLineOnTheLockedLayer0",
     {"VXPOPIS", bubble.okPicks, bubble.okDialogs},
     kLayer0LockedLinesAcross.c_str(),
     "",
     {},
     kLayer0OpenLinesAcross.c_str()},
    // Layer 0 open; the user locks it while the dialog is open (after an Esc at the angle's pick), then
    // the bubble: locked as he left it, his erase after the command leaves his line.
    {"Layer0LockedByTheUserInTheDialogStaysLocked",
     {"VXPOPIS",
      std::string("waitprompt\ncancel\nmenu _-LAYER;_LO;0;;_DXFOUT;@ROOT@/locked.dxf;16;\n") +
          bubble.okPicks + kEraseTheFarLine,
      "dialog 76\nclick 83\ndialog 76\nwaitfile @ROOT@/locked.dxf\nclick 207\nset 208 \"\xC8.&N\"\nclick "
      "110\n"
      "dialog 77\nclick 118\ndialog 76\nok\n",
      true},
     kLayer0OpenWithALine.c_str()},
    // Layer 0 locked; the user unlocks it in the dialog, then the bubble: open as he left it, his erase after
    // the command takes his line.
    {"Layer0UnlockedByTheUserInTheDialogStaysOpen",
     {"VXPOPIS",
      std::string("waitprompt\ncancel\nmenu _-LAYER;_U;0;;_DXFOUT;@ROOT@/unlocked.dxf;16;\n") +
          bubble.okPicks + kEraseTheFarLine,
      "dialog 76\nclick 83\ndialog 76\nwaitfile @ROOT@/unlocked.dxf\nclick 207\nset 208 \"\xC8.&N\"\n"
      "click 110\ndialog 77\nclick 118\ndialog 76\nok\n",
      true},
     kLayer0LockedWithALine,
     "start=(30000.0000,30000.0000"},
};

VXTEST_SAMPLED_ROWS(Ts2d270UserActions, KeepsWhatCameBefore, 5);
INSTANTIATE_TEST_SUITE_P(Ts2d270UserActions, KeepsWhatCameBefore, ::testing::ValuesIn(keeps),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace ts2d270UserActionsE2e
} // namespace
