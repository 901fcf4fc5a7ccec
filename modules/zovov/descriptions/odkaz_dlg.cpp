#include "modules/zovov/descriptions/odkaz_dlg.h"

#include "Library16/settings/ini_store2.h"
#include "common/export2d.h"
#include "common/ini_store.h"
#include "modules/zovov/descriptions/leader_dialogs.h"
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

constexpr int helpTopic = 68;

// Shapes 1, 2, 5, 6 put the connecting line beside the text.
bool besideShape(int shape) {
    return shape == 1 || shape == 2 || shape == 5 || shape == 6;
}

} // namespace

COdkaz::COdkaz(CWnd* parent) : CLeaderDialog(IDD, parent), rows(new CTextRowList) {
    leader.Init();
    text.Init();
    settingsFile = theApp().settingsPath;
}

COdkaz::~COdkaz() {
    rows->Clear();
    delete rows;
    text.Release();
}

void COdkaz::SetLayer(const char* name) {
    if (!CopyBounded(layer, sizeof layer, name))
        ReportCut(sizeof layer - 1);
}

SingleLeaderOutput COdkaz::Output() const {
    // No colour chosen means by layer.
    return SingleLeaderOutput{&text, &leader, colourIndex < 0 ? 256 : colour, shape, arrowSize, rows};
}

bool COdkaz::WriteMText() const {
    return zovov::WriteMText(Output());
}

bool COdkaz::WriteLeader(std::uint64_t owner, const char* dimensionStyle) const {
    return zovov::WriteLeader(Output(), owner, arrowBlockName, dimensionStyle);
}

bool COdkaz::WriteUnderline() const {
    return zovov::WriteUnderline(Output());
}

void COdkaz::DoDataExchange(CDataExchange* dx) {
    CLeaderDialog::DoDataExchange(dx);
    DDX_Control(dx, idArrowPreview, arrowPreview);
    for (int i = 0; i < 8; ++i)
        DDX_Control(dx, shapeButtonIds[i], shapeButtons[i]);
    DDX_Check(dx, idLengthByText, lengthByText);
    DDX_Text(dx, idWidth, widthText);
}

BOOL COdkaz::OnInitDialog() {
    CDialog::OnInitDialog();
    SetModuleIcon(*this);
    for (int i = 0; i < 8; ++i)
        shapeButtons[i].shape = i + 1;
    fillCombos();

    const std::string file = knownSettingsFile();
    const char* section = settingsSection.c_str();
    const char* suffix = settingsKnown() ? leader_dialogs::ClassSuffix(sizeClass) : nullptr;
    CString initialLayer;
    if (suffix)
        initialLayer = ReadLayer(file, section, suffix, layer, layerCombo);
    else if (sizeClass < 1 || sizeClass > 3)
        initialLayer = text.layer;
    else
        initialLayer = layer;
    layerText = initialLayer;
    ShowLayer(layerCombo, layerText);

    // With nothing stored the CAD's own arrowhead, which needs no block in the drawing (an empty
    // choice would refuse every leader on first use).
    ClassSettings stored{{}, {}, lengthByText, shape, colourIndex};
    ReadClassSettings(file, section, suffix, 8, stored);
    arrowName = stored.arrowName;
    arrowSizeText = stored.arrowSize;
    lengthByText = stored.lengthByText;
    shape = stored.shape;
    colourIndex = stored.colourIndex;

    arrowBlockName[0] = 0;
    if (int i = ArrowIndexOfName(arrowName); i >= 0) {
        arrowPreview.arrowIndex = i;
        SetArrowIndex(i);
    }
    widthText = WidthText(text.width, units, scale);

    LoadSpacings(shape);
    for (OButton& b : shapeButtons)
        b.SetLengthByText(widthKnown() ? lengthByText : 0);

    shapeButtons[shape - 1].selected = 1;
    sketchSelector = besideShape(shape) ? 0 : 1;
    if (besideShape(shape))
        MoveDown(*this, firstSpacingCombo, spacingComboShift);
    showShapeGroupControls();

    pickedColour = leader.colour;
    colour = chooseColour(colourIndex, pickedColour);

    UpdateData(FALSE);
    colourCombo.SetCurSel(colourIndex);
    OnLengthByText();
    return TRUE;
}

void COdkaz::showShapeGroupControls() {
    ShowShapeGroupControls(*this, secondSpacingCombo, besideShape(shape), widthKnown(), lengthByText,
                           idLengthByText, idWidth);
}

void COdkaz::SetArrowIndex(int index) {
    ChooseArrow(arrowCombo, index, leader, arrowName, arrowBlockName);
}

void COdkaz::SelectShape(int newShape) {
    if (newShape < 1 || newShape > 8 || !UpdateData(TRUE))
        return;
    SaveSpacings();
    LoadSpacings(newShape);
    MarkShapeButton(*this, shapeButtons, newShape, besideShape(shape), besideShape(newShape),
                    firstSpacingCombo, sketchSelector);
    shape = newShape;
    showShapeGroupControls();
    UpdateData(FALSE);
}

