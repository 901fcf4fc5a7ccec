#include "host/dialog_hook.h"

#include <algorithm>
#include <strings.h>

std::map<plat::HWND, plat::WNDPROC> dialogProcMap;
std::deque<plat::HWND> destroyedDialogs;

namespace {

plat::HHOOK gHook = 0;

bool isDialogClass(const std::string& className) {
    return strcasecmp(className.c_str(), dialogClassName) == 0;
}

} // namespace

bool InstallDialogHook() {
    if (gHook)
        return true;
    gHook = plat::setWindowsHookEx(plat::WH_CBT, DialogCbtHook, plat::currentThreadId());
    return gHook != 0;
}

plat::LRESULT DialogCbtHook(int code, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (code == plat::HCBT_CREATEWND) {
        const auto window = static_cast<plat::HWND>(wParam);
        if (isDialogClass(plat::getClassName(window))) {
            dialogProcMap[window] = plat::getWindowProc(window);
            // A new window with a recycled handle keeps its new entry.
            auto it = std::find(destroyedDialogs.begin(), destroyedDialogs.end(), window);
            if (it != destroyedDialogs.end())
                destroyedDialogs.erase(it);
            plat::setWindowProc(window, DialogSubclassProc);
        }
    }
    return plat::callNextHookEx(gHook, code, wParam, lParam);
}

plat::LRESULT DialogSubclassProc(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                                 plat::LPARAM lParam) {
    auto it = dialogProcMap.find(window);
    // A copy: the entry may be erased below while this call still needs it.
    plat::WNDPROC previous = it != dialogProcMap.end() ? it->second : plat::WNDPROC();
    if (message == plat::WM_DESTROY) {
        // The entry outlives WM_DESTROY so that the messages after it (WM_NCDESTROY)
        // still reach the old procedure; it goes when 14 more dialogs are destroyed.
        destroyedDialogs.push_back(window);
        if (destroyedDialogs.size() > destroyedDialogsKept) {
            dialogProcMap.erase(destroyedDialogs.front());
            destroyedDialogs.pop_front();
        }
    }
    if (message == WM_VX_DIALOG_QUERY)
        return 1;
    return previous ? previous(window, message, wParam, lParam) : 0;
}

plat::LRESULT GrabForegroundProc(plat::HWND dialog, plat::UINT message, plat::WPARAM, plat::LPARAM) {
    switch (message) {
    case plat::WM_INITDIALOG:
        plat::postMessage(dialog, grabRestoreMessage);
        return 1;
    case grabRestoreMessage:
        plat::sendMessage(dialog, plat::WM_SYSCOMMAND, plat::SC_RESTORE);
        plat::postMessage(dialog, grabEndMessage);
        return 1;
    case grabEndMessage:
        plat::endDialog(dialog, 0);
        return 1;
    default:
        return 0;
    }
}

bool GrabForeground() {
    // A tiny dialog beyond the lower right corner of the screen: the
    // full-screen client size taken as dialog units.
    plat::DialogTemplate t;
    t.style = plat::WS_POPUP | plat::WS_VISIBLE | plat::DS_MODALFRAME;
    t.exStyle = plat::WS_EX_APPWINDOW;
    t.x = plat::getSystemMetrics(plat::SM_CXFULLSCREEN);
    t.y = plat::getSystemMetrics(plat::SM_CYFULLSCREEN);
    t.cx = 10;
    t.cy = 10;
    return plat::dialogBoxIndirectParam(t, 0, GrabForegroundProc) == 0;
}
