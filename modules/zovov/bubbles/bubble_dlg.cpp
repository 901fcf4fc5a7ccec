/*
 * Runs the two bubble dialogs, one for bubbles with a leader and one for those without, on a
 * shared base that holds the settings, the entry checks and the size options. On opening, the
 * layer list and the stored settings go into members and from there into the controls. An edit is
 * checked when it loses the focus, and changes of size redraw the leader dialog's previews. OK
 * checks the open edits again, stores the settings, fills the bubble record and hands it to its
 * writer. The record's type must be set before the dialog opens, since it selects the settings
 * section and whether there is a second number.
 */
#include "modules/zovov/bubbles/bubble_dlg.h"

#include "Library16/text/vxfstream.h"
#include "modules/zovov/shared/arrowheads.h"
#include "modules/zovov/shared/host_probe.h"
#include "modules/zovov/shared/zovov_app.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zovov {

using namespace plat;

namespace {

// The order is tied to ColourOfEntry: entry 0 is the caller's colour, entry 1 by layer, and from
// entry 2 on the colour number is the entry less one. Moving a text changes the colour it gives.
const char* const colourTexts[CBubbleDialogBase::colourEntries] = {
    "Nastavená", "DleHlad", "Červená", "Žlutá", "Zelená", "Světlemodrá", "Modrá", "Fialová", "Bílá",
};

// The edits of the two templates, in tab order; each is a CEditNew.
constexpr int leaderEdits[] = {1012, 1017, 1006, 1007, 1009, 1010, 1018, 1024, 1005, 0};
// The zero ends the loops in DoDataExchange and collect, so it must stay last. The leader's list
// is the longer of the two, and edits_ needs a place for each of its nine ids.
constexpr int pointEdits[] = {1006, 1007, 1009, 1010, 1018, 1024, 1005, 0};

// An empty text counts as blank too, since the search then finds nothing.
bool blank(const CString& t) {
    return t.find_first_not_of(" \t") == CString::npos;
}

} // namespace

// A path whose folder is unknown stays empty, and the functions that use the layer list and the
// settings take that as having no file. The folder texts must end in a separator, because the
// names are appended directly.
CBubbleDialogBase::CBubbleDialogBase(UINT templateId, CWnd* parent, int statusId)
    : CDialog(templateId, parent), statusId_(statusId) {
    const CZovovApp& app = theApp();
    settingsFile = app.settingsPath;
    if (app.profileFolder[0])
        layerListFile = std::string(app.profileFolder) + "dat\\ltlayers.dat";
    if (app.hostFolder[0])
        helpFile = std::string(app.hostFolder) + "vornexlt.hlp";
    // The module's text table may name other blocks; an empty text falls back to the built-in
    // name.
    CopyBounded(bubble.blockName1, sizeof bubble.blockName1,
                ZovovText(20)[0] ? ZovovText(20) : "vxposition3");
    CopyBounded(bubble.blockName2, sizeof bubble.blockName2,
                ZovovText(21)[0] ? ZovovText(21) : "vxposition4");
}

// Turns a list entry into the attribute's colour and the swatch to paint. Caller colours 0 and
// 256, by block and by layer, have no colour of their own, so the swatch is 0. For example, entry
// 0 with caller colour 3 gives 3 and 3, entry 1 gives 256 and 0, and entry 4, the green one, gives
// 3 and 3.
void CBubbleDialogBase::ColourOfEntry(int entry, int callerColour, short& attribute, int& swatch) {
    if (entry == 0) {
        attribute = static_cast<short>(callerColour);
        swatch = callerColour == 0 || callerColour == 256 ? 0 : callerColour;
    } else if (entry == 1) {
        attribute = 256;
        swatch = 0;
    } else {
        attribute = static_cast<short>(entry - 1);
        swatch = entry - 1;
    }
}

// Each bubble type keeps its own settings, so type 3 reads and writes section "B3".
std::string CBubbleDialogBase::section() const {
    return "B" + std::to_string(bubble.type);
}

