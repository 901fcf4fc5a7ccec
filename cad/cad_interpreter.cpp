// The stand-in CAD's command line, in this order:
//   helpers of the answers (options, quoted names, -INSERT's presets);
//   construction, the UCS and undo steps, system variables, points;
//   input: DDE executes and typed characters cut into tokens (Enter, cancel,
//     quotes, transparent commands);
//   needs: how many answers a command still takes (its count in the command
//     table; one for a system variable), and the counts, one a shape of answers;
//   the command table (name to handler, whether U takes it back, its count),
//     finish (the default journals an unknown command) and the handlers, one
//     a command, in the table's order.

#include "cad/cad_interpreter.h"

#include "cad/cad_journal.h"
#include "cad/cad_layers.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace vxcad {
namespace {

using plat::text::asciiUpper;

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out += ' ';
        out += p;
    }
    return out;
}

// Strips what the CAD strips from an option word: "_" in front, any case.
std::string option(std::string_view s) {
    while (!s.empty() && (s.front() == '_' || s.front() == '.'))
        s.remove_prefix(1);
    return asciiUpper(s);
}

std::string unquoted(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

double realOr(const std::string& t, double fallback) {
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return t.empty() || !end || *end ? fallback : v;
}

// -INSERT's options before the insertion point: S (all scales), X, Y, Z and R
// (rotation), each followed by its value, fixed for the insert.
struct InsertPresets {
    size_t point = 1;      // index of the insertion point
    bool complete = false; // the point has been given
    bool scale = false, rotation = false;
    double x = 1, y = 1, angle = 0;
    bool ySet = false;
};
InsertPresets insertPresets(const std::vector<std::string>& args) {
    InsertPresets p;
    while (p.point < args.size()) {
        const std::string o = option(args[p.point]);
        const bool known =
            o == "S" || o == "SCALE" || o == "X" || o == "Y" || o == "Z" || o == "R" || o == "ROTATE";
        if (!known)
            break;
        if (p.point + 1 >= args.size())
            return p; // its value is still to come
        const double v = realOr(args[p.point + 1], 1);
        if (o == "R" || o == "ROTATE") {
            p.rotation = true;
            p.angle = realOr(args[p.point + 1], 0);
        } else {
            p.scale = true;
            if (o == "S" || o == "SCALE" || o == "X")
                p.x = v;
            if (o == "S" || o == "SCALE" || o == "Y")
                p.y = v, p.ySet = true;
        }
        p.point += 2;
    }
    p.complete = p.point < args.size();
    if (!p.ySet)
        p.y = p.x;
    return p;
}

} // namespace

CommandInterpreter::CommandInterpreter(CadServices& services, Journal& journal)
    : services_(services), journal_(journal) {
    vars_ = {{"CLAYER", "0"},
             {"PICKFIRST", "1"},
             {"PICKADD", "1"},
             {"FILEDIA", "1"},
             {"CMDECHO", "1"},
             {"OSMODE", "0"},
             {"ACADVER", "18.0s (LT2010)"},
             {"DWGNAME", "Drawing1.dxf"},
             {"DWGPREFIX", ""},
             {"INSUNITS", "4"},
             {"TEXTSTYLE", "Standard"},
             {"CECOLOR", "BYLAYER"},
             {"UCSNAME", ""},
             {"LUNITS", "2"},
             {"LUPREC", "4"},
             {"DIMSCALE", "1"},
             {"LTSCALE", "1"},
             // What the companion reads before a command and what drawing initialisation sets.
             {"USERI1", "0"},
             {"USERR1", "0.0000"},
             {"USERR2", "0.0000"},
             {"USERR3", "0.0000"},
             {"USERR5", "0.0000"},
             {"GRIDMODE", "0"},
             {"AUNITS", "0"},
             {"VIEWCTR", "0.0000,0.0000,0.0000"},
             {"VIEWSIZE", "10000.0000"},
             {"SCREENSIZE", "1280.0000,960.0000"},
             {"PDMODE", "0"},
             {"DWGTITLED", "1"},
             {"TEXTSIZE", "2.5000"},
             {"CELTSCALE", "1.0000"},
             {"HPSCALE", "1.0000"},
             {"HPSPACE", "1.0000"},
             {"DIMLFAC", "1.0000"},
             {"DIMSTYLE", "Standard"},
             {"CTABLESTYLE", "Standard"},
             {"INSUNITSDEFTARGET", "4"},
             {"UCSORG", "0.0000,0.0000,0.0000"},
             {"UCSXDIR", "1.0000,0.0000,0.0000"},
             {"UCSYDIR", "0.0000,1.0000,0.0000"}};
}

