// Layer keys end to end: the companion (its entry in a child of this test
// program) with the stand-in CAD. A command text that names a key first
// makes the CAD insert a definitions DXF that creates the missing layer (with
// its complex linetype and text style), then reaches it with the layer name;
// the drawing's own keys go into the drawing as a block and come back
// through host-link request 8.

#include "app/cad_launch.h"
#include "app/winmain.h"
#include "dxf/dxf_io.h"
#include "dxf/layer_keys.h"
#include "dxf/layer_map.h"
#include "host/acad_env.h"
#include "host/cmdline.h"
#include "host/cmdline_text.h"
#include "host/command_text_layers.h"
#include "host/config.h"
#include "host/hostlink.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/resource/resource_module.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/support/child.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using e2e::indexOf;
using e2e::readLines;

void driveKeys(const fs::path& results) {
    std::ofstream out(results);
    if (!e2e::waitForCompanionLink()) {
        out << "no client\n";
        return;
    }
    char buf[4096] = "";
    e2e::waitUntil([&] { return hostLink::getVar("DWGNAME", buf); }); // the hook knows its key
    // The start read LayerMap.cfg; the key names a layer the drawing lacks.
    GetLayerFromKey("W1", buf, sizeof buf, 0);
    out << "W1 " << buf << "\n";
    alt_send("_-LAYER _S W1\n\n");
    out << "handshake " << AcadBusyHandshake() << "\n";
    hostLink::getVar("CLAYER", buf);
    out << "CLAYER " << buf << "\n";
    // The same key again: the layer exists now, no second insert.
    alt_send("_-LAYER _C 3 w1\n\n");
    out << "handshake " << AcadBusyHandshake() << "\n";

    // The drawing's own keys: edited, stored in the drawing, read back through the hook.
    ResetLayerMap(1);
    SetLayerKey("W1", "Stěna výkresu", "Continuous", "nosná", 4, 0, 25, 1, 0, 1);
    SetLayerKey("Nový klíč", "Nová vrstva", "Continuous", "", 6, 0, -3, 1, 0, 1);
    SetLayerKeysTag("výkres", 9);
    out << "store " << StoreLayerKeys(1) << "\n";
    out << "handshake " << AcadBusyHandshake() << "\n";
    releaseLayerMaps();
    out << "reload " << reloadLayerMaps(1) << "\n";
    int number = 0;
    char tag[layerKeysTagBufferSize] = "";
    GetLayerKeysTag(tag, &number);
    out << "tag " << tag << " " << number << "\n";
    GetLayerFromKey("w1", buf, sizeof buf, 0);
    out << "W1 " << buf << "\n";
    GetLayerFromKey("NOVÝ KLÍČ", buf, sizeof buf, 0);
    out << "new " << buf << "\n";
    SendRawCommandText("_setenv\nDONE\n1\n");
}

VX_TEST_CHILD(companion_layer_keys) {
    // args: installed companion program, results file, drawing
    return e2e::runLinkedCompanion(args, driveKeys, false);
}

} // namespace

TEST(LayerKeysEndToEnd, KeyedLayerCommandAndTheDrawingsKeys) {
    vxtest::TempRuntimeRoot root;
    std::string script = e2e::writeFile(root.path() / "user.txt", "waitfor DONE\nclose\n");
    auto in = e2e::install({{"Script", script}});
    // The profile's keys in the common data folder.
    const std::string common =
        plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonAppData) + "\\Tessaro\\Vornex LT";
    layerMap keys;
    layerInfo wall;
    wall.name = "Stena";
    wall.colour = 1;
    wall.linetype = "PLYN";
    keys.set("W1", wall);
    ASSERT_TRUE(plat::fs::createDirectories(common + "\\DAT"));
    ASSERT_TRUE(keys.writeFile(common + "\\DAT\\LayerMap.cfg", 0x10000, 0x10000));
    // The install put the support files into the data folder's "Slb".
    ASSERT_TRUE(plat::fs::exists(common + "\\Slb\\ACADLTISO.LIN"));

    const fs::path results = root.path() / "results.txt";
    e2e::SessionCadGuard cadGuard{in};
    const fs::path drawing = root.path() / "plan.dxf";
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", drawing);
    vxtest::ChildProcess companion("companion_layer_keys",
                                   {in.companion.string(), results.string(), drawing.string()});
    ASSERT_EQ(companion.wait(), 0);

    auto res = readLines(results);
    ASSERT_EQ(res.size(), 10u) << (res.empty() ? "" : res[0]);
    EXPECT_EQ(res[0], "W1 Stena");
    EXPECT_EQ(res[1], "handshake 1");
    EXPECT_EQ(res[2], "CLAYER Stena");
    EXPECT_EQ(res[3], "handshake 1");
    EXPECT_EQ(res[4], "store 1");
    EXPECT_EQ(res[5], "handshake 1");
    EXPECT_EQ(res[6], "reload 1");
    EXPECT_EQ(res[7], "tag výkres 9");
    EXPECT_EQ(res[8], "W1 Stěna výkresu");
    EXPECT_EQ(res[9], "new Nová vrstva");

    // The CAD inserted the definitions before the layer command reached it
    // with the layer name, and only once.
    auto lines = vxcad::readJournal(in.journal);
    size_t layer = indexOf(lines, "layer", "Stena");
    size_t ltype = indexOf(lines, "ltype", "PLYN");
    size_t set = indexOf(lines, "layer", "set Stena");
    ASSERT_NE(layer, size_t(-1));
    ASSERT_NE(ltype, size_t(-1));
    ASSERT_NE(set, size_t(-1));
    EXPECT_LT(ltype, layer);
    EXPECT_LT(layer, set);
    std::vector<std::string> inserts, commands;
    for (const auto& c : e2e::journal(in, "cmd")) {
        if (c.find("dxfoutdef.dxf") != std::string::npos || c.find("DXFOUTDEF.DXF") != std::string::npos)
            inserts.push_back(c);
        if (c.rfind("_-layer", 0) == 0)
            commands.push_back(c);
    }
    EXPECT_EQ(inserts.size(), 1u);
    EXPECT_EQ(commands, (std::vector<std::string>{"_-layer _s Stena ", "_-layer _c 3 Stena "}));
    EXPECT_NE(indexOf(lines, "layer", "color 3 Stena"), size_t(-1));
    EXPECT_NE(indexOf(lines, "block", "VORNEX_LAYER_KEYS"), size_t(-1));
    EXPECT_TRUE(e2e::journal(in, "error").empty());
}
