// Reading and writing DXF files, in this order:
//   the binary builder (Bin); the text reader's line ends, points, values by
//     kind, errors, heap sections and second files; text levels; the binary
//     reader;
//   the writer: real formats, texts with carets, codecs, the round trip, old
//     formats, whole replacement, failed writes, file modes; templates; the
//     locale;
//   the text reader again: handles, decimals read as the C run-time reads
//     them, texts of sections kept apart, a file cut while it is read; the
//     same bytes read through the window and in memory.

#include "dxf/dxf_io.h"

#include "dxf/dxf_testing.h"
#include "platform/resource/resource_module.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace dxftest;
namespace fs = std::filesystem;

namespace {

// Binary DXF built group by group.
struct Bin {
    std::string s{dxfBinarySentinel, sizeof dxfBinarySentinel};
    Bin& code(int16_t c) { return raw(&c, 2); }
    Bin& text(int16_t c, const std::string& t) {
        code(c);
        s += t;
        s += '\0';
        return *this;
    }
    Bin& i16(int16_t c, int16_t v) { return code(c).raw(&v, 2); }
    Bin& i32(int16_t c, int32_t v) { return code(c).raw(&v, 4); }
    Bin& real(int16_t c, double v) { return code(c).raw(&v, 8); }
    Bin& raw(const void* p, size_t n) {
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
};

Pairs section(const char* name, const Pairs& body) {
    Pairs p{{0, "SECTION"}, {2, name}};
    p.insert(p.end(), body.begin(), body.end());
    p.push_back({0, "ENDSEC"});
    return p;
}

Pairs file(std::initializer_list<Pairs> sections) {
    Pairs p;
    for (auto& s : sections)
        p.insert(p.end(), s.begin(), s.end());
    p.push_back({0, "EOF"});
    return p;
}

const Pairs header1015 = section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FF"}});

} // namespace

TEST(TextReader, LineEndsAndEmptyValues) {
    Pairs p = file(
        {section("ENTITIES", {{0, "TEXT"}, {8, "0"}, {1, ""}, {7, "Standard"}, {10, "1.5"}, {20, "2"}})});
    dxfDBase crlf, lf, cr;
    ASSERT_EQ(readText(crlf, dxfFrom(p, "\r\n")), 0);
    ASSERT_EQ(readText(lf, dxfFrom(p, "\n")), 0);
    ASSERT_EQ(readText(cr, dxfFrom(p, "\r")), 0);
    EXPECT_EQ(dump(lf), dump(crlf));
    EXPECT_EQ(dump(cr), dump(crlf));
    // The empty value is a value of its own, not swallowed with the code's line end.
    resbuf_16* text = lf.section("ENTITIES", false)->recordAt(0);
    EXPECT_STREQ(groupText(text, 1), "");
    EXPECT_STREQ(groupText(text, 7), "Standard");

    // An empty code line is group 0; blanks around codes and numbers are allowed.
    dxfDBase blanks;
    ASSERT_EQ(readText(blanks, "  0\n SECTION\n  2\nENTITIES\n\nLINE\n 10 \n 1.0 \n  0\nENDSEC\n0\nEOF\n"),
              0);
    EXPECT_STREQ(recordType(blanks.section("ENTITIES", false)->recordAt(0)), "LINE");
}

TEST(TextReader, PointsTakeOnlyFollowingCoordinates) {
    dxfDBase db;
    ASSERT_EQ(
        readText(
            db,
            dxfFrom(file(
                {section("HEADER", {{9, "$EXTMIN"}, {10, "1"}, {20, "2"}}),
                 section("ENTITIES",
                         {{0, "LINE"}, {10, "1"}, {20, "2"}, {30, "3"}, {11, "4"}, {31, "6"}, {12, "7"}})}))),
        0);
    resbuf_16* line = db.section("ENTITIES", false)->recordAt(0);
    std::vector<int> codes;
    for (resbuf_16* n = line; n; n = n->next)
        codes.push_back(n->code);
    EXPECT_EQ(codes, (std::vector<int>{0, 10, 11, 31, 12}));
    const double* p10 = findGroup(line, 10)->value.point;
    EXPECT_EQ(p10[0] + p10[1] + p10[2], 6.0);
    const double* p11 = findGroup(line, 11)->value.point;
    EXPECT_EQ(p11[1], 0.0); // defaulted in ENTITIES
    EXPECT_EQ(p11[2], 0.0);
    EXPECT_EQ(findGroup(line, 31)->value.real, 6.0);
    const double* ext = db.section("HEADER", false)->getHeaderVar("$EXTMIN")->value.point;
    EXPECT_TRUE(std::isnan(ext[2]));

    // A two-dimensional header point stays 2D; an entity point gets its z.
    Pairs out = pairsOf(writeToMemory(db));
    auto at = [&](const std::string& after) {
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i].second == after)
                return i;
        return out.size();
    };
    size_t h = at("$EXTMIN");
    EXPECT_EQ(out[h + 1], (std::pair<int, std::string>{10, "1."}));
    EXPECT_EQ(out[h + 2], (std::pair<int, std::string>{20, "2."}));
    EXPECT_EQ(out[h + 3].first, 0); // ENDSEC, no 30
    size_t l = at("LINE");
    EXPECT_EQ(out[l + 4], (std::pair<int, std::string>{11, "4."}));
    EXPECT_EQ(out[l + 6], (std::pair<int, std::string>{31, "0."}));
    EXPECT_EQ(out[l + 7], (std::pair<int, std::string>{31, "6."}));
}

TEST(Writer, PointsOfDefaultCodesKeepTheirForm) {
    // Codes that are points only by the table's default (80, 1072, 2580) have
    // no real y and z codes behind them: only x is written, so the output
    // reads back as the same groups instead of new ones.
    for (const char* section : {"ENTITIES", "OTHER"}) {
        dxfDBase db;
        db.formatFlags = 1;
        sectionDxf* s = db.section(section, true);
        double p[3] = {1.5, 0, 0};
        s->append(s->buildList(0, "X", 80, p, 1072, p, 2580, p, 1010, p, LIST_END));
        std::string once = writeToMemory(db);
        dxfDBase back, again;
        ASSERT_EQ(readText(back, once), 0) << section;
        std::string twice = writeToMemory(back);
        ASSERT_EQ(readText(again, twice), 0) << section;
        EXPECT_EQ(writeToMemory(again), twice) << section;
        EXPECT_EQ(dump(again), dump(back));
        EXPECT_EQ(once.find("\r\n90\r\n"), std::string::npos);
        EXPECT_NE(once.find("\r\n1020\r\n"), std::string::npos);
    }
}

