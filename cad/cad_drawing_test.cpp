#include "cad/cad_drawing.h"

#include "cad/cad_interpreter.h"
#include "cad/cad_journal.h"
#include "cad/cad_services_testing.h"
#include "common/resbuf.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <unistd.h>

namespace vxcad {
namespace {

// What python3 prints for `arguments` (a shell command line after the program).
std::string python(const std::string& arguments) {
    std::string out;
    if (FILE* p = popen(("/usr/bin/python3 " + arguments).c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

struct Fixture {
    Journal journal{""};
    CommandInterpreter* cliPtr = nullptr;
    CadDrawing drawing{journal,
                       [this](const std::string& t, double p[3]) { return cliPtr->parsePoint(t, p); }};
    DrawingServices services{drawing};
    CommandInterpreter cli{services, journal};
    Fixture() { cliPtr = &cli; }

    // Type and first point of each entity, in drawing order.
    std::vector<std::string> entities() {
        std::vector<std::string> out;
        for (resbuf_16* r : drawing.select({SelectionOp{"ALL", {}}})) {
            std::string s = recordType(r);
            for (resbuf_16* g = r; g; g = g->next)
                if (g->code == 8 && g->value.text)
                    s += std::string(" ") + g->value.text;
            for (resbuf_16* g = r; g; g = g->next)
                if (g->code == 10) {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, " %g,%g", g->value.point[0], g->value.point[1]);
                    s += buf;
                    break;
                }
            out.push_back(s);
        }
        return out;
    }
    std::string var(const char* name) {
        std::string v;
        EXPECT_TRUE(cli.getVar(name, v)) << name;
        return v;
    }
};

TEST(CadDrawingUndo, GroupsAndCommandsAreTakenBackWhole) {
    Fixture f;
    f.cli.feed("_setvar CLAYER K1 _line 0,0 1,0 \n_setvar CLAYER K2 ");
    f.cli.feed(
        "_UNDO _BE _POINT 5,5 _line 0,0 2,2 3,3 \n_CELTSCALE 2 _UNDO _BEGIN _POINT 3,3 _UNDO _E _UNDO _E ");
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"LINE K1 0,0", "POINT K2 5,5", "LINE K2 0,0",
                                                      "LINE K2 2,2", "POINT K2 3,3"}));
    EXPECT_EQ(f.var("CELTSCALE"), "2");
    f.cli.feed("_POINT 9,9 ");
    f.cli.feed("_U ");
    EXPECT_EQ(f.entities().size(), 5u); // the last command alone
    f.cli.feed("_U ");
    // The whole group, and the variable it set.
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"LINE K1 0,0"}));
    EXPECT_EQ(f.var("CELTSCALE"), "1.0000");

    // An erase comes back in place; a count takes back that many steps.
    f.cli.feed("_POINT 7,7 _ERASE _ALL \n");
    EXPECT_TRUE(f.entities().empty());
    f.cli.feed("_UNDO 1 ");
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"LINE K1 0,0", "POINT K2 7,7"}));
    f.cli.feed("_UNDO 4 ");
    EXPECT_TRUE(f.entities().empty());
    EXPECT_EQ(f.var("CLAYER"), "0");
    f.cli.feed("_UNDO 1 ");
    EXPECT_EQ(f.journal.texts("undo").back(), "nothing to undo");
    EXPECT_EQ(f.cli.undoSteps(), 0u);
    EXPECT_TRUE(f.cli.idle());
}

TEST(CadDrawingUndo, AnUndoLeftOpenClosesAtTheUndo) {
    Fixture f;
    f.cli.feed("_POINT 1,1 _UNDO _BE _POINT 2,2 _POINT 3,3 _U ");
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"POINT 0 1,1"}));
    EXPECT_EQ(f.cli.undoDepth(), 0);
}

TEST(CadDrawingStyle, StyleAnswerSetsAStyleTheDrawingHolds) {
    Fixture f;
    f.cli.feed("_.STYLE\nstandard\n");
    EXPECT_EQ(f.var("TEXTSTYLE"), "standard");
    f.cli.feed("_TEXTSTYLE\nStandard\n_.STYLE\nNOSUCH\n_.STYLE\n\n");
    EXPECT_EQ(f.var("TEXTSTYLE"), "Standard");
    EXPECT_EQ(f.journal.texts("error"), (std::vector<std::string>{"STYLE NOSUCH"}));
    EXPECT_TRUE(f.cli.idle());
}

TEST(CadDrawingStyle, TheDialogHoldsTypedInputUntilItIsAnswered) {
    Fixture f;
    f.services.dialogs = true;
    f.cli.feed("_.STYLE\n_POINT 1,1 ");
    EXPECT_TRUE(f.cli.dialogOpen());
    EXPECT_TRUE(f.entities().empty()); // typed while the dialog shows: held
    EXPECT_EQ(f.cli.cmdActive(), 1);
    ASSERT_TRUE(f.cli.dialogAnswer("standard"));
    EXPECT_EQ(f.var("TEXTSTYLE"), "standard");
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"POINT 0 1,1"}));
    EXPECT_FALSE(f.cli.dialogAnswer("x")); // no dialog waits
    // Closed without a choice keeps the style; a cancel typed meanwhile waits too.
    f.cli.feed("_.STYLE\n_POINT 2,2\x03\x03_POINT 3,3 ");
    EXPECT_TRUE(f.cli.dialogOpen());
    ASSERT_TRUE(f.cli.dialogAnswer(""));
    EXPECT_EQ(f.var("TEXTSTYLE"), "standard");
    EXPECT_TRUE(f.cli.idle());
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"POINT 0 1,1", "POINT 0 3,3"}));
}

} // namespace
} // namespace vxcad

namespace vxcad {
namespace {

TEST(CadDrawingStyle, InsertedStylesAreListedAndChosen) {
    Fixture f;
    EXPECT_EQ(f.drawing.textStyles(), "Standard\ntxt\n\n");
    const auto file =
        std::filesystem::temp_directory_path() / ("cad13-styles-" + std::to_string(getpid()) + ".dxf");
    {
        std::ofstream out(file);
        out << "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nSTYLE\n70\n1\n0\nSTYLE\n2\nPopis\n70\n0\n40\n0.0\n41\n1."
               "0\n"
               "50\n0.0\n71\n0\n42\n2.5\n3\nisocp.shx\n4\ncad13.shx\n0\nENDTAB\n0\nENDSEC\n"
               "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\n0\n10\n1.0\n20\n2.0\n30\n0.0\n0\nENDSEC\n0\nEOF\n";
    }
    f.cli.feed("_UNDO _BE _-INSERT \"*" + file.string() + "\" 10,10 \n\n_UNDO _E ");
    std::filesystem::remove(file);
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"POINT 0 11,12"}));
    EXPECT_NE(f.drawing.textStyles().find("Popis\nisocp.shx\ncad13.shx\n"), std::string::npos)
        << f.drawing.textStyles();
    f.cli.feed("_.STYLE\nPOPIS\n");
    EXPECT_EQ(f.var("TEXTSTYLE"), "POPIS");
    f.cli.feed("_U ");
    EXPECT_EQ(f.var("TEXTSTYLE"), "Standard"); // the last command alone
    EXPECT_EQ(f.entities().size(), 1u);
    f.cli.feed("_U ");
    EXPECT_TRUE(f.entities().empty()); // the insert's group, with the style it brought
    EXPECT_EQ(f.drawing.textStyles(), "Standard\ntxt\n\n");
    EXPECT_FALSE(f.drawing.hasTextStyle("Popis"));
}

} // namespace
} // namespace vxcad

