#include "host/library_paths.h"

#include "host/bridge.h"
#include "host/errors.h"
#include "host/host_lookup.h"
#include "host/internal.h"
#include "platform/fs/share.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/window/window.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const libraryKeys[libraryCount] = {
    "WINDOW_LIBRARY",
    "DOOR_LIBRARY",
    "STRUCT_LINTEL_LIBRARY",
    "LINTEL_LIBRARY",
    "ROOFWIN_LIBRARY",
    "SCHEME_LIBRARY",
    "STRUCT_LIBRARY",
    "FACING_LIBRARY",
    "BLOCKS_LIBRARY",
    "A_LIBRARY",
    "S_LIBRARY",
    "LAYER_DIR",
    "INSUL_LIBRARY",
    "BUBBLE_ANNOTATION",
    "BUBBLE_ITEMING",
    "BUBBLEACTION_LIBRARY",
    "CEILING_PREFA",
    "CEILING_STEEL",
    "CEILING_FILLING",
    "CEILING_PANELS",
    "CEILING_ACTION_PANELS",
    "ROOM_DESC_MASKS",
    "FOUNDATION",
    "DESC_GENERAL",
    "BUBBLE_SCHEMA",
    "BUBBLE_USED",
    "BUBBLE_TEMPLATE",
    "BUBBLE_ITEMS",
    "LINTELACTION_LIBRARY",
    "LINTEL_PREFA",
    "LINTEL_STEEL",
    nullptr,
    "LINTEL_TEMPLATE",
};

// Copies into a caller's buffer of `size` bytes: at most size - 1 and a zero.
void copyOut(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0)
        return;
    std::size_t n = std::min(text.size(), std::size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string profileFolder() {
    char buf[516] = "";
    GetProfilePath(0, buf, sizeof buf);
    return buf;
}

// The lock file of one library as this process holds it.
class libraryShareFile {
  public:
    ~libraryShareFile() { releaseAll(); }

    void releaseRead();
    void releaseWrite();
    void releaseAll();
    bool openWrite() { return open(plat::fs::accessWrite, plat::fs::shareRead); }
    bool openRead() { return open(plat::fs::accessRead, plat::fs::shareRead | plat::fs::shareWrite); }

    plat::fs::ShareFile file;
    std::string path; // the lock file's Windows-style path, set by each LockLibrary
    unsigned readers = 0;
    unsigned writers = 0;

  private:
    bool open(unsigned access, unsigned share) {
        file.close();
        return file.open(path, access, share);
    }
    // Closes and deletes the file; a file another holder still has open stays.
    void closeAndDelete() {
        if (file.isOpen())
            file.closeAndDelete();
    }
};

void libraryShareFile::releaseRead() {
    if (readers == 0)
        return;
    if (--readers == 0 && writers == 0)
        closeAndDelete();
}

void libraryShareFile::releaseWrite() {
    if (writers == 0)
        return;
    if (--writers == 0) {
        closeAndDelete();
        if (readers > 0)
            openRead();
    }
}

void libraryShareFile::releaseAll() {
    if (readers || writers) {
        readers = writers = 0;
        closeAndDelete();
    }
    file.close();
}

std::unique_ptr<libraryShareFile[]> libraryShareLock;

// The box of a refused write lock; the CAD's main window (its owner) is
// enabled for the box when a module's dialog had disabled it. A module asks
// with its own resources current, so the text is the companion's own.
void tellWriteRefused() {
    plat::HWND owner = acadMainWindow;
    bool wasDisabled = owner && !plat::isWindowEnabled(owner);
    if (wasDisabled)
        plat::enableWindow(owner, true);
    std::string text = OwnResCString(IDS_LIBRARY_LOCKED);
    plat::messageBox(owner, text.c_str(), "VORNEX", plat::MB_OK | plat::MB_ICONINFORMATION);
    if (wasDisabled)
        plat::enableWindow(owner, false);
}

} // namespace

const char* libraryKey(int index) {
    return index >= 0 && index < libraryCount ? libraryKeys[index] : nullptr;
}

bool GetLibraryPath(int index, char* buffer, int size) {
    const std::string profile = profileFolder();
    const char* key = libraryKey(index);
    std::string value;
    if (key && buffer && size > 0) {
        plat::ini::getString(profile + "\\Dat\\Library.ini", "LIBRARY_PATHS", key, "", buffer,
                             std::uint32_t(size));
        value = buffer;
    }
    if (value.empty()) {
        std::string dat = profile;
        if (!hostInternal::endsInSeparator(dat))
            dat += '\\';
        copyOut(dat + "DAT", buffer, size);
        return false;
    }
    if (index == libraryIndexA || index == libraryIndexS) {
        if (hostInternal::endsInSeparator(value))
            value.pop_back();
    } else if (!hostInternal::endsInSeparator(value)) {
        value += '\\';
    }
    // A value that filled the buffer has no room for the separator: the copy
    // is cut to the buffer, never written past it.
    copyOut(value, buffer, size);
    return true;
}

int LockLibrary(int index, int flags) {
    const char* key = libraryKey(index);
    if (!key)
        return shareLockFailed;
    char folder[4096];
    if (!GetLibraryPath(index, folder, sizeof folder))
        return shareLockFailed;
    std::string path = folder;
    while (hostInternal::endsInSeparator(path))
        path.pop_back();
    path += '/';
    path += key;
    path += ".share";

    if (!libraryShareLock)
        libraryShareLock = std::make_unique<libraryShareFile[]>(libraryCount);
    libraryShareFile& lock = libraryShareLock[index];
    lock.path = path;

    const int release = flags & (lockLibraryReleaseRead | lockLibraryReleaseWrite);
    if (release == (lockLibraryReleaseRead | lockLibraryReleaseWrite)) {
        lock.releaseAll();
        return shareLockGranted;
    }
    if (release == lockLibraryReleaseRead) {
        lock.releaseRead();
        return shareLockGranted;
    }
    if (release == lockLibraryReleaseWrite) {
        lock.releaseWrite();
        return shareLockGranted;
    }

    if (flags & lockLibraryWrite) {
        if (lock.writers > 0) {
            ++lock.writers;
            return shareLockGranted;
        }
        if (lock.openWrite()) {
            ++lock.writers;
            return shareLockGranted;
        }
        // Another holder writes: keep what this process had and offer reading.
        if (lock.readers > 0)
            lock.openRead();
        if (flags & lockLibraryTellRefusal)
            tellWriteRefused();
        if (lock.readers > 0) {
            ++lock.readers;
            return shareLockReadOnly;
        }
        if (lock.openRead()) {
            ++lock.readers;
            return shareLockReadOnly;
        }
        return shareLockFailed;
    }

    if (lock.readers > 0 || lock.writers > 0) {
        ++lock.readers; // a write-mode file serves readers too
        return shareLockGranted;
    }
    if (lock.openRead()) {
        ++lock.readers;
        return shareLockGranted;
    }
    return shareLockFailed;
}

void FreeLibraryShareLocks() {
    libraryShareLock.reset();
}