TEST(TextReader, ValuesByKind) {
    dxfDBase db;
    ASSERT_EQ(readText(db, dxfFrom(file({header1015, section("ENTITIES", {{0, "X"},
                                                                          {50, "90"},
                                                                          {70, "-1"},
                                                                          {90, "-70000"},
                                                                          {160, "5000000000"},
                                                                          {290, "1"},
                                                                          {310, "0aFF"},
                                                                          {1, "a^Jb^ c^[^"},
                                                                          {5, "1ab"}})}))),
              0);
    resbuf_16* r = db.section("ENTITIES", false)->recordAt(0);
    EXPECT_DOUBLE_EQ(findGroup(r, 50)->value.real, 1.5707963267948966);
    EXPECT_EQ(findGroup(r, 70)->value.i32, -1);
    EXPECT_EQ(findGroup(r, 90)->value.i32, -70000);
    EXPECT_EQ(findGroup(r, 160)->value.i64, 5000000000);
    EXPECT_EQ(findGroup(r, 290)->value.i32, 1);
    const resbuf_16* bin = findGroup(r, 310);
    ASSERT_EQ(bin->value.bin.count, 2);
    EXPECT_EQ(bin->value.bin.bytes[0], 0x0A);
    EXPECT_EQ(bin->value.bin.bytes[1], 0xFF);
    EXPECT_STREQ(groupText(r, 1), "a\nb^c["); // caret notation; a trailing caret ends the text
    EXPECT_EQ(db.handleCounter, 0x1abu);      // a stale $HANDSEED does not lower it

    Pairs out = pairsOf(writeToMemory(db));
    auto value = [&](int code) {
        bool inEntities = false;
        for (auto& [c, v] : out) {
            if (c == 2)
                inEntities = v == "ENTITIES";
            if (inEntities && c == code)
                return v;
        }
        return std::string("(none)");
    };
    EXPECT_EQ(value(50), "90.");
    EXPECT_EQ(value(70), "-1");
    EXPECT_EQ(value(160), "5000000000");
    EXPECT_EQ(value(310), "0AFF");
    EXPECT_EQ(value(1), "a^Jb^ c[");
    EXPECT_EQ(value(5), "1ab");
}

