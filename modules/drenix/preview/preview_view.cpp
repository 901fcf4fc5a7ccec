// The preview painter's view of entity lists, in this order:
//   helpers and the paint's timer;
//   life: building and releasing the view;
//   window and zoom: model and device coordinates, colours, extents, zooming;
//   items: blocks, their items, clearing;
//   highlight: by id, by a touched box;
//   layers: the drawing state copied, the layer bitmaps, the background, blits;
//   paint: the counts, the log, the time-sliced paint itself;
//   device output: the DC and its state, pens and brushes from the caches,
//     polylines and polygons, the transforms of inserts.

#include "modules/drenix/preview/preview_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using GDI::extents;

namespace {

// Stage bits of the layered paint.
constexpr unsigned stageRestart = 1, stageFirstList = 2, stageCopyA = 4, stageSecondList = 8, stageCopyB = 16,
                   stageHighlight = 32, stageSnap = 64;

// A box with one flat side still counts: (0,0)-(10,0) passes, while a single point or an invalid
// box does not. zoomWindow relies on this and handles the flat side itself.
bool isArea(const extents& b) {
    return b.valid && (b.min.x != b.max.x || b.min.y != b.max.y);
}

// The cast cuts toward zero, so 10.6 gives 11 and -1.7 gives -1. Bitmap sizes, fills and blits all
// round through here, which keeps their edges on the same pixels.
int roundHalf(double v) {
    return static_cast<int>(v + 0.5);
}

// The outline is built from pointers to the clip's own edges, each entered with an owned flag of 0
// because the edges are members of the record. It has to be rebuilt whenever edges are set or
// copied; an outline copied from another view would point at that view's edges.
void rebuildClipOutline(previewView::ClipRecord& clip) {
    GcGeVoidPointerArray curves;
    GcGeIntArray owned;
    for (auto& e : clip.edges) {
        curves.append(&e);
        owned.append(0);
    }
    clip.outline.setCurveList(curves, owned);
}

} // namespace

// The meaning of value depends on running: a start stamp while it runs, a finished duration in
// microseconds once stopped. A stopped timer with value 2500 gives 2.5 ms.
double previewTimer::elapsedMs() const {
    return (running ? GDI::clockMicroseconds() - value : value) / 1000.0;
}

// --- life -------------------------------------------------------------------

previewView::previewView()
    : pens(new GDI::penTable), brushes(new GDI::brushTable), lineTypes(new GDI::lineTypeTable),
      blocks(new GDI::blockTable) {
    rebuildClipOutline(clip);
    snapQuery(0, extents{}, nullptr, false, nullptr, nullptr);
}

// The tables go last: release still asks items for their boxes, and the layers it deletes hold
// references to the same tables. Each release call here drops one reference only, so tables
// another view still uses live on.
previewView::~previewView() {
    release();
    releaseBitmap();
    blocks->release();
    lineTypes->release();
    brushes->release();
    pens->release();
}

// Leaves an empty view that can be filled again: the stages are back at their start and the layers
// are null, to be made anew by the next paint. Table entries such as pens and blocks stay.
void previewView::release() {
    clearItems();
    clearOverlayItems();
    highlight(1, nullptr, nullptr, false);
    snapPoints.clear();
    currentSnap = -1;
    for (auto*& layer : layers) {
        delete layer;
        layer = nullptr;
    }
    delete lastPicture;
    lastPicture = nullptr;
    pictureFinished = showLastPicture = false;
    stageFlags = stagesAtStart;
    firstListIndex = secondListIndex = highlightIndex = 0;
}

// --- window and zoom --------------------------------------------------------

double previewView::pointTolerance() const {
    // The tolerance follows the size of the drawing: items with a diagonal of 1000 give 1e-5.
    // Without items the fixed 1e-8 applies. setExtents derives its zoom limits from this value.
    if (isArea(itemExtents))
        return 1e-8 * itemExtents.diagonal().length();
    return 1e-8;
}

GcGePoint2d previewView::toDevice(const GcGePoint2d& p) const {
    GcGePoint2d q = p;
    return q.transformBy(modelToDevice);
}

// A vector takes the scale and turn of the transform but not its shift, so lengths and directions
// go through here and positions through toDevice.
GcGeVector2d previewView::toDeviceVector(const GcGeVector2d& v) const {
    GcGeVector2d w = v;
    return w.transformBy(modelToDevice);
}

GcGePoint2d previewView::toModel(const GcGePoint2d& p) const {
    GcGePoint2d q = p;
    return q.transformBy(deviceToModel);
}

GcGeVector2d previewView::toModelVector(const GcGeVector2d& v) const {
    GcGeVector2d w = v;
    return w.transformBy(deviceToModel);
}

// The upper 32 bits hold a direct colour unless they are all ones; then the lower 32 bits are a
// palette number. 0x000000FF00000007 gives 0xFF and ignores the 7. With both halves all ones the
// result is 0xFFFFFFFF, without a palette lookup.
COLORREF previewView::resolveColour(std::uint64_t colour) const {
    auto high = static_cast<std::uint32_t>(colour >> 32), low = static_cast<std::uint32_t>(colour);
    if (high != 0xFFFFFFFFu)
        return high;
    if (low == 0xFFFFFFFFu)
        return 0xFFFFFFFFu;
    return static_cast<COLORREF>(colours.color(static_cast<int>(low)));
}

