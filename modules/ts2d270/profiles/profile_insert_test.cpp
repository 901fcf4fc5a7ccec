// Inserting sections and views through a scripted host: what reaches the
// output exchange, the base point and prompts of the drag, the angles of a
// view, and what a missing service leaves behind.

#include "Library16/entities/readers.h"
#include "modules/ts2d270/profiles/profile_slots.h"
#include "modules/ts2d270/profiles/profile_testing.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

using namespace profiles_testing;
namespace fake_host = ts2d270::fake_host;

namespace {
namespace profileInsertTest {

// The host's side of the drag, the command and the second point.
struct Drag {
    double base[3];
    std::string move, turn;
    double angle;
};
std::vector<Drag> drags;
bool dragAnswer = true;
std::vector<std::string> commands;
struct SecondPoint {
    int result;
    fake_host::Point point;
    std::string text;
};
std::deque<SecondPoint> secondPoints;
std::vector<std::string> secondPrompts;

bool moveRotate(const double* base, const char* move, const char* turn, const double* angle) {
    drags.push_back({{base[0], base[1], base[2]}, move ? move : "", turn ? turn : "", angle ? *angle : NAN});
    return dragAnswer;
}
int sendCommand(const char* text) {
    commands.emplace_back(text);
    return resultOk;
}
int secondPoint(const double*, const char* prompt, double* out, int, int*, char* text, int size) {
    secondPrompts.emplace_back(prompt);
    if (secondPoints.empty())
        return resultCancel;
    SecondPoint p = secondPoints.front();
    secondPoints.pop_front();
    std::memcpy(out, p.point.data(), sizeof p.point);
    std::snprintf(text, static_cast<size_t>(size), "%s", p.text.c_str());
    return p.result;
}

struct Host {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    Host() {
        drags.clear();
        commands.clear();
        secondPoints.clear();
        secondPrompts.clear();
        dragAnswer = true;
        export2d::setSlot<export2d::slotMoveRotateLastAgain>(fake_host::table.slots, moveRotate);
        export2d::setSlot<export2d::slotSendCommand>(fake_host::table.slots, sendCommand);
        fake_host::table.slots[ts2d270::slotGetSecondPoint] = reinterpret_cast<void*>(secondPoint);
    }
};

std::string type(const resbuf_16* list) {
    const char* t = entityTypeOf(list);
    return t ? t : "";
}
std::string layer(const resbuf_16* list) {
    const resbuf_16* n = findGroup(list, 8);
    return n ? n->value.text : "";
}
GcGePoint2d point(const resbuf_16* list, int code) {
    const resbuf_16* n = findGroup(list, code);
    return n ? rbPoint2d(n) : GcGePoint2d(NAN, NAN);
}
double real(const resbuf_16* list, int code) {
    const resbuf_16* n = findGroup(list, code);
    return n ? n->value.real : NAN;
}
// The extended data of a list from its 1001 group, as "code value" texts.
std::vector<std::string> xdata(const resbuf_16* list) {
    std::vector<std::string> out;
    for (const resbuf_16* n = findGroup(list, 1001); n; n = n->next)
        out.push_back(std::to_string(n->code) + " " +
                      (n->code == 1070 ? std::to_string(n->value.i16) : std::string(n->value.text)));
    return out;
}
bool near(GcGePoint2d a, GcGePoint2d b) {
    return (a - b).length() < 1e-9;
}

TsSHandleView* chooseView(TsSDocument& doc, TsSHandleItem* item, int viewId) {
    TsSHandleView* v = doc.FindViewNode(viewId, item);
    v->SetParent(item);
    doc.SetCurrent(v);
    return v;
}

// The cross-section: the profile block with its outline, the wrapper with
// the block's insert (its extended data) and the axis lines, one insert of
// the wrapper; then the drag from the base point and the explode.
TEST(ProfileInsert, SectionBlockWrapperAndDrag) {
    Host h;
    LoadedDocument d;
    d.doc.LoadLayerStyles();
    TsSHandleItem* ipe = d.item("EXT_IPE", "IPE 200");
    chooseView(d.doc, ipe, 0);
    d.doc.cutAngle = 0.5;
    ASSERT_EQ(d.doc.InsertProfileBlock(), resultOk);
    ASSERT_EQ(fake_host::sessions.size(), 1u);
    const fake_host::Session& s = fake_host::sessions[0];
    EXPECT_TRUE(s.committed);
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_EQ(s.blocks[0].name, "VX_S_EXT_IPEIPE 200");
    ASSERT_EQ(s.blocks[0].lists.size(), 16u);
    int arcs = 0;
    for (const resbuf_16* l : s.blocks[0].lists) {
        arcs += type(l) == "ARC";
        EXPECT_EQ(layer(l), "0");
    }
    EXPECT_EQ(arcs, 4);
    // The wrapper's name is the take's own: a drawing's block of that name would be kept by the CAD.
    const std::string wrapper = s.blocks[1].name;
    EXPECT_EQ(wrapper.rfind("VX_S_TEMPORARY_", 0), 0u) << wrapper;
    ASSERT_EQ(s.blocks[1].lists.size(), 3u);
    const resbuf_16* insert = s.blocks[1].lists[0];
    EXPECT_EQ(type(insert), "INSERT");
    EXPECT_EQ(layer(insert), "CSPROFILY_REZY");
    EXPECT_EQ(findGroup(insert, 2)->value.text, std::string("VX_S_EXT_IPEIPE 200"));
    EXPECT_EQ(real(insert, 41), 1.0);
    EXPECT_EQ(xdata(insert),
              (std::vector<std::string>{"1001 VX2D_S", "1070 0", "1000 EXT_IPE", "1070 1", "1000 IPE 200"}));
    // The axes, 10 mm beyond the section on both sides.
    EXPECT_EQ(layer(s.blocks[1].lists[1]), "CSPROFILY_OSY");
    EXPECT_TRUE(near(point(s.blocks[1].lists[1], 10), {-60, 0}));
    EXPECT_TRUE(near(point(s.blocks[1].lists[1], 11), {60, 0}));
    EXPECT_TRUE(near(point(s.blocks[1].lists[2], 10), {0, -110}));
    EXPECT_TRUE(near(point(s.blocks[1].lists[2], 11), {0, 110}));
    ASSERT_EQ(s.lists.size(), 1u);
    EXPECT_EQ(findGroup(s.lists[0], 2)->value.text, wrapper);
    EXPECT_EQ(layer(s.lists[0]), "0");
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].move, "\n" + ts2d270::moduleText(150));
    EXPECT_EQ(drags[0].turn, "\n" + ts2d270::moduleText(151));
    EXPECT_EQ(drags[0].angle, 0.5);
    EXPECT_EQ(commands, std::vector<std::string>{"_EXPLODE\n_LAST\n\n_-PURGE\n_B\n" + wrapper + "\n_N\n"});

