// The current text style asked of the user: the companion runs the CAD's
// STYLE command, whose dialog is a modal window of the stand-in CAD (in the
// shared window table, above its disabled main window) that the CAD's user
// script answers; the style chosen is what the service gives, and the
// drawing's own text style is put back afterwards.

#include "app/winmain.h"
#include "dxf/dxf_io.h"
#include "dxf/input_db.h"
#include "host/cmdline.h"
#include "host/cmdline_text.h"
#include "host/command_text_layers.h"
#include "host/config.h"
#include "host/hostlink.h"
#include "host/process_state.h"
#include "platform/resource/resource_module.h"
#include "platform/window/window.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/support/child.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void driveStyles(const fs::path& results) {
    std::ofstream out(results);
    if (!e2e::waitForCompanionLink()) {
        out << "no client\n";
        return;
    }
    // While the service waits, each dialog is looked for in the shared window
    // table; the CAD's user answers it only once told that it was seen.
    int seen = 0;
    std::thread watcher([&] {
        std::vector<plat::HWND> dialogs;
        for (int i = 0; i < 3; ++i) {
            plat::HWND dialog = 0;
            seen += e2e::waitUntil([&] {
                for (const plat::WindowInfo& w : plat::enumWindows())
                    if (w.title == "Styl textu" && w.owner && !plat::isWindowEnabled(w.owner) &&
                        std::find(dialogs.begin(), dialogs.end(), w.hwnd) == dialogs.end()) {
                        dialog = w.hwnd;
                        return true;
                    }
                return false;
            });
            dialogs.push_back(dialog);
            e2e::tellCad(acadProcess.processId, "_setenv\nSTYLESEEN\n" + std::to_string(i) + "\n");
        }
    });
    for (int i = 0; i < 3; ++i) {
        const char* style = GetCurrentTextStyle();
        out << "style " << (style ? style : "(null)") << "\n";
    }
    watcher.join();
    out << (seen == 3 ? "dialog above the disabled main window" : std::to_string(seen) + " of 3 dialogs seen")
        << "\n";
    char buf[4096] = "";
    hostLink::getVar("TEXTSTYLE", buf);
    out << "textstyle " << buf << "\n";
    SendRawCommandText("_setenv\nDONE\n1\n");
}

VX_TEST_CHILD(companion_styles) {
    // args: installed companion program, results file, drawing
    return e2e::runLinkedCompanion(args, driveStyles, true);
}

} // namespace

TEST(TextStyleEndToEnd, TheStyleDialogIsAModalWindowAnsweredByTheUser) {
    vxtest::TempRuntimeRoot root;
    // A choice, a choice the drawing lacks, and the dialog closed without one.
    std::string script = e2e::writeFile(
        root.path() / "user.txt", "waitfor STYLESEEN\nchoose STANDARD\nwaitfor STYLESEEN\nchoose Nosuch\n"
                                  "waitfor STYLESEEN\nchoose\nwaitfor DONE\nclose\n");
    auto in = e2e::install({{"Script", script}});
    const fs::path results = root.path() / "out" / "results.txt";
    fs::create_directories(results.parent_path());
    e2e::SessionCadGuard cadGuard{in};
    const fs::path drawing = root.path() / "plan.dxf";
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", drawing);
    vxtest::ChildProcess companion("companion_styles",
                                   {in.companion.string(), results.string(), drawing.string()});
    const int rc = companion.wait();
    ASSERT_EQ(rc, 0) << e2e::journalText(in);

    // The style in force before is put back after each question (the companion sends it in lower case).
    EXPECT_EQ(e2e::readLines(results),
              (std::vector<std::string>{"style STANDARD", "style standard", "style standard",
                                        "dialog above the disabled main window", "textstyle standard"}));
    EXPECT_EQ(e2e::journal(in, "dialog").size(), 3u);
    EXPECT_EQ(e2e::journal(in, "error"), (std::vector<std::string>{"STYLE Nosuch"}));
}
