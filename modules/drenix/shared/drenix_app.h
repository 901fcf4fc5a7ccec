#pragma once
// The shell of the module Drenix.vrx: the module-wide values every export
// refreshes (the host's module API table, the drawing units and scale, the
// drawing's text styles), the host lookup, the switch of the framework's
// resources to the module's resource module "Drenix.vxr", the paths in the
// user's profile folder, the help launcher, and the thin wrappers of the
// output session and the selection service.
//
// Everything runs on the companion's main thread inside one export call;
// nothing is locked. Every service of the table is tested before the call.

#include "common/export2d.h"
#include "common/module_export.h"
#include "platform/dialog/afxwin.h"
#include "platform/module/module.h"
#include "platform/resource/resource_module.h"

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

// The host program's module API table ("VORNEXLT.EXE", else "VORNEX2D.ARX",
// then its "GetExport2D"); null without a host, its export or a table.
void** FindExport2D();
// Tests stand in for the host programs here (null: the real lookup).
using Export2DFinder = void** (*)();
void setExport2DFinder(Export2DFinder finder);

// The host's application title; "ERROR" when the host, its table or the slot is missing.
std::string QueryAppTitle();

// Finds the host and refreshes the module-wide values; false without a table.
bool bindHost();

// The module's resources: "Drenix.vxr" as loaded in the process made the
// framework's current resources; null (nothing changed) when it is not loaded.
plat::ResourceHandle useResourceModule();
void restoreResourceModule();
// The file name the resource module is looked up by.
inline constexpr const char* resourceModuleName = "Drenix.vxr";
// Loads "Drenix.vxr" from the module's folder into the process (the first
// export does it once); false when the file is missing or damaged.
bool loadResourceModuleBesideModule();

// The module's state for an export: the first call loads the resource
// module beside the module (a module cannot look itself up while it is
// being loaded), which then stays.
plat::AFX_MODULE_STATE& firstCallState();

// Holds the switch to the module's resources for one export call.
class CUseDrenixRes {
  public:
    CUseDrenixRes() { useResourceModule(); }
    virtual ~CUseDrenixRes() { restoreResourceModule(); }
    CUseDrenixRes(const CUseDrenixRes&) = delete;
    CUseDrenixRes& operator=(const CUseDrenixRes&) = delete;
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

// Loads a library from the host program's folder (a name with '\\' or '/'
// as given; without a host program, by the bare name); null on failure. The
// caller frees it.
plat::ModuleHandle LoadHostFolderLibrary(const char* name);

// A message box owned by the CAD's main window, captioned with the host's title.
int messageBox(const std::string& text, unsigned type);

// The module's application object: the drawing's text styles as the last
// binding read them.
class CDrenixApp {
  public:
    bool InitInstance() { return true; }
    std::vector<std::string> textStyleNames;
};
CDrenixApp& theApp();

} // namespace drenix
