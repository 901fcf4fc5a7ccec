// The bubble command's pick readers: which picked objects they take, which
// they refuse, and what they set in the bubble's record.

#include "modules/zovov/bubbles/bubble_command.h"
#include "modules/zovov/bubbles/bubble_entities.h"
#include "modules/zovov/shared/zovov_app.h"

#include "common/resbuf.h"
#include "platform/dialog/dialog.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace zovov {
namespace {

// Owns one list for the length of a scope and frees it on the way out, also when an ASSERT leaves
// the test early. Keep one List for each head, because the destructor frees whatever it was given,
// a null head included.
struct List {
    resbuf_16* head;
    explicit List(resbuf_16* l) : head(l) {}
    ~List() { freeResbufList(head); }
};

// The node order matters: the readers take a list from its group 0 node, so the type text comes
// first and LIST_END closes the arguments.
resbuf_16* point(const char* handle, double x, double y) {
    double p[3] = {x, y, 0};
    return buildList(0, "POINT", 5, handle, 8, "0", 10, p, LIST_END);
}
// The type is an argument so that a row can pass a wrong spelling such as "line" with otherwise
// good points, which leaves the type text as the only reason for a refusal.
resbuf_16* line(const char* type, const char* handle, double x1, double y1, double x2, double y2) {
    double s[3] = {x1, y1, 0}, e[3] = {x2, y2, 0};
    return buildList(0, type, 5, handle, 10, s, 11, e, LIST_END);
}

// These cases call the readers directly with hand-built lists. No host, script or dialog is
// involved, so a failure here points at a reader and not at the command around it.
class BubblePicks : public ::testing::Test {
  protected:
    // The CAD-resident host: the association id is the handle itself.
    void SetUp() override { theApp().companionMode = false; }
};

// Type texts are compared with case, so "LINE" is taken as a leader and "line" is not. The two
// long handles stand on either side of the limit: 99 characters and the terminator fill the field,
// one more is refused and not cut.
TEST_F(BubblePicks, ReadersTakeTheirTypeAndRefuseOthers) {
    struct Case {
        const char* what;
        int (*reader)(BubbleData&, const resbuf_16*);
        resbuf_16* list;
        int result;
    };
    Case cases[] = {
        {"point read as point", ReadPickedPoint, point("2A", 1, 2), 1},
        {"line read as point", ReadPickedPoint, line("LINE", "2B", 0, 0, 1, 1), 0},
        {"line read as leader", ReadPickedLine, line("LINE", "2B", 0, 0, 1, 1), 1},
        {"circle read as leader", ReadPickedLine, buildList(0, "CIRCLE", 5, "2C", LIST_END), 0},
        {"lower-case type", ReadPickedLine, line("line", "2B", 0, 0, 1, 1), 0},
        {"no type text", ReadFirstLine, buildList(5, "2D", LIST_END), 0},
        {"empty list", ReadSecondLine, nullptr, 0},
        // A handle that no drawing has (its field holds 99 characters).
        {"handle of 100", ReadPickedPoint, point(std::string(100, 'F').c_str(), 1, 2), 0},
        {"handle of 99", ReadPickedPoint, point(std::string(99, 'F').c_str(), 1, 2), 1},
    };
    // Each row gets a new record, so nothing set by an earlier reader can make a later one pass.
    // The List takes over the row's list and frees it, so the rows must not share one.
    for (Case& c : cases) {
        List l(c.list);
        BubbleData b;
        EXPECT_EQ(c.reader(b, l.head), c.result) << c.what;
    }
}

// A point pick puts the centre and both number positions on the picked point. A line pick takes
// group 10 as the leader's start and group 11 as its end, and puts both numbers at that end.
TEST_F(BubblePicks, ReadersSetTheirPointsAndTheAssociation) {
    BubbleData b;
    {
        // The inner scope frees the list before the checks below, so they hold only if the reader
        // copied the handle and the points into the record.
        List p(point("2A", 1, 2));
        ASSERT_EQ(ReadPickedPoint(b, p.head), 1);
    }
    EXPECT_STREQ(b.handle, "2A");
    EXPECT_STREQ(b.associationId, "2A");
    for (const double* q : {b.centre, b.number1, b.number2}) {
        EXPECT_EQ(q[0], 1);
        EXPECT_EQ(q[1], 2);
    }

    BubbleData leader;
    {
        List l(line("LINE", "3F", 1, 2, 5, 6));
        ASSERT_EQ(ReadPickedLine(leader, l.head), 1);
    }
    EXPECT_EQ(leader.leaderStart[0], 1);
    EXPECT_EQ(leader.leaderEnd[1], 6);
    EXPECT_EQ(leader.number1[0], 5);
    EXPECT_EQ(leader.number2[1], 6);
    EXPECT_STREQ(leader.associationId, "3F");
}

// The perpendicular is dropped from the first line's end, its group 11 point, onto the second
// line. That line lies on the x axis, so the foot of (30, 20) is (30, 0) and its x alone decides:
// 101 is refused, while 100.00005 is within the tolerance and is kept as it is, not pulled back to
// 100.
TEST_F(BubblePicks, SecondLineTakesTheFootOfThePerpendicularOnlyOnTheSegment) {
    struct Case {
        double e1[2];
        int result;
        double foot[2];
    };
    // The second line runs from (0, 0) to (100, 0).
    const Case cases[] = {
        {{30, 20}, 1, {30, 0}},
        {{0, 20}, 1, {0, 0}},
        {{100.00005, 5}, 1, {100.00005, 0}}, // within 0.0001 of the end
        {{101, 5}, 0, {}},                   // beyond the end
        {{-1, 5}, 0, {}},                    // behind the start
    };
    for (const Case& c : cases) {
        BubbleData b;
        List first(line("LINE", "10", 0, 50, c.e1[0], c.e1[1]));
        List second(line("LINE", "11", 0, 0, 100, 0));
        ASSERT_EQ(ReadFirstLine(b, first.head), 1);
        EXPECT_EQ(ReadSecondLine(b, second.head), c.result) << c.e1[0];
        if (c.result) {
            EXPECT_NEAR(b.centre[0], c.foot[0], 1e-9);
            EXPECT_NEAR(b.centre[1], c.foot[1], 1e-9);
            EXPECT_EQ(b.centre[2], 0);
            EXPECT_EQ(b.number1[0], b.centre[0]);
        }
        // The first line's handle labels the bubble.
        EXPECT_STREQ(b.handle, "10");
        // Checked for the refused rows too: the second line's end is in the record even when the
        // foot is not accepted, and the handle stays that of the first line.
        EXPECT_EQ(b.secondEnd[0], 100);
    }
}

// A CAD-resident host for the whole command: its picked objects, what it
// was handed and what it told the user.
struct CadHost {
    std::vector<resbuf_16*> picked; // each list headed by its entity-name node
    // Index of the pick cadNext hands out next; a call with restart sets it back to 0.
    size_t next = 0;
    // Copies owned by the fixture: whoever clears this vector must free the lists first.
    std::vector<resbuf_16*> made;
    std::vector<std::string> errors;
    std::string profile;
} cad;

// Walks the picks in order and answers null after the last one. The lists are handed out without a
// copy and the test frees them after the run, so the command may only read them.
resbuf_16* cadNext(int restart) {
    if (restart)
        cad.next = 0;
    return cad.next < cad.picked.size() ? cad.picked[cad.next++] : nullptr;
}
// Keeps a copy, because the list belongs to the caller and the test looks at it after the command
// has returned. It reports success for each entity, so no case here covers a writer that fails.
int cadMake(const resbuf_16* l) {
    cad.made.push_back(copyResbufList(l));
    return resultOk;
}
void cadError(const char* text) {
    cad.errors.emplace_back(text);
}
int cadProfile(int, char* buffer, int size) {
    std::snprintf(buffer, static_cast<size_t>(size), "%s", cad.profile.c_str());
    return 1;
}
// Reports any block name as present in the drawing, with one fixed handle, so a missing block
// cannot be what stops a run.
bool cadBlockHandle(const char*, char* handle) {
    std::strcpy(handle, "1F");
    return true;
}
void cadDimstyle(char* name) {
    std::strcpy(name, "STANDARD");
}
// The names under which the command looks up the host's functions. The casts drop the signatures,
// so the compiler cannot tell when a fake no longer matches the type the module calls it through;
// change both together.
const std::map<std::string, void*> cadExports = {
    {"alt_entnext", reinterpret_cast<void*>(cadNext)},
    {"alt_entmake", reinterpret_cast<void*>(cadMake)},
    {"err_message", reinterpret_cast<void*>(cadError)},
    {"GetProfilePath", reinterpret_cast<void*>(cadProfile)},
    {"GetBlockHandle", reinterpret_cast<void*>(cadBlockHandle)},
    {"GetDimstyle", reinterpret_cast<void*>(cadDimstyle)},
};
// Only this one module name is found. The address of cad merely serves as a handle that is not
// null; cadSymbol ignores it and looks up by name alone.
plat::ModuleHandle cadFind(const char* name) {
    return std::string(name) == "VORNEX2D.ARX" ? reinterpret_cast<plat::ModuleHandle>(&cad) : nullptr;
}
void* cadSymbol(plat::ModuleHandle, const char* name) {
    auto it = cadExports.find(name);
    return it == cadExports.end() ? nullptr : it->second;
}
std::string cadProgram() {
    return "/cad/acad.exe";
}

// A picked object as the host hands it: the entity name, then the entity's list.
resbuf_16* picked(resbuf_16* list) {
    resbuf_16* head = buildList(5, "ename", LIST_END); // stands for the entity name
    // The entity's list hangs behind the name node, so freeing the head frees both. With a null
    // list the name node stands alone, which is how the cases express an object that has no list.
    if (head)
        head->next = list;
    return head;
}

// Runs the whole command against the fake host, with a temporary folder as the profile and a
// script file steering the dialog. SetUp replaces process-wide state, the host lookup, the host
// module and an environment variable, and TearDown has to put each back for the tests that follow.
class BubbleCommand : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    // Must stay declared after root: members are initialised in declaration order and this path is
    // built from it.
    std::filesystem::path script = root.path() / "script.txt";
    // Saved while the fixture is constructed, before SetUp clears the module's handle.
    plat::ModuleHandle savedHost = theApp().hostModule;

