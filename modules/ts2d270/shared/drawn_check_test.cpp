#include "modules/ts2d270/shared/drawn_check.h"

#include "common/resbuf.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <deque>
#include <random>
#include <string>

namespace ts2d270 {
namespace {

// An object as the module makes it, from a seeded generator: a LINE, a TEXT
// or a CIRCLE on one of a few layers.
resbuf_16* made(std::mt19937& rnd) {
    std::uniform_real_distribution<double> at(-1e6, 1e6);
    double p[3] = {at(rnd), at(rnd), 0}, q[3] = {at(rnd), at(rnd), 0};
    const char* layers[] = {"0", "Popisy", "STENY"};
    const char* layer = layers[rnd() % 3];
    switch (rnd() % 3) {
    case 0:
        return buildList(0, "LINE", 8, layer, 6, "BYLAYER", 10, p, 11, q, LIST_END);
    case 1:
        return buildList(0, "TEXT", 8, layer, 10, p, 40, 2.5 + rnd() % 100, 1, "Půdorys 1.NP", 72, 1, 11, q,
                         LIST_END);
    default:
        return buildList(0, "CIRCLE", 8, layer, 10, p, 40, 1.0 + rnd() % 500, LIST_END);
    }
}

// The object as the CAD writes it back: its handle, owner and reactors, a
// subclass marker, the layer in upper case, no BYLAYER linetype.
resbuf_16* asWrittenBack(const resbuf_16* list, int handle) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", handle);
    resbuf_16* head = buildList(0, findGroup(list, 0)->value.text, 5, text, 102, "{ACAD_REACTORS", 330, "1F",
                                102, "}", 330, "1F", 100, "AcDbEntity", LIST_END);
    for (const resbuf_16* g = list; g; g = g->next) {
        if (g->code == 0 || g->code == 6)
            continue;
        resbuf_16* copy = copyResbufList(g);
        freeResbufList(copy->next);
        copy->next = nullptr;
        if (g->code == 8)
            for (char* c = copy->value.text; *c; ++c)
                *c = char(std::toupper(static_cast<unsigned char>(*c)));
        *listTail(&head) = copy;
    }
    return head;
}

struct Owned {
    resbuf_16* list;
    ~Owned() { freeResbufList(list); }
};

// Over generated objects: the object written back is the one made; one of
// its compared values moved (a point, a text, the type) is not.
TEST(DrawnCheck, AnObjectIsKnownByWhatTheModuleMadeOfIt) {
    std::mt19937 rnd(20261215);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        Owned a{made(rnd)}, back{asWrittenBack(a.list, 0x100 + i)};
        EXPECT_TRUE(sameObject(a.list, back.list));
        char handle[16];
        std::snprintf(handle, sizeof handle, "%X", 0x100 + i);
        EXPECT_EQ(handleOf(back.list), handle);
        Owned moved{copyResbufList(back.list)};
        resbuf_16* point = findGroup(moved.list, 10);
        point->value.point[rnd() % 2] += 0.01;
        EXPECT_FALSE(sameObject(a.list, moved.list));
    }
    Owned line{buildList(0, "LINE", 8, "0", 10, std::array<double, 3>{0, 0, 0}.data(), 11,
                         std::array<double, 3>{1, 0, 0}.data(), LIST_END)};
    Owned arc{buildList(0, "ARC", 8, "0", 10, std::array<double, 3>{0, 0, 0}.data(), 11,
                        std::array<double, 3>{1, 0, 0}.data(), LIST_END)};
    EXPECT_FALSE(sameObject(line.list, arc.list));
}

// The drawing is counted as the host exports it; an identical object there
// before is not taken for the one sent.
TEST(DrawnCheck, AnInsertIsSeenOnlyByAnObjectMore) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    std::mt19937 rnd(7);
    Owned sent{made(rnd)}, other{made(rnd)};
    Owned users{asWrittenBack(sent.list, 0x20)}, ours{asWrittenBack(sent.list, 0x21)},
        theirs{asWrittenBack(other.list, 0x22)};
    fake_host::input = {users.list, theirs.list};
    const std::optional<std::vector<int>> before = countInDrawing({sent.list});
    ASSERT_TRUE(before);
    EXPECT_EQ(*before, std::vector<int>{1});
    EXPECT_EQ(fake_host::selections, (std::vector<std::string>{"3 0", "0 3"}));
    EXPECT_FALSE(addedToDrawing({sent.list}, *before));
    fake_host::input.push_back(ours.list);
    EXPECT_TRUE(addedToDrawing({sent.list}, *before));
    // The export refused: nothing is known of the drawing, and the insert is
    // taken at the CAD's word (sent again it could stand twice).
    fake_host::selectResult = resultFailed;
    EXPECT_TRUE(addedToDrawing({sent.list}, *before));
}

