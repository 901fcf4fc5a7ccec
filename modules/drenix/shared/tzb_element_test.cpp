// Building-services elements: TZB_DATA and TZB_INSPT read from INSERTs and
// written back unchanged (regenerated through WIZARD.DLL from the catalogue),
// for plain, rotated, mirrored and scaled inserts, protected keys and marked
// codes; damaged groups refused with nothing written; and the small readers.
#include "modules/drenix/shared/fake_host_testing.h"
#include "modules/drenix/shared/tzb_element.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace drenix {
namespace {

// (key, value) pairs of a list's TZB_DATA, in order, and its code.
std::vector<std::pair<std::string, std::string>> dataPairs(const resbuf_16* list,
                                                           std::string* code = nullptr) {
    std::vector<std::pair<std::string, std::string>> out;
    // Pairs are taken two nodes at a time. A node that is not 1000 in either place ends the walk,
    // so the next 1001 group is never read as a pair and a key left without its value is dropped.
    // An unreadable group gives a null start and an empty result.
    for (const resbuf_16* p = findTzbData(list, code);
         p && p->code == 1000 && p->next && p->next->code == 1000; p = p->next->next)
        out.emplace_back(p->value.text, p->next->value.text);
    return out;
}

// The TZB_INSPT items: variant, then the points.
std::vector<double> insptValues(const resbuf_16* list) {
    std::vector<double> out;
    const resbuf_16* n = list;
    // Without a TZB_INSPT header the search runs off the list with n null and the result stays
    // empty, so a caller comparing two lists sees the missing group as a difference in length.
    while (n && !(n->code == 1001 && std::string(n->value.text) == "TZB_INSPT"))
        n = n->next;
    // Starts behind the 1001 header and stops at the next application's header or the list's end.
    // Items other than 1070 are taken as points, of which only X and Y are kept: one variant and
    // two points give five numbers.
    for (n = n ? n->next : nullptr; n && n->code != 1001; n = n->next)
        if (n->code == 1070)
            out.push_back(n->value.i16);
        else
            out.insert(out.end(), {n->value.point[0], n->value.point[1]});
    return out;
}

double real(const resbuf_16* list, int code, double absent) {
    // The caller passes the value an absent group stands for, 1 for the scales 41 and 42 and 0 for
    // the rotation 50, so an INSERT that leaves a default out equals one that writes it.
    const resbuf_16* g = findGroup(list, code);
    return g ? g->value.real : absent;
}

class Elements : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Catalogue db;
    fake_host::Installed host{&db};

    void SetUp() override {
        db.propertyNames = {"_MATERIAL", "_LABEL", "_NAME", "_DIM"};
        // Maps the third field of an attribute line to the attribute's status: CK has type 3 and
        // so status 1, L has type 2 and status 16. The choice of the length attribute depends on
        // these numbers.
        db.partypeStatus = {{1, 0}, {2, 16}, {3, 1}};
        // The first line of the third text is the element's type mask, here 197. The last text
        // holds a point count and then four lines per point: path, flagA, flagB and kind. The
        // second point's path is the empty line after A.
        db.items["Z-STO-01"] = {11, "ZTI_STOUPACKY", "197\nZnačka stoupačky\n",
                                "OZ|Označení|1\nPD|Podlaží|1\nZZ|Potrubí|1\nCK|Čisticí tvarovka|3\n",
                                "2\n#DN/110\n1\n0\nA\n\n0\n0\nB\n"};
        // Two point sets follow each other in the last text, one per variant: variant 0 declares
        // one point, variant 1 declares two. A variant therefore picks a set, not a point.
        db.items["Z-WC-01"] = {12, "Z-zar_predmety", "129\nZáchod\n",
                               "PD|Podlaží|1\nDU|Výpočtový odtok|2\nDM|Připojení|1\nL|Délka|2\n",
                               "1\n#DN/110\n0\n0\nP\n2\n\n0\n0\nV\n#DN/110\n0\n0\nP\n"};
    }

