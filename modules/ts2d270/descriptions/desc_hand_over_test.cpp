// What a description takes out of the drawing, against the host's selection
// service played call by call: nothing is erased (mode 4) unless the export
// just before it (mode 5 or 3, nothing erased) held exactly what is to go.

#include "modules/ts2d270/descriptions/desc_hand_over.h"

#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace ts2d270 {
namespace {
namespace descHandOverTest {

using Answer = fake_host::selection::Answer;

// Groups 5 and 0 matter most here: inputHandles compares the handle and leaves ATTRIB, VERTEX and
// SEQEND records out by kind. Point 10 is the insertion point a crossing is made at; point 11 lies
// 100 to the right of it. A LINE is built with the same groups and an empty text.
const resbuf_16* object(const char* type, const char* handle, double x, double y, const char* text = "") {
    double at[3] = {x, y, 0}, to[3] = {x + 100, y, 0};
    return fake_host::keep(
        buildList(0, type, 5, handle, 8, "Texty", 10, at, 11, to, 40, 2.5, 1, text, LIST_END));
}

// The recorded texts go from UTF-8 to CP1250 so that they compare equal to moduleText's strings,
// which the expected boxes are built from.
std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const auto& r : plat::readMessageBoxRecords())
        out.push_back(plat::text::utf8ToCp1250(r.text));
    return out;
}

// Formats as handOverTakenTexts does, with the same order of file names and the same buffer size,
// so a text cut at 1023 characters would be cut alike on both sides.
std::string withFiles(int id) {
    char out[1024];
    std::snprintf(out, sizeof out, moduleText(id).c_str(), "DXFIN.DXF", "DXFCHK.DXF");
    return out;
}

// Members are destroyed in reverse order, so the installed host goes before the runtime root it
// was set up in. The message box log is removed before each test, or boxes() would read records
// left by an earlier one.
struct HandOver : ::testing::Test {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    void SetUp() override {
        fake_host::attach();
        fake_host::selection::install();
        std::filesystem::remove(plat::messageBoxLogPath());
    }
};

