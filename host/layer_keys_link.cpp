/*
 * Joins the layer-key and hatch-pattern code to the host by filling tables of callbacks, and runs
 * the layer step on command text. installLayerKeys hands over the tables, registers pipelineStep
 * and sets the launch steps, so it has to run before any of these are used. From then on the
 * pipeline reaches applyCommandTextLayerKeys through pipelineStep. That function swaps keys for
 * layer names and remembers in createdLayers which keys were already sent to the drawing, so that
 * later texts do not insert them again.
 */
#include "host/layer_keys_link.h"

#include "dxf/exchange.h"
#include "dxf/hatch_patterns.h"
#include "dxf/input_db.h"
#include "dxf/layer_keys.h"
#include "dxf/search_paths.h"
#include "host/acad_env.h"
#include "host/bridge.h"
#include "host/cmdline_text.h"
#include "host/config.h"
#include "host/eventlog.h"
#include "host/hostlink.h"
#include "host/input_services.h"
#include "platform/text/ascii.h"

#include <algorithm>

std::vector<std::string> createdLayers;

namespace {

// Null texts become empty strings, so callers may leave out arguments.
void logSupport(uint32_t severity, uint32_t category, uint32_t code, const char* text, const char* arg0,
                const char* arg1) {
    LogEvent(theEventLog, severity, category, code, logText, text ? text : "", logText, arg0 ? arg0 : "",
             logText, arg1 ? arg1 : "", logEnd);
}

std::string profileFolder() {
    std::string buffer(4096, '\0');
    GetProfilePath(0, buffer.data(), int(buffer.size()));
    // Going through c_str() cuts the result at the first zero; returning the buffer itself would
    // give a 4096-character string padded with zeros.
    return buffer.c_str();
}

std::string env(const char* name) {
    std::string buffer(acadEnvBufferSize, '\0');
    GetAcadEnvStr(name, buffer.data());
    return buffer.c_str();
}

// Gives 0 when the configuration cannot be loaded, so no exception reaches the code that calls
// back.
uint32_t configVersion(bool tzb) {
    try {
        ini_config* c = ensureConfig();
        return tzb ? c->getVersionTZB() : c->getVersion2D();
    } catch (...) {
        return 0;
    }
}

std::string commonDataFolder() {
    try {
        return ensureConfig()->getCommonDataPath();
    } catch (...) {
        return {};
    }
}

class PipelineLayerKeys : public CommandTextLayerKeys {
  public:
    bool enabled() override { return layerKeysEnabled != 0; }
    void apply(std::string& working, int mode, bool layerCommandFound) override {
        applyCommandTextLayerKeys(working, mode, layerCommandFound);
    }
};
PipelineLayerKeys pipelineStep;

} // namespace

void applyCommandTextLayerKeys(std::string& working, int mode, bool layerCommandFound) {
    // Handled before the early return below, so a map change is taken in even by a text without a
    // layer command.
    if (layerMapsChanged) {
        createdLayers.clear();
        layerMapsChanged = 0;
    }
    const layerMap* map = effectiveLayerMap();
    // Mode 3 goes on without a layer command; modes 0 to 2 need one.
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
        // Later keys are searched in the text as already replaced, so the map's order can affect
        // the result.
        ReplaceWholeWords(working, key, r.name);
        // Compared in lower case: "Wall" and "WALL" are one key and are defined once.
        if (std::find(pending.begin(), pending.end(), key) == pending.end() &&
            std::find(createdLayers.begin(), createdLayers.end(), key) == createdLayers.end())
            pending.push_back(key);
    }
    if (pending.empty() || workFolder.empty())
        return;
    std::string path = workFolder + "\\DXFOUTDEF.DXF";
    std::replace(path.begin(), path.end(), '\\', '/');
    // A definitions file that cannot be made leaves the text to go on without its layers.
    if (writeLayerDefinitions(pending, path) < 0)
        return;
    if (mode != 0 && mode != 1)
        return; // not sent, so not created
    // Works in the world UCS and then restores the previous one; the star inserts the file
    // exploded, and the empty lines accept the default scale and rotation.
    const std::string script = "_ucs\n_W\n_-insert\n\"*" + path + "\"\n@\n\n\n_ucs\n_P\n";
    if (SendCommand(script.c_str()) == resultOk)
        createdLayers.insert(createdLayers.end(), pending.begin(), pending.end());
}

void installLayerKeys(LaunchLinks& launch) {
    setSupportLog(logSupport);
    layerKeysHost host;
    // Reads the global at each call, so a work folder set later is still seen.
    host.workFolder = [] { return workFolder; };
    host.profilePath = profileFolder;
    host.requestLayerKeysFile = [](const char* path, int& result) {
        return requestLayerKeysFile(path, result);
    };
    host.sendCommand = SendCommand;
    host.purgeFilter = PurgeFilter;
    host.version2D = [] { return configVersion(false); };
    host.versionTZB = [] { return configVersion(true); };
    host.cadRelease = ConfigHostRelease;
    host.getEnv = env;
    host.setEnv = [](const char* name, const char* value) { WriteAcadEnvStr(name, value); };
    // Without them every load's refresh of the drawing's own keys finds nothing.
    host.inputDb = [] { return dxfInDb.get(); };
    host.binaryOutputDb = [] { return binaryOutDb.get(); };
    setLayerKeysHost(host);

    hatchPatternHost hatch;
    hatch.hostKind = ConfigHostKind;
    hatch.hostRelease = ConfigHostRelease;
    hatch.commonDataFolder = commonDataFolder;
    setHatchPatternHost(hatch);

    SetCommandTextLayerKeys(&pipelineStep);

    launch.createSearchPaths = [] { supportPaths.clear(); };
    launch.addSearchPath = [](const char* category, const char* folder) {
        supportPaths.addPaths(category, folder);
    };
    launch.loadLinetypeLibrary = [](bool force) { loadLinetypeLibrary(force ? 1 : 0); };
    launch.reloadLayerMaps = [](bool withDrawing) { reloadLayerMaps(withDrawing ? 1 : 0); };
}
