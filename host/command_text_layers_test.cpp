/*
 * Runs the layer-key step directly, without the pipeline around it, on a table of two layer keys.
 * A helper lower-cases the text and looks for a layer command, as the pipeline would, and then
 * calls the step. One test compares the resulting texts; the other follows the definitions file
 * and the list of created layers through the modes.
 */
#include "host/command_text_layers.h"

#include "dxf/cad_services.h"
#include "dxf/dxf_io.h"
#include "dxf/layer_keys.h"
#include "host/acad_env.h"
#include "host/cmdline_text.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/resource/resource_module.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

namespace {

// Fills the global layer maps for one test and empties them afterwards, so tests do not see each
// other's keys.
struct KeyTable {
    KeyTable() {
        releaseLayerMaps();
        // The key is in capitals although working texts are lower-case: the step lowers its own
        // copy of the key, while the layer name keeps its case.
        SetLayerKey("W1", "Stena", "Continuous", "", 1, 0, -3, 1, 0, 0);
        SetLayerKey("OKNO", "Okna a dveře", "Continuous", "", 5, 0, -3, 1, 0, 0);
        // Reset after the keys are set, so a test starts with no created layers and no change
        // waiting.
        createdLayers.clear();
        layerMapsChanged = 0;
    }
    ~KeyTable() {
        releaseLayerMaps();
        createdLayers.clear();
    }
};

// ASCII letters only are lowered, so accented bytes reach the step unchanged.
std::string prepared(const char* text, int mode) {
    std::string working = text;
    for (char& c : working)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    applyCommandTextLayerKeys(working, mode, FindLayerCommand(working) >= 0);
    return working;
}

} // namespace

TEST(CommandTextLayerKeys, KeysOfLayerCommandsBecomeLayerNames) {
    KeyTable keys;
    struct Case {
        const char* text;
        int mode;
        const char* want;
    };
    const Case cases[] = {
        {"_-LAYER _S W1\n\n", 0, "_-layer _s Stena\n\n"},
        {"_-layer _s w1,okno\n\n", 0, "_-layer _s Stena,Okna a dveře\n\n"},
        {"_setvar\nclayer\nw1\n", 0, "_setvar\nclayer\nStena\n"},
        {"_line w1 0,0\n", 0, "_line w1 0,0\n"},              // no layer-changing command
        {"_line w1 0,0\n", 3, "_line Stena 0,0\n"},           // mode 3 always replaces
        {"_-layer _s w1x\n", 0, "_-layer _s w1x\n"},          // a key followed by a letter
        {"_-layer _s w1\xe9\n", 0, "_-layer _s Stena\xe9\n"}, // followed by a byte from 0x80 up
        {"_chprop l  _la w1", 0, "_chprop l  _la Stena"},     // at the end of the text
    };
    for (const Case& c : cases)
        EXPECT_EQ(prepared(c.text, c.mode), c.want) << c.text;
}

TEST(CommandTextLayerKeys, KeysCountAsCreatedOnlyWhenTheCadRanTheInsert) {
    vxtest::TempRuntimeRoot root;
    KeyTable keys;
    auto module = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    ASSERT_NE(module, nullptr);
    auto previous = plat::setCurrentResourceModule(module);
    DxfCadServices services;
    services.release = [] { return 2010; };
    setCadServices(services);
    ASSERT_TRUE(plat::fs::createDirectories("C:\\Work"));
    // The work folder is global and is put back at the end; the step writes no definitions while
    // it is empty.
    const std::string savedWork = workFolder;
    workFolder = "C:\\Work";

    // A menu item (mode 2) writes the definitions but sends nothing: not created.
    EXPECT_EQ(prepared("_-layer _s w1\n\n", 2), "_-layer _s Stena\n\n");
    EXPECT_TRUE(plat::fs::exists("C:\\Work\\DXFOUTDEF.DXF"));
    EXPECT_TRUE(createdLayers.empty());
    dxfDBase defs;
    ASSERT_EQ(readDxf(&defs, plat::fs::resolve("C:\\Work\\DXFOUTDEF.DXF").c_str()), 0);
    sectionDxf* tables = defs.section("TABLES", false);
    ASSERT_NE(tables, nullptr);
    // The layer is defined under its name, not under the key "w1".
    EXPECT_GE(tables->findTableRecord(tables->findTable("LAYER", false), "Stena"), 0);

    // Mode 0 without a CAD to run the insert: still not created.
    prepared("_-layer _s w1\n\n", 0);
    // The step adds keys only after SendCommand reports success, which it cannot do here.
    EXPECT_TRUE(createdLayers.empty());

    // A change of the layer maps forgets what was created.
    createdLayers.push_back("w1");
    layerMapsChanged = 1;
    // The text holds no layer command, which shows that the list is emptied even when no key is
    // looked up.
    prepared("_line\n", 0);
    EXPECT_TRUE(createdLayers.empty());
    EXPECT_EQ(layerMapsChanged, 0);

    workFolder = savedWork;
    setCadServices({});
    plat::setCurrentResourceModule(previous);
}
