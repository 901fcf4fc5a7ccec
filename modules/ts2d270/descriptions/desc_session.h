#pragma once
// The description command: one run of `desc270` from the host's table to the
// end of the main dialog's loop.

namespace ts2d270 {

// Takes the module API table from the host and runs the command loop; ends
// quietly without a host, a table, its main-window service or a window.
void DescSession();

} // namespace ts2d270
