/*
 * Sorts the entities of one associated description, lays out its leader and row lines, and writes
 * it back as an MTEXT, a LEADER and LINEs. Classify reads an entity list and, for an accepted
 * LEADER, stores the shape and spacings that drive the layout. Recompute turns those, together
 * with the text box and the text rows, into row lines, a main line and the leader's end, all kept
 * in shared members. The Write methods then build lists from those members, so they need the
 * layout to have run first. The dialog part runs that layout from a timer tick or a button and
 * then closes.
 */
#include "modules/zovov/descriptions/edit_engine.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/zovov/shared/association.h"
#include "modules/zovov/shared/host_probe.h"
#include "modules/zovov/shared/zovov_app.h"

#include <cstring>

namespace zovov {

namespace {

// A null text never matches, so entries without a string need no check at the call.
bool isText(const char* text, const char* expected) {
    return text && std::strcmp(text, expected) == 0;
}

// Column of an attachment point: 0 left (1, 4, 7), 1 centre, 2 right.
int columnOf(int attachment) {
    // Holds for 1 to 9, which Recompute checks first: 6 gives 5 % 3 = 2, but 0 would give -1.
    return (attachment - 1) % 3;
}
// Alignment type: 1 top (1-3), 2 middle (4-6), 3 bottom (7-9).
int alignmentOf(int attachment) {
    // Integer division groups by threes: 6 gives 5 / 3 + 1 = 2.
    return (attachment - 1) / 3 + 1;
}

// The row line end the main line takes: S for shapes 1 and 3, E for 2 and 4.
const double* lineEnd(const TextRow* row, int shape) {
    return shape == 1 || shape == 3 ? row->underlineStart : row->underlineEnd;
}

// Leaves the third coordinate of the target as it was.
void setXY(double* to, const double* from) {
    to[0] = from[0];
    to[1] = from[1];
}

} // namespace

CTestDlg::CTestDlg(plat::CWnd* parent) : CDialog(IDD, parent) {
    leader.Init();
    text.Init();
}

CTestDlg::~CTestDlg() {
    delete textRows; // its destructor clears the rows
    text.Release();
}

// Takes ownership: the previous list is deleted here and the last one in the destructor. The early
// return for the same pointer keeps the list from being deleted while still in use.
void CTestDlg::SetTextRows(CTextRowList* rows) {
    if (rows == textRows)
        return;
    delete textRows;
    textRows = rows;
}

// Walks the list once, collecting values only inside the assocApp block, and decides at the end
// when the entity type and id are both known. Layout members are set only for an accepted LEADER,
// so a foreign one can't disturb them.
int CTestDlg::Classify(const resbuf_16* list) {
    if (!list)
        return classNoList;
    const char* type = "";
    bool inBlock = false, hasBlock = false;
    const char* ownId = nullptr;
    int values = 0, reals = 0;
    int shape = 0, shapeValue = 0, byText = 0;
    double first = 0, second = 0;
    for (const resbuf_16* n = list; n; n = n->next) {
        switch (n->code) {
        case 0:
            type = n->value.text ? n->value.text : "";
            break;
        case 1001:
            // The whole name, its terminator included: "VX_ASSOCDESC1" is another application.
            inBlock = isText(n->value.text, assocApp);
            hasBlock = hasBlock || inBlock;
            // The 1070 and 1040 values are told apart by position, so counting restarts with each
            // application name.
            values = reals = 0;
            break;
        case 1000:
            if (!inBlock)
                break;
            // While editId is empty, the first non-empty string in a block becomes the id of the
            // whole edit. It outlives this call, so later lists are compared with it.
            if (editId.empty() && n->value.text && n->value.text[0])
                editId = n->value.text;
            if (!ownId)
                ownId = n->value.text ? n->value.text : "";
            break;
        case 1070:
            if (!inBlock)
                break;
            ++values;
            if (std::strcmp(type, "LEADER") == 0) {
                // The third and fourth values are the shape and the by-text flag, in the order
                // WriteLeader stores them. The cast keeps the low 16 bits, so stray upper bits in
                // i32 do no harm.
                if (values == 3)
                    shape = shapeValue = static_cast<short>(n->value.i32);
                else if (values == 4)
                    byText = static_cast<short>(n->value.i32);
            } else if (std::strcmp(type, "LINE") == 0) {
                if (values == 3)
                    shapeValue = static_cast<short>(n->value.i32);
            } else {
                // For other types each value overwrites the one before, so the last one is tested
                // against singleLeaderMarker.
                shapeValue = static_cast<short>(n->value.i32);
            }
            break;
        case 1040:
            // Taken in their order: a first spacing of 0 must not pull the
            // second one into its place.
            if (inBlock && std::strcmp(type, "LEADER") == 0) {
                ++reals;
                if (reals == 1)
                    first = n->value.real;
                else if (reals == 2)
                    second = n->value.real;
            }
            break;
        default:
            break;
        }
    }
    if (!hasBlock || shapeValue == singleLeaderMarker)
        return classOther;
    if (editId != (ownId ? ownId : ""))
        return classOther;
    if (std::strcmp(type, "TEXT") == 0) {
        rowSeen = 1;
        return classRow;
    }
    if (std::strcmp(type, "MTEXT") == 0) {
        textSeen = 1;
        return classMtext;
    }
    if (std::strcmp(type, "LEADER") == 0) {
        leaderSeen = 1;
        firstSpacing = first;
        secondSpacing = second;
        lengthByText = byText;
        leaderShape = shape;
        return classLeader;
    }
    if (std::strcmp(type, "LINE") == 0)
        return classLine;
    // Another kind with the id is none of the description's: it goes back.
    return classOther;
}

// Paragraphs are marked before Recompute, which picks rows by their continues flag. laidOut_ is
// set even if Recompute stops early, so finishWaitBox won't repeat the work.
void CTestDlg::RunDirect() {
    if (textRows && textRows->firstRow)
        textRows->MarkParagraphRows(text.Lines());
    Recompute();
    laidOut_ = true;
}

// Returns 1 on every path, so the result doesn't tell whether a layout was made. With a text
// direction it moves the row positions into local axes, so it must not run twice on the same rows.
int CTestDlg::Recompute() {
    const int attachment = text.attachment;
    if (attachment < 1 || attachment > 9)
        return 1;
    double* p1 = leader.firstVertex;
    double* p2 = leader.secondVertex;
    double* p3 = leader.mainLineStart;
    double* p4 = leader.mainLineEnd;
    p3[2] = p4[2] = 0;
    if (!textRows || !textRows->firstRow)
        return 1;
    const int shape = leaderShape;
    if (shape < 1 || shape > 4)
        return 1;
    if (text.hasDirection)
        textRows->TransformPositions(text.toLocal);

    // Example: spacing 2 at scale 100 gives 200, or 0.2 when units is 1.
    double d1 = firstSpacing * scale, d2 = secondSpacing * scale;
    if (units == 1) {
        d1 /= 1000;
        d2 /= 1000;
    }
    const int column = columnOf(attachment);
    const int t = alignmentOf(attachment);
    const double ix = text.insertion[0], w = text.width;
    const bool byText = lengthByText != 0;

    for (TextRow* r = textRows->firstRow; r; r = r->next) {
        const double x = r->position[0];
        double s = 0, e = 0;
        switch (shape) {
        case 1:
            // With ix 100, w 40, d1 2, d2 5 and the centre column, s = 100 - 20 - 5 = 75. The end
            // follows each row's own x, so a row at x = 90 ends at 88.
            if (column == 0)
                s = ix - d2, e = ix - d1;
            else
                s = ix - (column == 1 ? w * 0.5 : w) - d2, e = x - d1;
            break;
        case 2: {
            const double base = column == 0 ? ix + w : column == 1 ? ix + w * 0.5 : ix;
            s = base + d1, e = base + d2;
            break;
        }
        case 3: {
            // The box's left edge, whatever the column. With ix 100, w 40 and the right column it
            // is 60; d1 3 puts s at 57, and e is 100 by text or 107 with d2 50.
            const double left = column == 0 ? ix : column == 1 ? ix - w * 0.5 : ix - w;
            s = left - d1;
            e = byText ? left + w : s + d2;
            break;
        }
        case 4: {
            const double left = column == 0 ? ix : column == 1 ? ix - w * 0.5 : ix - w;
            // Built from the right end: with left 80, w 40 and d1 3, e is 123, and s is 80 by text
            // or 73 with d2 50.
            e = left + w + d1;
            s = byText ? left : e - d2;
            break;
        }
        }
        // A row line never runs backwards.
        r->underlineStart[0] = s;
        r->underlineEnd[0] = e < s ? s : e;
    }
    if (shape <= 2)
        textRows->CentreRows();
    else
        textRows->PlaceUnderlines();
    // The lines were worked out in local axes. They are turned before the main line is built,
    // since that copies their ends and compares their height with the arrow point.
    if (text.hasDirection)
        textRows->TransformUnderlines(text.toWorld);

    // The main line along the rows.
    const TextRow* first = textRows->firstRow;
    const TextRow* last = textRows->lastRow;
    const double lastLineY = last->underlineStart[1];
    if (shape <= 2) {
        const TextRow* q = first; // first row of the last paragraph
        // A row that doesn't continue closes its paragraph, so the next row opens one. With
        // paragraphs of rows 1-2 and 3-5, q ends at row 3.
        for (const TextRow* r = first; r->next; r = r->next)
            if (!r->continues)
                q = r->next;
        setXY(p3, lineEnd(first, shape));
        setXY(p4, lineEnd(p1[1] > lastLineY ? q : last, shape));
    } else {
        const TextRow* firstEnd = nullptr;
        const TextRow* lastEnd = nullptr;
        // Shapes 3 and 4 use the closing rows instead: rows 2 and 5 in the same example.
        for (const TextRow* r = first; r; r = r->next)
            if (!r->continues) {
                if (!firstEnd)
                    firstEnd = r;
                lastEnd = r;
            }
        if (firstEnd)
            setXY(p3, lineEnd(firstEnd, shape));
        setXY(p4, lineEnd(lastEnd && p1[1] > lastLineY ? lastEnd : last, shape));
    }

    // The LEADER's end onto the main line: rule A (left column, shapes 1
    // and 3), B (left, 2 and 4), C (centre or right, 1 and 3), D (the rest).
    const bool leftShape = shape == 1 || shape == 3;
    const char rule = column == 0 ? (leftShape ? 'A' : 'B') : (leftShape ? 'C' : 'D');
    // Default end, used when no rule below applies: p4 if the arrow is level with or below p3,
    // otherwise p3.
    const double* up = p1[1] <= p3[1] ? p4 : p3;
    const bool arrowLeft = p1[0] < p3[0];   // A and C
    const bool arrowRight = p3[0] <= p1[0]; // B and D
    double* mid = leader.mainLineMidpoint;
    const double* to = up;
    // Rules A and B read mid only for middle alignment, the one case in which it is filled.
    if ((rule == 'A' || rule == 'B') && t == 2) {
        mid[0] = p3[0] + (p4[0] - p3[0]) * 0.5;
        mid[1] = p4[1] + (p3[1] - p4[1]) * 0.5;
    }
    switch (rule) {
    case 'A':
        if (arrowLeft)
            to = t == 1 ? p3 : t == 2 ? mid : p4;
        break;
    case 'B':
        if (arrowRight && t != 3)
            to = t == 1 ? p3 : mid;
        break;
    case 'C':
        if (arrowLeft && t == 1)
            to = p3;
        break;
    default:
        if (arrowRight)
            to = t == 1 ? p3 : p4;
        break;
    }
    setXY(p2, to);
    return 1;
}

bool CTestDlg::WriteMText() {
    return WriteDescriptionMText(text, leader.layer, {});
}

// The role, number, shape and by-text values and the two spacings go out in the order Classify
// counts them. The spacings are stored unscaled, since Recompute applies scale and units itself.
bool CTestDlg::WriteLeader() {
    const CZovovLeader& l = leader;
    resbuf_16* list =
        WithAssociation(BuildLeaderList(l, {l.dimensionStyle, l.colour, l.arrowFlag, l.pathType,
                                            l.hookLineFlag, l.arrowSize, l.arrowBlockHandle}),
                        text.associationId,
                        {roleLeader, 1, static_cast<short>(leaderShape), static_cast<short>(lengthByText)},
                        {firstSpacing, secondSpacing});
    return list && HandList(host.alt_entmake_bin, list);
}

bool CTestDlg::WriteLines() {
    // Every LINE of the edit goes to the text output, whatever the host.
    auto line = [&](const double* from, const double* to, short role, short number) {
        resbuf_16* list = WithAssociation(BuildLineList(leader.layer, leader.colour, from, to),
                                          text.associationId, {role, number});
        return list && HandList(host.alt_entmake_txt, list);
    };
    // The main line goes out even when there are no rows.
    if (!line(leader.mainLineStart, leader.mainLineEnd, roleMainLine, 1))
        return false;
    if (!textRows)
        return true;
    const bool atParagraphStart = leaderShape == 1 || leaderShape == 2;
    short number = 0;
    bool paragraphStarts = true;
    for (const TextRow* r = textRows->firstRow; r; r = r->next) {
        ++number;
        // Shapes 1 and 2 draw a line at each paragraph's first row, 3 and 4 at its last. With
        // paragraphs of rows 1-2 and 3, that is rows 1 and 3, or 2 and 3. The number counts rows,
        // not lines drawn.
        const bool wanted = atParagraphStart ? paragraphStarts : !r->continues;
        paragraphStarts = !r->continues;
        if (wanted && !line(r->underlineStart, r->underlineEnd, roleRowLine, number))
            return false;
    }
    return true;
}

plat::BOOL CTestDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetModuleIcon(*this);
    const char* title = HostAppTitle();
    SetWindowText(title ? title : "ERROR");
    SetTimer(timerId, 10);
    return plat::TRUE;
}

void CTestDlg::OnTimer(plat::UINT_PTR id) {
    if (id != timerId) {
        CDialog::OnTimer(id);
        return;
    }
    finishWaitBox();
}

// The timer, OK and Cancel all end here, so cancelling still does the layout and closes with the
// same result.
void CTestDlg::finishWaitBox() {
    // Once: a second tick would turn rotated rows a second time.
    KillTimer(timerId);
    if (!laidOut_)
        RunDirect();
    EndDialog(waitBoxResult);
}

void CTestDlg::OnOK() {
    finishWaitBox();
}

void CTestDlg::OnCancel() {
    finishWaitBox();
}

void CTestDlg::OnDestroy() {
    // Also stops the timer when the window goes away without passing through finishWaitBox.
    KillTimer(timerId);
    CDialog::OnDestroy();
}

plat::LRESULT CTestDlg::WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    // Probe messages are answered here and never reach the base class.
    if (message == hostProbeMessage)
        return onHostProbe(wParam, lParam);
    return CDialog::WindowProc(message, wParam, lParam);
}

} // namespace zovov
