/*
 * Runs the dialog page that shows what the scheme's audit found, beside a preview of the drawing,
 * and applies the fix the user picks. fillLists turns branch problems into list rows and node
 * problems into a tree grouped by element, each entry holding a bare pointer to its problem.
 * Selecting an entry starts a short timer whose handler highlights the elements; selecting in the
 * preview leads back to the tree. Menu picks end in fix(), after which the lists are built again.
 * The busy flag keeps the page's own filling and selecting from counting as the user's.
 */
#include "modules/drenix/water/calc_audit_page.h"

#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/water/branch_node.h"
#include "modules/drenix/water/calc_preview.h"
#include "modules/drenix/water/calc_sheet.h"
#include "modules/drenix/water/conduit_calc.h"
#include "modules/drenix/water/conduit_element.h"

#include <algorithm>

namespace drenix {

using namespace plat;

namespace {

constexpr UINT auditDialog = 112, fixDialog = 131;
constexpr int problemTreeId = 1150, problemListId = 1152, previewId = 1168, promptId = 1180, valueId = 1181;
constexpr unsigned iconElement = 128, iconFixable = 129, iconOther = 130;
constexpr UINT highlightTimer = 1;
// A typed label or value goes into one text value of the drawing, which
// holds 255 characters: a longer one would fail the drawing's write.
constexpr size_t fixValueLimit = 255;
constexpr int textFixValueTooLong = 367, textProblem = 808;

// What the tree shows for an element with problems.
std::string describe(const ConduitElement* element) {
    const auto* item = dynamic_cast<const ConduitItem*>(element);
    if (const auto* pipe = dynamic_cast<const ConduitPipe*>(element)) {
        // A pipe by its water kind ("Potrubí (Studená voda)").
        std::string text = "Potrub\xED";
        // Text ids 350 to 352 follow the kinds 0 to 2, as do the menu commands in OnCommand. A
        // kind outside that range leaves the bare word without brackets.
        if (pipe->kind() >= 0 && pipe->kind() <= 2)
            text += " (" + moduleText(350 + pipe->kind()) + ")";
        return text;
    }
    if (!item)
        return {};
    // An unnamed item goes by its element id; riser label and floor are added only when they are
    // set.
    std::string text = item->name().empty() ? item->elementId() : item->name();
    if (const auto* riser = dynamic_cast<const ConduitRiser*>(item); riser && !riser->riserLabel().empty())
        text += " " + riser->riserLabel();
    if (!item->floorLabel().empty())
        text += " (" + item->floorLabel() + ")";
    return text;
}

// Null at any step comes out as null, so callers may pass a failed cast, and problems without an
// element compare equal and share one heading in fillLists.
const ConduitElement* elementOf(const ConduitAuditNode* problem) {
    return problem && problem->node() ? problem->node()->element() : nullptr;
}

} // namespace

// ------------------------------------------------------------------ page

CPCalcAuditPage::CPCalcAuditPage(ConduitCalc* calc, CPCalcSheet* sheet)
    : CPropertyPage(auditDialog), calc(calc), sheet(sheet) {
    settings.previewMode = 2;
    settings.showConnectionPoints = true;
    settings.showRiserConnection = false;
    configureCalcPreview(preview);
}

CPCalcAuditPage::~CPCalcAuditPage() = default;

BOOL CPCalcAuditPage::OnInitDialog() {
    InitFromWindow(this);
    CPropertyPage::OnInitDialog();
    preview.SubclassDlgItem(previewId, this);
    problemList.SubclassDlgItem(problemListId, this);
    problemTree.SubclassDlgItem(problemTreeId, this);
    const std::pair<int, int> anchors[] = {
        {1155, 3}, {problemTreeId, 7}, {1154, 6}, {problemListId, 6}, {previewId, 15}};
    for (auto [id, flags] : anchors)
        if (CWnd* c = GetDlgItem(id))
            AddControl(c, flags, false);
    images.Create(16, 16, ILC_COLOR32, 3, 1);
    for (auto [icon, index] : {std::pair{iconElement, &elementImage}, std::pair{iconFixable, &fixableImage},
                               std::pair{iconOther, &otherImage}}) {
        // An icon that does not load gets index -1. The image list keeps its own copy, so the
        // handle can be destroyed after Add.
        HICON h = LoadIconImage(icon, 16, 16);
        *index = h ? images.Add(h) : -1;
        DestroyIcon(h);
    }
    problemTree.SetImageList(&images, TVSIL_NORMAL);
    problemList.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    problemList.InsertColumn(0, "", 0, 40);
    problemList.InsertColumn(1, moduleText(textProblem).c_str(), 0, 300);
    widening.start(*this, previewId);
    fillLists();
    // Lowered after the lists are filled, so that filling starts no highlight, and before
    // repaintPreview, which returns at once while the flag is set.
    busy = 0;
    repaintPreview();
    return TRUE;
}

// Rebuilds both controls from the audit. The rows hold bare pointers to the problems, so this must
// run again whenever the audit's entries are replaced, before a row is used.
void CPCalcAuditPage::fillLists() {
    // The caller's value is put back at the end, so a call made while busy does not let
    // notifications through too early.
    const int wasBusy = busy;
    busy = 1;
    problemList.DeleteAllItems();
    problemTree.DeleteAllItems();
    const ConduitAudit& audit = calc->scheme.audit;
    int row = 0;
    for (ConduitAuditBranch* problem : audit.branchProblems()) {
        problemList.InsertItem(row, "*");
        problemList.SetItemText(row, 1, problem->message().c_str());
        problemList.SetItemData(row, reinterpret_cast<std::uintptr_t>(problem));
        ++row;
    }
    // One root per element, its problems below it in the audit's order.
    std::vector<ConduitAuditNode*> left = audit.nodeProblems();
    while (!left.empty()) {
        ConduitAuditNode* first = left.front();
        const ConduitElement* element = elementOf(first);
        HTREEITEM root = problemTree.InsertItem(describe(element).c_str(), elementImage, elementImage);
        problemTree.SetItemState(root, TVIS_BOLD, TVIS_BOLD);
        for (auto it = left.begin(); it != left.end();) {
            ConduitAuditNode* q = *it;
            if (q != first && elementOf(q) != element) {
                ++it;
                continue;
            }
            const int image = isFixable(*q) ? fixableImage : otherImage;
            HTREEITEM child = problemTree.InsertItem(q->message().c_str(), image, image, root);
            problemTree.SetItemData(child, reinterpret_cast<std::uintptr_t>(q));
            // The first entry is stepped over, not erased, so that it is still at the front to be
            // dropped after the loop; later matches are erased at once and cannot open a second
            // root.
            it = q == first ? std::next(it) : left.erase(it);
        }
        problemTree.Expand(root, TVE_EXPAND);
        left.erase(left.begin());
    }
    if (HTREEITEM top = problemTree.GetRootItem())
        problemTree.Select(top, TVGN_FIRSTVISIBLE);
    // Widths come first, since the wrapping measures against the tree's final width.
    fitTexts();
    wrapLongEntries();
    busy = wasBusy;
    // A page the sheet has already let go (its audit emptied by a dimensioning) asks nothing.
    if (problemList.GetItemCount() == 0 && problemTree.GetCount() == 0 && sheet && sheet->auditPage == this)
        sheet->removeAuditPage();
}

void CPCalcAuditPage::repaintPreview() {
    if (busy)
        return;
    calc->scheme.paintPreview(preview.view, settings);
    if (preview.m_hWnd)
        preview.zoomExtents(0.05);
}

// Null without a window or a selection, and for a heading, whose item data is left unset. Rows
// that continue a wrapped text carry their problem's pointer, so they count as the problem itself.
ConduitAuditBase* CPCalcAuditPage::selectedProblem() const {
    HTREEITEM item = problemTree.m_hWnd ? problemTree.GetSelectedItem() : nullptr;
    return item ? reinterpret_cast<ConduitAuditBase*>(problemTree.GetItemData(item)) : nullptr;
}

// Runs from the timer and collects ids from whichever control changed last, as timerSource says. A
// selection that gives no ids leaves the zoom alone.
void CPCalcAuditPage::refreshHighlight() {
    preview.view.highlight(1, nullptr, nullptr, false);
    std::vector<std::int64_t> ids;
    auto add = [&ids](const ConduitElement* e) {
        if (e)
            ids.push_back(e->kindCode());
    };
    if (timerSource == problemList.m_hWnd) {
        for (int row = problemList.GetNextItem(-1, LVNI_SELECTED); row >= 0;
             row = problemList.GetNextItem(row, LVNI_SELECTED)) {
            const auto* problem = reinterpret_cast<const ConduitAuditBranch*>(problemList.GetItemData(row));
            // A branch problem stands for its whole subtree: the walk goes on as long as the
            // callback returns true.
            if (problem && problem->branch() && problem->branch()->root())
                walk(problem->branch()->root(), [&](BranchNode* n) {
                    add(n->element());
                    return true;
                });
        }
    } else if (timerSource == problemTree.m_hWnd) {
        add(elementOf(dynamic_cast<ConduitAuditNode*>(selectedProblem())));
    }
    preview.view.highlight(8, nullptr, &ids, false);
    if (!ids.empty() && settings.autoZoom) {
        const GDI::extents shown = preview.view.getExtents();
        const double b = shown.valid ? shown.diagonal().x : 0;
        // The box is worked out from the elements' extents and the width now shown; when there is
        // none, the view stays where it is.
        if (auto box = auditZoomBox(extentsOfIds(calc->scheme, ids), b))
            preview.view.zoomWindow(&*box, nullptr);
    }
    invalidateIfVisible(preview.m_hWnd);
}

void CPCalcAuditPage::syncTree() {
    std::vector<std::int64_t> ids;
    preview.view.highlight(10, nullptr, &ids, false);
    // Only a single id with bit 21 set is followed; its low 16 bits are then the index among the
    // items. An id of 0x200005 leads to item 5.
    if (ids.size() == 1 && (ids[0] & (1 << 21)))
        if (ConduitItem* item = calc->scheme.itemAt(static_cast<int>(ids[0] & 0xFFFF))) {
            const auto& problems = calc->scheme.audit.nodeProblems();
            auto found = std::find_if(problems.begin(), problems.end(),
                                      [item](const ConduitAuditNode* p) { return elementOf(p) == item; });
            if (found != problems.end()) {
                // The tree follows the preview without starting the highlight over.
                const int wasBusy = busy;
                busy = 1;
                // Two levels are enough: problems sit directly below the headings, and the third
                // level holds only continuation rows.
                for (HTREEITEM root = problemTree.GetRootItem(); root;
                     root = problemTree.GetNextSiblingItem(root))
                    for (HTREEITEM child = problemTree.GetChildItem(root); child;
                         child = problemTree.GetNextSiblingItem(child))
                        if (problemTree.GetItemData(child) == reinterpret_cast<std::uintptr_t>(*found)) {
                            problemTree.SelectItem(child);
                            problemTree.EnsureVisible(child);
                        }
                busy = wasBusy;
            }
        }
    invalidateIfVisible(preview.m_hWnd);
}

void CPCalcAuditPage::showFixMenu() {
    POINT at = getCursorPos();
    // The menu opens at screen coordinates while the hit test needs the tree's own, hence two
    // points.
    POINT p = at;
    problemTree.ScreenToClient(&p);
    UINT flags = 0;
    HTREEITEM hit = problemTree.HitTest(CPoint(p), &flags);
    if (!hit || !(flags & TVHT_ONITEM))
        return;
    // The clicked row is selected first because both selectedProblem here and fix() later read the
    // tree's selection.
    problemTree.SelectItem(hit);
    ConduitAuditBase* problem = selectedProblem();
    if (!problem)
        return;
    std::optional<FixMenu> items = buildFixMenu(*problem);
    if (!items)
        return;
    // Kept in a member, since WindowProc compares a later menu message with it and reads the
    // picked text from it.
    fixMenu = std::make_unique<CMenu>();
    fixMenu->CreatePopupMenu();
    for (const FixMenuItem& i : items->items)
        if (i.separator)
            fixMenu->AppendMenu(MF_SEPARATOR);
        else
            fixMenu->AppendMenu(MF_STRING, static_cast<UINT_PTR>(i.id), i.text.c_str());
    // With this style a pick arrives as WM_MENUCOMMAND with the item's position; without it, as an
    // ordinary command with the item's id, which goes to OnCommand.
    if (items->notifyByPosition) {
        MENUINFO info;
        info.fMask = MIM_STYLE;
        info.dwStyle = MNS_NOTIFYBYPOS;
        fixMenu->SetMenuInfo(&info);
    }
    fixMenu->TrackPopupMenu(TPM_LEFTBUTTON, at.x, at.y, this);
}

// Applies a choice to the selected problem, handing on askFixValue as the way to ask for a value.
// False means that nothing was selected or the fix was not made, and then the lists stay as they
// are.
bool CPCalcAuditPage::fix(const FixChoice& choice) {
    ConduitAuditBase* problem = selectedProblem();
    if (!problem || !applyFix(*problem, choice, askFixValue))
        return false;
    // The rebuild replaced the trees and their dimensions: the route page's rows and results go with them.
    if (sheet)
        if (CPCalcRoutePage* route = sheet->routePage(); route && route->m_hWnd)
            route->refresh();
    fillLists();
    return true;
}

BOOL CPCalcAuditPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id >= 350 && id <= 352) {
        FixChoice choice;
        choice.pipeKind = id - 350;
        fix(choice);
        return TRUE;
    }
    if (setPreviewMode(preview, id))
        return TRUE;
    if (id == previewRepaint) {
        repaintPreview();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

BOOL CPCalcAuditPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr)
        return CPropertyPage::OnNotify(wParam, lParam, result);
    if (hdr->idFrom == static_cast<UINT_PTR>(problemListId) && hdr->code == LVN_ITEMCHANGED) {
        const auto* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // Only changes of state, such as selection, matter. Setting a timer with the same id
        // starts it over, so several quick changes lead to one highlight 100 ms after the last.
        if (!busy && (lv->uChanged & LVIF_STATE)) {
            timerSource = hdr->hwndFrom;
            SetTimer(highlightTimer, 100);
        }
        *result = 0;
        return TRUE;
    }
    if (hdr->idFrom == static_cast<UINT_PTR>(problemTreeId) && hdr->code == TVN_SELCHANGEDA) {
        if (!busy) {
            timerSource = hdr->hwndFrom;
            SetTimer(highlightTimer, 100);
        }
        *result = 0;
        return TRUE;
    }
    if (hdr->idFrom == static_cast<UINT_PTR>(problemTreeId) && hdr->code == NM_RCLICK) {
        showFixMenu();
        *result = 1;
        return TRUE;
    }
    return CPropertyPage::OnNotify(wParam, lParam, result);
}

