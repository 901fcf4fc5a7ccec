// The geometry of every row of the generated catalogue: closed outlines,
// fillets tangent to their neighbours, the areas against the catalogue's
// area column as GEOS (shapely) measures them; the views and axis lines;
// pictures of one size per family.

#include "modules/ts2d270/profiles/profile_paint.h"
#include "modules/ts2d270/profiles/profile_testing.h"
#include "modules/ts2d270/profiles/profile_walk_testing.h"
#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/text/cp1250.h"
#include "tests/support/child.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using namespace profiles_testing;
namespace fake_host = ts2d270::fake_host;

namespace {

// One outline curve as points (arcs in steps of at most 2 degrees) with its end tangents.
struct Piece {
    std::vector<GcGePoint2d> points;
    GcGeVector2d startTangent, endTangent;
    bool arc = false;
    void reverse() {
        std::reverse(points.begin(), points.end());
        std::swap(startTangent, endTangent);
        startTangent.negate();
        endTangent.negate();
    }
};

Piece pieceOf(const GcGeCurve2d* c) {
    Piece p;
    if (c->gcType() == GcGe::kLineSeg2d) {
        auto* s = static_cast<const GcGeLineSeg2d*>(c);
        p.points = {s->startPoint(), s->endPoint()};
        p.startTangent = p.endTangent = (s->endPoint() - s->startPoint()).normal();
        return p;
    }
    auto* a = static_cast<const GcGeCircArc2d*>(c);
    p.arc = true;
    const int n = std::max(2, static_cast<int>(std::ceil((a->endAng() - a->startAng()) / (M_PI / 90))));
    for (int i = 0; i <= n; ++i)
        p.points.push_back(a->evalPoint(a->startAng() + (a->endAng() - a->startAng()) * i / n));
    p.startTangent = a->firstDeriv(a->startAng()).normal();
    p.endTangent = a->firstDeriv(a->endAng()).normal();
    return p;
}

// The outline's closed rings, chained by end points; `open` counts pieces
// that closed no ring, `kinks` fillet ends that are not tangent.
struct Rings {
    std::vector<std::vector<GcGePoint2d>> rings;
    int open = 0, kinks = 0;
};

Rings chain(const ProfileGeometry& g) {
    constexpr double tol = 1e-6;
    std::vector<Piece> pieces;
    for (int i = 0; i <= g.lastOutline; ++i)
        pieces.push_back(pieceOf(g.curves[static_cast<size_t>(i)])); // a full circle closes on itself
    Rings out;
    std::vector<bool> used(pieces.size(), false);
    auto same = [&](GcGePoint2d a, GcGePoint2d b) { return (a - b).length() < tol; };
    for (size_t start = 0; start < pieces.size(); ++start) {
        if (used[start])
            continue;
        used[start] = true;
        std::vector<Piece> ring = {pieces[start]};
        while (!same(ring.back().points.back(), ring.front().points.front())) {
            bool found = false;
            for (size_t j = 0; j < pieces.size() && !found; ++j) {
                if (used[j])
                    continue;
                Piece p = pieces[j];
                if (!same(p.points.front(), ring.back().points.back()))
                    p.reverse();
                if (same(p.points.front(), ring.back().points.back()))
                    used[j] = true, ring.push_back(p), found = true;
            }
            if (!found)
                break;
        }
        if (!same(ring.back().points.back(), ring.front().points.front())) {
            out.open += static_cast<int>(ring.size());
            continue;
        }
        std::vector<GcGePoint2d> points;
        for (size_t k = 0; k < ring.size(); ++k) {
            const Piece& a = ring[k];
            const Piece& b = ring[(k + 1) % ring.size()];
            const bool smooth = std::fabs(a.endTangent.crossProduct(b.startTangent)) < 1e-6 &&
                                a.endTangent.dotProduct(b.startTangent) > 0;
            if ((a.arc || b.arc) && &a != &b && !smooth)
                ++out.kinks;
            points.insert(points.end(), a.points.begin(), a.points.end() - 1);
        }
        out.rings.push_back(points);
    }
    return out;
}

// Whether the record's two corners are its outline's bounding box.
bool cornersBound(const ProfileGeometry& g, const Rings& r) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto& ring : r.rings)
        for (const GcGePoint2d& p : ring)
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    constexpr double tol = 1e-3; // the arcs' points lie on a 2-degree grid
    return std::fabs(x0 - g.first.x) < tol && std::fabs(y0 - g.first.y) < tol &&
           std::fabs(x1 - g.second.x) < tol && std::fabs(y1 - g.second.y) < tol;
}

