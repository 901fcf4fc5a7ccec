#include "common/resbuf.h"
#include "dxf/cad_services.h"
#include "dxf/command_state.h"
#include "dxf/dxf_io.h"
#include "dxf/dxf_read.h"
#include "dxf/layer_keys.h"
#include "host/acad_env.h"
#include "host/command_text_layers.h"
#include "host/erase_check.h"
#include "host/errors.h"
#include "host/input_services.h"
#include "host/menuwork_cad_testing.h"
#include "host/module_api.h"
#include "host/pick_state.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace mwtest;

namespace {
namespace moduleSelectTest {

std::vector<std::string> lines;
void printLine(const char* t) {
    lines.push_back(std::string("print:") + t);
}
void appendLine(const char* t) {
    lines.push_back(std::string("append:") + t);
}

int loadCount = 2;
std::vector<bool> loads; // dropLocked of each load
int fakeLoad(const char* name, const DxfInLoad& how) {
    EXPECT_STREQ(name, dxfInFileName);
    EXPECT_FALSE(how.append);
    EXPECT_FALSE(how.skipLayerKeys);
    EXPECT_FALSE(how.quiet);
    loads.push_back(how.dropLocked);
    return loadCount;
}

const std::string cancel = "\x03\x03";

class SelectObjectsTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        lines.clear();
        loads.clear();
        loadCount = 2;
        MenuWorkDispatch d;
        d.printLine = printLine;
        d.appendLine = appendLine;
        SetMenuWorkDispatch(d);
        SetLoadDxfIn(fakeLoad);
        ASSERT_TRUE(plat::fs::createDirectories("C:\\Work"));
        workFolder = "C:\\Work";
        cad.vars = {{"FILEDIA", "1"}, {"HIGHLIGHT", "0"}, {"LASTPOINT", "4,5,6"}};
        // A CAD whose erases take: the check export behind one writes the emptied set.
        cad.onMacro = [](const std::string& text) {
            if (text.find("DXFCHK.DXF") != std::string::npos)
                plat::fs::writeFileAtomic("C:\\Work\\DXFCHK.DXF",
                                          "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
        };
        ASSERT_TRUE(initMenuWork(1));
    }
    void TearDown() override {
        SetLoadDxfIn(nullptr);
        workFolder.clear();
        EngineTest::TearDown();
    }
    static resbuf_16* points(std::vector<std::array<double, 3>> ps, std::vector<resbuf_16>& store) {
        store.assign(ps.size(), resbuf_16{});
        for (size_t i = 0; i < ps.size(); ++i) {
            store[i].code = typePoint3d;
            std::copy(ps[i].begin(), ps[i].end(), store[i].value.point);
            store[i].next = i + 1 < ps.size() ? &store[i + 1] : nullptr;
        }
        return store.empty() ? nullptr : store.data();
    }
};

TEST_F(SelectObjectsTest, MethodsAndModesThatDoNotFitFailWithoutSending) {
    const std::string failed = "append:" + LoadResCString(126);
    struct Row {
        int method, mode;
        bool message;
    } rows[] = {
        {3, 6, false}, {3, -1, false}, // mode out of range: nothing shown
        {10, 0, true}, {-1, 0, true},  {9, 3, true},
        {9, 2, true},  {2, 1, true},   {6, 0, true}, // 6 without a point
    };
    for (const Row& r : rows) {
        lines.clear();
        EXPECT_EQ(SelectObjects("Vyberte", r.method, r.mode, nullptr), resultFailed)
            << r.method << "/" << r.mode;
        if (r.message)
            EXPECT_EQ(lines, (std::vector<std::string>{"print:Vyberte", failed}))
                << r.method << "/" << r.mode;
        else
            EXPECT_EQ(lines, std::vector<std::string>{"print:Vyberte"}) << r.method << "/" << r.mode;
    }
    EXPECT_TRUE(cad.sent().empty());
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(pickInProgress, 0);
}

TEST_F(SelectObjectsTest, SelectionTextsOfTheMethods) {
    double at[3] = {1.5, 2, 7};
    struct Row {
        int method, mode;
        std::string text;
    } rows[] = {
        {3, 0, "_SELECT\n_ALL\n\n"},
        {3, 2, "_SELECT\n_P\n_ALL\n\n"},
        {4, 0, "_SELECT\n_L\n\n"},
        {4, 1 + 1, "_SELECT\n_P\n_L\n\n"},
        {6, 0, "_SELECT\n_C\n_NON\n1.5,2.\n_NON\n1.5,2.\n\n"},
        {6, 2, "_SELECT\n_P\n_C\n1.5,2.\n1.5,2.\n\n"},
        {9, 0, "_SELECT\n_P\n"},
    };
    for (const Row& r : rows) {
        size_t before = cad.sent().size();
        EXPECT_EQ(SelectObjects(nullptr, r.method, r.mode, at), resultOk) << r.text;
        auto sent = cad.sent();
        ASSERT_EQ(sent.size(), before + 1) << r.text;
        EXPECT_EQ(sent.back(), r.text + acltTail + cancel);
    }
    EXPECT_TRUE(loads.empty());
}

TEST_F(SelectObjectsTest, FenceSendsThinCrossingPolygonsPerSegment) {
    std::vector<resbuf_16> store;
    resbuf_16* fence = points({{0, 0, 0}, {10, 0, 0}, {10, 20, 0}}, store);
    EXPECT_EQ(SelectObjects(fence, 8, 0, nullptr), resultOk);
    auto sent = cad.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].substr(0, sent[0].find(acltTail)),
              "_SELECT\n_CP\n_non 0,-0.01,0\n_non 0,0.01,0\n_non 10,0.01,0\n_non 10,-0.01,0\n\n\n");
    EXPECT_EQ(sent[1].substr(0, sent[1].find(acltTail)),
              "_SELECT\n_P\n_CP\n_non 10.02,0,0\n_non 9.98,0,0\n_non 9.98,20,0\n_non 10.02,20,0\n\n\n");
    EXPECT_TRUE(lines.empty()); // the fence shows no prompt
    // The points are the caller's no longer: a copy is kept.
    store.clear();
    resbuf_16* kept = GetPickedPoints();
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->next, nullptr);
    EXPECT_EQ(kept->next->next->value.point[1], 20);

    // One point: nothing to send, the point is kept.
    fence = points({{3, 4, 0}}, store);
    EXPECT_EQ(SelectObjects(fence, 8, 0, nullptr), resultFailed);
    EXPECT_EQ(cad.sent().size(), 2u);
    kept = GetPickedPoints();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->next, nullptr);
    EXPECT_EQ(kept->value.point[0], 3);
}

