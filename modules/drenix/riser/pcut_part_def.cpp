/*
 * Loads a catalogue item into a part definition, measures the part from its connection points and
 * compares its dimensions with wanted ones. Loading positions the shared database on an item and
 * then reads whatever is current, so the positioning must succeed first. loadByIndex and
 * buildGeometry make the element; the port and bend or branch measures are only meaningful once
 * its connection points exist. Points leave here converted from millimetres to drawing units. The
 * dimension matchers build slash-joined paths and end in compareDimPathParts, which reads numbers
 * the same way as the angle and text matchers.
 */
#include "modules/drenix/riser/pcut_part_def.h"

#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "platform/gege/curve2d.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"
#include "varnadb/tzb_database.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace drenix {

namespace {

// Only the position is scaled; the direction and the letter are copied as they are.
TzbConnPoint inUnits(const TzbConnPoint& p) {
    TzbConnPoint c = p;
    c.point = millimetresPointToUnits(p.point);
    return c;
}

// A zero-length vector has no direction to measure, so the angle is then 0.
double angleBetween(const GcGeVector2d& a, const GcGeVector2d& b) {
    if (a.isZeroLength() || b.isZeroLength())
        return 0;
    return a.angleTo(b);
}

// The number at the front of a catalogue text, in the point form the catalogue
// writes: `length` is what it spans (0 when the text starts with no number),
// `value` is empty when it is there but not finite ("1e999", "nan", "inf").
struct PartDefNumber {
    size_t length = 0;
    std::optional<double> value;
};

PartDefNumber partDefNumberAt(const char* p) {
    size_t used = 0;
    if (auto v = plat::text::parseLeadingPointNumber(p, &used))
        return {used, v};
    // Reached when the parser gave no number: find out whether there is none or one that is not
    // finite.
    size_t i = 0;
    while (p[i] == ' ' || p[i] == '\t')
        ++i;
    if (p[i] == '+' || p[i] == '-')
        ++i;
    // The span counts the blanks and sign before the word, so "-inf" gives 4 and the caller
    // resumes right behind it.
    if (plat::text::startsWithAsciiNoCase(p + i, "nan") || plat::text::startsWithAsciiNoCase(p + i, "inf"))
        return {i + 3, std::nullopt};
    // An overflow is skipped whole, so its digits are not read again as a number.
    const size_t from = i;
    bool digit = false;
    // A sign belongs to the number only right after an exponent letter. "1e999/75" stops at the
    // slash with a span of 5.
    for (; std::isdigit(static_cast<unsigned char>(p[i])) || p[i] == '.' || p[i] == 'e' || p[i] == 'E' ||
           ((p[i] == '+' || p[i] == '-') && i > from && (p[i - 1] == 'e' || p[i - 1] == 'E'));
         ++i)
        digit |= std::isdigit(static_cast<unsigned char>(p[i])) != 0;
    // Without a digit, as in "." or "e", the text holds no number and the span is 0.
    return {digit ? i : 0, std::nullopt};
}

// A text's number for the matchers: 0 when it starts with none (as strtod
// reads it), nothing when the number is not finite, so it matches nothing.
std::optional<double> partDefMatchValue(const char* text) {
    const PartDefNumber n = partDefNumberAt(text);
    return n.length ? n.value : std::optional<double>(0.0);
}

} // namespace

bool isStackPartType(int type) {
    return type == partStack || type == partStack2;
}

// The stored letter is raised to upper case before comparing, so `letter` must be a capital. The
// first match wins, and `out` is untouched when there is none.
bool PCutPartDef::connectionByLetter(char letter, TzbConnPoint& out) const {
    for (const TzbConnPoint& p : element.connectionPoints)
        if (std::toupper(static_cast<unsigned char>(p.kind)) == letter)
            return out = inUnits(p), true;
    return false;
}

bool PCutPartDef::connectionAt(int i, TzbConnPoint& out) const {
    if (i < 0 || static_cast<size_t>(i) >= element.connectionPoints.size())
        return false;
    out = inUnits(element.connectionPoints[static_cast<size_t>(i)]);
    return true;
}

