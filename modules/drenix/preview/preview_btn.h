#pragma once
// The preview control: a dialog button taken over (subclassed) to show a
// previewView. It paints the view in time slices (each WM_PAINT one slice;
// until the picture is complete the control asks for more), zooms with the
// wheel (5 % of the window per notch about the cursor), by a vertical drag
// or by a middle double-click (to the items), pans by a middle drag (or a
// left one when leftButtonAction is 1), selects items by a click or by a
// rectangle (dragged rightwards: items inside it; leftwards: items it
// touches) with Shift and Ctrl choosing add, toggle or keep, gives hover
// feedback, and reports to its parent:
//   0x8065 a snap point clicked (lParam: GcGePoint2d*, model coordinates),
//   0x8066 the selection changed by a click or a rectangle,
//   0x8067 a pick ended (lParam: GcGePoint2d*, or 0 when cancelled),
//   0x8068 the tool tip wants its texts (wParam: label CString*, lParam: description CString*),
//   WM_COMMAND BN_DOUBLECLICKED on a left double-click.
// Mouse moves that come while a paint is unfinished wait in a queue and are
// posted to the control again when the picture is complete, so hover and
// snap tests always see a finished view. Everything runs on the dialog's
// thread. Headless: the pointer's shapes are kept (plat::setCursor) and the
// cursor overlay (pick box, crosshair, rubber band) is inverted into the
// picture at the end of each paint.

#include "modules/drenix/preview/preview_view.h"
#include "platform/dialog/afxwin.h"

#include <vector>

constexpr plat::UINT previewSnapClicked = 0x8065, previewSelectionChanged = 0x8066, previewPickEnded = 0x8067,
                     previewToolTipTexts = 0x8068;

class previewBtn;

// The cursor and its overlay, drawn by inverting pixels.
struct previewCursor {
    previewCursor();
    plat::HWND window = 0;
    plat::POINT point, anchor;
    plat::HCURSOR panCursor, zoomCursor, normalCursor = 0;
    // Byte 0 box half size (7), byte 1 cross half size (32), bits 16-19 mode, bit 20 overlay drawn.
    std::uint32_t modeWord;

    int mode() const { return static_cast<int>((modeWord >> 16) & 0xF); }
    int boxHalfSize() const { return static_cast<int>(modeWord & 0xFF); }
    int crossHalfSize() const { return static_cast<int>((modeWord >> 8) & 0xFF); }
    bool overlayDrawn() const { return (modeWord >> 20) & 1; }
    // Only modes 0, 3 and 4 have a handle; the current mode's is applied at once.
    bool setCursor(int mode, plat::HCURSOR handle);
    bool setMode(int mode);
    // Draws (show) or erases the overlay: a toggle, inverted into `dc` when there is one.
    void drawOverlay(plat::POINT at, bool show, plat::CDC* dc = nullptr);
};

class previewToolTip : public plat::CToolTipCtrl {
  public:
    explicit previewToolTip(previewBtn& owner) : owner_(owner) {}
    ~previewToolTip() override;
    // What the label shows at the cursor: the parent's answer to 0x8068 when items lie under it.
    bool fetchTexts(plat::CString& label, plat::CString& description);

  private:
    previewBtn& owner_;
    int reserved_ = 0;
};

class previewBtn : public plat::CButton {
  public:
    previewBtn();
    ~previewBtn() override;

    previewView view;
    // Bits 0-3 base mode, 4-7 captured mode (3 pan, 4 zoom drag, 6 rubber band), 8 paint complete.
    std::uint32_t modeWord = 0;
    int leftButtonAction = 0; // 0 select, 1 pan, 2 zoom drag
    previewToolTip toolTip;
    bool toolTipActive = false;
    bool hoverFocus = false;
    plat::HWND previousFocus = 0;
    previewCursor cursor;
    plat::POINT lastPoint;
    std::vector<plat::MSG> deferredMessages;
    bool stateFrame = false;
    COLORREF stateFrameColour = 0xFFFFFF;
    bool pickRunning = false, pickHasBase = false;
    GcGePoint2d pickPoint;
    std::vector<std::int64_t> snapIds;
    bool snapInclude = false;
    double snapDistance = -1; // pixel diagonals; negative: no snapping
    int snapModes = 0;
    GcGePoint2d snapPoint;
    bool snapped = false;
    GDI::extents snapBox;
    std::vector<GcGePoint2d> excludePoints;
    std::vector<std::int64_t> hoverIds;
    bool hoverInclude = false;
    bool hoverEnabled = false, hoverHit = false;
    unsigned selectionRules = 0x1F3;

    int baseMode() const { return static_cast<int>(modeWord & 0xF); }
    int capturedMode() const { return static_cast<int>((modeWord >> 4) & 0xF); }
    bool paintComplete() const { return (modeWord >> 8) & 1; }
    int effectiveMode() const { return capturedMode() ? capturedMode() : pickRunning ? 1 : baseMode(); }

    void resetPick();
    void enableSnap(bool on) {
        hoverEnabled = on;
        hoverHit = false;
    }
    void enableHoverFocus() { hoverFocus = true; }
    void setPickTolerance(double distance) { snapDistance = distance; }
    bool zoomExtents(double factor);
    void zoomBy(double factor);
    void zoomAt(double factor, plat::POINT devicePoint);
    void setCaptureMode(int mode);
    void endPick(bool notify);
    void queueMouseMove(plat::UINT flags, plat::POINT point);

    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
    void PreSubclassWindow() override;

    void OnSize(plat::UINT type, int cx, int cy) override;
    void OnPaint() override;
    void OnMouseMove(plat::UINT flags, plat::CPoint point) override;
    void OnLButtonDown(plat::UINT flags, plat::CPoint point) override;
    void OnTimer(plat::UINT_PTR id) override;
    plat::BOOL OnMouseWheel(plat::UINT flags, int delta, plat::CPoint point);
    plat::BOOL OnSetCursor(plat::HWND window, plat::UINT hitTest, plat::UINT message);

    // The ids of the items a box at the point selects with the code (2 first touched, 5 all touched);
    // the highlight list is left as it was.
    std::vector<std::int64_t> itemsAt(const GDI::extents& deviceBox, int code);
    GDI::extents boxAround(plat::POINT p) const;

  private:
    void snapStep(plat::POINT point, bool hoverBefore, bool hoverNow);
    void invalidate();
    void refreshCursor();
};

// Invalidates the whole client area when the window exists and is visible.
void invalidateIfVisible(plat::HWND window);
