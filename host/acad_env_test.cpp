#include "host/acad_env.h"

#include "host/cad_channel.h"
#include "host/config.h"
#include "host/process_state.h"
#include "platform/fs/path.h"
#include "platform/registry/registry.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kAcadKey = "Software\\Autodesk\\AutoCAD LT\\R18\\ACLT-8001:409";
const char* const kEnvKey = "Software\\Autodesk\\AutoCAD LT\\R18\\ACLT-8001:409\\FixedProfile\\General";

long msSince(Clock::time_point t) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

plat::reg::Key openEnvKey() {
    plat::reg::Key k;
    EXPECT_EQ(plat::reg::Key::create(plat::reg::Hive::CurrentUser, kEnvKey,
                                     plat::reg::keyAllAccess | plat::reg::viewWow64_64, k),
              plat::reg::errorSuccess);
    return k;
}

std::string readBusy() {
    char buf[acadEnvBufferSize] = "";
    GetAcadEnvStr("BUSY", buf);
    return buf;
}

// A runtime root with the program's configuration (AutoCAD's keys in the
// 64-bit view) and the CAD's environment key; the globals of this unit are
// reset around each test.
class ConfiguredRoot : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    void configure(bool useUserProfiles) {
        deleteConfig();
        fs::path bin = root.path() / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "config.ini") << "[SETTINGS]\r\n"
                                             "AcadRegPath="
                                          << kAcadKey
                                          << "\r\n"
                                             "VornexRegPath=Software\\Tessaro\\Vornex LT\r\n"
                                             "Install=AT\r\n"
                                             "UseUserProfiles="
                                          << (useUserProfiles ? 1 : 0)
                                          << "\r\n"
                                             "VornexDatPath=Tessaro\\Vornex LT\r\n"
                                             "RegHiveAutoCAD=1\r\n";
        plat::reg::Key k;
        ASSERT_EQ(plat::reg::Key::create(plat::reg::Hive::LocalMachine, kAcadKey,
                                         plat::reg::keyAllAccess | plat::reg::viewWow64_64, k),
                  plat::reg::errorSuccess);
        k.setString("AcadLocation", "C:\\Program Files\\AutoCAD LT 2013");
        k.setString("ProductName", "AutoCAD LT 2013");
        theConfig = new ini_config((bin / "vornexlt").string());
    }
    void SetUp() override {
        configure(true);
        acadEnvKeyPath = kEnvKey;
        openEnvKey();
        SetCadChannel(nullptr);
    }
    void TearDown() override {
        SetCadChannel(nullptr);
        acadEnvKeyPath.clear();
        acadProgramFolder.clear();
        deleteConfig();
    }
};

using AcadEnv = ConfiguredRoot;
using AcadEnvQueries = ConfiguredRoot;

TEST_F(AcadEnv, ReadsValuesByType) {
    plat::reg::Key k = openEnvKey();
    setenv("VXTEST_HOME", "C:\\Users\\u", 1);
    k.setString("IDCMD", "2001");
    k.setString("PATHX", "%VXTEST_HOME%\\Dat", plat::reg::typeExpandSz);
    k.setDword("DW", 7);
    k.setString("LONG", std::string(5000, 'x'));
    k.setString("REAL", " -2.5e1xyz");
    k.setString("COMMA", "1,75");

    struct Row {
        const char* name;
        std::optional<std::string> expected; // nullopt: the buffer stays as it was
    } rows[] = {
        {"IDCMD", "2001"},
        {"idcmd", "2001"}, // names without regard to case, as the registry has them
        {"PATHX", "C:\\Users\\u\\Dat"},
        {"DW", std::nullopt},
        {"MISSING", std::nullopt},
        {"LONG", std::string(acadEnvBufferSize - 1, 'x')},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<char> buf(acadEnvBufferSize + 16, '#');
        buf[0] = 'k';
        buf[1] = '\0';
        EXPECT_EQ(GetAcadEnvStr(r.name, buf.data()), 0);
        EXPECT_EQ(std::string(buf.data()), r.expected.value_or("k"));
        EXPECT_EQ(buf[acadEnvBufferSize], '#'); // never beyond the 4096 bytes
    }
    unsetenv("VXTEST_HOME");

    EXPECT_EQ(GetAcadEnvInt("IDCMD"), 2001);
    EXPECT_EQ(GetAcadEnvInt("REAL"), -2);
    EXPECT_EQ(GetAcadEnvInt("MISSING"), 0);
    EXPECT_DOUBLE_EQ(GetAcadEnvDbl("REAL"), -25.0);
    EXPECT_DOUBLE_EQ(GetAcadEnvDbl("COMMA"), 1.0); // C locale: the comma ends the number
}

