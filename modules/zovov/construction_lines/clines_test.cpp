#include "modules/zovov/construction_lines/clines.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/zovov/construction_lines/clines_slots.h"
#include "modules/zovov/shared/zovov_app.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zovov {
namespace {

constexpr double pi = 3.14159265358979323846;

struct Point {
    double x = 0, y = 0, z = 0;
};

struct WrittenLine {
    std::vector<std::pair<int, std::string>> groups; // code and value as text (points as "x,y,z")
    Point first, second;
};

struct Drag {
    Point base;
    std::string movePrompt, rotatePrompt; // "" none, "<default>" the host's own
};

// An in-process module API table behind which the host is played: variables,
// picks, the picked object, the output exchanges and the drag are recorded
// or answered from queues.
struct FakeHost {
    std::map<std::string, double> reals;
    std::map<std::string, short> shorts;
    // Variables the host answers with a value type of its own choosing.
    std::map<std::string, int> otherTypes;
    int units = 1;
    double ucsRotation = 0; // the UCS turned about the WCS origin, radians
    std::deque<std::pair<int, Point>> points;
    std::vector<std::string> pointPrompts;
    std::vector<bool> pointHadBase;
    std::deque<int> selections;
    std::vector<std::string> selectCalls;
    resbuf_16* picked = nullptr;
    std::vector<WrittenLine> lines;
    std::vector<std::string> exchange; // header, make, eof
    int eofAnswer = resultOk;          // -5001: the host could not write the drawing
    std::deque<bool> drags;
    std::vector<Drag> dragCalls;
    std::vector<std::string> setVars;
    std::vector<std::string> filters;
    std::deque<std::pair<int, double>> reals115;
    std::vector<std::string> realPrompts;
    resbuf_16 varNode{};
    void* slots[export2d::slotCount] = {};

