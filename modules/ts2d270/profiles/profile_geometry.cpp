/*
 * Turns the table dimensions of a steel profile into curves for its cross-section (view 0) and its
 * four side views (1 to 4). BuildProfileGeometry is the entry point. It keeps one record for each
 * view in the item and redoes it when the axis settings noted in its snapshot differ from the
 * document's. The generator for the profile's family draws the outline and also fills item->lines,
 * the list of edge and axis positions. Section axes and side views are drawn from that list, so a
 * side view needs the section built first; buildView sees to this itself.
 */
#include "modules/ts2d270/profiles/profile_geometry.h"

#include "modules/ts2d270/profiles/profile_document.h"

#include <cmath>

// The record owns its curves, which truncate deletes.
ProfileGeometry::~ProfileGeometry() {
    truncate(0);
}

// curves and kinds run in parallel: entry i of one belongs to entry i of the other, so they must
// grow and shrink together.
void ProfileGeometry::addLine(const GcGePoint2d& a, const GcGePoint2d& b, int kind) {
    curves.push_back(new GcGeLineSeg2d(a, b));
    kinds.push_back(kind);
}

// The bulge is the tangent of a quarter of the arc's angle, positive when the arc runs
// anticlockwise from a to b. The last argument, true, says that the number is a bulge and not the
// arc's height over its chord.
void ProfileGeometry::addArc(const GcGePoint2d& a, const GcGePoint2d& b, double bulge, int kind) {
    curves.push_back(new GcGeCircArc2d(a, b, bulge, true));
    kinds.push_back(kind);
}

void ProfileGeometry::addCircle(const GcGePoint2d& centre, double radius, int kind) {
    curves.push_back(new GcGeCircArc2d(centre, radius));
    kinds.push_back(kind);
}

// Drops curves from the end until count are left; a count at or above the present size changes
// nothing.
void ProfileGeometry::truncate(size_t count) {
    while (curves.size() > count) {
        delete curves.back();
        curves.pop_back();
        kinds.pop_back();
    }
}

// Edges of the orientation are always taken, axis lines only with the given index. The index -1
// therefore gives edges alone, since the generators give axis lines the indices 0 to 2.
void TsSHandleItem::ViewLines(int orientation, int axisIndex, std::vector<ProfileLineEntry>& out) const {
    out.clear();
    for (const ProfileLineEntry& e : lines)
        if (e.orientation == orientation && (e.kind != lineAxis || e.axisIndex == axisIndex))
            out.push_back(e);
}

void TsSHandleItem::SectionAxes(int orientation, int axisIndex, std::vector<ProfileLineEntry>& out) const {
    out.clear();
    for (const ProfileLineEntry& e : lines)
        if (e.orientation == orientation && e.kind == lineAxis && e.axisIndex == axisIndex)
            out.push_back(e);
}

// Builds the section if need be. On failure both points are left as they were.
bool TsSHandleItem::SectionExtents(GcGePoint2d& first, GcGePoint2d& second) {
    ProfileGeometry* g = BuildProfileGeometry(this, 0);
    if (!g)
        return false;
    g->Extents(first, second);
    return true;
}

