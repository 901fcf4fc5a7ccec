/*
 * Forks one spinning child per usable core and later kills and reaps them through the returned pid
 * list, which the caller must keep.
 */
#include "bench/cpu_hogs.h"

#include <csignal>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vxbench {

std::vector<pid_t> startCpuHogs() {
    std::vector<pid_t> hogs;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &mask))
                cores.push_back(c);
    } else {
        for (long c = 0, n = sysconf(_SC_NPROCESSORS_ONLN); c < n; ++c)
            cores.push_back(static_cast<int>(c));
    }
    for (int core : cores) {
        pid_t pid = fork();
        // The child never leaves this block, so it cannot fork hogs of its own.
        if (pid == 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            sched_setaffinity(0, sizeof one, &one);
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        // A failed fork's -1 must stay out of the list: kill(-1, SIGKILL) would hit every process
        // the user may signal.
        if (pid > 0)
            hogs.push_back(pid);
    }
    return hogs;
}

void stopCpuHogs(const std::vector<pid_t>& hogs) {
    for (pid_t p : hogs)
        kill(p, SIGKILL);
    for (pid_t p : hogs)
        waitpid(p, nullptr, 0);
}

} // namespace vxbench
