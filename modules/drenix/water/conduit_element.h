#pragma once
// The elements of a water-supply calculation: one ConduitPipe per segment
// (straight or an arc) of a pipe drawn as LINE or LWPOLYLINE, cut further
// where another pipe or an item meets its middle (an arc into arcs), one ConduitItem per
// building-services INSERT (ConduitRiser, ConduitFitting), and the
// circulation inputs the branch builder adds where a circulation pipe meets
// the hot-water pipes. The scheme owns and connects them; the branch nodes
// refer to them; write-back puts the calculated dimension and the material
// into each element's TZB_DATA: a drawn pipe goes back once, as it was drawn,
// with the size of the largest flow any of its pipes carries.
//
// Pipe kinds: 0 cold ("S"), 1 hot ("T"), 2 circulation ("C"), -1 none.

#include "Library16/entities/ent2d.h"
#include "common/resbuf.h"
#include "modules/drenix/shared/tzb_element.h"
#include "modules/drenix/water/scheme_arena.h"
#include "modules/drenix/water/tracked_object.h"
#include "platform/gege/curve2d.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace drenix {

class ConduitScheme;
class BranchNode;

// Item types.
enum : int { itemCirculationInput = 0, itemFitting = 129, itemRiser = 197 };

// Preview id offsets.
enum : int {
    previewPipeCold = 0x110000,
    previewPipeHot = 0x120000,
    previewPipeCirculation = 0x140000,
    previewItemOther = 0x200000,
    previewRiser = 0x210000,
    previewEndItem = 0x220000,
};

// The bulge of an arc (tan of a quarter of its included angle, negative clockwise).
double bulgeOfArc(const GcGeCircArc2d& arc);

// The element ids with a role of their own: supply points (both) and an end
// item that passes its parent's diameter on (the first).
inline constexpr const char* passThroughItemId = "ZZC0000-0009";
inline constexpr const char* mainSupplyItemId = "ZZC0000-0024";

class ConduitElement : public ArenaObject {
  public:
    ConduitElement(ConduitScheme* scheme, int index);
    ConduitElement(const ConduitElement& other);
    ConduitElement& operator=(const ConduitElement&) = delete;
    virtual ~ConduitElement();

    virtual int kindCode() const; // the preview id
    virtual bool isDimensionable() const { return true; }
    // The list to make anew in the drawing (owned by the element).
    virtual const resbuf_16* writeBack() = 0;

    ConduitScheme* scheme() const { return scheme_; }
    int index() const { return index_; }
    void setIndex(int i) { index_ = i; }

    const sharedResbuf& entity() const { return entity_; }
    void setEntity(const sharedResbuf& list) { entity_ = list; }

    const std::vector<BranchNode*>& nodes() const { return nodes_; }
    void addNode(BranchNode* node);
    void removeNode(BranchNode* node);
    bool isUnnumbered() const;
    // The node whose size the element is written with: of its nodes (for a
    // pipe, of every pipe of its drawn entity) the one with the largest
    // diameter, the first of equals; null without nodes.
    virtual const BranchNode* sizingNode() const;
    // That node's dimension text; empty without nodes.
    std::string writtenDimension() const;

    const std::string& floorLabel() const { return floorLabel_; }
    int floorNumber() const;
    void assignFloorLabel(const char* text);

    int colour() const { return colour_; }
    void setColour(int c) { colour_ = c; }

    const resbuf_16* output() const { return output_; }

  protected:
    void replaceOutput(resbuf_16* list);

    TrackedObject tracked_;
    ConduitScheme* scheme_;
    int index_;
    std::vector<BranchNode*> nodes_;
    int colour_ = 0;
    std::string floorLabel_;
    sharedResbuf entity_;
    resbuf_16* output_ = nullptr;
};

// The arena of the element's scheme; null without a scheme (the heap then).
SchemeArena* arenaOf(const ConduitElement* element);

class ConduitPipe : public ConduitElement {
  public:
    ConduitPipe(ConduitScheme* scheme, int index);
    ConduitPipe(const ConduitPipe& other);

    int kindCode() const override;
    const BranchNode* sizingNode() const override;
    // The drawn entity as it was, with the size, material and unit of its pipes.
    const resbuf_16* writeBack() override;

