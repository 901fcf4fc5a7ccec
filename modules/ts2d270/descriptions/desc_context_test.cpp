/*
 * Checks the built-in style values, the conversions of the context and the round trip through
 * CC270.DAT. The file tests write the settings as text, construct a context, attach the fake host
 * and load; what was saved is read back straight from the file or by a second context. That order
 * is needed because constructing a context clears the host interface. Damaged values get tables of
 * cases in which each case has its own runtime root and host, so no file carries over from one to
 * the next.
 */
#include "modules/ts2d270/descriptions/desc_context.h"

#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/fs/files.h"
#include "platform/ini/profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace ts2d270 {
namespace {

// Has to match what SettingsPath builds from the fake host's profile folder; otherwise the loads
// would not see the text that writeDat stores.
const char* datPath = "C:\\Users\\user\\Profile\\DAT\\CC270.DAT";

// Replaces the whole file. ASSERT_TRUE leaves only this helper when it fails, so the calling test
// still runs on, and it requires the helper to return void.
void writeDat(const std::string& text) {
    plat::fs::createDirectories("C:\\Users\\user\\Profile\\DAT");
    ASSERT_TRUE(plat::fs::writeFileAtomic(datPath, text));
}

// Reads past DescContext, so a save is checked without relying on the load code. The marker tells
// an absent key from one with an empty value.
std::string datValue(const char* section, const char* key) {
    auto v = plat::ini::readValue(datPath, section, key);
    return v ? *v : "<missing>";
}

// The built-in style values by mask and type (fields the pair does not name
// are checked to keep the SetDefaults values).
TEST(DescStyleDefaults, ValuesByMaskAndType) {
    struct Case {
        int mask, type;
        const char* field;
        std::string value;
    };
    // Finds a field by name so that the cases can stay a plain table; integers are compared in
    // decimal. A name without a branch gives "?", which no case expects, so a mistyped field fails
    // instead of passing.
    auto text = [](const DescStyle& s, const char* f) -> std::string {
        if (!std::strcmp(f, "HEIGHT_TEXT_SC"))
            return s.HEIGHT_TEXT_SC;
        if (!std::strcmp(f, "SPACE_TEXT_SC"))
            return s.SPACE_TEXT_SC;
        if (!std::strcmp(f, "WIDTH_TEXT"))
            return s.WIDTH_TEXT;
        if (!std::strcmp(f, "POS_TEXT"))
            return s.POS_TEXT;
        if (!std::strcmp(f, "COLOR_TEXT"))
            return std::to_string(s.COLOR_TEXT);
        if (!std::strcmp(f, "X_REFLINE"))
            return s.X_REFLINE;
        if (!std::strcmp(f, "TYPE_REFLINE"))
            return s.TYPE_REFLINE;
        if (!std::strcmp(f, "ALONG_TEXTLINE"))
            return s.ALONG_TEXTLINE;
        if (!std::strcmp(f, "LEN_TEXTLINE_SC"))
            return s.LEN_TEXTLINE_SC;
        if (!std::strcmp(f, "LENTYPE_TEXTLINE"))
            return s.LENTYPE_TEXTLINE;
        if (!std::strcmp(f, "ATTLINE"))
            return s.ATTLINE;
        if (!std::strcmp(f, "MARK_0"))
            return std::to_string(s.MARK_0);
        if (!std::strcmp(f, "TYPE_NUMROW"))
            return s.TYPE_NUMROW;
        if (!std::strcmp(f, "HEIGHTTYPE_BUBLE"))
            return s.HEIGHTTYPE_BUBLE;
        if (!std::strcmp(f, "MULT_BUBLE"))
            return s.MULT_BUBLE;
        if (!std::strcmp(f, "ALONG_REFLINE"))
            return s.ALONG_REFLINE;
        if (!std::strcmp(f, "WIDTH_ITEM_SC"))
            return s.WIDTH_ITEM_SC;
        if (!std::strcmp(f, "POS_ITEM"))
            return std::to_string(s.POS_ITEM);
        if (!std::strcmp(f, "BOLD_DIVLINE"))
            return s.BOLD_DIVLINE;
        return "?";
    };
    // Cases that expect a SetDefaults value show that a type leaves a group alone: X_REFLINE stays
    // "0" for types 0, 4 and 7 because they do not run the reference-line group, which would write
    // "1".
    const Case cases[] = {
        // base group on every pair
        {0, 0, "HEIGHT_TEXT_SC", "2.5"},
        {2, 0, "SPACE_TEXT_SC", "2"},
        {1, 4, "WIDTH_TEXT", "0.8"},
        {0, 0, "X_REFLINE", "0"},
        {0, 0, "MARK_0", "2"},
        {0, 0, "TYPE_NUMROW", "row1"},
        // type 1: R, T, M and the text line along the marked row
        {0, 1, "ALONG_TEXTLINE", "1"},
        {0, 1, "X_REFLINE", "1"},
        {0, 1, "LEN_TEXTLINE_SC", "10"},
        {0, 1, "ATTLINE", "1"},
        {0, 1, "LENTYPE_TEXTLINE", "lenght_user"},
        // type 2: the text-line length rule by mask
        {0, 2, "LENTYPE_TEXTLINE", "lenght_user"},
        {1, 2, "LENTYPE_TEXTLINE", "lenght_text"},
        {2, 2, "LENTYPE_TEXTLINE", "lenght_long_text"},
        {0, 2, "ALONG_TEXTLINE", "0"},
        // types 3 and 4: bubble rows and size rule by mask
        {0, 3, "TYPE_NUMROW", "row1"},
        {2, 3, "TYPE_NUMROW", "row2"},
        {1, 3, "HEIGHTTYPE_BUBLE", "dmt_crc"},
        {0, 4, "HEIGHTTYPE_BUBLE", "hgt_mul"},
        {0, 4, "MULT_BUBLE", "2.33"},
        {0, 4, "BOLD_DIVLINE", "1"},
        {0, 4, "X_REFLINE", "0"},
        // type 5: two rows and a smaller text in mask typ1 only
        {0, 5, "TYPE_NUMROW", "row2"},
        {1, 5, "TYPE_NUMROW", "row1"},
        {0, 5, "HEIGHT_TEXT_SC", "2.4"},
        {1, 5, "HEIGHT_TEXT_SC", "2.5"},
        {2, 5, "HEIGHT_TEXT_SC", "2.5"},
        {0, 5, "ALONG_REFLINE", "1"},
        // types 6 and 7: the item box
        {0, 6, "WIDTH_ITEM_SC", "18"},
        {0, 6, "POS_ITEM", "6"},
        {0, 6, "ATTLINE", "1"},
        {0, 7, "COLOR_TEXT", "256"},
        {1, 7, "COLOR_TEXT", "3"},
        {2, 7, "COLOR_TEXT", "3"},
        {0, 7, "X_REFLINE", "0"},
        // type 8: along the picked line
        {0, 8, "POS_TEXT", "BL"},
        {1, 8, "POS_TEXT", "TL"},
        {1, 8, "TYPE_NUMROW", "row1"},
        {2, 8, "TYPE_NUMROW", "row2"},
        {0, 8, "ALONG_REFLINE", "1"},
        {0, 8, "TYPE_REFLINE", "simple"},
    };
    for (const Case& c : cases) {
        // A new style for each case, since ApplyTypeDefaults keeps the fields it does not name and
        // a shared one would carry values from the case before.
        DescStyle s;
        ApplyTypeDefaults(s, c.mask, c.type);
        EXPECT_EQ(text(s, c.field), c.value) << "mask " << c.mask << " type " << c.type << " " << c.field;
    }
}

// A flag field is on for a whole number other than 0; anything else is off.
TEST(DescStyle, FlagFieldsReadAsWholeNumbers) {
    struct Case {
        const char* field;
        int value;
    };
    // " 2" shows that leading space is skipped and that the number is returned as it is, not
    // reduced to 1. The two eleven-digit values lie outside int and must read as 0, not as the
    // nearest limit.
    for (const Case& c : std::vector<Case>{{"1", 1},
                                           {" 2", 2},
                                           {"0", 0},
                                           {"", 0},
                                           {"nan", 0},
                                           {"x1", 0},
                                           {"99999999999", 0},
                                           {"-99999999999", 0}})
        EXPECT_EQ(readFlag(c.field), c.value) << c.field;
}

// Type 7 in mask 1 sets the text colour to 3 and the item width to "18". Type 8 runs the base
// group, which puts the colour back to 256, but not the item group, so the width typed in between
// survives.
TEST(DescStyleDefaults, FieldsATypeDoesNotNameKeepTheValuesShownBefore) {
    DescStyle s;
    ApplyTypeDefaults(s, 1, 7);
    writeText(s.WIDTH_ITEM_SC, "33");
    ApplyTypeDefaults(s, 1, 8);
    EXPECT_EQ(s.COLOR_TEXT, 256);
    EXPECT_STREQ(s.WIDTH_ITEM_SC, "33");
}

TEST(DescStyle, ChoicesReadAndWrittenAsTexts) {
    DescStyle s;
    EXPECT_EQ(s.RefLineType(), 0);
    // Any non-zero number selects "break"; the two setters below accept only 0 and 1.
    s.SetRefLineType(5);
    EXPECT_STREQ(s.TYPE_REFLINE, "break");
    s.SetNumRowType(1);
    EXPECT_EQ(s.NumRowType(), 1);
    s.SetNumRowType(7); // other values change nothing
    EXPECT_STREQ(s.TYPE_NUMROW, "row2");
    s.SetBubbleHeightType(1);
    EXPECT_STREQ(s.HEIGHTTYPE_BUBLE, "dmt_crc");
    // The dialog and the drawing number the text-line rules differently.
    struct Case {
        const char* text;
        int dialog, drawing;
    } cases[] = {{"lenght_text", 0, 1}, {"lenght_long_text", 1, 2}, {"lenght_user", 2, 0}, {"other", 0, 0}};
    // The unknown text "other" gives 0 in both numberings, although 0 is "lenght_text" for the
    // dialog and the user rule for the drawing.
    for (const Case& c : cases) {
        writeText(s.LENTYPE_TEXTLINE, c.text);
        EXPECT_EQ(s.TextLineLengthChoice(), c.dialog) << c.text;
        EXPECT_EQ(s.TextLineLengthMode(), c.drawing) << c.text;
    }
    s.SetTextLineLengthChoice(1);
    EXPECT_STREQ(s.LENTYPE_TEXTLINE, "lenght_long_text");
}

// One context serves all the steps, so their order matters: units drops to 1 for the Scaled check
// and is put back before the height check.
TEST(DescContext, MaskScaleAndAngles) {
    DescContext c;
    EXPECT_EQ(c.MaskIndex(), 0);
    c.SetMaskIndex(2);
    EXPECT_STREQ(c.MASK, "typ3");
    // An index outside 0 to 2 falls back to the first mask.
    c.SetMaskIndex(9);
    EXPECT_STREQ(c.MASK, "typ1");
    writeText(c.MASK, "typX");
    EXPECT_EQ(c.MaskIndex(), 0);
    c.scale = 50.9;
    EXPECT_EQ(c.ScaleLabel(), "1:50");
    c.scale = 50;
    // Ten bytes hold "50.000000" and its terminator exactly, so one more digit in the result would
    // cost a decimal.
    char v[10] = "1.0";
    c.ScaledValue(v, sizeof v);
    EXPECT_STREQ(v, "50.000000");
    c.units = 1;
    // 1.0 * 50 * (1 / 1000) = 0.05.
    EXPECT_NEAR(c.Scaled("1.0"), 0.05, 1e-12);
    // 180 degrees draws at 0 plus the UCS rotation; 91 and 271 are not turned.
    c.ucsXDir = GcGeVector2d(0, 1);
    writeText(c.ANGLE, "180");
    EXPECT_NEAR(c.DrawAngle(), pi / 2, 1e-12);
    writeText(c.ANGLE, "271");
    // 271 + 90 is 361 degrees, so one full turn comes off and 1 degree remains.
    EXPECT_NEAR(c.DrawAngle(), degToRad(271) + pi / 2 - twoPi, 1e-12);
    c.ucsXDir = GcGeVector2d(1, 0);
    writeText(c.ANGLE, "91");
    EXPECT_NEAR(c.DrawAngle(), degToRad(91), 1e-12);
    c.SetAngleValue(12.3456789012);
    // Six decimals, rounded: 12.3456789012 ends in 679.
    EXPECT_STREQ(c.ANGLE, "12.345679");
    c.scale = 50, c.units = 1000;
    c.SetHeightTextReal(125);
    // 125 * 1000 / (50 * 1000) = 2.5 on paper.
    EXPECT_STREQ(c.style.HEIGHT_TEXT_SC, "2.500000");
    c.SetWidthTextReal(0.123456789);
    // The width is a plain factor, so scale and units, still set from the height check, do not
    // enter into it.
    EXPECT_STREQ(c.style.WIDTH_TEXT, "0.123457");
}

// CC270.DAT read by a command and written back by its saves.
TEST(DescSettingsFile, CommonAndTypeSectionsReadAndWrittenBack) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    // Mask "typ3" has index 2, so together with type 5 the load must go to the section
    // MASK2_TYPE5.
    writeDat("[COMMON]\r\nMASK=typ3\r\nBY_SCALE=0\r\nX_INSERT=1\r\nCOLOR_BY_LAYER=1\r\nDESC_TYPE=5\r\n"
             "[MASK2_TYPE5]\r\nLAYER_KEY=POPISY\r\nUSE_CUR_LAYER=1\r\nANGLE=30.5\r\nHEIGHT_TEXT_SC=3.5\r\n"
             "ALONG_MARK=1\r\nCOLOR_BUBLE=4\r\nTEXT_STYLE=ISO\r\nTEXTROW_NUM=2\r\nTEXTROW_0=Potrubí č.&N\r\n"
             "TEXTROW_1=DN 100\r\n");
    DescContext c;
    // Comes after the constructor, which has just cleared the interface; attached earlier, the
    // host would be lost and the load would find no path.
    fake_host::attach();
    c.LoadCommonSettings();
    EXPECT_STREQ(c.MASK, "typ3");
    EXPECT_STREQ(c.BY_SCALE, "0");
    EXPECT_STREQ(c.X_INSERT, "1");
    EXPECT_EQ(c.DESC_TYPE, 5);
    EXPECT_EQ(c.LAYER_KEY, "POPISY");
    EXPECT_EQ(c.USE_CUR_LAYER, 1);
    EXPECT_STREQ(c.ANGLE, "30.5");
    // The file's 3.5 wins over the built-in 2.5 of this mask and type.
    EXPECT_STREQ(c.style.HEIGHT_TEXT_SC, "3.5");
    EXPECT_STREQ(c.style.ALONG_MARK, "0"); // never read
    EXPECT_EQ(c.style.COLOR_BUBLE, 4);
    EXPECT_STREQ(c.style.TEXT_STYLE, "ISO");
    EXPECT_STREQ(c.style.TYPE_NUMROW, "row2"); // the pair's built-in value, not in the file
    EXPECT_EQ(c.rows, (std::vector<std::string>{"Potrubí č.&N", "DN 100"}));