// An unreadable text counts as 0, which lets the previews work with an edit that is still half
// typed.
double CBubbleDialogBase::value(const CString& text) const {
    double v = 0;
    return ReadNumber(text, v) ? v : 0.0;
}

void CBubbleDialogBase::readLayers() {
    layers.clear();
    // Without "VXBUBLINY_ZOVOV" in the list the layer is the command's.
    layerText = bubble.textLayer;
    if (layerListFile.empty())
        return;
    lib16::vxfstream in;
    // With nocreate a missing list makes the open fail instead of leaving an empty file behind.
    in.open(layerListFile.c_str(), std::ios::in | std::ios::binary | lib16::vxfstream::nocreate);
    if (!in.is_open())
        return;
    const std::string texts = ZovovText(1)[0] ? ZovovText(1) : "VXTEXTY";
    const std::string bubbles = ZovovText(9)[0] ? ZovovText(9) : "VXBUBLINY";
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so lines ending in CR LF keep their CR; without
        // removing it the exact comparison below would never match.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A line holds at most 99 characters.
        if (line.size() > 99)
            line.resize(99);
        // The combo offers the layers that begin with either prefix, while only the exact name
        // below becomes the preselected one.
        if (line.rfind(texts, 0) == 0 || line.rfind(bubbles, 0) == 0)
            layers.push_back(line);
        if (line == "VXBUBLINY_ZOVOV")
            layerText = line;
    }
}

void CBubbleDialogBase::readSettings() {
    const std::string s = section();
    // Reads one key as text. Negative decimals mean a plain text that is taken as it stands;
    // otherwise the value is brought to that many decimals, and so is the default, since "4.0" is
    // not yet in the three-decimal form of the coefficients.
    auto text = [&](const char* key, const char* def, int decimals, CString& out, std::size_t size = 300) {
        std::vector<char> buffer(size);
        ini::getString(settingsFile, s.c_str(), key, def, buffer.data(), static_cast<std::uint32_t>(size));
        out = buffer.data();
        // A stored number that does not read gives the default.
        if (decimals >= 0 && !FormatNumber(out, static_cast<unsigned>(decimals))) {
            out = def;
            FormatNumber(out, static_cast<unsigned>(decimals));
        }
    };
    text("Text1", "", -1, text1);
    if (bubble.TwoNumbers())
        text("Text2", "", -1, text2);
    text("Prumer", "10.0", 1, diameter);
    text("Vyska", "2.5", 1, textHeight);
    text("Uhel", "0.0", 1, angle);
    text("Koef1", "4.0", 3, diameterCoef);
    text("Koef2", "0.25", 3, heightCoef);
    // Without stored settings the circle follows the text: a height of 2.5 times the coefficient
    // 4.0 gives the same 10 as the default diameter.
    circleFromText = ini::getInt(settingsFile, s, "K1", 1);
    textFromCircle = ini::getInt(settingsFile, s, "K2", 0);
    colourIndex = ini::getInt(settingsFile, s, "Colour", 1);
    // An index the colour list lacks would read past its table.
    if (colourIndex < 0 || colourIndex >= colourEntries)
        colourIndex = 1;
}

// Attaches the controls and moves values between them and the members, in the direction UpdateData
// asks for. It first runs inside CDialog::OnInitDialog, before the settings are read, so
// OnInitDialog has to call UpdateData(FALSE) again afterwards.
void CBubbleDialogBase::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, idLayer, layerCombo_);
    DDX_Control(dx, idColour, colourCombo_);
    DDX_Control(dx, idSwatch, swatch_);
    int n = 0;
    for (const int* id = checkedEdits(); *id; ++id)
        DDX_Control(dx, *id, edits_[n++]);
    DDX_Text(dx, idText1, text1);
    if (bubble.TwoNumbers())
        DDX_Text(dx, idText2, text2);
    DDX_Text(dx, idTextHeight, textHeight);
    DDX_Text(dx, idDiameterCoef, diameterCoef);
    DDX_Text(dx, idDiameter, diameter);
    DDX_Text(dx, idHeightCoef, heightCoef);
    DDX_Text(dx, idAngle, angle);
    DDX_Check(dx, idCircleFromText, circleFromText);
    DDX_Check(dx, idTextFromCircle, textFromCircle);
    DDX_CBIndex(dx, idColour, colourIndex);
}

