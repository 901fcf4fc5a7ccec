#pragma once
// The water-supply network of one calculation run. It reads the picked
// entities (pipes drawn as LINEs and LWPOLYLINEs, building-services items
// inserted from the catalogue, and everything else, kept to go back
// unchanged), cuts its pipes where another pipe or an item meets their
// middle, attaches the pipes to the items they touch, grows one branch tree
// per start item and pipe kind (everything that meets at a point is a
// junction there: pipe ends, items, a riser mark, a polyline's vertex),
// collects parallel pipes and the end items below every node, fills the
// audit, paints itself into a preview view and, when the user confirms, makes
// every picked entity anew, each drawn pipe once and as it was drawn.
//
// Pipe kinds: 0 cold ("S"), 1 hot ("T"), 2 circulation ("C"), -1 none.
// Main thread only; the tolerances are the scheme's own (set by init).

#include "modules/drenix/water/calc_preview_settings.h"
#include "modules/drenix/water/conduit_audit.h"
#include "modules/drenix/water/conduit_element.h"
#include "modules/drenix/water/scheme_arena.h"
#include "modules/drenix/water/spatial_grid.h"
#include "modules/drenix/water/tracked_object.h"
#include "platform/gege/gege.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class previewView;

namespace tzbDatabase {
class Database;
}

namespace drenix {

class BranchFloorConnection;
class BranchNode;
class ConduitBranch;

// Scheme status: as constructed, a pipe kind without a start, built.
enum : int { schemeBuilt = 0, schemeNew = 1, schemeNoStart = 2 };

// Pipes closer than this (in millimetres) and running the same way side by
// side are sized together.
inline constexpr double parallelPipeLimitMm = 200.0;

class ConduitScheme {
    TrackedObject tracked_; // registered first, before the audit inside
    // Before every member that holds its objects, so that it goes last.
    SchemeArena arena_;

  public:
    ConduitScheme();
    virtual ~ConduitScheme();
    ConduitScheme(const ConduitScheme&) = delete;
    ConduitScheme& operator=(const ConduitScheme&) = delete;

    bool init(tzbDatabase::Database* database);
    bool readSelection();
    bool connect();
    bool attachPipesToItems();
    bool rebuildBranches();
    // What writeBack writes anew in place of the picked objects: the items'
    // and pipes' own records, and the second drawings of a pipe it drops.
    std::vector<const resbuf_16*> replacedEntities() const;
    // Writes the items and pipes, and the other picked objects the hand-over did not leave in the drawing.
    bool writeBack();

    // Where the scheme's elements, nodes and branches are made (`new (scheme.arena()) ConduitPipe(...)`).
    SchemeArena* arena() { return &arena_; }

    ConduitItem* itemAt(int index) const;
    ConduitPipe* pipeAt(int index) const;
    void setMaterialText(const std::string& text) { materialText = text; }

    bool paintPreview(previewView& view, const CalcPreviewSettings& settings);
    bool paintElement(previewView& view, const CalcPreviewSettings& settings, ConduitElement* element,
                      int kind);
    void paintNode(previewView& view, const CalcPreviewSettings& settings, BranchNode* node);

    // Colours as the preview takes them (previewColour); "none" is all ones.
    static std::uint64_t kindColour(int kind);
    std::uint64_t elementColour(const ConduitElement* element) const;

    // The steps of rebuildBranches, open for the tests.
    bool prepareRisers();
    bool buildBranches();
    bool collectParallelPipes();
    bool propagateEndItems();
    void auditElements();
    // Reports every pipe that closes a ring of the network (problemLoop).
    void findLoops();

    // Reading one entity list (what readSelection does for each).
    void readEntity(const resbuf_16* list);
    void finishReading();

    // Exact: coinciding end points; duplicate: 0.1 mm; contact: 1 mm.
    GcGeTol exactTol, duplicateTol, contactTol;
    // The TP attribute texts of pipe kinds 0, 1 and 2.
    std::string riserTypeTexts[3];
    // Property indexes of "_LABEL", "_NAME" and "_DIM" in category 'Z'; -1 when unknown.
    int labelIndex = -1, nameIndex = -1, dimIndex = -1;

    tzbDatabase::Database* database = nullptr;
    std::vector<std::string> riserLabels, floorLabels;
    GcGeVector2d xDirection{1, 0}, yDirection{0, 1};
    double viewTwist = 0;
    int status = schemeNew;
    std::string materialText;
    std::vector<sharedResbuf> otherEntities;
    // A pipe drawn twice: the second drawing, which is not written back.
    std::vector<sharedResbuf> droppedDuplicates;
    std::vector<ConduitItem*> items; // owned
    std::vector<ConduitPipe*> pipes; // owned
    std::vector<ConduitRiser*> risers;
    ConduitAudit audit;
    std::vector<ConduitBranch*> branches[3];   // owned
    std::vector<ConduitEndItems*> endItems[3]; // owned
    // The ATTRIB and SEQEND entities that follow an item's INSERT, written after it.
    std::map<const ConduitItem*, std::vector<sharedResbuf>> attributeRuns;

  private:
    ConduitPipe* addPipe(const resbuf_16* list, const std::string& code);
    ConduitPipe* findDuplicatePipe(std::span<const GcGeCurve2d* const> segments) const;
    ConduitItem* addItem(ConduitItem* item, TzbElement& element, ltInsert2D& insert);
    bool isDuplicate(const ConduitPipe* p, std::span<const GcGeCurve2d* const> segments) const;
    bool collectStarts(int kind, std::vector<BranchFloorConnection>& starts);
    // One tree from the start item through all its pipes not taken yet (none: a riser passing a floor).
    ConduitBranch* buildBranch(const BranchFloorConnection& record,
                               const std::vector<ConduitPipe*>& firstPipes, bool forward,
                               std::vector<BranchFloorConnection>& newStarts);
    // The pipes of the kind being built that no tree has taken yet, with an end at p, in order.
    std::vector<ConduitPipe*> pipesAtPoint(const GcGePoint2d& p) const;
    // The items (in order) that touch p and the branch has not reached yet, into `out`.
    void itemsAtPoint(const std::unordered_set<const ConduitItem*>& visited, const GcGePoint2d& p,
                      std::vector<ConduitItem*>& out) const;
    bool isTaken(const ConduitPipe* p) const;
    void takePipe(const ConduitPipe* p);
    // The side of the lookup grids' cells.
    double gridCell() const;
    ConduitEndItems* findEndItems(int kind, const std::string& elementId);
    bool splitPipe(size_t index, const GcGePoint2d& at, const GcGeTol& onTol);
    void clearBranches();

    // The source segments (in the arena) and the lists of them the pipes point at.
    std::vector<const GcGeCurve2d*> segmentStore_;
    // The segments of the entity being read (kept between entities for its capacity).
    std::vector<const GcGeCurve2d*> reading_;
    void releaseSegment(const GcGeCurve2d* c);
    bool attributesOpen_ = false;
    ConduitItem* runOwner_ = nullptr;
    // Each source entity's first pipe at the start of its first segment (duplicates on reading).
    SpatialGrid<ConduitPipe*> firstPipes_{1.0};
    // While the branches are built: the pipes at their ends, the items by
    // their reach, and which pipes of the kind being built are taken.
    std::unique_ptr<SpatialGrid<ConduitPipe*>> pipeEnds_;
    std::unique_ptr<SpatialGrid<ConduitItem*>> itemReach_;
    std::vector<bool> taken_;
};

} // namespace drenix
