// The dispatch core: round-trip scripts, the number map, the guard, the
// prompt history and the WATCH poller's tick.
#include "common/resbuf.h"
#include "dispatch/command_host.h"
#include "dispatch/command_registry.h"
#include "dispatch/dispatcher.h"
#include "dispatch/resource_library.h"
#include "dispatch/round_trip.h"
#include "dispatch/round_trip_state.h"
#include "dispatch/watch.h"
#include "dxf/cad_services.h"
#include "dxf/database.h"
#include "dxf/dxf_read.h"
#include "host/acad_env.h"
#include "host/bridge.h"
#include "host/config.h"
#include "host/erase_check.h"
#include "host/errors.h"
#include "host/host_lookup.h"
#include "host/pick_state.h"
#include "host/process_state.h"
#include "platform/fs/path.h"
#include "platform/fs/share.h"
#include "platform/gdi/gdi.h"
#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"
#include "platform/sync/waitable.h"
#include "platform/window/window.h"
#include "tests/support/child.h"
#include "tests/support/companion_config.h"
#include "tests/support/temp_root.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(RoundTrip, ScriptsOfTheVariants) {
    EXPECT_EQ(buildRoundTripScript(2002, "C:\\TMP"),
              "_CMDECHO\n0\n_UNDO\n_BEGIN\n_FILEDIA\n0\n_DXFOUT\n\"C:\\TMP\\DXFIN.DXF\""
              "\n_O\n_P\n\n_BINARY\n_erase\n_P\n\n_FILEDIA\n1\n_CMDECHO\n1\n_setenv\nIDCMD\n1006\n");
    // Variant B: the head twice, DXFIN.DXF then POINT.DXF (the last object), the restore twice.
    std::string b = buildRoundTripScript(2003, "C:\\Pracovní složka").value();
    EXPECT_EQ(b, "_CMDECHO\n0\n_UNDO\n_BEGIN\n_FILEDIA\n0\n_DXFOUT\n\"C:\\Pracovní složka\\DXFIN.DXF\""
                 "\n_O\n_P\n\n_BINARY\n_erase\n_P\n\n"
                 "_CMDECHO\n0\n_UNDO\n_BEGIN\n_FILEDIA\n0\n_DXFOUT\n\"C:\\Pracovní složka\\POINT.DXF\""
                 "\n_O\n_L\n\n_BINARY\n_erase\n_L\n\n_FILEDIA\n1\n_CMDECHO\n1\n"
                 "_FILEDIA\n1\n_CMDECHO\n1\n_setenv\nIDCMD\n1004\n");
    // The description module's rows (variant I): first the picked objects alone, and nothing erased
    // before they are known.
    EXPECT_EQ(buildRoundTripScript(2109, "W"),
              "_CMDECHO\n0\n_UNDO\n_BEGIN\n_FILEDIA\n0\n_DXFOUT\n\"W\\DXFIN.DXF\"\n_O\n_P\n\n_BINARY\n");
    EXPECT_EQ(findRoundTrip(2005)->phase2Number, 1007u);
    EXPECT_EQ(findRoundTrip(2005)->variant, 'C');
    EXPECT_EQ(findRoundTrip(2223)->phase2Number, 1248u);
    EXPECT_FALSE(findRoundTrip(2027).has_value());
}

// The rest of variant I: every picked object held in the CAD's group (none
// erased); each picked text inserted again from its own file, gathered by
// the last object and the previous set (never by a point), exploded, and the
// pieces written to POINT.DXF and erased. Without a text nothing is inserted
// or exploded. Sent a step at a time, the pieces' erase last in its step,
// where the previous selection set shows whether it ran; the foot alone.
TEST(RoundTrip, VariantIHoldsThePickedObjectsAndExplodesThePickedTexts) {
    const std::string point = "_CMDECHO\n0\n_UNDO\n_BEGIN\n_FILEDIA\n0\n_DXFOUT\n\"W\\POINT.DXF\"\n_O\n_P\n\n"
                              "_BINARY\n_erase\n_P\n\n";
    struct Case {
        const char* name;
        std::vector<std::string> inserts;
        std::string gather, explode;
    } cases[] = {
        {"two texts",
         {"<first>", "<second>"},
         "<first>_select\n_L\n\n<second>_select\n_P\n_L\n\n",
         "_explode\n_P\n\n" + point},
        {"one text", {"<first>"}, "<first>_select\n_L\n\n", "_explode\n_P\n\n" + point},
        {"no text", {}, "", point},
    };
    for (const Case& c : cases) {
        const PickedTextsSteps steps = pickedTextsSteps(1091, "W", c.inserts, "VORNEX_PICK_7_8");
        EXPECT_EQ(steps.group, "_-GROUP\n_C\nVORNEX_PICK_7_8\n\n_P\n\n") << c.name;
        EXPECT_EQ(steps.gather, c.gather) << c.name;
        EXPECT_EQ(steps.explode, c.explode) << c.name;
        EXPECT_EQ(steps.restore, "_FILEDIA\n1\n_CMDECHO\n1\n_FILEDIA\n1\n_CMDECHO\n1\n") << c.name;
        EXPECT_EQ(steps.foot, "_setenv\nIDCMD\n1091\n") << c.name;
        // Nothing of the user's is erased: the one erase takes the pieces, the previous set of the export.
        const std::string all = steps.group + steps.gather + steps.explode + steps.restore + steps.foot;
        EXPECT_EQ(all.find("_erase"), all.find("_erase\n_P\n\n", all.find("POINT.DXF"))) << c.name;
    }
}

