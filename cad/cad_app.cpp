/*
 * Runs a CAD application with one main window, driven from three sides: command text from DDE
 * clients, requests over the hook link, and a script that plays the user. The message loop in
 * CadApp::run carries all of it: DDE text is queued under a mutex and drained on the main thread,
 * hook requests are served when their event is signalled, and a timer moves the script on. Command
 * text ends in the interpreter, which calls back into CadApp for drawing, registry and dialog
 * work. User answers pass through giveAnswer, which finds whoever is waiting for one or keeps the
 * answer for later. Settings from an ini file shape the start and can make chosen writes, reads,
 * commands or prompts fail.
 */
#include "cad/cad_app.h"

#include "cad/cad_drawing.h"
#include "cad/cad_hook.h"
#include "cad/cad_interpreter.h"
#include "cad/cad_journal.h"
#include "cad/cad_menu_macro.h"
#include "cad/cad_script.h"
#include "platform/dde/dde.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/os/os.h"
#include "platform/registry/registry.h"
#include "platform/runtime/runtime.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1250.h"
#include "platform/text/number.h"
#include "platform/window/window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace vxcad {
namespace {

using clock = std::chrono::steady_clock;

constexpr const char* className = "VXCAD MAIN";
// Posted to the thread and not to a window, so the loop in run knows it by a zero hwnd.
constexpr plat::UINT wmDdeInput = plat::WM_APP + 1;
// Timer ids on the main window; windowProc tells them apart by wParam.
constexpr plat::UINT_PTR scriptTimer = 7, enableTimer = 8, closeItemTimer = 9;
constexpr int openFailedExit = 4; // the drawing it was started with cannot be opened

// The defaults here stand for every key the ini file does not set.
struct Settings {
    std::string regPath = "Software\\Autodesk\\AutoCAD LT\\R18\\ACLT-8001:409";
    // Or-ed into the access mask whenever setEnv or getEnv opens the registry key.
    std::uint32_t regView = 0;
    std::string ddeService = "AutoCAD LT.DDE";
    std::string title = "AutoCAD LT 2013";
    std::string journal;
    std::string script;
    // All in milliseconds; 0 switches the delay or the start state off.
    long startBusyMs = 0, startDisabledMs = 0, closeGreyedMs = 0, ddeHelloDelayMs = 0;
    bool saveOnClose = false;
    // The first DXFOUT of chosen objects to a file of this name writes nothing
    // and fails (a full disk, a locked file).
    std::string failDxfOutOnce;
    // The fault plan, each a count from 1 (0: none): the k-th file the CAD
    // writes (DXFOUT) or reads (INSERT of a drawing file) fails, the k-th
    // command it would run is refused (a list: k,m refuses both), the k-th
    // prompt a command opens closes the CAD instead of waiting for the answer.
    long failWrite = 0, failRead = 0, closeAtPrompt = 0;
    std::vector<long> refuseCommands;
    // An older CAD: it knows neither UNDOCTL nor HANDSEED.
    bool older = false;
};

// Reads the CAD section of vxcad.ini, which lies beside the program. Each value starts as the
// default in Settings and is replaced only when its key is there.
Settings readSettings() {
    Settings s;
    const std::string ini = (plat::programPath().parent_path() / "vxcad.ini").string();
    // Leaves out as it is when the key has no value, which is what keeps the default.
    auto text = [&](const char* key, std::string& out) {
        if (auto v = plat::ini::readValue(ini, "CAD", key))
            out = *v;
    };
    // The present value goes in as the fallback, so a missing key changes nothing. The value
    // passes through int, so larger numbers do not fit.
    auto number = [&](const char* key, long& out) { out = plat::ini::getInt(ini, "CAD", key, int(out)); };
    text("RegPath", s.regPath);
    text("DdeService", s.ddeService);
    text("Title", s.title);
    text("Journal", s.journal);
    text("Script", s.script);
    text("FailDxfOutOnce", s.failDxfOutOnce);
    long view = 0, save = 0;
    number("RegView", view);
    s.regView = std::uint32_t(view);
    number("StartBusyMs", s.startBusyMs);
    number("StartDisabledMs", s.startDisabledMs);
    number("CloseGreyedMs", s.closeGreyedMs);
    number("DdeHelloDelayMs", s.ddeHelloDelayMs);
    number("FailWrite", s.failWrite);
    number("FailRead", s.failRead);
    std::string refused;
    text("RefuseCommand", refused);
    // Takes the list apart at its commas. With "3,7" the first round parses "3" and moves to 2;
    // the second finds no comma, so min gives the length 3, "7" is parsed and at becomes 4, which
    // ends the loop. A piece that is no integer from 1 to 1000000000 is passed over.
    for (std::size_t at = 0; at < refused.size();) {
        const std::size_t comma = std::min(refused.find(',', at), refused.size());
        if (const auto k = plat::text::parseInteger(refused.substr(at, comma - at), 1, 1000000000))
            s.refuseCommands.push_back(long(*k));
        at = comma + 1;
    }
    number("CloseAtPrompt", s.closeAtPrompt);
    long older = 0;
    number("OlderCad", older);
    s.older = older != 0;
    number("SaveOnClose", save);
    s.saveOnClose = save != 0;
    // Settled here, before CadApp is built, because its constructor opens the journal from this
    // path.
    if (s.journal.empty())
        s.journal = (plat::runtimeDir("vxcad") / "journal.log").string();
    return s;
}

// Takes off one enclosing pair of quotes: "a b.dwg" in quotes becomes a b.dwg. The length test
// keeps a string that is a single quote mark from counting as both ends of a pair.
std::string stripQuotes(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

// Joins the interpreter, the hook server and the drawing. The interpreter reaches the drawing,
// registry and dialog through CadServices, the hook through HookHost, and both are answered by
// this one object. Apart from the DDE input queue, its state has no lock and belongs to the main
// thread.
class CadApp : public CadServices, public HookHost {
  public:
    // The drawing gets a callback for reading points, so that point text in a selection is parsed
    // by the same rules as on the command line. The callback holds this, so the object must not be
    // moved.
    explicit CadApp(Settings s)
        : settings_(std::move(s)), journal_(plat::fs::resolve(settings_.journal)), cli_(*this, journal_),
          hook_(*this, journal_), drawing_(journal_, [this](const std::string& token, double p[3]) {
              return cli_.parsePoint(token, p);
          }) {}

    int run(const std::vector<std::string>& args);

    // CadServices
    void setEnv(const std::string& name, const std::string& value) override;
    std::string getEnv(const std::string& name) override;
    void openDrawing(const std::string& path) override;
    bool dxfOut(const std::string& path, bool binary, const std::vector<SelectionOp>* objects) override;
    void erase(const std::vector<SelectionOp>& objects) override;
    void addLine(const double from[3], const double to[3], const std::string& layer) override;
    bool insertDrawing(const std::string& path, const double at[3], bool exploded) override;
    bool refusesCommand(const std::string& typed) override;
    bool layerCommand(const std::vector<std::string>& args, std::string& clayer) override {
        return drawing_.layerCommand(args, clayer);
    }
    bool purgeBlocks(const std::string& names) override { return drawing_.purgeBlocks(names); }
    bool insertBlock(const std::string& name, const double at[3], double x, double y, double rotation,
                     const std::string& layer) override {
        return drawing_.insertBlock(name, at, x, y, rotation, layer);
    }
    bool hasDimStyle(const std::string& name) override { return drawing_.hasDimStyle(name); }
    bool hasTextStyle(const std::string& name) override { return drawing_.hasTextStyle(name); }
    bool addPoint(const double at[3], const std::string& layer) override {
        return drawing_.addPoint(at, layer);
    }
    long undoMark() override { return drawing_.undoMark(); }
    // Only takes a handle from the drawing; the name is not used.
    void namedUcsAdded(const std::string& /*name*/) override { drawing_.takeHandle(); }
    bool undoTo(long mark) override { return drawing_.undoTo(mark); }
    bool showStyleDialog() override;
    // Resolves the selection and journals how many objects it holds; the objects themselves are
    // not kept here.
    void selectObjects(const std::vector<SelectionOp>& objects) override {
        journal_.write("selected", std::to_string(drawing_.select(objects).size()));
    }
    void explode(const std::vector<SelectionOp>& objects) override { drawing_.explode(objects); }
    bool createGroup(const std::string& name, const std::string& description,
                     const std::vector<SelectionOp>& objects) override {
        return drawing_.createGroup(name, description, objects);
    }
    bool explodeGroup(const std::string& name) override { return drawing_.explodeGroup(name); }
    void moveObjects(const std::vector<SelectionOp>& objects, std::array<double, 3> by) override {
        drawing_.move(objects, by);
    }
    void rotateObjects(const std::vector<SelectionOp>& objects, std::array<double, 3> base,
                       double degrees) override {
        drawing_.rotate(objects, base, degrees);
    }
    void copyObjects(const std::vector<SelectionOp>& objects,
                     const std::vector<std::array<double, 3>>& by) override {
        drawing_.copy(objects, by);
    }
    // Returns false when the file cannot be read and then leaves text untouched.
    bool readScript(const std::string& path, std::string& text) override {
        auto bytes = plat::os::readFile(plat::fs::resolve(path));
        if (!bytes)
            return false;
        text = std::move(*bytes);
        return true;
    }

    // HookHost
    bool commandActive() override { return !cli_.idle() || macroPaused_; }
    bool getVar(const std::string& name, std::string& value) override;
    bool runMacro(const std::string& macro) override;
    std::string textStyles() override;
    std::uint32_t writeLayerKeys(const std::string& path) override;
    void promptAccepted(bool point, const std::string& prompt) override;

    plat::LRESULT windowProc(plat::HWND h, plat::UINT msg, plat::WPARAM w, plat::LPARAM l);

  private:
    // One reply of the user. Only text and point carry a value; for enter and cancel it stays
    // empty.
    struct Answer {
        enum Kind { text, point, enter, cancel } kind;
        std::string value;
    };
    void drainDde();
    void tickScript();
    void giveAnswer(Answer a);
    // A macro's pieces fed one after another, each pause waiting for the user's answer.
    void playMacro(const std::string& text);
    void feedMacro(const std::string& segment);
    void continueMacro();
    MenuValues menuValues();
    std::string diesel(const std::string& expr);
    void updateTitle();
    // Closes the modal dialog with the user's choice, or after its command was cancelled.
    void closeDialog(const std::string& choice);
    void syncDialog();

    // The order of these members matters: C++ constructs them as declared, whatever the
    // initializer list says. The journal needs the path in settings_, and the interpreter, hook
    // and drawing are each handed the journal.
    Settings settings_;
    Journal journal_;
    CommandInterpreter cli_;
    HookServer hook_;
    CadDrawing drawing_;
    plat::HWND window_ = 0;
    plat::ThreadId mainThread_ = 0;
    // Null when the server could not start, and again after vanish or the end of the loop.
    std::unique_ptr<plat::dde::Server> dde_;
    // Guards ddeInput_ alone: the DDE handler fills it and drainDde empties it.
    std::mutex ddeMutex_;
    std::deque<std::string> ddeInput_;
    std::string received_; // every command text received, for waitfor
    // The user.
    std::vector<ScriptAction> script_;
    // The action to run next; equal to script_.size() once the script is through. Both tickScript
    // and drainDde move it on.
    size_t scriptPos_ = 0;
    clock::time_point waitUntil_{};
    // Offset into received_ just past the last match, so one received text cannot satisfy two
    // waits in a row.
    size_t searchFrom_ = 0;
    long waitforLimitMs_ = 100000;              // ends a hung session, never a slow one
    std::optional<clock::time_point> giveUpAt_; // every wait ends by then
    // Whether a wait begun at waitforStart_ goes on at `now`.
    bool waitGoesOn(clock::time_point now) const {
        return now - waitforStart_ < std::chrono::milliseconds(waitforLimitMs_) &&
               (!giveUpAt_ || now < *giveUpAt_);
    }
    clock::time_point waitforStart_{};
    // Says that the action at scriptPos_ has begun its wait, so its start time is taken once and
    // not at every tick. It must be false again before scriptPos_ moves on, or the next wait would
    // inherit the old start.
    bool waiting_ = false;
    std::uint64_t busyAnswersBefore_ = 0; // the hook's busy answers when a waitpolled began
    std::size_t varsFrom_ = 0;            // the hook's variable reads a waitvar still looks at, from here
    // Answers that came before anything asked for them, used in the order given by the next prompt
    // or macro pause.
    std::deque<Answer> answers_;
    // Set when the hook accepts a prompt and cleared when its answer goes out; giveAnswer also
    // asks the hook whether the prompt is still pending.
    bool promptOpen_ = false;
    bool escapeAll_ = false; // every later prompt and pause gets Esc
    long filesWritten_ = 0, filesRead_ = 0, prompts_ = 0, commandsRun_ = 0; // counted for the fault plan
    // A menu macro with pauses.
    std::vector<std::string> macroRest_;
    bool macroPaused_ = false;
    bool macroMenuItem_ = false; // the macro is written as a menu item
    // Keeps WM_DESTROY from ending the loop at once, so that the process outlives its window for
    // the time the script asks.
    bool vanishing_ = false;
    bool closing_ = false;  // the user closed it: what arrives after is not run
    plat::HWND dialog_ = 0; // the modal dialog of a command, while it shows
};

CadApp* theApp = nullptr;

// Environment values live in the registry of the current user, under the profile key; the key is
// created when it does not exist. A failure goes to the journal only, the caller is not told.
void CadApp::setEnv(const std::string& name, const std::string& value) {
    plat::reg::Key key;
    if (plat::reg::Key::create(plat::reg::Hive::CurrentUser, settings_.regPath + "\\FixedProfile\\General",
                               plat::reg::keyAllAccess | settings_.regView, key) != plat::reg::errorSuccess ||
        key.setString(name, value) != plat::reg::errorSuccess)
        journal_.write("error", "setenv " + name);
}

// Gives an empty string when the key cannot be opened, so a caller cannot tell that from a value
// that is empty.
std::string CadApp::getEnv(const std::string& name) {
    plat::reg::Key key;
    std::string value;
    if (plat::reg::Key::open(plat::reg::Hive::CurrentUser, settings_.regPath + "\\FixedProfile\\General",
                             plat::reg::keyRead | settings_.regView, key) == plat::reg::errorSuccess)
        key.getString(name, value);
    return value;
}

// The variables and the title are taken from the drawing after it has opened, so they follow what
// it reports and not the path passed in. At the start there is no window yet, and run sets the
// title once more when there is one.
void CadApp::openDrawing(const std::string& path) {
    drawing_.open(path);
    cli_.setVar("DWGNAME", drawing_.fileName());
    cli_.setVar("DWGPREFIX", drawing_.folder());
    updateTitle();
}

// Counts every call, failed ones too. With FailWrite=2 the first call writes, the second returns
// false and the third writes again; with 0 the test never holds, since the count is already 1 at
// the first call.
bool CadApp::dxfOut(const std::string& path, bool binary, const std::vector<SelectionOp>* objects) {
    if (++filesWritten_ == settings_.failWrite) {
        journal_.write("fault", "write " + path);
        return false;
    }
    const std::string& failing = settings_.failDxfOutOnce;
    // Compares the bare file name, after the last slash of either kind and without regard to case.
    // Without a slash the whole path is the name.
    const size_t slash = path.find_last_of("/\\");
    if (!failing.empty() && objects && !objects->empty() &&
        plat::fs::equalsNoCase(path.substr(slash == std::string::npos ? 0 : slash + 1), failing)) {
        // Forgetting the name is what limits the failure to one call: a second try with the same
        // name writes. A call without objects, or with an empty list, does not use the failure up.
        settings_.failDxfOutOnce.clear();
        return false;
    }
    return drawing_.dxfOut(path, binary, objects);
}

void CadApp::erase(const std::vector<SelectionOp>& objects) {
    drawing_.erase(objects);
}

void CadApp::addLine(const double from[3], const double to[3], const std::string& layer) {
    drawing_.addLine(from, to, layer);
}

// Counts reads the way dxfOut counts writes, on a counter of its own.
bool CadApp::insertDrawing(const std::string& path, const double at[3], bool exploded) {
    if (++filesRead_ == settings_.failRead) {
        journal_.write("fault", "read " + path);
        return false;
    }
    return drawing_.insertDrawing(path, at, exploded);
}

// Must be asked exactly once for each command, because asking is what counts it. With
// RefuseCommand=3,7 the third and seventh calls return true and the others false.
bool CadApp::refusesCommand(const std::string& typed) {
    const auto& refused = settings_.refuseCommands;
    if (std::find(refused.begin(), refused.end(), ++commandsRun_) == refused.end())
        return false;
    journal_.write("fault", "refuse " + typed);
    return true;
}

// The check for an older CAD comes first, so that neither name can be answered further down.
// HANDSEED is read from the drawing at each call and not from the interpreter's variables. Menu
// expressions ask the interpreter directly and do not pass through here.
bool CadApp::getVar(const std::string& name, std::string& value) {
    if (settings_.older &&
        (plat::fs::equalsNoCase(name, "HANDSEED") || plat::fs::equalsNoCase(name, "UNDOCTL")))
        return false;
    if (plat::fs::equalsNoCase(name, "HANDSEED")) {
        value = drawing_.handleSeed();
        return true;
    }
    return cli_.getVar(name, value);
}

std::string CadApp::textStyles() {
    return drawing_.textStyles();
}

std::uint32_t CadApp::writeLayerKeys(const std::string& path) {
    return drawing_.writeLayerKeys(path);
}

// Does nothing while there is no window, which is the case during the first openDrawing and after
// WM_DESTROY.
void CadApp::updateTitle() {
    if (!window_)
        return;
    plat::setWindowText(window_, settings_.title + " - [" + drawing_.fileName() + "]");
}

// A "$M=" expression, evaluated with the CAD's variables and environment values.
MenuValues CadApp::menuValues() {
    MenuValues values;
    values.getVar = [this](const std::string& name) {
        // Whether the lookup succeeded is not passed on; the expression gets this string, empty
        // unless getVar fills it.
        std::string value;
        cli_.getVar(name, value);
        return value;
    };
    values.getEnv = [this](const std::string& name) { return getEnv(name); };
    return values;
}

std::string CadApp::diesel(const std::string& expr) {
    return evaluateMenuExpression(expr, menuValues());
}

// Sorts the macro into one of three forms before playing it: a menu item, a whole "$M="
// expression, which is evaluated here at once, or plain text, which loses a closing "^Z". The form
// is kept in macroMenuItem_, because pieces fed after a pause must be treated like the first.
bool CadApp::runMacro(const std::string& macro) {
    std::string text = macro;
    // A menu item ("^C^C..."; a leading "*" repeats it, which the stand-in does not).
    macroMenuItem_ = text.compare(0, 2, "^C") == 0 || text.compare(0, 3, "*^C") == 0;
    // "*^C^CLINE" becomes "^C^CLINE" and stays marked as a menu item.
    if (macroMenuItem_ && text[0] == '*')
        text.erase(0, 1);
    // A menu item's "$M=" expressions are evaluated piece by piece as they are reached.
    if (!macroMenuItem_ && text.compare(0, 3, "$M=") == 0)
        text = diesel(text.substr(3));
    else if (!macroMenuItem_ && text.size() >= 2 && text.compare(text.size() - 2, 2, "^Z") == 0)
        text.resize(text.size() - 2);
    journal_.write("macro", text);
    // Macro text counts as received too, so a waitfor in the script can match it.
    received_ += text;
    playMacro(text);
    return true;
}

// Starts a macro, dropping what was left of an earlier one. Each backslash is a pause, so n of
// them give n + 1 pieces: "A\B" gives "A" and "B". A backslash at the very end leaves an empty
// last piece, which is what makes the macro still pause there.
void CadApp::playMacro(const std::string& text) {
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
}

// Turns one piece into interpreter input. Expressions are evaluated now and not when the macro
// starts, so they see the variables as earlier pieces and answers left them.
void CadApp::feedMacro(const std::string& segment) {
    if (macroMenuItem_) {
        cli_.feed(menuItemPieceInput(segment, menuValues()));
        return;
    }
    // "$M=" inside a macro: the rest is a DIESEL expression, evaluated when it is reached.
    size_t p = segment.find("$M=");
    if (p == std::string::npos) {
        cli_.feed(segment);
        return;
    }
    // Fed before the expression is evaluated, since this text may change variables the expression
    // reads.
    cli_.feed(segment.substr(0, p));
    cli_.feed(diesel(segment.substr(p + 3)));
}

// Feeds the next piece and stops if more follow. It runs again through giveAnswer, once an answer
// has filled the pause; queued answers therefore carry the macro on by recursion, one pause at a
// time.
void CadApp::continueMacro() {
    macroPaused_ = false;
    while (!macroRest_.empty()) {
        std::string seg = macroRest_.front();
        // Taken off before it is fed, so the test below sees only the pieces that are still to
        // come.
        macroRest_.erase(macroRest_.begin());
        feedMacro(seg);
        if (!macroRest_.empty()) {
            // Has to be set before giveAnswer runs, which looks at it to know that the answer
            // belongs to the macro.
            macroPaused_ = true; // a pause: the user's next answer goes on
            if (!answers_.empty()) {
                Answer a = answers_.front();
                answers_.pop_front();
                giveAnswer(a);
            } else if (escapeAll_) {
                giveAnswer({Answer::cancel, {}});
            }
            return;
        }
    }
}

// Called when the hook has accepted a prompt. An answer already queued is given at once; otherwise
// the prompt stays open until the script supplies one. Queued answers come before the general Esc.
void CadApp::promptAccepted(bool point, const std::string& prompt) {
    journal_.write("prompt", std::string(point ? "point " : "string ") + prompt);
    if (++prompts_ == settings_.closeAtPrompt) {
        journal_.write("fault", "close at " + prompt);
        // Posted, so the window closes only when the loop gets to the message. The prompt is not
        // marked open, so no answer is sent to it meanwhile.
        plat::postMessage(window_, plat::WM_CLOSE);
        return;
    }
    promptOpen_ = true;
    if (!answers_.empty()) {
        Answer a = answers_.front();
        answers_.pop_front();
        giveAnswer(a);
    } else if (escapeAll_) {
        giveAnswer({Answer::cancel, {}});
    }
}

// Returns as soon as the window is up; true means that the choice comes later, through closeDialog
// and the interpreter's dialogAnswer.
bool CadApp::showStyleDialog() {
    // A modal window of the CAD in the shared window table, above the disabled main window.
    static bool registered = false;
    // The class is registered once for the process; a failed try leaves the flag false and is made
    // again next time.
    if (!registered) {
        plat::WNDCLASS cls;
        cls.className = "VxCadDialog";
        cls.proc = plat::defWindowProc;
        registered = plat::registerClass(cls);
    }
    dialog_ = plat::createWindowEx(0, "VxCadDialog", "Styl textu",
                                   plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::WS_VISIBLE,
                                   100, 100, 420, 300, window_);
    if (!dialog_)
        return false; // asked on the command line instead
    // Disabling the main window is what makes the dialog modal; closeDialog and syncDialog enable
    // it again.
    plat::enableWindow(window_, false);
    return true;
}

// An empty choice means none was made. Does nothing when no dialog shows.
void CadApp::closeDialog(const std::string& choice) {
    if (!dialog_)
        return;
    plat::HWND d = dialog_;
    // Cleared before the interpreter is told, because dialogAnswer may run held input that opens
    // another dialog and stores its window here.
    dialog_ = 0;
    // The owner is enabled before the dialog goes, as usual in Win32: a disabled owner cannot take
    // the activation back.
    plat::enableWindow(window_, true);
    plat::destroyWindow(d);
    cli_.dialogAnswer(choice);
    syncDialog(); // input held meanwhile may open it again
}

// Removes a dialog whose command has ended without a choice. The interpreter knows nothing of the
// window, so this is called after input that may have cancelled the command.
void CadApp::syncDialog() {
    if (dialog_ && !cli_.dialogOpen()) {
        journal_.write("dialog-closed", "cancelled");
        plat::HWND d = dialog_;
        dialog_ = 0;
        plat::enableWindow(window_, true);
        plat::destroyWindow(d);
    }
}

// Gives the answer to the first one waiting: the dialog, which takes only Esc here, then an open
// hook prompt, then a paused macro. With none of these Esc goes straight to the command line, and
// any other answer is queued for the next prompt or pause.
void CadApp::giveAnswer(Answer a) {
    if (dialog_ && a.kind == Answer::cancel) {
        closeDialog({}); // Esc closes the dialog without a choice
        return;
    }
    if (promptOpen_ && hook_.promptPending()) {
        // Cleared before the answer goes out, so that a new prompt opened in consequence is not
        // taken for closed.
        promptOpen_ = false;
        // Enter has a reply of its own only at a point prompt. At a string prompt it takes the
        // last branch and answers with an empty string.
        if (a.kind == Answer::cancel)
            hook_.answer(std::uint32_t(-5002), {});
        else if (a.kind == Answer::enter && hook_.pointPromptPending())
            hook_.answer(5000, {}); // no point given
        else
            hook_.answer(5100, a.value);
        return;
    }
    if (macroPaused_) {
        if (a.kind == Answer::cancel) {
            // Esc ends the whole macro, its tail included.
            macroRest_.clear();
            macroPaused_ = false;
            // Esc reaches the interpreter as the control character 3, the same as Ctrl+C.
            cli_.feed("\x03");
            return;
        }
        // The newline stands for the Enter that ends the user's input.
        cli_.feed(a.value + "\n");
        // A pause in object selection lasts until the selection is complete.
        if (cli_.selecting()) {
            // macroPaused_ stays true here, so the next queued answer comes back to this branch
            // and adds to the same selection. Without one, the macro waits until the script gives
            // it.
            if (!answers_.empty()) {
                Answer next = answers_.front();
                answers_.pop_front();
                giveAnswer(next);
            }
            return;
        }
        continueMacro();
        return;
    }
    if (a.kind == Answer::cancel) {
        cli_.feed("\x03");
        return;
    }
    answers_.push_back(std::move(a));
}

// Runs on the main thread and executes the texts in the order they came.
void CadApp::drainDde() {
    std::deque<std::string> input;
    {
        std::lock_guard l(ddeMutex_);
        // Takes the whole queue in one step, so the lock is not held while commands run and the
        // DDE handler can go on adding.
        input.swap(ddeInput_);
    }
    for (auto& data : input) {
        // Each execute is a NUL-terminated string.
        std::string text = data.substr(0, data.find('\0'));
        journal_.write("exec", text);
        received_ += text;
        // The script waits for this text in order to act before the command runs. It steps past
        // the action and plays on at once, up to its next wait, and only then does the command get
        // its turn.
        if (!closing_ && scriptPos_ < script_.size() && script_[scriptPos_].kind == ScriptAction::before &&
            text.find(script_[scriptPos_].text) != std::string::npos) {
            ++scriptPos_;
            // A later waitfor then looks only at what arrives from here on, not at this text.
            searchFrom_ = received_.size();
            waiting_ = false;
            tickScript();
        }
        // Tested after the script has run, since the actions played just above may include the
        // close. The remaining texts of the batch are journaled as well.
        if (closing_) {
            journal_.write("unrun", text); // the user closed the CAD before it ran it
            continue;
        }
        cli_.execute(text);
    }
    syncDialog();
}

// Plays the script as far as it goes without waiting. A return leaves scriptPos_ where it is, so
// the same action is looked at again on the next timer tick. A wait that runs out of time is
// journaled and the script goes on with the next action.
void CadApp::tickScript() {
    while (scriptPos_ < script_.size()) {
        const ScriptAction& a = script_[scriptPos_];
        auto now = clock::now();
        if (a.kind == ScriptAction::wait) {
            if (!waiting_) {
                waiting_ = true;
                // The end is fixed at the first look; later ticks only compare against it.
                waitUntil_ = now + std::chrono::milliseconds(a.number);
            }
            if (now < waitUntil_)
                return;
            waiting_ = false;
        } else if (a.kind == ScriptAction::before) {
            // Passed in drainDde as the command arrives.
            if (!waiting_) {
                waiting_ = true;
                waitforStart_ = now;
            }
            if (waitGoesOn(now))
                return;
            journal_.write("script-timeout", "before " + a.text);
            waiting_ = false;
        } else if (a.kind == ScriptAction::waitFor) {
            if (!waiting_) {
                waiting_ = true;
                waitforStart_ = now;
            }
            // Text that came before this wait began counts too, if no earlier match has passed it.
            // A match of 4 characters at offset 10 moves searchFrom_ to 14; a timeout leaves it
            // alone.
            size_t found = received_.find(a.text, searchFrom_);
            if (found == std::string::npos) {
                if (waitGoesOn(now))
                    return;
                journal_.write("script-timeout", a.text);
            } else {
                searchFrom_ = found + a.text.size();
            }
            waiting_ = false;
        } else if (a.kind == ScriptAction::waitVar) {
            if (!waiting_) {
                waiting_ = true;
                waitforStart_ = now;
            }
            const std::vector<std::string>& read = hook_.varsRead();
            // Looks only at reads after the last one matched; the min keeps the start inside the
            // list if it is shorter than varsFrom_. If the name is found at index 1, varsFrom_
            // becomes 2, so the next waitvar needs a further read.
            auto found = std::find_if(
                read.begin() + long(std::min(varsFrom_, read.size())), read.end(),
                [&](const std::string& name) { return plat::text::equalsAsciiNoCase(name, a.text); });
            if (found == read.end()) {
                if (waitGoesOn(now))
                    return;
                journal_.write("script-timeout", "waitvar " + a.text);
            } else {
                varsFrom_ = std::size_t(found - read.begin()) + 1;
            }
            waiting_ = false;
        } else if (a.kind == ScriptAction::waitPrompt || a.kind == ScriptAction::waitLink ||
                   a.kind == ScriptAction::waitEnv || a.kind == ScriptAction::waitPolled ||
                   a.kind == ScriptAction::waitGroups) {
            if (!waiting_) {
                waiting_ = true;
                waitforStart_ = now;
                // waitpolled needs a busy answer given after the wait began, so the count so far
                // is noted here.
                busyAnswersBefore_ = hook_.busyAnswers();
            }
            bool there = false;
            if (a.kind == ScriptAction::waitPolled) {
                there = hook_.busyAnswers() > busyAnswersBefore_;
            } else if (a.kind == ScriptAction::waitGroups) {
                // Needs exactly this depth; a greater one does not end the wait.
                there = cli_.undoDepth() == a.number;
            } else if (a.kind == ScriptAction::waitLink) {
                there = hook_.linked();
            } else if (a.kind == ScriptAction::waitEnv) {
                // The first blank parts name and value, so "Name a b" waits until Name holds "a
                // b". Without a blank the wait is for an empty value.
                const size_t blank = a.text.find(' ');
                there = getEnv(a.text.substr(0, blank)) ==
                        (blank == std::string::npos ? std::string() : a.text.substr(blank + 1));
            } else {
                // A pause in a macro also counts as a prompt, because both take the user's next
                // answer.
                there = (promptOpen_ && hook_.promptPending()) || macroPaused_;
            }
            if (!there) {
                if (waitGoesOn(now))
                    return;
                journal_.write("script-timeout", a.kind == ScriptAction::waitLink     ? "waitlink"
                                                 : a.kind == ScriptAction::waitEnv    ? "waitenv " + a.text
                                                 : a.kind == ScriptAction::waitPolled ? "waitpolled"
                                                 : a.kind == ScriptAction::waitGroups
                                                     ? "waitgroups " + std::to_string(a.number)
                                                     : "waitprompt");
            }
            waiting_ = false;
        } else {
            // These actions are done in one go, apart from choose, which may have to wait for its
            // dialog.
            switch (a.kind) {
            case ScriptAction::timeout:
                // Holds for each wait from now on, until another timeout action changes it.
                waitforLimitMs_ = a.number;
                break;
            case ScriptAction::giveUp:
                // Counted from the moment the script reaches this action, not from its start.
                giveUpAt_ = now + std::chrono::milliseconds(a.number);
                break;
            case ScriptAction::type:
                journal_.write("user", a.text);
                cli_.feed(a.text);
                // Typed text may hold a cancel that ends the command behind the dialog.
                syncDialog();
                break;
            case ScriptAction::menu:
                journal_.write("menu", a.text);
                // Without a pause the whole item can be turned into input and fed at once.
                if (a.text.find('\\') == std::string::npos) {
                    cli_.feed(menuMacroInput(a.text));
                } else {
                    // Its pauses wait for the user's next answers, as a macro's do.
                    macroMenuItem_ = true;
                    playMacro(a.text);
                }
                break;
            case ScriptAction::string:
                giveAnswer({Answer::text, a.text});
                break;
            case ScriptAction::point: {
                // Coordinates not given stay 0, so "3,4" is answered as "3,4,0".
                double p[3] = {0, 0, 0};
                std::sscanf(a.text.c_str(), "%lf,%lf,%lf", &p[0], &p[1], &p[2]);
                char buf[128];
                // Written out again so that the answer has three coordinates in one form; %.16g
                // keeps up to 16 significant digits.
                std::snprintf(buf, sizeof buf, "%.16g,%.16g,%.16g", p[0], p[1], p[2]);
                giveAnswer({Answer::point, buf});
                break;
            }
            case ScriptAction::enter:
                giveAnswer({Answer::enter, {}});
                break;
            case ScriptAction::cancel:
                giveAnswer({Answer::cancel, {}});
                break;
            case ScriptAction::escapeAll:
                escapeAll_ = true;
                // A prompt or pause already open gets its Esc now, since the flag is otherwise
                // looked at only when the next one opens.
                if (answers_.empty() && ((promptOpen_ && hook_.promptPending()) || macroPaused_))
                    giveAnswer({Answer::cancel, {}});
                break;
            case ScriptAction::choose:
                if (!dialog_) {
                    // The dialog may not be up yet. Returning keeps the script at this action, and
                    // a dialog that does not come in time is journaled and skipped.
                    if (!waiting_) {
                        waiting_ = true;
                        waitforStart_ = now;
                    }
                    if (waitGoesOn(now))
                        return;
                    waiting_ = false;
                    journal_.write("script-timeout", "choose");
                    break;
                }
                waiting_ = false;
                journal_.write("user", "choose " + a.text);
                closeDialog(a.text);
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
                // Set before the close message is even handled, so commands arriving in between
                // are journaled by drainDde and not run.
                closing_ = true;
                plat::postMessage(window_, plat::WM_CLOSE);
                break;
            case ScriptAction::kill:
                // Killed from outside: no window closes, no server says goodbye, nothing is saved.
                journal_.write("user", "kill");
                ::kill(::getpid(), SIGKILL);
                break;
            case ScriptAction::vanish:
                journal_.write("user", "vanish");
                // Must be set before the window is destroyed, or WM_DESTROY would post the quit
                // message at once.
                vanishing_ = true;
                // Belongs to no window, because the main window is about to go. It ends the loop
                // after the given number of milliseconds.
                plat::setTimer(
                    0, 0, std::uint32_t(a.number),
                    [](plat::HWND, plat::UINT, plat::UINT_PTR, std::uint32_t) { plat::postQuitMessage(0); });
                // The window first: a client that learns of the server's end finds it gone already.
                plat::destroyWindow(window_);
                dde_.reset();
                // The return skips the common step at the end of the loop, so the script moves on
                // here.
                ++scriptPos_;
                return;
            default:
                break;
            }
        }
        ++scriptPos_;
    }
}

// Window messages of the main window. Closing runs from WM_CLOSE to destroyWindow to WM_DESTROY,
// which posts the quit message that ends the loop in run.
plat::LRESULT CadApp::windowProc(plat::HWND h, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
    switch (msg) {
    case plat::WM_TIMER:
        if (w == scriptTimer)
            tickScript();
        else if (w == enableTimer) {
            // A window timer repeats until it is killed; this one is needed once.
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
        // The handle is no longer valid, and a zero keeps updateTitle from using it.
        window_ = 0;
        if (!vanishing_)
            plat::postQuitMessage(0);
        return 0;
    default:
        return plat::defWindowProc(h, msg, w, l);
    }
}

// Starts up, runs the message loop and shuts down. Script and drawing are loaded before the window
// and the DDE server exist, so a start that fails on either shows no main window and takes no
// clients. Returns 2 for a bad script, 3 without a window, 4 when the drawing cannot be opened,
// and otherwise the code of the quit message.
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
    const std::string drawing = args.empty() ? std::string() : stripQuotes(args.front());
    openDrawing(drawing);
    // Starting without a drawing is no failure; only a path that was given must load.
    if (!drawing.empty() && !drawing_.loaded()) {
        // A drawing that cannot be opened ends the start with the user told
        // why, before anything could be written over it.
        std::error_code ec;
        // The overload with ec does not throw; an error while looking counts as not found.
        const bool missing = !std::filesystem::exists(plat::fs::resolve(drawing), ec);
        const std::string why = missing ? "The drawing file was not found." : "The drawing file is damaged.";
        journal_.write("error", "cannot open " + drawing);
        // The texts are UTF-8 here, while the message box is given code page 1250.
        plat::messageBox(0, plat::text::utf8ToCp1250("Cannot open " + drawing + "\n" + why).c_str(),
                         settings_.title.c_str(), plat::MB_OK | plat::MB_ICONERROR);
        std::fprintf(stderr, "vxcad: cannot open %s: %s\n", drawing.c_str(), why.c_str());
        journal_.write("exit", std::to_string(openFailedExit));
        return openFailedExit;
    }
    // Sleeps before there is a window or a message loop, so nothing answers during this time.
    if (settings_.startBusyMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(settings_.startBusyMs));

    plat::WNDCLASS cls;
    cls.className = className;
    // The class procedure is bound to this object, which must outlive the window.
    cls.proc = [this](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) {
        return windowProc(h, m, w, l);
    };
    plat::registerClass(cls);
    std::uint32_t style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::WS_MINIMIZEBOX |
                          plat::WS_MAXIMIZEBOX | plat::WS_THICKFRAME;
    // Set at creation, so there is no moment at which the window is enabled; enableTimer lifts it
    // later.
    if (settings_.startDisabledMs > 0)
        style |= plat::WS_DISABLED;
    // Created without WS_VISIBLE and shown further down, after the try to start the DDE server, so
    // that a client that sees the window does not come before the service.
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
    // Only queues a copy and wakes the main thread. Its true means that the text was accepted, not
    // that the command has run.
    handlers.execute = [this](std::string_view data) {
        {
            std::lock_guard l(ddeMutex_);
            ddeInput_.emplace_back(data);
        }
        // Posted after the lock is released, so the main thread does not wake only to wait for it.
        plat::postThreadMessage(mainThread_, wmDdeInput);
        return true;
    };
    handlers.connected = [this](unsigned id) {
        journal_.write("dde-client", std::string(1, '+').append(std::to_string(id)));
        // The hello's answer goes once this returns.
        if (settings_.ddeHelloDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(settings_.ddeHelloDelayMs));
    };
    handlers.disconnected = [this](unsigned id) {
        journal_.write("dde-client", std::string(1, '-').append(std::to_string(id)));
    };
    std::string error;
    dde_ = plat::dde::Server::start(settings_.ddeService, "SYSTEM", handlers, &error);
    // Not fatal: the CAD runs on without DDE, and the hook and the script still work.
    if (!dde_)
        journal_.write("error", "DDE: " + error);
    // Registering by name gives every process that uses the same name the same message number, so
    // a client can post it to this thread.
    const plat::UINT initMessage = plat::registerWindowMessage("VX_IC_INIT");
    plat::showWindow(window_, plat::SW_SHOW);
    journal_.write("window", plat::getWindowText(window_));
    // Every 10 milliseconds; without a script the timer is not needed.
    if (!script_.empty())
        plat::setTimer(window_, scriptTimer, 10);

    int exitCode = 0;
    for (bool running = true; running;) {
        // Built anew each round, because a link may have come up while messages were handled.
        std::vector<plat::Waitable*> objects;
        if (hook_.linked())
            objects.push_back(hook_.requestEvent());
        std::uint32_t r = plat::msgWaitForMultipleObjects(objects, false, plat::INFINITE);
        // With one object, 0 is its event and 1 means a message. With no object, a message itself
        // gives 0, hence the second test.
        if (r == plat::WAIT_OBJECT_0 && !objects.empty())
            hook_.serve();
        plat::MSG m;
        // Takes everything queued before waiting again: in Win32 this wait reports new messages,
        // so one left behind might not end it. The loop stops at the quit message and leaves the
        // rest.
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
    // Saving comes after the loop and the DDE server have ended, so no command can still change
    // the drawing. A failed save is journaled and does not alter the exit code.
    if (settings_.saveOnClose && drawing_.loaded())
        journal_.write("save", drawing_.save() ? drawing_.path() : "failed " + drawing_.path());
    journal_.write("exit", std::to_string(exitCode));
    return exitCode;
}

} // namespace

// Builds the application from its settings, runs it to the end and returns the exit code of run.
int runCad(const std::vector<std::string>& args) {
    CadApp app(readSettings());
    theApp = &app;
    int r = app.run(args);
    theApp = nullptr;
    return r;
}

} // namespace vxcad
