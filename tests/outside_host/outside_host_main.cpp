// A host outside the system, as the CAD-resident hosts that call the modules'
// exports by name are. Linked as the companion is (the same libraries, the
// same bridge exports) and installed under the name "vornexlt", it runs the
// companion's whole session against the CAD; beside it, once the CAD link is
// up, a driver thread plays the outside caller: it loads a module of the
// program's folder and calls its exports by name, with the module API table
// of the companion plus the services only outside hosts offer (the selection
// filter, the real-number input and the second point) and the host kind the
// caller asks for.
//
//   vornexlt --calls=<file> --results=<file> [the companion's arguments]
//
// The calls file (CP1250, one a line; blank lines and "#" lines skipped):
//   module <file>          the module to call (default "Zovov.vrx", beside the program)
//   hostkind <n>           GetHostKind answers n from here on
//   table companion        the companion's own table from here on (the outside
//                          services taken out again)
//   units <code> <scale>   the drawing's units code and scale (what a command of the
//                          companion captures before it runs; GetDrawingUnits, GetDrawingScale)
//   select <method> <mode> SelectObjects(null, method, mode, null), as a host picks before a command
//   erase <x,y>            the CAD erases the object at the point (a host taking one of the picked
//                          objects that the command replaces), waited for
//   vartype <name> <type>  GetVar answers the variable from here on with a value of that type
//                          code, whatever type was asked (as some hosts do), its value garbage
//                          (an empty text for a text type)
//   clearslot <n>          the table's slot n is empty from here on (a host that lacks the service)
//   setvar <name> <x,y,z>  sets a point variable of the CAD through the table's setVar
//   getvar <name>          records "getvar <name> <text>", the variable through the table's GetVarStr
//   call <export> <args>   calls the export; the arguments by its kind:
//                            CLineFAng <text>      int (int ignored, char** texts)
//                            SetToleranceIC <layer> <x,y,z>
//                            Bubliny <units> <scale> <colour> <layer> <dimstyle> <type>
//                              (inside a text and a binary output exchange, both committed after it;
//                              a commit that fails is the call's result)
//                            VxMInit, VxMExit, VxMLayer [<name>], VxMLFromKey [<key>]
//                              (one record for all of them; the name or key takes the escapes \n,
//                              \r, \t, \s for a blank and \\; recorded after the call as
//                              "<export> record <library>|<user>|<common>")
//                            any other: int ()
// The results file gets one line a step ("<export> <result>", "select <result>")
// and one a call of the outside services ("filter LINE", "filter none",
// "realinput <result> <value>", "secondpoint <result>"); "done" at the end ("cad gone" where the
// CAD went in the middle of a call: the process ends with it). The CAD is then told
// "DONE" through its environment (its script waits for it and closes).

#include "app/companion_setup.h"
#include "app/winmain.h"
#include "common/export2d.h"
#include "common/module_export.h"
#include "dispatch/resource_library.h"
#include "dispatch/round_trip_state.h"
#include "dispatch/watch.h"
#include "dxf/command_state.h"
#include "dxf/database.h"
#include "dxf/dxf_io.h"
#include "gl/globject.h"
#include "host/acltcmd.h"
#include "host/bridge.h"
#include "host/cmdline.h"
#include "host/cmdline_text.h"
#include "host/command_text_layers.h"
#include "host/config.h"
#include "host/host_lookup.h"
#include "host/hostlink.h"
#include "host/library_paths.h"
#include "host/menuwork.h"
#include "host/process_state.h"
#include "host/user_data_merge.h"
#include "modules/ts2d270/profiles/profile_slots.h"
#include "modules/zovov/construction_lines/clines_slots.h"
#include "platform/module/module.h"

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::mutex resultsMutex;
std::ofstream results;

void record(const std::string& line) {
    std::lock_guard lock(resultsMutex);
    results << line << "\n";
    results.flush();
}

// The host kind that GetHostKind answers; -1: the companion's own.
std::atomic<int> hostKindAnswer{-1};
export2d::GetHostKindFn companionHostKind = nullptr;

int answerHostKind() {
    int kind = hostKindAnswer.load();
    return kind >= 0 ? kind : (companionHostKind ? companionHostKind() : 0);
}

// The selection filter: the entity type of its group 0, empty when none is set.
std::string filterType;
bool filterSet = false;
export2d::SelectObjectsFn companionSelect = nullptr;
export2d::EntNextFn companionEntNext = nullptr;

