// Points, strings, system variables and selections asked of the CAD.
#include "host/input_services.h"

#include "common/resbuf.h"
#include "dxf/exchange_files.h"
#include "host/acad_env.h"
#include "host/acltcmd.h"
#include "host/cad_channel.h"
#include "host/cmdline_text.h"
#include "host/erase_check.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "host/host_lookup.h"
#include "host/hostlink.h"
#include "host/menuwork.h"
#include "platform/fs/path.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1250.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale.h>
#include <string>

namespace {

// Null until the set-up registers a loader. Selections then fail and LoadPickedObjects gives -1.
// It is a plain pointer without a lock, so register it before other threads use these services.
LoadDxfInFn registeredLoader = nullptr; // SetLoadDxfIn

// Made once and kept for the life of the process. Numbers from the CAD use a decimal point; under
// a process locale with a decimal comma, plain strtod would read "1.5" as 1.
locale_t cLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// A text argument may be a resource number carried in the pointer value. That test must come
// first, because such a pointer cannot be read as a string. Null becomes an empty text.
std::string textOrId(const char* text) {
    if (IsResId(text))
        return LoadResCString(unsigned(reinterpret_cast<std::uintptr_t>(text)));
    return text ? text : "";
}

// Makes `resourceModule` current for a scope.
class ResourceScope {
  public:
    // With no resourceModule the current module is set again, so there is a previous handle in
    // either case and the destructor can restore it unconditionally.
    ResourceScope()
        : previous_(plat::setCurrentResourceModule(resourceModule ? resourceModule
                                                                  : plat::currentResourceModule())) {}
    ~ResourceScope() { plat::setCurrentResourceModule(previous_); }
    // A copy would restore the previous module a second time, at the end of its own life.
    ResourceScope(const ResourceScope&) = delete;
    ResourceScope& operator=(const ResourceScope&) = delete;

