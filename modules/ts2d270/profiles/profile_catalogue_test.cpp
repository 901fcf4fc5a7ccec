/*
 * Checks the steel-profile catalogue from the database file up to the tree nodes and the texts a
 * browser shows. The tests start from a temporary root and a fake host. Four work on the generated
 * catalogue through LoadedDocument, and the last one builds small databases of its own. Nodes are
 * expanded through childrenOf, which makes a family read its rows on first use, so the order of
 * expansion, closing the database and looking at Children() matters. The view nodes belong to the
 * document and are lent to one item at a time, so their parent changes as items are expanded.
 */
#include "modules/ts2d270/profiles/profile_testing.h"
#include "modules/ts2d270/profiles/profile_walk_testing.h"
#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/msgbox/msgbox.h"

#include <fstream>
#include <functional>

using namespace profiles_testing;
namespace fake_host = ts2d270::fake_host;

// The families of the generated catalogue: which tables got a node, their
// captions, family letters, rows (hidden ones left out) in OrderBy order.
TEST(ProfileCatalogue, GeneratedCatalogueFamiliesAndRows) {
    // Locals are destroyed in reverse order, so the document goes first, then the fake host, then
    // the temporary root. Keep this order of declaration, so that the document never outlives the
    // surroundings it was loaded in.
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    LoadedDocument d;
    struct Case {
        const char* table;
        const char* caption;
        int family;
        size_t children; // items, or sub-groups
        const char* first;
        const char* last;
    };
    // Texts are compared byte for byte, so the blank at the end of the HEB caption counts.
    // Families are looked up by table name, so the order of these entries does not matter, but
    // their number must equal the number of family nodes.
    const Case cases[] = {
        {"EXT_I", "Úzké nosníky I (DIN 1025-1)", familyI, 18, "I 80", "I 500"},
        {"EXT_IPE", "Nosníky IPE", familyI, 18, "IPE 80", "IPE 600"},
        {"EXT_HEB", "Široké nosníky HEB ", familyI, 19, "HEB 100", "HEB 600"},
        {"EXT_HEA", "Široké nosníky HEA", familyI, 19, "HEA 100", "HEA 600"},
        {"EXT_HEM", "Široké nosníky HEM", familyI, 19, "HEM 100", "HEM 600"},
        {"EXT_Channels", "Průřezy U (UPN)", familyU, 12, "UPN 80", "UPN 300"},
        {"EXT_UPE_Section", "Průřezy UPE", familyU, 11, "UPE 80", "UPE 300"},
        {"EXT_Angle_eq", "Úhelníky rovnoramenné", familyW, 14, "20", "200"},
        {"EXT_Angle_uneq", "Úhelníky nerovnoramenné", familyW, 10, "30", "150"},
        {"EXT_T", "Průřezy T", familyT, 8, "T 30", "T 120"},
        {"EXT_Pipe", "Trubky kruhové", familyO, 12, "21.3", "323.9"},
        {"ext_rhs_sections_rectang_c", "Jakly obdélníkové tvarované za studena", familyH, 8, "50", "250"},
        {"EXT_RHS_Sections_rectang_w", "Jakly obdélníkové válcované za tepla", familyH, 7, "50", "300"},
        {"EXT_RHS_Sections_square_c", "Jakly čtvercové tvarované za studena", familyH, 8, "40", "200"},
        {"EXT_RHS_Sections_square_w", "Jakly čtvercové válcované za tepla", familyH, 7, "40", "250"},
        {"EXT_Round", "Tyče kruhové", familyD, 11, "KR 10", "KR 100"},
        {"EXT_Square", "Tyče čtvercové", familyQ, 11, "4HR 10", "4HR 100"},
    };
    // The tables without a master row (the Czech ones here) get no node.
    ASSERT_EQ(d.doc.GetRoot()->Children().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        TsSHandleProfile* f = d.family(c.table);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->caption, c.caption);
        EXPECT_EQ(d.doc.GetItemText(f), c.caption);
        EXPECT_EQ(f->family, c.family);
        // Must come before childrenOf: neither loading the document nor asking for a caption may
        // read the rows, only the expansion below does.
        EXPECT_FALSE(f->RowsLoaded());
        auto kids = childrenOf(d.doc, f);
        EXPECT_TRUE(f->RowsLoaded());
        // Stops the test on a wrong count, because front() and back() below are undefined on an
        // empty vector.
        ASSERT_EQ(kids.size(), c.children);
        EXPECT_EQ(d.doc.GetItemText(kids.front()), c.first);
        EXPECT_EQ(d.doc.GetItemText(kids.back()), c.last);
        // Angles, pipes and hollow sections put a level of sub-groups between family and items;
        // the other families hold their items directly. For EXT_Pipe the 12 children are therefore
        // groups such as "21.3", not single pipes.
        for (TsSHandle* k : kids)
            EXPECT_EQ(k->Kind(),
                      c.family == familyW || c.family == familyO || c.family == familyH ? kindSub : kindItem);
    }
    // The withdrawn IPE 750 is in the table but hidden by its "zzzzz".
    EXPECT_EQ(d.family("EXT_IPE")->FindItem(0, "IPE 750x137 zzzzz"), nullptr);
    // Rows of one sub-group keep the query's order (by a, then t).
    TsSHandle* fifty = d.family("EXT_Angle_eq")->Children()[5];
    // Children() returns the stored vector and reads nothing. Index 5, the sixth sub-group, exists
    // only because the loop above has already expanded EXT_Angle_eq.
    EXPECT_EQ(d.doc.GetItemText(fifty), "50");
    auto angles = childrenOf(d.doc, fifty);
    ASSERT_EQ(angles.size(), 2u);
    EXPECT_EQ(d.doc.GetItemText(angles[0]), "L 50x50x5");
    EXPECT_EQ(d.doc.GetItemText(angles[1]), "L 50x50x6");
}

