#pragma once
// CPU hogs for the benches' runs under load.

#include <sys/types.h>
#include <vector>

namespace vxbench {

// A CPU hog on every core this process may run on (its affinity mask, which
// a container or taskset may have narrowed below the machine's cores), each
// hog held to its own core; children spinning until stopped.
std::vector<pid_t> startCpuHogs();
void stopCpuHogs(const std::vector<pid_t>& hogs);

} // namespace vxbench
