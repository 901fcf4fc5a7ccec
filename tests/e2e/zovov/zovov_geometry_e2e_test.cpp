// Where the description commands put things, end to end: the companion with
// the description module against the stand-in CAD, a leader LINE and an MTEXT
// picked, the dialog played with a shape and spacings, and every coordinate of
// the saved drawing compared with what follows from the picked LINE and MTEXT.
// The expected values are computed here, independently of the module: the
// rows the CAD's explode hands over (wrapped at the width, each column's rows
// offset by their width, turned with the text), then the combined leader's
// and the single leader's layouts.

#include "platform/dialog/dialog.h"
#include "platform/msgbox/msgbox.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/e2e/zovov_session_testing.h"

#include <filesystem>
#include <sstream>
#include <string>

namespace {
namespace zovovGeometryE2e {

namespace fs = std::filesystem;
using zovov_e2e::Session;

// The plan with one description waiting: a leader LINE on layer 0 and, as
// the drawing's last entity, its MTEXT. Arguments after the two paths: the
// line's start and end, the text's insertion point, height, width,
// attachment, angle in degrees (0: no direction written) and the text.
constexpr const char* kMakeDrawing = R"(
import ezdxf, math, sys
doc = ezdxf.readfile(sys.argv[1])
doc.header['$DIMSTYLE'] = 'Standard'
msp = doc.modelspace()
x1, y1, x2, y2, ix, iy, h, w = (float(v) for v in sys.argv[3:11])
attach, angle, text = int(sys.argv[11]), float(sys.argv[12]), sys.argv[13]
msp.add_line((x1, y1), (x2, y2), dxfattribs={'layer': '0'})
m = msp.add_mtext(text, dxfattribs={'layer': 'POPISY', 'char_height': h, 'width': w, 'attachment_point': attach})
m.dxf.insert = (ix, iy)
if angle:
    m.dxf.text_direction = (math.cos(math.radians(angle)), math.sin(math.radians(angle)), 0)
doc.saveas(sys.argv[2])
)";

// Reads the picked LINE and MTEXT from the drawing as it was before the run,
// computes the description the command must draw and compares it with the
// saved drawing: one line "bad ..." per coordinate that differs, and at the
// end "checked N". Arguments: the drawing before, the drawing after, the
// command ("combined" or "single"), shape, length-by-text flag, the two
// spacings and the arrow size as typed, the scale and the units code.
constexpr const char* kCheck = R"(
import ezdxf, math, sys
before, after = ezdxf.readfile(sys.argv[1]), ezdxf.readfile(sys.argv[2])
command, shape, L = sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
first, second, size, scale, units = (float(v) for v in sys.argv[6:11])
unit = 1000.0 if units == 1 else 1.0
D1, D2 = first * scale / unit, second * scale / unit

picked = [e for e in before.modelspace() if e.dxftype() in ('LINE', 'MTEXT') and not e.has_xdata('VX_ASSOCDESC')]
line = [e for e in picked if e.dxftype() == 'LINE'][-1]
mtext = [e for e in picked if e.dxftype() == 'MTEXT'][-1]
P1, P2 = (line.dxf.start.x, line.dxf.start.y), (line.dxf.end.x, line.dxf.end.y)
I = (mtext.dxf.insert.x, mtext.dxf.insert.y)
h, W, a = mtext.dxf.char_height, mtext.dxf.width, mtext.dxf.attachment_point
direction = mtext.dxf.hasattr('text_direction')
d = mtext.dxf.text_direction if direction else (1, 0, 0)
angle = math.atan2(d[1], d[0])

def turn(p, by):
    c, s = math.cos(by), math.sin(by)
    x, y = p[0] - I[0], p[1] - I[1]
    return (I[0] + x * c - y * s, I[1] + x * s + y * c)

# The CAD's explode: paragraphs wrapped at the width (a row keeps the space it
# breaks at, so its rows add up to the paragraph), a row 0.75 of the height
# wide per character, rows 5/3 of the height apart, the block hung below,
# centred on or stood on the point, rows offset by their width in the centre
# and right columns. Rows here in the text's own frame about I.
def row_width(row):
    return len(row.rstrip(' ')) * h * 0.75
rows = []  # (text, ends its paragraph)
for paragraph in mtext.text.split('\\P'):
    words, row = paragraph.split(' '), ''
    for k, word in enumerate(words):
        longer = row + word
        if row and W > 0 and row_width(longer) > W:
            rows.append((row, False))
            row = word
        else:
            row = longer
        if k + 1 < len(words):
            row += ' '
    rows.append((row, True))
pitch = h * 5 / 3
block = h + (len(rows) - 1) * pitch
top = h if a <= 3 else h - block / 2 if a <= 6 else h - block
column = (a - 1) % 3
R = [dict(x=I[0] - row_width(t) * column / 2, y=I[1] - top - i * pitch, h=h, ends=e) for i, (t, e) in enumerate(rows)]

# Underline heights: beside shapes through the middle of each row, under
# shapes below the base line by a third of the height or half the gap to
# the row below.
def place_underlines():
    for i, q in enumerate(R):
        r = R[i + 1] if i + 1 < len(R) else None
        if not q['ends'] and r is not None and r['y'] == q['y']:
            j = i + 1
            while j < len(R) and not R[j]['ends']:
                j += 1
            r = R[j] if j < len(R) else None
            if r is not None and r['y'] == q['y']:
                r = R[j + 1] if j + 1 < len(R) else None
        if r is not None:
            gap = q['y'] - (r['h'] + r['y'])
            q['ly'] = q['y'] - gap * 0.5 if q['h'] > gap else q['y'] - q['h'] / 3
        else:
            q['ly'] = q['y'] - (q['h'] / 3 or 0.08)
def centre_rows():
    for q in R:
        q['ly'] = q['y'] + q['h'] * 0.5
def set_x(start, end):
    for q in R:
        q['sx'], q['ex'] = start(q), max(start(q), end(q))

if W == 0:
    L = 0
X2, Y2 = P2
ix, iy = I
expected = {}  # name -> point
if command == 'combined':
    t = (a - 1) // 3 + 1
    if shape == 1:
        set_x(lambda q: X2, lambda q: [X2 + D2 - D1, q['x'] + W * 0.5 + D2 - D1, q['x'] + W + D2 - D1][column])
    elif shape == 2:
        set_x(lambda q: X2 - (D2 - D1), lambda q: X2)
    elif shape == 3:
        set_x(lambda q: X2, lambda q: X2 + (W + D1 if L else D2))
    else:
        set_x(lambda q: X2 - (W + D1 if L else D2), lambda q: X2)
    centre_rows() if shape in (1, 2) else place_underlines()
    away = (P2[0] >= P1[0]) if shape in (1, 3) else (P2[0] < P1[0])
    if away:
        if shape in (1, 2) or t == 2:
            dy = 0
        elif t == 1:
            dy = Y2 - next(q['ly'] for q in R if q['ends'])
        else:
            dy = Y2 - R[-1]['ly']
    elif P2[1] >= P1[1]:
        if shape in (1, 2):
            dy = max(0, Y2 - R[-1]['y'])
        else:
            dy = Y2 - R[-1]['ly']
            if column != 0 or (shape == 3 and not direction):
                dy = max(0, dy)
        t = 3
    else:
        dy = Y2 - (R[0]['y'] + R[0]['h'])
        t = 1
    for q in R:
        q['ly'] += dy
    iy += dy
    ix += [[D2, D2 + W * 0.5, D2 + W], [-(D2 + W), -(D2 + W * 0.5), -D2],
           [D1, D1 + W * 0.5, D1 + W], [-(D1 + W), -(D1 + W * 0.5), -D1]][shape - 1][column]
    for q in R:
        q['S'], q['E'] = turn((q['sx'], q['ly']), angle), turn((q['ex'], q['ly']), angle)
    X = lambda q: q['S'] if shape in (1, 3) else q['E']
    if shape in (1, 2):
        starts = [i for i in range(len(R)) if i == 0 or R[i - 1]['ends']]
        q = R[starts[-1]]
        P3, P4 = [(P2, X(q)), (X(R[0]), P2 if P2[1] < X(q)[1] else X(q)), (X(R[0]), P2)][t - 1]
        drawn = starts
    else:
        ends = [i for i in range(len(R)) if R[i]['ends']]
        p, q = R[ends[0]], R[ends[-1]]
        P3, P4 = [(P2, X(q)), (X(p) if P2[1] < X(p)[1] else P2, P2 if P2[1] < X(q)[1] else X(q)),
                  (X(p), X(q))][t - 1]
        drawn = ends
    expected['main line start'], expected['main line end'] = P3, P4
    for i in drawn:
        expected[f'row {i + 1} line start'], expected[f'row {i + 1} line end'] = R[i]['S'], R[i]['E']
else:
    if shape in (1, 5):
        set_x(lambda q: X2, lambda q: [X2 + D2 - D1, q['x'] + W / 2 + D2 - D1, q['x'] + W + D2 - D1][column])
    elif shape in (2, 6):
        set_x(lambda q: X2 - (D2 - D1), lambda q: X2)
    elif shape in (3, 7):
        set_x(lambda q: X2, lambda q: X2 + W + D1 if L else X2 + D2)
    else:
        set_x(lambda q: X2 - (W + D1) if L else X2 - D2, lambda q: X2)
    centre_rows() if shape in (1, 2, 5, 6) else place_underlines()
    ref = R[0] if shape <= 4 else R[-1]
    dy = Y2 - ref['ly']
    ix += [[D2, W + D2, W / 2 + D2], [-(D2 + W), -D2, -(W / 2 + D2)],
           [D1, D1 + W, W / 2 + D1], [-(D1 + W), -D1, -(W / 2 + D1)]][(shape - 1) % 4][[0, 2, 1][column]]
    iy += dy
    expected['underline start'] = turn((ref['sx'], ref['ly'] + dy), angle)
    expected['underline end'] = turn((ref['ex'], ref['ly'] + dy), angle)
expected['text'] = turn((ix, iy), angle)
expected['leader start'], expected['leader end'] = P1, P2

# The saved description, by its association data.
got, checked = {}, 0
for e in after.modelspace():
    if not e.has_xdata('VX_ASSOCDESC'):
        continue
    shorts = [v for c, v in e.get_xdata('VX_ASSOCDESC') if c == 1070]
    kind = e.dxftype()
    if kind == 'MTEXT':
        got['text'] = (e.dxf.insert.x, e.dxf.insert.y)
        print('attachment', e.dxf.attachment_point, 'as read' if e.dxf.attachment_point == a else f'not {a}')
    elif kind == 'LEADER':
        got['leader start'], got['leader end'] = [(v[0], v[1]) for v in e.vertices]
        acad = e.get_xdata('ACAD')
        pairs = [v for c, v in acad if c in (1070, 1040, 1005)]
        overrides = dict(zip(pairs[0::2], pairs[1::2]))
        expected['arrow size'], got['arrow size'] = (size * scale / unit, 0), (overrides.get(41), 0)
    elif kind == 'LINE' and command == 'single':
        got['underline start'], got['underline end'] = (e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)
    elif kind == 'LINE' and shorts[0] == 1:
        got['main line start'], got['main line end'] = (e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)
    elif kind == 'LINE':
        name = f'row {shorts[1]} line'
        got[name + ' start'], got[name + ' end'] = (e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)
tolerance = 1e-6 * max(1.0, max(abs(c) for p in expected.values() for c in p))
for name in sorted(set(expected) | set(got)):
    want, have = expected.get(name), got.get(name)
    if want is None or have is None or have[0] is None or math.dist(want, have) > tolerance:
        print('bad', name, 'expected', want, 'got', have)
    checked += 1
print('checked', checked)
)";

