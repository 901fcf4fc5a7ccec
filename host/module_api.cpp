#include "host/module_api.h"

#include "common/text_conv.h"
#include "common/text_fill.h"
#include "dxf/command_state.h"
#include "dxf/database.h"
#include "dxf/dxf_read.h"
#include "dxf/exchange.h"
#include "dxf/exchange_files.h"
#include "dxf/layer_keys.h"
#include "dxf/search_paths.h"
#include "host/acad_env.h"
#include "host/acltcmd.h"
#include "host/cmdline.h"
#include "host/cmdline_text.h"
#include "host/command_text_layers.h"
#include "host/config.h"
#include "host/erase_check.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "host/host_lookup.h"
#include "host/input_services.h"
#include "host/menuwork.h"
#include "host/pick_state.h"
#include "host/process_state.h"
#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kAppTitleText = 131;

struct ResbufFree {
    void operator()(resbuf_16* r) const {
        if (r && r->code == typeString)
            std::free(r->value.text);
        delete r;
    }
};
std::unique_ptr<resbuf_16, ResbufFree> getVarResult;
std::string acadEnvBuffer;
std::string appTitle;
std::string linPatPathBuffer;
resbuf_16* pickedPoints = nullptr;

// A text argument may be a string id of the resource module (up to 0xFFFF).
std::string textOrResource(const char* text) {
    if (!text)
        return {};
    if (reinterpret_cast<std::uintptr_t>(text) <= 0xFFFF)
        return LoadResCString(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(text)));
    return text;
}

std::string colourText(const char* s) {
    return s ? s : "";
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buffer[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    va_end(ap);
    return buffer;
}

} // namespace

resbuf_16* GetVar(const char* name, int valueType) {
    getVarResult.reset();
    std::unique_ptr<resbuf_16, ResbufFree> node(new resbuf_16{});
    node->code = static_cast<std::int16_t>(valueType);
    if (!name || acltGetVar(name, node.get()) != resultOk)
        return nullptr;
    getVarResult = std::move(node);
    return getVarResult.get();
}

const char* GetVarStr(const char* name) {
    resbuf_16* r = GetVar(name, typeString);
    return r ? r->value.text : nullptr;
}

double GetDrawingScale() {
    return drawingScale;
}

int GetDrawingUnits() {
    return drawingUnits;
}

int BeginModuleDialog(export2d::Window dialog, int* flags) {
    int f = 0;
    if (dialog) {
        if (plat::isWindowVisible(dialog)) {
            plat::showWindow(dialog, plat::SW_HIDE);
            f |= 1;
        }
        if (acadMainWindow && plat::getParent(dialog) == acadMainWindow) {
            plat::setParent(dialog, cmdLineWindow.load());
            f |= 2;
        }
    }
    if (acadMainWindow && !plat::isWindowEnabled(acadMainWindow)) {
        f |= 4;
        plat::enableWindow(acadMainWindow, true);
    }
    if (flags)
        *flags = f;
    return 1;
}

void EndModuleDialog(export2d::Window dialog, int flags, unsigned char show) {
    if (dialog) {
        if (flags & 2)
            plat::setParent(dialog, acadMainWindow);
        if ((flags & 1) && show)
            plat::showWindow(dialog, plat::SW_SHOWNORMAL);
    }
    if ((flags & 4) && acadMainWindow)
        plat::enableWindow(acadMainWindow, false);
}

const char* GetAcadEnv(const char* name) {
    char buffer[acadEnvBufferSize] = {};
    if (name)
        GetAcadEnvStr(name, buffer);
    acadEnvBuffer = buffer;
    return acadEnvBuffer.c_str();
}

void SetAcadEnv(const char* name, const char* value) {
    WriteAcadEnvStr(name, value);
}

int GetCmdActive() {
    if (hostBusy)
        return 2;
    char buffer[4076] = {};
    if (acltGetVarText("CMDACTIVE", buffer) != resultOk)
        return -1;
    return (std::atoi(buffer) & ~16) != 0 ? 1 : 0;
}

resbuf_16* GetPickedPoints() {
    return pickedPoints;
}

int GetCurrentColor() {
    const char* text = GetVarStr("CECOLOR");
    if (!text)
        return 256;
    std::string colour = colourText(text);
    for (const char* name : {"BYBLOCK", "DLEBLOK", "VONBLOCK"})
        if (plat::fs::equalsNoCase(colour, name))
            return 0;
    for (const char* name : {"BYLAYER", "DLEHLAD", "VONLAYER"})
        if (plat::fs::equalsNoCase(colour, name))
            return 256;
    return std::atoi(colour.c_str());
}

bool IsStringGroup(int code) {
    return dxfGroupKind(code) == kindText;
}

bool IsBinaryGroup(int code) {
    return dxfGroupKind(code) == kindBinary;
}

unsigned GetInstallFlags() {
    unsigned flags = 0;
    for (char c : ensureConfig()->getInstall()) {
        switch (c | 0x20) {
        case 'z':
            flags |= 1;
            break;
        case 'v':
            flags |= 2;
            break;
        case 'e':
            flags |= 4;
            break;
        case 't':
            flags |= 8;
            break;
        case 'k':
            flags |= 16;
            break;
        case 'a':
            flags |= 32;
            break;
        case 's':
            flags |= 64;
            break;
        case 'm':
            flags |= 128;
            break;
        case 'd':
            flags |= 256;
            break;
        default:
            break;
        }
    }
    return flags;
}

int GetHostRelease() {
    return ConfigHostRelease();
}

int GetHostKind() {
    return ConfigHostKind();
}

unsigned GetVersionTZB() {
    return ensureConfig()->getVersionTZB();
}

unsigned GetVersion2D() {
    return ensureConfig()->getVersion2D();
}

void WriteEventLog(unsigned severity, unsigned category, unsigned code, int firstType,
                   std::va_list arguments) {
    if (!theEventLog)
        return;
    std::va_list copy;
    va_copy(copy, arguments);
    LogEventV(theEventLog, severity, category, code, firstType, copy);
    va_end(copy);
}

bool MoveRotateLast(const double* base, const char* movePrompt, const char* rotatePrompt) {
    auto stepOn = [](const char* prompt) {
        if (prompt == reinterpret_cast<const char*>(1))
            return true; // the default text
        return prompt && *prompt;
    };
    acltCommand(typeString, "_.SELECT", typeString, "_L", typeString, "", acltEnd);
    bool moved = false;
    if (stepOn(movePrompt)) {
        if (acltCommand(typeString, "_.MOVE", typeString, "_P", typeString, "", typePoint3d, base, typeString,
                        "\\", acltEnd) != resultOk) {
            acltCommand(typeString, "_.ERASE", typeString, "_P", typeString, "", acltEnd);
            return false;
        }
        moved = true;
    }
    if (!stepOn(rotatePrompt))
        return true;
    int r = moved ? acltCommand(typeString, "_.ROTATE", typeString, "_P", typeString, "", typeString, "@",
                                typeString, "\\", acltEnd)
                  : acltCommand(typeString, "_.ROTATE", typeString, "_P", typeString, "", typePoint3d, base,
                                typeString, "\\", acltEnd);
    if (r == resultOk)
        return true;
    acltCommand(typeString, "_.ERASE", typeString, "_P", typeString, "", acltEnd);
    return false;
}

namespace {

// How long what was sent before may keep the CAD busy before its group is read.
constexpr int kSentTextsWaitMs = 30000;

// Whether the CAD had an undo group open before the frame began its own;
// nothing when not read (no CAD command line, or no answer).
std::optional<bool> groupOpenBeforeCommand;

// Waits until the CAD has run what was sent before.
void waitForSentTexts() {
    if (AcadBusyHandshake() != busyCleared)
        WaitBusyCleared(kSentTextsWaitMs);
}

} // namespace

void beginCommandUndoGroup(void (*send)(const char* text)) {
    groupOpenBeforeCommand.reset();
    // Without the CAD's command line nothing sent is run: nothing to read back;
    // a CAD that does not answer UNDOCTL has nothing to wait for either.
    // Otherwise the group is read once the CAD has run what was sent before:
    // a group still to be ended would pass for the user's.
    if (CommandLineHasClient() && cadUndoGroupOpen(acltGetVarText).has_value()) {
        waitForSentTexts();
        groupOpenBeforeCommand = cadUndoGroupOpen(acltGetVarText);
    }
    commandUndoOpen = true;
    send("_.UNDO _BEGIN ");
}

void endCommandUndoGroup(void (*send)(const char* text)) {
    if (!commandUndoOpen)
        return;
    commandUndoOpen = false;
    const std::optional<bool> before = std::exchange(groupOpenBeforeCommand, std::nullopt);
    send("_.UNDO _END ");
    // A group open before (the user's own) is not the command's to end.
    if (before != std::optional<bool>(false))
        return;
    for (int attempt = 0; attempt < 2; ++attempt) {
        waitForSentTexts();
        if (cadUndoGroupOpen(acltGetVarText) != std::optional<bool>(true))
            return;
        if (attempt == 0)
            send("_.UNDO _END ");
    }
    ++groupEndsToTell.leftOpen;
}

void CloseUndoGroup() {
    endCommandUndoGroup(alt_send);
}

bool SendCommandNoCancel(const char* text) {
    CloseUndoGroup();
    acltCommandString(text, acltNoCancel);
    return true;
}

const char* GetAppTitle() {
    if (appTitle.empty())
        appTitle = LoadResCString(kAppTitleText);
    return appTitle.c_str();
}

int SetCurrentLayer(const char* layer) {
    return SendCommand(format("_CLAYER\n%s\n", layer ? layer : "").c_str());
}

int SetCurrentLayerW(const char16_t* layer) {
    return SetCurrentLayer(plat::text::utf16ToCp1250(layer ? layer : u"").c_str());
}

int SetCurrentLayerRemap(const char* text) {
    std::string t = textOrResource(text);
    RemapKeys(t);
    return SetCurrentLayer(t.c_str());
}

int SetCurrentLayerRemapW(const char16_t* text) {
    std::u16string t;
    if (reinterpret_cast<std::uintptr_t>(text) <= 0xFFFF)
        t = plat::text::cp1250ToUtf16(textOrResource(reinterpret_cast<const char*>(text)));
    else
        t = text;
    RemapKeysW(t);
    return SetCurrentLayerW(t.c_str());
}

int setVar(const char* name, const resbuf_16* value) {
    if (!value || !name)
        return resultFailed;
    std::string text;
    switch (value->code) {
    case typeReal:
        text = format("_%s\n%.16g\n", name, value->value.real);
        break;
    case typePoint2d:
        text = format("_%s\n%.16g,%.16g\n", name, value->value.point[0], value->value.point[1]);
        break;
    case typeShort:
        text = format("_%s\n%i\n", name, static_cast<int>(value->value.i16));
        break;
    case typeString:
        text = format("_%s\n%s\n", name, value->value.text ? value->value.text : "");
        break;
    case typePoint3d:
        text = format("_%s\n%.16g,%.16g,%.16g\n", name, value->value.point[0], value->value.point[1],
                      value->value.point[2]);
        break;
    case typeLong:
        text = format("_%s\n%li\n", name, static_cast<long>(value->value.i32));
        break;
    default:
        ReportAssertion("Main", 8905, nullptr, "setVar");
        return resultFailed;
    }
    return SendCommand(text.c_str());
}

void SetLayersStateW(const char16_t* const* layers, int count, int flags) {
    if (count <= 0 || !layers)
        return;
    std::u16string list;
    for (int i = 0; i < count; ++i) {
        if (i)
            list += u",";
        list += layers[i] ? layers[i] : u"";
    }
    list += u"\n";
    std::u16string text = u"_-LAYER\n";
    auto pair = [&](int bits, const char16_t* both, const char16_t* other) {
        if (bits == 0)
            return;
        text += bits == 3 ? both : other;
        text += u"\n" + list;
    };
    pair(flags & 3, u"_OFF", u"_ON");
    pair((flags >> 2) & 3, u"_FREEZE", u"_THAW");
    pair((flags >> 4) & 3, u"_LOCK", u"_UNLOCK");
    text += u"\n";
    alt_send(plat::text::utf16ToCp1250(text).c_str());
}

void SetLayersState(const char* const* layers, int count, int flags) {
    if (count <= 0 || !layers)
        return;
    std::vector<std::u16string> wide;
    std::vector<const char16_t*> pointers;
    for (int i = 0; i < count; ++i)
        wide.push_back(plat::text::cp1250ToUtf16(layers[i] ? layers[i] : ""));
    for (const std::u16string& w : wide)
        pointers.push_back(w.c_str());
    SetLayersStateW(pointers.data(), count, flags);
}

void SetLayerState(const char* layer, int flags) {
    SetLayersState(&layer, 1, flags);
}

void SetLayerStateW(const char16_t* layer, int flags) {
    SetLayersStateW(&layer, 1, flags);
}

const char* GetLinPatFileName(int fileType) {
    static const char* const names[][4] = {
        // AutoCAD LT before 2007, AutoCAD LT 2007 on, the other CAD platform, other hosts
        {"ACLTISO.PAT", "ACADLTISO.PAT", "ICADISO.PAT", "ACADISO.PAT"},
        {"ACLT.PAT", "ACADLT.PAT", "ICAD.PAT", "ACAD.PAT"},
        {"ACLTISO.LIN", "ACADLTISO.LIN", "ICADISO.LIN", "ACADISO.LIN"},
        {"ACLT.LIN", "ACADLT.LIN", "ICAD.LIN", "ACAD.LIN"},
    };
    if (fileType < 0 || fileType > 3)
        return nullptr;
    int kind = GetHostKind();
    int column = kind == 0 ? (GetHostRelease() < 2007 ? 0 : 1) : kind == 3 ? 2 : 3;
    return names[fileType][column];
}

const char* FindLinPatFile(const char* category, int fileType) {
    const char* name = GetLinPatFileName(fileType);
    linPatPathBuffer = name ? supportPaths.lookupFile(category, name).substr(0, 4096) : std::string();
    return linPatPathBuffer.c_str();
}

int IsDxfVersionSupported(const char* name) {
    std::string file = textOrResource(name);
    // A drawing's .dwg name stands for the .dxf beside it. Only the file's own
    // extension is judged (without case, as the rest of the name is resolved):
    // a folder named like a drawing ("Old.DWG") stays as it is.
    const std::size_t separator = file.find_last_of("\\/");
    const std::size_t nameAt = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = file.rfind('.');
    if (dot != std::string::npos && dot >= nameAt &&
        plat::fs::equalsNoCase(std::string_view(file).substr(dot), ".dwg"))
        file.replace(dot, 4, ".dxf");
    // A module names the drawing as every caller does (Windows style); a file
    // that cannot be read is not a drawing this host can take.
    dxfDBase db;
    if (file.empty() || readDxf(&db, plat::fs::resolve(file).c_str()) != 0)
        return 0;
    void** table = FindExport2D();
    if (!table)
        return 1;
    auto release = export2d::slot<export2d::slotGetHostRelease>(table);
    int r = release ? release() : 2000;
    int limit = r >= 2011 ? 1027 : 1024;
    return db.level <= limit ? 1 : 0;
}

int IsDxfVersionSupportedW(const char16_t* name) {
    if (!name)
        return IsDxfVersionSupported(nullptr);
    return IsDxfVersionSupported(plat::text::utf16ToCp1250(name).c_str());
}

int ReservedService(...) {
    return 0;
}

// ---- layers and selections

namespace {

bool sameLayerName(const std::string& a, const std::string& b) {
    // CP1250 letters fold by the code page, not by the C locale.
    return plat::fs::equalsNoCase(a, b);
}

} // namespace

bool EnsureLayers(int count, const char* const* names) {
    if (layerMapsChanged) {
        createdLayers.clear();
        layerMapsChanged = 0;
    }
    if (count <= 0 || !names)
        return true;
    std::vector<std::string> all, fresh;
    for (int i = 0; i < count; ++i) {
        if (!names[i] || !*names[i])
            continue;
        std::string name = names[i];
        all.push_back(name);
        auto known = [&](const std::string& s) { return sameLayerName(s, name); };
        if (std::none_of(createdLayers.begin(), createdLayers.end(), known) &&
            std::none_of(fresh.begin(), fresh.end(), known))
            fresh.push_back(name);
    }
    if (fresh.empty())
        return true;
    if (workFolder.empty())
        return false;
    std::string path = workFolder + "\\" + dxfOutDefFileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (writeLayerDefinitions(all, path) < 0)
        return false;
    const std::string script = "_ucs\n_W\n_-insert\n\"*" + path + "\"\n@\n\n\n_ucs\n_P\n";
    if (SendCommand(script.c_str()) != resultOk)
        return false;
    // Only layers whose insert ran exist in the drawing.
    createdLayers.insert(createdLayers.end(), fresh.begin(), fresh.end());
    return true;
}

namespace {

constexpr unsigned kCancelledText = 103;
constexpr unsigned kSelectionFailedText = 126;
constexpr unsigned kFenceMoreText = 129;

int readIntVar(const char* name) {
    char buffer[4076] = "";
    if (acltGetVarText(name, buffer) != resultOk)
        return 0;
    return std::atoi(buffer);
}

void removeFile(const std::string& windowsPath) {
    std::error_code ec;
    std::filesystem::remove(plat::fs::resolve(windowsPath), ec);
}

// Points of a fence picked by the user; the prompt asks for "more" from the third point on.
int pickFencePoints(const char* prompt, resbuf_16*& points) {
    std::string text = textOrResource(prompt);
    resbuf_16** tail = &points;
    const double* base = nullptr;
    int count = 0;
    for (;;) {
        double p[3] = {};
        int r = GetPoint(base, text.c_str(), p);
        if (r != resultOk) {
            if (r == acltEnd)
                return resultOk;
            freeResbufList(points);
            points = nullptr;
            return r;
        }
        auto* node = static_cast<resbuf_16*>(std::calloc(1, sizeof(resbuf_16)));
        if (!node)
            return resultFailed;
        node->code = typePoint3d;
        std::copy(p, p + 3, node->value.point);
        *tail = node;
        base = node->value.point;
        tail = &node->next;
        if (++count == 2) {
            while (!text.empty() && (text.back() == ' ' || text.back() == ':'))
                text.pop_back();
            text += " " + LoadResCString(kFenceMoreText) + ":";
        }
    }
}

// Thin crossing polygons along the fence, one per segment.
int sendFence(const resbuf_16* points, int mode) {
    int result = resultFailed;
    bool first = true;
    for (const resbuf_16* p = points; p && p->next; p = p->next) {
        const double* P = p->value.point;
        const double* Q = p->next->value.point;
        const double o[3] = {-(P[1] - Q[1]) * 0.001, (P[0] - Q[0]) * 0.001, (P[2] - Q[2]) * 0.001};
        std::string text = first && mode == 0 ? "_SELECT\n_CP\n" : "_SELECT\n_P\n_CP\n";
        first = false;
        const double corners[4][3] = {{P[0] + o[0], P[1] + o[1], P[2] + o[2]},
                                      {P[0] - o[0], P[1] - o[1], P[2] - o[2]},
                                      {Q[0] - o[0], Q[1] - o[1], Q[2] - o[2]},
                                      {Q[0] + o[0], Q[1] + o[1], Q[2] + o[2]}};
        for (const auto& c : corners)
            text += format("_non %.10g,%.10g,%.10g\n", c[0], c[1], c[2]);
        text += "\n\n";
        result = SendCommand(text.c_str());
        if (result != resultOk)
            break;
    }
    return result;
}

int runSelection(const char* text, unsigned method, int mode, double* point) {
    const bool fresh = mode == 0;
    const double* at = point;
    switch (method) {
    case 0:
        return resultOk;
    case 1: {
        int r = fresh ? acltCommand(typeString, "_SELECT", typeString, "_SI", typeString, "\\", acltEnd)
                      : acltCommand(typeString, "_COPY", typeString, "_P", typeString, "\\", typeString, "",
                                    typeString | acltNeverNewline, "\x03", acltEnd);
        if (r == resultOk && point) {
            resbuf_16 last{};
            last.code = typePoint3d;
            if (acltGetVar("LASTPOINT", &last) == resultOk)
                std::copy(last.value.point, last.value.point + 3, point);
        }
        return r;
    }
    case 2:
        return fresh ? acltCommand(typeString, "_SELECT", typeString, "\\", acltEnd)
                     : acltCommand(typeString, "_SELECT", typeString, "_P", typeString, "\\", acltEnd);
    case 3:
        return fresh ? acltCommand(typeString, "_SELECT", typeString, "_ALL", typeString, "", acltEnd)
                     : acltCommand(typeString, "_SELECT", typeString, "_P", typeString, "_ALL", typeString,
                                   "", acltEnd);
    case 4:
        return fresh ? acltCommand(typeString, "_SELECT", typeString, "_L", typeString, "", acltEnd)
                     : acltCommand(typeString, "_SELECT", typeString, "_P", typeString, "_L", typeString, "",
                                   acltEnd);
    case 6:
        if (!at)
            return resultFailed;
        return fresh ? acltCommand(typeString, "_SELECT", typeString, "_C", typeString, "_NON", typePoint2d,
                                   at, typeString, "_NON", typePoint2d, at, typeString, "", acltEnd)
                     : acltCommand(typeString, "_SELECT", typeString, "_P", typeString, "_C", typePoint2d, at,
                                   typePoint2d, at, typeString, "", acltEnd);
    case 7:
        return fresh ? acltCommand(typeString, "_SELECT", typeString, "_C", typeString, "\\", acltEnd)
                     : acltCommand(typeString, "_SELECT", typeString, "_P", typeString, "_C", typeString,
                                   "\\", acltEnd);
    case 9:
        return acltCommand(typeString, "_SELECT", typeString, "_P", acltEnd);
    case 5:
    case 8: {
        freeResbufList(pickedPoints);
        pickedPoints = nullptr;
        resbuf_16* points = nullptr;
        if (method == 8) {
            points = copyResbufList(reinterpret_cast<const resbuf_16*>(text));
        } else {
            int r = pickFencePoints(text, points);
            if (r != resultOk)
                return r;
        }
        pickedPoints = points;
        return sendFence(pickedPoints, mode);
    }
    default:
        return resultFailed;
    }
}

// "%s": the check file of the erase of the objects picked for a module, which did not come.
constexpr unsigned kEraseUnseenText = 1481;

// Erases the previous selection set, `picked` its objects: the erase is seen
// by the check export, not taken from the CAD's answer, and one refused is
// sent once more. False when it was refused twice (nothing was erased), or
// no check file came: whether the erase took nobody saw, the user hears of
// the file, and the module's undo of its command group gives back what the
// erase may have taken.
bool erasePicked(const std::unordered_set<std::string>& picked, bool filedia, bool highlight) {
    const std::string head =
        std::string(filedia ? "_FILEDIA\n0\n" : "") + (highlight ? "_HIGHLIGHT\n0\n" : "");
    const std::string foot =
        std::string(filedia ? "_FILEDIA\n1\n" : "") + (highlight ? "_HIGHLIGHT\n1\n" : "");
    const EraseSeen seen = eraseTook(
        "_ERASE\n_P\n\n", [&] { return picked; },
        [&](const std::string& text) {
            acltCommand(typeString | acltNeverNewline, (head + text + foot).c_str(), acltPausedNoCancel);
        },
        CheckPath::forwardSlashes);
    if (seen == EraseSeen::unchecked) {
        // The companion's text, also while the module's resources are current.
        const std::string text = withDetail(OwnResCString(kEraseUnseenText), "%s", eraseCheckPath());
        plat::messageBox(acadMainWindow, text.c_str(), QueryAppTitle().c_str(),
                         plat::MB_OK | plat::MB_ICONERROR);
    }
    return seen == EraseSeen::taken;
}

// The command's undo group takes the erase back: nothing is erased before the
// group the frame began is seen open. A refused UNDO BEGIN opened none and
// is sent once more (the frame's own END closes it); a CAD that does not
// answer UNDOCTL is taken at its word.
bool commandGroupSeenOpen() {
    if (!commandUndoOpen)
        return true;
    for (int attempt = 0; cadUndoGroupOpen(acltGetVarText) == false; ++attempt) {
        if (attempt == 1)
            return false;
        acltCommand(typeString, "_.UNDO", typeString, "_BEGIN", acltNoCancel);
    }
    return true;
}

// Has the CAD write the selection to DXFIN.DXF and loads it as the picked objects.
int exportSelection(int mode) {
    if (workFolder.empty())
        return resultFailed;
    const std::string windowsPath = workFolder + "\\" + dxfInFileName;
    std::string path = windowsPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    // The path goes between quotes into a script: nothing in it may end the text or the line.
    if (path.find_first_of("\"\r\n") != std::string::npos)
        return resultFailed;
    const bool filedia = readIntVar("FILEDIA") == 1;
    const bool highlight = readIntVar("HIGHLIGHT") == 1;
    std::string script;
    if (filedia)
        script += "_FILEDIA\n0\n";
    if (highlight)
        script += "_HIGHLIGHT\n0\n";
    script += "_DXFOUT\n\"" + path + "\"\n_O\n_P\n\n_BINARY\n";
    if (filedia)
        script += "_FILEDIA\n1\n";
    if (highlight)
        script += "_HIGHLIGHT\n1\n";
    const SelectionExportScope underWay;
    // A file that stays (read-only, left from before) would pass for the selection.
    if (!clearWorkFile(dxfInFileName))
        return resultFailed;
    if (acltCommand(typeString | acltNeverNewline, script.c_str(), acltPausedNoCancel) != resultOk) {
        removeFile(windowsPath);
        return resultFailed;
    }
    int loaded = LoadPickedObjects(mode >= 4);
    // The objects the erase is to take (a locked layer's stay), read before the file goes.
    std::unordered_set<std::string> picked;
    if (dxfDBase db; mode == 4 && loaded > 0 && readWorkFile(db, dxfInFileName))
        picked = handlesOf(db, true);
    removeFile(windowsPath);
    if (loaded <= 0)
        return resultFailed;
    dxfInLeftInDrawing = mode != 4;
    // Erased only once they are held: a failed load must not cost the user the objects.
    if (mode == 4 && (!commandGroupSeenOpen() || !erasePicked(picked, filedia, highlight)))
        return resultFailed;
    return resultOk;
}

} // namespace

int SelectObjects(const void* given, int method, int mode, double* point) {
    const char* text = static_cast<const char*>(given);
    const unsigned char saved = pickInProgress.exchange(1);
    struct Restore {
        unsigned char value;
        ~Restore() { pickInProgress = value; }
    } restore{saved};
    const unsigned m = static_cast<unsigned>(method);
    if (text && m != 5 && m != 8)
        CmdLinePrintLineMW(textOrResource(text).c_str());
    if (static_cast<unsigned>(mode) > 5)
        return resultFailed;
    int result = resultFailed;
    if (m <= 9 && !(mode == 1 && m != 0) && !(mode >= 2 && m == 9))
        result = runSelection(text, m, mode, point);
    if (result == resultCancel) {
        CmdLineAppendMW(LoadResCString(kCancelledText).c_str());
        return resultCancel;
    }
    if (result != resultOk) {
        CmdLineAppendMW(LoadResCString(kSelectionFailedText).c_str());
        return result;
    }
    if (mode <= 2)
        return resultOk;
    return exportSelection(mode);
}
