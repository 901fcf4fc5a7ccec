// Every numeric field of the leader and bubble dialogs read the same way: a
// typed text, what the field shows after leaving it, the status line, and the
// value that reaches the drawing at 1:50 in millimetres (or the dialog kept
// open when the text is refused).

#include "modules/zovov/bubbles/bubble_dlg.h"
#include "modules/zovov/descriptions/odkaz_dlg.h"
#include "modules/zovov/descriptions/sd1_dlg.h"

#include "modules/zovov/descriptions/leader_dialog_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>

namespace zovov {
namespace {

using namespace plat;
using namespace leader_dialog_test;

// What a dialog showed at its end and the value it took.
struct Outcome {
    INT_PTR result = 0;
    std::string shown, status;
    double drawn = 0;
};

template <class Dialog> class Watched : public Dialog {
  public:
    int field = 0, statusId = 0;
    Outcome seen;
    void look() {
        this->GetDlgItemText(field, seen.shown);
        this->GetDlgItemText(statusId, seen.status);
    }
    void OnOK() override {
        look();
        Dialog::OnOK();
    }
    void OnCancel() override {
        look();
        Dialog::OnCancel();
    }
};

class ZovovNumberFields : public LeaderDialogTest {
  public:
    ZovovNumberFields() : LeaderDialogTest(COdkaz::IDD, "MTEXT_ODKAZ") {}

    // Types `typed` into `field` of dialog `dialogId` (null: types nothing),
    // leaves it, comes back, then OK; a dialog that refuses OK is cancelled.
    void play(int dialogId, int field, const char* typed) {
        const std::string id = std::to_string(field);
        const std::string set = typed ? "set " + id + " \"" + typed + "\"\n" : "";
        // Every run from the settings an installation brings: none.
        std::filesystem::remove(settings);
        std::ofstream(root.path() / "script.txt")
            << plat::text::cp1250ToUtf8("dialog " + std::to_string(dialogId) + "\nfocus " + id + "\n" + set +
                                        "focus 1\nfocus " + id + "\nok\ncancel\n");
    }
    // A leader dialog (COdkaz or CSd1) fed as its command does: the MTEXT, the LINE and two rows.
    template <class D> Outcome leader(int field, const char* typed) {
        if constexpr (std::is_same_v<D, COdkaz>)
            play(COdkaz::IDD, field, typed);
        else
            play(CSd1::templateId, field, typed);
        Watched<D> d;
        d.field = field, d.statusId = D::idMessage;
        d.SetUnits(4); // millimetres
        d.SetScale(50);
        d.SetSizeClass(2);
        double at[3] = {12, 12.5, 0};
        ListOwner m{buildList(0, "MTEXT", 5, "2A", 10, at, 40, 2.5, 41, 30.0, 71, 1, 1, "Popis", LIST_END)};
        EXPECT_EQ(d.Text().ReadMtext(m.list), 1);
        if constexpr (std::is_same_v<D, COdkaz>) {
            d.SetLayer("POPISY");
            feedLineAndRows(d.Leader(), d.Rows(), 256);
        } else {
            d.SetInitialLayer("POPISY");
            feedLineAndRows(d.Leader(), *d.TextRows(), 256);
        }
        d.seen.result = d.DoModal();
        d.seen.drawn = field == D::idArrowSize ? d.arrowSize : d.firstSpacing;
        return d.seen;
    }
    template <class D> Outcome bubble(int type, int field, const char* typed) {
        play(D::IDD, field, typed);
        Watched<D> d;
        d.field = field, d.statusId = D::idStatus;
        AFX_MANAGE_STATE(&theApp().moduleState);
        d.bubble.type = type;
        d.bubble.units = 4;
        d.bubble.scale = 50;
        d.bubble.leaderEnd[0] = 10;
        d.settingsFile = settings;
        d.seen.result = d.DoModal();
        d.seen.drawn = field == CBublina::idArrowSize ? d.bubble.arrowSize : d.bubble.textHeight;
        return d.seen;
    }
};

TEST_F(ZovovNumberFields, CommaOrPointAcceptedShownWithCommaGarbageRefused) {
    const std::string refused = "Nesprávné zadání."; // CP1250 as compiled
    struct Case {
        const char* typed;
        const char* shown; // null: refused
        double value;      // in paper millimetres
    } cases[] = {
        {"2,5", "2,5", 2.5},  {"2.5", "2,5", 2.5},   {"2", "2,0", 2},       {"", nullptr, 0},
        {"nan", nullptr, 0},  {"inf", nullptr, 0},   {"1e400", nullptr, 0}, {"12abc", nullptr, 0},
        {"-inf", nullptr, 0}, {" 3,5 ", "3,5", 3.5},
    };
    using Run = std::function<Outcome(ZovovNumberFields&, const char*)>;
    struct Field {
        const char* what;
        Run run;
        double scale; // the drawn value per paper millimetre
        // The spacing combos refuse most of what does not read themselves:
        // they put their last value back (and beep), so OK takes that one.
        bool comboRestores;
    } fields[] = {
        {"Odkaz arrow size",
         [](auto& t, auto s) { return t.template leader<COdkaz>(COdkaz::idArrowSize, s); }, 50, false},
        {"Odkaz first spacing",
         [](auto& t, auto s) { return t.template leader<COdkaz>(COdkaz::idFirstSpacing, s); }, 1, true},
        {"Sdružený odkaz arrow size",
         [](auto& t, auto s) { return t.template leader<CSd1>(CSd1::idArrowSize, s); }, 50, false},
        {"Sdružený odkaz first spacing",
         [](auto& t, auto s) { return t.template leader<CSd1>(CSd1::idFirstSpacing, s); }, 1, true},
        {"leader bubble arrow size",
         [](auto& t, auto s) { return t.template bubble<CBublina>(3, CBublina::idArrowSize, s); }, 50, false},
        {"leader bubble text height",
         [](auto& t, auto s) { return t.template bubble<CBublina>(3, CBublina::idTextHeight, s); }, 50,
         false},
        {"point bubble text height",
         [](auto& t, auto s) { return t.template bubble<CBublina1>(1, CBublina1::idTextHeight, s); }, 50,
         false},
    };
    for (const Field& f : fields) {
        const Outcome untouched = f.run(*this, nullptr);
        ASSERT_EQ(untouched.result, IDOK) << f.what;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.what) + " typed \"" + c.typed + "\"");
            Outcome o = f.run(*this, c.typed);
            if (c.shown) {
                EXPECT_EQ(o.result, IDOK);
                EXPECT_EQ(o.shown, c.shown);
                EXPECT_EQ(o.status, "");
                EXPECT_DOUBLE_EQ(o.drawn, c.value * f.scale);
            } else if (f.comboRestores && o.result == IDOK) {
                // What the combo let through ("-" of "-inf") the dialog refuses as the others.
                EXPECT_EQ(o.shown, untouched.shown);
                EXPECT_DOUBLE_EQ(o.drawn, untouched.drawn);
            } else {
                // Told in the status line; the dialog stays open with the entry.
                EXPECT_EQ(o.result, IDCANCEL);
                EXPECT_EQ(o.status, refused);
                if (!f.comboRestores) {
                    EXPECT_EQ(o.shown, c.typed);
                }
            }
        }
    }
}

} // namespace
} // namespace zovov
