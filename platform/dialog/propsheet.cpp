/*
 * Implements a tab control as a window procedure with its state in a global map, and builds a
 * modal property sheet on top of it. A click or arrow key goes through pickTab, which asks the
 * parent and then tells it; the sheet answers in OnNotify by asking the active page and swapping
 * the page windows. DoModal measures the page templates, creates the tab control, the buttons and
 * the start page while the dialog is being made, then runs the message loop. Button commands
 * arrive in OnCommand. Tab index and page index are the same number throughout, and active_ is the
 * page shown, or -1 before the first one.
 */
#include "platform/dialog/propsheet.h"

#include "platform/text/ascii.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace plat {
namespace {

struct Tab {
    std::string text;
    LPARAM param = 0;
};
// The current index is -1 when no tab is current; inserting and deleting tabs must keep it
// pointing at the same tab.
struct TabState {
    std::vector<Tab> tabs;
    int cur = -1;
};

// Guards the map alone. The state inside an entry is changed without the lock, so a control
// belongs to one thread.
std::mutex gTabMutex;
std::map<HWND, std::shared_ptr<TabState>> gTabs;

// Returns a shared pointer so that a message being handled keeps its state alive even if a
// notification destroys the window and its map entry.
std::shared_ptr<TabState> tabState(HWND h) {
    std::lock_guard lock(gTabMutex);
    auto it = gTabs.find(h);
    return it == gTabs.end() ? nullptr : it->second;
}

constexpr int tabHeight = 21, tabPad = 12;

// Rectangles of the tabs, left to right along the top edge.
std::vector<RECT> tabRects(HWND h, const TabState& s) {
    CDC dc;
    dc.SelectObject(windowFont(h));
    std::vector<RECT> out;
    // Tabs adjoin without gaps: texts 30 and 40 pixels wide give tabs from 2 to 56 and from 56 to
    // 120. Painting, hit testing and TCM_GETITEMRECT share these rectangles.
    int x = 2;
    for (const Tab& t : s.tabs) {
        int w = dc.GetTextExtent(t.text).cx + 2 * tabPad;
        out.push_back(RECT{x, 2, x + w, 2 + tabHeight});
        x += w;
    }
    return out;
}

void paintTabs(HWND h, CDC& dc, const TabState& s) {
    RECT c = getClientRect(h);
    dc.SelectObject(windowFont(h));
    dc.FillSolidRect(c, GetSysColor(COLOR_BTNFACE));
    RECT body{c.left, c.top + 2 + tabHeight, c.right, c.bottom};
    dc.Draw3dRect(body, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    auto rects = tabRects(h, s);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    for (size_t i = 0; i < rects.size(); ++i) {
        RECT r = rects[i];
        bool current = static_cast<int>(i) == s.cur;
        // The current tab grows by two pixels to the left, top and right, and by one at the
        // bottom, where it covers the highlight line of the body at y = 23 and so looks joined to
        // it.
        if (current)
            r = RECT{r.left - 2, r.top - 2, r.right + 2, r.bottom + 1};
        dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
        dc.SelectObject(CPen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)));
        dc.MoveTo(r.left, r.bottom - 1);
        dc.LineTo(r.left, r.top);
        dc.LineTo(r.right - 1, r.top);
        // The shadow line continues from where the highlight lines ended, so the order of these
        // calls matters.
        dc.SelectObject(CPen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
        dc.LineTo(r.right - 1, r.bottom - (current ? 0 : 1));
        if (static_cast<DWORD>(getWindowLongPtr(h, GWL_STYLE)) & TCS_OWNERDRAWFIXED) {
            // The owner draws the inside of the tab, over the face it may repaint.
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_TAB;
            dis.CtlID = static_cast<UINT>(getWindowLongPtr(h, GWLP_ID));
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = current ? ODS_SELECTED : 0;
            dis.hwndItem = h;
            dis.hDC = &dc;
            dis.rcItem = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - (current ? 0 : 1)};
            if (HWND parent = getParent(h))
                sendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            // The owner drew with this same device context and may have changed its font and
            // background mode.
            dc.SelectObject(windowFont(h));
            dc.SetBkMode(TRANSPARENT);
        } else {
            RECT t = r;
            dc.DrawText(s.tabs[i].text, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        // Drawn last, so the owner's drawing cannot cover it.
        if (current && getFocus() == h)
            dc.DrawFocusRect(RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
    }
}

// Sends synchronously, so the header may live on the stack. Without a parent the answer is 0,
// which pickTab takes as consent.
LRESULT notifyParent(HWND h, int code) {
    NMHDR hdr;
    hdr.hwndFrom = h;
    hdr.idFrom = static_cast<UINT_PTR>(getWindowLongPtr(h, GWLP_ID));
    hdr.code = code;
    HWND parent = getParent(h);
    return parent ? sendMessage(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

// The user picks a tab: the parent may refuse the change.
void pickTab(HWND h, TabState& s, int index) {
    // The arrow keys rely on this range check: left of the first tab and right of the last one do
    // nothing, with no wrapping.
    if (index == s.cur || index < 0 || index >= static_cast<int>(s.tabs.size()))
        return;
    if (notifyParent(h, TCN_SELCHANGING))
        return;
    // Set before the second notification, because the parent reads the new index with GetCurSel
    // while handling it.
    s.cur = index;
    notifyParent(h, TCN_SELCHANGE);
}

LRESULT tabProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_CREATE) {
        std::lock_guard lock(gTabMutex);
        gTabs[h] = std::make_shared<TabState>();
        return 0;
    }
    // State exists from WM_CREATE to WM_NCDESTROY; messages outside that span get the default
    // handling.
    auto s = tabState(h);
    if (!s)
        return defWindowProc(h, msg, w, l);
    int count = static_cast<int>(s->tabs.size());
    switch (msg) {
    case TCM_GETITEMCOUNT:
        return count;
    case TCM_INSERTITEMA: {
        auto* item = reinterpret_cast<const TCITEM*>(l);
        // An index out of range is moved to the nearest end: with three tabs, 9 appends at 3 and
        // -1 inserts at 0.
        int index = std::clamp(static_cast<int>(w), 0, count);
        s->tabs.insert(s->tabs.begin() + index, Tab{item->mask & TCIF_TEXT ? item->text : std::string(),
                                                    item->mask & TCIF_PARAM ? item->lParam : 0});
        // With no current tab, the first one becomes current. Otherwise an insertion at or before
        // the current tab shifts the index: current 1, insertion at 0, current 2. The parent is
        // not notified.
        if (s->cur < 0)
            s->cur = 0;
        else if (s->cur >= index && count > 0)
            ++s->cur;
        return index;
    }
    case TCM_GETITEMA: {
        auto* item = reinterpret_cast<TCITEM*>(l);
        if (static_cast<int>(w) < 0 || static_cast<int>(w) >= count)
            return 0;
        // Both fields are filled whatever the mask says; a bad index returns earlier and leaves
        // the item untouched.
        item->text = s->tabs[w].text;
        item->lParam = s->tabs[w].param;
        return 1;
    }
    case TCM_DELETEITEM: {
        const int index = static_cast<int>(w);
        if (index < 0 || index >= count)
            return 0;
        s->tabs.erase(s->tabs.begin() + index);
        // The current tab stays current; deleting it leaves none, as on the platform.
        if (s->cur == index)
            s->cur = -1;
        else if (s->cur > index)
            --s->cur;
        return 1;
    }
    case TCM_DELETEALLITEMS:
        s->tabs.clear();
        s->cur = -1;
        return 1;
    case TCM_GETCURSEL:
        return s->cur;
    case TCM_SETCURSEL: {
        // Returns the previous index, which is also -1 when no tab was current, so -1 alone does
        // not prove a failure.
        int before = s->cur;
        if (static_cast<int>(w) < 0 || static_cast<int>(w) >= count)
            return -1;
        s->cur = static_cast<int>(w);
        return before;
    }
    case TCM_GETITEMRECT: {
        auto rects = tabRects(h, *s);
        if (static_cast<int>(w) < 0 || static_cast<int>(w) >= count)
            return 0;
        *reinterpret_cast<RECT*>(l) = rects[w];
        return 1;
    }
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        // The two directions are exact inverses. A display area of 300 by 200 grows to 304 by 227:
        // two pixels on the left, right and bottom, 25 at the top for the tab row.
        int top = 2 + tabHeight + 2;
        if (w)
            *r = RECT{r->left - 2, r->top - top, r->right + 2, r->bottom + 2};
        else
            *r = RECT{r->left + 2, r->top + top, r->right - 2, r->bottom - 2};
        return 0;
    }
    case WM_LBUTTONDOWN: {
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        // Right and bottom edges are exclusive, so a point on the border of two tabs belongs to
        // the right one. A click beside the tabs changes nothing.
        auto rects = tabRects(h, *s);
        for (int i = 0; i < count; ++i)
            if (p.x >= rects[i].left && p.x < rects[i].right && p.y >= rects[i].top &&
                p.y < rects[i].bottom) {
                pickTab(h, *s, i);
                break;
            }
        return 0;
    }
    case WM_KEYDOWN:
        if (w == VK_LEFT || w == VK_RIGHT)
            pickTab(h, *s, s->cur + (w == VK_RIGHT ? 1 : -1));
        return 0;
    case WM_GETDLGCODE:
        // Asks the dialog manager to leave the arrow keys to this control; otherwise they would
        // move the focus.
        return DLGC_WANTARROWS;
    case WM_PAINT:
        if (CDC* dc = currentPaintDC())
            paintTabs(h, *dc, *s);
        return 0;
    case WM_NCDESTROY: {
        std::lock_guard lock(gTabMutex);
        gTabs.erase(h);
        return 0;
    }
    default:
        return defWindowProc(h, msg, w, l);
    }
}

// Button row: width and height in pixels, gap between buttons and to the edges.
constexpr int buttonWidth = 75, buttonHeight = 23, gap = 7;

} // namespace

// May be called repeatedly; both Create and DoModal call it, so neither depends on earlier setup.
void registerTabControlClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerControlClasses();
        registerClass(WNDCLASS{"SysTabControl32", tabProc, 0});
    });
}

