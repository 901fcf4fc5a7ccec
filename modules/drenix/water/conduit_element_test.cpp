// Water-supply elements: the pipe test over entity lists (never changing
// them), TZB_DATA values set in place, pipes and items written back, riser
// links (relinked from scratch), preview ids, floor assignment with its audit
// entry, item data taken from a building-services element, and the registry.
#include "modules/drenix/water/branch_node.h"
#include "modules/drenix/water/conduit_element.h"
#include "modules/drenix/water/conduit_scheme.h"
#include "platform/msgbox/msgbox.h"

#include <array>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>

namespace drenix {
namespace {

const char* const material = "Materi\xE1l";

using Point = std::array<double, 3>;

// An LWPOLYLINE through the points with TZB_DATA (code, then pairs).
resbuf_16* polylineList(const std::vector<Point>& points, const char* code, double extrusionZ = 1,
                        resbuf_16* pairs = nullptr) {
    // The list grows by assignment through `tail`, the address of the link at its end. It has to
    // be fetched again after each part is hung on, or the next part would overwrite the one before
    // it. Each buildList call ends its code and value pairs with -9.
    resbuf_16* list = buildList(0, "LWPOLYLINE", 8, "VODA", 62, 3, 90, static_cast<int>(points.size()), -9);
    resbuf_16** tail = listTail(&list);
    for (const Point& p : points) {
        *tail = buildList(10, p.data(), -9);
        tail = listTail(tail);
    }
    // An extrusion Z of -1 gives a polyline seen from behind, whose group 10 points lie in a plane
    // with its X axis turned round; the mirroring tests rest on this. `pairs` is hung on last,
    // inside the TZB_DATA group, and from then on belongs to the returned list and is freed with
    // it.
    const Point extrusion{0, 0, extrusionZ};
    *tail = buildList(210, extrusion.data(), 1001, "TZB_DATA", 1000, code, -9);
    tail = listTail(tail);
    *tail = pairs;
    return list;
}

// Z is put to 0 in the result, so comparing two of these compares the plan coordinates and the
// order of the vertices, and nothing else.
std::vector<Point> vertices(const resbuf_16* list) {
    std::vector<Point> out;
    for (const resbuf_16* n = list; n; n = n->next)
        if (n->code == 10)
            out.push_back({n->value.point[0], n->value.point[1], 0});
    return out;
}

// (key, value) pairs of the TZB_DATA group and what follows it.
std::vector<std::string> xdataTexts(const resbuf_16* list) {
    std::vector<std::string> out;
    // Once TZB_DATA is met the flag stays set, so a later application's name and strings are
    // listed too. That is what lets a test see whether a new pair went in front of the next group
    // or behind it.
    bool in = false;
    for (const resbuf_16* n = list; n; n = n->next) {
        if (n->code == 1001 && std::string(n->value.text) == "TZB_DATA")
            in = true;
        if (in && (n->code == 1000 || n->code == 1001))
            out.emplace_back(n->value.text);
    }
    return out;
}

// Texts 0 and 1 are the group name and the element code, so the search starts at 2. It moves one
// text at a time, not pair by pair, so a value that equals the key would match as well. A missing
// key gives "<absent>", which keeps it apart from a key with an empty value.
std::string tzbValue(const resbuf_16* list, const char* key) {
    auto texts = xdataTexts(list);
    for (size_t i = 2; i + 1 < texts.size(); ++i)
        if (texts[i] == key)
            return texts[i + 1];
    return "<absent>";
}

// The cast is unchecked: it holds for curves read from polylines without bulges, as those in these
// tests are.
const GcGeLineSeg2d& seg(const GcGeCompositeCurve2d& c, int i) {
    return *static_cast<const GcGeLineSeg2d*>(c.curveAt(i));
}

// The list is freed by the destructor because a failed ASSERT returns from the test at once, past
// any call at its end.
struct OwnedList {
    resbuf_16* list;
    ~OwnedList() { freeResbufList(list); }
};

TEST(WaterPipeCode, CodesDecideKindAndMaterialComesBack) {
    struct Case {
        const char* code;
        // The expected return of readPipeCode: 0 for a pipe, 1 for a code that is too short or has
        // a wrong second or third character, 2 for a code of another category. An entity without
        // TZB_DATA also gives 1.
        int result;
        int kind; // after setKindFromCode of a pipe
    };
    const Case cases[] = {
        {"ZPS000000001", 0, 0},  {"ZPT000000001", 0, 1},
        {"ZPC000000001", 0, 2},  {"ZPS00000000", 1, -1}, // 11 characters
        {"ZXS000000001", 1, -1},                         // second character not 'P'
        {"ZPX000000001", 1, -1},                         // third character not S, T or C
        {"APS000000001", 2, -1},                         // another category
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        OwnedList l{
            polylineList({{0, 0, 0}, {10, 0, 0}}, c.code, 1, buildList(1000, "MATERI\xE1L", 1000, "Cu", -9))};
        // The "-" shows that a refused code leaves the caller's string untouched instead of
        // clearing it. The key in the list is in capitals while the other tests write it in mixed
        // case, so finding "Cu" also shows that letter case does not matter in the key.
        std::string code = "-", mat;
        EXPECT_EQ(readPipeCode(l.list, &code, &mat), c.result);
        EXPECT_EQ(code, c.result == 0 ? c.code : "-");
        // The material also comes back for what is not a pipe (but not once the code is refused).
        EXPECT_EQ(mat, c.result == 2 ? "" : "Cu");
        ConduitPipe pipe(nullptr, 0);
        if (c.result == 0)
            pipe.setKindFromCode(code.c_str());
        EXPECT_EQ(pipe.kind(), c.kind);
    }
    // A LINE without any TZB_DATA, read with null for both results: the caller may ask for the
    // verdict alone.
    OwnedList noData{buildList(0, "LINE", 10, Point{0, 0, 0}.data(), 11, Point{1, 0, 0}.data(), -9)};
    EXPECT_EQ(readPipeCode(noData.list, nullptr, nullptr), 1);
}

// A polyline drawn along -Z that is not a pipe goes back to the drawing as it
// came: the test must not mirror its vertices.
TEST(WaterPipeCode, MirroredPolylineIsNotChangedByTheTest) {
    // One code is refused and the other accepted, so both ways out of readPipeCode are covered.
    // The copy is made before the call, since comparing the list with itself would hide a change
    // made in place.
    for (const char* code : {"ZXS000000001", "ZPS000000001"}) {
        SCOPED_TRACE(code);
        OwnedList l{polylineList({{5, 1, 0}, {20, 1, 0}}, code, -1)};
        OwnedList before{copyResbufList(l.list)};
        readPipeCode(l.list, nullptr, nullptr);
        EXPECT_EQ(vertices(l.list), vertices(before.list));
    }
}

// ...and a pipe drawn along -Z is written back as it was drawn.
TEST(WaterPipeWriteBack, MirroredPipeComesBackAsDrawn) {
    ConduitScheme scheme;
    OwnedList l{polylineList({{5, 1, 0}, {20, 1, 0}}, "ZPS000000001", -1)};
    GcGeCompositeCurve2d c;
    ASSERT_TRUE(readPolyline2D(c, l.list, nullptr));
    auto* pipe = new ConduitPipe(&scheme, 0);
    // The scheme deletes the pipes in its list, so this one is made with new and not freed here.
    // Its curve comes from reading the mirrored list, yet the written vertices must be the drawn
    // (5, 1) and (20, 1) with the extrusion still negative: turning just one of the two would move
    // the pipe.
    scheme.pipes.push_back(pipe);
    pipe->setEntity(shareCopy(l.list));
    pipe->setCurve(new GcGeLineSeg2d(seg(c, 0).startPoint(), seg(c, 0).endPoint()));
    const resbuf_16* out = pipe->writeBack();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(vertices(out), (std::vector<Point>{{5, 1, 0}, {20, 1, 0}}));
    EXPECT_LT(findGroup(out, 210)->value.point[2], 0);
}

TEST(WaterTzbValue, ReplacesKeepsOrInsertsInFrontOfTheNextGroup) {
    struct Case {
        const char* key;
        const char* value;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Dimenze", "25", {"TZB_DATA", "ZPS000000001", "Dimenze", "25", "PD", "1", "OTHER", "x"}},
        {"DIMENZE", "20", {"TZB_DATA", "ZPS000000001", "Dimenze", "20", "PD", "1", "OTHER", "x"}},
        {"_MJ", "Cu", {"TZB_DATA", "ZPS000000001", "Dimenze", "20", "PD", "1", "_MJ", "Cu", "OTHER", "x"}},
        // A value that equals a key is compared as a key too.
        {"1", "2", {"TZB_DATA", "ZPS000000001", "Dimenze", "20", "PD", "1", "2", "OTHER", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        OwnedList l{buildList(0, "LINE", 1001, "TZB_DATA", 1000, "ZPS000000001", 1000, "Dimenze", 1000, "20",
                              1000, "PD", 1000, "1", 1001, "OTHER", 1000, "x", -9)};
        // From the 1001 node the three steps lead over the code and the key "Dimenze" to its value
        // "20". Keeping the pointer lets the test tell a value that was left alone from one
        // replaced by an equal text. In the last case the key "1" matches the value of PD; no
        // string follows it within the group, so "2" is put right after it, ahead of OTHER.
        const resbuf_16* valueNode = findTzbGroup(l.list)->next->next->next;
        setTzbValue(findTzbGroup(l.list), c.key, c.value);
        EXPECT_EQ(xdataTexts(l.list), c.expected);
        if (std::string(c.value) == "20") {
            EXPECT_EQ(findTzbGroup(l.list)->next->next->next, valueNode) << "an equal value is left alone";
        }
    }
    // With no group behind TZB_DATA and no pair in it, the new key and value are appended at the
    // very end of the list.
    OwnedList last{buildList(0, "LINE", 1001, "TZB_DATA", 1000, "ZPS000000001", -9)};
    setTzbValue(findTzbGroup(last.list), "Dimenze", "32");
    EXPECT_EQ(xdataTexts(last.list), (std::vector<std::string>{"TZB_DATA", "ZPS000000001", "Dimenze", "32"}));
}

// A scheme with pipes made from one three-segment polyline, two of them
// sized: the polyline comes back whole, as drawn, with the size its largest
// flow needs; one that no branch reached comes back unchanged.
TEST(WaterPipeWriteBack, APolylineComesBackWholeWithItsLargestSize) {
    ConduitScheme scheme;
    scheme.materialText = "PPR";
    OwnedList l{polylineList({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}}, "ZPT000000001", 1,
                             buildList(1000, material, 1000, "Cu", -9))};
    GcGeCompositeCurve2d c;
    ASSERT_TRUE(readPolyline2D(c, l.list, nullptr));
    // The three pipes share one copy of the source and are chained by linkPiece, as addPipe does
    // it. Without nodes the first round must give back the drawn material "Cu" and no size.
    auto shared = shareCopy(l.list);
    for (int i = 0; i < c.numCurves(); ++i) {
        auto* p = new ConduitPipe(&scheme, i);
        p->setCurve(new GcGeLineSeg2d(seg(c, i).startPoint(), seg(c, i).endPoint()));
        p->setEntity(shared);
        if (i > 0)
            scheme.pipes.back()->linkPiece(p);
        scheme.pipes.push_back(p);
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const resbuf_16* out = scheme.pipes[i]->writeBack();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(vertices(out), vertices(l.list));
        EXPECT_EQ(tzbValue(out, "Dimenze"), "<absent>");
        EXPECT_EQ(tzbValue(out, material), "Cu");
    }
    // A node registers with its pipe when it is made, which is what counts as a branch reaching
    // it. Pipe 0 gets none, pipe 1 needs 21 and pipe 2 needs 14, yet all three write "DN 25", as
    // they stand for one drawn polyline. The nodes are declared after the scheme, so they are
    // destroyed before the pipes they point to.
    BranchNode upstream(nullptr, nullptr, scheme.pipes[1], {10, 0});
    upstream.setDiameter(21);
    upstream.setDimension("DN 25");
    BranchNode downstream(nullptr, nullptr, scheme.pipes[2], {10, 10});
    downstream.setDiameter(14);
    downstream.setDimension("DN 15");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const resbuf_16* out = scheme.pipes[i]->writeBack();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(vertices(out), vertices(l.list));
        EXPECT_STREQ(findGroup(out, 0)->value.text, "LWPOLYLINE");
        EXPECT_STREQ(findGroup(out, 8)->value.text, "VODA");
        EXPECT_EQ(tzbValue(out, "Dimenze"), "DN 25");
        EXPECT_EQ(tzbValue(out, material), "PPR");
        EXPECT_EQ(tzbValue(out, "_MJ"), "PPR");
    }
}

TEST(WaterPipe, ReverseCopyAndEndPoints) {
    ConduitPipe p(nullptr, 2);
    EXPECT_EQ(p.startPoint(), GcGePoint2d::kOrigin);
    p.setCurve(new GcGeLineSeg2d({1, 2}, {5, 2}));
    p.setKind(1);
    // The copy is made before the reversal, so its start still being (1, 2) proves that the two do
    // not share a curve. Kind and index are carried over.
    ConduitPipe copy(p);
    p.reverse();
    EXPECT_EQ(p.startPoint(), GcGePoint2d(5, 2));
    EXPECT_EQ(copy.startPoint(), GcGePoint2d(1, 2)) << "the copy has its own curve";
    EXPECT_EQ(copy.kind(), 1);
    EXPECT_EQ(copy.index(), 2);
}

TEST(WaterElements, PreviewIds) {
    ConduitScheme s;
    ConduitPipe pipe(&s, 5);
    EXPECT_EQ(pipe.kindCode(), -1);
    // The low bits hold the index and the high ones the sort: for a pipe of kind k the id is
    // 0x100000 + (0x10000 << k) + index, so kind 2 with index 5 gives 0x140005. A pipe without a
    // kind has no id and gives -1.
    const int pipeIds[] = {0x110005, 0x120005, 0x140005};
    for (int k = 0; k < 3; ++k) {
        pipe.setKind(k);
        EXPECT_EQ(pipe.kindCode(), pipeIds[k]);
    }
    // A fitting and a circulation input share the 0x22 prefix, so their index alone keeps their
    // ids apart; they stand in the same item list.
    EXPECT_EQ(ConduitRiser(&s, 3).kindCode(), 0x210003);
    EXPECT_EQ(ConduitFitting(&s, 4).kindCode(), 0x220004);
    EXPECT_EQ(ConduitCiruclationInput(&s, 6).kindCode(), 0x220006);
    EXPECT_EQ(ConduitItem(&s, 42, 7).kindCode(), 0x200007);
}

// Risers of one label and kind on floors 1, 2 and 4, one of another kind.
struct RiserStack : ::testing::Test {
    ConduitScheme scheme;
    // The riser goes into both lists, but the scheme deletes it through `items` and merely empties
    // `risers`. Its index is the size of `items` before it is added, that is, its place there.
    ConduitRiser* add(const char* label, const char* floor, int kind) {
        auto* r = new ConduitRiser(&scheme, static_cast<int>(scheme.items.size()));
        r->setRiserLabel(label);
        r->setFloorLabel(floor);
        r->setPipeKind(kind);
        scheme.items.push_back(r);
        scheme.risers.push_back(r);
        return r;
    }
    void linkAll() {
        for (ConduitRiser* r : scheme.risers)
            r->linkRisers();
    }
};

// The riser on floor 3 is of another kind, so floor 2 links straight to floor 4 past it. The label
// lists hold each text once, in the order of first use: "3" stands last because that riser was
// added last.
TEST_F(RiserStack, NearestRisersAboveAndBelowOfTheSameLabelAndKind) {
    ConduitRiser* r1 = add("1", "1", 0);
    ConduitRiser* r2 = add("1", "2", 0);
    ConduitRiser* r4 = add("1", "4", 0);
    ConduitRiser* other = add("1", "3", 1);
    linkAll();
    EXPECT_EQ(r2->riserAbove(), r4);
    EXPECT_EQ(r2->riserBelow(), r1);
    EXPECT_EQ(r1->riserAbove(), r2);
    EXPECT_EQ(r4->riserAbove(), nullptr);
    EXPECT_EQ(other->riserAbove(), nullptr);
    EXPECT_EQ(other->riserBelow(), nullptr);
    EXPECT_EQ(scheme.riserLabels, std::vector<std::string>{"1"});
    EXPECT_EQ(scheme.floorLabels, (std::vector<std::string>{"1", "2", "4", "3"}));
}

// A fix that changes a riser's label must not leave the old links behind.
TEST_F(RiserStack, RelinkingDropsStaleLinks) {
    ConduitRiser* r1 = add("1", "1", 0);
    ConduitRiser* r2 = add("1", "2", 0);
    linkAll();
    ASSERT_EQ(r1->riserAbove(), r2);
    r2->setRiserLabel("2");
    linkAll();
    EXPECT_EQ(r1->riserAbove(), nullptr);
    EXPECT_EQ(r2->riserBelow(), nullptr);
}

// "sklep" holds no number, so its floor cannot be placed above or below another. A riser's number
// is read from the leading digits, 12 from "12a", and is 0 where there are none.
TEST_F(RiserStack, DimensionableOnlyWithLabelAndNumberedFloor) {
    EXPECT_TRUE(add("1", "2", 0)->isDimensionable());
    EXPECT_FALSE(add("", "2", 0)->isDimensionable());
    EXPECT_FALSE(add("1", "sklep", 0)->isDimensionable());
    EXPECT_EQ(add("12a", "1", 0)->riserNumber(), 12);
    EXPECT_EQ(add("A", "1", 0)->riserNumber(), 0);
}

TEST_F(RiserStack, WriteBackSetsRiserAndItemValues) {
    scheme.riserTypeTexts[0] = "studena";
    scheme.materialText = "PPR";
    OwnedList source{
        buildList(0, "INSERT", 2, "*U1", 1001, "TZB_DATA", 1000, "ZRS000000001", 1000, "OZ", 1000, "", -9)};
    // Kind -1 stands for no kind, so TP is not written at first. The source holds OZ with an empty
    // value, which has to be filled in place, while the other keys have to be added.
    ConduitRiser* r = add("3", "2", -1);
    r->setEntity(shareCopy(source.list));
    EXPECT_EQ(r->writeBack(), r->entity().get()) << "without a node the source goes back as it is";
    BranchNode node(nullptr, nullptr, r, {0, 0});
    node.setDimension("25");
    const resbuf_16* out = r->writeBack();
    EXPECT_EQ(tzbValue(out, "TP"), "<absent>");
    EXPECT_EQ(tzbValue(out, "OZ"), "3");
    // The literal is in two parts because a hex escape takes in every hex digit after it: written
    // as one, the "e" would become part of \xE8.
    EXPECT_EQ(tzbValue(out, "Ozna\xE8"
                            "en\xED"),
              "3");
    EXPECT_EQ(tzbValue(out, "_MJ"), "PPR");
    EXPECT_EQ(tzbValue(out, "PD"), "2");
    EXPECT_EQ(tzbValue(out, "Dimenze"), "25");
    EXPECT_EQ(tzbValue(out, "Qa"), "<absent>");
    r->setPipeKind(0);
    r->setQa("0,26");
    out = r->writeBack();
    EXPECT_EQ(tzbValue(out, "TP"), "studena");
    // Not rounded: the next run reads the same flow.
    EXPECT_EQ(tzbValue(out, "Qa"), "0.26");
    EXPECT_EQ(tzbValue(out, "Fi"), "<absent>");
}

TEST(WaterElements, FloorAssignmentReportsOnlyStartItems) {
    ConduitScheme scheme;
    ConduitFitting fitting(&scheme, 0);
    fitting.setFloorLabel("1");
    ConduitFitting supply(&scheme, 1);
    supply.setElementId(passThroughItemId);
    supply.setFloorLabel("1");
    ConduitRiser riser(&scheme, 2);
    riser.setFloorLabel("1.NP");
    ConduitFitting blank(&scheme, 3);
    // All four are given "2". The blank one takes it and the others keep their own label; the
    // fitting's mismatch goes unreported because it is not a start item. Giving the riser "1"
    // afterwards adds no third entry, so "1" and "1.NP" count as the same floor.
    for (ConduitElement* e : std::initializer_list<ConduitElement*>{&fitting, &supply, &riser, &blank})
        e->assignFloorLabel("2");
    EXPECT_EQ(blank.floorLabel(), "2");
    EXPECT_EQ(fitting.floorLabel(), "1");
    riser.assignFloorLabel("1");
    const auto& problems = scheme.audit.nodeProblems();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0]->node()->element(), &supply);
    EXPECT_EQ(problems[1]->node()->element(), &riser);
    EXPECT_EQ(problems[1]->code(), 11);
    EXPECT_TRUE(problems[1]->ownsNode());
    EXPECT_TRUE(supply.isStartItem());
    EXPECT_FALSE(fitting.isStartItem());
    scheme.audit.clear(); // its nodes leave the elements before these go
}

