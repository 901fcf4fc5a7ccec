// The module's commands under what the fault table does not make: two steps
// failing in one run, the user's own undo group open around the command, a
// CAD without UNDOCTL, exchange files left over from before (stale, read
// only, or a folder in the file's place), a text on a locked layer taken by
// "Přidat texty", and a failure in the second command of a session. The
// drawing afterwards holds what it held (besides the user's own work) or
// the command's result, every object it did not consume kept; no group of
// the command's left open; a drawing that is not the result after OK comes
// with a message naming the file or the step.

#include "tests/e2e/ts2d270/ts2d270_session_testing.h"
#include "tests/support/row_sample.h"

namespace {
namespace ts2d270BreakE2e {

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
using e2e::ts2d270::Journal;
using e2e::ts2d270::namesTheFileOrStep;
using e2e::ts2d270::Outcome;
using e2e::ts2d270::userPrelude;
using e2e::ts2d270::withoutUsersPoint;

// What is in the exchange folder before the session.
enum class Left { nothing, staleFiles, readOnlyFiles, foldersInTheirPlace };

struct Row {
    const char* name;
    const Command* command;
    bool cancel = false;
    std::vector<Fault> faults;
    bool userGroup = false;         // the user's own undo group, a point of his in it, around the command
    bool older = false;             // a CAD without UNDOCTL
    Left left = Left::nothing;      // exchange files from before
    bool lockedText = false;        // a text on a locked layer over the plan's title
    const Command* first = nullptr; // a command run cleanly before, in the same session
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

const char* const kExchange[] = {"DXFIN.DXF", "DXFCHK.DXF", "DXFOUTB.DXF", "DXFOUT.DXF"};

// The exchange folder as the clean run's journal names it (the folder of its
// first export).
std::string exchangeFolder(const Journal& journal) {
    for (const auto& [kind, text] : journal) {
        const std::string up = plat::text::asciiUpper(text);
        const std::size_t at = up.find("DXFIN.DXF");
        if (kind == "cmd" && at != std::string::npos) {
            const std::size_t quote = text.rfind('"', at);
            return text.substr(quote == std::string::npos ? 0 : quote + 1, at - (quote + 1));
        }
    }
    return "";
}

Outcome runOnce(const Row& r, const Command* command, bool withFirst, const std::string& faults,
                const std::string& folder) {
    Outcome o;
    e2e::ts2d270::Ts2dCadSession s;
    const auto picks = [](const Command* c, bool cancel) {
        return std::string("pick ") + c->registryCommand + "\n" + (cancel ? c->stornoPicks : c->okPicks) +
               "waitfor _.undo _end\n";
    };
    std::string user = userPrelude(!faults.empty());
    std::string dialogs;
    if (withFirst && r.first) {
        user += picks(r.first, false) + "waitgroups 0\n";
        dialogs += r.first->okDialogs;
    }
    if (r.userGroup)
        user += "type _.UNDO\\n_BEGIN\\n_POINT\\n123,456\\n\n";
    user += picks(command, r.cancel);
    if (r.userGroup)
        user += "waitgroups 1\ntype _.UNDO\\n_END\\n\n";
    user += "waitgroups 0\nclose\n";
    dialogs += r.cancel ? command->stornoDialogs : command->okDialogs;
    [&] { ASSERT_NO_FATAL_FAILURE(s.install(user)); }();
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", s.drawing_);
    e2e::runPython({"-c", kAddExtras, s.drawing_.string(), "20261216", "8"});
    if (r.lockedText)
        e2e::runPython({"-c",
                        std::string("import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\n") +
                            kTableHandles +
                            "doc.modelspace().add_text('zamceny', dxfattribs={'layer': 'X_LOCKED', 'height': "
                            "250, 'insert': (520, 6520)})\ndoc.saveas(sys.argv[1])\n",
                        s.drawing_.string()});
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    if (r.left != Left::nothing && !folder.empty()) {
        const fs::path dir = plat::fs::toNative(folder);
        fs::create_directories(dir);
        for (const char* name : kExchange) {
            if (r.left == Left::foldersInTheirPlace) {
                fs::create_directories(dir / name / "x");
                continue;
            }
            // A whole drawing from before: the plan itself, with everything in it.
            fs::copy_file(s.drawing_, dir / name, fs::copy_options::overwrite_existing);
            if (r.left == Left::readOnlyFiles)
                fs::permissions(dir / name, fs::perms::owner_read | fs::perms::group_read);
        }
    }
    s.run(dialogs, faults + (r.older ? "OlderCad=1\n" : ""), o);
    if (r.left != Left::nothing && !folder.empty()) {
        std::error_code ec;
        for (const char* name : kExchange)
            fs::permissions(plat::fs::toNative(folder) / name, fs::perms::owner_all, ec);
    }
    return o;
}

class Break : public ::testing::TestWithParam<Row> {};

TEST_P(Break, LeavesTheDrawingWholeOrTheResult) {
    const Row& r = GetParam();
    // The clean run of the same session: its result, its steps, its exchange folder.
    const Outcome ref = runOnce(r, r.command, true, "", "");
    ASSERT_FALSE(ref.before.empty());
    const std::string journal = e2e::faults::journalLines(ref.journal);
    const std::string folder = exchangeFolder(ref.journal);
    if (r.older) {
        // Where the module looks for its objects in the drawing, an object
        // there not seen would be sent twice: the clean run draws what it
        // draws on a CAD that shows its inserts.
        Row newer = r;
        newer.older = false;
        const Outcome plain = runOnce(newer, r.command, true, "", "");
        EXPECT_EQ(withoutUsersPoint(ref.after), withoutUsersPoint(plain.after))
            << difference(plain.after, ref.after) << journal;
    }
    std::string faults;
    ASSERT_TRUE(faultPlan(ref.journal, r.faults, faults));
    const Outcome o = runOnce(r, r.command, true, faults, folder);
    SCOPED_TRACE(faults);
    const std::string seen = checkedRun(o, ref);
    // The drawing the user had before the command: with the first command's
    // result when one ran, with his own point when he drew one.
    std::vector<std::string> unchanged = o.before;
    if (r.first) {
        Row once = r;
        once.first = nullptr;
        once.userGroup = false;
        once.cancel = false;
        unchanged = runOnce(once, r.first, false, "", "").after;
    }
    const std::vector<std::string> after = afterWithoutUsersPoint(o, r.userGroup, seen);
    if (after == unchanged) {
        const bool asked = !r.cancel && withoutUsersPoint(ref.after) != unchanged;
        if (asked) {
            EXPECT_TRUE(namesTheFileOrStep(o.boxes)) << seen;
        }
        return;
    }
    EXPECT_EQ(after, withoutUsersPoint(ref.after)) << "neither the drawing before nor the result\n" << seen;
}

// Rows that hold.
VXTEST_SAMPLED_ROWS(Ts2d270Break, Break, 3);
INSTANTIATE_TEST_SUITE_P(
    Ts2d270Break, Break,
    ::testing::Values(
        Row{"BubbleOkSelectionUnwrittenLineNotInserted",
            &bubble,
            false,
            {{"FailWrite", "DXFIN"}, {"FailRead", "DXFOUTB"}}},
        Row{"BubbleOkCheckUnwrittenLeadersNotInserted",
            &bubble,
            false,
            {{"FailWrite", "DXFCHK"}, {"FailRead", "DXFOUTB", 3}}},
        Row{"BubbleOkTwoInsertsRefused",
            &bubble,
            false,
            {{"RefuseCommand", "-INSERT", 1}, {"RefuseCommand", "-INSERT", 2}}},
        Row{"ChevronsOkBoundaryUnwrittenInsertRefused",
            &chevrons,
            false,
            {{"FailWrite", "DXFIN"}, {"RefuseCommand", "-INSERT"}}},
        Row{"BubbleOkStaleSelectionUnwritten",
            &bubble,
            false,
            {{"FailWrite", "DXFIN"}},
            false,
            false,
            Left::staleFiles},
        Row{"BubbleOkStaleCheckUnwritten",
            &bubble,
            false,
            {{"FailWrite", "DXFCHK"}},
            false,
            false,
            Left::staleFiles},
        Row{"BubbleOkStaleLineNotInserted",
            &bubble,
            false,
            {{"FailRead", "DXFOUTB"}},
            false,
            false,
            Left::staleFiles},
        Row{"AddRowsOkStaleCheckUnwritten",
            &addRows,
            false,
            {{"FailWrite", "DXFCHK"}},
            false,
            false,
            Left::staleFiles},
        Row{"ChevronsOkStaleBoundaryUnwritten",
            &chevrons,
            false,
            {{"FailWrite", "DXFIN"}},
            false,
            false,
            Left::staleFiles},
        Row{"BubbleOkReadOnlyFiles", &bubble, false, {}, false, false, Left::readOnlyFiles},
        Row{"BubbleOkFoldersInTheirPlace", &bubble, false, {}, false, false, Left::foldersInTheirPlace},
        Row{"AddRowsOkFoldersInTheirPlace", &addRows, false, {}, false, false, Left::foldersInTheirPlace},
        Row{"BubbleOkUserGroupCheckUnwritten", &bubble, false, {{"FailWrite", "DXFCHK"}}, true},
        Row{"BubbleStornoUserGroup", &bubble, true, {}, true},
        Row{"ChevronsOkUserGroupInsertRefused", &chevrons, false, {{"RefuseCommand", "-INSERT"}}, true},
        Row{"BubbleOkOlderCadCheckUnwritten", &bubble, false, {{"FailWrite", "DXFCHK"}}, false, true},
        Row{"BubbleStornoOlderCad", &bubble, true, {}, false, true},
        Row{"AddRowsOkLockedText", &addRows, false, {}, false, false, Left::nothing, true},
        Row{"AddRowsOkLockedTextCheckUnwritten",
            &addRows,
            false,
            {{"FailWrite", "DXFCHK"}},
            false,
            false,
            Left::nothing,
            true},
        Row{"BubbleAfterAddRowsCheckUnwritten",
            &bubble,
            false,
            {{"FailWrite", "DXFCHK", 2}},
            false,
            false,
            Left::nothing,
            false,
            &addRows},
        Row{"BubbleAfterAddRowsLeadersNotInserted",
            &bubble,
            false,
            {{"FailRead", "DXFOUTB", 3}},
            false,
            false,
            Left::nothing,
            false,
            &addRows},
        // The bubble's take of its line exports twice (to look, then to
        // erase): the chevrons' boundary is the third export.
        Row{"ChevronsAfterBubbleBoundaryUnwritten",
            &chevrons,
            false,
            {{"FailWrite", "DXFIN", 3}},
            false,
            false,
            Left::nothing,
            false,
            &bubble},
        // A CAD without UNDOCTL (nor HANDSEED) shows no insert: the module
        // looks for what it sent in the drawing, sends a part left out once
        // more where no U can take the command back, and names the file of
        // one still missing.
        Row{"BubbleOkOlderCadLineNotInserted", &bubble, false, {{"FailRead", "DXFOUTB", 1}}, false, true},
        Row{"ChevronsOkOlderCadInsertRefused", &chevrons, false, {{"RefuseCommand", "-INSERT"}}, false, true},
        Row{"BubbleOkOlderCadLeadersNotInserted", &bubble, false, {{"FailRead", "DXFOUTB", 3}}, false, true},
        // Inside the user's own group: a part not inserted is sent once more;
        // the texts "Přidat texty" took leave the drawing only after the
        // description was drawn, so an erase whose check was lost leaves the
        // result.
        Row{"BubbleOkUserGroupLeadersNotInserted", &bubble, false, {{"FailRead", "DXFOUTB", 3}}, true},
        Row{"AddRowsOkUserGroupCheckUnwritten", &addRows, false, {{"FailWrite", "DXFCHK"}}, true},
        Row{"AddRowsOkOlderCadUserGroupCheckUnwritten",
            &addRows,
            false,
            {{"FailWrite", "DXFCHK"}},
            true,
            true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace ts2d270BreakE2e
} // namespace
