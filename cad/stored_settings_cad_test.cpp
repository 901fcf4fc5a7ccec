// Settings kept in the drawing, saved and loaded through the stand-in CAD's
// own drawing: the companion's command texts are typed into its interpreter,
// which purges, inserts, exports and erases in a real drawing.

#include "cad/cad_drawing.h"
#include "cad/cad_interpreter.h"
#include "cad/cad_journal.h"
#include "cad/cad_layers.h"
#include "cad/cad_services_testing.h"
#include "dxf/cad_services.h"
#include "dxf/command_state.h"
#include "dxf/dxf_io.h"
#include "dxf/dxf_read.h"
#include "dxf/dxf_stream.h"
#include "dxf/stored_settings.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/resource/resource_module.h"
#include "tests/support/temp_root.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vxcad {
namespace {

struct Cad {
    static inline Cad* current = nullptr;
    Journal journal{""};
    CommandInterpreter* cliPtr = nullptr;
    CadDrawing drawing{journal,
                       [this](const std::string& t, double p[3]) { return cliPtr->parsePoint(t, p); }};
    DrawingServices services{drawing};
    CommandInterpreter cli{services, journal};
    Cad() { cliPtr = &cli; }

    // The next export of the last object writes no file (a full disk, a locked file).
    bool failExportOnce = false;

    static int send(const char* text) {
        current->cli.feed(text);
        if (current->failExportOnce && std::strstr(text, "_dxfout\n") && std::strstr(text, "\n_o\n_l\n")) {
            current->failExportOnce = false;
            EXPECT_TRUE(plat::fs::deleteFile("C:\\Work\\VORNEX_STORED_SETTINGS.DXF"));
        }
        return resultOk;
    }
    static int varText(const char* name, char* buffer) {
        std::string v;
        if (std::strcmp(name, "DWGPREFIX") == 0)
            v = current->drawing.folder();
        else if (std::strcmp(name, "DWGNAME") == 0)
            v = current->drawing.fileName();
        else
            current->cli.getVar(name, v);
        std::snprintf(buffer, 4076, "%s", v.c_str());
        return resultOk;
    }
    // Entity types of the drawing, and whether it defines the settings block.
    std::vector<std::string> entities() {
        std::vector<std::string> out;
        for (resbuf_16* r : drawing.select({SelectionOp{"ALL", {}}}))
            out.push_back(recordType(r));
        return out;
    }
    bool definesBlock() {
        const std::string file = "C:\\Work\\check.dxf";
        dxfDBase db;
        if (!drawing.dxfOut(file, false, nullptr) || readDxf(&db, plat::fs::resolve(file).c_str()) != 0)
            return false;
        sectionDxf* blocks = db.section("BLOCKS", false);
        return blocks && blocks->findBlock(storedSettingsBlockName) >= 0;
    }
};

struct StoredSettingsFixture {
    vxtest::TempRuntimeRoot root;
    plat::ResourceHandle module = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    plat::ResourceHandle previous = plat::setCurrentResourceModule(module);
    Cad cad;
    StoredSettingsFixture() {
        EXPECT_TRUE(plat::fs::createDirectories("C:\\Work"));
        EXPECT_TRUE(plat::fs::createDirectories("C:\\Plans"));
        DxfCadServices host;
        host.workFolder = [] { return std::string("C:\\Work"); };
        host.getVarText = Cad::varText;
        host.sendCommand = Cad::send;
        host.busyHandshake = [] { return 1; };
        host.release = [] { return 2010; };
        setCadServices(host);
        // Two drawings made from the companion's own template.
        dxfDBase db;
        EXPECT_EQ(readDxf(&db, dxfResourceSource(templateDxfId())), 0);
        db.prepareForWrite();
        for (const char* name : {"C:\\Plans\\a.dxf", "C:\\Plans\\b.dxf"})
            EXPECT_EQ(db.writeDxf(plat::fs::resolve(name).c_str()), 0);
        Cad::current = &cad;
        commandUndoOpen = false;
        clearStoredSettings();
        cad.cli.feed("_open C:\\Plans\\a.dxf ");
    }
    ~StoredSettingsFixture() {
        clearStoredSettings();
        setCadServices({});
        Cad::current = nullptr;
        plat::setCurrentResourceModule(previous);
    }
    // The user saves the drawing and opens another (the stand-in holds one drawing at a time).
    void open(const char* path) {
        if (cad.drawing.loaded()) {
            EXPECT_TRUE(cad.drawing.save());
        }
        cad.cli.feed(std::string("_open ") + path + " ");
    }
    std::vector<unsigned char> get(const char* key) {
        const unsigned char* data = nullptr;
        unsigned length = 0;
        if (!GetStoredSetting(key, &data, &length))
            return {};
        return {data, data + length};
    }
};

std::vector<unsigned char> bytes(size_t n, unsigned seed) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>((i * 37 + seed) & 0xFF);
    return v;
}

