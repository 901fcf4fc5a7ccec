// Texts longer than one file value: an MTEXT's text is chunked and read back
// whole by an independent reader; any other text, and every name, refuses the
// write.
#include "common/text_conv.h"
#include "dxf/dxf_io.h"

#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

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

// Every group of each file as ezdxf's tag reader gives it ("code value" a
// line, files separated by "=="): UTF-8 above AC1018, else code page 1250
// with \U+ escapes decoded.
std::string ezdxfTagsOf(const std::vector<std::filesystem::path>& files) {
    const std::string script = "import ezdxf,io,sys\n"
                               "from ezdxf.lldxf.tagger import ascii_tags_loader\n"
                               "from ezdxf.lldxf.encoding import decode_dxf_unicode\n"
                               "sys.stdout.reconfigure(encoding='utf-8')\n"
                               "for f in sys.argv[1:]:\n"
                               "    data=open(f,'rb').read()\n"
                               "    old=b'AC1018' in data\n"
                               "    text=data.decode('cp1250' if old else 'utf-8')\n"
                               "    print('==')\n"
                               "    for t in ascii_tags_loader(io.StringIO(text,newline=None)):\n"
                               "        v=decode_dxf_unicode(t.value) if old else t.value\n"
                               "        print(t.code, v)\n";
    std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
    for (const auto& f : files)
        argv.push_back(f.string());
    std::string out;
    int rc = vxtest::runProgram(argv, &out);
    return rc == 0 ? out : "failed: " + out;
}

