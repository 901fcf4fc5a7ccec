#include "modules/drenix/water/conduit_calc.h"

#include "common/tzb_database_path.h"
#include "modules/drenix/shared/database_failure.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/water/branch_node.h"
#include "platform/fs/files.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace drenix {

namespace {

constexpr int textConduitSelectPrompt = 200;
constexpr int textCalcFailed = 301;
constexpr int textNoSizeLargeEnough = 319;
// The settings file that cannot be written.
constexpr int textSettingsUnsaved = 373;

// The route page's starting values.
constexpr int startSummation = sumSquares;
constexpr double startVelocity = 1.5;

} // namespace

const plat::text::NumberRange dimHeightRange{1e-3, 1e6};

namespace {

struct Switch {
    const char* section;
    const char* key;
    bool ConduitCalc::*calcMember;
    bool CalcPreviewSettings::*previewMember;
};

// In the order they are read and written ("DimHeight" goes after "ShowDimension").
const Switch switchesBeforeHeight[] = {
    {"Preview", "ShowRiserConnection", nullptr, &CalcPreviewSettings::showRiserConnection},
    {"Preview", "ShowSection", nullptr, &CalcPreviewSettings::showSection},
    {"Preview", "ShowDimension", nullptr, &CalcPreviewSettings::showDimension},
};
const Switch switchesAfterHeight[] = {
    {"Preview", "SelectEndItems", nullptr, &CalcPreviewSettings::selectEndItems},
    {"Preview", "AutoZoom", nullptr, &CalcPreviewSettings::autoZoom},
    {"Calc", "UseParallelDim", &ConduitCalc::useParallelDim, nullptr},
    {"Calc", "ParallelFromEnd", &ConduitCalc::parallelFromEnd, nullptr},
    {"Preview", "ShowParallelPipes", nullptr, &CalcPreviewSettings::showParallelPipes},
    {"Preview", "ShowCalculatedDim", nullptr, &CalcPreviewSettings::showCalculatedDim},
};

bool& member(ConduitCalc& calc, const Switch& s) {
    return s.calcMember ? calc.*(s.calcMember) : calc.previewSettings.*(s.previewMember);
}

CalcSheetRunner sheetRunner = nullptr;

// Whether the node's size is what its element is written with: any node of a
// pipe (the drawn pipe then takes the largest of them), the node of an item's
// largest flow (a riser, a tap, a heater); a circulation input is never written.
bool writesSizeOf(const BranchNode* n) {
    if (n->asPipe())
        return true;
    const ConduitItem* item = n->asItem();
    return item && item->itemType() != itemCirculationInput && item->sizingNode() == n;
}

} // namespace

ConduitCalc::ConduitCalc() {
    // Names as the drawings and TZB_LIN.DAT hold them (CP1250).
    const char* names[materialCount] = {"Ocelov\xE9 pozinkov\xE9 potrub\xED",
                                        "Potrub\xED z nerezav\xEC"
                                        "j\xED"
                                        "c\xED oceli",
                                        "M\xEC"
                                        "d\xEC"
                                        "n\xE9 potrub\xED",
                                        "Plastov\xE9 potrub\xED"};
    const double high[materialCount] = {1.7, 2.0, 2.0, 3.0};
    for (int i = 0; i < materialCount; ++i)
        materials[i] = {names[i], 0.5, high[i], {}};
    previewSettings.previewMode = 1;
}

ConduitCalc::~ConduitCalc() {
    // A run that failed before the profile was known has no file to write to.
    if (!settingsPath.empty())
        writeSettings();
}

bool ConduitCalc::load() {
    auto profilePath = service<export2d::slotGetProfilePath>();
    if (!profilePath)
        return false;
    profilePath(0, profileFolder, sizeof profileFolder);
    profileFolder[sizeof profileFolder - 1] = '\0';
    size_t n = std::strlen(profileFolder);
    if (n == 0)
        return false;
    if (profileFolder[n - 1] == '\\')
        profileFolder[n - 1] = '\0';
    settingsPath = std::string(profileFolder) + "\\DAT\\TzbPlumbingCalc.DAT";
    readSettings();
    // The host gives none for a file it cannot read as a database: the user is
    // told which file and why, once. A file it cannot open it is not asked for:
    // it would name the file in a box of its own.
    databaseLocation = tzbDatabaseLocation(profileFolder, 'Z');
    auto getDatabase = service<export2d::slotGetDatabase>();
    tzbDatabase::Database* database = nullptr;
    if (getDatabase && tzbDatabaseFileFault(databaseLocation) == TzbDatabaseFault::none)
        database = getDatabase('Z');
    databaseUnread = !database;
    return scheme.init(database);
}

