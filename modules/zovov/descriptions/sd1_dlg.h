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

#include "modules/zovov/descriptions/leader_dialog_steps.h"
#include "modules/zovov/descriptions/leader_dialogs.h"
#include "modules/zovov/descriptions/sd1_layout.h"
#include "modules/zovov/shared/arrow_preview.h"
#include "modules/zovov/shared/preview_buttons.h"
#include "platform/dialog/afxwin.h"

#include <array>
#include <string>

namespace zovov {

class CSd1 : public CLeaderDialogSteps<CSd1>, public CSd1Data {
  public:
    static constexpr plat::UINT templateId = 129;
    static constexpr const char* settingsSection = "SDRUZENY_ODKAZ";

    // Control ids of the template besides the shared ones.
    enum : int {
        idSketch = 1009,
        idWidth = 1031,
    };
    // The shape buttons' ids, shape 1 first.
    static constexpr int shapeCount = 4;
    static constexpr int shapeButtonIds[shapeCount] = {1026, 1027, 1028, 1029};
    static constexpr bool sketchLineToEachParagraph = true;
    // Shapes 1 and 2 put the connecting lines beside the text.
    static bool beside(int shape) { return shape == 1 || shape == 2; }

    explicit CSd1(plat::CWnd* parent = nullptr);
    ~CSd1() override;

    // DoModal (CDialog's) answers IDOK, IDCANCEL or -1 when the dialog
    // cannot be created.
    plat::BOOL OnInitDialog() override;
    void OnOK() override;

    void OnLengthByText() override;
    void OnColourSelected() override;
    void OnArrowSelected() override;
    void OnHelp() override;

    // Controls besides the shared.
    CStyl arrowPreview;
    std::array<Button, shapeCount> shapeButtons;

    // For the shared steps (leader_dialog_steps.h): a preview gets both spacings with the flag.
    void handPreview(Button& button, int flag);
    std::string settingsFileName() const;
    const char* settingsSectionName() const { return settingsSection; }

  private:
    void acceptSpacing(lib16::comboEditBox& box, plat::CString& own, const plat::CString& candidate,
                       double value, bool fromList) override;
};

} // namespace zovov
