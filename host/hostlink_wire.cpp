// Byte layouts of the host link's page, and the payload formats.
#include "host/hostlink.h"

#include "platform/text/endian.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hostLinkWire {
namespace {

using plat::text::loadLe32;
using plat::text::loadLe64;
using plat::text::storeLe32;
using plat::text::storeLe64;

} // namespace

// The length field counts from offset 8, so it is the opcode and sequence (8 bytes) plus the
// payload: "CLAYER" with its NUL is 7 bytes and gives 15.
std::uint64_t buildRequest(unsigned char* page, std::uint32_t opcode, std::uint32_t sequence,
                           std::string_view payload) {
    const size_t room = pageSize - requestHeader;
    size_t n = std::min(payload.size(), room);
    storeLe32(page + 8, opcode);
    storeLe32(page + 12, sequence);
    if (n) {
        std::memcpy(page + requestHeader, payload.data(), n);
        // Overwrites the last byte rather than adding one, so a payload has to bring its own NUL
        // or lose its final character.
        page[requestHeader + n - 1] = 0;
    }
    std::uint64_t length = 8 + n;
    storeLe64(page, length);
    return length;
}

std::string textPayload(std::string_view text) {
    // At most 4079 characters plus the NUL fill the 4080 payload bytes exactly, so buildRequest
    // has nothing left to cut.
    std::string p(text.substr(0, pageSize - requestHeader - 1));
    p.push_back('\0');
    return p;
}

std::string pointPayload(std::string_view prompt, std::string_view pointText) {
    // 4080 payload bytes: the point text keeps its room, the prompt is cut.
    const size_t room = pageSize - requestHeader - 3;
    // The point text takes its share first: "1.5,2,3" leaves 4070 bytes for the prompt. An empty
    // point text puts the three NULs directly after the prompt.
    std::string point(pointText.substr(0, room));
    std::string p(prompt.substr(0, room - point.size()));
    p.push_back('\0');
    p += point;
    p.push_back('\0');
    p.push_back('\0');
    return p;
}

Reply readReply(const unsigned char* page) {
    Reply r;
    r.length = loadLe64(page);
    r.kind = loadLe32(page + 8);
    r.sequence = loadLe32(page + 12);
    r.result = loadLe32(page + 16);
    // Points into the caller's page, so the Reply must not outlive it. payloadSize is the room
    // there; the bytes sent are length - 12.
    r.payload = page + replyHeader;
    r.payloadSize = pageSize - replyHeader;
    return r;
}

void writeReply(unsigned char* page, std::uint32_t kind, std::uint32_t sequence, std::uint32_t result,
                std::string_view payload) {
    // Unlike buildRequest, no NUL is forced here, so readers of the text must bound their scan by
    // the page.
    size_t n = std::min(payload.size(), pageSize - replyHeader);
    storeLe32(page + 8, kind);
    storeLe32(page + 12, sequence);
    storeLe32(page + 16, result);
    if (n)
        std::memcpy(page + replyHeader, payload.data(), n);
    storeLe64(page, 12 + n);
}

bool isReplyOk(const Reply& r) {
    if (r.length < 12)
        return false;
    switch (r.kind) {
    case 0:
        return r.length == 20 && r.result == 0;
    case opQueryBusy:
        return r.length == 16 && r.result == resultOk;
    // The result code is not looked at for these kinds, which is why getVar compares it with
    // resultOk itself.
    case opGetVar:
    case opGetString:
        return r.length > 12;
    default:
        return r.result == resultOk;
    }
}

namespace {
std::string named(const char* fmt, std::uint32_t key) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, key);
    return buf;
}
} // namespace

std::string requestEventName(std::uint32_t key) {
    return named("Local\\VX_IC_IN_EVENT_%u", key);
}
std::string replyEventName(std::uint32_t key) {
    return named("Local\\VX_IC_OUT_EVENT_%u", key);
}
std::string doneEventName(std::uint32_t key) {
    return named("Local\\VX_IC_WAIT_EVENT_%u", key);
}
std::string mappingName(std::uint32_t key) {
    return named("Local\\VX_IC_MAPPING_%u", key);
}

} // namespace hostLinkWire

std::string FormatPoint3(const double* point) {
    if (!point)
        return {};
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.16g,%.16g,%.16g", point[0], point[1], point[2]);
    return buf;
}

void ParsePoint3(const char* text, double point[3]) {
    // Parts the text lacks stay 0: "1.5,2" gives 1.5, 2, 0.
    point[0] = point[1] = point[2] = 0;
    if (!text)
        return;
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        point[i] = std::strtod(p, nullptr);
        p = std::strchr(p, ',');
        if (!p)
            return;
        ++p;
    }
}

char** NewStringList(int n) {
    if (n < 0)
        n = 0;
    // The parentheses zero every slot, so even a partly filled list ends in the null that
    // FreeStringList stops at.
    return new char*[size_t(n) + 1]();
}

void FreeStringList(char**& list) {
    if (!list)
        return;
    for (char** p = list; *p; ++p)
        delete[] * p;
    delete[] list;
    list = nullptr;
}

// Counts before nextReplyLine runs, since that turns each "\n" into a NUL and would end this scan
// early. Text after the last "\n" is not counted.
int hostLink::countReplyLines(const char* area, const char* text) {
    const char* end = area + hostLinkWire::pageSize;
    int n = 0;
    for (const char* p = text; p < end && *p; ++p)
        if (*p == '\n')
            ++n;
    return n;
}

char* hostLink::nextReplyLine(char* area, char*& cursor) {
    char* end = area + hostLinkWire::pageSize;
    if (!cursor || cursor >= end)
        return nullptr;
    char* p = cursor;
    while (p < end && *p != '\n' && *p != '\0')
        ++p;
    auto copy = [](const char* from, size_t n) {
        char* s = new char[n + 1];
        std::memcpy(s, from, n);
        s[n] = 0;
        return s;
    };
    if (p < end && *p == '\n') {
        *p = '\0';
        // An empty line comes back as an empty string, not null, so a style without a big font
        // keeps its place in the three lists.
        char* line = copy(cursor, size_t(p - cursor));
        cursor = p + 1 < end ? p + 1 : nullptr;
        return line;
    }
    // At the NUL (or the page's end without one).
    char* line = p > cursor ? copy(cursor, size_t(p - cursor)) : nullptr;
    // Text without a closing "\n" is still returned once; the null cursor makes later calls return
    // null.
    cursor = nullptr;
    return line;
}
