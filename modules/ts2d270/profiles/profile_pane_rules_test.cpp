// The browser's rules without windows: the pane sizes when panes are shown
// and hidden, the history in the box's order, the insertion-point remap, the
// details lines, the form's outline, its tool tips and the length it takes.

#include "modules/ts2d270/profiles/profile_pane_rules.h"
#include "modules/ts2d270/profiles/profile_testing.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include <gtest/gtest.h>

#include <set>

using namespace profiles_testing;
namespace fake_host = ts2d270::fake_host;

namespace {

enum Toggle { none, list, preview, details, initial };

struct SizesCase {
    const char* what;
    PaneSizes before;
    Toggle toggle;
    PaneSizes after; // tree, list, preview, details, form, list shown, preview shown, details shown
};

// Column of 500 pixels in a frame 700 wide; the form's natural size 300 x 100.
constexpr int height = 500, width = 700;
constexpr plat::SIZE form{300, 100};

// The state of a first run: list and preview shown, details hidden.
constexpr PaneSizes firstRun{0, 0, 0, 0, 0, true, true, false};
constexpr PaneSizes usual{385, 227, 151, 0, 100, true, true, false};

} // namespace

TEST(PaneSizes, InitialDistributionAndEveryToggle) {
    const SizesCase cases[] = {
        // 478 free: the form keeps 100, preview 2/5 of the rest, the list the rest with the details' share.
        {"first run", firstRun, initial, usual},
        {"first run, all three shown: 2 : 2 : 1",
         {0, 0, 0, 0, 0, true, true, true},
         initial,
         {385, 148, 148, 75, 100, true, true, true}},
        {"details shown: half of the preview, the list pays for the splitter bar",
         usual,
         details,
         {385, 220, 76, 75, 100, true, true, true}},
        {"details hidden with the preview shown: back to the preview",
         {385, 220, 76, 75, 100, true, true, true},
         details,
         usual},
        {"details hidden, preview and list hidden: to the form",
         {385, 0, 0, 385, 100, false, false, true},
         details,
         {385, 0, 0, 0, 492, false, false, false}},
        {"details hidden, preview hidden, list shown: to the list",
         {385, 208, 0, 170, 100, true, false, true},
         details,
         {385, 385, 0, 0, 100, true, false, false}},
        {"details shown without a preview: half of the list",
         {385, 385, 0, 0, 100, true, false, false},
         details,
         {385, 186, 0, 192, 100, true, false, true}},
        {"details shown alone: half of the form",
         {385, 0, 0, 0, 492, false, false, false},
         details,
         {385, 0, 0, 239, 246, false, false, true}},
        {"preview hidden: to the list", usual, preview, {385, 385, 0, 0, 100, true, false, false}},
        {"preview shown: half of the list",
         {385, 385, 0, 0, 100, true, false, false},
         preview,
         {385, 186, 192, 0, 100, true, true, false}},
        {"list hidden: to the preview", usual, list, {385, 0, 385, 0, 100, false, true, false}},
        {"list shown: half of the preview",
         {385, 0, 385, 0, 100, false, true, false},
         list,
         {385, 185, 193, 0, 100, true, true, false}},
        {"preview hidden with the list hidden: the form has the column",
         {385, 0, 385, 0, 100, false, true, false},
         preview,
         {385, 0, 0, 0, 492, false, false, false}},
        {"list shown with nothing but the form: half of the form",
         {385, 0, 0, 0, 492, false, false, false},
         list,
         {385, 239, 0, 0, 246, true, false, false}},
    };
    for (const SizesCase& c : cases) {
        PaneSizes s = c.before;
        computePaneSizes(s, c.toggle == list, c.toggle == preview, c.toggle == details, c.toggle == initial,
                         height, width, form);
        EXPECT_EQ(s, c.after) << c.what << ": " << s.tree << " " << s.list << " " << s.preview << " "
                              << s.details << " " << s.form;
    }
}

// A column lower than the form's natural height: the form takes what there is.
TEST(PaneSizes, FirstRunWithoutRoomForTheForm) {
    PaneSizes s = firstRun;
    computePaneSizes(s, false, false, false, true, 100, width, form);
    EXPECT_EQ(s, (PaneSizes{385, 0, 0, 0, 78, true, true, false}));
}

