/*
 * Turns a failed attempt to open the product database into a message for the user, and hands out
 * the database when it opens. The host supplies the profile folder and the database as services;
 * the folder gives the location, whose file is checked before the host is asked. Callers get
 * either a database or null, and on null the failure text may still be empty.
 */
#include "modules/drenix/shared/database_failure.h"

#include "common/text_fill.h"
#include "modules/drenix/shared/drenix_app.h"

namespace drenix {

namespace {

// The commands' words, then the causes (each with the file, or the settings file, as %s).
constexpr int textWaterCannotStart = 374;
constexpr int textSectionCannotStart = 375;
constexpr int textMissing = 370;
constexpr int textFolder = 371;
constexpr int textUnusable = 372;
constexpr int textInUse = 800;
constexpr int textUnfinishedWrite = 801;
constexpr int textReadDenied = 802;
constexpr int textFolderDenied = 803;
constexpr int textNoItems = 804;
constexpr int textFolderSettingEmpty = 805;
constexpr int textSoundAgain = 806;

int causeText(TzbDatabaseFault fault) {
    switch (fault) {
    case TzbDatabaseFault::folderSettingEmpty:
        return textFolderSettingEmpty;
    case TzbDatabaseFault::folderDenied:
        return textFolderDenied;
    case TzbDatabaseFault::missing:
        return textMissing;
    case TzbDatabaseFault::isFolder:
        return textFolder;
    case TzbDatabaseFault::readDenied:
        return textReadDenied;
    case TzbDatabaseFault::inUse:
        return textInUse;
    case TzbDatabaseFault::unfinishedWrite:
        return textUnfinishedWrite;
    case TzbDatabaseFault::unusable:
        return textUnusable;
    case TzbDatabaseFault::noItems:
        return textNoItems;
    case TzbDatabaseFault::none:
        break;
    }
    // Reached with none only when the host failed, since databaseFailureText returns early
    // otherwise: the later check found no fault.
    return textSoundAgain;
}

} // namespace

TzbDatabaseLocation commandDatabaseLocation() {
    auto profilePath = service<export2d::slotGetProfilePath>();
    if (!profilePath)
        return {};
    char folder[260] = {};
    profilePath(0, folder, sizeof folder);
    // Ends the text within the buffer whatever the service wrote, so at most 259 characters are
    // read.
    folder[sizeof folder - 1] = '\0';
    if (!folder[0])
        return {};
    return tzbDatabaseLocation(folder, 'Z');
}

std::string databaseFailureText(DatabaseUser user, TzbDatabaseFault fault,
                                const TzbDatabaseLocation& location, bool hostFailed) {
    // No fault alone is not success: with hostFailed set, a message is still built.
    if (fault == TzbDatabaseFault::none && !hostFailed)
        return {};
    // The setting that names no folder is what to mend, not a file.
    const std::string& named =
        fault == TzbDatabaseFault::folderSettingEmpty ? location.settingsFile : location.path;
    const int words = user == DatabaseUser::waterCalculation ? textWaterCannotStart : textSectionCannotStart;
    return moduleText(words) + " " + withArgument(moduleText(causeText(fault)), "%s", named);
}

tzbDatabase::Database* commandDatabase(DatabaseUser user, std::string& failure) {
    failure.clear();
    // A host without the service has no database to give and nothing to be told.
    auto getDatabase = service<export2d::slotGetDatabase>();
    if (!getDatabase)
        return nullptr;
    const TzbDatabaseLocation location = commandDatabaseLocation();
    // A file already known to be faulty never reaches the host. Without a path the check is
    // skipped and the host is still asked.
    if (!location.path.empty())
        if (const TzbDatabaseFault fault = tzbDatabaseFileFault(location); fault != TzbDatabaseFault::none) {
            failure = databaseFailureText(user, fault, location, true);
            return nullptr;
        }
    tzbDatabase::Database* database = getDatabase('Z');
    // The file passed the first check yet the host gave nothing, so the cause is looked up afresh.
    // Without a path, null comes back with failure empty.
    if (!database && !location.path.empty())
        failure = databaseFailureText(user, tzbDatabaseFault(location, 'Z'), location, true);
    return database;
}

// Empty for every fault but noItems, so other causes are not reported here.
std::string databaseWithoutItemsText(DatabaseUser user) {
    const TzbDatabaseLocation location = commandDatabaseLocation();
    if (location.path.empty() || tzbDatabaseFault(location, 'Z') != TzbDatabaseFault::noItems)
        return {};
    return databaseFailureText(user, TzbDatabaseFault::noItems, location, false);
}

} // namespace drenix
