// The water-supply sheet follows its window: after the user drags it to
// 1000 x 700 or to the screen's size, or a stored DLGSIZE restores a size,
// every control of the sheet and of the route page sits where its anchors put
// it; pictures of the three sizes.
#include "modules/drenix/preview/preview_testing.h"
#include "modules/drenix/water/calc_sheet.h"
#include "modules/drenix/water/calc_sheet_testing.h"
#include "modules/drenix/water/conduit_audit.h"
#include "modules/drenix/water/conduit_calc.h"
#include "modules/drenix/water/water_testing.h"
#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/ini/profile.h"
#include "platform/text/cp1250.h"
#include "platform/window/metrics.h"
#include "tests/support/picture_text.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace drenix {
namespace {
namespace sheetResizeTest {

using namespace water_testing;
using namespace plat;

// The anchor flags the controls were added with: 1 top fixed, 2 left fixed, 4 bottom follows,
// 8 right follows.
const std::map<int, int> sheetAnchors{{1145, 15}, {IDOK, 12}, {IDCANCEL, 12}, {1001, 12}};
const std::map<int, int> routeAnchors{{1152, 3}, {1148, 3}, {1153, 3}, {1149, 7}, {1147, 15}, {1155, 9},
                                      {1151, 9}, {1156, 9}, {1157, 9}, {1179, 9}, {1158, 9},  {1159, 9},
                                      {1160, 9}, {1161, 9}, {1162, 9}, {1163, 9}, {1164, 9},  {1165, 9},
                                      {1166, 9}, {1170, 9}, {1176, 9}, {1167, 13}};

// Where a control anchored with `flags` goes when its parent's client area grows by (dx, dy).
RECT anchored(RECT r, int flags, int dx, int dy) {
    if (!(flags & 1))
        r.top += dy;
    if (flags & 4)
        r.bottom += dy;
    if (!(flags & 2))
        r.left += dx;
    if (flags & 8)
        r.right += dx;
    return r;
}

// A rectangle's edges, to compare and print.
std::string edges(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// What a run of the sheet left when it closed: its client size, the route page's place in it and
// the controls' rectangles in their parents' client coordinates.
struct Layout {
    SIZE client{};
    RECT page{};
    std::map<int, RECT> sheet, route;
};

// The sheet, noting its layout as it closes (before its children go), with its preview's paint
// complete in every picture.
struct MeasuredSheet : CompletePreviewSheet {
    MeasuredSheet(ConduitCalc* calc, Layout& out) : CompletePreviewSheet(calc), out(out) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DESTROY) {
            RECT c = getClientRect(m_hWnd);
            out.client = SIZE{c.right, c.bottom};
            HWND page = routePage()->m_hWnd;
            getWindowRect(page, out.page);
            for (const auto& [id, flags] : sheetAnchors)
                getWindowRect(getDlgItem(m_hWnd, id), out.sheet[id]);
            for (const auto& [id, flags] : routeAnchors)
                getWindowRect(getDlgItem(page, id), out.route[id]);
        }
        return CompletePreviewSheet::WindowProc(message, wParam, lParam);
    }
    Layout& out;
};

struct CalcSheetResize : WaterNet {
    ConduitCalc calc;
    const std::filesystem::path pictures = vxtest::buildDir() / "pictures";
    const std::string settings = fake_host::profile + "\\DAT\\TzbPlumbingCalc.DAT";

