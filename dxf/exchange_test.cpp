// The exchanges between the companion's modules and the CAD, in this order:
//   the fixture (the CAD's side recorded: command texts, variables, the
//     handshake) and its list helpers;
//   the binary exchange: the insert inside an undo group, units and UCS,
//     nothing made, giving back the picked objects; the text exchange's order
//     and closing; the blocks the makers build (placeholders, handles,
//     linetypes, texts, dictionaries, nested groups); transforms; the
//     finishers' answers;
//   the old-format text file read by ezdxf as by us;
//   giving back picked records unchanged, non-finite numbers, transformed
//     ellipses, refused entities and the records they take with them, the
//     subclass markers of every type;
//   every type a module makes through both exchanges, judged by ezdxf's own
//     transformation.

#include "dxf/exchange.h"

#include "dxf/cad_services.h"
#include "dxf/command_state.h"
#include "dxf/dxf_testing.h"
#include "dxf/dxf_write.h"
#include "dxf/exchange_convert.h"
#include "dxf/exchange_testing.h"
#include "dxf/layer_keys.h"
#include "gl/gltess.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/resource/resource_module.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1250.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <unistd.h>
#include <unordered_set>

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
        DxfCadServices host;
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
        host.tessellate = glTessellateLoops;
        setCadServices(host);
        commandUndoOpen = false;
    }
    ~Fixture() {
        dxftest::resetExchanges();
        plat::setCurrentResourceModule(previous);
    }
    // What the CAD was sent so far: forgotten, so that a check sees only what follows.
    static void forgetWhatWasSent() {
        sent.clear();
        altSent.clear();
        logged.clear();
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
        DxfCadServices cad = cadServiceTable();
        cad.profilePath = [] { return std::string("C:\\Profile"); };
        setCadServices(cad);
    }
    static void forgetProfile() {
        DxfCadServices cad = cadServiceTable();
        cad.profilePath = nullptr;
        setCadServices(cad);
    }
    static void write(const char* name, const Pairs& pairs) {
        std::ofstream(plat::fs::resolve(std::string("C:\\Work\\") + name)) << dxftest::dxfFrom(pairs);
    }
    // The input database holds one picked POINT (handle 40), as phase 1 wrote it.
    static void pickOnePoint() {
        write(dxfInFileName, {{0, "SECTION"},
                              {2, "ENTITIES"},
                              {0, "POINT"},
                              {5, "40"},
                              {8, "0"},
                              {10, "1"},
                              {20, "2"},
                              {30, "0"},
                              {0, "ENDSEC"},
                              {0, "EOF"}});
        ASSERT_EQ(loadDxfIn(nullptr, {.skipLayerKeys = true}), 1);
    }
    static std::unique_ptr<dxfDBase> read(const char* name) {
        auto db = std::make_unique<dxfDBase>();
        EXPECT_EQ(readDxf(db.get(), plat::fs::resolve(std::string("C:\\Work\\") + name).c_str()), 0) << name;
        return db;
    }
};

using dxftest::pt;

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
    auto out = Fixture::read(dxfOutBinFileName);
    ASSERT_EQ(types(*out), std::vector<std::string>{"LINE"});
    const resbuf_16* r = out->section("ENTITIES", false)->recordAt(0);
    EXPECT_STREQ(groupText(r, 8), "Walls");
    ASSERT_NE(findGroup(r, 62), nullptr);
    EXPECT_EQ(findGroup(r, 62)->value.i32, 256);
    EXPECT_STREQ(groupText(r, 6), "BYLAYER");
    EXPECT_NE(groupText(r, 5), nullptr);
    EXPECT_EQ(alt_entmake(nullptr), resultError); // the exchange ended
}

namespace {

// One binary exchange of a single line on layer 0.
void exchangeOneLine() {
    DXF_HEADER_BIN();
    resbuf_16* line = lineList("0");
    alt_entmake_bin(line);
    freeResbufList(line);
    DXF_EOF_BIN(1);
}

// Calls f(the word before, the word) for the words of a command text, split
// at blanks and line ends, in lower case.
template <class F> void forEachWord(const std::string& text, F f) {
    std::string word, last;
    for (char c : text + "\n") {
        if (c != '\n' && c != ' ') {
            word += char(std::tolower(static_cast<unsigned char>(c)));
            continue;
        }
        if (word.empty())
            continue;
        f(last, word);
        last = std::move(word);
        word.clear();
    }
}

// A CAD that runs what it was sent only when the BUSY handshake asks it to
// catch up, as a busy CAD does: UNDOCTL shows its groups as they stand
// after what it has run; the group ends of the plan's numbers are refused.
namespace slowCad {
int open = 0;                     // undo groups open in the CAD
std::vector<std::string> waiting; // sent, not yet run
int endsRun = 0, refusedEnd = 0, refusedAgain = 0;
std::vector<std::string> printed;

void runWaiting() {
    for (const std::string& text : waiting)
        forEachWord(text, [](const std::string& last, const std::string& word) {
            if (last == "_undo" && word == "_begin")
                ++open;
            if (last == "_undo" && word == "_end" && ++endsRun != refusedEnd && endsRun != refusedAgain &&
                open > 0)
                --open;
        });
    waiting.clear();
}

int undoCtl(const char* name, char* buffer) {
    if (std::string(name) != "UNDOCTL")
        return dxftest::getCadVarText(name, buffer);
    std::snprintf(buffer, 4076, "%d", 1 | (open > 0 ? 8 : 0));
    return resultOk;
}
} // namespace slowCad

} // namespace

// The insert's own group end is read back from UNDOCTL and, refused, sent
// once more; refused again, its group stays open and is noted for the frame
// to tell the user (nothing on the command line). A group seen open before
// the insert is read again once the CAD has run what was sent before it (a
// group's end among it), and inside one that stays open (the user's own)
// the insert opens no group of its own. Where no group is open the insert
// waits on the CAD no more than it did unchecked.
TEST(BinaryExchange, TheInsertsRefusedGroupEndIsSentAgainOnceTheCadRanWhatCameBefore) {
    struct Row {
        const char* name;
        int open;            // groups open in the CAD before
        const char* waiting; // sent before the insert, not yet run; null: nothing
        int refusedEnd;      // the group end refused, counted from the first run
        int sentAgain;       // the insert's group ends sent once more
        int openAfter;       // groups open once the CAD ran everything
        int handshakesAtMost;
        int refusedAgain = 0; // a second group end refused (0: none)
        unsigned told = 0;    // groups noted left open
    };
    const Row rows[] = {
        {"nothing refused", 0, nullptr, 0, 0, 0, 1},
        {"the insert's end refused", 0, nullptr, 1, 1, 0, 2},
        {"phase 1's end still to run, the insert's refused", 1, "_UNDO\n_END\n", 2, 1, 0, 3},
        {"phase 1's two ends still to run, nothing refused", 2, "_UNDO\n_END\n_UNDO\n_END\n", 0, 0, 0, 2},
        {"the user's group open: the insert one of its steps", 1, nullptr, 0, 0, 1, 2},
        {"the insert's end and its resend refused", 0, nullptr, 1, 1, 1, 2, 2, 1},
        {"phase 1's end still to run, the insert's and its resend refused", 1, "_UNDO\n_END\n", 2, 1, 1, 3, 3,
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Fixture f;
        slowCad::open = r.open;
        slowCad::waiting.clear();
        if (r.waiting)
            slowCad::waiting.emplace_back(r.waiting);
        slowCad::endsRun = 0;
        slowCad::refusedEnd = r.refusedEnd;
        slowCad::refusedAgain = r.refusedAgain;
        slowCad::printed.clear();
        groupEndsToTell = {};
        DxfCadServices host = cadServiceTable();
        host.getVarText = slowCad::undoCtl;
        host.sendCommand = [](const char* text) -> int {
            sent.emplace_back(text);
            slowCad::waiting.emplace_back(text);
            return resultOk;
        };
        host.busyHandshake = [] {
            slowCad::runWaiting();
            return ++handshakes, 1;
        };
        host.printLine = [](const char* text) { slowCad::printed.emplace_back(text); };
        setCadServices(host);
        exchangeOneLine();
        slowCad::runWaiting();
        ASSERT_FALSE(sent.empty());
        const bool usersGroup = r.open > 0 && !r.waiting;
        EXPECT_EQ(sent[0], usersGroup ? std::string(insertB)
                                      : std::string("_undo\n_begin\n") + insertB + "_undo\n_end\n");
        EXPECT_EQ(std::count(sent.begin() + 1, sent.end(), std::string("_undo\n_end\n")), r.sentAgain);
        EXPECT_EQ(sent.size(), 1u + std::size_t(r.sentAgain));
        EXPECT_EQ(slowCad::open, r.openAfter);
        EXPECT_LE(handshakes, r.handshakesAtMost);
        EXPECT_TRUE(slowCad::printed.empty());
        EXPECT_EQ(groupEndsToTell.leftOpen, r.told);
    }
    groupEndsToTell = {};
}

TEST(BinaryExchange, UnitsAndUcsPiecesInTheirOrder) {
    Fixture f;
    vars["INSUNITS"] = "4";
    vars["INSUNITSDEFTARGET"] = "4";
    vars["UCSXDIR"] = "0,1,0";
    vars["UCSYDIR"] = "-1,0,0";
    exchangeOneLine();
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
    exchangeOneLine();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], insertB);
}

