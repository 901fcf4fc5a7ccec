// Entity list readers.
#include "Library16/entities/readers.h"

#include "Library16/geometry/curve_ops.h"

#include <cstring>
#include <strings.h>

namespace {

// Turns entity lists, chains of nodes holding a group code and a value, into 2D geometry and
// common properties. A reader checks the entity type in group 0, fetches the groups it needs,
// builds the geometry and calls common last, so a failed read leaves the builder as it was.
// readCurve2D picks one of these readers by type and runs it without a builder. readHatch2D walks
// its list with a Cursor instead, because the same codes recur in every boundary path and their
// meaning depends on their order. The default tolerance here decides when two points coincide.
const GcGeTol readerTol;

bool isType(const resbuf_16* list, const char* name) {
    const char* t = entityTypeOf(list);
    return t && strcasecmp(t, name) == 0;
}

// Tests just the sign of the extrusion's Z, so a missing group 210 counts as +Z and a tilted
// extrusion is not treated specially.
bool mirrored(const resbuf_16* list) {
    const resbuf_16* n = findGroup(list, 210);
    return n && n->value.point[2] < 0;
}

// Mirroring in the Y axis: how an entity drawn with its extrusion along -Z lies in the drawing's plane.
const GcGeMatrix2d& mirrorY() {
    static const GcGeMatrix2d m = GcGeMatrix2d::mirroring(GcGePoint2d::kOrigin, GcGeVector2d::kYAxis);
    return m;
}

double realOr(const resbuf_16* list, int code, double fallback) {
    const resbuf_16* n = findGroup(list, code);
    return n ? n->value.real : fallback;
}

// Keeps the low 16 bits of the value and their sign, so a field holding 65535 reads as -1. Other
// 16-bit groups in these readers are cast in the same way.
int shortOr(const resbuf_16* list, int code, int fallback) {
    const resbuf_16* n = findGroup(list, code);
    return n ? static_cast<int16_t>(n->value.i32) : fallback;
}

// The builder is optional: readCurve2D passes null when it wants the geometry alone.
void common(EntProps2D* b, const resbuf_16* list) {
    if (b)
        b->readCommon(list);
}

// A cursor over a list that refuses to run past its end.
struct Cursor {
    const resbuf_16* n;
    bool is(int code) const { return n && n->code == code; }
    // Steps forward only when the current node has the wanted code. Otherwise it returns null and
    // stays put, so an optional group can be taken without a check and a required one is tested by
    // its result.
    const resbuf_16* take(int code) {
        if (!is(code))
            return nullptr;
        const resbuf_16* r = n;
        n = n->next;
        return r;
    }
};

// Builds a hatch's elliptical edge. The list gives angles as seen from the centre, while the arc
// class wants ellipse parameters, and the two differ off the axes: with ratio 0.5, a direction of
// 45 degrees has parameter atan(1 / 0.5), about 63.4 degrees.
GcGeCurve2d* ellipseEdge(const GcGePoint2d& c, const GcGeVector2d& a, double ratio, double s, double e,
                         bool ccw) {
    // A clockwise edge is built counterclockwise and reversed at the end. An edge from 30 to 90
    // degrees clockwise has its ends swapped and negated, giving directions -90 to -30; the
    // reversal then makes it start at -30 again.
    if (!ccw)
        std::swap(s, e);
    GcGeEllipArc2d full(c, a, a.perpVector(), a.length(), a.length() * ratio);
    // Finds the parameter by shooting a ray from the centre at the given angle from the major axis
    // and asking the full ellipse for the parameter of the hit.
    auto param = [&](double angle) {
        GcGeVector2d d = a;
        d.rotateBy(ccw ? angle : -angle);
        GcGeRay2d ray(c, d);
        GcGeCurveCurveInt2d x(ray, full, readerTol);
        return x.numIntPoints() > 0 ? full.paramOf(x.intPoint(0)) : angle;
    };
    s = param(s);
    e = param(e);
    // The end must lie past the start. Parameters 5 and 1 become 5 and about 7.28, and equal ones
    // become a full turn.
    while (s >= e)
        e += 2 * M_PI;
    // Both ends move together, which brings the start below a full turn without changing the
    // sweep.
    while (s >= 2 * M_PI)
        s -= 2 * M_PI, e -= 2 * M_PI;
    auto* arc = new GcGeEllipArc2d(c, a, a.perpVector(), a.length(), a.length() * ratio, s, e);
    if (!ccw)
        arc->gcReverseParam();
    return arc;
}

// Reads one boundary path and leaves the cursor on the group after it, where the next path has to
// begin. The groups must come in the expected order. The curves built so far are deleted when a
// later group turns out to be missing.
bool readHatchLoop(Cursor& cur, hatchLoop& loop) {
    GcGeVoidPointerArray curves;
    auto fail = [&] {
        deleteCurves(curves);
        return false;
    };
    const resbuf_16* flags = cur.take(92);
    if (!flags)
        return false;
    loop.flags = flags->value.i32;
    // Bit 2 marks a polyline path, stored as vertices with bulges. Without it the path is a
    // counted series of separate edges.
    if (loop.flags & 2) {
        // Taken only to get past it: a bulge is recognised below by its own group 42, whatever
        // this flag says.
        cur.take(72);
        const resbuf_16* closed = cur.take(73);
        const resbuf_16* count = cur.take(93);
        if (!closed || !count)
            return fail();
        int n = count->value.i32;
        std::vector<GcGePoint2d> pts;
        std::vector<double> bulges;
        // Stops at the announced count even if another group 10 follows, since that would belong
        // to something else. Too few vertices, or none, fail the path.
        while (cur.is(10) && static_cast<int>(pts.size()) < n) {
            pts.push_back(rbPoint2d(cur.take(10)));
            const resbuf_16* b = cur.take(42);
            bulges.push_back(b ? b->value.real : 0);
        }
        if (pts.empty() || static_cast<int>(pts.size()) < n)
            return fail();
        // The last real vertex's bulge shapes the closing segment. The zero added for the repeated
        // first point merely keeps the two arrays equally long.
        if (static_cast<int16_t>(closed->value.i32)) {
            pts.push_back(pts.front());
            bulges.push_back(0);
        }
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            // Only an exact zero gives a straight piece here, whereas readPolyline2D also flattens
            // tiny bulges.
            if (bulges[i] == 0)
                curves.append(new GcGeLineSeg2d(pts[i], pts[i + 1]));
            else
                curves.append(new GcGeCircArc2d(pts[i], pts[i + 1], bulges[i]));
        }
    } else {
        const resbuf_16* count = cur.take(93);
        if (!count)
            return fail();
        for (int i = 0; i < count->value.i32; ++i) {
            const resbuf_16* kind = cur.take(72);
            if (!kind)
                return fail();
            int k = static_cast<int16_t>(kind->value.i32);
            if (k == 1) {
                // Each take depends on the one before it, so testing the last pointer proves that
                // the whole group sequence was there.
                const resbuf_16 *a = cur.take(10), *b = a ? cur.take(11) : nullptr;
                if (!b)
                    return fail();
                curves.append(new GcGeLineSeg2d(rbPoint2d(a), rbPoint2d(b)));
            } else if (k == 2) {
                const resbuf_16 *c = cur.take(10), *r = c ? cur.take(40) : nullptr,
                                *s = r ? cur.take(50) : nullptr, *e = s ? cur.take(51) : nullptr,
                                *ccw = e ? cur.take(73) : nullptr;
                if (!ccw)
                    return fail();
                // Group 73 is nonzero for counterclockwise, but the constructor's last argument
                // asks for clockwise, hence the comparison with zero.
                curves.append(new GcGeCircArc2d(rbPoint2d(c), r->value.real, s->value.real, e->value.real,
                                                GcGeVector2d::kXAxis,
                                                static_cast<int16_t>(ccw->value.i32) == 0));
            } else if (k == 3) {
                const resbuf_16 *c = cur.take(10), *a = c ? cur.take(11) : nullptr,
                                *r = a ? cur.take(40) : nullptr, *s = r ? cur.take(50) : nullptr,
                                *e = s ? cur.take(51) : nullptr, *ccw = e ? cur.take(73) : nullptr;
                if (!ccw)
                    return fail();
                curves.append(ellipseEdge(rbPoint2d(c), rbVector2d(a), r->value.real, s->value.real,
                                          e->value.real, static_cast<int16_t>(ccw->value.i32) != 0));
            } else {
                // The number of groups in an unknown edge kind is not known, so the cursor could
                // not be moved past it. A spline edge, kind 4 in DXF, ends here and fails the
                // whole hatch.
                return fail();
            }
        }
    }
    // The references to source objects are not kept, but they must be consumed, or the next path
    // would find a group 330 where it expects its group 92.
    if (const resbuf_16* sources = cur.take(97)) {
        for (int i = 0; i < sources->value.i32; ++i)
            if (!cur.take(330))
                return fail();
    }
    if (curves.isEmpty())
        return false;
    loop.curve.setCurveList(curves);
    return true;
}

