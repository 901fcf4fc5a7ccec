/*
 * Runs the input services against the simulated CAD of EngineTest and compares what they send,
 * print and return. The fixture answers variable reads from cad.vars, records the printed lines
 * and replaces the DXF loader with one that gives prepared counts. Sent texts are compared whole,
 * because the order of settings, DXFOUT and restoring is what matters. Loader, work folder and
 * line list are globals, so SetUp and TearDown must put them in order around each test.
 */
#include "host/erase_check.h"
#include "host/input_services.h"

#include "common/resbuf.h"
#include "host/menuwork_cad_testing.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

using namespace mwtest;

namespace {
namespace inputServicesTest {

// Two Ctrl+C characters, expected at the very end of a sent selection, after acltTail.
const std::string cancel = "\x03\x03";
// The work folder from SetUp with its backslashes turned, as the path must appear in the command
// text.
const std::string exchange = "C:/Temp/VX/DXFIN.DXF";

std::mutex linesLock;
std::vector<std::string> lines;
// The prefix keeps apart a line printed on its own and a text appended to one.
void printLine(const char* t) {
    std::lock_guard lock(linesLock);
    lines.push_back(std::string("print:") + t);
}
void appendLine(const char* t) {
    std::lock_guard lock(linesLock);
    lines.push_back(std::string("append:") + t);
}

// The picked objects the loader finds, one count per load (the last repeats).
std::vector<int> loadCounts;
int loads = 0;
// {0, 3} gives 0 on the first load and 3 on every later one. The list must not be empty, as
// front() is read each time.
int fakeLoad(const char* name, const DxfInLoad& how) {
    EXPECT_STREQ(name, dxfInFileName);
    EXPECT_FALSE(how.append);
    // The file is the selection's through its read.
    EXPECT_TRUE(selectionExportUnderWay());
    ++loads;
    int n = loadCounts.front();
    if (loadCounts.size() > 1)
        loadCounts.erase(loadCounts.begin());
    return n;
}

class InputServicesTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        {
            std::lock_guard lock(linesLock);
            lines.clear();
        }
        MenuWorkDispatch d;
        d.printLine = printLine;
        d.appendLine = appendLine;
        // The recorders, the loader and the variables are in place before initMenuWork starts the
        // engine.
        SetMenuWorkDispatch(d);
        loadCounts = {2};
        loads = 0;
        SetLoadDxfIn(fakeLoad);
        workFolder = "C:\\Temp\\VX";
        // Both on, so an ordinary selection has to change and restore both. Tests that want a bare
        // DXFOUT set them to 0.
        cad.vars = {{"PICKFIRST", "1"}, {"FILEDIA", "1"}};
        ASSERT_TRUE(initMenuWork(1));
    }
    void TearDown() override {
        // The loader is a global pointer; cleared, it cannot carry the fake into another test.
        SetLoadDxfIn(nullptr);
        workFolder.clear();
        EngineTest::TearDown();
    }
    // Hands out a copy taken under the lock, so a test can look through it without holding the
    // lock.
    std::vector<std::string> promptLines() {
        std::lock_guard lock(linesLock);
        return lines;
    }
    // The text acltSetVar sends for a whole number, one argument a line.
    static std::string setvar(const char* name, const char* value) {
        return std::string("'_.SETVAR\n") + name + "\n" + value + "\n";
    }
};

TEST_F(InputServicesTest, GetStringPromptDefaultAndTermination) {
    char buf[16] = "xxxxxxxxxxxxxxx";
    // The user just presses Enter, so the default must be filled in.
    cad.strings = {""};
    EXPECT_EQ(GetString("Delka", "100", buf, sizeof buf), resultOk);
    EXPECT_STREQ(buf, "100");
    EXPECT_EQ(cad.prompts.back(), "Delka <100> :");
    EXPECT_EQ(promptLines().back(), "print:Delka <100> :");

    // A default longer than the buffer is cut and terminated.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetString("Delka", "123456", small, sizeof small), resultOk);
    EXPECT_STREQ(small, "123");

    cad.strings = {"Ano"};
    EXPECT_EQ(GetString("Pokracovat", nullptr, buf, sizeof buf), resultOk);
    EXPECT_STREQ(buf, "Ano");

    // Cancelled, or no link: the code as given, and still a terminated buffer.
    cad.stringResults = {resultCancel};
    // Filled with x so that the empty string found afterwards can only come from the call.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetString("Delka", "100", buf, sizeof buf), resultCancel);
    EXPECT_STREQ(buf, "");
    cad.link = false;
    std::memset(buf, 'x', sizeof buf);
    size_t asked = cad.prompts.size();
    EXPECT_EQ(GetString("Delka", nullptr, buf, sizeof buf), resultError);
    EXPECT_STREQ(buf, "");
    // With the link closed the CAD is not asked at all.
    EXPECT_EQ(cad.prompts.size(), asked);
    EXPECT_EQ(promptLines().back(), "print:Delka"); // printed all the same
}

