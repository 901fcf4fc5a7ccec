#include "platform/ini/profile.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace plat;
namespace stdfs = std::filesystem;

namespace {

class IniTest : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    const std::string file = "C:\\Prog\\Dat\\Test.ini";
    void SetUp() override { ASSERT_TRUE(fs::createDirectories("C:\\Prog\\Dat")); }
    void put(std::string_view content) { ASSERT_TRUE(fs::writeFileAtomic(file, content)); }
    std::string content() { return fs::readFile(file).value_or("<missing>"); }
    std::string get(const char* section, const char* key, const char* def = "DEF", std::uint32_t size = 256) {
        std::vector<char> buf(size + 1, '#');
        std::uint32_t n = ini::getString(file, section, key, def, buf.data(), size);
        EXPECT_EQ(n, std::strlen(buf.data())) << key;
        return std::string(buf.data(), n);
    }
};

TEST_F(IniTest, ReadsValuesWithTheWindowsRules) {
    put("top=before any section\r\n"
        "[Settings]\r\n"
        "  AcadRegPath =  Software\\Autodesk\\R18  \r\n"
        "; comment=not a key\r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Single='x'\r\n"
        "Mismatch=\"x'\r\n"
        "OneQuote=\"\r\n"
        "Empty=\r\n"
        "NoEquals\r\n"
        "dup=first\r\n"
        "DUP=second\r\n"
        "Czech=\x8Elu\x9Dou\x9Ak\xFD k\xF9\xF2\r\n"
        "[settings]\r\n"
        "Later=in the duplicate section\r\n"
        "[Broken\r\n"
        "[ Other ]\n"
        "k=v");
    struct Case {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"SETTINGS", "acadregpath", "Software\\Autodesk\\R18"},
        {"Settings", "Quoted", "  spaced  "},
        {"Settings", "Single", "x"},
        {"Settings", "Mismatch", "\"x'"},
        {"Settings", "OneQuote", "\""},
        {"Settings", "Empty", ""},
        {"Settings", "NoEquals", ""},
        {"Settings", "dup", "first"},
        {"Settings", "Czech", "\x8Elu\x9Dou\x9Ak\xFD k\xF9\xF2"}, // bytes as stored
        {"Settings", "Later", "DEF"},                             // the first of duplicate sections wins
        {"Settings", "; comment", "DEF"},
        {"Other", "K", "v"},
        {"Settings", "top", "DEF"},
        {"Missing", "k", "DEF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(get(c.section, c.key), c.value) << c.section << "/" << c.key;
    // "[Broken" has no "]": no header but a key line of the section before it.
    EXPECT_EQ(ini::sectionNames(file), (std::vector<std::string>{"Settings", "settings", "Other"}));
    EXPECT_EQ(get("Settings", "nothing", "dflt   "), "dflt"); // the default loses trailing blanks
    EXPECT_EQ(get("Settings", "nothing", nullptr), "");
    EXPECT_EQ(ini::readValue(file, "settings", "QUOTED"), std::optional<std::string>("  spaced  "));
    EXPECT_EQ(ini::readValue(file, "settings", "nothing"), std::nullopt);
    EXPECT_EQ(ini::getInt("C:\\Prog\\Dat\\missing.ini", "a", "b", 17), 17);
}

// The lines a writer of its own gets are those the readers read: the same
// sections, keys and values, and every other line where it stood.
TEST(IniText, SplitsLinesAsTheReadersReadThem) {
    using K = plat::ini::TextLine::Kind;
    const plat::ini::Text t = plat::ini::parseText("\xEF\xBB\xBF; head\r\nloose=1\r\n"
                                                   " [ A ] tail\nk = \"v\" \r[B\r\n\r\n;c\r\nk2\r\n[a]\nk=w");
    EXPECT_TRUE(t.bom);
    ASSERT_EQ(t.prelude.size(), 2u);
    EXPECT_EQ(t.prelude[0].kind, K::other);
    EXPECT_EQ(t.prelude[1].kind, K::key);
    ASSERT_EQ(t.sections.size(), 2u);
    EXPECT_EQ(t.sections[0].header.name, "A");
    EXPECT_EQ(t.sections[0].header.text, " [ A ] tail");
    struct Row {
        K kind;
        const char* text;
        const char* name;
        const char* value;
    };
    const Row rows[] = {{K::key, "k = \"v\" ", "k", "v"},
                        {K::key, "[B", "[B", ""},
                        {K::other, "", "", ""},
                        {K::other, ";c", "", ""},
                        {K::key, "k2", "k2", ""}};
    const auto& body = t.sections[0].body;
    ASSERT_EQ(body.size(), std::size(rows));
    for (std::size_t i = 0; i < body.size(); ++i) {
        EXPECT_EQ(body[i].kind, rows[i].kind) << i;
        EXPECT_EQ(body[i].text, rows[i].text) << i;
        EXPECT_EQ(body[i].name, rows[i].name) << i;
        EXPECT_EQ(body[i].value, rows[i].value) << i;
    }
    // A second section of the same name is kept as a section of its own.
    EXPECT_EQ(t.sections[1].header.name, "a");
    ASSERT_EQ(t.sections[1].body.size(), 1u);
    EXPECT_EQ(t.sections[1].body[0].value, "w");
}

TEST_F(IniTest, CutsValuesAndListsToTheBufferLikeWindows) {
    put("[one]\nval=abcdef\n[two]\nk1=1\nk2=2\n");
    EXPECT_EQ(get("one", "val", "", 7), "abcdef");
    EXPECT_EQ(get("one", "val", "", 4), "abc"); // n - 1 bytes, result n - 1
    EXPECT_EQ(get("one", "val", "", 1), "");
    EXPECT_EQ(get("one", "missing", "longdefault", 5), "long");

    char buf[16];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(ini::getString(file, "one", "val", "", buf, 0), 0u);
    EXPECT_EQ(buf[0], '#'); // size 0 writes nothing

    // Section names "one\0two\0\0" need 9 bytes.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(ini::getString(file, nullptr, nullptr, "", buf, 9), 8u);
    EXPECT_EQ(std::string(buf, 9), std::string("one\0two\0\0", 9));
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(ini::getString(file, nullptr, nullptr, "", buf, 8), 6u); // cut: n - 2
    EXPECT_EQ(std::string(buf, 8), std::string("one\0tw\0\0", 8));
    // Key names of a section.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(ini::getString(file, "TWO", nullptr, "", buf, 16), 6u);
    EXPECT_EQ(std::string(buf, 7), std::string("k1\0k2\0\0", 7));
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(ini::getString(file, "none", nullptr, "", buf, 16), 0u);
    EXPECT_EQ(buf[0], '\0');
    // A whole section.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(ini::getSection(file, "two", buf, 16), 10u);
    EXPECT_EQ(std::string(buf, 11), std::string("k1=1\0k2=2\0\0", 11));
    EXPECT_EQ(ini::getSection(file, "two", buf, 7), 5u);
    EXPECT_EQ(std::string(buf, 7), std::string("k1=1\0\0\0", 7));

    EXPECT_EQ(ini::sectionNames(file), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(ini::keyNames(file, "Two"), (std::vector<std::string>{"k1", "k2"}));
    EXPECT_EQ(ini::sectionLines(file, "ONE"), (std::vector<std::string>{"val=abcdef"}));
}

TEST_F(IniTest, ReadsIntegersFromTheLeadingNumber) {
    put("[n]\na=12\nb= -7x\nc=abc\nd=\ne=+5\nf=\"42\"\ng=4294967297\n");
    struct Case {
        const char* key;
        int value;
    } cases[] = {{"a", 12}, {"b", -7}, {"c", 0}, {"d", 99}, {"e", 5}, {"f", 42}, {"g", 1}, {"missing", 99}};
    for (const auto& c : cases)
        EXPECT_EQ(ini::getInt(file, "N", c.key, 99), c.value) << c.key;
}

TEST_F(IniTest, WritesChangeOnlyTheirLine) {
    EXPECT_FALSE(ini::writeString(file, nullptr, "k", "v"));
    EXPECT_TRUE(ini::writeString(file, "a", nullptr, nullptr)); // nothing to delete: no file made
    EXPECT_EQ(content(), "<missing>");

    EXPECT_TRUE(ini::writeString(file, "COMMNDLINE", "VISIBILITY", "1"));
    EXPECT_EQ(content(), "[COMMNDLINE]\r\nVISIBILITY=1\r\n");

    put("; settings of the test\n[One]\nKeyA = old ; not a comment\n\n[Two]\nx=1\n");
    EXPECT_TRUE(ini::writeString(file, "one", "keya", "new"));
    EXPECT_TRUE(ini::writeString(file, "ONE", "KeyB", "b"));
    EXPECT_TRUE(ini::writeString(file, "Three", "z", "\x8A"));
    EXPECT_EQ(content(), "; settings of the test\n[One]\nKeyA=new\nKeyB=b\n\n[Two]\nx=1\n[Three]\nz=\x8A\n");

    EXPECT_TRUE(ini::writeString(file, "one", "KEYA", nullptr));
    EXPECT_TRUE(ini::writeString(file, "two", nullptr, nullptr));
    EXPECT_EQ(content(), "; settings of the test\n[One]\nKeyB=b\n\n[Three]\nz=\x8A\n");

    // A last line without an ending gets one before a line is added after it.
    put("[s]\nk=v");
    EXPECT_TRUE(ini::writeString(file, "s", "k2", "w"));
    EXPECT_EQ(content(), "[s]\nk=v\nk2=w\n");

    EXPECT_FALSE(ini::writeString("C:\\NoFolder\\x.ini", "s", "k", "v"));
}

TEST_F(IniTest, ALoneCrEndsALineForReadersAndWriters) {
    // CR-only, mixed, and a CR at the very end.
    put("[s]\rk=v\r[t]\r\nx=1\ry=2\n[u]\rz=3\r");
    EXPECT_EQ(get("s", "k"), "v");
    EXPECT_EQ(get("t", "x"), "1");
    EXPECT_EQ(get("t", "y"), "2");
    EXPECT_EQ(get("u", "z"), "3");
    EXPECT_EQ(ini::sectionNames(file), (std::vector<std::string>{"s", "t", "u"}));

    // A write into a CR-only file reads back and keeps its line ends.
    put("[s]\rk=v\r");
    ASSERT_TRUE(ini::writeString(file, "s", "k2", "w"));
    ASSERT_TRUE(ini::writeString(file, "n", "a", "b"));
    EXPECT_EQ(content(), "[s]\rk=v\rk2=w\r[n]\ra=b\r");
    EXPECT_EQ(get("s", "k2"), "w");
    EXPECT_EQ(get("n", "a"), "b");
    EXPECT_EQ(ini::keyNames(file, "s"), (std::vector<std::string>{"k", "k2"}));
}

TEST_F(IniTest, ALineBreakInANameOrValueIsRefusedAndTheFileUnchanged) {
    const std::string before = "[s]\r\nk=v\r\n";
    put(before);
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"s", "k", "two\nlines"}, {"s", "k", "x\r[evil]\r\ny=1"}, {"s", "new", "a\r\nb"}, {"s", "k\nx", "v"},
        {"s\r", "k", "v"},        {"s", "k\r", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ini::writeString(file, c.section, c.key, c.value)) << c.key;
        EXPECT_EQ(content(), before) << c.key;
    }
    EXPECT_FALSE(ini::writeString("C:\\Prog\\Dat\\New.ini", "s", "k", "a\nb"));
    EXPECT_FALSE(fs::exists("C:\\Prog\\Dat\\New.ini"));
}

