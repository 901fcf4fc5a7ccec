// Byte layouts of the host link's page, and the payload formats.
#include "host/hostlink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hostLinkWire {
namespace {

void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put64(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t get32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
std::uint64_t get64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

std::uint64_t buildRequest(unsigned char* page, std::uint32_t opcode, std::uint32_t sequence,
                           std::string_view payload) {
    const size_t room = pageSize - requestHeader;
    size_t n = std::min(payload.size(), room);
    put32(page + 8, opcode);
    put32(page + 12, sequence);
    if (n) {
        std::memcpy(page + requestHeader, payload.data(), n);
        page[requestHeader + n - 1] = 0;
    }
    std::uint64_t length = 8 + n;
    put64(page, length);
    return length;
}

std::string textPayload(std::string_view text) {
    std::string p(text.substr(0, pageSize - requestHeader - 1));
    p.push_back('\0');
    return p;
}

std::string pointPayload(std::string_view prompt, std::string_view pointText) {
    // 4080 payload bytes: the point text keeps its room, the prompt is cut.
    const size_t room = pageSize - requestHeader - 3;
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
    r.length = get64(page);
    r.kind = get32(page + 8);
    r.sequence = get32(page + 12);
    r.result = get32(page + 16);
    r.payload = page + replyHeader;
    r.payloadSize = pageSize - replyHeader;
    return r;
}

void writeReply(unsigned char* page, std::uint32_t kind, std::uint32_t sequence, std::uint32_t result,
                std::string_view payload) {
    size_t n = std::min(payload.size(), pageSize - replyHeader);
    put32(page + 8, kind);
    put32(page + 12, sequence);
    put32(page + 16, result);
    if (n)
        std::memcpy(page + replyHeader, payload.data(), n);
    put64(page, 12 + n);
}

bool isReplyOk(const Reply& r) {
    if (r.length < 12)
        return false;
    switch (r.kind) {
    case 0:
        return r.length == 20 && r.result == 0;
    case opQueryBusy:
        return r.length == 16 && r.result == resultOk;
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
        char* line = copy(cursor, size_t(p - cursor));
        cursor = p + 1 < end ? p + 1 : nullptr;
        return line;
    }
    // At the NUL (or the page's end without one).
    char* line = p > cursor ? copy(cursor, size_t(p - cursor)) : nullptr;
    cursor = nullptr;
    return line;
}
