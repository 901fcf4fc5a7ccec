/*
 * Tests the settings store against a simulated CAD that keeps one DXF text per drawing. Saves and
 * loads run through the callbacks that Fixture installs: DrawingCad::send recognises an insert or
 * an export in the script it gets and copies the work file to or from the entry of the current
 * drawing. Two tests fill the store that way and then work on a template database, where they can
 * inspect or damage the POINT pieces directly. The simulated CAD and the store are both global, so
 * a Fixture has to exist before a test makes its first call.
 */
#include "dxf/stored_settings.h"

#include "dxf/cad_services.h"
#include "dxf/command_state.h"
#include "dxf/dxf_io.h"
#include "dxf/dxf_read.h"
#include "dxf/dxf_stream.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/resource/resource_module.h"
#include "tests/support/temp_root.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {
namespace storedSettingsTest {

// Must name the same file as the scripts that send() looks for, which spell it with forward
// slashes, and lie in the folder that Fixture returns from workFolder.
const char* workPath = "C:\\Work\\VORNEX_STORED_SETTINGS.DXF";

// A file that cannot be opened reads as an empty string. Binary mode keeps the line ends and the
// extended data bytes unchanged.
std::string readFile(const std::string& windowsPath) {
    std::ifstream in(plat::fs::resolve(windowsPath), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void writeFile(const std::string& windowsPath, const std::string& bytes) {
    std::ofstream(plat::fs::resolve(windowsPath), std::ios::binary) << bytes;
}

// A CAD with drawings: an exploded insert of the settings file defines the
// block in the current drawing unless the purge removed the old one first,
// and the scripted DXFOUT writes the current drawing's definition back.
struct DrawingCad {
    // The CAD callbacks are static and get no object, so their state is static too and outlives a
    // test; Fixture resets it.
    static inline std::string current;
    static inline std::map<std::string, std::string> definitions; // drawing -> DXF defining the block
    static inline std::vector<std::string> sent;
    static inline bool failSave = false;

    static int send(const char* text) {
        std::string t = text;
        sent.push_back(t);
        const bool purge = t.starts_with("_-purge\n");
        // Refused before the insert is looked at, so the drawing keeps the definition of its last
        // good save.
        if (purge && failSave)
            return resultFailed;
        // Without a purge the insert counts only for a drawing that has no definition yet; a
        // second save that left the purge out would keep the old settings.
        if (t.find("_-insert\n*C:/Work/VORNEX_STORED_SETTINGS.DXF\n") != std::string::npos &&
            (purge || !definitions.count(current)))
            definitions[current] = readFile(workPath);
        if (t.find("_dxfout\nC:/Work/VORNEX_STORED_SETTINGS.DXF\n") != std::string::npos) {
            auto it = definitions.find(current); // a drawing without the block exports none
            writeFile(workPath, it != definitions.end() ? it->second : "");
        }
        return resultOk;
    }
    static int varText(const char* name, char* buffer) {
        std::string v = std::strcmp(name, "DWGPREFIX") == 0 ? "C:\\Plans\\"
                        : std::strcmp(name, "DWGNAME") == 0 ? current
                        : std::strcmp(name, "CLAYER") == 0  ? "0"
                        : std::strcmp(name, "VIEWCTR") == 0 ? "10,10,0"
                                                            : "";
        // The caller's buffer has to hold 4076 bytes; a longer value would be cut and still
        // terminated.
        std::snprintf(buffer, 4076, "%s", v.c_str());
        return resultOk;
    }
};

// The members are initialised in the order of declaration, so the temporary root and the resource
// module are in place before the constructor body creates folders in the one and tests read the
// template from the other.
struct Fixture {
    vxtest::TempRuntimeRoot root;
    plat::ResourceHandle module = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    plat::ResourceHandle previous = plat::setCurrentResourceModule(module);
    Fixture() {
        EXPECT_TRUE(plat::fs::createDirectories("C:\\Work"));
        DxfCadServices host;
        host.workFolder = [] { return std::string("C:\\Work"); };
        host.getVarText = DrawingCad::varText;
        host.sendCommand = DrawingCad::send;
        host.busyHandshake = [] { return 1; };
        host.release = [] { return 2010; };
        setCadServices(host);
        commandUndoOpen = false;
        DrawingCad::current = "a.dwg";
        DrawingCad::definitions.clear();
        DrawingCad::sent.clear();
        DrawingCad::failSave = false;
        clearStoredSettings();
    }
    // The store and the CAD table are cleared while the temporary root still exists, because
    // members are destroyed only after this body.
    ~Fixture() {
        clearStoredSettings();
        setCadServices({});
        plat::setCurrentResourceModule(previous);
    }
};

// A repeatable pattern in which the seed sets the first byte: seed 1 gives 1, 32, 63. As 31 is
// odd, the pattern repeats only after 256 bytes, so a lost or swapped chunk of 127 bytes shows up
// in a comparison.
std::vector<unsigned char> bytes(size_t n, unsigned seed) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>((i * 31 + seed) & 0xFF);
    return v;
}

// The POINT pieces of the block: sequence and the sizes of their chunks.
struct pieceShape {
    std::string key;
    int sequence;
    std::vector<int> chunks;
};
// Collects the POINT records that directly follow the BLOCK record and stops at the first record
// of another type, normally ENDBLK. The order of the result is the order in the block; a missing
// section or block gives an empty list.
std::vector<pieceShape> pieces(dxfDBase& db) {
    std::vector<pieceShape> out;
    sectionDxf* blocks = db.section("BLOCKS", false);
    int64_t at = blocks ? blocks->findBlock(storedSettingsBlockName) : -1;
    for (int64_t i = at + 1; at >= 0 && i < blocks->count(); ++i) {
        resbuf_16* r = blocks->recordAt(i);
        if (!equalsNoCase(recordType(r), "POINT"))
            break;
        pieceShape p;
        for (resbuf_16* g = r; g; g = g->next) {
            if (g->code == 1000)
                p.key = g->value.text;
            if (g->code == 1070)
                p.sequence = g->value.i32;
            if (g->code == 1004)
                p.chunks.push_back(g->value.bin.count);
        }
        out.push_back(p);
    }
    return out;
}

bool templateDb(dxfDBase& db) {
    return readDxf(&db, dxfResourceSource(templateDxfId())) == 0;
}

TEST(StoredSettings, SettingsAreSplitIntoPiecesOfChunks) {
    Fixture f;
    const auto small = bytes(300, 1), large = bytes(10000, 2), empty = bytes(0, 0);
    ASSERT_TRUE(SetStoredSetting("Prazdne", empty.data(), 0));
    ASSERT_TRUE(SetStoredSetting("Velke", large.data(), 10000));
    ASSERT_TRUE(SetStoredSetting("Male", small.data(), 300));
    dxfDBase db;
    ASSERT_TRUE(templateDb(db));
    ASSERT_TRUE(storeSettingsBlock(&db));
    auto shape = pieces(db);
    // A full piece holds 33 chunks of 127 bytes, 4191 in all. The 10000 bytes fill two pieces and
    // leave 1618, which make 12 full chunks and one of 94.
    std::vector<int> full(33, 127);
    std::vector<int> last(12, 127);
    last.push_back(1618 - 12 * 127);
    ASSERT_EQ(shape.size(), 4u); // newest first; the empty setting writes nothing
    EXPECT_EQ(shape[0].key, "Male");
    EXPECT_EQ(shape[0].sequence, 0);
    EXPECT_EQ(shape[0].chunks, (std::vector<int>{127, 127, 46}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(shape[1 + i].key, "Velke");
        EXPECT_EQ(shape[1 + i].sequence, i);
    }
    EXPECT_EQ(shape[1].chunks, full); // 4191 bytes
    EXPECT_EQ(shape[2].chunks, full);
    EXPECT_EQ(shape[3].chunks, last);

    // Read back: the same keys and bytes, newest first.
    ASSERT_TRUE(readSettingsBlock(&db));
    const auto& s = storedSettings();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].key, "Male");
    EXPECT_EQ(s[0].data, small);
    EXPECT_EQ(s[1].key, "Velke");
    EXPECT_EQ(s[1].data, large);
}

TEST(StoredSettings, GapsAndStrayPiecesDropOnlyTheirSetting) {
    Fixture f;
    const auto large = bytes(10000, 3), small = bytes(300, 4);
    // The three pieces of "Velke" start with the sequences 0, 1, 2. The cases turn them into 0, 2
    // by removal, 0, 1, 7 and 0, 0, 2.
    struct Case {
        const char* what;
        int piece;    // piece of "Velke" (1..3 in the block) to change
        int sequence; // its new sequence, or -1 to remove it
    } cases[] = {{"gap", 2, -1}, {"stray", 3, 7}, {"second head", 2, 0}};
    for (const Case& c : cases) {
        clearStoredSettings();
        SetStoredSetting("Velke", large.data(), 10000);
        SetStoredSetting("Male", small.data(), 300);
        dxfDBase db;
        ASSERT_TRUE(templateDb(db));
        ASSERT_TRUE(storeSettingsBlock(&db));
        sectionDxf* blocks = db.section("BLOCKS", false);
        // The block record is followed by the single piece of "Male", the newest setting, so the
        // pieces of "Velke" start two records behind the block: piece 2 is at block + 3 and has
        // sequence 1.
        const int64_t at = blocks->findBlock(storedSettingsBlockName) + 1 + c.piece;
        if (c.sequence < 0)
            blocks->removeAt(at, true);
        else
            for (resbuf_16* g = blocks->recordAt(at); g; g = g->next)
                if (g->code == 1070)
                    g->value.i32 = c.sequence;
        ASSERT_TRUE(readSettingsBlock(&db)) << c.what;
        ASSERT_EQ(storedSettings().size(), 1u) << c.what;
        EXPECT_EQ(storedSettings()[0].key, "Male") << c.what;
        EXPECT_EQ(storedSettings()[0].data, small) << c.what;
    }
}

TEST(StoredSettings, SettingsTravelWithTheirDrawing) {
    Fixture f;
    const auto large = bytes(10000, 5), small = bytes(300, 6);
    ASSERT_TRUE(SetStoredSetting("Velke", large.data(), 10000));
    ASSERT_TRUE(SetStoredSetting("Male", small.data(), 300));
    ASSERT_TRUE(SetStoredSetting("Nic", nullptr, 0));
    // A finished save leaves no work file behind.
    EXPECT_FALSE(plat::fs::exists(workPath));

    // Another drawing has none of them, and a key in another letter case is another key.
    DrawingCad::current = "b.dwg";
    // Start values that are neither null nor 0, so the checks below prove that a failed lookup
    // resets both outputs.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(1);
    unsigned length = 1;
    EXPECT_FALSE(GetStoredSetting("Male", &data, &length));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    ASSERT_TRUE(SetStoredSetting("Jen B", small.data(), 10));

    // Back in the first drawing (as after a reload): read from the drawing, not from memory.
    DrawingCad::current = "A.DWG"; // the same drawing in other letters: no reload
    EXPECT_FALSE(GetStoredSetting("Male", &data, &length));
    // The definitions are keyed by the exact name, so neither "A.DWG" nor "c.dwg" has one. Passing
    // through "c.dwg" makes the return to "a.dwg" a real change of drawing, even where names are
    // compared without case.
    DrawingCad::current = "c.dwg";
    EXPECT_FALSE(GetStoredSetting("Male", &data, &length));
    DrawingCad::current = "a.dwg";
    ASSERT_TRUE(GetStoredSetting("Male", &data, &length));
    ASSERT_EQ(length, 300u);
    EXPECT_EQ(std::vector<unsigned char>(data, data + length), small);
    ASSERT_TRUE(GetStoredSetting("Velke", &data, &length));
    EXPECT_EQ(std::vector<unsigned char>(data, data + length), large);
    EXPECT_FALSE(GetStoredSetting("male", &data, &length));
    EXPECT_FALSE(GetStoredSetting("Nic", &data, &length)); // empty: gone after the reload
    EXPECT_FALSE(GetStoredSetting("Jen B", &data, &length));
    EXPECT_FALSE(plat::fs::exists(workPath));

    // A save the CAD refuses is reported; the value stays in memory.
    DrawingCad::failSave = true;
    // Only the script with the purge fails. The lookup below then gives the 10000 new bytes, not
    // the 300 that the drawing still holds.
    EXPECT_FALSE(SetStoredSetting("Male", large.data(), 10000));
    ASSERT_TRUE(GetStoredSetting("Male", &data, &length));
    EXPECT_EQ(length, 10000u);
}

} // namespace storedSettingsTest
} // namespace
