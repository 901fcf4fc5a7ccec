/*
 * Gives leader dialogs their shared settings, entry checks and control handling. Settings travel
 * as text from an ini file through the reading functions into the controls, and the writing
 * functions put them back in batches that end with a commit. CLeaderDialog joins the free
 * functions to its combos, edit box and message line. Lost focus, Return and list picks end in the
 * same entry checks, which either let the value through or show a message and put the focus back.
 * The refocusing flag is shared by those checks and mutes them while the dialog itself moves the
 * focus.
 */
#include "modules/zovov/descriptions/leader_dialogs.h"

#include "Library16/settings/ini_store2.h"
#include "common/export2d.h"
#include "common/ini_store.h"
#include "modules/zovov/shared/arrowheads.h"
#include "modules/zovov/shared/host_probe.h"
#include "modules/zovov/shared/zovov_app.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <strings.h>

namespace zovov::leader_dialogs {

using namespace plat;

namespace {

// Text ids for ZovovText. SpacingProblem returns some of them and uses 0 for "no problem", so none
// of these may be 0.
constexpr int textSpacingPositive = 7, textWrongEntry = 13, textOffsetPositive = 14, textLengthPositive = 15,
              textMustBeSmaller = 17, textMustBeGreater = 18;

// Key of a size class: "Akt" with suffix "M" gives "Akt_M1". The suffix must not be null.
std::string classKey(const char* name, const char* suffix) {
    return std::string(name) + "_" + suffix + "1";
}

} // namespace

// The position in this table is the combo item that ColourOfItem decodes and the number stored
// under "Colour", so reordering the names would change the meaning of saved settings.
const char* const colourNames[9] = {"Nastavená",   "DleHlad", "Červená", "Žlutá", "Zelená",
                                    "Světlemodrá", "Modrá",   "Fialová", "Bílá"};

// Text that does not read as a number counts as 0, so a caller that must tell a typed 0 from a
// wrong entry has to use ReadNumber itself.
double NumberOr0(const CString& text) {
    double v = 0;
    return ReadNumber(text, v) ? v : 0.0;
}

// Null means the dialog runs without a size class. ReadClassSettings then skips the class keys,
// and WriteClassSettings and WriteLayer write nothing.
const char* ClassSuffix(int sizeClass) {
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

CString ReadProfile(std::string_view file, const char* section, const char* key, const char* def) {
    char buffer[1024];
    ini::getString(file, section, key, def, buffer, sizeof buffer);
    return buffer;
}

// Key of one spacing: which 1, class 2 and shape 3 give "DIM1_2_3". Three ints of up to 11
// characters each still fit the 40 bytes.
CString DimKey(int which, int sizeClass, int shape) {
    char key[40];
    std::snprintf(key, sizeof key, "DIM%d_%d_%d", which, sizeClass, shape);
    return key;
}

// Turns a colour combo item into the colour to draw with and the colour of the swatch. Item 0
// keeps the picked object's colour; 0 and 256 (by block and by layer) name no fixed colour, so the
// swatch gets 0. From item 2 on the colour is one less than the item: "Žlutá" is item 3 and gives
// 2. No selection (-1) acts like item 1, by layer.
ColourChoice ColourOfItem(int item, int pickedColour) {
    switch (item) {
    case 0:
        return {pickedColour, pickedColour == 0 || pickedColour == 256 ? 0 : pickedColour};
    case -1:
    case 1:
        return {256, 0};
    default:
        return {item - 1, item - 1};
    }
}

// Fills s from the general keys first and then, with a suffix, from the class keys. Without a
// suffix the shape, colour and length flag keep what the caller put in s, apart from the range
// checks at the end.
void ReadClassSettings(std::string_view file, const char* section, const char* suffix, int shapeCount,
                       ClassSettings& s) {
    s.arrowName = ReadProfile(file, section, "Akt", defaultArrowhead);
    // A stored size that is no number falls back to the default.
    auto sizeOr = [](CString text, const CString& fallback) {
        // The text is taken by value because FormatNumber may rewrite it; the condition runs
        // first, so the formatted copy is what comes back.
        return FormatNumber(text, 1) ? text : fallback;
    };
    // The general size is also the fallback of the class size. With "Size" 3 and no "Size_M1",
    // class M gets 3; if "Size" does not read either, both end at "2,5".
    CString size = sizeOr(ReadProfile(file, section, "Size", "2.5"), "2,5");
    s.arrowSize = size;
    if (suffix) {
        s.arrowName = ReadProfile(file, section, classKey("Akt", suffix).c_str(), defaultArrowhead);
        s.arrowSize =
            sizeOr(ReadProfile(file, section, classKey("Size", suffix).c_str(), size.c_str()), size);
        s.lengthByText = ini::getInt(file, section, classKey("Lenght", suffix), 0);
        s.shape = ini::getInt(file, section, classKey("Picture", suffix), 1);
        s.colourIndex = ini::getInt(file, section, classKey("Colour", suffix), 0);
    }
    // Shapes count from 1, so a stored 0 or a number past shapeCount becomes the first shape.
    if (s.shape < 1 || s.shape > shapeCount)
        s.shape = 1;
    // Here -1 is a legal value: no item selected, which ColourOfItem treats as by layer. A number
    // outside the list becomes -1 too.
    if (s.colourIndex < -1 || s.colourIndex >= colourCount)
        s.colourIndex = -1;
}

// Counterpart of ReadClassSettings for the class keys. The general "Akt" and "Size" are not
// written, so they go on serving as defaults for classes with nothing stored.
void WriteClassSettings(std::string_view file, const char* section, const char* suffix,
                        const ClassSettings& s) {
    if (!suffix || file.empty())
        return;
    ini::Batch batch(file);
    auto put = [&](const char* name, const CString& value) {
        ini::writeString(file, section, classKey(name, suffix).c_str(), value.c_str());
    };
    put("Akt", s.arrowName);
    put("Size", s.arrowSize);
    put("Lenght", std::to_string(s.lengthByText));
    put("Picture", std::to_string(s.shape));
    put("Colour", std::to_string(s.colourIndex));
    batch.commit();
}

// Returns the stored layer, or def, and loads the combo's history from the key beside it, such as
// LAYER_M and LAYER_M_HISTORY. The layer itself is not put in the combo; ShowLayer does that.
// Unlike WriteLayer, this needs a suffix that is not null.
CString ReadLayer(std::string_view file, const char* section, const char* suffix, const char* def,
                  lib16::comboLayerKeys& combo) {
    std::string key = std::string("LAYER_") + suffix;
    CString layer = ReadProfile(file, section, key.c_str(), def);
    prf_store store;
    if (!file.empty() && store.open(std::string(file).c_str(), section))
        combo.LoadHistory(store, (key + "_HISTORY").c_str(), false);
    return layer;
}

void WriteLayer(std::string_view file, const char* section, const char* suffix, const CString& layer,
                lib16::comboLayerKeys& combo) {
    if (!suffix || file.empty())
        return;
    std::string key = std::string("LAYER_") + suffix;
    ini::Batch batch(file); // the layer and its history in one replace
    ini::writeString(file, section, key.c_str(), layer.c_str());
    prf_store store;
    // The layer is already written at this point, so a store that does not open costs the history
    // but not the layer.
    if (store.open(std::string(file).c_str(), section))
        combo.SaveHistory(store, (key + "_HISTORY").c_str(), false);
    batch.commit();
}

// The text for the current layer is matched without regard to case and selects the combo's own
// entry for it, instead of being shown as a layer name.
void ShowLayer(lib16::comboLayerKeys& combo, const CString& layer) {
    if (strcasecmp(layer.c_str(), currentLayerText) == 0)
        combo.SelectCurrentLayer();
    else
        combo.SetText(layer, false);
}

// Puts the layer name into the leader's fixed buffer. For the current layer the name comes from
// the host's CLAYER variable; if the host offers no such call or answers with null or an empty
// name, leader.layer stays as it was.
void SetLeaderLayer(CZovovLeader& leader, const CString& layer, bool current) {
    const char* name = layer.c_str();
    if (current) {
        auto getVarStr = export2d::slot<export2d::slotGetVarStr>(vxmodule::hostTable());
        const char* clayer = getVarStr ? getVarStr("CLAYER") : nullptr;
        name = clayer && clayer[0] ? clayer : nullptr;
    }
    // One byte of the buffer is for the terminator, hence the length reported is one less than its
    // size.
    if (name && !CopyBounded(leader.layer, sizeof leader.layer, name))
        ReportCut(sizeof leader.layer - 1);
}

// The comparison is exact, and an unknown name gives -1, which ChooseArrow accepts as "nothing
// selected".
int ArrowIndexOfName(const CString& name) {
    for (int i = 0; i < arrowheadCount; ++i)
        if (name == ArrowComboText(i))
            return i;
    return -1;
}

// An index outside the list clears the selection and leaves arrowName and arrowBlockName
// untouched, so the caller has to look at the result before using them. The leader's first two
// vertices go into finding the block name, so the leader must be filled in before this call.
bool ChooseArrow(CComboBox& combo, int index, const CZovovLeader& leader, CString& arrowName,
                 char* arrowBlockName) {
    if (index < 0 || index >= arrowheadCount) {
        combo.SetCurSel(-1);
        return false;
    }
    combo.SetCurSel(index);
    arrowName = ArrowComboText(index);
    ArrowIndexToBlockName(leader.firstVertex, leader.secondVertex, index, arrowBlockName);
    return true;
}

// Turns a width in drawing units into paper millimetres. Units 1 means metres: 1.5 at scale 50 is
// 1500 / 50, shown as "30.00 (mm)". A scale of 0 shows 0.00 instead of dividing.
CString WidthText(double width, int units, double scale) {
    char text[64];
    double mtextWidth = units == 1 ? width * 1000 : width;
    std::snprintf(text, sizeof text, "%.2f (mm)", scale != 0 ? mtextWidth / scale : 0.0);
    return text;
}

// The reverse direction of WidthText: "3,0" at scale 50 is 150, or 0.15 when the drawing is in
// metres. A size that does not read gives 0.
double ArrowSizeInDrawing(const CString& sizeText, double scale, int units) {
    double size = NumberOr0(sizeText) * scale;
    return units == 1 ? size / 1000 : size;
}

// A good entry is written back in its formatted form. The message line is left alone in that case,
// so an earlier message is not cleared here.
bool CheckArrowSizeEntry(CDialog& dialog, int idArrowSize, int idMessage) {
    CString size;
    dialog.GetDlgItemText(idArrowSize, size);
    if (!FormatNumber(size, 1)) {
        dialog.SetDlgItemText(idMessage, ZovovText(textWrongEntry));
        return false;
    }
    dialog.SetDlgItemText(idArrowSize, size.c_str());
    return true;
}

// MoveWindow wants the dialog's client coordinates while GetWindowRect gives screen ones, hence
// the conversion. The shift starts from the present position, so two calls with 10 move the
// control by 20.
void MoveDown(CDialog& dialog, CWnd& control, int dy) {
    RECT r;
    control.GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    control.MoveWindow(r.left, r.top + dy, r.right - r.left, r.bottom - r.top);
}

void ShowShapeGroupControls(CDialog& dialog, CWnd& secondSpacing, bool beside, bool widthKnown,
                            int lengthByText, int idLengthByText, int idWidth) {
    bool show = !beside && widthKnown;
    for (int id : {idLengthByText, idWidth})
        if (CWnd* w = dialog.GetDlgItem(id))
            w->ShowWindow(show ? SW_SHOW : SW_HIDE);
    // With the width unknown the option is hidden and the user could not switch it off, so a
    // stored lengthByText of 1 must not lock the second spacing. It is disabled just when the
    // shape is not beside, the width is known and the flag is on.
    secondSpacing.EnableWindow(beside || !lengthByText || !widthKnown);
}

// Returns 0 or the id of the message to show. Beside shapes need the first spacing strictly below
// the second: with a second of 5, a first of 5 is refused and restore asks for the old value back.
// That test runs before the sign test, so a second of -1 against a first of 1 is reported as an
// order problem. For other shapes the two values are independent and each must be above 0.
int SpacingProblem(bool beside, bool first, double value, double other, bool& restore) {
    restore = false;
    double firstValue = first ? value : other;
    double secondValue = first ? other : value;
    if (beside) {
        if (firstValue >= secondValue) {
            restore = true;
            return first ? textMustBeSmaller : textMustBeGreater;
        }
        return value <= 0 ? textSpacingPositive : 0;
    }
    if (value <= 0)
        return first ? textOffsetPositive : textLengthPositive;
    return 0;
}

// The text is itself the format string, so it may hold at most one %s and no other conversion. A
// text without one simply ignores the detail.
CString SpacingMessage(int textId, const CString& detail) {
    char line[512];
    std::snprintf(line, sizeof line, ZovovText(textId), detail.c_str());
    return line;
}

// On entry firstText and secondText hold the defaults; on return they hold the stored spacings
// where these read as numbers. With an empty file name the boxes are cleared and show the
// defaults.
void LoadSpacings(std::string_view file, const char* section, const CString& key1, const CString& key2,
                  lib16::comboEditBox& first, lib16::comboEditBox& second, CString& firstText,
                  CString& secondText) {
    first.ResetContent();
    second.ResetContent();
    struct Pair {
        lib16::comboEditBox& box;
        const CString& key;
        const char* defaults;
        CString& text;
    } pairs[] = {{first, key1, "DIM", firstText}, {second, key2, "DIM1", secondText}};
    // The store wants a terminated string, which a string_view does not promise.
    const std::string fileName(file);
    for (Pair& p : pairs) {
        if (!file.empty()) {
            prf_store2 store(1, fileName.c_str(), section);
            p.box.LoadHistory(store, p.key.c_str(), true);
            // A key without history gets its list from the shared section "DIM" or "DIM1": COUNT
            // entries under the keys 0, 1, 2 and so on. Blank ones are skipped, and "2.5" is added
            // as "2,5" to suit the decimal comma.
            if (p.box.GetCount() == 0) {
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
                p.box.SetDouble(NumberOr0(p.text), true);
            }
            // A stored spacing that is no number leaves the default.
            CString stored = ReadProfile(file, section, p.key.c_str(), p.text.c_str());
            double v = 0;
            if (ReadNumber(stored, v))
                p.text = stored;
        }
        p.box.SetDouble(NumberOr0(p.text), true);
    }
}

// Counterpart of LoadSpacings. A box whose content gives no number leaves both its text and the
// stored spacing as they were, though its history is still saved.
void SaveSpacings(std::string_view file, const char* section, const CString& key1, const CString& key2,
                  lib16::comboEditBox& first, lib16::comboEditBox& second, CString& firstText,
                  CString& secondText) {
    if (file.empty())
        return;
    const std::string fileName(file);
    ini::Batch batch(file); // both histories and spacings in one replace
    prf_store2 store(1, fileName.c_str(), section);
    first.SaveHistory(store, key1.c_str(), true);
    second.SaveHistory(store, key2.c_str(), true);
    double value = 0;
    if (first.GetDouble(value)) {
        firstText = NumberText(value, 1);
        ini::writeString(file, section, key1.c_str(), firstText.c_str());
    }
    if (second.GetDouble(value)) {
        secondText = NumberText(value, 1);
        ini::writeString(file, section, key2.c_str(), secondText.c_str());
    }
    batch.commit();
}

// Does nothing when the help module cannot be loaded. With unload false the module stays loaded
// after the call, since the handle is not kept for freeing it later.
void OpenHelp(int topic, bool unload) {
    ModuleHandle help = loadModule("vxhelp.dll");
    if (!help)
        return;
    std::string file = (std::filesystem::path(theApp().hostFolder) / "vornexlt.hlp").string();
    using HelpFn =
        std::uintptr_t (*)(std::uint64_t owner, const char* file, unsigned command, std::uintptr_t data);
    if (auto fn = reinterpret_cast<HelpFn>(moduleSymbol(help, "vxHtmlHelp")))
        fn(0, file.c_str(), 1, topic);
    if (unload)
        freeModule(help);
}

} // namespace zovov::leader_dialogs

namespace zovov {

using namespace plat;
using namespace leader_dialogs;

CLeaderDialog::CLeaderDialog(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), layerCombo(50, 374, 99), arrowSizeEdit(0), firstSpacingCombo(20),
      secondSpacingCombo(20) {
    // The lower limit lies above 0, in line with SpacingProblem, which refuses zero and negative
    // spacings.
    for (lib16::comboEditBox* box : {&firstSpacingCombo, &secondSpacingCombo}) {
        box->SetType(2);
        box->SetRange(0.01, 1000);
        box->SetDecimals(1, true);
    }
}

// UpdateData moves these fields together, the message line included. Code that sets a text or
// message must therefore do so after UpdateData(TRUE), or the controls' old content overwrites it.
void CLeaderDialog::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, idLayer, layerCombo);
    DDX_Control(dx, idSwatch, swatch);
    DDX_Control(dx, idColour, colourCombo);
    DDX_Control(dx, idArrowhead, arrowCombo);
    DDX_Control(dx, idArrowSize, arrowSizeEdit);
    DDX_Control(dx, idFirstSpacing, firstSpacingCombo);
    DDX_Control(dx, idSecondSpacing, secondSpacingCombo);
    DDX_Text(dx, idFirstSpacing, firstSpacingText);
    DDX_Text(dx, idSecondSpacing, secondSpacingText);
    DDX_CBIndex(dx, idColour, colourIndex);
    DDX_CBString(dx, idArrowhead, arrowName);
    DDX_Text(dx, idMessage, message);
    DDX_Text(dx, idArrowSize, arrowSizeText);
}

