// The hatch wrapper: its boundary paths (read and written by the readers and the builder), and clipping.
#include "Library16/entities/ent2d.h"

#include "Library16/entities/readers.h"
#include "Library16/geometry/curve_ops.h"

// Keeps a hatch as a set of composite loops with flags, and leaves the pattern groups in the held
// list until the list is rebuilt. Parsing fills the loops, trimming clips them one by one into a
// single new hatch that shares the held list, and rebuildList joins loops and pattern again. A
// curve that is not a composite is wrapped in a composite of one, so the other methods handle one
// kind of loop.
void ltHatch2D::addLoop(const GcGeCurve2d& curve, int flags) {
    hatchLoop l;
    if (curve.gcType() == GcGe::kCompositeCrv2d) {
        l.curve = static_cast<const GcGeCompositeCurve2d&>(curve);
    } else {
        GcGeVoidPointerArray one;
        one.append(curve.gcCopy());
        l.curve.setCurveList(one);
    }
    l.flags = flags;
    loops.push_back(std::move(l));
}

int ltHatch2D::setList(sharedResbuf* handle, bool parse) {
    if (parse && !readHatch2D(loops, handle ? handle->list : nullptr))
        return 3;
    return ltEnt2D::setList(handle, false);
}

void ltHatch2D::rebuildList() {
    if (loops.empty())
        return;
    // The pattern groups come from the list still held, so the new list must be built before
    // attachList replaces it.
    resbuf_16* l = props_.hatch(loops, rawList());
    if (!l) {
        dropList();
        return;
    }
    attachList(l);
    dirty_ = false;
}

int ltHatch2D::split(const GcGeCurve2d&, entityArray& out) {
    out.append(clone());
    return 1;
}

int ltHatch2D::trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
                    const GcGePoint2d*, const GcGeBoundBlock2d*) {
    if (changed)
        *changed = false;
    std::vector<hatchLoop> next;
    bool productive = false;
    for (auto& l : loops) {
        GcGeVoidPointerArray pieces;
        bool loopChanged = false;
        if (!clipRegion(l.curve, cutter, pieces, keepInside, &loopChanged, clipMode)) {
            if (changed)
                *changed = false;
            return -1;
        }
        if (changed)
            *changed = *changed || loopChanged;
        // In clip mode an untouched loop stays as it was, and the pieces made for it are freed.
        if (clipMode && !loopChanged) {
            next.push_back(l);
            deleteCurves(pieces);
        } else if (!pieces.isEmpty()) {
            for (int i = 0; i < pieces.length(); ++i) {
                hatchLoop h;
                auto* c = static_cast<GcGeCurve2d*>(pieces[i]);
                if (c->gcType() == GcGe::kCompositeCrv2d) {
                    // The composite is copied, so the piece is deleted; a plain curve is instead
                    // handed over to the loop.
                    h.curve = *static_cast<GcGeCompositeCurve2d*>(c);
                    delete c;
                } else {
                    GcGeVoidPointerArray one;
                    one.append(c);
                    h.curve.setCurveList(one);
                }
                h.flags = l.flags;
                next.push_back(std::move(h));
            }
            productive = true;
        }
    }
    // In clip mode, if no loop was cut, the cutter joins the untouched loops: two of them give a
    // hatch of three.
    if (!productive) {
        hatchLoop h;
        if (cutter.gcType() == GcGe::kCompositeCrv2d) {
            h.curve = static_cast<const GcGeCompositeCurve2d&>(cutter);
        } else {
            GcGeVoidPointerArray one;
            one.append(cutter.gcCopy());
            h.curve.setCurveList(one);
        }
        next.push_back(std::move(h));
    }
    if (next.empty())
        return false;
    auto* h = new ltHatch2D;
    h->loops = std::move(next);
    // Passing false skips parsing, which would replace the clipped loops with those of the old
    // list.
    h->setList(list_, false);
    out.append(h);
    return true;
}

bool ltHatch2D::transformBy(const GcGeMatrix2d& m) {
    for (auto& l : loops)
        l.curve.transformBy(m);
    return true;
}

bool ltHatch2D::getBoundBlock(GcGeBoundBlock2d& box, bool extend) const {
    if (loops.empty())
        return false;
    // Only the first loop follows the caller's extend: for three loops and false, the calls get
    // false, true, true.
    for (size_t i = 0; i < loops.size(); ++i)
        if (!boundBlockOfComposite(loops[i].curve, box, extend || i > 0))
            return false;
    return true;
}
