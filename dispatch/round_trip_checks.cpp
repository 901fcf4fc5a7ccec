// How the round trip reads its steps back from the CAD and the drawing, in
// this order: waiting for the CAD and telling the user; the whole drawing
// exported for a check; objects by content (their handles aside, which an
// insert gives anew); the objects of a work file erased from the drawing's end.

#include "dispatch/round_trip_state.h"

#include "common/text_fill.h"
#include "dispatch/resource_library.h"
#include "dxf/dxf_read.h"
#include "dxf/exchange.h"
#include "host/acad_env.h"
#include "host/bridge.h"
#include "host/cmdline.h"
#include "host/erase_check.h"
#include "host/host_lookup.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/window/window.h"

#include <cstdio>
#include <memory>

namespace roundtrip {

namespace {

// The CAD went before the command ended.
constexpr unsigned kCadGoneText = 1493;

// How long a round trip waits beyond the handshake for the CAD to write the picked objects.
constexpr int kPickedExportTimeoutMs = 30000;

// The whole drawing exported to the check file, in an undo group of its own:
// one step, however many the CAD makes of a DXFOUT and its settings, so a U
// sent after it meets that group first. Inside a group already open (the
// user's, where no U goes) none: an end of it refused there could not be seen.
std::string wholeDrawingExport(const std::string& folder, const char* checkFile, bool ownGroup) {
    return std::string(ownGroup ? "_UNDO\n_BEGIN\n" : "") + "_CMDECHO\n0\n_FILEDIA\n0\n_DXFOUT\n" +
           fileArgument(folder, checkFile) + "\n_O\n_ALL\n\n_BINARY\n" + kRestore +
           (ownGroup ? "_UNDO\n_END\n" : "");
}

bool ownedByPrevious(const resbuf_16* record) {
    const char* type = recordType(record);
    return equalsNoCase(type, "ATTRIB") || equalsNoCase(type, "VERTEX") || equalsNoCase(type, "SEQEND");
}

// How many objects at the end of the drawing (its last records) are those
// of `file`, in its order: all of them or none.
std::size_t fileAtTheEnd(dxfDBase& file, dxfDBase& drawing) {
    const sectionDxf* inserted = file.section("ENTITIES", false);
    const sectionDxf* held = drawing.section("ENTITIES", false);
    const int64_t n = inserted ? inserted->count() : 0, m = held ? held->count() : 0;
    if (n == 0 || m < n)
        return 0;
    std::size_t objects = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (contentKey(inserted->recordAt(i)) != contentKey(held->recordAt(m - n + i)))
            return 0;
        objects += ownedByPrevious(inserted->recordAt(i)) ? 0 : 1;
    }
    return objects;
}

} // namespace

void waitForCad() {
    if (AcadBusyHandshake() != busyCleared)
        WaitBusyCleared(kPickedExportTimeoutMs);
}

void sendAndWait(const char* text) {
    alt_send(text);
    waitForCad();
}

std::optional<bool> undoGroupOpen() {
    return cadUndoGroupOpen();
}

bool cadGone() {
    return acadMainWindow && !plat::isWindow(acadMainWindow);
}

void tellUser(unsigned textId, const std::string& detail, bool cadGoneAtStep) {
    const std::string text =
        cadGoneAtStep ? libraryText(kCadGoneText) : withDetail(libraryText(textId), "%s", detail);
    plat::messageBox(acadMainWindow, text.c_str(), QueryAppTitle().c_str(), plat::MB_OK | plat::MB_ICONERROR);
}

bool exportSelected(const std::string& selection, dxfDBase& exported) {
    const char* checkFile = clearedCheckFile();
    if (!checkFile)
        return false;
    sendAndWait(
        ("_DXFOUT\n" + fileArgument(workFolder, checkFile) + "\n_O\n" + selection + "\n_BINARY\n").c_str());
    const bool read = readWorkFile(exported, checkFile);
    plat::fs::deleteFile(eraseCheckPath());
    return read;
}

