#include "modules/zovov/bubbles/bubble_command.h"

#include "common/module_export.h"
#include "common/resbuf.h"
#include "modules/zovov/bubbles/bubble_dlg.h"
#include "modules/zovov/bubbles/bubble_entities.h"
#include "modules/zovov/shared/arrowheads.h"
#include "modules/zovov/shared/zovov_app.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zovov {

namespace {

void copyPoint(double to[3], const resbuf_16* node) {
    for (int i = 0; i < 3; ++i)
        to[i] = node->value.point[i];
}

void copyPoint(double to[3], const double from[3]) {
    for (int i = 0; i < 3; ++i)
        to[i] = from[i];
}

// The type text of a list from its group 0 node, or null.
const char* typeText(const resbuf_16* list) {
    return list && list->code == 0 ? list->value.text : nullptr;
}

bool isType(const resbuf_16* list, const char* type) {
    const char* t = typeText(list);
    return t && std::strcmp(t, type) == 0;
}

// The bubble and both its numbers stand at `at` until the dialog places them.
void placeAt(BubbleData& bubble, const double at[3]) {
    copyPoint(bubble.centre, at);
    copyPoint(bubble.number1, at);
    copyPoint(bubble.number2, at);
}

// Group 5: the handle and the association id. A handle too long for its
// field is no handle of a drawing: the pick is refused.
bool readHandle(BubbleData& bubble, const resbuf_16* node) {
    const char* handle = node->value.text ? node->value.text : "";
    if (std::strlen(handle) >= sizeof bubble.handle)
        return false;
    std::strcpy(bubble.handle, handle);
    BubbleAssociationId(bubble.handle, bubble.associationId);
    return true;
}

// What the bubble does not replace of the objects the host handed over
// goes back to the output as the host listed them. The companion holds a
// pick its host took in the drawing for that output, which keeps them as
// they are; a CAD-resident host keeps its own pick.
void giveBackAllBut(const std::vector<const resbuf_16*>& picked, int consumed) {
    if (!theApp().companionMode)
        return;
    auto make = host.alt_entmake_bin;
    bool refused = false;
    for (int i = 0; i < static_cast<int>(picked.size()); ++i)
        if (i != consumed)
            refused = refused || !make || make(picked[size_t(i)]) != resultOk;
    if (refused)
        ShowModuleBox(0, ZovovText(textNotWritten), HostAppTitle() ? HostAppTitle() : "",
                      plat::MB_OK | plat::MB_ICONERROR);
}

} // namespace

int ReadPickedPoint(BubbleData& bubble, const resbuf_16* list) {
    if (!isType(list, "POINT"))
        return 0;
    for (const resbuf_16* n = list; n; n = n->next) {
        if (n->code == 5 && !readHandle(bubble, n))
            return 0;
        if (n->code == 10)
            placeAt(bubble, n->value.point);
    }
    return 1;
}

int ReadPickedLine(BubbleData& bubble, const resbuf_16* list) {
    if (!isType(list, "LINE"))
        return 0;
    for (const resbuf_16* n = list; n; n = n->next) {
        if (n->code == 5 && !readHandle(bubble, n))
            return 0;
        if (n->code == 10)
            copyPoint(bubble.leaderStart, n);
        if (n->code == 11) {
            // The centre holds the end until the dialog places the bubble.
            copyPoint(bubble.leaderEnd, n);
            placeAt(bubble, n->value.point);
        }
    }
    return 1;
}

int ReadFirstLine(BubbleData& bubble, const resbuf_16* list) {
    if (!isType(list, "LINE"))
        return 0;
    for (const resbuf_16* n = list; n; n = n->next) {
        if (n->code == 5 && !readHandle(bubble, n))
            return 0;
        if (n->code == 11)
            copyPoint(bubble.firstLineEnd, n);
    }
    return 1;
}

int ReadSecondLine(BubbleData& bubble, const resbuf_16* list) {
    if (!isType(list, "LINE"))
        return 0;
    for (const resbuf_16* n = list; n; n = n->next) {
        if (n->code == 10)
            copyPoint(bubble.secondStart, n);
        if (n->code == 11)
            copyPoint(bubble.secondEnd, n);
    }
    double foot[3] = {};
    if (FootOfPerpendicular(bubble.firstLineEnd, bubble.secondStart, bubble.secondEnd, foot) != 0)
        return 0;
    foot[2] = 0;
    placeAt(bubble, foot);
    return 1;
}

int RunBubbleCommand(std::uint64_t parent, int units, double scale, int colour, const char* layer,
                     const char* dimStyle, unsigned type) {
    CZovovApp& app = theApp();
    // The host bound first; the module's state stays current for the dialog.
    if (!app.InitModule())
        return 0;
    AFX_MANAGE_STATE(&app.moduleState);
    ForgetMadeArrowBlocks();
    bubbleInsertColour = colour;
    if (type < 1 || type > 6)
        return 1;

    plat::CWnd* owner = plat::CWnd::FromHandle(parent);
    const bool leader = type == 3 || type == 4;
    std::unique_ptr<CBubbleDialogBase> dialog;
    if (leader)
        dialog = std::make_unique<CBublina>(owner);
    else
        dialog = std::make_unique<CBublina1>(owner);
    BubbleData& bubble = dialog->bubble;
    bubble.type = static_cast<int>(type);
    bubble.units = units;
    bubble.scale = scale;
    bubble.callerColour = colour;
    if (layer && !CopyBounded(bubble.textLayer, sizeof bubble.textLayer, layer))
        ReportCut(sizeof bubble.textLayer - 1);

    // The picked objects: the list's first node names the entity, the
    // second is its group 0. The bubble replaces one of them: a leader
    // bubble the last LINE, a cut bubble the second line it cuts open.
    std::vector<const resbuf_16*> picked;
    int consumed = -1;
    bool pointRead = false;
    bool refused = false;
    for (resbuf_16* object = host.alt_entnext(1); object; object = host.alt_entnext(0)) {
        const int index = static_cast<int>(picked.size());
        picked.push_back(object);
        if (refused || (type >= 5 && index > 1))
            continue;
        const resbuf_16* list = object->next;
        const char* text = typeText(list);
        int read = 1;
        if (type <= 2) {
            if (text && std::strcmp(text, "POINT") == 0)
                pointRead = (read = ReadPickedPoint(bubble, list)) != 0;
        } else if (type <= 4) {
            if (text && std::strcmp(text, "LINE") == 0 && (read = ReadPickedLine(bubble, list)) != 0)
                consumed = index;
        } else if (index == 0) {
            read = ReadFirstLine(bubble, list);
        } else if ((read = ReadSecondLine(bubble, list)) != 0) {
            consumed = index;
        }
        refused = !read;
    }
    // A pick without what the type stands on would put the bubble at the
    // origin, labelling nothing: refused as a wrong pick is.
    if (type <= 2 ? !pointRead : consumed < 0)
        refused = true;
    if (refused) {
        char message[50];
        CopyBounded(message, sizeof message, ZovovText(13));
        host.err_message(message);
        return 0;
    }

    if (dialog->DoModal() != plat::IDOK)
        return 0;
    const bool drawn = WriteBubble(parent, bubble, dimStyle) != 0;
    giveBackAllBut(picked, drawn ? consumed : -1);
    return drawn ? 1 : 0;
}

} // namespace zovov
