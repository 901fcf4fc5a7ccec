#pragma once
// The main description dialog (`DlgMain`, template 76) and the type choice
// (`DlgImage`, template 77). DlgMain edits the command's DescContext in
// place: the rows, layer, angle, mask and the repeat switch; it draws
// nothing, it ends with the code of the service the command is to run
// (1 OK, 2 Cancel, 75 style, 83 angle, 86 match text, 110 draw, 111 add
// texts, 139 take texts). Its layer and angle histories live in CC270.DAT.
// Modal, on the caller's thread.

#include "Library16/controls/combo_layer_keys.h"
#include "Library16/controls/resize_wnd.h"
#include "modules/ts2d270/descriptions/desc_context.h"
#include "platform/dialog/afxwin.h"

#include <string>
#include <vector>

namespace ts2d270 {

class DlgMain : public plat::CDialog, public lib16::resizeWnd {
  public:
    static constexpr plat::UINT IDD = 76;
    enum : int {
        idPicture = 74,
        idStyle = 75,
        idMask1 = 76,
        idHeight = 79,
        idWidth = 80,
        idTextStyle = 81,
        idScale = 82,
        idPickAngle = 83,
        idAngleLabel = 85,
        idMatchText = 86,
        idLayer = 87,
        idRepeat = 90,
        idDraw = 110,
        idAddTexts = 111,
        idHelp = 112,
        idLibSave = 137,
        idLowerCase = 145,
        idUpperCase = 146,
        idLibrary = 138,
        idTakeTexts = 139,
        idTypeChoice = 207,
        idRows = 208,
        idAngle = 209,
    };

    DlgMain(DescContext& context, plat::CWnd* parent);

    plat::BOOL OnInitDialog() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::BOOL OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    void OnOK() override;
    void OnSize(plat::UINT type, int cx, int cy) override;
    void OnGetMinMaxInfo(plat::MINMAXINFO* info) override;

    void InitControls();
    void ShowContext(bool withHistories);
    void CommitControls();
    void ReadLayerAndAngle();
    // The typed angle is a number (or nothing); else the module's message is
    // shown and the angle keeps the focus.
    bool angleAccepted();
    void SetRowsText(const std::vector<std::string>& rows);
    void GetRowsText(std::vector<std::string>& rows);
    void CollectAngles(std::vector<double>& out);

    DescContext& context;
    lib16::comboLayerKeys layerCombo{20, 0x166, 0x63};
    plat::CComboBox angleCombo;

  private:
    void CheckRadioButtons();
    void changeType(int type);
    void changeMask(int index);
    void replaceSelection(const char* text);
    void changeCase(bool upper);
    bool enterInRows();
    void showRowsMenu(plat::LPARAM screenPoint);
    // Guards the Enter handling of the rows editor against re-entry.
    int enterNesting = 0;
};

class DlgImage : public plat::CDialog {
  public:
    static constexpr plat::UINT IDD = 77;
    explicit DlgImage(plat::CWnd* parent) : CDialog(IDD, parent) {}
    plat::BOOL OnInitDialog() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    // The chosen type; -1 until a button is clicked.
    int chosenType = -1;
};

// The rows of an editor's text: cut at every CR and LF, empty pieces dropped.
std::vector<std::string> SplitRows(const std::string& text);

} // namespace ts2d270