// The order is fixed. The base call attaches the controls, the colour list is filled before
// UpdateData selects an entry in it, and applyOptions comes last because the previews read the
// texts out of the controls. The read functions are virtual, so the leader dialog's own settings
// are loaded here as well.
BOOL CBubbleDialogBase::OnInitDialog() {
    CDialog::OnInitDialog();
    SetModuleIcon(*this);
    readLayers();
    readSettings();
    for (const char* t : colourTexts)
        colourCombo_.AddString(t);
    for (const std::string& l : layers)
        layerCombo_.AddString(l.c_str());
    layerCombo_.SetWindowText(layerText.c_str());
    // The limit holds for typing only. A longer stored text still gets into the edit, so the
    // length is checked again on OK.
    for (int id : {idText1, idText2})
        sendMessage(getDlgItem(m_hWnd, id), EM_LIMITTEXT, textLimit);
    int swatch = 0;
    // Done here as well as on a selection, so that the bubble has its attribute colour even if the
    // user never touches the list.
    ColourOfEntry(colourIndex, bubble.callerColour, bubble.attributeColour, swatch);
    swatch_.colourIndex = swatch;
    // With both options stored, the circle from the text wins.
    if (circleFromText)
        textFromCircle = 0;
    if (bubble.TwoNumbers()) {
        GetDlgItem(idText2)->ShowWindow(SW_SHOW);
        GetDlgItem(idSlash)->ShowWindow(SW_SHOW);
    }
    UpdateData(FALSE);
    applyOptions();
    return TRUE;
}

void CBubbleDialogBase::enable(int id, bool on) {
    if (CWnd* w = GetDlgItem(id))
        w->EnableWindow(on);
}

// Opens the edits the chosen option needs and closes those it works out. Circle from text leaves
// the height and its coefficient open, text from circle the diameter and the other coefficient;
// with neither, both sizes are typed and the coefficients are closed. collect skips closed edits,
// so this also decides what is checked on OK.
void CBubbleDialogBase::applyOptions() {
    if (circleFromText) {
        enable(idTextHeight, true), enable(idDiameterCoef, true);
        enable(idDiameter, false), enable(idHeightCoef, false);
    } else if (textFromCircle) {
        enable(idDiameter, true), enable(idHeightCoef, true);
        enable(idTextHeight, false), enable(idDiameterCoef, false);
    } else {
        enable(idTextHeight, true), enable(idDiameter, true);
        enable(idDiameterCoef, false), enable(idHeightCoef, false);
    }
    updatePreviews();
}

// The two options exclude each other: setting this one clears the other, both in the member and in
// the box. CheckEntry also calls it after a new line length, to apply the options and redraw.
void CBubbleDialogBase::OnCircleFromText() {
    circleFromText = IsDlgButtonChecked(idCircleFromText) ? 1 : 0;
    if (circleFromText) {
        textFromCircle = 0;
        CheckDlgButton(idTextFromCircle, 0);
    }
    applyOptions();
}

void CBubbleDialogBase::OnTextFromCircle() {
    textFromCircle = IsDlgButtonChecked(idTextFromCircle) ? 1 : 0;
    if (textFromCircle) {
        circleFromText = 0;
        CheckDlgButton(idCircleFromText, 0);
    }
    // Cleared with the other option set: that option decides.
    if (circleFromText) {
        enable(idTextHeight, true), enable(idDiameterCoef, true);
        enable(idDiameter, false), enable(idHeightCoef, false);
        updatePreviews();
        return;
    }
    applyOptions();
}

