#include "modules/drenix/section/riser_command.h"

#include "modules/drenix/riser/tzb_element.h"
#include "modules/drenix/section/pcut_document.h"
#include "modules/drenix/section/pipe_graph.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "platform/msgbox/msgbox.h"

#include <memory>
#include <vector>

namespace drenix {

namespace {

constexpr int textSelectPrompt = 100;
constexpr int textPipeLoop = 155;
constexpr int standMarkMask = 197;
constexpr int fixtureMask = 129;

const char* attributeValue(TzbElement& e, const char* tag) {
    TzbAttribute* a = e.findAttribute(tag);
    return a && a->value ? a->value->c_str() : nullptr;
}

// The stand mark or fixture an element stands for in the document.
void takeElement(PCutDocument& doc, TzbElement& e, bool standMark) {
    if (standMark) {
        auto mark = std::make_unique<PCutStandMark>();
        mark->position = e.insertionPoint();
        mark->kind = doc.standMarkKind(e.parameterValue(doc.nameIndex));
        mark->setName(attributeValue(e, "OZ"));
        mark->setFloorName(attributeValue(e, "PD"));
        mark->standPartType = doc.standPartType(attributeValue(e, "ZZ"));
        mark->setSecondText(attributeValue(e, "OT"));
        mark->cleaningPiece = doc.isCleaningYes(attributeValue(e, "CK")) ? 1 : 0;
        mark->cleaningHeight = doc.cleaningHeightFromText(attributeValue(e, "VN"));
        doc.elements.push_back(std::move(mark));
        return;
    }
    auto fixture = std::make_unique<PCutFixture>();
    fixture->position = e.insertionPoint();
    fixture->setFloorName(attributeValue(e, "PD"));
    fixture->setName(e.id());
    fixture->doFlag = doc.isOutletYes(attributeValue(e, "DO")) ? 1 : 0;
    if (const char* du = attributeValue(e, "DU"); hasText(du))
        fixture->dischargeUnits = atofLocale(du);
    fixture->setSecondText(attributeValue(e, "DM"));
    fixture->parameters = e.parameters;
    fixture->attributes = e.attributes;
    if (const char* level = attributeValue(e, "P"); hasText(level))
        fixture->setLevel(doc.levelFromText(level));
    doc.elements.push_back(std::move(fixture));
}

struct CurrentDocument {
    explicit CurrentDocument(PCutDocument* doc) { currentDocument = doc; }
    ~CurrentDocument() { currentDocument = nullptr; }
};

} // namespace

int runRiserSection() {
    PCutDocument doc;
    CurrentDocument current(&doc);
    if (auto database = service<export2d::slotGetDatabase>())
        doc.database = database('Z');
    doc.initFromHost();
    PipeGraph graph(doc);
    const std::string prompt = moduleText(textSelectPrompt);
    if (selectWithPrompt(prompt.c_str(), 2, 0, nullptr) != resultOk)
        return 0;
    if (selectWithPrompt(prompt.c_str(), 0, 4, nullptr) != resultOk)
        return 0;
    auto next = service<export2d::slotAltEntNext>();
    auto make = service<export2d::slotAltEntMakeBin>();
    auto finish = service<export2d::slotDxfEofBin>();
    if (!next || !make || !finish || !beginOutput()) {
        // The picked objects come back as they were.
        if (finish)
            finish(-1);
        return -2;
    }
    // Every picked object is made again: elements regenerated from the
    // catalogue with their data, anything else as it was picked.
    for (const resbuf_16* entity = next(1); entity; entity = next(0)) {
        const bool standMark = isTzbElement(entity, 'Z', standMarkMask, true);
        const bool fixture = !standMark && isTzbElement(entity, 'Z', fixtureMask, true);
        TzbElement element;
        if ((standMark || fixture) && element.readFromInsert(entity, hostApi) == elementOk) {
            takeElement(doc, element, standMark);
            if (element.regenerate(hostApi, nullptr) == elementOk &&
                element.writeInsert(hostApi) == elementOk)
                continue;
        }
        if (!standMark && !fixture)
            graph.addDrawnPipe(entity);
        make(entity);
    }
    doc.loadSettingsAndFloors();
    LoopWalk walk;
    if (!graph.assemble(walk)) {
        // Nothing is drawn: the picked objects come back as they were.
        messageBox(moduleText(textPipeLoop), plat::MB_OK | plat::MB_ICONERROR);
        finish(-1);
        return -2;
    }
    finish(1);
    return 0;
}

} // namespace drenix
