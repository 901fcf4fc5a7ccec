// Position bubbles end to end: the outside test host picks objects in the
// stand-in CAD and calls the module's export `Bubliny` by name for each of
// the six bubble types, their dialogs played by a dialog script; the drawing
// the CAD saves is read back by ezdxf.

#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/user_actions/user_actions_testing.h"
#include "tests/outside_host/outside_host_session_testing.h"

#include <algorithm>

namespace {

namespace fs = std::filesystem;

// Two POINTs, two leader lines and two pairs of lines to set a bubble onto
// (the first line of a pair ends 20 below the second, which runs across it),
// in a drawing that defines the number blocks as a user's drawing does: a
// circle, the numbers and the hidden attributes the bubbles carry.
const char* drawingScript = R"(import ezdxf,sys
doc=ezdxf.new('R2010')
for name,numbers in (('vxposition3',['NUM1']),('vxposition4',['NUM1','NUM2'])):
    b=doc.blocks.new(name)
    b.add_circle((0,0),5)
    for i,tag in enumerate(numbers):
        b.add_attdef(tag,(0,-2.5*i),dxfattribs={'height':2.5})
    for k in range(5):
        b.add_attdef('a%d'%k,(0,0),dxfattribs={'height':2.5,'flags':1})
msp=doc.modelspace()
msp.add_point((100,100))
msp.add_point((100,200))
msp.add_line((0,0),(50,50))
msp.add_line((0,300),(50,250))
msp.add_line((300,0),(300,40))
msp.add_line((250,60),(350,60))
msp.add_line((500,0),(500,40))
msp.add_line((450,60),(550,60))
doc.saveas(sys.argv[1])
)";

// Each bubble: what is picked, the call, and the texts typed into its dialog.
struct Bubble {
    std::vector<std::string> picks;
    int type;
    int dialog;
    std::string texts;
};

// Nothing picked, or the picks taken out of the drawing as a CAD-resident
// host takes the objects a bubble replaces: the LINE that becomes a LEADER
// (types 3, 4), the LINE that is cut open (types 5, 6; the line pointing at
// it stays). A POINT is replaced by nothing and stays.
enum class Picks { none, taken };

// What ezdxf reads of the bubbles: each INSERT with its block, layer, colour,
// numbers, attribute count and association application; how many distinct
// association ids; the LEADERs; the LINEs of the cut bubbles; the blocks.
const char* bubbleSummary = R"(
ids=[]
for e in msp.query('INSERT'):
    app=[a for a in ('VX_ASSOCDESC','VX_ASSOCDESC1') if e.has_xdata(a)]
    nums=','.join(a.dxf.tag+'='+a.dxf.text for a in e.attribs if a.dxf.tag.startswith('NUM'))
    print(e.dxf.name, e.dxf.layer, e.dxf.color, nums, len(e.attribs), app)
    if app: ids.append(e.get_xdata(app[0])[1].value)
print('ids', len(ids), len(set(ids)))
leaders=msp.query('LEADER')
print('LEADER', len(leaders), [len(l.vertices) for l in leaders], all(l.has_xdata('VX_ASSOCDESC') for l in leaders))
lines=[l for l in msp.query('LINE') if l.has_xdata('VX_ASSOCDESC1')]
print('LINE', len(msp.query('LINE')), sorted((round(l.dxf.start.x), round(l.dxf.end.x)) for l in lines))
print('blocks', 'vxposition3' in doc.blocks, 'vxposition4' in doc.blocks)
)";

const char* bubbleInserts = "vxposition3 VXBUBLINY 3 NUM1=1 6 ['VX_ASSOCDESC1']\n"
                            "vxposition4 VXBUBLINY 3 NUM1=2,NUM2=3 7 ['VX_ASSOCDESC1']\n"
                            "vxposition3 VXBUBLINY 3 NUM1=4 6 ['VX_ASSOCDESC']\n"
                            "vxposition4 VXBUBLINY 3 NUM1=5,NUM2=6 7 ['VX_ASSOCDESC']\n"
                            "vxposition3 VXBUBLINY 3 NUM1=7 6 ['VX_ASSOCDESC1']\n"
                            "vxposition4 VXBUBLINY 3 NUM1=8,NUM2=9 7 ['VX_ASSOCDESC1']\n";

