/*
 * Moves DXF entities by a matrix, or measures the box around them, working in place on their
 * linked lists of group codes. A TRANSFORM record goes through parseTransformEntity, which builds
 * the matrix and lets setMatrix derive scale and mode; xformEnt then hands an entity list to
 * TransformWork, which looks up the kind by name and runs its work. The same work serves both
 * modes: points are either rewritten or fed to addExtents. A POLYLINE leaves its plane in the
 * shared state for the VERTEX records after it, so entities must be passed in drawing order.
 */
#include "dxf/transform.h"

#include "dxf/cad_services.h"
#include "dxf/database.h"
#include "dxf/input_db.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

resbuf_transform* binaryTransform = nullptr;
resbuf_transform* textTransform = nullptr;

namespace {

// A normal differs from (0, 0, 1), and an angle from 0, beyond this.
constexpr double tiny = 1e-14;

// False for a null node or a null text, so callers can pass a node without testing it first.
bool textIs(const resbuf_16* n, const char* text) {
    return n && n->value.text && std::strcmp(n->value.text, text) == 0;
}

AcGePoint3d pointOf(const double* p) {
    return {p[0], p[1], p[2]};
}
AcGeVector3d vectorOf(const double* p) {
    return {p[0], p[1], p[2]};
}
template <class T> void storeCoordinates(double* p, const T& v) {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

// Tested by component, so (0, 0, -1) also counts as different: its z is off by 2.
bool differsFromZ(const AcGeVector3d& n) {
    return std::fabs(n.x) > tiny || std::fabs(n.y) > tiny || std::fabs(n.z - 1.0) > tiny;
}

// The groups of an entity up to its extended data, in list order.
struct EntityGroups {
    // Borrowed pointers, gathered once: a node inserted later by TransformWork::add is in the list
    // but not in here.
    std::vector<resbuf_16*> nodes;

    explicit EntityGroups(resbuf_16* list) {
        // Stops at the first code of 1000 or more, so neither that group nor what follows it is
        // looked at or changed.
        for (resbuf_16* n = list; n && n->code < 1000; n = n->next)
            nodes.push_back(n);
    }
    // Null when the code is absent, which the entity work reads as an optional group left out.
    resbuf_16* first(int code) const {
        for (resbuf_16* n : nodes)
            if (n->code == code)
                return n;
        return nullptr;
    }
    bool has(int code) const { return first(code) != nullptr; }
    std::vector<resbuf_16*> all(int code) const {
        std::vector<resbuf_16*> out;
        for (resbuf_16* n : nodes)
            if (n->code == code)
                out.push_back(n);
        return out;
    }
    // The node latest in the list among those with any of the codes.
    resbuf_16* lastOf(std::initializer_list<int> codes) const {
        resbuf_16* found = nullptr;
        for (resbuf_16* n : nodes)
            for (int c : codes)
                if (n->code == c)
                    found = n;
        return found;
    }
};

// The pointers lead into the nodes themselves, so writing through them changes the entity.
std::vector<double*> pts(const std::vector<resbuf_16*>& nodes) {
    std::vector<double*> out;
    for (resbuf_16* n : nodes)
        out.push_back(n->value.point);
    return out;
}
double* pt(resbuf_16* n) {
    return n ? n->value.point : nullptr;
}
// Drops absent optional points, because plane() dereferences each pointer it is given.
std::vector<double*> nonNull(std::initializer_list<double*> l) {
    std::vector<double*> out;
    for (double* p : l)
        if (p)
            out.push_back(p);
    return out;
}

} // namespace

// The elementary operations and the per-type work of xformEnt.
struct TransformWork {
    // Held by reference so that what one entity leaves in the state, such as the plane of a
    // POLYLINE, is there for the next.
    resbuf_transform& t;
    // Handed to newNode for added groups; null when xformEnt was given no section.
    DxfArenaHead* arena;

    bool transforming() const { return t.mode == resbuf_transform::modeTransform; }

    // For points stored in world coordinates. Points stored in an entity's own plane have to go
    // through plane() instead.
    void worldPoint(double* p) {
        if (transforming())
            storeCoordinates(p, pointOf(p).transformBy(t.matrix));
        else
            t.addExtents(pointOf(p));
    }
    // A direction takes only the linear part of the matrix, not its translation. It has no
    // position, so measuring passes it over.
    void worldDirection(double* v) {
        if (transforming())
            storeCoordinates(v, vectorOf(v).transformBy(t.matrix));
    }
    // A normal as a world direction, kept at unit length.
    AcGeVector3d worldNormal(double* v) {
        // The moved normal is computed in both modes but written back only when transforming, so
        // measuring leaves a 210 alone.
        AcGeVector3d n = vectorOf(v).transformBy(t.matrix).normal(t.tolerance);
        if (transforming())
            storeCoordinates(v, n);
        return n;
    }

