// Libraries at the edges of the INI grammar and of the binary form, each put
// through the dialogs' save, replace and delete and the merge into and from
// it: a file its read did not account for stays the same bytes and the user
// is told where the read stopped; a file read whole keeps, after each of
// them, every item and every line that was not an item's.

#include "modules/ts2d270/descriptions/desc_library.h"
#include "modules/ts2d270/descriptions/desc_library_dlg.h"
#include "modules/ts2d270/descriptions/desc_library_read.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ts2d270 {
namespace {
namespace libraryReadEdgesTest {

const char* libPath = "C:\\ProgramData\\Vornex\\Library\\CC270.LIB";
const char* otherPath = "C:\\Jinde\\CC270.LIB";

std::string binaryHeader() {
    return std::string("CC270\x01\x00\xFF\xFF", 9) + std::string(100, '\x55');
}

std::string binaryString(const std::string& s) {
    return std::string(1, static_cast<char>(s.size() + 1)) + s + '\0';
}

std::string lengthField(std::uint32_t n) {
    std::string out;
    for (int b = 0; b < 4; ++b)
        out += static_cast<char>((n >> (8 * b)) & 0xFF);
    return out;
}

// A binary item; `length` replaces the exact length of its rows when given.
std::string binaryItem(const std::string& name, signed char type, const std::vector<std::string>& rows,
                       std::optional<std::uint32_t> length = std::nullopt) {
    std::string r;
    for (const auto& row : rows)
        r += binaryString(row);
    r += '\0';
    return binaryString(name) + static_cast<char>(type) +
           lengthField(length.value_or(static_cast<std::uint32_t>(r.size()))) + r;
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

std::string readDescribed(const char* path) {
    LibItems items;
    ReadLibrary(items, path);
    return describe(items);
}

// The lines of a text, whatever ends them.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            out.emplace_back(text.substr(i));
            break;
        }
        out.emplace_back(text.substr(i, end - i));
        i = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return out;
}

bool hasLine(std::string_view text, const std::string& line) {
    const auto lines = linesOf(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class DescLibraryReadEdges : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    std::filesystem::path script = root.path() / "script.txt";

    void SetUp() override {
        fake_host::attach();
        plat::fs::createDirectories("C:\\ProgramData\\Vornex\\Library");
        plat::fs::createDirectories("C:\\Jinde");
        setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
    }
    void TearDown() override { unsetenv("VORNEX_DIALOG_SCRIPT"); }
    void put(const char* path, const std::string& bytes) {
        ASSERT_TRUE(plat::fs::writeFileAtomic(path, bytes));
    }
    void play(const std::string& steps) { std::ofstream(script) << plat::text::cp1250ToUtf8(steps); }
    template <class D> plat::INT_PTR run(D& dialog) {
        AFX_MANAGE_STATE(&moduleState());
        return dialog.DoModal();
    }
    std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const auto& r : plat::readMessageBoxRecords())
            out.push_back(plat::text::utf8ToCp1250(r.text));
        std::filesystem::remove(plat::messageBoxLogPath());
        return out;
    }
    // "Uložit do knihovny" under `name`; whether the dialog ended with OK.
    bool saveItem(const std::string& name, int type, const std::vector<std::string>& rows) {
        play("dialog 135\nset 205 \"" + name + "\"\nok\ncancel\n");
        DlgLibSave save(nullptr);
        save.type = type;
        save.rows = rows;
        return run(save) == plat::IDOK;
    }
    // Deletes the first item listed with every type ticked.
    bool deleteFirst() {
        play("dialog 134\nchoose 202 0\nclick 115\nok\ncancel\n");
        DlgLibrary dialog(nullptr);
        for (int& f : dialog.filters)
            f = 1;
        return run(dialog) == plat::IDOK;
    }
};

const std::string sourceLibrary = "[ITEM_HEADER]\r\nITEM_NUM=1\r\n[ITEM_0]\r\nNAME=Zdroj\r\nTYPE=4\r\n";

