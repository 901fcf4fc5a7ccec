// VX_INSERT_S.DAT: what is written, what is read back, and what a file with
// odd values leaves; the document's layer styles and history.

#include "Library16/palette/aci_palette.h"
#include "modules/ts2d270/profiles/profile_testing.h"
#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/fs/files.h"
#include "platform/ini/profile.h"

#include <cmath>

using namespace profiles_testing;
namespace fake_host = ts2d270::fake_host;

namespace {

// Must build the same path as the function of this name in the settings code, which gets the
// folder from the host service.
std::string settingsFile() {
    return fake_host::profile + "\\DAT\\VX_INSERT_S.DAT";
}
std::string value(const char* section, const char* key) {
    auto v = plat::ini::readValue(settingsFile(), section, key);
    return v ? *v : "<none>";
}
// A failed ASSERT leaves only this helper, not the calling test; the failure is still recorded and
// the test goes on.
void put(const char* section, const char* key, const std::string& text) {
    ASSERT_TRUE(plat::ini::writeString(settingsFile(), section, key, text.c_str()));
}

// Names in list order, front first, so one comparison checks both the content and the order.
std::vector<std::string> historyNames(TsSDocument& doc) {
    std::vector<std::string> out;
    for (auto& [family, item] : doc.history)
        out.push_back(doc.GetItemText(item));
    return out;
}

} // namespace