TEST(StoredSettingsInCadDrawing, SettingsTravelWithTheirDrawingAndReplaceTheOldDefinition) {
    StoredSettingsFixture f;
    const auto large = bytes(10000, 3), small = bytes(300, 9), changed = bytes(40, 5);
    ASSERT_TRUE(SetStoredSetting("Velke", large.data(), unsigned(large.size())));
    ASSERT_TRUE(SetStoredSetting("Male", small.data(), unsigned(small.size())));
    EXPECT_TRUE(f.cad.definesBlock());
    EXPECT_TRUE(f.cad.entities().empty()); // the definition only, no reference left behind

    // Another drawing has none of them; back in the first, both are read from its block.
    f.open("C:\\Plans\\b.dxf");
    EXPECT_TRUE(f.get("Velke").empty());
    f.open("C:\\Plans\\a.dxf");
    EXPECT_EQ(f.get("Velke"), large);
    EXPECT_EQ(f.get("Male"), small);
    EXPECT_TRUE(f.cad.entities().empty()); // the reference used for reading was erased again

    // A changed value replaces the old definition (purged first), so a reload sees the new bytes.
    ASSERT_TRUE(SetStoredSetting("Male", changed.data(), unsigned(changed.size())));
    f.open("C:\\Plans\\b.dxf");
    EXPECT_TRUE(f.get("Male").empty());
    f.open("C:\\Plans\\a.dxf");
    EXPECT_EQ(f.get("Male"), changed);
    EXPECT_EQ(f.get("Velke"), large);
    EXPECT_TRUE(f.cad.journal.texts("error").empty());
}

TEST(StoredSettingsInCadDrawing, AnExportThatFailsOnceLosesNoSettingOfTheDrawing) {
    StoredSettingsFixture f;
    const auto large = bytes(10000, 4), small = bytes(300, 8), other = bytes(20, 1);
    ASSERT_TRUE(SetStoredSetting("Velke", large.data(), unsigned(large.size())));
    ASSERT_TRUE(SetStoredSetting("Male", small.data(), unsigned(small.size())));
    f.open("C:\\Plans\\b.dxf");
    EXPECT_TRUE(f.get("Velke").empty());

    // Back in the first drawing the read fails once: nothing is found, and the
    // next set reads the drawing again before it saves.
    f.open("C:\\Plans\\a.dxf");
    f.cad.failExportOnce = true;
    EXPECT_TRUE(f.get("Male").empty());
    EXPECT_FALSE(f.cad.failExportOnce);
    ASSERT_TRUE(SetStoredSetting("Jine", other.data(), unsigned(other.size())));

    // A set whose read fails saves nothing and says so.
    f.open("C:\\Plans\\b.dxf");
    EXPECT_TRUE(f.get("Jine").empty());
    f.open("C:\\Plans\\a.dxf");
    f.cad.failExportOnce = true;
    EXPECT_FALSE(SetStoredSetting("Male", other.data(), unsigned(other.size())));
    EXPECT_FALSE(f.cad.failExportOnce);

    f.open("C:\\Plans\\b.dxf");
    EXPECT_TRUE(f.get("Jine").empty());
    f.open("C:\\Plans\\a.dxf");
    EXPECT_EQ(f.get("Velke"), large);
    EXPECT_EQ(f.get("Male"), small);
    EXPECT_EQ(f.get("Jine"), other);
    EXPECT_TRUE(f.cad.entities().empty());
    EXPECT_TRUE(f.cad.journal.texts("error").empty());
}