    ~FakeHost() { freeResbufList(picked); }
};

FakeHost* fake = nullptr;

std::string pointText(const double* p) {
    char t[100];
    std::snprintf(t, sizeof t, "%g,%g,%g", p[0], p[1], p[2]);
    return t;
}

void rotate(double* p, double a) {
    const double x = p[0] * std::cos(a) - p[1] * std::sin(a), y = p[0] * std::sin(a) + p[1] * std::cos(a);
    p[0] = x;
    p[1] = y;
}

resbuf_16* getVar(const char* name, int type) {
    fake->varNode = {};
    fake->varNode.code = static_cast<std::int16_t>(type);
    if (auto other = fake->otherTypes.find(name); other != fake->otherTypes.end()) {
        // Three reals, a short or a real, whatever was asked.
        fake->varNode.code = static_cast<std::int16_t>(other->second);
        const double garbage[3] = {1e300, -1, 7};
        std::memcpy(fake->varNode.value.point, garbage, sizeof garbage);
        return &fake->varNode;
    }
    if (type == typeReal && fake->reals.count(name))
        fake->varNode.value.real = fake->reals[name];
    else if (type == typeShort && fake->shorts.count(name))
        fake->varNode.value.i16 = fake->shorts[name];
    else
        return nullptr;
    return &fake->varNode;
}

int setVar(const char* name, const resbuf_16* value) {
    char t[100];
    if (value->code == typeReal) {
        std::snprintf(t, sizeof t, "%s=%g", name, value->value.real);
        fake->reals[name] = value->value.real;
    } else {
        std::snprintf(t, sizeof t, "%s=%d", name, value->value.i16);
        fake->shorts[name] = value->value.i16;
    }
    fake->setVars.push_back(t);
    return resultOk;
}

int getUnits() {
    return fake->units;
}

int getPoint(const double* base, const char* prompt, double* point) {
    fake->pointPrompts.push_back(prompt ? prompt : "");
    fake->pointHadBase.push_back(base != nullptr);
    if (fake->points.empty())
        return resultCancel;
    auto [result, p] = fake->points.front();
    fake->points.pop_front();
    point[0] = p.x;
    point[1] = p.y;
    point[2] = p.z;
    return result;
}

int ucsToWcs(double* p, int) {
    rotate(p, fake->ucsRotation);
    return resultOk;
}

int wcsToUcs(double* p, int) {
    rotate(p, -fake->ucsRotation);
    return resultOk;
}

int selectObjects(const void* text, int method, int mode, double*) {
    fake->selectCalls.push_back(std::string(static_cast<const char*>(text)) + " " + std::to_string(method) +
                                " " + std::to_string(mode));
    if (fake->selections.empty())
        return resultCancel;
    int r = fake->selections.front();
    fake->selections.pop_front();
    return r;
}

resbuf_16* entNext(int restart) {
    return restart ? fake->picked : nullptr;
}

void header() {
    fake->exchange.push_back("header");
}

int make(const resbuf_16* list) {
    fake->exchange.push_back("make");
    WrittenLine w;
    for (const resbuf_16* r = list; r; r = r->next) {
        std::string v;
        if (r->code == 10 || r->code == 11)
            v = pointText(r->value.point);
        else if (r->code == 62)
            v = std::to_string(r->value.i16);
        else
            v = r->value.text ? r->value.text : "";
        w.groups.push_back({r->code, v});
        if (r->code == 10)
            w.first = {r->value.point[0], r->value.point[1], r->value.point[2]};
        if (r->code == 11)
            w.second = {r->value.point[0], r->value.point[1], r->value.point[2]};
    }
    fake->lines.push_back(w);
    return resultOk;
}

int eof(int mode) {
    fake->exchange.push_back("eof " + std::to_string(mode));
    return fake->eofAnswer;
}

std::string promptName(const char* p) {
    if (!p)
        return "";
    if (p == reinterpret_cast<const char*>(1))
        return "<default>";
    return p;
}

bool drag(const double* base, const char* movePrompt, const char* rotatePrompt, const double* defaultAngle) {
    EXPECT_EQ(defaultAngle, nullptr); // the module offers none
    fake->dragCalls.push_back(
        {{base[0], base[1], base[2]}, promptName(movePrompt), promptName(rotatePrompt)});
    if (fake->drags.empty())
        return false;
    bool r = fake->drags.front();
    fake->drags.pop_front();
    return r;
}

int setFilter(const resbuf_16* filter) {
    const resbuf_16* type = filter ? findGroup(filter, 0) : nullptr;
    fake->filters.push_back(filter ? (type ? type->value.text : "?") : "none");
    return resultOk;
}

int getRealInput(const char* prompt, double* value) {
    fake->realPrompts.push_back(prompt);
    if (fake->reals115.empty())
        return resultCancel;
    auto [result, v] = fake->reals115.front();
    fake->reals115.pop_front();
    if (result == resultOk)
        *value = v;
    return result;
}

class ConstructionLines : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!theApp().moduleState.resources) {
            ASSERT_TRUE(theApp().LoadResources(vxtest::buildDir() / "bin" / "Zovov.vxr"));
        }
        fake = &host;
        void** t = host.slots;
        using namespace export2d;
        setSlot<slotGetVar>(t, getVar);
        setSlot<slotSetVar>(t, setVar);
        setSlot<slotGetDrawingUnits>(t, getUnits);
        setSlot<slotGetPoint>(t, getPoint);
        setSlot<slotUcsToWcs>(t, ucsToWcs);
        setSlot<slotWcsToUcs>(t, wcsToUcs);
        setSlot<slotSelectObjects>(t, selectObjects);
        setSlot<slotAltEntNext>(t, entNext);
        setSlot<slotDxfHeaderBin>(t, header);
        setSlot<slotAltEntMakeBin>(t, make);
        setSlot<slotDxfEofBin>(t, eof);
        setSlot<slotMoveRotateLastAgain>(t, drag);
        t[slotSetSelectionFilter] = reinterpret_cast<void*>(setFilter);
        t[slotGetRealInput] = reinterpret_cast<void*>(getRealInput);
    }
    void TearDown() override { fake = nullptr; }
    void** table() { return host.slots; }
    void pick(Point p) { host.points.push_back({resultOk, p}); }
    void pickLine(const char* type, Point a, Point b) {
        const double s[3] = {a.x, a.y, a.z}, e[3] = {b.x, b.y, b.z};
        host.picked = buildList(0, type, 8, "STENY", 10, s, 11, e, LIST_END);
        host.selections = {resultOk, resultOk};
    }

    FakeHost host;
};

