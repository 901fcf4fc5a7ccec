#pragma once
// One run of a description command (a combined leader, an edit, a single
// leader) on the stand-in CAD with a fault plan, the drawing read by content
// before and after it: shared by the fault matrices of these commands.

#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"
#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/fault_plan_testing.h"
#include "tests/e2e/zovov_session_testing.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <thread>

namespace descriptionFaultsE2e {

namespace fs = std::filesystem;

using e2e::content::difference;
using e2e::content::extras;
using e2e::content::kAddExtras;
using e2e::content::kContent;
using e2e::content::lines;
using e2e::faults::stepsOf;
using zovov_e2e::Session;

// The user's picks: the text and leader line of a waiting description, or a
// window round a drawn one.
inline const char* const kTextAndLine = "5500,3500;5025,2475;";
inline const char* const kWindow = "_W;4100,1000;7900,5500;";

// The user's own line, drawn inside his group before he picks.
inline const char* const kUsersLine = "type _LINE\\n20000,20000\\n21000,21000\\n\\n\n";

// A command, its picks, and how the user has it change nothing: Storno in
// its dialog, or for the edit (its wait box ends on its own) the text alone
// picked, which it refuses.
struct Command {
    const char* name;
    int idcmd;
    const char* selection;
    const char* cancel;          // the dialog script of Storno
    const char* cancelSelection; // the picks of Storno
    int dialog = 0;              // the template of its dialog (the edit's wait box needs no answer)
};
inline const Command kCommands[] = {
    {"Combined", 2109, kTextAndLine, "dialog 129\ncancel\n", kTextAndLine, 129},
    {"Edit", 2110, kWindow, "", "5500,2900;"},
    {"Single", 2114, kTextAndLine, "dialog 135\ncancel\n", kTextAndLine, 135}};

// What becomes of the CAD while the command's dialog is open: nothing, its
// user closes it (it saves the drawing as it closes), or its process is
// killed (nothing saved).
enum class CadGone { no, closed, killed };

// Objects no command here is given: kept out of the window the edit picks
// and off the picked points (moved away when the seed put them there).
inline constexpr const char* kKeepExtrasAway = R"(
import ezdxf, sys
from ezdxf import bbox
doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace():
    if not e.dxf.layer.startswith('X_'):
        continue
    box = bbox.extents([e])
    if box.has_data and box.extmin.x < 8500 and box.extmax.x > 3500 and box.extmin.y < 6000 and box.extmax.y > 500:
        e.translate(0, -30000, 0)
doc.saveas(sys.argv[1])
)";

// The user's text moved down (the edit then lays the description out anew).
inline constexpr const char* kMoveText = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
m = [e for e in msp.query('MTEXT') if e.has_xdata('VX_ASSOCDESC')][0]
m.dxf.insert = (m.dxf.insert[0], m.dxf.insert[1] - 600)
doc.saveas(sys.argv[1])
)";

// Typed behind the user's actions in the dialog's time: its journal entry
// says the CAD ran them all (SETENV is no step U takes back).
inline const char* const kUserDone = "type _setenv\\nVXUSERDONE\\n1\\n\n";

// The user stamps the drawing, picks and runs the command, then closes the
// CAD once the test has seen the command end (or the CAD closes itself).
inline std::string userScript(const Command& c, bool cancel = false, const std::string& before = "",
                              const std::string& after = "", const std::string& during = "") {
    return "waitlink\n"
           "type _USERR1\\n1511.2002\\n\n" +
           before + "menu ^C^C_select;" + std::string(cancel ? c.cancelSelection : c.selection) +
           ";_setenv;IDCMD;" + std::to_string(c.idcmd) + ";\n" +
           (during.empty() ? "" : "waitfor dialog-shown\n" + during + kUserDone) + "waitfor command-ended\n" +
           after + "close\n";
}

