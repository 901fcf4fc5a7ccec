/*
 * Exercises the input database from file to lookup. Most tests write a small DXF into the work
 * folder of a temporary root, load it with loadDxfIn and check what the cursors, layer lookups and
 * block name functions return; others build the input record by record or test the name and text
 * style helpers alone. A fixture installs CAD services that answer from the globals below, so a
 * test steers the CAD by setting a variable. The fixture's destructor releases the module's global
 * state again.
 */
#include "dxf/input_db.h"

#include "dxf/cad_services.h"
#include "dxf/dxf_testing.h"
#include "dxf/layer_keys.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/resource/resource_module.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

using dxftest::Pairs;

namespace {
namespace inputDbTest {

// The fake services read and change these. The fixture resets celtScale and messages only, so a
// test that changes linkOpen or release has to set them back itself.
double celtScale = 1.0;
int messages = 0;
std::string styleReply;
bool linkOpen = true;
int release = 2010;

int getVar(const char* name, resbuf_16* value) {
    // Answers for CELTSCALE alone, and only when the caller has marked the node as a real;
    // anything else is reported as an error.
    if (std::string(name) == "CELTSCALE" && value->code == typeReal) {
        value->value.real = celtScale;
        return resultOk;
    }
    return resultError;
}

// Must exist before a test writes or loads files, since it creates the work folder and installs
// the services.
struct Fixture {
    vxtest::TempRuntimeRoot root;
    Fixture() {
        EXPECT_TRUE(plat::fs::createDirectories("C:\\Work"));
        DxfCadServices host;
        host.workFolder = [] { return std::string("C:\\Work"); };
        host.getVar = getVar;
        // Counts the message with number 130 and ignores others.
        host.messageBox = [](unsigned id) { messages += id == 130; };
        host.release = [] { return release; };
        host.requestTextStyles = [](int& result, std::string& data) {
            result = resultOk;
            data = styleReply;
            // False plays a closed link, although result and data were filled in.
            return linkOpen;
        };
        setCadServices(host);
        celtScale = 1.0;
        messages = 0;
    }
    ~Fixture() {
        // The input database, the style lists, the services and the layer maps are globals that
        // outlive a test, so what one test leaves would be seen by the next.
        releaseDxfIn();
        freeTextStyleLists();
        setCadServices({});
        releaseLayerMaps();
    }
    static void write(const char* name, const Pairs& pairs) {
        // The stream is a temporary, so the file is closed and complete at the end of the
        // statement.
        std::ofstream(plat::fs::resolve(std::string("C:\\Work\\") + name)) << dxftest::dxfFrom(pairs);
    }
};

// A drawing with layers "0", "Wall" and the locked "Lock", and the given entities.
Pairs drawing(const Pairs& entities) {
    // Value 4 in group 70 is what locks "Lock". There is no LTYPE table, and the layers have the
    // handles 10, 11 and 12; tests below rely on both.
    Pairs p = {{0, "SECTION"},    {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1018"},     {9, "$DIMSTYLE"},
               {2, "ISO-25"},     {0, "ENDSEC"}, {0, "SECTION"},  {2, "TABLES"},     {0, "TABLE"},
               {2, "LAYER"},      {5, "2"},      {70, "3"},       {0, "LAYER"},      {5, "10"},
               {2, "0"},          {70, "0"},     {62, "7"},       {6, "Continuous"}, {0, "LAYER"},
               {5, "11"},         {2, "Wall"},   {70, "0"},       {62, "1"},         {6, "Continuous"},
               {0, "LAYER"},      {5, "12"},     {2, "Lock"},     {70, "4"},         {62, "2"},
               {6, "Continuous"}, {0, "ENDTAB"}, {0, "ENDSEC"},   {0, "SECTION"},    {2, "ENTITIES"}};
    p.insert(p.end(), entities.begin(), entities.end());
    p.insert(p.end(), {{0, "ENDSEC"}, {0, "EOF"}});
    return p;
}

// A line from 0,0,0 to 1,1,0. Tests tell the lines apart by handle and layer only. There is no
// group 48, so a linetype scale found later was added by the load.
Pairs line(const char* handle, const char* layer) {
    return {{0, "LINE"}, {5, handle}, {100, "AcDbEntity"}, {8, layer}, {100, "AcDbLine"}, {10, "0"},
            {20, "0"},   {30, "0"},   {11, "1"},           {21, "1"},  {31, "0"}};
}

Pairs concat(std::initializer_list<Pairs> parts) {
    Pairs out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The text belongs to the record and is valid as long as the record is.
const char* handleOf(const resbuf_16* r) {
    return groupText(r, 5);
}

TEST(InputDb, LoadAppendsPointFileFirstAndScalesLinetypes) {
    Fixture f;
    EXPECT_EQ(loadDxfIn(nullptr), -1); // no file, no database
    Fixture::write(pointFileName, drawing(line("A1", "Wall")));
    Fixture::write(dxfInFileName, drawing(concat({line("B1", "Wall"), line("B2", "0")})));
    celtScale = 2.0;
    // The first load leaves one entity; the second adds two behind it, which gives the 3 below.
    EXPECT_EQ(loadDxfIn(pointFileName), 1);
    EXPECT_EQ(loadDxfIn(nullptr, {.append = true}), 3);
    const resbuf_16* first = alt_entnext(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->code, -1); // the entity-name node in front
    EXPECT_STREQ(handleOf(first), "A1");
    EXPECT_STREQ(handleOf(alt_entnext(0)), "B1");
    // Linetype scale 1 of the CAD is held divided by CELTSCALE.
    const resbuf_16* scale = findGroup(first, 48);
    ASSERT_NE(scale, nullptr);
    // A1 came in with the first load and was carried over by the second. A value of 0.5 and not
    // 0.25 shows that it was scaled once.
    EXPECT_DOUBLE_EQ(scale->value.real, 0.5);

    // A file that cannot be read keeps the appended-to database, else leaves none.
    EXPECT_EQ(loadDxfIn("NONE.DXF", {.append = true}), 3);
    EXPECT_EQ(loadDxfIn("NONE.DXF"), -1);
    EXPECT_EQ(alt_entnext(1), nullptr);
}

TEST(InputDb, DroppingLockedObjectsTellsOnceUnlessQuiet) {
    Fixture f;
    Fixture::write(dxfInFileName, drawing(concat({line("B1", "Lock"), line("B2", "Lock")})));
    // Both lines are on the locked layer, so the section exists but is empty: 0, not -1.
    EXPECT_EQ(loadDxfIn(nullptr, {.dropLocked = true}), 0);
    EXPECT_EQ(messages, 1);
    // The same file again; the counter staying at 1 shows that quiet held the message back.
    EXPECT_EQ(loadDxfIn(nullptr, {.dropLocked = true, .quiet = true}), 0);
    EXPECT_EQ(messages, 1);
    Fixture::write(dxfInFileName, drawing(concat({line("B1", "Lock"), line("B2", "Wall")})));
    // One entity is left over, and that is enough for no message to appear.
    EXPECT_EQ(loadDxfIn(nullptr, {.dropLocked = true}), 1);
    EXPECT_EQ(messages, 1);
}

TEST(InputDb, CursorsWalkAndRestart) {
    Fixture f;
    Fixture::write(dxfInFileName, drawing(concat({line("1A", "0"), line("1B", "0"), line("1C", "0")})));
    ASSERT_EQ(loadDxfIn(nullptr), 3);
    EXPECT_STREQ(handleOf(alt_entnext(1)), "1A");
    EXPECT_STREQ(handleOf(alt_entnext(0)), "1B");
    EXPECT_STREQ(handleOf(alt_entnext(0)), "1C");
    // The end is reported once, and the next call starts over.
    EXPECT_EQ(alt_entnext(0), nullptr);
    EXPECT_STREQ(handleOf(alt_entnext(0)), "1A"); // a new pass after the null
    alt_entnext(0);
    alt_entnext(0); // the cursor stands at 3
    // The new file has fewer records than the old position, so a cursor that survived the load
    // would not return 2A here.
    Fixture::write(dxfInFileName, drawing(line("2A", "0")));
    ASSERT_EQ(loadDxfIn(nullptr), 1);
    EXPECT_STREQ(handleOf(alt_entnext(0)), "2A");

    // The wide record is a copy, so the test frees it, while the narrow ones above belong to the
    // database.
    resbuf_16* wide = alt_entnextW(1);
    ASSERT_NE(wide, nullptr);
    freeResbufList(wide);
    EXPECT_EQ(GetDxfInEntityCount(), 1);
    resbuf_16* last = lastDxfInEntity();
    EXPECT_STREQ(handleOf(last), "2A");
    freeResbufList(last);
}

TEST(InputDb, LayerLookupsUseKeys) {
    Fixture f;
    Fixture::write(dxfInFileName, drawing(line("1A", "Wall")));
    // The layers keep their real names in the database, which lets the lookups below show the
    // translation between "W" and "Wall".
    ASSERT_EQ(loadDxfIn(nullptr, {.skipLayerKeys = true}), 1);
    // The loader reloads the tables; the key is set after it.
    ASSERT_TRUE(SetLayerKey("W", "Wall", "Continuous", "", 1, 0, -3, 1, 0, 0));
    // The record found is that of "Wall", but its group 2 reads "W", the name that was asked for.
    const resbuf_16* wall = alt_layerfind("W");
    ASSERT_NE(wall, nullptr);
    EXPECT_STREQ(groupText(wall, 2), "W");
    EXPECT_EQ(alt_layerfind("Nothing"), nullptr);
    EXPECT_STREQ(groupText(alt_layerfind("Wall"), 2), "Wall");

    std::vector<std::string> names;
    // Each step frees the record of the step before, so the names are copied into strings. "Wall"
    // is listed by its key; the two layers without one keep their names.
    for (const resbuf_16* r = alt_layernext(1); r; r = alt_layernext(0))
        names.emplace_back(groupText(r, 2));
    EXPECT_EQ(names, (std::vector<std::string>{"0", "W", "Lock"}));

    // Both names are given in lower case while the file has "LAYER" and "Lock", so the match must
    // ignore case.
    const resbuf_16* layerRecord = FindTableRecord("layer", "lock");
    ASSERT_NE(layerRecord, nullptr);
    EXPECT_STREQ(handleOf(layerRecord), "12");
    EXPECT_EQ(FindTableRecord("LTYPE", "lock"), nullptr);
}

TEST(InputDb, InsertBlockNamesAndDynamicBlocks) {
    Fixture f;
    // *U7 carries the tag with handle 21, which is the record "Door dynamic"; *U8 has no such tag.
    // The two inserts, 30 and 31, use one of these blocks each.
    Pairs tables = {{0, "SECTION"},
                    {2, "TABLES"},
                    {0, "TABLE"},
                    {2, "BLOCK_RECORD"},
                    {5, "1"},
                    {0, "BLOCK_RECORD"},
                    {5, "20"},
                    {2, "*U7"},
                    {1001, "AcDbBlockRepBTag"},
                    {1070, "1"},
                    {1005, "21"},
                    {0, "BLOCK_RECORD"},
                    {5, "21"},
                    {2, "Door dynamic"},
                    {0, "BLOCK_RECORD"},
                    {5, "22"},
                    {2, "*U8"},
                    {0, "ENDTAB"},
                    {0, "ENDSEC"},
                    {0, "SECTION"},
                    {2, "ENTITIES"},
                    {0, "INSERT"},
                    {5, "30"},
                    {8, "0"},
                    {2, "*U7"},
                    {0, "INSERT"},
                    {5, "31"},
                    {8, "0"},
                    {2, "*U8"},
                    {0, "ENDSEC"},
                    {0, "EOF"}};
    Fixture::write(dxfInFileName, tables);
    ASSERT_EQ(loadDxfIn(nullptr, {.skipLayerKeys = true}), 2);
    char name[64];
    // The way goes from insert 30 to *U7, from its tag to handle 21, and from there to the name
    // "Door dynamic".
    EXPECT_TRUE(GetInsertBlockName("30", name, sizeof name, 1));
    EXPECT_STREQ(name, "Door dynamic");
    EXPECT_TRUE(GetInsertBlockName("30", name, sizeof name, 0));
    EXPECT_STREQ(name, "*U7");
    // Without a tag the insert's own block name is the answer, and the call still succeeds.
    EXPECT_TRUE(GetInsertBlockName("31", name, sizeof name, 1));
    EXPECT_STREQ(name, "*U8");
    // Four bytes hold three characters and the terminator.
    EXPECT_TRUE(GetInsertBlockName("30", name, 4, 1));
    EXPECT_STREQ(name, "Doo");
    name[0] = 'x';
    EXPECT_TRUE(GetInsertBlockName("30", name, 0, 1)); // size 0 writes nothing
    EXPECT_EQ(name[0], 'x');
    // No entity has this handle, and that is a failure, unlike an unresolved dynamic block.
    EXPECT_FALSE(GetInsertBlockName("99", name, sizeof name, 1));
    char16_t wide[8];
    // Eight wide characters leave room for seven and the terminator.
    EXPECT_TRUE(GetInsertBlockNameW(u"30", wide, 8, 1));
    EXPECT_EQ(std::u16string(wide), u"Door dy");
}

TEST(InputDb, ModuleBuiltInputGetsNamesAndHandseed) {
    Fixture f;
    // ResetDxfIn reads its template from a resource, so the module must be current before that
    // call. The previous one is put back at the end of the test.
    plat::ResourceHandle module = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    plat::ResourceHandle previous = plat::setCurrentResourceModule(module);
    resbuf_16 value;
    // Without a database the call fails but still clears the node, which the code of 0 below
    // shows.
    EXPECT_FALSE(getDxfInDimVar("x", &value));
    EXPECT_EQ(value.code, 0);
    EXPECT_EQ(EntMakeDxfIn(nullptr), resultError); // no input database yet
    ASSERT_EQ(ResetDxfIn(), resultOk);
    for (int i = 0; i < 3; ++i) {
        // The three lines run from the origin to 1,1, 1,2 and 1,3. The temporary arrays live until
        // the end of this statement, long enough for buildList to read them.
        resbuf_16* l = buildList(0, "LINE", 8, "0", 10, std::array<double, 3>{0, 0, 0}.data(), 11,
                                 std::array<double, 3>{1, i + 1.0, 0}.data(), LIST_END);
        EXPECT_EQ(EntMakeDxfIn(l), resultOk);
        // Freed right after the call, so the records checked below must not depend on the list.
        freeResbufList(l);
    }
    // The closing call with null gives the records their entity names and prepares the database
    // for writing.
    EXPECT_EQ(EntMakeDxfIn(nullptr), resultOk);
    uint64_t largest = 0;
    int count = 0;
    for (const resbuf_16* r = alt_entnext(1); r; r = alt_entnext(0), ++count) {
        EXPECT_EQ(r->code, -1);
        // The lists had no handles, so those read here were assigned on the way in. The largest is
        // kept for the comparison with $HANDSEED.
        largest = std::max<uint64_t>(largest, hexToUInt(handleOf(r)));
    }
    EXPECT_EQ(count, 3);
    const resbuf_16* seed = dxfInDb->section("HEADER", false)->getHeaderVar("$HANDSEED");
    ASSERT_NE(seed, nullptr);
    // The seed is the next free handle, so it has to lie above the ones in use.
    EXPECT_GT(hexToUInt(seed->value.text), largest);
    // A database exists now, so this call empties ENTITIES and keeps the rest.
    EXPECT_EQ(ResetDxfIn(), resultOk);
    EXPECT_EQ(alt_entnext(1), nullptr);
    releaseDxfIn();
    plat::setCurrentResourceModule(previous);
}

TEST(InputDb, DimStyleIsCopiedNotShared) {
    Fixture f;
    Fixture::write(dxfInFileName, drawing(line("1A", "0")));
    ASSERT_EQ(loadDxfIn(nullptr, {.skipLayerKeys = true}), 1);
    resbuf_16 value;
    ASSERT_TRUE(getDxfInDimVar("ignored", &value));
    // The drawing above stores $DIMSTYLE under group code 2, and the copy keeps that code.
    EXPECT_EQ(value.code, 2);
    EXPECT_STREQ(value.value.text, "ISO-25");
    EXPECT_EQ(value.next, nullptr);
    // Equal text at another address proves the copy, which the test may then free without harming
    // the database.
    EXPECT_NE(value.value.text, dxfInDb->section("HEADER", false)->getHeaderVar("$DIMSTYLE")->value.text);
    std::free(value.value.text);
}

TEST(InputDb, SanitizedNames) {
    // A maximum of 4 leaves three characters and one of 3 leaves two, with or without replacing.
    // The leading asterisk of "*U12.a" stays, and a maximum of 0 gives an empty text.
    struct Case {
        const char* text;
        bool replace;
        int maximum;
        const char* expected;
    } cases[] = {
        {"*U12.a", true, -1, "*U12_a"},  {"a b~c", true, 100, "a_b_c"}, {"abcdef", true, 4, "abc"},
        {"abcdef", false, -1, "abcdef"}, {"abcdef", false, 3, "ab"},    {"", true, 0, ""},
    };
    for (const Case& c : cases) {
        char* out = sanitizeDxfName(c.text, c.replace, c.maximum);
        EXPECT_STREQ(out, c.expected) << c.text;
        // The result comes from array new, so it needs delete[] and not free.
        delete[] out;
    }
    EXPECT_TRUE(containsAnyOf("a-b", " -"));
    EXPECT_FALSE(containsAnyOf("ab", " -"));
}

TEST(InputDb, TextStylesAndSuperscripts) {
    Fixture f;
    // Eight lines make two whole styles and two left-over lines. The empty third line is the
    // missing big font of "Standard" and holds its place.
    styleReply = "Standard\narial.ttf\n\nIso\nisocp.shx\ncad13.shx\nOld\nsimplex.shx\n";
    int count = -1;
    const char* const* names = GetTextStyles(&count);
    EXPECT_EQ(count, 2); // the seventh line is not a whole style
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "Standard");
    EXPECT_STREQ(names[1], "Iso");
    EXPECT_EQ(names[2], nullptr);
    // "standard" is found regardless of case, and its .ttf font gives Unicode. "Iso" has isocp.shx
    // with cad13.shx: the big font code up to 2006, Unicode after that. An unknown style gets the
    // plain digit, and a which of 2 an empty text.
    struct Case {
        int release;
        const char* style;
        int which;
        const char* expected;
    } cases[] = {
        {2010, "standard", 0, "\\U+00B2"}, {2006, "Iso", 0, "|[2|]"}, {2010, "Iso", 1, "\\U+00B3"},
        {2004, "Iso", 0, "|[2|]"},         {2010, "none", 0, "2"},    {2010, "Iso", 2, ""},
    };
    for (const Case& c : cases) {
        release = c.release;
        EXPECT_STREQ(GetSuperscriptCode(c.style, c.which), c.expected) << c.style << c.release;
    }
    // A closed link changes nothing.
    linkOpen = false;
    count = 5;
    // The same array comes back and count keeps its 5, so the lists of the last good answer are
    // still valid.
    EXPECT_EQ(GetTextStyles(&count), names);
    EXPECT_EQ(count, 5);
    linkOpen = true;
    // Here the empty third line completes the style, so "Old" counts this time.
    styleReply = "Old\nsimplex.shx\n\n";
    names = GetTextStyles(&count);
    EXPECT_EQ(count, 1);
    release = 2004;
    // Before release 2005, and without cad13.shx, the plain digit is the answer.
    EXPECT_STREQ(GetSuperscriptCode("Old", 0), "2");
    release = 2010;
}

TEST(InputDb, BinaryFileOfAnotherWriterLoads) {
    Fixture f;
    const std::string path = plat::fs::resolve("C:\\Work\\DXFIN.DXF").string();
    // ezdxf writes a binary DXF with a locked layer, a line on it, and a circle and an insert.
    const std::string script = "import ezdxf,sys\n"
                               "d=ezdxf.new('R2010')\n"
                               "d.layers.add('Zamceno').lock()\n"
                               "d.layers.add('Kruhy')\n"
                               "b=d.blocks.new('Znacka'); b.add_line((0,0),(1,1))\n"
                               "m=d.modelspace()\n"
                               "m.add_line((0,0),(5,5),dxfattribs={'layer':'Zamceno'})\n"
                               "m.add_circle((1,2),3,dxfattribs={'layer':'Kruhy'})\n"
                               "m.add_blockref('Znacka',(4,4),dxfattribs={'layer':'Kruhy'})\n"
                               "d.saveas(sys.argv[1], fmt='bin')\n";
    const std::string scriptPath = (f.root.path() / "write.py").string();
    // The temporary stream closes the file here, before the script is started.
    std::ofstream(scriptPath) << script;
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + scriptPath + "' '" + path + "'").c_str()), 0);
    // Three entities are written and one of them lies on the locked layer, which leaves the circle
    // and the insert.
    ASSERT_EQ(loadDxfIn(nullptr, {.skipLayerKeys = true, .dropLocked = true, .quiet = true}),
              2); // the line on the locked layer is dropped
    std::vector<std::string> seen;
    for (const resbuf_16* r = alt_entnext(1); r; r = alt_entnext(0))
        seen.push_back(std::string(recordType(r)) + " " + groupText(r, 8));
    EXPECT_EQ(seen, (std::vector<std::string>{"CIRCLE Kruhy", "INSERT Kruhy"}));
    char name[32];
    ASSERT_TRUE(
        GetInsertBlockName(handleOf(dxfInDb->section("ENTITIES", false)->recordAt(1)), name, sizeof name, 1));
    EXPECT_STREQ(name, "Znacka");
    char handle[17];
    // The block was written as "Znacka", so this lookup has to ignore case.
    EXPECT_TRUE(FindBlockHandle("ZNACKA", handle));
    // The section holds other records besides the block headers, so only those of type BLOCK are
    // counted.
    int blockRecords = 0;
    for (const resbuf_16* r = alt_blknext(1); r; r = alt_blknext(0))
        blockRecords += equalsNoCase(recordType(r), "BLOCK");
    EXPECT_GE(blockRecords, 3); // the model and paper space blocks and ours
    EXPECT_NE(alt_layerfind("Kruhy"), nullptr);
}

} // namespace inputDbTest
} // namespace
