// The entity builder and the entity list writers.
#include "Library16/entities/entbuilder.h"

#include "Library16/geometry/curve_ops.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Used by the polyline writer for its point comparisons. writeHatchLoop declares a local of the
// same name that hides this one, with a tolerance fitted to the size of the loop's coordinates.
const GcGeTol defaultTol;
double ring[32][3];
int ringCount = 0;
unsigned anonCounter = 0;

// Appends lists (each taken over) to a list under construction.
struct ListOut {
    // tail holds the address of the slot where the next list is hooked in. While nothing has been
    // added that slot is head itself, so the first add needs no special case.
    resbuf_16* head = nullptr;
    resbuf_16** tail = &head;
    // Takes ownership of l, which may hold several nodes, so tail moves on to the end of the whole
    // added list. A null list is ignored, which lets writers pass on the result of rbCopyGroup
    // without checking whether the group was found.
    void add(resbuf_16* l) {
        if (!l)
            return;
        *tail = l;
        tail = listTail(&l->next);
    }
    // V hands the argument's own type on to buildList: 0 goes as an int and 0.0 as a double. Write
    // real-valued groups with a double.
    template <class V> void group(int code, V value) { add(buildList(code, value, LIST_END)); }
    void point(int code, const GcGePoint2d& p) {
        double v[3] = {p.x, p.y, 0};
        add(buildList(code, static_cast<const double*>(v), LIST_END));
    }
    void point3(int code, double x, double y, double z) {
        double v[3] = {x, y, z};
        add(buildList(code, static_cast<const double*>(v), LIST_END));
    }
    // Hands the list to the caller, who must free it or add it elsewhere. Clearing head keeps the
    // destructor from freeing it as well, and the object can be filled again.
    resbuf_16* take() {
        resbuf_16* h = head;
        head = nullptr;
        tail = &head;
        return h;
    }
    // Frees whatever was not taken, so a writer can return early in the middle of a list without
    // cleaning up.
    ~ListOut() { freeResbufList(head); }
};

// True when the source's normal (group 210) points down the z axis. A source without that group
// counts as not mirrored.
bool mirroredSource(const resbuf_16* source) {
    const resbuf_16* n = findGroup(source, 210);
    return n && n->value.point[2] < 0;
}

// The bulge is the tangent of a quarter of the sweep, negative for clockwise arcs. A half circle
// gives tan(pi/4) = 1. For a full circle the tangent is taken at pi/2, where it has no finite
// value, so callers cut full circles into two halves first.
double bulgeOf(const GcGeCircArc2d& a) {
    double b = std::tan((a.endAng() - a.startAng()) / 4);
    return a.isClockWise() ? -b : b;
}