// Each MTEXT among the picked objects goes into a file of its own, in their
// order, with the picked drawing's tables and no other entity, exactly as the
// picked file holds it; none when the CAD wrote no file. A later call first
// takes the files of the earlier one away.
TEST(RoundTrip, EachPickedTextGetsAFileOfItsOwn) {
    vxtest::TempRuntimeRoot root;
    const std::string work = root.path().string();
    const fs::path file = root.path() / "DXFIN.DXF";
    std::ofstream(file)
        << "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nPOPISY\n70\n0\n62\n3\n6\n"
           "CONTINUOUS\n0\nENDTAB\n0\nENDSEC\n"
           "0\nSECTION\n2\nENTITIES\n"
           "0\nMTEXT\n8\nPOPISY\n10\n5500.25\n20\n2900.125\n30\n0.0\n1\nPrvní\n"
           "0\nLINE\n8\nA\n10\n1.0\n20\n2.0\n30\n0.0\n11\n3.0\n21\n4.0\n31\n0.0\n"
           "0\nTEXT\n8\nA\n10\n7.0\n20\n8.0\n30\n0.0\n40\n2.5\n1\nŘádek\n"
           "0\nMTEXT\n8\nA\n10\n-0.1\n20\n1e-3\n30\n0.0\n11\n0.0\n21\n1.0\n31\n0.0\n1\nDruhý\n"
           "0\nENDSEC\n0\nEOF\n";
    const std::vector<std::string> written = writePickedTexts(file.string(), work);
    ASSERT_EQ(written, (std::vector<std::string>{work + "\\DXFTXT1.DXF", work + "\\DXFTXT2.DXF"}));
    struct Expected {
        const char* layer;
        double x, y;
        const char* text;
    } expected[] = {{"POPISY", 5500.25, 2900.125, "První"}, {"A", -0.1, 1e-3, "Druhý"}};
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i]);
        dxfDBase db;
        ASSERT_EQ(readDxf(&db, plat::fs::resolve(written[i]).string().c_str()), 0);
        const sectionDxf* entities = db.section("ENTITIES", false);
        ASSERT_TRUE(entities);
        ASSERT_EQ(entities->count(), 1);
        const resbuf_16* e = entities->recordAt(0);
        EXPECT_STREQ(recordType(e), "MTEXT");
        EXPECT_STREQ(findGroup(e, 8)->value.text, expected[i].layer);
        EXPECT_EQ(findGroup(e, 10)->value.point[0], expected[i].x);
        EXPECT_EQ(findGroup(e, 10)->value.point[1], expected[i].y);
        EXPECT_STREQ(findGroup(e, 1)->value.text, expected[i].text);
        sectionDxf* tables = db.section("TABLES", false);
        ASSERT_TRUE(tables);
        EXPECT_GE(tables->findTableRecord(tables->findTable("LAYER", false), "POPISY"), 0);
    }
    EXPECT_TRUE(writePickedTexts((root.path() / "none.dxf").string(), work).empty());
    EXPECT_FALSE(fs::exists(root.path() / "DXFTXT1.DXF"));
    EXPECT_FALSE(fs::exists(root.path() / "DXFTXT2.DXF"));
}

TEST(RoundTrip, EveryRowStoresItsPhaseTwoNumberAndLeavesTheUndoGroupOpen) {
    std::map<char, int> variants;
    int rows = 0;
    for (unsigned n = 2000; n < 2400; ++n) {
        auto row = findRoundTrip(n);
        if (!row)
            continue;
        ++rows;
        ++variants[row->variant];
        std::string s = buildRoundTripScript(n, "C:\\T").value();
        // Variant I ends in the part sent once the picked objects are known.
        if (row->variant == 'I') {
            const PickedTextsSteps steps =
                pickedTextsSteps(row->phase2Number, "C:\\T", {"_-INSERT *C:/T/DXFTXT1.DXF\n0,0,0   "}, "G");
            s += steps.group + steps.gather + steps.explode + steps.restore + steps.foot;
        }
        std::string foot = "_setenv\nIDCMD\n" + std::to_string(row->phase2Number) + "\n";
        EXPECT_TRUE(s.ends_with(foot) && foot.size() == 19) << n;
        EXPECT_EQ(s.find("_END"), std::string::npos) << n;
        EXPECT_GE(row->phase2Number, 1004u);
        EXPECT_LE(row->phase2Number, 1248u);
    }
    EXPECT_EQ(rows, 213);
    EXPECT_EQ(variants, (std::map<char, int>{{'A', 108},
                                             {'B', 11},
                                             {'C', 4},
                                             {'D', 21},
                                             {'E', 35},
                                             {'F', 4},
                                             {'G', 1},
                                             {'H', 1},
                                             {'I', 9},
                                             {'J', 1},
                                             {'K', 16},
                                             {'L', 2}}));
}