TEST_F(IniTest, StructsCarryAChecksum) {
    const std::array<std::byte, 2> two{std::byte{0x01}, std::byte{0x7F}};
    EXPECT_EQ(ini::encodeStruct(two), "017F80");
    EXPECT_EQ(ini::encodeStruct({}), "00");

    std::array<std::byte, 44> placement{};
    for (size_t i = 0; i < placement.size(); ++i)
        placement[i] = static_cast<std::byte>(i * 37);
    ASSERT_TRUE(ini::writeStruct(file, "COMMNDLINE", "COMMNDLINEPLACEMENT", placement));
    std::array<std::byte, 44> back{};
    ASSERT_TRUE(ini::getStruct(file, "commndline", "commndlineplacement", back));
    EXPECT_EQ(back, placement);

    std::array<std::byte, 2> out{};
    struct Case {
        const char* stored;
        bool ok;
    } cases[] = {{"017F80", true},    {"017f80", true},  {"017F81", false}, {"017F", false},
                 {"017F8000", false}, {"0G7F80", false}, {"", false}};
    for (const auto& c : cases) {
        put(std::string("[s]\nk=") + c.stored + "\n");
        EXPECT_EQ(ini::getStruct(file, "s", "k", out), c.ok) << c.stored;
    }
    std::array<std::byte, 4> four{};
    put("[s]\nk=017F80\n");
    EXPECT_FALSE(ini::getStruct(file, "s", "k", four)); // a length other than the struct's fails
}