    // An element made from the catalogue and written, as the drawing would hold it.
    resbuf_16* written(const char* id, int variant, std::map<std::string, std::string> values,
                       std::map<std::string, std::string> extras = {}) {
        TzbElement e;
        EXPECT_EQ(e.createFromId(id, variant, hostApi), elementOk);
        // A tag the element has no attribute for is passed over without a failure, so a mistyped
        // tag in a test's values shows only when the test looks for it afterwards.
        for (auto& [tag, value] : values)
            if (TzbAttribute* a = e.findAttribute(tag.c_str()))
                a->value = value;
        // Extras go straight into the element's list, which is how keys such as _SLOPE, that are
        // no attribute of the element, reach the written extended data.
        for (auto& [key, value] : extras) {
            strPair p;
            p.setFirst(key.c_str());
            p.setSecond(value.c_str());
            e.extras.push_back(p);
        }
        // Position, direction, values and extras are all set before regenerate, which makes the
        // geometry and extended data that writeInsert puts out. Tests compare against the point
        // 1000, 2000, so changing it here changes what they must expect.
        e.setInsertionPoint({1000, 2000});
        e.setDirection({0, 1});
        EXPECT_EQ(e.regenerate(hostApi, nullptr), elementOk);
        EXPECT_EQ(e.writeInsert(hostApi), elementOk);
        EXPECT_FALSE(fake_host::made.empty());
        // The caller gets its own copy and frees it with freeResbufList. A copy is needed because
        // tests call clearMade and go on using the drawn list. The check above does not stop the
        // function, hence the null result when nothing was made.
        return fake_host::made.empty() ? nullptr : copyResbufList(fake_host::made.back());
    }
};

