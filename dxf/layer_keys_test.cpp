/*
 * Tests the translation between layer keys and layers at three levels: single records and tables
 * in a dxfDBase, the global key tables with their host callbacks, and the block that stores keys
 * inside a drawing. The database tests build records by hand, run one pass and compare the groups
 * that result. The others work on process-wide state such as the layer maps, linetypeLibrary and
 * the exchange databases, so they clear it through FreshKeys or by hand. Host services are
 * replaced by small functions that record commands or give fixed answers. One test also runs
 * Python with ezdxf, to have a written drawing read by another DXF implementation.
 */
#include "dxf/layer_keys.h"

#include "dxf/cad_services.h"
#include "dxf/dxf_io.h"
#include "dxf/dxf_testing.h"
#include "dxf/exchange_databases.h"
#include "dxf/layer_keys_db.h"
#include "dxf/search_paths.h"
#include "dxf/stored_settings.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/resource/resource_module.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace dxftest;

namespace {
namespace layerKeysTest {

// Fills name, colour and linetype and leaves the other fields at their layerInfo defaults.
layerInfo info(const char* name, int colour = 7, const char* ltype = "Continuous") {
    layerInfo r;
    r.name = name;
    r.colour = colour;
    r.linetype = ltype;
    return r;
}

// The groups of a record as "code=value" words (handles left out).
std::string groupsOf(const resbuf_16* r) {
    std::string s;
    for (; r; r = r->next) {
        if (r->code == 5)
            continue;
        s += std::to_string(r->code) + "=";
        if (dxfGroupKind(r->code) == kindText)
            s += r->value.text ? r->value.text : "(null)";
        else if (dxfGroupKind(r->code) == kindPoint)
            s += "pt";
        else if (dxfGroupKind(r->code) == kindReal)
            s += std::to_string(r->value.real);
        else
            s += std::to_string(r->value.i32);
        s += " ";
    }
    return s;
}

// Gives null when the section or the record is absent, which lets tests check for absence as well
// as presence. The record still belongs to the db.
resbuf_16* tableRecord(dxfDBase& db, const char* table, const char* name) {
    sectionDxf* t = db.section("TABLES", false);
    int64_t i = t ? t->findTableRecord(t->findTable(table, false), name) : -1;
    return i >= 0 ? t->recordAt(i) : nullptr;
}

// A missing group gives -999, which none of the tests expects, so it shows up as a failed
// comparison and not as a zero.
int groupInt(const resbuf_16* r, int code) {
    const resbuf_16* g = findGroup(r, code);
    return g ? g->value.i32 : -999;
}

// The template drawing of the build's resource module (binary, with handles).
struct Templates {
    // Declared ahead of previous because members are initialised in order of declaration, and
    // setting the current module needs the loaded one.
    plat::ResourceHandle module = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    plat::ResourceHandle previous = plat::setCurrentResourceModule(module);
    // Puts the former module back even when an ASSERT leaves the test early.
    ~Templates() { plat::setCurrentResourceModule(previous); }
    static bool read(dxfDBase* db) { return readDxf(db, dxfResourceSource(templateDxfId(2010))) == 0; }
};

// Layer-key state back to the start of the run.
struct FreshKeys {
    FreshKeys() { reset(); }
    ~FreshKeys() { reset(); }
    static void reset() {
        releaseLayerMaps();
        extraLayerMapFile.clear();
        layerKeysEnabled = 1;
        // Empty services take out callbacks that a test has installed.
        setCadServices({});
    }
};

// GAS_LINE mixes dashes with a text: the lengths .5, -.25 and -.25 are three elements, and "GAS"
// in style STANDARD2 hangs between them. DASHED has just the two lengths .5 and -.25.
const char* gasLin = "*GAS_LINE,Gas line ----GAS----\n"
                     "A,.5,-.25,[\"GAS\",STANDARD2,S=.1,R=0.0,X=-0.1,Y=-.05],-.25\n"
                     "*DASHED,Dashed __ __\nA,.5,-.25\n";

// The script goes to the shell in single quotes, so it must not contain any itself, and the path
// goes in bare, so it must have no spaces. Error output is merged into the result, which puts a
// Python traceback into the failure message. If the process cannot be started, the result is
// empty.
std::string python(const std::string& script, const std::string& path) {
    std::string out;
    std::string command = "/usr/bin/python3 -c '" + script + "' " + path + " 2>&1";
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

TEST(LayerKeysDb, OutputPassReplacesKeysAndDefinesWhatTheDrawingNeeds) {
    vxtest::TempRuntimeRoot root;
    FreshKeys fresh;
    Templates templates;
    ASSERT_NE(templates.module, nullptr);
    // Set before the pass, which asks the library for the styles and elements of each linetype it
    // has to add.
    linetypeLibrary = std::make_unique<linFile>();
    ASSERT_TRUE(linetypeLibrary->parse(gasLin));

    layerMap map;
    map.set("W1", info("Stena", 1, "GAS_LINE"));
    map.set("W2", info("Okna", 5, "DASHED"));

    dxfDBase db, defs;
    ASSERT_TRUE(Templates::read(&db));
    // Copied before the entities are added, so both databases start with the same template tables
    // and differ afterwards by what the pass adds.
    defs.copyFrom(&db);
    sectionDxf* e = db.section("ENTITIES", true);
    const double p[3] = {0, 0, 0}, q[3] = {10, 0, 0};
    // The key is written in lower case: the lookup must ignore case, while the mark must keep "w1"
    // as it stood in the entity.
    e->append(e->buildList(0, "LINE", 100, "AcDbEntity", 8, "w1", 100, "AcDbLine", 10, p, 11, q, LIST_END));
    // "Plain" is no key, so the mark W9 it carries has to disappear.
    e->append(e->buildList(0, "LINE", 100, "AcDbEntity", 8, "Plain", 100, "AcDbLine", 10, p, 11, q, 1001,
                           "VX_KEY", 1000, "W9", LIST_END));
    // An existing mark is reused: its key OLD becomes W2, and no second pair may appear.
    e->append(e->buildList(0, "LINE", 100, "AcDbEntity", 8, "W2", 100, "AcDbLine", 10, p, 11, q, 1001,
                           "vx_key", 1000, "OLD", LIST_END));
    e->append(e->buildList(0, "POLYLINE", 8, "W1", 66, 1, 10, p, LIST_END));
    e->append(e->buildList(0, "VERTEX", 8, "W1", 10, p, LIST_END));
    e->append(e->buildList(0, "SEQEND", 8, "W1", LIST_END));

    int added = 0;
    applyLayerMap(&db, &map, &defs, &added);
    EXPECT_EQ(groupsOf(e->recordAt(0)),
              "0=LINE 100=AcDbEntity 8=Stena 100=AcDbLine 10=pt 11=pt 1001=VX_KEY 1000=w1 ");
    EXPECT_EQ(groupsOf(e->recordAt(1)), "0=LINE 100=AcDbEntity 8=Plain 100=AcDbLine 10=pt 11=pt ");
    EXPECT_EQ(groupsOf(e->recordAt(2)),
              "0=LINE 100=AcDbEntity 8=Okna 100=AcDbLine 10=pt 11=pt 1001=vx_key 1000=W2 ");
    EXPECT_EQ(groupsOf(e->recordAt(4)), "0=VERTEX 8=Stena 10=pt "); // a vertex gets no mark

    // Definitions: the key layers with their colour and linetype, the complex
    // linetype in full with its text style; the exchange db the plain forms.
    resbuf_16* stena = tableRecord(defs, "LAYER", "Stena");
    ASSERT_NE(stena, nullptr);
    // Colour 1 and GAS_LINE come from the map entry W1, which shows that the definitions get the
    // real properties.
    EXPECT_EQ(groupInt(stena, 62), 1);
    EXPECT_STREQ(groupText(stena, 6), "GAS_LINE");
    EXPECT_NE(tableRecord(defs, "STYLE", "STANDARD2"), nullptr);
    resbuf_16* gas = tableRecord(defs, "LTYPE", "GAS_LINE");
    ASSERT_NE(gas, nullptr);
    // Three elements, one for each of the lengths .5, -.25 and -.25; the text is not counted as
    // one of its own.
    EXPECT_EQ(groupInt(gas, 73), 3);
    EXPECT_STREQ(groupText(gas, 9), "GAS");
    // Group 340 points to the text style by handle, so it must equal the handle of the style made
    // in the same database.
    EXPECT_STREQ(groupText(gas, 340), groupText(tableRecord(defs, "STYLE", "STANDARD2"), 5));
    resbuf_16* plainGas = tableRecord(db, "LTYPE", "GAS_LINE");
    ASSERT_NE(plainGas, nullptr);
    // The db's own copy has the name but no elements.
    EXPECT_EQ(groupInt(plainGas, 73), 0);
    resbuf_16* okna = tableRecord(db, "LAYER", "Okna");
    ASSERT_NE(okna, nullptr);
    // The map gives Okna colour 5 and DASHED; the db holds just the defaults 7 and Continuous.
    EXPECT_EQ(groupInt(okna, 62), 7);
    EXPECT_STREQ(groupText(okna, 6), "Continuous");
    EXPECT_NE(tableRecord(db, "LAYER", "Plain"), nullptr);
    // A layer that is no key is not passed on to the definitions.
    EXPECT_EQ(tableRecord(defs, "LAYER", "Plain"), nullptr);
    // The records added to db, including the one for Plain, are not in this count.
    EXPECT_EQ(added, 4); // two LAYER and two LTYPE records

    // The definitions drawing opens in ezdxf without audit errors, with the full linetype.
    const std::string path = (root.path() / "defs.dxf").string();
    // Has to run before writeDxf.
    defs.prepareForWrite();
    ASSERT_EQ(defs.writeDxf(path.c_str()), 0);
    // The tag count tells the full linetype from the plain one, which is built from three groups
    // only. The LAYER line shows that colour and linetype survive the file.
    std::string report = python(
        "import sys, ezdxf\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "a = doc.audit()\n"
        "print(\"AUDIT\", len(a.errors), len(a.fixes))\n"
        "lt = doc.linetypes.get(\"GAS_LINE\")\n"
        "print(\"GAS\", lt.dxf.description, len(lt.pattern_tags.tags) > 8)\n"
        "print(\"LAYER\", doc.layers.get(\"Stena\").dxf.color, doc.layers.get(\"Stena\").dxf.linetype)\n",
        path);
    EXPECT_NE(report.find("AUDIT 0 0"), std::string::npos) << report;
    EXPECT_NE(report.find("GAS Gas line ----GAS---- True"), std::string::npos) << report;
    EXPECT_NE(report.find("LAYER 1 GAS_LINE"), std::string::npos) << report;

    // Disabled layer keys leave a db as it is.
    layerKeysEnabled = 0;
    dxfDBase untouched;
    sectionDxf* u = untouched.section("ENTITIES", true);
    u->append(u->buildList(0, "LINE", 8, "W1", LIST_END));
    applyLayerMap(&untouched, &map, nullptr, nullptr);
    EXPECT_STREQ(groupText(u->recordAt(0), 8), "W1");
}

// The pass gets its map as an argument and does not look at the global tables, so no FreshKeys is
// needed. W1 and W1B share the layer Stena, which makes the reverse lookup ambiguous and gives the
// mark something to decide.
TEST(LayerKeysDb, InputPassTurnsLayersBackIntoKeys) {
    layerMap map;
    map.set("W1", info("Stena"));
    map.set("W1B", info("Stena"));
    map.set("P", info("Potrubi"));
    dxfDBase db;
    sectionDxf* e = db.section("ENTITIES", true);
    e->append(e->buildList(0, "LINE", 8, "Stena", 1001, "VX_KEY", 1000, "W1B", LIST_END)); // the mark's key
    e->append(e->buildList(0, "LINE", 8, "Stena", LIST_END));                              // reverse lookup
    e->append(
        e->buildList(0, "LINE", 8, "Other", 1001, "VX_KEY", 1000, "W1", LIST_END)); // the mark does not fit
    // The polyline's layer resolves to P, and that key is kept for the vertex behind it.
    e->append(e->buildList(0, "POLYLINE", 8, "Potrubi", LIST_END));
    // Stena has a key of its own, yet the vertex must end up with P.
    e->append(e->buildList(0, "VERTEX", 8, "Stena", LIST_END)); // the polyline's key
    e->append(e->buildList(0, "SEQEND", 8, "Potrubi", LIST_END));
    dxfInLayersToKeys(&db, &map);
    // "Other" stays: its mark W1 leads to Stena, not to Other, and no key maps to Other.
    const char* want[] = {"W1B", "W1", "Other", "P", "P", "P"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(groupText(e->recordAt(i), 8), want[i]) << i;
    // SEQEND finds P by its own lookup and then clears the key saved by the polyline.
    EXPECT_EQ(db.currentPolylineLayer, nullptr);
}

TEST(LayerKeysDb, LockedLayersDropTheirEntitiesWithAttributesAndVertices) {
    dxfDBase db;
    // Nine entity records, of which two stay. The ATTRIB is on the open layer but goes with its
    // INSERT, and the annotative mark sits on the last LINE, which is on the locked layer.
    ASSERT_EQ(readText(db, dxfFrom({{0, "SECTION"},    {2, "TABLES"}, {0, "TABLE"},
                                    {2, "LAYER"},      {70, "2"},     {0, "LAYER"},
                                    {2, "Locked"},     {70, "4"},     {62, "7"},
                                    {6, "Continuous"}, {0, "LAYER"},  {2, "Open"},
                                    {70, "0"},         {62, "7"},     {6, "Continuous"},
                                    {0, "ENDTAB"},     {0, "ENDSEC"}, {0, "SECTION"},
                                    {2, "ENTITIES"},   {0, "INSERT"}, {8, "Locked"},
                                    {66, "1"},         {2, "B"},      {0, "ATTRIB"},
                                    {8, "Open"},       {1, "a"},      {0, "SEQEND"},
                                    {8, "Locked"},     {0, "LINE"},   {8, "Open"},
                                    {0, "POLYLINE"},   {8, "Locked"}, {66, "1"},
                                    {0, "VERTEX"},     {8, "Locked"}, {0, "SEQEND"},
                                    {8, "Locked"},     {0, "LINE"},   {8, "locked"},
                                    {0, "LINE"},       {8, "Locked"}, {1001, "AcadAnnotative"},
                                    {0, "ENDSEC"},     {0, "EOF"}})),
              0);
    sectionDxf* e = db.section("ENTITIES", false);
    EXPECT_TRUE(isAnnotative(e));
    // INSERT, ATTRIB and SEQEND make three, POLYLINE, VERTEX and SEQEND three more, and the last
    // LINE is the seventh.
    EXPECT_EQ(dropLockedLayerEntities(&db), 7);
    ASSERT_EQ(e->count(), 2);
    EXPECT_STREQ(groupText(e->recordAt(0), 8), "Open");
    EXPECT_STREQ(groupText(e->recordAt(1), 8), "locked"); // layer names compare exactly here
    // The one record that carried the application name has been removed.
    EXPECT_FALSE(isAnnotative(e));
}

// Commands the code under test sends to the host, in order; a test clears the list before it
// counts.
std::vector<std::string> sent;
int recordSend(const char* text) {
    sent.emplace_back(text);
    return resultOk;
}
std::string workFolder() {
    return "C:\\Work";
}
std::string profileFolder() {
    // The path ends in a backslash and a space, while the table lies in C:\Profile\DAT, so the
    // reload has to cope with that ending.
    return "C:\\Profile\\ ";
}
// Plays the host that writes the drawing's keys to the file it is asked for. The return value says
// that the request was answered; whether the write worked is told through result.
bool answerRequest8(const char* path, int& result) {
    layerMap m;
    m.set("W1", info("Drawing wall", 3));
    m.setTag("drawing tag", 7);
    result = plat::fs::writeFileAtomic(path, m.formatFile(1, 1, 1, 1, 2026, true)) ? resultOk : resultFailed;
    return true;
}
// LAYERNAME has a variable of its own and other names share envText, so getEnv and setEnv must
// make the same choice.
std::string envLayer = "w1", envText = "";
std::string getEnv(const char* name) {
    return std::string(name) == "LAYERNAME" ? envLayer : envText;
}
void setEnv(const char* name, const char* value) {
    (std::string(name) == "LAYERNAME" ? envLayer : envText) = value;
}

TEST(LayerKeys, TablesAndTheirModuleOperations) {
    vxtest::TempRuntimeRoot root;
    FreshKeys fresh;
    ASSERT_TRUE(plat::fs::createDirectories("C:\\Profile\\DAT"));
    ASSERT_TRUE(plat::fs::createDirectories("C:\\Work"));
    layerMap file;
    file.set("W1", info("Stena", 1));
    file.set("D", info("Dvere"));
    // Written before the first reload, which is to find this table through profileFolder.
    ASSERT_TRUE(file.writeFile("C:\\Profile\\DAT\\LayerMap.cfg", 1, 1));
    DxfCadServices host;
    host.profilePath = profileFolder;
    host.workFolder = workFolder;
    host.sendCommand = recordSend;
    host.requestLayerKeysFile = answerRequest8;
    host.getEnv = getEnv;
    host.setEnv = setEnv;
    setCadServices(host);

    // No table yet: texts come back as given.
    char buf[64];
    EXPECT_TRUE(GetLayerFromKey("w1", buf, sizeof buf, 0));
    EXPECT_STREQ(buf, "w1");

    ASSERT_TRUE(reloadLayerMaps(0));
    EXPECT_TRUE(GetLayerFromKey("w1", buf, sizeof buf, 0));
    EXPECT_STREQ(buf, "Stena");
    // With room for three characters, an unknown key comes back as two letters and the terminator.
    EXPECT_TRUE(GetLayerFromKey("none", buf, 3, 0));
    EXPECT_STREQ(buf, "no"); // cut to the buffer
    EXPECT_TRUE(GetKeyFromLayer("stena", buf, sizeof buf));
    EXPECT_STREQ(buf, "W1");
    // A null key is refused, unlike an unknown one, which is handed back as text.
    EXPECT_FALSE(GetLayerFromKey(nullptr, buf, sizeof buf, 0));

    // Queued once whatever the case; an empty queue sends nothing.
    sent.clear();
    EXPECT_TRUE(CreatePendingLayers(1));
    EXPECT_TRUE(sent.empty());
    // The last argument 1 asks for the layer to be queued, and the call works without a result
    // buffer. "D" and "d" are one key, so the queue keeps the first spelling alone.
    GetLayerFromKey("D", nullptr, 0, 1);
    GetLayerFromKey("d", nullptr, 0, 1);
    EXPECT_EQ(pendingLayers, std::vector<std::string>{"D"});
    EXPECT_TRUE(CreatePendingLayers(0));
    EXPECT_TRUE(pendingLayers.empty());

    // The drawing's keys (host link request 8) take over every lookup.
    ASSERT_TRUE(reloadLayerMaps(1));
    GetLayerFromKey("W1", buf, sizeof buf, 0);
    EXPECT_STREQ(buf, "Drawing wall");
    GetLayerFromKey("D", buf, sizeof buf, 0);
    EXPECT_STREQ(buf, "Dvere"); // from the profile keys copied in
    char tag[layerKeysTagBufferSize];
    int number = 0;
    // The number 7 and the tag text are the ones answerRequest8 put into its file.
    EXPECT_EQ(GetLayerKeysTag(tag, &number), 7);
    EXPECT_STREQ(tag, "drawing tag");
    SetLayerKey("NEW", "Nova", "Continuous", nullptr, 2, 0, -3, 1, 0, 0); // the profile table only
    EXPECT_TRUE(GetLayerKey("new", buf, sizeof buf, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                            nullptr, nullptr, 0));
    // The drawing's table answers this lookup and has no NEW, so the key comes back unchanged
    // although the profile table now holds it.
    GetLayerFromKey("NEW", buf, sizeof buf, 0);
    EXPECT_STREQ(buf, "NEW");

    // An environment value that names a key becomes its layer.
    envLayer = "w1";
    ensureEnvLayers(0);
    // The new value arrives through setEnv, so this covers both the lookup and the way back to the
    // host.
    EXPECT_EQ(envLayer, "Drawing wall");

    int colour = 0;
    EXPECT_TRUE(GetLayerKeyByIndex(0, buf, sizeof buf, nullptr, 0, nullptr, 0, nullptr, 0, &colour, nullptr,
                                   nullptr, nullptr, nullptr, 1));
    // Colour 3 can come from the drawing's table alone: in the profile table W1 has 1, D has 7 and
    // NEW has 2.
    EXPECT_EQ(colour, 3);
    EXPECT_FALSE(GetLayerKeyByIndex(-1, buf, sizeof buf, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, 1));

    // The profile keys go to an extra file once, then to LayerMap.cfg.
    SetLayerMapFile("C:\\Profile\\export.cfg");
    ASSERT_TRUE(StoreLayerKeys(0));
    layerMap exported;
    ASSERT_TRUE(exported.readFile("C:\\Profile\\export.cfg", 0));
    EXPECT_TRUE(exported.find("NEW"));
    layerMap before;
    before.readFile("C:\\Profile\\DAT\\LayerMap.cfg", 0);
    EXPECT_FALSE(before.find("NEW"));
    ASSERT_TRUE(StoreLayerKeys(0));
    layerMap after;
    after.readFile("C:\\Profile\\DAT\\LayerMap.cfg", 0);
    EXPECT_TRUE(after.find("NEW"));

    // A file that cannot be written is reported.
    SetLayerMapFile("C:\\Missing\\folder\\keys.cfg");
    EXPECT_FALSE(StoreLayerKeys(0));

    // The call returns the former setting, so the first gives 1 and the second 0.
    EXPECT_EQ(SetLayerKeysEnabled(0), 1);
    EXPECT_EQ(SetLayerKeysEnabled(0), 0);
    SetLayerKeysEnabled(1);
}

TEST(LayerKeys, LinetypeLibraryOperations) {
    FreshKeys fresh;
    EXPECT_FALSE(GetLinetypeDef("DASHED", nullptr, nullptr)); // no library
    linetypeLibrary = std::make_unique<linFile>();
    // Three linetypes, with GAS_LINE at index 0, DASHED at 1 and TEXTONLY at 2, so index 3 below
    // is the first one past the end.
    ASSERT_TRUE(linetypeLibrary->parse(std::string(gasLin) + "*TEXTONLY,t\nA,[\"X\",STANDARD]\n"));
    double* dashes = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(GetLinetypeDef("dashed", &dashes, &count));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(dashes[1], -0.25);
    // A linetype without any dash lengths is reported as false, and count must drop from 2 to 0
    // instead of keeping its old value.
    EXPECT_FALSE(GetLinetypeDef("TEXTONLY", &dashes, &count));
    EXPECT_EQ(count, 0u);
    char name[8], description[64];
    ASSERT_TRUE(GetLinetypeByIndex(1, name, sizeof name, description, sizeof description));
    EXPECT_STREQ(name, "DASHED");
    EXPECT_STREQ(description, "Dashed __ __");
    EXPECT_FALSE(GetLinetypeByIndex(3, name, sizeof name, nullptr, 0));
    EXPECT_FALSE(GetLinetypeByIndex(-1, name, sizeof name, nullptr, 0));
}

TEST(LayerKeys, StoredBlockSplitsIntoPointsAndReadsBack) {
    FreshKeys fresh;
    // Five keys fit into one POINT, twelve need a second.
    for (int keys : {5, 12}) {
        SCOPED_TRACE(keys);
        layerMap map;
        for (int i = 0; i < keys; ++i)
            map.set("K" + std::to_string(i), info(("Vrstva č. " + std::to_string(i)).c_str(), i));
        dxfDBase db;
        ASSERT_TRUE(writeLayerKeysBlock(&db, map, "tag", 4));
        sectionDxf* blocks = db.section("BLOCKS", false);
        int64_t at = blocks->findBlock(layerKeysBlockName);
        ASSERT_GE(at, 0);
        std::vector<int> runs;
        for (int64_t i = at + 1;
             i < blocks->count() && equalsNoCase(recordType(blocks->recordAt(i)), "POINT"); ++i) {
            int n = 0;
            bool after = false;
            // Counts the groups behind the application name, which is the size of the extended
            // data in this POINT.
            for (const resbuf_16* g = blocks->recordAt(i); g; g = g->next) {
                if (after)
                    ++n;
                after = after || g->code == 1001;
            }
            runs.push_back(n);
        }
        // The sizes fit nine groups a key and two more at the start: 5 * 9 + 2 = 47. With twelve
        // keys the first point holds 11 * 9 + 2 = 101 and the last key's nine go to the second.
        EXPECT_EQ(runs, (keys == 5 ? std::vector<int>{47} : std::vector<int>{101, 9}));
        EXPECT_EQ(tableRecord(db, "APPID", layerKeysAppName) != nullptr, true);

        // Through a text DXF and back.
        std::string text = writeToMemory(db);
        dxfDBase back;
        ASSERT_EQ(readText(back, text), 0);
        resbuf_16* list = nullptr;
        ASSERT_TRUE(readLayerKeysGroups(&back, &list));
        layerMap decoded;
        EXPECT_TRUE(decoded.readOverrideGroups(list));
        // Freed before the checks below, so they also show that the map holds its own copies.
        freeResbufList(list);
        EXPECT_EQ(decoded.count(), keys);
        EXPECT_EQ(decoded.tagText(), "tag");
        layerInfo r;
        // Looked up in lower case, and the name contains a letter outside ASCII that must survive
        // the text file.
        ASSERT_TRUE(decoded.find("k3", &r));
        EXPECT_EQ(r.name, "Vrstva č. 3");
    }
}

TEST(LayerKeys, TheDrawingsOwnKeysAndSettingsUseTheExchangeDatabases) {
    vxtest::TempRuntimeRoot root;
    releaseLayerMaps();
    // The picked objects carry the drawing's own keys in their block.
    layerMap drawn;
    drawn.set("KR", info("Kreslena", 4));
    // readLayerKeysBlock takes no database; it reads the global input database, which therefore
    // has to be filled first.
    dxfInDb = std::make_unique<dxfDBase>();
    ASSERT_TRUE(writeLayerKeysBlock(dxfInDb.get(), drawn, "vykres", 7));
    EXPECT_TRUE(readLayerKeysBlock());
    layerInfo found;
    ASSERT_NE(effectiveLayerMap(), nullptr);
    EXPECT_TRUE(effectiveLayerMap()->find("KR", &found));
    EXPECT_EQ(found.name, "Kreslena");
    // The settings' null databases are the input and the binary output.
    EXPECT_FALSE(readSettingsBlock(nullptr));
    binaryOutDb = std::make_unique<dxfDBase>();
    EXPECT_TRUE(storeSettingsBlock(nullptr));
    EXPECT_GE(binaryOutDb->section("BLOCKS", false)->findBlock(storedSettingsBlockName), 0);
    // Both databases are globals and are released here, so that later tests do not find them.
    binaryOutDb.reset();
    dxfInDb.reset();
    releaseLayerMaps();
}

} // namespace layerKeysTest
} // namespace
