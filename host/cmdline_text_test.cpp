#include "host/cmdline_text.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandText, FindWholeWord) {
    struct Case {
        const char* text;
        const char* word;
        int start;
        int expected;
    } cases[] = {
        {"_-layer _s w1", "w1", 0, 11},     // at the end: the NUL counts as a boundary
        {"_-layer _s w1,x", "w1", 0, 11},   // followed by a comma
        {"_-layer _s w1x", "w1", 0, -1},    // followed by a letter
        {"_-layer _s w12", "w1", 0, -1},    // followed by a digit
        {"_-layer _s w1\xE8", "w1", 0, 11}, // followed by an accented letter (byte from 0x80 up)
        {"xw1 w1", "w1", 0, -1},            // only the first occurrence is examined
        {"w1\tw1", "w1", 1, 3},             // from the start position on
        {"w1", "w1", 3, -1},                // start beyond the text
        {"w1", "w1", 2, -1},
        {"a\nw1\n", "w1", 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindWholeWord(c.text, c.word, c.start), c.expected) << c.text;
}

TEST(CommandText, ReplaceWholeWordsRestartsBehindTheReplacement) {
    std::string t = "_-layer _s w1 w1,w1 xw1";
    // "xw1": its first occurrence in the rest is not a whole word, so the search ends there.
    EXPECT_EQ(ReplaceWholeWords(t, "w1", "w1 w1"), 3);
    EXPECT_EQ(t, "_-layer _s w1 w1 w1 w1,w1 w1 xw1");
    std::string s = "_-layer _s w1";
    EXPECT_EQ(ReplaceWholeWords(s, "w1", "Stena"), 1);
    EXPECT_EQ(s, "_-layer _s Stena");
}

TEST(CommandText, FindLayerCommand) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"_line\n0,0\n", -1},
        {"_-layer _s w1", 0},
        {"x -layer _s w1", 2},
        {"_chprop\n_l\n\n_la\nw1\n\n", 0},
        {"_setvar\nclayer\nw1\n", 0}, // the system-variable command in front counts
        {"a\n_setvar\r\nclayer\nw1\n", 2},
        {"setvar clayer w1", 0},
        {"x setvar\nclayer w1", 2},
        {"_change\n_l\n\n_p\n_la\nw1\n\n _-layer", 0},
        {"_clayerx", -1},
        // The underscore form is found first even when the plain form comes earlier.
        {"change _change", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindLayerCommand(c.text), c.expected) << c.text;
}

TEST(CommandText, RemapMarkers) {
    const std::vector<std::string> entries = {"_line", "_circle"};
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"@remap_key_1@\n", "_circle\n"},                               // marker in lower case
        {"A @REMAP_KEY_0@ B @REMAP_KEY_2@", "A _line B @REMAP_KEY_2@"}, // out of range stays
        {"@REMAP_KEY_-1@ @REMAP_KEY_1", "@REMAP_KEY_-1@ @REMAP_KEY_1"},
        {"@REMAP_KEY_1@@REMAP_KEY_0@", "_circle_line"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string t = c.text;
        ExpandRemapKeys(t, entries);
        EXPECT_EQ(t, c.expected) << c.text;
    }
    // An entry holding a marker is expanded too.
    std::string nested = "@REMAP_KEY_0@";
    ExpandRemapKeys(nested, {"x @REMAP_KEY_1@", "y"});
    EXPECT_EQ(nested, "x y");
}

TEST(CommandText, SelfReferringRemapEntryStops) {
    std::string t = "@REMAP_KEY_0@";
    ExpandRemapKeys(t, {"a@REMAP_KEY_0@"});
    EXPECT_LE(t.size(), remapMaxLength);
    EXPECT_EQ(t.substr(0, 3), "aaa");
    std::string big = "@REMAP_KEY_0@";
    ExpandRemapKeys(big, {std::string(40000, 'b') + "@REMAP_KEY_0@"});
    EXPECT_LE(big.size(), remapMaxLength);
}

TEST(CommandText, WithoutLayerKeysTheTextStaysAsItIs) {
    EXPECT_EQ(PrepareCommandText("_-LAYER _S W1 @REMAP_KEY_0@", prepareSend), "_-LAYER _S W1 @REMAP_KEY_0@");
}

// A layer-key step that records what the pipeline hands it.
struct RecordingLayerKeys : CommandTextLayerKeys {
    bool enabled() override { return true; }
    void apply(std::string& working, int mode, bool found) override {
        seen = working;
        seenMode = mode;
        seenFound = found;
        ReplaceWholeWords(working, "w1", "Stena");
    }
    std::string seen;
    int seenMode = -1;
    bool seenFound = false;
};

TEST(CommandText, PreparationLowerCasesAndFindsLayerCommands) {
    RecordingLayerKeys keys;
    SetCommandTextLayerKeys(&keys);
    EXPECT_EQ(PrepareCommandText("_-LAYER _S W1", prepareSend), "_-layer _s Stena");
    EXPECT_TRUE(keys.seenFound);
    EXPECT_EQ(keys.seen, "_-layer _s w1");
    PrepareCommandText("_LINE W1", prepareMenuItemQuery);
    EXPECT_FALSE(keys.seenFound);
    EXPECT_EQ(keys.seenMode, prepareMenuItemQuery);
    SetCommandTextLayerKeys(nullptr);
}

} // namespace
