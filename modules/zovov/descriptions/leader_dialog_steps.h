#pragma once
// The steps both leader dialogs take alike over their own state: the
// single-leader dialog (odkaz_dlg.h) and the combined one (sd1_dlg.h) derive
// from CLeaderDialogSteps<themselves>. What differs stays in the dialog: its
// template, its shapes and their previews, where its settings go, how it
// lays the text out on OK, which repaint follows a choice.
//
// The dialog D gives:
//   shapeCount, shapeButtonIds[shapeCount], idWidth, idSketch, beside(shape)
//     (the connecting line beside the text), sketchLineToEachParagraph;
//   leaderShape, lengthByText, sketchSelector, pickedColour, colour,
//     arrowBlockName, arrowSize, firstSpacing, secondSpacing, units, scale,
//     sizeClass, text, leader, arrowPreview, shapeButtons;
//   handPreview(button, flag): the length-by-text flag to one shape preview;
//   settingsFileName() ("" when not known), settingsSectionName().
// Single-threaded, like the dialogs.

#include "modules/zovov/descriptions/leader_dialogs.h"
#include "modules/zovov/descriptions/leader_previews.h"
#include "platform/ini/profile.h"

#include <string>
#include <string_view>

namespace zovov {

template <class D> class CLeaderDialogSteps : public CLeaderDialog {
  public:
    using CLeaderDialog::CLeaderDialog;

    void DoDataExchange(plat::CDataExchange* dx) override {
        CLeaderDialog::DoDataExchange(dx);
        plat::DDX_Control(dx, idArrowPreview, self().arrowPreview);
        for (int i = 0; i < D::shapeCount; ++i)
            plat::DDX_Control(dx, D::shapeButtonIds[i], self().shapeButtons[static_cast<size_t>(i)]);
        plat::DDX_Check(dx, idLengthByText, self().lengthByText);
        plat::DDX_Text(dx, D::idWidth, widthText);
    }

    // Selects `index` in the arrowhead combo and sets the arrow block name
    // from it; outside 0-18 only the selection is cleared.
    void SetArrowIndex(int index) override {
        leader_dialogs::ChooseArrow(arrowCombo, index, self().leader, arrowName, self().arrowBlockName);
    }

    // A click on a shape preview: the spacings of the shape left are stored,
    // those of the new one loaded, the shape group's controls follow.
    void SelectShape(int shape) override {
        if (shape < 1 || shape > D::shapeCount || !UpdateData(plat::TRUE))
            return;
        SaveSpacings();
        LoadSpacings(shape);
        leader_dialogs::MarkShapeButton(*this, self().shapeButtons, shape, D::beside(self().leaderShape),
                                        D::beside(shape), firstSpacingCombo, self().sketchSelector);
        self().leaderShape = shape;
        showShapeGroupControls();
        UpdateData(plat::FALSE);
    }

    // The two spacings of the current shape (keys "DIM1/2_<class>_<shape>").
    void SaveSpacings() {
        const int shape = self().leaderShape, sizeClass = self().sizeClass;
        leader_dialogs::SaveSpacings(self().settingsFileName(), self().settingsSectionName(),
                                     leader_dialogs::DimKey(1, sizeClass, shape),
                                     leader_dialogs::DimKey(2, sizeClass, shape), firstSpacingCombo,
                                     secondSpacingCombo, firstSpacingText, secondSpacingText);
    }
    void LoadSpacings(int shape) {
        const int sizeClass = self().sizeClass;
        leader_dialogs::LoadSpacings(self().settingsFileName(), self().settingsSectionName(),
                                     leader_dialogs::DimKey(1, sizeClass, shape),
                                     leader_dialogs::DimKey(2, sizeClass, shape), firstSpacingCombo,
                                     secondSpacingCombo, firstSpacingText, secondSpacingText);
    }

    // The spacing sketch of the shape group in its group box.
    void OnPaint() override {
        Default();
        plat::CWnd* frame = GetDlgItem(D::idSketch);
        plat::CDC* dc = plat::currentPaintDC();
        if (!frame || !dc)
            return;
        plat::RECT box;
        frame->GetWindowRect(&box);
        ScreenToClient(&box);
        dc->SetBkMode(plat::TRANSPARENT);
        paintSpacingSketch(*dc, box, self().sketchSelector, D::sketchLineToEachParagraph);
    }

  protected:
    bool shapeBeside() const override { return D::beside(self().leaderShape); }
    bool widthKnown() const { return self().text.width != 0; }

    // OnInitDialog's steps once the layer is shown: the class's arrowhead,
    // arrow size, length-by-text flag, shape and colour read (suffix null:
    // no class keys), the width, the spacings, the previews, the shape
    // group's controls and the colour shown.
    void showClassChoices(std::string_view file, const char* section, const char* suffix) {
        D& d = self();
        // With nothing stored the CAD's own arrowhead, which needs no block in the drawing (an empty
        // choice would refuse every leader on first use).
        leader_dialogs::ClassSettings stored{{}, {}, d.lengthByText, d.leaderShape, colourIndex};
        leader_dialogs::ReadClassSettings(file, section, suffix, D::shapeCount, stored);
        arrowName = stored.arrowName;
        arrowSizeText = stored.arrowSize;
        d.lengthByText = stored.lengthByText;
        d.leaderShape = stored.shape;
        colourIndex = stored.colourIndex;

        d.arrowBlockName[0] = 0;
        if (int i = leader_dialogs::ArrowIndexOfName(arrowName); i >= 0) {
            d.arrowPreview.arrowIndex = i;
            SetArrowIndex(i);
        }
        widthText = leader_dialogs::WidthText(d.text.width, d.units, d.scale);

        LoadSpacings(d.leaderShape);
        handPreviews(false);

        d.shapeButtons[static_cast<size_t>(d.leaderShape - 1)].selected = 1;
        d.sketchSelector = D::beside(d.leaderShape) ? 0 : 1;
        if (D::beside(d.leaderShape))
            leader_dialogs::MoveDown(*this, firstSpacingCombo, leader_dialogs::spacingComboShift);
        showShapeGroupControls();

        d.pickedColour = d.leader.colour;
        d.colour = static_cast<decltype(D::colour)>(chooseColour(colourIndex, d.pickedColour));

        UpdateData(plat::FALSE);
        colourCombo.SetCurSel(colourIndex);
        d.OnLengthByText();
    }

    // OnOK's steps before the layout: the entries checked, the layer taken
    // from its combo, the class's choices and the spacings stored in one
    // replace of the settings file, the spacings taken. False when the
    // dialog stays open.
    bool storeClassChoices(std::string_view file, const char* section, const char* suffix) {
        D& d = self();
        if (!entriesRead() || !arrowBlockProvided(d.arrowBlockName) || !UpdateData(plat::TRUE))
            return false;
        plat::CString layer;
        int code = 0;
        if (!layerCombo.GetCurrent(&layer, &code)) {
            layerCombo.SetFocus();
            return false;
        }
        const bool current = code == lib16::comboLayerKeys::currentCode;
        if (current)
            layer = leader_dialogs::currentLayerText;
        plat::ini::Batch batch(file); // the class's settings in one replace
        leader_dialogs::WriteLayer(file, section, suffix, layer, layerCombo);
        leader_dialogs::SetLeaderLayer(d.leader, layer, current);
        leader_dialogs::WriteClassSettings(file, section, suffix,
                                           leader_dialogs::ClassSettings{arrowName, arrowSizeText,
                                                                         d.lengthByText, d.leaderShape,
                                                                         colourIndex});
        SaveSpacings();
        batch.commit();
        d.firstSpacing = leader_dialogs::NumberOr0(firstSpacingText);
        d.secondSpacing = leader_dialogs::NumberOr0(secondSpacingText);
        return true;
    }

    // OnOK's last steps after the layout: the arrow size in drawing units, the dialog ended.
    void endWithOk() {
        self().arrowSize = leader_dialogs::ArrowSizeInDrawing(arrowSizeText, self().scale, self().units);
        UpdateData(plat::FALSE);
        EndDialog(plat::IDOK);
    }

    // The length-by-text rule: the second spacing is enabled unless the text
    // gives the connecting line's length; the previews under the text get the flag.
    void applyLengthByText() {
        secondSpacingCombo.EnableWindow(shapeBeside() || !self().lengthByText || !widthKnown());
        if (!shapeBeside())
            handPreviews(true);
    }

    // Takes the colour combo's item; false when nothing is chosen.
    bool takeColour() {
        const int index = colourCombo.GetCurSel();
        if (index < 0)
            return false;
        colourIndex = index;
        self().colour = static_cast<decltype(D::colour)>(chooseColour(index, self().pickedColour));
        return true;
    }

    // Takes the arrowhead combo's item into the preview and the arrow block name.
    void takeArrow() {
        const int index = arrowCombo.GetCurSel();
        self().arrowPreview.arrowIndex = index;
        SetArrowIndex(index);
    }

    void showShapeGroupControls() {
        leader_dialogs::ShowShapeGroupControls(*this, secondSpacingCombo, shapeBeside(), widthKnown(),
                                               self().lengthByText, idLengthByText, D::idWidth);
    }

  private:
    D& self() { return static_cast<D&>(*this); }
    const D& self() const { return static_cast<const D&>(*this); }

    // Hands the length-by-text flag (0 while the text has no width) to the
    // shape previews: all of them, or those of the shapes under the text,
    // hidden and shown again to repaint.
    void handPreviews(bool underOnly) {
        for (int shape = 1; shape <= D::shapeCount; ++shape) {
            if (underOnly && D::beside(shape))
                continue;
            auto& button = self().shapeButtons[static_cast<size_t>(shape - 1)];
            self().handPreview(button, widthKnown() ? self().lengthByText : 0);
            if (underOnly) {
                button.ShowWindow(plat::SW_HIDE);
                button.ShowWindow(plat::SW_SHOW);
            }
        }
    }
};

} // namespace zovov