void CPCalcAuditPage::OnSize(UINT, int cx, int cy) {
    resizeWnd::OnSize(this, cx, cy, true);
    widening.anchorsPlaced();
    if (busy || !problemTree.m_hWnd || problemTree.GetCount() == 0) {
        fitTexts();
        return;
    }
    // The entries wrapped again for the tree's new width, the selected problem kept.
    const std::uintptr_t selected = reinterpret_cast<std::uintptr_t>(selectedProblem());
    // Filling from scratch brings back the full texts that wrapping had cut into rows. It deletes
    // the tree items but not the problems, so the pointer still identifies the row afterwards.
    fillLists();
    for (HTREEITEM root = problemTree.GetRootItem(); selected && root;
         root = problemTree.GetNextSiblingItem(root))
        for (HTREEITEM child = problemTree.GetChildItem(root); child;
             child = problemTree.GetNextSiblingItem(child))
            if (problemTree.GetItemData(child) == selected) {
                const int wasBusy = busy;
                busy = 1;
                problemTree.SelectItem(child);
                busy = wasBusy;
                return;
            }
}

namespace {

// `text` in lines no wider than `first` (the first) and `next` (the others),
// split at blanks; a word wider than its line keeps a line of its own.
std::vector<std::string> wrapText(CDC& dc, const std::string& text, int first, int next) {
    // Starts with one empty line, so empty text gives one empty line and the first word is taken
    // without measuring. With room for aa bb but not for aa bb cc, the result is aa bb and cc.
    std::vector<std::string> lines(1);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(at, end - at);
        std::string& line = lines.back();
        const std::string longer = line.empty() ? word : line + " " + word;
        if (line.empty() || dc.GetTextExtent(longer.c_str()).cx <= (lines.size() == 1 ? first : next))
            line = longer;
        else
            lines.push_back(word);
        at = end + 1;
    }
    return lines;
}

} // namespace

