#include "modules/ts2d270/descriptions/desc_layouts.h"

#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "modules/ts2d270/descriptions/desc_objects.h"
#include "modules/ts2d270/descriptions/desc_reflines.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace ts2d270 {
namespace {

using fake_host::Pick;

const char* groupText(const resbuf_16* l, int code) {
    const resbuf_16* n = findGroup(l, code);
    return n && n->value.text ? n->value.text : "";
}
double groupReal(const resbuf_16* l, int code) {
    const resbuf_16* n = findGroup(l, code);
    return n ? n->value.real : 0;
}
int groupInt(const resbuf_16* l, int code) {
    const resbuf_16* n = findGroup(l, code);
    return n ? n->value.i32 : 0;
}
std::string point(const resbuf_16* l, int code) {
    const resbuf_16* n = findGroup(l, code);
    char b[64];
    std::snprintf(b, sizeof b, "(%.3f,%.3f)", n ? n->value.point[0] + 0.0 : 0.0,
                  n ? n->value.point[1] + 0.0 : 0.0);
    return b;
}

// The kinds of what each committed session got ("BLOCK:<name>" for a block definition).
std::vector<std::string> sessionKinds() {
    std::vector<std::string> out;
    for (const auto& s : fake_host::sessions) {
        std::string line = s.committed ? "" : "(open) ";
        for (const auto& b : s.blocks)
            line += "BLOCK:" + b.name + " ";
        for (const resbuf_16* l : s.lists) {
            line += groupText(l, 0);
            if (std::string(groupText(l, 0)) == "INSERT")
                line += std::string(":") + groupText(l, 2);
            line += " ";
        }
        if (!line.empty())
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Every TEXT drawn: its text, alignment point and justifications (72, 73).
std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& s : fake_host::sessions)
        for (const resbuf_16* l : s.lists)
            if (std::string(groupText(l, 0)) == "TEXT")
                out.push_back(std::string(groupText(l, 1)) + " " + point(l, 11) + " " +
                              std::to_string(groupInt(l, 72)) + "," + std::to_string(groupInt(l, 73)));
    return out;
}

std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const auto& s : fake_host::sessions)
        for (const resbuf_16* l : s.lists)
            if (std::string(groupText(l, 0)) == "LINE")
                out.push_back(point(l, 10) + "-" + point(l, 11));
    return out;
}

struct DescLayouts : ::testing::Test {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    DescContext c;
    void SetUp() override {
        fake_host::attach();
        fake_host::table.slots[export2d::slotGetProfilePath] = nullptr; // no settings file
        c.scale = 1;
        c.units = 1000;
    }
    void type(int t) {
        c.DESC_TYPE = t;
        c.LoadTypeSettings();
    }
};

// What each of the nine layouts draws, session by session, from its picks
// (mask typ1 with its built-in style; paper sizes are drawing units here).
struct LayoutCase {
    int type;
    std::vector<std::string> rows;
    std::vector<Pick> picks;
    std::vector<std::string> sessions;
};

std::vector<LayoutCase> nineLayouts() {
    const Pick cancel{{0, 0, 0}, resultCancel};
    return {
        {0, {"A1", "B22"}, {{{0, 0, 0}}}, {"TEXT TEXT"}},
        // The rows on the line with their attachment line, then one reference line with its tick.
        {1,
         {"A1", "B22"},
         {{{0, 0, 0}}, {{10, 0, 0}}, {{-10, -10, 0}}, cancel},
         {"TEXT TEXT LINE", "BLOCK:TS2D_270_CCL LINE INSERT:TS2D_270_CCL"}},
        {2,
         {"&-A1", "B22"},
         {{{0, 0, 0}}, {{0, 10, 0}}, {{-10, -10, 0}}, cancel},
         {"LINE TEXT TEXT", "BLOCK:TS2D_270_CCL LINE INSERT:TS2D_270_CCL"}},
        // Bubble, attachment line towards Q, reference line from its outer end.
        {3,
         {"&N"},
         {{{0, 0, 0}}, {{10, 0, 0}}, {{30, 10, 0}}, cancel},
         {"CIRCLE TEXT", "LINE", "BLOCK:TS2D_270_CCL LINE INSERT:TS2D_270_CCL"}},
        {4, {"&N"}, {{{0, 0, 0}}}, {"CIRCLE TEXT"}},
        // The base line, the two-row bubble on its middle, leaders to both ends.
        {5,
         {"&N", "B"},
         {{{0, 0, 0}}, {{100, 0, 0}}, {{100, 0, 0}}, {{100, 0, 0}}},
         {"LINE", "CIRCLE TEXT TEXT LINE", "LINE LINE"}},
        // The box with its text, the attachment line down from its bottom-left corner, a reference line.
        {6,
         {"Pos 1"},
         {{{0, 0, 0}}, {{-10, -20, 0}}, cancel},
         {"LINE LINE LINE LINE TEXT", "LINE", "BLOCK:TS2D_270_CCB LINE INSERT:TS2D_270_CCB"}},
        {7, {"Pos 2"}, {{{0, 0, 0}}}, {"LINE LINE LINE LINE TEXT"}},
        {8, {"A1", "", "B22"}, {{{0, 0, 0}}, {{10, 0, 0}}, {{10, 0, 0}}}, {"LINE", "TEXT TEXT"}},
    };
}