    // The base point by insertion point; a declined drag ends with a cancel, no explode and
    // its wrapper purged; every take has a wrapper of another name.
    std::set<std::string> wrappers = {wrapper};
    struct Case {
        int insertPoint;
        GcGePoint2d base;
    };
    const Case cases[] = {{0, {-50, 100}}, {4, {0, 0}}, {5, {50, 0}},
                          {8, {50, -100}}, {9, {0, 0}}, {7, {0, -100}}};
    dragAnswer = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.insertPoint);
        drags.clear();
        commands.clear();
        d.doc.insertPoint = c.insertPoint;
        fake_host::clearMade();
        EXPECT_EQ(d.doc.InsertProfileBlock(), resultCancel);
        ASSERT_EQ(drags.size(), 1u);
        EXPECT_TRUE(near({drags[0].base[0], drags[0].base[1]}, c.base));
        ASSERT_EQ(fake_host::sessions.size(), 1u);
        ASSERT_EQ(fake_host::sessions[0].blocks.size(), 2u);
        const std::string name = fake_host::sessions[0].blocks[1].name;
        EXPECT_TRUE(wrappers.insert(name).second) << name;
        EXPECT_EQ(commands, std::vector<std::string>{"_-PURGE\n_B\n" + name + "\n_N\n"});
    }
}

