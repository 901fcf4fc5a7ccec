// The browser dialog with its frame and panes, opened modeless on the
// generated catalogue: how the panes follow one another, the tool bar's
// buttons and what they show or hide, and what OK writes back.

#include "modules/ts2d270/profiles/profile_dialog.h"
#include "modules/ts2d270/profiles/profile_frame.h"
#include "modules/ts2d270/profiles/profile_pane_rules.h"
#include "modules/ts2d270/profiles/profile_panes.h"
#include "modules/ts2d270/profiles/profile_testing.h"
#include "modules/ts2d270/profiles/profile_tree.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include "platform/dialog/scrollbar.h"
#include "platform/module/module.h"
#include "platform/resource/resource_module.h"
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace profiles_testing;
using namespace plat;
namespace fake_host = ts2d270::fake_host;

namespace {
namespace profileBrowserTest {

struct Browser : ::testing::Test {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    AfxManageState state{&ts2d270::moduleState()};
    LoadedDocument d;
    std::unique_ptr<TsSDlg> dialog;
    TsSFrame* frame = nullptr;

    void open() {
        dialog = std::make_unique<TsSDlg>(d.doc, nullptr);
        ASSERT_TRUE(dialog->Create(TsSDlg::IDD));
        frame = dialog->Frame();
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override {
        if (dialog && dialog->m_hWnd)
            dialog->DestroyWindow();
    }
    // The pane of that class, when it is shown.
    template <class Pane> Pane* pane() {
        for (vxMFC::vxSplitterLayout* n :
             {frame->treeNode, frame->listNode, frame->previewNode, frame->detailsNode, frame->formNode})
            if (auto* p = dynamic_cast<Pane*>(n->window))
                return p;
        return nullptr;
    }
    TsSHandle* treeSelection() {
        CTreeCtrl& t = pane<TsSTree>()->GetTreeCtrl();
        HTREEITEM i = t.GetSelectedItem();
        return i ? reinterpret_cast<TsSHandle*>(t.GetItemData(i)) : nullptr;
    }
    TsSHandle* listSelection() {
        CListCtrl& l = pane<TsSList>()->GetListCtrl();
        const int row = l.GetNextItem(-1, LVNI_SELECTED);
        return row >= 0 ? reinterpret_cast<TsSHandle*>(l.GetItemData(row)) : nullptr;
    }
    int listRowOf(TsSHandle* node) {
        CListCtrl& l = pane<TsSList>()->GetListCtrl();
        for (int i = 0; i < l.GetItemCount(); ++i)
            if (reinterpret_cast<TsSHandle*>(l.GetItemData(i)) == node)
                return i;
        return -1;
    }
    std::string details() {
        CString text;
        pane<TsSDetails>()->GetWindowText(text);
        return text;
    }
    // The user selects a node in the tree (a view under `item`), its parents opened.
    void selectInTree(TsSHandle* node, TsSHandle* item = nullptr) {
        if (item)
            node->SetParent(item);
        TsSTree* tree = pane<TsSTree>();
        HTREEITEM found = tree->SelectNode(node, 1); // opens the way without selecting
        ASSERT_NE(found, nullptr);
        tree->GetTreeCtrl().SelectItem(found);
    }
    void selectInList(TsSHandle* node) {
        const int row = listRowOf(node);
        ASSERT_GE(row, 0);
        pane<TsSList>()->GetListCtrl().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED,
                                                    LVIS_SELECTED | LVIS_FOCUSED);
    }
};

// The follow table: after each choice of the user, the current node and
// what the tree, the list, the details and OK show.
TEST_F(Browser, PanesFollowEachOther) {
    d.doc.paneShown[2] = 1; // the details shown too
    open();
    ASSERT_NE(pane<TsSDetails>(), nullptr);
    TsSHandleProfile* ipes = d.family("EXT_IPE");
    TsSHandleItem* ipe200 = d.item("EXT_IPE", "IPE 200");
    TsSHandleItem* ipe300 = d.item("EXT_IPE", "IPE 300");
    TsSHandleView* section = d.doc.FindViewNode(0, ipe200);
    TsSHandleView* top = d.doc.FindViewNode(2, ipe300);
    auto linesOf = [&](TsSHandle* node) {
        TsSHandle* before = d.doc.GetCurrent();
        d.doc.SetCurrent(node);
        const std::string text = detailsText(d.doc);
        d.doc.SetCurrent(before);
        return text;
    };
    auto doubleClick = [&](TsSHandle* node) {
        RECT r{};
        pane<TsSList>()->GetListCtrl().GetItemRect(listRowOf(node), &r, LVIR_BOUNDS);
        pane<TsSList>()->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 4, r.top + 2));
    };
    auto pickHistory = [&](TsSHandleItem* item) {
        d.doc.history = {{ipes, item}};
        frame->historyBox.Fill(d.doc);
        frame->historyBox.SetCurSel(0);
        frame->toolBar.SendMessage(WM_COMMAND, MAKEWPARAM(TsSHistoryBox::id, CBN_SELENDOK),
                                   static_cast<LPARAM>(frame->historyBox.m_hWnd));
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        TsSHandle* current;
        TsSHandle* tree;       // its selection
        TsSHandle* listParent; // whose children the list shows
        TsSHandle* list;       // its selection
        TsSHandle* details;    // whose lines (null: empty)
        bool ok;
    };
    const Step steps[] = {
        {"a family in the tree", [&] { selectInTree(ipes); }, ipes, ipes, ipes, nullptr, nullptr, false},
        {"an item in the list", [&] { selectInList(ipe200); }, ipe200, ipe200, ipes, ipe200, ipe200, false},
        {"an item in the tree", [&] { selectInTree(ipe300); }, ipe300, ipe300, ipe300, nullptr, ipe300,
         false},
        {"a view in the list (it belongs to the list's item)",
         [&] {
             selectInList(top);
             EXPECT_EQ(top->Parent(), ipe300);
         },
         top, top, ipe300, top, ipe300, true},
        {"a view in the tree", [&] { selectInTree(section, ipe200); }, section, section, ipe200, section,
         ipe200, true},
        {"a family again, then a double click on an item in the list",
         [&] {
             selectInTree(ipes);
             doubleClick(ipe300);
         },
         ipe300, ipe300, ipe300, nullptr, ipe300, false},
        {"an entry of the history box", [&] { pickHistory(ipe200); }, ipe200, ipe200, ipe200, nullptr, ipe200,
         false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(d.doc.GetCurrent(), s.current);
        EXPECT_EQ(treeSelection(), s.tree);
        EXPECT_EQ(pane<TsSList>()->ListParent(), s.listParent);
        EXPECT_EQ(listSelection(), s.list);
        EXPECT_EQ(details(), s.details ? linesOf(s.details) : "");
        EXPECT_EQ(dialog->GetDlgItem(IDOK)->IsWindowEnabled() != 0, s.ok);
    }
}

// The tool bar: the history box's place, the three buttons with their
// commands, check states, drop-down and tool tips; the list's button
// loses its arrow while the list is hidden.
TEST_F(Browser, ToolBarButtons) {
    open();
    CToolBarCtrl& bar = frame->toolBar.GetToolBarCtrl();
    ASSERT_EQ(bar.GetButtonCount(), 4);
    struct Button {
        int command;
        std::uint8_t style;
        bool checked;
        int width; // separators only
        const char* tip;
    };
    const Button expected[4] = {
        {0, BTNS_SEP, false, 175, ""},
        {30004, BTNS_CHECK, true, 0, "Zobrazit nebo skrýt náhled"},
        {30005, BTNS_CHECK, false, 0, "Zobrazit nebo skrýt podrobnosti"},
        {30003, BTNS_CHECK | BTNS_DROPDOWN, true, 0, "Zobrazit nebo skrýt seznam"},
    };
    for (int i = 0; i < 4; ++i) {
        TBBUTTON b;
        ASSERT_TRUE(bar.GetButton(i, &b));
        const Button& e = expected[i];
        EXPECT_EQ(b.fsStyle & (BTNS_SEP | BTNS_CHECK | BTNS_DROPDOWN), e.style) << i;
        if (e.style == BTNS_SEP) {
            EXPECT_EQ(b.iBitmap, e.width);
            continue;
        }
        EXPECT_EQ(b.idCommand, e.command) << i;
        EXPECT_EQ((b.fsState & TBSTATE_CHECKED) != 0, e.checked) << i;
        RECT r;
        bar.GetItemRect(i, &r);
        EXPECT_EQ(requestToolTip(bar.m_hWnd, POINT{r.left + 4, (r.top + r.bottom) / 2}), e.tip) << i;
    }
    // The history box sits on the separator.
    RECT box;
    frame->historyBox.GetWindowRect(&box);
    EXPECT_EQ(box.right - box.left, 175);
    EXPECT_EQ(frame->historyBox.GetParent()->m_hWnd, bar.m_hWnd);

    // Hiding the list: a plain check button, unchecked; its pane gone; shown again: the arrow is back.
    frame->SendMessage(WM_COMMAND, TsSFrame::cmdList, 0);
    TBBUTTON b;
    bar.GetButton(3, &b);
    EXPECT_EQ(b.fsStyle & BTNS_DROPDOWN, 0);
    EXPECT_EQ(pane<TsSList>(), nullptr);
    frame->SendMessage(WM_COMMAND, TsSFrame::cmdList, 0);
    bar.GetButton(3, &b);
    EXPECT_EQ(b.fsStyle & BTNS_DROPDOWN, BTNS_DROPDOWN);
    ASSERT_NE(pane<TsSList>(), nullptr);

    // The drop-down offers the two display types; choosing large icons switches the list.
    CMenu::SetScriptedChoice(1);
    NMTOOLBAR nm;
    nm.hdr.hwndFrom = bar.m_hWnd;
    nm.hdr.code = TBN_DROPDOWN;
    nm.iItem = TsSFrame::cmdList;
    bar.GetItemRect(3, &nm.rcButton);
    frame->SendMessage(WM_NOTIFY, 40000, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(pane<TsSList>()->ListType(), 0);
}

// Showing and hiding from the tool bar: the column's panes take the sizes
// ComputePaneSizes gives; OK stores them with the visibility, Cancel nothing.
TEST_F(Browser, TogglesResizeTheColumnAndOkStoresTheLayout) {
    open();
    TsSHandleItem* ipe = d.item("EXT_IPE", "IPE 200");
    TsSHandleView* view = d.doc.FindViewNode(0, ipe);
    view->SetParent(ipe);
    d.doc.SetCurrent(view);
    frame->NotifyChange(nullptr);
    const int before[3] = {frame->listNode->size, frame->previewNode->size, frame->formNode->size};
    frame->SendMessage(WM_COMMAND, TsSFrame::cmdDetails, 0);
    ASSERT_NE(pane<TsSDetails>(), nullptr);
    EXPECT_FALSE(frame->detailsNode->hidden);
    EXPECT_EQ(frame->detailsNode->size, before[1] / 2);
    RECT r;
    pane<TsSDetails>()->GetWindowRect(&r);
    EXPECT_EQ(r.bottom - r.top, frame->detailsNode->size);
    EXPECT_EQ(frame->formNode->size, before[2]);
    dialog->OnOK();
    EXPECT_EQ(d.doc.paneShown[2], 1);
    EXPECT_EQ(d.doc.paneSizes[3], frame->detailsNode->size);
    EXPECT_EQ(d.doc.paneSizes[4], before[2]);
    EXPECT_EQ(d.doc.history.front().second, ipe);
}

// The mend: OK with a length of 0 for a fixed-length side view keeps the dialog open and stores nothing.
TEST_F(Browser, OkRefusesALengthNotAboveZero) {
    d.doc.lengthMode = 0;
    TsSHandleItem* angle = d.item("EXT_Angle_eq", "L 100x100x10");
    TsSHandleView* view = d.doc.FindViewNode(1, angle);
    view->SetParent(angle);
    d.doc.SetCurrent(view);
    open();
    TsSForm* form = pane<TsSForm>();
    form->SetDlgItemText(229, "0");
    dialog->OnOK();
    EXPECT_FALSE(isDialogEnded(dialog->m_hWnd));
    EXPECT_EQ(d.doc.length, 1000);
    EXPECT_TRUE(d.doc.history.empty()) << "nothing written back";
    form->SetDlgItemText(229, "750");
    dialog->OnOK();
    EXPECT_EQ(d.doc.length, 750);
}

// Help, from the button and from the framework's help command, opens the browser's topic in the help
// file of the resource module's folder through the help launcher (its stand-in logs the request and
// whether the file is there, found without regard to case).
TEST_F(Browser, HelpOpensTheBrowserTopicBesideTheResourceModule) {
    const std::filesystem::path program = root.path() / "Program";
    std::filesystem::create_directories(program / "help");
    std::filesystem::copy_file(vxtest::buildDir() / "bin" / "Ts2D270.vxr", program / "Ts2D270.vxr");
    std::ofstream(program / "help" / "VORNEXLT.CHM") << "help";
    ResourceHandle resources = loadResourceModule(program / "Ts2D270.vxr");
    ASSERT_NE(resources, nullptr);
    ResourceHandle before = AfxGetResourceHandle();
    AfxSetResourceHandle(resources);
    ModuleHandle help = loadModule((vxtest::buildDir() / "bin" / "standins" / "vxhelp.dll").string());
    ASSERT_NE(help, nullptr) << lastModuleError();
    open();
    dialog->GetDlgItem(TsSDlg::idHelp)->SendMessage(BM_CLICK);
    dialog->SendMessage(WM_COMMAND, TsSDlg::idHelpCommand, 0);
    freeModule(help);
    std::stringstream log;
    log << std::ifstream(runtimeRoot() / "help.log").rdbuf();
    const std::string request = program.string() + "\\HELP\\vornexlt.chm::/html\\vxlt5cfn.htm|0|0|1\n";
    EXPECT_EQ(log.str(), request + request);
    EXPECT_FALSE(isDialogEnded(dialog->m_hWnd)) << "help leaves the browser open";
    dialog->DestroyWindow();
    AfxSetResourceHandle(before);
    freeResourceModule(resources);
}

// The catalogue has more rows than the tree's pane once a family is open: the tree shows its scroll bar
// and brings the profile chosen elsewhere (the history box, say) into view, with no empty rows below.
TEST_F(Browser, CatalogueTreeScrollsToTheChosenProfile) {
    open();
    CTreeCtrl& tree = pane<TsSTree>()->GetTreeCtrl();
    selectInTree(d.item("EXT_HEB", "HEB 140"));
    ASSERT_LT(tree.GetVisibleCount(), tree.GetCount());
    EXPECT_TRUE(tree.GetStyle() & WS_VSCROLL);
    TsSHandleItem* far = d.item("EXT_Square", "4HR 100");
    d.doc.SetCurrent(far);
    frame->NotifyChange(nullptr);
    EXPECT_EQ(treeSelection(), far);
    RECT client, row;
    tree.GetClientRect(&client);
    ASSERT_TRUE(tree.GetItemRect(tree.GetSelectedItem(), &row, FALSE));
    EXPECT_GE(row.top, client.top);
    EXPECT_LE(row.bottom, client.bottom);
    EXPECT_NE(tree.GetFirstVisibleItem(), tree.GetRootItem());
    EXPECT_EQ(tree.GetNextVisibleItem(tree.GetSelectedItem()), nullptr) << "the last row";
    tree.SendMessage(WM_VSCROLL, SB_BOTTOM);
    RECT after;
    tree.GetItemRect(tree.GetSelectedItem(), &after, FALSE);
    EXPECT_EQ(after.top, row.top) << "already at the end";
}

} // namespace profileBrowserTest
} // namespace
