#pragma once
// Screen metrics read once at start: the operating-system version and the
// fourteen sizes that window placement relies on (screen, frames, borders,
// edges, caption buttons, caption and menu bar). The main window and the
// command-line window size themselves from them.

#include <array>
#include <cstdint>
#include <string>

struct OsVersionInfo {
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    std::string name; // kernel name, e.g. "Linux"
};

class screenMetrics {
  public:
    // Order of the values, as they are read and logged.
    enum Index {
        ScreenX,
        ScreenY,
        FrameX,
        FrameY,
        DlgFrameX,
        DlgFrameY,
        BorderX,
        BorderY,
        EdgeX,
        EdgeY,
        SizeX,
        SizeY,
        CaptionY,
        MenuY,
        Count
    };

    // Reads the version and the system's metrics and logs them once; when the
    // version query fails the values stay zero and nothing is logged.
    screenMetrics();
    // Given values (version query taken as successful); nothing is read or logged.
    explicit screenMetrics(const std::array<int32_t, Count>& values);

    int32_t value(Index i) const { return values_[i]; }
    const OsVersionInfo& version() const { return version_; }
    bool versionKnown() const { return versionKnown_; }

    // Window size for a client area; flags: 1 caption, 2 menu bar, then the
    // first of 4 dialog frame, 8 edge + border, 16 sizing frame.
    void windowSizeForClient(int clientWidth, int clientHeight, unsigned flags, int& width,
                             int& height) const;

  private:
    OsVersionInfo version_;
    bool versionKnown_ = false;
    std::array<int32_t, Count> values_{};
};

enum : unsigned {
    wsfCaption = 1,
    wsfMenu = 2,
    wsfDialogFrame = 4,
    wsfEdge = 8,
    wsfSizingFrame = 16,
};

// The process's metrics: created by WinMain, deleted at its end (null outside).
extern screenMetrics* theScreenMetrics;

// Screen size from theScreenMetrics (0 when there is none).
int ScreenWidth();
int ScreenHeight();
// theScreenMetrics->windowSizeForClient; without metrics the client size itself.
void WindowSizeForClient(int clientWidth, int clientHeight, unsigned flags, int& width, int& height);
