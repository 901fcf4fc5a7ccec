// The steel-profile browser's section on a drawing that already holds a block
// of a name the section writes: the outline's block and the wrapper the
// section comes in. One session leaves the earlier block (a section placed,
// a section turned down at its point, a user's block of either name), then a
// second take runs on the drawing it saved; a clean session runs the same
// take on the plain plan. By what the references show in world coordinates
// (ezdxf), the second take must draw what the clean one draws, and every
// object the drawing held before must look as it did. A user's block of the
// section's own name is drawn in the section's place: those rows are the
// DISABLED_ twin.

#include "platform/text/cp1250.h"
#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/ts2d270/profile_catalogue_testing.h"
#include "tests/outside_host/outside_host_session_testing.h"
#include "tests/support/row_sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where the drawing held the block before the second take.
enum class Earlier {
    placed,       // a section of IPE 200 placed by the browser
    turnedDown,   // a section of IPE 200 turned down by Esc at its point
    usersWrapper, // the user's block of the wrapper's name, referenced
    usersSection, // the user's block of IPE 200's own name, referenced
};

// What the second take does otherwise than the earlier one.
enum class Differs { nothing, size, family, units, axes };

struct Row {
    Earlier earlier;
    Differs differs;
};

// The section's block is the section's by name: a user's block of IPE 200's
// name shows in its place (the reference names the drawing's block), and the
// module cannot tell it from the section's own without reading the drawing.
bool lost(const Row& r) {
    return r.earlier == Earlier::usersSection && r.differs != Differs::size && r.differs != Differs::family;
}

std::string name(const Row& r) {
    static const char* earlier[] = {"Placed", "TurnedDown", "UsersWrapper", "UsersSection"};
    static const char* differs[] = {"Same", "OtherSize", "OtherFamily", "OtherUnits", "OtherAxes"};
    return std::string(earlier[int(r.earlier)]) + "_" + differs[int(r.differs)];
}

// Listed with what a lost row loses.
void PrintTo(const Row& r, std::ostream* os) {
    *os << name(r);
    if (lost(r))
        *os << " (loses: the user's block of IPE 200's name is drawn in the section's place)";
}

std::string rowName(const testing::TestParamInfo<Row>& info) {
    return name(info.param);
}

// The browser's answer for one take: the tree's item and the two axes boxes.
std::string dialog(const char* item, bool axes) {
    const char* on = axes ? "1" : "0";
    return plat::text::cp1250ToUtf8("dialog 158\nchoose 59648/59648/59648 \"") +
           plat::text::cp1250ToUtf8(item) + "\"\ncheck 236 " + on + "\ncheck 237 " + on + "\nok\n";
}

const char* ipe200 = "Nosníky IPE/IPE 200/Řez";

// The second take as the row changes it: the browser's answers and the
// host's calls; the user turns it by 90 degrees at its point.
struct Take {
    std::string dialogs;
    std::vector<std::string> calls;
    std::string user = "point 30000,0\npoint 30000,1000\n";
};

Take secondTake(Differs d) {
    const char* item = d == Differs::size     ? "Nosníky IPE/IPE 300/Řez"
                       : d == Differs::family ? "Široké nosníky HEB /HEB 300/Řez"
                                              : ipe200;
    return {dialog(item, d != Differs::axes),
            {d == Differs::units ? "units 100 50" : "units 1000 50", "call insertS"}};
}

