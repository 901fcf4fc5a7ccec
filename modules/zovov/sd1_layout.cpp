/*
 * Computes the geometry of a leader with its text and gives the result to the host as MTEXT,
 * LEADER and LINE entities. Layout reads the leader's two vertices, the spacings and the text
 * rows, and sets the main line, the row lines and the text's insertion point. The writers take
 * these values from the same members, so Layout has to run before them. For each entity they build
 * a resbuf list, append a block with the shared association id and pass the list to the host.
 */
#include "modules/zovov/sd1_layout.h"

#include "dxf/export2d.h"
#include "dxf/resbuf.h"
#include "modules/zovov/arrowheads.h"
#include "modules/zovov/association.h"
#include "modules/zovov/zovov_app.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zovov {

// The nothrow allocation leaves textRows null when memory runs out, so Layout, WriteLines and the
// destructor test it before use.
CSd1Data::CSd1Data() : textRows(new (std::nothrow) CTextRowList) {
    leader.Init();
    text.Init();
}

CSd1Data::~CSd1Data() {
    if (textRows)
        textRows->Clear();
    text.Release();
}

void CSd1Data::SetInitialLayer(const char* layer) {
    initialLayer[0] = 0;
    if (!layer)
        return;
    size_t n = std::min(std::strlen(layer), initialLayerMaxChars);
    std::memcpy(initialLayer, layer, n);
    initialLayer[n] = 0;
}

namespace {

enum Column { left, centre, right };

// The row that the main line starts or ends at gives its start (shapes 1, 3)
// or its end (2, 4).
const double* lineEndOf(const TextRow* row, int shape) {
    return shape == 1 || shape == 3 ? row->underlineStart : row->underlineEnd;
}

void setXY(double* point, const double* from) {
    point[0] = from[0];
    point[1] = from[1];
}

} // namespace