// Everything the document keeps, written and read back by a second document.
TEST(ProfileSettings, WrittenAndReadBack) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    ASSERT_TRUE(plat::fs::createDirectories(fake_host::profile + "\\DAT"));
    {
        // The inner block ends this document before the second one loads, so what is read back can
        // only come from the file. Most values differ from the load defaults, for example
        // insertion point 7 against 4, so a default cannot pass for a value that was read.
        LoadedDocument d;
        d.doc.listType = false;
        d.doc.insertPoint = 7;
        d.doc.axisCutHor = 0;
        d.doc.axisCutMode = 2;
        d.doc.axisViewHor = 0;
        d.doc.axisViewMode = 0;
        d.doc.cutAngle = M_PI / 2;
        d.doc.viewAngle = 30;
        d.doc.lengthMode = 0;
        // Has one decimal more than the file keeps, so the rounding shows: both the stored text
        // and the reloaded length are 2500.2.
        d.doc.length = 2500.25;
        d.doc.repeatInsert = 1;
        d.doc.dialogRect = {10, 20, 910, 720};
        const int sizes[5] = {200, 150, 250, 60, 180};
        std::copy(sizes, sizes + 5, d.doc.paneSizes);
        d.doc.paneShown[2] = 1;
        TsSHandleItem* angle = d.item("EXT_Angle_eq", "L 50x50x6");
        // AppendHistory adds at the end, so this item becomes PROF_0 and ITEM_0, and the angle
        // gets index 1.
        d.doc.AppendHistory(d.item("EXT_IPE", "IPE 300"));
        d.doc.AppendHistory(angle);
        TsSHandleView* v = d.doc.FindViewNode(3, angle);
        // The view node gets its item before it is made current, because the saved CUR_ITEM comes
        // from the item behind the current node.
        v->SetParent(angle);
        d.doc.SetCurrent(v);
        d.doc.SaveSettings();
    }
    struct Key {
        const char* section;
        const char* key;
        const char* text;
    };
    // Compares the stored text and not parsed values, which also pins the format: the cut angle in
    // degrees with three decimals, the length with one, flags as "0" or "1". AXIS_CUT_VERT and
    // REPEAT_DLG were not set above and show the new document's own values.
    const Key keys[] = {
        {"VX_S", "LIST_TYPE", "0"},
        {"VX_S", "INSERT_POINT", "7"},
        {"VX_S", "AXIS_CUT_HOR", "0"},
        {"VX_S", "AXIS_CUT_VERT", "1"},
        {"VX_S", "AXIS_CUT_MODE", "2"},
        {"VX_S", "AXIS_VIEW_HOR", "0"},
        {"VX_S", "AXIS_VIEW_MODE", "0"},
        {"VX_S", "CUT_ANGLE", "90.000"},
        {"VX_S", "VIEW_ANGLE", "30.000"},
        {"VX_S", "LENGTH_MODE", "0"},
        {"VX_S", "LENGTH", "2500.2"},
        {"VX_S", "REPEAT_INSERT", "1"},
        {"VX_S", "REPEAT_DLG", "0"},
        {"VX_S", "CUR_PROF", "EXT_Angle_eq"},
        {"VX_S", "CUR_ITEM", "L 50x50x6"},
        {"VX_S", "CUR_VIEW", "3"},
        {"VX_SIZE", "MAIN_LEFT", "10"},
        {"VX_SIZE", "MAIN_BOTTOM", "720"},
        {"VX_SIZE", "TREE", "200"},
        {"VX_SIZE", "FORM", "180"},
        {"VX_SIZE", "ISLIST", "1"},
        {"VX_SIZE", "ISDETAILS", "1"},
        {"VX_HISTORY", "NUM", "2"},
        {"VX_HISTORY", "PROF_0", "EXT_IPE"},
        {"VX_HISTORY", "ITEM_1", "L 50x50x6"},
    };
    for (const Key& k : keys)
        EXPECT_EQ(value(k.section, k.key), k.text) << k.key;

    // LoadedDocument reads the catalogue in its constructor; without it LoadSettings would find
    // neither the saved profile nor the history entries.
    LoadedDocument d;
    d.doc.LoadSettings();
    EXPECT_FALSE(d.doc.listType);
    EXPECT_EQ(d.doc.insertPoint, 7);
    EXPECT_EQ(d.doc.axisCutHor, 0);
    EXPECT_EQ(d.doc.axisCutMode, 2);
    // Compared with a tolerance of a few last digits, since the angle went from radians to degrees
    // and back. The view angle is not converted and can be compared exactly.
    EXPECT_DOUBLE_EQ(d.doc.cutAngle, M_PI / 2);
    EXPECT_EQ(d.doc.viewAngle, 30);
    EXPECT_EQ(d.doc.length, 2500.2);
    EXPECT_EQ(d.doc.repeatInsert, 1);
    EXPECT_EQ(d.doc.dialogRect.right, 910);
    EXPECT_EQ(d.doc.paneSizes[3], 60);
    EXPECT_EQ(d.doc.paneShown[2], 1);
    EXPECT_TRUE(d.doc.LayoutSizesValid());
    EXPECT_EQ(d.doc.CurrentViewId(), 3);
    EXPECT_EQ(d.doc.CurrentItem()->Text(0), "L 50x50x6");
    // Checks that loading tied the shared view node to the restored item.
    EXPECT_EQ(d.doc.GetCurrent()->Parent(), d.doc.CurrentItem());
    // The current item is also the last history entry, so the push at the end of the load neither
    // moves it to the front nor lists it twice.
    EXPECT_EQ(historyNames(d.doc), (std::vector<std::string>{"IPE 300", "L 50x50x6"}));
}

