// riser_graph_bench: a generated riser plan of F floors with 10 stacks, each
// stack with a WC and a washbasin on one collector per floor (20 fixtures a
// floor), read into the pipe graph, networks and branch trees; prints the
// time of each size (2 to 20 floors) and its ratio to the previous one.
#include "modules/drenix/section/pipe_graph.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace drenix;

double buildTrees(int floors, size_t& pipes, size_t& segments) {
    PCutDocument doc;
    doc.linkTolerance.setEqualPoint(0.1);
    doc.linkTolerance.setEqualVector(0.1);
    doc.endTolerance.setEqualPoint(0.5);
    doc.endTolerance.setEqualVector(0.5);
    PipeGraph graph(doc);
    for (int f = 0; f < floors; ++f) {
        const std::string floor = std::to_string(f + 1) + ".NP";
        doc.ensureFloor(floor.c_str());
        for (int s = 0; s < 10; ++s) {
            const double x0 = s * 5000.0, y0 = f * 10000.0;
            auto mark = std::make_unique<PCutStandMark>();
            mark->position = {x0, y0}, mark->label = "S" + std::to_string(s + 1), mark->floorName = floor,
            mark->kind = 1;
            doc.elements.push_back(std::move(mark));
            for (GcGePoint2d at : {GcGePoint2d(x0 + 1500, y0), GcGePoint2d(x0 + 500, y0 + 800)}) {
                auto fixture = std::make_unique<PCutFixture>();
                fixture->position = at, fixture->floorName = floor;
                doc.elements.push_back(std::move(fixture));
            }
            graph.addDrawnLine({x0, y0}, {x0 + 1500, y0});
            graph.addDrawnPolyline({{x0 + 500, y0}, {x0 + 500, y0 + 400}, {x0 + 500, y0 + 800}});
        }
    }
    const auto from = std::chrono::steady_clock::now();
    LoopWalk walk;
    if (!graph.assemble(walk))
        std::printf("loop found\n");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    pipes = graph.pipes.size();
    segments = 0;
    for (const auto& n : graph.networks)
        segments += n->tree ? n->tree->segments.size() : 0;
    return s;
}

} // namespace

int main() {
    double previous = 0;
    std::printf("%8s %10s %8s %8s %10s %6s\n", "floors", "fixtures", "pipes", "stack", "seconds", "ratio");
    for (int floors : {2, 5, 10, 20}) {
        size_t pipes = 0, segments = 0;
        const double s = buildTrees(floors, pipes, segments);
        std::printf("%8d %10d %8zu %8zu %10.4f %6.1f\n", floors, floors * 20, pipes, segments, s,
                    previous > 0 ? s / previous : 0.0);
        previous = s;
    }
    return 0;
}
