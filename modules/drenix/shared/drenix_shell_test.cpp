// The module shell: the exports of the built Drenix.vrx refuse without a host
// or with a host that lacks the services, leaving the drawing alone; host
// binding and its cached values; the resource switch; the help path.
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "modules/drenix/shared/tzb_element.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/number.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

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
int sendResult = resultOk;       // what the CAD answers a command
int send(const char* text) {
    sent.push_back(text);
    return sendResult;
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
// which the caller says itself. A U the CAD did not take (it is gone, its
// hook still answering UNDOCTL for a moment) is no refusal: the user hears
// that the objects may be missing.
TEST(DrenixShell, TakeBackSendsTheUndoAgainOnlyWhenItWasRefused) {
    struct Case {
        std::vector<const char*> undoCtl;
        std::size_t undos;
        TakeBack back;
        int sendResult = resultOk;
    } cases[] = {{{"1"}, 1, TakeBack::taken},
                 {{"9", "1"}, 2, TakeBack::taken},
                 {{"9", "9"}, 2, TakeBack::refused},
                 {{"9", nullptr}, 2, TakeBack::unchecked},
                 {{nullptr}, 1, TakeBack::unchecked},
                 {{"x"}, 1, TakeBack::unchecked},
                 {{"53"}, 1, TakeBack::taken},
                 {{"9", "9"}, 1, TakeBack::unsent, resultFailed},
                 {{"9", "9"}, 1, TakeBack::unsent, resultError}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.undoCtl.front() ? c.undoCtl.front() : "(none)") + " send " +
                     std::to_string(c.sendResult));
        vxtest::TempRuntimeRoot root;
        fake_host::Installed host;
        export2d::setSlot<export2d::slotSendCommand>(fake_host::table.slots, undoHost::send);
        export2d::setSlot<export2d::slotGetVarStr>(fake_host::table.slots, undoHost::getVarStr);
        undoHost::sent.clear();
        undoHost::undoCtl.assign(c.undoCtl.begin(), c.undoCtl.end());
        undoHost::sendResult = c.sendResult;
        plat::readMessageBoxRecords();
        EXPECT_EQ(takeBackSelection(), c.back);
        EXPECT_EQ(undoHost::sent, std::vector<std::string>(c.undos, "_u\n"));
        const auto boxes = plat::readMessageBoxRecords();
        const bool told = c.back == TakeBack::refused || c.back == TakeBack::unsent;
        ASSERT_EQ(boxes.size(), told ? 1u : 0u);
        if (c.back == TakeBack::refused) {
            EXPECT_NE(boxes[0].text.find("U (Zp"), std::string::npos) << boxes[0].text;
        }
        if (c.back == TakeBack::unsent) {
            EXPECT_EQ(boxes[0].text.find("odm\xC3\xADtl"), std::string::npos) << boxes[0].text;
            EXPECT_NE(boxes[0].text.find("mohou ve v\xC3\xBDkresu chyb\xC4\x9Bt"), std::string::npos)
                << boxes[0].text;
        }
    }
    undoHost::sendResult = resultOk;
    // A host that sends no command took nothing through one.
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    fake_host::table.slots[export2d::slotSendCommand] = nullptr;
    EXPECT_EQ(takeBackSelection(), TakeBack::taken);
}

namespace pickHost {
int failedMode = -1;          // the mode of SelectObjects that fails; -1: none
bool emptyLoad = false;       // its export came and loaded no object (nothing was picked)
int entities = 0, blocks = 0; // the input the host holds
int select(const void*, int method, int mode, double*) {
    fake_host::steps.push_back("select " + std::to_string(method) + " " + std::to_string(mode));
    if (mode != failedMode)
        return resultOk;
    if (emptyLoad)
        entities = 0, blocks = 2;
    return resultFailed;
}
int entityCount() {
    return entities;
}
int blockCount() {
    return blocks;
}
int reset() {
    entities = 0;
    return resultOk;
}
int make(const resbuf_16* list) {
    entities += list ? 1 : 0;
    return resultOk;
}
} // namespace pickHost

