#include "host/screen_metrics.h"

#include "host/eventlog.h"
#include "platform/window/metrics.h"

#include <charconv>
#include <sys/utsname.h>

screenMetrics* theScreenMetrics = nullptr;

namespace {

// Basic version query: kernel name and the leading numbers of its release ("6.1.0-18-amd64").
bool queryVersion(OsVersionInfo& v) {
    utsname u{};
    if (uname(&u) != 0)
        return false;
    v.name = u.sysname;
    uint32_t* parts[] = {&v.majorVersion, &v.minorVersion, &v.buildNumber};
    const char* p = u.release;
    const char* end = p + std::char_traits<char>::length(p);
    for (uint32_t* part : parts) {
        auto [next, ec] = std::from_chars(p, end, *part);
        if (ec != std::errc())
            break;
        p = next;
        if (p == end || *p != '.')
            break;
        ++p;
    }
    return true;
}

} // namespace

screenMetrics::screenMetrics() {
    if (!queryVersion(version_))
        return;
    versionKnown_ = true;
    static constexpr int kIndexes[Count] = {
        plat::SM_CXSCREEN,   plat::SM_CYSCREEN, plat::SM_CXFRAME,   plat::SM_CYFRAME, plat::SM_CXDLGFRAME,
        plat::SM_CYDLGFRAME, plat::SM_CXBORDER, plat::SM_CYBORDER,  plat::SM_CXEDGE,  plat::SM_CYEDGE,
        plat::SM_CXSIZE,     plat::SM_CYSIZE,   plat::SM_CYCAPTION, plat::SM_CYMENU,
    };
    for (int i = 0; i < Count; ++i)
        values_[i] = plat::getSystemMetrics(kIndexes[i]);
    const auto& v = values_;
    LogEvent(theEventLog, 4, 3, 10, logText,
             "SCR %0x%1 FRM %2x%3 DLGFRM %4x%5 BORDER %6x%7 EDGE %8x%9 SIZE %10x%11 YCAPT %12 YMENU %13",
             logInt, v[0], logInt, v[1], logInt, v[2], logInt, v[3], logInt, v[4], logInt, v[5], logInt, v[6],
             logInt, v[7], logInt, v[8], logInt, v[9], logInt, v[10], logInt, v[11], logInt, v[12], logInt,
             v[13], logEnd);
}

screenMetrics::screenMetrics(const std::array<int32_t, Count>& values)
    : versionKnown_(true), values_(values) {}

void screenMetrics::windowSizeForClient(int clientWidth, int clientHeight, unsigned flags, int& width,
                                        int& height) const {
    height = 0;
    if (flags & wsfCaption)
        height += values_[CaptionY];
    if (flags & wsfMenu)
        height += values_[MenuY];
    if (flags & wsfDialogFrame) {
        width = clientWidth + 2 * values_[DlgFrameX];
        height += clientHeight + 2 * values_[DlgFrameY];
    } else if (flags & wsfEdge) {
        width = clientWidth + 2 * (values_[EdgeX] + values_[BorderX]);
        height += clientHeight + 2 * (values_[EdgeY] + values_[BorderY]);
    } else if (flags & wsfSizingFrame) {
        width = clientWidth + 2 * values_[FrameX];
        height += clientHeight + 2 * values_[FrameY];
    } else {
        width = clientWidth;
        height += clientHeight;
    }
}

int ScreenWidth() {
    return theScreenMetrics ? theScreenMetrics->value(screenMetrics::ScreenX) : 0;
}
int ScreenHeight() {
    return theScreenMetrics ? theScreenMetrics->value(screenMetrics::ScreenY) : 0;
}

void WindowSizeForClient(int clientWidth, int clientHeight, unsigned flags, int& width, int& height) {
    if (theScreenMetrics) {
        theScreenMetrics->windowSizeForClient(clientWidth, clientHeight, flags, width, height);
        return;
    }
    width = clientWidth;
    height = clientHeight;
}
