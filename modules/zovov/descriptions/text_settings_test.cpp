/*
 * Checks how the height and style of a text class are swapped into a host list value, and how
 * arrow, layer and height settings are kept in ini files. Two maps stand in for the host:
 * fakeMolvar reads and writes hostValues, fakeSetAcadEnv fills acadEnv. The maps outlive a single
 * test, so a test sets or clears what it uses before it calls the code. The ini tests work on
 * files under a temporary root instead.
 */
#include "modules/zovov/descriptions/text_settings.h"

#include "common/export2d.h"
#include "platform/ini/profile.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace zovov {
namespace {

// Counted from 0, class n owns fields 2n-2 and 2n-1 of an eight-field list: class 2 turns
// "5.0,STANDARD" into "3.5,ISO". Missing fields come out empty, and semicolons are accepted as
// separators but written back as commas.
TEST(ZovovTextSettings, ClassPairReplacedInTheHostValue) {
    struct Case {
        const char* value;
        int sizeClass;
        const char* result;
    } cases[] = {
        {"2.5,STANDARD,5.0,STANDARD,7.0,STANDARD", 2, "2.5,STANDARD,3.5,ISO,7.0,STANDARD,,"},
        {"2.5;A;5.0;B;7.0;C;1.5;D", 4, "2.5,A,5.0,B,7.0,C,3.5,ISO"},
        {"", 1, "3.5,ISO,,,,,,"},
        {"1,a,2,b,3,c,4,d,5,e", 1, "3.5,ISO,2,b,3,c,4,d,5,e"}, // the last field takes the rest
        {"1,a,2,b", 5, "1,a,2,b"},                             // outside 1-4: unchanged
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceClassTexts(c.value, c.sizeClass, "3.5", "ISO"), c.result) << c.value;
    // The result is cut at 511 characters, here already inside the first field.
    EXPECT_EQ(ReplaceClassTexts(std::string(600, 'x'), 2, "3.5", "ISO").size(), 511u);
}

std::map<std::string, std::string> hostValues;
std::map<std::string, std::string> acadEnv;
// Mode 1 reads and answers 0 for an unknown name; another mode stores the buffer under the name.
int fakeMolvar(const char* name, char* buffer, int mode) {
    if (mode == 1) {
        auto it = hostValues.find(name);
        if (it == hostValues.end())
            return 0;
        std::snprintf(buffer, molvarBufferSize, "%s", it->second.c_str());
        return 1;
    }
    hostValues[name] = buffer;
    return 1;
}
const char* fakeGetVarStr(const char* name) {
    return std::strcmp(name, "TEXTSTYLE") == 0 ? "ISO" : nullptr;
}
void fakeSetAcadEnv(const char* name, const char* value) {
    acadEnv[name] = value;
}

TEST(ZovovTextSettings, HostValueAndClassVariablesStored) {
    export2d::Table table{};
    export2d::setSlot<29>(table.slots, fakeGetVarStr);
    export2d::setSlot<41>(table.slots, fakeSetAcadEnv);
    hostValues = {{"VXLTTEXTS", "2.5,STANDARD,5.0,STANDARD,7.0,STANDARD"}};
    acadEnv.clear();
    // Class 2 selects the suffix _M, the style ISO comes from slot 29, and the decimal comma of
    // "2,0" is stored as a point.
    StoreHostTextSettingsWith(fakeMolvar, table.slots, 2, "3.5", "_DOT", "2,0");
    EXPECT_EQ(hostValues["VXLTTEXTS"], "2.5,STANDARD,3.5,ISO,7.0,STANDARD,,");
    EXPECT_EQ(acadEnv["VX_TYPELEADER_M"], "_DOT");
    EXPECT_EQ(acadEnv["VX_SIZE_M"], "2.0");

    // Without the host value nothing of the host changes; without the
    // table's slots only the host variables are skipped.
    hostValues.clear();
    acadEnv.clear();
    StoreHostTextSettingsWith(fakeMolvar, table.slots, 1, "3.5", "_DOT", "2,0");
    EXPECT_TRUE(hostValues.empty());
    EXPECT_TRUE(acadEnv.empty());
    hostValues = {{"VXLTTEXTS", "1,a"}};
    // With no slots there is no style to ask for, so class 3 gets 3.5 in field 4 and an empty
    // field 5.
    StoreHostTextSettingsWith(fakeMolvar, nullptr, 3, "3.5", "", "2.5");
    EXPECT_EQ(hostValues["VXLTTEXTS"], "1,a,,,3.5,,,");
    EXPECT_TRUE(acadEnv.empty());
    // A class outside 1-4 keeps the value.
    StoreHostTextSettingsWith(fakeMolvar, table.slots, 0, "9.9", "", "2.5");
    EXPECT_EQ(hostValues["VXLTTEXTS"], "1,a,,,3.5,,,");
}

TEST(ZovovTextSettings, HostValueReadNoFurtherThanItsBuffer) {
    // A host value that fills the whole buffer without a terminator.
    hostValues.clear();
    // Static, so the lambda can reach it without a capture and still convert to a plain function
    // pointer.
    static std::string written;
    auto fillAll = [](const char*, char* buffer, int mode) -> int {
        if (mode == 1) {
            std::memset(buffer, 'v', molvarBufferSize);
            return 1;
        }
        written = buffer;
        return 1;
    };
    StoreHostTextSettingsWith(fillAll, nullptr, 2, "3.5", "", "2.5");
    // The last byte of the buffer gives way to a terminator; the list is then padded to eight
    // fields with 3.5 in field 2.
    EXPECT_EQ(written, std::string(molvarBufferSize - 1, 'v') + ",,3.5,,,,,");
}

TEST(ZovovTextSettings, ArrowSettingsOfAClass) {
    vxtest::TempRuntimeRoot root;
    std::string file = (root.path() / "Zovov.dat").string();
    ArrowSettings none = ReadArrowSettings(file, 1);
    EXPECT_EQ(none.arrow, "_VXLINE2");
    EXPECT_EQ(none.size, "2.5");
    // These entries belong to no class; a class without values of its own falls back to them, as
    // class 1 does below.
    plat::ini::writeString(file, "STYLE", "Akt", "Tečky");
    plat::ini::writeString(file, "SIZE", "Size", "3.0");
    WriteArrowSettings(file, 2, "Obdélník", "1,5");
    ArrowSettings general = ReadArrowSettings(file, 1);
    EXPECT_EQ(general.arrow, "Tečky");
    EXPECT_EQ(general.size, "3.0");
    ArrowSettings medium = ReadArrowSettings(file, 2);
    EXPECT_EQ(medium.arrow, "Obdélník");
    EXPECT_EQ(medium.size, "1.5");
    // Class 7 is out of range: what is written for it can't be read back, and reading gives the
    // general arrow.
    WriteArrowSettings(file, 7, "x", "1");
    EXPECT_EQ(ReadArrowSettings(file, 7).arrow, "Tečky");
    EXPECT_STREQ(ClassSuffix(4), "SL");
    EXPECT_EQ(ClassSuffix(0), nullptr);
    EXPECT_STREQ(DefaultClassHeight(3), "10.0");
}

TEST(ZovovTextSettings, ClassDefaultsAndOfferedHeights) {
    vxtest::TempRuntimeRoot root;
    std::string file = (root.path() / "LTTEXT.DAT").string();
    std::vector<std::string> offered = OfferedHeights(file);
    // Must stop the test on failure, since front() and back() need a filled vector.
    ASSERT_EQ(offered.size(), 14u);
    EXPECT_EQ(offered.front(), "1,5");
    EXPECT_EQ(offered.back(), "15,0");
    EXPECT_EQ(ReadDefaultLayer(file, 1), "Aktuální");
    EXPECT_EQ(ReadDefaultHeight(file, 4), "1.5");
    // Heights are stored with a decimal point but offered to the user with a comma.
    WriteClassDefaults(file, 3, "3,5", "POPISY");
    EXPECT_EQ(ReadDefaultHeight(file, 3), "3.5");
    EXPECT_EQ(ReadDefaultLayer(file, 3), "POPISY");
    EXPECT_EQ(ReadDefaultHeight(file, 2), "7.0");
    WriteClassDefaults(file, 5, "1", "X");
    EXPECT_EQ(ReadDefaultLayer(file, 5), "");
    // The comma separates entries here, so the empty one between the two commas is dropped and the
    // points become decimal commas.
    plat::ini::writeString(file, "TEXT_HIGHT", "HIGHT", "2.0,,3.5");
    EXPECT_EQ(OfferedHeights(file), (std::vector<std::string>{"2,0", "3,5"}));
}

} // namespace
} // namespace zovov