// One session of the browser on `drawing` (empty: the plan), its calls after
// the module's, the CAD's ini given `cad`; gives the drawing it saved, copied
// to `keep`, and the CAD's journal entries of `kind` in `entries`.
fs::path session(const fs::path& drawing, const std::string& dialogs, const std::vector<std::string>& calls,
                 const std::string& user, const fs::path& keep, std::vector<std::string>* results,
                 const std::vector<std::pair<std::string, std::string>>& cad = {},
                 std::vector<std::string>* entries = nullptr, const char* kind = "cmd") {
    vxtest::TempRuntimeRoot root;
    const fs::path script = root.path() / "browser.txt";
    e2e::writeFile(script, dialogs);
    outside::Options o;
    o.drawing = drawing;
    o.modules = {"Ts2D270.vrx", "Ts2D270.vxr"};
    o.before = [] {
        e2e::profiles::prepare({{"CUR_PROF", "EXT_IPE"},
                                {"CUR_ITEM", "IPE 200"},
                                {"CUR_VIEW", "0"},
                                {"AXIS_CUT_HOR", "1"},
                                {"AXIS_CUT_VERT", "1"},
                                {"REPEAT_DLG", "0"}});
    };
    o.environment = {"VORNEX_DIALOG_SCRIPT=" + script.string()};
    o.cadSettings = cad;
    std::vector<std::string> all = {"module Ts2D270.vrx"};
    all.insert(all.end(), calls.begin(), calls.end());
    auto run = outside::run(all, user, o);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.journal("error"), std::vector<std::string>{}) << run.output;
    *results = run.results;
    if (entries)
        *entries = run.journal(kind);
    fs::copy_file(run.drawing, keep, fs::copy_options::overwrite_existing);
    return keep;
}

// The plan with a user's block of `name` (a circle and a line) and its reference.
fs::path withUsersBlock(const std::string& name, const fs::path& to) {
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", to,
                  fs::copy_options::overwrite_existing);
    const std::string py = std::string("import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\n") +
                           e2e::content::kTableHandles + R"(
b = doc.blocks.new(sys.argv[2])
b.add_circle((0, 0), 400)
b.add_line((-400, 0), (400, 0))
doc.modelspace().add_blockref(sys.argv[2], (25000, 5000), dxfattribs={'layer': 'STENY'})
doc.saveas(sys.argv[1])
)";
    std::string out;
    EXPECT_EQ(vxtest::runProgram({"/usr/bin/python3", "-c", py, to.string(), name}, &out), 0) << out;
    return to;
}

// What a drawing shows against the drawing `before` by handle: "kept <handle>"
// lines for every model-space object of `before` (as this drawing has it),
// then "new" lines for every object it has and `before` lacks. A reference
// shows its block's entities, exploded into world coordinates through every
// level, on the reference's layer where they are on layer 0; lines by their
// ends, arcs by centre, radius and ends, other curves as points; reals to 0.01.
std::vector<std::string> looks(const fs::path& drawing, const fs::path& before) {
    const std::string py = R"(
import ezdxf, sys
from ezdxf import path as ep
def num(v):
    return f'{round(v, 2) + 0.0:.2f}'
def pt(p):
    return '(' + num(p[0]) + ',' + num(p[1]) + ')'
def shows(e, layer=None):
    lay = e.dxf.get('layer', '0')
    if layer is not None and lay == '0':
        lay = layer
    t = e.dxftype()
    if t == 'INSERT':
        try:
            parts = list(e.virtual_entities())
        except ezdxf.DXFStructureError:
            return [f'INSERT {lay} of a missing block {e.dxf.name}']
        out = []
        for v in parts + list(e.attribs):
            out += shows(v, lay)
        return out
    if t in ('TEXT', 'ATTRIB', 'MTEXT'):
        text = e.text if t == 'MTEXT' else e.dxf.get('text', '')
        return [f'{t} {lay} {text} {pt(e.dxf.insert)}']
    if t == 'LINE':
        return [f'{t} {lay} ' + ' '.join(sorted((pt(e.dxf.start), pt(e.dxf.end))))]
    if t in ('CIRCLE', 'ARC'):
        out = f'{t} {lay} {pt(e.dxf.center)} {num(e.dxf.radius)}'
        if t == 'ARC':
            out += ' ' + ' '.join(pt(p) for p in (e.start_point, e.end_point))
        return [out]
    try:
        points = list(ep.make_path(e).flattening(0.1))
    except TypeError:
        return [f'{t} {lay}']
    return [f'{t} {lay} ' + ' '.join(pt(p) for p in points)]
def own(file):
    doc = ezdxf.readfile(file)
    return {e.dxf.handle: e for e in doc.modelspace()}
now, was = own(sys.argv[1]), own(sys.argv[2])
for h in sorted(was):
    print('kept', h, ' | '.join(sorted(shows(now[h]))) if h in now else 'missing')
new = []
for h, e in now.items():
    if h not in was:
        new += shows(e)
for line in sorted(new):
    print('new', line)
)";
    std::string out;
    vxtest::runProgram({"/usr/bin/python3", "-c", py, drawing.string(), before.string()}, &out);
    return e2e::content::lines(out);
}