// Units, axis settings, and a host without the drag.
TEST(ProfileInsert, SectionUnitsAxesAndMissingDrag) {
    Host h;
    LoadedDocument d;
    fake_host::drawingUnits = 1;
    d.doc.LoadLayerStyles();
    chooseView(d.doc, d.item("EXT_IPE", "IPE 200"), 0);
    ASSERT_EQ(d.doc.InsertProfileBlock(), resultOk);
    const resbuf_16* insert = fake_host::sessions[0].blocks[1].lists[0];
    EXPECT_EQ(real(insert, 41), 0.001);
    EXPECT_TRUE(near(point(fake_host::sessions[0].blocks[1].lists[1], 10), {-0.06, 0}));

    // Only the horizontal fastener line of a T (mode 0): at E - w2, 10 mm beyond.
    fake_host::drawingUnits = 1000;
    d.doc.LoadLayerStyles();
    chooseView(d.doc, d.item("EXT_T", "T 50"), 0);
    d.doc.axisCutVert = 0, d.doc.axisCutMode = 0;
    fake_host::clear();
    ASSERT_EQ(d.doc.InsertProfileBlock(), resultOk);
    const auto& wrapper = fake_host::sessions[0].blocks[1].lists;
    ASSERT_EQ(wrapper.size(), 2u);
    EXPECT_TRUE(near(point(wrapper[1], 10), {-35, 13.9 - 30}));
    EXPECT_TRUE(near(point(wrapper[1], 11), {35, 13.9 - 30}));
    // Both off: the insert alone.
    d.doc.axisCutHor = 0;
    fake_host::clear();
    ASSERT_EQ(d.doc.InsertProfileBlock(), resultOk);
    EXPECT_EQ(fake_host::sessions[0].blocks[1].lists.size(), 1u);

    // Without the host's drag nothing is written (the wrapper would stay in the drawing).
    fake_host::table.slots[export2d::slotMoveRotateLastAgain] = nullptr;
    fake_host::clear();
    EXPECT_EQ(d.doc.InsertProfileBlock(), resultCancel);
    EXPECT_TRUE(fake_host::sessions.empty());
    // No current item.
    d.doc.SetCurrent(d.family("EXT_T"));
    EXPECT_EQ(d.doc.InsertProfileBlock(), resultError);
}

// The directions of a view's lines: every line but the last two (the ends) as its angle in degrees.
std::vector<double> lineAngles(const fake_host::Session& s) {
    std::vector<double> out;
    for (size_t i = 0; i + 2 < s.lists.size(); ++i) {
        const GcGeVector2d d = point(s.lists[i], 11) - point(s.lists[i], 10);
        out.push_back(std::round(d.angle() * 180 / M_PI * 1e6) / 1e6);
    }
    return out;
}

