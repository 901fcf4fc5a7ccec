/*
 * Keeps the child controls of a resizable window laid out as it changes size and moves the edges
 * between neighbouring controls. InitFromWindow records the starting sizes, then AddControl and
 * AddSplitter fill one vector, in which a control can have an anchored entry (kind 0) and edge
 * entries besides. Each entry holds its own copy of the control's rectangle, so OnSize and
 * MoveEdge also write a new rectangle to the control's related entries. MoveEdge serves dragging,
 * restoring saved edges and regaining minimum sizes after shrinking. SaveWindowSize and
 * LoadWindowSize share one integer record whose layout must match in both.
 */
#include "Library16/controls/resize_wnd.h"

#include <algorithm>
#include <string>

namespace lib16 {
namespace {

// Cursor resources of the module for vertical and horizontal splitters.
constexpr int cursorSizeNS = 30981, cursorSizeWE = 30980;

RECT rectOf(HWND h) {
    RECT r;
    getWindowRect(h, r);
    return r;
}

int width(const RECT& r) {
    return r.right - r.left;
}
int height(const RECT& r) {
    return r.bottom - r.top;
}

// Moves and sizes a control as the platform's window positioning does: a control whose size changed
// hears of it (WM_SIZE), so that a page or a pane anchored here lays out its own children in turn.
void place(HWND control, const RECT& r) {
    RECT before = rectOf(control);
    moveWindow(control, r.left, r.top, width(r), height(r));
    if (width(before) != width(r) || height(before) != height(r)) {
        // WM_SIZE carries the client size, without borders, because a nested layout compares it
        // with the lastWidth and lastHeight that InitFromWindow took from the client rectangle.
        RECT c = getClientRect(control);
        sendMessage(control, WM_SIZE, 0, MAKELPARAM(c.right, c.bottom));
    }
}

int opposite(int kind) {
    // Pairs 1 with 3 and 2 with 4. Any other kind gives 2, so callers pass 1 to 4 only.
    return kind == 1 ? 3 : kind == 3 ? 1 : kind == 2 ? 4 : 2;
}

CString keyText(const char* key) {
    // Small values are ids, not addresses, and must not be read as text: 801 gives
    // "#801_WINDOW_SIZE", and null gives "#0_WINDOW_SIZE".
    if (reinterpret_cast<std::uintptr_t>(key) < 0x10000)
        return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(key)) + "_WINDOW_SIZE";
    return key;
}

// The rectangle after moving the edge of `kind` by delta.
RECT moved(RECT r, int kind, int delta) {
    switch (kind) {
    case 1:
        r.top += delta;
        break;
    case 2:
        r.left += delta;
        break;
    case 3:
        r.bottom += delta;
        break;
    case 4:
        r.right += delta;
        break;
    default:
        break;
    }
    return r;
}

} // namespace

// Reports the current rectangle and tells only minimized from normal; a maximized window counts as
// normal here.
WINDOWPLACEMENT GetWindowPlacement(HWND h) {
    WINDOWPLACEMENT p;
    p.rcNormalPosition = rectOf(h);
    p.showCmd = isIconic(h) ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    return p;
}

// The size at registration becomes the minimum, so an edge cannot shrink the control at all until
// SetMinSize lowers it.
resizeCtrl::resizeCtrl(HWND c, int a, HWND p, int k)
    : control(c), rect(rectOf(c)), anchors(a), partner(p), kind(k) {
    minWidth = width(rect);
    minHeight = height(rect);
}

// Must run before the first OnSize, which does nothing while lastWidth is negative. The minimum is
// a window size, as ptMinTrackSize expects, while the last size is a client size, as WM_SIZE
// delivers.
void resizeWnd::InitFromWindow(CWnd* dialog) {
    RECT w = rectOf(dialog->m_hWnd);
    minWidth = width(w);
    minHeight = height(w);
    RECT c = getClientRect(dialog->m_hWnd);
    lastWidth = c.right;
    lastHeight = c.bottom;
    placement = GetWindowPlacement(dialog->m_hWnd);
}

