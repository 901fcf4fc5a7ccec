// Entity conversion for the exchanges, in this order:
//   the record builder and type tests;
//   the text exchange's old-format records: light-weight polylines and
//     ellipses as polylines, hatches as solids, resbufToDxfText;
//   the binary exchange's every type: line weights, the polyline assembled
//     from its vertices, the subclass markers each type needs, resbufToDxfBin.

#include "dxf/exchange_convert.h"

#include "dxf/cad_services.h"
#include "dxf/input_db.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Two exchanges turn the drawing's group lists into records that a RecordBuilder chains node by
// node, on the heap or in a section's storage. The text exchange is stateless: resbufToDxfText
// redraws three types as simpler entities, rejects three more and copies the rest with some groups
// filtered out. The binary exchange keeps state between calls: a plain POLYLINE is held in
// pendingPolyline, its VERTEX records are added to it, and the next other record writes it out as
// one LWPOLYLINE. Whoever feeds resbufToDxfBin therefore has to finish with flushPendingPolyline
// or discardPendingPolyline. Other binary records pass withEveryMarker first and convertRecord
// second.
constexpr double pi = 3.14159265358979323846;
constexpr int arcPoints = 32;
constexpr double ellipseStep = pi / 20; // 9 degrees a segment

// Builds records node by node in a section's storage (heap when null).
struct RecordBuilder {
    sectionDxf* section = nullptr;
    resbufArray* out = nullptr;
    // Address of the next pointer to fill. It is null before the first begin, and again when begin
    // could not make its node.
    resbuf_16** tail = nullptr;

    resbuf_16* node(int code) { return section ? section->newNode(code) : ::newNode(code, nullptr); }
    // Nodes go behind the record opened last, so begin has to come before the first add call.
    void link(resbuf_16* n) {
        if (n && tail) {
            *tail = n;
            tail = &n->next;
        }
    }
    // Only the group 0 node is pushed to out; the rest of the record hangs from its next chain. A
    // second begin therefore starts a new entry in out, not a longer list.
    void begin(const char* type) {
        resbuf_16* n = text(0, type);
        if (n)
            out->push(n);
        tail = n ? &n->next : nullptr;
    }
    // Makes the node without linking it, because begin needs it as a head and addText as a
    // follower. The string is duplicated in the same storage as the node, so the caller may free
    // its own at once.
    resbuf_16* text(int code, const char* value) {
        resbuf_16* n = node(code);
        if (n)
            n->value.text = section ? section->dupText(value ? value : "") : dupText(value);
        return n;
    }
    void addText(int code, const char* value) { link(text(code, value)); }
    // The group code decides which member of the value is read later, so a 64-bit group has to be
    // filled through i64.
    void addInt(int code, int value) {
        if (resbuf_16* n = node(code)) {
            if (dxfGroupKind(code) == kindInt64)
                n->value.i64 = value;
            else
                n->value.i32 = value;
            link(n);
        }
    }
    void addReal(int code, double value) {
        if (resbuf_16* n = node(code)) {
            n->value.real = value;
            link(n);
        }
    }
    void addPoint(int code, double x, double y, double z) {
        if (resbuf_16* n = node(code)) {
            n->value.point[0] = x;
            n->value.point[1] = y;
            n->value.point[2] = z;
            link(n);
        }
    }
    // A copy of one node, value and all.
    resbuf_16* copy(const resbuf_16* n) {
        // The list copiers follow next, so a stack copy with next cut off limits them to this one
        // node.
        resbuf_16 one = *n;
        one.next = nullptr;
        return section ? section->copyList(&one) : copyResbufList(&one);
    }
    void addCopy(const resbuf_16* n) { link(copy(n)); }
};

// Skips whatever precedes the first group 0, so the callers can rely on starting at a record's
// type.
const resbuf_16* firstType(const resbuf_16* list) {
    for (; list; list = list->next)
        if (list->code == 0)
            return list;
    return nullptr;
}

// Ignores case, and is false for a null node or a null text, so callers need no check of their
// own.
bool isType(const resbuf_16* g0, const char* type) {
    return g0 && g0->value.text && equalsNoCase(g0->value.text, type);
}

// Case matters here, unlike in isType. The polyline sequence in resbufToDxfBin is recognised this
// way.
bool isExactly(const resbuf_16* g0, const char* type) {
    return g0 && g0->value.text && std::strcmp(g0->value.text, type) == 0;
}

// ---------------------------------------------------------------- text exchange

struct PolyProps {
    // The defaults stand for groups the source record leaves out, so the head can be written
    // without asking which were present.
    std::string layer = "0";
    std::string linetype = "BYLAYER";
    int colour = 256; // a missing colour stays BYLAYER
};

// Repeated on the POLYLINE, on each VERTEX and on the SEQEND, so that all parts of one polyline
// share layer, linetype and colour.
void polyHead(RecordBuilder& b, const PolyProps& p) {
    b.addText(8, p.layer.c_str());
    b.addText(6, p.linetype.c_str());
    b.addInt(62, p.colour);
}

} // namespace

