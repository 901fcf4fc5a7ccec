// The description command over the types the other tables leave out: a
// free text, a text on its line, a column, a bubble with its attachment line
// and reference line, separate bubbles, a box with its attachment line,
// separate boxes, a text along a line, bubbles on lines repeated, and two
// descriptions in one dialog session; each on the CAD that answers UNDOCTL,
// on one that does not, and inside the user's own undo group, with one step
// of a part failing. Afterwards the drawing holds what it held or the clean
// run's result; where no U can take the command back, a drawing holding a
// part of the result is allowed only when the user was told that parts may
// stand.

#include "tests/e2e/ts2d270/ts2d270_session_testing.h"
#include "tests/support/row_sample.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <set>

namespace {
namespace ts2d270Break6E2e {

namespace fs = std::filesystem;

using e2e::content::difference;
using e2e::content::kAddExtras;
using e2e::content::kContent;
using e2e::content::lines;

using e2e::ts2d270::afterWithoutUsersPoint;
using e2e::ts2d270::checkedRun;
using e2e::ts2d270::Fault;
using e2e::ts2d270::faultPlan;
using e2e::ts2d270::namesTheFileOrStep;
using e2e::ts2d270::Outcome;
using e2e::ts2d270::userPrelude;
using e2e::ts2d270::withoutUsersPoint;

// The main dialog: the type chosen in the type dialog (113 + type), the rows
// typed, the repeat flag ticked, then "Kreslit".
std::string describe(int type, const char* rows, bool repeat = false) {
    return "dialog 76\nclick 207\nset 208 \"" + std::string(rows) + "\"\n" + (repeat ? "click 90\n" : "") +
           "click 110\ndialog 77\nclick " + std::to_string(113 + type) + "\n";
}

// One session of the command: its dialogs and the user's picks. A chain of
// reference lines ends where the user picks its start again (no cancel: a
// fault that ends the description takes the prompt away).
struct Session {
    const char* name;
    std::string dialogs;
    const char* picks;
};

const Session freeText{"FreeText", describe(0, "Popis A\\nPopis B") + "dialog 76\nok\n", "point 1000,1000\n"};
const Session textOnLine{"TextOnLine", describe(1, "Potrubi DN 100\\nTepla voda") + "dialog 76\nok\n",
                         "point 1000,2000\npoint 3000,2000\npoint 500,1500\npoint 1000,2000\n"};
const Session column{"Column", describe(2, "&-Rada 1\\nRada 2") + "dialog 76\nok\n",
                     "point 4000,1000\npoint 4000,2000\npoint 3500,500\npoint 4000,1208.33325\n"};
const Session bubbleAttached{"BubbleAttached", describe(3, "&N") + "dialog 76\nok\n",
                             "point 5000,1000\npoint 6000,1000\npoint 6500,500\npoint 5000,1341.25\n"};
const Session bubbles{"Bubbles", describe(4, "&N") + "dialog 76\nok\n", "point 5000,3000\n"};
// Two bubbles on their lines; the same point picked twice for a third line ends the repeat.
const Session bubblesOnLinesRepeated{"BubblesOnLinesRepeated", describe(5, "C.&N", true) + "dialog 76\nok\n",
                                     "point 6000,3000\npoint 7000,3000\npoint 6500,2500\npoint 6500,3500\n"
                                     "point 6000,4000\npoint 7000,4000\npoint 6500,3700\npoint 6500,4500\n"
                                     "point 100,100\npoint 100,100\n"};
const Session boxAttached{"BoxAttached", describe(6, "Pos. 1") + "dialog 76\nok\n",
                          "point 1000,4000\npoint 500,3000\npoint 1000,3950\n"};
const Session boxes{"Boxes", describe(7, "Pos. 2") + "dialog 76\nok\n", "point 2500,4000\n"};
const Session alongLine{"AlongLine", describe(8, "Podel cary") + "dialog 76\nok\n",
                        "point 4000,4000\npoint 6000,4500\npoint 5000,4400\n"};
// A free text, then a box, in one showing of the command.
const Session textThenBox{"TextThenBox", describe(0, "Popis A") + describe(7, "Pos. 2") + "dialog 76\nok\n",
                          "point 1000,1000\npoint 2500,4000\n"};

// A free text, then the plan's title taken into the rows ("Přidat texty")
// and drawn as a second free text.
const Session textThenAddRows{
    "TextThenAddRows", describe(0, "Popis A") + "dialog 76\nclick 111\ndialog 76\nclick 110\ndialog 76\nok\n",
    "point 1000,1000\npoint 500,6500\nstring\npoint 100,-2000\n"};

enum class Cad { plain, older, userGroup };
const char* nameOf(Cad c) {
    return c == Cad::plain ? "Plain" : c == Cad::older ? "OlderCad" : "UserGroup";
}

struct Row {
    std::string name;
    const Session* session;
    Cad cad;
    std::vector<Fault> faults;
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

Outcome runOnce(const Row& r, const std::string& faults) {
    Outcome o;
    e2e::ts2d270::Ts2dCadSession s;
    std::string user = userPrelude(!faults.empty());
    if (r.cad == Cad::userGroup)
        user += "type _.UNDO\\n_BEGIN\\n_POINT\\n123,456\\n\n";
    user += std::string("pick VXPOPIS\n") + r.session->picks + "waitfor _.undo _end\n";
    if (r.cad == Cad::userGroup)
        user += "waitgroups 1\ntype _.UNDO\\n_END\\n\n";
    user += "waitgroups 0\nclose\n";
    [&] { ASSERT_NO_FATAL_FAILURE(s.install(user)); }();
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", s.drawing_);
    e2e::runPython({"-c", kAddExtras, s.drawing_.string(), "20261216", "8"});
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    s.run(r.session->dialogs, faults + (r.cad == Cad::older ? "OlderCad=1\n" : ""), o);
    return o;
}

// Whether every object `after` holds beyond `before` is one of the clean result's.
bool onlyPartsOfTheResult(const std::vector<std::string>& before, const std::vector<std::string>& after,
                          const std::vector<std::string>& result) {
    std::multiset<std::string> left(result.begin(), result.end());
    for (const std::string& l : before)
        if (auto it = left.find(l); it != left.end())
            left.erase(it);
    std::multiset<std::string> held(before.begin(), before.end());
    for (const std::string& l : after) {
        if (auto it = held.find(l); it != held.end()) {
            held.erase(it);
            continue;
        }
        auto it = left.find(l);
        if (it == left.end())
            return false;
        left.erase(it);
    }
    return held.empty();
}

// A message telling that parts drawn before the failed one may stand (ASCII
// pieces: the literals are compiled to CP1250, the boxes read in UTF-8).
bool toldPartsMayStand(const std::vector<std::string>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(), [](const std::string& box) {
        return box.find("nakresleny; zkontrolujte v") != std::string::npos ||
               box.find("nebyla nakreslena, popisy nakreslen") != std::string::npos ||
               box.find("(_U)") != std::string::npos;
    });
}

class Break6 : public ::testing::TestWithParam<Row> {};

TEST_P(Break6, LeavesTheDrawingWholeOrTheResult) {
    const Row& r = GetParam();
    const Outcome ref = runOnce(r, "");
    ASSERT_FALSE(ref.journal.empty());
    const std::string journal = e2e::faults::journalLines(ref.journal);
    if (std::getenv("VX_BREAK6_LIST"))
        std::printf("clean run:\n%s%s", difference(ref.before, ref.after).c_str(), journal.c_str());
    const std::vector<std::string> unchanged = withoutUsersPoint(ref.before);
    const std::vector<std::string> result = withoutUsersPoint(ref.after);
    // The clean run draws something: otherwise the row shows nothing.
    ASSERT_NE(result, unchanged) << journal;
    std::string faults;
    ASSERT_TRUE(faultPlan(ref.journal, r.faults, faults));
    SCOPED_TRACE(faults);
    const Outcome o = runOnce(r, faults);
    const std::string seen = checkedRun(o, ref);
    if (std::getenv("VX_BREAK6_LIST"))
        std::printf("run with %s:\n%s", faults.c_str(), seen.c_str());
    const std::vector<std::string> after = afterWithoutUsersPoint(o, r.cad == Cad::userGroup, seen);
    if (after == unchanged) {
        EXPECT_TRUE(namesTheFileOrStep(o.boxes)) << seen;
        return;
    }
    if (after == result)
        return;
    // No U: parts drawn before the failed one may stand, when the user is told so.
    if (r.cad != Cad::plain && toldPartsMayStand(o.boxes) && onlyPartsOfTheResult(unchanged, after, result)) {
        std::printf("told: %s\n", r.name.c_str());
        return;
    }
    ADD_FAILURE() << "neither the drawing before nor the result\n" << seen;
}

// A session and how many parts it sends (inserts of DXFOUTB.DXF in a clean
// run); the parts whose unread file is tried (all when empty); how many
// exports of DXFIN.DXF its takes of lines make (two a line: one to look at
// it, one to erase it).
struct Parts {
    const Session* session;
    int inserts;
    std::vector<int> unread;
    int takes = 0;
};

// Each part refused in turn and its file unread, on each CAD; on the older
// CAD also the counts around the last part unwritten (each part is counted
// before and after its insert). The user's group is tried with refusals.
std::vector<Row> rowsOf(const std::vector<Parts>& table) {
    std::vector<Row> out;
    for (const Parts& p : table)
        for (Cad cad : {Cad::plain, Cad::older, Cad::userGroup}) {
            const std::string head = std::string(p.session->name) + nameOf(cad);
            for (int k = 1; k <= p.inserts; ++k)
                out.push_back(Row{head + "Part" + std::to_string(k) + "Refused",
                                  p.session,
                                  cad,
                                  {{"RefuseCommand", "-INSERT", k}}});
            if (cad == Cad::userGroup)
                continue;
            for (int k = 1; k <= p.inserts; ++k)
                if (p.unread.empty() || std::count(p.unread.begin(), p.unread.end(), k))
                    out.push_back(Row{head + "Part" + std::to_string(k) + "Unread",
                                      p.session,
                                      cad,
                                      {{"FailRead", "DXFOUTB", k}}});
            if (cad == Cad::older) {
                out.push_back(Row{head + "CountBeforeLastUnwritten",
                                  p.session,
                                  cad,
                                  {{"FailWrite", "DXFIN", 2 * p.inserts - 1 + p.takes}}});
                out.push_back(Row{head + "CountAfterLastUnwritten",
                                  p.session,
                                  cad,
                                  {{"FailWrite", "DXFIN", 2 * p.inserts + p.takes}}});
            }
        }
    return out;
}

const std::vector<Parts> sessions{{&freeText, 1, {}},    {&textOnLine, 2, {}},
                                  {&column, 2, {}},      {&bubbleAttached, 3, {}},
                                  {&bubbles, 1, {}},     {&bubblesOnLinesRepeated, 6, {1, 2, 6}, 4},
                                  {&boxAttached, 3, {}}, {&boxes, 1, {}},
                                  {&alongLine, 2, {}},   {&textThenBox, 2, {}}};

// The repeated bubbles' takes of their lines out of the drawing, each an
// export to look at the last object (DXFIN.DXF, nothing erased) and one that
// erases it, checked by DXFCHK.DXF. The second take's look unwritten (the
// third export on the CAD that answers UNDOCTL, the eleventh on the older
// one where counts come between), or its erasing export unwritten (the
// fourth, the twelfth); the check export after its erase refused or
// unwritten; the first take's select refused, which leaves the set before
// it (the drawing's last object before the line, from the output's template
// export) for the look to see.
enum Take { unwritten = 1, checks = 2, selectRefused = 4, lookUnwritten = 8 };
std::vector<Row> takeRows(std::initializer_list<Cad> cads, int takes) {
    std::vector<Row> out;
    for (Cad cad : cads) {
        const std::string head = std::string(bubblesOnLinesRepeated.name) + nameOf(cad);
        if (takes & lookUnwritten)
            out.push_back(Row{head + "SecondTakeLookUnwritten",
                              &bubblesOnLinesRepeated,
                              cad,
                              {{"FailWrite", "DXFIN", cad == Cad::older ? 11 : 3}}});
        if (takes & unwritten)
            out.push_back(Row{head + "SecondTakeUnwritten",
                              &bubblesOnLinesRepeated,
                              cad,
                              {{"FailWrite", "DXFIN", cad == Cad::older ? 12 : 4}}});
        if (takes & selectRefused)
            out.push_back(Row{head + "FirstTakeSelectRefused",
                              &bubblesOnLinesRepeated,
                              cad,
                              {{"RefuseCommand", "_SELECT", 1}}});
        if (takes & checks) {
            out.push_back(Row{head + "SecondTakeCheckRefused",
                              &bubblesOnLinesRepeated,
                              cad,
                              {{"RefuseCommand", "DXFCHK", 2}}});
            out.push_back(Row{head + "SecondTakeCheckUnwritten",
                              &bubblesOnLinesRepeated,
                              cad,
                              {{"FailWrite", "DXFCHK", 2}}});
        }
    }
    return out;
}

std::vector<Row> joined(std::vector<Row> a, const std::vector<Row>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rows that hold. Where the U takes the whole command back (the plain CAD),
// and where no U can (the older CAD, the user's own group) with the second
// line erased and its check lost: the first bubble stands whole, and the
// message (text 175) says that the bubble on the second line was not drawn
// and that descriptions drawn before it stay. A look that saw another set
// (the first take's select refused) or none (its export unwritten) changed
// nothing and is taken once more: the clean result (the unwritten look
// inside the user's group, where no U could take the command back; on the
// plain CAD the fault table's BubbleOkLookUnwritten).
VXTEST_SAMPLED_ROWS(Ts2d270Break6Takes, Break6, 2);
INSTANTIATE_TEST_SUITE_P(
    Ts2d270Break6Takes, Break6,
    ::testing::ValuesIn(joined(takeRows({Cad::plain}, unwritten | checks | selectRefused),
                               joined(takeRows({Cad::older}, checks | selectRefused),
                                      takeRows({Cad::userGroup}, checks | selectRefused | lookUnwritten)))),
    [](const auto& info) { return info.param.name; });

// Rows that break, told. Where no U can take the command back, nothing is
// erased by the second take whose erasing export was unwritten (a take is
// not looked at again after an erase that may have run: the drawing's last
// object may then be the user's equal line), so the second bubble's own
// line (6000,4000)-(7000,4000), which the clean run erases, stays beside
// the first bubble: neither the drawing before nor a part of the result.
// Text 175 says so ("... zkontrolujte výkres, čára v něm může zůstat.").
// Journal: `fault: write .../DXFIN.DXF` after the look's export, no
// `_ERASE _P` after it.
INSTANTIATE_TEST_SUITE_P(DISABLED_Ts2d270Break6Takes, Break6,
                         ::testing::ValuesIn(takeRows({Cad::older, Cad::userGroup}, unwritten)),
                         [](const auto& info) { return info.param.name; });

// The user's pick of the texts refused, after the free text's output left
// the CAD's previous selection set holding the drawing's last object.
std::vector<Row> pickRefusedRows(std::initializer_list<Cad> cads) {
    std::vector<Row> out;
    for (Cad cad : cads)
        out.push_back(Row{std::string(textThenAddRows.name) + nameOf(cad) + "PickRefused",
                          &textThenAddRows,
                          cad,
                          {{"RefuseCommand", "_SELECT", 1}}});
    return out;
}
INSTANTIATE_TEST_SUITE_P(Ts2d270Break6Picks, Break6, ::testing::ValuesIn(pickRefusedRows({Cad::older})),
                         [](const auto& info) { return info.param.name; });

// Rows that break. The selection service cannot see a `_SELECT` the CAD
// refused: the pick's export (nothing erased) holds the previous set, which
// the free text's output left holding the drawing's last object. On the
// plain CAD that is the user's TEXT "extra 7" (layer X_OPEN): it becomes the
// second description's row and leaves its place once that is drawn, without
// a word. Inside the user's group the set holds no TEXT: no rows, and the
// second description is not drawn, without a word (the title stays).
// Journal: `fault: refuse _SELECT`, then `_DXFOUT ... _P`.
INSTANTIATE_TEST_SUITE_P(DISABLED_Ts2d270Break6Picks, Break6,
                         ::testing::ValuesIn(pickRefusedRows({Cad::plain, Cad::userGroup})),
                         [](const auto& info) { return info.param.name; });

VXTEST_SAMPLED_ROWS(Ts2d270Break6, Break6, 3);
INSTANTIATE_TEST_SUITE_P(Ts2d270Break6, Break6, ::testing::ValuesIn(rowsOf(sessions)),
                         [](const auto& info) { return info.param.name; });

} // namespace ts2d270Break6E2e
} // namespace
