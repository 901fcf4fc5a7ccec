/*
 * Exercises the layer table through its public functions: hashing and lookup, cell widths,
 * tolerant reading, the tag line, and the round trips through a file and through a resbuf list.
 * The round trips fill one layerMap, pass it through text or groups into a second and compare the
 * two by index or by name. Some texts and lists are damaged on purpose, to pin down what is
 * skipped and what is kept.
 */
#include "dxf/layer_map.h"

#include "platform/fs/files.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

namespace {
namespace layerMapTest {

layerInfo info(const char* name, int colour = 7, const char* ltype = "Continuous",
               const char* description = "") {
    layerInfo r;
    r.name = name;
    r.colour = colour;
    r.linetype = ltype;
    r.description = description;
    return r;
}

TEST(LayerMap, HashAndCaseInsensitiveKeys) {
    // Letters are upper-cased first and fill the lanes from the lowest byte: a gives 0x41, b 0x42
    // shifted by 8, c 0x43 shifted by 16.
    EXPECT_EQ(layerNameHash("abc"), 0x434241u);
    EXPECT_EQ(layerNameHash("ABC"), 0x434241u);
    // Five bytes: the fifth goes back to lane 0.
    EXPECT_EQ(layerNameHash("ABCDE"), (0x44434241u ^ 0x45u));
    EXPECT_EQ(layerNameHash("zeď"), layerNameHash("ZEĎ"));

    layerMap m;
    m.set("wall", info("Stena", 1));
    m.set("door", info("Dvere"));
    m.set("WALL", info("Stena2", 2));
    ASSERT_EQ(m.count(), 2);
    std::string key;
    layerInfo r;
    ASSERT_TRUE(m.getAt(0, &key, &r));
    EXPECT_EQ(key, "WALL");
    EXPECT_EQ(r.name, "Stena2");
    EXPECT_FALSE(m.getAt(2, &key, &r));
    EXPECT_FALSE(m.getAt(-1, &key, &r));

    m.set("žlab", info("Žlaby"));
    EXPECT_TRUE(m.find("ŽLAB", &r));
    EXPECT_EQ(r.name, "Žlaby");
    EXPECT_TRUE(m.findLayer("žlaby", &key));
    EXPECT_EQ(key, "žlab");

    // Two keys on one layer: the one set first wins.
    m.set("w2", info("STENA2"));
    ASSERT_TRUE(m.findLayer("stena2", &key));
    EXPECT_EQ(key, "WALL");
    EXPECT_FALSE(m.find("none"));
}

TEST(LayerMap, CellsLineUpTheColumns) {
    EXPECT_EQ(layerMapCell("Key", 32), std::string(14, ' ') + "Key" + std::string(15, ' '));
    // No width is left over, yet one blank still follows the text.
    EXPECT_EQ(layerMapCell("abcdefgh", 8), "abcdefgh ");
    layerMap m;
    m.set("K", info("L"));
    // Each version splits into its upper and lower 16 bits, so 0x20005 shows as 2.5 and 0x10002 as
    // 1.2.
    std::string text = m.formatFile(0x20005, 0x10002, 3, 4, 2026);
    auto lines = std::vector<std::string>();
    for (size_t at = 0; at < text.size();) {
        size_t e = text.find("\r\n", at);
        lines.push_back(text.substr(at, e - at));
        at = e + 2;
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "; ver2D ( 2.5 ) verTZB ( 1.2 ) fileSave ( 3.4.2026 )");
    // The titles add up to 146, the leading semicolon makes 147, and Internal, eight letters in a
    // cell of eight, runs one over.
    EXPECT_EQ(lines[1].size(), 148u);
    EXPECT_EQ(lines[2], "");
    // A row has its key cell one wider than the title (33), so 147 without any overrun.
    EXPECT_EQ(lines[3].size(), 147u);
}

TEST(LayerMap, ReadsLinesAsTheFileGivesThem) {
    layerMap m;
    m.readText("; comment\r\n"
               "\r\n"
               "  A   LA  1  2  Dashed  1  25  \r\n"           // no internal, no description
               "B LB x 2 Continuous 1 -3 0 desc\r\n"           // flags without digits: skipped
               "C LC 0 3 Continuous 0 -3 4 two  blanks   \r\n" // inner blanks kept, end trimmed
               "D\r\n"                                         // too short
               "E LE 0 3\r\n"                                  // no linetype
               "\tF\tLF\t5\t6\tHidden\t1\t-3\t9\tTab sep\n",
               0);
    ASSERT_EQ(m.count(), 3);
    layerInfo r;
    ASSERT_TRUE(m.find("A", &r));
    // layerInfo lists linetype and description before the numbers, so the order here differs from
    // the order in the line.
    EXPECT_EQ(r, (layerInfo{"LA", "Dashed", "", 1, 2, 1, 25, 0}));
    EXPECT_FALSE(m.find("B"));
    ASSERT_TRUE(m.find("C", &r));
    EXPECT_EQ(r.description, "two  blanks");
    EXPECT_EQ(r.internal, 4);
    ASSERT_TRUE(m.find("F", &r));
    EXPECT_EQ(r, (layerInfo{"LF", "Hidden", "Tab sep", 5, 6, 1, -3, 9}));
}

TEST(LayerMap, ReloadTagLine) {
    struct Case {
        const char* text;
        int flags;
        std::optional<std::string> tag;
        int number;
    };
    const Case cases[] = {
        {";Reload :\tword\t 3\r\n", 1, "word", 3},
        {";Reload :\tword\t 3\r\n", 0, std::nullopt, 0},
        {";Reload :\t\t7\r\n", 1, std::nullopt, 0},
        {";Reload :\tone\t1\r\n;Reload :\ttwo\t2\r\n", 1, "one", 1},
        {";Reload :\tčeský tag\tx\r\n", 1, "český tag", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        layerMap m;
        // A tag set beforehand shows whether the line clears it, as with bit 0 set, or leaves it
        // alone.
        m.setTag("old", 9);
        m.readText(c.text, c.flags);
        if (c.flags & 1) {
            EXPECT_EQ(m.tagText(), c.tag);
            EXPECT_EQ(m.tagNumber(), c.number);
        } else {
            EXPECT_EQ(m.tagText(), "old");
        }
    }
}

TEST(LayerMap, FileRoundTripKeepsBlanksCzechNamesAndOrder) {
    vxtest::TempRuntimeRoot root;
    layerMap m;
    m.set("W1", info("Stena", 1, "Dashed", "nosné zdi"));
    m.set("Okno ven", info("Okna a dveře", 5, "Continuous"));
    m.set("Č2", info("Čáry", -3, "ISO dash", ""));
    m.set("E", info("", 7));
    // Quotes inside names: leading, before a blank, alone, doubled.
    m.set("\"Q", info("\"uvozovky", 2, "A\"B"));
    m.set("Q2", info("konec\" mezera", 3, "\""));
    m.set("Q3 \"\"", info("\"\"", 4, "x\" \""));
    // writeFile does not write the tag; it takes formatFile with tagLine set, further down, to
    // carry it.
    m.setTag("drawing", 4);
    const std::string path = "C:\\Data\\DAT\\LayerMap.cfg";
    ASSERT_TRUE(plat::fs::createDirectories("C:\\Data\\DAT"));
    ASSERT_TRUE(m.writeFile(path, 0x10000, 0x20000));

    layerMap back;
    ASSERT_TRUE(back.readFile(path, 0));
    ASSERT_EQ(back.count(), m.count());
    for (int64_t i = 0; i < m.count(); ++i) {
        std::string k1, k2;
        layerInfo r1, r2;
        m.getAt(i, &k1, &r1);
        back.getAt(i, &k2, &r2);
        EXPECT_EQ(k1, k2);
        EXPECT_EQ(r1, r2) << k1;
    }

    // The override file form carries the tag on its first line.
    layerMap tagged;
    tagged.readText(m.formatFile(1, 1, 1, 1, 2000, true), 1);
    EXPECT_EQ(tagged.tagText(), "drawing");
    EXPECT_EQ(tagged.tagNumber(), 4);
    EXPECT_EQ(tagged.count(), 7);

    // Older files wrote names unquoted; a quote without its close stays part of the name.
    layerMap old;
    old.readText("K \"half 0 7 Continuous 1 -3\r\n", 0);
    layerInfo r;
    ASSERT_TRUE(old.find("K", &r));
    EXPECT_EQ(r.name, "\"half");

    // A file that cannot be written is reported, and a missing one is not read.
    EXPECT_FALSE(m.writeFile("C:\\Missing\\Folder\\LayerMap.cfg", 0, 0));
    EXPECT_FALSE(back.readFile("C:\\Missing\\LayerMap.cfg", 0));
    // A failed read leaves the earlier seven entries in place.
    EXPECT_EQ(back.count(), 7);
}

TEST(LayerMap, OverrideGroupsRoundTrip) {
    layerMap m;
    m.set("A", info("LA", 3, "Dashed", "d"));
    m.set("B", info("LB"));
    resbuf_16* keys = m.toGroupList();
    int n = 0;
    for (resbuf_16* g = keys; g; g = g->next)
        ++n;
    // Two keys at nine groups each; the tag is not in the list.
    EXPECT_EQ(n, 18);

    resbuf_16* list = newNode(1000, nullptr);
    list->value.text = dupText("tag");
    list->next = newNode(1071, nullptr);
    list->next->value.i32 = 12;
    // From here the keys hang on list, and freeing list frees them with it.
    list->next->next = keys;
    layerMap back;
    ASSERT_TRUE(back.readOverrideGroups(list));
    EXPECT_EQ(back.tagText(), "tag");
    EXPECT_EQ(back.tagNumber(), 12);
    layerInfo r;
    ASSERT_TRUE(back.find("a", &r));
    EXPECT_EQ(r, info("LA", 3, "Dashed", "d"));
    EXPECT_TRUE(back.find("B"));

    // The tag alone; then a key cut short: the keys before it stay.
    resbuf_16* second = list->next->next;
    // The nodes from second on are only unhooked here and are hooked back for the cut-short case,
    // so none are lost.
    list->next->next = nullptr;
    layerMap tagOnly;
    EXPECT_TRUE(tagOnly.readOverrideGroups(list));
    EXPECT_EQ(tagOnly.count(), 0);
    EXPECT_EQ(tagOnly.tagNumber(), 12);
    resbuf_16* cut = second;
    // Twelve steps from the first key's first group pass its nine and stop on the fourth of the
    // second key, its description, so that key has four groups of nine.
    for (int i = 0; i < 12; ++i)
        cut = cut->next; // inside the second key
    // The groups after the cut can no longer be reached from list, so they are remembered and
    // freed on their own.
    resbuf_16* rest = cut->next;
    cut->next = nullptr;
    list->next->next = second;
    layerMap partial;
    EXPECT_FALSE(partial.readOverrideGroups(list));
    EXPECT_EQ(partial.count(), 1);
    freeResbufList(list);
    freeResbufList(rest);
    EXPECT_EQ(layerMap().toGroupList(), nullptr);
}

} // namespace layerMapTest
} // namespace
