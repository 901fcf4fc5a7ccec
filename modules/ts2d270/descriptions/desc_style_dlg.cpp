/*
 * Runs the modal style dialogs for description types 0 to 8, moving values between the context's
 * style and the controls. LoadStyle fills the controls and keeps colours and marker numbers in
 * members; StoreStyle writes them back on OK or on a button that ends the dialog for a pick, so a
 * plain Cancel leaves the style alone. DlgType0 holds the text settings and the message handling,
 * DlgTypeBase adds the reference line, attachment line and marker, and the other classes extend
 * one of the two. The bubble, item and linetype groups are free functions because classes on both
 * branches use them. Control ids belong to a template: 141 is a colour swatch in one and a check
 * box in another.
 */
#include "modules/ts2d270/descriptions/desc_style_dlg.h"

#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/text/number.h"

#include <cstring>

namespace ts2d270 {

using namespace plat;

namespace {

// The type names lie in a row in the module texts, so type 3 takes text 10 + 3 = 13.
constexpr int textStyleTitle = 68, textStyleTypeNames = 10;
// The edits of the style dialogs that hold numbers.
constexpr int numberEdits[] = {117, 122, 123, 140, 144, 159, 169, 173, 182, 184, 187};
// Sets every alignment bit but the lowest.
constexpr unsigned allButFit = ~0x1u;

bool inSet(int id, std::initializer_list<int> ids) {
    for (int i : ids)
        if (i == id)
            return true;
    return false;
}

// The row-numbering group: the dividing line only with two rows.
void applyRows(DlgType0& d) {
    const bool two = d.IsDlgButtonChecked(178) != 0;
    d.enable(164, two);
    // The colour button needs both conditions; without the second, choosing two rows would switch
    // it on while colours go by layer.
    d.enable(166, two && !d.colourByLayer());
    d.enable(141, two);
}

// The bubble size: a multiple of the text height or a circle diameter.
void applyBubbleSize(DlgType0& d) {
    const bool diameter = d.IsDlgButtonChecked(168) != 0;
    d.enable(169, !diameter);
    d.enable(171, diameter);
    d.enable(173, diameter);
}

// The apply calls come last: loadColour enables the divider's colour button by the layer rule
// alone, and applyRows then switches it off again for a single row.
void loadBubble(DlgType0& d, BubbleControls& b) {
    DescStyle& s = d.context.style;
    d.CheckDlgButton(177, s.NumRowType() == 0);
    d.CheckDlgButton(178, s.NumRowType() == 1);
    b.colorDivline = s.COLOR_DIVLINE;
    d.loadColour(166, b.divSwatch, 141, b.colorDivline);
    d.CheckDlgButton(167, s.BubbleHeightType() == 0);
    d.CheckDlgButton(168, s.BubbleHeightType() == 1);
    d.loadText(169, s.MULT_BUBLE);
    d.loadText(173, s.CIRC_BUBLE_SC);
    b.colorBubble = s.COLOR_BUBLE;
    d.loadColour(175, b.bubbleSwatch, 142, b.colorBubble);
    applyRows(d);
    applyBubbleSize(d);
}

// With neither radio button of a pair checked, the style keeps the value it had.
void storeBubble(DlgType0& d, BubbleControls& b) {
    DescStyle& s = d.context.style;
    if (d.IsDlgButtonChecked(177))
        s.SetNumRowType(0);
    else if (d.IsDlgButtonChecked(178))
        s.SetNumRowType(1);
    if (d.IsDlgButtonChecked(167))
        s.SetBubbleHeightType(0);
    else if (d.IsDlgButtonChecked(168))
        s.SetBubbleHeightType(1);
    d.storeText(169, s.MULT_BUBLE, sizeof s.MULT_BUBLE);
    d.storeText(173, s.CIRC_BUBLE_SC, sizeof s.CIRC_BUBLE_SC);
    s.COLOR_DIVLINE = b.colorDivline;
    s.COLOR_BUBLE = b.colorBubble;
}

// The result says whether the click belonged to this group, not whether a colour changed: a
// cancelled colour picker still returns true. False lets the caller try its base class.
bool clickBubble(DlgType0& d, BubbleControls& b, int id) {
    if (id == 177 || id == 178)
        return applyRows(d), true;
    if (id == 167 || id == 168)
        return applyBubbleSize(d), true;
    if (id == 166)
        return d.pickColour(b.colorDivline, b.divSwatch), true;
    if (id == 175)
        return d.pickColour(b.colorBubble, b.bubbleSwatch), true;
    return false;
}

// Width and height follow separate rules. Width by text turns off the fixed width and its button;
// a height given as a multiple opens edit 184 and closes 185 and 187, and the other way round.
void applyItem(DlgType0& d) {
    const bool byText = d.IsDlgButtonChecked(179) != 0;
    d.enable(180, !byText);
    d.enable(182, !byText);
    const bool multiple = d.IsDlgButtonChecked(183) != 0;
    d.enable(184, multiple);
    d.enable(185, !multiple);
    d.enable(187, !multiple);
}

// With nothing selected the picture is asked for with an empty name.
void showJustify(DlgType0& d, ItemControls& item) {
    const int at = item.justifyCombo.GetCurSel();
    CString name;
    if (at >= 0)
        item.justifyCombo.GetLBText(at, name);
    justifyButtonBitmap(d.GetDlgItem(190), name.c_str());
}

// The combo shows justification names while the style holds a code, so justifyName translates here
// and justifyCode on the way back. The combo must be attached to its control before it is filled.
void loadItem(DlgType0& d, ItemControls& item) {
    DescStyle& s = d.context.style;
    d.loadCheck(179, s.WIDTHBYTEXT_ITEM);
    d.loadText(182, s.WIDTH_ITEM_SC);
    d.loadCheck(183, s.HEIGHTMULTTEXT_ITEM);
    d.loadText(184, s.HEIGHTMULT_ITEM);
    d.loadText(187, s.HEIGHT_ITEM_SC);
    item.justifyCombo.SubclassDlgItem(191, &d);
    item.justifyCombo.ResetContent();
    for (const char* name : justifyNames)
        item.justifyCombo.AddString(name);
    // A code whose name is not in the list gives -1, which leaves the combo without a selection.
    item.justifyCombo.SetCurSel(item.justifyCombo.FindStringExact(-1, justifyName(s.POS_ITEM).c_str()));
    showJustify(d, item);
    item.colorItem = s.COLOR_ITEM;
    d.loadColour(189, item.itemSwatch, 141, item.colorItem);
    applyItem(d);
}

void storeItem(DlgType0& d, ItemControls& item) {
    DescStyle& s = d.context.style;
    d.storeCheck(179, s.WIDTHBYTEXT_ITEM);
    d.storeText(182, s.WIDTH_ITEM_SC, sizeof s.WIDTH_ITEM_SC);
    d.storeCheck(183, s.HEIGHTMULTTEXT_ITEM);
    d.storeText(184, s.HEIGHTMULT_ITEM, sizeof s.HEIGHTMULT_ITEM);
    d.storeText(187, s.HEIGHT_ITEM_SC, sizeof s.HEIGHT_ITEM_SC);
    const int at = item.justifyCombo.GetCurSel();
    // No selection means the stored code was not recognised on load; it is kept rather than
    // overwritten.
    if (at >= 0) {
        CString name;
        item.justifyCombo.GetLBText(at, name);
        s.POS_ITEM = justifyCode(name.c_str());
    }
    s.COLOR_ITEM = item.colorItem;
}

bool clickItem(DlgType0& d, ItemControls& item, int id) {
    if (id == 179 || id == 183)
        return applyItem(d), true;
    // The picture button steps through the combo's entries. Setting a selection from code sends no
    // selection-change notice, so the picture has to be refreshed here.
    if (id == 190) {
        d.nextEntry(item.justifyCombo);
        showJustify(d, item);
        return true;
    }
    if (id == 189)
        return d.pickColour(item.colorItem, item.itemSwatch), true;
    return false;
}

// The combo, colour and swatch come in as arguments because DlgTypeBase, DlgType4 and DlgType8
// each own a set. The colour stays in the caller's member until storeLinetype puts it into the
// style.
void loadLinetype(DlgType0& d, CComboBox& combo, int& colour, AcLtColorBtn& swatch) {
    combo.SubclassDlgItem(132, &d);
    d.loadList(combo, d.context.linetypes, d.context.style.LTYPE_REFLINE);
    colour = d.context.style.COLOR_REFLINE;
    d.loadColour(134, swatch, 135, colour);
}

void storeLinetype(DlgType0& d, CComboBox& combo, int colour) {
    d.storeList(combo, d.context.style.LTYPE_REFLINE, sizeof d.context.style.LTYPE_REFLINE);
    d.context.style.COLOR_REFLINE = colour;
}

} // namespace

// Types 1 and 2 share template 104, types 4 and 5 share 122. A type outside the table gives 0, for
// which ShowStyleDialog opens no dialog.
int StyleTemplate(int type) {
    static constexpr int templates[9] = {88, 104, 104, 111, 122, 122, 112, 123, 124};
    return type >= 0 && type <= 8 ? templates[type] : 0;
}

DlgType0::DlgType0(UINT templateId, DescContext& c, CWnd* parent) : CDialog(templateId, parent), context(c) {}

BOOL DlgType0::OnInitDialog() {
    CDialog::OnInitDialog();
    setDialogIcon(*this);
    // MaskIndex must stay within 0 to 2, the size of this array. Type 3 with index 1 is titled
    // text 68, " - ", text 13, " - II.".
    static constexpr const char* masks[3] = {" - I.", " - II.", " - III."};
    if (context.DESC_TYPE >= 0 && context.DESC_TYPE <= 8)
        SetWindowText((moduleText(textStyleTitle) + " - " +
                       moduleText(textStyleTypeNames + context.DESC_TYPE) + masks[context.MaskIndex()])
                          .c_str());
    // The call is virtual, so the most derived class fills its controls, and calls its base for
    // the shared ones.
    LoadStyle();
    return TRUE;
}

bool DlgType0::colourByLayer() const {
    return std::strcmp(context.COLOR_BY_LAYER, "1") == 0;
}

// An id the template lacks is passed over, which lets shared code name controls that only some of
// the dialogs have.
void DlgType0::enable(int id, bool on) {
    if (CWnd* w = GetDlgItem(id))
        w->EnableWindow(on);
}

void DlgType0::show(int id, bool on) {
    if (CWnd* w = GetDlgItem(id))
        w->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

void DlgType0::loadText(int id, const char* value) {
    SetDlgItemText(id, value);
}

// The width is the size of the style's character array, so callers pass sizeof the same field they
// hand in.
void DlgType0::storeText(int id, char* field, std::size_t width) {
    CString text;
    GetDlgItemText(id, text);
    // An empty edit leaves its key.
    if (!text.empty())
        copyField(field, width, text.c_str());
}

// One list serves all the templates, so edits missing from this one are skipped. Empty text passes
// because storeText then keeps the old value. The first bad entry gets the message and the focus,
// and the false result must stop the caller before it stores anything.
bool DlgType0::numbersAccepted() {
    for (int id : numberEdits) {
        CWnd* edit = GetDlgItem(id);
        if (!edit)
            continue;
        CString text;
        GetDlgItemText(id, text);
        if (text.empty() || plat::text::parseNumber(text.c_str()))
            continue;
        messageBox(moduleText(textNotANumber), MB_OK | MB_ICONEXCLAMATION);
        edit->SetFocus();
        return false;
    }
    return true;
}

// The value is matched by collation, not byte by byte, and the first match wins. If none matches,
// nothing is selected and storeList later leaves the field alone, so a style naming an entry
// absent from this drawing's list survives an OK.
void DlgType0::loadList(CComboBox& combo, const std::vector<std::string>& items, const char* value) {
    combo.ResetContent();
    for (const std::string& i : items)
        combo.AddString(i.c_str());
    for (int i = 0; i < combo.GetCount(); ++i) {
        CString item;
        combo.GetLBText(i, item);
        if (collateCompare(item.c_str(), value) == 0) {
            combo.SetCurSel(i);
            return;
        }
    }
}

void DlgType0::storeList(CComboBox& combo, char* field, std::size_t width) {
    const int at = combo.GetCurSel();
    if (at < 0)
        return;
    CString text;
    combo.GetLBText(at, text);
    copyField(field, width, text.c_str());
}

// Only the exact text "1" checks the box; any other stored text counts as off.
void DlgType0::loadCheck(int id, const char* flag) {
    CheckDlgButton(id, std::strcmp(flag, "1") == 0 ? 1 : 0);
}

// Attaches the swatch on the first call only, so it can be called again for the same control. It
// sets the enabled state purely by the layer rule, which is why callers with narrower rules apply
// them afterwards.
void DlgType0::loadColour(int button, AcLtColorBtn& swatch, int swatchId, int colour) {
    if (!swatch.m_hWnd)
        swatch.SubclassDlgItem(swatchId, this);
    swatch.first = colour;
    swatch.Invalidate();
    enable(button, !colourByLayer());
    enable(swatchId, !colourByLayer());
}

// Changes the dialog's own copy and the swatch; the style sees the colour when StoreStyle runs.
// Cancel in the picker changes nothing and returns false.
bool DlgType0::pickColour(int& colour, AcLtColorBtn& swatch) {
    AcLtColorDlg picker(this);
    picker.SetColor(colour);
    if (picker.DoModal() != IDOK)
        return false;
    colour = picker.current;
    swatch.first = colour;
    swatch.Invalidate();
    return true;
}

void DlgType0::showAlign() {
    const int at = alignCombo.GetCurSel();
    CString name;
    if (at >= 0)
        alignCombo.GetLBText(at, name);
    alignButtonBitmaps(GetDlgItem(124), name.c_str());
}

// Selects what the style holds, so it suits loading. After a click it would throw away the user's
// unsaved choice; refillAlign is for that.
void DlgType0::fillAlign(unsigned flags) {
    alignCombo.ResetContent();
    for (const std::string& name : alignNamesFor(flags))
        alignCombo.AddString(name.c_str());
    alignCombo.SetCurSel(alignCombo.FindStringExact(-1, context.style.POS_TEXT));
    showAlign();
}

// Keeps the entry now selected if the new list still has it, otherwise falls back to the first
// one. The text must be read before ResetContent empties the combo.
void DlgType0::refillAlign(unsigned flags) {
    CString kept;
    if (alignCombo.GetCurSel() >= 0)
        alignCombo.GetLBText(alignCombo.GetCurSel(), kept);
    alignCombo.ResetContent();
    for (const std::string& name : alignNamesFor(flags))
        alignCombo.AddString(name.c_str());
    const int at = kept.empty() ? -1 : alignCombo.FindStringExact(-1, kept.c_str());
    alignCombo.SetCurSel(at >= 0 ? at : 0);
    showAlign();
}

// Wraps round: with three entries 0 goes to 1, 1 to 2 and 2 to 0. With no selection it starts at
// 0, and an empty list is left alone.
void DlgType0::nextEntry(CComboBox& combo) {
    const int count = combo.GetCount();
    if (count == 0)
        return;
    const int at = combo.GetCurSel();
    combo.SetCurSel(at < 0 || at + 1 >= count ? 0 : at + 1);
}

void DlgType0::LoadStyle() {
    const DescStyle& s = context.style;
    const int type = context.DESC_TYPE;
    styleCombo.SubclassDlgItem(118, this);
    alignCombo.SubclassDlgItem(125, this);
    loadCheck(114, s.SPACEBY_TEXT);
    loadText(117, s.SPACE_TEXT_SC);
    loadList(styleCombo, context.textStyles, s.TEXT_STYLE);
    loadText(122, s.HEIGHT_TEXT_SC);
    loadText(123, s.WIDTH_TEXT);
    colorText = s.COLOR_TEXT;
    loadColour(120, textSwatch, 126, colorText);
    // For types 1 and 2 this list is provisional: DlgTypeBase fills it again once the attachment
    // line's state is known.
    fillAlign(type == 8 ? 0x38E0 : allButFit);
    // Letter spacing applies to types 1 and 2; there the fixed spacing and its button are open
    // unless spacing goes by the text. The same rule runs again in onClick when box 114 changes.
    if (type != 1 && type != 2) {
        for (int id : {128, 114, 115, 117})
            enable(id, false);
    } else {
        const bool byLetter = std::strcmp(s.SPACEBY_TEXT, "1") == 0;
        enable(115, !byLetter);
        enable(117, !byLetter);
    }
    // These types take no choice of text alignment, so its label, button and combo are disabled,
    // though the combo keeps its selection and is still stored.
    if (type >= 3 && type <= 7)
        for (int id : {127, 124, 125})
            enable(id, false);
}

// Changes the style in memory only; the session loop writes it to the settings file after OK. Run
// numbersAccepted first, since the texts are copied here unchecked.
void DlgType0::StoreStyle() {
    DescStyle& s = context.style;
    storeCheck(114, s.SPACEBY_TEXT);
    storeText(117, s.SPACE_TEXT_SC, sizeof s.SPACE_TEXT_SC);
    storeList(styleCombo, s.TEXT_STYLE, sizeof s.TEXT_STYLE);
    storeText(122, s.HEIGHT_TEXT_SC, sizeof s.HEIGHT_TEXT_SC);
    storeText(123, s.WIDTH_TEXT, sizeof s.WIDTH_TEXT);
    storeList(alignCombo, s.POS_TEXT, sizeof s.POS_TEXT);
    s.COLOR_TEXT = colorText;
}

// Ends the dialog itself instead of calling the base, and a bad number leaves it open with nothing
// stored.
void DlgType0::OnOK() {
    if (!numbersAccepted())
        return;
    StoreStyle();
    EndDialog(IDOK);
}

// Derived classes add their own edits to the base's answer; an edit not named here lets Enter
// close the dialog as OK does.
bool DlgType0::isEnterEdit(int id) const {
    return inSet(id, {117, 122, 123});
}

// These buttons close the dialog with their own id as the end code. The session loop passes it to
// TypeDialogPick and, if that returns true, shows the dialog again.
bool DlgType0::isEndingButton(int id) const {
    return id == 115 || id == 207;
}

bool DlgType0::onClick(int id) {
    if (id == 114) {
        const bool byLetter = IsDlgButtonChecked(114) != 0;
        enable(115, !byLetter);
        enable(117, !byLetter);
        return true;
    }
    if (id == 124) {
        nextEntry(alignCombo);
        showAlign();
        return true;
    }
    if (id == 120)
        return pickColour(colorText, textSwatch), true;
    return false;
}

bool DlgType0::onSelChange(int id) {
    if (id == 125)
        return showAlign(), true;
    return false;
}

BOOL DlgType0::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // Enter arrives as an IDOK command whatever control has the focus, so the focus tells it from
    // a real press of OK. In a control that is not an Enter edit, Enter goes on to OnOK.
    if (id == IDOK) {
        CWnd* focus = CWnd::GetFocus();
        // Enter in an edit keeps the dialog open.
        if (focus && focus->GetDlgCtrlID() != IDOK && isEnterEdit(focus->GetDlgCtrlID()))
            return TRUE;
    }
    if (code == BN_CLICKED && isEndingButton(id)) {
        if (!numbersAccepted())
            return TRUE;
        // Stored before closing so that the edits made so far are in the style when the dialog is
        // shown again.
        StoreStyle();
        EndDialog(id);
        return TRUE;
    }
    if (code == BN_CLICKED && onClick(id))
        return TRUE;
    if (code == CBN_SELCHANGE && onSelChange(id))
        return TRUE;
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT DlgType0::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == privateQuery)
        return 1;
    return CDialog::WindowProc(message, wParam, lParam);
}