std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& head) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(head, 0) == 0)
            out.push_back(l);
    return out;
}

class SecondTake : public testing::TestWithParam<Row> {};

TEST_P(SecondTake, DrawsWhatAPlainDrawingGetsAndKeepsWhatWasThere) {
    const Row row = GetParam();
    vxtest::TempRuntimeRoot outer;
    const fs::path plan = vxtest::sourceDir() / "data" / "drawings" / "plan.dxf";
    std::vector<std::string> results;

    // The drawing with the earlier block.
    fs::path before;
    switch (row.earlier) {
    case Earlier::placed:
    case Earlier::turnedDown:
        before = session(plan, dialog(ipe200, true), {"call insertS"},
                         row.earlier == Earlier::placed ? "point 20000,0\npoint 21000,0\n"
                                                        : "waitprompt\ncancel\n",
                         outer.path() / "before.dxf", &results);
        // Turned down, the command ends as a declined choice does.
        EXPECT_EQ(results, (std::vector<std::string>{"insertS 0", "done"}));
        break;
    case Earlier::usersWrapper:
        before = withUsersBlock("VX_S_TEMPORARY", outer.path() / "before.dxf");
        break;
    case Earlier::usersSection:
        before = withUsersBlock("VX_S_EXT_IPEIPE 200", outer.path() / "before.dxf");
        break;
    }

    const Take take = secondTake(row.differs);
    const fs::path after =
        session(before, take.dialogs, take.calls, take.user, outer.path() / "after.dxf", &results);
    ASSERT_EQ(results, (std::vector<std::string>{"insertS 0", "done"}));
    const fs::path clean =
        session(plan, take.dialogs, take.calls, take.user, outer.path() / "clean.dxf", &results);
    ASSERT_EQ(results, (std::vector<std::string>{"insertS 0", "done"}));

    const std::vector<std::string> seen = looks(after, before);
    const std::vector<std::string> wanted = looks(clean, plan);
    EXPECT_FALSE(starting(wanted, "new ").empty());
    EXPECT_EQ(e2e::content::difference(starting(wanted, "new "), starting(seen, "new ")), "")
        << "the second take against the clean one";
    EXPECT_EQ(e2e::content::difference(starting(looks(before, before), "kept "), starting(seen, "kept ")), "")
        << "what the drawing held before";
}

std::vector<Row> rows(bool lostOnes) {
    std::vector<Row> out;
    for (Earlier e : {Earlier::placed, Earlier::turnedDown, Earlier::usersWrapper, Earlier::usersSection})
        for (Differs d : {Differs::nothing, Differs::size, Differs::family, Differs::units, Differs::axes})
            if (lost({e, d}) == lostOnes)
                out.push_back({e, d});
    return out;
}

// Earlier drawings the table above does not make: a take turned down at its
// turn or in its browser, sections placed in two sessions or in the second
// take's own session, the user's blocks beside the section's names, the
// user's explode, erase or U of a placed section, a CAD that refused a step of
// the earlier take, an older CAD. The same rows then take the take back by one
// U, which must give back the drawing before it.
enum class Before {
    plain,
    turnedDownAtTurn,
    browserCancelled,
    placedTwice, // placed in two sessions
    sameSession, // placed earlier in the second take's session
    sameSessionAfterEsc,
    usersPrefix,       // the user's block of a name that starts as the wrapper's
    usersNestsSection, // the user's block holding a reference to a placed section's outline
    explodedByUser,
    erasedByUser,
    undoneInCad,   // placed, then the CAD's U
    insertRefused, // the CAD refused the earlier take's insert
    explodeRefused,
    purgeRefused,
};

