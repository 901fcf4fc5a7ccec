// The description commands' check of their erases against a work folder
// and a CAD the other fault tables leave out: a DXFCHK.DXF left from an
// earlier run (read-only, so that it cannot be cleared, or not), one of
// garbage, one that is a copy of the drawing before; the erase refused
// once or twice; the retry's check unwritten. Each row is run against a
// clean run of the same command and seed: the drawing ends as before or as
// that run's result, every extra kept, no picked object beside the result,
// no undo group of the command's left open, the command's end seen, and a
// drawing left as before after OK is explained by a message.

#include "platform/fs/files.h"
#include "platform/text/ascii.h"
#include "tests/e2e/zovov/description_faults_testing.h"
#include "tests/support/row_sample.h"

namespace descriptionFaultsE2e {
namespace {

fs::path checkFile() {
    return plat::fs::resolve(plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\VXTMP\\DXFCHK.DXF");
}

// The drawing as the user opened it, its model space emptied: a check file
// that says every erase took.
constexpr const char* kEmptied = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
for e in list(msp):
    msp.delete_entity(e)
doc.saveas(sys.argv[2])
)";

enum class Left { nothing, emptyReadOnly, emptyWritable, garbageReadOnly, drawingReadOnly };

void leave(Session& s, Left what) {
    if (what == Left::nothing)
        return;
    const fs::path at = checkFile();
    fs::create_directories(at.parent_path());
    if (what == Left::emptyReadOnly || what == Left::emptyWritable)
        e2e::runPython({"-c", kEmptied, s.drawing_.string(), at.string()});
    else if (what == Left::garbageReadOnly)
        std::ofstream(at, std::ios::binary) << "0\nSECTION\n2\nENTITIES\n\x01\x02 not a drawing";
    else
        fs::copy_file(s.drawing_, at, fs::copy_options::overwrite_existing);
    if (what != Left::emptyWritable) {
        ASSERT_TRUE(plat::fs::setReadOnly(at.string(), true));
    }
}

struct CheckRow {
    const char* name;
    std::size_t command; // of kCommands
    bool cancel;
    Left left;
    const char* refused = nullptr; // a step the CAD refuses (lower case), its first occurrence
    bool refusedAgain = false;     // and the erase sent again after it
    bool retryCheckUnwritten = false;
    bool older = false;          // a CAD without UNDOCTL and HANDSEED
    bool checkUnwritten = false; // the CAD's write of the first erase's check fails
};

// The counts of the fault plan, from runs with the row's own inputs: the
// refusals shift every later step by the one they take.
struct Counts {
    long refuse = 0, refuseAgain = 0, failWrite = 0;
};

long eraseAfterRefusal(const Outcome& o) {
    long n = 0;
    bool seenRefusal = false;
    for (const auto& [kind, text] : o.journal) {
        if (kind != "cmd" && kind != "refused")
            continue;
        ++n;
        if (kind == "refused")
            seenRefusal = true;
        else if (seenRefusal && plat::text::asciiUpper(text).rfind("_ERASE", 0) == 0)
            return n;
    }
    return 0;
}

// The FailWrite count of the `nth` export of the check file that reads an
// erase back (the give-back's export of the whole drawing aside).
long checkWrite(const Outcome& o, int nth) {
    const std::vector<std::string> writes = stepsOf(o.journal)["FailWrite"];
    int checks = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::string upper = plat::text::asciiUpper(writes[i]);
        if (upper.find("DXFCHK.DXF") != std::string::npos && upper.find("_ALL") == std::string::npos &&
            ++checks == nth)
            return long(i) + 1;
    }
    return 0;
}

// Whether the companion ended the command itself with nothing to give back:
// its closing steps sent (its undo group ended) and no group left open.
bool endedWithoutGiveBack(const Outcome& o) {
    bool closed = false;
    for (const auto& [kind, text] : o.journal) {
        if (kind == "exec" && text.find("_undo\n_end") != std::string::npos)
            closed = true;
        if (kind == "exec" && text == "command-ended\n")
            break;
    }
    return closed;
}

std::string lastUndoDepth(const Outcome& o) {
    std::string depth = "0";
    for (const auto& [kind, text] : o.journal)
        if (kind == "undo-groups")
            depth = text;
    return depth;
}

const CheckRow kCheckRows[] = {
    {"stale empty check file, read-only", 0, false, Left::emptyReadOnly},
    {"stale empty check file, read-only, erase refused", 0, false, Left::emptyReadOnly, "_erase _p"},
    {"stale empty check file, read-only, erase refused, Storno", 2, true, Left::emptyReadOnly, "_erase _p"},
    {"stale empty check file, read-only, edit", 1, false, Left::emptyReadOnly},
    {"stale empty check file, read-only, older CAD, erase refused", 0, false, Left::emptyReadOnly,
     "_erase _p", false, false, true},
    {"stale empty check file, writable, erase refused", 0, false, Left::emptyWritable, "_erase _p"},
    {"stale empty check file, read-only, check unwritten", 0, false, Left::emptyReadOnly, nullptr, false,
     false, false, true},
    {"stale empty check file, read-only, check unwritten, erase refused, Storno", 2, true,
     Left::emptyReadOnly, "_erase _p", false, false, false, true},
    {"stale empty check file, writable, check unwritten, erase refused", 0, false, Left::emptyWritable,
     "_erase _p", false, false, false, true},
    {"garbage check file, read-only", 0, false, Left::garbageReadOnly},
    {"garbage check file, read-only, check unwritten", 0, false, Left::garbageReadOnly, nullptr, false, false,
     false, true},
    {"garbage check file, read-only, erase refused", 2, false, Left::garbageReadOnly, "_erase _p"},
    {"stale copy of the drawing, read-only", 0, false, Left::drawingReadOnly},
    {"stale copy of the drawing, read-only, Storno", 2, true, Left::drawingReadOnly},
    {"stale copy of the drawing, read-only, check unwritten", 0, false, Left::drawingReadOnly, nullptr, false,
     false, false, true},
    {"stale copy of the drawing, read-only, check unwritten, Storno", 2, true, Left::drawingReadOnly, nullptr,
     false, false, false, true},
    {"erase refused twice", 0, false, Left::nothing, "_erase _p", true},
    {"erase refused twice, Storno", 2, true, Left::nothing, "_erase _p", true},
    {"erase refused, the retry's check unwritten", 0, false, Left::nothing, "_erase _p", false, true},
    {"erase refused, the retry's check unwritten, edit", 1, false, Left::nothing, "_erase _p", false, true},
    {"erase refused, the retry's check unwritten, Storno", 2, true, Left::nothing, "_erase _p", false,
     true}, // A check file left read-only by an earlier run cannot be cleared: the erase goes unchecked, not
            // read from it.
    {"stale empty check file, read-only, check unwritten, erase refused", 0, false, Left::emptyReadOnly,
     "_erase _p", false, false, false, true},
    {"stale empty check file, read-only, check unwritten, erase refused, edit", 1, false, Left::emptyReadOnly,
     "_erase _p", false, false, false, true},
};

void runCheckRow(const CheckRow& row) {
    SCOPED_TRACE(std::string(row.name) + " " + kCommands[row.command].name +
                 (row.cancel ? " Storno" : " OK"));
    Plan clean;
    clean.command = &kCommands[row.command];
    clean.cancel = row.cancel;
    clean.seed = 20261215u;
    const Outcome ref = runOnce(clean);
    ASSERT_TRUE(ref.endSeen) << journalOf(ref);
    Plan p = clean;
    const Left left = row.left;
    const bool older = row.older;
    Counts counts;
    auto settings = [&](Session& s) {
        leave(s, left);
        std::ofstream ini(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app);
        if (older)
            ini << "OlderCad=1\n";
        if (counts.refuse > 0)
            ini << "RefuseCommand=" << counts.refuse
                << (counts.refuseAgain > 0 ? "," + std::to_string(counts.refuseAgain) : std::string())
                << "\n";
        if (counts.failWrite > 0)
            ini << "FailWrite=" << counts.failWrite << "\n";
    };
    p.prepare = settings;
    if (row.refused) {
        // Counted with the row's other inputs (an older CAD sends fewer steps).
        Counts none;
        std::swap(counts, none);
        Plan counted = clean;
        counted.prepare = [&](Session& s) {
            if (older)
                std::ofstream(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app) << "OlderCad=1\n";
        };
        const Outcome c = runOnce(counted);
        none.refuse = refusalOf(c, row.refused, 1);
        ASSERT_GT(none.refuse, 0) << journalOf(c);
        if (row.refusedAgain || row.retryCheckUnwritten) {
            Plan once = counted;
            const long k = none.refuse;
            once.prepare = [&, k](Session& s) {
                std::ofstream(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app)
                    << (older ? "OlderCad=1\n" : "") << "RefuseCommand=" << k << "\n";
            };
            const Outcome r = runOnce(once);
            if (row.refusedAgain) {
                none.refuseAgain = eraseAfterRefusal(r);
                ASSERT_GT(none.refuseAgain, 0) << journalOf(r);
            }
            if (row.retryCheckUnwritten) {
                none.failWrite = checkWrite(r, 2);
                ASSERT_GT(none.failWrite, 0) << journalOf(r);
            }
        }
        counts = none;
    }
    if (row.checkUnwritten) {
        // A refused erase writes nothing: the writes are counted as in the clean run.
        counts.failWrite = checkWrite(ref, 1);
        ASSERT_GT(counts.failWrite, 0) << journalOf(ref);
    }
    const Outcome o = runOnce(p);
    const bool whole = o.after == o.before, result = o.after == ref.after;
    // The shared judge of the end waits for a give-back; a command that
    // erased nothing ends by closing its group.
    EXPECT_TRUE(o.endSeen || (whole && endedWithoutGiveBack(o))) << journalOf(o);
    EXPECT_EQ(o.before, ref.before);
    EXPECT_EQ(extras(o.after), extras(o.before)) << difference(o.before, o.after);
    EXPECT_TRUE(whole || result) << "against the clean run's result:\n"
                                 << difference(ref.after, o.after) << "against the drawing before:\n"
                                 << difference(o.before, o.after) << shown(o.boxes) << journalOf(o);
    if (whole && !result && !row.cancel) {
        EXPECT_FALSE(o.boxes.empty()) << "the drawing stayed as it was and nobody was told\n" << journalOf(o);
    }
    EXPECT_EQ(lastUndoDepth(o), "0") << journalOf(o);
    EXPECT_EQ(o.reports, "");
    std::printf("row %s: %s%s\n%s", row.name,
                whole    ? "as before"
                : result ? "the result"
                         : "NEITHER",
                o.boxes.empty() ? "" : " (told)", shown(o.boxes).c_str());
}

class EraseCheckBreak : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EraseCheckBreak, TheDrawingIsWholeOrTheResult) {
    runCheckRow(kCheckRows[GetParam()]);
}

VXTEST_SAMPLED_ROWS(EraseCheckBreak, EraseCheckBreak, 3);
INSTANTIATE_TEST_SUITE_P(EraseCheckBreak, EraseCheckBreak,
                         ::testing::Range(std::size_t(0), std::size(kCheckRows)));

} // namespace
} // namespace descriptionFaultsE2e
