#include "modules/zovov/construction_lines/clines.h"
#include "modules/zovov/shared/committed_output.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/zovov/construction_lines/clines_slots.h"
#include "modules/zovov/shared/zovov_app.h"
#include "platform/text/number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <strings.h>

namespace zovov {

namespace {

constexpr double clinePi = 3.14159265358979323846;
constexpr double defaultLengthFactor = 10.0; // USERR2 unreadable or 0

double distance3(const double a[3], const double b[3]) {
    return std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                     (b[2] - a[2]) * (b[2] - a[2]));
}

// A point picked by the user, relative to `base` when given; false for any
// answer but 5100 (Escape, Enter, a missing slot).
bool pickPoint(void** table, const double* base, int prompt, double point[3]) {
    auto getPoint = export2d::slot<export2d::slotGetPoint>(table);
    return getPoint && getPoint(base, ZovovText(prompt), point) == resultOk;
}

// The user picks one object, which becomes the picked object that alt_entnext walks.
bool pickObject(void** table) {
    auto select = export2d::slot<export2d::slotSelectObjects>(table);
    if (!select)
        return false;
    const char* prompt = ZovovText(textPickLine);
    if (select(prompt, 1, 0, nullptr) != resultOk)
        return false;
    return select(prompt, 0, 3, nullptr) == resultOk;
}

// The start and end of the picked LINE as the drawing keeps them (WCS).
bool pickedLineEnds(void** table, bool onlyLine, double start[3], double end[3]) {
    auto entNext = export2d::slot<export2d::slotAltEntNext>(table);
    const resbuf_16* list = entNext ? entNext(1) : nullptr;
    if (!list)
        return false;
    if (onlyLine) {
        const resbuf_16* type = findGroup(list, 0);
        if (!type || !type->value.text || strcasecmp(type->value.text, "LINE") != 0)
            return false;
    }
    const resbuf_16* s = findGroup(list, 10);
    const resbuf_16* e = findGroup(list, 11);
    if (!s || !e)
        return false;
    for (int i = 0; i < 3; ++i) {
        start[i] = s->value.point[i];
        end[i] = e->value.point[i];
    }
    return true;
}

void wcsToUcs(void** table, double point[3]) {
    if (auto convert = export2d::slot<export2d::slotWcsToUcs>(table))
        convert(point, 0);
}

// A system variable's node as the host answers it (kept only until its next
// call); null unless it holds the type asked for: a host may answer another
// type, whose value would be read as garbage.
const resbuf_16* readVar(void** table, const char* name, int type) {
    auto getVar = export2d::slot<export2d::slotGetVar>(table);
    const resbuf_16* node = getVar ? getVar(name, type) : nullptr;
    return node && node->code == type ? node : nullptr;
}

bool readReal(void** table, const char* name, double& value) {
    const resbuf_16* node = readVar(table, name, typeReal);
    if (!node)
        return false;
    value = node->value.real;
    return true;
}

bool readShort(void** table, const char* name, short& value) {
    const resbuf_16* node = readVar(table, name, typeShort);
    if (!node)
        return false;
    value = node->value.i16;
    return true;
}

void writeShort(void** table, const char* name, short value) {
    auto setVar = export2d::slot<export2d::slotSetVar>(table);
    if (!setVar)
        return;
    resbuf_16 node{};
    node.code = typeShort;
    node.value.i16 = value;
    setVar(name, &node);
}

void writeReal(void** table, const char* name, double value) {
    auto setVar = export2d::slot<export2d::slotSetVar>(table);
    if (!setVar)
        return;
    resbuf_16 node{};
    node.code = typeReal;
    node.value.real = value;
    setVar(name, &node);
}

} // namespace

double Direction(const double from[3], const double to[3]) {
    double a = std::atan2(to[1] - from[1], to[0] - from[0]);
    return a < 0 ? a + 2 * clinePi : a;
}

double ConstructionLineLength(void** table) {
    double factor = 0;
    if (!readReal(table, "USERR2", factor) || factor == 0)
        factor = defaultLengthFactor;
    auto units = export2d::slot<export2d::slotGetDrawingUnits>(table);
    const int u = units ? units() : 0;
    return u * factor;
}