namespace {

using Generator = ProfileGeometry* (*)(TsSHandleItem*);
// Indexed by the profile's family number, so the order here must follow that numbering.
const Generator generators[8] = {BuildISection, BuildChannel,   BuildAngle,         BuildTSection,
                                 BuildPipe,     BuildSquareBar, BuildHollowSection, BuildRoundBar};

// The record of an item for a view id, or null.
ProfileGeometry* cached(TsSHandleItem* item, int viewId) {
    for (ProfileGeometry* g : item->geometry)
        if (g->viewId == viewId)
            return g;
    return nullptr;
}

// Adds the axis lines after the finished outline, from edge to edge of the extents the generator
// left in first and second. Orientation 1 holds y values and so gives the horizontal lines,
// orientation 2 holds x values and gives the vertical ones. The settings used go into the snapshot
// for the next comparison.
void buildSection(TsSHandleItem* item, ProfileGeometry* g, const TsSDocument& d) {
    std::vector<ProfileLineEntry> axes;
    if (d.axisCutHor) {
        item->SectionAxes(1, d.axisCutMode, axes);
        for (const ProfileLineEntry& e : axes)
            g->addLine({g->first.x, e.value}, {g->second.x, e.value}, lineAxis);
    }
    if (d.axisCutVert) {
        item->SectionAxes(2, d.axisCutMode, axes);
        for (const ProfileLineEntry& e : axes)
            g->addLine({e.value, g->first.y}, {e.value, g->second.y}, lineAxis);
    }
    g->snapshot[0] = d.axisCutHor;
    g->snapshot[1] = d.axisCutVert;
    g->snapshot[2] = d.axisCutMode;
}

void buildView(TsSHandleItem* item, ProfileGeometry* g, const TsSDocument& d) {
    const int v = g->viewId;
    GcGePoint2d c0(0, 0), c1(0, 0);
    // Besides giving the extents, this call makes sure that item->lines is filled; without it
    // ViewLines would find nothing for an item whose section was never built.
    if (ProfileGeometry* section = BuildProfileGeometry(item, 0))
        section->Extents(c0, c1);
    // The piece is drawn at three times the first table dimension, not at the document's insertion
    // length: 100 gives 300. A dimension near 0 falls back to 100, so that the view does not
    // collapse.
    double length = 3 * item->Real(5);
    if (length < 0.001)
        length = 100;
    const bool across = v == 1 || v == 3; // the view shows y
    const double low = across ? c0.y : c0.x, high = across ? c1.y : c1.x;
    const int ip = d.insertPoint;
    // Points 0 to 8 form a grid of three rows from the top, each from left to right. A view of y
    // takes the row and a view of x the column: point 5 gives the middle for y and the high edge
    // for x. Point 9, the origin, leaves m at 0.
    double m = 0;
    if (across && ip >= 0 && ip <= 8)
        m = ip <= 2 ? high : ip <= 5 ? (low + high) / 2 : low;
    else if (!across && ip >= 0 && ip <= 8)
        m = ip % 3 == 0 ? low : ip % 3 == 1 ? (low + high) / 2 : high;
    // Views 2 and 3 are mirrored. With low -50, high 50 and point 2 in view 2, m is 50, so -50
    // lands at 100 and 50 at 0. The insertion point thus lies on the zero line in every view.
    const double sign = v == 1 || v == 4 ? 1 : -1;
    auto at = [&](double u) { return sign * (u - m); };
    std::vector<ProfileLineEntry> lines;
    // With the axes switched off the index -1 matches no axis line, and just the edges remain.
    item->ViewLines(v, d.axisViewHor ? d.axisViewMode : -1, lines);
    for (const ProfileLineEntry& e : lines)
        g->addLine({0, at(e.value)}, {length, at(e.value)}, e.kind);
    // The two end cuts close the drawing on the left and right.
    g->addLine({0, at(low)}, {0, at(high)}, lineVisible);
    g->addLine({length, at(low)}, {length, at(high)}, lineVisible);
    // In the mirrored views 2 and 3 first.y is the larger of the two y values.
    g->first = {0, at(low)};
    g->second = {length, at(high)};
    g->snapshot[0] = d.axisViewHor;
    g->snapshot[2] = d.axisViewMode;
}

} // namespace

