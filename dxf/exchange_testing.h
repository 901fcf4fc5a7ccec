#pragma once
// For tests of the output exchanges: the CAD's system variables as a table of
// texts by name, answered as text (getCadVarText) and as the typed value the
// caller's result buffer asks for (getCadVar), both fitting DxfCadServices's
// slots; and the exchanges' state put back as a test found it.

#include "common/resbuf.h"
#include "dxf/cad_services.h"
#include "dxf/exchange.h"
#include "dxf/input_db.h"
#include "dxf/layer_keys.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace dxftest {

inline std::map<std::string, std::string> cadVars;

// A drawing without units, line type scale 1 and the world UCS.
inline const std::map<std::string, std::string> defaultCadVars = {
    {"INSUNITS", "0"},    {"INSUNITSDEFTARGET", "0"}, {"CELTSCALE", "1"},
    {"UCSXDIR", "1,0,0"}, {"UCSYDIR", "0,1,0"},       {"UCSORG", "0,0,0"}};

inline int getCadVarText(const char* name, char* buffer) {
    auto it = cadVars.find(name);
    if (it == cadVars.end())
        return resultError;
    std::snprintf(buffer, 4076, "%s", it->second.c_str());
    return resultOk;
}

inline int getCadVar(const char* name, resbuf_16* value) {
    char text[4076];
    if (getCadVarText(name, text) != resultOk)
        return resultError;
    switch (value->code) {
    case typeReal:
        value->value.real = std::atof(text);
        return resultOk;
    case typeLong:
    case typeShort:
        value->value.i32 = std::atoi(text);
        return resultOk;
    case typePoint3d:
        return std::sscanf(text, "%lf,%lf,%lf", &value->value.point[0], &value->value.point[1],
                           &value->value.point[2]) == 3
                   ? resultOk
                   : resultError;
    default:
        return resultError;
    }
}

// Frees the input drawing, both output databases and the layer maps, forgets
// which exchanges were made and unlinks the host.
inline void resetExchanges() {
    releaseDxfIn();
    binaryOutDb.reset();
    textOutDb.reset();
    entmakeWorker = nullptr;
    binaryOutputMade = textOutputMade = 0;
    setCadServices({});
    releaseLayerMaps();
}

} // namespace dxftest