TEST_F(SelectObjectsTest, FencePickedByTheUserAsksForMoreAfterTwoPoints) {
    cad.stringResults = {resultOk, resultOk, resultOk, acltEnd};
    EXPECT_EQ(SelectObjects("Plot:  ", 5, 0, nullptr), resultOk);
    ASSERT_EQ(cad.prompts.size(), 4u);
    EXPECT_EQ(cad.prompts[0], "\nPlot:  ");
    EXPECT_EQ(cad.prompts[1], "\nPlot:  ");
    EXPECT_EQ(cad.prompts[2], "\nPlot " + LoadResCString(129) + ":");
    int count = 0;
    for (resbuf_16* p = GetPickedPoints(); p; p = p->next)
        ++count;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(cad.sent().size(), 2u);

    // Cancelled: no points are kept and the prompt window says so.
    cad.stringResults = {resultOk, resultCancel};
    lines.clear();
    EXPECT_EQ(SelectObjects("Plot", 5, 0, nullptr), resultCancel);
    EXPECT_EQ(GetPickedPoints(), nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"print:Plot", "print:Plot", "append:" + LoadResCString(103)}));
}

TEST_F(SelectObjectsTest, ModesThreeToFiveExportTheSelectionAndLoadIt) {
    const std::string path = "\"C:/Work/DXFIN.DXF\"";
    struct Row {
        int mode;
        const char* filedia;
        const char* highlight;
        std::string script;
        bool dropLocked;
    } rows[] = {
        {3, "1", "0", "_FILEDIA\n0\n_DXFOUT\n" + path + "\n_O\n_P\n\n_BINARY\n_FILEDIA\n1\n", false},
        {4, "0", "1", "_HIGHLIGHT\n0\n_DXFOUT\n" + path + "\n_O\n_P\n\n_BINARY\n_HIGHLIGHT\n1\n", true},
        {5, "x", "1", "_HIGHLIGHT\n0\n_DXFOUT\n" + path + "\n_O\n_P\n\n_BINARY\n_HIGHLIGHT\n1\n", true},
    };
    for (const Row& r : rows) {
        cad.vars["FILEDIA"] = r.filedia;
        cad.vars["HIGHLIGHT"] = r.highlight;
        loads.clear();
        size_t before = cad.sent().size();
        EXPECT_EQ(SelectObjects(nullptr, 0, r.mode, nullptr), resultOk) << r.mode;
        auto sent = cad.sent();
        // The erase of mode 4 follows the load as a command of its own.
        ASSERT_EQ(sent.size(), before + (r.mode == 4 ? 2 : 1));
        EXPECT_EQ(sent[before].substr(0, r.script.size()), r.script) << r.mode;
        if (r.mode == 4) {
            EXPECT_TRUE(sent.back().starts_with("_HIGHLIGHT\n0\n_ERASE\n_P\n\n")) << sent.back();
        }
        EXPECT_EQ(loads, std::vector<bool>{r.dropLocked});
    }
    // Nothing loaded (everything dropped, or the file not read): a failure, and nothing erased.
    loadCount = 0;
    EXPECT_EQ(SelectObjects(nullptr, 0, 3, nullptr), resultFailed);
    for (int failedLoad : {0, -1}) {
        loadCount = failedLoad;
        size_t before = cad.sent().size();
        EXPECT_EQ(SelectObjects(nullptr, 0, 4, nullptr), resultFailed);
        ASSERT_EQ(cad.sent().size(), before + 1);
        EXPECT_EQ(cad.sent().back().find("_ERASE"), std::string::npos);
    }
    // A CAD that does not take the script: nothing is loaded.
    loads.clear();
    loadCount = 2;
    cad.acceptMacro = false;
    EXPECT_EQ(SelectObjects(nullptr, 0, 3, nullptr), resultFailed);
    EXPECT_TRUE(loads.empty());
}