// applyAttachLine must come last. It reads check box 136, calls the derived class's EnableTextLine
// and, for types 1 and 2, replaces the alignment list that DlgType0 filled.
void DlgTypeBase::LoadStyle() {
    DlgType0::LoadStyle();
    const DescStyle& s = context.style;
    loadCheck(129, s.X_REFLINE);
    CheckDlgButton(130, s.RefLineType() == 0);
    CheckDlgButton(131, s.RefLineType() == 1);
    loadLinetype(*this, linetypeCombo, colorRefline, reflineSwatch);
    loadCheck(136, s.ATTLINE);
    loadCheck(137, s.PERP_ATTLINE);
    loadText(140, s.LEN_ATTLINE_SC);
    mark0 = s.MARK_0, mark1 = s.MARK_1, mark2 = s.MARK_2;
    showMarker();
    colorMark = s.COLOR_MARK;
    loadColour(156, markSwatch, 157, colorMark);
    loadText(159, s.SIZE_MARK_SC);
    applyAttachLine(true);
}

void DlgTypeBase::StoreStyle() {
    DlgType0::StoreStyle();
    DescStyle& s = context.style;
    storeCheck(129, s.X_REFLINE);
    if (IsDlgButtonChecked(130))
        s.SetRefLineType(0);
    else if (IsDlgButtonChecked(131))
        s.SetRefLineType(1);
    storeLinetype(*this, linetypeCombo, colorRefline);
    storeCheck(136, s.ATTLINE);
    storeCheck(137, s.PERP_ATTLINE);
    storeText(140, s.LEN_ATTLINE_SC, sizeof s.LEN_ATTLINE_SC);
    // Clicks here change mark0 alone; the other two go back as they were loaded.
    s.MARK_0 = mark0, s.MARK_1 = mark1, s.MARK_2 = mark2;
    s.COLOR_MARK = colorMark;
    storeText(159, s.SIZE_MARK_SC, sizeof s.SIZE_MARK_SC);
}

