#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/entity_normaliser.h"

#include "common/catch_points.h"
#include "common/module_host.h"
#include "common/resbuf.h"
#include "common/text_fill.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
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
    return vxmodule::moduleText(plat::findResourceModule(resourceModuleName), id, fallback);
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
constexpr int textUndoUnsent = 180;
constexpr int textNotWrittenBack = 175;
constexpr int textCopyNotInserted = 177;           // names the kept copy
constexpr int textEraseUnseenNotWrittenBack = 178; // names the kept export or its copy
constexpr int textEraseUnseenNoCopy = 179;
constexpr int textReplacedNotSelected = 181;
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
// The handles of the picked objects as the pick loaded them, and of those
// the hand-over left in the drawing.
std::unordered_set<std::string> loadedPick;
std::unordered_set<std::string> leftInDrawing;
// Inside the user's group: the content of every record the erase took, and
// the CAD's own export of the picked objects, kept for a way back that needs
// no output file (its path, empty when there is none).
using Contents = std::map<std::string, int>;
Contents pickedContent;
std::string keptExport;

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

// A record's content as a comparable text: its groups but those that name
// other objects (handles, owners, reactors), which an insert gives anew.
std::string contentOf(const resbuf_16* record) {
    std::string out;
    char number[64];
    for (const resbuf_16* g = record; g; g = g->next) {
        const int code = g->code;
        if (code == 5 || code == 102 || code == 105 || (code >= 320 && code <= 369) || code == 390 ||
            code == 1005)
            continue;
        out += std::to_string(code) + '=';
        switch (dxfGroupKind(code)) {
        case kindText: {
            std::string text = g->value.text ? g->value.text : "";
            // An anonymous block (*U12) takes a new number wherever it is inserted.
            if (code == 2 && text.size() > 1 && text[0] == '*')
                text.erase(text.find_first_of("0123456789") == std::string::npos
                               ? text.size()
                               : text.find_first_of("0123456789"));
            out += text;
            break;
        }
        case kindInt32:
        case kindInt16:
        case kindInt16Aux:
        case kindBool:
            out += std::to_string(g->value.i32);
            break;
        case kindInt64:
            out += std::to_string(g->value.i64);
            break;
        case kindReal:
            std::snprintf(number, sizeof number, "%.10g", g->value.real);
            out += number;
            break;
        case kindPoint:
            std::snprintf(number, sizeof number, "%.10g,%.10g,%.10g", g->value.point[0], g->value.point[1],
                          g->value.point[2]);
            out += number;
            break;
        default:
            break;
        }
        out += '\n';
    }
    return out;
}

// The content of every record the input database holds, each with its count.
Contents inputContent() {
    Contents out;
    auto next = service<export2d::slotAltEntNext>();
    for (const resbuf_16* entity = next ? next(1) : nullptr; entity; entity = next(0))
        ++out[contentOf(entity)];
    return out;
}

// The whole drawing exported and loaded through the selection service
// (which replaces the loaded picked objects). Outside the user's group the
// export goes in an undo group of its own, so that an undo sent after it
// never takes a step of the user's. Inside it no undo follows, and a group
// begun there cannot be seen to open: an end sent after a refused begin
// would close the command's group, and the frame's end then the user's.
// An export that did not come changed nothing: it is asked once more.
bool drawingLoaded() {
    auto send = service<export2d::slotSendCommand>();
    if (!send)
        return false;
    const bool ownGroup = groupsAround != GroupsAround::usersGroup;
    int exported = resultFailed;
    for (int attempt = 0; attempt < 2 && exported != resultOk; ++attempt) {
        if (ownGroup)
            send("_UNDO\n_BEGIN\n");
        exported = selectWithPrompt(nullptr, 3, 3, nullptr);
        if (ownGroup)
            send("_UNDO\n_END\n");
    }
    return exported == resultOk;
}

// Whether the drawing holds every picked object, seen in the drawing.
// Nothing when there is nothing to look for or the export did not come.
std::optional<bool> pickedInDrawing() {
    if (pickedHandles.empty() || !drawingLoaded())
        return std::nullopt;
    const std::unordered_set<std::string> held = inputHandles();
    return std::all_of(pickedHandles.begin(), pickedHandles.end(),
                       [&](const std::string& h) { return held.count(h) > 0; });
}

