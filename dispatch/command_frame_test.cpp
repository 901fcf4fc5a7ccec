// The command frame and drawing initialisation against an in-process CAD
// behind the CAD channel: what it is asked and sent is recorded.
#include "dispatch/builtin_commands.h"
#include "dispatch/command_frame.h"
#include "dispatch/command_host.h"
#include "dispatch/command_registry.h"
#include "dispatch/drawing_init.h"
#include "dispatch/module_commands.h"
#include "dispatch/module_list.h"
#include "dispatch/resource_library.h"
#include "dispatch/round_trip_state.h"
#include "dispatch/tzb_manager.h"
#include "dxf/command_state.h"
#include "host/acad_env.h"
#include "host/cad_channel.h"
#include "host/config.h"
#include "host/process_state.h"
#include "platform/fs/files.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource_module.h"
#include "platform/text/cp1250.h"
#include "platform/text/number.h"
#include "tests/support/companion_config.h"
#include "tests/support/temp_root.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <random>

namespace {

namespace fs = std::filesystem;

class FakeCad : public CadChannel {
  public:
    bool sendText(std::string_view text) override {
        sent.emplace_back(text);
        // The CAD runs what it is sent in order; here at once, so the handshake is answered.
        if (text == "_setenv\nBUSY\n0\n")
            WriteAcadEnvStr("BUSY", "0");
        return true;
    }
    bool getVar(const char* name, char* buffer4076) override {
        auto it = vars.find(name);
        if (it == vars.end())
            return false;
        std::snprintf(buffer4076, 4076, "%s", it->second.c_str());
        return true;
    }
    bool runMacro(const char* macro) override {
        macros.emplace_back(macro);
        return true;
    }
    std::vector<std::string> macros;
    std::string all() const {
        std::string s;
        for (const std::string& t : sent)
            s += t;
        return s;
    }
    std::vector<std::string> sent;
    std::map<std::string, std::string> vars;
};

const char* const kAcadKey = vxtest::testAcadKey;
FakeCad* recording = nullptr; // the frame's own texts go to it

class Frame : public ::testing::Test {
  protected:
    void SetUp() override {
        deleteConfig();
        theConfig = new ini_config(vxtest::writeCompanionConfig(root.path() / "bin").string());
        plat::reg::Key k;
        acadEnvKeyPath = std::string(kAcadKey) + "\\FixedProfile\\General";
        ASSERT_EQ(
            plat::reg::Key::create(plat::reg::Hive::CurrentUser, acadEnvKeyPath, plat::reg::keyAllAccess, k),
            plat::reg::errorSuccess);
        acadProfilesKeyPath = std::string(kAcadKey) + "\\Profiles";
        ASSERT_EQ(plat::reg::Key::create(plat::reg::Hive::CurrentUser, acadProfilesKeyPath,
                                         plat::reg::keyAllAccess, k),
                  plat::reg::errorSuccess);
        std::string error;
        savedRes = resourceLibraryHandle;
        resourceLibraryHandle = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr", &error);
        savedCurrent = plat::setCurrentResourceModule(resourceLibraryHandle);
        SetCadChannel(&cad);
        recording = &cad;
        setCommandTextSender([](const char* text) { recording->sendText(text); });
        savedBusy = hostBusy;
        hostBusy = 0;
        acadProfileRestored = true;
        drawingStateCaptured = false;
        commandUndoOpen = false;
        drawingInitStamp = 0;
        // Each test starts from no bodies, whatever ran before it in this process.
        clearCommandBodies();
    }
    void TearDown() override {
        clearCommandBodies();
        setCommandTextSender(nullptr);
        recording = nullptr;
        SetCadChannel(nullptr);
        hostBusy = savedBusy;
        resourceLibraryHandle = savedRes;
        plat::setCurrentResourceModule(savedCurrent);
        acadEnvKeyPath.clear();
        commandRegistry.clear();
        setDrawingInitialiser(nullptr);
        unsetenv("VX_START_ANSWER");
        unsetenv("VX_START_LOG");
        deleteConfig();
    }
    static void run(std::uint32_t n) { runCommand(n); }
    // The variables of an initialised drawing, `variable` set to `value` (null: it cannot be read).
    void initialisedDrawing(const char* variable = nullptr, const char* value = nullptr) {
        cad.vars = {{"USERI1", "50"},          {"USERR5", "1000"},   {"CLAYER", "0"},
                    {"USERR1", "1511.2002"},   {"VIEWCTR", "0,0,0"}, {"VIEWSIZE", "10"},
                    {"SCREENSIZE", "800,600"}, {"PDMODE", "0"},      {"DWGPREFIX", "C:\\V\\"},
                    {"DWGNAME", "a.dwg"},      {"UCSFOLLOW", "0"}};
        if (variable && value)
            cad.vars[variable] = value;
        else if (variable)
            cad.vars.erase(variable);
    }
    std::string env(const char* name) {
        char buffer[acadEnvBufferSize] = {};
        GetAcadEnvStr(name, buffer);
        return buffer;
    }

