#pragma once
// The nine description layouts: what is asked of the user in the CAD and
// what is drawn from the description context. Types 0, 1, 2 and 8 are rows
// of text and lines (desc_layouts.cpp), types 3 to 7 bubbles and boxes
// (desc_bubble_layouts.cpp). Every layout repeats while X_INSERT is set and
// ends at the first pick that is not accepted; what it committed before
// stays in the drawing.

#include "modules/ts2d270/descriptions/desc_context.h"
#include "platform/gege/gege.h"

namespace ts2d270 {

// Draws the description of the context's DESC_TYPE (another type draws nothing).
void DrawDescription(DescContext& context);

void DrawFreeText(DescContext& context);       // type 0
void DrawTextOnLine(DescContext& context);     // type 1
void DrawColumn(DescContext& context);         // type 2
void DrawBubbleAttached(DescContext& context); // type 3
void DrawBubbles(DescContext& context);        // type 4
void DrawBubbleOnLine(DescContext& context);   // type 5
void DrawBoxAttached(DescContext& context);    // type 6
void DrawBoxes(DescContext& context);          // type 7
void DrawAlongLine(DescContext& context);      // type 8

// A picked point: as the user gave it (UCS) and in world coordinates.
struct PickedPoint {
    double ucs[3] = {};
    GcGePoint2d wcs;
};
// GetPoint with a prompt of the resource module and an optional base point
// (UCS); false unless the host answered 5100.
bool pickPoint(int prompt, const double* base, PickedPoint& out);
// The CAD's last point (UCS), when it gives one.
bool lastPoint(double out[3]);
bool sameUcsPoint(const double a[3], const double b[3]);

} // namespace ts2d270