    // The pipes of one drawn entity (its segments and the pieces they were cut
    // into) are a chain from the first: a pipe made alone is a chain of its own.
    ConduitPipe* firstPiece() const { return firstPiece_ ? firstPiece_ : const_cast<ConduitPipe*>(this); }
    ConduitPipe* nextPiece() const { return nextPiece_; }
    // Puts `piece` (a pipe of no other chain) into this pipe's chain, right after it.
    void linkPiece(ConduitPipe* piece);

    // The chord from start to end: an arc pipe is connected by its ends.
    const GcGeLineSeg2d* curve() const { return curve_ ? &*curve_ : nullptr; }
    // Takes the curve (and deletes it); null leaves the pipe without one.
    void setCurve(GcGeLineSeg2d* curve);
    void setCurve(const GcGePoint2d& start, const GcGePoint2d& end) { curve_.emplace(start, end); }
    // The bulge of an arc pipe from its start to its end; 0 for a straight one.
    double bulge() const { return bulge_; }
    void setBulge(double b) { bulge_ = b; }
    bool isArc() const { return bulge_ != 0; }
    // The length along the pipe (the arc's, not the chord's).
    double length() const;
    GcGePoint2d startPoint() const;
    GcGePoint2d endPoint() const;
    void reverse();

    // The source entity's segments, shared by its pipes (the scheme keeps them).
    std::span<const GcGeCurve2d* const> segments() const { return segments_; }
    void setSegments(std::span<const GcGeCurve2d* const> s) { segments_ = s; }

    int kind() const { return kind_; }
    void setKind(int kind) { kind_ = kind; }
    void setKindFromCode(const char* code);

    std::vector<ConduitPipe*>& parallelPipes() { return parallelPipes_; }

  private:
    // Kept in the pipe: a curve of its own on the heap cost an allocation per pipe and per cut.
    std::optional<GcGeLineSeg2d> curve_;
    double bulge_ = 0;
    std::span<const GcGeCurve2d* const> segments_;
    int kind_ = -1;
    std::vector<ConduitPipe*> parallelPipes_;
    ConduitPipe* firstPiece_ = nullptr; // null: this pipe is the first
    ConduitPipe* nextPiece_ = nullptr;
};

class ConduitItem : public ConduitElement {
  public:
    ConduitItem(ConduitScheme* scheme, int itemType, int index);
    ~ConduitItem() override;

    int kindCode() const override;
    const resbuf_16* writeBack() override;
    virtual bool buildOutline(TzbElement& element, ltInsert2D& insert, const GcGeVector2d& xDirection);

    int itemType() const { return itemType_; }
    const std::string& elementId() const { return elementId_; }
    const std::string& name() const { return name_; }
    const std::string& dimensionText() const { return dimensionText_; }
    double fi() const { return fi_; }
    double qa() const { return qa_; }
    // The drawing's flow or factor was no finite number of zero or more: the
    // value counts as 0 and the audit reports it.
    bool badFi() const { return badFi_; }
    bool badQa() const { return badQa_; }
    // A number of zero or more (point or decimal comma) becomes the value;
    // anything else changes nothing and gives false.
    bool setFi(const char* text);
    bool setQa(const char* text);
    void setFloorLabel(const char* text);
    void setElementId(const std::string& id) { elementId_ = id; }

    GcGePoint2d position() const { return position_; }
    GcGeVector2d direction() const { return direction_; }
    GcGeScale2d scale() const { return scale_; }
    std::vector<GcGePoint2d>& connectionPoints() { return reach_.reset(), connectionPoints_; }
    const std::vector<GcGePoint2d>& connectionPoints() const { return connectionPoints_; }
    std::vector<ConduitPipe*>& connectedPipes() { return connectedPipes_; }
    const std::vector<GcGeCurve2d*>& outline() const { return outline_; }

    bool touches(const GcGePoint2d& p) const;
    // The box of the connection points and the outline (what touches looks
    // at, less the tolerance); none for an item with neither.
    std::optional<GcGeBoundBlock2d> reachBox() const;
    bool isStartItem() const;

