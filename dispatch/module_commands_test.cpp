// The module commands against the recording module of the tests (built as
// "ZOVOV.VRX" and "TZB_INS.VRX"), with the exchanges' CAD side and the
// command text recorded: what each row passes, what each result does to the
// output exchanges, the picked objects and the exchange files. In this order:
//   the recording CAD, the recording modules and the rows of the tests;
//   the fixture; the system's rows and configured lines;
//   result kinds, undo groups of the round trips, arguments and their
//     conventions, a row for every round-trip command, a missing module,
//     the dimension style, picked objects and points, one binding a number,
//     a missing export, the initialisation gate, the databases by number.
#include "dispatch/module_commands.h"

#include "dispatch/command_frame.h"
#include "dispatch/dispatcher.h"
#include "dispatch/module_list.h"
#include "dispatch/resource_library.h"
#include "dispatch/round_trip.h"
#include "dispatch/tzb_manager.h"
#include "dxf/cad_services.h"
#include "dxf/command_state.h"
#include "dxf/dxf_testing.h"
#include "dxf/exchange.h"
#include "dxf/exchange_testing.h"
#include "dxf/layer_keys.h"
#include "host/acad_env.h"
#include "host/config.h"
#include "host/db_store.h"
#include "host/host_lookup.h"
#include "host/process_state.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource_module.h"
#include "tests/support/companion_config.h"
#include "tests/support/temp_root.h"
#include "varnadb/tzb_database.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> inserted; // insert commands of the exchanges
std::vector<std::string> altSent;  // texts the exchanges send without waiting
// The command texts, as they reach the CAD's command line.
struct RecordingCad {
    std::string sent;
};
RecordingCad* recordingCad = nullptr;

// The records keep UTF-8; the literals of this program are CP1250.
std::string utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

using RecorderUseTableFn = void (*)(void**);

// Loaded once by path: the rows then find them by their bare names.
void loadRecorders() {
    static bool loaded = [] {
        for (const char* name : {"ZOVOV.vrx", "TZB_INS.vrx"}) {
            plat::ModuleHandle h =
                plat::loadModule((vxtest::buildDir() / "bin" / "testmodules" / name).string());
            EXPECT_NE(h, nullptr) << plat::lastModuleError();
            if (auto use = reinterpret_cast<RecorderUseTableFn>(plat::moduleSymbol(h, "RecorderUseTable")))
                use(GetExport2D());
        }
        return true;
    }();
    (void)loaded;
}

// A test row of the recording module at a number no row of the system uses.
ModuleCommandRow testRow(std::uint32_t first, std::uint32_t last, const char* exportName, ModuleInput input,
                         ModuleSessions sessions, ModuleArgs args, ModuleResult result, int undoSteps = 5) {
    ModuleCommandRow r;
    r.first = first;
    r.last = last;
    r.module = "ZOVOV.VRX";
    r.exportName = exportName;
    r.input = input;
    r.sessions = sessions;
    r.args = args;
    r.result = result;
    r.undoSteps = undoSteps;
    return r;
}

void registerTestRows() {
    static bool done = [] {
        registerModuleCommandRow(testRow(901, 901, "Zovov", ModuleInput::dxfIn, ModuleSessions::both,
                                         ModuleArgs::description, ModuleResult::commitOrDrop));
        registerModuleCommandRow(testRow(902, 903, "PickedPoint", ModuleInput::pickedPoint,
                                         ModuleSessions::text, ModuleArgs::pickedPoint,
                                         ModuleResult::commitOrUndo));
        registerModuleCommandRow(testRow(904, 904, "PickedPoint", ModuleInput::pickedPoint,
                                         ModuleSessions::text, ModuleArgs::pickedPoint,
                                         ModuleResult::commitOrUndo, 4));
        registerModuleCommandRow(testRow(911, 911, "Zovov", ModuleInput::pointAppended, ModuleSessions::both,
                                         ModuleArgs::description, ModuleResult::commitOrDrop));
        registerModuleCommandRow(testRow(912, 913, "ZovovLT", ModuleInput::pointAppended,
                                         ModuleSessions::both, ModuleArgs::descriptionAndSize,
                                         ModuleResult::commitOrDrop));
        ModuleCommandRow missingModule =
            testRow(920, 920, "Zovov", ModuleInput::pointAppended, ModuleSessions::both,
                    ModuleArgs::description, ModuleResult::commitOrDrop);
        missingModule.module = "CHYBI.VRX";
        registerModuleCommandRow(missingModule);
        registerModuleCommandRow(testRow(921, 921, "Chybi", ModuleInput::pointAppended, ModuleSessions::both,
                                         ModuleArgs::description, ModuleResult::commitOrDrop));
        // Configured rows calling the recording module's exports, and rows of a module that is not there.
        std::vector<ModuleCommandRow> listed;
        std::string error;
        EXPECT_TRUE(parseModuleCommandRows(
            "930 | ZOVOV.VRX | Zovov | dxfIn | both | owner,units,scale,colour,layer,dimStyle | "
            "commitOrDrop\n"
            "931 | ZOVOV.VRX | ZovovEdit | dxfIn | both | owner,units,scale,colour | commitOrDrop\n"
            "932-933 | ZOVOV.VRX | PickedPoint | pickedPoint | text | "
            "owner,point,units,truncatedScale,library,secondOfPair,int:0 | commitOrUndo\n"
            "934 | ZOVOV.VRX | ZovovLT | pointAppended | both | "
            "owner,units,envReal:VXSCALE,colour,layer,dimStyle,sizeClass | commitOrDrop\n"
            "940 | ZOVOV.VRX | Zovov | dxfIn | both | owner | positive\n"
            "941 | ZOVOV.VRX | Zovov | dxfIn | both | owner | positive | undoSteps=2\n"
            "942 | ZOVOV.VRX | Zovov | dxfIn | both | owner | positive | moduleEndsExchange\n"
            "943 | ZOVOV.VRX | Zovov | dxfIn | both | owner | handedOn\n"
            "944 | ZOVOV.VRX | Zovov | dxfIn | both | owner | alwaysCommit | redraw\n"
            "950 | CHYBI.VRX | Zovov | dxfIn | both | owner | commitOrDrop\n"
            "952 | CHYBI.VRX | Zovov | pickedPoint | text | owner | commitOrUndo\n"
            "953 | CHYBI.VRX | Zovov | dxfIn | both | owner | positive | undoSteps=4\n"
            "954 | CHYBI.VRX | Zovov | dxfIn | both | owner | handedOn | wait=closed\n"
            "955 | CHYBI.VRX | Zovov | dxfIn | text | owner | alwaysCommit\n"
            "956 | ZOVOV.VRX | Chybi | dxfIn | none | owner | none\n",
            listed, error))
            << error;
        for (const ModuleCommandRow& r : listed)
            registerModuleCommandRow(r);
        return true;
    }();
    (void)done;
}

const char* const kWork = "C:\\Work";

// What a case left in the output exchanges, forgotten before the next one.
void forgetOutput() {
    binaryOutDb.reset();
    textOutDb.reset();
    entmakeWorker = nullptr;
    binaryOutputMade = textOutputMade = 0;
}

class ModuleCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        deleteConfig();
        theConfig = new ini_config(vxtest::writeCompanionConfig(root.path() / "bin").string());
        acadEnvKeyPath = std::string(vxtest::testAcadKey) + "\\FixedProfile\\General";
        plat::reg::Key k;
        ASSERT_EQ(
            plat::reg::Key::create(plat::reg::Hive::CurrentUser, acadEnvKeyPath, plat::reg::keyAllAccess, k),
            plat::reg::errorSuccess);
        savedRes = resourceLibraryHandle;
        resourceLibraryHandle = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
        savedCurrent = plat::setCurrentResourceModule(resourceLibraryHandle);
        recordingCad = &cad;
        setCommandTextSender([](const char* text) { recordingCad->sent += text; });
        ASSERT_TRUE(plat::fs::createDirectories(kWork));
        savedWork = workFolder;
        workFolder = kWork;
        inserted.clear();
        altSent.clear();
        dxftest::cadVars = dxftest::defaultCadVars;
        DxfCadServices host;
        host.workFolder = [] { return std::string(kWork); };
        host.getVar = dxftest::getCadVar;
        host.getVarText = dxftest::getCadVarText;
        host.sendCommand = [](const char* text) -> int {
            inserted.emplace_back(text);
            return resultOk;
        };
        host.altSend = [](const char* text) { altSent.emplace_back(text); };
        host.busyHandshake = [] { return 1; };
        host.release = [] { return 2013; };
        host.insertsUnitless = [] { return false; };
        setCadServices(host);
        log = root.path() / "recorder.log";
        setenv("VX_RECORDER_LOG", log.c_str(), 1);
        unsetenv("VX_RECORDER_ANSWER");
        unsetenv("VX_RECORDER_MAKE");
        loadRecorders();
        registerTestRows();
        savedOwner = acadMainWindow;
        acadMainWindow = 4660;
        commandUndoOpen = false;
        drawingInitStamp = initStamp;
        drawingUnits = 1000;
        drawingScale = 50;
        currentLayerName = "Texty";
        currentColourName = "BYLAYER";
    }
    void TearDown() override {
        dxftest::resetExchanges();
        setCommandTextSender(nullptr);
        recordingCad = nullptr;
        acadMainWindow = savedOwner;
        workFolder = savedWork;
        resourceLibraryHandle = savedRes;
        plat::setCurrentResourceModule(savedCurrent);
        acadEnvKeyPath.clear();
        unsetenv("VX_RECORDER_LOG");
        unsetenv("VX_RECORDER_ANSWER");
        unsetenv("VX_RECORDER_MAKE");
        deleteConfig();
    }

    static void writeWork(const char* name, const dxftest::Pairs& pairs) {
        std::ofstream(plat::fs::resolve(std::string(kWork) + "\\" + name)) << dxftest::dxfFrom(pairs);
    }
    static bool exists(const char* name) { return plat::fs::exists(std::string(kWork) + "\\" + name); }
    // The picked objects: a LINE and a TEXT of a drawing whose dimension style is VORNEX$2.
    static void pickedObjects(bool withDimStyle = true) {
        dxftest::Pairs p = {{0, "SECTION"}, {2, "HEADER"}};
        if (withDimStyle)
            p.insert(p.end(), {{9, "$DIMSTYLE"}, {2, "VORNEX$2"}});
        p.insert(p.end(), {{0, "ENDSEC"}});
        if (withDimStyle)
            p.insert(p.end(), {{0, "SECTION"},
                               {2, "TABLES"},
                               {0, "TABLE"},
                               {2, "DIMSTYLE"},
                               {0, "DIMSTYLE"},
                               {2, "VORNEX$2"},
                               {70, "0"},
                               {0, "ENDTAB"},
                               {0, "ENDSEC"}});
        p.insert(p.end(), {{0, "SECTION"},
                           {2, "ENTITIES"},
                           {0, "LINE"},
                           {8, "Steny"},
                           {10, "0"},
                           {20, "0"},
                           {30, "0"},
                           {11, "5"},
                           {21, "5"},
                           {31, "0"},
                           {0, "TEXT"},
                           {8, "Texty"},
                           {10, "1"},
                           {20, "1"},
                           {30, "0"},
                           {40, "2.5"},
                           {1, "Popis"},
                           {0, "ENDSEC"},
                           {0, "EOF"}});
        writeWork(dxfInFileName, p);
    }
    // POINT.DXF: the picked point(s), or none.
    static void pickedPoints(std::vector<std::string> points) {
        dxftest::Pairs p = {{0, "SECTION"}, {2, "ENTITIES"}};
        for (const std::string& xy : points) {
            auto comma = xy.find(',');
            p.insert(
                p.end(),
                {{0, "POINT"}, {8, "0"}, {10, xy.substr(0, comma)}, {20, xy.substr(comma + 1)}, {30, "0"}});
        }
        p.insert(p.end(), {{0, "ENDSEC"}, {0, "EOF"}});
        writeWork(pointFileName, p);
    }
    static void run(std::uint32_t number, bool undoOpen = false) {
        const ModuleCommandRow* row = findModuleCommandRow(number);
        ASSERT_NE(row, nullptr) << number;
        CommandContext context{number, undoOpen, nullptr, std::nullopt};
        runModuleCommand(*row, context);
    }
    std::vector<std::string> logLines() {
        std::vector<std::string> out;
        std::ifstream in(log);
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    // The types and layers of a written output file's entities ("LINE Steny").
    static std::vector<std::string> written(const char* name) {
        dxfDBase db;
        std::vector<std::string> out;
        if (readDxf(&db, plat::fs::resolve(std::string(kWork) + "\\" + name).c_str()) != 0)
            return {"unreadable"};
        sectionDxf* ents = db.section("ENTITIES", false);
        for (int64_t i = 0; ents && i < ents->count(); ++i) {
            const char* layer = groupText(ents->recordAt(i), 8);
            out.push_back(std::string(recordType(ents->recordAt(i))) + " " + (layer ? layer : "?"));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Which output files the CAD was asked to insert, in order.
    static std::string insertedFiles() {
        std::string out;
        for (const std::string& c : inserted) {
            if (c.find(dxfOutTextFileName) != std::string::npos)
                out += "T";
            if (c.find(dxfOutBinFileName) != std::string::npos)
                out += "B";
        }
        return out;
    }

    vxtest::TempRuntimeRoot root;
    RecordingCad cad;
    fs::path log;
    std::string savedWork;
    plat::HWND savedOwner = 0;
    plat::ResourceHandle savedRes = nullptr, savedCurrent = nullptr;
};

TEST(ModuleCommandRows, TheSystemsRows) {
    struct Row {
        std::uint32_t number;
        const char *module, *exportName;
        ModuleInput input;
        ModuleSessions sessions;
        ModuleArgs args;
        ModuleResult result;
        bool gate;
    } rows[] = {
        {95, "ZOVOV.VRX", "Zovov", ModuleInput::pointAppended, ModuleSessions::both, ModuleArgs::description,
         ModuleResult::commitOrDrop, true},
        {96, "ZOVOV.VRX", "ZovovEdit", ModuleInput::pointAppended, ModuleSessions::both, ModuleArgs::colour,
         ModuleResult::commitOrDrop, true},
        {97, "ZOVOV.VRX", "ZovovOdkaz", ModuleInput::pointAppended, ModuleSessions::both,
         ModuleArgs::description, ModuleResult::commitOrDrop, true},
        {105, "ZOVOV.VRX", "ZovovOdkazLT", ModuleInput::pointAppended, ModuleSessions::both,
         ModuleArgs::descriptionAndSize, ModuleResult::commitOrDrop, true},
        {107, "ZOVOV.VRX", "ZovovOdkazLT", ModuleInput::pointAppended, ModuleSessions::both,
         ModuleArgs::descriptionAndSize, ModuleResult::commitOrDrop, true},
        {108, "ZOVOV.VRX", "ZovovLT", ModuleInput::pointAppended, ModuleSessions::both,
         ModuleArgs::descriptionAndSize, ModuleResult::commitOrDrop, true},
        {110, "ZOVOV.VRX", "ZovovLT", ModuleInput::pointAppended, ModuleSessions::both,
         ModuleArgs::descriptionAndSize, ModuleResult::commitOrDrop, true},
        {1001, "TZB_INS.VRX", "Insert", ModuleInput::none, ModuleSessions::none, ModuleArgs::insertion,
         ModuleResult::none, false},
        {4001, "TZB_INS.VRX", "Insert", ModuleInput::none, ModuleSessions::none, ModuleArgs::insertion,
         ModuleResult::none, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.number);
        const ModuleCommandRow* row = findModuleCommandRow(r.number);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->module, r.module);
        EXPECT_STREQ(row->exportName, r.exportName);
        EXPECT_EQ(row->input, r.input);
        EXPECT_EQ(row->sessions, r.sessions);
        EXPECT_EQ(row->args, r.args);
        EXPECT_EQ(row->result, r.result);
        EXPECT_EQ(row->initialisationGate, r.gate);
        EXPECT_TRUE(row->endPhaseOneUndo);
        EXPECT_FALSE(row->autosaveFirst);
    }
    // The description rows count -1 (no dialog) as a failure.
    EXPECT_TRUE(findModuleCommandRow(95)->onlyPositiveSucceeds);
    // Numbers of sibling modules have no row of the system's own: their rows are configured.
    for (std::uint32_t n : {94u, 98u, 104u, 111u, 1002u, 3005u, 5001u, 5007u})
        for (const ModuleCommandRow& r : moduleCommandRows())
            EXPECT_FALSE(n >= r.first && n <= r.last) << n;
}

// The configured rows: what a line may say, and what is refused whole.
TEST(ModuleCommandRows, ConfiguredLines) {
    std::vector<ModuleCommandRow> rows;
    std::string error;
    ASSERT_TRUE(parseModuleCommandRows(
        "# comment\n\n"
        " 40-42 | A.VRX | Jedna, Dva,Tri | dxfIn | both | owner,units,scale,envReal:DIMTXT,int:7 | positive "
        "| undoSteps=2 wait=closed\r\n"
        "50 | B.VRX | Ctyri | pointAppended | text | owner,real:2.5,envText:ADC | alwaysCommit | redraw "
        "slOnly=AUX.DLL\n"
        "60-61 | C.VRX | Pet | none | none | | handedOn\n",
        rows, error))
        << error;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(std::string(rows[1].exportName), "Dva"); // one export each
    EXPECT_EQ(rows[1].first, 41u);
    EXPECT_EQ(rows[1].last, 41u);
    EXPECT_EQ(rows[0].argList.size(), 5u);
    EXPECT_EQ(rows[0].argList[3].kind, ModuleArg::envReal);
    EXPECT_EQ(rows[0].argList[3].name, "DIMTXT");
    EXPECT_EQ(rows[0].argList[4].value, 7);
    EXPECT_EQ(rows[0].result, ModuleResult::positive);
    EXPECT_EQ(rows[0].undoSteps, 2);
    EXPECT_EQ(rows[0].wait, ModuleWait::closedAfterSessions);
    EXPECT_EQ(rows[3].input, ModuleInput::pointAppended);
    EXPECT_TRUE(rows[3].redraw);
    EXPECT_EQ(std::string(rows[3].slOnlyModule), "AUX.DLL");
    EXPECT_EQ(rows[4].first, 60u);
    EXPECT_EQ(rows[4].last, 61u);
    EXPECT_TRUE(rows[4].argList.empty());

    for (const char* bad : {
             "1 | A.VRX | E | dxfIn | text | owner",                    // no result
             "1 | A.VRX | E | dxfIn | text | owner | drop",             // unknown result
             "1 | A.VRX | E | file | text | owner | positive",          // unknown input
             "1-x | A.VRX | E | dxfIn | text | owner | positive",       // a number that is none
             "5-3 | A.VRX | E | dxfIn | text | owner | positive",       // a run backwards
             "1-3 | A.VRX | E,F | dxfIn | text | owner | positive",     // two exports for three numbers
             "1 | | E | dxfIn | text | owner | positive",               // no module
             "1 | A.VRX | E | dxfIn | text | owner,size | positive",    // unknown argument
             "1 | A.VRX | E | dxfIn | text | owner,envInt: | positive", // a value without a name
             "1 | A.VRX | E | dxfIn | text | int:x | positive",         // a number that is none
             "1 | A.VRX | E | dxfIn | text | owner | positive | fast",  // unknown extra
             "1 | A.VRX | E | dxfIn | text | "
             "owner,owner,owner,owner,owner,owner,owner,owner,owner,owner,owner "
             "| positive", // eleven integers
         }) {
        std::vector<ModuleCommandRow> out;
        EXPECT_FALSE(parseModuleCommandRows(
            std::string("2 | A.VRX | E | dxfIn | text | owner | positive\n") + bad, out, error))
            << bad;
        EXPECT_EQ(error, bad);
        EXPECT_EQ(out.size(), 1u); // what came before stays
    }
}

// Each result kind: what goes to the CAD, what is inserted and which exchange files stay.
TEST_F(ModuleCommands, ResultKinds) {
    struct Case {
        const char* name;
        std::uint32_t number;
        const char* answer;
        const char* make;
        std::string sent;  // ext_send texts
        const char* files; // inserted output files, in order
        bool givenBack;    // DXFOUTB.DXF holds the picked objects (not the points phase 1 made)
        bool filesStay;    // DXFIN.DXF and POINT.DXF
        bool idcmdDone;    // "_SETENV\nIDCMD\n2001\n" sent
    } cases[] = {
        {"description drawn", 95, "1", "both", "_UNDO\n_END\n", "TB", false, true, true},
        {"description cancelled", 95, "0", "both", "_UNDO\n_END\n", "", false, false, false},
        {"description dialog failed", 95, "-1", "both", "_UNDO\n_END\n", "", false, false, false},
        {"edit refused", 96, "0", "", "_UNDO\n_END\n", "", false, false, false},
        {"edit done", 96, "1", "binary", "_UNDO\n_END\n", "B", false, true, true},
        {"leader of size 2 drawn", 106, "1", "text", "_UNDO\n_END\n", "T", false, true, true},
        {"leader cancelled", 97, "0", "text", "_UNDO\n_END\n", "", false, false, false},
        {"drop row drawn", 901, "1", "both", "_UNDO\n_END\n", "TB", false, true, true},
        {"drop row, nothing", 901, "0", "both", "_UNDO\n_END\n", "", false, false, false},
        {"undo row drawn", 902, "1", "text", "_UNDO\n_END\n", "T", false, true, true},
        {"undo row, nothing", 902, "0", "text", "_UNDO\n_END\n_u\n_u\n_u\n_u\n_u\n_PICKADD\n1\n", "", false,
         false, false},
        {"single undo row, nothing", 904, "0", "", "_UNDO\n_END\n_u\n_u\n_u\n_u\n_PICKADD\n1\n", "", false,
         false, false},
        // The configured rows' kinds: above zero or not, handed on as the
        // exchanges' mode, committed whatever the module answered.
        {"positive drawn", 940, "1", "both", "_UNDO\n_END\n", "TB", false, true, true},
        {"positive, -1", 940, "-1", "both", "_UNDO\n_END\n", "", false, false, false},
        {"positive, 0, its undo steps", 941, "0", "both", "_UNDO\n_END\n_u\n_u\n", "", false, false, false},
        {"handed on 1", 943, "1", "both", "_UNDO\n_END\n", "TB", false, true, true},
        {"handed on 0", 943, "0", "both", "_UNDO\n_END\n", "B", true, true, true},
        {"always commit", 944, "0", "both", "_UNDO\n_END\n_REDRAW\n", "TB", false, true, true},
        // Last: the exchanges stay open for the module to end.
        {"positive, the module ended the exchange", 942, "1", "both", "_UNDO\n_END\n", "", false, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pickedObjects();
        pickedPoints({"3,4"});
        setenv("VX_RECORDER_ANSWER", c.answer, 1);
        setenv("VX_RECORDER_MAKE", c.make, 1);
        cad.sent.clear();
        inserted.clear();
        altSent.clear();
        fs::remove(plat::fs::resolve(std::string(kWork) + "\\DXFOUTB.DXF"));
        run(c.number);
        EXPECT_EQ(cad.sent, c.sent);
        EXPECT_EQ(insertedFiles(), c.files);
        if (c.givenBack) {
            EXPECT_EQ(written(dxfOutBinFileName), (std::vector<std::string>{"LINE Steny", "TEXT Texty"}));
        } else if (std::string(c.files).find('B') != std::string::npos) {
            EXPECT_EQ(written(dxfOutBinFileName), std::vector<std::string>{"LINE REC_B"});
        }
        if (std::string(c.files).find('T') != std::string::npos) {
            EXPECT_EQ(written(dxfOutTextFileName), std::vector<std::string>{"LINE REC_T"});
        }
        EXPECT_EQ(exists(dxfInFileName), c.filesStay);
        EXPECT_EQ(exists(pointFileName), c.filesStay);
        EXPECT_EQ(std::count(altSent.begin(), altSent.end(), "_SETENV\nIDCMD\n2001\n") > 0, c.idcmdDone);
    }
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

// A handed-on result below 1 gives the picked objects back only where phase
// 1 erased them; where it only exported them a give-back would copy them.
TEST_F(ModuleCommands, AHandedOnGiveBackInsertsOnlyWhatPhaseOneErased) {
    struct Case {
        unsigned roundTrip;
        const char* answer;
        const char* files;
        bool givenBack;
    } cases[] = {
        {2002, "0", "B", true},   // A: exported and erased
        {2104, "0", "", false},   // H: exported only
        {2016, "-1", "", false},  // E: exported only
        {2104, "1", "TB", false}, // drawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.roundTrip) + " " + c.answer);
        pickedObjects();
        pickedPoints({"3,4"});
        setenv("VX_RECORDER_ANSWER", c.answer, 1);
        setenv("VX_RECORDER_MAKE", "both", 1);
        inserted.clear();
        fs::remove(plat::fs::resolve(std::string(kWork) + "\\DXFOUTB.DXF"));
        const ModuleCommandRow* row = findModuleCommandRow(943);
        ASSERT_NE(row, nullptr);
        CommandContext context{943, false, nullptr, findRoundTrip(c.roundTrip)};
        runModuleCommand(*row, context);
        EXPECT_EQ(insertedFiles(), c.files);
        if (c.givenBack)
            EXPECT_EQ(written(dxfOutBinFileName), (std::vector<std::string>{"LINE Steny", "TEXT Texty"}));
        EXPECT_FALSE(context.roundTrip);
        forgetOutput();
    }
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

// The undo groups a sequence of command texts leaves open, counted as the
// stand-in CAD counts them: BEGIN opens one inside another, END closes the
// innermost, U closes them all.
int openUndoGroupsAfter(const std::string& texts) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : texts + "\n") {
        if (ch == '\n' || ch == ' ') {
            while (!word.empty() && (word[0] == '_' || word[0] == '.'))
                word.erase(0, 1);
            for (char& k : word)
                k = static_cast<char>(std::toupper(static_cast<unsigned char>(k)));
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    int depth = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "U")
            depth = 0;
        else if (words[i] == "UNDO" && i + 1 < words.size() &&
                 (words[i + 1] == "BEGIN" || words[i + 1] == "BE"))
            ++depth;
        else if (words[i] == "UNDO" && i + 1 < words.size() && (words[i + 1] == "END" || words[i + 1] == "E"))
            depth = std::max(0, depth - 1);
    }
    return depth;
}

// Every description round trip, whatever its phase 2 comes to (drawn,
// cancelled, the dialog failed, the module missing): phase 1's two groups
// (its script begins one again for POINT.DXF) and the inserts' own groups
// are all closed, so the user's next U takes back only the user's own step.
TEST_F(ModuleCommands, DescriptionRoundTripsLeaveNoUndoGroupOpen) {
    const std::pair<unsigned, std::uint32_t> roundTrips[] = {{2109, 95},  {2110, 96},  {2114, 97},
                                                             {2218, 105}, {2219, 106}, {2220, 107},
                                                             {2221, 108}, {2222, 109}, {2223, 110}};
    for (auto [roundTrip, number] : roundTrips)
        for (const char* answer : {"1", "0", "-1", "missing"}) {
            SCOPED_TRACE(std::to_string(roundTrip) + " answers " + answer);
            pickedObjects();
            pickedPoints({"3,4"});
            setenv("VX_RECORDER_ANSWER", answer, 1);
            setenv("VX_RECORDER_MAKE", "both", 1);
            cad.sent.clear();
            inserted.clear();
            // Both parts of phase 1: the export, then the picked texts' explosion.
            const PickedTextsSteps steps = pickedTextsSteps(findRoundTrip(roundTrip)->phase2Number, kWork,
                                                            {"_-INSERT *C:/T/DXFTXT1.DXF\n0,0,0   "}, "G");
            const std::string phaseOne = *buildRoundTripScript(roundTrip, kWork) + steps.group +
                                         steps.gather + steps.explode + steps.restore + steps.foot;
            EXPECT_EQ(openUndoGroupsAfter(phaseOne), 2);
            ModuleCommandRow row = *findModuleCommandRow(number);
            std::uint32_t running = number;
            if (std::string(answer) == "missing") {
                row.module = "CHYBI.VRX";
                running += 90000; // a number whose export was never bound
            }
            CommandContext context{running, false, nullptr, findRoundTrip(roundTrip)};
            runModuleCommand(row, context);
            std::string after = phaseOne + cad.sent;
            for (const std::string& text : inserted)
                after += text;
            EXPECT_EQ(openUndoGroupsAfter(after), 0) << cad.sent;
            EXPECT_FALSE(context.roundTrip); // settled
            forgetOutput();
        }
}

namespace {

const char* unreadableFile = nullptr; // the output file the CAD cannot read

// The CAD's next handle moves by what an insert brings in, unless it is the unreadable file.
int insertMovingTheSeed(const char* text) {
    inserted.emplace_back(text);
    std::string& seed = dxftest::cadVars["HANDSEED"];
    if (std::string(text).find("_-INSERT ") != std::string::npos &&
        !(unreadableFile && std::string(text).find(unreadableFile) != std::string::npos))
        seed = std::to_string(std::stoul(seed) + 3);
    return resultOk;
}

} // namespace

// The module made a LINE through each exchange and answered success, but an
// output file cannot be written (a folder holds its name), or the CAD could
// not read it (its handle seed did not move): nothing of the command stays
// in the drawing and one message says what happened. Every undo group the
// exchanges sent is undone (one a file, a failed insert's own too); after a
// description round trip nothing more: its phase 1 erased nothing, and the
// message says the picked objects are as they were. A cancelled round trip
// needs no output file: nothing is undone and nothing is told, whatever file
// is blocked.
// Inside the frame's own undo group an undo would take more than the insert:
// the message then says that part went in. A file written but not inserted
// is named as such; a file not written as well is told as not written.
TEST_F(ModuleCommands, AnOutputThatCannotBeWrittenOrInsertedLeavesNothingOfTheCommand) {
    const std::string nothing = utf8(u8"Výkres se nepodařilo zapsat; objekty nebyly vloženy.");
    const std::string objectsBack = utf8(u8" Vybrané objekty jsou ve výkresu, jak byly před příkazem.");
    const std::string back = nothing + objectsBack;
    const std::string part = utf8(
        u8"Část výkresu se nepodařilo zapsat; vložena byla jen ta část objektů, kterou se zapsat podařilo.");
    auto notInserted = [](const char* name, const char8_t* rest) {
        return utf8(u8"Program CAD nevložil do výkresu výměnný soubor C:/Work/") + name + utf8(rest);
    };
    const char8_t* const nothingInserted = u8"; objekty nebyly vloženy.";
    const std::string textNotInserted = notInserted(dxfOutTextFileName, nothingInserted);
    const std::string binaryNotInserted = notInserted(dxfOutBinFileName, nothingInserted);
    // Before the call the frame closes phase 1's groups (one where there was no round trip). The two
    // outputs' inserts are one group: one U takes both.
    const std::string groups = "_UNDO\n_END\n_UNDO\n_END\n", group = "_UNDO\n_END\n";
    struct Case {
        const char* name;
        std::uint32_t number;
        unsigned roundTrip; // 0: none
        const char* answer;
        std::vector<const char*> blocked;
        bool undoOpen;
        const char* insertedFiles;
        std::string sent;
        std::string message;
        const char* unreadable = nullptr; // written, but the CAD cannot read it
        const char* make = "both";        // what the module makes (VX_RECORDER_MAKE)
    } cases[] = {
        {"both blocked", 901, 0, "1", {dxfOutTextFileName, dxfOutBinFileName}, false, "", group, nothing},
        {"text blocked", 901, 0, "1", {dxfOutTextFileName}, false, "B", group + "_u\n", nothing},
        {"binary blocked", 901, 0, "1", {dxfOutBinFileName}, false, "T", group + "_u\n", nothing},
        {"binary blocked in the frame's group", 901, 0, "1", {dxfOutBinFileName}, true, "T", "", part},
        {"round trip, both blocked",
         95,
         2109,
         "1",
         {dxfOutTextFileName, dxfOutBinFileName},
         false,
         "",
         groups,
         back},
        {"round trip, text blocked", 95, 2109, "1", {dxfOutTextFileName}, false, "B", groups + "_u\n", back},
        {"round trip, binary blocked", 95, 2109, "1", {dxfOutBinFileName}, false, "T", groups + "_u\n", back},
        {"round trip cancelled, the binary output blocked",
         95,
         2109,
         "0",
         {dxfOutBinFileName},
         false,
         "",
         groups,
         ""},
        {"text unreadable",
         901,
         0,
         "1",
         {},
         false,
         "TB",
         group + "_u\n",
         textNotInserted,
         dxfOutTextFileName},
        {"binary unreadable",
         901,
         0,
         "1",
         {},
         false,
         "TB",
         group + "_u\n",
         binaryNotInserted,
         dxfOutBinFileName},
        {"binary unreadable in the frame's group",
         901,
         0,
         "1",
         {},
         true,
         "TB",
         "",
         notInserted(dxfOutBinFileName, u8"; vloženy byly jen objekty ostatních výměnných souborů."),
         dxfOutBinFileName},
        {"text blocked, binary unreadable",
         901,
         0,
         "1",
         {dxfOutTextFileName},
         false,
         "B",
         group + "_u\n",
         nothing,
         dxfOutBinFileName},
        {"round trip, text unreadable",
         95,
         2109,
         "1",
         {},
         false,
         "TB",
         groups + "_u\n",
         textNotInserted + objectsBack,
         dxfOutTextFileName},
        {"round trip, binary unreadable",
         95,
         2109,
         "1",
         {},
         false,
         "TB",
         groups + "_u\n",
         binaryNotInserted + objectsBack,
         dxfOutBinFileName},
        // The module inserts on its own (an edit gives back what it keeps) and then fails:
        // its insert's group goes, whether the CAD could read the file or not.
        {"round trip, the module's own insert, then 0",
         95,
         2109,
         "0",
         {},
         false,
         "B",
         groups + "_u\n",
         "",
         nullptr,
         "committed-binary"},
        {"round trip, the module's own insert unreadable, then 0",
         95,
         2109,
         "0",
         {},
         false,
         "B",
         groups + "_u\n",
         "",
         dxfOutBinFileName,
         "committed-binary"},
    };
    DxfCadServices host = cadServiceTable();
    host.sendCommand = insertMovingTheSeed;
    setCadServices(host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pickedObjects();
        pickedPoints({"3,4"});
        for (const char* name : c.blocked) {
            const fs::path at = plat::fs::resolve(std::string(kWork) + "\\" + name);
            fs::remove(at); // an earlier case's file
            ASSERT_TRUE(fs::create_directories(at / "x"));
        }
        dxftest::cadVars["HANDSEED"] = "100";
        unreadableFile = c.unreadable;
        setenv("VX_RECORDER_ANSWER", c.answer, 1);
        setenv("VX_RECORDER_MAKE", c.make, 1);
        cad.sent.clear();
        inserted.clear();
        commandUndoOpen = c.undoOpen;
        const std::size_t boxesBefore = plat::readMessageBoxRecords().size();
        CommandContext context{c.number, c.undoOpen, nullptr,
                               c.roundTrip ? findRoundTrip(c.roundTrip) : std::nullopt};
        runModuleCommand(*findModuleCommandRow(c.number), context);
        EXPECT_EQ(insertedFiles(), c.insertedFiles);
        EXPECT_EQ(cad.sent, c.sent);
        auto boxes = plat::readMessageBoxRecords();
        ASSERT_EQ(boxes.size(), boxesBefore + (c.message.empty() ? 0 : 1));
        if (!c.message.empty()) {
            EXPECT_EQ(boxes.back().text, c.message);
        }
        EXPECT_FALSE(context.roundTrip);
        for (const char* name : c.blocked)
            fs::remove_all(plat::fs::resolve(std::string(kWork) + "\\" + name));
        commandUndoOpen = false;
        forgetOutput();
    }
    unreadableFile = nullptr;
}

// What each convention passes: the drawing's values, the colour number, the
// layer buffer (which the size-class exports overwrite for later commands),
// the picked drawing's dimension style, the size class, the picked point.
TEST_F(ModuleCommands, Arguments) {
    WriteAcadEnvStr("OTVORY_LIBRARY", "C:\\Otvory\\");
    struct Case {
        const char* name;
        std::uint32_t number;
        const char* colour;
        bool dimStyle;
        bool undoOpen;
        std::string line;  // the recorder's line
        const char* layer; // currentLayerName afterwards
        const char* sent;
    } cases[] = {
        {"description", 95, "BYLAYER", true, false,
         "Zovov owner=4660 units=1000 scale=50.9 colour=256 layer=Texty dimstyle=VORNEX$2", "Texty",
         "_UNDO\n_END\n"},
        {"no dimension style (Standard), by block", 97, "BYBLOCK", false, false,
         "ZovovOdkaz owner=4660 units=1000 scale=50.9 colour=0 layer=Texty dimstyle=Standard", "Texty",
         "_UNDO\n_END\n"},
        {"colour, undo group of a registry command open", 96, "3", true, true,
         "ZovovEdit owner=4660 units=1000 scale=50.9 colour=3", "Texty", ""},
        {"size class 2", 106, "BYLAYER", true, false,
         "ZovovOdkazLT owner=4660 units=1000 scale=50.9 colour=256 layer=Texty dimstyle=VORNEX$2 size=2",
         "REC_2", "_UNDO\n_END\n"},
        {"size class 3", 110, "7", true, false,
         "ZovovLT owner=4660 units=1000 scale=50.9 colour=7 layer=Texty dimstyle=VORNEX$2 size=3", "REC_3",
         "_UNDO\n_END\n"},
        {"first of a picked-point pair", 902, "BYLAYER", true, false,
         "PickedPoint owner=4660 point=3,4,0 units=1000 scale=50 library=C:\\Otvory\\ second=0 last=0",
         "Texty", "_UNDO\n_END\n"},
        {"second of the pair", 903, "BYLAYER", true, false,
         "PickedPoint owner=4660 point=3,4,0 units=1000 scale=50 library=C:\\Otvory\\ second=1 last=0",
         "Texty", "_UNDO\n_END\n"},
        {"single picked-point row", 904, "BYLAYER", true, false,
         "PickedPoint owner=4660 point=3,4,0 units=1000 scale=50 library=C:\\Otvory\\ second=1 last=1",
         "Texty", "_UNDO\n_END\n"},
    };
    drawingScale = 50.9; // truncated where a row takes an int
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pickedObjects(c.dimStyle);
        pickedPoints({"9,9", "3,4"}); // the last one counts
        fs::remove(log);
        cad.sent.clear();
        currentLayerName = "Texty";
        currentColourName = c.colour;
        run(c.number, c.undoOpen);
        auto lines = logLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].substr(0, lines[0].find(" picked=")), c.line);
        EXPECT_EQ(currentLayerName, c.layer);
        EXPECT_EQ(cad.sent, c.sent);
    }
}

