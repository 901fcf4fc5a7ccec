/*
 * Exercises the database library the way a client uses it: loaded at run time, bound by exported
 * symbol names and called through virtual methods. The fixture gives a test its own runtime root
 * and loads the library; helpers then copy sample files there or build foreign, outdated and
 * damaged ones. The tests cover opening and refusing files, leaving them untouched, waiting for
 * another process's lock, the catalogue queries and the encoding of entity lists. One test reads
 * the sample files directly through the platform's SQLite layer, without the library.
 */
#include "varnadb/tzb_database.h"

#include "common/byte_block.h"
#include "common/resbuf.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/module/module.h"
#include "platform/named/named.h"
#include "platform/sqlite/sqlite.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;
using tzbDatabase::Database;

namespace {

using OpenFn = Database* (*)(const char*, bool);
using DeleteFn = void (*)(Database*);

// The library loaded from the build tree and bound by name, as a client binds it.
class VarnadbLibrary : public ::testing::Test {
  protected:
    // The root is a member and so exists before this runs, which lets the Windows-style folder
    // resolve below it. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        lib = plat::loadModule((vxtest::buildDir() / "bin" / "varnadb.dll").string());
        ASSERT_NE(lib, nullptr) << plat::lastModuleError();
        open = reinterpret_cast<OpenFn>(plat::moduleSymbol(lib, openDatabaseSymbol));
        del = reinterpret_cast<DeleteFn>(plat::moduleSymbol(lib, deleteDatabaseSymbol));
        ASSERT_NE(open, nullptr);
        ASSERT_NE(del, nullptr);
        ASSERT_TRUE(plat::fs::createDirectories("C:\\Databaze TZB"));
    }
    // The objects' code lies in the library, so a test must free its databases before it ends and
    // this unloads the module.
    void TearDown() override { plat::freeModule(lib); }

    // A sample database copied to a Windows-style path below the runtime root.
    std::string sample(char category) {
        // 'Z' gives "C:\Databaze TZB\Z.sqlite". copy_file throws when the target exists, so a test
        // may ask for a category once.
        std::string path = std::string("C:\\Databaze TZB\\") + category + ".sqlite";
        fs::copy_file(vxtest::buildDir() / "data" / "tzb" / (std::string(1, category) + ".sqlite"),
                      plat::fs::resolve(path));
        return path;
    }

    vxtest::TempRuntimeRoot root;
    plat::ModuleHandle lib = nullptr;
    OpenFn open = nullptr;
    DeleteFn del = nullptr;
};

