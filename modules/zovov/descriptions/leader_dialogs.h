#pragma once
// What the combined leader dialog (sd1_dlg.h) and the single-leader dialog
// (odkaz_dlg.h) do alike: the numbers of their entries, the colour choice,
// the arrowhead choice, the settings they keep per text size class (keys
// "<name>_<S|M|L>1", "LAYER_<S|M|L>" with its history, "DIM1/2_<class>_<shape>"
// with the spacing histories), the checks of the two spacings and the help.
//
// A settings file given as "" is not known: readers answer their defaults
// and writers write nothing. Single-threaded, like the dialogs.

#include "Library16/controls/combo_edit.h"
#include "Library16/controls/combo_layer_keys.h"
#include "Library16/controls/edit_new.h"
#include "modules/zovov/descriptions/leader.h"
#include "modules/zovov/shared/arrow_preview.h"
#include "modules/zovov/shared/preview_buttons.h"
#include "platform/dialog/afxwin.h"

#include <string_view>

namespace zovov::leader_dialogs {

// What the layer combo shows (and the settings keep) for the current layer.
inline constexpr const char* currentLayerText = "*Aktuální*";
// The CAD's own arrowhead: it needs no block in the drawing.
inline constexpr const char* defaultArrowhead = "Uzavř. vyplněné";
// The colour combo's items; item 0 is the picked object's colour, item 1 by
// layer, item n > 1 colour n - 1.
extern const char* const colourNames[9];
inline constexpr int colourCount = 9;
// Pixels the first spacing's combo moves between the two shape groups.
inline constexpr int spacingComboShift = 20;

// A spacing or size text as the number it shows; 0 when it is none.
double NumberOr0(const plat::CString& text);

// "S", "M", "L" for size classes 1-3; null for any other.
const char* ClassSuffix(int sizeClass);
plat::CString ReadProfile(std::string_view file, const char* section, const char* key, const char* def);
// "DIM1_<size class>_<shape>" or "DIM2_...".
plat::CString DimKey(int which, int sizeClass, int shape);

// The colour an item of the colour combo gives the leader and its swatch.
// -1 (nothing chosen) is by layer, like item 1.
struct ColourChoice {
    int colour;
    int swatch;
};
ColourChoice ColourOfItem(int item, int pickedColour);

// What the dialogs keep per size class besides the layer and the spacings.
struct ClassSettings {
    plat::CString arrowName;
    plat::CString arrowSize;
    int lengthByText = 0;
    int shape = 1;
    int colourIndex = 0;
};
// Reads the arrowhead and its size ("Akt", "Size", then the class's own
// keys) and, with a size class, its length-by-text flag, shape and colour;
// without one these keep what `s` holds. The settings file is outside input:
// a shape outside 1-`shapeCount` falls back to 1, a colour item the combo
// does not have to -1.
void ReadClassSettings(std::string_view file, const char* section, const char* suffix, int shapeCount,
                       ClassSettings& s);
void WriteClassSettings(std::string_view file, const char* section, const char* suffix,
                        const ClassSettings& s);
// The class's layer ("LAYER_<suffix>", `def` when none) with the combo's
// history loaded from "LAYER_<suffix>_HISTORY"; and its writer.
plat::CString ReadLayer(std::string_view file, const char* section, const char* suffix, const char* def,
                        lib16::comboLayerKeys& combo);
void WriteLayer(std::string_view file, const char* section, const char* suffix, const plat::CString& layer,
                lib16::comboLayerKeys& combo);
// Puts `layer` into the combo, the current layer text as the current layer.
void ShowLayer(lib16::comboLayerKeys& combo, const plat::CString& layer);
// Sets the leader's layer from the chosen one; the current layer is the
// host's CLAYER, and without it the leader keeps the picked line's layer.
void SetLeaderLayer(CZovovLeader& leader, const plat::CString& layer, bool current);

// The arrowhead combo's item that shows `name`; -1 when none does.
int ArrowIndexOfName(const plat::CString& name);
// Selects `index` in `combo` and sets the name and the arrow block name
// from it; outside 0-18 only the selection is cleared (false).
bool ChooseArrow(plat::CComboBox& combo, int index, const CZovovLeader& leader, plat::CString& arrowName,
                 char* arrowBlockName);

// "<width> (mm)" of an MTEXT `width` in drawing units.
plat::CString WidthText(double width, int units, double scale);
// The arrow size entry (millimetres on paper) in drawing units.
double ArrowSizeInDrawing(const plat::CString& sizeText, double scale, int units);
// Checks and reformats the arrow size entry; false (the message line told)
// when it is empty.
bool CheckArrowSizeEntry(plat::CDialog& dialog, int idArrowSize, int idMessage);

// Moves `control` of `dialog` down by `dy` pixels (up when negative).
void MoveDown(plat::CDialog& dialog, plat::CWnd& control, int dy);
// Shows the length-by-text check and the width line only for a shape under
// the text whose width is known, and enables the second spacing unless the
// length comes from the text.
// Marks the shape button of `next` (1-based) as the only one selected; when the
// connecting line moves between beside and under the text, slides the first
// spacing combo and switches the spacing sketch.
template <class Buttons>
void MarkShapeButton(plat::CDialog& dialog, Buttons& buttons, int next, bool besideBefore, bool besideAfter,
                     plat::CWnd& firstSpacing, int& sketchSelector) {
    for (auto& b : buttons) {
        b.selected = 0;
        b.Invalidate();
    }
    if (besideAfter != besideBefore) {
        MoveDown(dialog, firstSpacing, besideAfter ? spacingComboShift : -spacingComboShift);
        sketchSelector = besideAfter ? 0 : 1;
        dialog.Invalidate();
    }
    buttons[next - 1].selected = 1;
}

void ShowShapeGroupControls(plat::CDialog& dialog, plat::CWnd& secondSpacing, bool beside, bool widthKnown,
                            int lengthByText, int idLengthByText, int idWidth);

// The module text that refuses a spacing entry (0 when it passes): `value`
// for the first or the second spacing, `other` the other one's. A shape
// beside the text wants the first smaller than the second (`restore`: the
// refused entry gives back what was there), both positive.
int SpacingProblem(bool beside, bool first, double value, double other, bool& restore);
// The message line for refusal `textId` with `detail` in it.
plat::CString SpacingMessage(int textId, const plat::CString& detail);
// Fills the two spacing combos from their histories (or, when a history is
// empty, from the sections "DIM" and "DIM1" of the defaults) and the texts
// from keys `key1` and `key2`.
void LoadSpacings(std::string_view file, const char* section, const plat::CString& key1,
                  const plat::CString& key2, lib16::comboEditBox& first, lib16::comboEditBox& second,
                  plat::CString& firstText, plat::CString& secondText);
// Stores the two histories and the values the combos hold (a text that is no
// number keeps what the combo stored for it).
void SaveSpacings(std::string_view file, const char* section, const plat::CString& key1,
                  const plat::CString& key2, lib16::comboEditBox& first, lib16::comboEditBox& second,
                  plat::CString& firstText, plat::CString& secondText);

// Opens the host's help on `topic`; `unload` frees the help library after.
void OpenHelp(int topic, bool unload);

} // namespace zovov::leader_dialogs