// The configured rows pass their arguments as the system's conventions do,
// integers and reals in any order, environment values read at the call.
TEST_F(ModuleCommands, ListedArgumentsReachTheExportsAsTheConventionsDo) {
    WriteAcadEnvStr("OTVORY_LIBRARY", "C:\\Otvory\\");
    WriteAcadEnvStr("VXSCALE", "12.5");
    drawingScale = 50.9;
    const std::pair<std::uint32_t, std::string> cases[] = {
        {930, "Zovov owner=4660 units=1000 scale=50.9 colour=256 layer=Texty dimstyle=VORNEX$2"},
        {931, "ZovovEdit owner=4660 units=1000 scale=50.9 colour=256"},
        {932, "PickedPoint owner=4660 point=3,4,0 units=1000 scale=50 library=C:\\Otvory\\ second=0 last=0"},
        {933, "PickedPoint owner=4660 point=3,4,0 units=1000 scale=50 library=C:\\Otvory\\ second=1 last=0"},
        {934, "ZovovLT owner=4660 units=1000 scale=12.5 colour=256 layer=Texty dimstyle=VORNEX$2 size=1"},
    };
    for (const auto& [number, line] : cases) {
        SCOPED_TRACE(number);
        pickedObjects();
        pickedPoints({"9,9", "3,4"});
        fs::remove(log);
        currentLayerName = "Texty";
        run(number);
        auto lines = logLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].substr(0, lines[0].find(" picked=")), line);
    }
}

