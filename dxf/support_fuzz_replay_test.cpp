// Replays the committed corpus of the support-file readers (seeds and every
// case the fuzzers found) through the fuzz target bodies under this build's
// sanitizers.
#include "fuzz/support_fuzz_targets.h"

#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void replay(const char* target, int (*body)(const uint8_t*, size_t)) {
    fs::path dir = vxtest::sourceDir() / "fuzz" / "corpus" / target;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int cases = 0;
    for (auto& entry : fs::directory_iterator(dir)) {
        std::ifstream f(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), {});
        SCOPED_TRACE(entry.path().filename().string());
        body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

} // namespace

TEST(SupportFuzzReplay, LinetypeFiles) {
    replay("lin_file", vxfuzz::fuzzLinFile);
}
TEST(SupportFuzzReplay, ShapeFiles) {
    replay("shape_file", vxfuzz::fuzzShapeFile);
}
TEST(SupportFuzzReplay, HatchPatterns) {
    replay("hatch_pattern", vxfuzz::fuzzHatchPatterns);
}
TEST(SupportFuzzReplay, LayerMapFiles) {
    replay("layer_map", vxfuzz::fuzzLayerMap);
}