struct OutsideRow {
    const char* name;
    Before before;
    Differs differs;
    bool older = false; // every session on a CAD without UNDOCTL and HANDSEED
    const char* loses = nullptr;
};

void PrintTo(const OutsideRow& r, std::ostream* os) {
    *os << r.name;
    if (r.loses)
        *os << " (loses: " << r.loses << ")";
}

std::string outsideRowName(const testing::TestParamInfo<OutsideRow>& info) {
    return info.param.name;
}

// `from` changed by the user outside the CAD (ezdxf, `doc` and `msp` bound).
fs::path edited(const fs::path& from, const fs::path& to, const std::string& snippet) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    const std::string py =
        std::string("import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\nmsp = doc.modelspace()\n") +
        e2e::content::kTableHandles + "\n" + snippet + "\ndoc.saveas(sys.argv[1])\n";
    std::string out;
    EXPECT_EQ(vxtest::runProgram({"/usr/bin/python3", "-c", py, to.string()}, &out), 0) << out;
    return to;
}

const char* placeFirst = "point 20000,0\npoint 21000,0\n";
const char* undoAtTheEnd = "waitfor DONE\ntype _U\\n\nclose\n";

// The 1-based number of the first command of a placed first take whose name is `head`.
int commandNumber(const fs::path& dir, const std::string& head,
                  const std::vector<std::pair<std::string, std::string>>& cad) {
    std::vector<std::string> results, commands;
    session(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", dialog(ipe200, true), {"call insertS"},
            placeFirst, dir / "probe.dxf", &results, cad, &commands);
    for (size_t i = 0; i < commands.size(); ++i) {
        std::string c = commands[i].substr(0, commands[i].find_first_of(" \n"));
        while (!c.empty() && (c[0] == '_' || c[0] == '.'))
            c.erase(0, 1);
        for (char& ch : c)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (c == head)
            return int(i + 1);
    }
    ADD_FAILURE() << "no " << head << " among the commands";
    return 0;
}

// One row's sessions: the earlier drawing, then the second take (after the
// earlier take where both run in one session).
struct OutsideRun {
    explicit OutsideRun(const OutsideRow& row) : row(row) {
        if (row.older)
            cad.push_back({"OlderCad", "1"});
        const Take take = secondTake(row.differs);
        dialogs = take.dialogs;
        calls = take.calls;
        user = take.user;
    }

    fs::path place(const fs::path& on, const fs::path& keep, const std::string& user) {
        return session(on, first, {"call insertS"}, user, keep, &results, cad);
    }

    // The drawing before the second take's session.
    fs::path earlier() {
        const fs::path placed = outer.path() / "placed.dxf", before = outer.path() / "before.dxf";
        switch (row.before) {
        case Before::plain:
        case Before::sameSession:
        case Before::sameSessionAfterEsc:
            return plan;
        case Before::turnedDownAtTurn: {
            std::vector<std::string> cancelled;
            const fs::path out = session(plan, first, {"call insertS"}, "point 20000,0\nwaitprompt\ncancel\n",
                                         before, &results, cad, &cancelled, "cancel");
            // Esc came at the turn, the move done.
            EXPECT_EQ(std::count(cancelled.begin(), cancelled.end(), "_.ROTATE"), 1)
                << testing::PrintToString(cancelled);
            EXPECT_EQ(std::count(cancelled.begin(), cancelled.end(), "_.MOVE"), 0);
            return out;
        }
        case Before::browserCancelled:
            return session(plan, "dialog 158\ncancel\n", {"call insertS"}, "", before, &results, cad);
        case Before::placedTwice:
            return place(place(plan, placed, placeFirst), before, "point 22000,0\npoint 22000,-1000\n");
        case Before::usersPrefix:
            return withUsersBlock("VX_S_TEMPORARY_1", before);
        case Before::usersNestsSection:
            return edited(place(plan, placed, placeFirst), before, R"(
b = doc.blocks.new('USERS_FRAME')
b.add_blockref('VX_S_EXT_IPEIPE 200', (0, 0), dxfattribs={'xscale': 2, 'yscale': 2})
b.add_line((-500, -500), (500, 500))
msp.add_blockref('USERS_FRAME', (25000, 5000), dxfattribs={'layer': 'STENY', 'rotation': 30})
)");
        case Before::explodedByUser:
            return edited(place(plan, placed, placeFirst), before, R"(
for e in list(msp.query('INSERT')):
    if e.dxf.name.upper().startswith('VX_S_'):
        e.explode()
)");
        case Before::erasedByUser:
            return edited(place(plan, placed, placeFirst), before, R"(
for e in list(msp.query('INSERT')):
    if e.dxf.name.upper().startswith('VX_S_'):
        msp.delete_entity(e)
)");
        case Before::undoneInCad:
            return place(plan, before, std::string(placeFirst) + undoAtTheEnd);
        case Before::insertRefused:
        case Before::explodeRefused:
        case Before::purgeRefused: {
            const int k = commandNumber(outer.path(),
                                        row.before == Before::insertRefused    ? "-INSERT"
                                        : row.before == Before::explodeRefused ? "EXPLODE"
                                                                               : "-PURGE",
                                        cad);
            auto refusing = cad;
            refusing.push_back({"RefuseCommand", std::to_string(k)});
            return session(plan, first, {"call insertS"}, placeFirst, before, &results, refusing);
        }
        }
        return plan;
    }