// Every round trip leads to a command with a body: the system's own rows and
// commands, or a configured row of a sibling module.
TEST_F(ModuleCommands, EveryRoundTripsCommandHasARow) {
    std::vector<std::uint32_t> without;
    int commands = 0;
    for (unsigned n = 2002; n <= 2359; ++n) {
        std::optional<RoundTripRow> rt = findRoundTrip(n);
        if (!rt)
            continue;
        const std::uint32_t command = classifyIdCmd(rt->phase2Number).commandNumber;
        ++commands;
        if (command != 5007 && !findModuleCommandRow(command)) // 5007: the manager link's own body
            without.push_back(command);
    }
    EXPECT_EQ(commands, 213);
    EXPECT_EQ(without, std::vector<std::uint32_t>{});
}

// A module that is not there, whatever its row's result kind: the messages,
// and one undo takes phase 1 back whole (its objects come back as they were),
// after its groups are closed; the exchange files go. A round trip that
// erased nothing only has its group closed.
TEST_F(ModuleCommands, MissingModuleGivesBackWhatPhaseOneErased) {
    struct Case {
        unsigned roundTrip;
        std::uint32_t number;
        std::string sent;
    } cases[] = {
        {2002, 950, "_UNDO\n_END\n_u\n"},              // A, commit or drop
        {2002, 952, "_UNDO\n_END\n_u\n"},              // commit or undo
        {2002, 953, "_UNDO\n_END\n_u\n"},              // positive with undo steps
        {2002, 954, "_UNDO\n_END\n_u\n"},              // handed on, a wait window
        {2002, 955, "_UNDO\n_END\n_u\n"},              // always commit
        {2002, 956, "_UNDO\n_END\n_u\n"},              // an export that is missing, no result
        {2003, 950, "_UNDO\n_END\n_UNDO\n_END\n_u\n"}, // B: a second group for POINT.DXF
        {2336, 950, "_UNDO\n_END\n_UNDO\n_END\n_u\n"}, // L
        {2016, 950, "_UNDO\n_END\n"},                  // E: nothing erased
    };
    std::size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.roundTrip) + " " + std::to_string(c.number));
        pickedObjects();
        pickedPoints({"3,4"});
        cad.sent.clear();
        inserted.clear();
        const ModuleCommandRow* row = findModuleCommandRow(c.number);
        ASSERT_NE(row, nullptr);
        CommandContext context{c.number, false, nullptr, findRoundTrip(c.roundTrip)};
        runModuleCommand(*row, context);
        EXPECT_EQ(cad.sent, c.sent);
        EXPECT_EQ(insertedFiles(), "");
        EXPECT_FALSE(exists(dxfInFileName));
        EXPECT_FALSE(context.roundTrip); // settled
        auto all = plat::readMessageBoxRecords();
        std::vector<plat::MessageBoxRecord> boxes(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_EQ(boxes.back().text, utf8(u8"Funkci modulu se nepodařilo nalézt. Příkaz nelze provést."));
        if (c.number != 956) {
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_NE(boxes[0].text.find("CHYBI.VRX"), std::string::npos) << boxes[0].text;
        }
        forgetOutput();
    }
    EXPECT_FALSE(fs::exists(log));
}