namespace {
const char* const ucsVars[] = {"UCSORG", "UCSXDIR", "UCSYDIR", "UCSNAME"};
constexpr size_t maxUndoSteps = 1000; // the oldest steps are forgotten past this
} // namespace

void CommandInterpreter::saveUcs(std::map<std::string, std::string>& to) const {
    for (const char* v : ucsVars)
        to[v] = vars_.at(v);
}

void CommandInterpreter::restoreUcs(const std::map<std::string, std::string>& from) {
    for (const auto& [k, v] : from)
        vars_[k] = v;
}

void CommandInterpreter::undoStep(const std::string& label) {
    if (undoDepth_ > 0)
        return; // the open group is the step
    UndoStep s;
    s.label = label;
    s.mark = services_.undoMark();
    s.vars = vars_;
    undo_.push_back(std::move(s));
    if (undo_.size() > maxUndoSteps)
        undo_.erase(undo_.begin());
}

void CommandInterpreter::undoBack(long count) {
    for (; count > 0; --count) {
        if (undo_.empty()) {
            journal_.write("undo", "nothing to undo");
            return;
        }
        UndoStep s = std::move(undo_.back());
        undo_.pop_back();
        if (s.mark < 0 || !services_.undoTo(s.mark)) {
            journal_.write("error", "UNDO " + s.label);
            undo_.clear(); // what came before cannot be reached past a step that did not undo
            return;
        }
        for (auto& [k, v] : s.vars)
            vars_[k] = v;
        journal_.write("undo", s.label);
    }
}

void CommandInterpreter::reportUndoDepth() {
    if (undoDepth_ == reportedDepth_)
        return;
    reportedDepth_ = undoDepth_;
    journal_.write("undo-groups", std::to_string(undoDepth_));
}

std::string CommandInterpreter::normalise(std::string_view token) {
    while (!token.empty() && (token.front() == '\'' || token.front() == '_' || token.front() == '.'))
        token.remove_prefix(1);
    return asciiUpper(token);
}

bool CommandInterpreter::parsePoint(const std::string& token, double point[3]) const {
    if (token == "@") {
        std::copy(lastPoint_, lastPoint_ + 3, point);
        return true;
    }
    double p[3] = {0, 0, 0};
    const char* c = token.c_str();
    char* end = nullptr;
    int k = 0;
    for (; k < 3; ++k) {
        p[k] = std::strtod(c, &end);
        if (end == c)
            return false;
        if (*end != ',')
            break;
        c = end + 1;
    }
    if (k == 0 || *end != 0)
        return false; // at least x and y, nothing after them
    std::copy(p, p + 3, point);
    return true;
}

bool CommandInterpreter::selecting() const {
    // Only SELECT: elsewhere a pause takes one answer of the selection.
    if (active_.name != "SELECT")
        return false;
    size_t next = 0;
    return !parseSelection(active_.args, 0, next);
}

int CommandInterpreter::cmdActive() const {
    if (idle())
        return 0;
    return suspended_.name.empty() ? 1 : 3;
}

bool CommandInterpreter::getVar(const std::string& name, std::string& value) const {
    std::string n = asciiUpper(name);
    if (n == "CMDACTIVE") {
        value = std::to_string(cmdActive());
        return true;
    }
    if (n == "UNDOCTL") {
        // Read-only, from the undo state: 1 undo is on, 8 a group (UNDO BEGIN) is open.
        value = std::to_string(1 | (undoDepth_ > 0 ? 8 : 0));
        return true;
    }
    auto it = vars_.find(n);
    if (it == vars_.end())
        return false;
    value = it->second;
    return true;
}

