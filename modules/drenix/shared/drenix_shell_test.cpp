// The module shell: the exports of the built Drenix.vrx refuse without a host
// or with a host that lacks the services, leaving the drawing alone; host
// binding and its cached values; the resource switch; the help path.
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "modules/drenix/shared/tzb_element.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"

#include <deque>
#include <filesystem>
#include <gtest/gtest.h>

namespace drenix {
namespace {

namespace fs = std::filesystem;

struct Exports {
    plat::ModuleHandle module = nullptr;
    int (*drenix)() = nullptr;
    int (*plumbingCalc)() = nullptr;
    int (*plumbingTest)() = nullptr;
    vxmodule::Tzb2ManagerExport manager = nullptr;
    void (*flush)(const double*, double, const char*, const char*, const char*, int, double, double,
                  const char*, double, bool, resbuf_16*) = nullptr;
    Exports() {
        module = plat::loadModule((vxtest::buildDir() / "bin" / "Drenix.vrx").string());
        if (!module)
            return;
        drenix = reinterpret_cast<int (*)()>(plat::moduleSymbol(module, "Drenix"));
        plumbingCalc = reinterpret_cast<int (*)()>(plat::moduleSymbol(module, "TzbPlumbingCalc"));
        plumbingTest = reinterpret_cast<int (*)()>(plat::moduleSymbol(module, "TzbPlumbingTest"));
        manager = reinterpret_cast<vxmodule::Tzb2ManagerExport>(plat::moduleSymbol(module, "Tzb2Manager"));
        flush = reinterpret_cast<decltype(flush)>(plat::moduleSymbol(module, "TzbFlushStandMark"));
    }
    ~Exports() {
        if (module)
            plat::freeModule(module);
    }
};

TEST(DrenixShell, ExportsRefuseWithoutAHostOrItsServices) {
    vxtest::TempRuntimeRoot root;
    Exports e;
    ASSERT_NE(e.module, nullptr) << plat::lastModuleError();
    ASSERT_TRUE(e.drenix && e.plumbingCalc && e.plumbingTest && e.manager && e.flush);
    const double at[2] = {0, 0};
    auto runAll = [&](int drenixResult, int calcResult) {
        EXPECT_EQ(e.drenix(), drenixResult);
        EXPECT_EQ(e.plumbingCalc(), calcResult);
        EXPECT_EQ(e.plumbingTest(), 0);
        vxmodule::ByteBlock block;
        EXPECT_EQ(e.manager(nullptr, block), 1);
        EXPECT_EQ(block.count, 0u);
        EXPECT_EQ(block.data, nullptr);
        e.flush(at, 0, "S1", "0", "0", 1, 2.5, 0.8, "STANDARD", 10, false, nullptr);
    };
    runAll(0, 0); // no host in the process
    // The module's resources came with its first export.
    EXPECT_NE(plat::findResourceModule("Drenix.vxr"), nullptr);
    // A host whose table offers the application title only.
    const fs::path arx = root.path() / "host" / "VORNEX2D.ARX";
    fs::create_directories(arx.parent_path());
    fs::copy_file(vxtest::buildDir() / "bin" / "vx_fake_arx_host.so", arx);
    plat::ModuleHandle host = plat::loadModule(arx.string());
    ASSERT_NE(host, nullptr) << plat::lastModuleError();
    runAll(0, 0); // the water-supply calculation needs the CAD window first
    plat::freeModule(host);
}

TEST(DrenixShell, HostBindingAndItsCachedValues) {
    vxtest::TempRuntimeRoot root;
    {
        fake_host::textStyles = {"STANDARD", "ISOCP"};
        fake_host::Installed host;
        fake_host::textStyles = {"STANDARD", "ISOCP"};
        fake_host::drawingUnits = 100;
        fake_host::drawingScale = 20;
        ASSERT_TRUE(bindHost());
        EXPECT_EQ(cachedDrawingUnits, 100);
        EXPECT_EQ(cachedDrawingScale, 20);
        EXPECT_EQ(theApp().textStyleNames, (std::vector<std::string>{"STANDARD", "ISOCP"}));
        EXPECT_EQ(QueryAppTitle(), "VORNEX LT");
        char path[260] = "untouched";
        dataPath(path, "\\DAT\\Drenix.DAT");
        EXPECT_STREQ(path, "C:\\Users\\user\\Profile\\DAT\\Drenix.DAT");

        // A table without units or scale: both read 0, so lengths convert to 0.
        fake_host::table.slots[export2d::slotGetDrawingUnits] = nullptr;
        fake_host::table.slots[export2d::slotGetDrawingScale] = nullptr;
        fake_host::table.slots[export2d::slotGetProfilePath] = nullptr;
        fake_host::table.slots[export2d::slotGetTextStyles] = nullptr;
        ASSERT_TRUE(bindHost());
        EXPECT_EQ(cachedDrawingUnits, 0);
        EXPECT_EQ(cachedDrawingScale, 0);
        EXPECT_TRUE(theApp().textStyleNames.empty());
        std::snprintf(path, sizeof path, "untouched");
        dataPath(path, "\\DAT\\Drenix.DAT");
        EXPECT_STREQ(path, "untouched");
        fake_host::table.slots[export2d::slotDxfHeaderBin] = nullptr;
        fake_host::table.slots[export2d::slotSelectObjects] = nullptr;
        EXPECT_FALSE(beginOutput());
        EXPECT_EQ(selectWithPrompt("x", 2, 0, nullptr), -1);
    }
    EXPECT_FALSE(bindHost());
    EXPECT_EQ(QueryAppTitle(), "ERROR");
}

namespace undoHost {
std::vector<std::string> sent;
std::deque<const char*> undoCtl; // UNDOCTL after each U; null: not answered
int send(const char* text) {
    sent.push_back(text);
    return resultOk;
}
const char* getVarStr(const char* name) {
    if (std::string(name) != "UNDOCTL" || undoCtl.empty())
        return nullptr;
    const char* value = undoCtl.front();
    undoCtl.pop_front();
    return value;
}
} // namespace undoHost

// The give-back's U goes again only when UNDOCTL shows the command's group
// still open after it (the CAD refused it, so it did nothing); a U that ran
// is never followed by another. Refused twice, the user hears that the
// drawing is not as before. A CAD that does not say leaves the U unchecked,
// which the caller says itself.
TEST(DrenixShell, TakeBackSendsTheUndoAgainOnlyWhenItWasRefused) {
    struct Case {
        std::vector<const char*> undoCtl;
        std::size_t undos;
        TakeBack back;
    } cases[] = {{{"1"}, 1, TakeBack::taken},         {{"9", "1"}, 2, TakeBack::taken},
                 {{"9", "9"}, 2, TakeBack::refused},  {{"9", nullptr}, 2, TakeBack::unchecked},
                 {{nullptr}, 1, TakeBack::unchecked}, {{"x"}, 1, TakeBack::unchecked},
                 {{"53"}, 1, TakeBack::taken}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.undoCtl.front() ? c.undoCtl.front() : "(none)");
        vxtest::TempRuntimeRoot root;
        fake_host::Installed host;
        export2d::setSlot<export2d::slotSendCommand>(fake_host::table.slots, undoHost::send);
        export2d::setSlot<export2d::slotGetVarStr>(fake_host::table.slots, undoHost::getVarStr);
        undoHost::sent.clear();
        undoHost::undoCtl.assign(c.undoCtl.begin(), c.undoCtl.end());
        plat::readMessageBoxRecords();
        EXPECT_EQ(takeBackSelection(), c.back);
        EXPECT_EQ(undoHost::sent, std::vector<std::string>(c.undos, "_u\n"));
        const auto boxes = plat::readMessageBoxRecords();
        const bool refused = c.back == TakeBack::refused;
        ASSERT_EQ(boxes.size(), refused ? 1u : 0u);
        if (refused) {
            EXPECT_NE(boxes[0].text.find("U (Zp"), std::string::npos) << boxes[0].text;
        }
    }
    // A host that sends no command took nothing through one.
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    fake_host::table.slots[export2d::slotSendCommand] = nullptr;
    EXPECT_EQ(takeBackSelection(), TakeBack::taken);
}

namespace pickHost {
int failedMode = -1; // the mode of SelectObjects that fails; -1: none
int select(const void*, int method, int mode, double*) {
    fake_host::steps.push_back("select " + std::to_string(method) + " " + std::to_string(mode));
    return mode == failedMode ? resultFailed : resultOk;
}
} // namespace pickHost

// The ways a command takes the picked objects: handed over at once (pick,
// then export, load and erase), or loaded first and erased later. A load
// that fails erased nothing and takes nothing back; an erase that fails may
// have run and is taken back by the U; either names the exchange file. A
// pick that ends (Esc) says nothing.
TEST(DrenixShell, PickLoadAndEraseTakeBackOnlyWhatAnEraseTook) {
    struct Case {
        const char* name;
        bool (*run)(const char*);
        int failedMode;
        bool result;
        std::vector<std::string> steps;
    } cases[] = {
        {"HandOver", handOverSelection, -1, true, {"select 2 0", "select 0 4"}},
        {"HandOverPickEnded", handOverSelection, 0, false, {"select 2 0"}},
        {"HandOverEraseFailed", handOverSelection, 4, false, {"select 2 0", "select 0 4", "send _u\n"}},
        {"Load", loadSelection, -1, true, {"select 2 0", "select 0 5"}},
        {"LoadPickEnded", loadSelection, 0, false, {"select 2 0"}},
        {"LoadFailed", loadSelection, 5, false, {"select 2 0", "select 0 5"}},
        {"Erase", eraseSelection, -1, true, {"select 0 4"}},
        {"EraseFailed", eraseSelection, 4, false, {"select 0 4", "send _u\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        fake_host::Installed host;
        fake_host::recordSteps();
        export2d::setSlot<export2d::slotSelectObjects>(fake_host::table.slots, pickHost::select);
        pickHost::failedMode = c.failedMode;
        plat::readMessageBoxRecords();
        EXPECT_EQ(c.run("Vyberte"), c.result);
        EXPECT_EQ(fake_host::steps, c.steps);
        const auto boxes = plat::readMessageBoxRecords();
        const bool told = c.failedMode > 0;
        ASSERT_EQ(boxes.size(), told ? 1u : 0u);
        if (told) {
            EXPECT_NE(boxes[0].text.find("DXFIN.DXF"), std::string::npos) << boxes[0].text;
        }
    }
}

TEST(DrenixShell, ResourceSwitchIsRestored) {
    plat::ResourceHandle own = plat::loadResourceModule(vxtest::buildDir() / "bin" / "Drenix.vxr");
    ASSERT_NE(own, nullptr);
    plat::ResourceHandle other = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    plat::ResourceHandle before = plat::setCurrentResourceModule(other);
    {
        CUseDrenixRes resources;
        EXPECT_EQ(plat::currentResourceModule(), own);
        EXPECT_EQ(moduleText(146), "1.NP");
        {
            CUseDrenixRes nested;
            EXPECT_EQ(plat::currentResourceModule(), own);
        }
    }
    EXPECT_EQ(plat::currentResourceModule(), other);
    plat::setCurrentResourceModule(before);
}

TEST(DrenixShell, HelpPathBesideTheModule) {
    EXPECT_EQ(helpTopicPath("C:\\Program\\moduly/Drenix.vrx", "::/zdroje\\vv.htm"),
              "C:\\Program\\moduly\\HELP\\tzb2d.chm::/zdroje\\vv.htm");
    EXPECT_EQ(helpTopicPath("C:\\Program/x\\Drenix.vrx", ""), "C:\\Program/x\\HELP\\tzb2d.chm");
    EXPECT_EQ(helpTopicPath("Drenix.vrx", "::/t.htm"), "Drenix.vrx\\HELP\\tzb2d.chm::/t.htm");
}

} // namespace
} // namespace drenix
