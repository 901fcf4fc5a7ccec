#pragma once
// The rows of a description as the CAD laid them out (one TEXT entity each,
// in selection order): which rows continue a paragraph onto the next, and
// where each row's underline lies.

#include "modules/zovov/shared/matrix4.h"

struct resbuf_16;

namespace zovov {

class CSezString;

struct TextRow {
    double position[3];
    double underlineStart[3];
    double underlineEnd[3];
    char handle[104];
    double widthFactor;
    double height;
    int continues;
    TextRow* next;
    char* text;

    void SetText(const char* text);
};

class CTextRowList {
  public:
    CTextRowList() = default;
    ~CTextRowList() { Clear(); }
    CTextRowList(const CTextRowList&) = delete;
    CTextRowList& operator=(const CTextRowList&) = delete;

    TextRow* AppendRow();
    void AddTextRow(const resbuf_16* list);
    // The same without touching rowHeight.
    void AddEditRow(const resbuf_16* list);
    void MarkParagraphRows(CSezString* lines);
    void Clear();

    void CentreRows();
    void PlaceUnderlines();

    void SetUnderlineX(double start, double end);
    void SetUnderlineXFromRow(double start, double from, double to, double extra);
    void SetUnderlineXToRow(const double* start, const double* gap);

    void TransformUnderlines(const Matrix4& m);
    void TransformPositions(const Matrix4& m);

    double FirstRowY() const;
    double LastRowY() const;
    double FirstUnderlineY() const;
    double LastUnderlineY() const;
    double ParagraphEndUnderlineY() const;

    TextRow* lastRow = nullptr;
    TextRow* firstRow = nullptr;
    double rowHeight = 0.0;

  private:
    void AddRow(const resbuf_16* list, bool takeHeight);
};

} // namespace zovov
