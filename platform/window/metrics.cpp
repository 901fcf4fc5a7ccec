/*
 * Answers each metric index from one switch of constants. It keeps no state and asks no display,
 * so it can be called from any thread at any time.
 */
#include "platform/window/metrics.h"

namespace plat {

int getSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
        return 1920;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
        return 1080;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
        // The virtual screen starts at the origin and has the size of the one screen, so both
        // describe the same area.
        return 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CYMENU:
        return 19;
    case SM_CXMIN: // the smallest window the classic frame allows
        return 112;
    case SM_CYMIN:
        return 27;
    case SM_CXFULLSCREEN:
        return 1920;
    case SM_CYFULLSCREEN:
        return 1080 - 19 - 40; // less the caption and a task bar
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 18;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    default:
        return 0;
    }
}

} // namespace plat
