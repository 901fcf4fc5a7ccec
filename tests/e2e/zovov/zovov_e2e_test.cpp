// The description commands end to end: the installed companion with the
// description module beside it against the stand-in CAD. The user picks the
// description's text and leader line (or a whole description to edit) and
// the command's menu item; the round trip brings the picked objects to the
// module, its dialog is played by a dialog script, and the drawing the CAD
// saves on closing is judged by ezdxf: entity types, layers, the association
// data that ties a description together and the LEADER's dimension-style
// overrides. Cancel and a dialog that cannot be made give the picked objects
// back unchanged.

#include "platform/dialog/dialog.h"
#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/e2e/zovov_session_testing.h"
#include "tests/support/child.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {
namespace zovovE2e {

namespace fs = std::filesystem;
using zovov_e2e::kRoundTripEnded;
using zovov_e2e::line;
using zovov_e2e::Session;

// The user stamps the drawing as initialised, selects the text and the
// leader line (or a window round a whole description) and picks the
// command; the CAD closes once the round trip is over (the output is in, or
// the objects are back).
std::string userScript(const std::string& selection, int idcmd) {
    return "waitlink\n"
           "type _USERR1\\n1511.2002\\n\n"
           "menu ^C^C_select;" +
           selection + ";_setenv;IDCMD;" + std::to_string(idcmd) + ";\n" + kRoundTripEnded + "close\n";
}
const std::string kTextAndLine = "5500,3500;5025,2475;";

// As userScript, then the user draws a LINE of their own and takes it back
// with U before the CAD closes.
std::string userScriptThenLineAndUndo(const std::string& selection, int idcmd) {
    std::string script = userScript(selection, idcmd);
    script.insert(script.rfind("close\n"), "type _line\\n777,777\\n888,888\\n\\n\ntype _u\\n\n");
    return script;
}
const std::string kWindow = "_W;4100,1000;7900,5500;";

// The count of one entity type in the "types" line ("" when none).
std::string count(const std::string& described, const std::string& type) {
    std::istringstream in(described);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("types ", 0) == 0) {
            size_t at = l.find(" " + type + ":");
            if (at == std::string::npos)
                return "";
            at += type.size() + 2;
            return l.substr(at, l.find(' ', at) - at);
        }
    return "";
}

// Each case a test of its own: a session apiece, run side by side.
struct DrawCase {
    const char* name; // the command and what it draws
    int idcmd;
    unsigned templateId;
    const char* single;
};
// Named by its case in the test list.
void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}
class ZovovDescriptionCommand : public ::testing::TestWithParam<DrawCase> {};

