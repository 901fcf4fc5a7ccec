// The construction-line commands, called by name by hosts outside the system.
// Each makes the module's resources current (its prompts) and finds the
// module API table anew.

#include "common/module_export.h"
#include "modules/zovov/construction_lines/clines.h"
#include "modules/zovov/shared/zovov_app.h"

namespace {

template <typename Run> int constructionCommand(Run run) {
    return vxmodule::runExport(zovov::shell(), {}, [&] { return run(vxmodule::hostTable()); });
}

} // namespace

VX_MODULE_EXPORT int CLineFAng(int /*ignored*/, char** texts) {
    return constructionCommand([&](void** t) { return zovov::RunCLineFAng(t, texts ? texts[0] : nullptr); });
}
VX_MODULE_EXPORT int CLineAng() {
    return constructionCommand(zovov::RunCLineAng);
}
VX_MODULE_EXPORT int CLinePointAng() {
    return constructionCommand(zovov::RunCLinePointAng);
}
VX_MODULE_EXPORT int CMLineAng() {
    return constructionCommand(zovov::RunCMLineAng);
}
VX_MODULE_EXPORT int CLPerp2p() {
    return constructionCommand(zovov::RunCLPerp2p);
}
VX_MODULE_EXPORT int CLPerpLine() {
    return constructionCommand(zovov::RunCLPerpLine);
}
VX_MODULE_EXPORT int CLMidAng() {
    return constructionCommand(zovov::RunCLMidAng);
}
VX_MODULE_EXPORT int CLPerp2pMid() {
    return constructionCommand(zovov::RunCLPerp2pMid);
}
VX_MODULE_EXPORT int CLineLine() {
    return constructionCommand(zovov::RunCLineLine);
}
