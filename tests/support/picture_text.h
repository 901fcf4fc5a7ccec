#pragma once
// What a test reads from a saved picture of a dialog, a sheet or a control: where a text shows, drawn
// as the controls draw theirs (the dialog font, antialiased), and the colours it shows in. A picture of
// the wrong page, of a control holding another text or of a row not selected does not pass, where a
// look at the caption bar alone would.

#include "platform/gdi/gdi.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vxtest::pictures {

// A text as a picture shows it: the top left of its strokes' box, and the colours of its ground and of
// its strokes.
struct TextSeen {
    plat::POINT at;
    plat::SIZE size; // of the strokes' box
    plat::COLORREF ground = 0, ink = 0;
};

// The whole of any picture.
inline constexpr plat::RECT anywhere{0, 0, 1 << 20, 1 << 20};

// A picture a dialog script saved (empty when the file is missing or damaged: a test fails on it).
plat::CBitmap load(const std::filesystem::path& file);

// Every place inside `within` where `text` shows in `font` as one line (a mnemonic's ampersand not
// drawn): every pixel of the box of its strokes as the text drawn alone there shows it, over an even
// ground in one ink far from the ground in colour, antialiased edges too. One pixel may differ (a caret's
// or a focus frame's dot).
std::vector<TextSeen> findText(const plat::CBitmap& picture, std::string_view text,
                               const plat::RECT& within = anywhere,
                               const plat::CFont& font = plat::dialogFont());

// The one place a text shows; the test fails when it shows nowhere or more than once.
TextSeen textOnce(const plat::CBitmap& picture, std::string_view text, const plat::RECT& within = anywhere,
                  const plat::CFont& font = plat::dialogFont());

// The first place a text shows inside `within`, row by row from the top ({-100, -100}: nowhere); for a
// header or a row's label that other texts repeat further down or right.
plat::POINT firstPlace(const plat::CBitmap& picture, std::string_view text,
                       const plat::RECT& within = anywhere);

// The texts that do not show anywhere in `within` (empty when the picture shows them all).
std::vector<std::string> missingTexts(const plat::CBitmap& picture, const std::vector<std::string>& texts,
                                      const plat::RECT& within = anywhere);

// Whether the check box left of a label (shown once) shows its mark: dark pixels inside the box's frame.
bool boxChecked(const plat::CBitmap& picture, std::string_view label);

// A grid's cell: its text, the header of its column and the label of its row.
struct GridCell {
    const char* text;
    const char* column;
    const char* row;
};

// Each cell's text shows once, under its column's header and level with its row's label. The headers'
// row is where `headerRow` (a header that shows nowhere above it) shows first; the rows' labels stand
// left of the first column's header `firstColumn`.
void expectCellsInPlace(const plat::CBitmap& picture, const char* headerRow, const char* firstColumn,
                        const std::vector<GridCell>& cells);

// The share of the pixels of `area` of a picture that have `colour`.
double shareOf(const plat::CBitmap& picture, const plat::RECT& area, plat::COLORREF colour);

} // namespace vxtest::pictures
