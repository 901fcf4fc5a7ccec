/*
 * Runs the feature-control frame command: it checks the host, lets the user fill the grid in a
 * modal dialog, and writes the resulting text to the drawing as one TOLERANCE entity. The grid's
 * cells are separately allocated strings, and the slot functions here are how the dialog changes
 * them. Cancelling or any failed check returns 0 before anything is drawn.
 */
#include "modules/zovov/tolerance_frames/tolerance.h"
#include "modules/zovov/shared/committed_output.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/zovov/shared/zovov_app.h"
#include "modules/zovov/tolerance_frames/tolerance_dlg.h"

#include <cstring>
#include <new>

namespace zovov {

// The CAD host that draws feature-control frames (the other CAD platform).
constexpr int frameHostKind = 3;

void FreeStringSlot(int index, char** slots) {
    delete[] slots[index];
    slots[index] = nullptr;
}

bool SetStringSlot(int index, int count, char** slots, const char* text) {
    if (!slots || index < 0 || index >= count)
        return false;
    // The old text goes first, so `text` must not point into this slot, and the slot stays null
    // when memory runs out. An empty `text` is still stored as an owned empty string, which
    // differs from null.
    FreeStringSlot(index, slots);
    if (!text)
        return true;
    const std::size_t n = std::strlen(text);
    char* copy = new (std::nothrow) char[n + 1];
    if (!copy)
        return false;
    std::memcpy(copy, text, n + 1);
    slots[index] = copy;
    return true;
}

std::string BuildFrameText(const lib16::CSeznam& rows) {
    std::string text;
    // A row with the cells "a" and "b" gives "%%va%%vb\n". Null and empty cells leave no marker,
    // and a row without text leaves no blank line.
    for (const lib16::CSeznam* e = rows.First(); e; e = e->Next()) {
        const auto* row = static_cast<const lib16::CValueParam*>(e);
        std::string part;
        for (const char* cell : row->cells)
            if (cell && *cell)
                part += std::string("%%v") + cell;
        if (!part.empty())
            text += part + "\n";
    }
    return text;
}

resbuf_16* WriteTolerance(const char* layer, const double point[3], const char* text) {
    const double normal[3] = {0, 0, 1}, direction[3] = {1, 0, 0};
    return buildList(0, "TOLERANCE", 100, "AcDbEntity", 67, 0, 8, layer ? layer : "", 62, 256, 48, 1.0, 284,
                     0, 100, "AcDbFcf", 3, "VORNEX", 10, point, 1, text ? text : "", 210, normal, 11,
                     direction, LIST_END);
}

int RunSetToleranceIC(void** table, const char* layer, const double point[3]) {
    if (!table || !point)
        return 0;
    // Tested before InitModule, so a host of another kind gets 0 without a message box about
    // missing functions.
    auto hostKind = export2d::slot<export2d::slotGetHostKind>(table);
    if (!hostKind || hostKind() != frameHostKind)
        return 0;
    CZovovApp& app = theApp();
    // The host bound first; the module's state stays current for the dialog.
    if (!app.InitModule())
        return 0;
    AFX_MANAGE_STATE(&app.moduleState);
    auto acadWindow = export2d::slot<export2d::slotGetAcadWindow>(table);
    CWnd* owner = acadWindow ? CWnd::FromHandle(static_cast<HWND>(acadWindow())) : nullptr;
    // Declared outside the block so that the text outlives the dialog, which is destroyed before
    // the entity is written.
    char text[frameTextSize];
    {
        CTolerance dialog(owner, app.settingsPath, app.tzbIniPath);
        if (dialog.DoModal() != IDOK)
            return 0;
        // The dialog refuses a text that does not fit; the copy stays bounded all the same.
        CopyBounded(text, sizeof text, dialog.resultText.c_str());
    }
    return WriteCommitted(table, WriteTolerance(layer, point, text));
}

} // namespace zovov
