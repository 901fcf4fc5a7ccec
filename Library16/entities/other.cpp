// Solid, point, image and wipeout wrappers, and the wrapper for every other entity.
#include "Library16/entities/ent2d.h"

#include "Library16/entities/readers.h"
#include "Library16/geometry/curve_ops.h"

#include <cstring>

namespace {

// A piece of a clipped outline as a composite that owns its curves.
GcGeCompositeCurve2d* asComposite(GcGeCurve2d* c) {
    // Takes over c: the result is either c itself or a new composite around it, so the caller
    // deletes the result and not c.
    if (c->gcType() == GcGe::kCompositeCrv2d)
        return static_cast<GcGeCompositeCurve2d*>(c);
    GcGeVoidPointerArray one;
    one.append(c);
    return new GcGeCompositeCurve2d(one);
}

// Accepts three or four straight edges. A triangle cut down to a four-sided piece passes; a
// five-sided piece or one with an arc does not, and trim() writes it as a hatch.
bool isSolidOutline(const GcGeCompositeCurve2d& c) {
    if (c.numCurves() < 3 || c.numCurves() > 4)
        return false;
    for (int i = 0; i < c.numCurves(); ++i)
        if (c.curveAt(i)->gcType() != GcGe::kLineSeg2d)
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Solid

int ltSolid2D::setList(sharedResbuf* handle, bool parse) {
    if (parse && !readSolid2D(outline, handle ? handle->list : nullptr, &props_))
        return 3;
    return ltEnt2D::setList(handle, false);
}

void ltSolid2D::rebuildList() {
    resbuf_16* l = props_.solid(outline, GcGeMatrix2d::kIdentity);
    // An outline that cannot be written as a solid is written as a hatch. If that fails too, the
    // old list stays and the wrapper remains dirty.
    if (!l)
        l = props_.hatch(outline);
    if (l) {
        attachList(l);
        dirty_ = false;
    }
}

int ltSolid2D::split(const GcGeCurve2d&, entityArray& out) {
    out.append(clone());
    return 1;
}

int ltSolid2D::trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
                    const GcGePoint2d*, const GcGeBoundBlock2d*) {
    GcGeVoidPointerArray pieces;
    bool local = false;
    const bool closed = clipRegion(outline, cutter, pieces, keepInside, &local, false);
    if (changed)
        *changed = local;
    if (!closed)
        return -1;
    // An outline the cutter did not change is returned whole, as a new solid on the same list, and
    // the pieces are not needed.
    if (!local) {
        deleteCurves(pieces);
        auto* s = new ltSolid2D;
        s->outline = outline;
        s->setList(list_, false);
        out.append(s);
        return 1;
    }
    for (int i = 0; i < pieces.length(); ++i) {
        GcGeCompositeCurve2d* c = asComposite(static_cast<GcGeCurve2d*>(pieces[i]));
        // The class is chosen per piece, so one trim can give both solids and hatches. A piece
        // that fits neither is dropped.
        if (isSolidOutline(*c)) {
            auto* s = new ltSolid2D;
            s->outline = *c;
            s->setList(list_, false);
            out.append(s);
        } else if (resbuf_16* l = props_.hatch(*c)) {
            auto* h = new ltHatch2D;
            h->addLoop(*c, 1);
            h->attachList(l);
            out.append(h);
        }
        // Both branches copied the composite, so the piece can be freed whichever was taken.
        delete c;
    }
    return 1;
}

bool ltSolid2D::transformBy(const GcGeMatrix2d& m) {
    outline.transformBy(m);
    return true;
}

bool ltSolid2D::getBoundBlock(GcGeBoundBlock2d& box, bool extend) const {
    return boundBlockOfComposite(outline, box, extend);
}

// ---------------------------------------------------------------------------
// Point

int ltPoint2D::setList(sharedResbuf* handle, bool parse) {
    if (parse && !readPoint2D(position, handle ? handle->list : nullptr, &props_))
        return 3;
    return ltEnt2D::setList(handle, false);
}

void ltPoint2D::rebuildList() {
    if (resbuf_16* l = props_.point(position, GcGeMatrix2d::kIdentity, rawList())) {
        attachList(l);
        dirty_ = false;
    }
}

int ltPoint2D::split(const GcGeCurve2d&, entityArray& out) {
    out.append(clone());
    return 1;
}

int ltPoint2D::trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
                    const GcGePoint2d*, const GcGeBoundBlock2d*) {
    if (changed)
        *changed = false;
    // A result of 2 is kept whichever side is wanted, 1 only with keepInside and 0 only without
    // it. With keepInside set, 1 and 2 stay and 0 goes.
    int c = pointInCurve(position, cutter);
    if (c == 2 || (c == 1 && keepInside) || (c == 0 && !keepInside))
        out.append(clone());
    return 1;
}

