#include "modules/drenix/riser/pcut_part_def.h"

#include "modules/drenix/shared/drenix_text.h"

#include <cctype>
#include <cmath>

namespace drenix {

namespace {

TzbConnPoint inUnits(const TzbConnPoint& p) {
    TzbConnPoint c = p;
    c.point = millimetresPointToUnits(p.point);
    return c;
}

double angleBetween(const GcGeVector2d& a, const GcGeVector2d& b) {
    if (a.isZeroLength() || b.isZeroLength())
        return 0;
    return a.angleTo(b);
}

} // namespace

bool isStackPartType(int type) {
    return type == partStack || type == partStack2;
}

bool PCutPartDef::connectionByLetter(char letter, TzbConnPoint& out) const {
    for (const TzbConnPoint& p : element.connectionPoints)
        if (std::toupper(static_cast<unsigned char>(p.kind)) == letter)
            return out = inUnits(p), true;
    return false;
}

bool PCutPartDef::connectionAt(int i, TzbConnPoint& out) const {
    if (i < 0 || static_cast<size_t>(i) >= element.connectionPoints.size())
        return false;
    out = inUnits(element.connectionPoints[static_cast<size_t>(i)]);
    return true;
}

int PCutPartDef::indexOfA() const {
    for (size_t i = 0; i < element.connectionPoints.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(element.connectionPoints[i].kind)) == 'A')
            return static_cast<int>(i);
    return 0;
}

BendGeometry PCutPartDef::geometryFromA() const {
    BendGeometry g;
    g.direction = {0, -1}, g.side = {-1, 0};
    TzbConnPoint a, b;
    if (!connectionA(a) || !connectionB(b))
        return g;
    g.direction = a.direction.normal();
    g.side = g.direction.perpVector();
    if (g.side.dotProduct(b.point - a.point) < 0)
        g.side.negate();
    g.along = g.direction.dotProduct(a.point - b.point);
    g.across = g.side.dotProduct(b.point - a.point);
    g.angle = angleBetween(b.direction, a.direction);
    return g;
}

BendGeometry PCutPartDef::geometryFromB() const {
    BendGeometry g;
    g.direction = {0, 1}, g.side = {-1, 0};
    TzbConnPoint a, b;
    if (!connectionA(a) || !connectionB(b))
        return g;
    g.direction = b.direction.normal();
    g.side = g.direction.perpVector();
    if (g.side.dotProduct(a.point - b.point) < 0)
        g.side.negate();
    g.along = g.direction.dotProduct(b.point - a.point);
    g.across = g.side.dotProduct(a.point - b.point);
    g.angle = angleBetween(b.direction, a.direction);
    return g;
}

BranchGeometry PCutPartDef::branchGeometry() const {
    BranchGeometry g;
    g.branchAngle = M_PI / 2;
    TzbConnPoint a, b, c;
    if (!connectionA(a) || !connectionB(b) || !connectionC(c))
        return g;
    g.main = b.direction.normal();
    g.side = g.main.perpVector();
    if (g.side.dotProduct(c.direction) < 0)
        g.side.negate();
    g.sideOffset = std::fabs(g.side.dotProduct(c.point - a.point));
    g.runLength = a.point.distanceTo(b.point);
    g.branchOffset = std::fabs(g.main.dotProduct(c.point - a.point));
    g.branchAngle = angleBetween(c.direction, g.main);
    return g;
}

} // namespace drenix
