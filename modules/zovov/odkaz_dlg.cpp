/*
 * Runs the dialog in which the user sets up a leader for a text: layer, colour, arrowhead, arrow
 * size, one of eight shapes and two spacings. OnInitDialog fills the members from the settings
 * file and then puts them into the controls, so text, leader, scale, units and sizeClass have to
 * be set before the dialog opens. OnCommand and PreTranslateMessage route the user's entries to
 * handlers that check them and keep members, controls and previews in step. OnOK stores the
 * choices, turns the spacing texts into numbers and lays the leader out; the Write functions then
 * pass the result on through Output.
 */
#include "modules/zovov/odkaz_dlg.h"

#include "Library16/settings/ini_store2.h"
#include "dxf/export2d.h"
#include "host/ini_store.h"
#include "modules/zovov/arrowheads.h"
#include "modules/zovov/host_probe.h"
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

namespace {

// OnOK stores this marker instead of a layer name when the current layer is chosen, so the next
// opening follows whatever layer is current then. OnInitDialog recognises it by comparing the
// stored text.
constexpr const char* currentLayerText = "*Aktuální*";
// Has to equal one of the ArrowComboText entries exactly, since OnInitDialog finds the arrowhead
// by comparing texts. The same text is written out once more there as the default of the per-class
// key, so change both together.
constexpr const char* defaultArrowhead = "Uzavř. vyplněné";
// Numbers for ZovovText. checkSpacing uses the texts of all but textWrongEntry as a printf format
// with one string argument, so such a text may hold at most one %s.
constexpr int textSpacingPositive = 7, textWrongEntry = 13, textOffsetPositive = 14, textLengthPositive = 15,
              textMustBeSmaller = 17, textMustBeGreater = 18;
// The position is the meaning, and it is what the settings file stores: 0 is the colour the leader
// came with, 1 is by layer, and from 2 on the colour number is the position less one. "Zelená" at
// position 4 gives colour 3. Inserting a name in the middle would change the meaning of stored
// choices.
const char* const colourNames[] = {"Nastavená",   "DleHlad", "Červená", "Žlutá", "Zelená",
                                   "Světlemodrá", "Modrá",   "Fialová", "Bílá"};
constexpr int colourCount = static_cast<int>(sizeof colourNames / sizeof colourNames[0]);
constexpr int spacingComboShift = 20; // pixels combo 1012 moves between the two shape groups
constexpr int helpTopic = 68;

// Shapes 1, 2, 5, 6 put the connecting line beside the text.
bool besideShape(int shape) {
    // The shape group decides three things: where combo 1012 stands, which sketch is drawn, and
    // whether checkSpacing demands that the first spacing be smaller than the second.
    return shape == 1 || shape == 2 || shape == 5 || shape == 6;
}

// A spacing or size text as the number it shows, with a decimal comma or
// point; false when it is none.
bool parseNumber(const CString& text, double& value) {
    // strtod gets a decimal point, so "2,5" reads as 2.5. This relies on a numeric locale whose
    // decimal sign is the point.
    CString dotted = text;
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    char* end = nullptr;
    // strtod sets errno only on failure, so a range error left over from an earlier call would
    // refuse a good number.
    errno = 0;
    double v = std::strtod(dotted.c_str(), &end);
    if (end == dotted.c_str() || errno == ERANGE)
        return false;
    // Spaces after the number are accepted, other text is not: "2,5 " gives 2.5, while "2,5 mm"
    // fails and leaves value untouched.
    while (*end == ' ')
        ++end;
    if (*end)
        return false;
    value = v;
    return true;
}

// Text that is no number counts as 0, which checkSpacing refuses for either spacing.
double numberOr0(const CString& text) {
    double v = 0;
    return parseNumber(text, v) ? v : 0.0;
}

// Rounds to one decimal, so 2.46 becomes "2,5".
CString withComma(double value) {
    char b[64];
    std::snprintf(b, sizeof b, "%.1f", value);
    CString text = b;
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// Returns null for a class outside 1 to 3. Callers take that as "no per-class settings" and skip
// both reading and writing them.
const char* classSuffix(int sizeClass) {
    switch (sizeClass) {
    case 1:
        return "S";
    case 2:
        return "M";
    case 3:
        return "L";
    default:
        return nullptr;
    }
}

CString readProfile(const std::string& file, const std::string& section, const char* key, const char* def) {
    char buffer[1024];
    ini::getString(file, section.c_str(), key, def, buffer, sizeof buffer);
    return buffer;
}

} // namespace

// The dialog owns rows: it is created here and freed in the destructor, so no other code may
// delete it.
COdkaz::COdkaz(CWnd* parent)
    : CDialog(IDD, parent), rows(new CTextRowList), layerCombo(50, 374, 99), arrowSizeEdit(0),
      firstSpacingCombo(20), secondSpacingCombo(20) {
    leader.Init();
    text.Init();
    settingsFile = theApp().settingsPath;
    for (lib16::comboEditBox* box : {&firstSpacingCombo, &secondSpacingCombo}) {
        box->SetType(2);
        box->SetRange(0.01, 1000);
        box->SetDecimals(1, true);
    }
}

COdkaz::~COdkaz() {
    rows->Clear();
    delete rows;
    text.Release();
}

// The name serves OnInitDialog as the default for the stored layer, so it has to be set before the
// dialog opens. A name that does not fit is reported with the length that does, one less than the
// array because of the closing zero.
void COdkaz::SetLayer(const char* name) {
    if (!CopyBounded(layer, sizeof layer, name))
        ReportCut(sizeof layer - 1);
}

// The result points at this object's own text, leader and rows, so it must not be used after the
// dialog object is gone.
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

// Each size class and shape has its own pair of spacings: the first spacing of class 2, shape 5 is
// stored under "DIM1_2_5". The shape is a parameter because SelectShape saves under the old one
// and loads under the new one.
CString COdkaz::dimKey(int which, int forShape) const {
    char key[40];
    std::snprintf(key, sizeof key, "DIM%d_%d_%d", which, sizeClass, forShape);
    return key;
}

// UpdateData runs this in both directions, TRUE copying the controls into the members and FALSE
// the members into the controls. A member changed in code is therefore lost if UpdateData(TRUE)
// comes before it has been shown.
void COdkaz::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, idLayer, layerCombo);
    DDX_Control(dx, idSwatch, swatch);
    DDX_Control(dx, idColour, colourCombo);
    DDX_Control(dx, idArrow, arrowCombo);
    DDX_Control(dx, idArrowPreview, arrowPreview);
    DDX_Control(dx, idArrowSize, arrowSizeEdit);
    for (int i = 0; i < 8; ++i)
        DDX_Control(dx, shapeButtonIds[i], shapeButtons[i]);
    DDX_Control(dx, idFirstSpacing, firstSpacingCombo);
    DDX_Control(dx, idSecondSpacing, secondSpacingCombo);
    DDX_Check(dx, idLengthByText, lengthByText);
    DDX_Text(dx, idFirstSpacing, firstSpacingText);
    DDX_Text(dx, idSecondSpacing, secondSpacingText);
    DDX_CBIndex(dx, idColour, colourIndex);
    DDX_CBString(dx, idArrow, arrowName);
    DDX_Text(dx, idMessage, message);
    DDX_Text(dx, idArrowSize, arrowSizeText);
    DDX_Text(dx, idWidth, widthText);
}