// An attachment outside 1-9 changes nothing. Missing rows or a shape outside 1-4 end the work with
// only the main line's z values cleared.
void CSd1Data::Layout() {
    const int attachment = text.attachment;
    if (attachment < 1 || attachment > 9)
        return;
    double* P3 = leader.mainLineStart;
    double* P4 = leader.mainLineEnd;
    P3[2] = P4[2] = 0.0;
    CTextRowList* rows = textRows.get();
    if (!rows || !rows->firstRow)
        return;
    const int shape = leaderShape;
    if (shape < 1 || shape > 4)
        return;
    const double W = text.width;
    // A text without width cannot set the line length, so the flag is cleared before L is read;
    // WriteLeader then stores the cleared value.
    if (W == 0.0)
        lengthByText = 0;
    // The steps below treat rows as horizontal, so turned text is first brought into its own axes
    // and turned back after the shifts.
    if (text.hasDirection)
        rows->TransformPositions(text.toLocal);

    const double* P1 = leader.firstVertex;
    const double* P2 = leader.secondVertex;
    const double toDrawing = units == 1 ? scale / 1000.0 : scale;
    const double D1 = firstSpacing * toDrawing;
    const double D2 = secondSpacing * toDrawing;
    const bool L = lengthByText != 0;
    // Attachments count in threes: 6 gives column 2 (right) and t = 2 (middle).
    const Column column = static_cast<Column>((attachment - 1) % 3);
    int t = (attachment - 1) / 3 + 1;
    const bool beside = shape == 1 || shape == 2;
    // True when P2 lies from P1 towards the side where the text goes: right for shapes 1 and 3,
    // left for 2 and 4.
    const bool away = shape == 1 || shape == 3 ? P2[0] >= P1[0] : P2[0] < P1[0];
    const double columnShare = column == left ? 0.0 : column == centre ? W * 0.5 : W;

    // Row lines along x.
    switch (shape) {
    case 1:
        // With D1 = 1 and D2 = 5 the line is 4 long while the text moves by 5, which leaves a gap
        // of 1.
        if (column == left)
            rows->SetUnderlineX(P2[0], P2[0] + D2 - D1);
        else
            rows->SetUnderlineXFromRow(P2[0], 0.0, columnShare, D2 - D1);
        break;
    case 2:
        rows->SetUnderlineX(P2[0] - (D2 - D1), P2[0]);
        break;
    case 3:
        rows->SetUnderlineX(P2[0], P2[0] + (L ? W + D1 : D2));
        break;
    default:
        rows->SetUnderlineX(P2[0] - (L ? W + D1 : D2), P2[0]);
        break;
    }
    // Row lines along y: through the rows' middles or under the rows.
    if (beside)
        rows->CentreRows();
    else
        rows->PlaceUnderlines();

    // Vertical shift.
    double dy = 0.0;
    // Here t keeps the value from the attachment. Only shapes 3 and 4 shift, bringing the
    // underline chosen by t onto P2; for the middle row dy stays 0.
    if (away) {
        if (!beside) {
            if (t == 1)
                dy = P2[1] - rows->ParagraphEndUnderlineY();
            else if (t == 3)
                dy = P2[1] - rows->LastUnderlineY();
        }
    } else if (P2[1] >= P1[1]) {
        if (beside) {
            dy = std::max(0.0, P2[1] - rows->LastRowY());
        } else {
            dy = P2[1] - rows->LastUnderlineY();
            // A left-aligned text of shape 4, or of shape 3 turned, is also lowered onto P2.
            bool floored = column != left || (shape == 3 && !text.hasDirection);
            if (floored)
                dy = std::max(0.0, dy);
        }
        // From here on t no longer follows the attachment; it only selects how the main line is
        // built below.
        t = 3;
    } else {
        dy = P2[1] - (rows->FirstRowY() + rows->rowHeight);
        t = 1;
    }
    for (TextRow* r = rows->firstRow; r; r = r->next) {
        r->underlineStart[1] += dy;
        r->underlineEnd[1] += dy;
    }
    text.insertion[1] += dy;

    // The text beside the leader's end.
    double dx;
    // The insertion point lies at the text's attachment column, so the part of the width up to it
    // counts too: centred text with W = 40 and D2 = 5 moves by 5 + 20 = 25 for shape 1 and by -25
    // for shape 2.
    switch (shape) {
    case 1:
        dx = D2 + columnShare;
        break;
    case 2:
        dx = -(D2 + W - columnShare);
        break;
    case 3:
        dx = D1 + columnShare;
        break;
    default:
        dx = -(D1 + W - columnShare);
        break;
    }
    text.insertion[0] += dx;

    // This has to precede the main line, which copies the ends of the turned row lines.
    if (text.hasDirection) {
        rows->TransformUnderlines(text.toWorld);
        Matrix4TransformPoint(text.toWorld, text.insertion);
    }

    // Main line.
    const TextRow* first = rows->firstRow;
    if (beside) {
        const TextRow* q = first; // first row of the last paragraph
        // With continues values 1, 0, 1, 0 the second row ends a paragraph, so q moves to the
        // third row and stays there.
        for (const TextRow* r = first; r->next; r = r->next)
            if (r->continues == 0)
                q = r->next;
        const double* Xq = lineEndOf(q, shape);
        if (t == 1) {
            setXY(P3, P2);
            setXY(P4, Xq);
        } else if (t == 2) {
            setXY(P3, lineEndOf(first, shape));
            setXY(P4, P2[1] < Xq[1] ? P2 : Xq);
        } else {
            setXY(P3, lineEndOf(first, shape));
            setXY(P4, P2);
        }
    } else {
        const TextRow* p = nullptr;
        const TextRow* q = nullptr;
        for (const TextRow* r = first; r; r = r->next)
            if (r->continues == 0) {
                if (!p)
                    p = r;
                q = r;
            }
        // When no row has continues equal to 0, the whole list counts as one paragraph.
        if (!p) {
            p = first;
            q = rows->lastRow;
        }
        const double* Xp = lineEndOf(p, shape);
        const double* Xq = lineEndOf(q, shape);
        if (t == 1) {
            setXY(P3, P2);
            setXY(P4, Xq);
        } else if (t == 2) {
            // Taking the higher start and the lower end makes the main line long enough to include
            // P2 even when it lies outside the paragraphs' line ends.
            setXY(P3, P2[1] < Xp[1] ? Xp : P2);
            setXY(P4, P2[1] < Xq[1] ? P2 : Xq);
        } else {
            setXY(P3, Xp);
            setXY(P4, Xq);
        }
    }
}

namespace {

resbuf_16* tailOf(resbuf_16* list) {
    while (list->next)
        list = list->next;
    return list;
}

// Links `node` (one or more nodes) after *tail; false when it could not be built.
bool link(resbuf_16** tail, resbuf_16* node) {
    if (!node)
        return false;
    (*tail)->next = node;
    *tail = tailOf(node);
    return true;
}

// Takes over the list and frees it whatever the host answers, so callers must not use it
// afterwards.
bool hand(int (*make)(const resbuf_16*), resbuf_16* list) {
    int result = make ? make(list) : 0;
    freeResbufList(list);
    return result == resultOk;
}

} // namespace

