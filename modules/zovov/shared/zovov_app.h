#pragma once
// The description module's application object and what every export runs
// first: where the module runs (inside the companion or in the CAD-resident
// host), the host functions bound by name, the paths of its settings files,
// and two small utilities (decimal formatting; the 4x4 matrix lives in
// matrix4.h). The module API table, the libraries beside the host and the
// export entry are the module kit's (common/module_host.h).

#include "common/module_export.h"
#include "platform/dialog/afxwin.h"
#include "platform/module/module.h"

#include <filesystem>
#include <string>
#include <string_view>

struct resbuf_16;

namespace zovov {

// The host functions the module calls, bound by export name.
struct HostFunctions {
    resbuf_16* (*alt_entnext)(int restart) = nullptr;
    int (*alt_entmake)(const resbuf_16* list) = nullptr;
    int (*alt_entmake_txt)(const resbuf_16* list) = nullptr;
    int (*alt_entmake_bin)(const resbuf_16* list) = nullptr;
    bool (*makeblockdef_txt)(const char* name) = nullptr;
    resbuf_16* (*alt_blknext)(int restart) = nullptr;
    // The picked drawing's layer record of a name (companion only; may be missing).
    resbuf_16* (*alt_layerfind)(const char* name) = nullptr;
    void (*err_message)(const char* text) = nullptr;
    int (*GetProfilePath)(int flag, char* buffer, int size) = nullptr;
    // CAD-resident host only: the handle text of a block record (buffer of 100 bytes).
    bool (*GetBlockHandle)(const char* name, char* handle) = nullptr;
    // CAD-resident host only: the current dimension style's name (buffer of 260 bytes).
    void (*GetDimstyle)(char* name) = nullptr;
};
extern HostFunctions host;

// The colour the entity builders of the module give what they build; the
// drivers set it at the start of every call.
extern int entityColour;

// The module's numbered texts from its resources ("" for an unknown number
// or before the resources are loaded).
const char* ZovovText(int id);
// The module's icon 137 set as a dialog's big and small icon; nothing when the resources lack it.
void SetModuleIcon(plat::CWnd& dialog);
enum : int {
    textHostMissing = 2,
    textMtextWidthMissing = 16,
    textBlockMissing = 22,
    textFunctionMissing = 23,
    textCutToField = 33,
    textTooLongForDrawing = 41,
    textNotWritten = 43, // the host could not write what a command made into the drawing
};
// The most characters a text value of the drawing holds: the DXF writer cuts
// what is longer, so longer texts are refused before anything is drawn.
inline constexpr std::size_t drawingTextLimit = 255;

// How the host and its exports are found; replaceable so tests can stand in
// for the host programs.
struct HostLookup {
    plat::ModuleHandle (*findModule)(const char* name);
    void* (*symbol)(plat::ModuleHandle module, const char* name);
    // The process's main program file path.
    std::string (*programPath)();
};
HostLookup defaultHostLookup();
void SetHostLookup(const HostLookup& lookup);

class CZovovApp {
  public:
    CZovovApp();
    ~CZovovApp();
    CZovovApp(const CZovovApp&) = delete;
    CZovovApp& operator=(const CZovovApp&) = delete;

    // Start-up (run once, by the first InitModule): the shared settings paths
    // and the current-layer label.
    int InitInstance();
    int ExitInstance();
    // Run first by every export: host kind, host binding and the paths. False
    // when the host or a required export is missing (the user has been told).
    bool InitModule();
    bool BindHost(const char* hostModuleName);
    bool IsCurrentLayerLabel(const char* name) const;
    // Makes the resource module `file` the module's resources (tests; the
    // exports load the one beside the module); false when it cannot be read.
    bool LoadResources(const std::filesystem::path& file);

    bool started = false;
    bool companionMode = false;
    char tzbIniPath[260] = {};
    char settingsPath[260] = {};
    char hostFolder[260] = {};
    char profileFolder[260] = {};
    char textSettingsPath[260] = {};
    std::string currentLayerLabel;
    plat::ModuleHandle hostModule = nullptr;
    // The module's framework state: its resources and application name.
    plat::AFX_MODULE_STATE moduleState;
};

// The module's single application object.
CZovovApp& theApp();

// The module as its exports see it: the application object's state, its
// resource module "Zovov.vxr" beside "Zovov.vrx", loaded once and kept.
vxmodule::ModuleShell& shell();

// The host binding an export runs before its body (CZovovApp::InitModule):
// false when the host or a required export is missing (the user has been
// told). Exports that test their host first run it themselves.
bool BeginExport();

// The host's application title (its table's GetAppTitle), or null.
const char* HostAppTitle();

// Rewrites a numeric text with `decimals` decimals (the leading number only;
// text without one gives 0).
void FormatDecimals(std::string& text, unsigned decimals);

// The one reader of the module's numeric fields and stored numbers: a
// decimal comma or point, blanks around; false for an empty text, anything
// after the number, NaN, infinities and values beyond a double.
bool ReadNumber(std::string_view text, double& value);
// A field's text for a value: `decimals` decimals and a decimal comma.
std::string NumberText(double value, unsigned decimals);
// Rewrites a field's text as NumberText of what it reads; false (the text
// unchanged) when ReadNumber refuses it.
bool FormatNumber(std::string& text, unsigned decimals);

// A plain message box without owner, with an empty caption and an OK button.
void ShowPlainMessage(const char* text);
// A message box of the module. A text left empty by resources that are
// absent goes to the host's error box, which shows its own text; without a
// host, the module's own words say what is missing.
int ShowModuleBox(std::uint64_t owner, const char* text, const char* caption, unsigned type);

// Copies at most size - 1 bytes of `text` (null: empty) and a terminator
// into `field`; false when the text was cut (CP1250 is one byte a
// character, so any byte is a character boundary).
bool CopyBounded(char* field, size_t size, const char* text);
// Tells the user that a text was cut to `maxChars` characters (on the CAD's
// command line when the host is bound, else in a message box).
void ReportCut(size_t maxChars);
// CopyBounded, and ReportCut when the text was cut.
void CopyField(char* field, size_t size, const char* text);

} // namespace zovov
