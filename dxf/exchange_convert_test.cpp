/*
 * Drives the text and binary record conversions with small hand-built group lists and checks the
 * records they push. Inputs sit in a holder that frees them, and heap results in another that also
 * renders them as strings for comparison. Text cases cover defaults, name rewriting, refused
 * types, ellipses turned into vertex chains and hatches turned into solids, whose area is
 * measured. Binary cases feed records one call at a time, because a polyline is gathered across
 * calls in process-wide state. That state and the installed service table outlive a test, so tests
 * set or clear what they depend on.
 */
#include "dxf/exchange_convert.h"

#include "dxf/cad_services.h"
#include "dxf/dxf_testing.h"
#include "gl/gltess.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {
namespace exchangeConvertTest {

constexpr double pi = 3.14159265358979323846;

using dxftest::pt;

// Owns the heap lists a conversion pushes. Use it only for text output or binary output made with
// a null section; records made in a section's storage must not be freed here.
struct Made {
    resbufArray out{512};
    ~Made() {
        for (int64_t i = 0; i < out.count; ++i)
            freeResbufList(out[i]);
    }
    std::vector<std::string> types() const {
        std::vector<std::string> t;
        for (int64_t i = 0; i < out.count; ++i)
            t.emplace_back(recordType(out[i]));
        return t;
    }
    // (code, text or number) of one record, from its group 0.
    std::vector<std::pair<int, std::string>> groups(int64_t i) const {
        // Points are rendered as the fixed text "pt", so comparisons through this method see that
        // a point is present but not its coordinates.
        std::vector<std::pair<int, std::string>> g;
        for (const resbuf_16* n = out[i]; n; n = n->next) {
            std::string v;
            switch (dxfGroupKind(n->code)) {
            case kindText:
                v = n->value.text;
                break;
            case kindReal:
                v = std::to_string(n->value.real);
                break;
            case kindPoint:
                v = "pt";
                break;
            default:
                v = std::to_string(n->value.i32);
            }
            g.emplace_back(n->code, v);
        }
        return g;
    }
};

struct Owned {
    resbuf_16* list;
    ~Owned() { freeResbufList(list); }
};

// Area of a SOLID's corner sequence 10, 11, 13, 12 (the solid's outline order).
double solidArea(const resbuf_16* r) {
    // The record must hold all four corners, since each lookup is dereferenced directly. A
    // triangle repeats its third corner as the fourth: (0,0), (10,0), (10,10), (10,10) gives cross
    // terms 0, 100, 0, 0 and so an area of 50.
    const double* p[4] = {findGroup(r, 10)->value.point, findGroup(r, 11)->value.point,
                          findGroup(r, 13)->value.point, findGroup(r, 12)->value.point};
    double a = 0;
    for (int i = 0; i < 4; ++i)
        a += p[i][0] * p[(i + 1) % 4][1] - p[(i + 1) % 4][0] * p[i][1];
    return std::fabs(a) / 2;
}

// Areas are summed unsigned, so solids that overlap push the total above the hatch's area and gaps
// pull it below.
double totalArea(const Made& m) {
    double a = 0;
    for (int64_t i = 0; i < m.out.count; ++i)
        a += solidArea(m.out[i]);
    return a;
}

// Returns a bare boundary path with no group 0, meant for LIST_SPLICE; the list it is spliced into
// then frees it. The 93 count must match the four group 10 corners.
resbuf_16* squarePath(double x0, double y0, double size) {
    auto a = pt(x0, y0), b = pt(x0 + size, y0), c = pt(x0 + size, y0 + size), d = pt(x0, y0 + size);
    return buildList(92, 2, 72, 0, 73, 1, 93, 4, 10, a.data(), 10, b.data(), 10, c.data(), 10, d.data(), 97,
                     0, LIST_END);
}

TEST(ConvertText, DefaultsNamesAndDroppedGroups) {
    auto a = pt(0, 0), b = pt(1, 1);
    Owned line{buildList(0, "LINE", 8, "0", 370, 25, 10, a.data(), 11, b.data(), LIST_END)};
    Made m;
    ASSERT_EQ(resbufToDxfText(line.list, m.out), resultOk);
    auto g = m.groups(0);
    // Stops the test before the fixed indexes below are used. The supplied colour and linetype are
    // expected directly after group 0, ahead of the record's own groups.
    ASSERT_GE(g.size(), 3u);
    EXPECT_EQ(g[1], (std::pair<int, std::string>{62, "256"}));
    EXPECT_EQ(g[2], (std::pair<int, std::string>{6, "BYLAYER"}));
    for (auto& [code, v] : g)
        EXPECT_NE(code, 370);

    Owned insert{buildList(0, "INSERT", 2, "*U1*x.y", 62, 1, 6, "DASHED", LIST_END)};
    Owned block{buildList(0, "BLOCK", 2, "B234567890123456789012345678901234567890", 70, 0, LIST_END)};
    Made m2;
    ASSERT_EQ(resbufToDxfText(insert.list, m2.out), resultOk);
    ASSERT_EQ(resbufToDxfText(block.list, m2.out), resultOk);
    // The leading asterisk of an anonymous block name survives, while a later asterisk and the dot
    // become underscores. The 40-character name below is cut to 30.
    EXPECT_STREQ(groupText(m2.out[0], 2), "*U1_x_y");
    EXPECT_EQ(std::string(groupText(m2.out[1], 2)).size(), 30u);

    Owned none{buildList(8, "0", LIST_END)};
    EXPECT_EQ(resbufToDxfText(none.list, m2.out), resultError);
    for (const char* dropped : {"MTEXT", "SPLINE", "LEADER"}) {
        Owned l{buildList(0, dropped, 8, "0", LIST_END)};
        EXPECT_EQ(resbufToDxfText(l.list, m2.out), resultRejected) << dropped;
    }
    // Still the two records from before: a refused list must leave nothing behind in the output.
    EXPECT_EQ(m2.out.count, 2);
}

TEST(ConvertText, EllipseSpans) {
    // The expected counts fit steps of pi/20 with one vertex more than segments: a full turn gives
    // 40 + 1, a half turn 20 + 1, and the tiny span still gets one segment. An end below the start
    // wraps: 1.5 pi to 0.5 pi sweeps pi, hence 21.
    struct Case {
        double start, end;
        int vertices;
    } cases[] = {{0, 2 * pi, 41},
                 {0, pi, 21},
                 {0, 0.01, 2},
                 {1.5 * pi, 0.5 * pi, 21},
                 {0.0, 3.14159265358979323846, 21}};
    for (const Case& c : cases) {
        auto centre = pt(10, 0), axis = pt(0, 4);
        Owned e{buildList(0, "ELLIPSE", 8, "0", 10, centre.data(), 11, axis.data(), 40, 0.5, 41, c.start, 42,
                          c.end, LIST_END)};
        Made m;
        ASSERT_EQ(resbufToDxfText(e.list, m.out), resultOk);
        // The two extra records are the POLYLINE header at index 0 and the closing SEQEND, which
        // is why the vertex loop runs from 1 to the vertex count.
        ASSERT_EQ(m.out.count, c.vertices + 2) << c.start << " " << c.end;
        // Every vertex lies on the ellipse (major axis along y, 4; minor 2).
        for (int64_t i = 1; i <= c.vertices; ++i) {
            const double* p = findGroup(m.out[i], 10)->value.point;
            double u = (p[1] - 0) / 4, v = (p[0] - 10) / 2;
            EXPECT_NEAR(u * u + v * v, 1.0, 1e-9);
        }
        EXPECT_EQ(findGroup(m.out[0], 62)->value.i32, 256);
    }
}

// The scene graph's tessellator, as the companion's table gives it.
struct WithTessellator {
    WithTessellator() {
        DxfCadServices cad;
        cad.tessellate = glTessellateLoops;
        setCadServices(cad);
    }
    // Puts an empty table back rather than the previous one, so a test that needs services has to
    // install them itself.
    ~WithTessellator() { setCadServices({}); }
};

TEST(ConvertText, HatchWithoutTessellatorIsRefused) {
    // Cleared explicitly because the table is process-wide and the outcome must not depend on
    // which test ran before.
    setCadServices({});
    Owned one{buildList(0, "HATCH", 8, "H", 91, 1, LIST_SPLICE, squarePath(0, 0, 10), LIST_END)};
    Made m;
    EXPECT_EQ(resbufToDxfText(one.list, m.out), resultError);
    EXPECT_EQ(m.out.count, 0);
}

TEST(ConvertText, HatchSolidsCoverTheHatch) {
    WithTessellator tessellator;
    // One square: two triangles of area 100 together.
    // Spliced paths become part of the hatch's list.
    Owned one{buildList(0, "HATCH", 8, "H", 62, 3, 91, 1, LIST_SPLICE, squarePath(0, 0, 10), LIST_END)};
    Made m;
    ASSERT_EQ(resbufToDxfText(one.list, m.out), resultOk);
    EXPECT_EQ(m.types(), (std::vector<std::string>{"SOLID", "SOLID"}));
    EXPECT_NEAR(totalArea(m), 100, 1e-9);
    EXPECT_STREQ(groupText(m.out[0], 8), "H");
    EXPECT_EQ(findGroup(m.out[0], 62)->value.i32, 3);

    // An outer square with a hole: the frame, no solid inside the hole.
    Owned framed{buildList(0, "HATCH", 8, "H", 91, 2, LIST_SPLICE, squarePath(0, 0, 10), LIST_SPLICE,
                           squarePath(3, 3, 4), LIST_END)};
    Made f;
    ASSERT_EQ(resbufToDxfText(framed.list, f.out), resultOk);
    EXPECT_NEAR(totalArea(f), 100 - 16, 1e-9);
    for (int64_t i = 0; i < f.out.count; ++i) {
        double cx = 0, cy = 0;
        // The mean of three corners is a triangle's centroid. The hole spans 3 to 7 on both axes,
        // so a triangle centred there would cover part of it, which the area sum alone could miss
        // if another part were left open.
        for (int code : {10, 11, 12})
            cx += findGroup(f.out[i], code)->value.point[0] / 3,
                cy += findGroup(f.out[i], code)->value.point[1] / 3;
        EXPECT_FALSE(cx > 3 && cx < 7 && cy > 3 && cy < 7) << "solid inside the hole";
    }

    // Edge path: a half disc of radius 5 from a line and a clockwise arc.
    auto s = pt(-5, 0), e = pt(5, 0), c = pt(0, 0);
    // Edge type 1 is the line, type 2 the arc, and 73 = 0 makes the arc clockwise. Its angles then
    // count the other way: 0 is (5,0), where the line ends, half of pi is (0,-5), and pi is
    // (-5,0), closing the loop.
    Owned cw{buildList(0, "HATCH", 8, "H", 91, 1, 92, 1, 93, 2, 72, 1, 10, s.data(), 11, e.data(), 72, 2, 10,
                       c.data(), 40, 5.0, 50, 0.0, 51, pi, 73, 0, 97, 0, LIST_END)};
    Made h;
    ASSERT_EQ(resbufToDxfText(cw.list, h.out), resultOk);
    double half = pi * 25 / 2;
    // Chords lie inside the arc, so 32 of them lose about 0.16 percent of the area; the one
    // percent tolerance leaves room for that.
    EXPECT_NEAR(totalArea(h), half, half * 0.01); // 32 segments of the arc
    double minY = 0;
    for (int64_t i = 0; i < h.out.count; ++i)
        for (int code : {10, 11, 12, 13})
            minY = std::min(minY, findGroup(h.out[i], code)->value.point[1]);
    EXPECT_LT(minY, -4.9); // the clockwise arc runs below the line
}

TEST(ConvertBin, DefaultsLineweightsAndPolylineAssembly) {
    dxfDBase db;
    sectionDxf* ents = db.section("ENTITIES", true);
    auto a = pt(0, 0), b = pt(1, 1);
    Owned line{buildList(0, "LINE", 8, "0", 10, a.data(), 11, b.data(), LIST_END)};
    Made m;
    ASSERT_EQ(resbufToDxfBin(line.list, m.out, nullptr), resultOk);
    auto g = m.groups(0);
    EXPECT_EQ(g[1], (std::pair<int, std::string>{62, "256"}));
    EXPECT_EQ(g[2], (std::pair<int, std::string>{6, "BYLAYER"}));

    // The low byte is taken first: 300 becomes 44, not the upper limit. Bytes 253 and 255 then
    // read as the negative values -3 and -1, and others above 211, such as 220, come down to 211.
    struct Case {
        int in, out;
    } weights[] = {{255, -1}, {300, 44}, {220, 211}, {-3, -3}, {211, 211}, {253, -3}};
    for (const Case& c : weights) {
        Owned l{buildList(0, "LINE", 370, c.in, LIST_END)};
        Made w;
        ASSERT_EQ(resbufToDxfBin(l.list, w.out, nullptr), resultOk);
        EXPECT_EQ(findGroup(w.out[0], 370)->value.i32, c.out) << c.in;
    }

    // POLYLINE, three VERTEX and SEQEND: one LWPOLYLINE with the extended data at its end.
    Owned poly{buildList(0, "POLYLINE", 8, "P", 62, 2, 66, 1, 10, a.data(), 70, 1, 1001, "APP", 1000, "x",
                         LIST_END)};
    // A plain array, not the freeing holder: these records live in the storage of the database's
    // section.
    resbufArray out(512);
    ASSERT_EQ(resbufToDxfBin(poly.list, out, ents), resultOk);
    for (int i = 0; i < 3; ++i) {
        // The elevation of 7 is there to be dropped; the assembled record is expected to have z 0.
        auto p = pt(i, i * 2, 7);
        Owned v{buildList(0, "VERTEX", 8, "P", 10, p.data(), 42, i == 1 ? 0.5 : 0.0, LIST_END)};
        ASSERT_EQ(resbufToDxfBin(v.list, out, ents), resultOk);
    }
    // Header and vertices are accepted but only held; the single record appears when SEQEND
    // arrives.
    EXPECT_EQ(out.count, 0);
    Owned seqend{buildList(0, "SEQEND", 8, "P", LIST_END)};
    ASSERT_EQ(resbufToDxfBin(seqend.list, out, ents), resultOk);
    ASSERT_EQ(out.count, 1);
    resbuf_16* lw = out[0];
    EXPECT_STREQ(recordType(lw), "LWPOLYLINE");
    EXPECT_EQ(findGroup(lw, 90)->value.i32, 3);
    EXPECT_EQ(findGroup(lw, 70)->value.i32, 1);
    EXPECT_NE(groupText(lw, 5), nullptr);              // a handle of the database written into
    EXPECT_EQ(findGroup(lw, 10)->value.point[2], 0.0); // flat, and finite: no marker reaches a file
    const resbuf_16* last = lw;
    while (last->next)
        last = last->next;
    // The header carried its extended data before any vertex was known, so the assembly has to
    // move it behind the vertices.
    EXPECT_EQ(last->code, 1000);

    // A 3D polyline, a mesh and a curve- or spline-fit one keep their form:
    // the header, each vertex and the end are made as they come.
    for (int flags : {8, 16, 64, 2, 4, 4 | 1}) {
        SCOPED_TRACE(flags);
        Owned header{buildList(0, "POLYLINE", 8, "P", 66, 1, 70, flags, LIST_END)};
        Owned frame{buildList(0, "VERTEX", 8, "P", 10, pt(0, 0).data(), 70, 16, LIST_END)};
        Owned fitted{buildList(0, "VERTEX", 8, "P", 10, pt(1, 2).data(), 70, 8, LIST_END)};
        Owned end{buildList(0, "SEQEND", 8, "P", LIST_END)};
        resbufArray out3(512);
        for (const Owned* r : {&header, &frame, &fitted, &end})
            ASSERT_EQ(resbufToDxfBin(r->list, out3, ents), resultOk);
        ASSERT_EQ(out3.count, 4);
        EXPECT_STREQ(recordType(out3[0]), "POLYLINE");
        EXPECT_STREQ(recordType(out3[1]), "VERTEX");
        EXPECT_STREQ(recordType(out3[3]), "SEQEND");
    }

    // An assembly left open is completed by the next record, which is made too.
    resbufArray out4(512);
    // The header comes without any vertex here, and the next record still completes it, placing
    // the polyline ahead of the line in the output.
    ASSERT_EQ(resbufToDxfBin(poly.list, out4, ents), resultOk);
    ASSERT_EQ(resbufToDxfBin(line.list, out4, ents), resultOk);
    ASSERT_EQ(out4.count, 2);
    EXPECT_STREQ(recordType(out4[0]), "LWPOLYLINE");
    EXPECT_STREQ(recordType(out4[1]), "LINE");
    // A given handle raises the database's counter, so later handles never collide.
    Owned handled{buildList(0, "LINE", 5, "FF0", LIST_END)};
    resbufArray out5(512);
    resbufToDxfBin(handled.list, out5, ents);
    resbufToDxfBin(line.list, out5, ents);
    // The second line has no group 5, so its handle comes from the counter, which must already
    // have passed FF0.
    EXPECT_GT(hexToUInt(groupText(out5[1], 5)), 0xFF0u);
    // The assembly state outlives this test's database, so whatever is open is dropped before the
    // section it would be written to goes away.
    discardPendingPolyline();
}

} // namespace exchangeConvertTest
} // namespace
