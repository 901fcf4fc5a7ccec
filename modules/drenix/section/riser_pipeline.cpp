#include "modules/drenix/section/riser_pipeline.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/pcut_connection.h"
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/riser/pcut_part_def.h"
#include "modules/drenix/section/pipe_graph.h"
#include "modules/drenix/section/section_drawing.h"
#include "modules/drenix/shared/database_failure.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/shared/tzb_element.h"
#include "platform/dialog/afxwin.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace drenix {

namespace {

constexpr int textMissingParts = 124;
constexpr int textNoPipeSize = 125;
constexpr int textNoConnectionFloors = 141;
constexpr int textNoConnectionFixtures = 142;
constexpr int textRainWithFixtures = 143;
constexpr int textNoTree = 144;
constexpr int textPipeLoop = 155;
constexpr int textStackedFixtures = 156;
constexpr int textDrawingFailed = 157;
constexpr int textUnusableValues = 158;
constexpr int textFloorsByName = 160;
constexpr int textFloorByName = 390;
constexpr int textLevelsAgainstNames = 391;
constexpr int textSetAside = 611;
constexpr int standMarkMask = 197;
constexpr int fixtureMask = 129;

void showError(const std::string& text) {
    messageBox(text, plat::MB_OK | plat::MB_ICONERROR);
}

const char* attributeValue(TzbElement& e, const char* tag) {
    TzbAttribute* a = e.findAttribute(tag);
    return a && a->value ? a->value->c_str() : nullptr;
}

// A stand mark of the element; nothing without its name, label and floor.
void addStandMark(PCutDocument& doc, TzbElement& e) {
    const char* name = e.parameterValue(doc.nameIndex);
    const char* label = attributeValue(e, "OZ");
    const char* floor = attributeValue(e, "PD");
    if (!name || !label || !floor)
        return;
    auto mark = std::make_unique<PCutStandMark>();
    mark->position = e.insertionPoint();
    mark->kind = doc.standMarkKind(name);
    mark->setName(label);
    mark->setFloorName(floor);
    if (const char* v = attributeValue(e, "CK"))
        mark->cleaningPiece = doc.isCleaningYes(v) ? 1 : 0;
    if (e.findAttribute("VN"))
        mark->cleaningHeight = doc.cleaningHeightFromText(attributeValue(e, "VN"));
    if (e.findAttribute("ZZ"))
        mark->standPartType = doc.standPartType(attributeValue(e, "ZZ"));
    if (const char* v = attributeValue(e, "OT"))
        mark->setSecondText(v);
    doc.elements.push_back(std::move(mark));
}

// A fixture of the element with its part definition (loaded once per element
// id); fixtures sharing its point and it are marked.
void addFixture(PCutDocument& doc, TzbElement& e) {
    const char* floor = attributeValue(e, "PD");
    if (!e.parameterValue(doc.nameIndex) || !floor)
        return;
    const char* id = e.id() ? e.id() : "";
    PCutPartDef* def = doc.findPartDefById(id);
    if (!def) {
        auto made = std::make_unique<PCutPartDef>();
        made->type = partFixture;
        made->variant = 1;
        made->loadById(id, doc);
        made->buildGeometry();
        made->elementId = id;
        def = made.get();
        doc.addPartDef(std::move(made));
    }
    auto fixture = std::make_unique<PCutFixture>();
    fixture->setFloorName(floor);
    fixture->setName(id);
    fixture->position = e.insertionPoint();
    fixture->partDef = def;
    if (const char* v = attributeValue(e, "DO"))
        fixture->doFlag = doc.isOutletYes(v) ? 1 : 0;
    if (e.findAttribute("DU")) {
        const char* du = attributeValue(e, "DU");
        fixture->dischargeUnits = hasText(du) ? atofLocale(du) : 0;
    }
    if (const char* v = attributeValue(e, "DM"))
        fixture->setSecondText(v);
    if (const char* v = attributeValue(e, "P"); hasText(v))
        fixture->setLevel(doc.levelFromText(v));
    fixture->parameters = e.parameters;
    fixture->attributes = e.attributes;
    // Coordinates further apart than the tolerance are no match: the distance
    // is measured only for fixtures near this one (each is met with every other).
    const double reach = doc.endTolerance.equalPoint() * (1 + 1e-9);
    for (const auto& other : doc.elements)
        if (other->type == 3 && !(std::fabs(other->position.x - fixture->position.x) > reach) &&
            !(std::fabs(other->position.y - fixture->position.y) > reach) &&
            other->position.isEqualTo(fixture->position, doc.endTolerance)) {
            other->setFlags(PCutElement::flagSharedPoint);
            fixture->setFlags(PCutElement::flagSharedPoint);
        }
    doc.elements.push_back(std::move(fixture));
}

bool hasDrenixData(const resbuf_16* typeNode) {
    for (const resbuf_16* g = typeNode->next; g; g = g->next)
        if (g->code == 1001 && g->value.text && compareNoCase(g->value.text, "DRENIX") == 0)
            return true;
    return false;
}

// A kept picked object and the drawn segments it gave (none for most).
struct Kept {
    const resbuf_16* entity;
    std::vector<const GcGeLineSeg2d*> curves;
};

// The picked objects into the document and the graph; those to be made
// again into `kept`, the module's own labels the section draws anew into `relabelled`.
void takePicked(const std::vector<const resbuf_16*>& picked, PCutDocument& doc, PipeGraph& graph,
                std::vector<Kept>& kept, std::vector<const resbuf_16*>& relabelled) {
    bool skipAttributes = false;
    for (const resbuf_16* entity : picked) {
        const resbuf_16* typeNode = entity ? findGroup(entity, 0) : nullptr;
        if (!typeNode || !typeNode->value.text)
            continue;
        const char* type = typeNode->value.text;
        if (skipAttributes) {
            if (compareNoCase(type, "SEQEND") == 0)
                skipAttributes = false;
            continue;
        }
        const bool insert = compareNoCase(type, "INSERT") == 0;
        const GcGeLineSeg2d* curve = nullptr;
        if (insert) {
            const bool standMark = isTzbElement(entity, 'Z', standMarkMask, true);
            if (standMark || isTzbElement(entity, 'Z', fixtureMask, true)) {
                TzbElement element;
                if (element.readFromInsert(entity, hostApi) == elementOk) {
                    // The element's data as the catalogue has it now; its own when that fails.
                    element.regenerate(hostApi, nullptr);
                    if (standMark)
                        addStandMark(doc, element);
                    else
                        addFixture(doc, element);
                }
            }
        } else {
            curve = graph.addDrawnPipe(entity);
        }
        if ((insert || compareNoCase(type, "CIRCLE") == 0 || compareNoCase(type, "TEXT") == 0) &&
            hasDrenixData(typeNode)) {
            // The module's own stand label from an earlier run: the section draws it anew.
            relabelled.push_back(entity);
            if (insert)
                if (const resbuf_16* follows = findGroup(entity, 66); follows && (follows->value.i16 & 1))
                    skipAttributes = true;
            continue;
        }
        kept.push_back({entity, graph.segmentsOfDrawn(curve)});
    }
}

// The entity's list with its TZB_DATA block replaced by `data` (taken); the caller frees it.
resbuf_16* withTzbData(const resbuf_16* entity, resbuf_16* data) {
    resbuf_16* list = copyResbufList(entity);
    for (resbuf_16** at = &list; *at; at = &(*at)->next) {
        resbuf_16* g = *at;
        if (g->code != 1001 || !g->value.text || compareNoCase(g->value.text, "TZB_DATA") != 0)
            continue;
        resbuf_16* end = g->next;
        while (end && end->code != 1001)
            end = end->next;
        // Cut the old block out and free it.
        resbuf_16* last = g;
        while (last->next != end)
            last = last->next;
        last->next = nullptr;
        *at = end;
        freeResbufList(g);
        break;
    }
    *listTail(&list) = data;
    return list;
}

// The product line the connection pipes take without the sheet, as the sheet
// would first show it: the one the settings name, else the first.
void selectProductLine(PCutDocument& doc) {
    if (doc.selectedProductLine || doc.productLines.empty())
        return;
    doc.selectedProductLine = &doc.productLines.front();
    for (const ProductLine& line : doc.productLines)
        if (line.productName == doc.settings->connectionType) {
            doc.selectedProductLine = &line;
            return;
        }
}

void placeTrees(PCutDocument& doc, PipeGraph& graph) {
    for (const auto& n : graph.networks) {
        PCutBranch* tree = n->tree.get();
        if (!tree || tree->segments.empty())
            continue;
        tree->point = doc.basePoint;
        tree->direction = tree->firstDirection(doc);
        tree->measureConnections(doc);
        tree->chooseSides(doc);
        tree->placeSegments(doc);
    }
}

void dimensionTrees(PCutDocument& doc, PipeGraph& graph) {
    for (const auto& n : graph.networks)
        if (n->tree) {
            n->tree->assignPipeSizes(doc);
            n->tree->adjustPipeSizes(doc);
        }
}

// False with the design flow of the first tree that has a connection no route size carries.
bool checkCapacity(const PCutDocument& doc, const PipeGraph& graph, double& flow) {
    for (const auto& n : graph.networks)
        if (n->tree && !n->tree->allConnectionsSized()) {
            double maxDu = 0;
            const double sum = n->tree->sumDischargeUnits(maxDu);
            flow = doc.designFlow(sum, maxDu);
            return false;
        }
    return true;
}

void layoutTrees(PCutDocument& doc, PipeGraph& graph) {
    for (const auto& n : graph.networks)
        if (n->tree) {
            n->tree->insertJunctionFittings(doc);
            n->tree->layoutParts(doc);
        }
}

// The networks side by side along the x axis from the base point, in their order.
void arrangeNetworks(PCutDocument& doc, PipeGraph& graph) {
    std::vector<PCutNetwork*> order;
    for (const auto& n : graph.networks) {
        n->measure(doc);
        order.push_back(n.get());
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const PCutNetwork* a, const PCutNetwork* b) { return networkBefore(*a, *b); });
    GcGePoint2d cursor = doc.basePoint;
    for (PCutNetwork* n : order) {
        const GcGeVector2d& x = doc.xAxis;
        moveNetworkBy(*n, x * x.dotProduct(cursor - n->min));
        cursor += x * (x.dotProduct(n->max - n->min) + doc.settings->floorExtension);
    }
}

