/*
 * Runs the layer command, the merge of table records and blocks, the purge and the layer key
 * override file on databases read from the DXF templates in the built resource module. The merge
 * tests set a second database beside the drawing, merge it in and look the records up by name,
 * since handles change on the way. Journal entries are checked along with the tables, as they show
 * what was added or refused. The rest parses support files, drives the command interpreter with a
 * recording service and has ezdxf read a written DXF.
 */
#include "cad/cad_layers.h"

#include "cad/cad_interpreter.h"
#include "cad/cad_journal.h"
#include "dxf/dxf_io.h"
#include "dxf/hatch_patterns.h"
#include "dxf/layer_keys.h"
#include "dxf/layer_keys_db.h"
#include "dxf/layer_map.h"
#include "dxf/linetypes.h"
#include "dxf/search_paths.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/resource/resource_module.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

namespace {

// A database read from a DXF template resource. The module is made current only for the read and
// the previous one is put back, so a test may hold two drawings side by side. A failed read is
// only reported and the test goes on, because an ASSERT cannot leave a constructor.
struct Drawing {
    plat::ResourceHandle module = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    dxfDBase db;
    explicit Drawing(unsigned templateId = templateDxfId(2010)) {
        auto previous = plat::setCurrentResourceModule(module);
        EXPECT_EQ(readDxf(&db, dxfResourceSource(templateId)), 0);
        plat::setCurrentResourceModule(previous);
    }
};

// Cuts at each single space and keeps empty tokens, because an empty token stands for Enter. "_c 1
// " with its two trailing spaces gives "_c", "1", "" and "", and an empty text gives one empty
// token.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        size_t e = text.find(' ', at);
        out.push_back(text.substr(at, e == std::string::npos ? std::string::npos : e - at));
        if (e == std::string::npos)
            return out;
        at = e + 1;
    }
}

} // namespace

