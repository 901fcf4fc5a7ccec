/*
 * Turns a profile's curves into pen strokes in two steps. The first finds one scale for both
 * directions and builds the matrix to pixels with its inverse; the second strokes lines and arcs
 * through such a matrix. The caller carries the matrix between them, and a failed fit leaves both
 * matrices as they were.
 */
#include "modules/ts2d270/profiles/profile_paint.h"

#include <cmath>

bool FitProfileView(const ProfileGeometry& g, const plat::RECT& client, GcGeMatrix2d& toPixels,
                    GcGeMatrix2d& toView) {
    GcGePoint2d lo, hi;
    g.Extents(lo, hi);
    const plat::RECT r{client.left + 8, client.top + 8, client.right - 8, client.bottom - 8};
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    // An extent of no size gives an infinite scale in that direction: the other one decides.
    const double ky = std::fabs((r.bottom - r.top) / (hi.y - lo.y));
    const double kx = std::fabs((r.right - r.left) / (hi.x - lo.x));
    // The smaller scale fits both directions: 200 by 100 pixels for extents of 100 by 20 give 2
    // and 5, so 2 is used.
    const double k = std::min(kx, ky);
    if (!std::isfinite(k))
        return false;
    const double mx = (lo.x + hi.x) / 2, my = (lo.y + hi.y) / 2;
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    toPixels = GcGeMatrix2d();
    // The extents' centre (mx, my) lands on (cx, cy); the negative Y scale is needed because pixel
    // rows count downwards.
    toPixels.entry[0][0] = k;
    toPixels.entry[0][2] = cx - k * mx;
    toPixels.entry[1][1] = -k;
    toPixels.entry[1][2] = cy + k * my;
    toView = toPixels.inverse();
    return true;
}

namespace {

plat::POINT pixel(GcGePoint2d p, const GcGeMatrix2d& m) {
    p.transformBy(m);
    return {static_cast<int>(p.x + 0.5), static_cast<int>(p.y + 0.5)};
}

} // namespace

void PaintProfileGeometry(plat::CDC& dc, const ProfileGeometry& g, const GcGeMatrix2d& toPixels,
                          const plat::CPen pens[4]) {
    // Selecting a pen is how the current one is learnt; it goes straight back, so a leading curve
    // of an unknown kind draws with the caller's pen.
    const plat::CPen before = dc.SelectObject(pens[0]);
    dc.SelectObject(before);
    // Ellipse fills its inside with the current brush, which would cover curves drawn earlier.
    plat::CBrush hollow;
    hollow.null = true;
    const plat::CBrush brushBefore = dc.SelectObject(hollow);
    for (size_t i = 0; i < g.curves.size(); ++i) {
        const int kind = g.kinds[i];
        if (kind >= 0 && kind < 4)
            dc.SelectObject(pens[kind]);
        const GcGeCurve2d* c = g.curves[i];
        if (c->gcType() == GcGe::kLineSeg2d) {
            auto* seg = static_cast<const GcGeLineSeg2d*>(c);
            const plat::POINT a = pixel(seg->startPoint(), toPixels), b = pixel(seg->endPoint(), toPixels);
            dc.MoveTo(a.x, a.y);
            dc.LineTo(b.x, b.y);
        } else if (c->gcType() == GcGe::kCircArc2d) {
            auto* arc = static_cast<const GcGeCircArc2d*>(c);
            GcGePoint2d centre = arc->center();
            centre.transformBy(toPixels);
            // Arc runs counter-clockwise from its first point to its second, as in GDI by default,
            // so a clockwise arc swaps its ends.
            const bool cw = arc->isClockWise();
            const GcGePoint2d first = cw ? arc->endPoint() : arc->startPoint();
            const GcGePoint2d second = cw ? arc->startPoint() : arc->endPoint();
            const plat::POINT p1 = pixel(first, toPixels), p2 = pixel(second, toPixels);
            const plat::POINT o{static_cast<int>(centre.x + 0.5), static_cast<int>(centre.y + 0.5)};
            GcGePoint2d s = second;
            s.transformBy(toPixels);
            const double r = std::hypot(s.x - centre.x, s.y - centre.y);
            if (r <= 1)
                continue;
            const int ri = static_cast<int>(r + 0.5);
            if (p1.x == p2.x && p1.y == p2.y)
                dc.Ellipse(o.x - ri, o.y - ri, o.x + ri, o.y + ri);
            else
                dc.Arc(o.x - ri, o.y - ri, o.x + ri, o.y + ri, p1.x, p1.y, p2.x, p2.y);
        }
    }
    dc.SelectObject(brushBefore);
    dc.SelectObject(before);
}