void CommandInterpreter::setVar(const std::string& name, const std::string& value) {
    std::string n = asciiUpper(name);
    vars_[n] = value;
}

void CommandInterpreter::execute(std::string_view text) {
    if (!text.empty() && text.front() == '[') {
        // DDE commands of the System topic: [open("path")].
        std::string t(text);
        std::string lowerHead = asciiUpper(t.substr(0, 6));
        if (lowerHead == "[OPEN(" && t.size() >= 8 && t.compare(t.size() - 2, 2, ")]") == 0) {
            std::string arg = t.substr(6, t.size() - 8);
            if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
                arg = arg.substr(1, arg.size() - 2);
            journal_.write("open", arg);
            undo_.clear(); // another drawing
            services_.openDrawing(arg);
        } else {
            journal_.write("unknown", t);
        }
        return;
    }
    feed(text);
}

void CommandInterpreter::feed(std::string_view input) {
    ++feedDepth_;
    feedText(input);
    --feedDepth_;
    // A script runs once what started it has been read, as the CAD reads it after the command line.
    while (feedDepth_ == 0 && !scriptQueue_.empty()) {
        std::string lines = std::move(scriptQueue_);
        scriptQueue_.clear();
        ++feedDepth_;
        feedText(lines);
        --feedDepth_;
    }
}

void CommandInterpreter::feedText(std::string_view input) {
    for (size_t i = 0; i < input.size(); ++i) {
        // While a modal dialog shows, everything typed (a cancel too) waits for it.
        if (active_.inDialog) {
            heldInput_.append(input.substr(i));
            return;
        }
        const char c = input[i];
        const bool afterCr = lastWasCr_;
        lastWasCr_ = c == '\r';
        if (c == '\x03') {
            pending_.clear();
            inQuotes_ = false;
            cancel();
        } else if (c == '"') {
            inQuotes_ = !inQuotes_;
            pending_ += c;
        } else if (c == ' ' && inQuotes_) {
            pending_ += c;
        } else if (c == ' ' || c == '\n' || c == '\r') {
            inQuotes_ = false;
            // CR LF is one Enter.
            if (c == '\n' && afterCr)
                continue;
            token(std::move(pending_));
            pending_.clear();
        } else if (c == '\0') {
            // The NUL of a DDE piece ends nothing.
        } else {
            pending_ += c;
        }
    }
}

void CommandInterpreter::cancel() {
    if (!active_.name.empty())
        journal_.write("cancel", active_.typed);
    else
        journal_.write("cancel", "");
    active_ = {};
    suspended_ = {};
}

bool CommandInterpreter::dialogAnswer(const std::string& value) {
    if (!active_.inDialog)
        return false;
    active_.inDialog = false;
    journal_.write("dialog-answer", value);
    std::string held;
    held.swap(heldInput_);
    token(value);
    feedText(held);
    return true;
}

void CommandInterpreter::token(std::string tok) {
    if (active_.name.empty()) {
        if (tok.empty())
            return; // Enter at an empty command line
        start(tok);
        return;
    }
    // A transparent command inside a running one.
    if (!tok.empty() && tok.front() == '\'' && suspended_.name.empty()) {
        suspended_ = std::move(active_);
        active_ = {};
        start(tok);
        return;
    }
    active_.args.push_back(std::move(tok));
    if (needs(active_) == 0) {
        Active done = std::move(active_);
        active_ = std::move(suspended_);
        suspended_ = {};
        finish(std::move(done));
    }
}