void DlgTypeBase::showMarker() {
    // Another value shows no new picture.
    if (mark0 >= 1 && mark0 <= 6)
        showBitmap(GetDlgItem(148), markerBitmaps[mark0 - 1]);
}

// The attachment line and the text line exclude each other: switching one on disables the other's
// controls. The perpendicular option 137 is open for types 3 and 6 alone.
void DlgTypeBase::applyAttachLine(bool onLoad) {
    const bool on = IsDlgButtonChecked(136) != 0;
    const int type = context.DESC_TYPE;
    enable(138, on);
    enable(140, on);
    enable(137, on && (type == 3 || type == 6));
    EnableTextLine(!on);
    // The attachment line adds the bits 0x0700 to the allowed alignments: 0x38E0 becomes 0x3FE0
    // for type 1, and 0x3800 becomes 0x3F00 for type 2. Other types keep 0 and so keep the list
    // they have.
    unsigned flags = 0;
    if (type == 1)
        flags = on ? 0x3FE0 : 0x38E0;
    else if (type == 2)
        flags = on ? 0x3F00 : 0x3800;
    if (!flags)
        return;
    // Loading selects the style's alignment, while a click on 136 keeps the one the user has
    // chosen since.
    if (onLoad)
        fillAlign(flags);
    else
        refillAlign(flags);
}

