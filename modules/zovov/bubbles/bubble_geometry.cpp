/*
 * Turns the entries and picked points of a bubble dialog into the sizes and coordinates of one
 * BubbleData record. ApplySizeRules has to run before PlaceLeaderBubble or PlacePointBubble, since
 * both read the diameter and angle it writes, and the leader one also its leader length. The plane
 * routines stand apart from the record: FootOfPerpendicular intersects two lines and hands the
 * result to ClassifyOnSegment, and all of them share one tolerance. Directions are measured in the
 * xy plane.
 */
#include "modules/zovov/bubbles/bubble_geometry.h"

#include "modules/zovov/shared/matrix4.h"

#include <cmath>

namespace zovov {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
constexpr double halfPi = 1.5707963267948966;
// The dialogs convert the entered angle with this value of π.
constexpr double dialogPi = 3.14159265359;

// The direction from (x0, y0) to (x1, y1) in [0, 2π).
double direction(double x0, double y0, double x1, double y1) {
    // atan2 answers in (-π, π], so the negative half is raised by a full turn: straight down
    // becomes 3π/2.
    double a = std::atan2(y1 - y0, x1 - x0);
    return a < 0 ? a + twoPi : a;
}

double directionOf(const double from[3], const double to[3]) {
    return direction(from[0], from[1], to[0], to[1]);
}

void set(double p[3], double x, double y, double z) {
    p[0] = x;
    p[1] = y;
    p[2] = z;
}

// A direction that equals a full turn is the same as 0.
double wrapFullTurn(double a) {
    if (a > twoPi)
        a -= twoPi;
    // An angle less than 0.001 short of a full turn becomes 0 too, so 6.2830 and 0.0001 compare
    // equal afterwards.
    return CompareQuantised(a, twoPi, bubbleTolerance) == 0 ? 0.0 : a;
}

// Turns p about c by θ, counter-clockwise for a positive θ.
void turnAbout(double p[3], const double c[3], double theta) {
    // Three steps, passed in the order they act: move c to the origin, turn about the z axis, move
    // back. The offsets sit in column 3, and the z of p is kept.
    Matrix4 toOrigin, rotation, back, partial, whole;
    Matrix4Identity(toOrigin);
    toOrigin.at(0, 3) = -c[0];
    toOrigin.at(1, 3) = -c[1];
    toOrigin.at(2, 3) = -c[2];
    Matrix4Identity(rotation);
    rotation.at(0, 0) = std::cos(theta);
    rotation.at(0, 1) = -std::sin(theta);
    rotation.at(1, 0) = std::sin(theta);
    rotation.at(1, 1) = std::cos(theta);
    Matrix4Identity(back);
    back.at(0, 3) = c[0];
    back.at(1, 3) = c[1];
    back.at(2, 3) = c[2];
    Matrix4Multiply(toOrigin, rotation, partial);
    Matrix4Multiply(partial, back, whole);
    Matrix4TransformPoint(whole, p);
}

// Resets both numbers to the vertical through the centre, so a turn must come after this call.
void placeNumbers(BubbleData& b, double z) {
    const double offset = b.diameter / 5;
    set(b.number1, b.centre[0], b.centre[1] + offset, z);
    set(b.number2, b.centre[0], b.centre[1] - offset, z);
    b.numberOffset = offset;
}

} // namespace

// Equality here does not chain: with tol 0.0001, 0 equals 0.0008 and 0.0008 equals 0.0016, but 0
// is below 0.0016. It is no ordering to sort by.
int CompareQuantised(double a, double b, double tol) {
    if (tol == 0)
        return a < b ? -1 : a > b ? 1 : 0;
    // By distance, not by bucket: two values a hair apart on either side of
    // a step boundary are the same direction.
    if (std::fabs(a - b) < 10 * tol)
        return 0;
    return a < b ? -1 : 1;
}

bool PointsNear(const double p[3], const double q[3], double tol) {
    double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) < tol;
}

int ClassifyOnSegment(const double p1[3], const double p2[3], const double x[3]) {
    const double tol = bubbleTolerance;
    // The end points are settled first, because a direction between two nearly equal points is
    // meaningless.
    if (PointsNear(p1, p2, tol))
        return PointsNear(x, p1, tol) ? 0 : -1;
    if (PointsNear(x, p1, tol) || PointsNear(x, p2, tol))
        return 0;
    // A line along z has no direction in the plane, so z decides, and outside the ends the nearer
    // one picks the side.
    if (p1[0] == p2[0] && p1[1] == p2[1]) {
        if (p1[2] < x[2] && x[2] < p2[2])
            return 0;
        double d1 = std::fabs(x[2] - p1[2]), d2 = std::fabs(x[2] - p2[2]);
        return d1 < d2 ? 1 : 2;
    }
    double a1 = wrapFullTurn(directionOf(p1, p2));
    double a2 = wrapFullTurn(directionOf(p2, p1));
    double a3 = wrapFullTurn(directionOf(p1, x));
    double a4 = wrapFullTurn(directionOf(p2, x));
    // m means x is seen from p1 toward p2, r that it is seen from p2 toward p1. Only a point
    // between the ends satisfies both; r alone puts it behind p1, m alone beyond p2.
    bool m = CompareQuantised(a1, a3, tol) == 0;
    bool r = CompareQuantised(a2, a4, tol) == 0;
    if (m && r)
        return 0;
    if (r)
        return 1;
    if (m)
        return 2;
    return -1;
}

