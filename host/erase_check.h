#pragma once
// Whether an erase of the previous selection set ran, seen in the drawing
// rather than taken from the CAD's answer: after the erase the CAD writes
// what the set still holds to a check file; an erase clears the set, so a
// check file that still holds an object the erase was to take means the
// CAD refused it. Used by every exchange that erases what it handed over.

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
// Whether an object of a drawing read lies on a locked layer (the CAD's erase leaves it).
bool onLockedLayer(dxfDBase& db, const resbuf_16* record);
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
// seen refused did nothing and is sent once more, alone.
EraseSeen eraseTook(const std::string& erase, const std::function<std::unordered_set<std::string>()>& gone,
                    const std::function<void(const std::string&)>& send,
                    CheckPath path = CheckPath::backslashes);
