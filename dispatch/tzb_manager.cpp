/*
 * Hands the building-services data of a drawing to the manager program as a chain of three
 * WM_COPYDATA packets: the database path, the byte block and a request to come to the front. The
 * command checks the chosen database and the drawing's units, then has the module fill the block.
 * The chain is offered to a running manager, offered again with another path kind, and at last
 * sent to a manager started here. On both routes the window's process is compared with the manager
 * program before a packet goes out. The chosen database is one file-wide pointer, which has to be
 * set before the command runs.
 */
#include "dispatch/tzb_manager.h"

#include "dispatch/command_frame.h"
#include "dispatch/module_list.h"
#include "dxf/command_state.h"
#include "dxf/input_db.h"
#include "host/bridge.h"
#include "host/errors.h"
#include "host/host_lookup.h"
#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/shm/shared_memory.h"
#include "platform/sync/waitable.h"
#include "varnadb/tzb_database.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kCommandNumber = 5007;
// Polling every 25 ms for up to 10000 ms gives at most 400 looks for the event of a started
// manager.
constexpr std::uint32_t kEventPollMs = 25;
constexpr std::uint32_t kStartWaitMs = 10000;
constexpr std::uint32_t kEventWaitMs = 100;
constexpr const char* kOwnKey = "Software\\Tessaro\\Vornex LT";

// Borrowed: nothing here opens or deletes it, so whoever sets it must set null before the database
// goes away.
tzbDatabase::Database* currentDatabase = nullptr;

// drenix's binding, kept for the life of the process.
int drenixIndex = -1;
void* drenixExport = nullptr;

// Copies nothing: `bytes` must stay alive and unchanged until the send has returned. The
// const_cast is there only because lpData is a non-const pointer.
plat::COPYDATASTRUCT packetData(std::int32_t kind, const void* bytes, std::uint32_t size) {
    plat::COPYDATASTRUCT cds;
    cds.dwData = tzbPacketKind(kind);
    cds.cbData = size;
    cds.lpData = const_cast<void*>(bytes);
    return cds;
}

int infoBox(unsigned textId, const std::string& caption, unsigned icon, unsigned buttons = plat::MB_OK) {
    return plat::messageBox(acadMainWindow, LoadResCString(textId).c_str(), caption.c_str(), buttons | icon);
}

} // namespace

// The fields are cleared after the free, so a second call, such as the destructor's after an
// explicit release, frees null and does nothing.
void TzbByteBlock::release() {
    std::free(data);
    data = nullptr;
    capacity = count = 0;
}

// Going through intptr_t keeps the sign: a code of -1 would fill all bits of the wider field. The
// four kinds in use are positive as 32-bit values and come out unchanged.
std::uintptr_t tzbPacketKind(std::int32_t kind) {
    return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(kind));
}

int tzbManagerLink::send(plat::HWND window) {
    if (!first)
        return 0;
    // The counts are zeroed first because the same chain is sent again on a later attempt; a count
    // left from an earlier try would pass for an acceptance.
    tzbManagerPacket* last = first;
    for (tzbManagerPacket* p = first; p; p = p->next) {
        p->sendCount = 0;
        last = p;
    }
    for (tzbManagerPacket* p = first; p; p = p->next) {
        plat::LRESULT answer = 0;
        // A timeout, a hung or vanished window and an answer of 0 all count as a refusal. The
        // packets behind the refused one are not sent, since the manager needs them in order.
        if (!plat::sendMessageTimeout(window, plat::WM_COPYDATA, sender,
                                      reinterpret_cast<plat::LPARAM>(&p->data), plat::SMTO_ABORTIFHUNG,
                                      managerReplyTimeoutMs, &answer) ||
            answer == 0)
            break;
        // Runs only once the manager has accepted this packet. The named window may have parents,
        // so the climb ends at the one without a parent, which is the one that can hold the
        // foreground.
        if (p->data.dwData == tzbPacketKind(tzbPacketForeground)) {
            plat::HWND top = window;
            for (plat::HWND parent = plat::getParent(top); parent != 0; parent = plat::getParent(top))
                top = parent;
            // Focus belongs to the manager's own thread here; the foreground is shared.
            if (plat::getForegroundWindow() != top)
                plat::setForegroundWindow(top);
        }
        ++p->sendCount;
    }
    // The last packet is reached only when those before it were accepted. If the second of three
    // is refused, the counts are 1, 0, 0 and the result is 0.
    return static_cast<int>(last->sendCount);
}

plat::HWND readTzbManagerWindow(plat::NamedEvent& event) {
    // The wait's outcome is not looked at: after 100 ms without a signal the mapping is read all
    // the same, and the caller's window check decides.
    plat::waitForSingleObject(event, kEventWaitMs);
    auto mapping = plat::SharedMemory::open(tzbManagerMappingName, tzbManagerMappingSize);
    if (!mapping)
        return 0;
    std::uint64_t window = 0;
    std::memcpy(&window, mapping->data(), sizeof window);
    return static_cast<plat::HWND>(window);
}

