// The code-page stream: escapes in paths decoded to the characters they name,
// everything else opened as the standard stream would.

#include "Library16/text/vxfstream.h"

#include "platform/fs/path.h"
#include "platform/text/cp1250.h"
#include "tests/support/temp_root.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using lib16::codePageToWide;
using lib16::vxfstream;

std::u16string decode(const char* in) {
    std::size_t n = std::strlen(in) + 1;
    // The '#' filling shows up in the result if the terminating zero is not converted. The spare
    // element past n keeps a '#' behind the zero, and c_str() below cuts the text at the first
    // zero.
    std::u16string out(n + 1, u'#');
    EXPECT_EQ(codePageToWide(out.data(), in, n, 1250), out.data());
    return std::u16string(out.c_str());
}

// Decoding needs more than 6 bytes left, zero included. For "end\U+00E1" n is 11: three plain
// characters and seven of the escape leave 1, the zero, which is copied as plain text. After a bad
// escape nothing more is decoded, so the valid second one in "x\U+00G1\U+00E1" stays as text.
TEST(CodePageToWide, EscapesDecodedAndBrokenOnesKeptAsText) {
    struct Case {
        const char* in;
        std::u16string want;
    } cases[] = {
        {"plain", u"plain"},
        {"", u""},
        {"Pl\xe1n", u"Plán"}, // CP1250 byte of 'á'
        {"C:\\Data\\Pl\\U+00E1n.lib", u"C:\\Data\\Plán.lib"},
        {"a\\U+00e1b", u"aáb"},                      // lower-case digits
        {"end\\U+00E1", u"endá"},                    // the escape last before the zero
        {"\\U+4E2D\\U+6587", u"\u4e2d\u6587"},       // two in a row, outside the code page
        {"x\\U+00G1\\U+00E1", u"x\\U+00G1\\U+00E1"}, // a bad escape ends the decoding
        {"x\\U+00E", u"x\\U+00E"},                   // too short to be one
        {"\\u+00E1", u"\\u+00E1"},                   // the U is upper case only
        {"\\U+00E1\\U+", u"á\\U+"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.in), c.want) << c.in;
}

TEST(CodePageToWide, NullArgumentsGiveNull) {
    char16_t out[4];
    EXPECT_EQ(codePageToWide(nullptr, "a", 2, 1250), nullptr);
    EXPECT_EQ(codePageToWide(out, nullptr, 2, 1250), nullptr);
}

class VxfstreamFiles : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    // A file created under its Linux (UTF-8) name in C:\Data.
    void make(const std::filesystem::path& name, const std::string& body) {
        auto folder = plat::fs::toNative("C:\\Data");
        // Does nothing when the folder exists, so a test can call make repeatedly.
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name) << body;
    }
    std::string readAll(vxfstream& s) { return std::string(std::istreambuf_iterator<char>(s), {}); }
};

// A backslash that begins a valid escape is not a separator, so "Pl\U+00E1n.lib" is one name; with
// the bad digit G it separates the folder Pl from a file. In "Data\\U+4E2D" the first backslash
// separates and the second begins the escape. The Chinese name has no CP1250 form, so it also
// covers the marker that wideToNativePath swaps for UTF-8.
TEST_F(VxfstreamFiles, EscapedAndCodePageNamesOpenTheirFiles) {
    make(u8"Plán.lib", "cz");
    make(u8"中文.txt", "zh");
    // Not an escape: a separator, then the name "U+00G1n.lib".
    std::filesystem::create_directories(plat::fs::toNative("C:\\Data\\Pl"));
    // make creates only C:\Data itself, so the folder Pl must exist before this call.
    make("Pl/U+00G1n.lib", "literal");
    struct Case {
        const char* path;
        const char* body;
    } cases[] = {
        {"C:\\Data\\Pl\\U+00E1n.lib", "cz"},
        {"C:\\Data\\Pl\\U+00e1n.lib", "cz"},
        {"C:\\Data\\Pl\xe1n.lib", "cz"},
        {"c:\\data\\PL\xc1N.LIB", "cz"}, // case-insensitive, Czech letters too
        {"C:\\Data\\\\U+4E2D\\U+6587.txt", "zh"},
        {"C:\\Data\\Pl\\U+00G1n.lib", "literal"},
    };
    for (const Case& c : cases) {
        vxfstream s;
        s.open(c.path, std::ios::in | std::ios::binary | vxfstream::nocreate);
        // Stops the test here, as reading an unopened stream would only add a misleading mismatch.
        ASSERT_TRUE(s.is_open()) << c.path;
        EXPECT_TRUE(s.good());
        EXPECT_EQ(readAll(s), c.body) << c.path;
    }
}

TEST_F(VxfstreamFiles, FailuresSetTheFailBitAndNeverThrow) {
    vxfstream missing;
    missing.open("C:\\Data\\nic.txt", std::ios::in | std::ios::binary | vxfstream::nocreate);
    EXPECT_TRUE(missing.fail());
    char c;
    // The stream is already failed, so the read stores nothing and only sets state bits.
    EXPECT_NO_THROW(missing.read(&c, 1));
    EXPECT_FALSE(missing.good());
    EXPECT_FALSE(std::filesystem::exists(plat::fs::toNative("C:\\Data\\nic.txt")));

    vxfstream null;
    null.open(nullptr, std::ios::in);
    EXPECT_TRUE(null.fail());

    // With "C:\" and the zero this makes 5004 bytes, over the 4096 that open accepts; it must be
    // refused before the name is decoded into the fixed stack buffer.
    std::string huge(5000, 'a');
    vxfstream tooLong;
    tooLong.open(("C:\\" + huge).c_str(), std::ios::out | std::ios::trunc);
    EXPECT_TRUE(tooLong.fail());
}

TEST_F(VxfstreamFiles, WritingTruncatesAndCreatesUnderTheDecodedName) {
    make(u8"Plán.lib", "old contents");
    {
        // The inner scope closes the stream, so the text is on disk before it is read back below.
        // "new" is shorter than the old contents, so a missing truncation would leave a visible
        // tail.
        vxfstream s;
        s.open("C:\\Data\\Pl\\U+00E1n.lib", std::ios::out | std::ios::trunc);
        ASSERT_TRUE(s.is_open());
        s << "new";
    }
    {
        vxfstream s;
        // Without nocreate, a missing file is created, here under a name outside the code page.
        s.open("C:\\Data\\\\U+4E2D.txt", std::ios::out | std::ios::trunc);
        ASSERT_TRUE(s.is_open());
        s << "created";
    }
    auto folder = plat::fs::toNative("C:\\Data");
    // Plain streams with the UTF-8 names check the result without relying on the decoding under
    // test.
    std::ifstream a(folder / std::filesystem::path(u8"Plán.lib")),
        b(folder / std::filesystem::path(u8"中.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), "new");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(b), {}), "created");
}

} // namespace
