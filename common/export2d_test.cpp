#include "common/export2d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

using namespace export2d;

namespace {

int sendCount = 0;
int recordSend(const char* text) {
    ++sendCount;
    return std::strcmp(text, "_LINE\n") == 0 ? resultOk : resultFailed;
}

} // namespace

// The slots the table leaves null, the modules' own indexes of other slots
// (the numbers each module hard-codes) and the one service with two slots.
TEST(Export2DLayout, SlotsMatchTheNumbersModulesUse) {
    std::set<int> nulls = {63,  66,  70,  71,  80,  91,  105, 108, 115,
                           116, 117, 119, 120, 121, 122, 123, 127, 128};
    std::map<std::string, int> seen;
    int previous = 0;
    for (const ServiceSlot& s : serviceSlots) {
        EXPECT_GT(s.slot, previous) << s.name; // strictly in slot order, so no slot twice
        EXPECT_LE(s.slot, lastServiceSlot) << s.name;
        EXPECT_EQ(nulls.count(s.slot), 0u) << s.slot << " must stay null";
        previous = s.slot;
        ++seen[s.name];
    }
    // 130 slots less the 18 null ones.
    EXPECT_EQ(std::size(serviceSlots), 112u);
    for (auto& [name, count] : seen)
        EXPECT_EQ(count, name == "MoveRotateLast" ? 2 : 1) << name;

    struct Known {
        int constant;
        int slot;
    } known[] = {
        {slotGetLayerFromKey, 7},      {slotSsGet, 12},
        {slotAltEntNext, 13},          {slotAltEntMakeTxt, 14},
        {slotAltEntMakeBin, 15},       {slotDxfHeaderBin, 17},
        {slotDxfEofBin, 19},           {slotGetAcadWindow, 20},
        {slotAltBlkNext, 22},          {slotGetVar, 28},
        {slotGetVarStr, 29},           {slotGetDrawingScale, 32},
        {slotGetDrawingUnits, 33},     {slotGetPoint, 34},
        {slotSelectObjects, 37},       {slotSetAcadEnv, 41},
        {slotGetProfilePath, 42},      {slotGetDatabase, 51},
        {slotCloseUndoGroup, 58},      {slotGetHostKind, 74},
        {slotGetAppTitle, 94},         {slotSetCurrentLayer, 95},
        {slotGetLibraryPath, 1},       {slotLockLibrary, 44},
        {slotMoveRotateLast, 92},      {slotMoveRotateLastAgain, 102},
        {slotOpenLinFile, 86},         {slotGetHostRelease, 73},
        {slotGetStoredSetting, 81},    {slotSetStoredSetting, 82},
        {slotGetInsertBlockName, 130},
    };
    for (auto& k : known)
        EXPECT_EQ(k.constant, k.slot);
    EXPECT_STREQ(SlotTraits<slotSetVar>::name, "setVar");
    EXPECT_STREQ(SlotTraits<slotAltEntNext>::name, "alt_entnext");
}

TEST(Export2DLayout, TableSizeAndSlotOffsets) {
    EXPECT_EQ(sizeof(Table), 1158 * sizeof(void*));
    Table t{};
    // Slot n lies at n times the pointer size.
    EXPECT_EQ(reinterpret_cast<char*>(&t.slots[slotGetAppTitle]) - reinterpret_cast<char*>(&t),
              94 * static_cast<long>(sizeof(void*)));
}

// A module reads the marker byte, tests a slot for null and calls it with its own type.
TEST(Export2DAccess, NullTableOrSlotGivesNullAndASetSlotCalls) {
    EXPECT_EQ(slot<slotSendCommand>(nullptr), nullptr);
    EXPECT_FALSE(hostIsCompanion(nullptr));

    Table t{};
    EXPECT_FALSE(hostIsCompanion(t.slots));
    EXPECT_EQ(slot<slotSendCommand>(t.slots), nullptr);

    std::memset(&t.slots[slotHostMarker], 0, sizeof(void*));
    *reinterpret_cast<unsigned char*>(&t.slots[slotHostMarker]) = 1;
    EXPECT_TRUE(hostIsCompanion(t.slots));

    setSlot<slotSendCommand>(t.slots, &recordSend);
    auto send = slot<slotSendCommand>(t.slots);
    ASSERT_NE(send, nullptr);
    sendCount = 0;
    EXPECT_EQ(send("_LINE\n"), resultOk);
    EXPECT_EQ(send("_CIRCLE\n"), resultFailed);
    EXPECT_EQ(sendCount, 2);
    // Setting one slot touches no other.
    for (int i = 1; i < slotCount; ++i) {
        if (i != slotSendCommand) {
            EXPECT_EQ(t.slots[i], nullptr) << i;
        }
    }
}