// Returns the up-to-date record, or null without an item, document or profile, or for a view id
// outside 0 to 4. The record stays in item->geometry and is handed out again on later calls, so
// the caller must not delete it.
ProfileGeometry* BuildProfileGeometry(TsSHandleItem* item, int viewId) {
    TsSDocument* d = item ? item->Document() : nullptr;
    if (!d || viewId < 0 || viewId > 4)
        return nullptr;
    ProfileGeometry* g = cached(item, viewId);
    if (viewId == 0) {
        if (g && g->snapshot[0] == d->axisCutHor && g->snapshot[1] == d->axisCutVert &&
            g->snapshot[2] == d->axisCutMode)
            return g;
        if (g) {
            // Only the axis lines are replaced. Running the generator again would append its
            // entries to item->lines a second time and so double the lines of the side views.
            g->truncate(static_cast<size_t>(g->lastOutline + 1));
        } else {
            TsSHandleProfile* profile = item->Profile();
            if (!profile)
                return nullptr;
            // A family number outside the table is drawn as an I-section.
            g = generators[profile->family >= 0 && profile->family < 8 ? profile->family : 0](item);
            if (!g)
                return nullptr;
            // Taken before the axis lines are added, to mark where the outline ends. It is -1 when
            // the generator drew nothing, and truncate then gets 0.
            g->lastOutline = static_cast<int>(g->curves.size()) - 1;
            item->geometry.push_back(g);
        }
        buildSection(item, g, *d);
        return g;
    }
    // The vertical-axes setting is not compared, because it has no effect on a side view.
    if (g && g->snapshot[0] == d->axisViewHor && g->snapshot[2] == d->axisViewMode)
        return g;
    if (g) {
        // Axis lines and edges are mixed in a side view, so there is no outline to keep and
        // everything is drawn anew.
        g->truncate(0);
    } else {
        g = new ProfileGeometry(viewId);
        item->geometry.push_back(g);
    }
    buildView(item, g, *d);
    return g;
}

// ---- generators ----

namespace {

// The quarter of 90 degrees is 22.5 degrees, which gives a bulge of about 0.414.
const double kq = std::tan(M_PI / 8); // a quarter circle
// An arc with a radius up to this limit is left out. At radius 0 its two end points coincide, so
// the neighbouring lines meet in a sharp corner.
constexpr double minRadius = 0.001;

void entry(TsSHandleItem* item, double value, int orientation, int kind, int axisIndex) {
    item->lines.push_back({value, orientation, kind, axisIndex});
}

} // namespace