TEST_P(ZovovDescriptionCommand, DrawsAssociatedEntities) {
    const DrawCase& c = GetParam();
    Session s;
    s.run(userScriptThenLineAndUndo(kTextAndLine, c.idcmd), "");
    // The user's U took back the user's LINE and nothing of the description.
    EXPECT_EQ(s.journal("undo"), std::vector<std::string>{"_line"}) << s.story();
    EXPECT_EQ(
        e2e::runPython({"-c",
                        "import ezdxf, sys\n"
                        "msp = ezdxf.readfile(sys.argv[1]).modelspace()\n"
                        "print(len([l for l in msp.query('LINE') if l.dxf.start.isclose((777, 777, 0))]))\n",
                        s.drawing_.string()}),
        "0\n");
    EXPECT_EQ(s.dialogs(), std::vector<std::string>{"show " + std::to_string(c.templateId)});
    // One description: its MTEXT, its LEADER and its LINEs tied by one
    // id; the picked text and leader line are gone; no row of the
    // exploded copy is left behind.
    EXPECT_EQ(line(s.after_, "descriptions"), "descriptions 1") << s.after_ << s.story();
    EXPECT_EQ(line(s.after_, "single"), c.single) << s.after_;
    EXPECT_EQ(line(s.after_, "picked line"), "picked line 0") << s.after_;
    std::string members = line(s.after_, "members");
    EXPECT_NE(members.find("MTEXT@"), std::string::npos) << s.after_;
    EXPECT_NE(members.find("LEADER@"), std::string::npos) << s.after_;
    EXPECT_NE(members.find("LINE@"), std::string::npos) << s.after_;
    // The LEADER in the drawing's dimension style, with the overrides of
    // its arrowhead.
    EXPECT_EQ(line(s.after_, "leader").rfind("leader Standard DSTYLE DIMASZ ", 0), 0u) << s.after_;
    std::string types = line(s.after_, "types");
    EXPECT_NE(types.find("MTEXT:1"), std::string::npos) << types;
    EXPECT_NE(types.find("LEADER:1"), std::string::npos) << types;
    EXPECT_NE(types.find(" TEXT:1"), std::string::npos) << types; // the plan's title only
    EXPECT_EQ(s.journal("error"), std::vector<std::string>{});
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

INSTANTIATE_TEST_SUITE_P(ZovovEndToEnd, ZovovDescriptionCommand,
                         ::testing::Values(DrawCase{"95 combined leader", 2109, 129, "single 0"},
                                           DrawCase{"97 single leader", 2114, 135, "single 1"},
                                           DrawCase{"105 single leader small", 2218, 135, "single 1"},
                                           DrawCase{"106 single leader medium", 2219, 135, "single 1"},
                                           DrawCase{"107 single leader large", 2220, 135, "single 1"},
                                           DrawCase{"108 combined leader small", 2221, 129, "single 0"},
                                           DrawCase{"109 combined leader medium", 2222, 129, "single 0"},
                                           DrawCase{"110 combined leader large", 2223, 129, "single 0"}),
                         e2e::caseName<DrawCase>);

// Sizes 1 to 3 put the description on the layer key of their class.
TEST(ZovovEndToEnd, SizeClassCommandsUseTheirLayerKey) {
    struct Case {
        int idcmd;
        const char* key;
    } cases[] = {{2219, "VXTEXTY_STREDNI"}, {2223, "VXTEXTY_VELKE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Session s;
        s.run(userScript(kTextAndLine, c.idcmd), "");
        std::string members = line(s.after_, "members");
        EXPECT_NE(members.find(std::string("MTEXT@") + c.key), std::string::npos) << s.after_ << s.story();
    }
}

// The picked objects come back as they were when the user cancels or when
// the dialog cannot be made (no resources beside the module).
struct GiveBackCase {
    const char* name;
    int idcmd;
    bool resources;
    const char* dialogs;
};
// Named by its case in the test list.
void PrintTo(const GiveBackCase& c, std::ostream* os) {
    *os << c.name;
}
class ZovovGiveBack : public ::testing::TestWithParam<GiveBackCase> {};

TEST_P(ZovovGiveBack, CancelAndAFailingDialogGiveThePickedObjectsBack) {
    const GiveBackCase& c = GetParam();
    Session s(c.resources);
    // Nothing was taken: the CAD's group of the picked objects goes, the command's last text.
    s.run(userScript(kTextAndLine, c.idcmd), c.dialogs);
    EXPECT_EQ(s.after_, s.before_) << s.story();
    EXPECT_EQ(line(s.after_, "picked line"), "picked line 1") << s.after_;
    EXPECT_NE(line(s.after_, "types").find("MTEXT:1"), std::string::npos) << s.after_;
    EXPECT_EQ(s.journal("error"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(ZovovEndToEnd, ZovovGiveBack,
                         ::testing::Values(GiveBackCase{"95 cancelled", 2109, true, "dialog 129\ncancel\n"},
                                           GiveBackCase{"97 cancelled", 2114, true, "dialog 135\ncancel\n"},
                                           GiveBackCase{"95 without its dialog", 2109, false, ""},
                                           GiveBackCase{"108 without its dialog", 2221, false, ""}),
                         e2e::caseName<GiveBackCase>);

// The user moves the text of a description (here ezdxf does).
constexpr const char* kMoveText = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
m = [e for e in msp.query('MTEXT')][0]
moved = m.copy()
moved.dxf.insert = (m.dxf.insert[0], m.dxf.insert[1] - 600)
msp.add_entity(moved)
msp.delete_entity(m)
doc.saveas(sys.argv[1])
)";

// The edit: a combined leader drawn by 95, its text moved down, then the
// whole description picked by a window for 96, which lays the leader and
// the lines out again round the text where the user left it.
TEST(ZovovEndToEnd, EditRebuildsADescription) {
    Session s;
    s.install();
    s.play(userScript(kTextAndLine, 2109), "");
    ASSERT_EQ(line(s.after_, "descriptions"), "descriptions 1") << s.after_ << s.story();
    const std::string drawn = s.after_;
    e2e::runPython({"-c", kMoveText, s.drawing_.string()});
    s.play(userScript(kWindow, 2110), "");
    EXPECT_EQ(line(s.after_, "descriptions"), "descriptions 1") << s.after_ << s.story();
    std::string types = line(s.after_, "types");
    EXPECT_NE(types.find("MTEXT:1"), std::string::npos) << types;
    EXPECT_NE(types.find("LEADER:1"), std::string::npos) << types;
    EXPECT_NE(types.find(" TEXT:1"), std::string::npos) << types;
    EXPECT_EQ(line(s.after_, "members"), line(drawn, "members")) << s.after_;
    EXPECT_EQ(line(s.after_, "leader").rfind("leader Standard DSTYLE DIMASZ ", 0), 0u) << s.after_;
    // The LEADER's end follows the text down; its arrowhead stays.
    EXPECT_NE(line(s.after_, "leader end"), line(drawn, "leader end")) << s.after_;
    EXPECT_EQ(line(s.after_, "leader start"), line(drawn, "leader start")) << s.after_;
    EXPECT_EQ(s.journal("error"), std::vector<std::string>{});
    EXPECT_EQ(s.dialogs(), (std::vector<std::string>{"show 129", "show 131"}));
}

// An edit of the text alone is refused: the user is told, and what the
// round trip took out of the drawing is back as it was (the rows of the
// exploded copy are not).
TEST(ZovovEndToEnd, EditOfPartOfADescriptionLeavesItAsItWas) {
    Session s;
    s.install();
    s.play(userScript(kTextAndLine, 2109), "");
    ASSERT_EQ(line(s.after_, "descriptions"), "descriptions 1") << s.after_ << s.story();
    e2e::runPython({"-c", kMoveText, s.drawing_.string()});
    s.play(userScript("5500,2900;", 2110), "");
    EXPECT_EQ(s.after_, s.before_) << s.story();
    std::vector<std::string> shown;
    for (const auto& box : plat::readMessageBoxRecords())
        shown.push_back(box.text);
    EXPECT_EQ(shown, std::vector<std::string>{plat::text::cp1250ToUtf8("Nesprávný výběr.")});
}

// The picked text's exchange file cannot be written (a folder of that name
// in the work folder): the companion names the file, the module says the
// text did not come through (not a wrong selection), and the description is
// back as it was.
TEST(ZovovEndToEnd, UnwritableTextExchangeIsNamedAndTheDescriptionStays) {
    Session s;
    s.install();
    s.play(userScript(kTextAndLine, 2109), "");
    ASSERT_EQ(line(s.after_, "descriptions"), "descriptions 1") << s.after_ << s.story();
    e2e::runPython({"-c", kMoveText, s.drawing_.string()});
    // The user's own temporary folder as the work folder, the text's file a folder in it.
    const fs::path work = s.root_.path() / "temp";
    fs::create_directories(work / "DXFTXT1.DXF");
    fs::permissions(work, fs::perms::owner_all, fs::perm_options::replace);
    const char* savedTemp = std::getenv("TEMP");
    const std::string kept = savedTemp ? savedTemp : "";
    setenv("TEMP", work.c_str(), 1);
    s.play(userScript(kWindow, 2110), "");
    if (savedTemp)
        setenv("TEMP", kept.c_str(), 1);
    else
        unsetenv("TEMP");
    EXPECT_EQ(s.after_, s.before_) << s.story();
    std::vector<std::string> shown;
    for (const auto& box : plat::readMessageBoxRecords())
        shown.push_back(box.text);
    const std::string file = plat::text::utf8ToCp1250(work.string()) + "\\DXFTXT1.DXF";
    EXPECT_EQ(shown,
              (std::vector<std::string>{
                  plat::text::cp1250ToUtf8(
                      "Text popisu se nepodařilo předat modulu k úpravě: výměnný soubor "
                      "textu nelze zapsat. Příkaz přesto pokračuje: modul dostane popis bez tohoto "
                      "textu a popis podle toho znovu vytvoří, nebo ohlásí, že jej upravit "
                      "nelze:\n" +
                      file),
                  plat::text::cp1250ToUtf8("Popis nelze upravit: jeho text nedošel z výměnného souboru, text "
                                           "je bez řádků. Popis zůstal beze změny.")}));
    EXPECT_EQ(s.journal("error"), std::vector<std::string>{});
}

// A second description waiting in the left-hand room (its text the last entity).
constexpr const char* kAddSecond = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
msp.add_line((600, 4200), (1450, 4950), dxfattribs={'layer': '0'})
m = msp.add_mtext('Druh\u00fd popis', dxfattribs={'layer': 'POPISY', 'char_height': 250, 'width': 1500})
m.dxf.insert = (1500, 5000)
m.dxf.attachment_point = 1
doc.saveas(sys.argv[1])
)";

// An edit of a window that holds two descriptions and a circle: the first
// description met is laid out again, the other one and the circle go back
// as they were, and no row of the exploded copy is left in the drawing.
TEST(ZovovEndToEnd, EditHandsTheOtherDescriptionBack) {
    Session s;
    s.install();
    s.play(userScript(kTextAndLine, 2109), "");
    e2e::runPython({"-c", kAddSecond, s.drawing_.string()});
    s.play(userScript("1500,5000;1025,4575;", 2109), "");
    ASSERT_EQ(line(s.after_, "descriptions"), "descriptions 2") << s.after_ << s.story();
    e2e::runPython({"-c", kMoveText, s.drawing_.string()});
    s.play(userScript("_W;100,1000;7900,5900;", 2110), "");
    EXPECT_EQ(line(s.after_, "descriptions"), "descriptions 2") << s.after_ << s.story();
    EXPECT_EQ(line(s.after_, "types"),
              "types CIRCLE:1 LEADER:2 LINE:" + count(s.before_, "LINE") + " MTEXT:2 TEXT:1")
        << s.after_;
    std::istringstream in(s.after_);
    int complete = 0;
    for (std::string l; std::getline(in, l);)
        if (l.rfind("members ", 0) == 0)
            complete += l.find("MTEXT@") != std::string::npos && l.find("LEADER@") != std::string::npos &&
                        l.find("LINE@") != std::string::npos;
    EXPECT_EQ(complete, 2) << s.after_;
    EXPECT_EQ(s.journal("error"), std::vector<std::string>{});
}

// The arrowhead's block as the saved drawing holds it: the LEADER's
// DIMLDRBLK override names a block record; its block and what it draws.
constexpr const char* kArrowBlock = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
for leader in doc.modelspace().query('LEADER'):
    acad = leader.get_xdata('ACAD')
    values = [v for c, v in acad if c in (1070, 1040, 1005)]
    handle = dict(zip(values[0::2], values[1::2])).get(341)
    record = doc.entitydb.get(handle) if handle else None
    name = record.dxf.name if record is not None else None
    block = doc.blocks.get(name) if name else None
    print('arrow', name, sorted(e.dxftype() for e in block) if block is not None else None)
    if block is None:
        print('handle', handle, [(b.dxf.name, b.dxf.handle) for b in doc.block_records])
)";

// "Vxline" draws with the system's own arrow block, which the drawing gets
// with the description; a CAD arrowhead whose block the drawing lacks is
// refused while the dialog is open (no box after it), and Cancel then gives
// the picked objects back.
TEST(ZovovEndToEnd, ArrowBlocksTheDrawingLacks) {
    {
        SCOPED_TRACE("Vxline");
        Session s;
        s.run(userScript(kTextAndLine, 2109), "dialog 129\ndrop 1019\nchoose 1019 18\nok\n");
        ASSERT_EQ(line(s.after_, "descriptions"), "descriptions 1") << s.after_ << s.story();
        const std::string arrow = e2e::runPython({"-c", kArrowBlock, s.drawing_.string()});
        EXPECT_TRUE(arrow == "arrow _VXLINE1 ['LINE']\n" || arrow == "arrow _VXLINE2 ['LINE']\n") << arrow;
        EXPECT_TRUE(plat::readMessageBoxRecords().empty());
        EXPECT_EQ(s.journal("error"), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("a CAD arrowhead the drawing lacks");
        Session s;
        // Cancelled: nothing was taken, and the CAD's group of the picked objects goes.
        s.run(userScript(kTextAndLine, 2109),
              plat::text::cp1250ToUtf8("dialog 129\ndrop 1019\nchoose 1019 \"Tečky\"\nok\ncancel\n"));
        EXPECT_EQ(s.after_, s.before_) << s.story();
        EXPECT_TRUE(plat::readMessageBoxRecords().empty());
        // OK did not end the dialog: the script's Cancel did.
        std::vector<std::string> ends;
        for (const auto& r : plat::readDialogRecords())
            if (r.templateId == 129 && r.event == "end")
                ends.push_back(r.detail);
        EXPECT_EQ(ends, std::vector<std::string>{"2"});
    }
}

// The edit's menu macro: the round trip explodes the drawing's last object,
// so the macro first makes the description's text the last one (a copy in
// place, the original erased), then takes the description by a window.
std::string editMacro(const std::string& textPick, const std::string& window) {
    return "menu ^C^C_copy;" + textPick + ";;0,0;0,0;;_erase;_P;;_select;" + window +
           ";_setenv;IDCMD;2110;\n";
}

// The user first changes the drawing with the CAD's own commands, then edits.
std::string editScript(const std::string& change, const std::string& edit) {
    return "waitlink\n"
           "type _USERR1\\n1511.2002\\n\n" +
           change + edit + kRoundTripEnded + "close\n";
}

// What ezdxf sees of a drawing round the description whose MTEXT stands at
// the point given (x, y): how many such texts, that description's members,
// its text and rotation, where its LEADER starts and whether it ends on one
// of its LINEs; then every other entity, one line each (type, attributes
// but the handle, the owner and a by-layer colour or linetype, vertices,
// text, extended data; reals rounded), sorted.
constexpr const char* kEditView = R"(
import ezdxf, sys, math
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
at = (float(sys.argv[2]), float(sys.argv[3]))
def ident(e):
    if not e.has_xdata('VX_ASSOCDESC'):
        return None
    return [v for c, v in e.get_xdata('VX_ASSOCDESC') if c == 1000][0]
def value(v):
    if isinstance(v, float):
        return f'{v:.4f}'
    if isinstance(v, (tuple, list)) or hasattr(v, 'x'):
        return '(' + ','.join(value(float(c)) for c in v) + ')'
    return str(v)
texts = [m for m in msp.query('MTEXT')
         if ident(m) and math.hypot(m.dxf.insert[0] - at[0], m.dxf.insert[1] - at[1]) < 1e-6]
print('texts at', len(texts))
mine = ident(texts[0]) if texts else None
members = [e for e in msp if mine is not None and ident(e) == mine]
print('members', ' '.join(sorted(e.dxftype() for e in members)))
lines = [e for e in members if e.dxftype() == 'LINE']
def onLine(p, l):
    a, b = l.dxf.start, l.dxf.end
    d = b - a
    t = max(0.0, min(1.0, (p - a).dot(d) / d.dot(d))) if d.magnitude else 0.0
    return (a + d * t - p).magnitude < 1e-6
for e in members:
    if e.dxftype() == 'MTEXT':
        print('text', e.text)
        print('rotation', f'{e.get_rotation():.4f}')
    elif e.dxftype() == 'LEADER':
        print('leader start', value(e.vertices[0]))
        print('leader end on its lines', any(onLine(e.vertices[-1], l) for l in lines))
others = []
for e in msp:
    if mine is not None and ident(e) == mine:
        continue
    fields = [e.dxftype()]
    fields += [f'{k}={value(v)}' for k, v in sorted(e.dxf.all_existing_dxf_attribs().items())
               if k not in ('handle', 'owner') and (k, v) not in (('color', 256), ('linetype', 'BYLAYER'))]
    if e.dxftype() == 'LEADER':
        fields += [value(v) for v in e.vertices]
    if e.dxftype() == 'LWPOLYLINE':
        fields += [value(v) for v in e.get_points()]
    if e.dxftype() == 'MTEXT':
        fields.append(e.text)
    if e.xdata:
        for app, tags in sorted(e.xdata.data.items()):
            fields.append(app + ':' + ' '.join(f'{c}={value(v)}' for c, v in tags))
    others.append(' '.join(fields))
for o in sorted(others):
    print('other', o)
)";

// kEditView's lines of one kind ("other", ...).
std::vector<std::string> linesOf(const std::string& view, const std::string& key) {
    std::vector<std::string> out;
    std::istringstream in(view);
    for (std::string l; std::getline(in, l);)
        if (l.rfind(key + " ", 0) == 0)
            out.push_back(l);
    return out;
}

// A drawing of the user's with one plain note, to insert after the edited
// description.
constexpr const char* kNoteDrawing = R"(
import ezdxf, sys
doc = ezdxf.new()
m = doc.modelspace().add_mtext('Jen pozn\u00e1mka', dxfattribs={'layer': 'POZNAMKY', 'char_height': 200, 'width': 1200})
m.dxf.insert = (6500, 2000)
doc.saveas(sys.argv[1])
)";

// The user rewrote the description's text in an earlier session: a third
// paragraph.
constexpr const char* kNewText = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
m = [e for e in doc.modelspace().query('MTEXT') if e.has_xdata('VX_ASSOCDESC')][0]
m.text = m.text + '\\Pn\u00e1vrh'
doc.saveas(sys.argv[1])
)";

