#pragma once
// The five panes of the steel-profile browser's frame: the catalogue tree,
// the list of the children of the node chosen elsewhere (large icons or a
// table), the details of the chosen profile, the preview of its section or
// side view, and the insertion options. Each keeps the layout node it was
// created for and finds the frame and the document through it; choosing in
// one pane sets the document's current node and tells the others through
// the frame; a pane being brought in line with another's change (following)
// does not broadcast again. Without a frame or a document a pane shows and
// changes nothing. Everything runs on the dialog's thread.

#include "modules/ts2d270/profiles/profile_document.h"
#include "modules/ts2d270/vxMFC/vx_splitter.h"
#include "platform/dialog/imagelist.h"
#include "platform/dialog/toolbar.h"

#include <array>
#include <optional>

// What every pane has: its layout node, and through it the frame and the document.
// The node an item of the tree or the list carries.
TsSHandle* nodeOf(plat::LPARAM param);

class TsSPaneLink {
  public:
    void Take(const plat::CREATESTRUCT* cs);
    void Take(plat::CCreateContext* context);
    vxMFC::vxSplitterFrame* Frame() const;
    // Null without a frame or while the frame has no document.
    TsSDocument* Document() const;
    // Tells the frame the pane is gone.
    void Release();
    vxMFC::vxSplitterLayout* node = nullptr;
};

class TsSList : public plat::CListView, public TsSPaneLink {
    DECLARE_DYNCREATE(TsSList)
  public:
    // Appends each node it is handed.
    struct enumInsert : TsSEnumFunctor {
        explicit enumInsert(TsSList& list) : list(list) {}
        bool operator()(TsSHandle* node) override;
        TsSList& list;
    };
    // A display type: its key (the setting's value), the image-list size, whether it is the table.
    struct DisplayType {
        int key;
        int imageSize;
        bool table;
    };

    plat::BOOL PreCreateWindow(plat::CREATESTRUCT& cs) override;
    int OnCreate(plat::CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnInitialUpdate() override;
    void OnUpdate(plat::CView* sender, plat::LPARAM hint, void* hintObject) override;
    // Large icons (0) or the table (1); false for another key.
    bool SetListType(int key);
    // The current type into the document's setting.
    void SaveListType();
    // The list parent's children again.
    void Refill();
    int ListType() const { return type_ ? type_->key : -1; }
    TsSHandle* ListParent() const { return parent_; }
    plat::BOOL OnChildNotify(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam,
                             plat::LRESULT* result) override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    void OnPaint() override;
    // Large icons in cells row by row; the row at a client point (-1 for none).
    bool IconView() const;
    plat::RECT IconCell(int row) const;
    int RowAt(plat::POINT p) const;

  private:
    void onItemChanged();
    void onDoubleClick(int row);
    plat::HIMAGELIST images_ = nullptr;
    TsSHandle* parent_ = nullptr;
    TsSHandle* selection_ = nullptr;
    bool following_ = false;
    const DisplayType* type_ = nullptr;
};

class TsSDetails : public plat::CEditView, public TsSPaneLink {
    DECLARE_DYNCREATE(TsSDetails)
  public:
    int OnCreate(plat::CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnInitialUpdate() override;
    void OnUpdate(plat::CView* sender, plat::LPARAM hint, void* hintObject) override;
};

class TsSPreview : public plat::CView, public TsSPaneLink {
    DECLARE_DYNCREATE(TsSPreview)
  public:
    int OnCreate(plat::CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnInitialUpdate() override;
    void OnUpdate(plat::CView* sender, plat::LPARAM hint, void* hintObject) override;
    void OnDraw(plat::CDC* dc) override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

  private:
    std::optional<std::array<plat::CPen, 4>> pens_; // from the first paint on
};

class TsSForm : public plat::CFormView, public TsSPaneLink {
    DECLARE_DYNCREATE(TsSForm)
  public:
    TsSForm();
    plat::BOOL Create(const char* className, const char* windowName, plat::DWORD style,
                      const plat::RECT& rect, plat::CWnd* parent, plat::UINT id,
                      plat::CCreateContext* context) override;
    void OnDestroy() override;
    void OnInitialUpdate() override;
    void OnUpdate(plat::CView* sender, plat::LPARAM hint, void* hintObject) override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    // The family's shape around the insertion-point buttons, over the dialog's face.
    void OnDraw(plat::CDC* dc) override;
    // A control's tool tip asked for (TTN_NEEDTEXTA by its window): a text of ours for each control.
    plat::BOOL OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;
    void LoadFromDocument();
    void SaveToDocument();

  private:
    bool updating_ = false;
    std::string tip_; // the text of the last tool tip asked for
};