    bool sameSession() const {
        return row.before == Before::sameSession || row.before == Before::sameSessionAfterEsc;
    }
    std::string firstUser() const {
        return !sameSession() ? "" : row.before == Before::sameSession ? placeFirst : "waitprompt\ncancel\n";
    }

    // The second take's session on `before`, the user's script then `more`.
    fs::path second(const fs::path& before, const fs::path& keep, const std::string& more = "",
                    std::vector<std::string>* undoSteps = nullptr) {
        std::string allDialogs = dialogs;
        std::vector<std::string> allCalls = calls;
        if (sameSession()) {
            allDialogs = first + dialogs;
            allCalls.insert(allCalls.begin(), "call insertS");
        }
        const fs::path out = session(before, allDialogs, allCalls, firstUser() + user + more, keep, &results,
                                     cad, undoSteps, "undo");
        std::vector<std::string> wanted(allCalls.size() - 1, "insertS 0");
        wanted.push_back("done");
        EXPECT_EQ(results, wanted);
        return out;
    }

    const OutsideRow row;
    vxtest::TempRuntimeRoot outer;
    const fs::path plan = vxtest::sourceDir() / "data" / "drawings" / "plan.dxf";
    std::vector<std::pair<std::string, std::string>> cad;
    std::vector<std::string> results;
    const std::string first = dialog(ipe200, true);
    std::string dialogs;
    std::vector<std::string> calls;
    std::string user;
};

class SecondTakeOutside : public testing::TestWithParam<OutsideRow> {};

TEST_P(SecondTakeOutside, DrawsWhatAPlainDrawingGetsAndKeepsWhatWasThere) {
    OutsideRun r(GetParam());
    const fs::path before = r.earlier();
    const fs::path clean =
        session(r.plan, r.dialogs, r.calls, r.user, r.outer.path() / "clean.dxf", &r.results, r.cad);
    ASSERT_EQ(r.results, (std::vector<std::string>{"insertS 0", "done"}));
    std::vector<std::string> wanted = starting(looks(clean, r.plan), "new ");
    // In one session the earlier take comes first; what it adds is its own clean run's.
    if (r.sameSession())
        for (const std::string& l :
             starting(looks(r.place(r.plan, r.outer.path() / "first.dxf", r.firstUser()), r.plan), "new "))
            wanted.push_back(l);
    const fs::path after = r.second(before, r.outer.path() / "after.dxf");
    const std::vector<std::string> seen = looks(after, before);
    EXPECT_FALSE(wanted.empty());
    EXPECT_EQ(e2e::content::difference(wanted, starting(seen, "new ")), "")
        << "the second take against the clean one";
    EXPECT_EQ(e2e::content::difference(starting(looks(before, before), "kept "), starting(seen, "kept ")), "")
        << "what the drawing held before";
}

