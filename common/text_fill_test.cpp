#include "common/text_fill.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(TextFill, PlaceholdersTakeTheirValuesInTurn) {
    struct Case {
        const char* text;
        std::vector<std::string> values;
        const char* filled;
    } cases[] = {
        {"Klíč %s nelze číst.",
         {"HKEY_CURRENT_USER\\Software"},
         "Klíč HKEY_CURRENT_USER\\Software nelze číst."},
        {"%s", {"100%s %d"}, "100%s %d"}, // a value is never searched, nor a format
        {"od %s do %s", {"A", "B"}, "od A do B"},
        {"od %s do %s", {"A"}, "od A do %s"},  // a placeholder beyond the values stays
        {"bez hodnoty", {"A"}, "bez hodnoty"}, // a value beyond the placeholders is dropped
        {"%s%s", {"", "x"}, "x"},
        {"100 % a %d", {"7"}, "100 % a %d"}, // other '%' stay as they are
        {"", {"A"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string filled = c.values.size() == 1
                                       ? withArgument(c.text, "%s", c.values[0])
                                       : withArguments(c.text, "%s", {c.values[0], c.values[1]});
        EXPECT_EQ(filled, c.filled);
    }
    EXPECT_EQ(withArguments("%d pater, %d stoupaček", "%d", {"3", "12"}), "3 pater, 12 stoupaček");
}

// A message shows its detail even when its text has no placeholder.
TEST(TextFill, AMessageWithoutItsPlaceholderShowsTheDetailBelow) {
    EXPECT_EQ(withDetail("Soubor %s nelze číst.", "%s", "C:\\a%s.ini"), "Soubor C:\\a%s.ini nelze číst.");
    EXPECT_EQ(withDetail("Soubor nelze číst.", "%s", "C:\\a.ini"), "Soubor nelze číst.\nC:\\a.ini");
}

// Over generated texts: pieces without a placeholder joined by placeholders,
// values that hold placeholders and '%' themselves; the text filled is the
// pieces and the values interleaved, the placeholders beyond the values kept.
TEST(TextFill, GeneratedTextsAreThePiecesAndValuesInterleaved) {
    std::mt19937 random(20261214);
    const std::string alphabet = "ab %sd\\\n";
    auto word = [&](bool mayHoldPlaceholder) {
        std::string w;
        for (int n = std::uniform_int_distribution<int>(0, 6)(random); n > 0; --n) {
            w += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
            // A piece of the text ends before it could spell the placeholder.
            if (!mayHoldPlaceholder && w.size() >= 2 && w.compare(w.size() - 2, 2, "%s") == 0)
                w.pop_back();
        }
        return w;
    };
    for (int i = 0; i < 400; ++i) {
        const int placeholders = std::uniform_int_distribution<int>(0, 3)(random);
        std::vector<std::string> pieces{word(false)};
        std::string text = pieces[0];
        for (int p = 0; p < placeholders; ++p) {
            pieces.push_back(word(false));
            text += "%s" + pieces.back();
        }
        const std::string a = word(true), b = word(true);
        std::string expected = pieces[0];
        for (int p = 0; p < placeholders; ++p)
            expected += (p == 0 ? a : p == 1 ? b : "%s") + pieces[static_cast<size_t>(p) + 1];
        SCOPED_TRACE(text);
        EXPECT_EQ(withArguments(text, "%s", {a, b}), expected);
    }
}

} // namespace
