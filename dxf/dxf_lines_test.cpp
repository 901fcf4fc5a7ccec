#include "dxf/dxf_lines.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::pair<size_t, size_t>>; // begin and end of each line

// Lines as a plain byte loop splits them: one terminator, CR LF, LF or CR.
// With `last` false a line without its terminator, or with a CR as the very
// last byte, is not taken.
Lines splitLines(const std::string& s, bool last) {
    Lines out;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\n' && s[i] != '\r')
            continue;
        if (s[i] == '\r' && i + 1 == s.size() && !last)
            return out;
        out.emplace_back(start, i);
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (last && start < s.size())
        out.emplace_back(start, s.size());
    return out;
}

// The table's lines, scans taking turns from where the one before stopped
// until one finds nothing more.
Lines scanLines(const std::string& s, bool last) {
    Lines out;
    auto table = std::make_unique<dxfScan::LineTable>();
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t at = 0;
    for (;;) {
        const unsigned n = table->scan(p + at, s.size() - at, last);
        for (unsigned i = 0; i < n; ++i)
            out.emplace_back(at + table->begin[i], at + table->end[i]);
        if (n == 0)
            return out;
        at += table->begin[n];
    }
}

TEST(LineTable, FindsTheLinesAPlainLoopFinds) {
    const std::string block(64, 'x');
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"LF, CR LF and CR mixed", "0\nSECTION\r\n2\rHEADER\n\r\n\r\r\n\n"},
        {"empty", ""},
        {"one unterminated line", "EOF"},
        {"CR at the end", "0\r\nEOF\r"},
        {"CR LF across a block's end", std::string(63, 'a') + "\r\n" + block + "\n"},
        {"CR ending a block, then a line", std::string(63, 'a') + "\r" + block + "\r\n"},
        {"LF alone after a block of CRs", std::string(64, '\r') + "\n" + block},
        {"CR as the 65th byte of the data", block + "\r"},
        {"lines longer than a block", block + block + "a\r\n" + block + "\n" + block},
        {"only terminators", std::string(200, '\n') + std::string(100, '\r') + "\r\n\r\n\n\r"},
    };
    for (const auto& c : cases)
        for (bool last : {true, false})
            EXPECT_EQ(scanLines(c.text, last), splitLines(c.text, last)) << c.what << (last ? ", last" : "");
}

TEST(LineTable, ManyShortLinesWithEveryTerminator) {
    // Far more lines than a table holds, of every length a group code or a
    // number has, so that line ends fall at every place of a block.
    std::mt19937 random(62);
    const char* terminators[] = {"\n", "\r\n", "\r"};
    for (int eol = 0; eol < 4; ++eol) {
        std::string s;
        while (s.size() < 40000) {
            s.append(random() % 20, 'a' + static_cast<char>(random() % 26));
            s += terminators[eol < 3 ? eol : random() % 3];
        }
        for (bool last : {true, false}) {
            Lines want = splitLines(s, last);
            ASSERT_GT(want.size(), 3 * dxfScan::LineTable::capacity);
            EXPECT_EQ(scanLines(s, last), want) << "terminators " << eol << (last ? ", last" : "");
        }
    }
}

} // namespace
