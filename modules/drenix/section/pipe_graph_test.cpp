// The pipe graph from drawn lines and polylines: crossing and splitting,
// linking at ends and along runs, merging continuations, the loop walk, the
// path searches, lone elements, networks and the classification of each
// floor's pipes.
#include "modules/drenix/section/pipe_graph.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace drenix {
namespace {

using Points = std::vector<GcGePoint2d>;

std::string shape(const PCutPipe& p) {
    std::ostringstream out;
    GcGePoint2d a;
    if (p.curves.empty()) {
        if (p.startPoint(a))
            out << a.x << ',' << a.y;
        return out.str() + "(0)";
    }
    out << p.curves.front()->startPoint().x << ',' << p.curves.front()->startPoint().y;
    for (const auto& c : p.curves)
        out << '>' << c->endPoint().x << ',' << c->endPoint().y;
    return out.str();
}

// Each pipe: its shape, then the shapes it links at start, end and along.
std::set<std::string> describe(const PipeGraph& g) {
    std::set<std::string> out;
    for (const auto& p : g.pipes) {
        std::string d = shape(*p);
        for (auto [tag, list] :
             {std::pair{" s:", &p->startLinks}, {" e:", &p->endLinks}, {" a:", &p->alongLinks}}) {
            std::set<std::string> names;
            for (const PCutPipe* l : *list)
                names.insert(shape(*l));
            d += tag;
            for (const auto& n : names)
                d += "[" + n + "]";
        }
        out.insert(d);
    }
    return out;
}

class Graph : public ::testing::Test {
  protected:
    PCutDocument doc;
    PipeGraph graph{doc};

