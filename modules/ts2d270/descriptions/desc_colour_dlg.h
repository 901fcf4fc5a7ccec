#pragma once
// The colour-index picker (`AcLtColorDlg`, template 129) and its owner-drawn
// colour buttons (`AcLtColorBtn`): a single swatch or a grid of colour
// indexes that paints them and tells which index lies under a point.
// Modal, on the caller's thread.

#include "platform/dialog/afxwin.h"

#include <string>

namespace ts2d270 {

class AcLtColorBtn : public plat::CButton {
  public:
    void DrawItem(plat::DRAWITEMSTRUCT* item) override;
    // The colour index under a point of the client area; -1 outside every cell.
    int HitTest(plat::POINT client) const;

    int first = 0;
    int rows = 1, columns = 1;
    int rowStep = 0, columnStep = 0;
    int rowGap = 1, columnGap = 1;
};

class AcLtColorDlg : public plat::CDialog {
  public:
    static constexpr plat::UINT IDD = 129;
    explicit AcLtColorDlg(plat::CWnd* parent) : CDialog(IDD, parent) {}

    void SetColor(int index);
    plat::BOOL OnInitDialog() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

    int current = -1;
    int byLayer = -1, byBlock = -1;
    AcLtColorBtn oddGrid, evenGrid, preview, swatches[15];
};

// The name of a colour: strings 76 to 82 for 1 to 7, else the number.
std::string ColorName(int index);
// A typed colour: a name of 1 to 7 (case ignored) or a number; 0 and 256
// give the ByBlock and ByLayer values; -1 for anything else.
int ParseColor(const std::string& text, int byLayer, int byBlock);

} // namespace ts2d270