// GEOS's judgement of every section: one line "<table>;<designation>;<area mm2>;<valid>".
const char* shapelyJudge = R"(import sys
from shapely.geometry import Polygon
out = []
for line in open(sys.argv[1], encoding='utf-8'):
    table, name, rings = line.rstrip('\n').split(';')
    polys = [Polygon([tuple(map(float, p.split(','))) for p in r.split(' ')]) for r in rings.split('|')]
    polys.sort(key=lambda p: -p.area)
    shape = polys[0]
    for hole in polys[1:]:
        shape = Polygon(shape.exterior.coords, [hole.exterior.coords])
    ok = shape.is_valid and all(p.is_valid for p in polys) and all(polys[0].contains(h) for h in polys[1:])
    out.append('%s;%s;%.3f;%d' % (table, name, shape.area, ok))
print('\n'.join(out))
)";

// The catalogue's area column (cm2) of every row, read from the database itself.
std::map<std::string, double> catalogueAreas() {
    const char* py = R"(import sqlite3, sys
d = sqlite3.connect(sys.argv[1])
for (t,) in d.execute('SELECT TableName FROM ProfileMasterTable'):
    for name, area in d.execute('SELECT Oznaceni, Plocha FROM "%s"' % t):
        print('%s;%s;%r' % (t, name, area))
)";
    std::string out;
    EXPECT_EQ(vxtest::runProgram({"/usr/bin/python3", "-c", py, cataloguePath().string()}, &out), 0) << out;
    std::map<std::string, double> areas;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const auto b = line.rfind(';');
        areas[line.substr(0, b)] = std::atof(line.c_str() + b + 1);
    }
    return areas;
}

const std::vector<const char*> allTables = {"EXT_I",
                                            "EXT_IPE",
                                            "EXT_HEB",
                                            "EXT_HEA",
                                            "EXT_HEM",
                                            "EXT_Channels",
                                            "EXT_UPE_Section",
                                            "EXT_Angle_eq",
                                            "EXT_Angle_uneq",
                                            "EXT_T",
                                            "EXT_Pipe",
                                            "EXT_RHS_Sections_rectang_c",
                                            "EXT_RHS_Sections_rectang_w",
                                            "EXT_RHS_Sections_square_c",
                                            "EXT_RHS_Sections_square_w",
                                            "EXT_Round",
                                            "EXT_Square"};

} // namespace

