// Writes a large drawing of our own for the DXF benchmarks: lines, circles,
// lightweight polylines and Czech texts on a few layers, as text or binary DXF
// (our writers).
//   dxf_generate <out.dxf> [count] [--binary]
#include "dxf/dxf_io.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The literals are split after some \x escapes because a hex escape takes in every hex digit that
// follows: without the break, the "b" of "belsk" or the "d" of "dy" would become part of the byte
// before it.
const char* texts[] = {
    "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1"
    "belsk\xE9 \xF3"
    "dy",
    "Kanalizace DN 150 - sto\xE8na S1",
    "Vodovod PE 32x2,9 \\U+00b2",
    "M\xEDstnost 1.02 - koupelna 6,45 m\\U+00b2",
};
// The entity loop picks from here with i % 6, so that number must change with the length of this
// array.
const char* layers[] = {"0", "St\xECny", "Osy", "Kanalizace", "Vodovod", "Popisy"};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dxf_generate <out.dxf> [count] [--binary]\n");
        return 2;
    }
    // An option in second place leaves the default count, so "out.dxf --binary" writes 40000 grid
    // positions.
    long count = argc > 2 && argv[2][0] != '-' ? std::atol(argv[2]) : 40000;
    // Recognised only as the last argument.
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
        // Rows of 400 positions, 2.5 apart: i = 401 lands at x 2.5, y 2.5.
        double x = (i % 400) * 2.5, y = (i / 400) * 2.5;
        const char* layer = layers[i % 6];
        double a[3] = {x, y, 0}, b[3] = {x + 1.25, y + 0.75, 0};
        e->append(
            e->buildList(0, "LINE", 100, "AcDbEntity", 8, layer, 100, "AcDbLine", 10, a, 11, b, LIST_END));
        e->append(e->buildList(0, "CIRCLE", 100, "AcDbEntity", 8, layer, 100, "AcDbCircle", 10, b, 40,
                               0.3 + (i % 7) * 0.1, LIST_END));
        e->append(e->buildList(0, "TEXT", 100, "AcDbEntity", 8, "Popisy", 100, "AcDbText", 10, a, 40, 2.5, 1,
                               texts[i % 4], 50, (i % 4) * 0.5, 7, "Standard", 100, "AcDbText", LIST_END));
        // Every fourth position gets a polyline too, so 40000 positions make 130000 entities.
        if (i % 4 == 0) {
            resbuf_16* pl = e->buildList(0, "LWPOLYLINE", 100, "AcDbEntity", 8, layer, 100, "AcDbPolyline",
                                         90, 8, 70, 1, LIST_END);
            // The vertices are linked on at the end of the list; their number must match the 8 in
            // group 90.
            resbuf_16** tail = listTail(&pl);
            for (int k = 0; k < 8; ++k) {
                double p[3] = {x + std::cos(k * 0.785) * 1.1, y + std::sin(k * 0.785) * 1.1, 0};
                *tail = e->buildList(10, p, LIST_END);
                // Each appended list is a single node, so one step reaches the new end.
                tail = &(*tail)->next;
            }
            e->append(pl);
        }
    }
    db.prepareForWrite();
    int rc = binary ? writeBinaryDxfFile(&db, argv[1]) : db.writeDxf(argv[1]);
    if (rc != 0)
        std::fprintf(stderr, "write failed: %d\n", rc);
    return rc == 0 ? 0 : 1;
}