// A file of the user's temporary folder (Windows path).
std::string tempFile(const char* name) {
    return plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\" + name;
}
// The CAD's export of the picked objects, and that export less what the
// erase left. A name that cannot be used (a folder, a read-only file left
// from before, a write that failed) must not cost the way back: the next
// one is tried.
const char* const keptExportNames[] = {"DRENIXIN.DXF", "DRENIXI1.DXF", "DRENIXI2.DXF"};
const char* const keptCopyNames[] = {"DRENIXZP.DXF", "DRENIXZ1.DXF", "DRENIXZ2.DXF"};
std::string keptCopy;      // the copy's path, empty when none was written
std::string offeredToUser; // the file the last failed write-back told the user to insert himself

void dropKeptExport() {
    if (!keptExport.empty())
        plat::fs::deleteFile(keptExport);
    if (!keptCopy.empty())
        plat::fs::deleteFile(keptCopy);
    keptExport.clear();
    keptCopy.clear();
    pickedContent.clear();
}

std::string forwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string trimmedPair(const std::string& line) {
    const size_t from = line.find_first_not_of(" \t\r");
    const size_t to = line.find_last_not_of(" \t\r");
    return from == std::string::npos ? std::string() : line.substr(from, to - from + 1);
}

// A text DXF less the entities whose handles `keep` does not hold (their
// attributes, vertices and ends go with them); `kept` and `dropped` count the
// entities. Nothing when the text is no DXF (its lines not in pairs).
std::optional<std::string> keptEntities(const std::string& dxf, const std::unordered_set<std::string>& keep,
                                        int& kept, int& dropped) {
    struct Pair {
        std::string code, value, text;
    };
    std::vector<Pair> pairs;
    for (size_t at = 0; at < dxf.size();) {
        const size_t codeEnd = dxf.find('\n', at);
        if (codeEnd == std::string::npos) {
            if (!trimmedPair(dxf.substr(at)).empty())
                return std::nullopt;
            break;
        }
        const size_t valueEnd = std::min(dxf.find('\n', codeEnd + 1), dxf.size());
        pairs.push_back({trimmedPair(dxf.substr(at, codeEnd - at)),
                         trimmedPair(dxf.substr(codeEnd + 1, valueEnd - codeEnd - 1)),
                         dxf.substr(at, valueEnd - at) + "\n"});
        at = valueEnd + 1;
    }
    kept = dropped = 0;
    std::string out;
    bool inEntities = false, ownerKept = false;
    for (size_t i = 0; i < pairs.size();) {
        const Pair& p = pairs[i];
        if (!inEntities) {
            out += p.text;
            ++i;
            if (p.code == "0" && p.value == "SECTION" && i < pairs.size() && pairs[i].code == "2" &&
                plat::text::asciiUpper(pairs[i].value) == "ENTITIES") {
                out += pairs[i++].text;
                inEntities = true;
            }
            continue;
        }
        if (p.code != "0")
            return std::nullopt;
        if (p.value == "ENDSEC") {
            out += p.text;
            inEntities = false;
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < pairs.size() && pairs[end].code != "0")
            ++end;
        const std::string type = plat::text::asciiUpper(p.value);
        if (type != "ATTRIB" && type != "VERTEX" && type != "SEQEND") {
            auto handle = std::find_if(pairs.begin() + long(i) + 1, pairs.begin() + long(end),
                                       [](const Pair& g) { return g.code == "5"; });
            ownerKept =
                handle != pairs.begin() + long(end) && keep.count(plat::text::asciiUpper(handle->value));
            ++(ownerKept ? kept : dropped);
        }
        for (; i < end; ++i)
            if (ownerKept)
                out += pairs[i].text;
    }
    return out;
}