// A header may name a dimension style the drawing's table lacks, or none:
// the LEADERs get "Standard" then, never a style the drawing does not have;
// a drawing without "Standard" gets it with the binary output (a record of
// only its name: the CAD's defaults), so the insert makes it first.
TEST_F(ModuleCommands, DimensionStyleIsOneTheDrawingHas) {
    struct Case {
        const char* header; // null: none
        std::vector<const char*> table;
        const char* passed;
        bool made;
    } cases[] = {
        {"ISO-25", {"Standard"}, "Standard", false},
        {"ISO-25", {"Standard", "ISO-25"}, "ISO-25", false},
        {"iso-25", {"ISO-25", "Standard"}, "iso-25", false},
        {"ISO-25", {"Jiny"}, "Standard", true},
        {nullptr, {"Jiny"}, "Standard", true},
        {nullptr, {"Standard", "Jiny"}, "Standard", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header ? c.header : "no header") + " in a table of " +
                     std::to_string(c.table.size()));
        dxftest::Pairs p = {{0, "SECTION"}, {2, "HEADER"}};
        if (c.header)
            p.insert(p.end(), {{9, "$DIMSTYLE"}, {2, c.header}});
        p.insert(p.end(), {{0, "ENDSEC"}, {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "DIMSTYLE"}});
        for (const char* name : c.table)
            p.insert(p.end(), {{0, "DIMSTYLE"}, {2, name}, {70, "0"}});
        p.insert(p.end(), {{0, "ENDTAB"},
                           {0, "ENDSEC"},
                           {0, "SECTION"},
                           {2, "ENTITIES"},
                           {0, "LINE"},
                           {8, "0"},
                           {10, "0"},
                           {20, "0"},
                           {30, "0"},
                           {11, "5"},
                           {21, "5"},
                           {31, "0"},
                           {0, "ENDSEC"},
                           {0, "EOF"}});
        writeWork(dxfInFileName, p);
        fs::remove(log);
        fs::remove(plat::fs::resolve(std::string(kWork) + "\\DXFOUTB.DXF"));
        setenv("VX_RECORDER_ANSWER", "1", 1);
        setenv("VX_RECORDER_MAKE", "both", 1);
        currentColourName = "BYLAYER";
        run(95);
        auto lines = logLines();
        ASSERT_EQ(lines.size(), 1u);
        const std::string& l = lines[0];
        const size_t at = l.find("dimstyle=");
        ASSERT_NE(at, std::string::npos) << l;
        EXPECT_EQ(l.substr(at + 9, l.find(' ', at) - at - 9), c.passed);
        // The styles of the binary output, which the insert brings into the drawing.
        dxfDBase out;
        ASSERT_EQ(readDxf(&out, plat::fs::resolve(std::string(kWork) + "\\DXFOUTB.DXF").c_str()), 0);
        sectionDxf* tables = out.section("TABLES", false);
        ASSERT_NE(tables, nullptr);
        std::vector<std::string> styles;
        int64_t cursor = tables->findTable("DIMSTYLE", false);
        while (const resbuf_16* r = cursor >= 0 ? tables->nextTableRecord(&cursor) : nullptr)
            styles.push_back(groupText(r, 2));
        std::vector<std::string> expected(c.table.begin(), c.table.end());
        if (c.made)
            expected.insert(expected.begin(), "Standard");
        EXPECT_EQ(styles, expected);
        forgetOutput();
    }
}

