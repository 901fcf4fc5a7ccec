/*
 * Runs the single-leader dialog from opening to OK, leaving most control handling to the shared
 * base class. OnInitDialog fills the lists and shows the stored choices, the handlers copy changes
 * into the fields, and OnOK stores the choices before it lays the text out. Output() then bundles
 * the results for the writers. Settings keyed by size class are used only when ClassSuffix
 * supplies a suffix.
 */
#include "modules/zovov/descriptions/odkaz_dlg.h"

#include "Library16/settings/ini_store2.h"
#include "common/export2d.h"
#include "common/ini_store.h"
#include "modules/zovov/descriptions/leader_dialogs.h"
#include "modules/zovov/shared/arrowheads.h"
#include "modules/zovov/shared/host_probe.h"
#include "modules/zovov/shared/zovov_app.h"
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
using namespace leader_dialogs;

namespace {

constexpr int helpTopic = 68;

} // namespace

COdkaz::COdkaz(CWnd* parent) : CLeaderDialogSteps(IDD, parent), rows(new CTextRowList) {
    leader.Init();
    text.Init();
    settingsFile = theApp().settingsPath;
}

// The row list belongs to the dialog, so a reference from Rows() or a result of Output() must not
// outlive it.
COdkaz::~COdkaz() {
    rows->Clear();
    delete rows;
    text.Release();
}

void COdkaz::SetLayer(const char* name) {
    // The field's last byte is for the terminator: of a name with 150 characters 99 are kept, and
    // 99 is the limit reported.
    if (!CopyBounded(layer, sizeof layer, name))
        ReportCut(sizeof layer - 1);
}

SingleLeaderOutput COdkaz::Output() const {
    // No colour chosen means by layer.
    return SingleLeaderOutput{&text, &leader, colourIndex < 0 ? 256 : colour, leaderShape, arrowSize, rows};
}

bool COdkaz::WriteMText() const {
    // The member hides the free function of the same name, so the namespace has to be spelled out
    // here and in the two writers below.
    return zovov::WriteMText(Output());
}

bool COdkaz::WriteLeader(std::uint64_t owner, const char* dimensionStyle) const {
    return zovov::WriteLeader(Output(), owner, arrowBlockName, dimensionStyle);
}

bool COdkaz::WriteUnderline() const {
    return zovov::WriteUnderline(Output());
}

BOOL COdkaz::OnInitDialog() {
    CDialog::OnInitDialog();
    SetModuleIcon(*this);
    // Buttons start out as shape 1; without this all eight would draw and select that shape.
    for (int i = 0; i < 8; ++i)
        shapeButtons[i].shape = i + 1;
    fillCombos();

    const std::string file = knownSettingsFile();
    const char* section = settingsSection.c_str();
    const char* suffix = settingsKnown() ? leader_dialogs::ClassSuffix(sizeClass) : nullptr;
    CString initialLayer;
    // With no usable suffix the size class decides. Class 0 opens with the picked text's layer,
    // while class 2 without a settings file opens with the layer given to SetLayer.
    if (suffix)
        initialLayer = ReadLayer(file, section, suffix, layer, layerCombo);
    else if (sizeClass < 1 || sizeClass > 3)
        initialLayer = text.layer;
    else
        initialLayer = layer;
    layerText = initialLayer;
    ShowLayer(layerCombo, layerText);

    showClassChoices(file, section, suffix);
    return TRUE;
}

void COdkaz::OnLengthByText() {
    lengthByText = IsDlgButtonChecked(idLengthByText) ? 1 : 0;
    applyLengthByText();
}

void COdkaz::OnColourSelected() {
    if (takeColour())
        Invalidate();
}

void COdkaz::OnArrowSelected() {
    takeArrow();
    arrowPreview.Invalidate();
}

void COdkaz::acceptSpacing(lib16::comboEditBox& box, CString& own, const CString&, double value, bool) {
    // Shown as the combo shows every value: one decimal, decimal comma.
    own = NumberText(value, 1);
    // Copies the dialog data to the controls, so own must already hold the new text; an entered 2
    // appears as 2,0.
    UpdateData(FALSE);
    box.SetDouble(value, true);
}

void COdkaz::layout(LeaderLayoutKind kind) {
    LeaderLayoutInput in{&text, &leader, rows,        firstSpacing, secondSpacing,
                         scale, units,   leaderShape, lengthByText, vxmodule::hostTable()};
    LayoutLeader(in, kind);
    // The input carries its own copy of the flag, and the layout's final value has to be brought
    // back.
    lengthByText = in.lengthByText;
}

void COdkaz::LayoutLeft() {
    layout(LeaderLayoutKind::left);
}

void COdkaz::LayoutRight() {
    layout(LeaderLayoutKind::right);
}

void COdkaz::LayoutCentre() {
    layout(LeaderLayoutKind::centre);
}

void COdkaz::OnOK() {
    const char* suffix = settingsKnown() ? leader_dialogs::ClassSuffix(sizeClass) : nullptr;
    // Comes before the layout, so a refusal keeps the dialog open with the text not yet moved.
    if (!storeClassChoices(knownSettingsFile(), settingsSection.c_str(), suffix))
        return;
    // The attachment's column picks the layout; any other attachment leaves the text as it is.
    LeaderLayoutKind kind;
    // kind has no value until this returns true. Attachment 1, for instance, leads to the left
    // layout.
    if (LayoutKindOfAttachment(text.attachment, kind)) {
        switch (kind) {
        case LeaderLayoutKind::left:
            LayoutLeft();
            break;
        case LeaderLayoutKind::right:
            LayoutRight();
            break;
        case LeaderLayoutKind::centre:
            LayoutCentre();
            break;
        }
    }
    // Gives code that reads the field directly the same 256 that Output() returns.
    if (colourIndex < 0)
        colour = 256;
    endWithOk();
}

void COdkaz::OnHelp() {
    OpenHelp(helpTopic, true);
}

} // namespace zovov
