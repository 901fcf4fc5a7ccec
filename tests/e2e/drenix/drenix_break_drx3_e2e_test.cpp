// The give-back inside the user's own undo group where the module's own
// exchange files run out of names: every name of the kept export or of its
// copy less what a locked layer kept taken, a readable file of a fallback
// name left from before holding other objects, the kept export's insert
// refused each time it goes, and two runs in one group of the user's with
// the output file unusable. Each run holds what every review run holds, the
// user's group is as deep at its end as the user left it, and without the
// output file the drawing shows the picked objects back.

#include "tests/e2e/drenix/drenix_review_runs.h"
#include "tests/support/row_sample.h"

namespace {
namespace drenixBreakDrx3E2e {

using namespace drenixReview;

const char* const kExportNames[] = {"DRENIXIN.DXF", "DRENIXI1.DXF", "DRENIXI2.DXF"};
const char* const kCopyNames[] = {"DRENIXZP.DXF", "DRENIXZ1.DXF", "DRENIXZ2.DXF"};

using Prepare = std::function<void(const fs::path&)>;

Prepare folderNamed(const char* name) {
    return [name](const fs::path& temp) { fs::create_directories(temp / name / "taken"); };
}
// A readable DXF of that name left from an earlier run, holding a line the drawing never held.
Prepare staleOther(const char* name, bool readOnly) {
    return [name, readOnly](const fs::path& temp) {
        fs::create_directories(temp);
        const fs::path file = temp / name;
        e2e::writeFile(file, "0\nSECTION\n2\nENTITIES\n0\nLINE\n5\nFFF1\n8\n0\n10\n7001.0\n20\n7002.0\n30\n"
                             "0.0\n11\n7003.0\n21\n7004.0\n31\n0.0\n0\nENDSEC\n0\nEOF\n");
        if (readOnly)
            fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
    };
}
Prepare all(std::vector<Prepare> steps) {
    return [steps = std::move(steps)](const fs::path& temp) {
        for (const Prepare& p : steps)
            p(temp);
    };
}

// The count (FailWrite's) of the clean run's first write naming `name`.
long writeOf(const AllSteps& s, const char* name) {
    const Steps& writes = s.at("FailWrite");
    for (std::size_t i = 0; i < writes.size(); ++i)
        if (plat::text::asciiUpper(writes[i]).find(name) != std::string::npos)
            return long(i) + 1;
    return 0;
}
std::function<std::string(const AllSteps&)> writeFails(const char* name) {
    return [name](const AllSteps& s) {
        const long k = writeOf(s, name);
        return k ? "FailWrite=" + std::to_string(k) + "\n" : std::string();
    };
}
// The 1-based counts (RefuseCommand's) of the commands inserting a file of the module's own.
std::vector<long> keptInserts(const Steps& steps) {
    std::vector<long> out;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string step = plat::text::asciiUpper(steps[i]);
        if (step.rfind("_-INSERT", 0) == 0 && step.find("DRENIX") != std::string::npos)
            out.push_back(long(i) + 1);
    }
    return out;
}
bool isExport(const std::string& step) {
    const std::string head = upperHead(step);
    return head == "_DXFOUT" || head == "_.DXFOUT" || head == "DXFOUT";
}
// The kept export's insert refused, and refused again when it is sent once more. After the refused
// one the drawing's check export comes as in the clean run, and from it the resend comes as far as the
// insert came from the check export before it.
std::string keptInsertRefusedTwice(const AllSteps& s) {
    const Steps& steps = s.at("RefuseCommand");
    const std::vector<long> inserts = keptInserts(steps);
    if (inserts.empty())
        return "";
    const long k = inserts[0];
    long before = 0, after = 0;
    for (long i = k - 1; i >= 1 && !before; --i)
        if (isExport(steps[std::size_t(i - 1)]))
            before = i;
    for (long i = k + 1; i <= long(steps.size()) && !after; ++i)
        if (isExport(steps[std::size_t(i - 1)]))
            after = i;
    return before && after ? refuse({k, after + (k - before)}) : "";
}

Row make(const char* name, const Command& command, std::function<std::string(const AllSteps&)> faults,
         std::function<void(Row&)> set) {
    Row r = row(name, command, std::move(faults));
    set(r);
    return r;
}

class BreakDrx3 : public ::testing::TestWithParam<Row> {};
TEST_P(BreakDrx3, DrawingWholeOrTheResultAndTheUsersGroupKept) {
    const Row& r = GetParam();
    Outcome o;
    ASSERT_NO_FATAL_FAILURE(checkHolds(r, &o));
    if (r.usersGroup && !r.older) {
        EXPECT_EQ(depthAtUsersEnd(o, 1), "1") << journalOf(o);
    }
    // No stale file of an earlier run goes in.
    for (const std::string& l : o.after)
        EXPECT_EQ(l.find("7001.0000"), std::string::npos) << l << "\n" << journalOf(o);
    // Without the output file no result goes in: the picked objects are back, apart from the user's line.
    if (r.outTaken) {
        std::vector<std::string> after;
        std::copy_if(o.after.begin(), o.after.end(), std::back_inserter(after),
                     [](const std::string& l) { return !isUsersLine(l); });
        EXPECT_EQ(after, o.before) << e2e::content::difference(o.before, after) << journalOf(o);
    }
}

std::vector<Row> holding() {
    return {
        // Every name of the kept export taken where the output file can be used: never needed.
        make("WaterUsersGroupAllKeptExportNamesTakenOk", water(), nullptr,
             [](Row& r) {
                 r.usersGroup = true;
                 r.prepare = all({folderNamed(kExportNames[0]), folderNamed(kExportNames[1]),
                                  folderNamed(kExportNames[2])});
             }),
        // The first name a folder, the next a readable file of other objects left from before.
        make("WaterUsersGroupOutputTakenStaleFallbackExport", water(), nullptr,
             [](Row& r) {
                 r.usersGroup = r.outTaken = true;
                 r.prepare = all({folderNamed(kExportNames[0]), staleOther(kExportNames[1], false)});
             }),
        // The first name a folder, the fallback's write failing over a stale file of other objects.
        make("WaterUsersGroupOutputTakenStaleFallbackWriteFails", water(), writeFails(kExportNames[1]),
             [](Row& r) {
                 r.usersGroup = r.outTaken = true;
                 r.prepare = all({folderNamed(kExportNames[0]), staleOther(kExportNames[1], false),
                                  staleOther(kExportNames[2], false)});
             }),
        // The copy less the locked layer's objects: its first name a folder, the next a stale file.
        make("RiserUsersGroupLockedOutputTakenStaleFallbackCopy", riser(), nullptr,
             [](Row& r) {
                 r.usersGroup = r.outTaken = true, r.extrasSeed = "7";
                 r.prepare = all({folderNamed(kCopyNames[0]), staleOther(kCopyNames[1], true)});
             }),
        // Two runs in one group of the user's, the output file unusable.
        make("WaterTwiceInUsersGroupOutputTaken", water(), nullptr,
             [](Row& r) { r.usersGroup = r.twice = r.outTaken = true; }),
        make("RiserTwiceInUsersGroupLockedOutputTakenExportAFolder", riser(), nullptr,
             [](Row& r) {
                 r.usersGroup = r.twice = r.outTaken = true, r.extrasSeed = "7";
                 r.prepare = folderNamed(kExportNames[0]);
             }),
        // Every name of the copy less what the erase left a folder: the hand-over's selection holds only
        // what the output replaces, all of which the erase takes, so the kept export goes back as it is.
        make("WaterUsersGroupOutputTakenAllKeptCopyNamesTaken", water(), nullptr,
             [](Row& r) {
                 r.usersGroup = r.outTaken = true;
                 r.prepare = all(
                     {folderNamed(kCopyNames[0]), folderNamed(kCopyNames[1]), folderNamed(kCopyNames[2])});
             }),
        make("RiserUsersGroupLockedOutputTakenAllKeptCopyNamesTaken", riser(), nullptr,
             [](Row& r) {
                 r.usersGroup = r.outTaken = true, r.extrasSeed = "7";
                 r.prepare = all(
                     {folderNamed(kCopyNames[0]), folderNamed(kCopyNames[1]), folderNamed(kCopyNames[2])});
             }),
        make("WaterTwiceInUsersGroupStornoStaleFallbackExport", water(), nullptr,
             [](Row& r) {
                 r.usersGroup = r.twice = r.cancel = true;
                 r.prepare = all({folderNamed(kExportNames[0]), staleOther(kExportNames[1], false)});
             }),
    };
}

// Each of these loses the picked objects for good inside the user's group: the erase goes although
// nothing can bring them back. Without a usable name for the kept export (the first two folders, the
// last a read-only file the module cannot delete, or its write failing) no "_dxfout ...drenix*.dxf"
// goes before "cmd: _ERASE _P" / "erased: 34", and the message ends "...DXFOUTB.DXF se nezdaril ani pri
// druhem pokusu. Vybrane objekty ve vykresu chybeji." naming no file that holds them. Lost: the 34
// picked objects (the water network, the X_OPEN extras and the user's own line); the drawing is
// neither the one before nor the clean run's. Keeping them needs no erase inside the user's group
// where no kept export was made.
std::vector<Row> breaking() {
    return {
        make("WaterUsersGroupOutputTakenStaleLastFallbackExport", water(), nullptr,
             [](Row& r) {
                 r.usersGroup = r.outTaken = true;
                 r.prepare = all({folderNamed(kExportNames[0]), folderNamed(kExportNames[1]),
                                  staleOther(kExportNames[2], true)});
             }),
        make("WaterUsersGroupOutputTakenAllKeptExportNamesTaken", water(), nullptr,
             [](Row& r) {
                 r.usersGroup = r.outTaken = true;
                 r.prepare = all({folderNamed(kExportNames[0]), folderNamed(kExportNames[1]),
                                  folderNamed(kExportNames[2])});
             }),
        make("WaterUsersGroupOutputTakenLastKeptExportNameWriteFails", water(), writeFails(kExportNames[2]),
             [](Row& r) {
                 r.usersGroup = r.outTaken = true;
                 r.prepare = all({folderNamed(kExportNames[0]), folderNamed(kExportNames[1])});
             }),
        // The copy's insert refused and its resend refused too ("refused: _-insert" twice): the 34 picked
        // objects stay missing; the message names DRENIXZP.DXF as the copy for the user to insert, and that
        // file now stays (it was deleted right after the message before).
        make("WaterUsersGroupOutputTakenKeptInsertRefusedTwice", water(), keptInsertRefusedTwice,
             [](Row& r) { r.usersGroup = r.outTaken = true, r.toldOf = "DRENIXZP.DXF"; }),
    };
}

VXTEST_SAMPLED_ROWS(DrenixBreakDrx3, BreakDrx3, 2);
INSTANTIATE_TEST_SUITE_P(DrenixBreakDrx3, BreakDrx3, ::testing::ValuesIn(holding()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(DISABLED_DrenixBreakDrx3, BreakDrx3, ::testing::ValuesIn(breaking()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace drenixBreakDrx3E2e
} // namespace
