/*
 * Runs the description command as a loop around its main dialog, with one context carrying the
 * settings and style from round to round. One showing's settings go to the file as a batch that is
 * committed before its end code is served. A style dialog edits the context's style in place, so a
 * copy is kept to go back to on Cancel. Drawing is judged afterwards by the count of refused
 * output, which decides between taking the part back and handing over the replaced TEXTs.
 */
#include "modules/ts2d270/descriptions/desc_session.h"

#include "modules/ts2d270/descriptions/desc_give_back.h"
#include "modules/ts2d270/descriptions/desc_hand_over.h"
#include "modules/ts2d270/descriptions/desc_layouts.h"
#include "modules/ts2d270/descriptions/desc_main_dlg.h"
#include "modules/ts2d270/descriptions/desc_output.h"
#include "modules/ts2d270/descriptions/desc_style_dlg.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/ini/profile.h"

#include <optional>
#include <string>

namespace ts2d270 {

using namespace plat;

// Types 1 and 2 share a class and a template, and so do 4 and 5; the dialog tells them apart by
// reading DESC_TYPE again.
int ShowStyleDialog(DescContext& c, CWnd* parent) {
    const UINT id = static_cast<UINT>(StyleTemplate(c.DESC_TYPE));
    switch (c.DESC_TYPE) {
    case 0:
        return static_cast<int>(DlgType0(id, c, parent).DoModal());
    case 1:
    case 2:
        return static_cast<int>(DlgType1(id, c, parent).DoModal());
    case 3:
        return static_cast<int>(DlgType3(id, c, parent).DoModal());
    case 4:
    case 5:
        return static_cast<int>(DlgType4(id, c, parent).DoModal());
    case 6:
        return static_cast<int>(DlgType6(id, c, parent).DoModal());
    case 7:
        return static_cast<int>(DlgType7(id, c, parent).DoModal());
    case 8:
        return static_cast<int>(DlgType8(id, c, parent).DoModal());
    default:
        return IDCANCEL;
    }
}

// A description drawn hands over the TEXTs taken into its rows.
void RunDescriptionLoop(DescContext& c, CWnd* parent) {
    DescStyle backup;
    for (;;) {
        if (c.givenBack)
            return; // taken back by its undo: nothing more is drawn in it
        int end = 0;
        {
            // What one showing of the dialog saves (its histories, then the
            // type section or the common one) is one replace of the file: a
            // save stopped half-way leaves the old set or the new one.
            const std::string file = c.SettingsPath();
            // Scoped to end before the switch, so style saves and drawing below stay outside this
            // replace.
            std::optional<plat::ini::Batch> batch;
            if (!file.empty())
                batch.emplace(file);
            {
                DlgMain dialog(c, parent);
                end = static_cast<int>(dialog.DoModal());
            }
            if (end == IDOK)
                c.SaveCommonSettings();
            else if (end == 110)
                c.SaveTypeSettings();
            if (batch)
                batch->commit();
        }
        switch (end) {
        case IDOK:
            return;
        case 75: {
            // The copy is taken before the first showing because a style dialog left by a pick
            // button has already stored its edits. Change the height, press such a button, then
            // Cancel the reopened dialog: the height must go back too.
            backup.CopyFrom(c.style);
            if (c.DESC_TYPE > 8) {
                c.style.CopyFrom(backup);
                break;
            }
            int styleEnd = ShowStyleDialog(c, parent);
            while (c.TypeDialogPick(styleEnd))
                styleEnd = ShowStyleDialog(c, parent);
            if (styleEnd == IDCANCEL) {
                c.style.CopyFrom(backup);
            } else if (styleEnd == IDOK) {
                const std::string file = c.SettingsPath();
                if (!file.empty())
                    c.style.Save(c.TypeSection().c_str(), file.c_str());
            }
            break;
        }
        case 83:
            c.PickAngle();
            break;
        case 86:
            c.MatchText();
            break;
        case 110: {
            const long refused = OutputSession::refusedCount();
            // Whatever earlier output left is dropped, so the take after drawing concerns this
            // description alone.
            OutputSession::takeDrawnTexts();
            DrawDescription(c);
            // The TEXTs taken into its rows leave the drawing once the
            // description stands whole, after its last prompt.
            if (OutputSession::refusedCount() != refused)
                giveBackPartDrawn(c);
            else
                handOverTakenTexts(c, OutputSession::takeDrawnTexts());
            break;
        }
        case 111:
            c.AddTextRows();
            break;
        case 139:
            c.TakeTextRows();
            break;
        default:
            return;
        }
    }
}

void DescSession() {
    DescContext context;
    setApi(vxmodule::hostTable());
    auto window = service<export2d::slotGetAcadWindow>();
    const export2d::Window parent = window ? window() : 0;
    if (!parent)
        return;
    context.InitFromHost();
    context.groupAlone = onlyTheCommandsGroup();
    // Resending is switched on exactly when other undo groups are open besides the command's own.
    OutputSession::resendRefused(!context.groupAlone);
    context.LoadCommonSettings();
    // Must follow the load, which may bring in a stored "1"; with that the style dialogs would
    // disable their colour buttons.
    writeFlag(context.COLOR_BY_LAYER, 0);
    RunDescriptionLoop(context, CWnd::FromHandle(parent));
}

} // namespace ts2d270
