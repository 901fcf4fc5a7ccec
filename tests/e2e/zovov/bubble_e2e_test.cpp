// Position bubbles end to end: the outside test host picks objects in the
// stand-in CAD and calls the module's export `Bubliny` by name for each of
// the six bubble types, their dialogs played by a dialog script; the drawing
// the CAD saves is read back by ezdxf.

#include "platform/msgbox/msgbox.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1250.h"
#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/spoiled_work_folder_testing.h"
#include "tests/e2e/user_actions/user_actions_testing.h"
#include "tests/outside_host/outside_host_session_testing.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A new drawing (`doc`) that defines the number blocks as a user's drawing
// does: a circle, the numbers and the hidden attributes the bubbles carry.
const std::string kNumberBlocks = R"(import ezdxf,sys
doc=ezdxf.new('R2010')
for name,numbers in (('vxposition3',['NUM1']),('vxposition4',['NUM1','NUM2'])):
    b=doc.blocks.new(name)
    b.add_circle((0,0),5)
    for i,tag_ in enumerate(numbers):
        b.add_attdef(tag_,(0,-2.5*i),dxfattribs={'height':2.5})
    for k in range(5):
        b.add_attdef('a%d'%k,(0,0),dxfattribs={'height':2.5,'flags':1})
)";

// Two POINTs, two leader lines and two pairs of lines to set a bubble onto
// (the first line of a pair ends 20 below the second, which runs across it),
// in a drawing with the number blocks.
const std::string drawingScript = kNumberBlocks + R"(msp=doc.modelspace()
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
// gives the saved drawing; the results must say every call drew its bubble
// (with nothing picked: that every call was refused before its dialog).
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
        want.push_back(picks == Picks::none ? "Bubliny 0" : "Bubliny 1");
        if (picks != Picks::none)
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

// Nothing picked: no type has what it stands on, so each is refused as a
// wrong pick and no bubble lands at the origin labelling nothing.
TEST(BubbleEndToEnd, WithNothingPickedEveryTypeIsRefused) {
    vxtest::TempRuntimeRoot root;
    plat::readMessageBoxRecords();
    const fs::path drawing = runBubbles(root.path(), Picks::none);
    // The drawing's own six lines and number blocks, nothing added.
    EXPECT_EQ(outside::ezdxf(drawing, bubbleSummary), "ids 0 0\n"
                                                      "LEADER 0 [] True\n"
                                                      "LINE 6 []\n"
                                                      "blocks True True\n");
    std::vector<std::string> boxes;
    for (const auto& box : plat::readMessageBoxRecords())
        boxes.push_back(box.text);
    EXPECT_EQ(boxes, std::vector<std::string>(6, plat::text::cp1250ToUtf8("Nespr\xe1vn\xe9 zad\xe1n\xed.")));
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
    const std::string blocks = kNumberBlocks + R"(doc.saveas(sys.argv[1])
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
    const std::string blocksAndLine = kNumberBlocks + R"(doc.modelspace().add_line((0,0),(50,50))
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

// ---- Takes an outside host makes that the tables above do not

// A drawing round what a bubble stands on: a POINT (P), the leader line L
// from (0,0) to (50,50), a pair to cut (A pointing at B, which runs across
// it), the number blocks, and seeded objects far off. A row's own Python
// adds to it (`msp`, `doc`; `tag(name, entity)` names what a row expects to
// go) before the seeded objects.
const std::string takeDrawing = kNumberBlocks + R"(msp=doc.modelspace()
def tag(name,e):
    print('TAG',name,e.dxf.handle)
tag('P',msp.add_point((100,100)))
tag('A',msp.add_line((300,0),(300,40)))
tag('B',msp.add_line((250,60),(350,60)))
exec(sys.argv[2])
tag('L',msp.add_line((0,0),(50,50),dxfattribs={'layer':sys.argv[3]}))
exec(sys.argv[4])
doc.saveas(sys.argv[1])
)";

// Every model-space object as "handle content", then the drawing's groups.
std::string contentByHandle() {
    std::string s = e2e::content::kContent;
    s = s.substr(0, s.rfind("for line in sorted"));
    return s + "for e in doc.modelspace():\n    print(e.dxf.handle, content(e))\n"
               "d=doc.rootdict.get('ACAD_GROUP')\n"
               "print('GROUPS', sorted(n for n, g in doc.groups), len(d) if d is not None else 0)\n";
}

