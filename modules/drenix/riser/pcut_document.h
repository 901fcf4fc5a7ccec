#pragma once
// One run of the riser-section command: the elements read from the drawing,
// the floors, the route's pipe sizes, the settings, the section's base point
// and axes, the tolerances and the keyword texts that tie the drawing's
// attribute values to meanings; with the loading of settings and floors,
// the saving of the floors, the small lookups and the drainage formulas.
//
// The document owns its records and settings; the database and the host
// table are the host's. A missing host service leaves the matching value at
// its default. Main thread only; the running document is `currentDocument`.

#include "modules/drenix/riser/description_store.h"
#include "modules/drenix/riser/pcut_placed_part.h"
#include "modules/drenix/riser/pcut_records.h"
#include "modules/drenix/riser/pcut_settings.h"
#include "platform/gege/gege.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tzbDatabase {
class Database;
}

namespace drenix {

// One product line of TZB_LIN.DAT: element code, product name, product code.
struct ProductLine {
    std::string elementCode, productName, productCode;
};

class PCutDocument {
  public:
    PCutDocument();
    ~PCutDocument();
    PCutDocument(const PCutDocument&) = delete;
    PCutDocument& operator=(const PCutDocument&) = delete;

    GcGeTol exactTolerance, linkTolerance, endTolerance;
    std::vector<PCutFloor> floors;
    // What loadSettingsAndFloors could not use ("SECTION KEY"): a text that is
    // no finite number, a floor height that is not positive. A section is not
    // started with any of them.
    std::vector<std::string> refusedValues;
    // What loadSettingsAndFloors did not take because the floor rule refuses
    // it ("SECTION KEY = stored text: reason"): the floor took the default
    // instead (a level: its place by the names). The run says them and goes on.
    std::vector<std::string> setAsideValues;
    std::vector<PCutPipeSize> pipeSizes;
    std::vector<std::unique_ptr<PCutElement>> elements;
    // Fixture definitions and the route's parts.
    std::vector<std::unique_ptr<PCutPartDef>> partDefinitions;
    // The route's straight pipe item of each pipe size, loaded by loadRouteParts:
    // a piece is written as the item of its own DN (code and name).
    std::vector<std::unique_ptr<PCutPartDef>> pipeItems;
    GcGePoint2d basePoint;
    GcGeVector2d xAxis{1, 0}, yAxis{0, 1};
    std::unique_ptr<PCutSettings> settings;
    std::string currentLayer = "0";
    std::string defaultLayerWord;
    tzbDatabase::Database* database = nullptr;
    int labelIndex = -1, nameIndex = -1;
    unsigned routeId = 0;
    std::array<std::string, 3> standKindNames;
    std::string cleaningYesWord, variantWord, outletYesWord, stackPipeWord, stackPipeWord2;
    std::string flowLabelFormat, sizeLabelFormat, smallDnProduct;
    std::string fixtureLayer = "Z-zar_predmety";
    std::vector<std::string> materialNames;
    std::vector<ProductLine> productLines;
    const ProductLine* selectedProductLine = nullptr;
    std::string defaultProductCode, unitText, productKey, materialKey, dnKey;
    default_store descriptionStore;

    // Keyword texts, tolerances, text style, layer, UCS direction and the property indexes from the host.
    void initFromHost();
    // Settings, floors, description settings and the TZB_LIN.DAT lists.
    void loadSettingsAndFloors();
    // The settings and each floor's values back into Drenix.DAT.
    void saveFloors();
    // Puts the floors bottom up: a typed floor at its level, the others in
    // the order of their names and the plan, each where the floor below
    // ends, from the lowest ruled floor's own level when `levelStored` says
    // it has one (else under the first typed floor, or from 0). Sets `order`
    // and `placedByName` as orderFloors does.
    void placeFloors(std::vector<PCutFloor>& floors,
                     const std::function<bool(const PCutFloor&)>& levelStored) const;

    void productCode(std::string& out) const;
    void textLayer(std::string& out, const TzbElement* definitionElement = nullptr) const;
    void riserTextLayer(std::string& out) const;
    void riserBubbleLayer(std::string& out) const;
    void titleLayer(std::string& out) const;
    void standPipeLayer(std::string& out) const;
    bool isDefaultLayerWord(const char* text) const;
    int standMarkKind(const char* name) const;
    int standPartType(const char* text) const;
    bool isCleaningYes(const char* text) const;
    double cleaningHeightFromText(const char* text) const;
    double levelFromText(const char* text) const;
    bool isOutletYes(const char* text) const;
    bool isVariantWord(const char* text) const;
    double branchAngle() const;
    bool secondBranchAngle(double& angle) const;
    static double angle45();
    static double defaultBranchAngle();

    // Section coordinates.
    double sectionX(const GcGePoint2d& p) const;
    double sectionLevel(const GcGePoint2d& p) const;
    // How far a stack fitting whose lower end lies at section level `level`
    // goes down to sit on a whole millimetre: the stack's straight pieces are
    // written in whole millimetres, and must end where the fittings do.
    double dropToWholeMillimetre(double level) const;
    // Grows the box (corners in section axes) to take in p.
    void growExtents(const GcGePoint2d& p, GcGePoint2d& min, GcGePoint2d& max) const;
    GcGePoint2d sectionPoint(double x, double level) const;