void resizeWnd::AddControl(CWnd* control, int anchors, bool replace) {
    if (!control || !control->m_hWnd)
        return;
    // Replacing drops the control's splitter entries too, so those have to be added again
    // afterwards.
    if (replace)
        controls.erase(std::remove_if(controls.begin(), controls.end(),
                                      [&](const resizeCtrl& r) { return r.control == control->m_hWnd; }),
                       controls.end());
    // Growing the vector can move its entries, so a dragEntry or an entry pointer from HitTest
    // does not survive an addition.
    controls.emplace_back(control->m_hWnd, anchors, 0, 0);
}

// Registers one side of a gap only. For both controls to move together, the partner needs its own
// entry with the opposite kind, since MoveEdge moves registered entries alone.
void resizeWnd::AddSplitter(CWnd* control, CWnd* partner, int kind) {
    if (control && partner && kind >= 1 && kind <= 4)
        controls.emplace_back(control->m_hWnd, 0, partner->m_hWnd, kind);
}

// Reaches just the entries that exist already, so it belongs after AddControl and AddSplitter. A
// negative width or height leaves that minimum as it was.
void resizeWnd::SetMinSize(CWnd* control, int w, int h) {
    for (auto& r : controls)
        if (control && r.control == control->m_hWnd) {
            if (w >= 0)
                r.minWidth = w;
            if (h >= 0)
                r.minHeight = h;
        }
}

void resizeWnd::OnGetMinMaxInfo(MINMAXINFO* info) const {
    if (info && minWidth >= 0 && minHeight >= 0)
        info->ptMinTrackSize = POINT{minWidth, minHeight};
}

// Returns the delta really applied, which can be smaller than the one asked for, or non-zero for a
// delta of 0 when a member is below its minimum.
int resizeWnd::MoveEdge(CWnd*, resizeCtrl& entry, int delta, void*) {
    if (entry.kind == 0)
        return 0;
    // The edges that move together: this control's edge and its partners' facing edges.
    std::vector<resizeCtrl*> set;
    auto add = [&](HWND control, int kind) {
        for (auto& r : controls)
            if (r.control == control && r.kind == kind && std::find(set.begin(), set.end(), &r) == set.end())
                set.push_back(&r);
    };
    add(entry.control, entry.kind);
    // The set grows while it is walked, so partners of partners join as well; the duplicate test
    // in add ends the walk when two edges name each other.
    for (size_t i = 0; i < set.size(); ++i)
        add(set[i]->partner, opposite(set[i]->kind));
    // Members already below their minimum first regain it.
    for (resizeCtrl* m : set) {
        RECT r = m->rect;
        // A positive delta shrinks a control at its top or left edge but enlarges it at its bottom
        // or right edge; sign folds the two cases into one test.
        int sign = (m->kind == 1 || m->kind == 2) ? 1 : -1;
        int missing = (m->kind == 1 || m->kind == 3) ? m->minHeight - height(r) : m->minWidth - width(r);
        // With 10 pixels missing, a left edge needs a delta of -10 or less and a right edge one of
        // 10 or more; a weaker delta is replaced by exactly that.
        if (missing > 0 && delta * sign > -missing)
            delta = -sign * missing;
    }
    // Bring the delta towards 0 until every visible member keeps its minimum.
    for (int guard = 0; delta != 0 && guard < 100000; ++guard) {
        bool fits = true;
        for (resizeCtrl* m : set) {
            RECT r = moved(m->rect, m->kind, delta);
            // A member blocks the move only if it is visible, would lie below a minimum and would
            // get smaller than it is now. Hidden members move along without limiting it, and one
            // that is too small may still grow.
            if (isWindowVisible(m->control) && (width(r) < m->minWidth || height(r) < m->minHeight) &&
                (width(r) < width(m->rect) || height(r) < height(m->rect))) {
                fits = false;
                break;
            }
        }
        if (fits)
            break;
        // With a left list 100 wide, a minimum of 40 and a delta of -500, this steps one pixel at
        // a time up to -60.
        delta += delta > 0 ? -1 : 1;
    }
    if (delta == 0)
        return 0;
    for (resizeCtrl* m : set) {
        m->rect = moved(m->rect, m->kind, delta);
        place(m->control, m->rect);
        // The control's other entries take the new rectangle, or the next OnSize would start from
        // the old one and undo the move.
        for (auto& other : controls)
            if (other.control == m->control)
                other.rect = m->rect;
    }
    return delta;
}