void ConduitCalc::readSettings() {
    auto read = [&](const Switch& s) {
        bool& v = member(*this, s);
        v = plat::ini::getInt(settingsPath, s.section, s.key, v ? 1 : 0) != 0;
    };
    for (const Switch& s : switchesBeforeHeight)
        read(s);
    char height[100] = "";
    const std::string current = formatNumber("%.f", previewSettings.dimHeight);
    plat::ini::getString(settingsPath, "Preview", "DimHeight", current.c_str(), height, sizeof height);
    // A damaged height ("nan", a negative or absurd value) keeps the default.
    if (height[0])
        previewSettings.dimHeight =
            plat::text::parseNumberOr(height, previewSettings.dimHeight, dimHeightRange);
    for (const Switch& s : switchesAfterHeight)
        read(s);
    readDimensionLists();
}

void ConduitCalc::reportSettingsUnsaved() {
    if (settingsUnsavedReported)
        return;
    settingsUnsavedReported = true;
    messageBox(withArgument(moduleText(textSettingsUnsaved), "%s", settingsPath),
               plat::MB_OK | plat::MB_ICONWARNING);
}

std::string ConduitCalc::schemeFailureText() const {
    // The scheme's own failures (2 to 5) have texts of their own after the general one.
    const int status = scheme.status;
    return moduleText(status >= 2 && status <= 5 ? textCalcFailed - 1 + status : textCalcFailed);
}

std::string ConduitCalc::loadFailureText() const {
    if (databaseLocation.path.empty())
        return schemeFailureText();
    const TzbDatabaseFault fault = tzbDatabaseFault(databaseLocation, 'Z');
    // A database without items leaves every selection without water elements: the database is the cause.
    if (!databaseUnread && fault != TzbDatabaseFault::noItems)
        return schemeFailureText();
    return databaseFailureText(DatabaseUser::waterCalculation, fault, databaseLocation, databaseUnread);
}

bool ConduitCalc::writeSettings() {
    if (settingsPath.empty())
        return true;
    // The whole set in one replace (joining the sheet's set when one is open).
    plat::ini::Batch set(settingsPath);
    auto write = [&](const Switch& s) { set.write(s.section, s.key, member(*this, s) ? "1" : "0"); };
    for (const Switch& s : switchesBeforeHeight)
        write(s);
    set.write("Preview", "DimHeight", formatNumber("%.f", previewSettings.dimHeight).c_str());
    for (const Switch& s : switchesAfterHeight)
        write(s);
    if (set.commit())
        return true;
    reportSettingsUnsaved();
    return false;
}

void ConduitCalc::readDimensionLists() {
    const std::string file = std::string(profileFolder) + "\\DAT\\TZB_LIN.DAT";
    int unmatched = materialCount;
    for (int n = 0; unmatched > 0; ++n) {
        char key[32], name[512] = "";
        std::snprintf(key, sizeof key, "MJ%d", n);
        plat::ini::getString(file, "MODULE_Z", key, "", name, sizeof name);
        if (!name[0])
            break;
        for (PipeMaterial& m : materials) {
            if (m.name != name)
                continue;
            --unmatched;
            for (int r = 0;; ++r) {
                char rowKey[32], row[2048] = "";
                std::snprintf(rowKey, sizeof rowKey, "DIM%d", r);
                plat::ini::getString(file, "MODULE_Z", rowKey, "", row, sizeof row);
                if (!row[0])
                    break;
                const char* field = row;
                for (int skip = 0; field && skip < n; ++skip) {
                    field = std::strchr(field, ';');
                    if (field)
                        ++field;
                }
                if (!field)
                    continue;
                const char* end = std::strchr(field, ';');
                std::string text(field, end ? static_cast<size_t>(end - field) : std::strlen(field));
                if (!text.empty())
                    m.dimensions.push_back(text);
            }
        }
    }
}

bool ConduitCalc::readNetwork() {
    return scheme.readSelection() && scheme.connect() && scheme.attachPipesToItems();
}

bool ConduitCalc::buildBranches() {
    return scheme.rebuildBranches();
}

double boreOfSize(const std::string& text) {
    // "DxS": outside diameter and wall (plastic, copper, stainless steel);
    // a plain number is already the bore (steel's nominal sizes).
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        const auto v = plat::text::parseNumber(text, {0, 1e6});
        return v ? *v : 0;
    }
    const auto outside = plat::text::parseNumber(std::string_view(text).substr(0, x), {0, 1e6});
    const auto wall = plat::text::parseNumber(std::string_view(text).substr(x + 1), {0, 1e6});
    if (!outside || !wall || *outside - 2 * *wall <= 0)
        return 0;
    return *outside - 2 * *wall;
}

std::string ConduitCalc::pickDimension(int material, double d) const {
    if (material < 0 || material >= materialCount)
        material = 0;
    // The required diameter is a bore: a size is taken by its bore.
    for (const std::string& text : materials[material].dimensions) {
        const double v = boreOfSize(text);
        if (v != 0 && v >= d)
            return text;
    }
    // The diameter itself would be written as a size the material does not have.
    return {};
}