TEST_F(AcadEnv, WritesStringsWithTheirZeroAndDwords) {
    WriteAcadEnvStr("CMDN", "\xC8\xE1ra"); // CP1250 bytes as they stand
    WriteAcadEnvInt("IDCMD", -3);
    plat::reg::Key k = openEnvKey();
    std::uint32_t type = 0;
    std::vector<std::byte> data;
    ASSERT_EQ(k.getValue("CMDN", type, data), plat::reg::errorSuccess);
    EXPECT_EQ(type, plat::reg::typeSz);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()), data.size()),
              std::string("\xC8\xE1ra\0", 5));
    ASSERT_EQ(k.getValue("IDCMD", type, data), plat::reg::errorSuccess);
    EXPECT_EQ(type, plat::reg::typeDword);
    EXPECT_EQ(data.size(), 4u);
    // A DWORD is not read back as a text.
    EXPECT_EQ(GetAcadEnvInt("IDCMD"), 0);
}

TEST_F(AcadEnv, MissingKeyReportsTheErrorAndWritesNothing) {
    acadEnvKeyPath = "Software\\NoSuchCad\\FixedProfile\\General";
    char buf[acadEnvBufferSize] = "keep";
    EXPECT_EQ(GetAcadEnvStr("BUSY", buf), int(plat::reg::errorFileNotFound));
    EXPECT_STREQ(buf, "keep");
    WriteAcadEnvStr("BUSY", "1");
    WriteAcadEnvInt("IDCMD", 1);
    plat::reg::Key k;
    EXPECT_EQ(plat::reg::Key::open(plat::reg::Hive::CurrentUser, acadEnvKeyPath, plat::reg::keyRead, k),
              plat::reg::errorFileNotFound);
    // Nothing read is never "cleared".
    EXPECT_EQ(WaitBusyCleared(0), busyTimedOut);
}

// ---- BUSY handshake

// Plays the CAD behind the CAD channel: records what it was sent and clears
// BUSY after `delay`, from a thread of its own, as the CAD does when it
// reaches the queued _setenv.
struct FakeCad {
    static inline std::vector<std::string> received;
    static inline std::chrono::milliseconds delay{0};
    static inline std::vector<std::thread> workers;
    static void send(const char* text) {
        received.push_back(text);
        if (delay < 0ms)
            return; // a CAD that never gets there
        if (delay == 0ms) {
            WriteAcadEnvStr("BUSY", "0");
            return;
        }
        auto d = delay;
        workers.emplace_back([d] {
            std::this_thread::sleep_for(d);
            WriteAcadEnvStr("BUSY", "0");
        });
    }
    static void reset(std::chrono::milliseconds d) {
        join();
        received.clear();
        delay = d;
        static Channel channel;
        SetCadChannel(&channel);
    }
    static void join() {
        for (auto& t : workers)
            t.join();
        workers.clear();
    }
    struct Channel : CadChannel {
        bool sendText(std::string_view text) override {
            send(std::string(text).c_str());
            return true;
        }
    };
};