bool ltPoint2D::transformBy(const GcGeMatrix2d& m) {
    position.transformBy(m);
    return true;
}

bool ltPoint2D::getBoundBlock(GcGeBoundBlock2d& box, bool extend) const {
    boundBlockOfPoint(position, box, extend);
    return true;
}

// ---------------------------------------------------------------------------
// Image and wipeout

int ltImage2D::setList(sharedResbuf* handle, bool parse) {
    // The reader gets the same entity name that rebuildList() gives the builder, so a list is
    // written back under the name it was read with.
    if (parse && !readImage2D(origin, u, v, size, clipBoundary, handle ? handle->list : nullptr, &props_,
                              entityName()))
        return 3;
    return ltEnt2D::setList(handle, false);
}

void ltImage2D::rebuildList() {
    if (resbuf_16* l =
            props_.image(origin, u, v, size, clipBoundary, rawList(), entityName(), subclassName())) {
        attachList(l);
        dirty_ = false;
    }
}

int ltImage2D::split(const GcGeCurve2d&, entityArray& out) {
    out.append(clone());
    return 1;
}

int ltImage2D::trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
                    const GcGePoint2d*, const GcGeBoundBlock2d*) {
    GcGeVoidPointerArray pieces;
    if (!clipRegion(clipBoundary, cutter, pieces, keepInside, changed, false))
        return -1;
    if (pieces.length() == 2) {
        auto* a = static_cast<GcGeCurve2d*>(pieces[0]);
        auto* b = static_cast<GcGeCurve2d*>(pieces[1]);
        // Containment is tested both ways because either piece may be the outer one. Two pieces
        // lying side by side fail both tests and become two images.
        if (curveInCurve(*a, *b) == 1 || curveInCurve(*b, *a) == 1) {
            // An image has one clip boundary: run around the hole through two joining segments.
            GcGeVoidPointerArray all;
            GcGePoint2d sa, sb;
            // The start points are taken now, since the loop below may delete the curves they come
            // from.
            a->hasStartPoint(sa);
            b->hasStartPoint(sb);
            GcGeCurve2d* both[] = {a, b};
            for (int k = 0; k < 2; ++k) {
                GcGeVoidPointerArray ps;
                GcGeIntArray owned;
                // An exploded piece is replaced by its parts, which ownCurves makes independent
                // before the piece is deleted. A piece that does not explode goes in whole and
                // must stay alive.
                if (explodeCurve(*both[k], ps, owned)) {
                    ownCurves(ps, owned);
                    all.append(ps);
                    delete both[k];
                } else {
                    all.append(both[k]);
                }
                if (k == 0)
                    all.append(new GcGeLineSeg2d(sa, sb));
            }
            // Leads back to the outer ring and closes the path. Two rings of four edges give 4 + 1
            // + 4 + 1 = 10 curves.
            all.append(new GcGeLineSeg2d(sb, sa));
            // The old pointers are deleted or now belong to the joined path, so they are dropped
            // from the array without being freed.
            pieces.setLogicalLength(0);
            pieces.append(new GcGeCompositeCurve2d(all));
        }
    }
    for (int i = 0; i < pieces.length(); ++i) {
        GcGeCompositeCurve2d* c = asComposite(static_cast<GcGeCurve2d*>(pieces[i]));
        auto* img = new ltImage2D;
        img->clipBoundary = *c;
        // The placement is carried over unchanged: the picture stays where it was and only its
        // clip boundary differs.
        img->origin = origin, img->u = u, img->v = v, img->size = size;
        img->setList(list_, false);
        out.append(img);
        delete c;
    }
    return 1;
}

// size is left alone because u and v carry the scale: a matrix that doubles lengths doubles both
// vectors. As vectors they ignore any translation.
bool ltImage2D::transformBy(const GcGeMatrix2d& m) {
    origin.transformBy(m);
    u.transformBy(m);
    v.transformBy(m);
    clipBoundary.transformBy(m);
    return true;
}

