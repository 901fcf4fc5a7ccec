#include "modules/zovov/sd1_dlg.h"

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

constexpr const char* currentLayerText = "*Aktuální*";
constexpr const char* defaultArrowhead = "Uzavř. vyplněné";
constexpr int textSpacingPositive = 7, textWrongEntry = 13, textOffsetPositive = 14, textLengthPositive = 15,
              textMustBeSmaller = 17, textMustBeGreater = 18;
const char* const colourNames[] = {"Nastavená",   "DleHlad", "Červená", "Žlutá", "Zelená",
                                   "Světlemodrá", "Modrá",   "Fialová", "Bílá"};
constexpr int colourCount = static_cast<int>(sizeof colourNames / sizeof colourNames[0]);
constexpr int spacingComboShift = 20; // pixels combo 1012 moves between the two shape groups

bool besideShape(int shape) {
    return shape == 1 || shape == 2;
}

// A spacing or size text as the number it shows, with a decimal comma or
// point; false when it is none.
bool parseNumber(const CString& text, double& value) {
    CString dotted = text;
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(dotted.c_str(), &end);
    if (end == dotted.c_str() || errno == ERANGE)
        return false;
    while (*end == ' ')
        ++end;
    if (*end)
        return false;
    value = v;
    return true;
}

double numberOr0(const CString& text) {
    double v = 0;
    return parseNumber(text, v) ? v : 0.0;
}

CString withComma(double value) {
    char b[64];
    std::snprintf(b, sizeof b, "%.1f", value);
    CString text = b;
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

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

CString readProfile(const char* file, const char* section, const char* key, const char* def) {
    char buffer[1024];
    plat::ini::getString(file, section, key, def, buffer, sizeof buffer);
    return buffer;
}

} // namespace

CSd1::CSd1(CWnd* parent)
    : CDialog(templateId, parent), layerCombo(50, 0x176, 0x63), arrowSizeEdit(0), firstSpacingCombo(20),
      secondSpacingCombo(20) {
    for (int i = 0; i < 4; ++i)
        shapeButtons[i].shape = i + 1;
    for (lib16::comboEditBox* box : {&firstSpacingCombo, &secondSpacingCombo}) {
        box->SetType(2);
        box->SetRange(0.01, 1000);
        box->SetDecimals(1, true);
    }
}

CSd1::~CSd1() = default;

CString CSd1::dimKey(int which, int shape) const {
    char key[40];
    std::snprintf(key, sizeof key, "DIM%d_%d_%d", which, sizeClass, shape);
    return key;
}

