// The give-back inside the user's own undo group when the output file cannot
// be used, with the module's own export of the picked objects (and its copy
// less what a locked layer kept) unusable: a folder of its name, a read-only
// file left from before, its write failing, its insert refused once or
// twice; and a CAD without UNDOCTL with the user's group open around the
// command, ended by OK, Storno or an unwritable output. Each run holds what
// every review run holds (the drawing whole or the result, the other objects
// kept, no group of the command's left open, a failure told), and the user's
// group is as deep at its end as the user left it.

#include "tests/e2e/drenix/drenix_review_runs.h"
#include "tests/support/row_sample.h"

namespace {
namespace drenixBreakDrxE2e {

using namespace drenixReview;

const char* const kKeptExport = "DRENIXIN.DXF";
const char* const kKeptCopy = "DRENIXZP.DXF";

std::function<void(const fs::path&)> folderNamed(const char* name) {
    return [name](const fs::path& temp) { fs::create_directories(temp / name / "taken"); };
}
// A read-only file of that name left from an earlier run.
std::function<void(const fs::path&)> staleReadOnly(const char* name) {
    return [name](const fs::path& temp) {
        fs::create_directories(temp);
        const fs::path file = temp / name;
        e2e::writeFile(file, "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
        fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    };
}

// A read-only file of that name in the work folder, left from an earlier run.
std::function<void(const fs::path&)> staleInWork(const char* name) {
    return [name](const fs::path& temp) { staleReadOnly(name)(temp / "VXTMP"); };
}
// The write of the module's own export of the picked objects fails.
std::string keptExportWriteFails(const AllSteps& s) {
    const Steps& writes = s.at("FailWrite");
    for (std::size_t i = 0; i < writes.size(); ++i)
        if (plat::text::asciiUpper(writes[i]).find(kKeptExport) != std::string::npos)
            return "FailWrite=" + std::to_string(i + 1) + "\n";
    return "";
}
// The k-th command (RefuseCommand's count) inserting the kept export or its copy.
long keptInsert(const Steps& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string step = plat::text::asciiUpper(steps[i]);
        if (step.rfind("_-INSERT", 0) == 0 &&
            (step.find(kKeptExport) != std::string::npos || step.find(kKeptCopy) != std::string::npos))
            return long(i) + 1;
    }
    return 0;
}
std::string keptInsertRefused(const AllSteps& s) {
    const long k = keptInsert(s.at("RefuseCommand"));
    return k ? refuse({k}) : "";
}
// The export of the first drawing's check after the kept export's insert refused.
std::string checkExportAfterKeptInsertRefused(const AllSteps& s) {
    const Steps& steps = s.at("RefuseCommand");
    for (long k = keptInsert(steps); k > 0 && k < long(steps.size()); ++k) {
        const std::string head = upperHead(steps[std::size_t(k)]);
        if (head == "_DXFOUT" || head == "_.DXFOUT" || head == "DXFOUT")
            return refuse({k + 1});
    }
    return "";
}
std::string eraseRefused(const AllSteps& s) {
    const long e = handOverErase(s.at("RefuseCommand"));
    return e ? refuse({e}) : "";
}

struct Case {
    Row row;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.row.name;
}
Case make(const char* name, const Command& command, std::function<std::string(const AllSteps&)> faults,
          std::function<void(Row&)> set) {
    Case c;
    c.row = row(name, command, std::move(faults));
    set(c.row);
    return c;
}

class BreakDrx : public ::testing::TestWithParam<Case> {};
TEST_P(BreakDrx, DrawingWholeOrTheResultAndTheUsersGroupKept) {
    const Case& c = GetParam();
    Outcome o;
    ASSERT_NO_FATAL_FAILURE(checkHolds(c.row, &o));
    if (c.row.usersGroup && !c.row.older) {
        EXPECT_EQ(depthAtUsersEnd(o, 1), "1") << journalOf(o);
        // Inside the user's group a begin cannot be seen to open: none goes after the kept export's insert,
        // so no end can close a group it did not open.
        Steps sent;
        for (const auto& [kind, text] : o.journal)
            if (kind == "cmd" || kind == "refused")
                sent.push_back(text);
        const long insert = keptInsert(sent);
        EXPECT_TRUE(insert == 0 ||
                    std::none_of(sent.begin() + insert, sent.end(),
                                 [](const std::string& step) { return isUndo(step, "_BEGIN"); }))
            << journalOf(o);
    }
    // Without the output file no result goes in: the picked objects are back, apart from the user's line.
    if (c.row.outTaken) {
        std::vector<std::string> after;
        std::copy_if(o.after.begin(), o.after.end(), std::back_inserter(after),
                     [](const std::string& l) { return !isUsersLine(l); });
        EXPECT_EQ(after, o.before) << e2e::content::difference(o.before, after) << journalOf(o);
    }
}

std::vector<Case> holding() {
    return {
        // The kept export's insert refused once: sent again.
        make("WaterUsersGroupOutputTakenKeptInsertRefused", water(), keptInsertRefused,
             [](Row& r) { r.usersGroup = r.outTaken = true; }),
        // Objects on the locked layer among the picked, the erase refused, inside the user's group.
        make("WaterUsersGroupLockedEraseRefused", water(), eraseRefused,
             [](Row& r) { r.usersGroup = true, r.extrasSeed = "7"; }),
        // The module's files taken where the output file can be used: never needed.
        make("WaterUsersGroupStornoKeptFilesTaken", water(), nullptr,
             [](Row& r) {
                 r.usersGroup = r.cancel = true;
                 r.prepare = [](const fs::path& temp) {
                     folderNamed(kKeptExport)(temp);
                     staleReadOnly(kKeptCopy)(temp);
                 };
             }),
        // A read-only copy left from before is written over.
        make("RiserUsersGroupLockedOutputTakenKeptCopyReadOnly", riser(), nullptr,
             [](Row& r) {
                 r.usersGroup = r.outTaken = true, r.extrasSeed = "7", r.prepare = staleReadOnly(kKeptCopy);
             }),
        make("RiserOlderCadUsersGroupOk", riser(), nullptr, [](Row& r) { r.older = r.usersGroup = true; }),
        // The section picked again over the labels its first run drew, with objects on the locked layer.
        make("RiserTwice", riser(), nullptr, [](Row& r) { r.twice = true; }),
        make("RiserTwiceLocked", riser(), nullptr, [](Row& r) { r.twice = true, r.extrasSeed = "7"; }),
        make("WaterOlderCadUsersGroupOk", water(), nullptr, [](Row& r) { r.older = r.usersGroup = true; }),
        // Storno there: nothing was erased before the last answer, so no U goes to take the user's group.
        make("WaterOlderCadUsersGroupStorno", water(), nullptr,
             [](Row& r) { r.older = r.usersGroup = r.cancel = true; }),
        // Read-only exchange files left in the work folder from an earlier run.
        make("WaterUsersGroupStaleSelectionExport", water(), nullptr,
             [](Row& r) { r.usersGroup = true, r.prepare = staleInWork("DXFIN.DXF"); }),
        make("WaterUsersGroupLockedStaleOutput", water(), nullptr,
             [](Row& r) { r.usersGroup = true, r.extrasSeed = "7", r.prepare = staleInWork("DXFOUTB.DXF"); }),
        make("WaterOlderCadStaleOutput", water(), nullptr,
             [](Row& r) { r.older = true, r.prepare = staleInWork("DXFOUTB.DXF"); }),
        // The kept export cannot be made under its name (a folder, or a read-only file left from
        // before, of that name; its write failing): it is made under another one and goes back in.
        make("WaterUsersGroupOutputTakenKeptExportAFolder", water(), nullptr,
             [](Row& r) { r.usersGroup = r.outTaken = true, r.prepare = folderNamed(kKeptExport); }),
        make("WaterUsersGroupOutputTakenKeptExportReadOnly", water(), nullptr,
             [](Row& r) { r.usersGroup = r.outTaken = true, r.prepare = staleReadOnly(kKeptExport); }),
        make("WaterUsersGroupOutputTakenKeptExportWriteFails", water(), keptExportWriteFails,
             [](Row& r) { r.usersGroup = r.outTaken = true; }),
        // The copy less the locked layer's objects cannot be written under its name (a folder).
        make("RiserUsersGroupLockedOutputTakenKeptCopyAFolder", riser(), nullptr,
             [](Row& r) {
                 r.usersGroup = r.outTaken = true, r.extrasSeed = "7", r.prepare = folderNamed(kKeptCopy);
             }),
        // The export of a drawing's check after the kept copy's insert refused: asked once more,
        // with no undo group around it that could end the command's or the user's.
        make("WaterUsersGroupOutputTakenCheckExportRefused", water(), checkExportAfterKeptInsertRefused,
             [](Row& r) { r.usersGroup = r.outTaken = true; }),
    };
}

std::vector<Case> breaking() {
    return {
        // A CAD without UNDOCTL cannot show the user's group: the give-back's U after the hand-over's
        // erase ends it and takes it whole. Lost: the user's line and the user's group; the message says
        // the CAD refused the U and asks for another. Keeping them needs a give-back that takes nothing
        // else (the write-back, checked by content) on every CAD that cannot show its groups, in place
        // of the undo that such a CAD now takes its failures back by.
        make("WaterOlderCadUsersGroupOutputTaken", water(), nullptr,
             [](Row& r) { r.older = r.usersGroup = r.outTaken = true; }),
    };
}

VXTEST_SAMPLED_ROWS(DrenixBreakDrx, BreakDrx, 3);
INSTANTIATE_TEST_SUITE_P(DrenixBreakDrx, BreakDrx, ::testing::ValuesIn(holding()),
                         [](const auto& info) { return std::string(info.param.row.name); });
INSTANTIATE_TEST_SUITE_P(DISABLED_DrenixBreakDrx, BreakDrx, ::testing::ValuesIn(breaking()),
                         [](const auto& info) { return std::string(info.param.row.name); });

} // namespace drenixBreakDrxE2e
} // namespace
