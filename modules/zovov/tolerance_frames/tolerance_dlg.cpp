/*
 * Lets the user edit the frame grid and keeps it in the settings file between calls. Stored texts
 * are loaded into row objects, and each list line carries a record that leads back to its row. A
 * finished cell edit arrives as a posted message and is copied into the rows of the selected
 * lines, so the rows, not the list, supply the frame text and the saved cells. OK checks that text
 * before storing anything, whereas the window placement is saved whenever the window is destroyed.
 */
#include "modules/zovov/tolerance_frames/tolerance_dlg.h"

#include "common/ini_store.h"
#include "modules/zovov/shared/host_probe.h"
#include "modules/zovov/shared/zovov_app.h"
#include "modules/zovov/tolerance_frames/tolerance.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"

#include <cstdio>

namespace zovov {

namespace {

constexpr const char* widthSection = "TOLTEXT";
constexpr int defaultCellWidth = 40;
constexpr const char* placementKey = "windowPosition";

std::string rowSection(int line) {
    return std::string(widthSection) + std::to_string(line);
}

// Cells count from 0 but width keys from 1, because list column 0 holds the line numbers. Cell 0
// is therefore TEXT.0, shown in column 1 with the width WCOL1.
std::string cellKey(int cell) {
    return "TEXT." + std::to_string(cell);
}

std::string widthKey(int column) {
    return "WCOL" + std::to_string(column);
}

} // namespace

// CListCtrlTol ------------------------------------------------------------

void CListCtrlTol::ApplyToSelected(const char* text, int cell) {
    for (int line = GetNextItem(-1, LVNI_SELECTED); line >= 0; line = GetNextItem(line, LVNI_SELECTED)) {
        auto* record = reinterpret_cast<lib16::CListItemData*>(GetItemData(line));
        lib16::CValueParam* row = record ? record->owner : nullptr;
        if (!row)
            continue;
        SetStringSlot(cell, gridCells, row->cells, text);
        // Shows what the row now holds, not `text`, so the list and the row agree even when the
        // copy could not be made.
        SetItemText(line, cell + 1, row->cells[cell] ? row->cells[cell] : "");
    }
}

BOOL CListCtrlTol::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHEADER*>(lParam);
    CWnd* headerCtrl = GetHeaderCtrl();
    if (header && headerCtrl && header->hdr.hwndFrom == headerCtrl->m_hWnd) {
        const int code = header->hdr.code;
        const bool changing = code == HDN_ITEMCHANGINGA || code == HDN_ITEMCHANGINGW;
        const bool changed = code == HDN_ITEMCHANGEDA || code == HDN_ITEMCHANGEDW;
        // Column 0 (the line numbers) cannot be resized.
        if (header->iItem == 0 && !changed) {
            *result = 1;
            // A result of 1 together with TRUE refuses the action. A completed change is let past
            // this test because it can no longer be refused, only corrected below.
            return TRUE;
        }
        // The headless header tells a new width only after it took it: a
        // column brought below its minimum is set back to it.
        if (changed) {
            const int least = header->iItem == 0 ? numberWidth : minCellWidth;
            const int width = GetColumnWidth(header->iItem);
            // Column 0 is held at exactly its fixed width, the others only at a minimum. The width
            // is set only when it is wrong, so a notice raised by the correction itself finds
            // nothing more to correct.
            if ((header->iItem == 0 && width != numberWidth) || width < least)
                SetColumnWidth(header->iItem, least);
        }
        if (changing || changed) {
            *result = 0;
            // Width notices end here and are not passed to CListCtrlNew.
            return FALSE;
        }
    }
    return CListCtrlNew::OnNotify(wParam, lParam, result);
}

void CListCtrlTol::OnLButtonDown(UINT flags, CPoint point) {
    LVHITTESTINFO info;
    info.pt = point;
    const int line = SubItemHitTest(&info);
    // Only a click on a cell of an existing line reaches the base class. A click on a line number
    // or on empty space just hides the drop button.
    if (line >= 0 && info.iSubItem > 0)
        CListCtrlNew::OnLButtonDown(flags, point);
    else
        HideDropButton();
}

