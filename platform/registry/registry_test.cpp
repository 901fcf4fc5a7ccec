/*
 * Exercises the registry through Key handles and ChangeWatch objects: naming, typed values, access
 * rights, the 32-bit view, deletion, notification, sharing between processes and failures of the
 * store file. Each test sets up a TempRuntimeRoot before it opens its first key, so that it starts
 * from an empty store. The VX_TEST_CHILD bodies run in processes that a test starts with
 * ChildProcess; they work on the same store and answer through their exit code, where 0 is success
 * and other numbers name the step that failed. A watch is armed before the change it should see,
 * since earlier changes do not count.
 */
#include "platform/registry/registry.h"

#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <latch>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace plat::reg;
using namespace std::chrono_literals;

namespace {

// Turns text into the byte vector that setValue and getValue work with. Zeros inside the view are
// kept because its length is used; the empty case skips memcpy, whose pointers may be null there
// and must not be, even for a length of zero.
std::vector<std::byte> bytesOf(std::string_view s) {
    std::vector<std::byte> out(s.size());
    if (!s.empty())
        std::memcpy(out.data(), s.data(), s.size());
    return out;
}

// Collects names by index from 0 until enumKey returns anything but success, so an error ends the
// list just as its real end does. The order is the one enumKey gives, and the tests compare it.
std::vector<std::string> subKeys(const Key& k) {
    std::vector<std::string> out;
    std::string name;
    for (std::uint32_t i = 0; k.enumKey(i, name) == errorSuccess; ++i)
        out.push_back(name);
    return out;
}

std::vector<std::string> valueNames(const Key& k) {
    std::vector<std::string> out;
    std::string name;
    for (std::uint32_t i = 0; k.enumValue(i, name) == errorSuccess; ++i)
        out.push_back(name);
    return out;
}

// The tests and the child processes both build on this path, so a parent and its child meet at the
// same key. Key::create makes the missing levels above it too.
const char* kEnvKey = "Software\\Autodesk\\AutoCAD LT\\R18\\ACADLT-8001:405\\FixedProfile\\General";

} // namespace

TEST(Registry, KeysAreCaseInsensitiveAndKeepTheirCase) {
    // Declared before the keys, hence destroyed after them: the handles are gone before the root
    // is.
    vxtest::TempRuntimeRoot root;
    Key k;
    bool created = false;
    ASSERT_EQ(Key::create(Hive::CurrentUser, "Software\\Tessaro\\Vornex LT", keyAllAccess, k, &created),
              errorSuccess);
    EXPECT_TRUE(created);
    EXPECT_EQ(Key::create(Hive::CurrentUser, "SOFTWARE\\TESSARO\\VORNEX LT", keyAllAccess, k, &created),
              errorSuccess);
    EXPECT_FALSE(created);
    EXPECT_EQ(k.path(), "Software\\Tessaro\\Vornex LT");

    Key sw;
    // One backslash at either end is accepted, while the doubled one inside a path in the table
    // below is refused.
    ASSERT_EQ(Key::open(Hive::CurrentUser, "\\software\\", keyRead, sw), errorSuccess);
    ASSERT_EQ(sw.createSub("\x8Akoda", keyAllAccess, k), errorAccessDenied); // read access cannot create
    Key swAll;
    ASSERT_EQ(Key::open(Hive::CurrentUser, "software", keyAllAccess, swAll), errorSuccess);
    ASSERT_EQ(swAll.createSub("\x8Akoda", keyAllAccess, k), errorSuccess); // "Škoda": CP1250 names
    ASSERT_EQ(swAll.createSub("alpha", keyAllAccess, k), errorSuccess);
    // Created as Tessaro, \x8Akoda, alpha, yet listed in case-blind order: comparing raw bytes
    // would put 'T' (0x54) before 'a' (0x61).
    EXPECT_EQ(subKeys(sw), (std::vector<std::string>{"alpha", "Tessaro", "\x8Akoda"}));
    EXPECT_EQ(Key::open(Hive::CurrentUser, "SOFTWARE\\\x9Akoda", keyRead, k), errorSuccess); // "škoda"

    // The limit on one name is 255 bytes: 255 pass the check and are merely not found, 256 are an
    // invalid parameter. An empty path opens the root of the hive.
    struct Case {
        std::string path;
        Error result;
    } cases[] = {
        {"Software\\Nothing", errorFileNotFound},
        {"Software\\\\Tessaro", errorInvalidParameter},
        {"Software\\" + std::string(256, 'x'), errorInvalidParameter},
        {"Software\\" + std::string(255, 'x'), errorFileNotFound},
        {"", errorSuccess},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Key::open(Hive::CurrentUser, c.path, keyRead, k), c.result) << c.path;
    EXPECT_EQ(Key::open(Hive::LocalMachine, "Software\\Tessaro", keyRead, k),
              errorFileNotFound); // hives are apart
}

