#pragma once
#pragma GCC visibility push(default)
// A message box whose buttons can carry captions of the caller's own, over
// the headless message box (platform/msgbox): the box is recorded and
// answered as any other, and the captions it showed are recorded beside it
// as a dialog event "xmessagebox" with the captions joined by "|".

#include "platform/dialog/afxwin.h"

#include <string>
#include <vector>

namespace plat {

struct XMSGBOXPARAMS {
    enum : unsigned { UserDefinedButtonCaptions = 0x1 };
    unsigned dwOptions = 0;
    // Used with UserDefinedButtonCaptions; an empty caption keeps the standard one.
    struct Captions {
        std::string ok, cancel, abort, retry, ignore, yes, no, tryAgain, continueCaption;
    } captions;
};

// The captions of the box's buttons in order (CP1250).
std::vector<std::string> xMessageBoxCaptions(unsigned type, const XMSGBOXPARAMS* params);

// The answer is the standard id of the button chosen (IDYES, IDNO, IDCANCEL, ...).
int XMessageBox(HWND owner, const char* text, const char* caption, unsigned type,
                const XMSGBOXPARAMS* params = nullptr);

} // namespace plat

#pragma GCC visibility pop