void CBubbleDialogBase::OnColourSelected() {
    int index = colourCombo_.GetCurSel();
    // GetCurSel gives -1 when nothing is selected; the colour then stays as it was.
    if (index < 0 || index >= colourEntries)
        return;
    colourIndex = index;
    int swatch = 0;
    ColourOfEntry(index, bubble.callerColour, bubble.attributeColour, swatch);
    swatch_.colourIndex = swatch;
    // Hiding and showing the control makes it paint again with the new colour. The previews
    // further down use the same means.
    swatch_.ShowWindow(SW_HIDE);
    swatch_.ShowWindow(SW_SHOW);
}

// The help library is loaded just for this call. If it or its entry point is missing, the button
// does nothing. The topic comes from the dialog class through helpTopic.
void CBubbleDialogBase::OnHelp() {
    ModuleHandle help = vxmodule::loadLibraryBesideHost("vxhelp.dll");
    if (!help)
        return;
    using HelpFn = std::uintptr_t (*)(std::uint64_t, const char*, unsigned, std::uintptr_t);
    if (auto fn = reinterpret_cast<HelpFn>(moduleSymbol(help, "vxHtmlHelp")))
        fn(0, helpFile.c_str(), 1, static_cast<std::uintptr_t>(helpTopic()));
    freeModule(help);
}

void CBubbleDialogBase::showStatus(const char* text) {
    SetDlgItemText(statusId_, text);
}

// Checks one numeric edit and answers false only for a refused value, after showing the reason and
// returning the focus. Ids without a numeric rule pass, so OnCommand can send every edit that
// loses the focus here.
bool CBubbleDialogBase::CheckEntry(int id) {
    CWnd* edit = GetDlgItem(id);
    if (!edit)
        return true;
    CString t;
    edit->GetWindowText(t);
    double v = 0;
    // Empty, NaN, an infinity or anything after the number: no entry.
    const bool empty = !ReadNumber(t, v);
    int message = 0;
    unsigned decimals = 1;
    // Each case picks the message and the decimals kept. The diameter coefficient must be at least
    // 1, so 0.5 gives text 10 and an empty edit text 13. The height coefficient refuses 0 and
    // anything above 1. Diameter and text height must be above 0, while arrow size and line length
    // may be 0.
    switch (id) {
    case idDiameterCoef:
        message = empty ? 13 : v < 1 ? 10 : 0;
        decimals = 3;
        break;
    case idHeightCoef:
        message = empty || v == 0 ? 13 : v > 1 ? 11 : 0;
        decimals = 3;
        break;
    case idDiameter:
    case idTextHeight:
        message = empty || v <= 0 ? 13 : 0;
        break;
    case CBublina::idArrowSize:
    case CBublina::idLineLength:
        message = empty || v < 0 ? 13 : 0;
        break;
    case idAngle:
        message = empty ? 13 : 0;
        break;
    default:
        return true;
    }
    if (message) {
        showStatus(ZovovText(message));
        // Giving the focus back takes it from another control: no check for that one now.
        checking_ = true;
        GotoDlgCtrl(edit);
        checking_ = false;
        return false;
    }
    showStatus("");
    // An accepted value is shown in its rounded form and the same text goes into the member, so
    // the settings store what the user sees. Arrow size and line length belong to the derived
    // dialog and reach their members through UpdateData.
    FormatNumber(t, decimals);
    edit->SetWindowText(t.c_str());
    switch (id) {
    case idDiameterCoef:
        diameterCoef = t;
        break;
    case idHeightCoef:
        heightCoef = t;
        break;
    case idDiameter:
        diameter = t;
        break;
    case idTextHeight:
        textHeight = t;
        break;
    case idAngle:
        angle = t;
        break;
    default:
        break;
    }
    // A new line length goes through OnCircleFromText, whose applyOptions ends in redrawing the
    // previews. The angle does not show in them, so it redraws nothing.
    if (id == CBublina::idLineLength)
        OnCircleFromText();
    else if (id != idAngle)
        updatePreviews();
    return true;
}

