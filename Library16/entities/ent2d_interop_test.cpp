// Round trips with an independent reader and writer: entities that ezdxf
// writes are read into wrappers, the wrappers write their lists back into
// the drawing, and ezdxf reads that drawing again with its audit.
#include "Library16/Inc/geBase"

#include "dxf/database.h"
#include "dxf/dxf_read.h"
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The steps depend on each other: a Python script writes the drawing, its records become wrappers,
// the wrappers' lists replace the ENTITIES section, and a second script prints what it reads back.
// The ASSERT lines guard the steps whose result later code needs.
TEST(EntityInterop, EzdxfDrawingReadAndWrittenBack) {
    // The process id keeps parallel runs apart. An ASSERT that fails returns before remove_all, so
    // both drawings then stay on disk.
    fs::path dir = fs::temp_directory_path() / ("vx-curves-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path in = dir / "in.dxf", out = dir / "out.dxf";
    std::string script = R"(
import sys, ezdxf
doc = ezdxf.new('R2010')
msp = doc.modelspace()
blk = doc.blocks.new('B1')
blk.add_line((0, 0), (1, 1))
msp.add_line((0, 0), (10, 5), dxfattribs={'layer': 'L1', 'color': 3})
msp.add_circle((5, 5), 2)
msp.add_arc((1, 2), 3, 30, 200)
msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (4, 0, 0, 0, 0), (4, 4)], format='xyseb')
msp.add_ellipse((2, 3), major_axis=(4, 1), ratio=0.5, start_param=0.3, end_param=4.0)
msp.add_ray((1, 1), (1, 0.5))
msp.add_xline((0, 2), (0, 1))
msp.add_point((7, 8))
msp.add_text('Text', dxfattribs={'height': 2.5, 'insert': (1, 1)})
msp.add_blockref('B1', (3, 3), dxfattribs={'rotation': 30})
msp.add_solid([(0, 0), (2, 0), (0, 2), (2, 2)])
h = msp.add_hatch(color=2)
h.paths.add_polyline_path([(0, 0), (5, 0), (5, 5), (0, 5)], is_closed=True)
h2 = msp.add_hatch(color=4)
ep = h2.paths.add_edge_path()
ep.add_line((0, 0), (4, 0))
ep.add_arc((4, 2), 2, -90, 90)
ep.add_line((4, 4), (0, 4))
ep.add_ellipse((0, 2), major_axis=(0, 2), ratio=0.5, start_angle=0, end_angle=180)
idef = doc.add_image_def('picture.png', (640, 480))
msp.add_image(idef, (2, 2), (6.4, 4.8))
msp.add_wipeout([(0, 0), (3, 0), (3, 2), (0, 3)])
doc.saveas(sys.argv[1])
)";
    std::string log;
    ASSERT_EQ(vxtest::runProgram({"/usr/bin/python3", "-c", script, in.string()}, &log), 0) << log;
    std::ifstream f(in, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    dxfDBase db;
    // A negative result is a failed parse; every other value passes.
    ASSERT_GE(readAsciiDxfMemory(&db, text.data(), text.size()), 0);
    sectionDxf* ents = db.section("ENTITIES", false);
    ASSERT_TRUE(ents);
    // CIRCLE and ARC share one wrapper kind. ltTypeUnknown is not listed, so an entity that falls
    // back to the catch-all wrapper fails the type check.
    const std::map<std::string, int> expected = {
        {"LINE", ltTypeAbscissa},       {"CIRCLE", ltTypeArc},      {"ARC", ltTypeArc},
        {"LWPOLYLINE", ltTypePolyline}, {"ELLIPSE", ltTypeEllipse}, {"RAY", ltTypeRay},
        {"XLINE", ltTypeLine},          {"POINT", ltTypePoint},     {"TEXT", ltTypeText},
        {"INSERT", ltTypeInsert},       {"SOLID", ltTypeSolid},     {"HATCH", ltTypeHatch},
        {"IMAGE", ltTypeImage},         {"WIPEOUT", ltTypeWipeout}};
    std::vector<std::unique_ptr<ltEnt2D>> wrappers;
    std::ostringstream types;
    for (int64_t i = 0; i < ents->count(); ++i) {
        const resbuf_16* r = ents->recordAt(i);
        std::string type = entityTypeOf(r);
        std::unique_ptr<ltEnt2D> w(createEnt2D(r));
        ASSERT_TRUE(expected.count(type)) << type;
        EXPECT_EQ(w->type(), expected.at(type)) << type;
        // A new wrapper is dirty, so mode 0 writes its list here. The later getList(0) calls then
        // hand out this list again.
        ASSERT_NE(w->getList(0), nullptr) << type;
        // The names are gathered in section order and later looked up as one unbroken block, which
        // checks the order as well as the presence of the entities.
        types << type << "\n";
        wrappers.push_back(std::move(w));
    }
    EXPECT_EQ(wrappers.size(), expected.size() + 1); // two hatches
    // Our lists replace the drawing's entities; ezdxf must read them without audit errors.
    ents->removeAll();
    // Each list belongs to its wrapper's holder, so the section is given a copy. The wrappers do
    // not hold the section's own records, which is why removeAll can come first.
    for (auto& w : wrappers)
        ents->append(ents->copyList(w->getList(0)));
    ASSERT_EQ(db.writeDxf(out.string().c_str()), 0);
    // Rounding hides floating-point noise from the conversions, so the report can be compared as
    // text.
    std::string probe = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
print('ERRORS', len(auditor.errors))
for e in doc.modelspace():
    print(e.dxftype())
l = doc.modelspace().query('LINE')[0]
print('LINE', l.dxf.layer, l.dxf.color, round(l.dxf.end.x, 9), round(l.dxf.end.y, 9))
a = doc.modelspace().query('ARC')[0]
print('ARC', round(a.dxf.start_angle, 9), round(a.dxf.end_angle, 9))
for hh in doc.modelspace().query('HATCH'):
    for p in hh.paths:
        if hasattr(p, 'edges'):
            print('EDGES', ' '.join(e.type.name for e in p.edges))
            for e in p.edges:
                if e.type.name == 'ELLIPSE':
                    print('ELLIPSE EDGE', round(e.start_angle, 6), round(e.end_angle, 6), round(e.ratio, 9))
        else:
            print('VERTICES', len(p.vertices))
)";
    std::string report;
    ASSERT_EQ(vxtest::runProgram({"/usr/bin/python3", "-c", probe, out.string()}, &report), 0) << report;
    EXPECT_NE(report.find("ERRORS 0\n"), std::string::npos) << report;
    EXPECT_NE(report.find(types.str()), std::string::npos) << report;
    EXPECT_NE(report.find("LINE L1 3 10.0 5.0"), std::string::npos) << report;
    // The creating script gave 30 and 200 degrees; both must survive the way through the wrapper's
    // arc geometry.
    EXPECT_NE(report.find("ARC 30.0 200.0"), std::string::npos) << report;
    // The closed square keeps four vertices, with no repeated first one. The newline stops a count
    // such as 40 from matching.
    EXPECT_NE(report.find("VERTICES 4\n"), std::string::npos) << report;
    // Each edge keeps its kind and its place in the path; flattening the ellipse into lines or
    // arcs would change this line.
    EXPECT_NE(report.find("EDGES LINE ARC LINE ELLIPSE\n"), std::string::npos) << report;
    EXPECT_NE(report.find("ELLIPSE EDGE 0.0 180.0 0.5\n"), std::string::npos) << report;
    fs::remove_all(dir);
}

} // namespace