    void SetUp() override {
        std::filesystem::create_directories(fake_host::Installed::dataFolder());
        setenv("VORNEX_PICTURE_DIR", pictures.c_str(), 1);
        house(d);
        fake_host::input.assign(d.lists.begin(), d.lists.end());
        ASSERT_TRUE(calc.load() && calc.readNetwork() && calc.buildBranches());
    }
    void TearDown() override {
        unsetenv("VORNEX_DIALOG_SCRIPT");
        unsetenv("VORNEX_PICTURE_DIR");
    }
    // Runs the sheet with the steps; its layout at the end.
    Layout run(const std::string& steps) {
        auto p = root.path() / "sheet.txt";
        std::ofstream(p) << text::cp1250ToUtf8("dialog 110\n" + steps + "ok\n");
        setenv("VORNEX_DIALOG_SCRIPT", p.c_str(), 1);
        Layout layout;
        MeasuredSheet sheet(&calc, layout);
        EXPECT_EQ(sheet.DoModal(), IDOK);
        return layout;
    }
    // The sheet starts at its template's size again.
    void forgetSize() { ini::writeString(settings, "PipeCalcSheet", "DLGSIZE", nullptr); }
    // A fresh picture of the sheet at the end of its steps.
    std::filesystem::path picture(const char* name) {
        std::filesystem::remove(pictures / name);
        return pictures / name;
    }
};

// Every control where its anchors put it for the growth of the sheet's client area since `first`.
void expectAnchored(const Layout& first, const Layout& now) {
    const int dx = now.client.cx - first.client.cx, dy = now.client.cy - first.client.cy;
    ASSERT_GT(dx, 0);
    ASSERT_GT(dy, 0);
    for (const auto& [id, flags] : sheetAnchors) {
        SCOPED_TRACE("sheet control " + std::to_string(id));
        EXPECT_EQ(edges(now.sheet.at(id)), edges(anchored(first.sheet.at(id), flags, dx, dy)));
    }
    // The page was added with 15: it grows with the sheet, and its children follow it.
    EXPECT_EQ(edges(now.page), edges(anchored(first.page, 15, dx, dy)));
    for (const auto& [id, flags] : routeAnchors) {
        SCOPED_TRACE("route page control " + std::to_string(id));
        EXPECT_EQ(edges(now.route.at(id)), edges(anchored(first.route.at(id), flags, dx, dy)));
    }
}

namespace pictures = vxtest::pictures;

// The texts the template gives the controls, each to show inside the control's rectangle.
const std::map<int, const char*> sheetTexts{{IDOK, "OK"}, {IDCANCEL, "Storno"}, {1001, "Nápověda"}};
const std::map<int, const char*> routeTexts{{1152, "Podlaží:"},
                                            {1153, "Úseky:"},
                                            {1155, "Sčítání průtoků:"},
                                            {1157, "Materiál:"},
                                            {1179, "Rozsah rychlosti [m/s]:"},
                                            {1164, "Rychlost [m/s]:"},
                                            {1170, "Přepočítat"},
                                            {1176, "Koncové prvky:"}};

// The house's sections as the section list shows them: name, floor and length, the length summed from
// the pieces of the house's pipes (a circulation that only climbs a riser has none on its floor).
struct SectionRow {
    const char* name;
    const char* floor;
    int length;
};
// S1 is the supply alone (its pipes leave it two ways), S2 its feed to the
// heater, S3 the main to the ground floor's riser and on to its tap.
const SectionRow houseSections[] = {{"S1", "1.NP", 0},           {"S2", "1.NP", 1000},
                                    {"S3", "1.NP", 1000 + 2000}, {"S4", "2.NP", 3000 - 1000},
                                    {"S5", "3.NP", 3000 - 1000}, {"T1", "1.NP", 800 + 1300},
                                    {"T2", "1.NP", 3000 - 1300}, {"T3", "2.NP", 3000 - 1300},
                                    {"T4", "3.NP", 1200 + 500},  {"C1", "1.NP", 2100 + 1350 + 500},
                                    {"C2", "2.NP", 0},           {"C3", "3.NP", 600 + 300}};

// A rectangle of the sheet's client area on the sheet's picture.
RECT onSheet(RECT r) {
    const int frame = getSystemMetrics(SM_CXFRAME), top = frame + getSystemMetrics(SM_CYCAPTION);
    return RECT{frame + r.left, top + r.top, frame + r.right, top + r.bottom};
}
// A rectangle of the route page on the sheet's picture.
RECT routeOnPicture(const Layout& layout, RECT r) {
    return onSheet(RECT{layout.page.left + r.left, layout.page.top + r.top, layout.page.left + r.right,
                        layout.page.top + r.bottom});
}

// The inside of the preview's pane on the picture (its frame left out).
RECT previewInside(const Layout& layout) {
    const RECT pane = routeOnPicture(layout, layout.route.at(1147));
    return RECT{pane.left + 3, pane.top + 3, pane.right - 3, pane.bottom - 3};
}

// The box of what is drawn inside `inside` on its ground (the colour of its top left pixel); left >= right
// when nothing is.
RECT inkBox(const CBitmap& picture, const RECT& inside) {
    const COLORREF ground = picture.GetPixel(inside.left, inside.top);
    RECT ink{inside.right, inside.bottom, inside.left, inside.top};
    for (int y = inside.top; y < inside.bottom; ++y)
        for (int x = inside.left; x < inside.right; ++x)
            if (picture.GetPixel(x, y) != ground)
                ink = RECT{std::min<int>(ink.left, x), std::min<int>(ink.top, y),
                           std::max<int>(ink.right, x + 1), std::max<int>(ink.bottom, y + 1)};
    return ink;
}

// What the picture shows of the sheet: each control's text inside its rectangle, each section on its
// own row of the list with its floor and length under their headers, and the scheme in the preview:
// whole, on the pane's even ground and drawn to fill the pane's height.
void expectContent(const CBitmap& picture, const Layout& layout) {
    auto onPage = [&](RECT r) { return routeOnPicture(layout, r); };
    for (const auto& [id, text] : sheetTexts)
        EXPECT_EQ(pictures::missingTexts(picture, {text}, onSheet(layout.sheet.at(id))),
                  std::vector<std::string>{})
            << id;
    for (const auto& [id, text] : routeTexts)
        EXPECT_EQ(pictures::missingTexts(picture, {text}, onPage(layout.route.at(id))),
                  std::vector<std::string>{})
            << id;

    const RECT list = onPage(layout.route.at(1149));
    const RECT header{list.left, list.top, list.right, list.top + 20};
    const POINT floorColumn = pictures::firstPlace(picture, "Podlaží", header),
                lengthColumn = pictures::firstPlace(picture, "Délka [mm]", header);
    ASSERT_GT(floorColumn.x, list.left) << "the section list's header";
    ASSERT_GT(lengthColumn.x, floorColumn.x);
    int previous = header.bottom - 20;
    for (const SectionRow& row : houseSections) {
        SCOPED_TRACE(row.name);
        const int y = pictures::firstPlace(picture, row.name,
                                           RECT{list.left, header.bottom, floorColumn.x - 3, list.bottom})
                          .y;
        EXPECT_GT(y, previous) << "the rows in the list's order";
        previous = y;
        for (const auto& [text, column] : {std::pair{std::string(row.floor), floorColumn},
                                           std::pair{std::to_string(row.length), lengthColumn}}) {
            const auto seen =
                pictures::findText(picture, text, RECT{column.x - 6, y - 3, column.x + 80, y + 16});
            ASSERT_EQ(seen.size(), 1u) << text;
            EXPECT_EQ(seen[0].at.y, y) << text;
        }
    }

    const RECT inside = previewInside(layout);
    const COLORREF ground = picture.GetPixel(inside.left, inside.top);
    EXPECT_GT(pictures::shareOf(picture, inside, ground), 0.9) << "the preview's ground";
    const RECT ink = inkBox(picture, inside);
    ASSERT_LT(ink.left, ink.right) << "no scheme in the preview";
    // The house stands taller than it is wide: its height fits the pane with a margin, not cut.
    EXPECT_GT(ink.top, inside.top);
    EXPECT_LT(ink.bottom, inside.bottom);
    EXPECT_GT(ink.bottom - ink.top, (inside.bottom - inside.top) * 8 / 10);
    EXPECT_NEAR((ink.left + ink.right) / 2, (inside.left + inside.right) / 2,
                (inside.right - inside.left) / 10)
        << "the scheme in the middle of the pane";
}

// The picture of the sheet: as large as the window, and the section list's white reaching down to
// where its anchors put its bottom, on the page's face below it.
void expectPicture(const std::filesystem::path& file, const Layout& layout, SIZE window) {
    CBitmap picture;
    ASSERT_TRUE(picture.LoadPngFile(file)) << file;
    EXPECT_EQ(picture.GetSize().cx, window.cx);
    EXPECT_EQ(picture.GetSize().cy, window.cy);
    const int frame = getSystemMetrics(SM_CXFRAME), top = frame + getSystemMetrics(SM_CYCAPTION);
    const RECT list = layout.route.at(1149);
    const int x = frame + layout.page.left + (list.left + list.right) / 2;
    const int bottom = top + layout.page.top + list.bottom;
    EXPECT_EQ(picture.GetPixel(x, bottom - 4), GetSysColor(COLOR_WINDOW)) << "the section list's rows";
    EXPECT_EQ(picture.GetPixel(x, bottom + 2), GetSysColor(COLOR_BTNFACE)) << "the page below the list";
    // The preview's right edge: its frame ends where the page's right-hand column begins.
    const RECT preview = layout.route.at(1147);
    const int px = frame + layout.page.left + preview.right;
    EXPECT_EQ(picture.GetPixel(px + 2, top + layout.page.top + (preview.top + preview.bottom) / 2),
              GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(picture.GetPixel(px - 4, top + layout.page.top + (preview.top + preview.bottom) / 2),
              GetSysColor(COLOR_BTNFACE))
        << "the preview reaches its right edge";
    expectContent(picture, layout);
}

TEST_F(CalcSheetResize, ControlsFollowTheirAnchors) {
    const auto firstFile = picture("drenix_calc_size_first.png");
    const Layout first = run("picture \"drenix_calc_size_first.png\"\n");
    RECT window;
    ASSERT_FALSE(first.route.empty());
    {
        CBitmap p;
        ASSERT_TRUE(p.LoadPngFile(firstFile));
        window = RECT{0, 0, p.GetSize().cx, p.GetSize().cy};
    }
    expectPicture(firstFile, first, SIZE{window.right, window.bottom});

    const int screenX = getSystemMetrics(SM_CXSCREEN), screenY = getSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char* name;
        int cx, cy;
    };
    for (const Case& c : {Case{"drenix_calc_size_screen.png", screenX, screenY},
                          Case{"drenix_calc_size_1000x700.png", 1000, 700}}) {
        SCOPED_TRACE(c.name);
        forgetSize();
        const auto file = picture(c.name);
        const Layout now = run("resize " + std::to_string(c.cx) + " " + std::to_string(c.cy) +
                               "\npicture \"" + c.name + "\"\n");
        // The frame around the client area keeps its size.
        EXPECT_EQ(now.client.cx - first.client.cx, c.cx - window.right);
        EXPECT_EQ(now.client.cy - first.client.cy, c.cy - window.bottom);
        expectAnchored(first, now);
        expectPicture(file, now, SIZE{c.cx, c.cy});
    }

    // The size the last run left is restored on the next, and the controls follow it as well.
    const Layout restored = run("");
    EXPECT_EQ(restored.client.cx - first.client.cx, 1000 - window.right);
    expectAnchored(first, restored);
}

// The sizes and the audit's entries show whole at the template's size
// (778 x 552) and on a sheet enlarged to the screen: the section list's
// columns take their content's width, the lists of the page's sides widened
// into the preview as far as their texts need (the preview keeping half its
// width); the audit's entries, which end in the material and diameter, in a
// tree as wide as they are.
TEST_F(CalcSheetResize, SizesAndAuditEntriesShowWhole) {
    const std::string big = "110x15.1";
    struct Case {
        const char* name;
        const char* steps;
        SIZE window;
    };
    const int screenX = getSystemMetrics(SM_CXSCREEN), screenY = getSystemMetrics(SM_CYSCREEN);
    for (const Case& c :
         {Case{"drenix_calc_sizes_template.png", "", SIZE{778, 552}},
          Case{"drenix_calc_sizes_screen.png", "resize 1920 1080\n", SIZE{screenX, screenY}}}) {
        SCOPED_TRACE(c.name);
        forgetSize();
        // One size that carries every pipe: each section's row shows it.
        for (PipeMaterial& m : calc.materials)
            m.dimensions = {big};
        const auto file = picture(c.name);
        const Layout layout = run(std::string(c.steps) + "picture \"" + c.name + "\"\n");
        const CBitmap shown = pictures::load(file);
        ASSERT_EQ(shown.GetSize().cx, c.window.cx);
        ASSERT_EQ(shown.GetSize().cy, c.window.cy);
        const RECT list = routeOnPicture(layout, layout.route.at(1149));
        EXPECT_EQ(pictures::findText(shown, big, list).size(), std::size(houseSections));
        EXPECT_EQ(pictures::missingTexts(shown, {"Dimenze", "Délka [mm]"}, list), std::vector<std::string>{});
        // The lists beside the preview, not over it; the preview still the page's largest part.
        const RECT preview = layout.route.at(1147);
        EXPECT_LE(layout.route.at(1149).right, preview.left);
        EXPECT_LE(layout.route.at(1148).right, preview.left);
        EXPECT_LE(preview.right, layout.route.at(1167).left);
    }

    // Sizes too small for the house: the audit lists the pipes no size carries, with material and
    // diameter; each entry reads whole in its rows (a row of its own, or the rows below it that go on
    // with it), and the first entry's rows show whole in the picture.
    for (const Case& c :
         {Case{"drenix_calc_audit_template.png", "", SIZE{778, 552}},
          Case{"drenix_calc_audit_screen.png", "resize 1920 1080\n", SIZE{screenX, screenY}}}) {
        SCOPED_TRACE(c.name);
        forgetSize();
        for (PipeMaterial& m : calc.materials)
            m.dimensions = {"12x1"};
        const auto file = picture(c.name);
        auto p = root.path() / "sheet.txt";
        std::ofstream(p) << text::cp1250ToUtf8("dialog 110\n" + std::string(c.steps) +
                                               "choose 1145 1\nread 1150\npicture \"" + c.name + "\"\nok\n");
        setenv("VORNEX_DIALOG_SCRIPT", p.c_str(), 1);
        auto answers = root.path() / "answers.txt";
        std::ofstream(answers) << "YES\n";
        setenv("VORNEX_MSGBOX_SCRIPT", answers.c_str(), 1);
        {
            Layout layout;
            MeasuredSheet sheet(&calc, layout);
            EXPECT_EQ(sheet.DoModal(), IDOK);
        }
        unsetenv("VORNEX_MSGBOX_SCRIPT");
        std::vector<std::string> entries;
        for (const ConduitAuditNode* problem : calc.scheme.audit.nodeProblems())
            entries.push_back(problem->message());
        ASSERT_FALSE(entries.empty());
        EXPECT_NE(entries.front().find(calc.materials[materialIndexOf(calc, calc.scheme.materialText)].name +
                                       ", d = "),
                  std::string::npos)
            << entries.front();
        // The tree's rows: an entry at depth 1, the rows that go on with it at depth 2.
        std::string read;
        for (const auto& r : readDialogRecords())
            if (r.event == "read")
                read = text::utf8ToCp1250(r.detail);
        std::vector<std::vector<std::string>> shownEntries;
        size_t at = 0;
        while (at < read.size()) {
            size_t end = read.find('\n', at);
            if (end == std::string::npos)
                end = read.size();
            const std::string line = read.substr(at, end - at);
            at = end + 1;
            if (line.rfind("\t\t", 0) == 0 && !shownEntries.empty())
                shownEntries.back().push_back(line.substr(2));
            else if (line.rfind("\t", 0) == 0)
                shownEntries.push_back({line.substr(1)});
        }
        std::vector<std::string> joined;
        for (const auto& rows : shownEntries) {
            std::string whole;
            for (const std::string& row : rows)
                whole += (whole.empty() ? "" : " ") + row;
            joined.push_back(whole);
        }
        std::sort(joined.begin(), joined.end());
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(joined, entries);
        const CBitmap shown = pictures::load(file);
        ASSERT_EQ(shown.GetSize().cx, c.window.cx);
        ASSERT_FALSE(shownEntries.empty());
        EXPECT_EQ(pictures::missingTexts(shown, shownEntries.front()), std::vector<std::string>{});
    }
}

// The sheet as a busy machine paints it: the preview's paint is complete in
// the pictures `complete` names (counted from 1 in the order taken); in the
// others its slice ends before it draws anything, the clock reading past the
// budget from the sheet's paint on.
struct BusySheet : MeasuredSheet {
    BusySheet(ConduitCalc* calc, Layout& out, std::set<int> complete)
        : MeasuredSheet(calc, out), complete(std::move(complete)) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) {
            busy.reset();
            if (!complete.count(++paints)) {
                busy.emplace(200000);
                return CPCalcSheet::WindowProc(message, wParam, lParam);
            }
        }
        return MeasuredSheet::WindowProc(message, wParam, lParam);
    }
    std::set<int> complete;
    int paints = 0;
    std::optional<preview_test::SteppingClock> busy;
};