// Every row's section: the outline closes into the family's rings, its
// fillets are tangent to their neighbours, its corners bound it, and GEOS
// finds a valid shape whose area is the catalogue's within the tolerance of
// the standards' own rounding of radii and slopes.
TEST(ProfileGeometry, EveryRowSectionClosedTangentAndOfItsArea) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    LoadedDocument d;
    const auto rowsFile = root.path() / "rings.txt";
    std::ofstream rows(rowsFile);
    rows.precision(17);
    int count = 0;
    for (const char* table : allTables) {
        SCOPED_TRACE(table);
        TsSHandleProfile* family = d.family(table);
        ASSERT_NE(family, nullptr);
        std::vector<TsSHandleItem*> items;
        itemsBelow(d.doc, family, items);
        for (TsSHandleItem* item : items) {
            SCOPED_TRACE(item->Text(0));
            ProfileGeometry* g = BuildProfileGeometry(item, 0);
            ASSERT_NE(g, nullptr);
            Rings r = chain(*g);
            const size_t expectRings = family->family == familyO || family->family == familyH ? 2 : 1;
            EXPECT_EQ(r.rings.size(), expectRings);
            EXPECT_EQ(r.open, 0);
            EXPECT_EQ(r.kinks, 0);
            EXPECT_TRUE(cornersBound(*g, r));
            rows << table << ";" << plat::text::cp1250ToUtf8(item->Text(0)) << ";";
            for (size_t i = 0; i < r.rings.size(); ++i) {
                rows << (i ? "|" : "");
                for (size_t k = 0; k < r.rings[i].size(); ++k)
                    rows << (k ? " " : "") << r.rings[i][k].x << "," << r.rings[i][k].y;
            }
            rows << "\n";
            ++count;
        }
    }
    rows.close();
    EXPECT_EQ(count, 215);
    std::string judged;
    ASSERT_EQ(vxtest::runProgram({"/usr/bin/python3", "-c", shapelyJudge, rowsFile.string()}, &judged), 0)
        << judged;
    const auto areas = catalogueAreas();
    std::istringstream in(judged);
    int seen = 0;
    for (std::string line; std::getline(in, line); ++seen) {
        SCOPED_TRACE(line);
        const auto b = line.rfind(';'), a = line.rfind(';', b - 1);
        const std::string key = line.substr(0, a);
        EXPECT_EQ(line.substr(b + 1), "1");
        ASSERT_TRUE(areas.count(key));
        const double measured = std::atof(line.c_str() + a + 1) / 100, listed = areas.at(key);
        // Within 0.5 % and the table's own rounding (half a unit of its last digit): a wrong
        // slope convention of a tapered flange or stem is off by more than 1 %.
        char digits[32];
        const std::string shortest(digits, std::to_chars(digits, digits + sizeof digits, listed).ptr);
        const auto point = shortest.find('.');
        const int decimals = point == std::string::npos ? 0 : int(shortest.size() - point - 1);
        EXPECT_NEAR(measured, listed, listed * 0.005 + 0.5 * std::pow(10.0, -decimals));
    }
    EXPECT_EQ(seen, count);
}

namespace {

// The line kinds of a record's curves after the outline, with their fixed coordinate.
std::vector<std::pair<int, double>> axisLines(const ProfileGeometry& g, bool vertical) {
    std::vector<std::pair<int, double>> out;
    for (size_t i = static_cast<size_t>(g.lastOutline + 1); i < g.curves.size(); ++i) {
        auto* s = static_cast<const GcGeLineSeg2d*>(g.curves[i]);
        const bool isVertical = std::fabs(s->startPoint().x - s->endPoint().x) < 1e-9;
        if (isVertical == vertical)
            out.push_back({g.kinds[i], vertical ? s->startPoint().x : s->startPoint().y});
    }
    return out;
}

// The lines of a view as (kind, y) in order, the two ends left out.
std::vector<std::pair<int, double>> viewLines(const ProfileGeometry& g) {
    std::vector<std::pair<int, double>> out;
    for (size_t i = 0; i + 2 < g.curves.size(); ++i) {
        auto* s = static_cast<const GcGeLineSeg2d*>(g.curves[i]);
        out.push_back({g.kinds[i], std::round(s->startPoint().y * 1000) / 1000});
    }
    return out;
}

} // namespace

