#include "cad/cad_app.h"

#include "cad/cad_hook.h"
#include "cad/cad_interpreter.h"
#include "cad/cad_journal.h"
#include "cad/cad_script.h"
#include "dxf/database.h"
#include "dxf/dxf_io.h"
#include "platform/dde/dde.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"
#include "platform/registry/registry.h"
#include "platform/runtime/runtime.h"
#include "platform/window/window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace vxcad {
namespace {

using clock = std::chrono::steady_clock;

constexpr const char* className = "VXCAD MAIN";
constexpr plat::UINT wmDdeInput = plat::WM_APP + 1;
constexpr plat::UINT_PTR scriptTimer = 7, enableTimer = 8, closeItemTimer = 9;

struct Settings {
    std::string regPath = "Software\\Autodesk\\AutoCAD LT\\R18\\ACLT-8001:409";
    std::uint32_t regView = 0;
    std::string ddeService = "AutoCAD LT.DDE";
    std::string title = "AutoCAD LT 2013";
    std::string journal;
    std::string script;
    long startBusyMs = 0, startDisabledMs = 0, closeGreyedMs = 0;
    bool saveOnClose = false;
};

Settings readSettings() {
    Settings s;
    const std::string ini = (plat::programPath().parent_path() / "vxcad.ini").string();
    auto text = [&](const char* key, std::string& out) {
        if (auto v = plat::ini::readValue(ini, "CAD", key))
            out = *v;
    };
    auto number = [&](const char* key, long& out) { out = plat::ini::getInt(ini, "CAD", key, int(out)); };
    text("RegPath", s.regPath);
    text("DdeService", s.ddeService);
    text("Title", s.title);
    text("Journal", s.journal);
    text("Script", s.script);
    long view = 0, save = 0;
    number("RegView", view);
    s.regView = std::uint32_t(view);
    number("StartBusyMs", s.startBusyMs);
    number("StartDisabledMs", s.startDisabledMs);
    number("CloseGreyedMs", s.closeGreyedMs);
    number("SaveOnClose", save);
    s.saveOnClose = save != 0;
    if (s.journal.empty())
        s.journal = (plat::runtimeDir("vxcad") / "journal.log").string();
    return s;
}

std::string stripQuotes(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

std::string fileName(const std::string& path) {
    auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

class CadApp : public CadServices, public HookHost {
  public:
    explicit CadApp(Settings s)
        : settings_(std::move(s)), journal_(plat::fs::resolve(settings_.journal)), cli_(*this, journal_),
          hook_(*this, journal_) {}

    int run(const std::vector<std::string>& args);

    // CadServices
    void setEnv(const std::string& name, const std::string& value) override;
    std::string getEnv(const std::string& name) override;
    void openDrawing(const std::string& path) override;
    bool dxfOut(const std::string& path, bool binary, const std::vector<SelectionOp>* objects) override;
    void erase(const std::vector<SelectionOp>& objects) override;
    void addLine(const double from[3], const double to[3], const std::string& layer) override;
    bool insertDrawing(const std::string& path, const double at[3], bool exploded) override;

    // HookHost
    bool commandActive() override { return !cli_.idle() || macroPaused_; }
    bool getVar(const std::string& name, std::string& value) override;
    bool runMacro(const std::string& macro) override;
    std::string textStyles() override;
    std::uint32_t writeLayerKeys(const std::string& path) override;
    void promptAccepted(bool point, const std::string& prompt) override;

    plat::LRESULT windowProc(plat::HWND h, plat::UINT msg, plat::WPARAM w, plat::LPARAM l);

  private:
    struct Answer {
        enum Kind { text, point, cancel } kind;
        std::string value;
    };
    void drainDde();
    void tickScript();
    void giveAnswer(Answer a);
    void feedMacro(const std::string& segment);
    void continueMacro();
    std::string diesel(const std::string& expr);
    void updateTitle();
    // The entities of the drawing the operations select, in drawing order.
    std::vector<resbuf_16*> select(const std::vector<SelectionOp>& ops);
    std::vector<resbuf_16*> groupMembers(const std::string& name);

    Settings settings_;
    Journal journal_;
    CommandInterpreter cli_;
    HookServer hook_;
    dxfDBase drawing_;
    std::string drawingPath_;
    bool drawingLoaded_ = false;
    plat::HWND window_ = 0;
    plat::ThreadId mainThread_ = 0;
    std::unique_ptr<plat::dde::Server> dde_;
    std::mutex ddeMutex_;
    std::deque<std::string> ddeInput_;
    std::string received_; // every command text received, for waitfor
    // The user.
    std::vector<ScriptAction> script_;
    size_t scriptPos_ = 0;
    clock::time_point waitUntil_{};
    size_t searchFrom_ = 0;
    long waitforLimitMs_ = 20000;
    clock::time_point waitforStart_{};
    bool waiting_ = false;
    std::deque<Answer> answers_;
    bool promptOpen_ = false;
    // A menu macro with pauses.
    std::vector<std::string> macroRest_;
    bool macroPaused_ = false;
    bool vanishing_ = false;
    std::vector<resbuf_16*> previous_; // the last selection made (_P)
};

CadApp* theApp = nullptr;

void CadApp::setEnv(const std::string& name, const std::string& value) {
    plat::reg::Key key;
    if (plat::reg::Key::create(plat::reg::Hive::CurrentUser, settings_.regPath + "\\FixedProfile\\General",
                               plat::reg::keyAllAccess | settings_.regView, key) != plat::reg::errorSuccess ||
        key.setString(name, value) != plat::reg::errorSuccess)
        journal_.write("error", "setenv " + name);
}

std::string CadApp::getEnv(const std::string& name) {
    plat::reg::Key key;
    std::string value;
    if (plat::reg::Key::open(plat::reg::Hive::CurrentUser, settings_.regPath + "\\FixedProfile\\General",
                             plat::reg::keyRead | settings_.regView, key) == plat::reg::errorSuccess)
        key.getString(name, value);
    return value;
}

void CadApp::openDrawing(const std::string& path) {
    drawingPath_ = path;
    drawingLoaded_ = false;
    if (!path.empty()) {
        const std::string native = plat::fs::resolve(path).string();
        int r = readDxf(&drawing_, native.c_str());
        drawingLoaded_ = r == 0;
        journal_.write("drawing",
                       (drawingLoaded_ ? "loaded " : "not loaded (" + std::to_string(r) + ") ") + path);
    }
    auto cut = path.find_last_of("\\/");
    cli_.setVar("DWGNAME", path.empty() ? "Drawing1.dxf" : fileName(path));
    cli_.setVar("DWGPREFIX", cut == std::string::npos ? "" : path.substr(0, cut + 1));
    updateTitle();
}

bool CadApp::dxfOut(const std::string& path, bool binary, const std::vector<SelectionOp>* objects) {
    const std::string native = plat::fs::resolve(path).string();
    if (!objects)
        return (binary ? writeBinaryDxfFile(&drawing_, native.c_str()) : drawing_.writeDxf(native.c_str())) ==
               0;
    // A copy of the drawing that keeps only the selected entities (none: an empty drawing).
    std::vector<resbuf_16*> chosen = select(*objects);
    journal_.write("selected", std::to_string(chosen.size()));
    dxfDBase out;
    out.copyFrom(&drawing_);
    sectionDxf* from = drawing_.section("ENTITIES", false);
    sectionDxf* to = out.section("ENTITIES", false);
    if (from && to && from->count() == to->count()) {
        for (int64_t i = from->count() - 1; i >= 0; --i)
            if (std::find(chosen.begin(), chosen.end(), from->recordAt(i)) == chosen.end())
                to->removeAt(i, !to->isArena());
    }
    return (binary ? writeBinaryDxfFile(&out, native.c_str()) : out.writeDxf(native.c_str())) == 0;
}

void CadApp::erase(const std::vector<SelectionOp>& objects) {
    std::vector<resbuf_16*> chosen = select(objects);
    sectionDxf* entities = drawing_.section("ENTITIES", false);
    int n = 0;
    for (int64_t i = entities ? entities->count() - 1 : -1; i >= 0; --i)
        if (std::find(chosen.begin(), chosen.end(), entities->recordAt(i)) != chosen.end()) {
            entities->removeAt(i, !entities->isArena());
            ++n;
        }
    previous_.clear(); // the erased objects are gone
    journal_.write("erased", std::to_string(n));
}

std::vector<resbuf_16*> CadApp::groupMembers(const std::string& name) {
    // The named group's dictionary entry, the GROUP object, its entity handles.
    std::vector<resbuf_16*> out;
    sectionDxf* objects = drawing_.section("OBJECTS", false);
    sectionDxf* entities = drawing_.section("ENTITIES", false);
    if (!objects || !entities)
        return out;
    std::string handle;
    for (int64_t i = 0; i < objects->count() && handle.empty(); ++i) {
        resbuf_16* r = objects->recordAt(i);
        if (!equalsNoCase(recordType(r), "DICTIONARY"))
            continue;
        for (resbuf_16* g = r; g && g->next; g = g->next)
            if (g->code == 3 && g->value.text && equalsNoCase(g->value.text, name.c_str()) &&
                g->next->code == 350 && g->next->value.text)
                handle = g->next->value.text;
    }
    std::vector<std::string> members;
    for (int64_t i = 0; i < objects->count() && !handle.empty(); ++i) {
        resbuf_16* r = objects->recordAt(i);
        const char* h = groupText(r, 5);
        if (!equalsNoCase(recordType(r), "GROUP") || !h || !equalsNoCase(h, handle.c_str()))
            continue;
        for (resbuf_16* g = r; g; g = g->next)
            if (g->code == 340 && g->value.text)
                members.push_back(g->value.text);
    }
    for (int64_t i = 0; i < entities->count(); ++i) {
        const char* h = groupText(entities->recordAt(i), 5);
        for (const auto& m : members)
            if (h && equalsNoCase(h, m.c_str()))
                out.push_back(entities->recordAt(i));
    }
    return out;
}

std::vector<resbuf_16*> CadApp::select(const std::vector<SelectionOp>& ops) {
    constexpr double pickDistance = 0.01;
    sectionDxf* entities = drawing_.section("ENTITIES", false);
    const int64_t count = entities ? entities->count() : 0;
    std::vector<bool> chosen(size_t(count), false);
    auto indexOf = [&](const resbuf_16* r) {
        for (int64_t i = 0; i < count; ++i)
            if (entities->recordAt(i) == r)
                return i;
        return int64_t(-1);
    };
    auto points = [&](const std::vector<std::string>& args) {
        std::vector<Point2> out;
        for (const auto& a : args) {
            double p[3] = {0, 0, 0};
            if (!cli_.parsePoint(a, p)) {
                journal_.write("error", "select point " + a);
                return std::vector<Point2>{};
            }
            out.push_back({p[0], p[1]});
        }
        return out;
    };
    for (const auto& op : ops) {
        if (op.mode == "ALL") {
            std::fill(chosen.begin(), chosen.end(), true);
        } else if (op.mode == "L") {
            Shape s;
            for (int64_t i = count - 1; i >= 0; --i)
                if (shapeOf(entities->recordAt(i), s)) {
                    chosen[size_t(i)] = true;
                    break;
                }
        } else if (op.mode == "P") {
            for (resbuf_16* r : previous_)
                if (int64_t i = indexOf(r); i >= 0)
                    chosen[size_t(i)] = true;
        } else if (op.mode == "G") {
            for (resbuf_16* r : groupMembers(stripQuotes(op.args[0])))
                chosen[size_t(indexOf(r))] = true;
        } else {
            std::vector<Point2> pts = points(op.args);
            if (pts.empty())
                continue;
            std::vector<Point2> area = pts;
            if ((op.mode == "W" || op.mode == "C") && pts.size() == 2)
                area = {pts[0], {pts[1][0], pts[0][1]}, pts[1], {pts[0][0], pts[1][1]}};
            int64_t nearest = -1;
            double best = pickDistance;
            for (int64_t i = 0; i < count; ++i) {
                Shape s;
                if (!shapeOf(entities->recordAt(i), s))
                    continue;
                bool hit = false;
                if (op.mode == "W" || op.mode == "WP")
                    hit = shapeInside(s, area);
                else if (op.mode == "C" || op.mode == "CP")
                    hit = shapeCrosses(s, area);
                else if (op.mode == "F")
                    hit = shapeTouchesFence(s, pts);
                else if (double d = shapeDistance(s, pts[0]); d <= best) {
                    best = d;
                    nearest = i;
                }
                if (hit)
                    chosen[size_t(i)] = true;
            }
            if (nearest >= 0)
                chosen[size_t(nearest)] = true;
        }
    }
    std::vector<resbuf_16*> out;
    for (int64_t i = 0; i < count; ++i)
        if (chosen[size_t(i)])
            out.push_back(entities->recordAt(i));
    previous_ = out;
    return out;
}

// The handle of the model space's block record, or empty (a drawing without handles).
std::string modelSpaceHandle(dxfDBase& db) {
    if (sectionDxf* tables = db.section("TABLES", false)) {
        int64_t t = tables->findTable("BLOCK_RECORD", false);
        int64_t r = t >= 0 ? tables->findTableRecord(t, "*Model_Space") : -1;
        if (resbuf_16* rec = r >= 0 ? tables->recordAt(r) : nullptr)
            for (resbuf_16* g = rec; g; g = g->next)
                if (g->code == 5 && g->value.text)
                    return g->value.text;
    }
    return {};
}

bool appendEntity(dxfDBase& db, resbuf_16* entity) {
    sectionDxf* entities = db.section("ENTITIES", true);
    std::string owner = modelSpaceHandle(db);
    return owner.empty() ? entities->append(entity) >= 0 : entities->appendOwned(owner.c_str(), entity);
}

const char* textOf(const resbuf_16* record, int code, const char* fallback) {
    for (const resbuf_16* g = record; g; g = g->next)
        if (g->code == code && g->value.text)
            return g->value.text;
    return fallback;
}

void CadApp::addLine(const double from[3], const double to[3], const std::string& layer) {
    sectionDxf* entities = drawing_.section("ENTITIES", true);
    resbuf_16* line = entities->buildList(0, "LINE", 100, "AcDbEntity", 8, layer.c_str(), 100, "AcDbLine", 10,
                                          from, 11, to, LIST_END);
    if (!appendEntity(drawing_, line))
        journal_.write("error", "LINE not added");
}

bool CadApp::insertDrawing(const std::string& path, const double at[3], bool exploded) {
    if (!exploded)
        return false; // block references are not kept by the stand-in
    dxfDBase source;
    const std::string native = plat::fs::resolve(path).string();
    if (readDxf(&source, native.c_str()) != 0)
        return false;
    // Layers the drawing lacks come with the file (its linetype when the drawing has it).
    sectionDxf* from = source.section("TABLES", false);
    sectionDxf* to = drawing_.section("TABLES", false);
    int64_t fromLayers = from ? from->findTable("LAYER", false) : -1;
    int64_t toLayers = to ? to->findTable("LAYER", false) : -1;
    int64_t toLtypes = to ? to->findTable("LTYPE", false) : -1;
    if (fromLayers >= 0 && toLayers >= 0) {
        for (int64_t i = fromLayers + 1; i < from->count(); ++i) {
            resbuf_16* r = from->recordAt(i);
            const char* kind = textOf(r, 0, "");
            if (std::strcmp(kind, "LAYER") != 0)
                break;
            const char* name = textOf(r, 2, "");
            if (!*name || to->findTableRecord(toLayers, name) >= 0)
                continue;
            int colour = 7;
            for (resbuf_16* g = r; g; g = g->next)
                if (g->code == 62)
                    colour = g->value.i32;
            const char* ltype = textOf(r, 6, "Continuous");
            if (toLtypes < 0 || to->findTableRecord(toLtypes, ltype) < 0)
                ltype = "Continuous";
            if (!makeLayerRecord(to, toLayers, name, colour, ltype, 1, -3))
                return false;
            journal_.write("layer", name);
            toLtypes = to->findTable("LTYPE", false);
        }
    }
    // The entities, moved by the insertion point, with handles and owner of this drawing.
    sectionDxf* entities = drawing_.section("ENTITIES", true);
    if (sectionDxf* src = source.section("ENTITIES", false)) {
        for (int64_t i = 0; i < src->count(); ++i) {
            resbuf_16* copy = entities->copyList(src->recordAt(i));
            resbuf_16** link = &copy;
            while (*link) {
                resbuf_16* g = *link;
                if (g->code == 5 || g->code == 330) {
                    *link = g->next;
                    g->next = nullptr;
                    if (!entities->isArena())
                        entities->freeList(g); // an arena keeps the node
                    continue;
                }
                if (g->code >= 10 && g->code <= 18 && dxfGroupKind(g->code) == kindPoint)
                    for (int k = 0; k < 3; ++k)
                        if (!std::isnan(g->value.point[k]))
                            g->value.point[k] += at[k];
                link = &g->next;
            }
            if (!appendEntity(drawing_, copy))
                return false;
        }
    }
    return true;
}

bool CadApp::getVar(const std::string& name, std::string& value) {
    return cli_.getVar(name, value);
}

std::string CadApp::textStyles() {
    // name, font file, big-font file of every STYLE record of the drawing.
    std::string out;
    if (sectionDxf* tables = drawingLoaded_ ? drawing_.section("TABLES", false) : nullptr) {
        for (int64_t i = 0; i < tables->count(); ++i) {
            resbuf_16* r = tables->recordAt(i);
            if (!r || r->code != 0 || !r->value.text || std::string(r->value.text) != "STYLE")
                continue;
            std::string name, font, big;
            for (resbuf_16* g = r->next; g; g = g->next) {
                if (g->code == 2 && g->value.text)
                    name = g->value.text;
                else if (g->code == 3 && g->value.text)
                    font = g->value.text;
                else if (g->code == 4 && g->value.text)
                    big = g->value.text;
            }
            if (!name.empty())
                out += name + "\n" + font + "\n" + big + "\n";
        }
    }
    return out.empty() ? "Standard\ntxt\n\n" : out;
}

std::uint32_t CadApp::writeLayerKeys(const std::string& path) {
    // The drawing's own keys would come from its block VORNEX_LAYER_KEYS; a
    // drawing without them has an override file with the tag line only.
    if (drawing_.section("BLOCKS", false)) {
        // Decoding stored keys is not built here.
    }
    std::FILE* f = std::fopen(plat::fs::resolve(path).c_str(), "wb");
    if (!f)
        return std::uint32_t(-5004);
    std::fputs(";Reload :\r\n", f);
    std::fclose(f);
    return 5100;
}

void CadApp::updateTitle() {
    if (!window_)
        return;
    std::string name = drawingPath_.empty() ? "Drawing1.dxf" : fileName(drawingPath_);
    plat::setWindowText(window_, settings_.title + " - [" + name + "]");
}

// Expands $(GETENV,x) and $(GETVAR,x); other text passes as it is; "^Z" at the end is dropped.
std::string CadApp::diesel(const std::string& expr) {
    std::string out;
    for (size_t i = 0; i < expr.size();) {
        if (expr.compare(i, 2, "$(") == 0) {
            int depth = 0;
            size_t j = i + 1;
            for (; j < expr.size(); ++j) {
                if (expr[j] == '(')
                    ++depth;
                else if (expr[j] == ')' && --depth == 0)
                    break;
            }
            std::string inner = expr.substr(i + 2, j - i - 2);
            inner = diesel(inner);
            auto comma = inner.find(',');
            std::string fn = CommandInterpreter::normalise(inner.substr(0, comma));
            std::string arg = comma == std::string::npos ? "" : inner.substr(comma + 1);
            std::string value;
            if (fn == "GETENV")
                value = getEnv(arg);
            else if (fn == "GETVAR") {
                cli_.getVar(arg, value);
            } else
                value = "$?";
            out += value;
            i = j + 1;
        } else {
            out += expr[i++];
        }
    }
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "^Z") == 0)
        out.resize(out.size() - 2);
    return out;
}

bool CadApp::runMacro(const std::string& macro) {
    std::string text = macro;
    if (text.compare(0, 3, "$M=") == 0)
        text = diesel(text.substr(3));
    else if (text.size() >= 2 && text.compare(text.size() - 2, 2, "^Z") == 0)
        text.resize(text.size() - 2);
    journal_.write("macro", text);
    received_ += text;
    // Split at the pauses.
    macroRest_.clear();
    size_t at = 0;
    for (;;) {
        size_t p = text.find('\\', at);
        macroRest_.push_back(text.substr(at, p == std::string::npos ? std::string::npos : p - at));
        if (p == std::string::npos)
            break;
        at = p + 1;
    }
    continueMacro();
    return true;
}

void CadApp::feedMacro(const std::string& segment) {
    // "$M=" inside a macro: the rest is a DIESEL expression, evaluated when it is reached.
    size_t p = segment.find("$M=");
    if (p == std::string::npos) {
        cli_.feed(segment);
        return;
    }
    cli_.feed(segment.substr(0, p));
    cli_.feed(diesel(segment.substr(p + 3)));
}

void CadApp::continueMacro() {
    macroPaused_ = false;
    while (!macroRest_.empty()) {
        std::string seg = macroRest_.front();
        macroRest_.erase(macroRest_.begin());
        feedMacro(seg);
        if (!macroRest_.empty()) {
            macroPaused_ = true; // a pause: the user's next answer goes on
            if (!answers_.empty()) {
                Answer a = answers_.front();
                answers_.pop_front();
                giveAnswer(a);
            }
            return;
        }
    }
}

void CadApp::promptAccepted(bool point, const std::string& prompt) {
    journal_.write("prompt", std::string(point ? "point " : "string ") + prompt);
    promptOpen_ = true;
    if (!answers_.empty()) {
        Answer a = answers_.front();
        answers_.pop_front();
        giveAnswer(a);
    }
}

void CadApp::giveAnswer(Answer a) {
    if (promptOpen_ && hook_.promptPending()) {
        promptOpen_ = false;
        if (a.kind == Answer::cancel)
            hook_.answer(std::uint32_t(-5002), {});
        else
            hook_.answer(5100, a.value);
        return;
    }
    if (macroPaused_) {
        if (a.kind == Answer::cancel) {
            // Esc ends the whole macro, its tail included.
            macroRest_.clear();
            macroPaused_ = false;
            cli_.feed("\x03");
            return;
        }
        cli_.feed(a.value + "\n");
        continueMacro();
        return;
    }
    if (a.kind == Answer::cancel) {
        cli_.feed("\x03");
        return;
    }
    answers_.push_back(std::move(a));
}

void CadApp::drainDde() {
    std::deque<std::string> input;
    {
        std::lock_guard l(ddeMutex_);
        input.swap(ddeInput_);
    }
    for (auto& data : input) {
        // Each execute is a NUL-terminated string.
        std::string text = data.substr(0, data.find('\0'));
        journal_.write("exec", text);
        received_ += text;
        cli_.execute(text);
    }
}

void CadApp::tickScript() {
    while (scriptPos_ < script_.size()) {
        const ScriptAction& a = script_[scriptPos_];
        auto now = clock::now();
        if (a.kind == ScriptAction::wait) {
            if (!waiting_) {
                waiting_ = true;
                waitUntil_ = now + std::chrono::milliseconds(a.number);
            }
            if (now < waitUntil_)
                return;
            waiting_ = false;
        } else if (a.kind == ScriptAction::waitFor) {
            if (!waiting_) {
                waiting_ = true;
                waitforStart_ = now;
            }
            size_t found = received_.find(a.text, searchFrom_);
            if (found == std::string::npos) {
                if (now - waitforStart_ < std::chrono::milliseconds(waitforLimitMs_))
                    return;
                journal_.write("script-timeout", a.text);
            } else {
                searchFrom_ = found + a.text.size();
            }
            waiting_ = false;
        } else if (a.kind == ScriptAction::waitPrompt) {
            if (!waiting_) {
                waiting_ = true;
                waitforStart_ = now;
            }
            if (!(promptOpen_ && hook_.promptPending()) && !macroPaused_) {
                if (now - waitforStart_ < std::chrono::milliseconds(waitforLimitMs_))
                    return;
                journal_.write("script-timeout", "waitprompt");
            }
            waiting_ = false;
        } else {
            switch (a.kind) {
            case ScriptAction::timeout:
                waitforLimitMs_ = a.number;
                break;
            case ScriptAction::type:
                journal_.write("user", a.text);
                cli_.feed(a.text);
                break;
            case ScriptAction::menu:
                journal_.write("menu", a.text);
                cli_.feed(menuMacroInput(a.text));
                break;
            case ScriptAction::string:
                giveAnswer({Answer::text, a.text});
                break;
            case ScriptAction::point: {
                double p[3] = {0, 0, 0};
                std::sscanf(a.text.c_str(), "%lf,%lf,%lf", &p[0], &p[1], &p[2]);
                char buf[128];
                std::snprintf(buf, sizeof buf, "%.16g,%.16g,%.16g", p[0], p[1], p[2]);
                giveAnswer({Answer::point, buf});
                break;
            }
            case ScriptAction::cancel:
                giveAnswer({Answer::cancel, {}});
                break;
            case ScriptAction::minimize:
                journal_.write("user", "minimize");
                plat::showWindow(window_, plat::SW_MINIMIZE);
                break;
            case ScriptAction::restore:
                journal_.write("user", "restore");
                plat::showWindow(window_, plat::SW_RESTORE);
                break;
            case ScriptAction::disable:
                plat::enableWindow(window_, false);
                break;
            case ScriptAction::enable:
                plat::enableWindow(window_, true);
                break;
            case ScriptAction::close:
                journal_.write("user", "close");
                plat::postMessage(window_, plat::WM_CLOSE);
                break;
            case ScriptAction::vanish:
                journal_.write("user", "vanish");
                vanishing_ = true;
                dde_.reset();
                plat::setTimer(
                    0, 0, std::uint32_t(a.number),
                    [](plat::HWND, plat::UINT, plat::UINT_PTR, std::uint32_t) { plat::postQuitMessage(0); });
                plat::destroyWindow(window_);
                ++scriptPos_;
                return;
            default:
                break;
            }
        }
        ++scriptPos_;
    }
}

plat::LRESULT CadApp::windowProc(plat::HWND h, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
    switch (msg) {
    case plat::WM_TIMER:
        if (w == scriptTimer)
            tickScript();
        else if (w == enableTimer) {
            plat::killTimer(h, enableTimer);
            plat::enableWindow(h, true);
            journal_.write("enabled", "");
        } else if (w == closeItemTimer) {
            plat::killTimer(h, closeItemTimer);
            plat::enableCloseItem(h, true);
            journal_.write("close-item", "enabled");
        }
        return 0;
    case plat::WM_CLOSE:
        journal_.write("close", "");
        plat::destroyWindow(h);
        return 0;
    case plat::WM_DESTROY:
        window_ = 0;
        if (!vanishing_)
            plat::postQuitMessage(0);
        return 0;
    default:
        return plat::defWindowProc(h, msg, w, l);
    }
}

int CadApp::run(const std::vector<std::string>& args) {
    std::string joined;
    for (const auto& a : args)
        joined += (joined.empty() ? "" : "\n") + a;
    journal_.write("start", joined);
    journal_.write("pid", std::to_string(::getpid()));
    mainThread_ = plat::currentThreadId();
    if (!settings_.script.empty()) {
        std::string error;
        auto s = loadScript(plat::fs::resolve(settings_.script), &error);
        if (!s) {
            journal_.write("error", "script: " + error);
            std::fprintf(stderr, "vxcad: script: %s\n", error.c_str());
            return 2;
        }
        script_ = std::move(*s);
    }
    // The drawing is the first argument, in quotes when it holds blanks.
    openDrawing(args.empty() ? std::string() : stripQuotes(args.front()));
    if (settings_.startBusyMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(settings_.startBusyMs));

    plat::WNDCLASS cls;
    cls.className = className;
    cls.proc = [this](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) {
        return windowProc(h, m, w, l);
    };
    plat::registerClass(cls);
    std::uint32_t style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::WS_MINIMIZEBOX |
                          plat::WS_MAXIMIZEBOX | plat::WS_THICKFRAME;
    if (settings_.startDisabledMs > 0)
        style |= plat::WS_DISABLED;
    window_ = plat::createWindowEx(0, className, settings_.title, style, 0, 0, 1280, 1024, 0);
    if (!window_) {
        journal_.write("error", "no main window");
        return 3;
    }
    updateTitle();
    if (settings_.closeGreyedMs > 0) {
        plat::enableCloseItem(window_, false);
        plat::setTimer(window_, closeItemTimer, std::uint32_t(settings_.closeGreyedMs));
    }
    if (settings_.startDisabledMs > 0)
        plat::setTimer(window_, enableTimer, std::uint32_t(settings_.startDisabledMs));

    plat::dde::Server::Handlers handlers;
    handlers.execute = [this](std::string_view data) {
        {
            std::lock_guard l(ddeMutex_);
            ddeInput_.emplace_back(data);
        }
        plat::postThreadMessage(mainThread_, wmDdeInput);
        return true;
    };
    handlers.connected = [this](unsigned id) {
        journal_.write("dde-client", std::string(1, '+').append(std::to_string(id)));
    };
    handlers.disconnected = [this](unsigned id) {
        journal_.write("dde-client", std::string(1, '-').append(std::to_string(id)));
    };
    std::string error;
    dde_ = plat::dde::Server::start(settings_.ddeService, "SYSTEM", handlers, &error);
    if (!dde_)
        journal_.write("error", "DDE: " + error);
    const plat::UINT initMessage = plat::registerWindowMessage("VX_IC_INIT");
    plat::showWindow(window_, plat::SW_SHOW);
    journal_.write("window", plat::getWindowText(window_));
    if (!script_.empty())
        plat::setTimer(window_, scriptTimer, 10);

    int exitCode = 0;
    for (bool running = true; running;) {
        std::vector<plat::Waitable*> objects;
        if (hook_.linked())
            objects.push_back(hook_.requestEvent());
        std::uint32_t r = plat::msgWaitForMultipleObjects(objects, false, plat::INFINITE);
        if (r == plat::WAIT_OBJECT_0 && !objects.empty())
            hook_.serve();
        plat::MSG m;
        while (running && plat::peekMessage(m)) {
            if (m.message == plat::WM_QUIT) {
                exitCode = int(m.wParam);
                running = false;
            } else if (m.hwnd == 0 && m.message == wmDdeInput) {
                drainDde();
            } else if (m.hwnd == 0 && m.message == initMessage && initMessage != 0) {
                hook_.link(std::uint32_t(m.lParam));
            } else {
                plat::dispatchMessage(m);
            }
        }
    }
    // Clients see the server go.
    dde_.reset();
    if (settings_.saveOnClose && drawingLoaded_) {
        const std::string native = plat::fs::resolve(drawingPath_).string();
        journal_.write("save",
                       drawing_.writeDxf(native.c_str()) == 0 ? drawingPath_ : "failed " + drawingPath_);
    }
    journal_.write("exit", std::to_string(exitCode));
    return exitCode;
}

} // namespace

int runCad(const std::vector<std::string>& args) {
    CadApp app(readSettings());
    theApp = &app;
    int r = app.run(args);
    theApp = nullptr;
    return r;
}

} // namespace vxcad
