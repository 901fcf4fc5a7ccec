// Every command of every module, as the command tables list them, tried as
// a user tries it: a clean run of the command against the stand-in CAD on an
// ordinary drawing (blocks with attributes, polylines, hatches, texts and
// dimensions on open, locked and frozen layers around it) gives its steps
// (every prompt and pick, from the CAD's journal, and every dialog page, from
// the dialog record); then each step is answered by each of the user's
// actions instead: Esc, an empty Enter, Storno (Cancel), a second take, a
// window that also catches objects of every kind on open, locked and frozen
// layers, the CAD closed by its user (it saves as it closes), its process
// killed, and at a pick a window that gives the command nothing it can use
// (empty space, only objects on locked and frozen layers, only a hatch and a
// block; a pick a dialog started then comes back to that dialog and the user
// picks again as the clean run does). After an action that turns the command
// down the user turns down everything it asks after (Esc at every prompt,
// Storno in every dialog).
// Each run's saved drawing, compared by content (ezdxf, handles aside), must
// be the drawing before or the clean run's result and nothing else, every
// added object as it was; a message must not say that a file or a step of
// the CAD failed (none did), and where the result is missing though the user
// did not turn the command down, a message says so.
//
// Each case is a row (an action at a step of a command): a seeded sample of
// the rows runs in a test run, all of them with VX_FAULT_MATRIX=all
// (VX_FAULT_SEED another sample and other objects). The cases that fail on
// today's code are the known losses below, disabled rows each with what it
// loses. Beside the matrix, a row a command: one U typed right after its
// clean end gives back the drawing before it, every object under its handle.

#include "dispatch/dispatcher.h"
#include "dispatch/module_commands.h"
#include "dispatch/round_trip.h"
#include "platform/dialog/dialog.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/runtime/runtime.h"
#include "platform/text/cp1250.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/e2e/fault_plan_testing.h"
#include "tests/e2e/ts2d270/profile_catalogue_testing.h"
#include "tests/e2e/user_actions/user_actions_testing.h"
#include "tests/outside_host/outside_host_session_testing.h"
#include "tests/support/row_sample.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <thread>
#include <tuple>

namespace {
namespace userActionsE2e {

namespace fs = std::filesystem;
using namespace e2e::userActions;

// ---- the clean runs

// How the user starts the command.
enum class Start {
    registry,    // a menu pick of a signed registry row that runs the module's export
    roundTrip,   // a menu item that lets the user select and starts a round trip (IDCMD)
    outsideHost, // a host outside the system picks and calls the export by name
};

// One step of a clean run, in the user's order: the CAD user's answers to
// one prompt or pick (lines of cad/cad_script.h), or a dialog page's block of
// the dialog script ("dialog <id>" and its steps).
struct Step {
    enum Kind { prompt, pick, dialog } kind;
    std::string answer;
    // A dialog page whose button takes the user to a pick and back: its
    // second take presses it once more and picks nothing.
    bool takesAPick = false;
    // What the user does in the CAD before the step, whatever he answers
    // there: a command run again once the last one ended.
    std::string lead = {};
};

struct Rect {
    double x1, y1, x2, y2;
};

// A clean run of a command: how it starts, the drawing, its steps, where its
// picks look (objects of every kind go there for the window action) and
// where the drawing's other objects stand.
struct Scenario {
    Scenario(std::string name_, std::string command_, Start start_, std::vector<std::string> files_,
             std::string row_, std::vector<Step> steps_, Rect pickArea_, Rect around_)
        : name(std::move(name_)), command(std::move(command_)), start(start_), files(std::move(files_)),
          row(std::move(row_)), steps(std::move(steps_)), pickArea(pickArea_), around(around_) {}
    std::string name;    // the first word of its cases' labels
    std::string command; // the table command it runs ("<module file> <export or number>")
    Start start = Start::registry;
    std::vector<std::string> files; // of the build's bin folder, beside the companion ("file=installed name")
    std::string row; // registry: ":title:MENU::export:"; round trip: its IDCMD; outside host: its calls
    std::vector<Step> steps;
    Rect pickArea{0, 0, 0, 0}; // inside the picks' window
    Rect around{0, 0, 0, 0};   // the drawing's other objects
    std::string drawing = "plan.dxf";
    std::string prepare; // Python over `doc` and `msp` that readies the drawing
    enum Setup { none, buildingServices, profiles, descriptionSettings, toleranceGrid } setup = none;
    // Kinds the command takes out of a window as its input (a text read, a
    // text taken into rows): the window's objects of these kinds are left out.
    std::string consumes;
    // Objects of every kind already in the picks' area for the clean run (its own picks catch them).
    bool pickHoldsObjects = false;
    // A command that draws in stages (a dialog that draws and comes back): a
    // drawing between the one before and the result counts too; what it drew
    // before step `stageStep` (from 1) holds `stageMark`, and stays.
    bool staged = false;
    std::string stageMark;
    std::size_t stageStep = 0;
    // What the clean run does: changes the drawing and says nothing; changes
    // nothing and says why; changes nothing and says nothing.
    enum Draws { result, nothingSaid, nothing } draws = result;
    std::string end; // what the user waits for before closing, where the command's end is its own
};

// The user's first steps in the CAD: the drawing marked as initialised in
// millimetres at 1:50, and the view the stand-in does not tell by itself.
const char* const kPrelude =
    "waitlink\n"
    "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
    "type _SETVAR\\nTARGET\\n0,0,0\\n_SETVAR\\nVIEWDIR\\n0,0,1\\n_SETVAR\\nVIEWTWIST\\n0\\n\n";

const Rect kAroundPlan{-20000, -12000, -10000, -8000}; // away from every command's work on the plan

// The plan's description waiting to be drawn in its right-hand room: a
// leader line from the described spot towards the text, then the text.
const char* const kDescriptionWaiting = R"(
msp.add_line((4600, 1500), (5450, 3450), dxfattribs={'layer': '0'})
m = msp.add_mtext('Potrub\u00ed DN 100\\Psp\u00e1d 2 %', dxfattribs={'layer': 'POPISY', 'char_height': 250, 'width': 1500})
m.dxf.insert = (5500, 3500)
m.dxf.attachment_point = 1
)";

// The bubbles' number blocks as a user's drawing defines them, and a line to set a bubble's leader on.
const char* const kBubbleBlocks = R"(
for name, numbers in (('vxposition3', ['NUM1']), ('vxposition4', ['NUM1', 'NUM2'])):
    b = doc.blocks.new(name)
    b.add_circle((0, 0), 5)
    for i, tag in enumerate(numbers):
        b.add_attdef(tag, (0, -2.5 * i), dxfattribs={'height': 2.5})
    for k in range(5):
        b.add_attdef('a%d' % k, (0, 0), dxfattribs={'height': 2.5, 'flags': 1})
msp.add_line((10000, 0), (10050, 50))
)";

// A round trip's pick: the description's line and text in a window.
const char* const kDescriptionPick = "string _W\nstring 4500,1400\nstring 7100,3800\nstring\n";

// Nothing there: a window far away from everything.
const char* const kEmptyPick = "string _W\nstring 900000,900000\nstring 900100,900100\nstring\n";

// Where the useless windows look: far from every command's work and from the drawing's other objects.
const Rect kApart{800000, 800000, 808000, 803000};

// The row of the main job's registry that runs `exportName`, for a menu pick of "VXUA".
std::string mainJobRegistryRowText(const std::string& exportName) {
    const std::string job = readText(vxtest::sourceDir() / "tools" / "main_job.sh");
    const std::size_t at = job.find(":" + exportName + ":");
    const std::size_t from = job.rfind("\\r\\n:", at), to = job.find("\\r\\n", at);
    if (at == std::string::npos || from == std::string::npos || to == std::string::npos)
        return "";
    std::string row = job.substr(from + 4, to - from - 4);
    // ":title:MENU:description:export:..." with the menu name this session picks.
    const std::size_t menu = row.find(':', 1), end = row.find(':', menu + 1);
    return plat::text::utf8ToCp1250(row.substr(0, menu + 1) + "VXUA" + row.substr(end));
}

Step prompt(std::string a) {
    return {Step::prompt, std::move(a)};
}
Step pick(std::string a) {
    return {Step::pick, std::move(a)};
}
Step page(std::string a, bool takesAPick = false) {
    return {Step::dialog, std::move(a), takesAPick};
}
// A round trip's pick, run again from its menu item once the one before ended.
Step pickAgain(const std::string& idcmd, std::string a) {
    Step s = pick(std::move(a));
    s.lead = "waitfor vxua-run-ended\nmenu ^C^C_select;\\_setenv;CMDN;0;_setenv;IDCMD;" + idcmd + ";\n";
    return s;
}

