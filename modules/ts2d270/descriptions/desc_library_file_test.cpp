// The library's file around a save (desc_library_file.cpp), in two parts.
//
// A library save against what can happen to the file between a dialog's read
// and its OK: another session's change in another letter case, a merge, the
// file removed, emptied or replaced by a link, links of every kind, other
// processes saving at once and a writer killed half way.
//
// Library saves against inputs outside the mutation and damage generators:
// headers in another case or with blanks, lone-CR line ends, a file ending in
// a header, duplicate items and sections, values that need quotes, very long
// lines, hand edits between a dialog's read and its OK, a save in place whose
// undo was itself cut short, and records of such saves that are stale or
// damaged. Expected bytes are written out by hand.

#include "modules/ts2d270/descriptions/desc_library.h"
#include "modules/ts2d270/descriptions/desc_library_dialog_testing.h"
#include "modules/ts2d270/descriptions/desc_library_read.h"
#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/os/os.h"
#include "platform/runtime/runtime.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ts2d270 {
namespace {
namespace libraryFileTest {

namespace fs = std::filesystem;

// Changes to the file between a dialog's read and its OK, links, processes saving at once.
namespace againstTheFile {

using namespace library_testing;
// Other files of a unity batch name a library path of their own: these win.
using library_testing::libFolder;
using library_testing::libPath;

const char* nameOf(LibrarySave s) {
    switch (s) {
    case LibrarySave::saved:
        return "saved";
    case LibrarySave::changedMeanwhile:
        return "changedMeanwhile";
    case LibrarySave::notWhole:
        return "notWhole";
    case LibrarySave::failed:
        return "failed";
    case LibrarySave::removedMeanwhile:
        return "removedMeanwhile";
    case LibrarySave::folderRefused:
        return "folderRefused";
    case LibrarySave::unreadable:
        return "unreadable";
    }
    return "?";
}

std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> strays(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".tmp-") != std::string::npos)
            out.push_back(e.path().filename().string());
    return out;
}

class DescLibrarySaveAgainstTheFile : public LibraryFolderTest {
  protected:
    void fresh(const Model& start) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_TRUE(plat::fs::writeFileAtomic(libPath, iniOf(start)));
        fs::remove(plat::messageBoxLogPath());
    }
};

const Model start = {Entry{"Okno", 1, {"o1"}}, Entry{"Dvere", 2, {"d1"}}, Entry{"Kabel", 3, {"k1"}}};

Model with(Model m, const std::function<void(Model&)>& edit) {
    edit(m);
    return m;
}

