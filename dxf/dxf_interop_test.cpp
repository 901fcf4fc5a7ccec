// Our readers against drawings written by another program, and our writer's
// output opened by two independent readers (ezdxf with its audit, dxflib).
#include "dxf/dxf_io.h"

#include "common/text_conv.h"
#include "dxf/dxf_testing.h"
#include "platform/resource/resource_module.h"
#include "platform/text/cp1250.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

using namespace dxftest;
namespace fs = std::filesystem;

namespace {

// An absolute path, so PATH plays no part. The fixture checks that it exists before a test body
// runs.
const char* python = "/usr/bin/python3";

fs::path probeScript() {
    return vxtest::sourceDir() / "dxf" / "interop" / "ezdxf_probe.py";
}

// Splits at LF only, so a CR would stay at the end of its line. A last line without LF still
// counts, and an empty string gives no lines.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

// Fixed six decimals make the reports comparable as plain strings: 1e6 / 3 becomes
// "333333.333333", and differences far below a millionth disappear. The probe script has to print
// its numbers the same way.
std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

// Stored texts are in code page 1250, while the reports are UTF-8: the byte EC comes out as C4 9B.
// A missing text (null) counts as empty.
std::string utf8(const char* stored) {
    return plat::text::utf16ToUtf8(cp1250ToWideString(stored ? stored : ""));
}

// The same report as ezdxf_probe.py, made from our database.
std::vector<std::string> probeOurs(dxfDBase& db) {
    // Reports are compared element by element, so the order matters: layers in table order first,
    // then entities in file order.
    std::vector<std::string> out;
    sectionDxf* t = db.section("TABLES", false);
    int64_t cursor = t ? t->findLayerTable() : -1;
    while (resbuf_16* r = t ? t->nextTableRecord(&cursor) : nullptr) {
        // A layer record without group 62 is reported with colour 7, the format's default.
        const resbuf_16* colour = findGroup(r, 62);
        out.push_back("LAYER|" + utf8(groupText(r, 2)) + "|" +
                      std::to_string(colour ? colour->value.i16 : 7) + "|" + utf8(groupText(r, 6)));
    }
    sectionDxf* e = db.section("ENTITIES", false);
    for (int64_t i = 0; e && i < e->count(); ++i) {
        resbuf_16* r = e->recordAt(i);
        std::string type = recordType(r);
        // These records belong to the POLYLINE before them, whose branch below collects the
        // vertices itself. Reporting them here as well would count them twice.
        if (type == "VERTEX" || type == "SEQEND")
            continue;
        // One node holds x, y and z, because the reader folds the codes 10, 20 and 30 into it. In
        // ENTITIES a z missing from the file reads as 0, so three numbers come out. A missing
        // point gives an empty string.
        auto pt = [&](int code) {
            const resbuf_16* n = findGroup(r, code);
            return n ? num(n->value.point[0]) + ";" + num(n->value.point[1]) + ";" + num(n->value.point[2])
                     : "";
        };
        // The group must be present in the record, as there is no empty fallback like the one in
        // pt. The reader stores angles in radians, so callers pass the factor back to degrees:
        // 0.5235987755982988 prints as 30.000000.
        auto real = [&](int code, double f = 1) { return num(findGroup(r, code)->value.real * f); };
        std::string nums, text;
        if (type == "LINE")
            nums = pt(10) + ";" + pt(11);
        else if (type == "CIRCLE")
            nums = pt(10) + ";" + real(40);
        else if (type == "ARC")
            nums = pt(10) + ";" + real(40) + ";" + real(50, dxfDegreesPerRadian) + ";" +
                   real(51, dxfDegreesPerRadian);
        else if (type == "TEXT")
            nums = pt(10), text = utf8(groupText(r, 1));
        else if (type == "POINT")
            nums = pt(10);
        else if (type == "LWPOLYLINE" || type == "POLYLINE") {
            // The two polyline types keep their vertices in different places, and both are
            // gathered as nodes so that one loop can print them. Only x and y are reported.
            std::vector<const resbuf_16*> ps;
            if (type == "LWPOLYLINE") {
                // An LWPOLYLINE is a single record that repeats group 10, once per vertex.
                for (const resbuf_16* n = r; n; n = n->next)
                    if (n->code == 10)
                        ps.push_back(n);
            } else {
                // An old POLYLINE has one VERTEX record per vertex right behind it, and the walk
                // stops at the first record of another type, normally the SEQEND. The POLYLINE's
                // own group 10 is not a vertex and is left out.
                for (int64_t k = i + 1; k < e->count() && !std::strcmp(recordType(e->recordAt(k)), "VERTEX");
                     ++k)
                    ps.push_back(findGroup(e->recordAt(k), 10));
            }
            for (auto* n : ps)
                nums += (nums.empty() ? "" : ";") + num(n->value.point[0]) + ";" + num(n->value.point[1]);
        }
        // Four columns: type, layer, numbers, text. A type without a branch above still gives a
        // line, with the last two columns empty, so an unexpected entity shows up as a difference.
        out.push_back(type + "|" + utf8(groupText(r, 8)) + "|" + nums + "|" + text);
    }
    return out;
}

// ezdxf's output for several files, by file: one interpreter for all, as its
// start takes far longer than a drawing.
std::map<std::string, std::string> probeOutputs(const std::vector<fs::path>& files) {
    std::vector<std::string> argv{python, probeScript().string(), "probe"};
    for (auto& f : files)
        argv.push_back(f.string());
    std::string out;
    int rc = vxtest::runProgram(argv, &out);
    EXPECT_EQ(rc, 0) << "ezdxf could not read every file\n" << out;
    std::map<std::string, std::string> outputs;
    // Points into a map value. Inserting into a std::map does not move existing values, so the
    // pointer stays valid while later files are added.
    std::string* current = nullptr;
    for (auto& l : lines(out)) {
        if (l.rfind("FILE|", 0) == 0)
            current = &outputs[l.substr(5)];
        else if (current)
            *current += l + "\n";
        else
            ADD_FAILURE() << "probe output before its FILE line: " << l;
    }
    // The keys are the paths as the script echoes them, so it must print each one exactly as it
    // was passed in.
    for (auto& f : files)
        EXPECT_TRUE(outputs.count(f.string())) << "ezdxf did not report " << f;
    return outputs;
}

// ezdxf's reports of several files, by file; audit errors fail the test.
std::map<std::string, std::vector<std::string>> probeEzdxf(const std::vector<fs::path>& files) {
    std::map<std::string, std::vector<std::string>> reports;
    for (auto& [file, out] : probeOutputs(files)) {
        // Creates the entry even when no line follows, so a drawing without layers and entities
        // has an empty report rather than none.
        std::vector<std::string>& v = reports[file];
        for (auto& l : lines(out)) {
            // probeOurs has no such line, so it would break the comparison. A test that needs the
            // version reads probeOutputs directly.
            if (l.rfind("VERSION|", 0) == 0)
                continue;
            if (l.rfind("AUDIT|", 0) == 0) {
                EXPECT_EQ(l, "AUDIT|0") << file;
                continue;
            }
            v.push_back(l);
        }
    }
    return reports;
}

// Binary mode keeps CR and LF as they are in the file. A file that cannot be opened gives an empty
// string.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// GoogleTest builds a new fixture for each test, so every test has its own root object. A failed
// assertion in SetUp skips the test body.
struct Interop : testing::Test {
    vxtest::TempRuntimeRoot root;
    void SetUp() override { ASSERT_TRUE(fs::exists(python)) << "python3-ezdxf is installed by setup.sh"; }
};

TEST_F(Interop, ReadsDrawingsWrittenByEzdxf) {
    struct Case {
        const char* version;
        const char* format;
        bool crlf;
    } cases[] = {
        {"R12", "text", false},   {"R12", "text", true},   {"R12", "binary", false},
        {"R2000", "text", false}, {"R2000", "text", true}, {"R2000", "binary", false},
        {"R2010", "text", false}, {"R2018", "text", true}, {"R2018", "binary", false},
    };
    auto what = [](const Case& c) {
        return std::string(c.version) + " " + c.format + (c.crlf ? " CR LF" : "");
    };
    std::vector<std::string> make{python, probeScript().string(), "make"};
    std::vector<fs::path> files;
    for (auto& c : cases) {
        // The name takes the size before the push, so the files are in0.dxf to in8.dxf and index i
        // is the same case in both vectors. The loops below rely on that.
        files.push_back(root.path() / ("in" + std::to_string(files.size()) + ".dxf"));
        // The script takes triples of version, format and path, which lets one interpreter run
        // make all nine drawings.
        make.insert(make.end(), {c.version, c.format, files.back().string()});
    }
    ASSERT_EQ(vxtest::runProgram(make), 0);
    for (size_t i = 0; i < files.size(); ++i) {
        if (!cases[i].crlf)
            continue;
        std::string s = slurp(files[i]), t;
        // Expects bare LF line ends, as every LF gets a CR in front. A file that already had CR LF
        // would end up with CR CR LF, which our reader takes as an extra empty line.
        for (char ch : s)
            t += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before anyone reads the file again.
        std::ofstream(files[i], std::ios::binary) << t;
    }
    // Must come after the change of line ends, so that ezdxf and our reader see the same bytes.
    auto theirs = probeEzdxf(files);
    for (size_t i = 0; i < files.size(); ++i) {
        dxfDBase db;
        // One call serves both formats: readDxf tries the binary reader first and turns to the
        // text reader when the sentinel is missing (-9).
        ASSERT_EQ(readDxf(&db, files[i].c_str()), 0) << what(cases[i]);
        EXPECT_EQ(probeOurs(db), theirs[files[i].string()]) << what(cases[i]);
        // Read, written and read again it is the same database.
        dxfDBase again;
        ASSERT_EQ(readText(again, writeToMemory(db)), 0) << what(cases[i]);
        EXPECT_EQ(firstDifference(again, db), "") << what(cases[i]);
    }
}

// What dxflib sees of a file, in the probe's form (layers and the entities we write).
struct DxflibLayers : DL_CreationAdapter {
    int count = 0;
    void addLayer(const DL_LayerData&) override { ++count; }
};

// Callbacks append in file order. The adapter's other callbacks do nothing, so an entity type
// without an override here is silently absent, and a drawing compared with this report should hold
// only these four types. Texts keep the encoding dxflib delivers.
struct DxflibProbe : DL_CreationAdapter {
    std::vector<std::string> out;
    // dxflib sets the current attributes before it calls an add method, so this is the layer of
    // the entity being reported.
    std::string layer() { return attributes.getLayer(); }
    void addLayer(const DL_LayerData& d) override {
        out.push_back("LAYER|" + d.name + "|" + std::to_string(attributes.getColor()) + "|" +
                      attributes.getLinetype());
    }
    void addLine(const DL_LineData& d) override {
        out.push_back("LINE|" + layer() + "|" + num(d.x1) + ";" + num(d.y1) + ";" + num(d.z1) + ";" +
                      num(d.x2) + ";" + num(d.y2) + ";" + num(d.z2) + "|");
    }
    void addCircle(const DL_CircleData& d) override {
        out.push_back("CIRCLE|" + layer() + "|" + num(d.cx) + ";" + num(d.cy) + ";" + num(d.cz) + ";" +
                      num(d.radius) + "|");
    }
    // dxflib hands over angles in degrees, as the file has them, so nothing is converted here,
    // unlike in probeOurs.
    void addArc(const DL_ArcData& d) override {
        out.push_back("ARC|" + layer() + "|" + num(d.cx) + ";" + num(d.cy) + ";" + num(d.cz) + ";" +
                      num(d.radius) + ";" + num(d.angle1) + ";" + num(d.angle2) + "|");
    }
    void addText(const DL_TextData& d) override {
        out.push_back("TEXT|" + layer() + "|" + num(d.ipx) + ";" + num(d.ipy) + ";" + num(d.ipz) + "|" +
                      d.text);
    }
};

TEST_F(Interop, TemplateDrawingsAreValid) {
    auto mod = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    ASSERT_NE(mod, nullptr);
    struct Case {
        unsigned id;
        const char* version;
    } cases[] = {{195, "AC1009"}, {197, "AC1018"}, {204, "AC1021"}, {206, "AC1024"}};
    // The path is rebuilt from the id wherever it is needed, and its string is also the key into
    // the probe's outputs.
    auto file = [&](const Case& c) { return root.path() / ("template" + std::to_string(c.id) + ".dxf"); };
    std::vector<fs::path> files;
    for (auto& c : cases) {
        auto bytes = mod->resource("BINARY", c.id);
        ASSERT_TRUE(bytes) << c.id;
        files.push_back(file(c));
        // The resource bytes go to disk untouched, without our reader or writer, so this test
        // judges the templates themselves.
        std::ofstream(files.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    }
    // The raw output is needed here because probeEzdxf drops the VERSION line.
    auto outputs = probeOutputs(files);
    for (auto& c : cases) {
        const std::string& out = outputs[file(c).string()];
        // The line feed in the pattern pins the end of the line, so a longer version string does
        // not match. probeOutputs ends every line with one, the last included.
        EXPECT_NE(out.find(std::string("VERSION|") + c.version + "\n"), std::string::npos) << c.id;
        EXPECT_NE(out.find("AUDIT|0\n"), std::string::npos) << c.id << "\n" << out;
        EXPECT_NE(out.find("LAYER|0|7|Continuous\n"), std::string::npos) << c.id;
        DxflibLayers layers;
        DL_Dxf dxf;
        EXPECT_TRUE(dxf.in(file(c).string(), &layers)) << c.id;
        EXPECT_GE(layers.count, 1) << c.id;
    }
}

TEST_F(Interop, OurDrawingsOpenInEzdxfAndDxflib) {
    auto mod = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    ASSERT_NE(mod, nullptr);
    // dxfResourceSource(id) only carries a number. The reader looks it up in the current module,
    // so the module must be set before the first readDxf.
    auto previous = plat::setCurrentResourceModule(mod);
    // Bytes of code page 1250. The literal is split after E1 and F3 because a hexadecimal escape
    // takes every hex digit that follows, and the next letters, "b" and "d", are such digits.
    const std::string czech = "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1"
                              "belsk\xE9 \xF3"
                              "dy";
    std::vector<fs::path> files;
    std::map<std::string, std::vector<std::string>> oursByFile;
    for (unsigned id : {195u, 197u, 204u, 206u}) {
        dxfDBase db;
        ASSERT_EQ(readDxf(&db, dxfResourceSource(id)), 0) << id;
        // Above level 1009 entities carry subclass markers (group 100) and an owner handle. The
        // R12 template gets neither, so the helpers below build each record in two forms.
        bool modern = db.level > 1009;
        sectionDxf* t = db.section("TABLES", false);
        ASSERT_TRUE(makeLayerRecord(t, t->findLayerTable(), "St\xECny", 1, "Continuous", 1, 25));
        ASSERT_TRUE(makeLayerRecord(t, t->findLayerTable(), "Osy", 5, "Continuous", 1, -3));
        // Entities as the exchanges make them: owned by model space from R2000 on.
        const char* owner = "0";
        if (modern) {
            int64_t br = t->findTable("BLOCK_RECORD", false);
            // Group 5 of the *Model_Space block record is the handle that entities in model space
            // name as their owner.
            owner = groupText(t->recordAt(t->findTableRecord(br, "*Model_Space")), 5);
            ASSERT_NE(owner, nullptr);
        }
        sectionDxf* e = db.section("ENTITIES", true);
        // 1e6 / 3 has no finite decimal form, so it exercises the writer's rounding as well as
        // plain values would not.
        double a[3] = {0.5, -2.25, 0}, b[3] = {1e6 / 3, 7, 0}, c[3] = {10, 20, 0};
        // Joins the common head and the entity's own groups into one record, with the subclass
        // marker between them in the modern form. The assertion returns from the lambda only, so a
        // failure is recorded while the test goes on.
        auto entity = [&](resbuf_16* common, const char* subclass, resbuf_16* own) {
            resbuf_16* r = modern
                               ? e->buildList(LIST_SPLICE, common, 100, subclass, LIST_SPLICE, own, LIST_END)
                               : e->buildList(LIST_SPLICE, common, LIST_SPLICE, own, LIST_END);
            ASSERT_TRUE(e->appendOwned(modern ? owner : nullptr, r));
        };
        auto head = [&](const char* type, const char* layer) {
            return modern ? e->buildList(0, type, 100, "AcDbEntity", 8, layer, LIST_END)
                          : e->buildList(0, type, 8, layer, LIST_END);
        };
        entity(head("LINE", "St\xECny"), "AcDbLine", e->buildList(10, a, 11, b, LIST_END));
        entity(head("CIRCLE", "Osy"), "AcDbCircle", e->buildList(10, c, 40, 5.5, LIST_END));
        // A modern ARC has two subclass parts: centre and radius under AcDbCircle, then the angles
        // under AcDbArc, so the second marker sits inside the list. Angles are in radians here and
        // reach the file as 30 and 270 degrees.
        entity(head("ARC", "Osy"), "AcDbCircle",
               modern ? e->buildList(10, c, 40, 2.0, 100, "AcDbArc", 50, 0.5235987755982988, 51,
                                     4.71238898038469, LIST_END)
                      : e->buildList(10, c, 40, 2.0, 50, 0.5235987755982988, 51, 4.71238898038469, LIST_END));
        entity(head("TEXT", "St\xECny"), "AcDbText",
               e->buildList(10, a, 40, 2.5, 1, czech.c_str(), LIST_END));
        // The superscript two is not in code page 1250, so the stored text holds it as a \U+
        // escape. Above level 1020 the writer turns it into the real UTF-8 character; for older
        // levels the escape goes out unchanged.
        entity(head("TEXT", "0"), "AcDbText", e->buildList(10, c, 40, 2.5, 1, "m\\U+00b2 x", LIST_END));
        db.completeTextStyles();
        db.prepareForWrite();
        fs::path file = root.path() / ("out" + std::to_string(id) + ".dxf");
        ASSERT_EQ(db.writeDxf(file.c_str()), 0);

        // Taken after the preparation and the write, so it includes whatever they changed in the
        // database.
        std::vector<std::string> ours = probeOurs(db);
        // std::replace swaps whole lines that are equal, so the string must match the report line
        // of the last TEXT exactly. Changing point c or the layer of that TEXT means changing it
        // here too.
        if (db.level <= 1020) // readers show the escapes of older files as they are
            std::replace(ours.begin(), ours.end(),
                         std::string("TEXT|0|10.000000;20.000000;0.000000|m\xC2\xB2 x"),
                         std::string("TEXT|0|10.000000;20.000000;0.000000|m\\U+00b2 x"));
        files.push_back(file);
        oursByFile[file.string()] = ours;

        // dxflib reports every layer record and the entities it knows, with
        // texts as the file holds them (code page 1250 below level 1021).
        DxflibProbe probe;
        DL_Dxf dxf;
        ASSERT_TRUE(dxf.in(file.string(), &probe)) << id;
        std::vector<std::string> expected = ours;
        // ours is UTF-8 while these files hold code page bytes that dxflib passes on as they are,
        // so the expected lines are turned back: C4 9B becomes EC again.
        if (db.level <= 1020)
            for (auto& l : expected)
                l = plat::text::utf8ToCp1250(l);
        EXPECT_EQ(probe.out, expected) << id;
    }
    plat::setCurrentResourceModule(previous);
    // ezdxf sees what we wrote, file by file.
    auto theirs = probeEzdxf(files);
    for (auto& f : files)
        EXPECT_EQ(theirs[f.string()], oursByFile[f.string()]) << f;
}

// ezdxf's "attached" report of several files, by file (its lines after the FILE line).
std::map<std::string, std::vector<std::string>> attachedEzdxf(const std::vector<fs::path>& files) {
    // Unlike probeEzdxf this keeps the AUDIT lines for the caller to compare, because some
    // drawings are expected to have entities removed by the audit.
    std::vector<std::string> argv{python, probeScript().string(), "attached"};
    for (auto& f : files)
        argv.push_back(f.string());
    std::string out;
    EXPECT_EQ(vxtest::runProgram(argv, &out), 0) << "ezdxf could not read every file\n" << out;
    std::map<std::string, std::vector<std::string>> reports;
    std::vector<std::string>* current = nullptr;
    for (auto& l : lines(out)) {
        if (l.rfind("FILE|", 0) == 0)
            current = &reports[l.substr(5)];
        else if (current)
            current->push_back(l);
    }
    return reports;
}

// A drawing from a template resource with the block ZNACKA defined, and the
// model space's handle for its entities (null in a drawing without handles).
struct TemplateDrawing {
    dxfDBase db;
    const char* owner = nullptr;
    sectionDxf* entities = nullptr;
    // Needs a current resource module that holds the template, since the drawing is read by
    // resource id.
    explicit TemplateDrawing(unsigned id) {
        EXPECT_EQ(readDxf(&db, dxfResourceSource(id)), 0) << id;
        sectionDxf* tables = db.section("TABLES", false);
        sectionDxf* blocks = db.section("BLOCKS", true);
        // Receives the handle of the new block record, which then owns the block's contents. It
        // stays unused in the old format, where blockOwner is null.
        char record[32] = "";
        if (db.level > 1009) {
            int64_t br = tables->findTable("BLOCK_RECORD", false);
            owner = groupText(tables->recordAt(tables->findTableRecord(br, "*Model_Space")), 5);
            EXPECT_TRUE(tables->makeBlockRecord(br, "ZNACKA", record, sizeof record));
        }
        const char* blockOwner = db.level > 1009 ? record : nullptr;
        // The order matters: in the BLOCKS section a block's entities are the records between its
        // start and its end.
        EXPECT_TRUE(blocks->beginBlock("ZNACKA", nullptr, blockOwner, 0, 0, 0, 0));
        double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
        resbuf_16* line =
            blocks->buildList(0, "LINE", 100, "AcDbEntity", 8, "0", 100, "AcDbLine", 10, a, 11, b, LIST_END);
        EXPECT_TRUE(blockOwner ? blocks->appendOwned(blockOwner, line) : blocks->append(line) >= 0);
        EXPECT_TRUE(blocks->endBlock(blockOwner));
        entities = db.section("ENTITIES", true);
    }
    // A null owner selects the plain append of the old format. The assertion leaves only this
    // method, so the calling test continues after a failure.
    void add(resbuf_16* r) {
        ASSERT_TRUE(owner ? entities->appendOwned(owner, r) : entities->append(r) >= 0);
    }
};

// Block references with attributes, over drawings a seeded generator makes:
// an INSERT's flag set, cleared or missing, before or after its name; no to
// three ATTRIBs behind it, their SEQEND there or not; stray ATTRIBs and
// SEQENDs and other entities between; old-format and current drawings. Both
// writers give files ezdxf reads, each INSERT carrying exactly the ATTRIBs
// that follow it up to a SEQEND, and its audit removes only the ATTRIBs that
// belong to no INSERT.
TEST_F(Interop, AttributesReachReadersWithTheirBlockReferenceAndNoOtherEntity) {
    auto mod = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    ASSERT_NE(mod, nullptr);
    auto previous = plat::setCurrentResourceModule(mod);
    // The fixed seed gives the same drawings on every run, as the standard defines the sequence of
    // mt19937. Adding or moving a call to rng() changes all the drawings after it.
    std::mt19937 rng(7301);
    constexpr int cases = 120;
    std::vector<fs::path> files;
    std::map<std::string, std::vector<std::string>> expected;
    for (int c = 0; c < cases; ++c) {
        TemplateDrawing d(rng() % 2 ? 206u : 195u);
        double p[3] = {double(c), 1, 0}, q[3] = {double(c), 2, 0};
        // Numbers the ATTRIB texts within a drawing ("A17_0", "A17_1"), so the report shows which
        // INSERT received which attribute.
        int attribute = 0;
        auto attrib = [&] {
            const std::string text = "A" + std::to_string(c) + "_" + std::to_string(attribute++);
            d.add(d.entities->buildList(0, "ATTRIB", 100, "AcDbEntity", 8, "0", 100, "AcDbText", 10, p, 40,
                                        2.5, 1, text.c_str(), 100, "AcDbAttribute", 2, "CISLO", 70, 0,
                                        LIST_END));
        };
        auto seqend = [&] { d.add(d.entities->buildList(0, "SEQEND", 100, "AcDbEntity", 8, "0", LIST_END)); };
        for (int items = 1 + int(rng() % 6); items > 0; --items) {
            // The values 3 to 6 fall to the default, so about four items in seven are block
            // references.
            switch (rng() % 7) {
            case 0:
                d.add(d.entities->buildList(0, "LINE", 100, "AcDbEntity", 8, "0", 100, "AcDbLine", 10, p, 11,
                                            q, LIST_END));
                break;
            case 1:
                d.add(d.entities->buildList(0, "TEXT", 100, "AcDbEntity", 8, "0", 100, "AcDbText", 10, p, 40,
                                            2.5, 1, "T", 100, "AcDbText", LIST_END));
                break;
            case 2:
                rng() % 2 ? attrib() : seqend(); // a stray
                break;
            default: {
                const unsigned flag = rng() % 3; // missing, 0, 1
                const bool late = rng() % 2;
                resbuf_16* head = d.entities->buildList(0, "INSERT", 100, "AcDbEntity", 8, "0", 100,
                                                        "AcDbBlockReference", LIST_END);
                resbuf_16* name = d.entities->buildList(2, "ZNACKA", 10, p, LIST_END);
                // flag 1 writes the value 0 and flag 2 the value 1; flag 0 leaves group 66 out.
                // The value is drawn independently of the ATTRIBs that follow, so the drawing may
                // contradict itself on purpose.
                resbuf_16* f = flag ? d.entities->buildList(66, int(flag - 1), LIST_END) : nullptr;
                d.add(late || !f ? d.entities->buildList(LIST_SPLICE, head, LIST_SPLICE, name, LIST_SPLICE, f,
                                                         LIST_END)
                                 : d.entities->buildList(LIST_SPLICE, head, LIST_SPLICE, f, LIST_SPLICE, name,
                                                         LIST_END));
                for (unsigned k = rng() % 4; k > 0; --k)
                    attrib();
                if (rng() % 4)
                    seqend();
            }
            }
        }
        // What a reader must see: an INSERT owns the ATTRIBs that a SEQEND ends.
        std::vector<std::string> want;
        // The expectation comes from the finished list, not from the generator's choices: a stray
        // ATTRIB or SEQEND can land right behind an INSERT left open and complete its run. Every
        // ATTRIB counts as a stray first, and the owned ones are subtracted below.
        int strays = 0;
        for (int64_t i = 0; i < d.entities->count(); ++i) {
            std::string type = recordType(d.entities->recordAt(i));
            if (type == "ATTRIB")
                ++strays;
            if (type != "INSERT")
                continue;
            // INSERT, ATTRIB, ATTRIB, SEQEND at 0 to 3 leaves j at 3: two attributes are owned and
            // strays drops by 2. Without the SEQEND the line reads "INSERT|0|" and both stay
            // strays.
            int64_t j = i + 1;
            std::string texts;
            while (j < d.entities->count() && std::string(recordType(d.entities->recordAt(j))) == "ATTRIB")
                texts += (texts.empty() ? "" : ";") + std::string(groupText(d.entities->recordAt(j++), 1));
            const bool ended =
                j < d.entities->count() && std::string(recordType(d.entities->recordAt(j))) == "SEQEND";
            want.push_back("INSERT|" + std::to_string(ended ? j - i - 1 : 0) + "|" + (ended ? texts : ""));
            if (ended)
                strays -= int(j - i - 1);
        }
        // The last number is how many entities the audit should remove, here exactly the ATTRIBs
        // without an INSERT.
        want.push_back("AUDIT|0|" + std::to_string(strays));
        d.db.prepareForWrite();
        for (bool binary : {false, true}) {
            fs::path file = root.path() / ("attributes" + std::to_string(c) + (binary ? "b" : "t") + ".dxf");
            ASSERT_EQ(binary ? writeBinaryDxfFile(&d.db, file.c_str()) : d.db.writeDxf(file.c_str()), 0)
                << file;
            files.push_back(file);
            expected[file.string()] = want;
        }
    }
    plat::setCurrentResourceModule(previous);
    auto reports = attachedEzdxf(files);
    for (auto& f : files)
        EXPECT_EQ(reports[f.string()], expected[f.string()]) << f;
}

// Binary data of every length reaches readers whole: a text DXF holds at most
// 127 bytes (254 hexadecimal digits) a line, as a CAD writes it, and ezdxf
// joins the chunks into the same bytes, for proxy graphics (310) and binary
// extended data (1004) alike, from both writers; our reader gives the same
// bytes back as consecutive groups.
TEST_F(Interop, BinaryDataOfAnyLengthReachesReadersInChunksOfTheFormatsSize) {
    auto mod = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    ASSERT_NE(mod, nullptr);
    auto previous = plat::setCurrentResourceModule(mod);
    TemplateDrawing d(206);
    // Only the template's read needs the module, so it is put back at once.
    plat::setCurrentResourceModule(previous);
    sectionDxf* tables = d.db.section("TABLES", false);
    // Extended data starts with group 1001 and an application name, which the format wants
    // registered in the APPID table.
    ASSERT_TRUE(tables->makeAppId(tables->findTable("APPID", true), "VXTEST"));
    std::mt19937 rng(1004);
    // Lengths on both sides of the chunk limits 127, 254 and 381: 127 fits one chunk, 128 needs
    // 127 + 1, and 1000 needs seven full chunks and one of 111.
    std::vector<std::size_t> lengths = {1, 126, 127, 128, 200, 254, 255, 256, 381, 382, 1000};
    while (lengths.size() < 200)
        lengths.push_back(1 + rng() % 700);
    auto bytesNode = [&](int code, const std::string& bytes) {
        resbuf_16* n = d.entities->newNode(code);
        // The copy lies in the section's own memory, so the node does not depend on the caller's
        // string. The count is 16 bits wide, far above the longest length used here.
        auto* copy = static_cast<unsigned char*>(d.entities->alloc(bytes.size()));
        std::memcpy(copy, bytes.data(), bytes.size());
        n->value.bin.count = static_cast<uint16_t>(bytes.size());
        n->value.bin.bytes = copy;
        return n;
    };
    auto hex = [](const std::string& bytes) {
        std::string out;
        char b[3];
        // The loop variable is unsigned so that F8 prints as "F8"; a negative char would be
        // widened to a negative int and print more digits.
        for (unsigned char c : bytes) {
            std::snprintf(b, sizeof b, "%02X", c);
            out += b;
        }
        return out;
    };
    std::vector<std::string> want, proxies, extended;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // The second length is taken seven places further on, so entry 0 pairs 1 byte with 256.
        // Over the whole loop both group codes still see every length.
        std::string proxy(lengths[i], '\0'), data(lengths[(i + 7) % lengths.size()], '\0');
        for (char& c : proxy)
            c = char(rng());
        for (char& c : data)
            c = char(rng());
        double p[3] = {double(i), 0, 0}, q[3] = {double(i), 1, 0};
        // Group 92 announces the full size of the proxy data and stays one number however many 310
        // chunks are written. The extended data has to come last in the record.
        d.add(d.entities->buildList(0, "LINE", 100, "AcDbEntity", 8, "0", 92, int(proxy.size()), LIST_SPLICE,
                                    bytesNode(310, proxy), 100, "AcDbLine", 10, p, 11, q, 1001, "VXTEST",
                                    LIST_SPLICE, bytesNode(1004, data), LIST_END));
        want.push_back("DATA|" + hex(proxy) + "|" + hex(data));
        proxies.push_back(proxy);
        extended.push_back(data);
    }
    want.push_back("AUDIT|0|0");
    d.db.prepareForWrite();
    const fs::path text = root.path() / "chunks.dxf", binary = root.path() / "chunksb.dxf";
    ASSERT_EQ(d.db.writeDxf(text.c_str()), 0);
    ASSERT_EQ(writeBinaryDxfFile(&d.db, binary.c_str()), 0);

    // Two hexadecimal digits make a byte, so 254 digits are the 127 bytes allowed. This covers the
    // text file; the chunk sizes of both files are checked after reading back.
    for (auto& [code, value] : pairsOf(slurp(text))) {
        if (code == 310 || code == 1004) {
            ASSERT_LE(value.size(), 254u) << code;
        }
    }
    for (const fs::path& file : {text, binary}) {
        dxfDBase back;
        ASSERT_EQ(readDxf(&back, file.c_str()), 0) << file;
        sectionDxf* e = back.section("ENTITIES", false);
        // Checked before the loop because index i must mean the same entity in proxies and
        // extended.
        ASSERT_EQ(e->count(), int64_t(lengths.size())) << file;
        for (int64_t i = 0; i < e->count(); ++i) {
            std::string got[2];
            for (const resbuf_16* n = e->recordAt(i); n; n = n->next)
                if (n->code == 310 || n->code == 1004) {
                    EXPECT_LE(n->value.bin.count, 127) << file;
                    // The comparison is the index: 0 for group 310 and 1 for group 1004. Appending
                    // in list order joins the chunks back into the whole.
                    got[n->code == 1004].append(reinterpret_cast<const char*>(n->value.bin.bytes),
                                                n->value.bin.count);
                }
            EXPECT_EQ(got[0], proxies[size_t(i)]) << file << " " << i;
            EXPECT_EQ(got[1], extended[size_t(i)]) << file << " " << i;
        }
    }
    auto reports = attachedEzdxf({text, binary});
    EXPECT_EQ(reports[text.string()], want);
    EXPECT_EQ(reports[binary.string()], want);
}

} // namespace