namespace vxcad {
namespace {

// A drawing with a LINE, a LEADER and a two-row MTEXT carrying extended data, inserted from a file.
void insertSample(Fixture& f) {
    const auto file =
        std::filesystem::temp_directory_path() / ("cad-sample-" + std::to_string(getpid()) + ".dxf");
    {
        std::ofstream out(file);
        out << "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nAPPID\n70\n1\n0\nAPPID\n2\nVX_"
               "ASSOCDESC\n70\n0\n0\nENDTAB\n"
               "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
               "0\nLINE\n8\nK\n10\n0.0\n20\n0.0\n30\n0.0\n11\n10.0\n21\n0.0\n31\n0.0\n"
               "0\nLEADER\n8\nK\n3\nStandard\n71\n1\n76\n2\n10\n20.0\n20\n0.0\n30\n0.0\n10\n30.0\n20\n10."
               "0\n30\n0.0\n"
               "0\nMTEXT\n8\nT\n10\n40.0\n20\n20.0\n30\n0.0\n40\n3.0\n71\n1\n"
               "1\n{\\fArial|b0;Prvni}\\PDruha \\H2;radka\n7\nStandard\n"
               "1001\nVX_ASSOCDESC\n1000\n13/12/2026 1:2:3\n"
               "0\nENDSEC\n0\nEOF\n";
    }
    f.cli.feed("_-INSERT \"*" + file.string() + "\" 0,0 \n\n");
    std::filesystem::remove(file);
}

TEST(CadDrawingEdit, SelectWithRemoveAndAddMakesThePreviousSet) {
    Fixture f;
    insertSample(f);
    // Everything, less the last object, less a pick on the leader's second segment, then the leader again.
    f.cli.feed("_SELECT _ALL _R _L 25,5 \n_ERASE _P \n");
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"LEADER K 20,0", "MTEXT T 40,20"}));
    f.cli.feed("_U _SELECT _ALL _R 25,5 _A 25,5 _R _L \n_ERASE _P \n");
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"MTEXT T 40,20"}));
    EXPECT_EQ(f.var("USERR2"), "0.0000");
    EXPECT_EQ(f.var("AUNITS"), "0");
}

TEST(CadDrawingEdit, ExplodedMtextBecomesRowsWithItsExtendedData) {
    Fixture f;
    insertSample(f);
    f.cli.feed("_EXPLODE _L \n_ERASE _P \n");
    EXPECT_EQ(f.entities().size(), 2u); // the rows were the previous set
    f.cli.feed("_U ");
    std::vector<resbuf_16*> all = f.drawing.select({SelectionOp{"ALL", {}}});
    ASSERT_EQ(all.size(), 4u);
    struct Row {
        std::string text;
        double y;
        std::string assoc;
    };
    std::vector<Row> rows;
    for (resbuf_16* r : {all[2], all[3]}) {
        EXPECT_STREQ(recordType(r), "TEXT");
        EXPECT_STREQ(groupText(r, 8), "T");
        Row row{groupText(r, 1), 0, groupText(r, 1000) ? groupText(r, 1000) : ""};
        for (resbuf_16* g = r; g; g = g->next)
            if (g->code == 10)
                row.y = g->value.point[1];
        rows.push_back(row);
    }
    EXPECT_EQ(rows[0].text, "Prvni");
    EXPECT_EQ(rows[1].text, "Druha radka");
    EXPECT_DOUBLE_EQ(rows[0].y, 17.0); // the top row hangs a text height below the point
    EXPECT_DOUBLE_EQ(rows[1].y, 12.0); // then a row pitch of 5/3 of the height
    EXPECT_EQ(rows[0].assoc, "13/12/2026 1:2:3");
    EXPECT_EQ(rows[1].assoc, "13/12/2026 1:2:3");
    // A line cannot be exploded here: it stays and leaves nothing selected.
    f.cli.feed("_EXPLODE 5,0 \n_ERASE _P \n");
    EXPECT_EQ(f.drawing.select({SelectionOp{"ALL", {}}}).size(), 4u);
    f.cli.feed("_U _U _U "); // the erase and the explode that changed nothing, then the explode
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"LINE K 0,0", "LEADER K 20,0", "MTEXT T 40,20"}));
}