void CommandInterpreter::start(const std::string& tok) {
    Active a;
    a.typed = tok;
    a.name = normalise(tok);
    a.transparent = tok.front() == '\'';
    if (a.name.empty()) {
        journal_.write("unknown", tok);
        return;
    }
    active_ = std::move(a);
    if (needs(active_) == 0) {
        Active done = std::move(active_);
        active_ = std::move(suspended_);
        suspended_ = {};
        finish(std::move(done));
    } else if (active_.name == "STYLE" && services_.showStyleDialog()) {
        active_.inDialog = true;
        journal_.write("dialog", "STYLE");
    }
}

int CommandInterpreter::needs(const Active& a) const {
    const auto& table = commands();
    if (const auto known = table.find(a.name); known != table.end())
        return (this->*known->second.needs)(a);
    return vars_.count(a.name) ? upTo(a, 1) : 0; // a system variable typed as a command
}

int CommandInterpreter::upTo(const Active& a, size_t count) {
    return a.args.size() >= count ? 0 : int(count - a.args.size());
}

int CommandInterpreter::needsNone(const Active&) const {
    return 0;
}

int CommandInterpreter::needsOne(const Active& a) const {
    return upTo(a, 1);
}

int CommandInterpreter::needsTwo(const Active& a) const {
    return upTo(a, 2);
}

int CommandInterpreter::needsLine(const Active& a) const {
    return !a.args.empty() && a.args.back().empty() ? 0 : 1; // points until an empty answer
}

int CommandInterpreter::needsInsert(const Active& a) const {
    // name, point, then scale and rotation for an exploded insert ("*name"), else x, y scale and
    // rotation; options before the point fix a scale or the rotation and skip its prompt.
    if (a.args.empty())
        return 1;
    const InsertPresets p = insertPresets(a.args);
    if (!p.complete)
        return 1;
    std::string name = unquoted(a.args[0]);
    const bool exploded = !name.empty() && name.front() == '*';
    return upTo(a, p.point + 1 + (p.scale ? 0 : exploded ? 1 : 2) + (p.rotation ? 0 : 1));
}

int CommandInterpreter::needsLayer(const Active& a) const {
    return layerCommandNeeds(a.args, vars_.count("CLAYER") ? vars_.at("CLAYER") : std::string("0"));
}

int CommandInterpreter::needsPurge(const Active& a) const {
    return purgeCommandNeeds(a.args);
}

int CommandInterpreter::needsDimStyle(const Active& a) const {
    // _R and _S take a name; saving over a style the drawing holds asks to confirm.
    if (a.args.size() < 2)
        return 1;
    const std::string o = option(a.args[0]);
    if ((o == "S" || o == "SAVE") && services_.hasDimStyle(unquoted(a.args[1])))
        return upTo(a, 3);
    return 0;
}

int CommandInterpreter::needsUcs(const Active& a) const {
    if (!a.args.empty()) {
        std::string o = option(a.args[0]);
        // Options that take a name or point after them.
        if ((o == "NA" || o == "NAMED" || o == "S" || o == "SAVE" || o == "R" || o == "RESTORE" || o == "O" ||
             o == "ORIGIN") &&
            a.args.size() < 2)
            return 1;
        // Saving over a name the drawing holds asks to replace it.
        if ((o == "S" || o == "SAVE") && namedUcs_.count(asciiUpper(unquoted(a.args[1]))))
            return upTo(a, 3);
    }
    return upTo(a, 1);
}

int CommandInterpreter::needsSelection(const Active& a) const {
    size_t next = 0;
    return parseSelection(a.args, 0, next) ? 0 : 1;
}

int CommandInterpreter::needsCopy(const Active& a) const {
    // The objects, a base point, then second points until an empty answer.
    size_t next = 0;
    if (!parseSelection(a.args, 0, next))
        return 1;
    if (a.args.size() < next + 3)
        return int(next + 3 - a.args.size());
    return a.args.back().empty() ? 0 : 1;
}

int CommandInterpreter::needsMoveOrRotate(const Active& a) const {
    // The objects, a base point, then the second point (MOVE) or the angle (ROTATE).
    size_t next = 0;
    if (!parseSelection(a.args, 0, next))
        return 1;
    return upTo(a, next + 2);
}

