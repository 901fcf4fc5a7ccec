#pragma once
// The dialog hook of the main thread: every dialog (window class "#32770")
// created on that thread is subclassed so that it answers message 0x7101
// with 1, as the modules' dialogs do; and GrabForeground, the tiny modal
// dialog run before the main window exists.

#include "platform/dialog/dialog.h"
#include "platform/window/window.h"

#include <deque>
#include <map>

inline constexpr const char* dialogClassName = "#32770";
// The question every dialog of the companion answers with 1.
inline constexpr plat::UINT WM_VX_DIALOG_QUERY = 0x7101;
// Entries of destroyed dialogs stay until this many further dialogs were destroyed.
inline constexpr size_t destroyedDialogsKept = 14;

// Window procedure each subclassed dialog had before (main thread only, no lock).
extern std::map<plat::HWND, plat::WNDPROC> dialogProcMap;
// Subclassed dialogs that received WM_DESTROY, oldest first (at most 14 after each WM_DESTROY).
extern std::deque<plat::HWND> destroyedDialogs;

// Installs DialogCbtHook for the calling thread unless it is installed already; false when it cannot be.
bool InstallDialogHook();
// The hook: on the create-window notification of a dialog, subclasses it; always chains to the next hook.
plat::LRESULT DialogCbtHook(int code, plat::WPARAM wParam, plat::LPARAM lParam);
// The procedure of every subclassed dialog.
plat::LRESULT DialogSubclassProc(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                                 plat::LPARAM lParam);

// Runs a tiny modal dialog beyond the visible screen that restores itself and
// ends at once, so the process may take the foreground; true when it ran
// (its result was 0), false when it cannot be created.
bool GrabForeground();
// Its dialog procedure and the two messages it posts to itself.
inline constexpr plat::UINT grabRestoreMessage = 1025, grabEndMessage = 1026;
plat::LRESULT GrabForegroundProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam,
                                 plat::LPARAM lParam);