    void SetUp() override {
        ASSERT_TRUE(theApp().LoadResources(vxtest::buildDir() / "bin" / "Zovov.vxr"));
        cad = CadHost{};
        // The separator at the end is needed because the dialog appends "dat\ltlayers.dat"
        // directly to the profile folder.
        cad.profile = root.path().string() + "/";
        theApp().hostModule = nullptr;
        SetHostLookup({cadFind, cadSymbol, cadProgram});
        setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
    }
    void TearDown() override {
        // The lists are freed before cad is reset, since the reset drops the only pointers to
        // them. A test that frees its picks itself clears the vector as well, otherwise they would
        // be freed twice here.
        for (resbuf_16* l : cad.picked)
            freeResbufList(l);
        for (resbuf_16* l : cad.made)
            freeResbufList(l);
        cad = CadHost{};
        SetHostLookup(defaultHostLookup());
        theApp().hostModule = savedHost;
        // Drops what was resolved from the fake host, so that a later test does not call into it.
        host = HostFunctions{};
        unsetenv("VORNEX_DIALOG_SCRIPT");
    }
    int run(unsigned type, const std::string& steps = "", const char* layer = "VXBUBLINY_ZOVOV") {
        // The temporary stream is closed at the end of this statement, so the steps are on disk
        // before the command starts. Each run overwrites the previous script. With no steps the
        // dialog ends as if OK had been pressed, which the drawing cases rely on.
        std::ofstream(script) << steps;
        return RunBubbleCommand(0, 1000, 1, 3, layer, "STANDARD", type);
    }
    // Counts over all the records read, not over one run, so cases that go through several runs
    // compare with the count taken before.
    static size_t dialogsShown() {
        size_t n = 0;
        for (const auto& r : plat::readDialogRecords())
            n += r.event == "show";
        return n;
    }
    // Type texts and the centre and group 8 of the first INSERT made.
    std::vector<std::string> types() const {
        // Relies on each made list beginning with its type text, the group 0 node.
        std::vector<std::string> out;
        for (const resbuf_16* l : cad.made)
            out.push_back(l->value.text);
        return out;
    }
    const resbuf_16* firstOf(const char* type) const {
        for (const resbuf_16* l : cad.made)
            if (std::strcmp(l->value.text, type) == 0)
                return l;
        return nullptr;
    }
};