TEST(TextReader, ErrorResults) {
    struct Case {
        const char* what;
        std::string text;
        int rc;
        int kept = 0; // complete ENTITIES records that stay
    } cases[] = {
        {"binary file", std::string(dxfBinarySentinel, sizeof dxfBinarySentinel) + "xx", -9},
        {"SECTION without name", dxfFrom({{0, "SECTION"}, {8, "ENTITIES"}, {0, "ENDSEC"}, {0, "EOF"}}), -3},
        {"group outside a section", dxfFrom({{0, "LINE"}, {0, "EOF"}}), -4},
        {"no EOF", dxfFrom(section("ENTITIES", {{0, "LINE"}})), -4, 1},
        {"truncated value", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n", -4},
        {"digits and letters", dxfFrom(file({section("ENTITIES", {{0, "LINE"}, {70, "12ab"}})})), -4},
        {"not a number", dxfFrom(file({section("ENTITIES", {{0, "LINE"}, {40, "x1"}})})), -4},
        {"empty real", dxfFrom(file({section("ENTITIES", {{0, "LINE"}, {40, ""}})})), -4},
        {"odd hex digits", dxfFrom(file({section("ENTITIES", {{0, "X"}, {310, "0aF"}})})), -4},
        {"unknown code", dxfFrom(file({section("ENTITIES", {{0, "X"}, {6000, "1"}})})), -4},
        {"entity name code", dxfFrom(file({section("ENTITIES", {{0, "X"}, {-1, "1"}})})), -4},
        {"code with letters", "0\nSECTION\n2\nENTITIES\n1x\nA\n0\nENDSEC\n0\nEOF\n", -4},
        {"code out of range", "0\nSECTION\n2\nENTITIES\n70000\nA\n0\nENDSEC\n0\nEOF\n", -4},
        {"section in a section",
         dxfFrom(file({section("ENTITIES", {{0, "LINE"}, {0, "SECTION"}, {2, "X"}})})), -4},
        {"over-long line", dxfFrom(file({section("ENTITIES", {{0, "TEXT"}, {1, std::string(20000, 'a')}})})),
         -4},
    };
    for (auto& c : cases) {
        dxfDBase db;
        EXPECT_EQ(readText(db, c.text), c.rc) << c.what;
        // Nothing half built: a record whose groups did not all arrive is dropped.
        if (sectionDxf* e = db.section("ENTITIES", false)) {
            EXPECT_EQ(e->count(), c.kept) << c.what;
        }
    }
    dxfDBase db;
    EXPECT_EQ(readAsciiDxf(&db, "/nonexistent/file.dxf"), -1);
    EXPECT_EQ(readAsciiDxfMemory(&db, "", 0), -1);
}

TEST(TextReader, FailedReadKeepsCompleteRecords) {
    dxfDBase db;
    std::string text =
        dxfFrom(file({section("ENTITIES", {{0, "LINE"}, {8, "A"}, {0, "CIRCLE"}, {40, "bad"}})}));
    EXPECT_EQ(readText(db, text), -4);
    sectionDxf* e = db.section("ENTITIES", false);
    ASSERT_EQ(e->count(), 1);
    EXPECT_STREQ(recordType(e->recordAt(0)), "LINE");
}

TEST(TextReader, HeapModeSectionsTakeHeapRecords) {
    // A section that keeps its records on the heap gets heap nodes from the
    // readers too, freed one by one (the leak checker sees any that are not).
    for (bool complete : {true, false}) {
        dxfDBase db;
        sectionDxf* e = db.addSection("ENTITIES", nullptr);
        e->append(buildList(0, "OLD", 8, "0", LIST_END));
        Pairs body = {{0, "LINE"}, {8, "A"}, {1001, "APP"}, {1004, "00ff"}, {10, "1"}, {20, "2"}};
        if (!complete)
            body.push_back({40, "bad"});
        EXPECT_EQ(readText(db, dxfFrom(file({section("ENTITIES", body)}))), complete ? 0 : -4);
        ASSERT_EQ(e->count(), complete ? 2 : 1);
        EXPECT_FALSE(e->isArena());
        EXPECT_EQ(e->removeAt(0, true), nullptr);
    }
}

TEST(TextReader, SecondFileAppendsAndCommentsAtTheTopAreSkipped) {
    dxfDBase db;
    ASSERT_EQ(readText(db, dxfFrom(file({section("ENTITIES", {{0, "LINE"}})}))), 0);
    ASSERT_EQ(readText(db, "999\nwritten by another program\n" +
                               dxfFrom(file({section("ENTITIES", {{0, "CIRCLE"}, {0, "ARC"}})}))),
              0);
    sectionDxf* e = db.section("ENTITIES", false);
    ASSERT_EQ(e->count(), 3);
    EXPECT_STREQ(recordType(e->recordAt(2)), "ARC");
    EXPECT_EQ(db.sectionCount(), 2u); // ENTITIES and the HEADER made for the version
}

TEST(TextLevels, Cp1250BelowAndUtf8AboveLevel1020) {
    const std::string czech = "\xC8"
                              "esk\xFD text \\U+00b2"; // "Český text" and a superscript two
    for (const char* ver : {"AC1018", "AC1021"}) {
        dxfDBase db;
        ASSERT_EQ(readText(db, dxfFrom(file({section("HEADER", {{9, "$ACADVER"}, {1, ver}})}))), 0);
        sectionDxf* e = db.section("ENTITIES", true);
        e->append(e->buildList(0, "TEXT", 1, czech.c_str(), LIST_END));
        std::string out = writeToMemory(db);
        bool utf8 = std::string(ver) == "AC1021";
        EXPECT_EQ(db.level, utf8 ? 1021 : 1018);
        std::string expected = utf8 ? "\xC4\x8C"
                                      "esk\xC3\xBD text \xC2\xB2"
                                    : czech;
        EXPECT_NE(out.find("\r\n" + expected + "\r\n"), std::string::npos) << ver;
        dxfDBase back;
        ASSERT_EQ(readText(back, out), 0);
        EXPECT_STREQ(groupText(back.section("ENTITIES", false)->recordAt(0), 1), czech.c_str()) << ver;
    }
}

TEST(BinaryReader, GroupsDimstyleWidthAndErrors) {
    Bin b;
    b.text(0, "SECTION").text(2, "HEADER").text(9, "$ACADVER").text(1, "AC1015").text(0, "ENDSEC");
    b.text(0, "SECTION").text(2, "TABLES").text(0, "DIMSTYLE").i16(90, 7).i16(70, -2).text(0, "LAYER");
    b.i32(90, 70000).code(290).raw("\xff", 1).real(10, 1).real(20, 2).real(30, 3).real(11, 4).real(31, 9);
    b.real(50, 180).code(310).raw("\x02\xab\xcd", 3).text(0, "ENDSEC").text(0, "EOF");
    dxfDBase db;
    ASSERT_EQ(readBinaryDxfMemory(&db, b.s.data(), b.s.size()), 0);
    sectionDxf* t = db.section("TABLES", false);
    ASSERT_EQ(t->count(), 2);
    EXPECT_EQ(findGroup(t->recordAt(0), 90)->value.i32, 7); // two bytes inside DIMSTYLE
    EXPECT_EQ(findGroup(t->recordAt(0), 70)->value.i32, -2);
    resbuf_16* layer = t->recordAt(1);
    EXPECT_EQ(findGroup(layer, 90)->value.i32, 70000);
    EXPECT_EQ(findGroup(layer, 290)->value.i32, -1); // sign-extended byte
    const double* p = findGroup(layer, 10)->value.point;
    EXPECT_EQ(p[0] + p[1] + p[2], 6.0);
    EXPECT_TRUE(std::isnan(findGroup(layer, 11)->value.point[1]));
    EXPECT_EQ(findGroup(layer, 31)->value.real, 9.0);
    EXPECT_DOUBLE_EQ(findGroup(layer, 50)->value.real, M_PI);
    EXPECT_EQ(findGroup(layer, 310)->value.bin.count, 2);
    EXPECT_EQ(readAsciiDxfMemory(&db, b.s.data(), b.s.size()), -9);
    std::string text = dxfFrom(file({}));
    EXPECT_EQ(readBinaryDxfMemory(&db, text.data(), text.size()), -9);

    // Every cut of the file ends in -4 (or -3 right after SECTION), never a read past the data.
    for (size_t cut = sizeof dxfBinarySentinel; cut < b.s.size(); ++cut) {
        dxfDBase part;
        std::string head = b.s.substr(0, cut); // own buffer, so ASan sees any overrun
        int rc = readBinaryDxfMemory(&part, head.data(), head.size());
        EXPECT_TRUE(rc == -4 || rc == -3) << "cut at " << cut << " gave " << rc;
    }
    Bin bad;
    bad.text(0, "SECTION").text(2, "ENTITIES").text(0, "X").i16(-1, 1);
    EXPECT_EQ(readBinaryDxfMemory(&db, bad.s.data(), bad.s.size()), -4);
    Bin noName;
    noName.text(0, "SECTION").text(8, "X");
    EXPECT_EQ(readBinaryDxfMemory(&db, noName.s.data(), noName.s.size()), -3);
}

TEST(Writer, RealFormat) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {0.0, "0."},
        {90.0, "90."},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {200.0 / 3, "66.66666666666667"},
        {123456789012345.6, "123456789012345.6"},
        {1e15, "1000000000000000."},
        {1e16, "1.e+016"},
        {0.05, "5.e-002"},
        {-1.25e-7, "-1.25e-007"},
        {1e300, "1.e+300"},
    };
    for (auto& c : cases) {
        char buf[40];
        formatDxfReal(c.v, buf);
        EXPECT_STREQ(buf, c.text) << c.v;
        double back = 0;
        std::sscanf(buf, "%lf", &back);
        EXPECT_NEAR(back, c.v, std::fabs(c.v) * 1e-15) << buf;
    }
}

