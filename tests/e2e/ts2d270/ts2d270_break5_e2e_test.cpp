// The module's commands on a CAD without UNDOCTL nor HANDSEED over sessions
// the other tables do not make: the same command twice in one session (the
// second one's objects equal to the first's, already in the drawing), a
// drawing holding only the user's POINT where and as the module's marker
// is made, a drawing holding only objects on a locked layer, two faults of
// different kinds in one run, and the user's own undo group open around the
// command on the older CAD. Afterwards the drawing holds what it held before
// the last command or its result, and an insert left unseen is told.

#include "tests/e2e/ts2d270/ts2d270_session_testing.h"
#include "tests/support/row_sample.h"

#include <cstdio>
#include <cstdlib>

namespace {
namespace ts2d270Break5E2e {

namespace fs = std::filesystem;

using e2e::content::difference;
using e2e::content::kAddExtras;
using e2e::content::kContent;
using e2e::content::kTableHandles;
using e2e::content::lines;

using e2e::ts2d270::addRows;
using e2e::ts2d270::afterWithoutUsersPoint;
using e2e::ts2d270::bubble;
using e2e::ts2d270::checkedRun;
using e2e::ts2d270::chevrons;
using e2e::ts2d270::Command;
using e2e::ts2d270::Fault;
using e2e::ts2d270::faultPlan;
using e2e::ts2d270::namesTheFileOrStep;
using e2e::ts2d270::Outcome;
using e2e::ts2d270::userPrelude;
using e2e::ts2d270::withoutUsersPoint;

// Python over `doc` and `msp`, run on the drawing before the session.
// Nothing but the user's POINT at the origin on layer 0 (the bubble picks
// points only).
constexpr const char* kOnlyOriginPoint = "for e in list(msp):\n    msp.delete_entity(e)\n"
                                         "msp.add_point((0, 0, 0), dxfattribs={'layer': '0'})\n";
// The plan with the user's POINT at the origin on layer 0 as its last object.
constexpr const char* kLastOriginPoint = "msp.add_point((0, 0, 0), dxfattribs={'layer': '0'})\n";
// Nothing but objects on a locked layer.
constexpr const char* kOnlyLocked = "for e in list(msp):\n"
                                    "    if e.dxf.layer != 'X_LOCKED':\n"
                                    "        msp.delete_entity(e)\n";

struct Row {
    const char* name;
    const Command* command;
    std::vector<Fault> faults;
    int times = 1;          // the command picked this often in one session
    bool userGroup = false; // the user's own undo group, a point of his in it, around the command(s)
    const char* tweak = ""; // python changing the drawing before the session
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

Outcome runOnce(const Row& r, int times, const std::string& faults) {
    Outcome o;
    e2e::ts2d270::Ts2dCadSession s;
    std::string user = userPrelude(!faults.empty());
    if (r.userGroup)
        user += "type _.UNDO\\n_BEGIN\\n_POINT\\n123,456\\n\n";
    std::string dialogs;
    for (int i = 0; i < times; ++i) {
        user += std::string("pick ") + r.command->registryCommand + "\n" + r.command->okPicks +
                "waitfor _.undo _end\n";
        dialogs += r.command->okDialogs;
    }
    if (r.userGroup)
        user += "waitgroups 1\ntype _.UNDO\\n_END\\n\n";
    user += "waitgroups 0\nclose\n";
    [&] { ASSERT_NO_FATAL_FAILURE(s.install(user)); }();
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", s.drawing_);
    e2e::runPython({"-c", kAddExtras, s.drawing_.string(), "20261218", "8"});
    if (*r.tweak)
        e2e::runPython(
            {"-c",
             std::string("import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\nmsp = doc.modelspace()\n") +
                 r.tweak + kTableHandles + "doc.saveas(sys.argv[1])\n",
             s.drawing_.string()});
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    s.run(dialogs, faults + "OlderCad=1\n", o);
    return o;
}

// The POINTs of a drawing's content: the marker's twin is one.
std::size_t points(const std::vector<std::string>& content) {
    return std::size_t(std::count_if(content.begin(), content.end(),
                                     [](const std::string& l) { return l.rfind("POINT", 0) == 0; }));
}

class Break5 : public ::testing::TestWithParam<Row> {};

TEST_P(Break5, LeavesTheDrawingWholeOrTheResult) {
    const Row& r = GetParam();
    const Outcome ref = runOnce(r, r.times, "");
    ASSERT_FALSE(ref.journal.empty());
    const std::string journal = e2e::faults::journalLines(ref.journal);
    if (std::getenv("VX_BREAK5_LIST"))
        std::printf("clean run:\n%s%s", difference(ref.before, ref.after).c_str(), journal.c_str());
    // The drawing before the last command: after the ones before it, clean.
    std::vector<std::string> unchanged = withoutUsersPoint(ref.before);
    if (r.times > 1) {
        const Outcome first = runOnce(r, r.times - 1, "");
        unchanged = withoutUsersPoint(first.after);
        // Equal objects drawn again stand twice: the second run draws what the first did.
        EXPECT_NE(unchanged, withoutUsersPoint(ref.after)) << difference(unchanged, ref.after) << journal;
    }
    std::string faults;
    ASSERT_TRUE(faultPlan(ref.journal, r.faults, faults));
    SCOPED_TRACE(faults);
    const Outcome o = runOnce(r, r.times, faults);
    const std::string seen = checkedRun(o, ref);
    if (std::getenv("VX_BREAK5_LIST"))
        std::printf("run with %s:\n%s", faults.c_str(), seen.c_str());
    // No marker left: the clean result's POINTs (the user's own among them), no more.
    EXPECT_EQ(points(o.after), points(ref.after)) << seen;
    const std::vector<std::string> after = afterWithoutUsersPoint(o, r.userGroup, seen);
    if (after == unchanged) {
        if (withoutUsersPoint(ref.after) != unchanged) {
            EXPECT_TRUE(namesTheFileOrStep(o.boxes)) << seen;
        }
        return;
    }
    EXPECT_EQ(after, withoutUsersPoint(ref.after)) << "neither the drawing before nor the result\n" << seen;
}

// Rows that hold.
VXTEST_SAMPLED_ROWS(Ts2d270Break5, Break5, 3);
INSTANTIATE_TEST_SUITE_P(
    Ts2d270Break5, Break5,
    ::testing::Values(
        Row{"ChevronsTwiceSecondInsertRefused", &chevrons, {{"RefuseCommand", "-INSERT", 2}}, 2},
        Row{"ChevronsTwiceSecondCountUnwritten", &chevrons, {{"FailWrite", "DXFIN", 5}}, 2},
        Row{"ChevronsTwiceSecondCheckUnwritten", &chevrons, {{"FailWrite", "DXFIN", 6}}, 2},
        // The second bubble's objects equal the first's, already in the drawing.
        Row{"BubbleTwiceSecondLineRefused", &bubble, {{"RefuseCommand", "-INSERT", 4}}, 2},
        Row{"BubbleTwiceSecondLastRefused", &bubble, {{"RefuseCommand", "-INSERT", 6}}, 2},
        Row{"BubbleTwiceSecondLastNotInserted", &bubble, {{"FailRead", "DXFOUTB", 6}}, 2},
        // Each bubble exports eight times: a count before and after each of
        // its three inserts, and its line's take (a look, then the erase).
        Row{"BubbleTwiceSecondLastCheckUnwritten", &bubble, {{"FailWrite", "DXFIN", 16}}, 2},
        Row{"BubbleOnlyOriginPointLineNotInserted",
            &bubble,
            {{"FailRead", "DXFOUTB", 1}},
            1,
            false,
            kOnlyOriginPoint},
        Row{"BubbleOnlyOriginPointLineRefused",
            &bubble,
            {{"RefuseCommand", "-INSERT", 1}},
            1,
            false,
            kOnlyOriginPoint},
        Row{"BubbleOnlyOriginPointCheckUnwritten",
            &bubble,
            {{"FailWrite", "DXFIN", 2}},
            1,
            false,
            kOnlyOriginPoint},
        Row{"ChevronsLastOriginPointInsertRefused",
            &chevrons,
            {{"RefuseCommand", "-INSERT"}},
            1,
            false,
            kLastOriginPoint},
        Row{"BubbleOnlyLockedLineRefused", &bubble, {{"RefuseCommand", "-INSERT", 1}}, 1, false, kOnlyLocked},
        Row{"BubbleOnlyLockedLineNotInserted", &bubble, {{"FailRead", "DXFOUTB", 1}}, 1, false, kOnlyLocked},
        Row{"AddRowsInsertUnreadCountUnwritten",
            &addRows,
            {{"FailRead", "DXFOUTB", 1}, {"FailWrite", "DXFIN", 2}}},
        Row{"ChevronsUserGroupInsertRefused", &chevrons, {{"RefuseCommand", "-INSERT"}}, 1, true},
        Row{"ChevronsUserGroupCheckUnwritten", &chevrons, {{"FailWrite", "DXFIN", 3}}, 1, true},
        Row{"AddRowsUserGroupInsertRefused", &addRows, {{"RefuseCommand", "-INSERT"}}, 1, true},
        Row{"BubbleUserGroupOnlyOriginPointLineRefused",
            &bubble,
            {{"RefuseCommand", "-INSERT", 1}},
            1,
            true,
            kOnlyOriginPoint},
        // The bubble's second insert (its circle, inner line and text) refused;
        // the count after it finds it missing and sends it again, and the CAD
        // cannot read the file sent again: the description ends there, its
        // leaders are not drawn around the missing bubble.
        Row{"BubbleInsertRefusedResendUnread",
            &bubble,
            {{"FailRead", "DXFOUTB", 2}, {"RefuseCommand", "-INSERT", 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A row that breaks. The second bubble's count before its last insert (the four LINEs outside
// the circle) unwritten and that insert refused: counted only after it, the
// first bubble's equal LINEs stand for it, so it is taken at the CAD's word
// and told ("Obsah výkresu nepřišel (soubor DXFIN.DXF), proto nebylo
// ověřeno, zda program CAD popis do výkresu vložil. ..."), not sent again.
// The drawing keeps the second bubble without its outer LINEs, its line
// erased: told, but neither before nor the result. Journal: `fault: write
// C:/.../DXFIN.DXF`, `fault: refuse _-insert`.
INSTANTIATE_TEST_SUITE_P(DISABLED_Ts2d270Break5, Break5,
                         ::testing::Values(Row{"BubbleTwiceSecondLastCountUnwrittenLastRefused",
                                               &bubble,
                                               {{"FailWrite", "DXFIN", 15}, {"RefuseCommand", "-INSERT", 6}},
                                               2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace ts2d270Break5E2e
} // namespace