// The end of an earlier exchange (IDCMD 2001) is handled inside the export's
// wait and deletes DXFIN.DXF unless a selection holds it: the selection
// holds it from its export's send through its read, and no longer.
TEST_F(SelectObjectsTest, TheSelectionHoldsItsFileFromTheExportThroughTheRead) {
    std::vector<bool> held;
    cad.onMacro = [&](const std::string&) { held.push_back(selectionExportUnderWay()); };
    SetLoadDxfIn([](const char*, const DxfInLoad&) { return selectionExportUnderWay() ? 2 : 0; });
    for (int mode : {3, 5}) {
        held.clear();
        EXPECT_EQ(SelectObjects(nullptr, 0, mode, nullptr), resultOk) << mode;
        EXPECT_EQ(held, std::vector<bool>{true}) << mode;
        EXPECT_FALSE(selectionExportUnderWay()) << mode;
    }
    cad.acceptMacro = false;
    EXPECT_EQ(SelectObjects(nullptr, 0, 3, nullptr), resultFailed);
    EXPECT_FALSE(selectionExportUnderWay());
}

// A drawing of lines, each a handle and a layer; `lockedLayer` locked.
std::string linesDxf(std::vector<std::pair<const char*, const char*>> lines,
                     const char* lockedLayer = nullptr) {
    std::string out;
    if (lockedLayer)
        out += std::string("0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\n") + lockedLayer +
               "\n70\n4\n62\n7\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n";
    out += "0\nSECTION\n2\nENTITIES\n";
    for (const auto& [handle, layer] : lines)
        out += std::string("0\nLINE\n5\n") + handle + "\n8\n" + layer + "\n10\n0\n20\n0\n11\n1\n21\n1\n";
    return out + "0\nENDSEC\n0\nEOF\n";
}

