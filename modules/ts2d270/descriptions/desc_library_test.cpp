#include "modules/ts2d270/descriptions/desc_library.h"

#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "platform/text/number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace ts2d270 {
namespace {

const char* folder = "C:\\Lib";
const char* libPath = "C:\\Lib\\CC270.LIB";

// The binary header: magic, 1, -1, then 100 bytes that are not read.
std::string binaryHeader(short second = -1) {
    std::string h = "CC270";
    h += '\x01', h += '\x00';
    h += static_cast<char>(second & 0xFF), h += static_cast<char>((second >> 8) & 0xFF);
    h += std::string(100, '\x55');
    return h;
}

// The item ABC of type 3 with rows R1 and R2 and the given length.
std::string itemAbc(unsigned char length) {
    std::string b;
    b += '\x04', b += "ABC", b += '\0';
    b += '\x03';
    b += static_cast<char>(length), b += std::string(3, '\0');
    b += '\x03', b += "R1", b += '\0';
    b += '\x03', b += "R2", b += '\0';
    b += '\0';
    return b;
}

std::string itemXy(char type = '\x04') {
    std::string b;
    b += '\x03', b += "XY", b += '\0';
    b += type;
    b += '\x05', b += std::string(3, '\0');
    b += '\x04', b += "Row", b += '\0';
    b += '\0';
    return b;
}

void writeFile(const std::string& path, const std::string& bytes) {
    plat::fs::createDirectories(folder);
    ASSERT_TRUE(plat::fs::writeFileAtomic(path, bytes));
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

LibItems read(const std::string& path) {
    LibItems items;
    ReadLibrary(items, path);
    return items;
}

// The items as a reader that trusts the count finds them: "ITEM_<i>" for
// every i below "ITEM_NUM", those without a name or with a type outside 0..8
// skipped, looked up key by key through the INI layer.
std::string countedItems(const std::string& path) {
    auto number = [&](const std::string& section, const char* key) {
        return plat::text::parseInteger(plat::ini::readValue(path, section, key).value_or("0"), -1000000,
                                        1000000)
            .value_or(0);
    };
    std::string out;
    for (long long i = 0, n = number("ITEM_HEADER", "ITEM_NUM"); i < n; ++i) {
        const std::string section = "ITEM_" + std::to_string(i);
        const std::string name = plat::ini::readValue(path, section, "NAME").value_or("");
        const long long type = number(section, "TYPE");
        if (name.empty() || type < 0 || type > 8)
            continue;
        out += name + ":" + std::to_string(type);
        for (long long j = 0, rows = number(section, "TEXTROW_NUM"); j < rows; ++j)
            out += "|" + plat::ini::readValue(path, section, "TEXTROW_" + std::to_string(j)).value_or("");
        out += ";";
    }
    return out;
}

// The binary form against its byte example: the item length decides which
// rows are taken and whether reading goes on; the read says whether it
// reached the end of the list (a save of a list that did not would lose the rest).
TEST(DescLibrary, BinaryFormByTheByteExample) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string items;
        LibraryRead read;
    };
    const auto whole = LibraryRead::whole, cut = LibraryRead::binaryCut;
    const Case cases[] = {
        {"length 9, then the end mark", binaryHeader() + itemAbc(9) + '\0', "ABC:3|R1|R2;", whole},
        {"length 9, a second item", binaryHeader() + itemAbc(9) + itemXy() + '\0', "ABC:3|R1|R2;XY:4|Row;",
         whole},
        // A length too long by a byte: the next item is read where the terminator ends.
        {"length 10, a second item", binaryHeader() + itemAbc(10) + itemXy() + '\0', "ABC:3|R1|R2;XY:4|Row;",
         whole},
        // The binary form does not check types (the INI form skips them when read).
        {"a type outside 0..8", binaryHeader() + itemXy('\xFE') + '\0', "XY:-2|Row;", whole},
        {"length 9, the file ends instead of the end mark", binaryHeader() + itemAbc(9), "ABC:3|R1|R2;",
         whole},
        {"length 8: both rows, then reading stops", binaryHeader() + itemAbc(8) + itemXy() + '\0',
         "ABC:3|R1|R2;", cut},
        {"length 8 on the last item, then the end mark", binaryHeader() + itemAbc(8) + '\0', "ABC:3|R1|R2;",
         whole},
        {"length 7: only R1", binaryHeader() + itemAbc(7) + itemXy() + '\0', "ABC:3|R1;", cut},
        {"cut inside the second row", (binaryHeader() + itemAbc(9)).substr(0, 109 + 15), "ABC:3|R1;", cut},
        {"cut inside the length", (binaryHeader() + itemAbc(9)).substr(0, 109 + 7), "", cut},
        {"cut inside the first name", (binaryHeader() + itemAbc(9)).substr(0, 109 + 2), "", cut},
        // An INI file whose first line holds NUL bytes: read-only.
        {"the numbers 1 and 0 make it an INI file", binaryHeader(0) + itemAbc(9) + '\0', "",
         LibraryRead::damaged},
        {"an empty file", "", "", whole},
        {"the header alone", binaryHeader(), "", whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        writeFile(libPath, c.bytes);
        LibItems items;
        EXPECT_EQ(ReadLibrary(items, libPath), c.read);
        EXPECT_EQ(describe(items), c.items);
    }
}

TEST(DescLibrary, IniFormReadAndWrittenBack) {
    vxtest::TempRuntimeRoot root;
    const std::string longRow(300, 'x');
    writeFile(libPath, "[ITEM_HEADER]\r\nITEM_NUM=5\r\n"
                       "[ITEM_0]\r\nNAME=Potrubí\r\nTYPE=2\r\nTEXTROW_NUM=3\r\nTEXTROW_0=&-DN 100\r\n"
                       "TEXTROW_1=\r\nTEXTROW_2=Žlutá\r\n"
                       "[ITEM_1]\r\nNAME=\r\nTYPE=1\r\n"
                       "[ITEM_2]\r\nNAME=Bad type\r\nTYPE=9\r\n"
                       "[ITEM_3]\r\nNAME=Long\r\nTYPE=0\r\nTEXTROW_NUM=1\r\nTEXTROW_0=" +
                           longRow + "\r\n[ITEM_4]\r\nNAME=No rows\r\n");
    LibItems items = read(libPath);
    // Empty names and types outside 0..8 are skipped, empty rows kept, long rows cut to 259.
    EXPECT_EQ(describe(items), "Potrubí:2|&-DN 100||Žlutá;Long:0|" + longRow.substr(0, 259) + ";No rows:0;");
    ASSERT_TRUE(WriteLibrary(items, libPath));
    EXPECT_EQ(describe(read(libPath)), describe(items));
    // A shorter library leaves no item of the longer one behind; the
    // sections skipped and the long row as it stood are kept.
    items.pop_back();
    ASSERT_TRUE(WriteLibrary(items, libPath));
    EXPECT_EQ(describe(read(libPath)), "Potrubí:2|&-DN 100||Žlutá;Long:0|" + longRow.substr(0, 259) + ";");
    auto text = plat::fs::readFile(libPath);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("No rows"), std::string::npos);
    EXPECT_NE(text->find("[ITEM_1]\r\nNAME=\r\nTYPE=1\r\n"), std::string::npos);
    EXPECT_NE(text->find("[ITEM_2]\r\nNAME=Bad type\r\nTYPE=9\r\n"), std::string::npos);
    EXPECT_NE(text->find("TEXTROW_0=" + longRow + "\r\n"), std::string::npos);
}