// Curve counts per family (fillets of no radius left out), and an item
// built by hand with the edge values of each generator.
TEST(ProfileGeometry, CurveCountsPerFamily) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    LoadedDocument d;
    struct Case {
        const char* table;
        const char* designation;
        size_t curves;
    };
    const Case cases[] = {
        {"EXT_IPE", "IPE 200", 16},                        // parallel flanges, no toe radius
        {"EXT_I", "I 200", 20},                            // tapered, both radii
        {"EXT_Channels", "UPN 200", 12},                   // sharp web back
        {"EXT_UPE_Section", "UPE 200", 10},                // no toe radius either
        {"EXT_Angle_eq", "L 50x50x5", 9},                  //
        {"EXT_T", "T 50", 14},                             //
        {"EXT_Pipe", "TR 48.3x4", 2},                      // two circles
        {"EXT_RHS_Sections_square_c", "JEKL 80x80x5", 16}, //
        {"EXT_Round", "KR 20", 1},                         //
        {"EXT_Square", "4HR 25", 4},                       //
    };
    d.doc.axisCutHor = d.doc.axisCutVert = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.designation);
        TsSHandleItem* item = d.item(c.table, c.designation);
        ProfileGeometry* g = BuildProfileGeometry(item, 0);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->curves.size(), c.curves);
        EXPECT_EQ(g->lastOutline, static_cast<int>(c.curves) - 1);
    }
    // Hand-made items: a channel with rc only (10 curves); bars and pipes at their limits.
    struct Made {
        const char* table;
        std::vector<std::pair<int, double>> values;
        size_t curves;
        double innerRadius; // of a pipe's second circle; NaN when none
    };
    const Made made[] = {
        {"EXT_Channels", {{5, 100}, {6, 50}, {7, 6}, {8, 8}, {9, 15}, {12, 5}}, 10, NAN},
        {"EXT_Square", {{5, 0.0005}}, 0, NAN},
        {"EXT_Round", {{5, 0.0015}}, 0, NAN},
        {"EXT_Pipe", {{5, 20}, {6, 12}}, 2, -2},
    };
    for (const Made& m : made) {
        SCOPED_TRACE(m.table);
        TsSHandleItem item(d.family(m.table));
        for (auto [key, value] : m.values)
            item.SetReal(key, value);
        ProfileGeometry* g = BuildProfileGeometry(&item, 0);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->curves.size(), m.curves);
        if (!std::isnan(m.innerRadius)) {
            EXPECT_EQ(static_cast<GcGeCircArc2d*>(g->curves[1])->radius(), m.innerRadius);
        }
    }
}

