#pragma once
#pragma GCC visibility push(default)
// The DDE transport: a service/topic server and its clients over Unix domain
// sockets below the runtime root (folder "dde", mode 0700). One server per
// process and (service, topic); clients find the servers of a service and
// topic (names compare without regard to case) and choose one by its
// process id. The only transaction is the execute: the client sends bytes,
// the server's handler accepts or refuses them, the client gets the answer
// or a time-out. Every request carries a sequence number that the answer
// echoes, so a late answer is never taken for the next one.
//
// A server that ends (or whose process dies) drops its clients; each client
// sees the disconnect: the next execute fails and its disconnect handler runs
// (once, on a watcher thread of the client).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace plat::dde {

class Server {
  public:
    struct Handlers {
        // An execute's bytes as sent; true accepts it. Runs on the server's thread.
        std::function<bool(std::string_view data)> execute;
        // A client connected or went away (ids count from 1). Server's thread.
        std::function<void(unsigned client)> connected;
        std::function<void(unsigned client)> disconnected;
    };

    // Starts serving `service`/`topic` for this process; null with a reason in
    // `error` when the name is taken by this process already or the socket
    // cannot be made.
    static std::unique_ptr<Server> start(std::string_view service, std::string_view topic, Handlers handlers,
                                         std::string* error = nullptr);
    // Stops serving: the socket goes away and every client is dropped.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Number of clients connected now.
    unsigned clientCount() const;

    struct Impl;

  private:
    explicit Server(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

enum class ExecResult {
    accepted,     // the server's handler took the data
    refused,      // the server's handler refused it
    timedOut,     // no answer within the time-out
    disconnected, // no conversation (never connected, or the server went away)
};

class Conversation {
  public:
    // Process ids of the live servers of `service`/`topic`, oldest first.
    static std::vector<pid_t> servers(std::string_view service, std::string_view topic);
    // Connects to the server of that process (0: the first live one); null when none answers.
    static std::unique_ptr<Conversation> connect(std::string_view service, std::string_view topic,
                                                 pid_t pid = 0);
    // Every live server of the service and topic, in the order of `servers`.
    static std::vector<std::unique_ptr<Conversation>> connectAll(std::string_view service,
                                                                 std::string_view topic);

    ~Conversation(); // disconnects; the disconnect handler does not run for a disconnect of ours
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    pid_t serverPid() const;
    bool isConnected() const;
    // One execute transaction; waits at most `timeout` for the server's answer.
    ExecResult execute(std::string_view data, std::chrono::milliseconds timeout);
    // Runs `handler` once when the server drops the conversation (from a watcher
    // thread). Set it before the server may go; replaces an earlier handler.
    void onDisconnect(std::function<void()> handler);
    // Ends the conversation now (the disconnect handler does not run).
    void disconnect();

    struct Impl;

  private:
    explicit Conversation(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace plat::dde

#pragma GCC visibility pop
