#pragma once
// The eight leader shapes of the single-leader dialog as owner-painted
// buttons (`OButton`), and the sketch in its group box that explains the two
// spacings, one for the shapes with the connecting line beside the text and
// one for the shapes with the line under it. The paint functions draw into
// any DC so that tests can look at the pixels.

#include "platform/dialog/afxwin.h"

namespace zovov {

class OButton : public plat::CButton {
  public:
    int selected = 0;
    int shape = 1;
    int lengthByText = 0;

    void SetLengthByText(int flag) { lengthByText = flag; }
    void OnPaint() override;
    // A press selects the shape in the parent dialog (a LeaderShapeTarget).
    void OnLButtonDown(plat::UINT flags, plat::CPoint point) override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
};

// One shape button's picture over `r` (the button's rectangle).
void paintLeaderButton(plat::CDC& dc, const plat::RECT& r, int shape, int lengthByText, int selected);
// The spacing sketch inside `box`: selector 0 beside, 1 under; beside, with
// `lineToEachParagraph` (the combined leader) a connecting line to each of
// the two paragraphs instead of to the first.
void paintSpacingSketch(plat::CDC& dc, const plat::RECT& box, int selector, bool lineToEachParagraph = false);

} // namespace zovov