BOOL COdkaz::OnInitDialog() {
    // The base call comes first because it connects the control members through DoDataExchange;
    // the AddString calls below need live windows.
    CDialog::OnInitDialog();
    for (int i = 0; i < 8; ++i)
        shapeButtons[i].shape = i + 1;
    for (const char* name : colourNames)
        colourCombo.AddString(name);
    for (int i = 0; i < arrowheadCount; ++i)
        arrowCombo.AddString(ArrowComboText(i));

    const std::string& file = settingsFile;
    // A null suffix means that nothing is stored per class, either because no settings are known
    // or because the class is outside 1 to 3.
    const char* suffix = settingsKnown() ? classSuffix(sizeClass) : nullptr;
    // With nothing stored the CAD's own arrowhead, which needs no block in the drawing (an empty
    // choice would refuse every leader on first use).
    arrowName = settingsKnown() ? readProfile(file, settingsSection, "Akt", defaultArrowhead)
                                : CString(defaultArrowhead);
    CString initialLayer;
    if (suffix) {
        // For class 2 the layer is read from "LAYER_M" and its list of earlier layers from
        // "LAYER_M_HISTORY".
        std::string key = std::string("LAYER_") + suffix;
        initialLayer = readProfile(file, settingsSection, key.c_str(), layer);
        prf_store store;
        if (store.open(file.c_str(), settingsSection.c_str()))
            layerCombo.LoadHistory(store, (key + "_HISTORY").c_str(), false);
        // The class's own arrowhead replaces the general "Akt" value read above, which therefore
        // counts only when there is no suffix.
        arrowName = readProfile(file, settingsSection, (std::string("Akt_") + suffix + "1").c_str(),
                                "Uzavř. vyplněné");
    } else if (sizeClass < 1 || sizeClass > 3) {
        // Without a valid class the leader starts on the layer of the text itself; with a valid
        // class but no settings it starts on the one given to SetLayer.
        initialLayer = text.layer;
    } else {
        initialLayer = layer;
    }
    layerText = initialLayer;
    if (strcasecmp(layerText.c_str(), currentLayerText) == 0)
        layerCombo.SelectCurrentLayer();
    else
        layerCombo.SetText(layerText, false);

    // Cleared first, so that a name matching no arrowhead leaves the block name empty.
    arrowBlockName[0] = 0;
    for (int i = 0; i < arrowheadCount; ++i)
        if (arrowName == ArrowComboText(i)) {
            arrowPreview.arrowIndex = i;
            SetArrowIndex(i);
            break;
        }

    char width[64];
    // The width is shown in millimetres at drawing scale. With units 1, a width of 0.05 and scale
    // 1 it reads "50.00 (mm)"; with other units, a width of 250 and scale 10 it reads "25.00
    // (mm)". A scale of 0 would divide by zero, so it shows 0.00.
    double mtextWidth = units == 1 ? text.width * 1000 : text.width;
    std::snprintf(width, sizeof width, "%.2f (mm)", scale != 0 ? mtextWidth / scale : 0.0);
    widthText = width;

    // Unlike the arrowhead, the general size is the default for the class's own size below, so it
    // still counts for a class that has stored none.
    CString size = settingsKnown() ? readProfile(file, settingsSection, "Size", "2.5") : CString("2.5");
    arrowSizeText = size;
    if (suffix) {
        auto key = [&](const char* name) { return std::string(name) + "_" + suffix + "1"; };
        arrowSizeText = readProfile(file, settingsSection, key("Size").c_str(), size.c_str());
        // The key is spelled "Lenght" in OnOK as well; changing it in one place would lose the
        // stored choice.
        lengthByText = ini::getInt(file, settingsSection, key("Lenght"), 0);
        shape = ini::getInt(file, settingsSection, key("Picture"), 1);
        colourIndex = ini::getInt(file, settingsSection, key("Colour"), 0);
    }
    // The settings file is outside input: a shape or colour it cannot mean falls back.
    if (shape < 1 || shape > 8)
        shape = 1;
    // -1 is valid here and means that no colour is chosen; OnOK may have stored it.
    if (colourIndex < -1 || colourIndex >= colourCount)
        colourIndex = -1;

    // Follows the range check above, because the shape is part of the key the spacings are read
    // from.
    LoadSpacings(shape);
    for (OButton& b : shapeButtons)
        b.SetLengthByText(widthKnown() ? lengthByText : 0);

    shapeButtons[shape - 1].selected = 1;
    sketchSelector = besideShape(shape) ? 0 : 1;
    if (besideShape(shape)) {
        // The combo's starting place suits the shapes that are not beside the text, so a beside
        // shape moves it down once here. SelectShape later moves it relative to where it stands,
        // so the shift must be made exactly once per change of group. GetWindowRect gives screen
        // coordinates, while MoveWindow needs the dialog's own.
        RECT r;
        firstSpacingCombo.GetWindowRect(&r);
        ScreenToClient(&r);
        firstSpacingCombo.MoveWindow(r.left, r.top + spacingComboShift, r.right - r.left, r.bottom - r.top);
    }
    showShapeGroupControls();

    // Remembers the colour the leader came with, so that entry 0 can bring it back after another
    // colour has been tried.
    pickedColour = leader.colour;
    switch (colourIndex) {
    case 0:
        colour = pickedColour;
        swatch.colourIndex = pickedColour == 0 || pickedColour == 256 ? 0 : pickedColour;
        break;
    case -1: // nothing chosen: by layer
    case 1:
        colour = 256;
        swatch.colourIndex = 0;
        break;
    default:
        colour = colourIndex - 1;
        swatch.colourIndex = colourIndex - 1;
        break;
    }

    // Must precede OnLengthByText, which reads the check box back into lengthByText; with the box
    // not yet filled, the stored choice would be lost.
    UpdateData(FALSE);
    colourCombo.SetCurSel(colourIndex);
    OnLengthByText();
    return TRUE;
}

