// Branch trees: the design flow, required diameter and nominal size of a
// node from its end items under the three summation methods (the worked
// figures as one table), pass-through and circulation rules, child orientation, path
// lengths, section labels, section numbering and the audit that cuts off
// what the numbering did not reach.
#include "modules/drenix/water/branch_node.h"
#include "modules/drenix/water/conduit_audit.h"
#include "modules/drenix/water/conduit_calc.h"
#include "modules/drenix/water/conduit_element.h"
#include "modules/drenix/water/conduit_scheme.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

namespace drenix {
namespace {

// A scheme whose elements the tests make; each branch is deleted before the scheme.
struct Tree : ::testing::Test {
    ConduitScheme scheme;
    std::vector<std::unique_ptr<ConduitBranch>> branches;

    // Points up to 1 apart count as touching; the orientation cases with pieces 1 long or shorter
    // depend on this value.
    Tree() { scheme.contactTol.setEqualPoint(1); }
    ~Tree() override {
        // The audit is emptied by hand too, because its entries can hold subtrees cut off from a
        // branch, whose nodes still refer to the scheme's elements.
        branches.clear();
        scheme.audit.clear();
    }

    ConduitFitting* fitting(const char* id, double qa, double fi, GcGePoint2d at = {0, 0}) {
        // The second argument is the element's index in scheme.items, so the object must be
        // appended right after it is made. The setters take text: to_string writes six decimals,
        // 0.09 as 0.090000, which loses nothing from the figures used here.
        auto* f = new ConduitFitting(&scheme, static_cast<int>(scheme.items.size()));
        f->setElementId(id);
        f->setQa(std::to_string(qa).c_str());
        f->setFi(std::to_string(fi).c_str());
        f->connectionPoints().push_back(at);
        scheme.items.push_back(f);
        return f;
    }
    ConduitPipe* pipe(GcGePoint2d from, GcGePoint2d to, int kind = 0) {
        // Pipes are counted in their own list, so a pipe and an item may share the same index. Of
        // the kinds in these tests, 1 is hot water and 2 circulation.
        auto* p = new ConduitPipe(&scheme, static_cast<int>(scheme.pipes.size()));
        p->setCurve(new GcGeLineSeg2d(from, to));
        p->setKind(kind);
        scheme.pipes.push_back(p);
        return p;
    }
    // Risers labelled "1" of one kind, linked once all are made.
    ConduitRiser* riser(const char* floor, int kind) {
        auto* r = new ConduitRiser(&scheme, static_cast<int>(scheme.items.size()));
        r->setRiserLabel("1");
        r->setFloorLabel(floor);
        r->setPipeKind(kind);
        scheme.items.push_back(r);
        scheme.risers.push_back(r);
        return r;
    }
    BranchNode* root(int kind, ConduitElement* e, GcGePoint2d at = {0, 0}) {
        // After each call branches.back() means the tree of the latest root. The unique_ptr keeps
        // a branch at its address when the vector grows, so the pointer its nodes hold stays good.
        branches.push_back(std::make_unique<ConduitBranch>(kind, nullptr));
        auto* r = new BranchNode(branches.back().get(), nullptr, e, at);
        branches.back()->setRoot(r);
        return r;
    }
};

// The figures of the design flow, the required diameter and the nominal
// size it gives (the first of the material's sizes not below it; none above
// the largest). The flow is never below the largest single outlet's.
TEST_F(Tree, RequiredDiameterFromEndItems) {
    struct Item {
        const char* id;
        double qa, fi;
    };
    struct Case {
        const char* name;
        std::vector<Item> items;
        int method;
        double velocity, diameter;
        const char* nominal;
    };
    ConduitCalc calc;
    calc.materials[2].dimensions = {"12", "15", "18", "22", "28"};
    // Two equal taps with factor 0.5 and one other item with factor 0: each of the three methods
    // gets a different flow from them, so a mix-up shows.
    const std::vector<Item> mixed{{"ZVY-A", 0.2, 0.5}, {"ZVY-A", 0.2, 0.5}, {"ZVY-B", 0.1, 0}};
    // The diameter is 35.7 times the root of Q over the velocity. For mixed, method 1 gives Q =
    // root of (0.04 + 0.04 + 0.01) = 0.3 and so 19.55; method 2 counts equal items together, 0.2
    // times the root of 2 plus 0.1 = 0.3828; method 3 gives 0.2 x 0.5 x 2 + 0 = 0.2.
    const Case cases[] = {
        {"method 1: root of the sum of squares, Q 0.3", mixed, sumSquares, 1.0, 19.55, "22"},
        {"method 2: flow times root of the count, Q 0.3828", mixed, sumRootCount, 1.0, 22.09, "28"},
        {"method 3: flow times factor times count, Q 0.2", mixed, sumFactor, 1.0, 15.97, "18"},
        {"Q 0.09 at 1.5 m/s", {{"ZVY-C", 0.09, 1}}, sumSquares, 1.5, 8.74, "12"},
        {"no flow", {{"ZVY-A", 0, 1}, {"ZVY-B", 0, 1}}, sumSquares, 1.0, 0, "12"},
        {"a zero flow adds nothing", {{"ZVY-A", 0, 1}, {"ZVY-B", 0.09, 1}}, sumRootCount, 1.5, 8.74, "12"},
        {"above the largest size: none", {{"ZVY-D", 1.0, 1}}, sumSquares, 1.0, 35.7, ""},
        {"method 3, one tap: its own flow, not half", {{"ZVY-A", 0.2, 0.5}}, sumFactor, 1.0, 15.97, "18"},
        {"method 3: 0.1 by the factors, 0.3 alone",
         {{"ZVY-A", 0.2, 0.5}, {"ZVY-B", 0.3, 0}},
         sumFactor,
         1.0,
         19.55,
         "22"},
        {"unknown method", mixed, 4, 1.0, 0, "12"},
        {"zero velocity", mixed, sumSquares, 0, 0, "12"},
        {"negative velocity", mixed, sumSquares, -1, 0, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BranchNode* r = root(0, fitting("ZZC0000-0024", 0, 0));
        for (const Item& i : c.items)
            r->addEndItem(r->addChild(fitting(i.id, i.qa, i.fi), {0, 0}, true));
        const double d = requiredDiameter(r, c.method, c.velocity);
        EXPECT_NEAR(d, c.diameter, 0.005);
        // A velocity of 0 would divide by zero and a negative one would take the root of a
        // negative number; both must end as 0, which picks the smallest size.
        EXPECT_TRUE(std::isfinite(d));
        EXPECT_EQ(calc.pickDimension(2, d), c.nominal);
    }
}

TEST_F(Tree, PassThroughItemTakesItsParentsDiameter) {
    BranchNode* r = root(0, fitting("ZZC0000-0024", 0, 0));
    // By flow, 0.3 at 1.0 m/s would give the pipe below 19.55, so an answer of 32 can only come
    // from this parent.
    r->setDiameter(32);
    BranchNode* p = r->addChild(pipe({0, 0}, {10, 0}), {0, 0}, true);
    BranchNode* end = p->addChild(fitting(passThroughItemId, 0.3, 1), {10, 0}, true);
    p->addEndItem(end);
    EXPECT_DOUBLE_EQ(requiredDiameter(p, sumSquares, 1.0), 32);
    // The tap hangs under the root but is listed on p: the end-item list decides, not the place in
    // the tree. The flow is now the root of 0.09 + 0.0081, about 0.313, which at 1.5 m/s gives
    // about 16.3.
    p->addEndItem(r->addChild(fitting("ZVY-A", 0.09, 1), {0, 0}, true));
    EXPECT_NEAR(requiredDiameter(p, sumSquares, 1.5), 35.7 * std::sqrt(std::sqrt(0.3 * 0.3 + 0.0081) / 1.5),
                1e-9)
        << "with two end items the flows count";
}

TEST_F(Tree, CirculationTakesHalfTheHotPipeOrTheLargestNeighbour) {
    ConduitPipe* hot = pipe({0, 0}, {10, 0}, 1);
    BranchNode* hotRoot = root(1, fitting("ZZC0000-0024", 0, 0));
    // The diameter lies on the hot tree's node while the circulation input knows only the pipe, so
    // the lookup has to go from pipe to node across branches.
    hotRoot->addChild(hot, {0, 0}, true)->setDiameter(25);

    auto* input = new ConduitCiruclationInput(&scheme, static_cast<int>(scheme.items.size()));
    scheme.items.push_back(input);
    input->setPipes({hot});
    BranchNode* c = root(2, fitting("ZZC0000-0024", 0, 0));
    BranchNode* cp = c->addChild(pipe({10, 5}, {0, 5}, 2), {0, 5}, false);
    // With the input as end item the flow plays no part: half of the hot pipe's 25 gives 12.5.
    cp->addEndItem(cp->addChild(input, {10, 0}, false));
    EXPECT_DOUBLE_EQ(requiredDiameter(cp, sumSquares, 1.0), 12.5);

    // A riser node: the larger of the risers above and below and of its children.
    ConduitRiser* below = riser("1", 2);
    ConduitRiser* middle = riser("2", 2);
    ConduitRiser* above = riser("3", 2);
    for (ConduitRiser* r : scheme.risers)
        r->linkRisers();
    // The neighbours' diameters lie on nodes of other branches, so these must exist before the
    // middle riser is asked. 16 and 20 give 20; the child's 26 then exceeds both.
    root(2, below)->setDiameter(16);
    root(2, above)->setDiameter(20);
    BranchNode* m = root(2, middle);
    EXPECT_DOUBLE_EQ(requiredDiameter(m, sumSquares, 1.0), 20);
    m->addChild(pipe({0, 0}, {0, 10}, 2), {0, 0}, false)->setDiameter(26);
    EXPECT_DOUBLE_EQ(requiredDiameter(m, sumSquares, 1.0), 26);
}

TEST_F(Tree, ChildPipesAreOrientedWithOrAgainstTheFlow) {
    // Forward, the child must start where the parent ends, (10,0); backward, it must end where the
    // parent starts, (0,0). A pipe drawn the other way is reversed, and the node's position is the
    // joining end.
    struct Case {
        bool forward;
        GcGePoint2d from, to; // the child as drawn
        GcGePoint2d start, position;
    };
    // Parent pipe (0,0)-(10,0).
    const Case pipeCases[] = {
        {true, {10, 0}, {20, 0}, {10, 0}, {10, 0}},
        {true, {20, 0}, {10, 0}, {10, 0}, {10, 0}},
        {false, {-10, 0}, {0, 0}, {-10, 0}, {0, 0}},
        {false, {0, 0}, {-10, 0}, {-10, 0}, {0, 0}},
        // A piece within the contact tolerance (1) has both ends at the parent's: the nearer one joins it.
        {true, {10, 0}, {11, 0}, {10, 0}, {10, 0}},
        {true, {11, 0}, {10, 0}, {10, 0}, {10, 0}},
        {true, {10.5, 0}, {10.1, 0}, {10.1, 0}, {10.1, 0}},
        {false, {-1, 0}, {0, 0}, {-1, 0}, {0, 0}},
        {false, {0, 0}, {-1, 0}, {-1, 0}, {0, 0}},
    };
    for (const Case& c : pipeCases) {
        BranchNode* r = root(0, fitting("ZZC0000-0024", 0, 0));
        BranchNode* parent = r->addChild(pipe({0, 0}, {10, 0}), {0, 0}, c.forward);
        ConduitPipe* child = pipe(c.from, c.to);
        // (99,99) lies on neither pipe, which shows that the given point is replaced by the joint.
        // With drawn ends 0.5 and 0.1 from the parent's end, the joint is the nearer one, 10.1,
        // and is not moved to 10.
        BranchNode* n = parent->addChild(child, {99, 99}, c.forward);
        EXPECT_EQ(child->startPoint(), c.start);
        EXPECT_EQ(n->position(), c.position);
    }
    // Parent item with its connection point at (5, 5).
    BranchNode* r = root(0, fitting("ZZC0000-0024", 0, 0));
    BranchNode* itemNode = r->addChild(fitting("ZVY-A", 0.1, 1, {5, 5}), {5, 5}, true);
    // Drawn towards the item but flowing away from it, so it is reversed to start at (5,5).
    ConduitPipe* away = pipe({15, 5}, {5, 5});
    EXPECT_EQ(itemNode->addChild(away, {0, 0}, true)->position(), GcGePoint2d(5, 5));
    EXPECT_EQ(away->startPoint(), GcGePoint2d(5, 5));
    ConduitPipe* toward = pipe({5, 5}, {-5, 5});
    EXPECT_EQ(itemNode->addChild(toward, {0, 0}, false)->position(), GcGePoint2d(5, 5));
    EXPECT_EQ(toward->endPoint(), GcGePoint2d(5, 5));
    // Under the root nothing is turned: the given point stays.
    ConduitPipe* first = pipe({3, 0}, {0, 0});
    EXPECT_EQ(r->addChild(first, {7, 7}, true)->position(), GcGePoint2d(7, 7));
    EXPECT_EQ(first->startPoint(), GcGePoint2d(3, 0));
}

TEST_F(Tree, PathLengthsAndLabels) {
    BranchNode* r = root(1, fitting("ZZC0000-0024", 0, 0));
    BranchNode* p1 = r->addChild(pipe({0, 0}, {10, 0}), {0, 0}, true);
    BranchNode* p2 = p1->addChild(pipe({10, 0}, {10, 4}), {0, 0}, true);
    BranchNode* f = p2->addChild(fitting("ZVY-A", 0.1, 1, {10, 4}), {10, 4}, true);
    EXPECT_EQ(pathLength(r, nullptr), -1);
    EXPECT_EQ(pathLength(r, r), 0);
    EXPECT_DOUBLE_EQ(pathLength(r, p1), 10) << "its own pipe only";
    EXPECT_DOUBLE_EQ(pathLength(r, p2), 4 + 10);
    EXPECT_DOUBLE_EQ(pathLength(r, f), 4 + 10) << "item to pipe end has no length";
    // The start node's own pipe counts as well: 4, though the path begins at p2.
    EXPECT_DOUBLE_EQ(pathLength(p2, f), 4);
    std::vector<NodePath> paths;
    // A path holds both ends, from the root to the item; the pipes on the way give no path of
    // their own.
    r->collectItemPaths(paths, {}, {});
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], (NodePath{r, p1, p2, f}));
    EXPECT_EQ(findNode(r, f), f);
    // The search goes down only: p1 is the parent of p2 and is not found from it.
    EXPECT_EQ(findNode(p2, p1), nullptr);

