#pragma once
// The riser section's property sheet "Řez kanalizací" (PCutSheet) and its
// four pages over the run's document and settings: the general page (dialog
// 102), the floor page (103), the computation page (107) and the
// description page (108). Pages load their controls when their window is
// made and store them when they are left and on OK; the description page
// writes its section of Drenix.DAT itself, and may refuse to be left. The
// computation page's button 1083 stores every shown page and ends the sheet
// with 1083 so that the command can pick the rain area.
//
// runRiserSheet is how the riser-section command shows the sheet: it shows
// it again after each rain-area pick, on the computation page.
//
// Mended here: the computation page keeps a stored "waste and rain" (both
// set) when it opens; the description page stores TEXT_BEHIND_COLOR with
// its other values; the floor table's cell editor takes a sign and a decimal
// comma, read with atofLocale; a level, slab or soffit typed there and the
// top height are checked by the floor rule before they are taken, and an
// emptied level cell gives its floor back to the rule.
//
// Main thread only; the module's resources must be current.

#include "Library16/controls/combo_layer_keys.h"
#include "Library16/controls/edit_new.h"
#include "Library16/controls/resize_wnd.h"
#include "modules/drenix/sheet/dialog_controls.h"
#include "platform/dialog/propsheet.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace drenix {

class PCutDocument;
class PCutSettings;
struct PCutFloor;

// The system colour index of menus (the computation page's group boxes).
constexpr int sysColorMenu = 4;

// What every page of the sheet shares: the document and the help topic.
class PCutPage : public plat::CPropertyPage, public lib16::resizeWnd {
  public:
    PCutPage(plat::UINT templateId, PCutDocument* doc);
    ~PCutPage() override;
    PCutSettings& settings() const;
    // The page's store operation; false keeps the page.
    virtual bool Store() = 0;

    plat::BOOL OnKillActive() override;
    void OnOK() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    void OnSize(plat::UINT type, int cx, int cy) override;
    void OnGetMinMaxInfo(plat::MINMAXINFO* info) override;
    // An owner-drawn picture control drawn with the page's bitmap, stretched.
    plat::BOOL drawPicture(plat::DRAWITEMSTRUCT* dis, int control);
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

    PCutDocument* doc;
    plat::CBitmap picture;
    int pictureControl = 0;
};

class GeneralPage : public PCutPage {
  public:
    explicit GeneralPage(PCutDocument* doc);
    ~GeneralPage() override;
    plat::BOOL OnInitDialog() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    bool Store() override { return StoreControls(), true; }
    void LoadControls();
    void StoreControls();
    void UpdateOffsetControls();

    lib16::comboLayerKeys layerCombo{50, 0x176, 0x63};
    lib16::CEditNew edits[8]{lib16::CEditNew(2), lib16::CEditNew(2), lib16::CEditNew(2), lib16::CEditNew(2),
                             lib16::CEditNew(2), lib16::CEditNew(2), lib16::CEditNew(2), lib16::CEditNew(2)};
    CMyGroupBox groups[5];
};

class FloorPage : public PCutPage {
  public:
    explicit FloorPage(PCutDocument* doc);
    ~FloorPage() override;
    plat::BOOL OnInitDialog() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::BOOL OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;
    bool Store() override { return StoreFloors(); }
    void LoadFloors();
    // False, saying why on the page and storing nothing, when the top
    // floor's height breaks the floor rule.
    bool StoreFloors();
    // The rows bottom up by the levels in their cells.
    void SortRowsByLevel();
    // Marks the rows whose typed levels stand against their names' order.
    void MarkLevelsAgainstNames();
    // The name column wide enough for every row's names.
    void FitNameColumn();
    // A row's name: every name of the floor's storey, and the order rule's note.
    std::string rowName(const PCutFloor& f) const;
    std::string storeyNames(const PCutFloor& f) const;
    // An edited level cell: unchanged text (or the same number written
    // another way) is no edit; an empty one gives the floor back to the
    // rule; a number is taken when every storey it makes keeps the floor
    // rule (floor_rule.h). A refused text keeps the cell and says why on
    // the page. True when the level was taken.
    bool TakeLevel(int row, PCutFloor& floor, const char* text);
    // An edited slab (column 2) or soffit (3) cell: a number, not negative,
    // the two together under the row's storey; else refused as a level is.
    bool TakeThickness(int row, int column, PCutFloor& floor, const char* text);
    // The level the rule gives the floor among the rows as they stand.
    double RuleLevel(const PCutFloor& floor, bool& placedByName) const;
    // Why the floor of `row` cannot stand at `level` ("" when it can).
    std::string LevelRefusal(int row, const PCutFloor& floor, double level) const;

