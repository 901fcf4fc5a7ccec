#pragma once
#pragma GCC visibility push(default)
// The framework's static splitter window, headless: a grid of rows and
// columns whose cells hold panes (views created from their runtime class),
// with bars between them that the user drags with the mouse.
//
// Each row and column has an ideal size and a minimum. The layout gives every
// row but the last its ideal size (0 when that is below its minimum, and no
// more than is left), the last the rest; columns the same. A bar is 7 pixels,
// the border around the panes 2. Dragging a bar sets the ideal size of the
// row or column before it to where the bar was dropped (0 below the minimum)
// and lays the panes out again. Pane ids are AFX_IDW_PANE_FIRST + row * 16 + col.

#include "platform/dialog/frame.h"

#include <vector>

namespace plat {

class CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
  public:
    static constexpr int barSize = 7, borderSize = 2;

    ~CSplitterWnd() override;
    // A grid of `rows` x `cols` cells (each 1 to 16), without panes yet.
    virtual BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                              UINT id = AFX_IDW_PANE_FIRST);
    // Creates the pane of a cell from its class with `context` (its view class and frame); FALSE leaves the
    // cell empty.
    virtual BOOL CreateView(int row, int col, const CRuntimeClass* viewClass, SIZE initialSize,
                            CCreateContext* context);
    int GetRowCount() const { return static_cast<int>(rows_.size()); }
    int GetColumnCount() const { return static_cast<int>(cols_.size()); }
    void SetRowInfo(int row, int ideal, int min);
    void GetRowInfo(int row, int& current, int& min) const;
    void SetColumnInfo(int col, int ideal, int min);
    void GetColumnInfo(int col, int& current, int& min) const;
    // The window in a cell (null when empty).
    CWnd* GetPane(int row, int col) const;
    int IdFromRowCol(int row, int col) const { return static_cast<int>(AFX_IDW_PANE_FIRST) + row * 16 + col; }
    // Places the panes after the sizes.
    virtual void RecalcLayout();

    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

  private:
    struct Info {
        int ideal = 0, min = 0, current = 0;
    };
    void layout(std::vector<Info>& infos, int total) const;
    // The bar under a point: rows are 0.., columns 100.., -1 none.
    int barAt(CPoint p) const;
    std::vector<Info> rows_, cols_;
    int tracking_ = -1;
    CPoint trackFrom_;
};

} // namespace plat

#pragma GCC visibility pop
