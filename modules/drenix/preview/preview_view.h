#pragma once
// The preview view: a list of drawable items (texts and block inserts) in
// model coordinates, a model window mapped onto a device rectangle, and a
// paint that runs in time slices into a device context, so that a large
// scheme never blocks the dialog: each paint() does as much as its time
// budget allows and answers whether the picture is complete. The picture is
// built in four memory bitmaps stacked as layers (A items, B overlay items,
// C highlighted items, D the snap mark), so a change of the highlight or of
// the snap mark repaints only the upper layers. The view also keeps the
// highlight list (ids of items drawn with highlight pens), the snap points
// found near a box of the window (snapQuery) and a short on-screen log.
//
// Colours handed to the adders are 64-bit: a COLORREF in the high half, or
// all ones there and a colour number (resolved through `colours`) in the
// low half (previewColour). The clock of the slices is GDI::clockMicroseconds.
// A layer is a previewView that owns a memory bitmap and shares the drawing
// tables of the view it serves. Everything runs on the thread of the window
// that shows the view; the paint, the highlight operations and the snap
// query change the curve library's global tolerance and restore it.

#include "Library16/palette/aci_palette.h"
#include "modules/drenix/preview/preview_items.h"
#include "platform/gdi/gdi.h"

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <vector>

namespace previewColour {
constexpr std::uint64_t rgb(COLORREF c) {
    return static_cast<std::uint64_t>(c) << 32 | 0xFFFFFFFFu;
}
constexpr std::uint64_t aci(int number) {
    return 0xFFFFFFFF00000000ull | static_cast<std::uint32_t>(number);
}
} // namespace previewColour

// One snap point found by a query.
struct snapRecord {
    GcGePoint2d point;
    double distance = 0;
    int kind = 0;
    std::int64_t itemId = -1;
};

// A stopwatch of the paint: while running, value is the start stamp.
struct previewTimer {
    std::int64_t value = 0;
    bool running = false;
    double elapsedMs() const;
};

class previewView {
  public:
    previewView();
    ~previewView();
    previewView(const previewView&) = delete;
    previewView& operator=(const previewView&) = delete;

    // Draw flags and stage bits.
    static constexpr int drawEnabled = 1, measuring = 2, highlighting = 4, ownsBitmap = 8;
    static constexpr unsigned stagesAtStart = 0x55;

    int pixelScale = 1, layerPixelScale = 1;
    plat::CDC* dc = nullptr;
    std::unique_ptr<plat::CDC> memoryDc;
    plat::CBitmap bitmap;
    int bitmapWidth = 0, bitmapHeight = 0;
    GcGeMatrix2d modelToDevice, deviceToModel;
    GDI::extents modelWindow, deviceBox, requestedWindow;
    std::vector<std::int64_t> highlightIds;
    int drawFlags = drawEnabled;
    double pixelLength = 0;
    int snapFlags = 2;
    double resampleLow = 0.5, resampleHigh = 1.5;
    std::vector<GDI::timedMessage> messages;
    int deviceCapsFlags = 0;
    int maxPointsPerCall = 16384;
    bool extendLastPixel = false;
    struct DeviceState {
        bool saved = false;
        COLORREF background = 0;
        plat::CPen pen;
        plat::CBrush brush;
        int fillMode = 2;
    } savedState;
    unsigned timeBudget = 100000;
    // What a slice spends after its paint stops (the layers' copies and the
    // copy to the window), as the last slice took it: the paint stops that
    // much before the budget ends. The budget of the last slice, for a reader.
    std::int64_t sliceTail = 0;
    unsigned lastSliceBudget = 100000;
    COLORREF background = 0;
    COLORREF snapPenColour = 0x00FFFF;
    int snapPenWidth = 2;
    double snapMarkSize = 6.0;
    unsigned stageFlags = stagesAtStart;
    unsigned firstListIndex = 0, secondListIndex = 0, highlightIndex = 0;
    int currentSnap = -1;
    previewView* layers[4] = {};
    // The top layer as the last finished paint left it, kept when a new
    // picture starts (a resize, a zoom, new items): until the new one is
    // finished the window shows this one mapped onto the new window, not the
    // new one's ground filling up. `pictureFinished`: the top layer holds a
    // finished picture; `showLastPicture`: a new one is on its way.
    previewView* lastPicture = nullptr;
    bool pictureFinished = false, showLastPicture = false;
    std::vector<snapRecord> snapPoints;
    GcGePoint2d basePoint;
    bool baseLine = false;
    struct ClipRecord {
        GDI::extents box;
        GcGeLineSeg2d edges[4];
        GcGeCompositeCurve2d outline; // the edges, borrowed
    } clip;
    GDI::colorTable colours;
    GDI::penTable* pens;
    GDI::brushTable* brushes;
    GDI::lineTypeTable* lineTypes;
    GDI::blockTable* blocks;
    std::vector<GDI::entity*> firstList, secondList;
    GDI::extents itemExtents;
    GDI::itemTransform itemTransform;
    int logMask = 13;
    bool showPointMarkers = true;
    int pointMarkerSize = 15;
    int verticesPainted = 0, polygonVerticesPainted = 0, verticesProcessed = 0, curvesRegenerated = 0;
    previewTimer totalTimer, deltaTimer, swapTimer;
    int polylineFailures = 0, polygonFailures = 0;
    bool noClip = false;

