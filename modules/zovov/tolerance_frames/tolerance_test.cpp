// The feature-control frame: its cell slots and text, the TOLERANCE list,
// and the dialog played by dialog scripts through its cells, widths, Cancel
// and the text that does not fit, with a second run reading back what the
// first stored. Pictures go to <build folder>/pictures.

#include "modules/zovov/tolerance_frames/tolerance.h"
#include "modules/zovov/tolerance_frames/tolerance_dlg.h"

#include "modules/zovov/descriptions/fake_companion_testing.h"
#include "modules/zovov/shared/host_probe.h"
#include "modules/zovov/shared/zovov_app.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/support/picture_text.h"
#include "tests/support/renames_into.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zovov {
namespace {
namespace toleranceTest {

using namespace plat;

TEST(FrameCells, SetStringSlotReplacesCopiesAndRefuses) {
    char* slots[3] = {};
    struct Case {
        const char* name;
        int index, count;
        bool withSlots;
        const char* text;
        bool result;
        const char* stored; // slot 1 afterwards; null: empty
    };
    const Case cases[] = {
        {"a copy", 1, 3, true, "A", true, "A"},
        {"replaced", 1, 3, true, "0.1", true, "0.1"},
        {"an empty text is a text", 1, 3, true, "", true, ""},
        {"null empties the slot", 1, 3, true, nullptr, true, nullptr},
        {"index at the count", 3, 3, true, "x", false, nullptr},
        {"negative index", -1, 3, true, "x", false, nullptr},
        {"no array", 1, 3, false, "x", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetStringSlot(c.index, c.count, c.withSlots ? slots : nullptr, c.text), c.result);
        if (c.stored)
            EXPECT_STREQ(slots[1], c.stored);
        else
            EXPECT_EQ(slots[1], nullptr);
    }
    // The stored text is a copy of its own.
    std::string source = "B";
    ASSERT_TRUE(SetStringSlot(0, 3, slots, source.c_str()));
    source[0] = 'C';
    EXPECT_STREQ(slots[0], "B");
    for (int i = 0; i < 3; ++i)
        FreeStringSlot(i, slots);
}

// Ten rows from a list of (row, cell, text).
struct Grid {
    lib16::CSeznam rows;
    explicit Grid(std::vector<std::tuple<int, int, const char*>> cells) {
        for (int r = 0; r < gridRows; ++r)
            rows.Append(new lib16::CValueParam);
        for (auto [r, c, t] : cells)
            SetStringSlot(c, gridCells, static_cast<lib16::CValueParam*>(rows.At(r))->cells, t);
    }
};

TEST(FrameText, RowsWithTextInListOrder) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, const char*>> cells;
        std::string text;
    };
    const Case cases[] = {
        {"one row of two cells", {{0, 0, "A"}, {0, 1, "0.1"}}, "%%vA%%v0.1\n"},
        {"all cells empty", {}, ""},
        {"empty texts add nothing", {{0, 0, ""}, {1, 3, ""}}, ""},
        {"gaps skipped, rows in order", {{2, 5, "B"}, {0, 9, "X"}, {2, 0, "C"}}, "%%vX\n%%vC%%vB\n"},
        {"the last row and cell", {{9, 9, "Z"}}, "%%vZ\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g(c.cells);
        EXPECT_EQ(BuildFrameText(g.rows), c.text);
    }
}

TEST(FrameEntity, ToleranceList) {
    const double at[3] = {100, 200, 0};
    resbuf_16* list = WriteTolerance("KOTY", at, "%%vA\n");
    ASSERT_NE(list, nullptr);
    std::vector<std::string> seen;
    for (const resbuf_16* r = list; r; r = r->next) {
        std::string v;
        if (r->code == 10 || r->code == 210 || r->code == 11) {
            char t[80];
            std::snprintf(t, sizeof t, "%g,%g,%g", r->value.point[0], r->value.point[1], r->value.point[2]);
            v = t;
        } else if (r->code == 48) {
            v = std::to_string(r->value.real);
        } else if (r->code == 67 || r->code == 62 || r->code == 284) {
            v = std::to_string(r->value.i16);
        } else {
            v = r->value.text;
        }
        seen.push_back(std::to_string(r->code) + " " + v);
    }
    freeResbufList(list);
    EXPECT_EQ(seen, (std::vector<std::string>{"0 TOLERANCE", "100 AcDbEntity", "67 0", "8 KOTY", "62 256",
                                              "48 1.000000", "284 0", "100 AcDbFcf", "3 VORNEX",
                                              "10 100,200,0", "1 %%vA\n", "210 0,0,1", "11 1,0,0"}));
}

int hostKind = 0;
int answerHostKind() {
    return hostKind;
}

TEST(FrameCommand, OnlyTheFrameHostWithATable) {
    const double at[3] = {0, 0, 0};
    EXPECT_EQ(RunSetToleranceIC(nullptr, "0", at), 0);
    export2d::Table t{};
    EXPECT_EQ(RunSetToleranceIC(t.slots, "0", at), 0); // no host kind at all
    export2d::setSlot<export2d::slotGetHostKind>(t.slots, answerHostKind);
    for (int kind : {0, 1, 2, 4}) {
        hostKind = kind;
        EXPECT_EQ(RunSetToleranceIC(t.slots, "0", at), 0) << kind;
    }
}

// What a run saw when it ended.
struct Seen {
    std::vector<std::string> lines; // the cells of each line, "|"-joined
    std::vector<int> widths;        // columns 0..10
    std::string result;
    RECT window{};
    LRESULT probe = 0;
};

class ProbedTolerance : public CTolerance {
  public:
    using Script = std::function<std::string(ProbedTolerance&)>;
    ProbedTolerance(std::string settings, std::string tzb, Script script, std::filesystem::path scriptFile,
                    std::function<void(ProbedTolerance&)> beforeOk)
        : CTolerance(nullptr, std::move(settings), std::move(tzb)), script_(std::move(script)),
          scriptFile_(std::move(scriptFile)), beforeOk_(std::move(beforeOk)) {}
    Seen seen;