void drawLayout(DescLayouts& t, const LayoutCase& k) {
    fake_host::clear();
    fake_host::setPointVar("LASTPOINT", {100, 0, 0});
    if (k.type == 8)
        fake_host::setPointVar("LASTPOINT", {10, 0, 0});
    t.type(k.type);
    if (k.type == 6)
        t.c.style.MARK_0 = 6;
    t.c.rows = k.rows;
    fake_host::picks.assign(k.picks.begin(), k.picks.end());
    DrawDescription(t.c);
}

TEST_F(DescLayouts, TheNineLayoutsEntityLists) {
    for (const LayoutCase& k : nineLayouts()) {
        SCOPED_TRACE("type " + std::to_string(k.type));
        drawLayout(*this, k);
        EXPECT_EQ(sessionKinds(), k.sessions);
        EXPECT_TRUE(fake_host::picks.empty());
    }
    // Another type draws nothing and asks nothing.
    fake_host::clear();
    c.DESC_TYPE = 9;
    DrawDescription(c);
    EXPECT_TRUE(fake_host::sessions.empty());
    EXPECT_TRUE(fake_host::prompts.empty());
}

// The writes of output sessions from the n-th on fail `failures` times; the
// prompts asked by then.
int failingEof = 0, failures = 1, eofCalls = 0;
std::size_t promptsAtFailure = 0;
int eofFailing(int mode) {
    ++eofCalls;
    if (eofCalls < failingEof || eofCalls >= failingEof + failures)
        return fake_host::dxfEofBin(mode);
    fake_host::eofResult = -5001;
    const int r = fake_host::dxfEofBin(mode);
    fake_host::eofResult = resultOk;
    promptsAtFailure = fake_host::prompts.size();
    return r;
}

// A part the drawing did not take ends the description: the parts before it
// stand, no later part is sent and no point is asked after it, so that
// nothing is drawn around the missing part. Where a refused part is sent once
// more, its second write fails too.
TEST_F(DescLayouts, APartNotTakenEndsTheDescription) {
    export2d::setSlot<export2d::slotDxfEofBin>(fake_host::table.slots, eofFailing);
    for (const bool resend : {false, true}) {
        OutputSession::resendRefused(resend);
        for (const LayoutCase& k : nineLayouts()) {
            for (std::size_t n = 1; n <= k.sessions.size(); ++n) {
                SCOPED_TRACE("type " + std::to_string(k.type) + ", session " + std::to_string(n) +
                             " not written" + (resend ? ", nor sent again" : ""));
                failingEof = int(n), failures = resend ? 2 : 1, eofCalls = 0, promptsAtFailure = 0;
                drawLayout(*this, k);
                std::vector<std::string> expected(k.sessions.begin(), k.sessions.begin() + long(n));
                expected.back() = "(open) " + expected.back();
                // Sent again in a session of its own, which opens and is not taken either.
                if (resend && k.sessions[n - 1].find("BLOCK:") == std::string::npos)
                    expected.push_back(expected.back());
                EXPECT_EQ(sessionKinds(), expected);
                EXPECT_EQ(fake_host::prompts.size(), promptsAtFailure);
            }
        }
    }
    OutputSession::resendRefused(false);
    export2d::setSlot<export2d::slotDxfEofBin>(fake_host::table.slots, fake_host::dxfEofBin);
}