// Files whose read stops somewhere: every write to them is refused with the
// file and the place named, and the bytes stay; a merge from one names it too.
TEST_F(DescLibraryReadEdges, AFileNotReadWholeIsNeverWritten) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string where; // the line (INI) or byte offset (binary) the read stopped at
    };
    const std::string head = "[ITEM_HEADER]\r\nITEM_NUM=1\r\n[ITEM_0]\r\nNAME=A\r\nTYPE=1\r\n";
    const Case cases[] = {
        {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + head, "1"},
        {"UTF-16 with its byte order mark",
         std::string("\xFF\xFE[\0I\0T\0E\0M\0_\0H\0E\0A\0D\0E\0R\0]\0\r\0\n\0", 32), "1"},
        {"a UTF-16 byte order mark alone", "\xFF\xFE", "1"},
        {"a key without = after a lone CR", head + "TEXTROW_NUM=0\rVolny text\r\n", "7"},
        {"a header without ] as the last line, no line end", head + "[ITEM_1", "6"},
        {"[ITEM_1=x: a key that opens a section", head + "[ITEM_1=x\r\n", "6"},
        {"a form feed before a header", head + "\f[ITEM_1]\r\n", "6"},
        {"a 70 000 byte line without =", head + std::string(70000, 'x') + "\r\n", "6"},
        {"a NUL in a comment", head + std::string(";a\0b\r\n", 6), "6"},
        {"a NUL in a header's tail", head + std::string("[ITEM_1] \0\r\n", 12), "6"},
        {"binary, a name's length past the end", binaryHeader() + "\xC8" + "abc", "109"},
        {"binary, an empty name then more",
         binaryHeader() + std::string("\x01\0", 2) + binaryItem("B", 1, {}), "111"},
        {"binary, the file ends inside the length field", binaryHeader() + binaryString("A") + "\x01\x05\x00",
         "109"},
        {"binary, a row's length past the end",
         binaryHeader() + binaryString("A") + "\x01" + lengthField(8) + "\xF0rr", "117"},
        {"binary, rows past a length of 0 with an item after",
         binaryHeader() + binaryItem("A", 1, {"r"}, 0) + binaryItem("B", 1, {}) + '\0', "117"},
        {"binary, an empty row before another", binaryHeader() + binaryItem("A", 1, {"", "r"}) + '\0', "119"},
        {"binary, two end marks", binaryHeader() + binaryItem("A", 1, {"r"}) + std::string("\0\0", 2), "122"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(libPath, c.bytes);
        LibItems read;
        const LibraryReport report = ReadLibraryReported(read, libPath);
        EXPECT_FALSE(LibraryWritable(report.read));
        EXPECT_EQ(std::to_string(report.read == LibraryRead::binaryCut ? report.offset : report.line),
                  c.where);
        const std::string first = read.empty() ? std::string("A") : read.front()->NAME;
        boxes();

        EXPECT_FALSE(saveItem("Nov\xE1", 2, {"r"}));
        EXPECT_EQ(plat::fs::readFile(libPath), c.bytes) << "save";
        EXPECT_FALSE(saveItem(first, 3, {"jiny"}));
        EXPECT_EQ(plat::fs::readFile(libPath), c.bytes) << "replace";
        if (!read.empty()) {
            deleteFirst();
            EXPECT_EQ(plat::fs::readFile(libPath), c.bytes) << "delete";
            // The library dialog says where the read stopped when it opens.
            const auto toldByDialogs = boxes();
            EXPECT_TRUE(std::any_of(toldByDialogs.begin(), toldByDialogs.end(), [&](const std::string& t) {
                return t.find(libPath) != std::string::npos &&
                       t.find(" " + c.where + " ") != std::string::npos;
            }));
        }
        boxes();

        put(otherPath, sourceLibrary);
        EXPECT_EQ(MergeLibraryFiles(otherPath, libPath), -3);
        EXPECT_EQ(plat::fs::readFile(libPath), c.bytes) << "merge into it";
        const auto toldByMerge = boxes();
        ASSERT_EQ(toldByMerge.size(), 1u);
        EXPECT_NE(toldByMerge[0].find(libPath), std::string::npos) << toldByMerge[0];
        EXPECT_NE(toldByMerge[0].find(" " + c.where + " "), std::string::npos) << toldByMerge[0];

        // Merged from, it gives what it read and says where it stopped.
        put(otherPath, sourceLibrary);
        EXPECT_EQ(MergeLibraryFiles(libPath, otherPath), 0);
        const auto toldFrom = boxes();
        ASSERT_EQ(toldFrom.size(), 1u);
        EXPECT_NE(toldFrom[0].find(libPath), std::string::npos) << toldFrom[0];
        EXPECT_NE(toldFrom[0].find(" " + c.where), std::string::npos) << toldFrom[0];
    }
}

