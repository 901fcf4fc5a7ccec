/*
 * Checks the splitting of MTEXT chunks into paragraphs, the matching of rows by length and the
 * writing back of the raw text. The tests add chunks first and split them before looking at
 * paragraphs or rows; only the write-back test does without the split.
 */
#include "modules/zovov/descriptions/value_lists.h"

#include "common/resbuf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zovov {
namespace {

// Flattens the paragraphs of all chunks into one list, so the cases compare text and order but not
// which chunk a paragraph came from.
std::vector<std::string> paragraphs(const CSezString& s) {
    std::vector<std::string> out;
    for (CSeznam* c = s.First(); c; c = c->Next())
        for (CSeznam* p = c->First(); p; p = p->Next())
            out.push_back(static_cast<CStrWord*>(p)->text);
    return out;
}

TEST(ZovovValueLists, ChunksStripFormatCodesIntoParagraphs) {
    struct Case {
        std::vector<const char*> chunks;
        std::vector<std::string> paragraphs;
    } cases[] = {
        {{"{\\LAB\\l}CD\\PEF"}, {"ABCD", "EF"}},
        {{"A\\\\B"}, {"A\\B"}},
        {{"\\H2.5;X"}, {"X"}},
        // A code cut at the end of a chunk runs on into the next one.
        {{"Z\\H2", "5x;Y"}, {"Z", "Y"}},
        {{"\\PA\\P\\PB"}, {"A", "B"}},
        {{"a\\pb"}, {"a", "b"}},
        // A code ended by the next code's backslash.
        {{"\\C1\\fArial;T", "more"}, {"T", "more"}},
        // An escaped backslash before P is text, not a break.
        {{"x\\\\Py"}, {"x\\Py"}},
        {{"", "\\P"}, {}},
        {{"{\\H2;Ab", "cd}\\PEf"}, {"Ab", "cd", "Ef"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunks[0]);
        CSezString s;
        for (const char* chunk : c.chunks)
            ASSERT_TRUE(s.AddChunk(3, chunk));
        ASSERT_TRUE(s.SplitParagraphs());
        EXPECT_EQ(paragraphs(s), c.paragraphs);
    }
}

// The limit applies to the paragraph alone: of 3000 characters it keeps 1023, while the chunk
// keeps them all.
TEST(ZovovValueLists, ParagraphsAreBoundedAndTheRawTextKept) {
    std::string longText(3000, 'w');
    CSezString s;
    ASSERT_TRUE(s.AddChunk(1, longText.c_str()));
    ASSERT_TRUE(s.SplitParagraphs());
    auto* chunk = static_cast<CStrData*>(s.First());
    EXPECT_EQ(std::string(chunk->Text()), longText);
    ASSERT_EQ(chunk->Count(), 1);
    EXPECT_EQ(static_cast<CStrWord*>(chunk->First())->length, CStrWord::maxLength);
}

// The paragraphs are 7, 2 and 3 long. Rows 3 and 4 fill the first, 2 the second, 1 and 2 the
// third, and the row of 5 finds none left.
TEST(ZovovValueLists, RowsMatchParagraphsByLength) {
    CSezString s;
    ASSERT_TRUE(s.AddChunk(3, "abcdefg\\Phi"));
    ASSERT_TRUE(s.AddChunk(1, "xyz"));
    ASSERT_TRUE(s.SplitParagraphs());
    struct Step {
        int length;
        int result;
    } steps[] = {{3, 1}, {4, 0}, {2, 0}, {1, 1}, {2, 0}, {5, 0}};
    for (const Step& step : steps)
        EXPECT_EQ(s.MatchRowLength(step.length), step.result) << step.length;
    // The last call stepped past both chunks while searching.
    EXPECT_EQ(s.chunkIndex, 2);
}

// A row of 5 overshoots "ab", and the excess stays in the running sum, so the next row can't end
// the paragraph either.
TEST(ZovovValueLists, LongerRowThanParagraphStopsMatching) {
    CSezString s;
    ASSERT_TRUE(s.AddChunk(1, "ab\\Pcd"));
    ASSERT_TRUE(s.SplitParagraphs());
    EXPECT_EQ(s.MatchRowLength(5), 0);
    EXPECT_EQ(s.MatchRowLength(1), 0);
    EXPECT_EQ(s.paragraphIndex, 0);
}

// Braces and format codes must come back unchanged, and each chunk under its own group code.
TEST(ZovovValueLists, AppendGroupsWritesChunksAsRead) {
    CSezString s;
    ASSERT_TRUE(s.AddChunk(3, "{\\Lfirst"));
    ASSERT_TRUE(s.AddChunk(1, "second}"));
    resbuf_16* head = buildList(0, "MTEXT", LIST_END);
    resbuf_16* tail = head;
    EXPECT_TRUE(s.AppendGroups(&tail));
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->code, 3);
    EXPECT_STREQ(head->next->value.text, "{\\Lfirst");
    EXPECT_EQ(tail->code, 1);
    EXPECT_STREQ(tail->value.text, "second}");
    EXPECT_EQ(tail->next, nullptr);
    // Frees the appended nodes too, as they are linked behind the head.
    freeResbufList(head);
}

} // namespace
} // namespace zovov