bool DlgTypeBase::isEnterEdit(int id) const {
    return DlgType0::isEnterEdit(id) || id == 140 || id == 159;
}

bool DlgTypeBase::isEndingButton(int id) const {
    return DlgType0::isEndingButton(id) || id == 138;
}

bool DlgTypeBase::onClick(int id) {
    if (id == 136)
        return applyAttachLine(false), true;
    if (id == 148) {
        // Steps through 1 to 6 and back to 1; a stored value outside that range, such as 0, also
        // starts at 1.
        mark0 = mark0 >= 6 || mark0 < 1 ? 1 : mark0 + 1;
        showMarker();
        return true;
    }
    if (id == 134)
        return pickColour(colorRefline, reflineSwatch), true;
    if (id == 156)
        return pickColour(colorMark, markSwatch), true;
    return DlgType0::onClick(id);
}

void DlgType1::LoadStyle() {
    const DescStyle& s = context.style;
    const bool type1 = context.DESC_TYPE == 1;
    // Its own controls first: the base's attachment rules read them.
    if (type1) {
        loadCheck(141, s.ALONG_TEXTLINE);
    } else {
        // Choices 0, 1 and 2 are the radio buttons 161, 162 and 163, so the button id is 161 plus
        // the choice.
        const int choice = s.TextLineLengthChoice();
        for (int i = 0; i < 3; ++i)
            CheckDlgButton(161 + i, choice == i);
    }
    loadText(144, s.LEN_TEXTLINE_SC);
    colorTextLine = s.COLOR_TEXTLINE;
    // Has to precede the base's load: loadColour enables these two controls, and EnableTextLine,
    // reached from there, may need to disable them again.
    loadColour(146, textLineSwatch, 147, colorTextLine);
    DlgTypeBase::LoadStyle();
    // Both types use one template, so the length controls of the other type are hidden.
    show(141, type1);
    for (int id : {161, 162, 163})
        show(id, !type1);
}

