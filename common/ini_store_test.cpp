/*
 * Runs the same writes and reads through an INI-backed and a registry-backed store and checks that
 * callers get the same results, except where a row names a registry difference. The fixture opens
 * one store per test on the back end chosen by the parameter, and the show helpers turn each get
 * into text so that unlike types fit one table. A row clears the value, sets the text mode, writes
 * and then reads through the store. The stored forms are checked differently: they are read past
 * the store, straight from the file or key, because a matching error in a setter and its getter
 * would cancel out in a round trip.
 */
#include "common/ini_store.h"

#include "platform/ini/profile.h"
#include "tests/support/temp_root.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <vector>

namespace {

namespace reg = plat::reg;

// SetUp creates this key, and clear and stored reopen it by path, so all of them must use the same
// constant.
constexpr const char* kRegPath = "Software\\Tessaro\\StoreTest";

enum class Backend { Ini, Registry };

// Renders get results as text, so one table can hold every kind of value.
std::string hex(const unsigned char* p, size_t n) {
    // Upper-case digits, as in the INI encoding, so expected strings can be compared as they
    // stand.
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // The high half goes first: 0x7F gives '7', then 'F'.
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
// Prints the number even on failure, because getInt may store a parsed prefix: "12 " kept by the
// registry shows as "false 12", while "abc" shows as "false 0".
std::string showInt(ini_store& s, const char* name) {
    int v = 0;
    bool ok = s.getInt(name, v);
    return (ok ? "true " : "false ") + std::to_string(v);
}
// The stream prints six significant digits, so 1234567.0 shows as 1.23457e+06 even when the store
// hands back the full binary double.
std::string showDouble(ini_store& s, const char* name) {
    double v = 0;
    bool ok = s.getDouble(name, v);
    std::ostringstream o;
    o << (ok ? "true " : "false ") << v;
    return o.str();
}
std::string showIntArray(ini_store& s, const char* name) {
    int* v = nullptr;
    // Starts at -1 so that a failing get which leaves the count untouched shows as "false with
    // output"; a plain "false" needs a null pointer and a zero count.
    int n = -1;
    if (!s.getIntArray(name, v, n))
        return v || n ? "false with output" : "false";
    std::string out = "[";
    for (int i = 0; i < n; ++i)
        out += (i ? "," : "") + std::to_string(v[i]);
    delete[] v;
    return out + "]";
}
// Uses the same -1 start as showIntArray. Items go through a stream rather than std::to_string,
// which would print 0.5 as 0.500000 and -1e-7 as -0.000000.
std::string showDoubleArray(ini_store& s, const char* name) {
    double* v = nullptr;
    int n = -1;
    if (!s.getDoubleArray(name, v, n))
        return v || n ? "false with output" : "false";
    std::ostringstream o;
    o << "[";
    for (int i = 0; i < n; ++i)
        o << (i ? "," : "") << v[i];
    delete[] v;
    return o.str() + "]";
}
// The quotes keep a stored empty text ('') apart from a failed get (false).
std::string showString(ini_store& s, const char* name) {
    char* t = nullptr;
    if (!s.getString(name, t))
        return t ? "false with output" : "false";
    std::string r = "'" + std::string(t) + "'";
    delete[] t;
    return r;
}
// The bars make empty items visible: "a", "", "bc" becomes {a||bc}. The texts are copied into the
// result before the single block holding them is freed.
std::string showStringArray(ini_store& s, const char* name) {
    char** items = nullptr;
    int n = -1;
    if (!s.getStringArray(name, items, n))
        return items || n ? "false with output" : "false";
    std::string out = "{";
    for (int i = 0; i < n; ++i)
        out += (i ? "|" : "") + std::string(items[i]);
    delete[] reinterpret_cast<char*>(items);
    return out + "}";
}
// Blocks over 16 bytes show only their size, so the 32767-byte row checks the length and not the
// content.
std::string showBinary(ini_store& s, const char* name) {
    unsigned char* b = nullptr;
    int n = -1;
    if (!s.getBinary(name, b, n))
        return b || n ? "false with output" : "false";
    std::string r = std::to_string(n) + ":" + (n <= 16 ? hex(b, static_cast<size_t>(n)) : "...");
    delete[] b;
    return r;
}

// One row of the table. Both write and read use the value name "v", the one that clear removes.
struct Case {
    const char* name;
    bool textMode;
    std::function<bool(ini_store&)> write; // the write under test (or raw text set up)
    // False where the store must refuse the write, as for a string array of zero items; the read
    // then has to find nothing.
    bool writeResult;
    std::function<std::string(ini_store&)> read;
    std::string expect;    // both back ends, unless the next field is set
    std::string expectReg; // registry, when it differs
};

// Puts a text in place unchecked, so the number, array and binary decoders can be given forms the
// setters don't produce, such as "1;;2". The lambda keeps only the pointer, so the text must
// outlive the table; string literals do.
std::function<bool(ini_store&)> raw(const char* text) {
    return [text](ini_store& s) { return s.setString("v", text); };
}
// The vector is captured by value because the rows outlive the call. For an empty vector data()
// may be null, so setBinary has to accept a null pointer with size 0.
std::function<bool(ini_store&)> bytes(std::vector<unsigned char> b) {
    return [b](ini_store& s) { return s.setBinary("v", b.data(), static_cast<int>(b.size())); };
}
// Fixes the value name to "v", so a show helper fits Case::read.
template <typename F> std::function<std::string(ini_store&)> reader(F f) {
    return [f](ini_store& s) { return f(s, "v"); };
}

// Built on first use and shared by both back ends. The row with block {1, 0, 0, 0} and textMode on
// shows why results can differ: the INI file holds the text 0000000401000000, which reads as the
// decimal number 401000000, while the registry returns 1.
const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        // Integers and reals.
        {"int as text", true, [](ini_store& s) { return s.setInt("v", 12); }, true, reader(showInt),
         "true 12", ""},
        {"int as binary", false, [](ini_store& s) { return s.setInt("v", -7); }, true, reader(showInt),
         "true -7", ""},
        {"int text with leading blank and sign", true, raw(" -5"), true, reader(showInt), "true -5", ""},
        // An INI file drops trailing blanks of a value; the registry keeps them.
        {"int text with trailing blank", true, raw("12 "), true, reader(showInt), "true 12", "false 12"},
        {"int text not a number", true, raw("abc"), true, reader(showInt), "false 0", ""},
        {"int missing", true, [](ini_store&) { return true; }, true, reader(showInt), "false 0", ""},
        // In an INI file a binary value is a text too: with textMode on the text wins.
        {"4-byte block, textMode on", true, bytes({1, 0, 0, 0}), true, reader(showInt), "true 401000000",
         "true 1"},
        {"4-byte block, textMode off", false, bytes({1, 0, 0, 0}), true, reader(showInt), "true 1", ""},
        {"real as text (%g)", true,
         [](ini_store& s) {
             double d = 0.1;
             return s.setDouble("v", d);
         },
         true, reader(showDouble), "true 0.1", ""},
        {"real keeps six digits", true,
         [](ini_store& s) {
             // "%g" keeps six digits, so the stored text is 1.23457e+06 and reads back as 1234570,
             // not 1234567.
             double d = 1234567.0;
             return s.setDouble("v", d);
         },
         true, reader(showDouble), "true 1.23457e+06", ""},
        {"real as binary", false,
         [](ini_store& s) {
             double d = 1234567.0;
             return s.setDouble("v", d);
         },
         true, reader(showDouble), "true 1.23457e+06", ""},
        {"real text with trailing characters", true, raw("2.5x"), true, reader(showDouble), "false 2.5", ""},
        // Arrays.
        {"int array as text", true,
         [](ini_store& s) {
             int a[] = {1, -2, 3};
             return s.setIntArray("v", a, 3);
         },
         true, reader(showIntArray), "[1,-2,3]", ""},
        {"int array as binary", false,
         [](ini_store& s) {
             // Eight bytes, low byte first; in the INI file they become 000000080100000002000000.
             int a[] = {1, 2};
             return s.setIntArray("v", a, 2);
         },
         true, reader(showIntArray), "[1,2]", ""},
        {"int array empty", true, [](ini_store& s) { return s.setIntArray("v", nullptr, 0); }, true,
         reader(showIntArray), "[]", ""},
        {"int array closing separator", true, raw("1;2;"), true, reader(showIntArray), "[1,2]", ""},
        {"int array empty item", true, raw("1;;2"), true, reader(showIntArray), "[1,0,2]", ""},
        {"int array leading separator", true, raw(";4"), true, reader(showIntArray), "[0,4]", ""},
        {"int array blank before separator", true, raw("1 ;2"), true, reader(showIntArray), "false", ""},
        {"real array as text", true,
         [](ini_store& s) {
             // Stored as "0.5;2;-1e-07": "%g" drops needless decimals and writes at least two
             // exponent digits.
             double a[] = {0.5, 2, -1e-7};
             return s.setDoubleArray("v", a, 3);
         },
         true, reader(showDoubleArray), "[0.5,2,-1e-07]", ""},
        {"real array from 16-byte block", true, bytes(std::vector<unsigned char>(16, 0)), true,
         reader(showDoubleArray), "[0,0]", ""},
        // 12 bytes are no array of reals; the text is tried and does not parse either.
        {"real array from 12-byte block", true, bytes(std::vector<unsigned char>(12, 0)), true,
         reader(showDoubleArray), "false", ""},
        // Strings.
        {"string", true, [](ini_store& s) { return s.setString("v", "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2"); },
         true, reader(showString), "'\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2'", ""},
        {"string empty", true, raw(""), true, reader(showString), "''", ""},
        {"string equal to the missing marker", true, raw("$EMPTY$"), true, reader(showString), "false",
         "'$EMPTY$'"},
        {"string longer than the first buffer", true,
         [](ini_store& s) { return s.setString("v", std::string(5000, 'q').c_str()); }, true,
         [](ini_store& s) {
             // Compares the full text here and reports one word, so a failure doesn't print 5000
             // characters.
             return showString(s, "v") == "'" + std::string(5000, 'q') + "'" ? "whole" : "cut";
         },
         "whole", ""},
        {"string array", true,
         [](ini_store& s) {
             // The empty middle item survives because each item carries its own NUL: 61 00 00 62
             // 63 00.
             const char* a[] = {"a", "", "bc"};
             return s.setStringArray("v", a, 3);
         },
         true, reader(showStringArray), "{a||bc}", ""},
        {"string array last item without NUL", true, bytes({'x', 0, 'y', 'z'}), true, reader(showStringArray),
         "{x|yz}", ""},
        {"string array of zero items", true, [](ini_store& s) { return s.setStringArray("v", nullptr, 0); },
         false, reader(showStringArray), "false", ""},
        // Binary values.
        {"binary", true, bytes({0x01, 0x7F}), true, reader(showBinary), "2:017F", ""},
        {"binary empty", true, bytes({}), true, reader(showBinary), "0:", ""},
        {"binary lower-case data digits", true, raw("00000002ff01"), true, reader(showBinary), "2:FF01",
         "false"},
        {"binary lower-case count digit", true, raw("0000000a0102030405060708090a"), true, reader(showBinary),
         "false", ""},
        {"binary count longer than data", true, raw("00000003AABB"), true, reader(showBinary), "false", ""},
        {"binary largest readable", true, bytes(std::vector<unsigned char>(32767, 0xA5)), true,
         reader(showBinary), "32767:...", ""},
    };
    return c;
}