// The picked objects and the picked points reach the module together.
TEST_F(ModuleCommands, PickedObjectsAndPointsTogether) {
    pickedObjects();
    pickedPoints({"3,4"});
    run(95);
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    std::string picked = lines[0].substr(lines[0].find(" picked=") + 8);
    std::vector<std::string> types;
    for (std::size_t at = 0; at <= picked.size();) {
        std::size_t comma = std::min(picked.find(',', at), picked.size());
        types.push_back(picked.substr(at, comma - at));
        at = comma + 1;
    }
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"LINE", "POINT", "TEXT"}));
}

// A picked-point row whose POINT.DXF holds no point is refused with a message
// and undoes what phase 1 did; nothing is called.
TEST_F(ModuleCommands, NoPickedPointIsRefused) {
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "no entity" : "no POINT.DXF");
        pickedObjects();
        if (empty)
            pickedPoints({});
        else
            fs::remove(plat::fs::resolve(std::string(kWork) + "\\POINT.DXF"));
        cad.sent.clear();
        inserted.clear();
        fs::remove(log);
        run(902);
        EXPECT_FALSE(fs::exists(log));
        EXPECT_EQ(cad.sent, "_UNDO\n_END\n_u\n_u\n_u\n_u\n_u\n_PICKADD\n1\n");
        EXPECT_TRUE(inserted.empty());
        EXPECT_FALSE(exists(dxfInFileName));
    }
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, utf8(u8"Nebyl zadán žádný bod. Příkaz nelze provést."));
    EXPECT_EQ(boxes[0].icon, "INFORMATION");
}

