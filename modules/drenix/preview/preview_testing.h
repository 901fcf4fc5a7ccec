#pragma once
// Test support of the preview painter: a canvas to paint a view into, a
// clock that advances by a fixed step at every reading (so time slices end
// after a known amount of work, whatever the machine's speed), and a
// scheme of blocks, curves, solids, texts and inserts.

#include "modules/drenix/preview/preview_view.h"

#include <cstdint>
#include <memory>

namespace preview_test {

// A device context over an image of the given size.
struct Canvas {
    plat::CBitmap bitmap;
    plat::CDC dc;
    Canvas(int w, int h, COLORREF fill = 0x808080) {
        bitmap.CreateBitmap(w, h, fill);
        dc.Attach(bitmap);
    }
    COLORREF at(int x, int y) const { return bitmap.GetPixel(x, y); }
    int count(COLORREF c) const {
        plat::SIZE s = bitmap.GetSize();
        int n = 0;
        for (int y = 0; y < s.cy; ++y)
            for (int x = 0; x < s.cx; ++x)
                n += bitmap.GetPixel(x, y) == c;
        return n;
    }
};

// The clock of the paint, advancing `step` microseconds at every reading while the object lives.
class SteppingClock {
  public:
    explicit SteppingClock(std::int64_t step) : step_(step) {
        GDI::setClockSource([this] { return now_ += step_; });
    }
    ~SteppingClock() { GDI::setClockSource({}); }
    SteppingClock(const SteppingClock&) = delete;
    SteppingClock& operator=(const SteppingClock&) = delete;
    std::int64_t now_ = 1000000, step_;
};

// Paints slices into the canvas until the picture is complete; the number of slices (0: not within `limit`).
inline int paintAll(previewView& view, plat::CDC& dc, int limit = 100000) {
    for (int slice = 1; slice <= limit; ++slice) {
        view.attachDC(&dc);
        bool done = view.paint();
        view.attachDC(nullptr);
        if (done)
            return slice;
    }
    return 0;
}

inline GDI::extents box(double x0, double y0, double x1, double y1) {
    GDI::extents b;
    b.set({x0, y0}, {x1, y1});
    return b;
}

inline GcGeCompositeCurve2d* polyline(std::initializer_list<GcGePoint2d> pts, bool closed) {
    std::vector<GcGePoint2d> v(pts);
    GcGeVoidPointerArray segs;
    for (size_t i = 0; i + 1 < v.size(); ++i)
        segs.append(new GcGeLineSeg2d(v[i], v[i + 1]));
    if (closed)
        segs.append(new GcGeLineSeg2d(v.back(), v.front()));
    return new GcGeCompositeCurve2d(segs);
}

// Block keys of the scheme.
constexpr std::int64_t valveBlock = 1, tankBlock = 2, pipeBlock = 3;

// The blocks of a small water-supply-like scheme: a valve (a red bow tie
// with a green wheel), a tank (a filled blue square with its outline) and a
// pipe piece (a dashed line with an arc); colours by number, as the
// calculation pages load them.
inline void addSchemeBlocks(previewView& view) {
    view.colours.loadAci(1, 0);
    view.pens->setHighlightStyle(6, 2, 0xAAFFFF);
    if (view.lineTypes->find("DASH") < 0) {
        auto* dash = new LinePattern;
        dash->name = "DASH";
        for (double d : {10.0, -10.0, 0.0, -10.0})
            dash->addDash(d * 0.05);
        view.lineTypes->add(dash);
    }
    view.addBlock({0, 0}, valveBlock);
    std::unique_ptr<GcGeCurve2d> bow(polyline({{-4, -2}, {4, 2}, {4, -2}, {-4, 2}}, true));
    view.addCurve(*bow, previewColour::aci(1), nullptr, 1, valveBlock);
    view.addCurve(GcGeLineSeg2d({0, 0}, {0, 4}), previewColour::aci(3), nullptr, 1, valveBlock);
    view.addCurve(GcGeCircArc2d({0, 5}, 1), previewColour::aci(3), nullptr, 1, valveBlock);
    view.addBlock({0, 0}, tankBlock);
    std::vector<GcGeCurve2d*> square{polyline({{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, true)};
    view.addSolid(square, {1}, previewColour::aci(5), tankBlock);
    std::unique_ptr<GcGeCurve2d> outline(polyline({{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, true));
    view.addCurve(*outline, previewColour::aci(4), nullptr, 1, tankBlock);
    view.addBlock({0, 0}, pipeBlock);
    view.addCurve(GcGeLineSeg2d({0, 0}, {20, 0}), previewColour::aci(2), "DASH", 1, pipeBlock);
    view.addCurve(GcGeCircArc2d({20, 5}, 5, -M_PI / 2, 0), previewColour::aci(2), nullptr, 1, pipeBlock);
}

// A scheme of `rows` x `columns` cells, each a valve, a tank and a pipe with
// their own ids (cell * 10 + 1, 2, 3) and a text under the cell.
inline void addScheme(previewView& view, int rows, int columns, bool texts = true) {
    addSchemeBlocks(view);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            double x = c * 60.0, y = r * 40.0;
            std::int64_t cell = r * columns + c;
            view.addInsert(tankBlock, {x, y}, GcGeScale2d(1), {1, 0}, cell * 10 + 2);
            view.addInsert(pipeBlock, {x + 5, y}, GcGeScale2d(1), {1, 0}, cell * 10 + 3);
            view.addInsert(valveBlock, {x + 35, y + 5}, GcGeScale2d(1.5), {0, 1}, cell * 10 + 1);
            if (texts)
                view.addText({x + 25, y - 14}, {1, 0}, "DN 25 %%p 5", previewColour::aci(7), 4, 1);
        }
}

} // namespace preview_test
