#pragma once
// The host services of the module API table that no other part of the
// companion owns: system variables, the captured drawing state, the hand-over
// of a module dialog to the user and back, environment values, the busy
// state, group-code classes, the installation, the event log, moving and
// rotating the last object, the current layer and layer states, setting
// system variables, the CAD's standard linetype and pattern files and the DXF
// version check. Each has the type of its slot (common/export2d.h).

#include "common/export2d.h"
#include "common/resbuf.h"

#include <cstdarg>
#include <cstdint>

resbuf_16* GetVar(const char* name, int valueType);
const char* GetVarStr(const char* name);
double GetDrawingScale();
int GetDrawingUnits();
int BeginModuleDialog(export2d::Window dialog, int* flags);
void EndModuleDialog(export2d::Window dialog, int flags, unsigned char show);
const char* GetAcadEnv(const char* name);
void SetAcadEnv(const char* name, const char* value);
int GetCmdActive();
resbuf_16* GetPickedPoints();
int GetCurrentColor();
bool IsStringGroup(int code);
bool IsBinaryGroup(int code);
unsigned GetInstallFlags();
int GetHostRelease();
int GetHostKind();
unsigned GetVersionTZB();
unsigned GetVersion2D();
void WriteEventLog(unsigned severity, unsigned category, unsigned code, int firstType,
                   std::va_list arguments);
bool MoveRotateLast(const double* base, const char* movePrompt, const char* rotatePrompt);
bool SendCommandNoCancel(const char* text);
// Ends the frame's undo group early: endCommandUndoGroup with alt_send.
void CloseUndoGroup();
const char* GetAppTitle();
int SetCurrentLayer(const char* layer);
int SetCurrentLayerW(const char16_t* layer);
int SetCurrentLayerRemap(const char* text);
int SetCurrentLayerRemapW(const char16_t* text);
int setVar(const char* name, const resbuf_16* value);
void SetLayerState(const char* layer, int flags);
void SetLayerStateW(const char16_t* layer, int flags);
void SetLayersState(const char* const* layers, int count, int flags);
void SetLayersStateW(const char16_t* const* layers, int count, int flags);
const char* GetLinPatFileName(int fileType);
const char* FindLinPatFile(const char* category, int fileType);
int IsDxfVersionSupported(const char* name);
int IsDxfVersionSupportedW(const char16_t* name);
int ReservedService(...);

// The frame's undo group of a command. Begun with `send`, commandUndoOpen
// set; the CAD's groups are read first, once it has run what was sent before.
// Ended with `send` while commandUndoOpen is set (then cleared); where the
// CAD had no group open before the begin, the end is read back (UNDOCTL):
// one refused goes once more, one refused twice leaves its group open and is
// noted for the user (groupEndsToTell). A group open before (the user's own)
// is not the command's to end, nor is one a CAD without UNDOCTL cannot show.
void beginCommandUndoGroup(void (*send)(const char* text));
void endCommandUndoGroup(void (*send)(const char* text));

// Creates the layers (names or layer keys) the drawing does not have yet by
// inserting a definitions file; a name counts as created once its insert ran.
bool EnsureLayers(int count, const char* const* names);
// Has the user or a given geometry select objects (method 0..9, mode 0..5;
// `text` is the prompt, or the point list of method 8) and for modes 3 to 5
// loads the selection as the picked objects.
int SelectObjects(const void* text, int method, int mode, double* point);

// A byte flag set for a scope: the saved value comes back on restore (and at the end of the scope).
class flagGuard {
  public:
    flagGuard(unsigned char& flag, unsigned char value) : flag_(&flag), saved_(flag) { flag = value; }
    ~flagGuard() { restore(); }
    flagGuard(const flagGuard&) = delete;
    flagGuard& operator=(const flagGuard&) = delete;
    unsigned char restore() {
        if (flag_) {
            *flag_ = saved_;
            flag_ = nullptr;
        }
        return saved_;
    }

  private:
    unsigned char* flag_;
    unsigned char saved_;
};
