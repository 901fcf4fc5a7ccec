/*
 * Checks the application object, text helpers and 4x4 matrix of the description module without a
 * real host program. Hosts are played by two export tables: a lookup installed for each test finds
 * them by module name, and InitModule then binds its function pointers from whichever table the
 * program path selects. Texts come from the built resource file, loaded once before the first
 * test. Because the bindings, the lookup and the fake tables are all process-wide, the fixture
 * resets them around each test, and a test fills just the table of the host it wants present.
 */
#include "modules/zovov/shared/matrix4.h"
#include "modules/zovov/shared/zovov_app.h"

#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace zovov {
namespace {
namespace zovovAppTest {

// The module's resources, as the module loads them beside its file.
class ZovovResources : public ::testing::Environment {
  public:
    // The number texts and the expected messages below depend on this load, so a failed read stops
    // the run here instead of showing up later as many empty texts.
    void SetUp() override { ASSERT_TRUE(theApp().LoadResources(vxtest::buildDir() / "bin" / "Zovov.vxr")); }
};
// Registration happens during static initialisation, before main runs the tests. GoogleTest takes
// ownership of the object and deletes it, so it must not be deleted here.
const auto* const resourcesEnvironment = ::testing::AddGlobalTestEnvironment(new ZovovResources);

TEST(ZovovTexts, ResourcesFoundBesideTheModuleFile) {
    plat::ModuleHandle module = plat::loadModule((vxtest::buildDir() / "bin" / "Zovov.vrx").string());
    ASSERT_NE(module, nullptr) << plat::lastModuleError();
    EXPECT_TRUE(
        std::filesystem::equivalent(shell().resourcePath(), vxtest::buildDir() / "bin" / "Zovov.vxr"));
    // What an export's session over a state that holds none yet makes current.
    plat::AFX_MODULE_STATE state;
    // Shares the real shell's file functions but points at an empty state, so the session has to
    // load the resources itself and cannot pass on those loaded by the environment.
    vxmodule::ModuleShell fresh{&state, shell().moduleFile, shell().resourceFile, shell().life, {}};
    {
        // The session lives in its own block so that it ends before the module is freed below.
        vxmodule::ResourceSession session(fresh);
        ASSERT_TRUE(session.loaded());
        ASSERT_NE(state.resources, nullptr);
        EXPECT_EQ(plat::currentResourceModule(), state.resources);
        EXPECT_EQ(state.resources->path().filename(), "Zovov.vxr");
        EXPECT_TRUE(state.resources->text(33).has_value());
    }
    plat::freeModule(module);
}

TEST(ZovovTexts, NumberedTextsFromTheResources) {
    // Numbers 1 to 34 have to be present without a gap. 35 must give an empty text even though
    // higher numbers such as 41 are in use, so an upper bound on the number alone would not do.
    for (int id = 1; id <= 34; ++id)
        EXPECT_STRNE(ZovovText(id), "") << id;
    EXPECT_STREQ(ZovovText(35), "");
    EXPECT_STREQ(ZovovText(-1), "");
    EXPECT_STREQ(ZovovText(25), "\nDruhý bod: ");
    EXPECT_STREQ(ZovovText(6),
                 "Délka připojovací čáry a odsazení  textu od vynášecí čáry musí být větší než "
                 "nula.\nDélka připojovací čáry musí být menší než odsazeni textu od vynášecí čáry.");
    // This text is itself a printf format: its %.0f must come out of the resources unchanged for
    // the caller to fill in.
    EXPECT_STREQ(ZovovText(32), "\nZadejte úhel otočení <%.0f>: ");
}

// Stand-in host programs: a module is a pointer to its export table.
struct FakeHost {
    // Maps an export name to its function pointer. An empty map means that the host is not loaded.
    std::map<std::string, void*> exports;
};
FakeHost companion;
FakeHost cadHost;
std::string fakeProgram;
std::string fakeProfile;

resbuf_16* fakeNext(int) {
    return nullptr;
}
int fakeMake(const resbuf_16*) {
    return 1;
}
int fakeMakeTxt(const resbuf_16*) {
    return 2;
}
bool fakeBlockDef(const char*) {
    return true;
}
void fakeErr(const char*) {}
int fakeProfilePath(int, char* buffer, int size) {
    // Writes within the caller's buffer, always with a terminator. The returned size - 1 does not
    // depend on the length of the folder.
    std::snprintf(buffer, static_cast<size_t>(size), "%s", fakeProfile.c_str());
    return size - 1;
}
bool fakeBlockHandle(const char*, char* handle) {
    std::strcpy(handle, "1F");
    return true;
}
void fakeDimstyle(char* name) {
    std::strcpy(name, "STANDARD");
}

// Module names are compared exactly, in capitals. A host is found only while its table has
// entries, so clearing a table unloads that host for the next test.
plat::ModuleHandle fakeFind(const char* name) {
    if (std::string(name) == "VORNEXLT.EXE" && !companion.exports.empty())
        return reinterpret_cast<plat::ModuleHandle>(&companion);
    if (std::string(name) == "VORNEX2D.ARX" && !cadHost.exports.empty())
        return reinterpret_cast<plat::ModuleHandle>(&cadHost);
    return nullptr;
}
void* fakeSymbol(plat::ModuleHandle h, const char* name) {
    // The handle is really the address of a FakeHost, so only handles returned by fakeFind may
    // come here. An unknown name gives null, which is how a test makes one export missing.
    auto& table = reinterpret_cast<FakeHost*>(h)->exports;
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}
std::string fakeProgramPath() {
    return fakeProgram;
}

// Every name the binding can ask for, for both hosts; tests erase what they want missing. The text
// and binary makers share one function that differs from fakeMake, so a comparison of pointers
// shows whether a maker was bound itself or replaced by alt_entmake.
std::map<std::string, void*> fullExports() {
    return {{"alt_entnext", reinterpret_cast<void*>(fakeNext)},
            {"alt_entmake", reinterpret_cast<void*>(fakeMake)},
            {"alt_entmake_txt", reinterpret_cast<void*>(fakeMakeTxt)},
            {"alt_entmake_bin", reinterpret_cast<void*>(fakeMakeTxt)},
            {"makeblockdef_txt", reinterpret_cast<void*>(fakeBlockDef)},
            {"alt_blknext", reinterpret_cast<void*>(fakeNext)},
            {"err_message", reinterpret_cast<void*>(fakeErr)},
            {"GetProfilePath", reinterpret_cast<void*>(fakeProfilePath)},
            {"GetBlockHandle", reinterpret_cast<void*>(fakeBlockHandle)},
            {"GetDimstyle", reinterpret_cast<void*>(fakeDimstyle)}};
}

class ZovovHostBinding : public ::testing::Test {
  protected:
    // Clearing the global bindings matters as much as clearing the tables: a pointer left by an
    // earlier test would make a binding that never happened look successful.
    void SetUp() override {
        companion.exports.clear();
        cadHost.exports.clear();
        fakeProfile = "/profile/";
        host = HostFunctions{};
        SetHostLookup({fakeFind, fakeSymbol, fakeProgramPath});
    }
    // The lookup outlives the fixture, so the default one is put back for tests that do not use
    // these fakes.
    void TearDown() override { SetHostLookup(defaultHostLookup()); }
    // Reading does not use the records up: a test that causes several message boxes sees them add
    // up and has to compare counts.
    std::vector<std::string> shownTexts() {
        std::vector<std::string> out;
        for (auto& r : plat::readMessageBoxRecords())
            out.push_back(r.text);
        return out;
    }
    // Created anew for each test before SetUp runs; the tests count on finding no message box
    // records from an earlier one.
    vxtest::TempRuntimeRoot root;
};

TEST_F(ZovovHostBinding, CompanionInAnyLetterCaseNeedsNoCadOnlyExports) {
    companion.exports = fullExports();
    companion.exports.erase("GetBlockHandle");
    companion.exports.erase("GetDimstyle");
    // The mixed case must still select the companion, although the module itself is looked up in
    // capitals. The host folder is the path up to and including its last separator, here
    // "/opt/vx/".
    fakeProgram = "/opt/vx/VornexLT.exe";
    CZovovApp app;
    ASSERT_TRUE(app.InitModule());
    EXPECT_TRUE(app.companionMode);
    EXPECT_STREQ(app.hostFolder, "/opt/vx/");
    EXPECT_STREQ(app.profileFolder, "/profile/");
    EXPECT_STREQ(app.settingsPath, "/profile/dat\\Zovov.dat");
    EXPECT_EQ(host.alt_entmake_txt, fakeMakeTxt);
    EXPECT_TRUE(shownTexts().empty());
}

TEST_F(ZovovHostBinding, CompanionInstalledWithoutExtensionIsTheCompanion) {
    companion.exports = fullExports();
    // Without ".exe" the last part of the path alone has to identify the companion.
    fakeProgram = "/opt/vx/vornexlt";
    CZovovApp app;
    ASSERT_TRUE(app.InitModule());
    EXPECT_TRUE(app.companionMode);
    EXPECT_TRUE(shownTexts().empty());
}

TEST_F(ZovovHostBinding, MissingOptionalMakersFallBackOnEntmake) {
    // In the CAD-resident host these four exports may be absent and InitModule still succeeds. The
    // companion is stricter: a missing alt_blknext fails there, as the failure cases below show.
    cadHost.exports = fullExports();
    cadHost.exports.erase("alt_entmake_txt");
    cadHost.exports.erase("alt_entmake_bin");
    cadHost.exports.erase("makeblockdef_txt");
    cadHost.exports.erase("alt_blknext");
    fakeProgram = "/cad/acad.exe";
    CZovovApp app;
    ASSERT_TRUE(app.InitModule());
    EXPECT_FALSE(app.companionMode);
    EXPECT_EQ(host.alt_entmake, fakeMake);
    // fakeMake instead of fakeMakeTxt proves the fallback: both special makers now point to the
    // general one.
    EXPECT_EQ(host.alt_entmake_txt, fakeMake);
    EXPECT_EQ(host.alt_entmake_bin, fakeMake);
    EXPECT_EQ(host.GetDimstyle, fakeDimstyle);
}

TEST_F(ZovovHostBinding, FailuresTellTheUserAndKeepEarlierBindings) {
    struct Case {
        const char* program;
        const char* missing;
        const char* shown;
    } cases[] = {
        {"/opt/vornexlt.exe", "err_message", "Nelze načíst funkci: err_message."},
        {"/opt/vornexlt.exe", "alt_blknext", "Nelze načíst funkci: alt_blknext."},
        {"/cad/acad.exe", "GetDimstyle", "Nelze načíst funkci: GetDimstyle."},
        {"/cad/acad.exe", "GetBlockHandle", "Nelze načíst funkci: GetBlockHandle."},
        // Bound without a test, but checked before the first call.
        {"/opt/vornexlt.exe", "GetProfilePath", "Nelze načíst funkci: GetProfilePath."},
    };
    size_t shownBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        companion.exports = fullExports();
        cadHost.exports = fullExports();
        // Erased from both tables, so the export is missing whichever host the program path
        // selects.
        companion.exports.erase(c.missing);
        cadHost.exports.erase(c.missing);
        fakeProgram = c.program;
        CZovovApp app;
        EXPECT_FALSE(app.InitModule());
        EXPECT_EQ(host.alt_entnext, fakeNext);
        // A failed InitModule leaves the paths empty, even when the only thing missing is
        // GetProfilePath.
        EXPECT_STREQ(app.settingsPath, "");
        auto shown = plat::readMessageBoxRecords();
        ASSERT_EQ(shown.size(), shownBefore + 1);
        // The expected text is converted because the module's texts are CP1250 while the records
        // hold UTF-8.
        EXPECT_EQ(shown.back().text, plat::text::cp1250ToUtf8(c.shown));
        EXPECT_EQ(shown.back().caption, "");
        shownBefore = shown.size();
    }
}

TEST_F(ZovovHostBinding, NoHostLoadedShowsText2) {
    // The path names the companion, but both tables are empty, so no module is found and the user
    // gets the general text instead of the name of a function.
    fakeProgram = "/opt/vornexlt.exe";
    CZovovApp app;
    EXPECT_FALSE(app.InitModule());
    auto shown = plat::readMessageBoxRecords();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              plat::text::cp1250ToUtf8("Nelze spustit soubory vornexlt.exe nebo vornex2D.arx."));
}