TEST(WaterElements, ItemTakesItsDataFromTheElement) {
    ConduitScheme scheme;
    scheme.riserTypeTexts[1] = "teplá";
    scheme.contactTol.setEqualPoint(1);
    TzbElement element;
    element.scale = 2;
    element.mirrored = 1;
    for (auto [tag, value] : {std::pair{"DIM", "DN 25"},
                              {"Fi", "0,5"},
                              {"Qa", "0.2"},
                              {"PD", "3"},
                              {"OZ", "7"},
                              {"TP", "teplá"}}) {
        TzbAttribute a;
        a.tag = tag;
        a.value = value;
        element.attributes.push_back(a);
    }
    TzbConnPoint cp;
    cp.point = {10, 0};
    element.connectionPoints.push_back(cp);
    ltInsert2D insert;
    insert.insertion = {100, 50};
    insert.rotation = M_PI / 2;
    ConduitRiser riser(&scheme, 0);
    // The drawing's X direction is (0, 1), so position and direction are turned by -90 degrees
    // into its frame, while the connection points stay in drawing coordinates, where the pipe ends
    // are. The kind 1 comes from TP matching the type text at index 1, and "0,5" shows that a
    // decimal comma is read.
    ASSERT_TRUE(riser.buildOutline(element, insert, GcGeVector2d(0, 1)));
    EXPECT_EQ(riser.dimensionText(), "DN 25");
    EXPECT_DOUBLE_EQ(riser.fi(), 0.5);
    EXPECT_DOUBLE_EQ(riser.qa(), 0.2);
    EXPECT_EQ(riser.floorLabel(), "3");
    EXPECT_EQ(riser.riserLabel(), "7");
    EXPECT_EQ(riser.pipeKind(), 1);
    EXPECT_EQ(riser.colour(), 7) << "no host to ask";
    EXPECT_DOUBLE_EQ(riser.scale().sx, -2);
    // Insertion (100, 50) turned by -90 degrees; the direction by 90 - 90.
    EXPECT_TRUE(riser.position().isEqualTo({50, -100}));
    EXPECT_TRUE(riser.direction().isEqualTo({1, 0}));
    // (10, 0) mirrored and doubled to (-20, 0), turned to (0, -20), moved to (100, 30).
    ASSERT_EQ(riser.connectionPoints().size(), 1u);
    EXPECT_TRUE(riser.connectionPoints()[0].isEqualTo({100, 30}));
    EXPECT_TRUE(riser.touches({100, 30}));
    // A point within the contact tolerance (1 here) meets it, as pipe ends meet; one beyond does not.
    EXPECT_TRUE(riser.touches({100, 30.9}));
    EXPECT_FALSE(riser.touches({100, 31.1}));
}

