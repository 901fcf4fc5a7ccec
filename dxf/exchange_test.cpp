#include "dxf/exchange.h"

#include "dxf/cad_services.h"
#include "dxf/command_state.h"
#include "dxf/dxf_test_util.h"
#include "dxf/exchange_convert.h"
#include "dxf/exchange_test_util.h"
#include "dxf/layer_keys.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/resource/resource_module.h"
#include "platform/text/cp1250.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

using dxftest::Pairs;

namespace {

std::vector<std::string> sent;    // SendCommand texts
std::vector<std::string> altSent; // alt_send texts
std::vector<std::string> logged;  // event-log texts
std::map<std::string, std::string>& vars = dxftest::cadVars;
int handshakes = 0;

struct Fixture {
    vxtest::TempRuntimeRoot root;
    plat::ResourceHandle module = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    plat::ResourceHandle previous = plat::setCurrentResourceModule(module);
    Fixture() {
        EXPECT_TRUE(plat::fs::createDirectories("C:\\Work"));
        sent.clear();
        altSent.clear();
        logged.clear();
        handshakes = 0;
        vars = dxftest::defaultCadVars;
        cadServices host;
        host.workFolder = [] { return std::string("C:\\Work"); };
        host.getVar = dxftest::getCadVar;
        host.getVarText = dxftest::getCadVarText;
        host.sendCommand = [](const char* text) -> int {
            sent.emplace_back(text);
            return resultOk;
        };
        host.altSend = [](const char* text) { altSent.emplace_back(text); };
        host.busyHandshake = [] { return ++handshakes; };
        host.log = [](unsigned, unsigned, unsigned, const char* text, const char*, const char*) {
            logged.emplace_back(text);
        };
        host.release = [] { return 2010; };
        host.insertsUnitless = [] { return false; };
        setCadServices(host);
        commandUndoOpen = false;
    }
    ~Fixture() {
        dxftest::resetExchanges();
        plat::setCurrentResourceModule(previous);
    }
    // Layer key W of the profile C:\Profile brings the layer Steny (colour 3).
    static void keyWallLayer() {
        ASSERT_TRUE(plat::fs::createDirectories("C:\\Profile\\DAT"));
        layerMap keys;
        layerInfo wall;
        wall.name = "Steny";
        wall.colour = 3;
        keys.set("W", wall);
        ASSERT_TRUE(keys.writeFile("C:\\Profile\\DAT\\LayerMap.cfg", 1, 1));
        cadServices cad = cadServiceTable();
        cad.profilePath = [] { return std::string("C:\\Profile"); };
        setCadServices(cad);
    }
    static void forgetProfile() {
        cadServices cad = cadServiceTable();
        cad.profilePath = nullptr;
        setCadServices(cad);
    }
    static void write(const char* name, const Pairs& pairs) {
        std::ofstream(plat::fs::resolve(std::string("C:\\Work\\") + name)) << dxftest::dxfFrom(pairs);
    }
    static std::unique_ptr<dxfDBase> read(const char* name) {
        auto db = std::make_unique<dxfDBase>();
        EXPECT_EQ(readDxf(db.get(), plat::fs::resolve(std::string("C:\\Work\\") + name).c_str()), 0) << name;
        return db;
    }
};

std::array<double, 3> pt(double x, double y, double z = 0) {
    return {x, y, z};
}

resbuf_16* lineList(const char* layer) {
    auto a = pt(0, 0), b = pt(10, 5);
    return buildList(0, "LINE", 8, layer, 10, a.data(), 11, b.data(), LIST_END);
}

std::vector<std::string> types(dxfDBase& db, const char* section = "ENTITIES") {
    std::vector<std::string> out;
    sectionDxf* s = db.section(section, false);
    for (int64_t i = 0; s && i < s->count(); ++i)
        out.emplace_back(recordType(s->recordAt(i)));
    return out;
}

const char* insertB = "_-INSERT *C:/Work/DXFOUTB.DXF\n0,0,0   ";

} // namespace