    // Floors.
    int ensureFloor(const char* name);
    PCutFloor* findFloor(const char* name, int* index = nullptr);
    PCutFloor* floorAtLevel(const GcGePoint2d& p, int* index = nullptr);

    // Pipe sizes of the route.
    PCutPipeSize* findPipeSize(const char* dn, int* index = nullptr);
    PCutPipeSize* findNextPipeSize(const char* dn, int* index = nullptr);
    PCutPipeSize* firstSizeNotBelow(const char* dn, int* index = nullptr);
    int ensurePipeSize(const char* dn);
    // The route whose name is the stack product (routeId 0 when none).
    void loadProductId();
    // The route's sizes in the stack material, sorted, with their capacities;
    // each fixture gets the size of its connection DN.
    void loadPipeSizes();

    PCutPipeSize* pipeSizeAt(int index);
    // Every number of the path that names a route size, in order; false when
    // the path holds no numbers.
    bool pipeSizesFromPath(const char* path, std::vector<const PCutPipeSize*>& out);
    int addPartDef(std::unique_ptr<PCutPartDef> def);
    // The first definition of the element id (ignoring case); null when none.
    PCutPartDef* findPartDefById(const char* id, int* index = nullptr) const;

    // Route parts (route_parts.cpp). The definitions the trees need are
    // registered by type, variant and sizes, matched against the route's
    // items in the database, loaded, and then found by the layout.
    int ensurePart(int type, int variant, const PCutPipeSize* s1, const PCutPipeSize* s2, unsigned id = 0);
    int ensureReducers(const PCutPipeSize* larger, const PCutPipeSize* smaller);
    // `registerTreeParts` registers what the networks' trees need (through
    // ensurePart and ensureReducers); nothing happens without a route.
    void loadRouteParts(const std::function<void(PCutDocument&)>& registerTreeParts);
    // The definitions the database lacks, a line per type; true when none.
    bool listMissingParts(std::string& out) const;
    // The definitions a route item satisfies (empty for a reducer item or
    // one whose properties cannot be read); size and path variants recorded.
    void matchRouteItem(unsigned indexId, unsigned type, std::vector<PCutPartDef*>& out);

    PCutPartDef* findPipePart() const;
    // The loaded pipe item of the size's DN; null when the route has none.
    PCutPartDef* pipeItemFor(const PCutPipeSize* size) const;
    PCutPartDef* findBend(const PCutPipeSize* size, double angle) const;
    PCutPartDef* findBranchPart(int variant, const PCutPipeSize* main, const PCutPipeSize* branch) const;
    PCutPartDef* findThreeWayPart(int variant, const PCutPipeSize* main, const PCutPipeSize* branch) const;
    PCutPartDef* findCleaningPiece(const PCutPipeSize* size) const;
    PCutPartDef* findPartBySize(int type, const PCutPipeSize* size) const;
    PCutPartDef* findReducer(const PCutPipeSize* larger, const PCutPipeSize* smaller) const;
    // Reducers whose larger size is `size`, by their smaller size ascending.
    void reducersFrom(const PCutPipeSize* size, std::vector<PCutPartDef*>& out);
    // Reducers from `from` down to `to`, the longest reach first, from the
    // start point along the direction (upward without one).
    void insertReducerChain(PlacedPartList& parts, const GcGePoint2d& start, const GcGeVector2d* direction,
                            const PCutPipeSize* from, const PCutPipeSize* to);
    // One reducer a route step, hanging below the point, the lowest first.
    void insertReducersBetween(PlacedPartList& parts, const GcGePoint2d& point, const PCutPipeSize* larger,
                               const PCutPipeSize* smaller);

    // Direction and text helpers.
    GcGeVector2d fallDirection(const GcGeVector2d& v) const;
    GcGeVector2d riseDirection(const GcGeVector2d& v) const;
    // v turned by the fall's angle toward the side of t.
    GcGeVector2d fallDirectionOf(const GcGeVector2d& v, const GcGeVector2d& t) const;
    double slopedLength(double x) const;
    bool isLongEnough(double x) const;
    double axisAngle(const GcGeVector2d& v) const;
    double textWidth(const char* text) const;
    double titleWidth(const char* text) const;

    // Drainage formulas (flows in l/s).
    double wasteFlow(double sumDu, double maxDu) const;
    double totalWasteFlow(double sumDu, double maxDu) const;
    double rainFlow() const;
    double designFlow(double sumDu, double maxDu) const;
    // The flow area (m²) of a pipe of inner diameter d (m) filled to h x d.
    static double flowArea(double d, double h);
    // The capacity (l/s) of a pipe of inner diameter d (m) with flow area a (m²).
    double capacity(double d, double a) const;
    // The first size whose capacity exceeds the flow (DN 30 and 32 passed
    // over for the small-DN product), not below `least`; null when none carries it.
    const PCutPipeSize* pipeSizeForFlow(double flow, const PCutPipeSize* least) const;

  private:
    std::string dataFile(const char* suffix) const;
    // The FLOOR_PAGE floor defaults by the floor rule; set aside ones named.
    void checkFloorDefaults(
        const std::string& file,
        const std::function<void(const std::string&, const std::string&, const std::string&)>& setAside);
    void layerWithFallbacks(const std::string& setting, std::string& out) const;
};

} // namespace drenix
