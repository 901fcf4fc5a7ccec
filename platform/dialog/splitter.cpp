/*
 * Divides a window into a fixed grid of panes with draggable bars between them. CreateStatic sets
 * up the row and column tables and the window, and must succeed before CreateView can fill a cell.
 * The wanted sizes are kept in ideal and min; layout turns them into current, and RecalcLayout
 * moves the panes to match. barAt and OnPaint step through the same current sizes with borderSize
 * and barSize, so the three walks have to stay in step. A drag is noted on button down and becomes
 * a new ideal on button up.
 */
#include "platform/dialog/splitter.h"

#include <algorithm>

namespace plat {

const CRuntimeClass CSplitterWnd::classCSplitterWnd{"CSplitterWnd", nullptr, nullptr, &typeid(CSplitterWnd)};

CSplitterWnd::~CSplitterWnd() = default;

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id) {
    // The limit of 16 also keeps the results of barAt apart: row bars stay far below 100, where
    // column bars start.
    if (!parent || rows < 1 || cols < 1 || rows > 16 || cols > 16 || m_hWnd)
        return FALSE;
    // Filled before the window exists, so a handler that runs during its creation finds an entry
    // for each row and column.
    rows_.assign(static_cast<size_t>(rows), Info{});
    cols_.assign(static_cast<size_t>(cols), Info{});
    CBrush face(GetSysColor(COLOR_BTNFACE));
    CREATESTRUCT cs;
    cs.className = AfxRegisterWndClass(CS_DBLCLKS, loadCursor(IDC_ARROW), &face);
    RECT c = getClientRect(parent->m_hWnd);
    cs.style = style | WS_CHILD;
    cs.cx = c.right;
    cs.cy = c.bottom;
    cs.id = static_cast<LPARAM>(id);
    return CreateAttached(cs, parent);
}

// A cell takes one pane, so a second call for it fails. initialSize isn't stored in the row or
// column; it lasts only until RecalcLayout next places the pane.
BOOL CSplitterWnd::CreateView(int row, int col, const CRuntimeClass* viewClass, SIZE initialSize,
                              CCreateContext* context) {
    if (!m_hWnd || row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount() || !viewClass ||
        GetPane(row, col))
        return FALSE;
    // The object belongs to this method until the cast shows that it is a CView; one of another
    // class is deleted here.
    CWnd* object = viewClass->CreateObject();
    auto* view = dynamic_cast<CView*>(object);
    if (!view) {
        delete object;
        return FALSE;
    }
    // The splitter draws the panes' edges. A view whose window was made but refused its creation has
    // deleted itself.
    return view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW & ~WS_BORDER,
                        RECT{0, 0, initialSize.cx, initialSize.cy}, this,
                        static_cast<UINT>(IdFromRowCol(row, col)), context);
}

// Only stores the values; the panes move at the next RecalcLayout. A row out of range is ignored.
void CSplitterWnd::SetRowInfo(int row, int ideal, int min) {
    if (row >= 0 && row < GetRowCount())
        rows_[row].ideal = ideal, rows_[row].min = min;
}

// The current size comes from the last layout and is 0 for a collapsed row; a row out of range
// gives 0 for both.
void CSplitterWnd::GetRowInfo(int row, int& current, int& min) const {
    current = min = 0;
    if (row >= 0 && row < GetRowCount())
        current = rows_[row].current, min = rows_[row].min;
}

void CSplitterWnd::SetColumnInfo(int col, int ideal, int min) {
    if (col >= 0 && col < GetColumnCount())
        cols_[col].ideal = ideal, cols_[col].min = min;
}

void CSplitterWnd::GetColumnInfo(int col, int& current, int& min) const {
    current = min = 0;
    if (col >= 0 && col < GetColumnCount())
        current = cols_[col].current, min = cols_[col].min;
}

// Panes are found by child id at each call, so there is no pane table here to keep up to date when
// one is destroyed.
CWnd* CSplitterWnd::GetPane(int row, int col) const {
    HWND h = m_hWnd ? getDlgItem(m_hWnd, IdFromRowCol(row, col)) : 0;
    return h ? FromHandle(h) : nullptr;
}