// Works in two passes: the first gathers the header up to the first group 10, the second writes a
// VERTEX for each group 10. The list has to start at its group 0, which is skipped unread.
int lwpolylineToPolyline(const resbuf_16* list, resbufArray& out) {
    PolyProps p;
    int flags = 0;
    // A constant width of -1 means that no group 43 was seen, so a given width of 0 still
    // overrides groups 40 and 41.
    double elevation = 0, thickness = 0, startWidth = 0, endWidth = 0, constWidth = -1;
    const double* extrusion = nullptr;
    const resbuf_16* firstVertex = nullptr;
    for (const resbuf_16* n = list->next; n; n = n->next) {
        if (n->code == 10) {
            firstVertex = firstVertex ? firstVertex : n;
            continue;
        }
        // Tested before the vertex check below, because the extrusion is accepted behind the
        // vertices as well as in front of them.
        if (n->code == 210)
            extrusion = n->value.point;
        // From the first vertex on, groups 40 and 41 are widths of single vertices. Reading them
        // here would overwrite the header's defaults.
        if (firstVertex)
            continue;
        switch (n->code) {
        case 8:
            p.layer = n->value.text ? n->value.text : "0";
            break;
        case 6:
            p.linetype = n->value.text ? n->value.text : "BYLAYER";
            break;
        case 62:
            p.colour = n->value.i32;
            break;
        case 70:
            flags = n->value.i32;
            break;
        case 38:
            elevation = n->value.real;
            break;
        case 39:
            thickness = n->value.real;
            break;
        case 40:
            startWidth = n->value.real;
            break;
        case 41:
            endWidth = n->value.real;
            break;
        case 43:
            constWidth = n->value.real;
            break;
        default:
            break;
        }
    }
    // The constant width is the polyline's default start and end width.
    if (constWidth >= 0)
        startWidth = endWidth = constWidth;
    RecordBuilder b{nullptr, &out};
    b.begin("POLYLINE");
    polyHead(b, p);
    b.addInt(66, 1);
    b.addPoint(10, 0, 0, elevation);
    b.addReal(39, thickness);
    b.addInt(70, flags);
    b.addReal(40, startWidth);
    b.addReal(41, endWidth);
    if (extrusion)
        b.addPoint(210, extrusion[0], extrusion[1], extrusion[2]);
    // The groups 40, 41 and 42 behind a point land on the VERTEX just begun, since the builder's
    // tail still stands in that record. A vertex without them gets none and falls back on the
    // header's widths.
    for (const resbuf_16* n = firstVertex; n; n = n->next) {
        if (n->code == 10) {
            b.begin("VERTEX");
            polyHead(b, p);
            b.addPoint(10, n->value.point[0], n->value.point[1], elevation);
        } else if (n->code == 40 || n->code == 41 || n->code == 42) {
            b.addReal(n->code, n->value.real);
        }
    }
    b.begin("SEQEND");
    polyHead(b, p);
    return resultOk;
}

// Samples the ellipse at equal steps of its parameter and writes the points as straight polyline
// segments. Without groups 41 and 42 the parameters run from 0 to 2 pi, a full ellipse.
int ellipseToPolyline(const resbuf_16* list, resbufArray& out) {
    PolyProps p;
    double centre[3] = {0, 0, 0}, axis[3] = {1, 0, 0};
    double ratio = 1, start = 0, end = 2 * pi;
    for (const resbuf_16* n = list->next; n; n = n->next) {
        switch (n->code) {
        case 8:
            p.layer = n->value.text ? n->value.text : "0";
            break;
        case 6:
            p.linetype = n->value.text ? n->value.text : "BYLAYER";
            break;
        case 62:
            p.colour = n->value.i32;
            break;
        case 10:
            std::memcpy(centre, n->value.point, sizeof centre);
            break;
        case 11:
            std::memcpy(axis, n->value.point, sizeof axis);
            break;
        case 40:
            ratio = n->value.real;
            break;
        case 41:
            start = n->value.real;
            break;
        case 42:
            end = n->value.real;
            break;
        default:
            break;
        }
    }
    // A z that is NaN counts as 0. Otherwise it would spread through hypot into the axis length,
    // and from there into every vertex.
    for (double* v : {centre, axis})
        if (std::isnan(v[2]))
            v[2] = 0;
    // An arc through parameter 0 (end before start) wraps once around.
    double span = end - start;
    if (span < 0)
        span += 2 * pi;
    // At least one segment, also for a span shorter than one step.
    int count = static_cast<int>(span / ellipseStep);
    if (count < 1)
        count = 1;
    // The span is divided evenly so that the last vertex falls on the end parameter. A span of 1
    // radian holds 6.37 steps, is cut to 6 segments, and each then covers 0.167 radians, slightly
    // more than ellipseStep.
    double step = span / count;
    // Points are computed with the long axis along x, then turned by the axis angle and moved to
    // the centre. With axis (0, 2) and ratio 0.5, parameter 0 gives (2, 0), which the quarter turn
    // brings to (0, 2).
    double a = std::hypot(axis[0], axis[1], axis[2]);
    double b2 = a * ratio;
    double rotation = std::atan2(axis[1], axis[0]);
    double c = std::cos(rotation), s = std::sin(rotation);
    RecordBuilder b{nullptr, &out};
    b.begin("POLYLINE");
    polyHead(b, p);
    b.addInt(66, 1);
    // Every POLYLINE carries its elevation point; a transformation needs it.
    b.addPoint(10, 0, 0, centre[2]);
    b.addReal(39, 0.0);
    b.addInt(70, 0);
    // The bound is inclusive: count segments need count + 1 vertices. A full ellipse thus repeats
    // its first point at the end, which closes it although group 70 is 0.
    for (int i = 0; i <= count; ++i) {
        double t = start + i * step;
        double x = a * std::cos(t), y = b2 * std::sin(t);
        b.begin("VERTEX");
        polyHead(b, p);
        b.addPoint(10, centre[0] + x * c - y * s, centre[1] + x * s + y * c, centre[2]);
    }
    b.begin("SEQEND");
    polyHead(b, p);
    return resultOk;
}