// Files every byte of which the INI grammar accounts for, however odd their
// lines: after a save, a replace, a delete and a merge into it the items are
// what they were with the change, and every line no item is read from is
// still a line of the file.
TEST_F(DescLibraryReadEdges, AFileReadWholeKeepsEveryLineThatIsNoItems) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string items;                    // the items a read lists
        std::vector<std::string> kept;        // lines outside the items, kept whatever is changed
        std::vector<std::string> keptInFirst; // lines of the first item's section no read takes
    };
    const std::string header = "[ITEM_HEADER]\r\nITEM_NUM=2\r\n";
    const Case cases[] = {
        {"= first on a line and a line of only =",
         header + "=oddil\r\n[ITEM_0]\r\nNAME=A\r\n=x\r\n=\r\nTYPE=1\r\n[ITEM_1]\r\nNAME=B\r\nTYPE=2\r\n",
         "A:1;B:2;",
         {"=oddil"},
         {"=x", "="}},
        {"a key with blanks inside",
         header + "[ITEM_0]\r\nNAME=A\r\nTYPE=1\r\nmoje pozn\xE1mka=ano\r\n",
         "A:1;",
         {},
         {"moje pozn\xE1mka=ano"}},
        {"[] and [[ITEM_1] and [ITEM_1]]",
         header +
             "[ITEM_0]\r\nNAME=A\r\nTYPE=1\r\n[]\r\nk=v\r\n[[ITEM_1]\r\nNAME=B\r\n[ITEM_1]]\r\nNAME=C\r\n",
         "A:1;",
         {"[]", "k=v", "[[ITEM_1]", "NAME=B", "[ITEM_1]]", "NAME=C"},
         {}},
        {"a header with text after its ]",
         "[ITEM_HEADER] hlavi\xE8ka\r\nITEM_NUM=1\r\n[ITEM_0] ;prvni\r\nNAME=A\r\nTYPE=1\r\n",
         "A:1;",
         {"[ITEM_HEADER] hlavi\xE8ka"},
         {"[ITEM_0] ;prvni"}},
        {"a tab alone, a lone CR mid file, no final line end",
         header + "[ITEM_0]\r\n\t\r\nNAME=A\rTYPE=1\n;c\r\n[ITEM_1]\r\nNAME=B\r\nTYPE=2",
         "A:1;B:2;",
         {},
         {";c", "\t"}},
        {"a file ending in a lone CR", header + "[ITEM_0]\r\nNAME=A\r\nTYPE=1\r", "A:1;", {}, {}},
        {"keys in other cases",
         header + "[item_0]\r\nname=A\r\nType=3\r\ntextrow_num=1\r\nTextRow_0=r\r\n",
         "A:3|r;",
         {},
         {}},
        {"values with ; # \\ and lone quotes",
         header + "[ITEM_0]\r\nNAME=#A=\r\nTYPE=1\r\nTEXTROW_NUM=5\r\nTEXTROW_0=\"\r\nTEXTROW_1=\"\"\"\"\r\n"
                  "TEXTROW_2=\" x\"\r\nTEXTROW_3=a\\\r\nTEXTROW_4=;b #c\r\n",
         "#A=:1|\"|\"\"| x|a\\|;b #c;",
         {},
         {}},
        {"a 70 000 byte comment and user's key",
         header + ";" + std::string(70000, 'c') +
             "\r\n[ITEM_0]\r\nNAME=A\r\nTYPE=1\r\nmoje=" + std::string(70000, 'v') + "\r\n",
         "A:1;",
         {";" + std::string(70000, 'c')},
         {"moje=" + std::string(70000, 'v')}},
        {"a byte order mark alone", "\xEF\xBB\xBF", "", {}, {}},
        {"binary, a length far past the rows",
         binaryHeader() + binaryItem("A", 1, {"r"}, 0xFFFFFFFFu) + binaryItem("B", 2, {}) + '\0',
         "A:1|r;B:2;",
         {},
         {}},
        {"binary, no end mark", binaryHeader() + binaryItem("A", 1, {"r"}), "A:1|r;", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(libPath, c.bytes);
        LibItems read;
        ASSERT_TRUE(LibraryWritable(ReadLibrary(read, libPath)));
        ASSERT_EQ(describe(read), c.items);
        auto keeps = [&](const char* op, const std::string& items, bool firstStays = true) {
            const std::string after = plat::fs::readFile(libPath).value_or("");
            EXPECT_EQ(readDescribed(libPath), items) << op;
            for (const std::string& l : c.kept)
                EXPECT_TRUE(hasLine(after, l)) << op << " lost " << l.substr(0, 40);
            for (const std::string& l : c.keptInFirst)
                EXPECT_TRUE(!firstStays || hasLine(after, l)) << op << " lost " << l.substr(0, 40);
        };

        EXPECT_TRUE(saveItem("Nov\xE1", 2, {" r ", "\""}));
        keeps("save", c.items + "Nov\xE1:2| r |\";");

        if (!read.empty()) {
            const std::string first = read.front()->NAME;
            read.erase(read.begin());
            const std::string rest = describe(read);
            put(libPath, c.bytes);
            EXPECT_TRUE(saveItem(first, 5, {"jin\xFD"}));
            keeps("replace", first + ":5|jin\xFD;" + rest);

            put(libPath, c.bytes);
            EXPECT_TRUE(deleteFirst());
            keeps("delete", rest, false);
        }

        put(libPath, c.bytes);
        put(otherPath, sourceLibrary);
        EXPECT_EQ(MergeLibraryFiles(otherPath, libPath), 0);
        keeps("merge into it", c.items + "Zdroj:4;");
        boxes();

        // Merged from, it gives every item; only a section like an item's that is none is told.
        put(libPath, c.bytes);
        put(otherPath, sourceLibrary);
        EXPECT_EQ(MergeLibraryFiles(libPath, otherPath), 0);
        EXPECT_EQ(readDescribed(otherPath), "Zdroj:4;" + c.items) << "merge from it";
        const auto told = boxes();
        const bool hidesItem = std::string_view(c.name) == "[] and [[ITEM_1] and [ITEM_1]]";
        EXPECT_EQ(told.size(), hidesItem ? 1u : 0u) << (told.empty() ? "" : told[0]);
        if (hidesItem && !told.empty()) {
            EXPECT_NE(told[0].find("[ITEM_1]]"), std::string::npos) << told[0];
        }
    }
}