// A database file of our own making: the info table with the given rows.
void makeInfoDatabase(const std::string& path, bool formatRow, bool knownFormat) {
    // With formatRow false no format row is written and knownFormat has no effect. The items table
    // is left out in every case, so even the known format does not make a file Open accepts.
    plat::sqlite::Database db;
    ASSERT_TRUE(db.open(plat::fs::resolve(path)));
    ASSERT_TRUE(db.exec("CREATE TABLE info(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                        "INSERT INTO info VALUES('category', 'Z');"));
    if (formatRow && knownFormat) {
        ASSERT_TRUE(db.exec("INSERT INTO info VALUES('format', '1')"));
    } else if (formatRow) {
        // Any value other than the library's "1" would serve here.
        ASSERT_TRUE(db.exec("INSERT INTO info VALUES('format', '7')"));
    }
}

// A database whose info table lies on a page of garbage.
void makeDamagedDatabase(const std::string& path) {
    // Starts from a sound file with the known format, so that the garbage is what stops the format
    // check from reading its row.
    makeInfoDatabase(path, true, true);
    std::filesystem::path file = plat::fs::resolve(path);
    {
        plat::sqlite::Database db; // back to one file: the damage must be in what is read
        ASSERT_TRUE(db.open(file));
        ASSERT_TRUE(db.exec("PRAGMA journal_mode=DELETE"));
    }
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    // Bytes 16 and 17 of a SQLite file hold the page size, high byte first: 0x10 0x00 gives 4096.
    unsigned char header[18] = {};
    f.read(reinterpret_cast<char*>(header), sizeof header);
    unsigned pageSize = (header[16] << 8) | header[17];
    // With fewer than two pages the write below would lengthen the file instead of damaging a
    // table.
    ASSERT_GE(fs::file_size(file), 2u * pageSize);
    // Pages count from 1, so page 2 starts one page size into the file. Page 1, with the header
    // and the schema, stays intact: the file still opens as SQLite and the failure comes when the
    // table is read.
    f.seekp(pageSize); // page 2: the info table, the first one made
    std::string garbage(pageSize, '\xA5');
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    ASSERT_TRUE(f.good());
}

TEST_F(VarnadbLibrary, OpensEachSampleDatabase) {
    for (char c : {'Z', 'E', 'T', 'V'}) {
        SCOPED_TRACE(c);
        std::string path = sample(c);
        Database* db = open(path.c_str(), true);
        ASSERT_NE(db, nullptr);
        // The path comes back as the caller wrote it, not as the resolved native one.
        EXPECT_STREQ(db->GetPathName(), path.c_str());
        EXPECT_EQ(db->Open(), tzbDatabase::errorNone);
        db->EnableExceptionMessaging(false);
        EXPECT_EQ(db->Open(), tzbDatabase::errorNone); // opening again is harmless
        tzbDatabase::vxString category;
        EXPECT_EQ(db->GetCategory(category), tzbDatabase::errorNone);
        EXPECT_EQ(category, std::string(1, c));
        del(db);
    }
    // Freeing null must be accepted, as the interface promises.
    del(nullptr);
}

TEST_F(VarnadbLibrary, FilesThatAreNoDatabase) {
    std::string garbage = "C:\\Databaze TZB\\text.sqlite";
    // Plain text has no SQLite header, so this file is expected to fail as errorNotOpen; the
    // foreign file below is real SQLite and gets as far as errorNotTzb.
    ASSERT_TRUE(plat::fs::writeFileAtomic(garbage, std::string(4096, 'x')));
    std::string foreign = "C:\\Databaze TZB\\foreign.sqlite";
    {
        plat::sqlite::Database db;
        ASSERT_TRUE(db.open(plat::fs::resolve(foreign)));
        ASSERT_TRUE(db.exec("CREATE TABLE t(a)"));
    }
    std::string otherFormat = "C:\\Databaze TZB\\other format.sqlite";
    makeInfoDatabase(otherFormat, true, false);
    std::string noFormat = "C:\\Databaze TZB\\no format.sqlite";
    makeInfoDatabase(noFormat, false, false);
    std::string damaged = "C:\\Databaze TZB\\damaged.sqlite";
    makeDamagedDatabase(damaged);
    std::string missing = "C:\\Databaze TZB\\missing.sqlite";
    // The known format without the table of items, or with one that lacks the columns read.
    std::string noItems = "C:\\Databaze TZB\\no items.sqlite";
    // Passes the format check, so the refusal has to come from the check for the items table.
    makeInfoDatabase(noItems, true, true);
    std::string oldItems = "C:\\Databaze TZB\\old items.sqlite";
    makeInfoDatabase(oldItems, true, true);
    {
        plat::sqlite::Database db;
        ASSERT_TRUE(db.open(plat::fs::resolve(oldItems)));
        // Has the first three columns the queries read but lacks the rest, such as layer and
        // params, so the column check cannot prepare its statement.
        ASSERT_TRUE(db.exec("CREATE TABLE items(idi INTEGER PRIMARY KEY, id TEXT, text TEXT)"));
    }

    // A null or empty path is refused whatever mustExist says; a missing file is refused here
    // because mustExist is true.
    EXPECT_EQ(open(nullptr, true), nullptr);
    EXPECT_EQ(open("", false), nullptr);
    EXPECT_EQ(open(missing.c_str(), true), nullptr);
    struct Row {
        const std::string& path;
        tzbDatabase::eCode expected;
    } rows[] = {
        {garbage, tzbDatabase::errorNotOpen},    {foreign, tzbDatabase::errorNotTzb},
        {missing, tzbDatabase::errorNotOpen}, // allowed to be missing, still never created
        {otherFormat, tzbDatabase::errorNotTzb}, {noFormat, tzbDatabase::errorNotTzb},
        {damaged, tzbDatabase::errorNotTzb},     {noItems, tzbDatabase::errorNotTzb},
        {oldItems, tzbDatabase::errorNotTzb},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        // mustExist is false so that an object is made for the missing file as well and Open gives
        // the verdict in every row.
        Database* db = open(r.path.c_str(), false);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->Open(), r.expected);
        EXPECT_EQ(db->Open(), r.expected); // again, after the first one closed what it opened
        del(db);
    }
    // Neither making the object nor opening it twice may have left an empty database behind.
    EXPECT_FALSE(plat::fs::exists(missing));
}

// Everything in a folder: each name with its size and a hash of its bytes.
static std::map<std::string, std::string> folderContents(const fs::path& folder) {
    // A map sorts by name, so two snapshots compare equal whatever order the folder is listed in.
    // A journal left beside the database would show up as an extra entry.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::ifstream f(e.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(f), {});
        // std::hash is sure to give equal results for equal bytes within one run of the program,
        // which is enough here as both snapshots are taken in the same test.
        out[e.path().filename().string()] =
            std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return out;
}

// Stands for a shared folder the user may read but not write. The snapshots matter as well as the
// permissions: root is not held back by mode bits, so under root just the comparison would notice
// a write.
TEST_F(VarnadbLibrary, AReadOnlyDatabaseInAReadOnlyFolderOpensUnchanged) {
    ASSERT_TRUE(plat::fs::createDirectories("C:\\Sdilena"));
    std::string path = "C:\\Sdilena\\Z.sqlite";
    fs::copy_file(vxtest::buildDir() / "data" / "tzb" / "Z.sqlite", plat::fs::resolve(path));
    fs::path folder = plat::fs::resolve("C:\\Sdilena");
    fs::permissions(plat::fs::resolve(path), fs::perms(0444));
    // 0555 allows entering and listing the folder but not creating files in it, which is what a
    // journal would need.
    fs::permissions(folder, fs::perms(0555));
    auto before = folderContents(folder);
    Database* db = open(path.c_str(), true);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->Open(), tzbDatabase::errorNone);
    EXPECT_EQ(folderContents(folder), before); // the file as it was, no journal beside it
    del(db);
    // Compared again after the object is freed, since closing a database can also touch files.
    EXPECT_EQ(folderContents(folder), before);
    // Gives the folder its write permission back, without which an ordinary user could not remove
    // the file in it.
    fs::permissions(folder, fs::perms(0700));
}

