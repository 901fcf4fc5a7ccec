/*
 * Carries the insertion options between the controls of a form window and the document. No state
 * is kept here: the functions work on the window and document they are given. A caller loads the
 * document's values into the controls first and then calls update for the current view, because
 * update reads the insertion point back from the radio buttons. After that, command follows the
 * clicks. At the end checkLength has to come before saveToDocument, which passes over an
 * unreadable length silently.
 */
#include "modules/ts2d270/profiles/profile_form.h"

#include "modules/ts2d270/profiles/profile_pane_rules.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/dialog/dialog.h"

#include <cstdio>

using namespace plat;

namespace profile_form {

namespace {

bool checked(CWnd& form, int id) {
    return form.IsDlgButtonChecked(id) == BST_CHECKED;
}

// A control that the window lacks is passed over, so callers need no check of their own.
void enable(CWnd& form, int id, bool on) {
    if (CWnd* c = form.GetDlgItem(id))
        c->EnableWindow(on);
}

// The checked radio among `count` from `first`, as an offset; -1 for none.
int checkedOffset(CWnd& form, int first, int count) {
    // If several buttons of the row are checked, the lowest offset wins.
    for (int i = 0; i < count; ++i)
        if (checked(form, first + i))
            return i;
    return -1;
}

// Checks radio `first + offset` and clears the others of its row.
void checkRadio(CWnd& form, int first, int count, int offset) {
    // An offset outside the row, such as -1, matches no button and so clears the whole row.
    for (int i = 0; i < count; ++i)
        form.CheckDlgButton(first + i, i == offset ? BST_CHECKED : BST_UNCHECKED);
}

} // namespace

SIZE naturalSize() {
    const auto t = loadDialogTemplate(nullptr, templateId);
    if (!t)
        return {0, 0};
    // The template's size is in dialog units, which depend on its font, so it has to be mapped to
    // get pixels.
    const RECT r = mapDialogRect(*t, RECT{0, 0, t->cx, t->cy});
    return {r.right - r.left, r.bottom - r.top};
}

void loadFromDocument(CWnd& form, const TsSDocument& doc) {
    checkRadio(form, idPointFirst, 10, doc.insertPoint);
    // Every mode other than 0 checks the second button.
    checkRadio(form, idLengthFixed, 2, doc.lengthMode == 0 ? 0 : 1);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", doc.length);
    form.SetDlgItemText(idLength, text);
}

void update(CWnd& form, TsSDocument& doc) {
    const int v = doc.CurrentViewId();
    // The buttons are read before anything else: a point clicked since the last update is not yet
    // in the document, and the checkRadio call below would overwrite it.
    if (const int at = checkedOffset(form, idPointFirst, 10); at >= 0)
        doc.insertPoint = at;
    const std::array<bool, 9> allowed = insertPointsAllowed(v);
    for (int i = 0; i < 9; ++i)
        enable(form, idPointFirst + i, allowed[static_cast<size_t>(i)]);
    enable(form, idPointOrigin, true);
    // The point may not be allowed in this view. In view 1, for example, the centre, 4, becomes 5.
    // Checking the result afterwards keeps buttons and document in step.
    doc.insertPoint = remapInsertPoint(v, doc.insertPoint);
    checkRadio(form, idPointFirst, 10, doc.insertPoint);
    if (v != 0) {
        enable(form, idAxesVertical, false);
        // Only the box is cleared; axisCutVert keeps its value, so the setting reappears when the
        // section is chosen again.
        form.CheckDlgButton(idAxesVertical, BST_UNCHECKED);
        form.CheckDlgButton(idAxesHorizontal, doc.axisViewHor ? BST_CHECKED : BST_UNCHECKED);
        checkRadio(form, idAxisModeFirst, 3, doc.axisViewMode);
        enable(form, idLengthFixed, true);
        enable(form, idLengthByPoints, true);
        enable(form, idLength, checked(form, idLengthFixed));
    } else {
        enable(form, idAxesVertical, true);
        form.CheckDlgButton(idAxesHorizontal, doc.axisCutHor ? BST_CHECKED : BST_UNCHECKED);
        form.CheckDlgButton(idAxesVertical, doc.axisCutVert ? BST_CHECKED : BST_UNCHECKED);
        checkRadio(form, idAxisModeFirst, 3, doc.axisCutMode);
        enable(form, idLengthFixed, false);
        enable(form, idLengthByPoints, false);
        enable(form, idLength, false);
    }
    form.Invalidate();
}

bool command(CWnd& form, TsSDocument& doc, int id) {
    // Selects which of the two sets of axis settings a click changes.
    const bool side = doc.CurrentViewId() != 0;
    switch (id) {
    case idLengthFixed:
    case idLengthByPoints:
        enable(form, idLength, checked(form, idLengthFixed));
        return false;
    case idAxesHorizontal:
        (side ? doc.axisViewHor : doc.axisCutHor) = checked(form, idAxesHorizontal) ? 1 : 0;
        return true;
    case idAxesVertical:
        doc.axisCutVert = checked(form, idAxesVertical) ? 1 : 0;
        return true;
    case idAxisModeFirst:
    case idAxisModeFirst + 1:
    case idAxisModeFirst + 2:
        // With no button of the row checked the old mode stays, but a redraw is still requested.
        if (const int mode = checkedOffset(form, idAxisModeFirst, 3); mode >= 0)
            (side ? doc.axisViewMode : doc.axisCutMode) = mode;
        return true;
    default:
        return false;
    }
}

bool checkLength(CWnd& form) {
    CWnd* box = form.GetDlgItem(idLength);
    // A missing or disabled box passes unread, so a bad text left in it cannot hold the dialog
    // open.
    if (!box || !box->IsWindowEnabled())
        return true;
    CString text;
    form.GetDlgItemText(idLength, text);
    if (readFormLength(text))
        return true;
    ts2d270::messageBox(ts2d270::moduleText(174), MB_OK | MB_ICONEXCLAMATION);
    box->SetFocus();
    return false;
}

void saveToDocument(CWnd& form, TsSDocument& doc) {
    if (const int at = checkedOffset(form, idPointFirst, 10); at >= 0)
        doc.insertPoint = at;
    if (const int mode = checkedOffset(form, idLengthFixed, 2); mode >= 0)
        doc.lengthMode = mode;
    CString text;
    form.GetDlgItemText(idLength, text);
    // Stored as 0 the length would fail the next fixed-length insertion without a word.
    if (const auto length = readFormLength(text))
        doc.length = *length;
}

void paint(CWnd& form, CDC& dc, const TsSDocument& doc) {
    std::array<RECT, 9> buttons{};
    for (int i = 0; i < 9; ++i) {
        CWnd* c = form.GetDlgItem(idPointFirst + i);
        if (!c) {
            // Only the corner rows are needed; without them nothing is drawn.
            if (i < 3 || i > 5)
                return;
            // A missing button of the middle row leaves its rectangle at zero.
            continue;
        }
        RECT r;
        c->GetWindowRect(&r);
        form.ScreenToClient(&r);
        buttons[static_cast<size_t>(i)] = r;
    }
    const int w = doc.penWidths[keySections];
    const CPen pen(PS_SOLID, w, static_cast<COLORREF>(doc.keyRgb[keySections]));
    const CPen before = dc.SelectObject(pen);
    for (const std::vector<POINT>& line : formOutline(doc.CurrentFamily(), buttons, w))
        dc.Polyline(line);
    // The earlier pen goes back before the new one is destroyed at the end of the function;
    // otherwise the device context would be left with a dead pen.
    dc.SelectObject(before);
}

} // namespace profile_form