// Inside the user's group the picked objects may have to come back without
// an undo and without the output file: the CAD exports them (text DXF) to a
// file of the module's own before the erase, seen written as a DXF.
void keepExport() {
    auto send = service<export2d::slotSendCommand>();
    auto getVar = service<export2d::slotGetVarStr>();
    if (!send)
        return;
    const char* fileDia = getVar ? getVar("FILEDIA") : nullptr;
    const bool dialogs = fileDia && plat::text::parseInteger(fileDia) == 1;
    // A CAD slower than the command's wait writes the file after it was read:
    // the last one sent is then kept unseen, as it was before names were tried.
    std::string unseen;
    for (const char* name : keptExportNames) {
        const std::string path = tempFile(name);
        // The path goes between quotes into a script: nothing in it may end the text or the line.
        if (path.find_first_of("\"\r\n") != std::string::npos)
            return;
        // A file left from before would pass for the picked objects.
        plat::fs::deleteFile(path);
        if (plat::fs::exists(path))
            continue;
        std::string script = dialogs ? "_FILEDIA\n0\n" : "";
        script += "_DXFOUT\n\"" + forwardSlashes(path) + "\"\n_O\n_P\n\n16\n";
        if (dialogs)
            script += "_FILEDIA\n1\n";
        send(script.c_str());
        const std::optional<std::string> dxf = plat::fs::readFile(path);
        int kept = 0, dropped = 0;
        if (dxf && keptEntities(*dxf, {}, kept, dropped) && kept + dropped > 0) {
            keptExport = path;
            return;
        }
        plat::fs::deleteFile(path);
        unseen = path;
    }
    keptExport = unseen;
}

// The kept export inserted exploded at the world origin (less what the
// erase left, written to a file of its own), seen by content: the drawing
// afterwards holds what it held before and every record the erase took.
// An insert that put nothing in goes once more. False when no copy was
// kept, or the drawing does not show it back; `offered` then names the file
// that holds just what is missing, for the user to insert (empty: none).
bool insertKeptCopy(std::string& offered) {
    offered.clear();
    auto send = service<export2d::slotSendCommand>();
    if (keptExport.empty() || pickedContent.empty() || !send)
        return false;
    const std::optional<std::string> dxf = plat::fs::readFile(keptExport);
    int kept = 0, dropped = 0;
    const std::optional<std::string> copy =
        dxf ? keptEntities(*dxf, pickedHandles, kept, dropped) : std::nullopt;
    if (!copy || kept == 0)
        return false;
    std::string path = keptExport;
    if (dropped > 0) {
        // The export holds what the erase left too: offered, it would be doubled.
        for (const char* name : keptCopyNames)
            if (plat::fs::writeFileAtomic(tempFile(name), *copy)) {
                keptCopy = tempFile(name);
                break;
            }
        if (keptCopy.empty())
            return false;
        path = keptCopy;
    }
    offered = path;
    if (!drawingLoaded())
        return false;
    const Contents before = inputContent();
    Contents expected = before;
    for (const auto& [content, count] : pickedContent)
        expected[content] += count;
    for (int attempt = 0; attempt < 2; ++attempt) {
        send(("_UCS\n_W\n_-INSERT\n\"*" + forwardSlashes(path) + "\"\n0,0,0\n1\n0\n_UCS\n_P\n").c_str());
        if (!drawingLoaded())
            return false;
        const Contents after = inputContent();
        if (after == expected)
            return true;
        if (after != before)
            return false;
    }
    return false;
}

// The picked objects written back through the output file, as the module
// holds them: the give-back that takes nothing else. A failure the host saw
// put nothing in, so the write goes once more. Without the output file the
// CAD's own export of them, kept before the erase, goes in instead.
TakeBack writeBackSelection() {
    offeredToUser.clear();
    auto giveBack = service<export2d::slotDxfEofBin>();
    for (int attempt = 0; giveBack && attempt < 2; ++attempt)
        if (giveBack(-1) == resultOk)
            return TakeBack::written;
    std::string offered;
    if (insertKeptCopy(offered))
        return TakeBack::written;
    const std::string text = !offered.empty() ? withDetail(moduleText(textCopyNotInserted), "%s", offered)
                                              : moduleText(textNotWrittenBack);
    offeredToUser = offered;
    messageBox(text, plat::MB_OK | plat::MB_ICONERROR);
    return TakeBack::refused;
}

// The file a message offered stays for the user to insert: no longer ours to delete.
void keepOffered(const std::string& offered) {
    if (offered.empty())
        return;
    if (offered == keptCopy)
        keptCopy.clear();
    if (offered == keptExport)
        keptExport.clear();
}

