#pragma once
#pragma GCC visibility push(default)
// Dialogs without a screen: templates, the modal loop, the dialog script
// that plays the user, and the record of every dialog shown.
//
// Template text (resource type "DIALOG", file dialog/<id>.dlg of a resource
// folder, compiled by vxrc; UTF-8 in the source, CP1250 in the module):
//   # comment
//   DIALOG <x> <y> <cx> <cy>                 rectangle in dialog units
//   CAPTION "<text>"
//   STYLE <flags>                            e.g. WS_POPUP | WS_CAPTION | DS_MODALFRAME
//   EXSTYLE <flags>
//   FONT <points> "<face>"
//   ICON <id>                                the dialog's icon (resource type "ICON") from the
//                                            current resource module, shown left of the caption
//   CONTROL <class> <id> "<text>" <x> <y> <cx> <cy> [<flags>] [EXSTYLE <flags>]
// Flags are names of styles (WS_, DS_, BS_, ES_, SS_, CBS_, LBS_, LVS_) or
// numbers, joined by "|"; "NOT <flag>" removes one. Controls get WS_CHILD
// and WS_VISIBLE unless "NOT WS_VISIBLE". Texts take \" \\ \n \t escapes.
// Dialog units become pixels with the dialog font's average character
// width and height, as on the platform: x * cxChar / 4, y * cyChar / 8.
//
// Dialog script: a file named by the environment variable
// VORNEX_DIALOG_SCRIPT, else by the value File of section [Script] of
// <runtime root>/dialogs.ini. Steps come in blocks, each headed by
//   dialog <template id>   or   dialog "<caption>"
// and a dialog being shown takes the first unused block addressed to it
// (template id or caption). Steps (<ctl> is a control id anywhere in the
// dialog, a shown one before a hidden one, or "focus" for the control that
// has the focus):
//   set <ctl> "<text>"      replace the text as the user would (notifications)
//   type <ctl> "<text>"     focus it and type the characters (through its filtering)
//   choose <ctl> <index>|"<text>"  select a list item (combo, list box, list control row; a tree
//                           view's item by the path of its texts "a/b/c", a tool bar's button by command)
// A <ctl> may be a path of ids "a/b/c": control c below b below a (the panes of a frame repeat ids).
//   click <ctl> [<x> <y>]   a button click, or a left click at a point of its client area
//   rclick <ctl> <x> <y>    a right click
//   dblclick <ctl> <x> <y>
//   check <ctl> 0|1|2       set a check box and tell the dialog (when it changed)
//   key <name> [<ctl>]      Return, Escape, Tab, Delete, Back, Space, Up, Down, Left,
//                           Right, Home, End, PageUp (PgUp), PageDown (PgDn), F4;
//                           prefixes "Ctrl+" and "Shift+"
//   drop <ctl>              open a combo box's list
//   scroll <ctl> up|down|pageup|pagedown|left|right|top|bottom
//                           scroll a list a line or a page (the bar's arrows and track)
//   scroll <ctl> to <row>   scroll a list so that the row is the first shown (the thumb let go there)
//   wheel <ctl> up|down [<notches>]  turn the wheel with the pointer on the control
//   focus <ctl>
//   menu <id> ["<file.png>"]  the command the next pop-up menu answers (and a picture of that menu)
//   drag <ctl> <x> <y> <x2> <y2>  press the left button at a point, move to another and let go
//   hover <ctl> <x> <y>     rest the pointer there: the tip shown is recorded ("tip")
//   resize <cx> <cy>        drag the dialog's frame to that window size (its minimum tracking size holds)
//   wait <ms>               let timers and posted messages run
//   wait timers             let them run until no timer of the dialog's windows is set
//                           (a one-shot timer has ticked; at most 100 s)
//   waitfile "<path>"       let them run until the file is there (what another process did meanwhile)
//   read <ctl>              record what the control shows ("read"): a list control's headers
//                           and rows (a line each, cells joined by tabs), a tree's items (a line
//                           each, a tab per level before it), else its text
//   picture "<file.png>"    save a picture of the dialog (relative names go to
//                           VORNEX_PICTURE_DIR, else <runtime root>/pictures)
//   ok | cancel | end <n>   press OK or Cancel, or end the dialog with n
// A dialog whose steps run out takes its defaults and OK; when OK does not
// end it (a refused value), it is cancelled and that is recorded.
//
// Record: <runtime root>/dialogs.log beside the message-box record, one line
// per event, UTF-8, tab-separated: pid, template id, caption, event, detail.
// Events: "show", "step" (the step's text), "error" (a step that could not
// run), "default" (defaults and OK), "end" (the result), "read" (what a
// control shows). Also on stderr.

