#include "modules/zovov/descriptions/sd1_dlg.h"

#include "Library16/settings/ini_store2.h"
#include "common/export2d.h"
#include "common/ini_store.h"
#include "modules/zovov/descriptions/leader_dialogs.h"
#include "modules/zovov/descriptions/leader_previews.h"
#include "modules/zovov/shared/arrowheads.h"
#include "modules/zovov/shared/host_probe.h"
#include "modules/zovov/shared/zovov_app.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>

namespace zovov {

using namespace plat;
using namespace leader_dialogs;

namespace {

constexpr int sd1HelpTopic = 69;

bool sd1BesideShape(int shape) {
    return shape == 1 || shape == 2;
}

} // namespace

CSd1::CSd1(CWnd* parent) : CLeaderDialog(templateId, parent) {
    for (int i = 0; i < 4; ++i)
        shapeButtons[i].shape = i + 1;
}

CSd1::~CSd1() = default;

void CSd1::DoDataExchange(CDataExchange* dx) {
    CLeaderDialog::DoDataExchange(dx);
    DDX_Control(dx, idArrowPreview, arrowPreview);
    for (int i = 0; i < 4; ++i)
        DDX_Control(dx, idShape1 + i, shapeButtons[i]);
    DDX_Check(dx, idLengthByText, lengthByText);
    DDX_Text(dx, idWidth, widthText);
}

BOOL CSd1::OnInitDialog() {
    CDialog::OnInitDialog();
    SetModuleIcon(*this);
    const char* file = theApp().settingsPath;
    const char* suffix = leader_dialogs::ClassSuffix(sizeClass);
    fillCombos();

    if (suffix) {
        CString layer = ReadLayer(file, settingsSection, suffix, initialLayer, layerCombo);
        if (!CopyBounded(leader.layer, sizeof leader.layer, layer.c_str()))
            ReportCut(sizeof leader.layer - 1);
    }
    layerText = leader.layer;
    ShowLayer(layerCombo, layerText);

    // With nothing stored the CAD's own arrowhead, which needs no block in the drawing (an empty
    // choice would refuse every leader on first use).
    ClassSettings stored{{}, {}, lengthByText, leaderShape, colourIndex};
    ReadClassSettings(file, settingsSection, suffix, 4, stored);
    arrowName = stored.arrowName;
    arrowSizeText = stored.arrowSize;
    lengthByText = stored.lengthByText;
    leaderShape = stored.shape;
    colourIndex = stored.colourIndex;

    if (int i = ArrowIndexOfName(arrowName); i >= 0) {
        arrowPreview.arrowIndex = i;
        SetArrowIndex(i);
    }
    widthText = WidthText(text.width, units, scale);

    LoadSpacings(leaderShape);
    double first = NumberOr0(firstSpacingText), second = NumberOr0(secondSpacingText);
    for (Button& b : shapeButtons)
        b.Update(first, second, widthKnown() ? lengthByText : 0);

    shapeButtons[leaderShape - 1].selected = 1;
    sketchSelector = sd1BesideShape(leaderShape) ? 0 : 1;
    if (sd1BesideShape(leaderShape))
        MoveDown(*this, firstSpacingCombo, spacingComboShift);
    showShapeGroupControls();

    pickedColour = leader.colour;
    colour = static_cast<std::int16_t>(chooseColour(colourIndex, pickedColour));

    UpdateData(FALSE);
    colourCombo.SetCurSel(colourIndex);
    OnLengthByText();
    return TRUE;
}

void CSd1::showShapeGroupControls() {
    ShowShapeGroupControls(*this, secondSpacingCombo, sd1BesideShape(leaderShape), widthKnown(), lengthByText,
                           idLengthByText, idWidth);
}

void CSd1::SetArrowIndex(int index) {
    ChooseArrow(arrowCombo, index, leader, arrowName, arrowBlockName);
}

void CSd1::SelectShape(int shape) {
    if (shape < 1 || shape > 4 || !UpdateData(TRUE))
        return;
    SaveSpacings();
    LoadSpacings(shape);
    MarkShapeButton(*this, shapeButtons, shape, sd1BesideShape(leaderShape), sd1BesideShape(shape),
                    firstSpacingCombo, sketchSelector);
    leaderShape = shape;
    showShapeGroupControls();
    UpdateData(FALSE);
}

void CSd1::OnLengthByText() {
    UpdateData(TRUE);
    secondSpacingCombo.EnableWindow(sd1BesideShape(leaderShape) || !lengthByText || !widthKnown());
    if (!sd1BesideShape(leaderShape))
        UpdateShapePreviews();
    UpdateData(FALSE);
}

void CSd1::UpdateShapePreviews() {
    double first = NumberOr0(firstSpacingText), second = NumberOr0(secondSpacingText);
    for (int i : {2, 3}) {
        shapeButtons[i].Update(first, second, widthKnown() ? lengthByText : 0);
        shapeButtons[i].ShowWindow(SW_HIDE);
        shapeButtons[i].ShowWindow(SW_SHOW);
    }
}

void CSd1::OnColourSelected() {
    int index = colourCombo.GetCurSel();
    if (index < 0)
        return;
    colourIndex = index;
    colour = static_cast<std::int16_t>(chooseColour(index, pickedColour));
    swatch.Invalidate();
}

void CSd1::OnArrowSelected() {
    int index = arrowCombo.GetCurSel();
    arrowPreview.arrowIndex = index;
    SetArrowIndex(index);
    Invalidate();
}

bool CSd1::shapeBeside() const {
    return sd1BesideShape(leaderShape);
}

void CSd1::acceptSpacing(lib16::comboEditBox& box, CString& own, const CString& candidate, double value,
                         bool fromList) {
    CString accepted = candidate;
    if (fromList) {
        std::replace(accepted.begin(), accepted.end(), '.', ',');
        box.SetDouble(value, true);
    } else {
        accepted = NumberText(value, 1);
    }
    own = accepted;
    UpdateData(FALSE);
}

void CSd1::SaveSpacings() {
    leader_dialogs::SaveSpacings(theApp().settingsPath, settingsSection, DimKey(1, sizeClass, leaderShape),
                                 DimKey(2, sizeClass, leaderShape), firstSpacingCombo, secondSpacingCombo,
                                 firstSpacingText, secondSpacingText);
}

void CSd1::LoadSpacings(int shape) {
    leader_dialogs::LoadSpacings(theApp().settingsPath, settingsSection, DimKey(1, sizeClass, shape),
                                 DimKey(2, sizeClass, shape), firstSpacingCombo, secondSpacingCombo,
                                 firstSpacingText, secondSpacingText);
}

void CSd1::OnOK() {
    if (!entriesRead() || !arrowBlockProvided(arrowBlockName) || !UpdateData(TRUE))
        return;
    CString layer;
    int code = 0;
    if (!layerCombo.GetCurrent(&layer, &code)) {
        layerCombo.SetFocus();
        return;
    }
    const bool current = code == lib16::comboLayerKeys::currentCode;
    if (current)
        layer = currentLayerText;
    const char* file = theApp().settingsPath;
    const char* suffix = leader_dialogs::ClassSuffix(sizeClass);
    plat::ini::Batch batch(file); // the class's settings in one replace
    WriteLayer(file, settingsSection, suffix, layer, layerCombo);
    SetLeaderLayer(leader, layer, current);
    WriteClassSettings(file, settingsSection, suffix,
                       ClassSettings{arrowName, arrowSizeText, lengthByText, leaderShape, colourIndex});
    SaveSpacings();
    batch.commit();
    firstSpacing = NumberOr0(firstSpacingText);
    secondSpacing = NumberOr0(secondSpacingText);
    Layout();
    arrowSize = ArrowSizeInDrawing(arrowSizeText, scale, units);
    UpdateData(FALSE);
    EndDialog(IDOK);
}

void CSd1::OnHelp() {
    OpenHelp(sd1HelpTopic, false); // the help library stays loaded
}

void CSd1::OnPaint() {
    Default();
    CWnd* frame = GetDlgItem(idSketchFrame);
    CDC* dc = currentPaintDC();
    if (!frame || !dc)
        return;
    RECT box;
    frame->GetWindowRect(&box);
    ScreenToClient(&box);
    dc->SetBkMode(TRANSPARENT);
    paintSpacingSketch(*dc, box, sketchSelector, true);
}

} // namespace zovov