    // A number cell: the number shown in it; the cell's text (which the
    // list keeps short) only where the user edited it.
    void ShowNumber(int row, int column, double units);
    double CellNumber(int row, int column) const;

    plat::CListCtrl list;
    lib16::comboHistory heightCombo{20, 0x176};
    int editRow = -1, editColumn = 0;
    // Each floor's shown numbers (columns 1 to 3) with the text they were shown as.
    struct ShownNumber {
        std::string text;
        double units = 0;
    };
    std::map<std::pair<const PCutFloor*, int>, ShownNumber> shown;
};

// A control of a page used through its class for one scope, without taking
// the window over (the page does not subclass it).
template <class T> struct ControlOf : T {
    ControlOf(plat::CWnd* page, int id) { this->m_hWnd = plat::getDlgItem(page->m_hWnd, id); }
    ~ControlOf() override { this->m_hWnd = 0; }
    T* operator->() { return this; }
};

// Drenix.DAT in the profile's DAT folder.
std::string drenixDatPath();

// Whether a character may be typed into a floor cell (digits, a sign, a decimal comma or point).
bool floorCellAccepts(unsigned char c);

class ComputationPage : public PCutPage {
  public:
    explicit ComputationPage(PCutDocument* doc);
    ~ComputationPage() override;
    plat::BOOL OnInitDialog() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
    bool Store() override { return StoreControls(), true; }
    void LoadControls();
    void StoreControls();
    void Recompute();
    void readK();
    // The switches, K and the flows' inputs into the settings.
    void readFlowInputs();
    void enableGroups();

    // The first branch tree's discharge-unit sum and largest unit (0 without one).
    double sumDu = 0, maxDu = 0;
    CMyRadioBtn wasteSwitch, rainSwitch;
    lib16::CEditNew edits[8]{lib16::CEditNew(2), lib16::CEditNew(2), lib16::CEditNew(2), lib16::CEditNew(2),
                             lib16::CEditNew(2), lib16::CEditNew(2), lib16::CEditNew(2), lib16::CEditNew(2)};
    CMyGroupBox groups[3]{CMyGroupBox(sysColorMenu), CMyGroupBox(sysColorMenu), CMyGroupBox()};
    bool kChanged = false, wasteChanged = false, rainChanged = false;
};

class DescriptionPage : public PCutPage {
  public:
    explicit DescriptionPage(PCutDocument* doc);
    ~DescriptionPage() override;
    plat::BOOL OnInitDialog() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
    bool Store() override { return StoreControls(); }
    void LoadControls();
    bool StoreControls();
    void UpdateLayerSource();
    void UpdateBubbleControls();
    void CheckNumberCombo(CComboBoxNew& combo);

    CComboBoxNew numbers[7]; // 1114, 1115, 1120, 1121, 1125, 1126, 1128
    lib16::comboLayerKeys layers[4]{
        {50, 0x176, 0x63}, {50, 0x176, 0x63}, {50, 0x176, 0x63}, {50, 0x176, 0x63}};
    colorCombo color;
    plat::CToolTipCtrl toolTip;
    CMyGroupBox groups[3];
    int bubble = 1;
    std::string savedText;
    // The item data of the value lists' "text;data" entries.
    std::vector<std::unique_ptr<std::string>> listData;
};

class PCutSheet : public plat::CPropertySheet, public lib16::resizeWnd {
  public:
    PCutSheet(plat::CWnd* parent, PCutDocument* doc);
    ~PCutSheet() override;

    plat::INT_PTR DoModal() override;
    void StoreAllPages();
    plat::BOOL OnInitDialog() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    void OnSize(plat::UINT type, int cx, int cy) override;
    void OnGetMinMaxInfo(plat::MINMAXINFO* info) override;

    GeneralPage general;
    FloorPage floor;
    ComputationPage computation;
    DescriptionPage description;
    PCutDocument* doc;
    int initialised = 0;
};

// Result of the sheet's 1083 ending: the command's pick of the rain area (square metres); false when
// the user gave none (the sheet is shown again with the area unchanged).
using RainAreaPick = std::function<bool(double& squareMetres)>;

// Shows the sheet until it ends with OK (1) or Cancel (2); after each 1083 the area is picked and the
// sheet shown again on the computation page. sumDu / maxDu: the first tree's discharge units.
int runRiserSheet(PCutDocument& doc, plat::CWnd* parent, const RainAreaPick& pickRainArea, double sumDu = 0,
                  double maxDu = 0);

} // namespace drenix
