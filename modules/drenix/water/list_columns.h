#pragma once
// Lists of the water sheet that show their content: each column as wide as
// its header and its widest cell, and a page's side lists widened into the
// preview beside them for what their columns lack (a size like "110x15.1",
// an audit entry with its material and diameter). The preview keeps at least
// half the width its template gives it, so a small sheet still shows it.
//
// Main thread, on the page's controls; widths in pixels of the page.

#include "platform/dialog/dialog.h"
#include "platform/dialog/treeview.h"

#include <initializer_list>
#include <vector>

namespace drenix {

// The width each column's content needs in the list's font: its header and
// its widest cell with the insets the list draws them with.
std::vector<int> columnContentWidths(const plat::CListCtrl& list);
// The room the list's columns have: its client width less its border and a
// vertical bar.
int columnRoom(const plat::CListCtrl& list);
// Each column its content's width, the room left over shared by `weights`;
// when the room is short of the content, the content's widths scaled to it.
void fitColumnsToContent(plat::CListCtrl& list, std::initializer_list<int> weights);
// How much wider the list must be for its columns' content (0 when none).
int columnShortfall(const plat::CListCtrl& list);
// How much wider the tree must be for its widest item's text (0 when none).
int treeShortfall(const plat::CTreeCtrl& tree);

// Widens a page's side column into its preview. The controls' rectangles are
// those the anchors gave (the widening of the last call taken back first).
class SideWidening {
  public:
    // `previewId`: the preview between the side columns; the widening keeps
    // it at least half its width now (the template's).
    void start(plat::CWnd& page, int previewId);
    // Widens the controls `leftIds` to the right by up to `leftNeed` and
    // `rightIds` to the left by up to `rightNeed`, the preview giving way.
    void apply(plat::CWnd& page, std::initializer_list<int> leftIds, int leftNeed,
               std::initializer_list<int> rightIds, int rightNeed);
    // The anchors have placed the controls again (the page's size changed).
    void anchorsPlaced() { left_ = right_ = 0; }
    int left() const { return left_; }
    int right() const { return right_; }

  private:
    int previewId_ = 0, previewMin_ = 0, left_ = 0, right_ = 0;
};

} // namespace drenix
