#pragma once
// The colour-index palette of the modules' dialogs and previews: colour
// numbers (ACI: 1 to 255, 0 ByBlock, 256 ByLayer) to GDI colour references
// (0x00BBGGRR), with the contrast rule for colour 7, and the small per-view
// table the preview painter resolves numbers through. One copy, linked by
// every module that draws colours (library aci_palette). No state but the
// table object's; no threads.

#include <cstdint>
#include <vector>

using COLORREF = std::uint32_t;

constexpr COLORREF rgbColour(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16;
}

// A colour number as RGB; 0 and 256 first become byBlock and byLayer (-1:
// none, giving 0). 7 and numbers outside the palette are the contrast colour:
// black on a background whose R + G + B is at least 382, else white.
COLORREF aciToRgb(int index, int byLayerIndex, int byBlockIndex, COLORREF background);
// The swatch variant: 0 black, 7 and 255 white, numbers outside the palette
// the grey of the index's top byte.
COLORREF aciSwatchRgb(int index, int byLayerIndex, int byBlockIndex);

namespace GDI {

// The colours of one view: pass-through (mode 0) or indexed by colour number (mode 1).
class colorTable {
  public:
    int color(int number) const;
    // Mode 1: the 257 colours of the numbers 0 to 256 against `background`; mode 0: pass-through.
    bool loadAci(int mode, COLORREF background);
    int mode() const { return mode_; }

  private:
    std::vector<COLORREF> entries_;
    int mode_ = 0;
};

} // namespace GDI
