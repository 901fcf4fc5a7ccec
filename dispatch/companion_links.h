#pragma once
// Links the companion's parts into the places host/ calls them through: the
// command dispatch, the layer keys, the drawing exchanges, the user data
// merge and the library path; the DXF templates follow the CAD release of
// the configuration (read later by the entry). Called once by a program
// before its entry runs.

void installCompanionLinks();
