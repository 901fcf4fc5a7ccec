#pragma once
// Three small controls of the shared library: CEditNew, an edit that filters
// typed characters by an input mode and turns Return, Escape, Tab and the
// loss of focus into private messages its parent sees through the
// pre-translation chain; CButtonNew, an owner-drawn bitmap button; and
// CWndForward, a borderless popup hosting a list box below a cell of the
// editable list (see list_ctrl_new.h).

#include "platform/dialog/afxwin.h"

namespace lib16 {

using namespace plat;

// Private messages (WM_APP = 0x8000).
constexpr UINT WM_EDIT_RETURN = WM_APP + 50, WM_EDIT_ESCAPE = WM_APP + 51, WM_EDIT_KILLFOCUS = WM_APP + 52,
               WM_EDIT_TAB = WM_APP + 53, WM_POPUP_CHOSEN = WM_APP + 200, WM_POPUP_DELETE = WM_APP + 202;

// The system bitmap of the combo box arrow (OBM_COMBO).
constexpr UINT OBM_COMBO = 32738;

class CEditNew : public CEdit {
  public:
    explicit CEditNew(int mode = 0) : mode(mode) {}
    void SetMode(int m) { mode = m; }
    void SetNotifications(bool on) { notifications = on; }
    void SetTabGoesOn(bool on) { tabGoesOn = on; }
    void SetMaxLength(int length) { maxLength = length; }

    BOOL PreTranslateMessage(MSG* msg) override;
    void OnKillFocus(CWnd* newWnd) override;

    // Whether mode m accepts the typed character c (backspace always passes).
    static bool accepts(int m, unsigned char c);

    bool notifications = false;
    // Where the pointer was (parent's client coordinates) when the focus was last lost.
    POINT killFocusPoint;
    bool controlDown = false;
    bool tabGoesOn = false;
    int maxLength = -1;
    int mode;
};

class CButtonNew : public CButton {
  public:
    ~CButtonNew() override;
    // The bitmap: a system bitmap (OBM_COMBO) or a PNG bitmap of the current resource module.
    BOOL Create(CWnd* parent, UINT bitmapId, const RECT& rect, UINT id);
    void DrawItem(DRAWITEMSTRUCT* dis) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    int bitmapWidth = 0, bitmapHeight = 0;
    CBitmap* bitmap = nullptr;
};

class CWndForward : public CWnd {
  public:
    // `owner` is the list control whose PreTranslateMessage hears of choices and deletions.
    BOOL Create(CWnd* owner, bool allowDelete, LPARAM param);
    void Attach(CListBox* list);
    void Close();

    BOOL PreTranslateMessage(MSG* msg) override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;

    bool allowDelete = false;
    CWnd* owner = nullptr;
    CListBox* listBox = nullptr;
};

} // namespace lib16