// Holds the database file locked against readers (a writer in the middle of
// its commit) until told to let go, at most 30 s.
VX_TEST_CHILD(tzb_lock_holder) {
    plat::sqlite::Database db;
    // The switch out of WAL is needed for the lock to matter: in WAL mode readers carry on beside
    // a writer, while in DELETE mode an exclusive transaction shuts them out. Return code 2 means
    // the lock was not obtained.
    if (args.empty() || !db.open(args[0], plat::sqlite::OpenOptions{.create = false}) ||
        !db.exec("PRAGMA journal_mode=DELETE") || !db.exec("BEGIN EXCLUSIVE"))
        return 2;
    // Opens the events by the names the parent created them under before it started this process;
    // 3 reports that one was not found.
    auto ready = plat::NamedEvent::open("locked");
    auto go = plat::NamedEvent::open("go");
    if (!ready || !go)
        return 3;
    // Signalled once the exclusive transaction is held, so the parent does not start measuring too
    // early.
    ready->set();
    // The result is not looked at: told to go or timed out, the child ends with 0 and the lock
    // goes with it.
    plat::waitForSingleObject(*go, 30000);
    return 0;
}

TEST_F(VarnadbLibrary, ADatabaseLockedByAnotherProcessOpensOrFailsWithinTheBound) {
    std::string path = sample('E');
    // Both events have to exist before the child starts, because the child opens them and does not
    // create them.
    auto locked = plat::NamedEvent::create("locked", true, false);
    auto go = plat::NamedEvent::create("go", true, false);
    ASSERT_TRUE(locked && go);
    vxtest::ChildProcess holder("tzb_lock_holder", {plat::fs::resolve(path).string()});
    // Without this wait Open could run before the lock is taken, and the test would pass without
    // having met it.
    ASSERT_EQ(plat::waitForSingleObject(*locked, vxtest::hangLimitMs), plat::WAIT_OBJECT_0);
    Database* db = open(path.c_str(), true);
    ASSERT_NE(db, nullptr);
    auto t0 = std::chrono::steady_clock::now();
    tzbDatabase::eCode rc = db->Open();
    auto took = std::chrono::steady_clock::now() - t0;
    // Either result is accepted; what is tested is that the call comes back in time.
    EXPECT_TRUE(rc == tzbDatabase::errorNone || rc == tzbDatabase::errorNotOpen) << rc;
    // The library waits 5 s for a lock. The limit of 15 s leaves room for a slow machine and still
    // lies well below the 30 s the child may hold on.
    EXPECT_LT(took, std::chrono::seconds(15)); // the lock is held for 30 s
    go->set();
    // Waiting for the child's exit makes sure the lock is gone before the second Open, which must
    // then succeed.
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_EQ(db->Open(), tzbDatabase::errorNone); // once it is let go
    del(db);
}