  protected:
    // The values every item writes into its TZB_DATA (after the riser's own).
    void writeItemValues(resbuf_16* group);

    int itemType_;
    std::string elementId_, name_, dimensionText_;
    double fi_ = 0, qa_ = 0;
    bool badFi_ = false, badQa_ = false;
    // The texts the values came from, written back as they were.
    std::string fiText_, qaText_;
    GcGePoint2d position_;
    GcGeVector2d direction_{1, 0};
    GcGeScale2d scale_{1, 1};
    std::vector<GcGePoint2d> connectionPoints_;
    std::vector<ConduitPipe*> connectedPipes_;
    std::vector<GcGeCurve2d*> outline_;
    // The box of the points and outline, so that a far point is told at once.
    mutable std::optional<GcGeBoundBlock2d> reach_;
};

class ConduitRiser : public ConduitItem {
  public:
    ConduitRiser(ConduitScheme* scheme, int index);

    bool isDimensionable() const override;
    const resbuf_16* writeBack() override;
    bool buildOutline(TzbElement& element, ltInsert2D& insert, const GcGeVector2d& xDirection) override;

    ConduitRiser* riserAbove() const { return riserAbove_; }
    ConduitRiser* riserBelow() const { return riserBelow_; }
    int pipeKind() const { return pipeKind_; }
    void setPipeKind(int kind) { pipeKind_ = kind; }
    const std::string& riserLabel() const { return riserLabel_; }
    void setRiserLabel(const char* text);
    int riserNumber() const;
    // Links the nearest risers of the same label and kind above and below,
    // dropping the links of an earlier run first.
    void linkRisers();
    // Whether the riser can be linked (a label, a floor, a kind).
    bool isLinkable() const;
    void setLinks(ConduitRiser* above, ConduitRiser* below) { riserAbove_ = above, riserBelow_ = below; }

  private:
    ConduitRiser* riserAbove_ = nullptr;
    ConduitRiser* riserBelow_ = nullptr;
    int pipeKind_ = -1;
    std::string riserLabel_;
};

class ConduitFitting : public ConduitItem {
  public:
    ConduitFitting(ConduitScheme* scheme, int index) : ConduitItem(scheme, itemFitting, index) {}
};

class ConduitCiruclationInput : public ConduitItem {
  public:
    ConduitCiruclationInput(ConduitScheme* scheme, int index)
        : ConduitItem(scheme, itemCirculationInput, index) {}
    // A circulation input has no source entity and is never written back.
    const resbuf_16* writeBack() override { return nullptr; }
    const std::vector<ConduitPipe*>& pipes() const { return pipes_; }
    void setPipes(const std::vector<ConduitPipe*>& pipes) { pipes_ = pipes; }

  private:
    std::vector<ConduitPipe*> pipes_;
};

// The end items of one element id (no duplicates).
class ConduitEndItems : public ArenaObject {
  public:
    ConduitEndItems();
    virtual ~ConduitEndItems() = default;
    ConduitEndItems(const ConduitEndItems&) = delete;
    ConduitEndItems& operator=(const ConduitEndItems&) = delete;

    void add(ConduitItem* item);
    std::string firstItemId() const;
    std::string firstItemName() const;
    int count() const { return static_cast<int>(items_.size()); }
    const std::vector<ConduitItem*>& items() const { return items_; }

  private:
    TrackedObject tracked_;
    std::vector<ConduitItem*> items_;
    std::unordered_set<const ConduitItem*> known_;
};

// The pipe test of an entity list: 0 a water-supply pipe (its code goes to
// `code`), 1 not a pipe, 2 a TZB_DATA code of another category. The
// "Materiál" value goes to `material` with 0 and 1. The list is only read.
int readPipeCode(const resbuf_16* list, std::string* code, std::string* material);

// Sets a key's value in the TZB_DATA group that starts at `group` (its 1001 item).
void setTzbValue(resbuf_16* group, const char* key, const char* value);
// The first 1001 "TZB_DATA" item of a list (exact case); null without one.
resbuf_16* findTzbGroup(resbuf_16* list);

// A layer's colour through the layer-key table; 7 when the host cannot say.
int layerColour(const char* layer);

} // namespace drenix
