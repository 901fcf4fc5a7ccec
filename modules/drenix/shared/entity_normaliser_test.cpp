// The picked entities on their way to the building-services manager: the
// normaliser's cases as one table (extrusion down Z turned into world
// coordinates, tilted extrusions dropped, every layout name removed), the
// arbitrary-axis rule, the byte block the database library makes of them,
// and the element pipeline check's insert.
#include "modules/drenix/shared/entity_normaliser.h"

#include "modules/drenix/shared/fake_host_testing.h"
#include "modules/drenix/shared/sample_catalogue_testing.h"
#include "platform/module/module.h"
#include "tests/support/child.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace drenix {
namespace {
namespace entityNormaliserTest {

struct ListDeleter {
    void operator()(resbuf_16* l) const { freeResbufList(l); }
};
using List = std::unique_ptr<resbuf_16, ListDeleter>;

// The groups of a list as "code=value" texts (reals to 1e-9), for comparing.
std::string describe(const resbuf_16* list) {
    auto real = [](double v) {
        char t[32];
        std::snprintf(t, sizeof t, "%.9g", std::fabs(v) < 1e-12 ? 0.0 : v);
        return std::string(t);
    };
    std::string out;
    for (const resbuf_16* n = list; n; n = n->next) {
        out += out.empty() ? "" : " ";
        out += std::to_string(n->code) + "=";
        switch (dxfGroupKind(n->code)) {
        case kindText:
            out += n->value.text;
            break;
        case kindReal:
            out += real(n->value.real);
            break;
        case kindPoint:
            out += real(n->value.point[0]) + "," + real(n->value.point[1]) + "," + real(n->value.point[2]);
            break;
        default:
            out += std::to_string(n->value.i32);
        }
    }
    return out;
}

const double down[3] = {0, 0, -1}, up[3] = {0, 0, 1}, tilted[3] = {1, 0, 0}, slanted[3] = {0, 0.6, -0.8};
const double centre[3] = {5, 2, 0}, raised[3] = {5, 2, 3}, majorAxis[3] = {4, 0, 0}, far[3] = {9, 9, 0};

TEST(EntityNormaliser, CasesAsOneTable) {
    const double pi = M_PI;
    struct Case {
        const char* name;
        List in;
        const char* out; // null: dropped
    };
    Case cases[] = {
        {"circle down the Z axis",
         List(buildList(0, "CIRCLE", 8, "A", 10, centre, 40, 1.0, 210, down, LIST_END)),
         "0=CIRCLE 8=A 10=-5,2,0 40=1"},
        {"circle raised along the downward normal",
         List(buildList(0, "circle", 10, raised, 40, 1.0, 210, down, LIST_END)), "0=circle 10=-5,2,-3 40=1"},
        {"arc 0..pi/2 becomes pi/2..pi",
         List(buildList(0, "ARC", 10, centre, 40, 2.0, 50, 0.0, 51, pi / 2, 210, down, LIST_END)),
         "0=ARC 10=-5,2,0 40=2 50=1.57079633 51=3.14159265"},
        {"arc pi/4..pi/2",
         List(buildList(0, "ARC", 10, centre, 40, 2.0, 50, pi / 4, 51, pi / 2, 210, down, LIST_END)),
         "0=ARC 10=-5,2,0 40=2 50=1.57079633 51=2.35619449"},
        {"arc without its angles keeps them absent",
         List(buildList(0, "ARC", 10, centre, 40, 2.0, 210, down, LIST_END)), "0=ARC 10=-5,2,0 40=2"},
        {"ellipse parameters 2pi - the other end",
         List(buildList(0, "ELLIPSE", 10, centre, 11, majorAxis, 40, 0.5, 41, 0.5, 42, 2.0, 210, down,
                        LIST_END)),
         "0=ELLIPSE 10=5,2,0 11=4,0,0 40=0.5 41=4.28318531 42=5.78318531"},
        {"ellipse short of a group keeps its extrusion",
         List(buildList(0, "ELLIPSE", 10, centre, 40, 0.5, 41, 0.5, 42, 2.0, 210, down, LIST_END)),
         "0=ELLIPSE 10=5,2,0 40=0.5 41=0.5 42=2 210=0,0,-1"},
        {"line down the Z axis copied with its extrusion",
         List(buildList(0, "LINE", 10, centre, 11, far, 210, down, LIST_END)),
         "0=LINE 10=5,2,0 11=9,9,0 210=0,0,-1"},
        {"extrusion up the Z axis unchanged",
         List(buildList(0, "ARC", 10, centre, 40, 2.0, 50, 0.0, 51, 1.0, 210, up, LIST_END)),
         "0=ARC 10=5,2,0 40=2 50=0 51=1 210=0,0,1"},
        {"no extrusion: a copy", List(buildList(0, "TEXT", 1, "Popis", 10, centre, LIST_END)),
         "0=TEXT 1=Popis 10=5,2,0"},
        {"extrusion along X dropped",
         List(buildList(0, "CIRCLE", 10, centre, 40, 1.0, 210, tilted, LIST_END)), nullptr},
        {"tilted downward extrusion dropped",
         List(buildList(0, "CIRCLE", 10, centre, 40, 1.0, 210, slanted, LIST_END)), nullptr},
        {"no group 0", List(buildList(8, "A", 10, centre, LIST_END)), nullptr},
        {"copied from group 0 on", List(buildList(5, "1F", 0, "POINT", 10, centre, LIST_END)),
         "0=POINT 10=5,2,0"},
    };
    for (Case& c : cases) {
        ASSERT_NE(c.in, nullptr) << c.name;
        List out(normaliseToWcs(c.in.get()));
        if (!c.out) {
            EXPECT_EQ(out, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_EQ(describe(out.get()), c.out) << c.name;
        EXPECT_NE(out.get(), c.in.get()) << c.name;
    }
    // The source is read only.
    List circle(buildList(0, "CIRCLE", 10, centre, 210, down, LIST_END));
    List copy(normaliseToWcs(circle.get()));
    EXPECT_EQ(describe(circle.get()), "0=CIRCLE 10=5,2,0 210=0,0,-1");
}

TEST(EntityNormaliser, ArbitraryAxisRuleAndGroupRemoval) {
    GcGeVector3d x, y, z;
    // Inside the 1/64 square the world Y axis makes X; outside it the world Z axis.
    ASSERT_TRUE(ocsBasis({0.01, 0.01, 1}, x, y, z));
    EXPECT_GT(x.x, 0.99);
    EXPECT_LT(x.z, -0.009);
    ASSERT_TRUE(ocsBasis({0.02, 0, 1}, x, y, z));
    EXPECT_TRUE(x.isEqualTo({0, 1, 0}));
    EXPECT_NEAR(z.length(), 1, 1e-15);
    EXPECT_NEAR(y.dotProduct(x), 0, 1e-15);
    EXPECT_TRUE(x.crossProduct(y).isEqualTo(z));
    ASSERT_TRUE(ocsBasis({0, 0, -1}, x, y, z));
    EXPECT_TRUE(x.isEqualTo({-1, 0, 0}));
    EXPECT_TRUE(y.isEqualTo({0, 1, 0}));
    EXPECT_FALSE(ocsBasis({0, 0, 0}, x, y, z));

    resbuf_16* list = buildList(410, "A", 0, "LINE", 410, "B", 8, "0", 410, "C", 410, "D", LIST_END);
    list = removeGroups(list, 410);
    EXPECT_EQ(describe(list), "0=LINE 8=0");
    freeResbufList(list);
    EXPECT_EQ(removeGroups(buildList(410, "A", 410, "B", LIST_END), 410), nullptr);
    EXPECT_EQ(removeGroups(nullptr, 410), nullptr);
}

// The picked entities through the host's reader into the database library's
// byte block: normalised, the dropped one left out, no layout names.
TEST(ManagerExport, PickedEntitiesEncodedForTheManager) {
    vxtest::TempRuntimeRoot root;
    static const plat::ModuleHandle library =
        plat::loadModule((vxtest::buildDir() / "bin" / "varnadb.dll").string());
    ASSERT_NE(library, nullptr) << plat::lastModuleError();
    fake_host::Installed host;
    List circle(buildList(0, "CIRCLE", 410, "Layout1", 8, "Z", 10, centre, 40, 1.0, 210, down, LIST_END));
    List tiltedArc(buildList(0, "ARC", 10, centre, 40, 1.0, 50, 0.0, 51, 1.0, 210, tilted, LIST_END));
    List text(buildList(0, "TEXT", 410, "A", 410, "B", 1, "Popis", LIST_END));
    fake_host::input = {circle.get(), tiltedArc.get(), text.get()};
    vxmodule::ByteBlock bytes;
    ASSERT_EQ(encodePickedForManager(bytes), 0);
    std::string shown(reinterpret_cast<const char*>(bytes.data), bytes.count);
    for (char& c : shown)
        if (c == '\0')
            c = '~';
    EXPECT_EQ(shown, "VXRB1~0=CIRCLE~8=Z~10=-5,2,0~40=1~~0=TEXT~1=Popis~~");
    std::free(bytes.data);
    // The host's lists stay as they were.
    EXPECT_EQ(describe(circle.get()), "0=CIRCLE 410=Layout1 8=Z 10=5,2,0 40=1 210=0,0,-1");

    // Every entity left out: no bytes, which the manager link reports as no data.
    fake_host::input = {tiltedArc.get()};
    vxmodule::ByteBlock none;
    EXPECT_EQ(encodePickedForManager(none), 0);
    EXPECT_EQ(none.count, 0u);
}

// The pipeline check inserts its element at the origin, facing -Y, its code
// marked, and commits the output session.
TEST(ManagerExport, PlumbingTestInsertsItsElement) {
    vxtest::TempRuntimeRoot root;
    fake_host::Catalogue db;
    db.propertyNames = {"_MATERIAL", "_LABEL", "_NAME", "_DIM"};
    db.partypeStatus = {{1, 0}, {2, 16}};
    db.items["ZZS0000-0841"] = {841, "Z-zar_predmety", "129\nZkušební předmět\n",
                                "PD|Podlaží|1\nDU|Odtok|2\n",
                                "1\n#DN/40\n0\n0\nP\n2\n\n0\n0\nV\n#DN/40\n0\n0\nP\n"};
    fake_host::Installed host{&db};
    insertPlumbingTestElement();
    EXPECT_EQ(fake_host::headers, 1);
    EXPECT_EQ(fake_host::eofs, std::vector<int>{1});
    ASSERT_EQ(fake_host::made.size(), 1u);
    const resbuf_16* insert = fake_host::made[0];
    EXPECT_STREQ(findGroup(insert, 0)->value.text, "INSERT");
    const resbuf_16* at = findGroup(insert, 10);
    EXPECT_NEAR(at->value.point[0], 0, 1e-9);
    EXPECT_NEAR(at->value.point[1], 0, 1e-9);
    bool marked = false;
    for (const resbuf_16* n = insert; n; n = n->next)
        if (n->code == 1001 && std::string(n->value.text) == "TZB_DATA" && n->next)
            marked = std::string(n->next->value.text) == "ZZS0000i0841";
    EXPECT_TRUE(marked) << describe(insert);

    // Without the element in the catalogue nothing is inserted, and the session is still committed.
    db.items.clear();
    fake_host::clearMade();
    fake_host::eofs.clear();
    insertPlumbingTestElement();
    EXPECT_TRUE(fake_host::made.empty());
    EXPECT_EQ(fake_host::eofs, std::vector<int>{1});
}

// The same element from the sample catalogue through the real database library.
TEST_F(SampleCatalogue, PlumbingTestElementIsInTheSampleCatalogue) {
    insertPlumbingTestElement();
    ASSERT_EQ(fake_host::made.size(), 1u);
    std::string code;
    for (const resbuf_16* n = fake_host::made[0]; n; n = n->next)
        if (n->code == 1001 && std::string(n->value.text) == "TZB_DATA" && n->next)
            code = n->next->value.text;
    EXPECT_EQ(code, "ZZS0000i0841");
    EXPECT_EQ(fake_host::eofs, std::vector<int>{1});
}

} // namespace entityNormaliserTest
} // namespace

} // namespace drenix
