// The module's commands on a CAD without UNDOCTL nor HANDSEED, or inside the
// user's own undo group, over drawings the other tables do not make: the
// user's own objects equal to what the command draws or takes (the
// bubble's line, the title's text), a drawing holding nothing but what is
// picked, the user's last object an attributed block or a polyline, and two
// steps failing at once (an insert refused and the check's export refused).
// The drawing afterwards holds what it held or the clean run's result.

#include "tests/e2e/ts2d270/ts2d270_session_testing.h"
#include "tests/support/row_sample.h"

#include <cstdio>
#include <cstdlib>

namespace {
namespace ts2d270Break3E2e {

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
// The user's own line where the bubble's line goes, his last object.
constexpr const char* kTwinLine = "msp.add_line((6000, 3000), (7000, 3000), dxfattribs={'layer': '0'})\n";
// A text equal to the plan's title, on its layer at its place.
constexpr const char* kTwinTitle = "t = [e for e in msp if e.dxftype() == 'TEXT'][0]\n"
                                   "msp.add_text(t.dxf.text, dxfattribs=t.dxf.all_existing_dxf_attribs() | "
                                   "{'handle': None, 'owner': None})\n";
// Nothing but the walls (the chevrons' band lies between two of them).
constexpr const char* kOnlyWalls = "for e in list(msp):\n"
                                   "    if e.dxftype() != 'LINE':\n"
                                   "        msp.delete_entity(e)\n";
// Nothing at all in model space (the bubble picks points only).
constexpr const char* kEmpty = "for e in list(msp):\n    msp.delete_entity(e)\n";
// Nothing but the title "Přidat texty" takes.
constexpr const char* kOnlyTitle = "for e in list(msp):\n"
                                   "    if e.dxftype() != 'TEXT':\n"
                                   "        msp.delete_entity(e)\n";
// The user's last object: an attributed block on an open layer.
constexpr const char* kLastTagged =
    "if 'U_TAG' not in doc.blocks:\n"
    "    b = doc.blocks.new('U_TAG')\n    b.add_line((0, 0), (300, 0))\n"
    "    b.add_attdef('POZ', (0, 80), dxfattribs={'height': 100})\n"
    "r = msp.add_blockref('U_TAG', (6500, 3000), dxfattribs={'layer': 'STENY'})\n"
    "r.add_attrib('POZ', 'P1', (6500, 3080), dxfattribs={'height': 100, 'layer': 'STENY'})\n";
// The user's last object: a polyline on a locked layer, over the bubble's place.
constexpr const char* kLastLockedPolyline =
    "if 'U_LOCKED' not in doc.layers:\n    doc.layers.add('U_LOCKED').lock()\n"
    "msp.add_lwpolyline([(6000, 3000), (6500, 3500), (7000, 3000)], dxfattribs={'layer': 'U_LOCKED'})\n";

struct Row {
    const char* name;
    const Command* command;
    bool cancel = false;
    std::vector<Fault> faults;
    bool older = true;      // a CAD without UNDOCTL nor HANDSEED
    bool userGroup = false; // the user's own undo group, a point of his in it, around the command
    const char* tweak = ""; // python changing the drawing before the session
    bool withExtras = true; // the seeded objects on X_OPEN / X_LOCKED
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

Outcome runOnce(const Row& r, const std::string& faults) {
    Outcome o;
    e2e::ts2d270::Ts2dCadSession s;
    std::string user = userPrelude(!faults.empty());
    if (r.userGroup)
        user += "type _.UNDO\\n_BEGIN\\n_POINT\\n123,456\\n\n";
    user += std::string("pick ") + r.command->registryCommand + "\n" +
            (r.cancel ? r.command->stornoPicks : r.command->okPicks) + "waitfor _.undo _end\n";
    if (r.userGroup)
        user += "waitgroups 1\ntype _.UNDO\\n_END\\n\n";
    user += "waitgroups 0\nclose\n";
    [&] { ASSERT_NO_FATAL_FAILURE(s.install(user)); }();
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", s.drawing_);
    if (r.withExtras)
        e2e::runPython({"-c", kAddExtras, s.drawing_.string(), "20261217", "8"});
    if (*r.tweak)
        e2e::runPython(
            {"-c",
             std::string("import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\nmsp = doc.modelspace()\n") +
                 r.tweak + kTableHandles + "doc.saveas(sys.argv[1])\n",
             s.drawing_.string()});
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    s.run(r.cancel ? r.command->stornoDialogs : r.command->okDialogs,
          faults + (r.older ? "OlderCad=1\n" : ""), o);
    return o;
}

class Break3 : public ::testing::TestWithParam<Row> {};

TEST_P(Break3, LeavesTheDrawingWholeOrTheResult) {
    const Row& r = GetParam();
    const Outcome ref = runOnce(r, "");
    ASSERT_FALSE(ref.journal.empty());
    const std::string journal = e2e::faults::journalLines(ref.journal);
    if (std::getenv("VX_BREAK3_LIST"))
        std::printf("clean run:\n%s%s", difference(ref.before, ref.after).c_str(), journal.c_str());
    std::string faults;
    ASSERT_TRUE(faultPlan(ref.journal, r.faults, faults));
    SCOPED_TRACE(faults);
    const Outcome o = runOnce(r, faults);
    const std::string seen = checkedRun(o, ref);
    if (std::getenv("VX_BREAK3_LIST"))
        std::printf("run with %s:\n%s", faults.c_str(), seen.c_str());
    const std::vector<std::string> after = afterWithoutUsersPoint(o, r.userGroup, seen);
    if (after == o.before) {
        if (!r.cancel && withoutUsersPoint(ref.after) != ref.before) {
            EXPECT_TRUE(namesTheFileOrStep(o.boxes)) << seen;
        }
        return;
    }
    EXPECT_EQ(after, withoutUsersPoint(ref.after)) << "neither the drawing before nor the result\n" << seen;
}

// Rows that hold.
VXTEST_SAMPLED_ROWS(Ts2d270Break3, Break3, 3);
INSTANTIATE_TEST_SUITE_P(
    Ts2d270Break3, Break3,
    ::testing::Values(
        Row{"BubbleOkOlderCadTwinLineLineRefused",
            &bubble,
            false,
            {{"RefuseCommand", "-INSERT", 1}},
            true,
            false,
            kTwinLine},
        Row{"BubbleOkOlderCadTwinLineLeadersNotInserted",
            &bubble,
            false,
            {{"FailRead", "DXFOUTB", 3}},
            true,
            false,
            kTwinLine},
        Row{"BubbleOkOlderCadInsertAndCheckRefused",
            &bubble,
            false,
            {{"RefuseCommand", "-INSERT", 1}, {"RefuseCommand", "DXFCHK"}}},
        Row{"BubbleOkOlderCadEmptyLineNotInserted",
            &bubble,
            false,
            {{"FailRead", "DXFOUTB", 1}},
            true,
            false,
            kEmpty,
            false},
        Row{"BubbleOkOlderCadLastTaggedLineRefused",
            &bubble,
            false,
            {{"RefuseCommand", "-INSERT", 1}},
            true,
            false,
            kLastTagged},
        Row{"BubbleOkUserGroupLastLockedPolylineLineRefused",
            &bubble,
            false,
            {{"RefuseCommand", "-INSERT", 1}},
            false,
            true,
            kLastLockedPolyline},
        Row{"AddRowsOkOlderCadTwinTitleCheckUnwritten",
            &addRows,
            false,
            {{"FailWrite", "DXFCHK"}},
            true,
            false,
            kTwinTitle},
        Row{"AddRowsStornoUserGroupTwinTitle", &addRows, true, {}, false, true, kTwinTitle},
        Row{"AddRowsOkOlderCadInsertRefused", &addRows, false, {{"RefuseCommand", "-INSERT"}}},
        // The export that counts the bubble's line after its insert unwritten: the line is
        // taken at the CAD's word, not sent twice.
        Row{"BubbleOkOlderCadDrawnCheckUnwritten", &bubble, false, {{"FailWrite", "DXFIN", 2}}},
        Row{"BubbleOkOlderCadUserGroupDrawnCheckUnwritten",
            &bubble,
            false,
            {{"FailWrite", "DXFIN", 2}},
            true,
            true},
        Row{"ChevronsOkOlderCadOnlyWallsInsertRefused",
            &chevrons,
            false,
            {{"RefuseCommand", "-INSERT"}},
            true,
            false,
            kOnlyWalls,
            false},
        // The drawing holds only the title: after "_ERASE _P" takes it, the count
        // before the free text's insert exports an empty drawing (a count of none),
        // so the refused insert is seen and sent once more.
        Row{"AddRowsOkOlderCadOnlyTitleInsertRefused",
            &addRows,
            false,
            {{"RefuseCommand", "-INSERT"}},
            true,
            false,
            kOnlyTitle,
            false},
        // The count before the chevrons' insert unwritten and the insert refused:
        // the drawing stays as before and the user is told, the file named.
        Row{"ChevronsOkOlderCadCountUnwrittenInsertRefused",
            &chevrons,
            false,
            {{"RefuseCommand", "-INSERT"}, {"FailWrite", "DXFIN", 2}},
            true,
            false,
            kLastTagged},
        // Neither count taken (the one after the insert refused as well): the user is
        // told that the insert was not checked, the file named.
        Row{"ChevronsOkOlderCadCountsUnwrittenInsertRefused",
            &chevrons,
            false,
            {{"RefuseCommand", "-INSERT"}, {"FailWrite", "DXFIN", 2}, {"RefuseCommand", "_DXFOUT", 3}},
            true,
            false,
            kLastTagged},
        // The count before the free text's insert unwritten and the insert refused
        // (the whole plan around the title): the text is seen missing afterwards and
        // sent once more, not taken at the CAD's word.
        Row{"AddRowsOkOlderCadCountUnwrittenInsertRefused",
            &addRows,
            false,
            {{"RefuseCommand", "-INSERT"}, {"FailWrite", "DXFIN", 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace ts2d270Break3E2e
} // namespace