TEST_F(DescLayouts, FreeTextRowsByJustification) {
    type(0);
    c.rows = {"R0", "R1", "R2"};
    // h 2.5: the row step s is 3.75 up the normal.
    writeText(c.style.POS_TEXT, "BL");
    fake_host::picks = {Pick{{10, 10, 0}}};
    DrawDescription(c);
    EXPECT_EQ(texts(), (std::vector<std::string>{"R0 (10.000,17.500) 0,1", "R1 (10.000,13.750) 0,1",
                                                 "R2 (10.000,10.000) 0,1"}));
    fake_host::clear();
    writeText(c.style.POS_TEXT, "MC");
    c.rows = {"R0"};
    fake_host::picks = {Pick{{10, 10, 0}}};
    DrawDescription(c);
    EXPECT_EQ(texts(), (std::vector<std::string>{"R0 (10.000,11.875) 1,2"}));
    fake_host::clear();
    c.rows = {"R0", "R1"};
    fake_host::picks = {Pick{{10, 10, 0}}};
    DrawDescription(c);
    EXPECT_EQ(texts(), (std::vector<std::string>{"R0 (10.000,10.000) 1,1", "R1 (10.000,6.250) 1,1"}));
    fake_host::clear();
    writeText(c.style.POS_TEXT, "TL");
    fake_host::picks = {Pick{{10, 10, 0}}};
    DrawDescription(c);
    EXPECT_EQ(texts(), (std::vector<std::string>{"R0 (10.000,10.000) 0,3", "R1 (10.000,6.250) 0,3"}));
    // Fit: rows from the midpoint, the width factor stretched to the distance.
    fake_host::clear();
    writeText(c.style.POS_TEXT, "Fit");
    fake_host::picks = {Pick{{0, 0, 0}}, Pick{{20, 0, 0}}};
    DrawDescription(c);
    ASSERT_EQ(fake_host::sessions.size(), 1u);
    const double w = 0.825 * 2.5 * 0.8 * 2, diagonal = std::sqrt(w * w + 2.5 * 2.5);
    EXPECT_NEAR(groupReal(fake_host::sessions[0].lists[0], 41), 0.8 * 20 / diagonal, 1e-9);
    EXPECT_EQ(texts()[0], "R0 (10.000,0.000) 1,1");
}

// Every description of a run gets its text line, the first included
// (before the mend the first one was measured before its marker was added).
TEST_F(DescLayouts, TextOnLineGivesEveryDescriptionItsTextLine) {
    type(1);
    writeText(c.style.ATTLINE, "0");
    writeText(c.style.ALONG_TEXTLINE, "1");
    writeText(c.style.X_REFLINE, "0");
    writeText(c.X_INSERT, "1");
    c.rows = {"AB", "C"};
    // Two descriptions, each without a reference line (the pick is the start point itself).
    fake_host::picks = {Pick{{0, 0, 0}},  Pick{{10, 0, 0}}, Pick{{0, 0, 0}},
                        Pick{{50, 0, 0}}, Pick{{60, 0, 0}}, Pick{{50, 0, 0}}};
    DrawDescription(c);
    EXPECT_EQ(c.rows, (std::vector<std::string>{"&-AB", "C"}));
    const double row = 0.825 * 2.5 * 0.8 * 2, gap = 0.825 * 2.5 * 0.8; // gap by the letter A
    char first[64], second[64];
    std::snprintf(first, sizeof first, "(0.000,0.000)-(%.3f,0.000)", row + gap);
    std::snprintf(second, sizeof second, "(50.000,0.000)-(%.3f,0.000)", 50 + row + gap);
    EXPECT_EQ(lines(), (std::vector<std::string>{first, second}));
    // The marked row sits on the line, the next one a step below; the marker is not drawn.
    const auto t = texts();
    ASSERT_EQ(t.size(), 4u);
    char onLine[64];
    std::snprintf(onLine, sizeof onLine, "AB (%.3f,%.3f) 0,0", gap, 0.333333 * 2.5);
    EXPECT_EQ(t[0], onLine);
    EXPECT_EQ(t[1].substr(0, 2), "C ");
}

TEST_F(DescLayouts, TextOnLineAgainstTheTextDirectionSwapsLeftAndRight) {
    type(1);
    writeText(c.style.X_REFLINE, "0");
    writeText(c.style.POS_TEXT, "TL");
    c.rows = {"A", "&-B"};
    fake_host::picks = {Pick{{0, 0, 0}}, Pick{{-10, 0, 0}}, Pick{{0, 0, 0}}};
    DrawDescription(c);
    const auto t = texts();
    ASSERT_EQ(t.size(), 2u);
    // Right-justified, the marked row hanging one step below the line (T), the line running to -x.
    EXPECT_EQ(t[1].substr(t[1].size() - 3), "2,0");
    EXPECT_EQ(lines(), (std::vector<std::string>{"(0.000,0.000)-(-1.000,0.000)"}));
}

