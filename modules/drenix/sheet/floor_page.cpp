#include "modules/drenix/riser/floor_rule.h"
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/sheet/pcut_sheet.h"

#include "platform/gdi/gdi.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace drenix {

using namespace plat;

namespace {

constexpr UINT floorDialog = 103, floorPicture = 105;
constexpr int floorList = 1038, heightCombo = 1106, drawHeights = 1119, heightNotes = 1120,
              levelMessage = 1123;
// Why a typed value was not taken: the head (floor, kept value), then the
// reason (the floor rule's, or the text's that is no number).
constexpr int textLevelRefused = 600, textNoNumber = 601, textLevelByRule = 604, textSlabRefused = 605,
              textSoffitRefused = 606, textTopHeightRefused = 607;

// The one cell editor that exists at a time: its previous procedure and the pin.
WNDPROC editorPrevious;
bool editorProcSaved = false;
int editorPinned = 0;

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A cell's number: millimetres as typed, a sign and a decimal comma allowed.
double cellUnits(const std::string& text) {
    return millimetresToUnits(atofLocale(text.c_str()));
}

// The cell editor takes only the characters of a level or a thickness. (It
// is pinned to its cell once moved there; nothing here moves it again.)
LRESULT editorProc(HWND h, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_CHAR && !floorCellAccepts(static_cast<unsigned char>(w))) {
        messageBeep(0);
        return 0;
    }
    return editorPrevious ? editorPrevious(h, message, w, l) : defWindowProc(h, message, w, l);
}

} // namespace

bool floorCellAccepts(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == ',' || c == '.' || c < 0x20;
}

FloorPage::FloorPage(PCutDocument* doc) : PCutPage(floorDialog, doc) {
    picture.LoadBitmap(floorPicture);
    pictureControl = 1097;
}

FloorPage::~FloorPage() = default;

BOOL FloorPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    list.SubclassDlgItem(floorList, this);
    heightCombo.SubclassDlgItem(::drenix::heightCombo, this);
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    RECT c;
    list.GetClientRect(&c);
    int width = c.right - c.left;
    list.InsertColumn(0, moduleText(106).c_str(), 0, width / 5);
    for (int column = 1; column <= 3; ++column)
        list.InsertColumn(column, moduleText(106 + column).c_str(), 0, (width / 7) * 2);
    LoadFloors();
    CheckDlgButton(drawHeights, settings().drawHeightDimensions ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

std::string FloorPage::rowName(const PCutFloor& f) const {
    // A floor whose place neither its name nor a typed level fixes says its
    // order is a guess; one whose typed level stands against the names' order says that.
    return storeyNames(f) + (f.placedByName ? " (pořadí odhadnuto)" : "") +
           (f.levelAgainstNames ? " (úroveň proti názvu)" : "");
}

std::string FloorPage::storeyNames(const PCutFloor& f) const {
    // Every name the plan gives the storey: wings of one storey share its record.
    std::vector<std::string> names{f.name};
    for (const auto& e : doc->elements) {
        const std::string* name = e->type == 1   ? &static_cast<const PCutStandMark&>(*e).floorName
                                  : e->type == 3 ? &static_cast<const PCutFixture&>(*e).floorName
                                                 : nullptr;
        if (name && !name->empty() && std::find(names.begin(), names.end(), *name) == names.end() &&
            doc->findFloor(name->c_str()) == &f)
            names.push_back(*name);
    }
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

void FloorPage::ShowNumber(int row, int column, double units) {
    const auto* f = reinterpret_cast<const PCutFloor*>(list.GetItemData(row));
    list.SetItemText(row, column, floor_rule::keptText(units, ',').c_str());
    // The text as the list keeps it: a far level's digits run past what a cell holds.
    if (f)
        shown[{f, column}] = {list.GetItemText(row, column), units};
}

double FloorPage::CellNumber(int row, int column) const {
    const auto* f = reinterpret_cast<const PCutFloor*>(list.GetItemData(row));
    const std::string text = list.GetItemText(row, column);
    if (const auto at = shown.find({f, column}); f && at != shown.end() && at->second.text == text)
        return at->second.units;
    return cellUnits(text);
}

void FloorPage::LoadFloors() {
    list.DeleteAllItems();
    shown.clear();
    // Bottom up by level: a level typed earlier in this run has moved its floor.
    std::vector<PCutFloor*> rows;
    for (PCutFloor& f : doc->floors)
        rows.push_back(&f);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PCutFloor* a, const PCutFloor* b) { return a->level < b->level; });
    for (PCutFloor* f : rows) {
        int row = list.InsertItem(list.GetItemCount(), rowName(*f).c_str());
        list.SetItemData(row, reinterpret_cast<std::uintptr_t>(f));
        ShowNumber(row, 1, f->level);
        ShowNumber(row, 2, f->ceiling);
        ShowNumber(row, 3, f->soffit);
    }
    FitNameColumn();
    if (rows.empty())
        return;
    const PCutFloor& top = *rows.back();
    heightCombo.ResetContent();
    // Only heights the top floor may take (the load named any other stored one).
    for (double h : settings().heights)
        if (floor_rule::storeyRefusal(top.name, h, top.ceiling, top.soffit).empty())
            heightCombo.AddString(floor_rule::keptText(h, ',').c_str());
    const std::string topHeight = floor_rule::keptText(top.height, ',');
    int i = heightCombo.FindStringExact(-1, topHeight.c_str());
    if (i < 0)
        i = heightCombo.AddString(topHeight.c_str());
    heightCombo.SetCurSel(i);
}