// Phase 2 takes POINT.DXF for the rows of the picked texts only when it
// holds nothing else: a failed text insert leaves the drawing's last object
// (not picked) exploded into it, a failed explode the text itself.
TEST(RoundTrip, PointFileMustHoldThePickedTextsRowsAlone) {
    vxtest::TempRuntimeRoot root;
    const std::string saved = workFolder;
    workFolder = (root.path() / "work").string();
    fs::create_directories(workFolder);
    auto entities = [](const std::string& records) {
        return "0\nSECTION\n2\nENTITIES\n" + records + "0\nENDSEC\n0\nEOF\n";
    };
    auto text = [](const std::string& s) {
        return "0\nTEXT\n8\nA\n10\n1.0\n20\n2.0\n30\n0.0\n40\n2.5\n1\n" + s + "\n";
    };
    std::ofstream(fs::path(workFolder) / "DXFIN.DXF")
        << entities("0\nLINE\n8\n0\n10\n1.0\n20\n2.0\n30\n0.0\n11\n3.0\n21\n4.0\n31\n0.0\n"
                    "0\nMTEXT\n8\nPOPISY\n10\n5.0\n20\n6.0\n30\n0.0\n3\nPotrubí {\\fArial|b1;DN} 1\n"
                    "1\n00 %%d\\Pspád 2 %\n");
    struct Case {
        const char* name;
        std::string point; // POINT.DXF; empty: none
        unsigned inserted;
        bool sound;
    } cases[] = {
        {"the rows", entities(text("Potrubí DN") + text("100 %%d") + text("spád 2 %")), 1, true},
        {"no text inserted",
         entities("0\nLINE\n8\nX\n10\n1.0\n20\n2.0\n30\n0.0\n11\n3.0\n21\n4.0\n31\n0.0\n"), 0, true},
        {"a line not picked",
         entities("0\nLINE\n8\nX\n10\n1.0\n20\n2.0\n30\n0.0\n11\n3.0\n21\n4.0\n31\n0.0\n"), 1, false},
        {"a text not picked", entities(text("Potrubí DN") + text("extra 5")), 1, false},
        {"a row across two paragraphs", entities(text("100 spád")), 1, false},
        {"the text unexploded",
         entities("0\nMTEXT\n8\nPOPISY\n10\n5.0\n20\n6.0\n30\n0.0\n1\nPotrubí DN 100\\Pspád 2 %\n"), 1,
         false},
        {"no rows", entities(""), 1, false},
        {"no file", "", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(fs::path(workFolder) / "POINT.DXF");
        if (!c.point.empty())
            std::ofstream(fs::path(workFolder) / "POINT.DXF") << c.point;
        RoundTripRow row = *findRoundTrip(2109);
        row.textsInserted = c.inserted;
        EXPECT_EQ(pickedTextRowsSound(row), c.sound);
        // Another variant has no rows to check.
        row = *findRoundTrip(2003);
        row.textsInserted = c.inserted;
        EXPECT_TRUE(pickedTextRowsSound(row));
    }
    workFolder = saved;
}

TEST(RoundTrip, UnlinkRemovesBothFilesUnlessOneIsInUse) {
    vxtest::TempRuntimeRoot root;
    std::string saved = workFolder;
    workFolder = (root.path() / "work").string();
    fs::create_directories(workFolder);
    fs::path in = fs::path(workFolder) / "DXFIN.DXF", point = fs::path(workFolder) / "POINT.DXF";
    unlink_DXF(); // neither present: neither left behind
    EXPECT_FALSE(fs::exists(in) || fs::exists(point));
    std::ofstream(in) << "x";
    std::ofstream(point) << "y";
    {
        // Another process writing DXFIN.DXF without sharing it.
        plat::fs::ShareFile writer;
        ASSERT_TRUE(writer.openNative(in, plat::fs::accessWrite, 0));
        unlink_DXF();
        EXPECT_TRUE(fs::exists(in));
        EXPECT_FALSE(fs::exists(point));
    }
    unlink_DXF();
    EXPECT_FALSE(fs::exists(in));
    // A module's selection exported it and has not read it yet: the exchange's end leaves it.
    std::ofstream(in) << "x";
    std::ofstream(point) << "y";
    {
        const SelectionExportScope underWay;
        unlink_DXF();
        EXPECT_TRUE(fs::exists(in));
        EXPECT_FALSE(fs::exists(point));
    }
    unlink_DXF();
    EXPECT_FALSE(fs::exists(in));
    workFolder = saved;
}

TEST(Dispatcher, TheNumberMapHoldsWhatItShould) {
    int commands = 0, roundTrips = 0, prompts = 0, guardedIdle = 0;
    for (std::uint32_t n = 0; n < 65536; ++n) {
        IdCmdAction a = classifyIdCmd(n);
        commands += a.kind == IdCmdKind::command;
        roundTrips += a.kind == IdCmdKind::roundTrip;
        prompts += a.kind == IdCmdKind::prompt || (a.kind == IdCmdKind::none && n >= 1001 && n <= 1999);
        guardedIdle += a.kind == IdCmdKind::none && a.guarded;
    }
    EXPECT_EQ(commands, 281);
    EXPECT_EQ(roundTrips, 221);
    EXPECT_EQ(prompts, 991);
    EXPECT_EQ(guardedIdle, 716);
    struct Row {
        std::uint32_t idcmd;
        IdCmdKind kind;
        std::uint32_t command;
        bool guarded;
    };
    for (const Row& r : std::vector<Row>{{1003, IdCmdKind::command, 16, false},
                                         {1007, IdCmdKind::command, 16, false},
                                         {1005, IdCmdKind::command, 14, true},
                                         {1090, IdCmdKind::command, 95, false},
                                         {1243, IdCmdKind::command, 105, false},
                                         {2000, IdCmdKind::command, 10, false},
                                         {2001, IdCmdKind::unlinkDxf, 0, false},
                                         {2122, IdCmdKind::command, 140, true},
                                         {2109, IdCmdKind::roundTrip, 0, true},
                                         {2175, IdCmdKind::none, 0, true},
                                         {3130, IdCmdKind::prompt, 0, false},
                                         {3131, IdCmdKind::none, 0, false},
                                         {0xFFFFFFFBu, IdCmdKind::registry, 0xFFFFFFFBu, true}}) {
        IdCmdAction a = classifyIdCmd(r.idcmd);
        EXPECT_EQ(a.kind, r.kind) << r.idcmd;
        EXPECT_EQ(a.commandNumber, r.command) << r.idcmd;
        EXPECT_EQ(a.guarded, r.guarded) << r.idcmd;
    }
    EXPECT_EQ(classifyIdCmd(3000).promptText, 1109u);
    EXPECT_EQ(classifyIdCmd(3266).promptText, 1306u);
    EXPECT_EQ(classifyIdCmd(3280).promptText, 1457u);
    EXPECT_EQ(promptPrefixText(1), 1308u);
    EXPECT_EQ(promptPrefixText(135), 1442u);
    EXPECT_EQ(promptPrefixText(136), 1444u);
    for (std::uint32_t cmdn : {0u, 137u, 65536u, 70000u})
        EXPECT_EQ(promptPrefixText(cmdn), 0u) << cmdn;
}

// The companion's resource library as the dispatcher's text source, and a
// command frame that records what it was asked to run.
class DispatchFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        saved = resourceLibraryHandle;
        resourceLibraryHandle = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr", &error);
        ASSERT_NE(resourceLibraryHandle, nullptr) << error;
        ran().clear();
        clearDispatchGuard();
        resetPromptHistory();
        savedBusy = hostBusy;
        hostBusy = 0; // the CAD is ready and no command runs
    }
    void TearDown() override {
        clearDispatchGuard();
        hostBusy = savedBusy;
        resourceLibraryHandle = saved;
        commandRegistry.clear();
    }
    static std::vector<std::uint32_t>& ran() {
        static std::vector<std::uint32_t> numbers;
        return numbers;
    }
    // The CAD's environment values in the runtime root's registry, where the
    // poller reads and resets IDCMD.
    void useCadEnvironment() {
        deleteConfig();
        theConfig = new ini_config(vxtest::writeCompanionConfig(root.path() / "bin").string());
        acadEnvKeyPath = std::string(vxtest::testAcadKey) + "\\FixedProfile\\General";
        plat::reg::Key k;
        ASSERT_EQ(
            plat::reg::Key::create(plat::reg::Hive::CurrentUser, acadEnvKeyPath, plat::reg::keyAllAccess, k),
            plat::reg::errorSuccess);
    }
    // The dispatcher with a frame that records the numbers it is given.
    static bool dispatch(std::uint32_t idcmd, std::uint32_t cmdn) {
        return dispatchIdCmd(idcmd, cmdn, [](std::uint32_t n) { ran().push_back(n); });
    }
    vxtest::TempRuntimeRoot root;
    plat::ResourceHandle saved = nullptr;
    unsigned char savedBusy = 1;
};