void DlgType1::StoreStyle() {
    DlgTypeBase::StoreStyle();
    DescStyle& s = context.style;
    if (context.DESC_TYPE == 1) {
        storeCheck(141, s.ALONG_TEXTLINE);
    } else {
        for (int i = 0; i < 3; ++i)
            if (IsDlgButtonChecked(161 + i))
                s.SetTextLineLengthChoice(i);
    }
    storeText(144, s.LEN_TEXTLINE_SC, sizeof s.LEN_TEXTLINE_SC);
    s.COLOR_TEXTLINE = colorTextLine;
}

// The length edit and its button are open when the user gives the length: type 1 with box 141
// unchecked, type 2 with the third choice, 163.
void DlgType1::applyLengthRule() {
    const bool userLength =
        context.DESC_TYPE == 1 ? IsDlgButtonChecked(141) == 0 : IsDlgButtonChecked(163) != 0;
    enable(142, userLength);
    enable(144, userLength);
}

void DlgType1::EnableTextLine(bool on) {
    const bool type1 = context.DESC_TYPE == 1;
    for (int id : {160, 142, 144, 147, 146})
        enable(id, on);
    if (type1)
        enable(141, on);
    else
        for (int id : {161, 162, 163})
            enable(id, on);
    // Nothing further may run when switching off, since applyLengthRule could enable the length
    // controls again. When switching on, all are enabled first and the layer and length rules then
    // narrow that.
    if (!on)
        return;
    if (colourByLayer()) {
        enable(147, false);
        enable(146, false);
    }
    applyLengthRule();
}

