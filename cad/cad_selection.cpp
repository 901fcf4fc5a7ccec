/*
 * Reads the answers of an object selection into operations and tests entity shapes against
 * windows, fences and pick points. parseSelection deals with the words alone and needs no drawing.
 * shapeOf and polylineShape reduce a record to pieces (segments, single points and arcs) in the
 * object's own plane, and toWorld then carries them to the plan view where an extrusion direction
 * asks for it. The queries shapeInside, shapeCrosses, shapeTouchesFence and shapeDistance work on
 * those finished pieces, so they expect world coordinates. Nothing is kept between calls.
 */
#include "cad/cad_selection.h"

#include "common/resbuf.h"
#include "dxf/database.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace vxcad {
namespace {

constexpr double pi = 3.14159265358979323846;
// Tolerance for lengths, angles in radians and the parameter along a segment, so that mere
// touching counts as meeting in spite of rounding.
constexpr double eps = 1e-9;

// "_.W", "_w" and "W" all give "W". The result serves for comparing only; a pick keeps its answer
// as typed, since a point like ".5,3" would lose its leading dot here.
std::string selectionOption(std::string_view s) {
    while (!s.empty() && (s.front() == '_' || s.front() == '.'))
        s.remove_prefix(1);
    return plat::text::asciiUpper(s);
}

// Twice the signed area of the triangle o, a, b: positive when b lies left of the line from o to
// a, zero when the three are in line.
double cross(Point2 o, Point2 a, Point2 b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// The cross product grows with the segment's length, so its tolerance grows too. For a == b it is
// zero, and the box test alone decides whether p coincides with that point.
bool onSegment(Point2 p, Point2 a, Point2 b) {
    return std::fabs(cross(a, b, p)) <= eps * (1 + std::fabs(b[0] - a[0]) + std::fabs(b[1] - a[1])) &&
           p[0] >= std::min(a[0], b[0]) - eps && p[0] <= std::max(a[0], b[0]) + eps &&
           p[1] >= std::min(a[1], b[1]) - eps && p[1] <= std::max(a[1], b[1]) + eps;
}

// A true crossing needs each segment's ends on opposite sides of the other. Touching ends,
// segments in line and single points yield products near zero and are left to the onSegment tests.
bool segmentsMeet(Point2 a, Point2 b, Point2 c, Point2 d) {
    double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    if (((d1 > eps && d2 < -eps) || (d1 < -eps && d2 > eps)) &&
        ((d3 > eps && d4 < -eps) || (d3 < -eps && d4 > eps)))
        return true;
    return onSegment(a, c, d) || onSegment(b, c, d) || onSegment(c, a, b) || onSegment(d, a, b);
}

double normalAngle(double a) {
    a = std::fmod(a, 2 * pi);
    return a < 0 ? a + 2 * pi : a;
}

// Measured counter-clockwise from the start, so an arc across angle 0 needs no special case. From
// 350 to 20 degrees the sweep is 30; an angle of 5 degrees lies 15 into it, one of 180 lies 190
// and is out.
bool angleInSweep(const Shape::Piece& arc, double angle) {
    if (arc.full)
        return true;
    double sweep = normalAngle(arc.end - arc.start);
    return normalAngle(angle - arc.start) <= sweep + eps;
}

Point2 arcPoint(const Shape::Piece& arc, double angle) {
    return {arc.centre[0] + arc.radius * std::cos(angle), arc.centre[1] + arc.radius * std::sin(angle)};
}

// The arc (or circle) meets the segment.
bool arcMeetsSegment(const Shape::Piece& arc, Point2 a, Point2 b) {
    // Puts a + t * (b - a) into the circle's equation and solves the quadratic for t. For the unit
    // circle at the origin and the segment (-2,0) to (2,0), qa = 16, qb = -16 and qc = 3, so disc
    // = 64 and t is 0.25 or 0.75: the points (-1,0) and (1,0).
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double fx = a[0] - arc.centre[0], fy = a[1] - arc.centre[1];
    const double qa = dx * dx + dy * dy;
    // A segment without length would divide by zero below, so it is tested as a point on the arc.
    if (qa < eps * eps)
        return std::fabs(std::hypot(fx, fy) - arc.radius) <= eps && angleInSweep(arc, std::atan2(fy, fx));
    const double qb = 2 * (fx * dx + fy * dy), qc = fx * fx + fy * fy - arc.radius * arc.radius;
    double disc = qb * qb - 4 * qa * qc;
    if (disc < -eps)
        return false;
    // A tangent can come out a little below zero by rounding; it counts as a touch with both roots
    // equal.
    disc = std::sqrt(std::max(disc, 0.0));
    for (double t : {(-qb - disc) / (2 * qa), (-qb + disc) / (2 * qa)}) {
        // The line beyond the segment's ends does not count, nor do points of the circle outside
        // the arc's sweep.
        if (t < -eps || t > 1 + eps)
            continue;
        Point2 p{a[0] + t * dx, a[1] + t * dy};
        if (angleInSweep(arc, std::atan2(p[1] - arc.centre[1], p[0] - arc.centre[0])))
            return true;
    }
    return false;
}

bool pieceMeetsSegment(const Shape::Piece& p, Point2 a, Point2 b) {
    return p.arc ? arcMeetsSegment(p, a, b) : segmentsMeet(p.a, p.b, a, b);
}

// Counts the edges that a ray from p towards larger x crosses; an odd count means inside. The
// strict comparison on one side only lets a vertex at the ray's height count once and skips level
// edges, so the division never meets a zero height.
bool pointInPolygon(Point2 p, const std::vector<Point2>& poly) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        if (((poly[i][1] > p[1]) != (poly[j][1] > p[1])) &&
            p[0] < (poly[j][0] - poly[i][0]) * (p[1] - poly[i][1]) / (poly[j][1] - poly[i][1]) + poly[i][0])
            in = !in;
    }
    return in;
}