// A step of phase 1 refused twice is given back by the CAD's undo, and the
// user hears only what UNDOCTL showed of it: the undo taken (a U seen
// refused goes once more), refused twice (the groups are closed for the
// user's own U), or, from a CAD that does not answer UNDOCTL, that the undo
// was sent but could not be checked, never that it took.
namespace takeBack {
std::vector<std::string> sent;
std::vector<std::string> undoCtl; // UNDOCTL's answers in turn; none: the CAD does not answer
std::size_t asked = 0;
int answer(const char* name, char* buffer) {
    if (std::string(name) != "UNDOCTL" || asked >= undoCtl.size())
        return resultFailed;
    std::strcpy(buffer, undoCtl[asked++].c_str());
    return resultOk;
}
} // namespace takeBack

TEST_F(DispatchFixture, ARefusedStepSaysOnlyWhatTheUndoWasSeenToDo) {
    struct Row {
        const char* name;
        std::vector<std::string> undoCtl;
        std::vector<std::string> sent;
        const char8_t* says;  // what the message says of the undo
        const char8_t* never; // what it must not say
        bool cadGone = false; // the CAD's main window known and gone
    } rows[] = {
        {"a CAD without UNDOCTL", {}, {"_u\n"}, u8"neumí říci, zda proběhl", u8"vrátil program CAD"},
        {"taken", {"0"}, {"_u\n"}, u8"vrátil program CAD krokem Zpět", u8"neumí"},
        {"refused once", {"8", "0"}, {"_u\n", "_u\n"}, u8"vrátil program CAD krokem Zpět", u8"neumí"},
        {"refused twice",
         {"8", "8"},
         {"_u\n", "_u\n", "_FILEDIA\n1\n_CMDECHO\n1\n_UNDO\n_END\n"},
         u8"odmítl i krok Zpět",
         u8"vrátil program CAD"},
        // Its window gone, the CAD took no U, though its link still shows the group open.
        {"the CAD gone", {"8", "8"}, {"_u\n"}, u8"neumí říci, zda proběhl", u8"odmítl i krok Zpět", true},
    };
    const DxfCadServices saved = cadServiceTable();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DxfCadServices host = saved;
        host.getVarText = takeBack::answer;
        setCadServices(host);
        takeBack::sent.clear();
        takeBack::undoCtl = r.undoCtl;
        takeBack::asked = 0;
        const plat::HWND window = acadMainWindow;
        if (r.cadGone)
            acadMainWindow = plat::HWND(0x7EEEEEEE); // no window of this or another process
        const std::size_t boxesBefore = plat::readMessageBoxRecords().size();
        roundtrip::takeBackRefusedStep("_erase _P", "_UNDO\n_END\n",
                                       [](const char* text) { takeBack::sent.emplace_back(text); });
        acadMainWindow = window;
        EXPECT_EQ(takeBack::sent, r.sent);
        const auto boxes = plat::readMessageBoxRecords();
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_NE(boxes.back().text.find("(_erase _P)"), std::string::npos) << boxes.back().text;
        const auto text = [](const char8_t* t) { return std::string(reinterpret_cast<const char*>(t)); };
        EXPECT_NE(boxes.back().text.find(text(r.says)), std::string::npos) << boxes.back().text;
        EXPECT_EQ(boxes.back().text.find(text(r.never)), std::string::npos) << boxes.back().text;
    }
    setCadServices(saved);
}