TEST(Registry, ValuesKeepTheirTypeAndBytes) {
    vxtest::TempRuntimeRoot root;
    Key k;
    ASSERT_EQ(Key::create(Hive::CurrentUser, kEnvKey, keyAllAccess, k), errorSuccess);

    // Lengths are spelled out where the bytes hold zeros, at which a plain C string would end. The
    // 17 bytes of Path are 15 characters and two zeros, one written and one the literal's own, and
    // getString below still returns just the 15.
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string bytes;
    } cases[] = {
        {"IDCMD", typeSz, std::string("3001\0", 5)},
        {"Path", typeExpandSz, std::string("%USERPROFILE%\\x\0", 17)},
        {"List", typeMultiSz, std::string("a\0bc\0\0", 6)},
        {"Flag", typeDword, std::string("\x01\x00\x00\x80", 4)},
        {"Big", typeQword, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
        {"Blob", typeBinary, std::string("\x00\xFF\x00", 3)},
        {"Empty", typeBinary, std::string()},
        {"", typeSz, std::string("default\0", 8)}, // the key's default value
        {"NoNul", typeSz, std::string("raw")},     // stored exactly as given
    };
    for (const auto& c : cases)
        ASSERT_EQ(k.setValue(c.name, c.type, bytesOf(c.bytes)), errorSuccess) << c.name;
    for (const auto& c : cases) {
        std::uint32_t type = 0;
        std::vector<std::byte> data;
        ASSERT_EQ(k.getValue(c.name, type, data), errorSuccess) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(data, bytesOf(c.bytes)) << c.name;
    }
    // Values are listed in the order they were first set, not by name, and the unnamed one is
    // among them.
    EXPECT_EQ(valueNames(k), (std::vector<std::string>{"IDCMD", "Path", "List", "Flag", "Big", "Blob",
                                                       "Empty", "", "NoNul"}));

    // Typed helpers.
    std::string s;
    std::uint32_t type = 0;
    EXPECT_EQ(k.getString("idcmd", s, &type), errorSuccess);
    EXPECT_EQ(s, "3001");
    EXPECT_EQ(k.getString("PATH", s, &type), errorSuccess); // not expanded
    EXPECT_EQ(s, "%USERPROFILE%\\x");
    EXPECT_EQ(type, typeExpandSz);
    EXPECT_EQ(k.getString("Flag", s), errorUnsupportedType);
    std::uint32_t dw = 0;
    EXPECT_EQ(k.getDword("flag", dw), errorSuccess);
    EXPECT_EQ(dw, 0x80000001u);
    EXPECT_EQ(k.getDword("IDCMD", dw), errorMoreData); // 5 bytes do not fit 4
    EXPECT_EQ(k.getDword("NoNul", dw), errorSuccess);  // any type that fits, as Windows reads it
    // "raw" is 72 61 77; the three bytes fill the low end and the missing top byte reads as zero,
    // giving 0x00776172.
    EXPECT_EQ(dw, 0x00776172u);
    std::uint64_t qw = 0;
    EXPECT_EQ(k.getQword("Big", qw), errorSuccess);
    EXPECT_EQ(qw, 0x0807060504030201ull);
    std::vector<std::string> items;
    EXPECT_EQ(k.getMultiString("List", items), errorSuccess);
    EXPECT_EQ(items, (std::vector<std::string>{"a", "bc"}));
    ASSERT_EQ(k.setMultiString("List2", std::vector<std::string>{"x", "\x8E"}), errorSuccess);
    EXPECT_EQ(k.getMultiString("list2", items), errorSuccess);
    EXPECT_EQ(items, (std::vector<std::string>{"x", "\x8E"}));

    // Setting an existing value keeps its place and the name's first spelling.
    ASSERT_EQ(k.setString("idCMD", "0"), errorSuccess);
    EXPECT_EQ(valueNames(k).front(), "IDCMD");
    EXPECT_EQ(k.getString("IDCMD", s), errorSuccess);
    EXPECT_EQ(s, "0");

    // Both counters start at values the call must replace. The ten values are the nine of the
    // table and List2; setting idCMD again added none.
    std::uint32_t subs = 9, vals = 0;
    EXPECT_EQ(k.countSubKeysAndValues(subs, vals), errorSuccess);
    EXPECT_EQ(subs, 0u);
    EXPECT_EQ(vals, 10u);

    EXPECT_EQ(k.deleteValue("blob"), errorSuccess);
    EXPECT_EQ(k.deleteValue("blob"), errorFileNotFound);
    std::vector<std::byte> gone;
    EXPECT_EQ(k.getValue("Blob", type, gone), errorFileNotFound);
}

