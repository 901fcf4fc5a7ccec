#pragma once
// Where the text of a single-leader description goes: the picked MTEXT is
// moved from the leader's end to beside it (or above its underline) by the
// leader shape, and every picked text row gets the end points of its
// connecting line or underline. Three layouts, by the MTEXT's attachment:
// left (1, 4, 7), right (3, 6, 9) and centred (2, 5, 8).
//
// Shapes: 1 / 2 text right / left of the leader end, line beside the first
// row; 3 / 4 the same with the line under the first row; 5 to 8 as 1 to 4
// with the last row as the reference.

namespace zovov {

class CZovovText;
class CTextRowList;
struct CZovovLeader;

enum class LeaderLayoutKind { left, right, centre };

struct LeaderLayoutInput {
    CZovovText* text = nullptr;
    const CZovovLeader* leader = nullptr;
    CTextRowList* rows = nullptr;
    // The dialog's spacings as shown (millimetres on paper).
    double firstSpacing = 0, secondSpacing = 0;
    double scale = 1;
    int units = 0; // 1: the drawing is in metres
    int shape = 1;
    // In and out: forced to 0 when the MTEXT has no width.
    int lengthByText = 0;
    // The host's module API table (null when it offers none).
    void** export2D = nullptr;
};

// The layout of an attachment (none for attachments outside 1 to 9).
bool LayoutKindOfAttachment(int attachment, LeaderLayoutKind& kind);
// Moves the MTEXT and sets the rows' lines; nothing without rows or with a
// shape outside 1 to 8.
void LayoutLeader(LeaderLayoutInput& in, LeaderLayoutKind kind);
// The change of the insertion point's y that turns the MTEXT to the new
// attachment (1 or 7), which it then takes; 0 and no change when the host's
// table is there with a version byte.
double AttachmentShift(CZovovText& text, void** export2D, int newAttachment);

} // namespace zovov