// A value drawn from pieces the INI reader treats specially is written so
// that a read gives it back equal, or refused for a reason that can be told
// from the value alone (a line break, a NUL byte, more than 259 bytes).
TEST_F(DescLibraryReadEdges, DrawnValuesReadBackEqualOrAreRefused) {
    static const char* pieces[] = {"\"", "'", " ",  "\t", ";",    "#",  "=",
                                   "[",  "]", "\\", "x",  "\xE8", "\r", "\n"};
    std::mt19937 rng(20261215);
    auto draw = [&] {
        std::string out;
        const int n = static_cast<int>(rng() % 7);
        for (int i = 0; i < n; ++i) {
            const unsigned p = rng() % 15;
            out += p == 14 ? std::string(1, '\0') : std::string(pieces[p]);
        }
        if (rng() % 40 == 0)
            out += std::string(250 + rng() % 20, 'y');
        return out;
    };
    int accepted = 0, refused = 0;
    for (int i = 0; i < 400; ++i) {
        LibItem item{static_cast<int>(rng() % 9), "N" + std::to_string(i) + draw(), {draw(), draw()}};
        if (rng() % 3 == 0)
            item.NAME = draw();
        auto bad = [](const std::string& v) {
            return v.find('\r') != std::string::npos || v.find('\n') != std::string::npos ||
                   v.find('\0') != std::string::npos || v.size() > 259;
        };
        const bool refusable = item.NAME.empty() || bad(item.NAME) || bad(item.rows[0]) || bad(item.rows[1]);
        put(libPath, sourceLibrary);
        LibItems list;
        ReadLibrary(list, libPath);
        list.push_back(std::make_unique<LibItem>(item));
        const std::string expected = describe(list);
        const bool written = WriteLibrary(list, libPath);
        SCOPED_TRACE(expected);
        EXPECT_EQ(written, !refusable);
        if (!written) {
            ++refused;
            EXPECT_EQ(plat::fs::readFile(libPath), sourceLibrary);
            EXPECT_FALSE(LibraryValueFaultText(list).empty());
            continue;
        }
        ++accepted;
        LibItems back;
        EXPECT_EQ(ReadLibrary(back, libPath), LibraryRead::whole);
        EXPECT_EQ(describe(back), expected);
    }
    EXPECT_GT(accepted, 50);
    EXPECT_GT(refused, 50);
}

