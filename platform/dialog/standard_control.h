#pragma once
// What the standard control classes (controls.cpp and one file a class:
// button_control.cpp, edit_control.cpp, combo_control.cpp, listbox_control.cpp,
// listview_control.cpp, static_control.cpp) share: the state each keeps beside
// its window, the handling every class falls back to, and their painters.
// Internal to the platform library (hidden).

#include "platform/dialog/control_states.h"
#include "platform/dialog/controls.h"
#include "platform/dialog/scrollbar.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat::stdctl {

struct Item {
    std::string text;
    std::uintptr_t data = 0;
};
struct Column {
    std::string text;
    int width = 0, fmt = 0;
};
struct Row {
    std::vector<std::string> cells;
    LPARAM param = 0;
    UINT state = 0;
};

// Everything a standard control keeps beside its window.
struct State {
    std::string cls; // lower-case class name
    bool hasFont = false;
    CFont font;
    // Buttons.
    int check = BST_UNCHECKED;
    bool pushed = false;
    // Edits and the edit field of combo boxes.
    int selStart = 0, selEnd = 0, limit = 0;
    bool modified = false;
    std::uint32_t eventMask = 0;
    // Combo and list boxes.
    std::vector<Item> items;
    int cur = -1, caret = -1, top = 0;
    // Rows scrolled sideways (pixels), a list box's row width (LB_SETHORIZONTALEXTENT) and a scroll
    // bar's thumb being dragged (where the pointer grabbed it).
    int left = 0, horizontalExtent = 0;
    bool dragging = false, dragVertical = true;
    int dragGrab = 0;
    bool dropped = false;
    int droppedWidth = 0;
    int minVisible = 30; // rows a dropped list shows before it scrolls (CB_SETMINVISIBLE)
    // List controls.
    std::vector<Column> columns;
    std::vector<Row> rows;
    HWND header = 0;
    std::uint32_t listExStyle = 0;
    HWND labelEditor = 0;
    int labelRow = -1;
    bool labelEnding = false;
    // Tool tips.
    std::vector<TOOLINFO> tools;
    bool active = false;
    // Statics and buttons that show an image (STM_SETIMAGE, BM_SETIMAGE).
    std::unique_ptr<CBitmap> image;
    // Dialogs.
    int defId = 0; // 0: the template's default push button, else IDOK
};

// The state of a standard control's window; null for a window without one.
std::shared_ptr<State> stateOf(HWND h);
std::uint32_t styleOf(HWND h);
int idOf(HWND h);
// WM_COMMAND with a notification code to the parent.
void notifyCommand(HWND h, int code);
// WM_NOTIFY to the parent, the header's window and id filled in.
LRESULT notify(HWND h, NMHDR& hdr);
// The height of a line of the window's font.
int textHeight(HWND h);
// What every standard class does with the messages it does not handle itself
// (text, font, context menu, painting, the state's end).
LRESULT commonProc(HWND h, State* s, UINT msg, WPARAM w, LPARAM l);

// Text editing shared by edits and combo boxes (edit_control.cpp).
// The lines of a multi-line edit's text: start and length of each (a line
// ends at CR LF, CR or LF; an empty text has one empty line).
std::vector<std::pair<int, int>> editLines(std::string_view text);
// Replaces the selection by `insert` as the user would, with the class's notifications.
void editReplace(HWND h, State& s, std::string_view insert);
bool editChar(HWND h, State& s, unsigned char ch);
bool editKey(HWND h, State& s, UINT vk);

// List items shared by combo and list boxes (listbox_control.cpp).
int insertItem(State& s, int index, std::string text, bool sorted);
int deleteItem(State& s, int index);
int findItem(const State& s, int after, const char* text, bool exact);
// Copies a text with its terminating zero into the caller's buffer (if any); its length.
LRESULT copyText(const std::string& text, LPARAM buffer);

// STM_SETIMAGE and BM_SETIMAGE: a copy of the caller's bitmap replaces the one shown.
LRESULT setImage(State& s, WPARAM kind, LPARAM l);
LRESULT getImage(const State& s, WPARAM kind);

