#pragma once
// The link to the building-services (TZB) manager, a program of its own
// (TZBMGR.EXE in the program's folder): the drenix module turns the current
// drawing's building-services data into a byte block, and the companion hands
// it, with the path of the current database, to a running manager by
// WM_COPYDATA, or starts the manager and then hands it over.
//
// A running manager is found through its named event and its named mapping,
// whose first 8 bytes hold its window. The window is trusted only when it
// belongs to the manager: a process running the manager program from the
// program's folder (or the very process the companion started). The manager
// is started by path with an argument vector, never through a command line.
//
// Main thread only (the command executor); each send waits for the manager's
// answer, bounded by managerReplyTimeoutMs and ended at once when it dies.

#include "common/module_export.h"
#include "platform/named/named.h"
#include "platform/window/window.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tzbDatabase {
class Database;
}

// Packet kinds (COPYDATASTRUCT::dwData).
inline constexpr std::int32_t tzbPacketPath = 0x7D3E5001;       // the database path, NUL included
inline constexpr std::int32_t tzbPacketPathAgain = 0x7D3E5002;  // the same, on the second attempt
inline constexpr std::int32_t tzbPacketData = 0x7D3E5010;       // the byte block of Tzb2Manager
inline constexpr std::int32_t tzbPacketForeground = 0x7D3E5030; // no data: the manager comes to the front

inline constexpr const char* tzbManagerEventName = "TSVX_TZBMGR_HWND_EVENT";
inline constexpr const char* tzbManagerMappingName = "TSVX_TZBMGR_HWND_FILE";
inline constexpr const char* tzbManagerProgramName = "TZBMGR.EXE";
inline constexpr std::size_t tzbManagerMappingSize = 256;

// How long one packet may wait for the manager's answer.
inline constexpr std::uint32_t managerReplyTimeoutMs = 30000;

// Numbered texts.
inline constexpr unsigned IDS_TZB_NO_DATABASE = 1105;
inline constexpr unsigned IDS_TZB_CAPTION = 1106;
inline constexpr unsigned IDS_TZB_NO_DATA = 1108;
inline constexpr unsigned IDS_TZB_NOT_MILLIMETRES = 1445;

// The byte block that drenix's Tzb2Manager fills. Whoever fills it allocates
// with malloc; its holder frees it (one heap per process here).
struct TzbByteBlock : vxmodule::ByteBlock {
    TzbByteBlock() = default;
    TzbByteBlock(const TzbByteBlock&) = delete;
    TzbByteBlock& operator=(const TzbByteBlock&) = delete;
    ~TzbByteBlock() { release(); }
    void release();
};

// One message to the manager.
struct tzbManagerPacket {
    plat::COPYDATASTRUCT data;
    std::uint32_t sendCount = 0;
    tzbManagerPacket* next = nullptr;
};

// The packet kind as the field holds it: the 32-bit code widened with its sign.
std::uintptr_t tzbPacketKind(std::int32_t kind);

struct tzbManagerLink {
    tzbManagerPacket* first = nullptr;
    plat::WPARAM sender = 0; // WM_COPYDATA's wParam
    // The manager program whose windows are trusted (empty: none is).
    std::filesystem::path managerProgram;

    // Sends the packets in order until one is refused; after the foreground
    // packet the manager's top-level window becomes the foreground window.
    // 1 when every packet was accepted (the last one's send count), else 0.
    int send(plat::HWND window);
    // A running manager: its event, its window (checked), the packets.
    int sendToRunning();
    // Starts the manager and sends once its event and a window of the
    // started process are there (the event is looked for every 25 ms for up to 10 s).
    int startAndSend(const std::filesystem::path& program, const std::vector<std::string>& args);
};

// The window that the manager's mapping names (after waiting up to 100 ms
// for its event); 0 when there is no mapping.
plat::HWND readTzbManagerWindow(plat::NamedEvent& event);

// Whether `window` is a top-level window of a process that runs `program`
// (and, when `pid` is not 0, of that process).
bool isTzbManagerWindow(plat::HWND window, const std::filesystem::path& program, std::uint32_t pid = 0);

// The manager program in the program's folder (the value VXLTDir of the
// program's key); empty when the folder is not known.
std::filesystem::path tzbManagerProgram();

// Hands the building-services data of the current drawing to the manager: 1
// when the manager received it, 0 when not.
int runTzb2Manager(tzbDatabase::Database* database);

// The database the building-services command chose (null: none opened one).
tzbDatabase::Database* currentTzbDatabase();
void setCurrentTzbDatabase(tzbDatabase::Database* database);

struct CommandContext;
// Command 5007: without a current database text 1105; a drawing not in
// millimetres asks (text 1445) first; then the drawing's data goes to the
// manager. The exchange files are deleted in every case.
void tzbManagerCommand(CommandContext& context);
// Registers it; false (the box names the command) when its number is taken already.
[[nodiscard]] bool registerTzbManagerCommand();
