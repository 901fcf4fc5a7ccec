#pragma once
// One pipe of the plan's drainage graph: line segments from start to end,
// the stand marks or fixtures at its ends, the drawn segments it came from,
// and the pipes that meet it at its start, at its end or along its run.
// With the geometric queries, crossing and splitting, continuation and
// merging, the path searches and the loop walk. The pipe owns its segments;
// elements, sources and linked pipes belong to the graph.

#include "modules/drenix/riser/pcut_records.h"
#include "platform/gege/curve2d.h"
#include "platform/gege/gege.h"

#include <memory>
#include <vector>

namespace drenix {

class PCutPipe;
using PipeList = std::vector<PCutPipe*>;
using EndList = std::vector<int>;

// Where a pipe holds another: list index, kind 1 start, 2 along, 4 end; for
// an along link the pipes of the junction at the other's touching end.
struct LinkPlace {
    int index = -1;
    int kind = 0;
    PipeList junction;
};

struct LoopStep {
    int depth = 0;
    PipeList pipes;
    LinkPlace entry;
};

struct LoopWalk {
    std::vector<LoopStep> path;
    PipeList visited;
    PipeList loop;
    void reset() { path.clear(), visited.clear(), loop.clear(); }
};

// Raising size a to b when a is set and smaller.
const PCutPipeSize* largerPipeSize(const PCutPipeSize* a, const PCutPipeSize* b);

class PCutPipe {
  public:
    enum : int { roleStack = 1, roleNew = 2, roleConnection = 3 };
    enum : int { atStart = 1, along = 2, atEnd = 4 };

    PCutPipe() = default;
    PCutPipe(const PCutPipe& other);
    PCutPipe& operator=(const PCutPipe&) = delete;

    int role = roleNew;
    PCutElement* startElement = nullptr;
    PCutElement* endElement = nullptr;
    std::vector<std::unique_ptr<GcGeLineSeg2d>> curves;
    std::vector<const GcGeLineSeg2d*> sources;
    PipeList startLinks, endLinks, alongLinks;

    void addCurve(const GcGePoint2d& a, const GcGePoint2d& b) {
        curves.push_back(std::make_unique<GcGeLineSeg2d>(a, b));
    }

    // Queries.
    bool startPoint(GcGePoint2d& p) const;
    bool endPoint(GcGePoint2d& p) const;
    bool pointAt(int end, GcGePoint2d& p) const;
    bool startDirection(GcGeVector2d& v, const GcGeTol& tol) const;
    bool endDirection(GcGeVector2d& v, const GcGeTol& tol) const;
    bool curveIndexAt(const GcGePoint2d& p, int& index, const GcGeTol& tol) const;
    bool locatePoint(const GcGePoint2d& p, int& kind, const GcGeTol& tol) const;
    int touchingEnd(const PCutPipe& other, const GcGeTol& tol) const;
    bool linkKindOf(const PCutPipe* other, LinkPlace& place) const;
    double length(const GcGeTol& tol) const;
    double lengthFromEnd(int end, const GcGePoint2d& p, const GcGeTol& tol) const;
    bool startIsOpen() const { return !startElement; }
    bool endIsOpen() const { return !endElement; }
    bool sameElementAtBothEnds() const { return startElement && startElement == endElement; }
    const char* startStandLabel() const;
    const char* endStandLabel() const;
    bool joinsSameStand() const;
    int startStandKind() const;
    int endStandKind() const;
    int startElementType() const { return startElement ? startElement->type : 0; }
    int endElementType() const { return endElement ? endElement->type : 0; }
    int linkCount(int end) const;

    // Link bookkeeping.
    int linkAtStart(PCutPipe* p);
    int linkAtEnd(PCutPipe* p);
    int linkAlong(PCutPipe* p);
    int link(int kind, PCutPipe* p);
    int addSources(const std::vector<const GcGeLineSeg2d*>& list);
    int addSourcesFrom(int end, const std::vector<const GcGeLineSeg2d*>& list, int order);
    int addAlongLinks(const PipeList& list);
    int removeAlongLink(const PCutPipe* p);
    int linkAlongIfTouching(PCutPipe* other);
    int linkAlongIfTouchingAll(const PipeList& list);
    void unlinkAt(const PCutPipe* p, const GcGePoint2d& point, const GcGeTol& tol);
    void relink(PCutPipe* oldPipe, PCutPipe* newPipe);
    void replaceSplitLink(const PCutPipe* split, PCutPipe* first, PCutPipe* second, const GcGeTol& tol);

    // Graph edits. Pieces are new pipes the caller takes over.
    int crossWith(const PCutPipe& other, GcGePoint2d& point, std::unique_ptr<PCutPipe>& first,
                  std::unique_ptr<PCutPipe>& second, const GcGeTol& tol) const;
    bool splitAt(const GcGePoint2d& x, std::unique_ptr<PCutPipe>& first, std::unique_ptr<PCutPipe>& second,
                 const GcGeTol& tol) const;
    bool continuesAt(const PCutPipe& other, const GcGeTol& tol) const;
    bool findLinkEnd(const PCutPipe* other, int otherEnd, int& end) const;
    bool mergeWith(int endA, PCutPipe* other, int endB, int detach, const GcGeTol& linkTol,
                   const GcGeTol& endTol);

    // Path searches: on success the path (with the pipe where the target was
    // found) is in path/ends; on failure they are left as they were.
    bool longestPathTo(int entryEnd, int target, PipeList& path, EndList& ends, const GcGeTol& tol);
    bool pickContinuation(int entryEnd, int target, bool longest, bool checkEntry, PipeList& path,
                          EndList& ends, const GcGeTol& tol);
    bool firstPathTo(int entryEnd, int target, PipeList& path, EndList& ends, const GcGeTol& tol);
    bool firstPathToLinked(int entryEnd, int target, PipeList& path, EndList& ends, const GcGeTol& tol);

    // False when a closed loop is reachable; its pipes are then in walk.loop.
    bool findLoop(LoopWalk& walk);

  private:
    PCutElement* farElement(int entry) const { return entry == atStart ? endElement : startElement; }
    const PipeList& farLinks(int entry) const { return entry == atStart ? endLinks : startLinks; }
    bool choosePath(int entryEnd, int target, int mode, bool checkEntry, PipeList& path, EndList& ends,
                    const GcGeTol& tol);
    bool stepLoop(PCutPipe* to, LoopWalk& walk);
};

double pipeListLength(const PipeList& pipes, const GcGeTol& tol);
PCutPipe* findPipeAtPoint(const PipeList& pipes, const GcGePoint2d& p, int& index, const GcGeTol& tol);

} // namespace drenix