void CSd1::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, idLayer, layerCombo);
    DDX_Control(dx, idSwatch, swatch);
    DDX_Control(dx, idColour, colourCombo);
    DDX_Control(dx, idArrowhead, arrowCombo);
    DDX_Control(dx, idArrowPreview, arrowPreview);
    DDX_Control(dx, idArrowSize, arrowSizeEdit);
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
    CDialog::OnInitDialog();
    const char* file = theApp().settingsPath;
    const char* suffix = classSuffix(sizeClass);
    for (const char* name : colourNames)
        colourCombo.AddString(name);
    for (int i = 0; i < arrowheadCount; ++i)
        arrowCombo.AddString(ArrowComboText(i));

    // With nothing stored the CAD's own arrowhead, which needs no block in the drawing (an empty
    // choice would refuse every leader on first use).
    arrowName = readProfile(file, settingsSection, "Akt", defaultArrowhead);
    if (suffix) {
        std::string key = std::string("LAYER_") + suffix;
        CString layer = readProfile(file, settingsSection, key.c_str(), initialLayer);
        if (!CopyBounded(leader.layer, sizeof leader.layer, layer.c_str()))
            ReportCut(sizeof leader.layer - 1);
        prf_store store;
        if (store.open(file, settingsSection))
            layerCombo.LoadHistory(store, (key + "_HISTORY").c_str(), false);
        arrowName = readProfile(file, settingsSection, (std::string("Akt_") + suffix + "1").c_str(),
                                "Uzavř. vyplněné");
    }
    layerText = leader.layer;
    if (strcasecmp(layerText.c_str(), currentLayerText) == 0)
        layerCombo.SelectCurrentLayer();
    else
        layerCombo.SetText(layerText, false);

    for (int i = 0; i < arrowheadCount; ++i)
        if (arrowName == ArrowComboText(i)) {
            arrowPreview.arrowIndex = i;
            SetArrowIndex(i);
            break;
        }

    char width[64];
    double mtextWidth = units == 1 ? text.width * 1000 : text.width;
    std::snprintf(width, sizeof width, "%.2f (mm)", scale != 0 ? mtextWidth / scale : 0.0);
    widthText = width;

    CString size = readProfile(file, settingsSection, "Size", "2.5");
    arrowSizeText = size;
    if (suffix) {
        auto key = [&](const char* name) { return std::string(name) + "_" + suffix + "1"; };
        arrowSizeText = readProfile(file, settingsSection, key("Size").c_str(), size.c_str());
        lengthByText = plat::ini::getInt(file, settingsSection, key("Lenght"), 0);
        leaderShape = plat::ini::getInt(file, settingsSection, key("Picture"), 1);
        colourIndex = plat::ini::getInt(file, settingsSection, key("Colour"), 0);
    }
    // The settings file is outside input: a shape or colour it cannot mean falls back.
    if (leaderShape < 1 || leaderShape > 4)
        leaderShape = 1;
    if (colourIndex < -1 || colourIndex >= colourCount)
        colourIndex = -1;

    LoadSpacings(leaderShape);
    double first = numberOr0(firstSpacingText), second = numberOr0(secondSpacingText);
    for (Button& b : shapeButtons)
        b.Update(first, second, widthKnown() ? lengthByText : 0);

    shapeButtons[leaderShape - 1].selected = 1;
    sketchSelector = besideShape(leaderShape) ? 0 : 1;
    if (besideShape(leaderShape)) {
        RECT r;
        firstSpacingCombo.GetWindowRect(&r);
        ScreenToClient(&r);
        firstSpacingCombo.MoveWindow(r.left, r.top + spacingComboShift, r.right - r.left, r.bottom - r.top);
    }
    showShapeGroupControls();

    pickedColour = leader.colour;
    switch (colourIndex) {
    case 0:
        colour = static_cast<std::int16_t>(pickedColour);
        swatch.colourIndex = pickedColour == 0 || pickedColour == 256 ? 0 : pickedColour;
        break;
    case -1: // nothing chosen: by layer
    case 1:
        colour = 256;
        swatch.colourIndex = 0;
        break;
    default:
        colour = static_cast<std::int16_t>(colourIndex - 1);
        swatch.colourIndex = colourIndex - 1;
        break;
    }

    UpdateData(FALSE);
    colourCombo.SetCurSel(colourIndex);
    OnLengthByText();
    return TRUE;
}

void CSd1::showShapeGroupControls() {
    CWnd* check = GetDlgItem(idLengthByText);
    CWnd* width = GetDlgItem(idWidth);
    bool show = !besideShape(leaderShape) && widthKnown();
    for (CWnd* w : {check, width})
        if (w)
            w->ShowWindow(show ? SW_SHOW : SW_HIDE);
    secondSpacingCombo.EnableWindow(besideShape(leaderShape) || !lengthByText || !widthKnown());
}

void CSd1::SetArrowIndex(int index) {
    if (index < 0 || index >= arrowheadCount) {
        arrowCombo.SetCurSel(-1);
        return;
    }
    arrowCombo.SetCurSel(index);
    arrowName = ArrowComboText(index);
    ArrowIndexToBlockName(leader.firstVertex, leader.secondVertex, index, arrowBlockName);
}