// Inside the user's group no undo goes, yet an erase whose check did not
// come may have taken the picked objects all the same: the drawing is
// looked at, and what it lacks comes back from the kept export. What can be
// neither seen nor put back is told (the file offered stays), and so is a
// drawing that may lack them where no export was kept.
void writeBackUnseenErase() {
    if (pickedHandles.empty())
        return;
    const std::optional<std::string> dxf = keptExport.empty() ? std::nullopt : plat::fs::readFile(keptExport);
    int kept = 0, dropped = 0;
    const bool copyKept = dxf && keptEntities(*dxf, pickedHandles, kept, dropped);
    // Handles of an earlier load: this selection failed before its erase was sent.
    if (copyKept && kept != int(pickedHandles.size()))
        return;
    const std::optional<bool> held = pickedInDrawing();
    if (held == true)
        return;
    if (!copyKept) {
        messageBox(moduleText(textEraseUnseenNoCopy), plat::MB_OK | plat::MB_ICONERROR);
        return;
    }
    std::string offered;
    if (held == false && insertKeptCopy(offered))
        return;
    if (offered.empty())
        offered = keptExport;
    messageBox(withDetail(moduleText(textEraseUnseenNotWrittenBack), "%s", offered),
               plat::MB_OK | plat::MB_ICONERROR);
    keepOffered(offered);
}
} // namespace

namespace {
// The input emptied down to one marker object before an export: the export's
// load replaces it, a load that did not come leaves it. False when the input
// cannot be marked (nothing can be told then).
bool markInput() {
    auto count = service<export2d::slotGetDxfInEntityCount>();
    auto reset = service<export2d::slotResetDxfIn>();
    auto make = service<export2d::slotEntMakeDxfIn>();
    if (!count || !reset || !make || reset() != resultOk)
        return false;
    double at[3] = {0, 0, 0};
    resbuf_16* marker = buildList(0, "POINT", 8, "0", 10, at, LIST_END);
    const bool made = marker && make(marker) == resultOk && make(nullptr) == resultOk;
    freeResbufList(marker);
    return made && count() == 1;
}

// No input at all (none loaded yet, not even tables): an export's load is
// seen without a marker.
bool inputAbsent() {
    auto count = service<export2d::slotGetDxfInEntityCount>();
    auto blocks = service<export2d::slotGetDxfInBlockCount>();
    auto record = service<export2d::slotFindTableRecord>();
    return count && blocks && record && count() == 0 && blocks() == 0 && !record("LAYER", "0");
}

// After a failed export of a marked (or absent) input: the export came and loaded no
// object (its tables or blocks came, the marker went), as an Enter without
// a pick leaves it; a selection wholly on locked layers too, which the host
// tells. A file that could not be read leaves no input at all.
bool emptyExportLoaded() {
    auto count = service<export2d::slotGetDxfInEntityCount>();
    auto blocks = service<export2d::slotGetDxfInBlockCount>();
    auto record = service<export2d::slotFindTableRecord>();
    if (!count || count() != 0)
        return false;
    return (blocks && blocks() > 0) || (record && record("LAYER", "0"));
}

// A record's handle, upper case; empty without one.
std::string handleOf(const resbuf_16* record) {
    const resbuf_16* handle = record ? findGroup(record, 5) : nullptr;
    return handle && handle->value.text ? plat::text::asciiUpper(handle->value.text) : std::string();
}

using Point2 = std::array<double, 2>;

// The point k tries along a straight piece from a to b.
Point2 along(Point2 a, Point2 b, int k) {
    const double t = kCatchFractions[k];
    return Point2{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])};
}

// A point of an object given in its own plane's coordinates; see pointOn.
std::optional<Point2> objectPoint(const std::string& kind, const resbuf_16* record, Point2 first, int k) {
    if (kind == "INSERT" || kind == "TEXT")
        return first;
    if (kind == "CIRCLE") {
        const resbuf_16* radius = findGroup(record, 40);
        if (!radius)
            return std::nullopt;
        constexpr double q = std::numbers::pi / 4;
        static constexpr double angles[kCatchTries] = {0, 4 * q, 2 * q, 6 * q, q, 3 * q, 5 * q};
        return Point2{first[0] + radius->value.real * std::cos(angles[k]),
                      first[1] + radius->value.real * std::sin(angles[k])};
    }
    if (kind != "LWPOLYLINE")
        return std::nullopt;
    struct Vertex {
        Point2 at;
        double bulge = 0;
    };
    std::vector<Vertex> vertices;
    for (const resbuf_16* g = record; g; g = g->next)
        if (g->code == 10)
            vertices.push_back({{g->value.point[0], g->value.point[1]}});
        else if (g->code == 42 && !vertices.empty())
            vertices.back().bulge = g->value.real;
    const resbuf_16* flags = findGroup(record, 70);
    const size_t count = vertices.size();
    const bool closed = flags && (flags->value.i32 & 1) && count > 2;
    std::vector<size_t> straight;
    for (size_t i = 0; i + 1 < count + (closed ? 1 : 0); ++i)
        if (vertices[i].bulge == 0)
            straight.push_back(i);
    // The first vertex or segment first, the last at the second try, then back along it.
    if (straight.empty())
        return vertices[(count - size_t(k) % count) % count].at;
    const size_t n = straight.size(), i = straight[(n - size_t(k) % n) % n];
    return along(vertices[i].at, vertices[(i + 1) % count].at, k);
}

