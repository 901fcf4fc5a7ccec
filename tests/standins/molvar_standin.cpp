// A stand-in of the maker's support library "Molvar.dll", which keeps named
// values in the CAD host. Molvar(name, buffer, 1) reads a value into the
// caller's buffer (nonzero when the name is known), Molvar(name, value, 0)
// writes one; any other mode answers 0. The values live in
// <runtime root>/molvar.ini, section [Values], so tests can preset and read
// them; every call is recorded in <runtime root>/molvar.log as
// "<mode>|<name>|<value or what was read>".
//
// The call carries no buffer size: its callers hand 500 bytes, so a read
// copies at most 499 bytes and a terminator, whatever the stored value's
// length.

#include "platform/ini/profile.h"
#include "platform/os/os.h"
#include "platform/runtime/runtime.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t callerBuffer = 500;
// Not a value anyone stores: tells a missing name from an empty value.
constexpr const char* missing = "\x01";

std::string valuesFile() {
    return (plat::runtimeRoot() / "molvar.ini").string();
}

void record(int mode, const char* name, const std::string& value) {
    plat::os::appendRecord(plat::runtimeRoot() / "molvar.log",
                           std::to_string(mode) + "|" + (name ? name : "") + "|" + value + "\n");
}

} // namespace

extern "C" __attribute__((visibility("default"))) int Molvar(const char* name, char* buffer, int mode) {
    if (!name || !*name || !buffer) {
        record(mode, name, "");
        return 0;
    }
    if (mode == 1) {
        std::vector<char> value(64 * 1024);
        plat::ini::getString(valuesFile(), "Values", name, missing, value.data(),
                             static_cast<std::uint32_t>(value.size()));
        if (std::strcmp(value.data(), missing) == 0) {
            record(mode, name, "");
            return 0;
        }
        size_t n = std::min(std::strlen(value.data()), callerBuffer - 1);
        std::memcpy(buffer, value.data(), n);
        buffer[n] = 0;
        record(mode, name, buffer);
        return 1;
    }
    if (mode == 0) {
        record(mode, name, buffer);
        return plat::ini::writeString(valuesFile(), "Values", name, buffer) ? 1 : 0;
    }
    record(mode, name, "");
    return 0;
}
