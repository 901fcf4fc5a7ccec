#include "platform/dialog/frame.h"
#include "platform/dialog/propsheet.h"
#include "platform/resource/resource_compiler.h"
#include "platform/text/cp1250.h"

#include "tests/support/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace plat;

class Script {
  public:
    Script(const vxtest::TempRuntimeRoot& root, const std::string& text) {
        auto p = root.path() / "sheet_script.txt";
        std::ofstream(p) << text::cp1250ToUtf8(text);
        setenv("VORNEX_DIALOG_SCRIPT", p.c_str(), 1);
    }
    ~Script() { unsetenv("VORNEX_DIALOG_SCRIPT"); }
};

// Two page templates and the module that holds them, current for the test.
struct Pages {
    explicit Pages(const vxtest::TempRuntimeRoot& root) {
        auto folder = root.path() / "mod";
        std::filesystem::create_directories(folder / "dialog");
        std::ofstream(folder / "dialog" / "201.dlg") << text::cp1250ToUtf8(R"(DIALOG 0 0 180 90
CAPTION "První"
CONTROL Edit 1001 "" 10 10 80 12 WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
CONTROL Static 1002 "" 100 10 60 40 SS_OWNERDRAW
)");
        std::ofstream(folder / "dialog" / "202.dlg") << text::cp1250ToUtf8(R"(DIALOG 0 0 200 110
CAPTION "Druhá"
CONTROL SysListView32 1038 "" 5 5 190 80 WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS
)");
        module = compileResourceFolder(folder, &error);
        EXPECT_TRUE(module) << error;
        state.resources = module ? &*module : nullptr;
        guard.emplace(&state);
    }
    std::string error;
    std::optional<ResourceModule> module;
    AFX_MODULE_STATE state;
    std::optional<AfxManageState> guard;
};

// A page that logs its framework calls and may refuse to be left.
class LogPage : public CPropertyPage {
  public:
    LogPage(UINT id, std::vector<std::string>& log) : CPropertyPage(id), log(log) {
        m_psp.dwFlags |= PSP_HASHELP;
    }
    std::vector<std::string>& log;
    bool refuseLeaving = false;
    std::string name() const { return std::to_string(GetTemplateId()); }
    BOOL OnSetActive() override {
        log.push_back(name() + " active");
        return TRUE;
    }
    BOOL OnKillActive() override {
        log.push_back(name() + " kill");
        return refuseLeaving ? FALSE : TRUE;
    }
    void OnOK() override {
        log.push_back(name() + " ok");
        CPropertyPage::OnOK();
    }
    void OnCancel() override { log.push_back(name() + " cancel"); }
    BOOL OnCommand(WPARAM w, LPARAM l) override {
        if (LOWORD(w) == static_cast<int>(ID_HELP)) {
            log.push_back(name() + " help");
            return TRUE;
        }
        return CPropertyPage::OnCommand(w, l);
    }
};

struct TwoPageSheet : CPropertySheet {
    std::vector<std::string> log;
    LogPage first{201, log}, second{202, log};
    TwoPageSheet() : CPropertySheet("Listy") {
        m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
        AddPage(&first);
        AddPage(&second);
    }
};

