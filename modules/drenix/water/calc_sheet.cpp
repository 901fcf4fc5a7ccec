/*
 * Runs the modal water-supply sheet: a tab control over child dialogs, the route page first, the
 * audit page second while the audit has problems, the settings page last. The built-in pages share
 * one ConduitCalc. The route page reads its combos, has the network dimensioned in recalculate,
 * refills its section list and repaints, then calls auditChanged so that the sheet adds, refills
 * or drops the audit page. List rows hold raw pointers into the runs and the scheme, so they must
 * be refilled when those change. Ready flags hold handlers back while controls are being filled.
 */
#include "modules/drenix/water/calc_sheet.h"

#include "common/ini_store.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/water/branch_node.h"
#include "modules/drenix/water/calc_audit_page.h"
#include "modules/drenix/water/calc_preview.h"
#include "modules/drenix/water/conduit_calc.h"
#include "modules/drenix/water/conduit_element.h"
#include "modules/drenix/water/list_columns.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/xmessagebox.h"
#include "platform/gdi/gdi.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace drenix {

using namespace plat;

namespace {

constexpr UINT sheetDialog = 110, routeDialog = 109, settingsDialog = 113, waterSheetIcon = 104;
constexpr int tabControl = 1145, helpButton = 1001;
constexpr int textEscapeQuestion = 363, textProblemsQuestion = 364, textBackButton = 365;
constexpr int textSummationFirst = 201, textSection = 204, textFloor = 205, textLength = 207,
              textDimension = 206, textEndItem = 807;
constexpr int textBadVelocity = 366, textByPipes = 361, textByRisers = 362;
constexpr UINT askWaterSheet = 0x7101;
constexpr DWORD exDialogModalFrame = 0x1;
const char* const waterHelpTopic = "::/zdroje\\vv.htm";

// Null means the built-in CPCalcAuditPage is made. A maker that is set but returns null leaves the
// sheet without an audit page.
AuditPageMaker auditPageMaker = nullptr;

// The size write-back gives the node's element: that of the element's
// largest flow (for a pipe, of its drawn entity's).
std::string writtenSize(const BranchNode* node) {
    return node->element() ? node->element()->writtenDimension() : node->dimension();
}

// A section cut where the written size changes. A node whose element is written
// from a node of another section (a heater on its cold and hot sides) is shown
// there, unless no node of this section is written from here. Every pipe shows
// its own length, with the size of its drawn entity.
void splitByWrittenSize(const NodePath& section, std::deque<NodePath>& out) {
    // Nodes without an element and pipes count as owners; any other node does only when its
    // element takes its size from this very node.
    auto ownsSize = [](const BranchNode* n) {
        return !n->element() || n->asPipe() || n->element()->sizingNode() == n;
    };
    const bool any = std::any_of(section.begin(), section.end(), ownsSize);
    // Starts empty, so the first node shown opens a run whatever its size, and out.back() below is
    // valid. Example: sizes 20, 20, 25, 20 give three runs, as equal sizes join only when they are
    // neighbours.
    std::optional<std::string> shown;
    for (BranchNode* n : section) {
        if (any && !ownsSize(n))
            continue;
        std::string size = writtenSize(n);
        if (shown != size) {
            out.emplace_back();
            shown = std::move(size);
        }
        out.back().push_back(n);
    }
}

// A run's length along its pipes (an arc by its arc).
double sectionRunLength(const NodePath& run) {
    double length = 0;
    for (const BranchNode* n : run)
        if (const ConduitPipe* p = n->asPipe())
            length += p->length();
    return length;
}

// The pattern must take exactly one double. Output longer than 63 characters is cut by snprintf,
// not overrun.
std::string format(const char* pattern, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, value);
    return buf;
}

std::string controlText(CWnd* page, int id) {
    CString t;
    page->GetDlgItemText(id, t);
    return t;
}

// Anchors as the dialogs keep them: 1 top fixed, 2 left fixed, 4 bottom follows, 8 right follows.
void anchor(lib16::resizeWnd& layout, CWnd* dialog, std::initializer_list<int> ids, int flags) {
    // The flags are added up: 3 keeps a control at the top left, 9 keeps its top and follows the
    // right edge, 12 follows the bottom right corner, 15 stretches both ways. Ids the dialog lacks
    // are skipped.
    for (int id : ids)
        if (CWnd* c = dialog->GetDlgItem(id); c && c->m_hWnd)
            layout.AddControl(c, flags, false);
}

} // namespace

// Read when the sheet is constructed and when addAuditPage runs, so a maker has to be set before
// the sheet is shown to supply its first audit page.
void setAuditPageMaker(AuditPageMaker maker) {
    auditPageMaker = maker;
}

// ------------------------------------------------------------- tab control

CColorTabCtrl::CColorTabCtrl() : face(GetSysColor(COLOR_BTNFACE)), defaultText(GetSysColor(COLOR_BTNTEXT)) {}

CColorTabCtrl::~CColorTabCtrl() = default;

// Tabs before the marked one that have no colour yet get the default text colour. Example:
// markTab(1) on an empty list gives default, then red (a COLORREF holds red in its low byte). It
// touches just the colour list, so it works before the control has a window.
void CColorTabCtrl::markTab(int index) {
    if (index < 0)
        return;
    if (colours.size() < static_cast<size_t>(index) + 1)
        colours.resize(static_cast<size_t>(index) + 1, defaultText);
    colours[static_cast<size_t>(index)] = 0x0000FF;
}

