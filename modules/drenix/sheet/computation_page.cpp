/*
 * Moves the values of one property page between its controls and the document's settings, and
 * shows flow results next to the inputs. LoadControls fills everything from the settings,
 * StoreControls reads it back, and in between Recompute refreshes the results while the user
 * edits. OnCommand only raises kChanged, wasteChanged or rainChanged on each edit; the calculation
 * waits until the field loses focus. The flow functions of doc receive just sumDu and maxDu, so
 * edited inputs have to be in the settings before one of them is called.
 */
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/sheet/pcut_sheet.h"

namespace drenix {

using namespace plat;

namespace {

constexpr UINT computationDialog = 107;
constexpr int wasteId = 1043, rainId = 1044, typeCombo = 1062, rainAreaButton = 1083, cHelp = 1094;
// Controls that enableGroups greys out together while the waste setting is 0; rainGroup does the
// same for the rain setting. A new input of either branch has to be listed here to follow its
// switch.
const int wasteGroup[] = {1045, 1046, 1047, 1048, 1049, 1050, 1062, 1063, 1064, 1070, 1071, 1072, 1073, 1074};
const int rainGroup[] = {1051, 1052, 1053, 1054, 1066, 1067, 1068, 1075, 1076, 1077, 1083, 1094};
// The subclassing loop in OnInitDialog runs to 8, the length of this list, so both have to change
// together.
const int editIds[] = {1063, 1064, 1066, 1067, 1068, 1079, 1080, 1081};

std::string three(double x) {
    std::string t;
    valueText3(x, t);
    return t;
}

double number(CWnd* page, int id) {
    CString t;
    page->GetDlgItemText(id, t);
    return textToNumber(t.c_str());
}

} // namespace

ComputationPage::ComputationPage(PCutDocument* doc) : PCutPage(computationDialog, doc) {}

ComputationPage::~ComputationPage() = default;

BOOL ComputationPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    wasteSwitch.SubclassDlgItem(wasteId, this);
    rainSwitch.SubclassDlgItem(rainId, this);
    for (int i = 0; i < 8; ++i)
        edits[i].SubclassDlgItem(static_cast<UINT>(editIds[i]), this);
    const int groupIds[] = {1041, 1042, 1109};
    for (int i = 0; i < 3; ++i)
        groups[i].SubclassDlgItem(static_cast<UINT>(groupIds[i]), this);
    ControlOf<CComboBox> types(this, typeCombo);
    // Texts 112 to 118 give seven entries, and the entry index is what wasteType stores: 112
    // becomes index 0 and 118 index 6. Reordering them would change the meaning of stored
    // settings. LoadControls has to run afterwards, because it selects by index.
    for (int id = 112; id <= 118; ++id)
        types->AddString(moduleText(id).c_str());
    LoadControls();
    return TRUE;
}