// Sets the model window and the device box and derives everything that depends on them: both
// matrices, the pixel length and the clip. A null or degenerate box keeps the value set earlier,
// so either one can be changed alone.
bool previewView::setExtents(const extents* modelBox, const extents* device) {
    if (!modelBox)
        modelBox = device;
    if (!modelBox && !device)
        return false;
    if (modelBox && isArea(*modelBox))
        modelWindow = *modelBox;
    if (device && isArea(*device))
        deviceBox = *device;
    // With no usable model window yet, one model unit is taken as one device unit.
    if (!isArea(modelWindow))
        modelWindow = deviceBox;
    // Without a device area no transform can be made. The matrices and the clip keep their former
    // values.
    if (!isArea(deviceBox))
        return false;
    // Zoom limits relative to the items' size, keeping the aspect.
    GcGeVector2d d = modelWindow.diagonal();
    // The limits scale the window about its centre along its own diagonal, so its proportions
    // stay. For items with a diagonal of 1000 the tolerance is 1e-5, and the window's diagonal is
    // held between 0.01 and 1e7.
    GcGePoint2d c = modelWindow.center();
    double t = pointTolerance();
    if (t > d.length() * 0.001) {
        GcGeVector2d half = d.normal() * (t / 0.001 * 0.5);
        modelWindow.set(c - half, c + half);
        log(1, 2, "EXTENTS: too small - set to minimum");
    } else if (d.length() * 1e-12 > t) {
        GcGeVector2d half = d.normal() * (t / 1e-12 * 0.5);
        modelWindow.set(c - half, c + half);
        log(1, 2, "EXTENTS: too large - set to maximum");
    }
    // The layers hold pixels of the old transform, so none of them can be reused.
    stageFlags |= stageRestart;
    // The height vector is negated because device y grows downward. At a pixel scale of 1, a model
    // window (0,0)-(20,10) on a device box (0,0)-(200,100) sends (0,0) to (0,100) and (20,10) to
    // (200,0).
    GcGeVector2d dw = deviceBox.widthVector() * pixelScale, dh = -deviceBox.heightVector() * pixelScale;
    modelToDevice =
        GcGeMatrix2d::alignCoordSys(modelWindow.min, modelWindow.widthVector(), modelWindow.heightVector(),
                                    {deviceBox.min.x, deviceBox.max.y}, dw, dh);
    deviceToModel = modelToDevice.inverse();
    // This is the diagonal of a pixel, not its side: at 0.1 model units per pixel it is about
    // 0.141.
    pixelLength = toModelVector({1, 1}).length();
    // The clip box is the model window scaled about its centre by resampleHigh / resampleLow; a
    // ratio of 2 gives a box twice as wide and twice as high. L is half its diagonal.
    GcGeVector2d L = modelWindow.diagonal() * (resampleHigh * 0.5 / resampleLow);
    c = modelWindow.center();
    clip.box.set({c.x - L.x, c.y - L.y}, {c.x + L.x, c.y + L.y});
    GcGePoint2d tl = clip.box.topLeft(), bl = clip.box.min, br = clip.box.bottomRight(), tr = clip.box.max;
    // The edges follow each other head to tail, top left, bottom left, bottom right, top right and
    // back, so that they form one closed outline.
    clip.edges[0].set(tl, bl);
    clip.edges[1].set(bl, br);
    clip.edges[2].set(br, tr);
    clip.edges[3].set(tr, tl);
    rebuildClipOutline(clip);
    itemTransform.setClip(clip.box, pixelLength);
    snapQuery(0, extents{}, nullptr, false, nullptr, nullptr);
    return true;
}

// Fits a model box into the device box by widening its shorter direction to the device's
// proportions; the requested box is never cropped. A null argument stands for the current window
// or device box.
bool previewView::zoomWindow(const extents* modelBox, const extents* device) {
    extents dev = device ? *device : deviceBox;
    extents box = modelBox ? *modelBox : modelWindow;
    if (!isArea(box))
        box = dev;
    if (!isArea(dev))
        return false;
    // Kept before the widening below, so that it holds the requested area and not the one fitted
    // to this device. A call without a model box leaves the earlier request in place.
    if (modelBox)
        requestedWindow = box;
    const double eps = 1.1920928955078125e-7;
    double wm = box.max.x - box.min.x, hm = box.max.y - box.min.y;
    double wd = dev.max.x - dev.min.x, hd = dev.max.y - dev.min.y;
    bool extendHeight;
    // A side that is practically zero is the one to grow, which also keeps it out of the divisor
    // in the comparison of proportions below.
    if (wm <= eps)
        extendHeight = false;
    else if (hm <= eps)
        extendHeight = true;
    else if (wd > eps)
        extendHeight = hd / wd > hm / wm;
    else if (hd > eps)
        extendHeight = wd / hd <= wm / hm;
    else
        return false;
    if (extendHeight) {
        // Half the missing height goes to each side. A 20 x 5 box on a 200 x 100 device needs a
        // height of 10, so k is 2.5 and y runs from 2.5 below the box to 2.5 above it.
        double k = (wm / wd * hd - hm) / 2;
        box.set({box.min.x, box.min.y - k}, {box.min.x + wm, box.min.y + hm + k});
    } else {
        // The same for the width: a 5 x 20 box on a 200 x 100 device needs a width of 40, so k is
        // 17.5.
        double k = (hm / hd * wd - wm) / 2;
        box.set({box.min.x - k, box.min.y}, {box.min.x + wm + k, box.min.y + hm});
    }
    return setExtents(&box, &dev);
}

namespace {
// The union of the valid boxes of a list's items.
extents listExtents(previewView& view, const std::vector<GDI::entity*>& list) {
    extents all;
    for (GDI::entity* e : list) {
        extents b = e->box(view);
        // An item without a valid box must not add its corners, which would stretch the result to
        // a place where nothing is drawn.
        if (b.valid) {
            all.addPoint(b.min);
            all.addPoint(b.max);
        }
    }
    return all;
}
} // namespace

extents previewView::firstListExtents() {
    return listExtents(*this, firstList);
}

extents previewView::secondListExtents() {
    return listExtents(*this, secondList);
}

extents previewView::getExtents() {
    extents all = firstListExtents(), second = secondListExtents();
    // The corners of an invalid box mean nothing, so an overlay without extents leaves the first
    // list's box as it is.
    if (second.valid) {
        all.addPoint(second.min);
        all.addPoint(second.max);
    }
    return all;
}

// --- items ------------------------------------------------------------------

bool previewView::addBlock(const GcGePoint2d& base, std::int64_t key) {
    auto* block = new GDI::entity_block(base, key);
    // For a key already in use the earlier block stays with its base point and members, and the
    // new one is deleted here because the table did not take it.
    if (!blocks->add(block)) {
        delete block;
        return false;
    }
    return true;
}

bool previewView::removeBlock(std::int64_t key) {
    return blocks->remove(key);
}

// The block takes ownership only when the answer is true; on false the item still belongs to the
// caller, which has to delete it. A block must therefore be added before its items.
bool previewView::addToBlock(std::int64_t key, GDI::entity* item) {
    GDI::entity_block* block = blocks->find(key);
    if (!block)
        return false;
    block->members.push_back(item);
    return true;
}

