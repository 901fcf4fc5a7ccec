// libFuzzer target: what a DDE client sends to the server, as raw bytes on
// its socket. The server answers only with whole frames, runs no execute
// before a hello with its service and topic, and ends the connection after
// the client has finished sending.
#include "fuzz/fuzz_support.h"

#include "platform/dde/dde.h"
#include "platform/runtime/runtime.h"
#include "platform/text/ascii.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

std::atomic<int> executes{0};

struct Frame {
    std::uint32_t type = 0, seq = 0, len = 0;
};

// Whether the input begins with a whole hello frame for "svc"/"SYSTEM".
bool startsWithGoodHello(const uint8_t* data, size_t size) {
    Frame f;
    if (size < sizeof f)
        return false;
    std::memcpy(&f, data, sizeof f);
    if (f.type != 1 || f.len > size - sizeof f)
        return false;
    std::string_view p(reinterpret_cast<const char*>(data) + sizeof f, f.len);
    auto z = p.find('\0');
    if (z == p.npos || !plat::text::equalsAsciiNoCase(p.substr(0, z), "svc"))
        return false;
    auto rest = p.substr(z + 1);
    auto z2 = rest.find('\0');
    return z2 != rest.npos && plat::text::equalsAsciiNoCase(rest.substr(0, z2), "SYSTEM");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string socketPath = [] {
        vxfuzz::privateRoot();
        plat::dde::Server::Handlers h;
        h.execute = [](std::string_view d) {
            ++executes;
            return !d.empty() && d[0] == '_';
        };
        static auto server = plat::dde::Server::start("svc", "SYSTEM", h);
        vxfuzz::require(server != nullptr, "server");
        std::string path;
        for (const auto& e : std::filesystem::directory_iterator(plat::runtimeDir("dde")))
            path = e.path().string();
        return path;
    }();
    const int before = executes;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    vxfuzz::require(fd >= 0, "socket");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    int connected;
    do
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    while (connected < 0 && errno == EINTR);
    vxfuzz::require(connected == 0, "connect");
    // Sends while reading answers, so neither side waits on a full buffer.
    std::string answers;
    size_t sent = 0;
    bool open = true;
    if (size == 0)
        ::shutdown(fd, SHUT_WR);
    while (open) {
        pollfd p{fd, short(POLLIN | (sent < size ? POLLOUT : 0)), 0};
        // The fuzzer's timer interrupts waits: EINTR is no answer.
        int ready;
        do
            ready = ::poll(&p, 1, 15000);
        while (ready < 0 && errno == EINTR);
        vxfuzz::require(ready > 0, "the server ends the connection in time");
        if (p.revents & POLLOUT) {
            ssize_t w = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w > 0) {
                sent += size_t(w);
                if (sent == size)
                    ::shutdown(fd, SHUT_WR);
            } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                sent = size; // the server has gone: it read enough to refuse
            }
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0)
                answers.append(buf, size_t(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                open = false;
        }
    }
    ::close(fd);
    // Whole answer frames only: hello answers (5 bytes) and execute answers (1 byte).
    size_t at = 0;
    while (at < answers.size()) {
        Frame f;
        vxfuzz::require(answers.size() - at >= sizeof f, "whole frame header");
        std::memcpy(&f, answers.data() + at, sizeof f);
        vxfuzz::require((f.type == 2 && f.len == 1 + sizeof(pid_t)) || (f.type == 4 && f.len == 1),
                        "answer kind");
        vxfuzz::require(answers.size() - at - sizeof f >= f.len, "whole frame");
        at += sizeof f + f.len;
    }
    if (!startsWithGoodHello(data, size))
        vxfuzz::require(executes == before, "no execute before a good hello");
    return 0;
}