// Adds to what the combos hold, so a second call would double the items. Their order must stay
// that of the tables, because item positions serve as colour and arrowhead indexes.
void CLeaderDialog::fillCombos() {
    for (const char* name : colourNames)
        colourCombo.AddString(name);
    for (int i = 0; i < arrowheadCount; ++i)
        arrowCombo.AddString(ArrowComboText(i));
}

// Returns whether the entry may stand. It also serves Return and entriesRead, not just a lost
// focus, and a refused entry gets the focus back.
bool CLeaderDialog::OnArrowSizeKillFocus() {
    if (refocusing)
        return true;
    if (CheckArrowSizeEntry(*this, idArrowSize, idMessage))
        return true;
    refocus(arrowSizeEdit);
    return false;
}

bool CLeaderDialog::arrowBlockProvided(const char* blockName) {
    if (ProvideArrowBlock(theApp(), blockName))
        return true;
    char text[300];
    std::snprintf(text, sizeof text, ZovovText(textBlockMissing), blockName);
    // This writes to the control and not to the message member, so an UpdateData(FALSE) without a
    // read before it would replace the text.
    SetDlgItemText(idMessage, text);
    return false;
}

// Checks that the three numeric entries read as numbers and stops at the first that does not. For
// a spacing, checkSpacing meets the same unreadable text, shows the message, moves the focus there
// and returns false.
bool CLeaderDialog::entriesRead() {
    if (!OnArrowSizeKillFocus())
        return false;
    for (int id : {idFirstSpacing, idSecondSpacing}) {
        CString typed;
        GetDlgItemText(id, typed);
        double v = 0;
        if (!ReadNumber(typed, v))
            return checkSpacing(id, typed, false);
    }
    return true;
}