// One U typed right after the take gives back the drawing before it: the
// earlier drawing, or in one session what the first take alone drew.
class SecondTakeUndo : public testing::TestWithParam<OutsideRow> {};

TEST_P(SecondTakeUndo, OneUGivesBackTheDrawingBefore) {
    OutsideRun r(GetParam());
    const fs::path before = r.earlier();
    std::vector<std::string> undoSteps;
    const fs::path undone = r.second(before, r.outer.path() / "undone.dxf", undoAtTheEnd, &undoSteps);
    std::string took;
    for (const std::string& u : undoSteps)
        took += " [" + u + "]";
    SCOPED_TRACE("the U took" + took);
    if (r.sameSession())
        EXPECT_EQ(e2e::content::difference(
                      looks(r.place(r.plan, r.outer.path() / "first.dxf", r.firstUser()), r.plan),
                      looks(undone, r.plan)),
                  "");
    else
        EXPECT_EQ(e2e::content::difference(looks(before, before), looks(undone, before)), "");
}

// Called by an outside host, the take has no undo group round it: one U
// takes back its closing -PURGE alone.
const char* kUndoLoses = "one U takes back only the take's closing -PURGE; the exploded section stays";

std::vector<OutsideRow> outsideRows() {
    return {
        {"TurnedDownAtTurn_Same", Before::turnedDownAtTurn, Differs::nothing},
        {"TurnedDownAtTurn_OtherUnits", Before::turnedDownAtTurn, Differs::units},
        {"BrowserCancelled_Same", Before::browserCancelled, Differs::nothing},
        {"PlacedTwice_Same", Before::placedTwice, Differs::nothing},
        {"SameSession_Same", Before::sameSession, Differs::nothing},
        {"SameSession_OtherUnits", Before::sameSession, Differs::units},
        {"SameSessionAfterEsc_Same", Before::sameSessionAfterEsc, Differs::nothing},
        {"UsersPrefix_Same", Before::usersPrefix, Differs::nothing},
        {"UsersNestsSection_Same", Before::usersNestsSection, Differs::nothing},
        {"UsersNestsSection_OtherUnits", Before::usersNestsSection, Differs::units},
        {"ExplodedByUser_Same", Before::explodedByUser, Differs::nothing},
        {"ErasedByUser_Same", Before::erasedByUser, Differs::nothing},
        {"UndoneInCad_Same", Before::undoneInCad, Differs::nothing},
        {"InsertRefused_Same", Before::insertRefused, Differs::nothing},
        {"ExplodeRefused_Same", Before::explodeRefused, Differs::nothing},
        {"PurgeRefused_Same", Before::purgeRefused, Differs::nothing},
        {"OlderCad_Placed_Same", Before::placedTwice, Differs::nothing, true},
        {"OlderCad_SameSession_OtherSize", Before::sameSession, Differs::size, true},
    };
}

// The U is lost on every drawing, the plain one first.
std::vector<OutsideRow> undoRows() {
    std::vector<OutsideRow> out = {
        {"Plain_Same", Before::plain, Differs::nothing, false, kUndoLoses},
        {"OlderCad_Plain_Same", Before::plain, Differs::nothing, true, kUndoLoses}};
    for (OutsideRow r : outsideRows()) {
        r.loses = kUndoLoses;
        out.push_back(r);
    }
    return out;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(ProfileSecondTake, SecondTake, testing::ValuesIn(rows(false)), rowName);
VXTEST_SAMPLED_ROWS(ProfileSecondTake, SecondTake, 3);
INSTANTIATE_TEST_SUITE_P(DISABLED_ProfileSecondTakeLost, SecondTake, testing::ValuesIn(rows(true)), rowName);
INSTANTIATE_TEST_SUITE_P(ProfileSecondTakeOutside, SecondTakeOutside, testing::ValuesIn(outsideRows()),
                         outsideRowName);
VXTEST_SAMPLED_ROWS(ProfileSecondTakeOutside, SecondTakeOutside, 3);
INSTANTIATE_TEST_SUITE_P(DISABLED_ProfileTakeUndoLost, SecondTakeUndo, testing::ValuesIn(undoRows()),
                         outsideRowName);