namespace {

// A hatch path's outline: x, y pairs.
using HatchLoop = std::vector<double>;

void addLoopPoint(HatchLoop& loop, double x, double y) {
    loop.push_back(x);
    loop.push_back(y);
}

void addArcPoints(HatchLoop& contour, double cx, double cy, double radius, double from, double sweep,
                  bool skipFirst) {
    // Gives 33 points for an arc, or 32 when the first is already in the contour as the end of the
    // arc before. A negative sweep runs clockwise.
    for (int i = skipFirst ? 1 : 0; i <= arcPoints; ++i) {
        double t = from + sweep * i / arcPoints;
        addLoopPoint(contour, cx + radius * std::cos(t), cy + radius * std::sin(t));
    }
}

// The points of a bulged segment from p to q (both ends included).
void addBulge(HatchLoop& contour, const double* p, const double* q, double bulge, bool skipFirst) {
    double dx = q[0] - p[0], dy = q[1] - p[1];
    double chord = std::hypot(dx, dy);
    // Without a chord there is no arc to draw: the radius would be 0 and the same point would be
    // added over and over. One point is enough, and none if the arc before already ended here.
    if (chord == 0) {
        if (!skipFirst)
            addLoopPoint(contour, p[0], p[1]);
        return;
    }
    // The centre lies on the chord's left normal for a counter-clockwise (positive) bulge.
    double k = (1 - bulge * bulge) / (4 * bulge);
    double cx = (p[0] + q[0]) / 2 - dy * k, cy = (p[1] + q[1]) / 2 + dx * k;
    double radius = std::hypot(p[0] - cx, p[1] - cy);
    double from = std::atan2(p[1] - cy, p[0] - cx);
    addArcPoints(contour, cx, cy, radius, from, 4 * std::atan(bulge), skipFirst);
}

// Returns the node itself when it already has the code, and null at the list's end, so each caller
// has to test the result.
const resbuf_16* skipTo(const resbuf_16* n, int code) {
    while (n && n->code != code)
        n = n->next;
    return n;
}

// Reads one boundary path starting at its group 92; returns the node after it.
const resbuf_16* readPath(const resbuf_16* n, HatchLoop& contour) {
    // Bit 2 of the path type selects the polyline form, a row of points with bulges; without it
    // the path is a list of edges. Both forms append to the same flat contour.
    int type = n->value.i32;
    n = n->next;
    if (type & 2) {
        int closed = 0, count = 0;
        // Groups 72, 73 and 93 are accepted in any order. Another code ends the loop without being
        // consumed, so a point that follows early is still read below.
        for (int k = 0; k < 3 && n; ++k, n = n->next) {
            if (n->code == 73)
                closed = n->value.i32;
            else if (n->code == 93)
                count = n->value.i32;
            else if (n->code != 72)
                break;
        }
        std::vector<std::array<double, 3>> pts; // x, y, bulge
        for (; n && static_cast<int>(pts.size()) < count; n = n->next) {
            if (n->code == 10)
                pts.push_back({n->value.point[0], n->value.point[1], 0});
            else if (n->code == 42 && !pts.empty())
                pts.back()[2] = n->value.real;
            else if (n->code == 92)
                break;
        }
        // The loop above stops as soon as the last point is stored, which is before that point's
        // bulge is seen. It is picked up here, or the closing segment would come out straight.
        if (n && n->code == 42 && !pts.empty()) {
            pts.back()[2] = n->value.real;
            n = n->next;
        }
        // An arc adds both of its ends, so the vertex after it is already in the contour. The flag
        // keeps the next arc from repeating its start and a straight vertex from being added
        // twice.
        bool lastWasArc = false;
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto& v = pts[i];
            bool last = i + 1 == pts.size();
            // The last vertex's bulge describes the segment back to the first, which exists only
            // in a closed path. In an open one it is treated as a plain point.
            if (v[2] != 0 && (!last || closed)) {
                const auto& w = last ? pts[0] : pts[i + 1];
                double p[2] = {v[0], v[1]}, q[2] = {w[0], w[1]};
                addBulge(contour, p, q, v[2], lastWasArc);
                lastWasArc = true;
            } else {
                if (!lastWasArc)
                    addLoopPoint(contour, v[0], v[1]);
                lastWasArc = false;
            }
        }
    } else {
        n = skipTo(n, 93);
        int edges = n ? n->value.i32 : 0;
        if (n)
            n = n->next;
        for (int e = 0; e < edges && n; ++e) {
            n = skipTo(n, 72);
            if (!n)
                break;
            int kind = n->value.i32;
            const resbuf_16* g = n->next;
            double c[2] = {0, 0}, radius = 0, a0 = 0, a1 = 0;
            int ccw = 1;
            bool any = false;
            // Collects the edge's groups in whatever order they come, up to the next edge (72),
            // the next path (92) or the source objects (97). The arc is therefore drawn only after
            // the loop, once centre, radius and angles are known.
            for (; g && g->code != 72 && g->code != 92 && g->code != 97; g = g->next) {
                // A line edge gives only its start point, because the next edge of the outline
                // begins where this one ends.
                if (g->code == 10 && kind == 1 && !any) {
                    addLoopPoint(contour, g->value.point[0], g->value.point[1]);
                    any = true;
                } else if (g->code == 10) {
                    c[0] = g->value.point[0];
                    c[1] = g->value.point[1];
                } else if (g->code == 40)
                    radius = g->value.real;
                else if (g->code == 50)
                    a0 = g->value.real;
                else if (g->code == 51)
                    a1 = g->value.real;
                else if (g->code == 73)
                    ccw = g->value.i32;
            }
            if (kind == 2) {
                // Angles are held in radians; a clockwise edge keeps its angles mirrored.
                double sweep = std::fmod(a1 - a0, 2 * pi);
                // Brings the sweep into the range above 0 up to 2 pi. From 6 to 1 gives -5, which
                // becomes 1.28; a full circle from 0 to 2 pi leaves 0 and is restored to 2 pi.
                if (sweep <= 0)
                    sweep += 2 * pi;
                if (ccw)
                    addArcPoints(contour, c[0], c[1], radius, a0, sweep, false);
                else
                    addArcPoints(contour, c[0], c[1], radius, -a0, -sweep, false);
            }
            // Continues at the node that ended the edge, so the search for group 72 finds the next
            // edge at once.
            n = g;
        }
    }
    // Source objects (97, 330) follow up to the next path.
    while (n && n->code != 92 && n->code != 75 && n->code != 76 && n->code != 98)
        n = n->next;
    return n;
}

} // namespace