    BOOL OnInitDialog() override {
        BOOL r = CTolerance::OnInitDialog();
        // The script knows where the cells lie only now.
        std::ofstream(scriptFile_) << text::cp1250ToUtf8("dialog 141\n" + script_(*this));
        return r;
    }
    void look() {
        seen.lines.clear();
        seen.widths.clear();
        for (int l = 0; l < list.GetItemCount(); ++l) {
            std::string line;
            for (int c = 0; c <= gridCells; ++c)
                line += (c ? "|" : "") + std::string(list.GetItemText(l, c));
            seen.lines.push_back(line);
        }
        for (int c = 0; c <= gridCells; ++c)
            seen.widths.push_back(list.GetColumnWidth(c));
        GetWindowRect(&seen.window);
        seen.probe = SendMessage(hostProbeMessage);
    }
    void OnOK() override {
        if (beforeOk_)
            beforeOk_(*this);
        look();
        CTolerance::OnOK();
        seen.result = resultText;
    }
    void OnCancel() override {
        look();
        CTolerance::OnCancel();
    }
    // A click in the middle of a cell, then the text typed and Return.
    std::string edit(int line, int column, const std::string& text) {
        RECT label;
        list.GetItemRect(line, &label, LVIR_LABEL);
        int x = label.left;
        for (int c = 0; c < column; ++c)
            x += list.GetColumnWidth(c);
        return "click 1040 " + std::to_string(x + list.GetColumnWidth(column) / 2) + " " +
               std::to_string((label.top + label.bottom) / 2) + "\ntype focus \"" + text + "\"\nkey Return\n";
    }

  private:
    Script script_;
    std::filesystem::path scriptFile_;
    std::function<void(ProbedTolerance&)> beforeOk_;
};

class FrameDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(theApp().LoadResources(vxtest::buildDir() / "bin" / "Zovov.vxr"));
        std::filesystem::create_directories(root.path() / "dat");
        std::filesystem::create_directories(root.path() / "DAT");
        setenv("VORNEX_PICTURE_DIR", (vxtest::buildDir() / "pictures").c_str(), 1);
        setenv("VORNEX_DIALOG_SCRIPT", (root.path() / "script.txt").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VORNEX_PICTURE_DIR");
        unsetenv("VORNEX_DIALOG_SCRIPT");
    }
    std::pair<INT_PTR, Seen> run(ProbedTolerance::Script script,
                                 std::function<void(ProbedTolerance&)> beforeOk = nullptr) {
        AFX_MANAGE_STATE(&theApp().moduleState);
        ProbedTolerance d(settings, tzb, std::move(script), root.path() / "script.txt", std::move(beforeOk));
        INT_PTR r = d.DoModal();
        return {r, d.seen};
    }
    std::string stored(const char* section, const char* key, const std::string& file = {}) {
        char b[4096];
        plat::ini::getString(file.empty() ? settings : file, section, key, "<none>", b, sizeof b);
        return b;
    }

    vxtest::TempRuntimeRoot root;
    std::string settings = (root.path() / "dat" / "Zovov.dat").string();
    std::string tzb = (root.path() / "DAT" / "TZB.INI").string();
};