TEST(DescLibrary, ABinaryLibraryBecomesAnIniLibraryAtItsFirstSave) {
    vxtest::TempRuntimeRoot root;
    writeFile(libPath, binaryHeader() + itemAbc(9) + itemXy() + '\0');
    LibItems items = read(libPath);
    ASSERT_TRUE(WriteLibrary(items, libPath));
    auto text = plat::fs::readFile(libPath);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("CC270", 0), std::string::npos);
    EXPECT_EQ(describe(read(libPath)), "ABC:3|R1|R2;XY:4|Row;");
}

// A save that cannot replace the file leaves the previous library whole.
TEST(DescLibrary, AFailedWriteKeepsThePreviousFile) {
    vxtest::TempRuntimeRoot root;
    const std::string before = "[ITEM_HEADER]\r\nITEM_NUM=1\r\n[ITEM_0]\r\nNAME=Old\r\nTYPE=1\r\n";
    writeFile(libPath, before);
    ASSERT_TRUE(plat::fs::setReadOnly(libPath, true));
    LibItems items = read(libPath);
    items.push_back(std::make_unique<LibItem>(LibItem{2, "New", {"a"}}));
    EXPECT_FALSE(WriteLibrary(items, libPath));
    EXPECT_EQ(plat::fs::readFile(libPath), before);
    // Nothing is left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(plat::fs::resolve(folder)))
        (void)e, ++files;
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(WriteLibrary(items, "C:\\Missing\\Folder\\CC270.LIB"));
}

