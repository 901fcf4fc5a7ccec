#pragma once
// What the control classes kept in their own files share: their state beside each window, and
// notifications to the parent.

#include "platform/dialog/controls.h"

#include <map>
#include <memory>
#include <mutex>

namespace plat {

// The states of one class's windows: made on WM_CREATE, dropped on WM_NCDESTROY.
template <class T> class ControlStates {
  public:
    std::shared_ptr<T> make(HWND h) {
        std::lock_guard lock(mutex_);
        return states_[h] = std::make_shared<T>();
    }
    std::shared_ptr<T> find(HWND h) {
        std::lock_guard lock(mutex_);
        auto it = states_.find(h);
        return it == states_.end() ? nullptr : it->second;
    }
    void drop(HWND h) {
        std::lock_guard lock(mutex_);
        states_.erase(h);
    }

  private:
    std::mutex mutex_;
    std::map<HWND, std::shared_ptr<T>> states_;
};

// WM_NOTIFY from a control to its parent, the header's window and id filled in.
inline LRESULT notifyParent(HWND h, NMHDR& hdr) {
    hdr.hwndFrom = h;
    hdr.idFrom = static_cast<UINT_PTR>(getWindowLongPtr(h, GWLP_ID));
    HWND parent = getParent(h);
    return parent ? sendMessage(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

// The height of a line of the window's font.
inline int fontHeight(HWND h) {
    CBitmap one;
    one.CreateBitmap(1, 1);
    CDC dc;
    dc.Attach(one);
    dc.SelectObject(windowFont(h));
    TEXTMETRIC tm;
    dc.GetTextMetrics(tm);
    return tm.tmHeight;
}

// The classic raised frame of a button (pressed: the dark frame of a pushed one).
void raisedFrame(CDC& dc, RECT r, bool pressed);
// A small filled arrow centred in a rectangle, as on combo-box and scroll-bar buttons.
enum class ArrowPoints { up, down, left, right };
void paintArrow(CDC& dc, RECT r, ArrowPoints points, COLORREF c);

} // namespace plat
