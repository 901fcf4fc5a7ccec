// The list holder, the wrapper base and the curve wrappers, and the wrapping of loose curves.
#include "Library16/entities/ent2d.h"

#include "Library16/entities/readers.h"
#include "Library16/geometry/curve_ops.h"

#include <cstdlib>

// ---------------------------------------------------------------------------
// Holder

void sharedResbuf::release(sharedResbuf*& handle) {
    // A null handle is allowed, and the caller's handle is null afterwards whether or not the list
    // was freed. Only the last reference frees it.
    if (!handle)
        return;
    if (--handle->refCount == 0) {
        freeResbufList(handle->list);
        delete handle;
    }
    handle = nullptr;
}

sharedResbuf*& sharedResbuf::assign(sharedResbuf*& target, sharedResbuf* source) {
    if (source)
        ++source->refCount; // before the release, so assigning a handle to itself keeps it
    release(target);
    target = source;
    return target;
}

// Stores a copy, so the caller keeps ownership of list. The old handle is released before the
// copying, so list must not belong to it unless another reference holds it.
void sharedResbuf::reset(sharedResbuf*& handle, const resbuf_16* list) {
    release(handle);
    if (list) {
        handle = new sharedResbuf;
        handle->list = copyResbufList(list);
    }
}

sharedResbuf** sharedResbufArray::allocate(int n) {
    // The trailing parentheses set every slot to null, which lets free release slots that were
    // never filled. A negative count gives an empty array.
    return new sharedResbuf*[static_cast<size_t>(std::max(n, 0))]();
}

// The count must be the one given to allocate, since each slot up to it is released.
void sharedResbufArray::free(sharedResbuf** handles, int n) {
    if (!handles)
        return;
    for (int i = 0; i < n; ++i)
        sharedResbuf::release(handles[i]);
    delete[] handles;
}

void entityArray::deleteAll() {
    for (ltEnt2D* e : items_)
        delete e;
    // Emptied at once, as the pointers it holds are no longer valid.
    items_.clear();
}

// ---------------------------------------------------------------------------
// Base

ltEnt2D::ltEnt2D(const ltEnt2D& other) : props_(other.props_), dirty_(other.dirty_) {
    // The copy shares the counted list instead of duplicating it, and keeps the dirty state, so it
    // rebuilds its own list when needed.
    sharedResbuf::assign(list_, other.list_);
}

ltEnt2D::~ltEnt2D() {
    sharedResbuf::release(list_);
}

void ltEnt2D::dropList() {
    // The common properties keep their own texts; only the extended-data
    // pointer refers into the list, and the list may go with the handle.
    if (list_ && list_->refCount == 1)
        props_.xdataHead = nullptr;
    sharedResbuf::release(list_);
}

resbuf_16* ltEnt2D::rawList() const {
    return list_ ? list_->list : nullptr;
}

// Mode 0 rebuilds only a dirty list, mode 2 rebuilds in any case, and other modes just look,
// giving null while the list is out of date.
resbuf_16* ltEnt2D::getList(int mode) {
    if ((mode == 0 && dirty_) || mode == 2) {
        // Set before the rebuild so that a forced rebuild that fails returns null and not the old
        // list; ltCurveEnt2D::rebuildList clears it only on success.
        dirty_ = true;
        rebuildList();
        props_.reset();
        props_.readCommon(rawList());
    }
    if (dirty_)
        return nullptr;
    return rawList();
}

// Takes a reference of its own, so the caller still has to release its handle. The result is 0 in
// every case, whatever readCommon reports.
int ltEnt2D::setList(sharedResbuf* handle, bool) {
    // The same handle is only read again; its reference count must not change.
    if (handle == list_)
        return props_.readCommon(rawList()), 0;
    if (handle)
        ++handle->refCount;
    // Goes through dropList rather than a plain release, so that xdataHead does not point into a
    // freed list.
    dropList();
    list_ = handle;
    props_.readCommon(rawList());
    return 0;
}

int ltEnt2D::setListCopy(const resbuf_16* list, bool parse) {
    sharedResbuf* h = nullptr;
    sharedResbuf::reset(h, list);
    int r = setList(h, parse);
    // setList has taken its own reference by now; dropping the local one leaves the wrapper
    // holding the copy.
    sharedResbuf::release(h);
    return r;
}

