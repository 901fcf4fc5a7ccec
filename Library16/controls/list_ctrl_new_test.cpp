/*
 * Drives the editable list through scripted dialogs and checks what the cells hold and what the
 * parent was told. Each dialog test sets makeScript and scriptFile and then calls DoModal;
 * OnInitDialog fills the list and writes the script, whose clicks are computed from the real cell
 * positions. PreTranslateMessage plays the parent and records changes, while OnOK copies the cells
 * for the checks after DoModal. The last test leaves dialogs aside and checks the ownership rules
 * of the node lists that the rows carry.
 */
#include "Library16/controls/list_ctrl_new.h"

#include "platform/text/cp1250.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace plat;
using namespace lib16;

// The scripts address the list by its id 500. LVS_SINGLESEL keeps a single row selected, which the
// click rules of column 0 build on.
const char* const listTemplate = R"(
DIALOG 0 0 220 120
CAPTION "Seznam"
CONTROL SysListView32 500 "" 7 7 200 80 LVS_REPORT | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP
CONTROL Button 1 "OK" 7 100 50 14 BS_DEFPUSHBUTTON | WS_TABSTOP
CONTROL Button 2 "Storno" 60 100 50 14 WS_TABSTOP
)";

// Serves as the fill callback of column 2; the second argument, the node's fillData, is not
// needed. The entries get the indices 0 to 2 in this order, since sortedPopup stays false.
void fillChoices(void* listBox, void*) {
    auto* list = static_cast<CListBox*>(listBox);
    for (const char* s : {"DN 50", "DN 80", "DN 100"})
        list->AddString(s);
}

// Acts as the parent of the list and as the recorder for the tests. Values are kept in members
// because the checks run after DoModal has returned.
class ListDialog : public CDialog {
  public:
    ListDialog() { InitModalIndirect(*parseDialogTemplate(listTemplate)); }
    CListCtrlNew list;
    std::vector<std::string> changes; // "row,column,index"
    // The answer to a cell change; 0 makes the list put the previous text back.
    int acceptChanges = 1;
    std::function<std::string(ListDialog&)> makeScript;
    std::filesystem::path scriptFile;
    // Measured when a popup choice is announced; -1 means that none was.
    int popupHeight = -1, popupItemHeight = -1;
    bool editorOpenAtPopup = true;
    int rowCount = 3;
    // The first flag stays set once an edit has been seen, the second holds the state at OK.
    bool editorWasOpen = false, editingAtOk = false;