void CLeaderDialog::refocus(CWnd& control) {
    // The control the focus was leaving for loses it again at once: that is
    // no entry of the user's, so it is not checked (its check would clear
    // the message just shown).
    refocusing = true;
    GotoDlgCtrl(&control);
    refocusing = false;
}

// Takes the text from the box, because firstSpacingText still holds the value from the last
// exchange, which checkSpacing needs as the one to restore.
bool CLeaderDialog::ValidateFirstSpacing() {
    if (refocusing) // no entry of the user's (see refocus)
        return true;
    CString typed;
    firstSpacingCombo.GetWindowText(typed);
    return checkSpacing(idFirstSpacing, typed, false);
}

bool CLeaderDialog::ValidateSecondSpacing() {
    if (refocusing)
        return true;
    CString typed;
    secondSpacingCombo.GetWindowText(typed);
    return checkSpacing(idSecondSpacing, typed, false);
}

// The chosen text is read from the list: when CBN_SELENDOK arrives the edit part may still show
// the old entry.
void CLeaderDialog::OnFirstSpacingSelected() {
    int index = firstSpacingCombo.GetCurSel();
    if (index < 0)
        return;
    CString item;
    firstSpacingCombo.GetLBText(index, item);
    checkSpacing(idFirstSpacing, item, true);
}

