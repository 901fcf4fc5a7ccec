// Phase 1 of a round trip, in this order: the script sent (every variant);
// then, for variant I, a step at a time, each read back before the next: the
// undo group seen open, the picked objects written (DXFIN.DXF) and read, the
// CAD's group of them made, the picked texts' own files written, inserted
// and gathered, exploded into POINT.DXF and their pieces erased, the
// phase-2 number stored; and what a step refused twice does.

#include "dispatch/round_trip.h"
#include "dispatch/round_trip_state.h"

#include "dxf/cad_services.h"
#include "dxf/exchange.h"
#include "host/acad_env.h"
#include "host/bridge.h"
#include "host/cmdline.h"
#include "host/erase_check.h"
#include "host/host_lookup.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/window/window.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace roundtrip {

namespace {

// "%s": the picked text's exchange file that could not be written.
constexpr unsigned kPickedTextUnwrittenText = 1470;
// "%s": the exchange file the CAD did not write the picked objects to.
constexpr unsigned kPickedUnwrittenText = 1471;
// "%s": a step of phase 1 the CAD refused twice; the drawing is unchanged (checked).
constexpr unsigned kStepRefusedUnchangedText = 1473;
// "%s": a step of phase 1 the CAD refused twice; its undo took phase 1 back (checked).
constexpr unsigned kStepRefusedTakenBackText = 1474;
// "%s": a step of phase 1 the CAD refused twice, and the undo that would take phase 1 back too.
constexpr unsigned kStepRefusedUndoRefusedText = 1475;
// "%s": a step of phase 1 the CAD refused twice; the undo was sent, but the CAD does not tell whether it
// took.
constexpr unsigned kStepRefusedUndoUncheckedText = 1477;
// "%s": the check file of a step of phase 1 that did not come; phase 1 is taken back by the undo.
constexpr unsigned kCheckUnwrittenText = 1480;
// As kCheckUnwrittenText inside the user's own group: what phase 1 put in erased instead.
constexpr unsigned kCheckUnwrittenUsersGroupText = 1489;
// "%s": the file of a picked text put in again to explode it, whose erase the CAD refused twice.
constexpr unsigned kPickedTextNotErasedText = 1487;

// Held in IDCMD while the phase-2 number is being stored: not a number, so
// the WATCH poller leaves it, and only the CAD's _setenv replaces it.
constexpr const char* kIdCmdAwaited = "-";

} // namespace

std::string freshGroupName() {
    static unsigned made = 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return "VORNEX_PICK_" + std::to_string(getpid()) + "_" + std::to_string(ms) +
           (made++ == 0 ? "" : "_" + std::to_string(made));
}

namespace {

// The picked texts' files, the last put in first.
std::vector<std::string> pickedTextFilesLastFirst(std::size_t texts) {
    std::vector<std::string> names;
    for (std::size_t i = texts; i > 0; --i)
        names.push_back(pickedTextFileName(unsigned(i - 1)));
    return names;
}

// Whether the previous selection set holds the `texts` picked texts put in
// again (by content) and nothing else; false when it could not be read.
bool textsGathered(std::size_t texts) {
    const char* checkFile = clearedCheckFile();
    if (!checkFile)
        return false;
    sendAndWait(("_DXFOUT\n" + fileArgument(workFolder, checkFile) + "\n_O\n_P\n\n_BINARY\n").c_str());
    dxfDBase gathered;
    const bool read = readWorkFile(gathered, checkFile);
    plat::fs::deleteFile(eraseCheckPath());
    if (!read)
        return false;
    std::multiset<std::string> wanted;
    for (std::size_t i = 0; i < texts; ++i) {
        dxfDBase text;
        if (!readWorkFile(text, pickedTextFileName(unsigned(i)).c_str()))
            return false;
        wanted.merge(contentsOf(text));
    }
    return contentsOf(gathered) == wanted;
}

// What UNDOCTL showed of the undo that takes phase 1 back.
enum class UndoSeen { taken, refused, unchecked };

// Takes phase 1 back while its groups are open: U ends them and undoes the
// group, which UNDOCTL shows closed. A U seen refused (the group still open)
// did nothing and is sent once more; one that stays refused leaves the
// groups closed for the user's own U. A CAD that does not answer UNDOCTL
// leaves the U unchecked, and so does one whose window has gone: a group
// still open there (its link answering a moment longer) refused nothing.
UndoSeen takeBackOpenGroups(const char* groupEnds, void (*send)(const char* text)) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        send("_u\n");
        const std::optional<bool> open = undoGroupOpen();
        if (!open || (*open && acadMainWindow && !plat::isWindow(acadMainWindow)))
            return UndoSeen::unchecked;
        if (!*open)
            return UndoSeen::taken;
    }
    send((std::string(kRestore) + groupEnds).c_str());
    return UndoSeen::refused;
}

} // namespace