// The framework's rules: kill-active before a tab change and before OK, OK
// applies only the pages whose windows exist, Cancel and Escape reach every
// created page, Help goes to the active page, EndDialog's code comes back.
TEST(PropertySheet, TabsOkCancelHelpAndEndFollowTheFrameworksRules) {
    vxtest::TempRuntimeRoot root;
    Pages pages(root);
    struct Case {
        std::string script;
        INT_PTR result;
        std::vector<std::string> log;
        bool refuse = false;
    };
    const Case cases[] = {
        {"ok\n", IDOK, {"201 active", "201 kill", "201 ok"}},
        {"choose 12320 1\nok\n",
         IDOK,
         {"201 active", "201 kill", "202 active", "202 kill", "201 ok", "202 ok"}},
        {"cancel\n", IDCANCEL, {"201 active", "201 cancel"}},
        {"key Escape 1001\n", IDCANCEL, {"201 active", "201 cancel"}},
        {"click 9\nend 1083\n", 1083, {"201 active", "201 help"}},
        // The first page refuses to be left: no tab change, and OK keeps the
        // sheet open, so the script's end is the cancel after the failed OK.
        {"choose 12320 1\nok\n",
         IDCANCEL,
         {"201 active", "201 kill", "201 kill", "201 kill", "201 cancel"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Script script(root, "dialog \"Listy\"\n" + c.script);
        TwoPageSheet sheet;
        sheet.first.refuseLeaving = c.refuse;
        EXPECT_EQ(sheet.DoModal(), c.result);
        EXPECT_EQ(sheet.log, c.log);
        EXPECT_EQ(sheet.first.m_hWnd, 0);
    }
}

// DoModal again creates the pages anew on the chosen start page; the tabs
// carry the templates' captions; the small icon shows in the picture.
TEST(PropertySheet, StartPageTabsAndIconInThePicture) {
    vxtest::TempRuntimeRoot root;
    Pages pages(root);
    Script script(root, "dialog \"Listy\"\npicture \"sheet.png\"\nok\n");
    TwoPageSheet sheet;
    CBitmap icon;
    ASSERT_TRUE(icon.CreateBitmap(16, 16, RGB(255, 0, 0)));
    sheet.SetIcon(&icon, FALSE);
    sheet.SetActivePage(1);
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(sheet.log, (std::vector<std::string>{"202 active", "202 kill", "202 ok"}));
    CBitmap picture;
    ASSERT_TRUE(picture.LoadPngFile(pictureFolder() / "sheet.png"));
    // The icon's red at the caption's left, inside the frame.
    bool red = false;
    for (int x = 0; x < 30 && !red; ++x)
        for (int y = 0; y < 30 && !red; ++y)
            red = picture.GetPixel(x, y) == RGB(255, 0, 0);
    EXPECT_TRUE(red);
}

// In-place label editing: the begin notification can refuse, Return takes the
// text (the owner decides whether it becomes the label), Escape cancels, and
// a second click on the focused row opens the editor.
TEST(ListCtrl, LabelEditorBeginsEndsAndCancels) {
    vxtest::TempRuntimeRoot root;
    Pages pages(root);
    struct EditPage : CPropertyPage {
        EditPage() : CPropertyPage(202) {}
        CListCtrl list;
        std::vector<std::string> ends;
        bool refuse = false, take = true;
        std::string label;
        void OnOK() override { label = list.GetItemText(0, 0); }
        BOOL OnInitDialog() override {
            CPropertyPage::OnInitDialog();
            list.SubclassDlgItem(1038, this);
            list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
            list.InsertColumn(0, "Název", 0, 80);
            list.InsertColumn(1, "Úroveň", 0, 80);
            list.InsertItem(0, "1.PP");
            list.InsertItem(1, "1.NP");
            return TRUE;
        }
        BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
            auto* hdr = reinterpret_cast<NMHDR*>(l);
            if (hdr->code == LVN_BEGINLABELEDITA) {
                *result = refuse;
                return TRUE;
            }
            if (hdr->code == LVN_ENDLABELEDITA) {
                auto* info = reinterpret_cast<NMLVDISPINFO*>(l);
                ends.push_back(info->pszText ? info->pszText : "<cancelled>");
                *result = take;
                return TRUE;
            }
            return CPropertyPage::OnNotify(w, l, result);
        }
    };
    struct Sheet : CPropertySheet {
        EditPage page;
        std::vector<std::string> labels;
        Sheet() : CPropertySheet("Úpravy") { AddPage(&page); }
    };
    {
        // y 30 is in row 0 under the header, x 10 in column 0.
        Script script(root, "dialog \"Úpravy\"\nclick 1038 10 30\nclick 1038 10 30\nset focus \"2.NP\"\n"
                            "key Return focus\nclick 1038 10 30\nset focus \"x\"\nkey Escape focus\nok\n");
        Sheet sheet;
        EXPECT_EQ(sheet.DoModal(), IDOK);
        EXPECT_EQ(sheet.page.ends, (std::vector<std::string>{"2.NP", "<cancelled>"}));
        EXPECT_EQ(sheet.page.label, "2.NP");
    }
    {
        Script script(root, "dialog \"Úpravy\"\nclick 1038 10 30\nclick 1038 10 30\nok\n");
        Sheet sheet;
        sheet.page.refuse = true;
        EXPECT_EQ(sheet.DoModal(), IDOK);
        EXPECT_TRUE(sheet.page.ends.empty());
        EXPECT_EQ(sheet.page.label, "1.PP");
    }
}

} // namespace

namespace {

// A tab control whose tabs' insides its owner draws: each tab once per paint,
// the current one marked selected, its text colour its own.
class ColourTabs : public CTabCtrl {
  public:
    void DrawItem(DRAWITEMSTRUCT* dis) override {
        drawn.push_back({static_cast<int>(dis->itemID), (dis->itemState & ODS_SELECTED) != 0});
        dis->hDC->SetTextColor(dis->itemID == 1 ? RGB(255, 0, 0) : RGB(0, 0, 0));
        RECT r = dis->rcItem;
        dis->hDC->DrawText(GetItemText(static_cast<int>(dis->itemID)), r, DT_CENTER | DT_NOPREFIX);
    }
    std::vector<std::pair<int, bool>> drawn;
};

} // namespace

TEST(TabCtrl, OwnerDrawnTabsAndDeletedItems) {
    vxtest::TempRuntimeRoot root;
    CWnd owner;
    CBrush face(GetSysColor(COLOR_BTNFACE));
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0, 0, &face).c_str(), "owner", WS_POPUP,
                               RECT{0, 0, 300, 120}, nullptr, 0));
    ColourTabs tabs;
    ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE | TCS_OWNERDRAWFIXED, RECT{0, 0, 300, 120}, &owner, 7));
    for (const char* t : {"Trasy", "Problémy", "Nastavení"})
        tabs.InsertItem(tabs.GetItemCount(), t);
    tabs.SetCurSel(2);
    CBitmap picture;
    ASSERT_TRUE(paintWindowToBitmap(tabs.m_hWnd, picture));
    EXPECT_EQ(tabs.drawn, (std::vector<std::pair<int, bool>>{{0, false}, {1, false}, {2, true}}));
    // Red text inside the second tab only.
    auto reds = [&](int tab) {
        RECT r;
        tabs.GetItemRect(tab, &r);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (COLORREF c = picture.GetPixel(x, y); (c & 0xFF) > 180 && ((c >> 8) & 0xFF) < 90)
                    ++n;
        return n;
    };
    EXPECT_GT(reds(1), 10);
    EXPECT_EQ(reds(0), 0);
    EXPECT_EQ(reds(2), 0);
    // Deleting a tab before the current one keeps the current one current.
    EXPECT_TRUE(tabs.DeleteItem(1));
    EXPECT_EQ(tabs.GetItemCount(), 2);
    EXPECT_EQ(tabs.GetCurSel(), 1);
    EXPECT_EQ(tabs.GetItemText(1), "Nastavení");
    EXPECT_FALSE(tabs.DeleteItem(5));
    EXPECT_TRUE(tabs.DeleteItem(1));
    EXPECT_EQ(tabs.GetCurSel(), -1);
    owner.DestroyWindow();
}