TEST_F(FrameDialog, CellsEditedStoredAndReadBackInASecondRun) {
    // Pictures a previous run left prove nothing.
    for (const char* name : {"tolerance_start.png", "tolerance_run1.png", "tolerance_run2.png"})
        std::filesystem::remove(vxtest::buildDir() / "pictures" / name);
    auto [first, seen] = run([](ProbedTolerance& d) {
        return "picture \"tolerance_start.png\"\n" + d.edit(0, 1, "A") + d.edit(0, 2, "0.1") +
               d.edit(2, 10, "±0,2") + "resize 560 300\npicture \"tolerance_run1.png\"\nok\n";
    });
    ASSERT_EQ(first, IDOK);
    EXPECT_EQ(seen.result, "%%vA%%v0.1\n%%v±0,2\n");
    EXPECT_EQ(seen.probe, 1);
    // A missing settings file: empty cells, widths 40, line numbers in a column of 20.
    ASSERT_EQ(seen.lines.size(), 10u);
    EXPECT_EQ(seen.lines[0], "1|A|0.1||||||||");
    EXPECT_EQ(seen.lines[9], "10||||||||||");
    EXPECT_EQ(seen.widths, (std::vector<int>{20, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40}));
    // Every cell written, empty ones as empty values; the widths; the placement.
    EXPECT_EQ(stored("TOLTEXT0", "TEXT.0"), "A");
    EXPECT_EQ(stored("TOLTEXT0", "TEXT.1"), "0.1");
    EXPECT_EQ(stored("TOLTEXT0", "TEXT.2"), "");
    EXPECT_EQ(stored("TOLTEXT2", "TEXT.9"), "±0,2");
    EXPECT_EQ(stored("TOLTEXT9", "TEXT.9"), "");
    EXPECT_EQ(stored("TOLTEXT", "WCOL10"), "40");
    EXPECT_NE(stored("Zovov", "windowPosition", tzb), "<none>");

    auto [second, again] =
        run([](ProbedTolerance&) { return std::string("picture \"tolerance_run2.png\"\nok\n"); });
    ASSERT_EQ(second, IDOK);
    EXPECT_EQ(again.lines[0], "1|A|0.1||||||||");
    EXPECT_EQ(again.lines[2], "3||||||||||±0,2");
    EXPECT_EQ(again.result, seen.result);
    // The size the first run left.
    EXPECT_EQ(again.window.right - again.window.left, 560);
    EXPECT_EQ(again.window.bottom - again.window.top, 300);
    // The cells typed show in their places (row 1 columns 1 and 2, row 3 column 10) in both runs, and not
    // before they were typed.
    namespace pictures = vxtest::pictures;
    const std::filesystem::path folder = vxtest::buildDir() / "pictures";
    for (const char* name : {"tolerance_run1.png", "tolerance_run2.png"}) {
        SCOPED_TRACE(name);
        const plat::CBitmap picture = pictures::load(folder / name);
        // Each cell under its column's header, beside its row's label.
        pictures::expectCellsInPlace(picture, "10", "1",
                                     {{"A", "1", "1"}, {"0.1", "2", "1"}, {"±0,2", "10", "3"}});
    }
    EXPECT_EQ(pictures::missingTexts(pictures::load(folder / "tolerance_start.png"), {"0.1", "±0,2"}),
              (std::vector<std::string>{"0.1", "±0,2"}));
}

TEST_F(FrameDialog, ColumnWidthsKeepTheirMinimumsAndAreStored) {
    plat::ini::writeString(settings, "TOLTEXT", "WCOL2", "55");
    plat::ini::writeString(settings, "TOLTEXT0", "TEXT.0", "A"); // a frame of something
    auto [r, seen] = run([](ProbedTolerance&) { return std::string("ok\n"); },
                         [](ProbedTolerance& d) {
                             // Borders dragged: column 3 too narrow, column 0 at all, column 5 wider.
                             d.list.SetColumnWidth(3, 12);
                             d.list.SetColumnWidth(0, 60);
                             d.list.SetColumnWidth(5, 75);
                         });
    ASSERT_EQ(r, IDOK);
    EXPECT_EQ(seen.widths, (std::vector<int>{20, 40, 55, 30, 40, 75, 40, 40, 40, 40, 40}));
    EXPECT_EQ(stored("TOLTEXT", "WCOL2"), "55");
    EXPECT_EQ(stored("TOLTEXT", "WCOL3"), "30");
    EXPECT_EQ(stored("TOLTEXT", "WCOL5"), "75");
}