struct TakeRow {
    const char* name;
    std::string before; // Python run before the leader line is drawn
    const char* layer;  // the leader line's layer ("LOCKED" is locked)
    std::string after;  // Python run after it
    std::vector<std::string> calls;
    std::string user;    // the CAD user's script
    std::string dialogs; // the bubble dialog's script
    std::vector<std::pair<std::string, std::string>> cadSettings;
    // Outcomes the row accepts: "before", or "drawn:" and the tags of what
    // the bubble replaces ("drawn:L"); each a drawing judged by handle.
    std::vector<std::string> outcomes;
    // A command of the clean run the CAD refuses: the n-th whose text holds this.
    std::string refuse;
    int refuseNth = 1;
    // The companion's work folder spoiled before it starts.
    e2e::Spoil spoil = e2e::Spoil::none;
    // How often it is refused: each time the next command whose text holds it.
    int refuseTimes = 1;
};

std::ostream& operator<<(std::ostream& os, const TakeRow& r) {
    return os << r.name;
}

const std::string pickLine = "point 25,25\nstring\n";
const std::string okLeader = "dialog 130\nset 1018 \"4\"\nok\n";
const std::string okPoint = "dialog 133\nset 1018 \"1\"\nok\n";
const std::string okPoint2 = "dialog 133\nset 1018 \"2\"\nset 1024 \"3\"\nok\n";
std::string callOf(int type) {
    return "call Bubliny 1000 1 3 VXBUBLINY_ZOVOV Standard " + std::to_string(type);
}

struct TakeRun {
    std::map<std::string, std::string> tags;          // tag -> handle
    std::map<std::string, std::string> before, after; // handle -> content
    std::string groups;
    std::vector<std::string> results, cmds, boxes;
    std::string output;
};

std::map<std::string, std::string> byHandle(const std::string& text, std::string* groups) {
    std::map<std::string, std::string> out;
    for (const std::string& l : e2e::content::lines(text)) {
        if (l.rfind("GROUPS ", 0) == 0) {
            if (groups)
                *groups = l;
            continue;
        }
        const auto sp = l.find(' ');
        out[l.substr(0, sp)] = l.substr(sp + 1);
    }
    return out;
}

TakeRun runTake(const TakeRow& r, const std::vector<std::pair<std::string, std::string>>& extraCad) {
    TakeRun t;
    vxtest::TempRuntimeRoot root;
    const fs::path drawing = root.path() / "take.dxf";
    const std::string made =
        e2e::runPython({"-c", takeDrawing, drawing.string(), "doc.layers.add('LOCKED').lock()\n" + r.before,
                        r.layer, r.after});
    for (const std::string& l : e2e::content::lines(made))
        if (l.rfind("TAG ", 0) == 0) {
            std::istringstream in(l.substr(4));
            std::string name, handle;
            in >> name >> handle;
            t.tags[name] = handle;
        }
    e2e::runPython({"-c", e2e::content::kAddExtras, drawing.string(), "20261217", "6"});
    e2e::SpoiledWorkFolder spoiled(r.spoil);
    t.before = byHandle(e2e::runPython({"-c", contentByHandle(), drawing.string()}), nullptr);
    const fs::path dialogScript = root.path() / "bubble_dialogs.txt";
    e2e::writeFile(dialogScript, r.dialogs);
    outside::Options o;
    o.drawing = drawing;
    o.environment = {"VORNEX_DIALOG_SCRIPT=" + dialogScript.string()};
    o.cadSettings = r.cadSettings;
    o.cadSettings.insert(o.cadSettings.end(), extraCad.begin(), extraCad.end());
    auto run = outside::run(r.calls, r.user, o);
    t.results = run.results;
    t.cmds = run.journal("cmd");
    t.output = run.output;
    t.after = byHandle(e2e::runPython({"-c", contentByHandle(), run.drawing.string()}), &t.groups);
    for (const auto& box : plat::readMessageBoxRecords())
        t.boxes.push_back(box.text);
    return t;
}

// Which of the row's outcomes the run's drawing is, or what it is instead.
// An object by its type and layer: what a bubble may add to what it labels
// (an association's extended data) leaves it the same object.
std::string kindOf(const std::string& content) {
    const auto layer = content.find(" layer=");
    return content.substr(0, content.find(' ')) +
           (layer == std::string::npos ? "" : content.substr(layer, content.find(' ', layer + 1) - layer));
}

