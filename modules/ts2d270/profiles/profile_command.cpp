/*
 * One command run works on one document: the catalogue, layer styles and settings are loaded once,
 * then dialog and insertion alternate on that state until Cancel, a failed insertion or an unset
 * repeatDlg ends the loop.
 */
#include "modules/ts2d270/profiles/profile_command.h"

#include "modules/ts2d270/profiles/profile_dialog.h"
#include "modules/ts2d270/profiles/profile_document.h"
#include "modules/ts2d270/shared/ts2d270_app.h"

namespace ts2d270 {

void ProfileCommand() {
    setApi(vxmodule::hostTable());
    if (!api())
        return;
    TsSDocument document;
    auto window = service<export2d::slotGetAcadWindow>();
    plat::CWnd* owner = window ? plat::CWnd::FromHandle(window()) : nullptr;
    document.LoadDatabase(document.GetDatabasePath().c_str());
    document.LoadLayerStyles();
    document.LoadSettings();
    for (;;) {
        bool ok = false;
        {
            // The inner scope destroys the dialog before the insertion starts; its results survive
            // in the document.
            TsSDlg dialog(document, owner);
            ok = dialog.DoModal() == plat::IDOK;
        }
        if (!ok)
            break;
        int result = resultOk;
        do
            result =
                document.CurrentViewId() != 0 ? document.InsertProfileDrag() : document.InsertProfileBlock();
        while (document.repeatInsert && result == resultOk);
        // Reached after a failed insertion too, but not after Cancel.
        document.SaveSettings();
        if (!document.repeatDlg || result != resultOk)
            break;
    }
    setApi(nullptr);
}

} // namespace ts2d270