bool meetsPolyline(const Shape& s, const std::vector<Point2>& line, bool closed) {
    const size_t n = line.size();
    // A closed line has n edges and an open one n - 1: four corners give i = 0 to 3 when closed,
    // the last edge leading back to corner 0, and i = 0 to 2 when open.
    for (size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) {
        Point2 a = line[i], b = line[(i + 1) % n];
        for (const auto& p : s.pieces)
            if (pieceMeetsSegment(p, a, b))
                return true;
    }
    return false;
}

Point2 somePoint(const Shape::Piece& p) {
    return p.arc ? arcPoint(p, p.start) : p.a;
}

double distanceToSegment(Point2 p, Point2 a, Point2 b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double len = dx * dx + dy * dy;
    // t is the foot of the perpendicular as a fraction of the segment. Clamping it makes the
    // nearer end count when the foot falls outside; a segment without length keeps t at 0 and
    // measures to its point.
    double t = len > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

Point2 point2(const resbuf_16* g) {
    return {g->value.point[0], g->value.point[1]};
}

// The plane an object's coordinates lie in, by its extrusion direction
// (group 210) and the format's arbitrary-axis rule; the world's XY plane
// when it has none or it points up Z.
struct ObjectPlane {
    double ax[3], ay[3], az[3];
    // Distance of the plane from the world's origin along az. It shifts the plan position only
    // when az is tilted out of the vertical.
    double elevation = 0;
    Point2 world(Point2 p) const {
        return {p[0] * ax[0] + p[1] * ay[0] + elevation * az[0],
                p[0] * ax[1] + p[1] * ay[1] + elevation * az[1]};
    }
};

// nullopt means that the coordinates are world coordinates already and toWorld is not needed.
std::optional<ObjectPlane> objectPlane(const resbuf_16* e, double elevation) {
    const resbuf_16* n = e;
    while (n && n->code != 210)
        n = n->next;
    if (!n)
        return std::nullopt;
    double z[3] = {n->value.point[0], n->value.point[1], n->value.point[2]};
    const double length = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    // Written as !(length > 0) so that a NaN is refused together with zero. A direction straight
    // up leaves the plane as it is, whatever its length.
    if (!(length > 0) || (z[0] == 0 && z[1] == 0 && z[2] > 0))
        return std::nullopt;
    for (double& c : z)
        c /= length;
    auto crossed = [](const double a[3], const double b[3], double out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
        const double l = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        for (int i = 0; i < 3; ++i)
            out[i] /= l;
    };
    static constexpr double worldY[3] = {0, 1, 0}, worldZ[3] = {0, 0, 1};
    ObjectPlane plane;
    // The helper axis must not be parallel to z, or crossed would divide by a length of zero. For
    // (0,0,-1) world Y gives ax = (-1,0,0) and ay = (0,1,0), so x is mirrored; for (1,0,0) world Z
    // gives ax = (0,1,0) and ay = (0,0,1).
    crossed(std::fabs(z[0]) < 1.0 / 64 && std::fabs(z[1]) < 1.0 / 64 ? worldY : worldZ, z, plane.ax);
    crossed(z, plane.ax, plane.ay);
    std::copy(z, z + 3, plane.az);
    plane.elevation = elevation;
    return plane;
}

// The shape as the CAD's plan view shows it: each point of the object's
// plane taken to the world. An arc of a plane the view sees square on (up
// or down Z, or as good as) stays an arc, mirrored when seen from below;
// one of a tilted plane becomes chords.
void toWorld(Shape& s, const ObjectPlane& plane) {
    const double* x = plane.ax;
    const double* y = plane.ay;
    // Negative when the plane is seen from below, where the projection turns counter-clockwise
    // into clockwise.
    const double det = x[0] * y[1] - y[0] * x[1];
    // Both axes must keep unit length and a right angle in the projection; otherwise a circle
    // would show as an ellipse, which a Piece cannot hold.
    const bool square = std::fabs(x[0] * x[0] + x[1] * x[1] - 1) < 1e-9 &&
                        std::fabs(y[0] * y[0] + y[1] * y[1] - 1) < 1e-9 &&
                        std::fabs(x[0] * y[0] + x[1] * y[1]) < 1e-9;
    auto angle = [&](double a) {
        const double c = std::cos(a), s = std::sin(a);
        return std::atan2(c * x[1] + s * y[1], c * x[0] + s * y[0]);
    };
    std::vector<Shape::Piece> pieces;
    for (Shape::Piece p : s.pieces) {
        if (!p.arc) {
            pieces.push_back({false, plane.world(p.a), plane.world(p.b)});
            continue;
        }
        if (square) {
            const double start = p.start, end = p.end;
            p.centre = plane.world(p.centre);
            // Pieces run counter-clockwise, so a mirrored arc swaps its ends. A quarter from 0 to
            // 90 degrees seen from below becomes one from 90 to 180; unswapped it would cover the
            // other 270 degrees.
            p.start = angle(det > 0 ? start : end);
            p.end = angle(det > 0 ? end : start);
            pieces.push_back(p);
            continue;
        }
        const double sweep = p.full ? 2 * pi : normalAngle(p.end - p.start);
        const double step = 2 * std::acos(1 - 1e-6); // a chord's sagitta a millionth of the radius
        // A full circle takes 2222 chords, as the step is about 0.00283 radians. The lower limit
        // of 1 keeps an arc without sweep as one piece instead of dropping it.
        const int steps = std::clamp(int(std::ceil(sweep / step)), 1, 100000);
        Point2 from = plane.world(arcPoint(p, p.start));
        for (int i = 1; i <= steps; ++i) {
            const Point2 to = plane.world(arcPoint(p, p.start + sweep * i / steps));
            pieces.push_back({false, from, to});
            from = to;
        }
    }
    s.pieces = std::move(pieces);
}

} // namespace