TEST(Writer, RealsWithFewDigitsFormatLikeAllOthers) {
    // Short values take a quick path; it must give the text of the general
    // rule (16 significant digits, fixed, trailing zeros dropped) for every
    // value, including those where the shortest digits differ from it.
    auto reference = [](double v) {
        double a = std::fabs(v);
        int precision = a < 1 ? 16 : 16 - (static_cast<int>(std::floor(std::log10(a))) + 1);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 0 : precision, v);
        std::string t = buf;
        if (t.find('.') == std::string::npos)
            return t + ".";
        while (t.back() == '0')
            t.pop_back();
        return t;
    };
    std::vector<double> values = {0.1,
                                  0.3,
                                  2.5,
                                  -1.25,
                                  8.5,
                                  9.95,
                                  99.99,
                                  0.7,
                                  1234.5678,
                                  4503599627370496.5,
                                  999999999999999.9,
                                  9.999999999999998,
                                  0.1000000000000001,
                                  5e15 + 1};
    uint64_t seed = 12345;
    auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
    for (int i = 0; i < 20000; ++i) {
        int digits = static_cast<int>(next() >> 60) + 1; // 1 to 16 decimals
        double v = static_cast<double>(next() >> (11 + next() % 40)) / std::pow(10.0, digits % 17);
        values.push_back((next() & 1) ? -v : v);
        double raw;
        uint64_t bits = (next() >> 12) | (uint64_t{1023 + next() % 50} << 52); // 1 to 2^50, full mantissa
        std::memcpy(&raw, &bits, sizeof raw);
        values.push_back(raw);
        values.push_back(std::nextafter(raw, 0.0) / 8);
    }
    for (double v : values) {
        if (std::fabs(v) < 0.1 || std::fabs(v) >= 1e16)
            continue;
        char buf[40];
        formatDxfReal(v, buf);
        ASSERT_EQ(std::string(buf), reference(v)) << std::hexfloat << v;
    }
}

TEST(Writer, TextsNeedingCaretsAreEncodedWhereverAndLongOnesRefused) {
    // Plain texts are copied as they stand; a control byte or a caret at any
    // place must still be encoded; a length over 255 is refused, never cut.
    std::vector<std::string> texts;
    for (size_t length : {1u, 7u, 8u, 9u, 16u, 23u, 255u, 256u, 300u}) {
        texts.push_back(std::string(length, 'a'));
        for (size_t at : {size_t{0}, length / 2, length - 1})
            for (char special : {'^', '\x01', '\x1a', '\t', '\n'}) {
                std::string t(length, 'b');
                t[at] = special;
                texts.push_back(t);
            }
    }
    for (const std::string& t : texts) {
        resbuf_16* n = buildList(1, t.c_str(), LIST_END);
        dxfWriter w;
        ASSERT_TRUE(w.openMemory());
        if (t.size() > 255) {
            EXPECT_FALSE(writeTextGroup(w, n, 1015)) << t;
            freeResbufList(n);
            continue;
        }
        ASSERT_TRUE(writeTextGroup(w, n, 1015));
        ASSERT_TRUE(w.close());
        EXPECT_EQ(w.memory(), "1\r\n" + dxfTextOut(t.c_str(), 1015) + "\r\n") << t;
        freeResbufList(n);
    }
}

TEST(Writer, CaretAndHexCodecs) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    std::string enc = caretEncode(all);
    EXPECT_EQ(enc.find('\n'), std::string::npos);
    EXPECT_EQ(enc.find('\r'), std::string::npos);
    EXPECT_EQ(caretDecode(enc), all);
    std::string bytes;
    EXPECT_TRUE(hexToBinary("00ff7A", bytes));
    EXPECT_EQ(bytes, std::string("\x00\xff\x7a", 3));
    EXPECT_EQ(binaryToHex(reinterpret_cast<const unsigned char*>(bytes.data()), 3), "00FF7A");
    EXPECT_FALSE(hexToBinary("0g", bytes));
    EXPECT_EQ(trimSpaces(" \t a b \t"), "a b");
    // Blanks around a file value go, but not what a caret pair stands for:
    // a text ending in a caret or a tab survives the round trip.
    for (std::string stored : {"a^", "^", "tab\t", "x ^ ", " ^I"}) {
        std::string file = caretEncode(stored);
        std::string back = dxfTextIn("  " + file + " \t", 1015);
        std::string expected = stored;
        while (!expected.empty() && expected.back() == ' ')
            expected.pop_back(); // plain blanks go
        while (!expected.empty() && expected.front() == ' ')
            expected.erase(0, 1);
        EXPECT_EQ(back, expected) << stored;
    }
}

TEST(Writer, RoundTripGivesTheSameDatabase) {
    dxfDBase db;
    std::string in = dxfFrom(file({header1015,
                                   section("TABLES", {{0, "TABLE"},
                                                      {2, "LAYER"},
                                                      {70, "1"},
                                                      {0, "LAYER"},
                                                      {2, "St\xEBny"},
                                                      {62, "-7"},
                                                      {0, "ENDTAB"}}),
                                   section("ENTITIES", {{0, "LINE"},
                                                        {5, "2A"},
                                                        {8, "St\xEBny"},
                                                        {10, "0.1"},
                                                        {20, "-2.5e-12"},
                                                        {30, "1e20"},
                                                        {11, "3"},
                                                        {21, "4"},
                                                        {31, "0"},
                                                        {1001, "APP"},
                                                        {1000, "x^Iy"},
                                                        {1071, "2147483647"},
                                                        {1004, "DEADbeef"}}),
                                   section("UNKNOWN", {{999, "kept"}, {0, "THING"}, {300, "  text  "}})}));
    ASSERT_EQ(readText(db, in), 0);
    std::string once = writeToMemory(db);
    dxfDBase again;
    ASSERT_EQ(readText(again, once), 0);
    EXPECT_EQ(dump(again), dump(db));
    EXPECT_EQ(writeToMemory(again), once);
    EXPECT_EQ(once.substr(0, 12), "0\r\nSECTION\r\n"); // CR LF, codes without padding
}