bool DlgType1::isEnterEdit(int id) const {
    return DlgTypeBase::isEnterEdit(id) || id == 144;
}

bool DlgType1::isEndingButton(int id) const {
    return DlgTypeBase::isEndingButton(id) || id == 142;
}

bool DlgType1::onClick(int id) {
    if (id == 141 || (id >= 161 && id <= 163))
        return applyLengthRule(), true;
    if (id == 146)
        return pickColour(colorTextLine, textLineSwatch), true;
    return DlgTypeBase::onClick(id);
}

void DlgType3::LoadStyle() {
    DlgTypeBase::LoadStyle();
    loadBubble(*this, bubble);
}

void DlgType3::StoreStyle() {
    DlgTypeBase::StoreStyle();
    storeBubble(*this, bubble);
}

bool DlgType3::isEnterEdit(int id) const {
    return DlgTypeBase::isEnterEdit(id) || id == 169 || id == 173;
}

// Button 171, beside the circle diameter, also closes the dialog for a pick.
bool DlgType3::isEndingButton(int id) const {
    return DlgTypeBase::isEndingButton(id) || id == 171;
}

// The bubble group is asked first; an id it does not know goes down the base classes.
bool DlgType3::onClick(int id) {
    return clickBubble(*this, bubble, id) || DlgTypeBase::onClick(id);
}