struct Plan {
    const Command* command;
    bool cancel = false;
    std::pair<std::string, long> fault{"", 0}; // a key of the stand-in's fault plan and its k
    long faultAgain = 0;                       // a second k of RefuseCommand (it takes a list)
    long faultThird = 0;                       // ... and a third
    unsigned seed = 0;
    std::string userBefore, userAfter;     // what the user types before picking and after the command
    std::function<void(Session&)> prepare; // the work folder or the CAD's settings made ready
    // The user's own answer in the dialog (its steps; none: the command's OK
    // or Storno), and whether the CAD goes away while the dialog is open:
    // then the dialog's steps run once it is gone.
    std::string dialogSteps;
    CadGone cadGone = CadGone::no;
    // What the CAD's user types in the CAD once the dialog shows (its script
    // lines); the dialog's steps go on once the CAD has run it all.
    std::string userDuring;
};

struct Outcome {
    std::vector<std::string> before, after;
    std::vector<std::string> boxes;
    std::vector<std::pair<std::string, std::string>> journal;
    bool endSeen = false; // the command's end came within the deadline
    int exitCode = 0;
    std::string reports; // sanitizer reports of the companion and the CAD
};

// Whether the journal shows the command over: the CAD closing itself; the
// CAD's group of the picked objects let go with nothing handed over, or
// with none of the command's undo groups open (the last step of a round
// trip that got as far as holding them); phase 2 ended after phase 1 found the picked objects unwritten (its
// groups ended, with nothing held); every undo group opened since `from`
// taken back by the CAD's undo (a phase 1 that ended itself, however many
// groups it opened) and, where the companion checks by an export of the
// whole drawing after it, that check done (or a second one: the U sent
// again), or phase 2's binary output inserted and its handshake done with
// nothing taken back, no insert of phase 2 failed (a failed insert is
// followed by the undos), the picked objects handed over (their group let
// go) and the insert's own undo group ended (an end the CAD refused goes
// once more). The whole drawing's check goes to
// DXFCHK.DXF in an undo group of its own, which is neither counted as opened
// nor its undo as a give-back.
inline bool commandOver(const std::vector<std::pair<std::string, std::string>>& journal, std::size_t from) {
    bool phaseTwo = false, inserted = false, faulted = false;
    bool dxfInUnwritten = false, groupsEndedUnwritten = false, dxfInAsked = false;
    long long baseDepth = 0;
    bool groupMade = false, handingOver = false, groupLetGo = false;
    bool giveBackSent = false, checkUnderWay = false, checkWaited = false, checkedAfterUndo = false;
    int opened = 0, undone = 0, checks = 0;
    // The open groups before phase 2's last UNDO BEGIN ahead of its binary insert: none begun, -1.
    long long beforeInsertGroup = -1;
    bool begunForInsert = false; // an UNDO BEGIN since the last output insert
    int endsRefusedAfterInsert = 0;
    std::vector<bool> groups; // the undo groups on the CAD's stack since `from`: true for a check's
    std::string depth = "0";
    auto upper = [](std::string t) {
        std::transform(t.begin(), t.end(), t.begin(), [](char ch) { return char(std::toupper(ch)); });
        return t;
    };
    auto over = [&] { return undone > 0 && undone >= opened && checkedAfterUndo; };
    for (std::size_t i = from; i < journal.size(); ++i) {
        const auto& [kind, text] = journal[i];
        const std::string t = upper(text);
        if (kind == "fault" && text.rfind("close at", 0) == 0)
            return true;
        // The user's own groups as the command met them: those open when he stored its number.
        // (2001, the exchange's end, comes while the outputs' group is open.)
        if (kind == "cmd" && t.rfind("_SETENV IDCMD 2", 0) == 0 && t != "_SETENV IDCMD 2001")
            baseDepth = plat::text::parseInteger(depth).value_or(0);
        // The group of the picked objects: made by phase 1, then let go, by the output's step behind
        // its erase or with nothing drawn. Let go with nothing handed over, or with none of the
        // command's undo groups open, it ends the command; else the output's step ends it (the
        // insert's rule below). A refused command is journaled by its name alone: after phase 2
        // began, the group's was its end.
        groupMade = groupMade || (kind == "cmd" && t.rfind("_-GROUP _C", 0) == 0);
        handingOver = handingOver || (kind == "cmd" && t.rfind("_ERASE _G", 0) == 0);
        const bool groupGoes = (kind == "cmd" && t.rfind("_-GROUP _EX", 0) == 0) ||
                               (kind == "refused" && t == "_-GROUP" && phaseTwo);
        groupLetGo = groupLetGo || groupGoes;
        if (groupGoes && (!handingOver || plat::text::parseInteger(depth).value_or(0) <= baseDepth))
            return true;
        if (kind == "fault" && t.rfind("WRITE", 0) == 0 && t.find("DXFIN.DXF") != std::string::npos)
            dxfInUnwritten = true;
        // A refused command is journaled by its name alone: a DXFOUT refused
        // before any export named DXFIN.DXF left that file unwritten too.
        dxfInAsked = dxfInAsked || (kind == "cmd" && t.find("DXFIN.DXF") != std::string::npos);
        if (!phaseTwo && !dxfInAsked && kind == "refused" && t == "_DXFOUT")
            dxfInUnwritten = true;
        if (dxfInUnwritten && phaseTwo && kind == "undo-groups" && text == "0")
            groupsEndedUnwritten = true;
        if (groupsEndedUnwritten && kind == "cmd" && t.find("BUSY 0") != std::string::npos)
            return true;
        if (kind == "undo-groups") {
            if (depth == "0" && text != "0") {
                ++opened;
                groups.push_back(false);
            }
            depth = text;
        }
        if (kind == "undo" && text == "group" && !groups.empty()) {
            const bool check = groups.back();
            groups.pop_back();
            if (!check) {
                ++undone;
                checkedAfterUndo = false;
            }
        }
        if ((kind == "cmd" || kind == "refused") && (t == "_U" || t == "U"))
            giveBackSent = true;
        if ((kind == "cmd" || kind == "refused") && t.find("DXFOUT") != std::string::npos) {
            // A refused export names no file: after the give-back's U only the check exports.
            if (kind == "cmd" ? t.find("DXFCHK") != std::string::npos && t.find("_ALL") != std::string::npos
                              : giveBackSent) {
                checkUnderWay = true;
                checkWaited = false;
                if (depth != "0" && !groups.empty() && !groups.back()) {
                    groups.back() = true;
                    --opened;
                }
            }
        }
        // After an undo with no check of the whole drawing under way, the
        // companion's wait for the CAD behind it is its last step.
        if (undone > 0 && !checkUnderWay && kind == "cmd" && t.find("BUSY 0") != std::string::npos)
            checkedAfterUndo = true;
        // A check is done once the companion's wait for it came (it reads
        // the file then) and no group is open (its own closed, or none begun).
        checkWaited =
            checkWaited || (checkUnderWay && kind == "cmd" && t.find("BUSY 0") != std::string::npos);
        if (checkUnderWay && checkWaited && depth == "0") {
            checkUnderWay = checkWaited = false;
            checkedAfterUndo = true;
            // The second is the last: the U was sent again before it. Inside
            // the user's group no U goes, and the write-back's own looks at
            // the drawing (one unwritten, then asked again) end nothing.
            if (giveBackSent && ++checks >= 2)
                return true;
        }
        if (over())
            return true;
        // A failed insert of phase 2 (any of its outputs) is followed by
        // the undos, whatever goes in after it.
        if (phaseTwo && kind == "fault" &&
            (text.rfind("read ", 0) == 0 || text.find("insert") != std::string::npos))
            faulted = true;
        // The outputs' group end refused twice stays open (the user told): over all the same.
        if (inserted && kind == "refused" && t == "_UNDO")
            ++endsRefusedAfterInsert;
        if (kind != "cmd")
            continue;
        if (t.find("IDCMD") != std::string::npos && t.find(" 10") != std::string::npos)
            phaseTwo = true;
        if (!phaseTwo)
            continue;
        if (!inserted && t.rfind("_UNDO _BEGIN", 0) == 0) {
            beforeInsertGroup = plat::text::parseInteger(depth).value_or(0);
            begunForInsert = true;
        }
        // An output inserted inside a group still open (one left open, told)
        // begins none of its own: it is over at the depth it met.
        const bool outputInsert =
            t.find("INSERT") != std::string::npos && t.find("DXFOUT") != std::string::npos;
        if (!inserted && outputInsert && !begunForInsert)
            beforeInsertGroup = plat::text::parseInteger(depth).value_or(0);
        // The texts' insert leaves its group open for the binary output's: one group for both.
        if (outputInsert && t.find("DXFOUTT.DXF") == std::string::npos)
            begunForInsert = false;
        if (t.find("DXFOUTB.DXF") != std::string::npos)
            inserted = true;
        const bool groupEnded = beforeInsertGroup < 0 ||
                                plat::text::parseInteger(depth).value_or(0) <= beforeInsertGroup ||
                                endsRefusedAfterInsert >= 2;
        if (inserted && !faulted && undone == 0 && groupEnded && (!groupMade || groupLetGo) &&
            t.find("BUSY 0") != std::string::npos)
            return true;
    }
    return false;
}