void FloorPage::SortRowsByLevel() {
    struct Row {
        PCutFloor* floor;
        std::string cells[3];
        double level;
    };
    std::vector<Row> rows;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        Row r{reinterpret_cast<PCutFloor*>(list.GetItemData(row)), {}, 0};
        for (int column = 1; column <= 3; ++column)
            r.cells[column - 1] = list.GetItemText(row, column);
        r.level = CellNumber(row, 1);
        rows.push_back(std::move(r));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.level < b.level; });
    list.DeleteAllItems();
    for (const Row& r : rows) {
        int row = list.InsertItem(list.GetItemCount(), r.floor ? rowName(*r.floor).c_str() : "");
        list.SetItemData(row, reinterpret_cast<std::uintptr_t>(r.floor));
        for (int column = 1; column <= 3; ++column)
            list.SetItemText(row, column, r.cells[column - 1].c_str());
    }
    FitNameColumn();
}

void FloorPage::MarkLevelsAgainstNames() {
    std::vector<PCutFloor> rows;
    std::vector<PCutFloor*> records;
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (auto* f = reinterpret_cast<PCutFloor*>(list.GetItemData(row))) {
            rows.push_back(*f);
            rows.back().level = CellNumber(row, 1);
            records.push_back(f);
        }
    markLevelsAgainstNames(rows);
    for (size_t i = 0; i < rows.size(); ++i)
        records[i]->levelAgainstNames = rows[i].levelAgainstNames;
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (const auto* f = reinterpret_cast<const PCutFloor*>(list.GetItemData(row)))
            list.SetItemText(row, 0, rowName(*f).c_str());
    FitNameColumn();
}

void FloorPage::FitNameColumn() {
    // A fifth of the list, wider where a storey's names need it (the list
    // draws a cell's text 4 pixels in and stops 2 short of its edge). A
    // note after the names may be cut: the list ends a cut text with "...",
    // for which the names leave room, so that they are never cut.
    RECT c;
    list.GetClientRect(&c);
    int width = (c.right - c.left) / 5;
    CDC dc;
    if (const CFont* font = list.GetFont())
        dc.SelectObject(*font);
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (const auto* f = reinterpret_cast<const PCutFloor*>(list.GetItemData(row))) {
            const bool noted = rowName(*f) != storeyNames(*f);
            width = std::max<int>(
                width, static_cast<int>(dc.GetTextExtent(storeyNames(*f) + (noted ? " ..." : "")).cx) + 8);
        }
    list.SetColumnWidth(0, width);
}

