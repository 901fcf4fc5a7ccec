/*
 * Runs the riser section's property sheet: the behaviour shared by its pages, the whole general
 * page, the sheet window and the loop that shows it. The general page copies the document's
 * settings into its controls when its window is made, and copies them back through Store when the
 * page is left or OK is pressed. The sheet holds its pages as members and wraps each showing in
 * one batch on Drenix.DAT, so what the pages and the floors write reaches the file together.
 * runRiserSheet keeps one sheet object and shows it again after each request for a rain area,
 * until it ends in another way.
 */
#include "modules/drenix/sheet/pcut_sheet.h"

#include "common/text_fill.h"
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "platform/ini/profile.h"

namespace drenix {

using namespace plat;

namespace {

constexpr UINT sheetCaption = 105, sheetIcon = 104;
constexpr UINT generalDialog = 102, generalPicture = 106;
// DoModal's end code for a rain-area request. It must stay different from IDOK and IDCANCEL,
// because runRiserSheet tells the endings apart by this number alone.
constexpr int rainAreaRequest = 1083;
// "%s": the settings file that could not be written.
constexpr int textSheetSettingsUnsaved = 376;
constexpr UINT askSheet = 0x7101;
const char* const helpTopic = "::/zdroje\\kanalizace-rez-podlazi.htm";

std::string text(CWnd* page, int id) {
    CString t;
    page->GetDlgItemText(id, t);
    return t;
}

// A value shown as the only list entry of a combo box, selected.
void showOnly(CComboBox&& combo, const std::string& value) {
    // An exact search from the start of the list, so "PP" does not match a longer entry that
    // begins with it, and loading the same value again adds no second entry.
    int i = combo.FindStringExact(-1, value.c_str());
    if (i < 0)
        i = combo.AddString(value.c_str());
    combo.SetCurSel(i);
}

// The index of the checked button of first..last, or -1.
int checkedIndex(CWnd* page, int first, int last) {
    // Relies on the group's buttons having consecutive ids: with 1022 to 1024, a checked 1024
    // gives 2. Callers treat -1 as "keep the stored value".
    for (int id = first; id <= last; ++id)
        if (page->IsDlgButtonChecked(id) == BST_CHECKED)
            return id - first;
    return -1;
}

// The inverse of checkedIndex. An index outside the group clears every button, so a stored value
// that fits no button is shown as no choice and is left alone when the page is stored.
void checkOne(CWnd* page, int first, int last, int index) {
    for (int id = first; id <= last; ++id)
        page->CheckDlgButton(id, id - first == index ? BST_CHECKED : BST_UNCHECKED);
}

} // namespace

std::string drenixDatPath() {
    char path[260] = {};
    dataPath(path, "\\DAT\\Drenix.DAT");
    return path;
}

// --- PCutPage --------------------------------------------------------------------------

PCutPage::PCutPage(UINT templateId, PCutDocument* doc) : CPropertyPage(templateId), doc(doc) {
    m_psp.dwFlags |= PSP_HASHELP;
}

PCutPage::~PCutPage() = default;

// Looked up through the document on each call, so the document must already have its settings when
// a page loads or stores.
PCutSettings& PCutPage::settings() const {
    return *doc->settings;
}

// FALSE keeps the user on this page, which is how a page whose Store refuses its input blocks a
// change of tab.
BOOL PCutPage::OnKillActive() {
    return Store() ? TRUE : FALSE;
}

// The base class is told of the OK only after the values were stored.
void PCutPage::OnOK() {
    if (Store())
        CPropertyPage::OnOK();
}

BOOL PCutPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == static_cast<int>(ID_HELP)) {
        showHelpTopic(helpTopic);
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

void PCutPage::OnSize(UINT, int cx, int cy) {
    Default();
    resizeWnd::OnSize(this, cx, cy, true);
}

void PCutPage::OnGetMinMaxInfo(MINMAXINFO* info) {
    Default();
    resizeWnd::OnGetMinMaxInfo(info);
}

// FALSE means nothing was drawn, and WindowProc then passes the message on to the base class. Only
// a full redraw is handled here, not a change of focus or selection.
BOOL PCutPage::drawPicture(DRAWITEMSTRUCT* dis, int control) {
    if (!dis || static_cast<int>(dis->CtlID) != control || dis->itemAction != ODA_DRAWENTIRE ||
        picture.isNull())
        return FALSE;
    CDC memory;
    memory.CreateCompatibleDC(dis->hDC);
    CBitmap* old = memory.SelectObject(&picture);
    SIZE size = picture.GetSize();
    const RECT& r = dis->rcItem;
    dis->hDC->StretchBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, &memory, 0, 0, size.cx, size.cy,
                         SRCCOPY);
    // The bitmap belongs to the page and is used for every redraw, so it must be taken out of the
    // temporary context before that context is destroyed.
    memory.SelectObject(old);
    return TRUE;
}