// Gathers the outline of each path, has the CAD side cut the area into triangles and writes one
// SOLID for each triangle. Nothing reaches out before the tessellation has succeeded.
int hatchToSolids(const resbuf_16* list, resbufArray& out) {
    std::string layer = "0";
    int colour = 256; // a missing colour stays BYLAYER
    std::vector<HatchLoop> contours;
    for (const resbuf_16* n = list->next; n;) {
        if (n->code == 8 && n->value.text)
            layer = n->value.text;
        else if (n->code == 62)
            colour = n->value.i32;
        else if (n->code == 91) {
            // readPath already returns the node after each path, so the loop continues without the
            // usual step, which would skip a group.
            int paths = n->value.i32;
            n = n->next;
            for (int i = 0; i < paths && n; ++i) {
                n = skipTo(n, 92);
                if (!n)
                    break;
                contours.emplace_back();
                n = readPath(n, contours.back());
            }
            continue;
        }
        n = n->next;
    }
    // A hatch without paths is no failure: it succeeds and produces no records.
    if (contours.empty())
        return resultOk;
    std::vector<double> corners;
    // The triangulation is supplied by a service table whose entry may be unset. A missing service
    // and a failed call end in the same error.
    const DxfCadServices& cad = cadServiceTable();
    if (!cad.tessellate || !cad.tessellate(contours, corners))
        return resultError;
    RecordBuilder b{nullptr, &out};
    // Six numbers make one triangle. The test i + 5 < size ignores an incomplete rest, and avoids
    // subtracting from an unsigned size that may be 0.
    for (size_t i = 0; i + 5 < corners.size(); i += 6) {
        const double* t = &corners[i];
        b.begin("SOLID");
        b.addText(8, layer.c_str());
        b.addInt(62, colour);
        b.addPoint(10, t[0], t[1], 0);
        b.addPoint(11, t[2], t[3], 0);
        b.addPoint(12, t[4], t[5], 0);
        // A SOLID has four corners; repeating the third makes it a triangle.
        b.addPoint(13, t[4], t[5], 0);
    }
    return resultOk;
}

// The three redrawn types are handled first because they build new records from scratch. The types
// below them go through the filtered copy at the end, where group order is kept.
int resbufToDxfText(const resbuf_16* list, resbufArray& out) {
    const resbuf_16* g0 = firstType(list);
    if (!g0)
        return resultError;
    if (isType(g0, "LWPOLYLINE"))
        return lwpolylineToPolyline(g0, out);
    if (isType(g0, "HATCH"))
        return hatchToSolids(g0, out);
    if (isType(g0, "ELLIPSE"))
        return ellipseToPolyline(g0, out);
    // Dropped types say so: the caller must not take them for made.
    if (isType(g0, "MTEXT") || isType(g0, "SPLINE") || isType(g0, "LEADER"))
        return resultRejected;
    bool hasColour = findGroup(g0, 62) != nullptr, hasLinetype = findGroup(g0, 6) != nullptr;
    bool dimension = isType(g0, "DIMENSION"), attrib = isType(g0, "ATTRIB"), block = isType(g0, "BLOCK"),
         insert = isType(g0, "INSERT"), attdef = isType(g0, "ATTDEF");
    // Codes whose removal depends on the entity type. Group 71, for example, is dropped from a
    // DIMENSION and a BLOCK but copied for a TEXT.
    auto dropped = [&](int code) {
        if (code == 102)
            return true;
        if (dimension && (code == 71 || code == 73 || code == 74 || code == 75))
            return true;
        if ((attrib || attdef) && code == 280)
            return true;
        return block && (code == 4 || code == 71);
    };
    RecordBuilder b{nullptr, &out};
    for (const resbuf_16* n = g0; n; n = n->next) {
        int code = n->code;
        if (code < 0 || dropped(code) || code == 330 || code == 360 || code == 370 || code == 380 ||
            code == 410 || code == 440)
            continue;
        if (code == 0) {
            // Colour and linetype are written straight behind the type when the record lacks them,
            // so each is stated once, either here or by the copied group.
            b.begin(n->value.text);
            if (!hasColour)
                b.addInt(62, 256);
            if (!hasLinetype)
                b.addText(6, "BYLAYER");
        } else if (code == 2 && !attrib) {
            // BLOCK and INSERT pass the same limit, so that a block's name and the references to
            // it are changed alike and still match. The returned array belongs to this function
            // and is freed once the node has its own copy.
            char* name = sanitizeDxfName(n->value.text, true, (block || insert) ? 31 : -1);
            b.addText(2, name);
            delete[] name;
        } else {
            b.addCopy(n);
        }
    }
    return resultOk;
}

// ---------------------------------------------------------------- binary exchange