// A library that is a FIFO or a folder is not read as a file: the read ends
// (a FIFO without a writer would hold it forever), the library is
// unreadable, and a save or a merge into it leaves it what it is.
TEST_F(DescLibraryReadEdges, AFifoOrAFolderIsUnreadableAndLeftAsItIs) {
    const std::filesystem::path native = plat::fs::resolve(libPath);
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
        std::filesystem::remove_all(native);
        ASSERT_EQ(fifo ? ::mkfifo(native.c_str(), 0644) : ::mkdir(native.c_str(), 0755), 0);
        std::promise<LibraryRead> done;
        auto result = done.get_future();
        std::thread reader([&] {
            LibItems items;
            done.set_value(ReadLibrary(items, libPath));
        });
        const bool hung = result.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
        if (hung) {
            ADD_FAILURE() << "the read waits for a writer";
            // Let it go: a writer that opens and closes gives it the end of the file.
            const int fd = ::open(native.c_str(), O_WRONLY);
            if (fd >= 0)
                ::close(fd);
        }
        reader.join();
        EXPECT_EQ(result.get(), LibraryRead::unreadable);
        if (hung)
            continue;
        EXPECT_FALSE(saveItem("Nov\xE1", 2, {"r"}));
        put(otherPath, sourceLibrary);
        boxes();
        if (fifo) {
            EXPECT_EQ(MergeLibraryFiles(otherPath, libPath), -3);
            struct stat st;
            EXPECT_TRUE(::stat(native.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
            // Told as a target that cannot be read, not as a save that failed.
            std::string unreadable = moduleText(122);
            unreadable.replace(unreadable.find("%s"), 2, libPath);
            EXPECT_EQ(boxes(), std::vector<std::string>{unreadable});
        } else {
            // A folder given to a merge names the folder of the library: its CC270.LIB is made in it.
            EXPECT_EQ(MergeLibraryFiles(otherPath, libPath), 0);
            EXPECT_TRUE(std::filesystem::is_directory(native));
        }
        boxes();
    }
    std::filesystem::remove_all(native);

    // A file is still opened as one where its path has letters beyond ASCII.
    const char* accented = "C:\\Jinde\\Knihovna \xE8\xED\xF8.LIB";
    put(accented, binaryHeader() + binaryItem("A", 1, {"r"}) + '\0');
    LibItems items;
    EXPECT_EQ(ReadLibrary(items, accented), LibraryRead::whole);
    EXPECT_EQ(describe(items), "A:1|r;");
}

} // namespace libraryReadEdgesTest
} // namespace
} // namespace ts2d270