    // Angles, points and vectors that lie in the plane of `normal` (the
    // entity's 210 or a local copy). Points of `unmeasured` are not measured
    // in mode extents. Returns the transformed unit normal.
    AcGeVector3d plane(const std::vector<double*>& angles, const std::vector<double*>& points,
                       const std::vector<double*>& vectors, double* normal,
                       const std::vector<double*>& unmeasured = {}) {
        // Copied before anything is stored: the old normal is still needed below, after the
        // caller's has been overwritten. A zero normal counts as the world Z.
        AcGeVector3d n = vectorOf(normal);
        if (n.isZeroLength(t.tolerance))
            n = AcGeVector3d::kZAxis;
        AcGeVector3d n2 = AcGeVector3d(n).transformBy(t.matrix).normal(t.tolerance);
        // a1 takes coordinates of the old plane into the world, a2 those of the new plane. Each
        // derives its x axis from the normal alone, so the in-plane axes can turn even when the
        // entity does not.
        AcGeMatrix3d a1 = AcGeMatrix3d::planeToWorld(n);
        AcGeMatrix3d a2 = AcGeMatrix3d::planeToWorld(n2);
        if (transforming())
            storeCoordinates(normal, n2);
        // A default plane is the XY plane; moved by a2 it carries the axes of the new plane,
        // against which angleOnPlane measures.
        AcGePlane p;
        p.transformBy(a2);
        AcGeVector3d x = AcGeVector3d::kXAxis;
        x.transformBy(a1);
        if (transforming())
            for (double* a : angles) {
                // The angle, in radians, becomes a world direction, is moved, and is measured
                // again in the new plane. With a quarter turn about Z, angle 0 gives (1, 0, 0),
                // then (0, 1, 0), then pi/2.
                AcGeVector3d v = x;
                v.rotateBy(*a, n).transformBy(t.matrix);
                *a = v.angleOnPlane(p);
            }
        // Read from the right: old plane to world, the move, world to new plane. With normal Z and
        // a move of (0, 0, 5), both plane matrices are the identity and (1, 2, 0) becomes (1, 2,
        // 5), so z carries the elevation.
        AcGeMatrix3d c = a2.inverse() * t.matrix * a1;
        for (double* q : points) {
            AcGePoint3d r = pointOf(q).transformBy(c);
            if (transforming())
                storeCoordinates(q, r);
            else if (std::find(unmeasured.begin(), unmeasured.end(), q) == unmeasured.end())
                // The box is in world coordinates: out of the plane into the world.
                t.addExtents(r.transformBy(a2));
        }
        // Vectors turn and scale with the plane but take no translation.
        if (transforming())
            for (double* v : vectors)
                storeCoordinates(v, vectorOf(v).transformBy(c));
        return n2;
    }

    // Links the new node directly behind the anchor, so the choice of anchor decides where the
    // group stands in the entity.
    resbuf_16* add(resbuf_16* anchor, int code) {
        resbuf_16* n = newNode(code, arena);
        n->next = anchor->next;
        anchor->next = n;
        return n;
    }
    resbuf_16* addReal(resbuf_16* anchor, int code, double value) {
        resbuf_16* n = add(anchor, code);
        n->value.real = value;
        return n;
    }
    // A 210 for an entity that had none, when the new normal is not the world Z.
    void addNormal(resbuf_16* anchor, const AcGeVector3d& n) {
        // Does nothing when measuring, without an anchor, or for a normal that is still Z, so
        // callers need not test for these.
        if (transforming() && anchor && differsFromZ(n))
            storeCoordinates(add(anchor, 210)->value.point, n);
    }
    // One factor serves lengths in every direction. Null nodes are passed over, so optional groups
    // can be given directly.
    void scaleLength(resbuf_16* n) {
        if (n && transforming())
            n->value.real *= t.scale;
    }

    // Gives 0 for an entity dealt with and -1 for one refused. Each kind checks the groups it
    // requires before it changes any, so a refusal leaves the list unaltered.
    int run(resbuf_16* list);

