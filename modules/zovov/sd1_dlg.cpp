/*
 * Runs a leader dialog with four shapes, leaving the rules and the settings file work largely to
 * the helpers in leader_dialogs. OnInitDialog loads the choices of the current size class into the
 * members and shows them; the handlers called from OnCommand and PreTranslateMessage check entries
 * and update members and previews. OnOK saves everything, converts the spacings to numbers, calls
 * Layout and ends the dialog. leaderShape ties the parts together: it selects the keys the
 * spacings are stored under, the rules they are checked by and the controls that are shown.
 */
#include "modules/zovov/sd1_dlg.h"

#include "Library16/settings/ini_store2.h"
#include "dxf/export2d.h"
#include "host/ini_store.h"
#include "modules/zovov/arrowheads.h"
#include "modules/zovov/host_probe.h"
#include "modules/zovov/leader_dialogs.h"
#include "modules/zovov/leader_previews.h"
#include "modules/zovov/zovov_app.h"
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

constexpr int helpTopic = 69;

// Shapes 1 and 2 form one group, 3 and 4 the other. The group sets the place of the first spacing
// combo, the sketch, and the rules passed to SpacingProblem.
bool besideShape(int shape) {
    return shape == 1 || shape == 2;
}

} // namespace

CSd1::CSd1(CWnd* parent)
    : CDialog(templateId, parent), layerCombo(50, 0x176, 0x63), arrowSizeEdit(0), firstSpacingCombo(20),
      secondSpacingCombo(20) {
    // Shapes count from 1 and the array from 0, so shape n is shapeButtons[n - 1] throughout.
    for (int i = 0; i < 4; ++i)
        shapeButtons[i].shape = i + 1;
    for (lib16::comboEditBox* box : {&firstSpacingCombo, &secondSpacingCombo}) {
        box->SetType(2);
        box->SetRange(0.01, 1000);
        box->SetDecimals(1, true);
    }
}

CSd1::~CSd1() = default;

void CSd1::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, idLayer, layerCombo);
    DDX_Control(dx, idSwatch, swatch);
    DDX_Control(dx, idColour, colourCombo);
    DDX_Control(dx, idArrowhead, arrowCombo);
    DDX_Control(dx, idArrowPreview, arrowPreview);
    DDX_Control(dx, idArrowSize, arrowSizeEdit);
    // Relies on the four shape buttons having consecutive control ids from idShape1 on.
    for (int i = 0; i < 4; ++i)
        DDX_Control(dx, idShape1 + i, shapeButtons[i]);
    DDX_Control(dx, idFirstSpacing, firstSpacingCombo);
    DDX_Control(dx, idSecondSpacing, secondSpacingCombo);
    DDX_Check(dx, idLengthByText, lengthByText);
    DDX_Text(dx, idFirstSpacing, firstSpacingText);
    DDX_Text(dx, idSecondSpacing, secondSpacingText);
    DDX_CBIndex(dx, idColour, colourIndex);
    DDX_CBString(dx, idArrowhead, arrowName);
    DDX_Text(dx, idMessage, messageLine);
    DDX_Text(dx, idArrowSize, arrowSizeText);
    DDX_Text(dx, idWidth, widthText);
}

