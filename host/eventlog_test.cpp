#include "host/eventlog.h"

#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

Bytes fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void putBytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void appendU32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
std::uint32_t u32At(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
Bytes header(std::uint32_t oldest, std::uint32_t next) {
    Bytes b{'L', 'B', 'S', 'M'};
    appendU32(b, oldest);
    appendU32(b, next);
    return b;
}

// Writes one record whose single text argument makes the data exactly `dataLen` bytes.
void logSized(eventLog& log, size_t dataLen, char fill) {
    std::string text(dataLen - 16 - 2, fill); // 16-byte data header, type byte, NUL
    logRecord r(1, 2, 3);
    r.addArgsList(logText, text.c_str(), logEnd);
    ASSERT_EQ(log.write(&r), 1);
}

class EventLogTest : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fs::path file = root.path() / "eventlog.bin";
};

TEST_F(EventLogTest, FirstRecordLayoutIsExact) {
    eventLog log(file.string());
    log.threshold = 4;
    LogEvent(&log, 3, 3, 2, logText, "Hello world!", logEnd); // data: 16 + 1 + 12 + 1 = 30 bytes
    Bytes b = fileBytes(file);
    ASSERT_EQ(b.size(), 50u);
    Bytes want = header(12, 50);
    appendU32(want, 38);           // record length 8 + 30
    appendU32(want, u32At(b, 16)); // time, checked below
    appendU32(want, 3);            // category
    appendU32(want, 2);            // code
    appendU32(want, 3);            // severity
    appendU32(want, 1);            // argument count
    want.push_back(1);
    for (char c : std::string("Hello world!"))
        want.push_back(static_cast<unsigned char>(c));
    want.push_back(0);
    EXPECT_EQ(b, want);
    auto now = static_cast<std::uint32_t>(std::time(nullptr));
    EXPECT_LE(now - u32At(b, 16), 5u);
}

TEST_F(EventLogTest, ArgumentKindsAreStoredAsTyped) {
    eventLog log(file.string());
    log.threshold = 4;
    unsigned char block[44];
    for (int i = 0; i < 44; ++i)
        block[i] = static_cast<unsigned char>(i * 7);
    LogEvent(&log, 4, 3, 1, logText, "SAVE PLACEMENT: %0", logBytes, 44, block, logEnd);
    LogEvent(&log, 4, 3, 6, logTextInt, "%0 (%1)", -2, logInt, 0x01020304, logText, nullptr, logEnd);
    LogEvent(&log, 4, 3, 6, logInt, 5, logText, "not a template", logEnd); // first must be a text
    Bytes b = fileBytes(file);
    // First record: type 1 template, then type 4 with its length and the raw bytes.
    Bytes first;
    first.push_back(1);
    for (char c : std::string("SAVE PLACEMENT: %0"))
        first.push_back(static_cast<unsigned char>(c));
    first.push_back(0);
    first.push_back(4);
    appendU32(first, 44);
    first.insert(first.end(), block, block + 44);
    EXPECT_EQ(u32At(b, 12), 8u + 16 + first.size());
    EXPECT_EQ(u32At(b, 12 + 8 + 12), 2u);
    EXPECT_EQ(Bytes(b.begin() + 12 + 8 + 16, b.begin() + 12 + 8 + 16 + first.size()), first);

    std::string error;
    auto recs = readEventLog(file, &error);
    ASSERT_TRUE(recs) << error;
    ASSERT_EQ(recs->size(), 3u);
    const auto& r2 = (*recs)[1];
    // Type 3 carries its integer without a type byte; a null text is stored empty.
    EXPECT_EQ(r2.types, (std::vector<int>{3, 2, 1}));
    ASSERT_EQ(r2.args.size(), 4u);
    EXPECT_EQ(std::get<std::string>(r2.args[0]), "%0 (%1)");
    EXPECT_EQ(std::get<std::int32_t>(r2.args[1]), -2);
    EXPECT_EQ(std::get<std::int32_t>(r2.args[2]), 0x01020304);
    EXPECT_EQ(std::get<std::string>(r2.args[3]), "");
    const auto& r3 = (*recs)[2];
    EXPECT_TRUE(r3.args.empty());
    EXPECT_EQ(u32At(b, r3.offset), 8u + 16); // bare header
}