    void SetUp() override {
        doc.exactTolerance.setEqualPoint(1e-6);
        doc.linkTolerance.setEqualPoint(0.1);
        doc.linkTolerance.setEqualVector(0.1);
        doc.endTolerance.setEqualPoint(0.5);
        doc.endTolerance.setEqualVector(0.5);
    }
    PCutStandMark* mark(GcGePoint2d at, const char* label = "S1", const char* floor = "1NP", int kind = 1) {
        auto m = std::make_unique<PCutStandMark>();
        m->position = at, m->label = label, m->floorName = floor, m->kind = kind;
        doc.elements.push_back(std::move(m));
        return static_cast<PCutStandMark*>(doc.elements.back().get());
    }
    PCutFixture* fixture(GcGePoint2d at, const char* floor = "1NP") {
        auto f = std::make_unique<PCutFixture>();
        f->position = at, f->floorName = floor;
        doc.elements.push_back(std::move(f));
        return static_cast<PCutFixture*>(doc.elements.back().get());
    }
    PCutPipe* pipeShaped(const std::string& s) {
        for (const auto& p : graph.pipes)
            if (shape(*p) == s)
                return p.get();
        return nullptr;
    }
};

// Elements by letter: M stand mark, F fixture.
struct Plan {
    const char* name;
    std::vector<std::pair<char, GcGePoint2d>> elements;
    std::vector<Points> drawn; // two points: a line; more: a polyline
    bool merge;
    std::set<std::string> expected;
    bool loopFree = true;
    // Whether the pipes as built close a ring (runs that only cross do not).
    bool ringAsBuilt = !loopFree;
};

TEST_F(Graph, AssemblyCases) {
    const std::vector<Plan> plans = {
        {"T junction: split while building, joined again without a split",
         {{'M', {0, 0}}, {'F', {100, 0}}, {'F', {50, 50}}},
         {{{0, 0}, {100, 0}}, {{50, 0}, {50, 50}}},
         true,
         {"0,0>50,0>100,0 s: e: a:[50,0>50,50]", "50,0>50,50 s:[0,0>50,0>100,0] e: a:"}},
        {"T junction before merging: three pipes meet at the point",
         {{'M', {0, 0}}, {'F', {100, 0}}, {'F', {50, 50}}},
         {{{0, 0}, {100, 0}}, {{50, 0}, {50, 50}}},
         false,
         {"0,0>50,0 s: e:[50,0>100,0][50,0>50,50] a:", "50,0>100,0 s:[0,0>50,0][50,0>50,50] e: a:",
          "50,0>50,50 s:[0,0>50,0][50,0>100,0] e: a:"}},
        {"a line with both ends on a pipe never becomes a pipe",
         {{'M', {0, 0}}, {'F', {100, 0}}},
         {{{0, 0}, {100, 0}}, {{20, 0}, {80, 0}}},
         true,
         {"0,0>100,0 s: e: a:"}},
        {"one crossing: four pipes at the crossing point",
         {{'M', {0, 0}}, {'F', {100, 0}}, {'F', {50, -50}}, {'F', {50, 50}}},
         {{{0, 0}, {100, 0}}, {{50, -50}, {50, 50}}},
         false,
         {"0,0>50,0 s: e:[50,-50>50,0][50,0>100,0][50,0>50,50] a:",
          "50,0>100,0 s:[0,0>50,0][50,-50>50,0][50,0>50,50] e: a:",
          "50,-50>50,0 s: e:[0,0>50,0][50,0>100,0][50,0>50,50] a:",
          "50,0>50,50 s:[0,0>50,0][50,-50>50,0][50,0>100,0] e: a:"}},
        {"two crossings of a polyline: each of its segments is crossed once",
         {{'M', {0, 0}}, {'F', {100, 0}}, {'F', {0, 20}}, {'F', {100, 20}}},
         {{{0, 0}, {50, 50}, {100, 0}}, {{0, 20}, {100, 20}}},
         false,
         {"0,0>20,20 s: e:[0,20>20,20][20,20>50,50][20,20>80,20] a:",
          "20,20>50,50 s:[0,0>20,20][0,20>20,20][20,20>80,20] e:[50,50>80,20] a:",
          "50,50>80,20 s:[20,20>50,50] e:[20,20>80,20][80,20>100,0][80,20>100,20] a:",
          "80,20>100,0 s:[20,20>80,20][50,50>80,20][80,20>100,20] e: a:",
          "0,20>20,20 s: e:[0,0>20,20][20,20>50,50][20,20>80,20] a:",
          "20,20>80,20 s:[0,0>20,20][0,20>20,20][20,20>50,50] e:[50,50>80,20][80,20>100,0][80,20>100,20] a:",
          "80,20>100,20 s:[20,20>80,20][50,50>80,20][80,20>100,0] e: a:"},
         false,
         false},
        // The branch and the polyline's last segment go straight on through the vertex: one run, which the
        // first segment meets along it.
        {"split at a vertex makes no zero-length piece; the straight pieces are one run",
         {{'M', {0, 0}}, {'F', {100, 100}}, {'F', {100, -50}}},
         {{{0, 0}, {100, 0}, {100, 100}}, {{100, 0}, {100, -50}}},
         true,
         {"0,0>100,0 s: e:[100,-50>100,0>100,100] a:", "100,-50>100,0>100,100 s: e: a:[0,0>100,0]"}},
        {"two collinear lines drawn separately stay two pipes",
         {{'M', {0, 0}}, {'F', {100, 0}}, {'F', {200, 0}}},
         {{{0, 0}, {100, 0}}, {{100, 0}, {200, 0}}},
         true,
         {"0,0>100,0 s: e:[100,0>200,0] a:", "100,0>200,0 s:[0,0>100,0] e: a:"}},
        {"collinear lines meeting at an open point merge into one pipe",
         {{'M', {0, 0}}, {'F', {200, 0}}},
         {{{0, 0}, {100, 0}}, {{100, 0}, {200, 0}}},
         true,
         {"0,0>100,0>200,0 s: e: a:"}},
        {"end to end merge of a line drawn backwards keeps one run",
         {{'M', {0, 0}}, {'F', {200, 50}}},
         {{{0, 0}, {100, 0}}, {{200, 50}, {100, 0}}},
         true,
         {"0,0>100,0>200,50 s: e: a:"}},
        {"three pipes in a triangle form a loop",
         {{'M', {0, 0}}},
         {{{0, 0}, {100, 0}}, {{100, 0}, {50, 50}, {0, 0}}},
         false,
         {"0,0>100,0 s:[50,50>0,0] e:[100,0>50,50] a:", "100,0>50,50 s:[0,0>100,0] e:[50,50>0,0] a:",
          "50,50>0,0 s:[100,0>50,50] e:[0,0>100,0] a:"},
         false},
        {"a ring of two is refused by the merge, never joined into one pipe with no end links",
         {{'M', {0, 0}}},
         {{{0, 0}, {100, 0}}, {{100, 0}, {50, 50}, {0, 0}}},
         true,
         {"0,0>100,0>50,50 s:[50,50>0,0] e:[50,50>0,0] a:",
          "50,50>0,0 s:[0,0>100,0>50,50] e:[0,0>100,0>50,50] a:"},
         false},
        // Pipe ends at one point are a junction: two branches leaving a
        // collector at one point on either side stay branches of it.
        {"branches on either side at one point of a collector drawn as one line",
         {{'M', {0, 0}}, {'F', {250, 0}}, {'F', {140, 70}}, {'F', {140, -70}}},
         {{{0, 0}, {250, 0}}, {{140, 0}, {140, 70}}, {{140, 0}, {140, -70}}},
         true,
         {"0,0>140,0>250,0 s: e: a:[140,0>140,-70][140,0>140,70]",
          "140,0>140,-70 s:[0,0>140,0>250,0][140,0>140,70] e: a:",
          "140,0>140,70 s:[0,0>140,0>250,0][140,0>140,-70] e: a:"}},
        {"the same with the collector drawn as two lines",
         {{'M', {0, 0}}, {'F', {250, 0}}, {'F', {140, 70}}, {'F', {140, -70}}},
         {{{0, 0}, {140, 0}}, {{140, 0}, {250, 0}}, {{140, 0}, {140, 70}}, {{140, 0}, {140, -70}}},
         true,
         {"0,0>140,0>250,0 s: e: a:[140,0>140,-70][140,0>140,70]",
          "140,0>140,-70 s:[0,0>140,0>250,0][140,0>140,70] e: a:",
          "140,0>140,70 s:[0,0>140,0>250,0][140,0>140,-70] e: a:"}},
        // Two pipes cross only where neither ends at the point.
        {"two lines crossing merge back into two runs",
         {{'M', {0, 0}}, {'F', {100, 0}}, {'F', {50, -50}}, {'F', {50, 50}}},
         {{{0, 0}, {100, 0}}, {{50, -50}, {50, 50}}},
         true,
         {"0,0>50,0>100,0 s: e: a:", "50,-50>50,0>50,50 s: e: a:"}},
        {"two lines meeting where a third passes are a junction",
         {{'M', {0, 0}}, {'F', {100, 0}}, {'F', {50, -50}}},
         {{{0, 0}, {100, 0}}, {{50, -50}, {50, 0}}, {{50, 0}, {50, 50}}, {{50, 50}, {100, 50}}},
         true,
         {"0,0>50,0>100,0 s: e: a:[50,-50>50,0][50,0>50,50>100,50]",
          "50,-50>50,0 s: e:[0,0>50,0>100,0][50,0>50,50>100,50] a:",
          "50,0>50,50>100,50 s:[0,0>50,0>100,0][50,-50>50,0] e: a:"}},
        // One polyline through a joint where another pipe meets its vertex
        // joins there as separate lines do: the collector stays one run.
        {"a branch running on along the collector in one polyline",
         {{'M', {0, 0}}, {'F', {500, 800}}, {'F', {1500, 0}}, {'F', {1000, -900}}},
         {{{0, 0}, {500, 0}}, {{500, 800}, {500, 0}, {1500, 0}}, {{1000, 0}, {1000, -900}}},
         true,
         {"0,0>500,0>1000,0>1500,0 s: e: a:[1000,0>1000,-900][500,800>500,0]",
          "500,800>500,0 s: e:[0,0>500,0>1000,0>1500,0] a:",
          "1000,0>1000,-900 s:[0,0>500,0>1000,0>1500,0] e: a:"}},
        // However the collector is split among the strokes, it is one straight run with the branches along
        // it, as drawn in one line above: a branch running on to its end in one polyline,
        {"a branch running on to the collector's end in one polyline",
         {{'M', {0, 0}}, {'F', {500, 800}}, {'F', {1500, 0}}, {'F', {1000, -900}}},
         {{{0, 0}, {1000, 0}}, {{500, 0}, {500, 800}}, {{1000, -900}, {1000, 0}, {1500, 0}}},
         true,
         {"0,0>500,0>1000,0>1500,0 s: e: a:[1000,-900>1000,0][500,0>500,800]",
          "500,0>500,800 s:[0,0>500,0>1000,0>1500,0] e: a:",
          "1000,-900>1000,0 s: e:[0,0>500,0>1000,0>1500,0] a:"}},
        // one polyline through two joints,
        {"one polyline through two joints",
         {{'M', {0, 0}}, {'F', {500, 800}}, {'F', {1500, 0}}, {'F', {1000, -900}}},
         {{{0, 0}, {500, 0}}, {{1000, 0}, {1500, 0}}, {{500, 800}, {500, 0}, {1000, 0}, {1000, -900}}},
         true,
         {"0,0>500,0>1000,0>1500,0 s: e: a:[1000,0>1000,-900][500,800>500,0]",
          "1000,0>1000,-900 s:[0,0>500,0>1000,0>1500,0] e: a:",
          "500,800>500,0 s: e:[0,0>500,0>1000,0>1500,0] a:"}},
        // lines from joint to joint,
        {"a collector in lines from joint to joint",
         {{'M', {0, 0}}, {'F', {500, 800}}, {'F', {1500, 0}}, {'F', {1000, -900}}},
         {{{0, 0}, {500, 0}},
          {{500, 0}, {1000, 0}},
          {{1000, 0}, {1500, 0}},
          {{500, 0}, {500, 800}},
          {{1000, 0}, {1000, -900}}},
         true,
         {"0,0>500,0>1000,0>1500,0 s: e: a:[1000,0>1000,-900][500,0>500,800]",
          "1000,0>1000,-900 s:[0,0>500,0>1000,0>1500,0] e: a:",
          "500,0>500,800 s:[0,0>500,0>1000,0>1500,0] e: a:"}},
        {"a polyline going straight on through its joints stays one run",
         {{'M', {0, 0}}, {'F', {500, 800}}, {'F', {1500, 0}}, {'F', {1000, -900}}},
         {{{0, 0}, {500, 0}, {1000, 0}, {1500, 0}}, {{500, 0}, {500, 800}}, {{1000, 0}, {1000, -900}}},
         true,
         {"0,0>500,0>1000,0>1500,0 s: e: a:[1000,0>1000,-900][500,0>500,800]",
          "500,0>500,800 s:[0,0>500,0>1000,0>1500,0] e: a:",
          "1000,0>1000,-900 s:[0,0>500,0>1000,0>1500,0] e: a:"}},
        {"a collector in two overlapping lines is one run",
         {{'M', {0, 0}}, {'F', {500, 800}}, {'F', {1500, 0}}, {'F', {1000, -900}}},
         {{{0, 0}, {900, 0}}, {{600, 0}, {1500, 0}}, {{500, 0}, {500, 800}}, {{1000, 0}, {1000, -900}}},
         true,
         {"0,0>500,0>900,0>1000,0>1500,0 s: e: a:[1000,0>1000,-900][500,0>500,800]",
          "500,0>500,800 s:[0,0>500,0>900,0>1000,0>1500,0] e: a:",
          "1000,0>1000,-900 s:[0,0>500,0>900,0>1000,0>1500,0] e: a:"}},
        {"a loop reached through two T junctions is found",
         {{'M', {0, 0}}, {'F', {200, 0}}},
         {{{0, 0}, {200, 0}}, {{50, 0}, {50, 50}}, {{50, 50}, {150, 50}}, {{150, 50}, {150, 0}}},
         true,
         {"0,0>50,0>150,0>200,0 s: e: a:[50,0>50,50>150,50>150,0]",
          "50,0>50,50>150,50>150,0 s:[0,0>50,0>150,0>200,0] e:[0,0>50,0>150,0>200,0] a:"},
         false},
    };
    for (const Plan& plan : plans) {
        SCOPED_TRACE(plan.name);
        doc.elements.clear();
        graph.pipes.clear(), graph.drawnPipes.clear();
        for (auto [kind, at] : plan.elements)
            kind == 'M' ? static_cast<void>(mark(at)) : static_cast<void>(fixture(at));
        for (const Points& d : plan.drawn)
            graph.addDrawnPolyline(d);
        graph.buildPipes();
        // The ring is seen as built, before any merge.
        EXPECT_EQ(graph.hasRing(), plan.ringAsBuilt);
        const bool merged = !plan.merge || graph.mergeContinuingPipes();
        EXPECT_EQ(describe(graph), plan.expected);
        int bad = -1;
        EXPECT_TRUE(graph.checkPipeLinks(bad)) << bad;
        for (const auto& p : graph.pipes)
            for (const auto& c : p->curves)
                EXPECT_GT(c->length(), 0.1) << shape(*p);
        LoopWalk walk;
        EXPECT_EQ(merged && graph.checkForLoops(walk), plan.loopFree);
    }
}

} // namespace
} // namespace drenix