int CommandInterpreter::needsGroup(const Active& a) const {
    // An option (Enter: Create); Create takes a name, a description and the
    // objects, Explode a name.
    if (a.args.empty())
        return 1;
    const std::string o = option(a.args[0]);
    if (o.empty() || o == "C" || o == "CREATE") {
        if (a.args.size() < 3)
            return int(3 - a.args.size());
        size_t next = 0;
        return parseSelection(a.args, 3, next) ? 0 : 1;
    }
    if (o == "EX" || o == "EXPLODE")
        return upTo(a, 2);
    return 0;
}

int CommandInterpreter::needsDxfOut(const Active& a) const {
    // path, then "_O" and objects until an empty answer, then the format ("_B" or a precision).
    if (a.args.size() < 2)
        return 1;
    if (option(a.args[1]) == "O" || option(a.args[1]) == "OBJECTS") {
        // The selection, then the format.
        size_t next = 0;
        if (!parseSelection(a.args, 2, next))
            return 1;
        return a.args.size() > next ? 0 : 1;
    }
    return 0;
}

// The commands the stand-in knows: each name's handler, whether the command
// is a step U takes back, and how many answers it still takes. SETENV is no
// step, as in a CAD: the settings the companion makes after its commands
// would otherwise be the steps the user's U takes back first.
const std::map<std::string, CommandInterpreter::Command>& CommandInterpreter::commands() {
    using C = CommandInterpreter;
    static const std::map<std::string, Command> table = {
        {"SETENV", {&C::runSetEnv, false, &C::needsTwo}},
        {"SETVAR", {&C::runSetVar, true, &C::needsTwo}},
        {"UNDO", {&C::runUndo, false, &C::needsOne}},
        {"U", {&C::runU, false, &C::needsNone}},
        {"POINT", {&C::runPoint, true, &C::needsOne}},
        {"STYLE", {&C::runStyle, true, &C::needsOne}},
        {"LINE", {&C::runLine, true, &C::needsLine}},
        {"-INSERT", {&C::runInsert, true, &C::needsInsert}},
        {"ERASE", {&C::runErase, true, &C::needsSelection}},
        {"-LAYER", {&C::runLayer, true, &C::needsLayer}},
        {"-PURGE", {&C::runPurge, true, &C::needsPurge}},
        {"UCS", {&C::runUcs, true, &C::needsUcs}},
        {"SCRIPT", {&C::runScript, true, &C::needsOne}},
        {"-DIMSTYLE", {&C::runDimStyle, true, &C::needsDimStyle}},
        {"-TOOLBAR", {&C::runToolbar, true, &C::needsTwo}},
        {"OPEN", {&C::runOpen, false, &C::needsOne}},
        {"DXFOUT", {&C::runDxfOut, true, &C::needsDxfOut}},
        {"SELECT", {&C::runSelectOrExplode, true, &C::needsSelection}},
        {"EXPLODE", {&C::runSelectOrExplode, true, &C::needsSelection}},
        {"COPY", {&C::runCopy, true, &C::needsCopy}},
        {"MOVE", {&C::runMoveOrRotate, true, &C::needsMoveOrRotate}},
        {"ROTATE", {&C::runMoveOrRotate, true, &C::needsMoveOrRotate}},
        {"-GROUP", {&C::runGroup, true, &C::needsGroup}},
    };
    return table;
}

void CommandInterpreter::finish(Active a) {
    std::string line = a.typed;
    if (!a.args.empty())
        line += ' ' + joined(a.args);
    const auto& table = commands();
    const auto known = table.find(a.name);
    // A system variable typed as a command sets it.
    Handler run = known != table.end()  ? known->second.run
                  : vars_.count(a.name) ? &CommandInterpreter::runVariable
                                        : nullptr;
    if (!run) { // refused as unknown: nothing to take back
        journal_.write("unknown", a.typed);
        return;
    }
    if (services_.refusesCommand(a.typed)) {
        journal_.write("refused", a.typed);
        return;
    }
    // Inside a group the group is the step.
    if (known == table.end() || known->second.undoStep)
        undoStep(a.typed);
    journal_.write("cmd", line);
    (this->*run)(a);
}