void resizeWnd::OnSize(CWnd* dialog, int cx, int cy, bool moveNow, void* deferred) {
    // A minimized window is skipped so that its tiny client area does not squeeze the controls.
    if (lastWidth < 0 || !dialog || dialog->IsIconic())
        return;
    // Kept for SaveWindowSize, which falls back on it when the window is partly off screen.
    placement = GetWindowPlacement(dialog->m_hWnd);
    int dx = cx - lastWidth, dy = cy - lastHeight;
    for (auto& r : controls) {
        if (r.kind != 0)
            continue;
        RECT n = r.rect;
        // Top and bottom are treated separately: anchors 0xF stretch a control with the window,
        // 0xC moves it at its size, and 0x7 stretches its height only.
        if (!(r.anchors & anchorTop))
            n.top += dy;
        if (r.anchors & anchorBottom)
            n.bottom += dy;
        if (!(r.anchors & anchorLeft))
            n.left += dx;
        if (r.anchors & anchorRight)
            n.right += dx;
        r.rect = n;
        if (moveNow)
            place(r.control, n);
        for (auto& s : controls)
            if (s.control == r.control && s.kind != 0)
                s.rect = n;
    }
    // Shrinking can push members below their minimum. A delta of 0 moves nothing by itself but
    // lets MoveEdge give them back what is missing.
    if (dx < 0 || dy < 0)
        for (auto& r : controls)
            if (r.kind != 0)
                MoveEdge(dialog, r, 0, deferred);
    lastWidth = cx;
    lastHeight = cy;
}

int resizeWnd::HitTest(CWnd* dialog, const POINT* point, resizeCtrl** entry) {
    // Without a point the cursor position is used, converted to the dialog's client coordinates,
    // in which the control rectangles are compared.
    POINT p = point ? *point : screenToClient(dialog->m_hWnd, getCursorPos());
    for (auto& r : controls) {
        if (r.kind == 0 || !isWindowVisible(r.control) || !r.partner)
            continue;
        RECT partner = rectOf(r.partner), c = r.rect;
        bool hit = false;
        if (r.kind == 1 || r.kind == 3) {
            // The gap counts only where both controls overlap along it, and its border pixels are
            // included.
            int l = std::max(partner.left, c.left), rr = std::min(partner.right, c.right);
            bool inX = p.x >= l && p.x <= rr;
            hit = inX && (r.kind == 1 ? (p.y >= partner.bottom && p.y <= c.top)
                                      : (p.y >= c.bottom && p.y <= partner.top));
        } else {
            int t = std::max(partner.top, c.top), b = std::min(partner.bottom, c.bottom);
            bool inY = p.y >= t && p.y <= b;
            hit = inY && (r.kind == 2 ? (p.x >= partner.right && p.x <= c.left)
                                      : (p.x >= c.right && p.x <= partner.left));
        }
        if (hit) {
            if (entry)
                *entry = &r;
            return r.kind;
        }
    }
    return 0;
}

bool resizeWnd::OnSetCursor(CWnd* dialog, const POINT* point) {
    int kind = HitTest(dialog, point, nullptr);
    // Only records the cursor's resource id; the result tells the dialog whether the point is over
    // a splitter.
    lastCursor = kind == 0 ? 0 : (kind == 1 || kind == 3) ? cursorSizeNS : cursorSizeWE;
    return kind != 0;
}

// The caller sets dragKind, dragEntry, lastX and lastY when a drag begins. True means a drag is
// active, even if the edge could not move.
bool resizeWnd::OnMouseMove(CWnd* dialog, POINT p) {
    if (dragKind == 0 || !dragEntry)
        return false;
    int delta = (dragKind == 2 || dragKind == 4) ? p.x - lastX : p.y - lastY;
    int applied = MoveEdge(dialog, *dragEntry, delta);
    if (dragKind == 2 || dragKind == 4)
        lastX += applied;
    else
        lastY += applied;
    return true;
}