TEST(Writer, OldFormatFilesLeaveOutWhatTheirLevelHasNoPlaceFor) {
    // Records as the current formats make them: subclass markers, an
    // application group, owner and pointer handles, extended data.
    const Pairs tables = section("TABLES", {{0, "TABLE"},
                                            {2, "LAYER"},
                                            {70, "1"},
                                            {0, "LAYER"},
                                            {100, "AcDbSymbolTableRecord"},
                                            {100, "AcDbLayerTableRecord"},
                                            {2, "Osy"},
                                            {70, "0"},
                                            {62, "5"},
                                            {6, "Continuous"},
                                            {0, "ENDTAB"}});
    const Pairs entities = section("ENTITIES", {{0, "ATTRIB"},       {5, "2A"},     {102, "{ACAD_REACTORS"},
                                                {330, "1F"},         {102, "}"},    {330, "1E"},
                                                {100, "AcDbEntity"}, {8, "0"},      {100, "AcDbText"},
                                                {10, "1"},           {20, "2"},     {30, "0"},
                                                {40, "2.5"},         {1, "Text"},   {100, "AcDbAttribute"},
                                                {2, "TAG"},          {70, "0"},     {340, "3B"},
                                                {360, "3C"},         {1001, "APP"}, {1000, "x"}});
    const std::string all = "0 5 102 330 102 330 100 8 100 10 40 1 100 2 70 340 360 1001 1000 ";
    const std::string old = "0 5 8 10 40 1 2 70 1001 1000 ";
    auto codes = [](const resbuf_16* r) {
        std::string out;
        for (; r; r = r->next)
            out += std::to_string(r->code) + " ";
        return out;
    };
    struct {
        const char* version; // none: the level is unknown, nothing is left out
        bool binary;
        const char* layer;
        std::string attrib;
    } cases[] = {
        {"AC1009", false, "0 2 70 62 6 ", old},         {"AC1009", true, "0 2 70 62 6 ", old},
        {"AC1015", false, "0 100 100 2 70 62 6 ", all}, {"AC1015", true, "0 100 100 2 70 62 6 ", all},
        {nullptr, false, "0 100 100 2 70 62 6 ", all},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.version ? c.version : "no version") + (c.binary ? " binary" : " text"));
        Pairs header = c.version ? section("HEADER", {{9, "$ACADVER"}, {1, c.version}}) : Pairs{};
        dxfDBase db;
        ASSERT_EQ(readText(db, dxfFrom(file({header, tables, entities}))), 0);
        dxfWriter w;
        w.openMemory();
        ASSERT_EQ(c.binary ? writeBinaryDxfTo(&db, w) : writeDxfTo(&db, w), 0);
        w.close();
        dxfDBase back;
        const std::string& bytes = w.memory();
        ASSERT_EQ(c.binary ? readBinaryDxfMemory(&back, bytes.data(), bytes.size()) : readText(back, bytes),
                  0);
        sectionDxf* t = back.section("TABLES", false);
        sectionDxf* e = back.section("ENTITIES", false);
        ASSERT_TRUE(t && e && t->count() == 3 && e->count() == 1);
        EXPECT_EQ(codes(t->recordAt(1)), c.layer);
        EXPECT_EQ(codes(e->recordAt(0)), c.attrib);
        EXPECT_STREQ(groupText(e->recordAt(0), 2), "TAG");
        EXPECT_STREQ(groupText(e->recordAt(0), 1), "Text");
        // The database written keeps its records whole.
        EXPECT_EQ(codes(db.section("ENTITIES", false)->recordAt(0)), all);
    }
}

TEST(Writer, FilesAreReplacedWhole) {
    vxtest::TempRuntimeRoot root;
    dxfDBase db;
    ASSERT_EQ(readText(db, dxfFrom(file({section("ENTITIES", {{0, "POINT"}, {10, "1"}})}))), 0);
    fs::path path = root.path() / "out.dxf";
    { std::ofstream(path) << std::string(3 << 20, 'z'); } // an older, longer file
    ASSERT_EQ(db.writeDxf(path.c_str()), 0);
    std::ifstream f(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(content, writeToMemory(db));
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator{}),
              1); // no temporary left
    EXPECT_EQ(db.writeDxf((root.path() / "missing" / "x.dxf").c_str()), -1);

    // Growing past the first megabyte of the mapping.
    sectionDxf* e = db.section("ENTITIES", false);
    for (int i = 0; i < 40000; ++i)
        e->append(e->buildList(0, "TEXT", 1,
                               "\xC8"
                               "esk\xE1 slova",
                               40, 2.5 * i, LIST_END));
    ASSERT_EQ(db.writeDxf(path.c_str()), 0);
    EXPECT_GT(fs::file_size(path), 1u << 20);
    dxfDBase back;
    ASSERT_EQ(readAsciiDxf(&back, path.c_str()), 0);
    EXPECT_EQ(back.section("ENTITIES", false)->count(), 40001);
}

namespace {

std::string fileBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

// The text and the binary file writer, side by side.
struct FileWriterCase {
    const char* name;
    int (*write)(dxfDBase&, const char*);
};
const FileWriterCase fileWriters[] = {
    {"text", [](dxfDBase& db, const char* p) { return db.writeDxf(p); }},
    {"binary", [](dxfDBase& db, const char* p) { return writeBinaryDxfFile(&db, p); }},
};

} // namespace

TEST(Writer, AFailedWriteKeepsThePreviousFile) {
    for (const FileWriterCase& c : fileWriters) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        fs::path path = root.path() / "out.dxf";
        dxfDBase db;
        ASSERT_EQ(readText(db, dxfFrom(file({section("ENTITIES", {{0, "POINT"}, {10, "1"}})}))), 0);
        ASSERT_EQ(c.write(db, path.c_str()), 0);
        const std::string previous = fileBytes(path);
        ASSERT_FALSE(previous.empty());

        // Over a megabyte of good records (part of it already in the
        // temporary file), then a group no writer can write.
        sectionDxf* e = db.section("ENTITIES", false);
        for (int i = 0; i < 30000; ++i)
            e->append(e->buildList(0, "TEXT", 1, "slovo", 40, 2.5 * i, LIST_END));
        resbuf_16* bad = e->buildList(0, "POINT", LIST_END);
        bad->next = e->newNode(5024); // a code outside the group table
        e->append(bad);
        EXPECT_EQ(c.write(db, path.c_str()), -3);
        EXPECT_EQ(fileBytes(path), previous);
        EXPECT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator{}),
                  1); // no temporary left
    }
}