// The colour goes together with the tab; otherwise the tab that moves into second place would
// inherit the red.
void CColorTabCtrl::removeSecondTab() {
    if (colours.size() > 1)
        colours.erase(colours.begin() + 1);
    DeleteItem(1);
}

// The owner-draw style makes the control ask for its tabs to be painted, which is what brings
// DrawItem into play.
void CColorTabCtrl::PreSubclassWindow() {
    ModifyStyle(0, TCS_OWNERDRAWFIXED);
}

void CColorTabCtrl::DrawItem(DRAWITEMSTRUCT* dis) {
    CDC* dc = dis->hDC;
    const int index = static_cast<int>(dis->itemID);
    const bool selected = dis->itemState & ODS_SELECTED;
    RECT r = dis->rcItem;
    // The selected tab is filled white and ends one pixel higher, the others are filled in the
    // button colour two pixels further down; the selected text also sits one pixel lower.
    if (selected) {
        r.bottom -= 1;
        dc->FillSolidRect(r, 0xFFFFFF);
    } else {
        r.bottom += 2;
        dc->FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    }
    r.left += 1;
    r.top += selected ? 2 : 1;
    dc->SetBkMode(TRANSPARENT);
    const std::string text = std::string(GetItemText(index)).substr(0, 99);
    r.right -= 1;
    dc->SetTextColor(textColour(index));
    dc->DrawText(text, r, DT_CENTER | DT_NOPREFIX);
}

// Tabs beyond the colour list, or a negative index, get the default colour, so only marked tabs
// and those before them need an entry.
COLORREF CColorTabCtrl::textColour(int index) const {
    return index >= 0 && static_cast<size_t>(index) < colours.size() ? colours[static_cast<size_t>(index)]
                                                                     : defaultText;
}

// ------------------------------------------------------------------ sheet

CPCalcSheet::CPCalcSheet(CWnd* parent, ConduitCalc* calc) : CDialog(sheetDialog, parent), calc(calc) {
    registerTabControlClass();
    pages.emplace_back(std::make_unique<CPCalcRoutePage>(calc));
    routePage()->sheet = this;
    if (!calc->scheme.audit.isEmpty())
        if (CPropertyPage* audit =
                auditPageMaker ? auditPageMaker(*this, *calc) : new CPCalcAuditPage(calc, this)) {
            // The list takes ownership of the page; auditPage is just a second pointer to it, used
            // to recognise it later. Its tab is coloured here already, though the tab itself is
            // created in createPage.
            pages.emplace_back(audit);
            auditPage = audit;
            tab.markTab(1);
        }
    pages.emplace_back(std::make_unique<CPCalcSettingsPage>(calc));
}

CPCalcSheet::~CPCalcSheet() = default;

// The cast relies on the route page staying in front: the audit page is inserted behind it, and
// only the audit page is ever taken out.
CPCalcRoutePage* CPCalcSheet::routePage() const {
    return static_cast<CPCalcRoutePage*>(pages.front().get());
}

BOOL CPCalcSheet::OnInitDialog() {
    CDialog::OnInitDialog();
    InitFromWindow(this);
    tab.SubclassDlgItem(tabControl, this);
    AddControl(&tab, 15, false);
    // Pages are created in list order so that tab indexes equal page indexes. A failure ends the
    // dialog with -1, which showCalcSheet reports as IDCANCEL.
    for (size_t i = 0; i < pages.size(); ++i)
        if (!createPage(i)) {
            EndDialog(-1);
            return TRUE;
        }
    // Until now auditChanged returned at once. The route page's own initialisation dimensions the
    // network and calls it while this loop is still running, when changing the page list would
    // upset the loop.
    pagesCreated = true;
    tab.SetFocus();
    showPage(0);
    // The route page dimensioned before the other pages existed.
    auditChanged();
    anchor(*this, this, {IDOK, IDCANCEL, helpButton}, 12);
    prf_store store;
    // The stored size is applied after the pages and buttons have their anchors, so that they can
    // follow it. Without a stored size the template's size stays and no fitting is done.
    if (store.open(calc->settingsPath.c_str(), "PipeCalcSheet") &&
        LoadWindowSize(this, store, "DLGSIZE", false))
        fitToScreen();
    // FALSE tells the dialog manager that the focus has been set already, here to the tab control.
    return FALSE;
}

// Creates the window of pages[index] and its tab at the same index, so the page must be in the
// list first. False may leave a page window behind, which addAuditPage destroys before it drops
// the page.
bool CPCalcSheet::createPage(size_t index) {
    CPropertyPage* page = pages[index].get();
    // A page is a child of the sheet whatever its template says.
    auto t = loadDialogTemplate(AfxGetResourceHandle(), page->GetTemplateId());
    if (t) {
        t->style = (t->style & ~WS_POPUP) | WS_CHILD;
        page->InitModalIndirect(*t, this);
    }
    if (!t || !page->Create(page->GetTemplateId(), this))
        return false;
    // The caption becomes the tab's text. The title bar and modal frame are then taken off, since
    // the page sits inside the sheet.
    CString caption;
    page->GetWindowText(caption);
    page->ModifyStyle(WS_CAPTION, 0);
    setWindowLongPtr(page->m_hWnd, GWL_EXSTYLE,
                     static_cast<LPARAM>(page->GetExStyle() & ~exDialogModalFrame));
    if (tab.InsertItem(static_cast<int>(index), std::string(caption).substr(0, 255).c_str()) < 0)
        return false;
    RECT r;
    // The control's rectangle goes from screen to sheet coordinates, then AdjustRect with FALSE
    // reduces it to the area below the tabs, where the page belongs. The page stays hidden until
    // showPage picks it.
    tab.GetWindowRect(&r);
    ScreenToClient(&r);
    tab.AdjustRect(FALSE, &r);
    page->MoveWindow(r);
    page->ShowWindow(SW_HIDE);
    AddControl(page, 15, false);
    return true;
}