std::string judgeTake(const TakeRow& r, const TakeRun& t, bool* held, std::string* detail) {
    std::vector<std::string> gone, added;
    for (const auto& [h, c] : t.before) {
        auto it = t.after.find(h);
        if (it == t.after.end() || kindOf(it->second) != kindOf(c))
            gone.push_back(h);
        else if (it->second != c)
            *detail += "  changed " + h + ": " + it->second.substr(0, 200) + "\n";
    }
    for (const auto& [h, c] : t.after)
        if (!t.before.count(h)) {
            added.push_back(c);
            *detail += "  new " + h + ": " + c.substr(0, 200) + "\n";
        }
    std::map<std::string, std::string> nameOf;
    for (const auto& [n, h] : t.tags)
        nameOf[h] = n;
    std::string goneNames;
    for (const std::string& h : gone)
        goneNames +=
            (goneNames.empty() ? "" : ",") + (nameOf.count(h) ? nameOf[h] : h + " " + kindOf(t.before.at(h)));
    // The bubble's own: its layer's objects and the cut line's pieces, which carry its association.
    std::size_t inserts = 0, own = 0;
    for (const std::string& c : added) {
        const bool bubbles = c.find("layer=VXBUBLINY") != std::string::npos;
        own += bubbles || c.find("VX_ASSOCDESC") != std::string::npos;
        inserts += c.rfind("INSERT ", 0) == 0 && bubbles;
    }
    std::string is;
    if (added.empty())
        is = gone.empty() ? "before" : "nothing drawn, gone " + goneNames;
    else if (inserts == 1 && own == added.size())
        is = "drawn:" + goneNames;
    else
        is = "drawn " + std::to_string(added.size()) + " (" + std::to_string(inserts) + " bubbles, " +
             std::to_string(added.size() - own) + " objects not its own), gone " + goneNames;
    *held = std::find(r.outcomes.begin(), r.outcomes.end(), is) != r.outcomes.end();
    return is;
}

bool claimsAFailure(const std::string& box) {
    const std::string upper = plat::text::asciiUpper(box);
    return upper.find(".DXF") != std::string::npos ||
           box.find(plat::text::cp1250ToUtf8("odm\xedtl")) != std::string::npos;
}

class BubbleTakes : public ::testing::TestWithParam<TakeRow> {};

TEST_P(BubbleTakes, EndAsBeforeOrWithTheBubbleInPlaceOfWhatItReplaces) {
    const TakeRow& r = GetParam();
    std::vector<std::pair<std::string, std::string>> fault;
    // The commands refused, by their number among all the CAD ran or refused:
    // each found in the run that refused those before it (its journal lists
    // only the commands run).
    std::vector<int> refused;
    for (int i = 0; !r.refuse.empty() && i < r.refuseTimes; ++i) {
        const TakeRun before = runTake(r, fault);
        int seen = 0, found = 0;
        for (std::size_t k = 0; k < before.cmds.size() && !found; ++k) {
            const int number = int(k + 1 + refused.size());
            if ((refused.empty() || number > refused.back()) &&
                plat::text::asciiUpper(before.cmds[k]).find(plat::text::asciiUpper(r.refuse)) !=
                    std::string::npos &&
                ++seen == (refused.empty() ? r.refuseNth : 1))
                found = number;
        }
        std::string cmds;
        for (const std::string& c : before.cmds)
            cmds += "  " + c + "\n";
        ASSERT_NE(found, 0) << "no step " << r.refuse << " after " << refused.size() << " refused:\n" << cmds;
        refused.push_back(found);
        std::string list;
        for (int n : refused)
            list += (list.empty() ? "" : ",") + std::to_string(n);
        fault = {{"RefuseCommand", list}};
    }
    const TakeRun t = runTake(r, fault);
    std::string story;
    for (const std::string& c : t.cmds)
        story += "  cmd: " + c + "\n";
    for (const std::string& b : t.boxes)
        story += "  box: " + b + "\n";
    for (const std::string& l : t.results)
        story += "  result: " + l + "\n";
    bool held = false;
    std::string detail;
    const std::string is = judgeTake(r, t, &held, &detail);
    EXPECT_TRUE(held) << "the drawing is " << is << "\n" << detail << story;
    EXPECT_EQ(t.groups, "GROUPS [] 0") << story;
    // The results say a bubble where one is drawn, and only there.
    const bool drawn = is.rfind("drawn", 0) == 0;
    EXPECT_EQ(std::count(t.results.begin(), t.results.end(), "Bubliny 1"), drawn ? 1 : 0) << story;
    if (fault.empty())
        for (const std::string& b : t.boxes)
            EXPECT_FALSE(claimsAFailure(b)) << "untrue: " << b << "\n" << story;
}

