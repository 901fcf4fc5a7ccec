// The test dialog holding every shared control, played by dialog scripts
// through the controls' edge cases; a second run reads back what the first
// saved. Its pictures go to <build folder>/pictures (see the README).

#include "Library16/controls/combo_edit.h"
#include "Library16/controls/combo_history.h"
#include "Library16/controls/combo_layer_keys.h"
#include "Library16/controls/edit_new.h"
#include "Library16/controls/list_ctrl_new.h"
#include "Library16/controls/resize_wnd.h"

#include "platform/resource/resource_compiler.h"
#include "platform/text/cp1250.h"
#include "tests/support/picture_text.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace plat;
using namespace lib16;

constexpr UINT controlsDialogId = 700;

void fillSizes(void* listBox, void*) {
    for (const char* s : {"DN 50", "DN 80", "DN 100"})
        static_cast<CListBox*>(listBox)->AddString(s);
}

// What a run saw when OK was pressed.
struct Seen {
    std::vector<std::string> history, layers, spacings, table;
    std::string layerValue, spacingText, code, length;
    double spacing = -1;
    RECT window;
};

class ControlsDialog : public CDialog {
  public:
    ControlsDialog(std::string hostIni, std::string moduleDat,
                   std::function<std::string(ControlsDialog&)> script, std::filesystem::path scriptFile)
        : CDialog(controlsDialogId), history(20, 0x1F7), layer(50, 0x176, 0x63), spacing(10), code(10),
          length(2), hostIni_(std::move(hostIni)), moduleDat_(std::move(moduleDat)),
          script_(std::move(script)), scriptFile_(std::move(scriptFile)) {}