VX_TEST_CHILD(iniWriter) {
    // args: file, prefix, count
    int count = std::stoi(args.at(2));
    for (int i = 0; i < count; ++i) {
        std::string key = args.at(1) + std::to_string(i);
        if (!plat::ini::writeString(args.at(0), "shared", key.c_str(), "1"))
            return 3;
    }
    return 0;
}

TEST_F(IniTest, ConcurrentWritersLoseNothing) {
    constexpr int kPerWriter = 40;
    vxtest::ChildProcess child("iniWriter", {file, "proc", std::to_string(kPerWriter)});
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kPerWriter; ++i) {
                std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_TRUE(ini::writeString(file, "shared", key.c_str(), "1"));
            }
        });
    for (auto& th : threads)
        th.join();
    ASSERT_EQ(child.wait(), 0);
    EXPECT_EQ(ini::keyNames(file, "shared").size(), size_t(4 * kPerWriter));
    for (int i = 0; i < kPerWriter; ++i)
        EXPECT_EQ(ini::getInt(file, "shared", "proc" + std::to_string(i), 0), 1);
}

// Another user with a runtime root of his own, who sees the shared folder as
// his drive S: and writes `key` into S:\Shared.ini. "first": stops right
// before its replace until `go` comes in the signal folder; "second":
// writes "waits" in `second` when it finds the file locked, "done" after.
VX_TEST_CHILD(iniOtherUser) {
    // args: role, shared folder, signal folder, key
    vxtest::TempRuntimeRoot own;
    const stdfs::path signals = args.at(2);
    std::error_code ec;
    stdfs::create_directories(own.path() / "drives", ec);
    stdfs::create_directory_symlink(args.at(1), own.path() / "drives" / "s", ec);
    if (ec)
        return 2;
    const auto mark = [&](const char* name, const char* text) {
        if (!stdfs::exists(signals / name))
            fs::writeFileAtomic((signals / name).string(), text);
    };
    if (args.at(0) == "first")
        ini::setReplaceHook([&](const stdfs::path&) {
            mark("first", "ready");
            return vxtest::waitForFile(signals / "go");
        });
    else
        ini::setLockWaitHook([&](const stdfs::path&) { mark("second", "waits"); });
    const bool ok = ini::writeString("S:\\Shared.ini", "S", args.at(3).c_str(), "1");
    if (args.at(0) != "first")
        mark("second", "done");
    return ok ? 0 : 3;
}