bool previewView::addCurve(const GcGeCurve2d& c, std::uint64_t colour, const char* lineTypeName, double scale,
                           std::int64_t key) {
    // The colour becomes a pen index now, so the palette has to be loaded before curves are added;
    // loading another one later does not recolour them. The line type is looked up by name just as
    // early, and an unknown name gives index -1.
    int pen = pens->indexFor(resolveColour(colour), 0);
    auto* item = new GDI::curve(c, pen, lineTypes->find(lineTypeName), scale, key);
    // Inserts of this block may already be on the first layer, and appending to the block cannot
    // correct their pixels; hence a full restart and not just a continued list.
    stageFlags |= stageRestart;
    if (!addToBlock(key, item)) {
        delete item;
        return false;
    }
    return true;
}

bool previewView::addSolid(const std::vector<GcGeCurve2d*>& boundary, const std::vector<int>& curveFlags,
                           std::uint64_t colour, std::int64_t key) {
    // As with curves, the colour is resolved once and the item keeps only the brush index.
    int brush = brushes->indexFor(resolveColour(colour));
    auto* item = new GDI::solid(boundary, curveFlags, brush, key);
    stageFlags |= stageRestart;
    if (!addToBlock(key, item)) {
        delete item;
        return false;
    }
    return true;
}

// Texts go straight into the first list, not into a block, and the item is given its resolved
// colour where curves get a pen index.
bool previewView::addText(const GcGePoint2d& point, const GcGeVector2d& direction, const std::string& text,
                          std::uint64_t colour, double height, double widthFactor) {
    auto* item = new GDI::atext(point, direction, text, height, resolveColour(colour), widthFactor);
    if (item->itemBox.valid) {
        itemExtents.addPoint(item->itemBox.min);
        itemExtents.addPoint(item->itemBox.max);
    }
    firstList.push_back(item);
    // The first list only has to continue, not restart: firstListIndex still stands after the last
    // painted item. With 50 items painted, a new one is item 50 and is the only one drawn onto the
    // existing layer.
    stageFlags |= stageFirstList;
    return true;
}

bool previewView::addInsert(std::int64_t key, const GcGePoint2d& point, const GcGeScale2d& scale,
                            const GcGeVector2d& direction, std::int64_t id) {
    auto* item = new GDI::entity_insert(key, point, scale, direction, id);
    // The box is taken once, at this moment. Curves or solids added to the block later do not
    // enlarge itemExtents, so blocks are best filled before they are inserted.
    extents b = item->box(*this);
    if (b.valid) {
        itemExtents.addPoint(b.min);
        itemExtents.addPoint(b.max);
    }
    firstList.push_back(item);
    stageFlags |= stageFirstList;
    return true;
}

void previewView::clearItems() {
    for (GDI::entity* e : firstList)
        delete e;
    firstList.clear();
    // Computed after the list is emptied, so only the overlay items still count. Since
    // pointTolerance uses this box, the zoom limits change with it.
    itemExtents = getExtents();
    // The restart also sets firstListIndex back to 0; otherwise it would stand past the end of the
    // emptied list and skip the items added next.
    stageFlags |= stageRestart;
}

void previewView::clearOverlayItems() {
    for (GDI::entity* e : secondList)
        delete e;
    secondList.clear();
    itemExtents = getExtents();
    // The first layer is unaffected. Copying it again wipes the overlay's pixels and sets
    // secondListIndex back to 0.
    stageFlags |= stageCopyA;
}

// --- highlight --------------------------------------------------------------

void previewView::highlightId(std::int64_t id, bool remove) {
    // -1 marks an item without an id; accepting it would highlight all such items together.
    if (id == -1)
        return;
    auto at = std::find(highlightIds.begin(), highlightIds.end(), id);
    if (!remove && at == highlightIds.end()) {
        // A new id goes to the end, so the highlight stage can carry on from highlightIndex and
        // draw only this one.
        highlightIds.push_back(id);
        stageFlags |= stageHighlight;
    } else if (remove && at != highlightIds.end()) {
        // Removing shifts the ids behind it and leaves pixels that cannot be undrawn. Copying
        // layer 1 again clears them and restarts the ids at 0.
        highlightIds.erase(at);
        stageFlags |= stageCopyB;
    }
}

// In a measuring view the pens and brushes are null, so paint draws nothing and only its answer
// counts.
bool previewView::touched(previewView& scratch, GDI::entity& item) {
    return item.paint(scratch);
}

// The code selects the action. 0 adds all items, 1 clears, 8 and 9 add or remove the given ids, 10
// reads the ids out. The others need a device box: 4 and 6 add or remove items whose box lies
// wholly inside it, 2 and 3 the first item touched, 5 and 7 every item touched.
void previewView::highlight(int code, const extents* device, std::vector<std::int64_t>* ids, bool include) {
    GDI::ToleranceGuard guard(pointTolerance(), 0);
    switch (code) {
    case 0:
        for (auto* list : {&firstList, &secondList})
            for (GDI::entity* e : *list)
                highlightId(e->id, false);
        return;
    case 1:
        // An empty set needs no repaint; this matters because release comes through here as well.
        if (!highlightIds.empty()) {
            highlightIds.clear();
            stageFlags |= stageCopyB;
        }
        return;
    case 8:
        if (ids)
            for (std::int64_t id : *ids)
                if (id != -1 && std::find(highlightIds.begin(), highlightIds.end(), id) == highlightIds.end())
                    highlightIds.push_back(id);
        stageFlags |= stageCopyB;
        return;
    case 9:
        if (ids)
            for (std::int64_t id : *ids)
                highlightIds.erase(std::remove(highlightIds.begin(), highlightIds.end(), id),
                                   highlightIds.end());
        stageFlags |= stageCopyB;
        return;
    case 10:
        if (ids)
            *ids = highlightIds;
        return;
    default:
        break;
    }
    if (!device || !device->valid)
        return;
    extents query;
    query.set(toModel(device->min), toModel(device->max));
    // Without a list every item that has an id takes part. With one, include true keeps only the
    // listed ids and include false only the unlisted ones.
    auto skip = [&](const GDI::entity* e) {
        if (e->id == -1)
            return true;
        if (!ids)
            return false;
        bool listed = std::find(ids->begin(), ids->end(), e->id) != ids->end();
        return listed != include;
    };
    if (code == 4 || code == 6) {
        for (auto* list : {&firstList, &secondList})
            for (GDI::entity* e : *list) {
                if (skip(e))
                    continue;
                extents b = e->box(*this);
                if (b.valid && b.min.x >= query.min.x && b.min.y >= query.min.y && b.max.x <= query.max.x &&
                    b.max.y <= query.max.y)
                    highlightId(e->id, code == 6);
            }
        return;
    }
    // The rest ask which items the box touches: a measuring paint into a scratch view of the box.
    previewView scratch;
    // The copy comes first because it overwrites the device box, the model window and the flags
    // that are set next.
    scratch.copyDrawingState(*this);
    scratch.deviceBox = *device;
    scratch.modelWindow = query;
    // With drawing off and measuring on, penFor and brushFor give null, so no points reach the
    // tables shared with the visible picture.
    scratch.drawFlags = (scratch.drawFlags & ~drawEnabled) | measuring;
    bool add = code == 2 || code == 5;
    bool firstOnly = code != 5 && code != 7;
    for (auto* list : {&firstList, &secondList})
        for (GDI::entity* e : *list) {
            if (skip(e) || !touched(scratch, *e))
                continue;
            if (code == 2 || code == 3 || code == 5 || code == 7)
                highlightId(e->id, !add);
            // First touched means first in list order, with the first list searched before the
            // overlay.
            if (firstOnly)
                return;
        }
}

