/*
 * Answers the probe message with 1, whatever its parameters.
 */
#include "modules/zovov/shared/host_probe.h"

namespace zovov {

plat::LRESULT onHostProbe(plat::WPARAM, plat::LPARAM) {
    return 1;
}

} // namespace zovov
