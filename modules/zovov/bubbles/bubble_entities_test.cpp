/*
 * Checks the bubble writers against a fake host that records what it is handed. The fixture binds
 * takeTxt, takeBin, blockDef and blockNext; these copy each list into `made`, note the block names
 * asked for and count the block table walks. Tests build a bubble with fixed points, run a writer
 * and compare the recorded lists group by group. The recorder is global, so clearMade has to run
 * between cases, and refuseFrom and blockDefAnswer make the host fail at a chosen step.
 */
#include "modules/zovov/bubbles/bubble_entities.h"
#include "modules/zovov/shared/association.h"
#include "modules/zovov/shared/zovov_app.h"

#include "common/resbuf.h"
#include "platform/msgbox/msgbox.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zovov {
namespace {
namespace bubbleEntitiesTest {

// The host: keeps a copy of every list it is handed and which function took it.
struct Made {
    // "txt" or "bin", after the maker that received the list.
    std::string to;
    // An owned copy that clearMade frees. There is no destructor for it, since copies of a Made
    // share the pointer.
    resbuf_16* list;
    // The entity name is the text of the first node, whose group code is 0.
    std::string type() const { return list && list->value.text ? list->value.text : ""; }
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const resbuf_16* n = list; n; n = n->next)
            out.push_back(n->code);
        return out;
    }
    const char* text(int code) const {
        const resbuf_16* n = findGroup(list, code);
        return n && n->value.text ? n->value.text : nullptr;
    }
    // -99999 marks an absent group, so it cannot be taken for a real 0.
    int value(int code) const {
        const resbuf_16* n = findGroup(list, code);
        return n ? n->value.i32 : -99999;
    }
    // The value following a DSTYLE override code.
    const resbuf_16* dstyle(int variable) const {
        // Compares every 1070 node, whether it holds a variable's code or a value. That works
        // because the values written as 1070 are 0 or 1, while the codes asked for start at 40.
        for (const resbuf_16* n = list; n && n->next; n = n->next)
            if (n->code == 1070 && n->value.i32 == variable)
                return n->next;
        return nullptr;
    }
};
std::vector<Made> made;
std::vector<std::string> blockDefs;
int refuseFrom = -1; // the host refuses the list with this index and all after it
bool blockDefAnswer = true;
int blockWalks = 0;

// Frees the copies before dropping the records that point to them.
void clearMade() {
    for (Made& m : made)
        freeResbufList(m.list);
    made.clear();
    blockDefs.clear();
}
int take(const char* to, const resbuf_16* l) {
    // Taken before the push, so refuseFrom = 0 refuses the very first list. A refused list is
    // recorded too and counts in made.size().
    int index = static_cast<int>(made.size());
    // The writer frees its list as soon as the host returns, so a copy must be kept.
    made.push_back({to, copyResbufList(l)});
    return refuseFrom >= 0 && index >= refuseFrom ? resultError : resultOk;
}
int takeTxt(const resbuf_16* l) {
    return take("txt", l);
}
int takeBin(const resbuf_16* l) {
    return take("bin", l);
}
bool blockDef(const char* name) {
    blockDefs.emplace_back(name);
    return blockDefAnswer;
}
// The picked data's block definitions: one arrow block, "_DOTSMALL".
resbuf_16* blocks[1];
// A non-zero `restart` begins a walk and gives the single block; the next call ends the walk with
// null. The count shows whether a writer searched the block table at all.
resbuf_16* blockNext(int restart) {
    if (restart) {
        ++blockWalks;
        return blocks[0];
    }
    return nullptr;
}

