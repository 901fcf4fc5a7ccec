/*
 * Turns the messages of a subclassed button into zooms, pans, selections, snaps and picks on a
 * view, and paints that view slice by slice. WindowProc routes the messages, and the mouse
 * handlers choose by effectiveMode(), where a captured mode beats a running pick and a pick beats
 * the base mode. A move leaves its findings in hoverHit, snapped and snapBox, and later clicks and
 * cursor changes act on them. Handlers change only state and invalidate; pixels, the cursor
 * overlay included, are drawn in OnPaint.
 */
#include "modules/drenix/preview/preview_btn.h"

#include <algorithm>

using namespace plat;
using GDI::extents;

namespace {

// The bit overlayDrawn() reads. It lies just above the four mode bits, so changing the mode leaves
// it alone.
constexpr std::uint32_t overlayBit = 1u << 20;

extents clientBox(HWND h) {
    RECT r = getClientRect(h);
    extents b;
    b.set({static_cast<double>(r.left), static_cast<double>(r.top)},
          {static_cast<double>(r.right), static_cast<double>(r.bottom)});
    return b;
}

POINT cursorInClient(HWND h) {
    return screenToClient(h, getCursorPos());
}

bool contains(const std::vector<std::int64_t>& ids, std::int64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

void invalidateIfVisible(HWND window) {
    // Headless: nothing is on a screen to repaint; the next picture paints the next slice.
    if (window && isWindow(window) && isWindowVisible(window))
        CWnd::FromHandle(window)->Invalidate(TRUE);
}

// --- cursor -----------------------------------------------------------------

previewCursor::previewCursor()
    : panCursor(loadCursor(IDC_ARROW)), zoomCursor(loadCursor(IDC_ARROW)), modeWord(7 | 32 << 8) {}

bool previewCursor::setCursor(int m, HCURSOR handle) {
    HCURSOR* slot = m == 0 ? &normalCursor : m == 3 ? &panCursor : m == 4 ? &zoomCursor : nullptr;
    if (!slot)
        return false;
    *slot = handle;
    if (mode() == m)
        setMode(m);
    return true;
}

// False means that no pointer was set: mode 0, 3 or 4 has no handle, or the mode is unknown, in
// which case the old mode stays. OnSetCursor then passes the question to the parent.
bool previewCursor::setMode(int m) {
    // The overlay is marked erased before the mode or the point changes, because its shape depends
    // on both.
    drawOverlay(point, false);
    auto setModeBits = [&] {
        // With the initial word 0x2007 (box 7, cross 32), mode 5 gives 0x52007.
        modeWord = (modeWord & ~(0xFu << 16)) | static_cast<std::uint32_t>(m & 0xF) << 16;
    };
    switch (m) {
    case 0:
        setModeBits();
        if (!normalCursor)
            return false;
        plat::setCursor(normalCursor);
        return true;
    case 3:
    case 4: {
        setModeBits();
        HCURSOR c = m == 3 ? panCursor : zoomCursor;
        if (!c)
            return false;
        plat::setCursor(c);
        return true;
    }
    // These modes hide the pointer, and the overlay drawn at its place stands in for it.
    case 1:
    case 2:
    case 5:
        setModeBits();
        plat::setCursor(0);
        if (window)
            point = cursorInClient(window);
        drawOverlay(point, true);
        return true;
    case 6:
        setModeBits();
        plat::setCursor(0);
        // Both corners start at the pointer, so the rubber band begins as a single pixel.
        if (window)
            anchor = point = cursorInClient(window);
        drawOverlay(point, true);
        return true;
    default:
        drawOverlay(point, true);
        return false;
    }
}

void previewCursor::drawOverlay(POINT at, bool show, CDC* dc) {
    // Drawing is an inversion, so doing it twice would undo it; the bit makes repeated calls
    // harmless. Without a dc only the bit changes, and the pixels follow at the end of the next
    // paint.
    if (show == overlayDrawn())
        return;
    modeWord ^= overlayBit;
    if (!dc || !dc->isValid())
        return;
    RECT client = window ? getClientRect(window) : RECT{};
    dc->SaveDC();
    dc->IntersectClipRect(client.left, client.top, client.right, client.bottom);
    // PATINVERT combines brush and picture by exclusive or, so white inverts each pixel and stays
    // visible on any ground except mid grey.
    CBrush white(RGB(255, 255, 255));
    dc->SelectObject(white);
    const int c = crossHalfSize(), b = boxHalfSize(), m = mode();
    // With a half size of 32 each line is 66 pixels long, from 33 before the point to 32 after it.
    // The pixel at the point is inverted by both lines and so keeps its picture colour.
    if (m == 1 || m == 5) {
        dc->PatBlt(at.x, at.y - c - 1, 1, 2 * c + 2, PATINVERT);
        dc->PatBlt(at.x - c - 1, at.y, 2 * c + 2, 1, PATINVERT);
    }
    // With a half size of 7 the rows run from x - 8 to x + 7 at y - 8 and y + 7. The sides cover
    // only y - 7 to y + 6, since a corner drawn twice would vanish.
    if (m == 2 || m == 5) {
        dc->PatBlt(at.x - b - 1, at.y - b - 1, 2 * b + 2, 1, PATINVERT);
        dc->PatBlt(at.x - b - 1, at.y + b, 2 * b + 2, 1, PATINVERT);
        dc->PatBlt(at.x - b - 1, at.y - b, 1, 2 * b, PATINVERT);
        dc->PatBlt(at.x + b, at.y - b, 1, 2 * b, PATINVERT);
    }
    if (m == 6) {
        // Leftwards (crossing) the outline is cross-hatched.
        if (at.x < anchor.x) {
            CBrush hatched;
            hatched.CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
            dc->SelectObject(hatched);
        }
        // The corners are sorted first, as the band may be dragged in any direction. Each outline
        // pixel is then inverted once: for x 10 to 14 and y 20 to 23 the two rows are 5 wide and
        // the sides cover rows 21 and 22. A band one pixel high or wide skips the edge that would
        // fall on the first one.
        int l = std::min(anchor.x, at.x), r = std::max(anchor.x, at.x);
        int t = std::min(anchor.y, at.y), bo = std::max(anchor.y, at.y);
        dc->PatBlt(l, t, r - l + 1, 1, PATINVERT);
        if (bo > t)
            dc->PatBlt(l, bo, r - l + 1, 1, PATINVERT);
        if (bo - t > 1) {
            dc->PatBlt(l, t + 1, 1, bo - t - 1, PATINVERT);
            if (r > l)
                dc->PatBlt(r, t + 1, 1, bo - t - 1, PATINVERT);
        }
    }
    // Drops the clip and the brush selection made since SaveDC.
    dc->RestoreDC(-1);
}

// --- tool tip ---------------------------------------------------------------

previewToolTip::~previewToolTip() = default;

// Looks again at what lies under the pointer and also updates hoverHit, which the next cursor
// choice reads. The parent writes straight into the caller's strings while SendMessage runs; true
// means items were hit, even if both texts stay empty.
bool previewToolTip::fetchTexts(CString& label, CString& description) {
    label.clear();
    description.clear();
    std::vector<std::int64_t> hits = owner_.itemsAt(owner_.boxAround(cursorInClient(owner_.m_hWnd)), 5);
    owner_.hoverHit = !hits.empty();
    if (hits.empty())
        return false;
    if (CWnd* parent = owner_.GetParent())
        parent->SendMessage(previewToolTipTexts, reinterpret_cast<WPARAM>(&label),
                            reinterpret_cast<LPARAM>(&description));
    UpdateTipText(label.c_str(), &owner_);
    return true;
}

// --- control ----------------------------------------------------------------

previewBtn::previewBtn() : toolTip(*this) {}

previewBtn::~previewBtn() = default;

// With a half size of 7, the point (100, 50) gives the box (93, 43) to (107, 57).
GDI::extents previewBtn::boxAround(POINT p) const {
    extents b;
    b.set({static_cast<double>(p.x), static_cast<double>(p.y)},
          {static_cast<double>(p.x), static_cast<double>(p.y)});
    double h = cursor.boxHalfSize();
    b.inflate({h, h});
    return b;
}

// Uses the view's highlight list as a work area: read it (10), clear it (1), select with the code,
// read the hits, clear again and put the old list back (8). Without the first clear the old
// highlights would mix with the hits. With item 1 highlighted and item 2 in the box, the result is
// 2 and item 1 is highlighted again.
std::vector<std::int64_t> previewBtn::itemsAt(const extents& deviceBox, int code) {
    std::vector<std::int64_t> saved, hits;
    view.highlight(10, nullptr, &saved, false);
    view.highlight(1, nullptr, nullptr, false);
    view.highlight(code, &deviceBox, hoverIds.empty() ? nullptr : &hoverIds, hoverInclude);
    view.highlight(10, nullptr, &hits, false);
    view.highlight(1, nullptr, nullptr, false);
    view.highlight(8, nullptr, &saved, false);
    return hits;
}

void previewBtn::invalidate() {
    invalidateIfVisible(m_hWnd);
}

// Runs the cursor handler directly, so the pointer follows a change of mode without waiting for
// the mouse to move.
void previewBtn::refreshCursor() {
    OnSetCursor(m_hWnd, HTCLIENT, WM_MOUSEMOVE);
}

// A running pick ends first, and the parent hears of it as cancelled. The cursor comes last
// because it depends on the base mode and hover state set here.
void previewBtn::resetPick() {
    endPick(true);
    hoverIds.clear();
    hoverInclude = false;
    enableSnap(false);
    modeWord = (modeWord & ~0xFu) | 2;
    refreshCursor();
}

// The factor is the share of the box's size added on each side: 0.05 turns a width of 100 into
// 110.
bool previewBtn::zoomExtents(double factor) {
    extents box = view.getExtents();
    box.inflate(box.diagonal() * factor);
    bool ok = view.zoomWindow(&box, nullptr);
    if (ok)
        invalidate();
    return ok;
}

// Negative factors zoom in: -0.05 takes 5 % off each side, so a width of 100 becomes 90.
void previewBtn::zoomBy(double factor) {
    extents box = view.requestedWindow;
    box.inflate(box.diagonal() * factor);
    view.zoomWindow(&box, nullptr);
    invalidate();
}

// Keeps the model point under the device point in place. If that pixel showed x = 10 before the
// zoom and 12 after it, the window moves by -2 and the pixel shows 10 again.
void previewBtn::zoomAt(double factor, POINT devicePoint) {
    GcGePoint2d at(devicePoint.x, devicePoint.y);
    GcGePoint2d m1 = view.toModel(at);
    zoomBy(factor);
    GcGePoint2d m2 = view.toModel(at);
    extents moved = view.modelWindow;
    moved.moveBy(m1 - m2);
    view.zoomWindow(&moved, nullptr);
    invalidate();
}

// Ends a running capture before starting another; a mode other than 3, 4 or 6 only ends it.
void previewBtn::setCaptureMode(int mode) {
    if (capturedMode()) {
        // The bits go before the release, because releasing sends WM_CAPTURECHANGED, which calls
        // this method again; the nested call then finds no captured mode and does nothing.
        modeWord &= ~0xF0u;
        releaseCapture();
        cursor.setMode(baseMode());
    }
    if (mode == 3 || mode == 4 || mode == 6) {
        SetCapture();
        modeWord = (modeWord & ~0xF0u) | static_cast<std::uint32_t>(mode) << 4;
        cursor.setMode(mode);
    }
}

void previewBtn::endPick(bool notify) {
    if (!pickRunning)
        return;
    // Cleared before anything else, so that refreshCursor sees the mode after the pick and a
    // nested call, such as from a loss of focus while the parent handles the message, returns at
    // once.
    pickRunning = false;
    view.log(2, 0, "TEST 4");
    view.snapQuery(0, extents{}, nullptr, false, nullptr, nullptr);
    invalidate();
    refreshCursor();
    if (notify)
        if (CWnd* parent = GetParent())
            parent->SendMessage(previewPickEnded, 0, 0);
}

// Replaces a move already waiting, since only the latest position matters. The message is rebuilt
// with its client coordinates, so it can be posted unchanged.
void previewBtn::queueMouseMove(UINT flags, POINT point) {
    deferredMessages.erase(std::remove_if(deferredMessages.begin(), deferredMessages.end(),
                                          [](const MSG& m) { return m.message == WM_MOUSEMOVE; }),
                           deferredMessages.end());
    deferredMessages.push_back(MSG{m_hWnd, WM_MOUSEMOVE, flags, MAKELPARAM(point.x, point.y), 0});
}

void previewBtn::PreSubclassWindow() {
    extents client = clientBox(m_hWnd);
    // The view gets its device box before anything is zoomed or painted.
    view.zoomWindow(nullptr, &client);
    auto* dash = new LinePattern;
    dash->name = "DASH";
    for (double d : {10.0, -10.0, 0.0, -10.0})
        dash->addDash(d);
    view.lineTypes->add(dash);
    // The overlay is taken off and put back around the change of window, since its clip rectangle
    // comes from that window.
    cursor.drawOverlay(cursor.point, false);
    cursor.window = m_hWnd;
    cursor.drawOverlay(cursor.point, true);
    CButton::PreSubclassWindow();
    setWindowLongPtr(m_hWnd, GWL_STYLE, getWindowLongPtr(m_hWnd, GWL_STYLE) | static_cast<LPARAM>(BS_BITMAP));
}

// Messages handled here skip the button's own behaviour unless Default() is called.
LRESULT previewBtn::WindowProc(UINT message, WPARAM w, LPARAM l) {
    CPoint pt(l);
    switch (message) {
    case WM_SIZE:
        OnSize(static_cast<UINT>(w), LOWORD(static_cast<std::uintptr_t>(l)),
               HIWORD(static_cast<std::uintptr_t>(l)));
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        // Invalidate asks for an erase; answering 1 without erasing avoids a flash of background
        // between the slices.
        return 1;
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<UINT>(w), pt);
        return 0;
    case WM_MOUSEWHEEL:
        return OnMouseWheel(static_cast<UINT>(GET_KEYSTATE_WPARAM(w)), GET_WHEEL_DELTA_WPARAM(w), pt);
    case WM_CAPTURECHANGED:
        // Also reached when another window takes the capture, so a drag cannot outlive it.
        setCaptureMode(0);
        return 0;
    case WM_MBUTTONDBLCLK:
        SetFocus();
        zoomExtents(0.05);
        return 0;
    case WM_MBUTTONDOWN:
        SetFocus();
        lastPoint = pt;
        setCaptureMode(3);
        return 0;
    case WM_MBUTTONUP:
        lastPoint = pt;
        if (capturedMode() == 3)
            setCaptureMode(0);
        return 0;
    case WM_SETCURSOR:
        return OnSetCursor(static_cast<HWND>(w), static_cast<UINT>(LOWORD(static_cast<std::uintptr_t>(l))),
                           static_cast<UINT>(HIWORD(static_cast<std::uintptr_t>(l))));
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<UINT>(w), pt);
        return 0;
    case WM_LBUTTONUP:
        // With action 0 the release leaves the capture alone: a rubber band follows the pointer
        // after the button is up and ends at the next press.
        if (leftButtonAction != 0)
            setCaptureMode(0);
        // Only a control with a state frame lets the button see the release and so act as a
        // button.
        if (stateFrame)
            return Default();
        return 0;
    case WM_LBUTTONDBLCLK:
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_DOUBLECLICKED),
                                static_cast<LPARAM>(m_hWnd));
        return 0;
    case WM_KILLFOCUS:
        Default();
        // A pick does not survive the loss of focus; the parent is told that it was cancelled.
        endPick(true);
        return 0;
    case WM_TIMER:
        OnTimer(w);
        return 0;
    default:
        return CButton::WindowProc(message, w, l);
    }
}