TEST(WaterElements, EndItemsKeepEachItemOnce) {
    ConduitScheme scheme;
    ConduitFitting a(&scheme, 0), b(&scheme, 1);
    a.setElementId("ZVY000000001");
    ConduitEndItems items;
    // An empty list answers with an empty id, and later the first item added gives it. The second
    // add of `a` and the null are ignored, which leaves two.
    EXPECT_EQ(items.firstItemId(), "");
    items.add(&a);
    items.add(&a);
    items.add(nullptr);
    items.add(&b);
    EXPECT_EQ(items.count(), 2);
    EXPECT_EQ(items.firstItemId(), "ZVY000000001");
}

TEST(WaterElements, NodesRegisterWithTheirElement) {
    ConduitScheme scheme;
    ConduitFitting item(&scheme, 0);
    EXPECT_TRUE(item.isUnnumbered());
    {
        BranchNode root(nullptr, nullptr, &item, {0, 0});
        EXPECT_EQ(item.nodes().size(), 1u);
        // The constructor has already registered the node, so adding it again must change nothing.
        // The inner scope ends the node's life first, to show that its destructor takes it off the
        // element's list.
        item.addNode(&root);
        EXPECT_EQ(item.nodes().size(), 1u);
        root.setNumber(3);
        EXPECT_FALSE(item.isUnnumbered());
    }
    EXPECT_TRUE(item.nodes().empty());
}

