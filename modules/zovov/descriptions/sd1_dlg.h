#pragma once
// The combined leader dialog "Sdružený odkaz" (template 129). The user
// chooses the layer, the colour, the arrowhead and its size, one of four
// leader shapes and the two spacings; OK stores the choices per text size
// class in the module settings file (section "SDRUZENY_ODKAZ"), runs the
// layout (sd1_layout.h) and computes the arrow size in drawing units. The
// command then calls the writers. Cancel stores nothing.
//
// Input problems stay in the dialog: spacings and arrow size are reported in
// the message line (1025), a refused layer keeps the focus in the layer
// combo. Settings are written only when the settings file is known. A colour
// left unchosen (no item of the colour combo) means "by layer" (256).

#include "modules/zovov/descriptions/leader_dialogs.h"
#include "modules/zovov/descriptions/sd1_layout.h"
#include "modules/zovov/shared/arrow_preview.h"
#include "modules/zovov/shared/preview_buttons.h"
#include "platform/dialog/afxwin.h"

#include <array>

namespace zovov {

class CSd1 : public CLeaderDialog, public CSd1Data {
  public:
    static constexpr plat::UINT templateId = 129;
    static constexpr const char* settingsSection = "SDRUZENY_ODKAZ";

    // Control ids of the template besides the shared ones.
    enum : int {
        idSketchFrame = 1009,
        idShape1 = 1026, // 1026-1029: shapes 1-4
        idWidth = 1031,
    };

    explicit CSd1(plat::CWnd* parent = nullptr);
    ~CSd1() override;

    // DoModal (CDialog's) answers IDOK, IDCANCEL or -1 when the dialog
    // cannot be created.
    plat::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(plat::CDataExchange* dx) override;
    void OnPaint() override;

    // Selects `index` in the arrowhead combo and sets the arrow block name
    // from it; outside 0-18 only the selection is cleared.
    void SetArrowIndex(int index) override;
    // A click on one of the four shape previews.
    void SelectShape(int shape) override;
    void OnLengthByText() override;
    void UpdateShapePreviews();
    void OnColourSelected() override;
    void OnArrowSelected() override;
    void SaveSpacings();
    void LoadSpacings(int shape);
    void OnHelp() override;

    // Controls besides the shared.
    CStyl arrowPreview;
    std::array<Button, 4> shapeButtons;

  private:
    bool shapeBeside() const override;
    void acceptSpacing(lib16::comboEditBox& box, plat::CString& own, const plat::CString& candidate,
                       double value, bool fromList) override;
    void showShapeGroupControls();
    bool widthKnown() const { return text.width != 0.0; }
};

} // namespace zovov
