// The entity builder, writers, readers, wrappers and factory on group-code lists.
#include "Library16/Inc/geBase"
#include "common/module_host.h"
#include "platform/module/module.h"
#include "tests/support/fake_host_testing.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Owns one list and frees it at scope end. Copying is disabled because two owners would free the
// same list twice. The implicit conversion lets it stand wherever a plain list pointer is
// expected, which passes no ownership.
struct ListPtr {
    resbuf_16* p;
    explicit ListPtr(resbuf_16* l) : p(l) {}
    ~ListPtr() { freeResbufList(p); }
    ListPtr(const ListPtr&) = delete;
    operator resbuf_16*() const { return p; }
};

// Gives a pointer to a static triple, for passing points through the variable arguments of
// buildList. A result stays valid only until sixteen more calls have been made, so one argument
// list can hold up to sixteen points.
const double* pt(double x, double y, double z = 0) {
    static double ring[16][3];
    static int i = 0;
    double* r = ring[i++ % 16];
    r[0] = x, r[1] = y, r[2] = z;
    return r;
}

// nth counts from zero and drops only on a matching code, because the second half of the condition
// is not evaluated otherwise: find(l, 100, 1) gives the second group 100. The result is null when
// there are too few.
const resbuf_16* find(const resbuf_16* l, int code, int nth = 0) {
    for (; l; l = l->next)
        if (l->code == code && nth-- == 0)
            return l;
    return nullptr;
}

int count(const resbuf_16* l, int code) {
    int n = 0;
    for (; l; l = l->next)
        n += l->code == code;
    return n;
}

// Every code is followed by a space, the last one too, so expected strings end with one.
std::string codes(const resbuf_16* l) {
    std::string s;
    for (; l; l = l->next)
        s += std::to_string(l->code) + " ";
    return s;
}

// Joins neighbouring points with segments, so n points give n - 1 segments. A closed outline must
// repeat its first point: a square takes five points. Writing the limit as i + 1 keeps an empty
// vector from wrapping the unsigned size.
GcGeCompositeCurve2d polygon(std::vector<GcGePoint2d> v) {
    GcGeVoidPointerArray c;
    for (size_t i = 0; i + 1 < v.size(); ++i)
        c.append(new GcGeLineSeg2d(v[i], v[i + 1]));
    return GcGeCompositeCurve2d(c);
}

TEST(EntBuilder, HeaderCommonPropertiesRingAndNames) {
    entBuilder2D b;
    ListPtr h(b.header("LINE"));
    // A default builder writes neither 67 nor 410, the space and layout groups; the order of the
    // remaining groups is checked too.
    EXPECT_EQ(codes(h), "0 100 8 6 62 370 48 ");
    EXPECT_STREQ(find(h, 8)->value.text, "0");
    EXPECT_STREQ(find(h, 6)->value.text, "BYLAYER");
    EXPECT_EQ(find(h, 62)->value.i32, 256);
    EXPECT_EQ(find(h, 370)->value.i32, -1);
    EXPECT_EQ(find(h, 48)->value.real, 1.0);

    ListPtr paper(
        buildList(0, "LINE", 67, 1, 410, "Layout1", 8, "A", 370, 211, 1001, "APP", 1000, "x", LIST_END));
    b.readCommon(paper);
    EXPECT_EQ(b.paperSpace, 1);
    EXPECT_EQ(b.layout, "Layout1");
    EXPECT_EQ(b.lineweight, 211);
    // The builder points into the list it read and makes no copy, so that list must outlive the
    // use of the pointer.
    EXPECT_EQ(b.xdata(), find(paper, 1001));
    // The same builder is used again on purpose: values missing from the second list must fall
    // back to their defaults and not linger from the first.
    ListPtr model(buildList(0, "LINE", 8, "B", LIST_END));
    b.readCommon(model);
    EXPECT_EQ(b.paperSpace, 0);
    EXPECT_FALSE(b.hasLayout);
    EXPECT_EQ(b.layer, "B");
    // A list without extended data clears the pointer (it pointed into the other list).
    EXPECT_EQ(b.xdata(), nullptr);

    const double* first = ringPoint2d({1, 2});
    for (int i = 0; i < 40; ++i)
        ringPoint2d({0, 0});
    EXPECT_NE(first, nullptr);
    // Ring of 32: after 33 more stagings slot 0 is reused.
    const double* a = nullptr;
    // The 64 calls in a row reach every slot of a ring of up to 64, so the first address must turn
    // up. With 32 slots and the 40 calls before, it returns on the 24th pass.
    for (int i = 0; i < 64 && a != first; ++i)
        a = ringPoint2d({3, 4});
    EXPECT_EQ(a, first);

    // The counter is process-wide and no other code of this program names blocks.
    char name[16];
    std::vector<std::string> names;
    // The number at the end is hexadecimal: index 10 gives A and index 16 gives 10. Each call
    // writes into the same buffer, so the vector keeps its own string of each name.
    for (int i = 0; i < 17; ++i)
        names.push_back(nextAnonBlockName(name));
    EXPECT_EQ(names[0], "*UMSVX90");
    EXPECT_EQ(names[10], "*UMSVX9A");
    EXPECT_EQ(names[16], "*UMSVX910");
    ListPtr src(buildList(0, "LINE", 39, 2.5, LIST_END));
    // The copy is a single detached group that needs its own release. A code that does not occur
    // gives null.
    ListPtr copy(rbCopyGroup(39, src));
    EXPECT_EQ(copy.p->next, nullptr);
    EXPECT_EQ(rbCopyGroup(38, src), nullptr);
}

