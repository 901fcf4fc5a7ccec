#include "modules/drenix/shared/drenix_app.h"

#include "common/resbuf.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace drenix {

void** hostApi = nullptr;
int cachedDrawingUnits = 1000;
double cachedDrawingScale = 50.0;
PCutDocument* currentDocument = nullptr;

plat::AFX_MODULE_STATE& moduleState() {
    static plat::AFX_MODULE_STATE state = [] {
        plat::AFX_MODULE_STATE s;
        s.appName = "Drenix";
        return s;
    }();
    return state;
}

CDrenixApp& theApp() {
    static CDrenixApp app;
    return app;
}

vxmodule::ModuleShell& shell() {
    static vxmodule::ModuleShell module{
        &moduleState(), "Drenix.vrx", resourceModuleName, vxmodule::ResourceLife::kept, {}};
    return module;
}

bool bindHost() {
    hostApi = FindExport2D();
    if (!hostApi)
        return false;
    auto units = service<export2d::slotGetDrawingUnits>();
    cachedDrawingUnits = units ? units() : 0;
    auto scale = service<export2d::slotGetDrawingScale>();
    cachedDrawingScale = scale ? scale() : 0.0;
    theApp().textStyleNames.clear();
    if (auto styles = service<export2d::slotGetTextStyles>()) {
        int count = 0;
        if (const char* const* names = styles(&count))
            for (; *names; ++names)
                theApp().textStyleNames.emplace_back(*names);
    }
    return true;
}

std::string moduleText(int id, const char* fallback) {
    plat::ResourceHandle res = plat::findResourceModule(resourceModuleName);
    if (res && id >= 0)
        if (auto text = res->text(static_cast<unsigned>(id)))
            return std::string(*text);
    return fallback ? fallback : "";
}

void dataPath(char* destination, const char* suffix) {
    auto profile = service<export2d::slotGetProfilePath>();
    if (!destination || !profile)
        return;
    char folder[260] = {};
    profile(0, folder, sizeof folder);
    std::snprintf(destination, 260, "%s%s", folder, suffix ? suffix : "");
}

std::string helpTopicPath(const std::string& moduleFile, const char* topic) {
    const size_t cut = moduleFile.find_last_of("\\/");
    std::string path = cut == std::string::npos ? moduleFile : moduleFile.substr(0, cut);
    return path + "\\HELP\\tzb2d.chm" + (topic ? topic : "");
}

void showHelpTopic(const char* topic) {
    plat::ModuleHandle self = plat::findModule("Drenix.vrx");
    std::string file = self ? plat::modulePath(self).string() : std::string();
    if (file.size() >= 4096)
        file.resize(4095);
    // The help launcher stands for HTML Help; without it nothing happens.
    plat::ModuleHandle help = plat::loadModule("vxhelp.dll");
    if (!help)
        return;
    using HelpFn =
        std::uintptr_t (*)(std::uint64_t owner, const char* topic, unsigned command, std::uintptr_t);
    constexpr unsigned displayTopic = 0; // HH_DISPLAY_TOPIC
    if (auto fn = reinterpret_cast<HelpFn>(plat::moduleSymbol(help, "vxHtmlHelp")))
        fn(0, helpTopicPath(file, topic).c_str(), displayTopic, 0);
    plat::freeModule(help);
}

bool beginOutput() {
    auto header = service<export2d::slotDxfHeaderBin>();
    if (!header)
        return false;
    header();
    return true;
}

int selectWithPrompt(const char* prompt, int method, int mode, double* extra) {
    auto select = service<export2d::slotSelectObjects>();
    return select ? select(prompt, method, mode, extra) : -1;
}

namespace {
constexpr int textPickedNotHandedOver = 165; // names DXFIN.DXF
constexpr int textUndoRefused = 166;
constexpr int textNotWrittenBack = 175;
constexpr long long undoCtlGroupOpen = 8; // UNDOCTL: a group is open

// The undo groups around the command's own, as the hand-over saw them
// before its erase.
enum class GroupsAround {
    unseen,    // the CAD does not show its groups (no UNDOCTL), or nothing was handed over
    none,      // the command's group is the only one: its undo takes exactly the command
    usersGroup // a group of the user's is open around it: an undo would take the user's work too
};
GroupsAround groupsAround = GroupsAround::unseen;
// The handles of the objects the erase took (upper case), from the picked
// objects the module loaded; empty when none came through.
std::unordered_set<std::string> pickedHandles;

// UNDOCTL's open-group bit; nothing when the CAD does not answer it.
std::optional<bool> undoGroupOpen() {
    auto getVar = service<export2d::slotGetVarStr>();
    const char* flags = getVar ? getVar("UNDOCTL") : nullptr;
    const std::optional<long long> value = flags ? plat::text::parseInteger(flags) : std::nullopt;
    if (!value)
        return std::nullopt;
    return (*value & undoCtlGroupOpen) != 0;
}

// UNDOCTL shows only whether some group is open, not how many. Ending the
// command's own group shows whether another one is open around it; it is
// begun again at once, so the frame's end still closes the command's group.
GroupsAround seeGroupsAround() {
    auto send = service<export2d::slotSendCommand>();
    const std::optional<bool> open = undoGroupOpen();
    if (!send || !open)
        return GroupsAround::unseen;
    if (!*open)
        return GroupsAround::none; // the selection service opens the command's group before its erase
    send("_UNDO\n_END\n");
    const std::optional<bool> outer = undoGroupOpen();
    send("_UNDO\n_BEGIN\n");
    if (!outer)
        return GroupsAround::unseen;
    return *outer ? GroupsAround::usersGroup : GroupsAround::none;
}

// The handles of the entities the input database holds, as the CAD's erase
// counts them (attributes, vertices and their ends go with their owner).
std::unordered_set<std::string> inputHandles() {
    std::unordered_set<std::string> out;
    auto next = service<export2d::slotAltEntNext>();
    for (const resbuf_16* entity = next ? next(1) : nullptr; entity; entity = next(0)) {
        const resbuf_16* type = findGroup(entity, 0);
        const resbuf_16* handle = findGroup(entity, 5);
        if (!type || !type->value.text || !handle || !handle->value.text)
            continue;
        const std::string kind = plat::text::asciiUpper(type->value.text);
        if (kind != "ATTRIB" && kind != "VERTEX" && kind != "SEQEND")
            out.insert(plat::text::asciiUpper(handle->value.text));
    }
    return out;
}

// Whether the drawing holds every picked object, seen in the drawing: the
// whole of it exported and loaded through the selection service (which
// replaces the loaded picked objects). The export goes in an undo group of
// its own, so that an undo sent after it never takes a step of the user's.
// Nothing when there is nothing to look for or the export did not come.
std::optional<bool> pickedInDrawing() {
    auto send = service<export2d::slotSendCommand>();
    if (pickedHandles.empty() || !send)
        return std::nullopt;
    // An export that did not come changed nothing: it is asked once more.
    int exported = resultFailed;
    for (int attempt = 0; attempt < 2 && exported != resultOk; ++attempt) {
        send("_UNDO\n_BEGIN\n");
        exported = selectWithPrompt(nullptr, 3, 3, nullptr);
        send("_UNDO\n_END\n");
    }
    if (exported != resultOk)
        return std::nullopt;
    const std::unordered_set<std::string> held = inputHandles();
    return std::all_of(pickedHandles.begin(), pickedHandles.end(),
                       [&](const std::string& h) { return held.count(h) > 0; });
}

// The picked objects written back through the output file, as the module
// holds them: the give-back that takes nothing else. A failure the host saw
// put nothing in, so the write goes once more.
TakeBack writeBackSelection() {
    auto giveBack = service<export2d::slotDxfEofBin>();
    for (int attempt = 0; giveBack && attempt < 2; ++attempt)
        if (giveBack(-1) == resultOk)
            return TakeBack::written;
    messageBox(moduleText(textNotWrittenBack), plat::MB_OK | plat::MB_ICONERROR);
    return TakeBack::refused;
}
} // namespace

bool handOverSelection(const char* prompt) {
    return selectWithPrompt(prompt, 2, 0, nullptr) == resultOk && eraseSelection(prompt);
}

bool loadSelection(const char* prompt) {
    groupsAround = GroupsAround::unseen;
    pickedHandles.clear();
    if (selectWithPrompt(prompt, 2, 0, nullptr) != resultOk)
        return false;
    // Mode 5 loads what the erase would take (objects on locked layers left
    // out) and erases nothing: a failure here costs the user nothing.
    if (selectWithPrompt(prompt, 0, 5, nullptr) != resultOk) {
        messageBox(moduleText(textPickedNotHandedOver), plat::MB_OK | plat::MB_ICONERROR);
        return false;
    }
    return true;
}

bool eraseSelection(const char* prompt) {
    groupsAround = seeGroupsAround();
    pickedHandles.clear();
    const bool erased = selectWithPrompt(prompt, 0, 4, nullptr) == resultOk;
    pickedHandles = inputHandles();
    if (erased)
        return true;
    // Nothing more to pick: the export, its load or the erase failed. The
    // erase may have run before the wait for it gave up on the CAD; the undo
    // of the command's group takes it back, and takes nothing else then.
    // Inside the user's group no undo goes, and nothing is written back on
    // an erase the host did not see take.
    if (groupsAround != GroupsAround::usersGroup)
        takeBackSelection();
    messageBox(moduleText(textPickedNotHandedOver), plat::MB_OK | plat::MB_ICONERROR);
    return false;
}

TakeBack takeBackSelection() {
    auto send = service<export2d::slotSendCommand>();
    if (!send)
        return TakeBack::taken; // a host that sends no command took nothing through one
    if (groupsAround == GroupsAround::usersGroup)
        return writeBackSelection();
    // The command's group holds the selection's erase: U ends the open group
    // and takes it back whole. The frame's end of the group comes after it,
    // so that whoever waits for that end sees the drawing given back. A
    // group still open after it means the CAD refused the U, which did
    // nothing: only then is it sent again, never on top of one that ran. A
    // CAD that does not answer UNDOCTL is checked in the drawing: picked
    // objects not there mean the U did nothing, and the check's own group
    // stands between a second U and anything before the command.
    for (int attempt = 0; attempt < 2; ++attempt) {
        send("_u\n");
        if (const std::optional<bool> open = undoGroupOpen()) {
            if (!*open)
                return TakeBack::taken;
            continue;
        }
        const std::optional<bool> back = pickedInDrawing();
        if (!back)
            return TakeBack::unchecked;
        if (*back)
            return TakeBack::taken;
    }
    messageBox(moduleText(textUndoRefused), plat::MB_OK | plat::MB_ICONERROR);
    return TakeBack::refused;
}

void tellOutputUnwritten(TakeBack back) {
    constexpr int textOutputUnwrittenUndone = 164;    // names DXFOUTB.DXF
    constexpr int textOutputUnwrittenUnchecked = 168; // names DXFOUTB.DXF
    constexpr int textOutputUnwrittenWritten = 176;   // names DXFOUTB.DXF
    if (back == TakeBack::refused)
        return; // the refusal was said, with what the user must do
    const int text = back == TakeBack::taken     ? textOutputUnwrittenUndone
                     : back == TakeBack::written ? textOutputUnwrittenWritten
                                                 : textOutputUnwrittenUnchecked;
    messageBox(moduleText(text), plat::MB_OK | plat::MB_ICONERROR);
}

int messageBox(const std::string& text, unsigned type) {
    auto window = service<export2d::slotGetAcadWindow>();
    return plat::messageBox(window ? window() : 0, text.c_str(), QueryAppTitle().c_str(), type);
}

} // namespace drenix
