/*
 * Exercises the readers for linetype definition text and compiled shape files, and the DXF groups
 * and shape arrays built from them. Small helpers assemble shape files byte by byte in memory and
 * flatten group lists into one string, so a whole list is checked in a single comparison. The
 * first tests feed text and bytes straight to the parsers; the last writes both kinds of file to
 * disk and reaches them through the global support paths. Heap results are released by the test,
 * while shape arrays stay with the linetype file handle.
 */
#include "dxf/linetypes.h"

#include "dxf/search_paths.h"
#include "platform/fs/files.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// The definition goes into the file exactly as given, so a test can leave out the end code or cut
// arguments short to build a damaged shape.
struct Shape {
    int number;
    std::string name;
    std::string definition; // without the name; normally ends with a zero byte
};

// A compiled shape file: signature, 0x1A, header, index, then name + definition per shape.
std::string shx(const std::vector<Shape>& shapes, int last = -1,
                const char* signature = "AutoCAD-86 shapes 1.0\r\n") {
    // The header and index store 16-bit values low byte first, so 130 becomes the bytes 0x82 0x00.
    auto u16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    std::string out = signature;
    out += '\x1A';
    out += u16(shapes.empty() ? 0 : shapes.front().number);
    // A negative `last` means the number of the final shape; an empty list therefore needs an
    // explicit `last`, because back() must not be called on it.
    out += u16(last >= 0 ? last : shapes.back().number);
    out += u16(int(shapes.size()));
    // Each index length covers the name, its zero byte and the definition: "BOX" with 7 definition
    // bytes gives 3 + 1 + 7 = 11.
    for (auto& s : shapes)
        out += u16(s.number) + u16(int(s.name.size() + 1 + s.definition.size()));
    // Data blocks follow in index order without padding, so a block's position is the sum of the
    // lengths before it.
    for (auto& s : shapes)
        out += s.name + '\0' + s.definition;
    return out;
}

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s += char(v);
    return s;
}

struct Group {
    int code;
    std::string value;
};

// Reads the value member that matches the kind of each group code and turns it into text. The list
// is only walked; the caller still has to free it.
std::vector<Group> groups(const resbuf_16* list) {
    std::vector<Group> out;
    for (; list; list = list->next) {
        std::string v;
        switch (dxfGroupKind(list->code)) {
        case kindText:
            v = list->value.text;
            break;
        case kindReal: {
            char buf[40];
            // Seven significant digits hide rounding noise from sums and radian conversion, so 0.5
            // prints as "0.5" and a quarter turn as "1.570796".
            std::snprintf(buf, sizeof buf, "%.7g", list->value.real);
            v = buf;
            break;
        }
        default:
            v = std::to_string(list->value.i32);
        }
        out.push_back({list->code, v});
    }
    return out;
}

// A space follows each pair, the last one included, which is why the expected strings end with a
// space.
std::string show(const std::vector<Group>& g) {
    std::string s;
    for (auto& x : g)
        s += std::to_string(x.code) + "=" + x.value + " ";
    return s;
}

} // namespace

