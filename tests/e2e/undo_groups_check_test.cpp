// Every end-to-end session of the companion leaves the CAD with no undo group
// open: the user's next U takes back the user's own last step and no more.
// Checked on each runtime root that holds the companion's installation
// before it goes, from the stand-in CAD's journal (its count of open groups
// whenever that changed).

#include "cad/cad_journal.h"
#include "tests/support/temp_root.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>

namespace {

namespace fs = std::filesystem;

void expectNoUndoGroupOpen(const fs::path& root) {
    std::error_code ec;
    // Sessions of the companion only: the tests of the stand-in CAD alone open groups of their own.
    if (!fs::exists(root / "program", ec))
        return;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() != "journal.log")
            continue;
        // A CAD its user closed or killed in the middle of a command (the test says so) has no next U.
        if (fs::exists(it->path().parent_path() / "closed_mid_command", ec))
            continue;
        std::string open = "0";
        // Closed at a prompt by the fault plan, or by its user (or gone) with
        // a command's group open: that CAD has no next U.
        bool closedAtPrompt = false;
        for (const auto& [kind, text] : vxcad::readJournal(it->path())) {
            if (kind == "undo-groups")
                open = text;
            closedAtPrompt = closedAtPrompt || (kind == "fault" && text.rfind("close at", 0) == 0) ||
                             (kind == "user" && (text == "close" || text == "vanish") && open != "0");
        }
        if (!closedAtPrompt) {
            EXPECT_EQ(open, "0") << "undo groups left open in the CAD of " << it->path();
        }
    }
}

const bool registered = (vxtest::addRootCheck(expectNoUndoGroupOpen), true);

} // namespace