bool ConduitCalc::dimension(int summation, int material, double velocity) {
    if (material < 0 || material >= materialCount)
        material = 0;
    scheme.audit.clearSizeProblems();
    std::unordered_set<const ConduitElement*> unsized;
    for (int pass = 1; pass <= 3; ++pass) {
        if (pass == 2 && !useParallelDim)
            continue;
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<ConduitBranch*> order = scheme.branches[kind];
            if (kind == 2)
                std::reverse(order.begin(), order.end());
            for (ConduitBranch* branch : order) {
                const std::vector<NodePath*>& sections = branch->sectionList();
                const size_t count = sections.size();
                const bool fromEnd = kind == 2 || (pass == 2 && parallelFromEnd);
                for (size_t i = 0; i < count; ++i) {
                    NodePath& section = *sections[fromEnd ? count - 1 - i : i];
                    if (section.empty())
                        continue;
                    if (pass == 1) {
                        // Each node from the consumers it supplies: a riser and the floor pipe it
                        // feeds share a section but not their consumers. Downstream first where a
                        // node takes its children's diameters.
                        if (fromEnd)
                            for (auto n = section.rbegin(); n != section.rend(); ++n)
                                (*n)->setDiameter(requiredDiameter(*n, summation, velocity));
                        else
                            for (BranchNode* n : section)
                                n->setDiameter(requiredDiameter(n, summation, velocity));
                    } else if (pass == 2) {
                        for (BranchNode* n : section) {
                            ConduitPipe* pipe = n->asPipe();
                            if (!pipe)
                                continue;
                            double e = n->diameter();
                            for (const ConduitPipe* q : pipe->parallelPipes())
                                if (!q->nodes().empty())
                                    e = std::max(e, q->nodes().front()->diameter());
                            n->setDiameter(e);
                            for (const ConduitPipe* q : pipe->parallelPipes())
                                if (!q->nodes().empty())
                                    q->nodes().front()->setDiameter(e);
                        }
                    } else {
                        for (BranchNode* n : section) {
                            n->setDimension(pickDimension(material, n->diameter()));
                            if (n->dimension().empty() && writesSizeOf(n) &&
                                unsized.insert(n->element()).second)
                                scheme.audit.addSizeProblem(n,
                                                            noSizeText(materials[material], n->diameter()));
                        }
                    }
                }
            }
        }
    }
    return true;
}

std::string noSizeText(const PipeMaterial& material, double d) {
    return moduleText(textNoSizeLargeEnough) + " " + material.name + ", d = " + formatNumber("%.1f", d) +
           " mm";
}

bool ConduitCalc::writeBack() {
    return scheme.writeBack();
}

int materialIndexOf(const ConduitCalc& calc, const std::string& name) {
    for (int i = 0; i < materialCount; ++i)
        if (!name.empty() && calc.materials[i].name == name)
            return i;
    return 0;
}

void setCalcSheetRunner(CalcSheetRunner runner) {
    sheetRunner = runner;
}

int runCalcSheet(ConduitCalc& calc) {
    // What the sheet keeps as it closes (its size, the velocity history) and
    // the switches its pages set are one replace of the settings file,
    // whichever way the sheet ends: a save stopped half-way leaves the old
    // set or the new one.
    std::optional<plat::ini::Batch> set;
    if (!calc.settingsPath.empty())
        set.emplace(calc.settingsPath);
    int result = plat::IDOK;
    if (sheetRunner) {
        result = sheetRunner(calc);
    } else {
        const int material = materialIndexOf(calc, calc.scheme.materialText);
        calc.scheme.setMaterialText(calc.materials[material].name);
        calc.dimension(startSummation, material, startVelocity);
    }
    calc.writeSettings();
    if (set && !set->commit())
        calc.reportSettingsUnsaved();
    return result;
}

int runPlumbingCalc() {
    auto window = service<export2d::slotGetAcadWindow>();
    if (!window || !window())
        return 0;
    const std::string prompt = moduleText(textConduitSelectPrompt);
    // The picked objects stay in the drawing through the sheet: a CAD closed
    // while it is open saves the drawing whole. They leave it right before the
    // output, in the command's group, whose undo takes back a failed output.
    if (!loadSelection(prompt.c_str()))
        return 0;
    ConduitCalc calc;
    if (!calc.load() || !calc.readNetwork() || !calc.buildBranches()) {
        messageBox(calc.loadFailureText(), plat::MB_OK | plat::MB_ICONERROR);
        return -2;
    }
    if (runCalcSheet(calc) != plat::IDOK)
        return -2;
    // A host that cannot insert the result takes nothing.
    if (!service<export2d::slotDxfEofBin>() || !service<export2d::slotAltEntMakeBin>()) {
        messageBox(moduleText(textNotWritten), plat::MB_OK | plat::MB_ICONERROR);
        return -2;
    }
    // Only what the output writes anew leaves the drawing; every other picked object stays as it is.
    if (!eraseSelection(prompt.c_str(), calc.scheme.replacedEntities()))
        return -2;
    beginOutput();
    calc.writeBack();
    if (finishOutput() < 0) {
        // Nothing went in: the picked objects come back in place of the result,
        // which the message says only once the undo was seen to take.
        tellOutputUnwritten(takeBackSelection());
        return -2;
    }
    return 0;
}

} // namespace drenix
