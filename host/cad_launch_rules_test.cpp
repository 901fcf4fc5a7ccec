/*
 * Checks the rules that recognise the CAD's window by its title and that build the program name
 * and command line for starting it. The tests run tables of inputs and expected results through
 * these functions, and a few single calls cover the limits. All inputs are made up here, so no
 * window or process is created.
 */
#include "host/cad_launch.h"

#include <gtest/gtest.h>

namespace {

TEST(CadLaunch, WindowMatchRule) {
    // The order is exact title, prefix, exact title, prefix. Exact names match whatever the parent
    // and owner; prefixes need a window with neither.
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
        {"AutoCAD LT", false, true, true},                        // a dialog titled exactly: accepted even when owned
        {"AutoCAD LT 2013", true, false, true},
        {"AutoCAD LT 2013 ", true, false, false},
        {"AutoCAD", false, false, false},
        {"", false, false, false},                                // no title: skipped
    };
    for (const auto& c : cases) EXPECT_EQ(AcadWindowMatches(c.title, c.parent, c.owner, names), c.match) << c.title;

    // An empty prefix matches every titled top-level window.
    AcadWindowNames empty{"AutoCAD LT", "", "", "x"};
    EXPECT_TRUE(AcadWindowMatches("Anything", false, false, empty));
    EXPECT_FALSE(AcadWindowMatches("Anything", false, true, empty));
    // Only 199 characters of a title are read.
    std::string longTitle(250, 'a');
    // The title has 250 characters and the name 199, so they are equal only after the cut. Parent
    // and owner are both set to rule out a prefix match.
    AcadWindowNames exact{longTitle.substr(0, 199), "b", "", "b"};
    EXPECT_TRUE(AcadWindowMatches(longTitle, true, true, exact));
}

TEST(CadLaunch, ProgramNameAndArguments) {
    EXPECT_EQ(AcadProgramName(0, 2013), "ACADLT.EXE");
    // With kind 0 the year decides, and 2007 is the first with the newer name; the other kinds
    // tested give ACAD.EXE.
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
    // A leading quote alone does not count as quoted: the half-quoted name is wrapped whole and so
    // starts with two quotes.
    for (const auto& c : cases) EXPECT_EQ(AcadArguments(c.in), c.out);
    // Quoting is done before joining, so the blank inside the drawing's name stays apart from the
    // blanks between arguments.
    EXPECT_EQ(AcadCommandLine("C:\\CAD\\ACADLT.EXE", AcadArguments({"C:\\a b.dxf", "/nologo"})),
              "C:\\CAD\\ACADLT.EXE \"C:\\a b.dxf\" /nologo");
}

} // namespace