bool FloorPage::StoreFloors() {
    // The top height first: a height the rule refuses keeps the page, and
    // nothing of it is stored.
    std::vector<PCutFloor*> rows;
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (auto* f = reinterpret_cast<PCutFloor*>(list.GetItemData(row)))
            rows.push_back(f);
    CString typed;
    heightCombo.GetWindowText(typed);
    const std::string height = trimmed(typed);
    double topHeight = 0;
    if (!rows.empty() && !height.empty()) {
        // The rows stand bottom up by level.
        const int topRow = list.GetItemCount() - 1;
        const auto* top = reinterpret_cast<const PCutFloor*>(list.GetItemData(topRow));
        const std::optional<double> mm = plat::text::parseNumber(height);
        std::string why;
        if (!mm || !std::isfinite(millimetresToUnits(*mm)))
            why = withArgument(moduleText(textNoNumber), "%s", height);
        else if (top)
            why = floor_rule::storeyRefusal(top->name, topHeight = millimetresToUnits(*mm),
                                            CellNumber(topRow, 2), CellNumber(topRow, 3));
        if (!why.empty()) {
            SetDlgItemText(levelMessage, (withArguments(moduleText(textTopHeightRefused), "%s",
                                                        {top ? top->name : "",
                                                         floor_rule::keptText(top ? top->height : 0, ',')}) +
                                          " " + why)
                                             .c_str());
            return false;
        }
    }
    // Bottom up by level (as the rows stand), each floor's height reaches
    // the next floor's level. Two floors typed at one level keep their heights: a
    // height is never negative, nor nothing.
    for (int row = 0; row < list.GetItemCount(); ++row) {
        auto* f = reinterpret_cast<PCutFloor*>(list.GetItemData(row));
        if (!f)
            continue;
        f->level = CellNumber(row, 1);
        f->ceiling = CellNumber(row, 2);
        f->soffit = CellNumber(row, 3);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PCutFloor* a, const PCutFloor* b) { return a->level < b->level; });
    for (size_t i = 1; i < rows.size(); ++i)
        if (const double h = rows[i]->level - rows[i - 1]->level; h > 0)
            rows[i - 1]->height = h;
    if (rows.empty() || height.empty())
        return true;
    PCutFloor& top = *rows.back();
    top.height = topHeight;
    auto& heights = settings().heights;
    heights.clear();
    for (int i = 0; i < heightCombo.GetCount(); ++i) {
        CString entry;
        heightCombo.GetLBText(i, entry);
        if (const std::optional<double> mm = plat::text::parseNumber(entry.c_str());
            mm &&
            floor_rule::storeyRefusal(top.name, millimetresToUnits(*mm), top.ceiling, top.soffit).empty())
            heights.push_back(millimetresToUnits(*mm));
    }
    return true;
}

double FloorPage::RuleLevel(const PCutFloor& floor, bool& placedByName) const {
    // The rows as they stand, the floor given back to the rule, placed as the
    // next run will place them: every row's level is saved, so the lowest
    // ruled floor's own level is the base.
    std::vector<PCutFloor> rows;
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (auto* f = reinterpret_cast<const PCutFloor*>(list.GetItemData(row))) {
            rows.push_back(*f);
            rows.back().level = CellNumber(row, 1);
            rows.back().levelTyped = f != &floor && f->levelTyped;
        }
    doc->placeFloors(rows, [](const PCutFloor&) { return true; });
    for (const PCutFloor& f : rows)
        if (f.name == floor.name) {
            placedByName = f.placedByName;
            return f.level;
        }
    placedByName = floor.placedByName;
    return floor.level;
}