// The sheet enlarged on a busy machine: the picture taken right after the
// resize shows the scheme at once, the last drawing scaled to where the
// finished one then lies, not an empty pane.
TEST_F(CalcSheetResize, EnlargedPreviewShowsTheLastDrawingAtOnce) {
    forgetSize();
    const auto atOnce = picture("drenix_calc_enlarged_at_once.png"),
               finished = picture("drenix_calc_enlarged_finished.png");
    auto p = root.path() / "sheet.txt";
    std::ofstream(p) << text::cp1250ToUtf8("dialog 110\npicture \"drenix_calc_enlarged_before.png\"\n"
                                           "resize 1000 700\npicture \"drenix_calc_enlarged_at_once.png\"\n"
                                           "picture \"drenix_calc_enlarged_finished.png\"\nok\n");
    setenv("VORNEX_DIALOG_SCRIPT", p.c_str(), 1);
    Layout layout;
    {
        BusySheet sheet(&calc, layout, {1, 3});
        EXPECT_EQ(sheet.DoModal(), IDOK);
    }
    CBitmap shown, done;
    ASSERT_TRUE(shown.LoadPngFile(atOnce) && done.LoadPngFile(finished));
    const RECT inside = previewInside(layout);
    const RECT scaled = inkBox(shown, inside), whole = inkBox(done, inside);
    ASSERT_LT(whole.left, whole.right) << "the finished picture";
    ASSERT_LT(scaled.left, scaled.right) << "no scheme in the preview right after the resize";
    EXPECT_EQ(shown.GetPixel(inside.left, inside.top), done.GetPixel(inside.left, inside.top))
        << "the ground";
    // Where the finished drawing lies, within a few pixels of the scaling's smoothing and the texts'
    // rounding to whole pixel sizes.
    for (const auto& [edge, a, b] :
         {std::tuple{"left", scaled.left, whole.left}, std::tuple{"top", scaled.top, whole.top},
          std::tuple{"right", scaled.right, whole.right}, std::tuple{"bottom", scaled.bottom, whole.bottom}})
        EXPECT_NEAR(a, b, 6) << edge;
}