// Sets the recorder, the bound host and the module's globals afresh before a test and restores
// them afterwards.
class BubbleWriters : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    void SetUp() override {
        ASSERT_TRUE(theApp().LoadResources(vxtest::buildDir() / "bin" / "Zovov.vxr"));
        clearMade();
        refuseFrom = -1;
        blockDefAnswer = true;
        blockWalks = 0;
        // Group 330 holds the handle that the leader test expects as "1F". The name is in mixed
        // case while the bubble asks for "_DOTSMALL", so the lookup has to ignore case.
        blocks[0] = buildList(0, "BLOCK", 330, "1F", 2, "_DotSmall", LIST_END);
        host = HostFunctions{};
        host.alt_entmake_txt = takeTxt;
        host.alt_entmake_bin = takeBin;
        host.makeblockdef_txt = blockDef;
        host.alt_blknext = blockNext;
        theApp().companionMode = true;
        // Differs from the attribute colour 1 and from ByLayer 256, so the source of a colour can
        // be told from its value.
        bubbleInsertColour = 3;
    }
    void TearDown() override {
        clearMade();
        freeResbufList(blocks[0]);
        host = HostFunctions{};
        theApp().companionMode = false;
        bubbleInsertColour = 256;
    }
    // A placed bubble of the type: D 10, H 2.5, θ 0.5, centre (50, 60, 0).
    static BubbleData bubble(int type) {
        BubbleData b;
        b.type = type;
        b.callerColour = 3;
        b.attributeColour = 1;
        b.diameter = 10;
        b.textHeight = 2.5;
        b.angle = 0.5;
        b.arrowSize = 2.5;
        b.shape = 1;
        std::strcpy(b.handle, "2C");
        // A fixed id in place of a generated one, so that it can be compared exactly.
        std::strcpy(b.associationId, "13/12/2026 1:2:3");
        std::strcpy(b.text1, "12");
        std::strcpy(b.text2, "3");
        std::strcpy(b.textLayer, "VXBUBLINY_ZOVOV");
        std::strcpy(b.arrowBlockName, "_NONE");
        // Row i of `pts` belongs to entry i of `to`, so the two must be changed together, along
        // with the count 11 in the loop. The rims at x 45 and 55 lie on the circle of diameter 10
        // around centre x 50.
        double pts[][3] = {{50, 60, 0}, {50, 62, 0}, {50, 58, 0},  {30, 40, 0}, {40, 60, 0}, {45, 60, 0},
                           {40, 60, 0}, {0, 60, 0},  {100, 60, 0}, {45, 60, 0}, {55, 60, 0}};
        double* to[] = {b.centre, b.number1,     b.number2,   b.leaderStart, b.leaderEnd, b.shoulderEnd,
                        b.bend,   b.secondStart, b.secondEnd, b.rim1,        b.rim2};
        for (int i = 0; i < 11; ++i)
            std::memcpy(to[i], pts[i], sizeof pts[i]);
        return b;
    }
    // One line per recorded list, such as "bin LEADER" or "txt ATTRIB NUM1"; the tag is added
    // because attributes would look alike without it.
    static std::vector<std::string> summary() {
        std::vector<std::string> out;
        for (const Made& m : made) {
            std::string s = m.to + " " + m.type();
            if (m.type() == "ATTRIB")
                s += std::string(" ") + m.text(2);
            out.push_back(s);
        }
        return out;
    }
};

