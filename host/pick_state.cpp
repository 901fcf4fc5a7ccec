#include "host/pick_state.h"

std::atomic<unsigned char> pickInProgress{0};
