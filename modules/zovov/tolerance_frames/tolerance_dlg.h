#pragma once
// The dialog of the feature-control frame (template 141): a resizable dialog
// around an in-place editable list of ten lines by ten cells. The cell texts
// and column widths are read from the module's settings file when it opens
// and written on OK (Cancel writes nothing); its placement is read when it
// opens and written whenever its window goes.

#include "Library16/controls/list_ctrl_new.h"
#include "Library16/controls/resize_wnd.h"
#include "Library16/controls/seznam.h"

#include <string>

namespace zovov {

using namespace plat;

// The editable list of the frame's cells: editing only right of the line numbers,
// column 0 fixed at its width and the others never narrower than 30 pixels.
class CListCtrlTol : public lib16::CListCtrlNew {
  public:
    static constexpr int numberWidth = 20, minCellWidth = 30;

    // Stores `text` in cell `cell` (0-9) of the row of every selected line and shows it.
    void ApplyToSelected(const char* text, int cell);

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
};

class CTolerance : public CDialog, public lib16::resizeWnd {
  public:
    enum : UINT { IDD = 141, idList = 1040 };

    // `settingsFile` the module's settings file, `tzbIni` the shared one of the placement.
    CTolerance(CWnd* owner, std::string settingsFile, std::string tzbIni);
    ~CTolerance() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    void OnDestroy() override;

    bool LoadRows();
    void InitColumns();
    void FillList();
    void PersistWindowPosition(bool save);

    CListCtrlTol list;
    lib16::CSeznam rows;
    std::string resultText;

  private:
    std::string settingsFile_, tzbIni_;
};

} // namespace zovov