// A dialog opened on the start library, something done to the file before
// its OK, then the OK. Judged: what the save says, the items the file then
// holds (read through the path), and a check of the file's form.
TEST_F(DescLibrarySaveAgainstTheFile, OneChangeAgainstTheFileAsItStands) {
    struct Row {
        const char* what;
        std::function<Dialog()> open;                   // the dialog and its change, before the scene
        std::function<void(const fs::path&)> meanwhile; // between the read and the OK
        LibrarySave expected;
        std::optional<Model> library;                 // none: the file is not to be read as a library
        std::function<std::string()> check = nullptr; // the file around the save; empty when fine
    };
    auto sourceLibrary = [&](const Model& m) {
        const fs::path src = folder / "zdroj";
        fs::create_directories(src);
        ASSERT_TRUE(plat::fs::writeNativeFileAtomic(src / "CC270.LIB", iniOf(m)));
    };
    const std::string sourcePath = std::string(libFolder) + "\\zdroj";
    // What another user's program may leave: other line ends, a byte order mark, a full library.
    auto lf = [](std::string text) {
        std::erase(text, '\r');
        return text;
    };
    const Model plusJiny = with(start, [](Model& m) { m.push_back(Entry{"Jiny", 5, {"j"}}); });
    Model full;
    for (std::size_t i = 0; i < libraryItemLimit; ++i)
        full.push_back(Entry{"Polozka" + std::to_string(i), 1, {"r"}});
    const std::string cut = iniOf(start).substr(0, iniOf(start).find("NAME=Kabel") + 7);
    const std::vector<Row> rows = {
        {"another saved the library with LF line ends: the add goes in",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); },
         [&](const fs::path& n) { ASSERT_TRUE(plat::fs::writeNativeFileAtomic(n, lf(iniOf(plusJiny)))); },
         LibrarySave::saved,
         with(plusJiny,
              [](Model& m) {
                  m.push_back(Entry{"Novy", 4, {"n1"}});
              })},
        {"another saved the library with a UTF-8 byte order mark: the add goes in",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); },
         [&](const fs::path& n) {
             ASSERT_TRUE(plat::fs::writeNativeFileAtomic(n, "\xEF\xBB\xBF" + iniOf(plusJiny)));
         },
         LibrarySave::saved,
         with(plusJiny,
              [](Model& m) {
                  m.push_back(Entry{"Novy", 4, {"n1"}});
              })},
        {"another made the library read-only: the add is refused, the library as it was",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); },
         [](const fs::path& n) { ASSERT_EQ(::chmod(n.c_str(), 0444), 0); }, LibrarySave::failed, start},
        {"another filled the library to its limit: the add is refused, every item kept",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); },
         [&](const fs::path& n) { ASSERT_TRUE(plat::fs::writeNativeFileAtomic(n, iniOf(full))); },
         LibrarySave::failed, full},
        // A cut at a line's end reads as an edit that ends there: saved, the cut item's lines kept.
        {"another's program left the library cut in an item: the add goes in, the cut lines stay",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); },
         [&](const fs::path& n) { ASSERT_TRUE(plat::fs::writeNativeFileAtomic(n, cut)); }, LibrarySave::saved,
         std::nullopt,
         [&] {
             const std::string now = plat::fs::readNativeFile(native).value_or("");
             return now.find("[ITEM_2]\r\nNAME=Ka") != std::string::npos &&
                            now.find("NAME=Novy\r\nTYPE=4\r\nTEXTROW_NUM=1\r\nTEXTROW_0=n1\r\n") !=
                                std::string::npos &&
                            now.find("NAME=Okno") != std::string::npos &&
                            now.find("NAME=Dvere") != std::string::npos
                        ? std::string()
                        : "the file holds " + now;
         }},
        {"another renamed the item to another case and replaced it: the delete of the old spelling is told",
         [] { return std::move(Dialog().remove("Okno")); },
         [](const fs::path&) { ASSERT_EQ(Dialog().put("OKNO", 7, {"o3"}).ok(), LibrarySave::saved); },
         LibrarySave::changedMeanwhile,
         with(start,
              [](Model& m) {
                  m[0] = Entry{"OKNO", 7, {"o3"}};
              })},
        {"another only changed the case of the name: the delete of the old spelling is told",
         [] { return std::move(Dialog().remove("Okno")); },
         [](const fs::path&) { ASSERT_EQ(Dialog().put("OKNO", 1, {"o1"}).ok(), LibrarySave::saved); },
         LibrarySave::changedMeanwhile, with(start, [](Model& m) { m[0].name = "OKNO"; })},
        {"another changed the case of the name: a replace in the old spelling is told",
         [] { return std::move(Dialog().put("okno", 5, {"x"})); },
         [](const fs::path&) { ASSERT_EQ(Dialog().put("OKNO", 1, {"o1"}).ok(), LibrarySave::saved); },
         LibrarySave::changedMeanwhile, with(start, [](Model& m) { m[0].name = "OKNO"; })},
        {"a delete of two names while another deleted one and a third added it back: told",
         [] { return std::move(Dialog().remove("Okno").remove("Dvere")); },
         [](const fs::path&) {
             ASSERT_EQ(Dialog().remove("Okno").ok(), LibrarySave::saved);
             ASSERT_EQ(Dialog().put("Okno", 4, {"nove"}).ok(), LibrarySave::saved);
         },
         LibrarySave::changedMeanwhile,
         with(start,
              [](Model& m) {
                  m.erase(m.begin());
                  m.push_back(Entry{"Okno", 4, {"nove"}});
              })},
        {"a delete of two names while another deleted one of them: both gone",
         [] { return std::move(Dialog().remove("Okno").remove("Dvere")); },
         [](const fs::path&) { ASSERT_EQ(Dialog().remove("Okno").ok(), LibrarySave::saved); },
         LibrarySave::saved, Model{Entry{"Kabel", 3, {"k1"}}}},
        {"a merge between the read and the OK: the merged items and the new one",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); },
         [&](const fs::path&) {
             sourceLibrary({Entry{"Zdroj", 8, {"z"}}, Entry{"OKNO", 0, {"ignored"}}});
             ASSERT_EQ(MergeLibraryFiles(sourcePath.c_str(), libFolder), 0);
         },
         LibrarySave::saved,
         with(start,
              [](Model& m) {
                  m.push_back(Entry{"Zdroj", 8, {"z"}});
                  m.push_back(Entry{"Novy", 4, {"n1"}});
              })},
        {"a merge brought the name the dialog adds: told",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); },
         [&](const fs::path&) {
             sourceLibrary({Entry{"NOVY", 8, {"z"}}});
             ASSERT_EQ(MergeLibraryFiles(sourcePath.c_str(), libFolder), 0);
         },
         LibrarySave::changedMeanwhile,
         with(start,
              [](Model& m) {
                  m.push_back(Entry{"NOVY", 8, {"z"}});
              })},
        {"a merge into a library a dialog then deletes from",
         [] { return std::move(Dialog().remove("Kabel")); },
         [&](const fs::path&) {
             sourceLibrary({Entry{"Zdroj", 8, {"z"}}, Entry{"Kabel", 0, {"ignored"}}});
             ASSERT_EQ(MergeLibraryFiles(sourcePath.c_str(), libFolder), 0);
         },
         LibrarySave::saved, Model{start[0], start[1], Entry{"Zdroj", 8, {"z"}}}},
        {"the library removed: a replace is told and no file is made",
         [] { return std::move(Dialog().put("Okno", 5, {"x"})); }, [](const fs::path& n) { fs::remove(n); },
         LibrarySave::removedMeanwhile, std::nullopt,
         [&] { return fs::exists(native) ? std::string("a library was made") : std::string(); }},
        {"the library removed: an add is told and makes no library of the one item",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); }, [](const fs::path& n) { fs::remove(n); },
         LibrarySave::removedMeanwhile, std::nullopt,
         [&] { return fs::exists(native) ? std::string("a library was made") : std::string(); }},
        {"the library removed: a delete is told and makes no empty library",
         [] { return std::move(Dialog().remove("Okno")); }, [](const fs::path& n) { fs::remove(n); },
         LibrarySave::removedMeanwhile, std::nullopt,
         [&] { return fs::exists(native) ? std::string("a library was made") : std::string(); }},
        {"the library removed and another made a new one meanwhile: the add goes into it",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); },
         [](const fs::path& n) {
             fs::remove(n);
             ASSERT_EQ(Dialog().put("Jiny", 5, {"j"}).ok(), LibrarySave::saved);
         },
         LibrarySave::saved, Model{Entry{"Jiny", 5, {"j"}}, Entry{"Novy", 4, {"n1"}}}},
        {"the library emptied to 0 bytes: an add gives the one item",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); },
         [](const fs::path& n) { ASSERT_TRUE(plat::fs::writeNativeFileAtomic(n, "")); }, LibrarySave::saved,
         Model{Entry{"Novy", 4, {"n1"}}}},
        {"the library replaced by a link to another library: written through, the link stays",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); },
         [&](const fs::path& n) {
             ASSERT_TRUE(
                 plat::fs::writeNativeFileAtomic(folder / "jina.lib", iniOf({Entry{"Jiny", 5, {"j"}}})));
             fs::remove(n);
             fs::create_symlink("jina.lib", n);
         },
         LibrarySave::saved, Model{Entry{"Jiny", 5, {"j"}}, Entry{"Novy", 4, {"n1"}}},
         [&] {
             return fs::is_symlink(native) && fs::is_regular_file(fs::symlink_status(folder / "jina.lib"))
                        ? std::string()
                        : std::string("the link or its file was replaced");
         }},
        {"a chain of relative links: the last file written, both links stay",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); },
         [&](const fs::path& n) {
             fs::create_directories(folder / "a" / "b");
             fs::rename(n, folder / "a" / "b" / "real.lib");
             fs::create_symlink("b/real.lib", folder / "a" / "hop");
             fs::create_symlink("a/hop", n);
         },
         LibrarySave::saved,
         with(start,
              [](Model& m) {
                  m.push_back(Entry{"Novy", 4, {"n1"}});
              }),
         [&] {
             return fs::is_symlink(native) && fs::is_symlink(folder / "a" / "hop") &&
                            !fs::is_symlink(folder / "a" / "b" / "real.lib") &&
                            strays(folder / "a" / "b").empty()
                        ? std::string()
                        : std::string("a link was replaced or a temporary stayed");
         }},
        {"a dangling link: refused, the link stays and names nothing",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); },
         [&](const fs::path& n) {
             fs::remove(n);
             fs::create_symlink("nikde/zadna.lib", n);
         },
         LibrarySave::failed, std::nullopt,
         [&] {
             return fs::is_symlink(native) && !fs::exists(native) && strays(folder).empty()
                        ? std::string()
                        : std::string("the dangling link was written");
         }},
        {"the library's folder renamed while the dialog is open: told the library is gone, nothing made",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); },
         [&](const fs::path&) { fs::rename(folder, folder.parent_path() / "Presunuta"); },
         LibrarySave::removedMeanwhile, std::nullopt,
         [&] {
             const bool made = fs::exists(folder);
             fs::remove_all(folder);
             fs::rename(folder.parent_path() / "Presunuta", folder);
             return made ? std::string("a folder or library was made at the old path") : std::string();
         }},
        {"a link to a folder: refused as unreadable, the folder as it was",
         [] { return std::move(Dialog().put("Novy", 4, {"n1"})); },
         [&](const fs::path& n) {
             fs::create_directories(folder / "slozka");
             fs::remove(n);
             fs::create_symlink("slozka", n);
         },
         LibrarySave::unreadable, std::nullopt,
         [&] {
             return fs::is_symlink(native) && fs::is_empty(folder / "slozka") && strays(folder).empty()
                        ? std::string()
                        : std::string("the folder was written into");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh(start);
        Dialog dialog = row.open();
        row.meanwhile(native);
        const LibrarySave saved = dialog.ok();
        EXPECT_STREQ(nameOf(saved), nameOf(row.expected));
        if (row.library) {
            EXPECT_EQ(show(modelOf(libPath)), show(*row.library));
        }
        if (row.check) {
            EXPECT_EQ(row.check(), "");
        }
        EXPECT_EQ(strays(folder), std::vector<std::string>{});
    }
}