resbuf_16* BuildConstructionLine(const double first[3], const double second[3]) {
    return buildList(0, "LINE", 100, "AcDbEntity", 8, constructionLayer, 100, "AcDbLine", 62, 256, 10, first,
                     11, second, LIST_END);
}

int WriteConstructionLine(void** table, const double first[3], const double second[3]) {
    // Committed at once: the drag that follows selects it as the last entity.
    return WriteCommitted(table, BuildConstructionLine(first, second));
}

int ConstructionLineLoop(void** table, double angle, const char* movePrompt, const char* rotatePrompt,
                         double offset, double x, double y, bool repeat) {
    const double length = ConstructionLineLength(table);
    if (length == 0)
        return 0;
    const double dx = length / 2 * std::cos(angle), dy = length / 2 * std::sin(angle);
    double first[3] = {x - dx, y - dy, 0}, second[3] = {x + dx, y + dy, 0};
    if (auto toWcs = export2d::slot<export2d::slotUcsToWcs>(table)) {
        toWcs(first, 0);
        toWcs(second, 0);
    }
    if (!movePrompt && !rotatePrompt)
        return WriteConstructionLine(table, first, second);
    // The drag's base stays in the UCS, as the host's drag expects it.
    const double base[3] = {x - offset, y, 0};
    for (;;) {
        if (!WriteConstructionLine(table, first, second))
            return 0;
        auto drag = export2d::slot<export2d::slotMoveRotateLastAgain>(table);
        if (!drag)
            return 1;
        // False: the user pressed Escape and the host erased the line.
        if (!drag(base, movePrompt, rotatePrompt, nullptr))
            return 1;
        if (!repeat)
            return 1;
    }
}

double BisectorDirection(const double p1[3], const double p2[3], const double p3[3]) {
    // P3 brought onto the direction P1-P3 at P2's distance from P1; the
    // bisector runs through the midpoint of P2 and that point.
    const double d = distance3(p1, p2);
    const double beta = Direction(p1, p3);
    const double p3d[3] = {p1[0] + d * std::cos(beta), p1[1] + d * std::sin(beta), p1[2]};
    const double h = distance3(p2, p3d);
    const double gamma = Direction(p2, p3d);
    const double m[3] = {p2[0] + h / 2 * std::cos(gamma), p2[1] + h / 2 * std::sin(gamma), p2[2]};
    return Direction(p1, m);
}

void MidpointCentre(const double p1[3], const double p2[3], double centre[3]) {
    const double d = distance3(p1, p2);
    const double delta = Direction(p1, p2);
    centre[0] = p1[0] + d / 2 * std::cos(delta);
    centre[1] = p1[1] + d / 2 * std::sin(delta);
    centre[2] = p1[2];
}

int RunCLineFAng(void** table, const char* angleText) {
    // Whole degrees: "45.9" is 45; a text that is no finite number is 0.
    const double read =
        angleText ? plat::text::parseNumberOr(
                        angleText, 0, {-std::numeric_limits<int>::max(), std::numeric_limits<int>::max()})
                  : 0;
    const int degrees = static_cast<int>(read);
    return ConstructionLineLoop(table, degrees * clinePi / 180, ZovovText(textInsertionPoint), noPrompt, 0, 0,
                                0, true);
}

int RunCLineAng(void** table) {
    for (;;) {
        double p1[3], p2[3];
        if (!pickPoint(table, nullptr, textRotationAngle, p1) || !pickPoint(table, p1, textSecondPoint, p2))
            return 0;
        if (ConstructionLineLoop(table, Direction(p2, p1), hostDefaultPrompt, noPrompt, 0, 0, 0, false) != 1)
            return 1;
    }
}

int RunCLinePointAng(void** table) {
    return ConstructionLineLoop(table, 0, ZovovText(textInsertionPoint), hostDefaultPrompt, 0, 0, 0, true);
}

int RunCMLineAng(void** table) {
    // The drag holds the line by its first end.
    const double length = ConstructionLineLength(table);
    return ConstructionLineLoop(table, 0, ZovovText(textInsertionPoint), hostDefaultPrompt, length / 2, 0, 0,
                                true);
}

int RunCLPerp2p(void** table) {
    double p1[3], p2[3];
    if (!pickPoint(table, nullptr, textFirstPoint, p1) || !pickPoint(table, p1, textSecondPoint, p2))
        return 0;
    return ConstructionLineLoop(table, Direction(p2, p1) + clinePi / 2, ZovovText(textInsertionPoint),
                                noPrompt, 0, 0, 0, true);
}

