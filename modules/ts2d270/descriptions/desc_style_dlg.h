#pragma once
// The style dialogs of the description types: one family that edits the
// DescStyle of the current mask and type in the command's context. Each
// copies the style into its controls when it opens and the controls back
// into the style before it ends: OK (1), or one of the buttons that ask for
// a value from the drawing (115, 138, 142, 171, 180, 185, 207), which the
// command fills before it opens the same dialog again. Cancel stores
// nothing. The colours are picked in AcLtColorDlg; their swatches are
// owner-drawn buttons painted with the palette. Modal, on the caller's thread.

#include "modules/ts2d270/descriptions/desc_colour_dlg.h"
#include "modules/ts2d270/descriptions/desc_context.h"
#include "platform/dialog/afxwin.h"

namespace ts2d270 {

class DlgType0 : public plat::CDialog {
  public:
    DlgType0(plat::UINT templateId, DescContext& context, plat::CWnd* parent);

    plat::BOOL OnInitDialog() override;
    void OnOK() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

    virtual void LoadStyle();
    virtual void StoreStyle();

    DescContext& context;
    plat::CComboBox styleCombo, alignCombo;
    int colorText = 256;
    AcLtColorBtn textSwatch;

  protected:
    // Edits in which Enter keeps the dialog open, and the buttons that end it with their id.
    virtual bool isEnterEdit(int id) const;
    virtual bool isEndingButton(int id) const;
    // A click the class handles; false passes it on.
    virtual bool onClick(int id);
    virtual bool onSelChange(int id);

  public:
    // Helpers of the groups.
    bool colourByLayer() const;
    void enable(int id, bool on);
    void show(int id, bool on);
    void loadText(int id, const char* value);
    void storeText(int id, char* field, std::size_t width);
    // Every number edit of the dialog holds a number (or nothing); else the
    // module's message is shown and the first refused edit gets the focus.
    bool numbersAccepted();
    void loadList(plat::CComboBox& combo, const std::vector<std::string>& items, const char* value);
    void storeList(plat::CComboBox& combo, char* field, std::size_t width);
    void loadCheck(int id, const char* flag);
    template <std::size_t N> void storeCheck(int id, char (&flag)[N]) {
        writeFlag(flag, IsDlgButtonChecked(id));
    }
    // A colour button and its swatch: the held colour shown, both disabled under COLOR_BY_LAYER.
    void loadColour(int button, AcLtColorBtn& swatch, int swatchId, int colour);
    // Opens the picker on the held colour; true when a colour was chosen.
    bool pickColour(int& colour, AcLtColorBtn& swatch);
    // The alignment combo with the names of `flags`, POS_TEXT selected and shown.
    void fillAlign(unsigned flags);
    void refillAlign(unsigned flags);
    void showAlign();
    // The next entry of a combo, wrapping to the first.
    void nextEntry(plat::CComboBox& combo);
};

class DlgTypeBase : public DlgType0 {
  public:
    using DlgType0::DlgType0;
    void LoadStyle() override;
    void StoreStyle() override;
    virtual void EnableTextLine(bool enable) { (void)enable; }

    plat::CComboBox linetypeCombo;
    int colorRefline = 256, colorMark = 256;
    int mark0 = 0, mark1 = 0, mark2 = 0;
    AcLtColorBtn reflineSwatch, markSwatch;

  protected:
    bool isEnterEdit(int id) const override;
    bool isEndingButton(int id) const override;
    bool onClick(int id) override;
    // The attachment line's rules: its controls, the text line and the alignment list.
    void applyAttachLine(bool onLoad);
    void showMarker();
};

class DlgType1 : public DlgTypeBase {
  public:
    using DlgTypeBase::DlgTypeBase;
    void LoadStyle() override;
    void StoreStyle() override;
    void EnableTextLine(bool enable) override;

    int colorTextLine = 256;
    AcLtColorBtn textLineSwatch;

  protected:
    bool isEnterEdit(int id) const override;
    bool isEndingButton(int id) const override;
    bool onClick(int id) override;
    void applyLengthRule();
};

// The row-numbering and bubble groups of types 3, 4 and 5.
struct BubbleControls {
    int colorDivline = 256, colorBubble = 256;
    AcLtColorBtn divSwatch, bubbleSwatch;
};

class DlgType3 : public DlgTypeBase {
  public:
    using DlgTypeBase::DlgTypeBase;
    void LoadStyle() override;
    void StoreStyle() override;
    BubbleControls bubble;

  protected:
    bool isEnterEdit(int id) const override;
    bool isEndingButton(int id) const override;
    bool onClick(int id) override;
};

class DlgType4 : public DlgType0 {
  public:
    using DlgType0::DlgType0;
    void LoadStyle() override;
    void StoreStyle() override;
    BubbleControls bubble;
    plat::CComboBox linetypeCombo;
    int colorRefline = 256;
    AcLtColorBtn reflineSwatch;

  protected:
    bool isEnterEdit(int id) const override;
    bool isEndingButton(int id) const override;
    bool onClick(int id) override;
};

// The item group of types 6 and 7.
struct ItemControls {
    plat::CComboBox justifyCombo;
    int colorItem = 256;
    AcLtColorBtn itemSwatch;
};

class DlgType6 : public DlgTypeBase {
  public:
    using DlgTypeBase::DlgTypeBase;
    void LoadStyle() override;
    void StoreStyle() override;
    ItemControls item;

  protected:
    bool isEnterEdit(int id) const override;
    bool isEndingButton(int id) const override;
    bool onClick(int id) override;
    bool onSelChange(int id) override;
};

class DlgType7 : public DlgType0 {
  public:
    using DlgType0::DlgType0;
    void LoadStyle() override;
    void StoreStyle() override;
    ItemControls item;

  protected:
    bool isEnterEdit(int id) const override;
    bool isEndingButton(int id) const override;
    bool onClick(int id) override;
    bool onSelChange(int id) override;
};

class DlgType8 : public DlgType0 {
  public:
    using DlgType0::DlgType0;
    void LoadStyle() override;
    void StoreStyle() override;
    plat::CComboBox linetypeCombo;
    int colorRefline = 256;
    AcLtColorBtn reflineSwatch;

  protected:
    bool onClick(int id) override;
};

// The template of a type's style dialog (88, 104, 111, 122, 112, 123, 124); 0 above 8.
int StyleTemplate(int type);

} // namespace ts2d270