void CSd1::SelectShape(int shape) {
    if (shape < 1 || shape > 4 || !UpdateData(TRUE))
        return;
    SaveSpacings();
    LoadSpacings(shape);
    for (Button& b : shapeButtons) {
        b.selected = 0;
        b.Invalidate();
    }
    if (besideShape(shape) != besideShape(leaderShape)) {
        RECT r;
        firstSpacingCombo.GetWindowRect(&r);
        ScreenToClient(&r);
        int dy = besideShape(shape) ? spacingComboShift : -spacingComboShift;
        firstSpacingCombo.MoveWindow(r.left, r.top + dy, r.right - r.left, r.bottom - r.top);
        sketchSelector = besideShape(shape) ? 0 : 1;
        Invalidate();
    }
    shapeButtons[shape - 1].selected = 1;
    leaderShape = shape;
    showShapeGroupControls();
    UpdateData(FALSE);
}

void CSd1::OnLengthByText() {
    UpdateData(TRUE);
    secondSpacingCombo.EnableWindow(besideShape(leaderShape) || !lengthByText || !widthKnown());
    if (!besideShape(leaderShape))
        UpdateShapePreviews();
    UpdateData(FALSE);
}

void CSd1::UpdateShapePreviews() {
    double first = numberOr0(firstSpacingText), second = numberOr0(secondSpacingText);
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
    if (index == 0) {
        colour = static_cast<std::int16_t>(pickedColour);
        swatch.colourIndex = pickedColour == 0 || pickedColour == 256 ? 0 : pickedColour;
    } else if (index == 1) {
        colour = 256;
        swatch.colourIndex = 0;
    } else {
        colour = static_cast<std::int16_t>(index - 1);
        swatch.colourIndex = index - 1;
    }
    swatch.Invalidate();
}

void CSd1::OnArrowSelected() {
    int index = arrowCombo.GetCurSel();
    arrowPreview.arrowIndex = index;
    SetArrowIndex(index);
    Invalidate();
}

void CSd1::OnArrowSizeKillFocus() {
    if (focusGoingBack)
        return;
    CString size;
    GetDlgItemText(idArrowSize, size);
    if (size.empty()) {
        SetDlgItemText(idMessage, ZovovText(textWrongEntry));
        focusBack(arrowSizeEdit);
        return;
    }
    FormatDecimals(size, 1);
    SetDlgItemText(idArrowSize, size.c_str());
}

bool CSd1::checkSpacing(int comboId, const CString& candidate, bool fromList) {
    const bool first = comboId == idFirstSpacing;
    lib16::comboEditBox& box = first ? firstSpacingCombo : secondSpacingCombo;
    // What the data held before this entry: restored when the entry is refused.
    CString previous = first ? firstSpacingText : secondSpacingText;
    UpdateData(TRUE);
    CString& own = first ? firstSpacingText : secondSpacingText;
    const CString& other = first ? secondSpacingText : firstSpacingText;
    double value = numberOr0(candidate);
    double firstValue = first ? value : numberOr0(other);
    double secondValue = first ? numberOr0(other) : value;

    int message = 0;
    CString detail;
    bool restore = false;
    if (besideShape(leaderShape)) {
        if (firstValue >= secondValue) {
            message = first ? textMustBeSmaller : textMustBeGreater;
            detail = other;
            restore = true;
        } else if (value <= 0) {
            message = textSpacingPositive;
        }
    } else if (value <= 0) {
        message = first ? textOffsetPositive : textLengthPositive;
    }
    if (message) {
        char line[512];
        std::snprintf(line, sizeof line, ZovovText(message), detail.c_str());
        messageLine = line;
        own = restore ? previous : candidate;
        UpdateData(FALSE);
        focusBack(box);
        return false;
    }
    messageLine.clear();
    CString accepted = candidate;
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
    const char* file = theApp().settingsPath;
    if (!file[0])
        return;
    ::prf_store2 store(1, file, settingsSection);
    CString key1 = dimKey(1, leaderShape), key2 = dimKey(2, leaderShape);
    firstSpacingCombo.SaveHistory(store, key1.c_str(), true);
    secondSpacingCombo.SaveHistory(store, key2.c_str(), true);
    double value = 0;
    // A text that is no number keeps what the combo stored for it.
    if (firstSpacingCombo.GetDouble(value)) {
        firstSpacingText = withComma(value);
        plat::ini::writeString(file, settingsSection, key1.c_str(), firstSpacingText.c_str());
    }
    if (secondSpacingCombo.GetDouble(value)) {
        secondSpacingText = withComma(value);
        plat::ini::writeString(file, settingsSection, key2.c_str(), secondSpacingText.c_str());
    }
}

