#pragma once
// Settings that modules keep in the drawing itself: a key and a block of
// bytes each, held in memory for the current drawing and stored in the
// drawing as the definition of the block VORNEX_STORED_SETTINGS, whose POINT
// entities carry the bytes as extended data. The CAD is reached only through
// the CAD's table (dxf/cad_services.h). Main thread only.

#include "dxf/database.h"

#include <string>
#include <vector>

inline constexpr const char* storedSettingsBlockName = "VORNEX_STORED_SETTINGS";
inline constexpr const char* storedSettingsAppName = "VX_EXTDATA_SETTINGS";

struct StoredSettingEntry {
    std::string key;
    std::vector<unsigned char> data;
};

// Module API: the bytes of `key` (owned by the store until it changes), after
// the store was loaded for the current drawing. False (null, 0) when absent.
bool GetStoredSetting(const char* key, const unsigned char** data, unsigned* length);
// Sets the bytes of `key` and saves the store into the drawing; false when
// the save failed (the store keeps the value), and false with nothing set or
// sent when the drawing's settings could not be read first.
bool SetStoredSetting(const char* key, const void* data, unsigned length);

// Writes the block into `db` (null: the binary output database).
bool storeSettingsBlock(dxfDBase* db);
// Replaces the store by the settings of the block in `db` (null: the input
// database); false when the block holds no setting (the store is then empty).
bool readSettingsBlock(dxfDBase* db);

// The store, newest first (tests and the end of the run).
const std::vector<StoredSettingEntry>& storedSettings();
void clearStoredSettings();
