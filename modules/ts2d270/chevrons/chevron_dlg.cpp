/*
 * Carries values between the dialog's controls, the chevron rules and the settings file. A handler
 * first lets ReadValues take the controls into values and store them. A rule function then adjusts
 * values and returns a mask of what it changed, and show writes just those fields back. The mode
 * and the choice of given offset are not read from the radio buttons but kept in values, so the
 * handlers set both sides. DoModal holds one settings batch open around the whole showing, and the
 * batch in ReadValues joins it.
 */
#include "modules/ts2d270/chevrons/chevron_dlg.h"
#include "platform/ini/profile.h"

#include "Library16/settings/ini_store2.h"
#include "common/ini_store.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/module/module.h"

#include <cstdint>
#include <optional>

namespace ts2d270 {

using namespace plat;

namespace {

constexpr const char* section = "HISTORY";
constexpr int currentLayerCode = lib16::comboLayerKeys::currentCode;
constexpr unsigned helpTopic = 158;

// The drawing's units code, asked of the host at every use (0 without one).
int drawingUnits() {
    auto units = export2d::slot<export2d::slotGetDrawingUnits>(vxmodule::hostTable());
    return units ? units() : 0;
}

void setUpValueBox(lib16::comboEditBox& box, double min, double max) {
    box.SetType(2);
    box.SetDecimals(2, false);
    box.SetRange(min, max);
}

} // namespace

// The limits apply to the numbers as shown in the boxes, before readLength converts them to
// drawing units. The lower bounds of count and spacing are the ones named in the refusal texts of
// ReadValues, so change them together.
ZChevronPlacing::ZChevronPlacing(CWnd* parent) : CDialog(IDD, parent) {
    setUpValueBox(countBox, 2, 1e20);
    setUpValueBox(spacingBox, 0.01, 1e20);
    setUpValueBox(startBox, -1e20, 1e20);
    setUpValueBox(endBox, -1e20, 1e20);
    setUpValueBox(bandBox, 1e-20, 1e20);
}

std::string ZChevronPlacing::SettingsPath() {
    auto profile = export2d::slot<export2d::slotGetProfilePath>(vxmodule::hostTable());
    if (!profile)
        return {};
    // Starts as an empty string, so a host that writes nothing gives an empty path, and callers
    // then neither load nor store.
    char buffer[4096] = "";
    profile(0, buffer, sizeof buffer);
    std::string path = buffer;
    // Trailing separators go so that the join below has exactly one: "C:\Profile\" gives
    // "C:\Profile\DAT\ChevronPlacing.ini". A path made only of separators ends up empty and counts
    // as no profile.
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path.empty() ? std::string() : path + "\\DAT\\ChevronPlacing.ini";
}

INT_PTR ZChevronPlacing::DoModal() {
    // Every read of the controls stores them; the showing's last store is
    // what reaches the file, in one replace: a save stopped half-way leaves
    // the old set or the new one, never the histories of one with the
    // choices of the other.
    const std::string file = SettingsPath();
    std::optional<plat::ini::Batch> set;
    if (!file.empty())
        set.emplace(file);
    const INT_PTR end = CDialog::DoModal();
    // Runs for every end code, so what was read before a Cancel or a pick is stored as well.
    if (set)
        set->commit();
    return end;
}

BOOL ZChevronPlacing::OnInitDialog() {
    CDialog::OnInitDialog();
    countBox.SubclassDlgItem(idCount, this);
    spacingBox.SubclassDlgItem(idSpacing, this);
    startBox.SubclassDlgItem(idStartOffset, this);
    endBox.SubclassDlgItem(idEndOffset, this);
    bandBox.SubclassDlgItem(idBandLength, this);
    layerCombo.SubclassDlgItem(idLayer, this);
    // The band box is left out: it is disabled below, only displays the length and is never read
    // back.
    for (lib16::comboEditBox* box : {&countBox, &spacingBox, &startBox, &endBox})
        box->SetKeepExact(true);
    LoadChevronSettings();
    bandBox.EnableWindow(FALSE);
    // Must follow the loading and come before Recalc: it sets values.bandLength from C and D, so
    // both points have to be set before DoModal.
    FitToLength();
    Recalc();
    return TRUE;
}

void ZChevronPlacing::status(const char* text) {
    SetDlgItemText(idStatus, text);
}

void ZChevronPlacing::setLength(lib16::comboEditBox& box, double value) {
    const int units = drawingUnits();
    // With 1 as the units code a length of 2.5 shows as 2500, with 1000 it shows as 2.5. Without a
    // units code the box shows 0 instead of dividing by zero.
    box.SetDouble(units > 0 ? value * 1000.0 / units : 0.0, false);
}

// The inverse of setLength; value is left untouched when the box cannot be read.
bool ZChevronPlacing::readLength(lib16::comboEditBox& box, double& value) {
    double shown = 0;
    if (!box.GetDouble(shown))
        return false;
    value = shown * drawingUnits() / 1000.0;
    return true;
}

bool ZChevronPlacing::ReadValues() {
    CString layer;
    int code = 0;
    // The current layer's entry stands even when the CAD does not tell its name.
    if (!layerCombo.GetCurrent(&layer, &code) || (layer.empty() && code != currentLayerCode)) {
        GotoDlgCtrl(&layerCombo);
        status("Zadejte hladinu šipek.");
        return false;
    }
    // Into a copy: a value that cannot be read leaves every member as it was.
    ChevronValues read = values;
    // Fields are checked in table order, and the first that fails gets the focus and its own
    // message. The length flag sends a field through readLength; the count is a plain number.
    struct Field {
        lib16::comboEditBox& box;
        double& value;
        bool length;
        const char* refusal;
    };
    const Field fields[] = {
        {countBox, read.count, false, "Počet šipek musí být číslo nejméně 2."},
        {spacingBox, read.spacing, true, "Rozteč šipek musí být číslo nejméně 0,01."},
        {startBox, read.startOffset, true, "Odsazení od začátku pásu musí být číslo."},
        {endBox, read.endOffset, true, "Odsazení od konce pásu musí být číslo."},
    };
    for (const Field& f : fields) {
        double v = 0;
        if (!(f.length ? readLength(f.box, v) : f.box.GetDouble(v))) {
            GotoDlgCtrl(&f.box);
            status(f.refusal);
            return false;
        }
        f.value = v;
    }
    read.onEdges = IsDlgButtonChecked(idOnEdges) == BST_CHECKED ? 1 : 0;
    read.repeat = IsDlgButtonChecked(idRepeat) == BST_CHECKED ? 1 : 0;
    // The box holds the chevrons the user sees, values.count the positions along the band: with
    // the edges left free, 3 chevrons become 5 positions. The conversion is given read itself, so
    // the edge switch has to be set before it.
    read.count = ChevronInternalCount(read.count, read);
    values = read;
    layerText = layer;
    status("");

    const std::string file = SettingsPath();
    if (file.empty())
        return true;
    plat::ini::Batch batch(file); // joins the showing's set (DoModal)
    prf_store2 store(1, file.c_str(), section);
    for (lib16::comboEditBox* box : {&countBox, &spacingBox, &startBox, &endBox})
        box->SaveHistory(store, nullptr, true);
    // The layer combo keeps its history through the other store class, opened on the same file and
    // section as the value boxes.
    prf_store layers;
    if (layers.open(file.c_str(), section))
        layerCombo.SaveHistory(layers, nullptr, true);
    // The star stands for whichever layer is current, so the next showing follows the current
    // layer then and not today's name.
    store.PutString("LAYER", code == currentLayerCode ? CString("*") : layer);
    // Both switches are stored inverted: 0 means checked. LoadChevronSettings reads them the same
    // way.
    store.PutInt("REPEAT_ENABLE", values.repeat ? 0 : 1);
    store.PutInt("LAST_ENABLE", values.onEdges ? 0 : 1);
    store.PutInt("RADIOINDEX2", values.endGiven);
    store.PutInt("RADIOINDEX1", values.countMode);
    batch.commit();
    return true;
}

// Sets each choice twice, in values and on its control, because later reads take the mode and the
// given offset from values alone. It computes nothing; OnInitDialog does that afterwards.
void ZChevronPlacing::LoadChevronSettings() {
    const std::string file = SettingsPath();
    // Without stored values: count mode, start offset given, no repeat, not on the edges.
    int repeatStored = 1, lastStored = 1, endIndex = 0, modeIndex = 0;
    CString layer = "*";
    if (!file.empty()) {
        prf_store2 store(1, file.c_str(), section);
        for (lib16::comboEditBox* box : {&countBox, &spacingBox, &startBox, &endBox})
            box->LoadHistory(store, nullptr, true);
        prf_store layers;
        if (layers.open(file.c_str(), section))
            layerCombo.LoadHistory(layers, nullptr, true);
        // A nonzero result means that no layer was read, and the current layer is taken.
        if (store.GetString("LAYER", layer) != 0)
            layer = "*";
        store.GetInt("REPEAT_ENABLE", repeatStored);
        store.GetInt("LAST_ENABLE", lastStored);
        store.GetInt("RADIOINDEX2", endIndex);
        store.GetInt("RADIOINDEX1", modeIndex);
    }
    if (layer == "*")
        layerCombo.SelectCurrentLayer();
    else
        layerCombo.SetText(layer, true);
    CheckDlgButton(idRepeat, repeatStored == 0 ? BST_CHECKED : BST_UNCHECKED);
    values.repeat = repeatStored == 0;
    CheckDlgButton(idOnEdges, lastStored == 0 ? BST_CHECKED : BST_UNCHECKED);
    values.onEdges = lastStored == 0;
    // Any stored index other than 1 falls back to 0, here and for the mode, so an odd number in
    // the file still selects one of the two choices.
    values.endGiven = endIndex == 1 ? 1 : 0;
    GetDlgItem(idEndOffset)->EnableWindow(values.endGiven == 1);
    GetDlgItem(idStartOffset)->EnableWindow(values.endGiven != 1);
    CheckDlgButton(idEndGiven, values.endGiven == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(idStartGiven, values.endGiven == 1 ? BST_UNCHECKED : BST_CHECKED);
    values.countMode = modeIndex == 1 ? 1 : 0;
    GetDlgItem(idCount)->EnableWindow(values.countMode != 1);
    GetDlgItem(idSpacing)->EnableWindow(values.countMode == 1);
    GetDlgItem(idStartGiven)->EnableWindow(values.countMode == 1);
    GetDlgItem(idEndGiven)->EnableWindow(values.countMode == 1);
    // The mode overrides the enabling done above: count mode opens both offsets, spacing mode only
    // the given one.
    if (values.countMode == 1)
        GetDlgItem(values.endGiven == 1 ? idStartOffset : idEndOffset)->EnableWindow(FALSE);
    else
        GetDlgItem(idStartOffset)->EnableWindow(TRUE), GetDlgItem(idEndOffset)->EnableWindow(TRUE);
    CheckDlgButton(idCountMode, values.countMode == 1 ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(idSpacingMode, values.countMode == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// Writes only the fields named in the mask, so the text of the others stays as typed. The count
// goes back through ChevronShownCount, the reverse of the conversion in ReadValues.
void ZChevronPlacing::show(int shown) {
    if (shown & shownCount)
        countBox.SetDouble(ChevronShownCount(values), false);
    if (shown & shownSpacing)
        setLength(spacingBox, values.spacing);
    if (shown & shownStart)
        setLength(startBox, values.startOffset);
    if (shown & shownEnd)
        setLength(endBox, values.endOffset);
    if (shown & shownBand)
        setLength(bandBox, values.bandLength);
}

void ZChevronPlacing::FitToLength() {
    // The band's length is the picked one even when a control cannot be read yet.
    values.bandLength = C.distanceTo(D);
    // ReadValues starts from a copy of values, so the length just set survives both a successful
    // and a failed read.
    if (!ReadValues()) {
        setLength(bandBox, values.bandLength);
        return;
    }
    show(ChevronFitToLength(values, C.distanceTo(D)));
}

void ZChevronPlacing::Recalc() {
    if (!ReadValues())
        return;
    show(ChevronRecalc(values));
}

void ZChevronPlacing::SetCountMode() {
    GetDlgItem(idSpacing)->EnableWindow(FALSE);
    for (int id : {int(idCount), int(idStartOffset), int(idEndOffset)})
        GetDlgItem(id)->EnableWindow(TRUE);
    GetDlgItem(idStartGiven)->EnableWindow(FALSE);
    GetDlgItem(idEndGiven)->EnableWindow(FALSE);
    CheckDlgButton(idCountMode, BST_CHECKED);
    CheckDlgButton(idSpacingMode, BST_UNCHECKED);
    // The changed values must reach the boxes before Recalc, whose ReadValues would otherwise take
    // the old texts back into values.
    show(ChevronEnterCountMode(values));
    Recalc();
}

void ZChevronPlacing::SetSpacingMode() {
    GetDlgItem(idCount)->EnableWindow(FALSE);
    for (int id : {int(idSpacing), int(idStartGiven), int(idEndGiven)})
        GetDlgItem(id)->EnableWindow(TRUE);
    // Only the given offset can be typed; the rules work out the other. On a band of 10000 with
    // spacing 3000 and end offset 1000, the remaining 9000 hold 4 positions and the start offset
    // becomes 0.
    GetDlgItem(values.endGiven == 1 ? idStartOffset : idEndOffset)->EnableWindow(FALSE);
    // Set before Recalc, since ReadValues does not look at the mode buttons.
    values.countMode = 1;
    CheckDlgButton(idSpacingMode, BST_CHECKED);
    CheckDlgButton(idCountMode, BST_UNCHECKED);
    Recalc();
}

// A true end makes the end offset the typed one and closes the start offset; false does the
// reverse. The buttons that lead here are enabled only in spacing mode.
void ZChevronPlacing::startGiven(bool end) {
    GetDlgItem(idEndOffset)->EnableWindow(end);
    GetDlgItem(idStartOffset)->EnableWindow(!end);
    values.endGiven = end ? 1 : 0;
    CheckDlgButton(idEndGiven, end ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(idStartGiven, end ? BST_UNCHECKED : BST_CHECKED);
    Recalc();
}

void ZChevronPlacing::offsetLeft(bool end) {
    if (!ReadValues())
        return;
    // An offset that leaves no room is reset: a start of 9.999 on a band of 10 becomes 0. The
    // reset is shown before Recalc reads the box again.
    if (end ? ChevronCheckEndOffset(values) : ChevronCheckStartOffset(values))
        show(end ? shownEnd : shownStart);
    Recalc();
}

BOOL ZChevronPlacing::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == CBN_KILLFOCUS) {
        // The control checks and formats its value first.
        CDialog::OnCommand(wParam, lParam);
        if (id == idCount || id == idSpacing)
            Recalc();
        else if (id == idStartOffset || id == idEndOffset)
            offsetLeft(id == idEndOffset);
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case idPickObjects:
        case idPickChain:
            // The result is ignored: picking goes ahead even when a control cannot be read, and
            // values then keeps its last good set.
            ReadValues();
            EndDialog(id == idPickObjects ? endPickObjects : endPickChain);
            return TRUE;
        case idCountMode:
            SetCountMode();
            return TRUE;
        case idSpacingMode:
            SetSpacingMode();
            return TRUE;
        case idStartGiven:
        case idEndGiven:
            startGiven(id == idEndGiven);
            return TRUE;
        case idOnEdges:
            Recalc();
            return TRUE;
        // Repeating changes no dimension, so nothing is recalculated; the next ReadValues picks
        // the box up.
        case idRepeat:
            return TRUE;
        case idHelp:
            // The help library is loaded for this one call. If it or its function is not found,
            // the click does nothing but still counts as handled.
            if (ModuleHandle help = loadModule("vxhelp.dll")) {
                using HelpFn = int (*)(HWND, const char*, unsigned, std::uintptr_t);
                if (auto call = reinterpret_cast<HelpFn>(moduleSymbol(help, "vxHtmlHelp")))
                    call(m_hWnd, nullptr, 1, helpTopic);
                freeModule(help);
            }
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void ZChevronPlacing::OnOK() {
    // A value that cannot be read keeps the dialog open: ReadValues said why.
    if (!ReadValues())
        return;
    EndDialog(IDOK);
}

LRESULT ZChevronPlacing::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == privateQuery)
        return 1;
    return CDialog::WindowProc(message, wParam, lParam);
}

void ZChevronPlacing::OnCancel() {
    // Stores what can be read; an unreadable value does not stop the dialog from closing.
    ReadValues();
    EndDialog(IDCANCEL);
}

} // namespace ts2d270