// Returns false when the answers run out before the selection ends. next is then unchanged, but
// ops may already hold the operations read so far. With "_W", "0,0", "10,10", "" from index 0 it
// gives one operation W with two points, and next = 4.
bool parseSelection(const std::vector<std::string>& t, size_t from, size_t& next,
                    std::vector<SelectionOp>* ops) {
    bool single = false;
    size_t i = from;
    while (i < t.size()) {
        if (t[i].empty()) {
            next = i + 1;
            return true;
        }
        const std::string o = selectionOption(t[i]);
        if (o == "SI" || o == "SINGLE") {
            single = true;
            ++i;
            continue;
        }
        SelectionOp op;
        // need is a fixed number of arguments, untilBlank a list that an empty answer closes; an
        // operation uses one of them or neither.
        size_t need = 0;
        bool untilBlank = false;
        if (o == "R" || o == "REMOVE" || o == "A" || o == "ADD") {
            // What follows takes objects out of the set, or adds them again.
            op.mode = o.substr(0, 1);
            ++i;
            // Does not count as the one operation of a single selection: the loop goes on before
            // the check of single is reached.
            if (ops)
                ops->push_back(std::move(op));
            continue;
        }
        if (o == "ALL")
            op.mode = "ALL";
        else if (o == "L" || o == "LAST")
            op.mode = "L";
        else if (o == "P" || o == "PREVIOUS")
            op.mode = "P";
        else if (o == "W" || o == "WINDOW" || o == "C" || o == "CROSSING") {
            op.mode = o.substr(0, 1);
            need = 2;
        } else if (o == "WP" || o == "WPOLYGON" || o == "CP" || o == "CPOLYGON") {
            op.mode = o.substr(0, 1) + "P";
            untilBlank = true;
        } else if (o == "F" || o == "FENCE") {
            op.mode = "F";
            untilBlank = true;
        } else if (o == "G" || o == "GROUP") {
            op.mode = "G";
            need = 1;
        } else {
            // Whatever is no option word is taken as a picked point, its text unchecked.
            op.mode = "PICK";
            op.args.push_back(t[i]);
        }
        ++i;
        if (untilBlank) {
            while (i < t.size() && !t[i].empty())
                op.args.push_back(t[i++]);
            if (i >= t.size())
                return false;
            // This blank closes the point list only; the selection itself needs another one.
            // "_CP", three points, "", "" therefore ends with next = 6.
            ++i;
        } else {
            // Checked before the iterators are formed, which would otherwise point past the end of
            // t.
            if (i + need > t.size())
                return false;
            op.args.insert(op.args.end(), t.begin() + long(i), t.begin() + long(i + need));
            i += need;
        }
        if (ops)
            ops->push_back(std::move(op));
        if (single) {
            // One operation ends it; an empty answer right behind it belongs to it.
            next = i < t.size() && t[i].empty() ? i + 1 : i;
            return true;
        }
    }
    return false;
}

