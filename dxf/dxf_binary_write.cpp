/*
 * Writes a database as binary DXF: the sentinel, then each section with its name, records and
 * ENDSEC, and EOF at the end. BinaryOut puts out each group, its code in one or two bytes and its
 * value in the form its kind asks for. The code width is fixed beforehand from the level in
 * HEADER, while the encoding of texts follows the level seen so far in the groups written. The
 * first write that fails stops the loops, and the result is then -3.
 */
#include "dxf/dxf_write.h"

#include "common/text_conv.h"
#include "dxf/dxf_values.h"
#include "dxf/dxf_version.h"
#include "platform/text/cp1250.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// One binary DXF being written: the stream and the width of its group codes,
// which the level in the drawing's HEADER fixes for the whole file.
struct BinaryOut {
    // Borrowed: whoever opened the writer closes or abandons it.
    dxfWriter& w;
    bool oneByteCodes; // before level 1012: one byte, 255 announcing a 2-byte code

    // The size of T is the number of bytes in the file, so callers name the exact type.
    template <class T> bool put(T v) {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof v); // little endian, as the machine
        return w.write(b, sizeof b);
    }

    // In the one-byte form 62 goes out as 3E, but 1071 as FF 2F 04. Code 255 itself also takes the
    // long form, since that byte is the marker.
    bool code(int c) {
        if (oneByteCodes) {
            if (c >= 0 && c < 255)
                return put<std::uint8_t>(static_cast<std::uint8_t>(c));
            return put<std::uint8_t>(255) && put<std::int16_t>(static_cast<std::int16_t>(c));
        }
        return put<std::int16_t>(static_cast<std::int16_t>(c));
    }

    bool text(int c, const char* t, int level) {
        std::string s = t ? t : "";
        // Above level 1020 binary texts are UTF-8 (stored texts are CP1250 with \U+ escapes).
        if (level > 1020)
            s = plat::text::utf16ToUtf8(cp1250ToWideString(s));
        // The size plus one takes in the closing NUL, which ends the text in the file. A null text
        // goes out as an empty one.
        return code(c) && w.write(s.c_str(), s.size() + 1);
    }

    // A non-finite number has no DXF form: the write fails rather than put one in the file.
    bool real(int c, double v) { return std::isfinite(v) && code(c) && put<double>(v); }

    bool group(const resbuf_16* n, int level, bool inDimstyle) {
        std::uint32_t word = dxfGroupType(n->code);
        switch (dxfGroupKind(n->code)) {
        case kindText:
            return text(n->code, n->value.text, level);
        case kindInt16:
        case kindInt16Aux:
            return code(n->code) && put<std::int16_t>(static_cast<std::int16_t>(n->value.i32));
        case kindInt32:
            // In a DIMSTYLE record, group 90 is written with 2 bytes.
            if (n->code == 90 && inDimstyle)
                return code(n->code) && put<std::int16_t>(static_cast<std::int16_t>(n->value.i32));
            return code(n->code) && put<std::int32_t>(n->value.i32);
        case kindInt64:
            return code(n->code) && put<std::int64_t>(n->value.i64);
        case kindBool:
            return code(n->code) && put<std::int8_t>(static_cast<std::int8_t>(n->value.i32));
        case kindReal:
            // Angles are held in radians and written in degrees: pi/2 goes out as 90.
            return real(n->code, (word & flagAngle) ? n->value.real * dxfDegreesPerRadian : n->value.real);
        case kindPoint: {
            const double* p = n->value.point;
            if (!real(n->code, p[0]))
                return false;
            // y and z only under the codes the reader takes as y and z.
            if (dxfGroupKind(n->code + 10) != kindReal)
                return true;
            // NaN marks a coordinate that is not given. With y and z both absent only x is
            // written, but a z alone needs a y before it: {1, NaN, 5} under code 10 gives 10 = 1,
            // 20 = 0, 30 = 5.
            if (std::isnan(p[1]) && std::isnan(p[2]))
                return true;
            if (!real(n->code + 10, std::isnan(p[1]) ? 0.0 : p[1]))
                return false;
            return std::isnan(p[2]) || dxfGroupKind(n->code + 20) != kindReal || real(n->code + 20, p[2]);
        }
        case kindBinary: {
            // Each chunk repeats the code and has a one-byte length, so it can hold at most 255
            // bytes. A null pointer counts as no bytes.
            return forEachDxfBinaryChunk(n->value.bin.bytes, n->value.bin.bytes ? n->value.bin.count : 0,
                                         [&](const unsigned char* chunk, size_t part) {
                                             return code(n->code) &&
                                                    put<std::uint8_t>(static_cast<std::uint8_t>(part)) &&
                                                    (part == 0 || w.write(chunk, part));
                                         });
        }
        case kindEntityName:
            return true; // entity names live only in memory
        default:
            // A code of no known kind fails the whole write instead of being skipped.
            return false;
        }
    }
};

} // namespace

