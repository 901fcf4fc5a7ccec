/*
 * Writes values through the settings store and compares the exact text left in the file, or plants
 * raw text in the file and reads it back through the store. One temporary file and section serve
 * two stores that differ only in text mode, so either can be given the same raw value. Status and
 * output value are checked separately, because a reader can report trouble and still deliver
 * something. The closing tests cover calls refused for lack of a file or section and a write that
 * fails on disk.
 */
#include "Library16/settings/ini_store2.h"

#include "platform/ini/profile.h"
#include "tests/support/temp_root.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using plat::CArray;
using plat::CByteArray;
using plat::CString;
using plat::CStringArray;

class Store2 : public ::testing::Test {
  protected:
    // Declaration order matters: file is built from root, and both stores take file.c_str() in
    // their initialisers.
    vxtest::TempRuntimeRoot root;
    std::string file = (root.path() / "Zovov.dat").string();
    prf_store2 text{1, file.c_str(), "MTEXT_ODKAZ"};
    prf_store2 binary{0, file.c_str(), "MTEXT_ODKAZ"};
    std::string stored(const char* key) {
        return plat::ini::readValue(file, "MTEXT_ODKAZ", key).value_or("<missing>");
    }
    // Goes past the store and its escaping, so a test can plant malformed text or text of the
    // other mode.
    void put(const char* key, const char* raw) { plat::ini::writeString(file, "MTEXT_ODKAZ", key, raw); }
};

TEST_F(Store2, TextEncodingsAsStored) {
    struct Case {
        CString value;
        const char* stored;
    } cases[] = {
        {"a b\\c", "a\\20b\\\\c"},
        {"tab\there", "tab\\09here"},
        {"line\nnext\r", "line\\0Anext\\0D"},
        {"\x7F", "\\7F"},
        {"Aktu\xE1ln\xED", "Aktu\xE1ln\xED"}, // CP1250 letters as they are
        {"#INVALID#", "#INVALID#"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text.PutString("k", c.value), storeFound);
        EXPECT_EQ(stored("k"), c.stored) << c.stored;
        CString back = "x";
        EXPECT_EQ(text.GetString("k", back), storeFound) << c.stored;
        EXPECT_EQ(back, c.value);
    }
}

// In text mode the number form is tried before the block form: "600042" would also pass as a block
// of six characters holding one byte, yet must read as the number. "C00010000000" does not start
// as a number, so it is read as a block.
TEST_F(Store2, NumbersInTextMode) {
    struct Case {
        const char* raw;
        int status;
        int value;
    } ints[] = {
        {"12", storeFound, 12},          {"12abc", storeTrailing, 12}, {"-7", storeFound, -7},
        {"", storeMissing, 0},           {"4000", storeFound, 4000},   {"600042", storeFound, 600042},
        {"C00010000000", storeFound, 1}, // a value written without text mode
    };
    for (const auto& c : ints) {
        put("i", c.raw);
        int v = 99;
        EXPECT_EQ(text.GetInt("i", v), c.status) << c.raw;
        EXPECT_EQ(v, c.value) << c.raw;
    }
    // An absent key leaves the caller's value alone, whereas the present but empty key above sets
    // it to 0; both report storeMissing.
    int untouched = 99;
    EXPECT_EQ(text.GetInt("none", untouched), storeMissing);
    EXPECT_EQ(untouched, 99);

    EXPECT_EQ(text.PutDouble("d", 0.1), storeFound);
    EXPECT_EQ(stored("d"), "0.1");
    double d = 0;
    EXPECT_EQ(text.GetDouble("d", d), storeFound);
    EXPECT_EQ(d, 0.1);
    put("d", "2.5mm");
    EXPECT_EQ(text.GetDouble("d", d), storeTrailing);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(text.PutInt("i", -5), storeFound);
    EXPECT_EQ(stored("i"), "-5");
}

TEST_F(Store2, BinaryModeBlocks) {
    EXPECT_EQ(binary.PutInt("i", 1), storeFound);
    EXPECT_EQ(stored("i"), "C00010000000");
    int v = 0;
    EXPECT_EQ(binary.GetInt("i", v), storeFound);
    EXPECT_EQ(v, 1);
    // The text is 20 characters long, 4 for the length and 16 for the data. 20 is hex 0014, so the
    // length field reads "4100".
    EXPECT_EQ(binary.PutDoubleArray("a", CArray<double>{1.0}), storeFound);
    // The 8 bytes of 1.0, each low digit first.
    EXPECT_EQ(stored("a"), "41000000000000000FF3");
    CArray<double> back;
    EXPECT_EQ(binary.GetDoubleArray("a", back), storeFound);
    EXPECT_EQ(back, CArray<double>{1.0});
    EXPECT_EQ(binary.PutStringArray("s", CStringArray{"a", "", "bc"}), storeFound);
    CStringArray strings;
    EXPECT_EQ(binary.GetStringArray("s", strings), storeFound);
    EXPECT_EQ(strings, (CStringArray{"a", "", "bc"}));
    // Without text mode "4000" is the empty block; a wrong size is a bad form.
    put("i", "4000");
    EXPECT_EQ(binary.GetInt("i", v), storeMissing);
    // The length 6 is right, but the two digits give one byte where an int needs four.
    put("i", "600001");
    EXPECT_EQ(binary.GetInt("i", v), storeBadForm);
    CByteArray bytes;
    // For GetBytes an absent key is a bad form, not storeMissing as for GetInt.
    EXPECT_EQ(binary.GetBytes("none", bytes), storeBadForm);
    put("b", "6000ZZ");
    EXPECT_EQ(binary.GetBytes("b", bytes), storeBadForm);
    put("b", "50001"); // odd length
    EXPECT_EQ(binary.GetBytes("b", bytes), storeBadForm);
}

