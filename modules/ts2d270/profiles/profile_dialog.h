#pragma once
// The steel-profile browser's dialog: resizable, modal, template 158. Its
// splitter frame with the catalogue panes fills it above a strip of two check
// boxes (repeat the insertion, reopen the dialog) and the OK, Cancel and Help
// buttons. OK is enabled only while a view of a profile is chosen; OK writes
// the dialog's state into the document.

#include "Library16/controls/resize_wnd.h"
#include "modules/ts2d270/profiles/profile_document.h"
#include "platform/dialog/afxwin.h"

class TsSFrame;

class TsSDlg : public plat::CDialog, public lib16::resizeWnd {
  public:
    static constexpr plat::UINT IDD = 158;
    enum : int { idRepeatInsert = 230, idRepeatDialog = 231, idHelp = 112, idHelpCommand = 57670 };

    TsSDlg(TsSDocument& document, plat::CWnd* owner);

    plat::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSize(plat::UINT type, int cx, int cy) override;
    void OnGetMinMaxInfo(plat::MINMAXINFO* info) override;
    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    void OnDestroy() override;
    // Enables OK exactly when the current node is a view node.
    void UpdateOkButton();
    TsSDocument& Document() { return document_; }
    // The frame with the panes; null when it could not be made (the dialog shows its strip only).
    TsSFrame* Frame() const { return frame_; }

  private:
    void OnHelp();
    TsSDocument& document_;
    TsSFrame* frame_ = nullptr;
};

// The part of the dialog's client area that the frame takes: all of it above
// the strip of check boxes and buttons (from the top of check box 230 to the
// bottom of the window; 20 pixels without it).
plat::RECT browserPaneRect(const plat::CWnd& dialog);

// The browser dialog that holds a window (its parent); null when the parent is no browser dialog.
TsSDlg* browserDialogOf(plat::CWnd* window);