// Brings the audit page in step with the audit after a dimensioning: no problems drop it, new
// problems add it, and remaining ones refill it. A page from a maker that is not a CPCalcAuditPage
// is left as it is.
void CPCalcSheet::auditChanged() {
    if (!pagesCreated)
        return;
    if (calc->scheme.audit.isEmpty()) {
        if (auditPage) {
            // As when the page removes itself: a shown audit page gives way to the route page.
            const bool shown =
                static_cast<size_t>(current) < pages.size() && pages[current].get() == auditPage;
            dropAuditPage();
            if (shown)
                tab.SetFocus();
            // The drop may have changed the current index, so the tab selection and the visible
            // page are set again from it.
            showPage(current);
        }
        return;
    }
    if (!auditPage)
        addAuditPage();
    else if (auto* page = dynamic_cast<CPCalcAuditPage*>(auditPage); page && page->m_hWnd)
        page->fillLists(); // its rows point at the problems the dimensioning replaced
}

// Adds the page in a running sheet. It goes into the list before createPage, which looks it up by
// index, and is taken out again if its window or tab cannot be made; auditPage is set only on
// success.
void CPCalcSheet::addAuditPage() {
    CPropertyPage* page = auditPageMaker ? auditPageMaker(*this, *calc) : new CPCalcAuditPage(calc, this);
    if (!page)
        return;
    pages.emplace(pages.begin() + 1, page);
    if (!createPage(1)) {
        if (page->m_hWnd)
            page->DestroyWindow();
        pages.erase(pages.begin() + 1);
        return;
    }
    auditPage = page;
    // With later tabs already in the colour list, the red is inserted so that their colours move
    // on with them; markTab would overwrite the second entry instead.
    if (tab.colours.size() > 1)
        tab.colours.insert(tab.colours.begin() + 1, 0x0000FF);
    else
        tab.markTab(1);
    // The page shown stays shown: its tab moved one place on.
    if (current >= 1)
        ++current;
    showPage(current);
}

// Takes the audit page out of the list and keeps the current index on the same page. Example with
// route, audit, settings: current 2 becomes 1, while current 1, the audit page itself, becomes 0.
// The caller has to call showPage afterwards.
void CPCalcSheet::dropAuditPage() {
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].get() == auditPage) {
            // Removing the second tab matches the page, because the constructor and addAuditPage
            // both place it at index 1.
            tab.removeSecondTab();
            // Usually asked from a handler of the page itself: its window goes now, the object once that
            // handler has returned.
            auditPage->ShowWindow(SW_HIDE);
            retired.push_back(std::move(pages[i]));
            pages.erase(pages.begin() + static_cast<long>(i));
            if (current > static_cast<int>(i))
                --current;
            else if (current == static_cast<int>(i))
                current = 0;
            break;
        }
    auditPage = nullptr;
    // Posted, not sent: it is handled in WindowProc after the running handler is done, and there
    // the retired pages are destroyed.
    PostMessage(WM_APP + 0x139, 0, 0);
}

void CPCalcSheet::fitToScreen() {
    // A damaged DLGSIZE may name any size: the sheet never leaves the screen.
    RECT r;
    GetWindowRect(&r);
    const int sx = getSystemMetrics(SM_CXSCREEN), sy = getSystemMetrics(SM_CYSCREEN);
    const int w = std::min(static_cast<int>(r.right - r.left), sx);
    const int h = std::min(static_cast<int>(r.bottom - r.top), sy);
    // Example: on a screen 1920 wide, a sheet 800 wide with its left edge at 1500 moves to 1120,
    // and one at -50 moves to 0. The width was cut to the screen first, so the upper bound cannot
    // fall below the lower.
    const int x = std::clamp(static_cast<int>(r.left), 0, std::max(0, sx - w));
    const int y = std::clamp(static_cast<int>(r.top), 0, std::max(0, sy - h));
    if (w != r.right - r.left || h != r.bottom - r.top || x != r.left || y != r.top)
        MoveWindow(x, y, w, h, TRUE);
}

// An index out of range, such as -1 from a tab control without a selection, changes nothing.
// Otherwise list, tab selection and visibility are set together, so that exactly one created page
// shows.
void CPCalcSheet::showPage(int index) {
    if (index < 0 || static_cast<size_t>(index) >= pages.size())
        return;
    current = index;
    tab.SetCurSel(index);
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i]->m_hWnd)
            pages[i]->ShowWindow(static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
}

// OK first dimensions again from the controls; a velocity that is refused keeps the sheet open.
// With problems left, Yes closes with IDOK, No cancels, and the third button, captioned as a way
// back, leaves the sheet open.
void CPCalcSheet::OnOK() {
    // The results written are those of what the route page shows, confirmed or not.
    if (CPCalcRoutePage* route = routePage(); route && route->m_hWnd && !route->applyShown())
        return;
    if (calc->scheme.audit.isEmpty()) {
        EndDialog(IDOK);
        return;
    }
    XMSGBOXPARAMS params;
    params.dwOptions = XMSGBOXPARAMS::UserDefinedButtonCaptions;
    params.captions.cancel = moduleText(textBackButton);
    const std::string text = moduleText(textProblemsQuestion);
    switch (XMessageBox(m_hWnd, text.c_str(), QueryAppTitle().c_str(), MB_YESNOCANCEL | MB_ICONEXCLAMATION,
                        &params)) {
    case IDYES:
        EndDialog(IDOK);
        break;
    case IDNO:
        OnCancel();
        break;
    default:
        break;
    }
}