// The way a command takes the picked objects: loaded first (pick, then
// export and load), erased right before its output. A load that fails
// erased nothing and takes nothing back; an erase that fails may have run
// and is taken back by the U; either names the exchange file. A pick that
// ends (Esc) or picked nothing (Enter: its export loads no object) says nothing.
TEST(DrenixShell, PickLoadAndEraseTakeBackOnlyWhatAnEraseTook) {
    struct Case {
        const char* name;
        bool (*run)(const char*);
        int failedMode;
        bool result;
        std::vector<std::string> steps;
        bool emptyLoad = false;
        bool earlierInput = true; // false: no input loaded yet, not even tables
    } cases[] = {
        {"Load", loadSelection, -1, true, {"select 2 0", "select 0 5"}},
        {"LoadPickEnded", loadSelection, 0, false, {"select 2 0"}},
        {"LoadFailed", loadSelection, 5, false, {"select 2 0", "select 0 5"}},
        {"LoadNothingPicked", loadSelection, 5, false, {"select 2 0", "select 0 5"}, true},
        {"LoadNothingPickedFirst", loadSelection, 5, false, {"select 2 0", "select 0 5"}, true, false},
        {"LoadFailedFirst", loadSelection, 5, false, {"select 2 0", "select 0 5"}, false, false},
        {"Erase", +[](const char* p) { return eraseSelection(p); }, -1, true, {"select 0 4"}},
        {"EraseFailed",
         +[](const char* p) { return eraseSelection(p); },
         4,
         false,
         {"select 0 4", "send _u\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        fake_host::Installed host;
        fake_host::recordSteps();
        export2d::setSlot<export2d::slotSelectObjects>(fake_host::table.slots, pickHost::select);
        export2d::setSlot<export2d::slotGetDxfInEntityCount>(fake_host::table.slots, pickHost::entityCount);
        export2d::setSlot<export2d::slotGetDxfInBlockCount>(fake_host::table.slots, pickHost::blockCount);
        export2d::setSlot<export2d::slotResetDxfIn>(fake_host::table.slots, pickHost::reset);
        export2d::setSlot<export2d::slotEntMakeDxfIn>(fake_host::table.slots, pickHost::make);
        pickHost::failedMode = c.failedMode;
        pickHost::emptyLoad = c.emptyLoad;
        export2d::setSlot<export2d::slotFindTableRecord>(
            fake_host::table.slots, +[](const char*, const char*) -> resbuf_16* { return nullptr; });
        pickHost::entities = c.earlierInput ? 3 : 0, pickHost::blocks = c.earlierInput ? 2 : 0;
        plat::readMessageBoxRecords();
        EXPECT_EQ(c.run("Vyberte"), c.result);
        EXPECT_EQ(fake_host::steps, c.steps);
        const auto boxes = plat::readMessageBoxRecords();
        const bool told = c.failedMode > 0 && !c.emptyLoad;
        ASSERT_EQ(boxes.size(), told ? 1u : 0u);
        if (told) {
            EXPECT_NE(boxes[0].text.find("DXFIN.DXF"), std::string::npos) << boxes[0].text;
        }
    }
}

namespace exactHost {
// What each selection's export loads (handles of the picked records), in turn; the last one stays.
std::deque<std::vector<std::string>> loads;
std::vector<resbuf_16*> records;
std::vector<std::string> scripts;
resbuf_16* record(const std::string& handle) {
    for (resbuf_16* r : records)
        if (findGroup(r, 5) && findGroup(r, 5)->value.text == handle)
            return r;
    return nullptr;
}
int select(const void*, int method, int mode, double*) {
    fake_host::steps.push_back("select " + std::to_string(method) + " " + std::to_string(mode));
    fake_host::input.clear();
    std::vector<std::string> load;
    if (mode == 5 && !loads.empty()) {
        load = loads.front();
        if (loads.size() > 1)
            loads.pop_front();
    } else {
        load = {"A", "B", "C", "D"}; // the pick (or the previous selection at the erase, as the last load)
        if (mode == 4 && !loads.empty())
            load = loads.front();
    }
    for (const std::string& h : load)
        fake_host::input.push_back(record(h));
    return resultOk;
}
int send(const char* text) {
    scripts.push_back(text);
    fake_host::steps.push_back("send");
    return resultOk;
}
} // namespace exactHost

// The hand-over of the replaced objects alone (A, a line, and B, a tap's
// INSERT, of the picked A to D): the selection at their points is erased
// when its export loads just them; other points at each further try when
// it loads another picked object too, the first such again when no try
// held them alone (the other picked object then goes back with the
// output); never one
// missing a replaced object or holding an object the user did not pick:
// nothing is erased and the user is told. A replaced object no crossing can
// be put on (an ARC), or every picked object replaced, leaves the whole
// pick the previous selection.
// The steps of `n` selections tried and loaded, and of the erase after them.
std::vector<std::string> tries(int n, bool erased) {
    std::vector<std::string> steps;
    for (int i = 0; i < n; ++i)
        steps.insert(steps.end(), {"send", "select 0 5"});
    if (erased)
        steps.push_back("select 0 4");
    return steps;
}

TEST(DrenixShell, HandOverErasesJustWhatTheOutputReplaces) {
    const double a0[3] = {0, 0, 0}, a1[3] = {100, 0, 0}, b0[3] = {100, 0, 0}, c0[3] = {50, 50, 0};
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> loads; // each exact selection's, then the erase's
        bool arcReplaced;
        bool result;
        std::vector<std::string> steps;
        std::vector<std::string> left; // of A to D, those left in the drawing
    } cases[] = {
        {"Exact", {{"A", "B"}}, false, true, {"send", "select 0 5", "select 0 4"}, {"C", "D"}},
        {"ExactAtTheSecondTry",
         {{"A", "B", "C"}, {"A", "B"}},
         false,
         true,
         {"send", "select 0 5", "send", "select 0 5", "select 0 4"},
         {"C", "D"}},
        {"ExactAtTheThirdTry",
         {{"A", "B", "C"}, {"A", "B", "D"}, {"A", "B"}},
         false,
         true,
         {"send", "select 0 5", "send", "select 0 5", "send", "select 0 5", "select 0 4"},
         {"C", "D"}},
        // Every try holds a picked object too: the first such again.
        {"WithAPickedObject",
         {{"A", "B", "C"}, {"A", "B", "X"}, {"A", "B", "C"}},
         false,
         true,
         tries(8, true),
         {"D"}},
        {"WithAPickedObjectAtTheLastTry",
         {{"A", "B", "X"},
          {"A", "B", "X"},
          {"A", "B", "X"},
          {"A", "B", "X"},
          {"A", "B", "X"},
          {"A", "B", "X"},
          {"A", "B", "C"}},
         false,
         true,
         tries(7, true),
         {"D"}},
        {"MissingAReplacedObject", {{"A"}, {"A", "C"}}, false, false, tries(7, false), {}},
        {"WithAnUnpickedObject", {{"A", "B", "X"}}, false, false, tries(7, false), {}},
        {"NoPointForAReplacedObject", {}, true, true, {"select 0 4"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        fake_host::Installed host;
        fake_host::recordSteps();
        for (resbuf_16* r : exactHost::records)
            freeResbufList(r);
        exactHost::records = {
            buildList(0, "LINE", 5, "A", 8, "VODA", 10, a0, 11, a1, LIST_END),
            buildList(0, "INSERT", 5, "B", 8, "VODA", 2, "TAP", 10, b0, LIST_END),
            c.arcReplaced ? buildList(0, "ARC", 5, "C", 8, "0", 10, c0, 40, 10.0, LIST_END)
                          : buildList(0, "POLYLINE", 5, "C", 8, "0", 10, c0, LIST_END),
            buildList(0, "TEXT", 5, "D", 8, "0", 10, c0, 1, "text", LIST_END),
            buildList(0, "LINE", 5, "X", 8, "0", 10, a0, 11, c0, LIST_END),
        };
        exactHost::loads.clear();
        export2d::setSlot<export2d::slotSelectObjects>(fake_host::table.slots, exactHost::select);
        export2d::setSlot<export2d::slotSendCommand>(fake_host::table.slots, exactHost::send);
        plat::readMessageBoxRecords();
        ASSERT_TRUE(loadSelection("Vyberte"));
        exactHost::loads.assign(c.loads.begin(), c.loads.end());
        exactHost::scripts.clear();
        fake_host::steps.clear();
        std::vector<const resbuf_16*> replaced = {exactHost::records[0], exactHost::records[1]};
        if (c.arcReplaced)
            replaced.push_back(exactHost::records[2]);
        EXPECT_EQ(eraseSelection("Vyberte", replaced), c.result);
        EXPECT_EQ(fake_host::steps, c.steps);
        const auto boxes = plat::readMessageBoxRecords();
        ASSERT_EQ(boxes.size(), c.result ? 0u : 1u);
        if (!c.result) {
            EXPECT_NE(boxes[0].text.find("Nic nebylo vymaz\xC3\xA1no"), std::string::npos) << boxes[0].text;
        }
        std::vector<std::string> left;
        LeftPicked leftPicked;
        for (int i = 0; i < 4; ++i)
            if (leftPicked(exactHost::records[size_t(i)]))
                left.push_back(findGroup(exactHost::records[size_t(i)], 5)->value.text);
        EXPECT_EQ(left, c.left);
        // A small square round the line's middle (a quarter of it at the second try) and round the
        // INSERT's point, in world coordinates.
        for (std::size_t k = 0; k < exactHost::scripts.size() && k < 2; ++k) {
            const std::string& script = exactHost::scripts[k];
            EXPECT_EQ(script.rfind("_UCS\n_W\n_SELECT\n", 0), 0u) << script;
            EXPECT_NE(script.find("\n\n\n_UCS\n_P\n"), std::string::npos) << script;
            std::vector<std::array<double, 2>> centres;
            for (std::size_t at = script.find("_CP\n"); at != std::string::npos;
                 at = script.find("_CP\n", at + 1)) {
                double x[4] = {}, y[4] = {};
                std::size_t line = at + 4;
                for (int i = 0; i < 4; ++i) {
                    // "_non x,y,0", each number read as the system reads one.
                    const std::size_t end = script.find('\n', line);
                    ASSERT_NE(end, std::string::npos) << script;
                    const std::string text = script.substr(line, end - line);
                    ASSERT_EQ(text.rfind("_non ", 0), 0u) << script;
                    const std::size_t comma = text.find(','), last = text.rfind(',');
                    ASSERT_NE(comma, last) << script;
                    const auto px = plat::text::parseNumber(text.substr(5, comma - 5));
                    const auto py = plat::text::parseNumber(text.substr(comma + 1, last - comma - 1));
                    ASSERT_TRUE(px && py && text.substr(last + 1) == "0") << script;
                    x[i] = *px;
                    y[i] = *py;
                    line = end + 1;
                }
                EXPECT_LT(std::max(std::fabs(x[2] - x[0]), std::fabs(y[2] - y[0])), 0.1) << script;
                centres.push_back({(x[0] + x[2]) / 2, (y[0] + y[2]) / 2});
            }
            ASSERT_EQ(centres.size(), 2u) << script;
            EXPECT_NEAR(centres[0][0], k == 0 ? 50 : 25, 1e-9);
            EXPECT_NEAR(centres[0][1], 0, 1e-9);
            EXPECT_NEAR(centres[1][0], 100, 1e-9);
            EXPECT_NEAR(centres[1][1], 0, 1e-9);
        }
    }
    for (resbuf_16* r : exactHost::records)
        freeResbufList(r);
    exactHost::records.clear();
    fake_host::input.clear();
    forgetSelection();
}

namespace crossingHost {
// The picked objects; a selection holds what a crossing square of the last
// script sent passes through (the whole pick before any was sent).
std::vector<resbuf_16*> records;
std::vector<std::array<double, 4>> squares; // x0, y0, x1, y1
bool sent = false;
int sends = 0;
std::vector<std::string> erased;

double distanceToSegment(const double* p, const double* a, const double* b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double l = dx * dx + dy * dy;
    const double t = l == 0 ? 0 : std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l, 0.0, 1.0);
    return std::hypot(a[0] + t * dx - p[0], a[1] + t * dy - p[1]);
}
bool caught(const resbuf_16* r) {
    for (const auto& q : squares) {
        const double c[2] = {(q[0] + q[2]) / 2, (q[1] + q[3]) / 2};
        const double half = std::fabs(q[2] - q[0]) / 2;
        const std::string kind = findGroup(r, 0)->value.text;
        // An object seen from below (extrusion down Z) holds its X mirrored.
        const resbuf_16* normal = findGroup(r, 210);
        const double mirror = normal && normal->value.point[2] < 0 ? -1 : 1;
        std::vector<std::array<double, 2>> held;
        for (const resbuf_16* g = r; g; g = g->next)
            if (g->code == 10 || g->code == 11)
                held.push_back({mirror * g->value.point[0], g->value.point[1]});
        std::vector<const double*> points;
        for (const auto& p : held)
            points.push_back(p.data());
        if (kind == "TEXT" &&
            std::max(std::fabs(points[0][0] - c[0]), std::fabs(points[0][1] - c[1])) <= half)
            return true;
        for (size_t i = 0; kind != "TEXT" && i + 1 < points.size(); ++i)
            if (distanceToSegment(c, points[i], points[i + 1]) <= half)
                return true;
    }
    return false;
}
int select(const void*, int, int mode, double*) {
    fake_host::input.clear();
    if (mode < 4)
        return resultOk;
    for (resbuf_16* r : records)
        if (!sent || caught(r))
            fake_host::input.push_back(r);
    if (mode == 4)
        for (const resbuf_16* r : fake_host::input)
            erased.push_back(findGroup(r, 5)->value.text);
    return resultOk;
}
int send(const char* text) {
    sent = true;
    ++sends;
    squares.clear();
    std::vector<double> xy;
    for (const char* at = std::strstr(text, "_non "); at; at = std::strstr(at + 1, "_non ")) {
        // "x,y,0", each number read as the system reads one.
        const std::string point(at + 5, std::strcspn(at + 5, "\n"));
        const std::size_t comma = point.find(','), last = point.rfind(',');
        const auto x = plat::text::parseNumber(point.substr(0, comma));
        const auto y = plat::text::parseNumber(point.substr(comma + 1, last - comma - 1));
        if (comma != last && x && y)
            xy.insert(xy.end(), {*x, *y});
    }
    for (size_t i = 0; i + 8 <= xy.size(); i += 8)
        squares.push_back({xy[i], xy[i + 1], xy[i + 4], xy[i + 5]});
    return resultOk;
}
} // namespace crossingHost

// Pipes drawn as users draw them (a line, a polyline of several straight
// pieces, either way round, the polyline at times seen from below), with the user's own texts and lines lying
// on them at eighths of a piece and anywhere else: as long as no more than six of them lie on the pipes, a
// set of points is found where the crossings catch the pipes alone, and the erase takes just the pipes,
// whatever lies where. Seeded; each case is a drawing the generator made.
TEST(DrenixShell, TheHandOverFindsPointsWhereOnlyThePipesLie) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    fake_host::recordSteps();
    export2d::setSlot<export2d::slotSelectObjects>(fake_host::table.slots, crossingHost::select);
    export2d::setSlot<export2d::slotSendCommand>(fake_host::table.slots, crossingHost::send);
    std::mt19937 random(20261217);
    auto coordinate = [&] { return double(std::uniform_int_distribution<int>(-5000, 5000)(random)); };
    for (int n = 0; n < 300; ++n) {
        SCOPED_TRACE("case " + std::to_string(n));
        for (resbuf_16* r : crossingHost::records)
            freeResbufList(r);
        crossingHost::records.clear();
        // The pipes: a line and a polyline of two to four vertices.
        double a[3] = {coordinate(), coordinate(), 0}, b[3] = {coordinate(), coordinate(), 0};
        if (a[0] == b[0] && a[1] == b[1])
            b[0] += 100;
        crossingHost::records.push_back(buildList(0, "LINE", 5, "P1", 8, "VODA", 10, a, 11, b, LIST_END));
        std::vector<std::array<double, 3>> vertices(size_t(std::uniform_int_distribution<int>(2, 4)(random)));
        for (auto& v : vertices)
            v = {coordinate(), coordinate(), 0};
        // Seen from below at times: straight down, a hair off it, or by a normal not of unit length.
        const bool fromBelow = random() % 3 == 0;
        static constexpr double downs[3][3] = {{0, 0, -1}, {1e-12, 0, -1}, {0, 0, -2}};
        const double* down = downs[random() % 3];
        resbuf_16* polyline =
            fromBelow ? buildList(0, "LWPOLYLINE", 5, "P2", 8, "VODA", 90, int(vertices.size()), 210, down,
                                  LIST_END)
                      : buildList(0, "LWPOLYLINE", 5, "P2", 8, "VODA", 90, int(vertices.size()), LIST_END);
        resbuf_16* tail = polyline;
        while (tail->next)
            tail = tail->next;
        for (const auto& v : vertices) {
            const double held[3] = {fromBelow ? -v[0] : v[0], v[1], 0};
            tail->next = buildList(10, held, LIST_END);
            tail = tail->next;
        }
        crossingHost::records.push_back(polyline);
        // The user's objects: on the pipes at an eighth of a piece (at most six), and elsewhere.
        std::vector<std::array<double, 4>> pieces = {{a[0], a[1], b[0], b[1]}};
        for (size_t i = 0; i + 1 < vertices.size(); ++i)
            pieces.push_back({vertices[i][0], vertices[i][1], vertices[i + 1][0], vertices[i + 1][1]});
        const int onPipes = std::uniform_int_distribution<int>(0, 6)(random);
        const int elsewhere = std::uniform_int_distribution<int>(0, 3)(random);
        for (int i = 0; i < onPipes + elsewhere; ++i) {
            double at[3] = {coordinate() + 0.5, coordinate() + 0.5, 0};
            if (i < onPipes) {
                const auto& piece =
                    pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
                const double t = std::uniform_int_distribution<int>(1, 7)(random) / 8.0;
                at[0] = piece[0] + t * (piece[2] - piece[0]);
                at[1] = piece[1] + t * (piece[3] - piece[1]);
            }
            const std::string handle = "U" + std::to_string(i);
            if (random() % 2) {
                crossingHost::records.push_back(
                    buildList(0, "TEXT", 5, handle.c_str(), 8, "0", 10, at, 1, "T", LIST_END));
            } else {
                // A short line across the point.
                const double from[3] = {at[0] - 3, at[1] + 7, 0}, to[3] = {at[0] + 3, at[1] - 7, 0};
                const bool there = i < onPipes;
                crossingHost::records.push_back(buildList(0, "LINE", 5, handle.c_str(), 8, "0", 10,
                                                          there ? from : at, 11, there ? to : at, LIST_END));
            }
        }
        crossingHost::sent = false;
        crossingHost::sends = 0;
        crossingHost::erased.clear();
        crossingHost::squares.clear();
        ASSERT_TRUE(loadSelection("Vyberte"));
        EXPECT_TRUE(eraseSelection("Vyberte", {crossingHost::records[0], crossingHost::records[1]}));
        std::sort(crossingHost::erased.begin(), crossingHost::erased.end());
        EXPECT_EQ(crossingHost::erased, (std::vector<std::string>{"P1", "P2"}));
        EXPECT_LE(crossingHost::sends, 7);
    }
    for (resbuf_16* r : crossingHost::records)
        freeResbufList(r);
    crossingHost::records.clear();
    fake_host::input.clear();
    forgetSelection();
}

namespace goneHost {
bool gone = false; // the CAD went away with the insert
const char* getVarStr(const char* name) {
    return !gone && std::string(name) == "UNDOCTL" ? "1" : nullptr;
}
int eofBin(int) {
    gone = true;
    return resultOk;
}
} // namespace goneHost

// A CAD that answered UNDOCTL at the hand-over and nothing after the
// insert went away with it: the host's word that the insert took (it could
// not read the CAD's handle seed back) is no success, and the give-back's
// U, which the CAD does not take, is no refusal.
TEST(DrenixShell, AnInsertTheCadWentAwayWithIsNoSuccess) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    fake_host::recordSteps();
    export2d::setSlot<export2d::slotGetVarStr>(fake_host::table.slots, goneHost::getVarStr);
    export2d::setSlot<export2d::slotDxfEofBin>(fake_host::table.slots, goneHost::eofBin);
    export2d::setSlot<export2d::slotSendCommand>(
        fake_host::table.slots, +[](const char*) -> int { return goneHost::gone ? resultFailed : resultOk; });
    goneHost::gone = false;
    plat::readMessageBoxRecords();
    ASSERT_TRUE(eraseSelection("Vyberte"));
    ASSERT_TRUE(beginOutput());
    EXPECT_LT(finishOutput(), 0);
    tellOutputUnwritten(takeBackSelection());
    const auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.find("odm\xC3\xADtl"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("mohou ve v\xC3\xBDkresu chyb\xC4\x9Bt"), std::string::npos)
        << boxes[0].text;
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

// A CAD as its undo stands: nested groups that UNDOCTL shows only as "some
// group open" (or not at all, an older CAD), U taking the whole outermost
// open group, a user's group possibly open around the command's with the
// user's own line in it, and a plan of refused give-back steps (U or the
// write back), counted in the order they come.
namespace groupsHost {
struct Cad {
    bool older = false, usersGroup = false;
    unsigned refusals = 0; // bit k: the k-th give-back step (U or write back) refused
    unsigned steps = 0;
    int depth = 0;
    bool pickedIn = true, userLineIn = true, pickedWritten = false;
    std::vector<std::string> input; // the handles the input database holds
    std::vector<resbuf_16*> lists;
    std::size_t at = 0;
};
Cad cad;
bool refusedNow() {
    return (cad.refusals >> cad.steps++) & 1u;
}
int send(const char* text) {
    const std::string t = text;
    if (t == "_UNDO\n_BEGIN\n")
        ++cad.depth;
    else if (t == "_UNDO\n_END\n" && cad.depth > 0)
        --cad.depth;
    else if (t == "_u\n" && !refusedNow()) {
        // The outermost open group is one step: the user's takes their line with it.
        if (cad.usersGroup)
            cad.userLineIn = false;
        cad.pickedIn = true;
        cad.depth = 0;
    }
    return resultOk;
}
const char* getVarStr(const char* name) {
    if (cad.older || std::string(name) != "UNDOCTL")
        return nullptr;
    return cad.depth > 0 ? "9" : "1";
}
int select(const void*, int method, int mode, double*) {
    if (mode == 4) {
        cad.input = {"1A", "2B"};
        cad.pickedIn = false;
    } else if (method == 3 && mode == 3) {
        cad.input = {"10"};
        if (cad.pickedIn)
            cad.input.insert(cad.input.end(), {"1A", "2B"});
    }
    return resultOk;
}
resbuf_16* entNext(int restart) {
    if (restart) {
        for (resbuf_16* l : cad.lists)
            freeResbufList(l);
        cad.lists.clear();
        for (const std::string& h : cad.input)
            cad.lists.push_back(buildList(0, "LINE", 5, h.c_str(), LIST_END));
        cad.at = 0;
    }
    return cad.at < cad.lists.size() ? cad.lists[cad.at++] : nullptr;
}
int eofBin(int mode) {
    if (mode >= 0 || refusedNow())
        return -5001;
    cad.pickedIn = cad.pickedWritten = true;
    return resultOk;
}
} // namespace groupsHost

// Over every CAD (with or without UNDOCTL), with or without the user's group
// around the command, and every plan of refusals of the first three
// give-back steps: the user's line stays; no undo goes inside the user's
// group; the command's groups are balanced; the picked objects are back
// whenever the result says so (taken or written), and a result that is
// neither has told the user. One pair is left out of the first: a CAD
// without UNDOCTL cannot show a group of the user's, and there the U takes it.
TEST(DrenixShell, GiveBackTakesNothingOfTheUsersGroup) {
    for (const bool older : {false, true})
        for (const bool usersGroup : {false, true})
            for (unsigned refusals = 0; refusals < 8; ++refusals) {
                SCOPED_TRACE(std::string(older ? "older " : "") + (usersGroup ? "users group " : "") +
                             "refusals " + std::to_string(refusals));
                vxtest::TempRuntimeRoot root;
                fake_host::Installed host;
                using namespace export2d;
                setSlot<slotSendCommand>(fake_host::table.slots, groupsHost::send);
                setSlot<slotGetVarStr>(fake_host::table.slots, groupsHost::getVarStr);
                setSlot<slotSelectObjects>(fake_host::table.slots, groupsHost::select);
                setSlot<slotAltEntNext>(fake_host::table.slots, groupsHost::entNext);
                setSlot<slotDxfEofBin>(fake_host::table.slots, groupsHost::eofBin);
                groupsHost::cad = {};
                groupsHost::cad.older = older;
                groupsHost::cad.usersGroup = usersGroup;
                groupsHost::cad.refusals = refusals;
                // The user's group, then the command frame's.
                groupsHost::cad.depth = usersGroup ? 2 : 1;
                plat::readMessageBoxRecords();
                ASSERT_TRUE(eraseSelection("Vyberte"));
                EXPECT_EQ(groupsHost::cad.depth, usersGroup ? 2 : 1)
                    << "the probe left the groups as they were";
                const TakeBack back = takeBackSelection();
                const auto boxes = plat::readMessageBoxRecords();
                const bool unseen = older && usersGroup;
                if (!unseen) {
                    EXPECT_TRUE(groupsHost::cad.userLineIn);
                }
                if (back == TakeBack::taken || back == TakeBack::written) {
                    EXPECT_TRUE(groupsHost::cad.pickedIn);
                }
                if (back == TakeBack::refused) {
                    EXPECT_EQ(boxes.size(), 1u);
                    EXPECT_FALSE(groupsHost::cad.pickedIn);
                }
                // Both the CAD's UNDOCTL and the drawing answer here.
                EXPECT_NE(back, TakeBack::unchecked);
                // A single refusal never loses the objects: the step goes once more.
                if (std::popcount(refusals & 3u) < 2) {
                    EXPECT_TRUE(groupsHost::cad.pickedIn);
                }
                for (resbuf_16* l : groupsHost::cad.lists)
                    freeResbufList(l);
                groupsHost::cad.lists.clear();
            }
}

} // namespace
} // namespace drenix