// The erase of mode 4 is seen by an export of the previous selection set
// behind it, not taken at the CAD's word: an erase empties the set, so a
// check file that still holds a picked object is an erase refused, which is
// sent once more; refused twice, the selection fails. An object of a locked
// layer stays after any erase. Without a check file nobody saw whether the
// erase took: the selection fails (the module's undo gives back what it may
// have taken), and a message names the check file.
TEST_F(SelectObjectsTest, ModeFourSeesWhetherTheCadErased) {
    const std::string check = "_DXFOUT\n\"C:/Work/DXFCHK.DXF\"\n_O\n_P\n\n_BINARY\n";
    struct Row {
        const char* name;
        int refusals;      // erases the CAD refuses before it runs one
        bool checkWritten; // the CAD writes the check file
        bool locked;       // one picked object lies on a locked layer
        int result;
        std::size_t erases; // erase texts sent
    } rows[] = {
        {"erased", 0, true, false, resultOk, 1},
        {"refused once", 1, true, false, resultOk, 2},
        {"refused twice", 2, true, false, resultFailed, 2},
        {"a locked layer's object stays", 0, true, true, resultOk, 1},
        {"a locked layer's object, refused twice", 2, true, true, resultFailed, 2},
        {"no check file", 2, false, false, resultFailed, 1},
        {"no check file, the erase taken", 0, false, false, resultFailed, 1},
    };
    cad.vars["FILEDIA"] = "1";
    cad.vars["HIGHLIGHT"] = "0";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const char* locked = r.locked ? "FIXED" : nullptr;
        const auto picked = r.locked ? linesDxf({{"2A", "0"}, {"2B", "FIXED"}}, locked)
                                     : linesDxf({{"2A", "0"}, {"2B", "0"}});
        const auto left = r.locked ? linesDxf({{"2B", "FIXED"}}, locked) : linesDxf({});
        int refusals = r.refusals;
        cad.onMacro = [&](const std::string& text) {
            if (text.find("DXFIN.DXF") != std::string::npos)
                plat::fs::writeFileAtomic("C:\\Work\\DXFIN.DXF", picked);
            if (text.find("DXFCHK.DXF") != std::string::npos && r.checkWritten)
                plat::fs::writeFileAtomic("C:\\Work\\DXFCHK.DXF", refusals-- > 0 ? picked : left);
        };
        const std::size_t before = cad.sent().size();
        const std::size_t boxesBefore = plat::readMessageBoxRecords().size();
        EXPECT_EQ(SelectObjects(nullptr, 0, 4, nullptr), r.result);
        const std::vector<plat::MessageBoxRecord> boxes = plat::readMessageBoxRecords();
        const auto naming =
            std::count_if(boxes.begin() + std::ptrdiff_t(boxesBefore), boxes.end(), [](const auto& b) {
                return b.text.find("C:\\Work\\DXFCHK.DXF") != std::string::npos;
            });
        EXPECT_EQ(naming, r.checkWritten ? 0 : 1);
        const std::vector<std::string> sent = cad.sent();
        std::vector<std::string> erases;
        for (std::size_t i = before; i < sent.size(); ++i)
            if (sent[i].find("_ERASE\n_P\n\n") != std::string::npos ||
                sent[i].find("_erase\n_P\n\n") != std::string::npos)
                erases.push_back(sent[i]);
        ASSERT_EQ(erases.size(), r.erases);
        // Each erase with its check behind it, between the file dialogs off and on again.
        for (const std::string& e : erases)
            EXPECT_NE(e.find("\n\n" + check + "_FILEDIA\n1\n"), std::string::npos) << e;
        EXPECT_TRUE(erases.front().starts_with("_FILEDIA\n0\n_ERASE\n_P\n\n")) << erases.front();
        EXPECT_FALSE(plat::fs::isFile("C:\\Work\\DXFCHK.DXF"));
    }
    cad.onMacro = nullptr;
}