// The insert runs in the world UCS whenever the UCS's origin or x axis differs
// from the world's; the world's own UCS sends no UCS commands.
TEST(BinaryExchange, UcsWrapFollowsOriginAndXAxis) {
    struct Case {
        const char *xDir, *yDir, *origin;
        bool wrapped;
    };
    const Case cases[] = {
        {"1,0,0", "0,1,0", "0,0,0", false}, {"2,0,0", "0,3,0", "0,0,0", false}, // lengths do not count
        {"1,0,0", "0,1,0", "5,0,0", true},  {"1,0,0", "0,1,0", "0,0,-2", true},
        {"0,1,0", "-1,0,0", "0,0,0", true},
    };
    for (const Case& c : cases) {
        Fixture f;
        vars["UCSXDIR"] = c.xDir;
        vars["UCSYDIR"] = c.yDir;
        vars["UCSORG"] = c.origin;
        exchangeOneLine();
        ASSERT_EQ(sent.size(), 1u);
        const bool saved = sent[0].find("_UCS _S VORNEX_UCS_BACKUP\n_Y  _W ") != std::string::npos;
        const bool restored = sent[0].find("_UCS _R VORNEX_UCS_BACKUP\n") != std::string::npos;
        EXPECT_EQ(saved, c.wrapped) << c.xDir << " " << c.yDir << " " << c.origin;
        EXPECT_EQ(restored, c.wrapped) << c.xDir << " " << c.yDir << " " << c.origin;
    }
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
    Fixture::write(dxfInFileName, in);
    ASSERT_EQ(loadDxfIn(nullptr, {.skipLayerKeys = true}), 1);
    DXF_HEADER();
    resbuf_16* line = lineList("0");
    alt_entmake(line);
    freeResbufList(line);
    // The text exchange gives the objects back unchanged (the old format would drop an MTEXT).
    DXF_EOF(-1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(dxfOutBinFileName), std::string::npos);
    EXPECT_EQ(altSent, std::vector<std::string>{"_SETENV\nIDCMD\n2001\n"});
    auto out = Fixture::read(dxfOutBinFileName);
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
    auto out = Fixture::read(dxfOutTextFileName);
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
    Fixture::write(dxfInFileName, in);
    ASSERT_EQ(loadDxfIn(nullptr, {.skipLayerKeys = true}), 0); // ENTITIES made when missing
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
    auto out = Fixture::read(dxfOutBinFileName);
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
    auto out = Fixture::read(dxfOutBinFileName);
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
    auto out = Fixture::read(dxfOutBinFileName);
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

// What each finisher answers: a drawing written and inserted, nothing to
// insert (nothing lost), a file that could not be written (its name taken by
// a folder: nothing inserted, no file), no exchange open.
TEST(Exchanges, TheFinishersAnswerWhetherTheDrawingWasWritten) {
    const int nothing = 0;
    struct Case {
        const char* name;
        bool text;    // DXF_HEADER/DXF_EOF, else DXF_HEADER_BIN/DXF_EOF_BIN
        bool picked;  // DXFIN.DXF holds a POINT
        bool make;    // a LINE is made
        int mode;     // the finisher's mode
        bool blocked; // the output file's name is a folder
        int expected;
    } cases[] = {
        {"text written", true, false, true, 1, false, resultOk},
        {"binary written", false, false, true, 1, false, resultOk},
        {"text not written", true, false, true, 1, true, resultError},
        {"binary not written", false, false, true, 1, true, resultError},
        {"text nothing made", true, false, false, 1, false, nothing},
        {"binary nothing made", false, false, false, 1, false, nothing},
        {"text nothing made, blocked", true, false, false, 1, true, nothing},
        {"binary nothing made, blocked", false, false, false, 1, true, nothing},
        {"text give-back written", true, true, true, -1, false, resultOk},
        {"binary give-back written", false, true, true, -1, false, resultOk},
        {"text give-back not written", true, true, true, -1, true, resultError},
        {"binary give-back not written", false, true, true, 0, true, resultError},
        {"binary nothing to give back", false, false, true, -1, true, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.picked) {
            ASSERT_NO_FATAL_FAILURE(Fixture::pickOnePoint());
        }
        // A give-back always travels as the binary file.
        const char* file = c.text && c.mode >= 1 ? dxfOutTextFileName : dxfOutBinFileName;
        const std::filesystem::path out = plat::fs::resolve(std::string("C:\\Work\\") + file);
        if (c.blocked) {
            ASSERT_TRUE(std::filesystem::create_directories(out / "blocked"));
        }
        c.text ? DXF_HEADER() : DXF_HEADER_BIN();
        if (c.make) {
            resbuf_16* line = lineList("0");
            ASSERT_EQ(alt_entmake(line), resultOk);
            freeResbufList(line);
        }
        Fixture::forgetWhatWasSent();
        EXPECT_EQ(c.text ? DXF_EOF(c.mode) : DXF_EOF_BIN(c.mode), c.expected);
        const bool inserted = c.expected == resultOk;
        EXPECT_EQ(sent.size(), inserted ? 1u : 0u);
        // An empty drawing may be left when nothing was made; never one that failed.
        if (c.expected != nothing) {
            EXPECT_EQ(std::filesystem::is_regular_file(out), inserted);
        }
        if (!inserted) {
            // Logged as before, and the round trip still ends.
            EXPECT_EQ(logged,
                      std::vector<std::string>{c.text && c.mode >= 1 ? "DXF_EOF:02" : "DXF_EOF_BIN:02"});
            EXPECT_EQ(altSent, std::vector<std::string>{"_SETENV\nIDCMD\n2001\n"});
        }
    }

    Fixture f;
    EXPECT_EQ(DXF_EOF(1), resultRejected);
    EXPECT_EQ(DXF_EOF_BIN(1), resultRejected);
    EXPECT_EQ(logged, (std::vector<std::string>{"DXF_EOF:01", "DXF_EOF_BIN:01"}));
    EXPECT_TRUE(sent.empty());
}

namespace {

// The CAD of the insert check: its next handle (HANDSEED, hexadecimal, when
// it answers at all) moves by what each command brings in: a UCS saved under
// a new name is a record of the UCS table (one handle), the definitions file
// always reads (two), the output file three when the CAD can read it.
struct SeedingCad {
    static inline bool readsOutput = true;
    static inline bool ucsSaved = false;
    static inline std::vector<std::string> echoed; // the CAD's command line
    static void move(unsigned by) {
        auto seed = vars.find("HANDSEED");
        if (seed == vars.end())
            return;
        char text[24];
        std::snprintf(text, sizeof text, "%lX", std::stoul(seed->second, nullptr, 16) + by);
        seed->second = text;
    }
    static int run(const char* text) {
        sent.emplace_back(text);
        const std::string t = text;
        if (t.find("_UCS _S VORNEX_UCS_BACKUP\n") != std::string::npos && !ucsSaved) {
            ucsSaved = true;
            move(1);
        }
        if (t.find("_-INSERT *C:/Work/DXFOUTDEF.DXF\n") != std::string::npos)
            move(2);
        if (readsOutput && (t.find("_-INSERT *C:/Work/DXFOUTB.DXF\n") != std::string::npos ||
                            t.find("_-INSERT *C:/Work/DXFOUTT.DXF\n") != std::string::npos))
            move(3);
        return resultOk;
    }
    SeedingCad(bool reads, bool answersSeed) {
        readsOutput = reads;
        ucsSaved = false;
        echoed.clear();
        if (answersSeed)
            vars["HANDSEED"] = "2A0";
        DxfCadServices host = cadServiceTable();
        host.sendCommand = run;
        host.printLine = [](const char* line) { echoed.emplace_back(line); };
        setCadServices(host);
    }
};

} // namespace

// The CAD's next handle tells whether the insert brought anything in: a file
// it could not read leaves the seed where it was, and the finisher says so.
// Only the insert of the output file counts: what goes before it in the same
// command (a UCS saved under a new name, the definitions file) moves the seed
// too, so the seed is read once that has run.
TEST(OutputExchanges, AnInsertTheCadCouldNotReadIsNoSuccess) {
    enum What { binary, text, giveBack };
    struct Case {
        const char* name;
        What what;
        bool reads;       // the CAD reads the output file
        bool seedRead;    // the CAD answers HANDSEED
        bool rotated;     // the drawing is in a UCS of its own
        bool definitions; // a layer key brings DXFOUTDEF.DXF, inserted first
        bool blockOnly;   // the exchange holds a block definition and no entity
        bool frameGroup;  // the frame's undo group is open: no group of the exchange's own
        int expected;
    } cases[] = {
        {"output inserted", binary, true, true, false, false, false, false, resultOk},
        {"output unreadable", binary, false, true, false, false, false, false, resultError},
        {"give-back inserted", giveBack, true, true, false, false, false, false, resultOk},
        {"give-back unreadable", giveBack, false, true, false, false, false, false, resultError},
        // A CAD that does not say is taken at its word, as before.
        {"output, seed unanswered", binary, false, false, false, false, false, false, resultOk},
        {"output in a UCS inserted", binary, true, true, true, false, false, false, resultOk},
        {"output in a UCS unreadable", binary, false, true, true, false, false, false, resultError},
        {"give-back in a UCS unreadable", giveBack, false, true, true, false, false, false, resultError},
        {"output in a UCS unreadable, frame's group", binary, false, true, true, false, false, true,
         resultError},
        {"text inserted", text, true, true, false, false, false, false, resultOk},
        {"text unreadable", text, false, true, false, false, false, false, resultError},
        {"text, seed unanswered", text, false, false, false, false, false, false, resultOk},
        {"text in a UCS unreadable", text, false, true, true, false, false, false, resultError},
        {"text with definitions inserted", text, true, true, false, true, false, false, resultOk},
        {"text with definitions unreadable", text, false, true, false, true, false, false, resultError},
        {"text with definitions in a UCS unreadable", text, false, true, true, true, false, true,
         resultError},
        // No entity in the file takes a handle: nothing to tell by, nothing lost.
        {"a block definition alone", binary, false, true, false, false, true, false, resultOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_NO_FATAL_FAILURE(Fixture::pickOnePoint());
        if (c.definitions) {
            ASSERT_NO_FATAL_FAILURE(Fixture::keyWallLayer());
        }
        if (c.rotated) {
            vars["UCSXDIR"] = "0,1,0";
            vars["UCSYDIR"] = "-1,0,0";
        }
        SeedingCad cad(c.reads, c.seedRead);
        commandUndoOpen = c.frameGroup;
        c.what == text ? DXF_HEADER() : DXF_HEADER_BIN();
        resbuf_16* made = lineList(c.definitions ? "W" : "0");
        int rc = resultError;
        if (c.blockOnly) {
            char name[blockNameBufferSize] = "";
            alt_blkmake_bin(0, "Blok", 0, 0.0, 0.0, 0.0);
            rc = alt_blkmake_bin(1, made);
            alt_blkmake_bin(2, name);
        } else {
            rc = alt_entmake(made);
        }
        freeResbufList(made);
        ASSERT_EQ(rc, resultOk);
        Fixture::forgetWhatWasSent();
        const unsigned long groups = exchangeUndoGroupsSent;
        EXPECT_EQ(c.what == text ? DXF_EOF(1) : DXF_EOF_BIN(c.what == giveBack ? 0 : 1), c.expected);
        // Whether it took or not, the insert went out, in the order of a single command.
        std::string all;
        for (const std::string& t : sent)
            all += t;
        const std::string file = c.what == text ? "C:/Work/DXFOUTT.DXF" : "C:/Work/DXFOUTB.DXF";
        const std::string insert = "_-INSERT *" + file + "\n0,0,0   ";
        std::string expected = c.frameGroup ? "" : "_undo\n_begin\n";
        if (c.rotated)
            expected += "_UCS _S VORNEX_UCS_BACKUP\n_Y  _W ";
        if (c.definitions)
            expected += "_-INSERT *C:/Work/DXFOUTDEF.DXF\n0,0,0   ";
        expected += insert;
        if (c.rotated)
            expected += "_UCS _R VORNEX_UCS_BACKUP\n";
        if (!c.frameGroup)
            expected += "_undo\n_end\n";
        EXPECT_EQ(all, expected);
        ASSERT_FALSE(sent.empty());
        EXPECT_NE(sent.back().find(insert), std::string::npos); // the last send holds the insert
        EXPECT_EQ(handshakes, 1);
        // A failed insert's group is still a step of the CAD's undo.
        EXPECT_EQ(exchangeUndoGroupsSent - groups, c.frameGroup ? 0u : 1u);
        const std::vector<std::string> ended{"_SETENV\nIDCMD\n2001\n"};
        if (c.expected == resultOk) {
            EXPECT_TRUE(logged.empty()) << logged.front();
            EXPECT_TRUE(SeedingCad::echoed.empty());
            // The text exchange ends its round trip always, the binary one only when nothing went in.
            EXPECT_EQ(altSent, c.what == text ? ended : std::vector<std::string>{});
        } else {
            // Logged and told with the file's name; the round trip still ends.
            const std::vector<std::string> textLog{"DXF_EOF:04"},
                binaryLog{"DXF_EOF_BIN:03", "DXF_EOF_BIN:02"};
            EXPECT_EQ(logged, c.what == text ? textLog : binaryLog);
            EXPECT_EQ(altSent, ended);
            EXPECT_EQ(SeedingCad::echoed,
                      std::vector<std::string>{"Soubor " + file + " se nepodařilo vložit do výkresu."});
        }
        if (c.definitions)
            Fixture::forgetProfile();
    }
    commandUndoOpen = false;
}

// A command that ends both exchanges puts their outputs in as one step of the
// CAD's undo: one U takes the command back whole. Whichever of them went in,
// failed or made nothing, the group opens once and ends once.
TEST(OutputExchanges, TheTwoOutputsOfACommandAreOneUndoGroup) {
    struct Case {
        const char* name;
        bool text, binary;  // what the command made
        bool reads;         // the CAD reads the output files
        bool binaryBlocked; // DXFOUTB.DXF cannot be written
        bool frameGroup;
        unsigned groups;
        bool textBlocked = false; // DXFOUTT.DXF cannot be written
    } cases[] = {
        {"both", true, true, true, false, false, 1},
        {"both unreadable", true, true, false, false, false, 1},
        {"the binary one not written", true, true, true, true, false, 1},
        {"text alone", true, false, true, false, false, 1},
        {"binary alone", false, true, true, false, false, 1},
        {"both in the frame's group", true, true, true, false, true, 0},
        {"the text one not written", true, true, true, false, false, 1, true},
        {"neither written", true, true, true, true, false, 0, true},
        {"the text one not written, the binary one unreadable", true, true, false, false, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_NO_FATAL_FAILURE(Fixture::pickOnePoint());
        const std::filesystem::path binaryFile = plat::fs::resolve("C:\\Work\\DXFOUTB.DXF");
        if (c.binaryBlocked) {
            ASSERT_TRUE(std::filesystem::create_directories(binaryFile / "blocked"));
        }
        const std::filesystem::path textFile = plat::fs::resolve("C:\\Work\\DXFOUTT.DXF");
        if (c.textBlocked) {
            ASSERT_TRUE(std::filesystem::create_directories(textFile / "blocked"));
        }
        SeedingCad cad(c.reads, true);
        commandUndoOpen = c.frameGroup;
        DXF_HEADER();
        DXF_HEADER_BIN();
        resbuf_16* line = lineList("0");
        if (c.text) {
            ASSERT_EQ(alt_entmake_txt(line), resultOk);
        }
        if (c.binary) {
            ASSERT_EQ(alt_entmake_bin(line), resultOk);
        }
        freeResbufList(line);
        Fixture::forgetWhatWasSent();
        const unsigned long groups = exchangeUndoGroupsSent;
        beginJointInserts();
        DXF_EOF(1);
        DXF_EOF_BIN(1);
        endJointInserts();
        std::string all;
        for (const std::string& t : sent)
            all += t;
        auto count = [&](const std::string& what) {
            std::size_t n = 0;
            for (std::size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count("_undo\n_begin\n"), c.groups) << all;
        EXPECT_EQ(count("_undo\n_end\n"), c.groups) << all;
        EXPECT_EQ(exchangeUndoGroupsSent - groups, c.groups);
        // Both inserts inside the one group.
        for (const char* file : {"DXFOUTT.DXF", "DXFOUTB.DXF"}) {
            const std::size_t at = all.find(std::string("_-INSERT *C:/Work/") + file);
            if (at == std::string::npos)
                continue;
            if (c.groups > 0) {
                EXPECT_LT(all.find("_undo\n_begin\n"), at) << file;
                EXPECT_GT(all.rfind("_undo\n_end\n"), at) << file;
            }
        }
        if (c.binaryBlocked)
            std::filesystem::remove_all(binaryFile);
        if (c.textBlocked)
            std::filesystem::remove_all(textFile);
    }
    commandUndoOpen = false;
}

namespace {
// A CAD that shows its undo groups (UNDOCTL) and runs what it is sent at
// once, refusing the begins of the plan's numbers; it notes the depth each
// output's insert met.
namespace groupedCad {
int open = 0, begins = 0;
std::vector<int> refused;
std::vector<std::pair<std::string, int>> inserts; // the file, the groups open at its insert

int run(const char* text) {
    sent.emplace_back(text);
    forEachWord(text, [](const std::string& last, const std::string& word) {
        if (last == "_undo" && word == "_begin" &&
            std::find(refused.begin(), refused.end(), ++begins) == refused.end())
            ++open;
        if (last == "_undo" && word == "_end" && open > 0)
            --open;
        if (last == "_-insert" && word.find("dxfout") != std::string::npos) {
            inserts.emplace_back(plat::text::asciiUpper(word.substr(word.rfind('/') + 1)), open);
            SeedingCad::move(3);
        }
    });
    return resultOk;
}

int undoCtl(const char* name, char* buffer) {
    if (std::string(name) != "UNDOCTL")
        return dxftest::getCadVarText(name, buffer);
    std::snprintf(buffer, 4076, "%d", 1 | (open > 0 ? 8 : 0));
    return resultOk;
}
} // namespace groupedCad
} // namespace

// Where the CAD shows its groups, the outputs' joint group begins alone and
// is read back: a begin it refused goes once more, and refused twice the
// text output is not inserted (its file named) while the binary one begins a
// group of its own. No insert runs outside a group; every group ends.
TEST(OutputExchanges, TheOutputsGroupBeginsSeenBeforeTheirInserts) {
    struct Case {
        const char* name;
        std::vector<int> refused; // the begins refused, counted from the first
        int textResult;
        int begins; // sent
        int binaryResult = resultOk;
        unsigned groups = 1;
    } cases[] = {
        {"nothing refused", {}, resultOk, 1},
        {"the begin refused once", {1}, resultOk, 2},
        {"the begin refused twice", {1, 2}, resultError, 3},
        // The binary output's own begin is read back too.
        {"the begin refused twice, the binary's own once", {1, 2, 3}, resultError, 4},
        {"the begin refused twice, the binary's own twice", {1, 2, 3, 4}, resultError, 4, resultError, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_NO_FATAL_FAILURE(Fixture::pickOnePoint());
        vars["HANDSEED"] = "2A0";
        groupedCad::open = groupedCad::begins = 0;
        groupedCad::refused = c.refused;
        groupedCad::inserts.clear();
        DxfCadServices host = cadServiceTable();
        host.sendCommand = groupedCad::run;
        host.getVarText = groupedCad::undoCtl;
        host.busyHandshake = [] { return 1; };
        setCadServices(host);
        DXF_HEADER();
        DXF_HEADER_BIN();
        resbuf_16* line = lineList("0");
        ASSERT_EQ(alt_entmake_txt(line), resultOk);
        ASSERT_EQ(alt_entmake_bin(line), resultOk);
        freeResbufList(line);
        const unsigned long groups = exchangeUndoGroupsSent;
        beginJointInserts();
        EXPECT_EQ(DXF_EOF(1), c.textResult);
        EXPECT_EQ(DXF_EOF_BIN(1), c.binaryResult);
        endJointInserts();
        EXPECT_EQ(groupedCad::begins, c.begins);
        EXPECT_EQ(groupedCad::open, 0);
        EXPECT_EQ(exchangeUndoGroupsSent - groups, c.groups);
        std::vector<std::pair<std::string, int>> expected;
        if (c.textResult == resultOk)
            expected.emplace_back("DXFOUTT.DXF", 1);
        if (c.binaryResult == resultOk)
            expected.emplace_back("DXFOUTB.DXF", 1);
        EXPECT_EQ(groupedCad::inserts, expected);
    }
}

namespace {

// A round trip that holds picked objects for the output: what the insert's
// step had sent when it was asked to hand them over, and whether it could.
struct HeldPicked : PickedHandOver {
    static inline std::vector<std::string> sentBefore;
    static inline std::vector<std::pair<std::string, bool>> asked; // file, own group
    static inline std::vector<std::unordered_set<std::string>> givenBack;
    bool holds = true, hands = true, apart = false;
    bool holdsPicked() const override { return holds; }
    bool holdConsumed(const std::unordered_set<std::string>& back) override {
        givenBack.push_back(back);
        return apart;
    }
    bool replacesNone(const std::unordered_set<std::string>&) const override { return false; }
    void dropConsumed() override {}
    bool handOver(const char* file, bool ownGroup) override {
        sentBefore = sent;
        asked.emplace_back(file, ownGroup);
        // As the round trip does: its erase, then, handed over, the end of the step's own group.
        sent.emplace_back(ownGroup && hands ? "<erase>_undo\n_end\n" : "<erase>");
        return hands;
    }
};

} // namespace

// Picked objects a round trip holds are handed over in the step that inserts
// the output, inside its undo group, and only once the insert took: the
// group's end comes behind the hand-over, not before. An insert the CAD
// could not read hands nothing over and ends its group; one whose picked
// objects could not be handed over ends its group and is no success (the
// caller takes the inserts out). Nothing is held: the insert ends its group
// itself.
TEST(OutputExchanges, PickedObjectsAreHandedOverInTheInsertsStepOnceItTook) {
    struct Case {
        const char* name;
        bool holds, reads, hands, frameGroup;
        int expected;
        std::string after; // what the step sent after the insert
        bool askedOwnGroup;
    } cases[] = {
        {"handed over", true, true, true, false, resultOk, "<erase>_undo\n_end\n", true},
        {"in the frame's group", true, true, true, true, resultOk, "<erase>", false},
        {"unreadable: nothing handed over", true, false, true, false, resultError, "_undo\n_end\n", false},
        {"not handed over", true, true, false, false, resultNotHandedOver, "<erase>_undo\n_end\n", true},
        {"nothing held", false, true, true, false, resultOk, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_NO_FATAL_FAILURE(Fixture::pickOnePoint());
        SeedingCad cad(c.reads, true);
        commandUndoOpen = c.frameGroup;
        auto held = std::make_unique<HeldPicked>();
        held->holds = c.holds;
        held->hands = c.hands;
        heldRoundTrip() = std::move(held);
        HeldPicked::asked.clear();
        HeldPicked::sentBefore.clear();
        DXF_HEADER_BIN();
        resbuf_16* made = lineList("0");
        ASSERT_EQ(alt_entmake(made), resultOk);
        freeResbufList(made);
        Fixture::forgetWhatWasSent();
        EXPECT_EQ(DXF_EOF_BIN(1), c.expected);
        const std::string insert = "_-INSERT *C:/Work/DXFOUTB.DXF\n0,0,0   ";
        std::string all;
        for (const std::string& t : sent)
            all += t;
        EXPECT_EQ(all,
                  (c.frameGroup ? "" : "_undo\n_begin\n") + insert + (c.holds ? c.after : "_undo\n_end\n"));
        const bool asked = c.holds && c.reads;
        ASSERT_EQ(HeldPicked::asked.size(), asked ? 1u : 0u);
        if (asked) {
            EXPECT_EQ(HeldPicked::asked[0],
                      std::make_pair(std::string("C:/Work/DXFOUTB.DXF"), c.askedOwnGroup));
            // Asked once the insert had gone, its group still open.
            ASSERT_FALSE(HeldPicked::sentBefore.empty());
            EXPECT_NE(HeldPicked::sentBefore.back().find(insert), std::string::npos);
            EXPECT_EQ(HeldPicked::sentBefore.back().find("_undo\n_end\n"), std::string::npos);
        }
        // Nothing handed over ends nothing of the round trip here: no IDCMD 2001.
        EXPECT_EQ(altSent.empty(), c.expected != resultError);
        heldRoundTrip().reset();
    }
    commandUndoOpen = false;
}

// The picked objects a module makes again as it was handed them (the input
// database's own records) leave the output where the round trip holds the
// rest apart (they stay in the drawing), and go in with it where it cannot,
// as the kind of object they were (a heavy polyline stays one, its vertices
// as they were); what the module made of its own goes in either way. The round trip hears
// the given-back objects by their owners' handles, in the insert's step
// before the insert.
TEST(OutputExchanges, PickedObjectsGivenBackLeaveTheOutputWhereTheRestIsHeldApart) {
    for (bool apart : {true, false}) {
        SCOPED_TRACE(apart ? "held apart" : "not held apart");
        Fixture f;
        Fixture::write(dxfInFileName,
                       {{0, "SECTION"}, {2, "ENTITIES"}, {0, "POINT"},    {5, "40"}, {8, "0"},      {10, "1"},
                        {20, "2"},      {30, "0"},       {0, "POLYLINE"}, {5, "41"}, {8, "0"},      {66, "1"},
                        {10, "0"},      {20, "0"},       {30, "0"},       {70, "0"}, {0, "VERTEX"}, {5, "42"},
                        {8, "0"},       {10, "0"},       {20, "0"},       {30, "0"}, {0, "VERTEX"}, {5, "43"},
                        {8, "0"},       {10, "5"},       {20, "5"},       {30, "0"}, {0, "SEQEND"}, {5, "44"},
                        {8, "0"},       {0, "ENDSEC"},   {0, "EOF"}});
        ASSERT_GT(loadDxfIn(nullptr, {.skipLayerKeys = true}), 1);
        SeedingCad cad(true, true);
        auto held = std::make_unique<HeldPicked>();
        held->apart = apart;
        heldRoundTrip() = std::move(held);
        HeldPicked::givenBack.clear();
        HeldPicked::asked.clear();
        DXF_HEADER_BIN();
        resbuf_16* made = lineList("0");
        ASSERT_EQ(alt_entmake_bin(made), resultOk);
        freeResbufList(made);
        // The POINT is replaced; the polyline goes back as it was handed over, record by record.
        alt_entnext(1);
        for (resbuf_16* r = alt_entnext(0); r; r = alt_entnext(0))
            ASSERT_EQ(alt_entmake_bin(r), resultOk);
        Fixture::forgetWhatWasSent();
        EXPECT_EQ(DXF_EOF_BIN(1), resultOk);
        ASSERT_EQ(HeldPicked::givenBack.size(), 1u);
        EXPECT_EQ(HeldPicked::givenBack[0], std::unordered_set<std::string>{"41"});
        // Asked in the step's own group, before the insert went.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0], "_undo\n_begin\n");
        auto out = Fixture::read(dxfOutBinFileName);
        std::vector<std::string> types;
        std::vector<double> vertexX;
        const sectionDxf* entities = out->section("ENTITIES", false);
        for (int64_t i = 0; entities && i < entities->count(); ++i) {
            const resbuf_16* r = entities->recordAt(i);
            types.emplace_back(recordType(r));
            for (const resbuf_16* g = r; g && types.back() == "VERTEX"; g = g->next)
                if (g->code == 10)
                    vertexX.push_back(g->value.point[0]);
        }
        const std::vector<std::string> expected =
            apart ? std::vector<std::string>{"LINE"}
                  : std::vector<std::string>{"LINE", "POLYLINE", "VERTEX", "VERTEX", "SEQEND"};
        EXPECT_EQ(types, expected);
        EXPECT_EQ(vertexX, (apart ? std::vector<double>{} : std::vector<double>{0, 5}));
        EXPECT_EQ(HeldPicked::asked.size(), 1u);
        heldRoundTrip().reset();
    }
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
    auto definitions = Fixture::read(dxfOutDefFileName);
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
    Fixture::write(dxfInFileName, {{0, "SECTION"},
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
    ASSERT_EQ(loadDxfIn(nullptr, {.skipLayerKeys = true}), 0);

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
    auto ours = Fixture::read(dxfOutTextFileName);
    EXPECT_EQ(ourReport(*ours), expected);
}

namespace {

// Hands a list to an entity maker and frees it; the maker's answer.
int handOver(int (*maker)(const resbuf_16*), resbuf_16* list) {
    const int rc = maker(list);
    freeResbufList(list);
    return rc;
}

// A text DXF from "code value" lines (one pair a line, the value after the first blank).
std::string dxfOfLines(const char* lines) {
    std::string out, line;
    for (const char* p = lines;; ++p) {
        if (*p == '\n' || !*p) {
            size_t blank = line.find(' ');
            if (blank != std::string::npos)
                out += line.substr(0, blank) + "\r\n" + line.substr(blank + 1) + "\r\n";
            line.clear();
            if (!*p)
                break;
        } else {
            line += *p;
        }
    }
    return out;
}

// The ENTITIES lines of a dump: one line a group, reals with 15 digits.
std::string entitiesDump(dxfDBase& db) {
    std::string all = dxftest::dump(db, 15), out;
    for (size_t at = 0, end; at < all.size(); at = end + 1) {
        end = all.find('\n', at);
        if (all.compare(at, 9, "ENTITIES ") == 0)
            out += all.substr(at, end - at + 1);
    }
    return out;
}

const char* pickedHeader = R"(0 SECTION
2 HEADER
9 $ACADVER
1 AC1018
9 $HANDSEED
5 200
0 ENDSEC
0 SECTION
2 ENTITIES
)";

// Picked objects a conversion would change: spline-fit, curve-fit and 3D
// polylines, a mesh, an insert with attributes, a hatch and a multiline text.
const char* pickedEntities = R"(0 POLYLINE
5 30
100 AcDbEntity
8 0
100 AcDb2dPolyline
66 1
10 0
20 0
30 0
70 4
75 6
0 VERTEX
5 31
100 AcDbEntity
8 0
100 AcDbVertex
100 AcDb2dVertex
10 0
20 0
30 0
70 16
0 VERTEX
5 32
100 AcDbEntity
8 0
100 AcDbVertex
100 AcDb2dVertex
10 5
20 5
30 0
70 16
0 VERTEX
5 33
100 AcDbEntity
8 0
100 AcDbVertex
100 AcDb2dVertex
10 2.5
20 3.125
30 0
70 8
0 SEQEND
5 34
100 AcDbEntity
8 0
0 POLYLINE
5 40
100 AcDbEntity
8 0
100 AcDb2dPolyline
66 1
10 0
20 0
30 0
70 2
0 VERTEX
5 41
100 AcDbEntity
8 0
100 AcDbVertex
100 AcDb2dVertex
10 1
20 1
30 0
70 0
0 VERTEX
5 42
100 AcDbEntity
8 0
100 AcDbVertex
100 AcDb2dVertex
10 2
20 1.5
30 0
42 0.25
70 1
50 0.5
0 SEQEND
5 43
100 AcDbEntity
8 0
0 POLYLINE
5 50
100 AcDbEntity
8 0
100 AcDb3dPolyline
66 1
10 0
20 0
30 0
70 8
0 VERTEX
5 51
100 AcDbEntity
8 0
100 AcDbVertex
100 AcDb3dPolylineVertex
10 1
20 2
30 3
70 32
0 SEQEND
5 52
100 AcDbEntity
8 0
0 POLYLINE
5 60
100 AcDbEntity
8 0
100 AcDbPolygonMesh
66 1
10 0
20 0
30 0
70 16
71 2
72 1
0 VERTEX
5 61
100 AcDbEntity
8 0
100 AcDbVertex
100 AcDbPolygonMeshVertex
10 0
20 0
30 1
70 64
0 VERTEX
5 62
100 AcDbEntity
8 0
100 AcDbVertex
100 AcDbPolygonMeshVertex
10 1
20 0
30 2
70 64
0 SEQEND
5 63
100 AcDbEntity
8 0
0 INSERT
5 70
100 AcDbEntity
8 0
100 AcDbBlockReference
66 1
2 Znacka
10 4
20 5
30 0
0 ATTRIB
5 71
100 AcDbEntity
8 0
100 AcDbText
10 4
20 5
30 0
40 2.5
1 Příčka 12
100 AcDbAttribute
2 CISLO
70 0
0 SEQEND
5 72
100 AcDbEntity
8 0
0 HATCH
5 80
100 AcDbEntity
8 0
100 AcDbHatch
10 0
20 0
30 1.5
210 0
220 0
230 1
2 SOLID
70 1
71 0
91 1
92 7
72 1
73 1
93 3
10 0
20 0
42 0.5
10 10
20 0
10 10
20 10
97 0
75 0
76 1
98 0
0 MTEXT
5 90
100 AcDbEntity
8 0
100 AcDbMText
10 1
20 2
30 0
40 2.5
1 Picked
)";

} // namespace

TEST(BinaryExchange, GivingBackWritesThePickedRecordsAsTheyWere) {
    Fixture f;
    const std::string picked =
        dxfOfLines(pickedHeader) + dxfOfLines(pickedEntities) + dxfOfLines("0 ENDSEC\n0 EOF");
    std::ofstream(plat::fs::resolve("C:\\Work\\DXFIN.DXF"), std::ios::binary) << picked;
    ASSERT_EQ(loadDxfIn(nullptr, {.skipLayerKeys = true}), 21);
    dxfDBase in;
    ASSERT_EQ(dxftest::readText(in, picked), 0);

    // Through either exchange, after what the module made.
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "text" : "binary");
        sent.clear();
        text ? DXF_HEADER() : DXF_HEADER_BIN();
        resbuf_16* line = lineList("0");
        EXPECT_EQ(alt_entmake(line), resultOk);
        freeResbufList(line);
        text ? DXF_EOF(-1) : DXF_EOF_BIN(-1);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NE(sent[0].find(dxfOutBinFileName), std::string::npos);
        auto out = Fixture::read(dxfOutBinFileName);
        EXPECT_EQ(entitiesDump(*out), entitiesDump(in));
    }

    // Nothing picked: nothing inserted, whatever the module made before.
    sent.clear();
    logged.clear();
    altSent.clear();
    std::ofstream(plat::fs::resolve("C:\\Work\\DXFIN.DXF"), std::ios::binary)
        << dxfOfLines(pickedHeader) + dxfOfLines("0 ENDSEC\n0 EOF");
    ASSERT_EQ(loadDxfIn(nullptr, {.skipLayerKeys = true}), 0);
    DXF_HEADER_BIN();
    resbuf_16* line = lineList("0");
    EXPECT_EQ(alt_entmake(line), resultOk);
    freeResbufList(line);
    DXF_EOF_BIN(0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(logged, std::vector<std::string>{"DXF_EOF_BIN:02"});
    EXPECT_EQ(altSent, std::vector<std::string>{"_SETENV\nIDCMD\n2001\n"});
}

TEST(TextExchange, GivingBackLeavesTheOpenBinaryExchangeAndMarksNothing) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(Fixture::pickOnePoint());
    DXF_HEADER_BIN();
    resbuf_16* line = lineList("Binarni");
    EXPECT_EQ(alt_entmake_bin(line), resultOk);
    freeResbufList(line);
    DXF_HEADER();
    line = lineList("Textova");
    EXPECT_EQ(alt_entmake_txt(line), resultOk);
    freeResbufList(line);
    DXF_EOF(-1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(types(*Fixture::read(dxfOutBinFileName)), std::vector<std::string>{"POINT"});

    // The binary exchange still holds its line.
    DXF_EOF_BIN(1);
    ASSERT_EQ(sent.size(), 2u);
    auto out = Fixture::read(dxfOutBinFileName);
    ASSERT_EQ(types(*out), std::vector<std::string>{"LINE"});
    EXPECT_STREQ(groupText(out->section("ENTITIES", false)->recordAt(0), 8), "Binarni");

    // The next text exchange that makes nothing inserts nothing.
    logged.clear();
    DXF_HEADER();
    DXF_EOF(1);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(logged, std::vector<std::string>{"DXF_EOF:02"});
}

TEST(BinaryExchange, NoNonFiniteNumberReachesAFile) {
    Fixture f;
    createTransformContexts();
    DXF_HEADER_BIN();
    // Flat points of a polyline and a hatch moved by a translation.
    EXPECT_EQ(handOver(alt_entmake, buildList(0, "TRANSFORM", 15, pt(100, 200, 0).data(), LIST_END)),
              resultOk);
    EXPECT_EQ(handOver(alt_entmake,
                       buildList(0, "LWPOLYLINE", 100, "AcDbEntity", 8, "0", 100, "AcDbPolyline", 90, 2, 70,
                                 0, 10, pt(0, 0).data(), 42, 0.5, 10, pt(10, 0).data(), LIST_END)),
              resultOk);
    EXPECT_EQ(handOver(alt_entmake,
                       buildList(0, "HATCH", 100, "AcDbEntity", 8, "0", 100, "AcDbHatch", 10,
                                 pt(0, 0, 0).data(), 210, pt(0, 0, 1).data(), 2, "SOLID", 70, 1, 71, 0, 91, 1,
                                 92, 2, 72, 0, 73, 1, 93, 3, 10, pt(0, 0).data(), 10, pt(10, 0).data(), 10,
                                 pt(10, 10).data(), 97, 0, 75, 0, 76, 1, 98, 0, LIST_END)),
              resultOk);
    DXF_EOF_BIN(1);
    ASSERT_EQ(sent.size(), 1u);
    std::ifstream file(plat::fs::resolve("C:\\Work\\DXFOUTB.DXF"), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(file), {});
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    auto out = Fixture::read(dxfOutBinFileName);
    std::vector<double> hatchPoints;
    for (const resbuf_16* g = out->section("ENTITIES", false)->recordAt(1); g; g = g->next)
        if (g->code == 10)
            hatchPoints.insert(hatchPoints.end(), g->value.point, g->value.point + 3);
    EXPECT_EQ(hatchPoints, (std::vector<double>{0, 0, 0, 100, 200, 0, 110, 200, 0, 110, 210, 0}));

    // A number without a DXF form is refused at the entity's call, so nothing
    // is left to insert; both writers refuse it too.
    sent.clear();
    logged.clear();
    DXF_HEADER_BIN();
    auto a = pt(0, 0), b = pt(std::nan(""), 1);
    EXPECT_EQ(handOver(alt_entmake, buildList(0, "LINE", 8, "0", 10, a.data(), 11, b.data(), LIST_END)),
              resultRejected);
    DXF_EOF_BIN(1);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(logged, (std::vector<std::string>{"LINE", "DXF_EOF_BIN:02"}));
    dxfDBase db;
    sectionDxf* ents = db.addSection("ENTITIES", arenaNoBlock);
    auto inf = pt(HUGE_VAL, 0);
    ents->append(ents->buildList(0, "POINT", 8, "0", 10, inf.data(), LIST_END));
    EXPECT_NE(db.writeDxf(plat::fs::resolve("C:\\Work\\inf.dxf").c_str()), 0);
    EXPECT_NE(writeBinaryDxfFile(&db, plat::fs::resolve("C:\\Work\\inf.dxb").c_str()), 0);
}

TEST(TextExchange, AnEllipseMovedByATransformIsMadeWhole) {
    Fixture f;
    createTransformContexts();
    DXF_HEADER();
    EXPECT_EQ(handOver(alt_entmake, buildList(0, "TRANSFORM", 15, pt(5, 0, 0).data(), LIST_END)), resultOk);
    EXPECT_EQ(handOver(alt_entmake, buildList(0, "ELLIPSE", 8, "0", 10, pt(0, 0).data(), 11, pt(2, 0).data(),
                                              40, 0.5, 41, 0.0, 42, 3.14159265358979323846, LIST_END)),
              resultOk);
    DXF_EOF(1);
    auto out = Fixture::read(dxfOutTextFileName);
    std::vector<std::string> expected = {"POLYLINE"};
    expected.insert(expected.end(), 21, "VERTEX");
    expected.push_back("SEQEND");
    EXPECT_EQ(types(*out), expected);
    const resbuf_16* first = findGroup(out->section("ENTITIES", false)->recordAt(1), 10);
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->value.point[0], 7, 1e-12);
    EXPECT_NEAR(first->value.point[1], 0, 1e-12);
}

// An entity whose first record the moving exchange refuses (a POLYLINE
// without its elevation point, a block's start, which no transformation
// takes) takes the records that follow it with it, whether the module makes
// it call by call or in one list; the next entity of its own is made. Both
// exchanges; the binary one keeps 3D polylines as they are.
TEST(Exchanges, AnEntityRefusedAtItsStartTakesItsFollowingRecordsWithIt) {
    auto vertex = [](double x, int flags) {
        return buildList(0, "VERTEX", 8, "0", 10, pt(x, 1).data(), 70, flags, LIST_END);
    };
    struct Exchange {
        const char* name;
        void (*header)();
        int (*eof)(int);
        const char* file;
        int polylineFlags, vertexFlags;
    } exchanges[] = {{"text", DXF_HEADER, DXF_EOF, dxfOutTextFileName, 0, 0},
                     {"binary", DXF_HEADER_BIN, DXF_EOF_BIN, dxfOutBinFileName, 8, 32}};
    for (const Exchange& x : exchanges) {
        SCOPED_TRACE(x.name);
        Fixture f;
        createTransformContexts();
        x.header();
        ASSERT_EQ(handOver(alt_entmake, buildList(0, "TRANSFORM", 15, pt(5, 0, 0).data(), LIST_END)),
                  resultOk);
        // Call by call: the header refused, its vertices and end with it.
        EXPECT_EQ(
            handOver(alt_entmake, buildList(0, "POLYLINE", 8, "0", 66, 1, 70, x.polylineFlags, LIST_END)),
            resultRejected);
        EXPECT_EQ(handOver(alt_entmake, vertex(0, x.vertexFlags)), resultRejected);
        EXPECT_EQ(handOver(alt_entmake, vertex(4, x.vertexFlags)), resultRejected);
        EXPECT_EQ(handOver(alt_entmake, buildList(0, "SEQEND", 8, "0", LIST_END)), resultRejected);
        EXPECT_EQ(handOver(alt_entmake, lineList("0")), resultOk);
        // The whole polyline in one list: none of it.
        EXPECT_EQ(handOver(alt_entmake,
                           buildList(0, "POLYLINE", 8, "0", 66, 1, 70, x.polylineFlags, 0, "VERTEX", 8, "0",
                                     10, pt(0, 2).data(), 70, x.vertexFlags, 0, "VERTEX", 8, "0", 10,
                                     pt(4, 2).data(), 70, x.vertexFlags, 0, "SEQEND", 8, "0", LIST_END)),
                  resultRejected);
        // A block's start: its entities and its end with it.
        EXPECT_EQ(
            handOver(alt_entmake, buildList(0, "BLOCK", 2, "Kus", 70, 0, 10, pt(0, 0).data(), LIST_END)),
            resultRejected);
        EXPECT_EQ(handOver(alt_entmake, lineList("0")), resultRejected);
        EXPECT_EQ(handOver(alt_entmake, buildList(0, "ENDBLK", LIST_END)), resultRejected);
        // A header refused and never ended: the next entity is one of its own.
        EXPECT_EQ(
            handOver(alt_entmake, buildList(0, "POLYLINE", 8, "0", 66, 1, 70, x.polylineFlags, LIST_END)),
            resultRejected);
        EXPECT_EQ(handOver(alt_entmake, lineList("0")), resultOk);
        x.eof(1);
        auto out = Fixture::read(x.file);
        EXPECT_EQ(types(*out), (std::vector<std::string>{"LINE", "LINE"}));
        std::vector<std::string> report =
            ezdxfReport(plat::fs::resolve(std::string("C:\\Work\\") + x.file).string());
        EXPECT_NE(std::find(report.begin(), report.end(), "AUDIT|0"), report.end()) << report[0];
    }
}

// A record the file cannot carry (a non-finite coordinate, a value over the
// format's limit) is refused at the call that carries it, and the entity it
// belongs to goes whole: the records that earlier calls made of it come out
// again, the records that follow it are refused with it. The entities around
// it are written and inserted. Both exchanges; the binary one assembles a 2D
// polyline aside and keeps a 3D one and an INSERT with attributes as records.
TEST(Exchanges, ARecordTheFileCannotCarryTakesOnlyItsOwnEntity) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    auto vertex = [](double x, double y, int flags) {
        return buildList(0, "VERTEX", 8, "Zlom", 10, pt(x, y).data(), 70, flags, LIST_END);
    };
    auto polyline = [](int flags) { return buildList(0, "POLYLINE", 8, "Zlom", 66, 1, 70, flags, LIST_END); };
    auto seqend = [] { return buildList(0, "SEQEND", 8, "Zlom", LIST_END); };
    struct Case {
        const char* name;
        void (*header)();
        int (*eof)(int);
        const char* file;
        int polylineFlags, vertexFlags;
    } cases[] = {{"text", DXF_HEADER, DXF_EOF, dxfOutTextFileName, 0, 0},
                 {"binary 2D", DXF_HEADER_BIN, DXF_EOF_BIN, dxfOutBinFileName, 0, 0},
                 {"binary 3D", DXF_HEADER_BIN, DXF_EOF_BIN, dxfOutBinFileName, 8, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.header();
        EXPECT_EQ(handOver(alt_entmake, lineList("Pred")), resultOk);
        // Call by call: the middle vertex is refused, the polyline goes whole.
        EXPECT_EQ(handOver(alt_entmake, polyline(c.polylineFlags)), resultOk);
        EXPECT_EQ(handOver(alt_entmake, vertex(0, 0, c.vertexFlags)), resultOk);
        EXPECT_EQ(handOver(alt_entmake, vertex(nan, 5, c.vertexFlags)), resultRejected);
        EXPECT_EQ(handOver(alt_entmake, vertex(10, 0, c.vertexFlags)), resultRejected);
        EXPECT_EQ(handOver(alt_entmake, seqend()), resultRejected);
        EXPECT_EQ(handOver(alt_entmake, lineList("Za")), resultOk);
        // A bad last vertex: the end that follows it is the sequence's own.
        EXPECT_EQ(handOver(alt_entmake, polyline(c.polylineFlags)), resultOk);
        EXPECT_EQ(handOver(alt_entmake, vertex(0, 0, c.vertexFlags)), resultOk);
        EXPECT_EQ(handOver(alt_entmake, vertex(inf, 0, c.vertexFlags)), resultRejected);
        EXPECT_EQ(handOver(alt_entmake, seqend()), resultRejected);
        // An INSERT whose second attribute cannot be written.
        ASSERT_TRUE(alt_makeblockdef("Znacka"));
        EXPECT_EQ(handOver(alt_entmake, buildList(0, "INSERT", 8, "Zlom", 66, 1, 2, "Znacka", 10,
                                                  pt(0, 0).data(), LIST_END)),
                  resultOk);
        EXPECT_EQ(handOver(alt_entmake, buildList(0, "ATTRIB", 8, "Zlom", 10, pt(0, 0).data(), 40, 2.5, 1,
                                                  "A", 2, "TAG1", 70, 0, LIST_END)),
                  resultOk);
        EXPECT_EQ(handOver(alt_entmake, buildList(0, "ATTRIB", 8, "Zlom", 10, pt(0, 0).data(), 40, nan, 1,
                                                  "B", 2, "TAG2", 70, 0, LIST_END)),
                  resultRejected);
        EXPECT_EQ(handOver(alt_entmake, seqend()), resultRejected);
        // In one list, and a text value too long for any file.
        EXPECT_EQ(handOver(alt_entmake, buildList(0, "LWPOLYLINE", 8, "Zlom", 90, 2, 70, 0, 10,
                                                  pt(0, 0).data(), 10, pt(nan, 0).data(), LIST_END)),
                  resultRejected);
        const std::string longLayer(300, 'L');
        EXPECT_EQ(handOver(alt_entmake, lineList(longLayer.c_str())), resultRejected);
        EXPECT_EQ(handOver(alt_entmake, lineList("Konec")), resultOk);
        c.eof(1);
        ASSERT_EQ(sent.size(), 1u) << "the rest of the command is inserted";
        auto out = Fixture::read(c.file);
        std::vector<std::string> layers;
        sectionDxf* ents = out->section("ENTITIES", false);
        for (int64_t i = 0; ents && i < ents->count(); ++i)
            layers.push_back(std::string(recordType(ents->recordAt(i))) + " " +
                             groupText(ents->recordAt(i), 8));
        EXPECT_EQ(layers, (std::vector<std::string>{"LINE Pred", "LINE Za", "LINE Konec"}));
        std::vector<std::string> report =
            ezdxfReport(plat::fs::resolve(std::string("C:\\Work\\") + c.file).string());
        EXPECT_NE(std::find(report.begin(), report.end(), "AUDIT|0"), report.end()) << report[0];
    }
}

TEST(BinaryExchange, AModulesPolylineWithoutMarkersIsWrittenWithThem) {
    Fixture f;
    DXF_HEADER_BIN();
    EXPECT_EQ(handOver(alt_entmake, buildList(0, "LWPOLYLINE", 8, "Steny", 70, 1, 10, pt(0, 0).data(), 42,
                                              0.5, 10, pt(10, 0).data(), 10, pt(10, 5).data(), 62, 3, 1001,
                                              "VX_APP", 1000, "x", LIST_END)),
              resultOk);
    DXF_EOF_BIN(1);
    ASSERT_EQ(sent.size(), 1u);
    auto out = Fixture::read(dxfOutBinFileName);
    std::vector<std::string> order;
    for (const resbuf_16* g = out->section("ENTITIES", false)->recordAt(0); g; g = g->next)
        if (g->code >= 0 && g->code != 5)
            order.push_back(std::to_string(g->code) +
                            (g->code == 100 ? std::string(" ") + g->value.text : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"0", "100 AcDbEntity", "6", "8", "62", "100 AcDbPolyline",
                                               "90", "70", "10", "42", "10", "10", "1001", "1000"}));
    std::vector<std::string> report = ezdxfReport(plat::fs::resolve("C:\\Work\\DXFOUTB.DXF").string());
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report[0].substr(0, 6), "ERROR|") << report[0];
}

// Lists of a module without subclass markers, every type the binary exchange
// writes: each record gets the markers of its type, its groups in their
// subclasses, so ezdxf reads what the module made; a type whose subclasses
// the exchange does not know is refused rather than written half.
TEST(BinaryExchange, EveryTypeIsWrittenWithItsSubclassMarkers) {
    Fixture f;
    DXF_HEADER_BIN();
    const double up[3] = {0, 0, 1};
    EXPECT_EQ(handOver(alt_entmake, buildList(0, "MTEXT", 8, "Popisy", 62, 3, 10, pt(10, 20).data(), 40, 2.5,
                                              41, 30.0, 71, 1, 1, "Sloup\\Pbeton", 50, 0.5, LIST_END)),
              resultOk);
    EXPECT_EQ(handOver(alt_entmake, buildList(0, "LEADER", 8, "Popisy", 3, "Standard", 71, 1, 72, 0, 73, 3,
                                              74, 0, 75, 0, 40, 0.0, 41, 0.0, 76, 3, 10, pt(0, 0).data(), 10,
                                              pt(5, 5).data(), 10, pt(10, 5).data(), 210, up, LIST_END)),
              resultOk);
    EXPECT_EQ(handOver(alt_entmake, buildList(0, "HATCH", 8, "Srafy", 10, pt(0, 0).data(), 210, up, 2,
                                              "SOLID", 70, 1, 71, 0, 91, 1, 92, 3, 72, 0, 73, 1, 93, 4, 10,
                                              pt(0, 0).data(), 10, pt(8, 0).data(), 10, pt(8, 6).data(), 10,
                                              pt(0, 6).data(), 97, 0, 75, 1, 76, 1, 98, 0, LIST_END)),
              resultOk);
    EXPECT_EQ(handOver(alt_entmake, buildList(0, "TEXT", 8, "Popisy", 10, pt(1, 1).data(), 40, 2.0, 1,
                                              "Vpravo", 72, 2, 11, pt(9, 1).data(), 73, 2, LIST_END)),
              resultOk);
    EXPECT_EQ(handOver(alt_entmake, buildList(0, "ARC", 10, pt(0, 0).data(), 40, 4.0, 50, 0.0, 51,
                                              1.5707963267948966, 8, "Osy", LIST_END)),
              resultOk);
    // Not known here and without markers: refused, nothing of it written.
    EXPECT_EQ(handOver(alt_entmake, buildList(0, "MULTILEADER", 8, "0", 10, pt(0, 0).data(), LIST_END)),
              resultRejected);
    DXF_EOF_BIN(1);
    auto out = Fixture::read(dxfOutBinFileName);
    EXPECT_EQ(types(*out), (std::vector<std::string>{"MTEXT", "LEADER", "HATCH", "TEXT", "ARC"}));
    // The markers of each record in order.
    std::vector<std::string> markers;
    sectionDxf* ents = out->section("ENTITIES", false);
    for (int64_t i = 0; i < ents->count(); ++i) {
        std::string m = recordType(ents->recordAt(i));
        for (const resbuf_16* g = ents->recordAt(i)->next; g; g = g->next)
            if (g->code == 100)
                m += std::string(" ") + g->value.text;
        markers.push_back(m);
    }
    EXPECT_EQ(markers,
              (std::vector<std::string>{"MTEXT AcDbEntity AcDbMText", "LEADER AcDbEntity AcDbLeader",
                                        "HATCH AcDbEntity AcDbHatch", "TEXT AcDbEntity AcDbText AcDbText",
                                        "ARC AcDbEntity AcDbCircle AcDbArc"}));
    const std::string script =
        "import sys, ezdxf\n"
        "d = ezdxf.readfile(sys.argv[1])\n"
        "print('audit', len(d.audit().errors))\n"
        "for e in d.modelspace():\n"
        "    t = e.dxftype()\n"
        "    if t == 'MTEXT': print(t, e.dxf.layer, e.dxf.color, e.text, e.dxf.char_height, e.dxf.width, "
        "round(e.dxf.rotation, 6))\n"
        "    elif t == 'LEADER': print(t, e.dxf.dimstyle, [tuple(v)[:2] for v in e.vertices])\n"
        "    elif t == 'HATCH': print(t, e.dxf.pattern_name, e.dxf.solid_fill, "
        "[[tuple(v)[:2] for v in p.vertices] for p in e.paths])\n"
        "    elif t == 'TEXT': print(t, e.dxf.text, e.dxf.halign, e.dxf.valign, "
        "tuple(e.dxf.align_point)[:2])\n"
        "    else: print(t, e.dxf.layer, e.dxf.radius, e.dxf.start_angle, e.dxf.end_angle)\n";
    std::string report;
    if (FILE* p = popen(("/usr/bin/python3 -c \"" + script + "\" '" +
                         plat::fs::resolve("C:\\Work\\DXFOUTB.DXF").string() + "' 2>&1")
                            .c_str(),
                        "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, p))
            report += line;
        pclose(p);
    }
    EXPECT_EQ(report, "audit 0\n"
                      "MTEXT Popisy 3 Sloup\\Pbeton 2.5 30.0 28.64789\n"
                      "LEADER Standard [(0.0, 0.0), (5.0, 5.0), (10.0, 5.0)]\n"
                      "HATCH SOLID 1 [[(0.0, 0.0), (8.0, 0.0), (8.0, 6.0), (0.0, 6.0)]]\n"
                      "TEXT Vpravo 2 2 (9.0, 1.0)\n"
                      "ARC Osy 4.0 0.0 90.0\n");
}

// ---- every type a module makes, through both exchanges, judged by ezdxf's own transformation

namespace {

// ezdxf builds the same entities, transforms them by the matrix of the
// target system (origin, x, y, z) and compares the points that fix each
// entity's geometry in world coordinates (arcs and bulges through their
// path's control points, so a bulge to the wrong side shows) with those of
// our file. The text exchange's file has what the old format carries: no
// multiline text or leader, a hatch as solids, an ellipse as a polyline.
const char* exchangeOracle = R"PY(
import sys, math, ezdxf
from ezdxf.math import Matrix44, Vec3
from ezdxf import path as P
ours_file, kind = sys.argv[1], sys.argv[2]
v = [float(a) for a in sys.argv[3:15]]
m = Matrix44.ucs(v[3:6], v[6:9], v[9:12], v[0:3])
lines = open(ours_file, 'rb').read().decode('cp1250').lower().split('\n')
if any(l.strip() in ('nan', '-nan', 'inf', '-inf') for l in lines):
    print('MISMATCH non-finite number')
ours = ezdxf.readfile(ours_file)
ref = ezdxf.new('R2010')
ref.blocks.new('B')
msp = ref.modelspace()
msp.add_line((1, 2, 0), (4, -5, 6))
msp.add_arc((2, 3, 0), 1.5, 30, 120)
msp.add_circle((1, 1, 0), 2.5)
msp.add_text('A', dxfattribs={'insert': (1, 2, 0), 'height': 2, 'rotation': 30})
msp.add_mtext('M', dxfattribs={'insert': (5, 5, 0), 'char_height': 1, 'width': 10, 'text_direction': (0.6, 0.8, 0)})
ins = msp.add_blockref('B', (3, 4, 0), dxfattribs={'rotation': 15, 'xscale': 2, 'yscale': 2, 'zscale': 2})
ins.add_attrib('TAG', 'v', (3, 4, 0), dxfattribs={'height': 1})
msp.add_lwpolyline([(0, 0, 0.1, 0.2, 0.5), (3, 0, 0, 0, -0.25), (3, 2, 0, 0, 0)], format='xyseb', dxfattribs={'elevation': 1.5})
h = msp.add_hatch(dxfattribs={'elevation': (0, 0, 1.25)})
p = h.paths.add_edge_path()
p.add_line((0, 0), (10, 0))
p.add_arc((10, 5), 5, -90, 90)
p.add_ellipse((5, 10), major_axis=(5, 0), ratio=0.4, start_angle=0, end_angle=180)
p.add_line((0, 10), (0, 0))
h.paths.add_polyline_path([(20, 0, 0), (30, 0, 0.5), (30, 5, 0)], is_closed=True)
msp.add_ellipse((1, 2, 3), major_axis=(3, 1, 0), ratio=0.5, start_param=0.2, end_param=2)
msp.add_polyline2d([(0, 0), (5, 1), (6, 4)], dxfattribs={'elevation': (0, 0, 3), 'extrusion': (0, 0.6, 0.8)})
msp.add_polyline3d([(0, 0, 0), (5, 1, 2), (6, 4, -1)])
dim = msp.add_linear_dim(base=(3, 2), p1=(0, 0), p2=(3, 0))
dim.render()
msp.add_leader([(0, 0, 0), (3, 3, 0), (6, 3, 0)])
for e in msp:
    e.transform(m)

def points(e):
    t = e.dxftype()
    if t == 'LINE':
        return [Vec3(e.dxf.start), Vec3(e.dxf.end)]
    if t in ('ARC', 'CIRCLE', 'ELLIPSE', 'LWPOLYLINE', 'POLYLINE'):
        return list(P.make_path(e).control_vertices())
    if t == 'HATCH':
        return [q for path in P.from_hatch(e) for q in path.control_vertices()]
    if t in ('TEXT', 'ATTRIB'):
        ocs = e.ocs()
        a = math.radians(e.dxf.get('rotation', 0))
        at = ocs.to_wcs(Vec3(e.dxf.insert))
        return [at, at + ocs.to_wcs(Vec3(math.cos(a), math.sin(a), 0))]
    if t == 'MTEXT':
        at = Vec3(e.dxf.insert)
        return [at, at + Vec3(e.dxf.text_direction).normalize()]
    if t == 'INSERT':
        mm = e.matrix44()
        out = [mm.transform(Vec3(0, 0, 0)), mm.transform(Vec3(1, 0, 0)), mm.transform(Vec3(0, 1, 0))]
        for a in e.attribs:
            out += points(a)
        return out
    if t == 'DIMENSION':
        return [Vec3(e.dxf.defpoint2), Vec3(e.dxf.defpoint3)]
    if t == 'LEADER':
        return [Vec3(q) for q in e.vertices]
    return []

def compare(name, a, b):
    if len(a) != len(b):
        print('MISMATCH %s: %d points against %d' % (name, len(a), len(b)))
        return
    for i, (x, y) in enumerate(zip(a, b)):
        if not all(math.isfinite(c) for c in x) or not x.isclose(y, abs_tol=1e-9):
            print('MISMATCH %s point %d: %s against %s' % (name, i, x, y))
            return

mine = [e for e in ours.modelspace()]
checked = 0
k = 0
for r in msp:
    t = r.dxftype()
    if kind == 'text' and t in ('MTEXT', 'LEADER'):
        continue
    if k >= len(mine):
        print('MISMATCH %s missing' % t)
        break
    e = mine[k]
    k += 1
    if kind == 'text' and t == 'HATCH':
        if e.dxftype() != 'SOLID':
            print('MISMATCH HATCH as %s' % e.dxftype())
        while k < len(mine) and mine[k].dxftype() == 'SOLID':
            k += 1
        continue
    if kind == 'text' and t == 'ELLIPSE':
        got = list(P.make_path(e).control_vertices()) if e.dxftype() == 'POLYLINE' else []
        compare(t, [got[0], got[-1]] if got else [], [r.start_point, r.end_point])
        checked += 1
        continue
    compare(t + ' as ' + e.dxftype(), points(e), points(r))
    checked += 1
if k != len(mine):
    print('MISMATCH %d more entities' % (len(mine) - k))
print('CHECKED %d' % checked)
)PY";

struct OracleSystem {
    const char* name;
    bool transform, mirror;
    std::array<double, 3> origin, x, y, z;
};

// A rotation by 40 degrees about the tilted axis (1, 1, 1), then a move.
OracleSystem tiltedSystem() {
    const double a = 40 * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    const double k = 1 / std::sqrt(3.0);
    auto rotate = [&](std::array<double, 3> v) {
        std::array<double, 3> axis{k, k, k}, out;
        const double dot = v[0] * k + v[1] * k + v[2] * k;
        const std::array<double, 3> cross{axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                                          axis[0] * v[1] - axis[1] * v[0]};
        for (int i = 0; i < 3; ++i)
            out[i] = v[i] * c + cross[i] * s + axis[i] * dot * (1 - c);
        return out;
    };
    return {"tilted rotation", true, false, {4, -2, 1}, rotate({1, 0, 0}), rotate({0, 1, 0}),
            rotate({0, 0, 1})};
}

// Every type a module makes, in the order the oracle builds them.
void makeEveryType(bool text) {
    const double d = 3.14159265358979323846 / 180;
    auto make = [text](resbuf_16* list) {
        // The old format has no multiline text or leader: refused, not taken for made.
        const bool dropped =
            text && (equalsNoCase(recordType(list), "MTEXT") || equalsNoCase(recordType(list), "LEADER"));
        EXPECT_EQ(alt_entmake(list), dropped ? resultRejected : resultOk) << recordType(list);
        freeResbufList(list);
    };
    EXPECT_TRUE(alt_makeblockdef("B"));
    make(buildList(0, "LINE", 8, "0", 10, pt(1, 2).data(), 11, pt(4, -5, 6).data(), LIST_END));
    make(buildList(0, "ARC", 8, "0", 10, pt(2, 3).data(), 40, 1.5, 50, 30 * d, 51, 120 * d, LIST_END));
    make(buildList(0, "CIRCLE", 8, "0", 10, pt(1, 1).data(), 40, 2.5, LIST_END));
    make(buildList(0, "TEXT", 8, "0", 10, pt(1, 2).data(), 40, 2.0, 1, "A", 50, 30 * d, LIST_END));
    make(buildList(0, "MTEXT", 100, "AcDbEntity", 8, "0", 100, "AcDbMText", 10, pt(5, 5).data(), 40, 1.0, 41,
                   10.0, 1, "M", 11, pt(0.6, 0.8).data(), LIST_END));
    make(buildList(0, "INSERT", 8, "0", 66, 1, 2, "B", 10, pt(3, 4).data(), 41, 2.0, 42, 2.0, 43, 2.0, 50,
                   15 * d, LIST_END));
    make(buildList(0, "ATTRIB", 8, "0", 10, pt(3, 4).data(), 40, 1.0, 1, "v", 2, "TAG", 70, 0, LIST_END));
    make(buildList(0, "SEQEND", 8, "0", LIST_END));
    make(buildList(0, "LWPOLYLINE", 100, "AcDbEntity", 8, "0", 100, "AcDbPolyline", 90, 3, 70, 0, 38, 1.5, 10,
                   pt(0, 0).data(), 40, 0.1, 41, 0.2, 42, 0.5, 10, pt(3, 0).data(), 42, -0.25, 10,
                   pt(3, 2).data(), LIST_END));
    make(buildList(0, "HATCH", 100, "AcDbEntity", 8, "0", 100, "AcDbHatch", 10, pt(0, 0, 1.25).data(), 210,
                   pt(0, 0, 1).data(), 2, "SOLID", 70, 1, 71, 0, 91, 2, 92, 1, 93, 4, 72, 1, 10,
                   pt(0, 0).data(), 11, pt(10, 0).data(), 72, 2, 10, pt(10, 5).data(), 40, 5.0, 50, -90 * d,
                   51, 90 * d, 73, 1, 72, 3, 10, pt(5, 10).data(), 11, pt(5, 0).data(), 40, 0.4, 50, 0.0, 51,
                   180 * d, 73, 1, 72, 1, 10, pt(0, 10).data(), 11, pt(0, 0).data(), 97, 0, 92, 7, 72, 1, 73,
                   1, 93, 3, 10, pt(20, 0).data(), 42, 0.0, 10, pt(30, 0).data(), 42, 0.5, 10,
                   pt(30, 5).data(), 42, 0.0, 97, 0, 75, 0, 76, 1, 98, 0, LIST_END));
    make(buildList(0, "ELLIPSE", 100, "AcDbEntity", 8, "0", 100, "AcDbEllipse", 10, pt(1, 2, 3).data(), 11,
                   pt(3, 1).data(), 40, 0.5, 41, 0.2, 42, 2.0, LIST_END));
    make(buildList(0, "POLYLINE", 8, "0", 66, 1, 10, pt(0, 0, 3).data(), 70, 0, 210, pt(0, 0.6, 0.8).data(),
                   LIST_END));
    for (auto p : {pt(0, 0), pt(5, 1), pt(6, 4)})
        make(buildList(0, "VERTEX", 8, "0", 10, p.data(), LIST_END));
    make(buildList(0, "SEQEND", 8, "0", LIST_END));
    make(buildList(0, "POLYLINE", 8, "0", 66, 1, 10, pt(0, 0).data(), 70, 8, LIST_END));
    for (auto p : {pt(0, 0), pt(5, 1, 2), pt(6, 4, -1)})
        make(buildList(0, "VERTEX", 8, "0", 10, p.data(), 70, 32, LIST_END));
    make(buildList(0, "SEQEND", 8, "0", LIST_END));
    make(buildList(0, "DIMENSION", 100, "AcDbEntity", 8, "0", 100, "AcDbDimension", 10, pt(3, 2).data(), 11,
                   pt(1.5, 2).data(), 70, 32, 1, "", 3, "Standard", 100, "AcDbAlignedDimension", 13,
                   pt(0, 0).data(), 14, pt(3, 0).data(), 50, 0.0, 100, "AcDbRotatedDimension", LIST_END));
    make(buildList(0, "LEADER", 100, "AcDbEntity", 8, "0", 100, "AcDbLeader", 3, "Standard", 71, 1, 72, 0, 73,
                   3, 76, 3, 10, pt(0, 0).data(), 10, pt(3, 3).data(), 10, pt(6, 3).data(), LIST_END));
}

} // namespace

TEST(Exchanges, EveryTypeThroughBothExchangesAsEzdxfTransformsIt) {
    const char* python = "/usr/bin/python3";
    ASSERT_EQ(access(python, X_OK), 0) << "python3-ezdxf is installed by setup.sh";
    const OracleSystem systems[] = {
        {"none", false, false, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"translation", true, false, {10, -20, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        tiltedSystem(),
        // Refused as a whole: what follows is made as given.
        {"mirror", true, true, {0, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (bool binary : {true, false})
        for (const OracleSystem& sys : systems) {
            SCOPED_TRACE(std::string(binary ? "binary, " : "text, ") + sys.name);
            Fixture f;
            createTransformContexts();
            binary ? DXF_HEADER_BIN() : DXF_HEADER();
            if (sys.transform) {
                resbuf_16* t = buildList(0, "TRANSFORM", 15, sys.origin.data(), 16, sys.x.data(), 17,
                                         sys.y.data(), 18, sys.z.data(), LIST_END);
                EXPECT_EQ(alt_entmake(t), sys.mirror ? resultRejected : resultOk);
                freeResbufList(t);
            }
            makeEveryType(!binary);
            binary ? DXF_EOF_BIN(1) : DXF_EOF(1);
            const std::string file =
                plat::fs::resolve(binary ? "C:\\Work\\DXFOUTB.DXF" : "C:\\Work\\DXFOUTT.DXF");
            ASSERT_TRUE(plat::fs::exists(binary ? "C:\\Work\\DXFOUTB.DXF" : "C:\\Work\\DXFOUTT.DXF"));
            const std::string script = (f.root.path() / "oracle.py").string();
            std::ofstream(script) << exchangeOracle;
            std::vector<std::string> argv = {python, script, file, binary ? "binary" : "text"};
            const bool moved = sys.transform && !sys.mirror;
            for (const auto* p : {&sys.origin, &sys.x, &sys.y, &sys.z})
                for (int i = 0; i < 3; ++i) {
                    const double identity[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
                    char text[32];
                    std::snprintf(text, sizeof text, "%.17g",
                                  moved ? (*p)[size_t(i)]
                                        : identity[p == &sys.origin ? 0
                                                   : p == &sys.x    ? 1
                                                   : p == &sys.y    ? 2
                                                                    : 3][i]);
                    argv.push_back(text);
                }
            std::string out;
            ASSERT_EQ(vxtest::runProgram(argv, &out), 0) << out;
            EXPECT_EQ(out.find("MISMATCH"), std::string::npos) << out;
            EXPECT_NE(out.find(binary ? "CHECKED 13" : "CHECKED 10"), std::string::npos) << out;
        }
}
