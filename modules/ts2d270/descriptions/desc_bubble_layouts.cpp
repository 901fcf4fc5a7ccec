// The bubble and box layouts (description types 3 to 7).

#include "common/resbuf.h"
#include "modules/ts2d270/descriptions/desc_give_back.h"
#include "modules/ts2d270/descriptions/desc_hand_over.h"
#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "modules/ts2d270/descriptions/desc_layouts.h"
#include "modules/ts2d270/descriptions/desc_objects.h"
#include "modules/ts2d270/descriptions/desc_reflines.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "modules/ts2d270/shared/view_ucs.h"

#include <cmath>
#include <memory>

namespace ts2d270 {

namespace {

enum : int {
    promptPlace = 39,
    promptBubble = 41,
    promptBubbleLineStart = 43,
    promptBubbleLineEnd = 44,
    promptCrossingStart = 45,
    promptCrossingEnd = 46,
    promptSide = 49,
    promptBubblePlaceOnLine = 50,
};

bool bubbleRepeats(const DescContext& c) {
    return readFlag(c.X_INSERT) != 0;
}

// One round: pick, bubble, optional attach line, reference lines. A cancelled pick returns false,
// which ends the caller's loop; what was drawn before it stays, but the counter does not move on.
bool bubbleAttachedOnce(TsBubble1& bubble) {
    PickedPoint p;
    if (!pickPoint(promptBubble, nullptr, p))
        return false;
    bubble.cycleStartPoints = true;
    bubble.startPoints = {p.wcs};
    bubble.draw(p.wcs);
    if (readFlag(bubble.context.style.ATTLINE)) {
        PickedPoint q;
        if (!pickPoint(promptSide, nullptr, q))
            return false;
        bubble.drawAttachLine(p.wcs, q.wcs, bubble.startPoints[0]);
    }
    PickReferenceLines(bubble);
    ++bubble.counter;
    return true;
}

// The line drawn for the picks leaves the drawing when the user can see it
// (it is the command's own); false when it could not be taken out: the
// command was given back instead (told).
bool takeLineOut(DescContext& c, const GcGePoint2d& p1, const GcGePoint2d& p2) {
    // When this test fails the line stays in the drawing, and the caller carries on as if it had
    // been taken out.
    if (!geViewCorners(api(), {AcGePoint3d(p1.x, p1.y, 0), AcGePoint3d(p2.x, p2.y, 0)}))
        return true;
    // The line as drawn: the last object must be that and nothing else.
    const std::unique_ptr<resbuf_16, void (*)(resbuf_16*)> line(makeLine(EntityStyle{}, p1, p2),
                                                                freeResbufList);
    if (eraseLastIf(line.get()))
        return true;
    giveBackLineNotTaken(c);
    return false;
}

// One round: the user picks a line, which is drawn as a guide, then either two points of a
// crossing line or one place on the line. The guide is taken out, and the bubble and its leaders
// are drawn around the centre found. False ends the command's loop.
bool bubbleOnLineOnce(DescContext& c) {
    PickedPoint p1, p2;
    if (!pickPoint(promptBubbleLineStart, nullptr, p1) || !pickPoint(promptBubbleLineEnd, p1.ucs, p2))
        return false;
    if (p1.wcs.isEqualTo(p2.wcs))
        return false;
    {
        OutputSession line;
        line.add(makeLine(EntityStyle{}, p1.wcs, p2.wcs));
        // Not in the drawing, the line is not the last object: the take below would erase another.
        if (!line.commit())
            return false;
    }
    // Read before the prompt, because a third pick equal to the last point is the signal to place
    // the bubble by a single pick instead of by a crossing.
    double last[3];
    bool haveLast = lastPoint(last);
    PickedPoint p3, p4;
    // The result of takeLineOut is dropped on these exits, since the round ends with false either
    // way.
    if (!pickPoint(promptCrossingStart, nullptr, p3))
        return takeLineOut(c, p1.wcs, p2.wcs), false;
    const GcGeLineSeg2d base(p1.wcs, p2.wcs);
    bool haveCentre = false, crossing = false;
    GcGePoint2d centre;
    if (haveLast && sameUcsPoint(p3.ucs, last)) {
        // Read afresh, as the pick just made may have changed the last point.
        haveLast = lastPoint(last);
        if (!pickPoint(promptBubblePlaceOnLine, nullptr, p4))
            return takeLineOut(c, p1.wcs, p2.wcs), false;
        // A pick equal to the last point means the middle of the line; another pick is moved to
        // the nearest point of the segment, so the centre cannot lie beyond its ends.
        centre = haveLast && sameUcsPoint(p4.ucs, last)
                     ? GcGePoint2d(0.5 * (p1.wcs.x + p2.wcs.x), 0.5 * (p1.wcs.y + p2.wcs.y))
                     : base.closestPointTo(p4.wcs);
        haveCentre = true;
    } else {
        if (!pickPoint(promptCrossingEnd, p3.ucs, p4))
            return takeLineOut(c, p1.wcs, p2.wcs), false;
        // Both are segments, so they must really cross between their ends. Otherwise no centre is
        // found and the round ends without a bubble.
        if (!p3.wcs.isEqualTo(p4.wcs) && base.intersectWith(GcGeLineSeg2d(p3.wcs, p4.wcs), centre))
            haveCentre = crossing = true;
    }
    // Nothing is drawn on an erase not seen: the command was given back.
    if (!takeLineOut(c, p1.wcs, p2.wcs) || !haveCentre)
        return false;
    // Made anew in each round, unlike in the attached and free bubble commands, which keep one
    // bubble for the whole loop.
    TsBubble1 bubble(c);
    if (readFlag(c.style.ALONG_REFLINE))
        bubble.angle = flipReadingAngle(angleBetween(GcGeVector2d(1, 0), p2.wcs - p1.wcs));
    bubble.draw(centre);
    OutputSession leaders;
    const EntityStyle s = bubble.entityStyle(c.style.COLOR_REFLINE, c.style.LTYPE_REFLINE);
    // Leaders run to both ends of the line and, for a crossing, also to the two points that
    // defined it.
    std::vector<GcGePoint2d> targets{p1.wcs, p2.wcs};
    if (crossing)
        targets.push_back(p3.wcs), targets.push_back(p4.wcs);
    for (const GcGePoint2d& t : targets) {
        const GcGeVector2d v = t - centre;
        // A target on the centre gives no direction to normalise.
        if (v.isZeroLength())
            continue;
        const GcGeVector2d u = v.normal();
        // With radius 5, a target 8 away gets a leader 3 long; one 3 away lies inside the circle
        // and gets none.
        const GcGePoint2d start = centre + u * bubble.radius;
        // Only to a point outside the circle.
        if (u.dotProduct(t - start) > 0)
            leaders.add(makeLine(s, start, t));
    }
    return true;
}

// Draws the box first, since the attach line needs its centre, size and axes, then finds the point
// from which the reference lines start. A cancelled pick leaves the box drawn and ends the loop.
bool boxAttachedOnce(TsBox& box) {
    const DescContext& c = box.context;
    PickedPoint p;
    if (!pickPoint(promptPlace, nullptr, p))
        return false;
    box.draw(p.wcs);
    GcGePoint2d start = p.wcs;
    if (readFlag(c.style.ATTLINE)) {
        const double length = box.scaled(c.style.LEN_ATTLINE_SC);
        // Without a usable length no attach line is drawn, and a picked side only chooses the
        // attach point. A negative length passes and runs the line the opposite way.
        if (std::fabs(length) > GcGeContext::gTol.equalPoint()) {
            const GcGeVector2d t = box.along(), n = box.across();
            // The anchors go around the box by rows: 1 2 3 at the top, 4 and 5 at left and right,
            // 6 7 8 at the bottom.
            const int anchor = c.style.POS_ITEM;
            const bool perpendicular = readFlag(c.style.PERP_ATTLINE) != 0;
            GcGeVector2d u;
            GcGePoint2d s = p.wcs;
            const bool top = anchor == 1 || anchor == 2 || anchor == 3;
            const bool bottom = anchor == 6 || anchor == 7 || anchor == 8;
            const bool left = anchor == 1 || anchor == 4 || anchor == 6;
            const bool right = anchor == 3 || anchor == 5 || anchor == 8;
            // An anchor on the side the line leaves from settles the direction, so no pick is
            // needed and the line starts at the insertion point.
            if (perpendicular && (top || bottom)) {
                u = top ? n : -n;
            } else if (!perpendicular && (left || right)) {
                u = right ? t : -t;
            } else {
                PickedPoint q;
                if (!pickPoint(promptSide, nullptr, q))
                    return false;
                // The anchor leaves the side open, for example 4 with a perpendicular line. The
                // direction is turned towards the pick as seen from the centre, and the start
                // moves half the box's height or width to reach that side.
                u = perpendicular ? -n : -t;
                if (u.dotProduct(q.wcs - box.centre) < 0)
                    u.negate();
                s = p.wcs + u * ((perpendicular ? box.boxHeight : box.width) / 2);
            }
            const GcGePoint2d e = s + u * length;
            OutputSession line;
            line.add(makeLine(box.entityStyle(c.style.COLOR_REFLINE), s, e));
            // The reference lines continue from the far end of the attach line.
            start = e;
        } else {
            PickedPoint q;
            if (!pickPoint(promptSide, nullptr, q))
                return false;
            start = box.nearestAttachPoint(q.wcs);
        }
    }
    box.cycleStartPoints = true;
    box.startPoints = {start};
    PickReferenceLines(box);
    return true;
}

} // namespace

void DrawBubbleAttached(DescContext& c) {
    // One bubble serves all rounds, so its counter carries on from one to the next. A round that
    // returns false ends the loop before the repeat flag is read.
    TsBubble1 bubble(c);
    while (bubbleAttachedOnce(bubble) && bubbleRepeats(c)) {
    }
}

void DrawBubbles(DescContext& c) {
    TsBubble1 bubble(c);
    PickedPoint p;
    while (pickPoint(promptPlace, nullptr, p)) {
        bubble.draw(p.wcs);
        // Raised after drawing, so the next bubble differs from this one.
        ++bubble.counter;
        if (!bubbleRepeats(c))
            break;
    }
}

void DrawBubbleOnLine(DescContext& c) {
    while (bubbleOnLineOnce(c) && bubbleRepeats(c)) {
    }
}

void DrawBoxAttached(DescContext& c) {
    TsBox box(c);
    while (boxAttachedOnce(box) && bubbleRepeats(c)) {
    }
}

void DrawBoxes(DescContext& c) {
    TsBox box(c);
    PickedPoint p;
    while (pickPoint(promptPlace, nullptr, p)) {
        box.draw(p.wcs);
        if (!bubbleRepeats(c))
            break;
    }
}

} // namespace ts2d270
