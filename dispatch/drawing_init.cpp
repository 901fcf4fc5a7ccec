#include "dispatch/drawing_init.h"

#include "common/export2d.h"
#include "common/module_export.h"
#include "common/resbuf.h"
#include "dispatch/command_frame.h"
#include "dispatch/module_list.h"
#include "dispatch/path_text.h"
#include "dispatch/round_trip.h"
#include "dxf/command_state.h"
#include "host/acad_env.h"
#include "host/config.h"
#include "host/host_lookup.h"
#include "host/input_services.h"
#include "host/process_state.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/text/number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr double kOldStamps[] = {202.1997, 1311.1997, 1301.1998, 1204.2, 2702.2001, 3110.2001};
// The largest scale sent: its "%lf" text has at most 17 characters (1e300
// would go out as a number of 300 digits).
constexpr double kMaxSentScale = 1e9;

int startIndex = -1;
void* startExport = nullptr;

std::string initEnvText(const char* name) {
    return acadEnvText(name).substr(0, 999);
}

std::string forwardSlashes(std::string s) {
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

std::string profileFolder(int flag) {
    char buffer[1024] = {};
    GetProfilePath(flag, buffer, sizeof buffer);
    return buffer;
}

// `fmt` with its one number, whole however long "%lf" makes a large value.
std::string format(const char* fmt, double v) {
    std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, fmt, v)), '\0');
    std::snprintf(text.data(), text.size() + 1, fmt, v);
    return text;
}

// A scale the CAD takes as "%lf" writes it: finite, above 0 in six decimals
// and not past the largest scale sent.
bool sendableScale(double v) {
    return std::isfinite(v) && v <= kMaxSentScale && std::strtod(format("%lf", v).c_str(), nullptr) > 0;
}

} // namespace

double startScale(double scale) {
    // USERI1 keeps the scale as the CAD's 16-bit integer; a scale it cannot
    // hold (0 of an old drawing, a negative, nan or overflowing answer) would
    // send zero or non-finite scales and a wrapped stamp, and a fraction (1.5)
    // would give the styles one scale and the stamp later commands read another.
    return std::isfinite(scale) && scale >= 1 && scale <= kMaxStartScale && scale == std::trunc(scale)
               ? scale
               : kDefaultStartScale;
}

int startUnits(int units) {
    // Anything but metres is millimetres, as the script choice always took it;
    // units 0 of an old drawing would divide DIMLFAC by zero.
    return units == 1 ? 1 : 1000;
}

int startUnitsOfText(std::string_view units) {
    // The value as a whole: "1.5" is no metre drawing, though its leading digits are.
    return plat::text::parseNumber(units) == 1.0 ? 1 : 1000;
}

bool isOldInitStamp(double stamp) {
    for (double s : kOldStamps)
        if (stamp == s)
            return true;
    return false;
}

int initDrawing() {
    unlink_DXF();
    if (!bindExport(theModuleList(), "START.VRX", "Start", startIndex, startExport))
        return 0;
    if (!isOldInitStamp(drawingInitStamp) && reinterpret_cast<vxmodule::StartExport>(startExport)(
                                                 acadMainWindow, &drawingUnits, &drawingScale) == 0)
        return 0;
    // An old drawing keeps its own units, read whole (the integer reading took their leading digits).
    drawingUnits =
        isOldInitStamp(drawingInitStamp) ? startUnitsOfText(acadEnvText("UNITS")) : startUnits(drawingUnits);
    drawingScale = startScale(drawingScale);
    drawingInitEnvironment();
    std::vector<std::string> texts = drawingInitTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        alt_send(texts[i].c_str());
        // The styles go once the CAD has run the template and the scales: it
        // answers the handshake queued behind them (it runs all it is sent in
        // order, so a late answer only costs the wait).
        if (i == 1)
            AcadBusyHandshake();
    }
    return 0;
}

void drawingInitEnvironment() {
    WriteAcadEnvStr("VXROOT", forwardSlashes(exeDir).c_str());
    // No short path names here: the long form, as when the short one cannot be had.
    WriteAcadEnvStr("VXROOT_ALL", forwardSlashes(profileFolder(1)).c_str());
    WriteAcadEnvStr("VXROOT_USER", forwardSlashes(profileFolder(0)).c_str());
    std::string textLayers = profileFolder(0) + "\\DAT\\LTTEXT.DAT";
    std::string layers;
    for (const char* key : {"DEFAULT1", "DEFAULT2", "DEFAULT3"}) {
        char value[256] = {};
        plat::ini::getString(textLayers, "TEXT_LAYERS", key, "Aktuální", value, sizeof value);
        std::string v = value;
        if (key[7] != '1')
            layers += ",";
        layers += v == "Aktuální" ? currentLayerName : v;
    }
    WriteAcadEnvStr("VXLTTXT_LAYERS", layers.c_str());
    WriteAcadEnvStr("TZB_OFFSET", "100");
}

