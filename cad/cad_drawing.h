#pragma once
// The stand-in CAD's drawing: one DXF database (dxf/) read from the drawing
// file the CAD was started with or told to open, written as the CAD writes
// it (DXFOUT, text or binary, of the whole drawing or of selected objects),
// changed by the commands the interpreter runs (ERASE, LINE, INSERT of an
// exploded drawing) and asked by the hook (text styles, layer-key overrides).
// Selections are evaluated against its entities (cad/cad_selection.h); the
// last one is kept for "_P".
//
// What happens goes to the CAD's journal. Used on the CAD's main thread only.

#include "cad/cad_selection.h"
#include "dxf/database.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct resbuf_16;

namespace vxcad {

class Journal;

// How wide the stand-in sets a row of text of `height` in a drawing (it has
// no fonts): each character 0.75 of the height, a wide sans-serif font's
// average (DejaVu Sans, as an independent renderer sets it).
// EXPLODE wraps an MTEXT's paragraphs at its width by it and offsets the rows
// of centred and right attachments.
double mtextRowWidth(const std::string& row, double height);

class CadDrawing {
  public:
    // Reads a point answer ("x,y[,z]" or "@") as the command line does.
    using PointParser = std::function<bool(const std::string& token, double point[3])>;

    CadDrawing(Journal& journal, PointParser parsePoint);
    ~CadDrawing();
    CadDrawing(const CadDrawing&) = delete;
    CadDrawing& operator=(const CadDrawing&) = delete;

    // Reads the drawing at `path` (Windows-style; empty: a new drawing);
    // true when it was read. The path is kept either way.
    bool open(const std::string& path);
    bool loaded() const { return loaded_; }
    const std::string& path() const { return path_; }
    // The drawing's file name ("Drawing1.dxf" without a path) and its folder
    // with the trailing separator (empty without one): DWGNAME and DWGPREFIX.
    std::string fileName() const;
    std::string folder() const;
    // The handle the next new object gets (hexadecimal): HANDSEED.
    std::string handleSeed() const;
    // A handle taken by an object outside the entities and blocks (a named UCS).
    void takeHandle() { db_.nextHandle(); }
    // Writes the drawing back to its path as text DXF.
    bool save();

    // DXFOUT of the drawing, or of the selected objects alone when `objects` is given.
    bool dxfOut(const std::string& path, bool binary, const std::vector<SelectionOp>* objects);
    // ERASE of the selected objects.
    void erase(const std::vector<SelectionOp>& objects);
    // EXPLODE: an MTEXT becomes one TEXT per paragraph (its extended data on
    // each), an INSERT the entities of its block as it places them; the pieces become the previous selection,
    // which stays empty when nothing could be exploded.
    void explode(const std::vector<SelectionOp>& objects);
    // MOVE and ROTATE (degrees, counter-clockwise about `base`) of the selected objects.
    void move(const std::vector<SelectionOp>& objects, const std::array<double, 3>& by);
    void rotate(const std::vector<SelectionOp>& objects, const std::array<double, 3>& base, double degrees);
    // COPY of the selected objects by each displacement: the copies (handles of their own) are the
    // drawing's newest objects, the originals the previous selection.
    void copy(const std::vector<SelectionOp>& objects, const std::vector<std::array<double, 3>>& by);
    // A LINE entity on `layer`, owned by the model space.
    void addLine(const double from[3], const double to[3], const std::string& layer);
    // A POINT entity at `at` on `layer`, owned by the model space.
    bool addPoint(const double at[3], const std::string& layer);
    // True when the drawing holds the text style `name` (any case).
    bool hasTextStyle(const std::string& name);
    // -GROUP: _C makes the named group (its name upper case) of the selected
    // objects, a GROUP object of the drawing's ACAD_GROUP dictionary as a CAD
    // keeps it (it is saved with the drawing; the dictionary is made where the
    // drawing has none); _EX deletes the group, its objects staying. U takes
    // either back. False when a group of that name is there already (create)
    // or is not (explode).
    bool createGroup(const std::string& name, const std::string& description,
                     const std::vector<SelectionOp>& objects);
    bool explodeGroup(const std::string& name);
    // Undo of the entities: a mark of the changes made so far, and taking
    // back every change after it (added entities go, erased ones return).
    // False for a mark the drawing no longer has (a drawing opened since).
    long undoMark() {
        openAdd_ = false; // what follows is a change of its own
        return long(undoLog_.size());
    }
    bool undoTo(long mark);
    // INSERT of a drawing file; only exploded ("*name"): the linetypes, text
    // styles, layers and block definitions the drawing lacks and its
    // entities, moved by `at`. False when it cannot.
    bool insertDrawing(const std::string& path, const double at[3], bool exploded);
    // INSERT of a block the drawing defines (a reference entity on `layer`);
    // false when it has no such block.
    bool insertBlock(const std::string& name, const double at[3], double xScale, double yScale,
                     double rotation, const std::string& layer);
    // True when the drawing holds the dimension style `name`, or a drawing inserted as a block brought it.
    bool hasDimStyle(const std::string& name);
    // -LAYER on the layer table (cad/cad_layers.h); -PURGE of block definitions.
    bool layerCommand(const std::vector<std::string>& args, std::string& clayer);
    bool purgeBlocks(const std::string& names);
    // The entities the operations select, in drawing order; kept as the previous selection.
    std::vector<resbuf_16*> select(const std::vector<SelectionOp>& ops);