// Counts beyond what the file holds read as what was found, at once.
TEST(DescLibrary, CountsAreBoundedByTheSectionsAndKeysOfTheFile) {
    vxtest::TempRuntimeRoot root;
    // A row count a little beyond the keys: no empty rows are made up.
    writeFile(libPath, "[ITEM_HEADER]\r\nITEM_NUM=1\r\n[ITEM_0]\r\nNAME=C\r\nTYPE=1\r\nTEXTROW_NUM=4\r\n"
                       "TEXTROW_0=r0\r\nTEXTROW_1=\r\n");
    ASSERT_EQ(describe(read(libPath)), "C:1|r0|;");
    writeFile(libPath, "[ITEM_HEADER]\r\nITEM_NUM=2147483647\r\n[ITEM_0]\r\nNAME=A\r\nTYPE=1\r\n"
                       "TEXTROW_NUM=2147483647\r\nTEXTROW_0=r0\r\nTEXTROW_1=r1\r\n[ITEM_1]\r\nNAME=B\r\n"
                       "TYPE=2\r\nTEXTROW_NUM=-5\r\n");
    LibItems items = read(libPath);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->NAME, "A");
    EXPECT_EQ(items[0]->rows, (std::vector<std::string>{"r0", "r1"}));
    EXPECT_TRUE(items[1]->rows.empty());
}