ProfileGeometry* BuildISection(TsSHandleItem* item) {
    if (!item->Document())
        return nullptr;
    const double h = item->Real(5), b = item->Real(6), tw = item->Real(7), tf = item->Real(8);
    const double r1 = item->Real(9), r2 = item->Real(10), a = item->Real(11);
    const double w1 = item->Real(12), w2 = item->Real(13), w3 = item->Real(14);
    const double s = std::sin(a), c = std::cos(a), t = std::tan(a), k = std::tan((M_PI / 2 - a) / 4);
    const double yT = tf - t * b / 4 - r2 * (1 - s) / c;
    const double uT = b / 4 - r2 * (1 - s), xT = b / 2 - r2 * (1 - s);
    const double uR = b / 4 - tw / 2 - r1 * (1 - s), xR = tw / 2 + r1 * (1 - s);
    const double yR = tf + t * (b / 4 - tw / 2) + r1 * (1 - s) / c;
    const double H = h / 2;
    auto* g = new ProfileGeometry(0);
    const bool toe = r2 > minRadius, root = r1 > minRadius;
    // The lower flange, left then right; then the web; then the upper flange.
    g->addLine({-b / 2, -H}, {b / 2, -H}, lineOutline);
    // The factor x, -1 or 1, mirrors the half flange. Mirroring reverses the sense of an arc, so
    // the bulges carry the factor too.
    for (int side : {-1, 1}) {
        const double x = side;
        g->addLine({x * b / 2, -H}, {x * b / 2, -H + yT}, lineOutline);
        if (toe)
            g->addArc({x * b / 2, -H + yT}, {x * xT, -H + tf - t * uT}, x * k, lineOutline);
        g->addLine({x * xT, -H + tf - t * uT}, {x * xR, -H + tf + t * uR}, lineOutline);
        if (root)
            g->addArc({x * xR, -H + tf + t * uR}, {x * tw / 2, -H + yR}, -x * k, lineOutline);
    }
    g->addLine({-tw / 2, -H + yR}, {-tw / 2, H - yR}, lineOutline);
    g->addLine({tw / 2, -H + yR}, {tw / 2, H - yR}, lineOutline);
    g->addLine({-b / 2, H}, {b / 2, H}, lineOutline);
    // The upper flange is the lower one turned upside down, which reverses the signs of the bulges
    // once more.
    for (int side : {-1, 1}) {
        const double x = side;
        g->addLine({x * b / 2, H}, {x * b / 2, H - yT}, lineOutline);
        if (toe)
            g->addArc({x * b / 2, H - yT}, {x * xT, H - tf + t * uT}, -x * k, lineOutline);
        g->addLine({x * xT, H - tf + t * uT}, {x * xR, H - tf - t * uR}, lineOutline);
        if (root)
            g->addArc({x * xR, H - tf - t * uR}, {x * tw / 2, H - yR}, x * k, lineOutline);
    }
    g->first = {-b / 2, -H};
    g->second = {b / 2, H};
    entry(item, -b / 2, 2, lineVisible, -1);
    // With w3 given there are two rows of fasteners on each side: w2 = 100 and w3 = 40 put them at
    // 50 and 90 from the middle. Otherwise there is one row on each side, at w1 / 2.
    if (w3 >= 0.001) {
        entry(item, -w2 / 2 - w3, 2, lineAxis, 0);
        entry(item, -w2 / 2, 2, lineAxis, 0);
    } else {
        entry(item, -w1 / 2, 2, lineAxis, 0);
    }
    entry(item, -tw / 2, 2, lineHidden, -1);
    // Middle and origin coincide here, yet both indices need an entry, because an axis mode picks
    // out just one of them.
    entry(item, 0, 2, lineAxis, 1);
    entry(item, 0, 2, lineAxis, 2);
    entry(item, tw / 2, 2, lineHidden, -1);
    if (w3 >= 0.001) {
        entry(item, w2 / 2, 2, lineAxis, 0);
        entry(item, w2 / 2 + w3, 2, lineAxis, 0);
    } else {
        entry(item, w1 / 2, 2, lineAxis, 0);
    }
    entry(item, b / 2, 2, lineVisible, -1);
    entry(item, -H, 1, lineVisible, -1);
    entry(item, -H + tf, 1, lineVisible, -1);
    entry(item, 0, 1, lineAxis, 1);
    entry(item, 0, 1, lineAxis, 2);
    entry(item, H - tf, 1, lineVisible, -1);
    entry(item, H, 1, lineVisible, -1);
    return g;
}

