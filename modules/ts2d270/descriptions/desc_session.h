#pragma once
// The description command: one run of `desc270` from the host's table to the
// end of the main dialog's loop. The main dialog is shown again and again;
// each of its end codes asks for one service (a style dialog, an angle, a
// matched text, text rows, or drawing) until OK (common settings saved) or
// any other end (nothing saved).

#include "modules/ts2d270/descriptions/desc_context.h"
#include "platform/dialog/afxwin.h"

namespace ts2d270 {

// Takes the module API table from the host and runs the command loop; ends
// quietly without a host, a table, its main-window service or a window.
void DescSession();

// The loop itself on a context whose table is set (the parent owns the dialogs).
void RunDescriptionLoop(DescContext& context, plat::CWnd* parent);

// Shows the style dialog of the context's type; its end code (2 for a type outside 0..8).
int ShowStyleDialog(DescContext& context, plat::CWnd* parent);

} // namespace ts2d270
