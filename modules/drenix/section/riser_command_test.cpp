// The riser command's selection and output through a host's table, and the
// building-services database it cannot use.
#include "common/tzb_database_path.h"
#include "modules/drenix/section/riser_command.h"
#include "modules/drenix/shared/fake_host_testing.h"
#include "platform/msgbox/msgbox.h"
#include "platform/sqlite/sqlite.h"
#include "platform/text/cp1250.h"

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace drenix {
namespace {

class RiserCommand : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Catalogue db;
    fake_host::Installed host{&db};
    void SetUp() override {
        db.items["Z-STO-01"] = {11, "ZTI_STOUPACKY", "197\nZnačka stoupačky\n",
                                "OZ|Označení|1\nPD|Podlaží|1\n", "1\n#DN/110\n1\n0\nA\n"};
    }
};

TEST_F(RiserCommand, CancelledSelectionTakesNothing) {
    fake_host::selectResult = resultCancel;
    EXPECT_EQ(runRiserSection(), 0);
    EXPECT_EQ(fake_host::selections, std::vector<std::string>{"2 0"});
    EXPECT_EQ(fake_host::headers, 0);
    EXPECT_TRUE(fake_host::eofs.empty());
}

// The pick made but not loaded: nothing left the drawing, so nothing is
// taken back (no U); the message names the exchange file; no prompt follows.
TEST_F(RiserCommand, PickNotLoadedErasesNothing) {
    fake_host::recordSteps();
    export2d::setSlot<export2d::slotSelectObjects>(
        fake_host::table.slots, +[](const void*, int method, int mode, double*) -> int {
            fake_host::steps.push_back("select " + std::to_string(method) + " " + std::to_string(mode));
            return method == 2 ? resultOk : resultFailed;
        });
    plat::readMessageBoxRecords();
    EXPECT_EQ(runRiserSection(), 0);
    EXPECT_EQ(fake_host::steps, (std::vector<std::string>{"select 2 0", "select 0 5"}));
    const auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("DXFIN.DXF"), std::string::npos) << boxes[0].text;
}

// Another program holding the whole file locked, as a writer does, until it is let go.
class LockingProgram {
  public:
    explicit LockingProgram(const std::filesystem::path& file) {
        int locked[2], release[2];
        if (pipe(locked) != 0 || pipe(release) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(locked[0]), close(release[1]);
            const int fd = open(file.c_str(), O_RDWR);
            struct flock l {};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            char c = fd >= 0 && fcntl(fd, F_SETLKW, &l) == 0 ? 'y' : 'n';
            (void)!write(locked[1], &c, 1);
            (void)!read(release[0], &c, 1);
            _exit(0);
        }
        close(locked[1]), close(release[0]);
        char c = 'n';
        held_ = read(locked[0], &c, 1) == 1 && c == 'y';
        close(locked[0]);
        release_ = release[1];
    }
    ~LockingProgram() {
        if (release_ >= 0)
            close(release_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

int databaseAsked = 0;
tzbDatabase::Database* hostOpens = nullptr;

// A building-services database the section cannot use: one message names the
// cause and the file. A file the companion cannot open is not asked for (the
// companion would name it in a box of its own, without the cause), and then
// nothing is picked; one it opens and finds no database in gives none; a
// database without items is the cause, not the selection.
TEST_F(RiserCommand, EveryDatabaseFailureIsNamedOnce) {
    namespace fs = std::filesystem;
    const std::string database = tzbDatabasePath(fake_host::profile, 'Z');
    const fs::path file = plat::fs::resolve(database);
    auto sample = [&] {
        fs::remove_all(file);
        fs::create_directories(file.parent_path());
        fs::copy_file(vxtest::buildDir() / "data" / "tzb" / "Z.sqlite", file);
    };
    std::unique_ptr<LockingProgram> holder;
    struct Case {
        const char* name;
        std::function<void()> damage;
        bool asked; // the command asks the companion for the database
        bool opens; // and the companion gives one
        const char* cause;
    };
    const Case cases[] = {
        {"missing", [&] { fs::remove_all(file); }, false, false, "soubor chybí"},
        {"a folder in its place",
         [&] {
             fs::remove_all(file);
             fs::create_directories(file);
         },
         false, false, "je složka, ne soubor"},
        {"0 bytes",
         [&] {
             fs::remove_all(file);
             std::ofstream(file, std::ios::binary);
         },
         true, false, "není použitelná databáze"},
        {"a text file",
         [&] {
             fs::remove_all(file);
             std::ofstream(file) << "Seznam prvků TZB\n";
         },
         true, false, "není použitelná databáze"},
        {"held locked by another program",
         [&] {
             sample();
             holder = std::make_unique<LockingProgram>(file);
             ASSERT_TRUE(holder->held());
         },
         true, false, "právě používá jiný program"},
        {"without items",
         [&] {
             sample();
             plat::sqlite::Database db;
             ASSERT_TRUE(db.open(file));
             ASSERT_TRUE(db.exec("DELETE FROM items"));
         },
         true, true, "neobsahuje žádné prvky"},
    };
    export2d::setSlot<export2d::slotGetDatabase>(
        fake_host::table.slots, +[](int) {
            ++databaseAsked;
            return hostOpens;
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.damage());
        databaseAsked = 0;
        hostOpens = c.opens ? &db : nullptr;
        fake_host::selections.clear();
        fake_host::picks = {{{40000, 0, 0}}};
        const size_t before = plat::readMessageBoxRecords().size();
        const int result = runRiserSection();
        holder.reset();
        auto boxes = plat::readMessageBoxRecords();
        boxes.erase(boxes.begin(), boxes.begin() + static_cast<long>(before));
        EXPECT_EQ(databaseAsked > 0, c.asked);
        EXPECT_EQ(boxes.size(), 1u);
        if (boxes.empty())
            continue;
        EXPECT_NE(boxes[0].text.find(plat::text::cp1250ToUtf8(c.cause)), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(database), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(plat::text::cp1250ToUtf8("Řez kanalizací")), std::string::npos)
            << boxes[0].text;
        if (!c.opens) {
            // Nothing picked: the user is told before choosing anything.
            EXPECT_EQ(result, 0);
            EXPECT_EQ(fake_host::selections, std::vector<std::string>{});
        }
    }
}

} // namespace
} // namespace drenix
