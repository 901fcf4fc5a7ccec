#pragma once
// For the water sheet's picture tests. The preview paints in slices of a
// time budget, each asking for the next, and a picture of the sheet takes one
// paint of each window: on a busy machine the first slice may end before the
// scheme or its highlight is drawn. This sheet, before it paints, runs the
// preview's slices until its paint is complete, as the pending paints would.

#include "modules/drenix/water/calc_sheet.h"
#include "platform/dialog/controls.h"
#include "platform/gdi/gdi.h"

#include <algorithm>

namespace drenix::water_testing {

struct CompletePreviewSheet : CPCalcSheet {
    explicit CompletePreviewSheet(ConduitCalc* calc) : CPCalcSheet(nullptr, calc) {}
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (message == plat::WM_PAINT && routePage() && routePage()->m_hWnd) {
            previewBtn& preview = routePage()->preview;
            const plat::RECT r = plat::getClientRect(preview.m_hWnd);
            plat::CBitmap scratch;
            if (scratch.CreateBitmap(std::max<int>(r.right, 1), std::max<int>(r.bottom, 1), 0)) {
                plat::CDC dc;
                dc.Attach(scratch);
                int slices = 0;
                do
                    plat::paintWindow(preview.m_hWnd, dc);
                while (!preview.paintComplete() && ++slices < 1000);
            }
        }
        return CPCalcSheet::WindowProc(message, wParam, lParam);
    }
};

} // namespace drenix::water_testing
