#pragma once
// The 2D geometry of a catalogue item: its cross-section, built from the
// item's dimensions by the generator of its family, and its four longitudinal
// views, built from the section's extents and the line entries the generator
// leaves on the item; with the axis lines the settings ask for. Millimetres,
// x right and y up, the section's origin at its centroid. Records are cached
// on the item per view id and rebuilt when the axis settings change.

#include "modules/ts2d270/profiles/profile_catalogue.h"
#include "platform/gege/curve2d.h"

#include <vector>

// Line kinds of the curves.
enum : int { lineVisible = 0, lineHidden = 1, lineOutline = 2, lineAxis = 3 };

struct ProfileGeometry {
    ProfileGeometry() = default;
    explicit ProfileGeometry(int view) : viewId(view) {}
    ~ProfileGeometry();
    ProfileGeometry(const ProfileGeometry&) = delete;
    ProfileGeometry& operator=(const ProfileGeometry&) = delete;

    int viewId = 0;
    int lastOutline = -1;
    std::vector<GcGeCurve2d*> curves; // owned: line segments and circular arcs
    std::vector<int> kinds;
    GcGePoint2d first, second; // the extents (lower left, upper right for the section)
    int snapshot[3] = {0, 0, 1};

    void Extents(GcGePoint2d& a, GcGePoint2d& b) const { a = first, b = second; }
    void addLine(const GcGePoint2d& a, const GcGePoint2d& b, int kind);
    // An arc from a to b with the bulge tan(angle / 4), positive counter-clockwise.
    void addArc(const GcGePoint2d& a, const GcGePoint2d& b, double bulge, int kind);
    void addCircle(const GcGePoint2d& centre, double radius, int kind);
    // Destroys the curves from `count` on.
    void truncate(size_t count);
};

// The cached or newly built geometry of an item for view id 0 to 4; null
// without a document or (for the section) a family or a generator result.
// Owned by the item; valid until the next call for the same item and view.
ProfileGeometry* BuildProfileGeometry(TsSHandleItem* item, int viewId);

// The family generators: a new record with view id 0, the outline (line kind
// 2) and the corners; the family's line entries appended to the item.
ProfileGeometry* BuildISection(TsSHandleItem* item);
ProfileGeometry* BuildChannel(TsSHandleItem* item);
ProfileGeometry* BuildAngle(TsSHandleItem* item);
ProfileGeometry* BuildTSection(TsSHandleItem* item);
ProfileGeometry* BuildPipe(TsSHandleItem* item);
ProfileGeometry* BuildSquareBar(TsSHandleItem* item);
ProfileGeometry* BuildHollowSection(TsSHandleItem* item);
ProfileGeometry* BuildRoundBar(TsSHandleItem* item);