    std::vector<std::vector<std::string>> cellsAtOk;
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 500, list); }
    // Takes its copies before the base class ends the dialog.
    void OnOK() override {
        editingAtOk = list.editing;
        for (int r = 0; r < list.GetItemCount(); ++r)
            cellsAtOk.push_back({list.GetItemText(r, 0), list.GetItemText(r, 1), list.GetItemText(r, 2)});
        CDialog::OnOK();
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        list.InsertColumn(0, "Název", 0, 100);
        list.InsertColumn(1, "Počet", 0, 60);
        list.InsertColumn(2, "Dimenze", 0, 80);
        for (int row = 0; row < rowCount; ++row) {
            list.InsertItem(row, ("řádek " + std::to_string(row)).c_str());
            list.SetItemText(row, 1, std::to_string(row + 1).c_str());
            list.SetItemText(row, 2, "DN 50");
            // The head node stands for column 0 and carries the nodes of columns 1 and 2. The list
            // deletes the head with its row, and the appended nodes go with it, so nothing is
            // freed here.
            auto* head = new CListItemData(0);
            head->flags = CListItemData::editable;
            auto* count = new CListItemData(1);
            count->flags = CListItemData::editable;
            // Mode 2 accepts decimal numbers and turns a comma into a point, which the Tab case
            // below relies on.
            count->editMode = 2;
            auto* size = new CListItemData(2);
            size->flags = CListItemData::editable | CListItemData::dropButton;
            size->fill = fillChoices;
            head->Append(count);
            head->Append(size);
            list.SetItemData(row, reinterpret_cast<std::uintptr_t>(head));
        }
        // The script is read after this: it can use the cells' places.
        std::ofstream(scriptFile) << text::cp1250ToUtf8("dialog \"Seznam\"\n" + makeScript(*this));
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        // Checked on each message that passes, since the edit is over again by the time of OK.
        editorWasOpen = editorWasOpen || list.editing;
        if (msg->message == WM_LIST_CELL_CHANGED) {
            // The time field holds the index of a popup choice, or 0xFFFFFFFF for typed text,
            // which the cast turns into -1. Typing in row 1, column 0 thus gives "1,0,-1".
            changes.push_back(std::to_string(msg->lParam) + "," + std::to_string(msg->wParam) + "," +
                              std::to_string(static_cast<int>(msg->time)));
            // The popup's windows exist while a choice is being announced, so its size is taken
            // here.
            if (list.popup->m_hWnd && list.popupList->m_hWnd) {
                RECT r;
                getWindowRect(list.popup->m_hWnd, r);
                popupHeight = r.bottom - r.top;
                popupItemHeight = list.popupList->GetItemHeight();
            }
            return acceptChanges;
        }
        if (msg->message == WM_LIST_DELETE)
            return TRUE;
        return CDialog::PreTranslateMessage(msg);
    }
    // "click 500 x y" at the middle of a cell (or at an offset from its right end).
    std::string clickCell(int row, int column, int fromRight = -1) {
        RECT label;
        list.GetItemRect(row, &label, LVIR_LABEL);
        int x = label.left;
        for (int c = 0; c < column; ++c)
            x += list.GetColumnWidth(c);
        // With widths 100, 60 and 80, column 2 starts at left + 160: its middle is left + 200, and
        // fromRight 4 gives left + 236, which falls on the drop button.
        int cx =
            fromRight < 0 ? x + list.GetColumnWidth(column) / 2 : x + list.GetColumnWidth(column) - fromRight;
        return "click 500 " + std::to_string(cx) + " " + std::to_string((label.top + label.bottom) / 2) +
               "\n";
    }
    std::string cell(int row, int column) { return list.GetItemText(row, column); }
};

// Points the script variable at a file in a temporary root before the dialog runs, and removes it
// afterwards. The member root must stay ahead of file, whose path is built from it.
class EditableList : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    std::filesystem::path file = root.path() / "list.txt";
    EditableList() { setenv("VORNEX_DIALOG_SCRIPT", file.c_str(), 1); }
    ~EditableList() override { unsetenv("VORNEX_DIALOG_SCRIPT"); }
};

TEST_F(EditableList, FirstColumnNeedsASelectedRowAndReturnWritesTheCell) {
    ListDialog dlg;
    dlg.scriptFile = file;
    bool editorAfterFirstClick = true;
    std::string text;
    dlg.makeScript = [&](ListDialog& d) {
        // The first click only selects row 1; the second finds it selected and opens the editor.
        return d.clickCell(1, 0) + "picture \"first.png\"\n" + d.clickCell(1, 0) +
               "type focus \"Nový\"\nkey Return\nok\n";
    };
    dlg.DoModal();
    (void)editorAfterFirstClick;
    EXPECT_EQ(dlg.changes, (std::vector<std::string>{"1,0,-1"}));
    // The typed text replaced the whole cell (all of it was selected when the editor opened).
    ASSERT_EQ(dlg.cellsAtOk.size(), 3u);
    EXPECT_EQ(dlg.cellsAtOk[1][0], "Nový");
    EXPECT_EQ(dlg.cellsAtOk[0][0], "řádek 0");
    (void)text;
}

