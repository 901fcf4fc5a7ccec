// The route's parts: the definitions the branch trees register, matched
// against the items of the stack product's route in the database, loaded
// by index id, listed when missing, and found again by the layout.
#include "modules/drenix/riser/pcut_document.h"

#include "modules/drenix/shared/drenix_text.h"
#include "varnadb/tzb_database.h"

#include <algorithm>
#include <map>

namespace drenix {

namespace {

// Compares the DN text, so sizes held at different addresses can be equal. A null equals nothing,
// not even another null.
bool sameDn(const PCutPipeSize* a, const PCutPipeSize* b) {
    return a && b && compareDn(a->dn.c_str(), b->dn.c_str()) == 0;
}

bool isLoaded(const PCutPartDef& d) {
    return d.element.hasId();
}

// The item's property lines; none when it cannot be positioned or read.
std::vector<std::string> itemLines(tzbDatabase::Database* db, unsigned indexId) {
    // Each call runs only if the one before it returned 0, so text is not split after a failure.
    // The call moves the database's current item, so it must not be made during an enumeration.
    std::vector<std::string> lines;
    tzbDatabase::vxString text;
    if (db && db->GoIndexIDI(indexId) == 0 && db->GetItemsProperties(text) == 0)
        splitLines(text.c_str(), lines);
    return lines;
}

// Gives null past the end, which is how a short item reaches the matching functions. The pointer
// belongs to the string in lines and lives no longer than it.
const char* line(const std::vector<std::string>& lines, size_t i) {
    return i < lines.size() ? lines[i].c_str() : nullptr;
}

// The route sizes of a path's first two numbers.
bool firstTwoSizes(PCutDocument& doc, const char* path, PCutPipeSize*& first, PCutPipeSize*& second) {
    // With fewer than two numbers the outputs are left untouched. Otherwise both are written, and
    // one may be null while the result is false, so they are to be used only after true.
    std::vector<std::string> numbers;
    if (!splitNumberList(path, numbers) || numbers.size() < 2)
        return false;
    first = doc.findPipeSize(numbers[0].c_str());
    second = doc.findPipeSize(numbers[1].c_str());
    return first && second;
}

} // namespace

// Any index outside the list, negative ones included, gives null. The pointer leads into the
// vector and does not survive a change that moves its elements.
PCutPipeSize* PCutDocument::pipeSizeAt(int index) {
    return index >= 0 && static_cast<size_t>(index) < pipeSizes.size()
               ? &pipeSizes[static_cast<size_t>(index)]
               : nullptr;
}

bool PCutDocument::pipeSizesFromPath(const char* path, std::vector<const PCutPipeSize*>& out) {
    out.clear();
    std::vector<std::string> numbers;
    if (!splitNumberList(path, numbers))
        return false;
    // Numbers that are no route size are skipped, so out can be shorter than the path: 100, 65, 50
    // without a size 65 gives two entries. The result is true even if none was found, which is why
    // callers check the length as well.
    for (const std::string& n : numbers)
        if (const PCutPipeSize* s = findPipeSize(n.c_str()))
            out.push_back(s);
    return true;
}

// The index holds only until loadRouteParts erases entries. Pointers to the definition itself
// survive growth of the list, because each one is allocated separately.
int PCutDocument::addPartDef(std::unique_ptr<PCutPartDef> def) {
    partDefinitions.push_back(std::move(def));
    return static_cast<int>(partDefinitions.size()) - 1;
}

// Returns the index of a matching definition or of a new one, and -1 when a size the type needs is
// missing. A pipe needs none; branches, double branches and reducers need two, other types one.
int PCutDocument::ensurePart(int type, int variant, const PCutPipeSize* s1, const PCutPipeSize* s2,
                             unsigned id) {
    const bool twoSizes = type == partBranch || type == partDoubleBranch || type == partReducer;
    if (type != partPipe && (!s1 || (twoSizes && !s2)))
        return -1;
    for (size_t i = 0; i < partDefinitions.size(); ++i) {
        PCutPartDef& d = *partDefinitions[i];
        // Reducers are told apart by their two sizes alone, so the variant is not compared for
        // them.
        if (d.type != type || (type != partReducer && d.variant != variant))
            continue;
        bool found = false;
        if (type == partPipe)
            found = true;
        else if (twoSizes)
            found = sameDn(d.mainSize, s1) && sameDn(d.secondSize, s2);
        else
            found = sameDn(d.mainSize, s1);
        if (!found)
            continue;
        // A reducer registered by the tree has id 0 and receives the item's id when the route is
        // read. A later call with id 0 does not wipe it out.
        if (type == partReducer && id != 0)
            d.indexId = id;
        return static_cast<int>(i);
    }
    auto make = [&](double angle) {
        auto d = std::make_unique<PCutPartDef>();
        d->type = type, d->variant = variant, d->mainSize = s1, d->secondSize = s2, d->indexId = id;
        d->angle = angle;
        return addPartDef(std::move(d));
    };
    // The search above does not compare angles, so both bends of a size have to be made in the
    // same call. The index returned is that of the 45 degree one.
    if (type == partBend) {
        if (settings->offsetElbow == 0)
            make(defaultBranchAngle());
        return make(angle45());
    }
    return make(type == partBranch || type == partDoubleBranch ? branchAngle() : 0.0);
}

// Registers one reducer for each pair of neighbouring sizes in between. In a list 50, 70, 90, 100
// the call for 100 and 70 registers 90 to 70 and 100 to 90 and returns 2. The count is of steps,
// including those already registered. Equal sizes or a wrong order give 0.
int PCutDocument::ensureReducers(const PCutPipeSize* larger, const PCutPipeSize* smaller) {
    int i = -1, e = -1;
    if (!larger || !smaller || !findPipeSize(smaller->dn.c_str(), &i) ||
        !findPipeSize(larger->dn.c_str(), &e))
        return 0;
    int steps = 0;
    const int count = static_cast<int>(pipeSizes.size());
    while (i < e && i < count - 1) {
        const PCutPipeSize* p = pipeSizeAt(i++);
        const PCutPipeSize* q = pipeSizeAt(i);
        if (p && q) {
            ensurePart(partReducer, 0, q, p, 0);
            ++steps;
        }
    }
    return steps;
}

// Collects in out the definitions this item fulfils as it stands. Items that come close are noted
// in the definition as variants instead, for loadRouteParts to fall back on. Reducers are not in
// the list because loadRouteParts registers them directly.
void PCutDocument::matchRouteItem(unsigned indexId, unsigned type, std::vector<PCutPartDef*>& out) {
    out.clear();
    static const unsigned matched[] = {partPipe,  partBend,     partBranch, partDoubleBranch,
                                       partStack, partCleaning, partStack2};
    if (std::find(std::begin(matched), std::end(matched), type) == std::end(matched))
        return;
    const std::vector<std::string> lines = itemLines(database, indexId);
    const char* name = line(lines, 2);
    const char* path = line(lines, 3);
    const char* angleText = line(lines, 8);
    const bool threeWayItem = type == partDoubleBranch && isVariantWord(name);
    double second = 0;
    const bool hasSecond = secondBranchAngle(second);
    std::vector<const PCutPipeSize*> sizes;
    const bool twoSizes = pipeSizesFromPath(path, sizes) && sizes.size() >= 2;
    for (const auto& owned : partDefinitions) {
        PCutPartDef& d = *owned;
        const int itemType = static_cast<int>(type);
        // A double branch also looks at plain branch items, which can serve as its substitute.
        if (d.type != itemType && !(d.type == partDoubleBranch && itemType == partBranch))
            continue;
        // Starting at 9 keeps the tests r0 == 0 and r1 <= 0 false until a comparison has written a
        // result.
        int r0 = 9, r1 = 9, r = 9;
        switch (d.type) {
        case partPipe:
            out.push_back(&d);
            return;
        case partBend:
            if (d.mainSize && numberTextsMatch(path, d.mainSize->dn.c_str()) &&
                angleTextMatches(angleText, d.angle)) {
                out.push_back(&d);
                return;
            }
            break;
        case partBranch:
            if (angleTextMatches(angleText, d.angle) && twoSizes && d.matchDimList(sizes, r0, r1, true) &&
                r0 == 0) {
                // An equal main size with r1 below 0 means that the item's branch is larger than
                // the one wanted: a 100/70 item for a 100/50 definition. It is stored with its own
                // sizes. The loop goes on, since one item can serve several variants.
                if (r1 == 0)
                    out.push_back(&d);
                else if (r1 < 0)
                    d.addSizeVariant(sizes[0], sizes[1], indexId);
            }
            break;
        case partDoubleBranch:
            if (angleTextMatches(angleText, d.angle)) {
                if (threeWayItem) {
                    // Only a three-way item fulfils a double branch directly. A plain branch item
                    // becomes a size variant even when its sizes are equal, and a three-way item
                    // with the second angle becomes a path variant.
                    if (d.compareDims(path, r) && r == 0)
                        out.push_back(&d);
                } else if (itemType == partBranch && twoSizes && d.matchDimList(sizes, r0, r1, true) &&
                           r0 == 0 && r1 <= 0) {
                    d.addSizeVariant(sizes[0], sizes[1], indexId);
                }
            } else if (hasSecond && angleTextMatches(angleText, second) && threeWayItem &&
                       d.compareDimPair(path, r0, r1, false) && r0 == 0 && r1 <= 0) {
                d.addDimVariant(path, indexId);
            }
            break;
        default:
            // The remaining types are matched by size alone, and the first definition that fits
            // ends the search.
            if (d.mainSize && numberTextsMatch(path, d.mainSize->dn.c_str())) {
                out.push_back(&d);
                return;
            }
        }
    }
}

// Runs in a fixed order: register what the trees need, match the route's items, replace or drop
// what found no item, then load by id. Matching has to come after registration because it only
// looks at definitions that already exist.
void PCutDocument::loadRouteParts(const std::function<void(PCutDocument&)>& registerTreeParts) {
    if (routeId == 0)
        return;
    // The trees register their parts even without a database, so the definitions are still there
    // for listMissingParts.
    if (registerTreeParts)
        registerTreeParts(*this);
    if (!database)
        return;

    // The items first: matching repositions the database.
    struct Item {
        unsigned indexId, type;
    };
    std::vector<Item> items;
    const char* materials[] = {settings->standPipeMaterial.c_str()};
    static const unsigned types[] = {partPipe,         partBranch,  partBend,  partCleaning,
                                     partDoubleBranch, partReducer, partStack, partStack2};
    // The callback captures nothing and reaches the items vector through the context pointer
    // passed as the last argument.
    database->EnumRouteItems(
        materials, 1, 0, &routeId, 1, types, static_cast<int>(std::size(types)),
        [](const tzbDatabase::TRouteItem& item) {
            static_cast<std::vector<Item>*>(item.context)->push_back({item.idi, item.typeCode});
            return 1;
        },
        &items);
    for (const Item& item : items) {
        if (item.type == partReducer) {
            const std::vector<std::string> lines = itemLines(database, item.indexId);
            PCutPipeSize *first = nullptr, *second = nullptr;
            // The item's id goes to the reducer the tree registered, or a new definition is added,
            // so reducers of the route that no tree asked for are available too.
            if (lines.size() > 3 && firstTwoSizes(*this, line(lines, 3), first, second))
                ensurePart(partReducer, 0, first, second, item.indexId);
            continue;
        }
        if (item.type == partPipe) {
            // Each size's own pipe item, beside the one definition the layout asks for.
            const std::vector<std::string> lines = itemLines(database, item.indexId);
            // The first item of a size is kept and later ones for the same size are ignored.
            if (const PCutPipeSize* size = findPipeSize(line(lines, 3)); size && !pipeItemFor(size)) {
                auto def = std::make_unique<PCutPartDef>();
                def->type = partPipe;
                def->mainSize = size;
                def->indexId = item.indexId;
                pipeItems.push_back(std::move(def));
            }
        }
        std::vector<PCutPartDef*> satisfied;
        matchRouteItem(item.indexId, item.type, satisfied);
        // When several items fulfil the same definition, the last one enumerated sets the id.
        for (PCutPartDef* d : satisfied)
            d->indexId = item.indexId;
    }

    // Branches the route has only in larger branch sizes become those; stack parts it lacks are dropped.
    for (size_t i = 0; i < partDefinitions.size();) {
        PCutPartDef& d = *partDefinitions[i];
        bool drop = false;
        if (!isLoaded(d) && d.indexId == 0) {
            // If the route has no 100/50 branch but a 100/70 was noted, a 100/70 definition with
            // that item's id takes its place. Definitions with path variants stay, because they
            // get their id from those further down.
            if ((d.type == partBranch || d.type == partDoubleBranch) && d.pathVariants.empty() &&
                !d.sizeVariantMain.empty()) {
                // This may append to the list being walked. d stays valid because only the owning
                // pointers can move, and the loop still reaches the new entry.
                ensurePart(partBranch, d.variant, d.sizeVariantMain.front(), d.sizeVariantSecond.front(),
                           d.sizeVariantIds.front());
                drop = true;
            } else if (isStackPartType(d.type)) {
                drop = true;
            }
        }
        // After an erase the next entry sits at i, so i advances only when nothing was removed.
        if (drop)
            partDefinitions.erase(partDefinitions.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }

    for (const auto& owned : partDefinitions) {
        PCutPartDef& d = *owned;
        // Definitions that already have an element are skipped, so a repeated call does not load
        // them again. Those still without an id remain unloaded and turn up in listMissingParts.
        if (isLoaded(d))
            continue;
        if (d.indexId == 0 && !d.pathVariantIds.empty())
            d.indexId = d.pathVariantIds.front();
        if (d.indexId != 0)
            d.loadByIndex(d.indexId, *this);
    }
    for (const auto& d : pipeItems)
        if (!isLoaded(*d))
            d->loadByIndex(d->indexId, *this);
}

PCutPartDef* PCutDocument::pipeItemFor(const PCutPipeSize* size) const {
    if (!size)
        return nullptr;
    for (const auto& d : pipeItems)
        if (sameDn(d->mainSize, size))
            return d.get();
    return nullptr;
}

// Returns true when nothing is missing. The map gives one line per type in ascending order of
// type, with stack parts left out.
bool PCutDocument::listMissingParts(std::string& out) const {
    out.clear();
    std::map<int, std::string> entries;
    for (const auto& owned : partDefinitions) {
        const PCutPartDef& d = *owned;
        if (isLoaded(d) || isStackPartType(d.type))
            continue;
        std::string& entry = entries[d.type];
        if (entry.empty()) {
            tzbDatabase::vxString name;
            if (database && database->GetNamesNameing("TYPE", static_cast<unsigned>(d.type), name) == 0)
                entry = name;
            // The colon is added even without a name, so an empty entry always marks the first
            // part of a type and later ones get a comma.
            entry += " :";
        } else {
            entry += ", ";
        }
        std::string text;
        d.describe(text);
        entry += text;
    }
    for (const auto& [type, entry] : entries)
        out += (out.empty() ? "" : "\n") + entry;
    return entries.empty();
}

PCutPartDef* PCutDocument::findPipePart() const {
    for (const auto& d : partDefinitions)
        if (d->type == partPipe)
            return d.get();
    return nullptr;
}

PCutPartDef* PCutDocument::findBend(const PCutPipeSize* size, double angle) const {
    if (!size)
        return nullptr;
    // Angle and size are taken from the definition's properties, not from the angle and mainSize
    // it was registered with.
    for (const auto& d : partDefinitions)
        if (d->type == partBend && angleTextMatches(d->property(8), angle) &&
            numberTextsMatch(d->property(3), size->dn.c_str()))
            return d.get();
    return nullptr;
}

// An exact branch size wins at once. Otherwise a part with a larger branch is returned: for 100
// and 50, a 100/70 is remembered while the search goes on for a 100/50. If several are larger, the
// last in the list is used.
PCutPartDef* PCutDocument::findBranchPart(int variant, const PCutPipeSize* main,
                                          const PCutPipeSize* branch) const {
    if (!main || !branch)
        return nullptr;
    const std::vector<const PCutPipeSize*> sizes{main, branch};
    PCutPartDef* larger = nullptr;
    for (const auto& d : partDefinitions) {
        int r0 = 9, r1 = 9;
        if (d->type != partBranch || d->variant != variant ||
            !jointAngleMatches(d->property(8), settings->jointAngleType) ||
            !d->matchDimList(sizes, r0, r1, true) || r0 != 0)
            continue;
        if (r1 == 0)
            return d.get();
        if (r1 > 0)
            larger = d.get();
    }
    return larger;
}

PCutPartDef* PCutDocument::findThreeWayPart(int variant, const PCutPipeSize* main,
                                            const PCutPipeSize* branch) const {
    if (!main || !branch)
        return nullptr;
    // The branch size appears twice because the part has two equal branches. A part that matches
    // exactly and has the right joint angle is returned at once; the looser comparison, made
    // without the angle, only supplies a fallback.
    const std::vector<const PCutPipeSize*> sizes{main, branch, branch};
    PCutPartDef* candidate = nullptr;
    for (const auto& d : partDefinitions) {
        if (d->type != partDoubleBranch || d->variant != variant)
            continue;
        int r0 = 9, r1 = 9;
        if (jointAngleMatches(d->property(8), settings->jointAngleType) &&
            d->matchDimListExact(sizes, r0, r1) && r0 == 0 && r1 == 0)
            return d.get();
        if (d->matchDimList(sizes, r0, r1, false) && r0 == 0 && r1 == 0)
            candidate = d.get();
    }
    return candidate;
}

PCutPartDef* PCutDocument::findCleaningPiece(const PCutPipeSize* size) const {
    return findPartBySize(partCleaning, size);
}

PCutPartDef* PCutDocument::findPartBySize(int type, const PCutPipeSize* size) const {
    if (!size)
        return nullptr;
    for (const auto& d : partDefinitions)
        if (d->type == type && numberTextsMatch(d->property(3), size->dn.c_str()))
            return d.get();
    return nullptr;
}

// Finds a single reducer with exactly these two sizes. Larger differences need a chain, as built
// by the two insert functions below.
PCutPartDef* PCutDocument::findReducer(const PCutPipeSize* larger, const PCutPipeSize* smaller) const {
    if (!larger || !smaller)
        return nullptr;
    const std::vector<const PCutPipeSize*> sizes{larger, smaller};
    for (const auto& d : partDefinitions) {
        int r = 9;
        if (d->type == partReducer && d->compareDimList(sizes, r) && r == 0)
            return d.get();
    }
    return nullptr;
}

namespace {

// One usable reducer with its sizes already looked up. All three pointers are borrowed from the
// document.
struct Step {
    PCutPartDef* def;
    PCutPipeSize *from, *to;
};

// The loaded reducers from a size by their line 3, the smaller size ascending.
std::vector<Step> reducerSteps(PCutDocument& doc, const PCutPipeSize* size) {
    std::vector<Step> steps;
    if (!size)
        return steps;
    for (const auto& d : doc.partDefinitions) {
        PCutPipeSize *first = nullptr, *second = nullptr;
        if (d->type != partReducer || !firstTwoSizes(doc, d->property(3), first, second) ||
            !sameDn(first, size))
            continue;
        // Inserting before the first step with a larger end size keeps the list ascending: 70 goes
        // between 50 and 90. Steps of equal size keep the order of their definitions.
        auto at = std::find_if(steps.begin(), steps.end(), [&](const Step& s) {
            return compareDn(s.to->dn.c_str(), second->dn.c_str()) > 0;
        });
        steps.insert(at, {d.get(), first, second});
    }
    return steps;
}

} // namespace

void PCutDocument::reducersFrom(const PCutPipeSize* size, std::vector<PCutPartDef*>& out) {
    out.clear();
    for (const Step& s : reducerSteps(*this, size))
        out.push_back(s.def);
}

// Takes the largest possible step each time. From 100 to 50 with reducers 100/90, 100/70 and
// 70/50, it places 100/70 and then 70/50. If no reducer fits, the chain ends early and the parts
// placed so far remain.
void PCutDocument::insertReducerChain(PlacedPartList& parts, const GcGePoint2d& start,
                                      const GcGeVector2d* direction, const PCutPipeSize* from,
                                      const PCutPipeSize* to) {
    GcGePoint2d at = start;
    while (from && to && compareDn(to->dn.c_str(), from->dn.c_str()) < 0) {
        const std::vector<Step> steps = reducerSteps(*this, from);
        auto step = std::find_if(steps.begin(), steps.end(), [&](const Step& s) {
            // Since the steps ascend, the first one not below the target is the longest allowed.
            // Requiring a real decrease makes from shrink on each pass, which guarantees that the
            // loop ends.
            return compareDn(s.to->dn.c_str(), from->dn.c_str()) < 0 &&
                   compareDn(s.to->dn.c_str(), to->dn.c_str()) >= 0;
        });
        if (step == steps.end())
            return;
        auto part = std::make_unique<PCutPlacedPart>();
        part->partDef = step->def;
        if (direction)
            part->placeAlong(at, *direction, 0, *this);
        else
            part->placeUpFrom(at, *this);
        // The next reducer starts where this one ends, in the size it leads to.
        at = part->b;
        from = step->to;
        parts.push_back(std::move(part));
    }
}

// Goes through neighbouring sizes from the smaller upward while placing the parts downward from
// point. For 100 and 70 with 90 between, the 90/70 is placed to end at point and the 100/90 below
// it.
void PCutDocument::insertReducersBetween(PlacedPartList& parts, const GcGePoint2d& point,
                                         const PCutPipeSize* larger, const PCutPipeSize* smaller) {
    int i = -1, e = -1;
    if (!larger || !smaller || !findPipeSize(smaller->dn.c_str(), &i) ||
        !findPipeSize(larger->dn.c_str(), &e))
        return;
    GcGePoint2d at = point;
    const int count = static_cast<int>(pipeSizes.size());
    for (; i < e && i < count - 1; ++i) {
        const PCutPipeSize* p = pipeSizeAt(i);
        const PCutPipeSize* q = pipeSizeAt(i + 1);
        if (!p || !q)
            continue;
        auto part = std::make_unique<PCutPlacedPart>();
        part->partDef = findReducer(q, p);
        part->placeDownTo(at, *this);
        at = part->a;
        // Each part lies below the one before, so inserting at the front leaves the list ordered
        // from the lowest reducer to the highest, ahead of what it already held.
        parts.insert(parts.begin(), std::move(part));
    }
}

} // namespace drenix