TEST_F(EventLogTest, ThresholdFiltersBySeverity) {
    eventLog log(file.string());
    log.threshold = 1;
    LogEvent(&log, 2, 3, 1, logText, "dropped", logEnd);
    EXPECT_FALSE(fs::exists(file)); // nothing written, the file not even opened
    LogEvent(&log, 1, 3, 1, logText, "kept", logEnd);
    LogEvent(nullptr, 1, 3, 1, logText, "no log", logEnd);
    auto recs = readEventLog(file);
    ASSERT_TRUE(recs);
    ASSERT_EQ(recs->size(), 1u);
    EXPECT_EQ(std::get<std::string>((*recs)[0].args[0]), "kept");
}

TEST_F(EventLogTest, WrapCutsTheFileAndDropsOverlappedRecords) {
    // A 200-byte ring with 40-byte records: four fit (12..172).
    eventLog log(file.string(), 200);
    for (char c : std::string("ABCD"))
        logSized(log, 32, c);
    EXPECT_EQ(fileBytes(file).size(), 172u);
    logSized(log, 32, 'E');
    // Cut at 172, E written at 12; A dropped, and B too since it starts right behind E.
    Bytes b = fileBytes(file);
    EXPECT_EQ(b.size(), 172u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 12), header(92, 52));
    logSized(log, 32, 'F');
    b = fileBytes(file);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 12), header(132, 92));
    auto recs = readEventLog(file);
    ASSERT_TRUE(recs);
    std::string order;
    for (const auto& r : *recs)
        order += std::get<std::string>(r.args[0])[0];
    EXPECT_EQ(order, "DEF");
    // A record that can never fit is refused and changes nothing.
    logRecord huge(1, 1, 1);
    std::string big(200 - 20 - 16 - 2 + 1, 'x'); // one byte over the limit
    huge.addArgsList(logText, big.c_str(), logEnd);
    EXPECT_EQ(log.write(&huge), 0);
    EXPECT_EQ(fileBytes(file), b);
}

TEST_F(EventLogTest, FullSizeRingKeepsTheNewestRecords) {
    eventLog log(file.string());
    log.threshold = 4;
    std::string pad(1000, 'p');
    const int total = 2500; // about 2.5 MiB: the ring wraps twice
    for (int i = 0; i < total; ++i)
        LogEvent(&log, 1, 3, 1, logTextInt, pad.c_str(), i, logEnd);
    EXPECT_LE(fs::file_size(file), 0x100000u);
    auto recs = readEventLog(file);
    ASSERT_TRUE(recs);
    ASSERT_GT(recs->size(), 900u);
    // Consecutive sequence numbers ending with the last one written.
    int expect = total - static_cast<int>(recs->size());
    for (const auto& r : *recs)
        EXPECT_EQ(std::get<std::int32_t>(r.args[1]), expect++);
}

TEST_F(EventLogTest, DamagedFilesAreRecreated) {
    struct Case {
        const char* name;
        Bytes content;
    };
    Bytes zeroLength = header(12, 12);
    zeroLength.resize(300, 0);     // oldest == next: the writer reads a record length of 0 at 12
    Bytes past = header(12, 5000); // next-write offset beyond the file
    Case cases[] = {
        {"wrong magic", Bytes{'X', 'B', 'S', 'M', 12, 0, 0, 0, 12, 0, 0, 0}},
        {"short header", Bytes{'L', 'B'}},
        {"zero record length", zeroLength},
        {"offset past the end", past},
    };
    for (const auto& c : cases) {
        putBytes(file, c.content);
        eventLog log(file.string());
        auto done = std::async(std::launch::async, [&] { logSized(log, 30, 'z'); });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.name;
        Bytes b = fileBytes(file);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 12), header(12, 50)) << c.name;
        auto recs = readEventLog(file);
        ASSERT_TRUE(recs) << c.name;
        EXPECT_EQ(recs->size(), 1u) << c.name;
    }
}

