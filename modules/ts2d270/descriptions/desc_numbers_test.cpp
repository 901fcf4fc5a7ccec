// Numbers of the description settings file and dialogs: a damaged number in
// CC270.DAT is drawn with the type's default and never written back, a
// Czech decimal comma is read as such, and a style dialog keeps a field that
// holds no number open with the module's message.

#include "modules/ts2d270/descriptions/desc_layouts.h"
#include "modules/ts2d270/descriptions/desc_objects.h"
#include "modules/ts2d270/descriptions/desc_session.h"
#include "modules/ts2d270/descriptions/desc_style_dlg.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include "platform/fs/files.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

namespace ts2d270 {
namespace {
namespace descNumbersTest {

// drawType0 writes its section here and the first test reads the file back from here after
// SaveTypeSettings, so the folder has to match the one SetUp creates.
const char* numbersDatPath = "C:\\Users\\user\\Profile\\DAT\\CC270.DAT";

struct DrawnText {
    double height = 0, rotation = 0;
};

// Collects the TEXT lists from every session the fake host recorded, in the order they were sent.
// A list without group 40 or 50 keeps 0 for that field.
std::vector<DrawnText> drawnTexts() {
    std::vector<DrawnText> out;
    for (const auto& s : fake_host::sessions)
        for (const resbuf_16* l : s.lists) {
            const resbuf_16* kind = findGroup(l, 0);
            if (!kind || !kind->value.text || std::string(kind->value.text) != "TEXT")
                continue;
            DrawnText t;
            if (const resbuf_16* h = findGroup(l, 40))
                t.height = h->value.real;
            if (const resbuf_16* r = findGroup(l, 50))
                t.rotation = r->value.real;
            out.push_back(t);
        }
    return out;
}

// Every real group of every list the host got is finite.
bool everythingFinite() {
    for (const auto& s : fake_host::sessions)
        for (const resbuf_16* l : s.lists)
            for (const resbuf_16* n = l; n; n = n->next) {
                // Groups 10 to 59 are checked as reals, and groups 10 to 39 are then checked again
                // coordinate by coordinate, so a NaN in y or z is caught as well as one in x.
                const int code = n->code;
                if ((code >= 10 && code <= 59) && !std::isfinite(n->value.real))
                    return false;
                if (code >= 10 && code <= 39)
                    for (double v : n->value.point)
                        if (!std::isfinite(v))
                            return false;
            }
    return true;
}

// Gives each test its own runtime root and an attached fake host. With scale 1 and units 1000 a
// height in the settings comes out as the same number in the drawing: "3,5" is drawn 3.5 high,
// which lets the tables below state plain values.
class DescNumbers : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    DescContext c;
    void SetUp() override {
        fake_host::attach();
        ASSERT_TRUE(plat::fs::createDirectories("C:\\Users\\user\\Profile\\DAT"));
        c.scale = 1;
        c.units = 1000;
    }
    // Writes the settings text, loads it as type 0 and draws one row at (10, 10). The type is set
    // before LoadTypeSettings, and the host is cleared after loading, so the recorded sessions
    // belong to this one draw. Its single pick answers the one point the draw asks for.
    void drawType0(const std::string& section) {
        ASSERT_TRUE(plat::fs::writeFileAtomic(numbersDatPath, section));
        c.DESC_TYPE = 0;
        c.LoadTypeSettings();
        c.rows = {"R0"};
        fake_host::clear();
        fake_host::picks = {fake_host::Pick{{10, 10, 0}}};
        DrawDescription(c);
    }
};

TEST_F(DescNumbers, DamagedNumbersDrawWithTheDefaultAndAreNotWrittenBack) {
    struct Case {
        const char* angle;
        const char* height;
        // Stated in degrees as in the file. The check converts to radians, because group 50 of the
        // recorded list holds radians: 22.5 becomes about 0.3927.
        double degrees; // what is drawn
        double textHeight;
    } cases[] = {
        {"nan", "1e999", 0, 2.5},   // refused: the defaults
        {"inf", "NaN", 0, 2.5},     //
        {"0x1p3", "-inf", 0, 2.5},  // hex floats are no numbers of this file
        {"22,5", "3,5", 22.5, 3.5}, // a Czech decimal comma
        {"30.0", "4", 30, 4},       //
        {"", "", 0, 2.5},           // empty: the defaults
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.angle) + " / " + k.height);
        drawType0(std::string("[MASK0_TYPE0]\r\nANGLE=") + k.angle + "\r\nHEIGHT_TEXT_SC=" + k.height +
                  "\r\n");
        auto texts = drawnTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NEAR(texts[0].height, k.textHeight, 1e-9);
        EXPECT_NEAR(texts[0].rotation, k.degrees * std::numbers::pi / 180, 1e-9);
        EXPECT_TRUE(everythingFinite());
        // Saving after the draw shows what the context really holds. The fragments searched for
        // below cover the damaged inputs of the table, "e999" standing for "1e999" and "0x" for
        // the hex float.
        c.SaveTypeSettings();
        const std::string saved = plat::fs::readFile(numbersDatPath).value_or("");
        for (const char* bad : {"nan", "NaN", "inf", "e999", "0x"})
            EXPECT_EQ(saved.find(bad), std::string::npos) << bad << " in\n" << saved;
    }
}