const std::string select1 = "select 2 0";
// A heavy POLYLINE, a block with an attribute and a HATCH right on the leader line.
const std::string onTheLine = R"(msp.add_polyline2d([(0,0),(50,50)])
t=doc.blocks.new('ONLINE')
t.add_line((0,0),(5,5))
t.add_attdef('T',(0,0),dxfattribs={'height':2})
msp.add_blockref('ONLINE',(20,20)).add_attrib('T','x',(20,20),dxfattribs={'height':2})
h=msp.add_hatch()
h.paths.add_polyline_path([(20,20),(30,20),(30,30),(20,30)])
)";
const std::string crossing = "string _C\nstring 20,20\nstring 30,30\npoint 25,25\nstring\n";

// The pair's pointing line A moved or put elsewhere before the call.
std::string lineA(const std::string& attribs) {
    return "a=msp.query('LINE')[0]\n" + attribs;
}
// A and B drawn again, B first.
const std::string cutLineFirst = "for e in list(msp.query('LINE')):\n    msp.delete_entity(e)\n"
                                 "tag('B',msp.add_line((250,60),(350,60)))\n"
                                 "tag('A',msp.add_line((300,0),(300,40)))\n";
const std::string pickPair = "point 300,20\nstring\npoint 330,60\nstring\n";
const std::string okPair5 = "dialog 133\nset 1018 \"7\"\nok\n";
// Thirty short lines beside the leader line, inside the crossing window, touching nothing.
const std::string thirtyBeside =
    "for i in range(30):\n    tag('S%d'%i,msp.add_line((26,20+i*0.1),(30,20+i*0.1)))\n";
// The bubble drawn from the leader line or from any one of the thirty.
std::vector<std::string> fromOneOfThirty() {
    std::vector<std::string> o{"before", "drawn:L"};
    for (int i = 0; i < 30; ++i)
        o.push_back("drawn:S" + std::to_string(i));
    return o;
}

