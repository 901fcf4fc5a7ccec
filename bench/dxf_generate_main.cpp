// Writes a large drawing of our own for the DXF benchmarks: lines, circles,
// lightweight polylines and Czech texts on a few layers, as text DXF (our
// writer) and as binary DXF (encoded here; the system itself writes text only).
//   dxf_generate <out.dxf> [count] [--binary]
#include "dxf/dxf_io.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Binary DXF of a db: 2-byte codes, values by the kind of their code.
class BinaryOut {
  public:
    explicit BinaryOut(FILE* f) : f_(f) {}
    void code(int c) {
        int16_t v = static_cast<int16_t>(c);
        std::fwrite(&v, 2, 1, f_);
    }
    void text(int c, const char* t) {
        code(c);
        std::fwrite(t, 1, std::strlen(t) + 1, f_);
    }
    template <class T> void value(int c, T v) {
        code(c);
        std::fwrite(&v, sizeof v, 1, f_);
    }
    void node(const resbuf_16* n, bool entities) {
        switch (dxfGroupKind(n->code)) {
        case kindText:
            text(n->code, n->value.text ? n->value.text : "");
            break;
        case kindInt16:
        case kindInt16Aux:
            value<int16_t>(n->code, n->value.i16);
            break;
        case kindInt32:
            value<int32_t>(n->code, n->value.i32);
            break;
        case kindInt64:
            value<int64_t>(n->code, n->value.i64);
            break;
        case kindBool:
            value<int8_t>(n->code, static_cast<int8_t>(n->value.i16));
            break;
        case kindReal:
            value<double>(n->code, (dxfGroupType(n->code) & flagAngle) ? n->value.real * dxfDegreesPerRadian
                                                                       : n->value.real);
            break;
        case kindPoint:
            value<double>(n->code, n->value.point[0]);
            if (entities || !std::isnan(n->value.point[1]))
                value<double>(n->code + 10, n->value.point[1]);
            if (entities || !std::isnan(n->value.point[2]))
                value<double>(n->code + 20, n->value.point[2]);
            break;
        case kindBinary:
            code(n->code);
            std::fputc(n->value.bin.count, f_);
            std::fwrite(n->value.bin.bytes, 1, n->value.bin.count, f_);
            break;
        default:
            break;
        }
    }
    void db(dxfDBase& d) {
        std::fwrite(dxfBinarySentinel, 1, sizeof dxfBinarySentinel, f_);
        for (size_t i = 0; i < d.sectionCount(); ++i) {
            sectionDxf* s = d.sectionAt(i);
            bool entities = !std::strcmp(s->name(), "ENTITIES") || !std::strcmp(s->name(), "BLOCKS");
            text(0, "SECTION");
            text(2, s->name());
            for (int64_t r = 0; r < s->count(); ++r)
                for (const resbuf_16* n = s->recordAt(r); n; n = n->next)
                    node(n, entities);
            text(0, "ENDSEC");
        }
        text(0, "EOF");
    }

  private:
    FILE* f_;
};

const char* texts[] = {
    "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1"
    "belsk\xE9 \xF3"
    "dy",
    "Kanalizace DN 150 - sto\xE8na S1",
    "Vodovod PE 32x2,9 \\U+00b2",
    "M\xEDstnost 1.02 - koupelna 6,45 m\\U+00b2",
};
const char* layers[] = {"0", "St\xECny", "Osy", "Kanalizace", "Vodovod", "Popisy"};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dxf_generate <out.dxf> [count] [--binary]\n");
        return 2;
    }
    long count = argc > 2 && argv[2][0] != '-' ? std::atol(argv[2]) : 40000;
    bool binary = argc > 2 && !std::strcmp(argv[argc - 1], "--binary");

    dxfDBase db;
    db.level = 1015;
    sectionDxf* h = db.section("HEADER", true);
    resbuf_16* v = buildList(1, "AC1015", LIST_END);
    h->setHeaderVar("$ACADVER", v);
    freeResbufList(v);
    v = buildList(3, "ANSI_1250", LIST_END);
    h->setHeaderVar("$DWGCODEPAGE", v);
    freeResbufList(v);
    sectionDxf* t = db.section("TABLES", true);
    int64_t layerTable = t->findTable("LAYER", true);
    for (const char* l : layers)
        makeLayerRecord(t, layerTable, l, 7, "Continuous", 1, -3);
    sectionDxf* e = db.section("ENTITIES", true);
    for (long i = 0; i < count; ++i) {
        double x = (i % 400) * 2.5, y = (i / 400) * 2.5;
        const char* layer = layers[i % 6];
        double a[3] = {x, y, 0}, b[3] = {x + 1.25, y + 0.75, 0};
        e->append(
            e->buildList(0, "LINE", 100, "AcDbEntity", 8, layer, 100, "AcDbLine", 10, a, 11, b, LIST_END));
        e->append(e->buildList(0, "CIRCLE", 100, "AcDbEntity", 8, layer, 100, "AcDbCircle", 10, b, 40,
                               0.3 + (i % 7) * 0.1, LIST_END));
        e->append(e->buildList(0, "TEXT", 100, "AcDbEntity", 8, "Popisy", 100, "AcDbText", 10, a, 40, 2.5, 1,
                               texts[i % 4], 50, (i % 4) * 0.5, 7, "Standard", 100, "AcDbText", LIST_END));
        if (i % 4 == 0) {
            resbuf_16* pl = e->buildList(0, "LWPOLYLINE", 100, "AcDbEntity", 8, layer, 100, "AcDbPolyline",
                                         90, 8, 70, 1, LIST_END);
            resbuf_16** tail = listTail(&pl);
            for (int k = 0; k < 8; ++k) {
                double p[3] = {x + std::cos(k * 0.785) * 1.1, y + std::sin(k * 0.785) * 1.1, 0};
                *tail = e->buildList(10, p, LIST_END);
                tail = &(*tail)->next;
            }
            e->append(pl);
        }
    }
    db.prepareForWrite();
    if (!binary) {
        int rc = db.writeDxf(argv[1]);
        if (rc != 0)
            std::fprintf(stderr, "write failed: %d\n", rc);
        return rc == 0 ? 0 : 1;
    }
    FILE* f = std::fopen(argv[1], "wb");
    if (!f)
        return 1;
    BinaryOut(f).db(db);
    return std::fclose(f) == 0 ? 0 : 1;
}