// The origin lies at the distance e from the back of the web, so x runs from -e to b - e. The
// flange thickness tf applies at half the width b. The outline is drawn anticlockwise from the
// lower flange's tip, so the rounded outer corners have positive bulges and the two root fillets
// negative ones.
ProfileGeometry* BuildChannel(TsSHandleItem* item) {
    if (!item->Document())
        return nullptr;
    const double h = item->Real(5), b = item->Real(6), tw = item->Real(7), tf = item->Real(8);
    const double e = item->Real(9), r1 = item->Real(10), r2 = item->Real(11), rc = item->Real(12);
    const double a = item->Real(13), w1 = item->Real(14);
    const double s = std::sin(a), c = std::cos(a), t = std::tan(a), k = std::tan((M_PI / 2 - a) / 4);
    const double yT = tf - t * b / 2 - r2 * (1 - s) / c;
    const double uT = b / 2 - r2 * (1 - s), uR = b / 2 - tw - r1 * (1 - s);
    const double yR = tf + t * (b / 2 - tw) + r1 * (1 - s) / c;
    const double H = h / 2, toeX = b - e - r2 * (1 - s), rootX = tw - e + r1 * (1 - s);
    auto* g = new ProfileGeometry(0);
    const bool toe = r2 > minRadius, root = r1 > minRadius, corner = rc > minRadius;
    g->addLine({b - e, -H}, {b - e, -H + yT}, lineOutline);
    if (toe)
        g->addArc({b - e, -H + yT}, {toeX, -H + tf - t * uT}, k, lineOutline);
    g->addLine({toeX, -H + tf - t * uT}, {rootX, -H + tf + t * uR}, lineOutline);
    if (root)
        g->addArc({rootX, -H + tf + t * uR}, {tw - e, -H + yR}, -k, lineOutline);
    g->addLine({tw - e, -H + yR}, {tw - e, H - yR}, lineOutline);
    if (root)
        g->addArc({tw - e, H - yR}, {rootX, H - tf - t * uR}, -k, lineOutline);
    g->addLine({rootX, H - tf - t * uR}, {toeX, H - tf + t * uT}, lineOutline);
    if (toe)
        g->addArc({toeX, H - tf + t * uT}, {b - e, H - yT}, k, lineOutline);
    g->addLine({b - e, H - yT}, {b - e, H}, lineOutline);
    g->addLine({b - e, H}, {rc - e, H}, lineOutline);
    if (corner)
        g->addArc({rc - e, H}, {-e, H - rc}, kq, lineOutline);
    g->addLine({-e, H - rc}, {-e, -H + rc}, lineOutline);
    if (corner)
        g->addArc({-e, -H + rc}, {rc - e, -H}, kq, lineOutline);
    g->addLine({rc - e, -H}, {b - e, -H}, lineOutline);
    g->first = {-e, -H};
    g->second = {b - e, H};
    entry(item, -e, 2, lineVisible, -1);
    entry(item, tw - e, 2, lineHidden, -1);
    entry(item, 0, 2, lineAxis, 2);
    entry(item, b / 2 - e, 2, lineAxis, 1);
    if (w1 > 0.001)
        entry(item, w1 - e, 2, lineAxis, 0);
    entry(item, b - e, 2, lineVisible, -1);
    for (int orientation : {1, 3}) {
        // From the open side, orientation 1, the inner faces of the flanges can be seen; from the
        // back, 3, the web covers them.
        const int inner = orientation == 1 ? lineVisible : lineHidden;
        entry(item, -H, orientation, lineVisible, -1);
        entry(item, -H + tf, orientation, inner, -1);
        entry(item, 0, orientation, lineAxis, 2);
        entry(item, 0, orientation, lineAxis, 1);
        entry(item, H - tf, orientation, inner, -1);
        entry(item, H, orientation, lineVisible, -1);
    }
    return g;
}

// Leg a runs along y and leg b along x, both of thickness t; ex and ey are the distances of the
// origin from the outer corner. The faces do not slope, so every fillet is a quarter circle. The
// outline runs anticlockwise, which makes the inner fillet's bulge negative.
ProfileGeometry* BuildAngle(TsSHandleItem* item) {
    if (!item->Document())
        return nullptr;
    const double a = item->Real(5), b = item->Real(6), t = item->Real(7), r1 = item->Real(8);
    const double r2 = item->Real(9), ey = item->Real(10), ex = item->Real(11);
    const double g1 = item->Real(12), g2 = item->Real(13), gx = item->Real(14);
    auto* g = new ProfileGeometry(0);
    const bool toe = r2 > minRadius, root = r1 > minRadius;
    g->addLine({b - ex, -ey}, {b - ex, t - r2 - ey}, lineOutline);
    if (toe)
        g->addArc({b - ex, t - r2 - ey}, {b - r2 - ex, t - ey}, kq, lineOutline);
    g->addLine({b - r2 - ex, t - ey}, {t + r1 - ex, t - ey}, lineOutline);
    if (root)
        g->addArc({t + r1 - ex, t - ey}, {t - ex, t + r1 - ey}, -kq, lineOutline);
    g->addLine({t - ex, t + r1 - ey}, {t - ex, a - r2 - ey}, lineOutline);
    if (toe)
        g->addArc({t - ex, a - r2 - ey}, {t - r2 - ex, a - ey}, kq, lineOutline);
    g->addLine({t - r2 - ex, a - ey}, {-ex, a - ey}, lineOutline);
    g->addLine({-ex, a - ey}, {-ex, -ey}, lineOutline);
    g->addLine({-ex, -ey}, {b - ex, -ey}, lineOutline);
    g->first = {-ex, -ey};
    g->second = {b - ex, a - ey};
    // Fastener lines: across y on the leg along y; across x the leg along x's own when the legs differ.
    std::vector<double> acrossY, acrossX;
    if (g1 > 0.001)
        acrossY.push_back(g1);
    // A second gauge equal to the first would draw the same line twice.
    if (g2 > 0.001 && std::fabs(g2 - g1) > 0.001)
        acrossY.push_back(g2);
    if (std::fabs(a - b) >= 0.001) {
        if (gx > 0.001)
            acrossX.push_back(gx);
    } else {
        acrossX = acrossY;
    }
    // For a leg of 100, thickness 10 and an origin 28 from the corner, the edges lie at -28, -18
    // and 72 and the middle of the leg at 22. Orientations 1 and 2 look at the inner side of the
    // angle, where the edge at the thickness is visible; 3 and 4 see it from outside, hidden.
    for (int orientation : {2, 1, 4, 3}) {
        const bool xs = orientation == 2 || orientation == 4;
        const double o = xs ? ex : ey, leg = xs ? b : a;
        entry(item, -o, orientation, lineVisible, -1);
        entry(item, t - o, orientation, orientation <= 2 ? lineVisible : lineHidden, -1);
        entry(item, 0, orientation, lineAxis, 2);
        entry(item, leg / 2 - o, orientation, lineAxis, 1);
        for (double gauge : xs ? acrossX : acrossY)
            entry(item, gauge - o, orientation, lineAxis, 0);
        entry(item, leg - o, orientation, lineVisible, -1);
    }
    return g;
}

