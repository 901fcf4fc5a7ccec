#include "host/module_api.h"

#include "dxf/command_state.h"
#include "host/acad_env.h"
#include "host/cad_channel.h"
#include "host/config.h"
#include "host/ddeclient.h"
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
#include <set>
#include <vector>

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

// A CAD that runs what it is sent at once: its undo groups as a depth, the
// group ends of the plan's numbers (counted from 1) refused, UNDOCTL
// answered from the depth unless it is an older CAD, the BUSY handshake done.
class UndoGroupsCad : public CadChannel {
  public:
    bool sendText(std::string_view text) override {
        run(text);
        return true;
    }
    bool getVar(const char* name, char* buffer4076) override {
        if (std::string(name) != "UNDOCTL" || older)
            return false;
        std::snprintf(buffer4076, 4076, "%d", 1 | (depth > 0 ? 8 : 0));
        return true;
    }
    void run(std::string_view text) {
        if (text == "_setenv\nBUSY\n0\n")
            WriteAcadEnvStr("BUSY", "0");
        else if (text == "_.UNDO _BEGIN ")
            ++depth;
        else if (text == "_.UNDO _END " && !refused.count(++ends) && depth > 0)
            --depth;
    }
    int depth = 0, ends = 0;
    std::set<int> refused;
    bool older = false;
};

UndoGroupsCad* undoCad = nullptr;

// The frame's undo group around a command of a CAD that refuses its end once
// or twice: where no group was open before, the end is read back and sent
// once more, and one refused twice is noted for the user; the user's own
// group is never ended by it, nor is an end sent again that a CAD without
// UNDOCTL cannot show. CloseUndoGroup ends it this way with alt_send, which
// needs the CAD's live conversation: here the CAD's sender stands for it.
TEST(CommandUndoGroup, ARefusedEndIsReadBackSentOnceMoreAndToldWhenRefusedTwice) {
    struct Row {
        const char* name;
        int usersGroups; // open before the command's group began
        bool older;
        std::set<int> refused;
        int endsSent, depthAfter;
        unsigned told;
    };
    const Row rows[] = {
        {"nothing refused", 0, false, {}, 1, 0, 0},
        {"the end refused", 0, false, {1}, 2, 0, 0},
        {"the end and its resend refused", 0, false, {1, 2}, 2, 1, 1},
        {"the user's group open", 1, false, {}, 1, 1, 0},
        {"the user's group open, the end refused", 1, false, {1}, 1, 2, 0},
        {"a CAD without UNDOCTL, the end refused", 0, true, {1}, 1, 1, 0},
    };
    vxtest::TempRuntimeRoot root;
    plat::reg::Key k;
    acadEnvKeyPath = std::string(vxtest::testAcadKey) + "\\FixedProfile\\General";
    ASSERT_EQ(
        plat::reg::Key::create(plat::reg::Hive::CurrentUser, acadEnvKeyPath, plat::reg::keyAllAccess, k),
        plat::reg::errorSuccess);
    // The CAD's command line is there: what is sent is run, and can be read back.
    ddeCommandClient client;
    theDdeCommandClient = &client;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        UndoGroupsCad cad;
        cad.depth = r.usersGroups;
        cad.older = r.older;
        cad.refused = r.refused;
        SetCadChannel(&cad);
        undoCad = &cad;
        groupEndsToTell = {};
        const auto send = [](const char* text) { undoCad->run(text); };
        beginCommandUndoGroup(send);
        EXPECT_TRUE(commandUndoOpen);
        EXPECT_EQ(cad.depth, r.usersGroups + 1);
        endCommandUndoGroup(send);
        EXPECT_FALSE(commandUndoOpen);
        // Ended once: a second call sends nothing.
        endCommandUndoGroup(send);
        EXPECT_EQ(cad.ends, r.endsSent);
        EXPECT_EQ(cad.depth, r.depthAfter);
        EXPECT_EQ(groupEndsToTell.leftOpen, r.told);
        EXPECT_EQ(groupEndsToTell.unchecked, 0u);
        SetCadChannel(nullptr);
    }
    theDdeCommandClient = nullptr;
    undoCad = nullptr;
    groupEndsToTell = {};
    acadEnvKeyPath.clear();
}

} // namespace