TEST(Writer, NewFilesTakeTheUmaskAndReplacedFilesKeepTheirMode) {
    for (const FileWriterCase& c : fileWriters) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        dxfDBase db;
        ASSERT_EQ(readText(db, dxfFrom(file({section("ENTITIES", {{0, "POINT"}, {10, "1"}})}))), 0);
        auto modeOf = [](const fs::path& p) {
            struct stat st {};
            ::stat(p.c_str(), &st);
            return st.st_mode & 07777;
        };
        for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{002}}) {
            fs::path fresh = root.path() / ("new" + std::to_string(mask) + ".dxf");
            mode_t old = ::umask(mask);
            int rc = c.write(db, fresh.c_str());
            ::umask(old);
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(modeOf(fresh), 0666u & ~mask) << "umask " << mask;
        }
        fs::path kept = root.path() / "kept.dxf";
        { std::ofstream(kept) << "old"; }
        ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
        ASSERT_EQ(c.write(db, kept.c_str()), 0);
        EXPECT_EQ(modeOf(kept), 0640u);
        EXPECT_NE(fileBytes(kept), "old");
    }
}

TEST(Templates, ResourceTemplatesReadAtTheirLevels) {
    auto mod = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    ASSERT_NE(mod, nullptr) << "build the resource module first";
    auto previous = plat::setCurrentResourceModule(mod);
    struct Case {
        unsigned id;
        int level;
    } cases[] = {{195, 1009}, {197, 1018}, {204, 1021}, {206, 1024}};
    for (auto& c : cases) {
        dxfDBase db;
        ASSERT_EQ(readDxf(&db, dxfResourceSource(c.id)), 0) << c.id;
        EXPECT_EQ(db.level, c.level);
        sectionDxf* t = db.section("TABLES", false);
        ASSERT_NE(t, nullptr);
        for (const char* table : {"LAYER", "LTYPE", "STYLE", "APPID", "DIMSTYLE"})
            EXPECT_GE(t->findTable(table, false), 0) << c.id << " " << table;
        EXPECT_GE(t->findTableRecord(t->findLayerTable(), "0"), 0);
        EXPECT_NE(db.section("ENTITIES", false), nullptr);
        if (c.level > 1009) {
            EXPECT_GE(t->findTable("BLOCK_RECORD", false), 0);
            EXPECT_NE(db.section("OBJECTS", false), nullptr);
            EXPECT_GT(db.handleCounter, 0u);
        }
    }
    EXPECT_EQ(templateDxfId(2004), 197u);
    EXPECT_EQ(templateDxfId(2006), 197u);
    EXPECT_EQ(templateDxfId(2007), 204u);
    EXPECT_EQ(templateDxfId(2009), 204u);
    EXPECT_EQ(templateDxfId(2010), 206u);
    dxfDBase none;
    EXPECT_EQ(readDxf(&none, dxfResourceSource(4321)), -1);
    plat::setCurrentResourceModule(previous);
}

TEST(Locale, NumbersIgnoreTheUserLocale) {
    // A Czech locale writes and reads numbers with a decimal comma; the files
    // must not change with it. The locale is compiled for this test.
    vxtest::TempRuntimeRoot root;
    fs::path locales = root.path() / "locale";
    fs::create_directories(locales);
    if (vxtest::runProgram(
            {"/usr/bin/localedef", "-i", "cs_CZ", "-f", "UTF-8", (locales / "cs_CZ.UTF-8").string()}) != 0)
        GTEST_SKIP() << "no comma-decimal locale can be made here";
    std::string in = dxfFrom(file({section("ENTITIES", {{0, "CIRCLE"},
                                                        {10, "1.5"},
                                                        {20, "-2.25e-3"},
                                                        {30, "1e20"},
                                                        {40, "0.125"},
                                                        {50, "45"},
                                                        {62, "3"}})}));
    dxfDBase c;
    ASSERT_EQ(readText(c, in), 0);
    std::string inC = writeToMemory(c);

    struct Restore {
        ~Restore() {
            std::setlocale(LC_ALL, "C");
            unsetenv("LOCPATH");
        }
    } restore;
    setenv("LOCPATH", locales.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "cs_CZ.UTF-8"), nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    dxfDBase cz;
    ASSERT_EQ(readText(cz, in), 0);
    EXPECT_EQ(firstDifference(cz, c, 0), "");
    EXPECT_EQ(writeToMemory(cz), inC);
    EXPECT_NE(inC.find("\r\n0.125\r\n"), std::string::npos);
    char buf[40];
    formatDxfReal(-2.25e-3, buf);
    EXPECT_STREQ(buf, "-2.25e-003");
}

TEST(TextReader, HandlesRaiseTheCounterByTheirHexadecimalDigits) {
    // Either case counts; the value ends at the first byte that is no digit.
    const struct {
        const char* handle;
        uint64_t counter;
    } cases[] = {{"1AB", 0x1AB}, {"ff", 0xFF}, {"aF09", 0xAF09}, {"7FFFFFFF", 0x7FFFFFFF},
                 {"2Bz9", 0x2B}, {"Gf", 0},    {"0", 0}};
    for (const auto& c : cases) {
        dxfDBase db;
        ASSERT_EQ(readText(db, dxfFrom(file({section("ENTITIES", {{0, "LINE"}, {5, c.handle}})}))), 0)
            << c.handle;
        EXPECT_EQ(db.handleCounter, c.counter) << c.handle;
    }
}