// --- CTabCtrl -----------------------------------------------------------------------

CTabCtrl::~CTabCtrl() = default;

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    registerTabControlClass();
    return CWnd::Create("SysTabControl32", "", style, rect, parent, id);
}

// Returns the index the tab really got, which differs from the argument when that was out of
// range.
int CTabCtrl::InsertItem(int index, const char* text, LPARAM param) {
    TCITEM item;
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.text = text ? text : "";
    item.lParam = param;
    return static_cast<int>(
        SendMessage(TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

BOOL CTabCtrl::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM)
        return FALSE;
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    if (result)
        *result = TRUE;
    return TRUE;
}

// A bad index gives an empty text, since the message then leaves the item as constructed.
CString CTabCtrl::GetItemText(int index) const {
    TCITEM item;
    item.mask = TCIF_TEXT;
    SendMessage(TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return item.text;
}

// --- CPropertyPage --------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId), captionId_(captionId) {}

CPropertyPage::~CPropertyPage() = default;

BOOL CPropertyPage::OnSetActive() {
    return TRUE;
}

// Moves the control values into the page's members; a failed validation returns FALSE and thereby
// keeps the page active.
BOOL CPropertyPage::OnKillActive() {
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}

BOOL CPropertyPage::OnQueryCancel() {
    return TRUE;
}

// Clears the modified mark and closes nothing: ending the dialog is left to the sheet.
void CPropertyPage::OnOK() {
    modified_ = false;
}

void CPropertyPage::OnCancel() {}

// Empty when there is neither a caption string nor a loadable template.
CString CPropertyPage::tabText() const {
    if (captionId_)
        return AfxLoadString(captionId_);
    auto t = loadDialogTemplate(AfxGetResourceHandle(), templateId_);
    return t ? t->caption : CString();
}

BOOL CPropertyPage::PreTranslateMessage(MSG*) {
    return FALSE;
}

// --- CPropertySheet -------------------------------------------------------------------

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage)
    : m_pParentWnd(parent), caption_(AfxLoadString(captionId)) {
    m_psh.nStartPage = selectPage;
}

CPropertySheet::CPropertySheet(const char* caption, CWnd* parent, UINT selectPage)
    : m_pParentWnd(parent), caption_(caption ? caption : "") {
    m_psh.nStartPage = selectPage;
}

CPropertySheet::~CPropertySheet() = default;

// Stores the pointer without taking ownership, so the page must be non-null and outlive the
// sheet's use of it. Tabs are made in DoModal; a page added while the sheet is shown gets none.
void CPropertySheet::AddPage(CPropertyPage* page) {
    page->sheet_ = this;
    pages_.push_back(page);
}

// Callers count on null for an index out of range, above all for active_ while it is -1.
CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[index] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    if (m_hWnd)
        return GetPage(active_);
    return GetPage(static_cast<int>(m_psh.nStartPage));
}

