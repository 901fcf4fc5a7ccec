/*
 * Rewrites drawing entities held as linked lists of group codes so that their coordinates are
 * world ones, and passes picked entities to the database library as one byte block. The axes from
 * ocsBasis serve both the arc conversion and the polyline conversion, and removeGroups then strips
 * the extrusion (code 210), so that a converted list is not transformed a second time. The source
 * lists are only read: the conversions return copies, which the caller frees with freeResbufList.
 * A separate routine sends one fixed element through the host's output session.
 */
#include "modules/drenix/shared/entity_normaliser.h"

#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/tzb_element.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/ascii.h"
#include "varnadb/tzb_database.h"

#include <cmath>
#include <optional>
#include <vector>

namespace drenix {

namespace {

constexpr double twoPi = 6.283185307179586;

GcGeVector3d vectorOf(const resbuf_16& node) {
    return {node.value.point[0], node.value.point[1], node.value.point[2]};
}

// The angle of v in the XY plane from the world X axis about +Z, in [0, 2pi).
double planeAngle(const GcGeVector3d& v) {
    return GcGeVector2d(v.x, v.y).angle();
}

// A missing type text matches nothing, and "circle" matches as well as "CIRCLE".
bool isType(const resbuf_16& head, const char* type) {
    return head.value.text && plat::text::equalsAsciiNoCase(head.value.text, type);
}

// An arc or circle of a downward extrusion: its centre (and for an arc its
// end angles, which trade places as the turning sense reverses) in world coordinates.
void arcToWorld(resbuf_16* copy, const GcGeVector3d& normal) {
    resbuf_16* centre = findGroup(copy, 10);
    if (!centre)
        return;
    // Frees the 210 nodes only, so `centre` stays valid. The list starts with its group 0, so the
    // caller's head pointer stays valid too, although `copy` is passed by value.
    copy = removeGroups(copy, 210);
    GcGeVector3d x, y, z;
    if (!ocsBasis(normal, x, y, z))
        return;
    const GcGeVector3d c =
        x * centre->value.point[0] + y * centre->value.point[1] + z * centre->value.point[2];
    centre->value.point[0] = c.x, centre->value.point[1] = c.y, centre->value.point[2] = c.z;
    resbuf_16* radius = findGroup(copy, 40);
    resbuf_16* start = findGroup(copy, 50);
    resbuf_16* end = findGroup(copy, 51);
    // A circle has no angles and is finished once its centre is converted.
    if (!radius || !start || !end)
        return;
    const double r = radius->value.real, a = start->value.real, b = end->value.real;
    // Takes both end points to the world and reads their angles there. For a normal of (0, 0, -1),
    // x is (-1, 0, 0) and y is (0, 1, 0), so an arc from 0 to pi/2 has ends at pi and pi/2;
    // swapped, it runs from pi/2 to pi.
    const GcGeVector3d s = x * (r * std::cos(a)) + y * (r * std::sin(a));
    const GcGeVector3d e = x * (r * std::cos(b)) + y * (r * std::sin(b));
    start->value.real = planeAngle(e);
    end->value.real = planeAngle(s);
}

} // namespace

bool ocsBasis(const GcGeVector3d& normal, GcGeVector3d& x, GcGeVector3d& y, GcGeVector3d& z,
              const GcGeTol& tol) {
    if (normal.isZeroLength(tol))
        return false;
    z = normal.normal(tol);
    constexpr double limit = 1.0 / 64;
    // Close to the Z axis the product with Z would be almost zero and give no reliable direction,
    // so Y is used there. For (0, 0, -1) this gives x = (-1, 0, 0).
    const GcGeVector3d a = std::fabs(z.x) < limit && std::fabs(z.y) < limit
                               ? GcGeVector3d::kYAxis.crossProduct(z)
                               : GcGeVector3d::kZAxis.crossProduct(z);
    x = a.normal(tol);
    y = z.crossProduct(x);
    return true;
}

resbuf_16* removeGroups(resbuf_16* list, int code) {
    // `link` is the address of the pointer that leads to the current node, so removing the head
    // needs no case of its own.
    resbuf_16** link = &list;
    while (*link) {
        resbuf_16* node = *link;
        if (node->code != code) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        // Cuts the node off first; otherwise freeResbufList would free the rest of the list with
        // it.
        node->next = nullptr;
        freeResbufList(node);
    }
    return list;
}

resbuf_16* normaliseToWcs(const resbuf_16* entity) {
    const resbuf_16* head = entity;
    while (head && head->code != 0)
        head = head->next;
    if (!head)
        return nullptr;
    const resbuf_16* extrusion = findGroup(head, 210);
    if (!extrusion)
        return copyResbufList(head);
    const GcGeVector3d n = vectorOf(*extrusion);
    // The cross product vanishes for a normal along Z in either direction; a tilted one is
    // dropped.
    if (!n.crossProduct(GcGeVector3d::kZAxis).isZeroLength())
        return nullptr;
    // A zero-length extrusion gets here too and, with a dot product of 0, is copied unchanged.
    if (n.dotProduct(GcGeVector3d::kZAxis) >= 0)
        return copyResbufList(head);
    resbuf_16* copy = copyResbufList(head);
    if (!copy)
        return nullptr;
    if (isType(*copy, "ARC") || isType(*copy, "CIRCLE")) {
        arcToWorld(copy, n);
    } else if (isType(*copy, "ELLIPSE")) {
        resbuf_16* from = findGroup(copy, 41);
        resbuf_16* to = findGroup(copy, 42);
        // All groups are checked before the extrusion goes, so an incomplete ellipse keeps its old
        // meaning. Centre and major axis are world values already; only the parameters run the
        // other way: 0.5 to 2.0 becomes 4.283 to 5.783.
        if (findGroup(copy, 10) && findGroup(copy, 11) && findGroup(copy, 40) && from && to) {
            copy = removeGroups(copy, 210);
            const double a = from->value.real, b = to->value.real;
            from->value.real = twoPi - b;
            to->value.real = twoPi - a;
        }
    }
    return copy;
}

int encodePickedForManager(vxmodule::ByteBlock& bytes) {
    auto next = service<export2d::slotAltEntNext>();
    using ConvertFn = tzbDatabase::eCode (*)(const resbuf_16* const*, int, vxmodule::ByteBlock&);
    const plat::ModuleHandle library = plat::findModule("varnadb.dll");
    auto convert =
        library ? reinterpret_cast<ConvertFn>(plat::moduleSymbol(library, convertRbArraySymbol)) : nullptr;
    if (!next || !convert)
        return 1;
    std::vector<resbuf_16*> lists;
    // next(1) starts the selection and next(0) continues it. The copy is made before the reader is
    // called again, so nothing relies on the earlier list outliving that call.
    for (const resbuf_16* entity = next(1); entity;) {
        resbuf_16* copy = normaliseToWcs(entity);
        entity = next(0);
        if (copy)
            lists.push_back(removeGroups(copy, 410));
    }
    const int result = convert(lists.data(), static_cast<int>(lists.size()), bytes);
    for (resbuf_16* list : lists)
        freeResbufList(list);
    return result;
}

bool insertPlumbingTestElement() {
    beginOutput();
    TzbElement element;
    if (element.createFromId("ZZS0000-0841", 1, hostApi) == elementOk &&
        element.regenerate(hostApi, nullptr) == elementOk) {
        element.setInsertionPoint(GcGePoint2d::kOrigin);
        element.setDirection(GcGeVector2d(0, -1));
        element.markCode = 1;
        element.writeInsert(hostApi);
    }
    // The session is finished even when the element could not be made, because output has already
    // begun.
    auto finish = service<export2d::slotDxfEofBin>();
    if (finish && finish(1) < 0) {
        messageBox(moduleText(textNotWritten), plat::MB_OK | plat::MB_ICONERROR);
        return false;
    }
    return true;
}

resbuf_16* polylineInPlan(const resbuf_16* list, double tol) {
    const resbuf_16* normal = findGroup(list, 210);
    if (!normal || (normal->value.point[0] == 0 && normal->value.point[1] == 0 && normal->value.point[2] > 0))
        return nullptr;
    GcGeVector3d x, y, z;
    if (!ocsBasis({normal->value.point[0], normal->value.point[1], normal->value.point[2]}, x, y, z))
        return nullptr;
    const resbuf_16* raised = findGroup(list, 38);
    const GcGeVector3d lift = z * (raised ? raised->value.real : 0);
    auto world = [&](double u, double v) { return x * u + y * v + lift; };
    struct Vertex {
        double u, v, bulge;
    };
    std::vector<Vertex> vertices;
    // A bulge belongs to the vertex before it; one ahead of the first vertex is ignored.
    for (const resbuf_16* g = list; g; g = g->next)
        if (g->code == 10)
            vertices.push_back({g->value.point[0], g->value.point[1], 0});
        else if (g->code == 42 && !vertices.empty())
            vertices.back().bulge = g->value.real;
    std::optional<double> height;
    // The first point tested sets the height, and later points are measured against it, not
    // against each other.
    auto level = [&](const GcGeVector3d& p) {
        if (!height)
            height = p.z;
        return std::fabs(p.z - *height) <= tol;
    };
    // An arc's middle lies to the right of its chord for a positive bulge;
    // a closed polyline's last arc runs back to the first vertex.
    const resbuf_16* flags = findGroup(list, 70);
    const bool closed = flags && (flags->value.i32 & 1);
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vertex& a = vertices[i];
        const Vertex& b = vertices[(i + 1) % vertices.size()];
        // For a chord from (0, 0) to (10, 0) with bulge 1, h is 0.5 and the middle is (5, -5), a
        // radius of 5 to the right.
        const double h = a.bulge / 2;
        // The last vertex's bulge counts only when the polyline is closed.
        const bool arc = a.bulge != 0 && (closed || i + 1 < vertices.size());
        if (!level(world(a.u, a.v)) ||
            (arc && !level(world((a.u + b.u) / 2 + h * (b.v - a.v), (a.v + b.v) / 2 - h * (b.u - a.u)))))
            return nullptr;
    }
    resbuf_16* copy = removeGroups(copyResbufList(list), 210);
    for (resbuf_16* g = copy; g; g = g->next) {
        if (g->code == 10) {
            const GcGeVector3d p = world(g->value.point[0], g->value.point[1]);
            // Seen from below, the plane is mirrored and every arc turns the other way, so the
            // bulges change sign.
            g->value.point[0] = p.x, g->value.point[1] = p.y, g->value.point[2] = 0;
        } else if (g->code == 42 && z.z < 0) {
            g->value.real = -g->value.real;
        }
    }
    return copy;
}

} // namespace drenix
