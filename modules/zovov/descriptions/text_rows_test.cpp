/*
 * Exercises the row list through its public calls: reading groups, marking paragraphs, placing
 * underlines and transforming points. Most tests fill the list from small tables of position,
 * height and text, run one or more passes and compare the coordinates left in the rows. Tests that
 * depend on paragraph marks first split a matching text into paragraphs, because the marks come
 * from comparing row lengths with it.
 */
#include "modules/zovov/descriptions/text_rows.h"
#include "modules/zovov/descriptions/value_lists.h"

#include "common/resbuf.h"

#include <gtest/gtest.h>

#include <vector>

namespace zovov {
namespace {

struct Row {
    double x, y, height;
    const char* text;
};

// Each list is freed right after use, which works because the row keeps its own copies of the text
// and the point. Group 40 carries the height, so the first nonzero one also becomes rowHeight.
void fill(CTextRowList& rows, const std::vector<Row>& data) {
    for (const Row& r : data) {
        double at[3] = {r.x, r.y, 0};
        resbuf_16* l = buildList(0, "TEXT", 10, at, 40, r.height, 1, r.text, LIST_END);
        rows.AddTextRow(l);
        freeResbufList(l);
    }
}

std::vector<double> underlineYs(const CTextRowList& rows) {
    std::vector<double> out;
    for (TextRow* r = rows.firstRow; r; r = r->next) {
        // Both ends must share one y, which holds for PlaceUnderlines and CentreRows; collecting
        // only the start is then enough.
        EXPECT_EQ(r->underlineStart[1], r->underlineEnd[1]);
        out.push_back(r->underlineStart[1]);
    }
    return out;
}

// Covers the null list, null paragraph text and passes over no rows. The queries answer 0 here
// because there is no first or last row to read.
TEST(ZovovTextRows, EmptyListAnswersZeroAndDoesNothing) {
    CTextRowList rows;
    rows.AddTextRow(nullptr);
    rows.MarkParagraphRows(nullptr);
    rows.PlaceUnderlines();
    rows.CentreRows();
    rows.SetUnderlineX(1, 2);
    for (double v : {rows.FirstRowY(), rows.LastRowY(), rows.FirstUnderlineY(), rows.LastUnderlineY(),
                     rows.ParagraphEndUnderlineY()})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(rows.firstRow, nullptr);
}

TEST(ZovovTextRows, ReadsTheRowsGroups) {
    CTextRowList rows;
    double at[3] = {1, 2, 0};
    // Height 0.0 checks that a zero doesn't settle rowHeight, and the second group 1 checks that
    // the first text stays.
    resbuf_16* a = buildList(0, "TEXT", 5, "3C", 10, at, 40, 0.0, 41, 0.8, 1, "first", 1, "second", LIST_END);
    resbuf_16* b = buildList(0, "TEXT", 40, 2.0, LIST_END);
    resbuf_16* c = buildList(0, "TEXT", 40, 3.5, LIST_END);
    rows.AddTextRow(a);
    rows.AddTextRow(b);
    rows.AddTextRow(c);
    rows.AddEditRow(c);
    ASSERT_NE(rows.firstRow, nullptr);
    EXPECT_STREQ(rows.firstRow->text, "first");
    EXPECT_STREQ(rows.firstRow->handle, "3C");
    EXPECT_EQ(rows.firstRow->widthFactor, 0.8);
    EXPECT_EQ(rows.firstRow->position[1], 2);
    EXPECT_EQ(rows.rowHeight, 2.0); // the first nonzero height, though later rows are taller
    // The last row came from AddEditRow, so this shows that an edit row still records its own
    // height.
    EXPECT_EQ(rows.lastRow->height, 3.5);
    freeResbufList(a);
    freeResbufList(b);
    freeResbufList(c);
}

TEST(ZovovTextRows, UnderlinesBetweenRows) {
    // A third of the 2.5 row height used in the cases, about 0.833: the offset when the gap is
    // wide or no row lies below.
    const double third = 2.5 / 3;
    struct Case {
        const char* name;
        std::vector<Row> rows;
        const char* mtext;
        std::vector<double> ys;
    } cases[] = {
        // The gap 10 - 8.5 = 1.5 is narrower than the row: half of it.
        {"two paragraphs", {{0, 10, 2.5, "ab"}, {0, 6, 2.5, "cd"}}, "ab\\Pcd", {9.25, 6 - third}},
        // A wide gap: a third of the row's height below it.
        {"wide gap", {{0, 20, 2.5, "ab"}, {0, 6, 2.5, "cd"}}, "ab\\Pcd", {20 - third, 6 - third}},
        {"zero height", {{0, 4, 0, "a"}}, "a", {4 - 0.08}},
        // A paragraph that runs on in a row on the same base line: the row
        // after the run bounds the underline.
        {"run on one base line",
         {{0, 10, 2.5, "ab"}, {3, 10, 2.5, "cd"}, {0, 6, 2.5, "ef"}},
         "abcd\\Pef",
         {9.25, 9.25, 6 - third}},
        // A continuing row whose run reaches the list's end has no bounding row.
        {"run to the end", {{0, 10, 2.5, "ab"}, {3, 10, 2.5, "cd"}}, "abcdef", {10 - third, 10 - third}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSezString lines;
        // The text must be added and split before MarkParagraphRows can match row lengths against
        // it.
        ASSERT_TRUE(lines.AddChunk(1, c.mtext));
        ASSERT_TRUE(lines.SplitParagraphs());
        CTextRowList rows;
        fill(rows, c.rows);
        // Marks come before placement, since PlaceUnderlines reads them. In "run to the end" both
        // rows continue, as "ef" is still left after "ab" and "cd"; the search from the first row
        // therefore runs off the list and the third-of-height offset applies.
        rows.MarkParagraphRows(&lines);
        rows.PlaceUnderlines();
        std::vector<double> ys = underlineYs(rows);
        // A fatal check, because the loop below indexes both vectors by the same i.
        ASSERT_EQ(ys.size(), c.ys.size());
        for (size_t i = 0; i < ys.size(); ++i)
            EXPECT_NEAR(ys[i], c.ys[i], 1e-12) << i;
    }
}

TEST(ZovovTextRows, ParagraphMarksAndQueries) {
    CSezString lines;
    // The first paragraph has 7 characters: "abc" leaves 4, so its row continues, and "defg" uses
    // them up. "hi" fills the second paragraph, which gives the marks 1, 0, 0.
    ASSERT_TRUE(lines.AddChunk(1, "abcdefg\\Phi"));
    ASSERT_TRUE(lines.SplitParagraphs());
    CTextRowList rows;
    fill(rows, {{0, 10, 1, "abc"}, {0, 8, 1, "defg"}, {0, 6, 1, "hi"}});
    rows.AddTextRow(buildList(LIST_END)); // a null list adds nothing
    rows.MarkParagraphRows(&lines);
    std::vector<int> marks;
    for (TextRow* r = rows.firstRow; r; r = r->next)
        marks.push_back(r->continues);
    EXPECT_EQ(marks, (std::vector<int>{1, 0, 0}));
    rows.CentreRows();
    EXPECT_EQ(rows.FirstUnderlineY(), 10.5);
    EXPECT_EQ(rows.LastUnderlineY(), 6.5);
    // The first row marked 0 is the second one, at y 8 with height 1, so centring puts its line at
    // 8.5.
    EXPECT_EQ(rows.ParagraphEndUnderlineY(), 8.5);
    EXPECT_EQ(rows.FirstRowY(), 10);
    EXPECT_EQ(rows.LastRowY(), 6);
}

TEST(ZovovTextRows, UnderlinesNeverRunBackwards) {
    CTextRowList rows;
    fill(rows, {{10, 0, 1, "a"}, {2, -2, 1, "b"}});
    // Reads the list anew at each call, so one lambda serves the three setters, each of which
    // overwrites the x values of the one before.
    auto ends = [&]() {
        std::vector<std::pair<double, double>> out;
        for (TextRow* r = rows.firstRow; r; r = r->next)
            out.push_back({r->underlineStart[0], r->underlineEnd[0]});
        return out;
    };
    // An end of 1 lies left of the start 5, so both rows collapse to zero length at 5.
    rows.SetUnderlineX(5, 1);
    EXPECT_EQ(ends(), (std::vector<std::pair<double, double>>{{5, 5}, {5, 5}}));
    // The width is 3 - 1 plus 0.5, added to each row's x: 10 gives 12.5 and 2 gives 4.5.
    rows.SetUnderlineXFromRow(4, 1, 3, 0.5);
    EXPECT_EQ(ends(), (std::vector<std::pair<double, double>>{{4, 12.5}, {4, 4.5}}));
    double start = 3, gap = 1;
    // The row at x 10 ends at 10 - 1 = 9; the one at x 2 would end at 1 and is held at the start,
    // 3.
    rows.SetUnderlineXToRow(&start, &gap);
    EXPECT_EQ(ends(), (std::vector<std::pair<double, double>>{{3, 9}, {3, 3}}));
}

TEST(ZovovTextRows, TransformsMoveUnderlinesAndPositionsApart) {
    CTextRowList rows;
    fill(rows, {{1, 2, 1, "a"}});
    rows.SetUnderlineX(0, 4);
    Matrix4 m;
    Matrix4Identity(m);
    // Row 0, column 3 holds the x translation, so the matrix shifts points by 10 and leaves y and
    // z alone.
    m.at(0, 3) = 10;
    rows.TransformUnderlines(m);
    EXPECT_EQ(rows.firstRow->underlineStart[0], 10);
    EXPECT_EQ(rows.firstRow->underlineEnd[0], 14);
    // The position must still be 1 here: underlines and positions move by separate calls.
    EXPECT_EQ(rows.firstRow->position[0], 1);
    rows.TransformPositions(m);
    EXPECT_EQ(rows.firstRow->position[0], 11);
}

} // namespace
} // namespace zovov
