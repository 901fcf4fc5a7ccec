/*
 * Edits text styles, sizes, widths, layers, a colour and the bubble kind of a description, and
 * keeps them in two places: the document's settings and a profile file. LoadControls fills the
 * combos from both, and StoreControls writes each accepted value back to both. Heights and the
 * bubble diameter are shown in paper millimetres but held in drawing units, so they are converted
 * in each direction. The member bubble holds the chosen kind until it is stored, and the two
 * Update methods derive from the current choices which controls are enabled. StoreControls can
 * refuse, in which case the caller gets false.
 */
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/sheet/pcut_sheet.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"

#include <cstdlib>
#include <memory>

namespace drenix {

using namespace plat;

namespace {

constexpr UINT descriptionDialog = 108;
// The position in this list is the index into numbers, and the tables in LoadControls and
// StoreControls use it: 0, 2, 4 and 6 are heights and the diameter, 1, 3 and 5 are widths.
// Reordering it would send values to the wrong fields.
const int numberIds[] = {1114, 1115, 1120, 1121, 1125, 1126, 1128};
const int layerIds[] = {1116, 1122, 1127, 1129};
const char* const historyKeys[] = {"TEXT_LAYERHISTORY", "TITLE_LAYERHISTORY", "RISER_LAYERHISTORY",
                                   "BUBBLE_LAYERHISTORY"};
// The position in this list is the stored bubble kind, from 0 to 3.
const int bubbleIds[] = {1131, 1132, 1133, 1134};

std::string paperText(double units) {
    std::string t;
    unitsToPaperMillimetresText(units, t);
    return t;
}

// A value list into a combo: entries show their text; the data of a
// "text;data" entry is a copy the page keeps, as the entry's item data.
void fillList(CComboBox& combo, const std::vector<ValueListEntry>& entries,
              std::vector<std::unique_ptr<std::string>>& data) {
    combo.ResetContent();
    for (const ValueListEntry& e : entries) {
        int i = combo.AddString(e.text.c_str());
        if (!e.data.empty()) {
            // Each string is allocated on its own, so the pointer given to the combo stays valid
            // when the vector grows. The vector has to live as long as the combo may use its item
            // data.
            data.push_back(std::make_unique<std::string>(e.data));
            combo.SetItemData(i, reinterpret_cast<std::uintptr_t>(data.back().get()));
        }
    }
}

std::vector<ValueListEntry> listOf(CComboBox& combo) {
    std::vector<ValueListEntry> out;
    for (int i = 0; i < combo.GetCount(); ++i) {
        CString t;
        combo.GetLBText(i, t);
        out.push_back({t, {}});
    }
    return out;
}

std::string windowText(CWnd& w) {
    CString t;
    w.GetWindowText(t);
    return t;
}

} // namespace

// The window does not exist yet, so this only sets an option; the by-layer entry is added when
// OnInitDialog subclasses the combo.
DescriptionPage::DescriptionPage(PCutDocument* doc) : PCutPage(descriptionDialog, doc) {
    color.ShowByLayer();
}

DescriptionPage::~DescriptionPage() = default;

BOOL DescriptionPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    for (int i = 0; i < 7; ++i)
        numbers[i].SubclassDlgItem(static_cast<UINT>(numberIds[i]), this);
    for (int i = 0; i < 4; ++i)
        layers[i].SubclassDlgItem(static_cast<UINT>(layerIds[i]), this);
    color.SubclassDlgItem(1130, this);
    const int groupIds[] = {1110, 1117, 1123};
    for (int i = 0; i < 3; ++i)
        groups[i].SubclassDlgItem(static_cast<UINT>(groupIds[i]), this);
    toolTip.Create(this);
    toolTip.Activate(TRUE);
    for (int i = 0; i < 4; ++i) {
        CBitmap image;
        if (image.LoadBitmap(static_cast<unsigned>(124 + i)))
            ControlOf<CButton>(this, bubbleIds[i]).SetBitmap(&image);
        toolTip.AddTool(GetDlgItem(bubbleIds[i]), moduleText(151 + i).c_str());
    }
    // LoadControls comes first because it sets checkbox 1118 and the member bubble, which the two
    // Update calls and the loop below read.
    LoadControls();
    UpdateLayerSource();
    UpdateBubbleControls();
    for (int i = 0; i < 4; ++i)
        CheckDlgButton(bubbleIds[i], i == bubble ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void DescriptionPage::LoadControls() {
    PCutSettings& s = settings();
    const default_store& store = doc->descriptionStore;
    struct Style {
        int id;
        const std::string& value;
    };
    for (Style st : {Style{1113, s.textStyle}, Style{1119, s.titleStyle}, Style{1124, s.riserStyle}}) {
        ControlOf<CComboBox> combo(this, st.id);
        combo->ResetContent();
        int chosen = -1;
        for (const std::string& name : theApp().textStyleNames) {
            int i = combo->AddString(name.c_str());
            // Style names are compared without regard to ASCII case, and the first match wins. If
            // none matches, chosen stays -1 and the combo shows no selection.
            if (chosen < 0 && text::equalsAsciiNoCase(name, st.value))
                chosen = i;
        }
        combo->SetCurSel(chosen);
    }
    struct Value {
        int index;
        const char* key;
        const char* fallback;
        std::string shown;
    };
    auto width = [](double w) { return formatNumber("%.1f", w); };
    // The first number is the index into numbers, not the display order. Widths are plain factors
    // and are shown with one decimal, while heights go through the paper conversion.
    const Value values[] = {
        {0, "TEXT_HEIGHT", "TEXT_HEIGHTS", paperText(s.textHeight)},
        {2, "TITLE_HEIGHT", "TEXT_HEIGHTS", paperText(s.titleHeight)},
        {4, "RISER_HEIGHT", "TEXT_HEIGHTS", paperText(s.riserHeight)},
        {6, "RISER_BUBBLE_DIA", "TEXT_HEIGHTS", paperText(s.riserBubbleDiameter)},
        {1, "TEXT_WIDTH", "TEXT_WIDTHS", width(s.textWidth)},
        {3, "TITLE_WIDTH", "TEXT_WIDTHS", width(s.titleWidth)},
        {5, "RISER_WIDTH", "TEXT_WIDTHS", width(s.riserWidth)},
    };
    for (const Value& v : values) {
        fillList(numbers[v.index], store.LoadValueList(v.fallback, v.key), listData);
        // Set after the list is filled, because resetting the combo clears its text. The current
        // value is shown even when the list does not contain it.
        numbers[v.index].SetWindowText(v.shown.c_str());
    }
    ControlOf<CComboBox> suffix(this, 1135);
    fillList(suffix, store.LoadTextBehindList(), listData);
    suffix->SetWindowText(s.textBehind.c_str());
    // Strings are looked up in file 1 first and then in file 3. The constructor ignores its second
    // and fourth arguments and uses section names of its own.
    def_store histories(store.file(1).c_str(), nullptr, store.file(3).c_str(), nullptr);
    const std::string* layerValues[] = {&s.textLayer, &s.titleLayer, &s.riserLayer, &s.riserBubbleLayer};
    for (int i = 0; i < 4; ++i) {
        layers[i].LoadHistory(histories, historyKeys[i], false);
        // The default layer word stands for whatever layer is current, so it is shown as that
        // choice and not as a literal name. StoreControls makes the reverse translation.
        if (doc->isDefaultLayerWord(layerValues[i]->c_str()))
            layers[i].SelectCurrentLayer();
        else
            layers[i].SetText(*layerValues[i], true);
    }
    CheckDlgButton(1118, s.readLayerFromElement ? BST_CHECKED : BST_UNCHECKED);
    color.SetLayerName(s.textLayer.c_str());
    color.SetColor(s.textBehindColor);
    bubble = s.riserBubble;
}

bool DescriptionPage::StoreControls() {
    PCutSettings& s = settings();
    const default_store& store = doc->descriptionStore;
    const std::string file = store.file(1);
    // Opens the profile for one key at a time, so each setting is written independently of the
    // others.
    auto write = [&](const char* key, const std::string& value) {
        prf_store one;
        one.open(file.c_str(), default_store::section);
        one.setString(key, value.c_str());
    };
    struct Style {
        int id;
        std::string& value;
        const char* key;
    };
    for (Style st : {Style{1113, s.textStyle, "TEXT_STYLE"}, Style{1119, s.titleStyle, "TITLE_STYLE"},
                     Style{1124, s.riserStyle, "RISER_STYLE"}}) {
        ControlOf<CComboBox> combo(this, st.id);
        // With no selection, both the setting and the profile keep their old style. A stored style
        // missing from the list thus survives opening and confirming the page.
        if (int i = combo->GetCurSel(); i >= 0) {
            combo->GetLBText(i, st.value);
            write(st.key, st.value);
        }
    }
    struct Value {
        int index;
        const char* key;
        double& field;
        bool paper;
    };
    const Value values[] = {
        {0, "TEXT_HEIGHT", s.textHeight, true},
        {2, "TITLE_HEIGHT", s.titleHeight, true},
        {4, "RISER_HEIGHT", s.riserHeight, true},
        {1, "TEXT_WIDTH", s.textWidth, false},
        {3, "TITLE_WIDTH", s.titleWidth, false},
        {5, "RISER_WIDTH", s.riserWidth, false},
        {6, "RISER_BUBBLE_DIA", s.riserBubbleDiameter, true},
    };
    for (const Value& v : values) {
        const std::string t = windowText(numbers[v.index]);
        // A text with no finite number keeps the value the page had.
        const auto x = plat::text::parseLeadingNumber(t);
        // Skipping here also leaves the saved list of this key untouched, not just the setting.
        if (!x)
            continue;
        store.SaveList(v.key, listOf(numbers[v.index]), t);
        v.field = v.paper ? paperMillimetresToUnits(*x) : *x;
    }
    ControlOf<CComboBox> suffix(this, 1135);
    s.textBehind = windowText(suffix);
    store.SaveList("TEXT_BEHIND", listOf(suffix), s.textBehind);
    // The colour chosen here is kept with the page's other values.
    s.textBehindColor = color.GetColor();
    write("TEXT_BEHIND_COLOR", std::to_string(s.textBehindColor));
    // The four layers are collected before any is assigned, so a refused entry leaves all layer
    // settings and histories as they were. Styles, numbers, the suffix and the colour have already
    // been stored by then.
    std::string chosen[4];
    for (int i = 0; i < 4; ++i) {
        CString layer;
        int code = 0;
        // A refused layer gets the focus so the user can correct it, and false reports that
        // storing did not finish.
        if (!layers[i].GetCurrent(&layer, &code)) {
            layers[i].SetFocus();
            return false;
        }
        chosen[i] = code == lib16::comboLayerKeys::currentCode ? doc->defaultLayerWord : layer;
    }
    prf_store histories;
    histories.open(file.c_str(), default_store::section);
    for (int i = 0; i < 4; ++i)
        layers[i].SaveHistory(histories, historyKeys[i], false);
    s.textLayer = chosen[0];
    s.titleLayer = chosen[1];
    s.riserLayer = chosen[2];
    s.riserBubbleLayer = chosen[3];
    write("TEXT_LAYER", s.textLayer);
    write("TITLE_LAYER", s.titleLayer);
    write("RISER_LAYER", s.riserLayer);
    write("RISER_BUBBLE_LAYER", s.riserBubbleLayer);
    s.readLayerFromElement = IsDlgButtonChecked(1118) == BST_CHECKED ? 1 : 0;
    write("READLAYFROMENT", s.readLayerFromElement ? "1" : "0");
    s.riserBubble = bubble;
    write("RISER_BUBBLE", std::to_string(bubble));
    return true;
}

// With 1118 checked, the text layer combo 1116 is disabled and the colour and suffix combos, 1130
// and 1135, become available; unchecked, it is the other way round. It reads the checkbox itself,
// so it has to run after each change of its state.
void DescriptionPage::UpdateLayerSource() {
    bool fromElement = IsDlgButtonChecked(1118) == BST_CHECKED;
    for (int id : {1116, 1136})
        GetDlgItem(id)->EnableWindow(!fromElement);
    for (int id : {1130, 1135, 1137, 1138})
        GetDlgItem(id)->EnableWindow(fromElement);
}

// Kind 0 needs neither a diameter nor a layer, kinds 1 and 2 need both, and kind 3 needs only the
// layer.
void DescriptionPage::UpdateBubbleControls() {
    bool diameter = bubble == 1 || bubble == 2, layer = bubble != 0;
    GetDlgItem(1140)->EnableWindow(diameter);
    GetDlgItem(1128)->EnableWindow(diameter);
    GetDlgItem(1141)->EnableWindow(layer);
    GetDlgItem(1129)->EnableWindow(layer);
}

// Normalises a typed number to one decimal, so 3.26 becomes 3.3. Zero, or text that does not begin
// with a number, brings back the text the combo had when it received the focus.
void DescriptionPage::CheckNumberCombo(CComboBoxNew& combo) {
    const double x = plat::text::parseLeadingNumber(windowText(combo)).value_or(0);
    if (x == 0)
        combo.SetWindowText(savedText.c_str());
    else
        combo.SetWindowText(formatNumber("%.1f", x).c_str());
}

BOOL DescriptionPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED && id == 1118) {
        UpdateLayerSource();
        return TRUE;
    }
    for (int i = 0; i < 4; ++i)
        if (code == BN_CLICKED && id == bubbleIds[i]) {
            bubble = i;
            // The check marks are set by hand for all four buttons, so exactly one stays pressed.
            for (int k = 0; k < 4; ++k)
                CheckDlgButton(bubbleIds[k], k == i ? BST_CHECKED : BST_UNCHECKED);
            UpdateBubbleControls();
            return TRUE;
        }
    // One savedText serves all seven combos because only one can hold the focus at a time. The
    // base class still gets the notification afterwards.
    for (int i = 0; i < 7; ++i)
        if (id == numberIds[i]) {
            if (code == CBN_SETFOCUS)
                savedText = windowText(numbers[i]);
            else if (code == CBN_KILLFOCUS)
                CheckNumberCombo(numbers[i]);
        }
    return PCutPage::OnCommand(wParam, lParam);
}

BOOL DescriptionPage::PreTranslateMessage(MSG* msg) {
    toolTip.RelayEvent(msg);
    // CComboBoxNew turns the Return key into this message and lets it travel on to the page.
    // Handling it here checks the number without closing the dialog, and the whole text is then
    // selected so that typing replaces it.
    if (msg->message == WM_COMBO_RETURN)
        for (int i = 0; i < 7; ++i)
            if (msg->hwnd == numbers[i].m_hWnd) {
                CheckNumberCombo(numbers[i]);
                numbers[i].SetEditSel(0, -1);
                return TRUE;
            }
    return PCutPage::PreTranslateMessage(msg);
}

} // namespace drenix