// The sibling modules' rows (the companion's resource module) and the
// companion's module rows, a scenario for each round-trip script a row's
// number runs (the rows of one script go through the same steps: the module
// is not installed, so the round trip ends in giving the pick back).
std::vector<Scenario> siblingRoundTrips();

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = [] {
        std::vector<Scenario> v;
        const std::vector<std::string> ts = {"Ts2D270.vrx", "Ts2D270.vxr"};
        // ts2d270: the plan's title taken into the rows ("Přidat texty") and drawn as a free text.
        v.push_back({"rows",
                     "Ts2D270.vrx desc270",
                     Start::registry,
                     ts,
                     ":Popis:VXUA::desc270:",
                     {page("dialog 76\nclick 111\n", true), pick("point 500,6500\nstring\n"),
                      page("dialog 76\nclick 110\n"), prompt("point 100,-2000\n"), page("dialog 76\nok\n")},
                     {200, 6200, 2800, 6900},
                     kAroundPlan});
        v.back().consumes = "TEXT";
        // The title's text read from the drawing ("Texty z výkresu"), the title left as it is.
        v.push_back({"texts",
                     "Ts2D270.vrx desc270",
                     Start::registry,
                     ts,
                     ":Popis:VXUA::desc270:",
                     {page("dialog 76\nclick 139\n", true), pick("point 500,6500\nstring\n"),
                      page("dialog 76\nclick 110\n"), prompt("point 100,-2000\n"), page("dialog 76\nok\n")},
                     {200, 6200, 2800, 6900},
                     kAroundPlan});
        v.back().consumes = "TEXT";
        // A bubble on a line (type 5): the line from its two points, the crossing picked.
        v.push_back(
            {"bubble",
             "Ts2D270.vrx desc270",
             Start::registry,
             ts,
             ":Popis:VXUA::desc270:",
             {page("dialog 76\nclick 207\nset 208 \"\xC8.&N\"\nclick 110\n"), page("dialog 77\nclick 118\n"),
              prompt("point 6000,3000\n"), prompt("point 7000,3000\n"), prompt("point 6500,2500\n"),
              prompt("point 6500,3500\n"), page("dialog 76\nok\n")},
             {5500, 2000, 7500, 4000},
             kAroundPlan});
        // A text drawn, then the title taken into the rows ("Přidat texty") and drawn as a second text.
        v.push_back({"drawn-then-rows",
                     "Ts2D270.vrx desc270",
                     Start::registry,
                     ts,
                     ":Popis:VXUA::desc270:",
                     {page("dialog 76\nset 208 \"Prvn\xED\"\nclick 110\n"), prompt("point 100,-2000\n"),
                      page("dialog 76\nclick 111\n", true), pick("point 500,6500\nstring\n"),
                      page("dialog 76\nclick 110\n"), prompt("point 100,-4000\n"), page("dialog 76\nok\n")},
                     {200, 6200, 2800, 6900},
                     kAroundPlan});
        v.back().consumes = "TEXT";
        v.back().staged = true;
        v.back().stageMark = "text=Prvn\xC3\xAD"; // as ezdxf prints it, UTF-8
        v.back().stageStep = 3;
        // Turned down and taken up again in one run: Esc at the texts' pick, a text drawn, the texts taken by
        // a crossing that catches objects of every kind too, a second text drawn, the button pressed once
        // more and nothing picked, OK.
        v.push_back({"rows-after-esc",
                     "Ts2D270.vrx desc270",
                     Start::registry,
                     ts,
                     ":Popis:VXUA::desc270:",
                     {page("dialog 76\nclick 111\n", true), pick("waitprompt\ncancel\n"),
                      page("dialog 76\nset 208 \"Prvn\xED\"\nclick 110\n"), prompt("point 100,-2000\n"),
                      page("dialog 76\nclick 111\n", true),
                      pick("string _C\nstring 200,6200\nstring 2800,6900\nstring\n"),
                      page("dialog 76\nclick 110\n"), prompt("point 100,-4000\n"),
                      page("dialog 76\nclick 111\n", true), pick(kEmptyPick), page("dialog 76\nok\n")},
                     {200, 6200, 2800, 6900},
                     kAroundPlan});
        v.back().consumes = "TEXT";
        v.back().pickHoldsObjects = true;
        v.back().staged = true;
        v.back().stageMark = "text=Prvn\xC3\xAD";
        v.back().stageStep = 5;
        // The angle taken from two points picked in the drawing, then a text drawn at it.
        v.push_back({"angle",
                     "Ts2D270.vrx desc270",
                     Start::registry,
                     ts,
                     ":Popis:VXUA::desc270:",
                     {page("dialog 76\nclick 83\n"), prompt("point 0,-3000\n"), prompt("point 1000,-2423\n"),
                      page("dialog 76\nset 208 \"\xDAhel\"\nclick 110\n"), prompt("point 100,-2000\n"),
                      page("dialog 76\nok\n")},
                     {0, 0, 0, 0},
                     kAroundPlan});
        // The title's height, style and angle matched from the drawing, then a text drawn in them.
        v.push_back({"match-text",
                     "Ts2D270.vrx desc270",
                     Start::registry,
                     ts,
                     ":Popis:VXUA::desc270:",
                     {page("dialog 76\nclick 86\n", true), pick("point 500,6500\nstring\n"),
                      page("dialog 76\nset 208 \"Shodn\xFD\"\nclick 110\n"), prompt("point 100,-2000\n"),
                      page("dialog 76\nok\n")},
                     {200, 6200, 2800, 6900},
                     kAroundPlan});
        v.back().consumes = "TEXT";
        // A text drawn, then the rows' spacing of the type's style taken as a distance between two points and
        // a second text drawn.
        v.push_back({"style-spacing",
                     "Ts2D270.vrx desc270",
                     Start::registry,
                     ts,
                     ":Popis:VXUA::desc270:",
                     {page("dialog 76\nset 208 \"Prvn\xED\"\nclick 110\n"), prompt("point 100,-2000\n"),
                      page("dialog 76\nclick 75\n"), page("dialog 88\ncheck 114 0\nclick 115\n"),
                      prompt("point 0,-3000\n"), prompt("point 0,-2500\n"), page("dialog 88\nok\n"),
                      page("dialog 76\nset 208 \"Rozestup\"\nclick 110\n"), prompt("point 100,-4000\n"),
                      page("dialog 76\nok\n")},
                     {0, 0, 0, 0},
                     kAroundPlan});
        v.back().staged = true;
        v.back().stageMark = "text=Prvn\xC3\xAD";
        v.back().stageStep = 3;
        // The other types' style lengths taken as distances between two points, each type chosen first and
        // its style kept by OK, nothing drawn. Each press is a block of the type's style dialog: the text
        // line's length (type 1, by the user's length, without the attaching line), the bubble's diameter
        // (types 3 and 4, a diameter), the attaching line's length (types 3 and 6) and the item's width and
        // height (types 6 and 7, neither by the text).
        const char* const attachingLine = "click 138\n";
        const char* const diameter = "check 167 0\ncheck 168 1\nclick 171\n";
        const char* const itemWidth = "check 179 0\nclick 180\n";
        const char* const itemHeight = "check 183 0\nclick 185\n";
        for (const auto& [name, choice, dialog, presses] :
             std::vector<std::tuple<std::string, std::string, std::string, std::vector<std::string>>>{
                 {"style-textline", "114", "104", {"check 136 0\ncheck 141 0\nclick 142\n"}},
                 {"style-bubbles", "116", "111", {attachingLine, diameter}},
                 {"style-bubble", "117", "122", {diameter}},
                 {"style-item", "119", "112", {attachingLine, itemWidth, itemHeight}},
                 {"style-items", "120", "123", {itemWidth, itemHeight}}}) {
            v.push_back(
                {name,
                 "Ts2D270.vrx desc270",
                 Start::registry,
                 ts,
                 ":Popis:VXUA::desc270:",
                 {page("dialog 76\nclick 207\nclick 75\n"), page("dialog 77\nclick " + choice + "\n")},
                 {0, 0, 0, 0},
                 kAroundPlan});
            for (const std::string& press : presses)
                for (const Step& st : {page("dialog " + dialog + "\n" + press), prompt("point 0,-3000\n"),
                                       prompt("point 400,-3300\n")})
                    v.back().steps.push_back(st);
            v.back().steps.push_back(page("dialog " + dialog + "\nok\n"));
            v.back().steps.push_back(page("dialog 76\nok\n"));
            v.back().draws = Scenario::nothing;
        }
        // Chevrons: the band upwards from (4500,-500), 3 m wide; the walls at y 0 and 6000 picked as borders.
        const char* chevronSettings =
            "dialog 148\nset 1019 \"SIPKY\"\nfocus 1009\nset 1009 \"5\"\nfocus 1011\n";
        std::vector<Step> band;
        for (const char* p :
             {"point 4500,-500\n", "point 4500,6500\n", "point 4500,-500\n", "point 7500,-500\n"})
            band.push_back(prompt(p));
        v.push_back({"chevrons",
                     "Ts2D270.vrx chevronPlacing",
                     Start::registry,
                     ts,
                     ":\x8Aipky:VXUA::chevronPlacing:",
                     band,
                     {5500, -300, 6500, 300},
                     kAroundPlan});
        v.back().steps.push_back(page(std::string(chevronSettings) + "click 207\n", true));
        v.back().steps.push_back(pick("point 6000,0\npoint 6000,6000\nstring\n"));
        v.back().steps.push_back(page("dialog 148\nok\n"));
        // Chevrons whose borders are picked at the third press: Esc at the first pick, an empty Enter at the
        // second.
        Scenario retake = v.back();
        retake.name = "chevrons-retake";
        retake.steps.insert(retake.steps.end() - 2,
                            {pick("waitprompt\ncancel\n"), page("dialog 148\nclick 207\n", true),
                             pick("enter\n"), page("dialog 148\nclick 207\n", true)});
        v.push_back(std::move(retake));
        // Chevrons bounded by a chain of points (ended by an empty Enter).
        v.push_back({"chevrons-chain",
                     "Ts2D270.vrx chevronPlacing",
                     Start::registry,
                     ts,
                     ":\x8Aipky:VXUA::chevronPlacing:",
                     band,
                     {5500, -300, 6500, 300},
                     kAroundPlan});
        v.back().steps.push_back(page(std::string(chevronSettings) + "click 208\n"));
        v.back().steps.push_back(prompt("point 3000,1000\n"));
        v.back().steps.push_back(prompt("point 9000,1000\n"));
        v.back().steps.push_back(prompt("enter\n"));
        v.back().steps.push_back(page("dialog 148\nok\n"));
        // The steel-profile browser: IPE 200 (the settings' profile) placed and turned.
        v.push_back({"profile",
                     "Ts2D270.vrx insertS",
                     Start::registry,
                     ts,
                     ":Profily:VXUA::insertS:",
                     {page("dialog 158\nok\n"), prompt("point 2000,-1500\n"),
                      prompt("point 2866.0254037844,-1000\n")},
                     {1000, -2500, 3000, -500},
                     kAroundPlan});
        v.back().setup = Scenario::profiles;
        // drenix: the water supply of the sample house, everything selected, the sheet's defaults.
        const std::vector<std::string> drenix = {"Drenix.vrx", "Drenix.vxr", "WIZARD.DLL", "varnadb.dll"};
        v.push_back({"water",
                     "Drenix.vrx TzbPlumbingCalc",
                     Start::registry,
                     drenix,
                     ":V\xFDpo\xE8"
                     "et vodovodu:VXUA::TzbPlumbingCalc:",
                     {pick("string _ALL\nstring\n"), page("dialog 110\nok\n")},
                     {-2500, 16000, -500, 18000},
                     {-30000, -12000, -20000, -8000}});
        v.back().drawing = "water_house.dxf";
        v.back().setup = Scenario::buildingServices;
        // The riser section of the three-floor plan, 40 m right of it.
        v.push_back({"riser",
                     "Drenix.vrx Drenix",
                     Start::registry,
                     drenix,
                     ":\xD8"
                     "ez kanalizac\xED:VXUA::Drenix:",
                     {pick("string _ALL\nstring\n"), prompt("point 40000,0\n"),
                      page("dialog \"\xD8"
                           "ez kanalizac\xED\"\nok\n")},
                     {-3000, 16000, -1000, 18000},
                     {-30000, -12000, -20000, -8000}});
        v.back().drawing = "riser_stack.dxf";
        v.back().setup = Scenario::buildingServices;
        // The riser section whose rain page takes the roof's area from three corners (ended by an empty
        // Enter); back in the sheet the user turns to the waste water again (rain water from a stack with
        // fixtures is warned of) and confirms.
        v.push_back({"riser-rain",
                     "Drenix.vrx Drenix",
                     Start::registry,
                     drenix,
                     ":\xD8"
                     "ez kanalizac\xED:VXUA::Drenix:",
                     {pick("string _ALL\nstring\n"), prompt("point 40000,0\n"),
                      page("dialog \"\xD8"
                           "ez kanalizac\xED\"\nchoose 12320 2\nclick 1043\nclick 1083\n"),
                      prompt("point 0,0\n"), prompt("point 10000,0\n"), prompt("point 10000,6000\n"),
                      prompt("enter\n"),
                      page("dialog \"\xD8"
                           "ez kanalizac\xED\"\nchoose 12320 2\nclick 1043\nok\n")},
                     {-3000, 16000, -1000, 18000},
                     {-30000, -12000, -20000, -8000}});
        v.back().drawing = "riser_stack.dxf";
        v.back().setup = Scenario::buildingServices;
        // zovov: the description round trips, the description's line and text picked.
        const std::vector<std::string> zovov = {"Zovov.vrx=ZOVOV.VRX", "Zovov.vxr=ZOVOV.vxr"};
        for (const auto& [name, command, idcmd, dialog] :
             std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
                 {"combined", "ZOVOV.VRX 95", "2109", "129"},
                 {"single", "ZOVOV.VRX 97", "2114", "135"},
                 {"single-sized", "ZOVOV.VRX 105-107", "2218", "135"},
                 {"combined-sized", "ZOVOV.VRX 108-110", "2221", "129"}}) {
            v.push_back({name,
                         command,
                         Start::roundTrip,
                         zovov,
                         idcmd,
                         {pick(kDescriptionPick), page("dialog " + dialog + "\nset 1003 \"POPISY\"\nok\n")},
                         {4500, 1400, 7100, 3800},
                         kAroundPlan});
            v.back().prepare = kDescriptionWaiting;
            v.back().setup = Scenario::descriptionSettings;
        }
        // The combined description turned down by Storno after a pick that holds objects of every kind too,
        // then run again from its menu item over the same pick and drawn.
        v.push_back({"combined-twice",
                     "ZOVOV.VRX 95",
                     Start::roundTrip,
                     zovov,
                     "2109",
                     {pick(kDescriptionPick), page("dialog 129\ncancel\n"),
                      pickAgain("2109", kDescriptionPick), page("dialog 129\nset 1003 \"POPISY\"\nok\n")},
                     {4500, 1400, 7100, 3800},
                     kAroundPlan});
        v.back().prepare = kDescriptionWaiting;
        v.back().setup = Scenario::descriptionSettings;
        v.back().pickHoldsObjects = true;
        // The combined description drawn, taken back by the user's U, then drawn again over the same pick.
        {
            Step again = pickAgain("2109", kDescriptionPick);
            again.lead.insert(again.lead.find("menu "), "type _U\\n\n");
            v.push_back({"combined-undone-again",
                         "ZOVOV.VRX 95",
                         Start::roundTrip,
                         zovov,
                         "2109",
                         {pick(kDescriptionPick), page("dialog 129\nset 1003 \"POPISY\"\nok\n"), again,
                          page("dialog 129\nset 1003 \"POPISY\"\nok\n")},
                         {4500, 1400, 7100, 3800},
                         kAroundPlan});
            v.back().prepare = kDescriptionWaiting;
            v.back().setup = Scenario::descriptionSettings;
        }
        // The bubble an outside host calls after its pick: the line it sets its leader on (type 3).
        v.push_back({"host-bubble",
                     "Zovov.vrx Bubliny",
                     Start::outsideHost,
                     {"Zovov.vrx", "Zovov.vxr"},
                     "select 2 0\nselect 0 4\ncall Bubliny 1000 1 3 VXBUBLINY_ZOVOV Standard 3",
                     {pick("point 10025,25\nstring\n"), page("dialog 130\nset 1018 \"4\"\nok\n")},
                     {9980, -20, 10070, 70},
                     kAroundPlan});
        v.back().prepare = kBubbleBlocks;
        // Construction lines, each from a registry row as run_module.sh runs a plain export.
        for (const auto& [name, answers] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"CLMidAng", {"point 100,100\n", "point 110,100\n", "point 100,105\n"}},
                 {"CLPerp2pMid", {"point 200,100\n", "point 204,100\n"}},
                 {"CLPerp2p", {"point 10,10\n", "point 20,10\n", "point 700,100\n", "waitprompt\ncancel\n"}},
                 {"CLineAng", {"point 0,0\n", "point 10,10\n", "point 900,100\n", "waitprompt\ncancel\n"}},
                 {"CLinePointAng", {"point 500,500\n", "point 600,600\n", "waitprompt\ncancel\n"}},
                 {"CMLineAng", {"point 0,1000\n", "point 0,2000\n", "waitprompt\ncancel\n"}},
                 {"CLPerpLine", {"point 6000,0\n", "point 6000,3000\n", "waitprompt\ncancel\n"}},
             }) {
            v.push_back({name,
                         "Zovov.vrx " + name,
                         Start::registry,
                         {"Zovov.vrx", "Zovov.vxr"},
                         ":" + name + ":VXUA::" + name + ":",
                         {},
                         {0, 0, 0, 0},
                         kAroundPlan});
            for (const std::string& a : answers)
                v.back().steps.push_back(prompt(a));
        }
        // The construction line at an angle the host hands over, and the feature-control frame of the grid
        // an earlier run left in the settings, both as an outside host calls them.
        v.push_back({"host-CLineFAng",
                     "Zovov.vrx CLineFAng",
                     Start::outsideHost,
                     {"Zovov.vrx", "Zovov.vxr"},
                     "units 1000 50\ncall CLineFAng 30",
                     {prompt("point 100,100\n"), prompt("point 300,300\n"), prompt("waitprompt\ncancel\n")},
                     {0, 0, 0, 0},
                     kAroundPlan});
        // The construction line at an angle to a picked line: the angle is typed into the outside host's
        // prompt for a real (the companion offers none).
        v.push_back({"host-CLineLine",
                     "Zovov.vrx CLineLine",
                     Start::outsideHost,
                     {"Zovov.vrx", "Zovov.vxr"},
                     "units 1000 50\ncall CLineLine",
                     {prompt("point 2000,6000\n"), prompt("string 30\n"), prompt("point 3000,-2000\n"),
                      prompt("waitprompt\ncancel\n")},
                     {0, 0, 0, 0},
                     kAroundPlan});
        v.push_back({"host-tolerance",
                     "Zovov.vrx SetToleranceIC",
                     Start::outsideHost,
                     {"Zovov.vrx", "Zovov.vxr"},
                     "units 1000 50\nhostkind 3\ncall SetToleranceIC KOTY 150,250,0",
                     {page("dialog 141\nok\n")},
                     {0, 0, 0, 0},
                     kAroundPlan});
        v.back().setup = Scenario::toleranceGrid;
        // The feature-control frame with nothing in its grid: the user sees it empty and leaves.
        v.push_back({"host-tolerance-empty",
                     "Zovov.vrx SetToleranceIC",
                     Start::outsideHost,
                     {"Zovov.vrx", "Zovov.vxr"},
                     "units 1000 50\nhostkind 3\ncall SetToleranceIC KOTY 150,250,0",
                     {page("dialog 141\ncancel\n")},
                     {0, 0, 0, 0},
                     kAroundPlan});
        v.back().draws = Scenario::nothing;
        // The frame's grid turned down by Storno at the host's first call, taken at its second.
        v.push_back({"host-tolerance-twice",
                     "Zovov.vrx SetToleranceIC",
                     Start::outsideHost,
                     {"Zovov.vrx", "Zovov.vxr"},
                     "units 1000 50\nhostkind 3\ncall SetToleranceIC KOTY 150,250,0\n"
                     "call SetToleranceIC KOTY 150,250,0",
                     {page("dialog 141\ncancel\n"), page("dialog 141\nok\n")},
                     {0, 0, 0, 0},
                     kAroundPlan});
        v.back().setup = Scenario::toleranceGrid;
        // What asks nothing of the user: the main job's menu-string row, the element pipeline check.
        v.push_back({"menu-string",
                     "VORNEXLT.EXE acltRunMenuString",
                     Start::registry,
                     {},
                     mainJobRegistryRowText("acltRunMenuString"),
                     {},
                     {0, 0, 0, 0},
                     kAroundPlan});
        v.back().end = "waitfor _UNDO\\n_E\nwaitgroups 0\nclose\n"; // the row's own group
        v.push_back({"plumbing-test",
                     "Drenix.vrx TzbPlumbingTest",
                     Start::registry,
                     drenix,
                     ":Test:VXUA::TzbPlumbingTest:",
                     {},
                     {0, 0, 0, 0},
                     kAroundPlan});
        v.back().setup = Scenario::buildingServices;
        for (Scenario& s : siblingRoundTrips())
            v.push_back(std::move(s));
        // The construction lines that repeat until Esc commit each line as it is placed.
        for (Scenario& s : v)
            if (s.command.rfind("Zovov.vrx CL", 0) == 0 || s.command.rfind("Zovov.vrx CM", 0) == 0)
                s.staged = !s.steps.empty() && s.steps.back().answer.find("cancel") != std::string::npos;
        return v;
    }();
    return all;
}

