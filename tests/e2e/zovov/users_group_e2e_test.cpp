// The description commands run inside the user's own undo group (he typed
// UNDO BEGIN before them and types UNDO END after), on a CAD that shows its
// groups (UNDOCTL): a seeded sample of command, OK or Storno, a line of the
// user's drawn in his group first or not, and one step of the companion's
// refused. The CAD's U would undo the user's whole group there, so the
// command never sends one: whatever happens, the drawing holds what it held
// before or the clean run's result (by content, handles aside), the user's
// line among it; the CAD undid nothing; his group stays open until his END
// and nothing of the command's is left open; a drawing left as it was after
// OK was explained. VX_USERS_GROUP_CASES=n runs n cases (VX_FAULT_SEED
// another sample). The tables after it hold the same rule for the inputs and
// steps the generated cases leave out (his group two deep, a locked layer,
// files left by older sessions, the steps round the picked text) and for the
// CAD closed at a step inside his group.

#include "tests/e2e/zovov/description_faults_testing.h"
#include "tests/support/row_sample.h"

namespace descriptionFaultsE2e {

namespace {

// His line is his, not the command's: counted and compared on its own.
long hisLines(const std::vector<std::string>& content) {
    return std::count_if(content.begin(), content.end(),
                         [](const std::string& l) { return l.find("21000") != std::string::npos; });
}

std::vector<std::string> withoutHisLine(std::vector<std::string> c) {
    std::erase_if(c, [](const std::string& l) { return l.find("21000") != std::string::npos; });
    return c;
}

const char* const kUsersLineInGroup = "type _UNDO\\n_BEGIN\\n\n"
                                      "type _LINE\\n20000,20000\\n21000,21000\\n\\n\n";

// The RefuseCommand counts of the steps the companion sent (from its first
// text on, up to the test's note that the command ended) whose refusal
// changes nothing that the CAD does not show: a begin or end of an undo
// group inside the user's is left out, as UNDOCTL shows only that some
// group is open (the exchanges' inserts still bracket themselves so).
std::vector<std::pair<long, std::string>> companionSteps(const Outcome& o) {
    std::vector<std::pair<long, std::string>> out;
    long k = 0;
    bool companion = false;
    for (const auto& [kind, text] : o.journal) {
        companion = companion || kind == "exec";
        if (kind == "unknown" && text == "command-ended")
            break;
        if (kind != "cmd" && kind != "refused")
            continue;
        ++k;
        std::string t = text;
        std::transform(t.begin(), t.end(), t.begin(), [](char ch) { return char(std::tolower(ch)); });
        if (companion && t.rfind("_undo", 0) != 0)
            out.push_back({k, t});
    }
    return out;
}

// Whether the CAD's refusal fell on the user's own UNDO END.
bool hisEndRefused(const Outcome& o) {
    for (std::size_t i = 1; i < o.journal.size(); ++i)
        if (o.journal[i].first == "fault" && o.journal[i - 1].first == "user" &&
            o.journal[i - 1].second.find("_UNDO") != std::string::npos &&
            o.journal[i - 1].second.find("_END") != std::string::npos)
            return true;
    return false;
}

TEST(DescriptionUsersGroup, NothingOfTheUsersGroupIsUndoneAndTheDrawingIsWholeOrTheResult) {
    const char* seedText = std::getenv("VX_FAULT_SEED");
    std::mt19937 rnd(seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20261216u);
    const char* countText = std::getenv("VX_USERS_GROUP_CASES");
    // A run takes 5 to 20 s: two cases in a test run, eight with
    // VX_FAULT_MATRIX=all, any number by hand.
    const long usual = vxtest::wholeTables() ? 8 : 2;
    const long cases = countText ? plat::text::parseInteger(countText).value_or(usual) : usual;
    std::map<std::pair<std::size_t, int>, Outcome> clean;
    for (long n = 0; n < cases; ++n) {
        Plan p;
        const std::size_t command = rnd() % std::size(kCommands);
        const bool cancel = rnd() % 2 == 1, line = rnd() % 2 == 1;
        p.command = &kCommands[command];
        p.cancel = cancel;
        p.seed = 20261215u;
        p.userBefore = line ? kUsersLineInGroup : "type _UNDO\\n_BEGIN\\n\n";
        p.userAfter = "type _UNDO\\n_END\\n\n";
        const auto key = std::make_pair(command, int(cancel) * 2 + int(line));
        if (!clean.count(key))
            clean[key] = runOnce(p);
        const Outcome& ref = clean[key];
        const auto steps = companionSteps(ref);
        ASSERT_FALSE(steps.empty()) << journalOf(ref);
        const auto& [k, step] = steps[rnd() % steps.size()];
        p.fault = {"RefuseCommand", k};
        const std::string name = std::string(p.command->name) + (cancel ? " Storno" : " OK") +
                                 (line ? ", his line" : "") + ", RefuseCommand=" + std::to_string(k) + " [" +
                                 step + "]";
        SCOPED_TRACE(name);
        ASSERT_TRUE(ref.endSeen) << journalOf(ref);
        const Outcome o = runOnce(p);
        // Where the command ended having given nothing back nothing in the journal marks its end (no
        // undo, no insert): the deadline ends the session, and the user must have been told.
        if (!o.endSeen && step.rfind("_setenv busy", 0) != 0) {
            EXPECT_FALSE(o.boxes.empty()) << "no end seen, nobody told\n" << journalOf(o);
        }
        EXPECT_EQ(o.before, ref.before);
        EXPECT_EQ(extras(o.after), extras(o.before)) << difference(o.before, o.after);
        const bool whole = withoutHisLine(o.after) == withoutHisLine(o.before),
                   result = withoutHisLine(o.after) == withoutHisLine(ref.after);
        EXPECT_TRUE(whole || result) << "against the clean run's result:\n"
                                     << difference(ref.after, o.after) << "against the drawing before:\n"
                                     << difference(o.before, o.after) << shown(o.boxes) << journalOf(o);
        if (line) {
            EXPECT_EQ(hisLines(o.after), hisLines(o.before) + 1) << journalOf(o);
        }
        if (whole && !cancel && ref.after != ref.before) {
            EXPECT_FALSE(o.boxes.empty()) << "the drawing stayed as it was and nobody was told\n"
                                          << journalOf(o);
        }
        EXPECT_FALSE(undoneByTheCad(o)) << journalOf(o);
        EXPECT_FALSE(usersGroupClosedEarly(o)) << journalOf(o);
        // The step's number is counted on the clean run: where the faulted
        // run sent fewer texts before it (seen on a busy machine), the
        // refusal falls on the user's own END, and his group stays open by
        // his CAD's doing, not the command's.
        EXPECT_EQ(groupsLeftOpen(o), hisEndRefused(o) ? "1" : "0") << journalOf(o);
        EXPECT_EQ(o.reports, "");
        std::printf("case %s: %s%s\n", name.c_str(),
                    whole    ? "as before"
                    : result ? "the result"
                             : "NEITHER",
                    o.boxes.empty() ? "" : " (told)");
    }
}

// ---------------------------------------------------------------------------
// Inputs the generated cases leave out: his group two deep, his line drawn in
// it and then a refused step, the edit's Storno, a locked layer among the
// picked, a file of an older give-back's name taken by a folder or a stale
// file left there (nothing reads it now), the hand-over's erase refused
// together with its check, the group's check unwritten, and two commands in
// a row in one group with the second failing. His groups never fewer until
// the command is over and nothing undone by the CAD; a drawing that is not
// the result was explained. Then the CAD closed by its user at a step.

namespace unusualInputs {

constexpr const char* kLockPicked = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
for name in ('0', 'POPISY'):
    layer = doc.layers.get(name) if doc.layers.has_entry(name) else doc.layers.add(name)
    layer.lock()
doc.saveas(sys.argv[1])
)";

// A write-back file of an earlier session: a line nobody drew in this one.
constexpr const char* kStaleFile = R"(
import ezdxf, sys
doc = ezdxf.new()
doc.modelspace().add_line((40000, 40000), (41000, 41000))
doc.saveas(sys.argv[1])
)";

enum class Spoil { none, folder, staleFile };

struct Refusal {
    const char* step = nullptr; // lower case, a prefix
    int occurrence = 1;         // from the end when negative
    bool afterRefusal = false;  // counted on the run with the first refusal, from it on
};

struct Row {
    const char* name;
    std::size_t command; // of kCommands
    bool cancel;
    int userBegins;
    bool hisLine;     // the user draws a line of his own in his group before he picks
    bool singleFirst; // the single leader drawn (OK) in the same group before the command
    bool locked;      // the picked text's and line's layers locked
    Spoil spoil;      // DXFZPET.DXF of the work folder before the command
    Refusal first, second;
    const char* unwritten = nullptr; // an export left unwritten (FailWrite): what its text holds, lower case
    int unwrittenOccurrence = 1;
};

const char* const kOutputB = "_-insert *c:/users/user/appdata/local/temp/vxtmp/dxfoutb.dxf";

const Row kHoldingRows[] = {
    {"two deep, his line, combined Storno", 0, true, 2, true, false, false, Spoil::none, {}, {}},
    {"two deep, his line, erase refused", 0, false, 2, true, false, false, Spoil::none, {"_erase _g"}, {}},
    {"his line, edit Storno", 1, true, 1, true, false, false, Spoil::none, {}, {}},
    {"his line, locked, combined Storno", 0, true, 1, true, false, true, Spoil::none, {}, {}},
    {"his line, stale write-back file, Storno", 0, true, 1, true, false, false, Spoil::staleFile, {}, {}},
    // The combined leader's Storno after a single leader drawn in the same group: its last step refused.
    {"single then combined Storno, the group's explode refused",
     0,
     true,
     1,
     true,
     true,
     false,
     Spoil::none,
     {"_-group _ex", -1},
     {}},
    {"single then combined OK, erase refused",
     0,
     false,
     1,
     true,
     true,
     false,
     Spoil::none,
     {"_erase _g", -1},
     {}},
    {"his line, Storno, picked objects unwritten",
     0,
     true,
     1,
     true,
     false,
     false,
     Spoil::none,
     {},
     {},
     "dxfin.dxf"},
    {"his line, OK, picked objects unwritten",
     0,
     false,
     1,
     true,
     false,
     false,
     Spoil::none,
     {},
     {},
     "dxfin.dxf"},
    {"his line, edit Storno, picked objects unwritten",
     1,
     true,
     1,
     true,
     false,
     false,
     Spoil::none,
     {},
     {},
     "dxfin.dxf"},
    // His line drawn in his group, the edit OK, its binary output refused: the five objects the edit picked
    // are written back (read in phase 1, before the exchange's end deletes DXFIN.DXF).
    {"his line, edit OK, binary output refused",
     1,
     false,
     1,
     true,
     false,
     false,
     Spoil::none,
     {kOutputB},
     {}},
    {"his line, write-back file a folder, Storno", 0, true, 1, true, false, false, Spoil::folder, {}, {}},
    // The check of the CAD's group of the picked objects unwritten: phase 1 ends, the group goes.
    {"his line, Storno, the group's check unwritten",
     0,
     true,
     1,
     true,
     false,
     false,
     Spoil::none,
     {},
     {},
     " _r _g "},
    // The hand-over's erase refused, then the export that checks it: no undo in his group; the drawing
    // shows the picked objects still there, and the description goes out again.
    {"his line, the hand-over's erase and its check refused",
     0,
     false,
     1,
     true,
     false,
     false,
     Spoil::none,
     {"_erase _g"},
     {"_dxfout", 1, true}},
};

// One run as the shared runner does it, the command watched being the last
// one the user picks for (a single leader may go before it in his group).
Outcome runRow(const Row& row, const Plan& p) {
    Outcome o;
    Session s;
    [&] { ASSERT_NO_FATAL_FAILURE(s.install()); }();
    e2e::runPython({"-c", e2e::content::kAddExtras, s.drawing_.string(), std::to_string(p.seed), "6"});
    e2e::runPython({"-c", descriptionFaultsE2e::kKeepExtrasAway, s.drawing_.string()});
    if (p.command->idcmd == 2110) {
        std::string user = descriptionFaultsE2e::userScript(kCommands[0]);
        user.replace(user.find("waitfor command-ended\n"), 22, zovov_e2e::kRoundTripEnded);
        s.play(user, "");
        e2e::runPython({"-c", descriptionFaultsE2e::kMoveText, s.drawing_.string()});
        plat::readMessageBoxRecords();
    }
    if (row.locked)
        e2e::runPython({"-c", kLockPicked, s.drawing_.string()});
    o.before = withoutStamps(
        e2e::content::lines(e2e::runPython({"-c", e2e::content::kContent, s.drawing_.string()})));
    const fs::path work =
        plat::fs::resolve(plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\VXTMP");
    if (row.spoil == Spoil::folder)
        fs::create_directories(work / "DXFZPET.DXF" / "taken");
    if (row.spoil == Spoil::staleFile) {
        fs::create_directories(work);
        e2e::runPython({"-c", kStaleFile, (work / "DXFZPET.DXF").string()});
    }
    if (p.fault.second > 0)
        std::ofstream(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app)
            << p.fault.first << "=" << p.fault.second
            << (p.faultAgain > 0 ? "," + std::to_string(p.faultAgain) : std::string()) << "\n";
    vxtest::takeChildSanitizerReports();
    const std::size_t from = vxcad::readJournal(s.in_.journal).size();
    const std::size_t menusBefore = row.singleFirst ? 1 : 0;
    std::thread watcher([&] {
        o.endSeen = e2e::waitUntil(
            [&] {
                const auto j = vxcad::readJournal(s.in_.journal);
                std::size_t menus = 0, at = from;
                for (; at < j.size() && menus <= menusBefore; ++at)
                    menus += j[at].first == "menu" && j[at].second.find("IDCMD") != std::string::npos;
                return menus > menusBefore && descriptionFaultsE2e::commandOver(j, at - 1);
            },
            std::chrono::seconds(60));
        const auto pids = e2e::journal(s.in_, "pid");
        if (!pids.empty())
            e2e::tellCad(std::uint32_t(std::atoi(pids.back().c_str())), "command-ended\n");
    });
    std::string before = p.userBefore;
    if (row.singleFirst)
        before += "menu ^C^C_select;" + std::string(kCommands[2].selection) + ";_setenv;IDCMD;2114;\n" +
                  zovov_e2e::kRoundTripEnded;
    s.play(descriptionFaultsE2e::userScript(*p.command, p.cancel, before, p.userAfter),
           p.cancel ? p.command->cancel : "");
    watcher.join();
    o.after = withoutStamps(
        e2e::content::lines(e2e::runPython({"-c", e2e::content::kContent, s.drawing_.string()})));
    for (const auto& box : plat::readMessageBoxRecords())
        o.boxes.push_back(box.text);
    o.journal = vxcad::readJournal(s.in_.journal);
    o.journal.erase(o.journal.begin(), o.journal.begin() + std::ptrdiff_t(std::min(from, o.journal.size())));
    o.reports = vxtest::takeChildSanitizerReports();
    std::error_code ec;
    fs::remove_all(work / "DXFZPET.DXF" / "taken", ec);
    return o;
}

void checkRow(const Row& row) {
    SCOPED_TRACE(row.name);
    Plan p;
    p.command = &kCommands[row.command];
    p.cancel = row.cancel;
    p.seed = 20261215u;
    for (int i = 0; i < row.userBegins; ++i)
        p.userBefore += "type _UNDO\\n_BEGIN\\n\n";
    if (row.hisLine)
        p.userBefore += kUsersLine;
    for (int i = 0; i < row.userBegins; ++i)
        p.userAfter += "type _UNDO\\n_END\\n\n";
    Row clean = row;
    clean.spoil = Spoil::none;
    const Outcome ref = runRow(clean, p);
    ASSERT_EQ(descriptionFaultsE2e::groupsLeftOpen(ref), "0") << journalOf(ref);
    if (row.first.step) {
        p.fault = {"RefuseCommand", countOf(ref, row.first.step, row.first.occurrence)};
        ASSERT_GT(p.fault.second, 0) << "no such step\n" << journalOf(ref);
    }
    if (row.unwritten) {
        const std::vector<std::string> writes = e2e::faults::stepsOf(ref.journal)["FailWrite"];
        for (std::size_t i = 0, seen = 0; i < writes.size(); ++i)
            if (plat::text::asciiLower(writes[i]).find(row.unwritten) != std::string::npos &&
                int(++seen) == row.unwrittenOccurrence)
                p.fault = {"FailWrite", long(i) + 1};
        ASSERT_GT(p.fault.second, 0) << "no such export\n" << journalOf(ref);
    }
    if (row.second.step) {
        const Outcome once = runRow(row, p);
        p.faultAgain = countOf(once, row.second.step, row.second.occurrence, row.second.afterRefusal);
        ASSERT_GT(p.faultAgain, 0) << journalOf(once);
        if (p.faultAgain < p.fault.second)
            std::swap(p.faultAgain, p.fault.second);
    }
    const Outcome o = runRow(row, p);
    EXPECT_EQ(o.before, ref.before);
    EXPECT_EQ(extras(o.after), extras(o.before)) << difference(o.before, o.after);
    // His line is his: compared on its own.
    EXPECT_EQ(hisLines(o.after), hisLines(o.before) + (row.hisLine ? 1 : 0)) << journalOf(o);
    const bool whole = withoutHisLine(o.after) == withoutHisLine(o.before),
               result = withoutHisLine(o.after) == withoutHisLine(ref.after);
    // With a single leader drawn first, "as before" is the drawing with it.
    EXPECT_TRUE(result || (whole && !row.singleFirst) || !o.boxes.empty())
        << "neither the result nor told\n"
        << difference(ref.after, o.after) << journalOf(o);
    EXPECT_TRUE(result || whole || row.singleFirst)
        << "against the clean run's result:\n"
        << difference(ref.after, o.after) << shown(o.boxes) << journalOf(o);
    if (row.singleFirst) {
        // Every object of the drawing after the single leader is kept or the command's result.
        EXPECT_TRUE(result || withoutHisLine(o.after).size() >= withoutHisLine(ref.after).size() ||
                    !o.boxes.empty())
            << difference(ref.after, o.after) << journalOf(o);
    }
    const std::vector<long> depths = depthsUntilEnded(o);
    const auto opened = std::find(depths.begin(), depths.end(), long(row.userBegins));
    ASSERT_NE(opened, depths.end()) << journalOf(o);
    EXPECT_TRUE(std::all_of(opened, depths.end(), [&](long d) { return d >= row.userBegins; }))
        << "a group of the user's closed by the command\n"
        << journalOf(o);
    EXPECT_FALSE(descriptionFaultsE2e::undoneByTheCad(o)) << journalOf(o);
    EXPECT_EQ(descriptionFaultsE2e::groupsLeftOpen(o), "0") << journalOf(o);
    // Nothing erased on a locked layer, or with the picked objects unwritten: the journal shows no end
    // then, only every group closed (checked above).
    const bool nothingErased = row.locked || (row.unwritten && std::string(row.unwritten) == "dxfin.dxf");
    if (row.spoil == Spoil::none && !nothingErased) {
        EXPECT_TRUE(o.endSeen) << journalOf(o);
    }
    EXPECT_EQ(o.reports, "");
    std::printf("row %s: %s%s\n", row.name,
                result  ? "the result"
                : whole ? "as before"
                        : "NEITHER",
                o.boxes.empty() ? "" : " (told)");
    for (const auto& b : o.boxes)
        std::printf("  box: %s\n", b.c_str());
}

class UnusualInputs : public ::testing::TestWithParam<std::size_t> {};

TEST_P(UnusualInputs, HisGroupsAndDrawingKept) {
    checkRow(kHoldingRows[GetParam()]);
}

VXTEST_SAMPLED_ROWS(DescriptionUsersGroup, UnusualInputs, 3);
INSTANTIATE_TEST_SUITE_P(DescriptionUsersGroup, UnusualInputs,
                         ::testing::Range(std::size_t(0), std::size(kHoldingRows)));

// The user closes the CAD while the companion works inside his group, at
// a step of the combined leader's Storno: every wait of the companion on the
// CAD ends with the CAD, and the companion ends as it does when idle (exit
// code 0 within the hang limit; it waited out each BUSY handshake's time-out
// before, about half a minute a step, and was killed at the limit), the user
// told which step went unchecked.
struct CadGone {
    const char* name;
    const char* closeAfter; // a text of the companion's: the CAD closes as it receives it, before running it
    bool ok = false;        // the dialog's OK (else Storno)
    bool hisGroup = true;   // inside his group (else none: the outputs' joint group begins alone)
};
const CadGone kCadGoneRows[] = {
    {"at the check of the group of the picked objects", "dxfchk.dxf"},
    {"at the erase of the texts' pieces", "point.dxf"},
    // OK: between the outputs' group begin and the text output's insert, and between the two inserts.
    {"OK, at the text output's insert", "dxfoutt.dxf", true},
    {"OK, at the binary output's insert", "dxfoutb.dxf", true},
    {"OK outside his group, at the text output's insert", "dxfoutt.dxf", true, false},
    {"OK outside his group, at the binary output's insert", "dxfoutb.dxf", true, false},
};

// Its name in test names, never its bytes.
void PrintTo(const CadGone& c, std::ostream* os) {
    *os << c.name;
}

class CadClosedAtAStep : public ::testing::TestWithParam<CadGone> {};

TEST_P(CadClosedAtAStep, CompanionEnds) {
    const CadGone& row = GetParam();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.install());
    const descriptionFaultsE2e::Command& combined = kCommands[0];
    // He ends his group as he closes: the CAD has no next U for it.
    std::string user = descriptionFaultsE2e::userScript(
        combined, !row.ok, row.hisGroup ? std::string("type _UNDO\\n_BEGIN\\n\n") + kUsersLine : "",
        row.hisGroup ? "type _UNDO\\n_END\\n\n" : "");
    user.replace(user.find("waitfor command-ended\n"), 22, std::string("before ") + row.closeAfter + "\n");
    vxtest::takeChildSanitizerReports();
    s.play(user, row.ok ? "" : combined.cancel); // the companion's exit code 0 within the limit
    const auto journal = vxcad::readJournal(s.in_.journal);
    std::size_t sent = journal.size(), closed = journal.size();
    for (std::size_t i = 0; i < journal.size(); ++i) {
        if (journal[i].first == "exec" && journal[i].second.find(row.closeAfter) != std::string::npos &&
            sent == journal.size())
            sent = i;
        if (journal[i].first == "close")
            closed = i;
    }
    ASSERT_LT(sent, journal.size()) << "never sent\n" << e2e::faults::journalLines(journal);
    EXPECT_GT(closed, sent) << "the CAD did not close there\n" << e2e::faults::journalLines(journal);
    const auto boxes = plat::readMessageBoxRecords();
    EXPECT_FALSE(boxes.empty()) << e2e::faults::journalLines(journal);
    for (const auto& b : boxes)
        std::printf("  box: %s\n", b.text.c_str());
    EXPECT_EQ(vxtest::takeChildSanitizerReports(), "");
}

INSTANTIATE_TEST_SUITE_P(DescriptionUsersGroup, CadClosedAtAStep, ::testing::ValuesIn(kCadGoneRows),
                         e2e::caseName<CadGone>);

} // namespace unusualInputs