// The flange is on top: y runs from E at its upper face down to E - h. Flange and stem both slope,
// with tf measured at b/4 from the middle and tw at half the depth.
ProfileGeometry* BuildTSection(TsSHandleItem* item) {
    if (!item->Document())
        return nullptr;
    const double h = item->Real(5), b = item->Real(6), tw = item->Real(7), tf = item->Real(8);
    // The absolute value puts the origin below the flange's upper face whichever sign the table
    // uses.
    const double E = std::fabs(item->Real(9)), r1 = item->Real(10), r2 = item->Real(11), r3 = item->Real(12);
    // The stem narrows towards its toe, as the tables' areas have it: its slope
    // enters the construction below turned inwards (with the table's sign the
    // stem widened downwards, some 2 % of area too much).
    const double a1 = item->Real(13), a2 = -item->Real(14), w1 = item->Real(15), w2 = item->Real(16);
    const double s1 = std::sin(a1), c1 = std::cos(a1), t1 = std::tan(a1);
    const double s2 = std::sin(a2), c2 = std::cos(a2), t2 = std::tan(a2);
    // Three bulges are needed because the fillets turn through different angles: k1 at the flange
    // tip, k2 between flange and stem, k3 at the stem's toe. Without slopes all three equal kq.
    const double k1 = std::tan((M_PI / 2 - a1) / 4), k2 = std::tan((M_PI / 2 + a2 - a1) / 4);
    const double k3 = std::tan((M_PI / 2 + a2) / 4);
    const double yT = tf - t1 * (b / 4 - (1 - s1) * r2) - r2 * c1;
    // D is the height above half the depth at which the root fillet touches the stem. The sloping
    // flange and the sloping stem shift this point together, so it comes from an equation solved
    // for D, hence the divisor. Without slopes, h = 100, tf = 10 and r1 = 10 give 50 - 10 - 10 =
    // 30.
    const double D = (h / 2 - tf - r1 / c1 - r1 * (s2 - c2 * t1) - (b / 4 - tw / 2) * t1) / (t1 * t2 + 1);
    const double xA = tw / 2 - D * t2 + r1 * (c2 - s1), yA = E - tf - t1 * (b / 4 - xA);
    const double xB = tw / 2 - D * t2, yB = yA - r1 * (s2 + c1);
    const double xC = tw / 2 + t2 * (h / 2 - (1 + s2) * r3), yC = E - h + (1 + s2) * r3;
    const double xT = b / 2 - (1 - s1) * r2, yTe = E - yT - r2 * c1;
    // Where the stem toe fillet meets the bottom: below the fillet's centre, so
    // that it is tangent to the sloping stem too (at tw/2 - r3 only when the
    // stem does not slope).
    const double xD = tw / 2 + t2 * (h / 2 - r3) - r3 / c2;
    auto* g = new ProfileGeometry(0);
    g->addLine({-b / 2, E}, {b / 2, E}, lineOutline);
    for (int side : {1, -1}) {
        const double x = side;
        g->addLine({x * b / 2, E}, {x * b / 2, E - yT}, lineOutline);
        if (r2 > minRadius)
            g->addArc({x * b / 2, E - yT}, {x * xT, yTe}, -x * k1, lineOutline);
        g->addLine({x * xT, yTe}, {x * xA, yA}, lineOutline);
        if (r1 > minRadius)
            g->addArc({x * xA, yA}, {x * xB, yB}, x * k2, lineOutline);
        g->addLine({x * xB, yB}, {x * xC, yC}, lineOutline);
        if (r3 > minRadius)
            g->addArc({x * xC, yC}, {x * xD, E - h}, -x * k3, lineOutline);
        // The bottom edge spans both halves, so it is drawn in one of the two passes only.
        if (side == 1)
            g->addLine({xD, E - h}, {-xD, E - h}, lineOutline);
    }
    g->first = {-b / 2, E - h};
    g->second = {b / 2, E};
    for (int orientation : {2, 4}) {
        // Seen from the flange, orientation 2, the stem is covered; from below, 4, its faces are
        // visible.
        const int web = orientation == 2 ? lineHidden : lineVisible;
        entry(item, -b / 2, orientation, lineVisible, -1);
        entry(item, -tw / 2, orientation, web, -1);
        if (w1 > 0.001) {
            entry(item, -w1 / 2, orientation, lineAxis, 0);
            entry(item, w1 / 2, orientation, lineAxis, 0);
        }
        entry(item, 0, orientation, lineAxis, 1);
        entry(item, 0, orientation, lineAxis, 2);
        entry(item, tw / 2, orientation, web, -1);
        entry(item, b / 2, orientation, lineVisible, -1);
    }
    entry(item, E - h, 1, lineVisible, -1);
    // The stem's fastener line is measured down from the flange's upper face.
    if (w2 > 0.001)
        entry(item, E - w2, 1, lineAxis, 0);
    entry(item, E - h / 2, 1, lineAxis, 1);
    entry(item, 0, 1, lineAxis, 2);
    entry(item, E - tf, 1, lineVisible, -1);
    entry(item, E, 1, lineVisible, -1);
    return g;
}