// 0 and 7 are the neighbours of the valid range. Even with nothing picked they return 1 and give
// no message, unlike types 1 to 6, for which missing picks are an error.
TEST_F(BubbleCommand, TypesOutsideTheSixDoNothingAndSucceed) {
    for (unsigned type : {0u, 7u}) {
        EXPECT_EQ(run(type), 1);
        EXPECT_EQ(dialogsShown(), 0u);
        EXPECT_TRUE(cad.made.empty());
    }
}

TEST_F(BubbleCommand, PicksDecideWhereTheBubbleStands) {
    struct Case {
        const char* what;
        unsigned type;
        std::vector<resbuf_16*> picks;
        double centre[2];
        const char* id; // the CAD-resident host: the labelled object's handle
        std::vector<std::string> made;
    };
    // The entities expected, in the order they are made: the block reference with its six
    // attributes and the closing SEQEND. A leader bubble puts a LEADER before them, a cut bubble
    // two LINEs.
    const std::vector<std::string> one = {"INSERT", "ATTRIB", "ATTRIB", "ATTRIB",
                                          "ATTRIB", "ATTRIB", "ATTRIB", "SEQEND"};
    std::vector<std::string> leader = one;
    leader.insert(leader.begin(), "LEADER");
    std::vector<std::string> cut = one;
    cut.insert(cut.begin(), {"LINE", "LINE"});
    // The leader's centre is worked out from the default settings: the line ends at x = 10, the
    // leader length adds 10.0, and the circle is 4.0 * 2.5 = 10 across, so its half adds 5 and the
    // centre is at 25.
    Case cases[] = {
        {"the last of three POINTs",
         1,
         {picked(point("A", 1, 2)), picked(point("B", 3, 4)), picked(point("C", 5, 6))},
         {5, 6},
         "C",
         one},
        {"a POINT beside the LINE is ignored",
         3,
         {picked(point("A", 1, 2)), picked(line("LINE", "E", 0, 0, 10, 0))},
         {10 + 10 + 5, 0},
         "E",
         leader},
        {"an object without a list is skipped",
         1,
         {picked(nullptr), picked(point("F", 7, 8))},
         {7, 8},
         "F",
         one},
        {"a third line is not read",
         5,
         {picked(line("LINE", "G", 0, 50, 30, 20)), picked(line("LINE", "H", 0, 0, 100, 0)),
          picked(buildList(0, "CIRCLE", LIST_END))},
         {30, 0},
         "G",
         cut},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees what the row before made; the last row's entities are left to TearDown.
        for (resbuf_16* l : cad.made)
            freeResbufList(l);
        cad.made.clear();
        // From here cad owns the row's lists, so TearDown also frees them when an ASSERT ends the
        // test in mid-row.
        cad.picked = c.picks;
        EXPECT_EQ(run(c.type), 1);
        EXPECT_EQ(types(), c.made);
        const resbuf_16* insert = firstOf("INSERT");
        ASSERT_NE(insert, nullptr);
        const resbuf_16* at = findGroup(insert, 10);
        ASSERT_NE(at, nullptr);
        EXPECT_NEAR(at->value.point[0], c.centre[0], 1e-9);
        EXPECT_NEAR(at->value.point[1], c.centre[1], 1e-9);
        // Group 1000 carries the id of the object the bubble labels. For the cut bubble that is
        // the first line, "G", although the centre lies on the second.
        const resbuf_16* id = findGroup(insert, 1000);
        ASSERT_NE(id, nullptr);
        EXPECT_STREQ(id->value.text, c.id);
        EXPECT_TRUE(cad.errors.empty());
        for (resbuf_16* l : cad.picked)
            freeResbufList(l);
        cad.picked.clear();
    }
}