TEST_F(ZovovHostBinding, ProfileFolderGetsExactlyOneSeparator) {
    // A folder without a separator gets one added, and one that ends in either kind keeps it: "/p"
    // grows to three characters, while "/p/" and "/p\" already have three.
    for (const char* profile : {"/p", "/p/", "/p\\"}) {
        SCOPED_TRACE(profile);
        fakeProfile = profile;
        cadHost.exports = fullExports();
        fakeProgram = "/cad/acad.exe";
        CZovovApp app;
        ASSERT_TRUE(app.InitModule());
        std::string folder = app.profileFolder;
        EXPECT_EQ(std::string(app.settingsPath), folder + "dat\\Zovov.dat");
        EXPECT_EQ(folder.size(), 3u);
        // InitInstance builds its two paths from the profile folder, so it needs the host bound
        // first; the next test shows the result without one.
        ASSERT_EQ(app.InitInstance(), 1);
        EXPECT_EQ(std::string(app.tzbIniPath), folder + "DAT\\TZB.INI");
        EXPECT_EQ(std::string(app.textSettingsPath), folder + "DAT\\LTTEXT.DAT");
    }
}

// SetUp cleared the bindings, so there is no GetProfilePath to ask. InitInstance still succeeds
// and sets the layer label, which is then compared exactly: asterisks and letter case count, and
// null never matches.
TEST_F(ZovovHostBinding, InitInstanceWithoutHostKeepsPathsEmpty) {
    CZovovApp app;
    EXPECT_EQ(app.InitInstance(), 1);
    EXPECT_STREQ(app.tzbIniPath, "");
    EXPECT_STREQ(app.textSettingsPath, "");
    EXPECT_TRUE(app.IsCurrentLayerLabel("*aktuální*"));
    EXPECT_FALSE(app.IsCurrentLayerLabel(nullptr));
    EXPECT_FALSE(app.IsCurrentLayerLabel("Aktuální"));
}

