#pragma once
// The steel-profile browser's document: everything the dialog, its panes and
// the insertion work on during one run of `insertS` — the catalogue tree, the
// seven shared view nodes, the database, the settings of VX_INSERT_S.DAT, the
// drawing styles of the four profile layer keys, the selection and the
// recently used profiles. It lives on the command's stack; everything runs on
// the caller's thread and reaches the host through the module-wide module API
// pointer (ts2d270::api()), whose missing slots are skipped.

#include "modules/ts2d270/profiles/profile_catalogue.h"
#include "modules/ts2d270/vxMFC/vx_tree_handle.h"
#include "platform/dialog/imagelist.h"
#include "platform/window/window.h"

#include <string>
#include <utility>
#include <vector>

// The four profile layer keys, in the order of the document's style arrays.
enum : int { keyViews = 0, keySections = 1, keyHidden = 2, keyAxes = 3 };
extern const char* const profileLayerKeys[4];

class TsSDocument : public vxMFC::vxSplitterFrameDoc {
  public:
    using enumFunctor = TsSEnumFunctor;
    using HistoryEntry = std::pair<TsSHandle*, TsSHandle*>; // (family node, item node)

    TsSDocument();
    ~TsSDocument() override;
    TsSDocument(const TsSDocument&) = delete;
    TsSDocument& operator=(const TsSDocument&) = delete;

    // What the panes ask (in this order, after the destructor).
    virtual TsSEnumFunctor& EnumChildren(TsSHandle* node, TsSEnumFunctor& functor);
    virtual void* GetImageList(int size);
    virtual TsSHandle* GetRoot();
    virtual std::string GetItemText(TsSHandle* node);
    virtual std::string GetColumnText(TsSHandle* node, int column);
    virtual int GetItemImage(TsSHandle* node, int& overlay);
    virtual bool HasChildren(TsSHandle* node);

    TsSHandle* GetCurrent() const { return current_; }
    void SetCurrent(TsSHandle* node) { current_ = node; }
    void SetListSelection(TsSHandle* node) { listSelection_ = node; }
    TsSHandle* ListSelection() const { return listSelection_; }
    TsSHandleItem* CurrentItem() const;
    int CurrentViewId() const;
    int CurrentFamily() const;
    TsSHandleView* FindViewNode(int viewId, TsSHandle* node);
    bool PushHistory(TsSHandle* node);
    bool AppendHistory(TsSHandle* node);
    bool LayoutSizesValid() const;

    // The catalogue (profile_catalogue.cpp).
    bool LoadDatabase(const char* path);
    void ClassifyProfile(TsSHandleProfile* profile);

    // The host's side (profile_document.cpp).
    std::string GetDatabasePath();
    void LoadLayerStyles();

    // VX_INSERT_S.DAT (profile_settings.cpp).
    void LoadSettings();
    void SaveSettings();

    // Insertion (profile_insert.cpp): result codes.
    int InsertProfileBlock();
    int InsertProfileDrag();

    // Drawing and host.
    int drawingUnits = 1000;
    GcGeVector2d ucsXDir{1, 0};
    int background = 0;
    int keyColours[4] = {7, 7, 7, 7};
    int keyRgb[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    int keyLineweights[4] = {0, 0, 0, 0};
    int penWidths[4] = {1, 1, 1, 1};
    std::vector<TsSHandleView*> viewNodes; // owned
    SQLite::Database database;

    // Settings.
    bool listType = true;
    int insertPoint = 4;
    int axisCutHor = 1, axisCutVert = 1;
    int axisCutMode = 1;
    int axisViewHor = 1;
    int axisViewMode = 1;
    double cutAngle = 0.0;  // radians
    double viewAngle = 0.0; // degrees
    int lengthMode = 1;
    double length = 1000.0;
    int repeatInsert = 0, repeatDlg = 0;
    double axisOverhang = 10.0;
    plat::RECT dialogRect{};
    int paneSizes[5] = {-1, -1, -1, -1, -1}; // tree, list, preview, details, form
    int paneShown[3] = {1, 1, 0};            // list, preview, details
    std::vector<HistoryEntry> history;

    std::vector<SQLite::vxString> tableNames;

    // The icons of the tree and the list, at 16 and 32 pixels, at the same positions in both lists.
    plat::CImageList smallImages, largeImages;

  private:
    bool addHistory(TsSHandle* node, bool front);
    TsSHandle* current_ = nullptr;
    TsSHandle* listSelection_ = nullptr;
    TsSHandleVornex* root_;
    std::vector<plat::HICON> icons_; // owned
};

// The module-wide point tolerance (units x 1e-6), set by LoadLayerStyles.
double profilePointTolerance();
void setProfilePointTolerance(double tolerance);