// The stack segment (offset run, collector between stacks) that a drawn
// curve became part of; null when none.
const PCutBranchSegment* stackSegmentFor(const PCutBranch& branch, const GcGeLineSeg2d* curve) {
    for (const auto& s : branch.segments) {
        for (const PCutPipe* p : s->pipes)
            if (std::find(p->sources.begin(), p->sources.end(), curve) != p->sources.end())
                return s.get();
        for (const auto& k : s->children)
            if (const PCutBranchSegment* hit = stackSegmentFor(*k, curve))
                return hit;
    }
    return nullptr;
}

// The plan pipe's TZB_DATA with its computed size: a connection's, else a
// stack segment's (the size its lower end carries); null for neither. A line
// or polyline drawn on through joints carries the largest size of its pieces:
// none of them is then too narrow for what it carries.
resbuf_16* planPipeData(const std::vector<const GcGeLineSeg2d*>& curves, const PCutDocument& doc,
                        const PipeGraph& graph) {
    bool found = false;
    const PCutPipeSize* largest = nullptr;
    const std::string* material = nullptr;
    auto take = [&](const PCutPipeSize* size, const std::string& itsMaterial) {
        if (!found || (size && (!largest || compareDn(size->dn.c_str(), largest->dn.c_str()) > 0)))
            largest = size, material = &itsMaterial;
        found = true;
    };
    for (const GcGeLineSeg2d* curve : curves) {
        if (const PCutConnection* c = graph.findConnectionFor(curve)) {
            take(c->size, doc.settings->connectionMaterial);
            continue;
        }
        for (const auto& n : graph.networks)
            if (n->tree)
                if (const PCutBranchSegment* s = stackSegmentFor(*n->tree, curve)) {
                    take(s->sizeBefore(), doc.settings->standPipeMaterial);
                    break;
                }
    }
    // A stack segment without a size is not written; a connection is, without its DN.
    if (!found || (!largest && material == &doc.settings->standPipeMaterial))
        return nullptr;
    return buildPipeTzbData(largest, *material, false, doc);
}