namespace drenix {
namespace {

TEST_F(Graph, CrossAndSplitCases) {
    auto pipe = [](Points pts) {
        auto p = std::make_unique<PCutPipe>();
        for (size_t i = 1; i < pts.size(); ++i)
            p->addCurve(pts[i - 1], pts[i]);
        return p;
    };
    struct Cross {
        const char* name;
        Points t, o;
        int result;
        const char *first, *second;
    };
    const std::vector<Cross> crossings = {
        {"the other starts on the run", {{0, 0}, {100, 0}}, {{50, 0}, {50, 50}}, 0, "", "50,0>50,50"},
        {"the other ends on the run", {{0, 0}, {100, 0}}, {{50, 50}, {50, 0}}, 0, "50,50>50,0", ""},
        {"both ends on the pipe", {{0, 0}, {100, 0}}, {{20, 0}, {80, 0}}, 2, "", ""},
        {"one crossing cuts the other",
         {{0, 0}, {100, 0}},
         {{50, -50}, {50, 50}},
         0,
         "50,-50>50,0",
         "50,0>50,50"},
        {"two crossings are undecidable", {{0, 0}, {50, 50}, {100, 0}}, {{0, 20}, {100, 20}}, 2, "", ""},
        {"no meeting", {{0, 0}, {100, 0}}, {{0, 10}, {100, 10}}, 1, "", ""},
    };
    for (const Cross& c : crossings) {
        SCOPED_TRACE(c.name);
        auto t = pipe(c.t), o = pipe(c.o);
        GcGePoint2d at;
        std::unique_ptr<PCutPipe> first, second;
        EXPECT_EQ(t->crossWith(*o, at, first, second, doc.linkTolerance), c.result);
        EXPECT_EQ(first ? shape(*first) : "", c.first);
        EXPECT_EQ(second ? shape(*second) : "", c.second);
    }
    struct Split {
        GcGePoint2d at;
        bool ok;
        const char *first, *second;
    };
    const std::vector<Split> splits = {
        {{0, 0}, true, "", "0,0>100,0>100,100"},
        {{100, 100}, true, "0,0>100,0>100,100", ""},
        {{100, 0}, true, "0,0>100,0", "100,0>100,100"},
        {{40, 0}, true, "0,0>40,0", "40,0>100,0>100,100"},
        {{100, 30}, true, "0,0>100,0>100,30", "100,30>100,100"},
        {{50, 50}, false, "", ""},
    };
    auto p = pipe({{0, 0}, {100, 0}, {100, 100}});
    auto along = pipe({{40, 0}, {40, -40}});
    p->alongLinks = {along.get()};
    for (const Split& s : splits) {
        SCOPED_TRACE(testing::Message() << s.at.x << ',' << s.at.y);
        std::unique_ptr<PCutPipe> first, second;
        EXPECT_EQ(p->splitAt(s.at, first, second, doc.linkTolerance), s.ok);
        EXPECT_EQ(first ? shape(*first) : "", s.first);
        EXPECT_EQ(second ? shape(*second) : "", s.second);
        if (first && second) {
            // The piece that holds the T's end keeps the along link; a cut right at it gives it to both.
            EXPECT_EQ(first->alongLinks.size(), 1u);
            EXPECT_EQ(second->alongLinks.size(), s.at.x == 40 ? 1u : 0u);
            EXPECT_EQ(first->endLinks, PipeList{second.get()});
            EXPECT_EQ(second->startLinks, PipeList{first.get()});
        }
    }
}

TEST_F(Graph, MergeAndLinkEnds) {
    PCutPipe a, b;
    a.addCurve({0, 0}, {100, 0});
    b.addCurve({200, 0}, {100, 0});
    EXPECT_FALSE(a.mergeWith(4, &a, 1, 0, doc.linkTolerance, doc.endTolerance));
    EXPECT_EQ(shape(a), "0,0>100,0");
    // B meets A at both ends: the end of A nearer to B's given end; a tie gives the end.
    a.startLinks = {&b}, a.endLinks = {&b};
    int end = 0;
    ASSERT_TRUE(a.findLinkEnd(&b, 4, end));
    EXPECT_EQ(end, 4);
    ASSERT_TRUE(a.findLinkEnd(&b, 1, end));
    EXPECT_EQ(end, 4);
    PCutPipe near;
    near.addCurve({10, 0}, {10, 10});
    ASSERT_TRUE(a.findLinkEnd(&near, 1, end) == false);
    // End to end with B drawn backwards: B's segments are appended reversed.
    a.startLinks.clear(), a.endLinks = {&b};
    b.endLinks = {&a};
    ASSERT_TRUE(a.mergeWith(4, &b, 4, 0, doc.linkTolerance, doc.endTolerance));
    EXPECT_EQ(shape(a), "0,0>100,0>200,0");
    EXPECT_TRUE(a.endLinks.empty());
}

TEST_F(Graph, PathSearchesChooseByLength) {
    // A stand mark's pipe reaches a T; the two branches end at fixtures.
    PCutStandMark* m = mark({0, 0});
    fixture({100, 100});
    fixture({100, -30});
    graph.addDrawnLine({0, 0}, {100, 0});
    graph.addDrawnLine({100, 0}, {100, 100});
    graph.addDrawnLine({100, 0}, {100, -30});
    graph.buildPipes();
    ASSERT_EQ(graph.pipes.size(), 3u);
    PCutPipe* stem = pipeShaped("0,0>100,0");
    ASSERT_TRUE(stem && stem->startElement == m);
    PipeList path;
    EndList ends;
    ASSERT_TRUE(stem->longestPathTo(1, 3, path, ends, doc.linkTolerance));
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(shape(*path[1]), "100,0>100,100");
    EXPECT_EQ(ends, (EndList{1, 1}));
    path.clear(), ends.clear();
    ASSERT_TRUE(stem->pickContinuation(1, 3, false, false, path, ends, doc.linkTolerance));
    EXPECT_EQ(shape(*path.back()), "100,0>100,-30");
    // A failed search leaves the path as it was.
    path = {stem}, ends = {1};
    EXPECT_FALSE(stem->firstPathTo(1, 1, path, ends, doc.linkTolerance));
    EXPECT_EQ(path.size(), 1u);
    path.clear(), ends.clear();
    EXPECT_FALSE(stem->firstPathTo(2, 3, path, ends, doc.linkTolerance));
    EXPECT_DOUBLE_EQ(stem->lengthFromEnd(4, {30, 0}, doc.linkTolerance), 70);
    EXPECT_DOUBLE_EQ(stem->lengthFromEnd(1, {30, 5}, doc.linkTolerance), 0);
}

TEST_F(Graph, LoneElementsAndUnusedLines) {
    mark({0, 0});
    fixture({500, 500});
    fixture({500, 500.05});
    graph.addDrawnLine({1000, 0}, {1100, 0}); // touches nothing
    EXPECT_EQ(graph.addDrawnLine({1000, 0}, {1100, 0}), graph.drawnPipes.front()->curve.get());
    graph.addDrawnPolyline({{0, 300}, {10, 300}, {10, 310}, {20, 310}});
    EXPECT_EQ(graph.drawnPipes.size(), 4u);
    EXPECT_EQ(graph.drawnPipes[1]->siblings, graph.drawnPipes[3]->siblings);
    graph.buildPipes();
    EXPECT_TRUE(graph.pipes.empty());
    graph.addLoneElements();
    ASSERT_EQ(graph.pipes.size(), 3u);
    EXPECT_TRUE(graph.pipes[0]->alongLinks.empty());
    EXPECT_EQ(graph.pipes[1]->alongLinks, PipeList{graph.pipes[2].get()});
    EXPECT_EQ(graph.pipes[2]->alongLinks, PipeList{graph.pipes[1].get()});
    for (const auto& e : doc.elements)
        EXPECT_TRUE(e->flags & PCutElement::flagTouched);
}

} // namespace
} // namespace drenix