// Runs the six bubbles, each after its picks (none: nothing is picked), and
// gives the saved drawing; the results must say every call drew its bubble.
fs::path runBubbles(const fs::path& folder, Picks picks) {
    const fs::path drawing = folder / "bubbles.dxf";
    std::string out;
    EXPECT_EQ(vxtest::runProgram({"/usr/bin/python3", "-c", drawingScript, drawing.string()}, &out), 0)
        << out;

    const Bubble bubbles[] = {
        {{"100,100"}, 1, 133, "set 1018 \"1\"\n"},
        {{"100,200"}, 2, 133, "set 1018 \"2\"\nset 1024 \"3\"\n"},
        {{"25,25"}, 3, 130, "set 1018 \"4\"\n"},
        {{"25,275"}, 4, 130, "set 1018 \"5\"\nset 1024 \"6\"\n"},
        {{"300,20", "330,60"}, 5, 133, "set 1018 \"7\"\n"},
        {{"500,20", "530,60"}, 6, 133, "set 1018 \"8\"\nset 1024 \"9\"\n"},
    };
    std::vector<std::string> calls, want;
    std::string user, dialogs;
    for (const Bubble& b : bubbles) {
        if (picks != Picks::none) {
            for (size_t i = 0; i < b.picks.size(); ++i) {
                calls.push_back(i == 0 ? "select 2 0" : "select 2 2");
                // The pick, then Enter: a pause in SELECT lasts until the selection ends.
                user += "point " + b.picks[i] + "\nstring\n";
                want.push_back("select 5100");
            }
            // Mode 4 exports the selection and erases it; mode 3 leaves it.
            const bool leaderLine = b.type == 3 || b.type == 4;
            calls.push_back(picks == Picks::taken && leaderLine ? "select 0 4" : "select 0 3");
            want.push_back("select 5100");
            if (picks == Picks::taken && b.type >= 5) {
                calls.push_back("erase " + b.picks[1]);
                want.push_back("erase 5100");
            }
        }
        calls.push_back("call Bubliny 1000 1 3 VXBUBLINY_ZOVOV Standard " + std::to_string(b.type));
        want.push_back("Bubliny 1");
        dialogs += "dialog " + std::to_string(b.dialog) + "\n" + b.texts + "ok\n";
    }
    want.push_back("done");
    const fs::path dialogScript = folder / "bubble_dialogs.txt";
    e2e::writeFile(dialogScript, dialogs);
    outside::Options o;
    o.drawing = drawing;
    o.environment = {"VORNEX_DIALOG_SCRIPT=" + dialogScript.string()};
    auto run = outside::run(calls, user, o);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::string story;
    for (const char* kind : {"cmd", "user", "error", "script-timeout"})
        for (const std::string& line : run.journal(kind))
            story += std::string(kind) + ": " + line + "\n";
    EXPECT_EQ(run.results, want) << run.output << story;
    return run.drawing;
}

TEST(BubbleEndToEnd, WithNothingPickedEveryTypeStillLandsAtTheOrigin) {
    vxtest::TempRuntimeRoot root;
    const fs::path drawing = runBubbles(root.path(), Picks::none);
    // No labelled object: every bubble carries the same empty id, the cut
    // lines run from the origin to the rims and on.
    EXPECT_EQ(outside::ezdxf(drawing, bubbleSummary), std::string(bubbleInserts) +
                                                          "ids 6 1\n"
                                                          "LEADER 2 [3, 3] True\n"
                                                          "LINE 10 [(0, 5), (0, 5), (5, 0), (5, 0)]\n"
                                                          "blocks True True\n");
    EXPECT_EQ(outside::ezdxf(drawing, "print(repr(msp.query('INSERT')[0].get_xdata('VX_ASSOCDESC1')))"),
              "[DXFTag(1002, '{'), DXFTag(1000, ''), DXFTag(1002, '}')]\n");
    EXPECT_EQ(outside::ezdxfAudit(drawing), "");
}