// A point on the object's shape, in world coordinates, where a crossing
// catches it; each try another where the shape has another: along a line
// or a straight polyline segment the middle, then a quarter, three
// quarters, an eighth, ... of the way (the segments taken in turn), an
// arced polyline's vertices (on its arcs however a CAD reads them), round
// a circle's side, an insertion point always; of an object drawn in a
// plane of its own (seen from below: its X mirrored) where the plan view
// shows it. Nothing for another kind.
std::optional<Point2> pointOn(const resbuf_16* record, int k) {
    const resbuf_16* type = findGroup(record, 0);
    const resbuf_16* at = findGroup(record, 10);
    if (!type || !type->value.text || !at)
        return std::nullopt;
    const std::string kind = plat::text::asciiUpper(type->value.text);
    const Point2 first{at->value.point[0], at->value.point[1]};
    if (kind == "LINE" || kind == "MTEXT" || kind == "POINT") {
        if (kind != "LINE")
            return first;
        const resbuf_16* to = findGroup(record, 11);
        return to ? std::optional(along(first, {to->value.point[0], to->value.point[1]}, k)) : std::nullopt;
    }
    // The rest hold coordinates of the object's own plane: taken to the
    // world by its axes, as the CAD's plan view shows the object.
    const std::optional<Point2> p = objectPoint(kind, record, first, k);
    const resbuf_16* normal = findGroup(record, 210);
    if (!p || !normal)
        return p;
    GcGeVector3d x, y, z;
    if (!ocsBasis({normal->value.point[0], normal->value.point[1], normal->value.point[2]}, x, y, z))
        return std::nullopt;
    const resbuf_16* raised = kind == "LWPOLYLINE" ? findGroup(record, 38) : nullptr;
    const double elevation = kind == "LWPOLYLINE" ? (raised ? raised->value.real : 0) : at->value.point[2];
    const GcGeVector3d w = x * (*p)[0] + y * (*p)[1] + z * elevation;
    return Point2{w.x, w.y};
}

// The objects crossing a small square round each point made the CAD's
// previous selection. The points are the loaded records' own: world coordinates.
void selectAround(const std::vector<Point2>& points) {
    auto send = service<export2d::slotSendCommand>();
    if (!send)
        return;
    constexpr double half = 0.01;
    std::string script = "_UCS\n_W\n_SELECT\n";
    char corner[96];
    const double corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (const Point2& p : points) {
        script += "_CP\n";
        for (const auto& c : corners) {
            std::snprintf(corner, sizeof corner, "_non %.17g,%.17g,0\n", p[0] + c[0], p[1] + c[1]);
            script += corner;
        }
        script += "\n";
    }
    script += "\n_UCS\n_P\n";
    send(script.c_str());
}

// How the previous selection, loaded without erasing, holds the replaced objects.
enum class Fit { exact, withPicked, off };
Fit previousFit(const char* prompt, const std::unordered_set<std::string>& replaced) {
    if (selectWithPrompt(prompt, 0, 5, nullptr) != resultOk)
        return Fit::off;
    const std::unordered_set<std::string> held = inputHandles();
    if (held == replaced)
        return Fit::exact;
    const bool all =
        std::all_of(replaced.begin(), replaced.end(), [&](const auto& h) { return held.count(h); });
    const bool picked =
        std::all_of(held.begin(), held.end(), [](const auto& h) { return loadedPick.count(h); });
    return all && picked ? Fit::withPicked : Fit::off;
}