void CLeaderDialog::OnSecondSpacingSelected() {
    int index = secondSpacingCombo.GetCurSel();
    if (index < 0)
        return;
    CString item;
    secondSpacingCombo.GetLBText(index, item);
    checkSpacing(idSecondSpacing, item, true);
}

// Common check for typed and picked spacings. Example for a beside shape holding 1,0 and 5,0:
// typing 6 as the first is refused, the message gets "5,0" as its detail and the box returns to
// 1,0. An entry that is unreadable or not positive stays in the box for correction instead.
bool CLeaderDialog::checkSpacing(int comboId, const CString& candidate, bool fromList) {
    const bool first = comboId == idFirstSpacing;
    lib16::comboEditBox& box = first ? firstSpacingCombo : secondSpacingCombo;
    // What the data held before this entry: restored when the entry is refused.
    CString previous = first ? firstSpacingText : secondSpacingText;
    // Brings in the other spacing as it now stands in its box. It also overwrites this entry's own
    // text, which is why previous is saved first.
    UpdateData(TRUE);
    CString& own = first ? firstSpacingText : secondSpacingText;
    const CString& other = first ? secondSpacingText : firstSpacingText;
    double value = 0;
    bool restore = false;
    if (!ReadNumber(candidate, value)) {
        message = ZovovText(textWrongEntry);
        own = candidate;
        UpdateData(FALSE);
        refocus(box);
        return false;
    }
    if (int id = SpacingProblem(shapeBeside(), first, value, NumberOr0(other), restore)) {
        message = SpacingMessage(id, restore ? other : CString());
        own = restore ? previous : candidate;
        UpdateData(FALSE);
        refocus(box);
        return false;
    }
    // The message is cleared in the member alone; the control follows at the next
    // UpdateData(FALSE). For a list pick, own may still hold the old edit text, so acceptSpacing
    // gets the candidate and fromList as well.
    message.clear();
    acceptSpacing(box, own, candidate, value, fromList);
    return true;
}