ProfileGeometry* BuildPipe(TsSHandleItem* item) {
    if (!item->Document())
        return nullptr;
    // The second value is the wall thickness: a diameter of 60 and a wall of 5 give the radii 30
    // and 25.
    const double R = item->Real(5) / 2, r = item->Real(5) / 2 - item->Real(6);
    auto* g = new ProfileGeometry(0);
    g->addCircle({0, 0}, R, lineOutline);
    g->addCircle({0, 0}, r, lineOutline);
    g->first = {-R, -R};
    g->second = {R, R};
    entry(item, -R, 2, lineVisible, -1);
    entry(item, -r, 2, lineHidden, -1);
    entry(item, 0, 2, lineAxis, 1);
    entry(item, 0, 2, lineAxis, 2);
    entry(item, r, 2, lineHidden, -1);
    entry(item, R, 2, lineVisible, -1);
    // Orientation 1 holds axes without edges here; the section takes its horizontal axis from
    // them.
    entry(item, 0, 1, lineAxis, 1);
    entry(item, 0, 1, lineAxis, 2);
    return g;
}

ProfileGeometry* BuildSquareBar(TsSHandleItem* item) {
    if (!item->Document())
        return nullptr;
    const double a = item->Real(5);
    auto* g = new ProfileGeometry(0);
    // A side near 0 gives an empty record and not null, so it is kept like any other and not
    // generated again on the next call.
    if (a < 0.001)
        return g;
    const double q = a / 2;
    g->addLine({q, q}, {q, -q}, lineOutline);
    g->addLine({q, -q}, {-q, -q}, lineOutline);
    g->addLine({-q, -q}, {-q, q}, lineOutline);
    g->addLine({-q, q}, {q, q}, lineOutline);
    g->first = {-q, -q};
    g->second = {q, q};
    entry(item, -q, 2, lineVisible, -1);
    entry(item, 0, 2, lineAxis, 1);
    entry(item, 0, 2, lineAxis, 2);
    entry(item, q, 2, lineVisible, -1);
    entry(item, 0, 1, lineAxis, 1);
    entry(item, 0, 1, lineAxis, 2);
    return g;
}

