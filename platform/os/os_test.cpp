/*
 * Exercises the EINTR retry rule, the whole reads and writes and the file lock on real
 * descriptors. The retry cases fake an interrupted call through errno alone, while the others use
 * a pipe with a reader thread and files below a temporary root. The lock probe opens the file anew
 * for each try, because these locks conflict between opens, even within one process.
 */
#include "platform/os/os.h"

#include "tests/support/temp_root.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace plat;

TEST(OsSeam, RetryRepeatsOnlyInterruptedCalls) {
    struct Case {
        std::vector<int> errnos; // errno of each failing call before the last one
        int last;                // the final call's result
        int wantCalls;
        int wantErrno;
    } cases[] = {
        {{EINTR, EINTR}, 5, 3, 0},
        {{}, -1, 1, EBADF}, // another error is returned at once, errno kept
        {{EINTR}, -1, 2, EACCES},
    };
    for (const auto& c : cases) {
        int calls = 0;
        int r = os::retry([&]() -> int {
            // The count of calls doubles as the index into the failures: {EINTR, EINTR} fails
            // calls one and two, and call three returns 5.
            if (static_cast<size_t>(calls) < c.errnos.size()) {
                errno = c.errnos[static_cast<size_t>(calls++)];
                return -1;
            }
            ++calls;
            if (c.last < 0)
                errno = c.wantErrno;
            return c.last;
        });
        EXPECT_EQ(r, c.last);
        EXPECT_EQ(calls, c.wantCalls);
        if (c.last < 0) {
            EXPECT_EQ(errno, c.wantErrno);
        }
    }
}

TEST(OsSeam, WholeWritesAndReadsCarryMoreThanOnePipeBuffer) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    std::string got;
    bool readOk = false;
    // The reader must run alongside the write: 1 MiB does not fit in the pipe, so writing with
    // nobody reading would block for good.
    std::thread reader([&] { readOk = os::readAll(p[0], got); });
    EXPECT_TRUE(os::writeAll(p[1], big)); // the pipe takes 64 KiB at a time: short writes continue
    ::close(p[1]);
    // The reader finishes because the write end was closed above, which gives it end of file. Its
    // results may be looked at after the join.
    reader.join();
    ::close(p[0]);
    EXPECT_TRUE(readOk);
    EXPECT_EQ(got, big);

    vxtest::TempRuntimeRoot root;
    int fd = os::openFile(root.path() / "f", O_RDWR | O_CREAT);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(os::pwriteAll(fd, "0123456789", 0));
    // Bytes 8 and 9 are replaced and the length stays ten: 01234567ab.
    ASSERT_TRUE(os::pwriteAll(fd, "ab", 8));
    std::string tail;
    EXPECT_TRUE(os::preadAll(fd, tail, 5));
    EXPECT_EQ(tail, "567ab");
    char exact[4] = {};
    EXPECT_TRUE(os::preadExact(fd, exact, 4, 6));
    EXPECT_EQ(std::string(exact, 4), "67ab");
    EXPECT_FALSE(os::preadExact(fd, exact, 4, 7)); // the file ends after three
    ::close(fd);
    EXPECT_EQ(os::readFile(root.path() / "f").value_or(""), "01234567ab");
}

TEST(OsSeam, FileLockExcludesOtherOpensUntilItEnds) {
    vxtest::TempRuntimeRoot root;
    const auto file = root.path() / "lock";
    auto tryLock = [&](short type) {
        int fd = os::openFile(file, O_RDWR);
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        // F_OFD_SETLK does not wait, so a conflict shows at once as a failure. The close below
        // drops a lock the probe did get.
        bool got = ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
        ::close(fd);
        return got;
    };
    os::FileLock held;
    ASSERT_TRUE(held.open(file));
    EXPECT_FALSE(tryLock(F_RDLCK)); // another open in this same process is kept out
    os::FileLock moved = std::move(held);
    EXPECT_FALSE(held.held());
    // The move handed the lock over without letting go of it in between.
    EXPECT_FALSE(tryLock(F_WRLCK));
    moved.release();
    EXPECT_TRUE(tryLock(F_WRLCK));

    // Shared locks admit each other, not a writer.
    os::FileLock a, b;
    ASSERT_TRUE(a.open(file, os::FileLock::Kind::shared));
    ASSERT_TRUE(b.open(file, os::FileLock::Kind::shared));
    EXPECT_FALSE(tryLock(F_WRLCK));
    EXPECT_TRUE(tryLock(F_RDLCK));
}