// --- layers -----------------------------------------------------------------

void previewView::copyDrawingState(previewView& source) {
    modelToDevice = source.modelToDevice;
    deviceToModel = source.deviceToModel;
    modelWindow = source.modelWindow;
    deviceBox = source.deviceBox;
    requestedWindow = source.requestedWindow;
    // A layer keeps no ids of its own; paint walks the source's ids and paints the items into the
    // layer.
    highlightIds.clear();
    // The flags are replaced, not merged, so a flag a layer needs in addition, such as
    // highlighting, has to be set after this call. ownsBitmap makes attachDC refuse to replace the
    // layer's DC.
    drawFlags = (source.drawFlags & 7) | ownsBitmap;
    pixelLength = source.pixelLength;
    resampleLow = source.resampleLow;
    resampleHigh = source.resampleHigh;
    colours = source.colours;
    clip.box = source.clip.box;
    for (int i = 0; i < 4; ++i)
        clip.edges[i] = source.clip.edges[i];
    rebuildClipOutline(clip);
    itemTransform.assign(source.itemTransform);
    noClip = source.noClip;
    showPointMarkers = source.showPointMarkers;
    pointMarkerSize = source.pointMarkerSize;
    snapFlags = (snapFlags & ~3) | (source.snapFlags & 3);
    // Take the source's tables first: they may be ours already.
    ++source.pens->refCount;
    ++source.brushes->refCount;
    ++source.lineTypes->refCount;
    ++source.blocks->refCount;
    // On the first call the tables made by the constructor drop from 1 to 0 and are freed. On a
    // later call from the same source each count goes up by one and down again.
    pens->release();
    brushes->release();
    lineTypes->release();
    blocks->release();
    pens = source.pens;
    brushes = source.brushes;
    lineTypes = source.lineTypes;
    blocks = source.blocks;
}

// The bitmap comes first: replacing it clears ownsBitmap, which copyDrawingState then sets again.
// The DC state is saved last, from the DC that is now in place. False means that there is no DC to
// draw into.
bool previewView::prepareLayer(previewView& source) {
    ensureBitmap(source);
    copyDrawingState(source);
    readDeviceFlag();
    saveDCState();
    return hasDC();
}

void previewView::ensureBitmap(const previewView& source) {
    // The size is taken from the far corner, not from the width, because layers use the window's
    // device coordinates, which start at 0.
    int w = roundHalf(source.deviceBox.max.x), h = roundHalf(source.deviceBox.max.y);
    // A larger bitmap is kept when the window shrinks. From 800 x 600 to 700 x 700 the height is
    // too small, so it is made anew at 700 x 700.
    if (!bitmap.isNull() && (bitmapWidth < w || bitmapHeight < h))
        releaseBitmap();
    if (bitmap.isNull() && w > 0 && h > 0) {
        bitmapWidth = w;
        bitmapHeight = h;
        memoryDc = std::make_unique<plat::CDC>();
        if (bitmap.CreateBitmap(pixelScale * w, pixelScale * h, 0) && memoryDc->Attach(bitmap)) {
            dc = memoryDc.get();
        } else {
            // A null dc marks the layer as having no surface.
            memoryDc.reset();
            dc = nullptr;
        }
    }
}

void previewView::releaseBitmap() {
    if (bitmap.isNull() && !memoryDc)
        return;
    // Only a dc that points at the memory DC is dropped; a window DC attached from outside stays.
    // The comparison has to come before the reset.
    if (dc == memoryDc.get())
        dc = nullptr;
    // The DC goes before the bitmap, because the platform does not delete a bitmap that is still
    // selected into a DC.
    memoryDc.reset();
    bitmap.DeleteObject();
    drawFlags &= ~ownsBitmap;
    bitmapWidth = bitmapHeight = 0;
}

void previewView::fillBackground(std::uint64_t colour) {
    if (hasDC()) {
        int x0 = roundHalf(deviceBox.min.x) * pixelScale, y0 = roundHalf(deviceBox.min.y) * pixelScale;
        int x1 = roundHalf(deviceBox.max.x) * pixelScale, y1 = roundHalf(deviceBox.max.y) * pixelScale;
        dc->FillSolidRect(plat::RECT{x0, y0, x1, y1}, resolveColour(colour));
    }
    // Runs without a DC too, so the counts start at zero in either case.
    zeroCounts();
}

// Copies the picture of one view into another over their device boxes. The layers are all made
// with layerPixelScale, so a stretched copy arises only on the way to a window of another scale.
bool previewView::blitFrom(previewView& source) {
    if (!hasDC() || !source.hasDC())
        return false;
    int x0 = roundHalf(deviceBox.min.x), y0 = roundHalf(deviceBox.min.y);
    int x1 = roundHalf(deviceBox.max.x), y1 = roundHalf(deviceBox.max.y);
    int sx = roundHalf(source.deviceBox.min.x), sy = roundHalf(source.deviceBox.min.y);
    if (pixelScale == source.pixelScale)
        return dc->BitBlt(x0, y0, x1 - x0, y1 - y0, source.dc, sx, sy, plat::SRCCOPY);
    // The source size is in bitmap pixels: a box 300 wide at a pixel scale of 2 is 600 pixels
    // wide, which HALFTONE averages down to 300.
    int sw = (roundHalf(source.deviceBox.max.x) - sx) * source.pixelScale;
    int sh = (roundHalf(source.deviceBox.max.y) - sy) * source.pixelScale;
    int keep = dc->SetStretchBltMode(plat::HALFTONE);
    bool ok = dc->StretchBlt(x0, y0, x1 - x0, y1 - y0, source.dc, sx, sy, sw, sh, plat::SRCCOPY);
    dc->SetStretchBltMode(keep);
    return ok;
}