// A block of the user's inserted at the description text's insertion point
// (a snap there), on a layer of its own.
constexpr const char* kBlockAtTheText = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
doc.layers.add('ZNACKY')
b = doc.blocks.new('ZNACKA')
b.add_circle((0, 0), 150)
b.add_line((-150, 0), (150, 0))
doc.modelspace().add_blockref('ZNACKA', (5500, 3500), dxfattribs={'layer': 'ZNACKY'})
doc.saveas(sys.argv[1])
)";

// The edit after the user moved or turned the description's text with the
// CAD's own MOVE and ROTATE and then drew or inserted something else, so the
// text is no longer the drawing's last object; the menu's edit takes the
// description by a window. The description is laid out again round its text
// where the user left it, with the text as it is now, and replaces the
// picked one: one text, one LEADER whose arrowhead stayed and whose end lies
// on its lines, and every other object of the drawing as it was. Objects
// that touch the text (a block reference at its insertion point, inside the
// window; a LINE from that point out of the window) are neither exploded nor
// doubled nor erased.
TEST(ZovovEndToEnd, EditAfterTheCadsMoveAndRotate) {
    struct Case {
        const char* name;
        const char* change;   // the user's commands before the edit
        double x, y, degrees; // where the text stands then, and its rotation
        bool secondDescription, newText, note;
        const char* drawing = nullptr; // the user's earlier change of the drawing (ezdxf)
        const char* added = nullptr;   // what the user's commands add, as kEditView shows it
    } cases[] = {
        {"MOVE, a LINE drawn after",
         "menu ^C^C_move;5500,3500;;0,0;0,-600;\ntype _line\\n777,777\\n888,888\\n\\n\n", 5500, 2900, 0,
         false, false, false, nullptr,
         "other LINE end=(888.0000,888.0000,0.0000) layer=0 start=(777.0000,777.0000,0.0000)"},
        {"ROTATE a rewritten text, a note inserted after", "menu ^C^C_rotate;5500,3500;;5500,3500;10;\n",
         5500, 3500, 10, false, true, true},
        {"MOVE, another description drawn after", "menu ^C^C_move;5500,3500;;0,0;0,-600;\n", 5500, 2900, 0,
         true, false, false},
        {"a block reference at the text's insertion point", "", 5500, 3500, 0, false, false, false,
         kBlockAtTheText},
        {"a LINE drawn from the text's insertion point out of the window",
         "type _line\\n5500,3500\\n9000,3500\\n\\n\n", 5500, 3500, 0, false, false, false, nullptr,
         "other LINE end=(9000.0000,3500.0000,0.0000) layer=0 start=(5500.0000,3500.0000,0.0000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.install();
        s.play(userScript(kTextAndLine, 2109), "");
        ASSERT_EQ(line(s.after_, "descriptions"), "descriptions 1") << s.after_ << s.story();
        std::string window = kWindow;
        if (c.secondDescription) {
            e2e::runPython({"-c", kAddSecond, s.drawing_.string()});
            s.play(userScript("1500,5000;1025,4575;", 2109), "");
            ASSERT_EQ(line(s.after_, "descriptions"), "descriptions 2") << s.after_ << s.story();
            window = "_W;100,1000;7900,5900;";
        }
        std::string text = reinterpret_cast<const char*>(u8"Potrubí DN 100\\Pspád 2 %");
        if (c.newText) {
            e2e::runPython({"-c", kNewText, s.drawing_.string()});
            text += reinterpret_cast<const char*>(u8"\\Pnávrh");
        }
        if (c.drawing)
            e2e::runPython({"-c", c.drawing, s.drawing_.string()});
        std::string change = c.change;
        std::vector<std::string> others;
        if (c.note) {
            const fs::path note = s.root_.path() / "poznamka.dxf";
            e2e::runPython({"-c", kNoteDrawing, note.string()});
            change += "type _-insert\\n*" + note.string() + "\\n0,0\\n1\\n0\\n\n";
            others = linesOf(e2e::runPython({"-c", kEditView, note.string(), "0", "0"}), "other");
        }
        if (c.added)
            others.push_back(c.added);
        const std::string before = e2e::runPython({"-c", kEditView, s.drawing_.string(), "5500", "3500"});
        ASSERT_EQ(line(before, "texts at"), "texts at 1") << before;

        s.play(editScript(change, "menu ^C^C_select;" + window + ";_setenv;IDCMD;2110;\n"), "");

        const std::string after =
            e2e::runPython({"-c", kEditView, s.drawing_.string(), std::to_string(c.x), std::to_string(c.y)});
        EXPECT_EQ(line(after, "texts at"), "texts at 1") << after << s.story();
        // The same members in place (a gained paragraph gains a row line).
        std::string members = line(before, "members");
        if (c.newText)
            members.replace(members.find("LINE"), 4, "LINE LINE");
        EXPECT_EQ(line(after, "members"), members) << after;
        EXPECT_EQ(line(after, "text"), "text " + text) << after;
        char rotation[32];
        std::snprintf(rotation, sizeof rotation, "rotation %.4f", c.degrees);
        EXPECT_EQ(line(after, "rotation"), rotation) << after;
        EXPECT_EQ(line(after, "leader start"), line(before, "leader start")) << after;
        EXPECT_EQ(line(after, "leader end on its lines"), "leader end on its lines True") << after;
        // Everything else as it was, and what the user drew or inserted once.
        for (const std::string& o : linesOf(before, "other"))
            others.push_back(o);
        std::sort(others.begin(), others.end());
        EXPECT_EQ(linesOf(after, "other"), others) << after;

        EXPECT_EQ(s.journal("error"), std::vector<std::string>{}) << s.story();
        std::vector<std::string> shown(c.secondDescription ? 2 : 1, "show 129");
        shown.push_back("show 131");
        EXPECT_EQ(s.dialogs(), shown);
        EXPECT_TRUE(plat::readMessageBoxRecords().empty());
    }
}

// An edit of objects that are no description, without the module's
// resources: refused, the objects back as they were, and the refusal's box
// carries the companion's own text where the module's is missing.
TEST(ZovovEndToEnd, ARefusedEditWithoutTheModulesResourcesSaysSo) {
    Session s(false);
    s.run(userScript(kTextAndLine, 2110), "");
    EXPECT_EQ(s.after_, s.before_) << s.story();
    std::vector<plat::MessageBoxRecord> boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0].text,
        reinterpret_cast<const char*>(
            u8"Modul ohlásil chybu bez textu: soubor jeho prostředků chybí nebo tento text neobsahuje."));
}

// Without the module's resources the wait box cannot show: the description
// goes back as it was, nothing drawn at the origin, and the user is told so
// in one box (the companion's own text where the module's is missing).
TEST(ZovovEndToEnd, EditWithoutItsWaitBoxGivesTheDescriptionBack) {
    Session s;
    s.install();
    s.play(userScript(kTextAndLine, 2109), "");
    ASSERT_EQ(line(s.after_, "descriptions"), "descriptions 1") << s.after_ << s.story();
    fs::remove(s.in_.programFolder / "ZOVOV.vxr");
    s.play(editScript("", editMacro("5500,3500", kWindow)), "");
    EXPECT_EQ(s.after_, s.before_) << s.story();
    EXPECT_EQ(s.journal("error"), std::vector<std::string>{});
    std::vector<plat::MessageBoxRecord> boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0].text,
        reinterpret_cast<const char*>(
            u8"Modul ohlásil chybu bez textu: soubor jeho prostředků chybí nebo tento text neobsahuje."));
}

} // namespace zovovE2e
} // namespace