int RunCLPerpLine(void** table) {
    double start[3], end[3];
    if (!pickObject(table) || !pickedLineEnds(table, true, start, end))
        return 0;
    wcsToUcs(table, start);
    wcsToUcs(table, end);
    return ConstructionLineLoop(table, Direction(start, end) + clinePi / 2, ZovovText(textInsertionPoint),
                                noPrompt, 0, 0, 0, true);
}

int RunCLMidAng(void** table) {
    double p1[3], p2[3], p3[3];
    if (!pickPoint(table, nullptr, textFirstPoint, p1) || !pickPoint(table, p1, textSecondPoint, p2) ||
        !pickPoint(table, p1, textThirdPoint, p3))
        return 0;
    return ConstructionLineLoop(table, BisectorDirection(p1, p2, p3), noPrompt, noPrompt, 0, p1[0], p1[1],
                                false);
}

int RunCLPerp2pMid(void** table) {
    double p1[3], p2[3];
    if (!pickPoint(table, nullptr, textFirstPoint, p1) || !pickPoint(table, p1, textSecondPoint, p2))
        return 0;
    double centre[3];
    MidpointCentre(p1, p2, centre);
    return ConstructionLineLoop(table, Direction(p2, p1) + clinePi / 2, noPrompt, noPrompt, 0, centre[0],
                                centre[1], false);
}

int CLineLineLoop(void** table, double& angleDefault) {
    for (;;) {
        auto setFilter = outsideSlot<SetSelectionFilterFn>(table, slotSetSelectionFilter);
        if (setFilter) {
            resbuf_16* filter = buildList(0, "LINE", LIST_END);
            setFilter(filter);
            freeResbufList(filter);
        }
        const bool picked = pickObject(table);
        if (setFilter)
            setFilter(nullptr);
        double start[3], end[3];
        if (!picked || !pickedLineEnds(table, false, start, end))
            return 0;
        // The drawing keeps the line in the WCS; the angle and the drag work in the UCS.
        wcsToUcs(table, start);
        wcsToUcs(table, end);
        auto getReal = outsideSlot<GetRealInputFn>(table, slotGetRealInput);
        if (!getReal)
            return 0;
        char prompt[256];
        std::snprintf(prompt, sizeof prompt, ZovovText(textRotationAngleDefault), angleDefault);
        double typed = angleDefault;
        int answer = getReal(prompt, &typed);
        // An entry the prompt cannot take (a decimal comma, a word) is asked
        // for again, and the user is told why; a host that refuses every
        // answer (it cannot ask) ends the command rather than spin.
        const std::string again = std::string(ZovovText(textAngleNotANumber)) + prompt;
        for (int refused = 1; answer == resultError && refused <= angleEntriesRefused; ++refused)
            answer = getReal(again.c_str(), &typed);
        if (answer == resultOk)
            angleDefault = typed;
        else if (answer != 5000) // Enter alone keeps the default
            return 0;
        const double angle = angleDefault * clinePi / 180 + Direction(end, start);
        if (ConstructionLineLoop(table, angle, hostDefaultPrompt, noPrompt, 0, 0, 0, false) != 1)
            return 1;
    }
}

int RunCLineLine(void** table) {
    if (!table)
        return 0;
    // Quiet picks in whole degrees: the variables are set to 0 for the command and restored after it.
    struct Saved {
        const char* name;
        short value;
        bool read;
    } saved[] = {{"CMDECHO", 0, false}, {"GRIDMODE", 0, false}, {"AUNITS", 0, false}};
    for (Saved& s : saved) {
        s.read = readShort(table, s.name, s.value);
        if (s.read)
            writeShort(table, s.name, 0);
    }
    double angleDefault = 0;
    const bool haveDefault = readReal(table, "USERR3", angleDefault);
    if (!haveDefault)
        angleDefault = 0;
    const int result = CLineLineLoop(table, angleDefault);
    for (const Saved& s : saved)
        if (s.read)
            writeShort(table, s.name, s.value);
    if (haveDefault)
        writeReal(table, "USERR3", angleDefault);
    return result;
}

} // namespace zovov
