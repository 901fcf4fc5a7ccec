#pragma once
// The water-supply calculation's sheet (dialog 110): its pages on the tabs
// of a tab control whose problem tab is drawn red, resizable, asking before
// it closes with problems left or by Escape. The route page (109) chooses
// floors, the summation method, the material and the velocity and runs the
// dimensioning again after each change; the settings page (113) sets the
// preview's and the parallel pipes' switches.
//
// Mended here: changing only the summation method recalculates; a velocity
// of 0, negative or unreadable is refused and the last results stay; a page
// removed while the sheet is open is deleted only after the handler that
// removed it has returned; after a fix on the audit page the route page is
// refreshed and dimensions again, so that no row points at a deleted node
// and OK never writes empty dimensions.
//
// Main thread only; the module's resources must be current.

#include "Library16/controls/combo_history.h"
#include "Library16/controls/resize_wnd.h"
#include "modules/drenix/preview/preview_btn.h"
#include "modules/drenix/water/list_columns.h"
#include "platform/dialog/propsheet.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace drenix {

class BranchNode;
class ConduitCalc;
class ConduitElement;
class CPCalcSheet;

class CColorTabCtrl : public plat::CTabCtrl {
  public:
    CColorTabCtrl();
    ~CColorTabCtrl() override;
    void markTab(int index);
    void removeSecondTab();
    COLORREF textColour(int index) const;
    void PreSubclassWindow() override;
    void DrawItem(plat::DRAWITEMSTRUCT* dis) override;

    COLORREF face, defaultText;
    std::vector<COLORREF> colours;
};

class CPCalcRoutePage : public plat::CPropertyPage, public lib16::resizeWnd {
  public:
    explicit CPCalcRoutePage(ConduitCalc* calc);
    ~CPCalcRoutePage() override;
    void refresh();
    void repaintPreview();
    // A row per run of a section's nodes that get one size written (a
    // section whose size changes along it has a row per size), with the
    // run's length along its pipes.
    void fillSections();
    // The lists' columns fitted to their content, the lists widened into the
    // preview for it as far as it can spare.
    void fitColumns();
    void fillEndItems();
    void onSummation();
    void onMaterial();
    // False when the velocity was refused (the last results stay).
    bool recalculate();
    // Dimensions for the method, material and velocity the page shows; false
    // when the velocity is refused.
    bool applyShown();
    // The highlight for the selected rows of the list that changed last (timer 1).
    void refreshHighlight();
    // The section list's rows of what the user highlighted in the preview.
    void syncLists();

    plat::BOOL OnInitDialog() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::BOOL OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;
    void OnSize(plat::UINT type, int cx, int cy) override;
    void OnTimer(plat::UINT_PTR id) override;
    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

    previewBtn preview;
    plat::CListCtrl floorList, sectionList, endItemList;
    lib16::comboHistory summationCombo{20, 0x176};
    plat::CComboBox materialCombo;
    lib16::comboHistory velocityCombo{20, 0x1F7};
    ConduitCalc* calc;
    // The sheet told after each dimensioning, whose problems may have changed; null: none.
    CPCalcSheet* sheet = nullptr;
    // The runs the section list's rows point at.
    std::deque<std::vector<BranchNode*>> runs;
    int ready = 0;
    int highlightGuard = 0;
    plat::HWND timerSource = 0;
    int summation = 1;
    int material = 0;
    double velocity = 1.5;
    SideWidening widening;
};

class CPCalcSettingsPage : public plat::CPropertyPage, public lib16::resizeWnd {
  public:
    explicit CPCalcSettingsPage(ConduitCalc* calc);
    ~CPCalcSettingsPage() override;
    void apply();

    plat::BOOL OnInitDialog() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    void OnSize(plat::UINT type, int cx, int cy) override;

    plat::CComboBox parallelCombo;
    ConduitCalc* calc;
    int ready = 0;
};

class CPCalcSheet : public plat::CDialog, public lib16::resizeWnd {
  public:
    CPCalcSheet(plat::CWnd* parent, ConduitCalc* calc);
    ~CPCalcSheet() override;
    // The audit page asks for this once its audit is empty.
    void removeAuditPage();
    // After a dimensioning: the audit page added, refilled or dropped as the
    // audit now is (sizes no material size carries come and go with it).
    void auditChanged();
    CPCalcRoutePage* routePage() const;

    plat::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::BOOL OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;
    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
    void OnSize(plat::UINT type, int cx, int cy) override;
    void OnGetMinMaxInfo(plat::MINMAXINFO* info) override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

    CColorTabCtrl tab;
    int current = 0;
    std::vector<std::unique_ptr<plat::CPropertyPage>> pages;
    // The audit page while it has problems to show (one of `pages`).
    plat::CPropertyPage* auditPage = nullptr;
    // A removed page, kept until the message that removed it is done.
    std::vector<std::unique_ptr<plat::CPropertyPage>> retired;
    ConduitCalc* calc;

    // Moves and shrinks the sheet onto the screen.
    void fitToScreen();

  private:
    void showPage(int index);
    // Creates page i's window and its tab; false when either fails.
    bool createPage(size_t index);
    void addAuditPage();
    // Takes the audit page and its tab away; its window goes once the message that asked is done.
    void dropAuditPage();
    // Set once every page of the dialog start exists.
    bool pagesCreated = false;
};

// Makes the audit page of a sheet whose audit is not empty in place of
// CPCalcAuditPage (for tests); null: none.
using AuditPageMaker = plat::CPropertyPage* (*)(CPCalcSheet& sheet, ConduitCalc& calc);
void setAuditPageMaker(AuditPageMaker maker);

// The sheet as the command shows it: IDOK when the user confirms.
int showCalcSheet(ConduitCalc& calc);

} // namespace drenix
