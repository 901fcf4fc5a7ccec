/*
 * Checks the binary writer in two ways: by reading its output back and comparing the databases
 * group by group, and by having a separate Python library read the files. The round trips stay in
 * memory, and only the second way writes files. Together the tests cover one-byte and two-byte
 * codes, and texts written both as CP1250 and as UTF-8.
 */
#include "dxf/dxf_io.h"

#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every group of every record as "code value" lines (points as x y z), for comparing databases.
std::vector<std::string> groups(dxfDBase& db) {
    std::vector<std::string> out;
    for (size_t i = 0; i < db.sectionCount(); ++i) {
        sectionDxf* s = db.sectionAt(i);
        out.push_back(std::string("SECTION ") + s->name());
        for (int64_t k = 0; k < s->count(); ++k)
            for (resbuf_16* g = s->recordAt(k); g; g = g->next) {
                char buf[128];
                switch (dxfGroupKind(g->code)) {
                case kindText:
                    out.push_back(std::to_string(g->code) + " " + (g->value.text ? g->value.text : ""));
                    break;
                case kindPoint:
                    // Seventeen significant digits tell any two different doubles apart, so even a
                    // change in the last bit shows up in the comparison.
                    std::snprintf(buf, sizeof buf, "%d %.17g %.17g %.17g", g->code, g->value.point[0],
                                  g->value.point[1], g->value.point[2]);
                    out.push_back(buf);
                    break;
                case kindReal:
                    std::snprintf(buf, sizeof buf, "%d %.17g", g->code, g->value.real);
                    out.push_back(buf);
                    break;
                // Entity names are not written to the file, so listing them would make a faithful
                // copy look different.
                case kindEntityName:
                    break;
                default:
                    out.push_back(std::to_string(g->code) + " " + std::to_string(g->value.i32));
                }
            }
    }
    return out;
}

TEST(BinaryWriter, SampleDrawingReadsBackTheSame) {
    dxfDBase text;
    const std::string sample = (vxtest::sourceDir() / "data" / "drawings" / "plan.dxf").string();
    ASSERT_EQ(readDxf(&text, sample.c_str()), 0);
    dxfWriter w;
    ASSERT_TRUE(w.openMemory());
    ASSERT_EQ(writeBinaryDxfTo(&text, w), 0);
    ASSERT_TRUE(w.close());
    const std::string bytes = w.memory();
    // Checked first, so that the comparison of the sentinel cannot run past the end of the bytes.
    ASSERT_GT(bytes.size(), sizeof dxfBinarySentinel);
    ASSERT_EQ(std::memcmp(bytes.data(), dxfBinarySentinel, sizeof dxfBinarySentinel), 0);
    dxfDBase back;
    ASSERT_EQ(readBinaryDxfMemory(&back, bytes.data(), bytes.size()), 0);
    auto a = groups(text), b = groups(back);
    EXPECT_EQ(a, b);
    // The Czech title text survives (CP1250 in an R12 drawing).
    bool found = false;
    // The literal is split behind \xF9 because the d that follows is a hexadecimal digit and would
    // be taken into the escape.
    for (auto& g : b)
        found = found || g == "1 P\xF9"
                              "dorys 1.NP \x96 ob\xFDvac\xED pokoj";
    EXPECT_TRUE(found);
}