// An MTEXT's rows as EXPLODE sets them: wrapped at the width (a broken row
// keeps its space, so the rows of a paragraph add up to it), rows of the
// centre and right columns starting left of the point by their own width,
// the block hung below, centred on or stood on the point, turned with the
// text. Height 2: a character 1.5 wide, rows 10/3 apart.
TEST(CadDrawingEdit, ExplodedMtextRowsAreWrappedAlignedAndTurned) {
    struct Row {
        std::string text;
        double x, y;
    };
    const double pitch = 10.0 / 3;
    struct Case {
        const char* name;
        const char* groups; // after the insertion point (40, 20) and the height
        std::vector<Row> rows;
    } cases[] = {
        {"no width: a row a paragraph",
         "41\n0.0\n71\n1\n1\nSloup kruhovy 600\\Pbeton\n",
         {{"Sloup kruhovy 600", 40, 18}, {"beton", 40, 18 - pitch}}},
        {"wrapped at the width",
         "41\n20.0\n71\n1\n1\nSloup kruhovy 600\\Pbeton\n",
         {{"Sloup kruhovy ", 40, 18}, {"600", 40, 18 - pitch}, {"beton", 40, 18 - 2 * pitch}}},
        {"a word wider than the width",
         "41\n3.0\n71\n1\n1\nkruhovy 600\n",
         {{"kruhovy ", 40, 18}, {"600", 40, 18 - pitch}}},
        {"top centre",
         "41\n20.0\n71\n2\n1\nSloup kruhovy 600\n",
         {{"Sloup kruhovy ", 40 - 19.5 / 2, 18}, {"600", 40 - 4.5 / 2, 18 - pitch}}},
        {"middle right",
         "41\n20.0\n71\n6\n1\nSloup kruhovy 600\n",
         {{"Sloup kruhovy ", 40 - 19.5, 20 + pitch / 2 - 1}, {"600", 40 - 4.5, 20 - pitch / 2 - 1}}},
        {"bottom left",
         "41\n20.0\n71\n7\n1\nSloup kruhovy 600\n",
         {{"Sloup kruhovy ", 40, 20 + pitch}, {"600", 40, 20}}},
        {"turned a quarter",
         "41\n20.0\n71\n3\n11\n0.0\n21\n1.0\n31\n0.0\n1\nSloup kruhovy 600\n",
         {{"Sloup kruhovy ", 42, 20 - 19.5}, {"600", 42 + pitch, 20 - 4.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const auto file =
            std::filesystem::temp_directory_path() / ("cad-mtext-" + std::to_string(getpid()) + ".dxf");
        {
            std::ofstream out(file);
            out << "0\nSECTION\n2\nENTITIES\n0\nMTEXT\n8\nT\n10\n40.0\n20\n20.0\n30\n0.0\n40\n2.0\n"
                << c.groups << "0\nENDSEC\n0\nEOF\n";
        }
        f.cli.feed("_-INSERT \"*" + file.string() + "\" 0,0 \n\n_EXPLODE _L \n");
        std::filesystem::remove(file);
        std::vector<resbuf_16*> all = f.drawing.select({SelectionOp{"ALL", {}}});
        ASSERT_EQ(all.size(), c.rows.size());
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_STREQ(recordType(all[i]), "TEXT");
            EXPECT_EQ(std::string(groupText(all[i], 1)), c.rows[i].text);
            const resbuf_16* at = findGroup(all[i], 10);
            ASSERT_NE(at, nullptr);
            EXPECT_NEAR(at->value.point[0], c.rows[i].x, 1e-9) << c.rows[i].text;
            EXPECT_NEAR(at->value.point[1], c.rows[i].y, 1e-9) << c.rows[i].text;
        }
    }
}

// What ezdxf's own MTEXT explode makes of the same MTEXT, row by row, beside
// the stand-in's rows (text|x|y|angle in degrees, a line each in `ours`): the
// rows' angles, their distance below the insertion point across the text's
// direction and the start of each row along it. Prints "ok" or what differs.
constexpr const char* kCompareExplode = R"PY(
import sys, math, ezdxf
from ezdxf.addons import MTextExplode
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
mt = msp.query('MTEXT')[0]
ins, h = mt.dxf.insert, mt.dxf.char_height
with MTextExplode(msp) as xpl:
    xpl.explode(mt, destroy=True)
words = list(msp.query('TEXT'))
theta = math.radians(words[0].dxf.rotation)
d, n = (math.cos(theta), math.sin(theta)), (math.sin(theta), -math.cos(theta))
def place(x, y):
    return ((x - ins[0]) * d[0] + (y - ins[1]) * d[1], (x - ins[0]) * n[0] + (y - ins[1]) * n[1])
rows = []
for w in words:
    along, down = place(w.dxf.insert[0], w.dxf.insert[1])
    row = next((r for r in rows if abs(r['down'] - down) < 1e-6 * h), None)
    if row is None:
        row = {'down': down, 'along': along, 'words': [], 'angle': w.dxf.rotation}
        rows.append(row)
    row['along'] = min(row['along'], along)
    row['words'].append((along, w.dxf.text))
rows.sort(key=lambda r: r['down'])
ours = [l.split('|') for l in open(sys.argv[2], encoding='cp1250').read().splitlines()]
bad = []
if len(ours) != len(rows):
    bad.append(f'{len(ours)} rows, ezdxf {len(rows)}')
for o, r in zip(ours, rows):
    text = ' '.join(t for a, t in sorted(r['words']))
    along, down = place(float(o[1]), float(o[2]))
    if o[0].strip() != text:
        bad.append(f'text {o[0]!r}, ezdxf {text!r}')
    if abs((float(o[3]) - r['angle'] + 180) % 360 - 180) > 1e-6:
        bad.append(f'{text}: angle {o[3]}, ezdxf {r["angle"]}')
    if abs(down - r['down']) > 1e-3 * h:
        bad.append(f'{text}: {down} below, ezdxf {r["down"]}')
    if abs(along - r['along']) > 1e-6 * h:
        bad.append(f'{text}: starts at {along}, ezdxf {r["along"]}')
print('ok' if not bad else '\n'.join(bad))
)PY";

// An MTEXT turned by its angle (group 50, degrees in the file) or by its
// direction (group 11, which wins over an angle beside it), exploded by the
// stand-in and by ezdxf: the same rows at the same places and angles.
TEST(CadDrawingEdit, ExplodedMtextRowsLieAsEzdxfExplodesThem) {
    struct Case {
        const char* name;
        const char* angles; // the angle, then the direction's angle or "-" for none
    } cases[] = {{"angle 30", "30 -"}, {"angle 200", "200 -"}, {"direction 120 beside angle 30", "30 120"}};
    const auto dir = std::filesystem::temp_directory_path() / ("cad-mtext-ezdxf-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto mtext = dir / "mtext.dxf", ours = dir / "ours.txt", script = dir / "compare.py",
               maker = dir / "make.py";
    std::ofstream(script) << kCompareExplode;
    std::ofstream(maker)
        << "import sys, math, ezdxf\n"
           "doc = ezdxf.new('R2010')\n"
           "a = {'char_height': 250, 'insert': (1000, 2000), 'attachment_point': 1,\n"
           "     'rotation': float(sys.argv[2])}\n"
           "if sys.argv[3] != '-':\n"
           "    t = math.radians(float(sys.argv[3]))\n"
           "    a['text_direction'] = (math.cos(t), math.sin(t), 0)\n"
           "doc.modelspace().add_mtext('Sloup kruhovy\\\\Pbeton C30\\\\Pvyztuz', dxfattribs=a)\n"
           "doc.saveas(sys.argv[1])\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::string make = "/usr/bin/python3 " + maker.string() + " " + mtext.string() + " " + c.angles;
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        f.cli.feed("_-INSERT \"*" + mtext.string() + "\" 0,0 \n\n_EXPLODE _L \n");
        std::vector<resbuf_16*> all = f.drawing.select({SelectionOp{"ALL", {}}});
        ASSERT_EQ(all.size(), 3u);
        {
            std::ofstream out(ours);
            for (resbuf_16* r : all) {
                ASSERT_STREQ(recordType(r), "TEXT");
                const resbuf_16* at = findGroup(r, 10);
                const resbuf_16* angle = findGroup(r, 50);
                ASSERT_TRUE(at && angle);
                char line[256];
                std::snprintf(line, sizeof line, "%s|%.12g|%.12g|%.12g\n", groupText(r, 1),
                              at->value.point[0], at->value.point[1],
                              angle->value.real * 180.0 / 3.14159265358979323846);
                out << line;
            }
        }
        EXPECT_EQ(python(script.string() + " " + mtext.string() + " " + ours.string() + " 2>/dev/null"),
                  "ok\n");
    }
    std::filesystem::remove_all(dir);
}

// A copy in place of the text makes it the drawing's last object: the macro
// of the description edit erases the original (the previous set) and the
// copy is what the round trip explodes.
TEST(CadDrawingEdit, CopyMakesTheNewestObjectsAndLeavesTheOriginalsPrevious) {
    Fixture f;
    insertSample(f);
    auto handleOf = [](resbuf_16* r) { return std::string(groupText(r, 5) ? groupText(r, 5) : ""); };
    const std::string textHandle = handleOf(f.drawing.select({SelectionOp{"L", {}}})[0]);
    f.cli.feed("_COPY 5,0 \n0,0 0,0 \n_ERASE _P \n");
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"LEADER K 20,0", "MTEXT T 40,20", "LINE K 0,0"}));
    f.cli.feed("_U _U ");
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"LINE K 0,0", "LEADER K 20,0", "MTEXT T 40,20"}));
    // The text copied twice, once in place: the last copy is the last object.
    f.cli.feed("_COPY _L \n1,1 1,1 3,4 \n");
    const std::vector<resbuf_16*> previous = f.drawing.select({SelectionOp{"P", {}}});
    std::vector<resbuf_16*> all = f.drawing.select({SelectionOp{"ALL", {}}});
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(f.entities()[3], "MTEXT T 40,20");
    EXPECT_EQ(f.entities()[4], "MTEXT T 42,23");
    EXPECT_EQ(f.drawing.select({SelectionOp{"L", {}}}), std::vector<resbuf_16*>{all[4]});
    std::set<std::string> handles;
    for (resbuf_16* r : all)
        handles.insert(handleOf(r));
    EXPECT_EQ(handles.size(), 5u) << "every copy has a handle of its own";
    EXPECT_EQ(handleOf(all[2]), textHandle);
    // Its extended data goes with it.
    EXPECT_STREQ(groupText(all[4], 1000), groupText(all[2], 1000));
    EXPECT_EQ(previous, std::vector<resbuf_16*>{all[2]}); // the original
}