// Hands out the room left after borders and bars in order, and the last entry takes the rest
// whatever its ideal and min. With 300 to share, ideals of 100 and 50 and a min of 60 on the
// second, three entries get 100, 0 and 200. An ideal below min collapses the entry. The room can
// be negative in a tiny window, so it is raised to 0 before it serves as a bound.
void CSplitterWnd::layout(std::vector<Info>& infos, int total) const {
    int left = total - 2 * borderSize - (static_cast<int>(infos.size()) - 1) * barSize;
    for (size_t i = 0; i < infos.size(); ++i) {
        Info& info = infos[i];
        if (i + 1 == infos.size()) {
            info.current = std::max(0, left);
            break;
        }
        info.current = info.ideal < info.min ? 0 : std::clamp(info.ideal, 0, std::max(0, left));
        left -= info.current;
    }
}

void CSplitterWnd::RecalcLayout() {
    if (!m_hWnd)
        return;
    RECT c = getClientRect(m_hWnd);
    layout(cols_, c.right);
    layout(rows_, c.bottom);
    int y = borderSize;
    for (int r = 0; r < GetRowCount(); ++r) {
        int x = borderSize;
        for (int col = 0; col < GetColumnCount(); ++col) {
            if (CWnd* pane = GetPane(r, col))
                pane->MoveWindow(x, y, cols_[col].current, rows_[r].current);
            x += cols_[col].current + barSize;
        }
        y += rows_[r].current + barSize;
    }
}

void CSplitterWnd::OnSize(UINT, int, int) {
    RecalcLayout();
}

// Returns the row index for a bar below a row, 100 plus the column index for a bar right of a
// column, and -1 elsewhere. Columns are tested first, so where two bars cross the column bar is
// taken. The last entry has no bar after it.
int CSplitterWnd::barAt(CPoint p) const {
    auto find = [](const std::vector<Info>& infos, int v) {
        int at = borderSize;
        for (size_t i = 0; i + 1 < infos.size(); ++i) {
            at += infos[i].current;
            if (v >= at && v < at + barSize)
                return static_cast<int>(i);
            at += barSize;
        }
        return -1;
    };
    if (int col = find(cols_, p.x); col >= 0)
        return 100 + col;
    return find(rows_, p.y);
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint point) {
    tracking_ = barAt(point);
    trackFrom_ = point;
    // The capture brings the button release here even when the pointer has left the window.
    if (tracking_ >= 0)
        SetCapture();
}

void CSplitterWnd::OnMouseMove(UINT, CPoint) {
    // The platform draws a tracker while dragging; nothing is on a screen here.
}

void CSplitterWnd::OnLButtonUp(UINT, CPoint point) {
    if (tracking_ < 0)
        return;
    bool columns = tracking_ >= 100;
    int bar = columns ? tracking_ - 100 : tracking_;
    tracking_ = -1;
    if (getCapture() == m_hWnd)
        releaseCapture();
    // The move is added to the size on screen, not to the old ideal, which layout may have cut. A
    // column at 120 with a min of 40 dragged back by 90 would be 30, so it collapses to 0;
    // dragging its bar out by 50 later opens it at 50.
    Info& info = columns ? cols_[bar] : rows_[bar];
    int moved = columns ? point.x - trackFrom_.x : point.y - trackFrom_.y;
    int size = std::max(0, info.current + moved);
    info.ideal = size < info.min ? 0 : size;
    RecalcLayout();
}

void CSplitterWnd::OnPaint() {
    CPaintDC dc(this);
    RECT c = getClientRect(m_hWnd);
    dc.FillSolidRect(c, GetSysColor(COLOR_BTNFACE));
    // Every pane sits in a sunken edge; the bars between are plain face.
    int y = borderSize;
    for (int r = 0; r < GetRowCount(); ++r) {
        int x = borderSize;
        for (int col = 0; col < GetColumnCount(); ++col) {
            RECT cell{x - borderSize, y - borderSize, x + cols_[col].current + borderSize,
                      y + rows_[r].current + borderSize};
            // A collapsed row or column gets no edge, since its cell would still be two borders
            // thick and show as an empty frame.
            if (cols_[col].current > 0 && rows_[r].current > 0) {
                dc.Draw3dRect(cell, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
                RECT in{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1};
                dc.Draw3dRect(in, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
            }
            x += cols_[col].current + barSize;
        }
        y += rows_[r].current + barSize;
    }
}

} // namespace plat
