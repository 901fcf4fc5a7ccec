#pragma once
// The riser section's small records: floors, the route's pipe sizes, and the
// element records that sit at a point of the plan (stand marks and
// fixtures). Texts are owned copies (std::string; `null` texts are empty and
// flagged where the model tells them apart). Owned by the document.

#include "modules/drenix/shared/tzb_element.h"
#include "platform/gege/gege.h"

#include <memory>
#include <string>
#include <vector>

namespace drenix {

class PCutDocument;
class PCutPartDef;
struct FloorGroup;

// One storey: level, storey height, soffit depth and slab thickness.
struct PCutFloor {
    std::string name;
    double level = 0, height = 0, soffit = 0, ceiling = 0;
    // Where the plan draws the floor along the y axis: the extent of its
    // stand marks and fixtures; its place among the document's floors from 1
    // (0: not yet ordered).
    double planLow = 0, planHigh = 0;
    int order = 0;
    // Whether the plan draws a stand mark of the floor; whether neither its
    // name nor a typed level fixes its place (the plan or the name rule
    // placed it, and the run says so); whether the user typed its level
    // (which then places it).
    bool planned = false, placedByName = false, levelTyped = false;
    // A typed level puts the floor on the other side of a floor than their
    // names do (it is drawn by the level, and the run says so).
    bool levelAgainstNames = false;
    // The old key its values were read under (oldFloorKey), moved to its own
    // key when the floors are saved; empty when they were read under floorKey.
    std::string oldKey;
    // The floor's other names in the drawing (wings of one storey, "2.NP -
    // byt 1" and "2.NP - byt 2"): its values are read under their keys when
    // its own holds none, and saved under its own alone.
    std::vector<std::string> otherNames;

    double topLevel() const { return level + height; }
    double slabUnderside() const { return level + height - ceiling; }
    double soffitLevel() const { return level + height - (ceiling + soffit); }
    double topLessCover(double coverSoffit) const { return level + height - coverSoffit; }
};

// Orders the floors bottom up. The names order the floors they place apart
// (compareStoreys). The plan proposes the order of the rest (floors whose
// names say no storey or only the rule's guess, two names whose order the
// names leave open: one place, one storey written two ways, a basement word
// and 1.PP), where it draws two floors one clearly above the other (more than
// `clearance` of clear space between their stand marks and fixtures along
// y), and only when it agrees with every floor the names place; a plan that
// contradicts them proposes nothing and the name rule places the rest.
// Sets `order` from 1 and flags the floors as markGuessedFloors does.
void orderFloors(std::vector<PCutFloor>& floors, double clearance);
// Flags `placedByName` on every floor whose place neither its name nor its
// typed level fixes: its name says no storey, or the names leave its order
// with another floor open; a floor with a typed level only when such
// another floor has the same typed level; never a floor alone.
void markGuessedFloors(std::vector<PCutFloor>& floors);

// Flags `levelAgainstNames` on both floors of every pair that stands, bottom
// up as given, against the order their names fix, where one of the two has
// a typed level (the names order the others).
void markLevelsAgainstNames(std::vector<PCutFloor>& floors);

// The key of a floor's values in FLOOR_INFO: the name without blanks and
// backslashes, unless a blank parts two words or two numbers or the name
// holds a backslash or a character no key can hold ('=', a line break, a
// '[' or ';' first); then the name with each such blank written "\_", each
// backslash "\\" and each such character "\x" and its hex code (other
// blanks left out). Two names share a key only
// when the document takes them for one floor. False for a name of blanks only.
bool floorKey(const char* name, std::string& key);
// The key every name had before: the name without blanks and backslashes,
// which joined floors such as "Mezi patro" and "Mezipatro".
bool oldFloorKey(const char* name, std::string& key);

// One nominal pipe size of the route with its inner diameter (m), its flow
// area (m²) and capacity (l/s) at the stack's fill ratio.
struct PCutPipeSize {
    std::string dn;
    double innerDiameter = 0, area = 0, capacity = 0;

    void setDn(const char* text) { dn = text ? text : ""; }
    // From the DN table (DN compare), else the DN's value in millimetres.
    void setInnerDiameter();
    bool sameDn(const PCutPipeSize& other) const;
};

// Base of the element records: 1 stand mark, 2 pipe, 3 fixture, 4 placed part.
class PCutElement {
  public:
    explicit PCutElement(int type) : type(type) {}
    virtual ~PCutElement() = default;

    int type;
    int flags = 0;
    GcGePoint2d position;

    enum : int { flagTouched = 1, flagSharedPoint = 2 };
    void setFlags(int bits) { flags |= bits; }
    virtual void setName(const char* text) = 0;
    virtual void setSecondText(const char* text) = 0;
};

class PCutStandMark : public PCutElement {
  public:
    PCutStandMark() : PCutElement(1) {}

    int kind = 0;
    std::string label, floorName, note;
    int standPartType = 197;
    unsigned char cleaningPiece = 0;
    double cleaningHeight = -1.0;
    double stackOffset = -1.0;

    void setName(const char* text) override { label = text ? text : ""; }
    void setSecondText(const char* text) override { note = text ? text : ""; }
    void setFloorName(const char* text) { floorName = text ? text : ""; }
    // Its own cleaning height, else the settings' CLEAN_HEIGHT.
    double cleaningHeightFor(const PCutDocument& doc) const;
    // The least distance along the section's x axis to a stand mark of the
    // same label that starts a pipe of the floor group (kept when none does).
    void updateStackOffset(const FloorGroup* group, const PCutDocument& doc);
    void updateStackOffset(const FloorGroup* group, const GcGeVector2d& xAxis);
};

class PCutFixture : public PCutElement {
  public:
    PCutFixture() : PCutElement(3) {}

    std::string floorName, name, connectionDn;
    unsigned char doFlag = 0;
    double dischargeUnits = 2.0;
    std::vector<strPair> parameters;
    std::vector<TzbAttribute> attributes;
    unsigned char levelGiven = 0;
    double level = 0.0;
    PCutPartDef* partDef = nullptr;
    const PCutPipeSize* connectionSize = nullptr;

    void setName(const char* text) override { name = text ? text : ""; }
    void setSecondText(const char* text) override { connectionDn = text ? text : ""; }
    void setFloorName(const char* text) { floorName = text ? text : ""; }
    void setLevel(double value) { level = value, levelGiven = 1; }

    // The definition's reference point ('V', else 'P') and connection point
    // ('P', else 'V') in its own coordinates; the origin without a definition.
    GcGePoint2d referencePoint() const;
    GcGePoint2d connectionPoint() const;
    int referencePointIndex() const;
    // Along the definition's vertical axis: the connection's height over the
    // reference point, and how far it lies below it (0 when not below).
    double connectionHeight() const;
    double connectionDrop() const;
    // Where the fixture's description goes above its symbol in the section
    // standing at `at`, its angle and its text; false without a definition.
    bool labelPlacement(const GcGePoint2d& at, const PCutDocument& doc, GcGePoint2d& point, double& angle,
                        std::string& text) const;
};

} // namespace drenix
