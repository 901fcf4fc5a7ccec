#pragma once
// The steel-profile browser's rules that need no window, kept apart so that
// each can be checked by itself: how the right-hand column shares its
// height when panes are shown or hidden, the history rebuilt in the order of
// the history box, the insertion-point buttons a view allows, the details
// pane's three lines, the outline the option form draws around its
// insertion-point buttons, the form's tool tips and its length check.
// Everything runs on the browser's thread.

#include "modules/ts2d270/profiles/profile_document.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// The sizes of the browser's panes (pixels: the tree's width, the heights of
// the others) and which of the optional panes are shown.
struct PaneSizes {
    int tree = 0, list = 0, preview = 0, details = 0, form = 0;
    bool listShown = true, previewShown = true, detailsShown = false;
    bool operator==(const PaneSizes&) const = default;
};

// Shows or hides one optional pane (at most one toggle is set) giving its
// height to, or taking it from, its neighbours; or, `initial`, the first
// distribution: the form at its natural size `form`, the rest about 2 : 2 : 1
// among list, preview and details, the tree beside the form. `height` and
// `width` are the client size of the frame's root pane. The splitter bars
// take 8 pixels with the list hidden, 15 with it shown, and 7 more for each
// of the preview and the details pane that is shown.
void computePaneSizes(PaneSizes& s, bool toggleList, bool togglePreview, bool toggleDetails, bool initial,
                      int height, int width, plat::SIZE form);

// The history in the order of the history box: `positions` are the boxes'
// item codes (positions in `history`) from the top; a position beyond the
// history is ignored.
std::vector<TsSDocument::HistoryEntry>
historyInBoxOrder(const std::vector<TsSDocument::HistoryEntry>& history, const std::vector<int>& positions);

// The insertion points 0 to 8 (row by row from the top left) whose buttons a
// view allows: all for the cross-section (0), else the edge the view is seen
// from: the right column (1), the top row (2), the left column (3), the
// bottom row (4).
std::array<bool, 9> insertPointsAllowed(int viewId);
// The point moved onto an allowed button of its row or column; 9 (the
// section's origin) and points of the cross-section stay.
int remapInsertPoint(int viewId, int point);

// The details pane's text: the designation, the size and the thickness of
// the current item under their labels, "\r\n" between the lines; empty
// without a current item.
std::string detailsText(TsSDocument& doc);

// The closed polylines of the family's shape that the form draws around its
// insertion-point buttons: `buttons` are the rectangles of the buttons 216 to
// 224 in the form's client coordinates, each edge pushed out by the pen
// width `w`. The last point of each polyline repeats its first.
std::vector<std::vector<plat::POINT>> formOutline(int family, const std::array<plat::RECT, 9>& buttons,
                                                  int w);

// The form's controls and the tool tip each shows (a text of the resource module).
enum : int {
    idPointFirst = 216, // 216 to 224: the insertion points 0 to 8
    idPointOrigin = 225,
    idAxisModeFirst = 226, // 226 to 228: axis mode 0 to 2
    idLength = 229,
    idLengthFixed = 233,
    idLengthByPoints = 234,
    idAxesHorizontal = 236,
    idAxesVertical = 237,
};
// The text id of a control's tool tip; 0 for a control that has none.
int formToolTipId(int controlId);

// The length typed into the form, read as a leading number: above 0, else nothing.
std::optional<double> readFormLength(const std::string& text);
