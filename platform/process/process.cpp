#include "platform/process/process.h"

#include "platform/sync/sys.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plat {
namespace {

constexpr const char* kIdleEnv = "VX_INPUT_IDLE_FD";
// The descriptor number the idle pipe gets in the child.
constexpr int kIdleChildFd = 3;

int pidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

std::uint32_t decodeStatus(const siginfo_t& si) {
    if (si.si_code == CLD_EXITED)
        return static_cast<std::uint32_t>(si.si_status);
    return 128u + static_cast<std::uint32_t>(si.si_status);
}

// Our own idle descriptor (when we were started by such a parent and have not
// signalled yet) must not leak into our children.
void keepIdleFdFromChildren() {
    if (std::getenv(kIdleEnv))
        ::fcntl(kIdleChildFd, F_SETFD, FD_CLOEXEC);
}

} // namespace

std::unique_ptr<Process> Process::start(const ProcessStart& how, int* error) {
    auto fail = [&](int e) -> std::unique_ptr<Process> {
        if (error)
            *error = e;
        return nullptr;
    };
    int idle[2];
    if (::pipe2(idle, O_CLOEXEC) != 0)
        return fail(errno);
    keepIdleFdFromChildren();

    std::vector<std::string> argvS{how.program.string()};
    argvS.insert(argvS.end(), how.args.begin(), how.args.end());
    std::vector<char*> argv;
    for (auto& a : argvS)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child's environment: ours or the given one, without an idle
    // descriptor of our own parent, with the child's.
    std::vector<std::string> envS;
    if (how.environment) {
        envS = *how.environment;
    } else {
        for (char** e = environ; *e; ++e)
            envS.emplace_back(*e);
    }
    std::erase_if(envS, [](const std::string& v) { return v.rfind(std::string(kIdleEnv) + "=", 0) == 0; });
    // The parent's id in the value: a grandchild that inherits the variable
    // (not through us) must not write into whatever its descriptor 3 is.
    envS.push_back(std::string(kIdleEnv) + "=" + std::to_string(kIdleChildFd) + ":" +
                   std::to_string(::getpid()));
    std::vector<char*> envp;
    for (auto& v : envS)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // dup2 onto another number clears close-on-exec for the child's copy.
    int src = idle[1];
    if (src == kIdleChildFd) {
        src = ::fcntl(idle[1], F_DUPFD_CLOEXEC, 10);
    }
    posix_spawn_file_actions_adddup2(&fa, src, kIdleChildFd);
    if (!how.workDir.empty())
        posix_spawn_file_actions_addchdir_np(&fa, how.workDir.c_str());
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (src != idle[1])
        ::close(src);
    ::close(idle[1]);
    if (rc != 0) {
        ::close(idle[0]);
        return fail(rc);
    }
    std::unique_ptr<Process> p(new Process);
    p->pid_ = static_cast<std::uint32_t>(pid);
    p->child_ = true;
    p->idleFd_ = idle[0];
    // Our unreaped child cannot be replaced by another process of that id.
    p->pidfd_ = pidfdOpen(pid);
    if (p->pidfd_ < 0) {
        int e = errno;
        ::kill(pid, SIGKILL);
        sys::retry([&] { return ::waitpid(pid, nullptr, 0); });
        return fail(e);
    }
    return p;
}

std::unique_ptr<Process> Process::open(std::uint32_t pid) {
    int fd = pidfdOpen(static_cast<pid_t>(pid));
    if (fd < 0)
        return nullptr;
    std::unique_ptr<Process> p(new Process);
    p->pid_ = pid;
    p->pidfd_ = fd;
    return p;
}

Process::~Process() {
    if (pidfd_ >= 0)
        reap(false); // no zombie for a child that has ended
    if (pidfd_ >= 0)
        ::close(pidfd_);
    if (idleFd_ >= 0)
        ::close(idleFd_);
}

std::uint32_t Process::waitForInputIdle(std::uint32_t timeoutMs) {
    if (idle_)
        return WAIT_OBJECT_0;
    if (idleFd_ < 0)
        return WAIT_FAILED;
    pollfd p{idleFd_, POLLIN, 0};
    int r = sys::pollUntil(&p, 1, sys::Deadline(timeoutMs));
    if (r == 0)
        return WAIT_TIMEOUT;
    if (r < 0)
        return WAIT_FAILED;
    char b;
    ssize_t n = sys::retry([&] { return ::read(idleFd_, &b, 1); });
    ::close(idleFd_);
    idleFd_ = -1;
    if (n != 1)
        return WAIT_FAILED;
    idle_ = true;
    return WAIT_OBJECT_0;
}

bool Process::reap(bool block) {
    if (exit_)
        return true;
    if (!child_)
        return false;
    siginfo_t si{};
    int r = sys::retry(
        [&] { return ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &si, WEXITED | (block ? 0 : WNOHANG)); });
    if (r != 0 || si.si_pid == 0)
        return false;
    exit_ = terminatedWith_ ? *terminatedWith_ : decodeStatus(si);
    return true;
}

std::optional<std::uint32_t> Process::exitCode() {
    if (reap(false))
        return exit_;
    return std::nullopt;
}

bool Process::terminate(std::uint32_t code) {
    if (exitCode())
        return false;
    if (::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) != 0)
        return false;
    terminatedWith_ = code;
    if (child_)
        reap(true);
    return true;
}

bool Process::tryAcquire() {
    pollfd p{pidfd_, POLLIN, 0};
    return sys::retry([&] { return ::poll(&p, 1, 0); }) > 0;
}

void signalInputIdle() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* v = std::getenv(kIdleEnv);
        if (!v)
            return;
        int fd = -1;
        long parent = -1;
        if (std::sscanf(v, "%d:%ld", &fd, &parent) != 2 || parent != static_cast<long>(::getppid()))
            return;
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
            return;
        char one = 1;
        sys::retry([&] { return ::write(fd, &one, 1); });
        ::close(fd);
    });
}

} // namespace plat