TEST(TextReader, DecimalsReadAsTheCRunTimeReadsThem) {
    // Short decimals take a quick path; every form must give the very value
    // the C run-time gives.
    const char* values[] = {
        "0.", "-0.", ".5", "1.25", "-12.375", "1099.234567890123", "0.1", "0.3", "9007199254740992",
        "9007199254740993", "123456789012345678901", "0.0000000000000000000001", "1e5", "-2.5E-3", "  7.5  ",
        "1.7976931348623157e308", "4.9e-324", "3.14159265358979323846",
        // 16 to 19 digits around the point; 20 take the general path
        "1234567.123456789", ".1234567890123456", "0.0000000000000001", "123.4567890123456789",
        "-1234.567890123456789", "12345678901234567.8", "-9999999999999999.999", "1234567890123456789",
        // 2^53 = 9007199254740992 as the digits, then one past it
        "900719925474099.2", "-900719925474099.3", "9007199254740.993", "0.9007199254740993",
        "90071992547409.925",
        // exponents, blanks around the number, signed zeros
        "1.5e3", "-1.5E+3", "1.e2", "2.5e-400", "1.5e400", "  -1.25", "-1.25  ", "\t3.5", "-0.0", "-0.000",
        "+2.75",
        // no point, right after lines that have one
        "12", "-7"};
    for (const char* v : values) {
        dxfDBase db;
        ASSERT_EQ(readText(db, dxfFrom(file({section("ENTITIES", {{0, "CIRCLE"}, {40, v}})}))), 0) << v;
        double got = findGroup(db.section("ENTITIES", false)->recordAt(0), 40)->value.real;
        double want = std::strtod(v, nullptr);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << v << ": " << got << " against " << want;
    }
    // The same values one after another in one record: the bytes before each
    // line (points and digits of the lines before) must not leak into it.
    Pairs circle = {{0, "CIRCLE"}};
    for (const char* v : values)
        circle.push_back({40, v});
    {
        dxfDBase db;
        ASSERT_EQ(readText(db, dxfFrom(file({section("ENTITIES", circle)}))), 0);
        const resbuf_16* g = db.section("ENTITIES", false)->recordAt(0);
        for (const char* v : values) {
            g = findGroup(g->next, 40);
            ASSERT_NE(g, nullptr) << v;
            double want = std::strtod(v, nullptr);
            EXPECT_EQ(std::memcmp(&g->value.real, &want, sizeof want), 0) << v << ": " << g->value.real;
        }
    }
    for (const char* bad : {"1.2.3", "1.5x", "-", ".", "1..5", "--1.5", "1.5-", "1-2.5",
                            "12.34.5678901234567", "-.", "1.23456789012345 6"}) {
        dxfDBase db;
        EXPECT_EQ(readText(db, dxfFrom(file({section("ENTITIES", {{0, "CIRCLE"}, {40, bad}})}))), -4) << bad;
    }
}

TEST(TextReader, LongDecimalsReadAsTheCRunTimeReadsThem) {
    // Writers give coordinates with up to 17 significant digits, beyond what a
    // double holds as an integer; a reader that rounds twice is off by one
    // unit in the last place about once in four thousand values.
    std::mt19937_64 random(52);
    Pairs circle = {{0, "CIRCLE"}};
    std::vector<std::string> texts;
    for (int i = 0; i < 40000; ++i) {
        const int digits = 15 + static_cast<int>(random() % 5); // 15 to 19
        std::string d = std::to_string(1 + random() % 9);
        while (static_cast<int>(d.size()) < digits)
            d += static_cast<char>('0' + random() % 10);
        const int point = static_cast<int>(random() % (digits + 1)); // digits before the point
        std::string v = (i % 3 ? "" : "-") + d.substr(0, point) + "." + d.substr(point);
        texts.push_back(v);
        circle.push_back({40, v});
    }
    dxfDBase db;
    ASSERT_EQ(readText(db, dxfFrom(file({section("ENTITIES", circle)}))), 0);
    const resbuf_16* g = db.section("ENTITIES", false)->recordAt(0);
    int wrong = 0;
    for (const std::string& v : texts) {
        g = findGroup(g->next, 40);
        ASSERT_NE(g, nullptr);
        double want = std::strtod(v.c_str(), nullptr);
        if (std::memcmp(&g->value.real, &want, sizeof want) != 0 && ++wrong < 5)
            ADD_FAILURE() << v << ": " << g->value.real << " against " << want;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(TextReader, EqualTextsOfASectionStayIndependentOfOtherSections) {
    // Long lines and CR-only line ends cross the scanner's 16-byte steps.
    const std::string layer = "Vodovod a kanalizace - 2.NP - stoupa\xE8ky";
    const std::string note(70, 'x');
    Pairs blocks = section("BLOCKS", {{0, "BLOCK"}, {8, layer}, {2, "B"}, {0, "ENDBLK"}, {8, layer}});
    Pairs entities = section("ENTITIES", {{0, "LINE"},
                                          {5, "1A"},
                                          {8, layer},
                                          {0, "TEXT"},
                                          {5, "1B"},
                                          {8, layer},
                                          {1, note},
                                          {0, "TEXT"},
                                          {5, "1C"},
                                          {8, layer},
                                          {1, note}});
    for (const char* eol : {"\r\n", "\r", "\n"}) {
        dxfDBase db;
        ASSERT_EQ(readText(db, dxfFrom(file({blocks, entities}), eol)), 0);
        sectionDxf* e = db.section("ENTITIES", false);
        ASSERT_EQ(e->count(), 3);
        // The blocks' memory goes; the entities' texts must not have lived there.
        db.section("BLOCKS", false)->clear();
        dxfDBase reuse; // takes the freed blocks and writes over them
        ASSERT_EQ(readText(reuse, dxfFrom(file({section("BLOCKS", {{0, "BLOCK"},
                                                                   {8, std::string(200, 'y')},
                                                                   {1, std::string(200, 'z')}})}))),
                  0);
        for (int64_t i = 0; i < 3; ++i)
            EXPECT_EQ(groupText(e->recordAt(i), 8), layer);
        EXPECT_STREQ(groupText(e->recordAt(2), 1), note.c_str());
        EXPECT_STREQ(groupText(e->recordAt(1), 5), "1B");
        // Replacing one record's text leaves the others alone.
        e->setText(findGroup(e->recordAt(0), 8), "0");
        EXPECT_STREQ(groupText(e->recordAt(0), 8), "0");
        EXPECT_EQ(groupText(e->recordAt(1), 8), layer);
    }
}

namespace {

// A text drawing of `lines` LINE entities, about 60 bytes each.
std::string manyLines(int lines) {
    std::string s = "0\nSECTION\n2\nENTITIES\n";
    s.reserve(static_cast<size_t>(lines) * 64 + 64);
    for (int i = 0; i < lines; ++i) {
        std::string n = std::to_string(i);
        s += "0\nLINE\n8\n0\n10\n" + n + ".5\n20\n1.25\n11\n" + n + ".75\n21\n2.5\n";
    }
    s += "0\nENDSEC\n0\nEOF\n";
    return s;
}

bool writeAll(int fd, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + at, std::min<size_t>(bytes.size() - at, 1u << 20));
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// Reads a 20 MB drawing while it is cut and rewritten in place; 0 when every
// read ended in the drawing or an error result.
VX_TEST_CHILD(dxf_cut_under_reader) {
    const std::string path = args.at(0);
    const int lines = 330000;
    const std::string drawing = manyLines(lines);
    {
        std::ofstream(path, std::ios::binary) << drawing;
        // Cut to 1 MB after the open, before most of it is read.
        dxfReader rd;
        if (!rd.open(path.c_str()) || ::truncate(path.c_str(), 1 << 20) != 0)
            return 10;
        std::string_view line;
        while (rd.readLine(line)) {
        }
        if (!rd.changed() || rd.position() != (1u << 20))
            return 11;
    }
    {
        std::ofstream(path, std::ios::binary) << drawing;
        dxfDBase db;
        std::thread cutter([&] { ::truncate(path.c_str(), 4 << 20); });
        int rc = readAsciiDxf(&db, path.c_str());
        cutter.join();
        if (rc > 0 || (rc == 0 && db.section("ENTITIES", false)->count() != lines))
            return 12;
    }
    // Another program saving over the file, again and again, while it is read.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0 || !writeAll(fd, drawing))
                std::_Exit(13);
            ::close(fd);
        }
    });
    int failed = 0;
    for (int i = 0; i < 3; ++i) {
        dxfDBase db;
        int rc = readDxf(&db, path.c_str());
        if (rc > 0 || (rc == 0 && db.section("ENTITIES", false)->count() != lines))
            failed = 14;
    }
    stop = true;
    writer.join();
    return failed;
}