TEST(EntityWriters, Cases) {
    entBuilder2D b;
    const GcGeMatrix2d& I = GcGeMatrix2d::kIdentity;
    {
        ListPtr full(b.arc(GcGeCircArc2d({1, 1}, 2), I, nullptr));
        EXPECT_STREQ(find(full, 0)->value.text, "CIRCLE");
        // A sweep only 1e-12 short of a full turn must still be written as an ARC, so the test for
        // a full circle has to be tighter than that.
        ListPtr part(b.arc(GcGeCircArc2d({1, 1}, 2, 0, 2 * M_PI - 1e-12), I, nullptr));
        EXPECT_STREQ(find(part, 0)->value.text, "ARC");
        // The bulge of -1 runs clockwise from (0,0) over the top to (2,0), around the centre
        // (1,0). Seen counter-clockwise, the same half starts at (2,0), angle 0, and ends at
        // (0,0), angle pi. The fmod also accepts a start written as a full turn.
        ListPtr cw(b.arc(GcGeCircArc2d({0, 0}, {2, 0}, -1), I, nullptr));
        // Written counter-clockwise from its end: 0 to pi.
        EXPECT_NEAR(std::fmod(find(cw, 50)->value.real, 2 * M_PI), 0, 1e-12);
        EXPECT_NEAR(find(cw, 51)->value.real - find(cw, 50)->value.real, M_PI, 1e-12);
    }
    {
        // Major radius shorter than minor: axes swapped, parameters shifted by -pi/2.
        GcGeEllipArc2d e({0, 0}, {1, 0}, {0, 1}, 1, 3, M_PI, 1.5 * M_PI);
        ListPtr l(b.ellipse(e, I, nullptr));
        EXPECT_NEAR(find(l, 40)->value.real, 1.0 / 3, 1e-12);
        EXPECT_NEAR(find(l, 41)->value.real, M_PI / 2, 1e-12);
        EXPECT_NEAR(find(l, 11)->value.point[1], 3, 1e-12);
        GcGeEllipArc2d back;
        // Reading back must give the same end points despite the swapped axes. The start was
        // (-1,0) at parameter pi; with the major axis (0,3) it lies at pi/2. The end (0,-3) moves
        // from 1.5 pi to pi.
        ASSERT_TRUE(readEllipse2D(back, l, nullptr));
        EXPECT_TRUE(back.startPoint().isEqualTo(e.startPoint(), GcGeTol()));
        EXPECT_TRUE(back.endPoint().isEqualTo(e.endPoint(), GcGeTol()));
    }
    {
        GcGeVoidPointerArray one;
        one.append(new GcGeCircArc2d({0, 0}, 1));
        // One vertex and one bulge cannot describe a full circle, so it becomes two half circles:
        // bulge 1 each, and three vertices with the closing one.
        ListPtr l(b.polyline(GcGeCompositeCurve2d(one), I, nullptr, 0, 0, 0));
        EXPECT_EQ(find(l, 90)->value.i32, 3);
        EXPECT_EQ(count(l, 10), 3);
        EXPECT_NEAR(find(l, 42)->value.real, 1, 1e-12);
        // A segment that runs straight back over the one before it is dropped, which leaves two
        // vertices and not three.
        ListPtr back(b.polyline(polygon({{0, 0}, {2, 0}, {0, 0}}), I, nullptr, 0, 0, 0));
        EXPECT_EQ(find(back, 90)->value.i32, 2);
        EXPECT_EQ(find(back, 10, 1)->value.point[0], 2);
        // Closure is written by repeating the first vertex, with flag 70 left at 0, so a rectangle
        // has five vertices.
        ListPtr rect(b.polyline(polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}}), I, nullptr, 0, 0, 0));
        EXPECT_EQ(find(rect, 90)->value.i32, 5);
        EXPECT_EQ(find(rect, 70)->value.i32, 0);
        EXPECT_EQ(count(rect, 10), 5);
        // Two half circles A-B-A are a closed circle, not a there-and-back pair: both are kept.
        GcGeVoidPointerArray halves;
        halves.append(new GcGeCircArc2d({0, 0}, {2, 0}, 1));
        halves.append(new GcGeCircArc2d({2, 0}, {0, 0}, 1));
        ListPtr circ(b.polyline(GcGeCompositeCurve2d(halves), I, nullptr, 0, 0, 0));
        EXPECT_EQ(find(circ, 90)->value.i32, 3);
        // Pieces that write no vertex are not counted: 90 matches the vertices written.
        GcGeVoidPointerArray mixed;
        mixed.append(new GcGeLineSeg2d({0, 0}, {1, 0}));
        // The axis points to the left, so parameter 0 is (1,0) and parameter pi is (3,0): the
        // three pieces meet end to end. A vertex with a bulge can only describe a line or a
        // circular arc.
        mixed.append(new GcGeEllipArc2d({2, 0}, {-1, 0}, {0, 1}, 1, 0.5, 0, M_PI));
        mixed.append(new GcGeLineSeg2d({3, 0}, {4, 0}));
        ListPtr m(b.polyline(GcGeCompositeCurve2d(mixed), I, nullptr, 0, 0, 0));
        EXPECT_EQ(find(m, 90)->value.i32, count(m, 10));
    }
    {
        // A solid has four corner groups, so a triangle repeats its last corner in 12 and 13.
        ListPtr tri(b.solid(polygon({{0, 0}, {2, 0}, {1, 1}, {0, 0}}), I));
        EXPECT_EQ(rbPoint2d(find(tri, 12)).x, rbPoint2d(find(tri, 13)).x);
        GcGeVoidPointerArray withArc;
        withArc.append(new GcGeLineSeg2d({0, 0}, {2, 0}));
        withArc.append(new GcGeCircArc2d({2, 0}, {0, 0}, 1));
        // A solid has straight sides only; an outline with an arc gives null instead of an
        // approximation.
        EXPECT_EQ(b.solid(GcGeCompositeCurve2d(withArc), I), nullptr);
    }
    {
        GcGeVoidPointerArray c;
        // This radius makes the circumference exactly 1000. The clip boundary holds points only,
        // so the circle is broken into 100 of them, and group 91 must agree with the number of 14
        // groups.
        c.append(new GcGeCircArc2d({0, 0}, 1000 / (2 * M_PI)));
        GcGeCompositeCurve2d clip(c);
        ListPtr img(b.image({0, 0}, {1, 0}, {0, 1}, {2000, 2000}, clip, nullptr, "IMAGE", "AcDbRasterImage"));
        EXPECT_EQ(find(img, 70)->value.i32, 7);
        EXPECT_EQ(find(img, 91)->value.i32, 100);
        EXPECT_EQ(count(img, 14), 100);
    }
}