std::string FloorPage::LevelRefusal(int editedRow, const PCutFloor& floor, double level) const {
    struct Row {
        const PCutFloor* floor;
        double level, slab, soffit;
    };
    std::vector<Row> before, after;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const auto* f = reinterpret_cast<const PCutFloor*>(list.GetItemData(row));
        const double cell = CellNumber(row, 1);
        const Row r{f, cell, CellNumber(row, 2), CellNumber(row, 3)};
        before.push_back(r);
        after.push_back(r);
        after.back().level = row == editedRow ? level : cell;
        if (row != editedRow && std::fabs(cell - level) < millimetresToUnits(floor_rule::leastStoreyMm))
            return floor_rule::levelsRefusal(floor.name, f ? f->name : "", cell - level);
    }
    auto byLevel = [](const Row& a, const Row& b) { return a.level < b.level; };
    std::stable_sort(before.begin(), before.end(), byLevel);
    std::stable_sort(after.begin(), after.end(), byLevel);
    // Only a storey the edit makes is judged: one stored too tall before
    // must not lock every other cell.
    for (size_t i = 1; i < after.size(); ++i) {
        const Row &low = after[i - 1], &up = after[i];
        const double height = up.level - low.level;
        bool stood = false;
        for (size_t j = 1; j < before.size() && !stood; ++j)
            stood = before[j - 1].floor == low.floor && before[j].floor == up.floor &&
                    before[j].level - before[j - 1].level == height;
        if (stood)
            continue;
        if (std::string why =
                floor_rule::storeyRefusal(low.floor ? low.floor->name : "", height, low.slab, low.soffit);
            !why.empty())
            return why;
    }
    return "";
}

bool FloorPage::TakeLevel(int row, PCutFloor& floor, const char* text) {
    const std::string old = list.GetItemText(row, 1);
    std::string typed = trimmed(text);
    // Unchanged (or only refused keys pressed): nothing was typed. Nor is
    // the same number written another way ("-0" for 0, "3600,0").
    const std::optional<double> mm = plat::text::parseNumber(typed);
    if (typed == old ||
        (mm && std::isfinite(millimetresToUnits(*mm)) && millimetresToUnits(*mm) == CellNumber(row, 1)))
        return false;
    const bool byRule = typed.empty();
    bool placedByName = false;
    double level = 0;
    std::string why;
    if (byRule) {
        // An emptied cell gives the floor back to the rule.
        level = RuleLevel(floor, placedByName);
        if (why = LevelRefusal(row, floor, level); !why.empty())
            why =
                withArgument(moduleText(textLevelByRule), "%s", floor_rule::keptText(level, ',')) + " " + why;
    } else if (!mm || !std::isfinite(millimetresToUnits(*mm))) {
        why = withArgument(moduleText(textNoNumber), "%s", typed);
    } else {
        level = millimetresToUnits(*mm);
        if (level == 0)
            level = 0, typed = "0"; // "-0" typed for another floor is the level 0
        why = LevelRefusal(row, floor, level);
    }
    if (!why.empty()) {
        SetDlgItemText(
            levelMessage,
            (withArguments(moduleText(textLevelRefused), "%s", {floor.name, old}) + " " + why).c_str());
        return false;
    }
    SetDlgItemText(levelMessage, "");
    if (byRule) {
        ShowNumber(row, 1, level);
    } else {
        list.SetItemText(row, 1, typed.c_str());
        shown.erase({&floor, 1});
    }
    // A typed level places its floor: now, among the rows, and in later runs.
    floor.levelTyped = !byRule;
    floor.placedByName = byRule && placedByName;
    return true;
}

bool FloorPage::TakeThickness(int row, int column, PCutFloor& floor, const char* text) {
    const std::string old = list.GetItemText(row, column);
    const std::string typed = trimmed(text);
    if (typed == old)
        return false;
    const std::optional<double> mm = plat::text::parseNumber(typed);
    std::string why;
    if (!mm || !std::isfinite(millimetresToUnits(*mm))) {
        why = withArgument(moduleText(textNoNumber), "%s", typed);
    } else if (why = floor_rule::thicknessRefusal(typed, millimetresToUnits(*mm)); why.empty()) {
        // Its storey: up to the next row's level (the rows stand bottom up),
        // at the top the height the combo holds, else the floor's own.
        double storey = floor.height;
        if (row + 1 < list.GetItemCount()) {
            storey = CellNumber(row + 1, 1) - CellNumber(row, 1);
        } else {
            CString top;
            heightCombo.GetWindowText(top);
            if (const std::optional<double> h = plat::text::parseNumber(trimmed(top));
                h && std::isfinite(millimetresToUnits(*h)))
                storey = millimetresToUnits(*h);
        }
        const double slab = column == 2 ? millimetresToUnits(*mm) : CellNumber(row, 2);
        const double soffit = column == 3 ? millimetresToUnits(*mm) : CellNumber(row, 3);
        // Only the slab's and soffit's part of the rule is this cell's to
        // judge: a storey that breaks it itself (two rows on one level, one
        // stored too tall) is the levels' matter.
        if (floor_rule::storeyRefusal(floor.name, storey, 0, 0).empty())
            why = floor_rule::storeyRefusal(floor.name, storey, slab, soffit);
    }
    if (!why.empty()) {
        SetDlgItemText(levelMessage,
                       (withArguments(moduleText(column == 2 ? textSlabRefused : textSoffitRefused), "%s",
                                      {floor.name, old}) +
                        " " + why)
                           .c_str());
        return false;
    }
    SetDlgItemText(levelMessage, "");
    list.SetItemText(row, column, typed.c_str());
    shown.erase({&floor, column});
    return true;
}

