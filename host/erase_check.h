#pragma once
// Whether an erase ran, seen in the drawing rather than taken from the CAD's
// answer, in this order:
//   the check file (DXFCHK.DXF, or DXFCHK1.DXF to DXFCHK9.DXF where that
//     cannot be cleared) and the clearing of a file the CAD is to write anew;
//   the selection export's hold on DXFIN.DXF while a module waits for it;
//   reading a work file, and the handles of a drawing's objects (those on a
//     locked layer apart: the CAD's erase leaves them);
//   eraseTook: the erase, with the CAD's export of what it was to take behind
//     it. An erase empties the previous set (or the named group it took), so
//     a check file that still holds an object the erase was to take means the
//     CAD refused it: sent once more; refused twice, or no check file, the
//     caller goes no further.
// Used by the round trip (its pieces' erase, the hand-over's) and the
// selection service's mode 4 (host/module_api.cpp). The prose:
// docs/drawing_and_cad.md, "Erases read back".

#include "dxf/database.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

// The check file in the work folder: DXFCHK.DXF, or where a file of that
// name cannot be deleted (a folder, a read-only file left from before) the
// first of DXFCHK1.DXF to DXFCHK9.DXF that can. Deletes it, for the CAD to
// write anew; null when none can be.
const char* clearedCheckFile();
// The path of the check file last cleared, as a message that it did not come names it.
std::string eraseCheckPath();

// Deletes a file of the work folder that the CAD is to write anew; false
// when a file of that name stays (read-only), which would pass for the new
// one, or a folder of that name, where none can be written.
bool clearWorkFile(const char* name);
// Held while a module's selection is exported to DXFIN.DXF and read back:
// the end of an earlier exchange (IDCMD 2001), handled inside the export's
// wait, then leaves the file to the selection, which deletes it itself.
struct SelectionExportScope {
    SelectionExportScope();
    ~SelectionExportScope();
    SelectionExportScope(const SelectionExportScope&) = delete;
    SelectionExportScope& operator=(const SelectionExportScope&) = delete;
};
bool selectionExportUnderWay();
// Reads a file of the work folder; false when it is not there or not read.
bool readWorkFile(dxfDBase& db, const char* name);
// The handles of the objects in `db`, upper case (attributes, vertices and
// their ends go with their owner), without those on a locked layer when
// `unlocked`.
std::unordered_set<std::string> handlesOf(dxfDBase& db, bool unlocked);

// How the check file is named to the CAD inside a script.
enum class CheckPath { backslashes, forwardSlashes };

// What the check showed of an erase.
enum class EraseSeen {
    taken,     // the set no longer holds an object the erase was to take
    refused,   // refused twice: the set still holds such an object
    unchecked, // no check file came: whether the erase took nobody saw, and
               // its caller goes no further (the objects may be gone or still there)
};

// Sends `erase` (steps that end in an erase of the previous selection set)
// with the check export behind it through `send`, which returns once the CAD
// is through; then `gone` gives the objects the erase was to take. An erase
// seen refused did nothing and is sent once more, alone. Where the erase
// takes another selection (`selection`, its answers: a named group, "_G\n"
// and the name), the check exports what that selection still holds, and a
// refused erase goes once more as it was.
EraseSeen eraseTook(const std::string& erase, const std::function<std::unordered_set<std::string>()>& gone,
                    const std::function<void(const std::string&)>& send,
                    CheckPath path = CheckPath::backslashes, const std::string& selection = "_P\n");