// The class procedures.
LRESULT buttonProc(HWND h, UINT msg, WPARAM w, LPARAM l);
LRESULT editProc(HWND h, UINT msg, WPARAM w, LPARAM l);
LRESULT comboProc(HWND h, UINT msg, WPARAM w, LPARAM l);
LRESULT listBoxProc(HWND h, UINT msg, WPARAM w, LPARAM l);
LRESULT listViewProc(HWND h, UINT msg, WPARAM w, LPARAM l);
LRESULT headerProc(HWND h, UINT msg, WPARAM w, LPARAM l);
LRESULT staticProc(HWND h, UINT msg, WPARAM w, LPARAM l);

// The rows of a list box, a list control or a dropped list in their box, with the scroll bars
// (scrollbar.h): the vertical one counts rows, the horizontal one pixels. `area` lies inside the
// border; a header of `headerHeight` takes the top of the view, the bars run beside it.
struct RowView {
    ScrollLayout bars;
    RECT rows{}; // where the rows show
    int rowHeight = 1, count = 0, pageRows = 1, contentWidth = 0;
    ScrollRange vertical(const State& s) const { return {count, pageRows, s.top}; }
    ScrollRange horizontal(const State& s) const {
        return {contentWidth, bars.view.right - bars.view.left, s.left};
    }
};
RowView rowView(RECT area, int headerHeight, int rowHeight, int count, int contentWidth, bool verticalBar,
                bool horizontalBar);
// Keeps the first row and the sideways offset inside their ranges.
void clampRows(State& s, const RowView& v);
// WM_VSCROLL / WM_HSCROLL.
void scrollRows(State& s, const RowView& v, bool vertical, UINT code, int thumbPos);
// The wheel: three rows a notch, as the platform's default, sent to the control as WM_VSCROLL.
void wheelRows(HWND h, State& s, const RowView& v, WPARAM w);
// The first row shown changes just enough to show the row.
void showRow(State& s, const RowView& v, int row);
// A left press on a bar (arrows a line, track a page, the thumb starts a drag with the pointer
// captured); false when the point lies on no bar. The scrolling reaches the control as WM_VSCROLL or
// WM_HSCROLL (then SB_ENDSCROLL), as the platform's bars send it.
bool pressRowBars(HWND h, State& s, const RowView& v, POINT p);
// The pointer moves (SB_THUMBTRACK) or lets go (SB_THUMBPOSITION, SB_ENDSCROLL): true when a thumb
// drag took it.
bool dragRowBars(HWND h, State& s, const RowView& v, UINT msg, POINT p);
// The row a navigation key moves the selection to (Up, Down, PgUp, PgDn, Home, End), from `cur`
// (-1: none); -1 for other keys or no rows.
int rowForKey(const RowView& v, int cur, UINT vk);
void paintRowBars(CDC& dc, const State& s, const RowView& v);
// A list box's or a dropped list's rows (the selected one highlighted) and bars.
void paintRows(CDC& dc, State& s, const RowView& v);
// A list control's rows in its report view (listview_control.cpp).
RowView listViewRows(HWND h, const State& s);
RECT listViewRowsRect(HWND h);

// Painting: the classic sunken frame, an owner-drawn control's request to its
// parent (WM_DRAWITEM), and each class's painter (the DC has the window's font).
void sunkenFrame(CDC& dc, RECT r);
void askOwnerToDraw(HWND h, CDC& dc, UINT type, UINT state);
// One line of an edit's or a combo box's text.
void paintEditText(HWND h, CDC& dc, RECT r, const std::string& text);
void paintButton(HWND h, CDC& dc, State& s);
void paintEdit(HWND h, CDC& dc);
void paintCombo(HWND h, CDC& dc, State& s);
// A combo box's dropped list: its box on the screen while it is dropped, and the list painted into a DC
// whose origin is the box's top-left. It lies over whatever is below the combo box, inside the window
// or not, so a window's picture paints it last (paintWindowToBitmap).
std::optional<RECT> droppedListRect(HWND h);
void paintDroppedList(HWND h, CDC& dc);
void paintListBox(HWND h, CDC& dc, State& s);
void paintListView(HWND h, CDC& dc, State& s);
void paintStatic(HWND h, CDC& dc, const State* s);

// Frame and caption of a top-level window, from its style (window_geometry.cpp).
RECT nonClient(HWND h);

} // namespace plat::stdctl