// The host's input as the drawing's export leaves it: replaced by the file
// (its tables, its objects), dropped when no file came, as it was when the
// CAD ran no script.
namespace input {
enum class Export { cameEmpty, didNotCome, notRun, selectionRefused };
struct State {
    bool exists = false;
    int entities = 0, blocks = 0;
};
inline State state;
inline Export outcome = Export::cameEmpty;
inline int marked = 0; // objects the module made in the input

int entityCount() {
    return state.entities;
}
int blockCount() {
    return state.blocks;
}
int reset() {
    if (!state.exists)
        state = {true, 0, 2}; // the template's blocks
    state.entities = 0;
    return resultOk;
}
int make(const resbuf_16* list) {
    if (!state.exists)
        return resultError;
    if (list)
        ++state.entities, ++marked;
    return resultOk;
}
int select(const void*, int method, int mode, double*) {
    if (method == 3 && mode == 0)
        return outcome == Export::selectionRefused ? resultFailed : resultOk;
    if (outcome == Export::cameEmpty)
        state = {true, 0, 2};
    else if (outcome == Export::didNotCome)
        state = {};
    return resultFailed;
}
} // namespace input

// A drawing whose export came without objects is counted (none of each);
// an export that did not come, a script not run or a selection refused
// leave it unknown, and the input as it was (a marker the count put in an
// input without objects is taken out again). Without the input's services
// nothing tells an empty drawing, and it stays unknown.
TEST(DrawnCheck, AnEmptyDrawingIsCountedOnlyWhereItsExportCame) {
    struct Case {
        const char* name;
        input::State before;
        input::Export outcome;
        bool counted;
        bool services = true;
    };
    using E = input::Export;
    const Case cases[] = {
        {"objects held, came empty", {true, 3, 4}, E::cameEmpty, true},
        {"nothing held, came empty", {true, 0, 4}, E::cameEmpty, true},
        {"no input, came empty", {}, E::cameEmpty, true},
        {"objects held, did not come", {true, 3, 4}, E::didNotCome, false},
        {"nothing held, did not come", {true, 0, 4}, E::didNotCome, false},
        {"objects held, not run", {true, 3, 4}, E::notRun, false},
        {"nothing held, not run", {true, 0, 4}, E::notRun, false},
        {"no input, not run", {}, E::notRun, false},
        {"nothing held, selection refused", {true, 0, 4}, E::selectionRefused, false},
        {"objects held, came empty, no input services", {true, 3, 4}, E::cameEmpty, false, false},
    };
    std::mt19937 rnd(11);
    Owned a{made(rnd)}, b{made(rnd)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        fake_host::Installed host;
        using namespace export2d;
        setSlot<slotSelectObjects>(fake_host::table.slots, input::select);
        if (c.services) {
            setSlot<slotGetDxfInEntityCount>(fake_host::table.slots, input::entityCount);
            setSlot<slotGetDxfInBlockCount>(fake_host::table.slots, input::blockCount);
            setSlot<slotResetDxfIn>(fake_host::table.slots, input::reset);
            setSlot<slotEntMakeDxfIn>(fake_host::table.slots, input::make);
        }
        input::state = c.before;
        input::outcome = c.outcome;
        input::marked = 0;
        const std::optional<std::vector<int>> counts = countInDrawing({a.list, b.list});
        EXPECT_EQ(counts.has_value(), c.counted);
        if (counts) {
            EXPECT_EQ(*counts, (std::vector<int>{0, 0}));
        }
        if (c.outcome == E::notRun || c.outcome == E::selectionRefused) {
            EXPECT_EQ(input::state.entities, c.before.entities);
            EXPECT_EQ(input::state.blocks, c.before.exists ? c.before.blocks : input::state.blocks);
        }
        EXPECT_EQ(input::marked, c.services && c.before.entities == 0 ? 1 : 0);
    }
}