void previewBtn::OnSize(UINT, int, int) {
    Default();
    extents client = clientBox(m_hWnd);
    // Fits the box last asked for, not the window fitted to the old size, so repeated resizing
    // does not add up.
    view.zoomWindow(&view.requestedWindow, &client);
    invalidate();
}

void previewBtn::OnPaint() {
    CPaintDC dc(this);
    // Cleared for the length of the slice and set again only by a complete picture; until then
    // OnMouseMove queues the moves that need hit tests.
    modeWord &= ~0x100u;
    view.attachDC(&dc);
    bool finished = view.paint();
    if (finished) {
        // The frame waits for the finished picture, as later slices could paint over it. It is two
        // pixels wide: for a client area of 320 by 240 the inner rectangle is (1, 1) to (319,
        // 239), and the focus rectangle is (4, 4) to (316, 236).
        if (stateFrame && GetCheck() == BST_CHECKED) {
            CRect r;
            GetClientRect(&r);
            CBrush frame(stateFrameColour);
            dc.FrameRect(r, frame);
            CRect inner(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
            dc.FrameRect(inner, frame);
            if (getFocus() == m_hWnd)
                dc.DrawFocusRect(CRect(inner.left + 3, inner.top + 3, inner.right - 3, inner.bottom - 3));
        }
        std::vector<MSG> deferred;
        // The queue is emptied before posting. The posted moves are handled only after this paint
        // returns, when the complete bit is already set, so they are not queued again.
        deferred.swap(deferredMessages);
        for (const MSG& m : deferred)
            postMessage(m_hWnd, m.message, m.wParam, m.lParam);
        modeWord |= 0x100u;
    } else {
        invalidate();
    }
    // The view must let go of the dc before it is destroyed at the end of this method.
    view.attachDC(nullptr);
    // With the bit still set, the next call would return at once and the new picture would have no
    // overlay.
    cursor.modeWord &= ~overlayBit; // the paint covered it
    cursor.drawOverlay(cursor.point, true, &dc);
}

// Looks for a snap point near the pointer and leaves the result in snapped, snapPoint and snapBox.
// hoverNow is the item test of this move, hoverBefore the state ahead of it.
void previewBtn::snapStep(POINT point, bool hoverBefore, bool hoverNow) {
    extents box = boxAround(point);
    // While the pointer stays inside the box of the last snap, that snap is kept without a new
    // query. hoverHit goes back to its earlier value, because the item test may have cleared it
    // although the snap still holds. A pick with a base point queries on each move.
    if (snapBox.valid && (!pickRunning || !pickHasBase) && snapBox.contains(box.center())) {
        hoverHit = hoverBefore;
        return;
    }
    view.log(2, 0, "EXT VALID %i", snapBox.valid ? 1 : 0);
    // A pick uses its own fixed snap code and no item filter; otherwise the configured modes, ids
    // and excluded points apply.
    if (pickRunning) {
        view.log(2, 0, "TEST 1");
        view.snapQuery(1007, box, nullptr, false, nullptr, pickHasBase ? &pickPoint : nullptr);
    } else {
        view.log(2, 0, "TEST 0");
        view.snapQuery(snapModes, box, snapIds.empty() ? nullptr : &snapIds, snapInclude, &excludePoints,
                       nullptr);
    }
    GcGePoint2d p;
    if (view.nextSnapPoint(p)) {
        // Turns the model distance into the unit of snapDistance: 0.6 model units at a pixelLength
        // of 0.1 give 6, which a tolerance of 10 accepts.
        double d = (view.toModel(box.center()) - p).length() / view.pixelLength;
        view.log(2, 0, "TEST 2A %.16f", d);
        if (snapDistance >= 0 && d <= snapDistance) {
            snapped = true;
            snapPoint = p;
            snapBox = box;
            hoverHit = true;
            invalidate();
            return;
        }
        view.log(2, 0, "TEST 2");
        view.snapQuery(0, extents{}, nullptr, false, nullptr, nullptr);
    }
    if (snapped)
        invalidate();
    snapped = false;
    // An invalid box makes the next move query again.
    snapBox.valid = false;
    hoverHit = hoverNow;
    invalidate();
}

void previewBtn::OnMouseMove(UINT flags, CPoint point) {
    const int mode = effectiveMode();
    const bool hoverBefore = hoverHit;
    if (mode == 2 || mode == 5 || mode == 1) {
        // Takes the focus so that keys reach the control, and remembers who had it. The timer
        // notices when the pointer has left, and OnTimer gives the focus back.
        if (mode != 1 && hoverFocus) {
            HWND had = getFocus();
            if (had != m_hWnd) {
                previousFocus = had;
                SetFocus();
            }
            SetTimer(1, 100);
        }
        // Returns before lastPoint and the overlay change; the replayed move does that work later.
        if (!paintComplete() && (mode == 1 || mode == 5 || hoverEnabled)) {
            queueMouseMove(flags, point);
            return;
        }
        if (mode != 1 && hoverEnabled) {
            hoverHit = !itemsAt(boxAround(point), 2).empty();
            toolTipActive = hoverHit;
            toolTip.SendMessage(TTM_ACTIVATE, hoverHit);
        }
        if (mode == 5 || mode == 1)
            snapStep(point, hoverBefore, hoverHit);
    } else if (mode == 3) {
        // The vector runs against the drag, so the picture follows the pointer: from (100, 100) to
        // (160, 130) the window moves by the model equivalent of (-60, -30).
        GcGeVector2d v = view.toModelVector(
            {static_cast<double>(lastPoint.x - point.x), static_cast<double>(lastPoint.y - point.y)});
        extents moved = view.modelWindow;
        moved.moveBy(v);
        view.zoomWindow(&moved, nullptr);
        invalidate();
    } else if (mode == 4) {
        GcGePoint2d c = view.deviceBox.center();
        // Each pixel counts 0.001 of the size on each side: 100 pixels down makes the window 20 %
        // wider, about the centre of the view.
        zoomAt((point.y - lastPoint.y) * 0.001, POINT{static_cast<int>(c.x), static_cast<int>(c.y)});
    }
    // Windows also sends mouse moves when the pointer has not moved; those must not close the tip.
    if (toolTip.m_hWnd && (point.x != lastPoint.x || point.y != lastPoint.y))
        toolTip.SendMessage(TTM_POP);
    lastPoint = point;
    cursor.drawOverlay(cursor.point, false);
    cursor.point = point;
    cursor.drawOverlay(point, true);
}

BOOL previewBtn::OnMouseWheel(UINT, int delta, CPoint) {
    // The message carries screen coordinates, so the pointer is read in client coordinates
    // instead. One notch forward (120) gives -0.05 and zooms in.
    lastPoint = cursorInClient(m_hWnd);
    zoomAt(-delta / 120.0 * 0.05, lastPoint);
    return TRUE;
}

// The cases are tried in order: a pick takes the press first, then a pan or zoom drag, then a snap
// point, then selection.
void previewBtn::OnLButtonDown(UINT flags, CPoint point) {
    CWnd* parent = GetParent();
    auto notify = [&](UINT message, LPARAM l) {
        if (parent)
            parent->SendMessage(message, 0, l);
    };
    if (pickRunning) {
        if (snapped) {
            view.log(2, 0, "TEST 3");
            pickPoint = snapPoint;
            view.snapQuery(0, extents{}, nullptr, false, nullptr, nullptr);
        } else {
            pickPoint = view.toModel({static_cast<double>(point.x), static_cast<double>(point.y)});
        }
        // Ends silently, because the next message reports the end together with the point. The
        // pointer leads to a member, which stays alive while the parent reads it.
        endPick(false);
        notify(previewPickEnded, reinterpret_cast<LPARAM>(&pickPoint));
        return;
    }
    if (leftButtonAction == 1 || leftButtonAction == 2) {
        setCaptureMode(leftButtonAction == 1 ? 3 : 4);
        return;
    }
    const int mode = effectiveMode();
    if ((mode == 1 || mode == 5) && snapped) {
        notify(previewSnapClicked, reinterpret_cast<LPARAM>(&snapPoint));
        SetFocus();
        return;
    }
    extents box;
    int code;
    bool startBand;
    if (mode == 2 || mode == 5) {
        box = boxAround(point);
        code = 2;
        startBand = true;
    } else if (mode == 6) {
        // The box must be read before the capture ends, since returning to the base mode can move
        // cursor.point to the pointer.
        box.set({static_cast<double>(cursor.anchor.x), static_cast<double>(cursor.anchor.y)},
                {static_cast<double>(cursor.point.x), static_cast<double>(cursor.point.y)});
        setCaptureMode(0);
        code = cursor.anchor.x > point.x ? 5 : 4; // leftwards: crossing; rightwards: window
        startBand = false;
    } else {
        SetFocus();
        if (stateFrame)
            Default();
        return;
    }
    std::vector<std::int64_t> saved;
    view.highlight(10, nullptr, &saved, false);
    std::vector<std::int64_t> hits = itemsAt(box, code);
    if (!hits.empty()) {
        // Each rule has three bits, for plain, Ctrl and Shift: add in bits 0-2, toggle in 3-5,
        // keep in 6-8. With 0x1F3 (bits 0, 1 and 4 to 8) a plain click adds, Ctrl adds or removes,
        // Shift only removes, and the old selection is kept each time.
        int group = (flags & MK_SHIFT) ? 2 : (flags & MK_CONTROL) ? 1 : 0;
        bool add = (selectionRules >> group) & 1, toggle = (selectionRules >> (3 + group)) & 1,
             keep = (selectionRules >> (6 + group)) & 1;
        if (!keep)
            saved.clear();
        if (add) {
            for (std::int64_t id : hits) {
                if (!contains(saved, id))
                    saved.push_back(id);
                else if (toggle)
                    saved.erase(std::find(saved.begin(), saved.end(), id));
            }
        } else if (toggle) {
            // Toggle without add can only remove: items not yet selected stay unselected.
            for (std::int64_t id : hits)
                saved.erase(std::remove(saved.begin(), saved.end(), id), saved.end());
        }
        view.highlight(1, nullptr, nullptr, false);
        view.highlight(8, nullptr, &saved, false);
        notify(previewSelectionChanged, 0);
    } else if (startBand) {
        // A click that hits nothing leaves the selection as it is and starts a rubber band; the
        // parent hears nothing until the band ends.
        setCaptureMode(6);
    } else {
        notify(previewSelectionChanged, 0);
    }
    invalidate();
    SetFocus();
}

BOOL previewBtn::OnSetCursor(HWND, UINT hitTest, UINT message) {
    if (!m_hWnd)
        return TRUE;
    int mode = pickRunning ? 1 : effectiveMode();
    // Over empty space the normal pointer appears, so the pick box or crosshair shows that there
    // is something to click.
    if ((mode == 1 || mode == 2 || mode == 5) && hoverEnabled && !hoverHit)
        mode = 0;
    if (cursor.setMode(mode))
        return TRUE;
    CWnd* parent = GetParent();
    return parent &&
           parent->SendMessage(WM_SETCURSOR, static_cast<WPARAM>(m_hWnd),
                               MAKELPARAM(static_cast<int>(hitTest), static_cast<int>(message))) != 0;
}

// The pointer's position is polled because moves outside the control go to other windows. Clearing
// previousFocus makes sure the focus is given back only once.
void previewBtn::OnTimer(UINT_PTR id) {
    if (!hoverFocus || id != 1)
        return;
    POINT p = getCursorPos();
    RECT r = windowRectOnScreen(m_hWnd);
    bool inside = p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    if (!inside && previousFocus) {
        setFocus(previousFocus);
        previousFocus = 0;
    }
}

BOOL previewBtn::PreTranslateMessage(MSG* msg) {
    const UINT m = msg->message;
    // Switching the tip off and on again after a click lets it appear anew while the pointer is
    // still over an item.
    if (m == WM_LBUTTONUP || m == WM_RBUTTONUP || m == WM_MBUTTONUP) {
        toolTip.SendMessage(TTM_ACTIVATE, FALSE);
        if (toolTipActive)
            toolTip.SendMessage(TTM_ACTIVATE, TRUE);
    }
    // The tip sees only the messages relayed to it and times its appearance by them.
    if (m == WM_LBUTTONUP || m == WM_RBUTTONUP || m == WM_MBUTTONUP || m == WM_KEYDOWN ||
        m == WM_SYSKEYDOWN || m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN ||
        m == WM_MBUTTONDOWN)
        toolTip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
    // Tab steps to the next point of the current snap query, and snapped becomes false when there
    // is none. Returning TRUE keeps the dialog from moving the focus.
    if (m == WM_KEYDOWN && msg->wParam == VK_TAB && (baseMode() == 1 || pickRunning)) {
        GcGePoint2d p;
        snapped = view.nextSnapPoint(p);
        if (snapped)
            snapPoint = p;
        invalidate();
        return TRUE;
    }
    // One press undoes one thing, a captured drag before a pick. With neither, Escape goes on to
    // the dialog.
    if (m == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        if (capturedMode()) {
            setCaptureMode(0);
            return TRUE;
        }
        if (pickRunning) {
            endPick(true);
            return TRUE;
        }
    }
    return CButton::PreTranslateMessage(msg);
}