TEST(EntityReaders, Cases) {
    GcGeLineSeg2d seg;
    // Readers differ in how they compare the entity name: the line reader takes lower case, the
    // arc reader below refuses it.
    ListPtr lower(buildList(0, "line", 10, pt(0, 0), 11, pt(1, 0), LIST_END));
    EXPECT_TRUE(readLine2D(seg, lower, nullptr));
    // A line without length has no direction and is refused; the factory then falls back to the
    // catch-all wrapper.
    ListPtr zero(buildList(0, "LINE", 10, pt(1, 1), 11, pt(1, 1), LIST_END));
    EXPECT_FALSE(readLine2D(seg, zero, nullptr));
    GcGeCircArc2d arc;
    ListPtr arcLower(buildList(0, "arc", 10, pt(0, 0), 40, 1.0, LIST_END));
    EXPECT_FALSE(readArc2D(arc, arcLower, nullptr));
    // With the normal pointing down, the entity's own x axis is the reverse of the drawing's, so x
    // = 5 is read as -5.
    ListPtr mirrored(buildList(0, "CIRCLE", 10, pt(5, 0), 40, 1.0, 210, pt(0, 0, -1), LIST_END));
    ASSERT_TRUE(readArc2D(arc, mirrored, nullptr));
    EXPECT_TRUE(arc.center().isEqualTo({-5, 0}));
    GcGeCompositeCurve2d pl;
    // The first two vertices coincide, so the piece between them is dropped together with its
    // bulge of 0.5. Only the straight piece to (3,0) remains.
    ListPtr aab(
        buildList(0, "LWPOLYLINE", 90, 3, 10, pt(0, 0), 42, 0.5, 10, pt(0, 0), 10, pt(3, 0), LIST_END));
    ASSERT_TRUE(readPolyline2D(pl, aab, nullptr));
    ASSERT_EQ(pl.numCurves(), 1);
    EXPECT_EQ(pl.curveAt(0)->gcType(), GcGe::kLineSeg2d);
    // Flag 70 closes the path, so the second bulge leads back to the first vertex: two half
    // circles of radius 1 with a total length of 2 pi.
    ListPtr halves(
        buildList(0, "LWPOLYLINE", 90, 2, 70, 1, 10, pt(0, 0), 42, 1.0, 10, pt(2, 0), 42, 1.0, LIST_END));
    ASSERT_TRUE(readPolyline2D(pl, halves, nullptr));
    ASSERT_EQ(pl.numCurves(), 2);
    EXPECT_NEAR(pl.length(), 2 * M_PI, 1e-12);
    // Group 90 announces four vertices but three follow, and the reader refuses the list.
    ListPtr shortList(buildList(0, "LWPOLYLINE", 90, 4, 10, pt(0, 0), 10, pt(1, 0), 10, pt(2, 0), LIST_END));
    EXPECT_FALSE(readPolyline2D(pl, shortList, nullptr));
    GcGeCompositeCurve2d outline;
    // Without group 13 the solid is a triangle with three edges. The outline starts at the point
    // of group 12, not at that of group 10.
    ListPtr solid(buildList(0, "SOLID", 10, pt(0, 0), 11, pt(2, 0), 12, pt(1, 1), LIST_END));
    ASSERT_TRUE(readSolid2D(outline, solid, nullptr));
    EXPECT_EQ(outline.numCurves(), 3);
    GcGePoint2d s;
    outline.hasStartPoint(s);
    EXPECT_TRUE(s.isEqualTo({1, 1}));
    GcGePoint2d ins, al;
    double h, rot, wf, obl;
    std::string text, style;
    int gen, hj, vj;
    ListPtr txt(buildList(0, "TEXT", 10, pt(1, 1), 40, 2.0, 1, "abc", LIST_END));
    ASSERT_TRUE(readText2D(ins, h, text, rot, wf, obl, style, gen, hj, al, vj, txt, nullptr));
    EXPECT_EQ(style, "STANDARD");
    GcGeVector2d u, v, size;
    GcGeCompositeCurve2d clip;
    // Group 280 is 0, so the two clip corners are ignored and the boundary is the whole image, 10
    // by 20.
    ListPtr img(buildList(0, "IMAGE", 10, pt(0, 0), 11, pt(1, 0), 12, pt(0, 1), 13, pt(10, 20), 280, 0, 91, 2,
                          14, pt(1, 1), 14, pt(2, 2), LIST_END));
    ASSERT_TRUE(readImage2D(ins, u, v, size, clip, img, nullptr, "IMAGE"));
    GcGeBoundBlock2d box = clip.gcOrthoBoundBlock();
    EXPECT_TRUE(box.minPoint().isEqualTo({0, 0}) && box.maxPoint().isEqualTo({10, 20}));
}