int IntersectLines2D(const double p1[3], const double p2[3], const double a[3], const double b[3],
                     double x[3], double& t, double& u) {
    const double eps = bubbleTolerance;
    double dx = p2[0] - p1[0], dy = p2[1] - p1[1];
    double ex = b[0] - a[0], ey = b[1] - a[1];
    double wx = a[0] - p1[0], wy = a[1] - p1[1];
    // Cross products of the two directions and of the offset between the lines. They grow with the
    // lengths, so eps bounds an area here, not an angle.
    double den = dy * ex - ey * dx;
    double nT = wy * ex - wx * ey;
    double nU = wx * dy - wy * dx;
    if (std::fabs(den) < eps)
        return std::fabs(nT) < eps && std::fabs(nU) < eps ? 1 : 2;
    t = nT / den;
    u = -nU / den;
    set(x, p1[0] + t * dx, p1[1] + t * dy, 0);
    return 3;
}

int FootOfPerpendicular(const double e1[3], const double s2[3], const double e2[3], double foot[3]) {
    // The second line runs from e1 at a right angle to s2-e2 and is one unit long, which makes the
    // denominator in IntersectLines2D as large as the length of s2-e2.
    double phi = directionOf(s2, e2) + halfPi;
    double b[3] = {e1[0] + std::cos(phi), e1[1] + std::sin(phi), e1[2]};
    set(foot, 0, 0, 0);
    double t = 0, u = 0;
    IntersectLines2D(s2, e2, e1, b, foot, t, u);
    return ClassifyOnSegment(s2, e2, foot);
}

void ApplySizeRules(BubbleData& bubble, const BubbleEntries& e) {
    auto scaled = [&](double v) { return bubble.units == 1 ? v * bubble.scale / 1000 : v * bubble.scale; };
    // The circle option is tested first and wins when both are set. With h 2.5, k1 4, scale 50 and
    // units 1000, D is 500 and H 125; units 1 gives 0.5 and 0.125.
    if (e.circleFromText) {
        bubble.diameter = scaled(e.diameterCoef * e.textHeight);
        bubble.textHeight = scaled(e.textHeight);
    } else if (e.textFromCircle) {
        bubble.textHeight = scaled(e.heightCoef * e.diameter);
        bubble.diameter = scaled(e.diameter);
    } else {
        bubble.textHeight = scaled(e.textHeight);
        bubble.diameter = scaled(e.diameter);
    }
    bubble.arrowSize = scaled(e.arrowSize);
    bubble.leaderLength = scaled(e.leaderLength);
    bubble.angle = e.angleDegrees * dialogPi / 180;
    bubble.numberOffset = bubble.diameter / 5;
}

bool PlaceLeaderBubble(BubbleData& b) {
    const double* s = b.leaderStart;
    const double* e = b.leaderEnd;
    const double l = b.leaderLength, r = b.diameter / 2;
    switch (b.shape) {
    case 1:
        set(b.bend, e[0], e[1], 0);
        // A vertical line counts as going right, as a horizontal one counts as going up in shape
        // 2.
        if (e[0] >= s[0]) {
            set(b.shoulderEnd, e[0] + l, e[1], 0);
            set(b.centre, e[0] + l + r, e[1], e[2]);
        } else {
            set(b.shoulderEnd, e[0] - l, e[1], 0);
            set(b.centre, e[0] - l - r, e[1], e[2]);
        }
        break;
    case 2:
        set(b.bend, e[0], e[1], 0);
        if (e[1] >= s[1]) {
            set(b.shoulderEnd, e[0], e[1] + l, 0);
            set(b.centre, e[0], e[1] + l + r, e[2]);
        } else {
            set(b.shoulderEnd, e[0], e[1] - l, 0);
            set(b.centre, e[0], e[1] - l - r, e[2]);
        }
        break;
    case 3: {
        // The direction from E back to S plus half a turn continues the leader, so its line points
        // at the centre.
        double psi = directionOf(e, s) + pi;
        set(b.centre, e[0] + r * std::cos(psi), e[1] + r * std::sin(psi), e[2]);
        set(b.shoulderEnd, e[0], e[1], e[2]);
        break;
    }
    default:
        return false;
    }
    placeNumbers(b, e[2]);
    if (b.type == 4 && b.angle != 0) {
        turnAbout(b.number1, b.centre, b.angle);
        turnAbout(b.number2, b.centre, b.angle);
    }
    return true;
}

void PlacePointBubble(BubbleData& b) {
    placeNumbers(b, b.centre[2]);
    // Only the two-number types turn; type 5 ignores the angle.
    if ((b.type == 2 || b.type == 6) && b.angle != 0) {
        turnAbout(b.number1, b.centre, b.angle);
        turnAbout(b.number2, b.centre, b.angle);
    }
    if (b.type == 5 || b.type == 6) {
        const double r = b.diameter / 2;
        // Only the direction to each end matters, not its distance, so the rim points lie on the
        // circle.
        double psi1 = directionOf(b.centre, b.secondStart);
        double psi2 = directionOf(b.centre, b.secondEnd);
        set(b.rim1, b.centre[0] + r * std::cos(psi1), b.centre[1] + r * std::sin(psi1), b.centre[2]);
        set(b.rim2, b.centre[0] + r * std::cos(psi2), b.centre[1] + r * std::sin(psi2), b.centre[2]);
    }
}

const char* LineEndArrowBlock(const double s[3], const double e[3]) {
    // Level coordinates count as rising, so a horizontal line drawn to the right gets _VXLINE2 and
    // one drawn to the left _VXLINE1.
    bool second = (s[1] > e[1] && s[0] > e[0]) || (s[1] <= e[1] && s[0] <= e[0]);
    return second ? "_VXLINE2" : "_VXLINE1";
}

} // namespace zovov