TEST(BinaryExchange, InsertsWhatWasMadeInsideAnUndoGroup) {
    Fixture f;
    DXF_HEADER_BIN(); // no input, no DXFIN.DXF: the CAD is asked for a template (VIEWCTR unread: nothing)
    resbuf_16* line = lineList("Walls");
    EXPECT_EQ(alt_entmake(line), resultOk);
    freeResbufList(line);
    DXF_EOF_BIN(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::string("_undo\n_begin\n") + insertB + "_undo\n_end\n");
    EXPECT_EQ(handshakes, 1);
    EXPECT_TRUE(altSent.empty());
    auto out = Fixture::read("DXFOUTB.DXF");
    ASSERT_EQ(types(*out), std::vector<std::string>{"LINE"});
    const resbuf_16* r = out->section("ENTITIES", false)->recordAt(0);
    EXPECT_STREQ(groupText(r, 8), "Walls");
    ASSERT_NE(findGroup(r, 62), nullptr);
    EXPECT_EQ(findGroup(r, 62)->value.i32, 256);
    EXPECT_STREQ(groupText(r, 6), "BYLAYER");
    EXPECT_NE(groupText(r, 5), nullptr);
    EXPECT_EQ(alt_entmake(nullptr), resultError); // the exchange ended
}

TEST(BinaryExchange, UnitsAndUcsPiecesInTheirOrder) {
    Fixture f;
    vars["INSUNITS"] = "4";
    vars["INSUNITSDEFTARGET"] = "4";
    vars["UCSXDIR"] = "0,1,0";
    vars["UCSYDIR"] = "-1,0,0";
    DXF_HEADER_BIN();
    resbuf_16* line = lineList("0");
    alt_entmake_bin(line);
    freeResbufList(line);
    DXF_EOF_BIN(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::string("_undo\n_begin\n_INSUNITS 0 _INSUNITSDEFTARGET 0 "
                                   "_UCS _S VORNEX_UCS_BACKUP\n_Y  _W ") +
                           insertB +
                           "_UCS _R VORNEX_UCS_BACKUP\nINSUNITS 4 INSUNITSDEFTARGET 4 _undo\n_end\n");
    // The dispatcher's undo group is open: no group of the exchange's own.
    sent.clear();
    commandUndoOpen = true;
    vars["INSUNITS"] = "0";
    vars["INSUNITSDEFTARGET"] = "0";
    vars["UCSXDIR"] = "1,0,0";
    vars["UCSYDIR"] = "0,1,0";
    DXF_HEADER_BIN();
    line = lineList("0");
    alt_entmake_bin(line);
    freeResbufList(line);
    DXF_EOF_BIN(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], insertB);
}

TEST(BinaryExchange, NothingMadeOrNoExchange) {
    Fixture f;
    DXF_EOF_BIN(1);
    EXPECT_EQ(logged, std::vector<std::string>{"DXF_EOF_BIN:01"});
    DXF_HEADER_BIN();
    resbuf_16* transform = buildList(0, "TRANSFORM", LIST_END);
    EXPECT_EQ(alt_entmake(transform), resultRejected); // not built: refused, not ignored
    freeResbufList(transform);
    DXF_EOF_BIN(1);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(altSent, std::vector<std::string>{"_SETENV\nIDCMD\n2001\n"});
    EXPECT_EQ(logged.back(), "DXF_EOF_BIN:02");

    char path[exchangePathSize] = "x";
    binaryOutDb.reset();
    EXPECT_EQ(CloseDxfBin(path), resultRejected);
    EXPECT_STREQ(path, "");
    DXF_HEADER_BIN();
    resbuf_16* line = lineList("0");
    alt_entmake(line);
    freeResbufList(line);
    EXPECT_EQ(CloseDxfBin(path), resultOk);
    EXPECT_STREQ(path, "C:/Work/DXFOUTB.DXF");
    EXPECT_EQ(CloseDxfBin(path), resultError);
    EXPECT_TRUE(sent.empty());
}

TEST(BinaryExchange, RestoringGivesBackThePickedObjects) {
    Fixture f;
    Pairs in = {{0, "SECTION"}, {2, "HEADER"},       {9, "$ACADVER"}, {1, "AC1018"},      {9, "$HANDSEED"},
                {5, "100"},     {0, "ENDSEC"},       {0, "SECTION"},  {2, "ENTITIES"},    {0, "MTEXT"},
                {5, "40"},      {100, "AcDbEntity"}, {8, "0"},        {100, "AcDbMText"}, {10, "1"},
                {20, "2"},      {30, "0"},           {40, "2.5"},     {1, "Picked"},      {0, "ENDSEC"},
                {0, "EOF"}};
    Fixture::write("DXFIN.DXF", in);
    ASSERT_EQ(loadDxfIn(nullptr, false, true, false, false), 1);
    DXF_HEADER();
    resbuf_16* line = lineList("0");
    alt_entmake(line);
    freeResbufList(line);
    // The text exchange gives the objects back unchanged (the old format would drop an MTEXT).
    DXF_EOF(-1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("DXFOUTB.DXF"), std::string::npos);
    EXPECT_EQ(altSent, std::vector<std::string>{"_SETENV\nIDCMD\n2001\n"});
    auto out = Fixture::read("DXFOUTB.DXF");
    EXPECT_EQ(types(*out), std::vector<std::string>{"MTEXT"});
    EXPECT_STREQ(groupText(out->section("ENTITIES", false)->recordAt(0), 1), "Picked");
}