TEST(Linetypes, TextElementGivesTheCadsGroups) {
    linFile f;
    ASSERT_TRUE(f.parse(";; gas line\r\n*GAS_LINE,Gas line ----GAS----GAS---- ;note\r\n"
                        "A,.5,-.25,[\"GAS\",STANDARD,S=.1,R=0.0,X=-0.1,Y=-.05],-.25\r\n"));
    ASSERT_EQ(f.linetypes().size(), 1u);
    const linetypeRecord& r = f.linetypes()[0];
    // The space before the semicolon stays in the description; only the text after the semicolon
    // becomes the header comment.
    EXPECT_EQ(r.description, "Gas line ----GAS----GAS---- ");
    EXPECT_EQ(r.headerComment, "note");
    // Five elements: the alignment, three dashes and the text, which puts the text at index 3.
    ASSERT_EQ(r.elements.size(), 5u);
    const linetypeElement& t = r.elements[3];
    EXPECT_EQ(t.kind, elementText);
    EXPECT_EQ(t.name, "GAS");
    EXPECT_EQ(t.source, "STANDARD");
    EXPECT_DOUBLE_EQ(t.value, 0.1);
    EXPECT_DOUBLE_EQ(t.x, -0.1);
    EXPECT_DOUBLE_EQ(t.y, -0.05);

    pathStore none;
    std::string description;
    resbuf_16* list = f.buildLtypeGroups("gas_line", {"1A"}, {}, none, &description);
    // 73 counts dashes only, and 40 is the sum of their absolute lengths: 0.5 + 0.25 + 0.25 = 1.
    // The text adds no 49 of its own; its 74=2 and the groups after it take the place of the plain
    // 74=0 behind the preceding dash. The lowercase name shows that lookup ignores case.
    EXPECT_EQ(show(groups(list)), "72=65 73=3 40=1 49=0.5 74=0 49=-0.25 74=2 75=0 340=1A 46=0.1 50=0 44=-0.1 "
                                  "45=-0.05 9=GAS 49=-0.25 74=0 ");
    freeResbufList(list);
    EXPECT_EQ(f.buildLtypeGroups("none", {}, {}, none, nullptr), nullptr);

    std::vector<std::string> styles, shapes;
    f.getElementRefs("GAS_LINE", styles, shapes);
    EXPECT_EQ(styles, std::vector<std::string>{"STANDARD"});
    EXPECT_TRUE(shapes.empty());
    EXPECT_EQ(f.dashLengths("GAS_LINE"), (std::vector<double>{0.5, -0.25, -0.25}));
}