// The angle of a written line (first end to second) in degrees [0, 360), its length and centre.
double degrees(const WrittenLine& w) {
    double a = std::atan2(w.second.y - w.first.y, w.second.x - w.first.x) * 180 / pi;
    return a < -1e-9 ? a + 360 : a;
}
double length(const WrittenLine& w) {
    return std::hypot(w.second.x - w.first.x, w.second.y - w.first.y);
}
// How far two angles (degrees) lie apart modulo `period`.
double apart(double a, double b, double period) {
    double d = std::fmod(std::fabs(a - b), period);
    return std::min(d, period - d);
}
Point centre(const WrittenLine& w) {
    return {(w.first.x + w.second.x) / 2, (w.first.y + w.second.y) / 2, 0};
}

// One placed line per command, from the picks each asks for.
struct GeometryCase {
    const char* name;
    std::function<int(void**)> run;
    std::vector<Point> picks;
    double userr2;
    int units;
    double angle; // degrees of the line, modulo 180
    double length;
    Point centre;
};

TEST_F(ConstructionLines, EachCommandPlacesItsLine) {
    const std::vector<GeometryCase> cases = {
        {"length from USERR2 0 and units 1000", RunCLinePointAng, {}, 0, 1000, 0, 10000, {0, 0}},
        {"length from USERR2 2.5 and units 1", RunCLinePointAng, {}, 2.5, 1, 0, 2.5, {0, 0}},
        {"whole degrees of the text",
         [](void** t) { return RunCLineFAng(t, "45.9"); },
         {},
         1,
         1,
         45,
         1,
         {0, 0}},
        {"whole degrees of a decimal comma",
         [](void** t) { return RunCLineFAng(t, "45,9"); },
         {},
         1,
         1,
         45,
         1,
         {0, 0}},
        {"an overflowing angle is 0",
         [](void** t) { return RunCLineFAng(t, "1e999"); },
         {},
         1,
         1,
         0,
         1,
         {0, 0}},
        {"nan is 0", [](void** t) { return RunCLineFAng(t, "nan"); }, {}, 1, 1, 0, 1, {0, 0}},
        {"CLineAng from P2 to P1", RunCLineAng, {{0, 0}, {10, 0}}, 1, 10, 0, 10, {0, 0}},
        {"CLineAng steep", RunCLineAng, {{1, 1}, {2, 1 + std::sqrt(3.0)}}, 1, 10, 60, 10, {0, 0}},
        {"CMLineAng horizontal", RunCMLineAng, {}, 3, 1, 0, 3, {0, 0}},
        {"CLPerp2p across P1-P2", RunCLPerp2p, {{0, 0}, {10, 0}}, 1, 10, 90, 10, {0, 0}},
        {"CLPerp2p of a diagonal", RunCLPerp2p, {{5, 5}, {6, 6}}, 1, 10, 135, 10, {0, 0}},
        {"CLMidAng bisector through P1", RunCLMidAng, {{0, 0}, {10, 0}, {0, 5}}, 1, 10, 45, 10, {0, 0}},
        {"CLMidAng away from the origin",
         RunCLMidAng,
         {{100, 50}, {100, 60}, {90, 50}},
         1,
         10,
         135,
         10,
         {100, 50}},
        {"CLPerp2pMid centred between", RunCLPerp2pMid, {{0, 0}, {4, 0}}, 1, 10, 90, 10, {2, 0}},
        {"CLPerp2pMid of a diagonal", RunCLPerp2pMid, {{2, 2}, {6, 6}}, 1, 10, 135, 10, {4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.lines.clear();
        host.points.clear();
        host.drags.clear();
        host.reals["USERR2"] = c.userr2;
        host.units = c.units;
        for (const Point& p : c.picks)
            pick(p);
        c.run(table());
        ASSERT_GE(host.lines.size(), 1u);
        const WrittenLine& w = host.lines[0];
        EXPECT_NEAR(apart(degrees(w), c.angle, 180), 0, 1e-9);
        EXPECT_NEAR(length(w), c.length, 1e-9);
        EXPECT_NEAR(centre(w).x, c.centre.x, 1e-9);
        EXPECT_NEAR(centre(w).y, c.centre.y, 1e-9);
    }
}

TEST_F(ConstructionLines, LineListAndExchange) {
    host.units = 1;
    host.reals["USERR2"] = 4;
    ASSERT_EQ(RunCLMidAng(table()), 0); // no picks: refused before anything is drawn
    EXPECT_TRUE(host.lines.empty());
    pick({1, 2});
    pick({3, 2});
    pick({1, 5});
    ASSERT_EQ(RunCLMidAng(table()), 1);
    ASSERT_EQ(host.lines.size(), 1u);
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "LINE"}, {100, "AcDbEntity"},          {8, "VXK_CARY"},          {100, "AcDbLine"},
        {62, "256"}, {10, "-0.414214,0.585786,0"}, {11, "2.41421,3.41421,0"}};
    EXPECT_EQ(host.lines[0].groups, expected);
    // One committed exchange for the line; no drag without prompts.
    EXPECT_EQ(host.exchange, (std::vector<std::string>{"header", "make", "eof 1"}));
    EXPECT_TRUE(host.dragCalls.empty());
    // The prompts and bases of the three picks.
    EXPECT_EQ(host.pointPrompts,
              (std::vector<std::string>{ZovovText(textFirstPoint), ZovovText(textFirstPoint),
                                        ZovovText(textSecondPoint), ZovovText(textThirdPoint)}));
    EXPECT_EQ(host.pointHadBase, (std::vector<bool>{false, false, true, true}));
}