LRESULT PCutPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A pictureControl of 0, the default, means that the page has no picture, and the drawing is
    // skipped.
    if (message == WM_DRAWITEM && pictureControl &&
        drawPicture(reinterpret_cast<DRAWITEMSTRUCT*>(lParam), pictureControl))
        return TRUE;
    return CPropertyPage::WindowProc(message, wParam, lParam);
}

// --- GeneralPage ------------------------------------------------------------------------

namespace {

// The edits of the general page and what they show.
enum class Unit { millimetres, metres, percent };
// Joins an edit control to the settings field it shows and the unit it is shown in. Loading and
// storing both walk this table, so a new edit needs only a row here, as long as the rows do not
// outnumber the page's edits array of 8.
struct GeneralEdit {
    int id;
    double PCutSettings::*field;
    Unit unit;
};
const GeneralEdit generalEdits[] = {
    {1020, &PCutSettings::coverSoffit, Unit::millimetres},
    {1025, &PCutSettings::straightLength, Unit::millimetres},
    {1026, &PCutSettings::attachLineLength, Unit::metres},
    {1027, &PCutSettings::cleanHeight, Unit::millimetres},
    {1028, &PCutSettings::descent, Unit::percent},
    {1088, &PCutSettings::offsetY, Unit::millimetres},
    {1089, &PCutSettings::offsetFitting, Unit::millimetres},
};

} // namespace

GeneralPage::GeneralPage(PCutDocument* doc) : PCutPage(generalDialog, doc) {
    picture.LoadBitmap(generalPicture);
    pictureControl = 1096;
}

GeneralPage::~GeneralPage() = default;

// The controls are subclassed before LoadControls, which fills the layer list through layerCombo
// and so needs it attached to its window.
BOOL GeneralPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    layerCombo.SubclassDlgItem(1014, this);
    for (size_t i = 0; i < std::size(generalEdits); ++i)
        edits[i].SubclassDlgItem(static_cast<UINT>(generalEdits[i].id), this);
    const int groupIds[] = {1002, 1003, 1004, 1005, 1098};
    for (int i = 0; i < 5; ++i)
        groups[i].SubclassDlgItem(static_cast<UINT>(groupIds[i]), this);
    LoadControls();
    return TRUE;
}

void GeneralPage::LoadControls() {
    PCutSettings& s = settings();
    showOnly(ControlOf<CComboBox>(this, 1012), s.standPipeProduct);
    showOnly(ControlOf<CComboBox>(this, 1013), s.standPipeMaterial);
    prf_store store;
    store.open(drenixDatPath().c_str(), "GENERAL_PAGE");
    layerCombo.LoadHistory(store, "STAND_LAYERHISTORY", false);
    // The document's word for the default layer is shown as the combo's "current layer" entry, not
    // as a layer name. StoreControls turns that entry back into the word.
    if (doc->isDefaultLayerWord(s.standPipeLayer.c_str()))
        layerCombo.SelectCurrentLayer();
    else
        layerCombo.SetText(s.standPipeLayer, true);
    showOnly(ControlOf<CComboBox>(this, 1015), s.connectionProduct);
    ControlOf<CComboBox> types(this, 1017);
    types->ResetContent();
    int typeIndex = -1;
    for (const ProductLine& line : doc->productLines) {
        int i = types->AddString(line.productName.c_str());
        // The entry carries the address of the document's own product line, so productLines must
        // not be changed while the page is open. When names repeat, the first match is selected.
        types->SetItemData(i, reinterpret_cast<std::uintptr_t>(&line));
        if (typeIndex < 0 && line.productName == s.connectionType)
            typeIndex = i;
    }
    // A stored type that is not among the product lines falls back to the first entry, and the
    // next store then writes that entry's name into the settings.
    types->SetCurSel(typeIndex >= 0 ? typeIndex : 0);
    ControlOf<CComboBox> materials(this, 1016);
    materials->ResetContent();
    int materialIndex = -1;
    for (const std::string& m : doc->materialNames) {
        int i = materials->AddString(m.c_str());
        if (materialIndex < 0 && m == s.connectionMaterial)
            materialIndex = i;
    }
    materials->SetCurSel(materialIndex >= 0 ? materialIndex : 0);
    // Lengths are held in millimetres and converted only for display: an attachLineLength of 4500
    // appears as 4.500 in its metres edit.
    for (const GeneralEdit& e : generalEdits) {
        std::string t;
        if (e.unit == Unit::millimetres)
            unitsToMillimetresText(s.*e.field, t);
        else if (e.unit == Unit::metres)
            unitsToMetresText(s.*e.field, t);
        else
            ratioToPercentText(s.*e.field, t);
        SetDlgItemText(e.id, t.c_str());
    }
    checkOne(this, 1022, 1024, s.jointAngleType);
    checkOne(this, 1143, 1144, s.offsetElbow);
    checkOne(this, 1099, 1101, s.offsetType);
    showOnly(ControlOf<CComboBox>(this, 1104), millimetresText(s.offsetLeadLength));
    CheckDlgButton(1037, s.insertFitting ? BST_CHECKED : BST_UNCHECKED);
    // Must come after the radio buttons are set, since it reads them to decide what is enabled. It
    // can also change them: a stored offset type 1 without the elbow is shown as type 0.
    UpdateOffsetControls();
}

