// The audit over small networks: every problem the build finds, one table;
// the fix menus; every fix with the rebuilt audit after it; a cancelled fix
// changing nothing.
#include "modules/drenix/water/water_testing.h"

#include <functional>

namespace drenix {
namespace {

using namespace water_testing;

using Audit = WaterNet;

// Each case draws a network of its own and runs it through a fresh scheme, so no entry carries
// over from one row to the next.
TEST_F(Audit, EveryProblemOfASmallNetwork) {
    struct Case {
        const char* name;
        std::function<void(Drawing&)> draw;
        std::vector<int> codes;
    };
    // The order of the codes counts: branch problems are collected before node problems, and the
    // lists are compared as vectors, so a problem reported twice fails too.
    const Case cases[] = {
        {"a healthy network",
         [](Drawing& d) {
             d.supply({0, 0});
             d.line({0, 0}, {1000, 0});
             d.tap({1000, 0}, "1.NP");
         },
         {}},
        {"a dead-end run of pipes without any item: one branch problem",
         [](Drawing& d) {
             d.supply({0, 0});
             d.line({0, 0}, {1000, 0});
             d.tap({1000, 0}, "1.NP");
             // Two pipes lead from the supply over (0, 500) to (300, 500), where nothing stands.
             // One code is expected for the whole run, not one for each pipe.
             d.line({0, 0}, {0, 500});
             d.line({0, 500}, {300, 500});
         },
         {problemUnreached}},
        {"a riser on a floor without a label, reached from a supply without one: 10 once",
         [](Drawing& d) {
             d.supply({0, 0}, "");
             d.line({0, 0}, {1000, 0});
             d.riser({1000, 0}, "1", "", 0);
             d.line({1000, 0}, {1000, 700});
             d.tap({1000, 700}, "");
         },
         {problemRiserWithoutFloor}},
        {"a start item reached from a branch on another floor",
         [](Drawing& d) {
             d.supply({0, 0});
             d.line({0, 0}, {1000, 0});
             // The item's second connection point, (0, 200) from its position (1000, 0), is (1000,
             // 200), where the next line begins.
             d.item(passThroughItemId, {1000, 0}, "2.NP", nullptr, nullptr, {{0, 0}, {0, 200}});
             d.line({1000, 200}, {1000, 900});
             d.tap({1000, 900}, "2.NP");
         },
         {problemFloorMismatch}},
        {"a riser whose label is no number", riserLabelledWithNoNumber, {problemRiserWithoutNumber}},
        {"a tap at a branch end without factor and flow; a supply at an end is no tap",
         [](Drawing& d) {
             d.supply({0, 0});
             d.line({0, 0}, {1000, 0});
             // Zero counts as not given, for the factor and for the flow alike, so this one tap
             // yields two entries, the factor first.
             d.tap({1000, 0}, "1.NP", "0", "0");
             d.line({0, 0}, {0, 800});
             d.supply({0, 800});
         },
         {problemNoFactor, problemNoFlow}},
        {"a tap without pipes",
         [](Drawing& d) {
             d.supply({0, 0});
             d.line({0, 0}, {1000, 0});
             d.tap({1000, 0}, "1.NP");
             d.tap({5000, 5000}, "1.NP");
         },
         {problemUnconnected}},
        {"a riser without pipes and without a kind",
         [](Drawing& d) {
             d.supply({0, 0});
             d.line({0, 0}, {1000, 0});
             d.tap({1000, 0}, "1.NP");
             // Kind -1 stands for no kind. The riser has no pipes either, yet only the missing
             // kind is reported.
             d.riser({5000, 0}, "1", "1.NP", -1);
         },
         {problemNoPipeKind}},
        {"a riser without pipes with a kind but no riser above",
         [](Drawing& d) {
             d.supply({0, 0});
             d.line({0, 0}, {1000, 0});
             d.tap({1000, 0}, "1.NP");
             // Same riser as in the case before but with kind 1: now the lack of any connection is
             // what gets reported.
             d.riser({5000, 0}, "1", "1.NP", 1);
         },
         {problemUnconnected}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing net;
        c.draw(net);
        // The drawing has to be in the fake host before readSelection runs below.
        fake_host::input.assign(net.lists.begin(), net.lists.end());
        ConduitScheme s;
        // The steps build on one another, and the && chain stops at the first one that fails.
        ASSERT_TRUE(s.init(&db) && s.readSelection() && s.connect() && s.attachPipesToItems());
        ASSERT_TRUE(s.rebuildBranches());
        std::vector<int> found;
        for (const ConduitAuditBranch* b : s.audit.branchProblems())
            found.push_back(b->code());
        for (const ConduitAuditNode* n : s.audit.nodeProblems())
            found.push_back(n->code());
        EXPECT_EQ(found, c.codes);
        EXPECT_EQ(s.audit.isEmpty(), c.codes.empty());
        for (const ConduitAuditNode* n : s.audit.nodeProblems()) {
            EXPECT_NE(n->node(), nullptr);
            EXPECT_FALSE(n->message().empty());
        }
    }
}

// Draws the dead end of the table above once more, this time to check the shape of the tree that
// the audit holds.
TEST_F(Audit, DeadEndIsOneBranchRootedAtItsFirstPipe) {
    d.supply({0, 0});
    d.line({0, 0}, {1000, 0});
    d.tap({1000, 0}, "1.NP");
    d.line({0, 0}, {0, 500});
    d.line({0, 500}, {300, 500});
    ASSERT_TRUE(build());
    ASSERT_EQ(scheme.audit.branchProblems().size(), 1u);
    const ConduitBranch* dead = scheme.audit.branchProblems()[0]->branch();
    ASSERT_NE(dead->root(), nullptr);
    // The supply's tree holds both its pipes; the run to no item cannot be
    // numbered and goes to the audit from its first pipe.
    const ConduitPipe* first = dead->root()->asPipe();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->startPoint().isEqualTo({0, 0}));
    EXPECT_TRUE(first->endPoint().isEqualTo({0, 500}));
    // The root pipe ends at (0, 500) and has one child, the pipe on to (300, 500), which has no
    // children.
    ASSERT_EQ(dead->root()->children().size(), 1u);
    EXPECT_EQ(dead->root()->children()[0]->children().size(), 0u);
    // The run must have left the supply's tree: if both trees held it, both would claim the same
    // nodes.
    EXPECT_EQ(scheme.branches[0][0]->contains(dead->root()), nullptr);
    EXPECT_EQ(scheme.branches[0][0]->root()->element(), itemWith(mainSupplyItemId));
    EXPECT_EQ(moduleText(306), scheme.audit.branchProblems()[0]->message());
}

TEST_F(Audit, FixMenus) {
    d.supply({0, 0});
    d.line({0, 0}, {1000, 0});
    d.riser({1000, 0}, "A", "1.NP", 0);
    d.line({1000, 0}, {1000, 700});
    // The flow is "0" and the factor "0.5", so this tap adds the flow problem alone.
    d.tap({1000, 700}, "1.NP", "0", "0.5");
    d.riser({5000, 0}, "2", "2.NP", -1);
    d.tap({7000, 0}, "1.NP");
    ASSERT_TRUE(build());
    std::map<int, const ConduitAuditNode*> byCode;
    for (const ConduitAuditNode* n : scheme.audit.nodeProblems())
        byCode[n->code()] = n;
    // The map keeps one entry per code. Four keys are expected: the riser labelled "A", the tap
    // without flow, the riser without kind and the tap without pipes.
    ASSERT_EQ(byCode.size(), 4u) << ::testing::PrintToString(codes());

    auto texts = [](const FixMenu& m) {
        std::vector<std::string> out;
        for (const FixMenuItem& i : m.items)
            out.push_back(i.separator ? "-" : std::to_string(i.id) + ":" + i.text);
        return out;
    };
    auto riserLabels = buildFixMenu(*byCode[problemRiserWithoutNumber]);
    ASSERT_TRUE(riserLabels);
    EXPECT_TRUE(riserLabels->notifyByPosition);
    // "A" is offered although it is the label at fault, since the menu lists the scheme's riser
    // labels as they are.
    EXPECT_EQ(texts(*riserLabels), (std::vector<std::string>{"0:A", "0:2", "-", "355:" + moduleText(355)}));
    auto flow = buildFixMenu(*byCode[problemNoFlow]);
    ASSERT_TRUE(flow);
    EXPECT_EQ(texts(*flow), (std::vector<std::string>{"357:" + moduleText(357)}));
    auto kinds = buildFixMenu(*byCode[problemNoPipeKind]);
    ASSERT_TRUE(kinds);
    EXPECT_FALSE(kinds->notifyByPosition);
    EXPECT_EQ(texts(*kinds), (std::vector<std::string>{"350:" + moduleText(350), "352:" + moduleText(352),
                                                       "351:" + moduleText(351)}));
    EXPECT_FALSE(buildFixMenu(*byCode[problemUnconnected])) << "not fixable";
    EXPECT_FALSE(isFixable(*byCode[problemUnconnected]));

    // The floor menu: the known floors, a separator, the last item; only the last item without floors.
    ConduitAuditNode floorless(byCode[problemNoPipeKind]->node()->element(), problemRiserWithoutFloor);
    // The network itself has no such problem, so the entry is made by hand on the riser without a
    // kind. It owns its node and is not in the audit.
    auto floors = buildFixMenu(floorless);
    ASSERT_TRUE(floors);
    EXPECT_EQ(texts(*floors), (std::vector<std::string>{"0:1.NP", "0:2.NP", "-", "353:" + moduleText(353)}));
    // The menu reads the scheme's list at each call, so emptying it takes effect without a new
    // build.
    scheme.floorLabels.clear();
    EXPECT_EQ(texts(*buildFixMenu(floorless)), (std::vector<std::string>{"353:" + moduleText(353)}));
    // A branch problem has no menu.
    ConduitAuditBranch branchProblem(nullptr);
    // The code is refused before any node is looked for, and the null branch is not touched.
    EXPECT_FALSE(buildFixMenu(branchProblem));
}

// Each fix changes its item, rebuilds and leaves the audit without the problem.
TEST_F(Audit, FixesRebuildTheNetwork) {
    d.supply({0, 0});
    d.line({0, 0}, {1000, 0});
    d.riser({1000, 0}, "A", "1.NP", 0);
    d.line({1000, 0}, {1000, 700});
    d.tap({1000, 700}, "1.NP", "0", "0");
    d.riser({5000, 0}, "2", "1.NP", -1);
    ASSERT_TRUE(build());
    // Looks the entry up anew for each fix, because the build after a successful one deletes the
    // entries found before.
    auto entry = [&](int code) -> ConduitAuditNode* {
        for (ConduitAuditNode* n : scheme.audit.nodeProblems())
            if (n->code() == code)
                return n;
        return nullptr;
    };
    ASSERT_EQ(codes(), (std::vector<int>{problemRiserWithoutNumber, problemNoPipeKind, problemNoFactor,
                                         problemNoFlow}));
    auto answer = [](const char* value, bool ok = true) {
        return [=](int, std::string& out) {
            // The text is written even when ok is false, so the cancelled case also shows that
            // applyFix goes by the result and not by the text.
            out = value;
            return ok;
        };
    };
    // Cancelled: nothing changes, the same entries stay.
    ConduitAuditNode* factor = entry(problemNoFactor);
    EXPECT_FALSE(applyFix(*factor, {}, answer("1", false)));
    // The same pointer is still in the list, so no build has run.
    EXPECT_EQ(entry(problemNoFactor), factor);
    // A picked riser label.
    EXPECT_TRUE(applyFix(*entry(problemRiserWithoutNumber), {std::string("2"), -1}, nullptr));
    EXPECT_EQ(codes(), (std::vector<int>{problemNoPipeKind, problemNoFactor, problemNoFlow}));
    // The riser-type pick 352: the kind 2 (then it lacks risers above and below).
    EXPECT_TRUE(applyFix(*entry(problemNoPipeKind), {std::nullopt, 2}, nullptr));
    EXPECT_EQ(riserOn("1.NP", 2)->riserLabel(), "2");
    // With a kind set, the riser at (5000, 0) is now reported for having no connection: 17 gives
    // way to 16, and the count of problems stays at three.
    EXPECT_EQ(codes(), (std::vector<int>{problemUnconnected, problemNoFactor, problemNoFlow}));
    // A typed factor.
    int prompt = 0;
    // The empty choice holds no text and kind -1, which is what a pick of the menu's last item
    // amounts to, so the prompt must supply the value.
    EXPECT_TRUE(applyFix(*entry(problemNoFactor), {}, [&](int p, std::string& out) {
        prompt = p;
        out = "0.5";
        return true;
    }));
    EXPECT_EQ(prompt, 360);
    EXPECT_EQ(codes(), (std::vector<int>{problemUnconnected, problemNoFlow}));
    // A flow that is no number (or a negative one) changes nothing: the problem stays.
    for (const char* bad : {"abc", "nan", "-0,3", "1e999"}) {
        // "-0,3" is a number but below zero, and "1e999" is beyond the range of a double. Each is
        // refused by the setter, and the audit stays as it was.
        EXPECT_FALSE(applyFix(*entry(problemNoFlow), {}, answer(bad))) << bad;
        EXPECT_EQ(codes(), (std::vector<int>{problemUnconnected, problemNoFlow})) << bad;
    }
    // A decimal comma reads as every other number of the module does.
    EXPECT_TRUE(applyFix(*entry(problemNoFlow), {}, answer("0,3")));
    // The riser without pipes remains, as no value of an item can cure that.
    EXPECT_EQ(codes(), (std::vector<int>{problemUnconnected}));
    EXPECT_DOUBLE_EQ(itemWith(tapId)->qa(), 0.3);
}

TEST_F(Audit, FloorFixByPickAndByTypedText) {
    d.supply({0, 0}, "");
    d.line({0, 0}, {1000, 0});
    d.riser({1000, 0}, "1", "", 0);
    d.line({1000, 0}, {1000, 700});
    d.tap({1000, 700}, "");
    d.tap({5000, 0}, "2.NP");
    ASSERT_TRUE(build());
    // Supply, riser and tap all lack a floor, but only the riser is reported for it. The tap at
    // (5000, 0) has a floor and no pipes.
    ASSERT_EQ(codes(), (std::vector<int>{problemRiserWithoutFloor, problemUnconnected}));
    ConduitAuditNode* floor = scheme.audit.nodeProblems()[0];
    EXPECT_EQ(floor->node()->element(), scheme.risers[0]);
    // The entry was made from the element, so its node belongs to no tree.
    EXPECT_TRUE(floor->ownsNode());
    int prompt = 0;
    EXPECT_TRUE(applyFix(*floor, {}, [&](int p, std::string& out) {
        prompt = p;
        out = "1.NP";
        return true;
    }));
    EXPECT_EQ(prompt, 354);
    // The riser is read from the scheme, since the entry behind floor was deleted by the build.
    EXPECT_EQ(scheme.risers[0]->floorLabel(), "1.NP");
    EXPECT_EQ(codes(), (std::vector<int>{problemUnconnected}));
    // The typed floor joins the known ones, after "2.NP", and so will be offered by later floor
    // menus.
    EXPECT_EQ(scheme.floorLabels, (std::vector<std::string>{"2.NP", "1.NP"}));
}

} // namespace
} // namespace drenix