void CPCalcAuditPage::wrapLongEntries() {
    if (!problemTree.m_hWnd)
        return;
    RECT client;
    problemTree.GetClientRect(&client);
    const int frame = (problemTree.GetStyle() & WS_BORDER) ? 2 * getSystemMetrics(SM_CXBORDER) : 0;
    // The scroll bar's width is taken off even when none is shown, because the added rows may
    // bring it up and narrow the tree.
    const int room =
        static_cast<int>(client.right - client.left) - frame - getSystemMetrics(SM_CXVSCROLL) - 4;
    CDC dc;
    dc.SelectObject(*problemTree.GetFont());
    for (HTREEITEM root = problemTree.GetRootItem(); root; root = problemTree.GetNextSiblingItem(root)) {
        RECT rootText;
        if (!problemTree.GetItemRect(root, &rootText, TRUE))
            continue;
        for (HTREEITEM child = problemTree.GetChildItem(root); child;
             child = problemTree.GetNextSiblingItem(child)) {
            RECT text;
            if (!problemTree.GetItemRect(child, &text, TRUE) || text.right <= room)
                continue;
            // A level further in: the rows below start one indent to the right.
            const int indent = static_cast<int>(text.left - rootText.left);
            // With room 300, a heading text at 20 and this one at 40, the first line gets 260 and
            // the others 240.
            const std::vector<std::string> lines =
                wrapText(dc, std::string(problemTree.GetItemText(child)), room - static_cast<int>(text.left),
                         room - static_cast<int>(text.left) - indent);
            if (lines.size() < 2)
                continue;
            problemTree.SetItemText(child, lines[0].c_str());
            for (size_t i = 1; i < lines.size(); ++i) {
                // No icon: the row goes on with the problem above it (-1 would ask the page for one).
                constexpr int noImage = -2;
                HTREEITEM more = problemTree.InsertItem(lines[i].c_str(), noImage, noImage, child);
                // The same pointer as the row above, so a click on a continuation row finds the
                // problem too.
                problemTree.SetItemData(more, problemTree.GetItemData(child));
            }
            problemTree.Expand(child, TVE_EXPAND);
        }
    }
}

