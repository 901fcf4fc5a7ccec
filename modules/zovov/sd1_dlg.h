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

#include "Library16/controls/combo_edit.h"
#include "Library16/controls/combo_layer_keys.h"
#include "Library16/controls/edit_new.h"
#include "modules/zovov/arrow_preview.h"
#include "modules/zovov/preview_buttons.h"
#include "modules/zovov/sd1_layout.h"
#include "platform/dialog/afxwin.h"

#include <array>

namespace zovov {

class CSd1 : public plat::CDialog, public CSd1Data, public ArrowheadChooser, public LeaderShapeTarget {
  public:
    static constexpr plat::UINT templateId = 129;
    static constexpr const char* settingsSection = "SDRUZENY_ODKAZ";

    // Control ids of the template.
    enum : int {
        idHelp = 1000,
        idArrowSize = 1002,
        idLayer = 1003,
        idColour = 1004,
        idLengthByText = 1008,
        idSketchFrame = 1009,
        idFirstSpacing = 1012,
        idSecondSpacing = 1013,
        idArrowhead = 1019,
        idMessage = 1025,
        idShape1 = 1026, // 1026-1029: shapes 1-4
        idSwatch = 1030,
        idWidth = 1031,
        idArrowPreview = 1032,
    };

    explicit CSd1(plat::CWnd* parent = nullptr);
    ~CSd1() override;

    // DoModal (CDialog's) answers IDOK, IDCANCEL or -1 when the dialog
    // cannot be created.
    plat::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(plat::CDataExchange* dx) override;
    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    void OnPaint() override;

    // Selects `index` in the arrowhead combo and sets the arrow block name
    // from it; outside 0-18 only the selection is cleared.
    void SetArrowIndex(int index) override;
    // A click on one of the four shape previews.
    void SelectShape(int shape) override;
    void OnLengthByText();
    void UpdateShapePreviews();
    void OnColourSelected();
    void OnArrowSelected();
    void OnArrowSizeKillFocus();
    void ValidateFirstSpacing();
    void ValidateSecondSpacing();
    void OnFirstSpacingSelected();
    void OnSecondSpacingSelected();
    void SaveSpacings();
    void LoadSpacings(int shape);
    void OnHelp();

    // Dialog data.
    plat::CString firstSpacingText = "1,0";
    plat::CString secondSpacingText = "5,0";
    int colourIndex = -1;
    plat::CString arrowName;
    plat::CString messageLine;
    plat::CString arrowSizeText;
    plat::CString widthText;
    plat::CString layerText;

    // Controls.
    lib16::comboLayerKeys layerCombo;
    Barva1 swatch;
    CComboNew colourCombo;
    CComboNew arrowCombo;
    CStyl arrowPreview;
    lib16::CEditNew arrowSizeEdit;
    std::array<Button, 4> shapeButtons;
    lib16::comboEditBox firstSpacingCombo;
    lib16::comboEditBox secondSpacingCombo;

  private:
    // Spacing check of one combo with the text it would take; false when refused.
    bool checkSpacing(int comboId, const plat::CString& candidate, bool fromList);
    void showShapeGroupControls();
    // Puts the focus back into a refused entry.
    void focusBack(plat::CWnd& control);
    bool focusGoingBack = false;
    bool widthKnown() const { return text.width != 0.0; }
};

} // namespace zovov