// Two straight edges that close on themselves run out and back along the same line and enclose no
// area. Two edges of which one is an arc can enclose some, so such a path is kept.
bool isDegenerateLoop(const hatchLoop& l) {
    int n = l.curve.numCurves();
    if (n == 0)
        return true;
    return n == 2 && l.curve.curveAt(0)->gcType() == GcGe::kLineSeg2d &&
           l.curve.curveAt(1)->gcType() == GcGe::kLineSeg2d && l.curve.isClosed(GcGeContext::gTol);
}

} // namespace

// readCommon does not start from these defaults. When one object is reused for several entities,
// call this in between, or a layer or colour absent from the next list carries over from the
// previous one.
void EntProps2D::reset() {
    layer = "0";
    linetype = "BYLAYER";
    colour = 256;
    lineweight = -1;
    ltScale = 1.0;
    paperSpace = 0;
    hasLayout = false;
    layout.clear();
    xdataHead = nullptr;
}

// A null list changes nothing at all, not even the fields that are otherwise cleared when their
// group is absent.
void EntProps2D::readCommon(const resbuf_16* list) {
    if (!list)
        return;
    if (auto* n = findGroup(list, 8); n && n->value.text)
        layer = n->value.text;
    if (auto* n = findGroup(list, 6); n && n->value.text)
        linetype = n->value.text;
    if (auto* n = findGroup(list, 62))
        colour = static_cast<int16_t>(n->value.i32);
    if (auto* n = findGroup(list, 370))
        lineweight = static_cast<int16_t>(n->value.i32);
    if (auto* n = findGroup(list, 48))
        ltScale = n->value.real;
    auto* ps = findGroup(list, 67);
    paperSpace = ps ? static_cast<int16_t>(ps->value.i32) : 0;
    auto* lo = findGroup(list, 410);
    // A layout name counts only in paper space. A list with group 410 but with group 67 zero or
    // absent leaves the layout empty.
    hasLayout = paperSpace != 0 && lo && lo->value.text;
    layout = hasLayout ? lo->value.text : "";
    // A list without extended data clears the pointer: it must never keep
    // pointing into a list that its owner has since given up.
    xdataHead = nullptr;
    // Extended data uses codes from 1000 up and closes an entity list, so the first such node is
    // the head of all of it.
    for (const resbuf_16* n = list; n; n = n->next)
        if (n->code >= 1000) {
            xdataHead = const_cast<resbuf_16*>(n);
            break;
        }
}

