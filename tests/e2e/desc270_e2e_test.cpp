// Multi-row descriptions end to end: the outside test host loads Ts2D270.vrx
// beside it and calls its export `desc270` by name while the stand-in CAD
// plays the user; the drawing the CAD saves is read back by ezdxf.

#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/outside_host/outside_host_session_testing.h"

namespace {

namespace fs = std::filesystem;

// What ezdxf reads of a drawing's model space: each entity's type and layer, in order.
const char* entitySummary = "print(sorted((e.dxftype(), e.dxf.layer) for e in msp))\n";

std::string summaryOf(const fs::path& drawing) {
    return outside::ezdxf(drawing, entitySummary);
}

// The export ends without a box and without touching the drawing when it
// lacks its resource module, or its host lacks the main-window service.
TEST(DescriptionEndToEnd, WithoutResourcesOrHostServiceNothingIsShownOrDrawn) {
    struct Case {
        const char* name;
        std::vector<std::string> modules;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"no resource module", {"Ts2D270.vrx"}, {"module Ts2D270.vrx", "call desc270"}},
        {"no main window service",
         {"Ts2D270.vrx", "Ts2D270.vxr"},
         {"module Ts2D270.vrx", "clearslot 20", "call desc270"}},
    };
    const fs::path plan = vxtest::sourceDir() / "data" / "drawings" / "plan.dxf";
    const std::string before = summaryOf(plan);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        outside::Options o;
        o.modules = c.modules;
        auto run = outside::run(c.calls, "", o);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.results, (std::vector<std::string>{"desc270 0", "done"})) << run.output;
        EXPECT_TRUE(plat::readMessageBoxRecords().empty());
        EXPECT_EQ(summaryOf(run.drawing), before);
    }
}

} // namespace

namespace {

// Runs desc270 once with a script for its dialogs and the CAD's user; gives the run.
outside::Run runDescription(const fs::path& folder, const std::string& dialogs, const std::string& user) {
    const fs::path script = folder / "desc_dialogs.txt";
    // Our literals are CP1250; the scripts and ezdxf speak UTF-8.
    e2e::writeFile(script, plat::text::cp1250ToUtf8(dialogs));
    outside::Options o;
    o.modules = {"Ts2D270.vrx", "Ts2D270.vxr"};
    o.environment = {"VORNEX_DIALOG_SCRIPT=" + script.string()};
    return outside::run({"module Ts2D270.vrx", "call desc270"}, user, o);
}

// ezdxf's answer to a snippet with Czech letters, back in CP1250.
std::string ask(const fs::path& drawing, const std::string& snippet) {
    return plat::text::utf8ToCp1250(outside::ezdxf(drawing, plat::text::cp1250ToUtf8(snippet)));
}

TEST(DescriptionEndToEnd, FreeTextRowsAsTyped) {
    vxtest::TempRuntimeRoot root;
    auto run = runDescription(root.path(),
                              "dialog 76\nset 208 \"Řádek jedna\\nDruhý řádek\"\nclick 110\ndialog 76\nok\n",
                              "point 100,100\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"desc270 0", "done"})) << run.output;
    EXPECT_EQ(ask(run.drawing, "print([(e.dxf.text, e.dxf.layer) for e in msp.query('TEXT') if "
                               "e.dxf.text.startswith(('Ř','D'))])"),
              "[('Řádek jedna', '0'), ('Druhý řádek', '0')]\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
}

} // namespace