// The output session's tally: what the host made and what it refused. The
// host's table is copied with its entity maker counting, and the copy bound
// while the session is open.
struct OutputTally {
    export2d::EntMakeFn make = nullptr;
    int made = 0, refused = 0;
};
OutputTally* outputTally = nullptr;

int countedMake(const resbuf_16* list) {
    const int result = outputTally->make(list);
    ++(result == resultOk ? outputTally->made : outputTally->refused);
    return result;
}

class CountedOutput {
  public:
    explicit CountedOutput(OutputTally& tally) : saved_(hostApi) {
        std::copy(hostApi, hostApi + export2d::slotCount, table_.slots);
        tally.make = export2d::slot<export2d::slotAltEntMakeBin>(hostApi);
        export2d::setSlot<export2d::slotAltEntMakeBin>(table_.slots, countedMake);
        outputTally = &tally;
        hostApi = table_.slots;
    }
    ~CountedOutput() {
        hostApi = saved_;
        outputTally = nullptr;
    }
    CountedOutput(const CountedOutput&) = delete;
    CountedOutput& operator=(const CountedOutput&) = delete;

  private:
    void** saved_;
    export2d::Table table_{};
};

std::string joinedNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

} // namespace

std::string floorOrderMessage(const PCutDocument& doc) {
    std::vector<std::string> byName, all;
    for (const PCutFloor& f : doc.floors) {
        all.push_back(f.name);
        if (f.placedByName)
            byName.push_back(f.name);
    }
    if (byName.empty())
        return "";
    return withArguments(moduleText(byName.size() == 1 ? textFloorByName : textFloorsByName), "%s",
                         {joinedNames(byName), joinedNames(all)});
}

