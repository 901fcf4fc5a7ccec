/*
 * Computes the current view's corners and the UCS-to-world matrix from variables read out of the
 * host. geViewInfo does the view geometry, and geViewCorners tests points against its result.
 * geUcsInfo fills the one matrix that ucsToWcs2d hands out, so it has to run before that matrix is
 * used and again after the UCS changes. Both readers go through readVar, which reports a missing
 * service or variable before any result is stored.
 */
#include "modules/ts2d270/shared/view_ucs.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/ts2d270/shared/ts2d270_app.h"

#include <cmath>

namespace ts2d270 {

namespace {

// A variable's value read at once (the host keeps its node only until its next call).
bool readVar(void** api, const char* name, int type, double out[3]) {
    auto getVar = export2d::slot<export2d::slotGetVar>(api);
    const resbuf_16* v = getVar ? getVar(name, type) : nullptr;
    if (!v)
        return false;
    if (type == typeReal) {
        out[0] = v->value.real;
        out[1] = out[2] = 0;
    } else {
        out[0] = v->value.point[0], out[1] = v->value.point[1], out[2] = v->value.point[2];
    }
    return true;
}

// Converts p in place; vector is 0 for a point, which also moves with the UCS origin, and 1 for a
// direction, which does not.
bool toWorld(void** api, double p[3], int vector) {
    auto convert = export2d::slot<export2d::slotUcsToWcs>(api);
    if (!convert)
        return false;
    convert(p, vector);
    return true;
}

} // namespace

AcGeVector3d perpVector(const AcGeVector3d& v) {
    return arbitraryXAxis(v);
}

bool geViewInfo(void** api, AcGePoint3d& c0, AcGePoint3d& c1, AcGePoint3d& c2, AcGePoint3d& c3,
                AcGeVector3d& viewDir) {
    if (!api)
        api = vxmodule::hostTable();
    double screen[3], target[3], centre[3], dir[3], size[3], twist[3];
    if (!readVar(api, "SCREENSIZE", typePoint2d, screen) || !readVar(api, "TARGET", typePoint3d, target) ||
        !toWorld(api, target, 0) || !readVar(api, "VIEWCTR", typePoint3d, centre) ||
        !toWorld(api, centre, 0) || !readVar(api, "VIEWDIR", typePoint3d, dir) || !toWorld(api, dir, 1) ||
        !readVar(api, "VIEWSIZE", typeReal, size) || !readVar(api, "VIEWTWIST", typeReal, twist))
        return false;
    if (screen[1] == 0)
        return false;
    // VIEWSIZE is the view's height, and the width follows from the screen's proportions: 800 x
    // 600 pixels and a height of 60 give 800 / 600 * 60 = 80.
    const double h = size[0], w = screen[0] / screen[1] * size[0];
    const AcGeVector3d d = AcGeVector3d(dir[0], dir[1], dir[2]).normal();
    AcGeVector3d x = perpVector(d);
    AcGeVector3d y = d.crossProduct(x);
    // Both screen axes turn by the same angle about d, so they stay perpendicular to each other
    // and to d.
    x.rotateBy(-twist[0], d).normalize();
    y.rotateBy(-twist[0], d).normalize();
    const AcGePoint3d origin(target[0], target[1], target[2]);
    // View coordinates (x, y along the screen, z along the view direction) to world.
    const AcGeMatrix3d m =
        AcGeMatrix3d::alignCoordSys(AcGePoint3d::kOrigin, AcGeVector3d::kXAxis, AcGeVector3d::kYAxis,
                                    AcGeVector3d::kZAxis, origin, x, y, d);
    // In view coordinates half the width and height can simply be added along x and y, and keeping
    // c.z leaves the corners at the centre's depth. A plan view centred on (100, 50), 80 wide and
    // 60 high, gets c0 = (60, 20) and c2 = (140, 80).
    const AcGePoint3d c = m.inverse() * AcGePoint3d(centre[0], centre[1], centre[2]);
    c0 = m * AcGePoint3d(c.x - w / 2, c.y - h / 2, c.z);
    c1 = m * AcGePoint3d(c.x + w / 2, c.y - h / 2, c.z);
    c2 = m * AcGePoint3d(c.x + w / 2, c.y + h / 2, c.z);
    c3 = m * AcGePoint3d(c.x - w / 2, c.y + h / 2, c.z);
    viewDir = d;
    return true;
}

bool geViewCorners(void** api, const std::vector<AcGePoint3d>& points) {
    AcGePoint3d c[4];
    AcGeVector3d d;
    if (!geViewInfo(api, c[0], c[1], c[2], c[3], d))
        return false;
    for (const AcGePoint3d& p : points) {
        bool inside = true;
        for (int i = 0; i < 4 && inside; ++i) {
            const AcGePoint3d& a = c[i];
            // The cross product points from the edge into the view. In a plan view the lower edge
            // from (60, 20) to (140, 20) gives (0, 80, 0), so the point (100, 50) yields 30 * 80 =
            // 2400. Depth along d plays no part.
            const AcGePoint3d& b = c[(i + 1) % 4];
            // Strictly inside: a point on an edge is outside.
            inside = (p - a).dotProduct(d.crossProduct(b - a)) > 0;
        }
        if (inside)
            return true;
    }
    return false;
}

GcGeMatrix2d& ucsToWcs2d() {
    static GcGeMatrix2d m;
    return m;
}

void geUcsInfo(void** api) {
    if (!api)
        api = vxmodule::hostTable();
    // The axes are read as 3D points: a UCS tilted out of the XY plane must
    // not pass for a turn within it.
    double xd[3], yd[3], org[3];
    if (!readVar(api, "UCSXDIR", typePoint3d, xd) || !readVar(api, "UCSYDIR", typePoint3d, yd) ||
        !readVar(api, "UCSORG", typePoint3d, org))
        return;
    const AcGeVector3d x = AcGeVector3d(xd[0], xd[1], xd[2]).normal();
    const AcGeVector3d y = AcGeVector3d(yd[0], yd[1], yd[2]).normal();
    const AcGeVector3d z = x.crossProduct(y).normal();
    // The cross product matches the Z axis only for axes lying flat in the XY plane and not
    // mirrored. The matrix is reset here so that one from an earlier UCS does not stay in force.
    if (!z.isEqualTo(AcGeVector3d::kZAxis) || std::fabs(org[2]) > 1e-12) {
        ucsToWcs2d().setToIdentity();
        return;
    }
    ucsToWcs2d() = GcGeMatrix2d::alignCoordSys(GcGePoint2d::kOrigin, GcGeVector2d(1, 0), GcGeVector2d(0, 1),
                                               GcGePoint2d(org[0], org[1]), GcGeVector2d(x.x, x.y),
                                               GcGeVector2d(y.x, y.y));
}

} // namespace ts2d270