// The hand-over's erase check that does not come. A CAD whose window had
// gone when the check was missed wrote no file and took no undo: the user
// hears that it went. One still there is told of the file, as before.
TEST_F(DispatchFixture, AHandOverWhoseCadWentSaysSoNotThatItWroteNoFile) {
    useCadEnvironment();
    // A CAD that runs every text at once and writes no file: BUSY cleared as soon as it is set.
    std::atomic<bool> stop{false};
    std::thread cad([&] {
        while (!stop) {
            char busy[acadEnvBufferSize] = "";
            GetAcadEnvStr("BUSY", busy);
            if (std::string(busy) == "1")
                WriteAcadEnvStr("BUSY", "0");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::string savedFolder = workFolder;
    workFolder = (root.path() / "work").string();
    fs::create_directories(workFolder);
    const plat::HWND window = acadMainWindow;
    const auto text = [](const char8_t* t) { return std::string(reinterpret_cast<const char*>(t)); };
    for (const bool gone : {false, true})
        for (const bool ownGroup : {true, false}) {
            SCOPED_TRACE(std::string(gone ? "gone" : "there") +
                         (ownGroup ? ", own group" : ", user's group"));
            roundtrip::RoundTrip rt(*findRoundTrip(2109));
            rt.group = "VXRT1";
            rt.moduleCalled = true;
            // 0: no main window known, so none seen gone.
            acadMainWindow = gone ? plat::HWND(0x7EEEEEEE) : plat::HWND(0);
            const std::size_t boxesBefore = plat::readMessageBoxRecords().size();
            // Inside the user's group a CAD still there is taken at its word once the drawing is not seen
            // either.
            const bool handedOver = rt.handOver("DXFOUT.DXF", ownGroup);
            EXPECT_EQ(handedOver, !gone && !ownGroup);
            acadMainWindow = window;
            const auto boxes = plat::readMessageBoxRecords();
            ASSERT_GT(boxes.size(), boxesBefore);
            const bool wentSaid =
                std::any_of(boxes.begin() + std::ptrdiff_t(boxesBefore), boxes.end(), [&](const auto& b) {
                    return b.text.find(text(u8"byl ukončen")) != std::string::npos;
                });
            const bool fileNamed =
                std::any_of(boxes.begin() + std::ptrdiff_t(boxesBefore), boxes.end(),
                            [](const auto& b) { return b.text.find("DXFCHK") != std::string::npos; });
            EXPECT_EQ(wentSaid, gone) << boxes.back().text;
            EXPECT_EQ(fileNamed, !gone) << boxes.back().text;
        }
    stop = true;
    cad.join();
    workFolder = savedFolder;
}

TEST_F(DispatchFixture, TheGuardKeepsExchangesApart) {
    // A holding round trip keeps the next one out until its phase-2 command has run.
    EXPECT_TRUE(dispatch(2002, 0));
    EXPECT_FALSE(dispatch(2003, 0));
    EXPECT_FALSE(dispatch(1005, 0)); // guarded although a phase-2 number
    EXPECT_TRUE(dispatch(1006, 0));  // phase 2 of 2002
    EXPECT_FALSE(dispatchGuardSet());
    // Releasing round trips do not.
    EXPECT_TRUE(dispatch(2126, 0));
    EXPECT_TRUE(dispatch(2127, 0));
    // A guarded number without an action lets the guard go again: the next exchange runs.
    EXPECT_TRUE(dispatch(2175, 0));
    EXPECT_FALSE(dispatchGuardSet());
    EXPECT_TRUE(dispatch(2002, 0));
    EXPECT_TRUE(dispatch(4000, 0)); // not guarded: the guard stays as it was
    EXPECT_TRUE(dispatchGuardSet());
    EXPECT_TRUE(dispatch(1001, 0)); // a command row clears it
    EXPECT_TRUE(dispatch(2002, 0));
    clearDispatchGuard(); // as the menu-string runner does
    EXPECT_TRUE(dispatch(0xFFFFFFFBu, 0));
    EXPECT_EQ(ran(), (std::vector<std::uint32_t>{15, 11, 0xFFFFFFFBu}));
}

// The guard after each number, dispatched with the guard clear: only a round
// trip that sent its script and waits for its phase 2 holds it. A guarded
// number without an action (2175, 2224-2299, 2361-2999) and the holding round
// trips without a script (2027-2034) let it go, so the next exchange and the
// registry commands still run.
TEST_F(DispatchFixture, OnlyARoundTripWaitingForItsPhaseTwoHoldsTheGuard) {
    struct Held {
        std::uint32_t first, last;
    };
    const Held held[] = {{2002, 2020}, {2022, 2026}, {2035, 2059}, {2061, 2062}, {2064, 2064}, {2068, 2083},
                         {2085, 2085}, {2096, 2096}, {2100, 2100}, {2103, 2104}, {2107, 2110}, {2114, 2120},
                         {2124, 2125}, {2218, 2223}, {2318, 2318}, {2336, 2336}, {2338, 2341}, {2359, 2359}};
    auto holds = [&](std::uint32_t n) {
        for (const Held& h : held)
            if (n >= h.first && n <= h.last)
                return true;
        return false;
    };
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = 0; n <= 4001; ++n)
        numbers.push_back(n);
    for (std::uint32_t n : {65535u, 65536u, 65541u, 0xFFFFFFFBu})
        numbers.push_back(n);
    std::vector<std::uint32_t> wrong;
    for (std::uint32_t n : numbers) {
        clearDispatchGuard();
        EXPECT_TRUE(dispatch(n, 0)) << n;
        if (dispatchGuardSet() != holds(n))
            wrong.push_back(n);
        // What runs after it: a registry command, unless the guard is held.
        EXPECT_EQ(dispatch(65541, 0), !holds(n)) << n;
    }
    EXPECT_EQ(wrong, std::vector<std::uint32_t>{});
}

TEST_F(DispatchFixture, PrefixesPromptsAndRegistryTitles) {
    std::vector<commandModule> parsed;
    ASSERT_TRUE(parseCommandRegistry(
        "M.vrx\n:A:a::E\n:B:b::E\n:C:c::E\n:D:d::E\n:E:e::E\n:Titulek:PRIKAZ::E\n", parsed));
    commandRegistry = parsed;
    EXPECT_TRUE(dispatch(65541, 65536));
    EXPECT_EQ(ran(), std::vector<std::uint32_t>{65541});
    PromptSnapshot s = promptSnapshot();
    EXPECT_EQ(s.prefix, "Titulek");
    // The command showed the prefix as its own line while it ran, and a fresh line after it.
    EXPECT_EQ(s.currentLine, "Titulek");
    EXPECT_EQ(s.history[0], "Titulek");

    // 65536 with a number below it names no registry command: an empty prefix.
    EXPECT_TRUE(dispatch(2, 65536));
    EXPECT_EQ(promptSnapshot().prefix, "");
    // Numbers 1001 to 1999 end with the default prefix and the idle prompt.
    EXPECT_TRUE(dispatch(1023, 5));
    s = promptSnapshot();
    EXPECT_EQ(s.prefix, "Vornex: ");
    EXPECT_EQ(s.currentLine, "Vornex: Připraven.");
}

TEST_F(DispatchFixture, EveryPrefixAndPromptTheDispatcherShowsHasAText) {
    plat::ResourceHandle other = plat::setCurrentResourceModule(resourceLibraryHandle);
    std::vector<unsigned> missing;
    auto check = [&](unsigned text) {
        if (LoadResCString(text).empty())
            missing.push_back(text);
    };
    check(1100); // the default prefix
    check(1109); // the idle prompt
    int prefixes = 0, prompts = 0;
    for (std::uint32_t cmdn = 1; cmdn <= 65535; ++cmdn)
        if (unsigned text = promptPrefixText(cmdn)) {
            check(text);
            ++prefixes;
        }
    for (std::uint32_t idcmd = 1; idcmd <= 65535; ++idcmd)
        if (classifyIdCmd(idcmd).kind == IdCmdKind::prompt) {
            check(classifyIdCmd(idcmd).promptText);
            ++prompts;
        }
    plat::setCurrentResourceModule(other);
    EXPECT_EQ(prefixes, 136);
    EXPECT_EQ(prompts, 211); // and the numbers 1001 to 1999, which end with 1109
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    EXPECT_EQ(missing, std::vector<unsigned>{}) << missing.size() << " texts missing";
}

TEST_F(DispatchFixture, HistoryKeepsTwentyLinesAndHidesStartLines) {
    setPromptPrefix("abc");
    for (int i = 0; i < 25; ++i)
        showPrompt(std::to_string(i).c_str());
    PromptSnapshot s = promptSnapshot();
    EXPECT_EQ(s.currentLine, "abc24");
    EXPECT_EQ(s.history[0], "abc23");
    EXPECT_EQ(s.history[19], "abc4");
    appendPrompt(nullptr);
    appendPrompt("++");
    EXPECT_EQ(promptSnapshot().currentLine, "abc24++");
    showPromptNoPrefix("x");
    EXPECT_EQ(promptSnapshot().currentLine, "x");
    EXPECT_EQ(promptSnapshot().prefix, "");
    // A null prefix is text 1100 of the resource library, whatever module is current.
    plat::ResourceHandle other = plat::setCurrentResourceModule(nullptr);
    setPromptPrefix(nullptr);
    plat::setCurrentResourceModule(other);
    EXPECT_EQ(promptSnapshot().prefix, "Vornex: ");

    // Painting: a line whose text after the prefix (three blanks here, which
    // show nothing themselves) is "START" is not drawn.
    auto paint = [](std::vector<std::string> lines) {
        resetPromptHistory();
        setPromptPrefix("   ");
        for (const std::string& l : lines)
            showPrompt(l.c_str());
        plat::CBitmap image;
        image.CreateBitmap(300, 400);
        plat::CDC dc;
        dc.Attach(image);
        dc.SetBkMode(plat::TRANSPARENT);
        paintPromptHistory(dc, plat::RECT{0, 0, 300, 400});
        std::vector<plat::COLORREF> pixels;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 300; ++x)
                pixels.push_back(image.GetPixel(x, y));
        return pixels;
    };
    auto blank = std::vector<plat::COLORREF>(300 * 400, plat::RGB(255, 255, 255));
    EXPECT_NE(paint({}), blank); // the rule and the current line
    EXPECT_EQ(paint({"START", "x"}), paint({"", "x"}));
    EXPECT_NE(paint({"STARTx", "x"}), paint({"", "x"}));
    EXPECT_NE(paint({"START!", "x"}), paint({"", "x"}));
    resetPromptHistory();
}

TEST_F(DispatchFixture, WatchTickConsumesAndRoutesNumbers) {
    useCadEnvironment();

    std::vector<std::pair<std::uint32_t, std::uint32_t>> status;
    static std::vector<std::pair<std::uint32_t, std::uint32_t>>* seen;
    seen = &status;
    setStatusDispatch([](std::uint32_t id, std::uint32_t cmdn) {
        seen->emplace_back(id, cmdn);
        return true;
    });
    auto tick = [](const char* idcmd) {
        WriteAcadEnvStr("IDCMD", idcmd);
        WriteAcadEnvStr("CMDN", "7");
        pollIdCmd();
        char buffer[acadEnvBufferSize] = {};
        GetAcadEnvStr("IDCMD", buffer);
        return std::string(buffer);
    };
    EXPECT_EQ(tick("0"), "0");
    EXPECT_EQ(tick("abc"), "abc"); // nothing pending: left as it is
    EXPECT_EQ(tick("4000"), "0");
    {
        PickInProgressScope picking;
        EXPECT_EQ(tick("3000"), "0"); // dropped
    }
    EXPECT_EQ(status, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4000, 7}}));
    setStatusDispatch(dispatchIdCmd);

    // The thread: a number left from before is gone once it has started, so a
    // pick made right after (the links that follow it are up) is the one posted.
    static std::vector<std::pair<plat::WPARAM, plat::LPARAM>> posted;
    posted.clear();
    plat::WNDCLASS cls;
    cls.className = "VxTestMain";
    cls.proc = [](plat::HWND w, plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp) -> plat::LRESULT {
        if (msg == WM_VX_IDCMD)
            posted.emplace_back(wp, lp);
        return plat::defWindowProc(w, msg, wp, lp);
    };
    plat::registerClass(cls);
    plat::HWND savedMain = theMainWindow;
    theMainWindow = plat::createWindowEx(0, "VxTestMain", "", 0, 0, 0, 0, 0, 0);
    WriteAcadEnvStr("IDCMD", "2001");
    ASSERT_TRUE(startWatchThread());
    EXPECT_TRUE(watchThreadRunning());
    ASSERT_EQ(GetAcadEnvInt("IDCMD"), 0); // discarded before the start returned
    WriteAcadEnvStr("IDCMD", "-5");
    // Waits for the post itself: each message that comes is dispatched.
    const auto until = std::chrono::steady_clock::now() + vxtest::hangLimit;
    while (posted.empty() && std::chrono::steady_clock::now() < until) {
        plat::msgWaitForMultipleObjects({}, false, 1000);
        plat::MSG msg;
        while (plat::peekMessage(msg))
            plat::dispatchMessage(msg);
    }
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, plat::WPARAM(0xFFFFFFFBu));
    EXPECT_EQ(posted[0].second, plat::LPARAM(7));
    closeWatchWindow();
    EXPECT_TRUE(stopWatchThread(vxtest::hangLimitMs));
    EXPECT_FALSE(watchThreadRunning());

    // A close asked right after the start returned reaches the window, even
    // when the thread is held between its reset and the window's creation:
    // the start waits for the window.
    auto watchWindows = [] {
        int n = 0;
        for (const plat::WindowInfo& w : plat::enumWindows())
            n += w.title == "VORNEX WATCH" && w.processId == std::uint32_t(::getpid());
        return n;
    };
    static plat::Event* startReturned;
    plat::Event returned(true, false);
    startReturned = &returned;
    // Held until the test has looked, or for a second when the start waits for it.
    setWatchStartPause([] { plat::waitForSingleObject(*startReturned, 1000); });
    ASSERT_TRUE(startWatchThread());
    EXPECT_EQ(watchWindows(), 1);
    returned.set();
    closeWatchWindow();
    EXPECT_EQ(watchWindows(), 0);
    EXPECT_TRUE(stopWatchThread(vxtest::hangLimitMs));
    setWatchStartPause(nullptr);
    plat::destroyWindow(theMainWindow);
    theMainWindow = savedMain;
    acadEnvKeyPath.clear();
    deleteConfig();
}

