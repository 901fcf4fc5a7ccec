#pragma once
// Position bubbles: the data record a bubble dialog carries from the picks to
// the writers, and the arithmetic between them: sizes from the dialog's
// entries, the placement of the centre, the leader's vertices, the number
// positions and the rim points of a cut line, and the plane routines that
// decide whether the foot of a perpendicular lies on a picked line.
//
// Points are three reals (x, y, z) in drawing units, in world coordinates:
// the stored coordinates of picked objects are world values already, and the
// writers' output is inserted in the world system.

namespace zovov {

inline constexpr int bubbleFieldHandle = 100;
inline constexpr int bubbleFieldBlockName = 30;
inline constexpr int bubbleFieldText = 300;
inline constexpr int bubbleFieldLayer = 50;
inline constexpr int bubbleFieldArrowBlock = 40;

// One bubble, from the picks through the dialog to the writers. Both bubble
// dialogs hold one; the fields a dialog has no use for stay as initialised.
struct BubbleData {
    // Call data.
    int type = 1;     // 1-6
    int units = 1000; // drawing-units code: 1 makes sizes 1000 times smaller
    double scale = 1.0;
    int callerColour = 256;
    bool useCallerColour = false; // colour entry "Nastavená" chosen
    short attributeColour = 0;

    // Sizes (ApplySizeRules).
    double diameter = 1.0;   // D, also the INSERT's scale
    double textHeight = 0.0; // H
    double widthFactor = 1.0;
    double angle = 0.0;        // θ, radians
    double arrowSize = 0.0;    // A (leader bubbles)
    double leaderLength = 0.0; // L (leader bubbles)
    double numberOffset = 0.2; // D/5 once placed
    int shape = 1;             // leader shape 1-3

    // Texts; each field holds one byte less than its size and a terminator.
    char handle[bubbleFieldHandle] = {};
    char associationId[bubbleFieldHandle] = {};
    char blockName1[bubbleFieldBlockName] = "vxposition3"; // one number
    char blockName2[bubbleFieldBlockName] = "vxposition4"; // two numbers
    char text1[bubbleFieldText] = {};
    char text2[bubbleFieldText] = {};
    char textLayer[bubbleFieldLayer] = {};
    char arrowBlockName[bubbleFieldArrowBlock] = {};

    // Points.
    double centre[3] = {};       // P of the point bubbles, c of the leader bubbles
    double number1[3] = {};      // C: NUM1 of the two-number bubbles
    double number2[3] = {};      // T: NUM2
    double leaderStart[3] = {};  // S, the picked line's start (arrow end)
    double leaderEnd[3] = {};    // E, the picked line's end
    double shoulderEnd[3] = {};  // Q1
    double bend[3] = {};         // Q2 (shapes 1 and 2)
    double firstLineEnd[3] = {}; // E1, end of the first line of a cut bubble
    double secondStart[3] = {};  // S2
    double secondEnd[3] = {};    // E2
    double rim1[3] = {};         // R1, toward S2
    double rim2[3] = {};         // R2, toward E2

    bool TwoNumbers() const { return type == 2 || type == 4 || type == 6; }
    const char* BlockName() const { return TwoNumbers() ? blockName2 : blockName1; }
};

// The dialog's entries as typed (paper sizes, degrees).
struct BubbleEntries {
    double textHeight = 2.5;     // h
    double diameter = 10.0;      // d
    double diameterCoef = 4.0;   // k1
    double heightCoef = 0.25;    // k2
    bool circleFromText = true;  // "Kružnice podle textu"
    bool textFromCircle = false; // "Text podle kružnice"
    double angleDegrees = 0.0;   // α
    double arrowSize = 2.5;      // a (leader bubbles)
    double leaderLength = 10.0;  // l (leader bubbles)
};

// Distance and angle tolerance of the plane routines.
inline constexpr double bubbleTolerance = 0.0001;

// -1, 0 or 1. A zero tol compares plainly; otherwise values closer than
// ten times tol are equal (directions are compared in steps of 0.001 rad).
int CompareQuantised(double a, double b, double tol);
// The 3D distance of p and q is below tol.
bool PointsNear(const double p[3], const double q[3], double tol);
// 0 on the segment P1-P2, 1 on the line behind P1, 2 beyond P2, -1 off it.
int ClassifyOnSegment(const double p1[3], const double p2[3], const double x[3]);
// In the xy plane: 1 collinear, 2 parallel (x, t and u untouched), 3 crossing
// at x = P1 + t (P2 - P1) (z 0), with u the parameter on A-B.
int IntersectLines2D(const double p1[3], const double p2[3], const double a[3], const double b[3],
                     double x[3], double& t, double& u);

// The foot of the perpendicular from e1 onto the line s2-e2 into `foot`
// (z 0; (0, 0, 0) when s2 and e2 coincide) and where it lies on the segment
// (ClassifyOnSegment): a pick of a cut bubble is accepted only for 0.
int FootOfPerpendicular(const double e1[3], const double s2[3], const double e2[3], double foot[3]);

// D, H, θ, A, L and the number offset from the entries and the record's
// scale and units.
void ApplySizeRules(BubbleData& bubble, const BubbleEntries& entries);
// Leader bubbles (types 3, 4): from S, E, the shape, L, D and θ the shoulder
// end, the bend, the centre and the number positions. False (nothing set)
// for a shape other than 1-3.
bool PlaceLeaderBubble(BubbleData& bubble);
// Point and cut bubbles (types 1, 2, 5, 6): number positions about the
// centre and, for the cut bubbles, the rim points toward S2 and E2.
void PlacePointBubble(BubbleData& bubble);
// The arrow block of the "Vxline" arrowhead for a line picked from S to E:
// "_VXLINE1" or "_VXLINE2".
const char* LineEndArrowBlock(const double s[3], const double e[3]);

} // namespace zovov