std::vector<Scenario> siblingRoundTrips() {
    std::vector<Scenario> out;
    std::string error;
    std::vector<ModuleCommandRow> rows;
    EXPECT_TRUE(parseModuleCommandRows(
        readText(vxtest::sourceDir() / "resources" / "vornexlt.vxr" / "binary" / "410.txt"), rows, error))
        << error;
    std::set<char> variants;
    for (const ModuleCommandRow& row : rows) {
        // The round trip that leads to the row's first number.
        for (unsigned idcmd = 2002; idcmd <= 2359; ++idcmd) {
            const std::optional<RoundTripRow> trip = findRoundTrip(idcmd);
            if (!trip || classifyIdCmd(trip->phase2Number).commandNumber != row.first)
                continue;
            if (!variants.insert(trip->variant).second)
                break;
            const std::string numbers =
                std::to_string(row.first) + (row.last != row.first ? "-" + std::to_string(row.last) : "");
            Scenario s{std::string("sibling-") + trip->variant,
                       std::string(row.module) + " " + numbers,
                       Start::roundTrip,
                       {},
                       std::to_string(idcmd),
                       {pick("string _W\nstring 200,6200\nstring 2800,6900\nstring\n")},
                       {200, 6200, 2800, 6900},
                       kAroundPlan};
            s.draws =
                Scenario::nothingSaid; // the module is not installed: a box says so, the pick comes back
            out.push_back(std::move(s));
            break;
        }
    }
    return out;
}

// ---- the command tables

// The round-trip script (its variant) that leads to a command number, 0 for none.
char roundTripVariant(std::uint32_t number) {
    for (unsigned idcmd = 2002; idcmd <= 2359; ++idcmd)
        if (const std::optional<RoundTripRow> trip = findRoundTrip(idcmd))
            if (classifyIdCmd(trip->phase2Number).commandNumber == number)
                return trip->variant;
    return 0;
}

std::string numbersOf(const ModuleCommandRow& row) {
    return std::to_string(row.first) + (row.last != row.first ? "-" + std::to_string(row.last) : "");
}

// Commands of the tables the matrix does not run, and why.
const std::map<std::string, std::string>& notRun() {
    static const std::map<std::string, std::string> reasons = {
        {"Zovov.vrx ZovovEditIC", "the description edit's entry for the other CAD's resident host"},
        {"TZB_INS.VRX 1001", "a module outside the system: the building-services insertion asks nothing of "
                             "the user here and takes no pick"},
        {"TZB_INS.VRX 2001", "as 1001"},
        {"TZB_INS.VRX 3001", "as 1001"},
        {"TZB_INS.VRX 4001", "as 1001"},
        {"Zovov.vrx ZovovIC", "an entry of the other CAD's resident host"},
        {"Zovov.vrx ZovovOdkazIC", "an entry of the other CAD's resident host"},
        {"Zovov.vrx SetParamTextIC", "a setting of the other CAD's resident host"},
        {"Zovov.vrx SetLeaderValIC", "a setting of the other CAD's resident host"},
        {"Zovov.vrx GetDefLayerIC", "a setting of the other CAD's resident host"},
        {"ZOVOV.VRX 96", "the description edit: its round trip takes a drawn description (its pick is the "
                         "combined description's round trip, run as ZOVOV.VRX 95)"},
    };
    return reasons;
}