TEST(TextExchange, DefinitionsThenEntitiesThenIdcmd) {
    Fixture f;
    DXF_HEADER();
    resbuf_16* line = lineList("Steny");
    EXPECT_EQ(alt_entmake_txt(line), resultOk);
    freeResbufList(line);
    auto a = pt(0, 0), b = pt(4, 0), c = pt(4, 3);
    resbuf_16* lw = buildList(0, "LWPOLYLINE", 8, "0", 70, 1, 43, 0.5, 10, a.data(), 10, b.data(), 42, 0.5,
                              10, c.data(), LIST_END);
    EXPECT_EQ(alt_entmake_txt(lw), resultOk);
    freeResbufList(lw);
    resbuf_16* mtext = buildList(0, "MTEXT", 8, "0", 1, "x", LIST_END);
    EXPECT_EQ(alt_entmake_txt(mtext), resultRejected); // dropped, and said so
    freeResbufList(mtext);
    DXF_EOF(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("_undo\n_begin\n", 0), 0u);
    EXPECT_NE(sent[0].find("_-INSERT *C:/Work/DXFOUTT.DXF\n0,0,0   _undo\n_end\n"), std::string::npos);
    EXPECT_EQ(altSent, std::vector<std::string>{"_SETENV\nIDCMD\n2001\n"});
    EXPECT_EQ(handshakes, 1);
    auto out = Fixture::read("DXFOUTT.DXF");
    EXPECT_EQ(types(*out),
              (std::vector<std::string>{"LINE", "POLYLINE", "VERTEX", "VERTEX", "VERTEX", "SEQEND"}));
    const resbuf_16* poly = out->section("ENTITIES", false)->recordAt(1);
    EXPECT_EQ(findGroup(poly, 70)->value.i32, 1);
    EXPECT_DOUBLE_EQ(findGroup(poly, 40)->value.real, 0.5); // the constant width is carried
    EXPECT_EQ(findGroup(poly, 62)->value.i32, 256);         // no colour stays BYLAYER
    EXPECT_DOUBLE_EQ(findGroup(out->section("ENTITIES", false)->recordAt(3), 42)->value.real, 0.5);

    EXPECT_EQ(DXF_CLOSE(), resultError); // nothing made since
}

TEST(TextExchange, CloseWritesWithoutInserting) {
    Fixture f;
    char path[exchangePathSize] = "x";
    EXPECT_EQ(CloseDxfTxt(path), resultRejected);
    EXPECT_STREQ(path, "");
    DXF_header();
    resbuf_16* line = lineList("0");
    alt_entmake(line);
    freeResbufList(line);
    EXPECT_EQ(CloseDxfTxt(path), resultOk);
    EXPECT_STREQ(path, "C:\\Work\\DXFOUTT.DXF");
    EXPECT_TRUE(sent.empty());
}