// Googletest builds a new fixture for each test and parameter, so tests share no store object, but
// the rows inside one test do share theirs.
class StoreEncodings : public ::testing::TestWithParam<Backend> {
  protected:
    // A failed ASSERT here leaves SetUp at once, and googletest then skips the test body, so no
    // test runs with a null store.
    void SetUp() override {
        if (GetParam() == Backend::Ini) {
            iniFile = (root.path() / "store.ini").string();
            auto s = std::make_unique<prf_store>();
            ASSERT_TRUE(s->open(iniFile.c_str(), "SECTION"));
            store = std::move(s);
        } else {
            // Creating comes first, so that the key exists by the time reg_store::open is asked
            // for it.
            reg::Key k;
            ASSERT_EQ(reg::Key::create(reg::Hive::CurrentUser, kRegPath, reg::keyAllAccess, k),
                      reg::errorSuccess);
            auto s = std::make_unique<reg_store>();
            ASSERT_TRUE(s->open(reg::Hive::CurrentUser, kRegPath, reg::keyAllAccess));
            store = std::move(s);
        }
    }
    // Forgets the value between cases.
    void clear() {
        if (GetParam() == Backend::Ini) {
            // A null text removes the entry; an empty one would be stored as a value, which the
            // "string empty" row relies on.
            plat::ini::writeString(iniFile, "SECTION", "v", nullptr);
        } else {
            reg::Key k;
            reg::Key::open(reg::Hive::CurrentUser, kRegPath, reg::keyAllAccess, k);
            // The result is ignored because there is nothing to delete before the first row.
            k.deleteValue("v");
        }
    }
    // What the back end holds: the INI text, or the registry type and bytes.
    std::string stored() {
        if (GetParam() == Backend::Ini)
            return plat::ini::readValue(iniFile, "SECTION", "v").value_or("<none>");
        reg::Key k;
        reg::Key::open(reg::Hive::CurrentUser, kRegPath, reg::keyAllAccess, k);
        // Printed in decimal before the bytes: 1 is a text with its closing NUL, 3 a binary value
        // and 4 a 32-bit number.
        std::uint32_t type = 0;
        std::vector<std::byte> data;
        if (k.getValue("v", type, data) != reg::errorSuccess)
            return "<none>";
        return std::to_string(type) + ":" +
               hex(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    }

    // Declared before the store, so it is destroyed after it.
    vxtest::TempRuntimeRoot root;
    std::string iniFile;
    std::unique_ptr<ini_store> store;
};

TEST_P(StoreEncodings, TableOfCases) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        // Without this, a row whose write is refused or does nothing would read the previous row's
        // value.
        clear();
        // The flag stays on the shared store, so every row sets it one way or the other before
        // writing; the read runs in the same mode.
        if (c.textMode)
            store->setTextMode();
        else
            store->clearTextMode();
        EXPECT_EQ(c.write(*store), c.writeResult);
        // An empty expectReg means both back ends agree. For "12 " it is set: the INI store must
        // give "true 12", the registry "false 12".
        const std::string& want =
            GetParam() == Backend::Registry && !c.expectReg.empty() ? c.expectReg : c.expect;
        EXPECT_EQ(c.read(*store), want);
    }
}