// A library whose header does not count its items, or whose item section
// lost its "]", reads every item it can and says when one could not be read;
// a save of what was read then holds every item the file held.
TEST(DescLibrary, ADamagedHeaderLosesNoItem) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    // Ten items I0..I9 of types 0..8 and 0, each with two rows.
    auto item = [](int i, const char* header = nullptr) {
        const std::string n = std::to_string(i);
        return (header ? std::string(header) : "[ITEM_" + n + "]") + "\r\nNAME=I" + n +
               "\r\nTYPE=" + std::to_string(i % 9) + "\r\nTEXTROW_NUM=2\r\nTEXTROW_0=a" + n +
               "\r\nTEXTROW_1=b" + n + "\r\n";
    };
    auto library = [&](const std::string& header, int broken = -1) {
        std::string text = header;
        for (int i = 0; i < 10; ++i)
            text += item(i, i == broken ? ("[ITEM_" + std::to_string(i)).c_str() : nullptr);
        return text;
    };
    auto described = [](std::initializer_list<int> indices) {
        std::string out;
        for (int i : indices) {
            const std::string n = std::to_string(i);
            out += "I" + n + ":" + std::to_string(i % 9) + "|a" + n + "|b" + n + ";";
        }
        return out;
    };
    const std::string all = described({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    struct Case {
        const char* name;
        std::string text;
        LibraryRead read;
        std::string items;
    };
    const Case cases[] = {
        {"a count smaller than the sections", library("[ITEM_HEADER]\r\nITEM_NUM=8\r\n"), LibraryRead::whole,
         all},
        {"a count that is no number", library("[ITEM_HEADER]\r\nITEM_NUM=osm\r\n"), LibraryRead::whole, all},
        {"no count", library("[ITEM_HEADER]\r\n"), LibraryRead::whole, all},
        {"no header section", library(""), LibraryRead::whole, all},
        {"sections out of order, with a gap and another spelling",
         "[ITEM_HEADER]\r\nITEM_NUM=2\r\n" + item(7) + item(2) +
             "[item_0]\r\nNAME=I0\r\nTYPE=0\r\nTEXTROW_NUM=2\r\n"
             "TEXTROW_0=a0\r\nTEXTROW_1=b0\r\n[ITEM_05]\r\nNAME=Nobody\r\n[ITEM_-1]\r\nNAME=Nobody\r\n",
         LibraryRead::skipped, described({0, 2, 7})},
        // Item 5's keys fall into item 4's section behind that section's own.
        {"an item section's header without its ]", library("[ITEM_HEADER]\r\nITEM_NUM=10\r\n", 5),
         LibraryRead::damaged, described({0, 1, 2, 3, 4, 6, 7, 8, 9})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(libPath, c.text);
        LibItems items;
        EXPECT_EQ(ReadLibrary(items, libPath), c.read);
        EXPECT_EQ(describe(items), c.items);
        if (!LibraryWritable(c.read)) {
            // Nor does a merge into it write it: refused with a word, the file as it was.
            writeFile("C:\\Lib\\source.lib",
                      "[ITEM_HEADER]\r\nITEM_NUM=1\r\n[ITEM_0]\r\nNAME=New\r\nTYPE=1\r\n");
            std::filesystem::remove(plat::messageBoxLogPath());
            EXPECT_EQ(MergeLibraryFiles("C:\\Lib\\source.lib", libPath), -3);
            EXPECT_EQ(plat::fs::readFile(libPath), c.text);
            const auto boxes = plat::readMessageBoxRecords();
            ASSERT_EQ(boxes.size(), 1u);
            // The first line not read: item 5's header, after two header lines and five items of six.
            std::string expected = moduleText(97);
            expected.replace(expected.find("%s"), 2, libPath);
            expected.replace(expected.find("%s"), 2, std::to_string(2 + 5 * 6 + 1));
            EXPECT_EQ(plat::text::utf8ToCp1250(boxes[0].text), expected);
            continue;
        }
        // Saved and read back: the same items, also to a reader that counts
        // them by the header (which the save sets past the highest item).
        ASSERT_TRUE(WriteLibrary(items, libPath));
        EXPECT_EQ(describe(read(libPath)), c.items);
        EXPECT_EQ(countedItems(libPath), c.items);
    }
}

// An INI library of `count` items named N0, N1, ... of type 1.
std::string iniLibrary(std::size_t count) {
    std::string ini = "[ITEM_HEADER]\r\nITEM_NUM=" + std::to_string(count) + "\r\n";
    for (std::size_t i = 0; i < count; ++i)
        ini += "[ITEM_" + std::to_string(i) + "]\r\nNAME=N" + std::to_string(i) + "\r\nTYPE=1\r\n";
    return ini;
}

// No more items than the library dialogs can list are read from either form,
// and the read says when the file held more; a library at the limit reads whole.
TEST(DescLibrary, ItemsBeyondWhatTheDialogsCanListAreNotRead) {
    vxtest::TempRuntimeRoot root;
    struct Case {
        const char* name;
        std::size_t items;
        bool binary;
        LibraryRead read;
    };
    const Case cases[] = {
        {"binary beyond the limit", libraryItemLimit + 3, true, LibraryRead::overfull},
        {"binary at the limit", libraryItemLimit, true, LibraryRead::whole},
        {"INI beyond the limit", libraryItemLimit + 3, false, LibraryRead::overfull},
        // At the limit, and items a read skips do not count against it.
        {"INI at the limit with one more that is skipped", libraryItemLimit + 1, false, LibraryRead::skipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        if (c.binary) {
            text = binaryHeader();
            for (std::size_t i = 0; i < c.items; ++i)
                text += itemAbc(9);
        } else {
            text = iniLibrary(c.items);
            if (c.items == libraryItemLimit + 1) // item 0 without a name
                text.replace(text.find("NAME=N0\r\n"), 9, "");
        }
        writeFile(libPath, text);
        LibItems items;
        EXPECT_EQ(ReadLibrary(items, libPath), c.read);
        EXPECT_EQ(items.size(), libraryItemLimit);
    }
}

// A merge that would pass the limit is refused whole; one that reaches it is taken.
TEST(DescLibrary, AMergeBeyondTheLimitIsRefusedWhole) {
    LibItems items;
    for (std::size_t i = 0; i + 2 < libraryItemLimit; ++i)
        items.push_back(std::make_unique<LibItem>(LibItem{1, "N" + std::to_string(i), {}}));
    LibItems source;
    // A name the target has does not count.
    for (const char* name : {"X1", "n0", "X2", "X3"})
        source.push_back(std::make_unique<LibItem>(LibItem{1, name, {}}));
    EXPECT_FALSE(MergeLibraries(source, items));
    ASSERT_EQ(items.size(), libraryItemLimit - 2);
    EXPECT_EQ(items.back()->NAME, "N" + std::to_string(libraryItemLimit - 3));
    source.pop_back();
    EXPECT_TRUE(MergeLibraries(source, items));
    ASSERT_EQ(items.size(), libraryItemLimit);
    EXPECT_EQ(items.back()->NAME, "X2");
    // And a list beyond the limit is not written.
    items.push_back(std::make_unique<LibItem>(LibItem{1, "Over", {}}));
    vxtest::TempRuntimeRoot root;
    writeFile(libPath, "[ITEM_HEADER]\r\nITEM_NUM=0\r\n");
    EXPECT_FALSE(WriteLibrary(items, libPath));
    EXPECT_EQ(plat::fs::readFile(libPath).value_or(""), "[ITEM_HEADER]\r\nITEM_NUM=0\r\n");
}

// A save leaves no item section of a longer library behind, and keeps the
// lines and sections that are no items as they stand; an item the list did
// not read from the file is a new one, added after them.
TEST(DescLibrary, ASaveLeavesNoStaleItemAndKeepsWhatIsNoItem) {
    vxtest::TempRuntimeRoot root;
    writeFile(libPath,
              "; kept by nobody\r\n[ITEM_HEADER]\r\nITEM_NUM=3\r\n[ITEM_0]\r\nNAME=A\r\nTYPE=1\r\n"
              "TEXTROW_NUM=3\r\nTEXTROW_0=a0\r\nTEXTROW_1=a1\r\nTEXTROW_2=a2\r\n[ITEM_1]\r\nNAME=B\r\n"
              "TYPE=2\r\n[ITEM_2]\r\nNAME=C\r\nTYPE=3\r\n[OTHER]\r\nx=1\r\n");
    LibItems items;
    items.push_back(std::make_unique<LibItem>(LibItem{4, "A", {"new"}}));
    ASSERT_TRUE(WriteLibrary(items, libPath));
    EXPECT_EQ(plat::fs::readFile(libPath).value_or(""),
              "; kept by nobody\r\n[ITEM_HEADER]\r\nITEM_NUM=3\r\n[OTHER]\r\nx=1\r\n"
              "[ITEM_0]\r\nNAME=A\r\nTYPE=4\r\nTEXTROW_NUM=1\r\nTEXTROW_0=new\r\n");
    // The count already reaches past the item: it stays.
    EXPECT_EQ(countedItems(libPath), "A:4|new;");
}

// A save removes only what the program itself left beside the library: the
// temporary copy of a killed save, which no live writer holds. Copies named
// like the library with "~" and a number may be the user's: they stay.
TEST(DescLibrary, ASaveRemovesOnlyItsOwnAbandonedCopies) {
    vxtest::TempRuntimeRoot root;
    writeFile(libPath, "[ITEM_HEADER]\r\nITEM_NUM=0\r\n");
    for (const char* name : {"C:\\Lib\\CC270.LIB.~123", "C:\\Lib\\CC270.LIB.~99999",
                             "C:\\Lib\\CC270.LIB.~keep", "C:\\Lib\\.CC270.LIB.tmp-killed"})
        writeFile(name, "[ITEM_HEADER]\r\nITEM_NUM=1\r\n");
    LibItems items;
    items.push_back(std::make_unique<LibItem>(LibItem{2, "New", {"a"}}));
    ASSERT_TRUE(WriteLibrary(items, libPath));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(plat::fs::resolve(folder)))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CC270.LIB", "CC270.LIB.~123", "CC270.LIB.~99999",
                                               "CC270.LIB.~keep"}));
    EXPECT_EQ(describe(read(libPath)), "New:2|a;");
}

