// The stand-in CAD on its own, driven the way the companion drives it: its
// window in the shared table, the DDE command channel, environment values in
// the registry, the host link, and its user script.

#include "host/hostlink.h"
#include "platform/dde/dde.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/support/child.h"

#include <cstring>
#include <iterator>

namespace {

using namespace std::chrono_literals;
// Every registry access in these tests appends \FixedProfile\General to this path, so the values
// they set and the values they read back share one key.
constexpr const char* kRegPath = "Software\\Autodesk\\AutoCAD LT\\R18\\ACLT-8001:409";

// Opens the key anew on each call, so a polling caller sees what the CAD process has written
// meanwhile. A key that cannot be opened gives the empty string, which a caller cannot tell from
// an empty value.
std::string env(const char* name) {
    plat::reg::Key k;
    std::string v;
    if (plat::reg::Key::open(plat::reg::Hive::CurrentUser, std::string(kRegPath) + "\\FixedProfile\\General",
                             plat::reg::keyRead, k) == plat::reg::errorSuccess)
        k.getString(name, v);
    return v;
}

// The caller owns the process and has to check the pointer. The start does not wait for the CAD,
// so each test calls waitForInputIdle before it looks for the window or connects.
std::unique_ptr<plat::Process> startCad(const vxcad::Installed& in, std::vector<std::string> args) {
    plat::ProcessStart how;
    how.program = in.cadProgram;
    how.args = std::move(args);
    return plat::Process::start(how);
}

// Runs one CAD through its whole life: window, DDE commands, host link, then WM_CLOSE. The steps
// build on each other, as CLAYER is set over DDE and read back over the link, and the journal is
// compared once the process has ended.
TEST(CadStandIn, WindowCommandsEnvironmentAndClose) {
    vxtest::TempRuntimeRoot root;
    auto in = e2e::install({{"StartDisabledMs", "1500"}}, false);
    const auto drawing = plat::fs::toNative("C:\\Výkresy\\plan 1.dxf");
    std::filesystem::create_directories(drawing.parent_path());
    std::filesystem::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", drawing);
    // The quotes are part of the argument itself, as on a command line; the journal entry checked
    // below must show the path without them.
    auto cad = startCad(in, {"\"C:\\Výkresy\\plan 1.dxf\""});
    ASSERT_TRUE(cad);
    // Declared after cad, so it is destroyed first and its raw pointer is still valid then.
    e2e::ProcessGuard guard{cad.get()};
    e2e::LinkWatchdog watchdog(vxtest::hangLimit);
    ASSERT_EQ(cad->waitForInputIdle(vxtest::hangLimitMs), plat::WAIT_OBJECT_0);
    auto windows = plat::enumThreadWindows(cad->mainThreadId());
    ASSERT_EQ(windows.size(), 1u);
    const auto& w = windows[0];
    EXPECT_EQ(w.title, "AutoCAD LT 2013 - [plan 1.dxf]");
    EXPECT_EQ(w.parent, 0u);
    EXPECT_EQ(w.owner, 0u);
    EXPECT_TRUE(w.closeItemEnabled);
    EXPECT_FALSE(plat::isWindowEnabled(w.hwnd)); // started disabled for a while
    EXPECT_TRUE(e2e::waitUntil([&] { return plat::isWindowEnabled(w.hwnd); }));
    // The drawing argument reached the CAD without its quotes.
    auto loaded = e2e::journal(in, "drawing");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], "loaded C:\\Výkresy\\plan 1.dxf");

    auto c = plat::dde::Conversation::connect("AutoCAD LT.DDE", "SYSTEM", pid_t(cad->id()));
    ASSERT_TRUE(c);
    // Registered before the window is told to close, so the disconnect cannot be missed. Atomic
    // because the callback may run on another thread than the one polling it.
    std::atomic<bool> dropped{false};
    c->onDisconnect([&] { dropped = true; });
    {
        plat::reg::Key k;
        plat::reg::Key::open(plat::reg::Hive::CurrentUser, std::string(kRegPath) + "\\FixedProfile\\General",
                             plat::reg::keyAllAccess, k);
        // With BUSY at 1 beforehand, the later wait for 0 can only be met by the CAD running the
        // _setenv sent below, not by a value left from earlier.
        k.setString("BUSY", "1");
    }
    // A long text in pieces; a token cut between pieces.
    std::string value(600, 'v');
    // The names and line ends before the value take 16 characters, so the cut at 511 leaves 495 of
    // the 600 letters in the first piece and 105 in the second. Each piece carries its own closing
    // NUL, which is counted in the string's length.
    std::string text = "_setenv\nLONGVAL\n" + value + "\n_setenv\nBUSY\n0\n";
    EXPECT_EQ(c->execute(text.substr(0, 511) + '\0', vxtest::hangLimit), plat::dde::ExecResult::accepted);
    EXPECT_EQ(c->execute(text.substr(511) + '\0', vxtest::hangLimit), plat::dde::ExecResult::accepted);
    // _FOO is no command and must land in the journal's "unknown" entries without upsetting the
    // ones before it. The two \x03 characters are Ctrl+C, the cancel.
    EXPECT_EQ(c->execute(std::string("'_.SETVAR\nCLAYER\nStena\n_UNDO\n_BE\n_FOO\n\x03\x03") + '\0',
                         vxtest::hangLimit),
              plat::dde::ExecResult::accepted);
    // An accepted text need not have run yet, hence the wait. BUSY is the last value the long text
    // sets, so once it reads 0, LONGVAL is in place and needs no wait of its own.
    ASSERT_TRUE(e2e::waitUntil([&] { return env("BUSY") == "0"; }));
    EXPECT_EQ(env("LONGVAL"), value);

    // The host link, keyed by the CAD's GUI thread.
    hostLink::init();
    const auto tid = cad->mainThreadId();
    ASSERT_TRUE(hostLink::open(tid, tid));
    // The sequence number travels in the high 16 bits of the first parameter, so 3 would be sent
    // as 0x30000; the second parameter carries the link's key.
    ASSERT_TRUE(plat::postThreadMessage(tid, hostLink::initMessage(),
                                        std::uint32_t(hostLink::takeSequence()) << 16,
                                        plat::LPARAM(hostLink::key())));
    char buf[4096] = "";
    // The message is only posted, so the first queries may come before the CAD has joined the
    // link; polling covers that gap.
    ASSERT_TRUE(e2e::waitUntil([&] { return hostLink::getVar("CLAYER", buf); }));
    EXPECT_STREQ(buf, "Stena");
    // Starts at a value the check below would reject, so the 1 must come from the CAD's answer.
    int idle = -1;
    ASSERT_TRUE(hostLink::queryBusy(idle));
    EXPECT_EQ(idle, 1);
    EXPECT_FALSE(hostLink::getVar("NOSUCHVAR", buf));
    // The drawing's text styles.
    char **names = nullptr, **fonts = nullptr, **big = nullptr;
    // The answer is the number of styles, and the three lists run in parallel: index 0 is the same
    // style in each. It is asserted first because the entries are read without a further check.
    ASSERT_EQ(requestTextStyles(names, fonts, big), 1);
    EXPECT_STREQ(names[0], "Standard");
    EXPECT_STREQ(fonts[0], "txt");
    EXPECT_STREQ(big[0], "");
    // The lists belong to the caller after the request, and each is released separately.
    FreeStringList(names);
    FreeStringList(fonts);
    FreeStringList(big);
    // The layer-key overrides of a drawing without any: the tag line only.
    int code = 0;
    const auto keysFile = root.path() / "VORNEX_LAYER_KEYS.cfg";
    // The return value tells whether the request went through; the CAD's own result comes back
    // separately in code.
    ASSERT_TRUE(requestLayerKeysFile(keysFile.c_str(), code));
    EXPECT_EQ(code, 5100);
    EXPECT_TRUE(std::filesystem::exists(keysFile));

    // The close is only posted, so the test waits for the process to end before it reads the exit
    // code and the journal.
    plat::postMessage(w.hwnd, plat::WM_CLOSE);
    ASSERT_EQ(plat::waitForSingleObject(*cad, 10000), plat::WAIT_OBJECT_0);
    EXPECT_EQ(cad->exitCode(), 0u);
    EXPECT_TRUE(e2e::waitUntil([&] { return dropped.load(); }));
    hostLink::close();

    auto cmds = e2e::journal(in, "cmd");
    // Guards the four indexed reads below while leaving room for further entries.
    ASSERT_GE(cmds.size(), 4u);
    // The journal joins a command and its answers with spaces. The whole value in one entry shows
    // that the token cut between the two pieces was put together again.
    EXPECT_EQ(cmds[0], "_setenv LONGVAL " + value);
    EXPECT_EQ(cmds[1], "_setenv BUSY 0");
    EXPECT_EQ(cmds[2], "'_.SETVAR CLAYER Stena");
    EXPECT_EQ(cmds[3], "_UNDO _BE");
    EXPECT_EQ(e2e::journal(in, "unknown"), std::vector<std::string>{"_FOO"});
    EXPECT_TRUE(e2e::journal(in, "error").empty());
}