int CPropertySheet::GetActiveIndex() const {
    return m_hWnd ? active_ : static_cast<int>(m_psh.nStartPage);
}

BOOL CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount())
        return FALSE;
    if (!m_hWnd) {
        m_psh.nStartPage = static_cast<UINT>(index);
        return TRUE;
    }
    if (index == active_)
        return TRUE;
    // Asked here because showPage moves the tab with SetCurSel, which sends no notification and so
    // would not ask the page.
    if (CPropertyPage* page = GetPage(active_); page && page->m_hWnd && !page->OnKillActive())
        return FALSE;
    return showPage(index) ? TRUE : FALSE;
}

void CPropertySheet::SetIcon(const CBitmap* icon, BOOL big) {
    auto& slot = big ? bigIcon_ : smallIcon_;
    // An empty or null icon clears the slot, and so does a failed copy.
    slot.reset();
    if (icon && !icon->isNull()) {
        slot = std::make_unique<CBitmap>();
        if (!slot->CopyFrom(*icon))
            slot.reset();
    }
}

const CBitmap* CPropertySheet::GetIcon(BOOL big) const {
    return big ? bigIcon_.get() : smallIcon_.get();
}

// Takes the tab control's window rectangle through the sheet's client coordinates to the display
// area, so the control must already have its final size.
RECT CPropertySheet::pageRect() const {
    RECT r;
    tab_.GetWindowRect(&r);
    ScreenToClient(&r);
    tab_.AdjustRect(FALSE, &r);
    return r;
}

