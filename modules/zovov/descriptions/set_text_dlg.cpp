#include "modules/zovov/descriptions/set_text_dlg.h"

#include "Library16/settings/ini_store2.h"
#include "common/ini_store.h"
#include "modules/zovov/descriptions/text_settings.h"
#include "modules/zovov/shared/arrowheads.h"
#include "modules/zovov/shared/zovov_app.h"
#include "platform/ini/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zovov {

using namespace plat;

namespace {

void replaceAll(CString& s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
}

// The block name of a combo index as the dialog computes it: with a leader
// of two equal vertices (a default record).
void blockNameOf(int index, char* name) {
    const double origin[3] = {0, 0, 0};
    ArrowIndexToBlockName(origin, origin, index, name);
}

} // namespace

CSetTextDlg::CSetTextDlg(CWnd* parent, int sizeClass) : CDialog(IDD, parent), sizeClass(sizeClass) {}

BOOL CSetTextDlg::DestroyWindow() {
    return CDialog::DestroyWindow();
}

void CSetTextDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, idArrowCombo, arrowCombo);
    DDX_Control(dx, idArrowSize, arrowSizeEdit);
    DDX_Control(dx, idLayer, layerCombo);
    DDX_Control(dx, idHeight, heightCombo);
    DDX_Control(dx, idArrowPreview, arrowPreview);
    // The arrowhead is selected by an exact search when the dialog opens,
    // not by the prefix match of a combo's text exchange.
    if (dx->m_bSaveAndValidate)
        DDX_CBString(dx, idArrowCombo, arrowName);
    DDX_Text(dx, idArrowSize, arrowSize);
}

BOOL CSetTextDlg::OnInitDialog() {
    // Type, range and format come before the combo is attached.
    heightCombo.SetType(2);
    heightCombo.SetRange(0.01, 1000);
    heightCombo.SetDecimals(1, true);
    CDialog::OnInitDialog();
    for (int i = 0; i < arrowheadCount; ++i)
        arrowCombo.AddString(ArrowComboText(i));

    ArrowSettings arrow = ReadArrowSettings(theApp().settingsPath, sizeClass);
    arrowName = arrow.arrow;
    arrowSize = arrow.size;
    replaceAll(arrowSize, '.', ',');
    for (int i = 0; i < arrowCombo.GetCount(); ++i) {
        CString item;
        arrowCombo.GetLBText(i, item);
        if (item == arrowName) {
            arrowCombo.SetCurSel(i);
            arrowIndex = i;
            arrowPreview.arrowIndex = i;
            blockNameOf(i, arrowBlock);
            break;
        }
    }
    ExchangeSettings(false);
    UpdateData(FALSE);
    return TRUE;
}

void CSetTextDlg::ExchangeSettings(bool save) {
    const char* suffix = zovov::ClassSuffix(sizeClass);
    const std::string file = theApp().textSettingsPath;
    prf_store layers;
    const bool opened = suffix && layers.open(file.c_str(), (std::string("TEXT_LAYERS_") + suffix).c_str());
    prf_store2 heights(1, file.c_str(), "TEXT_HIGHT");
    if (save) {
        if (!opened)
            return;
        // Both histories and the class's defaults are one replace of the
        // file: a save stopped half-way leaves the old set or the new one.
        plat::ini::Batch batch(file);
        layerCombo.SaveHistory(layers, "LAYER", true);
        heightCombo.SaveHistory(heights, "VALUE_NEW", true);
        double height = 0;
        heightCombo.GetDouble(height);
        char text[64];
        std::snprintf(text, sizeof text, "%#.1f", height);
        heightText = text;
        replaceAll(heightText, ',', '.');
        WriteClassDefaults(file, sizeClass, heightText, layerText);
        batch.commit();
        StoreHostTextSettings();
        return;
    }
    if (opened)
        layerCombo.LoadHistory(layers, "LAYER", true);
    CString current;
    layerText = layerCombo.GetCurrent(&current, nullptr) ? current : CString();
    if (layerText.empty())
        layerText = ReadDefaultLayer(file, sizeClass);
    layerCombo.SetText(layerText, true);
    heightCombo.LoadHistory(heights, "VALUE_NEW", true);
    if (heightCombo.GetCount() == 0)
        for (const std::string& h : OfferedHeights(file))
            heightCombo.AddHistory(h);
    const std::string height = ReadDefaultHeight(file, sizeClass);
    // A stored height that is no number gives the class's default.
    double value = 0;
    if (!height.empty() && (ReadNumber(height, value) || ReadNumber(DefaultClassHeight(sizeClass), value)))
        heightCombo.SetDouble(value, true);
}

void CSetTextDlg::StoreHostTextSettings() {
    zovov::StoreHostTextSettings(sizeClass, heightText, arrowBlock, arrowSize);
}

void CSetTextDlg::SetArrowIndex(int index) {
    arrowCombo.SetCurSel(index);
    OnArrowSelEnd();
}

void CSetTextDlg::OnArrowSelEnd() {
    arrowIndex = arrowCombo.GetCurSel();
    blockNameOf(arrowIndex, arrowBlock);
    arrowPreview.arrowIndex = arrowIndex;
    arrowPreview.Invalidate();
}

void CSetTextDlg::OnArrowSizeKillFocus() {
    CString text;
    arrowSizeEdit.GetWindowText(text);
    // An empty or unreadable size (garbage, NaN, infinity) takes the focus
    // back; the size stays the last one read.
    if (!FormatNumber(text, 1)) {
        arrowSizeEdit.SetFocus();
        return;
    }
    arrowSize = text;
    arrowSizeEdit.SetWindowText(text.c_str());
}

BOOL CSetTextDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_USER && static_cast<HWND>(msg->lParam) == arrowSizeEdit.m_hWnd &&
        arrowSizeEdit.m_hWnd) {
        OnArrowSizeKillFocus();
        arrowSizeEdit.SetSel(0, -1);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

BOOL CSetTextDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == idArrowCombo && code == CBN_SELENDOK)
        OnArrowSelEnd();
    else if (id == idArrowSize && code == EN_KILLFOCUS)
        OnArrowSizeKillFocus();
    return CDialog::OnCommand(wParam, lParam);
}

void CSetTextDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // A size that is no number is never stored: the user corrects it.
    if (!FormatNumber(arrowSize, 1)) {
        GotoDlgCtrl(&arrowSizeEdit);
        return;
    }
    CString layer;
    if (!layerCombo.GetCurrent(&layer, nullptr)) {
        GotoDlgCtrl(&layerCombo);
        return;
    }
    layerText = layer;
    ExchangeSettings(true);
    replaceAll(arrowSize, ',', '.');
    WriteArrowSettings(theApp().settingsPath, sizeClass, arrowName, arrowSize);
    EndDialog(IDOK);
}

} // namespace zovov