    p2->setNumber(3);
    EXPECT_EQ(p2->sectionLabel(), "T3");
    BranchNode loose(nullptr, nullptr, nullptr, {0, 0});
    loose.setNumber(3);
    EXPECT_EQ(loose.sectionLabel(), "3");
    EXPECT_EQ(loose.floorNumber(), INT_MIN);
}

// root - p1 - p2 - f1 and p1 - p3 - p4 - f2, f2 the farther: sections end
// where p1 branches; the shorter side path is numbered first.
TEST_F(Tree, SectionsEndAtBranchingNodes) {
    BranchNode* r = root(0, fitting("ZZC0000-0024", 0, 0));
    BranchNode* p1 = r->addChild(pipe({0, 0}, {10, 0}), {0, 0}, true);
    // The side path through p2 is 3 long, the one through p3 and p4 is 10 + 8 = 18. The empty
    // positions are replaced by the joints with the parent pipes.
    BranchNode* p2 = p1->addChild(pipe({10, 0}, {10, 3}), {}, true);
    BranchNode* f1 = p2->addChild(fitting("ZVY-A", 0.1, 1, {10, 3}), {10, 3}, true);
    BranchNode* p3 = p1->addChild(pipe({10, 0}, {20, 0}), {}, true);
    BranchNode* p4 = p3->addChild(pipe({20, 0}, {20, 8}), {}, true);
    BranchNode* f2 = p4->addChild(fitting("ZVY-A", 0.1, 1, {20, 8}), {20, 8}, true);
    ConduitBranch& b = *branches.back();
    // Numbering starts at 4 and goes up by one per section: 4 for r and p1, 5 for p2 and f1, 6 for
    // the last.
    ASSERT_TRUE(b.numberSections("2", 4));
    ASSERT_EQ(b.sectionList().size(), 3u);
    EXPECT_EQ(*b.sectionList()[0], (NodePath{r, p1}));
    EXPECT_EQ(*b.sectionList()[1], (NodePath{p2, f1}));
    EXPECT_EQ(*b.sectionList()[2], (NodePath{p3, p4, f2}));
    EXPECT_EQ(b.lastSectionNumber(), 6);
    EXPECT_EQ(f2->number(), 6);
    EXPECT_EQ(f1->floorLabel(), "2") << "numbered nodes take the start's floor";
}

TEST_F(Tree, PassThroughRiserIsOneSectionAndNoItemBelowCannotBeNumbered) {
    riser("1", 0);
    ConduitRiser* middle = riser("2", 0);
    riser("3", 0);
    for (ConduitRiser* r : scheme.risers)
        r->linkRisers();
    // The node has no child; its neighbours above and below make it a section by itself, with 7 as
    // its number.
    BranchNode* m = root(0, middle);
    ASSERT_TRUE(branches.back()->numberSections("2", 7));
    ASSERT_EQ(branches.back()->sectionList().size(), 1u);
    EXPECT_EQ(*branches.back()->sectionList()[0], NodePath{m});
    EXPECT_EQ(m->number(), 7);

    BranchNode* r = root(0, fitting("ZZC0000-0024", 0, 0));
    r->addChild(pipe({0, 0}, {10, 0}), {0, 0}, true);
    EXPECT_FALSE(branches.back()->numberSections("1", 1));
}

// A pipe run that reaches no item stays unnumbered and the audit cuts it
// off with its subtree; the end item without a factor is reported.
TEST_F(Tree, AuditCutsOffWhatTheNumberingDidNotReach) {
    BranchNode* r = root(0, fitting("ZZC0000-0024", 0, 0));
    BranchNode* p1 = r->addChild(pipe({0, 0}, {10, 0}), {0, 0}, true);
    BranchNode* p2 = p1->addChild(pipe({10, 0}, {10, 3}), {}, true);
    BranchNode* f1 = p2->addChild(fitting("ZVY-A", 0.1, 0, {10, 3}), {10, 3}, true);
    // Two pipes in a row without an item. They must be reported once, as one subtree with dead at
    // its root, not once per pipe.
    BranchNode* dead = p1->addChild(pipe({10, 0}, {20, 0}), {}, true);
    dead->addChild(pipe({20, 0}, {20, 5}), {}, true);
    ConduitBranch& b = *branches.back();
    ASSERT_TRUE(b.numberSections("1", 1));
    EXPECT_EQ(dead->number(), 0);
    // The audit has to follow the numbering because it goes by the numbers: 0 marks a node that
    // was not reached.
    b.audit(scheme.audit);
    EXPECT_EQ(p1->children(), NodePath{p2});
    EXPECT_EQ(dead->parent(), nullptr);
    EXPECT_FALSE(dead->kept());
    EXPECT_TRUE(f1->kept());
    ASSERT_EQ(scheme.audit.branchProblems().size(), 1u);
    // The cut-off part lives on under the problem's own branch, so it can still be walked from
    // there.
    EXPECT_EQ(scheme.audit.branchProblems()[0]->branch()->root(), dead);
    ASSERT_EQ(scheme.audit.nodeProblems().size(), 1u);
    EXPECT_EQ(scheme.audit.nodeProblems()[0]->node(), f1);
    EXPECT_EQ(scheme.audit.nodeProblems()[0]->code(), problemNoFactor);
    EXPECT_EQ(b.contains(dead), nullptr);
    EXPECT_EQ(b.contains(f1), f1);
}

} // namespace
} // namespace drenix