// The user's selection handed to the module without erasing: an Esc at the
// pick (which the host answers as a failed pause), and an Enter without a
// pick (its export comes and loads no object, answered as a failure) are
// nothing picked, also where there was no input before; an export that did
// not come, or a script the CAD did not run, is a failure, and the input
// stays as it was (less the marker an input without objects got).
TEST(DrawnCheck, AUsersPickIsNothingOnlyWhereNothingWasPicked) {
    using Answer = fake_host::selection::Answer;
    std::mt19937 rnd(13);
    Owned a{made(rnd)}, b{made(rnd)};
    struct Case {
        const char* name;
        bool held; // the input held an object before
        std::deque<Answer> answers;
        UsersPick expected;
        std::vector<std::string> calls;
        bool absent = false; // no input at all, and no template to make an empty one
    };
    const Case cases[] = {
        {"loaded", true, {{}, {resultOk, Answer::replaced, {b.list}}}, UsersPick::loaded, {"2 0", "0 5"}},
        {"Esc", true, {{resultError}}, UsersPick::none, {"2 0"}},
        {"cancelled", false, {{resultCancel}}, UsersPick::none, {"2 0"}},
        {"Enter", true, {{}, {resultFailed, Answer::cameEmpty}}, UsersPick::none, {"2 0", "0 5"}},
        {"Enter on an empty input",
         false,
         {{}, {resultFailed, Answer::cameEmpty}},
         UsersPick::none,
         {"2 0", "0 5"}},
        {"not come", true, {{}, {resultFailed, Answer::dropped}}, UsersPick::failed, {"2 0", "0 5"}},
        {"not come on an empty input",
         false,
         {{}, {resultFailed, Answer::dropped}},
         UsersPick::failed,
         {"2 0", "0 5"}},
        {"not run", true, {{}, {resultFailed}}, UsersPick::failed, {"2 0", "0 5"}},
        {"not run on an empty input", false, {{}, {resultFailed}}, UsersPick::failed, {"2 0", "0 5"}},
        {"Enter without an input",
         false,
         {{}, {resultFailed, Answer::cameEmpty}},
         UsersPick::none,
         {"2 0", "0 5"},
         true},
        {"not come without an input",
         false,
         {{}, {resultFailed, Answer::dropped}},
         UsersPick::failed,
         {"2 0", "0 5"},
         true},
        {"not run without an input", false, {{}, {resultFailed}}, UsersPick::failed, {"2 0", "0 5"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        fake_host::Installed host;
        fake_host::selection::install();
        if (c.held)
            fake_host::input = {a.list};
        if (c.absent)
            fake_host::selection::blocks = 0, fake_host::selection::templateRead = false;
        fake_host::selection::answers = c.answers;
        EXPECT_EQ(loadUsersPick("Vyberte:", 5), c.expected);
        EXPECT_EQ(fake_host::selection::calls, c.calls);
        if (c.answers.back().input == Answer::kept) {
            EXPECT_EQ(fake_host::input.size(), c.held ? 1u : 0u);
        }
    }
}

// Whether an insert took, by the counts before and after it: one object
// fewer than made, or no more than before, is a failure seen; a drawing not
// exported afterwards, or objects all there with no count before (an equal
// one of the user's may stand for one), is not seen either way.
TEST(DrawnCheck, AnInsertTookOnlyWhereTheCountsShowIt) {
    struct Case {
        const char* name;
        std::optional<std::vector<int>> before;
        std::vector<int> now; // empty: the export after the insert refused
        std::optional<bool> took;
    };
    const Case cases[] = {
        {"one more of each", std::vector<int>{0, 1}, {1, 2}, true},
        {"one no more", std::vector<int>{0, 1}, {1, 1}, false},
        {"not counted before, one missing", std::nullopt, {1, 0}, false},
        {"not counted before, all there", std::nullopt, {1, 1}, std::nullopt},
        {"not counted after", std::vector<int>{0, 0}, {}, std::nullopt},
        {"counted neither time", std::nullopt, {}, std::nullopt},
    };
    std::mt19937 rnd(5);
    Owned a{made(rnd)}, b{made(rnd)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        fake_host::Installed host;
        std::deque<Owned> drawing;
        for (int i = 0; i < (c.now.empty() ? 0 : c.now[0]); ++i)
            drawing.emplace_back(asWrittenBack(a.list, 0x30 + i));
        for (int i = 0; i < (c.now.empty() ? 0 : c.now[1]); ++i)
            drawing.emplace_back(asWrittenBack(b.list, 0x40 + i));
        for (const Owned& o : drawing)
            fake_host::input.push_back(o.list);
        if (c.now.empty())
            fake_host::selectResult = resultFailed;
        EXPECT_EQ(insertTook({a.list, b.list}, c.before), c.took);
        if (c.before) {
            EXPECT_EQ(addedToDrawing({a.list, b.list}, *c.before), c.took.value_or(true));
        }
    }
}

} // namespace
} // namespace ts2d270