// This formatter never refuses. It takes the number at the start and drops the rest, so "12 mm"
// gives "12"; text without a finite number gives zero. A decimal comma is read, but a point is
// written.
TEST(ZovovFormatDecimals, LeadingNumberOnly) {
    struct Case {
        const char* in;
        unsigned decimals;
        const char* out;
    } cases[] = {{"2.5", 2, "2.50"},   {"7", 1, "7.0"},    {"2,5", 2, "2.50"}, {"abc", 1, "0.0"},
                 {"-1.26", 1, "-1.3"}, {"12 mm", 0, "12"}, {"nan", 1, "0.0"},  {"1e999", 1, "0.0"}};
    for (const Case& c : cases) {
        std::string t = c.in;
        FormatDecimals(t, c.decimals);
        EXPECT_EQ(t, c.out) << c.in;
    }
}

// Unlike FormatDecimals, the reader wants the whole text to be one finite decimal number, so
// "12abc" and the hexadecimal "0x10" are refused. Output uses a comma: "+1,75" with one decimal
// becomes "1,8".
TEST(ZovovNumberReader, CommaOrPointAcceptedGarbageRefused) {
    struct Case {
        const char* in;
        bool reads;
        const char* shown; // with one decimal
    } cases[] = {
        {"2,5", true, "2,5"},      {"2.5", true, "2,5"},      {" 2 ", true, "2,0"},
        {"+1,75", true, "1,8"},    {"-0,5", true, "-0,5"},    {"", false, ""},
        {"  ", false, "  "},       {"nan", false, "nan"},     {"NaN", false, "NaN"},
        {"inf", false, "inf"},     {"-inf", false, "-inf"},   {"1e400", false, "1e400"},
        {"12abc", false, "12abc"}, {"2,5,1", false, "2,5,1"}, {"0x10", false, "0x10"},
        {"1e3", true, "1000,0"},
    };
    for (const Case& c : cases) {
        // No case reads as -7, so finding it afterwards shows that the value was not touched.
        double v = -7;
        EXPECT_EQ(ReadNumber(c.in, v), c.reads) << c.in;
        if (!c.reads) {
            EXPECT_EQ(v, -7) << c.in << ": a refused text leaves the value alone";
        }
        std::string t = c.in;
        EXPECT_EQ(FormatNumber(t, 1), c.reads) << c.in;
        EXPECT_EQ(t, c.shown) << c.in;
    }
}

