#pragma once
// The steel-profile command behind the export insertS: the document on the
// host's catalogue, settings and layer styles, the browser dialog, and the
// insertions that follow its OK, repeated as the settings ask.

namespace ts2d270 {

// Runs the command once with the host's module API table (found here); the
// module's resources must be current.
void ProfileCommand();

} // namespace ts2d270