// The length check box and the text width make sense only when the line lies under the text and
// the text's width is known.
void COdkaz::showShapeGroupControls() {
    bool show = !besideShape(shape) && widthKnown();
    for (int id : {int(idLengthByText), int(idWidth)})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(show ? SW_SHOW : SW_HIDE);
    // The second spacing can't be edited while the text supplies the length. OnLengthByText holds
    // the same condition, so the two have to stay alike.
    secondSpacingCombo.EnableWindow(besideShape(shape) || !lengthByText || !widthKnown());
}

// An index outside the list only clears the selection; arrowName and arrowBlockName keep their
// last values.
void COdkaz::SetArrowIndex(int index) {
    if (index < 0 || index >= arrowheadCount) {
        arrowCombo.SetCurSel(-1);
        return;
    }
    arrowCombo.SetCurSel(index);
    arrowName = ArrowComboText(index);
    ArrowIndexToBlockName(leader.firstVertex, leader.secondVertex, index, arrowBlockName);
}

void COdkaz::SelectShape(int newShape) {
    if (newShape < 1 || newShape > 8 || !UpdateData(TRUE))
        return;
    // Typed spacings are stored under the old shape's keys before the new shape's replace them.
    // The member shape must therefore stay unchanged until the group comparison below is done as
    // well.
    SaveSpacings();
    LoadSpacings(newShape);
    // Every button is marked for repainting, including the one selected below: painting happens
    // later, when its new state is already set.
    for (OButton& b : shapeButtons) {
        b.selected = 0;
        b.Invalidate();
    }
    if (besideShape(newShape) != besideShape(shape)) {
        RECT r;
        firstSpacingCombo.GetWindowRect(&r);
        ScreenToClient(&r);
        // Going from shape 3 to 5 moves the combo 20 pixels down, from 5 to 3 moves it back up;
        // from 1 to 5 the group is the same and nothing moves.
        int dy = besideShape(newShape) ? spacingComboShift : -spacingComboShift;
        firstSpacingCombo.MoveWindow(r.left, r.top + dy, r.right - r.left, r.bottom - r.top);
        sketchSelector = besideShape(newShape) ? 0 : 1;
        Invalidate();
    }
    shapeButtons[newShape - 1].selected = 1;
    shape = newShape;
    showShapeGroupControls();
    UpdateData(FALSE);
}