TakeRow takeRows[] = {
    {"Type5TakenThenStorno",
     "",
     "0",
     "",
     {select1, "select 2 2", "select 0 4", callOf(5)},
     "point 300,20\nstring\npoint 330,60\nstring\n",
     "dialog 133\nset 1018 \"7\"\ncancel\n",
     {},
     {"before"}},
    {"TwoTakesBeforeOneCall",
     "",
     "0",
     "",
     {select1, "select 0 4", select1, "select 0 4", callOf(3)},
     "point 100,100\nstring\n" + pickLine,
     okLeader,
     {},
     {"drawn:L"}},
    {"ATakeThenLeft",
     "",
     "0",
     "",
     {select1, "select 0 4", "select 0 3", callOf(3)},
     pickLine,
     okLeader,
     {},
     {"drawn:", "drawn:L"}},
    {"LineOnALockedLayer",
     "",
     "LOCKED",
     "",
     {select1, "select 0 4", callOf(3)},
     pickLine,
     okLeader,
     {},
     {"before", "drawn:", "drawn:L"}},
    {"TheLineDrawnTwice",
     "tag('L2',msp.add_line((0,0),(50,50)))\n",
     "0",
     "",
     {select1, "select 0 4", callOf(3)},
     pickLine,
     okLeader,
     {},
     {"drawn:L", "drawn:L2"}},
    {"OlderCad",
     "",
     "0",
     "",
     {select1, "select 0 4", callOf(3)},
     pickLine,
     okLeader,
     {{"OlderCad", "1"}},
     {"drawn:L"}},
    {"GroupMadeRefused",
     "",
     "0",
     "",
     {select1, "select 0 4", callOf(3)},
     pickLine,
     okLeader,
     {},
     {"before", "drawn:", "drawn:L"},
     "GROUP",
     1},
    {"EraseRefused",
     "",
     "0",
     "",
     {select1, "select 0 4", callOf(3)},
     pickLine,
     okLeader,
     {},
     {"before", "drawn:L"},
     "ERASE",
     1},
    {"Type1TakesAPoint",
     "",
     "0",
     "",
     {select1, "select 0 4", callOf(1)},
     "point 100,100\nstring\n",
     okPoint,
     {},
     {"drawn:"}},
    {"Type2TakesAPoint",
     "",
     "0",
     "",
     {select1, "select 0 4", callOf(2)},
     "point 100,100\nstring\n",
     okPoint2,
     {},
     {"drawn:"}},
    {"Type5TakesThePair",
     "",
     "0",
     "",
     {select1, "select 2 2", "select 0 4", callOf(5)},
     "point 300,20\nstring\npoint 330,60\nstring\n",
     "dialog 133\nset 1018 \"7\"\nok\n",
     {},
     {"drawn:B"}},
    {"Type6TakesThePair",
     "",
     "0",
     "",
     {select1, "select 2 2", "select 0 4", callOf(6)},
     "point 300,20\nstring\npoint 330,60\nstring\n",
     "dialog 133\nset 1018 \"8\"\nset 1024 \"9\"\nok\n",
     {},
     {"drawn:B"}},
    // The line taken, then a point picked but not handed over before a point bubble.
    {"TakeThenAPlainPick",
     "",
     "0",
     "",
     {select1, "select 0 4", select1, callOf(1)},
     pickLine + "point 100,100\nstring\n",
     okPoint,
     {},
     {"before", "drawn:"}},
    {"Type5PairPickedCutLineFirst",
     "",
     "0",
     "",
     {select1, "select 2 2", "select 0 4", callOf(5)},
     "point 330,60\nstring\npoint 300,20\nstring\n",
     okPair5,
     {},
     {"before", "drawn:B"}},
    {"Type1TakesAPointAndALine",
     "",
     "0",
     "",
     {select1, "select 2 2", "select 0 4", callOf(1)},
     "point 100,100\nstring\n" + pickLine,
     okPoint,
     {},
     {"drawn:"}},
    {"Type2TakesAPointAndALine",
     "",
     "0",
     "",
     {select1, "select 2 2", "select 0 4", callOf(2)},
     "point 100,100\nstring\n" + pickLine,
     okPoint2,
     {},
     {"drawn:"}},
    {"Type3LineHalfDrawnTwice",
     "",
     "0",
     "tag('H',msp.add_line((0,0),(25,25)))\n",
     {select1, "select 0 4", callOf(3)},
     "point 40,40\nstring\n",
     okLeader,
     {},
     {"drawn:L"}},
    {"Type3LineHalfDrawnTwiceAndAPointTaken",
     "",
     "0",
     "tag('H',msp.add_line((0,0),(25,25)))\n",
     {select1, "select 2 2", "select 0 4", callOf(3)},
     "point 100,100\nstring\npoint 40,40\nstring\n",
     okLeader,
     {},
     {"drawn:L"}},
    {"Type4LineHalfDrawnTwiceAndAPointTaken",
     "",
     "0",
     "tag('H',msp.add_line((0,0),(25,25)))\n",
     {select1, "select 2 2", "select 0 4", callOf(4)},
     "point 100,100\nstring\npoint 40,40\nstring\n",
     okLeader,
     {},
     {"before", "drawn:L"}},
    {"CrossingCatchesATextOnTheLine",
     "",
     "0",
     "tag('T',msp.add_text('x',dxfattribs={'insert':(22,22),'height':1}))\n",
     {select1, "select 0 4", callOf(3)},
     crossing,
     okLeader,
     {},
     {"before", "drawn:L"}},
    {"CrossingOfThirtyAndTheLine",
     "",
     "0",
     thirtyBeside,
     {select1, "select 0 4", callOf(3)},
     crossing,
     okLeader,
     {},
     fromOneOfThirty()},
    {"Type5EraseRefused",
     "",
     "0",
     "",
     {select1, "select 2 2", "select 0 4", callOf(5)},
     pickPair,
     okPair5,
     {},
     {"before", "drawn:B"},
     "ERASE",
     1},
    {"Type1PointAndLineGroupRefused",
     "",
     "0",
     "",
     {select1, "select 2 2", "select 0 4", callOf(1)},
     "point 100,100\nstring\n" + pickLine,
     okPoint,
     {},
     {"before", "drawn:"},
     "GROUP",
     1},
    {"Type5PointingLineAcrossTheCutLine",
     lineA("a.dxf.start=(300,50)\na.dxf.end=(300,70)\n"),
     "0",
     "",
     {select1, "select 2 2", "select 0 4", callOf(5)},
     "point 300,66\nstring\npoint 330,60\nstring\n",
     okPair5,
     {},
     {"before", "drawn:B"}},
    {"Type6PointingLineAcrossTheCutLine",
     lineA("a.dxf.start=(300,50)\na.dxf.end=(300,70)\n"),
     "0",
     "",
     {select1, "select 2 2", "select 0 4", callOf(6)},
     "point 300,66\nstring\npoint 330,60\nstring\n",
     "dialog 133\nset 1018 \"8\"\nset 1024 \"9\"\nok\n",
     {},
     {"before", "drawn:B"}},
    // A take leaves objects on locked layers out of the pick, as every take did before: the bubble gets
    // one line of its pair and is refused ("Nesprávné zadání."), not drawn at 0,0 away from both lines.
    {"Type5PointingLineLocked",
     lineA("a.dxf.layer='LOCKED'\n"),
     "0",
     "",
     {select1, "select 2 2", "select 0 4", callOf(5)},
     pickPair,
     okPair5,
     {},
     {"before", "drawn:B"}},
    {"Type5CutLineLocked",
     "msp.query('LINE')[1].dxf.layer='LOCKED'\n",
     "0",
     "",
     {select1, "select 2 2", "select 0 4", callOf(5)},
     pickPair,
     okPair5,
     {},
     {"before"}},
};

