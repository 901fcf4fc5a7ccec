// The description commands inside the user's own undo group at steps the
// other tables leave alone: the check that the picked text put in again is
// gathered alone (its export refused or unwritten), the erase that takes the
// text back out refused, the picked text's own file taken by a folder or
// left stale from an earlier session, both write-back names taken, the
// write-back file unread. Each row runs against a clean run with the same
// inputs and checks: his group never closed until his END and nothing undone
// by the CAD; the drawing holds what it held (his line among it) or the
// clean run's result, every other object kept; a drawing that is neither was
// explained.

#include "tests/e2e/zovov/description_faults_testing.h"
#include "tests/support/row_sample.h"

namespace descriptionFaultsE2e {
std::string groupsLeftOpen(const Outcome& o);
} // namespace descriptionFaultsE2e
namespace undoEndsBreak2E2e {
std::vector<long> depthsUntilEnded(const descriptionFaultsE2e::Outcome& o);
} // namespace undoEndsBreak2E2e
namespace usersGroupBreakE2e {
long hisLines(const std::vector<std::string>& content);
std::vector<std::string> withoutHisLine(std::vector<std::string> c);
} // namespace usersGroupBreakE2e

namespace usersGroupBreak3E2e {

using descriptionFaultsE2e::difference;
using descriptionFaultsE2e::extras;
using descriptionFaultsE2e::journalOf;
using descriptionFaultsE2e::kCommands;
using descriptionFaultsE2e::Outcome;
using descriptionFaultsE2e::Plan;
using descriptionFaultsE2e::runOnce;
using descriptionFaultsE2e::shown;
using usersGroupBreakE2e::hisLines;
using usersGroupBreakE2e::withoutHisLine;
namespace fs = std::filesystem;

const char* const kUsersLine = "type _LINE\\n20000,20000\\n21000,21000\\n\\n\n";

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
const Step kWriteBackUnread{"FailRead", {"dxfzpet"}, 1};
const Step kTextInsertRefused{"RefuseCommand", {"_-insert", "dxftxt1.dxf"}, 1};
const Step kTextInsertRefusedAgain{"RefuseCommand", {"_-insert", "dxftxt1.dxf"}, 1, true};
const Step kExplodeRefused{"RefuseCommand", {"_explode _p"}, 1};
const Step kPiecesEraseRefused{"RefuseCommand", {"_erase _p"}, 2};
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
    // The pieces' erase refused twice: they are erased from the drawing's end and the picked objects
    // written back. A folder in DXFCHK.DXF's place: the checks go through DXFCHK1.DXF.
    {"combined OK, check file a folder", 0, false, Spoil::checkFolder, {}, {}},
    {"combined Storno, check file a folder", 0, true, Spoil::checkFolder, {}, {}},
    {"combined Storno, pieces' erase refused twice", 0, true, Spoil::none, kPiecesEraseRefused,
     kPiecesEraseRefusedAgain},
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
    const std::vector<long> depths = undoEndsBreak2E2e::depthsUntilEnded(o);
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

class UsersGroupBreak3 : public ::testing::TestWithParam<std::size_t> {};

TEST_P(UsersGroupBreak3, HisGroupAndDrawingKept) {
    checkRow(kHoldingRows[GetParam()]);
}

VXTEST_SAMPLED_ROWS(UsersGroupBreak3Rows, UsersGroupBreak3, 3);
INSTANTIATE_TEST_SUITE_P(UsersGroupBreak3Rows, UsersGroupBreak3,
                         ::testing::Range(std::size_t(0), std::size(kHoldingRows)));

// The write-back's insert unread, Storno: passed alone, but on a loaded machine the test's end
// (commandOver) took the first insert for the end, the user's _UNDO _END and the CAD's close came
// before the companion checked its second insert, and the picked objects were missing (told).
const Row kLoadedRows[] = {
    {"combined Storno, write-back unread", 0, true, Spoil::none, kWriteBackUnread, {}},
};

class UsersGroupBreak3Loaded : public ::testing::TestWithParam<std::size_t> {};

TEST_P(UsersGroupBreak3Loaded, HisGroupAndDrawingKept) {
    checkRow(kLoadedRows[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(DISABLED_UsersGroupBreak3Loaded, UsersGroupBreak3Loaded,
                         ::testing::Range(std::size_t(0), std::size(kLoadedRows)));

} // namespace usersGroupBreak3E2e
