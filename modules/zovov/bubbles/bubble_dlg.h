#pragma once
// The two bubble dialogs: `CBublina` (template 130) for the bubbles with a
// leader (types 3, 4) and `CBublina1` (template 133) for the bubbles at a
// point or set onto a line (types 1, 2, 5, 6). Each dialog object is also the
// bubble's record for one call of the command: the command fills `bubble`
// with the call data and the picks, runs the dialog, and after OK the writers
// read the sizes and the placement computed here.
//
// Both take their initial values from the bubble type's section (B1-B6) of
// the module's settings file, offer the text layers that "ltlayers.dat"
// lists, check each entry when it loses the focus (refusals go to the status
// line, never to a message box), and on OK write the section back and place
// the bubble; Cancel leaves the file alone. `CBublina` adds the arrowhead
// (the [STYLE] Akt that the leader dialogs keep, else "Uzavř. vyplněné"), the
// arrow size ([SIZE] Size), the leader shape and its previews. Texts longer
// than their fields (299 characters, a layer 49) are cut and the user told.
// Lives on the command's stack; one thread.

#include "Library16/controls/edit_new.h"
#include "modules/zovov/bubbles/bubble_geometry.h"
#include "modules/zovov/shared/arrow_preview.h"
#include "modules/zovov/shared/preview_buttons.h"

#include <string>

namespace zovov {

// What both dialogs share.
class CBubbleDialogBase : public plat::CDialog {
  public:
    // Control ids of the templates.
    enum : int {
        idHelp = 1000,
        idAngle = 1005,
        idTextHeight = 1006,
        idDiameterCoef = 1007,
        idCircleFromText = 1008,
        idDiameter = 1009,
        idHeightCoef = 1010,
        idTextFromCircle = 1011,
        idSwatch = 1013,
        idText1 = 1018,
        idLayer = 1021,
        idColour = 1022,
        idSlash = 1023,
        idText2 = 1024,
    };
    static constexpr int textLimit = bubbleFieldText - 1;   // 299
    static constexpr int layerLimit = bubbleFieldLayer - 1; // 49
    static constexpr int colourEntries = 9;

    CBubbleDialogBase(plat::UINT templateId, plat::CWnd* parent, int statusId);

    // The record the command fills and the writers read.
    BubbleData bubble;

    // Where the settings, the layer list and the help file are; set from the
    // module's paths at construction (empty: not known).
    std::string settingsFile, layerListFile, helpFile;

    // The entries as shown.
    plat::CString text1, text2, layerText;
    plat::CString textHeight = "2.5", diameter = "10.0", angle = "0.0", diameterCoef = "4.0",
                  heightCoef = "0.25";
    int circleFromText = 1, textFromCircle = 0, colourIndex = 1;
    // The layers the list offers and the one it starts with (the command's
    // layer argument unless the list names "VXBUBLINY_ZOVOV").
    std::vector<std::string> layers;

    // The attribute colour and the swatch of a colour entry (0-8).
    static void ColourOfEntry(int entry, int callerColour, short& attribute, int& swatch);

    // Each true when the entry of that edit passes (an id without a check
    // passes); otherwise the status line tells why and the edit gets the focus.
    bool CheckEntry(int id);

    plat::BOOL OnInitDialog() override;
    void DoDataExchange(plat::CDataExchange* dx) override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

    void OnCircleFromText();
    void OnTextFromCircle();
    void OnColourSelected();
    void OnHelp();

  protected:
    // The section of the bubble type: "B1" ... "B6".
    std::string section() const;
    void readLayers();
    virtual void readSettings();
    // Enables the size edits by the two options.
    virtual void applyOptions();
    // The previews follow the entries (the leader dialog only).
    virtual void updatePreviews() {}
    virtual int helpTopic() const = 0;
    virtual const int* checkedEdits() const = 0;
    void showStatus(const char* text);
    bool textsFitTheDrawing();
    void enable(int id, bool on);
    // Controls to data with every entry checked; false keeps the dialog open.
    bool collect();
    // The texts, the layer and the colour flag into the record (cut to their
    // fields, the user told).
    void copyTextsAndLayer();
    void writeCommonSettings(bool leader);
    BubbleEntries entries() const;
    double value(const plat::CString& text) const;

    int statusId_;
    bool checking_ = false;
    bool layerFocus_ = false;

    CComboNew layerCombo_, colourCombo_;
    Barva1 swatch_;
    lib16::CEditNew edits_[10];
};

// The leader bubble's dialog (types 3 and 4).
class CBublina : public CBubbleDialogBase, public BubbleShapeTarget {
  public:
    static constexpr plat::UINT IDD = 130;
    enum : int {
        idArrowSize = 1012,
        idShape1 = 1015,
        idShape2 = 1016,
        idLineLength = 1017,
        idArrow = 1019,
        idArrowPreview = 1020,
        idShape3 = 1025,
        idStatus = 1026,
    };
    static constexpr int defaultArrowhead = 3; // "Uzavř. vyplněné", the CAD's own

    explicit CBublina(plat::CWnd* parent = nullptr);

    plat::CString arrowSize = "2.5", lineLength = "10.0";
    int arrowIndex = -1;

    // Selects `index` in the arrowhead list and sets the arrow block name of
    // it; an index outside 0-18 only changes the list's selection.
    void SelectArrowhead(int index);
    // The arrowhead preview's hook (its parent is a CBublina).
    static void SelectArrowhead(plat::CWnd* dialog, int index);

    void OnShape1() override;
    void OnShape2() override;
    void OnShape3() override;
    void OnArrowSelected();

    plat::BOOL OnInitDialog() override;
    void DoDataExchange(plat::CDataExchange* dx) override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
    void OnOK() override;

  protected:
    void readSettings() override;
    void applyOptions() override;
    void updatePreviews() override;
    int helpTopic() const override { return 71; }
    const int* checkedEdits() const override;

  private:
    void selectShape(int shape);
    CComboNew arrowCombo_;
    CStyl1 arrowPreview_;
    Button5 shape1_;
    Button6 shape2_;
    Button7 shape3_;
    plat::CString storedArrow_;
};

// The dialog of the bubbles without a leader (types 1, 2, 5 and 6).
class CBublina1 : public CBubbleDialogBase {
  public:
    static constexpr plat::UINT IDD = 133;
    enum : int { idStatus = 1025 };

    explicit CBublina1(plat::CWnd* parent = nullptr);

    void OnOK() override;

  protected:
    int helpTopic() const override { return bubble.type == 5 || bubble.type == 6 ? 72 : 70; }
    const int* checkedEdits() const override;
};

} // namespace zovov
