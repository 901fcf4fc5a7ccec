#include "dxf/dxf_write.h"

#include "dxf/dxf_values.h"
#include "dxf/dxf_version.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Code line and value line into the writer in one reservation.
bool writePair(dxfWriter& w, int code, const char* value, size_t len) {
    char* p = w.reserve(len + 12);
    if (!p)
        return false;
    char* q = std::to_chars(p, p + 8, code).ptr;
    *q++ = '\r';
    *q++ = '\n';
    std::memcpy(q, value, len);
    q += len;
    *q++ = '\r';
    *q++ = '\n';
    w.commit(static_cast<size_t>(q - p));
    return true;
}

// A non-finite number has no DXF form: the write fails rather than put one in the file.
bool writeReal(dxfWriter& w, int code, double v) {
    if (!std::isfinite(v))
        return false;
    char buf[40];
    size_t n = formatDxfReal(v, buf);
    return writePair(w, code, buf, n);
}

bool plainText(const char* t, size_t& len) {
    // Fast path: nothing to encode and short enough to need no cut.
    size_t n = strnlen(t, 256);
    if (n > 255)
        return false;
    // Eight bytes at a time: a byte below 27 or a caret (has-less-than and
    // has-zero-byte tests).
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const char* p = t;
    const char* e = t + n;
    for (; e - p >= 8; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        uint64_t c = w ^ (ones * '^');
        if ((((w - ones * 27) & ~w) | ((c - ones) & ~c)) & highs)
            return false;
    }
    for (; p < e; ++p) {
        auto b = static_cast<unsigned char>(*p);
        if (b <= 26 || b == '^')
            return false;
    }
    len = n;
    return true;
}

} // namespace

namespace {

// An MTEXT's text too long for one value goes as chunks of 250 under code 3
// before the last piece under its own code, as the format reads them back.
constexpr size_t mtextChunkUnits = 250;

bool writeTextPieces(dxfWriter& w, int code, const char* t, int level) {
    std::vector<std::string> pieces = dxfTextOutPieces(t, level, mtextChunkUnits);
    for (size_t i = 0; i < pieces.size(); ++i)
        if (!writePair(w, i + 1 < pieces.size() ? 3 : code, pieces[i].data(), pieces[i].size()))
            return false;
    return true;
}

// writeTextGroup with the type word of the node's code already looked up;
// inMtext: the group is in an MTEXT record, whose text may be chunked.
bool writeGroup(dxfWriter& w, resbuf_16* n, int level, uint32_t word, bool inMtext) {
    int kind = static_cast<int>((word >> 8) & 0xFF);
    char buf[40];
    switch (kind) {
    case kindText: {
        const char* t = n->value.text ? n->value.text : "";
        size_t len;
        bool ascii = true;
        if (level > 1020)
            for (const char* p = t; *p && ascii; ++p)
                ascii = static_cast<unsigned char>(*p) < 0x80 && *p != '\\';
        if (ascii && plainText(t, len))
            return writePair(w, n->code, t, len);
        // A text over the value limit is never cut: chunked where the format
        // allows it, else the write fails.
        if (dxfTextUnits(t, level) > dxfTextValueLimit)
            return inMtext && (n->code == 1 || n->code == 3) && writeTextPieces(w, n->code, t, level);
        std::string s = dxfTextOut(t, level);
        return writePair(w, n->code, s.data(), s.size());
    }
    case kindInt16:
    case kindInt16Aux:
    case kindBool: {
        char* e = std::to_chars(buf, buf + sizeof buf, n->value.i16).ptr;
        return writePair(w, n->code, buf, static_cast<size_t>(e - buf));
    }
    case kindInt32: {
        char* e = std::to_chars(buf, buf + sizeof buf, n->value.i32).ptr;
        return writePair(w, n->code, buf, static_cast<size_t>(e - buf));
    }
    case kindInt64: {
        char* e = std::to_chars(buf, buf + sizeof buf, n->value.i64).ptr;
        return writePair(w, n->code, buf, static_cast<size_t>(e - buf));
    }
    case kindReal: {
        double v = n->value.real;
        if (word & flagAngle)
            v *= dxfDegreesPerRadian;
        return writeReal(w, n->code, v);
    }
    case kindPoint: {
        const double* p = n->value.point;
        if (!writeReal(w, n->code, p[0]))
            return false;
        // y and z go only under codes the readers take as y and z: for the
        // codes that are points by default, code + 10 names another kind and
        // a y written there would read back as a different group.
        if (dxfGroupKind(n->code + 10) != kindReal)
            return true;
        bool zFits = dxfGroupKind(n->code + 20) == kindReal;
        if (w.alwaysXYZ)
            return writeReal(w, n->code + 10, p[1]) && (!zFits || writeReal(w, n->code + 20, p[2]));
        if (std::isnan(p[1]) && std::isnan(p[2]))
            return true;
        if (!writeReal(w, n->code + 10, p[1]))
            return false;
        return std::isnan(p[2]) || !zFits || writeReal(w, n->code + 20, p[2]);
    }
    case kindBinary: {
        const unsigned char* bytes =
            n->value.bin.bytes ? n->value.bin.bytes : reinterpret_cast<const unsigned char*>("");
        return forEachDxfBinaryChunk(bytes, n->value.bin.bytes ? n->value.bin.count : 0,
                                     [&](const unsigned char* chunk, size_t part) {
                                         const std::string hex = binaryToHex(chunk, part);
                                         return writePair(w, n->code, hex.data(), hex.size());
                                     });
    }
    case kindEntityName:
        return true; // entity names live only in memory
    default:
        return false;
    }
}

} // namespace