// Two users on one settings file in a shared folder, each with a runtime root
// of his own: the second writer waits for the first, so neither change is
// lost.
TEST_F(IniTest, TwoUsersOnASharedFileLoseNeithersChange) {
    const stdfs::path shared = root.path() / "share", signals = root.path() / "signals";
    stdfs::create_directories(shared);
    stdfs::create_directories(signals);
    ASSERT_TRUE(fs::writeFileAtomic((shared / "Shared.ini").string(), "[S]\r\nk=0\r\n"));
    vxtest::ChildProcess first("iniOtherUser", {"first", shared.string(), signals.string(), "a"});
    ASSERT_TRUE(vxtest::waitForFile(signals / "first"));
    vxtest::ChildProcess second("iniOtherUser", {"second", shared.string(), signals.string(), "b"});
    ASSERT_TRUE(vxtest::waitForFile(signals / "second"));
    EXPECT_EQ(fs::readFile((signals / "second").string()).value_or(""), "waits");
    ASSERT_TRUE(fs::writeFileAtomic((signals / "go").string(), "go"));
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(fs::readFile((shared / "Shared.ini").string()).value_or("<missing>"),
              "[S]\r\nk=0\r\na=1\r\nb=1\r\n");
}

TEST_F(IniTest, ABatchSavesTheSetInOneReplaceAndReadersInTheThreadSeeIt) {
    put("; kept\r\n[A]\r\nx=old\r\n\r\n[B]\r\ny=old\r\n");
    const std::string before = content();
    {
        ini::Batch batch(file);
        EXPECT_TRUE(ini::writeString(file, "A", "x", "new"));
        EXPECT_TRUE(batch.write("A", "z", "added"));
        EXPECT_TRUE(ini::writeString(file, "C", "w", "1"));
        EXPECT_TRUE(ini::writeString(file, "B", nullptr, nullptr));
        EXPECT_FALSE(batch.write("A", "bad", "line\nbreak"));
        EXPECT_EQ(ini::readValue(file, "A", "x"), std::optional<std::string>("new"));
        EXPECT_EQ(ini::sectionNames(file), (std::vector<std::string>{"A", "C"}));
        {
            ini::Batch inner(file); // joins: its commit writes nothing
            EXPECT_TRUE(ini::writeString(file, "A", "inner", "1"));
            EXPECT_TRUE(inner.commit());
        }
        EXPECT_EQ(content(), before); // nothing on disk until the commit
        EXPECT_TRUE(batch.commit());
    }
    EXPECT_EQ(content(), "; kept\r\n[A]\r\nx=new\r\nz=added\r\ninner=1\r\n\r\n[C]\r\nw=1\r\n");
    {
        ini::Batch dropped(file);
        EXPECT_TRUE(ini::writeString(file, "A", "x", "lost"));
    }
    EXPECT_EQ(ini::readValue(file, "A", "x"), std::optional<std::string>("new"));
}

