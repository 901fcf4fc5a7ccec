#pragma once
// The riser section's pipe graph: the stand marks and fixtures of the run
// (the document's elements), the drawn pipe segments, the pipes built from
// them (split where they cross or touch, linked at their ends and along
// their runs, merged where they continue each other), the loop check, the
// zero-length pipes of lone elements, and the grouping into networks. Owns
// the drawn segments, the pipes and the networks; the elements and floors
// stay the document's.

#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/riser/pcut_network.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

struct resbuf_16;

namespace drenix {

// One drawn segment and all segments of the line or polyline it came from.
struct DrawnPipe {
    std::unique_ptr<GcGeLineSeg2d> curve;
    std::shared_ptr<std::vector<const GcGeLineSeg2d*>> siblings;
};

class PipeGraph {
  public:
    explicit PipeGraph(PCutDocument& doc) : doc_(doc) {}

    // An axis-aligned box; empty until it takes a point; wild once it takes
    // a point off any number (then near everything).
    struct Box {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool any = false, wild = false;
        void take(const GcGePoint2d& p) {
            wild = wild || !std::isfinite(p.x) || !std::isfinite(p.y);
            if (!any)
                x0 = x1 = p.x, y0 = y1 = p.y, any = true;
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        Box grown(double d) const { return any ? Box{x0 - d, y0 - d, x1 + d, y1 + d, true, wild} : *this; }
        bool apart(const Box& b) const {
            return !wild && !b.wild && (!any || !b.any || b.x1 < x0 || b.x0 > x1 || b.y1 < y0 || b.y0 > y1);
        }
    };

    std::vector<std::unique_ptr<DrawnPipe>> drawnPipes;
    std::vector<std::unique_ptr<PCutPipe>> pipes;
    std::vector<std::unique_ptr<PCutNetwork>> networks;

    // Intake of a drawn LINE or LWPOLYLINE entity list (other types: null);
    // the same drawn geometry twice gives the first record's segment.
    const GcGeLineSeg2d* addDrawnPipe(const resbuf_16* entity);
    const GcGeLineSeg2d* addDrawnLine(const GcGePoint2d& a, const GcGePoint2d& b);
    const GcGeLineSeg2d* addDrawnPolyline(const std::vector<GcGePoint2d>& points);
    DrawnPipe* findDrawnPipe(const std::vector<const GcGeLineSeg2d*>& curves) const;
    // Every segment of the drawn line or polyline whose first segment intake
    // gave (before the pipes are built); empty for null.
    std::vector<const GcGeLineSeg2d*> segmentsOfDrawn(const GcGeLineSeg2d* first) const;
    int countStackedFixtures() const;

    void pipesAtElement(const PCutElement* e, PipeList& out, EndList& kinds) const;
    int addPipe(std::unique_ptr<PCutPipe> pipe);
    int insertPipeAt(int index, std::unique_ptr<PCutPipe> pipe);
    int indexOf(const PCutPipe* pipe) const;
    bool pipeFromDrawnCurve(const DrawnPipe& record);
    bool buildPipes();
    bool splitPipes(std::unique_ptr<PCutPipe> pipe, std::vector<const PCutPipe*>& skip, int depth,
                    PipeList& s, EndList& sk, PipeList& e, EndList& ek, PipeList* r, EndList* rk);
    void replaceSplitLinks(const PCutPipe* old, PCutPipe* first, PCutPipe* second);
    // Joins pipes that continue each other; false, stopping, where a join would close a ring.
    bool mergeContinuingPipes();
    bool checkForLoops(LoopWalk& walk);
    // Whether the pipes as built (not yet merged) close a ring.
    bool hasRing() const;
    void addLoneElements();
    bool checkPipeLinks(int& index) const;
    PCutFloor* floorOfPipe(const PCutPipe* pipe) const;
    void groupNetworks();
    void linkNetworkElements();
    void buildTrees();
    bool hasTree() const;
    // Whether the branch is the tree of one of the networks (false for null).
    bool networkOfTree(const PCutBranch* branch) const;
    // The first network tree's connection built from the drawn curve (null when none).
    PCutConnection* findConnectionFor(const GcGeLineSeg2d* curve) const;
    // The connection check on every network's tree, all of them, collecting the
    // floors and fixtures whose connections cannot be built; false when any failed.
    bool checkConnections(std::vector<PCutFloor*>& floors, std::vector<PCutFixture*>& fixtures) const;
    // Whether some network's tree has fixture connections.
    bool hasConnections() const;

    // The whole intake after the elements and drawn pipes are in: pipes,
    // merges, the loop check (false with the loop in `walk`), lone elements,
    // networks, their classification and their trees.
    bool assemble(LoopWalk& walk);

  private:
    PCutDocument& doc_;
    std::vector<std::unique_ptr<DrawnPipe>> usedDrawn_;
    // While buildPipes runs: the elements' x with their index, sorted; each
    // pipe's box, beside it in `pipes` (a pipe's segments do not change then).
    std::vector<std::pair<double, size_t>> elementsByX_;
    std::vector<Box> extents_;
    bool extentsKept_ = false;
    PipeList ptrs() const;
    AdoptPipe adopter();
};

} // namespace drenix