void takeBackRefusedStep(const std::string& step, const char* groupEnds, void (*send)(const char* text)) {
    const UndoSeen undo = takeBackOpenGroups(groupEnds, send);
    tellUser(undo == UndoSeen::taken     ? kStepRefusedTakenBackText
             : undo == UndoSeen::refused ? kStepRefusedUndoRefusedText
                                         : kStepRefusedUndoUncheckedText,
             step);
}

namespace {

// Variant I step by step, on the CAD whose command line the companion
// reaches: each step is read back before the next goes.
class StepwisePhaseOne {
  public:
    explicit StepwisePhaseOne(RoundTrip& rt) : rt_(rt), usersGroup_(rt.usersGroup()) {}
    // True when the phase-2 number was stored: phase 2 follows.
    bool run();

  private:
    bool groupSeenOpen();
    bool pickedNotWritten(const std::string& dxfIn);
    bool groupMade();
    bool gathered(const std::string& gather, std::size_t texts);
    bool piecesErased(const std::string& explode);
    bool phaseTwoNumberStored(const std::string& before);
    bool checkUnwritten(bool piecesMade);
    bool refused(const std::string& step, bool drawingAsBefore = true);

    RoundTrip& rt_;
    const bool usersGroup_;
    // What ends phase 1's one group so far, when it ends early; none inside the user's.
    std::string groupEnd() const { return usersGroup_ ? "" : "_UNDO\n_END\n"; }
    std::string idcmdStep() const { return "_setenv IDCMD " + std::to_string(rt_.row.phase2Number); }
};

bool StepwisePhaseOne::run() {
    // The rest waits for the picked objects: the CAD has written them once
    // it has cleared BUSY behind the export (a large selection may take it
    // longer than the handshake's wait). Without the file nothing is exploded.
    waitForCad();
    if (!groupSeenOpen())
        return false;
    const std::string dxfIn = workFolder + "\\" + dxfInFileName;
    if (!plat::fs::isFile(dxfIn))
        return pickedNotWritten(dxfIn);
    if (auto held = std::make_unique<dxfDBase>(); readWorkFile(*held, dxfInFileName))
        rt_.picked = std::move(held);
    if (!groupMade())
        return false;
    const DxfCadServices& host = cadServiceTable();
    const bool unitsFlag = !(host.insertsUnitless && host.insertsUnitless());
    std::vector<std::string> inserts, unwritten;
    for (const std::string& path : writePickedTexts(dxfIn, workFolder, &unwritten))
        inserts.push_back(buildInsertCommand(path.c_str(), nullptr, unitsFlag));
    // Else the module meets a text without its pieces and can only call the selection wrong.
    for (const std::string& path : unwritten)
        tellUser(kPickedTextUnwrittenText, path);
    rt_.row.textsInserted = unsigned(inserts.size());
    PickedTextsSteps steps = pickedTextsSteps(rt_.row.phase2Number, workFolder, inserts, rt_.group);
    if (usersGroup_)
        steps.explode = withoutGroupBegins(steps.explode);
    // Outside the user's group the U of phase 1's group takes back whatever
    // the explode took: the texts go in with it. Inside it no U comes after:
    // a text insert or its select refused leaves "last" another object (the
    // user's), which the explode would take. The previous set must hold the
    // texts put in again and nothing else.
    if (!usersGroup_)
        steps.explode = steps.gather + steps.explode;
    else if (!inserts.empty() && !gathered(steps.gather, inserts.size()))
        return false;
    return piecesErased(steps.explode) && phaseTwoNumberStored(steps.restore);
}

bool StepwisePhaseOne::groupSeenOpen() {
    // Nothing is made before the group that takes it back is seen open: a
    // refused UNDO BEGIN opened none and is sent once more.
    for (int attempt = 0; rt_.row.groupOpenBefore == false && undoGroupOpen() == false; ++attempt) {
        if (attempt == 1) {
            alt_send(kRestore);
            tellUser(kStepRefusedUnchangedText, "_UNDO _BEGIN");
            return false;
        }
        alt_send("_UNDO\n_BEGIN\n");
        waitForCad();
    }
    return true;
}

bool StepwisePhaseOne::pickedNotWritten(const std::string& dxfIn) {
    // The picked objects were not written out: nothing is done with them,
    // and phase 2 finds no input. The user hears which file it was.
    tellUser(kPickedUnwrittenText, dxfIn, cadGone());
    rt_.row.pickedUnwritten = true;
    // The inner group stands for the one POINT.DXF's part would have begun: phase 2 ends two.
    return phaseTwoNumberStored((usersGroup_ ? "" : "_UNDO\n_BEGIN\n") + std::string(kRestore));
}

bool StepwisePhaseOne::groupMade() {
    // The picked objects stay in the drawing, held by a group of the CAD's
    // for the step that inserts what replaces them. The previous set without
    // what the group holds is empty once it holds them all; while it does
    // not, the previous set is still the picked objects, and the group goes
    // once more.
    rt_.group = freshGroupName();
    const std::string make = pickedTextsSteps(rt_.row.phase2Number, workFolder, {}, rt_.group).group;
    for (int attempt = 0; attempt < 2; ++attempt) {
        sendAndWait(make.c_str());
        const auto outside = exportedHandles("_P\n_R\n_G\n" + rt_.group + "\n");
        if (!outside)
            return checkUnwritten(false);
        if (outside->empty())
            return true;
    }
    rt_.group.clear();
    alt_send((kRestore + groupEnd()).c_str());
    tellUser(kStepRefusedUnchangedText, "_-GROUP _C");
    return false;
}

bool StepwisePhaseOne::gathered(const std::string& gather, std::size_t texts) {
    // Texts put in that are not gathered are erased again, and the step goes once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        sendAndWait(gather.c_str());
        if (textsGathered(texts))
            return true;
        if (!eraseFilesAtTheEnd(pickedTextFilesLastFirst(texts), kPickedTextNotErasedText, sendAndWait))
            return refused("_-INSERT, _SELECT _L", false);
    }
    return refused("_-INSERT, _SELECT _L");
}