int setSelectionFilter(const resbuf_16* filter) {
    filterSet = filter != nullptr;
    const char* type = filter ? groupText(filter, 0) : nullptr;
    filterType = type ? type : "";
    record(filterSet ? "filter " + filterType : "filter none");
    return resultOk;
}

// The companion's selection; with a filter set, a selection loaded as the
// picked objects that holds nothing of the filter's type counts as failed.
int selectFiltered(const void* text, int method, int mode, double* point) {
    int r = companionSelect(text, method, mode, point);
    if (r != resultOk || !filterSet || filterType.empty() || mode < 3 || !companionEntNext)
        return r;
    for (const resbuf_16* e = companionEntNext(1); e; e = companionEntNext(0))
        if (equalsNoCase(recordType(e), filterType.c_str()))
            return r;
    record("filter refused");
    return resultFailed;
}

export2d::GetStringFn companionGetString = nullptr;

// A real number typed at the CAD's command line: Enter alone keeps the value.
int getRealInput(const char* prompt, double* value) {
    char text[128] = "";
    int r = companionGetString ? companionGetString(prompt, nullptr, text, sizeof text) : resultError;
    if (r == resultOk && text[0] == '\0')
        r = 5000;
    else if (r == resultOk) {
        char* end = nullptr;
        double v = std::strtod(text, &end);
        if (end == text || *end != '\0' || !value)
            r = resultError;
        else
            *value = v;
    }
    char line[160];
    std::snprintf(line, sizeof line, "realinput %d %.6f", r, value ? *value : 0.0);
    record(line);
    return r;
}

// A second point from a start point, typed at the CAD's command line: "x,y"
// (or "x,y,z") is a point, Enter alone nothing, any other text is handed back.
int getSecondPoint(const double*, const char* prompt, double* out, int, int*, char* text, int size) {
    char typed[132] = "";
    int r = companionGetString ? companionGetString(prompt, nullptr, typed, sizeof typed) : resultError;
    if (r == resultOk && typed[0] == '\0') {
        r = 5000;
    } else if (r == resultOk && std::strchr(typed, ',')) {
        double p[3] = {0, 0, 0};
        if (std::sscanf(typed, "%lf,%lf,%lf", &p[0], &p[1], &p[2]) < 2 || !out)
            r = resultError;
        else
            std::memcpy(out, p, sizeof p);
    } else if (r == resultOk) {
        r = 5005;
        if (text && size > 0)
            std::snprintf(text, static_cast<size_t>(size), "%s", typed);
    }
    record("secondpoint " + std::to_string(r));
    return r;
}

// Variables GetVar answers in a type of their own: name, type code.
std::mutex varTypesMutex;
std::map<std::string, int> varTypes;
export2d::GetVarFn companionGetVar = nullptr;
resbuf_16 otherTypeNode;

resbuf_16* getVarOfItsType(const char* name, int valueType) {
    {
        std::lock_guard lock(varTypesMutex);
        if (auto other = name ? varTypes.find(name) : varTypes.end(); other != varTypes.end()) {
            otherTypeNode = {};
            otherTypeNode.code = static_cast<std::int16_t>(other->second);
            static char empty[] = "";
            const double garbage[3] = {1e300, -1, 7};
            if (other->second == typeString)
                otherTypeNode.value.text = empty;
            else
                std::memcpy(otherTypeNode.value.point, garbage, sizeof garbage);
            return &otherTypeNode;
        }
    }
    return companionGetVar ? companionGetVar(name, valueType) : nullptr;
}

// Puts the outside services into the companion's table.
void offerOutsideServices(void** table) {
    companionGetVar = export2d::slot<export2d::slotGetVar>(table);
    export2d::setSlot<export2d::slotGetVar>(table, getVarOfItsType);
    companionHostKind = export2d::slot<export2d::slotGetHostKind>(table);
    companionSelect = export2d::slot<export2d::slotSelectObjects>(table);
    companionEntNext = export2d::slot<export2d::slotAltEntNext>(table);
    companionGetString = export2d::slot<export2d::slotGetString>(table);
    export2d::setSlot<export2d::slotGetHostKind>(table, answerHostKind);
    export2d::setSlot<export2d::slotSelectObjects>(table, selectFiltered);
    table[zovov::slotSetSelectionFilter] = reinterpret_cast<void*>(setSelectionFilter);
    table[zovov::slotGetRealInput] = reinterpret_cast<void*>(getRealInput);
    table[ts2d270::slotGetSecondPoint] = reinterpret_cast<void*>(getSecondPoint);
}

// Puts the companion's own services back.
void withdrawOutsideServices(void** table) {
    export2d::setSlot<export2d::slotGetVar>(table, companionGetVar);
    export2d::setSlot<export2d::slotGetHostKind>(table, companionHostKind);
    export2d::setSlot<export2d::slotSelectObjects>(table, companionSelect);
    table[zovov::slotSetSelectionFilter] = nullptr;
    table[zovov::slotGetRealInput] = nullptr;
    table[ts2d270::slotGetSecondPoint] = nullptr;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

bool parsePoint(const std::string& text, double point[3]) {
    point[0] = point[1] = point[2] = 0;
    return std::sscanf(text.c_str(), "%lf,%lf,%lf", &point[0], &point[1], &point[2]) >= 2;
}

// The layer helpers' record, kept from call to call as a host keeps it.
vxmodule::VxMInfo layerRecord{};
std::string layerArgument;

std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c == 's' ? ' ' : c;
    }
    return out;
}

int callLayerHelper(void* fn, const std::vector<std::string>& w) {
    if (w.size() >= 3) {
        layerArgument = unescaped(w[2]);
        layerRecord.layerOrKey = layerArgument.c_str();
    }
    int r = reinterpret_cast<vxmodule::LayerHelperExport>(fn)(&layerRecord);
    auto text = [](const char* t) { return std::string(t ? t : "(null)"); };
    record(w[1] + " record " + text(layerRecord.libraryFolder) + "|" + text(layerRecord.userFolder) + "|" +
           text(layerRecord.commonFolder));
    return r;
}

int callExport(plat::ModuleHandle module, const std::vector<std::string>& w) {
    const std::string& name = w[1];
    void* fn = plat::moduleSymbol(module, name.c_str());
    if (!fn)
        return -1000;
    if (name == "CLineFAng") {
        std::vector<std::string> texts(w.begin() + 2, w.end());
        std::vector<char*> argv;
        for (auto& t : texts)
            argv.push_back(t.data());
        argv.push_back(nullptr);
        return reinterpret_cast<int (*)(int, char**)>(fn)(int(texts.size()), argv.data());
    }
    if (name == "SetToleranceIC") {
        double at[3];
        if (w.size() < 4 || !parsePoint(w[3], at))
            return -1001;
        return reinterpret_cast<int (*)(const char*, double*)>(fn)(w[2].c_str(), at);
    }
    if (name == "Bubliny") {
        if (w.size() < 8)
            return -1001;
        using BublinyFn = int (*)(std::uint64_t, int, double, int, const char*, const char*, unsigned);
        // A CAD-resident host's entity makers put what they get straight into
        // the drawing; here both output exchanges stand open around the call
        // and are committed after it.
        DXF_HEADER();
        DXF_HEADER_BIN();
        int r = reinterpret_cast<BublinyFn>(fn)(GetAcadWindow(), std::atoi(w[2].c_str()),
                                                std::strtod(w[3].c_str(), nullptr), std::atoi(w[4].c_str()),
                                                w[5].c_str(), w[6].c_str(),
                                                unsigned(std::strtoul(w[7].c_str(), nullptr, 10)));
        // A drawing that was not written is the call's failure, whatever the export said.
        const int text = DXF_EOF(1);
        const int binary = DXF_EOF_BIN(1);
        return text < 0 ? text : binary < 0 ? binary : r;
    }
    if (name.rfind("VxM", 0) == 0)
        return callLayerHelper(fn, w);
    return reinterpret_cast<vxmodule::PlainCommandExport>(fn)();
}

// Waits until the companion has linked (the CAD's command line, the host
// link and the menu-command engine that every typed command goes through)
// and ended its start (no longer busy), and for the CAD to answer: no bound
// but the test's own.
bool waitForLink() {
    while (!(CommandLineHasClient() && hostLink::isOpen() && menuWorkRunning() && !hostBusy))
        std::this_thread::sleep_for(10ms);
    char buf[4096] = "";
    while (!hostLink::getVar("DWGNAME", buf))
        std::this_thread::sleep_for(10ms);
    return true;
}

