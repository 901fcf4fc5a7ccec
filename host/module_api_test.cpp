#include "host/module_api.h"

#include "host/cad_channel.h"
#include "host/config.h"
#include "host/process_state.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/registry/registry.h"
#include "tests/support/companion_config.h"
#include "tests/support/temp_root.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace fs = std::filesystem;

// The CAD's system variables as the host link would answer them.
class VariablesCad : public CadChannel {
  public:
    bool getVar(const char* name, char* buffer4076) override {
        auto it = vars.find(name);
        if (it == vars.end())
            return false;
        std::snprintf(buffer4076, 4076, "%s", it->second.c_str());
        return true;
    }
    std::map<std::string, std::string> vars;
};

class ModuleApi : public ::testing::Test {
  protected:
    void SetUp() override { SetCadChannel(&cad); }
    void TearDown() override {
        SetCadChannel(nullptr);
        deleteConfig();
    }
    void configure(const char* install) {
        deleteConfig();
        theConfig =
            new ini_config(vxtest::writeCompanionConfig(root.path() / "bin", {install, false}).string());
    }
    vxtest::TempRuntimeRoot root;
    VariablesCad cad;
};

TEST_F(ModuleApi, VariablesColourAndBusyState) {
    cad.vars = {{"CECOLOR", "ByLayer"}, {"CMDACTIVE", "16"}, {"LTSCALE", "2.5"}};
    EXPECT_STREQ(GetVarStr("CECOLOR"), "ByLayer");
    resbuf_16* real = GetVar("LTSCALE", typeReal);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->value.real, 2.5);
    EXPECT_EQ(GetVar("NOSUCH", typeReal), nullptr);
    for (auto [text, colour] : std::vector<std::pair<const char*, int>>{
             {"ByLayer", 256}, {"dleblok", 0}, {"12", 12}, {"VONLAYER", 256}, {"x", 0}}) {
        cad.vars["CECOLOR"] = text;
        EXPECT_EQ(GetCurrentColor(), colour) << text;
    }
    cad.vars.erase("CECOLOR");
    EXPECT_EQ(GetCurrentColor(), 256);
    unsigned char saved = hostBusy;
    hostBusy = 0;
    EXPECT_EQ(GetCmdActive(), 0); // only the DDE bit
    cad.vars["CMDACTIVE"] = "17";
    EXPECT_EQ(GetCmdActive(), 1);
    cad.vars.erase("CMDACTIVE");
    EXPECT_EQ(GetCmdActive(), -1);
    hostBusy = saved;
}

TEST_F(ModuleApi, InstallationAndStandardFiles) {
    configure("zEk");
    EXPECT_EQ(GetInstallFlags(), 21u);
    EXPECT_EQ(GetLinPatFileName(4), nullptr);
    EXPECT_EQ(GetLinPatFileName(-1), nullptr);
}

TEST_F(ModuleApi, DxfVersionIsSupportedOnlyForADrawingThatCanBeRead) {
    ASSERT_TRUE(plat::fs::createDirectories("C:\\Plans"));
    std::ofstream(plat::fs::resolve("C:\\Plans\\new.dxf"))
        << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1027\n0\nENDSEC\n0\nEOF\n";
    std::ofstream(plat::fs::resolve("C:\\Plans\\garbage.dxf")) << "no drawing\n\x01\x02\x03\n";
    // Without a host's table every readable drawing is taken; a .dwg name reads the .dxf beside it.
    EXPECT_EQ(IsDxfVersionSupported("C:\\Plans\\new.dwg"), 1);
    // Its extension without case, as the rest of the name.
    EXPECT_EQ(IsDxfVersionSupported("C:\\PLANS\\NEW.DWG"), 1);
    EXPECT_EQ(IsDxfVersionSupported("C:\\Plans\\new.Dwg"), 1);
    EXPECT_EQ(IsDxfVersionSupportedW(u"C:\\PLANS\\NEW.DWG"), 1);
    EXPECT_EQ(IsDxfVersionSupportedW(u"C:\\Plans\\new.dxf"), 1);
    EXPECT_EQ(IsDxfVersionSupported("C:\\Plans\\missing.dxf"), 0);
    EXPECT_EQ(IsDxfVersionSupported("C:\\Plans\\garbage.dxf"), 0);
    EXPECT_EQ(IsDxfVersionSupported(nullptr), 0);
}

// Only the file's own extension stands for its .dxf: a folder named like a
// drawing is kept, whichever separator the name uses.
TEST_F(ModuleApi, ADwgNameReadsItsDxfWhateverItsFolderIsNamed) {
    const std::string drawing = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1027\n0\nENDSEC\n0\nEOF\n";
    ASSERT_TRUE(plat::fs::createDirectories("C:\\Old.DWG"));
    ASSERT_TRUE(plat::fs::createDirectories("C:\\Old.dxf"));
    std::ofstream(plat::fs::resolve("C:\\Old.DWG\\plan.dxf")) << drawing;
    std::ofstream(plat::fs::resolve("C:\\Old.DWG\\plan.dwg.bak")) << drawing;
    // What reading the folder's name as the drawing's would find instead: no drawing.
    std::ofstream(plat::fs::resolve("C:\\Old.dxf\\plan.dxf")) << "no drawing\n";
    const struct {
        const char* name;
        int supported;
    } cases[] = {
        {"C:\\Old.DWG\\plan.dwg", 1},
        {"C:\\Old.DWG\\plan.DWG", 1},
        {"C:\\Old.DWG\\plan.dxf", 1},
        {"C:/Old.DWG/plan.Dwg", 1},
        {"C:\\Old.DWG\\plan.dwg.bak", 1}, // its extension is .bak: read as it
                                          // is
        {"C:\\Old.DWG\\plan", 0},         // no extension: nothing to stand for
        {"C:\\Old.DWG", 0},               // the folder itself: no such drawing
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDxfVersionSupported(c.name), c.supported) << c.name;
}

TEST_F(ModuleApi, FlagGuardRestoresTheOuterValue) {
    unsigned char flag = 0;
    {
        flagGuard outer(flag, 1);
        {
            flagGuard inner(flag, 1);
            EXPECT_EQ(flag, 1);
        }
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(outer.restore(), 0);
        EXPECT_EQ(flag, 0);
    }
    EXPECT_EQ(flag, 0);
}

} // namespace