TEST_F(DescLayouts, ColumnListsTheFirstRowOnTheUpperSide) {
    type(2);
    writeText(c.style.X_REFLINE, "0");
    c.rows = {"&-A", "B", "&-C"};
    // D along the normal: the last row nearest to P; reference lines from the last marked row first.
    fake_host::picks = {Pick{{0, 0, 0}}, Pick{{0, 10, 0}}, Pick{{20, -20, 0}}};
    DrawDescription(c);
    const auto t = texts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].substr(0, 2), "C ");
    EXPECT_EQ(t[2].substr(0, 2), "A ");
    // Attachment lines at the two marked rows and the line joining them, then the reference line from C.
    const auto l = lines();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[2], "(0.000,0.000)-(0.000,8.333)");
    EXPECT_EQ(l[3], "(0.000,0.000)-(20.000,-20.000)");
}

TEST_F(DescLayouts, AlongLineStartsAtTheMidpointWhenTheLastPointIsPicked) {
    type(8);
    c.rows = {"A", "B"};
    fake_host::setPointVar("LASTPOINT", {20, 0, 0});
    fake_host::picks = {Pick{{0, 0, 0}}, Pick{{20, 0, 0}}, Pick{{20, 0, 0}}};
    DrawDescription(c);
    const double g = 0.333333 * 2.5;
    char a[64];
    std::snprintf(a, sizeof a, "A (10.000,%.3f) 0,0", g);
    EXPECT_EQ(texts()[0], a);
    // Read from left to right although the line was picked right to left.
    fake_host::clear();
    writeText(c.style.POS_TEXT, "TL");
    fake_host::setPointVar("LASTPOINT", {-1, -1, 0});
    fake_host::picks = {Pick{{20, 0, 0}}, Pick{{0, 0, 0}}, Pick{{5, 7, 0}}};
    DrawDescription(c);
    std::snprintf(a, sizeof a, "A (5.000,%.3f) 0,3", -g);
    EXPECT_EQ(texts()[0], a);
    EXPECT_NEAR(groupReal(fake_host::sessions[1].lists[0], 50), 0, 1e-12);
}

TEST_F(DescLayouts, BubblesNumberedInTurn) {
    type(4);
    writeText(c.X_INSERT, "1");
    c.rows = {"&N"};
    fake_host::picks = {Pick{{0, 0, 0}}, Pick{{10, 0, 0}}, Pick{{20, 0, 0}}};
    DrawDescription(c);
    EXPECT_EQ(texts(), (std::vector<std::string>{"1 (0.000,0.000) 1,2", "2 (10.000,0.000) 1,2",
                                                 "3 (20.000,0.000) 1,2"}));
    TsBubble1 b(c);
    c.rows = {"&N07", "X&N&N"};
    std::string out;
    ASSERT_TRUE(b.expandNumber(0, out));
    EXPECT_EQ(out, "07");
    ASSERT_TRUE(b.expandNumber(1, out));
    EXPECT_EQ(out, "X11");
    b.counter = 1;
    b.expandNumber(0, out);
    EXPECT_EQ(out, "08");
    EXPECT_FALSE(b.expandNumber(2, out));
    EXPECT_EQ(out, ""); // A number too long to count on stays as it was typed.
    c.rows = {"&N99999999999999999999 ks", "&N9223372036854775807", "&N0041"};
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        ASSERT_TRUE(b.expandNumber(i, out));
        EXPECT_EQ(out, i == 2 ? "0042" : c.rows[i]);
    }
}

TEST_F(DescLayouts, BubbleOnACrossingLineLeadsToPointsOutsideTheCircle) {
    type(5);
    c.rows = {"1"};
    writeText(c.style.ALONG_REFLINE, "0");
    fake_host::setPointVar("LASTPOINT", {100, 0, 0});
    // P3 inside the circle (radius 2.33 * 2.4): no leader to it.
    fake_host::picks = {Pick{{0, 0, 0}}, Pick{{100, 0, 0}}, Pick{{50, 2, 0}}, Pick{{50, -40, 0}}};
    DrawDescription(c);
    const auto l = lines();
    // The base line, the bubble's dividing line (two rows in typ1), then leaders to P1, P2 and P4.
    ASSERT_EQ(l.size(), 5u);
    auto endsAt = [](const std::string& line, const std::string& end) {
        return line.size() > end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
    };
    EXPECT_TRUE(endsAt(l[2], "-(0.000,0.000)")) << l[2];
    EXPECT_TRUE(endsAt(l[3], "-(100.000,0.000)")) << l[3];
    EXPECT_TRUE(endsAt(l[4], "-(50.000,-40.000)")) << l[4];
}