// out is emptied first, so a record without a shape does not leave an earlier one's pieces behind.
// find returns the first group of a code, which is why records with repeated points walk the list
// themselves.
bool shapeOf(const resbuf_16* e, Shape& out) {
    out.pieces.clear();
    const char* type = recordType(e);
    if (!type)
        return false;
    auto find = [&](int code) -> const resbuf_16* {
        for (const resbuf_16* g = e; g; g = g->next)
            if (g->code == code)
                return g;
        return nullptr;
    };
    auto real = [&](int code, double fallback) {
        const resbuf_16* g = find(code);
        return g ? g->value.real : fallback;
    };
    const resbuf_16* p10 = find(10);
    if (!std::strcmp(type, "LINE")) {
        const resbuf_16* p11 = find(11);
        if (!p10 || !p11)
            return false;
        Shape::Piece p;
        p.a = point2(p10);
        p.b = point2(p11);
        out.pieces.push_back(p);
    } else if (!std::strcmp(type, "CIRCLE") || !std::strcmp(type, "ARC")) {
        if (!p10)
            return false;
        Shape::Piece p;
        p.arc = true;
        p.centre = point2(p10);
        p.radius = real(40, 0);
        // A circle is marked full because its sweep, reduced to less than a whole turn, would come
        // out as zero.
        p.full = type[0] == 'C';
        p.start = p.full ? 0 : real(50, 0);
        p.end = p.full ? 2 * pi : real(51, 2 * pi);
        out.pieces.push_back(p);
    } else if (!std::strcmp(type, "LWPOLYLINE")) {
        std::vector<Point2> v;
        for (const resbuf_16* g = e; g; g = g->next)
            if (g->code == 10)
                v.push_back(point2(g));
        const resbuf_16* flags = find(70);
        const bool closed = flags && (flags->value.i32 & 1);
        if (v.empty())
            return false;
        if (v.size() == 1)
            out.pieces.push_back({false, v[0], v[0]});
        // Only three or more vertices get a closing segment; with two it would run back over the
        // first. Three closed vertices give 0-1, 1-2 and 2-0.
        for (size_t i = 0; i + 1 < v.size() + (closed && v.size() > 2 ? 1 : 0); ++i)
            out.pieces.push_back({false, v[i], v[(i + 1) % v.size()]});
    } else if (!std::strcmp(type, "LEADER")) {
        // Its vertices joined by segments.
        std::vector<Point2> v;
        for (const resbuf_16* g = e; g; g = g->next)
            if (g->code == 10)
                v.push_back(point2(g));
        if (v.empty())
            return false;
        if (v.size() == 1)
            out.pieces.push_back({false, v[0], v[0]});
        for (size_t i = 0; i + 1 < v.size(); ++i)
            out.pieces.push_back({false, v[i], v[i + 1]});
    } else if (!std::strcmp(type, "HATCH") || !std::strcmp(type, "DIMENSION")) {
        // A hatch by the points of its boundary (after its elevation point), a
        // dimension by its definition points.
        bool first = true;
        for (const resbuf_16* g = e; g; g = g->next) {
            const bool point = g->code == 10 || g->code == 11 || g->code == 13 || g->code == 14;
            // The codes 13 and 14 count for a dimension only. Every point becomes a piece of its
            // own, so a window has to hold them all while a crossing needs just one.
            if (!point || (type[0] == 'H' && g->code != 10 && g->code != 11))
                continue;
            if (type[0] == 'H' && g->code == 10 && first) {
                first = false;
                continue;
            }
            out.pieces.push_back({false, point2(g), point2(g)});
        }
        if (out.pieces.empty())
            return false;
    } else if (!std::strcmp(type, "POINT") || !std::strcmp(type, "TEXT") || !std::strcmp(type, "MTEXT") ||
               !std::strcmp(type, "INSERT") || !std::strcmp(type, "TOLERANCE")) {
        if (!p10)
            return false;
        out.pieces.push_back({false, point2(p10), point2(p10)});
    } else {
        return false;
    }
    // Lines, points, leaders, texts of several lines and dimensions give world points.
    const bool planar = !std::strcmp(type, "LWPOLYLINE") || !std::strcmp(type, "CIRCLE") ||
                        !std::strcmp(type, "ARC") || !std::strcmp(type, "TEXT") ||
                        !std::strcmp(type, "INSERT") || !std::strcmp(type, "HATCH");
    // The elevation comes from the z of the first group 10, but an LWPOLYLINE carries it in group
    // 38.
    double elevation = p10 ? p10->value.point[2] : 0;
    if (!std::strcmp(type, "LWPOLYLINE"))
        elevation = real(38, 0);
    if (const auto plane = planar ? objectPlane(e, elevation) : std::nullopt)
        toWorld(out, *plane);
    return true;
}

