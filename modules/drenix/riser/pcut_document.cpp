#include "modules/drenix/riser/pcut_document.h"

#include "modules/drenix/riser/floor_rule.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/shared/tzb_element.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"
#include "varnadb/tzb_database.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>

namespace drenix {

namespace ini = plat::ini;

namespace {

// What FLOOR_INFO holds for each floor after its key.
constexpr const char* floorInfoSuffixes[] = {"_LEVEL", "_LEVEL_TYPED", "_HEIGHT", "_SOFFIT", "_CEILING"};

// Numbered texts of the module's resources.
enum : int {
    textStandKind1 = 101,
    textCleaningYes = 110,
    textStackPipe = 120,
    textStackPipe2 = 121,
    textOutletYes = 126,
    textVariant = 128,
    textFlowLabel = 129,
    textSizeLabel = 130,
    textSmallDnProduct = 131,
    textConnectionType = 132,
    textDefaultProductCode = 133,
    textConnectionMaterial = 134,
    textStandPipeMaterial = 135,
    textStandPipeLayer = 136,
    textUnit = 137,
    textProductKey = 138,
    textMaterialKey = 139,
    textDnKey = 140,
    textDefaultLayerWord = 145,
    textDefaultFloor = 146,
    textFloorWithoutHeight = 612,
    textFixtureLayer = 150,
};

constexpr double deg45 = 0.7853981633974483;
constexpr double deg67 = 1.1780972450961724;
constexpr double deg87 = 1.5271630954950384;

bool equalNoCase(const std::string& a, const char* b) {
    return b && plat::text::equalsAsciiNoCase(a, b);
}

} // namespace

PCutDocument::PCutDocument() : settings(std::make_unique<PCutSettings>()) {
    char drenixDat[260] = {}, tzbSet[260] = {}, tzbIni[260] = {};
    dataPath(drenixDat, "\\DAT\\Drenix.DAT");
    dataPath(tzbSet, "\\DAT\\TZB_SET.DAT");
    dataPath(tzbIni, "\\DAT\\TZB.INI");
    descriptionStore.SetFiles(drenixDat, tzbSet, tzbIni);
}

PCutDocument::~PCutDocument() = default;

void PCutDocument::initFromHost() {
    for (int i = 0; i < 3; ++i)
        standKindNames[static_cast<size_t>(i)] = moduleText(textStandKind1 + i);
    cleaningYesWord = moduleText(textCleaningYes);
    variantWord = moduleText(textVariant);
    outletYesWord = moduleText(textOutletYes);
    stackPipeWord = moduleText(textStackPipe);
    stackPipeWord2 = moduleText(textStackPipe2);
    flowLabelFormat = moduleText(textFlowLabel);
    sizeLabelFormat = moduleText(textSizeLabel);
    smallDnProduct = moduleText(textSmallDnProduct);
    fixtureLayer = moduleText(textFixtureLayer, "Z-zar_predmety");
    defaultProductCode = moduleText(textDefaultProductCode);
    unitText = moduleText(textUnit);
    productKey = moduleText(textProductKey);
    materialKey = moduleText(textMaterialKey);
    dnKey = moduleText(textDnKey);
    settings->standPipeProduct = moduleText(textSmallDnProduct);
    settings->standPipeMaterial = moduleText(textStandPipeMaterial);
    settings->standPipeLayer = moduleText(textStandPipeLayer);
    settings->connectionProduct = moduleText(textSmallDnProduct);
    settings->connectionType = moduleText(textConnectionType);
    settings->connectionMaterial = moduleText(textConnectionMaterial);

    exactTolerance.setEqualPoint(1e-6);
    exactTolerance.setEqualVector(1e-6);
    const double link = millimetresTextToUnits("0.1"), end = millimetresTextToUnits("0.5");
    linkTolerance.setEqualPoint(link);
    linkTolerance.setEqualVector(link);
    endTolerance.setEqualPoint(end);
    endTolerance.setEqualVector(end);

    auto getVar = service<export2d::slotGetVar>();
    if (getVar)
        if (const resbuf_16* style = getVar("TEXTSTYLE", typeString); style && style->code == typeString) {
            const std::string name = style->value.text ? style->value.text : "";
            settings->textStyle = settings->riserStyle = settings->titleStyle = name;
        }
    currentLayer = "0";
    defaultLayerWord = moduleText(textDefaultLayerWord);
    if (getVar)
        if (const resbuf_16* layer = getVar("CLAYER", typeString);
            layer && layer->code == typeString && hasText(layer->value.text))
            currentLayer = layer->value.text;
    if (getVar)
        if (const resbuf_16* dir = getVar("UCSXDIR", typePoint3d);
            dir && (dir->code == typePoint3d || dir->code == typePoint2d))
            xAxis = {dir->value.point[0], dir->value.point[1]};
    xAxis = xAxis.isZeroLength() ? GcGeVector2d(1, 0) : xAxis.normal();
    yAxis = {-xAxis.y, xAxis.x};
    labelIndex = tzbPropertyIndex(hostApi, 'Z', "_LABEL");
    nameIndex = tzbPropertyIndex(hostApi, 'Z', "_NAME");
}

std::string PCutDocument::dataFile(const char* suffix) const {
    char path[260] = {};
    dataPath(path, suffix);
    return path;
}

void PCutDocument::loadSettingsAndFloors() {
    if (!service<export2d::slotGetProfilePath>())
        return;
    const std::string file = dataFile("\\DAT\\Drenix.DAT");
    settings->load(file);
    refusedValues = settings->refused;
    setAsideValues.clear();
    floors.clear();
    for (const auto& e : elements)
        if (e->type == 1)
            ensureFloor(static_cast<PCutStandMark&>(*e).floorName.c_str());
    if (floors.empty()) {
        const std::string name = moduleText(textDefaultFloor);
        if (ensureFloor(name.c_str()) >= 0)
            for (const auto& e : elements)
                if (e->type == 1)
                    static_cast<PCutStandMark&>(*e).setFloorName(name.c_str());
    }
    // Where the plan draws each floor along the y axis: how far its stand
    // marks and fixtures reach.
    for (int type : {1, 3})
        for (const auto& e : elements) {
            if (e->type != type)
                continue;
            const std::string& name = type == 1 ? static_cast<const PCutStandMark&>(*e).floorName
                                                : static_cast<const PCutFixture&>(*e).floorName;
            PCutFloor* f = findFloor(name.c_str());
            if (!f || (type == 3 && !f->planned))
                continue;
            const double y = yAxis.dotProduct(e->position.asVector());
            if (!f->planned)
                f->planLow = f->planHigh = y, f->planned = true;
            f->planLow = std::min(f->planLow, y);
            f->planHigh = std::max(f->planHigh, y);
        }
    // Each floor's values in FLOOR_INFO; a level the user typed places its
    // floor. A stored level that is no number is refused where it is used:
    // typed, or the lowest ruled floor's. Values that are numbers but break
    // the floor rule are set aside, named with their key and text, and the
    // floor takes the defaults (a level: the order of the names) instead.
    struct StoredLevel {
        std::string name, key, text;
        bool usable, refused; // refused: marked typed, so listed already
    };
    std::vector<StoredLevel> levelStored;
    auto setAside = [&](const std::string& key, const std::string& text, const std::string& why) {
        setAsideValues.push_back(key + " = " + text + ": " + why);
    };
    checkFloorDefaults(file, setAside);
    auto storedUnder = [&](const std::string& key) {
        return std::any_of(
            std::begin(floorInfoSuffixes), std::end(floorInfoSuffixes),
            [&](const char* suffix) { return ini::readValue(file, "FLOOR_INFO", key + suffix); });
    };
    // INI keys are one key in any case.
    auto sameKey = [](const std::string& a, const std::string& b) {
        return plat::fs::foldCase(a) == plat::fs::foldCase(b);
    };
    for (PCutFloor& f : floors) {
        std::string key, old;
        const bool keyed = floorKey(f.name.c_str(), key);
        // Values stored under the old key, which joined names one blank or
        // a backslash apart, are this floor's when it has none under its
        // own key and no other floor of the plan has that key, old or new.
        f.oldKey.clear();
        const auto claims = [&](const PCutFloor& g) {
            std::string other;
            return &g != &f && ((floorKey(g.name.c_str(), other) && sameKey(other, old)) ||
                                (oldFloorKey(g.name.c_str(), other) && sameKey(other, old)));
        };
        if (keyed && oldFloorKey(f.name.c_str(), old) && !sameKey(old, key) && !storedUnder(key) &&
            storedUnder(old) && std::none_of(floors.begin(), floors.end(), claims))
            key = f.oldKey = old;
        // Else under another name of the floor, whichever the drawing met
        // first; two names share a floor only when they are one storey.
        if (keyed && f.oldKey.empty() && !storedUnder(key))
            for (const std::string& name : f.otherNames)
                if (std::string other; floorKey(name.c_str(), other) && storedUnder(other)) {
                    key = other;
                    break;
                }
        // The whole value: a level stored far out runs past any fixed buffer.
        auto text = [&](const char* suffix) {
            return ini::readValue(file, "FLOOR_INFO", key + suffix).value_or("");
        };
        auto number = [](const std::string& value, double& field) {
            const std::optional<double> v = plat::text::parseNumber(value);
            if (!v || !std::isfinite(millimetresToUnits(*v)))
                return false;
            return field = millimetresToUnits(*v), true;
        };
        // The stored text when it was taken as the field's number.
        auto read = [&](const char* suffix, double& field) -> std::string {
            const std::string value = text(suffix);
            if (value.empty())
                return "";
            if (number(value, field))
                return value;
            refusedValues.push_back("FLOOR_INFO " + key + suffix);
            return "";
        };
        f.height = settings->floorHeight;
        f.soffit = settings->floorSoffit;
        f.ceiling = settings->floorCeiling;
        if (!keyed)
            continue;
        double typed = 0;
        const bool typedMark = number(text("_LEVEL_TYPED"), typed) && typed != 0;
        if (const std::string value = text("_LEVEL"); !value.empty()) {
            const bool usable = number(value, f.level);
            levelStored.push_back({f.name, key, value, usable, typedMark && !usable});
            f.levelTyped = typedMark && usable;
            if (typedMark && !usable)
                refusedValues.push_back("FLOOR_INFO " + key + "_LEVEL");
        }
        // Each value the rule refuses gives way to the default, named; its
        // text is cleared, so that it is named once.
        std::string height = read("_HEIGHT", f.height), soffit = read("_SOFFIT", f.soffit),
                    ceiling = read("_CEILING", f.ceiling);
        auto giveWay = [&](const char* suffix, std::string& text, double& field, double fallback,
                           const std::string& why) {
            if (text.empty() || why.empty())
                return;
            setAside("FLOOR_INFO " + key + suffix, text, why);
            field = fallback;
            text.clear();
        };
        giveWay("_SOFFIT", soffit, f.soffit, settings->floorSoffit,
                floor_rule::thicknessRefusal(soffit, f.soffit));
        giveWay("_CEILING", ceiling, f.ceiling, settings->floorCeiling,
                floor_rule::thicknessRefusal(ceiling, f.ceiling));
        giveWay("_HEIGHT", height, f.height, settings->floorHeight,
                floor_rule::storeyRefusal(f.name, f.height, 0, 0));
        // Slab and soffit under the storey: the stored ones give way first,
        // then the stored height (the defaults keep the rule).
        if (const std::string why = floor_rule::storeyRefusal(f.name, f.height, f.ceiling, f.soffit);
            !why.empty()) {
            giveWay("_SOFFIT", soffit, f.soffit, settings->floorSoffit, why);
            giveWay("_CEILING", ceiling, f.ceiling, settings->floorCeiling, why);
            giveWay("_HEIGHT", height, f.height, settings->floorHeight,
                    floor_rule::storeyRefusal(f.name, f.height, f.ceiling, f.soffit).empty() ? "" : why);
        }
    }
    // Stored levels checked as the page checks a typed one: every storey
    // they make, from a floor to the next, keeps the rule. The first storey
    // that breaks it, bottom up, sets aside the typed level above it (else
    // the one below it); between floors the rule placed, the level they
    // hang from (only a far one puts them within a float's step).
    std::vector<std::string> levelsSetAside;
    const auto stored = [&](const PCutFloor& f) {
        return std::find(levelsSetAside.begin(), levelsSetAside.end(), f.name) == levelsSetAside.end() &&
               std::any_of(levelStored.begin(), levelStored.end(),
                           [&](const StoredLevel& l) { return l.name == f.name; });
    };
    for (;;) {
        placeFloors(floors, stored);
        std::string why;
        size_t i = 0;
        for (; i + 1 < floors.size() && why.empty(); ++i) {
            const PCutFloor &a = floors[i], &b = floors[i + 1];
            const double storey = b.level - a.level;
            // Floors nearer than a storey are one floor twice: said as the page says it.
            why = storey < millimetresToUnits(floor_rule::leastStoreyMm)
                      ? floor_rule::levelsRefusal(a.name, b.name, storey)
                      : floor_rule::storeyRefusal(a.name, storey, a.ceiling, a.soffit);
        }
        if (why.empty())
            break;
        PCutFloor &low = floors[i - 1], &up = floors[i];
        PCutFloor* culprit = up.levelTyped ? &up : low.levelTyped ? &low : nullptr;
        // Two floors the rule placed: the level they hang from, the typed
        // one they stand on, else the lowest ruled floor's stored level,
        // else the typed one they stand under.
        for (size_t k = i - 1; !culprit && k-- > 0;)
            if (floors[k].levelTyped)
                culprit = &floors[k];
        if (!culprit) {
            const auto base =
                std::find_if(floors.begin(), floors.end(), [](const PCutFloor& f) { return !f.levelTyped; });
            if (base != floors.end() && stored(*base))
                culprit = &*base;
        }
        for (size_t k = i + 1; !culprit && k < floors.size(); ++k)
            if (floors[k].levelTyped)
                culprit = &floors[k];
        if (!culprit)
            break;
        const auto l = std::find_if(levelStored.begin(), levelStored.end(),
                                    [&](const StoredLevel& s) { return s.name == culprit->name; });
        if (l != levelStored.end())
            setAside("FLOOR_INFO " + l->key + "_LEVEL", l->text, why);
        levelsSetAside.push_back(culprit->name);
        culprit->levelTyped = false;
    }
    // The lowest ruled floor's stored level is the base of the others.
    const auto lowestRuled =
        std::find_if(floors.begin(), floors.end(), [](const PCutFloor& f) { return !f.levelTyped; });
    const auto base = std::find_if(levelStored.begin(), levelStored.end(), [&](const StoredLevel& l) {
        return lowestRuled != floors.end() && l.name == lowestRuled->name;
    });
    if (base != levelStored.end() && !base->usable && !base->refused)
        refusedValues.push_back("FLOOR_INFO " + base->key + "_LEVEL");
    for (const PCutFloor& f : floors)
        if (std::string key; !std::isfinite(f.level + f.height) && floorKey(f.name.c_str(), key))
            refusedValues.push_back("FLOOR_INFO " + key + "_HEIGHT");
    for (size_t i = 0; i < floors.size(); ++i)
        floors[i].order = static_cast<int>(i) + 1;
    // Among the typed floors too: a ruled floor whose place a typed one shares is guessed.
    markGuessedFloors(floors);
    markLevelsAgainstNames(floors);
    // The remembered heights the top-height combo offers, by the same rule.
    if (!floors.empty()) {
        std::vector<double> kept;
        for (size_t i = 0; i < settings->heights.size(); ++i) {
            const std::string key = "HEIGHT_" + std::to_string(i);
            if (const std::string why =
                    floor_rule::storeyRefusal(floors.back().name, settings->heights[i], 0, 0);
                !why.empty())
                setAside("FLOOR_PAGE " + key, ini::readValue(file, "FLOOR_PAGE", key).value_or(""), why);
            else
                kept.push_back(settings->heights[i]);
        }
        settings->heights = std::move(kept);
    }
    readDescriptionSettings(descriptionStore, *settings, exactTolerance.equalPoint());

    productLines.clear();
    selectedProductLine = nullptr;
    const std::string lines = dataFile("\\DAT\\TZB_LIN.DAT");
    for (int n = 0; n < 200; ++n) {
        char text[260];
        ini::getString(lines, "MODULE_Z", std::to_string(n).c_str(), "", text, sizeof text);
        if (!*text)
            break;
        const std::string value = text;
        const size_t first = value.find(';');
        ProductLine line;
        line.elementCode = value.substr(0, first);
        if (line.elementCode.empty())
            continue;
        if (first != std::string::npos && first + 1 < value.size()) {
            const size_t second = value.find(';', first + 1);
            const std::string name =
                value.substr(first + 1, second == std::string::npos ? second : second - first - 1);
            if (!name.empty()) {
                line.productName = name;
                if (second != std::string::npos && second + 1 < value.size()) {
                    const size_t third = value.find(';', second + 1);
                    line.productCode =
                        value.substr(second + 1, third == std::string::npos ? third : third - second - 1);
                }
            }
        }
        productLines.push_back(line);
    }
    materialNames.clear();
    for (int n = 0; n < 200; ++n) {
        char key[16], text[260];
        std::snprintf(key, sizeof key, "MAT%d", n);
        ini::getString(lines, "MODULE_Z", key, "", text, sizeof text);
        if (!*text)
            break;
        materialNames.emplace_back(text);
    }
}

void PCutDocument::checkFloorDefaults(
    const std::string& file,
    const std::function<void(const std::string&, const std::string&, const std::string&)>& setAside) {
    // The floor values of FLOOR_PAGE stand for every floor FLOOR_INFO says
    // nothing of: held to the rule, else the built-in ones.
    const PCutSettings builtIn;
    auto text = [&](const char* key) { return ini::readValue(file, "FLOOR_PAGE", key).value_or(""); };
    const std::string everyFloor = moduleText(textFloorWithoutHeight);
    if (const std::string why = floor_rule::storeyRefusal(everyFloor, settings->floorHeight, 0, 0);
        !why.empty())
        setAside("FLOOR_PAGE FLOOR_HEIGHT", text("FLOOR_HEIGHT"), why),
            settings->floorHeight = builtIn.floorHeight;
    for (auto [key, field, fallback] :
         {std::tuple{"FLOOR_SOFFIT", &settings->floorSoffit, builtIn.floorSoffit},
          std::tuple{"FLOOR_CEILING", &settings->floorCeiling, builtIn.floorCeiling}})
        if (const std::string why = floor_rule::thicknessRefusal(text(key), *field); !why.empty())
            setAside(std::string("FLOOR_PAGE ") + key, text(key), why), *field = fallback;
    if (const std::string why = floor_rule::storeyRefusal(everyFloor, settings->floorHeight,
                                                          settings->floorCeiling, settings->floorSoffit);
        !why.empty()) {
        for (const char* key : {"FLOOR_SOFFIT", "FLOOR_CEILING"})
            if (!text(key).empty())
                setAside(std::string("FLOOR_PAGE ") + key, text(key), why);
        settings->floorSoffit = builtIn.floorSoffit, settings->floorCeiling = builtIn.floorCeiling;
    }
}

void PCutDocument::placeFloors(std::vector<PCutFloor>& floors,
                               const std::function<bool(const PCutFloor&)>& levelStored) const {
    // The floors the user gave no level are ordered by their names and the
    // plan. Floor plans side by side stand a few centimetres apart along y:
    // only clear space of a fifth of a metre draws one floor over another.
    const double clearance = millimetresToUnits(200);
    std::vector<PCutFloor> ruled, typed;
    for (PCutFloor& f : floors)
        (f.levelTyped ? typed : ruled).push_back(std::move(f));
    // Where the rule alone would put every floor: for a typed floor level
    // with a ruled one, and for ruled floors no stored level starts.
    std::vector<std::string> byRule;
    if (!typed.empty()) {
        std::vector<PCutFloor> all = ruled;
        all.insert(all.end(), typed.begin(), typed.end());
        orderFloors(all, clearance);
        for (const PCutFloor& f : all)
            byRule.push_back(f.name);
    }
    auto rulePlace = [&](const PCutFloor& f) {
        return std::find(byRule.begin(), byRule.end(), f.name) - byRule.begin();
    };
    orderFloors(ruled, clearance);
    // Floors typed on one level in the names' order: the upper of two is the one said.
    std::stable_sort(typed.begin(), typed.end(), [&](const PCutFloor& a, const PCutFloor& b) {
        return a.level < b.level || (a.level == b.level && rulePlace(a) < rulePlace(b));
    });
    // Bottom up from the lowest ruled floor's stored level, each floor where
    // the one below ends; a typed floor at its level, taken in as soon as the
    // floors below reach it. Without a stored level the ruled floors the rule
    // puts under the first typed floor stand under it.
    double level = 0;
    if (!ruled.empty() && levelStored(ruled.front())) {
        level = ruled.front().level;
    } else if (!ruled.empty() && !typed.empty()) {
        const PCutFloor* first = &typed.front();
        for (const PCutFloor& t : typed)
            if (rulePlace(t) < rulePlace(*first))
                first = &t;
        level = first->level;
        for (const PCutFloor& r : ruled)
            if (rulePlace(r) < rulePlace(*first))
                level -= r.height;
    }
    // A typed floor where the next ruled one would stand comes first: the
    // ruled one put there would share its level (the page saves each
    // floor's height up to the next floor's level, typed or not).
    floors.clear();
    for (size_t r = 0, t = 0; r < ruled.size() || t < typed.size();) {
        const bool typedNext = t < typed.size() && (r == ruled.size() || typed[t].level <= level);
        PCutFloor& f = typedNext ? typed[t++] : ruled[r++];
        if (!f.levelTyped)
            f.level = level;
        level = f.level + f.height;
        floors.push_back(std::move(f));
    }
}

void PCutDocument::saveFloors() {
    if (!service<export2d::slotGetProfilePath>())
        return;
    const std::string file = dataFile("\\DAT\\Drenix.DAT");
    ini::Batch batch(file); // the settings and the floors in one replace
    settings->save(file);
    for (const PCutFloor& f : floors) {
        std::string key;
        if (!floorKey(f.name.c_str(), key))
            continue;
        // Decimals as typed: a level typed "9000,5" is drawn at 9000.5 and read back so.
        auto write = [&](const char* suffix, double units) {
            ini::writeString(file, "FLOOR_INFO", (key + suffix).c_str(),
                             floor_rule::keptText(units, '.').c_str());
        };
        write("_LEVEL", f.level);
        // A floor given back to the rule loses its mark, or the next run would keep the level.
        ini::writeString(file, "FLOOR_INFO", (key + "_LEVEL_TYPED").c_str(), f.levelTyped ? "1" : nullptr);
        write("_HEIGHT", f.height);
        write("_SOFFIT", f.soffit);
        write("_CEILING", f.ceiling);
        // Moved to its own key: left under the old one, the values would be
        // read for another floor the old key joins with this one.
        if (!f.oldKey.empty())
            for (const char* suffix : floorInfoSuffixes)
                ini::writeString(file, "FLOOR_INFO", (f.oldKey + suffix).c_str(), nullptr);
        // Under the floor's other names, they would outlive a change saved
        // under its own and be read back when the drawing meets them first.
        for (const std::string& name : f.otherNames)
            if (std::string other;
                floorKey(name.c_str(), other) && plat::fs::foldCase(other) != plat::fs::foldCase(key))
                for (const char* suffix : floorInfoSuffixes)
                    ini::writeString(file, "FLOOR_INFO", (other + suffix).c_str(), nullptr);
    }
    batch.commit();
}

void PCutDocument::productCode(std::string& out) const {
    out = selectedProductLine ? selectedProductLine->productCode : defaultProductCode;
}

void PCutDocument::layerWithFallbacks(const std::string& setting, std::string& out) const {
    out = setting.empty() ? "0" : setting;
    if (isDefaultLayerWord(out.c_str()) || out.find('*') != std::string::npos)
        out = currentLayer;
}

void PCutDocument::textLayer(std::string& out, const TzbElement* definitionElement) const {
    layerWithFallbacks(settings->textLayer, out);
    if (definitionElement && settings->readLayerFromElement)
        out = definitionElement->properties.layer + settings->textBehind;
}

void PCutDocument::riserTextLayer(std::string& out) const {
    layerWithFallbacks(settings->riserLayer, out);
}
void PCutDocument::riserBubbleLayer(std::string& out) const {
    layerWithFallbacks(settings->riserBubbleLayer, out);
}
void PCutDocument::titleLayer(std::string& out) const {
    layerWithFallbacks(settings->titleLayer, out);
}
void PCutDocument::standPipeLayer(std::string& out) const {
    layerWithFallbacks(settings->standPipeLayer, out);
}

bool PCutDocument::isDefaultLayerWord(const char* text) const {
    return text && equalNoCase(defaultLayerWord, text);
}

int PCutDocument::standMarkKind(const char* name) const {
    if (!name)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (equalNoCase(standKindNames[static_cast<size_t>(i)], name))
            return i + 1;
    return 0;
}

int PCutDocument::standPartType(const char* text) const {
    if (!text)
        return 197;
    if (stackPipeWord == text)
        return 16771;
    if (stackPipeWord2 == text)
        return 2162689;
    return 197;
}

bool PCutDocument::isCleaningYes(const char* text) const {
    return text && cleaningYesWord == text;
}

double PCutDocument::cleaningHeightFromText(const char* text) const {
    return hasText(text) ? millimetresTextToUnits(text) : -1.0;
}

double PCutDocument::levelFromText(const char* text) const {
    return hasText(text) ? millimetresTextToUnits(text) : 0.0;
}

bool PCutDocument::isOutletYes(const char* text) const {
    return text && outletYesWord == text;
}

bool PCutDocument::isVariantWord(const char* text) const {
    return text && equalNoCase(variantWord, text);
}

double PCutDocument::branchAngle() const {
    return settings->jointAngleType == 0 ? deg87 : settings->jointAngleType == 1 ? deg67 : deg45;
}

bool PCutDocument::secondBranchAngle(double& angle) const {
    if (settings->jointAngleType == 0)
        return angle = deg67, true;
    if (settings->jointAngleType == 1)
        return angle = deg45, true;
    return false;
}

double PCutDocument::angle45() {
    return deg45;
}

double PCutDocument::defaultBranchAngle() {
    return deg87;
}

double PCutDocument::sectionX(const GcGePoint2d& p) const {
    return xAxis.dotProduct(p - basePoint);
}

double PCutDocument::sectionLevel(const GcGePoint2d& p) const {
    return yAxis.dotProduct(p - basePoint);
}

double PCutDocument::dropToWholeMillimetre(double level) const {
    const double mm = millimetresToUnits(1.0);
    if (!(mm > 0))
        return 0.0;
    const double v = level / mm, part = v - std::floor(v + 1e-6);
    return part > 1e-6 ? part * mm : 0.0;
}

void PCutDocument::growExtents(const GcGePoint2d& p, GcGePoint2d& min, GcGePoint2d& max) const {
    const double px = sectionX(p), py = sectionLevel(p);
    const double x0 = sectionX(min), y0 = sectionLevel(min), x1 = sectionX(max), y1 = sectionLevel(max);
    min = sectionPoint(std::min(px, x0), std::min(py, y0));
    max = sectionPoint(std::max(px, x1), std::max(py, y1));
}

GcGePoint2d PCutDocument::sectionPoint(double x, double level) const {
    return basePoint + xAxis * x + yAxis * level;
}

int PCutDocument::ensureFloor(const char* name) {
    if (!hasText(name))
        return -1;
    int index = -1;
    if (PCutFloor* f = findFloor(name, &index)) {
        if (f->name != name &&
            std::find(f->otherNames.begin(), f->otherNames.end(), name) == f->otherNames.end())
            f->otherNames.emplace_back(name);
        return index;
    }
    PCutFloor floor;
    floor.name = name;
    floors.push_back(floor);
    return static_cast<int>(floors.size()) - 1;
}

PCutFloor* PCutDocument::findFloor(const char* name, int* index) {
    for (size_t i = 0; i < floors.size(); ++i)
        if (compareStoreys(floors[i].name.c_str(), name) == 0) {
            if (index)
                *index = static_cast<int>(i);
            return &floors[i];
        }
    return nullptr;
}

PCutFloor* PCutDocument::floorAtLevel(const GcGePoint2d& p, int* index) {
    const double level = yAxis.dotProduct(p - basePoint);
    for (size_t i = 0; i < floors.size(); ++i)
        if (floors[i].level < level && level <= floors[i].level + floors[i].height) {
            if (index)
                *index = static_cast<int>(i);
            return &floors[i];
        }
    return nullptr;
}

PCutPipeSize* PCutDocument::findPipeSize(const char* dn, int* index) {
    for (size_t i = 0; i < pipeSizes.size(); ++i)
        if (compareDn(pipeSizes[i].dn.c_str(), dn) == 0) {
            if (index)
                *index = static_cast<int>(i);
            return &pipeSizes[i];
        }
    return nullptr;
}

PCutPipeSize* PCutDocument::findNextPipeSize(const char* dn, int* index) {
    int i = -1;
    if (!findPipeSize(dn, &i) || i + 1 >= static_cast<int>(pipeSizes.size()))
        return nullptr;
    if (index)
        *index = i + 1;
    return &pipeSizes[static_cast<size_t>(i + 1)];
}

PCutPipeSize* PCutDocument::firstSizeNotBelow(const char* dn, int* index) {
    if (!hasText(dn))
        return nullptr;
    for (size_t i = 0; i < pipeSizes.size(); ++i)
        if (compareDn(pipeSizes[i].dn.c_str(), dn) >= 0) {
            if (index)
                *index = static_cast<int>(i);
            return &pipeSizes[i];
        }
    return nullptr;
}

int PCutDocument::ensurePipeSize(const char* dn) {
    if (!hasText(dn))
        return -1;
    int index = -1;
    if (findPipeSize(dn, &index))
        return index;
    PCutPipeSize size;
    size.setDn(dn);
    pipeSizes.push_back(size);
    return static_cast<int>(pipeSizes.size()) - 1;
}

void PCutDocument::loadProductId() {
    routeId = 0;
    if (!database)
        return;
    struct Context {
        const std::string* product;
        unsigned* route;
    } context{&settings->standPipeProduct, &routeId};
    database->EnumNames(
        "PROD",
        [](const tzbDatabase::TNameStruct& name, void* c) {
            auto* ctx = static_cast<Context*>(c);
            if (compareNoCase(name.name, ctx->product->c_str()) != 0)
                return 1;
            *ctx->route = name.id;
            return 0;
        },
        &context, false);
}

void PCutDocument::loadPipeSizes() {
    if (database)
        database->EnumDimensionsForPM(
            routeId, settings->standPipeMaterial.c_str(),
            [](const char* dn, void* c) {
                static_cast<PCutDocument*>(c)->ensurePipeSize(dn);
                return 1;
            },
            this, false);
    std::stable_sort(pipeSizes.begin(), pipeSizes.end(), [](const PCutPipeSize& a, const PCutPipeSize& b) {
        return compareDn(a.dn.c_str(), b.dn.c_str()) < 0;
    });
    for (PCutPipeSize& size : pipeSizes) {
        size.setInnerDiameter();
        size.area = flowArea(size.innerDiameter, settings->standFillRatio);
        size.capacity = capacity(size.innerDiameter, size.area);
    }
    for (const auto& e : elements)
        if (e->type == 3) {
            auto& fixture = static_cast<PCutFixture&>(*e);
            fixture.connectionSize = firstSizeNotBelow(fixture.connectionDn.c_str());
        }
}

GcGeVector2d PCutDocument::fallDirection(const GcGeVector2d& v) const {
    return (v + yAxis * settings->descent).normal();
}

GcGeVector2d PCutDocument::riseDirection(const GcGeVector2d& v) const {
    return (v - yAxis * settings->descent).normal();
}

GcGeVector2d PCutDocument::fallDirectionOf(const GcGeVector2d& v, const GcGeVector2d& t) const {
    return rotateToward(v, xAxis.angleTo(fallDirection(xAxis)), t);
}

double PCutDocument::slopedLength(double x) const {
    return x * std::sqrt(1 + settings->descent * settings->descent);
}

bool PCutDocument::isLongEnough(double x) const {
    return slopedLength(x) > settings->straightLength - linkTolerance.equalPoint();
}

double PCutDocument::axisAngle(const GcGeVector2d& v) const {
    // Counter-clockwise about x × y: the document's own turning sense.
    const double turn = xAxis.crossProduct(yAxis) >= 0 ? 1.0 : -1.0;
    double angle = std::atan2(turn * xAxis.crossProduct(v), xAxis.dotProduct(v));
    if (angle < 0)
        angle += 2 * M_PI;
    return angle >= 2 * M_PI ? 0.0 : angle;
}

double PCutDocument::textWidth(const char* text) const {
    return text ? settings->textHeight * settings->textWidth * static_cast<double>(std::strlen(text)) : 0.0;
}

double PCutDocument::titleWidth(const char* text) const {
    return text ? settings->titleHeight * settings->titleWidth * static_cast<double>(std::strlen(text)) : 0.0;
}

double PCutDocument::wasteFlow(double sumDu, double maxDu) const {
    const double q = settings->wasteCoefficient() * std::sqrt(sumDu);
    return maxDu > q ? maxDu : q;
}

double PCutDocument::totalWasteFlow(double sumDu, double maxDu) const {
    return wasteFlow(sumDu, maxDu) + settings->wasteFlowQc + settings->wasteFlowQp;
}

double PCutDocument::rainFlow() const {
    return settings->rainFlow();
}

double PCutDocument::designFlow(double sumDu, double maxDu) const {
    if (!settings->waste)
        return settings->rain ? rainFlow() : 0.0;
    const double total = totalWasteFlow(sumDu, maxDu);
    if (!settings->rain)
        return total;
    // The combined flow counts a third of the waste flow: 0.33, not 1/3.
    const double combined =
        0.33 * wasteFlow(sumDu, maxDu) + rainFlow() + settings->wasteFlowQc + settings->wasteFlowQp;
    return combined > total ? combined : total;
}

double PCutDocument::flowArea(double d, double h) {
    if (h >= 0 && h <= 0.5)
        return d * d / 4 * std::acos(1 - 2 * h) - std::sqrt(h - h * h) * (0.5 - h) * d * d;
    if (h > 0.5 && h <= 1)
        return std::sqrt(h - h * h) * (h - 0.5) * d * d + (M_PI - std::acos(2 * h - 1)) * d * d / 4;
    return 0.7853981633974483 * d * d;
}

double PCutDocument::capacity(double d, double a) const {
    const double r = d / 4, j = settings->standDescent, k = settings->standRoughness;
    const double divisor = std::pow(0.025 * std::sqrt(r * j) + 0.001 * k, 0.16666666666666666);
    // A zero divisor (no slope and no roughness) carries nothing rather than infinity.
    if (!(divisor > 0))
        return 0.0;
    const double v = 25 * std::sqrt(j) * std::pow(r, 0.6666666666666666) / divisor;
    return v * a * 1000;
}

const PCutPipeSize* PCutDocument::pipeSizeForFlow(double flow, const PCutPipeSize* least) const {
    const bool skipSmall = equalNoCase(settings->standPipeProduct, smallDnProduct.c_str());
    for (const PCutPipeSize& size : pipeSizes) {
        if (skipSmall &&
            (compareNatural(size.dn.c_str(), "30") == 0 || compareNatural(size.dn.c_str(), "32") == 0))
            continue;
        if (size.capacity > flow) {
            if (least && compareDn(size.dn.c_str(), least->dn.c_str()) < 0)
                return least;
            return &size;
        }
    }
    return nullptr;
}

} // namespace drenix