INSTANTIATE_TEST_SUITE_P(Takes, BubbleTakes, ::testing::ValuesIn(takeRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows that still lose something, each with what it loses.
TakeRow lostTakeRows[] = {
    // Loses: the take's group VORNEX_PICK_... stays in the drawing.
    {"ATakeAndNoCall", "", "0", "", {select1, "select 0 4"}, pickLine, "", {}, {"before"}},
    // Loses: the POLYLINE, the block and the HATCH are erased and drawn again under new handles.
    {"ObjectsOnTheLineCaughtByACrossing",
     "",
     "0",
     onTheLine,
     {select1, "select 0 4", callOf(3)},
     crossing,
     okLeader,
     {},
     {"drawn:L"}},
    // Loses: the take's group stays in the drawing, nothing said.
    {"GroupExplodeRefused",
     "",
     "0",
     "",
     {select1, "select 0 4", callOf(3)},
     pickLine,
     okLeader,
     {},
     {"before", "drawn:L"},
     "GROUP",
     2},
    // Loses: the take's group stays in the drawing, nothing said.
    {"GroupExplodeRefusedAfterStorno",
     "",
     "0",
     "",
     {select1, "select 0 4", callOf(3)},
     pickLine,
     "dialog 130\nset 1018 \"4\"\ncancel\n",
     {},
     {"before"},
     "GROUP",
     2},
    // Loses: the line stays beside the LEADER drawn from it.
    // The take let go by Storno, the same export called again and answered.
    {"StornoThenCalledAgain",
     "",
     "0",
     "",
     {select1, "select 0 4", callOf(3), callOf(3)},
     pickLine,
     "dialog 130\nset 1018 \"4\"\ncancel\n" + okLeader,
     {},
     {"drawn:L"}},
    // Loses: the pair goes to the bubble in drawing order, not as picked: "invalid input", nothing drawn.
    // The CAD exports a selection in drawing order; so it did before the take.
    {"Type5CutLineDrawnFirst",
     cutLineFirst,
     "0",
     "",
     {select1, "select 2 2", "select 0 4", callOf(5)},
     pickPair,
     okPair5,
     {},
     {"drawn:B"}},
    // Loses: the bubble stays without its leader beside the line, the call fails. The erase refused again
    // when sent again: the binary output (the leader) goes out again and the group with it, but the host
    // ended its text output (the bubble) apart, before; the box says what was inserted goes out again.
    {"EraseRefusedAgain",
     "",
     "0",
     "",
     {select1, "select 0 4", callOf(3)},
     pickLine,
     okLeader,
     {},
     {"before", "drawn:L"},
     "ERASE",
     1,
     e2e::Spoil::none,
     2},
    // Loses: the bubble stays without its leader beside the line, the call fails, nothing said.
    // The host ends its two outputs apart: the text one went in, the binary one with the hand-over did not.
    {"Type3BinaryOutputUnwritable",
     "",
     "0",
     "",
     {select1, "select 0 4", callOf(3)},
     pickLine,
     okLeader,
     {},
     {"before", "drawn:L"},
     "",
     1,
     e2e::Spoil::dxfOutFolder},
    // Loses: B stays under its own two pieces and the bubble, the call fails, nothing said.
    {"Type5BinaryOutputUnwritable",
     "",
     "0",
     "",
     {select1, "select 2 2", "select 0 4", callOf(5)},
     pickPair,
     okPair5,
     {},
     {"before", "drawn:B"},
     "",
     1,
     e2e::Spoil::dxfOutFolder},
};

INSTANTIATE_TEST_SUITE_P(DISABLED_TakesLost, BubbleTakes, ::testing::ValuesIn(lostTakeRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