TEST_F(BubbleWriters, EntitiesOfEachType) {
    // The common ending of all six types: five hidden attributes, then the SEQEND.
    const std::vector<std::string> hidden = {"txt ATTRIB a0", "txt ATTRIB a1", "txt ATTRIB a2",
                                             "txt ATTRIB a3", "txt ATTRIB a4", "txt SEQEND"};
    // `head` lists what comes before the common ending, `app` the application name that holds the
    // association data.
    struct Case {
        int type;
        std::vector<std::string> head;
        const char* block;
        const char* app;
    } cases[] = {
        {1, {"txt INSERT", "txt ATTRIB NUM1"}, "vxposition3", "VX_ASSOCDESC1"},
        {2, {"txt INSERT", "txt ATTRIB NUM1", "txt ATTRIB NUM2"}, "vxposition4", "VX_ASSOCDESC1"},
        {3, {"bin LEADER", "txt INSERT", "txt ATTRIB NUM1"}, "vxposition3", "VX_ASSOCDESC"},
        {4,
         {"bin LEADER", "txt INSERT", "txt ATTRIB NUM1", "txt ATTRIB NUM2"},
         "vxposition4",
         "VX_ASSOCDESC"},
        {5, {"txt LINE", "txt LINE", "txt INSERT", "txt ATTRIB NUM1"}, "vxposition3", "VX_ASSOCDESC1"},
        {6,
         {"txt LINE", "txt LINE", "txt INSERT", "txt ATTRIB NUM1", "txt ATTRIB NUM2"},
         "vxposition4",
         "VX_ASSOCDESC1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        clearMade();
        BubbleData b = bubble(c.type);
        ASSERT_EQ(WriteBubble(0, b, "ISO-25"), 1);
        std::vector<std::string> want = c.head;
        want.insert(want.end(), hidden.begin(), hidden.end());
        EXPECT_EQ(summary(), want);
        // The definition is asked for exactly once per bubble, with one or two numbers alike.
        EXPECT_EQ(blockDefs, std::vector<std::string>{c.block});
        for (const Made& m : made) {
            SCOPED_TRACE(m.type());
            // The data must be found on all parts of the bubble, from the LEADER or LINE to the
            // SEQEND, or a tool could not collect them by id.
            AssociationData d = ReadAssociation(m.list, c.app);
            EXPECT_TRUE(d.found);
            EXPECT_EQ(d.id, "13/12/2026 1:2:3");
            EXPECT_TRUE(d.values.empty());
            // The other application's block is not there.
            EXPECT_FALSE(
                ReadAssociation(m.list, std::strcmp(c.app, assocApp) ? assocApp : assocAppNoLeader).found);
        }
        // Counts back from the end of `head`: past one number attribute to the INSERT, or past
        // two. Type 6 gives 5 - 3 = 2, type 3 gives 3 - 2 = 1.
        const Made& insert = made[c.head.size() - (c.type == 2 || c.type == 4 || c.type == 6 ? 3 : 2)];
        ASSERT_EQ(insert.type(), "INSERT");
        EXPECT_STREQ(insert.text(2), c.block);
    }
}

TEST_F(BubbleWriters, GroupsOfEachEntity) {
    // The XDATA marker, the application name, then the id between an opening and a closing brace.
    const std::vector<int> assoc = {-3, 1001, 1002, 1000, 1002};
    auto with = [&](std::vector<int> v) {
        v.insert(v.end(), assoc.begin(), assoc.end());
        return v;
    };
    BubbleData b = bubble(6);
    ASSERT_EQ(WriteBubble6(b), 1);
    // 2 LINEs, the INSERT, 2 numbers, 5 hidden attributes and the SEQEND.
    ASSERT_EQ(made.size(), 11u);
    // The cut line's two pieces, from S2 to R1 and from R2 to E2.
    for (int i : {0, 1}) {
        // Compares the whole sequence, so a group that is moved, added or lost fails here.
        // Subclass markers (100) must stay ahead of the groups they introduce.
        EXPECT_EQ(made[i].codes(), with({0, 5, 100, 8, 100, 62, 10, 11}));
        EXPECT_STREQ(made[i].text(5), "2C");
        EXPECT_STREQ(made[i].text(8), "VXBUBLINY");
        EXPECT_EQ(made[i].value(62), 256);
    }
    // The pieces run from 0 to 45 and from 55 to 100; the gap of 10 is the bubble's diameter.
    EXPECT_EQ(findGroup(made[0].list, 10)->value.point[0], 0);
    EXPECT_EQ(findGroup(made[0].list, 11)->value.point[0], 45);
    EXPECT_EQ(findGroup(made[1].list, 10)->value.point[0], 55);
    EXPECT_EQ(findGroup(made[1].list, 11)->value.point[0], 100);
    // The INSERT of a two-number block is turned by θ.
    const Made& insert = made[2];
    EXPECT_EQ(insert.codes(), with({0, 100, 8, 62, 100, 66, 2, 10, 41, 42, 43, 50}));
    EXPECT_STREQ(insert.text(8), "VXBUBLINY");
    EXPECT_EQ(insert.value(66), 1);
    for (int code : {41, 42, 43})
        EXPECT_EQ(findGroup(insert.list, code)->value.real, 10);
    EXPECT_EQ(findGroup(insert.list, 50)->value.real, 0.5);
    // Number attributes: text at C and T, centred in the middle.
    struct Number {
        int index;
        const char* tag;
        const char* text;
        double y;
    } numbers[] = {{3, "NUM1", "12", 62}, {4, "NUM2", "3", 58}};
    // NUM1 sits at y 62 and NUM2 at y 58, either side of the centre at 60. Groups 10 and 11 must
    // agree, as the centred alignment uses the second point.
    for (const Number& n : numbers) {
        const Made& a = made[n.index];
        SCOPED_TRACE(n.tag);
        EXPECT_EQ(a.codes(), with({0, 100, 8, 62, 100, 10, 40, 1, 41, 11, 100, 2, 50, 70, 72, 74}));
        EXPECT_STREQ(a.text(2), n.tag);
        EXPECT_STREQ(a.text(1), n.text);
        EXPECT_STREQ(a.text(8), "VXBUBLINY_ZOVOV");
        EXPECT_EQ(findGroup(a.list, 10)->value.point[1], n.y);
        EXPECT_EQ(findGroup(a.list, 11)->value.point[1], n.y);
        EXPECT_EQ(findGroup(a.list, 40)->value.real, 2.5);
        EXPECT_EQ(findGroup(a.list, 41)->value.real, 1.0);
        EXPECT_EQ(findGroup(a.list, 50)->value.real, 0.5);
        EXPECT_EQ(a.value(70), 0);
        EXPECT_EQ(a.value(72), 1);
        EXPECT_EQ(a.value(74), 2);
    }
    // Hidden attributes: empty, at the centre, not turned.
    for (int i = 5; i < 10; ++i) {
        const Made& a = made[i];
        EXPECT_EQ(a.codes(), with({0, 100, 8, 62, 100, 10, 40, 1, 41, 11, 100, 2, 70, 72, 74}));
        EXPECT_STREQ(a.text(1), "");
        EXPECT_EQ(a.value(70), 1);
        EXPECT_EQ(findGroup(a.list, 10)->value.point[1], 60);
        EXPECT_EQ(findGroup(a.list, 11)->value.point[1], 60);
    }
    EXPECT_EQ(made[10].codes(), with({0, 100, 8, 62}));
    EXPECT_STREQ(made[10].text(8), "VXBUBLINY");

    // A one-number bubble: no rotation on the INSERT, NUM1 at the centre still turned.
    clearMade();
    // With one number the INSERT has no group 50, while its attribute keeps the angle and moves to
    // the centre, y 60.
    b = bubble(1);
    ASSERT_EQ(WriteBubble1(b), 1);
    EXPECT_EQ(made[0].codes(), with({0, 100, 8, 62, 100, 66, 2, 10, 41, 42, 43}));
    EXPECT_EQ(findGroup(made[1].list, 10)->value.point[1], 60);
    EXPECT_EQ(findGroup(made[1].list, 50)->value.real, 0.5);
}

TEST_F(BubbleWriters, LeaderForEachShapeAndArrow) {
    // The three cases pair the leader shapes with the three ways of choosing an arrow: none, the
    // built-in one, and a block looked up by name.
    struct Case {
        const char* name;
        int shape;
        const char* arrow;
        std::vector<double> vertexX; // the x of each vertex, in order
        int arrowFlag;
        const char* handle;
        int straight; // DIMTOFL, DIMSAH and DIMTIX
    } cases[] = {
        {"shape 1, no arrow", 1, "_NONE", {30, 40, 45}, 0, "", 0},
        {"shape 2, the CAD's own arrow", 2, ".", {30, 40, 45}, 1, "", 0},
        {"shape 3, an arrow block of the drawing", 3, "_DOTSMALL", {30, 45}, 1, "1F", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearMade();
        // clearMade leaves this counter alone, so it is reset here for the check on lookups.
        blockWalks = 0;
        BubbleData b = bubble(3);
        b.shape = c.shape;
        std::strcpy(b.arrowBlockName, c.arrow);
        ASSERT_TRUE(WriteBubbleLeader(b, 0, "VX-KOTY"));
        ASSERT_EQ(made.size(), 1u);
        const Made& l = made[0];
        std::vector<int> head = {0, 5, 100, 8, 100, 3, 62, 76};
        std::vector<int> codes = l.codes();
        // Guards the iterator arithmetic below, which would run past the end of a shorter list.
        ASSERT_GT(codes.size(), head.size() + c.vertexX.size());
        EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + head.size()), head);
        std::vector<double> xs;
        // Vertices share group 10, so they are gathered by walking the list; findGroup gives a
        // single node.
        for (const resbuf_16* n = l.list; n; n = n->next)
            if (n->code == 10)
                xs.push_back(n->value.point[0]);
        EXPECT_EQ(xs, c.vertexX);
        // The stated vertex count must equal the number of vertices written, 2 for the straight
        // shape and 3 for the others.
        EXPECT_EQ(l.value(76), static_cast<int>(c.vertexX.size()));
        EXPECT_STREQ(l.text(3), "VX-KOTY");
        EXPECT_STREQ(l.text(5), "2C");
        EXPECT_STREQ(l.text(8), "VXBUBLINY");
        EXPECT_EQ(l.value(62), 256);
        EXPECT_EQ(l.value(77), 256);
        EXPECT_EQ(l.value(71), c.arrowFlag);
        EXPECT_EQ(l.value(72), 0);
        EXPECT_EQ(l.value(75), 0);
        EXPECT_EQ(blockWalks, c.handle[0] ? 1 : 0); // only a named block is looked up
        EXPECT_EQ(l.dstyle(40)->value.real, 1.0);
        EXPECT_EQ(l.dstyle(41)->value.real, 2.5);
        EXPECT_EQ(l.dstyle(45)->value.real, 0.0);
        // 176 is the last override written; like 73 and 74 it stays 0 for all shapes.
        for (int v : {73, 74, 176})
            EXPECT_EQ(l.dstyle(v)->value.i32, 0) << v;
        for (int v : {172, 173, 174})
            EXPECT_EQ(l.dstyle(v)->value.i32, c.straight) << v;
        // Code 1005 marks the value as a handle. It is empty unless a named block was looked up.
        for (int v : {341, 342}) {
            EXPECT_EQ(l.dstyle(v)->code, 1005);
            EXPECT_STREQ(l.dstyle(v)->value.text, c.handle);
        }
        // The DSTYLE block, then the association data.
        std::vector<int> tail(codes.end() - 7, codes.end());
        EXPECT_EQ(tail, (std::vector<int>{1070, 1070, 1002, 1001, 1002, 1000, 1002}));
        AssociationData d = ReadAssociation(l.list, "VX_ASSOCDESC");
        EXPECT_EQ(d.id, "13/12/2026 1:2:3");
        EXPECT_TRUE(d.values.empty());
    }
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

TEST_F(BubbleWriters, NothingOfALeaderBubbleWithoutItsArrowBlockOrShape) {
    BubbleData b = bubble(4);
    // The fake block table has no such block, so the lookup fails. The writer stops before the
    // number block: nothing is handed over, no definition is asked for, and one message names the
    // block.
    std::strcpy(b.arrowBlockName, "_OPEN");
    EXPECT_EQ(WriteBubble4(0, b, "ISO-25"), 0);
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(blockDefs.empty());
    auto shown = plat::readMessageBoxRecords();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("_OPEN"), std::string::npos);

    b = bubble(3);
    // The arrow is "_NONE" here, so the lookup is skipped and the shape alone stops the writer.
    b.shape = 4;
    EXPECT_EQ(WriteBubble3(0, b, "ISO-25"), 0);
    EXPECT_TRUE(made.empty());
}