// These four shapes are the ones not beside the text, whose picture depends on lengthByText.
// Hiding and showing a button forces it to be drawn anew.
void COdkaz::updateUnderPreviews() {
    for (int s : {3, 4, 7, 8}) {
        OButton& b = shapeButtons[s - 1];
        b.SetLengthByText(widthKnown() ? lengthByText : 0);
        b.ShowWindow(SW_HIDE);
        b.ShowWindow(SW_SHOW);
    }
}

// Reads just the check box instead of calling UpdateData, so spacings still being typed do not
// reach the members unchecked.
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
    // The same mapping from list position to colour and swatch as in OnInitDialog; a change to one
    // needs the other. The swatch uses 0 for a picked colour of 0 or 256.
    if (index == 0) {
        colour = pickedColour;
        swatch.colourIndex = pickedColour == 0 || pickedColour == 256 ? 0 : pickedColour;
    } else if (index == 1) {
        colour = 256;
        swatch.colourIndex = 0;
    } else {
        colour = index - 1;
        swatch.colourIndex = index - 1;
    }
    Invalidate();
}

void COdkaz::OnArrowSelected() {
    int index = arrowCombo.GetCurSel();
    arrowPreview.arrowIndex = index;
    SetArrowIndex(index);
    arrowPreview.Invalidate();
}

void COdkaz::OnArrowSizeKillFocus() {
    CString size;
    GetDlgItemText(idArrowSize, size);
    if (size.empty()) {
        SetDlgItemText(idMessage, ZovovText(textWrongEntry));
        refocus(&arrowSizeEdit);
        return;
    }
    // Only the control gets the tidied text; arrowSizeText follows at the next UpdateData(TRUE),
    // in OnOK at the latest.
    FormatDecimals(size, 1);
    SetDlgItemText(idArrowSize, size.c_str());
}