namespace {

// The LWPOLYLINE under assembly (heap lists) and the POLYLINE's extended data.
struct PendingAssembly {
    // There is one assembly for the whole module and it outlives the calls, so two binary
    // conversions must not be interleaved. The extended data waits in its own list, because the
    // vertices that belong in front of it arrive in later calls.
    resbuf_16* head = nullptr;
    resbuf_16* last = nullptr;
    resbuf_16* xdata = nullptr;
    void clear() {
        freeResbufList(head);
        freeResbufList(xdata);
        head = last = xdata = nullptr;
    }
    // Takes ownership of a single node or a whole list, and ignores null.
    void push(resbuf_16* n) {
        if (!n)
            return;
        if (last)
            last->next = n;
        else
            head = n;
        last = n;
        // Advances to the real end when a list was pushed; otherwise the next push would cut off
        // its remaining nodes.
        while (last->next)
            last = last->next;
    }
} pendingPolyline;

// Values from -3 to 211 pass unchanged. Others are reduced to their low byte, whose top three
// values are negative weights in unsigned form: 65535 gives 255 and so -1, while 230 is held at
// 211.
int lineweight(int value) {
    if (value >= -3 && value <= 211)
        return value;
    int low = value & 0xFF;
    if (low >= 253)
        return low - 256;
    return low > 211 ? 211 : low;
}

// Converts one record (from its group 0) into `section`'s storage.
void convertRecord(const resbuf_16* g0, resbufArray& out, sectionDxf* section) {
    // The first scan finds out what the record already has, and the second copies it and fills the
    // gaps. With no section the nodes go to the heap and no handle is made up.
    bool lw = isType(g0, "LWPOLYLINE"), hatch = isType(g0, "HATCH");
    bool hasHandle = false, hasLinetype = false, hasColour = false;
    const resbuf_16* entityMark = nullptr;
    for (const resbuf_16* n = g0->next; n && n->code != 0; n = n->next) {
        hasHandle |= n->code == 5;
        hasLinetype |= n->code == 6;
        hasColour |= n->code == 62;
        if (!entityMark && n->code == 100 && n->value.text && std::strcmp(n->value.text, "AcDbEntity") == 0)
            entityMark = n;
    }
    const resbuf_16* defaultsAfter = (hasHandle || hasLinetype || hasColour) && entityMark ? entityMark : g0;
    dxfDBase* db = section ? section->owner() : nullptr;
    bool handles = section && section->hasHandles();
    RecordBuilder b{section, &out};
    bool firstPoint = true;
    for (const resbuf_16* n = g0; n; n = n->next) {
        // Negative codes never reach a file: they are skipped here, whatever the earlier steps let
        // through.
        int code = n->code;
        if (code < 0)
            continue;
        if (code == 0) {
            b.begin(n->value.text);
        } else if (code >= 10 && code <= 19) {
            // The copy is changed, not the source, which may belong to the caller. A hatch's first
            // point keeps its own z; its later points, and all points of an LWPOLYLINE, are set to
            // 0.
            resbuf_16* c = b.copy(n);
            // Entities' points are written with all three numbers: a flat one gets z 0.
            if (c && (lw || (hatch && !firstPoint)))
                c->value.point[2] = 0.0;
            firstPoint = false;
            b.link(c);
        } else if (code == 370) {
            b.addInt(370, lineweight(n->value.i32));
        } else {
            if (code == 5 && db && n->value.text)
                db->raiseHandleCounter(hexToUInt(n->value.text)); // later handles never collide with it
            b.addCopy(n);
        }
        // Tested after the node itself has been linked, so the handle, colour and linetype follow
        // it in this order. Only those the record lacks are added.
        if (n == defaultsAfter) {
            if (!hasHandle && handles && db)
                b.addText(5, db->nextHandle());
            if (!hasColour)
                b.addInt(62, 256);
            if (!hasLinetype)
                b.addText(6, "BYLAYER");
        }
    }
}

// Looks no further than the next group 0, so a marker in a following record does not count. The
// comparison respects case.
bool hasMarker(const resbuf_16* g0, const char* marker) {
    for (const resbuf_16* n = g0->next; n && n->code != 0; n = n->next)
        if (n->code == 100 && n->value.text && std::strcmp(n->value.text, marker) == 0)
            return true;
    return false;
}

// Groups of the common entity part that may stand anywhere in a module's list.
bool entityPartGroup(int code) {
    // withSubclassMarkers moves these groups to the entity part even when they stand among the
    // type's own data. A code that some type uses for its own geometry must not be added here.
    switch (code) {
    case 6:
    case 8:
    case 48:
    case 60:
    case 62:
    case 67:
    case 284:
    case 370:
    case 380:
    case 390:
    case 410:
    case 420:
    case 430:
    case 440:
        return true;
    default:
        return false;
    }
}

// Groups that stand before the entity part's marker: the handle, the reactors, the owner.
bool beforeEntityMarker(int code) {
    // Apart from 5, these codes count as entity data only at the head of a record. Later on they
    // belong to the type, as the source objects (330) of a hatch path do.
    return code == 5 || code == 102 || code == 330 || code == 360;
}

resbuf_16* copyNode(const resbuf_16* n) {
    resbuf_16 one = *n;
    one.next = nullptr;
    return copyResbufList(&one);
}

// One subclass of a type: its marker and the groups it holds (null: every group
// no earlier subclass took; `none`: only the marker).
using TakesGroup = bool (*)(int code);
// The order of a type's subclasses matters: each takes from what the earlier ones left, so an
// entry with a null function has to stand last among those that take groups.
struct Subclass {
    const char* marker;
    TakesGroup takes;
};
bool takesNone(int) {
    return false;
}
bool textGroup(int c) {
    return c == 1 || c == 7 || c == 10 || c == 11 || c == 39 || c == 40 || c == 41 || c == 50 || c == 51 ||
           c == 71 || c == 72 || c == 210;
}
// Leaves group 73 to the second AcDbText part of a TEXT; the first takes everything else.
bool notTextSecond(int c) {
    return c != 73;
}
// An ARC is split into a circle part and its two angles, 50 and 51, which follow behind AcDbArc.
bool circleGroup(int c) {
    return c != 50 && c != 51;
}
// The groups common to all kinds of dimension. Those not listed, such as 13, 14 and 50, fall to
// the subclasses after it.
bool dimensionGroup(int c) {
    return c == 1 || c == 2 || c == 3 || c == 10 || c == 11 || c == 12 || c == 41 || c == 42 || c == 51 ||
           c == 53 || c == 70 || c == 71 || c == 72 || c == 210 || c == 280;
}
bool alignedGroup(int c) {
    return c == 13 || c == 14;
}

// A record without group 70 counts as flags 0, which makes a POLYLINE or VERTEX the plain 2D kind.
int flagsOf(const resbuf_16* g0) {
    for (const resbuf_16* n = g0->next; n && n->code != 0; n = n->next)
        if (n->code == 70)
            return n->value.i32;
    return 0;
}

// The subclasses a reader needs after the entity part, in their order; false
// for a type whose subclasses are not known here.
bool subclassesOf(const resbuf_16* g0, std::vector<Subclass>& out) {
    struct Simple {
        const char* type;
        const char* marker;
    };
    // Types with a single subclass that takes every remaining group. Types with several
    // subclasses, or with one that depends on the flags, are handled below.
    static const Simple simple[] = {{"LINE", "AcDbLine"},
                                    {"POINT", "AcDbPoint"},
                                    {"CIRCLE", "AcDbCircle"},
                                    {"MTEXT", "AcDbMText"},
                                    {"LEADER", "AcDbLeader"},
                                    {"HATCH", "AcDbHatch"},
                                    {"INSERT", "AcDbBlockReference"},
                                    {"SOLID", "AcDbTrace"},
                                    {"TRACE", "AcDbTrace"},
                                    {"3DFACE", "AcDbFace"},
                                    {"ELLIPSE", "AcDbEllipse"},
                                    {"SPLINE", "AcDbSpline"},
                                    {"LWPOLYLINE", "AcDbPolyline"},
                                    {"XLINE", "AcDbXline"},
                                    {"RAY", "AcDbRay"},
                                    {"TOLERANCE", "AcDbFcf"},
                                    {"MLINE", "AcDbMline"},
                                    {"IMAGE", "AcDbRasterImage"},
                                    {"REGION", "AcDbModelerGeometry"},
                                    {"BLOCK", "AcDbBlockBegin"}};
    for (const Simple& t : simple)
        if (isType(g0, t.type)) {
            out = {{t.marker, nullptr}};
            return true;
        }
    const int flags = flagsOf(g0);
    if (isType(g0, "TEXT"))
        out = {{"AcDbText", notTextSecond}, {"AcDbText", nullptr}};
    else if (isType(g0, "ARC"))
        out = {{"AcDbCircle", circleGroup}, {"AcDbArc", nullptr}};
    else if (isType(g0, "ATTDEF"))
        out = {{"AcDbText", textGroup}, {"AcDbAttributeDefinition", nullptr}};
    else if (isType(g0, "ATTRIB"))
        out = {{"AcDbText", textGroup}, {"AcDbAttribute", nullptr}};
    else if (isType(g0, "WIPEOUT"))
        out = {{"AcDbRasterImage", nullptr}, {"AcDbWipeout", takesNone}};
    else if (isType(g0, "3DSOLID") || isType(g0, "BODY"))
        out = {{"AcDbModelerGeometry", nullptr},
               {isType(g0, "BODY") ? "AcDbBody" : "AcDb3dSolid", takesNone}};
    else if (isType(g0, "ENDBLK"))
        out = {{"AcDbBlockEnd", takesNone}};
    else if (isType(g0, "SEQEND"))
        out = {};
    else if (isType(g0, "POLYLINE"))
        out = {{(flags & 8)    ? "AcDb3dPolyline"
                : (flags & 16) ? "AcDbPolygonMesh"
                : (flags & 64) ? "AcDbPolyFaceMesh"
                               : "AcDb2dPolyline",
                nullptr}};
    else if (isType(g0, "VERTEX")) {
        // Flag 128 alone is a face of a polyface mesh, while 128 with 64 (192) is one of its
        // corner points. Flag 64 alone marks a point of a polygon mesh.
        if ((flags & 128) && !(flags & 64))
            out = {{"AcDbFaceRecord", nullptr}};
        else
            out = {{"AcDbVertex", takesNone},
                   {(flags & 32)    ? "AcDb3dPolylineVertex"
                    : (flags & 128) ? "AcDbPolyFaceMeshVertex"
                    : (flags & 64)  ? "AcDbPolygonMeshVertex"
                                    : "AcDb2dVertex",
                    nullptr}};
    } else if (isType(g0, "DIMENSION")) {
        // Only the low three bits name the kind of dimension; the higher ones are separate flags.
        // A value of 161 is therefore kind 1, aligned.
        switch (flags & 7) {
        case 0:
            out = {{"AcDbDimension", dimensionGroup},
                   {"AcDbAlignedDimension", alignedGroup},
                   {"AcDbRotatedDimension", nullptr}};
            break;
        case 1:
            out = {{"AcDbDimension", dimensionGroup}, {"AcDbAlignedDimension", nullptr}};
            break;
        case 2:
            out = {{"AcDbDimension", dimensionGroup}, {"AcDb2LineAngularDimension", nullptr}};
            break;
        case 3:
            out = {{"AcDbDimension", dimensionGroup}, {"AcDbDiametricDimension", nullptr}};
            break;
        case 4:
            out = {{"AcDbDimension", dimensionGroup}, {"AcDbRadialDimension", nullptr}};
            break;
        case 5:
            out = {{"AcDbDimension", dimensionGroup}, {"AcDb3PointAngularDimension", nullptr}};
            break;
        default:
            out = {{"AcDbDimension", dimensionGroup}, {"AcDbOrdinateDimension", nullptr}};
            break;
        }
    } else
        return false;
    return true;
}

// Whether the record carries the entity part's marker and every marker of its type.
bool hasEveryMarker(const resbuf_16* g0, const std::vector<Subclass>& subclasses) {
    // If a single marker is missing, the record is rebuilt as a whole, since its groups cannot be
    // trusted to stand behind the right one.
    if (!hasMarker(g0, "AcDbEntity"))
        return false;
    for (const Subclass& s : subclasses)
        if (!hasMarker(g0, s.marker))
            return false;
    return true;
}

// One record (from its group 0) put in the order every modern reader needs:
// handle and owner, the entity part behind its marker, then each subclass
// behind its marker with its groups in the order given, the extended data last.
resbuf_16* withSubclassMarkers(const resbuf_16* g0, const std::vector<Subclass>& subclasses) {
    // Builds a new list that the caller owns and leaves the source unchanged. A LINE given as 10,
    // 11, 8 comes out as AcDbEntity, 8, AcDbLine, 10, 11.
    resbuf_16* head = copyNode(g0);
    resbuf_16** tail = &head->next;
    auto push = [&](resbuf_16* n) {
        *tail = n;
        while (*tail)
            tail = &(*tail)->next;
    };
    // Existing markers are left out because all of them are written anew, and codes from 1000 up
    // because they go last.
    auto own = [](const resbuf_16* n) { return n->code > 0 && n->code < 1000 && n->code != 100; };
    // The entity part: the groups before the type's first own group, and the
    // unmistakable ones wherever the module put them.
    std::vector<const resbuf_16*> entity, rest;
    bool inHead = true;
    for (const resbuf_16* n = g0->next; n && n->code != 0; n = n->next) {
        if (!own(n))
            continue;
        // Once a group of the type's own has been seen, this stays false for the rest of the
        // record.
        inHead = inHead && (entityPartGroup(n->code) || beforeEntityMarker(n->code));
        if (inHead || entityPartGroup(n->code) || n->code == 5)
            entity.push_back(n);
        else
            rest.push_back(n);
    }
    for (const resbuf_16* n : entity)
        if (beforeEntityMarker(n->code))
            push(copyNode(n));
    push(buildList(100, "AcDbEntity", LIST_END));
    for (const resbuf_16* n : entity)
        if (!beforeEntityMarker(n->code))
            push(copyNode(n));
    // Marks what has been placed, so no group appears under two subclasses. What no subclass takes
    // is left out, as with ENDBLK, whose only subclass takes nothing.
    std::vector<bool> taken(rest.size(), false);
    for (const Subclass& s : subclasses) {
        push(buildList(100, s.marker, LIST_END));
        // An LWPOLYLINE announces its number of vertices ahead of them. If the module gave no
        // group 90, it is counted from the points and put first behind the marker.
        if (isType(g0, "LWPOLYLINE") &&
            std::none_of(rest.begin(), rest.end(), [](const resbuf_16* n) { return n->code == 90; }))
            push(buildList(90,
                           int(std::count_if(rest.begin(), rest.end(),
                                             [](const resbuf_16* n) { return n->code == 10; })),
                           LIST_END));
        for (size_t i = 0; i < rest.size(); ++i)
            if (!taken[i] && (!s.takes || s.takes(rest[i]->code))) {
                taken[i] = true;
                push(copyNode(rest[i]));
            }
    }
    for (const resbuf_16* n = g0->next; n && n->code != 0; n = n->next)
        if (n->code >= 1000)
            push(copyNode(n));
    return head;
}

// The records of a module's list, each with the markers a reader needs; null
// when one is of a type without markers whose subclasses are not known here:
// a record written without them would be written half.
resbuf_16* withEveryMarker(const resbuf_16* list) {
    resbuf_16* head = nullptr;
    resbuf_16** tail = &head;
    for (const resbuf_16* g0 = firstType(list); g0; g0 = firstType(g0->next)) {
        std::vector<Subclass> subclasses;
        resbuf_16* made = nullptr;
        if (subclassesOf(g0, subclasses)) {
            // Null here means that the record is complete already, not that it failed; it is then
            // copied unchanged below.
            made = hasEveryMarker(g0, subclasses) ? nullptr : withSubclassMarkers(g0, subclasses);
        } else if (!hasMarker(g0, "AcDbEntity")) {
            freeResbufList(head);
            return nullptr;
        }
        if (!made) {
            // Kept as the module gave it, up to the next record.
            const resbuf_16* n = g0;
            do {
                resbuf_16* c = copyNode(n);
                *tail = c;
                tail = &c->next;
                n = n->next;
            } while (n && n->code != 0);
            continue;
        }
        *tail = made;
        while (*tail)
            tail = &(*tail)->next;
    }
    return head;
}

// Only a plain 2D polyline becomes an LWPOLYLINE: 3D polylines and meshes
// keep their form, and so does a curve- or spline-fit one, whose frame and
// fitted vertices as one row of LWPOLYLINE vertices would change its shape.
bool is2dPolyline(const resbuf_16* g0) {
    // A missing group 70 means no flags, and so a plain polyline.
    const resbuf_16* flags = findGroup(g0, 70);
    return !flags || (flags->value.i32 & (2 | 4 | 8 | 16 | 64)) == 0;
}

void startAssembly(const resbuf_16* g0) {
    // Whatever was still pending is freed, so a caller that wants to keep it has to flush it
    // first.
    pendingPolyline.clear();
    pendingPolyline.push(buildList(0, "LWPOLYLINE", LIST_END));
    const resbuf_16* layer = findGroup(g0, 8);
    const resbuf_16* n = g0->next;
    bool hasEntityMark = false;
    if (layer) {
        // Copies everything up to and including the layer, so handle, owner and markers keep their
        // order.
        for (; n != layer->next; n = n->next) {
            if (n->code < 0)
                continue;
            hasEntityMark |= n->code == 100 && n->value.text && std::strcmp(n->value.text, "AcDbEntity") == 0;
            resbuf_16 one = *n;
            one.next = nullptr;
            pendingPolyline.push(copyResbufList(&one));
        }
        // The cursor moves only on a match, so these optional groups are taken in this order
        // directly behind the layer, and an absent one is simply passed over.
        for (int code : {6, 62, 48, 60, 92})
            if (n && n->code == code) {
                resbuf_16 one = *n;
                one.next = nullptr;
                pendingPolyline.push(copyResbufList(&one));
                n = n->next;
            }
        for (; n && n->code == 310; n = n->next) {
            resbuf_16 one = *n;
            one.next = nullptr;
            pendingPolyline.push(copyResbufList(&one));
        }
    } else {
        // A POLYLINE without a layer lies on layer 0.
        pendingPolyline.push(buildList(8, "0", LIST_END));
    }
    // The layer is already in the list by now, so inserting behind the head does not disturb the
    // pointer to the last node.
    if (!hasEntityMark)
        insertListAfter(pendingPolyline.head, buildList(100, "AcDbEntity", LIST_END));
    // The 0 behind code 90 holds the place of the vertex count, which flushPendingPolyline fills
    // in when the number is known.
    pendingPolyline.push(buildList(100, "AcDbPolyline", 90, 0, LIST_END));
    // Of the POLYLINE's flags only 1 and 128 mean the same on an LWPOLYLINE. A value of 161
    // becomes 129.
    if (const resbuf_16* f = findGroup(g0, 70))
        pendingPolyline.push(buildList(70, f->value.i32 & 129, LIST_END));
    if (const resbuf_16* w = findGroup(g0, 40))
        pendingPolyline.push(buildList(43, w->value.real, LIST_END));
    // A POLYLINE keeps its elevation in the z of its own point, an LWPOLYLINE in group 38. A NaN z
    // becomes 0.
    if (const resbuf_16* p = findGroup(g0, 10))
        pendingPolyline.push(
            buildList(38, std::isnan(p->value.point[2]) ? 0.0 : p->value.point[2], LIST_END));
    if (const resbuf_16* t = findGroup(g0, 39))
        pendingPolyline.push(buildList(39, t->value.real, LIST_END));
    if (const resbuf_16* e = findGroup(g0, 210))
        pendingPolyline.push(buildList(210, e->value.point, LIST_END));
    // Copying from the first extended group takes the rest of the list with it, so the loop stops
    // there.
    for (const resbuf_16* x = g0->next; x; x = x->next)
        if (x->code >= 1000) {
            pendingPolyline.xdata = copyResbufList(x);
            break;
        }
}

// False, with nothing taken, for a vertex whose values no file can carry: a
// polyline with it would fail its whole file at the end.
bool addAssemblyVertex(const resbuf_16* g0) {
    // A vertex without a point adds nothing and still counts as accepted.
    const resbuf_16* p = findGroup(g0, 10);
    if (!p)
        return true;
    const resbuf_16* w0 = findGroup(g0, 40);
    const resbuf_16* w1 = findGroup(g0, 41);
    const resbuf_16* bulge = findGroup(g0, 42);
    // All values are checked before the first push, so a refused vertex leaves the assembly as it
    // was and the polyline can go on.
    if (!std::isfinite(p->value.point[0]) || !std::isfinite(p->value.point[1]) ||
        (w0 && !std::isfinite(w0->value.real)) || (w1 && !std::isfinite(w1->value.real)) ||
        (bulge && !std::isfinite(bulge->value.real)))
        return false;
    pendingPolyline.push(buildList(10, p->value.point, LIST_END));
    // Widths of the vertex are carried as the LWPOLYLINE's per-vertex widths.
    if ((w0 && w0->value.real != 0) || (w1 && w1->value.real != 0)) {
        // Both widths are written as soon as one is set, with 0 for a missing one. When neither is
        // set, the pair is left out.
        pendingPolyline.push(buildList(40, w0 ? w0->value.real : 0.0, LIST_END));
        pendingPolyline.push(buildList(41, w1 ? w1->value.real : 0.0, LIST_END));
    }
    if (bulge && bulge->value.real != 0)
        pendingPolyline.push(buildList(42, bulge->value.real, LIST_END));
    return true;
}

} // namespace