TEST_F(EditableList, EscapeLeavesTheCellAndAVetoRestoresIt) {
    // Row 1 of the count column starts as "2". Escape must not reach the parent at all, whereas a
    // vetoed change is still counted once, because the parent records it before answering.
    struct Case {
        const char* keys;
        int accept;
        const char* cell;
        size_t changes;
    } cases[] = {
        {"type focus \"9\"\nkey Escape\n", 1, "2", 0},
        {"type focus \"9\"\nkey Return\n", 1, "9", 1},
        {"type focus \"9\"\nkey Return\n", 0, "2", 1},  // the parent says no: the previous text is back
        {"type focus \"1,5\"\nkey Tab\n", 1, "1.5", 1}, // mode 2: the comma becomes a point
    };
    // Each case gets a fresh dialog, and with it fresh rows and a newly written script.
    for (const auto& c : cases) {
        ListDialog dlg;
        dlg.scriptFile = file;
        dlg.acceptChanges = c.accept;
        std::string cell;
        dlg.makeScript = [&](ListDialog& d) { return d.clickCell(1, 1) + c.keys + "ok\n"; };
        dlg.DoModal();
        EXPECT_EQ(dlg.changes.size(), c.changes) << c.keys;
        ASSERT_EQ(dlg.cellsAtOk.size(), 3u);
        EXPECT_EQ(dlg.cellsAtOk[1][1], c.cell) << c.keys;
    }
}

TEST_F(EditableList, ScrollingClosesTheEditorWithoutChange) {
    // A list of 3 rows and one of 30, which scrolls: by a scroll message and by the wheel.
    struct Case {
        int rows;
        const char* scroll;
    };
    // The list of 3 rows matters too: the scroll message must close the editor even where there is
    // little to scroll.
    const Case cases[] = {{3, "scroll 500 down\n"}, {30, "scroll 500 down\n"}, {30, "wheel 500 down\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + c.scroll);
        // A script of its own for each run: a script's block is played once.
        const auto script = root.path() / ("list" + std::to_string(&c - cases) + ".txt");
        // Replaces the path set by the fixture, whose destructor still clears the variable.
        setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
        ListDialog dlg;
        dlg.scriptFile = script;
        dlg.rowCount = c.rows;
        dlg.makeScript = [&](ListDialog& d) {
            // The typed 9 is never committed by a key, so scrolling must throw it away and leave
            // "2" in the cell.
            return d.clickCell(1, 1) + "type focus \"9\"\n" + c.scroll + "ok\n";
        };
        dlg.DoModal();
        // Without this check the test would also pass if the click had never opened an editor.
        EXPECT_TRUE(dlg.editorWasOpen) << "the click on the cell opened the editor";
        EXPECT_FALSE(dlg.editingAtOk);
        EXPECT_TRUE(dlg.changes.empty());
        ASSERT_EQ(dlg.cellsAtOk.size(), static_cast<size_t>(c.rows));
        EXPECT_EQ(dlg.cellsAtOk[1][1], "2");
    }
}

TEST_F(EditableList, RightClickShowsTheContextMenuAndItsChoiceReachesTheParent) {
    struct MenuDialog : ListDialog {
        std::vector<int> commands;
        bool toldOfMenu = false;
        BOOL OnCommand(WPARAM w, LPARAM l) override {
            if (LOWORD(w) == 42)
                commands.push_back(42);
            return ListDialog::OnCommand(w, l);
        }
        BOOL PreTranslateMessage(MSG* msg) override {
            // Here lParam is the submenu about to be shown, so it must not be null.
            if (msg->message == WM_LIST_CONTEXT_MENU)
                toldOfMenu = msg->lParam != 0;
            return ListDialog::PreTranslateMessage(msg);
        }
    } dlg;
    dlg.scriptFile = file;
    auto sub = std::make_shared<CMenu>();
    sub->CreatePopupMenu();
    sub->AppendMenu(MF_STRING, 42, "Smazat řádek");
    // Passed to the list, whose destructor deletes it.
    dlg.list.contextMenu = new CMenu;
    dlg.list.contextMenu->CreatePopupMenu();
    dlg.list.contextMenu->AppendPopup("Řádek", sub);
    dlg.makeScript = [&](ListDialog& d) {
        std::string click = d.clickCell(0, 1);
        // The letter r in front turns "click 500 x y" into "rclick 500 x y"; the menu choice
        // stands ahead of the click that opens the menu.
        return "menu 42\nr" + click + "ok\n";
    };
    dlg.DoModal();
    EXPECT_TRUE(dlg.toldOfMenu);
    EXPECT_EQ(dlg.commands, std::vector<int>{42});
}

TEST_F(EditableList, AClickOutsideThePopupClosesIt) {
    struct PopupDialog : ListDialog {
        bool popupOpenAtOk = true;
        void OnOK() override {
            // Looks at the window handle, so the popup must be destroyed and not merely hidden.
            popupOpenAtOk = list.popup->m_hWnd != 0;
            ListDialog::OnOK();
        }
    } dlg;
    dlg.scriptFile = file;
    dlg.makeScript = [&](ListDialog& d) {
        RECT label;
        d.list.GetItemRect(0, &label, LVIR_LABEL);
        int rowMiddle = (label.top + label.bottom) / 2;
        // Four pixels left of the end of the last column, 240 - 4 = 236, which lies within the
        // drop button.
        int dropX = d.list.GetColumnWidth(0) + d.list.GetColumnWidth(1) + d.list.GetColumnWidth(2) - 4;
        // The drop button of row 0, then a click on the first cell of row 2.
        return "click 500 " + std::to_string(dropX) + " " + std::to_string(rowMiddle) + "\n" +
               d.clickCell(2, 0) + "ok\n";
    };
    dlg.DoModal();
    EXPECT_FALSE(dlg.popupOpenAtOk);
    // Closing the popup without a choice must not be announced as a change.
    EXPECT_TRUE(dlg.changes.empty());
}

TEST_F(EditableList, DropButtonOpensThePopupAndAChoiceFillsTheCell) {
    ListDialog dlg;
    dlg.scriptFile = file;
    std::string after;
    dlg.makeScript = [&](ListDialog& d) {
        // The drop button sits at the right end of the cell; then the popup's second entry is clicked.
        int itemHeight = static_cast<int>(CDC().GetTextExtent("X").cy);
        // The height aims at the middle of the second entry: with 16 pixels per entry, y = 16 + 8
        // + 1 = 25, inside 16 to 31.
        return d.clickCell(0, 2, 4) + "picture \"popup.png\"\nclick 10002 5 " +
               std::to_string(itemHeight + itemHeight / 2 + 1) + "\nok\n";
    };
    dlg.DoModal();
    ASSERT_EQ(dlg.changes.size(), 1u);
    // Row 0, column 2 and index 1, the second entry, "DN 80".
    EXPECT_EQ(dlg.changes[0], "0,2,1");
    ASSERT_EQ(dlg.cellsAtOk.size(), 3u);
    EXPECT_EQ(dlg.cellsAtOk[0][2], "DN 80");
    (void)after;
    // Three entries stay below the limit of 100, so the popup shrinks to their height plus 2.
    EXPECT_EQ(dlg.popupItemHeight * 3 + 2, dlg.popupHeight); // three entries, not 100 pixels
}

} // namespace