TEST(Registry, QueryReportsSizesAndMoreData) {
    vxtest::TempRuntimeRoot root;
    Key k;
    ASSERT_EQ(Key::create(Hive::CurrentUser, "Software\\T", keyAllAccess, k), errorSuccess);
    ASSERT_EQ(k.setString("BUSY", "12345"), errorSuccess); // 6 bytes with the NUL

    // An empty buffer asks for the size alone, which counts the stored zero: "12345" needs 6
    // bytes.
    std::uint32_t type = 0, size = 0;
    EXPECT_EQ(k.queryValue("BUSY", &type, {}, &size), errorSuccess); // size only
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, typeSz);

    // The pattern shows whether a buffer that is too small gets touched: 4 bytes are offered and 6
    // needed, so the call reports 6 and leaves 0x55 in place.
    std::byte small[4];
    std::memset(small, 0x55, sizeof small);
    size = sizeof small;
    EXPECT_EQ(k.queryValue("BUSY", &type, small, &size), errorMoreData);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(small[0], std::byte{0x55}); // nothing copied

    std::byte exact[6];
    size = sizeof exact;
    EXPECT_EQ(k.queryValue("busy", nullptr, exact, &size), errorSuccess);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::memcmp(exact, "12345", 6), 0);

    EXPECT_EQ(k.queryValue("none", &type, exact, &size), errorFileNotFound);

    Key ro;
    // Rights are checked at use, not only at opening: this handle opens with the right to
    // enumerate and then may neither read nor write values.
    ASSERT_EQ(Key::open(Hive::CurrentUser, "Software\\T", accessEnumerateSubKeys, ro), errorSuccess);
    EXPECT_EQ(ro.queryValue("BUSY", &type, exact, &size), errorAccessDenied);
    EXPECT_EQ(ro.setString("BUSY", "0"), errorAccessDenied);
    Key none;
    EXPECT_EQ(none.queryValue("BUSY", &type, exact, &size), errorInvalidHandle);
}