// Values, detail texts, block names and extended data of items of each kind.
TEST(ProfileCatalogue, ItemTextsValuesAndNames) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    LoadedDocument d;
    struct Case {
        const char* table;
        const char* designation;
        // Indexed by the aspect handed to DetailText, 0 to 3.
        const char* details[4];
        const char* blockName;
        // The column key handed to Real, and the value it must give.
        int key;
        double value;
    };
    const Case cases[] = {
        {"EXT_IPE", "IPE 200", {"IPE 200", "200x100", "5.6", "SubModify"}, "VX_S_EXT_IPEIPE 200", 8, 8.5},
        {"EXT_I", "I 80", {"I 80", "80x42", "3.9", "SubModify"}, "VX_S_EXT_II 80", 11, 7.97 * M_PI / 180},
        {"EXT_Channels",
         "UPN 200",
         {"UPN 200", "200x75", "8.5", "SubModify"},
         "VX_S_EXT_ChannelsUPN 200",
         13,
         4.57 * M_PI / 180},
        {"EXT_Angle_uneq",
         "L 100x50x8",
         {"L 100x50x8", "100x50", "8", "SubModify"},
         "VX_S_EXT_Angle_uneqL 100x50x8",
         11,
         11.3},
        {"EXT_T", "T 50", {"T 50", "50x50", "6", "SubModify"}, "VX_S_EXT_TT 50", 14, 1.15 * M_PI / 180},
        {"EXT_Pipe", "TR 48.3x4", {"TR 48.3x4", "48.3x4", "4", "SubModify"}, "VX_S_EXT_PipeTR 48.3x4", 6, 4},
        {"EXT_RHS_Sections_square_w",
         "JEKL 80x80x6.3",
         {"JEKL 80x80x6.3", "80x80", "6.3", "SubModify"},
         "VX_S_EXT_RHS_Sections_square_wJEKL 80x80x6.3",
         8,
         9.45},
        {"EXT_Round", "KR 20", {"KR 20", "20", "", "SubModify"}, "VX_S_EXT_RoundKR 20", 5, 20},
        {"EXT_Square", "4HR 25", {"4HR 25", "25x", "", "SubModify"}, "VX_S_EXT_Square4HR 25", 5, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.designation);
        TsSHandleItem* item = d.item(c.table, c.designation);
        ASSERT_NE(item, nullptr);
        for (int aspect = 0; aspect < 4; ++aspect)
            EXPECT_EQ(item->DetailText(aspect), c.details[aspect]) << aspect;
        // Table name and designation are joined without a separator: "VX_S_", "EXT_I" and "I 80"
        // give "VX_S_EXT_II 80".
        EXPECT_EQ(item->BlockName(), c.blockName);
        EXPECT_NEAR(item->Real(c.key), c.value, 1e-9);
        EXPECT_EQ(d.doc.GetColumnText(item, 1), c.details[1]);
        // Each call builds a new list that the caller has to release, which is done with
        // freeResbufList once the contents have been copied into strings.
        resbuf_16* x = item->MakeXData();
        ASSERT_NE(x, nullptr);
        std::vector<std::string> seen;
        // The group code decides which member of the value may be read: 1070 carries a 16-bit
        // integer, the 1000 and 1001 entries carry text.
        for (resbuf_16* n = x; n; n = n->next)
            seen.push_back(std::to_string(n->code) + " " +
                           (n->code == 1070 ? std::to_string(n->value.i16) : std::string(n->value.text)));
        EXPECT_EQ(seen, (std::vector<std::string>{"1001 VX2D_S", "1070 0", std::string("1000 ") + c.table,
                                                  "1070 1", std::string("1000 ") + c.designation}));
        freeResbufList(x);
    }
    // A designation with characters a block name cannot hold.
    TsSHandleItem odd(d.family("EXT_IPE"));
    // Each forbidden character becomes one underscore, so the length stays the same: the slash
    // gives "1_2" and the twelve characters after it give twelve underscores, while the blank is
    // kept. The item only points to its family and was not added with AddChild, so the family does
    // not own it and it can live on the stack.
    odd.SetText(0, "IPE 1/2\\<>?\":;*|,='");
    EXPECT_EQ(odd.BlockName(), "VX_S_EXT_IPEIPE 1_2____________");
    // Without a family there is no extended data and no size text.
    TsSHandleItem loose;
    // The designation is set so that the null list below comes from the missing family and not
    // from a missing designation.
    loose.SetText(0, "X");
    EXPECT_EQ(loose.MakeXData(), nullptr);
    EXPECT_EQ(loose.DetailText(1), "");
}