// How soon the waits end is bench/wait_bench's measure; here what they give
// and that they waited.
TEST_F(AcadEnv, HandshakeWaitsForTheCadToClearBusy) {
    struct Row {
        std::chrono::milliseconds cadDelay;
        int expected;
        long minMs;
    } rows[] = {
        {0ms, busyCleared, 0},     // cleared by the time of the first reading
        {120ms, busyCleared, 110}, // a few polls later, before the time-out
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cadDelay.count());
        FakeCad::reset(r.cadDelay);
        auto t = Clock::now();
        EXPECT_EQ(AcadBusyHandshake(), r.expected);
        EXPECT_GE(msSince(t), r.minMs);
        ASSERT_EQ(FakeCad::received.size(), 1u);
        EXPECT_EQ(FakeCad::received[0], "_setenv\nBUSY\n0\n");
        FakeCad::join();
        EXPECT_EQ(readBusy(), "0");
    }
    // A single reading (time-out 0) sees a cleared BUSY: the first poll needs no sleep.
    EXPECT_EQ(WaitBusyCleared(0), busyCleared);
}

TEST_F(AcadEnv, WaitTimesOutWhileBusyStays) {
    FakeCad::reset(-1ms);
    WriteAcadEnvStr("BUSY", "1");
    auto t = Clock::now();
    EXPECT_EQ(WaitBusyCleared(100), busyTimedOut);
    EXPECT_GE(msSince(t), 100);

    // The single-reading forms: the CAD does not get there while they read.
    for (auto fn : {&alt_wmfin, &alt_acadbus}) {
        FakeCad::reset(-1ms);
        t = Clock::now();
        EXPECT_EQ(fn(), busyTimedOut);
        EXPECT_GE(msSince(t), 25); // one sleep after the reading
        EXPECT_EQ(FakeCad::received, std::vector<std::string>{"_setenv\nBUSY\n0\n"});
        FakeCad::join();
    }
    // ... and one that has done it by the single reading.
    FakeCad::reset(0ms);
    EXPECT_EQ(alt_wmfin(), busyCleared);
    FakeCad::join();
}

// A CAD in another process: waits for BUSY = 1 and clears it, as the CAD's
// command line does when it reaches the queued text. It wakes at the change
// (a registry watch armed before it says it is ready), not at a pace of its own.
VX_TEST_CHILD(clearBusyChild) {
    acadEnvKeyPath = args.at(0);
    theConfig = new ini_config(args.at(1));
    plat::reg::Key key;
    plat::reg::ChangeWatch watch;
    if (plat::reg::Key::open(plat::reg::Hive::CurrentUser, kEnvKey, plat::reg::keyAllAccess, key) !=
            plat::reg::errorSuccess ||
        watch.arm(key, false, plat::reg::notifyChangeLastSet) != plat::reg::errorSuccess) {
        deleteConfig();
        return 2;
    }
    WriteAcadEnvStr("VXTEST_CAD", "ready");
    auto until = Clock::now() + vxtest::hangLimit;
    while (readBusy() != "1") {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left <= 0ms || !watch.wait(left)) {
            deleteConfig();
            return 1;
        }
        watch.rearm();
    }
    WriteAcadEnvStr("BUSY", "0");
    deleteConfig();
    return 0;
}

TEST_F(AcadEnv, HandshakeWithACadInAnotherProcess) {
    WriteAcadEnvStr("BUSY", "0");
    vxtest::ChildProcess cad("clearBusyChild", {kEnvKey, (root.path() / "bin" / "vornexlt").string()});
    // The CAD is up before the handshake starts.
    auto until = Clock::now() + vxtest::hangLimit;
    char ready[acadEnvBufferSize] = "";
    while (std::strcmp(ready, "ready") != 0 && Clock::now() < until) {
        std::this_thread::sleep_for(5ms);
        GetAcadEnvStr("VXTEST_CAD", ready);
    }
    ASSERT_STREQ(ready, "ready");
    // The default sender has no DDE client here and drops the text; the child
    // stands for the CAD that executes it. Only the child clears BUSY, so a
    // cleared handshake waited for it.
    EXPECT_EQ(AcadBusyHandshake(), busyCleared);
    EXPECT_EQ(cad.wait(), 0);
}

