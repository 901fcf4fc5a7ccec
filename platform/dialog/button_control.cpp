// The "Button" class: push buttons, check boxes, radio buttons, group boxes.
#include "platform/dialog/standard_control.h"

#include "platform/text/ascii.h"

#include <algorithm>

namespace plat::stdctl {

namespace {

// Updates the check mark of the automatic types and then tells the parent. The other types leave
// s.check alone, so there the parent sets the mark itself with BM_SETCHECK. Mouse release, the
// space key and BM_CLICK all end here.
void buttonClick(HWND h, State& s) {
    std::uint32_t type = styleOf(h) & BS_TYPEMASK;
    // An indeterminate box becomes checked here, since just BST_CHECKED turns into BST_UNCHECKED.
    // The three-state type cycles 0, 1, 2 and back to 0.
    if (type == BS_AUTOCHECKBOX)
        s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    else if (type == BS_AUTO3STATE)
        s.check = (s.check + 1) % 3;
    else if (type == BS_AUTORADIOBUTTON) {
        // Clear the other automatic radio buttons of the group.
        HWND parent = getParent(h);
        auto siblings = getChildWindows(parent);
        auto me = std::find(siblings.begin(), siblings.end(), h);
        // A group runs from a control with WS_GROUP up to the next one that has it. With siblings
        // A(group), B, C, D(group) and a click on C, the walk back stops at A and the loop below
        // covers A, B and C.
        auto first = me;
        while (first != siblings.begin() && !(styleOf(*first) & WS_GROUP))
            --first;
        for (auto it = first; it != siblings.end(); ++it) {
            // The first control normally carries WS_GROUP itself, so it must be exempt or the loop
            // would end before it began.
            if (it != first && (styleOf(*it) & WS_GROUP))
                break;
            // The class is checked before the type because the low style bits mean something else
            // in other window classes. BM_SETCHECK sends no BN_CLICKED, so the parent hears about
            // the clicked button alone.
            if (*it != h && text::asciiLower(getClassName(*it)) == "button" &&
                (styleOf(*it) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                sendMessage(*it, BM_SETCHECK, BST_UNCHECKED);
        }
        s.check = BST_CHECKED;
    }
    // Sent last, so a handler that asks for the check state gets the new one.
    notifyCommand(h, BN_CLICKED);
}

} // namespace

LRESULT buttonProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    // This shared pointer keeps the state alive to the end of the call, even if a BN_CLICKED
    // handler destroys the window.
    auto s = stateOf(h);
    if (!s)
        return commonProc(h, nullptr, msg, w, l);
    std::uint32_t type = styleOf(h) & BS_TYPEMASK;
    switch (msg) {
    case BM_GETCHECK:
        return s->check;
    case BM_SETCHECK:
        s->check = static_cast<int>(w);
        return 0;
    case BM_GETSTATE:
        return s->check | (s->pushed ? BST_PUSHED : 0) | (getFocus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE:
        s->pushed = w != 0;
        return 0;
    case BM_SETSTYLE:
        // The low word holds the button's own style and is replaced; the high word holds the
        // general window flags such as WS_GROUP and must survive. Style 0x50010000 with w = 1
        // becomes 0x50010001.
        setWindowLongPtr(h, GWL_STYLE, static_cast<LPARAM>((styleOf(h) & ~0xFFFFu) | (w & 0xFFFF)));
        return 0;
    case BM_SETIMAGE:
        return setImage(*s, w, l);
    case BM_GETIMAGE:
        return getImage(*s, w);
    case BM_CLICK:
        if (isWindowEnabled(h))
            buttonClick(h, *s);
        return 0;
    case WM_GETDLGCODE:
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        return DLGC_BUTTON;
    case WM_LBUTTONDOWN:
        if (type != BS_GROUPBOX) {
            setFocus(h);
            s->pushed = true;
            // With the capture held, the release arrives here even when the pointer has left the
            // button.
            setCapture(h);
        }
        return 0;
    case WM_LBUTTONUP: {
        // The pushed flag and the capture are both given up before the click is reported, so the
        // parent's handler may open another window or take the capture itself.
        bool was = s->pushed;
        s->pushed = false;
        if (getCapture() == h)
            releaseCapture();
        RECT c = getClientRect(h);
        int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l);
        // Releasing outside the button cancels the click. The coordinates are signed, so a point
        // to the left or above is negative; on a button 75 wide, x = 74 counts and x = 75 does
        // not.
        if (was && x >= 0 && y >= 0 && x < c.right && y < c.bottom)
            buttonClick(h, *s);
        return 0;
    }
    case WM_KEYDOWN:
        // The space key clicks as it goes down, without passing through the pushed state.
        if (w == VK_SPACE && type != BS_GROUPBOX) {
            buttonClick(h, *s);
            return 0;
        }
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        return 0;
    default:
        return commonProc(h, s.get(), msg, w, l);
    }
}

void paintButton(HWND h, CDC& dc, State& s) {
    RECT c = getClientRect(h);
    std::uint32_t style = styleOf(h), type = style & BS_TYPEMASK;
    std::string text = getWindowText(h);
    COLORREF textColour = isWindowEnabled(h) ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(textColour);
    if (type == BS_OWNERDRAW) {
        askOwnerToDraw(h, dc, ODT_BUTTON, (s.pushed ? ODS_SELECTED : 0) | (getFocus() == h ? ODS_FOCUS : 0));
        return;
    }
    if (type == BS_GROUPBOX) {
        SIZE ext = dc.GetTextExtent(text);
        // The frame's top line runs through the middle of the title: for text 14 high it lies at y
        // = 7. The second rectangle, one pixel further in with the colours swapped, turns the line
        // into a groove.
        int y = ext.cy / 2;
        RECT frame{c.left, y, c.right, c.bottom};
        dc.Draw3dRect(frame, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        dc.Draw3dRect(RECT{frame.left + 1, frame.top + 1, frame.right, frame.bottom},
                      GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        if (!text.empty()) {
            // Covers the frame behind the title with two pixels to spare on each side, so it must
            // be drawn after the frame and before the text.
            dc.FillSolidRect(RECT{8, 0, 8 + ext.cx + 4, ext.cy}, GetSysColor(COLOR_BTNFACE));
            dc.TextOut(10, 0, text);
        }
        return;
    }
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
        type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        // The face under the box and text, as a dialog's own check boxes have: one
        // that stands on a group's frame (its title) hides the frame's line.
        dc.FillSolidRect(c, GetSysColor(COLOR_BTNFACE));
        int box = 13, top = (c.bottom - box) / 2;
        RECT b{0, top, box, top + box};
        bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        if (radio) {
            dc.SelectObject(CPen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
            dc.SelectObject(CBrush(GetSysColor(COLOR_WINDOW)));
            dc.Ellipse(b.left, b.top, b.right, b.bottom);
            // The dot is 3 pixels wide with 5 on either side, which centres it in the 13 of the
            // circle.
            if (s.check == BST_CHECKED)
                dc.FillSolidRect(RECT{b.left + 5, b.top + 5, b.left + 8, b.top + 8},
                                 GetSysColor(COLOR_WINDOWTEXT));
        } else {
            dc.FillSolidRect(b, GetSysColor(COLOR_WINDOW));
            sunkenFrame(dc, b);
            if (s.check != BST_UNCHECKED) {
                COLORREF mark =
                    s.check == BST_CHECKED ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
                // The classic tick: down three pixels, then up four.
                for (int i = 0; i < 7; ++i) {
                    // For i = 0 to 6 this gives 5, 6, 7, 6, 5, 4, 3; each column is 3 pixels high.
                    int y = i < 3 ? 5 + i : 7 - (i - 2);
                    dc.FillSolidRect(RECT{b.left + 3 + i, b.top + y, b.left + 4 + i, b.top + y + 3}, mark);
                }
            }
        }
        RECT t{box + 4, 0, c.right, c.bottom};
        dc.DrawText(text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (getFocus() == h)
            dc.DrawFocusRect(
                RECT{t.left - 1, 0, std::min(c.right, t.left + dc.GetTextExtent(text).cx + 2), c.bottom});
        return;
    }
    // Push buttons; the default one has a black outline.
    dc.FillSolidRect(c, GetSysColor(COLOR_BTNFACE));
    RECT frame = c;
    if (type == BS_DEFPUSHBUTTON) {
        dc.FrameRect(frame, CBrush(RGB(0, 0, 0)));
        // Moves the raised frame inside the black outline, which it would otherwise paint over.
        frame = RECT{c.left + 1, c.top + 1, c.right - 1, c.bottom - 1};
    }
    raisedFrame(dc, frame, s.pushed);
    RECT t = c;
    // The content moves one pixel right and down with the pushed face.
    if (s.pushed)
        t = RECT{c.left + 1, c.top + 1, c.right + 1, c.bottom + 1};
    if (style & BS_BITMAP) {
        // The image in place of the text, centred, clipped to the face inside the frame.
        if (s.image) {
            SIZE size = s.image->GetSize();
            int saved = dc.SaveDC();
            dc.IntersectClipRect(frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom - 2);
            // An image larger than the button gets a negative offset and is cut equally on both
            // sides: 116 pixels on a button 100 wide start at -8. RestoreDC then lifts the
            // clipping before the focus rectangle is drawn.
            dc.DrawBitmap(*s.image, t.left + (c.right - c.left - size.cx) / 2,
                          t.top + (c.bottom - c.top - size.cy) / 2);
            dc.RestoreDC(saved);
        }
    } else {
        dc.DrawText(text, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (getFocus() == h)
        dc.DrawFocusRect(RECT{c.left + 4, c.top + 4, c.right - 4, c.bottom - 4});
}

} // namespace plat::stdctl
