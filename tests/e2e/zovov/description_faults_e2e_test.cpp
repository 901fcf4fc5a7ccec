// The description commands (a combined leader, an edit, a single leader)
// when a step of the CAD fails: a file it cannot write or read, a command it
// refuses, the CAD closed at a prompt. A clean run of each command, OK and
// Storno, counts its steps from the stand-in's journal; then its fault plan
// fails each step in turn. Whatever failed, the drawing the CAD keeps holds
// what it held before, or the clean run's result, with every object the
// command was not given (on layers X_*) as it was, compared by content
// (ezdxf, handles aside); the companion ends or serves on; no sanitizer
// report. Where the drawing stayed as it was after a failure, a message says
// what failed. A seeded sample runs in every test run; VX_FAULT_MATRIX=all
// runs the whole matrix (VX_FAULT_SEED another sample, VX_FAULT_PART=i/n
// one n-th of it, for runs side by side, VX_FAULT_CASES a pattern of case names
// with their steps, VX_FAULT_LIST=1 the cases named and none run).

#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/fault_plan_testing.h"
#include "tests/e2e/zovov_session_testing.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <thread>

namespace {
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
const char* const kTextAndLine = "5500,3500;5025,2475;";
const char* const kWindow = "_W;4100,1000;7900,5500;";

// A command, its picks, and how the user has it change nothing: Storno in
// its dialog, or for the edit (its wait box ends on its own) the text alone
// picked, which it refuses and hands back.
struct Command {
    const char* name;
    int idcmd;
    const char* selection;
    const char* cancel;          // the dialog script of Storno
    const char* cancelSelection; // the picks of Storno
};
const Command kCommands[] = {{"Combined", 2109, kTextAndLine, "dialog 129\ncancel\n", kTextAndLine},
                             {"Edit", 2110, kWindow, "", "5500,2900;"},
                             {"Single", 2114, kTextAndLine, "dialog 135\ncancel\n", kTextAndLine}};

// Objects no command here is given: kept out of the window the edit picks
// and off the picked points (moved away when the seed put them there).
constexpr const char* kKeepExtrasAway = R"(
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
constexpr const char* kMoveText = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
m = [e for e in msp.query('MTEXT') if e.has_xdata('VX_ASSOCDESC')][0]
m.dxf.insert = (m.dxf.insert[0], m.dxf.insert[1] - 600)
doc.saveas(sys.argv[1])
)";

// The user stamps the drawing, picks and runs the command, then closes the
// CAD once the test has seen the command end (or the CAD closes itself).
std::string userScript(const Command& c, bool cancel = false) {
    return "waitlink\n"
           "type _USERR1\\n1511.2002\\n\n"
           "menu ^C^C_select;" +
           std::string(cancel ? c.cancelSelection : c.selection) + ";_setenv;IDCMD;" +
           std::to_string(c.idcmd) +
           ";\n"
           "waitfor command-ended\n"
           "close\n";
}

struct Plan {
    const Command* command;
    bool cancel = false;
    std::pair<std::string, long> fault{"", 0}; // a key of the stand-in's fault plan and its k
    unsigned seed = 0;
};

struct Outcome {
    std::vector<std::string> before, after;
    std::vector<std::string> boxes;
    std::vector<std::pair<std::string, std::string>> journal;
    bool endSeen = false; // the command's end came within the deadline
    int exitCode = 0;
    std::string reports; // sanitizer reports of the companion and the CAD
};

// Whether the journal shows the command over: the CAD closing itself, every
// undo group opened since `from` taken back by the CAD's undo (a command
// given back, however many groups its exchanges opened), or phase 2's
// binary output inserted and its handshake done with nothing taken back and
// no insert of phase 2 failed (a failed insert is followed by the undos).
bool commandOver(const std::vector<std::pair<std::string, std::string>>& journal, std::size_t from) {
    bool phaseTwo = false, inserted = false, faulted = false;
    int opened = 0, undone = 0;
    std::string depth = "0";
    for (std::size_t i = from; i < journal.size(); ++i) {
        const auto& [kind, text] = journal[i];
        if (kind == "fault" && text.rfind("close at", 0) == 0)
            return true;
        if (kind == "undo-groups") {
            opened += depth == "0" && text != "0";
            depth = text;
        }
        undone += kind == "undo" && text == "group";
        if (undone > 0 && undone >= opened)
            return true;
        // A failed insert of phase 2 (any of its outputs) is followed by
        // the undos, whatever goes in after it.
        if (phaseTwo && kind == "fault" &&
            (text.rfind("read ", 0) == 0 || text.find("insert") != std::string::npos))
            faulted = true;
        if (kind != "cmd")
            continue;
        std::string upper = text;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char ch) { return char(std::toupper(ch)); });
        if (upper.find("IDCMD") != std::string::npos && upper.find(" 10") != std::string::npos)
            phaseTwo = true;
        if (!phaseTwo)
            continue;
        if (upper.find("DXFOUTB.DXF") != std::string::npos)
            inserted = true;
        if (inserted && !faulted && undone == 0 && upper.find("BUSY 0") != std::string::npos)
            return true;
    }
    return false;
}

