// Replays the committed fuzz corpus (seeds and every case the fuzzers found)
// through the fuzz target bodies under this build's sanitizers.
#include "fuzz/dxf_fuzz_targets.h"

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

TEST(FuzzReplay, TextDxf) {
    replay("dxf_text", vxfuzz::fuzzTextDxf);
}
TEST(FuzzReplay, BinaryDxf) {
    replay("dxf_binary", vxfuzz::fuzzBinaryDxf);
}
TEST(FuzzReplay, TextConversions) {
    replay("text_conv", vxfuzz::fuzzTextConv);
}