TEST(ZovovCopyBounded, CutsAtTheFieldAndSaysSo) {
    // Five bytes hold four characters and the terminator: "abcd" just fits, and "abcdef" is cut to
    // the same four. Null empties the field and does not count as a cut.
    char field[5];
    EXPECT_TRUE(CopyBounded(field, sizeof field, "abcd"));
    EXPECT_STREQ(field, "abcd");
    EXPECT_FALSE(CopyBounded(field, sizeof field, "abcdef"));
    EXPECT_STREQ(field, "abcd");
    EXPECT_TRUE(CopyBounded(field, sizeof field, nullptr));
    EXPECT_STREQ(field, "");
}

TEST(ZovovMatrix4, TranslateThenRotate) {
    Matrix4 t, r, out;
    Matrix4Identity(t);
    t.at(0, 3) = 1; // translate by (1, 0, 0)
    Matrix4Identity(r);
    r.at(0, 0) = 0; // rotate by 90 degrees
    r.at(0, 1) = -1;
    r.at(1, 0) = 1;
    r.at(1, 1) = 0;
    // The first argument is applied first, so the product is r times t for column vectors. Its
    // second row is 1, 0, 0, 1, which turns (1, 0, 5) into y = 1 + 1 = 2. In the opposite order
    // the point would end at (1, 1).
    Matrix4Multiply(t, r, out);
    double p[3] = {1, 0, 5};
    Matrix4TransformPoint(out, p);
    // (1, 0) moved to (2, 0), then turned to (0, 2); z untouched.
    EXPECT_NEAR(p[0], 0, 1e-12);
    EXPECT_NEAR(p[1], 2, 1e-12);
    EXPECT_NEAR(p[2], 5, 1e-12);
    // The fourth row is never divided by.
    out.at(3, 3) = 4;
    // The origin maps to y = 1. Dividing by the fourth row's 4 would give 0.25 instead.
    double q[3] = {0, 0, 0};
    Matrix4TransformPoint(out, q);
    EXPECT_NEAR(q[1], 1, 1e-12);
}

} // namespace zovovAppTest
} // namespace

} // namespace zovov