    vxtest::TempRuntimeRoot root;
    FakeCad cad;
    plat::ResourceHandle savedRes = nullptr, savedCurrent = nullptr;
    unsigned char savedBusy = 1;
};

TEST_F(Frame, ProfileNameOfTheFirstCommand) {
    struct Row {
        const char* stored;
        const char* written;
    };
    for (Row r : {Row{"VorNex LT", ""}, Row{"VORNE", "VORNE"}, Row{"Výkresy", "Výkresy"}}) {
        char folder[1024] = {};
        GetProfilePath(0, folder, sizeof folder);
        ASSERT_TRUE(plat::fs::createDirectories(std::string(folder) + "\\DAT"));
        ASSERT_TRUE(
            plat::ini::writeString(std::string(folder) + "\\DAT\\USER.DAT", "PROFILE", "NAME", r.stored));
        acadProfileRestored = false;
        WriteAcadEnvStr("CMDN", "12");
        run(0); // number 0: only the start of the frame
        EXPECT_EQ(env("CMDN"), "0");
        EXPECT_TRUE(acadProfileRestored);
        plat::reg::Key k;
        ASSERT_EQ(
            plat::reg::Key::open(plat::reg::Hive::CurrentUser, acadProfilesKeyPath, plat::reg::keyRead, k),
            plat::reg::errorSuccess);
        std::string value;
        k.getString("", value);
        EXPECT_EQ(value, r.written) << r.stored;
        EXPECT_EQ(hostBusy, 0);
    }
    // A second call while a command runs returns at once.
    hostBusy = 1;
    WriteAcadEnvStr("CMDN", "12");
    run(0);
    EXPECT_EQ(env("CMDN"), "12");
    hostBusy = 0;
}

TEST_F(Frame, RegistryCommandsUndoGroupsAndTheTransparentKind) {
    std::string out = (root.path() / "args.txt").string();
    std::string text = "VxProbe.vrx::" + (vxtest::buildDir() / "bin").string() +
                       "\n:Sonda:SONDA_TRPT::ProbeArgs:" + out + "\n:Druha:DRUHA::ProbeArgs:" + out + ":x\n";
    ASSERT_TRUE(parseCommandRegistry(text, commandRegistry));
    run(0x10000); // transparent: no undo group, no snapshot
    EXPECT_TRUE(fs::exists(out));
    EXPECT_FALSE(commandRegistry[0].commands[0].plain); // it takes the row's arguments
    EXPECT_EQ(cad.all().find("_.UNDO"), std::string::npos) << cad.all();
    EXPECT_EQ(hostBusy, 0);

    // A plain registry command on an initialised drawing: undo group around it, snapshot first.
    fs::remove(out);
    cad.vars = {{"USERI1", "50"},          {"USERR5", "1000"},   {"CLAYER", "0"},
                {"USERR1", "1511.2002"},   {"VIEWCTR", "0,0,0"}, {"VIEWSIZE", "10"},
                {"SCREENSIZE", "800,600"}, {"PDMODE", "0"},      {"DWGPREFIX", "C:\\V\\"},
                {"DWGNAME", "a.dwg"},      {"UCSFOLLOW", "0"}};
    run(0x10001);
    EXPECT_TRUE(fs::exists(out));
    EXPECT_FALSE(commandUndoOpen); // opened for the command and ended after it
    EXPECT_EQ(drawingUnits, 1000);
    EXPECT_EQ(drawingScale, 50);
    EXPECT_EQ(env("VXSTART"), "1511.2002");
    EXPECT_EQ(lastDrawingPath, "C:\\V\\a.dwg");
    plat::ModuleHandle h = commandRegistry[0].module;
    commandRegistry.clear();
    plat::freeModule(h);
}

TEST_F(Frame, UnstampedDrawingIsInitialisedAndTheCommandEnds) {
    static int bodyRuns = 0, initRuns = 0;
    ASSERT_TRUE(registerCommandBody(95, [](CommandContext&) { ++bodyRuns; }));
    setDrawingInitialiser([] {
        ++initRuns;
        return 0;
    });
    cad.vars = {{"USERI1", "50"}, {"USERR5", "1000"}, {"CLAYER", "0"},     {"USERR1", "0"},
                {"VIEWCTR", "0"}, {"VIEWSIZE", "1"},  {"SCREENSIZE", "1"}, {"PDMODE", "0"}};
    run(95);
    EXPECT_EQ(initRuns, 1);
    EXPECT_EQ(bodyRuns, 0);
    EXPECT_TRUE(drawingStateCaptured);
    // Command 10 right after reads nothing and does not initialise.
    run(10);
    EXPECT_EQ(initRuns, 1);
    EXPECT_FALSE(drawingStateCaptured);
    // A second one reads the environment again and initialises.
    run(10);
    EXPECT_EQ(initRuns, 2);
    cad.vars["USERR1"] = "1511.2002";
    run(95);
    EXPECT_EQ(bodyRuns, 1);
    // A failed read: the command is abandoned.
    cad.vars.erase("PDMODE");
    run(95);
    EXPECT_EQ(bodyRuns, 1);
}

// A registry command whose frame meets PDMODE 1 or a system variable it
// cannot read: the undo group the frame opened is ended before it leaves, and
// the next exchange gets a group of its own.
TEST_F(Frame, RegistryCommandLeavesNoUndoGroupOpen) {
    std::string out = (root.path() / "args.txt").string();
    ASSERT_TRUE(parseCommandRegistry("VxProbe.vrx::" + (vxtest::buildDir() / "bin").string() +
                                         "\n:Druha:DRUHA::ProbeArgs:" + out + "\n",
                                     commandRegistry));
    struct Case {
        const char* name;
        const char* variable;
        const char* value; // null: it cannot be read
    } cases[] = {
        {"PDMODE 1", "PDMODE", "1"}, {"no USERR1", "USERR1", nullptr}, {"no PDMODE", "PDMODE", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        initialisedDrawing(c.variable, c.value);
        cad.sent.clear();
        run(0x10000);
        EXPECT_FALSE(fs::exists(out)); // abandoned
        EXPECT_FALSE(commandUndoOpen);
        EXPECT_EQ(cad.all(), "_.UNDO _BEGIN _.UNDO _END ");
    }
    plat::ModuleHandle h = commandRegistry[0].module;
    commandRegistry.clear();
    if (h)
        plat::freeModule(h);
}

// A registry command naming a module export that takes no arguments (as the
// building-services commands do, which no command number reaches): the
// export runs once, inside the undo group the frame opens and ends for it.
TEST_F(Frame, RegistryCommandRunsAnExportWithoutArguments) {
    const fs::path log = root.path() / "plain.log";
    setenv("VX_PROBE_PLAIN_LOG", log.c_str(), 1);
    // Arguments in the row do not change how a plain export is called.
    ASSERT_TRUE(parseCommandRegistry("VxProbe.vrx::" + (vxtest::buildDir() / "bin").string() +
                                         "\n:Rozvody:TZB_ROZVODY::ProbePlain\n:Druha:DRUHA::ProbePlain:x:y\n",
                                     commandRegistry));
    ASSERT_TRUE(commandRegistry[0].commands[0].arguments.empty());
    initialisedDrawing();
    cad.sent.clear();
    run(0x10000 + static_cast<std::uint32_t>(findRegisteredCommand("TZB_ROZVODY")));
    // Called through its own signature, which the module states beside it.
    EXPECT_TRUE(commandRegistry[0].commands[0].plain);
    EXPECT_EQ(cad.all(), "_.UNDO _BEGIN _.UNDO _END ");
    run(0x10000 + static_cast<std::uint32_t>(findRegisteredCommand("DRUHA")));
    EXPECT_TRUE(commandRegistry[0].commands[1].plain);
    unsetenv("VX_PROBE_PLAIN_LOG");
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "ProbePlain\nProbePlain\n");
    EXPECT_FALSE(commandUndoOpen);
    EXPECT_EQ(hostBusy, 0);
    plat::ModuleHandle h = commandRegistry[0].module;
    commandRegistry.clear();
    if (h)
        plat::freeModule(h);
}

// Phase 2 of a round trip whose phase 1 erased the picked objects, or held
// them in a group of the CAD's, and left its undo group open: whichever way
// the frame leaves before a body settles it, the group is closed, and
// undone where phase 1 erased (the objects are back) or the CAD's group goes
// where it held them; on a drawing that is not initialised, before the
// initialisation's own texts.
TEST_F(Frame, PhaseTwoLeavingEarlyGivesThePickedObjectsBack) {
    setDrawingInitialiser([] {
        recording->sendText("INIT ");
        return 0;
    });
    struct Case {
        const char* name;
        unsigned roundTrip;
        const char* variable;
        const char* value; // null: it cannot be read
        std::string sent;
    } cases[] = {
        {"not initialised", 2002, "USERR1", "0", "_UNDO\n_END\n_u\nINIT "},
        {"not initialised, with a POINT part", 2003, "USERR1", "0", "_UNDO\n_END\n_UNDO\n_END\n_u\nINIT "},
        {"PDMODE 1", 2002, "PDMODE", "1", "_UNDO\n_END\n_u\n"},
        {"a variable that cannot be read", 2002, "VIEWSIZE", nullptr, "_UNDO\n_END\n_u\n"},
        {"no body", 2002, "PDMODE", "0", "_UNDO\n_END\n_u\n"},
        {"nothing erased", 2016, "USERR1", "0", "_UNDO\n_END\nINIT "},
        // A description's phase 1 erased nothing: it held the picked objects, and the CAD's group of them
        // goes.
        {"held in a group", 2109, "USERR1", "0",
         "_UNDO\n_END\n_UNDO\n_END\n_-GROUP\n_EX\nVORNEX_PICK_1\nINIT "},
        {"held, PDMODE 1", 2109, "PDMODE", "1", "_UNDO\n_END\n_UNDO\n_END\n_-GROUP\n_EX\nVORNEX_PICK_1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        initialisedDrawing(c.variable, c.value);
        cad.sent.clear();
        // Waiting for a number without a body.
        auto held = std::make_unique<roundtrip::RoundTrip>(*findRoundTrip(c.roundTrip));
        held->commandNumber = 777;
        if (phaseOneHolds(held->row.variant))
            held->group = "VORNEX_PICK_1";
        heldRoundTrip() = std::move(held);
        run(777);
        EXPECT_EQ(cad.all(), c.sent);
        // Taken once: a later run of the number has nothing to give back.
        cad.sent.clear();
        initialisedDrawing();
        run(777);
        EXPECT_EQ(cad.all(), "");
    }
}

TEST_F(Frame, DrawingInitialisationTexts) {
    std::string savedExe = exeDir;
    exeDir = "C:\\Vornex";
    auto joined = [] {
        std::string all;
        for (const std::string& t : drawingInitTexts())
            all += t;
        return all;
    };
    // A new drawing, millimetres and scale 50 as the start module answered.
    drawingInitStamp = 0;
    drawingUnits = 1000;
    drawingScale = 50;
    currentLayerName = "STENY";
    std::vector<std::string> texts = drawingInitTexts();
    ASSERT_GE(texts.size(), 8u);
    EXPECT_EQ(texts[0], "_FILEDIA\n0\n_-INSERT\nC:\\Vornex\\TEMPLATE\\VORNEXLT.DWG\n0,0,0\n\n\n\n");
    EXPECT_EQ(texts[1],
              "_TEXTSIZE\n100.000000\n_LTSCALE\n250.000000\n_HPSCALE\n500.000000\n_HPSPACE\n"
              "100.000000\n_USERI1\n50\n_USERR1\n1511.200200\n_SCRIPT\n\"C:\\Vornex\\SCR\\INIT4MM.SCR\"\n");
    EXPECT_EQ(texts[2], "_-DIMSTYLE\n_r\nVORNEX$2\n_DIMSCALE\n50.000000\n_DIMLFAC\n1.000000\n_-DIMSTYLE\n_s\n"
                        "VORNEX$2\n_y\n");
    EXPECT_NE(texts[7].find("VORNEX\n_DIMSCALE"), std::string::npos);

    // Metres and scale 100 on an old drawing: the template redefined, scales divided by 1000.
    drawingInitStamp = 1311.1997;
    drawingUnits = 1;
    drawingScale = 100;
    std::string all = joined();
    EXPECT_NE(all.find("_-INSERT\nVER50LT=C:\\Vornex"), std::string::npos) << all;
    EXPECT_NE(all.find("_TEXTSIZE\n0.200000\n"), std::string::npos) << all;
    EXPECT_NE(all.find("_DIMLFAC\n1000.000000\n"), std::string::npos) << all;
    EXPECT_NE(all.find("INIT4M.SCR"), std::string::npos) << all;

    // The text layers: each DEFAULTn left at "Aktuální" is the current layer.
    char folder[1024] = {};
    GetProfilePath(0, folder, sizeof folder);
    ASSERT_TRUE(plat::fs::createDirectories(std::string(folder) + "\\DAT"));
    ASSERT_TRUE(plat::ini::writeString(std::string(folder) + "\\DAT\\LTTEXT.DAT", "TEXT_LAYERS", "DEFAULT1",
                                       "POPISY"));
    drawingInitTexts();
    EXPECT_EQ(env("VXLTTXT_LAYERS"), "") << "the texts write nothing";
    drawingInitEnvironment();
    EXPECT_EQ(env("VXLTTXT_LAYERS"), "POPISY,STENY,STENY");
    EXPECT_EQ(env("TZB_OFFSET"), "100");
    EXPECT_EQ(env("VXROOT"), "C:/Vornex");
    exeDir = savedExe;
}

// Start-up scales that are no positive finite number, or that overflow or
// vanish once scaled, keep their defaults instead of reaching the CAD as
// "nan", "inf", 0 or a negative number, which it refuses.
TEST_F(Frame, DamagedStartupScalesKeepTheirDefaults) {
    std::string savedExe = exeDir;
    exeDir = "C:\\Vornex";
    drawingInitStamp = 0;
    drawingUnits = 1000;
    drawingScale = 50;
    const std::string settings = profilePath + "\\DAT\\VORNEXLT.DAT";
    ASSERT_TRUE(plat::fs::createDirectories(profilePath + "\\DAT"));
    for (const char* value : {"nan", "-inf", "1e999", "abc", "", "12abc", "1e308", "1e300", "1e12", "0", "-0",
                              "-5", "-250", "1e-320", "1e-9"}) {
        SCOPED_TRACE(value);
        for (const char* key : {"DIMSCALE", "TEXTSIZE", "LTSCALE", "HPSCALE", "HPSPACE"})
            ASSERT_TRUE(plat::ini::writeString(settings, "STARTUP", key, value));
        drawingScale = std::string(value) == "1e308" ? 100 : 50; // 1e308 / 50 * 100 overflows
        std::string all;
        for (const std::string& t : drawingInitTexts())
            all += t;
        const std::string scale = drawingScale == 100 ? "2" : "";
        EXPECT_EQ(all.find("nan"), std::string::npos) << all;
        EXPECT_EQ(all.find("inf"), std::string::npos) << all;
        EXPECT_EQ(all.find("\n-"), std::string::npos) << all;
        EXPECT_EQ(all.find("\n0.000000\n"), std::string::npos) << all;
        EXPECT_EQ(all.find("0000000000"), std::string::npos) << all;
        // The defaults 100, 250, 500, 100 and 50, scaled by scale / 50.
        EXPECT_NE(all.find(drawingScale == 100 ? "_TEXTSIZE\n200.000000\n_LTSCALE\n500.000000\n_HPSCALE\n"
                                                 "1000.000000\n_HPSPACE\n200.000000\n"
                                               : "_TEXTSIZE\n100.000000\n_LTSCALE\n250.000000\n_HPSCALE\n"
                                                 "500.000000\n_HPSPACE\n100.000000\n"),
                  std::string::npos)
            << all;
        EXPECT_NE(all.find(drawingScale == 100 ? "_DIMSCALE\n100.000000\n" : "_DIMSCALE\n50.000000\n"),
                  std::string::npos)
            << all;
    }
    // A sound value is taken.
    ASSERT_TRUE(plat::ini::writeString(settings, "STARTUP", "TEXTSIZE", "2,5e2"));
    drawingScale = 50;
    std::string all;
    for (const std::string& t : drawingInitTexts())
        all += t;
    EXPECT_NE(all.find("_TEXTSIZE\n250.000000\n"), std::string::npos) << all;
    exeDir = savedExe;
}

// Every number drawing initialisation sends, against the range the CAD takes
// for its setting: whatever scale and units the drawing or the start module
// gave (USERI1 0 of an old drawing, a negative or non-finite answer, units 0)
// and whatever the start-up settings hold. A scale the stamp cannot hold (a
// fraction too: the styles and the stamp carry one scale) is the default 50;
// units other than metres are millimetres. No number is longer than the 17
// characters of the largest scale sent.
TEST_F(Frame, EveryNumberSentAtDrawingStartIsOneTheCadTakes) {
    struct Range {
        const char* setting;
        bool whole;
        double min, max;
        bool aboveMin; // min itself refused
        int count;     // how many times each start sends it (0: either this or its pair)
    };
    const double big = std::numeric_limits<double>::max();
    const Range ranges[] = {
        {"_TEXTSIZE", false, 0, big, true, 1},   {"_LTSCALE", false, 0, big, true, 0},
        {"_CELTSCALE", false, 0, big, true, 0},  {"_HPSCALE", false, 0, big, true, 1},
        {"_HPSPACE", false, 0, big, true, 1},    {"_USERI1", true, 1, 32767, false, 1},
        {"_USERR1", false, -big, big, false, 1}, {"_DIMSCALE", false, 0, big, true, 6},
        {"_DIMLFAC", false, 0, big, true, 6},    {"_INSUNITSDEFTARGET", true, 0, 20, false, 1},
        {"_FILEDIA", true, 0, 1, false, 2},
    };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // Checks every value sent; gives each setting's values in the order sent.
    auto check = [&](const std::vector<std::string>& texts) {
        std::map<std::string, std::vector<double>> sent;
        std::string all;
        for (const std::string& t : texts)
            all += t;
        EXPECT_EQ(all.find("nan"), std::string::npos) << all;
        EXPECT_EQ(all.find("inf"), std::string::npos) << all;
        std::vector<std::string> lines;
        for (std::size_t at = 0, next; at < all.size(); at = next + 1) {
            next = all.find('\n', at);
            if (next == std::string::npos)
                next = all.size();
            lines.push_back(all.substr(at, next - at));
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Range* range = nullptr;
            for (const Range& r : ranges)
                if (lines[i] == r.setting)
                    range = &r;
            if (!range) {
                // A number after a setting the table does not name would go unchecked.
                EXPECT_FALSE(i > 0 && lines[i - 1].rfind("_", 0) == 0 && plat::text::parseNumber(lines[i]))
                    << lines[i - 1] << " " << lines[i];
                continue;
            }
            const std::string value = i + 1 < lines.size() ? lines[i + 1] : "";
            EXPECT_LE(value.size(), 17u) << range->setting;
            std::optional<double> number;
            if (!range->whole)
                number = plat::text::parseNumber(value);
            else if (auto whole = plat::text::parseInteger(value))
                number = static_cast<double>(*whole);
            ++i;
            if (!number) {
                ADD_FAILURE() << range->setting << " " << value;
                continue;
            }
            EXPECT_TRUE(*number >= range->min && *number <= range->max &&
                        !(range->aboveMin && *number == range->min))
                << range->setting << " " << value;
            sent[range->setting].push_back(*number);
        }
        for (const Range& r : ranges) {
            if (r.count) {
                EXPECT_EQ(sent[r.setting].size(), static_cast<std::size_t>(r.count)) << r.setting;
            }
        }
        EXPECT_EQ(sent["_LTSCALE"].size() + sent["_CELTSCALE"].size(), 1u);
        return sent;
    };
    std::string savedExe = exeDir;
    exeDir = "C:\\Vornex";
    struct Case {
        double stamp;
        int units;
        double scale;
        int expectUnits;
        double expectScale;
    };
    // Sends for `c` and checks the values that follow from its expected scale and units.
    auto run = [&](const Case& c, bool defaultSettings) {
        drawingInitStamp = c.stamp;
        drawingUnits = c.units;
        drawingScale = c.scale;
        auto sent = check(drawingInitTexts());
        auto first = [&](const char* setting) { return sent[setting].empty() ? nan : sent[setting][0]; };
        const double f = c.expectUnits == 1 ? 1000 : 1;
        EXPECT_EQ(first("_USERI1"), c.expectScale);
        EXPECT_EQ(first("_DIMLFAC"), 1000 / c.expectUnits);
        if (defaultSettings) { // the defaults 100 and 50 by the formula setting / 50 x scale / f
            EXPECT_NEAR(first("_TEXTSIZE"), 100 / 50.0 * c.expectScale / f, 5e-7);
            EXPECT_NEAR(first("_DIMSCALE"), c.expectScale / f, 5e-7);
        }
    };
    // The values users' drawings and start modules give, with the scale and units each starts with.
    const Case cases[] = {
        {1311.1997, 0, 0, 1000, 50},
        {202.1997, 1, 0, 1, 50},
        {0, 1000, -5, 1000, 50},
        {0, 1, -5, 1, 50},
        {0, 1000, nan, 1000, 50},
        {0, 1000, inf, 1000, 50},
        {0, 1000, -inf, 1000, 50},
        {0, 1000, 1e300, 1000, 50},
        {0, 1000, 0.5, 1000, 50},
        {0, 1000, 4.9e-324, 1000, 50},
        {0, 1000, 32768, 1000, 50},
        {0, 1000, 1e6, 1000, 50},
        {0, 0, 50, 1000, 50},
        {0, -3, 100, 1000, 100},
        {0, 7, 20, 1000, 20},
        {0, std::numeric_limits<int>::min(), 50, 1000, 50},
        {0, 1, 32767, 1, 32767},
        {0, 1000, 1, 1000, 1},
        {0, 1, 100, 1, 100},
        {0, 1000, 12.5, 1000, 50},
        {0, 1000, 1.5, 1000, 50},
        {0, 1, 1.9, 1, 50},
        {0, 1000, 99.999999, 1000, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "stamp " << c.stamp << " units " << c.units << " scale " << c.scale);
        run(c, true);
    }

    // Generated drawings and start-up settings: any units, scale and settings text.
    const std::string settings = profilePath + "\\DAT\\VORNEXLT.DAT";
    ASSERT_TRUE(plat::fs::createDirectories(profilePath + "\\DAT"));
    std::mt19937 random(73002);
    const double scalePool[] = {0, -0.0, -5,  nan,   inf,     -inf,  1e300, 0.5,
                                1, 50,   100, 32767, 32767.9, 32768, 1e9};
    const int unitPool[] = {1, 1000, 0, -1, 7, 999, std::numeric_limits<int>::max()};
    const char* const textPool[] = {"",    "nan",   "inf",   "1e999", "1e308", "-5",    "0", "1e-320",
                                    "abc", "12abc", "2,5e2", "0.001", "1e-9",  "1e300", "75"};
    const double stampPool[] = {0, 1511.2002, 202.1997, 3110.2001, 1204.2};
    const int generated = 300;
    for (int n = 0; n < generated; ++n) {
        Case c{};
        c.stamp = stampPool[random() % std::size(stampPool)];
        c.units = unitPool[random() % std::size(unitPool)];
        switch (random() % 4) {
        case 0:
            c.scale = scalePool[random() % std::size(scalePool)];
            break;
        case 1:
            c.scale = std::uniform_real_distribution<double>(-1e5, 1e5)(random);
            break;
        case 2:
            c.scale = std::round(std::uniform_real_distribution<double>(-1e5, 1e5)(random));
            break;
        default:
            c.scale = std::pow(10.0, std::uniform_real_distribution<double>(-330, 330)(random));
            break;
        }
        c.expectUnits = c.units == 1 ? 1 : 1000;
        c.expectScale =
            std::isfinite(c.scale) && c.scale >= 1 && c.scale <= 32767 && std::floor(c.scale) == c.scale
                ? c.scale
                : 50;
        std::string written;
        for (const char* key : {"DIMSCALE", "TEXTSIZE", "LTSCALE", "HPSCALE", "HPSPACE"}) {
            const char* text = textPool[random() % std::size(textPool)];
            ASSERT_TRUE(plat::ini::writeString(settings, "STARTUP", key, text));
            written += std::string(key) + "=" + text + " ";
        }
        ASSERT_TRUE(plat::ini::writeString(settings, "STARTUP", "USE_CELTSCALE", random() % 2 ? "1" : "0"));
        SCOPED_TRACE(testing::Message() << "case " << n << " stamp " << c.stamp << " units " << c.units
                                        << " scale " << c.scale << " " << written);
        run(c, false);
    }
    exeDir = savedExe;
}

TEST_F(Frame, StartModuleIsAskedForNewDrawingsOnly) {
    // START.VRX comes from the program's folder: the test program's, where the build puts the stand-in.
    fs::path log = root.path() / "start.log";
    setenv("VX_START_LOG", log.c_str(), 1);
    setenv("VX_START_ANSWER", "0", 1); // the user cancels
    drawingInitStamp = 0;
    drawingUnits = 7;
    EXPECT_EQ(initDrawing(), 0);
    EXPECT_EQ(drawingUnits, 7);
    setenv("VX_START_ANSWER", "1000,50", 1);
    EXPECT_EQ(initDrawing(), 0);
    EXPECT_EQ(drawingUnits, 1000);
    EXPECT_EQ(drawingScale, 50);
    drawingInitStamp = 202.1997; // an old edition's drawing: not asked
    EXPECT_EQ(initDrawing(), 0);
    std::ifstream in(log);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

// An old drawing keeps its units as the number they are: only 1 is metres
// ("1.5" and "1.9" were metres by their leading digit). Before the dimension
// styles the CAD is asked to answer behind the template and the scales.
TEST_F(Frame, OldDrawingsUnitsAreReadWholeAndTheStylesWaitForTheCad) {
    std::string savedExe = exeDir;
    exeDir = "C:\\Vornex";
    struct Case {
        const char* units;
        int expected;
    };
    const Case cases[] = {{"1", 1},       {"1.0", 1},     {"1.5", 1000}, {"1.9", 1000},
                          {"1000", 1000}, {"1abc", 1000}, {"", 1000},    {"0.9999999", 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        cad.sent.clear();
        WriteAcadEnvStr("UNITS", c.units);
        drawingInitStamp = 202.1997;
        drawingUnits = GetAcadEnvInt("UNITS"); // as the command frame reads it
        drawingScale = 100;
        EXPECT_EQ(initDrawing(), 0);
        EXPECT_EQ(drawingUnits, c.expected);
        std::string all;
        for (const std::string& t : drawingInitTexts())
            all += t;
        EXPECT_NE(all.find(c.expected == 1 ? "\\SCR\\INIT4M.SCR\"" : "\\SCR\\INIT4MM.SCR\""),
                  std::string::npos)
            << all;
        EXPECT_NE(all.find(c.expected == 1 ? "_DIMLFAC\n1000.000000\n" : "_DIMLFAC\n1.000000\n"),
                  std::string::npos)
            << all;
        // The handshake went and was answered: the styles did not wait for a pace.
        EXPECT_EQ(std::count(cad.sent.begin(), cad.sent.end(), "_setenv\nBUSY\n0\n"), 1);
        EXPECT_EQ(env("BUSY"), "0");
    }
    exeDir = savedExe;
}

TEST_F(Frame, FileDialogsComeBackAsTheUserHadThem) {
    std::string savedExe = exeDir;
    exeDir = "C:\\Vornex";
    drawingUnits = 1000;
    drawingScale = 50;
    // The user's value, and the CAD's own when it cannot be read.
    for (const char* user : {"0", "1", ""}) {
        if (*user)
            cad.vars["FILEDIA"] = user;
        else
            cad.vars.erase("FILEDIA");
        std::vector<std::string> texts = drawingInitTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front().rfind("_FILEDIA\n0\n_-INSERT", 0), 0u) << texts.front();
        EXPECT_EQ(texts.back(), std::string("_FILEDIA\n") + (*user ? user : "1") + "\n") << user;
    }
    exeDir = savedExe;
}

// The small operations read their values by the number reader: what is no
// number of the kind the CAD takes is not sent, and counts as the non-number
// always did.
TEST_F(Frame, SmallSettingOperations) {
    for (auto [name, number] : std::vector<std::pair<std::string, int>>{{"vonlayer", 256},
                                                                        {"DleBlok", 0},
                                                                        {"12", 12},
                                                                        {"ByLayer", 256},
                                                                        {"x", 0},
                                                                        {"256", 256},
                                                                        {"12abc", 0},
                                                                        {"300", 0},
                                                                        {"-1", 0},
                                                                        {"1e2", 0}}) {
        currentColourName = name;
        EXPECT_EQ(currentColorNumber(), number) << name;
    }

    struct Centre {
        const char* text;
        double x, y, z;
    } centres[] = {{"1.5,2,3,4", 1.5, 2, 3},
                   {"nan,2,3", 0, 2, 3},
                   {"1e999,-inf,7", 0, 0, 7},
                   {"12abc,4,5", 12, 4, 5},
                   {"-2.5e1,0.5,0", -25, 0.5, 0}};
    for (const Centre& c : centres) {
        WriteAcadEnvStr("VIECTR", c.text);
        const double* at = viewCentreFromEnv();
        EXPECT_EQ(at[0], c.x) << c.text;
        EXPECT_EQ(at[1], c.y) << c.text;
        EXPECT_EQ(at[2], c.z) << c.text;
    }

    struct Mode {
        const char* text;
        const char* sent;
    } modes[] = {{"0", ""},
                 {"5000", ""},
                 {"4095", "_OSMODE\n4095\n"},
                 {"1", "_OSMODE\n1\n"},
                 {"12abc", ""},
                 {"12\n_ERASE", ""},
                 {" 12 ", "_OSMODE\n12\n"},
                 {"+12", "_OSMODE\n12\n"},
                 {"nan", ""},
                 {"-5", ""},
                 {"", ""}};
    for (const Mode& m : modes)
        EXPECT_EQ(posModeCommand(m.text), m.sent) << m.text;
}

// The built-in commands, run through the frame on an initialised drawing.
class Builtin : public Frame {
  protected:
    void SetUp() override {
        Frame::SetUp();
        ASSERT_TRUE(registerBuiltinCommands());
        cad.vars = {{"USERI1", "50"},          {"USERR5", "1000"},   {"CLAYER", "0"},
                    {"USERR1", "1511.2002"},   {"VIEWCTR", "0,0,0"}, {"VIEWSIZE", "10"},
                    {"SCREENSIZE", "800,600"}, {"PDMODE", "0"},      {"DWGPREFIX", "C:\\V\\"},
                    {"DWGNAME", "a.dwg"}};
    }
};

// A number keeps the body registered first; taking it over is a call of its own.
TEST_F(Builtin, SecondRegistrationIsRefusedAndOverrideTakesTheNumberOver) {
    static std::vector<std::pair<char, std::uint32_t>> runs;
    runs.clear();
    constexpr std::uint32_t n = 7301;
    const CommandBodyFn first = [](CommandContext& c) { runs.emplace_back('a', c.number); };
    const CommandBodyFn second = [](CommandContext& c) { runs.emplace_back('b', c.number); };
    EXPECT_TRUE(registerCommandBody(n, first));
    EXPECT_FALSE(registerCommandBody(n, second));
    EXPECT_FALSE(registerCommandBody(n, first));    // the same body twice is still twice
    EXPECT_FALSE(registerCommandBody(145, second)); // a built-in number stays built in
    run(n);
    EXPECT_EQ(overrideCommandBody(n, second), first);
    run(n);
    EXPECT_EQ(overrideCommandBody(n + 1, first), nullptr); // a free number
    run(n + 1);
    const std::vector<std::pair<char, std::uint32_t>> expected = {{'a', n}, {'b', n}, {'a', n + 1}};
    EXPECT_EQ(runs, expected);
}

// The set-up's registrations from no bodies, whatever ran before in this process.
class SetUpRegistration : public ::testing::Test {
  protected:
    void SetUp() override { clearCommandBodies(); }
    void TearDown() override { clearCommandBodies(); }
};

// A number registered twice in the set-up stops the start-up where it
// happens: the box names the command, and what came after it is not registered.
TEST_F(SetUpRegistration, ATakenNumberFailsTheSetUpNamingTheCommand) {
    vxtest::TempRuntimeRoot root;
    const CommandBodyFn other = [](CommandContext&) {};
    ASSERT_TRUE(registerCommandBody(128, other));
    EXPECT_FALSE(registerBuiltinCommands());
    EXPECT_TRUE(registerTzbManagerCommand());
    EXPECT_FALSE(registerTzbManagerCommand());
    ASSERT_TRUE(registerCommandBody(moduleCommandRows().front().first, other));
    EXPECT_FALSE(registerModuleCommands());

    const ModuleCommandRow& row = moduleCommandRows().front();
    const std::string moduleName = std::string(row.module) + " " + row.exportName;
    const auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 3u);
    const std::pair<std::string, std::string> named[] = {
        {"Příkaz 128 ", "(information)"},
        {"Příkaz 5007 ", "(tzbManagerCommand)"},
        {"Příkaz " + std::to_string(row.first) + " ", "(" + moduleName + ")"},
    };
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_NE(boxes[i].text.find(plat::text::cp1250ToUtf8(named[i].first + named[i].second)),
                  std::string::npos)
            << boxes[i].text;
        EXPECT_EQ(boxes[i].icon, "ERROR");
    }
    // The built-ins before the taken number are in, those after it are not.
    EXPECT_FALSE(registerCommandBody(44, other));
    EXPECT_TRUE(registerCommandBody(131, other));
}

TEST_F(Builtin, PreparedInsertionValues) {
    struct Row {
        const char* factor;
        const char* expected;
    };
    for (Row r : {Row{"2", "2000"}, Row{"abc", "0"}, Row{"-3", "-3000"}, Row{"2.7", "2000"}, Row{"nan", "0"},
                  // beyond what the product can hold: no value, not a wrapped one
                  Row{"99999999999", "0"}, Row{"2147484", "0"}, Row{"2147483", "2147483000"}}) {
        WriteAcadEnvStr("XFACTOR", r.factor);
        WriteAcadEnvStr("A_LIBRARY", "C:\\Lib\\");
        WriteAcadEnvStr("BLNAME", "dvere");
        run(45);
        std::string expected = r.expected;
        for (const char* name : {"XFACTOR", "YFACTOR", "ZFACTOR"})
            EXPECT_EQ(env(name), expected) << name;
        EXPECT_EQ(env("BLNAME"), "\"C:/Lib/dvere\"");
        EXPECT_EQ(env("UVOZOVKY"), "\"");
        EXPECT_EQ(env("BLROT"), "0.0");
    }
    EXPECT_EQ(drawingUnits, 1000);
}

TEST_F(Builtin, InsertionMacrosGoToTheCadAsTheyStand) {
    run(124);
    run(146);
    ASSERT_EQ(cad.macros.size(), 2u);
    EXPECT_EQ(cad.macros[0].rfind("^C^C^P_-insert;$M=$(getenv,BLNAME);", 0), 0u) << cad.macros[0];
    EXPECT_EQ(cad.macros[1], "*" + cad.macros[0]);
}

// Every macro the insertion commands and the wizard's repeat send, whole, as
// the texts are written for the CAD: two backslashes are two pauses (the
// insertion point and the rotation), one backslash one pause.
TEST_F(Builtin, InsertionAndWizardMacrosWhole) {
    const std::string m124 =
        R"(^C^C^P_-insert;$M=$(getenv,BLNAME);_X;$M=$(getenv,XFACTOR);_Y;$M=$(getenv,YFACTOR);_Z;$M=$(getenv,ZFACTOR);\\_chprop;_l;;_la;$M=$(getenv, LAYERNAME);;)";
    const std::string m125 =
        R"(^C^C^P_-insert;$M=$(getenv, BLNAME);_X;$M=$(getenv,XFACTOR);_Y;$M=$(getenv,YFACTOR);_Z;$M=$(getenv,ZFACTOR);_R;$M=$(getenv,BLROT);\\_chprop;_l;;_la;$M=$(getenv, LAYERNAME);;)";
    const std::string m132 =
        R"(^C^C^Pattdia 0;attreq 1;_-insert;$M=$(getenv,  BLNAME);_X;$(getenv,XFACTOR);_Y;$(getenv,YFACTOR);\\_chprop;_l;;_la;$(getenv,  LAYERNAME);;_CLAYER;$(getenv,TEXTLAYERNAME);_-insert;text;_y $(getenv,  TEXTHEIGHT);_x;$(getenv,TEXTWIDTH);@;0;$(getenv,TEXTSTRING);_CHANGE;_L;;_p;_c;_BYLAYER;;attdia 1;_CLAYER;$(getenv,CLAYER);)";
    const std::string wizard2 =
        R"(^C^C^P_UCS;_S;VORNEX_UCS_BACKUP;_Y;_-PURGE;_BL;$M=$(getenv,PURGENAME);_N;_setenv;CMDN;98;;IDCMD;3012;_-insert;$M=$(getenv,BLNAME);_X;$M=$(getenv,XFACTOR);_Y;$M=$(getenv,YFACTOR);_Z;$M=$(getenv,ZFACTOR);\\_EXPLODE;_L;_UCS;_R;VORNEX_UCS_BACKUP;_-PURGE;_BL;$M=$(getenv,PURGENAME);_N;)";
    const std::string wizard5 =
        R"(^C^C^P_UCS;_S;VORNEX_UCS_BACKUP;_Y;_-PURGE;_BL;$M=$(getenv,PURGENAME);_N;_-insert;$M=$(getenv,BLNAME);_X;$M=$(getenv,XFACTOR);_Y;$M=$(getenv,YFACTOR);_Z;$M=$(getenv,ZFACTOR);\\_EXPLODE;_L;_EXPLODE;_L;_UCS;_R;VORNEX_UCS_BACKUP;_-PURGE;_BL;$M=$(getenv,PURGENAME);_N;)";
    const std::string wizard3 =
        R"(^C^C^P_-PURGE;_BL;$M=$(getenv,PURGENAME);_N;_setenv;CMDN;99;;IDCMD;3117;_SELECT;_SI;_nea;\_POINT;_NON;@;_SELECT;_P;_L;_SI;_setenv;IDCMD;2150;)";
    const std::string wizard4 =
        R"(^C^C^P_-PURGE;_BL;$M=$(getenv,PURGENAME);_N;_setenv;CMDN;57;;IDCMD;3128;_SELECT;_SI;\_setenv;IDCMD;3078;_POINT;_nea;\_SELECT;_P;_L;;_setenv;IDCMD;2189;)";

    for (std::uint32_t n : {124u, 125u, 132u, 146u, 190u})
        run(n);
    // The wizard's items, with the insertion module's texts loaded.
    plat::reg::Key k;
    ASSERT_EQ(plat::reg::Key::create(plat::reg::Hive::CurrentUser,
                                     "Software\\Tessaro\\VORNEX LT\\Menu Wizard", plat::reg::keyAllAccess, k),
              plat::reg::errorSuccess);
    k.setString("MENUNAME", "Menu");
    plat::ResourceModule texts;
    const char* const items[] = {"Menu", "Vlozit", "Bod", "Dva body", "Rozlozit", "Opakovat"};
    for (unsigned id = 1; id <= 6; ++id) {
        std::string_view t = items[id - 1];
        texts.add("STRING", id,
                  std::vector<std::byte>(reinterpret_cast<const std::byte*>(t.data()),
                                         reinterpret_cast<const std::byte*>(t.data()) + t.size()));
    }
    fs::path file = root.path() / "TZB_INS.VXR";
    auto bytes = texts.serialize();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    plat::ResourceHandle h = plat::loadResourceModule(file);
    ASSERT_NE(h, nullptr);
    for (unsigned item : {2u, 6u, 5u, 3u, 4u}) {
        k.setString("ITEMNAME", items[item - 1]);
        run(145);
    }
    plat::freeResourceModule(h);

    EXPECT_EQ(cad.macros, (std::vector<std::string>{m124, m125, m132, "*" + m124, "*" + m132, wizard2,
                                                    "*" + wizard2, wizard5, wizard3, wizard4}));
}

TEST_F(Builtin, WizardItemRepeatedOrTheWizardAsked) {
    plat::reg::Key k;
    ASSERT_EQ(plat::reg::Key::create(plat::reg::Hive::CurrentUser,
                                     "Software\\Tessaro\\VORNEX LT\\Menu Wizard", plat::reg::keyAllAccess, k),
              plat::reg::errorSuccess);
    k.setString("MENUNAME", "Zařizovací předměty");
    k.setString("ITEMNAME", "Opakovat");
    // Without the insertion module's resource module: the wizard module, which is missing here.
    run(145);
    EXPECT_TRUE(cad.macros.empty());
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("MNWIZARD.DLL"), std::string::npos);

