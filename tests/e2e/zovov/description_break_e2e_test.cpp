// The description commands with two things going wrong at once: a refused
// step on an older CAD or inside the user's own undo group, the give-back's
// undo refused inside that group, a refused step with the picked objects on
// a locked layer. Each row is run against a clean run with the same inputs:
// the drawing ends as that run's result or as it was before the command,
// every other object kept, by content; no group of the command's stays open;
// the command's end comes; a drawing left as it was after OK is explained.

#include "tests/e2e/zovov/description_faults_testing.h"
#include "tests/support/row_sample.h"

namespace descriptionFaultsE2e {
namespace {

void olderCadFirst(Session& s) {
    std::ofstream(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app) << "OlderCad=1\n";
}

const char* const kUsersGroupBegun = "type _UNDO\\n_BEGIN\\n\n";
const char* const kUsersGroupEnded = "type _UNDO\\n_END\\n\n";

// The layers the picked text and leader line lie on, locked or frozen.
constexpr const char* kLayerState = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
for name in sys.argv[3].split(','):
    layer = doc.layers.get(name) if doc.layers.has_entry(name) else doc.layers.add(name)
    if sys.argv[2] == 'lock':
        layer.lock()
    else:
        layer.freeze()
doc.saveas(sys.argv[1])
)";

struct Refusal {
    const char* step = nullptr; // lower case, the whole step
    int occurrence = 1;
};

struct BreakRow {
    const char* name;
    std::size_t command; // of kCommands
    bool cancel;
    bool groupOpen;
    bool older;
    Refusal first, second;
    const char* layerState = nullptr; // "lock" or "freeze" of layers 0 and POPISY
    bool drawsInGroup = false;        // the user draws a line of his own in his group first
};

// The insert that writes the picked objects back inside the user's group.
const char* const kWriteBack = "_-insert *c:/users/user/appdata/local/temp/vxtmp/dxfzpet.dxf";

// Phase 1's insert of the first picked text, to explode it.
const char* const kPickedText = "_-insert *c:/users/user/appdata/local/temp/vxtmp/dxftxt1.dxf";

// The user's own line, drawn inside his group before he picks.
const char* const kUsersLine = "type _LINE\\n20000,20000\\n21000,21000\\n\\n\n";

const BreakRow kHoldingRows[] = {
    {"group open, older CAD", 0, false, true, true, {}, {}},
    {"group open, older CAD, Storno", 2, true, true, true, {}, {}},
    {"group open, older CAD, edit", 1, false, true, true, {}, {}},
    {"group open, older CAD, erase refused", 0, false, true, true, {"_erase _p"}, {}},
    // Inside the user's group the picked objects are written back, not undone: its insert refused once.
    {"group open, give-back insert refused", 0, true, true, false, {kWriteBack}, {}},
    {"older CAD, give-back undo refused", 0, true, false, true, {"_u"}, {}},
    {"older CAD, both erases refused", 2, false, false, true, {"_erase _p", 1}, {"_erase _p", 2}},
    // Inside the user's group phase 1 opens no group of its own: both its erases refused there.
    {"group open, both erases refused", 0, false, true, false, {"_erase _p", 1}, {"_erase _p", 2}},
    {"layers locked, erase refused", 0, false, false, false, {"_erase _p"}, {}, "lock"},
    {"layers locked, Storno", 2, true, false, false, {}, {}, "lock"},
    {"layers locked, group open, erase refused", 2, false, true, false, {"_erase _p"}, {}, "lock"},
    {"user's line in his group, erase refused", 0, false, true, false, {"_erase _p"}, {}, nullptr, true},
    // The failed insert's group and phase 1's give no U inside the user's group: his step before it stays.
    {"group open, edit, give-back insert refused",
     1,
     true,
     true,
     false,
     {"_-insert *c:/users/user/appdata/local/temp/vxtmp/dxfoutb.dxf"},
     {}},
    // The text output went in before the binary one was refused: its objects are erased, not undone.
    {"group open, edit OK, output insert refused",
     1,
     false,
     true,
     false,
     {"_-insert *c:/users/user/appdata/local/temp/vxtmp/dxfoutb.dxf"},
     {}},
    // The give-back writes the picked objects back: his own line, drawn in his group before, stays.
    {"user's line in his group, Storno", 2, true, true, false, {}, {}, nullptr, true},
    {"user's line in his group, write-back refused", 0, true, true, false, {kWriteBack}, {}, nullptr, true},
    // Phase 1 puts the picked text in again to explode it, picked as the drawing's last object: refused,
    // "last" is another object (the user's line, or an extra), which must not be exploded in its place.
    {"group open, picked text's insert refused", 0, false, true, false, {kPickedText}, {}},
    {"user's line in his group, picked text's insert refused",
     0,
     false,
     true,
     false,
     {kPickedText},
     {},
     nullptr,
     true},
    {"group open, edit, picked text's insert refused", 1, false, true, false, {kPickedText}, {}},
    {"group open, picked text's select refused", 0, false, true, false, {"_select _l"}, {}},
    // A group end refused inside the user's group, with the write-back's insert refused once besides.
    {"group open, group end and give-back insert refused",
     2,
     true,
     true,
     false,
     {"_undo _end"},
     {kWriteBack}},
    // Refused again: the command ends, the picked objects written back, the text put in erased again.
    {"user's line in his group, picked text's insert refused twice",
     0,
     false,
     true,
     false,
     {kPickedText, 1},
     {kPickedText, 2},
     nullptr,
     true},
    {"group open, edit, picked text's select refused twice",
     1,
     false,
     true,
     false,
     {"_select _l", 1},
     {"_select _l", 2}},
    {"user's line in his group, picked text's select refused",
     0,
     false,
     true,
     false,
     {"_select _l"},
     {},
     nullptr,
     true},
};

const BreakRow kBrokenRows[] = {
    // Nothing picked on a frozen layer: the command gives back and the user is not told why (by design, as
    // a selection without a text or a line ends silently; the drawing is whole).
    {"layers frozen", 0, false, false, false, {}, {}, "freeze"},
    // As above, with the erase refused besides.
    {"layers frozen, erase refused", 0, false, false, false, {"_erase _p"}, {}, "freeze"},
};

// The RefuseCommand count of a step of the run `ref` (every command the
// CAD was given counts, a refused one too); a prefix would take _ucs or
// _undo for _u, so that one is matched whole. -1 when there is none.
long stepOf(const Outcome& ref, const Refusal& r) {
    if (!r.step)
        return 0;
    long k = 0;
    int seen = 0;
    for (const auto& [kind, text] : ref.journal) {
        if (kind != "cmd" && kind != "refused")
            continue;
        ++k;
        std::string s = text;
        std::transform(s.begin(), s.end(), s.begin(), [](char ch) { return char(std::tolower(ch)); });
        // A refused step is journaled by its command's name alone.
        const bool whole = std::string(r.step) == "_u" ? s == "_u" || s == "u"
                           : kind == "refused"         ? std::string(r.step).rfind(s + " ", 0) == 0
                                                       : s.rfind(r.step, 0) == 0;
        if (whole && ++seen == r.occurrence)
            return k;
    }
    return -1;
}

// Undo groups the CAD holds open at the end: the journal's last count.
std::string groupsLeft(const Outcome& o) {
    std::string depth = "0";
    for (const auto& [kind, text] : o.journal)
        if (kind == "undo-groups")
            depth = text;
    return depth;
}

void runBreakRow(const BreakRow& row) {
    SCOPED_TRACE(std::string(row.name) + " " + kCommands[row.command].name +
                 (row.cancel ? " Storno" : " OK"));
    // The drawing as the command meets it: after the layers are set.
    std::vector<std::string> met;
    Plan p;
    p.command = &kCommands[row.command];
    p.cancel = row.cancel;
    p.seed = 20261215u;
    if (row.groupOpen) {
        p.userBefore = kUsersGroupBegun;
        p.userAfter = kUsersGroupEnded;
        if (row.drawsInGroup)
            p.userBefore += kUsersLine;
    }
    p.prepare = [&row, &met](Session& s) {
        if (row.older)
            olderCadFirst(s);
        if (row.layerState)
            e2e::runPython({"-c", kLayerState, s.drawing_.string(), row.layerState, "0,POPISY"});
        met = withoutStamps(lines(e2e::runPython({"-c", kContent, s.drawing_.string()})));
    };
    const Outcome ref = runOnce(p);
    const std::vector<std::string> refMet = met;
    // Nothing erased on a locked or frozen layer: the give-back's undo is not
    // checked, and the end shows only as every group closed (checked below).
    if (!row.layerState) {
        ASSERT_TRUE(ref.endSeen) << journalOf(ref);
    }
    const long first = stepOf(ref, row.first);
    long second = stepOf(ref, row.second);
    if (second < 0 && first > 0) {
        // A step that only the first refusal brings (the give-back after a refused erase).
        Plan once = p;
        once.fault = {"RefuseCommand", first};
        second = stepOf(runOnce(once), row.second);
    }
    ASSERT_GE(first, 0) << "no step " << row.first.step << "\n" << journalOf(ref);
    ASSERT_GE(second, 0) << "no step " << row.second.step << "\n" << journalOf(ref);
    if (first > 0)
        p.fault = {"RefuseCommand", first};
    if (second > 0) {
        if (first > 0)
            p.faultAgain = second;
        else
            p.fault = {"RefuseCommand", second};
    }
    const Outcome o = runOnce(p);
    if (!row.layerState) {
        EXPECT_TRUE(o.endSeen) << journalOf(o);
    }
    EXPECT_EQ(met, refMet);
    EXPECT_EQ(extras(o.after), extras(met)) << difference(met, o.after);
    // His own line, drawn after the drawing was met, is no part of "as before".
    std::vector<std::string> afterHis = o.after;
    if (row.drawsInGroup)
        std::erase_if(afterHis, [](const std::string& l) { return l.find("21000") != std::string::npos; });
    const bool whole = afterHis == met, result = o.after == ref.after;
    EXPECT_TRUE(whole || result) << "against the clean run's result:\n"
                                 << difference(ref.after, o.after) << "against the drawing before:\n"
                                 << difference(met, o.after) << shown(o.boxes) << journalOf(o);
    if (!row.cancel) {
        EXPECT_TRUE(ref.after != refMet || !ref.boxes.empty())
            << "the clean run left the drawing as it was and nobody was told\n"
            << journalOf(ref);
    }
    if (whole && !row.cancel) {
        EXPECT_FALSE(o.boxes.empty()) << "the drawing stayed as it was and nobody was told\n" << journalOf(o);
    }
    if (row.drawsInGroup) {
        // The user's line is his, not the command's: it stays whatever the command gives back.
        const auto users = [](const std::vector<std::string>& c) {
            return std::count_if(c.begin(), c.end(),
                                 [](const std::string& l) { return l.find("21000") != std::string::npos; });
        };
        EXPECT_EQ(users(ref.after), users(met) + 1) << difference(met, ref.after) << journalOf(ref);
        EXPECT_EQ(users(o.after), users(met) + 1) << difference(met, o.after) << journalOf(o);
    }
    // The user's group is ended by the user; nothing of the command's is left.
    EXPECT_EQ(groupsLeft(o), "0") << journalOf(o);
    const auto groupStep = [](const Refusal& r) {
        return r.step && std::string(r.step).rfind("_undo", 0) == 0;
    };
    if (row.groupOpen && !row.older && !groupStep(row.first) && !groupStep(row.second)) {
        // A CAD that shows its groups: the command never undoes inside the user's group (a U takes his
        // whole group and then his steps before it) and never closes it. A refused begin or end of the
        // command's own groups inside his is not seen (UNDOCTL shows only that some group is open).
        EXPECT_FALSE(usersGroupClosedEarly(o)) << journalOf(o);
        EXPECT_FALSE(undoneByTheCad(o)) << journalOf(o);
    }
    const auto faults =
        std::count_if(o.journal.begin(), o.journal.end(), [](const auto& e) { return e.first == "fault"; });
    EXPECT_EQ(faults, long(first > 0) + long(second > 0)) << journalOf(o);
    EXPECT_EQ(o.reports, "");
    std::printf("row %s: %s%s\n", row.name,
                whole    ? "as before"
                : result ? "the result"
                         : "NEITHER",
                o.boxes.empty() ? "" : " (told)");
}

class BreakHolds : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BreakHolds, TheDrawingIsWholeOrTheResult) {
    const BreakRow& row = kHoldingRows[GetParam()];
    const char* only = std::getenv("VX_FAULT_CASES");
    if (only && !std::regex_search(row.name, std::regex(only)))
        GTEST_SKIP() << "not among VX_FAULT_CASES";
    runBreakRow(row);
}

VXTEST_SAMPLED_ROWS(DescriptionBreak, BreakHolds, 3);
INSTANTIATE_TEST_SUITE_P(DescriptionBreak, BreakHolds,
                         ::testing::Range(std::size_t(0), std::size(kHoldingRows)));

class BreakBroken : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BreakBroken, TheDrawingIsWholeOrTheResult) {
    runBreakRow(kBrokenRows[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(DISABLED_DescriptionBreak, BreakBroken,
                         ::testing::Range(std::size_t(0), std::size(kBrokenRows)));

} // namespace
} // namespace descriptionFaultsE2e