// Checks again on OK, because pressing Return can end the dialog while an edit still has the
// focus. It stops at the first refusal, which has already set the status and the focus; only when
// all pass do the controls go into the members.
bool CBubbleDialogBase::collect() {
    for (const int* id = checkedEdits(); *id; ++id)
        if (*id != idText1 && *id != idText2 && GetDlgItem(*id)->IsWindowEnabled() && !CheckEntry(*id))
            return false;
    return UpdateData(TRUE) != FALSE;
}

// Reads the members, so collect must have run first. The arrow size and the leader length are left
// for the leader dialog to add.
BubbleEntries CBubbleDialogBase::entries() const {
    BubbleEntries e;
    e.textHeight = value(textHeight);
    e.diameter = value(diameter);
    e.diameterCoef = value(diameterCoef);
    e.heightCoef = value(heightCoef);
    e.circleFromText = circleFromText != 0;
    e.textFromCircle = textFromCircle != 0;
    e.angleDegrees = value(angle);
    return e;
}

void CBubbleDialogBase::copyTextsAndLayer() {
    if (colourIndex == 0)
        bubble.useCallerColour = true;
    bool cut = !CopyBounded(bubble.text1, sizeof bubble.text1, text1.c_str());
    // The copy stands before the "or", so the second number is copied even when the first was cut.
    // Both cuts give a single message.
    if (bubble.TwoNumbers())
        cut = !CopyBounded(bubble.text2, sizeof bubble.text2, text2.c_str()) || cut;
    if (cut)
        ReportCut(textLimit);
    layerCombo_.GetWindowText(layerText);
    // A blank layer name becomes "0", the layer that every drawing has.
    if (blank(layerText))
        layerText = "0";
    if (!CopyBounded(bubble.textLayer, sizeof bubble.textLayer, layerText.c_str()))
        ReportCut(layerLimit);
}

// Takes the texts from the members, so they are stored in full even if the bubble's own fields
// hold less. Both kinds of dialog store the colour, each in its own branch.
void CBubbleDialogBase::writeCommonSettings(bool leader) {
    if (settingsFile.empty())
        return;
    const std::string s = section();
    const char* sec = s.c_str();
    auto number = [](int v) { return std::to_string(v); };
    ini::Batch batch(settingsFile); // the bubble's settings in one replace
    ini::writeString(settingsFile, sec, "Text1", text1.c_str());
    if (bubble.TwoNumbers())
        ini::writeString(settingsFile, sec, "Text2", text2.c_str());
    ini::writeString(settingsFile, sec, "Prumer", diameter.c_str());
    ini::writeString(settingsFile, sec, "Vyska", textHeight.c_str());
    ini::writeString(settingsFile, sec, "Uhel", angle.c_str());
    if (leader) {
        // Valid only because the leader flag is passed as true by CBublina alone; another class
        // passing it would make this cast wrong. The arrow size goes into the shared "SIZE"
        // section, the line length into that of the type.
        auto* self = static_cast<CBublina*>(this);
        ini::writeString(settingsFile, "SIZE", "Size", self->arrowSize.c_str());
        ini::writeString(settingsFile, sec, "Dcary", self->lineLength.c_str());
        ini::writeString(settingsFile, sec, "Colour", number(colourIndex).c_str());
    }
    ini::writeString(settingsFile, sec, "Koef1", diameterCoef.c_str());
    ini::writeString(settingsFile, sec, "Koef2", heightCoef.c_str());
    ini::writeString(settingsFile, sec, "K1", number(circleFromText).c_str());
    ini::writeString(settingsFile, sec, "K2", number(textFromCircle).c_str());
    if (leader)
        ini::writeString(settingsFile, sec, "Obr", number(bubble.shape).c_str());
    else
        ini::writeString(settingsFile, sec, "Colour", number(colourIndex).c_str());
    batch.commit();
}

