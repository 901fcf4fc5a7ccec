#pragma once
// The module's commands as a user picks them from the signed command
// registry, for the tests that fail the stand-in CAD's steps under them:
// each command's answers and dialog scripts for OK and Storno, and a session
// of the companion with the module and a signed registry of its commands.

#include "platform/fs/path.h"
#include "tests/e2e/cad_session_testing.h"

#include <string>
#include <vector>

namespace e2e::ts2d270 {

// One command: the registry's command it is picked by, the user's answers
// after the pick, the dialogs' script (CP1250), for OK and for Storno.
struct Command {
    const char* name;
    const char* registryCommand;
    const char* okPicks;
    const char* okDialogs;
    const char* stornoPicks;
    const char* stornoDialogs;
};

// A bubble on a line (type 5): the line drawn from its two points leaves the
// drawing once the crossing is picked, the bubble and its leaders stay.
// Storno: the crossing's prompt cancelled, then the main dialog.
inline const Command bubble{
    "Bubble",
    "VXPOPIS",
    "point 6000,3000\npoint 7000,3000\npoint 6500,2500\npoint 6500,3500\n",
    "dialog 76\nclick 207\nset 208 \"\xC8.&N\"\nclick 110\ndialog 77\nclick 118\ndialog 76\nok\n",
    "point 6000,3000\npoint 7000,3000\nwaitprompt\ncancel\n",
    "dialog 76\nclick 207\nset 208 \"\xC8.&N\"\nclick 110\ndialog 77\nclick 118\n"
    "dialog 76\ncancel\n"};

// The plan's title taken into the rows (the text leaves the drawing) and
// drawn as a free text. Storno: the main dialog cancelled after the take.
inline const Command addRows{"AddRows",
                             "VXPOPIS",
                             "point 500,6500\nstring\npoint 100,-2000\n",
                             "dialog 76\nclick 111\ndialog 76\nclick 110\ndialog 76\nok\n",
                             "point 500,6500\nstring\n",
                             "dialog 76\nclick 111\ndialog 76\ncancel\n"};

// Five chevrons between the walls picked as boundary objects. Storno: the
// dialog cancelled after the pick.
inline const Command chevrons{
    "Chevrons",
    "VXSIPKY",
    "point 4500,-500\npoint 4500,6500\npoint 4500,-500\npoint 7500,-500\n"
    "point 6000,0\npoint 6000,6000\nstring\n",
    "dialog 148\nset 1019 \"SIPKY\"\nfocus 1009\nset 1009 \"5\"\nfocus 1011\nclick 207\n"
    "dialog 148\nok\n",
    "point 4500,-500\npoint 4500,6500\npoint 4500,-500\npoint 7500,-500\n"
    "point 6000,0\npoint 6000,6000\nstring\n",
    "dialog 148\nset 1019 \"SIPKY\"\nfocus 1009\nset 1009 \"5\"\nfocus 1011\nclick 207\n"
    "dialog 148\ncancel\n"};

// The companion with Ts2D270.vrx beside it and a signed registry of its
// commands; the user's script `user` plays the CAD's user.
class Ts2dCadSession {
  public:
    void install(const std::string& user) {
        namespace fs = std::filesystem;
        ASSERT_NO_FATAL_FAILURE(
            e2e::installForCompanionProgram(e2e::writeFile(root_.path() / "user.txt", user), in_));
        const fs::path bin = vxtest::buildDir() / "bin";
        for (const char* file : {"Ts2D270.vrx", "Ts2D270.vxr"})
            fs::copy_file(bin / file, in_.programFolder / file);
        const fs::path key = root_.path() / "keys" / "private.pem",
                       pub = root_.path() / "keys" / "public.key";
        fs::create_directories(key.parent_path());
        fs::permissions(key.parent_path(), fs::perms::owner_all);
        regsign({"keygen", key.string(), pub.string()});
        regsign({"setting", pub.string(), (in_.programFolder / "config.ini").string()});
        const fs::path plain = e2e::writeFile(root_.path() / "regCmds.txt",
                                              "; modul Ts2D270\r\nTs2D270.vrx\r\n:Popis:VXPOPIS::desc270:\r\n"
                                              ":\x8Aipky:VXSIPKY::chevronPlacing:\r\n");
        const std::string common =
            plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonAppData) + "\\Tessaro\\Vornex LT";
        const fs::path file = plat::fs::toNative(common + "\\regCmds.dat");
        fs::create_directories(file.parent_path());
        regsign({"sign", key.string(), plain.string(), file.string()});
    }
    void run() { e2e::runCompanionProgram(in_, drawing_); }

    vxtest::TempRuntimeRoot root_;
    vxcad::Installed in_;
    std::filesystem::path drawing_ = root_.path() / "drawing.dxf";

  private:
    static void regsign(const std::vector<std::string>& args) {
        std::vector<std::string> argv{(vxtest::buildDir() / "bin" / "vxregsign").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        EXPECT_EQ(vxtest::runProgram(argv, &out), 0) << out;
    }
};

} // namespace e2e::ts2d270