  private:
    plat::ResourceHandle previous_;
};

// A coordinate of a selection text: as many digits as the drawing holds
// (six significant digits would move a pick in large coordinates).
std::string coord(double v) {
    char buf[40];
    // Does not depend on the locale, and writes no NUL, so the string is built from the returned
    // end. Sixteen digits with sign, point and exponent fit well within 40 characters.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 16);
    return std::string(buf, r.ptr);
}

// "x,y" when z is 0, else "x,y,z".
std::string pointText(const double* p, bool withZ) {
    // The caller decides about z, not the value: a corner (1.5, 2, 0) becomes "1.5,2,0" when the
    // other corner needs 3D.
    std::string s = coord(p[0]) + "," + coord(p[1]);
    if (withZ)
        s += "," + coord(p[2]);
    return s;
}

// Filled by buildSelection and used by selectOnce. An empty message also silences the count and
// failure lines, and keeps an empty selection from being asked again.
struct Selection {
    std::string text;         // the selection part of the DXFOUT
    int flags = 2;            // 1 implied selection (PICKFIRST on), 2 PICKFIRST off
    std::string message;      // printed before, and the selection is asked again when empty
    bool interactive = false; // the user selects (a pause in the text)
};

// The selection text of a mode; false when the mode or its arguments do not fit.
bool buildSelection(const char* mode, const void* first, const void* second, Selection& sel) {
    // Null, "" and "_" all end up empty and mean the user's selection; "_c" becomes "C".
    std::string m = mode ? mode : "";
    if (!m.empty() && m[0] == '_')
        m.erase(0, 1);
    plat::text::asciiUpperInPlace(m);
    // Only the branches that take points may read through these two pointers. The ":$" and list
    // modes cast `first` again to its real type.
    auto* p1 = static_cast<const double*>(first);
    auto* p2 = static_cast<const double*>(second);
    if (m.empty()) {
        sel.message = LoadResCString(IDS_SELECT_OBJECTS);
        // The point makes the pick by itself, so interactive stays false and an empty result is
        // not repeated, although the message is still printed.
        if (p1) {
            sel.text = "_SI\n" + pointText(p1, p1[2] != 0) + "\n";
        } else {
            sel.text = "\\";
            sel.interactive = true;
        }
    } else if (m == ":$") {
        // `first` is the address of a string pointer here, not the string; null at either level
        // refuses the mode.
        auto* prompt = static_cast<const char* const*>(first);
        if (!prompt || !*prompt)
            return false;
        sel.message = *prompt;
        sel.text = "\\";
        sel.interactive = true;
    } else if (m == "A" || m == "ALL") {
        sel.text = "_ALL\n";
    } else if (m == "C" || m == "W") {
        if (!p1 || !p2)
            return false;
        // One corner with a nonzero z puts both into 3D, so the two corners are written in the
        // same form.
        bool z = p1[2] != 0 || p2[2] != 0;
        sel.text = "_" + m + "\n" + pointText(p1, z) + "\n" + pointText(p2, z) + "\n";
    } else if (m == "CP" || m == "F" || m == "WP") {
        if (second)
            return false;
        std::string lines;
        int n = 0;
        // Walks the chain to its null end, one point a line. The extra newline added after the
        // list leaves an empty line that ends the point entry.
        for (auto* node = static_cast<const resbuf_16*>(first); node; node = node->next, ++n)
            lines += pointText(node->value.point, node->value.point[2] != 0) + "\n";
        // The limit covers the fence as well: a two-point "F" is refused just like a two-point
        // polygon.
        if (n < 3)
            return false;
        sel.text = "_" + m + "\n" + lines + "\n";
    } else if (m == "G") {
        // The user picks here too, but without a message, so an empty result is not asked again.
        sel.text = "_SI\n_G\n\\";
        sel.interactive = true;
    } else if (m == "I") {
        // Sends the same text as mode P; the difference is flag 1, which has PICKFIRST turned on
        // around the DXFOUT.
        sel.text = "_P\n";
        sel.flags = 1;
    } else if (m == "L") {
        sel.text = "_L\n";
    } else if (m == "P") {
        sel.text = "_P\n";
    } else {
        return false;
    }
    return true;
}

// Callers compare the result with resultOk to know whether there is a setting to put back.
int setLong(const char* name, int value) {
    resbuf_16 rb{};
    rb.code = typeLong;
    rb.value.i32 = value;
    return acltSetVar(name, &rb);
}

// The record starts zeroed and acltGetVar leaves it alone on failure, so a failed read gives value
// 0 and the reason in `result`.
bool getLong(const char* name, int& value, int& result) {
    resbuf_16 rb{};
    rb.code = typeLong;
    result = acltGetVar(name, &rb);
    value = rb.value.i32;
    return result == resultOk;
}

// One selection; `asked` tells whether an empty result may be asked again.
int selectOnce(const char* mode, const void* first, const void* second, int erase, bool& askAgain) {
    // Cleared first, so every failing path ends the loop in SsGet.
    askAgain = false;
    bool previousPoll = SetPollActive(true);
    plat::HWND cad = GetAcadWindow();
    // The user must be able to pick in the drawing even when the CAD window was disabled.
    // Remembered, so that only a window enabled here is disabled again at the end.
    bool reenabled = cad && plat::isWindow(cad) && !plat::isWindowEnabled(cad);
    if (reenabled)
        plat::enableWindow(cad, true);
    ResourceScope resources;

    // Its DXFIN.DXF is the selection's until it is read: an exchange's end handled in the wait leaves it.
    const SelectionExportScope underWay;
    std::string folder = workFolder;
    std::string windowsPath = folder + "\\" + dxfInFileName;
    std::string path = windowsPath;
    // In the sent text a backslash is a pause for the user, so "C:\Temp\VX" must go out as
    // "C:/Temp/VX".
    std::replace(path.begin(), path.end(), '\\', '/');
    std::error_code ec;
    // A file left by an earlier selection could otherwise be loaded as this one's result. With the
    // error code overload a file that does not exist is no problem.
    std::filesystem::remove(plat::fs::resolve(windowsPath), ec);

    int previousMode = SetCollectMode(0);
    int result = resultFailed;
    Selection sel;
    int pickFirst = 0, fileDia = 1;
    bool pickFirstChanged = false, fileDiaChanged = false;
    if (!buildSelection(mode, first, second, sel)) {
        result = resultFailed;
    } else if (!getLong("PICKFIRST", pickFirst, result)) {
        // result is the failed read's
    } else {
        int ignored;
        // An unreadable FILEDIA counts as on: a file dialog would stop the DXFOUT.
        if (!getLong("FILEDIA", fileDia, ignored))
            fileDia = 1;
        // Mode -1 holds the following texts to go ahead of the next command, mode 1 holds them to
        // go after it. The DXFOUT thus leaves as one text with its settings before and their
        // restoring after it.
        SetCollectMode(-1);
        if (fileDia == 1)
            fileDiaChanged = setLong("FILEDIA", 0) == resultOk;
        // Only a setting that differs is changed, and the flag records it so that only a changed
        // one is restored.
        if (sel.flags == 1 && pickFirst == 0)
            pickFirstChanged = setLong("PICKFIRST", 1) == resultOk;
        if (sel.flags == 2 && pickFirst != 0)
            pickFirstChanged = setLong("PICKFIRST", 0) == resultOk;
        SetCollectMode(1);
        // Restored in the reverse order of the changes: FILEDIA was changed first and comes back
        // last.
        if (pickFirstChanged)
            setLong("PICKFIRST", pickFirst);
        if (fileDiaChanged)
            setLong("FILEDIA", 1);
        // Comes after the DXFOUT, so the previous selection "_p" names is the one just exported.
        // The empty line ends the object selection.
        if (erase)
            acltCommand(typeString | acltNeverNewline, "_erase\n_p\n\n", acltNoWait);
        // Collecting must be off before the DXFOUT, or it would be held back as well instead of
        // being sent with the collected texts.
        SetCollectMode(0);

        if (!sel.message.empty())
            CmdLinePrintLineMW(sel.message.c_str());
        // For a window the lines are _dxfout, the path, _O, _W, two corners, an empty line and _B.
        // The empty line comes from the newline ending sel.text plus the one before _B, and ends
        // the selection.
        std::string text = "_dxfout\n" + path + "\n_O\n" + sel.text + "\n_B";
        result = acltCommand(typeString, text.c_str(), acltEnd);
        if (result == resultOk) {
            int count = -1;
            if (registeredLoader) {
                count = registeredLoader(dxfInFileName, {});
            } else {
                // The settings have already been restored by the command itself here, so only the
                // result changes.
                LogEvent(theEventLog, 2, 8, 34, logText, "no loader for the picked objects", logEnd);
                result = resultFailed;
            }
            // -1 is the loader's failure, not a number of objects, so no count is printed for it.
            if (result == resultOk && !sel.message.empty() && count != -1) {
                char line[1024];
                FormatText1024(line, LoadResCString(IDS_OBJECTS_FOUND).c_str(), count);
                CmdLinePrintLineMW(line);
            }
            // Repeats only what the user picked after a printed message. A failed load (-1) counts
            // as empty, so the user gets another try.
            askAgain =
                result == resultOk && sel.interactive && !sel.message.empty() && (count == 0 || count == -1);
        } else {
            // The restoring texts were part of the command that failed, so they cannot be relied
            // on. Collect mode is 0 by now, and these go out directly.
            if (pickFirstChanged)
                setLong("PICKFIRST", pickFirst);
            if (fileDiaChanged)
                setLong("FILEDIA", 1);
            if (!sel.message.empty()) {
                if (result == resultCancel) {
                    CmdLineAppendMW(LoadResCString(IDS_SELECTION_CANCELLED).c_str());
                } else {
                    char line[1024];
                    FormatText1024(line, LoadResCString(IDS_SELECTION_FAILED).c_str(), result);
                    CmdLineAppendMW(line);
                }
            }
        }
    }
    // Texts collected for a send that did not happen must not ride on the next one.
    AppendPendingCommand(nullptr, false);
    // Must follow the dropping of the pending texts; the caller may itself have been collecting.
    SetCollectMode(previousMode);
    if (reenabled)
        plat::enableWindow(cad, false);
    SetPollActive(previousPoll);
    // Whatever was wanted from the file has been loaded by now; it is removed on failure too.
    std::filesystem::remove(plat::fs::resolve(windowsPath), ec);
    return result;
}

} // namespace