#include "platform/dialog/controls.h"
#include "platform/resource/resource_module.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct DialogItemTemplate {
    std::string className;
    int id = -1;
    std::string text;
    std::uint32_t style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogTemplate {
    std::uint32_t style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    int pointSize = 8;
    std::string face = "MS Shell Dlg";
    unsigned icon = 0; // none
    std::vector<DialogItemTemplate> items;
};

// Parses template text (untrusted: every defect is "line N: reason" in `error`).
std::optional<DialogTemplate> parseDialogTemplate(std::string_view text, std::string* error = nullptr);
// The normalised text of a template (parses back to the same template).
std::string formatDialogTemplate(const DialogTemplate& t);
// vxrc's step: UTF-8 source to the stored CP1250 form; false with "origin:line: reason".
bool compileDialogTemplate(std::string_view utf8, const std::string& origin, std::string& out,
                           std::string* error);
// The template of that id from a module (null: the current resource module).
std::optional<DialogTemplate> loadDialogTemplate(ResourceHandle module, unsigned id);

// Dialog base units of a font: average character width and height in pixels.
SIZE dialogBaseUnits(const CFont& font);
// Dialog units to pixels in a template's font.
RECT mapDialogRect(const DialogTemplate& t, RECT dialogUnits);

// A dialog procedure: nonzero when it handled the message (the result of WM_INITDIALOG: set the focus).
using DLGPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Creates the dialog window and its controls, then sends WM_INITDIALOG
// (lParam = initParam) and focuses the first tab stop unless the procedure
// answered 0. `created` runs as soon as the dialog window exists (before the
// controls), for a framework object to attach. 0 on failure.
HWND createDialogIndirect(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM initParam = 0,
                          unsigned templateId = 0, const std::function<void(HWND)>& created = {});
// Creates the template's controls in a window (a dialog's, or a form view's) in the template's font; false
// when one cannot be made.
bool createDialogControls(HWND h, const DialogTemplate& t, const CFont& font);
// Ends a modal dialog: the loop returns `result` and destroys the dialog.
bool endDialog(HWND dialog, std::intptr_t result);
bool isDialogEnded(HWND dialog);
// The dialog manager's keyboard handling (Tab, Return, Escape) for a message of the dialog.
bool isDialogMessage(HWND dialog, MSG& msg);
// Runs a created dialog modally, played by the script; gives the result of endDialog.
// `preTranslate` replaces isDialogMessage (the framework's pre-translation
// chain); it returns true when the message was handled.
std::intptr_t runModalLoop(HWND dialog, const std::function<bool(MSG&)>& preTranslate = {});
// createDialogIndirect and runModalLoop; -1 when the dialog cannot be created.
std::intptr_t dialogBoxIndirectParam(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM initParam = 0,
                                     unsigned templateId = 0);
// From a template resource (module null: the current resource module); -1 when it is missing.
std::intptr_t dialogBoxParam(ResourceHandle module, unsigned id, HWND owner, DLGPROC proc,
                             LPARAM initParam = 0);
// Template id a dialog was made from (0 for none).
unsigned dialogTemplateId(HWND dialog);

// A window's icon (wParam ICON_SMALL or ICON_BIG, lParam a const CBitmap*, null to remove it); a dialog
// keeps a copy and answers WM_GETICON with it.
constexpr UINT WM_SETICON = 0x0080;

// A script's choose step for a control of another class: WM_SCRIPT_CHOOSE with lParam a ScriptChoice*;
// nonzero when the control chose (else `why` may say why not).
constexpr UINT WM_SCRIPT_CHOOSE = WM_USER + 0x3F1;
struct ScriptChoice {
    int index = -1;   // -1: by text
    std::string text; // CP1250
    std::string why;
};

// The control with that id anywhere below a window (depth first, shown windows before hidden ones), or 0.
HWND findControl(HWND root, int id);

// Folder the scripted pictures go to.
std::filesystem::path pictureFolder();

struct DialogRecord {
    long pid = 0;
    unsigned templateId = 0;
    std::string caption, event, detail; // UTF-8
};
std::filesystem::path dialogLogPath();
std::vector<DialogRecord> readDialogRecords();
// Appends a record line (the modal loop's; public for layers that show dialogs of their own).
void recordDialogEvent(HWND dialog, std::string_view event, std::string_view detail);

} // namespace plat

#pragma GCC visibility pop
