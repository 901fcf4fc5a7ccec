// libFuzzer target: host-link reply pages as the hook writes them (the bytes
// fill the page from its start; the rest is zero).
#include "fuzz/fuzz_support.h"

#include "host/hostlink.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hostLinkWire;
    std::vector<unsigned char> page(pageSize, 0);
    std::memcpy(page.data(), data, std::min(size, pageSize));
    const Reply r = readReply(page.data());
    vxfuzz::require(r.payload == page.data() + replyHeader, "payload offset");
    vxfuzz::require(r.payloadSize <= pageSize - replyHeader, "payload inside the page");
    (void)isReplyOk(r);
    // The text-list reply (text styles): lines never read past the page.
    char* area = reinterpret_cast<char*>(page.data());
    char* text = area + replyHeader;
    const int lines = hostLink::countReplyLines(area, text);
    vxfuzz::require(lines >= 0 && lines <= int(pageSize), "line count");
    char* cursor = text;
    for (int i = 0; i <= lines && cursor; ++i)
        delete[] hostLink::nextReplyLine(area, cursor);
    // The point reply.
    page[pageSize - 1] = 0;
    double point[3];
    ParsePoint3(text, point);
    return 0;
}
