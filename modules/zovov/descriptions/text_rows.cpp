/*
 * Keeps a singly linked list of text rows filled from result buffer chains and works out where
 * each row's underline lies. Rows are added first, then marked as continuing or ending a
 * paragraph, and those marks steer both the vertical placement and the search for the paragraph's
 * end. The vertical and horizontal passes write separate coordinates of the same underline points,
 * so they can run in either order, but both belong before a transform, which moves the finished
 * points in place. The list owns its rows and their text copies.
 */
#include "modules/zovov/descriptions/text_rows.h"

#include "common/resbuf.h"
#include "modules/zovov/descriptions/value_lists.h"
#include "modules/zovov/shared/zovov_app.h"

#include <cstdlib>
#include <cstring>

namespace zovov {

// The old copy is freed before the new one is made, so t must not point into the row's own text.
// Null leaves the row without text.
void TextRow::SetText(const char* t) {
    std::free(text);
    text = nullptr;
    if (t)
        text = strdup(t);
}

TextRow* CTextRowList::AppendRow() {
    // Zeroed memory gives a null next, null text, an empty handle and a continues of 0 without a
    // constructor. Clear releases rows with free, so the two must change together.
    auto* row = static_cast<TextRow*>(std::calloc(1, sizeof(TextRow)));
    if (!row)
        return nullptr;
    if (lastRow)
        lastRow->next = row;
    else
        firstRow = row;
    lastRow = row;
    return row;
}

void CTextRowList::AddRow(const resbuf_16* list, bool takeHeight) {
    if (!list)
        return;
    TextRow* row = AppendRow();
    if (!row)
        return;
    // The first group 1 wins, even when its string is null; later ones are ignored.
    bool haveText = false;
    for (const resbuf_16* n = list; n; n = n->next) {
        switch (n->code) {
        case 1:
            if (!haveText) {
                row->SetText(n->value.text);
                haveText = true;
            }
            break;
        case 5:
            CopyBounded(row->handle, sizeof row->handle, n->value.text);
            break;
        case 10:
            std::memcpy(row->position, n->value.point, sizeof row->position);
            break;
        case 40:
            row->height = n->value.real;
            // Zero means no height taken yet, so a row of height 0 leaves the choice to a later
            // row.
            if (takeHeight && rowHeight == 0.0)
                rowHeight = row->height;
            break;
        case 41:
            row->widthFactor = n->value.real;
            break;
        default:
            break;
        }
    }
}

void CTextRowList::AddTextRow(const resbuf_16* list) {
    AddRow(list, true);
}

void CTextRowList::AddEditRow(const resbuf_16* list) {
    AddRow(list, false);
}

void CTextRowList::MarkParagraphRows(CSezString* lines) {
    for (TextRow* r = firstRow; r; r = r->next) {
        // Rows without a string count as length 0, so they still take part in the matching. If the
        // copy fails, the row is marked 0.
        if (!r->text)
            r->SetText("");
        r->continues = lines && r->text ? lines->MatchRowLength(static_cast<int>(std::strlen(r->text))) : 0;
    }
}

void CTextRowList::Clear() {
    TextRow* r = firstRow;
    while (r) {
        // The link must be read before the row holding it is freed.
        TextRow* following = r->next;
        std::free(r->text);
        std::free(r);
        r = following;
    }
    firstRow = lastRow = nullptr;
}

// Writes the same y fields as PlaceUnderlines, so whichever runs last decides. A row at y 10 with
// height 1 gets 10.5.
void CTextRowList::CentreRows() {
    for (TextRow* r = firstRow; r; r = r->next)
        r->underlineStart[1] = r->underlineEnd[1] = r->position[1] + r->height * 0.5;
}

void CTextRowList::PlaceUnderlines() {
    for (TextRow* q = firstRow; q; q = q->next) {
        TextRow* r = q->next;
        // Finds the row that bounds the underline from below. With rows at y 10, 10 and 6, the
        // first continuing, the loop stops at the second row and the step after it moves on to the
        // third. A following row on another base line is itself the bound.
        if (q->continues == 1) {
            if (r && r->position[1] == q->position[1]) {
                while (r && r->continues)
                    r = r->next;
            }
            if (r && r->position[1] == q->position[1])
                r = r->next;
        }
        double y;
        if (r) {
            // Half the gap to the row below, or a third of the row's height
            // when the gap is wider than the row is high.
            double gap = q->position[1] - (r->height + r->position[1]);
            y = q->height > gap ? q->position[1] - gap * 0.5 : q->position[1] - q->height / 3;
        } else {
            double offset = q->height / 3;
            // With no bounding row and no height the underline would fall on the base line itself,
            // hence the fixed offset.
            if (offset == 0)
                offset = 0.08;
            y = q->position[1] - offset;
        }
        q->underlineStart[1] = q->underlineEnd[1] = y;
    }
}

void CTextRowList::SetUnderlineX(double start, double end) {
    for (TextRow* r = firstRow; r; r = r->next) {
        r->underlineStart[0] = start;
        r->underlineEnd[0] = start > end ? start : end;
    }
}

void CTextRowList::SetUnderlineXFromRow(double start, double from, double to, double extra) {
    for (TextRow* r = firstRow; r; r = r->next) {
        r->underlineStart[0] = start;
        // The end keeps the distance to - from, measured from the row's own x: x 10, from 1, to 3
        // and extra 0.5 give 12.5. An end left of start is pulled back to start.
        double end = extra + r->position[0] + (to - from);
        r->underlineEnd[0] = start > end ? start : end;
    }
}

void CTextRowList::SetUnderlineXToRow(const double* start, const double* gap) {
    for (TextRow* r = firstRow; r; r = r->next) {
        r->underlineStart[0] = *start;
        // The underline stops the gap short of the row's x. With start 3 and gap 1, a row at 10
        // ends at 9, while one at 2 would end at 1 and collapses to 3.
        double end = r->position[0] - *gap;
        r->underlineEnd[0] = end < *start ? *start : end;
    }
}

// Changes the points in place, so repeated calls accumulate. Row positions stay put until
// TransformPositions is called.
void CTextRowList::TransformUnderlines(const Matrix4& m) {
    for (TextRow* r = firstRow; r; r = r->next) {
        Matrix4TransformPoint(m, r->underlineStart);
        Matrix4TransformPoint(m, r->underlineEnd);
    }
}

void CTextRowList::TransformPositions(const Matrix4& m) {
    for (TextRow* r = firstRow; r; r = r->next)
        Matrix4TransformPoint(m, r->position);
}

// The 0.0 for an empty list can't be told from a row at y 0; the other queries share this.
double CTextRowList::FirstRowY() const {
    return firstRow ? firstRow->position[1] : 0.0;
}
double CTextRowList::LastRowY() const {
    return lastRow ? lastRow->position[1] : 0.0;
}
double CTextRowList::FirstUnderlineY() const {
    return firstRow ? firstRow->underlineStart[1] : 0.0;
}
double CTextRowList::LastUnderlineY() const {
    return lastRow ? lastRow->underlineStart[1] : 0.0;
}
// Gives the underline of the first paragraph's last row, so it needs the marks and the y values
// set beforehand. Unmarked rows all hold 0, which makes the first row the answer.
double CTextRowList::ParagraphEndUnderlineY() const {
    for (TextRow* r = firstRow; r; r = r->next)
        if (r->continues == 0)
            return r->underlineStart[1];
    return 0.0;
}

} // namespace zovov