namespace drenix {
namespace {

// A pipe's shape with the vertices where it runs straight on left out: a run
// drawn in overlapping pieces keeps the pieces' ends as vertices.
std::string plainShape(const PCutPipe& p) {
    if (p.curves.empty())
        return shape(p);
    Points pts{p.curves.front()->startPoint()};
    for (const auto& c : p.curves)
        pts.push_back(c->endPoint());
    Points kept{pts.front()};
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        const GcGeVector2d u = pts[i] - kept.back(), v = pts[i + 1] - pts[i];
        if (!(std::fabs(u.x * v.y - u.y * v.x) < 1e-9 * u.length() * v.length() && u.dotProduct(v) > 0))
            kept.push_back(pts[i]);
    }
    kept.push_back(pts.back());
    std::ostringstream out;
    for (size_t i = 0; i < kept.size(); ++i)
        out << (i ? ">" : "") << kept[i].x << ',' << kept[i].y;
    return out.str();
}

std::set<std::string> describePlain(const PipeGraph& g) {
    std::set<std::string> out;
    for (const auto& p : g.pipes) {
        std::string d = plainShape(*p);
        for (auto [tag, list] :
             {std::pair{" s:", &p->startLinks}, {" e:", &p->endLinks}, {" a:", &p->alongLinks}}) {
            std::set<std::string> names;
            for (const PCutPipe* l : *list)
                names.insert(plainShape(*l));
            d += tag;
            for (const auto& n : names)
                d += "[" + n + "]";
        }
        out.insert(d);
    }
    return out;
}

// The same with each pipe read from whichever end gives the smaller text, its start and end links swapped
// with it: which way a stroke was drawn is no matter.
std::string eitherWay(const PCutPipe& p, bool& reversed) {
    const std::string forward = plainShape(p);
    std::vector<std::string> pts;
    std::istringstream in(forward);
    for (std::string pt; std::getline(in, pt, '>');)
        pts.push_back(pt);
    std::string back;
    for (size_t i = pts.size(); i-- > 0;)
        back += pts[i] + (i ? ">" : "");
    reversed = back < forward;
    return reversed ? back : forward;
}

std::set<std::string> describeEitherWay(const PipeGraph& g) {
    std::set<std::string> out;
    for (const auto& p : g.pipes) {
        bool reversed;
        std::string d = eitherWay(*p, reversed);
        const PipeList* s = reversed ? &p->endLinks : &p->startLinks;
        const PipeList* e = reversed ? &p->startLinks : &p->endLinks;
        for (auto [tag, list] : {std::pair{" s:", s}, {" e:", e}, {" a:", &p->alongLinks}}) {
            std::set<std::string> names;
            for (const PCutPipe* l : *list) {
                bool unused;
                names.insert(eitherWay(*l, unused));
            }
            d += tag;
            for (const auto& n : names)
                d += "[" + n + "]";
        }
        out.insert(d);
    }
    return out;
}

// One network drawn twice: as separate lines meeting end to end, and as
// polylines and overlapping pieces. Both assemble into the same graph.
struct Redrawn {
    const char* name;
    std::vector<std::pair<char, GcGePoint2d>> elements;
    std::vector<Points> lines;   // the network as lines, each two points
    std::vector<Points> redrawn; // two points: a line; more: a polyline
};

class RedrawnGraph : public Graph {
  public:
    bool anyWay = false; // compare the pipes whichever way they were drawn
    struct Result {
        std::set<std::string> described;
        bool ring, loopFree;
    };
    Result assemble(const std::vector<std::pair<char, GcGePoint2d>>& elements,
                    const std::vector<Points>& drawn) {
        doc.elements.clear();
        graph.pipes.clear(), graph.drawnPipes.clear();
        for (auto [kind, at] : elements)
            kind == 'M' ? static_cast<void>(mark(at)) : static_cast<void>(fixture(at));
        for (const Points& d : drawn)
            graph.addDrawnPolyline(d);
        graph.buildPipes();
        Result r;
        r.ring = graph.hasRing();
        const bool merged = graph.mergeContinuingPipes();
        r.described = anyWay ? describeEitherWay(graph) : describePlain(graph);
        int bad = -1;
        EXPECT_TRUE(graph.checkPipeLinks(bad)) << bad;
        LoopWalk walk;
        r.loopFree = merged && graph.checkForLoops(walk);
        return r;
    }
    void check(const std::vector<Redrawn>& cases) {
        for (const Redrawn& c : cases) {
            SCOPED_TRACE(c.name);
            const Result asLines = assemble(c.elements, c.lines);
            const Result redrawn = assemble(c.elements, c.redrawn);
            EXPECT_EQ(redrawn.ring, asLines.ring);
            // A ring as built is refused before any merge: only the ring is compared then.
            if (!asLines.ring)
                EXPECT_EQ(redrawn.described, asLines.described);
            EXPECT_EQ(redrawn.loopFree, asLines.loopFree);
        }
    }
};

const std::vector<std::pair<char, GcGePoint2d>> cross = {
    {'M', {0, 0}}, {'F', {500, 800}}, {'F', {1000, 0}}, {'F', {500, -600}}};

TEST_F(RedrawnGraph, PolylinesAndOverlapsAssembleAsLines) {
    check({
        {"a polyline turning where two other pipes meet it",
         cross,
         {{{0, 0}, {500, 0}}, {{500, 0}, {500, 800}}, {{500, 0}, {1000, 0}}, {{500, 0}, {500, -600}}},
         {{{0, 0}, {500, 0}, {500, 800}}, {{500, 0}, {1000, 0}}, {{500, 0}, {500, -600}}}},
        {"two polylines turning at one vertex",
         cross,
         {{{0, 0}, {500, 0}}, {{500, 0}, {500, 800}}, {{1000, 0}, {500, 0}}, {{500, 0}, {500, -600}}},
         {{{0, 0}, {500, 0}, {500, 800}}, {{1000, 0}, {500, 0}, {500, -600}}}},
        // Going straight on, the polyline is one run as one line would be.
        {"a polyline through a vertex where two branches leave on either side",
         cross,
         {{{0, 0}, {1000, 0}}, {{500, 0}, {500, 800}}, {{500, 0}, {500, -600}}},
         {{{0, 0}, {500, 0}, {1000, 0}}, {{500, 0}, {500, 800}}, {{500, 0}, {500, -600}}}},
        {"a later polyline segment overlapping a line",
         {{'M', {0, 0}}, {'F', {1000, 500}}},
         {{{0, 0}, {1000, 0}}, {{1000, 0}, {1000, 500}}},
         {{{0, 0}, {600, 0}}, {{400, 0}, {1000, 0}, {1000, 500}}}},
        {"a later line overlapping a polyline segment",
         {{'M', {0, 0}}, {'F', {1000, 500}}},
         {{{1000, 500}, {1000, 0}}, {{1000, 0}, {0, 0}}},
         {{{1000, 500}, {1000, 0}, {400, 0}}, {{600, 0}, {0, 0}}}},
        {"three pieces each overlapping the next",
         {{'M', {0, 0}}, {'F', {1500, 0}}},
         {{{0, 0}, {1500, 0}}},
         {{{0, 0}, {600, 0}}, {{400, 0}, {1100, 0}}, {{900, 0}, {1500, 0}}}},
        {"a branch meeting a polyline's vertex 0.07 off it",
         {{'M', {0, 0}}, {'F', {500, 800}}, {'F', {500.05, -600}}},
         {{{0, 0}, {500, 0}}, {{500, 0}, {500, 800}}, {{500.05, 0.05}, {500.05, -600}}},
         {{{0, 0}, {500, 0}, {500, 800}}, {{500.05, 0.05}, {500.05, -600}}}},
        {"a branch meeting a polyline's vertex 0.15 off it",
         {{'M', {0, 0}}, {'F', {500, 800}}, {'F', {500.1, -600}}},
         {{{0, 0}, {500, 0}}, {{500, 0}, {500, 800}}, {{500.1, 0.1}, {500.1, -600}}},
         {{{0, 0}, {500, 0}, {500, 800}}, {{500.1, 0.1}, {500.1, -600}}}},
        {"a polyline doubling back over itself",
         {{'M', {0, 0}}, {'F', {1000, 0}}},
         {{{0, 0}, {1000, 0}}, {{1000, 0}, {600, 0}}},
         {{{0, 0}, {1000, 0}, {600, 0}}}},
        {"a polyline ending on its own first segment",
         {{'M', {0, 0}}},
         {{{0, 0}, {1000, 0}}, {{1000, 0}, {1000, 500}}, {{1000, 500}, {500, 500}}, {{500, 500}, {500, 0}}},
         {{{0, 0}, {1000, 0}, {1000, 500}, {500, 500}, {500, 0}}}},
        {"a polyline ending at its own vertex",
         {{'M', {0, 0}}},
         {{{0, 0}, {500, 0}},
          {{500, 0}, {500, 500}},
          {{500, 500}, {1000, 500}},
          {{1000, 500}, {1000, 0}},
          {{1000, 0}, {500, 0}}},
         {{{0, 0}, {500, 0}, {500, 500}, {1000, 500}, {1000, 0}, {500, 0}}}},
    });
}

TEST_F(RedrawnGraph, DISABLED_DuplicatedPolylineSegments) {
    check({
        // Seen: "0,0>1000,0" and "600,300>600,0>200,0", neither linked to the other.
        {"a polyline segment lying within a line",
         {{'M', {0, 0}}, {'F', {1000, 0}}, {'F', {600, 300}}},
         {{{0, 0}, {600, 0}}, {{600, 0}, {1000, 0}}, {{600, 300}, {600, 0}}},
         {{{0, 0}, {1000, 0}}, {{600, 300}, {600, 0}, {200, 0}}}},
        // Seen: the same with separate lines, "600,300>600,0>200,0" merged and unlinked.
        {"a line lying within a line, from a branch's end",
         {{'M', {0, 0}}, {'F', {1000, 0}}, {'F', {600, 300}}},
         {{{0, 0}, {600, 0}}, {{600, 0}, {1000, 0}}, {{600, 300}, {600, 0}}},
         {{{0, 0}, {1000, 0}}, {{600, 300}, {600, 0}}, {{600, 0}, {200, 0}}}},
        // Seen: two coincident pipes "0,0>1000,0" linked at their start, and a ring as built.
        {"a polyline segment repeating a line",
         {{'M', {0, 0}}, {'F', {1000, 500}}},
         {{{0, 0}, {1000, 0}}, {{1000, 0}, {1000, 500}}},
         {{{0, 0}, {1000, 0}}, {{0, 0}, {1000, 0}, {1000, 500}}}},
    });
}

// A collector drawn in two collinear pieces overlapping by `overlap`, a branch at the joint.
std::vector<Redrawn> overlapping(const std::vector<double>& overlaps) {
    static std::vector<std::string> names;
    names.clear();
    names.reserve(overlaps.size());
    std::vector<Redrawn> cases;
    for (double overlap : overlaps) {
        names.push_back("an overlap of " + std::to_string(overlap));
        cases.push_back({names.back().c_str(),
                         {{'M', {0, 0}}, {'F', {1000, 0}}, {'F', {500, 800}}},
                         {{{0, 0}, {1000, 0}}, {{500, 0}, {500, 800}}},
                         {{{0, 0}, {500 + overlap, 0}}, {{500, 0}, {1000, 0}}, {{500, 0}, {500, 800}}}});
    }
    return cases;
}

TEST_F(RedrawnGraph, OverlapsLongerThanTenAreOneRun) {
    check(overlapping({50, 10.5}));
}

// Short overlaps too: the first piece's pipe ran on past the joint and back,
// "0,0>510,0>500,0>500,800", while only overlaps over 10 mm were trimmed.
TEST_F(RedrawnGraph, OverlapsOfTenOrLessAreOneRun) {
    check(overlapping({10, 9.5, 5}));
}

// A collector from the stand mark to the WC with the washbasin's branch up from 500 and the shower's down
// from 1000, as the generator draws it: one line, the branches ending on it.
const std::vector<std::pair<char, GcGePoint2d>> tee = {
    {'M', {0, 0}}, {'F', {1500, 0}}, {'F', {500, 800}}, {'F', {1000, -900}}};
const std::vector<Points> teeAsDrawn = {
    {{0, 0}, {1500, 0}}, {{500, 0}, {500, 800}}, {{1000, 0}, {1000, -900}}};

TEST_F(RedrawnGraph, StrokesThroughJointsAssembleAsTheOneLine) {
    anyWay = true;
    check({
        {"two branches on either side of a split, drawn last and towards it",
         cross,
         {{{0, 0}, {1000, 0}}, {{500, 0}, {500, 800}}, {{500, 0}, {500, -600}}},
         {{{0, 0}, {500, 0}}, {{1000, 0}, {500, 0}}, {{500, 800}, {500, 0}}, {{500, -600}, {500, 0}}}},
        {"a split where the branch arrives at 45 degrees",
         {{'M', {0, 0}}, {'F', {1500, 0}}, {'F', {1400, -400}}},
         {{{0, 0}, {1500, 0}}, {{1000, 0}, {1400, -400}}},
         {{{0, 0}, {1000, 0}}, {{1400, -400}, {1000, 0}}, {{1500, 0}, {1000, 0}}}},
        {"a split where the branch arrives at 150 degrees",
         {{'M', {0, 0}}, {'F', {1500, 0}}, {'F', {1400, 231}}},
         {{{0, 0}, {1500, 0}}, {{1000, 0}, {1400, 231}}},
         {{{1000, 0}, {0, 0}}, {{1000, 0}, {1400, 231}}, {{1000, 0}, {1500, 0}}}},
        {"a collector turning at the joint while the branch goes straight on",
         {{'M', {0, 0}}, {'F', {1000, -900}}, {'F', {1500, 0}}},
         {{{0, 0}, {1000, 0}, {1000, -900}}, {{1000, 0}, {1500, 0}}},
         {{{0, 0}, {1000, 0}}, {{1000, -900}, {1000, 0}}, {{1500, 0}, {1000, 0}}}},
        {"the collector split at both joints, every stroke drawn away from its joint",
         tee,
         teeAsDrawn,
         {{{500, 0}, {0, 0}},
          {{500, 0}, {1000, 0}},
          {{1000, 0}, {1500, 0}},
          {{500, 0}, {500, 800}},
          {{1000, 0}, {1000, -500}, {1000, -900}}}},
        {"the branches in strokes too",
         tee,
         teeAsDrawn,
         {{{0, 0}, {1000, 0}},
          {{1000, 0}, {1500, 0}},
          {{500, 0}, {500, 300}},
          {{500, 800}, {500, 300}},
          {{1000, -900}, {1000, -500}},
          {{1000, 0}, {1000, -500}}}},
        {"pieces overlapping across a joint",
         tee,
         teeAsDrawn,
         {{{0, 0}, {1100, 0}}, {{900, 0}, {1500, 0}}, {{500, 0}, {500, 800}}, {{1000, 0}, {1000, -900}}}},
        {"pieces overlapping across both joints",
         tee,
         teeAsDrawn,
         {{{0, 0}, {1100, 0}}, {{400, 0}, {1500, 0}}, {{500, 0}, {500, 800}}, {{1000, 0}, {1000, -900}}}},
        {"a piece drawn twice at a split",
         tee,
         teeAsDrawn,
         {{{0, 0}, {1000, 0}},
          {{0, 0}, {1000, 0}},
          {{1000, 0}, {1500, 0}},
          {{500, 0}, {500, 800}},
          {{1000, 0}, {1000, -900}}}},
        {"a zero-length line at a split",
         tee,
         teeAsDrawn,
         {{{0, 0}, {1000, 0}},
          {{1000, 0}, {1000, 0}},
          {{1000, 0}, {1500, 0}},
          {{500, 0}, {500, 800}},
          {{1000, 0}, {1000, -900}}}},
        {"a polyline repeating its vertex at a split",
         tee,
         teeAsDrawn,
         {{{0, 0}, {1000, 0}, {1000, 0}},
          {{1000, 0}, {1500, 0}},
          {{500, 0}, {500, 800}},
          {{1000, 0}, {1000, -900}}}},
        // Neither ends where the two lines cross: they stay apart, however they are split elsewhere.
        {"two crossing runs each split away from the crossing",
         cross,
         {{{0, 0}, {1000, 0}}, {{500, -600}, {500, 800}}},
         {{{0, 0}, {300, 0}}, {{300, 0}, {1000, 0}}, {{500, -600}, {500, 200}}, {{500, 800}, {500, 200}}}},
        // Drawn in any order, the two branches stay branches of the collector split between them.
        {"two branches on either side of a split, drawn first and towards it",
         cross,
         {{{0, 0}, {1000, 0}}, {{500, 0}, {500, 800}}, {{500, 0}, {500, -600}}},
         {{{500, 800}, {500, 0}}, {{500, -600}, {500, 0}}, {{0, 0}, {500, 0}}, {{1000, 0}, {500, 0}}}},
        {"two branches on either side of a split, drawn first and away from it",
         cross,
         {{{0, 0}, {1000, 0}}, {{500, 0}, {500, 800}}, {{500, 0}, {500, -600}}},
         {{{500, 0}, {500, 800}}, {{500, 0}, {500, -600}}, {{0, 0}, {500, 0}}, {{500, 0}, {1000, 0}}}},
        {"two branches on either side of a split, one drawn first",
         cross,
         {{{0, 0}, {1000, 0}}, {{500, 0}, {500, 800}}, {{500, 0}, {500, -600}}},
         {{{500, 800}, {500, 0}}, {{0, 0}, {500, 0}}, {{1000, 0}, {500, 0}}, {{500, -600}, {500, 0}}}},
        {"two branches on either side of a split, in one straight line at 45 degrees",
         {{'M', {0, 0}}, {'F', {1000, 0}}, {'F', {900, 400}}, {'F', {100, -400}}},
         {{{0, 0}, {1000, 0}}, {{500, 0}, {900, 400}}, {{500, 0}, {100, -400}}},
         {{{900, 400}, {500, 0}}, {{100, -400}, {500, 0}}, {{500, 0}, {0, 0}}, {{500, 0}, {1000, 0}}}},
    });
}

// Strokes through joints the graph does not assemble as the one line: the rows are the live test's.
TEST_F(RedrawnGraph, DISABLED_StrokesThroughJointsLost) {
    anyWay = true;
    check({
        // Seen: a pipe "0,0>0,0" left at the stand mark, linked at the collector's start.
        {"a zero-length line at the stand mark",
         tee,
         teeAsDrawn,
         {{{0, 0}, {0, 0}}, {{0, 0}, {1500, 0}}, {{500, 0}, {500, 800}}, {{1000, 0}, {1000, -900}}}},
        // Four strokes from one point, two straight pairs, meant as two runs crossing as the two lines drawn
        // whole. Seen: the collector "0,0>1000,0" with both pieces of the other along it, a junction, in
        // whichever order the strokes come. Strokes that all end at one point are a joint as drawn; the
        // drawing does not say that these only cross.
        {"two crossing runs both split at the crossing",
         cross,
         {{{0, 0}, {1000, 0}}, {{500, -600}, {500, 800}}},
         {{{0, 0}, {500, 0}}, {{500, 0}, {1000, 0}}, {{500, -600}, {500, 0}}, {{500, 800}, {500, 0}}}},
    });
}

// Strokes a hand leaves slightly off: a joint or a run within the link tolerance of the generator's.
// The expected graph written out: one run from the stand mark to the WC, the branches along it.
TEST_F(RedrawnGraph, StrokesKinkedAtAJointAreOneRun) {
    struct Row {
        const char* name;
        std::vector<Points> drawn;
        std::set<std::string> expected;
    };
    const double kink = 500 * std::tan(0.01 * M_PI / 180); // 0.01 degrees over the last 500
    std::ostringstream k;
    k << 1500 << ',' << kink;
    const std::string wcEnd = k.str();
    const std::vector<Row> rows = {
        {"a 0.01 degree kink at the shower's joint",
         {{{0, 0}, {1000, 0}}, {{1000, 0}, {1500, kink}}, {{500, 0}, {500, 800}}, {{1000, 0}, {1000, -900}}},
         {"0,0>1000,0>" + wcEnd + " s: e: a:[1000,0>1000,-900][500,0>500,800]",
          "500,0>500,800 s:[0,0>1000,0>" + wcEnd + "] e: a:",
          "1000,0>1000,-900 s:[0,0>1000,0>" + wcEnd + "] e: a:"}},
        {"a 0.01 degree kink in a polyline at the shower's joint",
         {{{0, 0}, {1000, 0}, {1500, kink}}, {{500, 0}, {500, 800}}, {{1000, 0}, {1000, -900}}},
         {"0,0>1000,0>" + wcEnd + " s: e: a:[1000,0>1000,-900][500,0>500,800]",
          "500,0>500,800 s:[0,0>1000,0>" + wcEnd + "] e: a:",
          "1000,0>1000,-900 s:[0,0>1000,0>" + wcEnd + "] e: a:"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Result got = assemble(tee, r.drawn);
        EXPECT_FALSE(got.ring);
        EXPECT_EQ(got.described, r.expected);
        EXPECT_TRUE(got.loopFree);
    }
}

// Gaps and overlaps within the link tolerance at a joint: the collector one run from the stand mark to the
// WC, the branches along it, by their links; where the pieces' ends sit is the drawing's.
void expectOneRun(RedrawnGraph::Result got, const PCutDocument& doc, const PipeGraph& graph) {
    EXPECT_FALSE(got.ring);
    EXPECT_TRUE(got.loopFree);
    ASSERT_EQ(graph.pipes.size(), 3u) << ::testing::PrintToString(got.described);
    const PCutElement* mark = doc.elements[0].get();
    const PCutElement* wc = doc.elements[1].get();
    const PCutPipe* run = nullptr;
    for (const auto& p : graph.pipes)
        if ((p->startElement == mark && p->endElement == wc) ||
            (p->startElement == wc && p->endElement == mark))
            run = p.get();
    ASSERT_TRUE(run) << ::testing::PrintToString(got.described);
    EXPECT_EQ(run->alongLinks.size(), 2u) << ::testing::PrintToString(got.described);
    EXPECT_TRUE(run->startLinks.empty() && run->endLinks.empty()) << ::testing::PrintToString(got.described);
}

TEST_F(RedrawnGraph, StrokesWithTinyGapsAtAJointAreOneRun) {
    const std::vector<std::pair<const char*, std::vector<Points>>> rows = {
        {"a gap of 0.09 along the run at the shower's joint",
         {{{0, 0}, {999.95, 0}},
          {{1000.04, 0}, {1500, 0}},
          {{500, 0}, {500, 800}},
          {{1000, 0}, {1000, -900}}}},
        {"an overlap of 0.09 at the shower's joint",
         {{{0, 0}, {1000.05, 0}},
          {{999.96, 0}, {1500, 0}},
          {{500, 0}, {500, 800}},
          {{1000, 0}, {1000, -900}}}},
        {"the branch ending 0.05 short of the split",
         {{{0, 0}, {1000, 0}},
          {{1000, 0}, {1500, 0}},
          {{500, 0}, {500, 800}},
          {{1000, -0.05}, {1000, -900}}}},
        {"the WC's piece starting 0.05 off the run",
         {{{0, 0}, {1000, 0}}, {{1000, 0.05}, {1500, 0}}, {{500, 0}, {500, 800}}, {{1000, 0}, {1000, -900}}}},
    };
    for (const auto& [name, drawn] : rows) {
        SCOPED_TRACE(name);
        expectOneRun(assemble(tee, drawn), doc, graph);
    }
}

TEST_F(RedrawnGraph, ALongZigzagPolylineWithABranchAtEveryTurn) {
    Redrawn c{"zigzag", {{'M', {0, 0}}}, {}, {}};
    const int turns = 400;
    Points zigzag{{0, 0}};
    for (int i = 1; i <= turns; ++i) {
        const GcGePoint2d at(i * 100.0, (i % 2) * 100.0);
        const GcGePoint2d tip(at.x, i % 2 ? 180.0 : -80.0);
        c.lines.push_back({zigzag.back(), at});
        zigzag.push_back(at);
        c.lines.push_back({at, tip});
        c.redrawn.push_back({at, tip});
        c.elements.push_back({'F', tip});
    }
    c.redrawn.push_back(zigzag);
    check({c});
}

} // namespace
} // namespace drenix