void CommandInterpreter::runSetEnv(const Active& a) {
    services_.setEnv(a.args[0], a.args[1]);
}

void CommandInterpreter::runSetVar(const Active& a) {
    if (asciiUpper(a.args[0]) != "CMDACTIVE" && asciiUpper(a.args[0]) != "UNDOCTL")
        setVar(a.args[0], a.args[1]);
}

void CommandInterpreter::runUndo(const Active& a) {
    std::string o = option(a.args[0]);
    char* end = nullptr;
    const long count = std::strtol(a.args[0].c_str(), &end, 10);
    if (o == "BE" || o == "BEGIN") {
        undoStep("group");
        ++undoDepth_;
    } else if ((o == "E" || o == "END") && undoDepth_ > 0) {
        --undoDepth_;
    } else if (o.empty() || (end && *end == 0 && count > 0)) {
        // A number (Enter: one) of steps back; an open group closes first.
        undoDepth_ = 0;
        undoBack(o.empty() ? 1 : count);
    }
    reportUndoDepth();
}

void CommandInterpreter::runU(const Active&) {
    undoDepth_ = 0;
    undoBack(1);
    reportUndoDepth();
}

void CommandInterpreter::runPoint(const Active& a) {
    double at[3] = {0, 0, 0};
    if (!parsePoint(a.args[0], at)) {
        journal_.write("error", "POINT " + a.args[0]);
    } else {
        std::copy(at, at + 3, lastPoint_);
        if (!services_.addPoint(at, vars_["CLAYER"]))
            journal_.write("error", "POINT not added");
    }
}

void CommandInterpreter::runStyle(const Active& a) {
    // The dialog's choice comes as the answer; Enter keeps the current style.
    const std::string name = unquoted(a.args[0]);
    if (name.empty())
        ;
    else if (services_.hasTextStyle(name))
        vars_["TEXTSTYLE"] = name;
    else
        journal_.write("error", "STYLE " + name);
}

void CommandInterpreter::runLine(const Active& a) {
    // A segment between each two points that follow each other.
    std::vector<std::array<double, 3>> points;
    for (const auto& t : a.args) {
        std::array<double, 3> p{0, 0, 0};
        if (parsePoint(t, p.data())) {
            points.push_back(p);
            std::copy(p.begin(), p.end(), lastPoint_);
        }
    }
    std::string layer = vars_["CLAYER"];
    for (size_t i = 1; i < points.size(); ++i)
        services_.addLine(points[i - 1].data(), points[i].data(), layer);
}

void CommandInterpreter::runInsert(const Active& a) {
    std::string name = a.args[0];
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    const bool exploded = !name.empty() && name.front() == '*';
    if (exploded)
        name.erase(0, 1);
    // "block=file": the block named from the file's drawing.
    if (size_t eq = name.find('='); eq != std::string::npos)
        name.erase(0, eq + 1);
    double at[3] = {0, 0, 0};
    // A name the drawing defines as a block is inserted as a reference of
    // it; any other name is a drawing file.
    InsertPresets p = insertPresets(a.args);
    auto real = [&](size_t i, double fallback) {
        return realOr(i < a.args.size() ? a.args[i] : std::string(), fallback);
    };
    size_t next = p.point + 1; // the answers after the point
    if (!p.scale) {
        p.x = real(next++, 1.0);
        p.y = exploded ? p.x : real(next++, p.x);
    }
    if (!p.rotation)
        p.angle = real(next, 0.0);
    if (!parsePoint(a.args[p.point], at)) {
        journal_.write("error", "INSERT point " + a.args[p.point]);
    } else {
        std::copy(at, at + 3, lastPoint_);
        const bool byName = !exploded && a.args[0].find('=') == std::string::npos &&
                            services_.insertBlock(name, at, p.x, p.y, p.angle, vars_["CLAYER"]);
        if (!byName && !services_.insertDrawing(name, at, exploded))
            journal_.write("error", "INSERT " + name);
    }
}

