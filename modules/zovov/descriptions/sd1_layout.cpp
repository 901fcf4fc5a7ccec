/*
 * Places the text of a combined leader beside the leader's end, derives its connecting lines and
 * hands the entities to the host. Layout works on the rows, the text and the leader together:
 * first the row lines, then one vertical and one horizontal shift, and last the main line, which
 * is taken from the finished row lines. The writers only read what Layout left in these members,
 * so it has to run before them. The shape decides both the geometry and which rows get a line of
 * their own.
 */
#include "modules/zovov/descriptions/sd1_layout.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/zovov/shared/arrowheads.h"
#include "modules/zovov/shared/association.h"
#include "modules/zovov/shared/zovov_app.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zovov {

// A failed allocation leaves the list null instead of throwing, so users of the list check it
// first.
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
    // Longer names are cut to the limit without notice, and the terminator always fits in the
    // larger buffer.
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

// Copies x and y only, so the zero heights that Layout gives the main line stay.
void setLayoutXY(double* point, const double* from) {
    point[0] = from[0];
    point[1] = from[1];
}

} // namespace

// Both shifts are added to the current insertion point, so each call moves the text again.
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
    // A text of zero width gives no length to follow; the cleared flag is also what WriteLeader
    // records.
    if (W == 0.0)
        lengthByText = 0;
    if (text.hasDirection)
        rows->TransformPositions(text.toLocal);

    const double* P1 = leader.firstVertex;
    const double* P2 = leader.secondVertex;
    // In units 1 a spacing of 2 at scale 50 becomes 2 * 50 / 1000 = 0.1.
    const double toDrawing = units == 1 ? scale / 1000.0 : scale;
    const double D1 = firstSpacing * toDrawing;
    const double D2 = secondSpacing * toDrawing;
    const bool L = lengthByText != 0;
    // Attachments run row by row: 5 gives column (5 - 1) % 3 = 1, centre, and t = 4 / 3 + 1 = 2,
    // the middle row.
    const Column column = static_cast<Column>((attachment - 1) % 3);
    int t = (attachment - 1) / 3 + 1;
    const bool beside = shape == 1 || shape == 2;
    // True when the leader runs towards the side where the text goes: right for shapes 1 and 3,
    // left for 2 and 4.
    const bool away = shape == 1 || shape == 3 ? P2[0] >= P1[0] : P2[0] < P1[0];
    // Distance from the text's left edge to its insertion point.
    const double columnShare = column == left ? 0.0 : column == centre ? W * 0.5 : W;

    // Row lines along x.
    switch (shape) {
    case 1:
        // The line stops D1 short of the text, whose edge lies D2 from P2: with D1 = 1 and D2 = 5
        // it is 4 long.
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
    // A leader running towards the text keeps the attachment's own row in t. One that doubles back
    // forces t to 3 or 1, so the text lies above or below P2, clear of the leader.
    if (away) {
        if (!beside) {
            if (t == 1)
                dy = P2[1] - rows->ParagraphEndUnderlineY();
            else if (t == 3)
                dy = P2[1] - rows->LastUnderlineY();
        }
    } else if (P2[1] >= P1[1]) {
        if (beside) {
            // Only ever raises the text: with P2 at 10, a last row at 8 moves up by 2, while one
            // at 11 stays.
            dy = std::max(0.0, P2[1] - rows->LastRowY());
        } else {
            dy = P2[1] - rows->LastUnderlineY();
            // A left-aligned text of shape 4, or of shape 3 turned, is also lowered onto P2.
            bool floored = column != left || (shape == 3 && !text.hasDirection);
            if (floored)
                dy = std::max(0.0, dy);
        }
        t = 3;
    } else {
        // Brings the first row one row height below P2.
        dy = P2[1] - (rows->FirstRowY() + rows->rowHeight);
        t = 1;
    }
    // Row lines and text take the same shift, otherwise the lines would part from their rows.
    for (TextRow* r = rows->firstRow; r; r = r->next) {
        r->underlineStart[1] += dy;
        r->underlineEnd[1] += dy;
    }
    text.insertion[1] += dy;

    // The text beside the leader's end.
    double dx;
    // The insertion point sits in the attachment's column, so its share of the width is added for
    // text on the right; on the left, the rest of the width is taken off as well.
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

    // The main line is computed after this because it copies the row line ends, which must already
    // be turned back.
    if (text.hasDirection) {
        rows->TransformUnderlines(text.toWorld);
        Matrix4TransformPoint(text.toWorld, text.insertion);
    }

    // Main line.
    const TextRow* first = rows->firstRow;
    if (beside) {
        const TextRow* q = first; // first row of the last paragraph
        // The row after each paragraph end becomes the candidate. Stopping before the last row
        // keeps its own flag from counting: flags 1, 0, 1, 0 give the third row.
        for (const TextRow* r = first; r->next; r = r->next)
            if (r->continues == 0)
                q = r->next;
        const double* Xq = lineEndOf(q, shape);
        if (t == 1) {
            setLayoutXY(P3, P2);
            setLayoutXY(P4, Xq);
        } else if (t == 2) {
            setLayoutXY(P3, lineEndOf(first, shape));
            setLayoutXY(P4, P2[1] < Xq[1] ? P2 : Xq);
        } else {
            setLayoutXY(P3, lineEndOf(first, shape));
            setLayoutXY(P4, P2);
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
        // When no row ends a paragraph, the first and last rows stand in, so both pointers are set
        // below.
        if (!p) {
            p = first;
            q = rows->lastRow;
        }
        const double* Xp = lineEndOf(p, shape);
        const double* Xq = lineEndOf(q, shape);
        if (t == 1) {
            setLayoutXY(P3, P2);
            setLayoutXY(P4, Xq);
        } else if (t == 2) {
            // The line is stretched to reach P2: with row lines at 12 and 8, P2 at 13 starts it at
            // 13, and P2 at 7 ends it at 7.
            setLayoutXY(P3, P2[1] < Xp[1] ? Xp : P2);
            setLayoutXY(P4, P2[1] < Xq[1] ? P2 : Xq);
        } else {
            setLayoutXY(P3, Xp);
            setLayoutXY(P4, Xq);
        }
    }
}

bool CSd1Data::WriteMText() {
    return WriteDescriptionMText(text, leader.layer, {});
}

bool CSd1Data::WriteLeader(std::uint64_t owner, const char* dimensionStyle) {
    char arrowHandle[100] = {};
    short arrowFlag = 1;
    if (!ArrowOfBlock(owner, arrowBlockName, arrowFlag, arrowHandle))
        return false;
    // The spacings go into the association data as entered, not in drawing units, along with the
    // shape and the length flag.
    resbuf_16* list = WithAssociation(
        BuildLeaderList(leader, {dimensionStyle, colour, arrowFlag, 0, 0, arrowSize, arrowHandle}),
        text.associationId,
        {roleLeader, 1, static_cast<short>(leaderShape), static_cast<short>(lengthByText)},
        {firstSpacing, secondSpacing});
    return list && HandList(host.alt_entmake_bin, list);
}

namespace {

resbuf_16* lineList(const CSd1Data& d, const double* start, const double* end, short role, short number) {
    return WithAssociation(BuildLineList(d.leader.layer, d.colour, start, end), d.text.associationId,
                           {role, number});
}

} // namespace

bool CSd1Data::WriteLines() {
    auto getHostKind = export2d::slot<74>(vxmodule::hostTable());
    // The companion takes the lines as text unless the host says it is the CAD itself.
    auto make = getHostKind && getHostKind() == 3 ? host.alt_entmake_bin : host.alt_entmake_txt;
    resbuf_16* main = lineList(*this, leader.mainLineStart, leader.mainLineEnd, roleMainLine, 1);
    if (!main || !HandList(make, main))
        return false;
    const CTextRowList* rows = textRows.get();
    if (!rows)
        return true;
    const bool beside = leaderShape == 1 || leaderShape == 2;
    short number = 0;
    bool paragraphStarts = true;
    for (const TextRow* r = rows->firstRow; r; r = r->next) {
        // Skipped rows are counted too, so a line carries its row's number. With flags 1, 0, 0,
        // shapes 1 and 2 write rows 1 and 3, where paragraphs start; shapes 3 and 4 write rows 2
        // and 3, where they end.
        ++number;
        bool write = beside ? paragraphStarts : r->continues == 0;
        paragraphStarts = r->continues == 0;
        if (!write)
            continue;
        resbuf_16* list = lineList(*this, r->underlineStart, r->underlineEnd, roleRowLine, number);
        if (!list || !HandList(make, list))
            return false;
    }
    return true;
}

} // namespace zovov
