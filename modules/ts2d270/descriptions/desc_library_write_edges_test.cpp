// A library save against what can happen to the file between a dialog's read
// and its OK: another session's change in another letter case, a merge, the
// file removed, emptied or replaced by a link, links of every kind, other
// processes saving at once and a writer killed half way.

#include "modules/ts2d270/descriptions/desc_library.h"
#include "modules/ts2d270/descriptions/desc_library_dialog_testing.h"
#include "modules/ts2d270/descriptions/desc_library_read.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iostream>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ts2d270 {
namespace {
namespace libraryWriteEdgesTest {

namespace fs = std::filesystem;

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

class DescLibraryWriteEdges : public LibraryFolderTest {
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
TEST_F(DescLibraryWriteEdges, OneChangeAgainstTheFileAsItStands) {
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
    const std::vector<Row> rows = {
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
TEST_F(DescLibraryWriteEdges, AHardLinkStaysInStep) {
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
TEST_F(DescLibraryWriteEdges, ASaveInPlaceCutShortIsUndoneAtTheNextRead) {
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
TEST_F(DescLibraryWriteEdges, AFolderThatTakesNoNewFileIsNamed) {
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
TEST_F(DescLibraryWriteEdges, ProcessesSavingAtOnceLoseNothing) {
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
class DescLibraryKilledWriter : public DescLibraryWriteEdges, public ::testing::WithParamInterface<bool> {};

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

} // namespace libraryWriteEdgesTest
} // namespace
} // namespace ts2d270
