/*
 * Reads a LEADER or LINE group-code list into a CZovovLeader record, and builds new lists from
 * such a record and the description's text for the host. The writers share one path: the entity's
 * own groups come first, the association block is appended, and HandList passes the list on and
 * frees it. A piece that cannot be built ends the writer with false before the host is called. The
 * single-leader MTEXT, LEADER and underline carry the same association id, taken from the text.
 * The readers fill in only what a list holds, so Init has to run on a record first.
 */
#include "modules/zovov/descriptions/leader.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/zovov/descriptions/text_rows.h"
#include "modules/zovov/descriptions/zovov_text.h"
#include "modules/zovov/shared/arrowheads.h"
#include "modules/zovov/shared/association.h"
#include "modules/zovov/shared/zovov_app.h"

#include <cstring>

namespace zovov {

// ReadLeader sets this only on a group 77, and Init leaves it alone, so the value outlives the
// record it was read with.
std::int32_t leaderByBlockColour = 0;

namespace {

bool isText(const resbuf_16* n, const char* text) {
    return n->value.text && std::strcmp(n->value.text, text) == 0;
}

} // namespace

// The memset holds only while the struct has nothing but plain numbers, arrays and pointers; a
// member with a constructor, such as a std::string, would be corrupted. The two values set
// afterwards stand when a list has no group 62 or 71.
CZovovLeader& CZovovLeader::Init() {
    std::memset(this, 0, sizeof *this);
    colour = 256;
    arrowFlag = 1;
    return *this;
}

void CZovovLeader::ReadLeader(const resbuf_16* list) {
    sourceList = list;
    const char* app = "";
    int reals = 0; // the vertices and the "ACAD" reals share one count
    int texts = 0;
    for (const resbuf_16* n = list; n; n = n->next) {
        bool acad = std::strcmp(app, "ACAD") == 0;
        switch (n->code) {
        case 8:
            CopyField(layer, sizeof layer, n->value.text);
            break;
        case 5:
            CopyField(handle, sizeof handle, n->value.text);
            break;
        case 3:
            CopyField(dimensionStyle, sizeof dimensionStyle, n->value.text);
            break;
        case 10:
            // Further vertices raise the count but are not stored.
            ++reals;
            if (reals == 1)
                std::memcpy(firstVertex, n->value.point, sizeof firstVertex);
            else if (reals == 2)
                std::memcpy(secondVertex, n->value.point, sizeof secondVertex);
            break;
        case 62:
            colour = static_cast<short>(n->value.i32);
            break;
        case 71:
            arrowFlag = static_cast<short>(n->value.i32);
            break;
        case 72:
            pathType = static_cast<short>(n->value.i32);
            break;
        case 75:
            hookLineFlag = static_cast<short>(n->value.i32);
            break;
        case 77:
            leaderByBlockColour = static_cast<short>(n->value.i32);
            break;
        case 1001:
            app = n->value.text ? n->value.text : "";
            // Each application's block counts from zero; without the reset, the two vertices would
            // already have used up the count and the arrow size would never match.
            reals = texts = 0;
            break;
        case 1040:
            // The second real is the arrow size, as BuildLeaderList writes it: of 1.0, arrowSize
            // and 0.0, the middle one is taken. Reals of other applications are not counted.
            if (acad && ++reals == 2)
                arrowSize = n->value.real;
            break;
        case 1000:
            // The second string replaces the style from group 3. A block with "DSTYLE" as its one
            // string leaves group 3's value standing.
            if (acad && ++texts == 2)
                CopyField(dimensionStyle, sizeof dimensionStyle, n->value.text);
            break;
        case 1005:
            // The first handle that is not empty wins, so a repeated one is passed over. A handle
            // left from an earlier read would block the new one too.
            if (acad && arrowBlockHandle[0] == 0)
                CopyField(arrowBlockHandle, sizeof arrowBlockHandle, n->value.text);
            break;
        default:
            break;
        }
    }
}

void CZovovLeader::ReadLine(const resbuf_16* list) {
    for (const resbuf_16* n = list; n; n = n->next) {
        switch (n->code) {
        case 0:
            // The type group leads an entity list, so another type returns before a field is
            // changed.
            if (!isText(n, "LINE"))
                return;
            break;
        case 5:
            CopyField(handle, sizeof handle, n->value.text);
            break;
        case 8:
            CopyField(layer, sizeof layer, n->value.text);
            break;
        case 10:
            std::memcpy(firstVertex, n->value.point, sizeof firstVertex);
            break;
        case 11:
            std::memcpy(secondVertex, n->value.point, sizeof secondVertex);
            break;
        case 62:
            colour = static_cast<short>(n->value.i32);
            break;
        default:
            break;
        }
    }
}

// The text keeps its own colour here, while the leader and the underline take out.colour.
bool WriteMText(const SingleLeaderOutput& out) {
    return WriteDescriptionMText(*out.text, out.leader->layer, {singleLeaderMarker});
}

bool WriteLeader(const SingleLeaderOutput& out, std::uint64_t owner, const char* arrowBlockName,
                 const char* dimensionStyle) {
    char arrowHandle[100] = {};
    short arrowFlag = 1;
    // Settled before any list exists, so this early return has nothing to free. The handle stays
    // empty for "_NONE" and for names starting with '.'.
    if (!ArrowOfBlock(owner, arrowBlockName, arrowFlag, arrowHandle))
        return false;
    const short colour = static_cast<short>(out.colour);
    resbuf_16* list = WithAssociation(
        BuildLeaderList(*out.leader, {dimensionStyle, colour, arrowFlag, 0, 0, out.arrowSize, arrowHandle}),
        out.text->associationId, {roleLeader, 1, singleLeaderMarker});
    return list && HandList(host.alt_entmake_bin, list);
}

bool WriteUnderline(const SingleLeaderOutput& out) {
    // Shapes 1 to 4 underline the first row, any other value the last: shape 4 takes firstRow,
    // shape 5 lastRow.
    const TextRow* row = out.shape >= 1 && out.shape <= 4 ? out.rows->firstRow : out.rows->lastRow;
    if (!row)
        return false;
    resbuf_16* list = WithAssociation(BuildLineList(out.leader->layer, static_cast<short>(out.colour),
                                                    row->underlineStart, row->underlineEnd),
                                      out.text->associationId, {roleRowLine, 1, singleLeaderMarker});
    if (!list)
        return false;
    auto getHostKind = export2d::slot<74>(vxmodule::hostTable());
    // Without slot 74, or with an answer other than 3, the line goes to the text output.
    bool toBinary = getHostKind && getHostKind() == 3;
    return HandList(toBinary ? host.alt_entmake_bin : host.alt_entmake_txt, list);
}

resbuf_16* ListTail(resbuf_16* list) {
    while (list->next)
        list = list->next;
    return list;
}

// On false the tail has not moved and the list before it still belongs to the caller, who must
// free it.
bool LinkList(resbuf_16** tail, resbuf_16* node) {
    if (!node)
        return false;
    (*tail)->next = node;
    *tail = ListTail(node);
    return true;
}

bool HandList(int (*make)(const resbuf_16*), resbuf_16* list) {
    // A missing output function counts as a refusal; the list is freed all the same, so callers
    // must not touch it afterwards.
    int result = make ? make(list) : 0;
    freeResbufList(list);
    return result == resultOk;
}

resbuf_16* WithAssociation(resbuf_16* list, const char* id, std::initializer_list<short> values,
                           std::initializer_list<double> reals) {
    if (!list)
        return nullptr;
    resbuf_16* tail = ListTail(list);
    if (!AppendAssociationBlock(&tail, id, values, reals)) {
        freeResbufList(list);
        return nullptr;
    }
    return list;
}

bool WriteDescriptionMText(const CZovovText& t, const char* layer, std::initializer_list<short> association) {
    resbuf_16* list = buildList(0, "MTEXT", 5, t.handle, 100, "AcDbEntity", 8, layer, 62, t.colour, 100,
                                "AcDbMText", 10, t.insertion, LIST_END);
    if (!list)
        return false;
    resbuf_16* tail = ListTail(list);
    // Once a step fails, the later ones are skipped and ok stays false. Everything linked so far
    // hangs from list, so one free at the end covers it.
    bool ok = true;
    if (t.hasDirection)
        ok = LinkList(&tail, buildList(11, t.direction, LIST_END));
    ok = ok && LinkList(&tail, buildList(40, t.height, 41, t.width, 71, t.attachment, 72, t.drawingDirection,
                                         LIST_END));
    // A paragraph list that could not be built would write the text cut short.
    if (ok && t.Lines())
        ok = t.Lines()->AppendGroups(&tail);
    // Group -3 opens the extended data, so ordinary groups must be linked before it and the
    // association block after it.
    ok = ok && LinkList(&tail, buildList(7, t.hasStyle ? t.style : "STANDARD", -3, "", LIST_END));
    ok = ok && AppendAssociationBlock(&tail, t.associationId, association);
    if (!ok) {
        freeResbufList(list);
        return false;
    }
    return HandList(host.alt_entmake_bin, list);
}

// Group 76 states two vertices and must match the number of group 10 entries. The colour goes out
// twice, as 62 and 77, which ReadLeader takes into colour and leaderByBlockColour. Inside the
// "ACAD" block each 1070 key is followed by its value, so a pair has to be added or removed whole,
// and arrowSize must remain the second 1040.
resbuf_16* BuildLeaderList(const CZovovLeader& l, const LeaderListValues& v) {
    return buildList(0, "LEADER", 5, l.handle, 100, "AcDbEntity", 8, l.layer, 100, "AcDbLeader", 3,
                     v.dimensionStyle ? v.dimensionStyle : "", 62, v.colour, 76, 2, 10, l.firstVertex, 10,
                     l.secondVertex, 77, v.colour, 71, v.arrowFlag, 72, v.pathType, 75, v.hookLineFlag, -3,
                     "", 1001, "ACAD", 1000, "DSTYLE", 1002, "{", 1070, 40, 1040, 1.0, 1070, 41, 1040,
                     v.arrowSize, 1070, 45, 1040, 0.0, 1070, 73, 1070, 0, 1070, 74, 1070, 0, 1070, 172, 1070,
                     0, 1070, 173, 1070, 0, 1070, 174, 1070, 0, 1070, 341, 1005, v.arrowHandle, 1070, 342,
                     1005, v.arrowHandle, 1070, 176, 1070, 0, 1002, "}", LIST_END);
}

// The handle buffer is written only through the block lookup, so the caller passes it in cleared.
// An empty name also goes to the lookup.
bool ArrowOfBlock(std::uint64_t owner, const char* arrowBlockName, short& arrowFlag,
                  char (&arrowHandle)[100]) {
    arrowFlag = 1;
    if (std::strcmp(arrowBlockName, "_NONE") == 0)
        arrowFlag = 0;
    else if (arrowBlockName[0] != '.' && !GetArrowBlockHandle(theApp(), owner, arrowBlockName, arrowHandle))
        return false;
    return true;
}

resbuf_16* BuildLineList(const char* layer, short colour, const double* start, const double* end) {
    return buildList(0, "LINE", 100, "AcDbEntity", 8, layer, 62, colour, 100, "AcDbLine", 10, start, 11, end,
                     -3, "", LIST_END);
}

} // namespace zovov