namespace {
// The first of up to 100 connection points lettered `first`, else `second` (exact case); -1 when none.
int indexOfLetters(const std::vector<TzbConnPoint>& points, char first, char second) {
    const size_t n = std::min<size_t>(points.size(), 100);
    // The letters form the outer loop, so a later point with the first letter beats an earlier one
    // with the second: for points P, V and the order 'V', 'P' the result is 1.
    for (char letter : {first, second})
        for (size_t i = 0; i < n; ++i)
            if (points[i].kind == letter)
                return static_cast<int>(i);
    return -1;
}
} // namespace

GcGePoint2d PCutPartDef::pointVP() const {
    const int i = indexOfLetters(element.connectionPoints, 'V', 'P');
    return i < 0 ? GcGePoint2d()
                 : millimetresPointToUnits(element.connectionPoints[static_cast<size_t>(i)].point);
}

GcGePoint2d PCutPartDef::pointPV() const {
    const int i = indexOfLetters(element.connectionPoints, 'P', 'V');
    return i < 0 ? GcGePoint2d()
                 : millimetresPointToUnits(element.connectionPoints[static_cast<size_t>(i)].point);
}

int PCutPartDef::indexOfVP() const {
    // The -1 for no match becomes 0, so 0 can also mean that neither letter was found, even with
    // an empty list.
    return std::max(indexOfLetters(element.connectionPoints, 'V', 'P'), 0);
}

// Unlike indexOfLetters, this ignores case and searches the whole list; 0 also stands for no
// match.
int PCutPartDef::indexOfA() const {
    for (size_t i = 0; i < element.connectionPoints.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(element.connectionPoints[i].kind)) == 'A')
            return static_cast<int>(i);
    return 0;
}

namespace {
// A two-port part measured from port `from` toward port `to`.
BendGeometry measureBend(const TzbConnPoint& from, const TzbConnPoint& to) {
    BendGeometry g;
    g.direction = from.direction.normal();
    g.side = g.direction.perpVector();
    // The side is turned toward the other port, which keeps `across` from being negative.
    if (g.side.dotProduct(to.point - from.point) < 0)
        g.side.negate();
    // Measured against the direction of `from`: with `from` at (0,0) pointing (0,-1) and `to` at
    // (26,63), along is 63 and across is 26.
    g.along = g.direction.dotProduct(from.point - to.point);
    g.across = g.side.dotProduct(to.point - from.point);
    g.angle = angleBetween(to.direction, from.direction);
    return g;
}
} // namespace

BendGeometry PCutPartDef::geometryFromA() const {
    TzbConnPoint a, b;
    // Without both ports a straight default remains, with all measures 0; geometryFromB does the
    // same with the opposite direction.
    if (!connectionA(a) || !connectionB(b))
        return {{0, -1}, {-1, 0}};
    return measureBend(a, b);
}

BendGeometry PCutPartDef::geometryFromB() const {
    TzbConnPoint a, b;
    if (!connectionA(a) || !connectionB(b))
        return {{0, 1}, {-1, 0}};
    return measureBend(b, a);
}

BranchGeometry PCutPartDef::branchGeometry() const {
    BranchGeometry g;
    // Set before the ports are looked up, so a part lacking one of them reports a right angle with
    // zero lengths.
    g.branchAngle = M_PI / 2;
    TzbConnPoint a, b, c;
    if (!connectionA(a) || !connectionB(b) || !connectionC(c))
        return g;
    g.main = b.direction.normal();
    g.side = g.main.perpVector();
    // The side follows the direction of outlet C, not its position.
    if (g.side.dotProduct(c.direction) < 0)
        g.side.negate();
    // Offsets are lengths without sign, taken from A. With A (0,0), B (0,100) pointing (0,1) and C
    // (40,60) pointing (1,0), sideOffset is 40, runLength 100, branchOffset 60 and the angle 90
    // degrees.
    g.sideOffset = std::fabs(g.side.dotProduct(c.point - a.point));
    g.runLength = a.point.distanceTo(b.point);
    g.branchOffset = std::fabs(g.main.dotProduct(c.point - a.point));
    g.branchAngle = angleBetween(c.direction, g.main);
    return g;
}

} // namespace drenix