int dxfFormatLevel(dxfDBase* db) {
    sectionDxf* h = db->section("HEADER", false);
    if (!h)
        return 0;
    // Stops at the first level found in HEADER; db->level is not consulted. The result is 0 when
    // there is no HEADER or no version in it.
    DxfVersionTracker lv;
    for (int64_t k = 0; k < h->count() && !lv.level; ++k)
        for (resbuf_16* n = h->recordAt(k); n && !lv.level; n = n->next)
            lv.see(n);
    return lv.level;
}

int writeBinaryDxfTo(dxfDBase* db, dxfWriter& w) {
    bool ok = w.write(dxfBinarySentinel, sizeof dxfBinarySentinel);
    const int fileLevel = dxfFormatLevel(db);
    // An unknown level, 0, gets two-byte codes like the newer ones.
    BinaryOut out{w, fileLevel != 0 && fileLevel < 1012};
    // This tracker starts afresh and sees groups in the order they are written, so texts ahead of
    // the version go out in their stored bytes.
    DxfVersionTracker lv;
    for (size_t i = 0; ok && i < db->sectionCount(); ++i) {
        sectionDxf* s = db->sectionAt(i);
        ok = out.text(0, "SECTION", lv.level) && out.text(2, s->name(), lv.level);
        bool inDimstyle = false;
        DxfAttributesFlag flag;
        auto walk = [&](resbuf_16* list) {
            // Made anew for each record, while flag lives for the whole section.
            DxfOldFormatGroups old;
            for (resbuf_16* n = list; ok && n; n = n->next) {
                if (DxfOldFormatGroups::applies(lv.level) && old.leavesOut(n))
                    continue;
                if (const resbuf_16* added = flag.before(n))
                    ok = out.group(added, lv.level, inDimstyle);
                if (!ok || !flag.writes(n))
                    continue;
                // Set before the group is written and kept until the next group 0, so it covers
                // the whole record.
                if (n->code == 0 && dxfGroupKind(0) == kindText && n->value.text)
                    inDimstyle = strcasecmp(n->value.text, "DIMSTYLE") == 0;
                ok = out.group(n, lv.level, inDimstyle);
                // Seen only after it is written, so a new level applies from the next group on.
                if (dxfGroupKind(n->code) != kindEntityName)
                    lv.see(n);
            }
        };
        flag.start(s, -1);
        walk(s->spare);
        for (int64_t k = 0; ok && k < s->count(); ++k) {
            flag.start(s, k);
            walk(s->recordAt(k));
        }
        ok = ok && out.text(0, "ENDSEC", lv.level);
    }
    ok = ok && out.text(0, "EOF", lv.level);
    return ok ? 0 : -3;
}

int writeBinaryDxfFile(dxfDBase* db, const char* path, bool durable) {
    dxfWriter w;
    if (!w.open(path, durable))
        return -1;
    if (int rc = writeBinaryDxfTo(db, w); rc != 0) {
        w.abandon(); // a truncated drawing never replaces the previous file
        return rc;
    }
    // Closing can still fail, so success is reported only after it.
    return w.close() ? 0 : -1;
}
