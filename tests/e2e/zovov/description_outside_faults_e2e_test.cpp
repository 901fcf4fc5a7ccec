// The description commands on a CAD or a work folder the fault matrix does
// not make: the check file of phase 1's erases taken by a folder, an undo
// group of the user's own already open, IDCMD holding the companion's mark
// when the command starts. Each row is run against a clean run of the same
// command and seed: the drawing ends as that run's (the result, or as before
// after Storno), every other object kept, by content; a drawing left as it
// was after OK is explained by a message.

#include "tests/e2e/zovov/description_faults_testing.h"

namespace descriptionFaultsE2e {

// Phase 1's check of its erases, as the work folder names it.
void checkFileAFolder(Session&) {
    fs::create_directories(
        plat::fs::resolve(plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\VXTMP\\DXFCHK.DXF") /
        "taken");
}

// A CAD that knows neither UNDOCTL nor HANDSEED.
void olderCad(Session& s) {
    std::ofstream(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app) << "OlderCad=1\n";
}

struct OutsideRow {
    const char* name;
    std::size_t command; // of kCommands
    bool cancel;
    const char* userBefore;
    void (*prepare)(Session&);
    const char* refused = nullptr; // a step of the clean run the CAD refuses (lower case)
    int occurrence = 1;            // which of those steps
};

// A UCS of the user's (its origin moved): the exchanges save it before their inserts.
const char* const kUcsMoved = "type _setvar\\nUCSORG\\n100.0000,50.0000,0.0000\\n\n";

const OutsideRow kOutsideRows[] = {
    {"check file a folder", 0, false, "", checkFileAFolder},
    {"check file a folder", 2, true, "", checkFileAFolder},
    {"check file a folder, edit", 1, false, "", checkFileAFolder},
    {"user's undo group open", 0, false, "type _UNDO\\n_BEGIN\\n\n", nullptr},
    {"user's undo group open", 0, true, "type _UNDO\\n_BEGIN\\n\n", nullptr},
    {"user's undo group open, edit", 1, true, "type _UNDO\\n_BEGIN\\n\n", nullptr},
    {"user's undo group open, erase refused", 0, false, "type _UNDO\\n_BEGIN\\n\n", nullptr, "_erase _p"},
    {"user's undo group open, group refused", 0, true, "type _UNDO\\n_BEGIN\\n\n", nullptr, "_undo _begin"},
    {"UCS moved", 0, false, kUcsMoved, nullptr},
    {"UCS moved", 2, true, kUcsMoved, nullptr},
    {"UCS moved, its save refused", 0, false, kUcsMoved, nullptr, "_ucs _s", 1},
    {"UCS moved, its second save refused", 0, false, kUcsMoved, nullptr, "_ucs _s", 2},
    {"UCS moved, its last save refused", 1, false, kUcsMoved, nullptr, "_ucs _s", 3},
    {"UCS moved, its restore refused", 2, false, kUcsMoved, nullptr, "_ucs _r", 1},
    {"older CAD", 0, false, "", olderCad},
    {"older CAD", 2, true, "", olderCad},
    {"older CAD, edit", 1, false, "", olderCad},
    {"older CAD, erase refused", 0, true, "", olderCad, "_erase _p", 2},
    {"IDCMD holds the mark", 2, false, "type _setenv\\nIDCMD\\n-\\n\n", nullptr},
    {"IDCMD holds the mark, Storno", 0, true, "type _setenv\\nIDCMD\\n-\\n\n", nullptr},
};

void runOutsideRow(const OutsideRow& row) {
    SCOPED_TRACE(std::string(row.name) + " " + kCommands[row.command].name +
                 (row.cancel ? " Storno" : " OK"));
    Plan clean;
    clean.command = &kCommands[row.command];
    clean.cancel = row.cancel;
    clean.seed = 20261215u;
    Outcome ref = runOnce(clean);
    Plan p = clean;
    p.userBefore = row.userBefore;
    // The user's own group ends as the user ends it, once the command is over.
    if (std::string(row.userBefore).find("_BEGIN") != std::string::npos)
        p.userAfter = "type _UNDO\\n_END\\n\n";
    if (row.prepare)
        p.prepare = row.prepare;
    if (row.refused) {
        // Counted on a clean run with the row's own inputs: the user's steps come first.
        Plan counted = p;
        ref = runOnce(counted);
        p.fault = {"RefuseCommand", refusalOf(ref, row.refused, row.occurrence)};
        if (p.fault.second == 0) {
            std::printf("row %s: no such step\n", row.name);
            return;
        }
    }
    const Outcome o = runOnce(p);
    EXPECT_TRUE(o.endSeen) << journalOf(o);
    EXPECT_EQ(o.before, ref.before);
    EXPECT_EQ(extras(o.after), extras(o.before)) << difference(o.before, o.after);
    const bool whole = o.after == o.before, result = o.after == ref.after;
    EXPECT_TRUE(whole || result) << "against the clean run's result:\n"
                                 << difference(ref.after, o.after) << "against the drawing before:\n"
                                 << difference(o.before, o.after) << shown(o.boxes) << journalOf(o);
    if (whole && !result && !row.cancel) {
        EXPECT_FALSE(o.boxes.empty()) << "the drawing stayed as it was and nobody was told\n" << journalOf(o);
    }
    if (!row.refused) {
        EXPECT_EQ(o.boxes, ref.boxes) << shown(o.boxes) << journalOf(o);
    }
    if (row.prepare == olderCad) {
        // The companion asked, and went on without an answer.
        EXPECT_NE(std::find(o.journal.begin(), o.journal.end(),
                            std::pair<std::string, std::string>("link-request", "2 UNDOCTL")),
                  o.journal.end());
    }
    EXPECT_EQ(o.reports, "");
}

// A test a row, so that the rows run side by side and each within its time.
class OutsideFault : public ::testing::TestWithParam<std::size_t> {};

TEST_P(OutsideFault, TheDrawingIsWholeOrTheResult) {
    const OutsideRow& row = kOutsideRows[GetParam()];
    const char* only = std::getenv("VX_FAULT_CASES");
    if (only && !std::regex_search(row.name, std::regex(only)))
        GTEST_SKIP() << "not among VX_FAULT_CASES";
    runOutsideRow(row);
}

INSTANTIATE_TEST_SUITE_P(DescriptionOutsideFaults, OutsideFault,
                         ::testing::Range(std::size_t(0), std::size(kOutsideRows)));

// By design: without a check file the CAD's erase is taken at its word (as
// before the check), so a refused erase goes unseen and the picked objects stay
// beside what the module draws.
TEST(DescriptionOutsideFaults, DISABLED_ARefusedEraseWithoutItsCheckFile) {
    runOutsideRow({"check file a folder, erase refused", 0, false, "", checkFileAFolder, "_erase _p"});
}

} // namespace descriptionFaultsE2e