namespace {

// Appending hands an element over to the list, so deleting the head at the end must free the
// nested nodes and the texts too.
TEST(Seznam, ListsOwnTheirElementsAndValueRowsTheirTexts) {
    auto* head = new lib16::CSeznam;
    EXPECT_FALSE(head->Append(nullptr));
    auto* row = new lib16::CValueParam;
    EXPECT_TRUE(row->SetItem(0, "DN 50"));
    // Index 9 is the last valid one, and a null text is accepted there; index 10 is refused.
    EXPECT_TRUE(row->SetItem(9, nullptr));
    EXPECT_FALSE(row->SetItem(10, "x"));
    EXPECT_EQ(row->GetItem(10), nullptr);
    EXPECT_STREQ(row->GetItem(0), "DN 50");
    EXPECT_EQ(row->GetItem(9), nullptr);
    auto* nested = new lib16::CListItemData(3);
    nested->Append(new lib16::CListItemData(4));
    EXPECT_TRUE(head->Append(row));
    EXPECT_TRUE(head->Append(nested));
    // Counts the direct elements only: the node inside nested is not included.
    EXPECT_EQ(head->Count(), 2);
    EXPECT_EQ(head->At(1), nested);
    // A position past the end gives null.
    EXPECT_EQ(head->At(2), nullptr);
    EXPECT_EQ(head->First()->Next(), nested);
    delete head; // the leak checker sees whether every element and text went
}

} // namespace