TEST(CadLayers, LayerCommandChangesTheTable) {
    vxtest::TempRuntimeRoot root;
    Drawing d;
    vxcad::Journal journal(root.path() / "journal.txt");
    // The count covers the prompt at hand, not the whole rest: after "_m" both the name and the
    // closing Enter are to come, yet 1 is expected. In the last two cases _m makes W the current
    // layer first, so turning off W asks the Yes or No question and turning off 0 does not.
    struct {
        const char* typed;
        int needs;
    } cases[] = {
        {"_m", 1},          {"_c 1", 1},         {"_c 1 ", 1}, // an empty layer list, then the option prompt
        {"_c 1  ", 0},      {"_s W ", 0},        {"_off W ", 0},
        {"_off 0", 1},                        // the current layer: Yes or No comes next
        {"_off 0 _y ", 0},  {"_off  _n ", 0}, // Enter names the current layer
        {"_m W _off W", 1}, {"_m W _off 0 ", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vxcad::layerCommandNeeds(split(c.typed), "0"), c.needs) << c.typed;

    std::string clayer = "0";
    vxcad::LayerState s;
    // The current layer stays on unless the question is answered Yes, and is never frozen.
    vxcad::runLayerCommand(d.db, split("_m Stena _c red Stena _off Stena _n _f Stena "), clayer, journal);
    ASSERT_TRUE(vxcad::layerState(d.db, "stena", s));
    EXPECT_EQ(s.colour, 1);
    // Bit 1 of the flags means frozen; the _f on the current layer must leave it clear.
    EXPECT_EQ(s.flags & 1, 0);
    vxcad::runLayerCommand(d.db, split("_lt Continuous Stena _off Stena _y "), clayer, journal);
    EXPECT_EQ(clayer, "Stena");
    ASSERT_TRUE(vxcad::layerState(d.db, "stena", s));
    // DXF stores an off layer as a negative colour, so red 1 becomes -1, and _on below brings 1
    // back without the colour being given again.
    EXPECT_EQ(s.colour, -1);
    vxcad::runLayerCommand(d.db, split("_on stena _lo Stena _s 0 "), clayer, journal);
    ASSERT_TRUE(vxcad::layerState(d.db, "Stena", s));
    EXPECT_EQ(s.colour, 1);
    EXPECT_EQ(s.flags & 4, 4);
    EXPECT_EQ(clayer, "0");
    // A name that cannot be used does not end the command: after the failed _s the tokens still
    // line up and _lt is read, and clayer stays 0.
    vxcad::runLayerCommand(d.db, split("_u Stena _t * _s missing _lt NOSUCH Stena "), clayer, journal);
    ASSERT_TRUE(vxcad::layerState(d.db, "Stena", s));
    EXPECT_EQ(s.flags & 4, 0);
    EXPECT_EQ(clayer, "0");
    // The journal holds all the runs in order: the refused freeze is from the first, the other two
    // errors from the last. Answering No to _off leaves no error.
    EXPECT_EQ(
        journal.texts("error"),
        (std::vector<std::string>{"-LAYER F Stena is current", "-LAYER set missing", "-LAYER ltype NOSUCH"}));
}

TEST(CadLayers, InsertedDefinitionsBringLinetypesStylesAndLayers) {
    vxtest::TempRuntimeRoot root;
    Drawing drawing, defs;
    vxcad::Journal journal(root.path() / "journal.txt");
    linFile lin;
    ASSERT_TRUE(lin.parse("*PLYN,Plyn\nA,12.7,-5.08,[\"PLYN\",STYL2,S=2.54],-6.35\n"));
    sectionDxf* t = defs.db.section("TABLES", false);
    int64_t styles = t->findTable("STYLE", true);
    // The style comes first because the linetype refers to it by handle, which is read back from
    // the new record's group 5.
    int64_t at = t->makeTextStyle(styles, "STYL2", 0, 0, 1, 0, 2.5, "txt");
    std::string handle = groupText(t->recordAt(at), 5);
    pathStore none;
    resbuf_16* groups = lin.buildLtypeGroups("PLYN", {handle}, {}, none, nullptr);
    ASSERT_TRUE(t->makeLinetype(t->findTable("LTYPE", true), "PLYN", "Plyn", groups));
    freeResbufList(groups);
    ASSERT_TRUE(makeLayerRecord(t, t->findTable("LAYER", true), "Plyn", 2, "PLYN", 1, 25));

    // One style, one linetype and one layer; records the two templates share are not counted.
    EXPECT_EQ(vxcad::mergeTableRecords(drawing.db, defs.db, journal), 3);
    vxcad::LayerState s;
    ASSERT_TRUE(vxcad::layerState(drawing.db, "Plyn", s));
    EXPECT_EQ(s.linetype, "PLYN");
    EXPECT_EQ(s.colour, 2);
    // The linetype's text style handle is the drawing's copy of the style.
    sectionDxf* d = drawing.db.section("TABLES", false);
    resbuf_16* ltype = d->recordAt(d->findTableRecord(d->findTable("LTYPE", false), "PLYN"));
    resbuf_16* style = d->recordAt(d->findTableRecord(d->findTable("STYLE", false), "STYL2"));
    // Group 340 of a linetype is a style handle. Copied as it was in the source it could point at
    // nothing, or at some other record, in the drawing.
    EXPECT_STREQ(groupText(ltype, 340), groupText(style, 5));
    EXPECT_EQ(vxcad::mergeTableRecords(drawing.db, defs.db, journal), 0); // nothing twice
}

// A dimension style the drawing lacks comes with its arrow block's name
// (group 5) as it stands and a handle (group 105) of the drawing.
TEST(CadLayers, InsertedDimensionStyleKeepsItsArrowBlock) {
    vxtest::TempRuntimeRoot root;
    Drawing drawing, defs;
    vxcad::Journal journal(root.path() / "journal.txt");
    sectionDxf* t = defs.db.section("TABLES", false);
    const int64_t table = t->findTable("DIMSTYLE", true);
    // In a dimension style the record's handle is group 105, while group 5 here holds a block
    // name. A merge that renewed group 5 as in other tables would lose the arrow.
    resbuf_16* style =
        t->buildList(0, "DIMSTYLE", 105, "7FFE", 100, "AcDbSymbolTableRecord", 100, "AcDbDimStyleTableRecord",
                     2, "Popisy", 70, 0, 5, "_VXLINE1", 40, 50.0, LIST_END);
    ASSERT_GE(t->records.insert(table + 1, style), 0);

    vxcad::mergeTableRecords(drawing.db, defs.db, journal);
    sectionDxf* d = drawing.db.section("TABLES", false);
    const int64_t at = d->findTableRecord(d->findTable("DIMSTYLE", false), "Popisy");
    ASSERT_GE(at, 0);
    resbuf_16* merged = d->recordAt(at);
    EXPECT_STREQ(groupText(merged, 5), "_VXLINE1");
    ASSERT_NE(groupText(merged, 105), nullptr);
    EXPECT_STRNE(groupText(merged, 105), "7FFE");
    EXPECT_EQ(journal.texts("dimstyle"), std::vector<std::string>{"Popisy"});
}

TEST(CadLayers, OverrideFileFromTheDrawingsKeyBlock) {
    vxtest::TempRuntimeRoot root;
    Drawing d;
    ASSERT_TRUE(plat::fs::createDirectories("C:\\Work"));
    // Without the block: the tag line only.
    ASSERT_EQ(vxcad::writeLayerKeysFile(d.db, "C:\\Work\\VORNEX_LAYER_KEYS.cfg"), 5100u);
    layerMap empty;
    ASSERT_TRUE(empty.readFile("C:\\Work\\VORNEX_LAYER_KEYS.cfg", 1));
    EXPECT_EQ(empty.count(), 0);

    layerMap keys;
    // K0 to K11 get colours 1 to 12, so the last key, looked up below as "k11", must give the name
    // "Vrstva 11" and colour 12.
    for (int i = 0; i < 12; ++i) {
        layerInfo r;
        r.name = "Vrstva " + std::to_string(i);
        r.colour = i + 1;
        keys.set("K" + std::to_string(i), r);
    }
    // The tag has a letter outside ASCII, so the round trip also checks the text encoding.
    ASSERT_TRUE(writeLayerKeysBlock(&d.db, keys, "můj tag", 5));
    // Through the CAD's own file and back, as the drawing is saved and opened.
    const std::string native = (root.path() / "saved.dxf").string();
    d.db.prepareForWrite();
    ASSERT_EQ(d.db.writeDxf(native.c_str()), 0);
    dxfDBase reopened;
    ASSERT_EQ(readDxf(&reopened, native.c_str()), 0);
    ASSERT_EQ(vxcad::writeLayerKeysFile(reopened, "C:\\Work\\VORNEX_LAYER_KEYS.cfg"), 5100u);
    layerMap back;
    ASSERT_TRUE(back.readFile("C:\\Work\\VORNEX_LAYER_KEYS.cfg", 1));
    EXPECT_EQ(back.count(), 12);
    EXPECT_EQ(back.tagText(), "můj tag");
    EXPECT_EQ(back.tagNumber(), 5);
    layerInfo r;
    ASSERT_TRUE(back.find("k11", &r));
    EXPECT_EQ(r.name, "Vrstva 11");
    EXPECT_EQ(r.colour, 12);
    // The folder was not created, so the file cannot be written. The result is unsigned, so -5004
    // is compared as 4294962292.
    EXPECT_EQ(vxcad::writeLayerKeysFile(reopened, "C:\\Missing\\x.cfg"), std::uint32_t(-5004));
}

TEST(CadLayers, InsertedBlocksAndPurge) {
    vxtest::TempRuntimeRoot root;
    Drawing drawing, file;
    vxcad::Journal journal(root.path() / "journal.txt");
    layerMap keys;
    keys.set("W1", layerInfo{});
    ASSERT_TRUE(writeLayerKeysBlock(&file.db, keys, "t", 1));
    EXPECT_EQ(vxcad::mergeBlocks(drawing.db, file.db, journal), 1);
    EXPECT_EQ(vxcad::mergeBlocks(drawing.db, file.db, journal), 0);
    resbuf_16* list = nullptr;
    ASSERT_TRUE(readLayerKeysGroups(&drawing.db, &list));
    freeResbufList(list);
    // Referenced from the drawing or from another block, it stays.
    for (const char* section : {"ENTITIES", "BLOCKS"}) {
        sectionDxf* s = drawing.db.section(section, true);
        ASSERT_NE(s, nullptr);
        // The INSERT spells the name in another case than the block, and must hold it all the
        // same.
        const int64_t at = s->append(s->buildList(0, "INSERT", 8, "0", 2, "Vornex_Layer_Keys", LIST_END));
        EXPECT_FALSE(vxcad::purgeBlock(drawing.db, "vornex_layer_keys")) << section;
        // Taken out again so that each section is tried alone and the purge after the loop finds
        // no reference left.
        s->removeAt(at, !s->isArena());
    }
    EXPECT_TRUE(vxcad::purgeBlock(drawing.db, "vornex_layer_keys"));
    EXPECT_FALSE(readLayerKeysGroups(&drawing.db, &list));
    EXPECT_FALSE(vxcad::purgeBlock(drawing.db, "VORNEX_LAYER_KEYS"));
    EXPECT_EQ(vxcad::mergeBlocks(drawing.db, file.db, journal), 1); // defined again after the purge
    // Type and name are given; the verify answer is the one token left.
    EXPECT_EQ(vxcad::purgeCommandNeeds({"_b", "X"}), 1);
}

// An old-format file (the text exchange's) names its layout blocks with "$":
// they are no blocks of the drawing, whatever their case.
TEST(CadLayers, LayoutBlocksOfAnInsertedFileAreNotMerged) {
    vxtest::TempRuntimeRoot root;
    Drawing drawing, file(oldFormatTemplateId);
    vxcad::Journal journal(root.path() / "journal.txt");
    sectionDxf* fileBlocks = file.db.section("BLOCKS", false);
    ASSERT_NE(fileBlocks, nullptr);
    std::vector<std::string> layouts;
    for (int64_t i = 0; i < fileBlocks->count(); ++i)
        if (equalsNoCase(recordType(fileBlocks->recordAt(i)), "BLOCK"))
            layouts.push_back(groupText(fileBlocks->recordAt(i), 2));
    ASSERT_EQ(layouts.size(), 2u);
    for (const std::string& name : layouts)
        EXPECT_EQ(name[0], '$') << name;
    const int64_t before = drawing.db.section("BLOCKS", true)->count();
    // Zero although the drawing has no blocks of these names, as the search below shows: the
    // layouts are skipped for what they are, not because they exist already.
    EXPECT_EQ(vxcad::mergeBlocks(drawing.db, file.db, journal), 0);
    sectionDxf* blocks = drawing.db.section("BLOCKS", false);
    EXPECT_EQ(blocks->count(), before);
    for (const char* name : {"$Model_Space", "$PAPER_SPACE", "$Paper_Space"})
        EXPECT_LT(blocks->findBlock(name), 0) << name;
}

TEST(CadLayers, AnonymousBlocksComeUnderNamesOfTheDrawingWithTheirReferences) {
    vxtest::TempRuntimeRoot root;
    Drawing drawing, file;
    vxcad::Journal journal(root.path() / "journal.txt");
    const double origin[3] = {0, 0, 0};
    // A file whose block Outer holds an INSERT of its anonymous *U1, which the
    // drawing already has as a block of its own; an entity references both.
    auto define = [](dxfDBase& db, const char* name, const char* inner) {
        // The block record is made first because its handle ties the block's begin, contents and
        // end together. The entity is an INSERT when inner is given and a LINE otherwise, which
        // later tells the two *U1 blocks apart.
        sectionDxf* tables = db.section("TABLES", true);
        sectionDxf* blocks = db.section("BLOCKS", true);
        char handle[32] = "";
        ASSERT_TRUE(
            tables->makeBlockRecord(tables->findTable("BLOCK_RECORD", true), name, handle, sizeof handle));
        ASSERT_TRUE(blocks->beginBlock(name, "", handle, 0, 0, 0, 0));
        const double at[3] = {1, 1, 0};
        resbuf_16* r = inner ? blocks->buildList(0, "INSERT", 8, "0", 2, inner, 10, at, LIST_END)
                             : blocks->buildList(0, "LINE", 8, "0", 10, at, 11, at, LIST_END);
        ASSERT_TRUE(blocks->appendOwned(handle, r));
        ASSERT_TRUE(blocks->endBlock(handle));
    };
    define(drawing.db, "*U1", "Vlastni");
    define(file.db, "*U1", nullptr);
    // The reference is written "*u1" and must still follow the rename of *U1.
    define(file.db, "Outer", "*u1");
    sectionDxf* ents = file.db.section("ENTITIES", true);
    ents->append(ents->buildList(0, "INSERT", 8, "0", 2, "Outer", 10, origin, LIST_END));
    ents->append(ents->buildList(0, "INSERT", 8, "0", 2, "*U1", 10, origin, LIST_END));
    // Two blocks come over: the file's *U1, renamed to *U2 because the drawing has a *U1, and
    // Outer under its own name.
    EXPECT_EQ(vxcad::mergeBlocks(drawing.db, file.db, journal), 2);
    sectionDxf* blocks = drawing.db.section("BLOCKS", false);
    ASSERT_GE(blocks->findBlock("*U2"), 0);
    // ents belongs to the file: the merge also rewrites the source's own references, so entities
    // taken over afterwards show the right block.
    EXPECT_STREQ(groupText(ents->recordAt(1), 2), "*U2");
    const int64_t outer = blocks->findBlock("Outer");
    ASSERT_GE(outer, 0);
    EXPECT_STREQ(groupText(blocks->recordAt(outer + 1), 2), "*U2");
    // The drawing's own *U1 is untouched.
    EXPECT_STREQ(groupText(blocks->recordAt(blocks->findBlock("*U1") + 1), 2), "Vlastni");
    EXPECT_STREQ(recordType(blocks->recordAt(blocks->findBlock("*U2") + 1)), "LINE");
}

TEST(CadLayers, SupportFilesOfTheStandIn) {
    // The support files the stand-in serves parse whole, the shape file from the build's generator.
    const auto dir = vxtest::sourceDir() / "cad" / "support";
    linFile lin;
    ASSERT_TRUE(lin.load((dir / "ACADLTISO.LIN").string()));
    EXPECT_EQ(lin.linetypes().size(), 7u);
    shapeParser shapes;
    ASSERT_TRUE(shapes.open((vxtest::buildDir() / "bin" / "support" / "vxtvary.shx").string()));
    EXPECT_EQ(shapes.shapes().size(), 4u);
    unsigned char* bytes = nullptr;
    uint16_t length = 0;
    ASSERT_TRUE(shapes.getShapeData("TRAKCE", &bytes, &length)); // with its subshape
    std::free(bytes);
    std::vector<hatchPattern> patterns;
    for (const char* file : {"ACADLTISO.PAT", "ACADLT.PAT"}) {
        auto text = plat::fs::readNativeFile(dir / file);
        ASSERT_TRUE(text);
        parseHatchPatterns(
            *text, file, 1,
            [](void* c, hatchPattern& p) {
                // The pattern is kept in the vector and an empty one left in its place, so only
                // the vector's patterns are cleared at the end.
                static_cast<std::vector<hatchPattern>*>(c)->push_back(p);
                p = hatchPattern{};
                return true;
            },
            &patterns);
    }
    ASSERT_EQ(patterns.size(), 6u);
    EXPECT_EQ(patterns[2].count, 2u); // CIHLA: two lines, the second with two dashes
    EXPECT_EQ(patterns[2].lines[1]->dashCount, 2u);
    for (auto& p : patterns)
        clearHatchPattern(p);
}

namespace {

// Records the layer and purge calls and answers the others with empty results or success, so the
// interpreter runs without a drawing. layerCommand imitates only _s, writing the name into clayer,
// which the interpreter then shows as CLAYER.
struct LayerServices : vxcad::CadServices {
    std::vector<std::vector<std::string>> layerCalls;
    std::vector<std::string> purged;
    void setEnv(const std::string&, const std::string&) override {}
    std::string getEnv(const std::string&) override { return {}; }
    void openDrawing(const std::string&) override {}
    bool dxfOut(const std::string&, bool, const std::vector<vxcad::SelectionOp>*) override { return true; }
    void erase(const std::vector<vxcad::SelectionOp>&) override {}
    void addLine(const double*, const double*, const std::string&) override {}
    bool insertDrawing(const std::string&, const double*, bool) override { return true; }
    bool layerCommand(const std::vector<std::string>& args, std::string& clayer) override {
        layerCalls.push_back(args);
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "_s")
                clayer = args[i + 1];
        return true;
    }
    bool purgeBlocks(const std::string& names) override {
        purged.push_back(names);
        return true;
    }
};

} // namespace

