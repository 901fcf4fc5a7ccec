/*
 * Works out which captions a message box's buttons show, records them as a dialog event, then lets
 * the plain message box produce the answer. The button ids come from the type, and each is looked
 * up in a table that pairs the standard text with the matching caption field. Custom captions
 * reach the event but not the message box call, so they have no influence on the id returned.
 */
#include "platform/dialog/xmessagebox.h"

#include "platform/dialog/dialog.h"
#include "platform/msgbox/msgbox.h"

namespace plat {

std::vector<std::string> xMessageBoxCaptions(unsigned type, const XMSGBOXPARAMS* params) {
    // Captions filled in without the option flag are ignored, and null params mean standard texts
    // throughout.
    const bool own = params && (params->dwOptions & XMSGBOXPARAMS::UserDefinedButtonCaptions);
    std::vector<std::string> out;
    for (int button : messageBoxButtons(type)) {
        const XMSGBOXPARAMS::Captions* c = own ? &params->captions : nullptr;
        struct Standard {
            int id;
            const char* text;
            const std::string XMSGBOXPARAMS::Captions::*own;
        };
        static const Standard standard[] = {
            {IDOK, "OK", &XMSGBOXPARAMS::Captions::ok},
            {IDCANCEL, "Cancel", &XMSGBOXPARAMS::Captions::cancel},
            {IDABORT, "Abort", &XMSGBOXPARAMS::Captions::abort},
            {IDRETRY, "Retry", &XMSGBOXPARAMS::Captions::retry},
            {IDIGNORE, "Ignore", &XMSGBOXPARAMS::Captions::ignore},
            {IDYES, "Yes", &XMSGBOXPARAMS::Captions::yes},
            {IDNO, "No", &XMSGBOXPARAMS::Captions::no},
            {IDTRYAGAIN, "Try Again", &XMSGBOXPARAMS::Captions::tryAgain},
            {IDCONTINUE, "Continue", &XMSGBOXPARAMS::Captions::continueCaption},
        };
        std::string text;
        for (const Standard& s : standard)
            if (s.id == button)
                text = c && !(c->*s.own).empty() ? c->*s.own : s.text;
        // Pushed even when the table has no such id, so the result stays parallel to the button
        // list.
        out.push_back(text);
    }
    return out;
}

int XMessageBox(HWND owner, const char* text, const char* caption, unsigned type,
                const XMSGBOXPARAMS* params) {
    std::string joined;
    for (const std::string& c : xMessageBoxCaptions(type, params))
        joined += (joined.empty() ? "" : "|") + c;
    // Recorded before the box is answered, so the event precedes whatever messageBox does.
    recordDialogEvent(owner, "xmessagebox", joined);
    return messageBox(static_cast<std::uint64_t>(owner), text, caption, type);
}

} // namespace plat
