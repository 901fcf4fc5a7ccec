/*
 * Measures the text of list and tree controls in pixels, shares a list's room among its columns,
 * and widens side controls into the preview between them. A shortfall is the measured need less
 * the room, never below zero, and is in the same pixels that the widening takes as its needs. The
 * widening remembers what it last applied, so a later call can take that back before it measures
 * the preview again. It has to be started on a page before it does anything.
 */
#include "modules/drenix/water/list_columns.h"

#include "platform/gdi/gdi.h"
#include "platform/window/metrics.h"
#include "platform/window/window.h"

#include <algorithm>
#include <numeric>

namespace drenix {

using namespace plat;

namespace {

// The list draws a cell's text 4 pixels in and stops 2 short of its right edge.
constexpr int cellInsets = 6 + 2;

int textWidth(CDC& dc, const char* text) {
    return static_cast<int>(dc.GetTextExtent(text).cx);
}

// A missing control gives an all-zero rectangle, which callers see as zero width.
RECT childRect(CWnd& page, int id) {
    // A child's window rectangle is kept in its parent's client coordinates.
    RECT r{};
    if (CWnd* c = page.GetDlgItem(id))
        getWindowRect(c->m_hWnd, r);
    return r;
}

// Both shifts are signed, positive to the right, and the width follows from them: edges 100 and
// 300 with shifts 20 and -30 become 120 and 270.
void moveEdges(CWnd& page, int id, int dLeft, int dRight) {
    CWnd* c = page.GetDlgItem(id);
    if (!c || (!dLeft && !dRight))
        return;
    const RECT r = childRect(page, id);
    c->MoveWindow(r.left + dLeft, r.top, r.right - r.left - dLeft + dRight, r.bottom - r.top, TRUE);
}

int frameWidth(const CWnd& control) {
    return (control.GetStyle() & WS_BORDER) ? 2 * getSystemMetrics(SM_CXBORDER) : 0;
}

} // namespace

std::vector<int> columnContentWidths(const CListCtrl& list) {
    std::vector<int> widths;
    if (!list.m_hWnd)
        return widths;
    CDC dc;
    if (const CFont* font = list.GetFont())
        dc.SelectObject(*font);
    // The column count isn't asked for: the first index the list has no column for ends the loop.
    for (int column = 0;; ++column) {
        LVCOLUMN c;
        c.mask = LVCF_TEXT;
        if (!list.GetColumn(column, &c))
            break;
        int widest = textWidth(dc, c.text.c_str());
        for (int row = 0; row < list.GetItemCount(); ++row)
            widest = std::max(widest, textWidth(dc, std::string(list.GetItemText(row, column)).c_str()));
        widths.push_back(widest + cellInsets);
    }
    return widths;
}

int columnRoom(const CListCtrl& list) {
    RECT r;
    list.GetClientRect(&r);
    return static_cast<int>(r.right - r.left) - frameWidth(list) - getSystemMetrics(SM_CXVSCROLL);
}

void fitColumnsToContent(CListCtrl& list, std::initializer_list<int> weights) {
    const std::vector<int> content = columnContentWidths(list);
    const int room = list.m_hWnd ? columnRoom(list) : 0;
    const int need = std::accumulate(content.begin(), content.end(), 0);
    const int total = std::accumulate(weights.begin(), weights.end(), 0);
    // Equal sizes also keep the index into `content` in range below; on a mismatch the columns
    // stay as they are.
    if (room <= 0 || need <= 0 || total <= 0 || content.size() != weights.size())
        return;
    int column = 0;
    for (int w : weights) {
        const int c = content[static_cast<size_t>(column)];
        // Contents 50 and 30 with weights 1 and 3 become 55 and 45 in a room of 100, but 25 and 15
        // in a room of 40. Division drops fractions, so a few pixels may stay unused.
        list.SetColumnWidth(column++, need <= room ? c + (room - need) * w / total : c * room / need);
    }
}

int columnShortfall(const CListCtrl& list) {
    const std::vector<int> content = columnContentWidths(list);
    return list.m_hWnd ? std::max(0, std::accumulate(content.begin(), content.end(), 0) - columnRoom(list))
                       : 0;
}

int treeShortfall(const CTreeCtrl& tree) {
    if (!tree.m_hWnd)
        return 0;
    RECT client;
    tree.GetClientRect(&client);
    int widest = 0;
    // Every item, depth first: a collapsed one's text counts once it is shown.
    std::vector<HTREEITEM> left;
    for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i))
        left.push_back(i);
    while (!left.empty()) {
        // The order of the visit doesn't matter, as only the maximum is kept.
        HTREEITEM item = left.back();
        left.pop_back();
        RECT r;
        // The right edge is compared, not the text's width, so the item's indentation counts too.
        if (tree.GetItemRect(item, &r, TRUE))
            widest = std::max<int>(widest, r.right + 4);
        for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c))
            left.push_back(c);
    }
    const int room =
        static_cast<int>(client.right - client.left) - frameWidth(tree) - getSystemMetrics(SM_CXVSCROLL);
    return std::max(0, widest - room);
}

void SideWidening::start(CWnd& page, int previewId) {
    previewId_ = previewId;
    const RECT p = childRect(page, previewId);
    previewMin_ = (p.right - p.left) / 2;
    // Zero widening means the present rectangles are taken as the unwidened ones.
    left_ = right_ = 0;
}

void SideWidening::apply(CWnd& page, std::initializer_list<int> leftIds, int leftNeed,
                         std::initializer_list<int> rightIds, int rightNeed) {
    if (!previewId_)
        return;
    // Back to the anchors' rectangles, then the widening the preview can spare.
    for (int id : leftIds)
        moveEdges(page, id, 0, -left_);
    for (int id : rightIds)
        moveEdges(page, id, right_, 0);
    moveEdges(page, previewId_, -left_, right_);
    const RECT p = childRect(page, previewId_);
    const int spare = std::max(0, static_cast<int>(p.right - p.left) - previewMin_);
    // The left side is served first: a preview of 200 with a minimum of 100 and needs of 70 and 50
    // gives 70 left and 30 right. `spare` is kept from going negative because `std::clamp` needs
    // ordered bounds.
    left_ = std::clamp(leftNeed, 0, spare);
    right_ = std::clamp(rightNeed, 0, spare - left_);
    for (int id : leftIds)
        moveEdges(page, id, 0, left_);
    for (int id : rightIds)
        moveEdges(page, id, -right_, 0);
    moveEdges(page, previewId_, left_, -right_);
}

} // namespace drenix