bool CSd1Data::WriteMText() {
    const CZovovText& t = text;
    resbuf_16* list = buildList(0, "MTEXT", 5, t.handle, 100, "AcDbEntity", 8, leader.layer, 62, t.colour,
                                100, "AcDbMText", 10, t.insertion, LIST_END);
    if (!list)
        return false;
    resbuf_16* tail = tailOf(list);
    bool ok = true;
    if (t.hasDirection)
        ok = link(&tail, buildList(11, t.direction, LIST_END));
    // Once ok is false, the later buildList calls are skipped; freeing the head releases the nodes
    // linked so far.
    ok = ok && link(&tail,
                    buildList(40, t.height, 41, t.width, 71, t.attachment, 72, t.drawingDirection, LIST_END));
    if (ok && t.Lines())
        t.Lines()->AppendGroups(&tail);
    ok = ok && link(&tail, buildList(7, t.hasStyle ? t.style : "STANDARD", -3, "", LIST_END));
    ok = ok && AppendAssociationBlock(&tail, t.associationId, {});
    if (!ok) {
        freeResbufList(list);
        return false;
    }
    return hand(host.alt_entmake_bin, list);
}

bool CSd1Data::WriteLeader(std::uint64_t owner, const char* dimensionStyle) {
    char arrowHandle[100] = {};
    short arrowFlag = 1;
    // "_NONE" clears the arrow flag. A name starting with '.' keeps the flag but skips the lookup
    // and leaves the handle empty. For other names a failed lookup ends the call before a list is
    // built.
    if (std::strcmp(arrowBlockName, "_NONE") == 0)
        arrowFlag = 0;
    else if (arrowBlockName[0] != '.' && !GetArrowBlockHandle(theApp(), owner, arrowBlockName, arrowHandle))
        return false;
    const CZovovLeader& l = leader;
    // Between the DSTYLE braces a 1070 holding a group code comes before its value, as in 1070,
    // 41, 1040, arrowSize. Keep such pairs together when adding entries.
    resbuf_16* list = buildList(
        0, "LEADER", 5, l.handle, 100, "AcDbEntity", 8, l.layer, 100, "AcDbLeader", 3,
        dimensionStyle ? dimensionStyle : "", 62, colour, 76, 2, 10, l.firstVertex, 10, l.secondVertex, 77,
        colour, 71, arrowFlag, 72, 0, 75, 0, -3, "", 1001, "ACAD", 1000, "DSTYLE", 1002, "{", 1070, 40, 1040,
        1.0, 1070, 41, 1040, arrowSize, 1070, 45, 1040, 0.0, 1070, 73, 1070, 0, 1070, 74, 1070, 0, 1070, 172,
        1070, 0, 1070, 173, 1070, 0, 1070, 174, 1070, 0, 1070, 341, 1005, arrowHandle, 1070, 342, 1005,
        arrowHandle, 1070, 176, 1070, 0, 1002, "}", LIST_END);
    if (!list)
        return false;
    resbuf_16* tail = tailOf(list);
    if (!AppendAssociationBlock(
            &tail, text.associationId,
            {roleLeader, 1, static_cast<short>(leaderShape), static_cast<short>(lengthByText)},
            {firstSpacing, secondSpacing})) {
        freeResbufList(list);
        return false;
    }
    return hand(host.alt_entmake_bin, list);
}

namespace {

resbuf_16* lineList(const CSd1Data& d, const double* start, const double* end, short role, short number) {
    resbuf_16* list = buildList(0, "LINE", 100, "AcDbEntity", 8, d.leader.layer, 62, d.colour, 100,
                                "AcDbLine", 10, start, 11, end, -3, "", LIST_END);
    if (!list)
        return nullptr;
    resbuf_16* tail = tailOf(list);
    if (!AppendAssociationBlock(&tail, d.text.associationId, {role, number})) {
        freeResbufList(list);
        return nullptr;
    }
    return list;
}

} // namespace

bool CSd1Data::WriteLines() {
    auto getHostKind = export2d::slot<74>(ZovovExport2D());
    // The companion takes the lines as text unless the host says it is the CAD itself.
    auto make = getHostKind && getHostKind() == 3 ? host.alt_entmake_bin : host.alt_entmake_txt;
    resbuf_16* main = lineList(*this, leader.mainLineStart, leader.mainLineEnd, roleMainLine, 1);
    if (!main || !hand(make, main))
        return false;
    const CTextRowList* rows = textRows.get();
    if (!rows)
        return true;
    const bool beside = leaderShape == 1 || leaderShape == 2;
    short number = 0;
    bool paragraphStarts = true;
    for (const TextRow* r = rows->firstRow; r; r = r->next) {
        // Skipped rows are counted too, so number is the row's position. With continues values 1,
        // 0, 1, 0 shapes 1 and 2 write rows 1 and 3, shapes 3 and 4 write rows 2 and 4.
        ++number;
        bool write = beside ? paragraphStarts : r->continues == 0;
        paragraphStarts = r->continues == 0;
        if (!write)
            continue;
        resbuf_16* list = lineList(*this, r->underlineStart, r->underlineEnd, roleRowLine, number);
        if (!list || !hand(make, list))
            return false;
    }
    return true;
}

} // namespace zovov
