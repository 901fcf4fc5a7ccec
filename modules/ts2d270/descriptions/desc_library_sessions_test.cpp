// Two sessions on one library, each a library dialog that reads the file when
// it opens and writes on OK, and the file around a save: a link, a file that is
// not the user's to write, the copies beside it. The sessions' steps (open,
// change, OK) are interleaved in every order over libraries and changes that a
// seeded generator makes; the outcome is judged against a model of the list.
// Then sessions of several users at once: processes, each with a runtime root
// of its own, held at the steps of their reads and saves and let go in seeded
// orders.

#include "modules/ts2d270/descriptions/desc_library.h"
#include "modules/ts2d270/descriptions/desc_library_dialog_testing.h"
#include "modules/ts2d270/descriptions/desc_library_dlg.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <poll.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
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
        {"a killed save's temporary goes when a dialog opens, though nothing is saved",
         [&] {
             ASSERT_TRUE(plat::fs::writeNativeFileAtomic(folder / ".CC270.LIB.tmp-abandoned",
                                                         "[ITEM_HEADER]\r\nITEM_NUM=0\r\n"));
         },
         {{0, Change{true, "Nikde", 0, {}}}},
         [&](const std::vector<std::string>& boxes) -> std::string {
             if (!boxes.empty())
                 return "told: " + boxes.front();
             std::string names;
             for (const auto& n : folderNames(folder))
                 names += n + " ";
             return names == "CC270.LIB " ? "" : "the folder holds " + names;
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

// What one user's session does on the shared library: a save of an item
// (a new name, or a name the library holds: a replace), a delete in the
// library dialog, or a merge of a library of its own into it.
struct UserChange {
    enum class Kind { put, remove, merge } kind = Kind::put;
    std::string name;
    int type = 0;
    std::vector<std::string> rows;
    Model source; // merge: the library merged
};

// The model of a change saved: a put replaces the first item of its name
// (case ignored) or adds one; a delete takes every item of exactly its name;
// a merge adds each source item whose name (case ignored) is not there yet.
// The names a change added or replaced go to `touched` (folded).
void applyUserChange(Model& list, const UserChange& c, std::set<std::string>* touched = nullptr) {
    auto note = [&](const std::string& name) {
        if (touched)
            touched->insert(folded(name));
    };
    switch (c.kind) {
    case UserChange::Kind::put:
        librarySessionsTest::apply(list, Change{false, c.name, c.type, c.rows});
        note(c.name);
        return;
    case UserChange::Kind::remove:
        librarySessionsTest::apply(list, Change{true, c.name, 0, {}});
        note(c.name);
        return;
    case UserChange::Kind::merge:
        for (const Entry& e : c.source)
            if (std::none_of(list.begin(), list.end(),
                             [&](const Entry& t) { return folded(t.name) == folded(e.name); })) {
                list.push_back(e);
                note(e.name);
            }
        return;
    }
}

// The changes of `sessions` users on a library, drawn from a seed: most of
// them meet other changes only by chance (names of their own), some on one
// item of the library or one name merged in.
std::vector<UserChange> userChanges(std::mt19937& random, const Model& library, int sessions) {
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto someItem = [&]() {
        return library[static_cast<std::size_t>(below(static_cast<int>(library.size())))].name;
    };
    std::vector<UserChange> out;
    for (int s = 0; s < sessions; ++s) {
        UserChange c;
        const std::string own = "U" + std::to_string(s);
        const int kind = below(20);
        if (kind < 7) {
            c.name = below(6) ? "Nova " + own : "Spolecna";
        } else if (kind < 11) {
            c.name = someItem();
            if (below(3) == 0)
                for (char& ch : c.name)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        } else if (kind < 15) {
            c.kind = UserChange::Kind::remove;
            c.name = someItem();
        } else {
            c.kind = UserChange::Kind::merge;
            c.source = {Entry{"Zdroj " + own, below(9), {"z" + own}},
                        Entry{below(2) ? someItem() : "Spolecna", below(9), {"m" + own}}};
            c.name = c.source.front().name;
        }
        c.type = below(9);
        c.rows = {"r" + own, "t" + std::to_string(below(1000))};
        out.push_back(std::move(c));
    }
    return out;
}

const char* const stepNames[] = {"beforeLock", "afterLock", "afterRead", "beforeReplace"};

// One user's session: a process of its own (forked) with a runtime root of
// its own, held at every library step until the test lets it go. It reports
// each step as one byte ('a' + the step) and its end as 'z' and '0' + how it
// ended (0 saved, 1 told, 2 no change: a delete of a name its dialog did not
// list).
struct UserSession {
    pid_t pid = -1;
    int report = -1, go = -1;
    UserChange change;
    int result = -1;                // 0 saved, 1 told, 2 no change; -1 not ended
    int at = -1;                    // the step it is held at, -1 when running
    std::vector<int> reached;       // its steps in order, as the test let them go
    std::vector<std::size_t> letGo; // the test's order number of each
};

int runUserSession(const UserChange& change, const std::filesystem::path& root, const std::string& library,
                   const std::string& source, int report, int go) {
    ::setenv("VORNEX_ROOT", root.c_str(), 1);
    setLibraryStepHook([&](LibraryStep step) {
        const char c = static_cast<char>('a' + static_cast<int>(step));
        char g = 0;
        if (::write(report, &c, 1) != 1 || ::read(go, &g, 1) != 1)
            ::_exit(90);
    });
    int told = 1;
    switch (change.kind) {
    case UserChange::Kind::put:
        told = Dialog(library).put(change.name, change.type, change.rows).ok() != LibrarySave::saved;
        break;
    case UserChange::Kind::remove: {
        // A name the dialog does not list cannot be chosen: the user makes no change.
        Dialog dialog(library);
        told = dialog.lists(change.name) ? dialog.remove(change.name).ok() != LibrarySave::saved : 2;
        break;
    }
    case UserChange::Kind::merge:
        told = MergeLibraryFiles(source.c_str(), library.c_str()) != 0;
        break;
    }
    const char end[2] = {'z', static_cast<char>('0' + told)};
    return ::write(report, end, 2) == 2 ? 0 : 91;
}

// Users of one shared library, each with a runtime root of their own (their
// locks and records private to them), save, delete, replace and merge at
// once: three to five processes held at each step of their reads and saves
// (before the lock, with it held, after the read under it, before the
// replace) and let go one at a time in a seeded order; a session let go
// before its lock is not waited for, so several may wait for the lock
// together. Invariant: the library ends as the changes saved give it, applied
// to the library the sessions started from in the order of their replaces;
// a session not saved was told, and only where a change saved after its read
// and before its save touched its name. A seeded sample in a test run,
// VX_FAULT_MATRIX=all many more (VX_FAULT_SEED another sample).
TEST_F(DescLibrarySessions, UsersOfOneSharedLibraryLoseNoChangeUntold) {
    const char* matrix = std::getenv("VX_FAULT_MATRIX");
    const bool whole = matrix && std::string(matrix) == "all";
    const char* seedText = std::getenv("VX_FAULT_SEED");
    std::mt19937 random(seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261216u);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const int rounds = whole ? 400 : 12;
    const std::filesystem::path shared = root.path() / "shared";
    const std::string library = (shared / "CC270.LIB").string();
    int sessionsRun = 0, told = 0, lost = 0, faults = 0;
    std::string firstFault;
    for (int round = 0; round < rounds; ++round) {
        std::filesystem::remove_all(shared);
        std::filesystem::create_directories(shared);
        Model start;
        for (const char* name : {"Okno", "Dvere", "Kabel", "Potrubi"})
            start.push_back(Entry{name, below(9), {"s" + std::to_string(below(100))}});
        ASSERT_TRUE(plat::fs::writeNativeFileAtomic(library, iniOf(start)));
        const int count = 3 + below(3);
        std::vector<UserSession> sessions(static_cast<std::size_t>(count));
        const std::vector<UserChange> changes = userChanges(random, start, count);
        for (int s = 0; s < count; ++s) {
            UserSession& session = sessions[static_cast<std::size_t>(s)];
            session.change = changes[static_cast<std::size_t>(s)];
            const std::filesystem::path userRoot = root.path() / ("user" + std::to_string(s));
            std::filesystem::remove_all(userRoot);
            ASSERT_TRUE(plat::createPrivateDirectories(userRoot));
            const std::filesystem::path source = shared / ("zdroj" + std::to_string(s));
            std::filesystem::create_directories(source);
            ASSERT_TRUE(plat::fs::writeNativeFileAtomic(source / "CC270.LIB", iniOf(session.change.source)));
            int report[2], go[2];
            ASSERT_EQ(::pipe(report), 0);
            ASSERT_EQ(::pipe(go), 0);
            session.pid = ::fork();
            ASSERT_GE(session.pid, 0);
            if (session.pid == 0) {
                ::close(report[0]);
                ::close(go[1]);
                ::_exit(runUserSession(session.change, userRoot, library, (source / "CC270.LIB").string(),
                                       report[1], go[0]));
            }
            ::close(report[1]);
            ::close(go[0]);
            session.report = report[0];
            session.go = go[1];
        }
        // Reads what a session reports; false when it ended without a word.
        auto take = [&](UserSession& session) {
            char c = 0;
            if (::read(session.report, &c, 1) != 1)
                return false;
            if (c == 'z') {
                char r = 0;
                if (::read(session.report, &r, 1) != 1)
                    return false;
                session.result = r - '0';
            } else {
                session.at = c - 'a';
            }
            return true;
        };
        // Waits for a report of any of `from`.
        auto awaitAny = [&](const std::vector<UserSession*>& from) {
            std::vector<pollfd> fds;
            for (UserSession* s : from)
                fds.push_back(pollfd{s->report, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), static_cast<int>(vxtest::hangLimitMs)) <= 0)
                return false;
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents && !take(*from[i]))
                    return false;
            return true;
        };
        std::vector<std::string> events;
        std::vector<std::size_t> replaced; // the sessions in the order of their replaces
        std::set<UserSession*> waiting;    // started or let go before the lock, not heard from since
        for (UserSession& s : sessions)
            waiting.insert(&s);
        bool hung = false;
        for (;;) {
            std::vector<UserSession*> held;
            for (UserSession& s : sessions)
                if (s.at >= 0)
                    held.push_back(&s);
            if (held.empty()) {
                std::vector<UserSession*> running(waiting.begin(), waiting.end());
                if (running.empty())
                    break;
                if (!awaitAny(running)) {
                    hung = true;
                    break;
                }
                std::erase_if(waiting, [](UserSession* s) { return s->at >= 0 || s->result >= 0; });
                continue;
            }
            UserSession& next = *held[static_cast<std::size_t>(below(static_cast<int>(held.size())))];
            const int step = std::exchange(next.at, -1);
            const std::size_t index = static_cast<std::size_t>(&next - sessions.data());
            next.reached.push_back(step);
            next.letGo.push_back(events.size());
            events.push_back(std::to_string(index) + ":" + stepNames[step]);
            if (step == static_cast<int>(LibraryStep::beforeReplace))
                replaced.push_back(index);
            const char g = 1;
            ASSERT_EQ(::write(next.go, &g, 1), 1);
            if (step == static_cast<int>(LibraryStep::beforeLock)) {
                waiting.insert(&next);
            } else if (!awaitAny({&next})) {
                hung = true;
                break;
            }
        }
        std::string fault;
        if (hung)
            fault = "a session hung or ended without a word";
        for (UserSession& s : sessions) {
            if (hung)
                ::kill(s.pid, SIGKILL);
            int status = 0;
            ::waitpid(s.pid, &status, 0);
            ::close(s.report);
            ::close(s.go);
            if (fault.empty() && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
                fault = "a session ended with " + std::to_string(status);
        }
        // The model: the changes saved, in the order of their replaces.
        Model expected = start;
        std::vector<std::set<std::string>> touched(sessions.size());
        std::vector<std::size_t> replacedAt(sessions.size(), events.size());
        for (std::size_t k = 0; k < replaced.size(); ++k) {
            const std::size_t s = replaced[k];
            replacedAt[s] =
                sessions[s].letGo[std::find(sessions[s].reached.begin(), sessions[s].reached.end(),
                                            static_cast<int>(LibraryStep::beforeReplace)) -
                                  sessions[s].reached.begin()];
            if (sessions[s].result == 0)
                applyUserChange(expected, sessions[s].change, &touched[s]);
        }
        for (std::size_t s = 0; s < sessions.size() && fault.empty(); ++s) {
            const UserSession& session = sessions[s];
            sessionsRun += 1;
            if (session.result != 1)
                continue;
            told += 1;
            // Told: only a put or a delete, whose name another's change saved between its
            // read (when the dialog opened) and its read again under the lock (on OK).
            const auto& r = session.reached;
            const std::size_t read = session.letGo[std::find(r.begin(), r.end(), 1) - r.begin()];
            const std::size_t again =
                session.letGo[std::find(r.rbegin(), r.rend(), 1).base() - 1 - r.begin()];
            bool met = false;
            for (std::size_t t = 0; t < sessions.size(); ++t)
                met = met || (t != s && sessions[t].result == 0 && replacedAt[t] > read &&
                              replacedAt[t] < again && touched[t].contains(folded(session.change.name)));
            if (session.change.kind == UserChange::Kind::merge || !met)
                fault = "session " + std::to_string(s) + " was told with no change meeting its own";
        }
        const Model now = modelOf(library);
        const bool changeLost = fault.empty() && now != expected;
        if (changeLost)
            fault = "the library is " + show(now) + "\n  expected     " + show(expected);
        for (const auto& e : std::filesystem::directory_iterator(shared))
            if (fault.empty() && e.path().filename().string().find(".tmp-") != std::string::npos)
                fault = "left beside the library: " + e.path().filename().string();
        lost += changeLost;
        if (!fault.empty()) {
            ++faults;
            if (firstFault.empty()) {
                firstFault = "round " + std::to_string(round) + ", the changes:";
                for (std::size_t s = 0; s < sessions.size(); ++s)
                    firstFault += "\n  " + std::to_string(s) + ": " +
                                  (sessions[s].change.kind == UserChange::Kind::put      ? "save "
                                   : sessions[s].change.kind == UserChange::Kind::remove ? "delete "
                                                                                         : "merge adding ") +
                                  sessions[s].change.name +
                                  (sessions[s].result == 0   ? ", saved"
                                   : sessions[s].result == 1 ? ", told"
                                                             : ", no change");
                firstFault += "\n  steps let go:";
                for (const std::string& e : events)
                    firstFault += " " + e;
                firstFault += "\n  " + fault;
            }
        }
    }
    std::cout << "users of one shared library: " << rounds << " rounds, " << sessionsRun << " sessions, "
              << told << " told, " << lost << " rounds with a change lost untold, " << faults
              << " rounds at fault\n";
    EXPECT_EQ(faults, 0) << firstFault;
}

} // namespace librarySessionsTest
} // namespace
} // namespace ts2d270
