#pragma once
// What the companion program sets up before its entry runs: the commands,
// the CAD's table of dxf/, the layer-key step of the command texts and the
// loader of the picked objects.

void setUpCompanion();