// What ezdxf reads of a drawing: each block reference's insertion point and
// its attributes (text at point), and its audit's errors and fixes.
constexpr const char* kReadAttributes = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace():
    if e.dxftype() == 'INSERT':
        print('INSERT %g,%g' % (e.dxf.insert.x, e.dxf.insert.y),
              ' '.join('%s@%g,%g' % (a.dxf.text, a.dxf.insert.x, a.dxf.insert.y) for a in e.attribs))
a = doc.audit()
print('audit', len(a.errors), len(a.fixes))
)PY";

// A block reference with attributes is one object to the CAD: an exploded
// insert brings its ATTRIBs and SEQEND owned by it; DXFOUT of it writes them
// (ezdxf reads the values and its audit finds nothing); MOVE moves them, COPY
// copies them under the copy, ERASE takes them with it and U brings them back
// in place.
TEST(CadDrawingEdit, AttributesGoWhereverTheirBlockReferenceGoes) {
    Fixture f;
    const auto dir = std::filesystem::temp_directory_path() / ("cad-attributes-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto source = dir / "source.dxf", picked = dir / "picked.dxf", whole = dir / "whole.dxf",
               reader = dir / "read.py";
    std::ofstream(reader) << kReadAttributes;
    const std::string make = "/usr/bin/python3 -c \""
                             "import sys, ezdxf\n"
                             "doc = ezdxf.new('R2010')\n"
                             "b = doc.blocks.new('ZNACKA')\n"
                             "b.add_circle((0, 0), 1)\n"
                             "b.add_attdef('CISLO', (1, 0))\n"
                             "m = doc.modelspace()\n"
                             "m.add_line((0, 0), (10, 0))\n"
                             "i = m.add_blockref('ZNACKA', (50, 50))\n"
                             "i.add_attrib('CISLO', 'A-42', (51, 50))\n"
                             "i.add_attrib('NAZEV', 'Sachta', (51, 47))\n"
                             "m.add_text('T').set_placement((100, 100))\n"
                             "doc.saveas(sys.argv[1])\" " +
                             source.string();
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    auto read = [&](const std::filesystem::path& file) {
        return python(reader.string() + " " + file.string() + " 2>&1");
    };
    const std::string window = "_W 40,40 60,60 \n";
    ASSERT_TRUE(f.drawing.open(source.string()));
    f.cli.feed("_-INSERT \"*" + source.string() + "\" 0,200 \n\n");
    ASSERT_EQ(f.entities().size(), 12u);
    std::vector<resbuf_16*> all = f.drawing.select({SelectionOp{"ALL", {}}});
    for (int i : {8, 9, 10})
        EXPECT_STREQ(groupText(all[size_t(i)], 330), groupText(all[7], 5)) << "owned by their INSERT";

    f.cli.feed("_DXFOUT \"" + picked.string() + "\" _O " + window + "_BINARY ");
    EXPECT_EQ(read(picked), "INSERT 50,50 A-42@51,50 Sachta@51,47\naudit 0 0\n");

    f.cli.feed("_MOVE " + window + "0,0 10,5 ");
    f.cli.feed("_COPY _W 50,50 70,60 \n0,0 0,100 \n");
    all = f.drawing.select({SelectionOp{"ALL", {}}});
    ASSERT_EQ(all.size(), 16u);
    for (int i : {13, 14, 15})
        EXPECT_STREQ(groupText(all[size_t(i)], 330), groupText(all[12], 5)) << "the copy owns its own";

    f.cli.feed("_ERASE _W 50,50 70,60 \n");
    std::vector<std::string> left = f.entities();
    ASSERT_EQ(left.size(), 12u);
    EXPECT_EQ(left[1], "TEXT 0 100,100");
    f.cli.feed("_U ");
    EXPECT_EQ(f.entities()[1], "INSERT 0 60,55");
    EXPECT_EQ(f.entities()[4], "SEQEND 0");
    f.cli.feed("_DXFOUT \"" + whole.string() + "\" 16 ");
    EXPECT_EQ(read(whole), "INSERT 60,55 A-42@61,55 Sachta@61,52\n"
                           "INSERT 50,250 A-42@51,250 Sachta@51,247\n"
                           "INSERT 60,155 A-42@61,155 Sachta@61,152\naudit 0 0\n");
    std::filesystem::remove_all(dir);
}

// A heavy polyline picked by a window goes as a whole, its vertices and
// their SEQEND with it: written out, erased and brought back by an undo.
TEST(CadDrawingEdit, HeavyPolylinesGoWithTheirVertices) {
    Fixture f;
    const auto dir = std::filesystem::temp_directory_path() / ("cad-polyline-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto source = dir / "source.dxf", picked = dir / "picked.dxf";
    const std::string make = "/usr/bin/python3 -c \""
                             "import sys, ezdxf\n"
                             "doc = ezdxf.new('R2010')\n"
                             "m = doc.modelspace()\n"
                             "m.add_polyline2d([(0, 0), (5, 8), (10, 0)])\n"
                             "m.add_line((20, 0), (30, 0))\n"
                             "doc.saveas(sys.argv[1])\" " +
                             source.string();
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    ASSERT_TRUE(f.drawing.open(source.string()));
    const std::vector<std::string> before = f.entities();
    ASSERT_EQ(before.size(), 6u); // POLYLINE, three VERTEXes, SEQEND, LINE
    f.cli.feed("_DXFOUT \"" + picked.string() + "\" _O _W -1,-1 11,9 \n_BINARY ");
    EXPECT_EQ(
        python(
            "-c \"import sys, ezdxf\n"
            "d = ezdxf.readfile(sys.argv[1])\n"
            "print([(e.dxftype(), [tuple(v.dxf.location)[:2] for v in e.vertices]) for e in d.modelspace()], "
            "len(d.audit().errors))\" " +
            picked.string()),
        "[('POLYLINE', [(0.0, 0.0), (5.0, 8.0), (10.0, 0.0)])] 0\n");
    f.cli.feed("_ERASE _C 4,7 6,9 \n");
    EXPECT_EQ(f.entities(), std::vector<std::string>{"LINE 0 20,0"});
    f.cli.feed("_U ");
    EXPECT_EQ(f.entities(), before);
    std::filesystem::remove_all(dir);
}

// As a CAD's ERASE: what lies on a locked layer (its name in any case) stays
// with its attributes and is counted; the rest goes and an undo brings it back.
TEST(CadDrawingEdit, EraseLeavesObjectsOnLockedLayersAndCountsThem) {
    Fixture f;
    const auto dir = std::filesystem::temp_directory_path() / ("cad-locked-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto source = dir / "source.dxf";
    const std::string make = "/usr/bin/python3 -c \""
                             "import sys, ezdxf\n"
                             "doc = ezdxf.new('R2010')\n"
                             "doc.layers.add('X_LOCKED').lock()\n"
                             "doc.layers.add('X_OPEN')\n"
                             "b = doc.blocks.new('ZNACKA')\n"
                             "b.add_circle((0, 0), 1)\n"
                             "m = doc.modelspace()\n"
                             "m.add_line((0, 0), (10, 0), dxfattribs={'layer': 'x_locked'})\n"
                             "i = m.add_blockref('ZNACKA', (50, 50), dxfattribs={'layer': 'X_LOCKED'})\n"
                             "i.add_attrib('CISLO', 'A-42', (51, 50))\n"
                             "m.add_line((0, 5), (10, 5), dxfattribs={'layer': 'X_OPEN'})\n"
                             "i = m.add_blockref('ZNACKA', (60, 50), dxfattribs={'layer': 'X_OPEN'})\n"
                             "i.add_attrib('CISLO', 'A-43', (61, 50))\n"
                             "m.add_text('T', dxfattribs={'layer': '0'}).set_placement((100, 100))\n"
                             "doc.saveas(sys.argv[1])\" " +
                             source.string();
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    ASSERT_TRUE(f.drawing.open(source.string()));
    const std::vector<std::string> before = f.entities();
    ASSERT_EQ(before.size(), 9u);
    f.cli.feed("_ERASE _ALL \n");
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"LINE x_locked 0,0", "INSERT X_LOCKED 50,50",
                                                      "ATTRIB X_LOCKED 51,50", "SEQEND X_LOCKED"}));
    EXPECT_EQ(f.journal.texts("erased").back(), "5");
    EXPECT_EQ(f.journal.texts("locked"), std::vector<std::string>{"2 were on a locked layer"});
    f.cli.feed("_U ");
    EXPECT_EQ(f.entities(), before);
    // Nothing on a locked layer: nothing counted.
    f.cli.feed("_ERASE _W 55,45 70,60 \n");
    EXPECT_EQ(f.entities().size(), 6u);
    EXPECT_EQ(f.journal.texts("locked").size(), 1u);
    std::filesystem::remove_all(dir);
}