// A row the drawing's text value cannot hold (255 characters) is refused
// with a message before anything is drawn; 255 characters are drawn whole.
TEST_F(DescNumbers, ARowLongerThanADrawingTextHoldsIsRefusedBeforeDrawing) {
    // The long row comes second, after a valid "R0", so the refusal has to look at every row
    // before output starts and not just at the first.
    for (int type : {0, 2, 3}) {
        SCOPED_TRACE(type);
        c.DESC_TYPE = type;
        c.LoadTypeSettings();
        c.rows = {"R0", std::string(256, 'x')};
        fake_host::clear();
        fake_host::picks = {fake_host::Pick{{10, 10, 0}}, fake_host::Pick{{20, 10, 0}},
                            fake_host::Pick{{30, 10, 0}}};
        // The message box records pile up over the loop, so the count before the draw is kept and
        // exactly one more is expected for each type.
        const size_t boxes = plat::readMessageBoxRecords().size();
        DrawDescription(c);
        EXPECT_TRUE(fake_host::sessions.empty());
        EXPECT_EQ(fake_host::picks.size(), 3u); // not even a point was asked
        auto records = plat::readMessageBoxRecords();
        ASSERT_EQ(records.size(), boxes + 1);
        EXPECT_NE(plat::text::utf8ToCp1250(records.back().text).find("255"), std::string::npos);
    }
    c.DESC_TYPE = 0;
    c.LoadTypeSettings();
    c.rows = {std::string(255, 'y')};
    fake_host::clear();
    fake_host::picks = {fake_host::Pick{{10, 10, 0}}};
    DrawDescription(c);
    // Looks through group 1 of every recorded list for the complete 255 characters, so a text cut
    // short or split over two entities would fail.
    bool whole = false;
    for (const auto& s : fake_host::sessions)
        for (const resbuf_16* l : s.lists)
            if (const resbuf_16* t = findGroup(l, 1); t && t->value.text)
                whole = whole || std::string(t->value.text) == std::string(255, 'y');
    EXPECT_TRUE(whole);
}

TEST_F(DescNumbers, AStyleDialogKeepsAFieldThatHoldsNoNumberOpen) {
    const std::filesystem::path script = root.path() / "script.txt";
    setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
    // Pairs a description type, which picks the style template, with the id of one numeric field
    // in that template.
    struct Case {
        int type;
        int id;
    } cases[] = {{0, 122}, {0, 123}, {1, 117}, {3, 169}};
    // The total of refusals seen up to the previous case. Records are not reset between cases, so
    // after the first case the total is 2, after the second 4, and the difference stays 2.
    int refusals = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        c.DESC_TYPE = k.type;
        c.LoadTypeSettings();
        const std::string id = std::to_string(k.id);
        // Three attempts in one run of the dialog: "1e999" and "nan" must each leave it open after
        // the click on 1, and "7,25" must close it. The stream is a temporary, so the script is
        // flushed and closed at the end of this statement, before the dialog is shown.
        std::ofstream(script) << "dialog " << StyleTemplate(k.type) << "\nset " << id
                              << " \"1e999\"\nclick 1\n"
                              << "set " << id << " \"nan\"\nclick 1\nset " << id << " \"7,25\"\nclick 1\n";
        // Makes the module's state current, so that the dialog template is looked up in the
        // module's own resources.
        AFX_MANAGE_STATE(&moduleState());
        EXPECT_EQ(ShowStyleDialog(c, nullptr), plat::IDOK);
        int seen = 0;
        for (const auto& r : plat::readMessageBoxRecords())
            seen += plat::text::utf8ToCp1250(r.text) == "Zadaná hodnota není číslo.";
        EXPECT_EQ(seen - refusals, 2); // two refusals, then the comma accepted
        refusals = seen;
    }
    // The style keeps the text as it was typed, comma included. It becomes a number only when it
    // is parsed for drawing.
    EXPECT_STREQ(c.style.MULT_BUBLE, "7,25");
    // The variable belongs to the process, so it is removed to keep the script away from tests
    // that run later.
    unsetenv("VORNEX_DIALOG_SCRIPT");
}

} // namespace descNumbersTest
} // namespace

} // namespace ts2d270