// A pick the CAD's user stores while a tick takes the number before it (after
// its read, before its reset) is not wiped: the next tick runs it.
TEST_F(DispatchFixture, APickStoredWhileATickTakesTheLastStaysForTheNext) {
    useCadEnvironment();
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> status;
    status.clear();
    setStatusDispatch([](std::uint32_t id, std::uint32_t cmdn) {
        status.emplace_back(id, cmdn);
        return true;
    });
    WriteAcadEnvStr("CMDN", "7");
    WriteAcadEnvStr("IDCMD", "4000");
    setEnvTakePause([](const char*) { WriteAcadEnvStr("IDCMD", "3001"); });
    pollIdCmd();
    setEnvTakePause(nullptr);
    EXPECT_EQ(GetAcadEnvInt("IDCMD"), 3001);
    pollIdCmd();
    EXPECT_EQ(GetAcadEnvInt("IDCMD"), 0);
    pollIdCmd(); // nothing left to run
    EXPECT_EQ(status, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4000, 7}, {3001, 7}}));
    setStatusDispatch(dispatchIdCmd);
    acadEnvKeyPath.clear();
    deleteConfig();
}

// The WATCH thread runs a status number (its prompt, from the companion's
// library) while the main thread has a module's resources current: a lookup
// the main thread makes meanwhile still finds the module's text, and the
// module stays current afterwards. The WATCH thread is held at any switch of
// the current module it makes, so the main thread looks exactly then.
TEST_F(DispatchFixture, AStatusNumberOnTheWatchThreadLeavesTheMainThreadsResources) {
    useCadEnvironment();
    plat::ResourceModule own;
    const std::string ownText = "text modulu";
    own.add("STRING", 1109,
            std::vector<std::byte>(reinterpret_cast<const std::byte*>(ownText.data()),
                                   reinterpret_cast<const std::byte*>(ownText.data()) + ownText.size()));
    std::vector<std::byte> bytes = own.serialize();
    fs::path file = root.path() / "module.vxr";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string error;
    plat::ResourceHandle module = plat::loadResourceModule(file, &error);
    ASSERT_NE(module, nullptr) << error;
    plat::ResourceHandle before = plat::setCurrentResourceModule(module);

    struct Sync {
        plat::ThreadId mainThread = plat::currentThreadId();
        plat::Event switched{true, false}, looked{true, false}, dispatched{true, false};
    };
    // Outlives the test: a WATCH thread left behind by a failure still finds it.
    static Sync* sync = new Sync;
    Sync& shared = *sync;
    for (plat::Event* e : {&shared.switched, &shared.looked, &shared.dispatched})
        e->reset();
    plat::setResourceSwitchObserver([](plat::ResourceHandle) {
        if (plat::currentThreadId() == sync->mainThread)
            return;
        sync->switched.set();
        plat::waitForSingleObject(sync->looked, vxtest::hangLimitMs);
    });
    setStatusDispatch([](std::uint32_t id, std::uint32_t cmdn) {
        bool ran = dispatchIdCmd(id, cmdn);
        sync->dispatched.set();
        return ran;
    });
    resetPromptHistory();
    WriteAcadEnvStr("CMDN", "0");
    ASSERT_TRUE(startWatchThread());
    WriteAcadEnvStr("IDCMD", "3000"); // after the start, which discards what was there
    // Whichever comes first: a switch on the WATCH thread, or its dispatch done.
    std::vector<plat::Waitable*> events{&shared.switched, &shared.dispatched};
    EXPECT_NE(plat::waitForMultipleObjects(events, false, vxtest::hangLimitMs), plat::WAIT_TIMEOUT);
    EXPECT_FALSE(shared.switched.isSet()) << "the WATCH thread switched the current module";
    EXPECT_EQ(LoadResCString(1109), ownText);
    shared.looked.set();
    EXPECT_EQ(plat::waitForSingleObject(shared.dispatched, vxtest::hangLimitMs), plat::WAIT_OBJECT_0);
    EXPECT_EQ(plat::currentResourceModule(), module);
    EXPECT_EQ(promptSnapshot().currentLine, "Vornex: Připraven."); // the library's text all the same

    closeWatchWindow();
    EXPECT_TRUE(stopWatchThread(vxtest::hangLimitMs));
    plat::setResourceSwitchObserver(nullptr);
    setStatusDispatch(dispatchIdCmd);
    plat::setCurrentResourceModule(before);
    plat::freeResourceModule(module);
    acadEnvKeyPath.clear();
    deleteConfig();
}

} // namespace
