#pragma once
#pragma GCC visibility push(default)
// Metrics of the headless screen: fixed values of a 1920 x 1080 display with
// the classic window frame sizes, so that layouts computed from them are
// the same on every machine.

namespace plat {

constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
              SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYMENU = 15,
              SM_CXMIN = 28, SM_CYMIN = 29, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_CXSIZE = 30,
              SM_CYSIZE = 31, SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXEDGE = 45, SM_CYEDGE = 46,
              SM_XVIRTUALSCREEN = 76, SM_YVIRTUALSCREEN = 77, SM_CXVIRTUALSCREEN = 78,
              SM_CYVIRTUALSCREEN = 79;

// The metric of that index; 0 for an index the headless screen does not know.
int getSystemMetrics(int index);

} // namespace plat

#pragma GCC visibility pop