// What remains of the labelled objects, and the bubbles' attributes read
// against their blocks' attribute definitions.
const char* labelledSummary = R"(
print('POINT', sorted((round(p.dxf.location.x), round(p.dxf.location.y)) for p in msp.query('POINT')))
plain=[l for l in msp.query('LINE') if not l.has_xdata('VX_ASSOCDESC1')]
print('plain LINE', sorted(((round(l.dxf.start.x), round(l.dxf.start.y)), (round(l.dxf.end.x), round(l.dxf.end.y))) for l in plain))
print('LEADER from', sorted((round(l.vertices[0][0]), round(l.vertices[0][1])) for l in msp.query('LEADER')))
for e in msp.query('INSERT'):
    defs=[a.dxf.tag for a in doc.blocks[e.dxf.name].query('ATTDEF')]
    print(e.dxf.name, [a.dxf.tag for a in e.attribs] == defs, len(doc.blocks[e.dxf.name].query('CIRCLE')))
)";

TEST(BubbleEndToEnd, EachTypeLabelsThePickedObjectsTakenFromTheDrawing) {
    vxtest::TempRuntimeRoot root;
    const fs::path drawing = runBubbles(root.path(), Picks::taken);
    // Inside the companion every bubble gets an id of its own; the cut
    // bubbles open their second lines around the circle (D 10 at the foot).
    EXPECT_EQ(outside::ezdxf(drawing, bubbleSummary),
              std::string(bubbleInserts) + "ids 6 6\n"
                                           "LEADER 2 [3, 3] True\n"
                                           "LINE 6 [(250, 295), (305, 350), (450, 495), (505, 550)]\n"
                                           "blocks True True\n");
    // The POINTs stay; the leader lines are gone, their LEADERs start where
    // they started; of each cut pair only the line pointing at it is whole.
    EXPECT_EQ(outside::ezdxf(drawing, labelledSummary),
              "POINT [(100, 100), (100, 200)]\n"
              "plain LINE [((300, 0), (300, 40)), ((500, 0), (500, 40))]\n"
              "LEADER from [(0, 0), (0, 300)]\n"
              "vxposition3 True 1\nvxposition4 True 1\nvxposition3 True 1\n"
              "vxposition4 True 1\nvxposition3 True 1\nvxposition4 True 1\n");
    // Where the bubbles stand: at the POINTs, right of the leader ends (shape
    // 1, L 10, D 10), at the feet of the perpendiculars.
    EXPECT_EQ(outside::ezdxf(
                  drawing, "print([tuple(round(v) for v in e.dxf.insert)[:2] for e in msp.query('INSERT')])"),
              "[(100, 100), (100, 200), (65, 50), (65, 250), (300, 60), (500, 60)]\n");
    EXPECT_EQ(outside::ezdxfAudit(drawing), "");
}

