#pragma once
// Helpers shared by the DXF unit tests: DXF text from (code, value) pairs,
// the pairs of written output, and whole-db comparisons.

#include "dxf/dxf_io.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace dxftest {

using Pairs = std::vector<std::pair<int, std::string>>;

// Text DXF from pairs, with the given line end.
// A point as the group-code lists hold it.
inline std::array<double, 3> pt(double x, double y, double z = 0) {
    return {x, y, z};
}

inline std::string dxfFrom(const Pairs& pairs, const char* eol = "\r\n") {
    std::string s;
    for (auto& [c, v] : pairs)
        s += std::to_string(c) + eol + v + eol;
    return s;
}

// The pairs of a text DXF (CR LF or LF lines).
inline Pairs pairsOf(const std::string& dxf) {
    Pairs out;
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < dxf.size(); ++i) {
        if (dxf[i] == '\r' && i + 1 < dxf.size() && dxf[i + 1] == '\n')
            continue;
        if (dxf[i] == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += dxf[i];
        }
    }
    for (size_t i = 0; i + 1 < lines.size(); i += 2)
        out.emplace_back(std::stoi(lines[i]), lines[i + 1]);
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
            case kindText:
                o << (n->value.text ? n->value.text : "(null)");
                break;
            case kindPoint:
                for (double d : n->value.point) {
                    if (std::isnan(d))
                        o << "nan,";
                    else
                        o << d << ',';
                }
                break;
            case kindReal:
                o << n->value.real;
                break;
            case kindInt64:
                o << n->value.i64;
                break;
            case kindInt16:
            case kindInt16Aux:
            case kindBool:
                o << n->value.i16;
                break;
            case kindInt32:
                o << n->value.i32;
                break;
            case kindBinary:
                o << binaryToHex(n->value.bin.bytes, n->value.bin.count);
                break;
            case kindEntityName:
                o << "ename " << n->value.ename.handle;
                break;
            }
            o << '\n';
        };
        for (const resbuf_16* n = s->spare; n; n = n->next)
            node(n, -1);
        for (long r = 0; r < s->count(); ++r)
            for (const resbuf_16* n = s->recordAt(r); n; n = n->next)
                node(n, r);
    }
    return o.str();
}

// The first difference between two dbs ("" when none); reals compare with a
// relative tolerance, since the file form keeps 16 significant digits.
inline std::string firstDifference(dxfDBase& a, dxfDBase& b, double tolerance = 1e-15) {
    auto close = [&](double x, double y) {
        if (std::isnan(x) || std::isnan(y))
            return std::isnan(x) && std::isnan(y);
        return x == y || std::fabs(x - y) <= tolerance * std::max(std::fabs(x), std::fabs(y));
    };
    if (a.sectionCount() != b.sectionCount())
        return "section count";
    for (size_t i = 0; i < a.sectionCount(); ++i) {
        sectionDxf *sa = a.sectionAt(i), *sb = b.sectionAt(i);
        if (std::strcmp(sa->name(), sb->name()) != 0)
            return std::string("section ") + sa->name();
        if (sa->count() != sb->count())
            return std::string("record count of ") + sa->name();
        for (int64_t r = -1; r < sa->count(); ++r) {
            const resbuf_16* x = r < 0 ? sa->spare : sa->recordAt(r);
            const resbuf_16* y = r < 0 ? sb->spare : sb->recordAt(r);
            std::string where = std::string(sa->name()) + " record " + std::to_string(r);
            for (; x && y; x = x->next, y = y->next) {
                if (x->code != y->code)
                    return where + " code " + std::to_string(x->code);
                bool same = true;
                switch (dxfGroupKind(x->code)) {
                case kindText:
                    same = std::strcmp(x->value.text, y->value.text) == 0;
                    break;
                case kindPoint:
                    for (int k = 0; k < 3; ++k)
                        same = same && close(x->value.point[k], y->value.point[k]);
                    break;
                case kindReal:
                    same = close(x->value.real, y->value.real);
                    break;
                case kindBinary:
                    same = x->value.bin.count == y->value.bin.count &&
                           std::memcmp(x->value.bin.bytes, y->value.bin.bytes, x->value.bin.count) == 0;
                    break;
                case kindEntityName:
                    same = x->value.ename.handle == y->value.ename.handle;
                    break;
                default:
                    same = std::memcmp(x->value.raw, y->value.raw, 8) == 0;
                }
                if (!same)
                    return where + " group " + std::to_string(x->code);
            }
            if (x || y)
                return where + " length";
        }
    }
    return "";
}

} // namespace dxftest