void CommandInterpreter::runErase(const Active& a) {
    std::vector<SelectionOp> ops;
    size_t next = 0;
    parseSelection(a.args, 0, next, &ops);
    services_.erase(ops);
}

void CommandInterpreter::runLayer(const Active& a) {
    std::string clayer = vars_.count("CLAYER") ? vars_["CLAYER"] : "0";
    if (services_.layerCommand(a.args, clayer))
        vars_["CLAYER"] = clayer;
    else
        journal_.write("error", "-LAYER");
}

void CommandInterpreter::runPurge(const Active& a) {
    const std::string o = option(a.args[0]);
    if ((o == "B" || o == "BLOCKS") && !services_.purgeBlocks(a.args[1]))
        journal_.write("error", "-PURGE");
}

void CommandInterpreter::runUcs(const Active& a) {
    const std::string o = option(a.args[0]);
    const std::string name = a.args.size() > 1 ? asciiUpper(unquoted(a.args[1])) : std::string();
    std::map<std::string, std::string> now;
    saveUcs(now);
    if ((o == "S" || o == "SAVE") && a.args.size() > 2 && option(a.args[2]) != "Y" &&
        option(a.args[2]) != "YES") {
        // Not replaced.
    } else if (o == "S" || o == "SAVE") {
        if (!namedUcs_.count(name))
            services_.namedUcsAdded(name);
        namedUcs_[name] = now;
        namedUcs_[name]["UCSNAME"] = name;
        vars_["UCSNAME"] = name;
    } else if (o == "R" || o == "RESTORE") {
        if (auto it = namedUcs_.find(name); it != namedUcs_.end()) {
            previousUcs_.push_back(now);
            restoreUcs(it->second);
        } else {
            journal_.write("error", "UCS " + a.args[1]);
        }
    } else if (o == "W" || o == "WORLD") {
        previousUcs_.push_back(now);
        restoreUcs({{"UCSORG", "0.0000,0.0000,0.0000"},
                    {"UCSXDIR", "1.0000,0.0000,0.0000"},
                    {"UCSYDIR", "0.0000,1.0000,0.0000"},
                    {"UCSNAME", ""}});
    } else if (o == "P" || o == "PREVIOUS") {
        if (!previousUcs_.empty()) {
            restoreUcs(previousUcs_.back());
            previousUcs_.pop_back();
        }
    }
}

void CommandInterpreter::runScript(const Active& a) {
    std::string text;
    if (!services_.readScript(unquoted(a.args[0]), text)) {
        journal_.write("error", "SCRIPT " + a.args[0]);
    } else {
        // Each line is typed with its Enter; a line starting with ";" is a comment.
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find_first_of("\r\n", at);
            std::string lineText = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            if (end != std::string::npos && text[end] == '\r' && at < text.size() && text[at] == '\n')
                ++at;
            if (!lineText.empty() && lineText.front() == ';')
                continue;
            scriptQueue_ += lineText + "\n";
        }
    }
}

void CommandInterpreter::runDimStyle(const Active& a) {
    const std::string o = option(a.args[0]);
    const std::string name = unquoted(a.args[1]);
    if ((o == "R" || o == "RESTORE") && services_.hasDimStyle(name))
        vars_["DIMSTYLE"] = name;
    else if (o == "S" || o == "SAVE")
        vars_["DIMSTYLE"] = name;
    else
        journal_.write("error", "-DIMSTYLE " + a.args[0] + " " + a.args[1]);
}

void CommandInterpreter::runToolbar(const Active& a) {
    std::string o = option(a.args[1]);
    if (o == "HIDE" || o == "H")
        toolbarsHidden_.push_back(a.args[0]);
}

void CommandInterpreter::runOpen(const Active& a) {
    undo_.clear(); // another drawing
    services_.openDrawing(a.args[0]);
}

