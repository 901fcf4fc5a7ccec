#pragma once
// The DDE clients of the companion: `ddeCommandClient`, the HOOK thread's
// conversation with the CAD's DDE server (topic "SYSTEM") with its send queue
// and piece splitting, and `ddeClient`, the small client with which a second
// instance hands a drawing to the running CAD.

#include "platform/dde/dde.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// A command text cut into the pieces of its execute transactions: the text
// with its terminating NUL in consecutive pieces of 511 bytes, each piece
// sent as a NUL-terminated string (the strings are given here without it).
// 510 characters give one piece; 511 give the 511 characters and an empty
// piece; 1021 give 511 and 510.
std::vector<std::string> SplitCommandPieces(std::string_view text);
inline constexpr size_t ddePieceBytes = 511;
inline constexpr std::chrono::milliseconds ddeExecuteTimeout{5000};

// The DDE topic of the command channel.
inline constexpr const char* acadDdeTopic = "SYSTEM";

class ddeCommandClient {
  public:
    ddeCommandClient();
    ~ddeCommandClient();
    ddeCommandClient(const ddeCommandClient&) = delete;
    ddeCommandClient& operator=(const ddeCommandClient&) = delete;

    // 0 on success (the DDE layer needs no set-up here; kept for the shared reference count).
    int initialize();
    // Connects to the server of `service`, topic "SYSTEM", run by process `pid`; 1 when connected, else 0.
    int connect(std::string_view service, pid_t pid);
    // Queues the text and, unless a drain already runs on this thread, sends
    // the queue piece by piece. False when a piece of this call's drain was
    // not accepted (refused, timed out or no conversation); the rest still go.
    bool send(std::string_view text);
    void disconnect();
    int isConnected() const { return connected_; }
    void clearConnected() { connected_ = 0; }

    // Runs (on a DDE watcher thread) when the server drops the conversation:
    // the disconnect notification of the Part's DDE callback.
    void onServerLost(std::function<void()> handler);

    // Pieces sent since the last reconnect.
    unsigned pieceCount() const { return pieces_; }
    pid_t serverPid() const;

    // `DDE_HACK`: reconnect before a send once more pieces than this went out
    // on one conversation (0: never). Set from the configuration.
    static int ddeHack;

  private:
    // Cleared by the DDE watcher thread when the server goes; read by the HOOK thread.
    std::atomic<int> connected_{0};
    std::string service_;
    pid_t pid_ = 0;
    std::unique_ptr<plat::dde::Conversation> conversation_;
    std::function<void()> lost_;
    std::vector<std::string> queue_;
    bool sending_ = false;
    unsigned pieces_ = 0;
    bool initialized_ = false;
};

// The shared client of the HOOK thread (null outside the command-line window's
// life); other threads only test it.
extern std::atomic<ddeCommandClient*> theDdeCommandClient;

// The second instance's client (topic "System").
class ddeClient {
  public:
    ~ddeClient() { close(); }
    bool connect(std::string_view service);
    // One execute of the text without its NUL. True only when the server accepted it.
    bool execute(std::string_view text);
    void close();

  private:
    std::unique_ptr<plat::dde::Conversation> conversation_;
};