// ---------------------------------------------------------------------------
// The steps round the picked text: the check that the picked text put in
// again is gathered alone (its export refused or unwritten), the erase that
// takes the text back out refused, the picked text's own file taken by a
// folder or left stale from an earlier session, the names an older give-back
// wrote taken by folders (nothing reads them now). His group never closed
// until his END and nothing undone by the CAD.

namespace pickedTextSteps {

// A picked text's file of an earlier session: a text nobody wrote in this one.
constexpr const char* kStaleText = R"(
import ezdxf, sys
doc = ezdxf.new()
doc.modelspace().add_mtext('STARY', dxfattribs={'insert': (45000, 45000), 'char_height': 250})
doc.saveas(sys.argv[1])
)";

// A second text picked beside the description's own, on a layer of its own
// (locked or not), and the picks that take it too.
constexpr const char* kSecondText = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
layer = doc.layers.add(sys.argv[2])
if sys.argv[3] == '1':
    layer.lock()
doc.modelspace().add_mtext('DRUHY TEXT', dxfattribs={'insert': (6500, 4500), 'char_height': 250, 'layer': sys.argv[2]})
doc.saveas(sys.argv[1])
)";
const descriptionFaultsE2e::Command kWithSecondText[] = {
    {"Combined", 2109, "5500,3500;5025,2475;6500,4500;", "dialog 129\ncancel\n",
     "5500,3500;5025,2475;6500,4500;"},
    {"Single", 2114, "5500,3500;5025,2475;6500,4500;", "dialog 135\ncancel\n",
     "5500,3500;5025,2475;6500,4500;"}};

