// The hand-over of the picked objects failing inside the user's own undo
// group, where the erase may have run: a locked layer's object among the
// picked (the erase leaves it), the erase refused and its check failing
// after the resend, the kept export of the picked objects failing with the
// check, the command run twice in the group. The faults are found step by
// step: each from the journal of a run that already has the ones before.
// Each plan runs twice. After each run the drawing holds everything it held
// before (the user's line aside), nothing twice, or a message says the
// picked objects are missing and names the kept file; nothing says they are
// back when they are not; the user's group is open at its end and none of
// the command's.

#include "tests/e2e/drenix/drenix_review_runs.h"
#include "tests/support/row_sample.h"

#include <set>

namespace {
namespace drenixBreakSel2E2e {

using namespace drenixReview;
using Journal = std::vector<std::pair<std::string, std::string>>;

// A plan as the CAD reads it: one failed write, one failed read, refusals.
struct Plan {
    long write = 0, read = 0;
    std::vector<long> refused;
    std::string text() const {
        std::string out;
        if (write)
            out += "FailWrite=" + std::to_string(write) + "\n";
        if (read)
            out += "FailRead=" + std::to_string(read) + "\n";
        if (!refused.empty()) {
            out += "RefuseCommand=";
            for (std::size_t i = 0; i < refused.size(); ++i)
                out += (i ? "," : "") + std::to_string(refused[i]);
            out += "\n";
        }
        return out;
    }
    long faults() const { return (write ? 1 : 0) + (read ? 1 : 0) + long(refused.size()); }
};

// A command the CAD was given in a run, with its count in each key of the plan (0: not counted there).
struct Step {
    std::string text;
    long command = 0, write = 0;
    bool refused = false;
};
std::vector<Step> stepsOfRun(const Journal& journal) {
    std::vector<Step> out;
    long commands = 0, writes = 0;
    for (const auto& [kind, text] : journal) {
        if (kind != "cmd" && kind != "refused")
            continue;
        Step s{text, ++commands, 0, kind == "refused"};
        std::string head = upperHead(text);
        head.erase(0, head.find_first_not_of("_."));
        if (kind == "cmd" && head == "DXFOUT")
            s.write = ++writes;
        out.push_back(s);
    }
    return out;
}
bool names(const Step& s, const char* file) {
    return plat::text::asciiUpper(s.text).find(file) != std::string::npos;
}
bool isErase(const Step& s) {
    return upperHead(s.text).find("ERASE") != std::string::npos;
}
// The steps after the `n`-th (1-based) erase that follows the export of the picked objects.
std::vector<Step> afterErase(const Journal& journal, int n) {
    const std::vector<Step> all = stepsOfRun(journal);
    bool exported = false;
    int erases = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        exported = exported || (all[i].write && names(all[i], "DXFIN.DXF"));
        if (exported && isErase(all[i]) && ++erases == n)
            return {all.begin() + long(i) + 1, all.end()};
    }
    return {};
}

// One step of the search: the plan so far and the journal of its run; false when the step is not there.
using Find = std::function<bool(Plan&, const Journal&)>;

// The check export read after the `n`-th erase: its write fails, or its DXFOUT is refused.
Find checkAfterErase(int n, bool refuse) {
    return [=](Plan& p, const Journal& j) {
        for (const Step& s : afterErase(j, n))
            if (!s.refused && s.write && names(s, "DXFCHK.DXF")) {
                refuse ? p.refused.push_back(s.command) : void(p.write = s.write);
                return true;
            }
        return false;
    };
}
// The first erase after the export of the picked objects refused.
Find eraseRefused() {
    return [](Plan& p, const Journal& j) {
        bool exported = false;
        for (const Step& s : stepsOfRun(j)) {
            exported = exported || (s.write && names(s, "DXFIN.DXF"));
            if (exported && isErase(s)) {
                p.refused.push_back(s.command);
                return true;
            }
        }
        return false;
    };
}
// The first export to a kept file the plan does not yet fail: its write fails, or its DXFOUT is refused.
Find keptExportFails(bool refuse) {
    return [=](Plan& p, const Journal& j) {
        for (const Step& s : stepsOfRun(j))
            if (!s.refused && s.write && s.write != p.write && names(s, "DRENIX")) {
                refuse ? p.refused.push_back(s.command) : void(p.write = s.write);
                return true;
            }
        return false;
    };
}
// The export of the picked objects the erase follows: its write fails.
Find selectionExportFails() {
    return [](Plan& p, const Journal& j) {
        long last = 0;
        for (const Step& s : stepsOfRun(j)) {
            if (isErase(s))
                break;
            if (s.write && names(s, "DXFIN.DXF"))
                last = s.write;
        }
        p.write = last;
        return last > 0;
    };
}
// The erase sent again after the first was refused, refused as well.
Find resentEraseRefused() {
    return [](Plan& p, const Journal& j) {
        for (const Step& s : afterErase(j, 1))
            if (isErase(s)) {
                p.refused.push_back(s.command);
                return true;
            }
        return false;
    };
}
// The check of the second run's erase (the command picked twice).
Find secondRunCheckFails() {
    return [](Plan& p, const Journal& j) {
        const std::vector<Step> after = afterErase(j, 1);
        bool second = false;
        for (const Step& s : after) {
            second = second || isErase(s);
            if (second && !s.refused && s.write && names(s, "DXFCHK.DXF")) {
                p.write = s.write;
                return true;
            }
        }
        return false;
    };
}

struct Case {
    Row row;
    std::vector<Find> finds;
    bool noCopy = false; // no kept export was made: what is missing is told without a file
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.row.name;
}

const char* const kSaidMissing = "chyb\xC4\x9Bj\xC3\xAD";
const char* const kSaidMayBeMissing = "mohou ve v\xC3\xBDkresu chyb\xC4\x9Bt";

void checkRun(const Case& c, const std::string& plan, long faults, const std::vector<std::string>& before,
              const Outcome& o) {
    const char* name = c.row.name;
    EXPECT_EQ(o.before, before);
    long met = 0;
    for (const auto& [kind, text] : o.journal)
        if (kind == "fault")
            ++met, std::printf("sel2 fault: %s: %s\n", name, text.c_str());
    for (const std::string& box : o.boxes)
        std::printf("sel2 box: %s: %s\n", name, box.c_str());
    // What the erase took and what went back in, for the log.
    for (const auto& [kind, text] : o.journal)
        if (kind == "erased" || (kind == "cmd" && upperHead(text).find("INSERT") != std::string::npos))
            std::printf("sel2 %s: %s: %s\n", kind.c_str(), name, text.c_str());
    EXPECT_EQ(met, faults) << plan << journalOf(o);
    // Without a copy the picked objects (his line and the extras among them) may stay missing, told.
    if (!c.noCopy) {
        EXPECT_TRUE(std::any_of(o.after.begin(), o.after.end(), isUsersLine)) << plan << journalOf(o);
    }
    std::vector<std::string> after;
    std::copy_if(o.after.begin(), o.after.end(), std::back_inserter(after),
                 [](const std::string& l) { return !isUsersLine(l); });
    std::multiset<std::string> held(after.begin(), after.end());
    std::vector<std::string> missing;
    for (const std::string& l : o.before)
        if (auto at = held.find(l); at != held.end())
            held.erase(at);
        else
            missing.push_back(l);
    const bool toldMissing = std::any_of(o.boxes.begin(), o.boxes.end(), [&](const std::string& b) {
        return (b.find(kSaidMissing) != std::string::npos &&
                plat::text::asciiUpper(b).find("DRENIX") != std::string::npos) ||
               (c.noCopy && b.find(kSaidMayBeMissing) != std::string::npos);
    });
    std::printf("sel2 outcome: %s: %s\n", name,
                after == o.before ? "as before"
                : !held.empty()   ? "objects doubled or added"
                : toldMissing     ? "objects missing, told"
                                  : "objects missing, not told with a file");
    for (const std::string& l : missing)
        std::printf("sel2 missing: %s: %s\n", name, l.c_str());
    for (const std::string& l : held)
        std::printf("sel2 added: %s: %s\n", name, l.c_str());
    // Nothing twice, nothing added; what is missing is told with the kept file.
    EXPECT_TRUE(held.empty()) << plan << difference(o.before, after) << journalOf(o);
    EXPECT_TRUE(missing.empty() || toldMissing) << plan << missing.size() << " missing\n"
                                                << difference(o.before, after) << journalOf(o);
    for (const std::string& box : o.boxes)
        if (std::any_of(std::begin(kSaidBack), std::end(kSaidBack),
                        [&](const char* said) { return box.find(said) != std::string::npos; })) {
            EXPECT_EQ(after, o.before) << box << "\n" << plan << journalOf(o);
        }
    if (!c.noCopy) {
        EXPECT_EQ(extras(o.after), extras(o.before)) << plan << journalOf(o);
    }
    EXPECT_EQ(depthAtUsersEnd(o, 1), "1") << plan << journalOf(o);
    EXPECT_EQ(lastGroupDepth(o), "0") << plan << journalOf(o);
    for (const auto& [kind, text] : o.journal)
        EXPECT_NE(kind, "script-timeout") << text << "\n" << journalOf(o);
}

class BreakSel2 : public ::testing::TestWithParam<Case> {};
TEST_P(BreakSel2, TheDrawingWholeOrTheMissingObjectsToldWithTheirFile) {
    const Case& c = GetParam();
    const Outcome ref = runOnce(c.row, "");
    ASSERT_FALSE(ref.before.empty());
    // Each fault from the journal of a run with the ones before: a refusal adds steps that shift the rest.
    Plan plan;
    Journal journal = ref.journal;
    for (std::size_t i = 0; i < c.finds.size(); ++i) {
        ASSERT_TRUE(c.finds[i](plan, journal)) << "no step for fault " << i + 1 << " after " << plan.text()
                                               << journalOf(Outcome{{}, {}, {}, journal});
        if (i + 1 < c.finds.size())
            journal = runOnce(c.row, plan.text()).journal;
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        checkRun(c, plan.text(), plan.faults(), ref.before, runOnce(c.row, plan.text()));
    }
}

Case make(const char* name, const Command& command, std::vector<Find> finds, void (*set)(Row&) = nullptr) {
    Case c;
    c.row.name = name;
    c.row.command = &command;
    c.row.usersGroup = true;
    c.finds = std::move(finds);
    if (set)
        set(c.row);
    return c;
}

void locked(Row& r) {
    r.extrasSeed = "7"; // a locked layer's object among the picked: the erase leaves it
}
void lockedAndFrozen(Row& r) {
    r.extrasSeed = "7", r.frozen = true;
}
void twiceLocked(Row& r) {
    r.twice = r.outTaken = true, r.extrasSeed = "7";
}
void twice(Row& r) {
    r.twice = r.outTaken = true;
}

std::vector<Case> holding() {
    return {
        make("WaterLockedPickedCheckWriteFails", water(), {checkAfterErase(1, false)}, locked),
        make("RiserLockedPickedCheckRefused", riser(), {checkAfterErase(1, true)}, locked),
        make("WaterLockedAndFrozenCheckWriteFails", water(), {checkAfterErase(1, false)}, lockedAndFrozen),
        make("WaterLockedEraseRefusedResentCheckWriteFails", water(),
             {eraseRefused(), checkAfterErase(2, false)}, locked),
        make("RiserEraseRefusedResentCheckRefused", riser(), {eraseRefused(), checkAfterErase(2, true)}),
        make("WaterLockedEraseRefusedTwice", water(), {eraseRefused(), resentEraseRefused()}, locked),
        make("WaterKeptExportWriteFailsCheckRefused", water(),
             {keptExportFails(false), checkAfterErase(1, true)}),
        make("RiserLockedSelectionExportWriteFails", riser(), {selectionExportFails()}, locked),
        make("WaterTwiceLockedFirstCheckWriteFails", water(), {checkAfterErase(1, false)}, twiceLocked),
        make("RiserTwiceSecondCheckWriteFails", riser(), {secondRunCheckFails()}, twice),
    };
}
VXTEST_SAMPLED_ROWS(DrenixBreakSel2, BreakSel2, 2);
INSTANTIATE_TEST_SUITE_P(DrenixBreakSel2, BreakSel2, ::testing::ValuesIn(holding()),
                         [](const auto& info) { return std::string(info.param.row.name); });

// Run by hand: it failed once in a run of every drenix table at load 30
// (its output lost), and held in six runs at lower load; the cause is not known.
std::vector<Case> loaded() {
    return {make("RiserLockedKeptExportRefusedCheckWriteFails", riser(),
                 {keptExportFails(true), checkAfterErase(1, false)}, locked)};
}
INSTANTIATE_TEST_SUITE_P(DISABLED_DrenixBreakSel2Loaded, BreakSel2, ::testing::ValuesIn(loaded()),
                         [](const auto& info) { return std::string(info.param.row.name); });

// No kept export at all: every name's export refused (or the last one's
// write failing), then the erase's check lost. The erase took the picked
// objects, the user's line among them (the whole drawing is picked); with
// no copy to put back, the user hears that they may be missing.
std::vector<Case> noCopy() {
    std::vector<Case> out{
        make(
            "WaterEveryKeptNameRefusedCheckWriteFails", water(),
            {keptExportFails(true), keptExportFails(true), keptExportFails(true), checkAfterErase(1, false)}),
        make(
            "RiserEveryKeptNameFailsCheckRefused", riser(),
            {keptExportFails(true), keptExportFails(true), keptExportFails(false), checkAfterErase(1, true)}),
    };
    for (Case& c : out)
        c.noCopy = true;
    return out;
}
INSTANTIATE_TEST_SUITE_P(DrenixBreakSel2NoCopy, BreakSel2, ::testing::ValuesIn(noCopy()),
                         [](const auto& info) { return std::string(info.param.row.name); });

} // namespace drenixBreakSel2E2e
} // namespace