// CTolerance --------------------------------------------------------------

CTolerance::CTolerance(CWnd* owner, std::string settingsFile, std::string tzbIni)
    : CDialog(IDD, owner), settingsFile_(std::move(settingsFile)), tzbIni_(std::move(tzbIni)) {}

CTolerance::~CTolerance() = default;

void CTolerance::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, idList, list);
}

BOOL CTolerance::OnInitDialog() {
    // Has to come first: it runs DoDataExchange, which attaches `list` to its control, and the
    // steps below use that control.
    CDialog::OnInitDialog();
    SetModuleIcon(*this);
    InitFromWindow(this);
    AddControl(&list, anchorTop | anchorLeft | anchorBottom | anchorRight, false);
    for (int id : {IDOK, IDCANCEL})
        AddControl(GetDlgItem(id), anchorBottom | anchorRight, false);
    minWidth = 300;
    minHeight = 140;
    InitColumns();
    LoadRows();
    FillList();
    // Done last, when the anchors, minimum sizes and columns are set, so a size change it causes
    // meets a finished layout.
    PersistWindowPosition(false);
    return TRUE;
}

void CTolerance::InitColumns() {
    list.InsertColumn(0, "", 0, CListCtrlTol::numberWidth);
    for (int column = 1; column <= gridCells; ++column) {
        const int width = plat::ini::getInt(settingsFile_, widthSection, widthKey(column), defaultCellWidth);
        list.InsertColumn(column, std::to_string(column).c_str(), 0, width);
    }
}

bool CTolerance::LoadRows() {
    rows.Clear();
    for (int line = 0; line < gridRows; ++line) {
        auto* row = new (std::nothrow) lib16::CValueParam;
        if (!row || !rows.Append(row)) {
            // Until Append succeeds the row still belongs to this method. Deleting null, after a
            // failed allocation, does nothing.
            delete row;
            return false;
        }
        const std::string section = rowSection(line);
        for (int cell = 0; cell < gridCells; ++cell) {
            char text[100];
            plat::ini::getString(settingsFile_, section.c_str(), cellKey(cell).c_str(), "", text,
                                 sizeof text);
            // A cell without a stored text becomes an owned empty string, not null, so OnOK writes
            // it back like any other.
            SetStringSlot(cell, gridCells, row->cells, text);
        }
    }
    return true;
}

void CTolerance::FillList() {
    list.DeleteAllItems();
    for (lib16::CSeznam* e = rows.First(); e; e = e->Next()) {
        auto* row = static_cast<lib16::CValueParam*>(e);
        const int count = list.GetItemCount();
        const int line = list.InsertItem(count, std::to_string(count + 1).c_str());
        // The line's item data is this record, whose owner is the row inside `rows`.
        // ApplyToSelected and PreTranslateMessage reach the row through it, so the rows must stay
        // in place while the list shows them.
        auto* record = new lib16::CListItemData(0);
        record->owner = row;
        for (int cell = 0; cell < gridCells; ++cell) {
            // Numbered like the list columns, so cell 0 gets 1.
            auto* cellRecord = new lib16::CListItemData(static_cast<unsigned>(cell + 1));
            cellRecord->flags = lib16::CListItemData::editable;
            cellRecord->owner = row;
            record->Append(cellRecord);
            list.SetItemText(line, cell + 1, row->cells[cell] ? row->cells[cell] : "");
        }
        list.SetItemData(line, reinterpret_cast<std::uintptr_t>(record));
        row->row = line;
    }
}

void CTolerance::PersistWindowPosition(bool save) {
    prf_store store;
    if (!store.open(tzbIni_.c_str(), "Zovov"))
        return;
    if (save)
        SaveWindowSize(this, store, placementKey);
    else
        LoadWindowSize(this, store, placementKey, true);
}