// Vertices without a group 10 are passed over, and false means that no point was found. The pieces
// are built in the polyline's own coordinates and moved to the world at the end.
bool polylineShape(const resbuf_16* polyline, const std::vector<const resbuf_16*>& vertices, Shape& out) {
    out.pieces.clear();
    std::vector<Point2> v;
    for (const resbuf_16* vertex : vertices)
        for (const resbuf_16* g = vertex; g; g = g->next)
            if (g->code == 10) {
                v.push_back(point2(g));
                break;
            }
    if (v.empty())
        return false;
    bool closed = false, spatial = false;
    double elevation = 0;
    for (const resbuf_16* g = polyline; g; g = g->next)
        if (g->code == 70) {
            closed = g->value.i32 & 1;
            spatial = g->value.i32 & (8 | 16 | 64);
        } else if (g->code == 10) {
            elevation = g->value.point[2];
        }
    if (v.size() == 1)
        out.pieces.push_back({false, v[0], v[0]});
    for (size_t i = 0; i + 1 < v.size() + (closed && v.size() > 2 ? 1 : 0); ++i)
        out.pieces.push_back({false, v[i], v[(i + 1) % v.size()]});
    // A 2D polyline's vertices lie in its plane; a 3D polyline's and a mesh's in the world.
    if (const auto plane = spatial ? std::nullopt : objectPlane(polyline, elevation))
        toWorld(out, *plane);
    return true;
}

// Touching an edge counts as meeting it, so a shape that reaches the boundary from within is not
// inside, though shapeCrosses accepts it.
bool shapeInside(const Shape& s, const std::vector<Point2>& polygon) {
    if (s.pieces.empty() || polygon.size() < 3)
        return false;
    // A connected piece lies inside when one of its points does and it meets no edge.
    for (const auto& p : s.pieces)
        if (!pointInPolygon(somePoint(p), polygon))
            return false;
    return !meetsPolyline(s, polygon, true);
}

bool shapeCrosses(const Shape& s, const std::vector<Point2>& polygon) {
    if (s.pieces.empty() || polygon.size() < 3)
        return false;
    // One point inside suffices. A shape with none of the tested points inside can still cut
    // through the polygon, which the edge test finds; a circle all around the window does neither.
    for (const auto& p : s.pieces)
        if (pointInPolygon(somePoint(p), polygon))
            return true;
    return meetsPolyline(s, polygon, true);
}

bool shapeTouchesFence(const Shape& s, const std::vector<Point2>& fence) {
    return fence.size() >= 2 && meetsPolyline(s, fence, false);
}

// Measures to the outline, so the centre of a circle of radius 5 is 5 away. A shape without pieces
// gives HUGE_VAL, farther than any pick distance.
double shapeDistance(const Shape& s, Point2 p) {
    double best = HUGE_VAL;
    for (const auto& piece : s.pieces) {
        double d;
        if (piece.arc) {
            const double angle = std::atan2(p[1] - piece.centre[1], p[0] - piece.centre[0]);
            if (angleInSweep(piece, angle))
                d = std::fabs(std::hypot(p[0] - piece.centre[0], p[1] - piece.centre[1]) - piece.radius);
            else {
                Point2 a = arcPoint(piece, piece.start), b = arcPoint(piece, piece.end);
                d = std::min(std::hypot(p[0] - a[0], p[1] - a[1]), std::hypot(p[0] - b[0], p[1] - b[1]));
            }
        } else {
            d = distanceToSegment(p, piece.a, piece.b);
        }
        best = std::min(best, d);
    }
    return best;
}

} // namespace vxcad