// A description's association id holds the time it was drawn: a run of the
// same command a second later draws the same description.
inline std::vector<std::string> withoutStamps(std::vector<std::string> content) {
    static const std::regex stamp(R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{1,2}:\d{1,2})");
    for (std::string& l : content)
        l = std::regex_replace(l, stamp, "(time)");
    std::sort(content.begin(), content.end());
    return content;
}

// The CAD's user for a plan whose CAD goes while the dialog is open: the
// test tells him once the dialog shows (and he closes the CAD), or kills the
// CAD meanwhile.
inline std::string cadGoneScript(const Plan& p) {
    return "waitlink\n"
           "type _USERR1\\n1511.2002\\n\n" +
           p.userBefore + "menu ^C^C_select;" + std::string(p.command->selection) + ";_setenv;IDCMD;" +
           std::to_string(p.command->idcmd) + ";\nwaitfor dialog-shown\n" +
           (p.cadGone == CadGone::closed ? "close\n" : "");
}

// Whether the process `pid` has ended (gone, or a zombie its parent has yet to reap).
inline bool processEnded(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Whether the command's dialog has shown, waited for up to a minute.
inline bool dialogShown(const Plan& p) {
    return e2e::waitUntil(
        [&] {
            for (const auto& r : plat::readDialogRecords())
                if (r.event == "show" && r.templateId == unsigned(p.command->dialog))
                    return true;
            return false;
        },
        std::chrono::seconds(60));
}

// Plays a plan whose CAD goes while the command's dialog is open: once the
// dialog shows, the CAD's user closes it (or its process is killed); once
// the CAD's process has ended, the dialog's steps go on (they wait for the
// sign file). The command is over when the companion has ended.
inline void playCadGone(const Plan& p, Session& s, Outcome& o) {
    const fs::path sign = s.root_.path() / "cad-gone";
    const std::string steps = "dialog " + std::to_string(p.command->dialog) + "\nwaitfile \"" +
                              sign.string() + "\"\n" + p.dialogSteps;
    std::thread watcher([&] {
        const bool shown = dialogShown(p);
        const auto pids = e2e::journal(s.in_, "pid");
        const int pid = pids.empty() ? 0 : std::atoi(pids.back().c_str());
        if (shown && pid > 0) {
            if (p.cadGone == CadGone::closed)
                e2e::tellCad(std::uint32_t(pid), "dialog-shown\n");
            else
                ::kill(pid, SIGKILL);
            e2e::waitUntil([&] { return processEnded(pid); }, std::chrono::seconds(60));
        }
        std::ofstream(sign) << "";
    });
    s.play(cadGoneScript(p), steps);
    watcher.join();
    o.endSeen = true;
}

inline Outcome runOnce(const Plan& p) {
    Outcome o;
    Session s;
    [&] { ASSERT_NO_FATAL_FAILURE(s.install()); }();
    e2e::runPython({"-c", kAddExtras, s.drawing_.string(), std::to_string(p.seed), "6"});
    e2e::runPython({"-c", kKeepExtrasAway, s.drawing_.string()});
    if (p.command->idcmd == 2110) {
        // A description drawn by the combined leader, its text then moved.
        std::string user = userScript(kCommands[0]);
        user.replace(user.find("waitfor command-ended\n"), 22, zovov_e2e::kRoundTripEnded);
        s.play(user, "");
        e2e::runPython({"-c", kMoveText, s.drawing_.string()});
        plat::readMessageBoxRecords();
    }
    o.before = withoutStamps(lines(e2e::runPython({"-c", kContent, s.drawing_.string()})));
    if (p.prepare)
        p.prepare(s);
    if (p.fault.second > 0)
        std::ofstream(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app)
            << p.fault.first << "=" << p.fault.second
            << (p.faultAgain > 0 ? "," + std::to_string(p.faultAgain) : std::string())
            << (p.faultThird > 0 ? "," + std::to_string(p.faultThird) : std::string()) << "\n";
    vxtest::takeChildSanitizerReports();
    // The journal goes on from an earlier run of the session.
    const std::size_t from = vxcad::readJournal(s.in_.journal).size();
    if (p.cadGone != CadGone::no) {
        playCadGone(p, s, o);
        o.after = withoutStamps(lines(e2e::runPython({"-c", kContent, s.drawing_.string()})));
        for (const auto& box : plat::readMessageBoxRecords())
            o.boxes.push_back(box.text);
        o.journal = vxcad::readJournal(s.in_.journal);
        o.journal.erase(o.journal.begin(),
                        o.journal.begin() + std::ptrdiff_t(std::min(from, o.journal.size())));
        o.reports = vxtest::takeChildSanitizerReports();
        return o;
    }
    std::thread watcher([&] {
        o.endSeen = e2e::waitUntil([&] { return commandOver(vxcad::readJournal(s.in_.journal), from); },
                                   std::chrono::seconds(60));
        // This run's CAD: the journal names every CAD the session started.
        const auto pids = e2e::journal(s.in_, "pid");
        if (!pids.empty())
            // A note with its line end: the CAD types it as a command of its
            // own, never joined to the companion's next text.
            e2e::tellCad(std::uint32_t(std::atoi(pids.back().c_str())), "command-ended\n");
    });
    // The user's action in the CAD while the dialog is open: told once the
    // dialog shows, the dialog's steps wait for the sign that the CAD ran it.
    const fs::path sign = s.root_.path() / "user-acted";
    std::thread during;
    if (!p.userDuring.empty())
        during = std::thread([&] {
            const bool shown = dialogShown(p);
            const auto pids = e2e::journal(s.in_, "pid");
            if (shown && !pids.empty()) {
                const std::size_t told = vxcad::readJournal(s.in_.journal).size();
                e2e::tellCad(std::uint32_t(std::atoi(pids.back().c_str())), "dialog-shown\n");
                e2e::waitUntil(
                    [&] {
                        const auto j = vxcad::readJournal(s.in_.journal);
                        return std::any_of(
                            j.begin() + std::ptrdiff_t(std::min(told, j.size())), j.end(), [](const auto& e) {
                                return e.first == "cmd" && e.second.find("VXUSERDONE") != std::string::npos;
                            });
                    },
                    std::chrono::seconds(60));
            }
            std::ofstream(sign) << "";
        });
    const std::string dialogSteps =
        p.userDuring.empty() ? p.dialogSteps : "waitfile \"" + sign.string() + "\"\n" + p.dialogSteps;
    const std::string dialogs = !dialogSteps.empty()
                                    ? "dialog " + std::to_string(p.command->dialog) + "\n" + dialogSteps
                                : p.cancel ? std::string(p.command->cancel)
                                           : std::string();
    s.play(userScript(*p.command, p.cancel, p.userBefore, p.userAfter, p.userDuring), dialogs);
    if (during.joinable())
        during.join();
    watcher.join();
    o.after = withoutStamps(lines(e2e::runPython({"-c", kContent, s.drawing_.string()})));
    for (const auto& box : plat::readMessageBoxRecords())
        o.boxes.push_back(box.text);
    o.journal = vxcad::readJournal(s.in_.journal);
    o.journal.erase(o.journal.begin(), o.journal.begin() + std::ptrdiff_t(std::min(from, o.journal.size())));
    o.reports = vxtest::takeChildSanitizerReports();
    return o;
}

// Whether the CAD's undo gave phase 1 back after phase 2 had gone on to
// the module (the snapshot of the drawing's state comes right before it):
// the give-back whose undo could meet a step of the module's instead.
inline bool gaveBackAfterTheModule(const Outcome& o) {
    bool module = false;
    for (const auto& [kind, text] : o.journal) {
        module = module || (kind == "link-request" && text == "2 USERI1");
        if (module && kind == "cmd" && (text == "_u" || text == "_U"))
            return true;
    }
    return false;
}

// Whether the failed step was one of the user's own: the companion has
// nothing to tell of it, the module gets nothing to work on or no command comes.
inline bool faultBeforeTheCompanion(const Outcome& o) {
    return e2e::faults::faultBeforeTheCompanion(o.journal);
}

// Whether the undo-group depth, once the user's own group was open, went
// back to none before the last change (the user's own end).
inline bool usersGroupClosedEarly(const Outcome& o) {
    std::vector<std::string> depths;
    for (const auto& [kind, text] : o.journal)
        if (kind == "undo-groups")
            depths.push_back(text);
    for (std::size_t i = 0; i + 1 < depths.size(); ++i)
        if (depths[i] == "0")
            return true;
    return false;
}

// Whether the CAD undid a step (or found none to undo).
inline bool undoneByTheCad(const Outcome& o) {
    return std::any_of(o.journal.begin(), o.journal.end(), [](const auto& e) { return e.first == "undo"; });
}

// The session's last count of open undo groups in the stand-in's journal.
inline std::string groupsLeftOpen(const Outcome& o) {
    std::string groups = "0";
    for (const auto& [kind, text] : o.journal)
        if (kind == "undo-groups")
            groups = text;
    return groups;
}

// The undo-group depths the CAD journaled up to the test's note that the
// command was over.
inline std::vector<long> depthsUntilEnded(const Outcome& o) {
    std::vector<long> depths;
    for (const auto& [kind, text] : o.journal) {
        if (kind == "exec" && text.rfind("command-ended", 0) == 0)
            break;
        if (kind == "undo-groups")
            depths.push_back(plat::text::parseInteger(text).value_or(-1));
    }
    return depths;
}

// Whether a message told the user a group stayed open and how to end it.
inline bool toldGroupLeftOpen(const std::vector<std::string>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(),
                       [](const std::string& b) { return b.find("(_UNDO _END)") != std::string::npos; });
}