// Binding: once per command number; a second run neither loads nor looks up.
// Each number of a shared row binds on its own.
TEST_F(ModuleCommands, EachNumberBindsOnce) {
    const int before = theModuleList().count();
    for (int i = 0; i < 2; ++i) {
        pickedObjects();
        pickedPoints({"3,4"});
        run(911);
    }
    EXPECT_EQ(theModuleList().count(), before + 1);
    EXPECT_EQ(logLines().size(), 2u);
    pickedObjects();
    run(912);
    pickedObjects();
    run(913);
    EXPECT_EQ(theModuleList().count(), before + 3);
    EXPECT_EQ(logLines().size(), 4u);
}

// A module or an export that is missing: the messages, no call, and the
// exchange is dropped instead of staying open; nothing goes in.
TEST_F(ModuleCommands, MissingModuleOrExport) {
    const int before = theModuleList().count();
    pickedObjects();
    pickedPoints({"3,4"});
    run(920);
    EXPECT_EQ(insertedFiles(), "");
    EXPECT_FALSE(exists(dxfInFileName));
    for (int i = 0; i < 2; ++i) {
        pickedObjects();
        run(921);
        EXPECT_EQ(theModuleList().count(), before); // tried anew each time, the list as it was
    }
    EXPECT_EQ(insertedFiles(), "");
    EXPECT_FALSE(exists(dxfInFileName));
    EXPECT_FALSE(textOutDb);
    EXPECT_FALSE(binaryOutDb);
    EXPECT_FALSE(fs::exists(log));
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_NE(boxes[0].text.find("CHYBI.VRX"), std::string::npos) << boxes[0].text;
    for (int i : {1, 2, 3})
        EXPECT_EQ(boxes[i].text, utf8(u8"Funkci modulu se nepodařilo nalézt. Příkaz nelze provést."));
}

