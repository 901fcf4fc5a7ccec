/*
 * Reads one MTEXT from a group-code list into a flat record and derives its rotation and
 * paragraphs. Init must come first and Release last, since the record has no constructor or
 * destructor to do their work. Both read methods walk the list with ReadGroups and then call
 * Finish, which needs the complete set of groups. Reading again without a new Init overwrites
 * single values but adds to the text chunks.
 */
#include "modules/zovov/descriptions/zovov_text.h"

#include "common/resbuf.h"
#include "modules/zovov/shared/association.h"
#include "modules/zovov/shared/zovov_app.h"

#include <cmath>
#include <cstring>
#include <new>

namespace zovov {

namespace {

void translation(Matrix4& m, double x, double y, double z) {
    Matrix4Identity(m);
    m.at(0, 3) = x;
    m.at(1, 3) = y;
    m.at(2, 3) = z;
}

void rotation(Matrix4& m, double a) {
    Matrix4Identity(m);
    m.at(0, 0) = std::cos(a);
    m.at(0, 1) = -std::sin(a);
    m.at(1, 0) = std::sin(a);
    m.at(1, 1) = std::cos(a);
}

// T(+p) * R(a) * T(-p): rotation by `a` about p.
void rotationAbout(Matrix4& out, const double p[3], double a) {
    Matrix4 toOrigin, rotate, back, step;
    translation(toOrigin, -p[0], -p[1], -p[2]);
    rotation(rotate, a);
    translation(back, p[0], p[1], p[2]);
    // The transformation applied first is passed first, so the point is moved to the origin,
    // turned and moved back.
    Matrix4Multiply(toOrigin, rotate, step);
    Matrix4Multiply(step, back, out);
}

} // namespace

// Replaces `lines` without freeing it, so a record in use needs Release before another Init.
void CZovovText::Init() {
    isMtext = hasStyle = hasDirection = 0;
    layer[0] = style[0] = handle[0] = associationId[0] = 0;
    std::strcpy(subclassText, "AcDbMText");
    std::strcpy(subclassEntity, "AcDbEntity");
    // The values from here to the colour hold when the list lacks groups 71, 72, 73 and 62.
    attachment = 1;
    drawingDirection = 5;
    lineSpacingStyle = 1;
    colour = 256;
    Matrix4Identity(toWorld);
    Matrix4Identity(toLocal);
    angle = height = width = extentsHeight = 0.0;
    lineSpacingFactor = 1.0;
    for (int i = 0; i < 3; ++i)
        insertion[i] = direction[i] = 0.0;
    // May be null when memory is short; the readers check for that and ReadMtext then answers -1.
    lines = new (std::nothrow) CSezString;
}

void CZovovText::Release() {
    delete lines;
    lines = nullptr;
}

// A group met twice keeps its last value, except 1 and 3, which add a chunk each time. Values read
// before a wrong type is met stay in the record.
bool CZovovText::ReadGroups(const resbuf_16* list, bool checkType) {
    for (const resbuf_16* n = list; n; n = n->next) {
        switch (n->code) {
        case 0:
            if (!checkType)
                break;
            if (!n->value.text || std::strcmp(n->value.text, "MTEXT") != 0)
                return false;
            isMtext = 1;
            break;
        case 1:
        case 3:
            if (lines)
                lines->AddChunk(n->code, n->value.text);
            break;
        case 5:
            // In companion mode the association id is newly made and not taken from the handle.
            // Without a group 5 it stays as it was.
            if (theApp().companionMode)
                NewAssociationId(associationId);
            else
                CopyField(associationId, sizeof associationId, n->value.text);
            CopyField(handle, sizeof handle, n->value.text);
            break;
        case 7:
            CopyField(style, sizeof style, n->value.text);
            hasStyle = 1;
            break;
        case 8:
            CopyField(layer, sizeof layer, n->value.text);
            break;
        case 10:
            std::memcpy(insertion, n->value.point, sizeof insertion);
            break;
        case 11:
            std::memcpy(direction, n->value.point, sizeof direction);
            hasDirection = 1;
            break;
        case 40:
            height = n->value.real;
            break;
        case 41:
            width = n->value.real;
            break;
        case 43:
            extentsHeight = n->value.real;
            break;
        case 44:
            lineSpacingFactor = n->value.real;
            break;
        case 62:
            colour = static_cast<short>(n->value.i32);
            break;
        case 71:
            attachment = static_cast<short>(n->value.i32);
            break;
        case 72:
            drawingDirection = static_cast<short>(n->value.i32);
            break;
        case 73:
            lineSpacingStyle = static_cast<short>(n->value.i32);
            break;
        default:
            break;
        }
    }
    return true;
}

// Runs after the whole walk because the rotation needs both groups 10 and 11, in whatever order
// they came. Without a direction the matrices are left alone.
void CZovovText::Finish() {
    if (hasDirection) {
        angle = std::atan2(direction[1], direction[0]);
        // atan2 also gives negative angles; the shift brings them into 0 to 2 pi. Direction (0,-1)
        // gives -pi/2 and so 3 pi/2.
        if (angle < 0)
            angle += 2 * M_PI;
        rotationAbout(toWorld, insertion, angle);
        rotationAbout(toLocal, insertion, -angle);
    }
    // A format code may run from one chunk into the next, so splitting waits until the chunks are
    // all there.
    if (lines)
        lines->SplitParagraphs();
}

int CZovovText::ReadMtext(const resbuf_16* list) {
    if (!ReadGroups(list, true))
        return 0;
    // Counts chunks, not characters: a group 1 with empty text is enough to go on. With -1, Finish
    // has not run and the rotation is not derived.
    if (!lines || lines->Count() == 0)
        return -1;
    Finish();
    return 1;
}

void CZovovText::ReadMtextForEdit(const resbuf_16* list) {
    // Without the type test the walk can't fail, so there is no result to check. isMtext stays
    // untouched.
    ReadGroups(list, false);
    Finish();
}

} // namespace zovov
