#include "modules/ts2d270/descriptions/desc_give_back.h"

#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/number.h"

#include <cstdio>
#include <optional>

namespace ts2d270 {

namespace {

constexpr int textGivenBack = 142;        // names DXFIN.DXF
constexpr int textLineNotGivenBack = 175; // names DXFIN.DXF
constexpr int textUndoRefused = 144;
constexpr int textUndoUnanswered = 183;
constexpr int textPartNotInserted = 147;  // names DXFOUTB.DXF
constexpr int textPartNotGivenBack = 139; // names DXFOUTB.DXF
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

std::string withFile(int text, const char* file) {
    char out[1024];
    std::snprintf(out, sizeof out, moduleText(text).c_str(), file);
    return out;
}

// The command's group taken back by U: it ends the open group and undoes it
// whole. A group still open after it means the CAD refused the U, which did
// nothing: only then is it sent again. A CAD that no longer answers (it
// answered at the command's start) refused nothing: the user hears that.
void giveBack(DescContext& c, const std::string& givenBack, const std::string& notGivenBack) {
    if (c.givenBack)
        return;
    c.givenBack = true;
    auto send = service<export2d::slotSendCommand>();
    if (!c.groupAlone || !send) {
        messageBox(notGivenBack, plat::MB_OK | plat::MB_ICONERROR);
        return;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        send("_u\n");
        const std::optional<bool> open = undoGroupOpen();
        if (!open) {
            messageBox(moduleText(textUndoUnanswered), plat::MB_OK | plat::MB_ICONERROR);
            return;
        }
        if (!*open) {
            messageBox(givenBack, plat::MB_OK | plat::MB_ICONERROR);
            return;
        }
    }
    messageBox(moduleText(textUndoRefused), plat::MB_OK | plat::MB_ICONERROR);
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

void giveBackPartDrawn(DescContext& c) {
    giveBack(c, withFile(textPartNotInserted, "DXFOUTB.DXF"), withFile(textPartNotGivenBack, "DXFOUTB.DXF"));
}

void giveBackLineNotTaken(DescContext& c) {
    giveBack(c, withFile(textGivenBack, "DXFIN.DXF"), withFile(textLineNotGivenBack, "DXFIN.DXF"));
}

} // namespace ts2d270
