#pragma once
// Layer keys in exchange databases. On the way out, keys in group 8 (and
// 1003) become their layers, each entity records its key in the pair
// {1001 "VX_KEY", 1000 key}, and every layer, linetype and text style the
// written drawing needs gets its table record, in the db itself or in a
// separate definitions db inserted first. On the way in, layers turn back
// into keys, entities on locked layers are dropped with their attributes
// and vertices, and annotative data is detected.

#include "dxf/database.h"
#include "dxf/layer_map.h"

#include <string>
#include <vector>

inline constexpr const char* keyMarkApp = "VX_KEY";

// The output pass over ENTITIES and BLOCKS. A null `definitions` means `db`
// itself; `counter` counts the LAYER records (and, with a separate
// definitions db, the LTYPE records) added there. Nothing while layer keys
// are disabled.
void applyLayerMap(dxfDBase* db, const layerMap* map, dxfDBase* definitions, int* counter);
// The per-record step of the output pass.
void applyLayerKeys(const layerMap* map, sectionDxf* section, resbuf_16* record,
                    std::vector<layerInfo>& keyLayers, std::vector<std::string>& otherLayers);

// The input pass over ENTITIES and BLOCKS of a loaded db.
void dxfInLayersToKeys(dxfDBase* db, const layerMap* map);
void layerToKey(dxfDBase* db, const layerMap* map, sectionDxf* section, resbuf_16* record);
// Removes (and frees in heap mode) the entities on locked layers, with the
// ATTRIB/VERTEX records up to their SEQEND; gives the number of records removed.
int dropLockedLayerEntities(dxfDBase* db);
bool isAnnotative(sectionDxf* section);
