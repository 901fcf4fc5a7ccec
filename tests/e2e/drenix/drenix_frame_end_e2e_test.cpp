// The water calculation with the CAD refusing the command's last step, the
// frame's end of its undo group: the end goes once more, the drawing holds
// the clean run's result and the CAD is left with no undo group open.

#include "tests/e2e/drawing_content_testing.h"
#include "tests/e2e/drenix_session_testing.h"
#include "tests/e2e/fault_plan_testing.h"

#include <fstream>

namespace {
namespace drenixFrameEndE2e {

namespace fs = std::filesystem;

using e2e::content::difference;
using e2e::content::kContent;
using e2e::content::lines;

struct Outcome {
    std::vector<std::string> before, after;
    std::vector<std::pair<std::string, std::string>> journal;
};

// The water calculation on the house sample; `refuse` > 0 makes the CAD
// refuse its refuse-th command. The user closes the CAD at the command's
// end: its group's end seen and no group open any more.
Outcome runWater(long refuse) {
    Outcome o;
    e2e::DrenixCadSession s;
    std::string user = std::string(refuse > 0 ? "giveup 65000\n" : "") +
                       "waitlink\n"
                       "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
                       "pick VXVODA\n"
                       "waitprompt\n"
                       "string _ALL\n"
                       "string \n"
                       "waitfor _.undo _end\n"
                       "waitgroups 0\n"
                       "close\n";
    [&] {
        ASSERT_NO_FATAL_FAILURE(s.install(user, {":V\xFDpo\xE8"
                                                 "et vodovodu:VXVODA::TzbPlumbingCalc:"}));
    }();
    const fs::path made = s.root_.path() / "made";
    e2e::runPython(
        {(vxtest::sourceDir() / "data" / "drawings" / "make_water_networks.py").string(), made.string()});
    fs::copy_file(made / "water_house.dxf", s.drawing_);
    o.before = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    if (refuse > 0)
        std::ofstream(s.in_.cadProgram.parent_path() / "vxcad.ini", std::ios::app)
            << "RefuseCommand=" << refuse << "\n";
    s.run();
    o.after = lines(e2e::runPython({"-c", kContent, s.drawing_.string()}));
    o.journal = vxcad::readJournal(s.in_.journal);
    return o;
}

std::string journalOf(const Outcome& o) {
    std::string out;
    for (const auto& [kind, text] : o.journal)
        out += "  " + kind + ": " + text + "\n";
    return out;
}

// The CAD's count of open undo groups when the session ended.
std::string groupsLeftOpen(const Outcome& o) {
    std::string open = "0";
    for (const auto& [kind, text] : o.journal)
        if (kind == "undo-groups")
            open = text;
    return open;
}

TEST(DrenixFrameEnd, TheFramesRefusedGroupEndIsSentAgain) {
    const Outcome clean = runWater(0);
    ASSERT_FALSE(clean.before.empty());
    ASSERT_NE(clean.after, clean.before) << "nothing calculated\n" << journalOf(clean);
    ASSERT_EQ(groupsLeftOpen(clean), "0") << journalOf(clean);
    // The command's last end of a group is the frame's.
    const std::vector<std::string> commands = e2e::faults::stepsOf(clean.journal)["RefuseCommand"];
    long last = 0;
    for (std::size_t i = 0; i < commands.size(); ++i)
        if (plat::text::asciiUpper(commands[i]).rfind("_.UNDO _END", 0) == 0)
            last = long(i) + 1;
    ASSERT_GT(last, 0) << journalOf(clean);
    SCOPED_TRACE("RefuseCommand=" + std::to_string(last));

    const Outcome refused = runWater(last);
    ASSERT_TRUE(std::any_of(refused.journal.begin(), refused.journal.end(), [](const auto& e) {
        return e.first == "fault";
    })) << journalOf(refused);
    EXPECT_EQ(refused.after, clean.after) << difference(clean.after, refused.after) << journalOf(refused);
    EXPECT_EQ(groupsLeftOpen(refused), "0") << journalOf(refused);
    // The user met the command's end: no wait of the script ran out.
    for (const auto& [kind, text] : refused.journal)
        EXPECT_NE(kind, "script-timeout") << text << "\n" << journalOf(refused);
}

} // namespace drenixFrameEndE2e
} // namespace
