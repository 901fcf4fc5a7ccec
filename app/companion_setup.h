#pragma once
// What the companion program sets up before its entry runs: the commands,
// the CAD's table of dxf/, the layer-key step of the command texts and the
// loader of the picked objects. False when the commands could not be set up
// (a box named the command whose number was taken twice): the program ends.

[[nodiscard]] bool setUpCompanion();