// Creates a page's window on first use; later calls find it and return at once.
bool CPropertySheet::createPage(int index) {
    CPropertyPage* page = pages_[index];
    if (page->m_hWnd)
        return true;
    auto t = loadDialogTemplate(AfxGetResourceHandle(), page->GetTemplateId());
    if (!t) {
        std::fprintf(stderr, "property sheet: page template %u not found\n", page->GetTemplateId());
        return false;
    }
    // Of the template's style just the font and 3D bits survive: a page must be a child without a
    // frame of its own, and without WS_VISIBLE it stays hidden until showPage shows it.
    t->style = WS_CHILD | WS_TABSTOP | (t->style & (DS_SETFONT | DS_3DLOOK));
    t->x = t->y = 0;
    HWND h = createDialogIndirect(*t, m_hWnd, nullptr, 0, page->GetTemplateId(),
                                  [page](HWND w) { page->SubclassWindow(w); });
    if (!h)
        return false;
    RECT r = pageRect();
    page->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return true;
}

bool CPropertySheet::showPage(int index) {
    // Created first, so that a failure leaves the old page visible and active_ unchanged.
    if (!createPage(index))
        return false;
    // The index comparison matters when okPressed shows a refusing page that is already active: it
    // must not be hidden.
    if (CPropertyPage* old = GetPage(active_); old && old->m_hWnd && active_ != index)
        old->ShowWindow(SW_HIDE);
    active_ = index;
    tab_.SetCurSel(index);
    CPropertyPage* page = pages_[index];
    page->ShowWindow(SW_SHOW);
    page->OnSetActive();
    return true;
}