bool StepwisePhaseOne::piecesErased(const std::string& explode) {
    // The pieces written to POINT.DXF are what their erase must take.
    const EraseSeen seen = eraseTook(
        explode,
        [] {
            dxfDBase pieces;
            return readWorkFile(pieces, pointFileName) ? handlesOf(pieces, false)
                                                       : std::unordered_set<std::string>{};
        },
        [](const std::string& text) { sendAndWait(text.c_str()); });
    if (seen == EraseSeen::taken)
        return true;
    if (seen == EraseSeen::unchecked) {
        alt_send(kRestore);
        return checkUnwritten(true);
    }
    // No U takes the pieces back inside the user's group: they are erased from the drawing's end.
    const bool removed =
        !usersGroup_ || eraseFilesAtTheEnd({pointFileName}, kPickedTextNotErasedText, sendAndWait);
    return refused("_erase _P", removed);
}

bool StepwisePhaseOne::phaseTwoNumberStored(const std::string& before) {
    // The phase-2 number goes by the CAD's _setenv; read back, IDCMD still
    // holds the companion's mark when the CAD refused it, and it goes once more.
    const std::string foot = phaseTwoFoot(rt_.row.phase2Number);
    WriteAcadEnvStr("IDCMD", kIdCmdAwaited);
    for (int attempt = 0; attempt < 2; ++attempt) {
        alt_send(((attempt == 0 ? before : std::string()) + foot).c_str());
        waitForCad();
        char value[acadEnvBufferSize] = "";
        GetAcadEnvStr("IDCMD", value);
        if (std::strcmp(value, kIdCmdAwaited) != 0)
            return true;
    }
    WriteAcadEnvStr("IDCMD", "0");
    return refused(idcmdStep());
}