bool resizeWnd::SaveWindowSize(CWnd* dialog, ini_store& store, const char* key) {
    WINDOWPLACEMENT now = GetWindowPlacement(dialog->m_hWnd);
    const RECT& n = now.rcNormalPosition;
    int sx = getSystemMetrics(SM_CXSCREEN), sy = getSystemMetrics(SM_CYSCREEN);
    // Partly off screen: the placement of the last resize is kept instead.
    if (n.left > sx || n.right > sx || n.top > sy || n.bottom > sy)
        now = placement;
    const RECT& r = now.rcNormalPosition;
    std::vector<int> values{r.left,
                            r.top,
                            width(r),
                            height(r),
                            headlessLogPixelsY,
                            now.showCmd == SW_SHOWMINIMIZED ? 2
                            : now.showCmd == SW_MAXIMIZE    ? 3
                                                            : 8};
    // Only top and left edges are stored, as pairs of control id and size beyond the minimum. Bit
    // 31 of the id marks a top edge: id 802 is stored as 802 for a left edge and as 0x80000322 for
    // a top edge.
    for (const auto& c : controls) {
        if (c.kind == 1)
            values.insert(
                values.end(),
                {static_cast<int>(static_cast<unsigned>(getWindowLongPtr(c.control, GWLP_ID)) | 0x80000000u),
                 height(c.rect) - c.minHeight});
        else if (c.kind == 2)
            values.insert(values.end(), {static_cast<int>(getWindowLongPtr(c.control, GWLP_ID)),
                                         width(c.rect) - c.minWidth});
    }
    return store.setIntArray(keyText(key).c_str(), values.data(), static_cast<int>(values.size()));
}

bool resizeWnd::LoadWindowSize(CWnd* dialog, ini_store& store, const char* key, bool show) {
    int* values = nullptr;
    int count = 0;
    if (!store.getIntArray(keyText(key).c_str(), values, count))
        return false;
    std::vector<int> v(values, values + count);
    delete[] values;
    // Pixel sizes from another font scaling would not fit, so such a record is refused before
    // anything changes.
    if (count < 5 || v[4] != headlessLogPixelsY)
        return false;
    RECT r{v[0], v[1], v[0] + v[2], v[1] + v[3]};
    int sx = getSystemMetrics(SM_CXSCREEN), sy = getSystemMetrics(SM_CYSCREEN);
    // Shifts the window back without resizing it: on a screen 1920 wide, left 1800 and width 500
    // give a shift of 380 and a left of 1420.
    int shiftX = std::max(0, r.right - sx), shiftY = std::max(0, r.bottom - sy);
    r.left -= shiftX, r.right -= shiftX, r.top -= shiftY, r.bottom -= shiftY;
    // The right side is corrected first because it needs the old left; the width stays the same.
    if (r.left < 0)
        r.right -= r.left, r.left = 0;
    if (r.top < 0)
        r.bottom -= r.top, r.top = 0;
    int w = width(r), h = height(r);
    // One side below the minimum resets both: 500 by 10 becomes the full first size.
    if (w < minWidth || h < minHeight) {
        w = minWidth;
        h = minHeight;
    }
    // The window is sized before the splitters, whose current sizes are measured in the loop
    // below.
    dialog->MoveWindow(r.left, r.top, w, h, TRUE);
    if (show && count >= 6)
        dialog->ShowWindow(v[5]);
    // Pairs start after the six fixed values; a lone last value is ignored.
    for (size_t i = 6; i + 1 < v.size(); i += 2) {
        unsigned id = static_cast<unsigned>(v[i]) & 0x7FFFFFFFu;
        bool top = static_cast<unsigned>(v[i]) & 0x80000000u;
        for (auto& c : controls) {
            if (static_cast<unsigned>(getWindowLongPtr(c.control, GWLP_ID)) != id)
                continue;
            if (c.kind == 1 && top)
                MoveEdge(dialog, c, (height(c.rect) - c.minHeight) - v[i + 1]);
            else if (c.kind == 2 && !top)
                MoveEdge(dialog, c, (width(c.rect) - c.minWidth) - v[i + 1]);
        }
    }
    return true;
}

} // namespace lib16