// The exact stored forms: the file format shared with the modules.
TEST_P(StoreEncodings, StoredForms) {
    const bool ini = GetParam() == Backend::Ini;
    struct Form {
        const char* name;
        bool textMode;
        std::function<bool(ini_store&)> write;
        const char* ini;
        const char* reg; // type:bytes
    } forms[] = {
        {"int", true, [](ini_store& s) { return s.setInt("v", -12); }, "-12", "1:2D313200"},
        {"int binary", false, [](ini_store& s) { return s.setInt("v", 258); }, "0000000402010000",
         "4:02010000"},
        {"real", true,
         [](ini_store& s) {
             double d = 1e20;
             return s.setDouble("v", d);
         },
         "1e+20", "1:31652B323000"},
        {"int array", true,
         [](ini_store& s) {
             // Separators stand only between items, so the text is "7;0;-1"; the reader also takes
             // a closing one, as the "1;2;" row shows.
             int a[] = {7, 0, -1};
             return s.setIntArray("v", a, 3);
         },
         "7;0;-1", "1:373B303B2D3100"},
        {"int array binary", false,
         [](ini_store& s) {
             // Even a single-item array is a binary value (type 3) in the registry, whereas a lone
             // int with textMode off has type 4.
             int a[] = {1};
             return s.setIntArray("v", a, 1);
         },
         "0000000401000000", "3:01000000"},
        {"string array", true,
         [](ini_store& s) {
             const char* a[] = {"a", "", "bc"};
             return s.setStringArray("v", a, 3);
         },
         "00000006610000626300", "3:610000626300"},
        {"binary", true, bytes({0x01, 0x7F}), "00000002017F", "3:017F"},
        {"binary empty", true, bytes({}), "00000000", "3:"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        clear();
        if (f.textMode)
            store->setTextMode();
        else
            store->clearTextMode();
        // Stops the test at the first refused write, since comparing the stored form would then
        // mean nothing.
        ASSERT_TRUE(f.write(*store));
        EXPECT_EQ(stored(), ini ? f.ini : f.reg);
    }
}

// A block the INI reader cannot read back is refused and nothing is written;
// the registry keeps and returns it.
TEST_P(StoreEncodings, BlockTooLargeForTheIniFormat) {
    // One byte more than maxBinarySize (32767), which the "binary largest readable" row still
    // accepts.
    std::vector<unsigned char> big(32768, 0x5A);
    const bool ini = GetParam() == Backend::Ini;
    EXPECT_EQ(store->setBinary("v", big.data(), static_cast<int>(big.size())), !ini);
    EXPECT_EQ(showBinary(*store, "v"), ini ? "false" : "32768:...");
    if (ini) {
        // Read past the store, because a failed get alone could also mean an unreadable entry had
        // been written.
        EXPECT_EQ(stored(), "<none>");
    }
    // A string array that adds up to the same size shares the limit.
    std::string item(20000, 'x');
    // Each item is below the 32767-byte cut, so neither is shortened; with their NULs they make
    // 40002 bytes, and it is the sum that breaks the limit.
    const char* items[] = {item.c_str(), item.c_str()};
    EXPECT_EQ(store->setStringArray("w", items, 2), !ini);
}

TEST_P(StoreEncodings, ClosedStoreFailsEverything) {
    // The fixture destroys the store afterwards, so its destructor also has to cope with a store
    // that is already closed.
    store->close();
    int v = 5;
    EXPECT_FALSE(store->setInt("v", 1));
    EXPECT_FALSE(store->getInt("v", v));
    // A plain "false" also proves that the outputs were left null and, for the binary read, that
    // the size was set to zero.
    EXPECT_EQ(showString(*store, "v"), "false");
    EXPECT_EQ(showBinary(*store, "v"), "false");
}

// The lambda names the instances, so results read TableOfCases/Ini rather than TableOfCases/0; the
// names must be unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(Backends, StoreEncodings, ::testing::Values(Backend::Ini, Backend::Registry),
                         [](const auto& info) { return info.param == Backend::Ini ? "Ini" : "Registry"; });

} // namespace
