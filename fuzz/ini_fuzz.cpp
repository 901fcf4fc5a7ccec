// libFuzzer target: private-profile (INI) files read from outside bytes,
// then written and read back.
#include "fuzz/fuzz_support.h"

#include "platform/ini/profile.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plat::ini;
    static const std::string file = (vxfuzz::privateRoot() / "fuzz.ini").string();
    vxfuzz::writeFile(file, data, size);

    // Every result stays inside its buffer and ends in a NUL there.
    auto checked = [](std::uint32_t n, const std::vector<char>& buf) {
        vxfuzz::require(buf.empty() ? n == 0 : n < buf.size() && buf[n] == '\0', "result inside the buffer");
    };
    for (std::uint32_t cap : {0u, 1u, 2u, 7u, 300u}) {
        std::vector<char> buf(cap, 'x');
        checked(getString(file, nullptr, nullptr, "", buf.data(), cap), buf);
    }
    const auto sections = sectionNames(file);
    for (size_t s = 0; s < sections.size() && s < 8; ++s) {
        const std::string& section = sections[s];
        std::vector<char> buf(64, 'x');
        checked(getString(file, section.c_str(), nullptr, "", buf.data(), 64), buf);
        checked(getSection(file, section, buf.data(), 64), buf);
        (void)sectionLines(file, section);
        const auto keys = keyNames(file, section);
        for (size_t k = 0; k < keys.size() && k < 8; ++k) {
            checked(getString(file, section.c_str(), keys[k].c_str(), "d", buf.data(), 5), buf);
            (void)getInt(file, section, keys[k], -1);
            std::byte out[4];
            (void)getStruct(file, section, keys[k], out);
        }
    }
    // A write keeps the rest of the file readable and reads back.
    vxfuzz::require(writeString(file, "vxfuzz", "key", "value"), "write");
    vxfuzz::require(readValue(file, "vxfuzz", "key") == std::optional<std::string>("value"), "read back");
    // A value with a line break is refused and leaves the file as it was.
    vxfuzz::require(!writeString(file, "vxfuzz", "key", "a\rb"), "line break refused");
    vxfuzz::require(readValue(file, "vxfuzz", "key") == std::optional<std::string>("value"), "unchanged");
    return 0;
}
