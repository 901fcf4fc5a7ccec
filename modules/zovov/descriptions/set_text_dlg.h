#pragma once
// The text settings dialog (template 139, "Nastavení parametrů"): for one
// text size class (1 S, 2 M, 3 L, 4 SL) the arrowhead and its size, the
// default layer and the default text height. OK writes the module's settings
// file and the text settings file, and updates the CAD host: the class's
// arrowhead host variables and the host value "VXLTTEXTS" through the
// maker's library Molvar.dll beside the host (text_settings.h). Cancel
// writes nothing. A class outside 1-4 is shown but OK only closes it.
//
// The settings files are those of the module's application object
// (theApp().settingsPath and textSettingsPath). Single-threaded, modal.

#include "Library16/controls/combo_edit.h"
#include "Library16/controls/combo_layer_keys.h"
#include "Library16/controls/edit_new.h"
#include "modules/zovov/shared/arrow_preview.h"
#include "modules/zovov/shared/preview_buttons.h"
#include "platform/dialog/afxwin.h"

namespace zovov {

class CSetTextDlg : public plat::CDialog, public ArrowheadChooser {
  public:
    static constexpr plat::UINT IDD = 139;
    // Controls of the template.
    enum : int {
        idArrowSize = 1002,
        idArrowCombo = 1019,
        idArrowPreview = 1032,
        idLayer = 1037,
        idHeight = 1038,
    };

    CSetTextDlg(plat::CWnd* parent, int sizeClass);

    plat::BOOL DestroyWindow() override;
    void DoDataExchange(plat::CDataExchange* dx) override;
    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
    plat::BOOL OnInitDialog() override;
    void OnOK() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;

    // Loads the layer and height controls from the text settings file, or
    // saves them, the class's defaults and then the host's values.
    void ExchangeSettings(bool save);
    // "VXLTTEXTS" and the class's two host variables.
    void StoreHostTextSettings();
    // The arrowhead preview was clicked: select `index` in the combo.
    void SetArrowIndex(int index) override;

    // Events.
    void OnArrowSelEnd();
    void OnArrowSizeKillFocus();

    CComboNew arrowCombo;
    plat::CString arrowName;
    lib16::CEditNew arrowSizeEdit{0};
    plat::CString arrowSize;
    lib16::comboLayerKeys layerCombo{50, 374, 99};
    lib16::comboEditBox heightCombo{20};
    plat::CString layerText;
    plat::CString heightText;
    CStyl2 arrowPreview{0};
    int arrowIndex = 0;
    int sizeClass;
    char arrowBlock[44] = {};
};

} // namespace zovov