TEST_F(BubbleWriters, ColourOfTheAttributes) {
    // `chosen` is the bubble's own colour. With `useCaller` set it gives way to callerColour, so a
    // chosen 0 ends up as 3.
    struct Case {
        const char* name;
        bool useCaller;
        short chosen;
        int attributes;
    } cases[] = {{"Nastavená", true, 0, 3}, {"Červená", false, 1, 1}, {"DleHlad", false, 256, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int type = 1; type <= 6; ++type) {
            SCOPED_TRACE(type);
            clearMade();
            BubbleData b = bubble(type);
            b.useCallerColour = c.useCaller;
            b.attributeColour = c.chosen;
            ASSERT_EQ(WriteBubble(0, b, ""), 1);
            // Of the entities, just the attributes follow the choice: INSERT and SEQEND keep the
            // module colour 3, LINE and LEADER stay ByLayer (256).
            for (const Made& m : made) {
                if (m.type() == "ATTRIB")
                    EXPECT_EQ(m.value(62), c.attributes);
                else if (m.type() == "INSERT" || m.type() == "SEQEND")
                    EXPECT_EQ(m.value(62), 3);
                else
                    EXPECT_EQ(m.value(62), 256) << m.type();
            }
        }
    }
}

TEST_F(BubbleWriters, AWriterStopsAtTheFirstRefusal) {
    // `handed` includes the refused list itself. For type 2 the INSERT, two numbers and five
    // hidden attributes take indexes 0 to 7, so refusing index 8 hits the SEQEND after 9 lists.
    struct Case {
        const char* name;
        int type;
        int refuse;    // index of the first refused list
        bool blockDef; // the host's answer to the block definition
        size_t handed; // lists handed over
        size_t defs;   // block definitions asked for
    } cases[] = {
        {"the INSERT refused", 1, 0, true, 1, 1},
        {"the SEQEND refused", 2, 8, true, 9, 1},
        {"the LEADER refused", 4, 0, true, 1, 0},
        {"the second line refused", 6, 1, true, 2, 1},
        {"no block definition: the leader stays", 3, -1, false, 1, 1},
        {"no block definition: no line", 5, -1, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearMade();
        refuseFrom = c.refuse;
        blockDefAnswer = c.blockDef;
        BubbleData b = bubble(c.type);
        // The result is 0 wherever the failure falls, even when earlier lists were accepted.
        EXPECT_EQ(WriteBubble(0, b, ""), 0);
        EXPECT_EQ(made.size(), c.handed);
        EXPECT_EQ(blockDefs.size(), c.defs);
    }
    // The CAD-resident host has no block maker: the lists go straight out.
    clearMade();
    refuseFrom = -1;
    // A null block maker counts as a definition that is present, so the bubble is written in full.
    host.makeblockdef_txt = nullptr;
    BubbleData b = bubble(1);
    EXPECT_EQ(WriteBubble(0, b, ""), 1);
    // INSERT, one number, five hidden attributes and the SEQEND.
    EXPECT_EQ(made.size(), 8u);
    // Types on either side of 1 to 6 fall to the default branch and give 0.
    EXPECT_EQ(WriteBubble(0, b = bubble(7), ""), 0);
    EXPECT_EQ(WriteBubble(0, b = bubble(0), ""), 0);
}

TEST_F(BubbleWriters, AssociationIds) {
    // Inside the companion: every bubble gets an id of its own, also within one second.
    char first[bubbleFieldHandle], second[bubbleFieldHandle], third[bubbleFieldHandle];
    // Same handle twice, yet the ids must differ: in companion mode the handle plays no part in
    // the id.
    BubbleAssociationId("2C", first);
    BubbleAssociationId("2C", second);
    // Drawn from the same generator as the bubble ids, so it must not repeat one of them either.
    NewAssociationId(third); // a description drawn meanwhile
    EXPECT_STRNE(first, second);
    EXPECT_STRNE(first, third);
    EXPECT_STRNE(second, third);
    // The slash tells a generated id from a plain handle text.
    EXPECT_NE(std::string(first).find('/'), std::string::npos);
    // In the CAD-resident host: the labelled object's handle, cut to its field.
    theApp().companionMode = false;
    BubbleAssociationId("2C", first);
    EXPECT_STREQ(first, "2C");
    // 150 characters are cut to 99, which leaves room for the terminating null.
    std::string longHandle(150, 'F');
    BubbleAssociationId(longHandle.c_str(), first);
    EXPECT_EQ(std::string(first), longHandle.substr(0, 99));
}

} // namespace bubbleEntitiesTest
} // namespace

} // namespace zovov