// The route page of a building of twelve floors: its floor and section lists
// need their vertical bars, and their columns, fitted to the lists, need no
// horizontal one.
struct CalcSheetTower : CalcSheetResize {
    void SetUp() override {
        std::filesystem::create_directories(fake_host::Installed::dataFolder());
        setenv("VORNEX_PICTURE_DIR", pictures.c_str(), 1);
        tower(d, 12);
        fake_host::input.assign(d.lists.begin(), d.lists.end());
        ASSERT_TRUE(calc.load() && calc.readNetwork() && calc.buildBranches());
    }
};

TEST_F(CalcSheetTower, ListsShowNoHorizontalBarTheyDoNotNeed) {
    forgetSize();
    const auto file = picture("drenix_calc_tower.png");
    const Layout layout = run("picture \"drenix_calc_tower.png\"\n");
    CBitmap shown;
    ASSERT_TRUE(shown.LoadPngFile(file));
    const int thickV = getSystemMetrics(SM_CXVSCROLL), thickH = getSystemMetrics(SM_CYHSCROLL);
    // The share of a strip's pixels in a scroll bar's colours (its track and its buttons' face).
    auto barShare = [&](const RECT& strip) {
        return pictures::shareOf(shown, strip, RGB(233, 231, 227)) +
               pictures::shareOf(shown, strip, GetSysColor(COLOR_BTNFACE));
    };
    for (int id : {1148, 1149}) {
        SCOPED_TRACE(id);
        const RECT list = routeOnPicture(layout, layout.route.at(id));
        // Inside the list's one-pixel border.
        const RECT bottom{list.left + 1, list.bottom - 1 - thickH, list.right - 1 - thickV, list.bottom - 1};
        const RECT right{list.right - 1 - thickV, list.top + 1, list.right - 1, list.bottom - 1 - thickH};
        EXPECT_GT(barShare(right), 0.5) << "the vertical bar";
        EXPECT_LT(barShare(bottom), 0.1) << "a horizontal bar";
    }
}

} // namespace sheetResizeTest
} // namespace
} // namespace drenix