// The defaults of the base append nothing and return 0; the curve wrappers replace them.
int ltEnt2D::split(const GcGeCurve2d&, entityArray&) {
    return 0;
}

int ltEnt2D::trim(const GcGeCurve2d&, entityArray&, bool, bool*, const GcGePoint2d*,
                  const GcGeBoundBlock2d*) {
    return 0;
}

bool ltEnt2D::getBoundBlock(GcGeBoundBlock2d&, bool) const {
    return false;
}

// Takes ownership of the list itself, where setListCopy duplicates it. Null leaves the wrapper
// without a list.
void ltEnt2D::attachList(resbuf_16* list) {
    dropList();
    if (list) {
        list_ = new sharedResbuf;
        list_->list = list;
    }
    props_.readCommon(rawList());
}

// ---------------------------------------------------------------------------
// Curve wrappers

template <class Curve, int Id>
int ltCurveEnt2D<Curve, Id>::split(const GcGeCurve2d& cutter, entityArray& out) {
    // The pieces belong to this function until curvesToEnts wraps them and takes them out of the
    // array.
    GcGeVoidPointerArray pieces;
    splitCurveByCurve(geometry, cutter, pieces);
    if (Id == ltTypePolyline)
        chainCurves(pieces, true);
    // A curve that was not cut is passed on as a clone, so out receives an entity in this case
    // too.
    if (pieces.isEmpty()) {
        out.append(clone());
        return 0;
    }
    curvesToEnts(pieces, out, list_, props_);
    // Counts the entries that could not be wrapped, so 0 means full success: of three pieces with
    // one of an unsupported type, two reach out and 1 is returned.
    int left = pieces.length();
    deleteCurves(pieces);
    return left;
}

template <class Curve, int Id>
int ltCurveEnt2D<Curve, Id>::trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
                                  const GcGePoint2d* pickPoint, const GcGeBoundBlock2d* box) {
    GcGeVoidPointerArray pieces;
    trimCurveByCurve(geometry, cutter, pieces, keepInside, changed, pickPoint, box);
    if (Id == ltTypePolyline)
        chainCurves(pieces, true);
    // An empty result appends nothing here, unlike in split, because a trim may remove the whole
    // curve.
    curvesToEnts(pieces, out, list_, props_);
    int left = pieces.length();
    deleteCurves(pieces);
    return left;
}

template <class Curve, int Id> bool ltCurveEnt2D<Curve, Id>::reverse() {
    // A ray has a start point but no end that could become the new start, so it cannot be
    // reversed.
    if (Id == ltTypeRay)
        return false;
    geometry.gcReverseParam();
    // The stored list still describes the old direction; this makes the next getList(0) rebuild
    // it.
    dirty_ = true;
    return true;
}

template <class Curve, int Id>
bool ltCurveEnt2D<Curve, Id>::getBoundBlock(GcGeBoundBlock2d& box, bool extend) const {
    // All cases are compiled for each curve type, though Id selects only one. Going through the
    // base reference keeps the casts valid in the cases that are not taken.
    const GcGeCurve2d& c = geometry;
    switch (Id) {
    case ltTypeAbscissa:
        boundBlockOfLineSeg(static_cast<const GcGeLineSeg2d&>(c), box, extend);
        return true;
    case ltTypeArc:
        return boundBlockOfArc(static_cast<const GcGeCircArc2d&>(c), box, extend);
    case ltTypePolyline:
        return boundBlockOfComposite(static_cast<const GcGeCompositeCurve2d&>(c), box, extend);
    case ltTypeEllipse:
        return boundBlockOfEllipse(static_cast<const GcGeEllipArc2d&>(c), box, extend);
    // Rays and lines are unbounded, so they have no block and the box is left untouched.
    default:
        return false;
    }
}

template <class Curve, int Id> void ltCurveEnt2D<Curve, Id>::rebuildList() {
    // The old list serves as the source for the new one, so it may be dropped only after write has
    // finished. If write gives null, the old list stays and the wrapper remains dirty.
    if (resbuf_16* l = write(rawList())) {
        attachList(l);
        dirty_ = false;
    }
}