TEST_F(FrameDialog, OkSavesWidthsAndCellsInOneReplace) {
    plat::ini::writeString(settings, "KEPT", "k", "1");
    vxtest::RenamesInto lower(root.path() / "dat"), upper(root.path() / "DAT");
    ASSERT_TRUE(lower.watching() && upper.watching());
    auto [r, seen] = run([](ProbedTolerance& d) { return d.edit(0, 1, "A") + d.edit(1, 2, "B") + "ok\n"; });
    ASSERT_EQ(r, IDOK);
    EXPECT_EQ(lower.count("Zovov.dat") + upper.count("Zovov.dat"), 1);
    EXPECT_EQ(stored("TOLTEXT0", "TEXT.0"), "A");
    EXPECT_EQ(stored("TOLTEXT1", "TEXT.1"), "B");
    EXPECT_EQ(stored("TOLTEXT", "WCOL10"), "40");
    EXPECT_EQ(stored("KEPT", "k"), "1");
}

TEST_F(FrameDialog, CancelStoresNothingButThePlacement) {
    plat::ini::writeString(settings, "TOLTEXT0", "TEXT.0", "STARÝ");
    auto [r, seen] = run([](ProbedTolerance& d) {
        return d.edit(0, 1, "NOVÝ") + d.edit(1, 1, "B") + "resize 500 280\ncancel\n";
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(seen.lines[0], "1|NOVÝ|||||||||");
    EXPECT_EQ(stored("TOLTEXT0", "TEXT.0"), "STARÝ");
    EXPECT_EQ(stored("TOLTEXT1", "TEXT.0"), "<none>");
    EXPECT_EQ(stored("TOLTEXT", "WCOL1"), "<none>");
    // The placement is stored whenever the window goes.
    EXPECT_NE(stored("Zovov", "windowPosition", tzb), "<none>");
    auto [again, next] = run([](ProbedTolerance&) { return std::string("cancel\n"); });
    EXPECT_EQ(next.window.right - next.window.left, 500);
    EXPECT_EQ(next.window.bottom - next.window.top, 280);
}

// The frame text is one text value of the drawing, which holds 255
// characters: a row of two 99-character cells ("%%v" before each, a line end:
// 205) and a second row of one cell of 46 fit, of 47 do not. A grid without
// any text would draw a frame of nothing. Refused on OK, each is told and
// nothing is stored; the dialog stays open.
TEST_F(FrameDialog, FrameTextTheDrawingCannotHoldIsRefused) {
    struct Case {
        std::string first; // each of the first row's two cells
        std::string second;
        INT_PTR result;
        size_t length;
        const char* told; // null: nothing
    };
    // The box carries the host's title, as the module's other windows do.
    installFakeCompanion();
    export2d::setSlot<export2d::slotGetAppTitle>(
        fakeCompanionTable.slots, +[] { return "Vornex LT 2013"; });
    struct Restore {
        ~Restore() { removeFakeCompanion(); }
    } restore;
    const std::string cell(99, 'x');
    for (const Case& c : {Case{cell, std::string(47, 'y'), IDCANCEL, 0,
                               "Text rámečku je delší než 255 znaků. Zkraťte obsah buněk."},
                          Case{cell, std::string(46, 'y'), IDOK, 255, nullptr},
                          Case{"", "", IDCANCEL, 0,
                               "Rámeček je prázdný, nic by se nenakreslilo. Vyplňte alespoň jednu buňku, "
                               "nebo zvolte Storno."}}) {
        SCOPED_TRACE(c.first.size() + c.second.size());
        std::filesystem::remove(settings);
        for (int n = 0; n < 2 && !c.first.empty(); ++n)
            plat::ini::writeString(settings, "TOLTEXT0", ("TEXT." + std::to_string(n)).c_str(),
                                   c.first.c_str());
        const size_t boxes = plat::readMessageBoxRecords().size();
        const std::string second = c.second;
        auto [r, seen] = run([second](ProbedTolerance& d) {
            return (second.empty() ? std::string() : d.edit(1, 1, second)) + "ok\ncancel\n";
        });
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(seen.result.size(), c.length);
        auto records = plat::readMessageBoxRecords();
        if (c.told) {
            // Told, nothing stored, and the dialog left open for the script to cancel.
            ASSERT_EQ(records.size(), boxes + 1);
            EXPECT_EQ(records.back().text, text::cp1250ToUtf8(c.told));
            EXPECT_EQ(records.back().caption, "Vornex LT 2013");
            EXPECT_EQ(stored("TOLTEXT1", "TEXT.0"), "<none>");
            EXPECT_EQ(stored("TOLTEXT", "WCOL1"), "<none>");
        } else {
            EXPECT_EQ(records.size(), boxes);
            EXPECT_EQ(stored("TOLTEXT1", "TEXT.0"), second);
        }
    }
}

} // namespace toleranceTest
} // namespace

} // namespace zovov