BOOL CSd1::OnInitDialog() {
    // Connects the control members to their windows; the lists below can't be filled before that.
    CDialog::OnInitDialog();
    const char* file = theApp().settingsPath;
    const char* suffix = ClassSuffix(sizeClass);
    for (const char* name : colourNames)
        colourCombo.AddString(name);
    for (int i = 0; i < arrowheadCount; ++i)
        arrowCombo.AddString(ArrowComboText(i));

    // Without a class suffix leader.layer keeps what it held before the dialog opened.
    if (suffix) {
        CString layer = ReadLayer(file, settingsSection, suffix, initialLayer, layerCombo);
        if (!CopyBounded(leader.layer, sizeof leader.layer, layer.c_str()))
            ReportCut(sizeof leader.layer - 1);
    }
    // Shown from leader.layer rather than from the text read, so a name that had to be cut appears
    // as it will be used.
    layerText = leader.layer;
    ShowLayer(layerCombo, layerText);

    // With nothing stored the CAD's own arrowhead, which needs no block in the drawing (an empty
    // choice would refuse every leader on first use).
    ClassSettings stored{{}, {}, lengthByText, leaderShape, colourIndex};
    // The 4 is the number of shapes. leaderShape indexes shapeButtons below, so it has to be
    // within 1 to 4 from here on.
    ReadClassSettings(file, settingsSection, suffix, 4, stored);
    arrowName = stored.arrowName;
    arrowSizeText = stored.arrowSize;
    lengthByText = stored.lengthByText;
    leaderShape = stored.shape;
    colourIndex = stored.colourIndex;

    // A name that is not in the list gives a negative index; the preview and the block name are
    // then left alone.
    if (int i = ArrowIndexOfName(arrowName); i >= 0) {
        arrowPreview.arrowIndex = i;
        SetArrowIndex(i);
    }
    widthText = WidthText(text.width, units, scale);

    // Needs the final leaderShape for its keys, and has to come before the previews, which are
    // drawn from the two texts it loads.
    LoadSpacings(leaderShape);
    double first = NumberOr0(firstSpacingText), second = NumberOr0(secondSpacingText);
    for (Button& b : shapeButtons)
        b.Update(first, second, widthKnown() ? lengthByText : 0);

    shapeButtons[leaderShape - 1].selected = 1;
    sketchSelector = besideShape(leaderShape) ? 0 : 1;
    // The combo starts in the place for shapes 3 and 4. SelectShape moves it by the same distance
    // either way, so it is shifted here just once.
    if (besideShape(leaderShape))
        MoveDown(*this, firstSpacingCombo, spacingComboShift);
    showShapeGroupControls();

    // Kept apart from colour, so that the leader's own colour can be chosen again after another
    // one.
    pickedColour = leader.colour;
    ColourChoice choice = ColourOfItem(colourIndex, pickedColour);
    colour = static_cast<std::int16_t>(choice.colour);
    swatch.colourIndex = choice.swatch;

    // Must come before OnLengthByText, which starts by copying the controls into the members and
    // would overwrite the loaded values with those of unfilled controls.
    UpdateData(FALSE);
    colourCombo.SetCurSel(colourIndex);
    OnLengthByText();
    return TRUE;
}

void CSd1::showShapeGroupControls() {
    ShowShapeGroupControls(*this, secondSpacingCombo, besideShape(leaderShape), widthKnown(), lengthByText,
                           idLengthByText, idWidth);
}

void CSd1::SetArrowIndex(int index) {
    ChooseArrow(arrowCombo, index, leader, arrowName, arrowBlockName);
}

// Changes the shape in a fixed order: read the controls, save under the old shape, load the new
// one, and only then set leaderShape. SaveSpacings builds its keys from leaderShape, so setting it
// earlier would store the old spacings under the new shape.
void CSd1::SelectShape(int shape) {
    if (shape < 1 || shape > 4 || !UpdateData(TRUE))
        return;
    SaveSpacings();
    LoadSpacings(shape);
    for (Button& b : shapeButtons) {
        b.selected = 0;
        b.Invalidate();
    }
    // Only a change of group moves the combo: from 2 to 3 it goes up by spacingComboShift, from 3
    // to 2 down, and from 1 to 2 it stays.
    if (besideShape(shape) != besideShape(leaderShape)) {
        MoveDown(*this, firstSpacingCombo, besideShape(shape) ? spacingComboShift : -spacingComboShift);
        sketchSelector = besideShape(shape) ? 0 : 1;
        Invalidate();
    }
    shapeButtons[shape - 1].selected = 1;
    leaderShape = shape;
    showShapeGroupControls();
    UpdateData(FALSE);
}

void CSd1::OnLengthByText() {
    // Brings in the check box together with the spacing texts, which the previews below are drawn
    // from.
    UpdateData(TRUE);
    secondSpacingCombo.EnableWindow(besideShape(leaderShape) || !lengthByText || !widthKnown());
    if (!besideShape(leaderShape))
        UpdateShapePreviews();
    UpdateData(FALSE);
}

