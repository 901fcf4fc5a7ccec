#include "platform/ini/profile.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <grp.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

// A user's own runtime root whose drive S: is the shared folder.
bool mapShare(const vxtest::TempRuntimeRoot& own, const stdfs::path& shared) {
    std::error_code ec;
    stdfs::create_directories(own.path() / "drives", ec);
    stdfs::create_directory_symlink(shared, own.path() / "drives" / "s", ec);
    return !ec;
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
    EXPECT_FALSE(stdfs::exists(fs::resolve(file))); // nothing to write makes no file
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
    // A missing file whose first replace failed stays missing.
    stdfs::remove(fs::resolve(file));
    ini::setReplaceHook([](const stdfs::path&) { return false; });
    EXPECT_FALSE(ini::writeString(file, "S", "k", "5"));
    ini::setReplaceHook(nullptr);
    EXPECT_FALSE(stdfs::exists(fs::resolve(file)));
}

// ---- several users on one file in a shared folder ----

// Drops to "nobody" when run as root: permissions do not stop root.
bool becomeNobody() {
    return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
}

// A folder in the temporary folder every user may enter and write, as a
// shared folder is; removed with the object.
class OpenFolder {
  public:
    OpenFolder() {
        std::string pattern = (stdfs::temp_directory_path() / "vx-share-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
        ::chmod(path_.c_str(), 0777);
    }
    ~OpenFolder() {
        std::error_code ec;
        stdfs::permissions(path_ / "share", stdfs::perms::all, ec);
        stdfs::remove_all(path_, ec);
    }
    const stdfs::path& path() const { return path_; }

  private:
    stdfs::path path_;
};

// Makes a folder every user may write.
stdfs::path openSubfolder(const stdfs::path& parent, const char* name) {
    stdfs::path p = parent / name;
    stdfs::create_directories(p);
    ::chmod(p.c_str(), 0777);
    return p;
}

// Another user ("nobody" when the test runs as root) with a runtime root of
// his own, who sees the shared folder as S: and writes `key` into
// S:\<file> (a key "-x" deletes x, "batch:x" writes x and T/t in a batch).
// "first": stops right before its replace until `go` comes (and fails it
// when `fail` came first);
// "second": writes "waits" in `second` when it finds the file locked,
// "done" after its write.
VX_TEST_CHILD(iniNobody) {
    // args: role, shared folder, signal folder, key, file
    if (!becomeNobody())
        return 4;
    vxtest::TempRuntimeRoot own;
    const stdfs::path signals = args.at(2);
    if (!mapShare(own, args.at(1)))
        return 2;
    const auto mark = [&](const char* name, const char* text) {
        if (!stdfs::exists(signals / name))
            fs::writeFileAtomic((signals / name).string(), text);
    };
    if (args.at(0) == "first")
        ini::setReplaceHook([&](const stdfs::path&) {
            mark("first", "ready");
            return vxtest::waitForFile(signals / "go") && !stdfs::exists(signals / "fail");
        });
    else
        ini::setLockWaitHook([&](const stdfs::path&) { mark("second", "waits"); });
    const std::string file = "S:\\" + args.at(4), key = args.at(3);
    bool ok = false;
    if (key.starts_with("-")) { // a delete of the key named
        ok = ini::writeString(file, "S", key.c_str() + 1, nullptr);
    } else if (key.starts_with("batch:")) {
        ini::Batch batch(file);
        ok = batch.write("S", key.c_str() + 6, "1") && batch.write("T", "t", "1") && batch.commit();
    } else {
        ok = ini::writeString(file, "S", key.c_str(), "1");
    }
    if (args.at(0) != "first")
        mark("second", "done");
    return ok ? 0 : 3;
}

struct TwoUsersCase {
    const char* what;
    std::function<void(const stdfs::path& shared)> setup;
    const char* firstFile;
    const char* secondFile;
    enum class Then {
        go,
        removeAndGo,
        killFirst,
        failFirst
    } then; // what the test does while the second waits
    const char* secondKey;
    std::string expected;              // the file afterwards
    const char* onDisk = "Shared.ini"; // its name on disk (UTF-8)
};

// The first user stops right before his replace; the second writes then (or
// waits for the first); the first goes on.
void runTwoUsers(const TwoUsersCase& c) {
    SCOPED_TRACE(c.what);
    OpenFolder top;
    const stdfs::path shared = openSubfolder(top.path(), "share"),
                      signals = openSubfolder(top.path(), "signals");
    c.setup(shared);
    vxtest::ChildProcess first("iniNobody", {"first", shared.string(), signals.string(), "a", c.firstFile});
    ASSERT_TRUE(vxtest::waitForFile(signals / "first"));
    vxtest::ChildProcess second("iniNobody",
                                {"second", shared.string(), signals.string(), c.secondKey, c.secondFile});
    ASSERT_TRUE(vxtest::waitForFile(signals / "second"));
    const std::string seen = fs::readFile((signals / "second").string()).value_or("");
    if (c.then == TwoUsersCase::Then::removeAndGo && seen == "waits")
        stdfs::remove(shared / "Shared.ini");
    if (c.then == TwoUsersCase::Then::killFirst) {
        ::kill(first.pid(), SIGKILL);
        EXPECT_EQ(first.wait(), 128 + SIGKILL);
    } else if (c.then == TwoUsersCase::Then::failFirst) {
        ASSERT_TRUE(fs::writeFileAtomic((signals / "fail").string(), "fail"));
        ASSERT_TRUE(fs::writeFileAtomic((signals / "go").string(), "go"));
        EXPECT_EQ(first.wait(), 3);
    } else {
        ASSERT_TRUE(fs::writeFileAtomic((signals / "go").string(), "go"));
        EXPECT_EQ(first.wait(), 0);
    }
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(seen, "waits");
    EXPECT_EQ(fs::readNativeFile(shared / c.onDisk).value_or("<missing>"), c.expected);
}

void putShared(const stdfs::path& shared, const char* name, ::mode_t mode,
               const std::string& text = "[S]\r\nk=0\r\n") {
    ASSERT_TRUE(fs::writeNativeFileAtomic(shared / name, text));
    ::chmod((shared / name).c_str(), mode);
}

TEST_F(IniTest, TwoUsersOnAFileTheyMayWriteLoseNeithersChange) {
    static constexpr const char* kOddName = "Sd\xC3\xADlen\xC3\xA9 [v2]; a=b.ini"; // UTF-8
    std::string big = "[Big]\r\n";
    for (int i = 0; i < 50000; ++i)
        big += "key" + std::to_string(i) + "=value of some length " + std::to_string(i) + "\r\n";
    big += "[S]\r\nk=0\r\n";
    const TwoUsersCase cases[] = {
        {"a file both may write", [](const stdfs::path& s) { putShared(s, "Shared.ini", 0666); },
         "Shared.ini", "Shared.ini", TwoUsersCase::Then::go, "b", "[S]\r\nk=0\r\na=1\r\nb=1\r\n"},
        // The first writer's replace brings it back with what it read.
        {"removed while the second waits", [](const stdfs::path& s) { putShared(s, "Shared.ini", 0666); },
         "Shared.ini", "Shared.ini", TwoUsersCase::Then::removeAndGo, "b", "[S]\r\nk=0\r\na=1\r\nb=1\r\n"},
        {"the second deletes a key", [](const stdfs::path& s) { putShared(s, "Shared.ini", 0666); },
         "Shared.ini", "Shared.ini", TwoUsersCase::Then::go, "-k", "[S]\r\na=1\r\n"},
        {"the second writes a batch", [](const stdfs::path& s) { putShared(s, "Shared.ini", 0666); },
         "Shared.ini", "Shared.ini", TwoUsersCase::Then::go, "batch:b",
         "[S]\r\nk=0\r\na=1\r\nb=1\r\n[T]\r\nt=1\r\n"},
        // Missing: the first makes it empty and locks it, the second waits at that lock.
        {"a missing file", [](const stdfs::path&) {}, "Shared.ini", "Shared.ini", TwoUsersCase::Then::go, "b",
         "[S]\r\na=1\r\nb=1\r\n"},
        // The first writes through a link: the link's file gets his change, the link stays.
        {"the first names it through a link",
         [](const stdfs::path& s) {
             putShared(s, "Shared.ini", 0666);
             stdfs::create_symlink("Shared.ini", s / "Link.ini");
         },
         "Link.ini", "Shared.ini", TwoUsersCase::Then::go, "b", "[S]\r\nk=0\r\na=1\r\nb=1\r\n"},
        // Killed while it holds the empty file it made: the second writes into that file.
        {"a missing file whose first writer is killed", [](const stdfs::path&) {}, "Shared.ini", "Shared.ini",
         TwoUsersCase::Then::killFirst, "b", "[S]\r\nb=1\r\n"},
        // The first's replace fails: he takes his empty file away, the second makes his own.
        {"a missing file whose first writer fails", [](const stdfs::path&) {}, "Shared.ini", "Shared.ini",
         TwoUsersCase::Then::failFirst, "b", "[S]\r\nb=1\r\n"},
        {"a missing file whose first writer fails, the second deletes a key", [](const stdfs::path&) {},
         "Shared.ini", "Shared.ini", TwoUsersCase::Then::failFirst, "-k", "<missing>"},
        {"a missing file whose first writer fails, the second writes a batch", [](const stdfs::path&) {},
         "Shared.ini", "Shared.ini", TwoUsersCase::Then::failFirst, "batch:b",
         "[S]\r\nb=1\r\n[T]\r\nt=1\r\n"},
        // A writer killed while it holds the lock leaves none behind.
        {"the first is killed", [](const stdfs::path& s) { putShared(s, "Shared.ini", 0666); }, "Shared.ini",
         "Shared.ini", TwoUsersCase::Then::killFirst, "b", "[S]\r\nk=0\r\nb=1\r\n"},
        // Files another program made: the writes keep their form.
        {"a file with LF line ends",
         [](const stdfs::path& s) { putShared(s, "Shared.ini", 0666, "[S]\nk=0\n"); }, "Shared.ini",
         "Shared.ini", TwoUsersCase::Then::go, "b", "[S]\nk=0\na=1\nb=1\n"},
        {"a file with lone CR line ends and none after its last line",
         [](const stdfs::path& s) { putShared(s, "Shared.ini", 0666, "[S]\rk=0"); }, "Shared.ini",
         "Shared.ini", TwoUsersCase::Then::go, "b", "[S]\rk=0\ra=1\rb=1\r"},
        {"a file with a UTF-8 byte order mark",
         [](const stdfs::path& s) { putShared(s, "Shared.ini", 0666, "\xEF\xBB\xBF[S]\r\nk=0\r\n"); },
         "Shared.ini", "Shared.ini", TwoUsersCase::Then::go, "b", "\xEF\xBB\xBF[S]\r\nk=0\r\na=1\r\nb=1\r\n"},
        {"a large file", [&](const stdfs::path& s) { putShared(s, "Shared.ini", 0666, big); }, "Shared.ini",
         "Shared.ini", TwoUsersCase::Then::go, "b", big + "a=1\r\nb=1\r\n"},
        // Czech letters and characters INI lines treat specially; the second
        // names the file in upper case.
        {"a name with odd characters", [](const stdfs::path& s) { putShared(s, kOddName, 0666); },
         "Sd\xEDlen\xE9 [v2]; a=b.ini", "SD\xCDLEN\xC9 [V2]; A=B.INI", TwoUsersCase::Then::go, "b",
         "[S]\r\nk=0\r\na=1\r\nb=1\r\n", kOddName},
        {"a missing file with an odd name", [](const stdfs::path&) {}, "Sd\xEDlen\xE9 [v2]; a=b.ini",
         "SD\xCDLEN\xC9 [V2]; A=B.INI", TwoUsersCase::Then::go, "b", "[S]\r\na=1\r\nb=1\r\n", kOddName},
    };
    for (const auto& c : cases)
        runTwoUsers(c);
}

// Files whose users do not meet at a lock of the file itself: the second
// writes while the first is between its read and its replace, or into
// another file than the first.
TEST_F(IniTest, DISABLED_TwoUsersOnAFileWithoutALockOfItsOwnLoseNeithersChange) {
    const TwoUsersCase cases[] = {
        // loses the second user's key: a read-only file (replaceable in its writable folder) is never locked
        {"a read-only file", [](const stdfs::path& s) { putShared(s, "Shared.ini", 0444); }, "Shared.ini",
         "Shared.ini", TwoUsersCase::Then::go, "b", "[S]\r\nk=0\r\na=1\r\nb=1\r\n"},
        // loses the second user's key: a third user's 0644 file, which neither may write, is never locked
        {"a 0644 file of a third user", [](const stdfs::path& s) { putShared(s, "Shared.ini", 0644); },
         "Shared.ini", "Shared.ini", TwoUsersCase::Then::go, "b", "[S]\r\nk=0\r\na=1\r\nb=1\r\n"},
    };
    for (const auto& c : cases)
        runTwoUsers(c);
}

// A user ("nobody" when the test runs as root) with a runtime root of his
// own who writes S=k=1 into S:\<file>: exit code 0 when the write reports
// success, 3 when it fails.
VX_TEST_CHILD(iniWriteOnce) {
    // args: shared folder, file
    if (!becomeNobody())
        return 4;
    vxtest::TempRuntimeRoot own;
    if (!mapShare(own, args.at(0)))
        return 2;
    return ini::writeString(("S:\\" + args.at(1)).c_str(), "S", "k", "1") ? 0 : 3;
}

// Files another user writes whose writes succeeded or failed before the
// file's own lock came: they end the same way.
TEST_F(IniTest, WritesOfEveryKindOfFileEndAsBefore) {
    struct Case {
        const char* what;
        std::function<void(const stdfs::path& shared)> setup;
        const char* name;
        int exit;
        const char* file;    // where the content is looked at
        std::string content; // afterwards
        bool otherUser =
            false; // shows only where the writer is not the folder's owner (the test runs as root)
    } cases[] = {
        {"a missing file", [](const stdfs::path&) {}, "Shared.ini", 0, "Shared.ini", "[S]\r\nk=1\r\n"},
        {"a read-only file in a folder he may write",
         [](const stdfs::path& s) { putShared(s, "Shared.ini", 0444); }, "Shared.ini", 0, "Shared.ini",
         "[S]\r\nk=1\r\n"},
        {"a file he may write in a folder he may not make files in",
         [](const stdfs::path& s) {
             putShared(s, "Shared.ini", 0666);
             ::chmod(s.c_str(), 0755);
         },
         "Shared.ini", 3, "Shared.ini", "[S]\r\nk=0\r\n", true},
        {"a FIFO", [](const stdfs::path& s) { ::mkfifo((s / "Shared.ini").c_str(), 0666); }, "Shared.ini", 3,
         "Shared.ini", "<missing>"},
        {"a folder", [](const stdfs::path& s) { stdfs::create_directory(s / "Shared.ini"); }, "Shared.ini", 3,
         "Shared.ini", "<missing>"},
        {"a file reached through a folder link",
         [](const stdfs::path& s) {
             putShared(openSubfolder(s, "real"), "Shared.ini", 0666);
             stdfs::create_directory_symlink("real", s / "sub");
         },
         "sub\\Shared.ini", 0, "real/Shared.ini", "[S]\r\nk=1\r\n"},
        {"a link to the file",
         [](const stdfs::path& s) {
             putShared(s, "Shared.ini", 0666);
             stdfs::create_symlink("Shared.ini", s / "Link.ini");
         },
         "Link.ini", 0, "Link.ini", "[S]\r\nk=1\r\n"},
        {"a link that names nothing",
         [](const stdfs::path& s) { stdfs::create_symlink("Gone.ini", s / "Link.ini"); }, "Link.ini", 0,
         "Link.ini", "[S]\r\nk=1\r\n"},
        {"a chain of links that names nothing",
         [](const stdfs::path& s) {
             stdfs::create_symlink("Gone.ini", s / "Link1.ini");
             stdfs::create_symlink("Link1.ini", s / "Link2.ini");
         },
         "Link2.ini", 0, "Link2.ini", "[S]\r\nk=1\r\n"},
        {"a missing file in a missing folder", [](const stdfs::path&) {}, "Gone\\Shared.ini", 3, "Gone",
         "<missing>"},
        {"a missing file in a folder he may not make files in",
         [](const stdfs::path& s) { ::chmod(s.c_str(), 0755); }, "Shared.ini", 3, "Shared.ini", "<missing>",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherUser && ::geteuid() != 0)
            continue;
        OpenFolder top;
        const stdfs::path shared = openSubfolder(top.path(), "share");
        c.setup(shared);
        vxtest::ChildProcess user("iniWriteOnce", {shared.string(), c.name});
        EXPECT_EQ(user.wait(), c.exit);
        EXPECT_EQ(fs::readNativeFile(shared / c.file).value_or("<missing>"), c.content);
    }
}

// A user with a runtime root of his own hammering S:\Shared.ini: keys of
// his own, deletes of some of them, a batch now and then, a section made
// and deleted again. Each write must succeed.
VX_TEST_CHILD(iniHammer) {
    // args: shared folder, prefix, count
    vxtest::TempRuntimeRoot own;
    if (!mapShare(own, args.at(0)))
        return 2;
    const std::string file = "S:\\Shared.ini", p = args.at(1), scratch = "tmp_" + p,
                      batchSection = "sec_" + p;
    const int count = std::stoi(args.at(2));
    const auto key = [&](int i) { return p + "_" + std::to_string(i); };
    if (!ini::writeString(file, scratch.c_str(), "x", "1"))
        return 3;
    for (int i = 0; i < count; ++i) {
        if (!ini::writeString(file, "shared", key(i).c_str(), "1"))
            return 4;
        if (i % 4 == 3 && !ini::writeString(file, "shared", key(i - 1).c_str(), nullptr))
            return 5;
        if (i % 5 == 4) {
            ini::Batch batch(file);
            const std::string k = "k" + std::to_string(i);
            if (!batch.write(batchSection.c_str(), k.c_str(), "1") ||
                !batch.write("shared", key(i).c_str(), "2") || !batch.commit())
                return 6;
        }
    }
    return ini::writeString(file, scratch.c_str(), nullptr, nullptr) ? 0 : 7;
}

TEST_F(IniTest, ManyUsersHammeringOneSharedFileLoseNoChange) {
    constexpr int kUsers = 6, kWrites = 24;
    const stdfs::path shared = root.path() / "share";
    stdfs::create_directories(shared);
    // A missing file that several users make at once has no lock of its own.
    ASSERT_TRUE(fs::writeFileAtomic((shared / "Shared.ini").string(), "[S]\r\nk=0\r\n"));
    std::vector<std::unique_ptr<vxtest::ChildProcess>> users;
    for (int u = 0; u < kUsers; ++u)
        users.push_back(std::make_unique<vxtest::ChildProcess>(
            "iniHammer",
            std::vector<std::string>{shared.string(), "u" + std::to_string(u), std::to_string(kWrites)}));
    for (auto& u : users)
        EXPECT_EQ(u->wait(), 0);
    const std::string path = (shared / "Shared.ini").string();
    std::set<std::string> sections;
    for (const auto& s : ini::sectionNames(path))
        sections.insert(s);
    std::set<std::string> expectedSections{"S", "shared"};
    size_t expectedKeys = 0;
    for (int u = 0; u < kUsers; ++u) {
        const std::string p = "u" + std::to_string(u);
        expectedSections.insert("sec_" + p);
        for (int i = 0; i < kWrites; ++i) {
            const std::string k = p + "_" + std::to_string(i);
            // i % 4 == 2 is deleted by the next round; i % 5 == 4 is rewritten by a batch.
            const bool deleted = i % 4 == 2 && i + 1 < kWrites;
            expectedKeys += !deleted;
            EXPECT_EQ(ini::readValue(path, "shared", k),
                      deleted ? std::nullopt : std::optional<std::string>(i % 5 == 4 ? "2" : "1"))
                << k;
            if (i % 5 == 4) {
                EXPECT_EQ(ini::readValue(path, "sec_" + p, "k" + std::to_string(i)),
                          std::optional<std::string>("1"));
            }
        }
    }
    EXPECT_EQ(sections, expectedSections);
    EXPECT_EQ(ini::readValue(path, "S", "k"), std::optional<std::string>("0"));
    EXPECT_EQ(ini::keyNames(path, "shared").size(), expectedKeys);
}

// The description library locks the same file (byte 1 GiB, one before the
// settings lock): a settings write of that file while this process holds it
// neither waits nor fails, here or in another process.
TEST_F(IniTest, ASettingsWriteUnderTheLibraryLockOfTheSameFileGoesThrough) {
    put("[S]\r\nk=0\r\n");
    const int fd = ::open(fs::resolve(file).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    os::FileLock library;
    ASSERT_TRUE(library.lock(fd, os::FileLock::Kind::exclusive, off_t(1) << 30, 1));
    int waits = 0;
    ini::setLockWaitHook([&](const stdfs::path&) { ++waits; });
    // Shared with the writer's thread, which a hang would leave behind.
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    std::thread([done, target = file] { done->set_value(ini::writeString(target, "S", "a", "1")); }).detach();
    ASSERT_EQ(result.wait_for(vxtest::hangLimit), std::future_status::ready);
    EXPECT_TRUE(result.get());
    vxtest::ChildProcess other("iniWriter", {file, "p", "2"});
    EXPECT_EQ(other.wait(), 0);
    ini::setLockWaitHook(nullptr);
    library.release();
    ::close(fd);
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(ini::readValue(file, "S", "a"), std::optional<std::string>("1"));
    EXPECT_EQ(ini::keyNames(file, "shared"), (std::vector<std::string>{"p0", "p1"}));
}

// Another writer holds the file's lock and, each time this writer finds it
// locked, has replaced it and the next writer holds the new one: however
// many turns that takes, this writer writes only once it holds the lock.
TEST_F(IniTest, AWriterThatFindsTheFileReplacedTurnAfterTurnStillWaitsForItsLock) {
    put("[S]\r\nk=0\r\n");
    const stdfs::path native = fs::resolve(file);
    constexpr int kTurns = 150;
    struct Holder {
        int fd = -1;
        os::FileLock lock;
        std::string read; // what it read under its lock
    };
    std::unique_ptr<Holder> holder;
    auto hold = [&] {
        auto next = std::make_unique<Holder>();
        next->fd = ::open(native.c_str(), O_RDWR);
        ASSERT_TRUE(next->lock.lock(next->fd, os::FileLock::Kind::exclusive, (off_t(1) << 30) + 1, 1));
        next->read = fs::readFile(file).value_or("");
        if (holder) {
            holder->lock.release();
            ::close(holder->fd);
        }
        holder = std::move(next);
    };
    hold();
    int turns = 0;
    ini::setLockWaitHook([&](const stdfs::path&) {
        if (++turns < kTurns) {
            // The holder replaces the file; the next writer gets the new one first.
            ASSERT_TRUE(fs::writeFileAtomic(file, "[S]\r\nk=" + std::to_string(turns) + "\r\n"));
            hold();
        } else {
            holder->lock.release();
            ::close(holder->fd);
            holder.reset();
        }
    });
    const bool ok = ini::writeString(file, "S", "a", "1");
    ini::setLockWaitHook(nullptr);
    if (holder) {
        // The writer still holding the lock ends its write: what it read and its key.
        ASSERT_TRUE(fs::writeFileAtomic(file, holder->read + "o=1\r\n"));
        holder->lock.release();
        ::close(holder->fd);
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(turns, kTurns);
    EXPECT_EQ(ini::readValue(file, "S", "a"), std::optional<std::string>("1"));
}

// Writes of a missing file: each leaves its edits or, when it replaces
// nothing, no file; the file a write makes has the mode a plain create gives.
// While a write is under way, readers see the file as missing.
TEST_F(IniTest, AWriteOfAMissingFileLeavesItsEditsOrNoFile) {
    struct Case {
        const char* what;
        std::function<bool(const std::string& file)> write;
        bool allowReplace;
        bool ok;
        std::string content; // afterwards; "<missing>" for no file
    };
    const auto batchOf = [](ini::Batch::Start start, std::vector<std::array<const char*, 3>> writes) {
        return [start, writes](const std::string& f) {
            ini::Batch batch(f, start);
            for (const auto& w : writes)
                if (!batch.write(w[0], w[1], w[2]))
                    return false;
            return batch.commit();
        };
    };
    const Case cases[] = {
        {"a key", [](const std::string& f) { return ini::writeString(f, "S", "k", "1"); }, true, true,
         "[S]\r\nk=1\r\n"},
        {"a key deleted", [](const std::string& f) { return ini::writeString(f, "S", "k", nullptr); }, true,
         true, "<missing>"},
        {"a section deleted", [](const std::string& f) { return ini::writeString(f, "S", nullptr, nullptr); },
         true, true, "<missing>"},
        {"a batch of deletes",
         batchOf(ini::Batch::Start::file, {{"S", "k", nullptr}, {"T", nullptr, nullptr}}), true, true,
         "<missing>"},
        {"a batch of keys", batchOf(ini::Batch::Start::file, {{"S", "k", "1"}, {"T", "t", "2"}}), true, true,
         "[S]\r\nk=1\r\n[T]\r\nt=2\r\n"},
        {"an empty batch from nothing", batchOf(ini::Batch::Start::empty, {}), true, true, ""},
        {"a batch of deletes from nothing", batchOf(ini::Batch::Start::empty, {{"S", "k", nullptr}}), true,
         true, ""},
        {"a key and then its section deleted",
         batchOf(ini::Batch::Start::file, {{"S", "k", "1"}, {"S", nullptr, nullptr}}), true, true, ""},
        {"a key whose replace fails", [](const std::string& f) { return ini::writeString(f, "S", "k", "1"); },
         false, false, "<missing>"},
        {"a batch whose replace fails", batchOf(ini::Batch::Start::file, {{"S", "k", "1"}}), false, false,
         "<missing>"},
        {"an empty batch from nothing whose replace fails", batchOf(ini::Batch::Start::empty, {}), false,
         false, "<missing>"},
        {"a value with a line break",
         [](const std::string& f) { return ini::writeString(f, "S", "k", "a\nb"); }, true, false,
         "<missing>"},
    };
    const stdfs::path native = fs::resolve(file);
    const ::mode_t old = ::umask(027);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stdfs::remove(native);
        ini::setReplaceHook([&](const stdfs::path&) {
            // Read in another thread: this one sees its batch.
            std::thread([&] {
                EXPECT_EQ(get("S", "k"), "DEF");
                EXPECT_EQ(ini::sectionNames(file), std::vector<std::string>{});
                EXPECT_EQ(ini::keyNames(file, "S"), std::vector<std::string>{});
                EXPECT_EQ(ini::readValue(file, "S", "k"), std::nullopt);
            }).join();
            return c.allowReplace;
        });
        EXPECT_EQ(c.write(file), c.ok);
        ini::setReplaceHook(nullptr);
        EXPECT_EQ(content(), c.content);
        struct stat st;
        if (::stat(native.c_str(), &st) == 0) {
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        }
        std::size_t others = 0;
        for (const auto& e : stdfs::directory_iterator(native.parent_path()))
            others += e.path() != native;
        EXPECT_EQ(others, 0u); // no temporary copy left
    }
    ::umask(old);
}

// A user who is not "nobody" (the test's own user) with the umask given and a
// runtime root of his own writes S=a=1 into S:\Shared.ini, stopping right
// before his replace until `go` comes; the replace then goes on when `allow`
// is "1" and fails otherwise.
VX_TEST_CHILD(iniUmaskFirst) {
    // args: shared folder, signal folder, umask (octal), allow
    ::umask(static_cast<::mode_t>(std::stoi(args.at(2), nullptr, 8)));
    vxtest::TempRuntimeRoot own;
    const stdfs::path signals = args.at(1);
    if (!mapShare(own, args.at(0)))
        return 2;
    const bool allow = args.at(3) == "1";
    ini::setReplaceHook([&](const stdfs::path&) {
        fs::writeFileAtomic((signals / "first").string(), "ready");
        return vxtest::waitForFile(signals / "go") && allow;
    });
    return ini::writeString("S:\\Shared.ini", "S", "a", "1") ? 0 : 3;
}

// Two users who both find no file, the first one's umask keeping the second
// from writing (or reading) the file he makes: the second writes while the
// first is right before his replace. Runs where the test is root.
struct UmaskCase {
    const char* what;
    const char* firstUmask;
    bool firstReplaces;
    int secondExit;
    std::string expected; // Shared.ini afterwards
};

void runUmaskUsers(const UmaskCase& c) {
    SCOPED_TRACE(c.what);
    OpenFolder top;
    const stdfs::path shared = openSubfolder(top.path(), "share"),
                      signals = openSubfolder(top.path(), "signals");
    vxtest::ChildProcess first(
        "iniUmaskFirst", {shared.string(), signals.string(), c.firstUmask, c.firstReplaces ? "1" : "0"});
    ASSERT_TRUE(vxtest::waitForFile(signals / "first"));
    // The second user's umask: 022.
    const ::mode_t mask = ::umask(022);
    vxtest::ChildProcess second("iniWriteOnce", {shared.string(), "Shared.ini"});
    ::umask(mask);
    EXPECT_EQ(second.wait(), c.secondExit);
    ASSERT_TRUE(fs::writeFileAtomic((signals / "go").string(), "go"));
    EXPECT_EQ(first.wait(), c.firstReplaces ? 0 : 3);
    EXPECT_EQ(fs::readNativeFile(shared / "Shared.ini").value_or("<missing>"), c.expected);
    // The second's file, left by the first's failed write, has the second's mode.
    struct stat st;
    if (!c.firstReplaces && c.secondExit == 0 && ::stat((shared / "Shared.ini").c_str(), &st) == 0) {
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
}

TEST_F(IniTest, AUserWhoFindsNoFileWhileAnotherMakesItWritesAsBefore) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second user";
    const UmaskCase cases[] = {
        // The second replaces the empty file; the first's failed write leaves the second's file.
        {"a file the second may read, the first fails", "022", false, 0, "[S]\r\nk=1\r\n"},
    };
    for (const auto& c : cases)
        runUmaskUsers(c);
}

TEST_F(IniTest, DISABLED_AUserWhoFindsNoFileWhileAnotherMakesOneHeMayNotWriteWritesAsBefore) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second user";
    const UmaskCase cases[] = {
        // fails the second user's write (it went through with no file there): he may not read the empty one
        {"a file the second may not read, the first fails", "077", false, 0, "[S]\r\nk=1\r\n"},
        // gives the second user's new file the first's mode (0664), not his own: he replaced a file, not none
        {"a file the second may read but not write, the first fails", "002", false, 0, "[S]\r\nk=1\r\n"},
        // loses the second user's key: he may not write the empty file, so takes no lock (lost before too)
        {"a file the second may read, both replace", "022", true, 0, "[S]\r\na=1\r\nk=1\r\n"},
    };
    for (const auto& c : cases)
        runUmaskUsers(c);
}

} // namespace