// The script and the test run in step: each waitfor or waitprompt holds the script until the test
// has sent the matching text or prompt. Reordering the prompts below would hand them the wrong
// answers.
TEST(CadStandIn, UserScriptAnswersPromptsAndPausedMacros) {
    vxtest::TempRuntimeRoot root;
    // The bytes C3 BD are ý in UTF-8. The space after them also ends the hex escape, which would
    // otherwise swallow a following hex digit.
    std::string script = e2e::writeFile(root.path() / "user.txt", "string Dobr\xC3\xBD den\n"
                                                                  "waitfor LINE\n"
                                                                  "point 10,20\n"
                                                                  "waitprompt\n"
                                                                  "cancel\n"
                                                                  "enter\n"
                                                                  "waitprompt\n"
                                                                  "enter\n"
                                                                  "escapeall\n"
                                                                  "waitfor STOP\n"
                                                                  "close\n");
    auto in = e2e::install({{"Script", script}}, false);
    auto cad = startCad(in, {});
    ASSERT_TRUE(cad);
    e2e::ProcessGuard guard{cad.get()};
    e2e::LinkWatchdog watchdog(vxtest::hangLimit);
    ASSERT_EQ(cad->waitForInputIdle(vxtest::hangLimitMs), plat::WAIT_OBJECT_0);
    hostLink::init();
    const auto tid = cad->mainThreadId();
    ASSERT_TRUE(hostLink::open(tid, tid));
    plat::postThreadMessage(tid, hostLink::initMessage(), 0, plat::LPARAM(hostLink::key()));
    int idle = -1;
    ASSERT_TRUE(e2e::waitUntil([&] { return hostLink::queryBusy(idle); }));

    // The answer given before the prompt came is kept for it.
    char answer[64] = "";
    int result = 0;
    ASSERT_TRUE(hostLink::getString("\nText:", answer, sizeof answer, result));
    EXPECT_EQ(result, 5100);
    EXPECT_STREQ(answer, "Dobrý den");

    // A paused macro: the part before the pause runs, the user's point fills the pause.
    {
        plat::reg::Key k;
        ASSERT_EQ(plat::reg::Key::create(plat::reg::Hive::CurrentUser,
                                         std::string(kRegPath) + "\\FixedProfile\\General",
                                         plat::reg::keyAllAccess, k),
                  plat::reg::errorSuccess);
        // The lone backslash is the pause. The script's "waitfor LINE" is met by the part before
        // it, then "point 10,20" fills it and LINE becomes 10,20,0. The tail sets MS_MNBS from 1
        // to 0, so that change shows the macro went on past the pause.
        k.setString("MS_CMD", "_setenv\nLINE\n\\'_.SETENV\nMS_MNBS\n0\n");
        k.setString("MS_MNBS", "1");
    }
    ASSERT_TRUE(hostLink::runCommand("$M=$(GETENV,MS_CMD)^Z"));
    ASSERT_TRUE(e2e::waitUntil([] { return env("MS_MNBS") == "0"; }));
    EXPECT_EQ(env("LINE"), "10,20,0");

    // A point prompt answered with Esc.
    double p[3] = {1, 2, 3};
    // The point starts as 1, 2, 3, so an unchanged p[0] shows that neither the Esc nor the empty
    // Enter writes coordinates.
    ASSERT_TRUE(hostLink::getPoint(nullptr, "\nBod:", p, result));
    EXPECT_EQ(result, -5002);
    EXPECT_EQ(p[0], 1);
    // An empty Enter: no point at a point prompt (the answer queued before it
    // came), the empty text at a string prompt.
    ASSERT_TRUE(hostLink::getPoint(nullptr, "\nNext point:", p, result));
    EXPECT_EQ(result, 5000);
    EXPECT_EQ(p[0], 1);
    // Unlike the point, the text buffer must be overwritten by an empty answer; the old content
    // makes that visible.
    std::strcpy(answer, "old");
    ASSERT_TRUE(hostLink::getString("\nName:", answer, sizeof answer, result));
    EXPECT_EQ(result, 5100);
    EXPECT_STREQ(answer, "");
    // A user who gives up: every prompt from then on gets Esc.
    ASSERT_TRUE(hostLink::getPoint(nullptr, "\nLast point:", p, result));
    EXPECT_EQ(result, -5002);
    ASSERT_TRUE(hostLink::getString("\nLast name:", answer, sizeof answer, result));
    EXPECT_EQ(result, -5002);

    auto c = plat::dde::Conversation::connect("AutoCAD LT.DDE", "SYSTEM", pid_t(cad->id()));
    ASSERT_TRUE(c);
    // STOP only has to appear in the command text to release the script's last waitfor, after
    // which the script closes the CAD.
    c->execute(std::string("STOP\n") + '\0', vxtest::hangLimit);
    ASSERT_EQ(plat::waitForSingleObject(*cad, 10000), plat::WAIT_OBJECT_0);
    EXPECT_EQ(cad->exitCode(), 0u);
    hostLink::close();
    // The six prompts appear in the order they were asked. The macro's pause took a point too, but
    // is not journalled as a prompt.
    EXPECT_EQ(e2e::journal(in, "prompt"),
              (std::vector<std::string>{"string \nText:", "point \nBod:", "point \nNext point:",
                                        "string \nName:", "point \nLast point:", "string \nLast name:"}));
}

// A killed CAD ends at once: it neither closes its window nor saves the
// drawing it would save on closing.
TEST(CadStandIn, KilledByItsUserItSavesNothing) {
    vxtest::TempRuntimeRoot root;
    // The doubled backslashes put a literal \n into the script line, and only the last \n ends it.
    // The drawn line gives the CAD a change it could save.
    std::string script = e2e::writeFile(root.path() / "user.txt", "type _line\\n0,0\\n10,0\\n\\n\n"
                                                                  "waitfor KILL\nkill\n");
    const auto drawing = root.path() / "plan.dxf";
    std::filesystem::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", drawing);
    const auto before = std::filesystem::last_write_time(drawing);
    // With SaveOnClose set, an orderly close would write the drawing; without it, an untouched
    // file would prove nothing.
    auto in = e2e::install({{"Script", script}, {"SaveOnClose", "1"}}, false);
    auto cad = startCad(in, {drawing.string()});
    ASSERT_TRUE(cad);
    e2e::ProcessGuard guard{cad.get()};
    ASSERT_EQ(cad->waitForInputIdle(vxtest::hangLimitMs), plat::WAIT_OBJECT_0);
    // Waits until the line command has run, so the kill meets a changed drawing.
    ASSERT_TRUE(e2e::waitUntil([&] { return !e2e::journal(in, "cmd").empty(); }));
    auto c = plat::dde::Conversation::connect("AutoCAD LT.DDE", "SYSTEM", pid_t(cad->id()));
    ASSERT_TRUE(c);
    c->execute(std::string("KILL\n") + '\0', vxtest::hangLimit);
    ASSERT_EQ(plat::waitForSingleObject(*cad, vxtest::hangLimitMs), plat::WAIT_OBJECT_0);
    // back() on an empty list is undefined, so this has to stop the test first.
    ASSERT_FALSE(e2e::journal(in, "user").empty());
    EXPECT_EQ(e2e::journal(in, "user").back(), "kill");
    EXPECT_TRUE(e2e::journal(in, "save").empty());
    EXPECT_TRUE(e2e::journal(in, "exit").empty());
    EXPECT_EQ(std::filesystem::last_write_time(drawing), before);
}