namespace zovov {

// The controls, data and entry handling both leader dialogs have: the layer
// combo, the colour combo with its swatch, the arrowhead combo, the arrow
// size and the two spacing combos with the message line. Return in an entry
// checks it and never closes the dialog; a refused entry keeps the focus.
// What differs (previews, shapes, state, layout) is the derived dialog's.
class CLeaderDialog : public plat::CDialog, public ArrowheadChooser, public LeaderShapeTarget {
  public:
    // Control ids both templates share.
    enum : int {
        idHelp = 1000,
        idArrowSize = 1002,
        idLayer = 1003,
        idColour = 1004,
        idLengthByText = 1008,
        idFirstSpacing = 1012,
        idSecondSpacing = 1013,
        idArrowhead = 1019,
        idMessage = 1025,
        idSwatch = 1030,
        idArrowPreview = 1032,
    };

    CLeaderDialog(plat::UINT templateId, plat::CWnd* parent);

    // The shared controls and data; a derived dialog adds its own.
    void DoDataExchange(plat::CDataExchange* dx) override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

    virtual void OnColourSelected() = 0;
    virtual void OnArrowSelected() = 0;
    virtual void OnLengthByText() = 0;
    virtual void OnHelp() = 0;
    // True when the arrow size passed (rewritten with one decimal).
    bool OnArrowSizeKillFocus();
    // Each true when the value passed; the message line tells why not.
    bool ValidateFirstSpacing();
    bool ValidateSecondSpacing();
    void OnFirstSpacingSelected();
    void OnSecondSpacingSelected();

    // Dialog data.
    plat::CString firstSpacingText = "1,0";
    plat::CString secondSpacingText = "5,0";
    int colourIndex = -1;
    plat::CString arrowName;
    plat::CString message;
    plat::CString arrowSizeText;
    plat::CString widthText;
    plat::CString layerText;

    // Controls.
    lib16::comboLayerKeys layerCombo;
    Barva1 swatch;
    CComboNew colourCombo;
    CComboNew arrowCombo;
    lib16::CEditNew arrowSizeEdit;
    lib16::comboEditBox firstSpacingCombo;
    lib16::comboEditBox secondSpacingCombo;

  protected:
    // Before OK: false, with the message and the focus on it, when the arrow
    // size or a spacing is no number (the check on leaving a field never ran
    // when OK came straight from it).
    bool entriesRead();
    // Before OK: false, with the message, when the arrowhead's block is one
    // the drawing lacks and the system does not provide.
    bool arrowBlockProvided(const char* blockName);
    // Fills the colour and the arrowhead combos.
    void fillCombos();
    // Checks the entry `candidate` of spacing combo `comboId` (typed, or
    // chosen `fromList`); false when it is refused: the message line tells
    // why, the entry (or, for spacings in the wrong order, what was there
    // before) stays and keeps the focus.
    bool checkSpacing(int comboId, const plat::CString& candidate, bool fromList);
    // Whether the shape chosen now puts the connecting line beside the text.
    virtual bool shapeBeside() const = 0;
    // Takes an accepted spacing entry of `box` into the data `own` and shows it.
    virtual void acceptSpacing(lib16::comboEditBox& box, plat::CString& own, const plat::CString& candidate,
                               double value, bool fromList) = 0;
    // Shows colour item `item` (-1: none chosen) in the swatch; the colour it gives the leader.
    int chooseColour(int item, int pickedColour);
    // Puts the focus back into a refused entry.
    void refocus(plat::CWnd& control);
    bool refocusing = false;
};

} // namespace zovov