// A merge keeps what the target holds beside its items, refuses a target
// it could not write back whole, and says when its source was not read
// whole; the items it could read are merged all the same.
TEST(DescLibrary, AMergeSaysWhatItCouldNotRead) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    const std::string target =
        "; Knihovna oddělení\r\n[ITEM_HEADER]\r\nITEM_NUM=1\r\n[ITEM_0]\r\nNAME=Stará\r\n"
        "TYPE=1\r\nTEXTROW_NUM=1\r\nTEXTROW_0=a\r\nTEXTROW_1=zbytek\r\n[ITEM_0]\r\nNAME=Skrytá\r\n"
        "TYPE=2\r\n[Moje]\r\nklic=hodnota\r\n";
    struct Case {
        const char* name;
        std::string source;
        int result;
        int told; // the text told, 0 none
        std::string items;
        std::string what = {}; // what it names as not taken
    };
    const std::string clean = "[ITEM_HEADER]\r\nITEM_NUM=1\r\n[ITEM_0]\r\nNAME=Nová\r\nTYPE=3\r\n";
    const Case cases[] = {
        {"a sound source", clean, 0, 0, "Stará:1|a;Nová:3;"},
        {"a source with an item of type 9", clean + "[ITEM_1]\r\nNAME=Devítka\r\nTYPE=9\r\n", 0, 110,
         "Stará:1|a;Nová:3;", "[ITEM_1]"},
        {"a source with [ITEM 1]", clean + "[ITEM 1]\r\nNAME=Mezera\r\nTYPE=1\r\n", 0, 110,
         "Stará:1|a;Nová:3;", "[ITEM 1]"},
        // The row of XY starts after ABC (19 bytes) and XY's name, type and length.
        {"a binary source cut inside a row", (binaryHeader() + itemAbc(9) + itemXy()).substr(0, 109 + 30), 0,
         110, "Stará:1|a;ABC:3|R1|R2;XY:4;", "od bajtu " + std::to_string(109 + 19 + 4 + 1 + 4)},
        // A comment or a section of the user's own is no item: nothing to tell.
        {"a source with a comment and a section of its own", "; poznámka\r\n" + clean + "[Moje]\r\nx=1\r\n",
         0, 0, "Stará:1|a;Nová:3;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(libPath, target);
        writeFile("C:\\Lib\\source.lib", c.source);
        std::filesystem::remove(plat::messageBoxLogPath());
        EXPECT_EQ(MergeLibraryFiles("C:\\Lib\\source.lib", libPath), c.result);
        EXPECT_EQ(describe(read(libPath)), c.items);
        // The target's comment, hidden second section, row beyond its count and own section stay.
        const std::string after = plat::fs::readFile(libPath).value_or("");
        for (const char* kept : {"; Knihovna oddělení\r\n", "TEXTROW_1=zbytek\r\n",
                                 "[ITEM_0]\r\nNAME=Skrytá\r\nTYPE=2\r\n", "[Moje]\r\nklic=hodnota\r\n"})
            EXPECT_NE(after.find(kept), std::string::npos) << kept;
        const auto boxes = plat::readMessageBoxRecords();
        ASSERT_EQ(boxes.size(), c.told ? 1u : 0u);
        if (c.told) {
            std::string expected = moduleText(c.told);
            expected.replace(expected.find("%s"), 2, "C:\\Lib\\source.lib");
            expected.replace(expected.find("%s"), 2, c.what);
            EXPECT_EQ(plat::text::utf8ToCp1250(boxes[0].text), expected);
        }
    }
    // A binary target cut inside an item is not written: refused with the reason.
    const std::string binary = (binaryHeader() + itemAbc(9) + itemXy()).substr(0, 109 + 20);
    writeFile(libPath, binary);
    writeFile("C:\\Lib\\source.lib", clean);
    std::filesystem::remove(plat::messageBoxLogPath());
    EXPECT_EQ(MergeLibraryFiles("C:\\Lib\\source.lib", libPath), -3);
    EXPECT_EQ(plat::fs::readFile(libPath), binary);
    const auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    // It ends one byte into XY's name, which starts after ABC's 19 bytes.
    std::string expected = moduleText(99);
    expected.replace(expected.find("%s"), 2, libPath);
    expected.replace(expected.find("%s"), 2, std::to_string(109 + 19));
    EXPECT_EQ(plat::text::utf8ToCp1250(boxes[0].text), expected);
    // A target that cannot be written is told, not reported merged.
    writeFile(libPath, target);
    ASSERT_TRUE(plat::fs::setReadOnly(libPath, true));
    std::filesystem::remove(plat::messageBoxLogPath());
    EXPECT_EQ(MergeLibraryFiles("C:\\Lib\\source.lib", libPath), -3);
    EXPECT_EQ(plat::fs::readFile(libPath), target);
    const auto failed = plat::readMessageBoxRecords();
    ASSERT_EQ(failed.size(), 1u);
    expected = moduleText(89);
    expected.replace(expected.find("%s"), 2, libPath);
    EXPECT_EQ(plat::text::utf8ToCp1250(failed[0].text), expected);
}