bool isTzbManagerWindow(plat::HWND window, const fs::path& program, std::uint32_t pid) {
    // Child windows are turned down, and an empty `program` turns down every window, which is what
    // happens when the program folder is unknown.
    auto info = plat::getWindowInfo(window);
    if (!info || (info->style & plat::WS_CHILD) || program.empty())
        return false;
    if (pid != 0 && info->processId != pid)
        return false;
    // The window's process must run the manager program itself, not merely claim its window.
    std::error_code ec;
    // The link in /proc leads to the file the process runs. fs::equivalent compares the files
    // themselves, not their spelling, so another path to the same file still matches; a process
    // that has ended gives an error and so false.
    const fs::path image = fs::path("/proc") / std::to_string(info->processId) / "exe";
    return fs::equivalent(image, program, ec) && !ec;
}

int tzbManagerLink::sendToRunning() {
    auto event = plat::NamedEvent::open(tzbManagerEventName);
    if (!event)
        return 0;
    const plat::HWND window = readTzbManagerWindow(*event);
    event.reset();
    if (!isTzbManagerWindow(window, managerProgram))
        return 0;
    return send(window);
}

int tzbManagerLink::startAndSend(const fs::path& program, const std::vector<std::string>& args) {
    plat::ProcessStart how;
    how.program = program;
    how.args = args;
    auto process = plat::Process::start(how);
    if (!process)
        return 0;
    std::unique_ptr<plat::NamedEvent> event;
    // `waited` counts the sleeps alone, so the real time can be a little longer. The event is
    // looked for before the exit code.
    for (std::uint32_t waited = 0; !event && waited < kStartWaitMs; waited += kEventPollMs) {
        event = plat::NamedEvent::open(tzbManagerEventName);
        if (!event) {
            if (process->exitCode())
                return 0; // it ended without making its event
            std::this_thread::sleep_for(std::chrono::milliseconds(kEventPollMs));
        }
    }
    if (!event)
        return 0;
    const plat::HWND window = readTzbManagerWindow(*event);
    event.reset();
    // With the process id given, a window of another running manager does not pass, even though it
    // runs the same program.
    if (!isTzbManagerWindow(window, program, process->id()))
        return 0;
    return send(window);
}

fs::path tzbManagerProgram() {
    std::string folder;
    plat::reg::Key key;
    if (plat::reg::Key::open(plat::reg::Hive::CurrentUser, kOwnKey, plat::reg::keyRead, key) ==
        plat::reg::errorSuccess)
        key.getString("VXLTDir", folder);
    if (folder.empty())
        return {};
    return plat::fs::resolve(folder + "\\" + tzbManagerProgramName);
}

int runTzb2Manager(tzbDatabase::Database* database) {
    if (!database)
        return 0; // the dispatcher runs this only with a chosen database
    // Declared before the packets and freed on return, so its bytes outlive every attempt below.
    TzbByteBlock block;
    if (bindExport(theModuleList(), "Drenix.vrx", "Tzb2Manager", drenixIndex, drenixExport)) {
        const int result = reinterpret_cast<vxmodule::Tzb2ManagerExport>(drenixExport)(database, block);
        if (result != 0 || block.count == 0 || !block.data) {
            infoBox(IDS_TZB_NO_DATA, LoadResCString(IDS_TZB_CAPTION), plat::MB_ICONINFORMATION);
            return 0;
        }
    } // without the export the manager still gets the path, and an empty block

    const std::string path = database->GetPathName();
    // The chain is built from its end, as each packet points to the one after it: path, then data,
    // then foreground.
    tzbManagerPacket foreground{packetData(tzbPacketForeground, nullptr, 0), 0, nullptr};
    tzbManagerPacket data{packetData(tzbPacketData, block.data, block.count), 0, &foreground};
    tzbManagerPacket pathPacket{
        packetData(tzbPacketPath, path.c_str(), static_cast<std::uint32_t>(path.size() + 1)), 0, &data};
    tzbManagerLink link;
    link.first = &pathPacket;
    link.managerProgram = tzbManagerProgram();

    if (link.sendToRunning())
        return 1;
    // Only the kind of the path packet changes; the whole chain goes out again. With no manager
    // running, both attempts end at the missing event.
    pathPacket.data.dwData = tzbPacketKind(tzbPacketPathAgain);
    if (link.sendToRunning())
        return 1;
    pathPacket.data.dwData = tzbPacketKind(tzbPacketPath);
    if (link.managerProgram.empty())
        return 0;
    return link.startAndSend(link.managerProgram, {path});
}

tzbDatabase::Database* currentTzbDatabase() {
    return currentDatabase;
}

void setCurrentTzbDatabase(tzbDatabase::Database* database) {
    currentDatabase = database;
}

void tzbManagerCommand(CommandContext&) {
    if (!commandUndoOpen)
        alt_send("_UNDO\n_END\n");
    tzbDatabase::Database* database = currentTzbDatabase();
    if (!database) {
        infoBox(IDS_TZB_NO_DATABASE, LoadResCString(IDS_TZB_CAPTION), plat::MB_ICONERROR);
        unlink_DXF();
        return;
    }
    // The question appears only for a drawing in other units; any answer but Yes ends the command.
    if (drawingUnits != 1000 && infoBox(IDS_TZB_NOT_MILLIMETRES, QueryAppTitle(), plat::MB_ICONINFORMATION,
                                        plat::MB_YESNO) != plat::IDYES) {
        unlink_DXF();
        return;
    }
    // The load has to come before unlink_DXF, which deletes the exchange files.
    loadDxfIn(nullptr);
    runTzb2Manager(database);
    unlink_DXF();
}

bool registerTzbManagerCommand() {
    return registerSetUpCommand(kCommandNumber, tzbManagerCommand, "tzbManagerCommand");
}