TEST_F(IniTest, TheKeptParseFollowsChangesMadeBehindItsBack) {
    put("[S]\r\nk=1\r\n");
    EXPECT_EQ(ini::getInt(file, "S", "k", 0), 1);
    // Replaced by another program with a file of the same size (a new inode).
    put("[S]\r\nk=2\r\n");
    EXPECT_EQ(ini::getInt(file, "S", "k", 0), 2);
    // Rewritten in place, longer.
    {
        std::FILE* f = std::fopen(fs::resolve(file).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("[S]\r\nk=33\r\n", f);
        std::fclose(f);
    }
    EXPECT_EQ(ini::getInt(file, "S", "k", 0), 33);
    // Rewritten in place at once with the same size: the stamp may not change
    // within the file system's clock tick, the bytes do.
    for (const char* text : {"[S]\r\nk=44\r\n", "[S]\r\nk=55\r\n", "[S]\r\nk=66\r\n"}) {
        std::FILE* f = std::fopen(fs::resolve(file).c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
        EXPECT_EQ(ini::getInt(file, "S", "k", 0), std::atoi(text + 7));
    }
    stdfs::remove(fs::resolve(file));
    EXPECT_EQ(ini::getInt(file, "S", "k", 0), 0);
}

// Saves two sets alternately, each of 45 keys in two sections, for ever;
// tells the test after its first save that it is under way.
VX_TEST_CHILD(iniSetSaver) {
    const std::string& target = args.at(0);
    for (long round = 0;; ++round) {
        const char* set = round % 2 ? "second" : "first";
        ini::Batch batch(target);
        for (int k = 0; k < 45; ++k) {
            std::string key = "key" + std::to_string(k);
            ini::writeString(target, k < 20 ? "Level" : "Plan", key.c_str(), set);
        }
        if (!batch.commit())
            return 3;
        if (round == 0) {
            std::FILE* f = std::fopen(args.at(1).c_str(), "wb");
            if (f)
                std::fclose(f);
        }
    }
}

TEST_F(IniTest, AKilledSaveLeavesTheOldSetOrTheNewAndTheNextSaveSweepsItsCopies) {
    const stdfs::path folder = fs::resolve("C:\\Prog\\Dat");
    auto strays = [&] {
        int n = 0;
        for (const auto& e : stdfs::directory_iterator(folder))
            n += e.path().filename().string().starts_with(".Test.ini.tmp-");
        return n;
    };
    for (int round = 0; round < 40; ++round) {
        const stdfs::path started = folder / ("started" + std::to_string(round));
        vxtest::ChildProcess child("iniSetSaver", {file, started.string()});
        ASSERT_TRUE(vxtest::waitForFile(started));
        ::kill(child.pid(), SIGKILL);
        child.wait();
        std::string seen;
        int keys = 0;
        for (const char* section : {"Level", "Plan"})
            for (const auto& line : ini::sectionLines(file, section)) {
                std::string value = line.substr(line.find('=') + 1);
                if (seen.empty())
                    seen = value;
                EXPECT_EQ(value, seen) << "round " << round << ": " << line;
                ++keys;
            }
        EXPECT_EQ(keys, 45) << "round " << round;
        EXPECT_TRUE(seen == "first" || seen == "second") << seen;
        ini::Batch next(file);
        ASSERT_TRUE(ini::writeString(file, "Meta", "checked", std::to_string(round).c_str()));
        ASSERT_TRUE(next.commit());
        EXPECT_EQ(strays(), 0) << "round " << round;
    }
}
} // namespace

namespace {

// A save finds a copy that a killed save left and sweeps it, also when it
// has nothing to change.
TEST_F(IniTest, ASaveThatChangesNothingSweepsAKilledSavesCopy) {
    const stdfs::path folder = fs::resolve("C:\\Prog\\Dat");
    struct Case {
        const char* name;
        bool (*save)(const std::string& file);
    };
    const Case cases[] = {
        {"the value it holds", [](const std::string& f) { return ini::writeString(f, "S", "k", "1"); }},
        {"a batch of the value it holds",
         [](const std::string& f) {
             ini::Batch batch(f);
             return ini::writeString(f, "S", "k", "1") && batch.commit();
         }},
        {"a batch without writes", [](const std::string& f) { return ini::Batch(f).commit(); }},
        {"a key it lacks deleted",
         [](const std::string& f) { return ini::writeString(f, "S", "gone", nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("[S]\r\nk=1\r\n");
        const stdfs::path stray = folder / ".Test.ini.tmp-killed1";
        std::FILE* f = std::fopen(stray.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("[S]\r\nk=half", f);
        std::fclose(f);
        EXPECT_TRUE(c.save(file));
        EXPECT_FALSE(stdfs::exists(stray));
        EXPECT_EQ(content(), "[S]\r\nk=1\r\n");
    }
    // A missing file with nothing to write sweeps too.
    stdfs::remove(fs::resolve(file));
    const stdfs::path stray = folder / ".Test.ini.tmp-killed2";
    std::fclose(std::fopen(stray.c_str(), "wb"));
    EXPECT_TRUE(ini::writeString(file, "S", "k", nullptr));
    EXPECT_FALSE(stdfs::exists(stray));
}

// The replace hook sees every replace and can stop it as a kill would.
TEST_F(IniTest, TheReplaceHookStopsAReplace) {
    put("[S]\r\nk=1\r\n");
    std::vector<stdfs::path> seen;
    bool allow = false;
    ini::setReplaceHook([&](const stdfs::path& p) {
        seen.push_back(p);
        return allow;
    });
    EXPECT_FALSE(ini::writeString(file, "S", "k", "2"));
    EXPECT_EQ(content(), "[S]\r\nk=1\r\n");
    EXPECT_EQ(ini::getInt(file, "S", "k", 0), 1);
    allow = true;
    EXPECT_TRUE(ini::writeString(file, "S", "k", "3"));
    // Nothing to change: no replace.
    EXPECT_TRUE(ini::writeString(file, "S", "k", "3"));
    ini::setReplaceHook(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], fs::resolve(file));
    EXPECT_EQ(content(), "[S]\r\nk=3\r\n");
    EXPECT_TRUE(ini::writeString(file, "S", "k", "4"));
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace
