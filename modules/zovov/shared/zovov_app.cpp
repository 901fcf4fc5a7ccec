/*
 * Holds the module's link to its host program, along with its texts, messages, paths and number
 * formatting. An export begins with BeginExport, which goes through InitModule: the start-up runs
 * once, then the host's functions are bound into `host` and the folders and settings path are
 * worked out. Searches for modules and functions go through the replaceable `lookup`, and shared
 * state lives in the single theApp object. Until the binding has succeeded the pointers in `host`
 * may be null, which is why the message functions test err_message before using it.
 */
#include "modules/zovov/shared/zovov_app.h"

#include "common/export2d.h"
#include "common/module_host.h"
#include "platform/text/number.h"

#include "platform/msgbox/msgbox.h"
#include "platform/resource/resource_module.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <strings.h>
#include <system_error>
#include <type_traits>

namespace zovov {

// Filled by BindHost. Optional entries without a substitute can stay null after a successful
// binding, so their callers must test them.
HostFunctions host;
int entityColour = 256;

namespace {

plat::ModuleHandle findByName(const char* name) {
    return plat::findModule(name);
}
void* symbolOf(plat::ModuleHandle module, const char* name) {
    return plat::moduleSymbol(module, name);
}
std::string mainProgramPath() {
    return plat::programPath().string();
}

// Starts out equal to defaultHostLookup(), which gives the same three functions for putting it
// back after a SetHostLookup.
HostLookup lookup = {findByName, symbolOf, mainProgramPath};

// The host program: the first of the two names that is loaded.
plat::ModuleHandle findHost(const char* first, const char* second) {
    plat::ModuleHandle h = lookup.findModule(first);
    return h ? h : lookup.findModule(second);
}

// The module text is itself the format, so it has to take exactly one string. If the text is
// missing the result is empty, and ShowModuleBox falls back to its own wording.
void showFormatted(int id, const char* arg) {
    char text[512];
    std::snprintf(text, sizeof text, ZovovText(id), arg);
    ShowPlainMessage(text);
}

// Appends a separator unless the folder already ends in one.
void endWithSeparator(char* folder, size_t size) {
    size_t n = std::strlen(folder);
    // Needs room for the separator and the zero: in 260 bytes a folder of up to 258 characters
    // gets one, a longer one stays as it is. An empty folder stays empty, so it never turns into a
    // root.
    if (n > 0 && folder[n - 1] != '\\' && folder[n - 1] != '/' && n + 1 < size) {
        folder[n] = '\\';
        folder[n + 1] = 0;
    }
}

// Joins in a string first and cuts only the finished path to the buffer. A cut is not reported,
// unlike in CopyField.
void joinPath(char* out, size_t size, const char* folder, const char* rest) {
    CopyBounded(out, size, (std::string(folder) + rest).c_str());
}

} // namespace

void SetModuleIcon(plat::CWnd& dialog) {
    constexpr unsigned moduleIcon = 137;
    plat::ResourceHandle res = theApp().moduleState.resources;
    auto png = res ? res->resource("ICON", moduleIcon) : std::nullopt;
    plat::CBitmap icon;
    // Without resources, or with an icon that does not load, the dialog keeps the icon it has.
    if (png && icon.LoadPng(*png)) {
        dialog.SetIcon(&icon, plat::TRUE);
        dialog.SetIcon(&icon, plat::FALSE);
    }
}

// Gives an empty string, not null, when there is nothing to show, so the result can go straight
// into a format call.
const char* ZovovText(int id) {
    plat::ResourceHandle res = theApp().moduleState.resources;
    if (!res || id < 0)
        return "";
    // The module's texts live as long as the module: the views stay valid.
    static std::map<int, std::string> texts;
    // A map's entries stay in place when others are added, so pointers handed out earlier remain
    // good. A text once fetched is kept even if LoadResources later sets another file; calls
    // without resources store nothing.
    auto it = texts.find(id);
    if (it == texts.end())
        it = texts.emplace(id, vxmodule::moduleText(res, id)).first;
    return it->second.c_str();
}

// A failed load leaves the resources set before in use.
bool CZovovApp::LoadResources(const std::filesystem::path& file) {
    std::string error;
    plat::ResourceHandle h = plat::loadResourceModule(file, &error);
    if (!h)
        return false;
    moduleState.resources = h;
    return true;
}

HostLookup defaultHostLookup() {
    return {findByName, symbolOf, mainProgramPath};
}

// Takes effect for later searches only: a host module BindHost has already found is kept.
void SetHostLookup(const HostLookup& l) {
    lookup = l;
}

void ShowPlainMessage(const char* text) {
    ShowModuleBox(0, text, "", plat::MB_OK);
}

// Null and empty text are treated alike. With no text the host's err_message gets an empty string
// and the caller IDOK, whatever buttons `type` asked for; without a host the fixed sentence below
// is shown, as it needs no resources.
int ShowModuleBox(std::uint64_t owner, const char* text, const char* caption, unsigned type) {
    if (text && *text)
        return plat::messageBox(owner, text, caption, type);
    if (host.err_message) {
        host.err_message("");
        return plat::IDOK;
    }
    return plat::messageBox(owner, "Modul Zovov nemůže zobrazit své hlášení: chybí soubor jeho textů.",
                            caption, type);
}

void ReportCut(size_t maxChars) {
    char text[200];
    // The text is a format for one int, hence the cast from size_t.
    std::snprintf(text, sizeof text, ZovovText(textCutToField), static_cast<int>(maxChars));
    if (host.err_message)
        host.err_message(text);
    else
        ShowPlainMessage(text);
}

void CopyField(char* field, size_t size, const char* text) {
    // The limit reported leaves out the closing zero: a field of 32 bytes reports 31.
    if (!CopyBounded(field, size, text))
        ReportCut(size - 1);
}

// Returns whether the whole text fitted, and ends the field with a zero either way. Four bytes
// take "abc" whole, while "abcd" becomes "abc" and gives false. A null text counts as empty, and a
// size of 0 writes nothing.
bool CopyBounded(char* field, size_t size, const char* text) {
    if (size == 0)
        return false;
    if (!text)
        text = "";
    size_t n = std::strlen(text);
    bool whole = n < size;
    if (!whole)
        n = size - 1;
    std::memcpy(field, text, n);
    field[n] = 0;
    return whole;
}

CZovovApp::CZovovApp() {
    // The name is also part of a path: InitModule builds the settings file dat\Zovov.dat from it.
    moduleState.appName = "Zovov";
}

CZovovApp::~CZovovApp() = default;

int CZovovApp::InitInstance() {
    plat::ModuleHandle h = findHost("VORNEX2D.ARX", "VORNEXLT.EXE");
    auto getProfilePath =
        h ? reinterpret_cast<int (*)(int, char*, int)>(lookup.symbol(h, "GetProfilePath")) : nullptr;
    // Without a host that tells the profile folder the paths stay empty.
    if (getProfilePath) {
        // textSettingsPath serves first as the buffer for the profile folder. The folder is then
        // copied to `profile`, because both final paths are built from it and the second
        // overwrites this buffer.
        getProfilePath(0, textSettingsPath, sizeof textSettingsPath);
        textSettingsPath[sizeof textSettingsPath - 1] = 0;
        char profile[260];
        CopyBounded(profile, sizeof profile, textSettingsPath);
        endWithSeparator(profile, sizeof profile);
        joinPath(tzbIniPath, sizeof tzbIniPath, profile, "DAT\\TZB.INI");
        joinPath(textSettingsPath, sizeof textSettingsPath, profile, "DAT\\LTTEXT.DAT");
    }
    currentLayerLabel = "*Aktuální*";
    return 1;
}

int CZovovApp::ExitInstance() {
    AFX_MANAGE_STATE(&moduleState);
    return 0;
}

bool CZovovApp::InitModule() {
    // The start-up runs before the first export's work, not while the host
    // is still loading the module (the loader is not to be re-entered then).
    if (!started) {
        // Set before the call, so the start-up runs once even if the binding below fails; the
        // binding itself is repeated with each call.
        started = true;
        InitInstance();
    }
    char program[260];
    CopyBounded(program, sizeof program, lookup.programPath().c_str());
    const char* slash = std::strrchr(program, '/');
    const char* back = std::strrchr(program, '\\');
    // Either kind of separator may occur, and the later one ends the folder.
    const char* sep = slash > back ? slash : back;
    const char* file = sep ? sep + 1 : program;
    char folder[260] = {};
    if (sep)
        CopyBounded(folder, static_cast<size_t>(sep - program) + 2, program);

    // The program's Windows-style name: installed without an extension here,
    // "vornexlt" is "VORNEXLT.EXE".
    std::string name = file;
    if (name.find('.') == std::string::npos)
        name += ".EXE";
    if (strcasecmp(name.c_str(), "VORNEXLT.EXE") == 0)
        companionMode = true;
    // The mode has to be settled first: it picks the host's name here and decides in BindHost
    // which functions are required.
    if (!BindHost(companionMode ? "VORNEXLT.EXE" : "VORNEX2D.ARX"))
        return false;
    // Bound without a test by the binding; a host without it cannot tell
    // where the module's settings live.
    if (!host.GetProfilePath) {
        showFormatted(textFunctionMissing, "GetProfilePath");
        return false;
    }
    host.GetProfilePath(0, profileFolder, sizeof profileFolder);
    profileFolder[sizeof profileFolder - 1] = 0;
    endWithSeparator(profileFolder, sizeof profileFolder);
    CopyBounded(hostFolder, sizeof hostFolder, folder);
    char rest[260];
    std::snprintf(rest, sizeof rest, "dat\\%s.dat", moduleState.appName.c_str());
    joinPath(settingsPath, sizeof settingsPath, profileFolder, rest);
    return true;
}

bool CZovovApp::BindHost(const char* hostModuleName) {
    // The module is searched for once and kept; the function pointers are fetched anew with each
    // call.
    if (!hostModule) {
        hostModule = lookup.findModule(hostModuleName);
        if (!hostModule) {
            ShowPlainMessage(ZovovText(textHostMissing));
            return false;
        }
    }
    // Stores the symbol even when it is null. Only a missing required function shows a message and
    // gives false, and the && chains below then stop, so the user sees one message and not a
    // series.
    auto bind = [&](auto& pointer, const char* name, bool required) {
        pointer =
            reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(lookup.symbol(hostModule, name));
        if (!pointer && required) {
            showFormatted(textFunctionMissing, name);
            return false;
        }
        return true;
    };
    if (!bind(host.alt_entnext, "alt_entnext", true) || !bind(host.alt_entmake, "alt_entmake", true))
        return false;
    if (!bind(host.alt_entmake_txt, "alt_entmake_txt", false))
        return false;
    // The text and binary variants fall back to the plain function, so callers can use all three
    // without a test.
    if (!host.alt_entmake_txt)
        host.alt_entmake_txt = host.alt_entmake;
    bind(host.alt_entmake_bin, "alt_entmake_bin", false);
    if (!host.alt_entmake_bin)
        host.alt_entmake_bin = host.alt_entmake;
    // The first two are required only in companion mode; otherwise they may stay null.
    if (!bind(host.makeblockdef_txt, "makeblockdef_txt", companionMode) ||
        !bind(host.alt_blknext, "alt_blknext", companionMode) || !bind(host.err_message, "err_message", true))
        return false;
    bind(host.GetProfilePath, "GetProfilePath", false);
    bind(host.alt_layerfind, "alt_layerfind", false);
    if (companionMode)
        return true;
    return bind(host.GetBlockHandle, "GetBlockHandle", true) && bind(host.GetDimstyle, "GetDimstyle", true);
}

bool CZovovApp::IsCurrentLayerLabel(const char* name) const {
    return name && strcasecmp(name, currentLayerLabel.c_str()) == 0;
}

// Built on first use, so it does not depend on the order in which the files' globals are set up.
CZovovApp& theApp() {
    static CZovovApp app;
    return app;
}

vxmodule::ModuleShell& shell() {
    // Asking for theApp() here completes the app first, so it also outlives the shell that points
    // into it.
    static vxmodule::ModuleShell module{
        &theApp().moduleState, "Zovov.vrx", "Zovov.vxr", vxmodule::ResourceLife::kept, {}};
    return module;
}

// When this gives false the user has already seen a message, so a caller can simply stop.
bool BeginExport() {
    return theApp().InitModule();
}

const char* HostAppTitle() {
    // Null if the host's table has no such function; callers have to allow for that.
    auto getAppTitle = export2d::slot<export2d::slotGetAppTitle>(vxmodule::hostTable());
    return getAppTitle ? getAppTitle() : nullptr;
}

// Rewrites the text in any case, with a decimal point: "12,5" with two decimals becomes "12.50".
// FormatNumber below differs on both counts, leaving unreadable text alone and writing a comma.
void FormatDecimals(std::string& text, unsigned decimals) {
    char format[32];
    std::snprintf(format, sizeof format, "%%.%uf", decimals);
    char out[512];
    // The leading number, a point or a Czech comma; 0 for one that is no finite number.
    const double v = plat::text::parseLeadingNumber(text).value_or(0.0);
    std::snprintf(out, sizeof out, format, v);
    text = out;
}

// Leaves `value` as it was when the text is no number, so a caller's default survives.
bool ReadNumber(std::string_view text, double& value) {
    // The one number reader: a point or a Czech comma, finite only.
    auto v = plat::text::parseNumber(text);
    if (!v)
        return false;
    value = *v;
    return true;
}

std::string NumberText(double value, unsigned decimals) {
    char out[512];
    std::snprintf(out, sizeof out, "%.*f", static_cast<int>(decimals), value);
    std::string text = out;
    // The format writes no thousands separators, so the only point is the decimal one: 1234.5 with
    // two decimals gives "1234,50".
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

bool FormatNumber(std::string& text, unsigned decimals) {
    double v = 0;
    if (!ReadNumber(text, v))
        return false;
    text = NumberText(v, decimals);
    return true;
}

} // namespace zovov
