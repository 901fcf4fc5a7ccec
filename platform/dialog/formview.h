#pragma once
#pragma GCC visibility push(default)
// The framework's form view, headless: a view whose window is a child dialog
// made from a template of the current resource module, with the template's
// controls. Its controls' commands and notifications reach the view's
// handlers; the dialog class paints its background.

#include "platform/dialog/frame.h"

namespace plat {

class CFormView : public CView {
    DECLARE_DYNAMIC(CFormView)
  public:
    explicit CFormView(UINT templateId) : templateId_(templateId) {}
    ~CFormView() override;
    // The child dialog of the template in `rect` of `parent` as control `id`; FALSE when the template is
    // missing or a control cannot be made.
    BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, CCreateContext* context) override;
    UINT GetTemplateId() const { return templateId_; }
    // The dialog class's painting (its background); no OnDraw.
    void OnPaint() override { Default(); }

  private:
    UINT templateId_;
};

} // namespace plat

#pragma GCC visibility pop
