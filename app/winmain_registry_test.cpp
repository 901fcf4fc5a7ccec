// The installed companion when the registry store is damaged, emptied,
// missing or read-only: a registry box and log entry, never the box that
// blames config.ini; a store that can only be read still serves the start.
#include "host/eventlog.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/registry/registry.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace reg = plat::reg;

const char* kProductKey = "Software\\Autodesk\\AutoCAD LT\\R18\\ACADLT-8001:405";

class RegistryStore : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(folder);
        fs::copy_file(vxtest::buildDir() / "bin" / "vornexlt", program);
        fs::copy_file(vxtest::buildDir() / "bin" / "vornexlt.vxr", folder / "vornexlt.vxr");
        fs::copy_file(vxtest::sourceDir() / "tests/fixtures/config/config.ini", folder / "config.ini");
        ASSERT_TRUE(plat::fs::createDirectories(profile + "\\DAT"));
        {
            reg::Key k;
            ASSERT_EQ(reg::Key::create(reg::Hive::LocalMachine, kProductKey,
                                       reg::keyAllAccess | reg::viewWow64_64, k),
                      reg::errorSuccess);
            k.setString("AcadLocation", "C:\\Program Files\\Autodesk\\AutoCAD LT 2013");
            k.setString("ProductName", "AutoCAD LT 2013");
        }
        // This process lets go of the store (its cache keeps only the last root's), so the
        // store's files are all on disk and nobody holds them.
        {
            vxtest::TempRuntimeRoot other;
            reg::Key k;
            reg::Key::open(reg::Hive::CurrentUser, "", reg::keyRead, k);
        }
        ASSERT_FALSE(fs::exists(store.string() + "-wal"));
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
    // Runs the program; as root its file access is held to the files' modes, as a user's is.
    int run(std::string* out) {
        std::vector<std::string> argv{program.string()};
        if (::geteuid() == 0)
            argv.insert(argv.begin(),
                        {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search"});
        return vxtest::runProgram(argv, out, std::chrono::seconds(60));
    }

    vxtest::TempRuntimeRoot root;
    fs::path folder = root.path() / "Vornex LT";
    fs::path program = folder / "vornexlt";
    fs::path store = root.path() / "registry" / "registry.db";
    std::string profile = plat::fs::shellFolderPath(plat::fs::ShellFolder::AppData) + "\\Tessaro\\Vornex LT";
};

TEST_F(RegistryStore, AStoreThatCannotBeReadIsReportedAndLogged) {
    struct Case {
        const char* what;
        void (*spoil)(const fs::path& store);
    };
    const Case cases[] = {
        {"damaged",
         [](const fs::path& s) {
             std::ofstream(s, std::ios::binary | std::ios::trunc) << std::string(4096, '\x5a');
         }},
        {"emptied", [](const fs::path& s) { fs::resize_file(s, 0); }},
        {"missing", [](const fs::path& s) { fs::remove(s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil(store);
        fs::remove(plat::fs::resolve(profile + "\\eventlog.bin"));
        fs::remove(plat::messageBoxLogPath());
        std::string out;
        EXPECT_EQ(run(&out), 255) << out; // the entry's -1
        auto boxes = plat::readMessageBoxRecords();
        ASSERT_EQ(boxes.size(), 1u) << out;
        EXPECT_EQ(boxes[0].text, "Registr nelze p\xC5\x99"
                                 "e\xC4\x8D\xC3\xADst nebo v n\xC4\x9Bm chyb\xC3\xAD kl\xC3\xAD\xC4\x8D "
                                 "HKEY_LOCAL_MACHINE\\" +
                                     std::string(kProductKey));
        EXPECT_EQ(boxes[0].caption, "VORNEX LT");
        // At the default threshold the failure reaches the log of the profile folder.
        std::string error;
        auto recs = readEventLog(plat::fs::resolve(profile + "\\eventlog.bin"), &error);
        ASSERT_TRUE(recs) << error;
        ASSERT_EQ(recs->size(), 1u);
        const auto& r = (*recs)[0];
        EXPECT_EQ(std::tie(r.severity, r.category, r.code), std::make_tuple(1u, 3u, 6u));
        ASSERT_EQ(r.args.size(), 4u);
        EXPECT_EQ(std::get<std::string>(r.args[3]),
                  "registry key unreadable: HKEY_LOCAL_MACHINE\\" + std::string(kProductKey));
        fs::remove(store);
        for (const char* extra : {"-wal", "-shm"})
            fs::remove(store.string() + extra);
        // The next case starts from a good store again.
        reg::Key k;
        ASSERT_EQ(
            reg::Key::create(reg::Hive::LocalMachine, kProductKey, reg::keyAllAccess | reg::viewWow64_64, k),
            reg::errorSuccess);
        k.setString("AcadLocation", "C:\\Program Files\\Autodesk\\AutoCAD LT 2013");
        k.setString("ProductName", "AutoCAD LT 2013");
        k.close();
        vxtest::TempRuntimeRoot other;
        reg::Key o;
        reg::Key::open(reg::Hive::CurrentUser, "", reg::keyRead, o);
    }
}

TEST_F(RegistryStore, AStoreThatCanOnlyBeReadStillServesTheStart) {
    // Both runs get as far as the CAD's installation (missing here): the configuration was read.
    std::string writable, readOnly;
    run(&writable);
    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u) << writable;
    const std::string expected = boxes[0].text;
    EXPECT_EQ(expected.rfind("Unable to find: ", 0), 0u) << expected;
    fs::remove(plat::messageBoxLogPath());
    fs::permissions(store, fs::perms::owner_read);
    run(&readOnly);
    boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u) << readOnly;
    EXPECT_EQ(boxes[0].text, expected);
}

} // namespace
