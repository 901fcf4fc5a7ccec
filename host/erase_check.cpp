/*
 * Tells whether an erase took effect by having the CAD export, right behind it, what the selection
 * still holds, and comparing handles. eraseTook drives this: it clears a check file, sends the
 * erase and the export as one script, reads the file back and looks for objects that should be
 * gone. The name found while clearing stays in checkFileName, which the export script and the
 * later delete both use, so the clearing has to come first. Apart from that, a counter shows
 * whether a selection export is under way.
 */
#include "host/erase_check.h"

#include "dxf/dxf_read.h"
#include "host/acad_env.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <atomic>

namespace {

// Erases the previous selection set; the empty last answer ends the selecting.
constexpr const char* kEraseRetry = "_erase\n_P\n\n";

// The check file's name in use.
std::string checkFileName = "DXFCHK.DXF";

// A count rather than a flag, so the end of an inner scope leaves an outer one in force.
std::atomic<int> selectionExports{0};

std::string checkExport(CheckPath form, const std::string& selection) {
    std::string path = workFolder + "\\" + checkFileName;
    if (form == CheckPath::forwardSlashes)
        std::replace(path.begin(), path.end(), '\\', '/');
    // The selection brings its own line end, so the line break after it is an empty answer that
    // ends the selecting: "_P\n" gives _P, an empty line, then _BINARY.
    return "_DXFOUT\n\"" + path + "\"\n_O\n" + selection + "\n_BINARY\n";
}

bool anyHandleOf(dxfDBase& db, const std::unordered_set<std::string>& handles) {
    for (const std::string& h : handlesOf(db, false))
        if (handles.count(h))
            return true;
    return false;
}

} // namespace

const char* clearedCheckFile() {
    static const char* const names[] = {"DXFCHK.DXF",  "DXFCHK1.DXF", "DXFCHK2.DXF", "DXFCHK3.DXF",
                                        "DXFCHK4.DXF", "DXFCHK5.DXF", "DXFCHK6.DXF", "DXFCHK7.DXF",
                                        "DXFCHK8.DXF", "DXFCHK9.DXF"};
    for (const char* name : names)
        if (clearWorkFile(name)) {
            checkFileName = name;
            return name;
        }
    // With no usable name the first one is set again, so eraseCheckPath then names DXFCHK.DXF.
    checkFileName = names[0];
    return nullptr;
}

std::string eraseCheckPath() {
    return workFolder + "\\" + checkFileName;
}

bool clearWorkFile(const char* name) {
    const std::string path = workFolder + "\\" + name;
    plat::fs::deleteFile(path);
    // A folder of that name cannot be written either.
    return !plat::fs::exists(path);
}

SelectionExportScope::SelectionExportScope() {
    ++selectionExports;
}
SelectionExportScope::~SelectionExportScope() {
    --selectionExports;
}
bool selectionExportUnderWay() {
    return selectionExports > 0;
}

bool readWorkFile(dxfDBase& db, const char* name) {
    const std::string path = workFolder + "\\" + name;
    return plat::fs::isFile(path) && readDxf(&db, plat::fs::resolve(path).string().c_str()) == 0;
}

std::unordered_set<std::string> handlesOf(dxfDBase& db, bool unlocked) {
    std::unordered_set<std::string> out;
    const sectionDxf* entities = db.section("ENTITIES", false);
    for (int64_t i = 0; entities && i < entities->count(); ++i) {
        const resbuf_16* r = entities->recordAt(i);
        const char* type = recordType(r);
        const char* handle = groupText(r, 5);
        if (!handle || equalsNoCase(type, "ATTRIB") || equalsNoCase(type, "VERTEX") ||
            equalsNoCase(type, "SEQEND") || (unlocked && onLockedLayer(db, r)))
            continue;
        // anyHandleOf compares these as exact text, so the set that `gone` returns must be upper
        // case too.
        out.insert(plat::text::asciiUpper(handle));
    }
    return out;
}

EraseSeen eraseTook(const std::string& erase, const std::function<std::unordered_set<std::string>()>& gone,
                    const std::function<void(const std::string&)>& send, CheckPath path,
                    const std::string& selection) {
    // The erase alone goes again (of the previous set, or of the selection it took).
    const std::string again = selection == "_P\n" ? std::string(kEraseRetry) : erase;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A check file that stays (read-only, left from before) would be read
        // as this erase's: the erase then goes unchecked.
        const char* name = clearedCheckFile();
        if (!name) {
            send(attempt == 0 ? erase : again);
            return EraseSeen::unchecked;
        }
        send((attempt == 0 ? erase : again) + checkExport(path, selection));
        dxfDBase left;
        const bool read = readWorkFile(left, name);
        plat::fs::deleteFile(eraseCheckPath());
        if (!read)
            return EraseSeen::unchecked;
        // `gone` is asked after the send, once for each check file that was read. A single handle
        // still present leads to the second attempt or to refused; an empty set counts as taken.
        if (!anyHandleOf(left, gone()))
            return EraseSeen::taken;
    }
    return EraseSeen::refused;
}