// The section's axis lines follow the settings; the outline is kept.
TEST(ProfileGeometry, SectionAxesFollowTheSettings) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    LoadedDocument d;
    TsSHandleItem* ipe = d.item("EXT_IPE", "IPE 200"); // w1 = 56, no second row
    ProfileGeometry* g = BuildProfileGeometry(ipe, 0);
    const size_t withAxes = g->curves.size();
    EXPECT_EQ(withAxes, 18u);
    EXPECT_EQ(BuildProfileGeometry(ipe, 0), g);
    EXPECT_EQ(g->curves.size(), withAxes);
    EXPECT_EQ(axisLines(*g, true), (std::vector<std::pair<int, double>>{{3, 0}}));
    EXPECT_EQ(axisLines(*g, false), (std::vector<std::pair<int, double>>{{3, 0}}));
    struct Case {
        int hor, vert, mode;
        std::vector<std::pair<int, double>> vertical, horizontal;
    };
    const Case cases[] = {
        {0, 1, 0, {{3, -28}, {3, 28}}, {}},
        {1, 0, 2, {}, {{3, 0}}},
        {0, 0, 1, {}, {}},
        {1, 1, 1, {{3, 0}}, {{3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        d.doc.axisCutHor = c.hor, d.doc.axisCutVert = c.vert, d.doc.axisCutMode = c.mode;
        EXPECT_EQ(BuildProfileGeometry(ipe, 0), g);
        EXPECT_EQ(g->lastOutline, 15);
        EXPECT_EQ(axisLines(*g, true), c.vertical);
        EXPECT_EQ(axisLines(*g, false), c.horizontal);
    }
    // Two bolt rows: the lines at w2/2 and w2/2 + w3 on each side.
    d.doc.axisCutHor = 0, d.doc.axisCutVert = 1, d.doc.axisCutMode = 0;
    EXPECT_EQ(axisLines(*BuildProfileGeometry(d.item("EXT_HEB", "HEB 300"), 0), true),
              (std::vector<std::pair<int, double>>{{3, -105}, {3, -60}, {3, 60}, {3, 105}}));
    // The section's extents and the item's lines of an angle with two gauges that coincide.
    TsSHandleItem angle(d.family("EXT_Angle_eq"));
    for (auto [key, value] : std::vector<std::pair<int, double>>{
             {5, 80}, {6, 80}, {7, 8}, {10, 22}, {11, 22}, {12, 40}, {13, 40}, {14, 99}})
        angle.SetReal(key, value);
    GcGePoint2d lo, hi;
    ASSERT_TRUE(angle.SectionExtents(lo, hi));
    EXPECT_EQ(lo, GcGePoint2d(-22, -22));
    EXPECT_EQ(hi, GcGePoint2d(58, 58));
    std::vector<ProfileLineEntry> fasteners;
    angle.SectionAxes(1, 0, fasteners);
    ASSERT_EQ(fasteners.size(), 1u);
    EXPECT_EQ(fasteners[0].value, 18);
    angle.SectionAxes(2, 0, fasteners); // equal legs: the gauges of the other leg, gx not read
    ASSERT_EQ(fasteners.size(), 1u);
    EXPECT_EQ(fasteners[0].value, 18);
}

// The longitudinal views: lengths, placement by insertion point, mirrors,
// axis lines by the view settings.
TEST(ProfileGeometry, ViewsPlacedMirroredAndWithAxes) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    LoadedDocument d;
    TsSHandleItem* upn = d.item("EXT_Channels", "UPN 200"); // h 200, tf 11.5, b 75, e 20.1
    d.doc.insertPoint = 4;
    ProfileGeometry* v1 = BuildProfileGeometry(upn, 1);
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(v1->first, GcGePoint2d(0, -100));
    EXPECT_EQ(v1->second, GcGePoint2d(600, 100));
    EXPECT_EQ(viewLines(*v1),
              (std::vector<std::pair<int, double>>{{0, -100}, {0, -88.5}, {3, 0}, {0, 88.5}, {0, 100}}));
    // View 3 looks at the web's back: the flange faces hidden, mirrored about the placement line.
    ProfileGeometry* v3 = BuildProfileGeometry(upn, 3);
    EXPECT_EQ(viewLines(*v3),
              (std::vector<std::pair<int, double>>{{0, 100}, {1, 88.5}, {3, 0}, {1, -88.5}, {0, -100}}));
    // From above: the web's inner face hidden; the axis of index 1 at b/2 - e = 17.4, the placement line.
    ProfileGeometry* v2 = BuildProfileGeometry(upn, 2);
    EXPECT_EQ(viewLines(*v2), (std::vector<std::pair<int, double>>{{0, 37.5}, {1, 29}, {3, 0}, {0, -37.5}}));
    // Without view axes only the edges; the record is rebuilt in place.
    d.doc.axisViewHor = 0;
    EXPECT_EQ(BuildProfileGeometry(upn, 2), v2);
    EXPECT_EQ(viewLines(*v2), (std::vector<std::pair<int, double>>{{0, 37.5}, {1, 29}, {0, -37.5}}));
    // A new insertion point alone keeps a built view's placement; the next
    // rebuild takes it: view 1's top edge and view 2's lowest x on y = 0.
    d.doc.axisViewHor = 1;
    d.doc.insertPoint = 0;
    EXPECT_EQ(BuildProfileGeometry(upn, 1)->second.y, 100);
    d.doc.axisViewMode = 2;
    EXPECT_EQ(BuildProfileGeometry(upn, 1)->second.y, 0);
    EXPECT_EQ(BuildProfileGeometry(upn, 2)->first.y, 0);
    // A profile whose height reads 0 is drawn 100 long.
    TsSHandleItem flat(d.family("EXT_IPE"));
    flat.SetReal(6, 50);
    EXPECT_EQ(BuildProfileGeometry(&flat, 2)->second.x, 100);
    // Without a family there is no section, and a view of two ends of no height.
    TsSHandleItem loose;
    TsSHandleView* anchor = d.doc.viewNodes[0];
    loose.SetParent(anchor); // reaches the document, not a family
    EXPECT_EQ(BuildProfileGeometry(&loose, 0), nullptr);
    EXPECT_TRUE(loose.geometry.empty());
    ProfileGeometry* bare = BuildProfileGeometry(&loose, 1);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->curves.size(), 2u);
    loose.SetParent(nullptr);
    EXPECT_EQ(BuildProfileGeometry(&loose, 0), nullptr); // no document at all
}