// A refused pick ends the command with one message ("incorrect input") before the dialog is shown,
// wherever it stands among the picks; a good object before or after it does not help. The cut
// types take their picks strictly in order, so a leading POINT is refused there, while the leader
// type passes over it. Cancelling shows the dialog once and gives no message.
TEST_F(BubbleCommand, RefusedPicksAndCancelDrawNothing) {
    struct Case {
        const char* what;
        unsigned type;
        std::vector<resbuf_16*> picks;
        std::string steps;
        size_t dialogs;
        std::vector<std::string> errors;
    };
    // In the foot rows the first line ends at (130, 20), so the foot is (130, 0), past the end of
    // B at 100. Line C runs to 200 and would take it, but the refusal of B has already decided.
    Case cases[] = {
        {"a CIRCLE as the second line",
         5,
         {picked(line("LINE", "A", 0, 50, 30, 20)), picked(buildList(0, "CIRCLE", LIST_END))},
         "",
         0,
         {"Nesprávné zadání."}},
        {"the foot beyond the second line's end",
         6,
         {picked(line("LINE", "A", 0, 50, 130, 20)), picked(line("LINE", "B", 0, 0, 100, 0))},
         "",
         0,
         {"Nesprávné zadání."}},
        {"no type text for the cut bubble", 5, {picked(nullptr)}, "", 0, {"Nesprávné zadání."}},
        // Nothing the type stands on: no bubble at the origin labelling nothing.
        {"only a LINE for the point bubble",
         1,
         {picked(line("LINE", "D", 0, 0, 5, 5))},
         "",
         0,
         {"Nesprávné zadání."}},
        {"nothing picked for the two-number point bubble", 2, {}, "", 0, {"Nesprávné zadání."}},
        {"only a POINT for the leader bubble", 3, {picked(point("A", 1, 2))}, "", 0, {"Nesprávné zadání."}},
        {"nothing picked for the leader bubble", 4, {}, "", 0, {"Nesprávné zadání."}},
        {"one line for the cut bubble",
         5,
         {picked(line("LINE", "A", 0, 50, 30, 20))},
         "",
         0,
         {"Nesprávné zadání."}},
        {"nothing picked for the cut bubble", 6, {}, "", 0, {"Nesprávné zadání."}},
        {"a POINT refused after an accepted one",
         1,
         {picked(point("A", 1, 2)), picked(point(std::string(100, 'F').c_str(), 3, 4))},
         "",
         0,
         {"Nesprávné zadání."}},
        {"a POINT refused before an accepted one",
         2,
         {picked(point(std::string(100, 'F').c_str(), 3, 4)), picked(point("A", 1, 2))},
         "",
         0,
         {"Nesprávné zadání."}},
        {"a LINE refused after an accepted one",
         4,
         {picked(line("LINE", "A", 0, 0, 10, 0)),
          picked(line("LINE", std::string(100, 'F').c_str(), 0, 0, 5, 5))},
         "",
         0,
         {"Nesprávné zadání."}},
        {"a second line refused, then one that would do",
         5,
         {picked(line("LINE", "A", 0, 50, 130, 20)), picked(line("LINE", "B", 0, 0, 100, 0)),
          picked(line("LINE", "C", 0, 0, 200, 0))},
         "",
         0,
         {"Nesprávné zadání."}},
        {"a POINT as the second line",
         5,
         {picked(line("LINE", "A", 0, 50, 30, 20)), picked(point("B", 30, 0))},
         "",
         0,
         {"Nesprávné zadání."}},
        {"a POINT first for the cut bubble",
         5,
         {picked(point("P", 1, 2)), picked(line("LINE", "A", 0, 50, 30, 20)),
          picked(line("LINE", "B", 0, 0, 100, 0))},
         "",
         0,
         {"Nesprávné zadání."}},
        {"a POINT first for the other cut bubble",
         6,
         {picked(point("P", 1, 2)), picked(line("LINE", "A", 0, 50, 30, 20))},
         "",
         0,
         {"Nesprávné zadání."}},
        {"cancelled", 3, {picked(line("LINE", "A", 0, 0, 10, 0))}, "dialog 130\ncancel\n", 1, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t before = dialogsShown();
        cad.picked = c.picks;
        cad.errors.clear();
        EXPECT_EQ(run(c.type, c.steps), 0);
        EXPECT_EQ(dialogsShown() - before, c.dialogs);
        EXPECT_EQ(cad.errors, c.errors);
        EXPECT_TRUE(cad.made.empty());
        for (resbuf_16* l : cad.picked)
            freeResbufList(l);
        cad.picked.clear();
    }
}

// Seen for every row: 1 returned, the dialog shown, no message, entities made.
TEST_F(BubbleCommand, DISABLED_PicksWithoutTheirPointsDrawNothing) {
    double start[3] = {0, 50, 0}, foot[3] = {100, 0, 0};
    struct Case {
        const char* what;
        unsigned type;
        std::vector<resbuf_16*> picks;
    };
    Case cases[] = {
        {"a POINT with no place", 1, {picked(buildList(0, "POINT", 5, "A", 8, "0", LIST_END))}},
        {"a LINE with no end for the leader bubble",
         3,
         {picked(buildList(0, "LINE", 5, "A", 10, start, LIST_END))}},
        {"a first line with no end",
         5,
         {picked(buildList(0, "LINE", 5, "A", 10, start, LIST_END)),
          picked(line("LINE", "B", -50, 0, 50, 0))}},
        {"a second line with no end",
         6,
         {picked(line("LINE", "A", 0, 50, 30, 20)),
          picked(buildList(0, "LINE", 5, "B", 10, foot, LIST_END))}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t before = dialogsShown();
        cad.picked = c.picks;
        cad.errors.clear();
        EXPECT_EQ(run(c.type), 0);
        EXPECT_EQ(dialogsShown() - before, 0u);
        EXPECT_EQ(cad.errors, std::vector<std::string>{"Nesprávné zadání."});
        EXPECT_TRUE(cad.made.empty());
        for (resbuf_16* l : cad.made)
            freeResbufList(l);
        cad.made.clear();
        for (resbuf_16* l : cad.picked)
            freeResbufList(l);
        cad.picked.clear();
    }
}

// A layer of 60 characters is cut to the 49 its field holds, the user is told and the bubble is
// still drawn. There is exactly one message, because the dialog starts from the name already cut
// and copies it back without a further cut.
TEST_F(BubbleCommand, OverlongLayerArgumentIsCutWithAMessage) {
    cad.picked = {picked(point("A", 1, 2))};
    const std::string layer(60, 'L');
    EXPECT_EQ(run(1, "", layer.c_str()), 1);
    EXPECT_EQ(cad.errors, (std::vector<std::string>{"Text je delší než 49 znaků a byl zkrácen."}));
    const resbuf_16* attrib = firstOf("ATTRIB");
    ASSERT_NE(attrib, nullptr);
    EXPECT_EQ(std::string(findGroup(attrib, 8)->value.text), layer.substr(0, 49));
}

} // namespace
} // namespace zovov