// The TEXTs a description drew (each drawn text stands for one taken TEXT
// of that text) are selected by crossings at their insertion points, in the
// UCS; erased only where the export of that selection holds them alone.
// Those it did not draw stay taken, and in the drawing.
TEST_F(HandOver, OnlyTheTakenTextsADescriptionDrewLeaveAndOnlyAlone) {
    const auto a = object("TEXT", "1A", 500, 6500, "Název");
    const auto b = object("TEXT", "2B", 800, 6000, "Druhý");
    const auto line = object("LINE", "4D", 500, 6500);
    // Each select call uses up one answer, in order; an empty one lets the call succeed. A call is
    // written as its second and third arguments and then the point, if it has one: "6 2 800,6000"
    // is a crossing that adds to the set, "0 5" the export, "0 4" the erase.
    struct Case {
        const char* name;
        std::vector<DescContext::TakenText> taken;
        std::vector<std::string> drawn;
        std::deque<Answer> answers;
        std::vector<std::string> calls;
        std::vector<std::string> boxes;
        std::vector<std::string> stillTaken;
    };
    using T = DescContext::TakenText;
    // takenTwin has takenA's text but another handle and point, so only the order in takenTexts
    // decides which of the two one drawn text stands for: the earlier, 1A.
    const T takenA{"1A", "Název", {500, 6500, 0}}, takenB{"2B", "Druhý", {800, 6000, 0}},
        takenTwin{"3C", "Název", {900, 5000, 0}};
    // In the first case "Název" matches 1A, while 2B's "Druhý" finds no drawn text and stays
    // taken. Where the hand-over fails, stillTaken is empty all the same: matched texts leave
    // takenTexts before anything is selected. A failed crossing ends its attempt without an
    // export, so that case has two calls and no "0 5". A failed erase is not repeated.
    const Case cases[] = {
        {"one drawn, one not",
         {takenA, takenB},
         {"Název", "Popis"},
         {{}, {resultOk, Answer::replaced, {a}}, {}},
         {"6 0 500,6500", "0 5", "0 4"},
         {},
         {"2B"}},
        {"both drawn",
         {takenA, takenB},
         {"Druhý", "Název"},
         {{}, {}, {resultOk, Answer::replaced, {a, b}}, {}},
         {"6 0 500,6500", "6 2 800,6000", "0 5", "0 4"},
         {},
         {}},
        {"one drawn text stands for one of two equal ones",
         {takenA, takenTwin},
         {"Název"},
         {{}, {resultOk, Answer::replaced, {a}}, {}},
         {"6 0 500,6500", "0 5", "0 4"},
         {},
         {"3C"}},
        {"nothing drawn of them", {takenA}, {"Jiný"}, {}, {}, {}, {"1A"}},
        {"a line at the text's point",
         {takenA},
         {"Název"},
         {{}, {resultOk, Answer::replaced, {a, line}}, {}, {resultOk, Answer::replaced, {a, line}}},
         {"6 0 500,6500", "0 5", "6 0 500,6500", "0 5"},
         {moduleText(181)},
         {}},
        {"a crossing the CAD refused, which left the set before it",
         {takenA},
         {"Název"},
         {{}, {resultOk, Answer::replaced, {line}}, {}, {resultOk, Answer::replaced, {a}}, {}},
         {"6 0 500,6500", "0 5", "6 0 500,6500", "0 5", "0 4"},
         {},
         {}},
        {"the crossing failed",
         {takenA},
         {"Název"},
         {{resultFailed}, {resultFailed}},
         {"6 0 500,6500", "6 0 500,6500"},
         {moduleText(181)},
         {}},
        {"the export of the crossing unwritten",
         {takenA},
         {"Název"},
         {{}, {resultFailed, Answer::dropped}, {}, {resultFailed, Answer::dropped}},
         {"6 0 500,6500", "0 5", "6 0 500,6500", "0 5"},
         {moduleText(181)},
         {}},
        {"the erase not seen",
         {takenA},
         {"Název"},
         {{}, {resultOk, Answer::replaced, {a}}, {resultFailed}},
         {"6 0 500,6500", "0 5", "0 4"},
         {withFiles(182)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so the log, answers and calls are reset here for
        // each case.
        std::filesystem::remove(plat::messageBoxLogPath());
        fake_host::selection::answers = c.answers;
        fake_host::selection::calls.clear();
        DescContext ctx;
        fake_host::attach();
        ctx.takenTexts = c.taken;
        handOverTakenTexts(ctx, c.drawn);
        // The whole list is compared, so an erase that should not happen shows up as an extra "0
        // 4".
        EXPECT_EQ(fake_host::selection::calls, c.calls);
        EXPECT_EQ(boxes(), c.boxes);
        std::vector<std::string> still;
        for (const T& t : ctx.takenTexts)
            still.push_back(t.handle);
        EXPECT_EQ(still, c.stillTaken);
    }
}

TEST_F(HandOver, CrossingsAreTypedInTheUcs) {
    const auto a = object("TEXT", "1A", 500, 6500, "Název");
    // With the origin at 100,500 the text's point 500,6500 becomes 500-100, 6500-500, so the
    // crossing must be typed at 400,6000. Without the conversion the call would read "6 0
    // 500,6500".
    fake_host::ucsOrigin = {100, 500, 0};
    fake_host::selection::answers = {{}, {resultOk, Answer::replaced, {a}}, {}};
    DescContext ctx;
    fake_host::attach();
    ctx.takenTexts = {{"1A", "Název", {500, 6500, 0}}};
    handOverTakenTexts(ctx, {"Název"});
    EXPECT_EQ(fake_host::selection::calls, (std::vector<std::string>{"6 0 400,6000", "0 5", "0 4"}));
}

// The bubble's line leaves the drawing only when the last object, exported
// without erasing (locked layers' objects too), is that line and nothing
// else; a look that showed another set (a select the CAD refused leaves the
// one before it) or none is taken once more. On a layer the user locked the
// layer is unlocked for the erase and locked again, whatever the erase did.
TEST_F(HandOver, TheLastObjectIsErasedOnlyWhenItIsTheLine) {
    double p[3] = {6000, 3000, 0}, q[3] = {7000, 3000, 0};
    // The command's own record has no handle, while the exported one below carries 2F; the two
    // must match without it. This list belongs to the test and is freed at its end.
    resbuf_16* made = buildList(0, "LINE", 8, "0", 10, p, 11, q, LIST_END);
    const resbuf_16* drawn = fake_host::keep(buildList(0, "LINE", 5, "2F", 8, "0", 10, p, 11, q, LIST_END));
    const auto users = object("TEXT", "1A", 500, 6500, "Název");
    struct Case {
        const char* name;
        std::deque<Answer> answers;
        bool erased;
        std::vector<std::string> calls;
        bool locked = false; // the export's layer 0 locked
    };
    // With the line and another object, the first record matches but next(0) yields a second, so
    // the look is refused. A refused select skips the export, hence "4 0" twice with no "0 3".
    // Once the look has matched, the erase gets a single try. On the locked layer the last object
    // is selected again between unlocking and erasing, and the locking command follows even a
    // failed erase.
    const Case cases[] = {
        {"the line", {{}, {resultOk, Answer::replaced, {drawn}}, {}}, true, {"4 0", "0 3", "0 4"}},
        {"the user's object twice",
         {{}, {resultOk, Answer::replaced, {users}}, {}, {resultOk, Answer::replaced, {users}}},
         false,
         {"4 0", "0 3", "4 0", "0 3"}},
        {"the line and another twice",
         {{}, {resultOk, Answer::replaced, {drawn, users}}, {}, {resultOk, Answer::replaced, {drawn, users}}},
         false,
         {"4 0", "0 3", "4 0", "0 3"}},
        {"a select the CAD refused (the set before it), then the line",
         {{}, {resultOk, Answer::replaced, {users}}, {}, {resultOk, Answer::replaced, {drawn}}, {}},
         true,
         {"4 0", "0 3", "4 0", "0 3", "0 4"}},
        {"the select refused twice", {{resultFailed}, {resultFailed}}, false, {"4 0", "4 0"}},
        {"the export unwritten twice",
         {{}, {resultFailed, Answer::dropped}, {}, {resultFailed, Answer::dropped}},
         false,
         {"4 0", "0 3", "4 0", "0 3"}},
        {"the export unwritten once",
         {{}, {resultFailed, Answer::dropped}, {}, {resultOk, Answer::replaced, {drawn}}, {}},
         true,
         {"4 0", "0 3", "4 0", "0 3", "0 4"}},
        {"the erase not seen",
         {{}, {resultOk, Answer::replaced, {drawn}}, {resultFailed}},
         false,
         {"4 0", "0 3", "0 4"}},
        {"the line on a locked layer",
         {{}, {resultOk, Answer::replaced, {drawn}}, {}, {}},
         true,
         {"4 0", "0 3", "send _-LAYER _U 0", "4 0", "0 4", "send _-LAYER _LO 0"},
         true},
        {"the line on a locked layer, its erase not seen",
         {{}, {resultOk, Answer::replaced, {drawn}}, {}, {resultFailed}},
         false,
         {"4 0", "0 3", "send _-LAYER _U 0", "4 0", "0 4", "send _-LAYER _LO 0"},
         true},
    };
    // Static because the slots below take plain function pointers: a lambda turned into one cannot
    // capture locals, but it can use statics.
    static bool layerLocked = false;
    static resbuf_16* layerRow = nullptr;
    freeResbufList(layerRow);
    // Value 4 in group 70 is the bit lockedLayerOf tests for a locked layer.
    layerRow = buildList(0, "LAYER", 2, "0", 70, 4, LIST_END);
    // Finding no row makes lockedLayerOf return an empty name, so the cases that are not locked go
    // straight to the erase and send no command.
    export2d::setSlot<export2d::slotFindTableRecord>(
        fake_host::table.slots, +[](const char* table, const char* name) -> resbuf_16* {
            return layerLocked && std::string(table) == "LAYER" && std::string(name) == "0" ? layerRow
                                                                                            : nullptr;
        });
    // Commands go into the same list as the select calls, so their order among them is checked
    // too.
    export2d::setSlot<export2d::slotSendCommand>(
        fake_host::table.slots, +[](const char* text) -> int {
            std::string call = "send";
            // Splits at newlines and skips empty pieces: "_-LAYER\n_U\n0\n\n" is recorded as "send
            // _-LAYER _U 0".
            for (std::size_t at = 0, end; (end = std::string(text).find('\n', at)) != std::string::npos;
                 at = end + 1)
                if (end > at)
                    call += " " + std::string(text).substr(at, end - at);
            fake_host::selection::calls.push_back(call);
            return resultOk;
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_host::selection::answers = c.answers;
        fake_host::selection::calls.clear();
        // Set before the call, as the layer lookup reads it while eraseLastIf runs.
        layerLocked = c.locked;
        EXPECT_EQ(eraseLastIf(made), c.erased);
        EXPECT_EQ(fake_host::selection::calls, c.calls);
    }
    freeResbufList(made);
    freeResbufList(layerRow);
    // The last case leaves layerLocked true, so a later lookup through this slot would return the
    // freed row if the pointer were not cleared.
    layerRow = nullptr;
}

} // namespace descHandOverTest
} // namespace
} // namespace ts2d270
