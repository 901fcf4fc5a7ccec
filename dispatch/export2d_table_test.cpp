/*
 * Checks the service table as a module sees it, through GetExport2D and the typed slots. The first
 * test compares its layout with the declared list of services; the others call a few services,
 * after setting the state these read or with no drawing exchange open.
 */
#include "dispatch/export2d_table.h"

#include "dxf/command_state.h"
#include "host/bridge.h"
#include "host/module_api.h"
#include "host/process_state.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using namespace export2d;

TEST(Export2DTable, FilledOnceWithTheMarkerAndItsServices) {
    void** t = GetExport2D();
    ASSERT_NE(t, nullptr);
    // A second request must return the same address, as modules may keep the first.
    EXPECT_EQ(GetExport2D(), t);
    const unsigned char* marker = reinterpret_cast<const unsigned char*>(t);
    EXPECT_EQ(marker[0], 1);
    for (std::size_t i = 1; i < sizeof(void*); ++i)
        EXPECT_EQ(marker[i], 0);
    EXPECT_TRUE(hostIsCompanion(t));

    // Every slot is either a service or meant to stay null.
    std::set<int> services;
    for (const ServiceSlot& s : serviceSlots)
        services.insert(s.slot);
    // Starts at 1 because slot 0 holds the marker checked above.
    for (int n = 1; n < slotCount; ++n) {
        if (services.count(n))
            EXPECT_NE(t[n], nullptr) << n;
        else
            EXPECT_EQ(t[n], nullptr) << n;
    }
    // These numbers are written out so that the check does not depend on serviceSlots: adding 63
    // there and filling it would satisfy the loop above but fail here.
    for (int n :
         {63, 66, 70, 71, 80, 91, 105, 108, 115, 116, 117, 119, 120, 121, 122, 123, 127, 128, 131, 1157})
        EXPECT_EQ(t[n], nullptr) << n;
}

TEST(Export2DTable, SimpleServices) {
    void** t = GetExport2D();
    // Set after the table was fetched, so the slots must read the current values, not ones copied
    // at filling.
    drawingScale = 75;
    drawingUnits = 1000;
    EXPECT_EQ(slot<slotGetDrawingScale>(t)(), 75);
    EXPECT_EQ(slot<slotGetDrawingUnits>(t)(), 1000);
    // In DXF, group 8 is a layer name, 10 a coordinate and 310 a binary chunk.
    EXPECT_TRUE(slot<slotIsStringGroup>(t)(8));
    EXPECT_FALSE(slot<slotIsStringGroup>(t)(10));
    EXPECT_TRUE(slot<slotIsBinaryGroup>(t)(310));
    EXPECT_EQ(reinterpret_cast<int (*)(...)>(t[slotReservedService])(1, 2.0, "x"), 0);
    unsigned char saved = hostBusy;
    hostBusy = 1;
    EXPECT_EQ(slot<slotGetCmdActive>(t)(), 2); // without asking the CAD
    hostBusy = saved;
    // The second entries behave as the first.
    EXPECT_EQ(slot<slotOpenLinFile>(t)("no-such-file.lin"), nullptr);
    // Layer states as one command text; nothing for no names.
    EXPECT_EQ(slot<slotGetLinPatFileName>(t)(4), nullptr);
}

TEST(Export2DTable, ExchangeServicesThroughTheirSlots) {
    void** t = GetExport2D();
    // No input database, no exchange: the services answer as such.
    EXPECT_EQ(slot<slotAltEntNext>(t)(1), nullptr);
    EXPECT_EQ(slot<slotGetDxfInEntityCount>(t)(), 0);
    EXPECT_EQ(slot<slotEntMakeDxfIn>(t)(nullptr), resultError);
    EXPECT_STREQ(slot<slotGetSuperscriptCode>(t)("none", 1), "3");
    // Starts as "x" so that the last check proves the rejected close cleared it.
    char path[260] = "x";
    EXPECT_EQ(slot<slotCloseDxfBin>(t)(path), resultRejected);
    EXPECT_STREQ(path, "");
}

} // namespace
