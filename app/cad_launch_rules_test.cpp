#include "app/cad_launch.h"

#include <gtest/gtest.h>

namespace {

TEST(CadLaunch, WindowMatchRule) {
    const AcadWindowNames names{"AutoCAD LT", "AutoCAD LT - ", "AutoCAD LT 2013", "AutoCAD LT 2013 - "};
    struct Case {
        const char* title;
        bool parent, owner;
        bool match;
    } cases[] = {
        {"AutoCAD LT 2013 - [Drawing1.dxf]", false, false, true}, // prefix 4, top-level
        {"AutoCAD LT - plan.dxf", false, false, true},            // prefix 2
        {"AutoCAD LT - plan.dxf", false, true, false},            // prefix needs no owner
        {"AutoCAD LT - plan.dxf", true, false, false},            // ... and no parent
        {"AutoCAD LT", false, true, true}, // a dialog titled exactly: accepted even when owned
        {"AutoCAD LT 2013", true, false, true},
        {"AutoCAD LT 2013 ", true, false, false},
        {"AutoCAD", false, false, false},
        {"", false, false, false}, // no title: skipped
    };
    for (const auto& c : cases)
        EXPECT_EQ(AcadWindowMatches(c.title, c.parent, c.owner, names), c.match) << c.title;

    // An empty prefix matches every titled top-level window.
    AcadWindowNames empty{"AutoCAD LT", "", "", "x"};
    EXPECT_TRUE(AcadWindowMatches("Anything", false, false, empty));
    EXPECT_FALSE(AcadWindowMatches("Anything", false, true, empty));
    // Only 199 characters of a title are read.
    std::string longTitle(250, 'a');
    AcadWindowNames exact{longTitle.substr(0, 199), "b", "", "b"};
    EXPECT_TRUE(AcadWindowMatches(longTitle, true, true, exact));
}

TEST(CadLaunch, ProgramNameAndArguments) {
    EXPECT_EQ(AcadProgramName(0, 2013), "ACADLT.EXE");
    EXPECT_EQ(AcadProgramName(0, 2007), "ACADLT.EXE");
    EXPECT_EQ(AcadProgramName(0, 2006), "ACLT.EXE");
    EXPECT_EQ(AcadProgramName(1, 2013), "ACAD.EXE");
    EXPECT_EQ(AcadProgramName(2, 2000), "ACAD.EXE");

    using V = std::vector<std::string>;
    struct Case {
        V in, out;
    } cases[] = {
        {{}, {}},
        {{"C:\\Výkresy\\plan 1.dxf"}, {"\"C:\\Výkresy\\plan 1.dxf\""}}, // a blank: quoted
        {{"\"C:\\a b.dxf\""}, {"\"C:\\a b.dxf\""}},                     // already quoted: unchanged
        {{"C:\\plan.dxf", "/p", "my profile"}, {"C:\\plan.dxf", "/p", "my profile"}}, // only the first
        {{"\"half quoted.dxf"}, {"\"\"half quoted.dxf\""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AcadArguments(c.in), c.out);
    EXPECT_EQ(AcadCommandLine("C:\\CAD\\ACADLT.EXE", AcadArguments({"C:\\a b.dxf", "/nologo"})),
              "C:\\CAD\\ACADLT.EXE \"C:\\a b.dxf\" /nologo");
}

} // namespace

#include "host/cmdline.h"

namespace {

TEST(CommandLinePlacement, WhollyOutsideTheVirtualScreen) {
    struct Case {
        int left, top, right, bottom;
        bool off;
    } cases[] = {
        {100, 100, 300, 200, false},     // on the screen
        {1900, 1000, 2100, 1100, false}, // partly on it
        {2000, 100, 2200, 200, true},    // right of it (a monitor that is gone)
        {-300, 100, -10, 200, true},     // left of it
        {100, -300, 300, -10, true},     // above it
        {100, 1200, 300, 1300, true},    // below it
        {1920, 1080, 2000, 1100, false}, // touching the corner counts as on it
    };
    for (const auto& c : cases) {
        WindowPlacement44 p;
        p.left = c.left;
        p.top = c.top;
        p.right = c.right;
        p.bottom = c.bottom;
        EXPECT_EQ(PlacementOffScreen(p, 0, 0, 1920, 1080), c.off) << c.left << "," << c.top;
    }
}

TEST(CadStart, RoamableRootFolderGivesItsSupportFolder) {
    struct Case {
        const char* value;
        const char* folder;
    } cases[] = {
        {"", ""}, // nothing is added
        {"C:\\Roam", "C:\\Roam\\Support"},
        {"C:\\Roam\\enu\\", "C:\\Roam\\enu\\Support"},
        {"C:\\Roam\\ /\\  ", "C:\\Roam\\Support"}, // the whole run of separators and blanks
        {"C:\\My Roam\\", "C:\\My Roam\\Support"}, // blanks inside stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RoamableSupportFolder(c.value), c.folder);
    }
}

} // namespace
