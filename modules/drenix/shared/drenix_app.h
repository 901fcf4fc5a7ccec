#pragma once
// The shell of the module Drenix.vrx: the module-wide values every export
// refreshes (the host's module API table, the drawing units and scale, the
// drawing's text styles), the module's resource module "Drenix.vxr", the
// paths in the user's profile folder, the help launcher, and the thin
// wrappers of the output session and the selection service. The host lookup,
// the loader beside the host, the resource session and the export entry are
// the module kit's (common/module_host.h).
//
// Everything runs on the companion's main thread inside one export call;
// nothing is locked. Every service of the table is tested before the call.

#include "common/export2d.h"
#include "common/module_export.h"
#include "platform/dialog/afxwin.h"
#include "platform/module/module.h"
#include "platform/resource/resource_module.h"

struct resbuf_16;

#include <string>
#include <vector>

namespace drenix {

// The module's framework state (its resources and application name).
plat::AFX_MODULE_STATE& moduleState();

// Module-wide values, refreshed by every bindHost. Before the first binding
// the units are 1000 per metre and the scale 50.
extern void** hostApi;
extern int cachedDrawingUnits;
extern double cachedDrawingScale;
class PCutDocument;
extern PCutDocument* currentDocument;

// The service in slot N of the bound table; null when the table or the slot is missing.
template <int N> inline typename export2d::SlotTraits<N>::Fn service() {
    return export2d::slot<N>(hostApi);
}

// The names the module's Parts call the kit's host lookup by.
inline void** FindExport2D() {
    return vxmodule::hostTable();
}
inline std::string QueryAppTitle() {
    return vxmodule::hostAppTitle();
}
inline plat::ModuleHandle LoadHostFolderLibrary(const char* name) {
    return vxmodule::loadLibraryBesideHost(name);
}
// Tests stand in for the host programs here (null: the real lookup).
inline void setExport2DFinder(vxmodule::HostTableFinder finder) {
    vxmodule::setHostTableFinder(finder);
}

// Finds the host and refreshes the module-wide values; false without a table.
bool bindHost();

// The file name the resource module is looked up by.
inline constexpr const char* resourceModuleName = "Drenix.vxr";
// The module as its exports see it: its state and its resource module, found
// loaded in the process or loaded beside the module by the first export, and kept.
vxmodule::ModuleShell& shell();

// Holds the module's resources current for one export call (the kit's session).
class CUseDrenixRes : public vxmodule::ResourceSession {
  public:
    CUseDrenixRes() : vxmodule::ResourceSession(shell()) {}
};

// A numbered text of the module's resources (the current ones while a
// CUseDrenixRes is held); `fallback` when the text is missing.
std::string moduleText(int id, const char* fallback = "");

// The profile folder (the host's GetProfilePath, flag 0) followed by
// `suffix`, into a buffer of 260 bytes; the destination is left untouched
// when the table or the slot is missing.
void dataPath(char* destination, const char* suffix);

// Opens a help topic of "HELP\tzb2d.chm" beside the module file through the
// help launcher; nothing when the launcher cannot be loaded.
void showHelpTopic(const char* topic);
// The help file path for a module file (cut after its last '\' or '/').
std::string helpTopicPath(const std::string& moduleFile, const char* topic);

// Opens the host's binary output session; false when the service is missing.
bool beginOutput();
// The host's selection service; -1 when it is missing.
int selectWithPrompt(const char* prompt, int method, int mode, double* extra);

// A message box owned by the CAD's main window, captioned with the host's title.
int messageBox(const std::string& text, unsigned type);
// Numbered text: the host could not write what a command made into the drawing.
inline constexpr int textNotWritten = 159;

// The objects picked with `prompt` handed to the module in two steps: a
// CAD that closes at a prompt or under a dialog saves the drawing, so
// nothing may be erased before the command's last answer. loadSelection
// picks with `prompt` and loads the objects the erase would take (none on a
// locked layer), leaving them in the drawing; false when the pick ended
// (Esc, or Enter without a pick: nothing is said) or nothing came through
// (the user told which file failed). eraseSelection,
// right before the output that replaces them, erases the previous selection
// (the same objects) in the command's group; false when that did not come
// through, the user told why and an erase that ran anyway taken back.
// `replaced` (records the module loaded) are the picked objects the output
// writes anew: the erase then takes just those, selected by a thin crossing
// round a point of each and checked by what the selection's export loads,
// and every other picked object stays in the drawing as it is (leftPicked
// says which: the output must not write them). A selection holding other
// picked objects too is taken when none holds just those; one that misses a
// replaced object or holds one the user did not pick is never erased: false,
// the user told, nothing erased. Without `replaced`, or with a replaced
// object no crossing can be put on (no handle, a shape it has no point for),
// the whole pick goes.
bool loadSelection(const char* prompt);
bool eraseSelection(const char* prompt, const std::vector<const resbuf_16*>& replaced = {});
// Whether the hand-over left this picked record in the drawing. An
// attribute, a vertex or an end goes with the owner before it: `LeftPicked`
// walks the records in their order and tells that too.
class LeftPicked {
  public:
    bool operator()(const resbuf_16* record);

  private:
    bool ownerLeft_ = false;
};
// Gives back what the selection's erase took (and whatever the command did
// since): by the CAD's undo of the command's group where that takes exactly
// the command's steps, checked by UNDOCTL or, on a CAD without it, by the
// picked objects seen in the drawing again. With a group of the user's open
// around the command's (seen before the erase) an undo would take the user's
// work too: the picked objects are written back through the output file
// instead, or, where that cannot be written, the CAD's own export of them
// (made before the erase, less what the erase left) is inserted and seen back
// by content. `taken`: seen back by the undo. `written`: written back, the
// host saw the write go in. `refused`: the CAD refused the undo twice, or
// the write back failed twice, and the user has been told that the drawing
// is not as before the command. `unchecked`: the undo was sent, but neither
// the CAD nor the drawing tells whether it ran. `unsent`: the CAD did not
// take or answer the undo (it is gone, or takes no commands), which is no
// refusal; the user has been told that the objects may be missing. Only
// `taken` and `written` let a message say the objects are back.
enum class TakeBack { taken, written, refused, unchecked, unsent };
TakeBack takeBackSelection();
// Finishes the binary output (DXF_EOF_BIN, mode 1) and gives its result. On
// a CAD that does not say whether it read the file (no handle seed), outside
// the user's undo group, the drawing is exported before and after the insert:
// an insert that brought no new object answers resultError, as one the host
// saw fail. So does an insert after which a CAD that answered UNDOCTL at the
// hand-over answers nothing: it went away, and nobody saw the insert take.
int finishOutput();
// Says that DXFOUTB.DXF could not be written, and whether the selection was
// taken back, written back or its undo only sent; says nothing more after a
// refused or unsent give-back.
void tellOutputUnwritten(TakeBack back);
// Says what failed and that the undo was sent but the CAD cannot say whether it ran.
inline constexpr int textUndoUnchecked = 167;

// The module's application object: the drawing's text styles as the last
// binding read them.
class CDrenixApp {
  public:
    bool InitInstance() { return true; }
    std::vector<std::string> textStyleNames;
};
CDrenixApp& theApp();

// Forgets what the last pick left for its give-back (the undo groups seen,
// the picked objects, the kept export's and copy's names; no file is
// deleted), as the next pick would: for tests, whose host stands in for the
// pick.
void forgetSelection();

} // namespace drenix
