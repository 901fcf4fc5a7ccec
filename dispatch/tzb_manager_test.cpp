// The manager link between two processes: the stand-in manager program
// (TZBMGR.EXE of the build) records the packets it gets, the stand-in
// Drenix.vrx fills the byte block.
#include "dispatch/command_frame.h"
#include "dispatch/resource_library.h"
#include "dispatch/tzb_manager.h"
#include "dxf/command_state.h"
#include "host/acad_env.h"
#include "platform/fs/files.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource_module.h"
#include "platform/shm/shared_memory.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"
#include "varnadb/tzb_database.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {
namespace tzbManagerTest {

namespace fs = std::filesystem;

// Supplies a path and nothing else: Open reports 0 without opening a file, and the link asks a
// database only for GetPathName.
class FakeDatabase : public tzbDatabase::Database {
  public:
    explicit FakeDatabase(std::string path) : path_(std::move(path)) {}
    ~FakeDatabase() override = default;
    tzbDatabase::eCode Open() override { return 0; }
    void EnableExceptionMessaging(bool) override {}
    const char* GetPathName() const override { return path_.c_str(); }

  private:
    std::string path_;
};

// A file that does not exist gives an empty list, so a missing log shows up as a failed comparison
// and not as an exception.
std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The records keep UTF-8; the literals of this program are CP1250.
std::string utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

class ManagerLink : public ::testing::Test {
  protected:
    void SetUp() override {
        // The stand-in, loaded by path: the link then finds it by its bare name.
        static const plat::ModuleHandle standin =
            plat::loadModule((vxtest::buildDir() / "bin" / "testmodules" / "Drenix.vrx").string());
        ASSERT_NE(standin, nullptr) << plat::lastModuleError();
        managerLog = root.path() / "tzbmgr.log";
        drenixLog = root.path() / "drenix.log";
        setenv("VX_TZBMGR_LOG", managerLog.c_str(), 1);
        setenv("VX_DRENIX_LOG", drenixLog.c_str(), 1);
        // Clears what the surrounding environment may have set, so that a test starts with a
        // manager that accepts and a module that delivers.
        unsetenv("VX_TZBMGR_REFUSE");
        unsetenv("VX_DRENIX_ANSWER");
        plat::reg::Key key;
        ASSERT_EQ(plat::reg::Key::create(plat::reg::Hive::CurrentUser, "Software\\Tessaro\\Vornex LT",
                                         plat::reg::keyAllAccess, key),
                  plat::reg::errorSuccess);
        // The folder of the built TZBMGR.EXE, from which tzbManagerProgram makes the path that
        // windows are compared with.
        key.setString("VXLTDir", (vxtest::buildDir() / "bin").string());
        std::string error;
        // The message texts come from this resource module. Both handles are process-wide, so the
        // earlier ones are kept for TearDown to put back.
        savedRes = resourceLibraryHandle;
        resourceLibraryHandle = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr", &error);
        savedCurrent = plat::setCurrentResourceModule(resourceLibraryHandle);
    }
    // Managers are found by window class and not through `manager`, because the one that
    // runTzb2Manager starts is not held by the fixture.
    void TearDown() override {
        // Every manager of this root ends.
        for (const plat::WindowInfo& w : plat::enumWindows()) {
            if (w.className != "TZBMGR")
                continue;
            // Opened before WM_QUIT is posted: afterwards the process may be gone before it could
            // be opened, and there would be nothing to wait on.
            auto process = plat::Process::open(w.processId);
            plat::postThreadMessage(w.threadId, plat::WM_QUIT);
            if (process)
                plat::waitForSingleObject(*process, 10000);
        }
        resourceLibraryHandle = savedRes;
        plat::setCurrentResourceModule(savedCurrent);
        unsetenv("VX_TZBMGR_LOG");
        unsetenv("VX_DRENIX_LOG");
        unsetenv("VX_TZBMGR_REFUSE");
        unsetenv("VX_DRENIX_ANSWER");
    }
    // A manager started the way a user would; its window once it is there.
    plat::HWND startManager() {
        // The argument "by-user" marks this start in the log; a manager started by the link logs
        // the database path instead.
        plat::ProcessStart how;
        how.program = vxtest::buildDir() / "bin" / "TZBMGR.EXE";
        how.args = {"by-user"};
        manager = plat::Process::start(how);
        if (!manager)
            return 0;
        const auto until = std::chrono::steady_clock::now() + vxtest::hangLimit;
        while (std::chrono::steady_clock::now() < until) {
            // The event is the sign that the manager is up. The window read then can still be 0,
            // so callers assert on the result.
            if (auto event = plat::NamedEvent::open(tzbManagerEventName))
                return readTzbManagerWindow(*event);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return 0;
    }
    // Declared first and therefore destroyed last, after the process handle and the database.
    vxtest::TempRuntimeRoot root;
    fs::path managerLog, drenixLog;
    // The space and the ampersand are there on purpose: they would be split or misread if the path
    // went through a command line. It is 27 characters long.
    FakeDatabase database{"C:\\TZB\\Voda & plyn\\Z.sqlite"};
    std::unique_ptr<plat::Process> manager;
    plat::ResourceHandle savedRes{};
    plat::ResourceHandle savedCurrent{};
};

// The three packets as the stand-in records them (NULs as '~').
std::vector<std::string> packets(const std::string& firstKind) {
    // The numbers are byte counts: the path has 27 characters and its NUL, so 28; the block has
    // "TZB|" and the 27 characters without a NUL, so 31; the foreground packet carries nothing, so
    // 0 and an empty text.
    return {firstKind + " 28 C:\\TZB\\Voda & plyn\\Z.sqlite~",
            "7d3e5010 31 TZB|C:\\TZB\\Voda & plyn\\Z.sqlite", "7d3e5030 0 "};
}

TEST_F(ManagerLink, RunningManagerGetsThePacketsAndComesToTheFront) {
    const plat::HWND window = startManager();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(isTzbManagerWindow(window, tzbManagerProgram()));
    // The program matches here, so only the process id can turn the window down.
    EXPECT_FALSE(
        isTzbManagerWindow(window, tzbManagerProgram(), manager->id() + 1)); // not the one we started
    // Checked beforehand, so that the same comparison after the send shows the foreground packet's
    // effect and not a state that was there already.
    EXPECT_NE(plat::getForegroundWindow(), window);
    EXPECT_EQ(runTzb2Manager(&database), 1);
    std::vector<std::string> expected{"start by-user"};
    for (const std::string& p : packets("7d3e5001"))
        expected.push_back(p);
    EXPECT_EQ(lines(managerLog), expected); // nothing else was started
    EXPECT_EQ(plat::getForegroundWindow(), window);
    EXPECT_EQ(lines(drenixLog), std::vector<std::string>{"Tzb2Manager C:\\TZB\\Voda & plyn\\Z.sqlite 0"});
}

// The log shows no data or foreground packet after the refusal, since a send stops at the first
// refused packet. The second attempt then delivers the whole chain, and no second "start" line
// appears because the running manager took it.
TEST_F(ManagerLink, RefusedFirstPacketIsSentAgainWithTheSecondKind) {
    // Set before startManager, as a running child would not see the change.
    setenv("VX_TZBMGR_REFUSE", "1", 1);
    ASSERT_NE(startManager(), 0u);
    EXPECT_EQ(runTzb2Manager(&database), 1);
    std::vector<std::string> expected{"start by-user", "refused 7d3e5001"};
    for (const std::string& p : packets("7d3e5002"))
        expected.push_back(p);
    EXPECT_EQ(lines(managerLog), expected);
}

// No manager runs, so both attempts at a running one find no event and the link starts its own.
// The path packet carries its first kind again, 7d3e5001 and not 7d3e5002, because the kind is set
// back before the start.
TEST_F(ManagerLink, ManagerIsStartedByPathWithThePathAsOneArgument) {
    EXPECT_EQ(runTzb2Manager(&database), 1);
    std::vector<std::string> expected{"start C:\\TZB\\Voda & plyn\\Z.sqlite"};
    for (const std::string& p : packets("7d3e5001"))
        expected.push_back(p);
    EXPECT_EQ(lines(managerLog), expected);
    ASSERT_NE(plat::getForegroundWindow(), 0u);
    // The test never got this window's handle, so the class name has to identify it.
    EXPECT_EQ(plat::getClassName(plat::getForegroundWindow()), "TZBMGR");
}

// The window belongs to the test process, whose executable is not the manager program. Event and
// mapping are both in place, so the check of the process is what stops the send.
TEST_F(ManagerLink, ForeignWindowNamedInTheMappingGetsNothing) {
    int received = 0;
    plat::WNDCLASS cls{"IMPOSTOR",
                       [&](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
                           // Returns the count after raising it, so each WM_COPYDATA gets a
                           // nonzero answer, which the link reads as accepted.
                           if (m == plat::WM_COPYDATA)
                               return ++received;
                           return plat::defWindowProc(h, m, w, l);
                       },
                       0};
    ASSERT_TRUE(plat::registerClass(cls));
    const plat::HWND impostor =
        plat::createWindowEx(0, "IMPOSTOR", "Správce TZB", plat::WS_POPUP, 0, 0, 1, 1, 0);
    auto mapping = plat::SharedMemory::create(tzbManagerMappingName, tzbManagerMappingSize);
    ASSERT_TRUE(mapping);
    // Widened to 64 bits because the reader copies exactly 8 bytes from the start of the mapping.
    const std::uint64_t handle = impostor;
    std::memcpy(mapping->data(), &handle, sizeof handle);
    // Made after the mapping is filled, the order a reader relies on: it looks for the event first
    // and then reads the window.
    auto event = plat::NamedEvent::create(tzbManagerEventName, true, true);
    ASSERT_TRUE(event);

    char text[] = "C:\\TZB\\Z.sqlite";
    // sizeof counts the NUL, as the path packet requires: 15 characters give 16 bytes.
    tzbManagerPacket packet{{tzbPacketKind(tzbPacketPath), sizeof text, text}, 0, nullptr};
    tzbManagerLink link;
    link.first = &packet;
    link.managerProgram = tzbManagerProgram();
    // With an empty program every window is turned down, and the 0 expected next would prove
    // nothing about this one.
    ASSERT_FALSE(link.managerProgram.empty());
    EXPECT_EQ(link.sendToRunning(), 0);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(link.send(impostor), 1); // the window itself would have taken it
    EXPECT_EQ(received, 1);
    // The window goes before its class, which cannot be unregistered while a window uses it. Both
    // must go before the test returns, since the window procedure holds a reference to the local
    // `received`.
    plat::destroyWindow(impostor);
    plat::unregisterClass("IMPOSTOR");
}

TEST_F(ManagerLink, NoDataFromDrenixShowsTheTextAndSendsNothing) {
    ASSERT_NE(startManager(), 0u);
    // A module that reports failure and one that leaves the block empty end the same way, before a
    // packet is made. Setting this after the manager's start is fine, because the module reads it
    // in this process.
    for (const char* answer : {"fail", "empty"}) {
        setenv("VX_DRENIX_ANSWER", answer, 1);
        EXPECT_EQ(runTzb2Manager(&database), 0) << answer;
    }
    EXPECT_EQ(lines(managerLog), std::vector<std::string>{"start by-user"});
    auto boxes = plat::readMessageBoxRecords();
    // One box for each of the two answers.
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.caption, utf8(u8"Databáze TZB"));
        EXPECT_EQ(box.text, utf8(u8"Výkres neobsahuje žádná data TZB pro správce TZB."));
    }
}

