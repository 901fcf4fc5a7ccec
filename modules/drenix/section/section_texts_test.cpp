// The section's text layout: texts handed in at one place end up apart and
// off the lines drawn, the first where its writer put it, a blocked one
// near where it was. Boxes are judged by their own corners (axis-aligned here).
#include "modules/drenix/section/section_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <random>
#include <string>

namespace drenix {
namespace {

struct AxisBox {
    double x0, y0, x1, y1;
};
AxisBox axisBox(const std::vector<GcGePoint2d>& corners) {
    AxisBox b{1e300, 1e300, -1e300, -1e300};
    for (const GcGePoint2d& c : corners)
        b = {std::min(b.x0, c.x), std::min(b.y0, c.y), std::max(b.x1, c.x), std::max(b.y1, c.y)};
    return b;
}
bool boxesOverlap(const AxisBox& a, const AxisBox& b) {
    return a.x0 < b.x1 - 1e-9 && b.x0 < a.x1 - 1e-9 && a.y0 < b.y1 - 1e-9 && b.y0 < a.y1 - 1e-9;
}

SectionTextLayout::Text textAt(const GcGePoint2d& at, const char* text, double angle = 0) {
    SectionTextLayout::Text t;
    t.at = at;
    t.angle = angle;
    t.height = 2.5;
    t.widthFactor = 0.8;
    t.text = text;
    t.anchor = {0, 0};
    return t;
}

TEST(SectionTexts, TextsAtOnePlaceEndApartAndOffTheLines) {
    struct Case {
        const char* name;
        double angle;
        int count;
    };
    for (const Case c : {Case{"across the stack", 0, 7}, Case{"along the stack", M_PI / 2, 5}}) {
        SCOPED_TRACE(c.name);
        SectionTextLayout layout({0, 1});
        // The stack's axis and a floor line through the texts' place.
        layout.addLine({0, -100}, {0, 100});
        layout.addLine({-100, 3}, {100, 3});
        std::vector<SectionTextLayout::Text> texts;
        for (int i = 0; i < c.count; ++i) {
            texts.push_back(textAt({4, 4}, "DN 110", c.angle));
            layout.addText(texts.back());
        }
        const std::vector<GcGePoint2d> at = layout.flush();
        ASSERT_EQ(at.size(), texts.size());
        std::vector<AxisBox> boxes;
        for (size_t i = 0; i < at.size(); ++i)
            boxes.push_back(axisBox(SectionTextLayout::box(texts[i], at[i])));
        for (size_t i = 0; i < boxes.size(); ++i) {
            const AxisBox& b = boxes[i];
            EXPECT_FALSE(b.x0 < 0 && b.x1 > 0) << i << " over the stack";
            EXPECT_FALSE(b.y0 < 3 && b.y1 > 3) << i << " over the floor line";
            for (size_t k = i + 1; k < boxes.size(); ++k)
                EXPECT_FALSE(boxesOverlap(b, boxes[k])) << i << " and " << k;
        }
    }
}

// A text clear of everything stays; one over another goes to the nearest
// free place, next to it rather than to the end of the stack.
TEST(SectionTexts, FreeTextStaysBlockedOneMovesLittle) {
    SectionTextLayout layout({0, 1});
    // The stack: a long body 0.5 wide on each side of its axis.
    layout.addLine({0, -1000}, {0, 1000}, 0.5);
    const SectionTextLayout::Text t = textAt({5, 0}, "Q = 1.000 l/s");
    layout.addText(t);
    layout.addText(t);
    const SectionTextLayout::Text upright = textAt({-1, 20}, "110", M_PI / 2);
    layout.addText(upright); // its box reaches over the body's edge
    const std::vector<GcGePoint2d> at = layout.flush();
    ASSERT_EQ(at.size(), 3u);
    EXPECT_TRUE(at[0].isEqualTo({5, 0}));
    EXPECT_FALSE(
        boxesOverlap(axisBox(SectionTextLayout::box(t, at[0])), axisBox(SectionTextLayout::box(t, at[1]))));
    EXPECT_LT(at[1].distanceTo(at[0]), 3 * t.height) << at[1].x << "," << at[1].y;
    const AxisBox b = axisBox(SectionTextLayout::box(upright, at[2]));
    EXPECT_TRUE(b.x1 <= -0.5 || b.x0 >= 0.5) << b.x0 << ".." << b.x1;
    EXPECT_LT(at[2].distanceTo(upright.at), upright.height) << at[2].x << "," << at[2].y;
}

// A title blocked where its writer put it stays in its storey and at most
// half as far from its own symbol as from its neighbour's, though a free place lies nearer
// under the floor line or beside the neighbour; a description stays within
// its reach of its part. Where nothing beside the owner is free, the text
// takes the free place nearest it and is counted.
TEST(SectionTexts, NamedTextsStayBesideWhatTheyName) {
    SectionTextLayout layout({0, 1});
    // Two fixtures side by side on a floor at level 0 (storey 0..40), a
    // block over the place above the first; the floor line.
    const int wc = layout.addSymbol({{0, 0}, {10, 0}, {10, 8}, {0, 8}});
    layout.addSymbol({{14, 0}, {24, 0}, {24, 8}, {14, 8}});
    layout.addLine({-200, 0}, {200, 0});
    layout.addLine({-2, 10}, {12, 10}, 3);
    SectionTextLayout::Text title = textAt({0, 9}, "WC");
    title.symbol = wc, title.low = 0, title.high = 40;
    layout.addText(title);
    // A pipe's description over a body it must stay near.
    SectionTextLayout::Text dn = textAt({-40, 20}, "110");
    dn.owner = {{{-40, 14}, {-20, 14}, {-20, 26}, {-40, 26}}};
    dn.reach = 2 * dn.height;
    layout.addLine({-40, 20}, {-20, 20}, 6); // the body itself
    layout.addText(dn);
    const std::vector<GcGePoint2d> at = layout.flush();
    ASSERT_EQ(at.size(), 2u);
    const AxisBox b = axisBox(SectionTextLayout::box(title, at[0]));
    EXPECT_GE(b.y0, 0) << "under the floor line";
    EXPECT_LE(b.y1, 40);
    const double own = std::max({0.0, 0 - b.x1, b.x0 - 10, 0 - b.y1, b.y0 - 8});
    const double other = std::max({0.0, 14 - b.x1, b.x0 - 24, 0 - b.y1, b.y0 - 8});
    EXPECT_LE(2 * own, other) << at[0].x << "," << at[0].y;
    const AxisBox d = axisBox(SectionTextLayout::box(dn, at[1]));
    const double off = std::max({0.0, -40 - d.x1, d.x0 + 20, 14 - d.y1, d.y0 - 26});
    EXPECT_LE(off, dn.reach) << at[1].x << "," << at[1].y;
    EXPECT_EQ(layout.misplaced(), 0);

    // A title walled in on its storey: the free place nearest its symbol, counted.
    SectionTextLayout walled({0, 1});
    const int boxed = walled.addSymbol({{0, 0}, {10, 0}, {10, 8}, {0, 8}});
    walled.addLine({-300, 20}, {300, 20}, 21); // the whole storey taken, -1 to 41
    SectionTextLayout::Text lost = textAt({0, 9}, "WC");
    lost.symbol = boxed, lost.low = 0, lost.high = 40, lost.floor = "2.NP";
    walled.addText(lost);
    // A free title on the floor above is not named.
    const int free = walled.addSymbol({{0, 60}, {10, 60}, {10, 68}, {0, 68}});
    SectionTextLayout::Text placed = textAt({0, 69}, "WC");
    placed.symbol = free, placed.low = 60, placed.high = 100, placed.floor = "3.NP";
    walled.addText(placed);
    const std::vector<GcGePoint2d> kept = walled.flush();
    EXPECT_EQ(walled.misplaced(), 1);
    // The warning names the floor and the text of each.
    ASSERT_EQ(walled.misplacedTexts().size(), 1u);
    EXPECT_EQ(walled.misplacedTexts()[0].floor, "2.NP");
    EXPECT_EQ(walled.misplacedTexts()[0].text, "WC");
    ASSERT_EQ(kept.size(), 2u);
    // Under the wall, next to the symbol, rather than over it, farther away.
    const AxisBox k = axisBox(SectionTextLayout::box(lost, kept[0]));
    EXPECT_LE(k.y1, -1 + 1e-9) << kept[0].x << "," << kept[0].y;
    EXPECT_GT(k.y1, -1 - lost.height) << kept[0].x << "," << kept[0].y;
}

// The least distance between two axis-aligned boxes.
double boxDistance(const AxisBox& a, const AxisBox& b) {
    return std::hypot(std::max({0.0, a.x0 - b.x1, b.x0 - a.x1}), std::max({0.0, a.y0 - b.y1, b.y0 - a.y1}));
}

// Whether the segment pq meets the box's inside (sampled finely: the boxes here are a few units wide).
bool segmentEnters(const GcGePoint2d& p, const GcGePoint2d& q, const AxisBox& b) {
    for (int i = 1; i < 1000; ++i) {
        const GcGePoint2d s = p + (q - p) * (i / 1000.0);
        if (s.x > b.x0 + 1e-6 && s.x < b.x1 - 1e-6 && s.y > b.y0 + 1e-6 && s.y < b.y1 - 1e-6)
            return true;
    }
    return false;
}

// Title i of two, its box b: clearly nearer its own symbol than the other,
// or tied to it once by a leader from its box to the symbol that enters
// neither the other symbol, the other title nor a body.
void expectNearerOrTied(int i, const AxisBox& b, const AxisBox (&symbols)[2], const AxisBox& otherTitle,
                        int tied, const GcGePoint2d& from, const GcGePoint2d& to,
                        const std::vector<AxisBox>& bodies) {
    if (tied == 0) {
        EXPECT_LE(2 * boxDistance(b, symbols[i]), boxDistance(b, symbols[1 - i])) << b.x0 << "," << b.y0;
        return;
    }
    EXPECT_EQ(tied, 1);
    const AxisBox p{from.x, from.y, from.x, from.y}, q{to.x, to.y, to.x, to.y};
    EXPECT_LT(boxDistance(p, b), 1e-6) << "starts on its title's box";
    EXPECT_LT(boxDistance(q, symbols[i]), 1e-6) << "ends on its own symbol";
    EXPECT_FALSE(segmentEnters(from, to, symbols[1 - i]));
    EXPECT_FALSE(segmentEnters(from, to, otherTitle));
    for (const AxisBox& body : bodies)
        EXPECT_FALSE(segmentEnters(from, to, body)) << "across a body";
}

// Titles far longer than their fixtures are apart, each written over its
// own fixture: none can stand clearly nearer its own symbol, so each is
// tied to it by a leader from its box to the symbol that crosses neither
// the other title nor the stack's body beside them; none is misplaced.
TEST(SectionTexts, TitlesTooLongToStandClearlyNearerAreTiedByLeaders) {
    SectionTextLayout layout({0, 1});
    const AxisBox symbols[2] = {{0, 0, 4, 6}, {7, 0, 11, 6}};
    int number[2];
    for (int i = 0; i < 2; ++i) {
        const AxisBox& b = symbols[i];
        number[i] = layout.addSymbol({{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}});
    }
    layout.addLine({-300, 0}, {300, 0});        // the floor line
    layout.addLine({-3, -100}, {-3, 100}, 0.5); // the stack's body
    std::vector<SectionTextLayout::Text> titles;
    GcGePoint2d from[2], to[2];
    int tied[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const AxisBox& b = symbols[i];
        SectionTextLayout::Text t = textAt({(b.x0 + b.x1) / 2 - 15, 8}, "Umyvadlo keramické 550 mm");
        t.anchor = {(b.x0 + b.x1) / 2, 8};
        t.symbol = number[i], t.low = 0, t.high = 30, t.reach = 3 * t.height;
        t.writeLeader = [&, i](const GcGePoint2d& a, const GcGePoint2d& z) {
            from[i] = a, to[i] = z, ++tied[i];
        };
        titles.push_back(t);
        layout.addText(t);
    }
    const std::vector<GcGePoint2d> at = layout.flush();
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(layout.misplaced(), 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const AxisBox b = axisBox(SectionTextLayout::box(titles[i], at[i]));
        EXPECT_GE(b.y0, 0) << "under the floor line";
        EXPECT_LE(b.y1, 30);
        expectNearerOrTied(i, b, symbols, axisBox(SectionTextLayout::box(titles[1 - i], at[1 - i])), tied[i],
                           from[i], to[i], {{-3.5, -100, -2.5, 100}});
    }
    EXPECT_GE(tied[0] + tied[1], 1) << "neither can stand clearly nearer its own";
}

// A WC and a washbasin on one collector between two stacks six metres
// apart (the bench's plan), each title longer than the room between its
// fixture and the next stack allows: written over its fixture, the
// washbasin's title covers the WC's, whose leader then crossed the stack
// from a place on its other side. Each title now stands on its fixture's
// side, in its storey, tied to its own fixture or clearly nearer it, and
// no leader crosses a stack, the other fixture or the other title.
TEST(SectionTexts, TitlesBetweenTwoStacksTiedOnTheirSide) {
    SectionTextLayout layout({0, 1});
    const AxisBox symbols[2] = {{1320, 0, 1680, 400}, {2705, 0, 3255, 850}};
    const AxisBox stacks[2] = {{-55, -100, 55, 3700}, {5925, -100, 6035, 3700}};
    // Code page 1250, as the titles are measured.
    const char* names[2] = {"Z\xE1"
                            "chodov\xE1 m\xEDsa z\xE1v\xECsn\xE1",
                            "Umyvadlo keramick\xE9 550 mm"};
    const GcGePoint2d writers[2] = {{-700, 650}, {480, 1100}};
    int number[2];
    for (int i = 0; i < 2; ++i) {
        const AxisBox& b = symbols[i];
        number[i] = layout.addSymbol({{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}});
    }
    layout.addLine({-3000, 0}, {9000, 0}); // the floor lines
    layout.addLine({-3000, 3600}, {9000, 3600});
    for (const AxisBox& b : stacks)
        layout.addLine({(b.x0 + b.x1) / 2, b.y0}, {(b.x0 + b.x1) / 2, b.y1}, (b.x1 - b.x0) / 2);
    std::vector<SectionTextLayout::Text> titles;
    GcGePoint2d from[2], to[2];
    int tied[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        SectionTextLayout::Text t = textAt(writers[i], names[i]);
        t.height = 250;
        t.anchor =
            writers[i] + GcGeVector2d(SectionTextLayout::box(t, writers[i])[1].x - writers[i].x, 0) / 2;
        t.symbol = number[i], t.low = 0, t.high = 3600, t.reach = 500;
        t.writeLeader = [&, i](const GcGePoint2d& a, const GcGePoint2d& z) {
            from[i] = a, to[i] = z, ++tied[i];
        };
        titles.push_back(t);
        layout.addText(t);
    }
    const std::vector<GcGePoint2d> at = layout.flush();
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(layout.misplaced(), 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const AxisBox b = axisBox(SectionTextLayout::box(titles[i], at[i]));
        EXPECT_GE(b.y0, 0);
        EXPECT_LE(b.y1, 3600);
        EXPECT_GE(b.x0, stacks[0].x1) << "across the stack from its fixture " << b.x0;
        EXPECT_LE(b.x1, stacks[1].x0) << "across the next stack " << b.x1;
        expectNearerOrTied(i, b, symbols, axisBox(SectionTextLayout::box(titles[1 - i], at[1 - i])), tied[i],
                           from[i], to[i], {stacks[0], stacks[1]});
    }
}

// A part's body lies over a fixture, in a pocket between two drawn lines
// too small for its title: every straight leader from a place above
// crosses the body. The title is tied by a leader with one bend round the
// body's end (across the pocket's line, as leaders may): two lines meeting
// end to end, the first from its box, the second onto its symbol, neither
// through the body nor the title.
TEST(SectionTexts, LeaderBendsRoundABodyNoStraightOneClears) {
    SectionTextLayout layout({0, 1});
    const AxisBox symbol{0, 0, 4, 6}, body{-40, 7, 40, 8};
    const int number = layout.addSymbol(
        {{symbol.x0, symbol.y0}, {symbol.x1, symbol.y0}, {symbol.x1, symbol.y1}, {symbol.x0, symbol.y1}});
    layout.addLine({-300, 0}, {300, 0}); // the floor line
    layout.addLine({body.x0, 7.5}, {body.x1, 7.5}, 0.5);
    layout.addLine({-1, 0}, {-1, 7}); // the pocket's sides
    layout.addLine({5, 0}, {5, 7});
    SectionTextLayout::Text t = textAt({-15, 12}, "Umyvadlo keramick\xE9 550 mm");
    t.anchor = {2, 12};
    t.symbol = number, t.low = 0, t.high = 30, t.reach = 1;
    std::vector<std::pair<GcGePoint2d, GcGePoint2d>> lines;
    t.writeLeader = [&](const GcGePoint2d& a, const GcGePoint2d& z) { lines.emplace_back(a, z); };
    layout.addText(t);
    const std::vector<GcGePoint2d> at = layout.flush();
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(layout.misplaced(), 0);
    const AxisBox b = axisBox(SectionTextLayout::box(t, at[0]));
    EXPECT_GE(b.y0, 0);
    EXPECT_LE(b.y1, 30);
    ASSERT_EQ(lines.size(), 2u) << "a leader with one bend";
    const auto& [a, elbow] = lines[0];
    const auto& [joint, z] = lines[1];
    EXPECT_LT(a.distanceTo(GcGePoint2d(std::clamp(a.x, b.x0, b.x1), std::clamp(a.y, b.y0, b.y1))), 1e-6)
        << "starts on its title's box";
    EXPECT_LT(elbow.distanceTo(joint), 1e-9) << "the lines meet end to end";
    EXPECT_LT(z.distanceTo(
                  GcGePoint2d(std::clamp(z.x, symbol.x0, symbol.x1), std::clamp(z.y, symbol.y0, symbol.y1))),
              1e-6)
        << "ends on its symbol";
    for (const auto& [p, q] : lines) {
        EXPECT_FALSE(segmentEnters(p, q, body)) << "across the body";
        EXPECT_FALSE(segmentEnters(p, q, b)) << "through its title";
    }
}

// Crowded sides of a stack, drawn by a seeded generator: on two storeys five
// to eleven fixtures right of the stack, a metre or so apart, each titled by
// a name some four metres long written over it; the branch of the floor above
// hangs over them and the fixtures' pipes leave them under the floor. Every
// title stays in its storey and is clearly nearer its own fixture than any
// other or tied to it by a leader (one line, or two end to end) from its box
// onto its fixture that enters no body, no other fixture and no other
// title; a title that is neither is named, by its floor and its text, among
// the misplaced ones, and no other is.
TEST(SectionTexts, CrowdedSideTitlesEachTiedOrNamed) {
    const char* names[3] = {"Z\xE1"
                            "chodov\xE1 m\xEDsa z\xE1v\xECsn\xE1",
                            "Umyvadlo keramick\xE9 550 mm",
                            "Sprchov\xE1 vani\xE8ka 900\xD7"
                            "900 mm"};
    int placedAll = 0, misplacedAll = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        SectionTextLayout layout({0, 1});
        constexpr double storey = 3600;
        std::vector<AxisBox> bodies{{-55, -100, 55, 2 * storey + 100}};
        layout.addLine({0, -100}, {0, 2 * storey + 100}, 55);
        struct Title {
            SectionTextLayout::Text text;
            AxisBox symbol;
            std::vector<std::pair<GcGePoint2d, GcGePoint2d>> leader;
        };
        std::vector<Title> titles;
        std::vector<AxisBox> symbols;
        const int count = pick(5, 11), spacing = pick(9, 13) * 100;
        for (int f = 0; f < 2; ++f) {
            const double floor = f * storey;
            layout.addLine({-3000, floor}, {600.0 + count * spacing + 500, floor});
            double last = 0;
            for (int i = 0; i < count; ++i) {
                const double x0 = 600 + i * spacing, width = pick(3, 5) * 100, height = pick(2, 9) * 100;
                const AxisBox b{x0, floor, x0 + width, floor + height};
                layout.addSymbol({{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}});
                symbols.push_back(b);
                // Its pipe, under the floor.
                layout.addLine({x0 + width / 2, floor}, {x0 + width / 2, floor - 400});
                SectionTextLayout::Text t =
                    textAt({x0 + width / 2 - 1500, floor + height + 250}, names[pick(0, 2)]);
                t.height = 250;
                t.anchor = {x0 + width / 2, t.at.y};
                t.symbol = static_cast<int>(symbols.size()) - 1;
                t.low = floor, t.high = floor + storey, t.reach = 500;
                t.floor = std::to_string(f + 1) + ".NP";
                titles.push_back({t, b, {}});
                last = x0 + width;
            }
            // The branch of the floor above, over the fixtures.
            const double hang = floor + storey - pick(3, 6) * 100;
            layout.addLine({55, hang}, {last, hang}, 55);
            bodies.push_back({55, hang - 55, last, hang + 55});
        }
        for (size_t n = 0; n < titles.size(); ++n) {
            titles[n].text.writeLeader = [&titles, n](const GcGePoint2d& a, const GcGePoint2d& z) {
                titles[n].leader.emplace_back(a, z);
            };
            layout.addText(titles[n].text);
        }
        const std::vector<GcGePoint2d> at = layout.flush();
        ASSERT_EQ(at.size(), titles.size());
        std::vector<AxisBox> boxes;
        for (size_t n = 0; n < titles.size(); ++n)
            boxes.push_back(axisBox(SectionTextLayout::box(titles[n].text, at[n])));
        std::map<std::pair<std::string, std::string>, int> off, named;
        for (size_t n = 0; n < titles.size(); ++n) {
            const Title& t = titles[n];
            const AxisBox& b = boxes[n];
            bool placed = b.y0 >= t.text.low - 1e-6 && b.y1 <= t.text.high + 1e-6;
            const auto& lines = t.leader;
            if (lines.empty()) {
                for (const AxisBox& other : symbols)
                    if (&other != &symbols[static_cast<size_t>(t.text.symbol)])
                        placed = placed && 2 * boxDistance(b, t.symbol) <= boxDistance(b, other);
            } else {
                const GcGePoint2d from = lines.front().first, to = lines.back().second;
                placed = placed && lines.size() <= 2 &&
                         boxDistance({from.x, from.y, from.x, from.y}, b) < 1e-6 &&
                         boxDistance({to.x, to.y, to.x, to.y}, t.symbol) < 1e-6 &&
                         (lines.size() == 1 || lines[0].second.distanceTo(lines[1].first) < 1e-9);
                // Through no body, no other fixture and no other title.
                std::vector<AxisBox> barred = bodies;
                for (size_t k = 0; k < symbols.size(); ++k)
                    if (static_cast<int>(k) != t.text.symbol)
                        barred.push_back(symbols[k]);
                for (size_t k = 0; k < boxes.size(); ++k)
                    if (k != n)
                        barred.push_back(boxes[k]);
                for (const auto& [p, q] : lines)
                    for (const AxisBox& other : barred)
                        placed = placed && !segmentEnters(p, q, other);
            }
            if (!placed)
                ++off[{t.text.floor, t.text.text}];
            placedAll += placed, misplacedAll += !placed;
        }
        for (const SectionTextLayout::Misplaced& m : layout.misplacedTexts())
            ++named[{m.floor, m.text}];
        EXPECT_EQ(named, off);
    }
    std::cout << placedAll << " titles placed, " << misplacedAll << " misplaced\n";
    // Room past the fixtures for every title: none needs naming.
    EXPECT_EQ(misplacedAll, 0);
}

TEST(SectionTexts, WithoutLayoutWrittenAtOnce) {
    GcGePoint2d written(-1, -1);
    SectionTextLayout::Text t = textAt({7, 8}, "x");
    t.write = [&](const GcGePoint2d& p) { written = p; };
    placeSectionText(t);
    EXPECT_TRUE(written.isEqualTo({7, 8}));
    {
        SectionTextLayout layout({0, 1});
        written = {-1, -1};
        placeSectionText(t);
        EXPECT_TRUE(written.isEqualTo({-1, -1})) << "held until the layout closes";
    }
    EXPECT_TRUE(written.isEqualTo({7, 8}));
}

} // namespace
} // namespace drenix
