#include "modules/zovov/descriptions/leader_layout.h"

#include "modules/zovov/descriptions/leader.h"
#include "modules/zovov/descriptions/text_rows.h"
#include "modules/zovov/descriptions/zovov_text.h"

namespace zovov {

namespace {

bool textRight(int shape) {
    return shape % 2 == 1;
}
bool lineUnder(int shape) {
    return shape == 3 || shape == 4 || shape == 7 || shape == 8;
}
bool lastRowReference(int shape) {
    return shape >= 5;
}

} // namespace

bool LayoutKindOfAttachment(int attachment, LeaderLayoutKind& kind) {
    switch (attachment) {
    case 1:
    case 4:
    case 7:
        kind = LeaderLayoutKind::left;
        return true;
    case 3:
    case 6:
    case 9:
        kind = LeaderLayoutKind::right;
        return true;
    case 2:
    case 5:
    case 8:
        kind = LeaderLayoutKind::centre;
        return true;
    default:
        return false;
    }
}

double AttachmentShift(CZovovText& text, void** export2D, int newAttachment) {
    // Both hosts of the system offer the table with its version byte set:
    // there the MTEXT keeps its attachment and nothing moves.
    if (export2D && *reinterpret_cast<const unsigned char*>(export2D) != 0)
        return 0.0;
    const double h = text.extentsHeight;
    const int b = text.attachment;
    double shift = 0.0;
    if (newAttachment == 1) {
        if (b >= 4 && b <= 6)
            shift = h / 2;
        else if (b >= 7 && b <= 9)
            shift = h;
    } else if (newAttachment == 7) {
        if (b >= 1 && b <= 3)
            shift = -h;
        else if (b >= 4 && b <= 6)
            shift = -h / 2;
    }
    text.attachment = static_cast<short>(newAttachment);
    return shift;
}

void LayoutLeader(LeaderLayoutInput& in, LeaderLayoutKind kind) {
    CZovovText& text = *in.text;
    CTextRowList& rows = *in.rows;
    const int shape = in.shape;
    if (!rows.firstRow || shape < 1 || shape > 8)
        return;
    const double w = text.width;
    if (w == 0)
        in.lengthByText = 0;
    const bool byText = in.lengthByText != 0;
    const double unit = in.units == 1 ? 1000.0 : 1.0;
    const double s1 = in.firstSpacing * in.scale / unit, s2 = in.secondSpacing * in.scale / unit;
    const double x2 = in.leader->secondVertex[0], y2 = in.leader->secondVertex[1];
    // The part of the text's width between its insertion point and its left edge.
    const double lead = kind == LeaderLayoutKind::left ? 0.0 : kind == LeaderLayoutKind::right ? w : w / 2;

    // Into the text's own horizontal frame.
    if (text.hasDirection)
        rows.TransformPositions(text.toLocal);

    if (!lineUnder(shape)) {
        if (textRight(shape)) {
            // Rows of right-aligned and centred text start at different x:
            // each line ends S1 before its own row.
            if (kind == LeaderLayoutKind::left)
                rows.SetUnderlineX(x2, x2 + s2 - s1);
            else
                rows.SetUnderlineXFromRow(x2, s1, s2, lead);
        } else {
            rows.SetUnderlineX(x2 - (s2 - s1), x2);
        }
        rows.CentreRows();
    } else {
        if (textRight(shape))
            rows.SetUnderlineX(x2, byText ? x2 + w + s1 : x2 + s2);
        else
            rows.SetUnderlineX(byText ? x2 - (w + s1) : x2 - s2, x2);
        rows.PlaceUnderlines();
    }

    // The reference row's line meets the leader end's height.
    const double dy = y2 - (lastRowReference(shape) ? rows.LastUnderlineY() : rows.FirstUnderlineY());
    Matrix4 shift;
    Matrix4Identity(shift);
    shift.at(1, 3) = dy;
    rows.TransformUnderlines(shift);
    if (text.hasDirection)
        rows.TransformUnderlines(text.toWorld);

    // The text S2 (line beside) or S1 (line under) away from the leader end.
    const double gap = lineUnder(shape) ? s1 : s2;
    if (textRight(shape))
        text.insertion[0] += lead + gap;
    else
        text.insertion[0] -= (w - lead) + gap;

    text.insertion[1] += AttachmentShift(text, in.export2D, shape <= 4 ? 1 : 7);
    text.insertion[1] += dy;
    if (text.hasDirection)
        Matrix4TransformPoint(text.toWorld, text.insertion);
}

} // namespace zovov
