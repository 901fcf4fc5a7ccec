#pragma once
// What the command frame captures of the drawing for the command it runs, and
// the undo group it holds open for a registry command: read by the module API
// (GetDrawingScale, GetDrawingUnits) and by the ends of the output exchanges,
// which add no undo group of their own while one is open. Main thread only.

extern int drawingUnits;     // the environment value UNITS (1 metres, 1000 millimetres)
extern double drawingScale;  // the environment value SCALE
extern bool commandUndoOpen; // "_.UNDO _BEGIN " sent by the frame, not yet ended

// Ends of the command's undo groups that the user hears of once the command
// is over (the frame tells): ends the CAD refused twice, each leaving its
// group open, and ends sent to a CAD that does not answer UNDOCTL, which
// nothing shows taken.
struct GroupEndsToTell {
    unsigned leftOpen = 0;
    unsigned unchecked = 0;
};
extern GroupEndsToTell groupEndsToTell;