// Shown and hidden again in any order, the column always adds up to its height less the splitter bars.
TEST(PaneSizes, TogglesKeepTheColumnFull) {
    PaneSizes s = firstRun;
    computePaneSizes(s, false, false, false, true, height, width, form);
    const Toggle walk[] = {details, list, preview, details, list, details, preview, list, preview, details};
    for (Toggle t : walk) {
        computePaneSizes(s, t == list, t == preview, t == details, false, height, width, form);
        const int bars = (s.listShown ? 15 : 8) + (s.previewShown ? 7 : 0) + (s.detailsShown ? 7 : 0);
        EXPECT_EQ(s.list + s.preview + s.details + s.form + bars, height);
        EXPECT_EQ(s.list > 0, s.listShown);
        EXPECT_EQ(s.preview > 0, s.previewShown);
        EXPECT_EQ(s.details > 0, s.detailsShown);
    }
}

TEST(PaneRules, InsertionPointRemapByView) {
    struct Case {
        int view;
        std::array<int, 10> to; // what each of the points 0 to 9 becomes
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {1, {2, 2, 2, 5, 5, 5, 8, 8, 8, 9}}, // right column
        {2, {0, 1, 2, 0, 1, 2, 0, 1, 2, 9}},                                      // top row
        {3, {0, 0, 0, 3, 3, 3, 6, 6, 6, 9}},                                      // left column
        {4, {6, 7, 8, 6, 7, 8, 6, 7, 8, 9}},                                      // bottom row
    };
    for (const Case& c : cases)
        for (int p = 0; p <= 9; ++p) {
            EXPECT_EQ(remapInsertPoint(c.view, p), c.to[static_cast<size_t>(p)])
                << "view " << c.view << " point " << p;
            if (p < 9) { // a point is allowed exactly when the remap leaves it
                EXPECT_EQ(insertPointsAllowed(c.view)[static_cast<size_t>(p)],
                          c.to[static_cast<size_t>(p)] == p);
            }
        }
}

TEST(PaneRules, HistoryInTheBoxOrder) {
    TsSHandle a(kindItem), b(kindItem), c(kindItem), f(kindProfile);
    const std::vector<TsSDocument::HistoryEntry> history{{&f, &a}, {&f, &b}, {&f, &c}};
    using H = std::vector<TsSDocument::HistoryEntry>;
    EXPECT_EQ(historyInBoxOrder(history, {2, 0, 1}), (H{{&f, &c}, {&f, &a}, {&f, &b}}));
    EXPECT_EQ(historyInBoxOrder(history, {1, 7, -1, 0}), (H{{&f, &b}, {&f, &a}}))
        << "stale positions ignored";
    EXPECT_TRUE(historyInBoxOrder(history, {}).empty());
}

TEST(PaneRules, DetailsLinesOfTheCurrentItem) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    AFX_MANAGE_STATE(&ts2d270::moduleState());
    LoadedDocument d;
    EXPECT_EQ(detailsText(d.doc), "") << "nothing chosen";
    d.doc.SetCurrent(d.family("EXT_IPE"));
    EXPECT_EQ(detailsText(d.doc), "") << "a family has no item";
    TsSHandleItem* ipe = d.item("EXT_IPE", "IPE 200");
    d.doc.SetCurrent(ipe);
    EXPECT_EQ(detailsText(d.doc), "Označení : IPE 200\r\nRozměry : " + ipe->DetailText(1) +
                                      "\r\nTloušťka : " + ipe->DetailText(2));
    // A view node shows its item's lines.
    TsSHandleView* side = d.doc.FindViewNode(1, ipe);
    side->SetParent(ipe);
    d.doc.SetCurrent(side);
    EXPECT_EQ(detailsText(d.doc).substr(0, 21), "Označení : IPE 200\r\nR");
    // A round bar: the diameter alone on the second line.
    TsSHandleItem* round = nullptr;
    TsSHandleProfile* bars = d.family("EXT_Round");
    ASSERT_NE(bars, nullptr);
    bars->LoadRows();
    for (TsSHandle* n : bars->Children())
        if (n->Kind() == kindItem && !round)
            round = static_cast<TsSHandleItem*>(n);
    ASSERT_NE(round, nullptr);
    d.doc.SetCurrent(round);
    const std::string text = detailsText(d.doc);
    const size_t second = text.find("\r\n") + 2;
    EXPECT_EQ(text.substr(second, text.find("\r\n", second) - second), "Rozměry : " + round->DetailText(1));
    EXPECT_EQ(round->DetailText(1).find('x'), std::string::npos) << round->DetailText(1);
}