// Indexes 2 and 3 are shapes 3 and 4, the ones not beside the text. Hiding and showing each button
// makes it draw itself with the new values.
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
    // With nothing selected the previous colour stays.
    if (index < 0)
        return;
    colourIndex = index;
    ColourChoice choice = ColourOfItem(index, pickedColour);
    colour = static_cast<std::int16_t>(choice.colour);
    swatch.colourIndex = choice.swatch;
    swatch.Invalidate();
}

void CSd1::OnArrowSelected() {
    int index = arrowCombo.GetCurSel();
    arrowPreview.arrowIndex = index;
    SetArrowIndex(index);
    Invalidate();
}

void CSd1::OnArrowSizeKillFocus() {
    // Returning the focus to a refused field makes another field lose it, and that loss must not
    // start a check of its own.
    if (focusGoingBack)
        return;
    if (!CheckArrowSizeEntry(*this, idArrowSize, idMessage))
        focusBack(arrowSizeEdit);
}

// Checks a typed or listed spacing and returns whether it was accepted. Candidate is passed
// separately because UpdateData(TRUE) reads the edit field, which may still show the old text
// after a choice from the list.
bool CSd1::checkSpacing(int comboId, const CString& candidate, bool fromList) {
    const bool first = comboId == idFirstSpacing;
    lib16::comboEditBox& box = first ? firstSpacingCombo : secondSpacingCombo;
    // What the data held before this entry: restored when the entry is refused.
    CString previous = first ? firstSpacingText : secondSpacingText;
    UpdateData(TRUE);
    CString& own = first ? firstSpacingText : secondSpacingText;
    const CString& other = first ? secondSpacingText : firstSpacingText;
    double value = NumberOr0(candidate);
    bool restore = false;
    // 0 means the value is accepted. When restore is set, the message quotes the other spacing and
    // the box returns to its previous text; otherwise the refused entry stays for correction.
    if (int message = SpacingProblem(besideShape(leaderShape), first, value, NumberOr0(other), restore)) {
        messageLine = SpacingMessage(message, restore ? other : CString());
        own = restore ? previous : candidate;
        UpdateData(FALSE);
        focusBack(box);
        return false;
    }
    messageLine.clear();
    CString accepted = candidate;
    // The two sources are written differently: a listed "12.5" becomes "12,5" and also sets the
    // box's number, while a typed "12,5" becomes "12.5" before FormatDecimals brings it to one
    // decimal.
    if (fromList) {
        std::replace(accepted.begin(), accepted.end(), '.', ',');
        box.SetDouble(value, true);
    } else {
        std::replace(accepted.begin(), accepted.end(), ',', '.');
        FormatDecimals(accepted, 1);
    }
    own = accepted;
    UpdateData(FALSE);
    return true;
}

void CSd1::focusBack(CWnd& control) {
    // The control that was taking the focus loses it again: that is no entry to check.
    focusGoingBack = true;
    GotoDlgCtrl(&control);
    // Cleared as soon as the focus has moved, or later entries would go unchecked.
    focusGoingBack = false;
}

void CSd1::ValidateFirstSpacing() {
    if (focusGoingBack)
        return;
    CString typed;
    firstSpacingCombo.GetWindowText(typed);
    checkSpacing(idFirstSpacing, typed, false);
}

void CSd1::ValidateSecondSpacing() {
    if (focusGoingBack)
        return;
    CString typed;
    secondSpacingCombo.GetWindowText(typed);
    checkSpacing(idSecondSpacing, typed, false);
}

void CSd1::OnFirstSpacingSelected() {
    int index = firstSpacingCombo.GetCurSel();
    if (index < 0)
        return;
    // Taken from the list, since the edit field need not have changed yet.
    CString item;
    firstSpacingCombo.GetLBText(index, item);
    checkSpacing(idFirstSpacing, item, true);
}

void CSd1::OnSecondSpacingSelected() {
    int index = secondSpacingCombo.GetCurSel();
    if (index < 0)
        return;
    CString item;
    secondSpacingCombo.GetLBText(index, item);
    checkSpacing(idSecondSpacing, item, true);
}