// A file with odd values: ranges, a saved item without a view, a long
// history with doubles and unknown entries, NUM below 1.
TEST(ProfileSettings, OddValuesAndHistory) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    ASSERT_TRUE(plat::fs::createDirectories(fake_host::profile + "\\DAT"));
    // Each of these lies outside its range: 12 is above 9, mode 3 above 2 and length mode 2 above
    // 1. The length 0.001 sits exactly on its limit, which is refused because a length must be
    // larger.
    put("VX_S", "INSERT_POINT", "12");
    put("VX_S", "AXIS_CUT_MODE", "3");
    put("VX_S", "LENGTH", "0.001");
    put("VX_S", "LENGTH_MODE", "2");
    // Stored in lower case on purpose: the profile and the item are still found, and the history
    // shows the catalogue's spelling "IPE 200".
    put("VX_S", "CUR_PROF", "ext_ipe");
    put("VX_S", "CUR_ITEM", "ipe 200");
    put("VX_S", "CUR_VIEW", "0");
    // 25 entries: IPE 80 to IPE 600 (18), one unknown, one double, then HEA.
    const char* names[] = {"IPE 80",  "IPE 100", "IPE 120", "IPE 140", "IPE 160", "IPE 180", "IPE 220",
                           "IPE 240", "IPE 270", "IPE 300", "IPE 330", "IPE 360", "IPE 400", "IPE 450",
                           "IPE 500", "IPE 550", "IPE 600", "IPE 999", "IPE 80",  "HEA 100", "HEA 120",
                           "HEA 140", "HEA 160", "HEA 180", "HEA 200"};
    // The trace: entries 0 to 16 are found and make 17, entry 17 is unknown and 18 repeats the
    // first, then entries 19 to 21 fill the list to 20. IPE 200, the current item, is left out of
    // the names so that the load has to push it.
    put("VX_HISTORY", "NUM", "25");
    for (int i = 0; i < 25; ++i) {
        // Index 18, the repeated IPE 80, is the last one in the IPE table; the HEA names start at
        // 19.
        put("VX_HISTORY", ("PROF_" + std::to_string(i)).c_str(), i < 19 ? "EXT_IPE" : "EXT_HEA");
        put("VX_HISTORY", ("ITEM_" + std::to_string(i)).c_str(), names[i]);
    }
    LoadedDocument d;
    d.doc.LoadSettings();
    EXPECT_EQ(d.doc.insertPoint, 4);
    EXPECT_EQ(d.doc.axisCutMode, 1);
    // The refused 0.001 leaves the length the new document started with.
    EXPECT_EQ(d.doc.length, 1000);
    EXPECT_EQ(d.doc.lengthMode, 1);
    // A saved item comes back as its cross-section view.
    ASSERT_NE(d.doc.GetCurrent(), nullptr);
    EXPECT_EQ(d.doc.GetCurrent()->Kind(), kindView);
    EXPECT_EQ(d.doc.CurrentViewId(), 0);
    // The first 20 found, then the current item in front as a 21st.
    auto h = historyNames(d.doc);
    // 20 entries from the file and the pushed current item, which shifts the others by one: IPE
    // 80, first in the file, is now at index 1.
    ASSERT_EQ(h.size(), 21u);
    EXPECT_EQ(h[0], "IPE 200");
    EXPECT_EQ(h[1], "IPE 80");
    EXPECT_EQ(h[17], "IPE 600");
    EXPECT_EQ(h[18], "HEA 100");
    EXPECT_EQ(h[20], "HEA 140"); // HEA 160 on are not read
    // Pushing an entry already listed moves nothing.
    EXPECT_FALSE(d.doc.PushHistory(d.item("EXT_IPE", "IPE 600")));
    EXPECT_EQ(historyNames(d.doc)[17], "IPE 600");

    // Two ways to end up empty at once: NUM -1 reads no entry, and the unknown profile leaves no
    // current item that could be pushed afterwards.
    put("VX_HISTORY", "NUM", "-1");
    put("VX_S", "CUR_PROF", "EXT_NIC");
    // A new document, so neither the list nor the current node can be left over from the load
    // above.
    LoadedDocument e;
    e.doc.LoadSettings();
    EXPECT_TRUE(e.doc.history.empty());
    EXPECT_EQ(e.doc.GetCurrent(), nullptr);
}