// The sample files hold the Czech elements of their category, as UTF-8 texts.
TEST(SampleDatabases, HoldTheirCategoryAndElements) {
    vxtest::TempRuntimeRoot root;
    // The first text below is split after \xA1 because a hex escape takes in all hex digits that
    // follow, and the "c" of the next syllable is one.
    struct Row {
        char category;
        const char* id;
        const char* text; // UTF-8
    } rows[] = {
        {'Z', "Z-WC-01",
         "Z\xC3\xA1"
         "chodov\xC3\xA1 m\xC3\xADsa z\xC3\xA1v\xC4\x9Bsn\xC3\xA1"},
        {'E', "E-ZAS-01", "Z\xC3\xA1suvka jednon\xC3\xA1sobn\xC3\xA1 230 V"},
        {'T', "T-KOT-01", "Kotel plynov\xC3\xBD kondenza\xC4\x8Dn\xC3\xAD 24 kW"},
        {'V', "V-REK-01", "Rekupera\xC4\x8Dn\xC3\xAD jednotka bytov\xC3\xA1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.category);
        plat::sqlite::Database db;
        plat::sqlite::OpenOptions options;
        // A missing sample then fails the open instead of yielding a new empty database.
        options.create = false;
        fs::path file = vxtest::buildDir() / "data" / "tzb" / (std::string(1, r.category) + ".sqlite");
        fs::path copy = root.path() / file.filename(); // opening switches the file to WAL
        fs::copy_file(file, copy);
        ASSERT_TRUE(db.open(copy, options));
        plat::sqlite::Statement info(db, "SELECT value FROM info WHERE key = 'category'");
        ASSERT_EQ(info.step(), plat::sqlite::Statement::Step::row);
        EXPECT_EQ(info.text(0), std::string(1, r.category));
        plat::sqlite::Statement item(db, "SELECT text FROM items WHERE id = ?1");
        item.bind(1, std::string_view(r.id));
        ASSERT_EQ(item.step(), plat::sqlite::Statement::Step::row);
        EXPECT_EQ(item.text(0), r.text);
        // Counts the ids that begin with another letter; 0 shows that the file holds no elements
        // of a foreign category.
        plat::sqlite::Statement others(db, "SELECT count(*) FROM items WHERE substr(id, 1, 1) <> ?1");
        others.bind(1, std::string_view(&r.category, 1));
        ASSERT_EQ(others.step(), plat::sqlite::Statement::Step::row);
        EXPECT_EQ(others.i64(0), 0);
    }
}

// The catalogue calls over the sample Z database: positioning by element and
// index id, the queries of the positioned item, part types, names, and the
// enumerations of routes, sizes and route items.
TEST_F(VarnadbLibrary, CatalogueOfTheSampleDrainageDatabase) {
    // The path is a temporary that dies with this statement; that works because the object keeps
    // its own copy.
    Database* db = open(sample('Z').c_str(), true);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db->Open(), 0);
    tzbDatabase::vxString text;
    unsigned idi = 0;
    // No Go... call has been made yet, hence errorNotPositioned; after the failed lookup further
    // down the same getter answers errorNotFound.
    EXPECT_EQ(db->GetIndexID(text), tzbDatabase::errorNotPositioned);
    ASSERT_EQ(db->GoIndexID("Z-WC-01"), 0);
    ASSERT_EQ(db->GetIndexIDI(idi), 0);
    EXPECT_EQ(db->GetIndexText(text), 0);
    // The literal must reach the program as CP1250 bytes, one for each accented letter. The same
    // words in UTF-8 would not match.
    EXPECT_EQ(text, "Záchodová mísa závěsná"); // CP1250, as the library hands texts out
    EXPECT_EQ(db->GetItemsProperties(text), 0);
    EXPECT_EQ(text.substr(0, 4), "129\n");
    EXPECT_EQ(db->GetParmsParams(text), 0);
    EXPECT_NE(text.find("DU|"), std::string::npos);
    EXPECT_EQ(db->GetIndexLayer(text), 0);
    EXPECT_EQ(text, "ZTI_ZARIZOVACI_PREDMETY"); // the element list's row, completed by the catalogue
    EXPECT_EQ(db->GetItemsPoints(text), 0);
    EXPECT_EQ(text.substr(0, 2), "1\n");

    // A failed positioning leaves nothing to query; the index id finds the item again.
    EXPECT_EQ(db->GoIndexID("Z-NIC-99"), tzbDatabase::errorNotFound);
    EXPECT_EQ(db->GetIndexID(text), tzbDatabase::errorNotFound);
    // Uses the index id saved before the failed lookup, which shows that both ways of positioning
    // lead to the same element.
    ASSERT_EQ(db->GoIndexIDI(idi), 0);
    EXPECT_EQ(db->GetIndexID(text), 0);
    EXPECT_EQ(text, "Z-WC-01");
    EXPECT_EQ(db->GoIndexID("Z-WC-01' OR 1=1 --"), tzbDatabase::errorNotFound); // values are bound

    // Starts at a value the test does not expect, so the 16 below must have been written by the
    // call.
    unsigned status = 99;
    EXPECT_EQ(db->GoPartypeIDI(2), 0);
    EXPECT_EQ(db->GetPartypeStatus(status), 0);
    EXPECT_EQ(status, 16u);
    EXPECT_EQ(db->GoPartypeIDI(77), tzbDatabase::errorNotFound);
    // The failed lookup of 77 dropped the earlier position, so the 16 read before is no longer
    // handed out.
    EXPECT_EQ(db->GetPartypeStatus(status), tzbDatabase::errorNotPositioned);
    EXPECT_EQ(db->GetNamesNameing("PROP", 3, text), 0);
    EXPECT_EQ(text, "_DIM");
    EXPECT_EQ(db->GetNamesNameing("PROP", 4, text), tzbDatabase::errorNotFound);

    std::vector<std::pair<std::string, unsigned>> routes;
    // The lambda captures nothing and so converts to a plain function pointer; the vector comes in
    // through the context. The name is copied into a string, as its pointer is not valid after the
    // callback.
    auto collectRoutes = [](const tzbDatabase::TNameStruct& n, void* c) {
        static_cast<decltype(routes)*>(c)->emplace_back(n.name, n.id);
        return 1;
    };
    EXPECT_EQ(db->EnumNames("PROD", collectRoutes, &routes, false), 0);
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].first, "HT Systém");
    std::vector<std::string> sizes;
    auto collectSizes = [](const char* dn, void* c) {
        static_cast<std::vector<std::string>*>(c)->push_back(dn);
        return 1;
    };
    EXPECT_EQ(db->EnumDimensionsForPM(routes[0].second, "PP", collectSizes, &sizes, false), 0);
    // The order is part of the check: it follows the catalogue, where a text sort would begin with
    // "110".
    EXPECT_EQ(sizes, (std::vector<std::string>{"32", "40", "50", "75", "110", "125", "160"}));
    sizes.clear();
    // A material the route does not have is no error: the call succeeds and the callback is not
    // run.
    EXPECT_EQ(db->EnumDimensionsForPM(routes[0].second, "PVC", collectSizes, &sizes, false), 0);
    EXPECT_TRUE(sizes.empty());

    struct Items {
        std::vector<unsigned> types;
        // Far above the three items expected, so the first run is not cut short.
        int stopAfter = 1000;
    } items;
    const char* materials[] = {"PP"};
    const unsigned route[] = {routes[0].second};
    const unsigned types[] = {65825, 16771, 2162689};
    auto collectItems = [](const tzbDatabase::TRouteItem& item) {
        auto* out = static_cast<Items*>(item.context);
        out->types.push_back(item.typeCode);
        // Counted after the push: with stopAfter 1 the first item gives 1 < 1, which is false, so
        // 0 is returned and the enumeration ends.
        return static_cast<int>(out->types.size()) < out->stopAfter ? 1 : 0;
    };
    EXPECT_EQ(db->EnumRouteItems(materials, 1, 1, route, 1, types, 3, collectItems, &items), 0);
    // The types come back in the order they were asked for, not by number: 65825 stands before
    // 16771.
    EXPECT_EQ(items.types, (std::vector<unsigned>{65825, 16771, 2162689}));
    items = {{}, 1};
    EXPECT_EQ(db->EnumRouteItems(materials, 1, 1, route, 1, types, 3, collectItems, &items), 0);
    EXPECT_EQ(items.types.size(), 1u); // the callback's 0 stops
    del(db);
}