// Inserts a renamed copy of the drawing into itself, writes everything out and has ezdxf count the
// result.
TEST(CadStandIn, ExplodedInsertBringsLayersAndEntitiesAndDxfOutWritesThem) {
    vxtest::TempRuntimeRoot root;
    auto in = e2e::install({}, false);
    const auto sample = vxtest::sourceDir() / "data" / "drawings" / "plan.dxf";
    const auto drawing = root.path() / "plan.dxf";
    std::filesystem::copy_file(sample, drawing);
    // A file to insert: the sample with its text layer renamed.
    std::string text;
    {
        std::ifstream f(sample, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(f), {});
    }
    // NOVA does not contain POPISY, so each pass removes one match and the loop ends.
    for (size_t at; (at = text.find("POPISY")) != std::string::npos;)
        text.replace(at, 6, "NOVA");
    e2e::writeFile(root.path() / "def dir" / "DEF.DXF", text);
    auto cad = startCad(in, {drawing.string()});
    ASSERT_TRUE(cad);
    e2e::ProcessGuard guard{cad.get()};
    ASSERT_EQ(cad->waitForInputIdle(vxtest::hangLimitMs), plat::WAIT_OBJECT_0);
    auto c = plat::dde::Conversation::connect("AutoCAD LT.DDE", "SYSTEM", pid_t(cad->id()));
    ASSERT_TRUE(c);
    const std::string out = (root.path() / "out.dxf").string();
    // The star asks for an exploded insert, and the quotes keep the space in "def dir" within the
    // file name. After the point 1000,0 the two empty lines accept scale and rotation. For
    // _DXFOUT, the empty line after _ALL ends the selection and _B chooses binary.
    const std::string script = "_ucs\n_W\n_-insert\n\"*" + (root.path() / "def dir" / "DEF.DXF").string() +
                               "\"\n1000,0\n\n\n_ucs\n_P\n_DXFOUT\n" + out + "\n_O\n_ALL\n\n_B\n";
    EXPECT_EQ(c->execute(script + '\0', vxtest::hangLimit), plat::dde::ExecResult::accepted);
    ASSERT_TRUE(e2e::waitUntil([&] { return std::filesystem::exists(out); }));
    auto windows = plat::enumThreadWindows(cad->mainThreadId());
    ASSERT_EQ(windows.size(), 1u);
    plat::postMessage(windows[0].hwnd, plat::WM_CLOSE);
    // The output file can exist before it is complete; waiting for the CAD to end makes sure the
    // reader gets all of it.
    ASSERT_EQ(plat::waitForSingleObject(*cad, 10000), plat::WAIT_OBJECT_0);
    // The copy's other layers are already in the drawing, so only the renamed one counts as new.
    EXPECT_EQ(e2e::journal(in, "layer"), std::vector<std::string>{"NOVA"});
    EXPECT_TRUE(e2e::journal(in, "error").empty());
    // An independent reader sees the binary DXF: the new layer, both texts, the inserted one moved.
    std::string summary;
    const std::string py =
        "import ezdxf,sys\n"
        "d=ezdxf.readfile(sys.argv[1])\n"
        "m=d.modelspace()\n"
        "print(len(m), 'NOVA' in d.layers, sorted((e.dxf.layer, e.dxf.insert.x) for e in m.query('TEXT')))\n";
    ASSERT_EQ(vxtest::runProgram({"/usr/bin/python3", "-c", py, out}, &summary), 0) << summary;
    // The copy has the same entities as the drawing, so 14 is twice seven. Its text moves by the
    // insertion point, from 500 to 1500, while the original stays.
    EXPECT_EQ(summary, "14 True [('NOVA', 1500.0), ('POPISY', 500.0)]\n");
}

} // namespace
