#pragma once
// The module's commands as a user picks them from the signed command
// registry, for the tests that fail the stand-in CAD's steps under them:
// each command's answers and dialog scripts for OK and Storno, a session of
// the companion with the module and a signed registry of its commands, and
// what the fault tables share: the fault plan found in a clean run's
// journal, the run's outcome and the check of its messages.

#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1250.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/fault_plan_testing.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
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

using Journal = std::vector<std::pair<std::string, std::string>>;

// A fault of the stand-in's plan, its k found in the clean run's journal:
// the `nth` step of `key` whose text holds `step`.
struct Fault {
    const char* key;
    const char* step;
    int nth = 1;
};

// The k of the `nth` step of `kind` in a clean run whose text holds `what`; 0 when none.
inline long stepOf(const Journal& journal, const std::string& kind, const std::string& what, int nth = 1) {
    const std::vector<std::string> steps = e2e::faults::stepsOf(journal)[kind];
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (plat::text::asciiUpper(steps[i]).find(what) != std::string::npos && --nth == 0)
            return long(i) + 1;
    return 0;
}

// The lines of vxcad.ini that fail `faults` as the clean run's `journal`
// numbers its steps (the stand-in fails one step of a key, or several
// commands it refuses).
inline ::testing::AssertionResult faultPlan(const Journal& journal, const std::vector<Fault>& faults,
                                            std::string& ini) {
    std::map<std::string, std::vector<long>> plan;
    for (const Fault& f : faults) {
        const long k = stepOf(journal, f.key, f.step, f.nth);
        if (k <= 0)
            return ::testing::AssertionFailure() << "no step " << f.key << " " << f.step << "\n"
                                                 << e2e::faults::journalLines(journal);
        plan[f.key].push_back(k);
    }
    ini.clear();
    for (const auto& [key, ks] : plan) {
        if (ks.size() != 1 && key != "RefuseCommand")
            return ::testing::AssertionFailure() << "the stand-in fails one step of " << key;
        ini += key + "=";
        for (std::size_t i = 0; i < ks.size(); ++i)
            ini += (i ? "," : "") + std::to_string(ks[i]);
        ini += "\n";
    }
    return ::testing::AssertionSuccess();
}

// One session's drawing before and after, its message boxes (UTF-8) and the CAD's journal.
struct Outcome {
    std::vector<std::string> before, after, boxes;
    Journal journal;
};

// The user's first steps: the numbers the module reads and the view the
// stand-in CAD does not tell by itself (a bubble's line leaves the drawing
// only when the user can see it). `faulted`: a fault may take away the
// prompt the user waits for, so he gives up after the companion's own
// give-up on an idle CAD, within the harness's limit.
inline std::string userPrelude(bool faulted) {
    return std::string(faulted ? "giveup 65000\n" : "") +
           "waitlink\ntype _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
           "type _SETVAR\\nTARGET\\n0,0,0\\n_SETVAR\\nVIEWDIR\\n0,0,1\\n_SETVAR\\nVIEWTWIST\\n0\\n\n";
}

// Strings in a message that name a file of the exchange, the module or the
// command the CAD refused.
inline bool namesTheFileOrStep(const std::vector<std::string>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(), [](const std::string& text) {
        const std::string box = plat::text::asciiUpper(text);
        return box.find(".DXF") != std::string::npos || box.find(".VRX") != std::string::npos ||
               box.find("_.") != std::string::npos;
    });
}

inline std::string shown(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v)
        out += "  " + s + "\n";
    return out;
}

// What a faulted run shows (its drawing's change, the messages and the
// journal), after the checks every fault table makes of it against the clean
// run `ref`: the drawing before as in the clean run, the objects added for
// the test as they were, no undo group left open, no wait of the user's
// script ended by its limit.
inline std::string checkedRun(const Outcome& o, const Outcome& ref) {
    const std::string seen =
        e2e::content::difference(o.before, o.after) + shown(o.boxes) + e2e::faults::journalLines(o.journal);
    EXPECT_EQ(o.before, ref.before);
    EXPECT_EQ(e2e::content::extras(o.after), e2e::content::extras(o.before)) << seen;
    EXPECT_EQ(e2e::faults::groupsLeftOpen(o.journal), "0") << seen;
    for (const auto& [kind, text] : o.journal)
        EXPECT_NE(kind, "script-timeout") << text << "\n" << seen;
    return seen;
}

// The user's own point, drawn inside his group before the pick.
inline bool isUsersPoint(const std::string& line) {
    return line.rfind("POINT", 0) == 0 && line.find("(123.0000,456.0000") != std::string::npos;
}

inline std::vector<std::string> withoutUsersPoint(std::vector<std::string> content) {
    content.erase(std::remove_if(content.begin(), content.end(), isUsersPoint), content.end());
    return content;
}

// The drawing after a run without the user's own point, which it holds once
// where he drew one (`usersGroup`).
inline std::vector<std::string> afterWithoutUsersPoint(const Outcome& o, bool usersGroup,
                                                       const std::string& seen) {
    std::vector<std::string> after = withoutUsersPoint(o.after);
    if (usersGroup) {
        EXPECT_EQ(o.after.size() - after.size(), 1u) << "the user's own point\n" << seen;
    }
    return after;
}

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
    // Runs the session with the dialogs' script `dialogs` (CP1250) and the
    // lines `ini` added to vxcad.ini; the drawing after it, the message boxes
    // and the journal into `o`.
    void run(const std::string& dialogs, const std::string& ini, Outcome& o) {
        setenv("VORNEX_DIALOG_SCRIPT",
               e2e::writeFile(root_.path() / "dialogs.txt", plat::text::cp1250ToUtf8(dialogs)).c_str(), 1);
        if (!ini.empty())
            std::ofstream(in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app) << ini;
        run();
        unsetenv("VORNEX_DIALOG_SCRIPT");
        o.after = e2e::content::lines(e2e::runPython({"-c", e2e::content::kContent, drawing_.string()}));
        for (const auto& box : plat::readMessageBoxRecords())
            o.boxes.push_back(box.text);
        o.journal = vxcad::readJournal(in_.journal);
    }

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
