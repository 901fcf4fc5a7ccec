#pragma once
// Resizable dialog layout: a mix-in of resizable dialogs. It remembers where
// each registered control sat and how it is anchored, moves and stretches
// the controls when the dialog is resized, keeps the dialog from shrinking
// below its first size, lets the user drag splitter gaps between two
// neighbouring controls (never below their minimum sizes), and saves and
// restores position, size, show state and splitter positions in the host's
// settings store. The owning dialog forwards WM_SIZE, WM_GETMINMAXINFO,
// WM_SETCURSOR and WM_MOUSEMOVE and calls Save/LoadWindowSize.

#include "common/ini_store.h"
#include "platform/dialog/afxwin.h"

#include <vector>

namespace lib16 {

using namespace plat;

struct WINDOWPLACEMENT {
    int showCmd = SW_SHOWNORMAL;
    RECT rcNormalPosition;
};
// Pixels per logical inch of the headless screen (GetDeviceCaps LOGPIXELSY).
constexpr int headlessLogPixelsY = 96;

struct resizeCtrl {
    resizeCtrl(HWND control, int anchors, HWND partner, int kind);
    HWND control;
    RECT rect;
    int anchors;
    int minWidth, minHeight;
    HWND partner;
    int kind; // 0 anchored; 1 top, 2 left, 3 bottom, 4 right edge faces the partner
};

class resizeWnd {
  public:
    enum : int { anchorTop = 0x1, anchorLeft = 0x2, anchorBottom = 0x4, anchorRight = 0x8 };

    void InitFromWindow(CWnd* dialog);
    void AddControl(CWnd* control, int anchors, bool replace);
    // A splitter edge of `control` facing `partner` (kind 1-4); the owning dialog registers them.
    void AddSplitter(CWnd* control, CWnd* partner, int kind);
    void SetMinSize(CWnd* control, int minWidth, int minHeight);
    void OnSize(CWnd* dialog, int cx, int cy, bool moveNow, void* deferred = nullptr);
    void OnGetMinMaxInfo(MINMAXINFO* info) const;
    bool OnSetCursor(CWnd* dialog, const POINT* point);
    bool OnMouseMove(CWnd* dialog, POINT point);
    int HitTest(CWnd* dialog, const POINT* point, resizeCtrl** entry);
    // `key` below 0x10000 is a control id: the key "#<id>_WINDOW_SIZE".
    bool SaveWindowSize(CWnd* dialog, ini_store& store, const char* key);
    bool LoadWindowSize(CWnd* dialog, ini_store& store, const char* key, bool show);
    // Moves a splitter edge (and the edges moving with it); gives the delta applied.
    int MoveEdge(CWnd* dialog, resizeCtrl& entry, int delta, void* deferred = nullptr);
    // The cursor OnSetCursor chose last (30981 or 30980; 0 for none).
    int lastCursor = 0;

    int lastWidth = -1, lastHeight = -1;
    int minWidth = -1, minHeight = -1;
    std::vector<resizeCtrl> controls;
    resizeCtrl* dragEntry = nullptr;
    int lastX = 0, lastY = 0;
    int dragKind = 0;
    WINDOWPLACEMENT placement;
};

WINDOWPLACEMENT GetWindowPlacement(HWND h);

} // namespace lib16
