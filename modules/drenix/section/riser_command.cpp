/*
 * Runs the riser-section command from the database check to the drawn section, and measures a roof
 * area from picked corners. The selection is loaded first, then the base point is asked for, and
 * the picked entities are copied and passed to drawRiserSection. That call also receives two
 * callbacks, one that shows the sheet and one that erases the replaced objects, so the pipeline
 * decides when each runs.
 */
#include "modules/drenix/section/riser_command.h"

#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/riser/pcut_settings.h"
#include "modules/drenix/section/riser_pipeline.h"
#include "modules/drenix/shared/database_failure.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/shared/tzb_element.h"
#include "modules/drenix/sheet/pcut_sheet.h"
#include "platform/msgbox/msgbox.h"

#include <vector>

namespace drenix {

namespace {

constexpr int textSelectPrompt = 100;
constexpr int textBasePointPrompt = 104;
constexpr int textRainAreaPrompt = 119;
constexpr int resultEnter = 5000;

} // namespace

bool pickRainArea(double& squareMetres) {
    auto getPoint = service<export2d::slotGetPoint>();
    if (!getPoint)
        return false;
    const std::string prompt = moduleText(textRainAreaPrompt);
    double p[3] = {};
    if (getPoint(nullptr, prompt.c_str(), p) != resultOk)
        return false;
    GcGePoint2dArray points;
    points.append(GcGePoint2d(p[0], p[1]));
    for (;;) {
        double q[3] = {};
        // The previous corner is passed as the reference point, so p has to move on after each
        // accepted pick.
        const int result = getPoint(p, prompt.c_str(), q);
        if (result == resultOk) {
            points.append(GcGePoint2d(q[0], q[1]));
            std::copy(q, q + 3, p);
            continue;
        }
        if (result != resultEnter || points.length() <= 2)
            return false;
        // The area comes out in square drawing units, so it is divided by the units per metre
        // squared: with 1000, a 6000 by 4000 rectangle gives 24000000 / 1000000 = 24. A zero
        // setting skips the division.
        double area = polygonArea(points);
        if (cachedDrawingUnits != 0)
            area /= static_cast<double>(cachedDrawingUnits) * cachedDrawingUnits;
        squareMetres = area;
        return true;
    }
}

int runRiserSection() {
    // A database the section cannot use is named before anything is picked.
    std::string failure;
    // An empty failure text ends the command without a message.
    if (!commandDatabase(DatabaseUser::riserSection, failure)) {
        if (!failure.empty())
            messageBox(failure, plat::MB_OK | plat::MB_ICONERROR);
        return 0;
    }
    auto window = service<export2d::slotGetAcadWindow>();
    if (!window || !window())
        return 0;
    const std::string selectPrompt = moduleText(textSelectPrompt);
    // The picked objects stay in the drawing through every prompt: a CAD that
    // closes at one saves the drawing as it is. They leave it right before the output.
    if (!loadSelection(selectPrompt.c_str()))
        return 0;
    auto getPoint = service<export2d::slotGetPoint>();
    const std::string pointPrompt = moduleText(textBasePointPrompt);
    double point[3] = {};
    if (!getPoint || getPoint(nullptr, pointPrompt.c_str(), point) != resultOk)
        return -2;
    if (auto toWorld = service<export2d::slotUcsToWcs>())
        toWorld(point, 0);

    // Copies: the host's lists do not outlive the next read.
    std::vector<sharedResbuf> copies;
    // The argument 1 starts the walk at the first entity and 0 steps on until null.
    if (auto next = service<export2d::slotAltEntNext>())
        for (const resbuf_16* entity = next(1); entity; entity = next(0))
            copies.push_back(shareCopy(entity));
    // These pointers borrow from copies, which must stay alive and unchanged until
    // drawRiserSection returns.
    std::vector<const resbuf_16*> picked;
    for (const sharedResbuf& c : copies)
        picked.push_back(c.get());

    RiserSectionInput input;
    input.basePoint = GcGePoint2d(point[0], point[1]);
    input.sheet = [](PCutDocument& doc, double sumDu, double maxDu) {
        return runRiserSheet(doc, nullptr, pickRainArea, sumDu, maxDu);
    };
    // The prompt is captured by reference, so this callback must not be called after the function
    // returns.
    input.handOver = [&selectPrompt](const std::vector<const resbuf_16*>& replaced) {
        return eraseSelection(selectPrompt.c_str(), replaced);
    };
    return drawRiserSection(picked, input) == RiserOutcome::drawn ? 0 : -2;
}

} // namespace drenix