// Checks one spacing against its own limit and, for beside shapes, against the other spacing. The
// text comes in as candidate because the combo's edit field may not show it yet. An accepted value
// is written to member and control; a refused one sets the message and takes the focus back to the
// box.
bool COdkaz::checkSpacing(int comboId, const CString& candidate) {
    const bool first = comboId == idFirstSpacing;
    lib16::comboEditBox& box = first ? firstSpacingCombo : secondSpacingCombo;
    // What the data held before this entry: restored when the entry is refused.
    CString previous = first ? firstSpacingText : secondSpacingText;
    UpdateData(TRUE);
    CString& own = first ? firstSpacingText : secondSpacingText;
    const CString& other = first ? secondSpacingText : firstSpacingText;
    double value = numberOr0(candidate);
    // Puts the new value in its proper role, so one comparison serves both boxes.
    double firstValue = first ? value : numberOr0(other);
    double secondValue = first ? numberOr0(other) : value;

    int id = 0;
    CString detail;
    bool restore = false;
    if (besideShape(shape)) {
        // With a second spacing of "10,0", typing 12 as the first is refused with
        // textMustBeSmaller, and the message receives "10,0". Equal values are refused too.
        if (firstValue >= secondValue) {
            id = first ? textMustBeSmaller : textMustBeGreater;
            detail = other;
            restore = true;
        } else if (value <= 0) {
            id = textSpacingPositive;
        }
    } else if (value <= 0) {
        id = first ? textOffsetPositive : textLengthPositive;
    }
    if (id) {
        char line[512];
        std::snprintf(line, sizeof line, ZovovText(id), detail.c_str());
        message = line;
        // An entry that clashes with the other spacing goes back to the previous text; one that is
        // merely not positive stays in the box to be corrected.
        own = restore ? previous : candidate;
        UpdateData(FALSE);
        refocus(&box);
        return false;
    }
    message.clear();
    // Shown as the combo shows every value: one decimal, decimal comma.
    own = withComma(value);
    UpdateData(FALSE);
    box.SetDouble(value, true);
    return true;
}

void COdkaz::refocus(CWnd* control) {
    // The control the focus was leaving for loses it again at once: that is
    // no entry of the user's, so it is not checked (its check would clear
    // the message just shown).
    refocusing_ = true;
    GotoDlgCtrl(control);
    // The focus messages are handled while GotoDlgCtrl runs, so the flag need not last longer;
    // left set, it would switch off the checks on leaving a field.
    refocusing_ = false;
}

bool COdkaz::ValidateFirstSpacing() {
    CString typed;
    firstSpacingCombo.GetWindowText(typed);
    return checkSpacing(idFirstSpacing, typed);
}

bool COdkaz::ValidateSecondSpacing() {
    CString typed;
    secondSpacingCombo.GetWindowText(typed);
    return checkSpacing(idSecondSpacing, typed);
}

// The item is fetched from the list because the edit field can still hold the old text when
// CBN_SELENDOK arrives.
void COdkaz::OnFirstSpacingSelected() {
    int index = firstSpacingCombo.GetCurSel();
    if (index < 0)
        return;
    CString item;
    firstSpacingCombo.GetLBText(index, item);
    checkSpacing(idFirstSpacing, item);
}

void COdkaz::OnSecondSpacingSelected() {
    int index = secondSpacingCombo.GetCurSel();
    if (index < 0)
        return;
    CString item;
    secondSpacingCombo.GetLBText(index, item);
    checkSpacing(idSecondSpacing, item);
}

// Stores the spacings under the keys of the current shape and does nothing without known settings.
void COdkaz::SaveSpacings() {
    if (!settingsKnown())
        return;
    const std::string& file = settingsFile;
    prf_store2 store(1, file.c_str(), settingsSection.c_str());
    CString key1 = dimKey(1, shape), key2 = dimKey(2, shape);
    firstSpacingCombo.SaveHistory(store, key1.c_str(), true);
    secondSpacingCombo.SaveHistory(store, key2.c_str(), true);
    double value = 0;
    // A text that is no number keeps what the combo stored for it.
    if (firstSpacingCombo.GetDouble(value)) {
        // The text is rewritten as well as stored, and OnOK takes its numbers from it afterwards:
        // 12.34 is saved as "12,3" and laid out as 12.3.
        firstSpacingText = withComma(value);
        ini::writeString(file, settingsSection.c_str(), key1.c_str(), firstSpacingText.c_str());
    }
    if (secondSpacingCombo.GetDouble(value)) {
        secondSpacingText = withComma(value);
        ini::writeString(file, settingsSection.c_str(), key2.c_str(), secondSpacingText.c_str());
    }
}

