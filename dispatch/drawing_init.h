#pragma once
// Drawing initialisation: a drawing without the stamp gets units and scale
// (asked of the start module for new drawings), the template block, text,
// linetype and hatch scales, the dimension and table styles and the stamp.
// Always gives 0: the command that needed it ends, the next one finds the
// stamp. Also the small operations that turn environment values into CAD settings.

#include "host/bridge.h"

#include <string>
#include <string_view>
#include <vector>

// The scale a drawing starts with: `scale` when USERI1 can hold it (a whole
// number from 1 to 32767), else the default 50.
constexpr double kDefaultStartScale = 50;
constexpr double kMaxStartScale = 32767;
double startScale(double scale);
// The units a drawing starts with: 1 (metres) or 1000 (millimetres, for anything else).
int startUnits(int units);
// The units of an old drawing from its environment value UNITS (USERR5): 1
// only for the number 1 itself ("1.5" is millimetres, as any other value).
int startUnitsOfText(std::string_view units);
// Stamps of earlier editions: no units question, the template redefined.
bool isOldInitStamp(double stamp);
int initDrawing();
// The environment values the menus and scripts read: VXROOT, VXROOT_ALL,
// VXROOT_USER, VXLTTXT_LAYERS and TZB_OFFSET.
void drawingInitEnvironment();
// The texts initDrawing sends, in order, for the current drawing state (after
// the start module answered): the template insert, the scales with the stamp
// and the units' script, the six dimension styles, the table style, and
// FILEDIA back as the user had it. Writes nothing.
std::vector<std::string> drawingInitTexts();

// The environment value VIECTR as three reals (parts beyond the third ignored).
const double* viewCentreFromEnv();
double dimDblFromEnv();
// What SET_POSMODE sends for the OSMODE value `osMode`: "_OSMODE\n" and the
// number when it is a whole number from 1 to 4095, else nothing ("").
std::string posModeCommand(std::string_view osMode);
// "BYBLOCK" (and its Czech and German names) 0, "BYLAYER" 256, else the
// number from 0 to 256 (anything else 0).
int currentColorNumber();
// "_u\n" n times (once below 2).
void sendUndoSteps(int n);