bool previewView::blitLastPicture() {
    previewView* last = lastPicture;
    if (!hasDC() || !last || !last->hasDC())
        return false;
    // The last picture's device box, through the model, onto this window's device.
    const GcGePoint2d a = toDevice(last->toModel(last->deviceBox.min)),
                      b = toDevice(last->toModel(last->deviceBox.max));
    // The corners are ordered again after the two transforms. After zooming in twofold about the
    // centre of a 200 x 100 window, the old picture covers x from -100 to 300 and y from -50 to
    // 150.
    const int x0 = roundHalf(std::min(a.x, b.x)), y0 = roundHalf(std::min(a.y, b.y));
    const int x1 = roundHalf(std::max(a.x, b.x)), y1 = roundHalf(std::max(a.y, b.y));
    const int sx = roundHalf(last->deviceBox.min.x), sy = roundHalf(last->deviceBox.min.y);
    const int sw = (roundHalf(last->deviceBox.max.x) - sx) * last->pixelScale,
              sh = (roundHalf(last->deviceBox.max.y) - sy) * last->pixelScale;
    // With nothing to stretch the answer is false, and paint shows the unfinished new picture
    // instead.
    if (x1 <= x0 || y1 <= y0 || sw <= 0 || sh <= 0)
        return false;
    // After zooming out or panning the old picture covers only part of the window; the rest must
    // not keep earlier pixels.
    dc->FillSolidRect(plat::RECT{roundHalf(deviceBox.min.x), roundHalf(deviceBox.min.y),
                                 roundHalf(deviceBox.max.x), roundHalf(deviceBox.max.y)},
                      background);
    const int keep = dc->SetStretchBltMode(plat::HALFTONE);
    const bool ok = dc->StretchBlt(x0, y0, x1 - x0, y1 - y0, last->dc, sx * last->pixelScale,
                                   sy * last->pixelScale, sw, sh, plat::SRCCOPY);
    dc->SetStretchBltMode(keep);
    return ok;
}

// --- paint ------------------------------------------------------------------

void previewView::zeroCounts() {
    verticesPainted = polygonVerticesPainted = verticesProcessed = curvesRegenerated = 0;
    polylineFailures = polygonFailures = 0;
    // The timers are reset too, so a timer has to be started after this call, as paint does on a
    // restart.
    totalTimer = deltaTimer = swapTimer = previewTimer{};
}

// paint zeroes a layer's counts before each slice's work and adds them here afterwards, so the
// totals grow over the slices without counting anything twice.
void previewView::addCountsOf(const previewView& layer) {
    verticesPainted += layer.verticesPainted;
    polygonVerticesPainted += layer.polygonVerticesPainted;
    verticesProcessed += layer.verticesProcessed;
    curvesRegenerated += layer.curvesRegenerated;
    polylineFailures += layer.polylineFailures;
    polygonFailures += layer.polygonFailures;
}

// Paints from index on until the list ends (true) or the deadline passes (false). The index
// belongs to the caller and moves with each item, so the next slice goes on where this one
// stopped.
bool previewView::paintList(std::vector<GDI::entity*>& list, unsigned& index, previewView& layer,
                            std::int64_t deadline) {
    // The clock is read every few items, so a slice ends close to its budget
    // even when single items are slow; the pens are flushed in batches.
    const std::int64_t batchLimit = timeBudget >> 7;
    for (;;) {
        // A list with nothing left is done whatever the budget says.
        if (index >= list.size())
            return true;
        std::int64_t batchStart = GDI::clockMicroseconds();
        if (batchStart >= deadline)
            return false;
        while (index < list.size()) {
            if (index % 4 == 0) {
                std::int64_t now = GDI::clockMicroseconds();
                if (now - batchStart >= batchLimit || now >= deadline)
                    break;
            }
            list[index]->paint(layer);
            ++index;
        }
        // The points wait in tables shared by all layers. They have to be flushed into this layer
        // before returning, or they would show up in whichever layer is flushed next.
        pens->flushAll(layer);
        brushes->flushAll(layer);
        if (index >= list.size())
            return true;
    }
}

// The text is cut at 1023 characters. The stamp is the time of logging; drawLog measures the age
// from it, so a lifetime of 0 shows the message in one picture only.
void previewView::log(int messageClass, int lifetime, const char* format, ...) {
    if (!(messageClass & logMask))
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    messages.push_back(GDI::timedMessage{GDI::clockMicroseconds(), true, lifetime, text});
}

