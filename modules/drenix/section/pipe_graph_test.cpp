// The pipe graph from drawn lines and polylines: crossing and splitting,
// linking at ends and along runs, merging continuations, the loop walk, the
// path searches, lone elements, networks and the classification of each
// floor's pipes.
#include "modules/drenix/section/pipe_graph.h"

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
         false},
        {"split at a vertex makes no zero-length piece; the polyline merges back",
         {{'M', {0, 0}}, {'F', {100, 100}}, {'F', {100, -50}}},
         {{{0, 0}, {100, 0}, {100, 100}}, {{100, 0}, {100, -50}}},
         true,
         {"0,0>100,0>100,100 s: e: a:[100,0>100,-50]", "100,0>100,-50 s:[0,0>100,0>100,100] e: a:"}},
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
        {"a ring of two merges into one pipe with no end links",
         {{'M', {0, 0}}},
         {{{0, 0}, {100, 0}}, {{100, 0}, {50, 50}, {0, 0}}},
         true,
         {"0,0>100,0>50,50>0,0 s: e: a:"}},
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
        if (plan.merge)
            graph.mergeContinuingPipes();
        EXPECT_EQ(describe(graph), plan.expected);
        int bad = -1;
        EXPECT_TRUE(graph.checkPipeLinks(bad)) << bad;
        for (const auto& p : graph.pipes)
            for (const auto& c : p->curves)
                EXPECT_GT(c->length(), 0.1) << shape(*p);
        LoopWalk walk;
        EXPECT_EQ(graph.checkForLoops(walk), plan.loopFree);
    }
}

} // namespace
} // namespace drenix