namespace drenix {

namespace {

// Null sizes are skipped without leaving an empty component: 110, null, 50 gives "110/50".
std::string joinSizes(const std::vector<const PCutPipeSize*>& sizes) {
    std::string out;
    for (const PCutPipeSize* s : sizes)
        if (s)
            out += (out.empty() ? "" : "/") + s->dn;
    return out;
}

// r0 and r1 stay untouched when fewer than two components were compared.
bool firstTwo(const std::vector<int>& r, int& r0, int& r1) {
    if (r.size() < 2)
        return false;
    r0 = r[0], r1 = r[1];
    return true;
}

} // namespace

bool splitNumberList(const char* path, std::vector<std::string>& out) {
    out.clear();
    if (!path || !*path)
        return false;
    const char* p = path;
    while (*p) {
        const PartDefNumber n = partDefNumberAt(p);
        // Numbers are kept as written; one that is not finite is left out but still stepped over
        // whole.
        if (n.value)
            out.emplace_back(p, n.length);
        p += n.length;
        // Skips the separator, or one character of a text that is no number, which also keeps the
        // loop moving. "DN110/75" drops D and N and yields 110 and 75.
        if (*p)
            ++p;
    }
    // True means that there was a text to read, not that it held numbers: "abc" gives an empty
    // list.
    return true;
}

bool compareDimPathParts(const char* a, const char* b, std::vector<int>& out) {
    out.clear();
    if (!a || !b || !*a || !*b)
        return false;
    while (true) {
        const PartDefNumber na = partDefNumberAt(a), nb = partDefNumberAt(b);
        // An unreadable component fails the whole comparison, but `out` keeps the results gathered
        // before it.
        if (!na.value || !nb.value)
            return false;
        const double x = *na.value, y = *nb.value;
        const char *ea = a + na.length, *eb = b + nb.length;
        // Differences below 1 count as equal, so 110 against 110.4 gives 0, while 50 against 75
        // gives -1.
        out.push_back(std::fabs(x - y) < 1 ? 0 : x < y ? -1 : 1);
        // The shorter path ends the comparison, so "110" against "110/50" compares one component
        // only. A single trailing separator ends it too.
        if (!*ea || !*eb || !ea[1] || !eb[1])
            return true;
        a = ea + 1, b = eb + 1;
    }
}

bool compareDimPaths(const char* a, const char* b, int& result) {
    std::vector<int> parts;
    if (!compareDimPathParts(a, b, parts) || parts.empty())
        return false;
    bool less = false, greater = false;
    for (int r : parts)
        less |= r<0, greater |= r> 0;
    // Components pulling both ways have no order: 110/75 against 125/50 gives -1 and 1, so the
    // call fails and `result` is left alone.
    if (less && greater)
        return false;
    result = less ? -1 : greater ? 1 : 0;
    return true;
}

// The result is seen from `path`: -1 means that the path is smaller than the sizes.
bool compareDimListToPath(const char* path, const std::vector<const PCutPipeSize*>& sizes, int& result) {
    const std::string joined = joinSizes(sizes);
    return !joined.empty() && compareDimPaths(path, joined.c_str(), result);
}

bool jointAngleMatches(const char* text, int jointType) {
    static const double angles[] = {87, 67, 45};
    if (!text || jointType < 0 || jointType > 2)
        return false;
    const auto v = partDefMatchValue(text);
    // The limit itself is excluded: for type 0, "86.1" matches 87 but "88" does not.
    return v && std::fabs(*v - angles[jointType]) < 1;
}

bool angleTextMatches(const char* text, double radians) {
    const auto v = text ? partDefMatchValue(text) : std::nullopt;
    // The radians are turned into degrees first. An empty text reads as 0 and so matches an angle
    // of 0, while a null text matches nothing.
    return v && std::fabs(*v - radians * 57.29577951308232) < 1;
}

bool numberTextsMatch(const char* a, const char* b) {
    const auto x = a ? partDefMatchValue(a) : std::nullopt, y = b ? partDefMatchValue(b) : std::nullopt;
    return x && y && std::fabs(*x - *y) < 1;
}

void splitLines(const char* text, std::vector<std::string>& out) {
    out.clear();
    if (!text)
        return;
    const std::string t(text);
    for (size_t start = 0;;) {
        const size_t nl = t.find('\n', start);
        std::string piece = t.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        piece.erase(std::remove(piece.begin(), piece.end(), '\r'), piece.end());
        if (nl == std::string::npos) {
            // Drops the empty rest after a final break, yet an empty text still gives one empty
            // line. Empty lines in between are kept, because property() finds values by line
            // position.
            if (start == 0 || start < t.size())
                out.push_back(piece);
            return;
        }
        out.push_back(piece);
        start = nl + 1;
    }
}

int PCutPartDef::loadById(const char* id, const PCutDocument& doc) {
    // Set before anything can fail, so a definition that was not found still carries the id asked
    // for.
    elementId = id ? id : "";
    tzbDatabase::Database* db = doc.database;
    if (!db)
        return tzbDatabase::errorNotFound;
    // A failed positioning may leave the previous item current; reading on would give this
    // definition another item's data.
    if (const int code = db->GoIndexID(id); code != 0)
        return code;
    unsigned idi = 0;
    if (db->GetIndexIDI(idi) == 0)
        indexId = idi;
    // Cleared first, so a failed read leaves no lines of an earlier item.
    propertyLines.clear();
    if (std::string text; db->GetItemsProperties(text) == 0)
        splitLines(text.c_str(), propertyLines);
    std::string text;
    // The text's code is the one returned; a failure to read the index id or the properties does
    // not show in it.
    const int code = db->GetIndexText(text);
    if (code == 0)
        indexText = text;
    return code;
}

int PCutPartDef::loadByIndex(unsigned id, const PCutDocument& doc) {
    indexId = id;
    tzbDatabase::Database* db = doc.database;
    if (!db)
        return tzbDatabase::errorNotFound;
    if (const int code = db->GoIndexIDI(id); code != 0)
        return code;
    tzbDatabase::vxString text;
    if (const int code = db->GetIndexID(text); code != 0)
        return code;
    // The id must be saved here, since `text` is reused as the buffer for the properties and the
    // index text.
    elementId = text;
    if (db->GetItemsProperties(text) == 0)
        splitLines(text.c_str(), propertyLines);
    const int code = db->GetIndexText(text);
    if (code == 0)
        indexText = text;
    element.createFromId(elementId.c_str(), variant, hostApi);
    // A variant-1 branch is drawn round its arc; the layout needs the arc's centre.
    GcGeVoidPointerArray curves;
    // Curves are requested for this case only; otherwise the array stays empty and the loop below
    // does nothing.
    const bool arcBranch = type == partBranch && variant == 1;
    element.regenerate(hostApi, arcBranch ? &curves : nullptr);
    for (void* c : curves) {
        const auto* curve = static_cast<const GcGeCurve2d*>(c);
        // The type is checked before the cast to an arc. With several arcs the last one gives the
        // centre.
        if (curve->gcType() == GcGe::kCircArc2d)
            branchCentre = millimetresPointToUnits(static_cast<const GcGeCircArc2d*>(curve)->center());
    }
    clearCurveArray(curves);
    return code;
}

int PCutPartDef::buildGeometry() {
    if (elementId.empty())
        return elementUnreadable;
    void** api = FindExport2D();
    if (const int code = element.createFromId(elementId.c_str(), variant, api); code != elementOk)
        return code;
    GcGeVoidPointerArray curves;
    const int code = element.regenerate(api, &curves);
    // On failure or without curves the extents keep their earlier values.
    if (code == elementOk && !curves.isEmpty()) {
        GcGeBoundBlock2d box;
        for (int i = 0; i < curves.length(); ++i) {
            const GcGeBoundBlock2d b = static_cast<const GcGeCurve2d*>(curves[i])->gcOrthoBoundBlock();
            // The first curve's box starts the union, so the initial state of `box` has no
            // influence on the extents.
            if (i == 0)
                box = b;
            else
                box.extend(b.minPoint()).extend(b.maxPoint());
        }
        extentsMin = millimetresPointToUnits(box.minPoint());
        extentsMax = millimetresPointToUnits(box.maxPoint());
    }
    // Runs after a failed regeneration as well, and only once the boxes have been read from the
    // curves.
    clearCurveArray(curves);
    return code;
}

// mainSize must not be null here; the callers check it. A double branch with 110 and 50 gives
// "110/50/50", or "110/50" when `single` is set.
std::string PCutPartDef::ownPath(bool single) const {
    std::string own = mainSize->dn;
    if (secondSize) {
        own += "/" + secondSize->dn;
        if (type == partDoubleBranch && !single)
            own += "/" + secondSize->dn;
    }
    return own;
}

// The definition's own path is the left side, so -1 means that the definition is smaller than
// `path`.
bool PCutPartDef::compareDims(const char* path, int& result) const {
    return mainSize && compareDimPaths(ownPath(false).c_str(), path, result);
}

bool PCutPartDef::compareDimList(const std::vector<const PCutPipeSize*>& sizes, int& result) const {
    return mainSize && compareDimListToPath(ownPath(false).c_str(), sizes, result);
}

// r0 compares the main size and r1 the second: 110/50 against "125/50" gives -1 and 0. Later
// components do not affect them, but an unreadable one still fails the call.
bool PCutPartDef::compareDimPair(const char* path, int& r0, int& r1, bool single) const {
    if (!mainSize || !secondSize)
        return false;
    std::vector<int> parts;
    return compareDimPathParts(ownPath(single).c_str(), path, parts) && firstTwo(parts, r0, r1);
}

bool PCutPartDef::matchDimList(const std::vector<const PCutPipeSize*>& sizes, int& r0, int& r1,
                               bool single) const {
    if (sizes.empty())
        return false;
    return compareDimPair(joinSizes(sizes).c_str(), r0, r1, single);
}

bool PCutPartDef::matchDimPath(const char* path, int& r0, int& r1) const {
    std::vector<int> parts;
    return property(3) && compareDimPathParts(property(3), path, parts) && firstTwo(parts, r0, r1);
}

bool PCutPartDef::matchDimListExact(const std::vector<const PCutPipeSize*>& sizes, int& r0, int& r1) const {
    return !sizes.empty() && matchDimPath(joinSizes(sizes).c_str(), r0, r1);
}

// Keeps the smallest path in front: a path is inserted only if it is smaller than the front, else
// dropped. Adding 110/75/75, 125/75/75 and 110/50/50 leaves the last, then the first. Paths and
// ids must stay index for index in step.
void PCutPartDef::addDimVariant(const char* path, unsigned id) {
    int r = 0;
    if (pathVariants.empty()) {
        pathVariants.push_back(path ? path : ""), pathVariantIds.push_back(id);
    } else if (compareDimPaths(path, pathVariants.front().c_str(), r) && r == -1) {
        pathVariants.insert(pathVariants.begin(), path), pathVariantIds.insert(pathVariantIds.begin(), id);
    }
}

void PCutPartDef::addSizeVariant(const PCutPipeSize* main, const PCutPipeSize* second, unsigned id) {
    auto dn = [](const PCutPipeSize* s) { return s ? s->dn.c_str() : nullptr; };
    // Only the second size decides; the main size is stored but not compared. The empty test must
    // come first because front() needs an element. Adding second sizes 50, 110 and 40 with ids 1,
    // 2 and 3 leaves ids 3 and 1.
    if (sizeVariantMain.empty() || compareDn(dn(second), dn(sizeVariantSecond.front())) < 0) {
        sizeVariantMain.insert(sizeVariantMain.begin(), main);
        sizeVariantSecond.insert(sizeVariantSecond.begin(), second);
        sizeVariantIds.insert(sizeVariantIds.begin(), id);
    }
}

void PCutPartDef::describe(std::string& out) const {
    std::string degrees;
    radiansToDegreesText(angle, degrees);
    // A missing size becomes an empty text while its separator stays, as in "110/-87.5°" for a
    // branch without a second size.
    const std::string main = mainSize ? mainSize->dn : "";
    const std::string second = secondSize ? secondSize->dn : "";
    switch (type) {
    case partFixture:
        out = fixtureId;
        break;
    case partPipe:
        out.clear();
        break;
    case partBend:
        out = main + "-" + degrees;
        break;
    case partBranch:
    case partDoubleBranch:
        out = main + "/" + second + "-" + degrees;
        break;
    case partReducer:
        out = main + "/" + second;
        break;
    default:
        out = main;
    }
}

} // namespace drenix
