#pragma once
// Helpers shared by the DXF unit tests: DXF text from (code, value) pairs,
// the pairs of written output, and whole-db comparisons.

#include "dxf/dxf_io.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace dxftest {

using Pairs = std::vector<std::pair<int, std::string>>;

// Text DXF from pairs, with the given line end.
inline std::string dxfFrom(const Pairs& pairs, const char* eol = "\r\n") {
    std::string s;
    for (auto& [c, v] : pairs) s += std::to_string(c) + eol + v + eol;
    return s;
}

// The pairs of a text DXF (CR LF or LF lines).
inline Pairs pairsOf(const std::string& dxf) {
    Pairs out;
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < dxf.size(); ++i) {
        if (dxf[i] == '\r' && i + 1 < dxf.size() && dxf[i + 1] == '\n') continue;
        if (dxf[i] == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += dxf[i];
        }
    }
    for (size_t i = 0; i + 1 < lines.size(); i += 2) out.emplace_back(std::stoi(lines[i]), lines[i + 1]);
    return out;
}

inline std::string writeToMemory(dxfDBase& db) {
    dxfWriter w;
    w.openMemory();
    int rc = writeDxfTo(&db, w);
    w.close();
    return rc == 0 ? w.memory() : std::string("write failed");
}

inline int readText(dxfDBase& db, const std::string& text) {
    return readAsciiDxfMemory(&db, text.data(), text.size());
}

// One line per node: section, record index, code and value, so two dbs can
// be compared with a readable difference. Reals with `digits` significant
// digits: the file form keeps 16, so a binary file's full doubles compare at 15.
inline std::string dump(dxfDBase& db, int digits = 17) {
    std::ostringstream o;
    o.precision(digits);
    for (size_t i = 0; i < db.sectionCount(); ++i) {
        sectionDxf* s = db.sectionAt(i);
        auto node = [&](const resbuf_16* n, long r) {
            o << s->name() << ' ' << r << ' ' << n->code << ' ';
            switch (dxfGroupKind(n->code)) {
            case kindText: o << (n->value.text ? n->value.text : "(null)"); break;
            case kindPoint:
                for (double d : n->value.point) {
                    if (std::isnan(d)) o << "nan,";
                    else o << d << ',';
                }
                break;
            case kindReal: o << n->value.real; break;
            case kindInt64: o << n->value.i64; break;
            case kindInt16: case kindInt16Aux: case kindBool: o << n->value.i16; break;
            case kindInt32: o << n->value.i32; break;
            case kindBinary: o << binaryToHex(n->value.bin.bytes, n->value.bin.count); break;
            case kindEntityName: o << "ename " << n->value.ename.handle; break;
            }
            o << '\n';
        };
        for (const resbuf_16* n = s->spare; n; n = n->next) node(n, -1);
        for (long r = 0; r < s->count(); ++r)
            for (const resbuf_16* n = s->recordAt(r); n; n = n->next) node(n, r);
    }
    return o.str();
}

} // namespace dxftest