BOOL CPropertySheet::OnInitDialog() {
    return TRUE;
}

INT_PTR CPropertySheet::DoModal() {
    if (pages_.empty())
        return -1;
    // Every page's template gives its size; the display area holds the largest.
    pageSize_ = SIZE{0, 0};
    std::vector<std::string> tabs;
    for (CPropertyPage* page : pages_) {
        auto t = loadDialogTemplate(AfxGetResourceHandle(), page->GetTemplateId());
        if (!t) {
            std::fprintf(stderr, "property sheet: page template %u not found\n", page->GetTemplateId());
            return -1;
        }
        // Converts dialog units to pixels. Pages of 300 by 150 and 200 by 200 pixels give a
        // display area of 300 by 200.
        RECT r = mapDialogRect(*t, RECT{0, 0, t->cx, t->cy});
        pageSize_.cx = std::max<int>(pageSize_.cx, r.right);
        pageSize_.cy = std::max<int>(pageSize_.cy, r.bottom);
        tabs.push_back(page->tabText());
    }
    registerTabControlClass();
    DialogTemplate sheet;
    sheet.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    sheet.caption = caption_;
    // Sized in pixels once created; the template only has to exist.
    sheet.cx = sheet.cy = 10;
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : (AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : 0);
    // Pages have no window yet on a new run, and -1 keeps showPage from looking for an old page to
    // hide.
    active_ = -1;
    // With three pages, a start page of 7 becomes 2. The empty case returned above, so the upper
    // bound is at least 0.
    const int start = std::clamp(static_cast<int>(m_psh.nStartPage), 0, GetPageCount() - 1);
    // The callback uses local variables by reference, which works because it runs inside this
    // call.
    HWND h = createDialogIndirect(sheet, owner, nullptr, 0, 0, [this, &tabs, start](HWND w) {
        SubclassWindow(w);
        // The tab control and the buttons come before WM_INITDIALOG, as the
        // framework's sheet makes them before the derived class sees it.
        RECT tabRect{gap, gap, 0, 0};
        RECT display{0, 0, pageSize_.cx, pageSize_.cy};
        registerTabControlClass();
        // Created at a dummy size, since AdjustRect is a message and needs the window to exist.
        tab_.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, RECT{0, 0, 10, 10}, this,
                    AFX_IDC_TAB_CONTROL);
        // For a 300 by 200 display area the control becomes 304 by 227 and lies at 7, 7, 311, 234.
        tab_.AdjustRect(TRUE, &display);
        tabRect.right = gap + (display.right - display.left);
        tabRect.bottom = gap + (display.bottom - display.top);
        tab_.MoveWindow(tabRect);
        // Inserted in page order, which makes a tab's index its page's index; OnNotify depends on
        // that.
        for (size_t i = 0; i < tabs.size(); ++i)
            tab_.InsertItem(static_cast<int>(i), tabs[i].c_str(), static_cast<LPARAM>(i));
        struct ButtonDef {
            UINT id;
            const char* text;
            bool shown;
        };
        const ButtonDef buttons[] = {{IDOK, "OK", true},
                                     {IDCANCEL, "Storno", true},
                                     {ID_APPLY_NOW, "Použít", !(m_psh.dwFlags & PSH_NOAPPLYNOW)},
                                     {IDHELP, "Nápověda", (m_psh.dwFlags & PSH_HASHELP) != 0}};
        int shown = 0;
        for (const ButtonDef& b : buttons)
            shown += b.shown ? 1 : 0;
        // Continuing the example, the client area is 318 by 271. Three buttons start at x = 74,
        // 155 and 236, and the last ends at 311, flush with the tab control.
        int width = tabRect.right + gap, height = tabRect.bottom + gap + buttonHeight + gap;
        int x = width - gap - shown * buttonWidth - (shown - 1) * 6;
        for (const ButtonDef& b : buttons) {
            if (!b.shown)
                continue;
            HWND button = createWindowEx(0, "Button", b.text,
                                         WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                                             (b.id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                                         x, tabRect.bottom + gap, buttonWidth, buttonHeight, w, b.id);
            setWindowFont(button, windowFont(w));
            x += buttonWidth + 6;
        }
        RECT frame = windowRectOnScreen(w);
        RECT client = getClientRect(w);
        // The border and caption take this much beyond the client area; without it the buttons
        // would be cut off.
        int extraX = (frame.right - frame.left) - client.right,
            extraY = (frame.bottom - frame.top) - client.bottom;
        // Moves by half the new client size, so the sheet spreads around the point where the small
        // window had its corner.
        moveWindow(w, frame.left - width / 2, frame.top - height / 2, width + extraX, height + extraY);
        // Comes after the final layout, because the page is placed by the tab control's rectangle.
        showPage(start);
    });
    if (!h)
        return -1;
    // Each message passes through PreTranslateMessage of the window tree first, where the sheet
    // handles dialog keys.
    return runModalLoop(h, [this](MSG& msg) { return WalkPreTranslateTree(m_hWnd, &msg) != 0; });
}