    // The work of each entity kind: `normal` is its 210 (n210) or a local (0, 0, 1).
    int point(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int line(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int unbounded(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int arcOrCircle(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int text(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int dimension(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int ellipse(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int hatch(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int insert(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int leader(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int lwpolyline(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int mline(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int mtext(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int polyline(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int vertex(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int solid(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
    int table(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
};

// Decides when setMatrix sees an identity, when axes can be aligned and when a vector counts as
// zero.
resbuf_transform::resbuf_transform() {
    tolerance.setEqualPoint(1e-11);
    tolerance.setEqualVector(1e-14);
}

// Dropping the cached UCS lets the next record that names one supply it afresh. The extents and
// the polyline fields are not touched.
void resbuf_transform::reset() {
    matrix.setToIdentity();
    mode = modeNone;
    scale = 1.0;
    ucsCached = false;
}

// Must run after each change of the matrix, since scale and mode are derived from it. It sets the
// mode to transform or none, so a state meant for measuring sets its mode itself.
void resbuf_transform::setMatrix() {
    // The images of the origin and the three unit axes determine the whole matrix, so comparing
    // these four is a full test for identity.
    AcGePoint3d o = AcGePoint3d::kOrigin;
    o.transformBy(matrix);
    AcGeVector3d z = AcGeVector3d(AcGeVector3d::kZAxis).transformBy(matrix);
    AcGeVector3d x = AcGeVector3d(AcGeVector3d::kXAxis).transformBy(matrix);
    AcGeVector3d y = AcGeVector3d(AcGeVector3d::kYAxis).transformBy(matrix);
    // The length of the moved unit Z: a matrix that doubles everything gives 2.
    scale = z.length();
    bool same = o.isEqualTo(AcGePoint3d::kOrigin, tolerance) &&
                z.isEqualTo(AcGeVector3d::kZAxis, tolerance) &&
                x.isEqualTo(AcGeVector3d::kXAxis, tolerance) && y.isEqualTo(AcGeVector3d::kYAxis, tolerance);
    mode = same ? modeNone : modeTransform;
}

void resbuf_transform::addExtents(const AcGePoint3d& p) {
    // extentsValid changes only after the loop, so the first point sets the minimum and maximum of
    // all three axes. Setting it inside would compare y and z with values never measured.
    for (int i = 0; i < 3; ++i) {
        if (!extentsValid || p[i] < extentsMin[i])
            extentsMin[i] = p[i];
        if (!extentsValid || p[i] > extentsMax[i])
            extentsMax[i] = p[i];
    }
    extentsValid = true;
}

// With mode none it returns 0 before looking at the list, so even an unsupported kind succeeds
// when there is nothing to do.
int resbuf_transform::xformEnt(resbuf_16* list, sectionDxf* section) {
    if (mode == modeNone)
        return 0;
    TransformWork work{*this, section ? section->arena() : nullptr};
    return work.run(list);
}

int TransformWork::point(const EntityGroups& g, resbuf_16*, resbuf_16*, double*) {
    if (resbuf_16* p = g.first(10))
        worldPoint(p->value.point);
    return 0;
}

// Both ends are world points, and either may be absent without the entity being refused.
int TransformWork::line(const EntityGroups& g, resbuf_16*, resbuf_16*, double*) {
    for (int code : {10, 11})
        if (resbuf_16* p = g.first(code))
            worldPoint(p->value.point);
    return 0;
}

int TransformWork::unbounded(const EntityGroups& g, resbuf_16*, resbuf_16*, double*) {
    const bool xf = transforming();
    if (!xf)
        return 0; // unbounded: nothing measured
    // The 10 is a base point and takes the translation; the 11 is a direction and does not.
    if (resbuf_16* p = g.first(10))
        worldPoint(p->value.point);
    if (resbuf_16* d = g.first(11))
        worldDirection(d->value.point);
    return 0;
}

int TransformWork::arcOrCircle(const EntityGroups& g, resbuf_16*, resbuf_16* n210, double* normal) {
    const bool xf = transforming();
    resbuf_16 *centre = g.first(10), *radius = g.first(40);
    if (!centre || !radius)
        return -1;
    // Angles count only as a pair, so a circle has none. For the swap below, take a mirror of x
    // and an arc from 0 to 90 degrees: the ends become 180 and 90, and swapped they run from 90 to
    // 180. Unswapped, the arc would sweep 270 degrees.
    resbuf_16 *a50 = g.first(50), *a51 = g.first(51);
    std::vector<double*> angles;
    if (a50 && a51)
        angles = {&a50->value.real, &a51->value.real};
    // The centre is stored in the plane of the normal, not in the world. It alone reaches the
    // extents; the radius does not widen them.
    AcGeVector3d n = plane(angles, {centre->value.point}, {}, normal);
    // A mirror turns the arc's sense: its image runs from the old end to the old start.
    if (xf && a50 && a51 && t.matrix.det() < 0)
        std::swap(a50->value.real, a51->value.real);
    scaleLength(radius);
    if (!n210)
        addNormal(radius, n);
    return 0;
}

int TransformWork::text(const EntityGroups& g, resbuf_16*, resbuf_16* n210, double* normal) {
    const bool xf = transforming();
    // New groups go behind the first 100 that follows the last of 6, 8 and 62. In the order 100,
    // 8, 100, 10, 100 the first marker is skipped because no anchor exists yet, the 8 is taken,
    // the second marker replaces it, and the third is ignored.
    resbuf_16* anchor = nullptr;
    for (resbuf_16* n : g.nodes) {
        if (n->code == 6 || n->code == 8 || n->code == 62)
            anchor = n;
        else if (n->code == 100 && anchor && anchor->code != 100)
            anchor = n;
    }
    resbuf_16 *p10 = g.first(10), *p11 = g.first(11), *a50 = g.first(50);
    if (!anchor || !p10)
        return -1;
    // Stand in for absent groups. An absent 50 means angle 0, which a rotation can turn into
    // something else; an absent 11 must not add a made-up point to the extents, so localPoint is
    // passed as unmeasured.
    double localAngle = 0, localPoint[3] = {0, 0, 0};
    double* angle = a50 ? &a50->value.real : &localAngle;
    double* second = p11 ? p11->value.point : localPoint;
    AcGeVector3d n = plane({angle}, {p10->value.point, second}, {}, normal, {localPoint});
    scaleLength(g.first(40));
    if (xf) {
        // A text without a 50 that is turned by a quarter gains one of pi/2. The 210 is then
        // placed behind it, keeping the angle ahead of the normal.
        resbuf_16* after = a50 ? a50 : anchor;
        if (!a50 && std::fabs(localAngle) > tiny)
            after = addReal(anchor, 50, localAngle);
        if (!n210)
            addNormal(after, n);
    }
    return 0;
}

int TransformWork::dimension(const EntityGroups& g, resbuf_16*, resbuf_16* n210, double* normal) {
    const bool xf = transforming();
    // Behind the last of these codes a new 210 is placed. Without any of them the dimension is
    // refused, even if it has its own 210.
    resbuf_16* normalAnchor = g.lastOf({1, 41, 42, 51, 53, 70, 71, 72});
    if (!normalAnchor)
        return -1;
    // These definition points are world points, whereas 11, 12 and 16 below lie in the dimension's
    // plane and go through plane().
    for (int code : {10, 13, 14, 15})
        if (resbuf_16* p = g.first(code))
            worldPoint(p->value.point);
    resbuf_16* a50 = g.first(50);
    double localAngle = 0;
    double* angle = a50 ? &a50->value.real : &localAngle;
    AcGeVector3d n = plane({angle}, nonNull({pt(g.first(11)), pt(g.first(12)), pt(g.first(16))}), {}, normal);
    scaleLength(g.first(40));
    if (xf) {
        bool rotated = false;
        // Only a rotated dimension gains a 50 when it had none; for other kinds the turned local
        // angle is dropped.
        for (resbuf_16* m : g.all(100))
            rotated = rotated || textIs(m, "AcDbRotatedDimension");
        if (rotated && !a50 && std::fabs(localAngle) > tiny)
            if (resbuf_16* after = g.lastOf({12, 13, 14}))
                addReal(after, 50, localAngle);
        if (!n210)
            addNormal(normalAnchor, n);
    }
    return 0;
}

int TransformWork::ellipse(const EntityGroups& g, resbuf_16*, resbuf_16* n210, double* normal) {
    const bool xf = transforming();
    // Both are in world coordinates, so no plane conversion is needed. The axis is an offset from
    // the centre, which is why measuring adds the two.
    resbuf_16 *centre = g.first(10), *axis = g.first(11);
    if (!centre || !axis)
        return -1;
    if (xf) {
        storeCoordinates(centre->value.point, pointOf(centre->value.point).transformBy(t.matrix));
        worldDirection(axis->value.point); // relative to the centre: the linear part only
    } else {
        t.addExtents(pointOf(centre->value.point));
        t.addExtents(pointOf(centre->value.point) + vectorOf(axis->value.point));
    }
    AcGeVector3d n = worldNormal(normal);
    if (!n210)
        addNormal(axis, n);
    return 0;
}

int TransformWork::hatch(const EntityGroups& g, resbuf_16*, resbuf_16* n210, double* normal) {
    const bool xf = transforming();
    resbuf_16* elevation = g.first(10);
    if (!elevation)
        return -1;
    std::vector<double*> angles, points, vectors;
    std::vector<resbuf_16*> radii;
    int edgeType = 0;
    bool seenElevation = false;
    // The meaning of a code depends on what came before it, so the list is walked in order. A 92
    // opens a new boundary path and clears the edge type, and a 72 sets it.
    for (resbuf_16* n : g.nodes) {
        switch (n->code) {
        case 92:
            edgeType = 0;
            break;
        case 72:
            edgeType = n->value.i32;
            break;
        case 10:
            points.push_back(n->value.point);
            seenElevation = true;
            break;
        // For edge type 3, an ellipse, the 11 is the major axis relative to the centre and must
        // not be translated. For the others it is a point.
        case 11:
            (edgeType == 3 ? vectors : points).push_back(n->value.point);
            break;
        case 50:
        case 51:
            // The angles of an ellipse edge are relative to its major axis, which turns itself, so
            // they stay. Angles ahead of the first 10 are not collected.
            if (edgeType != 3 && seenElevation)
                angles.push_back(&n->value.real);
            break;
        case 40:
            // Only a circular edge has a radius here; the 40 of an ellipse edge is a ratio and
            // does not scale.
            if (edgeType == 2)
                radii.push_back(n);
            break;
        }
    }
    if (!xf) {
        // Only the boundary is geometry; the elevation point (0, 0, z) only lifts it.
        std::vector<std::array<double, 3>> lifted;
        // Copies take the elevation as their z, so the list stays unchanged: with elevation 5, a
        // boundary point (1, 2) is measured as (1, 2, 5).
        for (double* p : points)
            if (p != elevation->value.point)
                lifted.push_back({p[0], p[1], elevation->value.point[2]});
        // The addresses are taken once lifted has stopped growing, since a push_back could move
        // its arrays.
        std::vector<double*> boundary;
        for (auto& p : lifted)
            boundary.push_back(p.data());
        plane({}, boundary, {}, normal);
        return 0;
    }
    // The old normal maps onto the new one, so the height of a point has no effect on its new x
    // and y. The boundary therefore needs no lifting here.
    AcGeVector3d n = plane(angles, points, vectors, normal);
    if (xf) {
        for (resbuf_16* r : radii)
            scaleLength(r);
        // The elevation point keeps only its height and the boundary points only x and y. A move
        // of (3, 0, 5) turns an elevation of (0, 0, 0) into (3, 0, 5), stored as (0, 0, 5).
        for (double* p : points)
            if (p == elevation->value.point)
                p[0] = p[1] = 0;
            else
                p[2] = 0;
        if (!n210)
            addNormal(elevation, n);
    }
    return 0;
}

int TransformWork::insert(const EntityGroups& g, resbuf_16*, resbuf_16* n210, double* normal) {
    const bool xf = transforming();
    resbuf_16* p10 = g.first(10);
    if (!p10)
        return -1;
    resbuf_16* a50 = g.first(50);
    double localAngle = 0;
    double* angle = a50 ? &a50->value.real : &localAngle;
    AcGeVector3d n = plane({angle}, {p10->value.point}, {}, normal);
    // Measuring ends with the insertion point; the contents of the block are not visited.
    if (!xf)
        return 0;
    double s = t.scale;
    resbuf_16 *s41 = g.first(41), *s42 = g.first(42), *s43 = g.first(43);
    // An absent factor means 1, so it has to be written once the scale differs. With scale 2 and
    // only a 41 of 3, the 41 becomes 6, and a 42 and a 43 of 2 are added.
    if (std::fabs(s - 1.0) > tiny) {
        for (resbuf_16* f : {s41, s42, s43})
            if (f)
                f->value.real *= s;
        // Each added factor is the anchor of the next, which keeps 41, 42 and 43 in order.
        if (!s41)
            s41 = addReal(p10, 41, s);
        if (!s42)
            s42 = addReal(s41, 42, s);
        if (!s43)
            s43 = addReal(s42, 43, s);
    }
    // The last factor present, so that a new angle and normal follow the scales.
    resbuf_16* after = s43 ? s43 : s42 ? s42 : s41 ? s41 : p10;
    if (!a50 && std::fabs(localAngle) > tiny)
        a50 = addReal(after, 50, localAngle);
    if (!n210)
        addNormal(a50 ? a50 : after, n);
    return 0;
}

int TransformWork::leader(const EntityGroups& g, resbuf_16*, resbuf_16* n210, double* normal) {
    // The vertices are world points, so they are moved or measured without the plane of the
    // leader.
    for (resbuf_16* p : g.all(10))
        worldPoint(p->value.point);
    for (int code : {211, 212, 213})
        if (resbuf_16* d = g.first(code))
            worldDirection(d->value.point);
    AcGeVector3d n = worldNormal(normal);
    if (!n210)
        addNormal(g.lastOf({10, 77, 340}), n);
    return 0;
}

int TransformWork::lwpolyline(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal) {
    const bool xf = transforming();
    // The last group of vertex data, so a new 210 comes behind all the vertices.
    resbuf_16* anchor = g.lastOf({10, 40, 41, 42});
    if (!anchor)
        return -1;
    // The vertices are 2D: their height in the plane is the elevation (38).
    resbuf_16* elevation = g.first(38);
    std::vector<double*> vertices = pts(g.all(10));
    // The z of a vertex is only borrowed to carry the elevation through plane(), and is cleared
    // again below in both modes.
    for (double* v : vertices)
        v[2] = elevation ? elevation->value.real : 0.0;
    AcGeVector3d n = plane({}, vertices, {}, normal);
    // Read before the clearing. An elevation of 2 moved by (0, 0, 5) yields 7 here; with no 38 it
    // starts at 0, and a 38 of 5 is added.
    double height = vertices.empty() ? 0.0 : vertices[0][2];
    for (double* v : vertices)
        v[2] = 0;
    if (xf && !vertices.empty()) {
        if (elevation)
            elevation->value.real = height;
        else if (std::fabs(height) > tiny)
            addReal(g.lastOf({90, 70}) ? g.lastOf({90, 70}) : type, 38, height);
    }
    if (!n210)
        addNormal(anchor, n);
    return 0;
}

int TransformWork::mline(const EntityGroups& g, resbuf_16*, resbuf_16* n210, double* normal) {
    const bool xf = transforming();
    // The first vertex anchors a new 210, and the style name or handle anchors a new 40; without
    // both the entity is refused.
    resbuf_16* first10 = g.first(10);
    resbuf_16* nameAnchor = g.lastOf({2, 340});
    if (!first10 || !nameAnchor)
        return -1;
    for (resbuf_16* p : g.nodes)
        if (p->code == 10 || p->code == 11)
            worldPoint(p->value.point);
    // The directions at each vertex turn along but take no translation, and there may be as many
    // as there are vertices.
    for (int code : {12, 13})
        for (resbuf_16* d : g.all(code))
            worldDirection(d->value.point);
    if (!xf)
        return 0;
    // Its own normal when it has one, so that a second transformation starts from the first one's result.
    AcGeVector3d n = worldNormal(normal);
    if (!n210)
        addNormal(first10, n);
    // An absent 40 means a scale of 1, so it is added only when the matrix really scales.
    resbuf_16* s40 = g.first(40);
    if (s40)
        scaleLength(s40);
    else if (std::fabs(t.scale - 1.0) > tiny)
        addReal(nameAnchor, 40, t.scale);
    return 0;
}

int TransformWork::mtext(const EntityGroups& g, resbuf_16*, resbuf_16* n210, double* normal) {
    resbuf_16* p10 = g.first(10);
    if (!p10)
        return -1;
    worldPoint(p10->value.point);
    if (resbuf_16* d = g.first(11))
        worldDirection(d->value.point);
    resbuf_16* a50 = g.first(50);
    // Both branches move and store the normal, so exactly one may run: doing both would transform
    // a 210 twice. plane() is needed only when there is an angle to turn.
    AcGeVector3d n = a50 ? plane({&a50->value.real}, {}, {}, normal) : worldNormal(normal);
    scaleLength(g.first(40));
    scaleLength(g.first(41));
    if (!n210)
        addNormal(g.lastOf({1, 3, 7}), n);
    return 0;
}

int TransformWork::polyline(const EntityGroups& g, resbuf_16*, resbuf_16* n210, double* normal) {
    const bool xf = transforming();
    resbuf_16* p10 = g.first(10);
    if (!p10)
        return -1;
    // Saved before plane() overwrites the 210 and the elevation, because the vertices that follow
    // are still stored in the old plane.
    storeCoordinates(t.polylineNormal, vectorOf(normal));
    t.polylineElevation = p10->value.point[2];
    resbuf_16* flags = g.first(70);
    // Bit 8 marks a 3D polyline and bit 16 a mesh. Flags of 9, a closed 3D polyline, give 8 and so
    // not in plane; flags of 1 give 0 and so in plane.
    t.polylineInPlane = !(flags && (flags->value.i32 & (8 | 16)));
    // A 3D polyline or mesh has its geometry in its world-coordinate vertices
    // alone; its 10 and 210 carry nothing to move. Its 10 is no point to measure.
    if (!xf || !t.polylineInPlane)
        return 0;
    // The elevation lies in the polyline's own plane: it moves with the plane.
    AcGeVector3d n = plane({}, {p10->value.point}, {}, normal);
    // Only the height of this point has meaning, so the shift in x and y that plane() gave it is
    // removed.
    p10->value.point[0] = p10->value.point[1] = 0;
    if (!n210)
        addNormal(g.lastOf({72, 73, 74, 75}) ? g.lastOf({72, 73, 74, 75}) : p10, n);
    return 0;
}

// Depends on the polyline fields of the state, which the latest POLYLINE set. A vertex handled
// before its polyline would use another one's plane.
int TransformWork::vertex(const EntityGroups& g, resbuf_16*, resbuf_16*, double*) {
    const bool xf = transforming();
    std::vector<resbuf_16*> p10 = g.all(10);
    if (t.polylineInPlane) {
        // In the plane of the polyline, at its elevation.
        double local[3] = {t.polylineNormal[0], t.polylineNormal[1], t.polylineNormal[2]};
        std::vector<double*> points = pts(p10);
        std::vector<double> heights;
        // The elevation replaces the stored z for the calculation. Measuring puts the old heights
        // back afterwards; transforming keeps the new height.
        for (double* p : points) {
            heights.push_back(p[2]);
            p[2] = t.polylineElevation;
        }
        // The normal is a local copy because plane() overwrites it when transforming, and the next
        // vertex needs the old one.
        plane({}, points, {}, local);
        if (!xf)
            for (size_t i = 0; i < points.size(); ++i)
                points[i][2] = heights[i];
    } else {
        for (resbuf_16* p : p10)
            worldPoint(p->value.point);
    }
    return 0;
}

int TransformWork::solid(const EntityGroups& g, resbuf_16*, resbuf_16* n210, double* normal) {
    // Needed only as the place for a new 210, so its absence matters only when the entity has no
    // normal.
    resbuf_16* anchor = g.lastOf({10, 11, 12, 13, 39});
    if (!n210 && !anchor)
        return -1;
    // The corners lie in the plane of the normal, and absent ones are left out.
    AcGeVector3d n =
        plane({}, nonNull({pt(g.first(10)), pt(g.first(11)), pt(g.first(12)), pt(g.first(13))}), {}, normal);
    if (!n210)
        addNormal(anchor, n);
    return 0;
}

int TransformWork::table(const EntityGroups& g, resbuf_16*, resbuf_16* n210, double* normal) {
    resbuf_16* anchor = g.lastOf({11, 41, 42, 43, 44, 45, 50, 70, 71});
    if (!n210 && !anchor)
        return -1;
    // The insertion point and the horizontal direction are in world coordinates, so the normal is
    // moved separately.
    if (resbuf_16* p = g.first(10))
        worldPoint(p->value.point);
    if (resbuf_16* d = g.first(11))
        worldDirection(d->value.point);
    AcGeVector3d n = worldNormal(normal);
    if (!n210)
        addNormal(anchor, n);
    return 0;
}

namespace {

// The entity kinds that are moved and measured, each with its work; any
// other kind is refused (the list left as it was).
constexpr struct EntityKind {
    // Compared exactly with the text of the 0 group, so upper and lower case differ.
    const char* name;
    int (TransformWork::*run)(const EntityGroups& g, resbuf_16* type, resbuf_16* n210, double* normal);
} entityKinds[] = {
    {"POINT", &TransformWork::point},
    {"LINE", &TransformWork::line},
    {"RAY", &TransformWork::unbounded},
    {"XLINE", &TransformWork::unbounded},
    {"ARC", &TransformWork::arcOrCircle},
    {"CIRCLE", &TransformWork::arcOrCircle},
    {"TEXT", &TransformWork::text},
    {"ATTRIB", &TransformWork::text},
    {"ATTDEF", &TransformWork::text},
    {"DIMENSION", &TransformWork::dimension},
    {"ELLIPSE", &TransformWork::ellipse},
    {"HATCH", &TransformWork::hatch},
    {"INSERT", &TransformWork::insert},
    {"LEADER", &TransformWork::leader},
    {"LWPOLYLINE", &TransformWork::lwpolyline},
    {"MLINE", &TransformWork::mline},
    {"MTEXT", &TransformWork::mtext},
    {"POLYLINE", &TransformWork::polyline},
    {"VERTEX", &TransformWork::vertex},
    {"SOLID", &TransformWork::solid},
    {"ACAD_TABLE", &TransformWork::table},
};

// A kind named twice would leave its second work unreachable.
constexpr bool kindsUnique() {
    for (std::size_t a = 0; a < std::size(entityKinds); ++a)
        for (std::size_t b = a + 1; b < std::size(entityKinds); ++b)
            if (std::string_view(entityKinds[a].name) == entityKinds[b].name)
                return false;
    return true;
}
static_assert(kindsUnique(), "an entity kind is in the table twice");

} // namespace

int TransformWork::run(resbuf_16* list) {
    EntityGroups g(list);
    resbuf_16* type = g.first(0);
    if (!type || !type->value.text)
        return -1;
    const auto kind = std::find_if(std::begin(entityKinds), std::end(entityKinds), [&](const EntityKind& k) {
        return std::strcmp(type->value.text, k.name) == 0;
    });
    if (kind == std::end(entityKinds)) {
        std::fprintf(stderr, "resbuf_transform::xformEnt - Unsupported entity\n");
        return -1;
    }
    // Without a 210 the normal is the world Z. The work then writes to this local, and the result
    // reaches the list only through addNormal.
    double localNormal[3] = {0, 0, 1};
    resbuf_16* n210 = g.first(210);
    return (this->*kind->run)(g, type, n210, n210 ? n210->value.point : localNormal);
}

namespace {

// The defaults are the world system, so groups left out of a TRANSFORM record mean world values.
struct CoordSystem {
    AcGePoint3d origin;
    AcGeVector3d x = AcGeVector3d::kXAxis, y = AcGeVector3d::kYAxis, z = AcGeVector3d::kZAxis;
};

} // namespace

// Gives 0 on success, 1 when the list is no TRANSFORM record, -1 for a malformed or refused one
// and -2 when the UCS cannot be read or used. Everything is held in locals until the checks have
// passed, so a non-zero result leaves the state as it was.
int parseTransformEntity(resbuf_transform* state, const resbuf_16* list) {
    if (!state || !list || list->code != 0 || !textIs(list, "TRANSFORM"))
        return 1;
    CoordSystem source, target;
    bool ucsRead = false;
    double ucsX[3], ucsY[3], ucsO[3];
    for (const resbuf_16* n = list->next; n; n = n->next) {
        const double* v = n->value.point;
        switch (n->code) {
        // Codes 10 to 13 describe the source system and 15 to 18 the target. Other codes, 14 among
        // them, refuse the record.
        case 10:
            source.origin = pointOf(v);
            continue;
        case 11:
            source.x = vectorOf(v);
            continue;
        case 12:
            source.y = vectorOf(v);
            continue;
        case 13:
            source.z = vectorOf(v);
            continue;
        case 15:
            target.origin = pointOf(v);
            continue;
        case 16:
            target.x = vectorOf(v);
            continue;
        case 17:
            target.y = vectorOf(v);
            continue;
        case 18:
            target.z = vectorOf(v);
            continue;
        case 1:
        case 2:
            break;
        default:
            return -1;
        }
        // A named system replaces origin and axes together, so numeric groups ahead of the name
        // are lost and those behind it adjust it.
        CoordSystem& system = n->code == 1 ? source : target;
        const char* name = n->value.text;
        if (textIs(n, "WCS")) {
            system = CoordSystem();
            continue;
        }
        bool planar = textIs(n, "UCS_2D");
        if (!planar && !textIs(n, "UCS"))
            return -1;
        // Read at most once per record, even when both sides name the UCS.
        if (!ucsRead) {
            if (!exchangeGetPoint("UCSXDIR", ucsX) || !exchangeGetPoint("UCSYDIR", ucsY) ||
                !exchangeGetPoint("UCSORG", ucsO))
                return -2;
            ucsRead = true;
            // The first UCS of an exchange is kept for the rest of it.
            if (state->ucsCached) {
                std::memcpy(ucsX, state->ucsXAxis, sizeof ucsX);
                std::memcpy(ucsY, state->ucsYAxis, sizeof ucsY);
                std::memcpy(ucsO, state->ucsOrigin, sizeof ucsO);
            }
        }
        CoordSystem ucs;
        ucs.origin = pointOf(ucsO);
        ucs.x = vectorOf(ucsX).normal(state->tolerance);
        ucs.y = vectorOf(ucsY).normal(state->tolerance);
        // The z axis is derived from x and y, giving a right-handed system. UCS_2D further demands
        // that it be the world Z, so a tilted UCS gives -2.
        ucs.z = ucs.x.crossProduct(ucs.y).normal(state->tolerance);
        if (planar && !ucs.z.isEqualTo(AcGeVector3d::kZAxis, state->tolerance))
            return -2;
        (void)name;
        system = ucs;
    }
    // Axes that do not span space would collapse or tear every entity.
    if (!AcGeMatrix3d::alignable(source.x, source.y, source.z, state->tolerance) ||
        !AcGeMatrix3d::alignable(target.x, target.y, target.z, state->tolerance))
        return -1;
    AcGeMatrix3d matrix;
    // Carries the source system onto the target. With the source left at the world and a 15 of (5,
    // 0, 0), the world origin lands on (5, 0, 0).
    matrix.setToAlignCoordSys(source.origin, source.x, source.y, source.z, target.origin, target.x, target.y,
                              target.z);
    // A mirror would have to turn bulges, texts, inserts, ellipses and hatch
    // edges about as well; it is refused as a whole instead of half done.
    if (matrix.det() < 0)
        return -1;
    // Stored only after the checks above, so a refused record does not fix the UCS for later ones.
    if (ucsRead && !state->ucsCached) {
        std::memcpy(state->ucsXAxis, ucsX, sizeof ucsX);
        std::memcpy(state->ucsYAxis, ucsY, sizeof ucsY);
        std::memcpy(state->ucsOrigin, ucsO, sizeof ucsO);
        state->ucsCached = true;
    }
    state->matrix = matrix;
    state->setMatrix();
    return 0;
}

// Creates only what is missing, so a repeated call keeps the existing contexts and their state.
void createTransformContexts() {
    if (!binaryTransform)
        binaryTransform = new resbuf_transform;
    if (!textTransform)
        textTransform = new resbuf_transform;
}

// The pointers are cleared so that createTransformContexts can make new ones and a second call
// here does nothing.
void deleteTransformContexts() {
    delete binaryTransform;
    binaryTransform = nullptr;
    delete textTransform;
    textTransform = nullptr;
}

bool GetDxfInCentre(double* point) {
    sectionDxf* entities = dxfInDb ? dxfInDb->section("ENTITIES", false) : nullptr;
    if (!point || !entities)
        return false;
    resbuf_transform state;
    // Set directly, since setMatrix would replace it. The state is local, so the two shared
    // contexts are not involved.
    state.mode = resbuf_transform::modeExtents;
    // Records are taken in order so that vertices find their polyline. Refused kinds add nothing
    // to the box and do not stop the loop.
    for (int64_t i = 0; i < entities->count(); ++i)
        state.xformEnt(entities->recordAt(i), entities);
    // Nothing measurable was found, and the caller's point is left unwritten.
    if (!state.extentsValid)
        return false;
    for (int i = 0; i < 3; ++i)
        point[i] = (state.extentsMin[i] + state.extentsMax[i]) / 2;
    return true;
}

// Builds a small TRANSFORM record on the stack and sends it through the usual parser. Mode 1 goes
// from the UCS to the world and mode 2 the other way, both ignoring the vector; any other mode
// shifts by the negated vector.
bool TransformDxfIn(const double* vector, int mode) {
    resbuf_16 nodes[3] = {};
    char transformText[] = "TRANSFORM", wcs[] = "WCS", ucs2d[] = "UCS_2D";
    nodes[0].code = 0;
    nodes[0].value.text = transformText;
    nodes[0].next = &nodes[1];
    if (mode == 1 || mode == 2) {
        nodes[1].code = 1;
        nodes[1].value.text = mode == 1 ? ucs2d : wcs;
        nodes[1].next = &nodes[2];
        nodes[2].code = 2;
        nodes[2].value.text = mode == 1 ? wcs : ucs2d;
    } else {
        // Negated so that the given point lands on the origin: (1, 2, 3) gives a target origin of
        // (-1, -2, -3). A null vector gives no shift, hence mode none and unchanged entities. This
        // node ends the list, as its next is still null.
        nodes[1].code = 15;
        for (int i = 0; i < 3; ++i)
            nodes[1].value.point[i] = vector ? -vector[i] : 0.0;
    }
    resbuf_transform state;
    parseTransformEntity(&state, nodes);
    sectionDxf* entities = dxfInDb ? dxfInDb->section("ENTITIES", false) : nullptr;
    if (!entities)
        return false;
    for (int64_t i = 0; i < entities->count(); ++i)
        state.xformEnt(entities->recordAt(i), entities);
    return true;
}