BOOL FloorPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id == drawHeights) {
        settings().drawHeightDimensions = IsDlgButtonChecked(drawHeights) == BST_CHECKED ? 1 : 0;
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == heightNotes) {
        if (ModuleHandle notes = LoadHostFolderLibrary("VX_9_MS.VRX")) {
            if (auto params = reinterpret_cast<void (*)()>(moduleSymbol(notes, "paramsHNote")))
                params();
            freeModule(notes);
        }
        return TRUE;
    }
    return PCutPage::OnCommand(wParam, lParam);
}

BOOL FloorPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr || hdr->hwndFrom != list.m_hWnd)
        return PCutPage::OnNotify(wParam, lParam, result);
    switch (hdr->code) {
    case NM_CLICK:
    case NM_DBLCLK: {
        LVHITTESTINFO info;
        info.pt = reinterpret_cast<NMLISTVIEW*>(lParam)->ptAction;
        if (list.SubItemHitTest(&info) >= 0) {
            editRow = info.iItem;
            editColumn = info.iSubItem;
        }
        *result = 1;
        return TRUE;
    }
    case LVN_BEGINLABELEDITA: {
        if (editRow < 0 || editColumn == 0) {
            *result = 1;
            return TRUE;
        }
        CEdit* editor = list.GetEditControl();
        editorPrevious = setWindowProc(editor->m_hWnd, editorProc);
        editorProcSaved = true;
        // No digits-only style: a basement level needs its sign, a decimal its comma.
        editor->SetWindowText(list.GetItemText(editRow, editColumn).c_str());
        editor->SetSel(0, -1);
        editorPinned = 0;
        *result = 0;
        return TRUE;
    }
    case NM_KILLFOCUS: {
        CEdit* editor = list.GetEditControl();
        if (editor && getFocus() == editor->m_hWnd && editColumn != 0 && editRow >= 0) {
            RECT cell;
            list.GetSubItemRect(editRow, editColumn, 0, cell);
            editor->SetWindowPos(nullptr, cell.left, cell.top, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            auto* f = reinterpret_cast<PCutFloor*>(list.GetItemData(editRow));
            if (f)
                list.SetItemText(editRow, 0, rowName(*f).c_str());
            editorPinned = 1;
        }
        *result = 0;
        return TRUE;
    }
    case LVN_ENDLABELEDITA: {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
        if (editColumn != 0 && editRow >= 0) {
            bool levelTyped = false;
            if (info->pszText) {
                auto* f = reinterpret_cast<PCutFloor*>(list.GetItemData(editRow));
                if (f && editColumn == 1)
                    levelTyped = TakeLevel(editRow, *f, info->pszText);
                else if (f)
                    TakeThickness(editRow, editColumn, *f, info->pszText);
            }
            if (CEdit* editor = list.GetEditControl(); editor && editorProcSaved)
                setWindowProc(editor->m_hWnd, editorPrevious);
            editorPrevious = nullptr;
            editorProcSaved = false;
            editorPinned = 0;
            editRow = -1;
            editColumn = 0;
            if (levelTyped) {
                SortRowsByLevel();
                MarkLevelsAgainstNames();
            }
        }
        *result = 0;
        return TRUE;
    }
    default:
        return PCutPage::OnNotify(wParam, lParam, result);
    }
}

} // namespace drenix