BOOL CBubbleDialogBase::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == EN_KILLFOCUS) {
        // While CheckEntry moves the focus back, the control losing it reports here too. Without
        // the flag its check could replace the message and pull the focus away again.
        if (!checking_)
            CheckEntry(id);
        return TRUE;
    }
    if (code == BN_CLICKED && id == idCircleFromText) {
        OnCircleFromText();
        return TRUE;
    }
    if (code == BN_CLICKED && id == idTextFromCircle) {
        OnTextFromCircle();
        return TRUE;
    }
    if (code == BN_CLICKED && id == idHelp) {
        OnHelp();
        return TRUE;
    }
    if (code == CBN_SELCHANGE && id == idColour) {
        OnColourSelected();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CBubbleDialogBase::PreTranslateMessage(MSG* msg) {
    // Return in a combo arrives as WM_USER naming the combo: it never closes
    // the dialog; in the layer combo it selects the whole text.
    if (msg->message == WM_USER) {
        if (static_cast<HWND>(msg->lParam) == layerCombo_.m_hWnd)
            layerCombo_.SetEditSel(0, -1);
        return TRUE;
    }
    // Return in an edit (CEditNew's private message) is not answered.
    if (msg->message == lib16::WM_EDIT_RETURN)
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CBubbleDialogBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Answered here and not in PreTranslateMessage, which sees only posted messages; the window
    // procedure gets the sent ones too.
    if (message == hostProbeMessage)
        return onHostProbe(wParam, lParam);
    // The combos' posted copy of a Return.
    if (message == WM_USER)
        return 0;
    return CDialog::WindowProc(message, wParam, lParam);
}

// CBublina ---------------------------------------------------------------

CBublina::CBublina(CWnd* parent) : CBubbleDialogBase(IDD, parent, idStatus) {
    bubble.type = 3;
    // The preview knows its dialog only as a CWnd, so it calls back through a static function.
    arrowPreview_.selectArrowhead = &CBublina::SelectArrowhead;
}

const int* CBublina::checkedEdits() const {
    return leaderEdits;
}

void CBublina::readSettings() {
    CBubbleDialogBase::readSettings();
    char buffer[300];
    ini::getString(settingsFile, "SIZE", "Size", "2.5", buffer, sizeof buffer);
    arrowSize = buffer;
    if (!FormatNumber(arrowSize, 1))
        arrowSize = NumberText(2.5, 1);
    ini::getString(settingsFile, section().c_str(), "Dcary", "10.0", buffer, sizeof buffer);
    lineLength = buffer;
    if (!FormatNumber(lineLength, 1))
        lineLength = NumberText(10, 1);
    bubble.shape = ini::getInt(settingsFile, section(), "Obr", 1);
    // A shape the dialog lacks would place nothing: the first, as the leader dialogs do.
    if (bubble.shape < 1 || bubble.shape > 3)
        bubble.shape = 1;
    ini::getString(settingsFile, "STYLE", "Akt", "", buffer, sizeof buffer);
    storedArrow_ = buffer;
}

void CBublina::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, idArrow, arrowCombo_);
    DDX_Control(dx, idArrowPreview, arrowPreview_);
    DDX_Control(dx, idShape1, shape1_);
    DDX_Control(dx, idShape2, shape2_);
    DDX_Control(dx, idShape3, shape3_);
    CBubbleDialogBase::DoDataExchange(dx);
    DDX_Text(dx, idArrowSize, arrowSize);
    DDX_Text(dx, idLineLength, lineLength);
}