TEST_F(InputServicesTest, GetPointPromptsAndKeepsTheRequestFlag) {
    double p[3] = {};
    pointRequestActive = 0;
    EXPECT_EQ(GetPoint(nullptr, nullptr, p), resultOk);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[2], 3);
    // A null prompt takes text 112, and the link gets it with a newline in front.
    EXPECT_EQ(cad.prompts.back(), "\nZadejte bod:");
    EXPECT_EQ(pointRequestActive, 0);

    pointRequestActive = 1; // an outer request stays marked
    cad.stringResults = {resultCancel};
    double q[3] = {9, 9, 9};
    EXPECT_EQ(GetPoint(nullptr, "Bod", q), resultCancel);
    // The cancelled pick leaves the caller's point alone.
    EXPECT_EQ(q[0], 9);
    EXPECT_EQ(pointRequestActive, 1);
    pointRequestActive = 0;

    // The cancel does not matter here; the prompt does. U+010D becomes E8 and U+00E1 stays E1 in
    // code page 1250.
    EXPECT_EQ(GetPointW(nullptr, u"Po\u010D\u00E1tek", p), resultCancel);
    EXPECT_EQ(cad.prompts.back(), "\nPo\xE8\xE1tek");
}

TEST_F(InputServicesTest, WindowSelectionSendsOneDxfoutWithTheSettingsAroundIt) {
    const double a[3] = {0, 0, 0}, b[3] = {10, 10, 0};
    EXPECT_EQ(SsGet("W", a, b, 0), resultOk);
    EXPECT_EQ(loads, 1);
    // The mark that fakeLoad saw during the read must be gone once the selection returns.
    EXPECT_FALSE(selectionExportUnderWay());
    auto sent = cad.sent();
    ASSERT_EQ(sent.size(), 1u);
    // FILEDIA is changed first and restored last, with PICKFIRST inside it. Both corners have z 0,
    // so they go out as "0,0" and "10,10", and the empty line before _B ends the selection.
    EXPECT_EQ(sent[0], setvar("FILEDIA", "0") + setvar("PICKFIRST", "0") + "_dxfout\n" + exchange +
                           "\n_O\n_W\n0,0\n10,10\n\n_B\n" + setvar("PICKFIRST", "1") +
                           setvar("FILEDIA", "1") + acltTail + cancel);
}

TEST_F(InputServicesTest, SelectionTextsOfTheModes) {
    // Both already off, so no SETVAR is needed and each row's text stands alone between _O and _B.
    cad.vars["FILEDIA"] = "0";
    cad.vars["PICKFIRST"] = "0";
    const double a[3] = {1.5, 2, 0}, b[3] = {1234567.891, 2, 3};
    // A chain of three points, the fewest a list mode accepts: (0,0,0), (5,0,0) and (5,5,1). Only
    // the last has a z, and in a list each point decides that for itself.
    resbuf_16 v[3] = {};
    v[0].next = &v[1];
    v[1].next = &v[2];
    v[1].value.point[0] = 5;
    v[2].value.point[0] = 5;
    v[2].value.point[1] = 5;
    v[2].value.point[2] = 1;
    struct Row {
        const char* mode;
        const void *first, *second;
        std::string selection;
    } rows[] = {
        {"_c", a, b, "_C\n1.5,2,0\n1234567.891,2,3\n"}, // z of one point: both in 3D; every digit kept
        {"ALL", nullptr, nullptr, "_ALL\n"},
        {"a", nullptr, nullptr, "_ALL\n"},
        {"wp", v, nullptr, "_WP\n0,0\n5,0\n5,5,1\n\n"},
        {"F", v, nullptr, "_F\n0,0\n5,0\n5,5,1\n\n"},
        {"L", nullptr, nullptr, "_L\n"},
        {"P", nullptr, nullptr, "_P\n"},
        {nullptr, a, nullptr, "_SI\n1.5,2\n"},
    };
    for (const Row& r : rows) {
        size_t before = cad.sent().size();
        EXPECT_EQ(SsGet(r.mode, r.first, r.second, 0), resultOk) << r.selection;
        auto sent = cad.sent();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back(),
                  "_dxfout\n" + exchange + "\n_O\n" + r.selection + "\n_B\n" + acltTail + cancel);
    }
}

// The rows in turn: two points where three are needed, a second argument beside a list, a window
// with one corner, an unknown mode, and a prompt mode without its text.
TEST_F(InputServicesTest, ModesAndArgumentsThatDoNotFitSendNothing) {
    const double a[3] = {};
    resbuf_16 v[2] = {};
    v[0].next = &v[1];
    struct Row {
        const char* mode;
        const void *first, *second;
    } rows[] = {{"CP", v, nullptr},
                {"CP", v, a},
                {"W", a, nullptr},
                {"Q", nullptr, nullptr},
                {":$", nullptr, nullptr}};
    for (const Row& r : rows)
        EXPECT_EQ(SsGet(r.mode, r.first, r.second, 0), resultFailed) << r.mode;
    EXPECT_TRUE(cad.sent().empty());
    // SetCollectMode returns the mode it replaces, so 0 shows that the refused selections put it
    // back.
    EXPECT_EQ(SetCollectMode(0), 0);
}