TEST(StoredSettingsInCadDrawing, InsertByNameReferencesTheDefinedBlockOnTheCurrentLayer) {
    StoredSettingsFixture f;
    ASSERT_TRUE(SetStoredSetting("K", "ab", 2));
    f.cad.cli.feed("_-layer _m Nova \n_-insert VORNEX_STORED_SETTINGS 5,6,0 2 \n30 ");
    std::vector<resbuf_16*> all = f.cad.drawing.select({SelectionOp{"ALL", {}}});
    ASSERT_EQ(all.size(), 1u);
    resbuf_16* insert = all[0];
    EXPECT_STREQ(recordType(insert), "INSERT");
    EXPECT_STREQ(groupText(insert, 8), "Nova");
    EXPECT_STREQ(groupText(insert, 2), storedSettingsBlockName);
    std::vector<double> seen;
    for (resbuf_16* g = insert; g; g = g->next) {
        if (g->code == 10) {
            seen.push_back(g->value.point[0]);
            seen.push_back(g->value.point[1]);
        } else if (g->code == 41 || g->code == 42 || g->code == 50) {
            seen.push_back(g->value.real);
        }
    }
    // Enter for the y scale takes the x scale.
    EXPECT_EQ(seen, (std::vector<double>{5, 6, 2, 2, 30}));
    // An unknown name is still a drawing file, which does not exist.
    f.cad.cli.feed("_-insert NOSUCH 0,0 \n\n\n");
    EXPECT_EQ(f.cad.journal.texts("error"), (std::vector<std::string>{"INSERT NOSUCH"}));
}

TEST(StoredSettingsInCadDrawing, ALoadPutsBackTheCurrentLayersLockAndOffStates) {
    StoredSettingsFixture f;
    ASSERT_TRUE(SetStoredSetting("K", "xyz", 3));
    f.cad.cli.feed("_-layer _m Zamcena _lo Zamcena _off Zamcena _y \n");
    f.open("C:\\Plans\\b.dxf");
    f.cad.cli.feed("_-layer _m Zamcena _lo Zamcena _off Zamcena _y \n");
    f.open("C:\\Plans\\a.dxf");
    EXPECT_EQ(f.get("K"), (std::vector<unsigned char>{'x', 'y', 'z'}));
    // The load thawed, unlocked and turned the layer on for its insert; the states came back.
    std::string out = "C:\\Work\\states.dxf";
    ASSERT_TRUE(f.cad.drawing.dxfOut(out, false, nullptr));
    dxfDBase db;
    ASSERT_EQ(readDxf(&db, plat::fs::resolve(out).c_str()), 0);
    LayerState s;
    ASSERT_TRUE(layerState(db, "Zamcena", s));
    EXPECT_EQ(s.flags & 4, 4);
    EXPECT_LT(s.colour, 0);
    EXPECT_TRUE(f.cad.entities().empty());
    EXPECT_TRUE(f.cad.journal.texts("error").empty());
}

TEST(StoredSettingsInCadDrawing, OpeningAnotherDrawingLeavesNothingOfThePreviousOne) {
    StoredSettingsFixture f;
    f.cad.cli.feed("_line 0,0 1,1 \n");
    EXPECT_EQ(f.cad.entities(), (std::vector<std::string>{"LINE"}));
    f.cad.cli.feed("_open C:\\Plans\\b.dxf ");
    EXPECT_TRUE(f.cad.entities().empty());
    f.cad.cli.feed("_open C:\\Plans\\missing.dxf ");
    EXPECT_FALSE(f.cad.drawing.loaded());
    EXPECT_TRUE(f.cad.entities().empty());
}

} // namespace
} // namespace vxcad