    // With it: item text 6 repeats the insertion macro.
    plat::ResourceModule texts;
    auto put = [&](unsigned id, std::string_view t) {
        texts.add("STRING", id,
                  std::vector<std::byte>(reinterpret_cast<const std::byte*>(t.data()),
                                         reinterpret_cast<const std::byte*>(t.data()) + t.size()));
    };
    put(1, "zařizovací předměty");
    put(2, "Vložit");
    put(3, "Bod");
    put(4, "Dva body");
    put(5, "Rozložit");
    put(6, "Opakovat");
    fs::path file = root.path() / "TZB_INS.VXR";
    auto bytes = texts.serialize();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    plat::ResourceHandle h = plat::loadResourceModule(file);
    ASSERT_NE(h, nullptr);
    run(145);
    ASSERT_EQ(cad.macros.size(), 1u);
    EXPECT_EQ(cad.macros[0].rfind("*^C^C^P_UCS;_S;VORNEX_UCS_BACKUP;", 0), 0u) << cad.macros[0];
    plat::freeResourceModule(h);
}

TEST_F(Builtin, InformationMessage) {
    run(128);
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, plat::text::cp1250ToUtf8("Informace"));
}

TEST_F(Builtin, HelpCommandsOpenTheirFiles) {
    // The help files of data/help beside "the program"; the launcher stand-in,
    // loaded already, records each request.
    plat::ModuleHandle launcher = plat::loadModule((vxtest::buildDir() / "bin/standins/vxhelp.dll").string());
    ASSERT_NE(launcher, nullptr) << plat::lastModuleError();
    std::string savedExe = exeDir;
    exeDir = (vxtest::sourceDir() / "data/help").string();
    for (std::uint32_t n : {131u, 176u, 200u, 5032u})
        run(n);
    exeDir = savedExe;
    std::ifstream in(root.path() / "help.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string help = (vxtest::sourceDir() / "data/help").string();
    EXPECT_EQ(lines, (std::vector<std::string>{help + "\\VORNEXLT.HLP|1|1|1", help + "\\VORNEXLT.HLP|1|112|1",
                                               help + "\\aktualizace.chm::/zdroje\\uvod.htm|0|0|1",
                                               help + "\\HELP\\tzb2d.chm::/zdroje\\uvod.htm|0|0|1"}));
}

} // namespace
