#pragma once
// The text part of a description: one MTEXT read from its group-code list and
// kept so that the dialogs can lay it out and the writers write it back.
// Reading also fixes the description's association id.

#include "modules/zovov/descriptions/value_lists.h"
#include "modules/zovov/shared/matrix4.h"

#include <cstddef>

struct resbuf_16;

namespace zovov {

class CZovovText {
  public:
    static constexpr size_t fieldSize = 100; // 99 characters and a terminator

    void Init();
    void Release();
    CSezString* Lines() const { return lines; }
    // 1 read, 0 not an MTEXT (or no type text), -1 no text in it.
    int ReadMtext(const resbuf_16* list);
    // The same reading without the type test and without a result.
    void ReadMtextForEdit(const resbuf_16* list);

    int isMtext;
    int hasStyle;
    int hasDirection;
    char layer[fieldSize];
    char style[fieldSize];
    char subclassText[20];
    char subclassEntity[20];
    char handle[fieldSize];
    char associationId[fieldSize];
    short attachment;
    short drawingDirection;
    short lineSpacingStyle;
    short colour;
    Matrix4 toWorld;
    Matrix4 toLocal;
    double angle;
    double height;
    double width;
    double extentsHeight;
    double lineSpacingFactor;
    double insertion[3];
    double direction[3];
    CSezString* lines;

  private:
    // False when the walk met a type other than MTEXT (only when `checkType`).
    bool ReadGroups(const resbuf_16* list, bool checkType);
    void Finish();
};

} // namespace zovov
