#pragma once
// The insertion options of the steel-profile browser (template 163): what
// the form pane does with its controls, written against the window that
// holds them so that the pane and a plain dialog of the same template share
// it. The insertion point, the length mode and the length reach the
// document on an update and on OK; the axis options as soon as they change.
// Everything runs on the browser's thread.

#include "modules/ts2d270/profiles/profile_document.h"
#include "platform/dialog/afxwin.h"

namespace profile_form {

// The template of the form, and its size in pixels in its own font.
constexpr plat::UINT templateId = 163;
plat::SIZE naturalSize();

// The insertion point, the length mode and the length ("%.1f") into the controls.
void loadFromDocument(plat::CWnd& form, const TsSDocument& doc);

// Brings the controls in line with the current node: the insertion-point
// buttons the view allows (the point moved onto one), the axis options of
// the cross-section or of a side view, the length controls.
void update(plat::CWnd& form, TsSDocument& doc);

// A command of the form's controls; true when the axis options changed (the
// preview must redraw).
bool command(plat::CWnd& form, TsSDocument& doc, int id);

// Whether the length can be taken: a length that does not read as a number
// above 0 is refused while its box can be edited (message 174, the box gets
// the focus); false then.
bool checkLength(plat::CWnd& form);

// The insertion point, the length mode and the length into the document; a
// length that is not above 0 is not stored.
void saveToDocument(plat::CWnd& form, TsSDocument& doc);

// The family's shape around the insertion-point buttons, with the section
// outline's colour and pen width.
void paint(plat::CWnd& form, plat::CDC& dc, const TsSDocument& doc);

} // namespace profile_form