// A named group holds its objects whatever is selected since, until it is
// exploded: the previous set goes through other commands, the group's name
// still selects its objects. A name made twice is refused; U takes back the
// group's making and its explosion; the group is saved with the drawing, as
// an independent reader (ezdxf) reads it, and is gone once exploded.
TEST(CadDrawingEdit, AGroupNamesItsObjectsUntilItIsExploded) {
    Fixture f;
    const auto dir = std::filesystem::temp_directory_path() / ("cad-group-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto source = dir / "source.dxf";
    const std::string make = "/usr/bin/python3 -c \""
                             "import sys, ezdxf\n"
                             "doc = ezdxf.new('R2010')\n"
                             "m = doc.modelspace()\n"
                             "m.add_line((0, 0), (10, 0))\n"
                             "m.add_circle((5, 5), 1)\n"
                             "m.add_polyline2d([(1, 1), (2, 2), (3, 1)])\n"
                             "m.add_line((100, 100), (110, 100))\n"
                             "doc.saveas(sys.argv[1])\" " +
                             source.string();
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const std::string groups = "-c \"import sys, ezdxf\n"
                               "doc = ezdxf.readfile(sys.argv[1])\n"
                               "for name, g in doc.groups:\n"
                               "    print(name, len(g))\n"
                               "print('audit', len(doc.audit().errors))\" " +
                               source.string();
    ASSERT_TRUE(f.drawing.open(source.string()));
    const std::size_t all = f.entities().size();
    // All but the far line: the polyline's records too (a window passes over its vertices here).
    f.cli.feed("_SELECT _ALL _R 105,100 \n_-GROUP _C vx_picked \n_P \n");
    // Its making undone, the name selects nothing.
    f.cli.feed("_U _ERASE _G VX_PICKED \n");
    EXPECT_EQ(f.entities().size(), all);
    f.cli.feed("_-GROUP _C VX_PICKED \n_ALL _R 105,100 \n_-GROUP _C VX_PICKED \n_L \n");
    EXPECT_EQ(f.journal.texts("grouped"), (std::vector<std::string>{"VX_PICKED 3", "VX_PICKED 3"}));
    EXPECT_EQ(f.journal.texts("error"), std::vector<std::string>{"GROUP _C VX_PICKED"});
    ASSERT_TRUE(f.drawing.save());
    EXPECT_EQ(python(groups), "VX_PICKED 3\naudit 0\n");
    // Another selection in between: the group's name still takes its objects, the polyline with its
    // vertices; the drawing saved then names none of them in the group.
    f.cli.feed("_SELECT _L \n_ERASE _G VX_PICKED \n");
    EXPECT_EQ(f.entities(), std::vector<std::string>{"LINE 0 100,100"});
    ASSERT_TRUE(f.drawing.save());
    EXPECT_EQ(python(groups), "VX_PICKED 0\naudit 0\n");
    f.cli.feed("_U _-GROUP _EX VX_PICKED _ERASE _G VX_PICKED \n");
    EXPECT_EQ(f.entities().size(), all);
    EXPECT_EQ(f.journal.texts("ungrouped"), std::vector<std::string>{"VX_PICKED"});
    ASSERT_TRUE(f.drawing.save());
    EXPECT_EQ(python(groups), "audit 0\n");
    // Its explosion undone (and the erase that took nothing), the group is back.
    f.cli.feed("_U _U _ERASE _G VX_PICKED \n");
    EXPECT_EQ(f.entities(), std::vector<std::string>{"LINE 0 100,100"});
    f.cli.feed("_-GROUP _EX OTHER ");
    EXPECT_EQ(f.journal.texts("error").size(), 2u);
    std::filesystem::remove_all(dir);
}

// As a CAD: what lies on a frozen layer is not seen, so neither a window, a
// crossing nor a pick takes it; ALL still does.
TEST(CadDrawingEdit, WindowsAndPicksPassOverFrozenLayers) {
    Fixture f;
    const auto dir = std::filesystem::temp_directory_path() / ("cad-frozen-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto source = dir / "source.dxf";
    const std::string make = "/usr/bin/python3 -c \""
                             "import sys, ezdxf\n"
                             "doc = ezdxf.new('R2010')\n"
                             "doc.layers.add('X_FROZEN').freeze()\n"
                             "m = doc.modelspace()\n"
                             "m.add_line((0, 0), (10, 0), dxfattribs={'layer': 'x_frozen'})\n"
                             "m.add_line((0, 5), (10, 5))\n"
                             "doc.saveas(sys.argv[1])\" " +
                             source.string();
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    ASSERT_TRUE(f.drawing.open(source.string()));
    for (const char* selection : {"_W -1,-1 11,6 ", "_C 2,-1 3,6 ", "5,0 5,5 "}) {
        SCOPED_TRACE(selection);
        f.cli.feed(std::string("_ERASE ") + selection + "\n");
        EXPECT_EQ(f.entities(), std::vector<std::string>{"LINE x_frozen 0,0"});
        f.cli.feed("_U ");
    }
    f.cli.feed("_ERASE _ALL \n");
    EXPECT_EQ(f.entities(), std::vector<std::string>{});
    std::filesystem::remove_all(dir);
}

TEST(CadDrawingEdit, MoveAndRotateThePreviousSetAndUndo) {
    Fixture f;
    insertSample(f);
    f.cli.feed("_SELECT 5,0 \n_MOVE _P \n1,1 4,5 ");
    EXPECT_EQ(f.entities()[0], "LINE K 3,4");
    f.cli.feed("_SELECT 8,4 \n_ROTATE _P \n3,4 90 "); // (listing the entities selected them all)
    std::vector<resbuf_16*> all = f.drawing.select({SelectionOp{"ALL", {}}});
    std::vector<double> end;
    for (resbuf_16* g = all[0]; g; g = g->next)
        if (g->code == 11)
            end = {g->value.point[0], g->value.point[1]};
    ASSERT_EQ(end.size(), 2u);
    EXPECT_NEAR(end[0], 3, 1e-9);
    EXPECT_NEAR(end[1], 14, 1e-9);
    // A point answer gives the angle by its direction from the base.
    f.cli.feed("_ROTATE 25,5 \n20,0 20,10 ");
    std::vector<std::array<double, 2>> vertices;
    for (resbuf_16* g = f.drawing.select({SelectionOp{"ALL", {}}})[1]; g; g = g->next)
        if (g->code == 10)
            vertices.push_back({g->value.point[0], g->value.point[1]});
    ASSERT_EQ(vertices.size(), 2u);
    EXPECT_NEAR(vertices[1][0], 10, 1e-9);
    EXPECT_NEAR(vertices[1][1], 10, 1e-9);
    f.cli.feed("_U _U _U _U _U ");
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"LINE K 0,0", "LEADER K 20,0", "MTEXT T 40,20"}));
}

} // namespace
} // namespace vxcad