// A window that catches the leader line and objects of every kind besides
// (six, seeded, on an open and a locked layer, blocks with attributes among
// them), handed over as the host chooses: taken out of the drawing (mode 4)
// or left in it (mode 3). The leader bubble replaces the last LINE picked,
// the leader line drawn last; every other object stays as it was, whether
// the host took it or not, and after Storno the drawing is as before, all
// compared by content (ezdxf, handles aside).
TEST(BubbleEndToEnd, AWindowsOtherObjectsStayAsTheyWere) {
    struct Row {
        const char* name;
        const char* handOver; // the host's select after the pick
        bool drawn;           // OK, else Storno
        bool lineStays;       // a host that did not take the leader line leaves it
    } rows[] = {
        {"taken, OK", "select 0 4", true, false},
        {"taken, Storno", "select 0 4", false, false},
        {"left, OK", "select 0 3", true, true},
    };
    // The number blocks, the objects besides, then the leader line.
    const std::string blocks = R"(import ezdxf,sys
doc=ezdxf.new('R2010')
for name,numbers in (('vxposition3',['NUM1']),('vxposition4',['NUM1','NUM2'])):
    b=doc.blocks.new(name)
    b.add_circle((0,0),5)
    for i,tag in enumerate(numbers):
        b.add_attdef(tag,(0,-2.5*i),dxfattribs={'height':2.5})
    for k in range(5):
        b.add_attdef('a%d'%k,(0,0),dxfattribs={'height':2.5,'flags':1})
doc.saveas(sys.argv[1])
)";
    const std::string leaderLine = "import ezdxf,sys\n"
                                   "doc=ezdxf.readfile(sys.argv[1])\n"
                                   "doc.modelspace().add_line((0,0),(50,50))\n"
                                   "doc.saveas(sys.argv[1])\n";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        vxtest::TempRuntimeRoot root;
        const fs::path drawing = root.path() / "window.dxf";
        e2e::runPython({"-c", blocks, drawing.string()});
        e2e::runPython({"-c", e2e::content::kAddExtras, drawing.string(), "20261215", "6"});
        e2e::runPython({"-c", leaderLine, drawing.string()});
        const std::vector<std::string> before =
            e2e::content::lines(e2e::runPython({"-c", e2e::content::kContent, drawing.string()}));
        const fs::path dialogScript = root.path() / "bubble_dialogs.txt";
        e2e::writeFile(dialogScript,
                       std::string("dialog 130\nset 1018 \"4\"\n") + (r.drawn ? "ok\n" : "cancel\n"));
        outside::Options o;
        o.drawing = drawing;
        o.environment = {"VORNEX_DIALOG_SCRIPT=" + dialogScript.string()};
        auto run =
            outside::run({"select 2 0", r.handOver, "call Bubliny 1000 1 3 VXBUBLINY_ZOVOV Standard 3"},
                         "string _W\npoint -21000,-21000\npoint 21000,21000\nstring\n", o);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.results, (std::vector<std::string>{"select 5100", "select 5100",
                                                         r.drawn ? "Bubliny 1" : "Bubliny 0", "done"}))
            << run.output;
        const std::vector<std::string> after =
            e2e::content::lines(e2e::runPython({"-c", e2e::content::kContent, run.drawing.string()}));
        EXPECT_EQ(e2e::content::extras(after), e2e::content::extras(before))
            << e2e::content::difference(before, after);
        // What is not on the added objects' layers: the leader line, and what the bubble drew.
        std::vector<std::string> own, ownBefore;
        for (const std::string& l : after)
            if (l.find("layer=X_") == std::string::npos)
                own.push_back(l);
        for (const std::string& l : before)
            if (l.find("layer=X_") == std::string::npos)
                ownBefore.push_back(l);
        if (!r.drawn) {
            EXPECT_EQ(after, before) << e2e::content::difference(before, after);
            continue;
        }
        ASSERT_EQ(ownBefore.size(), 1u);
        std::size_t lines = 0, leaders = 0, bubbles = 0;
        for (const std::string& l : own) {
            lines += l == ownBefore[0];
            leaders += l.rfind("LEADER ", 0) == 0;
            bubbles += l.rfind("INSERT ", 0) == 0 && l.find("layer=VXBUBLINY") != std::string::npos;
        }
        EXPECT_EQ(lines, r.lineStays ? 1u : 0u) << e2e::content::difference(before, after);
        EXPECT_EQ(leaders, 1u);
        EXPECT_EQ(bubbles, 1u);
        EXPECT_EQ(own.size(), lines + leaders + bubbles) << e2e::content::difference(before, after);
        EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
    }
}

// The window of the user-action matrix's host bubble: the leader line, then
// objects of every kind (a heavy POLYLINE, a block with an attribute, HATCH,
// DIMENSION, ...) on an open, a locked and a frozen layer around it, caught
// by a crossing and the line picked once more; the host hands them over and
// calls the bubble, which the user answers with OK or Storno. Gives each
// model-space object of the drawing before and after as "handle TYPE layer".
struct WindowRun {
    std::vector<std::string> before, after;
};