GcGePoint2d rbPoint2d(const resbuf_16* node) {
    return {node->value.point[0], node->value.point[1]};
}

GcGeVector2d rbVector2d(const resbuf_16* node) {
    return {node->value.point[0], node->value.point[1]};
}

// Image rows run downward while v points up, so the pixel axes are mapped to u and -v and the
// result is shifted by the image's full height along v. The factor added last acts first: pixel
// (-0.5, -0.5) moves to (0, 0), then to origin, then to origin + v * size.y, the top left corner.
// The opposite corner (w - 0.5, h - 0.5) lands on origin + u * w.
GcGeMatrix2d imagePixelMatrix(const GcGePoint2d& origin, const GcGeVector2d& u, const GcGeVector2d& v,
                              const GcGeVector2d& size) {
    GcGeMatrix2d m;
    m.postMultBy(GcGeMatrix2d::translation(v * size.y));
    m.postMultBy(GcGeMatrix2d::alignCoordSys(GcGePoint2d::kOrigin, GcGeVector2d::kXAxis, GcGeVector2d::kYAxis,
                                             origin, u, -v));
    m.postMultBy(GcGeMatrix2d::translation({0.5, 0.5}));
    return m;
}

const char* entityTypeOf(const resbuf_16* list) {
    const resbuf_16* n = findGroup(list, 0);
    return n ? n->value.text : nullptr;
}

