#pragma once
// The catalogue tree of the steel-profile browser: families, sub-groups,
// items and views, created as branches open, texts and images asked of the
// document; it selects the current node when another pane changed it.

#include "modules/ts2d270/profiles/profile_panes.h"
#include "platform/dialog/treeview.h"

class TsSTree : public plat::CTreeView, public TsSPaneLink {
    DECLARE_DYNCREATE(TsSTree)
  public:
    // Inserts each node it is handed under one tree item.
    struct enumInsert : TsSEnumFunctor {
        enumInsert(plat::CTreeCtrl& tree, plat::HTREEITEM parent) : tree(tree), parent(parent) {}
        bool operator()(TsSHandle* node) override;
        plat::CTreeCtrl& tree;
        plat::HTREEITEM parent;
    };

    plat::BOOL PreCreateWindow(plat::CREATESTRUCT& cs) override;
    int OnCreate(plat::CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnInitialUpdate() override;
    void OnUpdate(plat::CView* sender, plat::LPARAM hint, void* hintObject) override;
    // The tree item of `node`, its parents opened; selected when `depth` is 0. Null when not found.
    plat::HTREEITEM SelectNode(TsSHandle* node, int depth);
    plat::BOOL OnChildNotify(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam,
                             plat::LRESULT* result) override;

  private:
    void onSelected(plat::HTREEITEM item);
    TsSHandle* last_ = nullptr;
    bool following_ = false;
};