// A longitudinal view by a typed angle, Enter, a picked direction in a turned
// UCS, two points; the angle stored, the lines' layers and extended data.
TEST(ProfileInsert, ViewAnglesAndLengths) {
    Host h;
    LoadedDocument d;
    TsSHandleItem* ipe = d.item("EXT_IPE", "IPE 200");
    struct Case {
        const char* name;
        int lengthMode;
        double ucsDegrees;
        SecondPoint answer;
        double storedAngle, worldAngle, length;
    };
    const Case cases[] = {
        {"typed 30", 0, 0, {5005, {}, "30"}, 30, 30, 1000},
        {"Enter keeps 15", 0, 0, {5000, {}, ""}, 15, 15, 1000},
        {"a point at 45 in a UCS turned by 10", 0, 10, {resultOk, {100, 100, 0}, ""}, 45, 55, 1000},
        {"a number with the point", 0, 0, {resultOk, {100, 100, 0}, "20"}, 20, 20, 1000},
        {"two points", 1, 0, {resultOk, {0, 500, 0}, ""}, 15, 90, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_host::clear();
        fake_host::ucsAngle = c.ucsDegrees * M_PI / 180;
        fake_host::setPointVar("UCSXDIR", {std::cos(fake_host::ucsAngle), std::sin(fake_host::ucsAngle), 0});
        d.doc.LoadLayerStyles();
        chooseView(d.doc, ipe, 1);
        d.doc.viewAngle = 15;
        d.doc.lengthMode = c.lengthMode;
        fake_host::picks = {{{0, 0, 0}, resultOk}};
        secondPoints = {c.answer};
        ASSERT_EQ(d.doc.InsertProfileDrag(), resultOk);
        EXPECT_NEAR(d.doc.viewAngle, c.storedAngle, 1e-9);
        ASSERT_EQ(fake_host::sessions.size(), 1u);
        const fake_host::Session& s = fake_host::sessions[0];
        ASSERT_EQ(s.lists.size(), 7u); // four edges and the axis of index 1, two ends
        for (double a : lineAngles(s))
            EXPECT_NEAR(a, c.worldAngle, 1e-6);
        const GcGeVector2d first = point(s.lists[0], 11) - point(s.lists[0], 10);
        EXPECT_NEAR(first.length(), c.length, 1e-9);
    }
    EXPECT_EQ(secondPrompts[0], "\n" + ts2d270::moduleText(151) + " <15.00>");
    EXPECT_EQ(secondPrompts[4], "\n" + ts2d270::moduleText(152));
}

// Where the lines of a view lie: view 1 from the top (insertion point 0) has
// the top face through the start and the rest on the right of the drawing
// direction, as the preview shows it; view 3 the other way round.
TEST(ProfileInsert, ViewPlacementLayersAndFailures) {
    Host h;
    LoadedDocument d;
    d.doc.LoadLayerStyles();
    TsSHandleItem* upn = d.item("EXT_Channels", "UPN 200");
    d.doc.insertPoint = 0;
    d.doc.lengthMode = 0;
    for (int view : {1, 3}) {
        SCOPED_TRACE(view);
        fake_host::clear();
        chooseView(d.doc, upn, view);
        fake_host::picks = {{{1000, 1000, 0}, resultOk}};
        secondPoints = {{5000, {}, ""}};
        d.doc.viewAngle = 0;
        ASSERT_EQ(d.doc.InsertProfileDrag(), resultOk);
        const auto& lists = fake_host::sessions[0].lists;
        // The face at y = 100 runs through the start point; the bottom 200 away on one side.
        const double side = view == 1 ? -1 : 1;
        EXPECT_TRUE(near(point(lists[4], 10), {1000, 1000}));
        EXPECT_TRUE(near(point(lists[0], 10), {1000, 1000 + side * 200}));
        std::vector<std::string> layers;
        for (const resbuf_16* l : lists)
            layers.push_back(layer(l));
        const char* inner = view == 1 ? "CSPROFILY_POHLEDY" : "CSPROFILY_SKRYTE";
        EXPECT_EQ(layers,
                  (std::vector<std::string>{"CSPROFILY_POHLEDY", inner, "CSPROFILY_OSY", inner,
                                            "CSPROFILY_POHLEDY", "CSPROFILY_POHLEDY", "CSPROFILY_POHLEDY"}));
        EXPECT_EQ(xdata(lists[2]).size(), 5u); // the axis line carries the profile
        EXPECT_TRUE(xdata(lists[0]).empty());
    }
    // Failures write nothing: a cancelled point, a cancelled second point, two identical points, no length.
    struct Failure {
        const char* name;
        int lengthMode;
        double length;
        int firstResult;
        SecondPoint answer;
        int expected;
    };
    const Failure failures[] = {
        {"first point cancelled", 0, 1000, resultCancel, {5000, {}, ""}, resultCancel},
        {"second point cancelled", 1, 1000, resultOk, {resultCancel, {}, ""}, resultCancel},
        {"two identical points", 1, 1000, resultOk, {resultOk, {1000, 1000, 0}, ""}, resultError},
        {"a length of nothing", 0, 0.0000001, resultOk, {5000, {}, ""}, resultError},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        fake_host::clear();
        chooseView(d.doc, upn, 1);
        d.doc.lengthMode = f.lengthMode;
        d.doc.length = f.length;
        fake_host::picks = {{{1000, 1000, 0}, f.firstResult}};
        secondPoints = {f.answer};
        EXPECT_EQ(d.doc.InsertProfileDrag(), f.expected);
        EXPECT_TRUE(fake_host::sessions.empty());
    }
}

} // namespace profileInsertTest
} // namespace