TEST(TextReader, AFileCutOrRewrittenWhileItIsReadEndsInAnErrorNotASignal) {
    vxtest::TempRuntimeRoot root;
    vxtest::ChildProcess child("dxf_cut_under_reader", {(root.path() / "big.dxf").string()});
    EXPECT_EQ(child.wait(), 0) << "128 + a signal: the reader was killed";
}

namespace {

// A text drawing of about 8 MB, many times the reader's window, made so that
// the window slides inside every kind of group: long texts up to the longest
// line, coordinates padded with blanks so that a point's look-ahead spans
// several kilobytes (taken, and refused: a 10 followed by a 30), CR LF and LF
// lines. Deterministic, so a failure repeats.
std::string windowDrawing() {
    std::string s = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
    uint32_t seed = 12345;
    auto next = [&](uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    auto padded = [&](const std::string& value) {
        return std::string(next(3) == 0 ? next(dxfMaxLine - 40) : next(8), ' ') + value;
    };
    for (int i = 0; s.size() < (8u << 20); ++i) {
        const char* eol = i % 3 ? "\r\n" : "\n";
        std::string n = std::to_string(i);
        auto pair = [&](int code, const std::string& value) {
            s += std::to_string(code) + eol + value + eol;
        };
        switch (i % 3) {
        case 0:
            pair(0, "LINE");
            pair(8, "STĚNY");
            pair(10, padded(n + ".5"));
            pair(20, padded("1.25"));
            pair(30, padded("0.0"));
            pair(11, padded(n + ".75"));
            pair(21, padded("2.5"));
            break;
        case 1:
            pair(0, "TEXT");
            pair(8, "POPISY");
            pair(10, padded(n));
            pair(30, padded("7.0")); // not taken by the point: a group of its own
            pair(1, std::string(next(dxfMaxLine + 1), 'a' + char(i % 26)));
            break;
        default:
            pair(0, "POINT");
            pair(10, padded("-" + n));
            pair(20, padded(n));
            pair(40, padded("3.5"));
            break;
        }
    }
    s += "0\r\nENDSEC\r\n0\r\nEOF\r\n";
    return s;
}

} // namespace

// A file is read through a window that slides along it: the database is the
// one the same bytes give when read in memory whole, text and binary.
TEST(Readers, AFileReadThroughTheWindowGivesWhatItsBytesGiveInMemory) {
    vxtest::TempRuntimeRoot root;
    const std::string text = windowDrawing();
    ASSERT_GT(text.size(), 10 * dxfReader::windowSize);
    const std::string textFile = (root.path() / "window.dxf").string();
    std::ofstream(textFile, std::ios::binary) << text;

    dxfDBase inMemory, fromFile;
    ASSERT_EQ(readAsciiDxfMemory(&inMemory, text.data(), text.size()), 0);
    ASSERT_EQ(readAsciiDxf(&fromFile, textFile.c_str()), 0);
    const std::string expected = dxftest::dump(inMemory);
    EXPECT_TRUE(expected == dxftest::dump(fromFile)) << "the text reader's file and memory reads differ";

    const std::string binaryFile = (root.path() / "window.bin.dxf").string();
    inMemory.prepareForWrite();
    ASSERT_EQ(writeBinaryDxfFile(&inMemory, binaryFile.c_str()), 0);
    std::ifstream in(binaryFile, std::ios::binary);
    const std::string binary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(binary.size(), 3 * dxfReader::windowSize);
    dxfDBase binaryInMemory, binaryFromFile;
    ASSERT_EQ(readBinaryDxfMemory(&binaryInMemory, binary.data(), binary.size()), 0);
    ASSERT_EQ(readBinaryDxf(&binaryFromFile, binaryFile.c_str()), 0);
    EXPECT_TRUE(dxftest::dump(binaryInMemory) == dxftest::dump(binaryFromFile))
        << "the binary reader's file and memory reads differ";
    EXPECT_EQ(binaryFromFile.section("ENTITIES", false)->count(),
              fromFile.section("ENTITIES", false)->count());
}