void CSd1::LoadSpacings(int shape) {
    const char* file = theApp().settingsPath;
    CString key1 = dimKey(1, shape), key2 = dimKey(2, shape);
    firstSpacingCombo.ResetContent();
    secondSpacingCombo.ResetContent();
    struct Pair {
        lib16::comboEditBox& box;
        const CString& key;
        const char* defaults;
        CString& text;
    } pairs[] = {{firstSpacingCombo, key1, "DIM", firstSpacingText},
                 {secondSpacingCombo, key2, "DIM1", secondSpacingText}};
    for (Pair& p : pairs) {
        if (file[0]) {
            ::prf_store2 store(1, file, settingsSection);
            p.box.LoadHistory(store, p.key.c_str(), true);
            if (p.box.GetCount() == 0) {
                int count = plat::ini::getInt(file, p.defaults, "COUNT", 0);
                for (int i = 0; i < count; ++i) {
                    char value[100];
                    plat::ini::getString(file, p.defaults, std::to_string(i).c_str(), "", value,
                                         sizeof value);
                    CString item = value;
                    if (item.empty())
                        continue;
                    std::replace(item.begin(), item.end(), '.', ',');
                    p.box.AddHistory(item);
                }
                p.box.SetDouble(numberOr0(p.text), true);
            }
        }
        p.text = readProfile(file, settingsSection, p.key.c_str(), p.text.c_str());
        p.box.SetDouble(numberOr0(p.text), true);
    }
}

void CSd1::OnOK() {
    if (!UpdateData(TRUE))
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
    const char* suffix = classSuffix(sizeClass);
    if (suffix && file[0]) {
        std::string key = std::string("LAYER_") + suffix;
        plat::ini::writeString(file, settingsSection, key.c_str(), layer.c_str());
        prf_store store;
        if (store.open(file, settingsSection))
            layerCombo.SaveHistory(store, (key + "_HISTORY").c_str(), false);
    }
    const char* layerName = layer.c_str();
    if (current) {
        // Without the host's current layer the leader keeps the picked line's layer.
        auto getVarStr = export2d::slot<export2d::slotGetVarStr>(ZovovExport2D());
        const char* clayer = getVarStr ? getVarStr("CLAYER") : nullptr;
        layerName = clayer && clayer[0] ? clayer : nullptr;
    }
    if (layerName && !CopyBounded(leader.layer, sizeof leader.layer, layerName))
        ReportCut(sizeof leader.layer - 1);
    if (suffix && file[0]) {
        auto put = [&](const char* name, const CString& value) {
            std::string key = std::string(name) + "_" + suffix + "1";
            plat::ini::writeString(file, settingsSection, key.c_str(), value.c_str());
        };
        put("Akt", arrowName);
        put("Size", arrowSizeText);
        put("Lenght", std::to_string(lengthByText));
        put("Picture", std::to_string(leaderShape));
        put("Colour", std::to_string(colourIndex));
    }
    SaveSpacings();
    firstSpacing = numberOr0(firstSpacingText);
    secondSpacing = numberOr0(secondSpacingText);
    Layout();
    arrowSize = numberOr0(arrowSizeText) * scale;
    if (units == 1)
        arrowSize /= 1000;
    UpdateData(FALSE);
    EndDialog(IDOK);
}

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
        arrowSizeEdit.SetSel(0, -1);
        return TRUE;
    }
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
        if (from && (from == arrowCombo.m_hWnd || from == colourCombo.m_hWnd))
            return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CSd1::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == hostProbeMessage)
        return onHostProbe(wParam, lParam);
    return CDialog::WindowProc(message, wParam, lParam);
}

void CSd1::OnHelp() {
    std::filesystem::path help = std::filesystem::path(theApp().hostFolder) / "vornexlt.hlp";
    ModuleHandle library = loadModule("vxhelp.dll"); // stays loaded
    if (!library)
        return;
    using HelpFn =
        std::uintptr_t (*)(std::uint64_t owner, const char* file, unsigned command, std::uintptr_t data);
    auto fn = reinterpret_cast<HelpFn>(moduleSymbol(library, "vxHtmlHelp"));
    if (fn)
        fn(0, help.string().c_str(), 1, 69);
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
    if (sketchSelector == 0)
        PaintSketchBeside(*dc, box);
    else
        PaintSketchUnder(*dc, box);
}

