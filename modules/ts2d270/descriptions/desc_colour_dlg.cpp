/*
 * Lets the user choose a colour index from two grids, a row of single swatches, two special
 * buttons or a text field. The buttons paint their cells and turn a mouse position back into an
 * index with the same cell arithmetic, so the two must change together. Clicks on the colour
 * buttons and typed text go through SetColor, which updates preview, text and current value at
 * once. An index of -1 means no colour throughout, and SetColor ignores it.
 */
#include "modules/ts2d270/descriptions/desc_colour_dlg.h"

#include "Library16/palette/aci_palette.h"
#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/gdi/gdi.h"

#include <cstdlib>

namespace ts2d270 {

using namespace plat;

namespace {

constexpr int idEdit = 1022, idPreview = 1023, idEven = 1025, idOdd = 1026, idByLayer = 1019,
              idByBlock = 1020;

// A cell size in whole pixels; 0 or less when the cells do not fit.
int cellSize(int total, int count, int gap) {
    // The gaps lie only between cells: 100 pixels, 5 cells and a gap of 5 give (100 - 20) / 5 =
    // 16. Pixels lost by the division stay empty at the far edge.
    return count > 0 ? (total - (count - 1) * gap) / count : 0;
}

} // namespace

void AcLtColorBtn::DrawItem(DRAWITEMSTRUCT* item) {
    CDC* dc = item->hDC;
    const RECT r = item->rcItem;
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int ch = cellSize(h, rows, rowGap), cw = cellSize(w, columns, columnGap);
    if (ch <= 0 || cw <= 0)
        return;
    // A single cell fills the whole rectangle.
    if (rows == 1 && columns == 1) {
        dc->FillSolidRect(r, aciSwatchRgb(first, -1, -1));
        return;
    }
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col) {
            const int x = r.left + col * (cw + columnGap), y = r.top + row * (ch + rowGap);
            dc->FillSolidRect(RECT{x, y, x + cw, y + ch},
                              aciSwatchRgb(first + row * rowStep + col * columnStep, -1, -1));
        }
}

// Takes a point in client coordinates and returns the index of the cell under it, or -1.
int AcLtColorBtn::HitTest(POINT p) const {
    RECT r;
    GetClientRect(&r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int ch = cellSize(h, rows, rowGap), cw = cellSize(w, columns, columnGap);
    if (ch <= 0 || cw <= 0 || p.x < 0 || p.y < 0 || p.x >= w || p.y >= h)
        return -1;
    if (rows == 1 && columns == 1)
        return first;
    // With cells of 10 and gaps of 2, x = 23 falls in column 1, but 11 pixels into it, so it lies
    // in the gap.
    const int col = p.x / (cw + columnGap), row = p.y / (ch + rowGap);
    // A point in a gap or beyond the last cell hits nothing.
    if (col >= columns || row >= rows || p.x - col * (cw + columnGap) >= cw ||
        p.y - row * (ch + rowGap) >= ch)
        return -1;
    return first + row * rowStep + col * columnStep;
}

std::string ColorName(int index) {
    if (index >= 1 && index <= 7)
        return moduleText(75 + index);
    return std::to_string(static_cast<unsigned>(index));
}

// Tries the seven colour names first, then a whole number. Text after the number other than spaces
// or tabs makes the entry invalid, as does a number above 256.
int ParseColor(const std::string& typed, int byLayer, int byBlock) {
    const auto start = typed.find_first_not_of(' ');
    const auto end = typed.find_last_not_of(' ');
    const std::string text = start == std::string::npos ? "" : typed.substr(start, end - start + 1);
    for (int i = 1; i <= 7; ++i)
        if (!text.empty() && collateCompare(text.c_str(), ColorName(i).c_str()) == 0)
            return i;
    char* rest = nullptr;
    const long v = std::strtol(text.c_str(), &rest, 10);
    for (; rest && *rest; ++rest)
        if (*rest != ' ' && *rest != '\t')
            return -1;
    if (v >= 1 && v <= 255)
        return static_cast<int>(v);
    // 0 and 256 give the caller's own values; when one of these is -1, that choice is refused like
    // any invalid entry.
    if (v == 0)
        return byBlock;
    if (v == 256)
        return byLayer;
    return -1;
}

void AcLtColorDlg::SetColor(int index) {
    if (index == -1)
        return;
    preview.first = index;
    // The preview may not have its window yet.
    if (preview.m_hWnd)
        preview.Invalidate();
    if (GetDlgItem(idEdit))
        SetDlgItemText(idEdit, ColorName(index).c_str());
    current = index;
}

BOOL AcLtColorDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    setDialogIcon(*this);
    oddGrid.SubclassDlgItem(idOdd, this);
    // Rows step by 2 and columns by 10, so this grid holds the odd indices 11 to 249. The even
    // grid starts at 18 and steps down, giving 18, 16, 14, 12, 10 in its first column and ending
    // at 248.
    oddGrid.first = 11, oddGrid.rows = 5, oddGrid.rowStep = 2, oddGrid.columns = 24, oddGrid.columnStep = 10;
    evenGrid.SubclassDlgItem(idEven, this);
    evenGrid.first = 18, evenGrid.rows = 5, evenGrid.rowStep = -2, evenGrid.columns = 24,
    evenGrid.columnStep = 10;
    preview.SubclassDlgItem(idPreview, this);
    for (int i = 0; i < 15; ++i) {
        swatches[i].SubclassDlgItem(1002 + i, this);
        // The swatches supply what the grids lack: 1 to 9, then 250 to 255.
        swatches[i].first = i < 9 ? i + 1 : 250 + (i - 9);
    }
    if (CWnd* w = GetDlgItem(idByLayer))
        w->EnableWindow(byLayer != -1);
    if (CWnd* w = GetDlgItem(idByBlock))
        w->EnableWindow(byBlock != -1);
    // Comes after the subclassing so that the preview is repainted; without a current colour the
    // dialog starts with 7.
    SetColor(current == -1 ? 7 : current);
    return TRUE;
}

BOOL AcLtColorDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id >= 1002 && id <= 1026 && (code == BN_CLICKED || code == BN_DOUBLECLICKED)) {
        AcLtColorBtn* button = nullptr;
        if (id == idOdd)
            button = &oddGrid;
        else if (id == idEven)
            button = &evenGrid;
        else if (id == idPreview)
            button = &preview;
        else if (id <= 1016)
            button = &swatches[id - 1002];
        if (button) {
            // The command message carries no position, so the cursor's is used. A click in a gap
            // gives -1 and changes nothing, though a double click still closes the dialog with the
            // current colour.
            POINT p = getCursorPos();
            button->ScreenToClient(&p);
            SetColor(button->HitTest(p));
            if (code == BN_DOUBLECLICKED)
                EndDialog(IDOK);
            return TRUE;
        }
        if (id == idByLayer || id == idByBlock) {
            const int value = id == idByLayer ? 256 : 0;
            current = value;
            preview.first = value;
            preview.Invalidate();
            SetDlgItemText(idEdit, std::to_string(value).c_str());
            if (code == BN_DOUBLECLICKED)
                EndDialog(IDOK);
            return TRUE;
        }
    }
    if (id == idEdit && code == EN_KILLFOCUS) {
        CString text;
        GetDlgItemText(idEdit, text);
        const int parsed = ParseColor(text, byLayer, byBlock);
        // For invalid text the current colour is set again, which puts its name back in the field.
        SetColor(parsed == -1 ? current : parsed);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT AcLtColorDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == privateQuery)
        return 1;
    return CDialog::WindowProc(message, wParam, lParam);
}

} // namespace ts2d270