bool readLine2D(GcGeLineSeg2d& seg, const resbuf_16* list, EntProps2D* builder, int) {
    if (!isType(list, "LINE"))
        return false;
    const resbuf_16 *a = findGroup(list, 10), *b = findGroup(list, 11);
    // Compared in the plane, so a line that runs straight along Z has no length here and is
    // refused.
    if (!a || !b || rbPoint2d(a).isEqualTo(rbPoint2d(b), readerTol))
        return false;
    seg.set(rbPoint2d(a), rbPoint2d(b));
    common(builder, list);
    return true;
}

bool readArc2D(GcGeCircArc2d& arc, const resbuf_16* list, EntProps2D* builder) {
    const char* t = entityTypeOf(list);
    if (!t || (std::strcmp(t, "ARC") != 0 && std::strcmp(t, "CIRCLE") != 0))
        return false;
    const resbuf_16 *c = findGroup(list, 10), *r = findGroup(list, 40);
    if (!c || !r)
        return false;
    // A circle has no angle groups and gets the defaults, a full turn from 0.
    arc.set(rbPoint2d(c), r->value.real, realOr(list, 50, 0), realOr(list, 51, 2 * M_PI));
    // Centre and angles are stored in the entity's own coordinate system. With the extrusion along
    // -Z, a centre at (5, 2) really lies at (-5, 2), and a start at 0 degrees moves to 180.
    if (mirrored(list))
        arc.transformBy(mirrorY());
    common(builder, list);
    return true;
}