    // One row instead of two, so that the save has to lower the count while the file still holds a
    // second row.
    c.rows = {"A"};
    writeText(c.COLOR_BY_LAYER, "0");
    c.SaveTypeSettings();
    c.SaveCommonSettings();
    EXPECT_EQ(datValue("COMMON", "COLOR_BY_LAYER"), "0");
    EXPECT_EQ(datValue("COMMON", "DESC_TYPE"), "5");
    EXPECT_EQ(datValue("MASK2_TYPE5", "TEXTROW_NUM"), "1");
    EXPECT_EQ(datValue("MASK2_TYPE5", "TEXTROW_0"), "A");
    // Rows beyond the new count stay in the file and are not read.
    EXPECT_EQ(datValue("MASK2_TYPE5", "TEXTROW_1"), "DN 100");
    // The file held 1. The load reset the field, and the save writes every key of the style, so
    // the reset value reaches the file.
    EXPECT_EQ(datValue("MASK2_TYPE5", "ALONG_MARK"), "0");
    EXPECT_EQ(datValue("MASK2_TYPE5", "COLOR_BUBLE"), "4");
    // The key was not in the original text. It appears because the save writes the whole style,
    // with the SetDefaults value that type 5 leaves untouched.
    EXPECT_EQ(datValue("MASK2_TYPE5", "LENTYPE_TEXTLINE"), "lenght_user");
    // Constructing a second context clears the interface again, hence another attach.
    DescContext again;
    fake_host::attach();
    again.LoadCommonSettings();
    // TEXTROW_1 is still in the file, but the stored count of 1 keeps it out.
    EXPECT_EQ(again.rows, (std::vector<std::string>{"A"}));
    EXPECT_EQ(again.style.COLOR_BUBLE, 4);
}

