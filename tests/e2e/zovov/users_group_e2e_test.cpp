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
// another sample).

#include "tests/e2e/zovov/description_faults_testing.h"
#include "tests/support/row_sample.h"

namespace descriptionFaultsE2e {

std::string groupsLeftOpen(const Outcome& o);

namespace {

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

long usersLines(const std::vector<std::string>& content) {
    return std::count_if(content.begin(), content.end(),
                         [](const std::string& l) { return l.find("21000") != std::string::npos; });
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
        // His line is his, not the command's: compared on its own below.
        const auto withoutHisLine = [](std::vector<std::string> c) {
            std::erase_if(c, [](const std::string& l) { return l.find("21000") != std::string::npos; });
            return c;
        };
        const bool whole = withoutHisLine(o.after) == withoutHisLine(o.before),
                   result = withoutHisLine(o.after) == withoutHisLine(ref.after);
        EXPECT_TRUE(whole || result) << "against the clean run's result:\n"
                                     << difference(ref.after, o.after) << "against the drawing before:\n"
                                     << difference(o.before, o.after) << shown(o.boxes) << journalOf(o);
        if (line) {
            EXPECT_EQ(usersLines(o.after), usersLines(o.before) + 1) << journalOf(o);
        }
        if (whole && !cancel && ref.after != ref.before) {
            EXPECT_FALSE(o.boxes.empty()) << "the drawing stayed as it was and nobody was told\n"
                                          << journalOf(o);
        }
        EXPECT_FALSE(undoneByTheCad(o)) << journalOf(o);
        EXPECT_FALSE(usersGroupClosedEarly(o)) << journalOf(o);
        EXPECT_EQ(groupsLeftOpen(o), "0") << journalOf(o);
        EXPECT_EQ(o.reports, "");
        std::printf("case %s: %s%s\n", name.c_str(),
                    whole    ? "as before"
                    : result ? "the result"
                             : "NEITHER",
                    o.boxes.empty() ? "" : " (told)");
    }
}

} // namespace
} // namespace descriptionFaultsE2e