void GeneralPage::StoreControls() {
    PCutSettings& s = settings();
    s.standPipeProduct = text(this, 1012);
    s.standPipeMaterial = text(this, 1013);
    CString layer;
    int code = 0;
    // When the combo gives no usable layer, the stored one is kept.
    if (layerCombo.GetCurrent(&layer, &code))
        s.standPipeLayer = code == lib16::comboLayerKeys::currentCode ? doc->defaultLayerWord : layer;
    prf_store store;
    store.open(drenixDatPath().c_str(), "GENERAL_PAGE");
    layerCombo.SaveHistory(store, "STAND_LAYERHISTORY", false);
    s.connectionProduct = text(this, 1015);
    s.connectionType = text(this, 1017);
    ControlOf<CComboBox> types(this, 1017);
    // With nothing selected the index is negative and the previously selected product line stays.
    // The pointer kept here leads into doc->productLines, like the item data it comes from.
    if (int i = types->GetCurSel(); i >= 0)
        doc->selectedProductLine = reinterpret_cast<const ProductLine*>(types->GetItemData(i));
    s.connectionMaterial = text(this, 1016);
    for (const GeneralEdit& e : generalEdits) {
        if (e.id == 1025) {
            // The radio groups and the lead length sit between the cover and the straight length.
            if (int i = checkedIndex(this, 1022, 1024); i >= 0)
                s.jointAngleType = i;
            if (int i = checkedIndex(this, 1143, 1144); i >= 0)
                s.offsetElbow = i;
            if (int i = checkedIndex(this, 1099, 1101); i >= 0)
                s.offsetType = i;
            // The lead length applies to offset type 1 only. For the other types the edit is not
            // read, so a stored 150 survives and returns when type 1 is chosen again.
            if (s.offsetType == 1)
                s.offsetLeadLength = millimetresTextToUnits(text(this, 1104).c_str());
        }
        const std::string t = text(this, e.id);
        s.*e.field = e.unit == Unit::millimetres ? millimetresTextToUnits(t.c_str())
                     : e.unit == Unit::metres    ? metresTextToUnits(t.c_str())
                                                 : percentTextToRatio(t.c_str());
    }
    s.insertFitting = IsDlgButtonChecked(1037) == BST_CHECKED ? 1 : 0;
}

// Keeps the offset choices consistent: type 1 (button 1100) needs the second elbow button, 1144.
// Without it 1100 is disabled and a checked 1100 moves to 1099, while 1101 stays as it is. The
// lead length controls are enabled only when both 1144 and 1100 are checked.
void GeneralPage::UpdateOffsetControls() {
    bool elbow = checkedIndex(this, 1143, 1144) == 1;
    if (!elbow && checkedIndex(this, 1099, 1101) == 1)
        checkOne(this, 1099, 1101, 0);
    bool lead = elbow && checkedIndex(this, 1099, 1101) == 1;
    GetDlgItem(1100)->EnableWindow(elbow);
    for (int id : {1103, 1105, 1104})
        GetDlgItem(id)->EnableWindow(lead);
}

BOOL GeneralPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED &&
        (id == 1099 || id == 1100 || id == 1101 || id == 1143 || id == 1144)) {
        CPropertyPage::OnCommand(wParam, lParam);
        UpdateOffsetControls();
        return TRUE;
    }
    return PCutPage::OnCommand(wParam, lParam);
}

// --- PCutSheet -------------------------------------------------------------------------

PCutSheet::PCutSheet(CWnd* parent, PCutDocument* doc)
    : CPropertySheet(sheetCaption, parent), general(doc), floor(doc), computation(doc), description(doc),
      doc(doc) {
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
    // The order of these calls gives the page indexes that settings->activePage refers to: general
    // 0, floor 1, computation 2, description 3.
    AddPage(&general);
    AddPage(&floor);
    AddPage(&computation);
    AddPage(&description);
}

PCutSheet::~PCutSheet() = default;

