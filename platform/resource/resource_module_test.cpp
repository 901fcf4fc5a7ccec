/*
 * Compiles string tables into a module, serializes it and parses it back to compare texts, ids and
 * binary data. Faulty tables and module bytes that are cut short or too long must be refused.
 */
#include "platform/resource/resource_compiler.h"

#include <gtest/gtest.h>

using plat::ResourceModule;

TEST(ResourceModule, TextsCompileToCp1250AndRoundTrip) {
    ResourceModule m;
    std::string error;
    // The source also holds a comment line, a CRLF ending and an empty line. The \s escape stands
    // for a space, here at the end of a text.
    ASSERT_TRUE(plat::compileStringTable("# comment\n1100 P\xC5\x99\xC3\xADkaz:\\s\n7 a\\tb\\nc\r\n\n",
                                         "t.str", m, &error))
        << error;
    m.add("BINARY", 195, {std::byte{0}, std::byte{1}});
    auto bytes = m.serialize();
    auto back = ResourceModule::parse(bytes, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->text(1100), "Příkaz: ");
    EXPECT_EQ(back->text(7), "a\tb\nc");
    EXPECT_FALSE(back->text(8));
    ASSERT_TRUE(back->resource("BINARY", 195));
    EXPECT_EQ(back->resource("BINARY", 195)->size(), 2u);
    // The table lists 1100 before 7, so this also checks the ascending order.
    EXPECT_EQ(back->ids("STRING"), (std::vector<unsigned>{7, 1100}));
}

TEST(ResourceModule, BadTablesAreRefused) {
    // The why text only labels a failed check; it is not compared with the reported error.
    struct Case {
        const char* src;
        const char* why;
    } cases[] = {
        {"12\n", "no text"},
        {"x1 a\n", "bad id"},
        {"1 a\\q\n", "unknown escape"},
        {"1 a\n1 b\n", "duplicate"},
        {"1 \xCE\xA9\n", "not in CP1250"},
        {"1 a\\", "escape at end"},
    };
    for (const auto& c : cases) {
        ResourceModule m;
        std::string error;
        EXPECT_FALSE(plat::compileStringTable(c.src, "t.str", m, &error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

TEST(ResourceModule, DamagedFilesAreRefusedAtEveryCut) {
    ResourceModule m;
    m.add("STRING", 1, {std::byte{'a'}});
    m.add("BINARY", 2, std::vector<std::byte>(100, std::byte{7}));
    auto bytes = m.serialize();
    // The module has 8 header bytes and entries of 17 and 116 bytes, 141 in all, so the cuts run
    // from 0 to 140. The header still promises two entries after a cut, so no shorter prefix can
    // pass.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(ResourceModule::parse(std::span(bytes).first(cut))) << cut;
    bytes.push_back(std::byte{0});
    EXPECT_FALSE(ResourceModule::parse(bytes));
}