BOOL CBublina::OnInitDialog() {
    CBubbleDialogBase::OnInitDialog();
    // The position in the combo is used as the arrowhead's number throughout, so the entries must
    // stay in the order in which they are added.
    for (int i = 0; i < arrowheadCount; ++i)
        arrowCombo_.AddString(ArrowComboText(i));
    // No stored arrowhead (or one the list lacks) starts with the CAD's own,
    // which needs no block in the drawing.
    int index = arrowCombo_.FindStringExact(-1, storedArrow_.c_str());
    if (storedArrow_.empty() || index < 0)
        index = defaultArrowhead;
    arrowPreview_.arrowIndex = index;
    SelectArrowhead(index);
    selectShape(bubble.shape);
    return TRUE;
}

// Keeps the combo, the index and the bubble's block name in step. An index out of range clears the
// selection or leaves it, but index and block name keep their last valid values.
void CBublina::SelectArrowhead(int index) {
    arrowCombo_.SetCurSel(index);
    if (index < 0 || index >= arrowheadCount)
        return;
    arrowIndex = index;
    // For index 18 this name is provisional: OnOK replaces it with the block chosen from the
    // leader's start and end points.
    const char* name = index == 18 ? "_VXLINE1" : ArrowBlockName(index);
    CopyBounded(bubble.arrowBlockName, sizeof bubble.arrowBlockName, name);
}

void CBublina::SelectArrowhead(CWnd* dialog, int index) {
    // Any other dialog gives null here and the call does nothing.
    if (auto* self = dynamic_cast<CBublina*>(dialog))
        self->SelectArrowhead(index);
}

void CBublina::OnArrowSelected() {
    CString text;
    arrowCombo_.GetWindowText(text);
    int index = arrowCombo_.FindStringExact(-1, text.c_str());
    if (index < 0)
        return;
    arrowPreview_.arrowIndex = index;
    SelectArrowhead(index);
    arrowPreview_.ShowWindow(SW_HIDE);
    arrowPreview_.ShowWindow(SW_SHOW);
}

// Exactly one of the three shapes is marked at a time, and the marks must agree with bubble.shape,
// which is what gets stored and drawn.
void CBublina::selectShape(int shape) {
    bubble.shape = shape;
    shape1_.selected = shape == 1;
    shape2_.selected = shape == 2;
    shape3_.selected = shape == 3;
    enable(idLineLength, shape != 3);
    for (CWnd* w :
         {static_cast<CWnd*>(&shape1_), static_cast<CWnd*>(&shape2_), static_cast<CWnd*>(&shape3_)}) {
        w->ShowWindow(SW_HIDE);
        w->ShowWindow(SW_SHOW);
    }
}

void CBublina::OnShape1() {
    selectShape(1);
}
void CBublina::OnShape2() {
    selectShape(2);
}
void CBublina::OnShape3() {
    selectShape(3);
}

void CBublina::applyOptions() {
    CBubbleDialogBase::applyOptions();
    // Shape 3 has no leader line to size.
    enable(idLineLength, bubble.shape != 3);
}

void CBublina::updatePreviews() {
    // The previews may not be attached to their windows yet, and then there is nothing to draw
    // into.
    if (!shape1_.m_hWnd)
        return;
    CString l, h, d, k1, k2;
    // Reads the controls and not the members, since the members lag behind until an edit has been
    // checked.
    GetDlgItemText(idLineLength, l);
    GetDlgItemText(idTextHeight, h);
    GetDlgItemText(idDiameter, d);
    GetDlgItemText(idDiameterCoef, k1);
    GetDlgItemText(idHeightCoef, k2);
    const double length = value(l);
    double height = value(h), circle = value(d);
    // The size that is derived is worked out here and not read from its closed edit: 4 times a
    // height of 2.5 gives a circle of 10, or 0.25 times a circle of 10 a height of 2.5.
    if (IsDlgButtonChecked(idCircleFromText))
        circle = value(k1) * height;
    else if (IsDlgButtonChecked(idTextFromCircle))
        height = value(k2) * circle;
    for (BubblePreview* p : {static_cast<BubblePreview*>(&shape1_), static_cast<BubblePreview*>(&shape2_),
                             static_cast<BubblePreview*>(&shape3_)}) {
        p->SetSizes(length, height, circle);
        p->ShowWindow(SW_HIDE);
        p->ShowWindow(SW_SHOW);
    }
}

