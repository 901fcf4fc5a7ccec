#pragma once
// The water-supply sheet's audit page (dialog 112), shown while the
// network's audit has problems: the branches that no section reaches in a
// list, the elements' problems in a tree (one bold root per element, a child
// per problem, fixable ones with their own icon), the selected problems
// highlighted in the page's own preview, and a fix menu on a problem's
// right click. After each fix the network is built again: the page refills
// itself and the route page is refreshed and dimensioned again (its rows
// pointed at the old trees); with no problem left the page leaves the sheet.
// The one value a fix needs is asked for by CDlgFixParam (dialog 131).
//
// Main thread only; the module's resources must be current.

#include "Library16/controls/resize_wnd.h"
#include "modules/drenix/preview/preview_btn.h"
#include "modules/drenix/water/calc_preview_settings.h"
#include "modules/drenix/water/conduit_audit.h"
#include "modules/drenix/water/list_columns.h"
#include "platform/dialog/imagelist.h"
#include "platform/dialog/propsheet.h"
#include "platform/dialog/treeview.h"

#include <memory>
#include <string>

namespace drenix {

class ConduitCalc;
class CPCalcSheet;

class CPCalcAuditPage : public plat::CPropertyPage, public lib16::resizeWnd {
  public:
    CPCalcAuditPage(ConduitCalc* calc, CPCalcSheet* sheet);
    ~CPCalcAuditPage() override;
    // Refills list and tree from the audit; leaves the sheet when both stay empty.
    void fillLists();
    void repaintPreview();
    // The problem of the tree's current item; null for a root or none.
    ConduitAuditBase* selectedProblem() const;
    // The highlight for the control whose selection changed last (timer 1).
    void refreshHighlight();
    // The tree's problem of the item highlighted alone in the preview.
    void syncTree();
    // The fix menu of the problem under the pointer.
    void showFixMenu();
    // Fixes the selected problem; false when it failed or was cancelled.
    bool fix(const FixChoice& choice);
    // The tree and list widened into the preview as far as their texts need
    // and it can spare, the list's columns fitted to their content.
    void fitTexts();
    // Entries still too long for the tree go on in rows of their own below
    // them (the same problem), split between words.
    void wrapLongEntries();

    plat::BOOL OnInitDialog() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::BOOL OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;
    void OnSize(plat::UINT type, int cx, int cy) override;
    void OnGetMinMaxInfo(plat::MINMAXINFO* info) override;
    void OnTimer(plat::UINT_PTR id) override;
    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

    previewBtn preview;
    plat::CListCtrl problemList;
    plat::CTreeCtrl problemTree;
    ConduitCalc* calc;
    CPCalcSheet* sheet;
    CalcPreviewSettings settings;
    plat::CImageList images;
    int elementImage = -1, fixableImage = -1, otherImage = -1;
    plat::HWND timerSource = 0;
    int busy = 1;
    // The fix menu shown last: a pick by position names its item in it, after the menu has closed.
    std::unique_ptr<plat::CMenu> fixMenu;
    SideWidening widening;
};

class CDlgFixParam : public plat::CDialog {
  public:
    explicit CDlgFixParam(const std::string& prompt);
    plat::BOOL OnInitDialog() override;
    void OnOK() override;

    std::string value, caption, prompt;
};

// The fixes' value prompt: CDlgFixParam with the text `promptTextId`; false when cancelled.
bool askFixValue(int promptTextId, std::string& value);

} // namespace drenix