// A CAD that has gone clears nothing: its end ends a wait for BUSY at once,
// whether it came before the wait or during it, and whether or not the key
// can be watched; the wait then gives "timed out", never "cleared". A BUSY
// the CAD cleared before it went still counts.
TEST_F(AcadEnv, WaitEndsWhenTheCadEnds) {
    struct Row {
        const char* name;
        bool endsDuringTheWait;
        bool keyThere; // false: the key cannot be opened, so nothing watches it
        const char* busy;
        int expected;
    } rows[] = {
        {"ended before", false, true, "1", busyTimedOut},
        {"ended during", true, true, "1", busyTimedOut},
        {"ended during, key not watched", true, false, "1", busyTimedOut},
        {"cleared, then ended", false, true, "0", busyCleared},
    };
    struct Forget {
        ~Forget() { ResetAcadProcess(); }
    } forget;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        acadEnvKeyPath = kEnvKey;
        WriteAcadEnvStr("BUSY", r.busy);
        if (!r.keyThere)
            acadEnvKeyPath = "Software\\NoSuchCad\\FixedProfile\\General";
        plat::ProcessStart how;
        how.program = "/bin/sleep";
        how.args = {r.endsDuringTheWait ? "infinity" : "0"};
        ResetAcadProcess().process = plat::Process::start(how);
        ASSERT_TRUE(acadProcess.process);
        if (!r.endsDuringTheWait) {
            ASSERT_EQ(plat::waitForSingleObject(*acadProcess.process, vxtest::hangLimitMs),
                      plat::WAIT_OBJECT_0);
        }
        // Ended from another thread while the wait runs (or before it starts: the same for the wait).
        std::thread ender([&] {
            if (r.endsDuringTheWait)
                acadProcess.process->terminate(137);
        });
        const auto t = Clock::now();
        EXPECT_EQ(WaitBusyCleared(int(vxtest::hangLimitMs)), r.expected);
        ender.join();
        // Without the CAD's end the wait lasts its whole time-out: a hung wait's deadline.
        EXPECT_LT(msSince(t), long(vxtest::hangLimitMs));
    }
}

// ---- folder queries

TEST_F(AcadEnvQueries, ProfileFolderByFlagAndSwitch) {
    const std::string user = theConfig->getUserDataPath(), common = theConfig->getCommonDataPath();
    ASSERT_EQ(user, plat::fs::shellFolderPath(plat::fs::ShellFolder::AppData) + "\\Tessaro\\Vornex LT");
    ASSERT_NE(user, common);
    struct Row {
        bool useUserProfiles;
        int flag;
        std::string expected;
    } rows[] = {
        {true, 0, user},
        {true, 0x100, user}, // only the low byte counts
        {true, 1, common},
        {false, 0, common},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flag);
        configure(r.useUserProfiles);
        char buf[512];
        EXPECT_EQ(GetProfilePath(r.flag, buf, sizeof buf), int(sizeof buf) - 1);
        EXPECT_EQ(std::string(buf), r.expected);
        char16_t wide[512];
        EXPECT_EQ(GetProfilePathW(r.flag, wide, 512), 511);
        EXPECT_EQ(std::u16string(wide), std::u16string(r.expected.begin(), r.expected.end()));
    }
}