BOOL CBublina::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == idArrow && code == CBN_SELCHANGE) {
        OnArrowSelected();
        return TRUE;
    }
    if (id == idLayer && code == CBN_SETFOCUS) {
        // Remembered for PreTranslateMessage, which must keep a Return pressed in the layer combo
        // from reaching the default button.
        layerFocus_ = true;
        return TRUE;
    }
    if (id == idLayer && code == CBN_KILLFOCUS) {
        layerFocus_ = false;
        // Leaving the combo already takes over the layer, cut to its field if need be. OK does so
        // again and also turns a blank name into "0".
        layerCombo_.GetWindowText(layerText);
        if (!CopyBounded(bubble.textLayer, sizeof bubble.textLayer, layerText.c_str()))
            ReportCut(layerLimit);
        return TRUE;
    }
    return CBubbleDialogBase::OnCommand(wParam, lParam);
}

BOOL CBublina::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && layerFocus_)
        return TRUE;
    return CBubbleDialogBase::PreTranslateMessage(msg);
}

// False (the user told in the status line) when a number text is longer than the drawing holds.
bool CBubbleDialogBase::textsFitTheDrawing() {
    if (std::strlen(text1.c_str()) <= drawingTextLimit &&
        (!bubble.TwoNumbers() || std::strlen(text2.c_str()) <= drawingTextLimit))
        return true;
    char text[200];
    // The resource text is used as the format, so it must hold exactly one integer placeholder,
    // for the limit.
    std::snprintf(text, sizeof text, ZovovText(textTooLongForDrawing), static_cast<int>(drawingTextLimit));
    showStatus(text);
    return false;
}

// Any step that fails returns with the dialog still open. collect has to come first because it
// loads the texts that are then measured. The arrowhead is settled before anything is stored, but
// the settings are written before the bubble is placed, so they stay saved even if placing it
// fails.
void CBublina::OnOK() {
    if (!collect() || !textsFitTheDrawing())
        return;
    if (arrowIndex == 18)
        CopyBounded(bubble.arrowBlockName, sizeof bubble.arrowBlockName,
                    LineEndArrowBlock(bubble.leaderStart, bubble.leaderEnd));
    // A CAD arrowhead the drawing lacks is refused while the user can still choose another.
    if (!ProvideArrowBlock(theApp(), bubble.arrowBlockName)) {
        char text[300];
        std::snprintf(text, sizeof text, ZovovText(textBlockMissing), bubble.arrowBlockName);
        showStatus(text);
        return;
    }
    writeCommonSettings(true);
    copyTextsAndLayer();
    BubbleEntries e = entries();
    // Only a leader bubble has these two sizes; they must be set before ApplySizeRules works on
    // the entries.
    e.arrowSize = value(arrowSize);
    e.leaderLength = value(lineLength);
    ApplySizeRules(bubble, e);
    if (!PlaceLeaderBubble(bubble)) {
        showStatus(ZovovText(13));
        return;
    }
    UpdateData(FALSE);
    EndDialog(IDOK);
}

// CBublina1 --------------------------------------------------------------

CBublina1::CBublina1(CWnd* parent) : CBubbleDialogBase(IDD, parent, idStatus) {}

const int* CBublina1::checkedEdits() const {
    return pointEdits;
}

// The same order as for the leader, but with no arrowhead to provide: once the entries and the
// text lengths pass, the dialog closes.
void CBublina1::OnOK() {
    if (!collect() || !textsFitTheDrawing())
        return;
    writeCommonSettings(false);
    copyTextsAndLayer();
    ApplySizeRules(bubble, entries());
    PlacePointBubble(bubble);
    UpdateData(FALSE);
    EndDialog(IDOK);
}

} // namespace zovov
