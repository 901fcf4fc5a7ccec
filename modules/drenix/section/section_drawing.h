#pragma once
// The riser section written into the host's output session: each network's
// tree, its floor, soffit and slab lines with their height notes (through
// the outside module "VX_9_MS.VRX"), and the stand labels in the plan; and
// the two small writers the trees and connections share, the auxiliary link
// between plan and section and the stand label (a text, or an attributed
// block with its bubble).
//
// Every entity list is built here and freed right after the host took it;
// a list that cannot be built is skipped. Main thread only.

#include "platform/gege/gege.h"

#include <memory>
#include <string>
#include <vector>

struct resbuf_16;

namespace drenix {

class PCutDocument;
class PCutNetwork;
class PCutSettings;

// The note module and its export; a test may point it elsewhere (empty: the name).
inline constexpr const char* heightNoteModuleName = "VX_9_MS.VRX";
using PaintHNote = void (*)(const double* point, const char* text, const char* floorName);

// One stand label: a TEXT with RISER_BUBBLE 0, else an anonymous block (the
// OZN attribute definition, a circle for bubble modes 1 and 2, a tail line
// for 2 and more, pointing down when flipped) and its INSERT, ATTRIB and
// SEQEND. `xdata` (owned from here on, may be null) ends the label's list.
void drawStandMark(void** api, const GcGePoint2d& at, double angle, const char* label, std::string labelLayer,
                   std::string bubbleLayer, const PCutSettings& s, bool flipped, resbuf_16* xdata);
// A stand label on the document's riser layers, with the DRENIX data when asked.
void drawStandMarkAt(const PCutDocument& d, void** api, const GcGePoint2d& at, double angle,
                     const char* label, bool withXdata);
// The auxiliary link: down `steps` lanes (plus the extra offset) from the
// start, along the direction for the length, and back up; with circles.
void drawAuxLink(const PCutDocument& d, void** api, int steps, const GcGePoint2d& start,
                 const GcGeVector2d& dir, double length, bool circleAtStart, bool circleAtEnd,
                 bool productLayer, double extraOffset);
// The stand label of the export: the host program's table found afresh, the
// settings' defaults with the given bubble and text; nothing without a host
// (the extended data then stays the caller's).
void flushStandMark(const double* point, double angle, const char* label, const char* labelLayer,
                    const char* bubbleLayer, int bubbleMode, double textHeight, double widthFactor,
                    const char* textStyle, double bubbleDiameter, bool flipped, resbuf_16* xdata);
// Every network with a tree, with its lines, notes and plan labels; false
// when a part of a tree could not be written.
bool drawSection(PCutDocument& d, const std::vector<std::unique_ptr<PCutNetwork>>& networks, void** api);

} // namespace drenix