void DlgType4::LoadStyle() {
    DlgType0::LoadStyle();
    loadBubble(*this, bubble);
    // Type 4 has no reference line, so on the shared template those controls are hidden and the
    // combo is never attached.
    if (context.DESC_TYPE == 5) {
        loadLinetype(*this, linetypeCombo, colorRefline, reflineSwatch);
        loadCheck(192, context.style.ALONG_REFLINE);
    } else {
        for (int id : {193, 194, 132, 135, 134, 192})
            show(id, false);
    }
}

void DlgType4::StoreStyle() {
    DlgType0::StoreStyle();
    storeBubble(*this, bubble);
    // The same test as on load is essential: for type 4 the combo and colour were not loaded, and
    // storing them would put unset values into the style.
    if (context.DESC_TYPE == 5) {
        storeLinetype(*this, linetypeCombo, colorRefline);
        storeCheck(192, context.style.ALONG_REFLINE);
    }
}

bool DlgType4::isEnterEdit(int id) const {
    return DlgType0::isEnterEdit(id) || id == 169 || id == 173;
}

bool DlgType4::isEndingButton(int id) const {
    return DlgType0::isEndingButton(id) || id == 171;
}

bool DlgType4::onClick(int id) {
    if (id == 134)
        return pickColour(colorRefline, reflineSwatch), true;
    return clickBubble(*this, bubble, id) || DlgType0::onClick(id);
}