void ComputationPage::LoadControls() {
    PCutSettings& s = settings();
    CheckDlgButton(wasteId, s.waste ? BST_CHECKED : BST_UNCHECKED);
    ControlOf<CComboBox> types(this, typeCombo);
    if (s.wasteType >= 0 && s.wasteType <= 6) {
        types->SetCurSel(s.wasteType);
    } else {
        // With no list entry chosen, the combo shows the free value instead. The selection is
        // cleared first, since clearing it also empties the edit part and would wipe a text set
        // earlier.
        types->SetCurSel(-1);
        types->SetWindowText(three(s.wasteTypeOther).c_str());
    }
    SetDlgItemText(1060, three(sumDu).c_str());
    SetDlgItemText(1061, three(doc->wasteFlow(sumDu, maxDu)).c_str());
    SetDlgItemText(1063, three(s.wasteFlowQc).c_str());
    SetDlgItemText(1064, three(s.wasteFlowQp).c_str());
    SetDlgItemText(1065, three(doc->totalWasteFlow(sumDu, maxDu)).c_str());
    // A stored "waste and rain" stays: only a lone setting decides the other.
    if (!(s.waste && s.rain))
        s.rain = s.waste ? 0 : 1;
    CheckDlgButton(rainId, s.rain ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(1066, three(s.rainIntensity).c_str());
    SetDlgItemText(1067, three(s.rainArea).c_str());
    SetDlgItemText(1068, three(s.rainFactor).c_str());
    SetDlgItemText(1069, three(doc->rainFlow()).c_str());
    SetDlgItemText(1078, three(doc->designFlow(sumDu, maxDu)).c_str());
    std::string t;
    ratioToPercentText(s.standFillRatio, t);
    SetDlgItemText(1079, t.c_str());
    ratioToPercentText(s.standDescent, t);
    SetDlgItemText(1080, t.c_str());
    SetDlgItemText(1081, three(s.standRoughness).c_str());
    // Runs after the rain setting has been settled above, so the enabled state matches the two
    // switches.
    enableGroups();
    // Filling the edit fields can itself raise EN_CHANGE, which OnCommand records as a user edit.
    // Clearing the flags last keeps the next focus loss from recalculating for nothing.
    kChanged = wasteChanged = rainChanged = false;
}

void ComputationPage::enableGroups() {
    for (int id : wasteGroup)
        if (CWnd* c = GetDlgItem(id); c && c->m_hWnd)
            c->EnableWindow(settings().waste != 0);
    for (int id : rainGroup)
        if (CWnd* c = GetDlgItem(id); c && c->m_hWnd)
            c->EnableWindow(settings().rain != 0);
}

// Stores either a list index or, when nothing is selected, -1 together with the typed number.
// Picking a list entry leaves the earlier wasteTypeOther value in place.
void ComputationPage::readK() {
    PCutSettings& s = settings();
    int index = ControlOf<CComboBox>(this, typeCombo).GetCurSel();
    if (index >= 0 && index <= 7) {
        s.wasteType = index;
    } else {
        s.wasteType = -1;
        s.wasteTypeOther = number(this, typeCombo);
    }
}

void ComputationPage::readFlowInputs() {
    PCutSettings& s = settings();
    s.waste = IsDlgButtonChecked(wasteId) == BST_CHECKED ? 1 : 0;
    readK();
    s.wasteFlowQc = number(this, 1063);
    s.wasteFlowQp = number(this, 1064);
    s.rain = IsDlgButtonChecked(rainId) == BST_CHECKED ? 1 : 0;
    s.rainIntensity = number(this, 1066);
    s.rainArea = number(this, 1067);
    s.rainFactor = number(this, 1068);
}

// The fill ratio, descent and roughness are read here and not in Recompute, because no result
// shown on this page is refreshed from them.
void ComputationPage::StoreControls() {
    PCutSettings& s = settings();
    readFlowInputs();
    CString t;
    GetDlgItemText(1079, t);
    s.standFillRatio = percentTextToRatio(t.c_str());
    GetDlgItemText(1080, t);
    s.standDescent = percentTextToRatio(t.c_str());
    s.standRoughness = number(this, 1081);
}

// Works from the partial results to the total: the type affects 1061, the type and both extra
// flows affect 1065, the rain inputs affect 1069, and a change to any of them affects 1078.
// Editing 1063 alone therefore refreshes 1065 and 1078 but leaves 1061 and 1069 as they are.
void ComputationPage::Recompute() {
    PCutSettings& s = settings();
    if (kChanged) {
        readK();
        SetDlgItemText(1061, three(doc->wasteFlow(sumDu, maxDu)).c_str());
    }
    if (kChanged || wasteChanged) {
        readK();
        s.wasteFlowQc = number(this, 1063);
        s.wasteFlowQp = number(this, 1064);
        SetDlgItemText(1065, three(doc->totalWasteFlow(sumDu, maxDu)).c_str());
    }
    if (rainChanged) {
        s.rainIntensity = number(this, 1066);
        s.rainArea = number(this, 1067);
        s.rainFactor = number(this, 1068);
        SetDlgItemText(1069, three(doc->rainFlow()).c_str());
    }
    if (kChanged || wasteChanged || rainChanged) {
        readFlowInputs();
        SetDlgItemText(1078, three(doc->designFlow(sumDu, maxDu)).c_str());
    }
    kChanged = wasteChanged = rainChanged = false;
}

BOOL ComputationPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == typeCombo && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE))
        kChanged = true;
    if ((id == 1063 || id == 1064) && code == EN_CHANGE)
        wasteChanged = true;
    if ((id == 1066 || id == 1067 || id == 1068) && code == EN_CHANGE)
        rainChanged = true;
    bool killFocus =
        (id == typeCombo && code == CBN_KILLFOCUS) ||
        ((id == 1063 || id == 1064 || id == 1066 || id == 1067 || id == 1068) && code == EN_KILLFOCUS);
    // One handler serves all these fields, and if nothing was edited since the last pass the flags
    // make Recompute do nothing.
    if (killFocus) {
        Recompute();
        return TRUE;
    }
    if (code == BN_CLICKED && (id == wasteId || id == rainId)) {
        bool waste = IsDlgButtonChecked(wasteId) == BST_CHECKED;
        // A click on either switch flips the pair, so exactly one is checked afterwards. With
        // waste checked, the click leaves rain checked and waste clear, even if both were checked
        // before.
        CheckDlgButton(wasteId, waste ? BST_UNCHECKED : BST_CHECKED);
        CheckDlgButton(rainId, waste ? BST_CHECKED : BST_UNCHECKED);
        settings().waste = IsDlgButtonChecked(wasteId) == BST_CHECKED ? 1 : 0;
        settings().rain = IsDlgButtonChecked(rainId) == BST_CHECKED ? 1 : 0;
        enableGroups();
        // No field was edited, so a flag is raised by hand; without it Recompute would skip the
        // design flow in 1078.
        rainChanged = true;
        Recompute();
        return TRUE;
    }
    if (code == BN_CLICKED && id == rainAreaButton) {
        settings().activePage = 2;
        // FromHandlePermanent returns the sheet's own C++ object and not a temporary wrapper,
        // which the cast to PCutSheet needs. All pages are stored before the dialog ends so that
        // pending edits are kept, and the button id becomes the dialog result for the caller to
        // recognise.
        if (auto* sheet = dynamic_cast<PCutSheet*>(
                GetParent() ? CWnd::FromHandlePermanent(GetParent()->m_hWnd) : nullptr)) {
            sheet->StoreAllPages();
            sheet->EndDialog(rainAreaButton);
        }
        return TRUE;
    }
    if (code == BN_CLICKED && id == cHelp) {
        showHelpTopic("::/zdroje\\kanalizace-rez-podlazi-soucinitel_C.htm");
        return TRUE;
    }
    return PCutPage::OnCommand(wParam, lParam);
}

BOOL ComputationPage::PreTranslateMessage(MSG* msg) {
    // Return acts like Tab. Moving the focus makes the field left behind send its kill-focus
    // notification, and that starts Recompute.
    if (msg->message == lib16::WM_EDIT_RETURN) {
        if (CWnd* next = GetNextDlgTabItem(GetFocus()); next && next->m_hWnd)
            next->SetFocus();
        return TRUE;
    }
    return PCutPage::PreTranslateMessage(msg);
}

} // namespace drenix