void CPCalcAuditPage::fitTexts() {
    // An entry names the material and the diameter at its end: it is read whole or not at all.
    if (!problemTree.m_hWnd)
        return;
    // Tree and list are widened together, so the larger shortfall decides: 30 missing in the tree
    // and 12 in the list count as 30, on top of what left() returns.
    widening.apply(*this, {1155, problemTreeId, 1154, problemListId},
                   std::max(treeShortfall(problemTree), columnShortfall(problemList)) + widening.left(), {},
                   0);
    fitColumnsToContent(problemList, {1, 300});
}

void CPCalcAuditPage::OnGetMinMaxInfo(MINMAXINFO* info) {
    resizeWnd::OnGetMinMaxInfo(info);
}

void CPCalcAuditPage::OnTimer(UINT_PTR id) {
    if (id != highlightTimer)
        return CPropertyPage::OnTimer(id);
    refreshHighlight();
    // A Windows timer goes on firing until it is killed; this makes it run once for each
    // selection.
    KillTimer(highlightTimer);
}

BOOL CPCalcAuditPage::PreTranslateMessage(MSG* msg) {
    if (clearHighlightOnEscape(preview, msg)) {
        syncTree();
        return TRUE;
    }
    return CPropertyPage::PreTranslateMessage(msg);
}

