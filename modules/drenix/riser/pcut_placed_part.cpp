/*
 * Puts the parts of a drainage route into the section as connection ends with outward directions,
 * then labels and writes them. Pipe pieces are placed by a length, fittings by the offsets between
 * the ends of their definition, turned onto the section's axes. The definition has to be set
 * before a fitting is placed: without one its ends stay together at the given point, and nothing
 * here recomputes them later. Extents, outlet projection, labels and the drawn insert all work
 * from the ends that placing left, while the document supplies axes, slope, floors and tolerances.
 */
#include "modules/drenix/riser/pcut_placed_part.h"

#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"

#include <cmath>

namespace drenix {

namespace {

// A missing end gives zero, so the callers leave the matching end at the placing point instead of
// working with an unset connection.
double distance(bool hasP, const GcGePoint2d& p, bool hasQ, const GcGePoint2d& q) {
    return hasP && hasQ ? p.distanceTo(q) : 0.0;
}

// The connections of a definition, read once per placing. The points are declared before the flags
// because the flags' initialisers fill them, and members are initialised in order of declaration.
struct Ports {
    TzbConnPoint a, b, c;
    bool hasA = false, hasB = false, hasC = false;
    explicit Ports(const PCutPartDef& def)
        : hasA(def.connectionA(a)), hasB(def.connectionB(b)), hasC(def.connectionC(c)) {}
};

// The perpendicular of dir on the side of toward.
GcGeVector2d sideToward(const GcGeVector2d& dir, const GcGeVector2d& toward) {
    // negate() changes w in place. For dir (-1, 0) and toward (0, 1) the result is (0, 1). When
    // toward runs along dir neither side wins and the perpendicular stays as it came.
    GcGeVector2d w = dir.perpVector();
    return w.dotProduct(toward) < 0 ? w.negate() : w;
}

} // namespace

// A pure shift: the outward directions, the length and the mirroring stay valid.
void PCutPlacedPart::moveBy(const GcGeVector2d& v) {
    a += v, b += v, c += v, d += v;
}

// C counts just for a branch because placeFrom, placeEndingAt and placeFalling do not set it; the
// C of a pipe piece would pull the box toward a point that is not on the part.
void PCutPlacedPart::growExtents(GcGePoint2d& min, GcGePoint2d& max, const PCutDocument& doc) const {
    doc.growExtents(a, min, max);
    doc.growExtents(b, min, max);
    if (partDef && partDef->type == partBranch)
        doc.growExtents(c, min, max);
}

// Each entry is dereferenced without a check, so the list must hold no null parts.
void moveAll(PlacedPartList& list, const GcGeVector2d& v) {
    for (auto& p : list)
        p->moveBy(v);
}

// The size with which the route goes on past this part: a bend, branch or cleaning piece passes on
// its main size, a reducer its second one. A size missing in the definition falls back to the
// given one, which may itself be null.
const PCutPipeSize* PCutPlacedPart::sizeAfter(const PCutPipeSize* given) const {
    if (!partDef)
        return given;
    switch (partDef->type) {
    case partBend:
    case partBranch:
    case partDoubleBranch:
    case partCleaning:
        return partDef->mainSize ? partDef->mainSize : given;
    case partReducer:
        return partDef->secondSize ? partDef->secondSize : given;
    default:
        return given;
    }
}

// Leaves D alone; the operations that use a second outlet set it themselves.
void PCutPlacedPart::atPoint(const GcGePoint2d& p) {
    a = b = c = p;
}

// P is end A and dir its outward direction, so the piece extends backwards from P: from (1000,
// 500) along (1, 0) with length 300, B lands at (700, 500). dir must be a unit vector, or the
// stored length and the distance between the ends disagree.
void PCutPlacedPart::placeFrom(const GcGePoint2d& p, const GcGeVector2d& dir, double len,
                               const PCutPipeSize* s) {
    length = len, size = s;
    a = p, va = dir;
    b = p - dir * len, vb = -dir;
}

// The counterpart of placeFrom: P is end B with dir pointing out of it, and A lies len behind.
void PCutPlacedPart::placeEndingAt(const GcGePoint2d& p, const GcGeVector2d& dir, double len,
                                   const PCutPipeSize* s) {
    length = len, size = s;
    a = p - dir * len, va = -dir;
    b = p, vb = dir;
}

// x is the level extent of the piece, not its length. Normalising the direction divides by the
// same root that the length is multiplied by, so B comes out exactly x back and x times the slope
// up: for 1000 at 0.02 that is 1000 back, 20 up and a length of about 1000.2. This needs a level
// unit dir.
void PCutPlacedPart::placeFalling(const GcGePoint2d& p, const GcGeVector2d& dir, double x,
                                  const PCutPipeSize* s, const PCutDocument& doc) {
    const double slope = doc.settings->descent;
    length = x * std::sqrt(1 + slope * slope), size = s;
    a = p, va = (dir - doc.yAxis * slope).normal();
    b = a - va * length, vb = -va;
}

// A stands at P and B above it. A definition lacking A or B is measured between its first two
// connection points instead, so it still gets a height.
void PCutPlacedPart::placeUpFrom(const GcGePoint2d& p, const PCutDocument& doc) {
    atPoint(p);
    va = -doc.yAxis, vb = vc = doc.yAxis;
    if (!partDef)
        return;
    Ports k(*partDef);
    double h = 0;
    if (k.hasA && k.hasB) {
        h = k.a.point.distanceTo(k.b.point);
    } else {
        TzbConnPoint p0, p1;
        if (partDef->connectionAt(0, p0) && partDef->connectionAt(1, p1))
            h = p0.point.distanceTo(p1.point);
    }
    b = p + doc.yAxis * h;
}

// B stays at P, where atPoint put it, and A goes below. Unlike placeUpFrom there is no fallback to
// the first two connection points: without both A and B the part has no height.
void PCutPlacedPart::placeDownTo(const GcGePoint2d& p, const PCutDocument& doc) {
    atPoint(p);
    va = -doc.yAxis, vb = vc = doc.yAxis;
    if (!partDef)
        return;
    Ports k(*partDef);
    a = p - doc.yAxis * distance(k.hasA, k.a.point, k.hasB, k.b.point);
}

// The unnamed integer has no effect on the result. The distance between the ends is taken
// straight, whatever way the definition itself is drawn, and laid along the sloped direction.
void PCutPlacedPart::placeAlong(const GcGePoint2d& p, const GcGeVector2d& dir, int, const PCutDocument& doc) {
    const GcGeVector2d u = doc.fallDirection(dir);
    atPoint(p);
    va = -u, vb = vc = u;
    if (!partDef)
        return;
    Ports k(*partDef);
    b = p + u * distance(k.hasA, k.a.point, k.hasB, k.b.point);
}

// The definition's branch centre comes to P, and each end is measured from that centre. With A 120
// and B 80 away from it, A goes 120 back and B 80 ahead; an absent end stays at P.
void PCutPlacedPart::placeOnRun(const GcGePoint2d& p, const GcGeVector2d& dir, const PCutDocument& doc) {
    const GcGeVector2d u = doc.fallDirection(dir);
    atPoint(p);
    va = -u, vb = vc = u;
    if (!partDef)
        return;
    Ports k(*partDef);
    const GcGePoint2d r = partDef->branchCentre;
    a = p - u * (k.hasA ? k.a.point.distanceTo(r) : 0.0);
    b = p + u * (k.hasB ? k.b.point.distanceTo(r) : 0.0);
}

// The outlet C sits at P; A lies back along the run by the definition's
// distance from a to c and B ahead of it by the distance from c to b, on
// the sides that their outward directions give.
void PCutPlacedPart::placeBranchOnRun(const GcGePoint2d& p, const GcGeVector2d& dir,
                                      const PCutDocument& doc) {
    const GcGeVector2d u = doc.fallDirection(dir);
    atPoint(p);
    va = -u, vb = vc = u;
    if (!partDef)
        return;
    Ports k(*partDef);
    // The distances are straight ones between the connections, not their share along the run: an
    // outlet 60 to the side and 120 up from A puts A about 134.2 back.
    a = p - u * distance(k.hasA, k.a.point, k.hasC, k.c.point);
    b = p + u * distance(k.hasB, k.b.point, k.hasC, k.c.point);
}

// Seen from the run, C and D are the ends that face along it, while A and B face across it. C and
// D share the point P.
void PCutPlacedPart::placeDoubleOnRun(const GcGePoint2d& p, const GcGeVector2d& dir,
                                      const PCutDocument& doc) {
    const GcGeVector2d u = doc.fallDirection(dir);
    const GcGeVector2d w = rotateToward(u, M_PI / 2, doc.yAxis);
    atPoint(p);
    d = p;
    va = vb = w, vc = u, vd = -u;
    if (!partDef)
        return;
    Ports k(*partDef);
    a = p - u * distance(k.hasA, k.a.point, k.hasC, k.c.point);
    b = p + u * distance(k.hasB, k.b.point, k.hasC, k.c.point);
}

// P is where the pipe from the outlet, falling toward the stack, meets the stack axis, not the
// outlet itself. The offsets are read directly from the definition's coordinates, so its run has
// to be drawn along its own Y axis.
void PCutPlacedPart::placeOnStack(const GcGePoint2d& p, const GcGeVector2d& dir, const PCutDocument& doc) {
    const GcGeVector2d& Y = doc.yAxis;
    const double s = doc.settings->descent;
    atPoint(p);
    va = vb = vc = dir;
    if (!partDef)
        return;
    Ports k(*partDef);
    const GcGePoint2d& pa = k.a.point;
    const GcGePoint2d& pc = k.c.point;
    double dx = 0, dy = 0;
    if (k.hasA && k.hasC)
        dx = std::fabs(pa.x - pc.x), dy = std::fabs(pa.y - pc.y);
    // The outlet's pipe drops dx * s on its way to the axis, so the outlet has to stand that much
    // above P. With dx 60, dy 120 and slope 0.02, A goes 118.8 below P, and C ends 1.2 above it.
    a = p - Y * (dy - dx * s);
    va = -Y;
    b = a;
    if (k.hasA && k.hasB)
        b = a + Y * (k.b.point.y - pa.y);
    vb = Y;
    if (k.hasA && k.hasC) {
        // Set when dir and the stack axis turn the other way round than the definition's X and Y,
        // as with an outlet to the left; the insert then has to be mirrored to match the ends.
        mirrored = turnsOpposite(dir, Y, GcGeVector2d(1, 0), GcGeVector2d(0, 1)) ? 1 : 0;
        c = a + dir * (pc.x - pa.x) + Y * (pc.y - pa.y);
    }
    // The outlet's direction is carried over component by component: the definition's X part goes
    // along dir, its Y part up the stack.
    if (k.hasC)
        vc = (Y * k.c.direction.y + dir * k.c.direction.x).normal();
}

// Hangs the branch under P: B stays at P and A goes a whole run length below. The outlet is then
// measured from A, so A has to be final before C is computed.
void PCutPlacedPart::placeOnStackBelow(const GcGePoint2d& p, const GcGeVector2d& dir,
                                       const PCutDocument& doc) {
    const GcGeVector2d& Y = doc.yAxis;
    atPoint(p);
    va = -Y, vb = Y, vc = dir;
    if (!partDef)
        return;
    const BranchGeometry g = partDef->branchGeometry();
    a = p - Y * g.runLength;
    vc = rotateToward(Y, g.branchAngle, dir);
    c = a + dir * g.sideOffset + Y * g.branchOffset;
    mirrored = turnsOpposite(dir, Y, g.side, g.main) ? 1 : 0;
}

// Works from A, which the caller must have placed. Both outlets get the same offsets, D on the
// side opposite to dir; the mirroring is decided by C's side alone.
void PCutPlacedPart::doubleOnStackOutlets(const GcGeVector2d& dir, const BranchGeometry& g,
                                          const PCutDocument& doc) {
    const GcGeVector2d& Y = doc.yAxis;
    c = a + dir * g.sideOffset + Y * g.branchOffset;
    d = a - dir * g.sideOffset + Y * g.branchOffset;
    vc = rotateToward(Y, g.branchAngle, dir);
    vd = rotateToward(Y, g.branchAngle, -dir);
    mirrored = turnsOpposite(dir, Y, g.side, g.main) ? 1 : 0;
}

// Below: A a whole run below P and B at P; else the outlets' pipes, falling
// toward the stack, meet its axis at P.
void PCutPlacedPart::placeDouble(const GcGePoint2d& p, const GcGeVector2d& dir, const PCutDocument& doc,
                                 bool below) {
    const GcGeVector2d& Y = doc.yAxis;
    atPoint(p);
    d = p;
    va = -Y, vb = Y, vc = dir, vd = -dir;
    if (!partDef)
        return;
    const BranchGeometry g = partDef->branchGeometry();
    if (below) {
        a = p - Y * g.runLength;
    } else {
        // How far A lies below P: the outlet's height less the drop of its pipe to the axis, 120 -
        // 60 * 0.02 = 118.8. What remains of the run, 81.2 of 200, goes above P.
        const double rise = g.branchOffset - g.sideOffset * doc.settings->descent;
        a = p - Y * rise;
        b = p + Y * (g.runLength - rise);
    }
    doubleOnStackOutlets(dir, g, doc);
}

void PCutPlacedPart::placeDoubleOnStack(const GcGePoint2d& p, const GcGeVector2d& dir,
                                        const PCutDocument& doc) {
    placeDouble(p, dir, doc, false);
}

void PCutPlacedPart::placeDoubleOnStackBelow(const GcGePoint2d& p, const GcGeVector2d& dir,
                                             const PCutDocument& doc) {
    placeDouble(p, dir, doc, true);
}

// Starts a bend at P with A facing dirA. The body runs against dirA and then sideways; toward
// chooses the side and need not be perpendicular to dirA.
void PCutPlacedPart::placeBendFrom(const GcGePoint2d& p, const GcGeVector2d& dirA,
                                   const GcGeVector2d& toward) {
    atPoint(p);
    va = vb = vc = dirA;
    if (!partDef)
        return;
    const BendGeometry g = partDef->geometryFromA();
    const GcGeVector2d w = sideToward(dirA, toward);
    b = p - dirA * g.along + w * g.across;
    vb = rotateToward(dirA, g.angle, toward);
    mirrored = turnsOpposite(dirA, w, g.direction, g.side) ? 1 : 0;
}

// The same construction from the other end, so the offsets are those seen from B. With B facing
// (0.6, 0.8), a bend whose ends lie 50 and 30 apart has along 54 and across 22, which puts A at P
// - (50, 30).
void PCutPlacedPart::placeBendTo(const GcGePoint2d& p, const GcGeVector2d& dirB, const GcGeVector2d& toward) {
    atPoint(p);
    va = vb = vc = dirB;
    if (!partDef)
        return;
    const BendGeometry g = partDef->geometryFromB();
    const GcGeVector2d w = sideToward(dirB, toward);
    a = p - dirB * g.along + w * g.across;
    va = rotateToward(dirB, g.angle, toward);
    b = p, vb = dirB;
    mirrored = turnsOpposite(dirB, w, g.direction, g.side) ? 1 : 0;
}

// Turns the stack into a run leaving along dir, with P on the stack axis at the level where the
// run's slope reaches it. C is not used and stays at P.
void PCutPlacedPart::placeBendOnStack(const GcGePoint2d& p, const GcGeVector2d& dir,
                                      const PCutDocument& doc) {
    const GcGeVector2d& Y = doc.yAxis;
    atPoint(p);
    va = -Y, vb = vc = Y;
    if (!partDef)
        return;
    const BendGeometry g = partDef->geometryFromA();
    const GcGeVector2d w = sideToward(Y, dir);
    // B is fixed first, across the bend and raised by the slope over that distance; A is then
    // found by going back to the axis and down. For across 30 and along 50, B is (30, 0.6) from P
    // and A (0, -49.4).
    b = p + (dir + Y * doc.settings->descent) * g.across;
    vb = rotateToward(-Y, g.angle, dir);
    a = b - w * g.across - Y * g.along;
    va = -Y;
    mirrored = turnsOpposite(-Y, w, g.direction, g.side) ? 1 : 0;
}

void PCutPlacedPart::placeCollectorStart(const GcGePoint2d& p, const GcGeVector2d& dir,
                                         const PCutDocument& doc) {
    const GcGeVector2d& Y = doc.yAxis;
    const GcGeVector2d u = doc.fallDirection(dir);
    // The run from A back toward the parent, the outlet on its lower side.
    const GcGeVector2d run = -u;
    // The perpendicular may point up or down depending on dir, so it is turned against Y;
    // otherwise a collector toward one side would get its outlet on top.
    GcGeVector2d down = u.perpVector();
    if (down.dotProduct(Y) > 0)
        down.negate();
    atPoint(p);
    d = p;
    va = u, vb = vc = vd = run;
    if (!partDef)
        return;
    const BranchGeometry g = partDef->branchGeometry();
    b = a + run * g.runLength;
    c = a + down * g.sideOffset + run * g.branchOffset;
    vc = rotateToward(run, g.branchAngle, down);
    mirrored = turnsOpposite(down, run, g.side, g.main) ? 1 : 0;
    if (partDef->type == partDoubleBranch) {
        d = a - down * g.sideOffset + run * g.branchOffset;
        vd = rotateToward(run, g.branchAngle, -down);
    }
    // Everything was built with A at P; this shift is along Y alone, so A keeps its place across
    // the section while C comes to P's level. It must come last to carry all the ends together.
    moveBy(Y * Y.dotProduct(p - c));
}

bool PCutPlacedPart::startsShiftedCollector() const {
    return partDef && partDef->variant == 2 &&
           (partDef->type == partBranch || partDef->type == partDoubleBranch);
}

// Chooses the end through which the route leaves and drops it perpendicularly onto the sloped line
// through src. A branch of variant 2, like any other part not named here, leaves through B; a
// three-way uses D when dir runs with it.
GcGePoint2d PCutPlacedPart::projectOutlet(const GcGePoint2d& src, const GcGeVector2d& dir,
                                          const PCutDocument& doc) const {
    const GcGeVector2d u = doc.fallDirection(dir);
    GcGePoint2d outlet = b;
    if (partDef && partDef->type == partBranch && (partDef->variant == 0 || partDef->variant == 1))
        outlet = c;
    else if (partDef && partDef->type == partDoubleBranch)
        outlet = dir.dotProduct(vd) > 0 ? d : c;
    return src + u * u.dotProduct(outlet - src);
}

// Goes back from C down the slope to the level position of A. It undoes placeOnStack: from C
// (1060, 501.2) with A at x 1000 it steps back 60 * (1, 0.02) and returns (1000, 500).
GcGePoint2d PCutPlacedPart::stackAxisPoint(const PCutDocument& doc) const {
    const GcGeVector2d& X = doc.xAxis;
    const double s = doc.settings->descent;
    const GcGeVector2d w = X.dotProduct(vc) < 0 ? -X + doc.yAxis * s : X + doc.yAxis * s;
    return c - w * std::fabs(X.dotProduct(c - a));
}

// A false result leaves the point and angle untouched, but text may already hold the definition's
// text, so the result has to be looked at first.
bool PCutPlacedPart::labelPlacement(GcGePoint2d& point, double& angle, std::string& text, PCutDocument& doc,
                                    const PCutPlacedPart* other) const {
    if (!partDef)
        return false;
    const GcGeVector2d& X = doc.xAxis;
    const GcGeVector2d& Y = doc.yAxis;
    const PCutSettings& set = *doc.settings;
    const double T = set.textHeight, O = set.offsetPipe, g = set.textGap;
    // Down onto the floor line of the floor that holds A.
    auto floorLift = [&](GcGePoint2d p) {
        // The floor is chosen by A even though p is what gets moved; p keeps its position across
        // the section. With no floor at A's level p is used as it is.
        if (const PCutFloor* floor = doc.floorAtLevel(a))
            return doc.sectionPoint(doc.sectionX(p), floor->level + set.floorExtension);
        return p;
    };
    // Beside the run, to the left of the part's middle.
    auto besideRun = [&](double w) { return a + (b - a) * 0.5 - Y * (T / 2) + Y * O - X * (w + g); };
    // Upright, halfway from `from` across to `to`.
    auto upright = [&](const GcGePoint2d& from, const GcGePoint2d& to, double w) {
        // For text turned upright the half text height is a step across, and the text's width plus
        // the gap is how far it starts below.
        return floorLift(from + X * (T / 2) + X * (X.dotProduct(to - from) / 2) - Y * (w + g));
    };
    if (partDef->type != partStack && partDef->type != partStack2)
        text = partDef->text();
    // Measured once the text is settled. A bend may still prefix its text and a pipe replaces it,
    // so w is not used for either.
    const double w = doc.textWidth(text.c_str());
    GcGeVector2d along = X;
    switch (partDef->type) {
    case partPipe: {
        if (!size || size->dn.empty())
            return false;
        text = size->dn;
        point = a + (b - a) * 0.5;
        GcGeVector2d e = X, n = Y;
        // A piece of no length has no direction to normalise, so it is labelled as if it ran
        // level.
        if (!a.isEqualTo(b, doc.exactTolerance)) {
            e = (b - a).normal();
            // Directions between 95 and 275 degrees are reversed so that the text does not stand
            // on its head: straight down (270) then reads upwards, while straight up (90) stays.
            const double turn = doc.axisAngle(e);
            if (turn > 95 / 57.29577951308232 && turn < 275 / 57.29577951308232)
                e.negate();
            // Keeps the gap on the same hand of the text as Y is of X, whichever way the section's
            // axes turn.
            n = e.perpVector();
            if (turnsOpposite(e, n, X, Y))
                n.negate();
        }
        point = point - e * 0.5 + n * g;
        along = e;
        break;
    }
    case partBend: {
        // Two bends in a row share one label, which is then placed between A of this one and B of
        // the other. The prefix makes the text longer, so its width is measured again below.
        if (other)
            text = "2x" + text;
        const GcGePoint2d far = other ? other->b : b;
        const GcGeVector2d farDir = other ? other->vb : vb;
        // Compares undirected angles: an end that lies closer to the stack axis than to the level
        // gets upright text.
        if (lineAngle(farDir, Y) < lineAngle(farDir, X)) {
            point = upright(a, far, doc.textWidth(text.c_str()));
            along = Y;
        } else {
            point = a + Y * (Y.dotProduct(far - a) / 2);
            // The text goes on the side away from the bend's far end; on the left it has to start
            // a full width plus the gap away.
            point = X.dotProduct(far - a) < 0 ? point + X * g : point - X * (doc.textWidth(text.c_str()) + g);
        }
        break;
    }
    case partBranch:
        if (partDef->variant == 2 || partDef->variant == 1) {
            point = upright(a, partDef->variant == 2 ? c : b, w);
            along = Y;
        } else {
            point = a + (b - a) * 0.5 - Y * (T / 2) + Y * O;
            point = X.dotProduct(c - a) < 0 ? point + X * g : point - X * (w + g);
        }
        break;
    case partDoubleBranch:
        if (partDef->variant == 2) {
            point = upright(c, d, w);
            along = Y;
        } else if (partDef->variant == 0) {
            point = a + (b - a) * 0.5 - Y * (T / 2) + Y * O + X * g;
        } else {
            return false;
        }
        break;
    case partReducer:
        if (mark == 2) {
            // A part marked 2 is labelled at its end B. Facing left or straight up or down, the
            // text is pulled back by its width so that it ends at B.
            point = b + Y * g;
            if (X.dotProduct(vb) < doc.exactTolerance.equalPoint())
                point = point - X * w;
        } else if (vb.isParallelTo(Y, doc.exactTolerance)) {
            point = besideRun(w);
        } else {
            point = upright(a, b, w);
            along = Y;
        }
        break;
    case partCleaning:
    case partStack:
    case partStack2:
        point = besideRun(w);
        break;
    default:
        return false;
    }
    angle = along.angle();
    return true;
}

int PCutPlacedPart::write(const PCutDocument& doc, void** api) const {
    if (!partDef)
        return elementNoId;
    // A pipe piece prefers the element of its own size, provided that one already has an id;
    // fittings use their definition's element.
    PCutPartDef* own = partDef->type == partPipe ? doc.pipeItemFor(size) : nullptr;
    TzbElement& e = own && own->element.hasId() ? own->element : partDef->element;
    if (partDef->type == partPipe) {
        if (TzbAttribute* lengthAttribute = e.lengthAttribute()) {
            std::string millimetres;
            // A length of 1000.2 is therefore written with its tenth, while 500.03 keeps the text
            // that the conversion gave.
            const double mm = unitsToMillimetresText(length, millimetres);
            // Off the whole millimetres (a sloped run, a piece up to an offset's
            // bend) the piece keeps its tenth: drawn whole, it would end up to
            // half a millimetre off the next part.
            if (std::fabs(mm - std::round(mm)) >= 0.05)
                millimetres = formatNumber("%.1f", mm);
            lengthAttribute->value = millimetres;
        }
        if (TzbAttribute* dn = e.findAttribute("DN"); dn && size && !size->dn.empty())
            dn->value = size->dn;
        // The element serves many pieces, so the slope is set each time: a piece that is not a
        // filler passes null instead of keeping the slope of the one before.
        std::string slope;
        ratioToPercentText(doc.settings->descent, slope);
        e.setSlope(filler ? slope.c_str() : nullptr);
        // Has to follow the attributes and the slope, since the geometry is rebuilt from them, and
        // to come before the insert is written.
        e.regenerate(api, nullptr);
    }
    std::string layer;
    doc.standPipeLayer(layer);
    e.setLayer(layer.c_str());
    // The insertion point and direction are those of A, so the element has to be inserted by A's
    // connection; another index would shift the part along the run.
    e.setInsertionConnection(startConnectionIndex());
    e.setInsertionPoint(a);
    e.setDirection(va);
    e.mirrored = mirrored;
    return e.writeInsert(api);
}

// Levels are measured along the running document's Y axis. A null part or no running document
// counts as equal.
int compareByLevel(const PCutPlacedPart* p, const PCutPlacedPart* q) {
    if (!p || !q || !currentDocument)
        return 0;
    const double dy = currentDocument->yAxis.dotProduct(p->a - q->a);
    if (std::fabs(dy) < currentDocument->linkTolerance.equalPoint())
        return 0;
    return dy < 0 ? -1 : 1;
}

} // namespace drenix