// Paints one slice and says whether the picture is complete; until then it has to be called again.
// Layer 0 holds the first list, 1 adds the overlay, 2 the highlighted items, 3 the snap mark. Each
// stage requests the copy into the layer above it, so a change repaints its own layer and those
// over it, but none below.
bool previewView::paint() {
    GDI::ToleranceGuard guard(pointTolerance(), 0);
    const std::int64_t start = GDI::clockMicroseconds();
    saveDCState();
    auto layer = [&](int i) -> previewView& {
        if (!layers[i]) {
            layers[i] = new previewView;
            layers[i]->pixelScale = layerPixelScale;
        }
        return *layers[i];
    };
    if (!layers[0])
        stageFlags |= stageRestart;
    if (stageFlags & stageRestart) {
        // The finished picture stays on show until the new one is finished; a restart before that keeps
        // the one already kept.
        if (pictureFinished) {
            // The finished picture is kept by exchanging pointers, without copying pixels, and the
            // older kept view serves as the new layer 3. If there was none, layer(3) makes one
            // below.
            std::swap(lastPicture, layers[3]);
            pictureFinished = false;
            showLastPicture = true;
        }
        zeroCounts();
        // Has to follow zeroCounts, which resets this timer. It runs across slices until the
        // picture is finished.
        totalTimer = previewTimer{start, true};
        layer(0).prepareLayer(*this);
        // The upper layers' bitmaps are made (and their memory first touched) here,
        // inside the budget the first list is painted in, not after it, where the
        // first slice would run over the budget by their making.
        for (int i = 1; i < 4; ++i)
            layer(i).ensureBitmap(*this);
        firstListIndex = 0;
        stageFlags = (stageFlags & ~stageRestart) | stageFirstList;
        // In microseconds, so 100 ms. This also takes back any growth the budget gained from slow
        // copies to the window.
        timeBudget = 100000;
        std::int64_t fill = GDI::clockMicroseconds();
        layers[0]->fillBackground(previewColour::rgb(background));
        // Before any slice measured its end: a layer's fill costs about what
        // one of the slice's five copies does.
        if (sliceTail == 0)
            sliceTail = 5 * (GDI::clockMicroseconds() - fill);
    }
    lastSliceBudget = timeBudget;
    // Painting stops early enough to leave time for the copies, but always gets at least half the
    // budget. With a budget of 100000, a tail of 10000 leaves 90000 and a tail of 70000 leaves
    // 50000.
    const std::int64_t deadline = start + std::max<std::int64_t>(timeBudget - sliceTail, timeBudget / 2);
    std::int64_t paintEnd = start;
    if (stageFlags & stageFirstList) {
        previewView& a = layer(0);
        a.zeroCounts();
        if (paintList(firstList, firstListIndex, a, deadline))
            stageFlags &= ~stageFirstList;
        paintEnd = GDI::clockMicroseconds();
        a.restoreDCState();
        addCountsOf(a);
        // Requested even when the list is unfinished, so that each slice carries its partial
        // result up to the window.
        stageFlags |= stageCopyA;
    }
    if (stageFlags & stageCopyA) {
        previewView& b = layer(1);
        b.prepareLayer(*this);
        b.blitFrom(layer(0));
        // The fresh copy of layer 0 wiped the overlay, so the overlay has to be painted again from
        // its first item.
        secondListIndex = 0;
        stageFlags = (stageFlags & ~stageCopyA) | stageSecondList;
    }
    if (stageFlags & stageSecondList) {
        previewView& b = layer(1);
        b.zeroCounts();
        if (paintList(secondList, secondListIndex, b, deadline))
            stageFlags &= ~stageSecondList;
        paintEnd = GDI::clockMicroseconds();
        b.restoreDCState();
        addCountsOf(b);
        stageFlags |= stageCopyB;
    }
    if (stageFlags & stageCopyB) {
        previewView& c = layer(2);
        c.prepareLayer(*this);
        // Set after prepareLayer, which replaces the flags. It makes penFor and brushFor choose
        // the highlight pen and the hatched brush.
        c.drawFlags |= highlighting;
        c.blitFrom(layer(1));
        highlightIndex = 0;
        stageFlags = (stageFlags & ~stageCopyB) | stageHighlight;
    }
    if (stageFlags & stageHighlight) {
        previewView& c = layer(2);
        c.zeroCounts();
        // A sixty-fourth of the budget, 1562 microseconds at 100000. Every id costs a walk through
        // both lists, so the clock is read for each id.
        const std::int64_t idLimit = timeBudget >> 6;
        for (;;) {
            if (highlightIndex >= highlightIds.size()) {
                stageFlags &= ~stageHighlight;
                break;
            }
            std::int64_t batchStart = GDI::clockMicroseconds();
            if (batchStart >= deadline)
                break;
            while (highlightIndex < highlightIds.size()) {
                std::int64_t now = GDI::clockMicroseconds();
                if (now - batchStart >= idLimit || now >= deadline)
                    break;
                std::int64_t id = highlightIds[highlightIndex];
                // All items that carry the id are painted, since several may share one.
                for (auto* list : {&firstList, &secondList})
                    for (GDI::entity* e : *list)
                        if (e->id == id)
                            e->paint(c);
                ++highlightIndex;
            }
            pens->flushAll(c);
            brushes->flushAll(c);
            if (highlightIndex >= highlightIds.size()) {
                stageFlags &= ~stageHighlight;
                break;
            }
        }
        addCountsOf(c);
        c.restoreDCState();
        stageFlags |= stageSnap;
        paintEnd = GDI::clockMicroseconds();
    }
    if (stageFlags & stageSnap) {
        log(2, 0, "SP_PAINT");
        previewView& d = layer(3);
        d.prepareLayer(*this);
        d.drawFlags |= highlighting;
        d.blitFrom(layer(2));
        // Only a snap mark to draw waits for the next slice when the budget is spent.
        const bool snapToDraw = currentSnap >= 0 && static_cast<size_t>(currentSnap) < snapPoints.size();
        if (!snapToDraw || GDI::clockMicroseconds() < deadline) {
            if (snapToDraw) {
                log(2, 0, "SP_PAINT_ENT");
                const snapRecord& r = snapPoints[static_cast<size_t>(currentSnap)];
                if (r.itemId != -1 && (snapFlags & 2)) {
                    log(2, 0, "SP_PAINT_ENT");
                    for (auto* list : {&firstList, &secondList})
                        for (GDI::entity* e : *list)
                            if (e->id == r.itemId)
                                e->paint(d);
                }
                // The snapped item is flushed before the mark is added, so the mark and the base
                // line lie on top of it.
                pens->flushAll(d);
                brushes->flushAll(d);
                GDI::pen* p = pens->penAt(pens->indexFor(snapPenColour, snapPenWidth));
                if (p) {
                    GcGePoint2d at = toDevice(r.point);
                    // Bit 0 of snapFlags replaces the recorded kind with the intersection mark.
                    drawSnapMark(*p, at, (snapFlags & 1) ? GDI::snapIntersection : r.kind, snapMarkSize);
                    if (baseLine) {
                        log(2, 0, "SP_PAINT_LINE");
                        p->addSegment(at, toDevice(basePoint));
                    }
                    p->flush(d);
                } else {
                    log(4, 0, "UNABLE TO GET SNAP POINT PEN");
                }
            }
            // Reached only when the mark was drawn or there was none. Otherwise the bit stays, and
            // the next slice copies layer 2 again and tries once more.
            stageFlags &= ~stageSnap;
        }
        d.restoreDCState();
    }
    // Done when no stage is left: a stage with nothing to do finishes whatever the budget says, so a list
    // left for the next slice must keep the answer false.
    const bool finished = !(stageFlags & (stageRestart | stageFirstList | stageCopyA | stageSecondList |
                                          stageCopyB | stageHighlight | stageSnap));
    std::int64_t t = GDI::clockMicroseconds();
    if (finished)
        pictureFinished = true, showLastPicture = false;
    // While a new picture is under way the old one is shown, moved and stretched to the new
    // window. If that is impossible, the partial picture is shown.
    if (!showLastPicture || !blitLastPicture())
        blitFrom(layer(3));
    std::int64_t swap = GDI::clockMicroseconds() - t;
    // Copying to the window is the one cost the user always waits for: the slice grows with it.
    if (80 * swap > static_cast<std::int64_t>(timeBudget))
        timeBudget = static_cast<unsigned>(std::min<std::int64_t>(80 * swap, 1000000));
    log(2, 0, "ENTITY INSTANCES: %i", GDI::entityCount());
    log(2, 0, "BUFFER INSTANCES: %i", GDI::bufferCount());
    std::int64_t now = GDI::clockMicroseconds();
    // The next slice's paint stops this much earlier (a slice whose paint
    // ran to its end says little about the copies: only those that stopped).
    if (now > paintEnd && paintEnd >= deadline)
        sliceTail = now - paintEnd;
    deltaTimer = previewTimer{now - start, false};
    swapTimer = previewTimer{swap, false};
    // Turns the start stamp into a duration. With running then false, later paints of a finished
    // picture leave the total alone.
    if (finished && totalTimer.running)
        totalTimer = previewTimer{now - totalTimer.value, false};
    log(2, 0, "PAINT TOTAL: %.3f ms", totalTimer.elapsedMs());
    log(2, 0, "PAINT DELTA: %.3f ms", deltaTimer.elapsedMs());
    log(2, 0, "SWAP BUFFER: %.3f ms", swapTimer.elapsedMs());
    log(2, 0, "POLYGON VERTEX PAINT: %i", polygonVerticesPainted);
    log(2, 0, "VERTEX PAINT: %i", verticesPainted);
    log(2, 0, "VERTEX PROCESSED: %i", verticesProcessed);
    log(2, 0, "CURVES REGEN: %i", curvesRegenerated);
    if (polygonFailures)
        log(8, 0, "POLYGON GDI CALLS FAILED: %i", polygonFailures);
    if (polylineFailures)
        log(8, 0, "POLYLINE GDI CALLS FAILED: %i", polylineFailures);
    // Drawn onto the window after the copy, so messages never enter the layers and vanish with the
    // next copy.
    drawLog();
    restoreDCState();
    return finished;
}