// Makes the previous selection the replaced objects for the erase: just
// them, else them with other picked objects. True as well when the whole
// pick stays the previous selection (nothing to tell apart, or no point to
// catch a replaced object by); false when no selection tried held every
// replaced object and nothing more than the pick.
bool selectReplaced(const char* prompt, const std::vector<const resbuf_16*>& records) {
    std::unordered_set<std::string> replaced;
    std::vector<std::vector<Point2>> tries(kCatchTries);
    for (const resbuf_16* record : records) {
        const std::string handle = handleOf(record);
        if (handle.empty() || !loadedPick.count(handle) || !pointOn(record, 0))
            return true;
        replaced.insert(handle);
        for (int k = 0; k < kCatchTries; ++k)
            tries[size_t(k)].push_back(*pointOn(record, k));
    }
    if (replaced.empty() || replaced.size() == loadedPick.size() || !service<export2d::slotSendCommand>())
        return true;
    // Other points at each try, for an object of the user's that an earlier
    // one caught too (it lies on a replaced object's point); the first try
    // that held the replaced objects with picked ones when none held them
    // alone. What counts is what the selection's export loads: a selection
    // the CAD refused left the pick, which holds the replaced objects and the
    // others.
    std::optional<size_t> held, last;
    for (size_t k = 0; k < tries.size(); ++k) {
        if (std::find(tries.begin(), tries.begin() + std::ptrdiff_t(k), tries[k]) !=
            tries.begin() + std::ptrdiff_t(k))
            continue; // no other point than an earlier try's
        selectAround(tries[k]);
        last = k;
        const Fit fit = previousFit(prompt, replaced);
        if (fit == Fit::exact)
            return true;
        if (fit == Fit::withPicked && !held)
            held = k;
    }
    if (!held)
        return false;
    if (held == last)
        return true;
    selectAround(tries[*held]);
    return previousFit(prompt, replaced) != Fit::off;
}
} // namespace

bool LeftPicked::operator()(const resbuf_16* record) {
    const resbuf_16* type = record ? findGroup(record, 0) : nullptr;
    const std::string kind = type && type->value.text ? plat::text::asciiUpper(type->value.text) : "";
    if (kind == "ATTRIB" || kind == "VERTEX" || kind == "SEQEND")
        return ownerLeft_;
    ownerLeft_ = leftInDrawing.count(handleOf(record)) > 0;
    return ownerLeft_;
}

bool loadSelection(const char* prompt) {
    groupsAround = GroupsAround::unseen;
    pickedHandles.clear();
    loadedPick.clear();
    leftInDrawing.clear();
    dropKeptExport();
    if (selectWithPrompt(prompt, 2, 0, nullptr) != resultOk)
        return false;
    // Mode 5 loads what the erase would take (objects on locked layers left
    // out) and erases nothing: a failure here costs the user nothing. An
    // Enter without a pick ends the command as an Esc does: no file failed.
    const bool witnessed = inputAbsent() || markInput();
    if (selectWithPrompt(prompt, 0, 5, nullptr) != resultOk) {
        if (!witnessed || !emptyExportLoaded())
            messageBox(moduleText(textPickedNotHandedOver), plat::MB_OK | plat::MB_ICONERROR);
        return false;
    }
    loadedPick = inputHandles();
    return true;
}

bool eraseSelection(const char* prompt, const std::vector<const resbuf_16*>& replaced) {
    groupsAround = seeGroupsAround();
    pickedHandles.clear();
    leftInDrawing.clear();
    dropKeptExport();
    // Nothing was erased yet: the drawing is as the user left it.
    if (!selectReplaced(prompt, replaced)) {
        messageBox(moduleText(textReplacedNotSelected), plat::MB_OK | plat::MB_ICONERROR);
        return false;
    }
    if (groupsAround == GroupsAround::usersGroup)
        keepExport();
    const bool erased = selectWithPrompt(prompt, 0, 4, nullptr) == resultOk;
    pickedHandles = inputHandles();
    if (!keptExport.empty())
        pickedContent = inputContent();
    if (erased) {
        // What the erase did not take stays in the drawing: written again it would be there twice.
        for (const std::string& h : loadedPick)
            if (!pickedHandles.count(h))
                leftInDrawing.insert(h);
        return true;
    }
    // Nothing more to pick: the export, its load or the erase failed. The
    // erase may have run before the wait for it gave up on the CAD; the undo
    // of the command's group takes it back, and takes nothing else then.
    // Inside the user's group the drawing shows what the erase took.
    if (groupsAround != GroupsAround::usersGroup) {
        dropKeptExport();
        // A CAD that took no U is gone or takes no commands: said so, no file to blame.
        if (takeBackSelection() == TakeBack::unsent)
            return false;
    } else {
        writeBackUnseenErase();
        dropKeptExport();
    }
    messageBox(moduleText(textPickedNotHandedOver), plat::MB_OK | plat::MB_ICONERROR);
    return false;
}

