#include "modules/ts2d270/descriptions/desc_library_dlg.h"

#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "modules/ts2d270/descriptions/desc_library_read.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/msgbox/msgbox.h"

#include <algorithm>
#include <cstdio>

namespace ts2d270 {

using namespace plat;

namespace {

constexpr int textReplaceItem = 85, textRefusedName = 86, textLibraryFull = 92, textLibraryRowTooLong = 111;
// A read of the library takes a row with a buffer of 260.
constexpr std::size_t longestRow = 259;

std::string formatted(int id, const std::string& argument) {
    const std::string format = moduleText(id);
    std::vector<char> out(format.size() + argument.size() + 64);
    std::snprintf(out.data(), out.size(), format.c_str(), argument.c_str());
    return out.data();
}

// Saves a dialog's change to the default library and tells the user when
// it was not saved; true when saved (or there is no library path).
bool saveChanges(const LibItems& items, const std::vector<LibraryChange>& changes,
                 const LibrarySnapshot& snapshot) {
    std::string path;
    if (!LibraryPath(path))
        return true;
    const LibrarySave saved = SaveLibraryChanges(items, changes, snapshot, path);
    if (saved == LibrarySave::saved)
        return true;
    messageBox(LibrarySaveText(saved, path), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

} // namespace

int LibraryFilterBox(int type) {
    return type == 0 ? 114 : type == 1 ? 119 : 193 + type;
}

void DlgLibrary::SetTypeFilter(int type) {
    filters[0] = 0;
    if (type >= 0 && type <= 8)
        filters[type] = 1;
}

BOOL DlgLibrary::OnInitDialog() {
    CDialog::OnInitDialog();
    setDialogIcon(*this);
    names.SubclassDlgItem(idNames, this);
    rowsList.SubclassDlgItem(idRows, this);
    report = LoadDefaultLibraryReported(items, snapshot);
    library = report.read;
    for (int t = 0; t < 9; ++t)
        CheckDlgButton(LibraryFilterBox(t), filters[t] ? 1 : 0);
    fillNames();
    selectNameOrFirst("");
    // Listed as far as it was read; the user learns at once that it is read-only,
    // or that it holds what the list does not show.
    if (!LibraryWritable(library))
        messageBox(LibraryNotWritableText(report, false), MB_OK | MB_ICONEXCLAMATION);
    else if (!report.notTaken.empty())
        messageBox(LibraryUnlistedText(report), MB_OK | MB_ICONINFORMATION);
    return TRUE;
}

void DlgLibrary::fillNames() {
    names.ResetContent();
    for (const auto& item : items)
        if (item->TYPE >= 0 && item->TYPE <= 8 && filters[item->TYPE])
            names.AddString(item->NAME.c_str());
}

void DlgLibrary::showRows(const std::string& name) {
    rowsList.ResetContent();
    for (const auto& item : items)
        if (item->NAME == name) {
            for (const std::string& r : item->rows)
                rowsList.AddString(r.c_str());
            return;
        }
}

std::string DlgLibrary::selectedName() {
    const int at = names.GetCurSel();
    if (at < 0)
        return {};
    CString text;
    names.GetText(at, text);
    return text;
}

void DlgLibrary::selectNameOrFirst(const std::string& name) {
    int at = 0;
    for (int i = 0; i < names.GetCount() && !name.empty(); ++i) {
        CString text;
        names.GetText(i, text);
        if (text == name) {
            at = i;
            break;
        }
    }
    names.SetCurSel(names.GetCount() ? at : -1);
    showRows(selectedName());
}

BOOL DlgLibrary::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == idNames && code == LBN_SELCHANGE) {
        showRows(selectedName());
        return TRUE;
    }
    if (code == BN_CLICKED) {
        for (int t = 0; t < 9; ++t)
            if (id == LibraryFilterBox(t)) {
                for (int k = 0; k < 9; ++k)
                    filters[k] = IsDlgButtonChecked(LibraryFilterBox(k)) ? 1 : 0;
                const std::string keep = selectedName();
                fillNames();
                selectNameOrFirst(keep);
                return TRUE;
            }
        if (id == idDelete) {
            const int at = names.GetCurSel();
            if (at >= 0) {
                const std::string name = selectedName();
                std::string next;
                if (at + 1 < names.GetCount()) {
                    CString text;
                    names.GetText(at + 1, text);
                    next = text;
                }
                LibraryChange deletion{LibraryChange::Kind::remove, name, 0, {}, {}};
                for (const auto& item : items)
                    if (item->NAME == name)
                        deletion.asRead.push_back(LibItem{item->TYPE, item->NAME, item->rows});
                deletions.push_back(std::move(deletion));
                std::erase_if(items, [&](const auto& item) { return item->NAME == name; });
                modified = 1;
                fillNames();
                selectNameOrFirst(next);
            }
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void DlgLibrary::OnOK() {
    const std::string name = selectedName();
    chosen = nullptr;
    for (const auto& item : items)
        if (!name.empty() && item->NAME == name) {
            chosen = item.get();
            break;
        }
    if (modified && !LibraryWritable(library)) {
        messageBox(LibraryNotWritableText(report, false), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // An item of the binary form whose values the INI form cannot carry.
    if (modified && !LibraryValuesWritable(items)) {
        messageBox(LibraryValueFaultText(items), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Not saved: the deletions stay unsaved; the user is told and may try again or cancel.
    if (modified && !saveChanges(items, deletions, snapshot))
        return;
    modified = 0;
    deletions.clear();
    CDialog::OnOK();
}

BOOL DlgLibSave::OnInitDialog() {
    CDialog::OnInitDialog();
    setDialogIcon(*this);
    report = LoadDefaultLibraryReported(items, snapshot);
    library = report.read;
    nameCombo.SubclassDlgItem(idName, this);
    for (const auto& item : items)
        nameCombo.AddString(item->NAME.c_str());
    SetDlgItemText(idName, "UNNAMED");
    if (!LibraryWritable(library))
        SetDlgItemText(idMessage, LibraryNotWritableText(report, false).c_str());
    else if (!report.notTaken.empty())
        SetDlgItemText(idMessage, LibraryUnlistedText(report).c_str());
    return TRUE;
}

void DlgLibSave::OnOK() {
    CString name;
    GetDlgItemText(idName, name);
    if (name.empty() || collateCompare(name.c_str(), "UNNAMED") == 0) {
        messageBox(formatted(textRefusedName, name), MB_OK);
        return;
    }
    LibItem* target = nullptr;
    for (const auto& item : items)
        if (collateCompare(item->NAME.c_str(), name.c_str()) == 0) {
            target = item.get();
            break;
        }
    // Refused in the dialog's message line, the file untouched: a library
    // that holds more than was read would lose what was not read, a full one
    // would give the new item a place no read reaches.
    if (!LibraryWritable(library)) {
        SetDlgItemText(idMessage, LibraryNotWritableText(report, false).c_str());
        return;
    }
    // A longer row would come back cut from the next read of the library.
    if (std::any_of(rows.begin(), rows.end(), [](const std::string& r) { return r.size() > longestRow; })) {
        SetDlgItemText(idMessage, moduleText(textLibraryRowTooLong).c_str());
        return;
    }
    if (!target && items.size() >= libraryItemLimit) {
        SetDlgItemText(idMessage, moduleText(textLibraryFull).c_str());
        return;
    }
    if (target && messageBox(formatted(textReplaceItem, name), MB_OKCANCEL) == IDCANCEL)
        return;
    // What the file held stays as it was until the new library is whole.
    LibItem before;
    const bool added = !target;
    LibraryChange put{LibraryChange::Kind::put, name, type, rows, {}};
    if (target)
        put.asRead.push_back(LibItem{target->TYPE, target->NAME, target->rows});
    if (added) {
        items.push_back(std::make_unique<LibItem>());
        target = items.back().get();
    } else {
        before = *target;
    }
    target->NAME = name;
    target->TYPE = type;
    target->rows = rows;
    auto undo = [&] {
        if (added)
            items.pop_back();
        else
            *target = before;
    };
    // A value no read would give back equal, of this item or of one the
    // binary form held: refused with the reason, nothing written.
    if (!LibraryValuesWritable(items)) {
        SetDlgItemText(idMessage, LibraryValueFaultText(items).c_str());
        undo();
        return;
    }
    if (!saveChanges(items, {put}, snapshot)) {
        undo();
        return;
    }
    CDialog::OnOK();
}

LRESULT DlgLibSave::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == privateQuery)
        return 1;
    return CDialog::WindowProc(message, wParam, lParam);
}

} // namespace ts2d270