    // Name, font file and big-font file of every text style, one a line
    // (a drawing not read: the default style "Standard").
    std::string textStyles();
    // Writes the drawing's layer-key overrides to `path`; 5100, or -5004 when it cannot.
    std::uint32_t writeLayerKeys(const std::string& path);

  private:
    // The chosen entities in drawing order with the attributes of each chosen
    // INSERT (its ATTRIBs and their SEQEND) and the vertices of each chosen
    // heavy POLYLINE (its VERTEXes and their SEQEND): a CAD writes, erases,
    // moves and copies them with their head, never alone.
    std::vector<resbuf_16*> withAttributes(const std::vector<resbuf_16*>& chosen);
    bool explodeInsert(const resbuf_16* insert, std::vector<resbuf_16*>& pieces);
    std::vector<resbuf_16*> groupMembers(const std::string& name);
    // Appends to the model space (`owner`: its block record's handle, when known).
    bool appendUndoable(resbuf_16* entity, const std::string* owner = nullptr);
    void forgetUndo();

    struct UndoOp {
        int64_t addedFrom = -1;                             // entities from this index on were added
        std::vector<std::pair<int64_t, resbuf_16*>> erased; // index and record, in rising index order
        // Entities changed in place: index and the record before the change.
        std::vector<std::pair<int64_t, resbuf_16*>> replaced;
        // Table records and block definitions an insert brought: section and record.
        std::vector<std::pair<sectionDxf*, resbuf_16*>> definitions;
        // The OBJECTS section's records before a group was made or exploded (copies).
        std::vector<resbuf_16*> objectsBefore;
        bool objectsChanged = false;
    };
    // The OBJECTS records as they are, copied for an undo of a change of them; and their release.
    std::vector<resbuf_16*> objectsCopy();
    void freeObjectCopies(std::vector<resbuf_16*>& copies);
    // The index in OBJECTS of the group dictionary, made (with the root
    // dictionary) where the drawing has none; -1 without handles.
    int64_t groupDictionary();
    std::vector<UndoOp> undoLog_;
    // Gives the source's block record handles with the drawing's (see mergeBlocks).
    std::map<std::string, std::string> mergeDefinitionsUndoable(dxfDBase& source);
    // Replaces each selected entity by a changed copy, undoably; the copies become the previous selection.
    void changeSelected(const std::vector<SelectionOp>& objects,
                        const std::function<void(resbuf_16*)>& change);
    bool openAdd_ = false; // the last log entry takes further added entities
    // The handle of the INSERT or POLYLINE whose ATTRIB, VERTEX and SEQEND
    // records are being appended (they are owned by it); empty otherwise.
    std::string sequenceOwner_;

    Journal& journal_;
    PointParser parsePoint_;
    dxfDBase db_;
    std::string path_;
    bool loaded_ = false;
    std::vector<resbuf_16*> previous_; // the last selection made (_P)
    std::vector<std::string> insertedDimStyles_;
};

} // namespace vxcad
