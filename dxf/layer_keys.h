#pragma once
// Layer keys: the process's two key tables (the profile's LayerMap.cfg plus
// an optional extra file, and the current drawing's overrides on top of
// them), the linetype library, the keys queued for layer creation, and the
// module API operations on them. Every lookup that names no table uses the
// effective map: the drawing table when it exists, else the profile table.
//
// What lives above dxf/ (work folder, profile folder, the host link, the
// command channel, configuration values, environment values) comes through
// the CAD's table (dxf/cad_services.h); a service that is missing makes the
// operation that needs it fail (false), never pretend success.
//
// No locks: the operations run on the main thread while a command runs.

#include "dxf/database.h"
#include "dxf/layer_map.h"
#include "dxf/linetypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Process-wide state.
extern std::unique_ptr<layerMap> profileLayerMap;
extern std::unique_ptr<layerMap> drawingLayerMap;
extern std::string extraLayerMapFile;
extern std::optional<std::string> layerKeysTag;
extern int32_t layerKeysTagNumber;
extern std::optional<std::string> drawingLayerKeysTag;
extern int32_t drawingLayerKeysTagNumber;
extern std::vector<std::string> pendingLayers;
extern uint8_t layerKeysEnabled;
extern uint8_t layerMapsChanged;
extern std::unique_ptr<linFile> linetypeLibrary;

// The drawing table when it exists, else the profile table (may be null).
const layerMap* effectiveLayerMap();
// `table` non-zero: the drawing table, else the profile table.
layerMap* selectLayerMap(int table);
// Frees both tables, the tags and the linetype library (end of the run).
void releaseLayerMaps();

// "<profile>\DAT\LayerMap.cfg".
std::string profileLayerMapPath();
// Name of the drawing's override file in the work folder (request 8) and of the block.
inline constexpr const char* layerKeysBlockName = "VORNEX_LAYER_KEYS";
inline constexpr const char* layerKeysAppName = "VORNEX_LAYER_KEYS_APP";
// Groups per POINT of the stored block.
inline constexpr int layerKeysGroupsPerPoint = 101;
// GetLayerKeysTag writes at most this many bytes (terminating zero included).
inline constexpr size_t layerKeysTagBufferSize = 256;

bool reloadLayerMaps(int withDrawing);
bool readLayerKeysBlock();
// Decodes the joined extended data of a database's VORNEX_LAYER_KEYS block
// into `out` (tag first); false when the db has no such block or no data.
bool readLayerKeysGroups(dxfDBase* db, resbuf_16** out);
bool storeLayerKeysBlock(dxfDBase* db);
// Writes a table and tag as the block into a database (the stand-in CAD uses it too).
bool writeLayerKeysBlock(dxfDBase* db, const layerMap& map, const char* tag, int32_t tagNumber);
bool loadLinetypeLibrary(int force);
void ensureEnvLayers(int mode);
bool requestLayerKeysFile(const char* path, int* result);
// Writes a definitions DXF for the given keys (or layer names) to `path` and
// gives the number of LAYER and LTYPE records added; -1 when it cannot be written.
int writeLayerDefinitions(const std::vector<std::string>& keys, const std::string& path);

// Module API (plain functions until the table exists).
bool GetLayerKeyByIndex(int index, char* key, int keySize, char* layer, int layerSize, char* linetype,
                        int linetypeSize, char* description, int descriptionSize, int* colour, int* flags,
                        int* lineweight, int* plot, int* internal, int table);
bool SetLayerKey(const char* key, const char* layer, const char* linetype, const char* description,
                 int colour, int flags, int lineweight, int plot, int internal, int table);
bool StoreLayerKeys(int mode);
bool GetLinetypeByIndex(int index, char* name, int nameSize, char* description, int descriptionSize);
bool GetLayerFromKey(const char* key, char* layer, int layerSize, int queue);
bool GetKeyFromLayer(const char* layer, char* key, int keySize);
bool CreatePendingLayers(int create);
void ResetLayerMap(int mode);
void SetLayerMapFile(const char* path);
void SetLayerKeysTag(const char* text, int number);
int GetLayerKeysTag(char* text, int* number);
bool GetLinetypeDef(const char* name, double** dashes, uint32_t* count);
bool GetLayerKey(const char* key, char* layer, int layerSize, char* linetype, int linetypeSize,
                 char* description, int descriptionSize, int* colour, int* flags, int* lineweight, int* plot,
                 int* internal, int table);
uint8_t SetLayerKeysEnabled(int on);
