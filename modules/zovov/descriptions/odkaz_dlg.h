#pragma once
// The single-leader description dialog `COdkaz` (template 135, "Odkaz").
// The command fills its records (the picked MTEXT, the picked LINE as the
// leader, the picked TEXT rows) and what it knows of the drawing, runs it
// modally, and on OK writes the MTEXT, the LEADER and the underline LINEs
// with the writers below.
//
// The dialog chooses the layer, the colour, the arrowhead and its size, one
// of eight leader shapes and the two spacings between leader, connecting
// line and text. OK stores the choices per text size class in the module's
// settings file (section MTEXT_ODKAZ) and lays the text out against the
// leader; Cancel stores nothing. Settings are written only when the
// settings file is known. Lives on the command's stack, one thread.

#include "modules/zovov/descriptions/leader.h"
#include "modules/zovov/descriptions/leader_dialog_steps.h"
#include "modules/zovov/descriptions/leader_dialogs.h"
#include "modules/zovov/descriptions/leader_layout.h"
#include "modules/zovov/descriptions/leader_previews.h"
#include "modules/zovov/descriptions/text_rows.h"
#include "modules/zovov/descriptions/zovov_text.h"
#include "modules/zovov/shared/arrow_preview.h"
#include "modules/zovov/shared/preview_buttons.h"

#include <cstdint>
#include <string>

namespace zovov {

class COdkaz : public CLeaderDialogSteps<COdkaz> {
  public:
    static constexpr plat::UINT IDD = 135;
    // Control ids of the template besides the shared ones.
    enum : int {
        idWidth = 1036,
    };
    // The shape buttons' ids, shape 1 first.
    static constexpr int shapeCount = 8;
    static constexpr int shapeButtonIds[shapeCount] = {1026, 1027, 1028, 1029, 1031, 1033, 1034, 1035};
    static constexpr int idSketch = 1009;
    static constexpr bool sketchLineToEachParagraph = false;
    // Shapes 1, 2, 5, 6 put the connecting line beside the text.
    static bool beside(int shape) { return shape == 1 || shape == 2 || shape == 5 || shape == 6; }

    explicit COdkaz(plat::CWnd* parent = nullptr);
    ~COdkaz() override;

    // What the command hands over before DoModal.
    void SetUnits(int u) { units = u; }
    void SetScale(double s) { scale = s; }
    void SetSizeClass(int c) { sizeClass = c; }
    // Kept in a field of 100 bytes (a longer name is cut and the user told).
    void SetLayer(const char* name);
    CZovovText& Text() { return text; }
    CZovovLeader& Leader() { return leader; }
    CTextRowList& Rows() { return *rows; }

    // What the writers take after OK.
    SingleLeaderOutput Output() const;
    bool WriteMText() const;
    bool WriteLeader(std::uint64_t owner, const char* dimensionStyle) const;
    bool WriteUnderline() const;

    plat::BOOL OnInitDialog() override;
    void OnOK() override;

    void OnColourSelected() override;
    void OnArrowSelected() override;
    void OnLengthByText() override;
    void OnHelp() override;
    void LayoutLeft();
    void LayoutRight();
    void LayoutCentre();

    // State (see the class comment).
    int pickedColour = 0;
    int units = 0;
    int leaderShape = 1;
    int colour = 0;
    int sizeClass = 0;
    double arrowSize = 0;
    double scale = 1;
    double secondSpacing = 0;
    double firstSpacing = 0;
    char layer[100] = {};
    char arrowBlockName[100] = {};
    CTextRowList* rows;
    CZovovLeader leader;
    CZovovText text;
    int sketchSelector = 0;
    // The settings file (Zovov.dat; empty: not known) and its section.
    std::string settingsFile;
    std::string settingsSection = "MTEXT_ODKAZ";

    // Dialog data besides the shared.
    int lengthByText = 0;

    // Controls besides the shared.
    CStyl2 arrowPreview{1};
    OButton shapeButtons[8];

    // For the shared steps (leader_dialog_steps.h).
    void handPreview(OButton& button, int flag) { button.SetLengthByText(flag); }
    std::string settingsFileName() const { return knownSettingsFile(); }
    const char* settingsSectionName() const { return settingsSection.c_str(); }

  private:
    void acceptSpacing(lib16::comboEditBox& box, plat::CString& own, const plat::CString& candidate,
                       double value, bool fromList) override;
    bool settingsKnown() const { return !settingsFile.empty() && !settingsSection.empty(); }
    // The settings file, or "" when the settings are not known.
    std::string knownSettingsFile() const { return settingsKnown() ? settingsFile : std::string(); }
    void layout(LeaderLayoutKind kind);
};

} // namespace zovov
