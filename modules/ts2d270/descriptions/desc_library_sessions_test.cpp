// Two sessions on one library, each a library dialog that reads the file when
// it opens and writes on OK, and the file around a save: a link, a file that is
// not the user's to write, the copies beside it. The sessions' steps (open,
// change, OK) are interleaved in every order over libraries and changes that a
// seeded generator makes; the outcome is judged against a model of the list.

#include "modules/ts2d270/descriptions/desc_library.h"
#include "modules/ts2d270/descriptions/desc_library_dialog_testing.h"
#include "modules/ts2d270/descriptions/desc_library_dlg.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ts2d270 {
namespace {
namespace librarySessionsTest {

using namespace library_testing;
// Other files of a unity batch name a library path of their own: these win.
using library_testing::libFolder;
using library_testing::libPath;

std::string folded(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// What a session does: stores rows under a name (found ignoring case, as the
// save dialog looks) or deletes every item of a name.
struct Change {
    bool remove = false;
    std::string name;
    int type = 0;
    std::vector<std::string> rows;
};

// The model of a change made to a list.
void apply(Model& list, const Change& c) {
    if (c.remove) {
        std::erase_if(list, [&](const Entry& e) { return e.name == c.name; });
        return;
    }
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const Entry& e) { return folded(e.name) == folded(c.name); });
    if (at == list.end())
        list.push_back(Entry{c.name, c.type, c.rows});
    else
        *at = Entry{c.name, c.type, c.rows};
}

// Names drawn from a few stems, a number and a spelling (as typed, upper or
// lower case), so that sessions often meet on one name in another case.
class Generator {
  public:
    explicit Generator(std::uint32_t seed) : random_(seed) {}
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::string name() {
        static const char* stems[] = {"Okno", "Dvere", "Potrubi", "Kabel"};
        std::string n = stems[below(4)];
        if (below(2))
            n += " " + std::to_string(below(3));
        if (below(4) == 0)
            for (char& c : n)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return n;
    }
    std::vector<std::string> rows() {
        std::vector<std::string> out(static_cast<std::size_t>(below(3)));
        for (auto& r : out)
            r = "r" + std::to_string(below(1000));
        return out;
    }
    Model library() {
        Model out;
        for (int n = 1 + below(6); n > 0; --n)
            out.push_back(Entry{name(), below(9), rows()});
        return out;
    }
    // A delete of a name the library holds, or a save under a name of it or a new one.
    Change change(const Model& library) {
        Change c;
        if (!library.empty() && below(3) == 0) {
            c.remove = true;
            c.name = library[static_cast<std::size_t>(below(static_cast<int>(library.size())))].name;
            return c;
        }
        c.name = !library.empty() && below(2)
                     ? library[static_cast<std::size_t>(below(static_cast<int>(library.size())))].name
                     : name();
        c.type = below(9);
        c.rows = rows();
        c.rows.push_back("s" + std::to_string(below(100000))); // never the rows it had
        return c;
    }

  private:
    std::mt19937 random_;
};

class DescLibrarySessions : public LibraryFolderTest {
  protected:
    // The texts of the boxes shown since the last call, less the question
    // before a replace (answered with its default, OK).
    std::vector<std::string> told() {
        std::vector<std::string> out;
        for (const auto& r : plat::readMessageBoxRecords()) {
            const std::string text = plat::text::utf8ToCp1250(r.text);
            if (r.buttons.find("CANCEL") == std::string::npos &&
                r.buttons.find("Cancel") == std::string::npos)
                out.push_back(text);
        }
        std::filesystem::remove(plat::messageBoxLogPath());
        return out;
    }
};

// One session: a library dialog made without a modal loop, so that another
// session's steps can come between its own.
class Session {
  public:
    explicit Session(Change change) : change_(std::move(change)) {}
    ~Session() {
        AFX_MANAGE_STATE(&moduleState());
        if (save_.m_hWnd)
            save_.DestroyWindow();
        if (library_.m_hWnd)
            library_.DestroyWindow();
    }
    void open() {
        AFX_MANAGE_STATE(&moduleState());
        if (change_.remove) {
            std::fill(std::begin(library_.filters), std::end(library_.filters), 1);
            ASSERT_TRUE(library_.Create(DlgLibrary::IDD));
        } else {
            save_.type = change_.type;
            save_.rows = change_.rows;
            ASSERT_TRUE(save_.Create(DlgLibSave::IDD));
        }
    }
    // The change made in the dialog; a delete of a name the dialog does not
    // list is no change (nothing to select).
    void edit() {
        AFX_MANAGE_STATE(&moduleState());
        if (!change_.remove) {
            save_.SetDlgItemText(DlgLibSave::idName, change_.name.c_str());
            return;
        }
        for (int i = 0; i < library_.names.GetCount(); ++i) {
            plat::CString text;
            library_.names.GetText(i, text);
            if (text == change_.name) {
                library_.names.SetCurSel(i);
                library_.OnCommand(MAKEWPARAM(DlgLibrary::idDelete, BN_CLICKED), 0);
                edited_ = true;
                return;
            }
        }
    }
    void ok() {
        AFX_MANAGE_STATE(&moduleState());
        if (change_.remove)
            library_.OnOK();
        else
            save_.OnOK();
    }
    // Whether the session changes the list (a delete needs its name listed).
    bool changes() const { return !change_.remove || edited_; }
    const Change& change() const { return change_; }