// A command that cannot call its module gives back what it took (the round
// trip's phase 1, the row's undo steps) before its box shows: a user who
// closes the CAD at the box, which saves the drawing, keeps his objects.
TEST_F(ModuleCommands, WhatACommandTookIsBackBeforeItsBox) {
    static std::vector<std::size_t> boxesAtSend;
    setCommandTextSender([](const char* text) {
        recordingCad->sent += text;
        boxesAtSend.push_back(plat::readMessageBoxRecords().size());
    });
    struct Case {
        const char* name;
        std::uint32_t number;
        unsigned roundTrip; // 0: none
        bool point;
    } cases[] = {
        {"module missing after an erasing round trip", 920, 2002, true},
        {"export missing after an erasing round trip", 921, 2002, true},
        {"export missing after a holding round trip", 921, 2109, true},
        {"no point after an erasing round trip", 902, 2002, false},
        {"no point, the row's undo steps", 902, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pickedObjects();
        pickedPoints(c.point ? std::vector<std::string>{"3,4"} : std::vector<std::string>{});
        cad.sent.clear();
        boxesAtSend.clear();
        const std::size_t before = plat::readMessageBoxRecords().size();
        const ModuleCommandRow* row = findModuleCommandRow(c.number);
        ASSERT_NE(row, nullptr);
        CommandContext context{c.number, false, nullptr,
                               c.roundTrip ? findRoundTrip(c.roundTrip) : std::nullopt};
        runModuleCommand(*row, context);
        EXPECT_FALSE(context.roundTrip);
        EXPECT_GT(plat::readMessageBoxRecords().size(), before);
        ASSERT_FALSE(boxesAtSend.empty());
        for (std::size_t shown : boxesAtSend)
            EXPECT_EQ(shown, before) << cad.sent;
    }
}

// A drawing that needs its initialisation: the command ends after it, the
// exchanges are closed and nothing reaches the module or the CAD's drawing.
TEST_F(ModuleCommands, InitialisationGateClosesWhatWasOpened) {
    drawingInitStamp = 0;
    setDrawingInitialiser([] { return 0; });
    pickedObjects();
    pickedPoints({"3,4"});
    run(95);
    setDrawingInitialiser(nullptr);
    EXPECT_FALSE(fs::exists(log));
    EXPECT_TRUE(inserted.empty());
    EXPECT_FALSE(textOutDb);
    EXPECT_FALSE(binaryOutDb);
    EXPECT_FALSE(exists(dxfInFileName));
    EXPECT_EQ(cad.sent, "_UNDO\n_END\n");
}

// The building-services databases: the thousands digit picks the database,
// 5xxx keeps the previous command's one, 6000 to 7000 open all four and keep
// V; a failed open leaves none, which command 5007 then finds. The insertion
// row passes the database it opened.
TEST_F(ModuleCommands, BuildingServicesDatabaseByNumber) {
    ASSERT_TRUE(plat::fs::createDirectories("C:\\TZB"));
    for (char c : {'Z', 'E', 'T', 'V'})
        fs::copy_file(vxtest::buildDir() / "data" / "tzb" / (std::string(1, c) + ".sqlite"),
                      plat::fs::resolve("C:\\TZB") / (std::string(1, c) + ".sqlite"));
    const std::string settings = theConfig->getUserDataPath() + "\\Dat\\VornexLT.Dat";
    ASSERT_TRUE(plat::fs::createDirectories(theConfig->getUserDataPath() + "\\Dat"));
    ASSERT_TRUE(plat::ini::writeString(settings, "TZBDBPATH", "DBPATH", "C:\\TZB"));
    ASSERT_TRUE(plat::ini::writeString(settings, "TZBDB", "E", "Chybi.sqlite"));
    auto path = [](tzbDatabase::Database* d) { return std::string(d ? d->GetPathName() : "(null)"); };
    struct Step {
        std::uint32_t number;
        const char* database;
    } steps[] = {{1001, "C:\\TZB\\Z.sqlite"},
                 {3005, "C:\\TZB\\T.sqlite"},
                 {5005, "C:\\TZB\\T.sqlite"},
                 {6000, "C:\\TZB\\V.sqlite"},
                 {1014, "C:\\TZB\\Z.sqlite"},
                 {2001, "(null)"},
                 {5042, "(null)"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.number);
        EXPECT_EQ(path(buildingServicesDatabase(s.number)), s.database);
        EXPECT_EQ(path(currentTzbDatabase()), s.database);
    }
    // The file of E that does not open, shown on each try (6000 and 2001).
    EXPECT_EQ(plat::readMessageBoxRecords().size(), 2u);

    acadProcess.threadId = 777;
    currentLayerName = "TZB";
    pickedObjects();
    run(4001);
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, lines[0].find(" picked=")),
              "Insert owner=4660 thread=777 database=C:\\TZB\\V.sqlite work=C:\\Work units=1000 layer=TZB");
    EXPECT_EQ(path(currentTzbDatabase()), "C:\\TZB\\V.sqlite");
    // Its result ends nothing: no exchange, the files of an earlier round trip untouched.
    EXPECT_TRUE(inserted.empty());
    EXPECT_TRUE(altSent.empty());
    EXPECT_TRUE(exists(dxfInFileName));
    acadProcess.threadId = 0;

    cleanupDispatcherDbStore();
    EXPECT_EQ(currentTzbDatabase(), nullptr);
    EXPECT_FALSE(DBPointerStore::libraryLoaded());
}

} // namespace
