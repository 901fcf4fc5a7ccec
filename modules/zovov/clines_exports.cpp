// The construction-line commands, called by name by hosts outside the system.
// Each makes the module's resources current (its prompts) and finds the
// module API table anew.

#include "modules/zovov/clines.h"
#include "modules/zovov/zovov_app.h"

namespace {

template <typename Run> int constructionCommand(Run run) {
    // Loaded first: the state makes the resources it holds current.
    zovov::EnsureModuleResources();
    AFX_MANAGE_STATE(&zovov::theApp().moduleState);
    return run(zovov::ZovovExport2D());
}

} // namespace

#define VX_EXPORT extern "C" __attribute__((visibility("default")))

VX_EXPORT int CLineFAng(int /*ignored*/, char** texts) {
    return constructionCommand([&](void** t) { return zovov::RunCLineFAng(t, texts ? texts[0] : nullptr); });
}
VX_EXPORT int CLineAng() {
    return constructionCommand(zovov::RunCLineAng);
}
VX_EXPORT int CLinePointAng() {
    return constructionCommand(zovov::RunCLinePointAng);
}
VX_EXPORT int CMLineAng() {
    return constructionCommand(zovov::RunCMLineAng);
}
VX_EXPORT int CLPerp2p() {
    return constructionCommand(zovov::RunCLPerp2p);
}
VX_EXPORT int CLPerpLine() {
    return constructionCommand(zovov::RunCLPerpLine);
}
VX_EXPORT int CLMidAng() {
    return constructionCommand(zovov::RunCLMidAng);
}
VX_EXPORT int CLPerp2pMid() {
    return constructionCommand(zovov::RunCLPerp2pMid);
}
VX_EXPORT int CLineLine() {
    return constructionCommand(zovov::RunCLineLine);
}