    // --- set-up and life ---
    // Deletes the items of both lists, the highlights, the snap points and the layers; stages as at
    // construction.
    void release();

    // --- window and zoom ---
    bool setExtents(const GDI::extents* modelBox, const GDI::extents* deviceBox);
    // Fits the model box into the device box keeping the aspect ratio, then setExtents.
    bool zoomWindow(const GDI::extents* modelBox, const GDI::extents* deviceBox);
    GDI::extents getExtents();
    GDI::extents firstListExtents();
    GDI::extents secondListExtents();

    // --- items ---
    bool addBlock(const GcGePoint2d& basePoint, std::int64_t key);
    bool removeBlock(std::int64_t key);
    bool addCurve(const GcGeCurve2d& curve, std::uint64_t colour, const char* lineTypeName, double scale,
                  std::int64_t key);
    bool addSolid(const std::vector<GcGeCurve2d*>& boundary, const std::vector<int>& curveFlags,
                  std::uint64_t colour, std::int64_t key);
    bool addText(const GcGePoint2d& point, const GcGeVector2d& direction, const std::string& text,
                 std::uint64_t colour, double height, double widthFactor);
    bool addInsert(std::int64_t key, const GcGePoint2d& point, const GcGeScale2d& scale,
                   const GcGeVector2d& direction, std::int64_t id);
    bool addToBlock(std::int64_t key, GDI::entity* item);
    void clearItems();
    void clearOverlayItems();

    // --- highlight ---
    // One of the operations 0 to 10 on the highlight list (see the view's tests for each).
    void highlight(int code, const GDI::extents* deviceBox, std::vector<std::int64_t>* ids, bool include);
    void highlightId(std::int64_t id, bool remove);

    // --- paint ---
    // One time slice into the attached DC; true when the picture is complete.
    bool paint();
    void log(int messageClass, int lifetime, const char* format, ...) __attribute__((format(printf, 4, 5)));

    // --- snapping ---
    void snapQuery(int modes, const GDI::extents& deviceBox, const std::vector<std::int64_t>* ids,
                   bool include, const std::vector<GcGePoint2d>* excludePoints, const GcGePoint2d* basePoint);
    bool nextSnapPoint(GcGePoint2d& out);
    void drawSnapMark(GDI::pen& pen, const GcGePoint2d& devicePoint, int kind, double size);

    // --- layers ---
    bool prepareLayer(previewView& source);
    // The bitmap part of prepareLayer: made (or grown) to cover source's device box.
    void ensureBitmap(const previewView& source);
    void copyDrawingState(previewView& source);
    void fillBackground(std::uint64_t colour);
    bool blitFrom(previewView& source);
    // The last picture, scaled and placed where its model window now lies, on
    // the ground; false when there is none to show.
    bool blitLastPicture();
    void releaseBitmap();

    // --- geometry services ---
    double pointTolerance() const;
    GcGePoint2d toDevice(const GcGePoint2d& p) const;
    GcGeVector2d toDeviceVector(const GcGeVector2d& v) const;
    GcGePoint2d toModel(const GcGePoint2d& p) const;
    GcGeVector2d toModelVector(const GcGeVector2d& v) const;
    COLORREF resolveColour(std::uint64_t colour) const;

    // --- device output ---
    bool attachDC(plat::CDC* hdc);
    void readDeviceFlag();
    void saveDCState();
    void restoreDCState();
    bool selectPen(GDI::pen& pen);
    bool selectBrush(GDI::brush& brush);
    GDI::pen* penFor(int index) const;
    GDI::brush* brushFor(int index) const;
    void drawPolylines(GDI::pointRuns& runs);
    void drawPolygons(GDI::polygonRuns& rings);
    void drawText(const GcGePoint2d& point, const GcGeVector2d& direction, const std::string& text,
                  double height, double width, COLORREF colour, int verticalAlignment,
                  int horizontalAlignment, int italic, int underline, int strikeOut);
    // Entering an insert: the current transform saved and composed with the insert's; leaving: restored.
    void setItemTransform(const GDI::itemTransform* insertTransform, GDI::itemTransform& saved);
    void restoreItemTransform(GDI::itemTransform& saved);

  private:
    bool hasDC() const { return dc && dc->isValid(); }
    void zeroCounts();
    void addCountsOf(const previewView& layer);
    // Paints a list into a layer from `index` until `deadline` (the clock's
    // microseconds); true when the list is done.
    bool paintList(std::vector<GDI::entity*>& list, unsigned& index, previewView& layer,
                   std::int64_t deadline);
    bool touched(previewView& scratch, GDI::entity& item);
    void drawLog();
};