LRESULT CPCalcAuditPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MENUCOMMAND: {
        // A label picked from the fix menu is its text; its last item asks for the value.
        const auto* menu = reinterpret_cast<const CMenu*>(lParam);
        if (menu && menu == fixMenu.get()) {
            const int position = static_cast<int>(wParam);
            FixChoice choice;
            // Positions count from 0. Of four entries, 0 to 2 pass on their text, cut at 127
            // characters, while 3, the last, leaves it empty, as does an entry without text.
            if (position + 1 < menu->GetMenuItemCount() && !menu->items()[position].text.empty())
                choice.text = menu->items()[position].text.substr(0, 127);
            fix(choice);
        }
        break;
    }
    case WM_CONTEXTMENU:
        if (showPreviewMenu(this, preview, reinterpret_cast<HWND>(wParam),
                            POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            return 0;
        break;
    case previewSelectionChanged:
        syncTree();
        return 0;
    case WM_SHOWWINDOW: {
        // Read again on each show, since the setting lives in calc and may have changed while this
        // page was hidden.
        settings.autoZoom = calc->previewSettings.autoZoom;
        const LRESULT r = CPropertyPage::WindowProc(message, wParam, lParam);
        // The preview is painted as the page opens, not first when a problem is picked.
        if (wParam) {
            repaintPreview();
            invalidateIfVisible(preview.m_hWnd);
        }
        return r;
    }
    case WM_DESTROY:
        // No highlight may run once the controls are gone.
        KillTimer(highlightTimer);
        break;
    default:
        break;
    }
    return CPropertyPage::WindowProc(message, wParam, lParam);
}

