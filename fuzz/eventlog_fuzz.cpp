// libFuzzer target: the event log read from outside bytes, then appended to.
#include "fuzz/fuzz_support.h"

#include "host/eventlog.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path file = vxfuzz::privateRoot() / "eventlog.bin";
    vxfuzz::writeFile(file, data, size);
    if (auto entries = readEventLog(file)) {
        for (const auto& e : *entries)
            vxfuzz::require(e.offset >= eventLog::headerSize && e.offset < size, "record inside the file");
    }
    // A small ring, so the writer wraps and drops over whatever the file holds.
    {
        eventLog log(file.string(), 512);
        logRecord r(1, 2, 3);
        r.addArgsList(logText, "after %0", logInt, 7, logEnd);
        vxfuzz::require(log.write(&r) == 1, "append");
    }
    auto after = readEventLog(file);
    vxfuzz::require(after.has_value(), "readable after an append");
    vxfuzz::require(std::filesystem::file_size(file) <= 512, "inside the ring");
    return 0;
}
