// A library is rewritten only from a whole read, merges say what they did
// not take, and values read back equal: one row per damaged file, source or
// value, each judged by what the file holds afterwards and what the user was told.

#include "modules/ts2d270/descriptions/desc_library.h"
#include "modules/ts2d270/descriptions/desc_library_read.h"

#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/fs/files.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ts2d270 {
namespace {
namespace libraryReadTest {

const char* libPath = "C:\\Lib\\CC270.LIB";
const char* sourcePath = "C:\\Lib\\Zdroj.LIB";

std::string binaryHeader(const char* magic = "CC270", short version = 1) {
    std::string h(magic, 5);
    h += static_cast<char>(version & 0xFF), h += static_cast<char>((version >> 8) & 0xFF);
    h += '\xFF', h += '\xFF';
    return h + std::string(100, '\x55');
}

std::string binaryString(const std::string& s) {
    return std::string(1, static_cast<char>(s.size() + 1)) + s + '\0';
}

// A binary item with its exact length.
std::string binaryItem(const std::string& name, signed char type, const std::vector<std::string>& rows) {
    std::string r;
    for (const auto& row : rows)
        r += binaryString(row);
    r += '\0';
    std::string out = binaryString(name) + static_cast<char>(type);
    for (int b = 0; b < 4; ++b)
        out += static_cast<char>((r.size() >> (8 * b)) & 0xFF);
    return out + r;
}

// Six binary items, each with two rows, LF bytes among their rows.
std::string sixBinaryItems() {
    std::string out;
    for (int i = 0; i < 6; ++i)
        out += binaryItem("Polo\xBEka " + std::to_string(i), static_cast<signed char>(i),
                          {"\x01\x0A"
                           "a" +
                               std::to_string(i),
                           "b"});
    return out + '\0';
}

std::string iniItem(int i, const std::string& name, const std::string& more = "") {
    return "[ITEM_" + std::to_string(i) + "]\r\nNAME=" + name + "\r\nTYPE=1\r\n" + more;
}

const std::string sound = "[ITEM_HEADER]\r\nITEM_NUM=2\r\n" + iniItem(0, "Prvn\xED") + iniItem(1, "Druh\xE1");

std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const auto& r : plat::readMessageBoxRecords())
        out.push_back(plat::text::utf8ToCp1250(r.text));
    std::filesystem::remove(plat::messageBoxLogPath());
    return out;
}

std::string describe(const LibItems& items) {
    std::string out;
    for (const auto& i : items) {
        out += i->NAME + ":" + std::to_string(i->TYPE);
        for (const auto& r : i->rows)
            out += "|" + r;
        out += ";";
    }
    return out;
}

class DescLibraryRead : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    void SetUp() override { plat::fs::createDirectories("C:\\Lib"); }
    void put(const char* path, const std::string& bytes) {
        ASSERT_TRUE(plat::fs::writeFileAtomic(path, bytes));
    }
};

// A library its read does not account for byte by byte is read-only: the
// API's save and a merge into it are refused, the file stays byte-identical,
// and the user is told the file and the first line or byte not read.
TEST_F(DescLibraryRead, ALibraryNotReadWholeIsNotWritten) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string where; // the line or byte offset the message names
    };
    const std::string items = "[ITEM_4]\r\nNAME=\xC8tvrt\xE1\r\nTYPE=2\r\n";
    const std::string five = "\r\nNAME=P\xE1t\xE1\r\nTYPE=3\r\n";
    const Case cases[] = {
        {"binary, version 2", binaryHeader("CC270", 2) + sixBinaryItems(), "1"},
        {"binary, magic CC271", binaryHeader("CC271") + sixBinaryItems(), "1"},
        {"a header without its [", "[ITEM_HEADER]\r\nITEM_NUM=6\r\n" + items + "ITEM_5]" + five, "6"},
        {"a header without its brackets", "[ITEM_HEADER]\r\nITEM_NUM=6\r\n" + items + "ITEM_5" + five, "6"},
        {"a byte order mark before a header",
         "[ITEM_HEADER]\nITEM_NUM=6\n" + items + "\xEF\xBB\xBF[ITEM_5]" + five, "6"},
        {"a no-break space before a header",
         "[ITEM_HEADER]\r\nITEM_NUM=6\r\n" + items + "\xA0[ITEM_5]" + five, "6"},
        {"a row holding a NUL",
         "[ITEM_HEADER]\r\n" + items + std::string("TEXTROW_NUM=1\r\nTEXTROW_0=a\0b\r\n", 30), "6"},
        {"binary, bytes after the end mark", binaryHeader() + sixBinaryItems() + binaryItem("Za", 1, {}),
         std::to_string(109 + sixBinaryItems().size())},
        {"binary, a name with a zero inside",
         binaryHeader() + std::string("\x04"
                                      "A\0B\0\x01\x01\0\0\0\0",
                                      11),
         "109"},
        {"binary, cut inside the header", binaryHeader().substr(0, 60), "60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(libPath, c.bytes);
        LibItems read;
        EXPECT_FALSE(LibraryWritable(ReadLibrary(read, libPath)));
        put(sourcePath, sound);
        boxes();
        EXPECT_EQ(MergeLibraryFiles(sourcePath, libPath), -3);
        EXPECT_EQ(plat::fs::readFile(libPath), c.bytes);
        const auto told = boxes();
        if (told.size() != 1) {
            ADD_FAILURE() << told.size() << " messages";
            continue;
        }
        EXPECT_NE(told[0].find(libPath), std::string::npos) << told[0];
        EXPECT_NE(told[0].find(" " + c.where + " "), std::string::npos) << told[0];
    }
}