namespace vxcad {
namespace {

// A turned MTEXT runs along its new direction, whether it held one before or
// ran along x without one; its insertion point turns round the base.
TEST(CadDrawingEdit, RotateTurnsAnMtextsDirection) {
    struct Case {
        const char* name;
        const char* direction; // groups 11/21/31 of the text, or none
        double before;         // its angle before, degrees
    } cases[] = {{"along x without a direction", "", 0},
                 {"with a direction", "11\n0.0\n21\n1.0\n31\n0.0\n", 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const auto file =
            std::filesystem::temp_directory_path() / ("cad-mtext-" + std::to_string(getpid()) + ".dxf");
        std::ofstream(file)
            << "0\nSECTION\n2\nENTITIES\n0\nMTEXT\n8\nT\n100\nAcDbMText\n10\n5.0\n20\n6.0\n30\n0."
               "0\n"
            << c.direction << "40\n2.5\n41\n20.0\n71\n1\n1\nText\n0\nENDSEC\n0\nEOF\n";
        f.cli.feed("_-INSERT \"*" + file.string() + "\" 0,0 \n\n_SELECT 5,6 \n_ROTATE _P \n0,0 30 ");
        std::filesystem::remove(file);
        std::vector<resbuf_16*> all = f.drawing.select({SelectionOp{"ALL", {}}});
        ASSERT_EQ(all.size(), 1u);
        std::vector<std::array<double, 2>> points; // 10, then 11
        for (resbuf_16* g = all[0]; g; g = g->next)
            if (g->code == 10 || g->code == 11)
                points.push_back({g->value.point[0], g->value.point[1]});
        ASSERT_EQ(points.size(), 2u);
        const double turn = 30 * M_PI / 180, angle = (c.before + 30) * M_PI / 180;
        EXPECT_NEAR(points[0][0], 5 * std::cos(turn) - 6 * std::sin(turn), 1e-9);
        EXPECT_NEAR(points[0][1], 5 * std::sin(turn) + 6 * std::cos(turn), 1e-9);
        EXPECT_NEAR(points[1][0], std::cos(angle), 1e-9);
        EXPECT_NEAR(points[1][1], std::sin(angle), 1e-9);
    }
}

TEST(CadDrawingEdit, ToleranceFramesAreKeptPickedAndWritten) {
    Fixture f;
    const auto dir = std::filesystem::temp_directory_path();
    const auto file = dir / ("cad-tol-" + std::to_string(getpid()) + ".dxf");
    const auto out = dir / ("cad-tol-out-" + std::to_string(getpid()) + ".dxf");
    {
        std::ofstream o(file);
        o << "0\nSECTION\n2\nENTITIES\n0\nTOLERANCE\n8\nK\n100\nAcDbFcf\n3\nStandard\n10\n5.0\n20\n6."
             "0\n30\n0.0\n"
             "1\n{\\Fgdt;j}%%v0.1\n210\n0.0\n220\n0.0\n230\n1.0\n11\n1.0\n21\n0.0\n31\n0."
             "0\n0\nENDSEC\n0\nEOF\n";
    }
    f.cli.feed("_-INSERT \"*" + file.string() + "\" 0,0 \n\n_SELECT 5,6 \n_MOVE _P \n0,0 1,1 ");
    f.cli.feed("_DXFOUT \"" + out.string() + "\" _O _P \n16 ");
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::erase(text, '\r');
    std::filesystem::remove(file);
    std::filesystem::remove(out);
    EXPECT_EQ(f.entities(), (std::vector<std::string>{"TOLERANCE K 6,7"}));
    EXPECT_NE(text.find("TOLERANCE"), std::string::npos);
    EXPECT_NE(text.find("{\\Fgdt;j}%%v0.1"), std::string::npos);
    EXPECT_NE(text.find("\n11\n1.\n21\n0.\n"), std::string::npos) << text; // the direction is not moved
}

} // namespace
} // namespace vxcad

namespace vxcad {
namespace {

TEST(CadDrawingEdit, SelectionLastsUntilItsEmptyAnswer) {
    struct Case {
        const char* typed;
        bool selecting;
    } cases[] = {
        {"_SELECT ", true},           {"_SELECT 1,1 ", true},      {"_SELECT 1,1 \n", false},
        {"_SELECT _P _R 1,1 ", true}, {"_ERASE _P ", false},       {"_DXFOUT x.dxf _O _ALL ", false},
        {"_LINE 0,0 ", false},        {"_SELECT _SI 1,1 ", false}, // a single selection ends with its pick
    };
    for (const Case& c : cases) {
        Fixture f;
        f.cli.feed(c.typed);
        EXPECT_EQ(f.cli.selecting(), c.selecting) << c.typed;
    }
}

} // namespace
} // namespace vxcad

namespace vxcad {
namespace {

// Drawings of random entities for the rotation check, one a round: INSERTs
// of a block with up to two attributes, TEXTs and CIRCLEs (which have no
// angle); each INSERT, TEXT and ATTRIB has its rotation stored or left out
// (as ezdxf writes a 0). Arguments: folder, rounds, entities a round, seed.
constexpr const char* kMakeRotated = R"PY(
import sys, random, ezdxf
folder, rounds, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rnd = random.Random(seed)
def at():
    return (rnd.uniform(-1000, 1000), rnd.uniform(-1000, 1000))
def turned(a):
    if rnd.random() < 0.5:
        a['rotation'] = rnd.uniform(-360, 360)
    return a
for k in range(rounds):
    doc = ezdxf.new('R2010')
    block = doc.blocks.new('B')
    block.add_line((0, 0), (10, 0))
    msp = doc.modelspace()
    for i in range(count):
        kind = rnd.choice(['INSERT', 'TEXT', 'CIRCLE'])
        if kind == 'INSERT':
            ins = msp.add_blockref('B', at(), dxfattribs=turned({}))
            for n in range(rnd.randint(0, 2)):
                ins.add_attrib('T%d' % n, 'a%d' % i, at(), dxfattribs=turned({'height': 2.5}))
        elif kind == 'TEXT':
            msp.add_text('t%d' % i, dxfattribs=turned({'insert': at(), 'height': 2.5}))
        else:
            msp.add_circle(at(), rnd.uniform(1, 50))
    doc.saveas('%s/round%d.dxf' % (folder, k))
)PY";

// ezdxf's own transformation of each round's entities (turned by the
// round's angle about its base point) beside the stand-in's result, a line
// "kind|x|y|degrees" an entity ("-" for no angle; an MTEXT's angle the one it
// runs along, its direction before its rotation), attributes behind their
// INSERT. Prints "ok" or what differs.
constexpr const char* kCompareRotated = R"PY(
import sys, math, ezdxf
from ezdxf.math import Matrix44
folder, rounds = sys.argv[1], int(sys.argv[2])
bad = []
for k in range(rounds):
    bx, by, a = (float(v) for v in open('%s/round%d.rot' % (folder, k)).read().split())
    m = Matrix44.chain(Matrix44.translate(-bx, -by, 0), Matrix44.z_rotate(math.radians(a)),
                       Matrix44.translate(bx, by, 0))
    doc = ezdxf.readfile('%s/round%d.dxf' % (folder, k))
    expected = []
    for e in doc.modelspace():
        e.transform(m)
        for x in [e] + (list(e.attribs) if e.dxftype() == 'INSERT' else []):
            kind = x.dxftype()
            at = x.dxf.center if kind == 'CIRCLE' else x.dxf.insert
            angle = (None if kind == 'CIRCLE' else x.get_rotation() if kind == 'MTEXT'
                     else x.dxf.get('rotation', 0.0))
            expected.append((kind, at.x, at.y, angle))
    ours = [l.split('|') for l in open('%s/round%d.ours' % (folder, k)).read().splitlines()]
    if len(ours) != len(expected):
        bad.append('round %d: %d entities, ezdxf %d' % (k, len(ours), len(expected)))
        continue
    for i, (o, (kind, x, y, angle)) in enumerate(zip(ours, expected)):
        where = 'round %d entity %d %s' % (k, i, kind)
        if o[0] != kind:
            bad.append('%s: ours %s' % (where, o[0]))
            continue
        if abs(float(o[1]) - x) > 1e-6 or abs(float(o[2]) - y) > 1e-6:
            bad.append('%s: at %s,%s, ezdxf %.9g,%.9g' % (where, o[1], o[2], x, y))
        if angle is None:
            if o[3] != '-':
                bad.append('%s: an angle %s' % (where, o[3]))
        elif o[3] == '-' or abs((float(o[3]) - angle + 180) % 360 - 180) > 1e-6:
            bad.append('%s: angle %s, ezdxf %.9g' % (where, o[3], angle))
print('ok' if not bad else '\n'.join(bad[:20]))
)PY";

// Each round's entities at the angles' edges: turned blocks with attributes of
// their own angles, MTEXT with a rotation, a direction, both or neither, TEXT;
// stored angles left out or anywhere in two turns either way.
constexpr const char* kMakeRotatedEdges = R"PY(
import sys, random, ezdxf
folder, rounds, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rnd = random.Random(seed)
def at():
    return (rnd.uniform(-1000, 1000), rnd.uniform(-1000, 1000))
def angle():
    return rnd.choice([None, 0.0, rnd.uniform(-720, 720), rnd.choice([-360.0, 360.0, 450.0, -90.0])])
def turned(a):
    r = angle()
    if r is not None:
        a['rotation'] = r
    return a
for k in range(rounds):
    doc = ezdxf.new('R2010')
    block = doc.blocks.new('B')
    block.add_line((0, 0), (10, 0))
    msp = doc.modelspace()
    for i in range(count):
        kind = rnd.choice(['INSERT', 'MTEXT', 'TEXT'])
        if kind == 'INSERT':
            ins = msp.add_blockref('B', at(), dxfattribs=turned({}))
            for n in range(rnd.randint(1, 3)):
                ins.add_attrib('T%d' % n, 'a%d' % i, at(), dxfattribs=turned({'height': 2.5}))
        elif kind == 'MTEXT':
            a = {'insert': at(), 'char_height': 2.5, 'width': 20.0}
            how = rnd.choice(['none', 'rotation', 'direction', 'both'])
            if how in ('rotation', 'both'):
                a['rotation'] = rnd.uniform(-720, 720)
            if how in ('direction', 'both'):
                a['text_direction'] = (rnd.uniform(-1, 1), rnd.uniform(-1, 1), 0)
            msp.add_mtext('m%d' % i, dxfattribs=a)
        else:
            msp.add_text('t%d' % i, dxfattribs=turned({'insert': at(), 'height': 2.5}))
    doc.saveas('%s/round%d.dxf' % (folder, k))
)PY";

