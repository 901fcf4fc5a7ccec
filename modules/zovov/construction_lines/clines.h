#pragma once
// Construction lines: LINEs of a fixed length on the layer "VXK_CARY" at an
// angle given by a number, by picked points or by a picked line, each written
// to the drawing at once so that the host's move-and-rotate drag can take it
// as the last entity. Everything goes through the module API table given to
// each function (null: no host); a missing slot is skipped or ends the
// command as each function says. Picked points arrive in the UCS; line ends
// are converted to the WCS before they are written. Results: 1 done, 0
// refused, cancelled or failed. Runs on the caller's thread.

#include <cstdint>

struct resbuf_16;

namespace zovov {

// Numbered texts of the prompts.
enum : int {
    textFirstPoint = 24,
    textSecondPoint = 25,
    textThirdPoint = 26,
    textPickLine = 27,
    textInsertionPoint = 28,
    textRotationAngle = 29,
    textRotationAngleDefault = 32,
    textAngleNotANumber = 34, // put before the angle prompt asked again
};

// How many entries in a row the angle prompt asks again for before the
// command ends: a host that cannot ask at all answers every time at once.
inline constexpr int angleEntriesRefused = 10;

// A prompt of the drag: none, or the host's own default text.
inline const char* const noPrompt = nullptr;
inline const char* const hostDefaultPrompt = reinterpret_cast<const char*>(1);

// The layer of every construction line.
inline constexpr const char* constructionLayer = "VXK_CARY";

// The length L = u * l of a construction line: l the real variable USERR2 (10
// when it cannot be read or is 0), u the drawing-units code; 0 without units.
double ConstructionLineLength(void** table);

// The direction from `from` to `to` in [0, 2 pi).
double Direction(const double from[3], const double to[3]);

// Builds the LINE list of a construction line (null when that fails).
resbuf_16* BuildConstructionLine(const double first[3], const double second[3]);

// Writes one construction line in an exchange of its own; 1, or 0 when its
// list cannot be built.
int WriteConstructionLine(void** table, const double first[3], const double second[3]);

// The common body: a line of the construction length at angle `angle`
// (radians) centred on (x, y) of the UCS; without both prompts written once,
// else written and dragged from (x - offset, y) again and again while
// `repeat` holds and the user does not press Escape.
int ConstructionLineLoop(void** table, double angle, const char* movePrompt, const char* rotatePrompt,
                         double offset, double x, double y, bool repeat);

// The body of the line-to-line command: a picked LINE, an angle typed
// relative to it (the default updated with what the user typed), the line
// placed at that angle; pass after pass until a pick or the angle is refused.
// An entry the host cannot read as a number is asked for again, with the
// reason before the prompt, up to `angleEntriesRefused` times in a row.
int CLineLineLoop(void** table, double& angleDefault);

// The commands.
int RunCLineFAng(void** table, const char* angleText);
int RunCLineAng(void** table);
int RunCLinePointAng(void** table);
int RunCMLineAng(void** table);
int RunCLPerp2p(void** table);
int RunCLPerpLine(void** table);
int RunCLMidAng(void** table);
int RunCLPerp2pMid(void** table);
int RunCLineLine(void** table);

// The direction of the bisector line of CLMidAng: from P1 through the
// midpoint of P2 and P3 brought to P2's distance from P1.
double BisectorDirection(const double p1[3], const double p2[3], const double p3[3]);
// The centre of the CLPerp2pMid line: the midpoint of P1 and P2 (z of P1).
void MidpointCentre(const double p1[3], const double p2[3], double centre[3]);

} // namespace zovov
