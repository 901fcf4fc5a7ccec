/*
 * Swaps layer keys in a command text for layer names and has the CAD create the layers behind
 * them. The pipeline reaches the work through a small adapter object, installed once. For each
 * text the step first honours a change of the layer maps, then replaces keys, and last writes a
 * DXF of the layers not created yet and sends its insertion.
 */
#include "host/command_text_layers.h"

#include "dxf/exchange_files.h"
#include "dxf/layer_keys.h"
#include "host/acad_env.h"
#include "host/bridge.h"
#include "host/cmdline_text.h"
#include "host/input_services.h"
#include "platform/text/ascii.h"

#include <algorithm>

std::vector<std::string> createdLayers;

namespace {

class PipelineLayerKeys : public CommandTextLayerKeys {
  public:
    bool enabled() override { return layerKeysEnabled != 0; }
    void apply(std::string& working, int mode, bool layerCommandFound) override {
        applyCommandTextLayerKeys(working, mode, layerCommandFound);
    }
};
// Static, because the pipeline keeps only a pointer to it.
PipelineLayerKeys pipelineStep;

} // namespace

void applyCommandTextLayerKeys(std::string& working, int mode, bool layerCommandFound) {
    // Done before any return, so even a text without a layer command makes the step forget the old
    // layers.
    if (layerMapsChanged) {
        createdLayers.clear();
        layerMapsChanged = 0;
    }
    const layerMap* map = effectiveLayerMap();
    // Modes 0 to 2 need a layer-changing command; mode 3 replaces keys in any text.
    if (!map || (mode < 3 && !layerCommandFound))
        return;
    std::vector<std::string> pending;
    for (int64_t i = 0; i < map->count(); ++i) {
        std::string key;
        layerInfo r;
        map->getAt(i, &key, &r);
        plat::text::asciiLowerInPlace(key);
        if (key.empty() || FindWholeWord(working, key, 0) < 0)
            continue;
        ReplaceWholeWords(working, key, r.name);
        // A key is listed once, and not at all when its layer was created by an earlier text.
        if (std::find(pending.begin(), pending.end(), key) == pending.end() &&
            std::find(createdLayers.begin(), createdLayers.end(), key) == createdLayers.end())
            pending.push_back(key);
    }
    if (pending.empty() || workFolder.empty())
        return;
    std::string path = workFolder + "\\" + dxfOutDefFileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    // A definitions file that cannot be made leaves the text to go on without its layers.
    if (writeLayerDefinitions(pending, path) < 0)
        return;
    if (mode != 0 && mode != 1)
        return; // not sent, so not created
    // The insert runs in the world coordinate system and the previous one is restored after it.
    // The asterisk inserts the content as separate objects and not as a block.
    const std::string script = "_ucs\n_W\n_-insert\n\"*" + path + "\"\n@\n\n\n_ucs\n_P\n";
    if (SendCommand(script.c_str()) == resultOk)
        createdLayers.insert(createdLayers.end(), pending.begin(), pending.end());
}

void installCommandTextLayerKeys() {
    SetCommandTextLayerKeys(&pipelineStep);
}