ProfileGeometry* BuildHollowSection(TsSHandleItem* item) {
    if (!item->Document())
        return nullptr;
    const double h = item->Real(5), b = item->Real(6), t = item->Real(7), ro = item->Real(8),
                 ri = item->Real(9);
    auto* g = new ProfileGeometry(0);
    // H and B are half the height and half the width. The contour runs anticlockwise from the
    // right side, so all four corners take the same positive bulge.
    auto rectangle = [&](double H, double B, double r) {
        const bool round = r > minRadius;
        g->addLine({B, -(H - r)}, {B, H - r}, lineOutline);
        if (round)
            g->addArc({B, H - r}, {B - r, H}, kq, lineOutline);
        g->addLine({B - r, H}, {-(B - r), H}, lineOutline);
        if (round)
            g->addArc({-(B - r), H}, {-B, H - r}, kq, lineOutline);
        g->addLine({-B, H - r}, {-B, -(H - r)}, lineOutline);
        if (round)
            g->addArc({-B, -(H - r)}, {-(B - r), -H}, kq, lineOutline);
        g->addLine({-(B - r), -H}, {B - r, -H}, lineOutline);
        if (round)
            g->addArc({B - r, -H}, {B, -(H - r)}, kq, lineOutline);
    };
    // A section of 100 by 60 with a wall of 5 has the half sizes 50 and 30 outside, 45 and 25
    // inside. Each contour has its own corner radius.
    const double H = h / 2, B = b / 2, Hi = h / 2 - t, Bi = b / 2 - t;
    rectangle(H, B, ro);
    rectangle(Hi, Bi, ri);
    g->first = {-B, -H};
    g->second = {B, H};
    for (int orientation : {2, 1}) {
        // Orientation 2 lists x positions and so takes the half widths, orientation 1 the half
        // heights. The inner faces lie behind the wall in both.
        const double outer = orientation == 2 ? B : H, inner = orientation == 2 ? Bi : Hi;
        entry(item, -outer, orientation, lineVisible, -1);
        entry(item, -inner, orientation, lineHidden, -1);
        entry(item, 0, orientation, lineAxis, 1);
        entry(item, 0, orientation, lineAxis, 2);
        entry(item, inner, orientation, lineHidden, -1);
        entry(item, outer, orientation, lineVisible, -1);
    }
    return g;
}

ProfileGeometry* BuildRoundBar(TsSHandleItem* item) {
    if (!item->Document())
        return nullptr;
    const double R = item->Real(5) / 2;
    auto* g = new ProfileGeometry(0);
    // As for the square bar, a radius near 0 leaves an empty record without any entries in
    // item->lines.
    if (R < 0.001)
        return g;
    g->addCircle({0, 0}, R, lineOutline);
    g->first = {-R, -R};
    g->second = {R, R};
    entry(item, -R, 2, lineVisible, -1);
    entry(item, 0, 2, lineAxis, 1);
    entry(item, 0, 2, lineAxis, 2);
    entry(item, R, 2, lineVisible, -1);
    entry(item, 0, 1, lineAxis, 1);
    entry(item, 0, 1, lineAxis, 2);
    return g;
}