TEST_F(InputServicesTest, ImpliedSelectionTurnsPickfirstOnAroundItAndErase) {
    cad.vars["PICKFIRST"] = "0";
    cad.vars["FILEDIA"] = "0";
    EXPECT_EQ(SsGet("I", nullptr, nullptr, 1), resultOk);
    auto sent = cad.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], setvar("PICKFIRST", "1") + "_dxfout\n" + exchange + "\n_O\n_P\n\n_B\n" +
                           setvar("PICKFIRST", "0") + "_erase\n_p\n\n" + acltTail + cancel);
}

TEST_F(InputServicesTest, UserSelectionIsAskedAgainUntilSomethingIsPicked) {
    // The first selection finds nothing, the second finds three objects.
    loadCounts = {0, 3};
    EXPECT_EQ(SsGet(nullptr, nullptr, nullptr, 0), resultOk);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(cad.macros.size(), 2u); // the pause makes each a paused macro
    auto p = promptLines();
    // Two passes of two lines each: the request and the count. The first count is 0, the last 3.
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], "print:Vyberte objekty:");
    EXPECT_EQ(p[3], "print:Nalezeno objekt\xF9: 3");
}

TEST_F(InputServicesTest, SelectionAtAPointThatFindsNothingIsNotRepeated) {
    loadCounts = {0};
    const double at[3] = {4, 5, 0};
    // A given point means no pause for the user, so the empty result is accepted after a single
    // load.
    EXPECT_EQ(SsGet(nullptr, at, nullptr, 0), resultOk);
    EXPECT_EQ(loads, 1);
}

TEST_F(InputServicesTest, FailedSelectionRestoresSettingsAndSays) {
    // With this exit value the paused macro reports resultError, which reaches the user as -5001.
    cad.exitValue = "3"; // the user cancelled the paused selection
    EXPECT_EQ(SsGet(nullptr, nullptr, nullptr, 0), resultError);
    EXPECT_EQ(loads, 0);
    auto sent = cad.sent();
    // The restores come as separate sends because collecting has been switched off by the time the
    // failure is known.
    ASSERT_EQ(sent.size(), 3u); // the DXFOUT, then both restores directly
    EXPECT_EQ(sent[1], setvar("PICKFIRST", "1"));
    EXPECT_EQ(sent[2], setvar("FILEDIA", "1"));
    EXPECT_EQ(promptLines().back(), "append: V\xFD\x62\xECr se nezda\xF8il (-5001).");
}

TEST_F(InputServicesTest, SelectionWithoutLoaderOrPickfirstFails) {
    SetLoadDxfIn(nullptr);
    // The DXFOUT itself succeeds; it is the load without a loader that makes the result a failure.
    EXPECT_EQ(SsGet("L", nullptr, nullptr, 0), resultFailed);
    cad.vars.erase("PICKFIRST");
    size_t n = cad.sent().size();
    // PICKFIRST is read before anything is sent, so a failed read ends the selection with its own
    // code and sends nothing.
    EXPECT_EQ(SsGet("L", nullptr, nullptr, 0), resultError);
    EXPECT_EQ(cad.sent().size(), n);
}

TEST_F(InputServicesTest, SystemVariablesByType) {
    cad.vars["VIEWCTR"] = "1.5,2";
    cad.vars["CLAYER"] = "Stena";
    resbuf_16 v{};
    v.code = typePoint3d;
    EXPECT_EQ(acltGetVar("VIEWCTR", &v), resultOk);
    EXPECT_EQ(v.value.point[0], 1.5);
    EXPECT_EQ(v.value.point[2], 0);
    v = {};
    v.code = typeString;
    EXPECT_EQ(acltGetVar("CLAYER", &v), resultOk);
    EXPECT_STREQ(v.value.text, "Stena");
    // The string type gives a heap copy that the caller releases with free().
    std::free(v.value.text);
    v = {};
    // A type outside the conversion switch is refused even though the variable exists.
    v.code = typeEntityName;
    EXPECT_EQ(acltGetVar("CLAYER", &v), resultError);
    v.code = typeLong;
    EXPECT_EQ(acltGetVar("NOSUCH", &v), resultError);

    // A 2D point goes out with the record's z, as a transparent command without a wait.
    v = {};
    v.code = typePoint2d;
    v.value.point[0] = 1;
    v.value.point[1] = 2;
    v.value.point[2] = 3;
    EXPECT_EQ(acltSetVar("VIEWCTR", &v), resultOk);
    // The record is 2D, yet all three coordinates are sent, z included, and neither acltTail nor
    // the cancel characters follow.
    EXPECT_EQ(cad.sent().back(), "'_.SETVAR\nVIEWCTR\n1.,2.,3.\n");
    v.code = typeEntityName;
    EXPECT_EQ(acltSetVar("VIEWCTR", &v), resultError);
}

} // namespace inputServicesTest
} // namespace