std::optional<std::unordered_set<std::string>> exportedHandles(const std::string& selection) {
    dxfDBase exported;
    if (!exportSelected(selection, exported))
        return std::nullopt;
    return handlesOf(exported, false);
}

bool exportDrawing(dxfDBase& drawing, void (*send)(const char* text)) {
    // A file that stays (read-only, left from before) would pass for this drawing.
    const char* checkFile = clearedCheckFile();
    if (!checkFile)
        return false;
    const std::string check = eraseCheckPath();
    // A group open before the check (the user's own) is not the check's to end.
    waitForCad();
    const std::optional<bool> openBefore = undoGroupOpen();
    send(wholeDrawingExport(workFolder, checkFile, openBefore != std::optional<bool>(true)).c_str());
    waitForCad();
    // A group of the check's left open (its end refused) would take the user's next commands in.
    if (openBefore == std::optional<bool>(false) && undoGroupOpen() == std::optional<bool>(true))
        send("_UNDO\n_END\n");
    const bool read = readWorkFile(drawing, checkFile);
    plat::fs::deleteFile(check);
    return read;
}

std::string contentKey(const resbuf_16* record) {
    std::string key;
    char number[32];
    auto real = [&](double v) {
        std::snprintf(number, sizeof number, "%.10g,", v);
        key += number;
    };
    for (const resbuf_16* g = record; g; g = g->next) {
        // 102 brackets the owners' handles (reactors), which the insert drops.
        if (g->code == 102 || (dxfGroupType(g->code) & flagHandleText) || g->code == 1005)
            continue;
        key += std::to_string(g->code) + '=';
        switch (dxfGroupKind(g->code)) {
        case kindText:
            key += g->value.text ? g->value.text : "";
            break;
        case kindPoint:
            for (double v : g->value.point)
                real(v);
            break;
        case kindReal:
            real(g->value.real);
            break;
        case kindInt64:
            key += std::to_string(g->value.i64);
            break;
        case kindInt32:
            key += std::to_string(g->value.i32);
            break;
        case kindInt16:
        case kindInt16Aux:
        case kindBool:
            key += std::to_string(g->value.i16);
            break;
        case kindBinary:
            key += std::to_string(g->value.bin.count);
            break;
        default:
            break;
        }
        key += '\n';
    }
    return key;
}

std::multiset<std::string> contentsOf(dxfDBase& db, bool owners) {
    std::multiset<std::string> out;
    const sectionDxf* entities = db.section("ENTITIES", false);
    for (int64_t i = 0; entities && i < entities->count(); ++i)
        if (!owners || !ownedByPrevious(entities->recordAt(i)))
            out.insert(contentKey(entities->recordAt(i)));
    return out;
}

bool eraseFilesAtTheEnd(const std::vector<std::string>& names, unsigned failText,
                        void (*send)(const char* text)) {
    auto drawing = std::make_unique<dxfDBase>();
    if (!exportDrawing(*drawing, send))
        return true; // the CAD taken at its word
    for (const std::string& name : names) {
        dxfDBase file;
        if (!readWorkFile(file, name.c_str()))
            continue;
        std::size_t left = fileAtTheEnd(file, *drawing);
        const std::multiset<std::string> before = contentsOf(*drawing, true), wanted = contentsOf(file, true);
        // An erase of the last object the CAD refused took nothing: the
        // objects still there are erased once more.
        for (int attempt = 0; left > 0 && attempt < 2; ++attempt) {
            for (std::size_t i = 0; i < left; ++i)
                send("_erase\n_L\n\n");
            auto after = std::make_unique<dxfDBase>();
            if (!exportDrawing(*after, send))
                return true;
            const std::multiset<std::string> now = contentsOf(*after, true);
            left = 0;
            for (auto it = wanted.begin(); it != wanted.end(); it = wanted.upper_bound(*it))
                if (now.count(*it) + wanted.count(*it) > before.count(*it))
                    left += now.count(*it) + wanted.count(*it) - before.count(*it);
            drawing = std::move(after);
        }
        if (left > 0) {
            tellUser(failText, workFolder + "\\" + name);
            return false;
        }
    }
    return true;
}

} // namespace roundtrip
