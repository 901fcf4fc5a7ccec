#pragma once
// What the water-supply sheet's pages do alike with their previews: the
// preview control's set-up, its context menu (menu 101: the left button's
// pan, zoom or select mode, and a fresh drawing), preview ids turned back
// into elements, and the boxes the pages zoom to when they highlight.
//
// Main thread only; the module's resources must be current for the set-up
// (cursors 101 and 102) and the menu.

#include "modules/drenix/preview/preview_btn.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace drenix {

class ConduitElement;
class ConduitScheme;

// Preview menu commands.
enum : int { previewPan = 2000, previewZoom = 2001, previewRepaint = 2002, previewSelect = 2003 };

// ACI colours, the highlight style, pick and snap, click selection (plain
// replaces, Ctrl adds, Shift removes), the pan and zoom cursors.
void configureCalcPreview(previewBtn& preview);

// The context menu at a right click on the preview (`hitWindow`, screen
// point `at`), its current left-button mode checked; false when the request
// was not the preview's or came from the keyboard.
bool showPreviewMenu(plat::CWnd* page, previewBtn& preview, plat::HWND hitWindow, plat::POINT at);
// The left-button modes of commands 2000, 2001, 2003; false for any other command.
bool setPreviewMode(previewBtn& preview, int command);

// Escape with something highlighted in the preview clears the highlight and
// repaints; true when it did (the page then brings its lists in step).
bool clearHighlightOnEscape(previewBtn& preview, const plat::MSG* msg);

// The element of a preview id: bit 20 a pipe, bit 21 an item, the index in the low 16 bits.
ConduitElement* elementOfPreviewId(const ConduitScheme& scheme, std::int64_t id);
// The extents of the elements of the ids drawn with the preview's defaults.
GDI::extents extentsOfIds(ConduitScheme& scheme, const std::vector<std::int64_t>& ids);

// The box the audit page zooms to for highlighted elements of extents `box`
// in a preview whose drawing is `shownWidth` wide (at most 8000): when the
// drawing is wider than the box, the box widened on every side by its
// diagonal times shownWidth / (2 * its width). A box without width (a
// vertical pipe alone) is measured by its height; one without width and
// height gives no zoom.
std::optional<GDI::extents> auditZoomBox(const GDI::extents& box, double shownWidth);

} // namespace drenix