std::vector<std::string> drawingInitTexts() {
    const bool old = isOldInitStamp(drawingInitStamp);
    const int units = startUnits(drawingUnits);
    const double scale = startScale(drawingScale);
    std::vector<std::string> texts;
    // The file dialogs are off for the insert and the script and come back as the user had them
    // (as the CAD starts when the value cannot be read).
    resbuf_16 fileDia{};
    fileDia.code = typeShort;
    const int userFileDia = acltGetVar("FILEDIA", &fileDia) == resultOk ? fileDia.value.i16 : 1;
    std::string insert = std::string("_-INSERT\n") + (old ? "VER50LT=" : "") + exeDir + "\\TEMPLATE" +
                         "\\VORNEXLT.DWG" + "\n" + "0,0,0\n\n\n\n";
    std::string script = std::string("_SCRIPT\n\"") + exeDir +
                         (units == 1 ? "\\SCR\\INIT4M.SCR" : "\\SCR\\INIT4MM.SCR") + "\"\n";

    std::string settings = profilePath + "\\DAT\\VORNEXLT.DAT";
    // A value that is no finite number ("nan", "1e999", text) keeps its default.
    auto real = [&](const char* key, double def) {
        char value[1000] = {};
        plat::ini::getString(settings, "STARTUP", key, "", value, sizeof value);
        return plat::text::parseNumberOr(value, def);
    };
    bool celtScale = plat::ini::getInt(settings, "STARTUP", "USE_CELTSCALE", 0) != 0;
    if (celtScale) {
        resbuf_16 titled{};
        titled.code = typeShort;
        if (acltGetVar("DWGTITLED", &titled) == resultOk && titled.value.i16 == 0)
            celtScale = false;
    }
    const double f = units == 1 ? 1000 : 1;
    // So does a scale that is not above 0 once scaled ("0", "-5", an underflow
    // "%lf" would send as 0) or overflows: the CAD refuses it and takes the
    // next line of the same command text as its answer. One past the largest
    // scale sent ("1e300") is refused alike.
    auto scaled = [&](const char* key, double def) {
        const double value = real(key, def) / 50 * scale / f;
        return sendableScale(value) ? value : def / 50 * scale / f;
    };
    const double dimScale = scaled("DIMSCALE", 50), textSize = scaled("TEXTSIZE", 100),
                 ltScale = scaled("LTSCALE", 250), hpScale = scaled("HPSCALE", 500),
                 hpSpace = scaled("HPSPACE", 100);

    std::string linetype = format("_LTSCALE\n%lf\n", ltScale);
    if (celtScale) {
        if (auto getVar = export2d::slot<export2d::slotGetVar>(FindExport2D()))
            if (const resbuf_16* current = getVar("LTSCALE", typeReal);
                current && sendableScale(ltScale * current->value.real))
                linetype = format("_CELTSCALE\n%f\n", ltScale * current->value.real);
    }
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "_USERI1\n%d\n", static_cast<int>(scale));
    std::string scales = format("_TEXTSIZE\n%lf\n", textSize) + linetype +
                         format("_HPSCALE\n%lf\n", hpScale) + format("_HPSPACE\n%lf\n", hpSpace) + stamp +
                         format("_USERR1\n%lf\n", initStamp) + script;
    texts.push_back("_FILEDIA\n0\n" + insert);
    texts.push_back(scales);

    const double dimLfac = 1000.0 / units;
    for (const char* style : {"VORNEX$2", "VORNEX$3", "VORNEX$4", "VORNEX$6", "VORNEX$7", "VORNEX"})
        texts.push_back(std::string("_-DIMSTYLE\n_r\n") + style + "\n" +
                        format("_DIMSCALE\n%lf\n", dimScale) + format("_DIMLFAC\n%lf\n", dimLfac) +
                        "_-DIMSTYLE\n_s\n" + style + "\n_y\n");
    if (ConfigHostRelease() >= 2005) {
        char text[256];
        std::snprintf(text, sizeof text, "_CTABLESTYLE\n\"%s\"\n_INSUNITSDEFTARGET\n%u\n",
                      units == 1000 ? "vornex mm" : "vornex m", units == 1000 ? 4u : 6u);
        texts.push_back(text);
    }
    texts.push_back("_FILEDIA\n" + std::to_string(userFileDia) + "\n");
    return texts;
}

const double* viewCentreFromEnv() {
    static double centre[3] = {};
    std::string text = initEnvText("VIECTR");
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t comma = text.find(',', start);
        // A part that is no finite number counts as 0, as a text without digits always did.
        centre[i] = plat::text::parseLeadingNumber(text.substr(start, comma - start)).value_or(0.0);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return centre;
}

double dimDblFromEnv() {
    return plat::text::parseNumberOr(initEnvText("DIMDBL"), 0.0);
}

std::string posModeCommand(std::string_view osMode) {
    // Only a whole number goes, and as the number it is: "12abc" would send its rest as answers.
    if (auto value = plat::text::parseInteger(osMode, 1, 4095))
        return "_OSMODE\n" + std::to_string(*value) + "\n";
    return "";
}

extern "C" void SET_POSMODE() {
    if (std::string text = posModeCommand(initEnvText("OSMODE")); !text.empty())
        ext_send(text.c_str());
}

int currentColorNumber() {
    for (const char* name : {"BYBLOCK", "DLEBLOK", "VONBLOCK"})
        if (plat::fs::equalsNoCase(currentColourName, name))
            return 0;
    for (const char* name : {"BYLAYER", "DLEHLAD", "VONLAYER"})
        if (plat::fs::equalsNoCase(currentColourName, name))
            return 256;
    // A colour number is 0 to 256; anything else counts as 0, as a non-number always did.
    return static_cast<int>(plat::text::parseInteger(currentColourName, 0, 256).value_or(0));
}

void sendUndoSteps(int n) {
    std::string text;
    for (int i = 0; i < (n < 2 ? 1 : n); ++i)
        text += "_u\n";
    // The commands' sender (the CAD's command line, or a test's recorder).
    sendCommandText(text.c_str());
}