// The log over the picture, newest first from the bottom; a message goes when its lifetime is over.
void previewView::drawLog() {
    COLORREF keepColour = 0;
    int keepMode = 0;
    if (hasDC()) {
        // The inverse of the background keeps the text readable: a black background gives white
        // text.
        keepColour = dc->SetTextColor(background ^ 0xFFFFFF);
        keepMode = dc->SetBkMode(plat::TRANSPARENT);
    }
    int y = static_cast<int>(deviceBox.max.y) - 20;
    std::int64_t now = GDI::clockMicroseconds();
    // Going backward lets a message be erased without shifting those still to be visited. Messages
    // above the top edge, or without a DC, are not drawn but still expire.
    for (size_t i = messages.size(); i-- > 0;) {
        if (y > 0 && hasDC())
            dc->TextOut(0, y, messages[i].text);
        std::int64_t age = messages[i].running ? now - messages[i].stamp : messages[i].stamp;
        // Whole seconds count: with a lifetime of 2 a message stays at 1999999 microseconds and
        // goes at 2000000. It is drawn before this test, so it shows at least once when it fits.
        if (age / 1000000 >= messages[i].lifetime)
            messages.erase(messages.begin() + static_cast<long>(i));
        y -= 15;
    }
    if (hasDC()) {
        dc->SetTextColor(keepColour);
        dc->SetBkMode(keepMode);
    }
}

// --- device output ----------------------------------------------------------

bool previewView::attachDC(plat::CDC* hdc) {
    // A layer has to keep drawing into its own bitmap, so it refuses a foreign DC. Passing null to
    // a window view detaches it and clears its saved state.
    if (drawFlags & ownsBitmap)
        return false;
    dc = hdc;
    readDeviceFlag();
    saveDCState();
    return true;
}

void previewView::readDeviceFlag() {
    if (hasDC())
        deviceCapsFlags = (deviceCapsFlags & ~1) | (dc->GetDeviceCaps(plat::NUMBRUSHES) != 0 ? 1 : 0);
}

void previewView::saveDCState() {
    if (!hasDC()) {
        savedState = DeviceState{};
        return;
    }
    // The current pen and brush can only be learned by selecting something else, so a temporary
    // one goes in and the former one goes straight back.
    savedState.pen = dc->SelectObject(plat::CPen(plat::PS_SOLID, 1, plat::RGB(255, 255, 255)));
    dc->SelectObject(savedState.pen);
    savedState.brush = dc->SelectObject(plat::CBrush(plat::RGB(255, 255, 255)));
    dc->SelectObject(savedState.brush);
    savedState.background = dc->GetBkColor();
    // The mode stays ALTERNATE while painting, so a ring that crosses itself is filled by the
    // even-odd rule.
    savedState.fillMode = dc->SetPolyFillMode(plat::ALTERNATE);
    savedState.saved = true;
}

void previewView::restoreDCState() {
    // Does nothing unless saveDCState found a DC. The saved state is kept, so a second call is
    // harmless.
    if (!hasDC() || !savedState.saved)
        return;
    dc->SelectObject(savedState.pen);
    dc->SelectObject(savedState.brush);
    dc->SetBkColor(savedState.background);
    dc->SetPolyFillMode(savedState.fillMode);
}

bool previewView::selectPen(GDI::pen& p) {
    if (!hasDC())
        return true;
    dc->SelectObject(p.handle);
    // This and the next field are read by drawPolylines, so the pen has to be selected before its
    // runs are drawn.
    maxPointsPerCall = p.maxPointsPerCall(*this);
    extendLastPixel = p.isThin();
    // On the platform the gaps of a dotted pen take the background colour in opaque mode.
    dc->SetBkColor(background);
    return true;
}

bool previewView::selectBrush(GDI::brush& b) {
    if (!hasDC())
        return true;
    dc->SelectObject(b.handle);
    // Polygons are filled without an outline. The pen stays out afterwards, so polylines need
    // selectPen again.
    dc->SelectStockObject(plat::NULL_PEN);
    dc->SetBkColor(background);
    return true;
}

// Null tells the item to draw nothing, either because the view is measuring or because the index
// has no pen.
GDI::pen* previewView::penFor(int index) const {
    if (drawFlags & measuring)
        return nullptr;
    return (drawFlags & highlighting) ? pens->highlightPenAt(index) : pens->penAt(index);
}