void CTolerance::OnOK() {
    if (!UpdateData(TRUE))
        return;
    std::string text = BuildFrameText(rows);
    // The frame text is one text value of the drawing: a longer one would be
    // cut there, and an empty one would draw a frame of nothing. Either is
    // refused before anything is stored and the dialog stays open.
    if (text.empty() || text.size() > drawingTextLimit) {
        const int id = text.empty() ? textFrameEmpty : textFrameTooLong;
        char message[256];
        // The resource text is the format, and its %d receives the limit. A text without %d
        // ignores the extra argument.
        std::snprintf(message, sizeof message, ZovovText(id), int(drawingTextLimit));
        const char* title = HostAppTitle();
        // When the resources have no such text, an empty one is passed on purpose, which
        // ShowModuleBox replaces with its own wording.
        ShowModuleBox(m_hWnd, *ZovovText(id) ? message : "", title ? title : "",
                      plat::MB_OK | plat::MB_ICONWARNING);
        return;
    }
    plat::ini::Batch batch(settingsFile_); // widths and cells in one replace
    for (int column = 1; column <= gridCells; ++column) {
        char width[16];
        std::snprintf(width, sizeof width, "%i", list.GetColumnWidth(column));
        plat::ini::writeString(settingsFile_, widthSection, widthKey(column).c_str(), width);
    }
    for (lib16::CSeznam* e = rows.First(); e; e = e->Next()) {
        auto* row = static_cast<lib16::CValueParam*>(e);
        const std::string section = rowSection(row->row);
        for (int cell = 0; cell < gridCells; ++cell)
            if (row->cells[cell])
                plat::ini::writeString(settingsFile_, section.c_str(), cellKey(cell).c_str(),
                                       row->cells[cell]);
    }
    batch.commit();
    // Set before the base class closes the dialog, because the caller reads it once DoModal has
    // returned IDOK.
    resultText = std::move(text);
    CDialog::OnOK();
}

BOOL CTolerance::PreTranslateMessage(MSG* msg) {
    if (msg->message == lib16::WM_LIST_CELL_CHANGED) {
        // The message carries the list column and the line. Column 1 is cell 0, hence the column -
        // 1 below; column 0 and lines without a record are ignored, but the message still counts
        // as handled.
        const int column = static_cast<int>(msg->wParam), line = static_cast<int>(msg->lParam);
        auto* record = line >= 0 ? reinterpret_cast<lib16::CListItemData*>(list.GetItemData(line)) : nullptr;
        if (record && record->owner && column >= 1 && column <= gridCells) {
            const CString text = list.GetItemText(line, column);
            list.ApplyToSelected(text.c_str(), column - 1);
        }
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CTolerance::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == hostProbeMessage)
        return onHostProbe(wParam, lParam);
    // TRUE keeps the default handling from replacing the cursor that the resizing code has just
    // set.
    if (message == WM_SETCURSOR && resizeWnd::OnSetCursor(this, nullptr))
        return TRUE;
    return CDialog::WindowProc(message, wParam, lParam);
}

void CTolerance::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    resizeWnd::OnSize(this, cx, cy, true, nullptr);
}

void CTolerance::OnMouseMove(UINT flags, CPoint point) {
    // The resizing code sees the movement first, and the dialog gets only what it did not use.
    if (!resizeWnd::OnMouseMove(this, point))
        CDialog::OnMouseMove(flags, point);
}

void CTolerance::OnGetMinMaxInfo(MINMAXINFO* info) {
    CDialog::OnGetMinMaxInfo(info);
    resizeWnd::OnGetMinMaxInfo(info);
}

void CTolerance::OnDestroy() {
    // The window must still exist for its placement to be read, so this precedes the base call. It
    // runs after Cancel as well, unlike the saving of cells and column widths.
    PersistWindowPosition(true);
    CDialog::OnDestroy();
}

} // namespace zovov
