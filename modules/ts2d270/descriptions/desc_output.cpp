/*
 * Builds entity lists and passes them to the host through services that are looked up for each
 * operation. A session opens its exchange with the first list or block, remembers the entity lists
 * it sent, and commit closes the exchange and decides whether they arrived. The add functions take
 * ownership of the lists given to them, and the make functions return lists meant for them. Marker
 * blocks go through the same session, between beginBlock and endBlock.
 */
#include "modules/ts2d270/descriptions/desc_output.h"

#include "Library16/entities/ent2d.h"
#include "common/resbuf.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/msgbox/msgbox.h"

#include <cstring>

namespace ts2d270 {

namespace {

constexpr int textPartUnchecked = 138; // names DXFIN.DXF

// An empty layer keeps the one reset() leaves in the builder.
entBuilder2D builderFor(const EntityStyle& s) {
    entBuilder2D b;
    b.reset();
    if (!s.layer.empty())
        b.layer = s.layer;
    b.linetype = s.linetype;
    b.colour = s.colour;
    return b;
}

// What the marker blocks are built with: the insert's colour shows through.
entBuilder2D markerBuilder() {
    entBuilder2D b;
    b.reset();
    b.colour = 0;
    return b;
}

// A filled arrowhead with its tip at the block's origin, 2.5 long and 1 wide. The three sides run
// end to end, so that they close the outline.
resbuf_16* markerSolid() {
    GcGeVoidPointerArray pieces;
    const GcGePoint2d a(0, 0), b(2.5, 0.5), c(2.5, -0.5);
    pieces.append(new GcGeLineSeg2d(a, b));
    pieces.append(new GcGeLineSeg2d(b, c));
    pieces.append(new GcGeLineSeg2d(c, a));
    GcGeCompositeCurve2d outline(pieces);
    return markerBuilder().solid(outline, GcGeMatrix2d());
}

// A closed polyline of two half circles with a constant width: a filled dot of diameter 1.
resbuf_16* markerDot() {
    // A bulge of 1 makes each segment a half circle. The vertices are 0.5 apart, so the centre
    // line has radius 0.25, and the width of 0.5 reaches from the middle out to radius 0.5.
    entBuilder2D b = markerBuilder();
    resbuf_16* head = b.header("LWPOLYLINE");
    double v1[3] = {-0.25, 0, 0}, v2[3] = {0.25, 0, 0}, normal[3] = {0, 0, 1};
    resbuf_16* rest = buildList(100, "AcDbPolyline", 90, 2, 70, 1, 43, 0.5, 38, 0.0, 39, 0.0, 10, v1, 42, 1.0,
                                10, v2, 42, 1.0, 210, normal, LIST_END);
    if (!head || !rest) {
        freeResbufList(head);
        freeResbufList(rest);
        return nullptr;
    }
    *listTail(&head) = rest;
    return head;
}

} // namespace

// Can be called before every operation, since the header is sent only once per exchange. It
// refuses when the description has ended or the host offers no header service, and callers then
// send nothing.
bool OutputSession::open() {
    if (open_)
        return true;
    if (Description::ended())
        return false;
    auto header = service<export2d::slotDxfHeaderBin>();
    if (!header)
        return false;
    header();
    open_ = true;
    return true;
}

// The list is released whether or not it was sent, so the caller must not use it afterwards. What
// was sent is noted in made_, which commit needs for checking and for sending again.
void OutputSession::add(resbuf_16* list) {
    if (!list)
        return;
    auto make = service<export2d::slotAltEntMakeBin>();
    if (make && open()) {
        made_.add(list);
        make(list);
    }
    freeResbufList(list);
}

// The block service takes 0 to begin, 1 to add a piece and 2 to end. Setting blocks_ stops commit
// from sending again, because the pieces of a block are not kept in made_.
int OutputSession::beginBlock(const char* name) {
    auto block = service<export2d::slotAltBlkMakeBin>();
    if (!block || !open())
        return -1;
    blocks_ = true;
    // The companion's exchange takes the base point as three reals: the origin.
    return block(0, name, 0, 0.0, 0.0, 0.0);
}

// Releases the list on every path, like add. The result is -1 when nothing could be sent.
int OutputSession::addToBlock(resbuf_16* list) {
    auto block = service<export2d::slotAltBlkMakeBin>();
    int r = block && open() && list ? block(1, list) : -1;
    freeResbufList(list);
    return r;
}

int OutputSession::endBlock() {
    auto block = service<export2d::slotAltBlkMakeBin>();
    if (!block || !open())
        return -1;
    char name[260] = {};
    return block(2, name);
}

// Whether the exchange just finished (`eof`'s result given) reached the
// drawing: where the host cannot see it (`look`), the drawing is searched
// for what was added since `before` counted it; nothing when that could not
// be seen.
std::optional<bool> OutputSession::insertSeen(int eofResult, bool look,
                                              const std::optional<std::vector<int>>& before) {
    // A negative result is a refusal by itself, and the drawing is not searched.
    if (eofResult < 0)
        return false;
    return look ? insertTook(made_.lists(), before) : std::optional(true);
}

// Ends the exchange and returns false only when the entities are known to be missing. `taken` has
// three states: arrived, missing, or not known. Not known returns true after a warning. With no
// open exchange there is nothing to do, so a second call is harmless.
bool OutputSession::commit() {
    if (!open_)
        return true;
    open_ = false;
    auto eof = service<export2d::slotDxfEofBin>();
    if (!eof)
        return true;
    const bool look = !made_.empty() && !hostSeesInserts();
    std::optional<std::vector<int>> before;
    // Has to be counted before eof, because the search afterwards looks for what was added since.
    if (look)
        before = countInDrawing(made_.lists());
    std::optional<bool> taken = insertSeen(eof(1), look, before);
    auto make = service<export2d::slotAltEntMakeBin>();
    // Sent again only where it was seen missing: unseen, it could stand twice.
    if (taken == false && resendRefused_ && !blocks_ && !made_.empty() && make && open()) {
        // open() has sent a new header and set the flag again. This exchange is ended right here
        // by the second eof, so the flag is cleared at once.
        open_ = false;
        for (resbuf_16* list : made_.lists())
            make(list);
        taken = insertSeen(eof(1), look, before);
    }
    // An empty optional also differs from false, so the texts are noted when the outcome is
    // unknown as well as when they arrived.
    if (taken != false)
        for (const resbuf_16* list : made_.lists())
            if (const resbuf_16* type = findGroup(list, 0);
                type && type->value.text && std::strcmp(type->value.text, "TEXT") == 0) {
                const resbuf_16* text = findGroup(list, 1);
                drawnTexts_.emplace_back(text && text->value.text ? text->value.text : "");
            }
    made_.clear();
    if (taken == false) {
        messageBox(notWrittenText(), plat::MB_OK | plat::MB_ICONERROR);
        ++refused_;
        return false;
    }
    if (!taken) {
        // Taken at the CAD's word, and the user hears so.
        std::string text = moduleText(textPartUnchecked);
        if (const std::size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, "DXFIN.DXF");
        messageBox(text, plat::MB_OK | plat::MB_ICONWARNING);
    }
    return true;
}

resbuf_16* makeLine(const EntityStyle& s, const GcGePoint2d& a, const GcGePoint2d& b) {
    return builderFor(s).line(GcGeLineSeg2d(a, b), GcGeMatrix2d(), nullptr);
}

resbuf_16* makeCircle(const EntityStyle& s, const GcGePoint2d& centre, double radius) {
    return builderFor(s).arc(GcGeCircArc2d(centre, radius), GcGeMatrix2d(), nullptr);
}

resbuf_16* makeText(const EntityStyle& s, const TextSpec& t) {
    ltText2D text;
    text.builder() = builderFor(s);
    text.insertion = t.insertion;
    text.alignment = t.alignment;
    text.text = t.text;
    text.style = t.style;
    text.height = t.height;
    text.rotation = t.rotation;
    text.widthFactor = t.widthFactor;
    text.hJust = t.hJust;
    text.vJust = t.vJust;
    // The wrapper owns the list it builds: the session gets a copy.
    return copyResbufList(text.getList(2));
}

// Marks outside 2 to 6 have no block of their own and give null, which DefineMarkerBlock turns
// into -1.
const char* markerBlockName(int mark) {
    switch (mark) {
    case 2:
        return "TS2D_270_CCL";
    case 3:
        return "TS2D_270_CCS2";
    case 4:
        return "TS2D_270_CCS1";
    case 5:
        return "TS2D_270_CCK";
    case 6:
        return "TS2D_270_CCB";
    default:
        return nullptr;
    }
}

int DefineMarkerBlock(OutputSession& session, int mark) {
    const char* name = markerBlockName(mark);
    if (!name)
        return -1;
    int r = session.beginBlock(name);
    // If the block could not be begun, no piece is added and endBlock is not called; the caller
    // gets the code as it came.
    if (r != resultOk)
        return r;
    const GcGeMatrix2d identity;
    // One builder serves the plain strokes and the circle. Every mark touches or surrounds the
    // origin: a slanted stroke for 2, a filled arrowhead for 3, an open one of two strokes for 4,
    // a circle of radius 0.5 for 5 and a filled dot for 6.
    entBuilder2D b = markerBuilder();
    switch (mark) {
    case 2:
        session.addToBlock(b.line(GcGeLineSeg2d({0, 0}, {2.5, -2.5}), identity, nullptr));
        break;
    case 3:
        session.addToBlock(markerSolid());
        break;
    case 4:
        session.addToBlock(b.line(GcGeLineSeg2d({0, 0}, {2.5, -0.5}), identity, nullptr));
        session.addToBlock(b.line(GcGeLineSeg2d({0, 0}, {2.5, 0.5}), identity, nullptr));
        break;
    case 5:
        session.addToBlock(b.arc(GcGeCircArc2d({0, 0}, 0.5), identity, nullptr));
        break;
    case 6:
        session.addToBlock(markerDot());
        break;
    default:
        break;
    }
    return session.endBlock();
}

} // namespace ts2d270
