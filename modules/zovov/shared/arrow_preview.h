#pragma once
// Arrowhead previews: small owner-painted buttons beside an arrowhead combo
// box that draw the chosen arrowhead white on black at the end of a short
// line. A click steps to the next of the nineteen arrowheads (arrowheads.h)
// and tells the owning dialog, which selects it in its combo box and sets its
// arrow block name. The three classes share one drawing and differ only in
// whom they tell:
// - CStyl (combined leader dialog) and CStyl2 (leader dialog, owner kind 1;
//   text settings dialog, owner kind 0) tell their parent through the
//   ArrowheadChooser interface, which those dialogs implement;
// - CStyl1 (bubble dialog) calls the function its dialog put into
//   `selectArrowhead` (the bubble dialog's SelectArrowhead(dialog, index)).
// A parent that does not take the news leaves the preview stepped and the
// dialog untouched. The mouse handlers never pass the message on, so the
// button sends its dialog no click notification. Single-threaded, like the
// dialogs.

#include "platform/dialog/afxwin.h"

namespace zovov {

// What a dialog that owns a CStyl or CStyl2 does when the preview is
// clicked: select `index` (0-18) in its arrowhead combo box and set its arrow
// block name from it.
class ArrowheadChooser {
  public:
    virtual void SetArrowIndex(int index) = 0;

  protected:
    ~ArrowheadChooser() = default;
};

// The bubble dialog's hook: select `index` in the arrowhead list of `dialog`
// (the preview's parent) and set the bubble's arrow block name.
using SelectArrowheadFn = void (*)(plat::CWnd* dialog, int index);

// Draws arrowhead `arrowIndex` into `rect` of `dc` (the button's rectangle
// in its client coordinates): black background, white base line and head.
// Any index outside 0-18 leaves only the background.
void PaintArrowhead(plat::CDC& dc, const plat::RECT& rect, int arrowIndex);

// The index after `arrowIndex`, 18 wrapping to 0.
int NextArrowIndex(int arrowIndex);

// Common painting; the derived classes decide what a click does.
class CArrowPreviewBase : public plat::CButton {
  public:
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    void OnPaint() override;
    // The picture of the preview's current index (what OnPaint draws).
    void Paint(plat::CDC& dc);

    int arrowIndex = 0;

  protected:
    virtual void OnLButtonDownPreview() = 0;
    virtual void OnLButtonDblClkPreview() = 0;
    // Steps the index and repaints.
    void Step();
};

// The combined leader dialog's preview (index 0 at first).
class CStyl : public CArrowPreviewBase {
  public:
    CStyl() { arrowIndex = 0; }
    // Steps, repaints and tells the parent (also the double click's handler).
    void OnClick();

  protected:
    void OnLButtonDownPreview() override { OnClick(); }
    void OnLButtonDblClkPreview() override { OnClick(); }
};

// The bubble dialog's preview (index 0 at first).
class CStyl1 : public CArrowPreviewBase {
  public:
    CStyl1() { arrowIndex = 0; }
    void OnClick();
    // Set by the bubble dialog before the preview is shown.
    SelectArrowheadFn selectArrowhead = nullptr;

  protected:
    void OnLButtonDownPreview() override { OnClick(); }
    void OnLButtonDblClkPreview() override { OnClick(); }
};

// The leader dialog's (owner kind nonzero) and the text settings dialog's
// (owner kind 0) preview, index 1 ("Uzavřené") at first. A double click
// steps once more before the click's own step.
class CStyl2 : public CArrowPreviewBase {
  public:
    explicit CStyl2(int ownerKind) : ownerKind(ownerKind) { arrowIndex = 1; }
    void OnLButtonDown();
    void OnLButtonDblClk();

    int ownerKind;

  protected:
    void OnLButtonDownPreview() override { OnLButtonDown(); }
    void OnLButtonDblClkPreview() override { OnLButtonDblClk(); }
};

} // namespace zovov
