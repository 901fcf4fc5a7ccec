// The keyboard focus, the keys held, the mouse capture and the cursor: per thread, as the
// standard controls and the dialogs use them.

#include "platform/dialog/standard_control.h"

#include <atomic>
#include <cstdio>
#include <utility>

namespace plat {
namespace {

thread_local HWND tFocus = 0;
thread_local HWND tCapture = 0;
thread_local POINT tCursor;
thread_local bool tCtrl = false, tShift = false;
thread_local HWND tPopup = 0;
thread_local HCURSOR tCursorShape = 0;
// Shared by all threads, unlike the state above, hence atomic.
std::atomic<int> gBeeps{0};

} // namespace

HWND setFocus(HWND h) {
    HWND old = tFocus;
    // Zero is accepted and clears the focus; a handle that is no window leaves it unchanged.
    if (h == old || (h && !isWindow(h)))
        return old;
    // Stored before any message goes out, so a handler calling getFocus sees the new window, and a
    // nested setFocus is not overwritten on return.
    tFocus = h;
    if (old && isWindow(old))
        sendMessage(old, WM_KILLFOCUS, h);
    // The kill-focus handler may have moved the focus on already.
    if (h && tFocus == h)
        sendMessage(h, WM_SETFOCUS, old);
    return old;
}

HWND getFocus() {
    // A destroyed window is noticed here, on the next query, and forgotten; activePopup does the
    // same.
    if (tFocus && !isWindow(tFocus))
        tFocus = 0;
    return tFocus;
}

bool messageBeep(unsigned type) {
    ++gBeeps;
    std::fprintf(stderr, "beep: %08x\n", type);
    return true;
}

int beepCount() {
    return gBeeps.load();
}

void noteKeyMessage(UINT msg, UINT vk) {
    // Every message other than WM_KEYDOWN counts as a release, so callers should pass key messages
    // alone.
    bool down = msg == WM_KEYDOWN;
    if (vk == VK_CONTROL)
        tCtrl = down;
    else if (vk == VK_SHIFT)
        tShift = down;
}

bool isKeyDown(UINT vk) {
    // Control and Shift are the two keys tracked; any other key reads as up.
    return vk == VK_CONTROL ? tCtrl : vk == VK_SHIFT ? tShift : false;
}

void setActivePopup(HWND h) {
    tPopup = h;
}

HWND activePopup() {
    if (tPopup && !isWindow(tPopup))
        tPopup = 0;
    return tPopup;
}

HWND setCapture(HWND h) {
    // Hands back the previous holder, so a caller can restore it later.
    return std::exchange(tCapture, h);
}

HWND getCapture() {
    return tCapture;
}

bool releaseCapture() {
    tCapture = 0;
    return true;
}

POINT getCursorPos() {
    return tCursor;
}

HCURSOR loadCursor(int systemCursor) {
    return systemCursor > 0 ? static_cast<HCURSOR>(systemCursor) : 0;
}

HCURSOR setCursor(HCURSOR cursor) {
    return std::exchange(tCursorShape, cursor);
}

HCURSOR getCursor() {
    return tCursorShape;
}

void setCursorPos(POINT p) {
    tCursor = p;
}

} // namespace plat
