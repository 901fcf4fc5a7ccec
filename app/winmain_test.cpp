/*
 * Checks, in tables of input and expected result, the string helpers behind the second-instance
 * hand-over and the profile name filter; SCOPED_TRACE names the failing row by its input.
 */
#include "app/mainwnd.h"
#include "app/winmain.h"

#include <gtest/gtest.h>

namespace {

using namespace winmain_detail;

TEST(SecondInstance, HandOverPathLosesItsQuotesOnly) {
    struct Case {
        const char* cmdLine;
        const char* path;
    } cases[] = {
        {"", ""},
        {"\"", "\""}, // one character: kept
        {"\"\"", ""},
        {"\"C:\\a b\\x.dwg\"", "C:\\a b\\x.dwg"},
        {"C:\\x.dwg", "C:\\x.dwg"},
        {"\"C:\\x.dwg", "C:\\x.dwg"}, // an opening quote alone: the path keeps its last character
        {"C:\\x.dwg\"", "C:\\x.dwg"}, // a closing quote alone: and its first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmdLine);
        EXPECT_EQ(handOverPath(c.cmdLine), c.path);
    }
}

// Pasted into the open command, the third row would yield [open("x.dwg")][close("")], two commands
// instead of one. The first row's accented letters are bytes that are negative where char is
// signed, so a bare "below 0x20" test would wrongly refuse them.
TEST(SecondInstance, PathsThatWouldChangeTheOpenCommandAreRefused) {
    struct Case {
        const char* path;
        bool safe;
    } cases[] = {
        {"C:\\Výkresy\\dům (1).dwg", true},
        {"/home/u/a b/x.dxf", true},
        {"x.dwg\")][close(\"", false},
        {"x\".dwg", false},
        {"x[1].dwg", false},
        {"x]", false},
        {"x\ny.dwg", false},
        {"x\ty.dwg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isHandOverPathSafe(c.path), c.safe);
    }
    // Backslashes enter the command undoubled.
    EXPECT_EQ(openCommand("C:\\a b\\x.dwg"), "[open(\"C:\\a b\\x.dwg\")]");
}

TEST(SingleInstance, EventNameCarriesBothVersions) {
    // The versions print in decimal: 0x0F0102 is 15*65536 + 1*256 + 2 = 983298.
    EXPECT_EQ(singleInstanceEventName(0x0F0102, 3), "TESSARO_VORNEX_2D_983298_TZB_3");
    EXPECT_NE(singleInstanceEventName(1, 2), singleInstanceEventName(2, 1));
}

// The match is a case-insensitive prefix: "VORNE" is one letter short and "My VORNEX" has it
// later, so both are kept.
TEST(ProfileNameRestore, NamesOfTheCompanionsProfilesAreNotRestored) {
    struct Case {
        const char* name;
        const char* restored;
    } cases[] = {
        {"", ""},
        {"<<Unnamed Profile>>", "<<Unnamed Profile>>"},
        {"Vornex", ""},
        {"VORNEX LT 2D", ""},
        {"vornexLT", ""},
        {"VORNE", "VORNE"},
        {"My VORNEX", "My VORNEX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mainwnd_detail::profileNameToRestore(c.name), c.restored);
    }
}

} // namespace
