/*
 * Keeps the module's shared state and builds its texts and message boxes on it. The API table
 * pointer is a plain global set through setApi, and services are looked up in whatever table it
 * holds at that moment, while texts and the icon come from the resources held in moduleState.
 * messageBox joins both: the owner window comes from the table and the caption from
 * messageCaption.
 */
#include "modules/ts2d270/shared/ts2d270_app.h"

#include "common/module_host.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"

namespace ts2d270 {

namespace {

void** apiTable = nullptr;

} // namespace

plat::AFX_MODULE_STATE& moduleState() {
    static plat::AFX_MODULE_STATE state = [] {
        plat::AFX_MODULE_STATE s;
        s.appName = "Ts2D270";
        return s;
    }();
    return state;
}

void** api() {
    return apiTable;
}

void setApi(void** table) {
    apiTable = table;
}

vxmodule::ModuleShell& shell() {
    static vxmodule::ModuleShell module{
        &moduleState(), "Ts2D270.vrx", "Ts2D270.vxr", vxmodule::ResourceLife::perCall, {}};
    return module;
}

std::string moduleText(int id) {
    return vxmodule::moduleText(moduleState().resources, id);
}

std::string notWrittenText() {
    // Only the first %s is replaced, by a plain text search and not by printf formatting. A text
    // without one is returned as it stands.
    std::string text = moduleText(textNotWritten);
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, "DXFOUTB.DXF");
    return text;
}

void setDialogIcon(plat::CWnd& dialog) {
    constexpr unsigned dialogIcon = 74;
    plat::ResourceHandle res = moduleState().resources;
    auto png = res ? res->resource("ICON", dialogIcon) : std::nullopt;
    plat::CBitmap icon;
    if (png && icon.LoadPng(*png))
        dialog.SetIcon(&icon, plat::FALSE);
}

std::string messageCaption() {
    // Found through the host when no command holds the table (the library dialogs).
    auto title = export2d::slot<export2d::slotGetAppTitle>(api() ? api() : vxmodule::hostTable());
    const char* t = title ? title() : nullptr;
    return t ? t : "ERROR";
}

int messageBox(const std::string& text, unsigned type) {
    auto window = service<export2d::slotGetAcadWindow>();
    return plat::messageBox(window ? window() : 0, text.c_str(), messageCaption().c_str(), type);
}

} // namespace ts2d270