TEST(Wrappers, ListProtocol) {
    ListPtr line(buildList(0, "LINE", 8, "WALLS", 62, 3, 10, pt(0, 0), 11, pt(4, 0), 1001, "APP", 1000, "tag",
                           LIST_END));
    ltAbscissa2D w;
    ASSERT_EQ(w.setListCopy(line, true), 0);
    EXPECT_EQ(w.getList(1), nullptr); // dirty until written
    ASSERT_NE(w.rawList(), nullptr);
    resbuf_16* written = w.getList(0);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(w.getList(0), written); // not written again
    EXPECT_STREQ(find(written, 8)->value.text, "WALLS");
    EXPECT_EQ(find(written, 62)->value.i32, 3);
    EXPECT_STREQ(find(written, 1000)->value.text, "tag");
    // Moving a curve wrapper changes its geometry without marking it dirty, so mode 0 still hands
    // out the old list. Only mode 2 brings the new coordinates in, and the earlier pointer should
    // not be used after it.
    w.transformBy(GcGeMatrix2d::translation({1, 0}));
    EXPECT_EQ(w.getList(0), written);
    resbuf_16* moved = w.getList(2);
    EXPECT_EQ(rbPoint2d(find(moved, 10)).x, 1);
    ListPtr text(buildList(0, "TEXT", 10, pt(0, 0), 40, 1.0, LIST_END));
    EXPECT_EQ(w.setListCopy(text, true), 3);

    // Giving up a list with extended data for one without: nothing points into the freed list.
    ltAbscissa2D v;
    v.setListCopy(line, true);
    ListPtr plain(buildList(0, "LINE", 10, pt(0, 0), 11, pt(1, 0), LIST_END));
    // Without parsing, nothing is read from the new list, so the extended-data pointer must be
    // cleared when the old list is given up. Otherwise the line written below would follow a
    // dangling pointer.
    v.setListCopy(plain, false);
    EXPECT_EQ(v.builder().xdata(), nullptr);
    ListPtr again(v.builder().line(GcGeLineSeg2d({0, 0}, {1, 1}), GcGeMatrix2d::kIdentity, nullptr));
    EXPECT_EQ(count(again, 1000), 0);

    sharedResbuf* a = nullptr;
    sharedResbuf::reset(a, line);
    sharedResbuf* b = nullptr;
    sharedResbuf::assign(b, a);
    EXPECT_EQ(a->refCount, 2);
    // Releasing one handle only lowers the count from 2 to 1; the list lives on through the other
    // handle until that is released too.
    sharedResbuf::release(a);
    EXPECT_NE(b->list, nullptr);
    sharedResbuf::release(b);
    sharedResbuf::reset(a, nullptr);
    EXPECT_EQ(a, nullptr);
}