// Damage anywhere in a wrapped log: the reader reports it or reads records,
// the writer always finishes and leaves a header that fits the file.
TEST_F(EventLogTest, RandomDamageNeverHangsOrOverruns) {
    {
        eventLog log(file.string(), 400);
        for (int i = 0; i < 23; ++i)
            logSized(log, 24 + (i * 7) % 40, static_cast<char>('a' + i));
    }
    const Bytes good = fileBytes(file);
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 300; ++round) {
        Bytes b = good;
        for (int k = 1 + static_cast<int>(next() % 4); k > 0; --k)
            b[next() % b.size()] = static_cast<unsigned char>(next());
        if (round % 5 == 0)
            b.resize(next() % b.size());
        putBytes(file, b);
        (void)readEventLog(file); // must not crash
        eventLog log(file.string(), 400);
        auto done = std::async(std::launch::async, [&] {
            logRecord r(1, 1, 1);
            r.addArgsList(logText, "after damage", logEnd);
            return log.write(&r);
        });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "round " << round;
        EXPECT_EQ(done.get(), 1) << "round " << round;
        Bytes after = fileBytes(file);
        ASSERT_GE(after.size(), 12u);
        EXPECT_LE(after.size(), 400u);
        EXPECT_LE(u32At(after, 8), after.size()) << "round " << round;
        EXPECT_GE(u32At(after, 4), 12u);
    }
}

// Writes `count` records tagged with `tag`, of sizes that vary with the index.
void writeTagged(eventLog& log, const std::string& tag, int count) {
    for (int i = 0; i < count; ++i) {
        std::string body = tag + std::string(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26));
        LogEvent(&log, 1, 8, 11, logText, body.c_str(), logInt, i, logText, tag.c_str(), logEnd);
    }
}

// Every record parses and each writer's records come in order and complete.
void expectWholeRecords(const fs::path& file, const std::vector<std::string>& tags, int count) {
    std::string error;
    auto recs = readEventLog(file, &error);
    ASSERT_TRUE(recs) << error;
    ASSERT_EQ(recs->size(), tags.size() * count);
    std::map<std::string, int> nextIndex;
    for (const auto& r : *recs) {
        ASSERT_EQ(r.args.size(), 3u);
        const std::string& tag = std::get<std::string>(r.args[2]);
        int i = std::get<std::int32_t>(r.args[1]);
        EXPECT_EQ(i, nextIndex[tag]++) << tag;
        EXPECT_EQ(std::get<std::string>(r.args[0]),
                  tag + std::string(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26)));
    }
    for (const auto& t : tags)
        EXPECT_EQ(nextIndex[t], count) << t;
}

TEST_F(EventLogTest, ThreadsNeverInterleave) {
    eventLog log(file.string());
    std::vector<std::string> tags{"t0", "t1", "t2", "t3"};
    std::vector<std::thread> threads;
    for (const auto& t : tags)
        threads.emplace_back([&, t] { writeTagged(log, t, 300); });
    for (auto& t : threads)
        t.join();
    expectWholeRecords(file, tags, 300);
}

VX_TEST_CHILD(eventlog_child_writes) {
    eventLog log(args.at(0));
    writeTagged(log, args.at(1), std::atoi(args.at(2).c_str()));
    return 0;
}

TEST_F(EventLogTest, ProcessesNeverInterleave) {
    vxtest::ChildProcess a("eventlog_child_writes", {file.string(), "pa", "300"});
    vxtest::ChildProcess b("eventlog_child_writes", {file.string(), "pb", "300"});
    {
        eventLog log(file.string());
        writeTagged(log, "parent", 300);
    }
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    expectWholeRecords(file, {"pa", "pb", "parent"}, 300);
}