enum class Second { none, text, lockedText };

enum class Spoil { none, textFolder, staleText, bothWriteBackFolders, checkFolder, pointFolder };

// A step of the companion's, found in the clean run (or in the run with the
// first fault, from it on): the commands that hold every one of `has`.
struct Step {
    const char* fault = nullptr; // RefuseCommand, FailWrite, FailRead
    std::vector<const char*> has;
    int occurrence = 1; // from the end when negative
    bool afterFirst = false;
};

struct Row {
    const char* name;
    std::size_t command; // of kCommands
    bool cancel;
    Spoil spoil;
    Step first, second;
    Second text = Second::none;
};

fs::path workFolder() {
    return plat::fs::resolve(plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\VXTMP");
}

void spoil(Spoil s) {
    const fs::path work = workFolder();
    fs::create_directories(work);
    switch (s) {
    case Spoil::none:
        break;
    case Spoil::textFolder:
        fs::create_directories(work / "DXFTXT1.DXF" / "taken");
        break;
    case Spoil::staleText:
        e2e::runPython({"-c", kStaleText, (work / "DXFTXT1.DXF").string()});
        break;
    case Spoil::checkFolder:
        fs::create_directories(work / "DXFCHK.DXF" / "taken");
        break;
    case Spoil::pointFolder:
        fs::create_directories(work / "POINT.DXF" / "taken");
        break;
    case Spoil::bothWriteBackFolders:
        fs::create_directories(work / "DXFZPET.DXF" / "taken");
        fs::create_directories(work / "DXFZPET1.DXF" / "taken");
        break;
    }
}

void unspoil() {
    std::error_code ec;
    for (const char* name : {"DXFTXT1.DXF", "DXFZPET.DXF", "DXFZPET1.DXF", "DXFCHK.DXF", "POINT.DXF"})
        if (fs::is_directory(workFolder() / name))
            fs::remove_all(workFolder() / name, ec);
}

// The fault plan's count of the step (the steps of its kind in the journal); 0 when there is none.
long countOf(const Outcome& o, const Step& step) {
    // Refused commands count as steps of RefuseCommand: the journal shows them as "refused".
    std::vector<std::pair<bool, std::string>> steps; // (after the first fault, text)
    bool faulted = false;
    for (const auto& [kind, text] : o.journal) {
        if (kind == "exec" && text.rfind("command-ended", 0) == 0)
            break;
        const std::string head = [&] {
            std::string h = plat::text::asciiUpper(text.substr(0, text.find(' ')));
            while (!h.empty() && (h[0] == '_' || h[0] == '.'))
                h.erase(0, 1);
            return h;
        }();
        const bool counted = std::string(step.fault) == "RefuseCommand" ? kind == "cmd" || kind == "refused"
                             : std::string(step.fault) == "FailWrite"   ? kind == "cmd" && head == "DXFOUT"
                                                                        : kind == "cmd" && head == "-INSERT";
        if (counted)
            steps.emplace_back(faulted, kind == "refused" ? std::string() : plat::text::asciiLower(text));
        faulted = faulted || kind == "refused" || kind == "fault";
    }
    std::vector<long> hits;
    for (std::size_t i = 0; i < steps.size(); ++i)
        if ((!step.afterFirst || steps[i].first) &&
            std::all_of(step.has.begin(), step.has.end(),
                        [&](const char* h) { return steps[i].second.find(h) != std::string::npos; }))
            hits.push_back(long(i) + 1);
    const long n = long(hits.size());
    const long i = step.occurrence > 0 ? step.occurrence - 1 : n + step.occurrence;
    return i >= 0 && i < n ? hits[std::size_t(i)] : 0;
}

const Step kGatherRefused{"RefuseCommand", {"dxfchk.dxf", "_o _p"}, 2};
const Step kGatherRefusedAgain{"RefuseCommand", {"dxfchk.dxf", "_o _p"}, 1, true};
const Step kGatherUnwritten{"FailWrite", {"dxfchk.dxf", "_o _p"}, 2};
const Step kSelectLastRefused{"RefuseCommand", {"_select _l"}, 1};
const Step kEraseLastRefused{"RefuseCommand", {"_erase _l"}, 1, true};
const Step kTextUnread{"FailRead", {"dxftxt1.dxf"}, 1};
const Step kTextInsertRefused{"RefuseCommand", {"_-insert", "dxftxt1.dxf"}, 1};
const Step kTextInsertRefusedAgain{"RefuseCommand", {"_-insert", "dxftxt1.dxf"}, 1, true};
const Step kExplodeRefused{"RefuseCommand", {"_explode _p"}, 1};
const Step kPiecesEraseRefused{"RefuseCommand", {"_erase _p"}, 1};
const Step kPiecesEraseRefusedAgain{"RefuseCommand", {"_erase _p"}, 1, true};
const Step kPointUnwritten{"FailWrite", {"point.dxf"}, 1};

// The explode refused is not sent again: the phase goes on to its pieces' file, and the command stops
// there, told.
const Row kHoldingRows[] = {
    {"combined Storno, gather check refused", 0, true, Spoil::none, kGatherRefused, {}},
    {"combined OK, gather check refused", 0, false, Spoil::none, kGatherRefused, {}},
    {"single OK, gather check refused twice", 2, false, Spoil::none, kGatherRefused, kGatherRefusedAgain},
    {"edit Storno, gather check refused", 1, true, Spoil::none, kGatherRefused, {}},
    {"combined Storno, gather check unwritten", 0, true, Spoil::none, kGatherUnwritten, {}},
    {"combined Storno, select last refused, its erase refused", 0, true, Spoil::none, kSelectLastRefused,
     kEraseLastRefused},
    {"combined OK, select last refused, its erase refused", 0, false, Spoil::none, kSelectLastRefused,
     kEraseLastRefused},
    {"combined Storno, picked text unread", 0, true, Spoil::none, kTextUnread, {}},
    {"combined OK, picked text unread", 0, false, Spoil::none, kTextUnread, {}},
    {"combined Storno, picked text's file a folder", 0, true, Spoil::textFolder, {}, {}},
    {"combined OK, stale picked text's file", 0, false, Spoil::staleText, {}, {}},
    {"combined Storno, both write-back names folders", 0, true, Spoil::bothWriteBackFolders, {}, {}},
    {"combined OK, text's insert refused twice", 0, false, Spoil::none, kTextInsertRefused,
     kTextInsertRefusedAgain},
    {"combined Storno, text's insert refused", 0, true, Spoil::none, kTextInsertRefused, {}},
    {"combined OK, explode refused", 0, false, Spoil::none, kExplodeRefused, {}},
    {"combined OK, pieces unwritten", 0, false, Spoil::none, kPointUnwritten, {}},
    {"combined OK, pieces' file a folder", 0, false, Spoil::pointFolder, {}, {}},
    {"combined OK, two texts", 0, false, Spoil::none, {}, {}, Second::text},
    {"combined OK, two texts, gather check refused", 0, false, Spoil::none, kGatherRefused, {}, Second::text},
    {"combined OK, two texts, second text unread",
     0,
     false,
     Spoil::none,
     {"FailRead", {"dxftxt2.dxf"}, 1},
     {},
     Second::text},
    {"combined Storno, two texts, second text's insert refused",
     0,
     true,
     Spoil::none,
     {"RefuseCommand", {"_-insert", "dxftxt2.dxf"}, 1},
     {},
     Second::text},
    {"combined OK, two texts, first text's erase after a refused gather refused", 0, false, Spoil::none,
     kSelectLastRefused, kEraseLastRefused, Second::text},
    {"combined OK, a second text locked", 0, false, Spoil::none, {}, {}, Second::lockedText},
    {"combined Storno, a second text locked, explode refused",
     0,
     true,
     Spoil::none,
     kExplodeRefused,
     {},
     Second::lockedText},
    {"single OK, a second text locked, gather check refused",
     2,
     false,
     Spoil::none,
     kGatherRefused,
     {},
     Second::lockedText},
    {"single Storno, explode refused", 2, true, Spoil::none, kExplodeRefused, {}},
    // The pieces' erase refused twice: they are erased from the drawing's end, and the CAD's group of the
    // picked objects goes. A folder in DXFCHK.DXF's place: the checks go through DXFCHK1.DXF.
    {"combined OK, check file a folder", 0, false, Spoil::checkFolder, {}, {}},
    {"combined Storno, check file a folder", 0, true, Spoil::checkFolder, {}, {}},
    {"combined Storno, pieces' erase refused twice", 0, true, Spoil::none, kPiecesEraseRefused,
     kPiecesEraseRefusedAgain},
    // The description's output unread: nothing was handed over, nothing is given back.
    {"combined OK, its output unread", 0, false, Spoil::none, {"FailRead", {"dxfoutb.dxf"}, 1}, {}},
};

void checkRow(const Row& row) {
    SCOPED_TRACE(row.name);
    Plan p;
    p.command = &kCommands[row.command];
    p.cancel = row.cancel;
    p.seed = 20261215u;
    p.userBefore = std::string("type _UNDO\\n_BEGIN\\n\n") + kUsersLine;
    p.userAfter = "type _UNDO\\n_END\\n\n";
    // The drawing as the command meets it: with the second text when there is one.
    std::vector<std::string> before;
    const Second second = row.text;
    if (second != Second::none)
        p.command = &kWithSecondText[row.command == 0 ? 0 : 1];
    auto prepareDrawing = [&before, second](zovov_e2e::Session& session) {
        if (second != Second::none)
            e2e::runPython({"-c", kSecondText, session.drawing_.string(),
                            second == Second::lockedText ? "ZAMCENO" : "DRUHA",
                            second == Second::lockedText ? "1" : "0"});
        before = descriptionFaultsE2e::withoutStamps(
            e2e::content::lines(e2e::runPython({"-c", e2e::content::kContent, session.drawing_.string()})));
    };
    p.prepare = [&](zovov_e2e::Session& session) {
        unspoil();
        prepareDrawing(session);
    };
    const Outcome ref = runOnce(p);
    ASSERT_EQ(descriptionFaultsE2e::groupsLeftOpen(ref), "0") << journalOf(ref);
    if (std::getenv("VX_SHOW_JOURNAL"))
        std::printf("clean run:\n%s", journalOf(ref).c_str());
    if (row.first.fault) {
        p.fault = {row.first.fault, countOf(ref, row.first)};
        ASSERT_GT(p.fault.second, 0) << "no such step\n" << journalOf(ref);
    }
    const Spoil s = row.spoil;
    p.prepare = [&, s](zovov_e2e::Session& session) {
        unspoil();
        spoil(s);
        prepareDrawing(session);
    };
    if (row.second.fault) {
        const Outcome once = runOnce(p);
        p.faultAgain = countOf(once, row.second);
        ASSERT_GT(p.faultAgain, 0) << journalOf(once);
        if (p.faultAgain < p.fault.second)
            std::swap(p.faultAgain, p.fault.second);
    }
    const Outcome o = runOnce(p);
    unspoil();
    EXPECT_EQ(o.before, ref.before);
    EXPECT_EQ(extras(o.after), extras(o.before)) << difference(o.before, o.after);
    EXPECT_EQ(hisLines(o.after), hisLines(before) + 1) << journalOf(o);
    if (std::getenv("VX_SHOW_JOURNAL"))
        std::printf("clean run against the drawing before:\n%s", difference(before, ref.after).c_str());
    const bool whole = withoutHisLine(o.after) == withoutHisLine(before),
               result = withoutHisLine(o.after) == withoutHisLine(ref.after);
    EXPECT_TRUE(result || whole) << "neither as before nor the result; against the result:\n"
                                 << difference(ref.after, o.after) << "against the drawing before:\n"
                                 << difference(before, o.after) << shown(o.boxes) << journalOf(o);
    EXPECT_TRUE(result || !o.boxes.empty()) << "not the result and untold\n" << journalOf(o);
    const std::vector<long> depths = depthsUntilEnded(o);
    const auto opened = std::find(depths.begin(), depths.end(), 1L);
    ASSERT_NE(opened, depths.end()) << journalOf(o);
    EXPECT_TRUE(std::all_of(opened, depths.end(), [](long d) { return d >= 1; }))
        << "the user's group closed by the command\n"
        << journalOf(o);
    EXPECT_FALSE(descriptionFaultsE2e::undoneByTheCad(o)) << journalOf(o);
    EXPECT_EQ(descriptionFaultsE2e::groupsLeftOpen(o), "0") << journalOf(o);
    EXPECT_EQ(o.reports, "");
    std::printf("row %s: %s%s (fault %s=%ld%s)\n", row.name,
                result  ? "the result"
                : whole ? "as before"
                        : "NEITHER",
                o.boxes.empty() ? "" : " (told)", p.fault.first.c_str(), p.fault.second,
                p.faultAgain ? ("," + std::to_string(p.faultAgain)).c_str() : "");
    for (const auto& b : o.boxes)
        std::printf("  box: %s\n", b.c_str());
    if (std::getenv("VX_SHOW_JOURNAL"))
        std::printf("%s", journalOf(o).c_str());
}

class PickedTextSteps : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PickedTextSteps, HisGroupAndDrawingKept) {
    checkRow(kHoldingRows[GetParam()]);
}

VXTEST_SAMPLED_ROWS(DescriptionUsersGroup, PickedTextSteps, 3);
INSTANTIATE_TEST_SUITE_P(DescriptionUsersGroup, PickedTextSteps,
                         ::testing::Range(std::size_t(0), std::size(kHoldingRows)));

} // namespace pickedTextSteps

} // namespace
} // namespace descriptionFaultsE2e