// Collects vertices and bulges, drops points that coincide with their successor, then makes one
// line or arc per remaining segment. The output is set after the last check, so a false result
// leaves it unchanged.
bool readPolyline2D(GcGeCompositeCurve2d& c, const resbuf_16* list, EntProps2D* builder) {
    if (!isType(list, "LWPOLYLINE"))
        return false;
    const resbuf_16* count = findGroup(list, 90);
    if (!count)
        return false;
    int n = count->value.i32;
    bool closed = shortOr(list, 70, 0) & 1;
    std::vector<GcGePoint2d> pts;
    std::vector<double> bulges;
    const resbuf_16* at = list;
    // Vertices are found by scanning for group 10, and other groups between them, such as widths,
    // are skipped. A list with fewer vertices than group 90 announces is refused; surplus ones are
    // ignored.
    for (int i = 0; i < n; ++i) {
        while (at && at->code != 10)
            at = at->next;
        if (!at)
            return false;
        pts.push_back(rbPoint2d(at));
        double bulge = 0;
        const resbuf_16* next = at->next;
        // The search for a bulge stops at the next group 10, so a vertex without one gets 0 and
        // does not borrow its successor's.
        while (next && next->code != 10 && next->code != 42)
            next = next->next;
        if (next && next->code == 42) {
            bulge = next->value.real;
            next = next->next;
        }
        bulges.push_back(bulge);
        at = next;
    }
    // Done before duplicates are removed, so that a closed polyline which already repeats its
    // first point does not end in a segment of no length.
    if (closed && !pts.empty()) {
        pts.push_back(pts.front());
        bulges.push_back(0);
    }
    for (size_t i = 0; i + 1 < pts.size();) {
        if (pts[i].isEqualTo(pts[i + 1], readerTol)) {
            // The earlier point goes together with its bulge, which described the vanished
            // segment. For A with bulge 0.5, A again with bulge 0, then B, a straight segment from
            // A to B remains. The index stays, because the survivor must be compared with its new
            // neighbour.
            pts.erase(pts.begin() + static_cast<long>(i));
            bulges.erase(bulges.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    if (pts.size() < 2)
        return false;
    GcGeVoidPointerArray pieces;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        // A tiny bulge would give an arc of enormous radius: over a chord of 10, a bulge of 1e-7
        // means a radius of about 25 million.
        if (std::fabs(bulges[i]) < 1.1920928955078125e-07)
            pieces.append(new GcGeLineSeg2d(pts[i], pts[i + 1]));
        else
            pieces.append(new GcGeCircArc2d(pts[i], pts[i + 1], bulges[i]));
    }
    c.setCurveList(pieces);
    if (mirrored(list))
        c.transformBy(mirrorY());
    common(builder, list);
    return true;
}

// Centre and major axis are stored in world coordinates, unlike an arc's, so an extrusion along -Z
// must not mirror them. It only turns the minor axis round, which reverses the sweep: with major
// axis (2, 0), parameter pi / 2 lies below the centre instead of above.
bool readEllipse2D(GcGeEllipArc2d& e, const resbuf_16* list, EntProps2D* builder) {
    if (!isType(list, "ELLIPSE"))
        return false;
    const resbuf_16 *c = findGroup(list, 10), *a = findGroup(list, 11), *r = findGroup(list, 40);
    if (!c || !a || !r)
        return false;
    GcGeVector2d major = rbVector2d(a);
    GcGeVector2d minor = major.perpVector();
    if (mirrored(list))
        minor.negate();
    double R = major.length();
    e.set(rbPoint2d(c), major, minor, R, R * r->value.real, realOr(list, 41, 0), realOr(list, 42, 2 * M_PI));
    common(builder, list);
    return true;
}

// Group 11 is a direction, not a second point, and is passed on as such. readXline2D reads the
// same two groups for a line unbounded both ways.
bool readRay2D(GcGeRay2d& ray, const resbuf_16* list, EntProps2D* builder) {
    if (!isType(list, "RAY"))
        return false;
    const resbuf_16 *p = findGroup(list, 10), *d = findGroup(list, 11);
    if (!p || !d)
        return false;
    ray.set(rbPoint2d(p), rbVector2d(d));
    common(builder, list);
    return true;
}

bool readXline2D(GcGeLine2d& line, const resbuf_16* list, EntProps2D* builder) {
    if (!isType(list, "XLINE"))
        return false;
    const resbuf_16 *p = findGroup(list, 10), *d = findGroup(list, 11);
    if (!p || !d)
        return false;
    line.set(rbPoint2d(p), rbVector2d(d));
    common(builder, list);
    return true;
}

bool readPoint2D(GcGePoint2d& p, const resbuf_16* list, EntProps2D* builder) {
    if (!isType(list, "POINT"))
        return false;
    const resbuf_16* n = findGroup(list, 10);
    if (!n)
        return false;
    p = rbPoint2d(n);
    common(builder, list);
    return true;
}

bool readText2D(GcGePoint2d& insertion, double& height, std::string& text, double& rotation,
                double& widthFactor, double& oblique, std::string& style, int& generation, int& hJust,
                GcGePoint2d& alignment, int& vJust, const resbuf_16* list, EntProps2D* builder) {
    if (!isType(list, "TEXT"))
        return false;
    // Defaults are written before the scan, so absent groups have defined values. A text refused
    // for its height has therefore already overwritten the outputs, while a wrong entity type
    // leaves them alone.
    insertion = alignment = GcGePoint2d::kOrigin;
    height = 0, text.clear(), rotation = 0, widthFactor = 1, oblique = 0, style = "STANDARD";
    generation = hJust = vJust = 0;
    for (const resbuf_16* n = list; n; n = n->next) {
        switch (n->code) {
        case 1:
            text = n->value.text ? n->value.text : "";
            break;
        case 7:
            style = n->value.text ? n->value.text : "STANDARD";
            break;
        case 10:
            insertion = rbPoint2d(n);
            break;
        case 11:
            alignment = rbPoint2d(n);
            break;
        case 40:
            height = n->value.real;
            break;
        case 41:
            widthFactor = n->value.real;
            break;
        case 50:
            rotation = n->value.real;
            break;
        case 51:
            oblique = n->value.real;
            break;
        case 71:
            generation = static_cast<int16_t>(n->value.i32);
            break;
        case 72:
            hJust = static_cast<int16_t>(n->value.i32);
            break;
        case 73:
            vJust = static_cast<int16_t>(n->value.i32);
            break;
        default:
            break;
        }
    }
    // Covers both a missing group 40 and a stored zero, as the default is zero too.
    if (height == 0)
        return false;
    common(builder, list);
    return true;
}

// The name and position groups must exist. Absent scale factors count as 1 and an absent rotation
// as 0.
bool readInsert2D(GcGePoint2d& insertion, std::string& blockName, GcGeScale3d& scale, double& rotation,
                  const resbuf_16* list, EntProps2D* builder) {
    if (!isType(list, "INSERT"))
        return false;
    const resbuf_16 *name = findGroup(list, 2), *at = findGroup(list, 10);
    if (!name || !at)
        return false;
    insertion = rbPoint2d(at);
    blockName = name->value.text ? name->value.text : "";
    scale = GcGeScale3d(realOr(list, 41, 1.0), realOr(list, 42, 1.0), realOr(list, 43, 1.0));
    rotation = realOr(list, 50, 0);
    common(builder, list);
    return true;
}

bool readSolid2D(GcGeCompositeCurve2d& outline, const resbuf_16* list, EntProps2D* builder) {
    if (!isType(list, "SOLID"))
        return false;
    const resbuf_16 *a = findGroup(list, 10), *b = findGroup(list, 11), *c = findGroup(list, 12),
                    *d = findGroup(list, 13);
    if (!a || !b || !c)
        return false;
    std::vector<GcGePoint2d> corners;
    // A solid stores its corners in zigzag order, so the fourth comes before the third to walk
    // round the outline. Corners (0,0), (1,0), (0,1), (1,1) are visited as (0,0), (1,0), (1,1),
    // (0,1). A triangle has no fourth corner or repeats the third, and the duplicate is dropped.
    for (const resbuf_16* n : {a, b, d ? d : c, c}) {
        GcGePoint2d p = rbPoint2d(n);
        bool seen = false;
        for (auto& q : corners)
            seen = seen || q.isEqualTo(p, readerTol);
        if (!seen)
            corners.push_back(p);
    }
    if (corners.size() < 3)
        return false;
    GcGeVoidPointerArray pieces;
    // The closing edge comes first, so the pieces still join end to end: last to first corner,
    // first to second, and so on.
    pieces.append(new GcGeLineSeg2d(corners.back(), corners.front()));
    for (size_t i = 0; i + 1 < corners.size(); ++i)
        pieces.append(new GcGeLineSeg2d(corners[i], corners[i + 1]));
    outline.setCurveList(pieces);
    common(builder, list);
    return true;
}

// Gathers everything in locals and assigns the outputs at the end, so they are untouched on false.
// The caller names the entity type, which lets types with the same groups share this reader.
bool readImage2D(GcGePoint2d& origin, GcGeVector2d& u, GcGeVector2d& v, GcGeVector2d& size,
                 GcGeCompositeCurve2d& clip, const resbuf_16* list, EntProps2D* builder,
                 const char* entityType) {
    if (!isType(list, entityType))
        return false;
    bool has[4] = {};
    std::vector<GcGePoint2d> vertices;
    // These stand for absent groups. Display 7 contains bit 4, so clipping is on by default; the
    // zero vertex count then makes a clipped image without group 91 fail.
    int display = 7, boundaryType = 1, count = 0, clipping = 1;
    GcGePoint2d o;
    GcGeVector2d uu, vv, ss;
    for (const resbuf_16* n = list; n; n = n->next) {
        switch (n->code) {
        case 10:
            o = rbPoint2d(n), has[0] = true;
            break;
        case 11:
            uu = rbVector2d(n), has[1] = true;
            break;
        case 12:
            vv = rbVector2d(n), has[2] = true;
            break;
        case 13:
            ss = rbVector2d(n), has[3] = true;
            break;
        case 14:
            vertices.push_back(rbPoint2d(n));
            break;
        case 70:
            display = static_cast<int16_t>(n->value.i32);
            break;
        case 71:
            boundaryType = static_cast<int16_t>(n->value.i32);
            break;
        case 91:
            count = n->value.i32;
            break;
        case 280:
            clipping = static_cast<int16_t>(n->value.i32);
            break;
        default:
            break;
        }
    }
    if (!has[0] || !has[1] || !has[2] || !has[3])
        return false;
    std::vector<GcGePoint2d> b;
    double w = ss.x, h = ss.y;
    if (!(display & 4) || !(clipping & 1)) {
        // Without clipping the outline is the whole image. Pixel centres lie on whole numbers, so
        // 640 by 480 pixels span -0.5 to 639.5 and -0.5 to 479.5.
        b = {{-0.5, -0.5}, {w - 0.5, -0.5}, {w - 0.5, h - 0.5}, {-0.5, h - 0.5}, {-0.5, -0.5}};
    } else if (boundaryType <= 1) {
        if (vertices.size() != 2 || count != 2)
            return false;
        GcGePoint2d p0 = vertices[0], p1 = vertices[1];
        // Two opposite corners are expanded to a rectangle; the first is repeated so that five
        // points give four edges.
        b = {p0, {p1.x, p0.y}, p1, {p0.x, p1.y}, p0};
    } else {
        if (vertices.size() < 3 || count != static_cast<int>(vertices.size()))
            return false;
        b = vertices;
    }
    GcGeMatrix2d m = imagePixelMatrix(o, uu, vv, ss);
    GcGeVoidPointerArray pieces;
    for (size_t i = 0; i + 1 < b.size(); ++i) {
        // transformBy changes the point it is called on. Working on copies keeps b in pixel
        // coordinates, since each inner point is used by two edges.
        GcGePoint2d p = b[i], q = b[i + 1];
        pieces.append(new GcGeLineSeg2d(p.transformBy(m), q.transformBy(m)));
    }
    clip.setCurveList(pieces);
    origin = o, u = uu, v = vv, size = ss;
    common(builder, list);
    return true;
}

bool readCurve2D(GcGeCurve2d*& out, const resbuf_16* list) {
    out = nullptr;
    const char* t = entityTypeOf(list);
    if (!t)
        return false;
    // Hands the new curve to the caller on success and deletes it on failure, so out stays null
    // whenever the result is false.
    auto take = [&](auto* c, bool ok) {
        if (ok)
            out = c;
        else
            delete c;
        return ok;
    };
    if (!strcasecmp(t, "LINE")) {
        auto* c = new GcGeLineSeg2d;
        return take(c, readLine2D(*c, list, nullptr));
    }
    if (!strcasecmp(t, "LWPOLYLINE")) {
        auto* c = new GcGeCompositeCurve2d;
        return take(c, readPolyline2D(*c, list, nullptr));
    }
    if (!strcasecmp(t, "ARC") || !strcasecmp(t, "CIRCLE")) {
        auto* c = new GcGeCircArc2d;
        return take(c, readArc2D(*c, list, nullptr));
    }
    if (!strcasecmp(t, "ELLIPSE")) {
        auto* c = new GcGeEllipArc2d;
        return take(c, readEllipse2D(*c, list, nullptr));
    }
    if (!strcasecmp(t, "RAY")) {
        auto* c = new GcGeRay2d;
        return take(c, readRay2D(*c, list, nullptr));
    }
    if (!strcasecmp(t, "XLINE")) {
        auto* c = new GcGeLine2d;
        return take(c, readXline2D(*c, list, nullptr));
    }
    return false;
}

// Fails as a whole when one path cannot be read, since the cursor is then no longer at a known
// place; loops may already hold the earlier paths. True with no loops is possible, if the count is
// zero or all paths were degenerate.
bool readHatch2D(std::vector<hatchLoop>& loops, const resbuf_16* list) {
    const char* t = entityTypeOf(list);
    if (!t || strcasecmp(t, "HATCH") != 0)
        return false;
    const resbuf_16* n = findGroup(list, 91);
    if (!n)
        return false;
    loops.clear();
    // Starts behind the path count in group 91, because the groups of the first path follow it
    // directly.
    Cursor cur{n->next};
    for (int i = 0; i < n->value.i32; ++i) {
        hatchLoop l;
        if (!readHatchLoop(cur, l))
            return false;
        if (!isDegenerateLoop(l))
            loops.push_back(std::move(l));
    }
    return true;
}