// A damaged record costs only itself: the reader goes on at the next whole
// record, in the flat and in the wrapped part of the ring, and the writer
// keeps appending behind it.
TEST_F(EventLogTest, ReaderSkipsADamagedRecord) {
    struct Case {
        const char* what;
        size_t field; // offset inside the record to spoil
        Bytes bytes;
    };
    Bytes wild, small, badType, shortText;
    appendU32(wild, 0x7FFFFFF0u);
    appendU32(small, 3);
    badType.push_back(9);
    shortText.push_back(2); // text argument read as an int: the record no longer adds up
    const Case cases[] = {
        {"wild length", 0, wild},
        {"length below a record", 0, small},
        {"unknown argument type", 24, badType},
        {"argument of another type", 24, shortText},
    };
    for (bool wrapped : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (wrapped ? ", wrapped" : ""));
            fs::remove(file);
            eventLog log(file.string(), 200);
            // In a 200-byte ring of 40-byte records, E wraps round to the start: C, D, then E.
            for (char n : std::string(wrapped ? "ABCDE" : "ABCD"))
                logSized(log, 32, n);
            auto before = readEventLog(file);
            ASSERT_TRUE(before);
            ASSERT_GE(before->size(), 3u);
            std::string want;
            for (const auto& r : *before)
                want += std::get<std::string>(r.args[0])[0];
            want.erase(1, 1);
            // Spoil the second record in reading order.
            Bytes b = fileBytes(file);
            std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + (*before)[1].offset + c.field);
            putBytes(file, b);
            std::string error;
            size_t skipped = 0;
            auto after = readEventLog(file, &error, &skipped);
            ASSERT_TRUE(after) << error;
            EXPECT_EQ(skipped, 1u);
            std::string order;
            for (const auto& r : *after)
                order += std::get<std::string>(r.args[0])[0];
            EXPECT_EQ(order, want);
            logSized(log, 32, 'Z'); // the writer goes on
            after = readEventLog(file, &error);
            ASSERT_TRUE(after) << error;
            ASSERT_FALSE(after->empty());
            EXPECT_EQ(std::get<std::string>(after->back().args[0])[0], 'Z');
        }
    }
}

// Writes records to a small ring until killed: `tag`, a sequence number and a
// body whose size varies with it, so records of many sizes meet at the wrap.
[[noreturn]] void writeUntilKilled(const std::string& file, const std::string& tag) {
    eventLog log(file, 300);
    for (int i = 0;; ++i) {
        std::string body(static_cast<size_t>(i * 13 % 61), static_cast<char>('a' + i % 26));
        LogEvent(&log, 1, 8, 11, logText, tag.c_str(), logInt, i, logText, body.c_str(), logEnd);
    }
}

// Kill rounds in the test build: two for each of the writer's first 70 file
// changes (about 30 records, seven wraps of the ring). VX_KILL_ROUNDS asks
// for more (the target eventlog_soak runs 1400: its first 700 changes).
// Tried against writers broken on purpose, 140 rounds failed 69 times for
// one that wrote the header before its record, 17 times for one that wrote
// a record over old ones before the header that drops them, and 2 times for
// one that cut the file's end off before the header let go of it (that step
// comes once in the 70).
int killRounds() {
    const char* v = std::getenv("VX_KILL_ROUNDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 140;
}

#if defined(__x86_64__)
// Follows a traced writer through its file changes (pwrite64, ftruncate) and
// kills it right after the `step`th one; `tear` kills it instead after part
// of that step's bytes went in, when it writes a record (not the header), as
// a kill in the middle of a larger write leaves it. False (with `why`) when
// the writer could not be followed.
bool killAfterStep(pid_t pid, int step, bool tear, std::mt19937& random, std::string& why) {
    int st = 0;
    if (::waitpid(pid, &st, 0) != pid || !WIFSTOPPED(st)) {
        why = "the writer did not stop to be traced";
        return false;
    }
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    bool entry = true;
    int seen = 0;
    for (int signal = 0;;) {
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, signal) != 0 || ::waitpid(pid, &st, 0) != pid ||
            !WIFSTOPPED(st)) {
            why = "the writer ended or could not be followed";
            return false;
        }
        signal = 0;
        if (WSTOPSIG(st) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(st); // a signal of the writer's own goes on to it
            continue;
        }
        const bool atEntry = entry;
        entry = !entry;
        if (!atEntry)
            continue;
        user_regs_struct regs{};
        ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        if ((regs.orig_rax != SYS_pwrite64 && regs.orig_rax != SYS_ftruncate) || seen++ < step)
            continue;
        if (tear && regs.orig_rax == SYS_pwrite64 && regs.r10 != 0 && regs.rdx > 1) {
            regs.rdx = 1 + random() % (regs.rdx - 1);
            ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
        }
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, 0) != 0 || ::waitpid(pid, &st, 0) != pid) {
            why = "the writer ended inside a write";
            return false;
        }
        return true;
    }
}
#endif

