#include "modules/ts2d270/descriptions/desc_give_back.h"

#include "modules/ts2d270/descriptions/desc_output.h"
#include "modules/ts2d270/shared/drawn_check.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/number.h"

#include <cstdio>
#include <optional>

namespace ts2d270 {

namespace {

constexpr int textGivenBack = 142;        // names DXFIN.DXF
constexpr int textNotGivenBack = 143;     // names DXFIN.DXF
constexpr int textLineNotGivenBack = 175; // names DXFIN.DXF
constexpr int textUndoRefused = 144;
constexpr int textTakenUndrawnGivenBack = 145;
constexpr int textTakenUndrawnKept = 146;
constexpr int textPartNotInserted = 147;  // names DXFOUTB.DXF
constexpr int textPartNotGivenBack = 139; // names DXFOUTB.DXF
constexpr int textTakenUndrawnWrittenBack = 148;
constexpr int textTakenWrittenBack = 135; // names DXFIN.DXF and DXFCHK.DXF
constexpr int textTakenUnchecked = 136;   // names DXFIN.DXF and DXFCHK.DXF
constexpr long long undoCtlGroupOpen = 8; // UNDOCTL: a group is open

// UNDOCTL's open-group bit; nothing when the CAD does not answer it.
std::optional<bool> undoGroupOpen() {
    auto getVar = service<export2d::slotGetVarStr>();
    const char* flags = getVar ? getVar("UNDOCTL") : nullptr;
    const std::optional<long long> value = flags ? plat::text::parseInteger(flags) : std::nullopt;
    if (!value)
        return std::nullopt;
    return (*value & undoCtlGroupOpen) != 0;
}

} // namespace

// UNDOCTL shows only whether some group is open: ending the command's group
// shows whether another is open around it (the user's, which a U would take
// too); it is begun again at once. Asked before the command draws anything,
// so that the group's end splits nothing of it off from the U.
bool onlyTheCommandsGroup() {
    auto send = service<export2d::slotSendCommand>();
    const std::optional<bool> open = undoGroupOpen();
    if (!send || !open || !*open)
        return false; // no group to take back, or none seen
    send("_UNDO\n_END\n");
    const std::optional<bool> outer = undoGroupOpen();
    send("_UNDO\n_BEGIN\n");
    return outer == std::optional<bool>(false);
}

namespace {

std::string withFile(int text, const char* file) {
    char out[1024];
    std::snprintf(out, sizeof out, moduleText(text).c_str(), file);
    return out;
}

// The command's group taken back by U: it ends the open group and undoes it
// whole. A group still open after it means the CAD refused the U, which did
// nothing: only then is it sent again.
void giveBack(bool alone, const std::string& givenBack, const std::string& notGivenBack) {
    auto send = service<export2d::slotSendCommand>();
    if (!alone || !send) {
        messageBox(notGivenBack, plat::MB_OK | plat::MB_ICONERROR);
        return;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        send("_u\n");
        if (undoGroupOpen() == std::optional<bool>(false)) {
            messageBox(givenBack, plat::MB_OK | plat::MB_ICONERROR);
            return;
        }
    }
    messageBox(moduleText(textUndoRefused), plat::MB_OK | plat::MB_ICONERROR);
}

} // namespace

namespace {

std::string withFiles(int text) {
    char out[1024];
    std::snprintf(out, sizeof out, moduleText(text).c_str(), "DXFIN.DXF", "DXFCHK.DXF");
    return out;
}

// The handles of the objects the input holds.
std::unordered_set<std::string> inputHandles() {
    std::unordered_set<std::string> handles;
    if (auto next = service<export2d::slotAltEntNext>())
        for (resbuf_16* e = next(1); e; e = next(0))
            handles.insert(handleOf(e));
    return handles;
}

// Where no U can give the command back: the objects it took out of the
// drawing (those this pick loaded, and the texts taken before that no
// description drew) that the drawing no longer holds are written back, and
// the user is told what was seen. `before`: the input's handles before the pick.
void writeBackTaken(const DescContext& c, const std::unordered_set<std::string>& before) {
    auto next = service<export2d::slotAltEntNext>();
    OwnedLists taken;
    for (resbuf_16* e = next ? next(1) : nullptr; e; e = next(0)) {
        const std::string handle = handleOf(e);
        if (!handle.empty() && (c.takenUndrawn || before.count(handle) == 0))
            taken.add(e);
    }
    // The drawing's export replaces the input: what it held is copied above.
    const std::optional<std::unordered_set<std::string>> held = handlesInDrawing();
    if (!held) {
        messageBox(withFiles(textTakenUnchecked), plat::MB_OK | plat::MB_ICONERROR);
        return;
    }
    bool written = true;
    {
        OutputSession back;
        for (const resbuf_16* e : taken.lists())
            if (held->count(handleOf(e)) == 0)
                back.add(withoutHandles(e));
        if (back.opened())
            written = back.commit();
    }
    messageBox(withFiles(written ? textTakenWrittenBack : textTakenUnchecked),
               plat::MB_OK | plat::MB_ICONERROR);
}

} // namespace

namespace {

// Whether the input holds `only` and nothing else.
bool inputIsOnly(const resbuf_16* only) {
    auto next = service<export2d::slotAltEntNext>();
    const resbuf_16* first = next ? next(1) : nullptr;
    return first && sameObject(only, first) && !next(0);
}

} // namespace

int selectIntoInput(DescContext& c, const char* prompt, int method, int mode, const resbuf_16* only) {
    auto select = service<export2d::slotSelectObjects>();
    if (!select)
        return -1;
    if (c.givenBack)
        return resultCancel;
    // Where no U can give them back: what the input held before tells this
    // pick's objects. The user's picks, and what a take of the command's own
    // object handed over instead of it.
    const bool userPicks = method != 4;
    const bool mayWriteBack = mode == 4 && (userPicks || only) && !c.groupAlone;
    const std::unordered_set<std::string> before =
        mayWriteBack ? inputHandles() : std::unordered_set<std::string>{};
    int r = select(prompt, method, 0, nullptr);
    if (r == resultOk)
        r = select(prompt, 0, mode, nullptr);
    // A select the CAD refused leaves the set before it, which the hand-over
    // then exports and erases: another object than the command's own.
    bool other = false;
    if (r == resultOk && only && !inputIsOnly(only))
        r = resultFailed, other = true;
    // A selection the user cancelled took nothing; any other failure, and
    // any of the last object (no user answers it), may have left the
    // command's own object (the bubble's line) beside its result.
    if (mode == 4 && r != resultOk && (r != resultCancel || method == 4)) {
        c.givenBack = true;
        if (mayWriteBack && (userPicks || other)) {
            writeBackTaken(c, before);
            // The bubble's line was not taken: it stays beside what came back.
            if (other)
                messageBox(withFile(textLineNotGivenBack, "DXFIN.DXF"), plat::MB_OK | plat::MB_ICONERROR);
            return r;
        }
        // The last object is the bubble's own line, not one the user picked;
        // descriptions drawn before it stay without a U.
        giveBack(c.groupAlone, withFile(textGivenBack, "DXFIN.DXF"),
                 withFile(method == 4 ? textLineNotGivenBack : textNotGivenBack, "DXFIN.DXF"));
    }
    return r;
}

void giveBackTakenUndrawn(DescContext& c) {
    if (!c.takenUndrawn || c.givenBack)
        return;
    c.givenBack = true;
    if (c.groupAlone) {
        giveBack(true, moduleText(textTakenUndrawnGivenBack), moduleText(textTakenUndrawnKept));
        return;
    }
    // No U without a group of the command's own: the texts, as the module
    // holds them, are written back instead (their erase was seen).
    auto writeBack = service<export2d::slotDxfEofBin>();
    const bool written = writeBack && writeBack(-1) == resultOk;
    messageBox(moduleText(written ? textTakenUndrawnWrittenBack : textTakenUndrawnKept),
               plat::MB_OK | plat::MB_ICONERROR);
}

void giveBackPartDrawn(DescContext& c) {
    if (c.givenBack)
        return;
    c.givenBack = true;
    giveBack(c.groupAlone, withFile(textPartNotInserted, "DXFOUTB.DXF"),
             withFile(textPartNotGivenBack, "DXFOUTB.DXF"));
}

} // namespace ts2d270
