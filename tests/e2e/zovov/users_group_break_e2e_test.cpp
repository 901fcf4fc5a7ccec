// The description commands inside the user's own undo group under inputs the
// other tables leave out: his group two deep, his line drawn in it and then
// a refused step, the edit's Storno, a locked layer among the picked, the
// write-back file's name taken by a folder or a stale file left there, the
// write-back's insert refused together with its check, and two commands in a
// row in one group with the second failing. Each row runs against a clean run
// with the same inputs and checks: his groups never fewer until the command
// is over and nothing undone by the CAD; the drawing holds what it held (his
// line among it) or the clean run's result, every other object kept; a
// drawing that is not the result was explained.

#include "tests/e2e/zovov/description_faults_testing.h"
#include "tests/support/row_sample.h"

namespace descriptionFaultsE2e {
std::string groupsLeftOpen(const Outcome& o);
} // namespace descriptionFaultsE2e
namespace undoEndsBreak2E2e {
std::vector<long> depthsUntilEnded(const descriptionFaultsE2e::Outcome& o);
} // namespace undoEndsBreak2E2e

namespace usersGroupBreakE2e {

using descriptionFaultsE2e::countOf;
using descriptionFaultsE2e::difference;
using descriptionFaultsE2e::extras;
using descriptionFaultsE2e::journalOf;
using descriptionFaultsE2e::kCommands;
using descriptionFaultsE2e::Outcome;
using descriptionFaultsE2e::Plan;
using descriptionFaultsE2e::shown;
using descriptionFaultsE2e::withoutStamps;
using zovov_e2e::Session;
namespace fs = std::filesystem;

const char* const kUsersLine = "type _LINE\\n20000,20000\\n21000,21000\\n\\n\n";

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
    const char* unwritten = nullptr; // an export left unwritten (FailWrite): its file, lower case
    int unwrittenOccurrence = 1;
};

const char* const kWriteBack = "_-insert *c:/users/user/appdata/local/temp/vxtmp/dxfzpet.dxf";
const char* const kOutputB = "_-insert *c:/users/user/appdata/local/temp/vxtmp/dxfoutb.dxf";

const Row kHoldingRows[] = {
    {"two deep, his line, combined Storno", 0, true, 2, true, false, false, Spoil::none, {}, {}},
    {"two deep, his line, erase refused", 0, false, 2, true, false, false, Spoil::none, {"_erase _p"}, {}},
    {"his line, edit Storno", 1, true, 1, true, false, false, Spoil::none, {}, {}},
    {"his line, locked, combined Storno", 0, true, 1, true, false, true, Spoil::none, {}, {}},
    {"his line, stale write-back file, Storno", 0, true, 1, true, false, false, Spoil::staleFile, {}, {}},
    {"single then combined Storno, write-back refused",
     0,
     true,
     1,
     true,
     true,
     false,
     Spoil::none,
     {kWriteBack},
     {}},
    {"single then combined OK, erase refused",
     0,
     false,
     1,
     true,
     true,
     false,
     Spoil::none,
     {"_erase _p", -1},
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
    // A folder in DXFZPET.DXF's place: the write-back goes through the next name.
    {"his line, write-back file a folder, Storno", 0, true, 1, true, false, false, Spoil::folder, {}, {}},
    // The write-back's first look at the drawing unwritten: asked once more, then the insert follows.
    {"his line, Storno, write-back's drawing unwritten",
     0,
     true,
     1,
     true,
     false,
     false,
     Spoil::none,
     {},
     {},
     "_all"},
    // The write-back's insert refused, then the export that checks it: asked again, the insert sent again.
    {"his line, write-back insert and its check refused",
     0,
     true,
     1,
     true,
     false,
     false,
     Spoil::none,
     {kWriteBack},
     {"_dxfout", 1, true}},
};

long hisLines(const std::vector<std::string>& content) {
    return std::count_if(content.begin(), content.end(),
                         [](const std::string& l) { return l.find("21000") != std::string::npos; });
}

std::vector<std::string> withoutHisLine(std::vector<std::string> c) {
    std::erase_if(c, [](const std::string& l) { return l.find("21000") != std::string::npos; });
    return c;
}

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
    const std::vector<long> depths = undoEndsBreak2E2e::depthsUntilEnded(o);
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

class UsersGroupBreak : public ::testing::TestWithParam<std::size_t> {};

TEST_P(UsersGroupBreak, HisGroupsAndDrawingKept) {
    checkRow(kHoldingRows[GetParam()]);
}

VXTEST_SAMPLED_ROWS(UsersGroupBreakRows, UsersGroupBreak, 3);
INSTANTIATE_TEST_SUITE_P(UsersGroupBreakRows, UsersGroupBreak,
                         ::testing::Range(std::size_t(0), std::size(kHoldingRows)));

// The user closes the CAD while the companion works inside his group, at
// a step of the combined leader's Storno: every wait of the companion on the
// CAD ends with the CAD, and the companion ends as it does when idle (exit
// code 0 within the hang limit; it waited out each BUSY handshake's time-out
// before, about half a minute a step, and was killed at the limit), the user
// told what was not given back.
struct CadGone {
    const char* name;
    const char* closeAfter; // a text of the companion's: the CAD closes as it receives it, before running it
};
const CadGone kCadGoneRows[] = {
    {"at the picked objects' erase check", "dxfchk.dxf"},
    {"at the write-back's insert", "dxfzpet.dxf"},
};

// Its name in test names, never its bytes.
void PrintTo(const CadGone& c, std::ostream* os) {
    *os << c.name;
}

class UsersGroupCadGone : public ::testing::TestWithParam<CadGone> {};

TEST_P(UsersGroupCadGone, CompanionEnds) {
    const CadGone& row = GetParam();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.install());
    const descriptionFaultsE2e::Command& combined = kCommands[0];
    // He ends his group as he closes: the CAD has no next U for it.
    std::string user = descriptionFaultsE2e::userScript(
        combined, true, std::string("type _UNDO\\n_BEGIN\\n\n") + kUsersLine, "type _UNDO\\n_END\\n\n");
    user.replace(user.find("waitfor command-ended\n"), 22, std::string("before ") + row.closeAfter + "\n");
    vxtest::takeChildSanitizerReports();
    s.play(user, combined.cancel); // the companion's exit code 0 within the limit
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
    EXPECT_FALSE(plat::readMessageBoxRecords().empty()) << e2e::faults::journalLines(journal);
    EXPECT_EQ(vxtest::takeChildSanitizerReports(), "");
}

INSTANTIATE_TEST_SUITE_P(UsersGroupCadGoneRows, UsersGroupCadGone, ::testing::ValuesIn(kCadGoneRows),
                         e2e::caseName<CadGone>);

} // namespace usersGroupBreakE2e