    comboHistory history;
    comboLayerKeys layer;
    comboEditBox spacing, code;
    CEditNew length;
    CListCtrlNew table;
    resizeWnd layout;
    Seen seen;

    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 701, history);
        DDX_Control(dx, 702, layer);
        DDX_Control(dx, 703, spacing);
        DDX_Control(dx, 704, code);
        DDX_Control(dx, 705, length);
        DDX_Control(dx, 706, table);
    }

    BOOL OnInitDialog() override {
        // Types, limits and the automatic store come before the controls are attached.
        spacing.SetType(2);
        spacing.SetRange(0, 100);
        spacing.SetDecimals(1, false);
        code.SetTextLimits(3, 8);
        for (comboEditBox* box : {&spacing, &code}) {
            box->settingsFile = moduleDat_;
            box->settingsSection = "MTEXT_ODKAZ";
            box->loadValue = true;
        }
        CDialog::OnInitDialog();
        prf_store store;
        store.open(hostIni_.c_str(), "Controls");
        history.LoadHistory(store, nullptr, true);
        layer.LoadHistory(store, nullptr, true);

        table.InsertColumn(0, "Úsek", 0, 120);
        table.InsertColumn(1, "Počet", 0, 50);
        table.InsertColumn(2, "Dimenze", 0, 80);
        for (int row = 0; row < 3; ++row) {
            table.InsertItem(row, ("úsek " + std::to_string(row + 1)).c_str());
            table.SetItemText(row, 1, "1");
            table.SetItemText(row, 2, "DN 50");
            auto* head = new CListItemData(0);
            head->flags = CListItemData::editable;
            auto* count = new CListItemData(1);
            count->flags = CListItemData::editable;
            count->editMode = 1;
            auto* size = new CListItemData(2);
            size->flags = CListItemData::editable | CListItemData::dropButton;
            size->fill = fillSizes;
            head->Append(count);
            head->Append(size);
            table.SetItemData(row, reinterpret_cast<std::uintptr_t>(head));
        }

        layout.InitFromWindow(this);
        layout.AddControl(&history, resizeWnd::anchorTop | resizeWnd::anchorLeft, false);
        // The group box and its text move with the right edge.
        for (int id : {707, 708})
            layout.AddControl(GetDlgItem(id), resizeWnd::anchorTop | resizeWnd::anchorRight, false);
        layout.AddControl(&table, 0xF, false);
        for (int id : {IDOK, IDCANCEL})
            layout.AddControl(GetDlgItem(id), resizeWnd::anchorBottom | resizeWnd::anchorRight, false);
        layout.LoadWindowSize(
            this, store, reinterpret_cast<const char*>(static_cast<std::uintptr_t>(controlsDialogId)), true);
        // The script is read after this: it may use the places of the cells.
        std::ofstream(scriptFile_) << text::cp1250ToUtf8("dialog 700\n" + script_(*this));
        return TRUE;
    }

    void OnSize(UINT type, int cx, int cy) override {
        CDialog::OnSize(type, cx, cy);
        layout.OnSize(this, cx, cy, true);
    }
    void OnGetMinMaxInfo(MINMAXINFO* info) override { layout.OnGetMinMaxInfo(info); }

    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_LIST_CELL_CHANGED || msg->message == WM_LIST_DELETE)
            return TRUE;
        return CDialog::PreTranslateMessage(msg);
    }

    void OnOK() override {
        auto items = [](CComboBox& c) {
            std::vector<std::string> out;
            for (int i = 0; i < c.GetCount(); ++i) {
                CString t;
                c.GetLBText(i, t);
                out.push_back(t);
            }
            return out;
        };
        seen.history = items(history);
        seen.layers = items(layer);
        seen.spacings = items(spacing);
        CString v;
        if (layer.GetCurrent(&v, nullptr))
            seen.layerValue = v;
        spacing.GetDouble(seen.spacing);
        spacing.GetWindowText(v);
        seen.spacingText = v;
        code.GetText(v);
        seen.code = v;
        length.GetWindowText(v);
        seen.length = v;
        for (int r = 0; r < table.GetItemCount(); ++r)
            seen.table.push_back(table.GetItemText(r, 0) + "|" + table.GetItemText(r, 1) + "|" +
                                 table.GetItemText(r, 2));
        GetWindowRect(&seen.window);
        prf_store store;
        store.open(hostIni_.c_str(), "Controls");
        history.SaveHistory(store, nullptr, true);
        layer.SaveHistory(store, nullptr, true);
        layout.SaveWindowSize(this, store,
                              reinterpret_cast<const char*>(static_cast<std::uintptr_t>(controlsDialogId)));
        CDialog::OnOK();
    }

    // "click 706 x y" in the middle of a cell.
    std::string clickCell(int row, int column) {
        RECT label;
        table.GetItemRect(row, &label, LVIR_LABEL);
        int x = label.left;
        for (int c = 0; c < column; ++c)
            x += table.GetColumnWidth(c);
        return "click 706 " + std::to_string(x + table.GetColumnWidth(column) / 2) + " " +
               std::to_string((label.top + label.bottom) / 2) + "\n";
    }

  private:
    std::string hostIni_, moduleDat_;
    std::function<std::string(ControlsDialog&)> script_;
    std::filesystem::path scriptFile_;
};

class ControlsDialogRuns : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    ModuleHandle host = loadModule((vxtest::buildDir() / "bin" / "VORNEX2D.arx").string());
    std::filesystem::path pictures = vxtest::buildDir() / "pictures";
    ResourceModule resources;
    ResourceHandle previous = nullptr;
    ControlsDialogRuns() {
        std::string error;
        auto compiled = compileResourceFolder(vxtest::sourceDir() / "tests" / "fixtures" / "dialogs", &error);
        EXPECT_TRUE(compiled) << error;
        if (compiled)
            resources = std::move(*compiled);
        previous = setCurrentResourceModule(&resources);
        setenv("VORNEX_PICTURE_DIR", pictures.c_str(), 1);
        setenv("VORNEX_DIALOG_SCRIPT", (root.path() / "controls.txt").c_str(), 1);
    }
    ~ControlsDialogRuns() override {
        setCurrentResourceModule(previous);
        freeModule(host);
        unsetenv("VORNEX_PICTURE_DIR");
        unsetenv("VORNEX_DIALOG_SCRIPT");
    }
    Seen run(std::function<std::string(ControlsDialog&)> script, INT_PTR expected = IDOK) {
        ControlsDialog dlg((root.path() / "host.ini").string(), (root.path() / "Zovov.dat").string(),
                           std::move(script), root.path() / "controls.txt");
        EXPECT_EQ(dlg.DoModal(), expected);
        return dlg.seen;
    }
};