// A save, a replace, a delete of a list read from the file change only the
// item's own section: every other line keeps its text, its line end and its
// place (a file of mixed line ends, a comment, a blank line, a section of the
// user's, a key of his in an item); the count changes only to pass the
// highest item; a new item goes after the others with the file's first line
// end, before the last section when the file ends inside a line.
TEST(DescLibrary, ASaveChangesOnlyTheBytesOfItsItem) {
    vxtest::TempRuntimeRoot root;
    const std::string head = "; Knihovna\n[ITEM_HEADER]\nITEM_NUM=3\n\n";
    const std::string okno = "[ITEM_0]\r\nNAME=Okno\r\nTYPE=1\r\nTEXTROW_NUM=1\r\nTEXTROW_0=o1\r\n";
    const std::string own = "[Poznamky]\nautor=Jan\n";
    const std::string dvere = "[ITEM_1]\n; druhy\nNAME=Dvere\nTYPE=2\nTEXTROW_NUM=0\nAUTOR=x\n";
    const std::string kabel = "[ITEM_2]\rNAME=Kabel\rTYPE=3\rTEXTROW_NUM=0\r";
    const std::string file = head + okno + own + dvere + kabel;
    const std::string novy = "[ITEM_3]\nNAME=Novy\nTYPE=4\nTEXTROW_NUM=1\nTEXTROW_0=n1\n";
    const std::string head4 = "; Knihovna\n[ITEM_HEADER]\nITEM_NUM=4\n\n";
    auto add = [](LibItems& items) {
        items.push_back(std::make_unique<LibItem>(LibItem{4, "Novy", {"n1"}}));
    };
    auto named = [](LibItems& items, const char* name) {
        return std::find_if(items.begin(), items.end(), [&](const auto& i) { return i->NAME == name; });
    };
    struct Case {
        const char* what;
        std::string before;
        std::function<void(LibItems&)> change;
        std::string after;
    };
    const Case cases[] = {
        {"a new item", file, add, head4 + okno + own + dvere + kabel + novy},
        {"a replaced item", file,
         [&](LibItems& items) {
             (*named(items, "Dvere"))->TYPE = 5;
             (*named(items, "Dvere"))->rows = {"d"};
         },
         head + okno + own + "[ITEM_1]\nNAME=Dvere\nTYPE=5\nTEXTROW_NUM=1\nTEXTROW_0=d\n; druhy\nAUTOR=x\n" +
             kabel},
        {"a deleted item", file, [&](LibItems& items) { items.erase(named(items, "Okno")); },
         head + own + dvere + kabel},
        {"the last item deleted", file, [&](LibItems& items) { items.erase(named(items, "Kabel")); },
         head + okno + own + dvere},
        {"nothing changed", file, [](LibItems&) {}, file},
        {"a new item, the last line without its end", file.substr(0, file.size() - 1), add,
         head4 + okno + own + dvere + novy + kabel.substr(0, kabel.size() - 1)},
        {"a new item in a file without header", okno + own, add,
         "[ITEM_HEADER]\r\nITEM_NUM=2\r\n" + okno + own +
             "[ITEM_1]\r\nNAME=Novy\r\nTYPE=4\r\nTEXTROW_NUM=1\r\nTEXTROW_0=n1\r\n"},
        {"a new item in a missing file", "", add,
         "[ITEM_HEADER]\r\nITEM_NUM=1\r\n[ITEM_0]\r\nNAME=Novy\r\nTYPE=4\r\nTEXTROW_NUM=1\r\nTEXTROW_0="
         "n1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(plat::fs::resolve(libPath));
        if (!c.before.empty())
            writeFile(libPath, c.before);
        LibItems items = read(libPath);
        c.change(items);
        ASSERT_TRUE(WriteLibrary(items, libPath));
        EXPECT_EQ(plat::fs::readFile(libPath), c.after);
        EXPECT_EQ(describe(read(libPath)), describe(items));
        EXPECT_EQ(countedItems(libPath), describe(items));
    }
}

// An item replaced (the library dialogs' save under an existing name) gets
// its new values first in its section; its comment, its own key and its row
// beyond the count stay after them, its old rows go. An item as read is
// left as it stands, spelling and all.
TEST(DescLibrary, AReplacedItemKeepsWhatItsSectionHeldBesideIt) {
    vxtest::TempRuntimeRoot root;
    writeFile(
        libPath,
        "[ITEM_HEADER]\r\nITEM_NUM=2\r\n[ITEM_0]\r\n; vzor\r\nNAME=A\r\nTYPE=1\r\nTEXTROW_NUM=1\r\n"
        "TEXTROW_0=old\r\nTEXTROW_1=stale\r\nAUTOR=Novák\r\n[item_1] ; druhá\r\nNAME = B \r\nTYPE=02\r\n");
    LibItems items = read(libPath);
    ASSERT_EQ(describe(items), "A:1|old;B:2;");
    items[0]->TYPE = 4;
    items[0]->rows = {"n1", "n2"};
    ASSERT_TRUE(WriteLibrary(items, libPath));
    EXPECT_EQ(
        plat::fs::readFile(libPath),
        "[ITEM_HEADER]\r\nITEM_NUM=2\r\n[ITEM_0]\r\nNAME=A\r\nTYPE=4\r\nTEXTROW_NUM=2\r\nTEXTROW_0=n1\r\n"
        "TEXTROW_1=n2\r\n; vzor\r\nTEXTROW_1=stale\r\nAUTOR=Novák\r\n[item_1] ; druhá\r\nNAME = B "
        "\r\nTYPE=02\r\n");
    EXPECT_EQ(describe(read(libPath)), "A:4|n1|n2;B:2;");
}

// A library that is there but cannot be read is not replaced.
TEST(DescLibrary, AnUnreadableLibraryIsNotReplaced) {
    vxtest::TempRuntimeRoot root;
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    writeFile(libPath, "[ITEM_HEADER]\r\nITEM_NUM=1\r\n[ITEM_0]\r\nNAME=A\r\nTYPE=1\r\n");
    std::filesystem::permissions(plat::fs::resolve(libPath), std::filesystem::perms::owner_write);
    LibItems items;
    items.push_back(std::make_unique<LibItem>(LibItem{2, "New", {"a"}}));
    EXPECT_FALSE(WriteLibrary(items, libPath));
    std::filesystem::permissions(plat::fs::resolve(libPath), std::filesystem::perms::owner_all);
    EXPECT_EQ(describe(read(libPath)), "A:1;");
}

TEST(DescLibrary, MergeAddsOnlyNamesTheTargetLacks) {
    LibItems target, source;
    target.push_back(std::make_unique<LibItem>(LibItem{1, "Item", {"t"}}));
    source.push_back(std::make_unique<LibItem>(LibItem{2, "ITEM", {"s"}}));
    source.push_back(std::make_unique<LibItem>(LibItem{3, "New", {"n1", "n2"}}));
    source.push_back(std::make_unique<LibItem>(LibItem{4, "new", {"again"}}));
    MergeLibraries(source, target);
    EXPECT_EQ(describe(target), "Item:1|t;New:3|n1|n2;");
    FreeLibraryItems(target);
    EXPECT_TRUE(target.empty());
}

TEST(DescLibrary, DefaultPathFromTheCommonProfileOrTheConfiguredLibrary) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    std::string path;
    ASSERT_TRUE(LibraryPath(path));
    EXPECT_EQ(path, "C:\\ProgramData\\Vornex\\Library\\CC270.LIB");
    fake_host::libraryFolder = "C:\\Knihovny\\Popisy\\/";
    ASSERT_TRUE(LibraryPath(path));
    EXPECT_EQ(path, "C:\\Knihovny\\Popisy\\CC270.LIB");
    setApi(nullptr);
    EXPECT_FALSE(LibraryPath(path));
}