std::string floorLevelMessage(const PCutDocument& doc) {
    std::vector<std::string> against, all;
    for (const PCutFloor& f : doc.floors) {
        all.push_back(f.name);
        if (f.levelAgainstNames)
            against.push_back(f.name);
    }
    if (against.empty())
        return "";
    return withArguments(moduleText(textLevelsAgainstNames), "%s", {joinedNames(against), joinedNames(all)});
}

std::string setAsideMessage(const PCutDocument& doc) {
    if (doc.setAsideValues.empty())
        return "";
    std::string lines;
    for (const std::string& v : doc.setAsideValues)
        lines += "\n" + v;
    return withDetail(moduleText(textSetAside), "%s", lines);
}

namespace {

// Whether the floors are no longer bottom up by level: a level typed on the
// floor page moved a floor past another.
bool floorsOutOfOrder(const PCutDocument& doc) {
    for (size_t i = 1; i < doc.floors.size(); ++i)
        if (doc.floors[i].level < doc.floors[i - 1].level)
            return true;
    return false;
}

RiserOutcome runSection(const std::vector<const resbuf_16*>& picked, const RiserSectionInput& input,
                        bool rerun);

} // namespace

RiserOutcome drawRiserSection(const std::vector<const resbuf_16*>& picked, const RiserSectionInput& input) {
    return runSection(picked, input, false);
}

