#include "host/dialog_hook.h"

#include "tests/support/temp_root.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include <vector>

namespace {

// What the class procedures saw: (window, message).
std::vector<std::pair<plat::HWND, plat::UINT>> gSeen;

plat::LRESULT recordingProc(plat::HWND w, plat::UINT m, plat::WPARAM wp, plat::LPARAM lp) {
    gSeen.emplace_back(w, m);
    return plat::defWindowProc(w, m, wp, lp);
}

bool saw(plat::HWND w, plat::UINT m) {
    for (auto& [sw, sm] : gSeen)
        if (sw == w && sm == m)
            return true;
    return false;
}

class DialogHook : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The dialog class is the dialogs layer's; this test registers a plain one in its place.
        plat::registerClass({dialogClassName, recordingProc, 0});
        plat::registerClass({"DialogHookTestPlain", recordingProc, 0});
        ASSERT_TRUE(InstallDialogHook());
    }
    void SetUp() override {
        gSeen.clear();
        dialogProcMap.clear();
        destroyedDialogs.clear();
    }
    static plat::HWND create(const char* cls) {
        return plat::createWindowEx(0, cls, "", plat::WS_POPUP, 0, 0, 10, 10, 0);
    }
};

TEST_F(DialogHook, DialogsAnswerTheQueryAndOtherWindowsAreLeftAlone) {
    EXPECT_TRUE(InstallDialogHook()); // a second install keeps the first
    plat::HWND dialog = create(dialogClassName);
    plat::HWND plain = create("DialogHookTestPlain");
    ASSERT_NE(dialog, 0u);
    ASSERT_NE(plain, 0u);
    // WM_CREATE already went through the subclass to the dialog's own procedure.
    EXPECT_TRUE(saw(dialog, plat::WM_CREATE));

    EXPECT_EQ(plat::sendMessage(dialog, WM_VX_DIALOG_QUERY), 1);
    EXPECT_FALSE(saw(dialog, WM_VX_DIALOG_QUERY));
    EXPECT_EQ(plat::sendMessage(dialog, plat::WM_USER + 5), 0);
    EXPECT_TRUE(saw(dialog, plat::WM_USER + 5));

    EXPECT_EQ(plat::sendMessage(plain, WM_VX_DIALOG_QUERY), 0);
    EXPECT_TRUE(saw(plain, WM_VX_DIALOG_QUERY));
    EXPECT_EQ(dialogProcMap.count(dialog), 1u);
    EXPECT_EQ(dialogProcMap.count(plain), 0u);
    plat::destroyWindow(dialog);
    plat::destroyWindow(plain);
}

TEST_F(DialogHook, EntryOutlivesItsWindowUntilFourteenMoreDialogsAreDestroyed) {
    plat::HWND first = create(dialogClassName);
    ASSERT_TRUE(plat::destroyWindow(first));
    // The messages after WM_DESTROY still reach the old procedure.
    EXPECT_TRUE(saw(first, plat::WM_DESTROY));
    EXPECT_TRUE(saw(first, plat::WM_NCDESTROY));
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(dialogProcMap.count(first), 1u) << i;
        plat::HWND next = create(dialogClassName);
        ASSERT_TRUE(plat::destroyWindow(next));
    }
    EXPECT_EQ(dialogProcMap.count(first), 0u);
    EXPECT_EQ(destroyedDialogs.size(), destroyedDialogsKept);
    EXPECT_EQ(dialogProcMap.size(), destroyedDialogsKept);
}

TEST_F(DialogHook, RecycledHandleReplacesItsEntryAndLeavesTheDestroyedList) {
    plat::HWND dialog = create(dialogClassName);
    // As if the handle had been destroyed earlier and came back for a new,
    // not yet subclassed window.
    plat::setWindowProc(dialog, dialogProcMap[dialog]);
    destroyedDialogs.push_back(dialog);
    DialogCbtHook(plat::HCBT_CREATEWND, static_cast<plat::WPARAM>(dialog), 0);
    EXPECT_TRUE(destroyedDialogs.empty());
    ASSERT_EQ(dialogProcMap.count(dialog), 1u);
    EXPECT_EQ(plat::sendMessage(dialog, WM_VX_DIALOG_QUERY), 1);
    plat::destroyWindow(dialog);
}

TEST(GrabForeground, RunsATinyDialogBeyondTheScreenThatEndsItself) {
    vxtest::TempRuntimeRoot root;
    unsetenv("VORNEX_DIALOG_SCRIPT");
    dialogProcMap.clear();
    ASSERT_TRUE(InstallDialogHook());
    plat::CREATESTRUCT seen;
    plat::HHOOK spy = plat::setWindowsHookEx(
        plat::WH_CBT,
        [&](int code, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
            if (code == plat::HCBT_CREATEWND)
                seen = *reinterpret_cast<plat::CREATESTRUCT*>(l);
            return plat::callNextHookEx(spy, code, w, l);
        },
        plat::currentThreadId());
    EXPECT_TRUE(GrabForeground());
    plat::unhookWindowsHookEx(spy);
    EXPECT_EQ(seen.className, dialogClassName);
    EXPECT_GE(seen.x, plat::getSystemMetrics(plat::SM_CXSCREEN));
    EXPECT_GE(seen.y, plat::getSystemMetrics(plat::SM_CYSCREEN));
    EXPECT_EQ(seen.exStyle, plat::WS_EX_APPWINDOW);
    // The main thread's hook subclassed it like every dialog.
    EXPECT_EQ(dialogProcMap.size(), 1u);
    // It ended itself with 0: no default answer was needed.
    std::vector<std::string> events;
    for (const auto& r : plat::readDialogRecords())
        events.push_back(r.event + " " + r.detail);
    EXPECT_EQ(events, (std::vector<std::string>{"show ", "end 0"}));
}

} // namespace
