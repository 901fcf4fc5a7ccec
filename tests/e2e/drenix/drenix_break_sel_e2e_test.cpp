// The give-back inside the user's own undo group, the output file unusable,
// where the exchange's end (IDCMD 2001, sent when the output was not made)
// meets the module's own exports of the drawing to DXFIN.DXF: two faults in
// one run, one on those check exports (their write failing or their DXFOUT
// refused) and one on the kept copy's insert (refused or its read failing),
// each drawn by a seeded generator from the steps of a run that already has
// the other; and the command picked again in the same group after such a
// run. After each run the drawing holds everything it held before (the
// user's line aside), or a message says the picked objects are missing and
// names the file to insert; a message says they are back only where they are.

#include "tests/e2e/drenix/drenix_review_runs.h"
#include "tests/support/row_sample.h"

#include <deque>
#include <random>
#include <set>

namespace {
namespace drenixBreakSelE2e {

using namespace drenixReview;
using e2e::content::difference;
using Journal = std::vector<std::pair<std::string, std::string>>;

// A command the CAD ran after the hand-over's erase, with its count in each
// fault plan's key that counts it (0: that key does not count it).
struct Sent {
    std::string text;
    long command = 0, write = 0, read = 0;
};

// The commands run after the first hand-over's erase (the first erase after
// the export of the picked objects to DXFIN.DXF), the first run's alone.
std::vector<Sent> afterHandOver(const Journal& journal) {
    const AllSteps steps = e2e::faults::stepsOf(journal);
    const Steps& all = steps.at("RefuseCommand");
    const long erase = handOverErase(all);
    std::vector<Sent> out;
    long writes = 0, reads = 0;
    for (long k = 1; k <= long(all.size()); ++k) {
        const std::string& text = all[std::size_t(k - 1)];
        const std::string head = upperHead(text);
        const bool write = head == "_DXFOUT" || head == "_.DXFOUT" || head == "DXFOUT";
        const bool read = head == "_-INSERT" || head == "-INSERT";
        writes += write, reads += read;
        if (erase && k > erase)
            out.push_back({text, k, write ? writes : 0, read ? reads : 0});
    }
    return out;
}

bool namesSelectionFile(const std::string& text) {
    return plat::text::asciiUpper(text).find("DXFIN.DXF") != std::string::npos;
}
bool namesKeptFile(const std::string& text) {
    return plat::text::asciiUpper(text).find("DRENIX") != std::string::npos;
}

// One fault on a command after the hand-over: which command and how it fails.
enum class Fault {
    checkWriteFails,   // the write of a check export to DXFIN.DXF
    checkRefused,      // a check export's DXFOUT refused
    keptInsertRefused, // the kept copy's insert refused
    keptReadFails,     // the kept copy's insert reads nothing
};
const char* faultName(Fault f) {
    switch (f) {
    case Fault::checkWriteFails:
        return "CheckWriteFails";
    case Fault::checkRefused:
        return "CheckRefused";
    case Fault::keptInsertRefused:
        return "KeptInsertRefused";
    case Fault::keptReadFails:
        return "KeptReadFails";
    }
    return "";
}

// The plan's line for the `pick`-th (modulo their count) command `f` can
// land on after the hand-over; empty when there is none.
std::string planFor(const Journal& journal, Fault f, unsigned pick) {
    std::vector<std::string> lines;
    for (const Sent& s : afterHandOver(journal)) {
        if ((f == Fault::checkWriteFails || f == Fault::checkRefused) && s.write &&
            namesSelectionFile(s.text))
            lines.push_back(f == Fault::checkWriteFails ? "FailWrite=" + std::to_string(s.write) + "\n"
                                                        : refuse({s.command}));
        if ((f == Fault::keptInsertRefused || f == Fault::keptReadFails) && s.read && namesKeptFile(s.text))
            lines.push_back(f == Fault::keptReadFails ? "FailRead=" + std::to_string(s.read) + "\n"
                                                      : refuse({s.command}));
    }
    return lines.empty() ? "" : lines[pick % lines.size()];
}

struct Case {
    Row row;
    Fault first, second;
    unsigned firstPick = 0, secondPick = 0;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.row.name;
}

// What the messages say of the picked objects, as their records hold them (UTF-8).
const char* const kSaidMissing = "chyb\xC4\x9Bj\xC3\xAD";

// What every run here holds, `faults` of the plan met.
void checkRun(const Row& r, const std::string& plan, long faults, const std::vector<std::string>& before,
              const Outcome& o) {
    EXPECT_EQ(o.before, before);
    const long met = long(
        std::count_if(o.journal.begin(), o.journal.end(), [](const auto& e) { return e.first == "fault"; }));
    for (const auto& [kind, text] : o.journal)
        if (kind == "fault")
            std::printf("sel fault: %s: %s\n", r.name, text.c_str());
    for (const std::string& box : o.boxes)
        std::printf("sel box: %s: %s\n", r.name, box.c_str());

    // The user's line stays; the rest is as before, or what is missing is told with the file to insert.
    EXPECT_TRUE(std::any_of(o.after.begin(), o.after.end(), isUsersLine)) << plan << journalOf(o);
    std::vector<std::string> after;
    std::copy_if(o.after.begin(), o.after.end(), std::back_inserter(after),
                 [](const std::string& l) { return !isUsersLine(l); });
    std::vector<std::string> missing;
    std::multiset<std::string> held(after.begin(), after.end());
    for (const std::string& l : o.before)
        if (auto at = held.find(l); at != held.end())
            held.erase(at);
        else
            missing.push_back(l);
    const bool toldMissing = std::any_of(o.boxes.begin(), o.boxes.end(), [](const std::string& b) {
        return b.find(kSaidMissing) != std::string::npos && namesKeptFile(b);
    });
    // A fault stays unmet only where one before it stopped the command short of its step, the drawing whole.
    EXPECT_TRUE(met == faults || (met >= 1 && after == o.before)) << met << " of " << faults << " met\n"
                                                                  << plan << journalOf(o);
    std::printf("sel outcome: %s: %s\n", r.name,
                after == o.before ? "as before"
                : missing.empty() ? "more than before"
                : toldMissing     ? "objects missing, told with a file"
                                  : "objects missing, not told with a file");
    // Without the output file no result goes in.
    EXPECT_TRUE(after == o.before || (!missing.empty() && held.empty() && toldMissing))
        << plan << difference(o.before, after) << missing.size() << " missing\n"
        << journalOf(o);
    // Said back: they are.
    for (const std::string& box : o.boxes)
        if (std::any_of(std::begin(kSaidBack), std::end(kSaidBack),
                        [&](const char* said) { return box.find(said) != std::string::npos; })) {
            EXPECT_EQ(after, o.before) << box << "\n" << plan << journalOf(o);
        }
    EXPECT_EQ(extras(o.after), extras(o.before)) << plan << journalOf(o);
    // The user's group is as deep at its end as the user left it; none of the command's is left open.
    EXPECT_EQ(depthAtUsersEnd(o, 1), "1") << plan << journalOf(o);
    EXPECT_EQ(lastGroupDepth(o), "0") << plan << journalOf(o);
    for (const auto& [kind, text] : o.journal)
        EXPECT_NE(kind, "script-timeout") << text << "\n" << journalOf(o);
}

class BreakSel : public ::testing::TestWithParam<Case> {};
TEST_P(BreakSel, TheDrawingWholeOrTheMissingObjectsToldWithTheirFile) {
    const Case& c = GetParam();
    Row clean = c.row;
    clean.faults = nullptr;
    const Outcome ref = runOnce(clean, "");
    ASSERT_FALSE(ref.before.empty());
    // The first fault from the clean run's steps, the second from those of a run with the first: the
    // first may add steps (a check sent again) that shift where the second lands.
    const std::string first = planFor(ref.journal, c.first, c.firstPick);
    ASSERT_FALSE(first.empty()) << "no step for " << faultName(c.first) << "\n" << journalOf(ref);
    const Outcome once = runOnce(c.row, first);
    const std::string second = planFor(once.journal, c.second, c.secondPick);
    ASSERT_FALSE(second.empty()) << "no step for " << faultName(c.second) << " after " << first
                                 << journalOf(once);
    // Two refusals go in one line of the plan.
    std::string plan = first + second;
    if (first.rfind("RefuseCommand=", 0) == 0 && second.rfind("RefuseCommand=", 0) == 0)
        plan = first.substr(0, first.size() - 1) + "," + second.substr(second.find('=') + 1);
    checkRun(c.row, plan, 2, ref.before, runOnce(c.row, plan));
}

// Both commands, OK and (water) Storno, the second run in the same group or
// not; the two faults, the steps they land on and the other objects drawn
// by seed. Every row has the user's group and an unusable output file.
std::vector<Case> generated() {
    std::mt19937 random(20261216);
    static std::deque<std::string> names; // the rows' names live as long as the rows
    const Fault checks[] = {Fault::checkWriteFails, Fault::checkRefused};
    const Fault kept[] = {Fault::keptInsertRefused, Fault::keptReadFails};
    std::vector<Case> out;
    for (const Command* command : {&water(), &riser()})
        for (const bool cancel : {false, true}) {
            if (cancel && command == &riser())
                continue;
            for (const bool twice : {false, true})
                for (int n = 0; n < 2; ++n) {
                    Case c;
                    c.row.command = command;
                    c.row.usersGroup = c.row.outTaken = true;
                    c.row.cancel = cancel;
                    c.row.twice = twice;
                    // A locked layer's object among the picked (seed 7) makes the kept copy a file of its
                    // own.
                    c.row.extrasSeed = random() % 3 == 0 ? "7" : std::to_string(random() % 100000);
                    const bool checkFirst = random() % 2 == 0;
                    const Fault check = checks[random() % 2], keep = kept[random() % 2];
                    c.first = checkFirst ? check : keep;
                    c.second = checkFirst ? keep : check;
                    c.firstPick = unsigned(random() % 4);
                    c.secondPick = unsigned(random() % 4);
                    c.row.name = names
                                     .emplace_back(std::string(command->name) + (cancel ? "Storno" : "Ok") +
                                                   (twice ? "Twice" : "") + faultName(c.first) +
                                                   std::to_string(c.firstPick) + faultName(c.second) +
                                                   std::to_string(c.secondPick) + "Seed" + c.row.extrasSeed)
                                     .c_str();
                    out.push_back(c);
                }
        }
    return out;
}

VXTEST_SAMPLED_ROWS(DrenixBreakSel, BreakSel, 3);
INSTANTIATE_TEST_SUITE_P(DrenixBreakSel, BreakSel, ::testing::ValuesIn(generated()),
                         [](const auto& info) { return std::string(info.param.row.name); });

// One fault: the write of the check export that reads the hand-over's erase
// back fails, the user's group open around the command, the output file
// usable or not. Whether the erase took nobody saw.
std::string handOverCheckWriteFails(const AllSteps& s) {
    const Steps& writes = s.at("FailWrite");
    for (std::size_t i = 0; i < writes.size(); ++i)
        if (plat::text::asciiUpper(writes[i]).find("DXFCHK.DXF") != std::string::npos)
            return "FailWrite=" + std::to_string(i + 1) + "\n";
    return "";
}

class BreakSelOne : public ::testing::TestWithParam<Row> {};
TEST_P(BreakSelOne, TheDrawingWholeOrTheMissingObjectsToldWithTheirFile) {
    const Row& r = GetParam();
    Row clean = r;
    clean.faults = nullptr;
    const Outcome ref = runOnce(clean, "");
    const std::string plan = r.faults(e2e::faults::stepsOf(ref.journal));
    ASSERT_FALSE(plan.empty()) << journalOf(ref);
    Outcome o = runOnce(r, plan);
    // With the output file usable the run may end with the result.
    if (!r.outTaken && o.after == ref.after)
        return;
    checkRun(r, plan, 1, ref.before, o);
}
Row usersGroupRow(const char* name, const Command& command, bool outTaken) {
    Row r = row(name, command, handOverCheckWriteFails);
    r.usersGroup = true;
    r.outTaken = outTaken;
    return r;
}
std::vector<Row> single() {
    return {usersGroupRow("WaterUsersGroupHandOverCheckWriteFails", water(), false),
            usersGroupRow("RiserUsersGroupHandOverCheckWriteFails", riser(), false),
            usersGroupRow("WaterUsersGroupOutputTakenHandOverCheckWriteFails", water(), true),
            usersGroupRow("RiserUsersGroupOutputTakenHandOverCheckWriteFails", riser(), true)};
}
// The erase took and its check was not read: the drawing shows what it lacks.
INSTANTIATE_TEST_SUITE_P(DrenixBreakSel, BreakSelOne, ::testing::ValuesIn(single()),
                         [](const auto& info) { return std::string(info.param.name); });

// As above, and both exports of the drawing that would show what the erase
// took refused: nobody saw it, so the kept export is offered and stays.
TEST(DrenixBreakSelUnseen, TheKeptExportOfferedWhereTheDrawingCannotBeSeen) {
    const Row r = usersGroupRow("WaterUsersGroupHandOverCheckAndDrawingUnseen", water(), true);
    Row clean = r;
    clean.faults = nullptr;
    const Outcome ref = runOnce(clean, "");
    const std::string first = r.faults(e2e::faults::stepsOf(ref.journal));
    ASSERT_FALSE(first.empty()) << journalOf(ref);
    const Outcome once = runOnce(r, first);
    std::vector<long> checks;
    for (const Sent& s : afterHandOver(once.journal))
        if (s.write && namesSelectionFile(s.text))
            checks.push_back(s.command);
    ASSERT_GE(checks.size(), 2u) << journalOf(once);
    const std::string plan = first + refuse({checks[0], checks[1]});
    const Outcome o = runOnce(r, plan);
    EXPECT_EQ(o.before, ref.before);
    EXPECT_EQ(
        std::count_if(o.journal.begin(), o.journal.end(), [](const auto& e) { return e.first == "fault"; }),
        3)
        << plan << journalOf(o);
    // Nothing added; what is missing is told with the file that holds it, and nothing claims it back.
    std::multiset<std::string> before(o.before.begin(), o.before.end());
    for (const std::string& l : o.after) {
        if (isUsersLine(l))
            continue;
        const auto at = before.find(l);
        ASSERT_NE(at, before.end()) << "added: " << l << "\n" << journalOf(o);
        before.erase(at);
    }
    EXPECT_TRUE(std::any_of(o.boxes.begin(), o.boxes.end(), [](const std::string& b) {
        return b.find(kSaidMissing) != std::string::npos && namesKeptFile(b);
    })) << journalOf(o);
    for (const std::string& box : o.boxes)
        for (const char* said : kSaidBack)
            EXPECT_EQ(box.find(said), std::string::npos) << box;
    EXPECT_EQ(depthAtUsersEnd(o, 1), "1") << journalOf(o);
    EXPECT_EQ(lastGroupDepth(o), "0") << journalOf(o);
}

} // namespace drenixBreakSelE2e
} // namespace