TEST(BinaryWriter, TemplateOfALaterReleaseWithUtf8Texts) {
    // A 2010 drawing (format level 1024): texts are UTF-8 in binary; ours are CP1250.
    dxfDBase db;
    // HEADER is made first, so that its version is written, and seen by the writer, before the
    // texts in ENTITIES that depend on it.
    sectionDxf* header = db.section("HEADER", true);
    header->append(header->buildList(9, "$ACADVER", 1, "AC1024", LIST_END));
    sectionDxf* entities = db.section("ENTITIES", true);
    resbuf_16* t = entities->buildList(0, "TEXT", 8, "0", 1, "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2", LIST_END);
    entities->append(t);
    dxfWriter w;
    ASSERT_TRUE(w.openMemory());
    ASSERT_EQ(writeBinaryDxfTo(&db, w), 0);
    ASSERT_TRUE(w.close());
    // Each accented letter grows from one byte to two: 8E goes out as C5 BD, 9D as C5 A5 and E8 as
    // C4 8D.
    EXPECT_NE(w.memory().find("\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD"), std::string::npos)
        << "UTF-8 in the file";
    dxfDBase back;
    ASSERT_EQ(readBinaryDxfMemory(&back, w.memory().data(), w.memory().size()), 0);
    // The lists agree only if the reader turns the UTF-8 texts back into CP1250.
    EXPECT_EQ(groups(back), groups(db));
}

// What an independent reader (Debian's python3-ezdxf) sees in a file: version, entity types, texts.
std::string ezdxfSummary(const std::filesystem::path& file) {
    // Prints the version and entity types on one line and the texts on the next, joined by a bar,
    // so that a test can compare everything as one string.
    const std::string script = "import ezdxf,sys\n"
                               "d=ezdxf.readfile(sys.argv[1])\n"
                               "m=d.modelspace()\n"
                               "print(d.dxfversion, ' '.join(e.dxftype() for e in m))\n"
                               "print('|'.join(e.dxf.text for e in m.query('TEXT')))\n";
    std::string out;
    int rc = vxtest::runProgram({"/usr/bin/python3", "-c", script, file.string()}, &out);
    // A failure comes back as text with the program's output, so the comparison in the test fails
    // and shows the reason.
    return rc == 0 ? out : "failed: " + out;
}

TEST(BinaryWriter, IndependentReaderReadsBothCodeWidths) {
    vxtest::TempRuntimeRoot root;
    // The 2010 sample (2-byte codes) and an R12 drawing (1-byte codes).
    dxfDBase sample;
    const std::string path = (vxtest::sourceDir() / "data" / "drawings" / "plan.dxf").string();
    ASSERT_EQ(readDxf(&sample, path.c_str()), 0);
    const auto out2010 = root.path() / "plan2010.dxf";
    ASSERT_EQ(writeBinaryDxfFile(&sample, out2010.c_str()), 0);
    // The UTF-8 bytes C5 AF and E2 80 93 stand for the F9 and 96 of the stored text.
    EXPECT_EQ(ezdxfSummary(out2010), "AC1024 LINE LINE LINE LINE LINE CIRCLE TEXT\n"
                                     "P\xC5\xAF"
                                     "dorys 1.NP \xE2\x80\x93 ob\xC3\xBDvac\xC3\xAD pokoj\n");

    dxfDBase r12;
    sectionDxf* header = r12.section("HEADER", true);
    // Level 1009 lies below 1012, which selects one-byte group codes.
    header->append(header->buildList(9, "$ACADVER", 1, "AC1009", LIST_END));
    // At this level texts are written in their stored bytes, so the reader needs the code page to
    // decode them.
    header->append(header->buildList(9, "$DWGCODEPAGE", 3, "ANSI_1250", LIST_END));
    sectionDxf* entities = r12.section("ENTITIES", true);
    // The z of 0 is a given value, not NaN, so each point goes out as three groups.
    const double a[3] = {1, 2, 0}, b[3] = {3, 4, 0};
    entities->append(entities->buildList(0, "LINE", 8, "0", 10, a, 11, b, LIST_END));
    entities->append(entities->buildList(0, "TEXT", 8, "0", 10, a, 40, 2.5, 1, "K\xF9\xF2", LIST_END));
    const auto outR12 = root.path() / "r12.dxf";
    ASSERT_EQ(writeBinaryDxfFile(&r12, outR12.c_str()), 0);
    // F9 and F2, one byte each in the file, come back from the reader as C5 AF and C5 88.
    EXPECT_EQ(ezdxfSummary(outR12), "AC1009 LINE TEXT\nK\xC5\xAF\xC5\x88\n");
}

} // namespace
