#pragma once
// A part of the route placed in the section: its definition (not owned),
// its connection ends A (start), B (end), C (branch outlet) and D (second
// outlet) with their outward directions, and the operations that put it at
// a point along a direction: along a run, on the stack, as a bend.

#include "modules/drenix/riser/pcut_part_def.h"

#include <memory>
#include <string>
#include <vector>

namespace drenix {

class PCutDocument;

class PCutPlacedPart : public PCutElement {
  public:
    PCutPlacedPart() : PCutElement(4) {}

    const PCutPartDef* partDef = nullptr;
    double length = 100.0;
    const PCutPipeSize* size = nullptr;
    unsigned char filler = 0, mirrored = 0;
    int mark = 0;
    GcGePoint2d a, b, c, d;
    GcGeVector2d va{0, 0}, vb{0, 0}, vc{0, 0}, vd{0, 0};

    void setName(const char*) override {}
    void setSecondText(const char*) override {}

    void moveBy(const GcGeVector2d& v);
    // Grows a box in section axes by A and B, and by C for a branch.
    void growExtents(GcGePoint2d& min, GcGePoint2d& max, const PCutDocument& doc) const;
    int startConnectionIndex() const { return partDef ? partDef->indexOfA() : 0; }
    const PCutPipeSize* sizeAfter(const PCutPipeSize* given) const;

    void placeFrom(const GcGePoint2d& p, const GcGeVector2d& dir, double len, const PCutPipeSize* s);
    void placeEndingAt(const GcGePoint2d& p, const GcGeVector2d& dir, double len, const PCutPipeSize* s);
    void placeFalling(const GcGePoint2d& p, const GcGeVector2d& dir, double x, const PCutPipeSize* s,
                      const PCutDocument& doc);
    void placeUpFrom(const GcGePoint2d& p, const PCutDocument& doc);
    void placeDownTo(const GcGePoint2d& p, const PCutDocument& doc);
    void placeAlong(const GcGePoint2d& p, const GcGeVector2d& dir, int n, const PCutDocument& doc);
    void placeOnRun(const GcGePoint2d& p, const GcGeVector2d& dir, const PCutDocument& doc);
    void placeBranchOnRun(const GcGePoint2d& p, const GcGeVector2d& dir, const PCutDocument& doc);
    void placeDoubleOnRun(const GcGePoint2d& p, const GcGeVector2d& dir, const PCutDocument& doc);
    void placeOnStack(const GcGePoint2d& p, const GcGeVector2d& dir, const PCutDocument& doc);
    void placeOnStackBelow(const GcGePoint2d& p, const GcGeVector2d& dir, const PCutDocument& doc);
    void placeDoubleOnStack(const GcGePoint2d& p, const GcGeVector2d& dir, const PCutDocument& doc);
    void placeDoubleOnStackBelow(const GcGePoint2d& p, const GcGeVector2d& dir, const PCutDocument& doc);
    void placeBendFrom(const GcGePoint2d& p, const GcGeVector2d& dirA, const GcGeVector2d& toward);
    void placeBendTo(const GcGePoint2d& p, const GcGeVector2d& dirB, const GcGeVector2d& toward);
    void placeBendOnStack(const GcGePoint2d& p, const GcGeVector2d& dir, const PCutDocument& doc);
    // The fitting that starts a collector drawn shifted off its junction, for
    // a collector running along dir: A at P facing the collector, the run back
    // toward the parent, the outlet C turned down toward where the auxiliary
    // link comes in (a three-way's second outlet D turned up), and the whole
    // lifted so that C stands at P's level.
    void placeCollectorStart(const GcGePoint2d& p, const GcGeVector2d& dir, const PCutDocument& doc);
    // Whether the part is that fitting: a branch or three-way of variant 2.
    bool startsShiftedCollector() const;

    GcGePoint2d projectOutlet(const GcGePoint2d& src, const GcGeVector2d& dir, const PCutDocument& doc) const;
    GcGePoint2d stackAxisPoint(const PCutDocument& doc) const;
    // Where the part's description goes: the insertion point, the angle from
    // the world X axis and the text (a stack part's text is the caller's).
    // False without a definition, for a pipe piece without a DN and for types
    // that carry no description.
    bool labelPlacement(GcGePoint2d& point, double& angle, std::string& text, PCutDocument& doc,
                        const PCutPlacedPart* other = nullptr) const;
    // Writes the part as an INSERT of its definition's element: a pipe piece
    // first gets its length, DN and slope and is regenerated. The element's
    // code; elementNoId without a definition.
    int write(const PCutDocument& doc, void** api) const;

  private:
    void atPoint(const GcGePoint2d& p);
    void placeDouble(const GcGePoint2d& p, const GcGeVector2d& dir, const PCutDocument& doc, bool below);
    void doubleOnStackOutlets(const GcGeVector2d& dir, const BranchGeometry& g, const PCutDocument& doc);
};

using PlacedPartList = std::vector<std::unique_ptr<PCutPlacedPart>>;

void moveAll(PlacedPartList& list, const GcGeVector2d& v);
// Parts by the level of A, equal within the running document's point tolerance.
int compareByLevel(const PCutPlacedPart* p, const PCutPlacedPart* q);

} // namespace drenix