namespace {

struct Sketch {
    CDC& dc;
    void line(int ax, int ay, int bx, int by) {
        dc.MoveTo(ax, ay);
        dc.LineTo(bx, by);
    }
    void row(int l, int t, int r, int b) {
        line(l, t, r, t);
        line(r, t, r, b);
        line(r, b, l, b);
        line(l, b, l, t);
    }
    void cross(int l, int t, int r, int b) {
        line(l, t, r, b);
        line(l, b, r, t);
    }
    void tick(int x, int y) { line(x - 3, y + 3, x + 3, y - 3); }
};

constexpr COLORREF sketchInk = RGB(1, 1, 1);

} // namespace

void CSd1::PaintSketchBeside(CDC& dc, const RECT& box) {
    const int l = box.left, t = box.top, r = box.right, b = box.bottom;
    const int m = t + 20 + (b - 5 - t - 20) / 2, m2 = m + (b - 5 - m) / 2;
    Sketch s{dc};
    CPen old = dc.SelectObject(CPen(PS_SOLID, 2, sketchInk));
    s.line(l + 10, t + 20, l + 10, b - 5);
    s.line(l + 10, t + 20, l + 35, t + 20);
    s.line(l + 10, m, l + 35, m);
    s.row(l + 45, t + 14, r - 10, t + 26);
    s.row(l + 45, m - 6, r - 10, m + 6);
    dc.SelectObject(CPen(PS_SOLID, 1, sketchInk));
    s.cross(l + 45, t + 14, r - 10, t + 26);
    s.cross(l + 45, m - 6, r - 10, m + 6);
    s.line(l + 35, t + 26, l + 35, m - 24);
    s.line(l + 45, t + 36, l + 45, b - 15);
    // The gap between a connecting line and the text (first spacing).
    s.line(l + 30, m - 30, l + 50, m - 30);
    s.tick(l + 35, m - 30);
    s.tick(l + 45, m - 30);
    // The text's distance from the main line (second spacing).
    s.line(l + 5, m2 + 5, l + 50, m2 + 5);
    s.tick(l + 10, m2 + 5);
    s.tick(l + 45, m2 + 5);
    dc.SelectObject(old);
}

void CSd1::PaintSketchUnder(CDC& dc, const RECT& box) {
    const int l = box.left, t = box.top, r = box.right, b = box.bottom;
    const int y0 = t + (b - 5 - t - 10) / 3 + 17, m3 = y0 + 20 + (b - 5 - y0 - 20) / 2;
    Sketch s{dc};
    CPen old = dc.SelectObject(CPen(PS_SOLID, 2, sketchInk));
    s.line(l + 10, y0, l + 10, b - 5);
    s.line(l + 10, y0, l + 55, y0);
    s.row(l + 35, y0 - 15, r - 10, y0 - 3);
    s.row(l + 35, y0 + 5, r - 10, y0 + 17);
    dc.SelectObject(CPen(PS_SOLID, 1, sketchInk));
    s.cross(l + 35, y0 - 15, r - 10, y0 - 3);
    s.cross(l + 35, y0 + 5, r - 10, y0 + 17);
    s.line(l + 10, t + 10, l + 10, y0 - 3);
    s.line(l + 35, t + 10, l + 35, y0 - 20);
    s.line(l + 55, y0 + 25, l + 55, b - 15);
    // The text's offset from the main line (first spacing).
    s.line(l + 10, t + 20, l + 35, t + 20);
    s.tick(l + 10, t + 20);
    s.tick(l + 35, t + 20);
    // The connecting line's length (second spacing).
    s.line(l + 10, m3, l + 55, m3);
    s.tick(l + 10, m3);
    s.tick(l + 55, m3);
    dc.SelectObject(old);
}

} // namespace zovov