TEST(Linetypes, FileStructure) {
    struct Case {
        const char* text;
        bool ok;
        size_t count;
    };
    // The count is what remains after parsing, so a rejected text must leave zero linetypes. The
    // number cases include spellings that strtod would accept, such as nan, -inf and 0x1p3, and
    // 1e999, which overflows a double.
    const Case cases[] = {
        {"*A,a\nA,.5,\n   -.25\n*B,b\nA,1,-1\n", true, 2}, // continued after a trailing comma
        {"*A,a\nA,.5,-.25,", false, 0},                    // a comma at the very end
        {"A,.5\n*A,a\nA,1\n", false, 0},                   // a definition before any header
        {"*A,a\nA,1\n*B,b", true, 1},                      // a last header without a definition
        {"*A,a\n*B,b\nA,1\n", true, 1},                    // a header replaced by the next
        {"*A\nA,1\n", false, 0},                           // a name running to the end of the line
        {"*A,a\nA,1,,2\n", false, 0},                      // an empty field
        {"*A,a\nA,1x\n", false, 0},                        // not a number
        {"*A,a\nA,[\"T\",S=x]\n", false, 0},               // a part without digits
        {"*A,a\nA,[\"T,S=1\n", false, 0},                  // no closing bracket
        {"*A,a\nA,[\"T,S=1]\n", false, 0},                 // no closing quote
        {"*A ,a\n;c\nA,1\n", true, 1},
        {"*A,a\nA,nan\n", false, 0}, // numbers are finite only
        {"*A,a\nA,1e999\n", false, 0},
        {"*A,a\nA,0x1p3\n", false, 0},
        {"*A,a\nA,-inf\n", false, 0},
        {"*A,a\nA,[\"T\",S=nan]\n", false, 0},
        {"*A,a\nA,[\"T\",S=1e999]\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        linFile f;
        EXPECT_EQ(f.parse(c.text), c.ok);
        EXPECT_EQ(f.linetypes().size(), c.count);
    }

    linFile f;
    ASSERT_TRUE(f.parse("*ONE,first ;c1\nA,1\n*TWO , second\nA,2\n"));
    // Both pointers start non-null so that the checks can tell a written null from an untouched
    // variable.
    const char* description = "x";
    const char* comment = "keep";
    EXPECT_STREQ(GetLinFileEntry(&f, 1, &description, &comment), "TWO");
    EXPECT_STREQ(description, "second");
    EXPECT_EQ(comment, nullptr);
    comment = "keep";
    EXPECT_EQ(GetLinFileEntry(&f, 2, &description, &comment), nullptr);
    EXPECT_EQ(description, nullptr);
    // An index past the end clears the description but leaves the comment pointer alone.
    EXPECT_STREQ(comment, "keep");
}

TEST(Linetypes, ShapeFiles) {
    // Shape 1 draws with vector bytes and an arc (code 10); 2 uses 1 as a
    // subshape; 3 and 4 refer to each other; 5 lacks its end code but the
    // file's next byte is zero.
    std::string file = shx({{1, "BOX", bytes({1, 0x14, 0x1C, 10, 1, 2, 0})},
                            {2, "TRACK", bytes({2, 0x14, 7, 1, 9, 1, 1, 0, 0, 0})},
                            {3, "LOOP1", bytes({7, 4, 0})},
                            {4, "LOOP2", bytes({7, 3, 0})},
                            {5, "OPEN", bytes({1, 0x20})}});
    file += '\0';
    shapeParser p;
    ASSERT_TRUE(p.openMemory(file));
    EXPECT_EQ(p.shapes().size(), 5u);
    int32_t number = 0;
    EXPECT_TRUE(p.getShapeNumber("track", &number));
    EXPECT_EQ(number, 2);

    unsigned char* data = nullptr;
    uint16_t length = 0;
    ASSERT_TRUE(p.getShapeData("TRACK", &data, &length));
    // The call 7, 1 is replaced by the bytes of shape 1 without their end code. The pair 0, 0
    // closes the code 9 run and is copied as arguments, so only the zero after it ends the shape.
    // Comparing by length is needed because zeros also occur inside the data.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length),
              bytes({2, 0x14, 1, 0x14, 0x1C, 10, 1, 2, 9, 1, 1, 0, 0, 0}));
    std::free(data);
    EXPECT_FALSE(p.getShapeData("LOOP1", &data, &length));
    // Failure must reset the pointer, which still held the block freed just before.
    EXPECT_EQ(data, nullptr);
    ASSERT_TRUE(p.getShapeData("OPEN", &data, &length));
    // Two definition bytes plus the appended zero.
    EXPECT_EQ(length, 3);
    std::free(data);
    EXPECT_FALSE(p.getShapeData("NONE", &data, &length));

    // Rejected files: another signature, an entry past the end, no entry with the last number.
    shapeParser q;
    EXPECT_FALSE(q.openMemory(shx({{1, "A", bytes({1, 0})}}, -1, "AutoCAD-86 bigfont 1.0\r\n")));
    std::string cut = shx({{1, "A", bytes({1, 2, 3, 0})}});
    // Cutting two bytes leaves the index entry longer than the data by more than a single extra
    // zero byte could cover.
    EXPECT_FALSE(q.openMemory(cut.substr(0, cut.size() - 2)));
    EXPECT_FALSE(q.openMemory(shx({{1, "A", bytes({1, 0})}}, 9)));
    EXPECT_TRUE(q.shapes().empty());
    // Opening succeeds because the index is sound; the defect shows only when the definition
    // itself is walked.
    ASSERT_TRUE(q.openMemory(shx({{1, "A", bytes({8, 1})}}))); // arguments cut short
    EXPECT_FALSE(q.getShapeData("A", &data, &length));

    // A subshape chain longer than the depth bound fails instead of recursing on.
    std::vector<Shape> chain;
    // Shape i calls shape i + 1 and no number repeats, so the cycle check cannot be what stops it.
    // From S1 there are 39 nested calls, above the bound of 32; from S20 there are 20.
    for (int i = 1; i <= 40; ++i)
        chain.push_back({i, "S" + std::to_string(i), i < 40 ? bytes({7, i + 1, 0}) : bytes({1, 0})});
    ASSERT_TRUE(q.openMemory(shx(chain)));
    EXPECT_FALSE(q.getShapeData("S1", &data, &length));
    EXPECT_TRUE(q.getShapeData("S20", &data, &length));
    std::free(data);
    // Expansion beyond the work buffer fails.
    std::string big(200, char(0x14));
    std::vector<Shape> wide = {{1, "BIG", big + '\0'},
                               {2, "MANY", bytes({7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 0})}};
    // Six calls of 200 bytes make 1200, over the 1024-byte work buffer, at a nesting depth of just
    // one.
    ASSERT_TRUE(q.openMemory(shx(wide)));
    EXPECT_FALSE(q.getShapeData("MANY", &data, &length));
}