TEST_F(Elements, ReadAndWrittenBackUnchanged) {
    struct Case {
        const char* what;
        const char* id;
        int variant;
        std::map<std::string, std::string> values, extras;
        double scale; // group 41 set on the drawn insert (0: as written)
        bool markCode;
    } cases[] = {
        {"stand mark",
         "Z-STO-01",
         0,
         {{"OZ", "S1"}, {"PD", "1.NP"}, {"ZZ", "Odpadní potrubí"}},
         {},
         0,
         false},
        {"fixture, second variant",
         "Z-WC-01",
         1,
         {{"PD", "2.NP"}, {"DU", "2,0"}, {"DM", "110"}},
         {},
         0,
         false},
        {"protected keys and an extra",
         "Z-STO-01",
         0,
         {{"OZ", "S2"}},
         {{"_SLOPE", "2"}, {"_QPROD", "HT"}, {"POZN", "x"}},
         0,
         false},
        {"mirrored", "Z-STO-01", 0, {{"OZ", "S3"}}, {}, -1, false},
        {"scaled and mirrored by -2", "Z-WC-01", 0, {{"PD", "1.PP"}}, {}, -2, false},
        {"marked code", "Z-STO-01", 0, {{"OZ", "S4"}}, {}, 0, true},
        // A WC's code of seven takes its mark on the end: unmarked, a run over the section reads it as a
        // plan's.
        {"marked code of seven", "Z-WC-01", 0, {{"PD", "1.NP"}}, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_host::clearMade();
        resbuf_16* drawn = written(c.id, c.variant, c.values, c.extras);
        ASSERT_NE(drawn, nullptr);
        // Only the groups before the extended data are touched. The sign goes on 41 alone: a scale
        // of -2 sets 41 to -2 and 42 and 43 to 2, which is a mirroring about one axis, while
        // negating 41 and 42 together would be a half turn.
        if (c.scale != 0)
            for (resbuf_16* n = drawn; n && n->code < 1000; n = n->next)
                if (n->code == 41 || n->code == 42 || n->code == 43)
                    n->value.real = n->code == 41 ? c.scale : std::fabs(c.scale);
        TzbElement e;
        ASSERT_EQ(e.readFromInsert(drawn, hostApi), elementOk);
        EXPECT_EQ(e.source, 1);
        EXPECT_STREQ(e.id(), c.id);
        EXPECT_EQ(e.variant, c.variant);
        // Reading splits group 41 into a flag and a size: -2 gives mirrored 1 and scale 2. Writing
        // has to join them again, which the comparison of groups 41 and 42 below checks.
        if (c.scale != 0) {
            EXPECT_EQ(e.mirrored, c.scale < 0);
            EXPECT_EQ(e.scale, std::fabs(c.scale));
        }
        for (auto& [tag, value] : c.values) {
            ASSERT_NE(e.findAttribute(tag.c_str()), nullptr) << tag;
            EXPECT_EQ(e.findAttribute(tag.c_str())->value.value_or("(none)"), value) << tag;
        }
        // Set after the read and before regenerate, so the mark can reach only the newly written
        // code.
        e.markCode = c.markCode;
        // Clears what written() made, so the single entry expected below is the one this element
        // writes.
        fake_host::clearMade();
        ASSERT_EQ(e.regenerate(hostApi, nullptr), elementOk);
        ASSERT_EQ(e.writeInsert(hostApi), elementOk);
        ASSERT_EQ(fake_host::made.size(), 1u);
        const resbuf_16* again = fake_host::made[0];
        std::string code;
        auto pairs = dataPairs(again, &code);
        auto before = dataPairs(drawn);
        // Regeneration may put the pairs in another order, so both sides are sorted. A lost, added
        // or doubled pair still shows, since the vectors compare element by element.
        std::sort(pairs.begin(), pairs.end());
        std::sort(before.begin(), before.end());
        EXPECT_EQ(pairs, before);
        // Compared unsorted, since the order of the points carries meaning: the insertion index is
        // the place of the zero point among the pairs.
        EXPECT_EQ(insptValues(again), insptValues(drawn));
        const std::string id = c.id;
        // The mark takes the eighth place of the code, replacing a character there or adding one:
        // Z-STO-01 becomes Z-STO-0i, while the seven characters of Z-WC-01 become Z-WC-01i.
        // Anything from the ninth character on is kept.
        EXPECT_EQ(code, c.markCode ? id.substr(0, 7) + "i" + (id.size() > 8 ? id.substr(8) : "") : id);
        EXPECT_STREQ(e.id(), c.id); // the element's own code stays
        EXPECT_NEAR(real(again, 41, 1), real(drawn, 41, 1), 1e-12);
        EXPECT_NEAR(real(again, 42, 1), real(drawn, 42, 1), 1e-12);
        EXPECT_NEAR(real(again, 50, 0), real(drawn, 50, 0), 1e-12);
        const resbuf_16* at = findGroup(again, 10);
        EXPECT_EQ(at->value.point[0], 1000);
        EXPECT_EQ(at->value.point[1], 2000);
        EXPECT_EQ(std::string(findGroup(again, 8)->value.text), db.items[c.id].layer);
        freeResbufList(drawn);
    }
}

TEST_F(Elements, DamagedGroupsAreRefusedWithNothingWritten) {
    resbuf_16* drawn = written("Z-STO-01", 0, {{"OZ", "S1"}});
    fake_host::clearMade();
    // Each case changes a fresh copy, so the damages do not add up and drawn stays whole. The
    // parameter is auto because every lambda passed in has a type of its own.
    auto damage = [&](auto change) {
        resbuf_16* copy = copyResbufList(drawn);
        change(copy);
        return copy;
    };
    struct Case {
        const char* what;
        resbuf_16* list;
    } cases[] = {
        {"E@ code without x", damage([](resbuf_16* l) {
             // An E@ code must give both factors of the header count. With E@2 the number of
             // header items to skip is unknown, so the start of the pairs cannot be found.
             for (resbuf_16* n = l; n; n = n->next)
                 if (n->code == 1000 && std::string(n->value.text) == "Z-STO-01") {
                     // The node owns its text, so the old one is freed before the pointer is
                     // replaced, and the new one is allocated because the whole list is freed at
                     // the end of the case.
                     std::free(n->value.text);
                     n->value.text = dupText("E@2");
                 }
         })},
        {"no TZB_INSPT", damage([](resbuf_16* l) {
             // Renaming the application leaves the points in place under a foreign header, so the
             // list keeps its shape and only the search for TZB_INSPT fails.
             for (resbuf_16* n = l; n; n = n->next)
                 if (n->code == 1001 && std::string(n->value.text) == "TZB_INSPT") {
                     std::free(n->value.text);
                     n->value.text = dupText("JINA");
                 }
         })},
        {"element not in the catalogue", damage([](resbuf_16* l) {
             // Here the groups stay well formed. The read fails only because db.items has no entry
             // for the new code, so a readable group alone does not make an element.
             for (resbuf_16* n = l; n; n = n->next)
                 if (n->code == 1000 && std::string(n->value.text) == "Z-STO-01") {
                     std::free(n->value.text);
                     n->value.text = dupText("Z-NIC-99");
                 }
         })},
        {"no insertion point", damage([](resbuf_16* l) {
             // The node keeps its value and its place, but no group 10 is left to give the
             // insertion point.
             for (resbuf_16* n = l; n; n = n->next)
                 if (n->code == 10)
                     n->code = 11;
         })},
    };
    for (const Case& c : cases) {
        TzbElement e;
        EXPECT_EQ(e.readFromInsert(c.list, hostApi), elementUnreadable) << c.what;
        // A failed read must not leave the code it had already found: the element has no id and no
        // geometry, so the write that follows returns elementNoGeometry.
        EXPECT_FALSE(e.hasId()) << c.what;
        EXPECT_EQ(e.writeInsert(hostApi), elementNoGeometry) << c.what;
        freeResbufList(c.list);
    }
    EXPECT_TRUE(fake_host::made.empty());
    // written() made a block and an INSERT of its own, so this holds only because clearMade ran
    // after it and empties the blocks as well.
    EXPECT_TRUE(fake_host::blocks.empty());
    freeResbufList(drawn);
}

TEST_F(Elements, HeaderCodesPairsAndInsertionData) {
    // An "E@2x3" code skips six header items before its first pair.
    resbuf_16* list = buildList(0, "INSERT", 10, std::array<double, 3>{0, 0, 0}.data(), 1001, "TZB_DATA",
                                1000, "E@2x3", 1000, "a", 1000, "b", 1000, "c", 1000, "d", 1000, "e", 1000,
                                "f", 1000, "_TYPE", 1000, "5", -9);
    ASSERT_NE(list, nullptr);
    std::string code;
    // 2 x 3 gives six header items, a to f, so the first pair starts at _TYPE. Counted wrongly by
    // one, keys and values would change places.
    const resbuf_16* first = findTzbData(list, &code);
    EXPECT_EQ(code, "E@2x3");
    EXPECT_STREQ(tzbDataValue("_TYPE", first), "5");
    EXPECT_EQ(tzbDataValue("_type", first), nullptr); // keys compare exactly
    freeResbufList(list);

    // The zero point in the third pair: insertion index 2, its P2 the local direction.
    const double o[3] = {0, 0, 0}, d[3] = {0, 1, 0}, p1[3] = {10, 0, 0}, p2[3] = {11, 0, 0};
    const double q1[3] = {20, 0, 0}, q2[3] = {20, 1, 0}, at[3] = {5, 6, 0};
    list = buildList(0, "INSERT", 10, at, 50, 0.0, 1001, "TZB_INSPT", 1070, 3, 1010, p1, 1010, p2, 1010, q1,
                     1010, q2, 1010, o, 1010, d, -9);
    // Starting from -1 shows an output that was never set, as neither expected value is negative.
    int variant = -1, index = -1;
    GcGePoint2d point;
    GcGeVector2d direction;
    ASSERT_TRUE(readInsertionData(list, &variant, &index, &point, &direction));
    EXPECT_EQ(variant, 3);
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(point.isEqualTo({5, 6}));
    EXPECT_TRUE(direction.isEqualTo(GcGeVector2d(0, 1))); // the X axis turned by the point's 90°
    freeResbufList(list);

    // buildTzbInspt: positions relative to the insertion point, then position + direction.
    resbuf_16* inspt = buildTzbInspt({{10, 10}, {20, 10}}, {{1, 0}, {0, 1}}, 1, {10, 10});
    // The first point less the insertion point is 0,0 and with its direction 1,0. The second is
    // 20,10 less 10,10, so 10,0, and with its direction 10,1. The leading 1 is the variant.
    EXPECT_EQ(insptValues(inspt), (std::vector<double>{1, 0, 0, 1, 0, 10, 0, 10, 1}));
    freeResbufList(inspt);
}

TEST_F(Elements, PropertyNamesAndKeys) {
    db.propertyNames.clear(); // no names in the database: the fixed ones
    // The category letter is taken in either case. The fixed names run from index 0 to 9, so index
    // 10 gives null, as does a category that does not exist.
    EXPECT_EQ(tzbPropertyIndex(hostApi, 'z', "_DIM"), 3);
    EXPECT_STREQ(tzbPropertyName(hostApi, 'Z', 9), "_ANGLE");
    EXPECT_EQ(tzbPropertyName(hostApi, 'Z', 10), nullptr);
    EXPECT_EQ(tzbPropertyName(hostApi, 'Q', 0), nullptr);

    resbuf_16* drawn = written("Z-STO-01", 0, {{"OZ", "S1"}});
    // A property key lands at its index (empty pairs below it); a tag that
    // matches an attribute only in letter case becomes an extra.
    resbuf_16* tail = drawn;
    while (tail->next)
        tail = tail->next;
    for (resbuf_16* n = drawn; n; n = n->next)
        if (n->code == 1001 && std::string(n->value.text) == "TZB_DATA") {
            resbuf_16* pairs = buildList(1000, "_DIM", 1000, "110", 1000, "oz", 1000, "jiné", -9);
            // Splicing behind the element code makes the new items the first pairs of the group.
            // The list then belongs to drawn and is freed with it.
            spliceList(n->next, pairs);
            break;
        }
    TzbElement e;
    ASSERT_EQ(e.readFromInsert(drawn, hostApi), elementOk);
    ASSERT_GE(e.parameters.size(), 4u);
    EXPECT_STREQ(e.parameterValue(3), "110");
    EXPECT_TRUE(e.parameters[0].empty());
    // Extras are looked up without regard to letter case, so OZ finds the pair stored as oz, while
    // the attribute OZ keeps its own value S1.
    EXPECT_STREQ(e.extraValue("OZ"), "jiné");
    EXPECT_EQ(e.findAttribute("OZ")->value.value_or(""), "S1");
    // CK's status has bit 0 set; the length attribute: the last of status 0 or 16 without an "L".
    EXPECT_EQ(e.lengthAttribute()->tag, "ZZ");
    // The element has two connection points, so 1 is the last valid index and 2 is refused.
    EXPECT_EQ(e.setInsertionConnection(2), elementBadIndex);
    EXPECT_EQ(e.setInsertionConnection(1), elementOk);
    freeResbufList(drawn);

    TzbElement wc;
    ASSERT_EQ(wc.createFromId("Z-WC-01", 0, hostApi), elementOk);
    EXPECT_EQ(wc.lengthAttribute()->tag, "L");
    EXPECT_EQ(wc.connectionPoints.size(), 1u);
    EXPECT_EQ(wc.scale, 1.0); // drawing units per metre x 0.001
    EXPECT_EQ(wc.properties.layer, "Z-zar_predmety");
    // The path #DN/110 splits into two entries: #DN fills only the key of the first, and 110 only
    // the value of the second. Key and value do not share one strPair.
    ASSERT_EQ(wc.connectionPoints[0].pathParts.size(), 2u);
    EXPECT_EQ(wc.connectionPoints[0].pathParts[0].first.value_or(""), "DN");
    EXPECT_EQ(wc.connectionPoints[0].pathParts[1].second.value_or(""), "110");
}

TEST_F(Elements, ZeroPointsDeclaredStillGiveOne) {
    db.items["Z-X"] = {20, "0", "1\nX\n", "", "0\n\n0\n0\nA\n"};
    TzbElement e;
    ASSERT_EQ(e.createFromId("Z-X", 0, hostApi), elementOk);
    EXPECT_EQ(e.connectionPoints.size(), 1u);
    // The text holds one set, so variant 1 has nothing to read and the call fails, though the same
    // element was made successfully just before.
    EXPECT_EQ(e.createFromId("Z-X", 1, hostApi), elementUnreadable); // no second set
}

// The points text of the element library: a count beyond the text reads as
// the points it holds, and a flag that is no byte value reads 0.
TEST_F(Elements, DamagedPointCountsAndFlags) {
    struct Case {
        const char* points;
        size_t count;
        unsigned char flagA, flagB;
    };
    // A flag is read from its leading whole number after any spaces, then checked against 0 to
    // 255: " 12 mm" gives 12 and 1e999 gives 1, while 300, -1, nan and 99999999999 give 0. The
    // count is only an upper limit: 5 with text for two points gives two.
    const std::vector<Case> cases = {
        {"1\nDN110\n7\n1\nA\n", 1, 7, 1},          {"5\nDN110\n1\n2\nA\nDN50\n0\n0\nB\n", 2, 1, 2},
        {"2147483647\nDN110\n1\n0\nA\n", 1, 1, 0}, {"1\nDN110\n300\n-1\nA\n", 1, 0, 0},
        {"1\nDN110\nnan\n1e999\nA\n", 1, 0, 1},    {"1\nDN110\n 12 mm\n99999999999\nA\n", 1, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        db.items["Z-X"] = {20, "0", "1\nX\n", "", c.points};
        TzbElement e;
        ASSERT_EQ(e.createFromId("Z-X", 0, hostApi), elementOk);
        // This check has to end the test on failure, because the lines below index the first
        // point.
        ASSERT_EQ(e.connectionPoints.size(), c.count);
        EXPECT_EQ(e.connectionPoints[0].flagA, c.flagA);
        EXPECT_EQ(e.connectionPoints[0].flagB, c.flagB);
    }
}

TEST_F(Elements, StandMarksAndFixturesByTheirMask) {
    resbuf_16* mark = written("Z-STO-01", 0, {});
    resbuf_16* wc = written("Z-WC-01", 0, {});
    // 197 is 128 + 64 + 4 + 1 and 129 is 128 + 1. An exact match therefore tells the two elements
    // apart, while a match by bits lets the mark pass as a fixture too.
    EXPECT_TRUE(isTzbElement(mark, 'Z', 197, true));
    EXPECT_FALSE(isTzbElement(mark, 'Z', 129, true));
    EXPECT_TRUE(isTzbElement(mark, 'Z', 129, false)); // 197 holds every bit of 129
    EXPECT_TRUE(isTzbElement(wc, 'z', 129, true));
    // The mask would match, but the category is the first letter of the code, Z here, and a
    // differing category rules the element out.
    EXPECT_FALSE(isTzbElement(wc, 'E', 129, false));
    freeResbufList(mark);
    freeResbufList(wc);
}

} // namespace
} // namespace drenix

