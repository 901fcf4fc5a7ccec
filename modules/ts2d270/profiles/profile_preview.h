#pragma once
// The preview pane's drawing: the current item's cross-section or side view
// fitted into the pane on the CAD's background colour, each line kind with
// the pen of its profile layer key.

#include "modules/ts2d270/profiles/profile_document.h"
#include "platform/gdi/gdi.h"

#include <array>

// The pens of the line kinds 0 to 3 (view edge, hidden edge, section outline,
// axis): solid, in the colour and pen width of their layer keys.
std::array<plat::CPen, 4> previewPens(const TsSDocument& doc);

// The pane's background in the CAD's background colour.
void erasePreview(plat::CDC& dc, const TsSDocument& doc, const plat::RECT& client);

// Draws the current item's geometry for the current view id; false when
// there is nothing to draw (no item, no geometry, a client area too small
// for the 8-pixel margins).
bool paintPreview(plat::CDC& dc, TsSDocument& doc, const plat::RECT& client,
                  const std::array<plat::CPen, 4>& pens);