GDI::brush* previewView::brushFor(int index) const {
    if (drawFlags & measuring)
        return nullptr;
    return (drawFlags & highlighting) ? brushes->hatchedAt(index) : brushes->brushAt(index);
}

void previewView::drawPolylines(GDI::pointRuns& runs) {
    if (!(drawFlags & drawEnabled) || !hasDC())
        return;
    // Counts segments, not points: a run of 3 points adds 2.
    verticesPainted += static_cast<int>(runs.points.size() - runs.lengths.size());
    std::vector<plat::POINT>& pts = runs.points;
    if (extendLastPixel) {
        // The platform leaves out a polyline's last pixel: reach one further.
        size_t end = 0;
        for (std::uint32_t n : runs.lengths) {
            end += n;
            if (n < 2)
                continue;
            // The end point is changed in place, so a set of runs may be drawn only once. A run of
            // a single point has no direction and is skipped.
            plat::POINT& last = pts[end - 1];
            const plat::POINT& before = pts[end - 2];
            int dx = last.x - before.x, dy = last.y - before.y;
            int sx = dx >= 0 ? 1 : -1, sy = dy >= 0 ? 1 : -1;
            // Up to a slope of 4 to 1 both coordinates move. A last step of (10, 2) moves only x,
            // and (10, 3) moves both. A step of (0, 0) moves both as well, so a segment that
            // shrank to one pixel still shows.
            if (std::abs(dx) > 4 * std::abs(dy))
                last.x += sx;
            else if (std::abs(dy) > 4 * std::abs(dx))
                last.y += sy;
            else
                last.x += sx, last.y += sy;
        }
    }
    // Running sums give the first point of each run: lengths 3, 4, 5 give 0, 3, 7, 12. The extra
    // last entry lets a group that ends with the last run find its end.
    std::vector<size_t> offsets(runs.lengths.size() + 1, 0);
    for (size_t i = 0; i < runs.lengths.size(); ++i)
        offsets[i + 1] = offsets[i] + runs.lengths[i];
    for (auto [first, count] :
         GDI::groupRuns(runs.lengths, static_cast<size_t>(std::max(0, maxPointsPerCall)))) {
        std::span<const plat::POINT> part(pts.data() + offsets[first],
                                          offsets[first + count] - offsets[first]);
        bool ok = count == 1
                      ? dc->Polyline(part)
                      : dc->PolyPolyline(part, std::span<const std::uint32_t>(&runs.lengths[first], count));
        if (!ok)
            ++polylineFailures;
    }
}

void previewView::drawPolygons(GDI::polygonRuns& rings) {
    if (!(drawFlags & drawEnabled) || !hasDC())
        return;
    // A closed ring repeats its first point, so a triangle has 4 points and counts 3.
    polygonVerticesPainted += static_cast<int>(rings.points.size() - rings.lengths.size());
    size_t at = 0;
    // Each ring is its own call, so a ring inside another is painted over it and does not cut a
    // hole.
    for (std::uint32_t n : rings.lengths) {
        if (!dc->Polygon(std::span<const plat::POINT>(rings.points.data() + at, n)))
            ++polygonFailures;
        at += n;
    }
}

void previewView::drawText(const GcGePoint2d& point, const GcGeVector2d& direction, const std::string& text,
                           double height, double, COLORREF colour, int vertical, int horizontal, int italic,
                           int underline, int strikeOut) {
    if (!hasDC())
        return;
    GcGePoint2d p = toDevice(point);
    GcGeVector2d u = toDeviceVector(direction);
    // A model height is measured on the device, and text smaller than a pixel is drawn one pixel
    // high.
    double h = std::max(1.0, toDeviceVector({0, height}).length());
    // The platform takes the angle in tenths of a degree, counterclockwise. Text running upward
    // has the device direction (0, -1), which gives -900, then 2700, and so an escapement of 900.
    double a = std::atan2(u.y, u.x) * 1800 / M_PI;
    while (a < 0)
        a += 3600;
    double escapement = 3600 - a; // device y points down
    unsigned align;
    switch (vertical) {
    case 0:
        align = plat::TA_BASELINE;
        break;
    case 1:
        align = plat::TA_BOTTOM;
        break;
    case 2: {
        align = plat::TA_TOP;
        // For middle alignment the point moves up by half the text height, across the text's
        // direction, and the text then hangs from there by its top.
        GcGeVector2d n = u.normal().perpVector();
        p -= n * (h / 2);
        break;
    }
    default:
        align = plat::TA_TOP;
    }
    align |= (horizontal == 1 || horizontal == 4) ? plat::TA_CENTER
             : horizontal == 2                    ? plat::TA_RIGHT
                                                  : plat::TA_LEFT;
    plat::LOGFONT lf;
    lf.lfHeight = static_cast<int>(h);
    lf.lfEscapement = lf.lfOrientation = static_cast<int>(escapement);
    lf.lfWeight = 0;
    lf.lfItalic = italic != 0;
    lf.lfUnderline = underline != 0;
    lf.lfStrikeOut = strikeOut != 0;
    lf.lfFaceName = "Verdana";
    plat::CFont font;
    if (!font.CreateFontIndirect(lf))
        return;
    COLORREF keepColour = dc->SetTextColor(colour);
    int keepMode = dc->SetBkMode(plat::TRANSPARENT);
    unsigned keepAlign = dc->SetTextAlign(align);
    plat::CFont keepFont = dc->SelectObject(font);
    dc->TextOut(static_cast<int>(p.x), static_cast<int>(p.y), text);
    // The former font has to be selected again before the local font object goes out of scope.
    dc->SelectObject(keepFont);
    dc->SetTextColor(keepColour);
    dc->SetBkMode(keepMode);
    dc->SetTextAlign(keepAlign);
}

// Adds an insert's transform to the current one, so inserts inside blocks nest. The caller keeps
// saved and hands it to restoreItemTransform after painting the members; a null transform leaves
// the current one in force.
void previewView::setItemTransform(const GDI::itemTransform* insertTransform, GDI::itemTransform& saved) {
    saved.assign(itemTransform);
    if (insertTransform)
        itemTransform.compose(*insertTransform);
    // The clip is given in the view's model coordinates, so it has to be set again whenever the
    // transform changes, here and when it is restored.
    itemTransform.setClip(clip.box, pixelLength);
}

void previewView::restoreItemTransform(GDI::itemTransform& saved) {
    itemTransform.assign(saved);
    itemTransform.setClip(clip.box, pixelLength);
}
