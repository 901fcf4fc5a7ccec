/*
 * Runs the combined-leader dialog from opening to OK, leaving much of the work to the shared
 * steps. Opening fills the combos, settles the layer and then shows the choices of the size class.
 * OK stores those choices first, then runs the layout on the data the dialog itself carries, and
 * closes.
 */
#include "modules/zovov/descriptions/sd1_dlg.h"

#include "Library16/settings/ini_store2.h"
#include "common/export2d.h"
#include "common/ini_store.h"
#include "modules/zovov/descriptions/leader_dialogs.h"
#include "modules/zovov/descriptions/leader_previews.h"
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

constexpr int sd1HelpTopic = 69;

} // namespace

CSd1::CSd1(CWnd* parent) : CLeaderDialogSteps(templateId, parent) {
    for (int i = 0; i < 4; ++i)
        shapeButtons[i].shape = i + 1;
}

CSd1::~CSd1() = default;

BOOL CSd1::OnInitDialog() {
    CDialog::OnInitDialog();
    SetModuleIcon(*this);
    const char* file = theApp().settingsPath;
    const char* suffix = leader_dialogs::ClassSuffix(sizeClass);
    fillCombos();

    // Without a suffix there are no keys per class, so the layer already in the leader stays and
    // is shown.
    if (suffix) {
        CString layer = ReadLayer(file, settingsSection, suffix, initialLayer, layerCombo);
        if (!CopyBounded(leader.layer, sizeof leader.layer, layer.c_str()))
            ReportCut(sizeof leader.layer - 1);
    }
    layerText = leader.layer;
    ShowLayer(layerCombo, layerText);

    showClassChoices(file, settingsSection, suffix);
    return TRUE;
}

void CSd1::OnLengthByText() {
    UpdateData(TRUE);
    applyLengthByText();
    UpdateData(FALSE);
}

void CSd1::handPreview(Button& button, int flag) {
    button.Update(NumberOr0(firstSpacingText), NumberOr0(secondSpacingText), flag);
}

void CSd1::OnColourSelected() {
    if (takeColour())
        swatch.Invalidate();
}

void CSd1::OnArrowSelected() {
    takeArrow();
    Invalidate();
}

std::string CSd1::settingsFileName() const {
    return theApp().settingsPath;
}

void CSd1::acceptSpacing(lib16::comboEditBox& box, CString& own, const CString& candidate, double value,
                         bool fromList) {
    // A listed value keeps its decimals and only gets a decimal comma; any other is rewritten with
    // one decimal, so 2 becomes 2,0.
    CString accepted = candidate;
    if (fromList) {
        std::replace(accepted.begin(), accepted.end(), '.', ',');
        box.SetDouble(value, true);
    } else {
        accepted = NumberText(value, 1);
    }
    own = accepted;
    UpdateData(FALSE);
}

// A failed store returns before the layout, so the dialog stays open with the text unmoved. Layout
// shifts the insertion point relative to where it stands, so a second run would shift it again.
void CSd1::OnOK() {
    if (!storeClassChoices(theApp().settingsPath, settingsSection, leader_dialogs::ClassSuffix(sizeClass)))
        return;
    Layout();
    endWithOk();
}

void CSd1::OnHelp() {
    OpenHelp(sd1HelpTopic, false); // the help library stays loaded
}

} // namespace zovov