// The erase of mode 4 is taken back by the undo of the command's group:
// nothing is erased before the group the frame began is seen open (UNDOCTL
// bit 8). A refused UNDO BEGIN goes once more; still none open, the
// selection fails with nothing erased. A CAD without UNDOCTL is taken at its word.
TEST_F(SelectObjectsTest, ModeFourErasesOnlyInsideAnOpenGroup) {
    struct Row {
        const char* name;
        const char* undoCtl; // null: not answered
        int result;
        std::size_t begins; // UNDO BEGIN sent
        bool erased;
    } rows[] = {
        {"group open", "8", resultOk, 0, true},
        {"no group, still none after its begin", "0", resultFailed, 1, false},
        {"a CAD without UNDOCTL", nullptr, resultOk, 0, true},
    };
    cad.vars["FILEDIA"] = "0";
    cad.vars["HIGHLIGHT"] = "0";
    commandUndoOpen = true;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.undoCtl)
            cad.vars["UNDOCTL"] = r.undoCtl;
        else
            cad.vars.erase("UNDOCTL");
        const std::size_t before = cad.sent().size();
        EXPECT_EQ(SelectObjects(nullptr, 0, 4, nullptr), r.result);
        const std::vector<std::string> sent = cad.sent();
        std::size_t begins = 0, erases = 0;
        for (std::size_t i = before; i < sent.size(); ++i) {
            begins += sent[i].starts_with("_.UNDO\n_BEGIN\n");
            erases += sent[i].find("_ERASE\n_P\n\n") != std::string::npos;
        }
        EXPECT_EQ(begins, r.begins);
        EXPECT_EQ(erases, r.erased ? 1u : 0u);
    }
    commandUndoOpen = false;
    cad.vars.erase("UNDOCTL");
}

struct KeyTable {
    KeyTable() {
        releaseLayerMaps();
        SetLayerKey("W1", "Stena", "Continuous", "", 1, 0, -3, 1, 0, 0);
        createdLayers.clear();
        layerMapsChanged = 0;
    }
    ~KeyTable() {
        releaseLayerMaps();
        createdLayers.clear();
    }
};

TEST_F(SelectObjectsTest, EnsureLayersCreatesEachLayerOnceAfterItsInsertRan) {
    KeyTable keys;
    DxfCadServices services;
    services.release = [] { return 2010; };
    setCadServices(services);
    const char* names[] = {"Nosne", "w1"};
    const std::string insert = "_ucs\n_W\n_-insert\n\"*C:/Work/DXFOUTDEF.DXF\"\n@\n\n\n_ucs\n_P\n";

    // The CAD does not take the insert: false, and nothing counts as created.
    cad.deliver = false;
    EXPECT_FALSE(EnsureLayers(2, names));
    EXPECT_TRUE(createdLayers.empty());
    cad.deliver = true;

    EXPECT_TRUE(EnsureLayers(2, names));
    ASSERT_EQ(cad.sent().size(), 1u);
    EXPECT_EQ(cad.sent()[0].substr(0, insert.size()), insert);
    EXPECT_TRUE(plat::fs::exists("C:\\Work\\DXFOUTDEF.DXF"));
    // The file defines both: the layer of the key and the layer given by its name.
    {
        dxfDBase defs;
        ASSERT_EQ(readDxf(&defs, plat::fs::resolve("C:\\Work\\DXFOUTDEF.DXF").c_str()), 0);
        sectionDxf* tables = defs.section("TABLES", false);
        ASSERT_NE(tables, nullptr);
        const int64_t layers = tables->findTable("LAYER", false);
        EXPECT_GE(tables->findTableRecord(layers, "Stena"), 0);
        EXPECT_GE(tables->findTableRecord(layers, "Nosne"), 0);
    }

    // Known in any letter case: nothing is sent.
    const char* again[] = {"NOSNE", "W1"};
    EXPECT_TRUE(EnsureLayers(2, again));
    EXPECT_EQ(cad.sent().size(), 1u);
    const char* oneNew[] = {"nosne", "Příčky"};
    EXPECT_TRUE(EnsureLayers(2, oneNew));
    EXPECT_EQ(cad.sent().size(), 2u);

    // Changed layer maps forget them, even with no names.
    layerMapsChanged = 1;
    EXPECT_TRUE(EnsureLayers(0, names));
    EXPECT_EQ(layerMapsChanged, 0);
    EXPECT_TRUE(createdLayers.empty());
    EXPECT_TRUE(EnsureLayers(2, again));
    EXPECT_EQ(cad.sent().size(), 3u);
    setCadServices({});
}

} // namespace moduleSelectTest
} // namespace
