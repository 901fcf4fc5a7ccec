/*
 * Makes a view's window from a dialog template, as a child of the given parent. The template's
 * frame styles are stripped, the new window is bound to this object through a callback, and it
 * then gets its id and place.
 */
#include "platform/dialog/formview.h"

#include "platform/dialog/dialog.h"

namespace plat {

const CRuntimeClass CFormView::classCFormView{"CFormView", nullptr, &CView::classCView, &typeid(CFormView)};

CFormView::~CFormView() = default;

BOOL CFormView::Create(const char*, const char*, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       CCreateContext*) {
    if (m_hWnd || !parent)
        return FALSE;
    auto t = loadDialogTemplate(AfxGetResourceHandle(), templateId_);
    if (!t)
        return FALSE;
    // A child of the pane's parent, without a frame or caption of its own.
    t->style = (t->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_BORDER |
                             WS_DLGFRAME | WS_VISIBLE)) |
               WS_CHILD;
    HWND h = createDialogIndirect(*t, parent->m_hWnd, nullptr, 0, templateId_,
                                  [this](HWND w) { SubclassWindow(w); });
    if (!h)
        return FALSE;
    SetDlgCtrlID(static_cast<int>(id));
    // The template's WS_VISIBLE was removed, so the window appears only now, already in place.
    MoveWindow(rect, FALSE);
    if (style & WS_VISIBLE)
        ShowWindow(SW_SHOW);
    return TRUE;
}

} // namespace plat
