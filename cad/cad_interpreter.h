#pragma once
// The stand-in CAD's command line: a stream of typed characters (from the
// DDE channel, menu picks, macros and the user script) interpreted as the
// CAD does: a blank or a line end ends a token (Enter), character 3 cancels
// the running command, a leading "'" runs a command transparently, "_" and
// "." in front of a name are the international and built-in forms. Every
// command and every cancel goes to the journal; unknown commands are
// journaled and ignored.

#include "cad/cad_selection.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vxcad {

class Journal;

// What commands do outside the command line.
class CadServices {
  public:
    virtual ~CadServices() = default;
    virtual void setEnv(const std::string& name, const std::string& value) = 0;
    virtual std::string getEnv(const std::string& name) = 0;
    // A drawing opened by "[open(...)]" or OPEN.
    virtual void openDrawing(const std::string& path) = 0;
    // DXFOUT of the drawing, or of the selected objects when `objects` is given.
    virtual bool dxfOut(const std::string& path, bool binary, const std::vector<SelectionOp>* objects) = 0;
    // ERASE of the selected objects.
    virtual void erase(const std::vector<SelectionOp>& objects) = 0;
    // A LINE entity on the current layer.
    virtual void addLine(const double from[3], const double to[3], const std::string& layer) = 0;
    // INSERT of a drawing file at a point; `exploded` ("*" in front of the
    // name): its entities and layers go into the drawing. False when it cannot.
    virtual bool insertDrawing(const std::string& path, const double at[3], bool exploded) = 0;
    // -LAYER on the drawing's layer table; `clayer` is the current layer,
    // which _S and _M change. False when the drawing cannot run it.
    virtual bool layerCommand(const std::vector<std::string>& /*args*/, std::string& /*clayer*/) {
        return false;
    }
    // -PURGE of block definitions (comma-separated names). False when the drawing cannot run it.
    virtual bool purgeBlocks(const std::string& /*names*/) { return false; }
    // True when the drawing holds the dimension style `name` (any case).
    virtual bool hasDimStyle(const std::string& /*name*/) { return false; }
    // The text of the script file `path` (_SCRIPT); false when it cannot be read.
    virtual bool readScript(const std::string& /*path*/, std::string& /*text*/) { return false; }
    // An INSERT of the block `name` that the drawing defines, at `at`, scaled
    // and turned (degrees), on `layer`. False when the drawing has no such block.
    virtual bool insertBlock(const std::string& /*name*/, const double /*at*/[3], double /*xScale*/,
                             double /*yScale*/, double /*rotation*/, const std::string& /*layer*/) {
        return false;
    }
    // A POINT entity on `layer`. False when the drawing cannot add it.
    virtual bool addPoint(const double /*at*/[3], const std::string& /*layer*/) { return false; }
    // True when the drawing holds the text style `name` (any case).
    virtual bool hasTextStyle(const std::string& /*name*/) { return false; }
    // Whether the command typed as `typed` is refused (the fault plan): it does nothing.
    virtual bool refusesCommand(const std::string& /*typed*/) { return false; }
    // SELECT: the objects become the previous selection.
    virtual void selectObjects(const std::vector<SelectionOp>& /*objects*/) {}
    // EXPLODE: each object that can be exploded is replaced by its pieces, which become the previous
    // selection.
    virtual void explode(const std::vector<SelectionOp>& /*objects*/) {}
    // MOVE by a displacement and ROTATE about a base point (degrees, counter-clockwise).
    virtual void moveObjects(const std::vector<SelectionOp>& /*objects*/, std::array<double, 3> /*by*/) {}
    virtual void rotateObjects(const std::vector<SelectionOp>& /*objects*/, std::array<double, 3> /*base*/,
                               double /*degrees*/) {}
    // COPY: the objects copied by each displacement; the originals become the previous selection.
    virtual void copyObjects(const std::vector<SelectionOp>& /*objects*/,
                             const std::vector<std::array<double, 3>>& /*by*/) {}
    // The text style dialog of STYLE: true when the CAD shows it as a modal
    // window (its choice then comes through CommandInterpreter::dialogAnswer),
    // false to ask on the command line.
    virtual bool showStyleDialog() { return false; }
    // Undo: a mark of the drawing's state before a command or group, and
    // taking the drawing back to a mark. -1 / false: the drawing cannot undo.
    virtual long undoMark() { return -1; }
    virtual bool undoTo(long /*mark*/) { return false; }
    // UCS _S under a name the drawing did not hold: a new record of its UCS table.
    virtual void namedUcsAdded(const std::string& /*name*/) {}
    // -GROUP _C: a named group of the objects (they become the previous
    // selection); _EX: the group deleted, its objects staying. False when
    // the drawing cannot (a name it holds already, or one it lacks).
    virtual bool createGroup(const std::string& /*name*/, const std::string& /*description*/,
                             const std::vector<SelectionOp>& /*objects*/) {
        return false;
    }
    virtual bool explodeGroup(const std::string& /*name*/) { return false; }
};

class CommandInterpreter {
  public:
    CommandInterpreter(CadServices& services, Journal& journal);