TEST_F(DescLayouts, BoxAnchorsAndAttachPoints) {
    type(7);
    c.rows = {"AB"};
    c.style.POS_ITEM = 1; // TL: P is the top-left corner
    TsBox box(c);
    EXPECT_NEAR(box.width, 0.825 * 2.5 * 0.8 * 3, 1e-12);
    box.draw({10, 10});
    EXPECT_TRUE(box.c3.isEqualTo({10, 10}));
    EXPECT_TRUE(box.nearestAttachPoint({100, 10}).isEqualTo(box.c2));
    // The attachment line of a TL box with PERP_ATTLINE goes up from the corner.
    fake_host::clear();
    type(6);
    c.style.POS_ITEM = 1;
    writeText(c.style.X_REFLINE, "0");
    fake_host::picks = {Pick{{10, 10, 0}}, Pick{{10, 11, 0}}};
    DrawDescription(c);
    EXPECT_EQ(lines()[4], "(10.000,10.000)-(10.000,11.000)");
    // With no attachment length the reference line starts at the nearest corner or edge middle.
    fake_host::clear();
    writeText(c.style.LEN_ATTLINE_SC, "0");
    c.style.POS_ITEM = 0;
    fake_host::picks = {Pick{{0, 0, 0}}, Pick{{100, 0, 0}}, Pick{{100, 50, 0}}};
    DrawDescription(c);
    // The box (width by its text) is centred on P: the middle of its right edge is nearest.
    char want[64];
    std::snprintf(want, sizeof want, "(%.3f,0.000)-(100.000,50.000)", 0.825 * 2.5 * 0.8 * 3 / 2);
    EXPECT_EQ(lines().back(), want);
}

TEST_F(DescLayouts, ReferenceLineMarkerTurnsBackAlongTheLastSegment) {
    type(1);
    TsText1 text(c);
    DrawReferenceLine(text, {{0, 0}, {10, 0}});
    ASSERT_EQ(fake_host::sessions.size(), 1u);
    const resbuf_16* insert = fake_host::sessions[0].lists.back();
    EXPECT_NEAR(groupReal(insert, 50), pi, 1e-12);
    // The tick's block: one LINE from (0,0) to (2.5,-2.5), colour by block.
    ASSERT_EQ(fake_host::sessions[0].blocks.size(), 1u);
    const resbuf_16* tick = fake_host::sessions[0].blocks[0].lists[0];
    EXPECT_EQ(point(tick, 11), "(2.500,-2.500)");
    EXPECT_EQ(groupInt(tick, 62), 0);
    // Coinciding vertices give no zero-length line; MARK_0 0 no marker.
    fake_host::clear();
    c.style.MARK_0 = 0;
    DrawReferenceLine(text, {{0, 0}, {0, 0}, {5, 0}});
    EXPECT_EQ(sessionKinds(), (std::vector<std::string>{"LINE"}));
}

TEST_F(DescLayouts, MarkerBlocksContents) {
    type(1);
    TsText1 text(c);
    struct Case {
        int mark;
        std::string kinds;
    } cases[] = {{2, "LINE"}, {3, "SOLID"}, {4, "LINE LINE"}, {5, "CIRCLE"}, {6, "LWPOLYLINE"}};
    for (const Case& k : cases) {
        fake_host::clear();
        c.style.MARK_0 = k.mark;
        DrawReferenceLine(text, {{0, 0}, {10, 0}});
        ASSERT_EQ(fake_host::sessions.size(), 1u);
        ASSERT_EQ(fake_host::sessions[0].blocks.size(), 1u);
        std::string kinds;
        for (const resbuf_16* l : fake_host::sessions[0].blocks[0].lists)
            kinds += std::string(kinds.empty() ? "" : " ") + groupText(l, 0);
        EXPECT_EQ(kinds, k.kinds) << k.mark;
        EXPECT_EQ(fake_host::sessions[0].blocks[0].name, markerBlockName(k.mark));
    }
    const resbuf_16* dot = fake_host::sessions[0].blocks[0].lists[0];
    EXPECT_EQ(groupReal(dot, 43), 0.5);
    EXPECT_EQ(groupInt(dot, 70), 1);
}

TEST_F(DescLayouts, WithoutTheModuleApiNothingIsDrawnOrAsked) {
    type(0);
    c.rows = {"A"};
    setApi(nullptr);
    fake_host::picks = {Pick{{0, 0, 0}}};
    DrawDescription(c);
    EXPECT_TRUE(fake_host::sessions.empty());
    EXPECT_TRUE(fake_host::prompts.empty());
}

} // namespace
} // namespace ts2d270