// A description's association id holds the time it was drawn: a run of the
// same command a second later draws the same description.
std::vector<std::string> withoutStamps(std::vector<std::string> content) {
    static const std::regex stamp(R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{1,2}:\d{1,2})");
    for (std::string& l : content)
        l = std::regex_replace(l, stamp, "(time)");
    std::sort(content.begin(), content.end());
    return content;
}

Outcome runOnce(const Plan& p) {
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
    if (p.fault.second > 0)
        std::ofstream(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app)
            << p.fault.first << "=" << p.fault.second << "\n";
    vxtest::takeChildSanitizerReports();
    // The journal goes on from an earlier run of the session.
    const std::size_t from = vxcad::readJournal(s.in_.journal).size();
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
    s.play(userScript(*p.command, p.cancel), p.cancel ? p.command->cancel : "");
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
bool gaveBackAfterTheModule(const Outcome& o) {
    bool module = false;
    for (const auto& [kind, text] : o.journal) {
        module = module || (kind == "link-request" && text == "2 USERI1");
        if (module && kind == "cmd" && (text == "_u" || text == "_U"))
            return true;
    }
    return false;
}

// Whether the failed step was one of the user's own, before the companion
// sent anything (its selection, its IDCMD): the companion has nothing to
// tell of it, the module gets nothing to work on or no command comes.
bool faultBeforeTheCompanion(const Outcome& o) {
    for (const auto& [kind, text] : o.journal) {
        if (kind == "exec")
            return false;
        if (kind == "fault")
            return true;
    }
    return false;
}

std::string journalOf(const Outcome& o) {
    std::string out;
    for (const auto& [kind, text] : o.journal)
        if (kind != "link-request")
            out += "  " + kind + ": " + vxcad::Journal::escape(text) + "\n";
    return out;
}

std::string shown(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v)
        out += "  box: " + s + "\n";
    return out;
}

// Steps whose failure the companion cannot see, so that nothing it does can
// keep the drawing whole: the CAD's undo that gives phase 1 back once phase
// 2 has closed its group (no state a CAD offers shows whether that U ran).
// Counted apart. (Phase 1's group, its erases and its phase-2 number are read
// back from the CAD, the output's inserts by the CAD's handle seed.)
bool unseenByTheCompanion(const std::string& step) {
    std::string s = step;
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return char(std::tolower(c)); });
    return s == "_u";
}

// The steps of phase 1 whose refusal the companion reads back from the CAD:
// the group's UNDO BEGIN (UNDOCTL shows no group open), an erase (the
// previous selection set still holds what it should have taken) and the
// _setenv of the phase-2 number (IDCMD still holds the companion's mark).
// Refused once, such a step did nothing and goes again: the command ends
// as its clean run did, with no message, and takes nothing twice.
TEST(DescriptionFaults, RefusedStepsOfPhaseOneAreSeenAndSentAgain) {
    struct Row {
        bool cancel;
        const char* step; // the start of the journaled step, lower case
        int occurrence;   // its first, second... in the clean run
    };
    const Row rows[] = {{true, "_undo _begin", 1},
                        {false, "_erase _p", 1},
                        {false, "_erase _p", 2},
                        {true, "_setenv idcmd 10", 1}};
    std::map<bool, Outcome> clean;
    for (bool cancel : {false, true}) {
        Plan p;
        p.command = &kCommands[0];
        p.cancel = cancel;
        p.seed = 20261215u;
        clean[cancel] = runOnce(p);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.cancel ? "Storno " : "OK ") + row.step + " #" +
                     std::to_string(row.occurrence));
        const Outcome& ref = clean[row.cancel];
        const std::vector<std::string> steps = stepsOf(ref.journal)["RefuseCommand"];
        long k = 0; // the fault plan's count of the step
        for (std::size_t i = 0, seen = 0; i < steps.size() && k == 0; ++i) {
            std::string step = steps[i];
            std::transform(step.begin(), step.end(), step.begin(),
                           [](char ch) { return char(std::tolower(ch)); });
            if (step.rfind(row.step, 0) == 0 && ++seen == std::size_t(row.occurrence))
                k = long(i) + 1;
        }
        ASSERT_GT(k, 0) << journalOf(ref);
        Plan p;
        p.command = &kCommands[0];
        p.cancel = row.cancel;
        p.seed = 20261215u;
        p.fault = {"RefuseCommand", k};
        const Outcome o = runOnce(p);
        EXPECT_TRUE(o.endSeen) << journalOf(o);
        EXPECT_EQ(o.after, ref.after) << difference(ref.after, o.after) << shown(o.boxes) << journalOf(o);
        EXPECT_EQ(o.boxes, ref.boxes) << shown(o.boxes);
        EXPECT_EQ(o.reports, "");
    }
}