// Finishes the pending polyline: sets the count, appends the extended data behind the last vertex
// and converts the result. Calling it with nothing pending does no harm, so it suits the end of a
// section, where no further record would trigger it.
int flushPendingPolyline(resbufArray& out, sectionDxf* section) {
    if (!pendingPolyline.head)
        return resultOk;
    int vertices = 0;
    for (resbuf_16* n = pendingPolyline.head; n; n = n->next)
        vertices += n->code == 10;
    if (resbuf_16* count = findGroup(pendingPolyline.head, 90))
        count->value.i32 = vertices;
    pendingPolyline.push(pendingPolyline.xdata);
    // The nodes now belong to the main list; a pointer left here would have them freed twice.
    pendingPolyline.xdata = nullptr;
    // The assembly is emptied before the conversion, and the finished list is freed here once
    // convertRecord has copied it.
    resbuf_16* done = pendingPolyline.head;
    pendingPolyline.head = pendingPolyline.last = nullptr;
    convertRecord(done, out, section);
    freeResbufList(done);
    return resultOk;
}

// Drops an unfinished polyline without writing it, so that it cannot turn up in the next output.
void discardPendingPolyline() {
    pendingPolyline.clear();
}

int resbufToDxfBin(const resbuf_16* list, resbufArray& out, sectionDxf* section, bool keepPolyline) {
    const resbuf_16* g0 = firstType(list);
    if (!g0)
        return resultError;
    // A POLYLINE, two VERTEX records and a SEQEND make four calls. The first three return resultOk
    // with nothing added to out, and the fourth adds one LWPOLYLINE with a count of 2.
    if (pendingPolyline.head) {
        if (isExactly(g0, "VERTEX"))
            return addAssemblyVertex(g0) ? resultOk : resultRejected;
        // Written before the current record to keep the drawing's order. It stays in out even if
        // the current record is rejected afterwards.
        flushPendingPolyline(out, section);
        // The SEQEND is replaced by the assembly; any other record that ends it is still made.
        if (isExactly(g0, "SEQEND"))
            return resultOk;
    }
    // Nothing is pending at this point, so a new assembly cannot displace an old one. With
    // keepPolyline set, the POLYLINE and its vertices are written as separate records instead.
    if (isExactly(g0, "POLYLINE") && is2dPolyline(g0) && !keepPolyline) {
        startAssembly(g0);
        return resultOk;
    }
    // Every record with its subclass markers, or none of the list.
    resbuf_16* marked = withEveryMarker(g0);
    if (!marked)
        return resultRejected;
    convertRecord(marked, out, section);
    // convertRecord has made its own copies, so the marked list can go whether or not a section
    // holds the result.
    freeResbufList(marked);
    return resultOk;
}