// A CAD that knows neither UNDOCTL nor HANDSEED.
inline void olderCad(Session& s) {
    std::ofstream(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app) << "OlderCad=1\n";
}

inline std::string journalOf(const Outcome& o) {
    std::string out;
    for (const auto& [kind, text] : o.journal)
        if (kind != "link-request")
            out += "  " + kind + ": " + vxcad::Journal::escape(text) + "\n";
    return out;
}

inline std::string shown(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v)
        out += "  box: " + s + "\n";
    return out;
}

// The fault plan's RefuseCommand count of the `occurrence`-th step of the
// clean run `ref` that starts with `step` (lower case); 0 when there is none.
inline long refusalOf(const Outcome& ref, const std::string& step, int occurrence) {
    const std::vector<std::string> steps = e2e::faults::stepsOf(ref.journal)["RefuseCommand"];
    for (std::size_t i = 0, seen = 0; i < steps.size(); ++i) {
        std::string s = steps[i];
        std::transform(s.begin(), s.end(), s.begin(), [](char ch) { return char(std::tolower(ch)); });
        if (s.rfind(step, 0) == 0 && ++seen == std::size_t(occurrence))
            return long(i) + 1;
    }
    return 0;
}

// The RefuseCommand count of a command of `o` starting with `step`: the
// `occurrence`-th (from the end when negative). With `afterRefusal`, only
// texts sent after the run's first refusal are counted; none the user typed
// once the command was over. 0: none.
inline long countOf(const Outcome& o, const std::string& step, int occurrence, bool afterRefusal = false) {
    std::vector<long> hits;
    long k = 0;
    bool refused = false, sentAfter = false;
    for (const auto& [kind, text] : o.journal) {
        if (kind == "exec" && text.rfind("command-ended", 0) == 0)
            break;
        sentAfter = sentAfter || (refused && kind == "exec");
        if (kind != "cmd" && kind != "refused")
            continue;
        ++k;
        if (kind == "refused") {
            refused = true;
            continue;
        }
        if (plat::text::asciiLower(text).rfind(step, 0) == 0 && (!afterRefusal || sentAfter))
            hits.push_back(k);
    }
    const long n = long(hits.size());
    const long i = occurrence > 0 ? occurrence - 1 : n + occurrence;
    return i >= 0 && i < n ? hits[std::size_t(i)] : 0;
}

} // namespace descriptionFaultsE2e