// For each command, OK and Storno: a clean run gives the command's result
// (the drawing as before after Storno); then the fault plan fails each of
// its steps in turn (a seeded sample of them unless VX_FAULT_MATRIX=all).
// After each run the drawing is the one before or the clean run's result,
// every added object kept; the command's end came; the companion ended
// cleanly; a drawing left as it was after OK was explained by a message
// (a closed CAD has no one to tell, a Storno asked for nothing to change, a
// failed step of the user's own came before the companion had a part).
TEST(DescriptionFaults, EveryStepThatFailsLeavesTheDrawingWholeOrTheResult) {
    const char* mode = std::getenv("VX_FAULT_MATRIX");
    const bool whole = mode && std::string(mode) == "all";
    const char* seedText = std::getenv("VX_FAULT_SEED");
    std::mt19937 rnd(seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20261215u);
    // In a test run two of the six clean runs and six of their faults (a run
    // takes 5 to 20 s); the rest by hand.
    const std::size_t sample = 6, sampleCommands = 2;
    const e2e::faults::Part part = e2e::faults::partOfEnvironment();
    struct Case {
        Plan run;
        std::vector<std::string> before, result;
        std::string step; // what the fault fails, as the clean run had it
    };
    std::vector<Case> matrix;
    std::map<std::string, std::size_t> perKind;
    std::vector<std::pair<const Command*, bool>> commands;
    for (const Command& command : kCommands)
        for (bool cancel : {false, true})
            commands.push_back({&command, cancel});
    const char* only = std::getenv("VX_FAULT_CASES");
    std::shuffle(commands.begin(), commands.end(), rnd);
    if (!whole && !only)
        commands.resize(sampleCommands);
    for (const auto& [commandOf, cancel] : commands) {
        const Command& command = *commandOf;
        Plan clean;
        clean.command = &command;
        clean.cancel = cancel;
        clean.seed = unsigned(rnd());
        const Outcome ref = runOnce(clean);
        SCOPED_TRACE(std::string(command.name) + (cancel ? " Storno" : " OK"));
        EXPECT_TRUE(ref.endSeen) << journalOf(ref);
        EXPECT_EQ(extras(ref.after), extras(ref.before)) << difference(ref.before, ref.after);
        if (cancel) {
            EXPECT_EQ(ref.after, ref.before) << difference(ref.before, ref.after);
        } else {
            EXPECT_NE(ref.after, ref.before);
        }
        for (const auto& [key, steps] : stepsOf(ref.journal))
            for (std::size_t k = 1; k <= steps.size(); ++k) {
                Plan r = clean;
                r.fault = {key, long(k)};
                matrix.push_back({r, ref.before, ref.after, steps[k - 1]});
                ++perKind[key];
            }
    }
    std::vector<std::size_t> order(matrix.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), rnd);
    // VX_FAULT_CASES=<regex>: only the cases whose names (with the failed step in brackets, as the
    // lines below print them) it finds: a fault seen again after a change.
    if (!whole && !only && order.size() > sample)
        order.resize(sample);
    if (only) {
        const std::regex pattern(only);
        std::erase_if(order, [&](std::size_t i) {
            const Case& c = matrix[i];
            return !std::regex_search(std::string(c.run.command->name) +
                                          (c.run.cancel ? " Storno " : " OK ") + c.run.fault.first + "=" +
                                          std::to_string(c.run.fault.second) + " [" + c.step + "]",
                                      pattern);
        });
    }
    std::size_t unchanged = 0, result = 0, lost = 0, untold = 0, noEnd = 0, run = 0;
    std::size_t lateGiveBacks = 0, lateGiveBacksWhole = 0, groupsLeftOpen = 0, lostUnseen = 0;
    std::map<std::string, std::size_t> lostPerKind;
    // VX_FAULT_LIST=1: the cases named with their steps, none run.
    const bool listOnly = std::getenv("VX_FAULT_LIST") != nullptr;
    for (std::size_t n = 0; n < order.size(); ++n) {
        if (!part.holds(n))
            continue;
        const Case& c = matrix[order[n]];
        const std::string name = std::string(c.run.command->name) + (c.run.cancel ? " Storno " : " OK ") +
                                 c.run.fault.first + "=" + std::to_string(c.run.fault.second);
        if (listOnly) {
            std::printf("matrix case %s [%s]\n", name.c_str(), c.step.c_str());
            continue;
        }
        ++run;
        SCOPED_TRACE(name);
        const Outcome o = runOnce(c.run);
        EXPECT_EQ(o.before, c.before);
        EXPECT_EQ(o.reports, "");
        // The end is what the CAD journals last: a failed step that takes it
        // (or the command's start) away leaves the deadline to end the session.
        std::string step = c.step;
        std::transform(step.begin(), step.end(), step.begin(),
                       [](char ch) { return char(std::tolower(ch)); });
        const bool endMayNotCome =
            faultBeforeTheCompanion(o) || unseenByTheCompanion(c.step) || step.rfind("_setenv busy", 0) == 0;
        if (!o.endSeen && !endMayNotCome) {
            ++noEnd;
            ADD_FAILURE() << "the command's end did not come\n" << journalOf(o);
        }
        if (o.after == c.before) {
            ++unchanged;
            const bool told = !o.boxes.empty();
            if (!told && !c.run.cancel && c.result != c.before && c.run.fault.first != "CloseAtPrompt" &&
                !faultBeforeTheCompanion(o)) {
                ++untold;
                ADD_FAILURE() << "the drawing stayed as it was and nobody was told\n" << journalOf(o);
            }
        } else if (o.after == c.result) {
            ++result;
        } else if (unseenByTheCompanion(c.step)) {
            ++lostUnseen;
            std::printf("lost where the CAD failed %s\n", c.step.c_str());
        } else {
            ++lost;
            ++lostPerKind[c.run.fault.first];
            ADD_FAILURE() << "the drawing lost or gained objects:\n"
                          << difference(c.before, o.after) << "against the clean run's result:\n"
                          << difference(c.result, o.after) << shown(o.boxes) << journalOf(o);
        }
        EXPECT_EQ(extras(o.after), extras(c.before));
        std::string groups = "0";
        for (const auto& [kind, text] : o.journal)
            if (kind == "undo-groups")
                groups = text;
        groupsLeftOpen += groups != "0"; // the session's own check names them
        if (gaveBackAfterTheModule(o)) {
            ++lateGiveBacks;
            lateGiveBacksWhole += o.after == c.before;
        }
        std::printf("case %s [%s]: %s%s\n", name.c_str(), c.step.c_str(),
                    o.after == c.before            ? "unchanged"
                    : o.after == c.result          ? "result"
                    : unseenByTheCompanion(c.step) ? "LOST (unseen)"
                                                   : "LOST",
                    o.boxes.empty() ? "" : " (told)");
        std::fflush(stdout);
    }
    std::printf(
        "fault matrix: %zu cases (FailWrite %zu, FailRead %zu, RefuseCommand %zu, CloseAtPrompt %zu), "
        "%zu run: %zu unchanged, %zu the result, %zu lost something (FailWrite %zu, FailRead %zu, "
        "RefuseCommand %zu, CloseAtPrompt %zu), %zu unchanged untold, %zu without an end\n",
        matrix.size(), perKind["FailWrite"], perKind["FailRead"], perKind["RefuseCommand"],
        perKind["CloseAtPrompt"], run, unchanged, result, lost, lostPerKind["FailWrite"],
        lostPerKind["FailRead"], lostPerKind["RefuseCommand"], lostPerKind["CloseAtPrompt"], untold, noEnd);
    std::printf("lost where the CAD failed a step the companion cannot see: %zu\n"
                "given back by the undo after the module ran: %zu, the drawing as before in %zu; "
                "undo groups left open: %zu\n",
                lostUnseen, lateGiveBacks, lateGiveBacksWhole, groupsLeftOpen);
}

} // namespace descriptionFaultsE2e
} // namespace