  private:
    Change change_;
    bool edited_ = false;
    DlgLibrary library_{nullptr};
    DlgLibSave save_{nullptr};
};

// Every order of two sessions' three steps, each session's in its own order:
// the bits of a mask of 6 with 3 set say which steps are the first session's.
std::vector<std::vector<int>> interleavings() {
    std::vector<std::vector<int>> out;
    for (int mask = 0; mask < 64; ++mask) {
        if (__builtin_popcount(mask) != 3)
            continue;
        std::vector<int> order;
        for (int bit = 0; bit < 6; ++bit)
            order.push_back((mask >> bit) & 1 ? 0 : 1);
        out.push_back(order);
    }
    return out;
}

// Two sessions interleaved at every point of read (open), dialog (the change)
// and write (OK). Invariant: the library ends as the changes of the sessions
// that were not told give it, applied in the order of their OKs to the
// library they started from; a session is told only when it ended second and
// the other's change met its own (the same name, ignoring case) between its
// read and its write, and a session told is in no box-less silence.
TEST_F(DescLibrarySessions, TwoSessionsLoseNoChangeOrTheLaterIsTold) {
    const auto orders = interleavings();
    ASSERT_EQ(orders.size(), 20u);
    int runs = 0, failed = 0, refused = 0;
    std::string firstFailure;
    for (std::uint32_t seed = 1; seed <= 15; ++seed) {
        Generator gen(seed);
        const Model start = gen.library();
        const Change changes[2] = {gen.change(start), gen.change(start)};
        for (const auto& order : orders) {
            ASSERT_TRUE(plat::fs::writeFileAtomic(libPath, iniOf(start)));
            told();
            Session sessions[2] = {Session(changes[0]), Session(changes[1])};
            int step[2] = {0, 0};
            int openedAt[2] = {0, 0}, okAt[2] = {0, 0};
            std::vector<std::string> boxes[2];
            for (std::size_t t = 0; t < order.size(); ++t) {
                const int s = order[t];
                switch (step[s]++) {
                case 0:
                    openedAt[s] = static_cast<int>(t);
                    sessions[s].open();
                    break;
                case 1:
                    sessions[s].edit();
                    break;
                default:
                    okAt[s] = static_cast<int>(t);
                    sessions[s].ok();
                    boxes[s] = told();
                    break;
                }
            }
            ++runs;
            refused += !boxes[0].empty() || !boxes[1].empty();
            const int first = okAt[0] < okAt[1] ? 0 : 1, second = 1 - first;
            Model expected = start;
            std::string fault;
            if (!boxes[first].empty())
                fault = "the first OK was refused: " + boxes[first].front();
            if (sessions[first].changes())
                apply(expected, sessions[first].change());
            // The later one may be refused only when the first's write came
            // between its read and its write and touched its name.
            const bool met = openedAt[second] < okAt[first] && sessions[first].changes() &&
                             folded(sessions[first].change().name) == folded(sessions[second].change().name);
            if (!boxes[second].empty() && !met)
                fault = "refused without a change that met it: " + boxes[second].front();
            if (boxes[second].empty() && sessions[second].changes())
                apply(expected, sessions[second].change());
            const Model now = modelOf(libPath);
            if (fault.empty() && now != expected)
                fault = "the library is " + show(now) + "\n  expected     " + show(expected);
            if (!fault.empty()) {
                ++failed;
                if (firstFailure.empty()) {
                    firstFailure = "seed " + std::to_string(seed) + ", order";
                    for (int s : order)
                        firstFailure += " " + std::to_string(s);
                    firstFailure += ": " + fault;
                }
            }
        }
    }
    std::cout << "two sessions: " << runs << " runs, " << refused << " with the later told, " << failed
              << " with a change lost or refused wrongly\n";
    EXPECT_EQ(failed, 0) << firstFailure;
}

// Saves at once from several threads (each with its own open of the lock,
// as another process has): each adds an item of its own name, so none may
// be refused and none lost.
TEST_F(DescLibrarySessions, SavesAtOnceLoseNothing) {
    ASSERT_TRUE(plat::fs::writeFileAtomic(libPath, iniOf({Entry{"Zaklad", 1, {"a"}}})));
    constexpr int writers = 4, each = 15;
    std::vector<std::thread> threads;
    std::vector<int> refused(writers, 0);
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < each; ++i) {
                LibItems items;
                LibrarySnapshot snapshot;
                ReadLibraryForChange(items, libPath, snapshot);
                const std::string name = "W" + std::to_string(w) + "_" + std::to_string(i);
                LibraryChange put{LibraryChange::Kind::put, name, 2, {"x"}, {}};
                items.push_back(std::make_unique<LibItem>(LibItem{2, name, {"x"}}));
                refused[w] += SaveLibraryChanges(items, {put}, snapshot, libPath) != LibrarySave::saved;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(refused, std::vector<int>(writers, 0));
    const Model now = modelOf(libPath);
    EXPECT_EQ(now.size(), 1u + writers * each);
    for (int w = 0; w < writers; ++w)
        for (int i = 0; i < each; ++i) {
            const std::string name = "W" + std::to_string(w) + "_" + std::to_string(i);
            EXPECT_TRUE(std::any_of(now.begin(), now.end(), [&](const Entry& e) { return e.name == name; }))
                << name << " lost";
        }
}

struct stat statOf(const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st;
}

std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Cases of two sessions and of the file around a save. Each row sets the
// scene, runs its sessions' steps and judges the library and what was told.
TEST_F(DescLibrarySessions, SessionsAndTheFileAroundASave) {
    const std::filesystem::path native = plat::fs::resolve(libPath);
    const std::filesystem::path folder = native.parent_path();
    const Model start = {Entry{"Okno", 1, {"o1"}}, Entry{"Dvere", 2, {"d1"}}, Entry{"Kabel", 3, {"k1"}}};
    const Change saveNovy{false, "Novy", 4, {"n1"}}, saveJiny{false, "Jiny", 5, {"j1"}},
        deleteOkno{true, "Okno", 0, {}}, replaceOkno{false, "Okno", 6, {"o2"}},
        replaceOknoToo{false, "OKNO", 7, {"o3"}};
    const bool root = ::geteuid() == 0;
    // Another user's id: a file chown'ed to it is not ours (only root can give it away).
    constexpr uid_t stranger = 4242;
    struct Row {
        const char* what;
        std::function<void()> scene;               // after the start library is written
        std::vector<std::pair<int, Change>> steps; // session, change: open all, then edit, then OK in order
        std::function<std::string(const std::vector<std::string>& told)> judge; // empty: as expected
        bool needsRoot = false;
    };
    auto library = [&]() { return show(modelOf(libPath)); };
    auto expectLibrary = [&](Model m) {
        return [&, m](const std::vector<std::string>& boxes) -> std::string {
            if (!boxes.empty())
                return "told: " + boxes.front();
            const std::string now = library();
            return now == show(m) ? "" : "library " + now + " not " + show(m);
        };
    };
    auto expectToldUnchanged = [&](std::string before) {
        return [&, before](const std::vector<std::string>& boxes) -> std::string {
            if (boxes.size() != 1)
                return "told " + std::to_string(boxes.size()) + " times";
            const auto now = plat::fs::readFile(libPath);
            return now == before ? "" : "the file changed";
        };
    };
    Model plusBoth = start, minusOknoPlusNovy = start, oknoReplaced = start, plusNovy = start;
    plusBoth.push_back(Entry{"Novy", 4, {"n1"}});
    plusBoth.push_back(Entry{"Jiny", 5, {"j1"}});
    minusOknoPlusNovy.erase(minusOknoPlusNovy.begin());
    minusOknoPlusNovy.push_back(Entry{"Novy", 4, {"n1"}});
    oknoReplaced[0] = Entry{"Okno", 6, {"o2"}};
    plusNovy.push_back(Entry{"Novy", 4, {"n1"}});
    std::string strayBefore;
    const std::vector<Row> rows = {
        // Two sessions: both open before either writes.
        {"save + save of two names", {}, {{0, saveNovy}, {1, saveJiny}}, expectLibrary(plusBoth)},
        {"delete + save: the delete written first",
         {},
         {{0, deleteOkno}, {1, saveNovy}},
         expectLibrary(minusOknoPlusNovy)},
        {"save + delete: the save written first",
         {},
         {{0, saveNovy}, {1, deleteOkno}},
         expectLibrary(minusOknoPlusNovy)},
        {"save + save of one new name: the later told",
         {},
         {{0, saveNovy}, {1, Change{false, "NOVY", 1, {"x"}}}},
         [&](const std::vector<std::string>& boxes) -> std::string {
             if (boxes.size() != 1)
                 return "told " + std::to_string(boxes.size()) + " times";
             return library() == show(plusNovy) ? "" : "library " + library();
         }},
        {"replace + replace of one item: the later told",
         {},
         {{0, replaceOkno}, {1, replaceOknoToo}},
         [&](const std::vector<std::string>& boxes) -> std::string {
             if (boxes.size() != 1)
                 return "told " + std::to_string(boxes.size()) + " times";
             return library() == show(oknoReplaced) ? "" : "library " + library();
         }},
        {"delete + replace of one item: the later told",
         {},
         {{0, deleteOkno}, {1, replaceOkno}},
         [&](const std::vector<std::string>& boxes) -> std::string {
             Model m = start;
             m.erase(m.begin());
             if (boxes.size() != 1)
                 return "told " + std::to_string(boxes.size()) + " times";
             return library() == show(m) ? "" : "library " + library();
         }},
        // The file around a save.
        {"a link is written through to its file",
         [&] {
             std::filesystem::create_directories(folder / "real");
             std::filesystem::rename(native, folder / "real" / "knihovna.lib");
             std::filesystem::create_symlink("real/knihovna.lib", native);
         },
         {{0, saveNovy}},
         [&](const std::vector<std::string>& boxes) -> std::string {
             if (!boxes.empty())
                 return "told: " + boxes.front();
             if (!std::filesystem::is_symlink(native))
                 return "the link was replaced by a file";
             return library() == show(plusNovy) ? "" : "library " + library();
         }},
        {"another user's 0644 library is refused",
         [&] {
             ASSERT_EQ(::chown(native.c_str(), stranger, stranger), 0);
             ASSERT_EQ(::chmod(native.c_str(), 0644), 0);
             strayBefore = plat::fs::readFile(libPath).value_or("");
         },
         {{0, saveNovy}},
         [&](const std::vector<std::string>& boxes) -> std::string {
             const std::string r = expectToldUnchanged(strayBefore)(boxes);
             return !r.empty() ? r : statOf(native).st_uid == stranger ? "" : "the owner changed";
         },
         true},
        {"another user's library the group may write is saved and stays his",
         [&] {
             ASSERT_EQ(::chown(native.c_str(), stranger, ::getegid()), 0);
             ASSERT_EQ(::chmod(native.c_str(), 0664), 0);
         },
         {{0, saveNovy}},
         [&](const std::vector<std::string>& boxes) -> std::string {
             if (!boxes.empty())
                 return "told: " + boxes.front();
             const struct stat st = statOf(native);
             if (st.st_uid != stranger || st.st_gid != ::getegid() || (st.st_mode & 07777) != 0664)
                 return "owner or mode changed";
             return library() == show(plusNovy) ? "" : "library " + library();
         },
         true},
        {"a read-only library is refused",
         [&] {
             ASSERT_EQ(::chmod(native.c_str(), 0444), 0);
             strayBefore = plat::fs::readFile(libPath).value_or("");
         },
         {{0, saveNovy}},
         [&](const std::vector<std::string>& boxes) { return expectToldUnchanged(strayBefore)(boxes); }},
        {"the user's copies beside the library stay; a killed save's temporary goes",
         [&] {
             for (const char* name : {"CC270.LIB.~2024", "cc270.lib.~7", ".CC270.LIB.tmp-abandoned"})
                 ASSERT_TRUE(
                     plat::fs::writeNativeFileAtomic(folder / name, "[ITEM_HEADER]\r\nITEM_NUM=0\r\n"));
         },
         {{0, saveNovy}},
         [&](const std::vector<std::string>& boxes) -> std::string {
             if (!boxes.empty())
                 return "told: " + boxes.front();
             const auto names = folderNames(folder);
             const std::vector<std::string> expected = {"CC270.LIB", "CC270.LIB.~2024", "cc270.lib.~7"};
             if (names != expected) {
                 std::string got;
                 for (const auto& n : names)
                     got += n + " ";
                 return "the folder holds " + got;
             }
             return library() == show(plusNovy) ? "" : "library " + library();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsRoot && !root) {
            std::cout << "skipped (needs root to give a file to another user): " << row.what << "\n";
            continue;
        }
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(plat::fs::writeFileAtomic(libPath, iniOf(start)));
        if (row.scene)
            row.scene();
        told();
        std::vector<std::unique_ptr<Session>> sessions;
        for (const auto& [s, change] : row.steps)
            sessions.push_back(std::make_unique<Session>(change));
        for (auto& s : sessions)
            s->open();
        for (auto& s : sessions)
            s->edit();
        for (auto& s : sessions)
            s->ok();
        EXPECT_EQ(row.judge(told()), "");
    }
}

} // namespace librarySessionsTest
} // namespace
} // namespace ts2d270