void COdkaz::LoadSpacings(int forShape) {
    const std::string& file = settingsFile;
    CString key1 = dimKey(1, forShape), key2 = dimKey(2, forShape);
    // Drops the values listed for the previous shape, which would otherwise mix with the new
    // shape's.
    firstSpacingCombo.ResetContent();
    secondSpacingCombo.ResetContent();
    // Holds references, so the loop writes straight into the combos and the spacing members.
    struct Pair {
        lib16::comboEditBox& box;
        const CString& key;
        const char* defaults;
        CString& text;
    } pairs[] = {{firstSpacingCombo, key1, "DIM", firstSpacingText},
                 {secondSpacingCombo, key2, "DIM1", secondSpacingText}};
    for (Pair& p : pairs) {
        if (settingsKnown()) {
            prf_store2 store(1, file.c_str(), settingsSection.c_str());
            p.box.LoadHistory(store, p.key.c_str(), true);
            if (p.box.GetCount() == 0) {
                // A shape without a history gets the general list: with COUNT=3 the keys "0", "1"
                // and "2" are read from section DIM or DIM1, and empty ones are skipped.
                int count = ini::getInt(file, p.defaults, "COUNT", 0);
                for (int i = 0; i < count; ++i) {
                    char value[100];
                    ini::getString(file, p.defaults, std::to_string(i).c_str(), "", value, sizeof value);
                    CString item = value;
                    if (item.empty())
                        continue;
                    std::replace(item.begin(), item.end(), '.', ',');
                    p.box.AddHistory(item);
                }
                p.box.SetDouble(numberOr0(p.text), true);
            }
            // The present text is the default, so a shape with nothing stored takes over the
            // spacing shown for the shape before it.
            p.text = readProfile(file, settingsSection, p.key.c_str(), p.text.c_str());
        }
        p.box.SetDouble(numberOr0(p.text), true);
    }
}

// The three Layout functions differ only in the kind they pass. firstSpacing and secondSpacing
// must already hold numbers, and lengthByText is copied back because the layout works on the value
// in its input.
void COdkaz::LayoutLeft() {
    LeaderLayoutInput in{&text, &leader, rows,  firstSpacing, secondSpacing,
                         scale, units,   shape, lengthByText, ZovovExport2D()};
    LayoutLeader(in, LeaderLayoutKind::left);
    lengthByText = in.lengthByText;
}

void COdkaz::LayoutRight() {
    LeaderLayoutInput in{&text, &leader, rows,  firstSpacing, secondSpacing,
                         scale, units,   shape, lengthByText, ZovovExport2D()};
    LayoutLeader(in, LeaderLayoutKind::right);
    lengthByText = in.lengthByText;
}

void COdkaz::LayoutCentre() {
    LeaderLayoutInput in{&text, &leader, rows,  firstSpacing, secondSpacing,
                         scale, units,   shape, lengthByText, ZovovExport2D()};
    LayoutLeader(in, LeaderLayoutKind::centre);
    lengthByText = in.lengthByText;
}