void CSd1::SaveSpacings() {
    // Uses the shape still in force, whereas LoadSpacings is told which shape to read; SelectShape
    // depends on this difference.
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
    if (!UpdateData(TRUE))
        return;
    CString layer;
    int code = 0;
    // An unusable layer keeps the dialog open and puts the focus on the layer box, with nothing
    // saved yet.
    if (!layerCombo.GetCurrent(&layer, &code)) {
        layerCombo.SetFocus();
        return;
    }
    const bool current = code == lib16::comboLayerKeys::currentCode;
    // The settings get the marker instead of a name, and the flag tells SetLeaderLayer that the
    // text is no real layer name.
    if (current)
        layer = currentLayerText;
    const char* file = theApp().settingsPath;
    const char* suffix = ClassSuffix(sizeClass);
    WriteLayer(file, settingsSection, suffix, layer, layerCombo);
    SetLeaderLayer(leader, layer, current);
    WriteClassSettings(file, settingsSection, suffix,
                       ClassSettings{arrowName, arrowSizeText, lengthByText, leaderShape, colourIndex});
    SaveSpacings();
    // Layout takes no arguments, so the numbers have to be in the members before it is called.
    firstSpacing = NumberOr0(firstSpacingText);
    secondSpacing = NumberOr0(secondSpacingText);
    Layout();
    arrowSize = ArrowSizeInDrawing(arrowSizeText, scale, units);
    UpdateData(FALSE);
    EndDialog(IDOK);
}

// The checks on losing the focus need no guard here, because the handlers test focusGoingBack
// themselves. Only the help button ends here; other commands continue to the base class.
BOOL CSd1::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case idColour:
        if (code == CBN_SELENDOK)
            OnColourSelected();
        break;
    case idArrowhead:
        if (code == CBN_SELENDOK)
            OnArrowSelected();
        break;
    case idArrowSize:
        if (code == EN_KILLFOCUS)
            OnArrowSizeKillFocus();
        break;
    case idFirstSpacing:
        if (code == CBN_KILLFOCUS)
            ValidateFirstSpacing();
        else if (code == CBN_SELENDOK)
            OnFirstSpacingSelected();
        break;
    case idSecondSpacing:
        if (code == CBN_KILLFOCUS)
            ValidateSecondSpacing();
        else if (code == CBN_SELENDOK)
            OnSecondSpacingSelected();
        break;
    case idLengthByText:
        if (code == BN_CLICKED)
            OnLengthByText();
        break;
    case idHelp:
        if (code == BN_CLICKED) {
            OnHelp();
            return TRUE;
        }
        break;
    default:
        break;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CSd1::PreTranslateMessage(MSG* msg) {
    // Return in the arrow size or a combo checks that entry; it never closes the dialog.
    if (msg->message == lib16::WM_EDIT_RETURN && msg->hwnd == arrowSizeEdit.m_hWnd) {
        OnArrowSizeKillFocus();
        // Selects the whole entry, so that typing again replaces it.
        arrowSizeEdit.SetSel(0, -1);
        return TRUE;
    }
    // lParam names the control that sent the message; a null one is ruled out so that it can't
    // match a control without a window.
    if (msg->message == WM_USER) {
        HWND from = static_cast<HWND>(msg->lParam);
        if (from && from == arrowSizeEdit.m_hWnd) {
            OnArrowSizeKillFocus();
            arrowSizeEdit.SetSel(0, -1);
            return TRUE;
        }
        if (from && from == firstSpacingCombo.m_hWnd) {
            ValidateFirstSpacing();
            firstSpacingCombo.SetEditSel(0, -1);
            return TRUE;
        }
        if (from && from == secondSpacingCombo.m_hWnd) {
            ValidateSecondSpacing();
            secondSpacingCombo.SetEditSel(0, -1);
            return TRUE;
        }
        // Neither list has a typed entry to check, so the message is simply consumed.
        if (from && (from == arrowCombo.m_hWnd || from == colourCombo.m_hWnd))
            return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CSd1::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The host's probe is answered before the base class sees the message.
    if (message == hostProbeMessage)
        return onHostProbe(wParam, lParam);
    return CDialog::WindowProc(message, wParam, lParam);
}

void CSd1::OnHelp() {
    OpenHelp(helpTopic, false); // the help library stays loaded
}

void CSd1::OnPaint() {
    // Default painting runs first, so the sketch is drawn over it and not under it.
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