WindowRun windowAroundTheLine(const char* handOver, bool drawn) {
    const char* const blocksAndLine = R"(import ezdxf,sys
doc=ezdxf.new('R2010')
for name,numbers in (('vxposition3',['NUM1']),('vxposition4',['NUM1','NUM2'])):
    b=doc.blocks.new(name)
    b.add_circle((0,0),5)
    for i,tag in enumerate(numbers):
        b.add_attdef(tag,(0,-2.5*i),dxfattribs={'height':2.5})
    for k in range(5):
        b.add_attdef('a%d'%k,(0,0),dxfattribs={'height':2.5,'flags':1})
doc.modelspace().add_line((0,0),(50,50))
doc.saveas(sys.argv[1])
)";
    const char* const objects = "import ezdxf,sys\n"
                                "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
                                "    print(e.dxf.handle, e.dxftype(), e.dxf.layer)\n";
    WindowRun out;
    vxtest::TempRuntimeRoot root;
    const fs::path drawing = root.path() / "window.dxf";
    e2e::runPython({"-c", blocksAndLine, drawing.string()});
    e2e::runPython(
        {"-c", e2e::userActions::kAddObjects, drawing.string(), "20270114", "-20", "-20", "70", "70", "W"});
    out.before = e2e::content::lines(e2e::runPython({"-c", objects, drawing.string()}));
    const fs::path dialogScript = root.path() / "bubble_dialogs.txt";
    e2e::writeFile(dialogScript, std::string("dialog 130\nset 1018 \"4\"\n") + (drawn ? "ok\n" : "cancel\n"));
    outside::Options o;
    o.drawing = drawing;
    o.environment = {"VORNEX_DIALOG_SCRIPT=" + dialogScript.string()};
    auto run = outside::run({"select 2 0", handOver, "call Bubliny 1000 1 3 VXBUBLINY_ZOVOV Standard 3"},
                            "string _C\nstring -20,-20\nstring 70,70\npoint 25,25\nstring\n", o);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"select 5100", "select 5100",
                                                     drawn ? "Bubliny 1" : "Bubliny 0", "done"}))
        << run.output;
    out.after = e2e::content::lines(e2e::runPython({"-c", objects, run.drawing.string()}));
    return out;
}

// The objects of `a` that `b` lacks.
std::vector<std::string> missing(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> out;
    for (const std::string& l : a)
        if (std::find(b.begin(), b.end(), l) == b.end())
            out.push_back(l);
    return out;
}

std::string listed(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& l : v)
        out += "  " + l + "\n";
    return out;
}

// A host that keeps its pick in the drawing (mode 3): the bubble erases
// nothing; every object the window caught is still the object it was.
TEST(BubbleEndToEnd, AWindowTheHostLeavesKeepsEveryObjectItWas) {
    const WindowRun r = windowAroundTheLine("select 0 3", true);
    EXPECT_EQ(missing(r.before, r.after), std::vector<std::string>{}) << "after:\n" << listed(r.after);
    // Drawn besides: the LEADER and the bubble.
    std::vector<std::string> drawn;
    for (const std::string& l : missing(r.after, r.before))
        drawn.push_back(l.substr(l.find(' ') + 1));
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<std::string>{"INSERT VXBUBLINY", "LEADER VXBUBLINY"}));
}

// A host that takes its pick (mode 4): nothing leaves the drawing before the
// bubble's answer. After OK the bubble's output takes the place of the LINE
// it stands on (the last one caught, the window's own) alone, after Storno of
// none; every other object is still the object it was, under its handle.
TEST(BubbleEndToEnd, AWindowTheHostTakesKeepsEveryObjectButTheLineItWas) {
    for (bool drawn : {true, false}) {
        SCOPED_TRACE(drawn ? "OK" : "Storno");
        const WindowRun r = windowAroundTheLine("select 0 4", drawn);
        // After OK one LINE may be gone: the line the bubble stands on.
        std::vector<std::string> gone = missing(r.before, r.after);
        if (drawn && gone.size() == 1 && gone[0].find(" LINE ") != std::string::npos)
            gone.clear();
        EXPECT_EQ(gone, std::vector<std::string>{}) << "after:\n" << listed(r.after);
    }
}

} // namespace
