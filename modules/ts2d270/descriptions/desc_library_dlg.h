#pragma once
// The dialogs of the description library CC270.LIB: `DlgLibrary` (template
// 134) lists the items of the ticked types, shows the rows of the selected
// one, deletes items (written back on OK) and hands one item's rows back;
// `DlgLibSave` (template 135) stores the caller's rows and type as a named
// item. A save that fails is told to the user and the dialog stays open; the
// library keeps its previous content. A library at its item limit takes no
// new item. One its read did not account for (desc_library_read.h), that
// holds more items than a read gives or that cannot be read is listed as far
// as it was read and is read-only: both dialogs say so when they open
// (`DlgLibrary` in a box, `DlgLibSave` in its message line, naming the file
// and the line or byte where the read stopped) and refuse to write it. Other
// parts a read does not take are kept by the save (desc_library.h). A name or
// row no read would give back equal is refused with the reason; `DlgLibSave`
// refuses rows longer than a read of the library takes. Parts of a library
// the list does not show (a second section of an item's number, sections
// and keys a read does not take) are named when the dialog opens, in the
// same places. A library another changed since the dialog read it gets the
// dialog's change applied to it as it now stands; when another changed what
// the change touches, or removed the library, the save is refused with a
// message naming the cause (as is one whose folder takes no new file) and
// the dialog stays open. Modal, on the caller's thread.

#include "modules/ts2d270/descriptions/desc_library_read.h"
#include "platform/dialog/afxwin.h"

#include <string>
#include <vector>

namespace ts2d270 {

class DlgLibrary : public plat::CDialog {
  public:
    static constexpr plat::UINT IDD = 134;
    enum : int { idNames = 202, idRows = 204, idDelete = 115 };
    explicit DlgLibrary(plat::CWnd* parent) : CDialog(IDD, parent) {}

    // Clears the filter of type 0, then sets the filter of `type` (0..8).
    void SetTypeFilter(int type);
    plat::BOOL OnInitDialog() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    void OnOK() override;

    plat::CListBox names, rowsList;
    LibItems items;
    const LibItem* chosen = nullptr;
    int filters[9] = {};
    int modified = 0;
    LibraryRead library = LibraryRead::whole; // what the read of the file gave
    LibrarySnapshot snapshot;                 // the file as the dialog read it
    std::vector<LibraryChange> deletions;     // what OK writes, for a file changed meanwhile
    LibraryReport report;                     // and where it stopped

  private:
    void fillNames();
    void showRows(const std::string& name);
    void selectNameOrFirst(const std::string& name);
    std::string selectedName();
};

class DlgLibSave : public plat::CDialog {
  public:
    static constexpr plat::UINT IDD = 135;
    enum : int { idName = 205, idMessage = 210 };
    explicit DlgLibSave(plat::CWnd* parent) : CDialog(IDD, parent) {}

    plat::BOOL OnInitDialog() override;
    void OnOK() override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

    plat::CComboBox nameCombo;
    LibItems items;
    std::vector<std::string> rows;
    int type = 0;
    LibraryRead library = LibraryRead::whole; // what the read of the file gave
    LibrarySnapshot snapshot;                 // the file as the dialog read it
    LibraryReport report;                     // and where it stopped
};

// The filter check box of a description type in DlgLibrary.
int LibraryFilterBox(int type);

} // namespace ts2d270