// A second name of the library (a hard link) is kept in step: the save
// writes the file itself, and leaves nothing beside it.
TEST_F(DescLibrarySaveAgainstTheFile, AHardLinkStaysInStep) {
    fresh(start);
    fs::create_hard_link(native, folder / "druhe.lib");
    ASSERT_EQ(Dialog().put("Novy", 4, {"n1"}).ok(), LibrarySave::saved);
    EXPECT_EQ(show(modelOf(std::string(libFolder) + "\\druhe.lib")), show(modelOf(libPath)));
    EXPECT_EQ(show(modelOf(libPath)), show(with(start, [](Model& m) {
                  m.push_back(Entry{"Novy", 4, {"n1"}});
              })));
    EXPECT_EQ(fs::hard_link_count(native), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// A save in place of a hard-linked library cut short, as a killed writer
// leaves it: the file's record (the old library and the end mark, found by
// the file's identity) and the file with the mark at its end and the new
// bytes up to some point. The next read through either name puts the old
// library back; a file that holds the new library whole (the mark cut off)
// keeps it; one changed since by other means is left alone. The record goes
// in each case.
TEST_F(DescLibrarySaveAgainstTheFile, ASaveInPlaceCutShortIsUndoneAtTheNextRead) {
    const fs::path link = folder / "druhe.lib";
    const std::string old = iniOf(start);
    const Model added = with(start, [](Model& m) { m.push_back(Entry{"Novy", 4, {"n1"}}); });
    const CutSave cut{old, iniOf(added)};
    struct Row {
        const char* what;
        std::string file;  // as the killed writer left it
        std::string reads; // what both names read then
        bool throughLink;
    };
    const std::string other = iniOf({Entry{"Jiny", 1, {}}});
    const Row rows[] = {
        {"torn early", cut.file(20), show(start), false},
        {"torn late, through the link", cut.file(old.size() - 3), show(start), true},
        {"written past the old end", cut.file(old.size() + 5), show(start), true},
        {"written whole, the mark cut off", cut.text, show(added), false},
        {"changed since by other means", other, "Jiny:1; ", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fresh(start);
        fs::create_hard_link(native, link);
        const fs::path record = CutSave::recordOf(native);
        ASSERT_TRUE(plat::fs::writeNativeFileAtomic(record, cut.record()));
        std::ofstream(native, std::ios::binary | std::ios::in | std::ios::out) << row.file;
        fs::resize_file(native, row.file.size());
        const Model read = modelOf(row.throughLink ? std::string(libFolder) + "\\druhe.lib" : libPath);
        EXPECT_EQ(show(read), row.reads);
        EXPECT_EQ(plat::fs::readNativeFile(link), plat::fs::readNativeFile(native));
        EXPECT_FALSE(fs::exists(record));
    }
}

// A library in a folder that takes no new file (the user may write the
// library, not the folder): a save, which writes a new file and renames it
// over the library, is refused with a message that names the folder, and
// nothing is made; a library of several names is saved in place all the
// same. Run as a user without the folder's rights: as root (who writes any
// folder) a process of another user id, else the folder made read-only.
TEST_F(DescLibrarySaveAgainstTheFile, AFolderThatTakesNoNewFileIsNamed) {
    constexpr uid_t stranger = 4242;
    const bool asRoot = ::geteuid() == 0;
    char base[] = "/tmp/vx-library-folder-XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    const fs::path shared = fs::path(base) / "Knihovna", own = fs::path(base) / "root";
    const std::string library = (shared / "CC270.LIB").string();
    struct Row {
        const char* what;
        bool library, linked;
        LibrarySave expected;
        std::string after; // the library's items then ("-": no file)
        // The folder shared as /tmp is (all may write, sticky), the library
        // root's and writable by all: the folder takes a new file but lets
        // no other user's file be replaced.
        bool sticky = false;
    };
    const Row rows[] = {
        {"the library there: refused, the folder named", true, false, LibrarySave::folderRefused,
         show(start)},
        {"no library there: refused, none made", false, false, LibrarySave::folderRefused, "-"},
        {"a library of two names: saved in place", true, true, LibrarySave::saved,
         show(with(start,
                   [](Model& m) {
                       m.push_back(Entry{"Novy", 4, {"n1"}});
                   }))},
        {"a sticky folder all may write, the library root's and writable by all: saved in place", true, false,
         LibrarySave::saved,
         show(with(start,
                   [](Model& m) {
                       m.push_back(Entry{"Novy", 4, {"n1"}});
                   })),
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(shared);
        fs::remove_all(own);
        ASSERT_EQ(::chmod(base, 0755), 0);
        ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
        if (row.library) {
            ASSERT_TRUE(plat::fs::writeNativeFileAtomic(library, iniOf(start)));
            ASSERT_EQ(::chmod(library.c_str(), 0644), 0);
            if (row.linked)
                fs::create_hard_link(library, shared / "druhe.lib");
        }
        const auto before = folderNames(shared);
        // The save of a new item, in a process of its own.
        const auto save = [&]() -> int {
            ::setenv("VORNEX_ROOT", own.c_str(), 1);
            return static_cast<int>(Dialog(library).put("Novy", 4, {"n1"}).ok());
        };
        if (row.sticky) {
            if (!asRoot) {
                std::cout << "skipped (needs root to save as another user): " << row.what << "\n";
                continue;
            }
            ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
            ASSERT_EQ(::chmod(library.c_str(), 0666), 0);
            ASSERT_EQ(::chown(own.c_str(), stranger, stranger), 0);
        } else if (asRoot) {
            ASSERT_EQ(::chown(own.c_str(), stranger, stranger), 0);
            if (row.library) {
                ASSERT_EQ(::chown(library.c_str(), stranger, stranger), 0);
            }
        } else {
            ASSERT_EQ(::chmod(shared.c_str(), 0555), 0);
        }
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (asRoot &&
                (::setgroups(0, nullptr) != 0 || ::setgid(stranger) != 0 || ::setuid(stranger) != 0))
                ::_exit(120);
            ::_exit(save());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::chmod(shared.c_str(), 0755);
        ASSERT_TRUE(WIFEXITED(status));
        const auto saved = static_cast<LibrarySave>(WEXITSTATUS(status));
        EXPECT_STREQ(nameOf(saved), nameOf(row.expected));
        if (saved == LibrarySave::folderRefused) {
            EXPECT_NE(LibrarySaveText(saved, library).find(shared.string() + " "), std::string::npos)
                << LibrarySaveText(saved, library);
        }
        EXPECT_EQ(row.library ? show(modelOf(library)) : std::string("-"), row.after);
        if (!row.linked) {
            EXPECT_EQ(folderNames(shared), before);
        } else {
            EXPECT_EQ(plat::fs::readNativeFile(shared / "druhe.lib"), plat::fs::readNativeFile(library));
        }
    }
    fs::remove_all(base);
}

// Processes, not threads: each child adds items of its own names through a
// read and a save of its own, all at once. None may be refused or lost.
TEST_F(DescLibrarySaveAgainstTheFile, ProcessesSavingAtOnceLoseNothing) {
    fresh({Entry{"Zaklad", 1, {"a"}}});
    constexpr int children = 3, each = 12;
    std::vector<pid_t> pids;
    for (int c = 0; c < children; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int refused = 0;
            for (int i = 0; i < each; ++i) {
                const std::string name = "P" + std::to_string(c) + "_" + std::to_string(i);
                refused += Dialog().put(name, 2, {"x"}).ok() != LibrarySave::saved;
            }
            ::_exit(refused);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child's save was refused";
    }
    const Model now = modelOf(libPath);
    EXPECT_EQ(now.size(), 1u + children * each);
    for (int c = 0; c < children; ++c)
        for (int i = 0; i < each; ++i) {
            const std::string name = "P" + std::to_string(c) + "_" + std::to_string(i);
            EXPECT_TRUE(std::any_of(now.begin(), now.end(), [&](const Entry& e) { return e.name == name; }))
                << name << " lost";
        }
    EXPECT_EQ(strays(folder), std::vector<std::string>{});
}

// A writer killed at seeded points of its save: the file is then, at its
// next read, the old library or the new one byte for byte, and the next save
// works and leaves nothing behind. Once with the library of one name (a
// rename replaces it), once with a hard link to it (written in place after a
// kept copy of the old library, which the next read puts back): the link
// reads what the name reads.
class DescLibraryKilledWriter : public DescLibrarySaveAgainstTheFile,
                                public ::testing::WithParamInterface<bool> {};

TEST_P(DescLibraryKilledWriter, LeavesOldOrNew) {
    const bool linked = GetParam();
    const fs::path link = folder / "druhe.lib";
    Model big;
    for (int i = 0; i < 40; ++i)
        big.push_back(Entry{"Polozka " + std::to_string(i), i % 9,
                            std::vector<std::string>(8, std::string(200, static_cast<char>('a' + i % 26)))});
    std::mt19937 random(20261215);
    int old = 0, replaced = 0, other = 0;
    for (int round = 0; round < 20; ++round) {
        fresh(big);
        if (linked)
            fs::create_hard_link(native, link);
        const std::optional<std::string> before = plat::fs::readNativeFile(native);
        ASSERT_TRUE(before);
        LibItems list;
        ReadLibrary(list, libPath);
        list.push_back(std::make_unique<LibItem>(LibItem{4, "Novy", {"n1"}}));
        // The child tells when its save begins; the kill comes a seeded while after.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            const char go = 1;
            [[maybe_unused]] const auto sent = ::write(ready[1], &go, 1);
            ::_exit(WriteLibrary(list, libPath) ? 0 : 1);
        }
        ::close(ready[1]);
        char go = 0;
        ASSERT_EQ(::read(ready[0], &go, 1), 1);
        ::close(ready[0]);
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 300000)(random));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const Model read = modelOf(libPath);
        const auto now = plat::fs::readNativeFile(native);
        if (linked) {
            EXPECT_EQ(plat::fs::readNativeFile(link), now) << "round " << round;
        }
        if (now == before)
            ++old;
        else if (now && read.size() == big.size() + 1 && read.back() == Entry{"Novy", 4, {"n1"}})
            ++replaced;
        else
            ++other;
        ASSERT_EQ(Dialog().put("Potom", 1, {"p"}).ok(), LibrarySave::saved) << "round " << round;
        EXPECT_EQ(strays(folder), std::vector<std::string>{}) << "round " << round;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), linked ? 2 : 1)
            << "round " << round;
        EXPECT_EQ(modelOf(libPath).back().name, "Potom");
        if (linked) {
            EXPECT_EQ(plat::fs::readNativeFile(link), plat::fs::readNativeFile(native)) << "round " << round;
        }
    }
    std::cout << "killed writers: " << old << " left the old library, " << replaced << " the new, " << other
              << " something else\n";
    EXPECT_EQ(other, 0);
}