void CPropertySheet::EndDialog(int result) {
    endDialog(m_hWnd, result);
}

BOOL CPropertySheet::PressButton(int button) {
    UINT id = 0;
    if (button == PSBTN_OK)
        id = IDOK;
    else if (button == PSBTN_CANCEL)
        id = IDCANCEL;
    else if (button == PSBTN_HELP)
        id = IDHELP;
    if (!id || !m_hWnd)
        return FALSE;
    // Goes the same way as a click, so pages may still refuse. TRUE means that the command was
    // sent, not that the sheet closed.
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), BN_CLICKED),
                static_cast<LPARAM>(getDlgItem(m_hWnd, static_cast<int>(id))));
    return TRUE;
}

// Serves both OK and Apply. It stops at the first refusal: if page 1 of 0 to 2 refuses, page 0 is
// already applied, page 1 is shown and page 2 is not asked.
bool CPropertySheet::okPressed() {
    if (CPropertyPage* page = GetPage(active_); page && page->m_hWnd && !page->OnKillActive())
        return false;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* page = pages_[i];
        // A page never shown has no window and no edits to apply.
        if (!page->m_hWnd)
            continue;
        if (!page->OnApply()) {
            showPage(i);
            return false;
        }
    }
    return true;
}

void CPropertySheet::cancelPressed() {
    // Just the active page can refuse; the others are told once the decision is made.
    if (CPropertyPage* page = GetPage(active_); page && page->m_hWnd && !page->OnQueryCancel())
        return;
    for (CPropertyPage* page : pages_)
        if (page->m_hWnd)
            page->OnCancel();
    EndDialog(IDCANCEL);
}

LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(GetIcon(wParam != 0));
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The base class goes first, so a handler it finds for a button's command replaces the
    // handling below.
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code != BN_CLICKED)
        return FALSE;
    switch (id) {
    case IDOK:
        if (okPressed())
            EndDialog(IDOK);
        return TRUE;
    case IDCANCEL:
        cancelPressed();
        return TRUE;
    case ID_APPLY_NOW:
        // The result is dropped because Apply leaves the sheet open either way.
        okPressed();
        return TRUE;
    case IDHELP:
        if (CPropertyPage* page = GetPage(active_); page && page->m_hWnd)
            page->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(ID_HELP), BN_CLICKED), 0);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // Notifications from other controls fall through to the base class.
    if (hdr && hdr->hwndFrom == tab_.m_hWnd) {
        if (hdr->code == TCN_SELCHANGING) {
            CPropertyPage* page = GetPage(active_);
            *result = page && page->m_hWnd && !page->OnKillActive() ? TRUE : FALSE;
            return TRUE;
        }
        if (hdr->code == TCN_SELCHANGE) {
            // The control already has the new index while active_ still names the old page, which
            // is how showPage knows what to hide.
            showPage(tab_.GetCurSel());
            *result = 0;
            return TRUE;
        }
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
    return isDialogMessage(m_hWnd, *msg) ? TRUE : FALSE;
}

void CPropertySheet::OnPaint() {
    Default();
}

} // namespace plat