void COdkaz::OnOK() {
    if (!UpdateData(TRUE))
        return;
    CString layerName;
    int code = 0;
    // Without a usable layer the dialog stays open with the focus on the layer box, before
    // anything has been stored.
    if (!layerCombo.GetCurrent(&layerName, &code)) {
        layerCombo.SetFocus();
        return;
    }
    const bool current = code == lib16::comboLayerKeys::currentCode;
    if (current)
        layerName = currentLayerText;
    const std::string& file = settingsFile;
    const char* suffix = settingsKnown() ? classSuffix(sizeClass) : nullptr;
    if (suffix) {
        std::string key = std::string("LAYER_") + suffix;
        ini::writeString(file, settingsSection.c_str(), key.c_str(), layerName.c_str());
        prf_store store;
        if (store.open(file.c_str(), settingsSection.c_str()))
            layerCombo.SaveHistory(store, (key + "_HISTORY").c_str(), false);
    }
    const char* leaderLayer = layerName.c_str();
    if (current) {
        // Without the host's current layer the leader keeps the picked line's layer.
        auto getVarStr = export2d::slot<export2d::slotGetVarStr>(ZovovExport2D());
        const char* clayer = getVarStr ? getVarStr("CLAYER") : nullptr;
        // Null leaves leader.layer as it was, since the copy below is skipped.
        leaderLayer = clayer && clayer[0] ? clayer : nullptr;
    }
    if (leaderLayer && !CopyBounded(leader.layer, sizeof leader.layer, leaderLayer))
        ReportCut(sizeof leader.layer - 1);
    if (suffix) {
        auto put = [&](const char* name, const CString& value) {
            std::string key = std::string(name) + "_" + suffix + "1";
            ini::writeString(file, settingsSection.c_str(), key.c_str(), value.c_str());
        };
        put("Akt", arrowName);
        put("Size", arrowSizeText);
        put("Lenght", std::to_string(lengthByText));
        put("Picture", std::to_string(shape));
        put("Colour", std::to_string(colourIndex));
    }
    // Runs before the numbers are taken, because it may rewrite both spacing texts in rounded
    // form.
    SaveSpacings();
    firstSpacing = numberOr0(firstSpacingText);
    secondSpacing = numberOr0(secondSpacingText);
    LeaderLayoutKind kind;
    // An attachment that has no layout kind skips the layout.
    if (LayoutKindOfAttachment(text.attachment, kind)) {
        if (kind == LeaderLayoutKind::left)
            LayoutLeft();
        else if (kind == LeaderLayoutKind::right)
            LayoutRight();
        else
            LayoutCentre();
    }
    if (colourIndex < 0)
        colour = 256;
    // A size of "2,5" at scale 10 gives 25; with units 1 that is divided by 1000 to 0.025.
    arrowSize = numberOr0(arrowSizeText) * scale;
    if (units == 1)
        arrowSize /= 1000;
    UpdateData(FALSE);
    EndDialog(IDOK);
}

// Entries are checked when a field loses the focus, except while refocus is returning it. Apart
// from help, every command goes on to the base class, which deals with the OK and Cancel buttons.
BOOL COdkaz::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case idColour:
        if (code == CBN_SELENDOK)
            OnColourSelected();
        break;
    case idArrow:
        if (code == CBN_SELENDOK)
            OnArrowSelected();
        break;
    case idArrowSize:
        if (code == EN_KILLFOCUS && !refocusing_)
            OnArrowSizeKillFocus();
        break;
    case idFirstSpacing:
        if (code == CBN_KILLFOCUS && !refocusing_)
            ValidateFirstSpacing();
        else if (code == CBN_SELENDOK)
            OnFirstSpacingSelected();
        break;
    case idSecondSpacing:
        if (code == CBN_KILLFOCUS && !refocusing_)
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

BOOL COdkaz::PreTranslateMessage(MSG* msg) {
    // Return in the arrow size or a combo checks that entry; it never closes the dialog.
    if (msg->message == lib16::WM_EDIT_RETURN && msg->hwnd == arrowSizeEdit.m_hWnd) {
        OnArrowSizeKillFocus();
        arrowSizeEdit.SetSel(0, -1);
        return TRUE;
    }
    // The sender's window is in lParam. A null sender is ruled out first, because it would equal
    // the handle of a control that has no window.
    if (msg->message == WM_USER) {
        HWND from = static_cast<HWND>(msg->lParam);
        if (msg->hwnd == arrowSizeEdit.m_hWnd || (from && from == arrowSizeEdit.m_hWnd)) {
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
        // These two combos have no typed entry to check, so the message just ends here.
        if (from && (from == arrowCombo.m_hWnd || from == colourCombo.m_hWnd))
            return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

LRESULT COdkaz::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == hostProbeMessage)
        return onHostProbe(wParam, lParam);
    return CDialog::WindowProc(msg, wParam, lParam);
}

void COdkaz::OnPaint() {
    // The default painting comes first, so that the sketch lands on top of it.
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
    ModuleHandle help = loadModule("vxhelp.dll");
    // Without the library, or without its entry point below, the button does nothing.
    if (!help)
        return;
    std::string file = (std::filesystem::path(theApp().hostFolder) / "vornexlt.hlp").string();
    using HelpFn =
        std::uintptr_t (*)(std::uint64_t owner, const char* file, unsigned command, std::uintptr_t data);
    if (auto fn = reinterpret_cast<HelpFn>(moduleSymbol(help, "vxHtmlHelp")))
        fn(0, file.c_str(), 1, helpTopic);
    freeModule(help);
}

} // namespace zovov