TEST(Linetypes, ShapeElementsThroughTheSupportPaths) {
    vxtest::TempRuntimeRoot root;
    ASSERT_TRUE(plat::fs::createDirectories("C:\\Cad\\Support"));
    ASSERT_TRUE(plat::fs::writeFileAtomic(
        "C:\\Cad\\Support\\ltshapes.shx",
        shx({{130, "TRACK1", bytes({2, 0x14, 0})}, {131, "ZIG", bytes({1, 0x14, 0x1C, 0})}})));
    ASSERT_TRUE(plat::fs::writeFileAtomic("C:\\Cad\\Support\\mine.lin",
                                          "*ZIGZAG,Zig zag /\\/\\/\\/\\\n"
                                          "A,.0001,-.2,[ZIG,ltshapes.shx,x=-.2,s=.2,A=90],-.4\n"
                                          "*NOSHAPE,missing\nA,1,[HUH,ltshapes.shx],-1\n"
                                          "*TEXTONLY,t\nA,[\"X\",STANDARD]\n"));
    // The support paths are global, so they are saved here and put back at the end for the tests
    // that follow.
    pathStore saved = supportPaths;
    supportPaths.clear();
    supportPaths.addPaths("ACAD_SUPPORT", "C:\\Cad\\Support");

    linFile* f = OpenLinFile("mine.lin");
    ASSERT_NE(f, nullptr);
    resbuf_16* list = f->buildLtypeGroups("ZIGZAG", {}, {"2F"}, supportPaths, nullptr);
    // 74=5 combines 4 for a shape with 1 for an absolute rotation, set by A=. 75 is the shape
    // number found in the shape file, 50 is the 90 degrees in radians, and 45 is 0 because no y
    // was given. The total is 0.0001 + 0.2 + 0.4 = 0.6001.
    EXPECT_EQ(show(groups(list)), "72=65 73=3 40=0.6001 49=0.0001 74=0 49=-0.2 74=5 75=131 340=2F 46=0.2 "
                                  "50=1.570796 44=-0.2 45=0 49=-0.4 74=0 ");
    freeResbufList(list);
    // A shape that is not in its file adds no group.
    list = f->buildLtypeGroups("NOSHAPE", {}, {"30"}, supportPaths, nullptr);
    EXPECT_EQ(show(groups(list)), "72=65 73=2 40=2 49=1 74=0 49=-1 74=0 ");
    freeResbufList(list);

    // A nonzero start shows that the count is really written, also on the failing calls below.
    uint32_t count = 9;
    linetypeShapeEntry* shapes = GetLinFileShapes("zigzag", f, &count, nullptr);
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(count, 4u); // three dashes and the shape
    EXPECT_DOUBLE_EQ(shapes[0].dash, 0.0001);
    EXPECT_EQ(shapes[1].shape, nullptr);
    ASSERT_NE(shapes[2].shape, nullptr);
    // Three definition bytes and the terminating zero. Rotation stays in degrees here, unlike in
    // the group list.
    EXPECT_EQ(shapes[2].shape->count, 4);
    EXPECT_EQ(shapes[2].shape->absolute, 1);
    EXPECT_DOUBLE_EQ(shapes[2].shape->rotation, 90);
    EXPECT_DOUBLE_EQ(shapes[2].shape->scale, 0.2);
    // One unreadable shape fails the whole array, whereas buildLtypeGroups just leaves that shape
    // out.
    EXPECT_EQ(GetLinFileShapes("NOSHAPE", f, &count, nullptr), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(GetLinFileShapes("TEXTONLY", f, &count, nullptr), nullptr);
    EXPECT_EQ(GetLinFileShapes(nullptr, f, &count, nullptr), nullptr);
    // The arrays go with the file.
    CloseLinFile(f);
    EXPECT_EQ(OpenLinFile("none.lin"), nullptr);
    supportPaths = saved;
}