// Every command the tables list: the registry rows the main job signs, the
// modules' plain exports (what run_module.sh runs from a registry row), the
// companion's module rows and the sibling modules' rows of its resource module.
std::vector<TableCommand> tableCommands() {
    std::vector<TableCommand> out;
    std::set<std::string> keys;
    auto add = [&](const std::string& key, const std::string& source) {
        if (keys.insert(key).second)
            out.push_back({key, source, ""});
        else
            for (TableCommand& c : out)
                if (c.key == key)
                    c.source += ", " + source;
    };
    for (const auto& [key, menu] : mainJobRegistryRows())
        add(key, "the main job's registry (" + menu + ")");
    for (const std::string& key : moduleExports(true))
        add(key, "a plain export");
    for (const std::string& key : moduleExports(false))
        add(key, "an export outside hosts call");
    for (const ModuleCommandRow& row : moduleCommandRows())
        add(std::string(row.module) + " " + numbersOf(row), "the companion's module rows");
    std::string error;
    std::vector<ModuleCommandRow> rows;
    EXPECT_TRUE(parseModuleCommandRows(
        readText(vxtest::sourceDir() / "resources" / "vornexlt.vxr" / "binary" / "410.txt"), rows, error))
        << error;
    std::set<char> variants;
    for (const Scenario& s : scenarios())
        if (s.name.rfind("sibling-", 0) == 0)
            variants.insert(s.name.back());
    for (const ModuleCommandRow& row : rows) {
        add(std::string(row.module) + " " + numbersOf(row), "the sibling modules' rows");
        const char variant = roundTripVariant(row.first);
        out.back().note = variant == 0              ? "no round trip leads to it"
                          : variants.count(variant) ? std::string("sibling-") + variant
                                                    : "";
    }
    for (TableCommand& c : out) {
        if (c.source == "the sibling modules' rows")
            continue;
        for (const Scenario& s : scenarios())
            if (s.command == c.key)
                c.note += (c.note.empty() ? "" : " ") + s.name;
        if (c.note.empty() && notRun().count(c.key))
            c.note = "not run: " + notRun().at(c.key);
    }
    return out;
}

// ---- a session

struct Outcome {
    std::vector<std::string> before, after;
    std::vector<std::string> beforeByHandle, afterByHandle; // with each object's handle, where asked
    std::vector<std::string> boxes;                         // message boxes' texts, UTF-8
    std::vector<std::pair<std::string, std::string>> journal;
    std::vector<plat::DialogRecord> dialogs;
    std::string reports; // sanitizer reports of the session's processes
    int exitCode = -1;
};

std::string journalLines(const Outcome& o) {
    std::string out;
    for (const auto& [kind, text] : o.journal)
        if (kind != "link-request" && kind != "link-answer" && kind != "dde-client")
            out += "  " + kind + ": " + vxcad::Journal::escape(text).substr(0, 200) + "\n";
    return out;
}

std::string shown(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v)
        out += "  box: " + s + "\n";
    return out;
}

void regsign(const std::vector<std::string>& args) {
    std::vector<std::string> argv{(vxtest::buildDir() / "bin" / "vxregsign").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    EXPECT_EQ(vxtest::runProgram(argv, &out), 0) << out;
}

std::string profileFolder() {
    return plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonAppData) + "\\Tessaro\\Vornex LT";
}

// The drawing of a scenario with the objects around its work, `inPick`
// also objects in its picks' area, `apart` (the kinds left out) objects in
// kApart.
void makeDrawing(const Scenario& s, const fs::path& drawing, unsigned seed, bool inPick,
                 const std::optional<std::string>& apart) {
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / s.drawing, drawing,
                  fs::copy_options::overwrite_existing);
    if (!s.prepare.empty())
        e2e::runPython({"-c",
                        "import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\nmsp = doc.modelspace()\n" +
                            s.prepare + "doc.saveas(sys.argv[1])\n",
                        drawing.string()});
    auto add = [&](const Rect& r, const char* tag, const std::string& leftOut) {
        e2e::runPython({"-c", kAddObjects, drawing.string(), std::to_string(seed), std::to_string(r.x1),
                        std::to_string(r.y1), std::to_string(r.x2), std::to_string(r.y2), tag, leftOut});
    };
    add(s.around, "X", "");
    if (inPick || s.pickHoldsObjects)
        add(s.pickArea, "W", s.consumes);
    if (apart)
        add(kApart, "W", *apart);
}

// What a scenario's command needs beside the drawing, in the session's runtime root.
void setUp(const Scenario& s) {
    switch (s.setup) {
    case Scenario::none:
        break;
    case Scenario::buildingServices: {
        ASSERT_TRUE(plat::fs::createDirectories("C:\\TZB"));
        for (char c : {'Z', 'E', 'T', 'V'})
            fs::copy_file(vxtest::buildDir() / "data" / "tzb" / (std::string(1, c) + ".sqlite"),
                          plat::fs::resolve("C:\\TZB") / (std::string(1, c) + ".sqlite"),
                          fs::copy_options::overwrite_existing);
        const fs::path dat = plat::fs::resolve(profileFolder() + "\\DAT");
        fs::create_directories(dat);
        for (const char* file : {"TZB_LIN.DAT", "TZB_SET.DAT", "TZB.INI"})
            fs::copy_file(vxtest::buildDir() / "data" / "tzb" / "DAT" / file, dat / file,
                          fs::copy_options::overwrite_existing);
        ASSERT_TRUE(plat::ini::writeString(profileFolder() + "\\DAT\\VornexLT.Dat", "TZBDBPATH", "DBPATH",
                                           "C:\\TZB"));
        break;
    }
    case Scenario::profiles:
        e2e::profiles::prepare({{"CUR_PROF", "EXT_IPE"}, {"CUR_ITEM", "IPE 200"}, {"CUR_VIEW", "0"}});
        break;
    case Scenario::toleranceGrid: {
        const std::string settings = profileFolder() + "\\DAT\\Zovov.dat";
        ASSERT_TRUE(plat::fs::createDirectories(profileFolder() + "\\DAT"));
        plat::ini::writeString(settings, "TOLTEXT0", "TEXT.0", "A");
        plat::ini::writeString(settings, "TOLTEXT0", "TEXT.1", "0.1");
        plat::ini::writeString(settings, "TOLTEXT3", "TEXT.4", "B");
        break;
    }
    case Scenario::descriptionSettings:
        // The CAD's own arrowhead for the commands without a size class, as an installation brings it.
        for (auto folder : {plat::fs::ShellFolder::AppData, plat::fs::ShellFolder::CommonAppData})
            e2e::writeFile(
                plat::fs::resolve(plat::fs::shellFolderPath(folder) + "\\Tessaro\\Vornex LT\\dat\\Zovov.dat"),
                "[SDRUZENY_ODKAZ]\r\nAkt=Uzav\xF8. vypln\xECn\xE9\r\n[MTEXT_ODKAZ]\r\nAkt=Uzav\xF8. "
                "vypln\xECn\xE9\r\n");
        break;
    }
}

// A drawing's content, the time a description was drawn (its association id, numbered on where one
// second gave another) left out; `byHandle`, each object with its handle first.
std::vector<std::string> contentOf(const fs::path& drawing, bool byHandle = false) {
    static const std::regex stamp(R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{1,2}:\d{1,2}(-\d+)?)");
    static const std::string withHandles = kContent.substr(0, kContent.find("for line in sorted(")) +
                                           "for line in sorted(e.dxf.handle + ' ' + content(e) for e in "
                                           "doc.modelspace()):\n    print(line)\n";
    std::vector<std::string> out =
        lines(e2e::runPython({"-c", byHandle ? withHandles : kContent, drawing.string()}));
    for (std::string& l : out)
        l = std::regex_replace(l, stamp, "(time)");
    return out;
}

// What the test tells the CAD's user when the dialog page `page` (from 1) shows.
std::string dialogNote(std::size_t page) {
    return "vxua-dialog-" + std::to_string(page);
}