void CommandInterpreter::runDxfOut(const Active& a) {
    bool binary = option(a.args.back()) == "B" || option(a.args.back()) == "BINARY";
    std::vector<SelectionOp> ops;
    size_t next = 0;
    const bool objects = a.args.size() > 2 && (option(a.args[1]) == "O" || option(a.args[1]) == "OBJECTS");
    if (objects)
        parseSelection(a.args, 2, next, &ops);
    if (!services_.dxfOut(unquoted(a.args[0]), binary, objects ? &ops : nullptr))
        journal_.write("error", "DXFOUT " + a.args[0]);
}

void CommandInterpreter::runSelectOrExplode(const Active& a) {
    std::vector<SelectionOp> ops;
    size_t next = 0;
    parseSelection(a.args, 0, next, &ops);
    if (a.name == "SELECT")
        services_.selectObjects(ops);
    else
        services_.explode(ops);
}

void CommandInterpreter::runCopy(const Active& a) {
    std::vector<SelectionOp> ops;
    size_t next = 0;
    parseSelection(a.args, 0, next, &ops);
    double base[3] = {0, 0, 0}, second[3] = {0, 0, 0};
    std::vector<std::array<double, 3>> by;
    if (!parsePoint(a.args[next], base)) {
        journal_.write("error", "COPY base " + a.args[next]);
        return;
    }
    for (size_t i = next + 1; i < a.args.size() && !a.args[i].empty(); ++i) {
        if (!parsePoint(a.args[i], second)) {
            journal_.write("error", "COPY point " + a.args[i]);
            return;
        }
        std::copy(second, second + 3, lastPoint_);
        by.push_back({second[0] - base[0], second[1] - base[1], second[2] - base[2]});
    }
    services_.copyObjects(ops, by);
}

void CommandInterpreter::runMoveOrRotate(const Active& a) {
    std::vector<SelectionOp> ops;
    size_t next = 0;
    parseSelection(a.args, 0, next, &ops);
    double base[3] = {0, 0, 0}, second[3] = {0, 0, 0};
    if (!parsePoint(a.args[next], base)) {
        journal_.write("error", a.name + " base " + a.args[next]);
    } else if (a.name == "MOVE") {
        if (!parsePoint(a.args[next + 1], second)) {
            journal_.write("error", "MOVE point " + a.args[next + 1]);
        } else {
            std::copy(second, second + 3, lastPoint_);
            services_.moveObjects(ops, {second[0] - base[0], second[1] - base[1], second[2] - base[2]});
        }
    } else {
        // An angle in degrees, or a point whose direction from the base gives it.
        double degrees = 0;
        char* end = nullptr;
        const std::string& t = a.args[next + 1];
        const double typed = std::strtod(t.c_str(), &end);
        bool given = true;
        if (!t.empty() && end && *end == 0)
            degrees = typed;
        else if (parsePoint(t, second))
            degrees = std::atan2(second[1] - base[1], second[0] - base[0]) * 180.0 / 3.14159265358979323846;
        else
            given = false;
        std::copy(base, base + 3, lastPoint_);
        if (given)
            services_.rotateObjects(ops, {base[0], base[1], base[2]}, degrees);
        else
            journal_.write("error", "ROTATE angle " + t);
    }
}

void CommandInterpreter::runVariable(const Active& a) {
    setVar(a.name, a.args[0]);
}

void CommandInterpreter::runGroup(const Active& a) {
    const std::string o = option(a.args[0]);
    const std::string name = a.args.size() > 1 ? unquoted(a.args[1]) : std::string();
    bool done = false;
    if (o.empty() || o == "C" || o == "CREATE") {
        std::vector<SelectionOp> ops;
        size_t next = 0;
        parseSelection(a.args, 3, next, &ops);
        done = services_.createGroup(name, unquoted(a.args[2]), ops);
    } else if (o == "EX" || o == "EXPLODE") {
        done = services_.explodeGroup(name);
    }
    if (!done)
        journal_.write("error", "GROUP " + a.args[0] + " " + name);
}

} // namespace vxcad
