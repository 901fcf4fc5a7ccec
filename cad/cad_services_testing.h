/*
 * Passes the interpreter's service calls on to one CadDrawing, so a typed command acts on a real
 * drawing. Three services stop here instead: environment writes are dropped, environment reads
 * give an empty text, and the style dialog is answered from a flag. The adapter keeps no drawing
 * state of its own, so a change made by one call is there for the next.
 */
#pragma once
// The interpreter's services on a real drawing, wired as the stand-in CAD
// wires them, for tests that run the interpreter without the program.

#include "cad/cad_drawing.h"
#include "cad/cad_interpreter.h"

#include <array>
#include <string>
#include <vector>

namespace vxcad {

struct DrawingServices : CadServices {
    explicit DrawingServices(CadDrawing& d) : drawing(d) {}
    // Held by reference and not owned, so the drawing must be constructed first and must outlive
    // this object.
    CadDrawing& drawing;
    // Whether STYLE shows its dialog (answered through CommandInterpreter::dialogAnswer).
    bool dialogs = false;

    void setEnv(const std::string&, const std::string&) override {}
    // Nothing is remembered: after setEnv("A", "1"), getEnv("A") still gives an empty text.
    std::string getEnv(const std::string&) override { return {}; }
    void openDrawing(const std::string& p) override { drawing.open(p); }
    bool dxfOut(const std::string& p, bool b, const std::vector<SelectionOp>* o) override {
        return drawing.dxfOut(p, b, o);
    }
    void erase(const std::vector<SelectionOp>& o) override { drawing.erase(o); }
    void addLine(const double a[3], const double b[3], const std::string& l) override {
        drawing.addLine(a, b, l);
    }
    bool insertDrawing(const std::string& p, const double at[3], bool e) override {
        return drawing.insertDrawing(p, at, e);
    }
    bool insertBlock(const std::string& n, const double at[3], double x, double y, double r,
                     const std::string& l) override {
        return drawing.insertBlock(n, at, x, y, r, l);
    }
    bool layerCommand(const std::vector<std::string>& args, std::string& clayer) override {
        return drawing.layerCommand(args, clayer);
    }
    bool purgeBlocks(const std::string& names) override { return drawing.purgeBlocks(names); }
    bool addPoint(const double at[3], const std::string& l) override { return drawing.addPoint(at, l); }
    bool hasTextStyle(const std::string& n) override { return drawing.hasTextStyle(n); }
    long undoMark() override { return drawing.undoMark(); }
    bool undoTo(long mark) override { return drawing.undoTo(mark); }
    // The drawing's select returns the matching records, but this service has no result, so they
    // are dropped; a test that needs them calls drawing.select itself.
    void selectObjects(const std::vector<SelectionOp>& o) override { drawing.select(o); }
    void explode(const std::vector<SelectionOp>& o) override { drawing.explode(o); }
    bool createGroup(const std::string& n, const std::string& d, const std::vector<SelectionOp>& o) override {
        return drawing.createGroup(n, d, o);
    }
    bool explodeGroup(const std::string& n) override { return drawing.explodeGroup(n); }
    void moveObjects(const std::vector<SelectionOp>& o, std::array<double, 3> by) override {
        drawing.move(o, by);
    }
    void rotateObjects(const std::vector<SelectionOp>& o, std::array<double, 3> b, double d) override {
        drawing.rotate(o, b, d);
    }
    void copyObjects(const std::vector<SelectionOp>& o,
                     const std::vector<std::array<double, 3>>& by) override {
        drawing.copy(o, by);
    }
    // Read afresh on each call, so a test can change the flag between two commands.
    bool showStyleDialog() override { return dialogs; }
};

} // namespace vxcad
