#pragma once
// Object selection of the stand-in CAD, as its "Select objects:" prompt reads
// the answers: the selection words a command receives are parsed into
// operations (syntax only, in the command interpreter), then evaluated
// against the drawing's entities (geometry in plan view; z is ignored).
//
// Shapes: LINE, CIRCLE, ARC, LWPOLYLINE (straight segments; bulges are not
// followed), LEADER (its vertices joined), POINT, TEXT/MTEXT/INSERT/TOLERANCE
// (their insertion point), HATCH (the points of its boundary), DIMENSION
// (its definition points); a heavy POLYLINE by its VERTEX records (the
// drawing's side: polylineShape). An object whose points lie in its own
// plane (LWPOLYLINE, CIRCLE, ARC, TEXT, INSERT, HATCH, a 2D POLYLINE) is
// taken to the world by its extrusion direction, as the plan view shows
// it. "_R" makes the operations after it remove objects
// from the set, "_A" add them again. Window: the
// whole shape inside; crossing: inside or touching the boundary; fence:
// touching the fence line; a point pick: the nearest shape within the pick
// distance.

#include <array>
#include <string>
#include <vector>

struct resbuf_16;

namespace vxcad {

struct SelectionOp {
    std::string mode;              // "PICK", "ALL", "L", "P", "W", "C", "WP", "CP", "F", "G", "R", "A"
    std::vector<std::string> args; // points as typed, or the group name
};

// Parses selection answers from `tokens[from]` on. Complete: true, `next` is
// the index after the answer that ended the selection. "_SI" ends it with
// its one operation (an empty answer right behind it belongs to it).
bool parseSelection(const std::vector<std::string>& tokens, size_t from, size_t& next,
                    std::vector<SelectionOp>* ops = nullptr);

using Point2 = std::array<double, 2>;

struct Shape {
    struct Piece {
        bool arc = false;
        Point2 a{}, b{};                       // a segment (a == b: a single point)
        Point2 centre{};                       // an arc
        double radius = 0, start = 0, end = 0; // radians, counter-clockwise from start to end
        bool full = false;                     // a circle
    };
    std::vector<Piece> pieces;
};
// The shape of an entity record; false for a record without one.
bool shapeOf(const resbuf_16* entity, Shape& out);
// The shape of a heavy POLYLINE from its VERTEX records' points (segments
// between them, closed when the polyline's flag 1 says so).
bool polylineShape(const resbuf_16* polyline, const std::vector<const resbuf_16*>& vertices, Shape& out);

// The whole shape inside the closed polygon.
bool shapeInside(const Shape& s, const std::vector<Point2>& polygon);
// Any part of the shape inside the closed polygon or on its boundary.
bool shapeCrosses(const Shape& s, const std::vector<Point2>& polygon);
// The shape touches the open polyline.
bool shapeTouchesFence(const Shape& s, const std::vector<Point2>& fence);
// Distance from the point to the shape.
double shapeDistance(const Shape& s, Point2 p);

} // namespace vxcad