void DlgType6::LoadStyle() {
    DlgTypeBase::LoadStyle();
    loadItem(*this, item);
}

// The base stores text, reference line and marker; the item group writes other fields of the
// style.
void DlgType6::StoreStyle() {
    DlgTypeBase::StoreStyle();
    storeItem(*this, item);
}

bool DlgType6::isEnterEdit(int id) const {
    return DlgTypeBase::isEnterEdit(id) || inSet(id, {182, 184, 187});
}

// Buttons 180 and 185 belong to the item's width and height and close the dialog for a pick.
bool DlgType6::isEndingButton(int id) const {
    return DlgTypeBase::isEndingButton(id) || id == 180 || id == 185;
}

bool DlgType6::onClick(int id) {
    return clickItem(*this, item, id) || DlgTypeBase::onClick(id);
}

// A choice made in the combo itself needs its picture refreshed here; the button's path in
// clickItem does that on its own.
bool DlgType6::onSelChange(int id) {
    if (id == 191)
        return showJustify(*this, item), true;
    return DlgTypeBase::onSelChange(id);
}

// Shares the item group with DlgType6 but builds on DlgType0, so it has no reference line,
// attachment line or marker.
void DlgType7::LoadStyle() {
    DlgType0::LoadStyle();
    loadItem(*this, item);
}

void DlgType7::StoreStyle() {
    DlgType0::StoreStyle();
    storeItem(*this, item);
}

bool DlgType7::isEnterEdit(int id) const {
    return DlgType0::isEnterEdit(id) || inSet(id, {182, 184, 187});
}

bool DlgType7::isEndingButton(int id) const {
    return DlgType0::isEndingButton(id) || id == 180 || id == 185;
}

bool DlgType7::onClick(int id) {
    return clickItem(*this, item, id) || DlgType0::onClick(id);
}

bool DlgType7::onSelChange(int id) {
    if (id == 191)
        return showJustify(*this, item), true;
    return DlgType0::onSelChange(id);
}

// The base has already limited the alignments to 0x38E0 for this type; the reference line's
// linetype and colour are added here.
void DlgType8::LoadStyle() {
    DlgType0::LoadStyle();
    loadLinetype(*this, linetypeCombo, colorRefline, reflineSwatch);
}

void DlgType8::StoreStyle() {
    DlgType0::StoreStyle();
    storeLinetype(*this, linetypeCombo, colorRefline);
}

bool DlgType8::onClick(int id) {
    if (id == 134)
        return pickColour(colorRefline, reflineSwatch), true;
    return DlgType0::onClick(id);
}

} // namespace ts2d270