TEST_F(AcadEnvQueries, QueriesCutToTheCallersBuffer) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(GetProfilePath(0, buf, 10), 9);
    EXPECT_EQ(std::string(buf), "C:\\Users\\");
    EXPECT_EQ(buf[10], '#');
    char16_t wide[16];
    std::fill(std::begin(wide), std::end(wide), u'#');
    EXPECT_EQ(GetProfilePathW(0, wide, 10), 9);
    EXPECT_EQ(std::u16string(wide), u"C:\\Users\\");
    EXPECT_EQ(wide[10], u'#');
    // Size 0 writes nothing.
    std::memset(buf, '#', sizeof buf);
    GetProfilePath(0, buf, 0);
    GetAcadPath(buf, 0);
    getproperty(1, buf, 0);
    EXPECT_EQ(buf[0], '#');

    // getproperty: id 1 is the program's registry path; another id leaves the buffer.
    EXPECT_TRUE(getproperty(1, buf, 9));
    EXPECT_EQ(std::string(buf), "Software");
    std::strcpy(buf, "keep");
    EXPECT_FALSE(getproperty(2, buf, sizeof buf));
    EXPECT_STREQ(buf, "keep");

    // GetAcadPath: nothing while the CAD folder is unknown; then cleared and cut.
    GetAcadPath(buf, sizeof buf);
    EXPECT_STREQ(buf, "keep");
    acadProgramFolder = "C:\\Program Files\\AutoCAD LT 2013";
    std::memset(buf, '#', sizeof buf);
    GetAcadPath(buf, 8);
    EXPECT_EQ(std::string(buf, 8), std::string("C:\\Prog\0", 8));
    EXPECT_EQ(buf[8], '#');
    char whole[64];
    std::memset(whole, '#', sizeof whole);
    GetAcadPath(whole, sizeof whole);
    EXPECT_EQ(std::string(whole), acadProgramFolder);
    EXPECT_EQ(whole[sizeof whole - 1], '\0'); // the rest is cleared
}

// ---- work folder