// Makes `rounds` drawings of `perRound` entities with the script `make`,
// turns each with the stand-in's ROTATE about a random base point by a random
// angle within `maxDegrees` (or the whole turn `wholeTurns` gives the round)
// and compares every insertion point and angle with ezdxf's transformation.
void expectRotatedAsEzdxf(const char* make, int rounds, int perRound, unsigned seed, double maxDegrees,
                          const std::map<int, double>& wholeTurns = {}) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("cad-rotate-ezdxf-" + std::to_string(getpid()) + "-" + std::to_string(seed));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "make.py") << make;
    std::ofstream(dir / "compare.py") << kCompareRotated;
    std::mt19937 rng(seed);
    const std::string makeCommand = "/usr/bin/python3 " + (dir / "make.py").string() + " " + dir.string() +
                                    " " + std::to_string(rounds) + " " + std::to_string(perRound) + " " +
                                    std::to_string(rng());
    ASSERT_EQ(std::system(makeCommand.c_str()), 0) << makeCommand;
    std::uniform_real_distribution<double> coordinate(-1000, 1000), degrees(-maxDegrees, maxDegrees);
    for (int k = 0; k < rounds; ++k) {
        const std::string round = (dir / ("round" + std::to_string(k))).string();
        const double bx = coordinate(rng), by = coordinate(rng), drawn = degrees(rng);
        const double angle = wholeTurns.count(k) ? wholeTurns.at(k) : drawn;
        char rotation[128];
        std::snprintf(rotation, sizeof rotation, "%.17g %.17g %.17g", bx, by, angle);
        std::ofstream(round + ".rot") << rotation << "\n";
        char command[160];
        std::snprintf(command, sizeof command, "_ROTATE _ALL \n%.17g,%.17g %.17g ", bx, by, angle);
        Fixture f;
        f.cli.feed("_-INSERT \"*" + round + ".dxf\" 0,0 \n\n" + command);
        std::ofstream ours(round + ".ours");
        for (resbuf_16* r : f.drawing.select({SelectionOp{"ALL", {}}})) {
            const std::string type = recordType(r);
            if (type == "SEQEND")
                continue;
            const resbuf_16* at = findGroup(r, 10);
            ASSERT_NE(at, nullptr) << type;
            char line[256];
            std::snprintf(line, sizeof line, "%s|%.17g|%.17g|", type.c_str(), at->value.point[0],
                          at->value.point[1]);
            ours << line;
            // An MTEXT runs along its direction where it has one, else its rotation (none: 0).
            const resbuf_16* turn = findGroup(r, 50);
            const resbuf_16* direction = type == "MTEXT" ? findGroup(r, 11) : nullptr;
            double deg = 0;
            if (direction)
                deg = std::atan2(direction->value.point[1], direction->value.point[0]) * 180.0 / M_PI;
            else if (turn)
                deg = turn->value.real * 180.0 / M_PI;
            else if (type != "MTEXT") {
                ours << "-\n";
                continue;
            }
            std::snprintf(line, sizeof line, "%.17g", deg);
            ours << line << "\n";
        }
    }
    EXPECT_EQ(
        python((dir / "compare.py").string() + " " + dir.string() + " " + std::to_string(rounds) + " 2>&1"),
        "ok\n");
    std::filesystem::remove_all(dir);
}

// ROTATE turns every entity that has an angle by the rotation, whether its
// file stored the angle or left a 0 out, and takes every insertion point
// round the base: judged by ezdxf's own transformation of the same
// generated entities, turned about random base points by random angles.
TEST(CadDrawingEdit, RotateTurnsEntitiesAsEzdxfTransformsThem) {
    expectRotatedAsEzdxf(kMakeRotated, 8, 40, 20261215, 360);
}

// The same at the angles' edges, turns below 0 and beyond a whole turn, two
// rounds by whole turns.
TEST(CadDrawingEdit, RotateTurnsBlocksAttributesAndMtextAtTheirEdgesAsEzdxf) {
    expectRotatedAsEzdxf(kMakeRotatedEdges, 8, 30, 1215, 1080, {{3, -720.0}, {7, 360.0}});
}

} // namespace
} // namespace vxcad