// Buttons 10 pixels square on a 16-pixel grid from (20, 10); pen width 2.
TEST(PaneRules, FormOutlineOfEachFamily) {
    std::array<plat::RECT, 9> b{};
    for (int i = 0; i < 9; ++i)
        b[static_cast<size_t>(i)] = {20 + 16 * (i % 3), 10 + 16 * (i / 3), 30 + 16 * (i % 3),
                                     20 + 16 * (i / 3)};
    struct Case {
        int family;
        std::vector<size_t> corners; // points of each closed polyline, the closing one included
    };
    const Case cases[] = {{familyI, {13}},   {familyU, {9}},    {familyW, {7}},
                          {familyT, {9}},    {familyO, {5, 5}}, {familyQ, {5}},
                          {familyH, {5, 5}}, {familyD, {5}},    {42, {13}}};
    for (const Case& c : cases) {
        const auto lines = formOutline(c.family, b, 2);
        ASSERT_EQ(lines.size(), c.corners.size()) << c.family;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].size(), c.corners[i]) << c.family;
            EXPECT_EQ(lines[i].front().x, lines[i].back().x);
            EXPECT_EQ(lines[i].front().y, lines[i].back().y);
            for (size_t k = 1; k < lines[i].size(); ++k) // every edge runs along an axis
                EXPECT_TRUE(lines[i][k].x == lines[i][k - 1].x || lines[i][k].y == lines[i][k - 1].y)
                    << c.family << " edge " << k;
        }
        // The outer outline starts at the top-left button's corner pushed out by the pen.
        EXPECT_EQ(lines[0][0].x, 18);
        EXPECT_EQ(lines[0][0].y, 8);
    }
    // The I section: the web runs between the middle buttons' outer edges.
    const auto i = formOutline(familyI, b, 2);
    EXPECT_EQ(i[0][3].x, 46 + 2) << "217.right+";
    EXPECT_EQ(i[0][3].y, 20 + 2) << "217.bottom+";
    // A hollow section's inner rectangle lies between the corner buttons.
    const auto o = formOutline(familyO, b, 2);
    EXPECT_EQ(o[1][0].x, 32);
    EXPECT_EQ(o[1][0].y, 22);
    EXPECT_EQ(o[1][2].x, 50);
    EXPECT_EQ(o[1][2].y, 40);
}

TEST(PaneRules, EveryFormControlHasAToolTipOfItsOwn) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    AFX_MANAGE_STATE(&ts2d270::moduleState());
    std::set<std::string> others;
    for (int id : {226, 227, 228, 229, 233, 234, 236, 237}) {
        const std::string text = ts2d270::moduleText(formToolTipId(id));
        EXPECT_FALSE(text.empty()) << id;
        EXPECT_NE(text, "kuk") << id;
        others.insert(text);
    }
    EXPECT_EQ(others.size(), 8u) << "each control says what it is";
    const std::pair<int, int> points[] = {{216, 160}, {218, 160}, {222, 160}, {224, 160}, {217, 161},
                                          {219, 161}, {221, 161}, {223, 161}, {220, 162}, {225, 163}};
    for (auto [id, text] : points)
        EXPECT_EQ(formToolTipId(id), text) << id;
    EXPECT_EQ(formToolTipId(230), 0);
}

TEST(PaneRules, FormLengthMustBeAboveZero) {
    const std::pair<const char*, double> taken[] = {
        {"1000.0", 1000}, {"2.5", 2.5}, {"2,5", 2.5}, {" 12 ", 12}, {"1e3", 1000}};
    for (auto [text, value] : taken)
        EXPECT_EQ(readFormLength(text).value_or(-1), value) << text;
    for (const char* text : {"", "0", "0.0", "-5", "abc", "12mm", "inf", "nan", "1e999", "0x1p3"})
        EXPECT_FALSE(readFormLength(text).has_value()) << text;
}
