#pragma once
// The chevron command: four picks give the chevrons' direction and reach (A
// to B) and the band's width (C, D, moved along AB onto the line through A);
// the dialog gives count or spacing, offsets and layer, and may first ask for
// boundary objects or a boundary point chain at which the chevrons end; the
// chevrons go to the drawing as LINEs in one committed binary exchange. The
// command repeats while the dialog's repeat box is checked.
//
// The module's tolerances are scaled with the drawing units for the whole
// command and restored on every way out. Caller's thread, inside the export.

namespace ts2d270 {

// 1 when the command ends normally (a pick not given, a band refused, a pass
// drawn without repeat), 0 when the dialog is cancelled, -1 when it ends
// with another code.
int ChevronPlacingRun();

} // namespace ts2d270