// A split piece (a copy) must not list the original's nodes, which never
// learn of it and would leave it pointing at freed nodes.
TEST(WaterElements, CopyDoesNotClaimTheOriginalsNodes) {
    ConduitScheme scheme;
    ConduitPipe pipe(&scheme, 0);
    pipe.setCurve(new GcGeLineSeg2d({0, 0}, {1, 0}));
    auto* node = new BranchNode(nullptr, nullptr, &pipe, {0, 0});
    node->setNumber(1);
    ConduitPipe piece(pipe);
    delete node;
    EXPECT_TRUE(piece.nodes().empty());
    EXPECT_TRUE(piece.isUnnumbered());
    EXPECT_EQ(piece.writtenDimension(), "");
}

TEST(WaterRegistry, LiveObjectsAreRegisteredAndAStrangerIsReportedOnce) {
    const size_t before = trackedObjectCount();
    {
        ConduitScheme scheme;
        ConduitPipe pipe(&scheme, 0);
        // The scheme, its audit and the pipe.
        EXPECT_EQ(trackedObjectCount(), before + 3);
        EXPECT_TRUE(isTrackedObject(&pipe));
        EXPECT_EQ(trackedObjectAt(before)->className(), "ConduitScheme");
        EXPECT_EQ(trackedObjectAt(before + 1)->className(), "ConduitAudit");
        EXPECT_EQ(trackedObjectAt(before + 2)->className(), "ConduitElement");
    }
    EXPECT_EQ(trackedObjectCount(), before);
    auto shown = [] {
        int n = 0;
        for (const auto& r : plat::readMessageBoxRecords())
            n += r.text == "shouldn't get here";
        return n;
    };
    const int earlier = shown();
    {
        // The registry is emptied while the object still lives, so its destructor at the end of
        // the scope no longer finds it there and reports it. The boxes shown before are counted
        // first, as the records may hold some already.
        ConduitEndItems stranger;
        clearTrackedObjects();
    }
    EXPECT_EQ(shown(), earlier + 1);
}

} // namespace
} // namespace drenix