// The template bodies are in this source file, so each curve type used elsewhere needs an
// instantiation here or linking fails.
template class ltCurveEnt2D<GcGeLineSeg2d, ltTypeAbscissa>;
template class ltCurveEnt2D<GcGeCircArc2d, ltTypeArc>;
template class ltCurveEnt2D<GcGeCompositeCurve2d, ltTypePolyline>;
template class ltCurveEnt2D<GcGeEllipArc2d, ltTypeEllipse>;
template class ltCurveEnt2D<GcGeRay2d, ltTypeRay>;
template class ltCurveEnt2D<GcGeLine2d, ltTypeLine>;

// The read methods fill both the geometry and the common properties from the same list.
bool ltAbscissa2D::read(const resbuf_16* list) {
    return readLine2D(geometry, list, &props_);
}
// Geometry is written untransformed, and the caller takes over the returned list, as rebuildList
// does through attachList.
resbuf_16* ltAbscissa2D::write(const resbuf_16* source) const {
    return props_.line(geometry, GcGeMatrix2d::kIdentity, source);
}
bool ltArc2D::read(const resbuf_16* list) {
    return readArc2D(geometry, list, &props_);
}
resbuf_16* ltArc2D::write(const resbuf_16* source) const {
    return props_.arc(geometry, GcGeMatrix2d::kIdentity, source);
}
bool ltPolyline2D::read(const resbuf_16* list) {
    return readPolyline2D(geometry, list, &props_);
}
resbuf_16* ltPolyline2D::write(const resbuf_16* source) const {
    return props_.polyline(geometry, GcGeMatrix2d::kIdentity, source, 0, 0, 0);
}
bool ltEllipse2D::read(const resbuf_16* list) {
    return readEllipse2D(geometry, list, &props_);
}
resbuf_16* ltEllipse2D::write(const resbuf_16* source) const {
    return props_.ellipse(geometry, GcGeMatrix2d::kIdentity, source);
}
bool ltRay2D::read(const resbuf_16* list) {
    return readRay2D(geometry, list, &props_);
}
// Rays, like lines below, are built from geometry and properties alone, without the old list.
resbuf_16* ltRay2D::write(const resbuf_16*) const {
    return props_.ray(geometry, GcGeMatrix2d::kIdentity);
}
bool ltLine2D::read(const resbuf_16* list) {
    return readXline2D(geometry, list, &props_);
}
resbuf_16* ltLine2D::write(const resbuf_16*) const {
    return props_.xline(geometry, GcGeMatrix2d::kIdentity);
}

// Moves each curve it can wrap from curves to out and returns how many. Null entries and unknown
// types stay behind for the caller to delete.
int curvesToEnts(GcGeVoidPointerArray& curves, entityArray& out, sharedResbuf* source,
                 const entBuilder2D& sourceProperties) {
    int wrapped = 0;
    // The index advances only past skipped entries, since a removal brings the next curve to the
    // same place. With a line, a null and an arc, both curves are wrapped, the null remains and
    // the result is 2.
    for (int i = 0; i < curves.length();) {
        auto* c = static_cast<GcGeCurve2d*>(curves[i]);
        ltEnt2D* w = nullptr;
        if (c) {
            switch (c->gcType()) {
            case GcGe::kLineSeg2d:
                w = new ltAbscissa2D(*static_cast<GcGeLineSeg2d*>(c), nullptr);
                break;
            case GcGe::kCircArc2d:
                w = new ltArc2D(*static_cast<GcGeCircArc2d*>(c), nullptr);
                break;
            case GcGe::kEllipArc2d:
                w = new ltEllipse2D(*static_cast<GcGeEllipArc2d*>(c), nullptr);
                break;
            case GcGe::kCompositeCrv2d:
                w = new ltPolyline2D(*static_cast<GcGeCompositeCurve2d*>(c), nullptr);
                break;
            case GcGe::kRay2d:
                w = new ltRay2D(*static_cast<GcGeRay2d*>(c), nullptr);
                break;
            case GcGe::kLine2d:
                w = new ltLine2D(*static_cast<GcGeLine2d*>(c), nullptr);
                break;
            default:
                break;
            }
        }
        if (!w) {
            ++i;
            continue;
        }
        w->builder() = sourceProperties;
        // All pieces refer to the one list of the curve they came from instead of each getting a
        // copy.
        w->shareList(source);
        out.append(w);
        // The wrapper has its own geometry by now. The pointer must also leave the array, or the
        // caller's deleteCurves would delete the curve a second time.
        delete c;
        curves.removeAt(i);
        ++wrapped;
    }
    return wrapped;
}