// Changes the swatch only; the caller has to keep the returned colour.
int CLeaderDialog::chooseColour(int item, int pickedColour) {
    ColourChoice choice = ColourOfItem(item, pickedColour);
    swatch.colourIndex = choice.swatch;
    return choice.colour;
}

// The results of the checks are not needed here, since a refused entry has already shown its
// message and taken the focus back. Apart from Help, which ends here, commands go on to CDialog.
BOOL CLeaderDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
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

BOOL CLeaderDialog::PreTranslateMessage(MSG* msg) {
    // Return in the arrow size or a combo checks that entry; it never closes the dialog.
    if (msg->message == lib16::WM_EDIT_RETURN && msg->hwnd == arrowSizeEdit.m_hWnd) {
        OnArrowSizeKillFocus();
        arrowSizeEdit.SetSel(0, -1);
        return TRUE;
    }
    // Here lParam names the control that sent the message. Returning TRUE stops it from being
    // dispatched, and selecting the whole text lets the user type over the entry.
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
        // These two combos have no typed number to check, so the message is just swallowed.
        if (from && (from == arrowCombo.m_hWnd || from == colourCombo.m_hWnd))
            return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

// Answers the host's probe before the base class sees it, and the sender gets the result of
// onHostProbe.
LRESULT CLeaderDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == hostProbeMessage)
        return onHostProbe(wParam, lParam);
    return CDialog::WindowProc(msg, wParam, lParam);
}

} // namespace zovov