// SsGet deletes DXFIN.DXF before it returns, so this cannot load its selection a second time.
int LoadPickedObjects(bool dropLocked) {
    return registeredLoader ? registeredLoader(dxfInFileName, {.dropLocked = dropLocked}) : -1;
}

// Null takes the loader away again.
void SetLoadDxfIn(LoadDxfInFn fn) {
    registeredLoader = fn;
}

int SendCommand(const char* text) {
    std::string prepared = PrepareCommandText(textOrId(text), prepareSend);
    return acltCommandString(prepared.c_str(), acltEnd);
}

// exchange(1) gives the earlier value back, so a request made inside another one leaves the outer
// mark standing when it ends.
int GetPoint(const double* base, const char* prompt, double* point) {
    std::uint8_t saved = pointRequestActive.exchange(1);
    // Stays the answer when `point` is null, the link is closed or the call to the channel fails.
    // The prompt is printed in all these cases.
    int result = resultError;
    std::string text = prompt ? textOrId(prompt) : LoadResCString(IDS_POINT_PROMPT);
    CmdLinePrintLineMW(text.c_str());
    if (point && cadChannel().linkOpen()) {
        // The pick goes to a local array first, so the caller's point is unchanged after a cancel.
        double picked[3] = {};
        int code = resultError;
        if (cadChannel().getPoint(base, ("\n" + text).c_str(), picked, code)) {
            result = code;
            if (code == resultOk)
                std::copy(picked, picked + 3, point);
        }
    }
    pointRequestActive = saved;
    return result;
}