TEST(TextExchange, InputBlocksTheOldFormatCanCarry) {
    Fixture f;
    auto block = [](const char* name, const char* layer, const char* firstType) {
        return Pairs{{0, "BLOCK"}, {8, "0"},  {2, name},      {70, "0"},  {10, "0"},     {20, "0"},
                     {30, "0"},    {3, name}, {0, firstType}, {8, layer}, {10, "0"},     {20, "0"},
                     {30, "0"},    {11, "1"}, {21, "1"},      {31, "0"},  {0, "ENDBLK"}, {8, "0"}};
    };
    Pairs in = {{0, "SECTION"}, {2, "HEADER"},  {9, "$ACADVER"}, {1, "AC1018"},
                {0, "ENDSEC"},  {0, "SECTION"}, {2, "BLOCKS"}};
    for (auto& b : {block("Good_1", "Layer_A", "LINE"), block("Par(en)", "0", "LINE"),
                    block("Hyphen", "A-B", "LINE"), block("Leader", "0", "MULTILEADER"),
                    block("ThirtyTwoCharactersLongBlockName", "0", "LINE"), block("Good_2", "0", "LINE")})
        in.insert(in.end(), b.begin(), b.end());
    in.insert(in.end(), {{0, "ENDSEC"}, {0, "EOF"}});
    Fixture::write("DXFIN.DXF", in);
    ASSERT_EQ(loadDxfIn(nullptr, false, true, false, false), 0); // ENTITIES made when missing
    ASSERT_TRUE(dxfInDb);
    DXF_header();
    std::vector<std::string> names;
    sectionDxf* blocks = textOutDb->section("BLOCKS", false);
    for (int64_t i = 0; blocks && i < blocks->count(); ++i)
        if (equalsNoCase(recordType(blocks->recordAt(i)), "BLOCK"))
            names.emplace_back(groupText(blocks->recordAt(i), 2));
    EXPECT_NE(std::find(names.begin(), names.end(), "Good_1"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Good_2"), names.end());
    for (const char* skipped : {"Par(en)", "Hyphen", "Leader", "ThirtyTwoCharactersLongBlockName"})
        EXPECT_EQ(std::find(names.begin(), names.end(), skipped), names.end()) << skipped;
    copyInputBlocks = 0;
    DXF_header();
    copyInputBlocks = 1;
    blocks = textOutDb->section("BLOCKS", false);
    for (int64_t i = 0; blocks && i < blocks->count(); ++i)
        EXPECT_FALSE(equalsNoCase(groupText(blocks->recordAt(i), 2), "Good_1"));
}

TEST(ExchangeBlocks, MakersPlaceholdersHandlesAndLinetypes) {
    Fixture f;
    char name[blockNameBufferSize];
    EXPECT_EQ(alt_blkmake_bin(0, "B", 0, 1.0, 2.0, 0.0), resultError); // no binary exchange
    EXPECT_STREQ(GetLastHandle(), "c350");
    EXPECT_STREQ(GetLastHandle(), "c351");
    DXF_HEADER_BIN();
    binaryOutputMade = 0;
    ASSERT_EQ(alt_blkmake_bin(0, "Dvere", 0, 1.0, 2.0, 0.0), resultOk);
    for (int i = 0; i < 2; ++i) {
        resbuf_16* line = lineList("0");
        EXPECT_EQ(alt_blkmake_bin(1, line), resultOk);
        freeResbufList(line);
    }
    resbuf_16* bad = buildList(8, "0", LIST_END);
    EXPECT_EQ(alt_blkmake_bin(1, bad), resultError); // a failed conversion says so
    freeResbufList(bad);
    ASSERT_EQ(alt_blkmake_bin(2, name), resultOk);
    EXPECT_STREQ(name, "Dvere");
    EXPECT_EQ(binaryOutputMade, 1);
    EXPECT_EQ(alt_blkmake_bin(3), resultFailed);

    sectionDxf* blocks = binaryOutDb->section("BLOCKS", false);
    int64_t at = blocks->findBlock("DVERE");
    ASSERT_GE(at, 0);
    const resbuf_16* block = blocks->recordAt(at);
    EXPECT_DOUBLE_EQ(findGroup(block, 10)->value.point[0], 1.0);
    EXPECT_DOUBLE_EQ(findGroup(block, 10)->value.point[1], 2.0);
    const char* owner = groupText(block, 330);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(types(*binaryOutDb, "BLOCKS").size() >= 4, true);
    EXPECT_STREQ(recordType(blocks->recordAt(at + 1)), "LINE");
    EXPECT_STREQ(groupText(blocks->recordAt(at + 1), 330), owner);
    EXPECT_STREQ(groupText(blocks->recordAt(at + 2), 330), owner);
    EXPECT_STREQ(recordType(blocks->recordAt(at + 3)), "ENDBLK");

    // Placeholders: one definition per name, whatever its case.
    int64_t before = blocks->count();
    EXPECT_TRUE(makeblockdef_bin("Okno"));
    EXPECT_TRUE(alt_makeblockdef("OKNO"));
    EXPECT_EQ(blocks->count(), before + 3);

    EXPECT_TRUE(RegAppBin("VX_APP"));
    EXPECT_TRUE(RegAppBin("vx_app"));
    sectionDxf* tables = binaryOutDb->section("TABLES", false);
    EXPECT_GE(tables->findTableRecord(tables->findTable("APPID", false), "VX_APP"), 0);
    binaryOutputMade = 0;
    EXPECT_TRUE(CreateDefLineType(1, "CARKA"));
    EXPECT_EQ(binaryOutputMade, 1);
    int64_t ltypes = tables->count();
    EXPECT_TRUE(CreateDefLineType(1, "carka"));
    EXPECT_EQ(tables->count(), ltypes);
    EXPECT_FALSE(CreateDefLineType(2, "X"));
    uint64_t next = hexToUInt(GetLastHandle());
    EXPECT_EQ(hexToUInt(GetLastHandle()), next + 1);

    // The whole exchange still reads back.
    resbuf_16* insert = buildList(0, "INSERT", 8, "0", 2, "Dvere", 10, pt(5, 5).data(), LIST_END);
    alt_entmake(insert);
    freeResbufList(insert);
    DXF_EOF_BIN(1);
    auto out = Fixture::read("DXFOUTB.DXF");
    EXPECT_GE(out->section("BLOCKS", false)->findBlock("Dvere"), 0);
}

TEST(ExchangeBlocks, TextMakerAndDictionaries) {
    Fixture f;
    DXF_header();
    char name[blockNameBufferSize];
    ASSERT_EQ(alt_blkmake(0, "Znacka", 0, 0.0, 0.0, 0.0), resultOk);
    resbuf_16* mtext = buildList(0, "MTEXT", 8, "0", LIST_END);
    EXPECT_EQ(alt_blkmake(1, mtext), resultRejected);
    freeResbufList(mtext);
    ASSERT_EQ(alt_blkmake(2, name), resultOk);
    EXPECT_STREQ(name, "Znacka");
    EXPECT_GE(textOutDb->section("BLOCKS", false)->findBlock("Znacka"), 0);
    EXPECT_TRUE(makeblockdef_txt("Znacka")); // exists already

    DXF_HEADER_BIN();
    sectionDxf* objects = binaryOutDb->section("OBJECTS", true);
    objects->removeAll();
    objects->append(objects->buildList(0, "DICTIONARY", 5, "C", 3, "VX_DICT", 350, "D", LIST_END));
    objects->append(objects->buildList(0, "DICTIONARY", 5, "D", 330, "C", 3, "first", 350, "E1", 3, "second",
                                       350, "E2", LIST_END));
    objects->append(objects->buildList(0, "XRECORD", 5, "E1", 330, "D", LIST_END));
    objects->append(objects->buildList(0, "XRECORD", 5, "E2", 330, "D", LIST_END));
    objects->append(objects->buildList(0, "DICTIONARY", 5, "F", 3, "LATE", 350, "G", LIST_END));
    dictEntry* entry = FindDictEntry("vx_dict");
    ASSERT_NE(entry, nullptr);
    const char* objectName = nullptr;
    std::vector<std::string> names;
    for (resbuf_16* r = NextOwnedObject(entry, &objectName, 1); r; r = NextOwnedObject(entry, &objectName, 0))
        names.emplace_back(objectName ? objectName : "?");
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
    FreeDictEntry(entry);
    EXPECT_EQ(FindDictEntry("LATE"), nullptr); // behind the first object that is not a dictionary
}

TEST(ExchangeBlocks, NestedGroupsRebuiltInTheBinaryOutput) {
    Fixture f;
    DXF_HEADER_BIN();
    char name[blockNameBufferSize];
    ASSERT_EQ(alt_blkmake_bin(0, "Sestava", 0, 0.0, 0.0, 0.0), resultOk);
    auto p = pt(2, 3);
    resbuf_16* marked = buildList(0, "LINE", 8, "0", 10, pt(0, 0).data(), 11, pt(1, 1).data(), 1001,
                                  "VX_NESTED_BLOCK", 1071, 4, 1010, p.data(), LIST_END);
    ASSERT_EQ(alt_blkmake_bin(1, marked), resultOk);
    freeResbufList(marked);
    resbuf_16* plain = lineList("0");
    ASSERT_EQ(alt_blkmake_bin(1, plain), resultOk);
    freeResbufList(plain);
    ASSERT_EQ(alt_blkmake_bin(2, name), resultOk);
    DXF_EOF_BIN(1);
    auto out = Fixture::read("DXFOUTB.DXF");
    sectionDxf* blocks = out->section("BLOCKS", false);
    int64_t outer = blocks->findBlock("Sestava");
    ASSERT_GE(outer, 0);
    std::string nested;
    for (int64_t i = outer; i < blocks->count() && !equalsNoCase(recordType(blocks->recordAt(i)), "ENDBLK");
         ++i)
        if (equalsNoCase(recordType(blocks->recordAt(i)), "INSERT"))
            nested = groupText(blocks->recordAt(i), 2);
    ASSERT_EQ(nested.rfind("*U_NESTED_BLOCK_", 0), 0u) << nested;
    int64_t inner = blocks->findBlock(nested.c_str());
    ASSERT_GE(inner, 0);
    EXPECT_DOUBLE_EQ(findGroup(blocks->recordAt(inner), 10)->value.point[0], 2.0);
    // Its BLOCK_RECORD exists and owns it.
    sectionDxf* tables = out->section("TABLES", false);
    int64_t record = tables->findTableRecord(tables->findTable("BLOCK_RECORD", false), nested.c_str());
    ASSERT_GE(record, 0);
    EXPECT_STREQ(groupText(blocks->recordAt(inner), 330), groupText(tables->recordAt(record), 5));
}

TEST(BinaryExchange, TransformMovesLaterEntitiesAndRefusesWhatItCannot) {
    Fixture f;
    createTransformContexts();
    DXF_HEADER_BIN();
    auto shift = pt(-10, 0);
    resbuf_16* transform = buildList(0, "TRANSFORM", 15, shift.data(), LIST_END);
    EXPECT_EQ(alt_entmake(transform), resultOk);
    freeResbufList(transform);
    resbuf_16* bad = buildList(0, "TRANSFORM", 1, "SOMEWHERE", LIST_END);
    EXPECT_EQ(alt_entmake(bad), resultRejected); // the earlier transformation stays
    freeResbufList(bad);
    resbuf_16* line = lineList("0");
    EXPECT_EQ(alt_entmake(line), resultOk);
    freeResbufList(line);
    resbuf_16* image = buildList(0, "IMAGE", 8, "0", 10, pt(1, 1).data(), LIST_END);
    EXPECT_EQ(alt_entmake(image), resultRejected); // not written in the wrong system
    freeResbufList(image);
    DXF_EOF_BIN(1);
    auto out = Fixture::read("DXFOUTB.DXF");
    ASSERT_EQ(types(*out), std::vector<std::string>{"LINE"});
    const resbuf_16* r = out->section("ENTITIES", false)->recordAt(0);
    EXPECT_DOUBLE_EQ(findGroup(r, 10)->value.point[0], -10.0);
    EXPECT_DOUBLE_EQ(findGroup(r, 11)->value.point[0], 0.0);
    // A new exchange starts untransformed.
    DXF_HEADER();
    line = lineList("0");
    EXPECT_EQ(alt_entmake(line), resultOk);
    freeResbufList(line);
    EXPECT_DOUBLE_EQ(findGroup(textOutDb->section("ENTITIES", false)->recordAt(0), 10)->value.point[0], 0.0);
    deleteTransformContexts();
}

TEST(TextExchange, DefinitionsInsertedFirstAndAFailedWriteNotInserted) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(Fixture::keyWallLayer());
    auto exchange = [] {
        DXF_HEADER();
        resbuf_16* line = lineList("W");
        alt_entmake_txt(line);
        freeResbufList(line);
        DXF_EOF(1);
    };
    exchange();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "_undo\n_begin\n_-INSERT *C:/Work/DXFOUTDEF.DXF\n0,0,0   "
                       "_-INSERT *C:/Work/DXFOUTT.DXF\n0,0,0   _undo\n_end\n");
    auto definitions = Fixture::read("DXFOUTDEF.DXF");
    sectionDxf* tables = definitions->section("TABLES", false);
    EXPECT_GE(tables->findTableRecord(tables->findLayerTable(), "Steny"), 0);

    // DXFOUTDEF.DXF cannot be written: the old one is not inserted.
    std::filesystem::remove(plat::fs::resolve("C:\\Work\\DXFOUTDEF.DXF"));
    ASSERT_TRUE(plat::fs::createDirectories("C:\\Work\\DXFOUTDEF.DXF\\blocked"));
    sent.clear();
    exchange();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "_undo\n_begin\n_-INSERT *C:/Work/DXFOUTT.DXF\n0,0,0   _undo\n_end\n");
    EXPECT_NE(std::find(logged.begin(), logged.end(), "DXF_EOF:03"), logged.end());
    Fixture::forgetProfile();
}