// ------------------------------------------------------------- fix dialog

CDlgFixParam::CDlgFixParam(const std::string& prompt) : CDialog(fixDialog, nullptr), prompt(prompt) {}

BOOL CDlgFixParam::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!caption.empty())
        SetWindowText(caption.c_str());
    SetDlgItemText(promptId, prompt.c_str());
    SetDlgItemText(valueId, value.c_str());
    return TRUE;
}

void CDlgFixParam::OnOK() {
    CString t;
    GetDlgItemText(valueId, t);
    const std::string typed = t;
    // 255 characters pass, 256 are refused. The member is set only further down, so a refused text
    // does not reach the caller.
    if (typed.size() > fixValueLimit) {
        // Refused before anything is changed; the dialog stays open.
        messageBox(moduleText(textFixValueTooLong), MB_OK | MB_ICONEXCLAMATION);
        if (CWnd* edit = GetDlgItem(valueId))
            edit->SetFocus();
        return;
    }
    value = typed;
    EndDialog(IDOK);
}

// The caller's value is written only on OK; a cancel returns false and leaves it untouched. An
// empty entry counts as an answer.
bool askFixValue(int promptTextId, std::string& value) {
    CDlgFixParam dialog(moduleText(promptTextId));
    if (dialog.DoModal() != IDOK)
        return false;
    value = dialog.value;
    return true;
}

} // namespace drenix