INSTANTIATE_TEST_SUITE_P(OneNameAndAHardLink, DescLibraryKilledWriter, ::testing::Bool());

} // namespace againstTheFile

// Saves judged by their bytes, hand edits, cut-short saves and their records.
namespace byTheBytes {

using library_testing::CutSave;
using library_testing::Dialog;

using library_testing::libFolder;
using library_testing::libPath;

// The items a read of `path` gives, as "name:type|row|row; ".
std::string shown(const std::string& path) {
    return library_testing::show(library_testing::modelOf(path));
}

class DescLibrarySaveByTheBytes : public library_testing::LibraryFolderTest {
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
TEST_F(DescLibrarySaveByTheBytes, AChangeTouchesOnlyItsBytes) {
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
TEST_F(DescLibrarySaveByTheBytes, AFileNotReadWholeIsNotWritten) {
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
TEST_F(DescLibrarySaveByTheBytes, AnUndoCutShortIsUndoneAgain) {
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
TEST_F(DescLibrarySaveByTheBytes, AReadWaitingForAKilledWriterGetsTheOldLibrary) {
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
TEST_F(DescLibrarySaveByTheBytes, ARecordStaleOrDamagedLeavesTheFile) {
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
TEST_F(DescLibrarySaveByTheBytes, AStaleRecordDoesNotUndoALaterEdit) {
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
TEST_F(DescLibrarySaveByTheBytes, ASymlinkToAHardLinkedLibrary) {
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

} // namespace byTheBytes
} // namespace libraryFileTest
} // namespace
} // namespace ts2d270