TakeBack takeBackSelection() {
    auto send = service<export2d::slotSendCommand>();
    if (!send)
        return TakeBack::taken; // a host that sends no command took nothing through one
    if (groupsAround == GroupsAround::usersGroup) {
        const TakeBack back = writeBackSelection();
        if (back == TakeBack::refused)
            keepOffered(offeredToUser);
        dropKeptExport();
        return back;
    }
    // The command's group holds the selection's erase: U ends the open group
    // and takes it back whole. The frame's end of the group comes after it,
    // so that whoever waits for that end sees the drawing given back. A
    // group still open after it means the CAD refused the U, which did
    // nothing: only then is it sent again, never on top of one that ran. A
    // CAD that does not answer UNDOCTL is checked in the drawing: picked
    // objects not there mean the U did nothing, and the check's own group
    // stands between a second U and anything before the command.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A U the CAD did not take or answer (it is gone, or takes no
        // commands) was refused by nobody, and a group still open then says
        // nothing: the user hears that the objects may be missing.
        if (send("_u\n") != resultOk) {
            messageBox(moduleText(textUndoUnsent), plat::MB_OK | plat::MB_ICONERROR);
            return TakeBack::unsent;
        }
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

int finishOutput() {
    auto finish = service<export2d::slotDxfEofBin>();
    auto getVar = service<export2d::slotGetVarStr>();
    if (!finish)
        return resultRejected;
    // The host sees an insert that did not take by the CAD's next handle. A
    // CAD that does not answer it is seen in the drawing: an insert that
    // took brought objects of handles the drawing did not hold before. The
    // exports replace the loaded picked objects, which only a write back
    // (inside the user's group) needs.
    std::optional<std::unordered_set<std::string>> before;
    if (groupsAround != GroupsAround::usersGroup && !(getVar && getVar("HANDSEED")) && drawingLoaded())
        before = inputHandles();
    int result = finish(1);
    // A CAD that answered UNDOCTL at the hand-over and does not now went
    // away meanwhile: that the insert took was nobody's word.
    if (result == resultOk && groupsAround != GroupsAround::unseen && !undoGroupOpen())
        result = resultError;
    if (result == resultOk)
        dropKeptExport();
    if (result != resultOk || !before || !drawingLoaded())
        return result;
    const std::unordered_set<std::string> after = inputHandles();
    const bool added =
        std::any_of(after.begin(), after.end(), [&](const std::string& h) { return !before->count(h); });
    return added ? result : resultError;
}

void tellOutputUnwritten(TakeBack back) {
    constexpr int textOutputUnwrittenUndone = 164;    // names DXFOUTB.DXF
    constexpr int textOutputUnwrittenUnchecked = 168; // names DXFOUTB.DXF
    constexpr int textOutputUnwrittenWritten = 176;   // names DXFOUTB.DXF
    if (back == TakeBack::refused || back == TakeBack::unsent)
        return; // what happened was said, with what the user must do
    const int text = back == TakeBack::taken     ? textOutputUnwrittenUndone
                     : back == TakeBack::written ? textOutputUnwrittenWritten
                                                 : textOutputUnwrittenUnchecked;
    messageBox(moduleText(text), plat::MB_OK | plat::MB_ICONERROR);
}

int messageBox(const std::string& text, unsigned type) {
    auto window = service<export2d::slotGetAcadWindow>();
    return plat::messageBox(window ? window() : 0, text.c_str(), QueryAppTitle().c_str(), type);
}

void forgetSelection() {
    groupsAround = GroupsAround::unseen;
    pickedHandles.clear();
    loadedPick.clear();
    leftInDrawing.clear();
    pickedContent.clear();
    keptExport.clear();
    keptCopy.clear();
    offeredToUser.clear();
}

} // namespace drenix
