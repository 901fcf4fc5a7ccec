/*
 * Starts helper processes for tests, waits for them under a deadline and gathers what they leave
 * behind. Functions registered by name run when the program is re-executed with the child option,
 * so one binary serves as both test and helper. ChildProcess and runProgram share one posix_spawn
 * wrapper and one timed wait, which reaps the process and turns its wait status into a single
 * integer. Sanitizer collection works through the environment, so it must be set up before the
 * children it is to cover are started.
 */
#include "tests/support/child.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vxtest {
namespace {

std::filesystem::path& reportFolder() {
    static std::filesystem::path folder;
    return folder;
}

// A function-local static is built on first use, so registrations made during static
// initialisation of other source files find a live map, whatever order those files are initialised
// in.
std::map<std::string, ChildFn>& registry() {
    static std::map<std::string, ChildFn> r;
    return r;
}

// The pointers in args borrow from argv, which outlives the call. A negative stdoutFd leaves the
// child on the inherited standard output, and args[0] is taken as a path, with no PATH search.
pid_t spawn(const std::vector<std::string>& argv, int stdoutFd) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        throw std::runtime_error(std::string("posix_spawn ") + argv[0] + ": " + std::strerror(rc));
    return pid;
}

// Follows the shell's convention: exit code 3 gives 3, death by SIGKILL (9) gives 137.
int decode(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Waits for pid up to timeout; returns the decoded status or -1 (child left running).
// The wait is for the exit itself (the process's pidfd becomes readable).
int waitFor(pid_t pid, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        int status = 0;
        // Tried before the deadline is checked, so a zero timeout still collects a child that has
        // already ended.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            if (fd >= 0)
                close(fd);
            return r == pid ? decode(status) : -1;
        }
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (fd >= 0)
                close(fd);
            return -1;
        }
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            // The cap keeps the count within poll's int; a 100 s wait takes a second round after
            // 60 s.
            poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // no pidfd: a kernel before 5.3
        }
    }
}

} // namespace

bool registerChild(const char* name, ChildFn fn) {
    if (!registry().emplace(name, fn).second)
        throw std::logic_error(std::string("duplicate test child ") + name);
    return true;
}

int runChildFromArgs(int argc, char** argv, bool& isChild) {
    isChild = false;
    // The prefix is 11 characters long, so argv[1] + 11 below is the bare child name.
    if (argc < 2 || std::strncmp(argv[1], "--vx-child=", 11) != 0)
        return -1;
    isChild = true;
    auto it = registry().find(argv[1] + 11);
    if (it == registry().end())
        return 99;
    return it->second(std::vector<std::string>(argv + 2, argv + argc));
}

ChildProcess::ChildProcess(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/proc/self/exe", "--vx-child=" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = spawn(argv, -1);
}

ChildProcess::~ChildProcess() {
    // status_ stays -1 until a wait has reaped the child. After that the pid may belong to another
    // process and must not be signalled; before it, the waitpid after the kill keeps a zombie from
    // staying behind.
    if (pid_ > 0 && status_ == -1) {
        ::kill(pid_, SIGKILL);
        int st = 0;
        waitpid(pid_, &st, 0);
    }
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    // A process can be reaped only once, so its result is kept for later calls; a time-out is not
    // stored, and the wait can be repeated.
    if (status_ != -1)
        return status_;
    int r = waitFor(pid_, timeout);
    if (r != -1)
        status_ = r;
    return r;
}

int runProgram(const std::vector<std::string>& argv, std::string* out, std::chrono::milliseconds timeout) {
    int fds[2];
    // Close-on-exec keeps both original pipe ends out of the program; only the copy that dup2 puts
    // on descriptor 1 survives the exec.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = spawn(argv, fds[1]);
    // While the parent held its own write end, read would never report end of file.
    close(fds[1]);
    std::string collected;
    auto until = std::chrono::steady_clock::now() + timeout;
    char buf[4096];
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        int pr = poll(&p, 1, static_cast<int>(left.count()));
        if (pr < 0 && errno == EINTR)
            continue;
        if (pr <= 0)
            break;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        collected.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    // Output may end before the program does, so the exit is awaited for what is left of the same
    // deadline, or 1 ms when that has passed.
    int rc = waitFor(pid, std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::max(until - std::chrono::steady_clock::now(),
                                       std::chrono::steady_clock::duration(std::chrono::milliseconds(1)))));
    if (rc == -1) {
        ::kill(pid, SIGKILL);
        int st = 0;
        waitpid(pid, &st, 0);
    }
    if (out)
        *out = std::move(collected);
    return rc;
}

bool waitForFile(const std::filesystem::path& file, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // Armed before the first look, so a file made in between wakes the wait.
    if (fd >= 0)
        inotify_add_watch(fd, file.parent_path().c_str(),
                          IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB);
    bool found = false;
    for (;;) {
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) {
            found = true;
            break;
        }
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // A folder made after the watch was set is not watched: looked at again each second.
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // no inotify here
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) > 0) {
            char buf[4096];
            // Unread events would make the next poll return at once. The descriptor is
            // non-blocking, so read fails and ends the loop when the queue is empty.
            while (read(fd, buf, sizeof buf) > 0) {
            }
        }
    }
    if (fd >= 0)
        close(fd);
    return found;
}

bool collectChildSanitizerReports() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
    namespace fs = std::filesystem;
    // Folders of test programs that ended without removing theirs (killed, or
    // ended by a signal) go first: "vxsan-<pid>-" names the owner.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("vxsan-", 0) != 0)
            continue;
        // For "vxsan-4242-ab12cd", strtol starts after the six-character prefix and stops at the
        // next dash, giving 4242. Only ESRCH counts as gone, since EPERM means a live process of
        // another user.
        const long owner = std::strtol(name.c_str() + 6, nullptr, 10);
        if (owner > 0 && ::kill(pid_t(owner), 0) != 0 && errno == ESRCH)
            fs::remove_all(entry.path(), ec);
    }
    std::string tmpl =
        (fs::temp_directory_path() / ("vxsan-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data()))
        return false;
    reportFolder() = tmpl;
    // The sanitizers add ".<pid>" to the path; the last log_path given wins.
    const std::string logPath = "log_path=" + tmpl + "/report";
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* old = std::getenv(name);
        // Options are separated by colons, so "a=1" becomes "a=1:log_path=..." and the earlier
        // settings stay in force.
        std::string value = old && *old ? std::string(old) + ":" + logPath : logPath;
        setenv(name, value.c_str(), 1);
    }
    // The folder goes with this process; reports that were taken are gone already.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(reportFolder(), ec);
    });
    return true;
#else
    return false;
#endif
}

std::string takeChildSanitizerReports() {
    const std::filesystem::path& folder = reportFolder();
    if (folder.empty())
        return {};
    std::string out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!text.str().empty())
            out += "---- " + entry.path().filename().string() + "\n" + text.str();
        std::filesystem::remove(entry.path(), ec);
    }
    return out;
}

} // namespace vxtest