TEST_F(ManagerLink, NoManagerAndNoProgramFolderIsAQuietFailure) {
    plat::reg::Key key;
    ASSERT_EQ(plat::reg::Key::open(plat::reg::Hive::CurrentUser, "Software\\Tessaro\\Vornex LT",
                                   plat::reg::keyAllAccess, key),
              plat::reg::errorSuccess);
    // Without the value there is no program path, so runTzb2Manager returns 0 before trying to
    // start anything. The module has delivered its data by then, which is why no box about missing
    // data appears either.
    key.deleteValue("VXLTDir");
    EXPECT_TRUE(tzbManagerProgram().empty());
    EXPECT_EQ(runTzb2Manager(&database), 0);
    EXPECT_FALSE(fs::exists(managerLog));
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

TEST_F(ManagerLink, CommandChecksTheDatabaseAndTheUnitsAndDeletesTheExchangeFiles) {
    const std::string savedWork = workFolder;
    const int savedUnits = drawingUnits;
    workFolder = (root.path() / "work").string();
    fs::create_directories(workFolder);
    const fs::path script = root.path() / "answers.txt";
    // Used up in order: OK for the missing database, NO for the first question about units, YES
    // for the second.
    std::ofstream(script) << "OK\nNO\nYES\n"; // every box takes a line
    setenv("VORNEX_MSGBOX_SCRIPT", script.c_str(), 1);
    // Written anew before each call, as the command deletes both files on whichever path it
    // leaves.
    auto exchangeFiles = [&] {
        std::ofstream(fs::path(workFolder) / "DXFIN.DXF") << "0\nEOF\n";
        std::ofstream(fs::path(workFolder) / "POINT.DXF") << "0\nEOF\n";
    };
    CommandContext context;
    context.number = 5007;

    setCurrentTzbDatabase(nullptr); // no building-services command opened one
    exchangeFiles();
    tzbManagerCommand(context);
    setCurrentTzbDatabase(&database);
    drawingUnits = 1; // metres: asked, and refused
    exchangeFiles();
    tzbManagerCommand(context);
    // Neither the call without a database nor the one answered NO got as far as starting a
    // manager.
    EXPECT_FALSE(fs::exists(managerLog));
    exchangeFiles(); // asked again, and accepted
    tzbManagerCommand(context);
    EXPECT_FALSE(fs::exists(fs::path(workFolder) / "DXFIN.DXF"));
    EXPECT_FALSE(fs::exists(fs::path(workFolder) / "POINT.DXF"));
    ASSERT_TRUE(fs::exists(managerLog));
    EXPECT_EQ(lines(managerLog).size(), 4u); // started, three packets

    auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text,
              utf8(u8"Není vybrána žádná databáze TZB. Nejprve spusťte příkaz TZB, který ji otevře."));
    EXPECT_EQ(boxes[0].caption, utf8(u8"Databáze TZB"));
    EXPECT_EQ(boxes[0].icon, "ERROR");
    // Box 0 is the missing database; boxes 1 and 2 are the same question about units, asked again
    // because the answer is not remembered.
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(boxes[i].buttons, "YESNO");
        EXPECT_EQ(boxes[i].icon, "INFORMATION");
        EXPECT_NE(boxes[i].text.find("milimetrech"), std::string::npos);
    }
    EXPECT_EQ(boxes[1].answer, "NO");
    EXPECT_EQ(boxes[2].answer, "YES");
    unsetenv("VORNEX_MSGBOX_SCRIPT");
    // `database` is a member of the fixture and ends with it, so the process-wide pointer must not
    // keep its address.
    setCurrentTzbDatabase(nullptr);
    drawingUnits = savedUnits;
    workFolder = savedWork;
}

} // namespace tzbManagerTest
} // namespace