// The items above a damaged line are listed; the item whose header lost its
// "[" is not, and its lines are not taken into the item above.
TEST_F(DescLibraryRead, ADamagedLibraryIsListedAsFarAsItWasRead) {
    put(libPath,
        "[ITEM_HEADER]\r\nITEM_NUM=2\r\n[ITEM_0]\r\nNAME=A\r\nTYPE=1\r\nITEM_1]\r\nNAME=B\r\nTYPE=2\r\n");
    LibItems read;
    const LibraryReport report = ReadLibraryReported(read, libPath);
    EXPECT_EQ(report.read, LibraryRead::damaged);
    EXPECT_EQ(report.line, 6u);
    EXPECT_EQ(describe(read), "A:1;");
}

// A merge names its source and what it did not take, whether the source
// does not exist, cannot be read, or holds rows and keys a read does not take.
TEST_F(DescLibraryRead, AMergeNamesWhatItDidNotTake) {
    const std::string head = "[ITEM_HEADER]\r\nITEM_NUM=1\r\n[ITEM_0]\r\nNAME=Zdrojov\xE1\r\nTYPE=2\r\n";
    plat::fs::createDirectories("C:\\Lib\\Slozka\\CC270.LIB");
    plat::fs::createDirectories("C:\\Lib\\Prazdna");
    struct Case {
        const char* name;
        const char* source;
        std::string bytes; // empty: leave the source as it is
        int result;
        std::string items;    // the target's items after the merge
        const char* notTaken; // what the message names beside the source ("" none)
    };
    const std::string target = "T:1;";
    const Case cases[] = {
        {"a source that does not exist", "C:\\Lib\\Nikde.LIB", "", 0, target, "neexistuje"},
        {"a source folder that does not exist", "C:\\Lib\\Nikde\\", "", 0, target, "neexistuje"},
        {"a source folder without a library", "C:\\Lib\\Prazdna", "", 0, target, "Prazdna\\CC270.LIB"},
        {"a source that cannot be read", "C:\\Lib\\Slozka", "", -3, target,
         "nelze p\xF8"
         "e\xE8\xEDst"},
        {"rows beyond a count of 0", sourcePath, head + "TEXTROW_NUM=0\r\nTEXTROW_0=r\r\n", 0,
         target + "Zdrojov\xE1:2;", "[ITEM_0] TEXTROW_0"},
        {"rows beyond a count of -1", sourcePath, head + "TEXTROW_NUM=-1\r\nTEXTROW_0=r\r\n", 0,
         target + "Zdrojov\xE1:2;", "[ITEM_0] TEXTROW_0"},
        {"a count of 4294967297 wrapping to 1", sourcePath,
         head + "TEXTROW_NUM=4294967297\r\nTEXTROW_0=r\r\nTEXTROW_1=s\r\n", 0, target + "Zdrojov\xE1:2|r;",
         "[ITEM_0] TEXTROW_1"},
        {"a row key missing", sourcePath, head + "TEXTROW_NUM=3\r\nTEXTROW_0=r\r\nTEXTROW_2=t\r\n", 0,
         target + "Zdrojov\xE1:2|r|;", "[ITEM_0] TEXTROW_2"},
        {"a row holding a NUL", sourcePath, head + std::string("TEXTROW_NUM=1\r\nTEXTROW_0=a\0b\r\n", 30), 0,
         target + "Zdrojov\xE1:2|a;", " 7"},
        {"a binary row with a line break", sourcePath,
         binaryHeader() + binaryItem("Zalomen\xE1", 1, {"a\r\nb"}) + binaryItem("Cel\xE1", 2, {"c"}) + '\0',
         0, target + "Cel\xE1:2|c;", "Zalomen\xE1"},
        {"a binary item of type 9", sourcePath,
         binaryHeader() + binaryItem("Dev\xEDtka", 9, {"a"}) + binaryItem("Cel\xE1", 2, {"c"}) + '\0', 0,
         target + "Cel\xE1:2|c;", "Dev\xEDtka"},
        {"a binary item of type -1", sourcePath, binaryHeader() + binaryItem("M\xEDnus", -1, {"a"}) + '\0', 0,
         target, "M\xEDnus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(libPath, "[ITEM_HEADER]\r\nITEM_NUM=1\r\n[ITEM_0]\r\nNAME=T\r\nTYPE=1\r\n");
        if (!c.bytes.empty())
            put(sourcePath, c.bytes);
        boxes();
        EXPECT_EQ(MergeLibraryFiles(c.source, libPath), c.result);
        LibItems after;
        ReadLibrary(after, libPath);
        EXPECT_EQ(describe(after), c.items);
        const auto told = boxes();
        if (told.size() != 1) {
            ADD_FAILURE() << told.size() << " messages";
            continue;
        }
        EXPECT_NE(told[0].find(c.source), std::string::npos) << told[0];
        EXPECT_NE(told[0].find(c.notTaken), std::string::npos) << told[0];
        // A source that is not there is named as it was given, not as the
        // library looked for in a folder of that name.
        if (!plat::fs::exists(c.source)) {
            EXPECT_EQ(told[0].find("CC270.LIB"), std::string::npos) << told[0];
        }
    }
}

// Values read back equal from the file written, or the write is refused
// with the reason and the file stays as it was.
TEST_F(DescLibraryRead, ValuesReadBackEqualOrAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        std::string file;    // the library before
        LibItem added;       // a typed item, or none (NAME empty) to save the file's own items
        const char* refusal; // a text the refusal names, null when it must be written
    };
    const Case cases[] = {
        {"a typed row with blanks at its ends", sound, LibItem{1, "Mezery", {"  Pozor  ", "\t"}}, nullptr},
        {"a typed name in quotes", sound, LibItem{1, "\"Pozor\"", {"'a'"}}, nullptr},
        {"a binary row with a blank before it",
         binaryHeader() + binaryItem("B", 1, {" r", "r "}) + '\0',
         {},
         nullptr},
        {"a binary name in quotes",
         binaryHeader() + binaryItem("'Jm\xE9no'", 2, {"\"\""}) + '\0',
         {},
         nullptr},
        {"a binary name with a line break", binaryHeader() + binaryItem("A\nB", 1, {"r"}) + '\0', {}, "A\nB"},
        {"a binary row with a line break", binaryHeader() + binaryItem("R", 1, {"a\rb"}) + '\0', {}, "konec"},
        {"a binary item of type 9", binaryHeader() + binaryItem("T9", 9, {"r"}) + '\0', {}, "typ 9"},
        {"a binary item of type -1", binaryHeader() + binaryItem("Tm", -1, {"r"}) + '\0', {}, "typ -1"},
        {"a typed row with a NUL", sound, LibItem{1, "Nula", {std::string("a\0b", 3)}},
         "k\xF3"
         "dem 0"},
        {"a typed row of 70 000 characters", sound, LibItem{1, "Dlouh\xE1", {std::string(70000, 'x')}},
         "259"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(libPath, c.file);
        LibItems items;
        ASSERT_TRUE(LibraryWritable(ReadLibrary(items, libPath)));
        if (!c.added.NAME.empty())
            items.push_back(std::make_unique<LibItem>(c.added));
        const std::string expected = describe(items);
        const std::string fault = LibraryValueFaultText(items);
        if (c.refusal) {
            EXPECT_NE(fault.find(c.refusal), std::string::npos) << fault;
            EXPECT_FALSE(WriteLibrary(items, libPath));
            EXPECT_EQ(plat::fs::readFile(libPath), c.file);
            // A merge into it says why, not that the file system failed.
            if (c.added.NAME.empty()) {
                put(sourcePath, sound);
                boxes();
                EXPECT_EQ(MergeLibraryFiles(sourcePath, libPath), -3);
                const auto told = boxes();
                if (told.size() != 1) {
                    ADD_FAILURE() << told.size() << " messages";
                    continue;
                }
                for (const auto& t : told)
                    EXPECT_NE(t.find(c.refusal), std::string::npos) << t;
                EXPECT_EQ(plat::fs::readFile(libPath), c.file);
            }
            continue;
        }
        EXPECT_EQ(fault, "");
        EXPECT_TRUE(WriteLibrary(items, libPath));
        LibItems back;
        EXPECT_EQ(ReadLibrary(back, libPath), LibraryRead::whole);
        EXPECT_EQ(describe(back), expected);
    }
}

} // namespace libraryReadTest
} // namespace
} // namespace ts2d270