// Runs one session of `s` with the CAD user's script `user` (after the
// prelude and the command's start) and the dialog script `dialogs`; with
// `userCloses`, the CAD's user hears of each dialog page as it shows and
// closes or kills the CAD in the middle of the command.
Outcome runSession(const Scenario& s, const std::string& user, const std::string& dialogs, unsigned seed,
                   bool inPick, bool userCloses, bool byHandle = false,
                   const std::optional<std::string>& apart = std::nullopt) {
    Outcome o;
    vxtest::TempRuntimeRoot root;
    const fs::path drawing = root.path() / "drawing.dxf";
    makeDrawing(s, drawing, seed, inPick, apart);
    o.before = contentOf(drawing);
    if (byHandle)
        o.beforeByHandle = contentOf(drawing, true);
    [&] { ASSERT_NO_FATAL_FAILURE(setUp(s)); }();
    const std::string dialogScript =
        e2e::writeFile(root.path() / "dialogs.txt", plat::text::cp1250ToUtf8(dialogs));
    setenv("VORNEX_DIALOG_SCRIPT", dialogScript.c_str(), 1);
    vxcad::Installed in;
    std::mutex installed;
    std::atomic<bool> over{false};
    // Tells the CAD's user of each dialog page shown, once it shows, and of a
    // round trip's end: the CAD's undo of it, or the insert of its binary
    // output and the handshake behind it.
    const std::string cannotRun = plat::text::cp1250ToUtf8("říkaz nelze provést");
    std::thread watcher([&] {
        std::size_t told = 0, endsTold = 0, runEndsTold = 0;
        while (!over) {
            std::size_t shows = 0;
            for (const auto& r : userCloses ? plat::readDialogRecords() : std::vector<plat::DialogRecord>{})
                shows += r.event == "show" && (r.templateId != 0 || !r.caption.empty());
            std::lock_guard lock(installed);
            for (; told < shows; ++told)
                e2e::tellCad(in, dialogNote(told + 1) + "\n");
            if (s.start == Start::roundTrip && !in.journal.empty()) {
                // Each run from the menu item ends once: its result in (or its undo), and its last step, the
                // pick's group let go, the command's end for a user who runs the next one (a second pick's
                // group has a number after its name).
                static const std::regex pickGroupGoes("_-group\n_ex\nvornex_pick_[0-9]+_[0-9]+(_[0-9]+)?\n");
                std::size_t ends = 0, runEnds = 0;
                bool inserted = false, ended = false, runEnded = false;
                for (const auto& [kind, text] : vxcad::readJournal(in.journal)) {
                    const std::string lower = plat::text::asciiLower(text);
                    if (kind == "menu" && lower.find("idcmd") != std::string::npos)
                        inserted = ended = runEnded = false;
                    if (kind != "exec")
                        continue;
                    inserted = inserted || lower.find("dxfoutb.dxf") != std::string::npos;
                    const bool undone = lower == "_u\n", groupGoes = std::regex_search(lower, pickGroupGoes);
                    // An end without an output (Storno) lets the pick's group go last.
                    if (!ended && (undone || (inserted && lower.rfind("_setenv\nbusy\n0", 0) == 0) ||
                                   (!inserted && groupGoes)))
                        ended = true, ++ends;
                    if (!runEnded && (undone || groupGoes))
                        runEnded = true, ++runEnds;
                }
                // A round trip that ends in saying the command cannot run sends the CAD nothing more.
                if (s.draws == Scenario::nothingSaid && ends == 0)
                    for (const auto& box : plat::readMessageBoxRecords())
                        ends = ends || box.text.find(cannotRun) != std::string::npos;
                for (; endsTold < ends && e2e::tellCad(in, "vxua-ended\n");)
                    ++endsTold;
                for (; endsTold == ends && runEndsTold < runEnds && e2e::tellCad(in, "vxua-run-ended\n");)
                    ++runEndsTold;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    vxtest::takeChildSanitizerReports();
    if (s.start == Start::outsideHost) {
        outside::Options options;
        options.drawing = drawing;
        options.modules = s.files;
        options.environment = {"VORNEX_DIALOG_SCRIPT=" + dialogScript};
        options.before = [&] {
            std::lock_guard lock(installed);
            in.journal = plat::runtimeRoot() / "vxcad" / "journal.log";
        };
        const outside::Run r = outside::run(lines(s.row), kPrelude + user, options);
        {
            std::lock_guard lock(installed);
            in = r.installed;
        }
        o.exitCode = r.exitCode;
        fs::copy_file(r.drawing, drawing, fs::copy_options::overwrite_existing);
    } else {
        std::string script = kPrelude;
        if (s.start == Start::registry)
            script += "pick VXUA\n";
        else
            script += "menu ^C^C_select;\\_setenv;CMDN;0;_setenv;IDCMD;" + s.row + ";\n";
        script += user;
        {
            std::lock_guard lock(installed);
            [&] {
                ASSERT_NO_FATAL_FAILURE(
                    e2e::installForCompanionProgram(e2e::writeFile(root.path() / "user.txt", script), in));
            }();
        }
        const fs::path bin = vxtest::buildDir() / "bin";
        for (const std::string& f : s.files) {
            const std::size_t eq = f.find('=');
            fs::copy_file(bin / f.substr(0, eq),
                          in.programFolder / (eq == std::string::npos ? f : f.substr(eq + 1)),
                          fs::copy_options::overwrite_existing);
        }
        if (s.start == Start::registry) {
            const fs::path key = root.path() / "keys" / "private.pem",
                           pub = root.path() / "keys" / "public.key";
            fs::create_directories(key.parent_path());
            fs::permissions(key.parent_path(), fs::perms::owner_all);
            regsign({"keygen", key.string(), pub.string()});
            regsign({"setting", pub.string(), (in.programFolder / "config.ini").string()});
            // The companion's own export where the row names no module of ours.
            std::string module = s.files.empty() ? "VORNEXLT.EXE" : s.files.front();
            module = module.substr(module.find('=') + 1);
            const fs::path plain = e2e::writeFile(root.path() / "regCmds.txt",
                                                  "; " + s.name + "\r\n" + module + "\r\n" + s.row + "\r\n");
            const fs::path file = plat::fs::toNative(profileFolder() + "\\regCmds.dat");
            fs::create_directories(file.parent_path());
            regsign({"sign", key.string(), plain.string(), file.string()});
        }
        e2e::SessionCadGuard guard{in};
        std::string out;
        o.exitCode = vxtest::runProgram({in.companion.string(), drawing.string()}, &out);
    }
    over = true;
    watcher.join();
    unsetenv("VORNEX_DIALOG_SCRIPT");
    o.after = contentOf(drawing);
    if (byHandle)
        o.afterByHandle = contentOf(drawing, true);
    for (const auto& box : plat::readMessageBoxRecords())
        o.boxes.push_back(box.text);
    o.dialogs = plat::readDialogRecords();
    o.journal = vxcad::readJournal(in.journal);
    o.reports = vxtest::takeChildSanitizerReports();
    // A CAD its user closed or killed in the middle of a command has no next U to keep whole.
    if (userCloses)
        e2e::writeFile(in.journal.parent_path() / "closed_mid_command", "");
    return o;
}

// ---- the steps a clean run went through

// A step as the clean run showed it: its kind and its prompt, pick or dialog page.
struct SeenStep {
    Step::Kind kind;
    std::string name; // "prompt <text>", "pick", "dialog <id> <caption>"
    unsigned dialogId = 0;
};

// The prompts and picks from the CAD's journal (the hook's prompts; each
// pause of a macro or a menu pick) and the dialog pages from the dialog
// record, each kind in its order.
std::pair<std::vector<SeenStep>, std::vector<SeenStep>> seenSteps(const Outcome& o) {
    std::vector<SeenStep> cad, pages;
    for (const auto& [kind, text] : o.journal) {
        if (kind == "prompt") {
            std::string t = plat::text::cp1250ToUtf8(text);
            t.erase(std::remove(t.begin(), t.end(), '\n'), t.end());
            cad.push_back({Step::prompt, t});
        } else if (kind == "macro" || (kind == "menu" && text.find('\\') != std::string::npos)) {
            for (char c : text)
                if (c == '\\')
                    cad.push_back({Step::pick, "pick"});
        }
    }
    // The companion's own windows have neither a template nor a caption; a property sheet has a caption.
    for (const auto& r : o.dialogs)
        if (r.event == "show" && (r.templateId != 0 || !r.caption.empty()))
            pages.push_back(
                {Step::dialog, "dialog " + std::to_string(r.templateId) + " " + r.caption, r.templateId});
    return {cad, pages};
}

// ---- the user's actions

// The last three answer a pick with a window that gives the command nothing
// it can use: empty space, only objects on locked and frozen layers, only a
// hatch and a block.
enum class Action {
    esc,
    enter,
    storno,
    secondTake,
    window,
    closed,
    killed,
    uselessEmpty,
    uselessLocked,
    uselessKinds
};
const char* const kActionNames[] = {"Esc",    "Enter",  "Storno",       "SecondTake",    "Window",
                                    "Closed", "Killed", "UselessEmpty", "UselessLocked", "UselessKinds"};
constexpr int kActions = 10;

bool useless(Action a) {
    return a == Action::uselessEmpty || a == Action::uselessLocked || a == Action::uselessKinds;
}

// The kinds left out of the objects placed in kApart for the action, none placed where it has no value.
std::optional<std::string> apartLeftOut(Action a) {
    if (a == Action::uselessLocked)
        return "";
    if (a == Action::uselessKinds)
        return "LINE LWPOLYLINE POLYLINE MTEXT TEXT DIMENSION";
    return std::nullopt;
}

// The pick's answers of a useless action. kAddObjects puts its open layer's row in the bottom third of
// the rectangle, the locked and frozen rows above it.
std::string uselessPick(Action a) {
    const double third = (kApart.y2 - kApart.y1) / 3;
    const double y1 = a == Action::uselessLocked ? kApart.y1 + third : kApart.y1;
    const double y2 = a == Action::uselessKinds ? kApart.y1 + third : kApart.y2;
    char text[200];
    std::snprintf(text, sizeof text, "string _C\nstring %.0f,%.0f\nstring %.0f,%.0f\nstring\n", kApart.x1, y1,
                  kApart.x2, y2);
    return a == Action::uselessEmpty ? kEmptyPick : text;
}

// A pick a dialog page's button started: the user comes back to that page.
bool fromADialog(const Scenario& s, std::size_t k) {
    return k > 0 && s.steps[k].kind == Step::pick && s.steps[k - 1].takesAPick;
}

// Whether a pick's answers pick anything.
bool picks(const Step& step) {
    return step.answer.find("string") != std::string::npos || step.answer.find("point") != std::string::npos;
}

// Whether the action is one the user can take at the step.
bool applies(Action a, const Step& step) {
    switch (a) {
    case Action::esc:
        // Where Esc is the clean run's own answer (a command that repeats until Esc), it is no other action.
        return step.answer.find("cancel") == std::string::npos;
    case Action::enter:
        return step.answer.find("enter") == std::string::npos;
    case Action::storno:
        return step.kind == Step::dialog;
    case Action::secondTake:
        // A pick the clean run turns down (Esc, an empty Enter) has nothing to take twice, nor a window
        // instead.
        return (step.kind == Step::pick && picks(step)) || step.takesAPick;
    case Action::window:
        return step.kind == Step::pick && picks(step);
    case Action::uselessEmpty:
        // A pick that is itself a window over nothing is no other answer.
        return step.kind == Step::pick && picks(step) && step.answer != kEmptyPick;
    case Action::uselessLocked:
    case Action::uselessKinds:
        return step.kind == Step::pick && picks(step);
    default:
        return true;
    }
}

// Whether, after the action, the user wants the command's result.
bool wantsTheResult(Action a) {
    return a == Action::secondTake || a == Action::window || useless(a);
}

// Dialog blocks that cancel every page of these heads from here on.
std::string cancelEverything(const std::set<std::string>& heads) {
    std::string out;
    for (const std::string& head : heads)
        for (int i = 0; i < 6; ++i)
            out += head + "\ncancel\n";
    return out;
}

// The head of a dialog block: its first line ("dialog <id>" or "dialog \"<caption>\"").
std::string blockHead(const std::string& block) {
    return block.substr(0, block.find('\n'));
}

// The answers of a window over `r` (a crossing), given before a pick's own answers.
std::string windowOver(const Rect& r) {
    char text[200];
    std::snprintf(text, sizeof text, "string _C\nstring %.0f,%.0f\nstring %.0f,%.0f\n", r.x1, r.y1, r.x2,
                  r.y2);
    return text;
}

// The end of a session: the command's end, no group open, the CAD closed.
std::string endOf(const Scenario& s) {
    if (!s.end.empty())
        return s.end;
    if (s.start == Start::registry)
        return "waitfor _.undo _end\nwaitgroups 0\nclose\n";
    if (s.start == Start::roundTrip)
        return "waitfor vxua-ended\nwaitgroups 0\nclose\n";
    return ""; // the outside host's run ends it
}

struct Scripts {
    std::string user, dialogs;
};

// The scripts of the clean run.
Scripts cleanScripts(const Scenario& s) {
    Scripts out;
    for (const Step& st : s.steps)
        (st.kind == Step::dialog ? out.dialogs : out.user) += st.lead + st.answer;
    out.user += endOf(s);
    return out;
}

// The scripts of action `a` at step `k` (from 0).
Scripts caseScripts(const Scenario& s, std::size_t k, Action a) {
    Scripts out;
    std::set<std::string> ids;
    std::size_t page = 0;
    for (const Step& st : s.steps)
        if (st.kind == Step::dialog)
            ids.insert(blockHead(st.answer));
    for (std::size_t i = 0; i < k; ++i) {
        const Step& st = s.steps[i];
        (st.kind == Step::dialog ? out.dialogs : out.user) += st.lead + st.answer;
        page += st.kind == Step::dialog;
    }
    const Step& step = s.steps[k];
    out.user += step.lead;
    const std::string head = step.kind == Step::dialog ? blockHead(step.answer) : "";
    bool goesOn = false; // the user goes on with the clean run's steps after this one
    switch (a) {
    case Action::esc:
        if (s.start == Start::roundTrip && (k == 0 || !step.lead.empty())) {
            // The user's own selection cancelled: the menu item ends there, no round trip starts.
            out.user += "waitprompt\ncancel\nclose\n";
            return out;
        }
        if (step.kind == Step::dialog)
            // Where the page does not take Esc, the user presses Storno after it.
            out.dialogs += head + "\nkey Escape\ncancel\n";
        else
            out.user += "waitprompt\ncancel\n";
        break;
    case Action::enter:
        if (step.kind == Step::dialog)
            // Where Return stays in the page's control, the page takes its defaults and OK.
            out.dialogs += head + "\nkey Return\n";
        else
            out.user += "enter\n";
        break;
    case Action::storno:
        out.dialogs += head + "\ncancel\n";
        break;
    case Action::secondTake:
        if (step.kind == Step::pick) {
            // The same objects picked twice in the one selection.
            std::string answer = step.answer;
            const std::size_t end = answer.rfind("string\n");
            out.user += answer.substr(0, end) + answer.substr(0, end) + answer.substr(end);
        } else {
            // The button pressed, its pick made; pressed again, nothing picked.
            out.dialogs += step.answer;
            out.user += s.steps[k + 1].lead + s.steps[k + 1].answer;
            out.dialogs += step.answer;
            out.user += kEmptyPick;
            ++k;
        }
        goesOn = true;
        break;
    case Action::window:
        out.user += windowOver(s.pickArea) + step.answer;
        goesOn = true;
        break;
    case Action::uselessEmpty:
    case Action::uselessLocked:
    case Action::uselessKinds:
        out.user += uselessPick(a);
        // Back in the dialog, the user presses the button again and picks as the clean run does; a pick
        // that is the command's own input has no second chance.
        if (fromADialog(s, k)) {
            out.dialogs += s.steps[k - 1].answer;
            out.user += step.answer;
        }
        goesOn = true;
        break;
    case Action::closed:
    case Action::killed: {
        const char* end = a == Action::closed ? "close\n" : "kill\n";
        if (step.kind == Step::dialog) {
            out.user += "waitfor " + dialogNote(page + 1) + "\n" + end;
            // The page stays open until the companion hears that the CAD is gone.
            out.dialogs += head + "\nwait 100000\ncancel\n";
        } else {
            out.user += "waitprompt\n" + std::string(end);
        }
        // A page the companion shows after the CAD went is turned down.
        out.dialogs += cancelEverything(ids);
        return out;
    }
    }
    if (goesOn) {
        for (std::size_t i = k + 1; i < s.steps.size(); ++i)
            (s.steps[i].kind == Step::dialog ? out.dialogs : out.user) += s.steps[i].lead + s.steps[i].answer;
    } else {
        out.user += "escapeall\n";
        out.dialogs += cancelEverything(ids);
    }
    out.user += endOf(s);
    return out;
}

// ---- the judge

// What a message says that is untrue where no step of the CAD failed: that a
// file (an exchange's) or a step failed, or that the CAD refused something.
bool claimsAFailure(const std::string& box) {
    const std::string upper = plat::text::asciiUpper(box);
    return upper.find(".DXF") != std::string::npos ||
           box.find(plat::text::cp1250ToUtf8("odmítl")) != std::string::npos;
}

// Whether `after` is a stage on the way from `before` to `result`: some of
// the result's new objects drawn, nothing else new, and nothing of `before`
// gone.
bool partOf(const std::vector<std::string>& before, const std::vector<std::string>& result,
            const std::vector<std::string>& after) {
    std::multiset<std::string> was(before.begin(), before.end()), will(result.begin(), result.end()),
        now(after.begin(), after.end());
    for (const std::string& l : was)
        if (now.count(l) < was.count(l))
            return false;
    for (const std::string& l : now)
        if (now.count(l) > was.count(l) && now.count(l) > will.count(l))
            return false;
    return true;
}

// Whether `after` is what another answer than the clean run's gives (an
// Enter that takes a default): nothing of `before` gone that the result does
// not take too, and where something is gone, something new in its place.
bool anotherAnswer(const std::vector<std::string>& before, const std::vector<std::string>& result,
                   const std::vector<std::string>& after) {
    std::multiset<std::string> will(result.begin(), result.end()), now(after.begin(), after.end());
    bool gone = false, drawn = false;
    for (const std::string& l : std::set<std::string>(before.begin(), before.end())) {
        const std::size_t was = std::size_t(std::count(before.begin(), before.end(), l));
        if (now.count(l) < was) {
            if (will.count(l) >= was)
                return false;
            gone = true;
        }
    }
    std::multiset<std::string> was(before.begin(), before.end());
    for (const std::string& l : now)
        drawn = drawn || now.count(l) > was.count(l);
    return !gone || drawn;
}

struct Verdict {
    std::string outcome; // "unchanged", "the result", "a stage", "another answer" or "changed"
    std::vector<std::string> faults;
    std::vector<std::string> summary; // the faults in short
};

// What `a` holds that `b` lacks, as multisets.
std::vector<std::string> minus(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::multiset<std::string> rest(b.begin(), b.end());
    std::vector<std::string> out;
    for (const std::string& l : a) {
        auto it = rest.find(l);
        if (it == rest.end())
            out.push_back(l);
        else
            rest.erase(it);
    }
    return out;
}

// Objects in short, "TYPE@layer" with a count where there are several.
std::string kinds(const std::vector<std::string>& objects) {
    std::map<std::string, int> n;
    for (const std::string& l : objects) {
        const std::size_t at = l.find(" layer=");
        const std::string layer =
            at == std::string::npos ? "?" : l.substr(at + 7, l.find(' ', at + 7) - at - 7);
        ++n[l.substr(0, l.find(' ')) + "@" + layer];
    }
    std::string out;
    for (const auto& [k, c] : n)
        out += (out.empty() ? "" : ", ") + (c > 1 ? std::to_string(c) + " " : std::string()) + k;
    return out;
}

Verdict judge(const Scenario& s, std::size_t step, const Outcome& o, const Outcome& clean, Action a) {
    Verdict v;
    const bool closed = a == Action::closed || a == Action::killed;
    if (addedObjects(o.after) != addedObjects(o.before)) {
        v.faults.push_back("objects it did not work on changed:\n" +
                           difference(addedObjects(o.before), addedObjects(o.after)));
        const auto gone = minus(addedObjects(o.before), addedObjects(o.after));
        const auto come = minus(addedObjects(o.after), addedObjects(o.before));
        v.summary.push_back(
            "objects it did not work on: " + (gone.empty() ? "" : "lost " + kinds(gone)) +
            (come.empty() ? "" : std::string(gone.empty() ? "" : ", ") + "became " + kinds(come)));
    }
    // The clean run's result, with the objects this run's drawing holds besides.
    std::vector<std::string> result = o.before;
    {
        std::multiset<std::string> was(clean.before.begin(), clean.before.end());
        std::multiset<std::string> now(clean.after.begin(), clean.after.end());
        for (const std::string& l : clean.before)
            if (now.count(l) < was.count(l)) {
                auto it = std::find(result.begin(), result.end(), l);
                if (it != result.end())
                    result.erase(it), was.erase(was.find(l));
            }
        std::multiset<std::string> before(clean.before.begin(), clean.before.end());
        for (const std::string& l : clean.after)
            if (before.count(l))
                before.erase(before.find(l));
            else
                result.push_back(l);
        std::sort(result.begin(), result.end());
    }
    std::vector<std::string> after = o.after;
    std::sort(after.begin(), after.end());
    std::vector<std::string> before = o.before;
    std::sort(before.begin(), before.end());
    if (after == before)
        v.outcome = "unchanged";
    else if (after == result)
        v.outcome = "the result";
    else if (s.staged && partOf(before, result, after))
        v.outcome = "a stage";
    else if (a == Action::enter && s.draws == Scenario::result && anotherAnswer(before, result, after))
        v.outcome = "another answer";
    else {
        v.faults.push_back("neither the drawing before nor the result:\n  against before:\n" +
                           difference(before, after) + "  against the result:\n" + difference(result, after));
        const auto lost = minus(before, after), drawn = minus(after, before);
        v.summary.push_back(
            "against the drawing before: " + (lost.empty() ? "" : "lacks " + kinds(lost)) +
            (drawn.empty() ? "" : std::string(lost.empty() ? "" : "; ") + "holds new " + kinds(drawn)));
    }
    // What the command drew at an earlier step stays, whatever the user does later.
    if (!s.stageMark.empty() && step + 1 > s.stageStep && a != Action::killed &&
        std::none_of(after.begin(), after.end(),
                     [&](const std::string& l) { return l.find(s.stageMark) != std::string::npos; })) {
        v.faults.push_back("what it drew before step " + std::to_string(s.stageStep) + " (" + s.stageMark +
                           ") is gone");
        v.summary.push_back("takes back what it drew before step " + std::to_string(s.stageStep));
    }
    for (const std::string& box : o.boxes)
        if (claimsAFailure(box)) {
            v.faults.push_back("an untrue message: " + box);
            v.summary.push_back("says \"" + box.substr(0, 90) + (box.size() > 90 ? "..." : "") + "\"");
        }
    if (v.outcome == "unchanged" && wantsTheResult(a) && clean.after != clean.before && o.boxes.empty()) {
        v.faults.push_back("the result is missing and nobody said why");
        v.summary.push_back("draws nothing and says nothing");
    }
    // A useless pick a dialog started comes back to that dialog: one page more than the clean run shows.
    if (useless(a) && fromADialog(s, step)) {
        const auto shows = [](const Outcome& run) {
            return std::count_if(run.dialogs.begin(), run.dialogs.end(), [](const plat::DialogRecord& r) {
                return r.event == "show" && (r.templateId != 0 || !r.caption.empty());
            });
        };
        if (shows(o) != shows(clean) + 1) {
            v.faults.push_back("the dialog pages shown: " + std::to_string(shows(o)) + ", the clean run's " +
                               std::to_string(shows(clean)) + " and the page the pick came back to");
            v.summary.push_back("shows " + std::to_string(shows(o)) + " dialog pages, not " +
                                std::to_string(shows(clean) + 1));
        }
    }
    for (const auto& [kind, text] : o.journal)
        if (kind == "script-timeout") {
            v.faults.push_back("the user waited in vain for " + text);
            v.summary.push_back("the user waits in vain for " + text);
        }
    // A row whose step never came ends some other way: it tried nothing.
    const std::pair<std::string, std::string> userEnd{"user", a == Action::closed ? "close" : "kill"};
    if (closed && std::find(o.journal.begin(), o.journal.end(), userEnd) == o.journal.end()) {
        v.faults.push_back("the CAD's user never came to " + userEnd.second + " it at the step");
        v.summary.push_back("never comes to the step");
    }
    if (!closed && e2e::faults::groupsLeftOpen(o.journal) != "0") {
        v.faults.push_back("undo groups left open: " + e2e::faults::groupsLeftOpen(o.journal));
        v.summary.push_back("leaves " + e2e::faults::groupsLeftOpen(o.journal) + " undo groups open");
    }
    if (!o.reports.empty()) {
        v.faults.push_back("sanitizer reports:\n" + o.reports);
        v.summary.push_back("sanitizer reports");
    }
    if (v.outcome.empty())
        v.outcome = "changed";
    return v;
}

// ---- the matrix

struct Case {
    const Scenario* scenario;
    std::size_t step;
    Action action;
    std::string label;
};

std::string stepLabel(const Scenario& s, std::size_t k) {
    const Step::Kind kind = s.steps[k].kind;
    return s.name + " " + std::to_string(k + 1) + ":" +
           (kind == Step::dialog ? "dialog"
            : kind == Step::pick ? "pick"
                                 : "prompt");
}

// The cases that lose or change something on today's code, each with what
// it does: the outcome, the objects it lacks or holds against the drawing
// before ("TYPE@layer"), what the objects it did not work on became, what a
// message says that is not true. One that holds again passes its disabled
// row (--gtest_also_run_disabled_tests) and leaves this list.
const std::map<std::string, const char*>& knownLosses() {
    static const std::map<std::string, const char*> losses = {
        // A bubble on a line: the CAD closed at a crossing prompt keeps the line drawn for the picks.
        {"bubble 5:prompt Closed", "changed: against before: holds new LINE@0"},
        {"bubble 6:prompt Closed", "changed: against before: holds new LINE@0"},
        // The bubble an outside host calls, on a window: a leader bubble takes the last LINE picked, here the
        // window's own, which becomes its LEADER; every other object the window caught stays as it was.
        {"host-bubble 1:pick Window", "changed: objects it did not work on: lost LINE@W_OPEN; against the "
                                      "drawing before: lacks LINE@W_OPEN; "
                                      "holds new INSERT@VXBUBLINY, LEADER@VXBUBLINY"},
        // The steel-profile browser: the CAD closed while a section is placed or turned keeps its wrapper
        // INSERT.
        {"profile 2:prompt Closed", "changed: against before: holds new INSERT@0"},
        {"profile 3:prompt Closed", "changed: against before: holds new INSERT@0"},
        // Construction lines: the CAD closed while a line is dragged keeps the dragged line.
        {"CLPerp2p 3:prompt Closed", "changed: against before: holds new LINE@VXK_CARY"},
        {"CLPerp2p 4:prompt Closed", "changed: against before: holds new 2 LINE@VXK_CARY"},
        {"CLPerpLine 2:prompt Closed", "changed: against before: holds new LINE@VXK_CARY"},
        {"CLPerpLine 3:prompt Closed", "changed: against before: holds new 2 LINE@VXK_CARY"},
        {"CLineAng 3:prompt Closed", "changed: against before: holds new LINE@VXK_CARY"},
        {"CLinePointAng 1:prompt Closed", "changed: against before: holds new LINE@VXK_CARY"},
        {"CLinePointAng 2:prompt Closed", "changed: against before: holds new LINE@VXK_CARY"},
        {"CLinePointAng 3:prompt Closed", "changed: against before: holds new 2 LINE@VXK_CARY"},
        {"CMLineAng 1:prompt Closed", "changed: against before: holds new LINE@VXK_CARY"},
        {"CMLineAng 2:prompt Closed", "changed: against before: holds new LINE@VXK_CARY"},
        {"CMLineAng 3:prompt Closed", "changed: against before: holds new 2 LINE@VXK_CARY"},
        // The same, called by an outside host.
        {"host-CLineFAng 1:prompt Closed", "changed: against before: holds new LINE@VXK_CARY"},
        {"host-CLineFAng 2:prompt Closed", "changed: against before: holds new 2 LINE@VXK_CARY"},
        {"host-CLineFAng 3:prompt Closed", "changed: against before: holds new 3 LINE@VXK_CARY"},
        {"host-CLineLine 3:prompt Closed", "changed: against before: holds new LINE@VXK_CARY"},
        // The description round trips on a window over nothing, or over only a hatch and a block: the export
        // finds nothing to describe, the groups end and the pick is let go, and no box says why.
        {"combined 1:pick UselessEmpty", "unchanged: draws nothing and says nothing"},
        {"combined 1:pick UselessKinds", "unchanged: draws nothing and says nothing"},
        {"combined-sized 1:pick UselessEmpty", "unchanged: draws nothing and says nothing"},
        {"combined-sized 1:pick UselessKinds", "unchanged: draws nothing and says nothing"},
        {"single 1:pick UselessEmpty", "unchanged: draws nothing and says nothing"},
        {"single 1:pick UselessKinds", "unchanged: draws nothing and says nothing"},
        {"single-sized 1:pick UselessEmpty", "unchanged: draws nothing and says nothing"},
        {"single-sized 1:pick UselessKinds", "unchanged: draws nothing and says nothing"},
        // The same at the first run (its silent end leaves the dialog's Storno to the second run, which
        // draws nothing) and at the run from the menu item again.
        {"combined-twice 1:pick UselessEmpty", "unchanged: draws nothing and says nothing"},
        {"combined-twice 1:pick UselessKinds", "unchanged: draws nothing and says nothing"},
        {"combined-twice 3:pick UselessEmpty", "unchanged: draws nothing and says nothing"},
        {"combined-twice 3:pick UselessKinds", "unchanged: draws nothing and says nothing"},
        // After the U the second run on the useless window leaves the drawing before, silently.
        {"combined-undone-again 3:pick UselessEmpty", "unchanged: draws nothing and says nothing"},
        {"combined-undone-again 3:pick UselessKinds", "unchanged: draws nothing and says nothing"},
        // The water supply and the riser on a window over nothing: the empty selection ends the command in
        // silence (over only locked objects or only a hatch and a block a box says why).
        {"water 1:pick UselessEmpty", "unchanged: draws nothing and says nothing"},
        {"riser 1:pick UselessEmpty", "unchanged: draws nothing and says nothing"},
        // The same for the riser whose sheet then asks for the roof's area.
        {"riser-rain 1:pick UselessEmpty", "unchanged: draws nothing and says nothing"},

    };
    return losses;
}

// What is wrong with a clean run: it must draw (or not) as the scenario
// says, leave the other objects as they were, go through the scenario's steps
// and end. Its steps, named from what it showed, into `seen`.
std::vector<std::string> cleanRunFaults(const Scenario& s, const Outcome& clean,
                                        std::vector<SeenStep>& seen) {
    std::vector<std::string> faults;
    if (addedObjects(clean.after) != addedObjects(clean.before))
        faults.push_back("objects it did not work on changed:\n" +
                         difference(addedObjects(clean.before), addedObjects(clean.after)));
    if (s.draws == Scenario::result && clean.after == clean.before)
        faults.push_back("it drew nothing");
    if (s.draws != Scenario::result && clean.after != clean.before)
        faults.push_back("it changed the drawing:\n" + difference(clean.before, clean.after));
    if (s.draws == Scenario::nothingSaid && clean.boxes.empty())
        faults.push_back("nobody said why nothing was drawn");
    if (s.draws != Scenario::nothingSaid)
        for (const std::string& box : clean.boxes)
            faults.push_back("a message: " + box);
    for (const auto& [kind, text] : clean.journal)
        if (kind == "script-timeout")
            faults.push_back("the user waited in vain for " + text);
    if (e2e::faults::groupsLeftOpen(clean.journal) != "0")
        faults.push_back("undo groups left open: " + e2e::faults::groupsLeftOpen(clean.journal));
    if (!clean.reports.empty())
        faults.push_back("sanitizer reports:\n" + clean.reports);
    auto [cad, pages] = seenSteps(clean);
    seen.clear();
    std::size_t c = 0, p = 0;
    for (const Step& st : s.steps) {
        if (st.kind == Step::dialog)
            seen.push_back(p < pages.size() ? pages[p++] : SeenStep{Step::dialog, "(no page showed)"});
        else
            seen.push_back(c < cad.size() ? cad[c++] : SeenStep{st.kind, "(nothing asked)"});
    }
    if (c != cad.size() || p != pages.size() || cad.size() + pages.size() != s.steps.size())
        faults.push_back("it went through " + std::to_string(cad.size()) + " prompts and picks and " +
                         std::to_string(pages.size()) + " dialog pages, not the scenario's " +
                         std::to_string(s.steps.size()) + " steps");
    return faults;
}

// ---- the rows

// One row of the matrix: the user's action at one step of a command's clean
// run, or (`clean`) the clean run alone; `loss` says what a known loss loses.
struct MatrixRow {
    std::size_t scenario = 0;
    std::size_t step = 0;
    Action action = Action::esc;
    bool clean = false;
    std::string label, loss;
};

// The row as the test list shows it. CTest reads that list as CMake, where a
// ';' would split a line.
void PrintTo(const MatrixRow& row, std::ostream* out) {
    std::string text = row.label + (row.loss.empty() ? "" : " (loses: " + row.loss + ")");
    std::replace(text.begin(), text.end(), ';', ',');
    *out << text;
}

std::string rowName(const std::string& label) {
    std::string out = label;
    for (char& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return out;
}

// The rows that hold on today's code, or (`lost`) the known losses.
std::vector<MatrixRow> matrixRows(bool lost) {
    std::vector<MatrixRow> out;
    for (std::size_t si = 0; si < scenarios().size(); ++si) {
        const Scenario& s = scenarios()[si];
        const auto clean = knownLosses().find(s.name + " clean");
        if (lost && clean != knownLosses().end())
            out.push_back({si, 0, Action::esc, true, clean->first, clean->second});
        for (std::size_t k = 0; k < s.steps.size(); ++k)
            for (int ai = 0; ai < kActions; ++ai) {
                if (!applies(Action(ai), s.steps[k]))
                    continue;
                const std::string label = stepLabel(s, k) + " " + kActionNames[ai];
                const auto known = knownLosses().find(label);
                if ((known != knownLosses().end()) == lost)
                    out.push_back({si, k, Action(ai), false, label, lost ? known->second : ""});
            }
    }
    return out;
}

// The seed of the drawings' objects: another with VX_FAULT_SEED.
unsigned drawingSeed() {
    const char* seedText = std::getenv("VX_FAULT_SEED");
    std::mt19937 rnd(seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20270114u);
    return unsigned(rnd());
}

// A command's clean run, once a process: the rows of one program run share it.
const Outcome& cleanRun(std::size_t si) {
    static std::map<std::size_t, Outcome> runs;
    if (auto it = runs.find(si); it != runs.end())
        return it->second;
    const Scenario& s = scenarios()[si];
    const Scripts cs = cleanScripts(s);
    Outcome clean = runSession(s, cs.user, cs.dialogs, drawingSeed(), false, false);
    static Outcome failed; // a session that did not run is not kept
    if (::testing::Test::HasFatalFailure())
        return failed = std::move(clean);
    return runs[si] = std::move(clean);
}

// Every command of the tables has a clean run in the matrix, or a reason why
// not; every known loss is a row of the matrix.
TEST(UserActions, EveryCommandOfTheTablesIsInTheMatrix) {
    const std::vector<TableCommand> commands = tableCommands();
    EXPECT_GT(commands.size(), 40u);
    for (const TableCommand& c : commands) {
        std::printf("user actions: command %s (%s): %s\n", c.key.c_str(), c.source.c_str(), c.note.c_str());
        EXPECT_FALSE(c.note.empty()) << c.key << " (" << c.source << ") has no clean run in the matrix";
    }
    for (const Scenario& s : scenarios())
        EXPECT_TRUE(std::any_of(commands.begin(), commands.end(),
                                [&](const TableCommand& c) { return c.key == s.command; }))
            << s.name << " runs " << s.command << ", which no table lists";
    const std::vector<MatrixRow> holding = matrixRows(false), lost = matrixRows(true);
    std::set<std::string> names;
    for (const auto* rows : {&holding, &lost})
        for (const MatrixRow& row : *rows)
            EXPECT_TRUE(names.insert(rowName(row.label)).second) << "two rows named " << rowName(row.label);
    std::size_t lostCases = 0;
    for (const MatrixRow& row : lost)
        lostCases += !row.clean;
    for (const auto& [label, loss] : knownLosses())
        EXPECT_TRUE(
            std::any_of(lost.begin(), lost.end(), [&](const MatrixRow& r) { return r.label == label; }))
            << "the known loss \"" << label << "\" is no row of the matrix";
    std::size_t steps = 0;
    for (const Scenario& s : scenarios())
        steps += s.steps.size();
    std::printf("user actions: %zu commands in the tables, %zu scenarios, %zu steps, %d actions, %zu cases; "
                "%zu known losses (%zu of them a clean run)\n",
                commands.size(), scenarios().size(), steps, kActions, holding.size() + lostCases, lost.size(),
                lost.size() - lostCases);
}

class UserActionsMatrix : public ::testing::TestWithParam<MatrixRow> {};

// The user's action at the step leaves the drawing as it was before or as
// the clean run left it, every other object as it was, and no message that
// is untrue; the clean run itself draws, goes through its steps and ends.
TEST_P(UserActionsMatrix, TheDrawingIsBeforeOrTheResultAndNoMessageUntrue) {
    const MatrixRow& row = GetParam();
    const Scenario& s = scenarios()[row.scenario];
    const Outcome& clean = cleanRun(row.scenario);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<SeenStep> seen;
    const std::vector<std::string> cleanFaults = cleanRunFaults(s, clean, seen);
    for (std::size_t k = 0; k < seen.size(); ++k)
        std::printf("user actions: %s step %zu: %s\n", s.name.c_str(), k + 1, seen[k].name.c_str());
    // A clean run that is itself a known loss is a row of its own.
    if (row.clean || !knownLosses().count(s.name + " clean"))
        for (const std::string& f : cleanFaults)
            ADD_FAILURE() << s.name << " clean: " << f << "\n"
                          << shown(clean.boxes) << "the CAD's journal:\n"
                          << journalLines(clean);
    if (row.clean)
        return;
    const Scripts sc = caseScripts(s, row.step, row.action);
    const Outcome o = runSession(s, sc.user, sc.dialogs, drawingSeed(), row.action == Action::window,
                                 row.action == Action::closed || row.action == Action::killed, false,
                                 apartLeftOut(row.action));
    ASSERT_FALSE(HasFatalFailure());
    const Verdict v = judge(s, row.step, o, clean, row.action);
    std::printf("user actions case: %s: %s\n", row.label.c_str(), v.outcome.c_str());
    for (const std::string& box : o.boxes)
        std::printf("user actions case: %s: box: %s\n", row.label.c_str(), box.c_str());
    if (v.faults.empty())
        return;
    std::string faults, summary;
    for (const std::string& f : v.faults)
        faults += f + "\n";
    for (const std::string& part : v.summary)
        summary += (summary.empty() ? "" : "; ") + part;
    // The line a known loss takes, should it be one.
    std::printf("user actions loss: {\"%s\", \"%s: %s\"},\n", row.label.c_str(), v.outcome.c_str(),
                summary.c_str());
    ADD_FAILURE() << row.label << ":\n"
                  << faults << shown(o.boxes) << "the CAD's journal:\n"
                  << journalLines(o);
}

VXTEST_SAMPLED_ROWS(UserActions, UserActionsMatrix, 6);
INSTANTIATE_TEST_SUITE_P(UserActions, UserActionsMatrix, ::testing::ValuesIn(matrixRows(false)),
                         [](const auto& info) { return rowName(info.param.label); });

// The known losses, each with what it loses (knownLosses above).
INSTANTIATE_TEST_SUITE_P(DISABLED_UserActionsLost, UserActionsMatrix, ::testing::ValuesIn(matrixRows(true)),
                         [](const auto& info) { return rowName(info.param.label); });

// ---- one U after the command's end

// The clean run, then the user's U once its result is there (the outside
// host's calls done), then the CAD closed. The stand-in has no REDO.
Scripts undoScripts(const Scenario& s) {
    Scripts out = cleanScripts(s);
    const std::string u = "type _U\\n\n";
    if (s.start == Start::outsideHost)
        out.user += "waitenv DONE 1\n" + u; // the host's run closes the CAD after it
    else
        out.user.insert(out.user.rfind("close\n"), u);
    return out;
}

// The commands whose one U does not give back the drawing before them, each
// with what stays or goes missing and the undo steps the journal shows.
const std::map<std::string, const char*>& undoLosses() {
    static const std::map<std::string, const char*> losses = {
        // The host ends the two outputs one by one, each an undo group of its own: one U takes back the
        // binary
        // one (the LEADER and the line's hand-over); the text one's bubble stays.
        {"host-bubble", "the bubble's INSERT@VXBUBLINY stays"},
        // Each line the host draws its own insert group, its SELECT and MOVE and the Esc's _.ERASE of the
        // dragged line outside any group: one U takes back that ERASE.
        {"host-CLineFAng", "the two placed LINE@VXK_CARY stay and the dragged one comes back"},
        // The line's insert a group, its SELECT and MOVE and the host's settings after it (_userr3 30 last)
        // outside any group: one U takes back _userr3.
        {"host-CLineLine", "the LINE@VXK_CARY stays, the U takes back the host's _userr3"},
    };
    return losses;
}

// A row a scenario: its name, and (`lost`) what a known loss loses.
struct UndoRow {
    std::size_t scenario = 0;
    std::string label, loss;
};

void PrintTo(const UndoRow& row, std::ostream* out) {
    std::string text = row.label + (row.loss.empty() ? "" : " (loses: " + row.loss + ")");
    std::replace(text.begin(), text.end(), ';', ',');
    *out << text;
}

std::vector<UndoRow> undoRows(bool lost) {
    std::vector<UndoRow> out;
    for (std::size_t si = 0; si < scenarios().size(); ++si) {
        const std::string& name = scenarios()[si].name;
        const auto known = undoLosses().find(name);
        if ((known != undoLosses().end()) == lost)
            out.push_back({si, name, lost ? known->second : ""});
    }
    return out;
}

// Whether a journal entry is the user's U.
bool typedU(const std::string& kind, const std::string& text) {
    return kind == "user" && plat::text::asciiUpper(text) == "_U\n";
}

// The steps a U takes back one by one that the session made between the
// user's prelude and the user's U: each group with its commands in short, each
// command outside a group (the settings of SETENV are none).
std::string undoStepsBeforeTheU(const Outcome& o) {
    std::string out, group;
    bool started = false; // past the prelude's last setting
    int depth = 0, inGroup = 0;
    for (const auto& [kind, text] : o.journal) {
        if (typedU(kind, text))
            break;
        if (!started || (kind != "cmd" && kind != "undo-groups")) {
            started = started || (kind == "cmd" && text.find("VIEWTWIST") != std::string::npos);
            continue;
        }
        if (kind == "undo-groups") {
            const int now = std::atoi(text.c_str());
            if (depth == 0 && now > 0)
                group.clear(), inGroup = 0;
            if (depth > 0 && now == 0)
                out += "  group {" + group + (inGroup > 8 ? " ..." : "") + " }\n";
            depth = now;
            continue;
        }
        std::string upper = plat::text::asciiUpper(text);
        upper.erase(0, upper.find_first_not_of("'_."));
        if (upper.rfind("SETENV", 0) == 0 || upper.rfind("UNDO", 0) == 0)
            continue;
        std::string head = text.substr(0, 48);
        std::replace(head.begin(), head.end(), '\n', ' ');
        if (depth > 0 && ++inGroup <= 8)
            group += " [" + head + "]";
        else if (depth == 0)
            out += "  " + head + "\n";
    }
    return out;
}

// What the journal shows from the user's U on: the steps taken back and the groups.
std::string afterTheU(const Outcome& o) {
    std::string out;
    bool typed = false;
    for (const auto& [kind, text] : o.journal) {
        typed = typed || typedU(kind, text);
        if (typed && (kind == "undo" || kind == "undone" || kind == "undo-groups" || kind == "error" ||
                      kind == "user"))
            out += "  " + kind + ": " + vxcad::Journal::escape(text).substr(0, 200) + "\n";
    }
    return out;
}

class UserActionsUndo : public ::testing::TestWithParam<UndoRow> {};

// One U typed right after the command's clean end gives back the drawing as
// it was before the command: every object as it was under its own handle,
// nothing the command drew, no undo group left open.
TEST_P(UserActionsUndo, OneUGivesBackTheDrawingBefore) {
    const UndoRow& row = GetParam();
    const Scenario& s = scenarios()[row.scenario];
    const Outcome& clean = cleanRun(row.scenario);
    ASSERT_FALSE(HasFatalFailure());
    // A U after a run that went wrong tells nothing of the U.
    std::vector<SeenStep> seen;
    for (const std::string& f : cleanRunFaults(s, clean, seen))
        ADD_FAILURE() << s.name << " clean: " << f << "\nthe CAD's journal:\n" << journalLines(clean);
    ASSERT_FALSE(HasFailure());
    const Scripts sc = undoScripts(s);
    const Outcome o = runSession(s, sc.user, sc.dialogs, drawingSeed(), false, false, true);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::string> before = o.beforeByHandle, after = o.afterByHandle;
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    std::printf("user actions undo: %s: the steps before the U:\n%sfrom the U on:\n%s", s.name.c_str(),
                undoStepsBeforeTheU(o).c_str(), afterTheU(o).c_str());
    std::string faults;
    if (after != before)
        faults += "not the drawing before (by handle and content):\n" + difference(before, after);
    if (std::none_of(o.journal.begin(), o.journal.end(),
                     [](const auto& e) { return e.first == "undo" && e.second != "nothing to undo"; }))
        faults += "the U took nothing back\n";
    if (e2e::faults::groupsLeftOpen(o.journal) != "0")
        faults += "undo groups left open: " + e2e::faults::groupsLeftOpen(o.journal) + "\n";
    for (const auto& [kind, text] : o.journal)
        if (kind == "script-timeout")
            faults += "the user waited in vain for " + text + "\n";
    for (const std::string& box : o.boxes)
        if (claimsAFailure(box))
            faults += "an untrue message: " + box + "\n";
    if (!o.reports.empty())
        faults += "sanitizer reports:\n" + o.reports;
    EXPECT_TRUE(faults.empty()) << s.name << " then U:\n"
                                << faults << "the steps before the U:\n"
                                << undoStepsBeforeTheU(o) << "the journal from the U on:\n"
                                << afterTheU(o) << shown(o.boxes) << "the CAD's journal:\n"
                                << journalLines(o);
}

VXTEST_SAMPLED_ROWS(UserActions, UserActionsUndo, 3);
INSTANTIATE_TEST_SUITE_P(UserActions, UserActionsUndo, ::testing::ValuesIn(undoRows(false)),
                         [](const auto& info) { return rowName(info.param.label); });

// The known losses of the U, each with what it loses (undoLosses above).
INSTANTIATE_TEST_SUITE_P(DISABLED_UserActionsUndoLost, UserActionsUndo, ::testing::ValuesIn(undoRows(true)),
                         [](const auto& info) { return rowName(info.param.label); });

} // namespace userActionsE2e
} // namespace