bool ltImage2D::getBoundBlock(GcGeBoundBlock2d& box, bool extend) const {
    return boundBlockOfComposite(clipBoundary, box, extend);
}

// ---------------------------------------------------------------------------
// Other entities

int ltUnknown2D::setList(sharedResbuf* handle, bool) {
    // The parse flag is ignored and no entity type is checked, which lets this class serve as the
    // factory's last resort.
    return ltEnt2D::setList(handle, false);
}

void ltUnknown2D::rebuildList() {
    // Cleared before the early returns, so a list that cannot be rebuilt is kept as it is and
    // counts as up to date.
    dirty_ = false;
    const resbuf_16* held = rawList();
    const char* type = entityTypeOf(held);
    if (!type)
        return;
    // The part up to the second group 100 is replaced by a fresh header, and the rest is kept. In
    // 0, 100, 8, 100, 10 the copy starts at the fourth group.
    const resbuf_16* first = held;
    while (first && first->code != 100)
        first = first->next;
    const resbuf_16* second = first ? first->next : nullptr;
    while (second && second->code != 100)
        second = second->next;
    if (!second)
        return;
    // type and second point into the held list, so the header and the copy must be finished before
    // attachList replaces it.
    resbuf_16* l = props_.header(type);
    *listTail(&l) = copyResbufList(second);
    attachList(l);
}

int ltUnknown2D::split(const GcGeCurve2d&, entityArray& out) {
    out.append(clone());
    return 1;
}

int ltUnknown2D::trim(const GcGeCurve2d&, entityArray& out, bool, bool* changed, const GcGePoint2d*,
                      const GcGeBoundBlock2d*) {
    out.append(clone());
    if (changed)
        *changed = false;
    return 1;
}

bool ltUnknown2D::transformBy(const GcGeMatrix2d& m) {
    if (list_ && list_->refCount > 1) {
        // A private copy first: the clones that share the list keep theirs.
        sharedResbuf* own = nullptr;
        sharedResbuf::reset(own, list_->list);
        sharedResbuf::release(list_);
        list_ = own;
        // The properties' extended-data pointer still refers to the former list, so they are read
        // again from the copy.
        props_.readCommon(rawList());
    }
    resbuf_16* l = rawList();
    while (l && l->code != 0)
        l = l->next;
    if (!l || !l->value.text)
        return false;
    // Writes into the list in place and sets z to 0, whatever it was before.
    auto setPoint = [](resbuf_16* n, const GcGePoint2d& p) {
        n->value.point[0] = p.x, n->value.point[1] = p.y, n->value.point[2] = 0;
    };
    if (!std::strcmp(l->value.text, "MTEXT")) {
        for (resbuf_16* n = l; n; n = n->next) {
            if (n->code == 10) {
                setPoint(n, rbPoint2d(n).transformBy(m));
            } else if (n->code == 11) {
                // Group 11 is a direction, so it is transformed as a vector and a translation
                // leaves it unchanged.
                GcGeVector2d d = rbVector2d(n).transformBy(m);
                setPoint(n, {d.x, d.y});
            } else if (n->code == 40 || n->code == 41 || n->code == 46) {
                // The length is measured along the x axis: under a scale of 2, 2.5 becomes 5. With
                // unequal scales only the x scale counts.
                n->value.real = GcGeVector2d(n->value.real, 0).transformBy(m).length();
            } else if (n->code == 50) {
                // The angle, in radians, is turned into a direction, transformed and read back: 0
                // under a quarter turn becomes about 1.5708.
                GcGeVector2d x = GcGeVector2d::kXAxis;
                x.rotateBy(n->value.real);
                n->value.real = x.transformBy(m).angle();
            }
        }
        return false;
    }
    if (!std::strcmp(l->value.text, "DIMENSION")) {
        // The whole list is searched before any point is changed, since the marker may come after
        // some of the points. Other kinds of dimension keep their points as they are.
        bool aligned = false;
        for (resbuf_16* n = l; n; n = n->next)
            aligned = aligned || (n->code == 100 && n->value.text &&
                                  !std::strcmp(n->value.text, "AcDbAlignedDimension"));
        if (aligned)
            for (resbuf_16* n = l; n; n = n->next)
                if (n->code >= 10 && n->code <= 16)
                    setPoint(n, rbPoint2d(n).transformBy(m));
        return true;
    }
    return false;
}