// The length counts characters: 32765 bytes take 2 * 32765 + 4 = 65534, which fits 16 bits. One
// byte more gives 65536, past the limit of 65535.
TEST_F(Store2, BlocksTheLengthFieldCannotHoldAreRefused) {
    CByteArray fits(store2::maxBlockBytes, 0xAB), tooLong(store2::maxBlockBytes + 1, 0xAB);
    EXPECT_EQ(text.PutBytes("fits", fits), storeFound);
    CByteArray back;
    EXPECT_EQ(text.GetBytes("fits", back), storeFound);
    EXPECT_EQ(back, fits); // read completely although far beyond 1023 characters
    EXPECT_EQ(text.PutBytes("long", tooLong), storeBadForm);
    EXPECT_EQ(stored("long"), "<missing>");
}

// The separator is stored as the first character, where the reader finds it. The semicolon is
// preferred, but "a;b" holds one, so the comma serves there.
TEST_F(Store2, StringArraysPickASeparatorNoElementHolds) {
    struct Case {
        CStringArray values;
        const char* stored;
    } cases[] = {
        {{"a;b", "c"}, ",a;b,c"},
        {{"x"}, ";x"},
        {{"", ""}, ";;"},
        {{";,|/\\-#"}, "\\01;,|/\\\\-#"}, // all seven used: byte 1, escaped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text.PutStringArray("s", c.values), storeFound);
        EXPECT_EQ(stored("s"), c.stored);
        CStringArray back;
        EXPECT_EQ(text.GetStringArray("s", back), storeFound);
        EXPECT_EQ(back, c.values);
    }
    EXPECT_EQ(text.PutStringArray("s", CStringArray{}), storeFound);
    CStringArray none;
    // An array without elements is stored as empty text, so it reads back as missing.
    EXPECT_EQ(text.GetStringArray("s", none), storeMissing);
    EXPECT_TRUE(none.empty());

    CString every;
    // Starts at 1 because 0 is pickSeparator's answer for "none exists".
    for (int c = 1; c < 256; ++c)
        every += static_cast<char>(c);
    EXPECT_EQ(text.PutStringArray("s", CStringArray{every}), storeNoSeparator);
    EXPECT_EQ(stored("s"), ""); // unchanged

    EXPECT_EQ(text.PutIntArray("n", CArray<int>{3, -4, 5}), storeFound);
    EXPECT_EQ(stored("n"), ";3;-4;5");
    // Trailing text in one element sets the status of the whole array but does not stop the
    // reading: the 3 after "2x" still arrives.
    put("n", ";1;2x;3");
    CArray<int> ints;
    EXPECT_EQ(text.GetIntArray("n", ints), storeTrailing);
    EXPECT_EQ(ints, (CArray<int>{1, 2, 3}));
}

TEST_F(Store2, MissingAndEmptyAndInvalidMarker) {
    CString s = "x";
    // Unlike GetInt, GetString overwrites the caller's value when the key is absent.
    EXPECT_EQ(text.GetString("none", s), storeMissing);
    EXPECT_EQ(s, "");
    put("empty", "");
    EXPECT_EQ(text.GetString("empty", s), storeFound);
    double d = 5;
    EXPECT_EQ(binary.GetDouble("empty", d), storeMissing);
    EXPECT_EQ(d, 0);
    CStringArray a;
    EXPECT_EQ(binary.GetStringArray("empty", a), storeMissing);
    put("marker", "#INVALID#");
    EXPECT_EQ(binary.GetString("marker", s), storeFound);
    EXPECT_EQ(s, "#INVALID#");
}

TEST_F(Store2, NoFileOrSectionIsNoAccess) {
    prf_store2 noFile(1, "", "S"), noSection(1, file.c_str(), "");
    for (prf_store2* store : {&noFile, &noSection}) {
        CFileException err;
        // A stale code, to show that the refused call resets the field.
        err.m_lOsError = 77;
        int v = 0;
        EXPECT_EQ(store->GetInt("k", v, &err), storeNoAccess);
        EXPECT_EQ(err.m_cause, CFileException::badPath);
        EXPECT_EQ(err.m_lOsError, 0);
        EXPECT_EQ(store->PutString("k", "v", nullptr), storeNoAccess);
    }
    // The second store names this file, so its refused write must not have created it.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Store2, FailedWriteNamesFileSectionAndKey) {
    std::string badFile = (root.path() / "no" / "such" / "dir" / "x.dat").string();
    std::filesystem::create_directories(root.path() / "no");
    // A plain file in a folder's place makes the write fail whatever permissions the test runs
    // with.
    std::ofstream(root.path() / "no" / "such") << "a file where a folder should be";
    prf_store2 store(1, badFile.c_str(), "Sec");
    CFileException err;
    EXPECT_EQ(store.PutInt("Key", 1, &err), storeNoAccess);
    EXPECT_NE(err.m_lOsError, 0);
    EXPECT_NE(err.m_cause, CFileException::none);
    EXPECT_EQ(err.m_strFileName, badFile + "\\Sec\\Key");
}

} // namespace