bool StepwisePhaseOne::checkUnwritten(bool piecesMade) {
    // A check file that did not come: whether the step took nobody saw, so
    // phase 1 goes no further. Outside the user's group the CAD's undo of its
    // open groups takes back whatever it made; inside it the pieces it made
    // are erased from the drawing's end and the CAD's group of the picked
    // objects goes.
    const std::string check = eraseCheckPath();
    const bool gone = cadGone();
    if (usersGroup_) {
        if (piecesMade)
            eraseFilesAtTheEnd({pointFileName}, kPickedTextNotErasedText, sendAndWait);
        sendAndWait(groupExplode(rt_.group).c_str());
        tellUser(kCheckUnwrittenUsersGroupText, check, gone);
        return false;
    }
    takeBackOpenGroups(piecesMade ? phaseOneGroupEnds(rt_.row) : "_UNDO\n_END\n", sendAndWait);
    tellUser(kCheckUnwrittenText, check, gone);
    return false;
}

bool StepwisePhaseOne::refused(const std::string& step, bool drawingAsBefore) {
    // A step the CAD refused twice: phase 1 ends itself. Outside the user's
    // group the undo of its open groups takes back what it made; inside it
    // what it put in was erased already (`drawingAsBefore` when that was
    // seen), and the CAD's group of the picked objects goes.
    if (!usersGroup_) {
        takeBackRefusedStep(step, phaseOneGroupEnds(rt_.row), sendAndWait);
        return false;
    }
    sendAndWait((kRestore + (rt_.group.empty() ? std::string() : groupExplode(rt_.group))).c_str());
    if (drawingAsBefore)
        tellUser(kStepRefusedUnchangedText, step);
    return false;
}

} // namespace

} // namespace roundtrip

bool sendDxfRoundTrip(unsigned number, std::uint32_t commandNumber) {
    // Numbers without a row (2027 to 2034) have no script: nothing goes to the CAD.
    std::optional<std::string> script = buildRoundTripScript(number, workFolder);
    if (!script)
        return true;
    // A round trip whose phase 2 never came lets its group go first.
    if (roundtrip::RoundTrip* earlier = roundtrip::heldState(); earlier && !earlier->group.empty())
        alt_send(roundtrip::groupExplode(earlier->group).c_str());
    heldRoundTrip().reset();
    auto rt = std::make_unique<roundtrip::RoundTrip>(*findRoundTrip(number));
    rt->commandNumber = commandNumber;
    plat::fs::deleteFile(workFolder + "\\" + dxfInFileName);
    // Without the CAD's command line nothing is sent: nothing to wait for, nothing erased.
    const bool stepwise = rt->row.variant == 'I' && CommandLineHasClient();
    // A group open before phase 1 would hide whether phase 1 opened its own.
    // Inside the user's own group phase 1 opens none: no U goes there (it
    // would take his whole group), and a begin or end of ours the CAD
    // refused there could not be seen (UNDOCTL shows only that some group is
    // open), so his END would close ours, or ours his.
    rt->row.groupOpenBefore = stepwise ? roundtrip::undoGroupOpen() : std::nullopt;
    if (rt->usersGroup())
        *script = roundtrip::withoutGroupBegins(*script);
    alt_send(script->c_str());
    if (stepwise && !roundtrip::StepwisePhaseOne(*rt).run()) {
        unlink_DXF();
        return false;
    }
    heldRoundTrip() = std::move(rt);
    return true;
}
