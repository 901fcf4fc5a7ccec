/*
 * Gives the pages' previews one behaviour: set-up, context menu, left-button modes, and the way
 * from a highlight to a box to zoom to. A right click goes through showPreviewMenu, whose chosen
 * command comes back to the page and from there into setPreviewMode. elementOfPreviewId resolves
 * preview ids, and extentsOfIds draws those elements into a scratch view to measure them. No state
 * is kept here: modes and highlights live in the caller's preview.
 */
#include "modules/drenix/water/calc_preview.h"

#include "modules/drenix/water/calc_preview_settings.h"
#include "modules/drenix/water/conduit_scheme.h"
#include "platform/dialog/cursor_resource.h"

#include <algorithm>
#include <cmath>

namespace drenix {

using namespace plat;

namespace {
constexpr UINT previewMenu = 101, panCursor = 101, zoomCursor = 102;
constexpr int cursorPan = 3, cursorZoom = 4;
} // namespace

void configureCalcPreview(previewBtn& preview) {
    preview.view.colours.loadAci(1, 0);
    preview.view.pens->setHighlightStyle(6, 2, 0xAAFFFF);
    preview.resetPick();
    preview.enableSnap(true);
    preview.enableHoverFocus();
    preview.setPickTolerance(10.0);
    preview.selectionRules = 0x1A3;
    // Without the module's cursors the arrow stays.
    if (HCURSOR c = loadModuleCursor(panCursor))
        preview.cursor.setCursor(cursorPan, c);
    if (HCURSOR c = loadModuleCursor(zoomCursor))
        preview.cursor.setCursor(cursorZoom, c);
}

bool showPreviewMenu(CWnd* page, previewBtn& preview, HWND hitWindow, POINT at) {
    // A context menu asked for from the keyboard arrives with the point (-1, -1), which names no
    // place on the preview.
    if (!preview.m_hWnd || hitWindow != preview.m_hWnd || (at.x == -1 && at.y == -1))
        return false;
    CMenu menu;
    if (!menu.LoadMenu(previewMenu))
        return false;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return false;
    const int checked = preview.leftButtonAction == 1   ? previewPan
                        : preview.leftButtonAction == 2 ? previewZoom
                                                        : previewSelect;
    popup->CheckMenuItem(static_cast<UINT>(checked), MF_BYCOMMAND | MF_CHECKED);
    popup->TrackPopupMenu(TPM_LEFTBUTTON, at.x, at.y, page);
    return true;
}

bool setPreviewMode(previewBtn& preview, int command) {
    switch (command) {
    case previewPan:
        preview.leftButtonAction = 1;
        return true;
    case previewZoom:
        preview.leftButtonAction = 2;
        return true;
    case previewSelect:
        preview.leftButtonAction = 0;
        return true;
    default:
        return false;
    }
}

ConduitElement* elementOfPreviewId(const ConduitScheme& scheme, std::int64_t id) {
    // Example: 0x100005 has bit 20 set, so it is pipe 5; 0x200005 is item 5. Bit 20 is tested
    // first, and an id with neither bit gives null.
    const int index = static_cast<int>(id & 0xFFFF);
    if (id & (1 << 20))
        return scheme.pipeAt(index);
    if (id & (1 << 21))
        return scheme.itemAt(index);
    return nullptr;
}

GDI::extents extentsOfIds(ConduitScheme& scheme, const std::vector<std::int64_t>& ids) {
    previewView scratch;
    const CalcPreviewSettings defaults;
    for (std::int64_t id : ids)
        if (ConduitElement* e = elementOfPreviewId(scheme, id))
            scheme.paintElement(scratch, defaults, e, -1);
    return scratch.getExtents();
}

std::optional<GDI::extents> auditZoomBox(const GDI::extents& box, double shownWidth) {
    if (!box.valid)
        return std::nullopt;
    const GcGeVector2d d = box.diagonal();
    // The width is the measure; a vertical pipe alone has none, and its height stands in for it.
    const double eps = 1e-9 * std::max({1.0, std::abs(box.min.x), std::abs(box.min.y)});
    double a = std::abs(d.x);
    if (a <= eps)
        a = std::abs(d.y);
    if (a <= eps || !std::isfinite(a))
        return std::nullopt;
    const double b = std::min(shownWidth, 8000.0);
    GDI::extents out = box;
    if (b > a) {
        // Example: a box 100 by 50 in a drawing 1000 wide gives k = 1000 / 200 = 5, so it grows by
        // 500 and 250 on each side, to 1100 by 550. A drawing no wider than the box leaves it
        // unchanged.
        const double k = b / (2 * a);
        out.inflate(GcGeVector2d(d.x * k, d.y * k));
    }
    return out;
}

bool clearHighlightOnEscape(previewBtn& preview, const plat::MSG* msg) {
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_ESCAPE)
        return false;
    std::vector<std::int64_t> ids;
    // Command 10 collects the highlighted ids. With none, false lets the key go on to its usual
    // handling instead of being swallowed here.
    preview.view.highlight(10, nullptr, &ids, false);
    if (ids.empty())
        return false;
    preview.view.highlight(1, nullptr, nullptr, false);
    invalidateIfVisible(preview.m_hWnd);
    return true;
}

} // namespace drenix
