#include "modules/drenix/shared/drenix_app.h"

#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/number.h"

#include <cstdio>
#include <cstring>
#include <optional>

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
} // namespace

bool handOverSelection(const char* prompt) {
    return selectWithPrompt(prompt, 2, 0, nullptr) == resultOk && eraseSelection(prompt);
}

bool loadSelection(const char* prompt) {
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
    // Nothing more to pick: the export, its load or the erase failed. The
    // erase may have run before the wait for it gave up on the CAD; the undo
    // of the command's group takes it back, and takes nothing else then.
    if (selectWithPrompt(prompt, 0, 4, nullptr) != resultOk) {
        takeBackSelection();
        messageBox(moduleText(textPickedNotHandedOver), plat::MB_OK | plat::MB_ICONERROR);
        return false;
    }
    return true;
}

TakeBack takeBackSelection() {
    // The command's group holds the selection's erase: U ends the open group
    // and takes it back whole. The frame's end of the group comes after it,
    // so that whoever waits for that end sees the drawing given back.
    constexpr int textUndoRefused = 166;
    constexpr long long undoCtlGroupOpen = 8; // UNDOCTL: a group is open
    auto send = service<export2d::slotSendCommand>();
    if (!send)
        return TakeBack::taken; // a host that sends no command took nothing through one
    auto getVar = service<export2d::slotGetVarStr>();
    // The send returns once the CAD has run it. A group still open after it
    // means the CAD refused the U, which did nothing: only then is it sent
    // again, never on top of one that ran. A CAD that does not answer
    // UNDOCTL leaves the U unchecked: nothing may say the objects are back.
    for (int attempt = 0; attempt < 2; ++attempt) {
        send("_u\n");
        const char* flags = getVar ? getVar("UNDOCTL") : nullptr;
        const std::optional<long long> value = flags ? plat::text::parseInteger(flags) : std::nullopt;
        if (!value)
            return TakeBack::unchecked;
        if (!(*value & undoCtlGroupOpen))
            return TakeBack::taken;
    }
    messageBox(moduleText(textUndoRefused), plat::MB_OK | plat::MB_ICONERROR);
    return TakeBack::refused;
}

void tellOutputUnwritten(TakeBack back) {
    constexpr int textOutputUnwrittenUndone = 164;    // names DXFOUTB.DXF
    constexpr int textOutputUnwrittenUnchecked = 168; // names DXFOUTB.DXF
    if (back == TakeBack::refused)
        return; // the refusal was said, with what the user must do
    const int text = back == TakeBack::taken ? textOutputUnwrittenUndone : textOutputUnwrittenUnchecked;
    messageBox(moduleText(text), plat::MB_OK | plat::MB_ICONERROR);
}

int messageBox(const std::string& text, unsigned type) {
    auto window = service<export2d::slotGetAcadWindow>();
    return plat::messageBox(window ? window() : 0, text.c_str(), QueryAppTitle().c_str(), type);
}

} // namespace drenix