int GetPointW(const double* base, const char16_t* prompt, double* point) {
    // Null is passed on as null, so GetPoint still falls back to its own prompt text.
    if (!prompt)
        return GetPoint(base, nullptr, point);
    std::string narrow = plat::text::utf16ToCp1250(prompt);
    return GetPoint(base, narrow.c_str(), point);
}

int GetString(const char* prompt, const char* defaultText, char* buffer, int size) {
    // Done before anything can fail: a closed link leaves an empty string, not old contents.
    if (buffer && size > 0)
        buffer[0] = '\0';
    std::string text = textOrId(prompt);
    // "Delka" with the default "100" is shown as "Delka <100> :".
    if (defaultText)
        text += std::string(" <") + defaultText + "> :";
    CmdLinePrintLineMW(text.c_str());
    int result = resultError;
    if (buffer && size > 0 && cadChannel().linkOpen()) {
        int code = resultError;
        if (cadChannel().getString(text.c_str(), buffer, std::size_t(size), code))
            result = code;
        buffer[size - 1] = '\0';
        // Only an accepted empty answer takes the default; after a cancel the buffer is left
        // without it.
        if (result == resultOk && buffer[0] == '\0' && defaultText) {
            // One byte is kept for the NUL: size 4 and default "123456" give "123"; size 1 gives
            // "".
            std::size_t n = std::min(std::strlen(defaultText), std::size_t(size - 1));
            std::memcpy(buffer, defaultText, n);
            buffer[n] = '\0';
        }
    }
    return result;
}

// Each pass is a complete selection with its own file, settings and erase; the caller sees the
// result of the last one.
int SsGet(const char* mode, const void* first, const void* second, int erase) {
    // The user is asked again after an empty selection until one is made or
    // cancelled; a selection at a given point is never repeated (it would find nothing again).
    for (;;) {
        bool askAgain = false;
        int result = selectOnce(mode, first, second, erase, askAgain);
        if (!askAgain)
            return result;
    }
}

int acltGetVarText(const char* name, char* buffer) {
    if (!name || !buffer)
        return resultError;
    return cadChannel().getVar(name, buffer) ? resultOk : resultError;
}

// value->code is an input: it chooses how the text is converted. On an error the record is not
// written.
int acltGetVar(const char* name, resbuf_16* value) {
    if (!value)
        return resultError;
    ResourceScope resources;
    char buffer[8192] = "";
    if (acltGetVarText(name, buffer) != resultOk)
        return resultError;
    buffer[sizeof buffer - 1] = '\0';
    switch (value->code) {
    case typeString:
        // The pointer is overwritten without freeing what it held, so the caller must release an
        // earlier text first.
        value->value.text = dupText(buffer);
        return resultOk;
    case typeShort:
    case typeLong:
        // A text that is not a number gives 0 and still resultOk; "12x" gives 12.
        value->value.i32 = std::atoi(buffer);
        return resultOk;
    case typeReal:
    case typeAngle:
    case typeOrientation:
        value->value.real = strtod_l(buffer, nullptr, cLocale());
        return resultOk;
    case typePoint2d:
    case typePoint3d:
        // All three coordinates are written for the 2D type too: "1.5,2" gives 1.5, 2, 0.
        ParsePoint3(buffer, value->value.point);
        return resultOk;
    default:
        return resultError;
    }
}

// The result tells about the sending only; nothing waits to see whether the CAD took the value.
int acltSetVar(const char* name, const resbuf_16* value) {
    if (!name || !value)
        return resultError;
    ResourceScope resources;
    // The apostrophe runs SETVAR inside a command in progress; "_." asks for the built-in command
    // by its English name.
    const char* cmd = "'_.SETVAR";
    switch (value->code) {
    case typeReal:
    case typeAngle:
    case typeOrientation:
        // The arguments are pairs of a type code and a value, closed by acltNoWait. The list is
        // variadic, so each value must have exactly the type its code announces; hence the int
        // casts below.
        return acltCommand(typeString, cmd, typeString, name, typeReal, value->value.real, acltNoWait);
    case typePoint2d:
    case typePoint3d:
        // A 2D record is sent as 3D with its own z, so z must be set there as well.
        return acltCommand(typeString, cmd, typeString, name, typePoint3d, value->value.point, acltNoWait);
    case typeShort:
        return acltCommand(typeString, cmd, typeString, name, typeShort, int(value->value.i32), acltNoWait);
    case typeString:
        return acltCommand(typeString, cmd, typeString, name, typeString, value->value.text, acltNoWait);
    case typeLong:
        return acltCommand(typeString, cmd, typeString, name, typeLong, int(value->value.i32), acltNoWait);
    default:
        return resultError;
    }
}