// The pages take over their control data and get their own cancel call while their windows still
// exist; the sheet ends last.
void CPCalcSheet::OnCancel() {
    for (auto& page : pages)
        if (page->m_hWnd) {
            page->UpdateData(TRUE);
            page->OnCancel();
        }
    EndDialog(IDCANCEL);
}

BOOL CPCalcSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id == helpButton || id == static_cast<int>(ID_HELP)) {
        showHelpTopic(waterHelpTopic);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CPCalcSheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == static_cast<UINT_PTR>(tabControl) && hdr->code == TCN_SELCHANGE) {
        // The focus goes to the tab control before the old page is hidden, so it does not stay in
        // a control that disappears.
        tab.SetFocus();
        showPage(tab.GetCurSel());
        *result = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

BOOL CPCalcSheet::PreTranslateMessage(MSG* msg) {
    // Any answer but Yes swallows the key. After Yes it goes on to the base class for its normal
    // handling.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        const std::string text = moduleText(textEscapeQuestion);
        if (plat::messageBox(m_hWnd, text.c_str(), QueryAppTitle().c_str(), MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
            return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

// Order matters here: the focus leaves the page, the page leaves the list, the route page is
// shown, and only then is it refreshed. That refresh ends in auditChanged, which must find
// auditPage null in order to judge the new audit afresh.
void CPCalcSheet::removeAuditPage() {
    if (!auditPage)
        return;
    tab.SetFocus();
    // Taken away before the route page dimensions again, which may bring a page of its own.
    dropAuditPage();
    showPage(0);
    routePage()->refresh();
}

void CPCalcSheet::OnSize(UINT, int cx, int cy) {
    // The default handling comes first, then the anchored controls are laid out for the new client
    // size.
    Default();
    resizeWnd::OnSize(this, cx, cy, true);
}

void CPCalcSheet::OnGetMinMaxInfo(MINMAXINFO* info) {
    Default();
    resizeWnd::OnGetMinMaxInfo(info);
}

LRESULT CPCalcSheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case askWaterSheet:
        return 1;
    // The size is saved while the window still exists to be measured. An empty settings path skips
    // it.
    case WM_DESTROY: {
        prf_store store;
        if (!calc->settingsPath.empty() && store.open(calc->settingsPath.c_str(), "PipeCalcSheet"))
            SaveWindowSize(this, store, "DLGSIZE");
        break;
    }
    case WM_APP + 0x139:
        // Windows are destroyed before clear() frees their objects, so no window outlives the
        // object that handles its messages. If several pages were retired before this ran, one
        // pass deals with them all.
        for (auto& page : retired)
            if (page->m_hWnd)
                page->DestroyWindow();
        retired.clear();
        return 0;
    case WM_GETICON: {
        // The bitmap is shared by all sheets and loaded once; after a failed load, the next
        // request tries again. The static keeps it alive for as long as the returned pointer may
        // be used.
        static CBitmap icon;
        static bool loaded = false;
        if (!loaded) {
            ResourceHandle module = AfxGetResourceHandle();
            auto png = module ? module->resource("ICON", waterSheetIcon) : std::nullopt;
            loaded = png && icon.LoadPng(*png);
        }
        return loaded ? reinterpret_cast<LRESULT>(&icon) : 0;
    }
    case WM_SHOWWINDOW: {
        // The base class goes first; then the current page is shown or hidden along with the
        // sheet, and the tab selection is set to match.
        LRESULT r = CDialog::WindowProc(message, wParam, lParam);
        if (static_cast<size_t>(current) < pages.size() && pages[static_cast<size_t>(current)]->m_hWnd)
            pages[static_cast<size_t>(current)]->ShowWindow(wParam ? SW_SHOW : SW_HIDE);
        tab.SetCurSel(current);
        return r;
    }
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

int showCalcSheet(ConduitCalc& calc) {
    auto window = service<export2d::slotGetAcadWindow>();
    CPCalcSheet sheet(CWnd::FromHandle(window ? window() : 0), &calc);
    const INT_PTR result = sheet.DoModal();
    // Anything but IDOK counts as cancelled, including the -1 of a page that could not be created.
    return result == IDOK ? IDOK : IDCANCEL;
}

// -------------------------------------------------------------- route page

CPCalcRoutePage::CPCalcRoutePage(ConduitCalc* calc) : CPropertyPage(routeDialog), calc(calc) {
    configureCalcPreview(preview);
}

CPCalcRoutePage::~CPCalcRoutePage() = default;

// The combos are filled before refresh runs, because it reads the method, material and velocity
// from them. Refresh also does the first dimensioning.
BOOL CPCalcRoutePage::OnInitDialog() {
    InitFromWindow(this);
    anchor(*this, this, {1152, 1148, 1153}, 3);
    anchor(*this, this, {1149}, 7);
    anchor(*this, this, {1147}, 15);
    anchor(*this, this,
           {1155, 1151, 1156, 1157, 1179, 1158, 1159, 1160, 1161, 1162, 1163, 1164, 1165, 1166, 1170, 1176},
           9);
    anchor(*this, this, {1167}, 13);
    CPropertyPage::OnInitDialog();
    preview.SubclassDlgItem(1147, this);
    floorList.SubclassDlgItem(1148, this);
    sectionList.SubclassDlgItem(1149, this);
    endItemList.SubclassDlgItem(1167, this);
    summationCombo.SubclassDlgItem(1151, this);
    materialCombo.SubclassDlgItem(1156, this);
    velocityCombo.SubclassDlgItem(1165, this);
    for (int i = 0; i < 3; ++i)
        summationCombo.AddString(moduleText(textSummationFirst + i).c_str());
    // Selected by text, not by index, as the combo may hold its entries in another order;
    // onSummation reads it back the same way.
    summationCombo.SetCurSel(summationCombo.FindStringExact(-1, moduleText(textSummationFirst).c_str()));
    for (const PipeMaterial& m : calc->materials)
        materialCombo.AddString(m.name.c_str());
    if (!calc->scheme.materialText.empty())
        materialCombo.SetCurSel(materialCombo.FindStringExact(-1, calc->scheme.materialText.c_str()));
    // No stored material, or one no longer in the table, falls back to the first entry.
    if (materialCombo.GetCurSel() < 0)
        materialCombo.SetCurSel(0);
    prf_store store;
    if (store.open(calc->settingsPath.c_str(), "History"))
        velocityCombo.LoadHistory(store, "USE_SPEED", true);
    floorList.InsertColumn(0, moduleText(textFloor).c_str(), 0, 185);
    sectionList.InsertColumn(0, moduleText(textSection).c_str(), 0, 50);
    sectionList.InsertColumn(1, moduleText(textFloor).c_str(), 0, 50);
    sectionList.InsertColumn(2, moduleText(textDimension).c_str(), 0, 50);
    sectionList.InsertColumn(3, moduleText(textLength).c_str(), 0, 70);
    endItemList.InsertColumn(0, "", 0, 20);
    endItemList.InsertColumn(1, moduleText(textEndItem).c_str(), 0, 190);
    // The literal is in two pieces because a hex escape takes in all hex digits that follow:
    // written as one, the "e" would become part of \xE8.
    endItemList.InsertColumn(2,
                             "Po\xE8"
                             "et",
                             0, 40);
    widening.start(*this, 1147);
    fitColumns();
    refresh();
    return TRUE;
}

// Fills the page anew from the scheme, as needed when the network has been built again and the old
// row pointers no longer hold. With ready at 0, selecting the floors row by row does not set off a
// refill for each; onSummation and onMaterial need it back at 1, and onMaterial dimensions the
// network.
void CPCalcRoutePage::refresh() {
    ready = 0;
    floorList.DeleteAllItems();
    for (size_t i = 0; i < calc->scheme.floorLabels.size(); ++i)
        floorList.InsertItem(static_cast<int>(i), calc->scheme.floorLabels[i].c_str());
    for (int i = 0; i < floorList.GetItemCount(); ++i)
        floorList.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    fillSections();
    fillEndItems();
    ready = 1;
    onSummation();
    onMaterial();
    invalidateIfVisible(preview.m_hWnd);
    if (preview.m_hWnd)
        preview.zoomExtents(0.05);
}

// Builds the rows for the selected floors. A branch is listed whole or not at all, by its root's
// floor, and its sections are cut into runs of one written size.
void CPCalcRoutePage::fillSections() {
    sectionList.DeleteAllItems();
    std::vector<int> floors;
    for (int i = 0; i < floorList.GetItemCount(); ++i)
        if (floorList.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED)
            floors.push_back(labelNumber(std::string(floorList.GetItemText(i, 0)).c_str()));
    // The old rows were deleted first, because their item data points into runs. The new pointers
    // are taken below, once all runs are cut, and hold until the next clear.
    runs.clear();
    for (int kind = 0; kind < 3; ++kind)
        for (ConduitBranch* branch : calc->scheme.branches[kind]) {
            if (std::find(floors.begin(), floors.end(), branch->rootFloorNumber()) == floors.end())
                continue;
            for (NodePath* path : branch->sectionList())
                splitByWrittenSize(*path, runs);
        }
    int row = 0;
    for (NodePath& run : runs) {
        // A run has at least one node, since splitByWrittenSize opens one only when it has a node
        // to put in it.
        BranchNode* first = run.front();
        sectionList.InsertItem(row, first->sectionLabel().c_str());
        sectionList.SetItemText(row, 1, first->element() ? first->floorLabel().c_str() : "");
        sectionList.SetItemText(row, 2, writtenSize(first).c_str());
        sectionList.SetItemText(row, 3, format("%.f", sectionRunLength(run)).c_str());
        sectionList.SetItemData(row, reinterpret_cast<std::uintptr_t>(&run));
        ++row;
    }
    fitColumns();
}

// Rows point straight at the scheme's groups, so they have to be filled again when the scheme gets
// new ones.
void CPCalcRoutePage::fillEndItems() {
    endItemList.DeleteAllItems();
    int row = 0;
    for (int kind = 0; kind < 2; ++kind)
        for (ConduitEndItems* group : calc->scheme.endItems[kind]) {
            endItemList.InsertItem(row, kind == 0 ? "S" : "T");
            endItemList.SetItemText(row, 1, group->firstItemName().c_str());
            endItemList.SetItemText(row, 2, std::to_string(group->count()).c_str());
            endItemList.SetItemData(row, reinterpret_cast<std::uintptr_t>(group));
            ++row;
        }
    fitColumns();
}

void CPCalcRoutePage::onSummation() {
    if (!ready)
        return;
    // By the text: the history combo may keep its entries in an order of its own.
    summation = 1;
    if (int sel = summationCombo.GetCurSel(); sel >= 0) {
        CString t;
        summationCombo.GetLBText(sel, t);
        // Example: a text equal to module text 203 is matched at i = 2 and gives method 3. Without
        // a selection or a match, method 1 stays.
        for (int i = 0; i < 3; ++i)
            if (std::string(t) == moduleText(textSummationFirst + i))
                summation = i + 1;
    }
}

// The combo index is used directly as the index into calc->materials, in the order OnInitDialog
// added them. No selection or an index past the table gives material 0. Recalculation follows, so
// the caller need not ask for it.
void CPCalcRoutePage::onMaterial() {
    if (!ready)
        return;
    material = materialCombo.GetCurSel();
    if (material < 0 || material >= materialCount)
        material = 0;
    const PipeMaterial& m = calc->materials[material];
    calc->scheme.setMaterialText(m.name);
    SetDlgItemText(1159, format("%.2f", m.rangeLow).c_str());
    SetDlgItemText(1162, format("%.2f", m.rangeHigh).c_str());
    recalculate();
}

// Takes over what the controls show when the sheet is confirmed. A page not yet ready answers
// true, so it does not block OK; otherwise the answer is whether recalculate accepted the
// velocity.
bool CPCalcRoutePage::applyShown() {
    if (!ready)
        return true;
    onSummation();
    material = materialCombo.GetCurSel();
    if (material < 0 || material >= materialCount)
        material = 0;
    calc->scheme.setMaterialText(calc->materials[material].name);
    return recalculate();
}

bool CPCalcRoutePage::recalculate() {
    // What the box shows: a typed text is not a selection of the history list.
    std::string text;
    {
        CString t;
        velocityCombo.GetWindowText(t);
        text = t;
    }
    // The visible text wins; the selected history entry counts only when that text is empty, and
    // with neither the last velocity is used and written back to the box.
    if (int sel = velocityCombo.GetCurSel(); text.empty() && sel >= 0) {
        CString t;
        velocityCombo.GetLBText(sel, t);
        text = t;
    }
    if (text.empty()) {
        text = format("%.2f", velocity);
        velocityCombo.SetText(text.c_str(), false);
    }
    const std::optional<double> read = plat::text::parseNumber(text);
    const double typed = read ? *read : 0;
    // Written as a negated comparison so that NaN is refused too, along with zero, negative
    // numbers and text that did not parse (taken as 0).
    if (!(typed > 0)) {
        // No diameter comes from such a velocity: the last results stay, and so does the last velocity.
        velocityCombo.SetText(format("%.2f", velocity).c_str(), false);
        messageBox(moduleText(textBadVelocity), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The text is committed only after it has passed the check, so a refused entry does not get
    // this far. The sections are then cut again, as their sizes may have changed, and the sheet is
    // told last, when the audit is up to date.
    velocityCombo.CommitText();
    velocity = typed;
    calc->dimension(summation, material, velocity);
    fillSections();
    repaintPreview();
    if (sheet)
        sheet->auditChanged();
    return true;
}

// Paints with the settings shared with the settings page. Callers must have set ready back to 1,
// or nothing is drawn.
void CPCalcRoutePage::repaintPreview() {
    if (!ready)
        return;
    calc->scheme.paintPreview(preview.view, calc->previewSettings);
    invalidateIfVisible(preview.m_hWnd);
}

BOOL CPCalcRoutePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == 1151 && code == CBN_SELENDOK) {
        // The new method's dimensions are shown (and written on OK) at once.
        onSummation();
        if (ready)
            recalculate();
        return TRUE;
    }
    if (id == 1156 && code == CBN_SELENDOK) {
        onMaterial();
        return TRUE;
    }
    if ((id == 1165 && (code == CBN_SELCHANGE || code == CBN_SELENDOK)) ||
        (id == 1170 && code == BN_CLICKED)) {
        if (ready)
            recalculate();
        return TRUE;
    }
    // Commands of the preview's context menu arrive here too, as the page is the menu's owner.
    if (setPreviewMode(preview, id))
        return TRUE;
    if (id == previewRepaint) {
        repaintPreview();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// Replaces the highlight by what the selected rows of one list stand for. timerSource tells which
// list changed last; the other list's selection is ignored.
void CPCalcRoutePage::refreshHighlight() {
    preview.view.highlight(1, nullptr, nullptr, false);
    std::vector<std::int64_t> ids;
    auto add = [&ids](const ConduitElement* e) {
        if (e)
            ids.push_back(e->kindCode());
    };
    auto selectedRows = [](CListCtrl& list) {
        std::vector<std::uintptr_t> out;
        for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0;
             row = list.GetNextItem(row, LVNI_SELECTED))
            out.push_back(list.GetItemData(row));
        return out;
    };
    if (timerSource == sectionList.m_hWnd) {
        for (std::uintptr_t data : selectedRows(sectionList)) {
            const auto* path = reinterpret_cast<const NodePath*>(data);
            for (const BranchNode* n : *path)
                add(n->element());
            // The end items are taken from the run's first node alone and added only when the
            // setting asks for them.
            if (calc->previewSettings.selectEndItems && !path->empty())
                for (const BranchNode* e : path->front()->endItems())
                    add(e->element());
        }
    } else if (timerSource == endItemList.m_hWnd) {
        for (std::uintptr_t data : selectedRows(endItemList))
            for (const ConduitItem* item : reinterpret_cast<const ConduitEndItems*>(data)->items())
                add(item);
    }
    if (!ids.empty()) {
        preview.view.highlight(8, nullptr, &ids, false);
        GDI::extents box = extentsOfIds(calc->scheme, ids);
        if (box.valid) {
            const GcGeVector2d d = box.diagonal();
            // Example: elements 10 by 20 widen by 30 and 60 on each side to 70 by 140. The view
            // moves only when even this wide box misses the view's extents, so selecting something
            // nearby does not make the preview jump.
            box.inflate(GcGeVector2d(d.x * 3.0, d.y * 3.0));
            const GDI::extents shown = preview.view.getExtents();
            if (!box.overlaps(shown))
                preview.view.zoomWindow(&box, nullptr);
        }
    }
    invalidateIfVisible(preview.m_hWnd);
}

// The way back from the preview: highlighted elements select their section rows. The guard stops a
// nested call. Rows that change state also start timer 1, so refreshHighlight then highlights all
// that the selected rows stand for.
void CPCalcRoutePage::syncLists() {
    if (highlightGuard)
        return;
    highlightGuard = 1;
    std::vector<std::int64_t> ids;
    // The ids must be read before the next line clears the highlight.
    preview.view.highlight(10, nullptr, &ids, false);
    preview.view.highlight(1, nullptr, nullptr, false);
    for (int row = 0; row < sectionList.GetItemCount(); ++row)
        sectionList.SetItemState(row, 0, LVIS_SELECTED);
    // With the setting on, a single highlighted pipe (bit 20) brings its parallel pipes into the
    // highlight. The ids used for the rows below stay those of the one pipe.
    if (calc->previewSettings.showParallelPipes && ids.size() == 1 && (ids[0] & (1 << 20)))
        if (ConduitPipe* pipe = calc->scheme.pipeAt(static_cast<int>(ids[0] & 0xFFFF))) {
            std::vector<std::int64_t> parallel{pipe->kindCode()};
            for (const ConduitPipe* p : pipe->parallelPipes())
                parallel.push_back(p->kindCode());
            preview.view.highlight(8, nullptr, &parallel, false);
            invalidateIfVisible(preview.m_hWnd);
        }
    for (std::int64_t id : ids)
        if (ConduitElement* e = elementOfPreviewId(calc->scheme, id))
            for (const BranchNode* node : e->nodes())
                for (int row = 0; row < sectionList.GetItemCount(); ++row) {
                    const auto* path = reinterpret_cast<const NodePath*>(sectionList.GetItemData(row));
                    // Matched by section label, so a section cut into several runs can have more
                    // than one row selected, and an element with nodes in two sections selects
                    // rows of both.
                    if (!path->empty() && path->front()->sectionLabel() == node->sectionLabel()) {
                        sectionList.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
                        sectionList.EnsureVisible(row, FALSE);
                    }
                }
    highlightGuard = 0;
}

void CPCalcRoutePage::OnTimer(UINT_PTR id) {
    if (id != 1)
        return CPropertyPage::OnTimer(id);
    refreshHighlight();
    // The timer would repeat; stopping it makes this a single delayed update.
    KillTimer(1);
}

BOOL CPCalcRoutePage::PreTranslateMessage(MSG* msg) {
    // The lists are brought in step after the highlight is gone, which deselects the section rows;
    // TRUE ends the key's handling.
    if (clearHighlightOnEscape(preview, msg)) {
        syncLists();
        return TRUE;
    }
    return CPropertyPage::PreTranslateMessage(msg);
}

BOOL CPCalcRoutePage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The header comes first in all notification structures, so it may be read for any of them;
    // the list-view fields are read only after the id and code have matched.
    const auto* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
    if (lv && (lv->hdr.idFrom == 1149 || lv->hdr.idFrom == 1167) && lv->hdr.code == LVN_ITEMCHANGED) {
        if (ready && (lv->uChanged & LVIF_STATE)) {
            timerSource = lv->hdr.hwndFrom;
            // Setting the same timer again restarts its 100 ms, so a selection of many rows, which
            // sends a notification per row, ends in one refresh.
            SetTimer(1, 100);
        }
        *result = 0;
        return TRUE;
    }
    if (lv && lv->hdr.idFrom == 1148 && lv->hdr.code == LVN_ITEMCHANGED) {
        const bool was = lv->uOldState & LVIS_SELECTED, is = lv->uNewState & LVIS_SELECTED;
        // Only a change of the selection counts (a row losing or taking the focus does not).
        if (ready && (lv->uChanged & LVIF_STATE) && was != is) {
            // Held at 0 while the section rows are rebuilt, so their notifications start no timer.
            // It must be 1 again before repaintPreview, which otherwise returns without drawing.
            ready = 0;
            fillSections();
            preview.view.highlight(1, nullptr, nullptr, false);
            const std::string label = floorList.GetItemText(lv->iItem, 0);
            CalcPreviewSettings& s = calc->previewSettings;
            // The filter follows the row: a deselected floor is removed, where an index of -1 does
            // nothing, and a selected one is added unless it is there already, so no label appears
            // twice.
            if (was && !is)
                s.removeFloorAt(s.findFloor(label.c_str()));
            if (is && s.findFloor(label.c_str()) < 0)
                s.addFloor(label.c_str());
            ready = 1;
            repaintPreview();
            preview.zoomExtents(0.05);
        }
        *result = 0;
        return TRUE;
    }
    return CPropertyPage::OnNotify(wParam, lParam, result);
}

void CPCalcRoutePage::OnSize(UINT, int cx, int cy) {
    // The anchors place the controls first; the widening is told about it and then applied again
    // by fitColumns.
    resizeWnd::OnSize(this, cx, cy, true);
    widening.anchorsPlaced();
    fitColumns();
}

void CPCalcRoutePage::fitColumns() {
    // Every column as wide as its content when the list has the room (the
    // lists of both sides widened into the preview for it), the rest shared
    // in the proportions below; a column cut at the right edge has no scroll
    // bar to reach it, so a list short of room scales its columns down.
    if (!floorList.m_hWnd)
        return;
    // The shortfall is measured in lists that may be widened already, so the present widening is
    // added to get the whole need. Example: 20 given and still 30 short asks for 50. The left side
    // takes the larger need of its two lists.
    widening.apply(*this, {1152, 1148, 1153, 1149},
                   std::max(columnShortfall(floorList), columnShortfall(sectionList)) + widening.left(),
                   {1167}, columnShortfall(endItemList) + widening.right());
    fitColumnsToContent(floorList, {1});
    fitColumnsToContent(sectionList, {40, 55, 55, 70});
    fitColumnsToContent(endItemList, {20, 150, 40});
}

LRESULT CPCalcRoutePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Showing the page paints again, so switches changed on the settings page take effect on the
    // way back.
    if (message == WM_SHOWWINDOW && wParam)
        repaintPreview();
    if (message == WM_CONTEXTMENU && showPreviewMenu(this, preview, reinterpret_cast<HWND>(wParam),
                                                     POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
        return 0;
    if (message == previewSelectionChanged) {
        syncLists();
        return 0;
    }
    // The history is written while the combo still has its window, and the timer is stopped so
    // that it cannot fire into a page being destroyed.
    if (message == WM_DESTROY) {
        KillTimer(1);
        prf_store store;
        if (store.open(calc->settingsPath.c_str(), "History") && velocityCombo.m_hWnd)
            velocityCombo.SaveHistory(store, "USE_SPEED", true);
    }
    return CPropertyPage::WindowProc(message, wParam, lParam);
}

// ----------------------------------------------------------- settings page

namespace {

// Ties a check box to the flag it controls. Exactly one of the two member pointers is set in a
// row, the other is null.
struct SwitchBox {
    int id;
    bool CalcPreviewSettings::*preview;
    bool ConduitCalc::*calc;
};
// Initialising, reading back and command handling all loop over this table, so a new switch needs
// just a row here and its box in the dialog.
const SwitchBox switchBoxes[] = {
    {1169, &CalcPreviewSettings::showRiserConnection, nullptr},
    {1171, &CalcPreviewSettings::showSection, nullptr},
    {1172, &CalcPreviewSettings::showDimension, nullptr},
    {1175, &CalcPreviewSettings::selectEndItems, nullptr},
    {1182, &CalcPreviewSettings::autoZoom, nullptr},
    {1177, &CalcPreviewSettings::showParallelPipes, nullptr},
    {1178, &CalcPreviewSettings::showCalculatedDim, nullptr},
    {1183, nullptr, &ConduitCalc::useParallelDim},
};

// Returns a reference, so the same lookup serves for reading the flag and for writing it. The calc
// pointer is tested first.
bool& switchOf(ConduitCalc& calc, const SwitchBox& b) {
    return b.calc ? calc.*(b.calc) : calc.previewSettings.*(b.preview);
}

} // namespace

CPCalcSettingsPage::CPCalcSettingsPage(ConduitCalc* calc) : CPropertyPage(settingsDialog), calc(calc) {}

CPCalcSettingsPage::~CPCalcSettingsPage() = default;

BOOL CPCalcSettingsPage::OnInitDialog() {
    InitFromWindow(this);
    CPropertyPage::OnInitDialog();
    parallelCombo.SubclassDlgItem(1184, this);
    parallelCombo.InsertString(0, moduleText(textByPipes).c_str());
    parallelCombo.InsertString(1, moduleText(textByRisers).c_str());
    for (const SwitchBox& b : switchBoxes)
        CheckDlgButton(b.id, switchOf(*calc, b) ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(1173, format("%.f", calc->previewSettings.dimHeight).c_str());
    parallelCombo.SetCurSel(calc->parallelFromEnd ? 1 : 0);
    // Set after all controls have their values: filling the height box can send a change
    // notification, and apply would then write half-filled controls back into the settings. The
    // call below also sets whether the combo is enabled.
    ready = 1;
    apply();
    return TRUE;
}

// Copies all controls into the shared settings at once, whichever of them changed. The combo's
// first entry, by pipes, gives false, the second, by risers, true; the combo can be used only
// while the parallel switch is on.
void CPCalcSettingsPage::apply() {
    if (!ready)
        return;
    for (const SwitchBox& b : switchBoxes)
        switchOf(*calc, b) = IsDlgButtonChecked(b.id) == BST_CHECKED;
    // A height being typed that is no height yet keeps the last one.
    calc->previewSettings.dimHeight = plat::text::parseNumberOr(
        std::string(controlText(this, 1173)), calc->previewSettings.dimHeight, dimHeightRange);
    calc->parallelFromEnd = parallelCombo.GetCurSel() != 0;
    parallelCombo.EnableWindow(calc->useParallelDim);
}

BOOL CPCalcSettingsPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // Only a click on a box from the table counts; other commands fall through to the base class.
    const bool box = code == BN_CLICKED && std::any_of(std::begin(switchBoxes), std::end(switchBoxes),
                                                       [id](const SwitchBox& b) { return b.id == id; });
    if (box || (id == 1173 && code == EN_CHANGE) || (id == 1184 && code == CBN_SELENDOK)) {
        apply();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

void CPCalcSettingsPage::OnSize(UINT, int cx, int cy) {
    resizeWnd::OnSize(this, cx, cy, true);
}

} // namespace drenix