// Round r forks a writer under trace (no new program: a round costs
// milliseconds, not a sanitized program's start) and kills it after its
// (r / 2)th file change, every other round in the middle of it; no step of
// the writer is left to chance.
TEST_F(EventLogTest, KillsInsideEveryWriterStepLeaveOnlyWholeRecords) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the writer is stopped at its system calls, which this test follows on x86-64 only";
#else
    std::mt19937 random(20261212);
    int lastRound = -1, lastIndex = -1;
    const int rounds = killRounds();
    for (int round = 0; round < rounds; ++round) {
        const std::string tag = "r" + std::to_string(round);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                ::_exit(3);
            ::raise(SIGSTOP);
            writeUntilKilled(file.string(), tag);
        }
        struct Reap {
            pid_t pid;
            ~Reap() {
                ::kill(pid, SIGKILL);
                int st = 0;
                ::waitpid(pid, &st, 0);
            }
        };
        {
            Reap reap{pid};
            std::string why;
            ASSERT_TRUE(killAfterStep(pid, round / 2, round % 2, random, why))
                << "round " << round << ": " << why;
        }
        std::string error;
        size_t skipped = 0;
        auto recs = readEventLog(file, &error, &skipped);
        ASSERT_TRUE(recs) << "round " << round << ": " << error;
        ASSERT_EQ(skipped, 0u) << "round " << round;
        // Oldest to newest; within a round the sequence numbers follow each other.
        for (const auto& r : *recs) {
            ASSERT_EQ(r.args.size(), 3u) << "round " << round;
            const std::string& t = std::get<std::string>(r.args[0]);
            int rnd = std::atoi(t.c_str() + 1);
            int i = std::get<std::int32_t>(r.args[1]);
            EXPECT_EQ(std::get<std::string>(r.args[2]),
                      std::string(static_cast<size_t>(i * 13 % 61), static_cast<char>('a' + i % 26)));
            if (rnd == lastRound)
                EXPECT_EQ(i, lastIndex + 1) << "round " << round;
            else
                EXPECT_GT(rnd, lastRound) << "round " << round;
            lastRound = rnd;
            lastIndex = i;
        }
        lastRound = -1;
    }
#endif
}

TEST_F(EventLogTest, OpenEventLogTakesThresholdFromProfileAndLogsStart) {
    fs::path profile = root.path() / "profile";
    fs::create_directories(profile / "Dat");
    std::ofstream(profile / "Dat" / "VornexLT.dat") << "[LOG]\r\nSEVERITY=3\r\n";
    eventLog* log = OpenEventLog(profile.string() + "/");
    ASSERT_EQ(log, theEventLog);
    EXPECT_EQ(log->threshold, 3u);
    LogEvent(theEventLog, 4, 3, 6, logText, "trace", logEnd); // above the threshold
    CloseEventLog();
    EXPECT_EQ(theEventLog, nullptr);
    auto recs = readEventLog(profile / "eventlog.bin");
    ASSERT_TRUE(recs);
    ASSERT_EQ(recs->size(), 1u);
    const auto& r = (*recs)[0];
    EXPECT_EQ(std::tie(r.severity, r.category, r.code), std::make_tuple(3u, 3u, 2u));
    EXPECT_EQ(r.types, std::vector<int>{1});
    EXPECT_EQ(std::get<std::string>(r.args[0]), "");
    // Without the settings file the threshold is 1.
    fs::remove_all(profile / "Dat");
    OpenEventLog(profile.string());
    EXPECT_EQ(theEventLog->threshold, 1u);
    CloseEventLog();
}

} // namespace
