#pragma once
// The riser section from the picked objects to the drawn section: the
// picked entity lists read into a run's document (stand marks and fixtures
// from their building-services data, drawn pipes from lines and
// polylines), the pipe graph, its networks and trees, the settings (the
// property sheet, or as given), the trees placed, sized, given their route
// parts, laid out and set side by side from the base point; then, in the
// host's binary output session, every kept picked object made again (a
// plan pipe with its computed size in TZB_DATA, the module's own old stand
// labels dropped) and the section drawn.
//
// Every abandonment after the picked objects were handed over has the CAD
// take them back by its undo, with the message that says why; one before
// that only says why (nothing for a cancelled sheet). Parts the route lacks stop the run
// with their list: a section is never drawn with parts missing. Levels typed
// on the floor page that reorder the floors save them and run again from the
// picked objects, without the sheet, in the order they give.
//
// The picked lists are only read; they must live through the call. Runs
// on the main thread inside one export call, with the host bound.

#include "platform/gege/gege.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct resbuf_16;

namespace drenix {

class PCutDocument;
class PCutNetwork;
class PCutSettings;

struct RiserSectionInput {
    // Where the section starts, in world coordinates.
    GcGePoint2d basePoint;
    // The property sheet on the run's document and the first tree's
    // discharge units; IDOK goes on, anything else abandons. Null: no sheet.
    std::function<int(PCutDocument& doc, double sumDu, double maxDu)> sheet;
    // Without a sheet: these settings in place of Drenix.DAT's (null keeps those).
    const PCutSettings* settings = nullptr;
    // Draws the section into the open session (null: `drawSection`); false
    // when a part could not be written.
    std::function<bool(PCutDocument& doc, const std::vector<std::unique_ptr<PCutNetwork>>& networks,
                       void** api)>
        draw;
    // Takes the picked objects the output replaces (`replaced`: the pipes it
    // writes with their sizes and its own labels of an earlier run, which
    // it draws anew) out of the drawing, right before the output opens and
    // after the last prompt; false: they stay (or are given back) and
    // nothing is drawn. A run abandoned before it gives nothing back. The
    // kept objects it left in the drawing (leftPicked) are not written. Not
    // called when nothing is written anew: the picked objects stay. Required.
    std::function<bool(const std::vector<const resbuf_16*>& replaced)> handOver;
};

// Why a run ended.
enum class RiserOutcome {
    drawn,
    stackedFixtures, // fixtures sharing one point
    pipeLoop,
    noTree,
    sheetCancelled,
    noPipeSize, // a flow that no route size carries
    missingParts,
    unusableValues, // a level, height or size in the settings that is no usable number
    drawingFailed,  // the host refused an entity, or the section drew nothing
    noOutput,       // the host offers no output session
    notHandedOver,  // the picked objects could not be taken out of the drawing
};

// The warning that names the floors neither their names nor the plan placed
// (the order rule placed them) and the floors bottom up; empty when there
// is none.
std::string floorOrderMessage(const PCutDocument& doc);
// The warning that names the floors whose typed levels stand against the
// order their names give (and the floors bottom up); empty when none does.
std::string floorLevelMessage(const PCutDocument& doc);
// The warning that names the stored floor values the floor rule set aside,
// each with its key, text and reason; empty when none was.
std::string setAsideMessage(const PCutDocument& doc);

// Draws the riser section of the picked entity lists from the base point;
// the outcome (drawn: the session committed; otherwise cancelled).
RiserOutcome drawRiserSection(const std::vector<const resbuf_16*>& picked, const RiserSectionInput& input);

} // namespace drenix
