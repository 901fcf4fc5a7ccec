#include "cad/cad_dxf_binary.h"

#include "dxf/text_conv.h"
#include "platform/text/cp1250.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <class T> bool put(dxfWriter& w, T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof v); // little endian, as the machine
    return w.write(b, sizeof b);
}

// The format level of the drawing being written (before R13, codes are one
// byte, 255 announcing a 2-byte code; from R13 on always two bytes).
thread_local int codeLevel = 0;

bool code(dxfWriter& w, int c) {
    if (codeLevel != 0 && codeLevel < 1012) {
        if (c >= 0 && c < 255)
            return put<std::uint8_t>(w, static_cast<std::uint8_t>(c));
        return put<std::uint8_t>(w, 255) && put<std::int16_t>(w, static_cast<std::int16_t>(c));
    }
    return put<std::int16_t>(w, static_cast<std::int16_t>(c));
}

bool text(dxfWriter& w, int c, const char* t, int level) {
    std::string s = t ? t : "";
    // From 2007 on binary texts are UTF-8 (our stored texts are CP1250 with \U+ escapes).
    if (level > 1020)
        s = plat::text::utf16ToUtf8(cp1250ToWideString(s));
    return code(w, c) && w.write(s.c_str(), s.size() + 1);
}

bool real(dxfWriter& w, int c, double v) {
    return code(w, c) && put<double>(w, v);
}

// The format level from $ACADVER ("AC1009" gives 1009), as the readers track it.
struct Level {
    int level = 0;
    bool next = false;
    void see(const resbuf_16* g) {
        if (next) {
            const char* t = dxfGroupKind(g->code) == kindText && g->value.text ? g->value.text : "";
            int v = std::strlen(t) > 2 ? std::atoi(t + 2) : 0;
            level = v ? v : 2;
            next = false;
            return;
        }
        if (g->code == 9 && g->value.text && std::strcmp(g->value.text, "$ACADVER") == 0)
            next = true;
    }
};

bool group(dxfWriter& w, const resbuf_16* n, int level, bool inDimstyle) {
    std::uint32_t word = dxfGroupType(n->code);
    switch (dxfGroupKind(n->code)) {
    case kindText:
        return text(w, n->code, n->value.text, level);
    case kindInt16:
    case kindInt16Aux:
        return code(w, n->code) && put<std::int16_t>(w, static_cast<std::int16_t>(n->value.i32));
    case kindInt32:
        // In a DIMSTYLE record, group 90 is written with 2 bytes.
        if (n->code == 90 && inDimstyle)
            return code(w, n->code) && put<std::int16_t>(w, static_cast<std::int16_t>(n->value.i32));
        return code(w, n->code) && put<std::int32_t>(w, n->value.i32);
    case kindInt64:
        return code(w, n->code) && put<std::int64_t>(w, n->value.i64);
    case kindBool:
        return code(w, n->code) && put<std::int8_t>(w, static_cast<std::int8_t>(n->value.i32));
    case kindReal:
        return real(w, n->code, (word & flagAngle) ? n->value.real * dxfDegreesPerRadian : n->value.real);
    case kindPoint: {
        const double* p = n->value.point;
        if (!real(w, n->code, p[0]))
            return false;
        // y and z only under the codes the reader takes as y and z.
        if (dxfGroupKind(n->code + 10) != kindReal)
            return true;
        if (std::isnan(p[1]) && std::isnan(p[2]))
            return true;
        if (!real(w, n->code + 10, std::isnan(p[1]) ? 0.0 : p[1]))
            return false;
        return std::isnan(p[2]) || dxfGroupKind(n->code + 20) != kindReal || real(w, n->code + 20, p[2]);
    }
    case kindBinary: {
        size_t count = n->value.bin.bytes ? n->value.bin.count : 0;
        if (count > 255)
            return false; // one chunk holds at most 255 bytes
        std::uint8_t len = static_cast<std::uint8_t>(count);
        return code(w, n->code) && put<std::uint8_t>(w, len) &&
               (count == 0 || w.write(n->value.bin.bytes, count));
    }
    case kindEntityName:
        return true; // entity names live only in memory
    default:
        return false;
    }
}

} // namespace

// The format level of a database from its HEADER's $ACADVER (0 when it has none).
static int formatLevel(dxfDBase* db) {
    sectionDxf* h = db->section("HEADER", false);
    if (!h)
        return 0;
    Level lv;
    for (int64_t k = 0; k < h->count() && !lv.level; ++k)
        for (resbuf_16* n = h->recordAt(k); n && !lv.level; n = n->next)
            lv.see(n);
    return lv.level;
}

int writeBinaryDxfTo(dxfDBase* db, dxfWriter& w) {
    bool ok = w.write(dxfBinarySentinel, sizeof dxfBinarySentinel);
    codeLevel = formatLevel(db);
    Level lv;
    for (size_t i = 0; ok && i < db->sectionCount(); ++i) {
        sectionDxf* s = db->sectionAt(i);
        ok = text(w, 0, "SECTION", lv.level) && text(w, 2, s->name(), lv.level);
        bool inDimstyle = false;
        auto walk = [&](resbuf_16* list) {
            for (resbuf_16* n = list; ok && n; n = n->next) {
                if (n->code == 0 && dxfGroupKind(0) == kindText && n->value.text)
                    inDimstyle = strcasecmp(n->value.text, "DIMSTYLE") == 0;
                ok = group(w, n, lv.level, inDimstyle);
                if (dxfGroupKind(n->code) != kindEntityName)
                    lv.see(n);
            }
        };
        walk(s->spare);
        for (int64_t k = 0; ok && k < s->count(); ++k)
            walk(s->recordAt(k));
        ok = ok && text(w, 0, "ENDSEC", lv.level);
    }
    ok = ok && text(w, 0, "EOF", lv.level);
    return ok ? 0 : -3;
}

int writeBinaryDxfFile(dxfDBase* db, const char* path) {
    dxfWriter w;
    if (!w.open(path))
        return -1;
    int rc = writeBinaryDxfTo(db, w);
    if (!w.close() && rc == 0)
        rc = -1;
    return rc;
}
