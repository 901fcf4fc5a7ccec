// Text and insert wrappers.
#include "Library16/entities/ent2d.h"

#include "Library16/entities/readers.h"
#include "Library16/geometry/curve_ops.h"

#include <strings.h>

// ---------------------------------------------------------------------------
// Text

int ltText2D::setList(sharedResbuf* handle, bool parse) {
    // The members are filled before the list is adopted. If reading fails, 3 is returned and the
    // base class never sees the new handle. The base call gets false because parsing is already
    // done.
    if (parse && !readText2D(insertion, height, text, rotation, widthFactor, oblique, style, generation,
                             hJust, alignment, vJust, handle ? handle->list : nullptr, &props_))
        return 3;
    return ltEnt2D::setList(handle, false);
}

void ltText2D::rebuildList() {
    // If no list could be built, the old one stays attached and dirty_ is left as it was.
    if (resbuf_16* l = props_.text(insertion, height, text.c_str(), rotation, widthFactor, oblique,
                                   style.c_str(), generation, hJust, alignment, vJust)) {
        attachList(l);
        dirty_ = false;
    }
}

// A text is not cut by a curve: the result is one unchanged copy. Trimming does the same and
// reports that nothing changed.
int ltText2D::split(const GcGeCurve2d&, entityArray& out) {
    out.append(clone());
    return 1;
}

int ltText2D::trim(const GcGeCurve2d&, entityArray& out, bool, bool* changed, const GcGePoint2d*,
                   const GcGeBoundBlock2d*) {
    out.append(clone());
    if (changed)
        *changed = false;
    return 1;
}

// Estimates the box from the character count, without font metrics. Four characters of height 3
// with width factor 1 give a width of 4 * 3 * 0.9 = 10.8 and a box height of 4.
void ltText2D::textBox(GcGePoint2d& corner, GcGeVector2d& w, GcGeVector2d& h) const {
    double n = static_cast<double>(expandTextCodes(text).size());
    w = GcGeVector2d(n * height * 0.9 * widthFactor, 0).rotateBy(rotation);
    h = GcGeVector2d(0, height * 4 / 3).rotateBy(rotation);
    if (hJust >= 0 && hJust <= 5) {
        corner = insertion;
        // Aligned and fitted texts (3 and 5) run exactly between their two points, so the
        // estimated width is replaced.
        if (hJust == 3 || hJust == 5)
            w = alignment - insertion;
    }
    // Backward text extends the other way from its insertion point. Between two fixed points the
    // width cannot turn, so the height does.
    if (generation & 2) {
        if (hJust == 3 || hJust == 5)
            h.negate();
        else
            w.negate();
    }
    if (generation & 4)
        h.negate();
    // Must follow the flips, as it moves against the final direction of h. For height 3 the box
    // reaches from 1 below the baseline to 3 above, leaving room for descenders.
    corner -= h / 4;
}

// All four corners are needed because the box may be rotated. With extend, the block's previous
// contents are kept.
bool ltText2D::getBoundBlock(GcGeBoundBlock2d& box, bool extend) const {
    GcGePoint2d p = GcGePoint2d::kOrigin;
    GcGeVector2d w, h;
    textBox(p, w, h);
    if (extend) {
        box.extend(p);
        box.extend(p + w);
    } else {
        box.set(p, p + w);
    }
    box.extend(p + h);
    box.extend(p + w + h);
    return true;
}

bool ltText2D::transformBy(const GcGeMatrix2d& m) {
    GcGeVector2d up(0, height);
    height = up.transformBy(m).length();
    insertion.transformBy(m);
    alignment.transformBy(m);
    // The new rotation is read off the transformed text direction: 350 degrees turned by 90 gives
    // 80.
    GcGeVector2d x = GcGeVector2d::kXAxis;
    x.rotateBy(rotation);
    rotation = x.transformBy(m).angle();
    return false;
}

// Toggles the backward flag and swaps left (0) with right (2) justification; centred kinds need
// just the flag. Calling it twice restores the text. Aligned and fitted texts are left alone and
// give false.
bool ltText2D::reverse() {
    switch (hJust) {
    case 0:
        generation ^= 2, hJust = 2;
        return true;
    case 1:
    case 4:
        generation ^= 2;
        return true;
    case 2:
        generation ^= 2, hJust = 0;
        return true;
    case 3:
    case 5:
        return false;
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------
// Insert

int ltInsert2D::setList(sharedResbuf* handle, bool parse) {
    if (parse &&
        !readInsert2D(insertion, blockName, scale, rotation, handle ? handle->list : nullptr, &props_))
        return 3;
    return ltEnt2D::setList(handle, false);
}

void ltInsert2D::rebuildList() {
    // The current list is an input to the new one, so it has to stay attached until the build is
    // finished.
    if (resbuf_16* l = props_.insert(insertion, blockName.c_str(), scale, rotation, rawList(), false)) {
        attachList(l);
        dirty_ = false;
    }
}

int ltInsert2D::split(const GcGeCurve2d&, entityArray& out) {
    out.append(clone());
    return 1;
}

int ltInsert2D::trim(const GcGeCurve2d&, entityArray& out, bool, bool* changed, const GcGePoint2d*,
                     const GcGeBoundBlock2d*) {
    out.append(clone());
    if (changed)
        *changed = false;
    return 1;
}

void ltInsert2D::blockTransform(GcGeMatrix2d& m) const {
    // The rightmost factor acts first: base point to the origin, scale, rotate, move to the
    // insertion point. With base (1,0), scale 2, rotation 90 degrees and insertion (10,5), block
    // point (3,0) goes through (2,0), (4,0) and (0,4) to (10,9).
    m = GcGeMatrix2d::translation(insertion.asVector()) * GcGeMatrix2d::rotation(rotation) *
        GcGeMatrix2d::scaling(scale.sx, scale.sy) * GcGeMatrix2d::translation(-basePoint.asVector());
}