// An insertion point that is no whole number from 0 to 9 takes the
// default, the middle (4), never the corner that "nan" would read as.
TEST(ProfileSettings, ADamagedInsertionPointIsTheMiddle) {
    struct Case {
        const char* stored;
        int expected;
    };
    // Covers text that is no number, a value too large, a negative, one above the range, a
    // fraction and an empty value, which counts as missing. The ends 0 and 9 and the inner 7 must
    // come through unchanged.
    for (const Case c : {Case{"nan", 4}, Case{"inf", 4}, Case{"1e999", 4}, Case{"-0x1", 4}, Case{"12", 4},
                         Case{"2.5", 4}, Case{"", 4}, Case{"0", 0}, Case{"9", 9}, Case{"7", 7}}) {
        SCOPED_TRACE(c.stored);
        // A new root and host for each case, so no settings file is carried over from the one
        // before.
        vxtest::TempRuntimeRoot root;
        fake_host::Installed host;
        ASSERT_TRUE(plat::fs::createDirectories(fake_host::profile + "\\DAT"));
        put("VX_S", "INSERT_POINT", c.stored);
        LoadedDocument d;
        // 2 is none of the expected results, so a load that left the field alone would fail in
        // every case.
        d.doc.insertPoint = 2; // whatever it held before
        d.doc.LoadSettings();
        EXPECT_EQ(d.doc.insertPoint, c.expected);
    }
}

// Without the profile folder service nothing is read or written.
TEST(ProfileSettings, WithoutTheHostsProfileFolder) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    // Emptied after the fake host is installed, so only this service is missing.
    fake_host::table.slots[export2d::slotGetProfilePath] = nullptr;
    LoadedDocument d;
    // A load that went on without a path would set the default 4, so a 2 at the end shows that it
    // returned early.
    d.doc.insertPoint = 2;
    d.doc.SaveSettings();
    EXPECT_FALSE(plat::fs::exists(settingsFile()));
    d.doc.LoadSettings();
    EXPECT_EQ(d.doc.insertPoint, 2);
}

namespace {

struct KeyStyle {
    int colour, lineweight;
};
// What layerKey answers from. Each step of the test sets it before calling LoadLayerStyles.
std::map<std::string, KeyStyle> keyStyles;
const char* background = nullptr;

// Stands in for the host's layer key service: it fills only colour and lineweight, and a key not
// in keyStyles returns false with the outputs untouched.
bool layerKey(const char* key, char*, int, char*, int, char*, int, int* colour, int*, int* lineweight, int*,
              int*, int) {
    auto it = keyStyles.find(key);
    if (it == keyStyles.end())
        return false;
    *colour = it->second.colour;
    *lineweight = it->second.lineweight;
    return true;
}
// Gives the same answer whatever variable is asked for; null stands for a host that has no value.
const char* acadEnv(const char*) {
    return background;
}
// The companion's keys in table 0; the drawing (table 1) has none.
bool companionLayerKey(const char* key, char* layer, int layerSize, char* linetype, int linetypeSize,
                       char* description, int descriptionSize, int* colour, int* flags, int* lineweight,
                       int* plot, int* internal, int table) {
    // Refuses any table but 0, so colours can only arrive if LoadLayerStyles also asks table 0.
    return table == 0 && layerKey(key, layer, layerSize, linetype, linetypeSize, description, descriptionSize,
                                  colour, flags, lineweight, plot, internal, table);
}

} // namespace