namespace drenix {
namespace {

// A block maker that refuses one call: the phase and, for phase 1, which entity.
int refusedPhase = -1, refusedEntity = 0, entitiesSeen = 0;
// Takes the place of the host's block call, whose arguments depend on the phase: a name at the
// start, one entity list per call in phase 1, and a name at the end. Each branch must read just
// the types its phase passes, since va_arg cannot check them.
int refusingBlockMaker(int phase, ...) {
    va_list args;
    va_start(args, phase);
    int r = resultOk;
    if (phase == 0) {
        const char* name = va_arg(args, const char*);
        va_end(args);
        // The count starts again with each block, so refusedEntity is a zero-based place within
        // the block being made.
        entitiesSeen = 0;
        return phase == refusedPhase ? resultFailed : fake_host::blkMakeBin(0, name, 1, 0.0, 0.0, 0.0);
    }
    if (phase == 1) {
        const resbuf_16* list = va_arg(args, const resbuf_16*);
        r = refusedPhase == 1 && entitiesSeen == refusedEntity ? resultFailed
                                                               : fake_host::blkMakeBin(1, list);
        ++entitiesSeen;
    } else if (phase == 2) {
        char* name = va_arg(args, char*);
        // The end is passed on first and reported as failed afterwards, so the caller must go by
        // the result even though the host has closed the block.
        r = fake_host::blkMakeBin(2, name);
        if (refusedPhase == 2)
            r = resultFailed;
    }
    va_end(args);
    return r;
}

// A block the host did not take whole is no block: no INSERT of it is made,
// and the element can be written once the host takes it.
TEST_F(Elements, NoInsertOfABlockTheHostRefused) {
    // The element's drawing with a second and a third entity after the library's.
    auto regenerated = [&](TzbElement& e) {
        // A failed ASSERT leaves only this lambda, not the test around it.
        ASSERT_EQ(e.createFromId("Z-STO-01", 0, hostApi), elementOk);
        ASSERT_EQ(e.regenerate(hostApi, nullptr), elementOk);
        // The geometry list is shared by reference count, so the entities are added to a copy,
        // which shareList then takes over. Other holders of the old list do not change.
        resbuf_16* g = copyResbufList(e.geometry.get());
        const double p[3] = {0, 0, 0}, q[3] = {50, 50, 0};
        *listTail(&g) = buildList(0, "LINE", 8, "0", 10, p, 11, q, 0, "LINE", 8, "0", 10, q, 11, p, -9);
        e.geometry = shareList(g);
    };
    TzbElement probe;
    regenerated(probe);
    ASSERT_EQ(probe.writeInsert(hostApi), elementOk);
    ASSERT_EQ(fake_host::blocks.size(), 1u);
    // Proves that writeInsert builds the block from the current geometry and that it has three
    // entities, so the entity places 0 and 1 refused below do occur.
    ASSERT_EQ(fake_host::blocks[0].lists.size(), 3u);
    struct Case {
        const char* what;
        int phase, entity;
    } cases[] = {{"refused at its start", 0, 0},
                 {"its second entity refused", 1, 1},
                 {"its first entity refused", 1, 0},
                 {"refused at its end", 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_host::clearMade();
        TzbElement e;
        regenerated(e);
        // Set only after the element is regenerated. The values stay set after the loop but have
        // no effect once the slot holds the ordinary maker again.
        refusedPhase = c.phase, refusedEntity = c.entity;
        export2d::setSlot<export2d::slotAltBlkMakeBin>(fake_host::table.slots, refusingBlockMaker);
        EXPECT_EQ(e.buildBlock(hostApi, false, nullptr), elementUnreadable);
        // Without a block name an INSERT has nothing to refer to. A name kept after a failure
        // would let the next writeInsert place a block the drawing does not hold.
        EXPECT_EQ(e.blockName, std::nullopt);
        EXPECT_NE(e.writeInsert(hostApi), elementOk);
        EXPECT_TRUE(fake_host::made.empty()) << "an INSERT of no block";
        // The checks since the slot was changed are EXPECTs, which do not leave the test, so this
        // line is reached in every case and the ordinary maker is back for the next one.
        export2d::setSlot<export2d::slotAltBlkMakeBin>(fake_host::table.slots, fake_host::blkMakeBin);
        // The same element is written without being regenerated, so a refusal must leave its
        // geometry and extended data untouched.
        EXPECT_EQ(e.writeInsert(hostApi), elementOk);
        EXPECT_EQ(fake_host::made.size(), 1u);
    }
}

} // namespace
} // namespace drenix