// A family's rows are read once: with the database closed afterwards, a
// second expansion still shows them and reads nothing.
TEST(ProfileCatalogue, RowsAreReadOnce) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    LoadedDocument d;
    TsSHandleProfile* ipe = d.family("EXT_IPE");
    EXPECT_EQ(childrenOf(d.doc, ipe).size(), 18u);
    // EXT_IPE has been expanded by now and EXT_HEA has not. Expanding EXT_HEA earlier would spoil
    // the last check, since its rows would then already be in memory.
    d.doc.database.close();
    EXPECT_EQ(childrenOf(d.doc, ipe).size(), 18u);
    EXPECT_EQ(childrenOf(d.doc, d.family("EXT_HEA")).size(), 0u); // never read, now cannot be
}

// The views an item offers per family, with the flags of the other side.
TEST(ProfileCatalogue, ItemViewsPerFamily) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    LoadedDocument d;
    struct Case {
        const char* table;
        const char* designation;
        std::vector<std::pair<int, int>> views; // (view id, flag)
    };
    // The order counts, as the lists are compared whole. Flag 1 marks both views of a pair of
    // opposite sides: 1 with 3 for the channel, 2 with 4 for the T, both pairs for the angle. The
    // same id can thus carry either flag, and the cases use seven different pairs of id and flag.
    const Case cases[] = {
        {"EXT_IPE", "IPE 200", {{0, 0}, {2, 0}, {1, 0}}},
        {"EXT_RHS_Sections_rectang_c", "JAKL 100x50x5", {{0, 0}, {2, 0}, {1, 0}}},
        {"EXT_Channels", "UPN 200", {{0, 0}, {2, 0}, {1, 1}, {3, 1}}},
        {"EXT_Angle_eq", "L 50x50x5", {{0, 0}, {2, 1}, {4, 1}, {1, 1}, {3, 1}}},
        {"EXT_T", "T 50", {{0, 0}, {2, 1}, {4, 1}, {1, 0}}},
        {"EXT_Pipe", "TR 48.3x4", {{0, 0}, {2, 0}}},
        {"EXT_Square", "4HR 25", {{0, 0}, {2, 0}}},
        {"EXT_Round", "KR 20", {{0, 0}, {2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.designation);
        TsSHandleItem* item = d.item(c.table, c.designation);
        ASSERT_NE(item, nullptr);
        std::vector<std::pair<int, int>> seen;
        for (TsSHandle* v : childrenOf(d.doc, item)) {
            auto* view = static_cast<TsSHandleView*>(v);
            seen.push_back({view->viewId, view->flag});
            // View nodes are shared, so the parent tells which item they currently stand for. It
            // holds until another item is expanded, so the nodes are checked before the next case.
            EXPECT_EQ(view->Parent(), item);
            // The id alone does not settle the node: view 1 has flag 0 for IPE 200 but flag 1 for
            // UPN 200, so the lookup also takes the item.
            EXPECT_EQ(view, d.doc.FindViewNode(view->viewId, item));
        }
        EXPECT_EQ(seen, c.views);
    }
    // Images: the cross-section by family, the side views their own icon.
    TsSHandleItem* ipe = d.item("EXT_IPE", "IPE 200");
    // Starts at -1 and must still be -1 after all the GetItemImage calls, which shows that none of
    // them sets an overlay.
    int overlay = -1;
    TsSHandleView* section = d.doc.FindViewNode(0, ipe);
    // The loop last expanded KR 20, which left the shared cross-section node under that bar. Its
    // icon follows the family, so it is put under the IPE item before the image is asked for.
    section->SetParent(ipe);
    EXPECT_EQ(d.doc.GetItemImage(section, overlay), 2);
    EXPECT_EQ(d.doc.GetItemImage(d.doc.FindViewNode(1, ipe), overlay), 10);
    EXPECT_EQ(d.doc.GetItemImage(d.item("EXT_Angle_eq", "L 50x50x5"), overlay), 4);
    EXPECT_EQ(d.doc.GetItemImage(d.family("EXT_Angle_eq"), overlay), 0);
    EXPECT_EQ(overlay, -1);
}

// Databases that are not what the catalogue expects: damaged, foreign, or
// with hostile and missing parts. Each either loads what is sound or is
// refused whole with a message; nothing else happens to the file.
TEST(ProfileCatalogue, OddDatabases) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    const auto folder = root.path() / "db";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "odd.sqlite";
    struct Case {
        const char* name;
        std::function<void()> make;
        // What LoadDatabase must return, and below it whether exactly one message box is expected.
        // A missing file is refused silently, an unusable one with a message.
        bool loads;
        bool message;
        std::vector<std::string> families; // table names with a node
        std::vector<size_t> rows;          // rows of each family
        // The designations and diameters of the round bars, in order (when there are any).
        std::vector<std::pair<std::string, double>> bars;
    };
    const Case cases[] = {
        {"no file", [] {}, false, false, {}, {}, {}},
        {"not a database",
         [&] { std::ofstream(file) << "SQLite format 2? no, just text that looks nothing like one\n"; },
         false,
         true,
         {},
         {},
         {}},
        {"foreign database (no master table)",
         [&] { makeDatabase(file, "CREATE TABLE EXT_IPE(a TEXT); INSERT INTO EXT_IPE VALUES ('IPE 1');"); },
         false,
         true,
         {},
         {},
         {}},
        {"master table without its columns",
         [&] { makeDatabase(file, "CREATE TABLE ProfileMasterTable(TableName TEXT, Other TEXT);"); },
         false,
         true,
         {},
         {},
         {}},
        {"hostile column names and a hostile OrderBy",
         [&] {
             // Doubled quotes inside a quoted name stand for one, so the last column is really
             // called d"]. OrderBy splits at its comma into two parts and neither is the name of a
             // column, so nothing sorts the rows and KR 9 stays before KR 7 as inserted. The
             // diameter still arrives as Real(5) in spite of its name.
             makeDatabase(
                 file, "CREATE TABLE ProfileMasterTable(TableName, SubTypeName, OrderBy, Cesky);"
                       "INSERT INTO ProfileMasterTable VALUES ('EXT_Round', 'D', "
                       "'d\"] ASC; DROP TABLE ProfileMasterTable; --,d', 'Kruhy');"
                       "CREATE TABLE EXT_Round(\"n\"\"] FROM x; DROP TABLE EXT_Round; --\" TEXT, a, b, c, e, "
                       "\"d\"\"]\" NUMERIC);"
                       "INSERT INTO EXT_Round VALUES ('KR 9', 0, 0, 0, 0, 9), ('KR 7', 0, 0, 0, 0, 7);");
         },
         true,
         false,
         {"EXT_Round"},
         {2},
         {{"KR 9", 9}, {"KR 7", 7}}},
        {"damaged sizes refuse their rows; a Czech comma is a number",
         [&] {
             // Of eight rows two remain: not-a-number, overflow, NULL, zero, negative and
             // hexadecimal diameters drop theirs. SQLite cannot turn '2,5' into a number, so the
             // column keeps it as text, and text sorts after numbers. That is why 2.5 comes after
             // 9 here.
             makeDatabase(
                 file,
                 "CREATE TABLE ProfileMasterTable(TableName, SubTypeName, OrderBy, Cesky);"
                 "INSERT INTO ProfileMasterTable VALUES ('EXT_Round', 'D', 'd', 'Kruhy');"
                 "CREATE TABLE EXT_Round(n TEXT, a, b, c, e, d NUMERIC);"
                 "INSERT INTO EXT_Round VALUES ('KR 9', 0, 0, 0, 0, 9), ('KR nan', 0, 0, 0, 0, 'nan'),"
                 "('KR big', 0, 0, 0, 0, '9e999'), ('KR null', 0, 0, 0, 0, NULL),"
                 "('KR zero', 0, 0, 0, 0, 0), ('KR neg', 0, 0, 0, 0, -3), ('KR hex', 0, 0, 0, 0, '0x1p9999'),"
                 "('KR comma', 0, 0, 0, 0, '2,5');");
         },
         true,
         false,
         {"EXT_Round"},
         {2},
         {{"KR 9", 9}, {"KR comma", 2.5}}},
        {"a family whose table is missing, another whose OrderBy names no column",
         [&] {
             // EXT_IPE has a master row but no table, so it gets a node without rows. For
             // EXT_Round the known column d still sorts although x does not exist: inserted as 9,
             // 7, the bars come out as 7, 9.
             makeDatabase(file,
                          "CREATE TABLE ProfileMasterTable(TableName, SubTypeName, OrderBy, Cesky);"
                          "INSERT INTO ProfileMasterTable VALUES ('EXT_IPE', 'I', 'h', 'IPE');"
                          "INSERT INTO ProfileMasterTable VALUES ('EXT_Round', 'D', 'd, x', 'Kruhy');"
                          "CREATE TABLE EXT_Round(n TEXT, a, b, c, e, d NUMERIC);"
                          "INSERT INTO EXT_Round VALUES ('KR 9', 0, 0, 0, 0, 9), ('KR 7', 0, 0, 0, 0, 7);");
         },
         true,
         false,
         {"EXT_IPE", "EXT_Round"},
         {0, 2},
         {{"KR 7", 7}, {"KR 9", 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one path, so the file of the case before must go first; the "no file"
        // case depends on it. Removing a file that does not exist is not an error.
        std::filesystem::remove(file);
        // Clears the log so that the count below covers this case alone.
        std::filesystem::remove(plat::messageBoxLogPath());
        c.make();
        TsSDocument doc;
        EXPECT_EQ(doc.LoadDatabase(file.c_str()), c.loads);
        EXPECT_EQ(plat::readMessageBoxRecords().size(), c.message ? 1u : 0u);
        std::vector<std::string> families;
        std::vector<size_t> rows;
        // The root is there even after a refused load; it then simply has no children.
        for (TsSHandle* f : doc.GetRoot()->Children()) {
            std::string name;
            static_cast<TsSHandleProfile*>(f)->TableNameACP(name);
            families.push_back(name);
            rows.push_back(childrenOf(doc, f).size());
            // Holds for the family without a table too: a read that found nothing still counts as
            // done.
            EXPECT_TRUE(static_cast<TsSHandleProfile*>(f)->RowsLoaded());
        }
        EXPECT_EQ(families, c.families);
        EXPECT_EQ(rows, c.rows);
        std::vector<std::pair<std::string, double>> bars;
        // Null when the case has no round bars, which leaves the list empty. Round bars have no
        // sub-groups, so each child is an item and the cast holds.
        if (auto* round = static_cast<TsSHandleVornex*>(doc.GetRoot())->FindProfile("EXT_Round"))
            for (TsSHandle* item : childrenOf(doc, round))
                bars.push_back({doc.GetItemText(item), static_cast<TsSHandleItem*>(item)->Real(5)});
        EXPECT_EQ(bars, c.bars);
        // Lets go of the file before it is opened again below and removed by the next case, as
        // some systems refuse to delete an open file.
        doc.database.close();
        // The hostile names stayed names: the tables are all still there.
        if (c.loads) {
            // A fresh connection sees what is really in the file. Every case that loads creates
            // exactly two tables, the master table and EXT_Round, so a DROP that had run would
            // leave fewer than 2.
            plat::sqlite::Database db;
            ASSERT_TRUE(db.open(file));
            plat::sqlite::Statement s(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
            ASSERT_EQ(s.step(), plat::sqlite::Statement::Step::row);
            EXPECT_EQ(s.i64(0), 2);
        }
    }
}