INT_PTR PCutSheet::DoModal() {
    if (doc->settings->activePage != -1)
        SetActivePage(doc->settings->activePage);
    // Cleared for every showing, because the same sheet object is shown repeatedly and OnSize must
    // not place a page until OnInitDialog has run for the new window.
    initialised = 0;
    // The layer history the pages keep and, on OK, the settings and floors
    // are one replace of the file: a save stopped half-way leaves the old
    // set or the new one. The caller's own save of the settings then finds
    // them written.
    plat::ini::Batch batch(drenixDatPath());
    // saveFloors has to come before the commit below to be part of the same replace. The commit
    // stands first in its condition so that it runs for every ending; with the operands swapped, a
    // Cancel would skip it and the layer history would not be written there.
    const INT_PTR end = CPropertySheet::DoModal();
    if (end == IDOK)
        doc->saveFloors();
    // Told: the next run would not find what the user chose.
    if (!batch.commit() && end == IDOK)
        messageBox(withArgument(moduleText(textSheetSettingsUnsaved), "%s", drenixDatPath()),
                   plat::MB_OK | plat::MB_ICONWARNING);
    return end;
}

void PCutSheet::StoreAllPages() {
    for (PCutPage* page : {static_cast<PCutPage*>(&general), static_cast<PCutPage*>(&floor),
                           static_cast<PCutPage*>(&computation), static_cast<PCutPage*>(&description)})
        if (page->m_hWnd)
            page->Store();
}

BOOL PCutSheet::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    CBitmap icon;
    ResourceHandle module = AfxGetResourceHandle();
    // A missing or unreadable icon is passed over and the sheet opens without one.
    if (auto png = module ? module->resource("ICON", sheetIcon) : std::nullopt; png && icon.LoadPng(*png)) {
        SetIcon(&icon, FALSE);
        SetIcon(&icon, TRUE);
    }
    InitFromWindow(this);
    AddControl(GetTabControl(), 15, false);
    for (int id : {static_cast<int>(IDOK), static_cast<int>(IDCANCEL), static_cast<int>(IDHELP)})
        if (CWnd* button = GetDlgItem(id); button && button->m_hWnd)
            AddControl(button, 12, false);
    // Set last, once the tab control and buttons are registered for resizing. From here on OnSize
    // also places the active page.
    initialised = 1;
    return TRUE;
}

BOOL PCutSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    if (id == IDOK && HIWORD(wParam) == BN_CLICKED) {
        HWND focus = getFocus();
        // While the focus is in one of the general page's product or material combos, OK is
        // swallowed and the sheet stays open. The layer combo, 1014, is not in the list, so OK
        // works from there.
        for (int combo : {1012, 1013, 1015, 1016})
            if (general.m_hWnd && focus && focus == getDlgItem(general.m_hWnd, combo))
                return TRUE;
    }
    if (id == 1001 || id == static_cast<int>(ID_HELP)) {
        showHelpTopic(helpTopic);
        return TRUE;
    }
    return CPropertySheet::OnCommand(wParam, lParam);
}

LRESULT PCutSheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == askSheet)
        return 1;
    return CPropertySheet::WindowProc(message, wParam, lParam);
}

void PCutSheet::OnSize(UINT, int cx, int cy) {
    Default();
    resizeWnd::OnSize(this, cx, cy, true);
    if (initialised != 1 || !GetTabControl())
        return;
    RECT r;
    // The page fills the tab control below its tabs: a client area of 600 by 400 gives a page from
    // (10, 30) to (600, 395).
    GetTabControl()->GetClientRect(&r);
    r.left += 10;
    r.top += 30;
    r.bottom -= 5;
    if (CPropertyPage* page = GetActivePage(); page && page->m_hWnd)
        page->MoveWindow(r);
}

void PCutSheet::OnGetMinMaxInfo(MINMAXINFO* info) {
    Default();
    resizeWnd::OnGetMinMaxInfo(info);
}

int runRiserSheet(PCutDocument& doc, CWnd* parent, const RainAreaPick& pickRainArea, double sumDu,
                  double maxDu) {
    // Created once, outside the loop, so the discharge units set here hold for every showing.
    PCutSheet sheet(parent, &doc);
    sheet.computation.sumDu = sumDu;
    sheet.computation.maxDu = maxDu;
    for (;;) {
        INT_PTR result = sheet.DoModal();
        // Any ending other than OK or the rain-area request is reported as Cancel.
        if (result != rainAreaRequest)
            return result == IDOK ? IDOK : IDCANCEL;
        // The area reaches the settings only when the pick returns true. Without a pick function,
        // or when the user gives none, the sheet reappears with the old area.
        double area = 0;
        if (pickRainArea && pickRainArea(area))
            doc.settings->rainArea = area;
    }
}

} // namespace drenix