// The drag after each line: its prompts, its base and whether the command goes on.
struct DragCase {
    const char* name;
    std::function<int(void**)> run;
    std::vector<Point> picks;
    std::string movePrompt, rotatePrompt;
    Point base;
    bool repeats;
};

TEST_F(ConstructionLines, DragPromptsBaseAndRepeat) {
    const std::string insertion = ZovovText(textInsertionPoint);
    const std::vector<DragCase> cases = {
        {"CLineFAng", [](void** t) { return RunCLineFAng(t, "30"); }, {}, insertion, "", {0, 0}, true},
        {"CLinePointAng", RunCLinePointAng, {}, insertion, "<default>", {0, 0}, true},
        {"CMLineAng holds the first end", RunCMLineAng, {}, insertion, "<default>", {-5, 0}, true},
        {"CLPerp2p", RunCLPerp2p, {{0, 0}, {1, 0}}, insertion, "", {0, 0}, true},
        {"CLineAng", RunCLineAng, {{0, 0}, {1, 0}}, "<default>", "", {0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.lines.clear();
        host.dragCalls.clear();
        host.points.clear();
        host.units = 1;
        host.reals["USERR2"] = 10;
        for (const Point& p : c.picks)
            pick(p);
        // Two drags placed, the third escaped (the host erases that line).
        host.drags = {true, true, false};
        const int result = c.run(table());
        ASSERT_FALSE(host.dragCalls.empty());
        EXPECT_EQ(host.dragCalls[0].movePrompt, c.movePrompt);
        EXPECT_EQ(host.dragCalls[0].rotatePrompt, c.rotatePrompt);
        EXPECT_NEAR(host.dragCalls[0].base.x, c.base.x, 1e-9);
        EXPECT_NEAR(host.dragCalls[0].base.y, c.base.y, 1e-9);
        if (c.repeats) {
            // The same line again after each placed drag, until Escape: result 1.
            EXPECT_EQ(result, 1);
            EXPECT_EQ(host.lines.size(), 3u);
            EXPECT_EQ(host.dragCalls.size(), 3u);
        } else {
            // One line a pass; the next pass asks for points again, and a refused pick ends with 0.
            EXPECT_EQ(result, 0);
            EXPECT_EQ(host.lines.size(), 1u);
            EXPECT_EQ(host.dragCalls.size(), 1u);
        }
    }
}

TEST_F(ConstructionLines, CLineAngPassAfterPass) {
    host.units = 1;
    pick({0, 0});
    pick({1, 0});
    pick({0, 0});
    pick({0, 1});
    host.drags = {true, false};
    EXPECT_EQ(RunCLineAng(table()), 0); // the third pass is refused at its first point
    ASSERT_EQ(host.lines.size(), 2u);
    EXPECT_NEAR(apart(degrees(host.lines[0]), 0, 180), 0, 1e-9);
    EXPECT_NEAR(apart(degrees(host.lines[1]), 90, 180), 0, 1e-9);
    EXPECT_EQ(host.pointPrompts[0], ZovovText(textRotationAngle));
    EXPECT_EQ(host.pointPrompts[1], ZovovText(textSecondPoint));
}

TEST_F(ConstructionLines, NothingDrawnWithoutUnitsOrHost) {
    host.units = 0;
    EXPECT_EQ(RunCLinePointAng(table()), 0);
    EXPECT_EQ(RunCLineFAng(table(), "10"), 0);
    pick({0, 0});
    pick({4, 0});
    EXPECT_EQ(RunCLPerp2pMid(table()), 0);
    EXPECT_TRUE(host.lines.empty());
    // No table at all: every command fails before asking anything.
    for (auto run : {RunCLineAng, RunCLinePointAng, RunCMLineAng, RunCLPerp2p, RunCLPerpLine, RunCLMidAng,
                     RunCLPerp2pMid, RunCLineLine})
        EXPECT_EQ(run(nullptr), 0);
    EXPECT_EQ(RunCLineFAng(nullptr, "0"), 0);
}

// A line the host could not write into the drawing: the user is told once,
// the command fails and no drag follows (it would take the last object of
// the drawing, which is not the line).
TEST_F(ConstructionLines, ALineTheHostCouldNotWriteFailsTheCommandAndIsShown) {
    struct Case {
        const char* name;
        std::function<int(void**)> run;
        std::vector<Point> picks;
    } cases[] = {
        {"placed by picks", RunCLMidAng, {{1, 2}, {3, 2}, {1, 5}}},
        {"dragged", [](void** t) { return RunCLineFAng(t, "30"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        host.exchange.clear();
        host.dragCalls.clear();
        host.drags = {true, true};
        host.eofAnswer = resultError;
        for (const Point& p : c.picks)
            pick(p);
        EXPECT_EQ(c.run(table()), 0);
        EXPECT_EQ(host.exchange, (std::vector<std::string>{"header", "make", "eof 1"}));
        EXPECT_TRUE(host.dragCalls.empty());
        auto shown = plat::readMessageBoxRecords();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text,
                  plat::text::cp1250ToUtf8("Výkres se nepodařilo zapsat; objekty nebyly vloženy."));
    }
}

TEST_F(ConstructionLines, WithoutTheDragOneLineIsPlaced) {
    host.slots[export2d::slotMoveRotateLastAgain] = nullptr;
    EXPECT_EQ(RunCLinePointAng(table()), 1);
    EXPECT_EQ(host.lines.size(), 1u);
}

TEST_F(ConstructionLines, PerpendicularToAPickedLine) {
    host.units = 10;
    host.reals["USERR2"] = 1;
    pickLine("LINE", {0, 0}, {10, 10});
    host.drags = {false};
    EXPECT_EQ(RunCLPerpLine(table()), 1);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_NEAR(apart(degrees(host.lines[0]), 135, 180), 0, 1e-9);
    const std::string prompt = ZovovText(textPickLine);
    EXPECT_EQ(host.selectCalls, (std::vector<std::string>{prompt + " 1 0", prompt + " 0 3"}));
}

TEST_F(ConstructionLines, PickedLineRefused) {
    struct Case {
        const char* name;
        const char* type;
        std::deque<int> selections;
    };
    for (const Case& c : {Case{"a circle", "CIRCLE", {resultOk, resultOk}},
                          Case{"escape at the pick", "LINE", {resultCancel}},
                          Case{"the picked object not loaded", "LINE", {resultOk, resultFailed}}}) {
        SCOPED_TRACE(c.name);
        host.lines.clear();
        freeResbufList(host.picked);
        pickLine(c.type, {0, 0}, {1, 1});
        host.selections = c.selections;
        EXPECT_EQ(RunCLPerpLine(table()), 0);
        EXPECT_TRUE(host.lines.empty());
    }
}

// The perpendicular line and the line at an angle to a picked line follow
// the picked line under a turned UCS as they do in the world.
TEST_F(ConstructionLines, PickedLineUnderATurnedUcs) {
    for (double ucs : {0.0, pi / 2, 0.3}) {
        SCOPED_TRACE(ucs);
        host.ucsRotation = ucs;
        host.units = 10;
        host.reals["USERR2"] = 1;
        // The drawing keeps the picked line in the WCS, along the world x axis.
        host.lines.clear();
        freeResbufList(host.picked);
        pickLine("LINE", {0, 0}, {10, 0});
        host.drags = {false};
        EXPECT_EQ(RunCLPerpLine(table()), 1);
        ASSERT_EQ(host.lines.size(), 1u);
        EXPECT_NEAR(apart(degrees(host.lines[0]), 90, 180), 0, 1e-9);

        host.lines.clear();
        host.selections = {resultOk, resultOk};
        host.reals["USERR3"] = 30;
        host.reals115 = {{5000, 0}};
        host.drags = {false};
        EXPECT_EQ(RunCLineLine(table()), 0); // the second pass ends at the refused pick
        ASSERT_EQ(host.lines.size(), 1u);
        // From the end to the start (180 degrees in the world) plus 30.
        EXPECT_NEAR(apart(degrees(host.lines[0]), 210, 360), 0, 1e-9);
    }
}

TEST_F(ConstructionLines, LineAtAnAngleKeepsItsDefaultInUserr3) {
    struct Case {
        const char* name;
        std::deque<std::pair<int, double>> answers;
        double angle;       // of the first line, degrees relative to the picked one
        double userr3After; // written back at the end
    };
    for (const Case& c : {Case{"Enter reuses the default", {{5000, 0}}, 15, 15},
                          Case{"a typed angle becomes the default", {{resultOk, 30}}, 30, 30},
                          Case{"an entry the prompt cannot take is asked again",
                               {{resultError, 0}, {resultError, 0}, {resultOk, 30}},
                               30,
                               30}}) {
        SCOPED_TRACE(c.name);
        host.lines.clear();
        host.setVars.clear();
        host.filters.clear();
        host.realPrompts.clear();
        host.reals["USERR3"] = 15;
        host.shorts = {{"CMDECHO", 1}, {"GRIDMODE", 1}, {"AUNITS", 3}};
        freeResbufList(host.picked);
        pickLine("LINE", {0, 0}, {0, 10}); // from the end to the start: 270 degrees
        host.reals115 = c.answers;
        host.drags = {true};
        EXPECT_EQ(RunCLineLine(table()), 0);
        ASSERT_EQ(host.lines.size(), 1u);
        EXPECT_NEAR(apart(degrees(host.lines[0]), 270 + c.angle, 360), 0, 1e-9);
        // The default shown in the prompt; the filter set around each selection.
        ASSERT_FALSE(host.realPrompts.empty());
        EXPECT_NE(host.realPrompts[0].find("<15>"), std::string::npos) << host.realPrompts[0];
        EXPECT_EQ(host.realPrompts.size(), c.answers.size());
        EXPECT_EQ(host.filters, (std::vector<std::string>{"LINE", "none", "LINE", "none"}));
        // Quiet variables set to 0 for the command and restored; USERR3 written back.
        const std::vector<std::string> expected = {"CMDECHO=0",
                                                   "GRIDMODE=0",
                                                   "AUNITS=0",
                                                   "CMDECHO=1",
                                                   "GRIDMODE=1",
                                                   "AUNITS=3",
                                                   "USERR3=" + std::to_string(int(c.userr3After))};
        EXPECT_EQ(host.setVars, expected);
    }
}

// An angle the host cannot read (a decimal comma) is asked for again with
// the reason before the prompt; a host that refuses every answer at once
// (it cannot ask) ends the command after a few rather than without end.
TEST_F(ConstructionLines, AnAngleNotReadIsAskedAgainWithTheReason) {
    const std::string asked = "\nZadejte úhel otočení <15>: ";
    const std::string again =
        "\nNesprávné zadání: úhel musí být číslo, desetinnou část oddělte tečkou (například 22.5)." + asked;
    struct Case {
        const char* name;
        std::deque<std::pair<int, double>> answers;
        std::vector<std::string> prompts;
        std::size_t lines;
    };
    const Case cases[] = {
        {"a comma, then a number",
         {{resultError, 0}, {resultError, 0}, {resultOk, 30}},
         {asked, again, again},
         1},
        {"a host that refuses everything", std::deque<std::pair<int, double>>(1000, {resultError, 0}),
         [&] {
             std::vector<std::string> p(1 + angleEntriesRefused, again);
             p[0] = asked;
             return p;
         }(),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.lines.clear();
        host.setVars.clear();
        host.realPrompts.clear();
        host.reals["USERR3"] = 15;
        freeResbufList(host.picked);
        pickLine("LINE", {0, 0}, {0, 10});
        host.reals115 = c.answers;
        host.drags = {true};
        EXPECT_EQ(RunCLineLine(table()), 0);
        EXPECT_EQ(host.realPrompts, c.prompts);
        EXPECT_EQ(host.lines.size(), c.lines);
    }
}

// A host may answer a variable with another value type than asked: such a
// value is not read, as if the host had none.
TEST_F(ConstructionLines, VariablesAnsweredInAnotherTypeAreNotRead) {
    struct Case {
        const char* variable;
        int answered;
    } cases[] = {
        {"USERR2", typeShort}, {"USERR2", typePoint3d}, {"USERR3", typeShort}, {"CMDECHO", typeReal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " answered as " + std::to_string(c.answered));
        host.lines.clear();
        host.setVars.clear();
        host.otherTypes = {{c.variable, c.answered}};
        host.reals = {{"USERR2", 2.5}, {"USERR3", 15}};
        host.shorts = {{"CMDECHO", 1}};
        host.units = 1000;
        // USERR2 gives the length: without it the default factor (10 a unit).
        host.points.clear();
        host.drags.clear();
        RunCLinePointAng(table());
        ASSERT_EQ(host.lines.size(), 1u);
        EXPECT_NEAR(length(host.lines[0]), std::string(c.variable) == "USERR2" ? 10000 : 2500, 1e-9);
        // USERR3 the default angle, CMDECHO a variable quieted and restored: unread, neither is written.
        host.lines.clear();
        host.setVars.clear();
        host.points.clear();
        freeResbufList(host.picked);
        pickLine("LINE", {0, 0}, {0, 10});
        host.selections = {resultOk, resultOk};
        host.reals115 = {{5000, 0}};
        host.drags = {true};
        RunCLineLine(table());
        const bool userr3 = std::string(c.variable) != "USERR3";
        const bool cmdecho = std::string(c.variable) != "CMDECHO";
        EXPECT_EQ(std::count(host.setVars.begin(), host.setVars.end(), "USERR3=15"), userr3 ? 1 : 0);
        EXPECT_EQ(std::count(host.setVars.begin(), host.setVars.end(), "CMDECHO=0"), cmdecho ? 1 : 0);
    }
    host.otherTypes.clear();
}

TEST_F(ConstructionLines, LineAtAnAngleEndsWithoutTheRealInput) {
    host.slots[slotGetRealInput] = nullptr;
    host.shorts = {{"CMDECHO", 1}};
    pickLine("LINE", {0, 0}, {0, 10});
    EXPECT_EQ(RunCLineLine(table()), 0);
    EXPECT_TRUE(host.lines.empty());
    // CMDECHO comes back; USERR3 that could not be read is not written.
    EXPECT_EQ(host.setVars, (std::vector<std::string>{"CMDECHO=0", "CMDECHO=1"}));
    // A cancel at the angle ends the same way.
    host.slots[slotGetRealInput] = reinterpret_cast<void*>(getRealInput);
    host.setVars.clear();
    host.selections = {resultOk, resultOk};
    host.reals115 = {{resultCancel, 0}};
    EXPECT_EQ(RunCLineLine(table()), 0);
    EXPECT_TRUE(host.lines.empty());
}

} // namespace
} // namespace zovov