namespace {

// What a reader makes of an exchange file: its audit, layers, application ids,
// the attributes of the inserts and the attribute definitions of the blocks,
// one line each, sorted, texts in UTF-8.
std::vector<std::string> ezdxfReport(const std::string& path) {
    const std::string script = "import sys, ezdxf\n"
                               "sys.stdout.reconfigure(encoding=\"utf-8\")\n"
                               "d = ezdxf.readfile(sys.argv[1])\n"
                               "print(\"AUDIT|%d\" % len(d.audit().errors))\n"
                               "for l in d.layers: print(\"LAYER|\" + l.dxf.name)\n"
                               "for a in d.appids: print(\"APPID|\" + a.dxf.name)\n"
                               "for e in d.modelspace().query(\"INSERT\"):\n"
                               "    for a in e.attribs: print(\"ATTRIB|%s|%s\" % (a.dxf.tag, a.dxf.text))\n"
                               "for b in d.blocks:\n"
                               "    for a in b.query(\"ATTDEF\"):\n"
                               "        print(\"ATTDEF|%s|%s|%s\" % (b.name, a.dxf.tag, a.dxf.prompt))\n";
    std::string out;
    if (FILE* p = popen(("/usr/bin/python3 -c '" + script + "' '" + path + "' 2>&1").c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, p))
            out += line;
        if (pclose(p) != 0)
            return {"ERROR|" + out};
    }
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        lines.push_back(out.substr(at, end - at));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> ourReport(dxfDBase& db) {
    std::vector<std::string> lines{"AUDIT|0"};
    auto text = [](const resbuf_16* r, int code) {
        const char* t = groupText(r, code);
        return plat::text::cp1250ToUtf8(t ? t : "");
    };
    sectionDxf* tables = db.section("TABLES", false);
    for (const char* table : {"LAYER", "APPID"}) {
        int64_t cursor = tables ? tables->findTable(table, false) : -1;
        while (const resbuf_16* r = tables ? tables->nextTableRecord(&cursor) : nullptr)
            lines.push_back(std::string(table) + "|" + text(r, 2));
    }
    sectionDxf* ents = db.section("ENTITIES", false);
    for (int64_t i = 0; ents && i < ents->count(); ++i)
        if (equalsNoCase(recordType(ents->recordAt(i)), "ATTRIB"))
            lines.push_back("ATTRIB|" + text(ents->recordAt(i), 2) + "|" + text(ents->recordAt(i), 1));
    sectionDxf* blocks = db.section("BLOCKS", false);
    std::string block;
    for (int64_t i = 0; blocks && i < blocks->count(); ++i) {
        const resbuf_16* r = blocks->recordAt(i);
        if (equalsNoCase(recordType(r), "BLOCK"))
            block = text(r, 2);
        else if (equalsNoCase(recordType(r), "ATTDEF"))
            lines.push_back("ATTDEF|" + block + "|" + text(r, 2) + "|" + text(r, 3));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

TEST(TextExchange, OldFormatFileReadByAnIndependentReader) {
    Fixture f;
    // A key that brings a new layer into the exchange.
    ASSERT_NO_FATAL_FAILURE(Fixture::keyWallLayer());
    // The picked objects' drawing is a current one: its block comes with handles, owners and markers.
    Fixture::write("DXFIN.DXF", {{0, "SECTION"},
                                 {2, "HEADER"},
                                 {9, "$ACADVER"},
                                 {1, "AC1018"},
                                 {9, "$HANDSEED"},
                                 {5, "200"},
                                 {0, "ENDSEC"},
                                 {0, "SECTION"},
                                 {2, "BLOCKS"},
                                 {0, "BLOCK"},
                                 {5, "1A0"},
                                 {330, "19F"},
                                 {100, "AcDbEntity"},
                                 {8, "0"},
                                 {100, "AcDbBlockBegin"},
                                 {2, "Znacka"},
                                 {70, "2"},
                                 {10, "0"},
                                 {20, "0"},
                                 {30, "0"},
                                 {3, "Znacka"},
                                 {1, ""},
                                 {0, "ATTDEF"},
                                 {5, "1A1"},
                                 {102, "{ACAD_REACTORS"},
                                 {330, "1A0"},
                                 {102, "}"},
                                 {330, "19F"},
                                 {100, "AcDbEntity"},
                                 {8, "0"},
                                 {100, "AcDbText"},
                                 {10, "1"},
                                 {20, "2"},
                                 {30, "0"},
                                 {40, "2.5"},
                                 {1, ""},
                                 {100, "AcDbAttributeDefinition"},
                                 {3, "Oznaceni"},
                                 {2, "ZNAK"},
                                 {70, "0"},
                                 {0, "ENDBLK"},
                                 {5, "1A2"},
                                 {330, "19F"},
                                 {100, "AcDbEntity"},
                                 {8, "0"},
                                 {100, "AcDbBlockEnd"},
                                 {0, "ENDSEC"},
                                 {0, "EOF"}});
    ASSERT_EQ(loadDxfIn(nullptr, false, true, false, false), 0);

    DXF_HEADER();
    // A block with an attribute definition, built as a module builds it.
    char name[blockNameBufferSize];
    ASSERT_EQ(alt_blkmake(0, "Stitek", 0, 0.0, 0.0, 0.0), resultOk);
    resbuf_16* attdef =
        buildList(0, "ATTDEF", 100, "AcDbEntity", 8, "0", 100, "AcDbText", 10, pt(0, 0).data(), 40, 2.5, 1,
                  "", 100, "AcDbAttributeDefinition", 3, "Číslo místnosti", 2, "CISLO", 70, 0, LIST_END);
    EXPECT_EQ(alt_blkmake(1, attdef), resultOk);
    freeResbufList(attdef);
    // A nested group: rebuilt as a block of its own, inserted in this one.
    resbuf_16* nested = buildList(0, "LINE", 8, "0", 10, pt(0, 0).data(), 11, pt(1, 1).data(), 1001,
                                  "VX_NESTED_BLOCK", 1071, 1, 1010, pt(2, 3).data(), LIST_END);
    EXPECT_EQ(alt_blkmake(1, nested), resultOk);
    freeResbufList(nested);
    ASSERT_EQ(alt_blkmake(2, name), resultOk);
    // A placeholder definition and its insert.
    EXPECT_TRUE(makeblockdef_txt("Okno"));
    resbuf_16* window = buildList(0, "INSERT", 8, "0", 2, "Okno", 10, pt(9, 9).data(), LIST_END);
    EXPECT_EQ(alt_entmake_txt(window), resultOk);
    freeResbufList(window);
    // Its insert with attributes; the extended data brings an application id.
    resbuf_16* insert = buildList(0, "INSERT", 100, "AcDbEntity", 8, "W", 100, "AcDbBlockReference", 66, 1, 2,
                                  "Stitek", 10, pt(5, 5).data(), 1001, "VX_APP", 1000, "data", LIST_END);
    EXPECT_EQ(alt_entmake_txt(insert), resultOk);
    freeResbufList(insert);
    struct {
        const char* tag;
        const char* text;
    } attribs[] = {{"CISLO", "Příčka 12"}, {"PLOCHA", "14,5 m2"}};
    for (auto& a : attribs) {
        resbuf_16* attrib =
            buildList(0, "ATTRIB", 5, "1F", 330, "1E", 100, "AcDbEntity", 8, "W", 100, "AcDbText", 10,
                      pt(5, 5).data(), 40, 2.5, 1, a.text, 100, "AcDbAttribute", 2, a.tag, 70, 0, LIST_END);
        EXPECT_EQ(alt_entmake_txt(attrib), resultOk);
        freeResbufList(attrib);
    }
    resbuf_16* seqend = buildList(0, "SEQEND", 100, "AcDbEntity", 8, "W", LIST_END);
    EXPECT_EQ(alt_entmake_txt(seqend), resultOk);
    freeResbufList(seqend);
    DXF_EOF(1);
    Fixture::forgetProfile();
    ASSERT_EQ(sent.size(), 1u);

    // The file holds only what its version has: no subclass markers,
    // application groups, object references or block descriptions.
    std::ifstream file(plat::fs::resolve("C:\\Work\\DXFOUTT.DXF"), std::ios::binary);
    Pairs pairs = dxftest::pairsOf(std::string(std::istreambuf_iterator<char>(file), {}));
    ASSERT_GT(pairs.size(), 100u);
    EXPECT_EQ(pairs[3].second, "AC1009");
    std::string type, foreign, blockNames;
    for (auto& [code, value] : pairs) {
        if (code == 0)
            type = value;
        if (code == 100 || code == 102 || (code >= 330 && code <= 369) || (type == "BLOCK" && code == 4))
            foreign += type + " " + std::to_string(code) + " " + value + "\n";
        if (type == "BLOCK" && code == 2)
            blockNames += value.substr(0, 16) + " ";
    }
    EXPECT_EQ(foreign, "");
    EXPECT_EQ(blockNames, "$Model_Space $Paper_Space Znacka Okno *U_NESTED_BLOCK_ Stitek ");

    // ezdxf reads it without an error or an audit finding, and sees what our reader sees.
    const std::vector<std::string> expected = {"APPID|ACAD",
                                               "APPID|HATCHBACKGROUNDCOLOR",
                                               "APPID|VX_APP",
                                               "APPID|VX_KEY",
                                               "APPID|VX_NESTED_BLOCK",
                                               "ATTDEF|Stitek|CISLO|\xC4\x8C\xC3\xADslo m\xC3\xADstnosti",
                                               "ATTDEF|Znacka|ZNAK|Oznaceni",
                                               "ATTRIB|CISLO|P\xC5\x99\xC3\xAD\xC4\x8Dka 12",
                                               "ATTRIB|PLOCHA|14,5 m2",
                                               "AUDIT|0",
                                               "LAYER|0",
                                               "LAYER|Defpoints",
                                               "LAYER|Steny"};
    EXPECT_EQ(ezdxfReport(plat::fs::resolve("C:\\Work\\DXFOUTT.DXF").string()), expected);
    auto ours = Fixture::read("DXFOUTT.DXF");
    EXPECT_EQ(ourReport(*ours), expected);
}