    // Typed input, interpreted as far as it goes; a token cut at the end waits for the rest.
    void feed(std::string_view input);
    // A DDE execute: "[...]" is a DDE command, anything else typed input.
    void execute(std::string_view text);
    // True while a command waits for the answer of its modal dialog; input
    // typed meanwhile is held and read once the dialog has closed.
    bool dialogOpen() const { return active_.inDialog; }
    // The dialog's answer (empty: closed without a choice); false when no dialog waits.
    bool dialogAnswer(const std::string& value);
    // True while SELECT is selecting objects: a macro's pause in it lasts
    // until the selection is complete (in other commands a pause takes one answer).
    bool selecting() const;
    // True while no command runs (CMDACTIVE 0).
    bool idle() const { return active_.name.empty(); }
    // CMDACTIVE: 1 a command runs, plus 2 while a transparent one interrupts it.
    int cmdActive() const;
    // Number of undo groups open.
    int undoDepth() const { return undoDepth_; }
    // Commands and groups that U can take back.
    size_t undoSteps() const { return undo_.size(); }

    // System variables (names upper-case). Unknown names give false. CMDACTIVE
    // and UNDOCTL (1, plus 8 while an undo group is open) are read-only.
    bool getVar(const std::string& name, std::string& value) const;
    void setVar(const std::string& name, const std::string& value);
    const std::vector<std::string>& toolbarsHidden() const { return toolbarsHidden_; }

    // A command name as the CAD reads it: without "'", "_", "." in front, upper-case.
    static std::string normalise(std::string_view token);
    // A point answer: "x,y[,z]" (absolute) or "@" (the last point); false for anything else.
    bool parsePoint(const std::string& token, double point[3]) const;

  private:
    struct Active {
        std::string name;  // normalised command name; empty when idle
        std::string typed; // as typed
        std::vector<std::string> args;
        bool transparent = false;
        bool inDialog = false;
    };
    void feedText(std::string_view input);
    void token(std::string tok);
    void start(const std::string& tok);
    // Tokens the active command still needs given what it has (0: complete):
    // its count from commands(), one for a system variable, else none.
    int needs(const Active& a) const;
    static int upTo(const Active& a, size_t count);
    int needsNone(const Active& a) const;
    int needsOne(const Active& a) const;
    int needsTwo(const Active& a) const;
    int needsLine(const Active& a) const;
    int needsInsert(const Active& a) const;
    int needsLayer(const Active& a) const;
    int needsPurge(const Active& a) const;
    int needsDimStyle(const Active& a) const;
    int needsUcs(const Active& a) const;
    int needsSelection(const Active& a) const;
    int needsCopy(const Active& a) const;
    int needsMoveOrRotate(const Active& a) const;
    int needsDxfOut(const Active& a) const;
    int needsGroup(const Active& a) const;
    // Runs a complete command: its handler from commands(), a system
    // variable's setting, or (the default) an unknown command journaled.
    void finish(Active a);
    using Handler = void (CommandInterpreter::*)(const Active& a);
    using Needs = int (CommandInterpreter::*)(const Active& a) const;
    struct Command {
        Handler run;
        bool undoStep; // a step U takes back
        Needs needs;   // the answers it still takes
    };
    static const std::map<std::string, Command>& commands();
    void runSetEnv(const Active& a);
    void runSetVar(const Active& a);
    void runUndo(const Active& a);
    void runU(const Active& a);
    void runPoint(const Active& a);
    void runStyle(const Active& a);
    void runLine(const Active& a);
    void runInsert(const Active& a);
    void runErase(const Active& a);
    void runLayer(const Active& a);
    void runPurge(const Active& a);
    void runUcs(const Active& a);
    void runScript(const Active& a);
    void runDimStyle(const Active& a);
    void runToolbar(const Active& a);
    void runOpen(const Active& a);
    void runDxfOut(const Active& a);
    void runSelectOrExplode(const Active& a);
    void runCopy(const Active& a);
    void runMoveOrRotate(const Active& a);
    void runVariable(const Active& a);
    void runGroup(const Active& a);
    void cancel();
    // Opens an undo step for a command that changes the drawing (inside a group the group is the step).
    void undoStep(const std::string& label);
    // Takes back the last `count` steps.
    void undoBack(long count);
    // Journals the count of open undo groups when it changed ("undo-groups").
    void reportUndoDepth();
    void saveUcs(std::map<std::string, std::string>& to) const;
    void restoreUcs(const std::map<std::string, std::string>& from);

    struct UndoStep {
        std::string label;
        long mark = -1;
        std::map<std::string, std::string> vars; // system variables before the step
    };

    CadServices& services_;
    Journal& journal_;
    std::string pending_;
    bool lastWasCr_ = false;
    bool inQuotes_ = false; // a blank inside double quotes belongs to the token
    double lastPoint_[3] = {0, 0, 0};
    Active active_;
    Active suspended_; // the command a transparent one interrupted
    int undoDepth_ = 0;
    int reportedDepth_ = 0; // the last count of open groups the journal holds
    int feedDepth_ = 0;
    std::string scriptQueue_; // script lines that run once the input being fed is done
    std::string heldInput_;   // typed while a modal dialog shows
    std::map<std::string, std::string> vars_;
    std::vector<std::string> toolbarsHidden_;
    std::vector<UndoStep> undo_;
    std::map<std::string, std::map<std::string, std::string>> namedUcs_; // upper-case name: UCS variables
    std::vector<std::map<std::string, std::string>> previousUcs_;        // for _P
};

} // namespace vxcad