size_t countOf(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// Whether the db holds the name, as a section's name or as a text group
// `code` (compared as characters: an escape's digits may come back in the
// other case).
bool holdsName(dxfDBase& db, bool asSection, int code, const std::string& name) {
    const std::u16string want = cp1250ToWideString(name);
    for (size_t i = 0; i < db.sectionCount(); ++i) {
        sectionDxf* s = db.sectionAt(i);
        if (asSection) {
            if (cp1250ToWideString(s->name()) == want)
                return true;
            continue;
        }
        for (int64_t r = 0; r < s->count(); ++r)
            for (resbuf_16* g = s->recordAt(r); g; g = g->next)
                if (g->code == code && g->value.text && cp1250ToWideString(g->value.text) == want)
                    return true;
    }
    return false;
}

// Names are texts like any other: one limit for every group, the section's
// own name included (255 bytes up to AC1018, where a character outside code
// page 1250 takes the 7 of its \U+ escape; 255 UTF-16 units above). A name
// within it is written whole, over it the write is refused and the stored
// name stays as it was.
TEST(LongTexts, NamesKeepTheValueLimit) {
    const std::string cjkEscape = "\\U+4E2D", cjkUtf8 = "\xE4\xB8\xAD"; // one CJK character
    auto repeat = [](const std::string& s, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Name {
        const char* label;
        const char* version;
        std::string stored, utf8;
        bool written;
    };
    const Name names[] = {
        {"ASCII 255", "AC1018", "TAB" + std::string(252, 'a'), "TAB" + std::string(252, 'a'), true},
        {"ASCII 256", "AC1018", "TABX" + std::string(252, 'a'), "", false},
        {"escapes 255 bytes", "AC1018", "TAB" + repeat(cjkEscape, 36), "TAB" + repeat(cjkUtf8, 36), true},
        {"escapes 256 bytes", "AC1018", "TABX" + repeat(cjkEscape, 36), "", false},
        {"escapes 255 units", "AC1024", "TAB" + repeat(cjkEscape, 252), "TAB" + repeat(cjkUtf8, 252), true},
        {"escapes 256 units", "AC1024", "TABX" + repeat(cjkEscape, 252), "", false},
    };
    struct Place {
        const char* kind;
        int code; // the group that holds the name
    };
    const Place places[] = {{"layer", 2}, {"block", 2}, {"style", 2}, {"TEXT value", 1}, {"section", 2}};

    vxtest::TempRuntimeRoot root;
    struct Written {
        std::filesystem::path file;
        std::string label;
        int code;
        std::string utf8;
    };
    std::vector<Written> written;
    for (const Place& place : places) {
        for (const Name& n : names) {
            const std::string label = std::string(place.kind) + ", " + n.label + " " + n.version;
            const std::string kind = place.kind;
            auto nameFor = [&](const char* k, const char* otherwise) {
                return kind == k ? n.stored.c_str() : otherwise;
            };
            dxfDBase db;
            sectionDxf* header = db.section("HEADER", true);
            header->append(header->buildList(9, "$ACADVER", 1, n.version, LIST_END));
            header->append(header->buildList(9, "$DWGCODEPAGE", 3, "ANSI_1250", LIST_END));
            sectionDxf* tables = db.section("TABLES", true);
            tables->append(tables->buildList(0, "TABLE", 2, "LAYER", 70, 1, LIST_END));
            tables->append(tables->buildList(0, "LAYER", 2, nameFor("layer", "0"), 70, 0, 62, 7, 6,
                                             "CONTINUOUS", LIST_END));
            tables->append(tables->buildList(0, "ENDTAB", LIST_END));
            tables->append(tables->buildList(0, "TABLE", 2, "STYLE", 70, 1, LIST_END));
            tables->append(
                tables->buildList(0, "STYLE", 2, nameFor("style", "Standard"), 70, 0, 3, "txt", LIST_END));
            tables->append(tables->buildList(0, "ENDTAB", LIST_END));
            sectionDxf* blocks = db.section("BLOCKS", true);
            const double at[3] = {0, 0, 0};
            blocks->append(
                blocks->buildList(0, "BLOCK", 2, nameFor("block", "B"), 8, "0", 70, 0, 10, at, LIST_END));
            blocks->append(blocks->buildList(0, "ENDBLK", 8, "0", LIST_END));
            sectionDxf* entities = db.section("ENTITIES", true);
            entities->append(entities->buildList(0, "TEXT", 8, "0", 10, at, 40, 2.5, 1,
                                                 nameFor("TEXT value", "t"), 7, "Standard", LIST_END));
            if (kind == "section")
                db.section(n.stored.c_str(), true);

            const auto file = root.path() / ("names" + std::to_string(written.size()) + ".dxf");
            {
                std::ofstream previous(file, std::ios::binary | std::ios::trunc);
                previous << "previous";
            }
            int rc = db.writeDxf(file.c_str());
            // The stored name is never cut by a write.
            EXPECT_TRUE(holdsName(db, kind == "section", place.code, n.stored)) << label;
            if (!n.written) {
                EXPECT_EQ(rc, -3) << label;
                EXPECT_EQ(fileContent(file), "previous") << label;
                continue;
            }
            ASSERT_EQ(rc, 0) << label;
            // Our own reader gets the stored name back.
            dxfDBase back;
            ASSERT_EQ(readDxf(&back, file.c_str()), 0) << label;
            EXPECT_TRUE(holdsName(back, kind == "section", place.code, n.stored)) << label;
            written.push_back({file, label, place.code, n.utf8});
        }
    }
    // An independent reader finds each written name whole, once, in its group.
    std::vector<std::filesystem::path> files;
    for (const Written& w : written)
        files.push_back(w.file);
    const std::string tags = ezdxfTagsOf(files);
    ASSERT_EQ(tags.rfind("failed", 0), std::string::npos) << tags;
    size_t from = 0;
    for (const Written& w : written) {
        from = tags.find("==\n", from);
        ASSERT_NE(from, std::string::npos) << w.label;
        size_t end = tags.find("==\n", from + 3);
        const std::string file = tags.substr(from, end == std::string::npos ? std::string::npos : end - from);
        EXPECT_EQ(countOf(file, "\n" + std::to_string(w.code) + " " + w.utf8 + "\n"), 1u) << w.label;
        from += 3;
    }
}

} // namespace
