// The browser's settings file VX_INSERT_S.DAT in the DAT folder of the user's
// profile: insertion options, the last profile and view, the dialog's layout
// and the recently used profiles.

#include "modules/ts2d270/profiles/profile_document.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/ini/profile.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <string>

using ts2d270::service;

namespace {

// LoadSettings and SaveSettings share these section and key names. Renaming one makes the settings
// in existing files read as missing, so their defaults apply.
constexpr const char* sectionMain = "VX_S";
constexpr const char* sectionSize = "VX_SIZE";
constexpr const char* sectionHistory = "VX_HISTORY";
// Caps what LoadSettings takes from the file, not the list itself: the current item pushed after
// the loop can make it 21, and SaveSettings writes whatever the list then holds.
constexpr size_t historyLimit = 20;
// The position is the index into paneSizes, so reordering the names would swap the panes' stored
// sizes; shownKeys pairs with paneShown in the same way.
const char* const sizeKeys[5] = {"TREE", "LIST", "PREVIEW", "DETAILS", "FORM"};
const char* const shownKeys[3] = {"ISLIST", "ISPREVIEW", "ISDETAILS"};

// The file's path; empty without the host's profile folder.
std::string settingsFile() {
    auto profilePath = service<export2d::slotGetProfilePath>();
    if (!profilePath)
        return {};
    char folder[260] = "";
    profilePath(0, folder, sizeof folder);
    return std::string(folder) + "\\DAT\\VX_INSERT_S.DAT";
}

std::string readText(const std::string& file, const char* section, const char* key, const char* def) {
    // The text passes through this buffer, so at most 259 characters come back.
    char buffer[260] = "";
    plat::ini::getString(file, section, key, def, buffer, sizeof buffer);
    return buffer;
}

void write(const std::string& file, const char* section, const char* key, const std::string& value) {
    plat::ini::writeString(file, section, key, value.c_str());
}

void writeNumber(const std::string& file, const char* key, const std::string& value) {
    // Works with formatted: its empty result for NaN or infinity ends here, while write would pass
    // the empty text on to the file.
    if (!value.empty())
        plat::ini::writeString(file, sectionMain, key, value.c_str());
}

std::string decimal(int value) {
    return std::to_string(value);
}

// A number for the file; a value that is no finite number is not written
// (the key keeps what the file has).
std::string formatted(const char* format, double value) {
    if (!std::isfinite(value))
        return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// An integer key kept only when it is a whole number within [lo, hi]; a
// damaged one ("nan", "1e999", out of range) gives `def`.
void readRanged(const std::string& file, const char* key, int def, int lo, int hi, int& field) {
    // The empty default makes a missing key and an empty one look alike, and both give `def`. With
    // INSERT_POINT and the range 0 to 9, "12" gives no integer and so 4, while "9" is kept.
    const std::string text = readText(file, sectionMain, key, "");
    field = text.empty() ? def : static_cast<int>(plat::text::parseInteger(text, lo, hi).value_or(def));
}

// The table name and designation of a history or current entry.
std::string tableOf(TsSHandle* node) {
    std::string name;
    // No node, or a node without a profile, gives an empty name. LoadSettings takes an empty name
    // as nothing to look up.
    if (TsSHandleProfile* profile = node ? node->Profile() : nullptr)
        profile->TableNameACP(name);
    return name;
}

} // namespace

// Needs the catalogue in the document first, because the saved profile and history are found by
// table name under the root; names not found are dropped. Without a settings path it returns
// before changing anything.
void TsSDocument::LoadSettings() {
    const std::string file = settingsFile();
    if (file.empty())
        return;
    listType = plat::ini::getInt(file, sectionMain, "LIST_TYPE", 1) != 0;
    readRanged(file, "INSERT_POINT", 4, 0, 9, insertPoint);
    // The default is the document's own value, so a missing key keeps it. The keys read through
    // readRanged fall back to a fixed number instead.
    axisCutHor = plat::ini::getInt(file, sectionMain, "AXIS_CUT_HOR", axisCutHor);
    axisCutVert = plat::ini::getInt(file, sectionMain, "AXIS_CUT_VERT", axisCutVert);
    readRanged(file, "AXIS_CUT_MODE", 1, 0, 2, axisCutMode);
    axisViewHor = plat::ini::getInt(file, sectionMain, "AXIS_VIEW_HOR", axisViewHor);
    readRanged(file, "AXIS_VIEW_MODE", 1, 0, 2, axisViewMode);
    // A damaged number ("nan", "1e999") leaves the value as it was.
    if (auto a = plat::text::parseNumber(readText(file, sectionMain, "CUT_ANGLE", "0")))
        cutAngle = *a * 0.017453292519943295;
    // The file has both angles in degrees. viewAngle stays in degrees, while cutAngle above is
    // turned into radians: 90 becomes pi/2.
    if (auto a = plat::text::parseNumber(readText(file, sectionMain, "VIEW_ANGLE", "0")))
        viewAngle = *a;
    readRanged(file, "LENGTH_MODE", 1, 0, 1, lengthMode);
    // A missing key reads as 1000. A length of 0.001 or less is refused and the document keeps the
    // one it had.
    if (auto l = plat::text::parseNumber(readText(file, sectionMain, "LENGTH", "1000")); l && *l > 0.001)
        length = *l;
    repeatInsert = plat::ini::getInt(file, sectionMain, "REPEAT_INSERT", 0);
    repeatDlg = plat::ini::getInt(file, sectionMain, "REPEAT_DLG", 0);

    auto* root = static_cast<TsSHandleVornex*>(GetRoot());
    // Cleared first, so a saved profile that is no longer found leaves no current node instead of
    // the one from before the load.
    SetCurrent(nullptr);
    const std::string profileName = readText(file, sectionMain, "CUR_PROF", "");
    // Restores the selection level by level: profile, item, view. Each level found becomes current
    // at once, so a missing item leaves the profile selected and an unusable view leaves the item.
    if (TsSHandleProfile* profile = profileName.empty() ? nullptr : root->FindProfile(profileName.c_str())) {
        profile->LoadRows();
        SetCurrent(profile);
        const std::string itemName = readText(file, sectionMain, "CUR_ITEM", "");
        if (TsSHandleItem* item = itemName.empty() ? nullptr : profile->FindItem(0, itemName.c_str())) {
            SetCurrent(item);
            // With no saved view this is 0, so the item comes back as view 0. Numbers outside 0 to
            // 4 are not looked up.
            const int view = plat::ini::getInt(file, sectionMain, "CUR_VIEW", 0);
            if (view >= 0 && view <= 4)
                if (TsSHandleView* node = FindViewNode(view, item)) {
                    // View nodes are shared between items, so the node is tied to this item before
                    // it becomes current; otherwise it could still point to another item.
                    node->SetParent(item);
                    SetCurrent(node);
                }
        }
    }

    dialogRect.left = plat::ini::getInt(file, sectionSize, "MAIN_LEFT", 0);
    dialogRect.top = plat::ini::getInt(file, sectionSize, "MAIN_TOP", 0);
    dialogRect.right = plat::ini::getInt(file, sectionSize, "MAIN_RIGHT", 0);
    dialogRect.bottom = plat::ini::getInt(file, sectionSize, "MAIN_BOTTOM", 0);
    for (int i = 0; i < 5; ++i)
        paneSizes[i] = plat::ini::getInt(file, sectionSize, sizeKeys[i], 0);
    // Used for missing keys: list and preview are shown, details are hidden.
    const int shownDefaults[3] = {1, 1, 0};
    for (int i = 0; i < 3; ++i)
        paneShown[i] = plat::ini::getInt(file, sectionSize, shownKeys[i], shownDefaults[i]);

    history.clear();
    // Every entry is two keys of the section: a count beyond them reads as what is there.
    const int count = static_cast<int>(
        std::min<long long>(plat::ini::getInt(file, sectionHistory, "NUM", 0),
                            static_cast<long long>(plat::ini::keyNames(file, sectionHistory).size())));
    // The limit is tested on the list and not on i, so unknown or repeated entries use up no
    // place. A negative NUM gives a negative count and the loop does not run.
    for (int i = 0; i < count && history.size() < historyLimit; ++i) {
        const std::string table = readText(file, sectionHistory, ("PROF_" + std::to_string(i)).c_str(), "");
        TsSHandleProfile* profile = table.empty() ? nullptr : root->FindProfile(table.c_str());
        if (!profile)
            continue;
        profile->LoadRows();
        const std::string name = readText(file, sectionHistory, ("ITEM_" + std::to_string(i)).c_str(), "");
        if (TsSHandleItem* item = name.empty() ? nullptr : profile->FindItem(0, name.c_str()))
            AppendHistory(item);
    }
    // Done after the loop so that the current item goes in front of the entries read. If it is
    // already listed, the order stays.
    if (TsSHandleItem* item = CurrentItem())
        PushHistory(item);
}

// Writes the keys that LoadSettings reads; a change to a key, unit or format here needs its match
// there.
void TsSDocument::SaveSettings() {
    const std::string file = settingsFile();
    if (file.empty())
        return;
    plat::ini::Batch batch(file); // the whole set in one replace
    write(file, sectionMain, "LIST_TYPE", decimal(listType ? 1 : 0));
    write(file, sectionMain, "INSERT_POINT", decimal(insertPoint));
    write(file, sectionMain, "AXIS_CUT_HOR", decimal(axisCutHor));
    write(file, sectionMain, "AXIS_CUT_VERT", decimal(axisCutVert));
    write(file, sectionMain, "AXIS_CUT_MODE", decimal(axisCutMode));
    write(file, sectionMain, "AXIS_VIEW_HOR", decimal(axisViewHor));
    write(file, sectionMain, "AXIS_VIEW_MODE", decimal(axisViewMode));
    // Back from radians to degrees with three decimals: pi/2 is written as "90.000".
    writeNumber(file, "CUT_ANGLE", formatted("%.3f", cutAngle * 57.29577951308232));
    writeNumber(file, "VIEW_ANGLE", formatted("%.3f", viewAngle));
    write(file, sectionMain, "LENGTH_MODE", decimal(lengthMode));
    // One decimal is kept, so 2500.25 is stored as "2500.2" and that is what the next load gives.
    writeNumber(file, "LENGTH", formatted("%.1f", length));
    write(file, sectionMain, "REPEAT_INSERT", repeatInsert ? "1" : "0");
    write(file, sectionMain, "REPEAT_DLG", repeatDlg ? "1" : "0");
    TsSHandleItem* item = CurrentItem();
    // The profile name is taken from the current node whatever its level. With only a profile
    // selected CUR_ITEM is written empty, and the next load stops at the profile.
    write(file, sectionMain, "CUR_PROF", tableOf(GetCurrent()));
    write(file, sectionMain, "CUR_ITEM", item ? item->Text(0) : std::string());
    write(file, sectionMain, "CUR_VIEW", decimal(CurrentViewId()));

    write(file, sectionSize, "MAIN_LEFT", decimal(dialogRect.left));
    write(file, sectionSize, "MAIN_TOP", decimal(dialogRect.top));
    write(file, sectionSize, "MAIN_RIGHT", decimal(dialogRect.right));
    write(file, sectionSize, "MAIN_BOTTOM", decimal(dialogRect.bottom));
    for (int i = 0; i < 5; ++i)
        write(file, sectionSize, sizeKeys[i], decimal(paneSizes[i]));
    for (int i = 0; i < 3; ++i)
        write(file, sectionSize, shownKeys[i], paneShown[i] ? "1" : "0");

    // Keys left by a longer, earlier list are not removed here. NUM is what keeps LoadSettings
    // from reading them.
    write(file, sectionHistory, "NUM", decimal(static_cast<int>(history.size())));
    for (size_t i = 0; i < history.size(); ++i) {
        write(file, sectionHistory, ("PROF_" + std::to_string(i)).c_str(), tableOf(history[i].first));
        // An entry without an item is written with an empty name, which LoadSettings skips.
        TsSHandleItem* entry = history[i].second ? history[i].second->Item() : nullptr;
        write(file, sectionHistory, ("ITEM_" + std::to_string(i)).c_str(), entry ? entry->Text(0) : "");
    }
    // Comes after all three sections, so the one replace holds the complete set.
    batch.commit();
}
