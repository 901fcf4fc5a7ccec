#pragma once
// Small owner-painted pictures of the description dialogs, each repainting
// itself from a few values its dialog sets: the colour swatch `Barva1`, the
// combined leader's four shapes `Button`, the bubble shapes `Button5`,
// `Button6` and `Button7`, and `CComboNew`, a combo box that reports Return
// to its dialog instead of letting the default button close it.
//
// A click on a shape picture goes to the picture's parent dialog through one
// of the two small interfaces below, which the dialog implements (a parent
// that does not is left alone). Painting happens on WM_PAINT into the DC the
// layer hands out; the paint* functions draw the same picture into any DC so
// that tests can look at the pixels. Single-threaded, like the dialogs.

#include "platform/dialog/afxwin.h"

namespace zovov {

// A dialog that offers leader shapes: the combined leader's dialog and the
// single leader's dialog select the shape a picture shows.
class LeaderShapeTarget {
  public:
    virtual ~LeaderShapeTarget() = default;
    virtual void SelectShape(int shape) = 0;
};

// The bubble dialog: one call per bubble shape picture.
class BubbleShapeTarget {
  public:
    virtual ~BubbleShapeTarget() = default;
    virtual void OnShape1() = 0;
    virtual void OnShape2() = 0;
    virtual void OnShape3() = 0;
};

// The RGB of an ACI colour number: 0 the button face, 1-255 the CAD's
// palette, anything else black.
plat::COLORREF AciColour(int index);

// The colour swatch beside the colour combos.
class Barva1 : public plat::CButton {
  public:
    int colourIndex = 0;
    void OnPaint() override;
};

// One of the combined leader's four shapes (1 leader left, 2 right, 3 and 4
// rows above underlines, leader left or right).
class Button : public plat::CButton {
  public:
    int shape = 1;
    int lengthByText = 0;
    int selected = 0;
    double dimension1 = 0, dimension2 = 0;

    // Keeps the values; the owner hides and shows the control to repaint it.
    void Update(double dimension1, double dimension2, int lengthByText);
    void OnPaint() override;
    void OnLButtonDown(plat::UINT flags, plat::CPoint point) override;
};

// What the three bubble pictures share: a circle of `diameter` with a text
// box, reached by a leader from the control's bottom-left corner.
class BubblePreview : public plat::CButton {
  public:
    int selected = 0;
    double lineLength = 0, textHeight = 0, diameter = 0;

    void SetSizes(double lineLength, double textHeight, double diameter);
    void OnPaint() override;
    void OnLButtonDown(plat::UINT flags, plat::CPoint point) override;
    // 5, 6 or 7: which leader the picture draws.
    virtual int kind() const = 0;
};

// Leader from the corner to `lineLength` left of the circle, then horizontal.
class Button5 : public BubblePreview {
  public:
    int kind() const override { return 5; }
};
// Leader from the corner to `lineLength` below the circle, then vertical.
class Button6 : public BubblePreview {
  public:
    int kind() const override { return 6; }
};
// Leader straight from the corner to the circle.
class Button7 : public BubblePreview {
  public:
    int kind() const override { return 7; }
};

// A combo box whose Return becomes WM_USER (lParam: the combo) for its dialog.
class CComboNew : public plat::CComboBox {
  public:
    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
};

// The pictures drawn into `dc` over `client` (the control's client rectangle).
void paintLeaderShape(plat::CDC& dc, const plat::RECT& client, int shape, int lengthByText, int selected);
void paintBubbleShape(plat::CDC& dc, const plat::RECT& client, int kind, double lineLength, double textHeight,
                      double diameter, int selected);

} // namespace zovov