TEST(DescLibrary, MergingLibraryFiles) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    writeFile("C:\\Lib\\source.lib", binaryHeader() + itemAbc(9) + itemXy() + '\0');
    plat::fs::createDirectories("C:\\Target");
    ASSERT_TRUE(plat::fs::writeFileAtomic("C:\\Target\\CC270.LIB",
                                          "[ITEM_HEADER]\nITEM_NUM=1\n[ITEM_0]\nNAME=abc\nTYPE=0\n"));
    // A folder as the target means its CC270.LIB.
    EXPECT_EQ(MergeLibraryFiles("C:\\Lib\\source.lib", "C:\\Target\\"), 0);
    EXPECT_EQ(describe(read("C:\\Target\\CC270.LIB")), "abc:0;XY:4|Row;");
    EXPECT_EQ(MergeLibraryFiles(nullptr, "C:\\Target"), -1);
    // Without a target the host's library 23; without that, none.
    EXPECT_EQ(MergeLibraryFiles("C:\\Lib\\source.lib", nullptr), -2);
    fake_host::libraryFolder = "C:\\Knihovna";
    plat::fs::createDirectories("C:\\Knihovna");
    EXPECT_EQ(MergeLibraryFiles("C:\\Lib\\source.lib", nullptr), 0);
    EXPECT_EQ(describe(read("C:\\Knihovna\\CC270.LIB")), "ABC:3|R1|R2;XY:4|Row;");
    // A source that does not exist still rewrites the target in the INI form.
    EXPECT_EQ(MergeLibraryFiles("C:\\Nowhere", "C:\\Lib\\source.lib"), 0);
    auto text = plat::fs::readFile("C:\\Lib\\source.lib");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("CC270", 0), std::string::npos);
    EXPECT_EQ(describe(read("C:\\Lib\\source.lib")), "ABC:3|R1|R2;XY:4|Row;");
}

} // namespace
} // namespace ts2d270
