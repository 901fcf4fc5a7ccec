// Texts longer than one file value: an MTEXT's text is chunked and read back
// whole by an independent reader; any other text refuses the write.
#include "dxf/dxf_io.h"

#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// n characters, every seventh a Czech one: the stored form (code page 1250)
// and what a reader must give back (UTF-8).
struct LongTextSample {
    std::string stored, utf8;
};

LongTextSample longTextSample(size_t n) {
    LongTextSample t;
    for (size_t i = 0; i < n; ++i) {
        if (i % 7 == 3) {
            t.stored += '\x8E'; // Z with caron
            t.utf8 += "\xC5\xBD";
        } else {
            t.stored += static_cast<char>('a' + i % 26);
            t.utf8 += static_cast<char>('a' + i % 26);
        }
    }
    return t;
}

// The texts of the drawing's MTEXT and TEXT entities as ezdxf reads them.
std::string ezdxfTextsOf(const std::filesystem::path& file) {
    const std::string script = "import ezdxf,sys\n"
                               "sys.stdout.reconfigure(encoding='utf-8')\n"
                               "d=ezdxf.readfile(sys.argv[1])\n"
                               "for e in d.modelspace():\n"
                               "    print(e.text if e.dxftype()=='MTEXT' else e.dxf.text)\n";
    std::string out;
    int rc = vxtest::runProgram({"/usr/bin/python3", "-c", script, file.string()}, &out);
    return rc == 0 ? out : "failed: " + out;
}

std::string fileContent(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LongTexts, MtextChunkedElseTheWriteIsRefused) {
    struct Case {
        const char* version;
        const char* entity; // MTEXT, TEXT
        int code;           // the group holding the long text
        size_t length;      // characters
        bool written;
    } cases[] = {
        {"AC1015", "MTEXT", 1, 300, true},  {"AC1015", "MTEXT", 1, 1000, true},
        {"AC1024", "MTEXT", 1, 300, true},  {"AC1024", "MTEXT", 1, 1000, true},
        {"AC1015", "TEXT", 1, 255, true},   {"AC1024", "TEXT", 1, 255, true},
        {"AC1015", "TEXT", 1, 256, false},  {"AC1015", "TEXT", 1, 300, false},
        {"AC1024", "TEXT", 1, 256, false},  {"AC1024", "TEXT", 8, 300, false},
        {"AC1015", "MTEXT", 8, 300, false},
    };
    vxtest::TempRuntimeRoot root;
    for (const Case& c : cases) {
        const std::string label = std::string(c.version) + " " + c.entity + " " + std::to_string(c.code) +
                                  " " + std::to_string(c.length);
        LongTextSample t = longTextSample(c.length);
        dxfDBase db;
        sectionDxf* header = db.section("HEADER", true);
        header->append(header->buildList(9, "$ACADVER", 1, c.version, LIST_END));
        header->append(header->buildList(9, "$DWGCODEPAGE", 3, "ANSI_1250", LIST_END));
        sectionDxf* entities = db.section("ENTITIES", true);
        const double at[3] = {0, 0, 0};
        const char* layer = c.code == 8 ? t.stored.c_str() : "0";
        const char* text = c.code == 1 ? t.stored.c_str() : "kratky";
        const char* subclass = std::strcmp(c.entity, "MTEXT") == 0 ? "AcDbMText" : "AcDbText";
        resbuf_16* record = entities->buildList(0, c.entity, 100, "AcDbEntity", 8, layer, 100, subclass, 10,
                                                at, 40, 2.5, 1, text, LIST_END);
        entities->append(record);

        const auto file = root.path() / "long.dxf";
        {
            std::ofstream previous(file, std::ios::binary | std::ios::trunc);
            previous << "previous";
        }
        int rc = db.writeDxf(file.c_str());
        // The stored text is never cut by a write.
        EXPECT_EQ(std::strlen(groupText(record, c.code)), c.length) << label;
        if (!c.written) {
            EXPECT_EQ(rc, -3) << label;
            EXPECT_EQ(fileContent(file), "previous") << label;
            continue;
        }
        ASSERT_EQ(rc, 0) << label;
        EXPECT_EQ(ezdxfTextsOf(file), t.utf8 + "\n") << label;
        // Our own reader gets the chunks back in order.
        dxfDBase back;
        ASSERT_EQ(readDxf(&back, file.c_str()), 0) << label;
        std::string whole;
        for (resbuf_16* g = back.section("ENTITIES", false)->recordAt(0); g; g = g->next)
            if (g->code == 3 || g->code == 1)
                whole += g->value.text;
        EXPECT_EQ(whole, t.stored) << label;
    }
}

} // namespace