namespace {

RiserOutcome runSection(const std::vector<const resbuf_16*>& picked, const RiserSectionInput& input,
                        bool rerun) {
    PCutDocument* const previous = currentDocument;
    PCutDocument doc;
    struct Current {
        PCutDocument* restore;
        ~Current() { currentDocument = restore; }
    } current{previous};
    currentDocument = &doc;
    // The element library stays loaded for the whole run: every element regenerates through it.
    WizardSession wizard;
    if (auto database = service<export2d::slotGetDatabase>())
        doc.database = database('Z');
    doc.initFromHost();
    doc.basePoint = input.basePoint;
    auto finish = service<export2d::slotDxfEofBin>();
    // The CAD's undo puts the picked objects back once they were handed over;
    // before that there is nothing to give back.
    // A message that says the drawing is as it was comes only once the undo was seen to take.
    bool taken = false;
    TakeBack back = TakeBack::taken;
    auto abandon = [&](RiserOutcome why, const std::string& message) {
        if (taken)
            back = takeBackSelection();
        if (message.empty())
            return why;
        if (back == TakeBack::taken || back == TakeBack::written)
            showError(message);
        else if (back == TakeBack::unchecked)
            showError(moduleText(textUndoUnchecked));
        return why;
    };

    PipeGraph graph(doc);
    std::vector<Kept> kept;
    std::vector<const resbuf_16*> replaced;
    takePicked(picked, doc, graph, kept, replaced);
    if (const int stacked = graph.countStackedFixtures(); stacked > 0)
        return abandon(RiserOutcome::stackedFixtures,
                       withArgument(moduleText(textStackedFixtures), "%d", std::to_string(stacked)));
    doc.loadSettingsAndFloors();
    if (input.settings && !input.sheet)
        *doc.settings = *input.settings;
    // A level or height that is no number would put the section nowhere.
    if (!doc.refusedValues.empty())
        return abandon(RiserOutcome::unusableValues,
                       moduleText(textUnusableValues) + "\n" + joinedNames(doc.refusedValues));
    LoopWalk walk;
    if (!graph.assemble(walk))
        return abandon(RiserOutcome::pipeLoop, moduleText(textPipeLoop));
    // Without a drawn pipe (none picked, or all on a locked layer the pick
    // leaves out) the stand marks give no stack and no fixture is connected.
    const bool anyPipe =
        std::any_of(kept.begin(), kept.end(), [](const Kept& k) { return !k.curves.empty(); });
    if (!graph.hasTree() || !anyPipe) {
        // A database without items gives no stand and no fixture, whatever was picked.
        const std::string noItems = databaseWithoutItemsText(DatabaseUser::riserSection);
        return abandon(RiserOutcome::noTree, noItems.empty() ? moduleText(textNoTree) : noItems);
    }

    // The sheet opens on its general page: floors the plan does not order,
    // typed levels against the names and stored values set aside are said
    // here too, in one warning. A run again after the sheet reads what the
    // page saved: its floors were said before the sheet.
    std::string warning = setAsideMessage(doc);
    if (!rerun)
        for (const std::string& part : {floorOrderMessage(doc), floorLevelMessage(doc)})
            if (!part.empty())
                warning += (warning.empty() ? "" : "\n\n") + part;
    if (!warning.empty())
        messageBox(warning, plat::MB_OK | plat::MB_ICONWARNING);

    if (input.sheet) {
        // The computation page shows the first network's tree.
        double sumDu = 0, maxDu = 0;
        if (!graph.networks.empty() && graph.networks.front()->tree)
            sumDu = graph.networks.front()->tree->sumDischargeUnits(maxDu);
        if (input.sheet(doc, sumDu, maxDu) != plat::IDOK)
            return abandon(RiserOutcome::sheetCancelled, "");
        // Levels typed out of the floors' order reorder them: the networks
        // and trees were built in the old order, so the run starts again
        // from the picked objects with the typed levels saved, which place
        // those floors, and the settings as the sheet left them.
        if (floorsOutOfOrder(doc)) {
            // The run again reads the floors through this batch: the typed
            // levels place them also where the file refuses the save (the
            // sheet has told the user so).
            char file[260] = {};
            dataPath(file, "\\DAT\\Drenix.DAT");
            std::optional<plat::ini::Batch> typed;
            if (*file)
                typed.emplace(file);
            doc.saveFloors();
            const PCutSettings chosen = *doc.settings;
            RiserSectionInput again = input;
            again.sheet = nullptr;
            again.settings = &chosen;
            const RiserOutcome outcome = runSection(picked, again, true);
            if (typed)
                typed->commit();
            return outcome;
        }
    } else {
        selectProductLine(doc);
    }
    doc.saveFloors();
    doc.loadProductId();
    doc.loadPipeSizes();
    placeTrees(doc, graph);
    dimensionTrees(doc, graph);
    if (double flow = 0; !checkCapacity(doc, graph, flow))
        return abandon(RiserOutcome::noPipeSize,
                       withArgument(moduleText(textNoPipeSize), "%s", formatNumber("%.3f", flow)));
    doc.loadRouteParts([&](PCutDocument& d) {
        for (const auto& n : graph.networks)
            if (n->tree)
                n->tree->collectRouteParts(d);
    });
    // A section with holes where the route lacks parts would mislead: the list, and nothing drawn.
    if (std::string missing; !doc.listMissingParts(missing))
        return abandon(RiserOutcome::missingParts, moduleText(textMissingParts) + "\n" + missing);
    if (doc.settings->rain && graph.hasConnections())
        showError(moduleText(textRainWithFixtures));
    std::vector<PCutFloor*> badFloors;
    std::vector<PCutFixture*> badFixtures;
    if (!graph.checkConnections(badFloors, badFixtures)) {
        std::vector<std::string> floors, fixtures;
        for (const PCutFloor* f : badFloors)
            floors.push_back(f->name);
        for (const PCutFixture* f : badFixtures)
            fixtures.push_back(
                f->partDef && f->partDef->propertyLines.size() > 2 ? f->partDef->propertyLines[2] : f->name);
        showError(moduleText(textNoConnectionFloors) + " " + joinedNames(floors) + " " +
                  moduleText(textNoConnectionFixtures) + " " + joinedNames(fixtures));
    }
    layoutTrees(doc, graph);
    arrangeNetworks(doc, graph);

    if (!service<export2d::slotAltEntMakeBin>() || !finish)
        return abandon(RiserOutcome::noOutput, moduleText(textDrawingFailed));
    // The plan's pipes carry their computed sizes, material and slope: they are written anew.
    std::vector<sharedResbuf> sized(kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
        if (resbuf_16* data = planPipeData(kept[i].curves, doc, graph)) {
            sized[i] = shareList(withTzbData(kept[i].entity, data));
            replaced.push_back(kept[i].entity);
        }
    // The erase comes after every prompt: a CAD closed at one saves the drawing whole.
    // With nothing to write anew nothing is handed over: the user's objects
    // stay as they are, under their handles, and only the section is written.
    const bool handing = !replaced.empty();
    if (handing && !input.handOver(replaced))
        return RiserOutcome::notHandedOver;
    taken = handing;
    if (!beginOutput())
        return abandon(RiserOutcome::noOutput, moduleText(textDrawingFailed));
    OutputTally tally;
    CountedOutput counted(tally);
    auto make = service<export2d::slotAltEntMakeBin>();
    LeftPicked left;
    if (handing)
        for (size_t i = 0; i < kept.size(); ++i)
            if (!left(kept[i].entity))
                make(sized[i] ? sized[i].get() : kept[i].entity);
    const int keptMade = tally.made;
    // Anything refused, or a section of nothing: the session is cancelled and
    // the host gives the picked objects back.
    const bool whole =
        input.draw ? input.draw(doc, graph.networks, hostApi) : drawSection(doc, graph.networks, hostApi);
    if (!whole || tally.refused > 0 || tally.made == keptMade)
        return abandon(RiserOutcome::drawingFailed, moduleText(textDrawingFailed));
    // A section the host could not write is not drawn: the picked objects are
    // asked back, and the message names the file rather than a drawing it did not check.
    if (finishOutput() < 0) {
        if (!taken)
            return abandon(RiserOutcome::drawingFailed, moduleText(textNotWritten));
        abandon(RiserOutcome::drawingFailed, {});
        tellOutputUnwritten(back);
        return RiserOutcome::drawingFailed;
    }
    return RiserOutcome::drawn;
}

} // namespace

} // namespace drenix
