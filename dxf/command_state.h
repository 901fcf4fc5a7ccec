#pragma once
// What the command frame captures of the drawing for the command it runs, and
// the undo group it holds open for a registry command: read by the module API
// (GetDrawingScale, GetDrawingUnits) and by the ends of the output exchanges,
// which add no undo group of their own while one is open. Main thread only.

extern int drawingUnits;     // the environment value UNITS (1 metres, 1000 millimetres)
extern double drawingScale;  // the environment value SCALE
extern bool commandUndoOpen; // "_.UNDO _BEGIN " sent by the frame, not yet ended
