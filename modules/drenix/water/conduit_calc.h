#pragma once
// One run of the water-supply calculation: the network scheme, the settings
// file of the calculation (TzbPlumbingCalc.DAT in the profile's DAT folder),
// the four pipe materials with their nominal sizes (TZB_LIN.DAT), and the
// dimensioning that turns every section's required diameter into the
// material's nominal size. `runPlumbingCalc` is the command: selection,
// network, sheet, and the picked objects made anew.

#include "common/tzb_database_path.h"
#include "modules/drenix/water/calc_preview_settings.h"
#include "modules/drenix/water/conduit_scheme.h"
#include "platform/text/number.h"

#include <string>
#include <vector>

namespace drenix {

struct PipeMaterial {
    std::string name;
    double rangeLow = 0, rangeHigh = 0;
    std::vector<std::string> dimensions; // nominal sizes as texts, in file order
};

inline constexpr int materialCount = 4;

// The text heights the settings file and the settings page admit.
extern const plat::text::NumberRange dimHeightRange;

class ConduitCalc {
  public:
    ConduitCalc();
    // Saves the settings when their file is known.
    virtual ~ConduitCalc();
    ConduitCalc(const ConduitCalc&) = delete;
    ConduitCalc& operator=(const ConduitCalc&) = delete;

    bool load();
    void readSettings();
    void readDimensionLists();
    bool readNetwork();
    bool buildBranches();
    // The three passes over every section; always true. An element that no
    // size of the material carries (a pipe, a riser, any item written with a
    // size) keeps no size and is a problem of the audit (the last run's such
    // problems are dropped first).
    bool dimension(int summation, int material, double velocity);
    // The first of the material's sizes whose bore is not below d; empty
    // when none is.
    std::string pickDimension(int material, double d) const;
    bool writeBack();
    // Writes the settings; a file that cannot be written is named to the
    // user (once a run) and false.
    bool writeSettings();
    // Tells the user, once a run, that the settings file cannot be written.
    void reportSettingsUnsaved();
    // The message of a failed load: the building-services database named
    // with what is wrong with it (its file, its folder, its setting, its
    // items), else the failure of the selection.
    std::string loadFailureText() const;
    // The failure text the scheme's status picks: 302 to 305 for its failures 2 to 5, else 301.
    std::string schemeFailureText() const;

    ConduitScheme scheme;
    char profileFolder[260] = {};
    std::string settingsPath;
    CalcPreviewSettings previewSettings;
    PipeMaterial materials[materialCount];
    bool useParallelDim = true;
    bool parallelFromEnd = true;
    // Where the profile keeps the building-services database (set by load),
    // and whether the host gave none for it.
    TzbDatabaseLocation databaseLocation;
    bool databaseUnread = false;
    bool settingsUnsavedReported = false;
};

// The bore of a size text: "DxS" (outside diameter and wall) gives D - 2S, a
// plain number is the bore itself; 0 for a text that is neither.
double boreOfSize(const std::string& text);

// The audit's text of an element that needs the diameter d and that no size of the material carries.
std::string noSizeText(const PipeMaterial& material, double d);

// The index of the material named exactly so; 0 when none is.
int materialIndexOf(const ConduitCalc& calc, const std::string& name);

// The calculation sheet: IDOK when the user confirms. Until the sheet's
// pages exist, the network is dimensioned with the values the route page
// starts with (summation 1, the drawing's material or the first, 1.5 m/s).
// What the sheet saves and the calculation's settings go into the settings
// file together, in one replace, however the sheet ends.
using CalcSheetRunner = int (*)(ConduitCalc& calc);
void setCalcSheetRunner(CalcSheetRunner runner);
int runCalcSheet(ConduitCalc& calc);

// The command TzbPlumbingCalc: 0 when it ended normally or found nothing to
// do, -2 when it failed to start, the sheet was cancelled or the result did
// not go in. The picked objects stay in the drawing until the sheet's OK and
// leave it only in the step that writes them anew.
int runPlumbingCalc();

} // namespace drenix