// One row of the table below drives a whole run: the drawing, the dialog input and the checker's
// arguments all come from it. The rows are filled by position and four ints stand side by side, so
// two swapped values still compile and simply test something else.
struct GeometryCase {
    const char* name;
    // Picks three things that must agree: the dialog expected, the table of shape buttons and the
    // branch of kCheck that computes the layout. A value other than 2109 is treated as the single
    // leader.
    int idcmd; // 2109 combined leader, 2114 single leader
    // Counts from 1 and indexes the button tables, so it must stay within 1 to 4 for the combined
    // leader and 1 to 8 for the single one. Single shapes 1 to 4 hang the leader's end on the
    // first row of the text, 5 to 8 on the last.
    int shape;
    // 0 or 1, set in the dialog and handed to the checker. It matters for the shapes that
    // underline the text: with 1 the line is the text width plus the first spacing, 4000 + 50 =
    // 4050 for shape 3 at 1:50, with 0 it is the second spacing, 200. The shapes with the line
    // beside the text ignore it.
    int lengthByText;
    // MTEXT attachment 1 to 9, counted along the rows from top left. The checker splits it into a
    // column, (a - 1) % 3, and a band, (a - 1) / 3 + 1: 9 gives column 2 and band 3, bottom right,
    // and 5 gives column 1 and band 2, middle centre.
    int attachment;
    // With 0 the MTEXT gets no direction at all, which the checker treats as a case of its own.
    // Otherwise the expected points of the text and its lines are laid out unturned and then
    // rotated by this angle about the insertion point; the leader's own ends stay as picked.
    double angle; // of the text, degrees
    bool metres;  // else millimetres; 1:50 in millimetres, 1:100 in metres
    const char* text;
    double width; // of the MTEXT in millimetres of the drawing at 1:50
    // Changes the expected layout just for combined shapes 2 and 4, because the leader here runs
    // to the right and shapes 1 and 3 then take another branch. For shape 2 with two rows, a
    // rising leader lifts the text by 3450 - 2833.33 = 616.67 so the last base line meets its end;
    // a falling one moves it by 3450 - 3500 = -50 so the top does.
    bool falling; // the leader runs down to the text, else up
};
// Named by its case in the test list.
void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << c.name;
}
// Keeps no state of its own. Each case builds its Session inside the test body, so the drawing and
// the results of one case are not carried in the fixture to another.
class ZovovGeometry : public ::testing::TestWithParam<GeometryCase> {};