TEST(Wrappers, SplitTrimReverseAndBoxes) {
    ListPtr pl(buildList(0, "LWPOLYLINE", 8, "P", 90, 3, 10, pt(0, 0), 10, pt(4, 0), 42, 0.4, 10, pt(4, 4),
                         LIST_END));
    std::unique_ptr<ltEnt2D> w(createEnt2D(pl));
    ASSERT_EQ(w->type(), ltTypePolyline);
    entityArray out;
    GcGeLineSeg2d miss({10, 10}, {11, 11});
    // A cutter that misses returns 0 but still appends one piece. It shares the source's holder
    // and is dirty, so it writes a list of its own when asked.
    EXPECT_EQ(w->split(miss, out), 0);
    ASSERT_EQ(out.length(), 1);
    EXPECT_TRUE(out[0]->isDirty());
    EXPECT_EQ(out[0]->handle(), w->handle());
    out.deleteAll();
    // Split pieces that still meet end to end are chained into one polyline again.
    GcGeLineSeg2d cut({2, -1}, {2, 1});
    w->split(cut, out);
    ASSERT_EQ(out.length(), 1);
    EXPECT_EQ(out[0]->type(), ltTypePolyline);
    out.deleteAll();
    // Trimmed by a box over the first half of the first segment: a line piece
    // inside, a polyline of the rest outside; both write their own lists.
    GcGeCompositeCurve2d half = polygon({{-1, -1}, {2, -1}, {2, 1}, {-1, 1}, {-1, -1}});
    // Both passes trim the same wrapper, so trim must leave its source unchanged. Inside the box
    // lies (0,0) to (2,0); outside lie (2,0) to (4,0) and the arc.
    for (bool inside : {true, false}) {
        bool changed = false;
        w->trim(half, out, inside, &changed, nullptr, nullptr);
        EXPECT_TRUE(changed);
        ASSERT_EQ(out.length(), 1);
        EXPECT_EQ(out[0]->type(), inside ? ltTypeAbscissa : ltTypePolyline);
        resbuf_16* l = out[0]->getList(0);
        ASSERT_NE(l, nullptr);
        EXPECT_STREQ(find(l, 8)->value.text, "P");
        out.deleteAll();
    }
    GcGeCircArc2d far({100, 100}, 1);
    // Nothing lies inside the distant circle, so nothing is appended. The last three arguments may
    // be null.
    EXPECT_EQ(w->trim(far, out, true, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(out.isEmpty());

    ListPtr arcList(buildList(0, "ARC", 10, pt(0, 0), 40, 1.0, 50, 0.0, 51, M_PI / 2, LIST_END));
    std::unique_ptr<ltEnt2D> arc(createEnt2D(arcList));
    ASSERT_EQ(arc->type(), ltTypeArc);
    GcGePoint2d s0, e0, s1, e1;
    arc->curve()->hasStartPoint(s0), arc->curve()->hasEndPoint(e0);
    // Writing the list clears the dirty flag, so the flag seen after reverse can only come from
    // reverse itself.
    arc->getList(0);
    EXPECT_TRUE(arc->reverse());
    EXPECT_TRUE(arc->isDirty());
    arc->curve()->hasStartPoint(s1), arc->curve()->hasEndPoint(e1);
    EXPECT_TRUE(s1.isEqualTo(e0) && e1.isEqualTo(s0));
    GcGeBoundBlock2d box;
    EXPECT_TRUE(arc->getBoundBlock(box, false));
    EXPECT_TRUE(box.minPoint().isEqualTo({0, 0}) && box.maxPoint().isEqualTo({1, 1}));
    ListPtr rayList(buildList(0, "RAY", 10, pt(0, 0), 11, pt(1, 0), LIST_END));
    std::unique_ptr<ltEnt2D> ray(createEnt2D(rayList));
    // A ray has a start but no end, so there is no opposite direction to give it.
    EXPECT_FALSE(ray->reverse());
    ListPtr xl(buildList(0, "XLINE", 10, pt(0, 0), 11, pt(1, 0), LIST_END));
    std::unique_ptr<ltEnt2D> xline(createEnt2D(xl));
    GcGeBoundBlock2d keep(GcGePoint2d(1, 2), GcGePoint2d(3, 4));
    // An endless line has no box: the call fails and must leave the caller's block as it was.
    EXPECT_FALSE(xline->getBoundBlock(keep, false));
    EXPECT_TRUE(keep.minPoint().isEqualTo({1, 2}));
}

TEST(Wrappers, FactoryKinds) {
    struct Case {
        resbuf_16* list;
        int type;
    } cases[] = {
        {buildList(0, "CIRCLE", 10, pt(0, 0), 40, 1.0, LIST_END), ltTypeArc},
        {buildList(0, "LINE", 10, pt(1, 1), 11, pt(1, 1), LIST_END), ltTypeUnknown},
        {buildList(0, "TEXT", 10, pt(0, 0), 40, 1.0, 1, "x", LIST_END), ltTypeText},
        {buildList(0, "INSERT", 2, "B", 10, pt(0, 0), LIST_END), ltTypeInsert},
        {buildList(0, "POINT", 10, pt(0, 0), LIST_END), ltTypePoint},
        {buildList(0, "ELLIPSE", 10, pt(0, 0), 11, pt(2, 0), 40, 0.5, LIST_END), ltTypeEllipse},
        {buildList(0, "WIPEOUT", 10, pt(0, 0), 11, pt(1, 0), 12, pt(0, 1), 13, pt(4, 4), 280, 0, LIST_END),
         ltTypeWipeout},
        {buildList(0, "MTEXT", 100, "AcDbEntity", 100, "AcDbMText", 10, pt(0, 0), 1, "t", LIST_END),
         ltTypeUnknown},
    };
    // Each list is freed while its wrapper still exists, which works only because the wrapper
    // holds a copy. The line without length and the MTEXT both end up in the catch-all wrapper.
    for (auto& c : cases) {
        std::unique_ptr<ltEnt2D> w(createEnt2D(c.list));
        EXPECT_EQ(w->type(), c.type) << find(c.list, 0)->value.text;
        freeResbufList(c.list);
    }
    std::unique_ptr<ltEnt2D> none(createEnt2D(nullptr));
    EXPECT_EQ(none->type(), ltTypeUnknown);
    EXPECT_EQ(none->rawList(), nullptr);
    EXPECT_EQ(createCurveEnt2D(nullptr), nullptr);

    // The class derives from a line segment but reports type 99. Wrapping goes by gcType, so it
    // must not be taken for a line.
    struct Spline : GcGeLineSeg2d {
        int gcType() const override { return 99; }
        GcGeCurve2d* gcCopy() const override { return new Spline(*this); }
    };
    GcGeVoidPointerArray curves;
    curves.append(new GcGeLineSeg2d({0, 0}, {1, 0}));
    curves.append(nullptr);
    curves.append(new Spline);
    entityArray out;
    entBuilder2D props;
    EXPECT_EQ(curvesToEnts(curves, out, nullptr, props), 1);
    EXPECT_EQ(out.length(), 1);
    // Only the wrapped segment leaves the array. The null entry and the unknown curve move down to
    // 0 and 1, and the curve is still the caller's to delete.
    EXPECT_EQ(curves.length(), 2);
    delete static_cast<GcGeCurve2d*>(curves[1]);
}

TEST(Wrappers, TextInsertAndOthers) {
    ltText2D t;
    t.text = "%%c50";
    t.height = 2;
    GcGePoint2d p;
    GcGeVector2d w, h;
    t.textBox(p, w, h);
    // The control code %%c stands for one symbol, so the text counts three characters and not
    // five: 3 times 1.8 is 5.4. The box reaches from 2/3 below the baseline up to the text height
    // of 2.
    EXPECT_NEAR(w.x, 5.4, 1e-12);
    EXPECT_NEAR(h.y, 8.0 / 3, 1e-12);
    EXPECT_NEAR(p.y, -2.0 / 3, 1e-12);
    // Generation 2 is backward text. Reversing it clears the flag and turns left justification
    // into right, 0 into 2.
    t.generation = 2;
    EXPECT_TRUE(t.reverse());
    EXPECT_EQ(t.hJust, 2);
    EXPECT_EQ(t.generation, 0);

    ltInsert2D ins;
    ins.insertion = {10, 0};
    ins.rotation = M_PI / 2;
    ins.scale = GcGeScale3d(2, 2, 1);
    ins.basePoint = {1, 0};
    GcGeMatrix2d m;
    ins.blockTransform(m);
    // The steps run in a fixed order: (2,0) less the base point is (1,0), scaled (2,0), turned by
    // 90 degrees (0,2), and moved to the insertion point (10,2).
    EXPECT_TRUE(GcGePoint2d(2, 0).transformBy(m).isEqualTo({10, 2}));

    // A solid clipped by a far-away cutter stays one solid with its outline.
    ListPtr solid(buildList(0, "SOLID", 10, pt(0, 0), 11, pt(2, 0), 12, pt(0, 2), 13, pt(2, 2), LIST_END));
    std::unique_ptr<ltEnt2D> s(createEnt2D(solid));
    entityArray out;
    GcGeCompositeCurve2d far = polygon({{10, 10}, {11, 10}, {11, 11}, {10, 11}, {10, 10}});
    // It starts as true so that the check below proves that trim itself writes false.
    bool changed = true;
    s->trim(far, out, false, &changed, nullptr, nullptr);
    EXPECT_FALSE(changed);
    ASSERT_EQ(out.length(), 1);
    EXPECT_EQ(out[0]->type(), ltTypeSolid);
    out.deleteAll();
    // A triangle cut off a corner: a five-sided rest becomes a hatch, the corner a solid.
    GcGeCompositeCurve2d corner = polygon({{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}});
    // The cutter overlaps the solid in the unit square from (1,1) to (2,2). The rest is an L with
    // more corners than a solid's four points can hold, so it becomes a hatch; the overlap has
    // four corners and stays a solid.
    s->trim(corner, out, false, &changed, nullptr, nullptr);
    ASSERT_EQ(out.length(), 1);
    EXPECT_EQ(out[0]->type(), ltTypeHatch);
    EXPECT_NE(out[0]->getList(0), nullptr);
    out.deleteAll();
    s->trim(corner, out, true, &changed, nullptr, nullptr);
    ASSERT_EQ(out.length(), 1);
    EXPECT_EQ(out[0]->type(), ltTypeSolid);
    out.deleteAll();

    // A point on the cutter survives either way.
    ListPtr point(buildList(0, "POINT", 10, pt(1, 1), LIST_END));
    std::unique_ptr<ltEnt2D> pw(createEnt2D(point));
    for (bool keep : {true, false}) {
        pw->trim(corner, out, keep, nullptr, nullptr, nullptr);
        EXPECT_EQ(out.length(), 1);
        out.deleteAll();
    }

    // MTEXT: header from the wrapper's properties, then its own groups; moving a shared one copies first.
    ListPtr mtext(buildList(0, "MTEXT", 5, "1F", 100, "AcDbEntity", 8, "OLD", 100, "AcDbMText", 10, pt(1, 1),
                            40, 2.0, 1, "text", LIST_END));
    std::unique_ptr<ltEnt2D> mt(createEnt2D(mtext));
    // The new wrapper is still dirty, so the changed layer reaches the list with the next
    // getList(0).
    mt->builder().layer = "NEW";
    resbuf_16* l = mt->getList(0);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(find(l, 8)->value.text, "NEW");
    // The handle of the source is not carried over into the written list.
    EXPECT_EQ(find(l, 5), nullptr);
    EXPECT_STREQ(find(l, 100, 1)->value.text, "AcDbMText");
    std::unique_ptr<ltEnt2D> twin(mt->clone());
    mt->transformBy(GcGeMatrix2d::scaling(2));
    // The clone shares the holder, so without the private copy its height would also have become
    // 4.
    EXPECT_EQ(find(twin->rawList(), 40)->value.real, 2.0);
    EXPECT_EQ(find(mt->rawList(), 40)->value.real, 4.0);
}

TEST(Wrappers, HatchReadWriteAndClip) {
    ListPtr hatch(buildList(0, "HATCH", 8, "H", 100, "AcDbHatch", 10, pt(0, 0), 210, pt(0, 0, 1), 2, "SOLID",
                            70, 1, 71, 0, 91, 2,
                            // polyline path without a closing vertex; the last bulge closes with an arc
                            92, 2, 72, 1, 73, 1, 93, 3, 10, pt(0, 0), 42, 0.0, 10, pt(4, 0), 42, 0.0, 10,
                            pt(4, 4), 42, 0.5, 97, 0,
                            // edge path: one full circle
                            92, 1, 93, 1, 72, 2, 10, pt(2, 1), 40, 0.5, 50, 0.0, 51, 2 * M_PI, 73, 1, 97, 0,
                            75, 1, 76, 1, 98, 0, LIST_END));
    std::unique_ptr<ltEnt2D> w(createEnt2D(hatch));
    ASSERT_EQ(w->type(), ltTypeHatch);
    auto* h = static_cast<ltHatch2D*>(w.get());
    ASSERT_EQ(h->loops.size(), 2u);
    EXPECT_TRUE(h->loops[0].curve.isClosed());
    // The closing bulge of 0.5 belongs to the last vertex, so the third curve is an arc from (4,4)
    // back to (0,0).
    EXPECT_EQ(h->loops[0].curve.curveAt(2)->gcType(), GcGe::kCircArc2d);
    resbuf_16* out = w->getList(0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(find(out, 91)->value.i32, 2);
    // The full circle loop is written as an edge path with one arc edge.
    EXPECT_EQ(find(out, 92, 1)->value.i32, 1);
    EXPECT_EQ(find(out, 93, 1)->value.i32, 1);
    EXPECT_NE(find(out, 98), nullptr);
    std::unique_ptr<ltEnt2D> again(createEnt2D(out));
    EXPECT_EQ(static_cast<ltHatch2D*>(again.get())->loops.size(), 2u);

    // Edge type 4 is a spline, which the reader does not take: the whole hatch is refused, not
    // just that edge.
    ListPtr spline(buildList(0, "HATCH", 100, "AcDbHatch", 91, 1, 92, 1, 93, 1, 72, 4, LIST_END));
    ltHatch2D bad;
    EXPECT_EQ(bad.setListCopy(spline, true), 3);
    ListPtr empty(buildList(0, "HATCH", 100, "AcDbHatch", 91, 0, LIST_END));
    ltHatch2D none;
    // A hatch without loops is read successfully but has nothing to write, so its list stays null.
    EXPECT_EQ(none.setListCopy(empty, true), 0);
    EXPECT_EQ(none.getList(0), nullptr);

    // Clipping everything away leaves the cutter as the only loop.
    entityArray pieces;
    GcGeCompositeCurve2d far = polygon({{10, 10}, {11, 10}, {11, 11}, {10, 11}, {10, 10}});
    EXPECT_TRUE(h->trim(far, pieces, true, nullptr, nullptr, nullptr));
    ASSERT_EQ(pieces.length(), 1);
    EXPECT_EQ(static_cast<ltHatch2D*>(pieces[0])->loops.size(), 1u);
    EXPECT_EQ(h->split(far, pieces), 1);
}

} // namespace

namespace {

namespace fake_host = vxtest::fake_host;

TEST(Wrappers, BlockDefinitionsThroughTheHostCursor) {
    fake_host::Installed host;
    fake_host::blockSection = fake_host::keep({
        buildList(0, "BLOCK", 2, "Door", 10, pt(1, 1), LIST_END),
        buildList(0, "CIRCLE", 10, pt(0, 0), 40, 1.0, LIST_END), buildList(0, "ENDBLK", LIST_END),
        buildList(0, "block", 2, "DOOR", 10, pt(5, 5), LIST_END), // same name, other case: not taken
        buildList(0, "ENDBLK", LIST_END), buildList(0, "BLOCK", 2, "Sign", 10, pt(0, 0), LIST_END),
        buildList(0, "LINE", 10, pt(0, 0), 11, pt(1, 0), LIST_END),
        buildList(0, "MTEXT", 100, "AcDbEntity", 100, "AcDbMText", 1, "x", LIST_END),
        buildList(0, "ENDBLK", LIST_END),
        buildList(0, "LINE", 10, pt(0, 0), 11, pt(9, 9), LIST_END), // after ENDBLK: not part of it
    });
    // The insert reads its block through the kit's host table, the fake host's.
    void** table = vxmodule::hostTable();
    ASSERT_EQ(table, fake_host::table.slots);

    ltInsert2D sign;
    sign.blockName = "SIGN";
    entityArray out;
    // The name matches without regard to case. The entities run up to the next ENDBLK, so the line
    // after it is left out.
    ASSERT_TRUE(sign.getBlockEntities(out));
    ASSERT_EQ(out.length(), 2);
    EXPECT_EQ(out[0]->type(), ltTypeAbscissa);
    EXPECT_EQ(out[1]->type(), ltTypeUnknown);
    out.deleteAll();

    ltBlockDef2D def;
    // Two names match here and the first one wins. The search starts again from the top, although
    // the read before had already gone past this block.
    ASSERT_TRUE(def.read(table, "door"));
    EXPECT_EQ(def.name, "Door");
    EXPECT_TRUE(def.basePoint.isEqualTo({1, 1}));
    EXPECT_EQ(def.entities.length(), 1);
    // Without a name the cursor goes on: the next list must be a block header.
    ASSERT_TRUE(def.read(table, nullptr));
    EXPECT_EQ(def.name, "DOOR");
    // A name that is not found ends in false once the cursor runs out.
    EXPECT_FALSE(def.read(table, "Window"));
    vxmodule::setHostTableFinder([]() -> void** { return nullptr; });
    EXPECT_FALSE(sign.getBlockEntities(out));
}

// Without a stand-in table the insert finds the host program loaded in the
// process and reads the block through the table its GetExport2D gives.
TEST(Wrappers, BlockEntitiesThroughTheLoadedHostsTable) {
    ltInsert2D mark;
    mark.blockName = "znacka";
    entityArray out;
    // The same wrapper succeeds after the module is loaded, so a failed search for the host must
    // not be remembered.
    EXPECT_FALSE(mark.getBlockEntities(out)); // no host in the process
    plat::ModuleHandle host = plat::loadModule((vxtest::buildDir() / "bin" / "VORNEX2D.arx").string());
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(mark.getBlockEntities(out));
    ASSERT_EQ(out.length(), 2);
    EXPECT_EQ(out[0]->type(), ltTypeAbscissa);
    EXPECT_EQ(out[1]->type(), ltTypeArc);
    EXPECT_TRUE(mark.basePoint.isEqualTo({2, 3}));
    out.deleteAll();
    plat::freeModule(host);
}

TEST(Wrappers, ImageClipWithAHoleKeepsOneBoundary) {
    ListPtr img(
        buildList(0, "IMAGE", 10, pt(0, 0), 11, pt(1, 0), 12, pt(0, 1), 13, pt(10, 10), 280, 0, LIST_END));
    std::unique_ptr<ltEnt2D> w(createEnt2D(img));
    ASSERT_EQ(w->type(), ltTypeImage);
    // The hole lies wholly inside the image, but a clip boundary is a single path, so the outer
    // and inner loops must be joined.
    GcGeCompositeCurve2d hole = polygon({{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}});
    entityArray out;
    bool changed = false;
    w->trim(hole, out, false, &changed, nullptr, nullptr);
    ASSERT_EQ(out.length(), 1);
    auto* piece = static_cast<ltImage2D*>(out[0]);
    EXPECT_TRUE(piece->clipBoundary.isClosed());
    EXPECT_EQ(piece->clipBoundary.numCurves(), 10); // two loops of four and the two joining segments
    resbuf_16* l = piece->getList(0);
    ASSERT_NE(l, nullptr);
    // Ten segments give eleven points, because the first point is repeated at the end.
    EXPECT_EQ(find(l, 91)->value.i32, 11);
}

TEST(Wrappers, HatchBoundaryOfCircleAndLineAndClipMode) {
    ltHatch2D h;
    GcGeVoidPointerArray c;
    c.append(new GcGeCircArc2d({0, 0}, 1));
    // This line has no length and sits where the circle starts and ends, yet it still counts as a
    // piece of the boundary.
    c.append(new GcGeLineSeg2d({1, 0}, {1, 0}));
    h.addLoop(GcGeCompositeCurve2d(c), 0);
    resbuf_16* l = h.getList(0);
    ASSERT_NE(l, nullptr);
    // The loop was added with flags 0, so the polyline bit is set by the writer.
    EXPECT_EQ(find(l, 92)->value.i32 & 2, 2);
    EXPECT_EQ(find(l, 93)->value.i32, 3); // the circle as two vertices plus the line
    // Clip mode: loops the cutter does not change stay whole, and with no productive loop the cutter is
    // added.
    ltHatch2D k;
    k.clipMode = true;
    k.addLoop(polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}), 1);
    k.addLoop(polygon({{3, 0}, {4, 0}, {4, 1}, {3, 1}, {3, 0}}), 1);
    entityArray out;
    GcGeCompositeCurve2d far = polygon({{10, 10}, {11, 10}, {11, 11}, {10, 11}, {10, 10}});
    EXPECT_TRUE(k.trim(far, out, false, nullptr, nullptr, nullptr));
    ASSERT_EQ(out.length(), 1);
    // Both squares and the added cutter end up as loops of one hatch, not as separate pieces.
    EXPECT_EQ(static_cast<ltHatch2D*>(out[0])->loops.size(), 3u);
}

TEST(Wrappers, AlignedDimensionMoves) {
    ListPtr dim(buildList(0, "DIMENSION", 100, "AcDbEntity", 100, "AcDbDimension", 10, pt(1, 1), 100,
                          "AcDbAlignedDimension", 13, pt(2, 2), 14, pt(3, 3), LIST_END));
    std::unique_ptr<ltEnt2D> w(createEnt2D(dim));
    // This wrapper has no geometry of its own: the move edits the points in the held list, so
    // rawList shows it at once without a rebuild.
    EXPECT_TRUE(w->transformBy(GcGeMatrix2d::translation({10, 0})));
    EXPECT_EQ(find(w->rawList(), 13)->value.point[0], 12);
    EXPECT_EQ(find(w->rawList(), 10)->value.point[0], 11);
    EXPECT_EQ(find(dim, 13)->value.point[0], 2); // the caller's list stays as it was
}

} // namespace