TEST(DescSettingsFile, DamagedAndPartialValues) {
    struct Case {
        const char* name;
        std::string file;
        int type;
        std::vector<std::string> rows;
        const char* mask;
        std::string layerKey;
    };
    // Cases without a COMMON section load as mask "typ1" and type 0, hence MASK0_TYPE0. The count
    // 4294967297 is 2^32 + 1: narrowed to 32 bits it would be 1 and only "a" would be read. The
    // over-long mask keeps 9 characters in its 10-byte field.
    const Case cases[] = {
        {"type below the range", "[COMMON]\nDESC_TYPE=-3\n", 0, {}, "typ1", "0"},
        {"type above the range", "[COMMON]\nDESC_TYPE=12\n", 8, {}, "typ1", "0"},
        {"an empty row ends the rows",
         "[COMMON]\nDESC_TYPE=1\n[MASK0_TYPE1]\nTEXTROW_NUM=3\nTEXTROW_0=a\nTEXTROW_1=\nTEXTROW_2=c\n",
         1,
         {"a"},
         "typ1",
         "0"},
        {"an unknown mask is read as typ1 but kept",
         "[COMMON]\nMASK=typ9\n[MASK0_TYPE0]\nLAYER_KEY=K1\n",
         0,
         {},
         "typ9",
         "K1"},
        {"an empty layer key keeps the current one", "[MASK0_TYPE0]\nLAYER_KEY=\n", 0, {}, "typ1", "0"},
        {"an over-long mask is cut", "[COMMON]\nMASK=typ1typ1typ1\n", 0, {}, "typ1typ1t", "0"},
        // A damaged row count reads the rows that are there.
        {"a negative row count",
         "[MASK0_TYPE0]\nTEXTROW_NUM=-5\nTEXTROW_0=a\nTEXTROW_1=b\n",
         0,
         {"a", "b"},
         "typ1",
         "0"},
        {"a row count of 2^31",
         "[MASK0_TYPE0]\nTEXTROW_NUM=2147483648\nTEXTROW_0=a\nTEXTROW_1=b\n",
         0,
         {"a", "b"},
         "typ1",
         "0"},
        {"a row count that wraps to 1",
         "[MASK0_TYPE0]\nTEXTROW_NUM=4294967297\nTEXTROW_0=a\nTEXTROW_1=b\n",
         0,
         {"a", "b"},
         "typ1",
         "0"},
        {"a row count below the rows",
         "[MASK0_TYPE0]\nTEXTROW_NUM=1\nTEXTROW_0=a\nTEXTROW_1=b\n",
         0,
         {"a"},
         "typ1",
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        fake_host::Installed host;
        writeDat(c.file);
        DescContext ctx;
        fake_host::attach();
        ctx.LoadCommonSettings();
        EXPECT_EQ(ctx.DESC_TYPE, c.type);
        EXPECT_EQ(ctx.rows, c.rows);
        // The raw text is compared, not the index: "typ9" selects the section of mask 0 yet stays
        // in MASK.
        EXPECT_STREQ(ctx.MASK, c.mask);
        EXPECT_EQ(ctx.LAYER_KEY, c.layerKey);
    }
}

// A number the field cannot hold keeps the type's default instead of being
// cut to its first digits.
TEST(DescSettingsFile, NumbersTooLongForTheirFieldKeepTheDefault) {
    // Taken from a real load and not written as a literal, so the test still holds if the built-in
    // height changes. The block ends the first root and host before the cases install their own.
    std::string defaultHeight;
    {
        vxtest::TempRuntimeRoot root;
        fake_host::Installed host;
        writeDat("[COMMON]\n");
        DescContext ctx;
        fake_host::attach();
        ctx.LoadCommonSettings();
        defaultHeight = ctx.style.HEIGHT_TEXT_SC;
    }
    // An empty default would mean that the first load had not worked, and the cases below would
    // compare with nothing.
    ASSERT_NE(defaultHeight, "");
    struct Case {
        const char* value;
        std::string expected;
    };
    // "1e299" is a short text, but its 300 digits do not fit; the next two are too long as text.
    // "123456789" fills the field to the last character. "1e8" and "2,5" count as numbers and are
    // kept as typed, not rewritten.
    const Case cases[] = {
        {"1e299", defaultHeight},
        {"999999999999", defaultHeight},
        {"-12345678.5", defaultHeight}, // longer than the field holds
        {"123456789", "123456789"},
        {"1e8", "1e8"},
        {"2,5", "2,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        vxtest::TempRuntimeRoot root;
        fake_host::Installed host;
        // There is no COMMON section, so the context keeps its starting mask and type and reads
        // from MASK0_TYPE0.
        writeDat(std::string("[MASK0_TYPE0]\nHEIGHT_TEXT_SC=") + c.value + "\n");
        DescContext ctx;
        fake_host::attach();
        ctx.LoadCommonSettings();
        EXPECT_EQ(std::string(ctx.style.HEIGHT_TEXT_SC), c.expected);
    }
    // Set from a height in drawing units: one whose whole digits do not fit leaves the field.
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    DescContext ctx;
    fake_host::attach();
    // Differs from the "1.0" of SetDefaults, so an unchanged field can be told from one that was
    // reset.
    writeText(ctx.style.WIDTH_TEXT, "0.8");
    ctx.SetWidthTextReal(1e299);
    EXPECT_STREQ(ctx.style.WIDTH_TEXT, "0.8");
    ctx.SetWidthTextReal(12.25);
    // Nine characters, the most that the 10-byte field can hold.
    EXPECT_STREQ(ctx.style.WIDTH_TEXT, "12.250000");
}

TEST(DescSettingsFile, WithoutTheProfileServiceNothingIsReadOrWritten) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    writeDat("[COMMON]\nDESC_TYPE=4\n");
    // An empty slot makes SettingsPath return an empty path. The file written above exists, so a
    // load that found it anyway would show up as type 4.
    fake_host::table.slots[export2d::slotGetProfilePath] = nullptr;
    DescContext c;
    fake_host::attach();
    c.LoadCommonSettings();
    EXPECT_EQ(c.DESC_TYPE, 0);
    // LoadCommonSettings returns before it reaches LoadTypeSettings, where the built-in 2.5 would
    // have been applied.
    EXPECT_STREQ(c.style.HEIGHT_TEXT_SC, "1.0"); // SetDefaults, no built-in pair values
    c.DESC_TYPE = 6;
    // Called directly, the type load applies the built-in values before it looks for a path, so
    // the item width of type 6 arrives without a file.
    c.LoadTypeSettings(); // still applies the pair's built-in values
    EXPECT_STREQ(c.style.WIDTH_ITEM_SC, "18");
    c.SaveTypeSettings();
    c.SaveCommonSettings();
    // Type 6 was set in memory, so the old 4 and the absent type section show that neither save
    // wrote to the file.
    EXPECT_EQ(datValue("COMMON", "DESC_TYPE"), "4");
    EXPECT_EQ(datValue("MASK0_TYPE6", "TEXTROW_NUM"), "<missing>");
}

} // namespace
} // namespace ts2d270
