// The description commands on a CAD or a work folder the fault matrix does
// not make: the check file of phase 1's erases taken by a folder or its write
// failing (with the erase refused or not), an undo group of the user's own
// already open, IDCMD holding the companion's mark when the command starts;
// and the user's own actions while its dialog is open: Esc, his U, erase, move
// or line in the CAD, the CAD closed by its user (it saves the drawing as it
// closes) or its process killed.
// Each row is run against a clean run of the same command and seed: the
// drawing ends as that run's (the result, or as before after Storno), every
// other object kept, by content; a drawing left as it was after OK is
// explained by a message. A check file whose name a folder takes goes
// through the next name (DXFCHK1.DXF). The last table checks the erases
// against a check file an earlier run left behind.

#include "platform/fs/files.h"
#include "platform/text/ascii.h"
#include "tests/e2e/zovov/description_faults_testing.h"
#include "tests/support/row_sample.h"

namespace descriptionFaultsE2e {

// Phase 1's check of its erases, as the work folder names it.
void checkFileAFolder(Session&) {
    fs::create_directories(
        plat::fs::resolve(plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\VXTMP\\DXFCHK.DXF") /
        "taken");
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
    // The user's answer in the dialog instead of OK or Storno, and what
    // becomes of the CAD while the dialog is open (the answer comes after).
    const char* dialogSteps = "";
    CadGone cadGone = CadGone::no;
    // What the user types in the CAD while the dialog is open, before the dialog's answer.
    const char* userDuring = "";
    // The same action typed after the command's OK and after its Storno: the
    // drawings the row may end as (the clean result, or as the user left it).
    // None after OK: the clean result would drop the user's change to a picked
    // object, and only as he left it will do.
    const char* afterOk = "";
    const char* afterStorno = "";
    int dialog = 0; // the dialog the CAD goes at, where not the command's own (the edit's wait box)
};

// The user's actions in the CAD while the dialog is open: the picked text
// or line erased, the text moved, a line of his own drawn.
const char* const kEraseText = "type _ERASE\\n5500,3500\\n\\n\n";
const char* const kEraseLine = "type _ERASE\\n5025,2475\\n\\n\n";
const char* const kMoveTextAway = "type _MOVE\\n5500,3500\\n\\n0,0\\n0,-700\\n\n";
const char* const kLockText = "type _-LAYER\\n_LO\\nPOPISY\\n\\n\n";
const char* const kLockLine = "type _-LAYER\\n_LO\\n0\\n\\n\n";
const char* const kLineOfHisOwn = "type _LINE\\n20000,20000\\n21000,21000\\n\\n\n";
const char* const kEraseBoth = "type _ERASE\\n5500,3500\\n5025,2475\\n\\n\n";
const char* const kLineThenU = "type _LINE\\n20000,20000\\n21000,21000\\n\\n\ntype _U\\n\n";
const char* const kEraseTextThenU = "type _ERASE\\n5500,3500\\n\\n\ntype _U\\n\n";
const char* const kUThenLine = "type _U\\n\ntype _LINE\\n20000,20000\\n21000,21000\\n\\n\n";

// A UCS of the user's (its origin moved): the exchanges save it before their inserts.
const char* const kUcsMoved = "type _setvar\\nUCSORG\\n100.0000,50.0000,0.0000\\n\n";

// The current layer `name` (Python's escapes: it goes on Python's command line in ASCII), made in the
// drawing and locked.
void lockedCurrentLayer(Session& s, const std::string& name) {
    e2e::runPython({"-c",
                    "import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\n"
                    "name = sys.argv[2].encode().decode('unicode_escape')\ndoc.layers.add(name).lock()\n"
                    "doc.header['$CLAYER'] = name\n" +
                        std::string(e2e::content::kTableHandles) + "doc.saveas(sys.argv[1])\n",
                    s.drawing_.string(), name});
}

const OutsideRow kOutsideRows[] = {
    {"check file a folder", 0, false, "", checkFileAFolder},
    {"check file a folder", 2, true, "", checkFileAFolder},
    {"check file a folder, edit", 1, false, "", checkFileAFolder},
    {"user's undo group open", 0, false, "type _UNDO\\n_BEGIN\\n\n", nullptr},
    {"user's undo group open", 0, true, "type _UNDO\\n_BEGIN\\n\n", nullptr},
    {"user's undo group open, edit", 1, true, "type _UNDO\\n_BEGIN\\n\n", nullptr},
    {"user's undo group open, erase refused", 0, false, "type _UNDO\\n_BEGIN\\n\n", nullptr, "_erase _g"},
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
    {"older CAD, erase refused", 0, true, "", olderCad, "_erase _p", 1},
    {"IDCMD holds the mark", 2, false, "type _setenv\\nIDCMD\\n-\\n\n", nullptr},
    {"IDCMD holds the mark, Storno", 0, true, "type _setenv\\nIDCMD\\n-\\n\n", nullptr},
    {"Esc in its dialog", 0, true, "", nullptr, nullptr, 1, "key Escape\n"},
    {"Esc in its dialog", 2, true, "", nullptr, nullptr, 1, "key Escape\n"},
    {"the CAD closed while its dialog is open", 0, false, "", nullptr, nullptr, 1, "ok\n", CadGone::closed},
    {"the CAD closed while its dialog is open", 2, false, "", nullptr, nullptr, 1, "ok\n", CadGone::closed},
    {"the CAD killed while its dialog is open", 0, false, "", nullptr, nullptr, 1, "ok\n", CadGone::killed},
    {"the user's U in the CAD while its dialog is open", 0, false, "", nullptr, nullptr, 1, "ok\n",
     CadGone::no, "type _U\\n\n"},
    {"the user's U in the CAD while its dialog is open", 2, false, "", nullptr, nullptr, 1, "ok\n",
     CadGone::no, "type _U\\n\n"},
    {"the user's two U's in the CAD while its dialog is open", 0, false, "", nullptr, nullptr, 1, "ok\n",
     CadGone::no, "type _U\\n\ntype _U\\n\n"},
    {"the user's two U's in the CAD while its dialog is open", 2, false, "", nullptr, nullptr, 1, "ok\n",
     CadGone::no, "type _U\\n\ntype _U\\n\n"},
    {"the user erases the picked text while its dialog is open", 0, false, "", nullptr, nullptr, 1, "ok\n",
     CadGone::no, kEraseText, "", kEraseText},
    {"the user erases the picked line while its dialog is open", 2, false, "", nullptr, nullptr, 1, "ok\n",
     CadGone::no, kEraseLine, "", kEraseLine},
    {"the user moves the picked text while its dialog is open", 0, false, "", nullptr, nullptr, 1, "ok\n",
     CadGone::no, kMoveTextAway, nullptr, kMoveTextAway},
    {"the user draws a line while its dialog is open", 0, false, "", nullptr, nullptr, 1, "ok\n", CadGone::no,
     kLineOfHisOwn, kLineOfHisOwn, kLineOfHisOwn},
    {"the user draws a line while its dialog is open", 2, false, "", nullptr, nullptr, 1, "ok\n", CadGone::no,
     kLineOfHisOwn, kLineOfHisOwn, kLineOfHisOwn},
    {"the user's U then a line of his own while its dialog is open", 2, false, "", nullptr, nullptr, 1,
     "ok\n", CadGone::no, kUThenLine, kLineOfHisOwn, kLineOfHisOwn},
    {"the user erases both picked objects while its dialog is open", 0, false, "", nullptr, nullptr, 1,
     "ok\n", CadGone::no, kEraseBoth, "", kEraseBoth},
    {"the user's line, then his U while its dialog is open", 2, false, "", nullptr, nullptr, 1, "ok\n",
     CadGone::no, kLineThenU},
    {"the user erases the picked text, then his U while its dialog is open", 0, false, "", nullptr, nullptr,
     1, "ok\n", CadGone::no, kEraseTextThenU},
    {"the user's three U's in the CAD while its dialog is open", 2, false, "", nullptr, nullptr, 1, "ok\n",
     CadGone::no, "type _U\\n\ntype _U\\n\ntype _U\\n\n"},
    {"the user locks the picked text's layer while its dialog is open", 0, false, "", nullptr, nullptr, 1,
     "ok\n", CadGone::no, kLockText, kLockText, kLockText},
    {"the user locks the picked line's layer while its dialog is open", 2, false, "", nullptr, nullptr, 1,
     "ok\n", CadGone::no, kLockLine, kLockLine, kLockLine},
    {"the user draws a line while its dialog is open, Storno", 0, true, "", nullptr, nullptr, 1, "cancel\n",
     CadGone::no, kLineOfHisOwn, kLineOfHisOwn, kLineOfHisOwn},
    {"the user draws a line while its dialog is open, Storno", 2, true, "", nullptr, nullptr, 1, "cancel\n",
     CadGone::no, kLineOfHisOwn, kLineOfHisOwn, kLineOfHisOwn},
    {"the user's U in the CAD while its dialog is open, Storno", 0, true, "", nullptr, nullptr, 1, "cancel\n",
     CadGone::no, "type _U\\n\n"},
    {"the user erases the picked text while its dialog is open, Storno", 0, true, "", nullptr, nullptr, 1,
     "cancel\n", CadGone::no, kEraseText, "", kEraseText},
    {"the user's line, then his U while its dialog is open, Storno", 2, true, "", nullptr, nullptr, 1,
     "cancel\n", CadGone::no, kLineThenU},
    {"the CAD closed as its wait box shows", 1, false, "", nullptr, nullptr, 1, "", CadGone::closed, "", "",
     "", 131},
    {"the CAD killed as its wait box shows", 1, false, "", nullptr, nullptr, 1, "", CadGone::killed, "", "",
     "", 131},
    {"the CAD closed while its dialog is open, user's undo group open", 0, false, "type _UNDO\\n_BEGIN\\n\n",
     nullptr, nullptr, 1, "ok\n", CadGone::closed},
    {"the CAD closed as its wait box shows, user's undo group open", 1, false, "type _UNDO\\n_BEGIN\\n\n",
     nullptr, nullptr, 1, "", CadGone::closed, "", "", "", 131},
    {"the CAD closed while its dialog is open, Storno", 2, true, "", nullptr, nullptr, 1, "cancel\n",
     CadGone::closed},
    {"the CAD killed while its dialog is open", 2, false, "", nullptr, nullptr, 1, "ok\n", CadGone::killed},
    {"the CAD killed while its dialog is open, Storno", 0, true, "", nullptr, nullptr, 1, "cancel\n",
     CadGone::killed},
    {"the CAD closed while its dialog is open, Esc", 2, true, "", nullptr, nullptr, 1, "key Escape\n",
     CadGone::closed},
    {"the CAD killed as its wait box shows, user's undo group open", 1, false, "type _UNDO\\n_BEGIN\\n\n",
     nullptr, nullptr, 1, "", CadGone::killed, "", "", "", 131},
    {"the CAD closed while its dialog is open, UCS moved", 0, false, kUcsMoved, nullptr, nullptr, 1, "ok\n",
     CadGone::closed},
    {"the CAD closed as its wait box shows, UCS moved", 1, false, kUcsMoved, nullptr, nullptr, 1, "",
     CadGone::closed, "", "", "", 131},
    {"the CAD closed while its dialog is open, IDCMD holds the mark", 2, false,
     "type _setenv\\nIDCMD\\n-\\n\n", nullptr, nullptr, 1, "ok\n", CadGone::closed},
    // The current layer of an odd name, locked: the exchanges' POINT leaves it again.
    {"current layer of Czech letters and a blank, locked", 0, false, "",
     [](Session& s) { lockedCurrentLayer(s, "\\u017dlu\\u0165ou\\u010dk\\u00fd k\\u016f\\u0148"); }},
    {"current layer of a dash, a dot and a blank, locked", 2, false, "",
     [](Session& s) { lockedCurrentLayer(s, "X-1.2 a"); }},
    {"current layer of a dash, a dot and a blank, locked, edit", 1, false, "",
     [](Session& s) { lockedCurrentLayer(s, "X-1.2 a"); }},
    // A comma (no -LAYER can type it), a caret before a C (a cancel in a
    // menu macro): made in the drawing.
    {"current layer with a comma in its name, locked", 0, false, "",
     [](Session& s) { lockedCurrentLayer(s, "P,1 a"); }},
    {"current layer with a caret, locked", 0, false, "", [](Session& s) { lockedCurrentLayer(s, "X^C1"); }},
};

// The boxes are read back as UTF-8; the program's own literals are CP1250.
std::string utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// Whether a message says that the CAD refused a step.
bool saysRefused(const std::vector<std::string>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(),
                       [](const std::string& b) { return b.find(utf8(u8"odmítl")) != std::string::npos; });
}

// A row of the user's own action in the dialog: whatever he did, nothing of
// the drawing is lost or changed (the drawing the CAD saved as it closed, or
// the file a killed CAD left, holds what it held before the command); no
// message says the CAD refused anything (it refused nothing); after Esc, as
// after Storno, no message at all. (With the CAD gone the companion ends,
// and its end ends the dialog too.) An action in the CAD while the dialog
// is open ends the drawing as the clean result (his action then typed after
// OK) or as he left it (typed after Storno), told why in one box; no undo
// group of the command's stays open.
void runUsersActionRow(const OutsideRow& row) {
    Plan p;
    Command command = kCommands[row.command];
    if (row.dialog)
        command.dialog = row.dialog;
    p.command = &command;
    p.cancel = row.cancel;
    p.seed = 20261215u;
    p.dialogSteps = row.dialogSteps;
    p.cadGone = row.cadGone;
    p.userDuring = row.userDuring;
    p.userBefore = row.userBefore;
    if (!*row.userDuring) {
        const Outcome o = runOnce(p);
        EXPECT_TRUE(o.endSeen) << journalOf(o);
        EXPECT_EQ(o.after, o.before) << difference(o.before, o.after) << shown(o.boxes) << journalOf(o);
        EXPECT_FALSE(saysRefused(o.boxes)) << shown(o.boxes) << journalOf(o);
        if (row.cadGone == CadGone::no) {
            EXPECT_EQ(o.boxes, std::vector<std::string>{}) << shown(o.boxes);
        } else {
            // A CAD that went wrote no check file and was sent no undo: no box says it was.
            EXPECT_FALSE(namesCheckFile(o.boxes)) << shown(o.boxes) << journalOf(o);
        }
        EXPECT_EQ(o.reports, "");
        return;
    }
    Plan ok;
    ok.command = p.command;
    ok.seed = p.seed;
    ok.userAfter = row.afterOk ? row.afterOk : "";
    Plan storno = ok;
    storno.cancel = true;
    storno.userAfter = row.afterStorno;
    const Outcome result = row.afterOk ? runOnce(ok) : Outcome{}, left = runOnce(storno);
    ASSERT_TRUE((result.endSeen || !row.afterOk) && left.endSeen) << journalOf(result) << journalOf(left);
    const Outcome o = runOnce(p);
    EXPECT_TRUE(o.endSeen) << journalOf(o);
    EXPECT_EQ(groupsLeftOpen(o), "0") << journalOf(o);
    EXPECT_FALSE(saysRefused(o.boxes)) << shown(o.boxes) << journalOf(o);
    if (row.afterOk && o.after == result.after) {
        EXPECT_EQ(o.boxes, result.boxes) << shown(o.boxes) << journalOf(o);
    } else {
        EXPECT_EQ(o.after, left.after) << "against the clean result:\n"
                                       << difference(result.after, o.after) << "against as he left it:\n"
                                       << difference(left.after, o.after) << shown(o.boxes) << journalOf(o);
        // Nothing drawn: after OK the user is told why, in one box; his Storno needs no telling.
        if (row.cancel) {
            EXPECT_EQ(o.boxes, std::vector<std::string>{}) << shown(o.boxes) << journalOf(o);
        } else {
            ASSERT_EQ(o.boxes.size(), 1u) << shown(o.boxes) << journalOf(o);
            EXPECT_NE(o.boxes[0].find(utf8(u8"otevřen dialog příkazu")), std::string::npos) << shown(o.boxes);
        }
    }
    std::printf("row %s: %s\n%s", row.name,
                o.after == result.after ? "the result"
                : o.after == left.after ? "as he left it"
                                        : "NEITHER",
                shown(o.boxes).c_str());
    EXPECT_EQ(o.reports, "");
}

void runOutsideRow(const OutsideRow& row) {
    SCOPED_TRACE(std::string(row.name) + " " + kCommands[row.command].name +
                 (row.cancel ? " Storno" : " OK"));
    if (*row.dialogSteps) {
        runUsersActionRow(row);
        return;
    }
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
    runOutsideRow({"check file a folder, erase refused", 0, false, "", checkFileAFolder, "_erase _g"});
}

// The erase checks of a clean run (the erase of phase 1's pieces, and of an
// OK the hand-over's erase of the picked objects): the fault plan's
// FailWrite count of each export of the check file that reads an erase back
// (the one right behind its erase; the check of the group and an export of
// the whole drawing aside), with the RefuseCommand count of the erase it checks.
struct EraseCheck {
    long write, erase;
};
std::vector<EraseCheck> eraseChecksOf(const Outcome& clean) {
    const auto all = stepsOf(clean.journal);
    const std::vector<std::string>& commands = all.at("RefuseCommand");
    const std::vector<std::string>& writes = all.at("FailWrite");
    std::vector<EraseCheck> out;
    std::size_t w = 0;
    for (std::size_t k = 0; k < commands.size(); ++k) {
        const std::string upper = plat::text::asciiUpper(commands[k]);
        const bool behindAnErase = k > 0 && plat::text::asciiUpper(commands[k - 1]).rfind("_ERASE", 0) == 0;
        // The writes are the exports among the commands, in their order.
        if (w < writes.size() && writes[w] == commands[k] && ++w && behindAnErase &&
            upper.find("DXFCHK.DXF") != std::string::npos && upper.find("_ALL") == std::string::npos)
            out.push_back({long(w), long(k)});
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
// when the check file of one of the command's erases is not written (the CAD's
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
    // Phase 1 checks the erase of the text's pieces; where something is drawn, the hand-over's erase too.
    ASSERT_FALSE(checks.empty()) << journalOf(ref);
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

// ---------------------------------------------------------------------------
// The check of the erases (phase 1's of the texts' pieces, the hand-over's of
// the picked objects) against a work folder and a CAD the rows above leave
// out: a DXFCHK.DXF left from an earlier run (read-only, so that it cannot be
// cleared, or not), one of garbage, one that is a copy of the drawing
// before; the erase refused once or twice; the retry's check unwritten. The
// drawing ends as before or as the clean run's result, every extra kept, no
// picked object beside the result, no undo group of the command's left
// open, the command's end seen, and a drawing left as before after OK is
// explained by a message.

namespace {
namespace eraseCheckWithFilesLeft {

fs::path checkFile() {
    return plat::fs::resolve(plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\VXTMP\\DXFCHK.DXF");
}

// The drawing as the user opened it, its model space emptied: a check file
// that says every erase took.
constexpr const char* kEmptied = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
for e in list(msp):
    msp.delete_entity(e)
doc.saveas(sys.argv[2])
)";

enum class Left { nothing, emptyReadOnly, emptyWritable, garbageReadOnly, drawingReadOnly };

void leave(Session& s, Left what) {
    if (what == Left::nothing)
        return;
    const fs::path at = checkFile();
    fs::create_directories(at.parent_path());
    if (what == Left::emptyReadOnly || what == Left::emptyWritable)
        e2e::runPython({"-c", kEmptied, s.drawing_.string(), at.string()});
    else if (what == Left::garbageReadOnly)
        std::ofstream(at, std::ios::binary) << "0\nSECTION\n2\nENTITIES\n\x01\x02 not a drawing";
    else
        fs::copy_file(s.drawing_, at, fs::copy_options::overwrite_existing);
    if (what != Left::emptyWritable) {
        ASSERT_TRUE(plat::fs::setReadOnly(at.string(), true));
    }
}

struct CheckRow {
    const char* name;
    std::size_t command; // of kCommands
    bool cancel;
    Left left;
    const char* refused = nullptr; // a step the CAD refuses (lower case), its first occurrence
    bool refusedAgain = false;     // and the erase sent again after it
    bool retryCheckUnwritten = false;
    bool older = false;          // a CAD without UNDOCTL and HANDSEED
    bool checkUnwritten = false; // the CAD's write of the first erase's check fails
};

// The counts of the fault plan, from runs with the row's own inputs: the
// refusals shift every later step by the one they take.
struct Counts {
    long refuse = 0, refuseAgain = 0, failWrite = 0;
};

long eraseAfterRefusal(const Outcome& o) {
    long n = 0;
    bool seenRefusal = false;
    for (const auto& [kind, text] : o.journal) {
        if (kind != "cmd" && kind != "refused")
            continue;
        ++n;
        if (kind == "refused")
            seenRefusal = true;
        else if (seenRefusal && plat::text::asciiUpper(text).rfind("_ERASE", 0) == 0)
            return n;
    }
    return 0;
}

// The FailWrite count of the `nth` export of the check file that reads an
// erase back (an export of the whole drawing, and the check of the CAD's
// group of the picked objects, aside).
long checkWrite(const Outcome& o, int nth) {
    const std::vector<std::string> writes = stepsOf(o.journal)["FailWrite"];
    int checks = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::string upper = plat::text::asciiUpper(writes[i]);
        if (upper.find("DXFCHK.DXF") != std::string::npos && upper.find("_ALL") == std::string::npos &&
            upper.find(" _R _G ") == std::string::npos && ++checks == nth)
            return long(i) + 1;
    }
    return 0;
}

// The FailWrite count of the check of an erase sent again after the run's
// first refusal (an erase's): the checks before that refusal, the refused
// erase's own, then the retry's.
long retryCheckWrite(const Outcome& o) {
    int before = 0;
    for (const auto& [kind, text] : o.journal) {
        if (kind == "refused")
            break;
        const std::string upper = plat::text::asciiUpper(text);
        before += kind == "cmd" && upper.rfind("_DXFOUT", 0) == 0 &&
                  upper.find("DXFCHK.DXF") != std::string::npos && upper.find("_ALL") == std::string::npos &&
                  upper.find(" _R _G ") == std::string::npos;
    }
    return checkWrite(o, before + 2);
}

// Whether the companion ended the command itself with nothing to give back:
// its closing steps sent (its undo group ended) and no group left open.
bool endedWithoutGiveBack(const Outcome& o) {
    bool closed = false;
    for (const auto& [kind, text] : o.journal) {
        if (kind == "exec" && text.find("_undo\n_end") != std::string::npos)
            closed = true;
        if (kind == "exec" && text == "command-ended\n")
            break;
    }
    return closed;
}

const CheckRow kCheckRows[] = {
    {"stale empty check file, read-only", 0, false, Left::emptyReadOnly},
    {"stale empty check file, read-only, erase refused", 0, false, Left::emptyReadOnly, "_erase _g"},
    {"stale empty check file, read-only, erase refused, Storno", 2, true, Left::emptyReadOnly, "_erase _p"},
    {"stale empty check file, read-only, edit", 1, false, Left::emptyReadOnly},
    {"stale empty check file, read-only, older CAD, erase refused", 0, false, Left::emptyReadOnly,
     "_erase _g", false, false, true},
    {"stale empty check file, writable, erase refused", 0, false, Left::emptyWritable, "_erase _g"},
    {"stale empty check file, read-only, check unwritten", 0, false, Left::emptyReadOnly, nullptr, false,
     false, false, true},
    {"stale empty check file, read-only, check unwritten, erase refused, Storno", 2, true,
     Left::emptyReadOnly, "_erase _p", false, false, false, true},
    {"stale empty check file, writable, check unwritten, erase refused", 0, false, Left::emptyWritable,
     "_erase _g", false, false, false, true},
    {"garbage check file, read-only", 0, false, Left::garbageReadOnly},
    {"garbage check file, read-only, check unwritten", 0, false, Left::garbageReadOnly, nullptr, false, false,
     false, true},
    {"garbage check file, read-only, erase refused", 2, false, Left::garbageReadOnly, "_erase _g"},
    {"stale copy of the drawing, read-only", 0, false, Left::drawingReadOnly},
    {"stale copy of the drawing, read-only, Storno", 2, true, Left::drawingReadOnly},
    {"stale copy of the drawing, read-only, check unwritten", 0, false, Left::drawingReadOnly, nullptr, false,
     false, false, true},
    {"stale copy of the drawing, read-only, check unwritten, Storno", 2, true, Left::drawingReadOnly, nullptr,
     false, false, false, true},
    {"erase refused twice", 0, false, Left::nothing, "_erase _g", true},
    {"erase refused twice, Storno", 2, true, Left::nothing, "_erase _p", true},
    {"erase refused, the retry's check unwritten", 0, false, Left::nothing, "_erase _g", false, true},
    {"erase refused, the retry's check unwritten, edit", 1, false, Left::nothing, "_erase _g", false, true},
    {"erase refused, the retry's check unwritten, Storno", 2, true, Left::nothing, "_erase _p", false,
     true}, // A check file left read-only by an earlier run cannot be cleared: the erase goes unchecked, not
            // read from it.
    {"stale empty check file, read-only, check unwritten, erase refused", 0, false, Left::emptyReadOnly,
     "_erase _g", false, false, false, true},
    {"stale empty check file, read-only, check unwritten, erase refused, edit", 1, false, Left::emptyReadOnly,
     "_erase _g", false, false, false, true},
};

void runCheckRow(const CheckRow& row) {
    SCOPED_TRACE(std::string(row.name) + " " + kCommands[row.command].name +
                 (row.cancel ? " Storno" : " OK"));
    Plan clean;
    clean.command = &kCommands[row.command];
    clean.cancel = row.cancel;
    clean.seed = 20261215u;
    const Outcome ref = runOnce(clean);
    ASSERT_TRUE(ref.endSeen) << journalOf(ref);
    Plan p = clean;
    const Left left = row.left;
    const bool older = row.older;
    Counts counts;
    auto settings = [&](Session& s) {
        leave(s, left);
        std::ofstream ini(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app);
        if (older)
            ini << "OlderCad=1\n";
        if (counts.refuse > 0)
            ini << "RefuseCommand=" << counts.refuse
                << (counts.refuseAgain > 0 ? "," + std::to_string(counts.refuseAgain) : std::string())
                << "\n";
        if (counts.failWrite > 0)
            ini << "FailWrite=" << counts.failWrite << "\n";
    };
    p.prepare = settings;
    if (row.refused) {
        // Counted with the row's other inputs (an older CAD sends fewer steps).
        Counts none;
        std::swap(counts, none);
        Plan counted = clean;
        counted.prepare = [&](Session& s) {
            if (older)
                std::ofstream(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app) << "OlderCad=1\n";
        };
        const Outcome c = runOnce(counted);
        none.refuse = refusalOf(c, row.refused, 1);
        ASSERT_GT(none.refuse, 0) << journalOf(c);
        if (row.refusedAgain || row.retryCheckUnwritten) {
            Plan once = counted;
            const long k = none.refuse;
            once.prepare = [&, k](Session& s) {
                std::ofstream(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app)
                    << (older ? "OlderCad=1\n" : "") << "RefuseCommand=" << k << "\n";
            };
            const Outcome r = runOnce(once);
            if (row.refusedAgain) {
                none.refuseAgain = eraseAfterRefusal(r);
                ASSERT_GT(none.refuseAgain, 0) << journalOf(r);
            }
            if (row.retryCheckUnwritten) {
                none.failWrite = retryCheckWrite(r);
                ASSERT_GT(none.failWrite, 0) << journalOf(r);
            }
        }
        counts = none;
    }
    if (row.checkUnwritten) {
        // A refused erase writes nothing: the writes are counted as in the clean run.
        counts.failWrite = checkWrite(ref, 1);
        ASSERT_GT(counts.failWrite, 0) << journalOf(ref);
    }
    const Outcome o = runOnce(p);
    const bool whole = o.after == o.before, result = o.after == ref.after;
    // The shared judge of the end waits for a give-back; a command that
    // erased nothing ends by closing its group.
    EXPECT_TRUE(o.endSeen || (whole && endedWithoutGiveBack(o))) << journalOf(o);
    EXPECT_EQ(o.before, ref.before);
    EXPECT_EQ(extras(o.after), extras(o.before)) << difference(o.before, o.after);
    EXPECT_TRUE(whole || result) << "against the clean run's result:\n"
                                 << difference(ref.after, o.after) << "against the drawing before:\n"
                                 << difference(o.before, o.after) << shown(o.boxes) << journalOf(o);
    if (whole && !result && !row.cancel) {
        EXPECT_FALSE(o.boxes.empty()) << "the drawing stayed as it was and nobody was told\n" << journalOf(o);
    }
    EXPECT_EQ(groupsLeftOpen(o), "0") << journalOf(o);
    EXPECT_EQ(o.reports, "");
    std::printf("row %s: %s%s\n%s", row.name,
                whole    ? "as before"
                : result ? "the result"
                         : "NEITHER",
                o.boxes.empty() ? "" : " (told)", shown(o.boxes).c_str());
}

class EraseCheckWithFilesLeft : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EraseCheckWithFilesLeft, TheDrawingIsWholeOrTheResult) {
    runCheckRow(kCheckRows[GetParam()]);
}

VXTEST_SAMPLED_ROWS(DescriptionOutsideFaults, EraseCheckWithFilesLeft, 3);
INSTANTIATE_TEST_SUITE_P(DescriptionOutsideFaults, EraseCheckWithFilesLeft,
                         ::testing::Range(std::size_t(0), std::size(kCheckRows)));

} // namespace eraseCheckWithFilesLeft
} // namespace

} // namespace descriptionFaultsE2e