// The layer keys' colours and pen widths, the background and the UCS direction.
TEST(ProfileDocument, LayerStylesBackgroundAndUcs) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    export2d::setSlot<export2d::slotGetLayerKey>(fake_host::table.slots, layerKey);
    struct Case {
        const char* name;
        std::map<std::string, KeyStyle> keys;
        std::vector<int> penWidths, colours;
    };
    // Pen widths are ranks of the lineweights, and equal weights share a rank: 25, 50, 25, 35 give
    // 1, 3, 1, 2, and 9, 1, 5, 3 give 4, 1, 3, 2. Results stand in the order POHLEDY, REZY,
    // SKRYTE, OSY. Unknown keys share the lowest rank here and get colour 7.
    const Case cases[] = {
        {"two equal and two larger",
         {{"CSPROFILY_POHLEDY", {3, 25}},
          {"CSPROFILY_REZY", {1, 50}},
          {"CSPROFILY_SKRYTE", {8, 25}},
          {"CSPROFILY_OSY", {1, 35}}},
         {1, 3, 1, 2},
         {3, 1, 8, 1}},
        {"one key unknown", {{"CSPROFILY_REZY", {5, 70}}}, {1, 2, 1, 1}, {7, 5, 7, 7}},
        {"all different",
         {{"CSPROFILY_POHLEDY", {300, 9}},
          {"CSPROFILY_REZY", {2, 1}},
          {"CSPROFILY_SKRYTE", {2, 5}},
          {"CSPROFILY_OSY", {2, 3}}},
         {4, 1, 3, 2},
         {300, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyStyles = c.keys;
        // A new document for each case, so an unknown key cannot keep a style from the case
        // before.
        TsSDocument doc;
        doc.LoadLayerStyles();
        EXPECT_EQ(std::vector<int>(doc.penWidths, doc.penWidths + 4), c.penWidths);
        EXPECT_EQ(std::vector<int>(doc.keyColours, doc.keyColours + 4), c.colours);
    }
    // A drawing without a key table: the companion's keys give the colours.
    export2d::setSlot<export2d::slotGetLayerKey>(fake_host::table.slots, companionLayerKey);
    // Colours 1 to 4 in key order, so key i must get the RGB of colour i + 1 in the loop below.
    keyStyles = {{"CSPROFILY_POHLEDY", {1, 25}},
                 {"CSPROFILY_REZY", {2, 25}},
                 {"CSPROFILY_SKRYTE", {3, 25}},
                 {"CSPROFILY_OSY", {4, 25}}};
    TsSDocument companion;
    companion.LoadLayerStyles();
    EXPECT_EQ(std::vector<int>(companion.keyColours, companion.keyColours + 4),
              (std::vector<int>{1, 2, 3, 4}));
    GDI::colorTable onBlack;
    onBlack.loadAci(1, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(companion.keyRgb[i], static_cast<int>(onBlack.color(i + 1))) << i;
    export2d::setSlot<export2d::slotGetLayerKey>(fake_host::table.slots, layerKey);
    // Relies on the last case being the one with colour 300; a case added after it would change
    // what the next check tests.
    keyStyles = cases[std::size(cases) - 1].keys;

    // Colour 300 takes the RGB of 256; an unknown key stays white.
    TsSDocument styled;
    styled.LoadLayerStyles();
    GDI::colorTable table;
    table.loadAci(1, 0);
    EXPECT_EQ(styled.keyRgb[0], table.color(256));

    // Background: no service (black), a null answer (stays), an answer.
    TsSDocument none;
    // Has to run before the slot is set below, since the service then stays in place for the rest
    // of the test.
    none.LoadLayerStyles();
    EXPECT_EQ(none.background, 0);
    export2d::setSlot<export2d::slotGetAcadEnv>(fake_host::table.slots, acadEnv);
    background = nullptr;
    TsSDocument nothing;
    nothing.LoadLayerStyles();
    EXPECT_EQ(nothing.background, 0);
    // The answer is decimal text: 16777215 is 0xFFFFFF, white.
    background = "16777215";
    TsSDocument white;
    white.LoadLayerStyles();
    EXPECT_EQ(white.background, 0xFFFFFF);

    // UCS X direction: a zero vector leaves the X axis; another is normalised.
    fake_host::setPointVar("UCSXDIR", {0, 0, 0});
    TsSDocument zero;
    zero.LoadLayerStyles();
    EXPECT_EQ(zero.ucsXDir.x, 1);
    // Length 3 along Y, so dividing by the length gives a Y component of 1.
    fake_host::setPointVar("UCSXDIR", {0, 3, 0});
    TsSDocument turned;
    turned.LoadLayerStyles();
    EXPECT_EQ(turned.ucsXDir.y, 1);
    // Units and the point tolerance.
    fake_host::drawingUnits = 1;
    // The same document loads a second time, which shows that the units are read anew on each
    // call.
    turned.LoadLayerStyles();
    EXPECT_EQ(turned.drawingUnits, 1);
    EXPECT_DOUBLE_EQ(profilePointTolerance(), 1e-6);
}
