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
#include <sstream>

using namespace dxftest;
namespace fs = std::filesystem;

namespace {

const char* python = "/usr/bin/python3";

fs::path probeScript() {
    return vxtest::sourceDir() / "dxf" / "interop" / "ezdxf_probe.py";
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

std::string utf8(const char* stored) {
    return plat::text::utf16ToUtf8(cp1250ToWideString(stored ? stored : ""));
}

// The same report as ezdxf_probe.py, made from our database.
std::vector<std::string> probeOurs(dxfDBase& db) {
    std::vector<std::string> out;
    sectionDxf* t = db.section("TABLES", false);
    int64_t cursor = t ? t->findLayerTable() : -1;
    while (resbuf_16* r = t ? t->nextTableRecord(&cursor) : nullptr) {
        const resbuf_16* colour = findGroup(r, 62);
        out.push_back("LAYER|" + utf8(groupText(r, 2)) + "|" +
                      std::to_string(colour ? colour->value.i16 : 7) + "|" + utf8(groupText(r, 6)));
    }
    sectionDxf* e = db.section("ENTITIES", false);
    for (int64_t i = 0; e && i < e->count(); ++i) {
        resbuf_16* r = e->recordAt(i);
        std::string type = recordType(r);
        if (type == "VERTEX" || type == "SEQEND")
            continue;
        auto pt = [&](int code) {
            const resbuf_16* n = findGroup(r, code);
            return n ? num(n->value.point[0]) + ";" + num(n->value.point[1]) + ";" + num(n->value.point[2])
                     : "";
        };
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
            std::vector<const resbuf_16*> ps;
            if (type == "LWPOLYLINE") {
                for (const resbuf_16* n = r; n; n = n->next)
                    if (n->code == 10)
                        ps.push_back(n);
            } else {
                for (int64_t k = i + 1; k < e->count() && !std::strcmp(recordType(e->recordAt(k)), "VERTEX");
                     ++k)
                    ps.push_back(findGroup(e->recordAt(k), 10));
            }
            for (auto* n : ps)
                nums += (nums.empty() ? "" : ";") + num(n->value.point[0]) + ";" + num(n->value.point[1]);
        }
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
    std::string* current = nullptr;
    for (auto& l : lines(out)) {
        if (l.rfind("FILE|", 0) == 0)
            current = &outputs[l.substr(5)];
        else if (current)
            *current += l + "\n";
        else
            ADD_FAILURE() << "probe output before its FILE line: " << l;
    }
    for (auto& f : files)
        EXPECT_TRUE(outputs.count(f.string())) << "ezdxf did not report " << f;
    return outputs;
}

// ezdxf's reports of several files, by file; audit errors fail the test.
std::map<std::string, std::vector<std::string>> probeEzdxf(const std::vector<fs::path>& files) {
    std::map<std::string, std::vector<std::string>> reports;
    for (auto& [file, out] : probeOutputs(files)) {
        std::vector<std::string>& v = reports[file];
        for (auto& l : lines(out)) {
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

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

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
        files.push_back(root.path() / ("in" + std::to_string(files.size()) + ".dxf"));
        make.insert(make.end(), {c.version, c.format, files.back().string()});
    }
    ASSERT_EQ(vxtest::runProgram(make), 0);
    for (size_t i = 0; i < files.size(); ++i) {
        if (!cases[i].crlf)
            continue;
        std::string s = slurp(files[i]), t;
        for (char ch : s)
            t += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        std::ofstream(files[i], std::ios::binary) << t;
    }
    auto theirs = probeEzdxf(files);
    for (size_t i = 0; i < files.size(); ++i) {
        dxfDBase db;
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

struct DxflibProbe : DL_CreationAdapter {
    std::vector<std::string> out;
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
    auto file = [&](const Case& c) { return root.path() / ("template" + std::to_string(c.id) + ".dxf"); };
    std::vector<fs::path> files;
    for (auto& c : cases) {
        auto bytes = mod->resource("BINARY", c.id);
        ASSERT_TRUE(bytes) << c.id;
        files.push_back(file(c));
        std::ofstream(files.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    }
    auto outputs = probeOutputs(files);
    for (auto& c : cases) {
        const std::string& out = outputs[file(c).string()];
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
    auto previous = plat::setCurrentResourceModule(mod);
    const std::string czech = "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1"
                              "belsk\xE9 \xF3"
                              "dy";
    std::vector<fs::path> files;
    std::map<std::string, std::vector<std::string>> oursByFile;
    for (unsigned id : {195u, 197u, 204u, 206u}) {
        dxfDBase db;
        ASSERT_EQ(readDxf(&db, dxfResourceSource(id)), 0) << id;
        bool modern = db.level > 1009;
        sectionDxf* t = db.section("TABLES", false);
        ASSERT_TRUE(makeLayerRecord(t, t->findLayerTable(), "St\xECny", 1, "Continuous", 1, 25));
        ASSERT_TRUE(makeLayerRecord(t, t->findLayerTable(), "Osy", 5, "Continuous", 1, -3));
        // Entities as the exchanges make them: owned by model space from R2000 on.
        const char* owner = "0";
        if (modern) {
            int64_t br = t->findTable("BLOCK_RECORD", false);
            owner = groupText(t->recordAt(t->findTableRecord(br, "*Model_Space")), 5);
            ASSERT_NE(owner, nullptr);
        }
        sectionDxf* e = db.section("ENTITIES", true);
        double a[3] = {0.5, -2.25, 0}, b[3] = {1e6 / 3, 7, 0}, c[3] = {10, 20, 0};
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
        entity(head("ARC", "Osy"), "AcDbCircle",
               modern ? e->buildList(10, c, 40, 2.0, 100, "AcDbArc", 50, 0.5235987755982988, 51,
                                     4.71238898038469, LIST_END)
                      : e->buildList(10, c, 40, 2.0, 50, 0.5235987755982988, 51, 4.71238898038469, LIST_END));
        entity(head("TEXT", "St\xECny"), "AcDbText",
               e->buildList(10, a, 40, 2.5, 1, czech.c_str(), LIST_END));
        entity(head("TEXT", "0"), "AcDbText", e->buildList(10, c, 40, 2.5, 1, "m\\U+00b2 x", LIST_END));
        db.completeTextStyles();
        db.prepareForWrite();
        fs::path file = root.path() / ("out" + std::to_string(id) + ".dxf");
        ASSERT_EQ(db.writeDxf(file.c_str()), 0);

        std::vector<std::string> ours = probeOurs(db);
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

} // namespace