namespace shown = vxtest::pictures;

// A row of the table as a picture shows it.
struct TableRow {
    const char* label;
    const char* count;
    const char* size;
    bool selected;
};

// Each row's label once, its count and size on its line under their columns' headers, and its ground
// the selection's where it is selected, the window's elsewhere.
void expectTableRows(const CBitmap& picture, const std::vector<TableRow>& rows) {
    const POINT count = shown::textOnce(picture, "Počet").at, size = shown::textOnce(picture, "Dimenze").at;
    for (const TableRow& row : rows) {
        SCOPED_TRACE(row.label);
        const shown::TextSeen label = shown::textOnce(picture, row.label);
        EXPECT_GT(label.at.y, count.y + 8) << "under the header";
        for (const auto& [text, column] : {std::pair{row.count, count}, std::pair{row.size, size}}) {
            const auto seen = shown::findText(
                picture, text, RECT{column.x - 6, label.at.y - 3, column.x + 60, label.at.y + 16});
            ASSERT_EQ(seen.size(), 1u) << text;
            // On the label's line: the same foot (the label's accent rises above the digits).
            EXPECT_EQ(seen[0].at.y + seen[0].size.cy, label.at.y + label.size.cy) << text;
            EXPECT_EQ(seen[0].ground, label.ground) << text;
        }
        EXPECT_EQ(label.ground, GetSysColor(row.selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    }
}

// A value shows once right of its label, on the label's line.
void expectBesideLabel(const CBitmap& picture, const char* label, const char* value) {
    const POINT at = shown::textOnce(picture, label).at;
    EXPECT_EQ(shown::findText(picture, value, RECT{at.x + 20, at.y - 4, at.x + 320, at.y + 16}).size(), 1u)
        << label << " " << value;
}

TEST_F(ControlsDialogRuns, EveryControlPlayedThroughAndReadBackInASecondRun) {
    // Pictures a previous run left prove nothing.
    for (const char* name : {"controls_start.png", "controls_run1.png", "controls_run2.png"})
        std::filesystem::remove(vxtest::buildDir() / "pictures" / name);
    ASSERT_NE(host, nullptr) << lastModuleError();
    int beeps = beepCount();
    Seen first = run([](ControlsDialog& d) {
        return std::string("picture \"controls_start.png\"\n")
               // History: Return commits and moves on past the buttons to the layer combo.
               + "type 701 \"první\"\nkey Return 701\n"
               // Layer keys: typed where Return left the focus; the key is shown with its layer.
               + "type focus \"VODA\"\nkey Return\n" +
               "type 701 \"druhá\"\nkey Return 701\n"
               // A real with one decimal and the decimal comma; an out-of-range value beeps and is restored.
               + "set 703 \"12,34\"\nkey Return 703\n" +
               "set 703 \"250\"\nkey Return 703\n"
               // A text of three to eight characters: two are too few.
               + "set 704 \"ab\"\nkey Return 704\n" +
               "set 704 \"abc\"\nkey Return 704\n"
               // The filtered edit: the comma becomes a point, a second point is refused.
               + "type 705 \"1,5.\"\n"
               // The list: a click on the count cell edits it, Return writes it; the size cell's drop button.
               + d.clickCell(1, 1) + "type focus \"4\"\nkey Return\n" + "resize 620 460\n" +
               "picture \"controls_run1.png\"\nok\n";
    });
    EXPECT_EQ(first.history, (std::vector<std::string>{"druhá", "první"}));
    EXPECT_EQ(first.layerValue, "VODA");
    EXPECT_EQ(first.spacing, 12.3);
    EXPECT_EQ(first.spacingText, "12,3");
    EXPECT_EQ(first.code, "abc");
    EXPECT_EQ(first.spacings, (std::vector<std::string>{"0", "12,3"}));
    EXPECT_EQ(first.length, "1.5");
    ASSERT_EQ(first.table.size(), 3u);
    EXPECT_EQ(first.table[1], "úsek 2|4|DN 50");
    EXPECT_EQ(first.window.right - first.window.left, 620);
    EXPECT_EQ(first.window.bottom - first.window.top, 460);
    // 250 out of range, "ab" too short, the second point.
    EXPECT_EQ(beepCount() - beeps, 3);

    Seen second = run([](ControlsDialog&) { return std::string("picture \"controls_run2.png\"\nok\n"); });
    EXPECT_EQ(second.history, (std::vector<std::string>{"druhá", "první"}));
    EXPECT_EQ(second.layers,
              (std::vector<std::string>{"VODA  (V-POTRUBI-VODA)", "*Aktuální*", "<Výběr hladin>"}));
    EXPECT_EQ(second.layerValue, "VODA");
    EXPECT_EQ(second.spacing, 12.3);
    EXPECT_EQ(second.spacingText, "12,3");
    // Return in the layer combo moved the focus through the spacing field: leaving it entered its 0.
    EXPECT_EQ(second.spacings, (std::vector<std::string>{"0", "12,3"}));
    EXPECT_EQ(second.code, "abc");
    EXPECT_EQ(second.window.right - second.window.left, 620);
    EXPECT_EQ(second.window.bottom - second.window.top, 460);
    for (const char* name : {"controls_start.png", "controls_run1.png", "controls_run2.png"})
        EXPECT_TRUE(std::filesystem::exists(pictures / name)) << name;
    // At the start the table holds the rows the dialog put in, none selected; after the first run's
    // steps each control shows what was typed into it (one decimal, the filtered edit's point), the
    // edited count in the selected row, and the parts anchored right and bottom moved by the growth.
    const CBitmap start = shown::load(pictures / "controls_start.png"),
                  run1 = shown::load(pictures / "controls_run1.png");
    expectTableRows(
        start,
        {{"úsek 1", "1", "DN 50", false}, {"úsek 2", "1", "DN 50", false}, {"úsek 3", "1", "DN 50", false}});
    expectTableRows(
        run1,
        {{"úsek 1", "1", "DN 50", false}, {"úsek 2", "4", "DN 50", true}, {"úsek 3", "1", "DN 50", false}});
    const std::pair<const char*, const char*> typed[] = {{"Historie:", "druhá"},
                                                         {"Hladina:", "VODA  (V-POTRUBI-VODA)"},
                                                         {"Rozteč:", "12,3"},
                                                         {"Zkratka:", "abc"},
                                                         {"Délka:", "1.5"}};
    for (const auto& [label, value] : typed)
        expectBesideLabel(run1, label, value);
    EXPECT_EQ(run1.GetSize().cx, 620);
    EXPECT_EQ(run1.GetSize().cy, 460);
    const int dx = 620 - start.GetSize().cx, dy = 460 - start.GetSize().cy;
    ASSERT_GT(dx, 0);
    ASSERT_GT(dy, 0);
    struct Moved {
        const char* text;
        int dx, dy;
    };
    for (const Moved& m : {Moved{"Historie:", 0, 0}, Moved{"Hodnoty", dx, 0},
                           Moved{"Tabulka hodnot se", dx, 0}, Moved{"OK", dx, dy}, Moved{"Storno", dx, dy}}) {
        const POINT before = shown::textOnce(start, m.text).at, after = shown::textOnce(run1, m.text).at;
        EXPECT_EQ(after.x - before.x, m.dx) << m.text;
        EXPECT_EQ(after.y - before.y, m.dy) << m.text;
    }
    // The second run shows what the first one stored, each in its control.
    EXPECT_EQ(vxtest::pictures::missingTexts(vxtest::pictures::load(pictures / "controls_run2.png"),
                                             {"druhá", "VODA  (V-POTRUBI-VODA)", "12,3", "abc"}),
              std::vector<std::string>{});
}

TEST_F(ControlsDialogRuns, TheDialogCannotShrinkBelowItsFirstSize) {
    ASSERT_NE(host, nullptr);
    Seen seen = run([](ControlsDialog&) { return std::string("resize 100 80\nok\n"); });
    RECT t = mapDialogRect(*loadDialogTemplate(nullptr, controlsDialogId), RECT{0, 0, 260, 180});
    EXPECT_GE(seen.window.right - seen.window.left, t.right);
    EXPECT_GE(seen.window.bottom - seen.window.top, t.bottom);
}

} // namespace
