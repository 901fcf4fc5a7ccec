// Library saves against inputs outside the mutation and damage generators:
// headers in another case or with blanks, lone-CR line ends, a file ending in
// a header, duplicate items and sections, values that need quotes, very long
// lines, hand edits between a dialog's read and its OK, a save in place whose
// undo was itself cut short, and records of such saves that are stale or
// damaged. Expected bytes are written out by hand.

#include "modules/ts2d270/descriptions/desc_library.h"
#include "modules/ts2d270/descriptions/desc_library_dialog_testing.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/os/os.h"
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace ts2d270 {
namespace {
namespace libraryBreakTest {

namespace fs = std::filesystem;
using library_testing::CutSave;
using library_testing::Dialog;

using library_testing::libFolder;
using library_testing::libPath;

// The items a read of `path` gives, as "name:type|row|row; ".
std::string shown(const std::string& path) {
    return library_testing::show(library_testing::modelOf(path));
}

class DescLibraryBreak : public library_testing::LibraryFolderTest {
  protected:
    void fresh(const std::string& bytes) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_TRUE(plat::fs::writeNativeFileAtomic(native, bytes));
    }
    // The file's bytes set in place (its identity and links kept).
    void overwrite(const std::string& bytes) {
        std::ofstream(native, std::ios::binary | std::ios::in | std::ios::out) << bytes;
        fs::resize_file(native, bytes.size());
    }
};

std::string item(int n, const std::string& name, int type, std::vector<std::string> rows,
                 const std::string& nl = "\r\n") {
    std::string out = "[ITEM_" + std::to_string(n) + "]" + nl + "NAME=" + name + nl +
                      "TYPE=" + std::to_string(type) + nl + "TEXTROW_NUM=" + std::to_string(rows.size()) + nl;
    for (std::size_t j = 0; j < rows.size(); ++j)
        out += "TEXTROW_" + std::to_string(j) + "=" + rows[j] + nl;
    return out;
}

std::string header(int count, const std::string& nl = "\r\n") {
    return "[ITEM_HEADER]" + nl + "ITEM_NUM=" + std::to_string(count) + nl;
}

const std::string okno = item(0, "Okno", 1, {"o1"});
const std::string dvere = item(1, "Dvere", 2, {});
const std::string base = header(2) + okno + dvere;

// One change on a file of its own, perhaps edited by hand between the
// dialog's read and its OK: what the save says and the file's bytes then.
TEST_F(DescLibraryBreak, AChangeTouchesOnlyItsBytes) {
    struct Row {
        const char* what;
        std::string file;
        std::function<void(Dialog&)> change;
        std::optional<std::string> meanwhile; // the file as a hand edit left it before the OK
        LibrarySave expected;
        std::string after;
    };
    const std::string oddCase = "[item_header]\r\nitem_num = 2\r\n[ Item_0 ]\r\nname = Okno\r\ntype=1\r\n"
                                "textrow_num=1\r\ntextrow_0=o1\r\n" +
                                dvere;
    const std::string cr = header(1, "\r") + item(0, "A", 1, {}, "\r");
    const std::string longComment = ";" + std::string(70000, 'c') + "\r\n";
    const std::string longRow = item(0, "Dlouhy", 1, {std::string(300, 'r')});
    const std::string lf = header(2, "\n") + item(0, "Okno", 1, {"o1"}, "\n") + item(1, "Dvere", 2, {}, "\n");
    const std::vector<Row> rows = {
        {"headers and keys in another case and with blanks: a replace rewrites the body alone", oddCase,
         [](Dialog& d) { d.put("okno", 4, {"x"}); }, std::nullopt, LibrarySave::saved,
         "[item_header]\r\nitem_num = 2\r\n[ Item_0 ]\r\n" + item(0, "okno", 4, {"x"}).substr(10) + dvere},
        {"headers in another case: an added item raises the count line alone", oddCase,
         [](Dialog& d) { d.put("Novy", 0, {}); }, std::nullopt, LibrarySave::saved,
         "[item_header]\r\nITEM_NUM=3\r\n" + oddCase.substr(29) + item(2, "Novy", 0, {})},
        {"headers in another case: a delete cuts the section", oddCase, [](Dialog& d) { d.remove("Okno"); },
         std::nullopt, LibrarySave::saved, "[item_header]\r\nitem_num = 2\r\n" + dvere},
        {"lone CR line ends: the new lines take them", cr, [](Dialog& d) { d.put("B", 2, {"b"}); },
         std::nullopt, LibrarySave::saved,
         header(2, "\r") + item(0, "A", 1, {}, "\r") + item(1, "B", 2, {"b"}, "\r")},
        {"the last line a header without its line end", base + "[Poznamka]",
         [](Dialog& d) { d.put("B", 2, {}); }, std::nullopt, LibrarySave::saved,
         header(3) + okno + dvere + item(2, "B", 2, {}) + "[Poznamka]"},
        {"the last line an item's header without its line end: new items number past it", base + "[ITEM_5]",
         [](Dialog& d) { d.put("B", 2, {}); }, std::nullopt, LibrarySave::saved,
         header(7) + okno + dvere + item(6, "B", 2, {}) + "[ITEM_5]"},
        {"two items of one name: a replace rewrites the first alone",
         header(2) + item(0, "A", 1, {"a"}) + item(1, "A", 2, {"b"}), [](Dialog& d) { d.put("A", 5, {"n"}); },
         std::nullopt, LibrarySave::saved, header(2) + item(0, "A", 5, {"n"}) + item(1, "A", 2, {"b"})},
        {"two items of one name: a delete cuts both",
         header(2) + item(0, "A", 1, {"a"}) + item(1, "A", 2, {"b"}), [](Dialog& d) { d.remove("A"); },
         std::nullopt, LibrarySave::saved, header(2)},
        {"values that need quotes, a name like a key and like a header", header(0),
         [](Dialog& d) {
             d.put(" Okno ", 1, {"\"q\"", "'", "a=b", "\t"}).put("TEXTROW_0", 2, {"[ITEM_0]"});
         },
         std::nullopt, LibrarySave::saved,
         header(2) + item(0, "\" Okno \"", 1, {"\"\"q\"\"", "'", "a=b", "\"\t\""}) +
             item(1, "TEXTROW_0", 2, {"[ITEM_0]"})},
        {"a very long comment and a row longer than a read takes stay whole",
         longComment + header(1) + longRow, [](Dialog& d) { d.put("Novy", 1, {std::string(259, 'n')}); },
         std::nullopt, LibrarySave::saved,
         longComment + header(2) + longRow + item(1, "Novy", 1, {std::string(259, 'n')})},
        {"by hand: the file turned to LF line ends, then a replace", base,
         [](Dialog& d) { d.put("Dvere", 3, {"d"}); }, lf, LibrarySave::saved,
         header(2, "\n") + item(0, "Okno", 1, {"o1"}, "\n") + item(1, "Dvere", 3, {"d"}, "\n")},
        {"by hand: the item's section moved to the front and renumbered", base,
         [](Dialog& d) { d.put("Dvere", 3, {"d"}); }, header(2) + item(7, "Dvere", 2, {}) + okno,
         LibrarySave::saved, header(8) + item(7, "Dvere", 3, {"d"}) + okno},
        {"by hand: the last line's end taken off, then an item added", base,
         [](Dialog& d) { d.put("Novy", 0, {}); }, base.substr(0, base.size() - 2), LibrarySave::saved,
         header(3) + okno + item(2, "Novy", 0, {}) + dvere.substr(0, dvere.size() - 2)},
        {"by hand: an item of the name the dialog adds, in another case", base,
         [](Dialog& d) { d.put("Novy", 0, {}); }, base + item(2, "NOVY", 1, {}),
         LibrarySave::changedMeanwhile, base + item(2, "NOVY", 1, {})},
        {"by hand: a line no read accounts for", base, [](Dialog& d) { d.remove("Okno"); },
         base + "[ITEM_9\r\n", LibrarySave::notWhole, base + "[ITEM_9\r\n"},
        {"by hand: the header section gone, then an item added", base,
         [](Dialog& d) { d.put("Novy", 0, {}); }, okno + dvere, LibrarySave::saved,
         header(3) + okno + dvere + item(2, "Novy", 0, {})},
        {"line ends mixed inside the replaced section: the lines kept keep theirs",
         header(1) + "[ITEM_0]\nNAME=A\r\nTYPE=1\rTEXTROW_NUM=0\r\nX_KLIC=1\r\n; pozn\r",
         [](Dialog& d) { d.put("A", 2, {}); }, std::nullopt, LibrarySave::saved,
         header(1) + "[ITEM_0]\nNAME=A\nTYPE=2\nTEXTROW_NUM=0\nX_KLIC=1\r\n; pozn\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh(row.file);
        Dialog dialog;
        row.change(dialog);
        if (row.meanwhile) {
            ASSERT_TRUE(plat::fs::writeNativeFileAtomic(native, *row.meanwhile));
        }
        EXPECT_EQ(dialog.ok(), row.expected);
        EXPECT_EQ(plat::fs::readNativeFile(native), row.after);
    }
}

// Files no read accounts for byte by byte: the read names the first line
// (or byte) it could not read, and a save, a delete and a merge into it are
// refused with the file as it was.
TEST_F(DescLibraryBreak, AFileNotReadWholeIsNotWritten) {
    struct Row {
        const char* what;
        std::string file;
        LibraryRead read;
        std::size_t line;
    };
    const Row rows[] = {
        {"lone CR line ends, a header without its bracket on line 3",
         "[ITEM_HEADER]\rITEM_NUM=1\r[ITEM_0\rNAME=A\r", LibraryRead::damaged, 3},
        {"a byte order mark and LF, a line without \"=\" on line 4",
         "\xEF\xBB\xBF" + header(1, "\n") + "[ITEM_0]\nNAME\n", LibraryRead::damaged, 4},
        {"a NUL byte in a comment on line 7", header(2) + okno + std::string(";a\0b\r\n", 6) + dvere,
         LibraryRead::damaged, 8},
        {"a header that lost its \"[\"", base + "ITEM_2]\r\nNAME=X\r\n", LibraryRead::damaged, 12},
        {"the binary form cut inside its header", std::string("CC270\x01\x00\xFF\xFF", 9) + "abc",
         LibraryRead::binaryCut, 0},
        {"a save in place cut short, its record another user's: its end mark on line 12",
         CutSave{base, base + item(2, "Novy", 4, {})}.file(30), LibraryRead::damaged, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh(row.file);
        LibItems list;
        const LibraryReport report = ReadLibraryReported(list, libPath);
        EXPECT_EQ(report.read, row.read);
        EXPECT_EQ(report.line, row.line);
        EXPECT_EQ(Dialog().put("Novy", 1, {}).ok(), LibrarySave::notWhole);
        EXPECT_EQ(Dialog().remove("A").ok(), LibrarySave::notWhole);
        const fs::path src = folder / "zdroj";
        fs::create_directories(src);
        ASSERT_TRUE(plat::fs::writeNativeFileAtomic(src / "CC270.LIB", item(0, "Z", 1, {})));
        EXPECT_EQ(MergeLibraryFiles((std::string(libFolder) + "\\zdroj").c_str(), libPath), -3);
        EXPECT_EQ(plat::fs::readNativeFile(native), row.file);
    }
}

// A save in place of a hard-linked library cut short, then the undo of it
// at the next read cut short too (the old bytes written from the start up
// to some point, or whole but not yet cut to their length). The read after
// that must still find the old library through every name.
TEST_F(DescLibraryBreak, AnUndoCutShortIsUndoneAgain) {
    const std::string old = base;
    // Saves of a new item (longer, its count at byte 24) and of two changed
    // items (as long: "o1" at byte 81 become "xx", a type further on).
    const std::string added = header(3) + okno + dvere + item(2, "Novy", 4, {"n1"});
    const std::string row = header(2) + item(0, "Okno", 1, {"xx"}) + item(1, "Dvere", 3, {});
    ASSERT_EQ(old.substr(0, 24), added.substr(0, 24));
    ASSERT_NE(old[24], added[24]);
    ASSERT_EQ(old.size(), row.size());
    ASSERT_EQ(old.substr(86), row.substr(86).replace(row.find("TYPE=3") - 86 + 5, 1, "2"));
    ASSERT_EQ(old.substr(80, 4), "=o1\r");
    const std::size_t past = old.size() + 5; // the save cut past the old end
    struct Row {
        const char* what;
        std::string text;            // the save's new library
        std::size_t written, undone; // bytes of it written, bytes of the old one written back
    };
    const Row rows[] = {
        {"the mark written, no new byte yet", added, 0, 0},
        {"save cut past the old end, undo cut after the count", added, past, 30},
        {"undo wrote the old bytes whole, not yet cut to their length", added, past, old.size()},
        {"save cut inside the old bytes, undo cut before that", row, 86, 82},
        {"undo not begun: the save cut inside the old bytes", row, 86, 0},
        {"the new bytes whole, not yet cut to their length", row, row.size(), 0},
    };
    const fs::path link = folder / "druhe.lib";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fresh(old);
        fs::create_hard_link(native, link);
        const CutSave cut{old, r.text};
        const fs::path record = CutSave::recordOf(native);
        ASSERT_TRUE(plat::fs::writeNativeFileAtomic(record, cut.record()));
        overwrite(cut.file(r.written, r.undone));
        EXPECT_EQ(shown(std::string(libFolder) + "\\druhe.lib"), "Okno:1|o1; Dvere:2; ");
        EXPECT_EQ(plat::fs::readNativeFile(link), old);
        EXPECT_EQ(plat::fs::readNativeFile(native), old);
        EXPECT_FALSE(fs::exists(record));
    }
}

// Whether a lock on the file is waited for (/proc/locks lists the waiter
// with "->").
bool lockAwaited(const fs::path& lockFile) {
    struct stat st;
    if (::stat(lockFile.c_str(), &st) != 0)
        return false;
    std::ifstream in("/proc/locks");
    const std::string ino = ":" + std::to_string(st.st_ino) + " ";
    for (std::string line; std::getline(in, line);)
        if (line.find("->") != std::string::npos && line.find(ino) != std::string::npos)
            return true;
    return false;
}

// A read through the other name that waits for a writer in place, the
// writer then killed half way (its lock goes with it): the read must give
// the old library, not the bytes the writer left.
TEST_F(DescLibraryBreak, AReadWaitingForAKilledWriterGetsTheOldLibrary) {
    const std::string text = header(3) + okno + dvere + item(2, "Novy", 4, {"n1"});
    fresh(base);
    const fs::path link = folder / "druhe.lib";
    fs::create_hard_link(native, link);
    struct stat st;
    ASSERT_EQ(::stat(native.c_str(), &st), 0);
    // A writer holding the library's lock: a byte of the file itself, at 1 GiB.
    const int fd = ::open(native.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    plat::os::FileLock writer;
    ASSERT_TRUE(writer.lock(fd, plat::os::FileLock::Kind::exclusive, off_t(1) << 30, 1));
    LibraryRead read = LibraryRead::unreadable;
    std::string items;
    std::thread reader([&] {
        LibItems list;
        read = ReadLibrary(list, std::string(libFolder) + "\\druhe.lib");
        for (const auto& i : list)
            items += i->NAME + ";";
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!lockAwaited(native) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(lockAwaited(native));
    // What the writer did before it was killed: its record, the new bytes past the old end.
    const CutSave cut{base, text};
    EXPECT_TRUE(plat::fs::writeNativeFileAtomic(CutSave::recordOf(native), cut.record()));
    overwrite(cut.file(base.size() + 5));
    writer.release();
    ::close(fd);
    reader.join();
    EXPECT_EQ(read, LibraryRead::whole);
    EXPECT_EQ(items, "Okno;Dvere;");
    EXPECT_EQ(plat::fs::readNativeFile(link), base);
}

// Records that do not belong to the file as it stands, or that are
// damaged: the file is left as it is and the record goes.
TEST_F(DescLibraryBreak, ARecordStaleOrDamagedLeavesTheFile) {
    const std::string text = base + item(2, "Novy", 4, {"n1"});
    const CutSave other{"[X]\r\n", "[Y]\r\nA=1\r\n"};
    const CutSave ofThis{base, text};
    struct Row {
        const char* what;
        std::string record;
    };
    const Row rows[] = {
        {"shorter than its head", "00000000000000000"},
        {"the mark's place past the file's end", "00000000000000099999" + ofThis.mark + base},
        {"the mark's place with a sign", "-0000000000000000001" + ofThis.mark + base},
        {"of another file that had the identity", other.record()},
        {"the mark's place at the start, no old library", "00000000000000000000" + ofThis.mark},
        {"the file's own save, another mark", CutSave{base, text, std::string(16, 'x')}.record()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh(text);
        fs::create_hard_link(native, folder / "druhe.lib");
        const fs::path record = CutSave::recordOf(native);
        ASSERT_TRUE(plat::fs::writeNativeFileAtomic(record, row.record));
        EXPECT_EQ(shown(libPath), "Okno:1|o1; Dvere:2; Novy:4|n1; ");
        EXPECT_EQ(plat::fs::readNativeFile(native), text);
        EXPECT_FALSE(fs::exists(record));
        // A save after it goes through.
        EXPECT_EQ(Dialog().remove("Novy").ok(), LibrarySave::saved);
        EXPECT_EQ(plat::fs::readNativeFile(native), base);
    }
}

// A save killed after its write in place was whole but before its record
// went; the file then edited by another tool in place (its last line end
// taken off, which leaves the file as a write cut short at that byte would
// leave its bytes, or a comment added). The record does not undo the edit:
// the file does not end with its mark.
TEST_F(DescLibraryBreak, AStaleRecordDoesNotUndoALaterEdit) {
    const std::string text = base + item(2, "Novy", 4, {});
    for (const std::string& edited : {text.substr(0, text.size() - 2), text + "; pozn\r\n"}) {
        fresh(base);
        fs::create_hard_link(native, folder / "druhe.lib");
        ASSERT_TRUE(plat::fs::writeNativeFileAtomic(CutSave::recordOf(native), CutSave{base, text}.record()));
        overwrite(edited);
        EXPECT_EQ(shown(libPath), "Okno:1|o1; Dvere:2; Novy:4; ");
        EXPECT_EQ(plat::fs::readNativeFile(native), edited);
        EXPECT_FALSE(fs::exists(CutSave::recordOf(native)));
    }
}

// A symbolic link to one name of a hard-linked library: a save through it
// writes the file itself, every name reads it, the link stays a link.
TEST_F(DescLibraryBreak, ASymlinkToAHardLinkedLibrary) {
    fresh(base);
    fs::create_hard_link(native, folder / "druhe.lib");
    fs::create_symlink(native, folder / "odkaz.lib");
    const std::string viaLink = std::string(libFolder) + "\\odkaz.lib";
    ASSERT_EQ(Dialog(viaLink).put("Novy", 4, {"n1"}).ok(), LibrarySave::saved);
    const std::string expected = header(3) + okno + dvere + item(2, "Novy", 4, {"n1"});
    EXPECT_EQ(plat::fs::readNativeFile(native), expected);
    EXPECT_EQ(plat::fs::readNativeFile(folder / "druhe.lib"), expected);
    EXPECT_TRUE(fs::is_symlink(folder / "odkaz.lib"));
    EXPECT_EQ(fs::hard_link_count(native), 2u);
    ASSERT_EQ(Dialog(std::string(libFolder) + "\\druhe.lib").remove("Okno").ok(), LibrarySave::saved);
    EXPECT_EQ(shown(viaLink), "Dvere:2; Novy:4|n1; ");
}

} // namespace libraryBreakTest
} // namespace
} // namespace ts2d270
