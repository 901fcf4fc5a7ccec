// The description commands on a CAD or a work folder the fault matrix does
// not make: the check file of phase 1's erases taken by a folder or its write
// failing (with the erase refused or not), an undo group of the user's own
// already open, IDCMD holding the companion's mark when the command starts.
// Each row is run against a clean run of the same command and seed: the
// drawing ends as that run's (the result, or as before after Storno), every
// other object kept, by content; a drawing left as it was after OK is
// explained by a message. A check file whose name a folder takes goes
// through the next name (DXFCHK1.DXF).

#include "tests/e2e/zovov/description_faults_testing.h"
#include "tests/support/row_sample.h"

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

// Whether a message names the check file.
bool namesCheckFile(const std::vector<std::string>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(),
                       [](const std::string& b) { return b.find("DXFCHK.DXF") != std::string::npos; });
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
    if (row.prepare == checkFileAFolder) {
        // The checks go through DXFCHK1.DXF: the command ends as the clean run with the folder did.
        EXPECT_EQ(o.after, ref.after) << difference(ref.after, o.after) << shown(o.boxes) << journalOf(o);
    } else if (!row.refused) {
        std::vector<std::string> boxes = o.boxes;
        if (row.prepare == olderCad) {
            // Such a CAD cannot show phase 1's groups ended: the user hears
            // that, and how to end one left open, once the command is over.
            const auto unchecked = std::find_if(boxes.begin(), boxes.end(), [](const std::string& b) {
                return b.find("neukazuje, zda uzav") != std::string::npos &&
                       b.find("(_UNDO _END)") != std::string::npos;
            });
            ASSERT_NE(unchecked, boxes.end()) << shown(o.boxes) << journalOf(o);
            boxes.erase(unchecked);
        }
        EXPECT_EQ(boxes, ref.boxes) << shown(o.boxes) << journalOf(o);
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

VXTEST_SAMPLED_ROWS(DescriptionOutsideFaults, OutsideFault, 4);
INSTANTIATE_TEST_SUITE_P(DescriptionOutsideFaults, OutsideFault,
                         ::testing::Range(std::size_t(0), std::size(kOutsideRows)));

// The erase refused while its check file cannot come: nothing may take the
// refused erase for done (the picked objects would stay beside the result).
TEST(DescriptionOutsideFaults, ARefusedEraseWithoutItsCheckFile) {
    runOutsideRow({"check file a folder, erase refused", 0, false, "", checkFileAFolder, "_erase _p"});
}

// Phase 1's erase checks of a clean run: the fault plan's FailWrite count of
// each export of the check file that reads an erase back (the give-back's
// export of the whole drawing aside), with the RefuseCommand count of the
// erase it checks.
struct EraseCheck {
    long write, erase;
};
std::vector<EraseCheck> eraseChecksOf(const Outcome& clean) {
    const auto all = stepsOf(clean.journal);
    const std::vector<std::string>& commands = all.at("RefuseCommand");
    const std::vector<std::string>& writes = all.at("FailWrite");
    std::vector<EraseCheck> out;
    long erase = 0;
    std::size_t w = 0;
    for (std::size_t k = 0; k < commands.size(); ++k) {
        const std::string upper = plat::text::asciiUpper(commands[k]);
        if (upper.rfind("_ERASE", 0) == 0)
            erase = long(k) + 1;
        // The writes are the exports among the commands, in their order.
        if (w < writes.size() && writes[w] == commands[k] && ++w &&
            upper.find("DXFCHK.DXF") != std::string::npos && upper.find("_ALL") == std::string::npos)
            out.push_back({long(w), erase});
    }
    return out;
}

// How many generated cases a test run holds (VX_CHECK_CASES, 6 unless set) and
// the seed they come from (VX_FAULT_SEED).
int checkCases() {
    const char* text = std::getenv("VX_CHECK_CASES");
    const auto n = text ? plat::text::parseInteger(text, 1, 1000) : std::nullopt;
    return n ? int(*n) : 6;
}
unsigned checkSeed() {
    const char* text = std::getenv("VX_FAULT_SEED");
    const auto n = text ? plat::text::parseInteger(text, 0, 0xFFFFFFFFLL) : std::nullopt;
    return n ? unsigned(*n) : 20261215u;
}

// Property: whatever the command (OK or Storno), its objects and the extras,
// when the check file of one of phase 1's erases is not written (the CAD's
// write of it fails), with that erase refused or taken, the drawing ends as
// it was (or as the clean run's result: an erase seen some other way), every
// extra kept, the command's end comes, and a drawing as before after OK is
// explained by a message that names the check file. Each case is drawn from
// the seed and its number: the command, OK or Storno, the extras' seed, which
// erase check fails and whether the erase is refused.
class UnwrittenEraseCheck : public ::testing::TestWithParam<int> {};

TEST_P(UnwrittenEraseCheck, TheDrawingIsAsBeforeAndTheCheckFileNamed) {
    std::mt19937 rnd(checkSeed() + unsigned(GetParam()) * 7919u);
    Plan clean;
    clean.command = &kCommands[rnd() % std::size(kCommands)];
    clean.cancel = rnd() % 2 == 1;
    clean.seed = unsigned(rnd());
    const Outcome ref = runOnce(clean);
    ASSERT_TRUE(ref.endSeen) << journalOf(ref);
    const std::vector<EraseCheck> checks = eraseChecksOf(ref);
    // Phase 1 checks the erase of the picked objects and that of the text's pieces.
    ASSERT_EQ(checks.size(), 2u) << journalOf(ref);
    const EraseCheck check = checks[rnd() % checks.size()];
    const bool refused = rnd() % 2 == 1;
    ASSERT_GT(check.erase, 0) << journalOf(ref);
    Plan p = clean;
    p.fault = {"FailWrite", check.write};
    if (refused)
        p.prepare = [&](Session& s) {
            std::ofstream(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app)
                << "RefuseCommand=" << check.erase << "\n";
        };
    const std::string name = std::string(clean.command->name) + (clean.cancel ? " Storno" : " OK") +
                             " extras " + std::to_string(clean.seed) +
                             " FailWrite=" + std::to_string(check.write) +
                             (refused ? " RefuseCommand=" + std::to_string(check.erase) : std::string());
    SCOPED_TRACE(name);
    const Outcome o = runOnce(p);
    EXPECT_TRUE(o.endSeen) << journalOf(o);
    EXPECT_EQ(o.before, ref.before);
    EXPECT_EQ(extras(o.after), extras(o.before)) << difference(o.before, o.after);
    const bool whole = o.after == o.before, result = o.after == ref.after;
    EXPECT_TRUE(whole || (result && !refused))
        << "against the clean run's result:\n"
        << difference(ref.after, o.after) << "against the drawing before:\n"
        << difference(o.before, o.after) << shown(o.boxes) << journalOf(o);
    if (!result || clean.cancel) {
        EXPECT_TRUE(namesCheckFile(o.boxes)) << shown(o.boxes) << journalOf(o);
    }
    // Both faults were met: the case went where it was drawn to go.
    const auto faults =
        std::count_if(o.journal.begin(), o.journal.end(), [](const auto& e) { return e.first == "fault"; });
    EXPECT_EQ(faults, refused ? 2 : 1) << journalOf(o);
    EXPECT_EQ(o.reports, "");
    std::printf("case %s: %s%s\n", name.c_str(),
                whole    ? "as before"
                : result ? "the result"
                         : "NEITHER",
                o.boxes.empty() ? "" : " (told)");
}

VXTEST_SAMPLED_ROWS(DescriptionOutsideFaults, UnwrittenEraseCheck, 2);
INSTANTIATE_TEST_SUITE_P(DescriptionOutsideFaults, UnwrittenEraseCheck, ::testing::Range(0, checkCases()));

} // namespace descriptionFaultsE2e