TEST(Registry, CompareAndSetWritesOnlyOverTheValueRead) {
    vxtest::TempRuntimeRoot root;
    Key k;
    ASSERT_EQ(Key::create(Hive::CurrentUser, kEnvKey, keyAllAccess, k), errorSuccess);
    const std::vector<std::byte> zero = bytesOf(std::string_view("0\0", 2));
    // The expected value must match in type and in bytes. A mismatch is not an error: the call
    // succeeds and reports through replaced that nothing was written, so a caller has to look at
    // both.
    struct Case {
        const char* what;
        std::uint32_t expectedType;
        std::string expected;
        Error result;
        bool replaced;
    } cases[] = {
        {"the bytes read", typeSz, std::string("2002\0", 5), errorSuccess, true},
        {"another number since", typeSz, std::string("2003\0", 5), errorSuccess, false},
        {"the same text of another type", typeExpandSz, std::string("2002\0", 5), errorSuccess, false},
        {"without the stored zero", typeSz, "2002", errorSuccess, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The value is put back before the watch is armed, so the only write the watch can see is
        // the one from compareAndSetValue.
        ASSERT_EQ(k.setString("IDCMD", "2002"), errorSuccess);
        ChangeWatch w;
        ASSERT_EQ(w.arm(k, false, notifyChangeLastSet), errorSuccess);
        // Starts as the opposite of the expected outcome, so the check passes only if the call
        // sets it.
        bool replaced = !c.replaced;
        EXPECT_EQ(k.compareAndSetValue("idcmd", c.expectedType, bytesOf(c.expected), typeSz, zero, replaced),
                  c.result);
        EXPECT_EQ(replaced, c.replaced);
        std::string now;
        EXPECT_EQ(k.getString("IDCMD", now), errorSuccess);
        EXPECT_EQ(now, c.replaced ? "0" : "2002");
        EXPECT_EQ(w.signalled(), c.replaced); // a refused write wakes nobody
    }
    bool replaced = true;
    EXPECT_EQ(k.compareAndSetValue("MISSING", typeSz, zero, typeSz, zero, replaced), errorFileNotFound);
    EXPECT_FALSE(replaced);
    // The call both reads and writes, so either right alone is too little: keyRead cannot set,
    // accessSetValue cannot query.
    for (std::uint32_t access : {keyRead, std::uint32_t(accessSetValue)}) {
        Key limited;
        ASSERT_EQ(Key::open(Hive::CurrentUser, kEnvKey, access, limited), errorSuccess);
        EXPECT_EQ(limited.compareAndSetValue("IDCMD", typeSz, zero, typeSz, zero, replaced),
                  errorAccessDenied);
    }

    // Takers that all read the same value: exactly one replaces it.
    ASSERT_EQ(k.setString("IDCMD", "1"), errorSuccess);
    const std::vector<std::byte> one = bytesOf(std::string_view("1\0", 2));
    constexpr int takers = 8;
    // Holds the takers back until each has read "1"; without it an early one could write before
    // another reads, and there would be no contest.
    std::latch allRead(takers);
    std::atomic<int> winners{0}, winner{-1};
    std::vector<std::thread> threads;
    for (int i = 0; i < takers; ++i)
        threads.emplace_back([&, i] {
            Key own;
            std::uint32_t type = 0;
            std::vector<std::byte> read;
            if (Key::open(Hive::CurrentUser, kEnvKey, keyAllAccess, own) != errorSuccess ||
                own.getValue("IDCMD", type, read) != errorSuccess || read != one) {
                // A taker that gives up still counts down, or the others would wait in
                // arrive_and_wait for ever.
                allRead.count_down();
                return;
            }
            allRead.arrive_and_wait();
            // Takers write 2 to 9, never the starting 1, so no write can restore the value that
            // the others compare with. The zero is appended because the stored form of a string
            // carries one.
            std::string mine = std::to_string(i + 2) + '\0';
            bool took = false;
            if (own.compareAndSetValue("IDCMD", type, read, typeSz, bytesOf(mine), took) == errorSuccess &&
                took) {
                ++winners;
                winner = i + 2;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(winners.load(), 1);
    std::string now;
    EXPECT_EQ(k.getString("IDCMD", now), errorSuccess);
    EXPECT_EQ(now, std::to_string(winner.load()));
}

TEST(Registry, ThirtyTwoBitViewOfLocalMachineSoftwareIsRedirected) {
    vxtest::TempRuntimeRoot root;
    Key k;
    ASSERT_EQ(Key::create(Hive::LocalMachine, "SOFTWARE\\Autodesk\\AutoCAD LT\\R18",
                          keyAllAccess | viewWow64_32, k),
              errorSuccess);
    EXPECT_EQ(k.path(), "SOFTWARE\\WOW6432Node\\Autodesk\\AutoCAD LT\\R18");
    ASSERT_EQ(k.setString("ProductName", "AutoCAD LT 2013"), errorSuccess);

    Key seen;
    // Neither the 64-bit view nor a handle opened with no view flag sees the key under the plain
    // path; naming Wow6432Node outright reaches it.
    EXPECT_EQ(
        Key::open(Hive::LocalMachine, "Software\\Autodesk\\AutoCAD LT\\R18", keyRead | viewWow64_64, seen),
        errorFileNotFound);
    EXPECT_EQ(Key::open(Hive::LocalMachine, "Software\\Autodesk\\AutoCAD LT\\R18", keyRead, seen),
              errorFileNotFound);
    EXPECT_EQ(
        Key::open(Hive::LocalMachine, "Software\\Wow6432Node\\Autodesk\\AutoCAD LT\\R18", keyRead, seen),
        errorSuccess);
    EXPECT_EQ(Key::open(Hive::LocalMachine, "Software\\Wow6432Node\\Autodesk", keyRead | viewWow64_32, seen),
              errorSuccess); // not redirected twice

    // A key opened in the 32-bit view keeps it for relative opens.
    Key sw, ac;
    ASSERT_EQ(Key::open(Hive::LocalMachine, "", keyRead | viewWow64_32, sw), errorSuccess);
    EXPECT_EQ(sw.openSub("Software\\Autodesk", keyRead, ac), errorSuccess);
    EXPECT_EQ(ac.path(), "SOFTWARE\\WOW6432Node\\Autodesk");

    // The current user's hive is shared by both views.
    ASSERT_EQ(Key::create(Hive::CurrentUser, "Software\\Tessaro", keyAllAccess | viewWow64_32, k),
              errorSuccess);
    EXPECT_EQ(k.path(), "Software\\Tessaro");
    EXPECT_EQ(Key::open(Hive::CurrentUser, "Software\\Tessaro", keyRead | viewWow64_64, seen), errorSuccess);
}

// The two deletions differ in reach. deleteSubKey takes a single key and refuses one that has
// subkeys, as well as the empty path. deleteTree takes a key with everything below it, and with an
// empty path empties the key it is called on.
TEST(Registry, DeletingKeysAndTrees) {
    vxtest::TempRuntimeRoot root;
    Key a, leaf;
    ASSERT_EQ(Key::create(Hive::CurrentUser, "Software\\A", keyAllAccess, a), errorSuccess);
    ASSERT_EQ(a.createSub("B\\C", keyAllAccess, leaf), errorSuccess);
    ASSERT_EQ(leaf.setDword("v", 1), errorSuccess);
    ASSERT_EQ(a.setDword("top", 1), errorSuccess);

    EXPECT_EQ(a.deleteSubKey("B"), errorAccessDenied); // has a subkey
    EXPECT_EQ(a.deleteSubKey("nothing"), errorFileNotFound);
    EXPECT_EQ(a.deleteSubKey(""), errorAccessDenied);
    EXPECT_EQ(a.deleteSubKey("b\\c"), errorSuccess);
    std::uint32_t dw = 0;
    EXPECT_EQ(leaf.getDword("v", dw), errorKeyDeleted); // a handle outliving its key
    EXPECT_EQ(leaf.setDword("v", 2), errorKeyDeleted);
    Key again;
    EXPECT_EQ(a.createSub("B\\C", keyAllAccess, again), errorSuccess);
    EXPECT_EQ(again.getDword("v", dw), errorFileNotFound); // values went with the key

    EXPECT_EQ(a.deleteTree(""), errorSuccess); // everything below, the key stays
    EXPECT_TRUE(subKeys(a).empty());
    EXPECT_TRUE(valueNames(a).empty());
    EXPECT_EQ(a.setDword("top", 2), errorSuccess);

    Key sw;
    ASSERT_EQ(Key::open(Hive::CurrentUser, "Software", keyAllAccess, sw), errorSuccess);
    ASSERT_EQ(a.createSub("X\\Y\\Z", keyAllAccess, leaf), errorSuccess);
    EXPECT_EQ(sw.deleteTree("a"), errorSuccess);
    EXPECT_EQ(Key::open(Hive::CurrentUser, "Software\\A", keyRead, leaf), errorFileNotFound);
    // Unlike with the empty path above, a tree deleted by name loses its top key as well, so the
    // handle no longer works.
    EXPECT_EQ(a.getDword("top", dw), errorKeyDeleted);
}

TEST(Registry, WatchFiresOnlyForMatchingChanges) {
    vxtest::TempRuntimeRoot root;
    Key key, sub, other;
    ASSERT_EQ(Key::create(Hive::CurrentUser, kEnvKey, keyAllAccess, key), errorSuccess);
    ASSERT_EQ(key.createSub("Sub", keyAllAccess, sub), errorSuccess);
    ASSERT_EQ(Key::create(Hive::CurrentUser, "Software\\Other", keyAllAccess, other), errorSuccess);

    // Rows run in order on the same keys, so later ones lean on earlier ones: the second deletes
    // the value the first set, and New2 is used because New exists by then. The captureless
    // lambdas convert to the plain function pointer in change; each receives all three keys and
    // uses the one it needs.
    struct Case {
        const char* what;
        bool subtree;
        std::uint32_t filter;
        void (*change)(Key& key, Key& sub, Key& other);
        bool fires;
    } cases[] = {
        {"value of the key", false, notifyChangeLastSet,
         [](Key& k, Key&, Key&) { k.setString("MS_CMDS", "X"); }, true},
        {"value deleted", false, notifyChangeLastSet, [](Key& k, Key&, Key&) { k.deleteValue("MS_CMDS"); },
         true},
        {"value of a subkey", false, notifyChangeLastSet, [](Key&, Key& s, Key&) { s.setDword("v", 1); },
         false},
        {"value of a subkey, subtree", true, notifyChangeLastSet,
         [](Key&, Key& s, Key&) { s.setDword("v", 2); }, true},
        {"another key", true, notifyChangeLastSet | notifyChangeName,
         [](Key&, Key&, Key& o) { o.setDword("v", 1); }, false},
        {"new subkey, names", false, notifyChangeName,
         [](Key& k, Key&, Key&) {
             Key n;
             k.createSub("New", keyAllAccess, n);
         },
         true},
        {"new subkey, values only", false, notifyChangeLastSet,
         [](Key& k, Key&, Key&) {
             Key n;
             k.createSub("New2", keyAllAccess, n);
         },
         false},
        {"value, names only", false, notifyChangeName, [](Key& k, Key&, Key&) { k.setString("A", "1"); },
         false},
    };
    for (const auto& c : cases) {
        ChangeWatch w;
        ASSERT_EQ(w.arm(key, c.subtree, c.filter), errorSuccess);
        EXPECT_FALSE(w.signalled()) << c.what; // earlier changes do not count
        // No waiting is needed: a change made in this process shows in signalled() as soon as the
        // call returns.
        c.change(key, sub, other);
        EXPECT_EQ(w.signalled(), c.fires) << c.what;
        if (c.fires) {
            EXPECT_TRUE(w.signalled()) << c.what; // stays signalled until re-armed
            ASSERT_EQ(w.rearm(), errorSuccess);
            EXPECT_FALSE(w.signalled()) << c.what;
        }
    }

    // Deleting the watched key wakes its watch.
    ChangeWatch w;
    ASSERT_EQ(w.arm(sub, false, notifyChangeLastSet), errorSuccess);
    ASSERT_EQ(key.deleteTree("Sub"), errorSuccess);
    EXPECT_TRUE(w.signalled());

    Key readOnly;
    ASSERT_EQ(Key::open(Hive::CurrentUser, kEnvKey, accessQueryValue, readOnly), errorSuccess);
    EXPECT_EQ(w.arm(readOnly, false, notifyChangeLastSet), errorAccessDenied);
}

TEST(Registry, BlockingWaitWakesAtAChangeAndTimesOut) {
    vxtest::TempRuntimeRoot root;
    Key key;
    ASSERT_EQ(Key::create(Hive::CurrentUser, kEnvKey, keyAllAccess, key), errorSuccess);
    ChangeWatch w;
    ASSERT_EQ(w.arm(key, false, notifyChangeLastSet), errorSuccess);

    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(w.wait(30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 30ms);
    // Short time-outs too are waited out whole, not cut at a millisecond boundary.
    for (auto timeout : {1ms, 2ms, 5ms}) {
        t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(w.wait(timeout));
        EXPECT_GE(std::chrono::steady_clock::now() - t0, timeout) << timeout.count() << " ms";
    }

    // The watch is still armed, as the waits that timed out did not use it up, so the write counts
    // whether it lands before or during the wait below.
    std::thread writer([] {
        std::this_thread::sleep_for(20ms);
        Key k;
        if (Key::open(Hive::CurrentUser, kEnvKey, keyAllAccess, k) == errorSuccess)
            k.setString("MS_MNBS", "0");
    });
    // The change ends the wait (how soon is bench/wait_bench's measure).
    EXPECT_TRUE(w.wait(vxtest::hangLimit));
    writer.join();
}

VX_TEST_CHILD(registryWriter) {
    Key k;
    if (Key::create(Hive::CurrentUser, kEnvKey, keyAllAccess, k) != errorSuccess)
        return 2;
    return k.setString(args.at(0), args.at(1)) == errorSuccess ? 0 : 3;
}

VX_TEST_CHILD(registryWaiter) {
    // Arms a watch, tells the parent through a value, then waits for the change.
    Key k;
    if (Key::open(Hive::CurrentUser, kEnvKey, keyAllAccess, k) != errorSuccess)
        return 2;
    ChangeWatch w;
    if (w.arm(k, true, notifyChangeLastSet | notifyChangeName) != errorSuccess)
        return 3;
    Key ready;
    // The key is created only once the watch is armed; the other way round the parent could write
    // first, and the wait would run to its limit. It lies outside kEnvKey's subtree, so it does
    // not set off this child's own watch.
    if (Key::create(Hive::CurrentUser, "Software\\Ready", keyAllAccess, ready) != errorSuccess)
        return 4;
    if (!w.wait(vxtest::hangLimit))
        return 5;
    std::string v;
    return k.getString("IDCMD", v) == errorSuccess && v == "3001" ? 0 : 6;
}

TEST(Registry, ProcessesShareValuesAndNotifications) {
    vxtest::TempRuntimeRoot root;
    {
        vxtest::ChildProcess child("registryWriter", {"CMDN", "42"});
        ASSERT_EQ(child.wait(), 0);
    }
    Key key;
    ASSERT_EQ(Key::open(Hive::CurrentUser, kEnvKey, keyAllAccess, key), errorSuccess);
    std::string v;
    EXPECT_EQ(key.getString("cmdn", v), errorSuccess);
    EXPECT_EQ(v, "42");

    // Our watch sees a change that another process commits.
    ChangeWatch w;
    ASSERT_EQ(w.arm(key, false, notifyChangeLastSet), errorSuccess);
    {
        vxtest::ChildProcess child("registryWriter", {"MS_CMDS", "ZOVOV"});
        EXPECT_TRUE(w.wait(vxtest::hangLimit));
        ASSERT_EQ(child.wait(), 0);
    }
    EXPECT_EQ(key.getString("MS_CMDS", v), errorSuccess);
    EXPECT_EQ(v, "ZOVOV");

    // Another process's watch sees ours.
    vxtest::ChildProcess waiter("registryWaiter");
    Key ready;
    const auto until = std::chrono::steady_clock::now() + vxtest::hangLimit;
    // Polls until the child's signal key appears, at most for about hangLimit; isOpen() then tells
    // arrival from time-out.
    while (Key::open(Hive::CurrentUser, "Software\\Ready", keyRead, ready) != errorSuccess &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(ready.isOpen());
    ASSERT_EQ(key.setString("IDCMD", "3001"), errorSuccess);
    EXPECT_EQ(waiter.wait(), 0);
}

// Files then obey their modes even for root (whose file access overrides them otherwise).
void obeyFileModes() {
    // Version 3 splits the capability sets over two 32-bit words, hence the array of two; a pid of
    // 0 means the calling thread.
    __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct d[2]{};
    if (::syscall(SYS_capget, &h, d) != 0)
        return;
    // Both bits lie in the first word (numbers 1 and 2, together mask 6). Clearing them in the
    // effective set is enough, as the kernel checks that one. For an ordinary user they are
    // normally clear already.
    d[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ::syscall(SYS_capset, &h, d);
}

// Reads the value the parent stored and tries to write; the exit code says what happened.
VX_TEST_CHILD(registryReadOnlyUser) {
    // Must come before the first open, because file permissions are checked at opening, not at
    // each later read or write.
    obeyFileModes();
    Key k;
    Error e = Key::open(Hive::CurrentUser, kEnvKey, keyAllAccess, k);
    // Exit code 10 is kept for errorRegistryIo, so that the parent can tell a damaged store from
    // other failures to open, which give 11.
    if (e != errorSuccess)
        return e == errorRegistryIo ? 10 : 11;
    std::string v;
    if (k.getString("CMDN", v) != errorSuccess || v != "42")
        return 12;
    if (k.setString("CMDN", "43") == errorSuccess)
        return 13;
    Key created;
    if (Key::create(Hive::CurrentUser, "Software\\New", keyAllAccess, created) == errorSuccess)
        return 14;
    return k.getString("CMDN", v) == errorSuccess && v == "42" ? 0 : 15;
}

TEST(Registry, StoreThatCannotBeWrittenIsReadAndADamagedOneFailsAsIo) {
    vxtest::TempRuntimeRoot root;
    {
        Key k;
        ASSERT_EQ(Key::create(Hive::CurrentUser, kEnvKey, keyAllAccess, k), errorSuccess);
        ASSERT_EQ(k.setString("CMDN", "42"), errorSuccess);
    }
    // This process lets go of the store (the cache keeps only the last root's), so all of it is in the file.
    {
        vxtest::TempRuntimeRoot other;
        Key k;
        Key::open(Hive::CurrentUser, "", keyRead, k);
    }
    const auto db = root.path() / "registry" / "registry.db";
    ASSERT_TRUE(std::filesystem::exists(db));
    ASSERT_FALSE(std::filesystem::exists(db.string() + "-wal"));
    namespace sfs = std::filesystem;
    sfs::permissions(db, sfs::perms::owner_read);
    {
        vxtest::ChildProcess child("registryReadOnlyUser");
        EXPECT_EQ(child.wait(), 0) << "readable, not writable";
    }
    // Write permission must return first, or the truncating open below would fail for an ordinary
    // user and the store would stay intact.
    sfs::permissions(db, sfs::perms::owner_read | sfs::perms::owner_write);
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the child starts.
        std::ofstream(root.path() / "registry" / "registry.db", std::ios::binary | std::ios::trunc)
            << std::string(8192, 'x');
        vxtest::ChildProcess child("registryReadOnlyUser");
        EXPECT_EQ(child.wait(), 10) << "damaged";
    }
}

TEST(Registry, ManyRuntimeRootsDoNotKeepDatabasesOpen) {
    // The iterator's own descriptor is counted too, but in both measurements, so it cancels out.
    auto openFds = [] {
        size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    };
    size_t before = openFds();
    // Forty roots stand against an allowance of 8 descriptors, so even one left open per root
    // would fail the check.
    for (int i = 0; i < 40; ++i) {
        vxtest::TempRuntimeRoot root;
        Key k;
        ASSERT_EQ(Key::create(Hive::CurrentUser, "Software\\T", keyAllAccess, k), errorSuccess);
        ASSERT_EQ(k.setDword("v", 1), errorSuccess);
    }
    EXPECT_LE(openFds(), before + 8); // the last root's database at most
}