TEST(CadLayers, TheCommandLineReadsLayerAndPurgeCommands) {
    vxtest::TempRuntimeRoot root;
    vxcad::Journal journal(root.path() / "journal.txt");
    LayerServices services;
    vxcad::CommandInterpreter cli(services, journal);
    // Space and newline both end a token. The space after 3 ends the colour, the first newline is
    // an empty layer list and the second leaves the option prompt, which gives the two empty
    // tokens expected below.
    cli.execute("_-layer _s Stena _c 3 \n\n_-purge\n_b\nVORNEX_LAYER_KEYS\n_n\n");
    ASSERT_EQ(services.layerCalls.size(), 1u);
    EXPECT_EQ(services.layerCalls[0], (std::vector<std::string>{"_s", "Stena", "_c", "3", "", ""}));
    std::string clayer;
    ASSERT_TRUE(cli.getVar("CLAYER", clayer));
    EXPECT_EQ(clayer, "Stena");
    EXPECT_EQ(services.purged, std::vector<std::string>{"VORNEX_LAYER_KEYS"});
    EXPECT_TRUE(cli.idle());
}

TEST(CadLayers, EveryLinetypeOfTheSupportFilesLoadsInEzdxf) {
    // The definitions DXF of all the stand-in's linetypes (texts and shapes
    // with their styles) as key application writes it, judged by ezdxf's audit.
    vxtest::TempRuntimeRoot root;
    Drawing drawing, defs;
    const auto support = vxtest::buildDir() / "bin" / "support";
    // supportPaths and linetypeLibrary outlive the test, so the old paths are kept and put back at
    // the end, and the library is dropped there.
    pathStore saved = supportPaths;
    supportPaths.clear();
    supportPaths.addPaths("ACAD_SUPPORT", plat::fs::fromNative(support).c_str());
    linetypeLibrary = std::make_unique<linFile>();
    ASSERT_TRUE(linetypeLibrary->load(plat::fs::fromNative(support / "ACADLTISO.LIN")));
    layerMap keys;
    sectionDxf* e = drawing.db.section("ENTITIES", true);
    const double p[3] = {0, 0, 0};
    // Each linetype gets a key K_ that maps to a layer L_ using it, and a point on layer K_, so
    // applying the map has to define every linetype in defs.
    for (const linetypeRecord& r : linetypeLibrary->linetypes()) {
        layerInfo info;
        info.name = "L_" + r.name;
        info.linetype = r.name;
        keys.set("K_" + r.name, info);
        e->append(e->buildList(0, "POINT", 100, "AcDbEntity", 8, ("K_" + r.name).c_str(), 100, "AcDbPoint",
                               10, p, LIST_END));
    }
    int added = 0;
    applyLayerMap(&drawing.db, &keys, &defs.db, &added);
    EXPECT_EQ(added, 14); // seven layers, seven linetypes
    const std::string path = (root.path() / "defs.dxf").string();
    defs.db.prepareForWrite();
    ASSERT_EQ(defs.db.writeDxf(path.c_str()), 0);
    // The script stands in single quotes for the shell and gets the file as its argument. Error
    // output joins the report, so a missing Python or ezdxf shows up in the failure text.
    std::string command = "/usr/bin/python3 -c 'import sys, ezdxf\n"
                          "doc = ezdxf.readfile(sys.argv[1])\n"
                          "a = doc.audit()\n"
                          "print(\"AUDIT\", len(a.errors))\n"
                          "for lt in doc.linetypes:\n"
                          "    print(lt.dxf.name, len(lt.pattern_tags.tags))\n' " +
                          path + " 2>&1";
    std::string report;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, f))
            report += buf;
        pclose(f);
    }
    EXPECT_NE(report.find("AUDIT 0"), std::string::npos) << report;
    // The shape linetypes kept their shape groups (shape number 130 and 131 found in the file).
    sectionDxf* t = defs.db.section("TABLES", false);
    for (const char* name : {"CIKCAK", "KOLEJ"}) {
        resbuf_16* r = t->recordAt(t->findTableRecord(t->findTable("LTYPE", false), name));
        ASSERT_NE(r, nullptr) << name;
        // Group 75 of a linetype holds the shape number; embedded text has 0 there, so 130 or more
        // shows that the shape was looked up.
        const resbuf_16* shape = findGroup(r, 75);
        ASSERT_NE(shape, nullptr) << name;
        EXPECT_GE(shape->value.i32, 130) << name;
        EXPECT_NE(report.find(std::string(name) + " "), std::string::npos) << report;
    }
    linetypeLibrary.reset();
    supportPaths = saved;
}
