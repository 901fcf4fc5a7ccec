#include "cad/cad_install.h"

#include "tests/support/temp_root.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>

namespace vxcad {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Another program copied over an installed one (as a session that installs
// a host of its own does) must leave the build's programs as they were.
TEST(InstallSession, WritingOverAnInstalledProgramLeavesTheBuildsIntact) {
    vxtest::TempRuntimeRoot root;
    const fs::path bin = root.path() / "build-bin";
    fs::create_directories(bin);
    const std::map<std::string, std::string> built = {{"vornexlt", "the companion"},
                                                      {"vxcad", "the stand-in CAD"},
                                                      {"vornexlt.vxr", "its resources"},
                                                      {"vxHook.DLL", "the hook"}};
    for (const auto& [name, text] : built)
        writeFile(bin / name, text);
    const fs::path other = root.path() / "other-host";
    writeFile(other, "another program");

    InstallOptions o;
    o.buildBin = bin;
    std::string error;
    auto in = installSession(o, &error);
    ASSERT_TRUE(in) << error;
    // Installed again over the first install, as the tests and the main job do.
    in = installSession(o, &error);
    ASSERT_TRUE(in) << error;
    const std::vector<fs::path> installed = {
        in->companion, in->cadProgram, in->programFolder / "vornexlt.vxr", in->programFolder / "vxHook.DLL"};
    for (const auto& file : installed) {
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(fs::exists(file));
        fs::copy_file(other, file, fs::copy_options::overwrite_existing);
        EXPECT_EQ(contents(file), "another program");
    }
    for (const auto& [name, text] : built)
        EXPECT_EQ(contents(bin / name), text) << name;
}

} // namespace
} // namespace vxcad