// A picture per family: the section and the views the family offers, as the
// preview draws them (outline black, visible edges blue, hidden grey, axes red).
TEST(ProfileGeometry, PicturesOfEachFamily) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    LoadedDocument d;
    const auto folder = vxtest::buildDir() / "pictures";
    std::filesystem::create_directories(folder);
    struct Case {
        const char* file;
        const char* table;
        const char* designation;
    };
    const Case cases[] = {
        {"profile_I.png", "EXT_I", "I 200"},
        {"profile_U.png", "EXT_Channels", "UPN 200"},
        {"profile_W.png", "EXT_Angle_uneq", "L 100x50x8"},
        {"profile_T.png", "EXT_T", "T 100"},
        {"profile_O.png", "EXT_Pipe", "TR 114.3x5"},
        {"profile_Q.png", "EXT_Square", "4HR 50"},
        {"profile_H.png", "EXT_RHS_Sections_rectang_c", "JAKL 200x100x8"},
        {"profile_D.png", "EXT_Round", "KR 50"},
    };
    const plat::CPen pens[4] = {plat::CPen(plat::PS_SOLID, 1, plat::RGB(0, 0, 200)),
                                plat::CPen(plat::PS_SOLID, 1, plat::RGB(150, 150, 150)),
                                plat::CPen(plat::PS_SOLID, 2, plat::RGB(0, 0, 0)),
                                plat::CPen(plat::PS_SOLID, 1, plat::RGB(220, 0, 0))};
    constexpr int cell = 220;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.designation);
        TsSHandleItem* item = d.item(c.table, c.designation);
        ASSERT_NE(item, nullptr);
        CollectNodes views;
        item->Enumerate(views);
        plat::CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateBitmap(cell * 5, cell));
        plat::CDC dc;
        ASSERT_TRUE(dc.Attach(bitmap));
        std::vector<int> drawn;
        for (TsSHandle* v : views.nodes) {
            const int viewId = static_cast<TsSHandleView*>(v)->viewId;
            ProfileGeometry* g = BuildProfileGeometry(item, viewId);
            ASSERT_NE(g, nullptr);
            const plat::RECT r{viewId * cell, 0, (viewId + 1) * cell, cell};
            dc.FrameRect(r, plat::CBrush(plat::RGB(220, 220, 220)));
            GcGeMatrix2d toPixels, toView;
            ASSERT_TRUE(FitProfileView(*g, r, toPixels, toView));
            PaintProfileGeometry(dc, *g, toPixels, pens);
            drawn.push_back(viewId);
        }
        for (int viewId : drawn) {
            int ink = 0;
            for (int y = 2; y < cell - 2; ++y)
                for (int x = viewId * cell + 2; x < (viewId + 1) * cell - 2; ++x)
                    ink += dc.GetPixel(x, y) != plat::RGB(255, 255, 255);
            EXPECT_GT(ink, 200) << viewId;
        }
        EXPECT_TRUE(bitmap.SavePng(folder / c.file));
    }
}