// Appends one boundary loop to o, either as a polyline with bulges or as a list of separate edges.
// It returns false for a loop that is open or has a piece other than a line, arc or ellipse. Those
// checks come before the first write, so o is unchanged on failure.
bool writeHatchLoop(const hatchLoop& loop, ListOut& o) {
    const GcGeTol defaultTol = toleranceAt(coordinateMagnitude(loop.curve));
    if (!loop.curve.isClosed(defaultTol))
        return false;
    GcGeVoidPointerArray pieces;
    GcGeIntArray owned;
    if (!explodeCurve(loop.curve, pieces, owned)) {
        // If the curve can't be exploded it stands in as its own single piece. The 0 in owned
        // marks it as not ours, so deleteOwnedCurves leaves the caller's curve alone.
        pieces.append(const_cast<GcGeCompositeCurve2d*>(&loop.curve));
        owned.append(0);
    }
    bool ellipse = false;
    for (int i = 0; i < pieces.length(); ++i) {
        int t = static_cast<GcGeCurve2d*>(pieces[i])->gcType();
        if (t != GcGe::kLineSeg2d && t != GcGe::kCircArc2d && t != GcGe::kEllipArc2d) {
            deleteOwnedCurves(pieces, owned);
            return false;
        }
        ellipse = ellipse || t == GcGe::kEllipArc2d;
    }
    // The polyline form can't express ellipses, so one elliptical piece sends the whole loop to
    // the edge form. A single piece, such as a full circle, goes there too. Bit 2 of group 92
    // tells a reader which form follows, so it is set here and cleared in the other branch.
    if (pieces.length() > 1 && !ellipse) {
        o.group(92, loop.flags | 2);
        o.group(72, 1);
        o.group(73, 1);
        // The vertices are collected apart because their count, group 93, has to come before them
        // and is known only after the loop.
        ListOut body;
        int count = 0;
        for (int i = 0; i < pieces.length(); ++i) {
            auto* c = static_cast<GcGeCurve2d*>(pieces[i]);
            if (c->gcType() == GcGe::kLineSeg2d) {
                body.point(10, static_cast<GcGeLineSeg2d*>(c)->startPoint());
                body.group(42, 0.0);
                ++count;
                continue;
            }
            auto* a = static_cast<GcGeCircArc2d*>(c);
            double mid = (a->startAng() + a->endAng()) / 2;
            // Equal end points alone could also mean a tiny arc. Only if the middle point lies
            // elsewhere is it a full circle, which is then written as two half arcs with a bulge
            // each and counts as two vertices.
            if (a->startPoint().isEqualTo(a->endPoint(), defaultTol) &&
                !a->evalPoint(mid).isEqualTo(a->startPoint(), defaultTol)) {
                GcGeCircArc2d h1(a->center(), a->radius(), a->startAng(), mid, a->refVec(), a->isClockWise());
                GcGeCircArc2d h2(a->center(), a->radius(), mid, a->endAng(), a->refVec(), a->isClockWise());
                body.point(10, a->startPoint());
                body.group(42, bulgeOf(h1));
                body.point(10, a->evalPoint(mid));
                body.group(42, bulgeOf(h2));
                count += 2;
            } else {
                body.point(10, a->startPoint());
                body.group(42, bulgeOf(*a));
                ++count;
            }
        }
        o.group(93, count);
        o.add(body.take());
        o.group(97, 0);
    } else {
        o.group(92, loop.flags & ~2);
        ListOut body;
        int count = 0;
        for (int i = 0; i < pieces.length(); ++i) {
            auto* c = static_cast<GcGeCurve2d*>(pieces[i]);
            if (c->gcType() == GcGe::kLineSeg2d) {
                auto* s = static_cast<GcGeLineSeg2d*>(c);
                body.group(72, 1);
                body.point(10, s->startPoint());
                body.point(11, s->endPoint());
                ++count;
            } else if (c->gcType() == GcGe::kCircArc2d) {
                // Works on a copy, since the reversal must not change the loop's own curve. The
                // original direction is kept in cw and written as group 73.
                GcGeCircArc2d a(*static_cast<GcGeCircArc2d*>(c));
                bool cw = a.isClockWise();
                if (cw)
                    a.gcReverseParam();
                double ref = a.refVec().angle();
                // The arc measures its angles from refVec, while the written ones are measured
                // from the x axis, so the direction of refVec is added.
                double s = a.startAng() + ref, e = a.endAng() + ref;
                if (cw) {
                    // Clockwise edges store their angles mirrored, with start and end exchanged so
                    // that they still increase. Subtracting from 4 pi rather than 2 pi leaves room
                    // for end angles beyond one turn. For example, 0 to pi/2 becomes 3.5 pi to 4
                    // pi, and the sweep stays pi/2.
                    double ns = 4 * M_PI - e, ne = 4 * M_PI - s;
                    s = ns, e = ne;
                }
                body.group(72, 2);
                body.point(10, a.center());
                body.group(40, a.radius());
                body.group(50, s);
                body.group(51, e);
                body.group(73, cw ? 0 : 1);
                ++count;
            } else {
                GcGeEllipArc2d e(*static_cast<GcGeEllipArc2d*>(c));
                bool cw = e.isClockWise();
                if (cw)
                    e.gcReverseParam();
                double M = e.majorRadius(), m = e.minorRadius();
                GcGeVector2d major = e.majorAxis();
                double axis = major.angle();
                double t = (e.startPoint() - e.center()).angle() - axis;
                double u = (e.endPoint() - e.center()).angle() - axis;
                // Makes the end angle larger than the start. On a closed ellipse where both angles
                // are equal this adds a full turn, so the edge covers the whole ellipse instead of
                // nothing.
                while (t >= u)
                    u += 2 * M_PI;
                double s0 = t, s1 = u;
                if (cw)
                    s0 = 4 * M_PI - u, s1 = 4 * M_PI - t;
                while (s0 >= 2 * M_PI)
                    s0 -= 2 * M_PI, s1 -= 2 * M_PI;
                if (M < m) {
                    major = e.minorAxis();
                    s0 -= M_PI / 2, s1 -= M_PI / 2;
                    std::swap(M, m);
                }
                // An edge without sweep is left out before count is raised, so group 93 still
                // matches the edges written.
                if (std::fabs(s1 - s0) < 1e-9)
                    continue;
                GcGeVector2d ax = major.normal() * M;
                body.group(72, 3);
                body.point(10, e.center());
                double v[3] = {ax.x, ax.y, 0};
                body.add(buildList(11, static_cast<const double*>(v), LIST_END));
                body.group(40, m / M);
                body.group(50, s0);
                body.group(51, s1);
                body.group(73, cw ? 0 : 1);
                ++count;
            }
        }
        o.group(93, count);
        o.add(body.take());
        o.group(97, 0);
    }
    deleteOwnedCurves(pieces, owned);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Builder

resbuf_16* entBuilder2D::header(const char* entityType) const {
    ListOut o;
    o.group(0, entityType);
    o.group(100, "AcDbEntity");
    if (paperSpace != 0) {
        o.group(67, paperSpace);
        o.group(410, hasLayout ? layout.c_str() : "");
    }
    o.group(8, layer.c_str());
    o.group(6, linetype.c_str());
    o.group(62, colour);
    o.group(370, lineweight);
    o.group(48, ltScale);
    return o.take();
}

const double* ringPoint2d(const GcGePoint2d& p) {
    return ringPoint3d(GcGeVector3d(p.x, p.y, 0));
}

// Copies the point into one of 32 shared slots and returns a pointer to it. Callers must not free
// the pointer or keep it for long: the slots are reused in turn, so the 33rd call overwrites the
// first point. ringPoint2d draws on the same slots.
const double* ringPoint3d(const GcGeVector3d& v) {
    int slot = ringCount < 32 ? ringCount : 0;
    ring[slot][0] = v.x, ring[slot][1] = v.y, ring[slot][2] = v.z;
    ringCount = slot + 1;
    return ring[slot];
}

// Copies only the first node with this code and returns null if there is none. The local copy has
// its next pointer cut, since copyResbufList would otherwise copy the rest of the source list too.
resbuf_16* rbCopyGroup(int code, const resbuf_16* list) {
    const resbuf_16* n = findGroup(list, code);
    if (!n)
        return nullptr;
    resbuf_16 one = *n;
    one.next = nullptr;
    return copyResbufList(&one);
}

// buffer must hold at least 16 characters: seven for the prefix, up to eight hex digits and the
// terminator. The counter starts at 0 and is written in hex, so the eleventh name ends in A. Names
// are distinct within one run, but nothing here compares them with names already in a drawing.
char* nextAnonBlockName(char* buffer) {
    std::snprintf(buffer, 16, "*UMSVX9%X", anonCounter++);
    return buffer;
}

// ---------------------------------------------------------------------------
// Writers

resbuf_16* entBuilder2D::line(const GcGeLineSeg2d& seg, const GcGeMatrix2d& m,
                              const resbuf_16* source) const {
    GcGeLineSeg2d s(seg);
    s.transformBy(m);
    ListOut o;
    o.add(header("LINE"));
    o.group(100, "AcDbLine");
    o.add(rbCopyGroup(39, source));
    o.point(10, s.startPoint());
    o.point(11, s.endPoint());
    o.add(rbCopyGroup(210, source));
    // A copy is needed because add takes its argument over. Passing xdataHead itself would give
    // the builder's own list away with the entity.
    o.add(copyResbufList(xdataHead));
    return o.take();
}

// ARC entities run counterclockwise, so a clockwise arc is reversed after the transform, which may
// itself have changed the direction. The normal is written as plain +z and not copied from the
// source.
resbuf_16* entBuilder2D::arc(const GcGeCircArc2d& arc, const GcGeMatrix2d& m, const resbuf_16* source) const {
    GcGeCircArc2d a(arc);
    a.transformBy(m);
    if (a.isClockWise())
        a.gcReverseParam();
    double ref = a.refVec().angle();
    // Turns angles relative to refVec into angles from the x axis. With refVec along +y, 0 to pi/2
    // becomes pi/2 to pi. A sweep of a full turn or more is written as CIRCLE, without the arc
    // subclass and its two angles.
    double start = ref + a.startAng(), end = ref + a.endAng();
    ListOut o;
    bool circle = end >= start + 2 * M_PI;
    o.add(header(circle ? "CIRCLE" : "ARC"));
    o.group(100, "AcDbCircle");
    o.add(rbCopyGroup(39, source));
    o.point(10, a.center());
    o.group(40, a.radius());
    o.point3(210, 0, 0, 1);
    if (!circle) {
        o.group(100, "AcDbArc");
        o.group(50, start);
        o.group(51, end);
    }
    o.add(copyResbufList(xdataHead));
    return o.take();
}

// Returns null if the ellipse has no sweep, so callers must expect to get no entity.
resbuf_16* entBuilder2D::ellipse(const GcGeEllipArc2d& ell, const GcGeMatrix2d& m,
                                 const resbuf_16* source) const {
    GcGeEllipArc2d e(ell);
    e.transformBy(m);
    // The source's normal is copied below. If it points down, the parameter runs the other way
    // round seen from above, so the geometry is mirrored about the major axis to make up for it.
    // This must come before the direction check, because mirroring turns the direction round.
    if (mirroredSource(source))
        e.transformBy(GcGeMatrix2d::mirroring(e.center(), e.majorAxis()));
    if (e.isClockWise())
        e.gcReverseParam();
    double s = e.startAng(), t = e.endAng();
    GcGeVector2d major = e.majorAxis(), minor = e.minorAxis();
    double R = e.majorRadius(), r = e.minorRadius();
    while (s >= 2 * M_PI)
        s -= 2 * M_PI, t -= 2 * M_PI;
    // Group 40 is the ratio of minor to major radius and must not exceed 1, so the axes change
    // places if the radii are the wrong way round. Radii 2 and 5 give a ratio of 0.4 along the
    // former minor axis.
    if (R < r) {
        // The point at t is the point at t - pi/2 of the ellipse with swapped axes.
        std::swap(R, r);
        GcGeVector2d oldMajor = major;
        major = minor;
        minor = -oldMajor;
        s -= M_PI / 2, t -= M_PI / 2;
    }
    // The quarter turn above can push the start below zero. A range of 0 to pi becomes -pi/2 to
    // pi/2 and ends up here as 3 pi/2 to 5 pi/2, with the sweep unchanged.
    while (s < 0)
        s += 2 * M_PI, t += 2 * M_PI;
    if (std::fabs(s - t) < 1e-9)
        return nullptr;
    ListOut o;
    o.add(header("ELLIPSE"));
    o.group(100, "AcDbEllipse");
    o.point(10, e.center());
    GcGeVector2d axis = major.normal(GcGeContext::gTol) * R;
    o.point3(11, axis.x, axis.y, 0);
    o.add(rbCopyGroup(210, source));
    o.group(40, r / R);
    o.group(41, s);
    o.group(42, t);
    o.add(copyResbufList(xdataHead));
    return o.take();
}

resbuf_16* entBuilder2D::ray(const GcGeRay2d& ray, const GcGeMatrix2d& m) const {
    GcGeRay2d r(ray);
    r.transformBy(m);
    GcGeInterval iv(1e-12);
    r.getInterval(iv);
    GcGePoint2d base;
    GcGeVector2d dir;
    // A ray may be bounded at either end of its parameter range. The base is the bounded end, and
    // the direction is found by stepping one parameter unit into the ray: down from an upper
    // bound, up from a lower one.
    if (iv.isBoundedAbove()) {
        base = r.evalPoint(iv.upperBound());
        dir = r.evalPoint(iv.upperBound() - 1) - base;
    } else {
        base = r.evalPoint(iv.lowerBound());
        dir = r.evalPoint(iv.lowerBound() + 1) - base;
    }
    ListOut o;
    o.add(header("RAY"));
    o.group(100, "AcDbRay");
    o.point(10, base);
    o.point3(11, dir.x, dir.y, 0);
    o.add(copyResbufList(xdataHead));
    return o.take();
}

resbuf_16* entBuilder2D::xline(const GcGeLine2d& line, const GcGeMatrix2d& m) const {
    GcGeLine2d l(line);
    l.transformBy(m);
    ListOut o;
    o.add(header("XLINE"));
    o.group(100, "AcDbXline");
    o.point(10, l.pointOnLine());
    o.point3(11, l.direction().x, l.direction().y, 0);
    o.add(copyResbufList(xdataHead));
    return o.take();
}

// Each line or arc contributes the vertex at its start, and the end point of the last one closes
// the list. Returns null if there are no pieces or none of them is a line or arc.
resbuf_16* entBuilder2D::polyline(const GcGeCompositeCurve2d& comp, const GcGeMatrix2d& m,
                                  const resbuf_16* source, double w1, double w2, double w0) const {
    GcGeCompositeCurve2d c(comp);
    c.transformBy(m);
    GcGeVoidPointerArray pieces;
    c.getCurveList(pieces);
    if (pieces.isEmpty())
        return nullptr;
    struct Vertex {
        GcGePoint2d p;
        bool arc;
        double bulge;
        double sw, ew; // start and end width groups (40, 41)
        bool widths;
        int piece; // the piece that wrote it
    };
    std::vector<Vertex> vs;
    GcGePoint2d last;
    bool any = false;
    for (int i = 0; i < pieces.length(); ++i) {
        auto* pc = static_cast<GcGeCurve2d*>(pieces[i]);
        auto widthsFor = [&](bool isArc, double from, double to) {
            if (w0 != 0)
                return std::pair<double, double>(w0, w0);
            if (w1 != 0 || w2 != 0)
                return isArc ? std::pair<double, double>(from, to) : std::pair<double, double>(w2 / 2, w2);
            return std::pair<double, double>(0, 0);
        };
        // If all three widths are zero, groups 40 and 41 are left out altogether. A nonzero w0
        // overrides the other two and gives a constant width.
        bool wide = w0 != 0 || w1 != 0 || w2 != 0;
        if (pc->gcType() == GcGe::kLineSeg2d) {
            auto* s = static_cast<GcGeLineSeg2d*>(pc);
            auto w = widthsFor(false, w1, w2);
            vs.push_back({s->startPoint(), false, 0, w.first, w.second, wide, i});
            last = s->endPoint();
            any = true;
        } else if (pc->gcType() == GcGe::kCircArc2d) {
            auto* a = static_cast<GcGeCircArc2d*>(pc);
            GcGePoint2d mid = a->evalPoint((a->startAng() + a->endAng()) / 2);
            if (a->startPoint().isEqualTo(a->endPoint(), defaultTol) &&
                !mid.isEqualTo(a->startPoint(), defaultTol)) {
                double t = (a->startAng() + a->endAng()) / 2;
                GcGeCircArc2d h1(a->center(), a->radius(), a->startAng(), t, a->refVec(), a->isClockWise());
                GcGeCircArc2d h2(a->center(), a->radius(), t, a->endAng(), a->refVec(), a->isClockWise());
                // The halves of a full circle share the width at their joint. With w1 = 0 and w2 =
                // 4 they run from 0 to 2 and from 2 to 4.
                auto wa = widthsFor(true, w1, w2 / 2), wb = widthsFor(true, w2 / 2, w2);
                vs.push_back({a->startPoint(), true, bulgeOf(h1), wa.first, wa.second, wide, i});
                vs.push_back({mid, true, bulgeOf(h2), wb.first, wb.second, wide, i});
            } else {
                auto w = widthsFor(true, w1, w2);
                vs.push_back({a->startPoint(), true, bulgeOf(*a), w.first, w.second, wide, i});
            }
            last = a->endPoint();
            any = true;
        }
        // Pieces of other kinds write no vertex, and so are not counted either.
    }
    if (!any)
        return nullptr;
    // A there-and-back pair (the second piece retraces the first) is written as its first piece.
    if (pieces.length() == 2) {
        auto* p1 = static_cast<GcGeCurve2d*>(pieces[0]);
        auto* p2 = static_cast<GcGeCurve2d*>(pieces[1]);
        GcGePoint2d s1, e2, e1;
        GcGeInterval iv;
        p2->getInterval(iv);
        // Matching ends are not enough, as two half circles forming a circle also meet that way.
        // The middle of the second piece must lie on the first as well. A line from (0,0) to (4,0)
        // and back passes, since (2,0) is on it.
        if (p1->gcType() == p2->gcType() && p1->hasStartPoint(s1) && p2->hasEndPoint(e2) &&
            e2.isEqualTo(s1, defaultTol) &&
            p1->isOn(p2->evalPoint((iv.lowerBound() + iv.upperBound()) / 2), defaultTol)) {
            // Vertices are removed by piece number because a full circle wrote two of them. The
            // end point then goes back to the end of the first piece.
            while (!vs.empty() && vs.back().piece == 1)
                vs.pop_back();
            p1->hasEndPoint(e1);
            last = e1;
        }
    }
    ListOut o;
    o.add(header("LWPOLYLINE"));
    o.group(100, "AcDbPolyline");
    // One more than the collected vertices, for the end point written after the loop. Three
    // segments give four vertices. Since group 70 marks the polyline as open, a closed outline
    // simply repeats its first point there.
    o.group(90, static_cast<int>(vs.size() + 1));
    o.group(70, 0);
    o.add(rbCopyGroup(43, source));
    o.add(rbCopyGroup(38, source));
    o.add(rbCopyGroup(39, source));
    for (auto& v : vs) {
        o.point(10, v.p);
        if (v.widths) {
            o.group(40, v.sw);
            o.group(41, v.ew);
        }
        if (v.arc)
            o.group(42, v.bulge);
    }
    o.point(10, last);
    o.point3(210, 0, 0, 1);
    o.add(copyResbufList(xdataHead));
    return o.take();
}

resbuf_16* entBuilder2D::point(const GcGePoint2d& p, const GcGeMatrix2d& m, const resbuf_16* source) const {
    GcGePoint2d q(p);
    q.transformBy(m);
    ListOut o;
    o.add(header("POINT"));
    o.group(100, "AcDbPoint");
    o.point(10, q);
    o.add(rbCopyGroup(39, source));
    o.add(rbCopyGroup(210, source));
    o.add(rbCopyGroup(50, source));
    o.add(copyResbufList(xdataHead));
    return o.take();
}

// There is no matrix here, unlike in the curve writers: position, scale and rotation are written
// as given and must already be in their final coordinates.
resbuf_16* entBuilder2D::insert(const GcGePoint2d& at, const char* blockName, const GcGeScale3d& scale,
                                double rotation, const resbuf_16* source, bool attributesFollow) const {
    ListOut o;
    o.add(header("INSERT"));
    o.group(100, "AcDbBlockReference");
    o.group(66, attributesFollow ? 1 : 0);
    o.add(rbCopyGroup(66, source));
    o.group(2, blockName ? blockName : "");
    o.point(10, at);
    o.group(41, scale.sx);
    o.group(42, scale.sy);
    o.group(43, scale.sz);
    o.group(50, rotation);
    o.add(rbCopyGroup(210, source));
    o.add(copyResbufList(xdataHead));
    return o.take();
}

// Uses a default builder, so the layer, colour and other settings of the builder in use do not
// carry over.
resbuf_16* entBuilder2D::seqend() {
    return entBuilder2D().header("SEQEND");
}

resbuf_16* entBuilder2D::text(const GcGePoint2d& at, double height, const char* text, double rotation,
                              double widthFactor, double oblique, const char* style, int generation,
                              int hJust, const GcGePoint2d& align, int vJust) const {
    ListOut o;
    o.add(header("TEXT"));
    o.group(100, "AcDbText");
    o.point(10, at);
    o.group(40, height);
    o.group(1, text ? text : "");
    o.group(50, rotation);
    o.group(41, widthFactor);
    o.group(51, oblique);
    o.group(7, style ? style : "");
    o.group(71, generation);
    o.group(72, hJust);
    o.point(11, align);
    // TEXT carries this subclass marker twice, and the vertical justification, group 73, belongs
    // after the second one.
    o.group(100, "AcDbText");
    o.group(73, vJust);
    o.add(copyResbufList(xdataHead));
    return o.take();
}

// Writes a centred, middle-aligned attribute (72 = 1, 74 = 2), so align is the point that places
// the text. The tag in group 2 has to stay the same as the one attdef writes, since it links value
// and definition.
resbuf_16* entBuilder2D::attrib(const GcGePoint2d& at, double height, const char* value, double rotation,
                                double widthFactor, double oblique, const char* style,
                                const GcGePoint2d& align) const {
    ListOut o;
    o.add(header("ATTRIB"));
    o.group(100, "AcDbText");
    o.point(10, at);
    o.group(40, height);
    o.group(1, value ? value : "");
    o.group(50, rotation);
    o.group(41, widthFactor);
    o.group(51, oblique);
    o.group(7, style ? style : "");
    o.group(71, 0);
    o.group(72, 1);
    o.point(11, align);
    o.group(100, "AcDbAttribute");
    o.group(2, "OZN");
    o.group(70, 8);
    o.group(73, 0);
    o.group(74, 2);
    o.add(copyResbufList(xdataHead));
    return o.take();
}

// The counterpart of attrib, with the same alignment and tag but an empty default value. Change
// the two together.
resbuf_16* entBuilder2D::attdef(const GcGePoint2d& at, double height, double rotation, double widthFactor,
                                double oblique, const char* style, const GcGePoint2d& align) const {
    ListOut o;
    o.add(header("ATTDEF"));
    o.group(100, "AcDbText");
    o.point(10, at);
    o.group(40, height);
    o.group(1, "");
    o.group(50, rotation);
    o.group(41, widthFactor);
    o.group(51, oblique);
    o.group(7, style ? style : "");
    o.group(71, 0);
    o.group(72, 1);
    o.point(11, align);
    o.group(100, "AcDbAttributeDefinition");
    o.group(3, "OZN");
    o.group(2, "OZN");
    o.group(70, 0);
    o.group(74, 2);
    o.add(copyResbufList(xdataHead));
    return o.take();
}

resbuf_16* entBuilder2D::image(const GcGePoint2d& origin, const GcGeVector2d& u, const GcGeVector2d& v,
                               const GcGeVector2d& size, const GcGeCurve2d& clip, const resbuf_16* source,
                               const char* entityType, const char* subclass) const {
    GcGeMatrix2d toPixel = imagePixelMatrix(origin, u, v, size).inverse();
    GcGeVector2d unit = GcGeVector2d::kXAxis;
    // Pixels per drawing unit, measured along the x axis. It is used only to choose how finely
    // curved clip pieces are sampled.
    double perUnit = unit.transformBy(toPixel).length();
    std::vector<GcGePoint2d> pts;
    GcGeVoidPointerArray pieces;
    GcGeIntArray owned;
    if (explodeCurve(clip, pieces, owned)) {
        for (int i = 0; i < pieces.length(); ++i) {
            auto* pc = static_cast<GcGeCurve2d*>(pieces[i]);
            if (pc->gcType() == GcGe::kLineSeg2d) {
                pts.push_back(static_cast<GcGeLineSeg2d*>(pc)->startPoint());
                continue;
            }
            GcGeInterval iv;
            pc->getInterval(iv);
            double len = pc->length(iv.lowerBound(), iv.upperBound(), GcGeContext::gTol.equalPoint());
            // About one sample per 10 pixels, within 3 to 100. A length of 5 at 40 pixels per unit
            // is 200 pixels and gives 20 samples, while 20 pixels would give 2 and is raised to 3.
            int n = std::clamp(static_cast<int>(len * perUnit / 10), 3, 100);
            GcGePoint2dArray samples;
            pc->getSamplePoints(n, samples);
            // The last sample is dropped because the next piece begins at that point and adds it
            // itself.
            for (int k = 0; k + 1 < samples.length(); ++k)
                pts.push_back(samples[k]);
        }
        deleteOwnedCurves(pieces, owned);
    }
    for (auto& p : pts)
        p.transformBy(toPixel);
    const resbuf_16* flags = findGroup(source, 70);
    // Bit 4 turns clipping on and is set whatever the source says, so source flags of 3 become 7.
    // Without a source the image is also shown, both aligned and unaligned with the screen.
    int display = flags ? (static_cast<int16_t>(flags->value.i32) | 4) : 7;
    ListOut o;
    o.add(header(entityType));
    o.group(100, subclass);
    o.point(10, origin);
    o.point3(11, u.x, u.y, 0);
    o.point3(12, v.x, v.y, 0);
    o.point3(13, size.x, size.y, 0);
    o.add(rbCopyGroup(340, source));
    o.group(70, display);
    o.group(280, 1);
    o.add(rbCopyGroup(281, source));
    o.add(rbCopyGroup(282, source));
    o.add(rbCopyGroup(283, source));
    o.group(71, 2);
    // The extra one is the first point, repeated at the end to close the clip polygon. A
    // four-sided outline is written with five points.
    o.group(91, static_cast<int>(pts.size() + 1));
    for (auto& p : pts)
        o.point(14, p);
    if (!pts.empty())
        o.point(14, pts.front());
    o.add(copyResbufList(xdataHead));
    return o.take();
}

// Builds a template for a solid fill and lets the other overload write the hatch from it. The
// template's groups 91, 92, 72 and 73 only give it the expected layout; that overload replaces
// them with the real loop. Returns null if the boundary is open.
resbuf_16* entBuilder2D::hatch(const GcGeCompositeCurve2d& boundary) const {
    if (!boundary.isClosed(toleranceAt(coordinateMagnitude(boundary))))
        return nullptr;
    ListOut t;
    t.add(header("HATCH"));
    t.group(100, "AcDbHatch");
    t.point3(10, 0, 0, 0);
    t.point3(210, 0, 0, 1);
    t.group(2, "SOLID");
    t.group(70, 1);
    t.group(71, 0);
    t.group(91, 1);
    t.group(92, 7);
    t.group(72, 1);
    t.group(73, 1);
    t.group(75, 2);
    t.group(76, 1);
    t.group(98, 1);
    t.point3(10, 0, 0, 0);
    t.group(450, 0);
    t.group(451, 0);
    t.group(460, 0.0);
    t.group(461, 0.0);
    t.group(452, 0);
    t.group(462, 0.0);
    t.group(453, 0);
    t.group(470, "LINEAR");
    resbuf_16* templ = t.take();
    std::vector<hatchLoop> loops(1);
    loops[0].curve = boundary;
    loops[0].flags = 1;
    resbuf_16* written = hatch(loops, templ);
    // The written hatch holds copies only, so the template can go, whether or not writing
    // succeeded.
    freeResbufList(templ);
    return written;
}

// Rewrites a hatch with new loops while keeping the pattern data of source. It walks source once:
// selected groups from the first 10 up to 91 are copied, the old loops are skipped, and the rest
// from 75 or 76 on is copied to the end. Layer and colour come from the builder. One loop that
// can't be written makes the whole result null.
resbuf_16* entBuilder2D::hatch(const std::vector<hatchLoop>& loops, const resbuf_16* source) const {
    ListOut o;
    o.add(header("HATCH"));
    o.group(100, "AcDbHatch");
    const resbuf_16* n = source;
    while (n && n->code != 10)
        n = n->next;
    for (; n && n->code != 91; n = n->next)
        if (n->code == 10 || n->code == 210 || n->code == 2 || n->code == 63 || n->code == 70 ||
            n->code == 71) {
            resbuf_16 one = *n;
            one.next = nullptr;
            o.add(copyResbufList(&one));
        }
    o.group(91, static_cast<int>(loops.size()));
    for (auto& l : loops)
        if (!writeHatchLoop(l, o))
            return nullptr;
    for (; n && n->code != 75 && n->code != 76; n = n->next) {
    }
    if (n)
        o.add(copyResbufList(n));
    return o.take();
}

// Accepts only closed outlines of three or four straight segments and returns null for others.
resbuf_16* entBuilder2D::solid(const GcGeCompositeCurve2d& outline, const GcGeMatrix2d& m) const {
    if (!outline.isClosed(toleranceAt(coordinateMagnitude(outline))))
        return nullptr;
    GcGeCompositeCurve2d c(outline);
    c.transformBy(m);
    if (c.numCurves() < 3 || c.numCurves() > 4)
        return nullptr;
    GcGePoint2d p[4];
    for (int i = 0; i < c.numCurves(); ++i) {
        if (c.curveAt(i)->gcType() != GcGe::kLineSeg2d)
            return nullptr;
        p[i] = static_cast<const GcGeLineSeg2d*>(c.curveAt(i))->startPoint();
    }
    // A triangle repeats its third corner as the fourth.
    if (c.numCurves() == 3)
        p[3] = p[2];
    ListOut o;
    o.add(header("SOLID"));
    o.group(100, "AcDbTrace");
    o.point(10, p[0]);
    o.point(11, p[1]);
    // SOLID stores its last two corners crosswise, so p[3] goes before p[2]. The square (0,0),
    // (1,0), (1,1), (0,1) is written with (0,1) in group 12 and (1,1) in group 13; in outline
    // order it would be drawn as a bow tie.
    o.point(12, p[3]);
    o.point(13, p[2]);
    o.add(copyResbufList(xdataHead));
    return o.take();
}