// Seventeen significant digits let a double survive the trip through text unchanged. The stream's
// default of six would round the metre coordinates, and the checker compares with a tolerance of
// about a millionth of the largest coordinate.
std::string number(double v) {
    std::ostringstream out;
    out.precision(17);
    out << v;
    return out.str();
}

// The order is fixed: make the drawing, keep a copy, play the command and the dialog, then let
// Python compare the copy with the saved result. The checker derives its expectations from the
// copy, so the module's output never feeds the values it is measured against.
TEST_P(ZovovGeometry, SavedDrawingMatchesTheLayout) {
    const GeometryCase& c = GetParam();
    const bool combined = c.idcmd == 2109;
    // Coordinates below are written in millimetres and multiplied by this, so 4600 becomes 4.6 in
    // a metre drawing. Spacings depend on the scale too: the typed 4 becomes 4 * 50 = 200 units in
    // millimetres and 4 * 100 / 1000 = 0.4 in metres.
    const double unit = c.metres ? 0.001 : 1; // the drawing's unit per millimetre
    const int scale = c.metres ? 100 : 50;
    // The leader ends at y 3450, so a start at 5400 makes it run down to the text and one at 1500
    // makes it run up.
    const double y1 = c.falling ? 5400 : 1500;
    Session s;
    // The order is the one kMakeDrawing reads by position: line start, line end, insertion point,
    // height, width, attachment, angle, text. The line ends 50 to the left of and below the
    // insertion point, so the command has to move the text to reach the expected place.
    s.install(kMakeDrawing, {number(4600 * unit), number(y1 * unit), number(5450 * unit), number(3450 * unit),
                             number(5500 * unit), number(3500 * unit), number(250 * unit),
                             number(c.width * unit), std::to_string(c.attachment), number(c.angle), c.text});
    const fs::path before = s.root_.path() / "before.dxf";
    // Must come before play, since the same path is read afterwards as the saved drawing. Without
    // the copy the checker would lose the LINE and MTEXT as they were picked.
    fs::copy_file(s.drawing_, before);
    // The text picked at its insertion point, the line at its middle.
    const std::string picks = number(5500 * unit) + "," + number(3500 * unit) + ";" + number(5025 * unit) +
                              "," + number((y1 + 3450) / 2 * unit) + ";";
    // The doubled backslashes leave a literal \n inside the type command, while a real newline
    // ends a line of the script. USERR5 carries the units code, 1 for metres or 1000 for
    // millimetres, and USERI1 the scale; the checker is given the same two values. In the menu
    // macro a semicolon stands for Enter, so the extra one after the picks closes the selection.
    const std::string user = "waitlink\n"
                             "type _USERR1\\n1511.2002\\n_USERR5\\n" +
                             std::string(c.metres ? "1" : "1000") + "\\n_USERI1\\n" + std::to_string(scale) +
                             "\\n\n"
                             "menu ^C^C_select;" +
                             picks + ";_setenv;IDCMD;" + std::to_string(c.idcmd) + ";\n" +
                             zovov_e2e::kRoundTripEnded + "close\n";
    static const int kCombinedButtons[] = {1026, 1027, 1028, 1029};
    // The numbers are not consecutive: shape 5 is button 1031 and shape 6 is 1033, so the button
    // can't be computed from the shape.
    static const int kSingleButtons[] = {1026, 1027, 1028, 1029, 1031, 1033, 1034, 1035};
    const int button = combined ? kCombinedButtons[c.shape - 1] : kSingleButtons[c.shape - 1];
    // Types the arrow size 2.5 and the spacings 1 and 4 with a decimal comma; the checker below
    // gets the same values with a point, so a change here has to be made there too. After each
    // number the focus goes into its field and on to another, so that leaving the field is played
    // as well.
    const std::string dialogs = "dialog " + std::string(combined ? "129" : "135") +
                                "\nset 1003 \"POPISY\"\n" + "set 1002 \"2,5\"\nfocus 1002\nfocus 1013\n" +
                                "click " + std::to_string(button) + "\ncheck 1008 " +
                                std::to_string(c.lengthByText) +
                                "\nset 1012 \"1,0\"\nfocus 1012\nfocus 1013\n"
                                "set 1013 \"4,0\"\nfocus 1013\nfocus 1012\nok\n";
    s.play(user, dialogs);
    // Stops the test here if the run did not leave exactly one description, because comparing
    // coordinates would then only bury the real cause under a list of missing points. The story of
    // the session is printed with the failure.
    ASSERT_EQ(zovov_e2e::line(s.after_, "descriptions"), "descriptions 1") << s.after_ << s.story();
    // With -c Python puts the first extra argument at sys.argv[1], which is how kCheck counts
    // them. The 1, 4 and 2.5 are the first spacing, the second spacing and the arrow size.
    const std::string report =
        e2e::runPython({"-c", kCheck, before.string(), s.drawing_.string(), combined ? "combined" : "single",
                        std::to_string(c.shape), std::to_string(c.lengthByText), "1", "4", "2.5",
                        std::to_string(scale), c.metres ? "1" : "1000"});
    // A missing or an unexpected item is reported as bad too, not just a coordinate that differs.
    EXPECT_EQ(report.find("bad "), std::string::npos) << report;
    // The checker prints the attachment apart from the coordinates. Requiring the number and "as
    // read" shows that the description's text was found and kept the attachment of the picked
    // MTEXT.
    EXPECT_NE(report.find("attachment " + std::to_string(c.attachment) + " as read"), std::string::npos)
        << report;
    // The count is printed last, so it proves the script reached its end. A script that broke off
    // early would print no "bad" line either and would otherwise look like a match. The leading
    // newline holds because the attachment line comes before it.
    EXPECT_NE(report.find("\nchecked "), std::string::npos) << report;
    // Right coordinates don't rule out trouble on the way, so the run must also have logged no
    // error and, below, shown no message box.
    EXPECT_EQ(s.journal("error"), std::vector<std::string>{});
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

// Two paragraphs; the narrow one wraps its first paragraph into two rows.
constexpr const char* kTwo = "Potrubi DN 100\\Pspad 2 %";
// At height 250 a character counts 187.5, so in a width of 3000 the first paragraph, 17 characters
// or 3187.5, breaks before 600. The second, 18 characters or 3375, breaks as well, which gives
// four rows. The longest row of kTwo is 14 characters or 2625 and fits its 4000.
constexpr const char* kWrapped = "Sloup kruhovy 600\\Pzelezobeton C25/30";

// Every shape of both commands appears at least once; the further rows vary one matter at a time,
// such as attachment, wrapping, rotation, metres or a falling leader. Names must stay distinct,
// since GoogleTest refuses duplicate names within a suite, and they contain spaces, which it does
// not accept in a test name, so they go through caseName.
INSTANTIATE_TEST_SUITE_P(
    ZovovEndToEnd, ZovovGeometry,
    ::testing::Values(
        GeometryCase{"combined shape 1", 2109, 1, 0, 1, 0, false, kTwo, 4000, false},
        GeometryCase{"combined shape 2", 2109, 2, 0, 1, 0, false, kTwo, 4000, false},
        GeometryCase{"combined shape 3 by text", 2109, 3, 1, 1, 0, false, kTwo, 4000, false},
        GeometryCase{"combined shape 4", 2109, 4, 0, 1, 0, false, kTwo, 4000, false},
        GeometryCase{"combined shape 2 falling", 2109, 2, 0, 1, 0, false, kTwo, 4000, true},
        GeometryCase{"combined shape 3 centre wrapped", 2109, 3, 0, 2, 0, false, kWrapped, 3000, false},
        GeometryCase{"combined shape 1 bottom right", 2109, 1, 0, 9, 0, false, kTwo, 4000, false},
        GeometryCase{"combined shape 4 middle centre", 2109, 4, 0, 5, 0, false, kWrapped, 3000, false},
        GeometryCase{"combined shape 1 rotated", 2109, 1, 0, 1, 30, false, kTwo, 4000, false},
        GeometryCase{"combined shape 3 metres", 2109, 3, 0, 1, 0, true, kTwo, 4000, false},
        GeometryCase{"single shape 1", 2114, 1, 0, 1, 0, false, kTwo, 4000, false},
        GeometryCase{"single shape 2", 2114, 2, 0, 1, 0, false, kTwo, 4000, false},
        GeometryCase{"single shape 3 by text", 2114, 3, 1, 1, 0, false, kTwo, 4000, false},
        GeometryCase{"single shape 4", 2114, 4, 0, 1, 0, false, kTwo, 4000, false},
        GeometryCase{"single shape 5", 2114, 5, 0, 1, 0, false, kTwo, 4000, false},
        GeometryCase{"single shape 6", 2114, 6, 0, 1, 0, false, kTwo, 4000, false},
        GeometryCase{"single shape 7", 2114, 7, 0, 1, 0, false, kWrapped, 3000, false},
        GeometryCase{"single shape 8 by text", 2114, 8, 1, 1, 0, false, kTwo, 4000, false},
        GeometryCase{"single shape 1 centre", 2114, 1, 0, 2, 0, false, kWrapped, 3000, false},
        GeometryCase{"single shape 5 right", 2114, 5, 0, 3, 0, false, kTwo, 4000, false},
        GeometryCase{"single shape 3 rotated", 2114, 3, 0, 1, 30, false, kTwo, 4000, false},
        GeometryCase{"single shape 7 metres", 2114, 7, 0, 1, 0, true, kTwo, 4000, false}),
    e2e::caseName<GeometryCase>);

} // namespace zovovGeometryE2e
} // namespace
