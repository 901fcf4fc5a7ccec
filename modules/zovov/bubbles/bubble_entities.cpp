/*
 * Turns a placed bubble into DXF group lists and passes them one at a time to the functions bound
 * in `host`. WriteBubble picks the route by type: 1 and 2 write the number block alone, 3 and 4
 * put a LEADER before it, 5 and 6 two LINE pieces. The routes share writeNumberBlock, whose
 * INSERT, ATTRIB, SEQEND order must hold. Lists gain their association data in withAssociation and
 * are consumed by hand(). The first failure ends a route with 0, leaving earlier entities in the
 * output.
 */
#include "modules/zovov/bubbles/bubble_entities.h"

#include "common/resbuf.h"
#include "modules/zovov/shared/arrowheads.h"
#include "modules/zovov/shared/association.h"
#include "modules/zovov/shared/zovov_app.h"

#include <cstring>

namespace zovov {

// 256 is the DXF colour number for ByLayer.
int bubbleInsertColour = 256;

namespace {

// Bubbles with a leader (types 3 and 4) register their data under a different application name
// than the rest, so a reader has to look under the name that fits the type.
const char* assocAppOf(const BubbleData& b) {
    return b.type == 3 || b.type == 4 ? assocApp : assocAppNoLeader;
}

// Appends the XDATA marker and the association data to a built list; the list
// is freed and null given back when a node cannot be built.
resbuf_16* withAssociation(resbuf_16* list, const BubbleData& b, bool marker = true) {
    // A null list passes straight through, so callers can wrap buildList without checking its
    // result first.
    if (!list)
        return nullptr;
    resbuf_16* tail = list;
    while (tail->next)
        tail = tail->next;
    // Group -3 opens the XDATA and may stand once per entity. The LEADER list already carries one
    // ahead of its DSTYLE block, hence the switch.
    if (marker) {
        resbuf_16* m = buildList(-3, "", LIST_END);
        if (!m) {
            freeResbufList(list);
            return nullptr;
        }
        tail->next = m;
        tail = m;
    }
    if (!AppendAssociationBlock(&tail, b.associationId, {}, {}, assocAppOf(b))) {
        freeResbufList(list);
        return nullptr;
    }
    return list;
}

// Hands a list to the host and frees it; true when the host took it.
bool hand(int (*make)(const resbuf_16*), resbuf_16* list) {
    // Ownership ends here: a non-null list is freed whether the host took it or not, so the caller
    // must not touch it again.
    if (!list)
        return false;
    int result = make ? make(list) : 0;
    freeResbufList(list);
    return result == resultOk;
}

// The diameter goes in unchanged as the scale on all three axes: diameter 10 gives 41, 42 and 43
// of 10. Group 66 = 1 announces that attributes follow, which is why a SEQEND must close the
// sequence. Rotation (50) is written for two-number blocks alone.
resbuf_16* insertList(const BubbleData& b) {
    resbuf_16* list = b.TwoNumbers()
                          ? buildList(0, "INSERT", 100, "AcDbEntity", 8, bubbleLayer, 62, bubbleInsertColour,
                                      100, "AcDbBlockReference", 66, 1, 2, b.BlockName(), 10, b.centre, 41,
                                      b.diameter, 42, b.diameter, 43, b.diameter, 50, b.angle, LIST_END)
                          : buildList(0, "INSERT", 100, "AcDbEntity", 8, bubbleLayer, 62, bubbleInsertColour,
                                      100, "AcDbBlockReference", 66, 1, 2, b.BlockName(), 10, b.centre, 41,
                                      b.diameter, 42, b.diameter, 43, b.diameter, LIST_END);
    return withAssociation(list, b);
}

// With 72 = 1 (centre) and 74 = 2 (middle) the text is aligned on point 11, so `at` is written
// there as well as in 10. Flag 70 = 0 keeps the attribute visible.
resbuf_16* numberList(const BubbleData& b, const char* tag, const char* text, const double at[3]) {
    return withAssociation(buildList(0, "ATTRIB", 100, "AcDbEntity", 8, b.textLayer, 62, b.attributeColour,
                                     100, "AcDbText", 10, at, 40, b.textHeight, 1, text, 41, b.widthFactor,
                                     11, at, 100, "AcDbAttribute", 2, tag, 50, b.angle, 70, 0, 72, 1, 74, 2,
                                     LIST_END),
                           b);
}

// Flag 70 = 1 makes the attribute invisible. It holds an empty text at the bubble's centre and
// carries no rotation.
resbuf_16* hiddenList(const BubbleData& b, const char* tag) {
    return withAssociation(buildList(0, "ATTRIB", 100, "AcDbEntity", 8, b.textLayer, 62, b.attributeColour,
                                     100, "AcDbText", 10, b.centre, 40, b.textHeight, 1, "", 41,
                                     b.widthFactor, 11, b.centre, 100, "AcDbAttribute", 2, tag, 70, 1, 72, 1,
                                     74, 2, LIST_END),
                           b);
}

resbuf_16* seqendList(const BubbleData& b) {
    return withAssociation(
        buildList(0, "SEQEND", 100, "AcDbEntity", 8, bubbleLayer, 62, bubbleInsertColour, LIST_END), b);
}

// Both pieces of a cut line carry the same group 5, the labelled object's handle. A host that
// needs unique handles has to replace it.
resbuf_16* linePiece(const BubbleData& b, const double from[3], const double to[3]) {
    return withAssociation(buildList(0, "LINE", 5, b.handle, 100, "AcDbEntity", 8, bubbleLayer, 100,
                                     "AcDbLine", 62, 256, 10, from, 11, to, LIST_END),
                           b);
}

// The output holds a definition of the number block (only the companion
// makes sure of it; the CAD-resident host inserts into the drawing itself).
bool haveNumberBlock(const BubbleData& b) {
    return !host.makeblockdef_txt || host.makeblockdef_txt(b.BlockName());
}

// The INSERT, its attributes and the SEQEND.
int writeNumberBlock(const BubbleData& b) {
    if (!hand(host.alt_entmake_txt, insertList(b)))
        return 0;
    // Two numbers have positions of their own; a single one sits on the centre.
    if (b.TwoNumbers()) {
        if (!hand(host.alt_entmake_txt, numberList(b, "NUM1", b.text1, b.number1)) ||
            !hand(host.alt_entmake_txt, numberList(b, "NUM2", b.text2, b.number2)))
            return 0;
    } else if (!hand(host.alt_entmake_txt, numberList(b, "NUM1", b.text1, b.centre))) {
        return 0;
    }
    for (const char* tag : {"a0", "a1", "a2", "a3", "a4"})
        if (!hand(host.alt_entmake_txt, hiddenList(b, tag)))
            return 0;
    return hand(host.alt_entmake_txt, seqendList(b)) ? 1 : 0;
}

// Overwrites attributeColour in the caller's own data, so it has to run before an ATTRIB list is
// built. The INSERT and SEQEND take bubbleInsertColour instead.
void takeCallerColour(BubbleData& b) {
    if (b.useCallerColour)
        b.attributeColour = static_cast<short>(b.callerColour);
}

int writeLeaderBubble(std::uint64_t owner, BubbleData& b, const char* dimStyle) {
    takeCallerColour(b);
    // The leader goes out before the block definition is asked for, so a failed definition still
    // leaves the LEADER behind.
    if (!WriteBubbleLeader(b, owner, dimStyle) || !haveNumberBlock(b))
        return 0;
    return writeNumberBlock(b);
}

int writePointBubble(BubbleData& b) {
    takeCallerColour(b);
    if (!haveNumberBlock(b))
        return 0;
    return writeNumberBlock(b);
}

int writeCutBubble(BubbleData& b) {
    takeCallerColour(b);
    // Asked before the lines are handed over, so a failed definition leaves no stray pieces.
    if (!haveNumberBlock(b))
        return 0;
    // The line stops at the rim on both sides: with ends at x 0 and 100 and rims at 45 and 55, the
    // pieces run 0 to 45 and 55 to 100.
    if (!hand(host.alt_entmake_txt, linePiece(b, b.secondStart, b.rim1)) ||
        !hand(host.alt_entmake_txt, linePiece(b, b.rim2, b.secondEnd)))
        return 0;
    return writeNumberBlock(b);
}

} // namespace

void BubbleAssociationId(const char* handle, char id[bubbleFieldHandle]) {
    if (theApp().companionMode)
        NewAssociationId(id);
    else
        CopyBounded(id, bubbleFieldHandle, handle);
}

bool WriteBubbleLeader(const BubbleData& b, std::uint64_t owner, const char* dimStyle) {
    // Stays empty for "_NONE" and for names starting with '.', which skip the lookup; the DSTYLE
    // then holds empty arrow handles.
    char arrowHandle[100] = {};
    short arrowFlag = 1;
    if (std::strcmp(b.arrowBlockName, "_NONE") == 0)
        arrowFlag = 0;
    else if (b.arrowBlockName[0] != '.' &&
             !GetArrowBlockHandle(theApp(), owner, b.arrowBlockName, arrowHandle))
        return false;
    if (b.shape < 1 || b.shape > 3)
        return false;
    const bool straight = b.shape == 3;
    const short flag3 = straight ? 1 : 0;
    // Group 76 must match the number of 10 groups that follow: 3 for start, bend and shoulder end,
    // 2 when a straight leader (shape 3) leaves out the bend.
    resbuf_16* head =
        buildList(0, "LEADER", 5, b.handle, 100, "AcDbEntity", 8, bubbleLayer, 100, "AcDbLeader", 3,
                  dimStyle ? dimStyle : "", 62, 256, 76, straight ? 2 : 3, 10, b.leaderStart, LIST_END);
    resbuf_16* bend = straight ? nullptr : buildList(10, b.bend, LIST_END);
    // The DSTYLE overrides come in pairs: a 1070 with the dimension variable's group code, then
    // its value. So 1070 41, 1040 2.5 sets the arrow size to 2.5.
    resbuf_16* rest = buildList(
        10, b.shoulderEnd, 77, 256, 71, arrowFlag, 72, 0, 75, 0, -3, "", 1001, "ACAD", 1000, "DSTYLE", 1002,
        "{", 1070, 40, 1040, 1.0, 1070, 41, 1040, b.arrowSize, 1070, 45, 1040, 0.0, 1070, 73, 1070, 0, 1070,
        74, 1070, 0, 1070, 172, 1070, flag3, 1070, 173, 1070, flag3, 1070, 174, 1070, flag3, 1070, 341, 1005,
        arrowHandle, 1070, 342, 1005, arrowHandle, 1070, 176, 1070, 0, 1002, "}", LIST_END);
    // A null bend is an error unless the leader is straight. The three lists are still separate
    // here, so each is freed by itself.
    if (!head || !rest || (!straight && !bend)) {
        freeResbufList(head);
        freeResbufList(bend);
        freeResbufList(rest);
        return false;
    }
    resbuf_16* tail = head;
    while (tail->next)
        tail = tail->next;
    if (bend) {
        tail->next = bend;
        tail = bend;
    }
    tail->next = rest;
    // No second -3 marker, since `rest` already opened the XDATA. The LEADER goes to the binary
    // maker, unlike the other entities.
    return hand(host.alt_entmake_bin, withAssociation(head, b, false));
}

int WriteBubble1(BubbleData& bubble) {
    return writePointBubble(bubble);
}

int WriteBubble2(BubbleData& bubble) {
    return writePointBubble(bubble);
}

int WriteBubble3(std::uint64_t owner, BubbleData& bubble, const char* dimStyle) {
    return writeLeaderBubble(owner, bubble, dimStyle);
}

int WriteBubble4(std::uint64_t owner, BubbleData& bubble, const char* dimStyle) {
    return writeLeaderBubble(owner, bubble, dimStyle);
}

int WriteBubble5(BubbleData& bubble) {
    return writeCutBubble(bubble);
}

int WriteBubble6(BubbleData& bubble) {
    return writeCutBubble(bubble);
}

int WriteBubble(std::uint64_t owner, BubbleData& bubble, const char* dimStyle) {
    switch (bubble.type) {
    case 1:
        return WriteBubble1(bubble);
    case 2:
        return WriteBubble2(bubble);
    case 3:
        return WriteBubble3(owner, bubble, dimStyle);
    case 4:
        return WriteBubble4(owner, bubble, dimStyle);
    case 5:
        return WriteBubble5(bubble);
    case 6:
        return WriteBubble6(bubble);
    default:
        return 0;
    }
}

} // namespace zovov