void COdkaz::updateUnderPreviews() {
    for (int s : {3, 4, 7, 8}) {
        OButton& b = shapeButtons[s - 1];
        b.SetLengthByText(widthKnown() ? lengthByText : 0);
        b.ShowWindow(SW_HIDE);
        b.ShowWindow(SW_SHOW);
    }
}

void COdkaz::OnLengthByText() {
    lengthByText = IsDlgButtonChecked(idLengthByText) ? 1 : 0;
    secondSpacingCombo.EnableWindow(besideShape(shape) || !lengthByText || !widthKnown());
    if (!besideShape(shape))
        updateUnderPreviews();
}

void COdkaz::OnColourSelected() {
    int index = colourCombo.GetCurSel();
    if (index < 0)
        return;
    colourIndex = index;
    colour = chooseColour(index, pickedColour);
    Invalidate();
}

void COdkaz::OnArrowSelected() {
    int index = arrowCombo.GetCurSel();
    arrowPreview.arrowIndex = index;
    SetArrowIndex(index);
    arrowPreview.Invalidate();
}

bool COdkaz::shapeBeside() const {
    return besideShape(shape);
}

void COdkaz::acceptSpacing(lib16::comboEditBox& box, CString& own, const CString&, double value, bool) {
    // Shown as the combo shows every value: one decimal, decimal comma.
    own = NumberText(value, 1);
    UpdateData(FALSE);
    box.SetDouble(value, true);
}

void COdkaz::SaveSpacings() {
    leader_dialogs::SaveSpacings(knownSettingsFile(), settingsSection.c_str(), DimKey(1, sizeClass, shape),
                                 DimKey(2, sizeClass, shape), firstSpacingCombo, secondSpacingCombo,
                                 firstSpacingText, secondSpacingText);
}

void COdkaz::LoadSpacings(int forShape) {
    leader_dialogs::LoadSpacings(knownSettingsFile(), settingsSection.c_str(), DimKey(1, sizeClass, forShape),
                                 DimKey(2, sizeClass, forShape), firstSpacingCombo, secondSpacingCombo,
                                 firstSpacingText, secondSpacingText);
}

void COdkaz::layout(LeaderLayoutKind kind) {
    LeaderLayoutInput in{&text, &leader, rows,  firstSpacing, secondSpacing,
                         scale, units,   shape, lengthByText, vxmodule::hostTable()};
    LayoutLeader(in, kind);
    lengthByText = in.lengthByText;
}

void COdkaz::LayoutLeft() {
    layout(LeaderLayoutKind::left);
}

void COdkaz::LayoutRight() {
    layout(LeaderLayoutKind::right);
}

void COdkaz::LayoutCentre() {
    layout(LeaderLayoutKind::centre);
}

void COdkaz::OnOK() {
    if (!entriesRead() || !arrowBlockProvided(arrowBlockName) || !UpdateData(TRUE))
        return;
    CString layerName;
    int code = 0;
    if (!layerCombo.GetCurrent(&layerName, &code)) {
        layerCombo.SetFocus();
        return;
    }
    const bool current = code == lib16::comboLayerKeys::currentCode;
    if (current)
        layerName = currentLayerText;
    const std::string file = knownSettingsFile();
    const char* section = settingsSection.c_str();
    const char* suffix = settingsKnown() ? leader_dialogs::ClassSuffix(sizeClass) : nullptr;
    plat::ini::Batch batch(file); // the class's settings in one replace
    WriteLayer(file, section, suffix, layerName, layerCombo);
    SetLeaderLayer(leader, layerName, current);
    WriteClassSettings(file, section, suffix,
                       ClassSettings{arrowName, arrowSizeText, lengthByText, shape, colourIndex});
    SaveSpacings();
    batch.commit();
    firstSpacing = NumberOr0(firstSpacingText);
    secondSpacing = NumberOr0(secondSpacingText);
    LeaderLayoutKind kind;
    if (LayoutKindOfAttachment(text.attachment, kind))
        layout(kind);
    if (colourIndex < 0)
        colour = 256;
    arrowSize = ArrowSizeInDrawing(arrowSizeText, scale, units);
    UpdateData(FALSE);
    EndDialog(IDOK);
}

void COdkaz::OnPaint() {
    Default();
    CWnd* frame = GetDlgItem(idSketch);
    CDC* dc = currentPaintDC();
    if (!frame || !dc)
        return;
    RECT box;
    frame->GetWindowRect(&box);
    ScreenToClient(&box);
    dc->SetBkMode(TRANSPARENT);
    paintSpacingSketch(*dc, box, sketchSelector);
}

void COdkaz::OnHelp() {
    OpenHelp(helpTopic, true);
}

} // namespace zovov
