#pragma once
// The steel-profile browser's frame: the splitter frame that fills the
// dialog above its strip, with a tool bar (the history box, buttons that show
// or hide the preview, the details and the list, the list's display type)
// above the catalogue tree on the left and, one above the other on the
// right, the list, the preview, the details and the insertion options. It
// shares the pane sizes when panes are shown or hidden, and writes the
// history and the layout back into the document when the dialog ends with OK.
// Everything runs on the dialog's thread.

#include "modules/ts2d270/profiles/profile_document.h"
#include "modules/ts2d270/profiles/profile_history_box.h"
#include "modules/ts2d270/vxMFC/vx_splitter.h"
#include "modules/ts2d270/vxMFC/vx_toolbar.h"

class TsSDlg;

class TsSFrame : public vxMFC::vxSplitterFrame {
  public:
    enum : plat::UINT {
        cmdListIcons = 30001,
        cmdListTable = 30002,
        cmdList = 30003,
        cmdPreview = 30004,
        cmdDetails = 30005,
        idToolBar = 40000,
    };

    // Builds the layout, the frame, its tool bar and panes in `dialog`; false when the frame cannot be made.
    bool Build(TsSDlg* dialog, TsSDocument* document);
    void GetPaneRect(plat::RECT* rect) override;
    void NotifyChange(plat::CView* sender) override;
    bool CreateToolBar() override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;

    // Shows or hides one pane (or the first distribution) in the layout's sizes.
    void ComputePaneSizes(bool toggleList, bool togglePreview, bool toggleDetails, bool initial);
    // The layout's sizes into the splitter of an inner node's pane.
    void ApplySizes(vxMFC::vxSplitterLayout* node);
    // Whether the form's values can be taken (a refused length keeps the dialog open).
    bool CanSave();
    // The history in the box's order, the pane layout and the form's values into the document.
    void SaveState();
    TsSDocument* Document() const;

    TsSHistoryBox historyBox;
    vxMFC::vxToolBar toolBar;
    vxMFC::vxSplitterLayout* treeNode = nullptr;
    vxMFC::vxSplitterLayout* listNode = nullptr;
    vxMFC::vxSplitterLayout* previewNode = nullptr;
    vxMFC::vxSplitterLayout* detailsNode = nullptr;
    vxMFC::vxSplitterLayout* formNode = nullptr;
    vxMFC::vxSplitterLayout* columnNode = nullptr;
    vxMFC::vxSplitterLayout* wholeNode = nullptr;

  private:
    int OnHistory(plat::WPARAM wParam, plat::LPARAM lParam);
    void TogglePane(plat::UINT command);
    // The pane of a node when it exists with a window.
    static plat::CWnd* paneOf(const vxMFC::vxSplitterLayout* node);
    TsSDocument* document_ = nullptr;
};