class AcadWorkFolder : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    std::optional<std::string> savedTemp, savedTmp;
    void SetUp() override {
        if (const char* v = std::getenv("TEMP"))
            savedTemp = v;
        if (const char* v = std::getenv("TMP"))
            savedTmp = v;
        unsetenv("TEMP");
        unsetenv("TMP");
        workFolder.clear();
        workFolderCreated = false;
    }
    void TearDown() override {
        restore("TEMP", savedTemp);
        restore("TMP", savedTmp);
        workFolder.clear();
        workFolderCreated = false;
    }
    static void restore(const char* name, const std::optional<std::string>& v) {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    }
    // A folder below the root with `mode`, holding every exchange file.
    fs::path makeFolder(const std::string& name, mode_t mode) {
        fs::path p = root.path() / name;
        fs::create_directories(p);
        ::chmod(p.c_str(), mode);
        for (const char* f : {"DXFIN.DXF", "DXFTMP.DXF", "DXFOUTT.DXF", "DXFOUTB.DXF", "POINT.DXF"})
            std::ofstream(p / f) << "0\nEOF\n";
        return p;
    }
    static std::string fallbackText() {
        return plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\VXTMP";
    }
    static std::vector<std::string> names(const fs::path& dir) {
        std::vector<std::string> v;
        for (auto& e : fs::directory_iterator(dir))
            v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(AcadWorkFolder, ChoiceOfFolder) {
    fs::path priv = makeFolder("own", 0700);
    fs::path privB = makeFolder("own2", 0700);
    fs::path blank = makeFolder("with blank", 0700);
    fs::path open = makeFolder("open", 0755);
    const std::string all = "DXFIN.DXF DXFOUTB.DXF DXFOUTT.DXF DXFTMP.DXF POINT.DXF ";
    struct Row {
        const char* what;
        std::optional<std::string> temp, tmp;
        std::string expected; // empty: the private fallback folder
    } rows[] = {
        {"neither set", std::nullopt, std::nullopt, ""},
        {"TEMP private", priv.string(), std::nullopt, priv.string()},
        {"TEMP with a trailing separator", priv.string() + "/", std::nullopt, priv.string()},
        {"TMP when TEMP is unset", std::nullopt, privB.string(), privB.string()},
        {"TEMP before TMP", priv.string(), privB.string(), priv.string()},
        {"a blank forces the fallback", blank.string(), std::nullopt, ""},
        {"a folder others can enter is refused", open.string(), std::nullopt, ""},
        {"a missing folder is refused", (root.path() / "nowhere").string(), std::nullopt, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        restore("TEMP", r.temp);
        restore("TMP", r.tmp);
        PrepareWorkFolder();
        if (r.expected.empty()) {
            EXPECT_EQ(workFolder, fallbackText());
            fs::path native = plat::fs::resolve(workFolder);
            struct stat st {};
            ASSERT_EQ(::stat(native.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_TRUE(workFolderCreated);
            RemoveWorkFolder();
            EXPECT_FALSE(fs::exists(native));
        } else {
            EXPECT_EQ(workFolder, r.expected);
            EXPECT_FALSE(workFolderCreated);
            // The user's own folder: nothing deleted at preparation, nothing removed at the end.
            std::string listed;
            for (auto& n : names(r.expected))
                listed += n + " ";
            EXPECT_EQ(listed, all);
            RemoveWorkFolder();
            EXPECT_TRUE(fs::exists(r.expected));
        }
    }
}

TEST_F(AcadWorkFolder, LifeOfAFolderWeCreated) {
    PrepareWorkFolder();
    ASSERT_TRUE(workFolderCreated);
    fs::path native = plat::fs::resolve(workFolder);
    // What the CAD and the exchanges leave; names in any case.
    for (const char* f :
         {"dxfin.dxf", "DXFOUTT.DXF", "POINT.DXF", "DXFOUTB.DXF", "DXFTMP.DXF", "DXFOUTDEF.DXF"})
        std::ofstream(native / f) << "x";
    DeleteExchangeFiles();
    EXPECT_EQ(names(native), (std::vector<std::string>{"DXFOUTDEF.DXF", "DXFTMP.DXF"}));
    RemoveWorkFolder();
    EXPECT_FALSE(fs::exists(native));
    EXPECT_FALSE(workFolderCreated);
    // The temporary folder around it stays.
    EXPECT_TRUE(fs::exists(native.parent_path()));
}

TEST_F(AcadWorkFolder, AFolderLeftByAnEarlierRunIsUsedButNotRemoved) {
    fs::path native = plat::fs::resolve(fallbackText());
    fs::create_directories(native);
    ::chmod(native.c_str(), 0750);
    for (const char* f : {"DXFIN.DXF", "DXFTMP.DXF", "DXFOUTT.DXF", "DXFOUTB.DXF", "POINT.DXF", "mine.txt"})
        std::ofstream(native / f) << "x";
    PrepareWorkFolder();
    EXPECT_EQ(workFolder, fallbackText());
    EXPECT_FALSE(workFolderCreated);
    struct stat st {};
    ASSERT_EQ(::stat(native.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u); // closed to others again
    // Stale exchange files of the earlier run go; POINT.DXF is left to DeleteExchangeFiles.
    EXPECT_EQ(names(native), (std::vector<std::string>{"POINT.DXF", "mine.txt"}));
    RemoveWorkFolder();
    EXPECT_EQ(names(native), (std::vector<std::string>{"POINT.DXF", "mine.txt"}));
}

TEST_F(AcadWorkFolder, RemovalKeepsDotEntriesAndSubfolders) {
    PrepareWorkFolder();
    fs::path native = plat::fs::resolve(workFolder);
    std::ofstream(native / ".lock") << "x";
    fs::create_directory(native / "sub");
    std::ofstream(native / "sub" / "inner.dxf") << "x";
    std::ofstream(native / "DXFIN.DXF") << "x";
    RemoveWorkFolder();
    EXPECT_EQ(names(native), (std::vector<std::string>{".lock", "sub"}));
    EXPECT_TRUE(fs::exists(native / "sub" / "inner.dxf"));
    EXPECT_FALSE(workFolderCreated);
}

} // namespace