void drive(std::string callsFile) {
    if (!waitForLink()) {
        record("no link");
        return;
    }
    // The calls run beside the main thread, not in a command on it: the
    // removal of the exchange files that each exchange asks of the WATCH
    // thread at its end (IDCMD 2001) would run on the main thread during the
    // next call, with the companion's resources made current for the whole
    // process while the module loads its dialog. The watcher closes as at the
    // companion's end.
    closeWatchWindow();
    void** table = GetExport2D();
    offerOutsideServices(table);
    const std::filesystem::path folder = plat::programPath().parent_path();
    std::string moduleName = "Zovov.vrx";
    plat::ModuleHandle module = nullptr;
    std::ifstream calls(callsFile, std::ios::binary);
    for (std::string line; std::getline(calls, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        auto w = words(line);
        if (w.empty() || w[0][0] == '#')
            continue;
        if (w[0] == "module" && w.size() >= 2) {
            moduleName = w[1];
            module = nullptr;
        } else if (w[0] == "vartype" && w.size() >= 3) {
            std::lock_guard lock(varTypesMutex);
            varTypes[w[1]] = std::atoi(w[2].c_str());
        } else if (w[0] == "table" && w.size() >= 2 && w[1] == "companion") {
            withdrawOutsideServices(table);
        } else if (w[0] == "hostkind" && w.size() >= 2) {
            hostKindAnswer = std::atoi(w[1].c_str());
        } else if (w[0] == "units" && w.size() >= 3) {
            drawingUnits = std::atoi(w[1].c_str());
            drawingScale = std::strtod(w[2].c_str(), nullptr);
        } else if (w[0] == "clearslot" && w.size() >= 2) {
            int n = std::atoi(w[1].c_str());
            if (n > 0 && n < export2d::slotCount)
                table[n] = nullptr;
        } else if (w[0] == "setvar" && w.size() >= 3) {
            resbuf_16 value{};
            value.code = typePoint3d;
            int r = resultError;
            if (parsePoint(w[2], value.value.point))
                if (auto set = export2d::slot<export2d::slotSetVar>(table))
                    r = set(w[1].c_str(), &value);
            record("setvar " + std::to_string(r));
        } else if (w[0] == "getvar" && w.size() >= 2) {
            auto get = export2d::slot<export2d::slotGetVarStr>(table);
            const char* value = get ? get(w[1].c_str()) : nullptr;
            record("getvar " + w[1] + " " + (value ? value : "(null)"));
        } else if (w[0] == "select" && w.size() >= 3) {
            int r = selectFiltered(nullptr, std::atoi(w[1].c_str()), std::atoi(w[2].c_str()), nullptr);
            record("select " + std::to_string(r));
        } else if (w[0] == "erase" && w.size() >= 2) {
            // As the companion's own erases go: the command, the pick, Enter to end the selection.
            record("erase " + std::to_string(acltCommand(typeString, "_.ERASE", typeString, w[1].c_str(),
                                                         typeString, "", acltEnd)));
        } else if (w[0] == "call" && w.size() >= 2) {
            if (!module)
                module = plat::loadModule((folder / moduleName).string());
            if (!module) {
                record(w[1] + " no module " + plat::lastModuleError());
                continue;
            }
            record(w[1] + " " + std::to_string(callExport(module, w)));
        } else {
            record("unknown " + line);
        }
    }
    record("done");
    SendRawCommandText("_setenv\nDONE\n1\n");
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    std::string callsFile, resultsFile;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--calls=", 8) == 0)
            callsFile = argv[i] + 8;
        else if (std::strncmp(argv[i], "--results=", 10) == 0)
            resultsFile = argv[i] + 10;
        else
            rest.push_back(argv[i]);
    }
    results.open(resultsFile.empty() ? "/dev/null" : resultsFile, std::ios::binary | std::ios::trunc);
    // The companion's start-up, as its own program runs it.
    plat::ResourceHandle resources = nullptr;
    loadResourceLibrary(resources);
    if (!setUpCompanion())
        return 1;
    GLObjectInit::initialize();
    std::atomic<bool> driven{false};
    std::thread driver([&] {
        drive(callsFile);
        driven = true;
    });
    rest.push_back(nullptr);
    int rc = WinMainFromArgs(int(rest.size() - 1), rest.data());
    // The hosts this one plays live in the CAD: gone with it, they end in the
    // middle of a call or a module's dialog, and so does this one.
    if (!driven && roundtrip::cadGone()) {
        record("cad gone");
        std::_Exit(rc);
    }
    driver.join();
    return rc;
}
