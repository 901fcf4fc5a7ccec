/*
 * Pins the byte layout of the pages exchanged over the host link and the text forms carried in
 * them. Each test works on a local page: it builds a request or writes a reply, then compares raw
 * bytes or reads the page back with the matching helper. Point texts are parsed and formatted both
 * ways, and reply texts are split into lines the caller owns. No link is opened, so a failure here
 * points to the wire helpers themselves.
 */
#include "host/hostlink.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Goes from the highest byte down, so p[0] ends up lowest: the bytes 34 12 00... give 0x1234 on a
// host of either byte order.
std::uint64_t u64At(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
// Reads eight bytes although it returns four, so p needs eight readable bytes.
std::uint32_t u32At(const unsigned char* p) {
    return std::uint32_t(u64At(p) & 0xFFFFFFFFu);
}

TEST(HostLinkWire, RequestLayout) {
    unsigned char page[hostLinkWire::pageSize];
    // The 0xAA filling makes any header byte that buildRequest leaves unwritten show up in the
    // comparison.
    std::memset(page, 0xAA, sizeof page);
    EXPECT_EQ(
        hostLinkWire::buildRequest(page, hostLinkWire::opGetVar, 0x1234, hostLinkWire::textPayload("CLAYER")),
        15u);
    // The length does not count its own first eight bytes: 4 for the operation, 4 for the
    // sequence, 6 letters and a NUL make 15.
    const unsigned char expected[] = {15,   0,    0, 0, 0,   0,   0,   0,   2,   0,   0, 0,
                                      0x34, 0x12, 0, 0, 'C', 'L', 'A', 'Y', 'E', 'R', 0};
    EXPECT_EQ(std::memcmp(page, expected, sizeof expected), 0);

    EXPECT_EQ(hostLinkWire::buildRequest(page, hostLinkWire::opQueryBusy, 7, {}), 8u);
    EXPECT_EQ(u32At(page + 8), 1u);

    // A null base point: the prompt followed by three NULs in all.
    std::string p = hostLinkWire::pointPayload("\nBod:", FormatPoint3(nullptr));
    EXPECT_EQ(p, std::string("\nBod:\0\0\0", 8));
    EXPECT_EQ(hostLinkWire::buildRequest(page, hostLinkWire::opGetPoint, 1, p), 16u);
    double base[3] = {1.5, -2, 0};
    // The literal is split after \0 because a digit following it would be read as part of the
    // octal escape. Length: 2 + 8 + 2 = 12.
    EXPECT_EQ(hostLinkWire::pointPayload("P", FormatPoint3(base)), std::string("P\0"
                                                                               "1.5,-2,0\0\0",
                                                                               12));

    // Payloads are cut to the page; the last byte is a NUL, and every NUL of a point request fits.
    std::string huge(5000, 'x');
    EXPECT_EQ(
        hostLinkWire::buildRequest(page, hostLinkWire::opRunCommand, 1, hostLinkWire::textPayload(huge)),
        8u + 4080u);
    EXPECT_EQ(page[hostLinkWire::pageSize - 1], 0);
    // The prompt gives way, not the base point: the cut payload still ends with the whole "1,2,3"
    // and its NULs.
    std::string cut = hostLinkWire::pointPayload(huge, "1,2,3");
    EXPECT_EQ(cut.size(), hostLinkWire::pageSize - hostLinkWire::requestHeader);
    EXPECT_EQ(cut.substr(cut.size() - 8), std::string("\0"
                                                      "1,2,3\0\0",
                                                      8));
}

TEST(HostLinkWire, ReplyCheck) {
    struct Case {
        std::uint32_t kind, result;
        std::string payload;
        bool ok;
    } cases[] = {
        {1, 5100, std::string(4, '\1'), true},  // length 16
        {1, 5100, std::string(8, '\1'), false}, // kind 1 needs length exactly 16
        {1, 0, std::string(4, '\1'), false},
        {0, 0, std::string(8, '\0'), true}, // kind 0: length 20, result 0
        {0, 0, std::string(4, '\0'), false},
        {2, 0, "x", true}, // kinds 2 and 5: any length above 12
        {2, 5100, "", false},
        {5, 1, "", false},
        {3, 5100, "", true},
        {3, 5001, "", false},
        {8, 5100, "", true},
    };
    unsigned char page[hostLinkWire::pageSize] = {};
    for (const auto& c : cases) {
        hostLinkWire::writeReply(page, c.kind, 9, c.result, c.payload);
        hostLinkWire::Reply r = hostLinkWire::readReply(page);
        // Twelve counted bytes stand before the payload, so an empty payload gives 12.
        EXPECT_EQ(r.length, 12 + c.payload.size());
        EXPECT_EQ(r.sequence, 9u);
        EXPECT_EQ(hostLinkWire::isReplyOk(r), c.ok) << c.kind << " " << c.payload.size();
    }
    // Shorter than a reply header.
    std::memset(page, 0, 8);
    // One below the smallest length. Bytes past the first eight still hold the last accepted case.
    page[0] = 11;
    EXPECT_FALSE(hostLinkWire::isReplyOk(hostLinkWire::readReply(page)));
}

TEST(HostLinkWire, Points) {
    double p[3];
    struct Case {
        const char* text;
        double x, y, z;
    } cases[] = {{"1,2,3", 1, 2, 3},
                 {"1.25,-2", 1.25, -2, 0},
                 {"7", 7, 0, 0},
                 {"", 0, 0, 0},
                 {"1e3, 2 ,x", 1000, 2, 0}};
    // p is reused between cases, so a coordinate absent from the text must be overwritten with 0,
    // not left from the case before.
    for (const auto& c : cases) {
        ParsePoint3(c.text, p);
        EXPECT_EQ(p[0], c.x);
        EXPECT_EQ(p[1], c.y);
        EXPECT_EQ(p[2], c.z);
    }
    double q[3] = {0.1, 1e20, -3};
    // Exact comparison after the round trip: the formatted text must carry enough digits to give
    // back the same double.
    ParsePoint3(FormatPoint3(q).c_str(), p);
    EXPECT_EQ(p[0], 0.1);
    EXPECT_EQ(p[1], 1e20);
    EXPECT_EQ(p[2], -3);
}

TEST(HostLinkWire, ReplyLines) {
    char page[hostLinkWire::pageSize] = {};
    std::strcpy(page + 20, "Standard\ntxt.shx\n\nNadpis\narial.ttf\n\nx");
    char* text = page + 20;
    EXPECT_EQ(hostLink::countReplyLines(page, text), 6); // 7 lines: two complete triples
    std::vector<std::string> lines;
    char* cursor = text;
    // Each line is a new[] copy the caller deletes; the cursor becomes null after the last one,
    // which ends the loop.
    while (char* line = hostLink::nextReplyLine(page, cursor)) {
        lines.emplace_back(line);
        delete[] line;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Standard", "txt.shx", "", "Nadpis", "arial.ttf", "", "x"}));
    EXPECT_EQ(cursor, nullptr);

    // A text that runs to the page's end without a NUL is read no further.
    std::memset(page, '\n', sizeof page);
    EXPECT_EQ(hostLink::countReplyLines(page, page + hostLinkWire::pageSize - 3), 3);
    // The cursor stands on the page's last byte, a newline: one empty line comes out and nothing
    // beyond the page follows.
    cursor = page + hostLinkWire::pageSize - 1;
    char* last = hostLink::nextReplyLine(page, cursor);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last, "");
    delete[] last;
    EXPECT_EQ(cursor, nullptr);

    char** list = NewStringList(2);
    // Two entries take three slots, the last being the null that ends the list.
    EXPECT_EQ(list[2], nullptr);
    list[0] = new char[2]{'a', 0};
    FreeStringList(list);
    EXPECT_EQ(list, nullptr);
}

} // namespace