void DxfAttributesFlag::start(const sectionDxf* section, int64_t index) {
    const resbuf_16* record = section->recordAt(index);
    insert_ = record && record->code == 0 && equalsNoCase(record->value.text, "INSERT");
    follow_ = insert_ && attributeRunAfter(section, index).ended;
    pending_ = follow_ && !attributesFlagged(record);
    if (pending_) {
        one_.code = 66;
        one_.value.i16 = 1; // 66 is a 16-bit group: the writers read i16
    }
}

const resbuf_16* DxfAttributesFlag::before(const resbuf_16* n) {
    // In the block reference's own groups, where readers look for it.
    if (!pending_ || (n->code != 2 && n->code < 1000))
        return nullptr;
    pending_ = false;
    return &one_;
}

bool DxfAttributesFlag::writes(const resbuf_16* n) const {
    return !insert_ || n->code != 66 || (follow_ && n->value.i16 != 0);
}

bool writeTextGroup(dxfWriter& w, resbuf_16* n, int level) {
    return writeGroup(w, n, level, dxfGroupType(n->code), false);
}

bool dxfRecordWritable(const resbuf_16* record, int level) {
    // The writer itself into memory, so the check cannot drift from the write.
    thread_local dxfWriter w;
    w.openMemory();
    w.setPointDefaults("ENTITIES");
    DxfOldFormatGroups old;
    bool ok = true, inMtext = false;
    for (const resbuf_16* n = record; ok && n; n = n->next) {
        if (DxfOldFormatGroups::applies(level) && old.leavesOut(n))
            continue;
        if (n->code == 0)
            inMtext = n->value.text && strcasecmp(n->value.text, "MTEXT") == 0;
        ok = writeGroup(w, const_cast<resbuf_16*>(n), level, dxfGroupType(n->code), inMtext);
    }
    w.close();
    return ok;
}

int writeDxfTo(dxfDBase* db, dxfWriter& w) {
    bool ok = true;
    DxfVersionTracker lv;
    // SECTION, its name, ENDSEC and EOF are text groups like any other: the
    // name is encoded at the level the readers read it at (UTF-8 above 1020)
    // and refused over the value limit, never cut; the level follows them as
    // it follows them when the file is read back.
    auto frame = [&](int code, const char* text) {
        resbuf_16 g{};
        g.code = static_cast<int16_t>(code);
        g.value.text = const_cast<char*>(text);
        bool written = writeGroup(w, &g, lv.level, dxfGroupType(code), false);
        lv.see(&g);
        return written;
    };
    for (size_t i = 0; ok && i < db->sectionCount(); ++i) {
        sectionDxf* s = db->sectionAt(i);
        w.setPointDefaults(s->name());
        ok = frame(0, "SECTION") && frame(2, s->name());
        DxfAttributesFlag flag;
        auto walk = [&](resbuf_16* list) {
            DxfOldFormatGroups old;
            bool inMtext = false;
            for (resbuf_16* n = list; ok && n; n = n->next) {
                if (DxfOldFormatGroups::applies(lv.level) && old.leavesOut(n))
                    continue;
                if (const resbuf_16* added = flag.before(n))
                    ok = writeGroup(w, const_cast<resbuf_16*>(added), lv.level, dxfGroupType(66), false);
                if (!ok || !flag.writes(n))
                    continue;
                uint32_t word = dxfGroupType(n->code);
                if (n->code == 0)
                    inMtext = n->value.text && strcasecmp(n->value.text, "MTEXT") == 0;
                ok = writeGroup(w, n, lv.level, word, inMtext);
                if (((word >> 8) & 0xFF) != kindEntityName)
                    lv.see(n);
            }
        };
        flag.start(s, -1);
        walk(s->spare);
        for (int64_t k = 0; ok && k < s->count(); ++k) {
            flag.start(s, k);
            walk(s->recordAt(k));
        }
        ok = ok && frame(0, "ENDSEC");
    }
    ok = ok && frame(0, "EOF");
    return ok ? 0 : -3;
}

int dxfDBase::writeDxf(const char* path, bool durable) {
    dxfWriter w;
    if (!w.open(path, durable))
        return -1;
    if (int rc = writeDxfTo(this, w); rc != 0) {
        w.abandon(); // a truncated drawing never replaces the previous file
        return rc;
    }
    return w.close() ? 0 : -1;
}
