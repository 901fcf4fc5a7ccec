// The layer helpers against the fake host: the folders filled and freed, the
// layer command as sent, a key resolved and its layer created, and what each
// refuses (no record, no host, a name that would end the command early).

#include "modules/ts2d270/layers/layer_helpers.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ts2d270 {
namespace {

using vxmodule::VxMInfo;

std::vector<std::string> sent;
std::vector<int> created;
std::vector<std::string> keysAsked;

int sendCommand(const char* text) {
    sent.emplace_back(text);
    return resultOk;
}
bool layerFromKey(const char* key, char* layer, int size, int queue) {
    keysAsked.push_back(std::string(key) + " " + std::to_string(queue));
    if (std::string(key) != "W1")
        return false;
    std::snprintf(layer, static_cast<size_t>(size), "%s", "Stěny");
    return true;
}
bool createPending(int create) {
    created.push_back(create);
    return true;
}
bool libraryA(int index, char* buffer, int size) {
    std::snprintf(buffer, static_cast<size_t>(size), "%s", index == 9 ? "C:\\Knihovny\\A" : "?");
    return index == 9;
}

class LayerHelpers : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    void SetUp() override {
        sent.clear(), created.clear(), keysAsked.clear();
        auto* t = fake_host::table.slots;
        export2d::setSlot<export2d::slotSendCommand>(t, sendCommand);
        export2d::setSlot<export2d::slotGetLayerFromKey>(t, layerFromKey);
        export2d::setSlot<export2d::slotCreatePendingLayers>(t, createPending);
        export2d::setSlot<export2d::slotGetLibraryPath>(t, libraryA);
    }
};

TEST_F(LayerHelpers, InitFillsTheFoldersAndExitFreesThem) {
    VxMInfo info{};
    ASSERT_EQ(LayerHelperInit(&info), resultOk);
    EXPECT_STREQ(info.libraryFolder, "C:\\Knihovny\\A");
    EXPECT_STREQ(info.userFolder, "C:\\Users\\user\\Profile");
    EXPECT_STREQ(info.commonFolder, "C:\\ProgramData\\Vornex");
    const size_t held = LayerHelperTextsHeld();
    // A second VxMInit replaces the texts and frees the first ones.
    ASSERT_EQ(LayerHelperInit(&info), resultOk);
    EXPECT_STREQ(info.libraryFolder, "C:\\Knihovny\\A");
    EXPECT_EQ(LayerHelperTextsHeld(), held);
    EXPECT_EQ(LayerHelperExit(&info), resultOk);
    EXPECT_EQ(LayerHelperTextsHeld(), held - 3);
    EXPECT_EQ(info.libraryFolder, nullptr);
    EXPECT_EQ(info.userFolder, nullptr);
    EXPECT_EQ(info.commonFolder, nullptr);
    // Exit again, and on a record of null pointers: nothing to free.
    EXPECT_EQ(LayerHelperExit(&info), resultOk);
}

TEST_F(LayerHelpers, InitRefusesWithoutRecordHostOrServices) {
    EXPECT_EQ(LayerHelperInit(nullptr), resultError);
    EXPECT_EQ(LayerHelperExit(nullptr), resultError);
    struct Case {
        const char* name;
        int clearSlot;
    };
    for (const Case& c : {Case{"no library path", export2d::slotGetLibraryPath},
                          Case{"no profile path", export2d::slotGetProfilePath}}) {
        SCOPED_TRACE(c.name);
        void* saved = fake_host::table.slots[c.clearSlot];
        fake_host::table.slots[c.clearSlot] = nullptr;
        // Texts a caller left in the record that the module did not make are not freed, only cleared.
        char callers[] = "caller's";
        VxMInfo info{callers, nullptr, nullptr, nullptr};
        EXPECT_EQ(LayerHelperInit(&info), resultError);
        EXPECT_EQ(info.libraryFolder, nullptr);
        EXPECT_EQ(info.userFolder, nullptr);
        EXPECT_EQ(info.commonFolder, nullptr);
        fake_host::table.slots[c.clearSlot] = saved;
    }
    // The library of the A catalogues not configured.
    export2d::setSlot<export2d::slotGetLibraryPath>(
        fake_host::table.slots, +[](int, char*, int) { return false; });
    VxMInfo info{};
    EXPECT_EQ(LayerHelperInit(&info), resultError);
    EXPECT_EQ(info.libraryFolder, nullptr);
    // No host at all.
    vxmodule::setHostTableFinder(+[]() -> void** { return nullptr; });
    VxMInfo layer{nullptr, nullptr, nullptr, "Walls"};
    EXPECT_EQ(LayerHelperInit(&info), resultError);
    EXPECT_EQ(LayerHelperSetCurrent(&layer), resultError);
    EXPECT_EQ(LayerHelperFromKey(&layer), resultError);
    EXPECT_TRUE(sent.empty());
}

TEST_F(LayerHelpers, LayerCommandAsSentOrRefusedUnsent) {
    struct Case {
        const char* name;
        int result;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"Walls", resultOk, {"_CLAYER\nWalls\n"}},
        {"Stěny-01", resultOk, {"_CLAYER\nStěny-01\n"}},
        {"Walls\n_ERASE\n_ALL\n", resultError, {}},
        {"Walls\r_ERASE", resultError, {}},
        {"Walls\t", resultError, {}},
        {"Walls\x1b", resultError, {}},
        {"Walls\x7f", resultError, {}},
        {"Walls _ERASE _ALL ", resultError, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        VxMInfo info{nullptr, nullptr, nullptr, c.name};
        EXPECT_EQ(LayerHelperSetCurrent(&info), c.result);
        EXPECT_EQ(sent, c.sent);
    }
    VxMInfo none{};
    EXPECT_EQ(LayerHelperSetCurrent(&none), resultError);
    EXPECT_EQ(LayerHelperSetCurrent(nullptr), resultError);
    // Without the command service: nothing to send, still done.
    fake_host::table.slots[export2d::slotSendCommand] = nullptr;
    VxMInfo walls{nullptr, nullptr, nullptr, "Walls"};
    EXPECT_EQ(LayerHelperSetCurrent(&walls), resultOk);
}

TEST_F(LayerHelpers, KeyResolvedReplacesTheThirdTextAndCreatesTheLayer) {
    VxMInfo info{};
    ASSERT_EQ(LayerHelperInit(&info), resultOk);
    info.layerOrKey = "W1";
    EXPECT_EQ(LayerHelperFromKey(&info), resultOk);
    EXPECT_STREQ(info.commonFolder, "Stěny");
    EXPECT_STREQ(info.userFolder, "C:\\Users\\user\\Profile");
    EXPECT_EQ(LayerHelperTextsHeld(), 3u); // the common folder's text freed
    EXPECT_EQ(keysAsked, std::vector<std::string>{"W1 1"});
    EXPECT_EQ(created, std::vector<int>{1});
    // A key that does not resolve changes nothing and is no error.
    info.layerOrKey = "X9";
    EXPECT_EQ(LayerHelperFromKey(&info), resultOk);
    EXPECT_STREQ(info.commonFolder, "Stěny");
    EXPECT_EQ(created, std::vector<int>{1});
    info.layerOrKey = nullptr;
    EXPECT_EQ(LayerHelperFromKey(&info), resultError);
    EXPECT_EQ(LayerHelperFromKey(nullptr), resultError);
    EXPECT_EQ(LayerHelperExit(&info), resultOk);
}

} // namespace
} // namespace ts2d270
