#pragma once
// The chevron dialog (`ZChevronPlacing`, template 148): the band's length,
// count or spacing, the offsets at both edges, the layer, whether chevrons
// may lie on the edges and whether the command repeats. Every change runs
// the rules of chevron_values.h and shows what they changed; every read of
// the controls also stores them in "<profile>\DAT\ChevronPlacing.ini",
// section HISTORY; what one showing stores is written when it ends, in one
// replace of the file. Lengths are held in drawing units and shown on paper
// (x 1000 / units). Ends with 1 (OK), 2 (Cancel), 1001 (pick boundary
// objects) or 1002 (pick a boundary point chain).
//
// OK with a value that cannot be read keeps the dialog open and says in its
// status line what is wrong. Modal, on the command's thread.

#include "Library16/controls/combo_edit.h"
#include "Library16/controls/combo_layer_keys.h"
#include "modules/ts2d270/chevrons/chevron_values.h"
#include "platform/dialog/afxwin.h"
#include "platform/gege/gege.h"

#include <string>

namespace ts2d270 {

class ZChevronPlacing : public plat::CDialog {
  public:
    static constexpr plat::UINT IDD = 148;
    enum : int {
        idCount = 1009,
        idSpacing = 1010,
        idStartOffset = 1011,
        idEndOffset = 1012,
        idBandLength = 1013,
        idLayer = 1019,
        idRepeat = 1008,
        idOnEdges = 215,
        idCountMode = 1005,
        idSpacingMode = 1006,
        idStartGiven = 1004,
        idEndGiven = 1003,
        idPickObjects = 207,
        idPickChain = 208,
        idHelp = 211,
        idStatus = 1020,
    };
    enum : int { endPickObjects = 1001, endPickChain = 1002 };

    explicit ZChevronPlacing(plat::CWnd* parent);

    plat::INT_PTR DoModal() override;
    plat::BOOL OnInitDialog() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

    // Reads every control into the members and stores them; false (the
    // control focused, the reason in the status line) at the first one that
    // cannot be read.
    bool ReadValues();
    void LoadChevronSettings();
    void FitToLength();
    void Recalc();
    void SetCountMode();
    void SetSpacingMode();

    // "<profile>\DAT\ChevronPlacing.ini"; empty without the host's profile folder.
    static std::string SettingsPath();

    ChevronValues values;
    GcGePoint2d A, B, C, D; // the band: C and D already moved onto the line through A
    std::string layerText;

  private:
    void show(int shown);
    void setLength(lib16::comboEditBox& box, double drawingUnits);
    bool readLength(lib16::comboEditBox& box, double& drawingUnits);
    void startGiven(bool end);
    void offsetLeft(bool end);
    void status(const char* text);

    lib16::comboEditBox countBox{20}, spacingBox{20}, startBox{20}, endBox{20}, bandBox{20};
    lib16::comboLayerKeys layerCombo{50, 374, 99};
};

} // namespace ts2d270