using ConvertFn = tzbDatabase::eCode (*)(const resbuf_16* const*, int, vxmodule::ByteBlock&);

// The bytes with every NUL shown as '~'.
std::string shown(const vxmodule::ByteBlock& b) {
    // Built with an explicit length, because the block is full of NULs and a C string would end at
    // the first one.
    std::string out(reinterpret_cast<const char*>(b.data), b.count);
    for (char& c : out)
        if (c == '\0')
            c = '~';
    return out;
}

// The manager's byte block: each list's nodes as code=value, values by the
// code's type, the lists one after another; no lists, no bytes.
TEST_F(VarnadbLibrary, EntityListsEncodedForTheManager) {
    auto convert = reinterpret_cast<ConvertFn>(plat::moduleSymbol(lib, convertRbArraySymbol));
    ASSERT_NE(convert, nullptr);
    const double centre[3] = {-5, 2, 0};
    // Code and value pairs closed by LIST_END, chosen to cover texts, a point, a real and whole
    // numbers.
    resbuf_16* circle = buildList(0, "CIRCLE", 8, "Z-kanal", 10, centre, 40, 1.5, 62, 3, LIST_END);
    resbuf_16* text =
        buildList(0, "TEXT", 1, "P\xF8\xEDzem\xED", 50, 0.25, 1071, 70000, 1000, "TZB", LIST_END);
    ASSERT_NE(circle, nullptr);
    ASSERT_NE(text, nullptr);
    const resbuf_16* lists[] = {circle, text};
    vxmodule::ByteBlock bytes;
    EXPECT_EQ(convert(lists, 2, bytes), 0);
    // The first "~" of a closing pair ends the last node and the second ends the list. The header
    // appears once, before both lists.
    EXPECT_EQ(shown(bytes), "VXRB1~0=CIRCLE~8=Z-kanal~10=-5,2,0~40=1.5~62=3~~"
                            "0=TEXT~1=P\xF8\xEDzem\xED~50=0.25~1071=70000~1000=TZB~~");
    EXPECT_EQ(bytes.capacity >= bytes.count, true);
    // The library grows the block with realloc, so it is released with free and not with delete.
    std::free(bytes.data);
    vxmodule::ByteBlock none;
    // With a count of 0 the call returns before the header is built, so nothing is allocated and
    // there is nothing to free.
    EXPECT_EQ(convert(lists, 0, none), 0);
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(none.data, nullptr);
    // Encoding just reads the lists; they still belong to the test.
    freeResbufList(circle);
    freeResbufList(text);
}

} // namespace
