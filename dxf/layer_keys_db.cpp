/*
 * Swaps layer names and keys inside DXF records in both directions, and removes entities that lie
 * on locked layers. On output, applyLayerMap walks the records first: applyLayerKeys rewrites each
 * one in place and collects the layers it met. The table records are then made from those lists,
 * so the walk has to come before the table work. On input, dxfInLayersToKeys hands the records to
 * layerToKey in section order, because a polyline passes its key on to the vertices behind it
 * through db->currentPolylineLayer. Both directions rely on findKeyMark to find the key that an
 * entity carries with it.
 */
#include "dxf/layer_keys_db.h"

#include "dxf/layer_keys.h"
#include "dxf/search_paths.h"

#include <cstring>

namespace {

// Accepts a null group, so callers can test and then use value.text without further checks.
bool isText(const resbuf_16* g) {
    return g && dxfGroupKind(g->code) == kindText && g->value.text;
}

// The key mark of a record: its first {1001 "VX_KEY"} and the node before it.
struct KeyMark {
    // Both pointers lead into the record's own list and own nothing, so they go stale once the
    // nodes are freed.
    resbuf_16* app = nullptr;
    // Needed to relink the list when the mark is cut out. Null when the mark is the record's first
    // node.
    resbuf_16* before = nullptr;
    // A 1001 group that is not directly followed by a 1000 group gives null, so a mark can exist
    // without a key.
    resbuf_16* key() const { return app && app->next && app->next->code == 1000 ? app->next : nullptr; }
};

KeyMark findKeyMark(resbuf_16* record) {
    KeyMark m;
    resbuf_16* prev = nullptr;
    for (resbuf_16* g = record; g; prev = g, g = g->next) {
        // The application name is compared without case: "vx_key" is a mark too and keeps its
        // spelling.
        if (g->code == 1001 && isText(g) && equalsNoCase(g->value.text, keyMarkApp)) {
            m.app = g;
            m.before = prev;
            return m;
        }
    }
    return m;
}

// Keeps the first spelling and the order of arrival: with noCase, a list holding "DASHED" refuses
// "dashed". A null name is skipped, so a missing group can be passed straight in.
void addUnique(std::vector<std::string>& list, const char* name, bool noCase) {
    if (!name)
        return;
    for (const std::string& s : list)
        if (noCase ? equalsNoCase(s.c_str(), name) : s == name)
            return;
    list.emplace_back(name);
}

// Index 0 is refused along with the negative "not found". The text still belongs to the record, so
// callers copy it before the section changes.
const char* handleOf(sectionDxf* s, int64_t index) {
    return index > 0 ? groupText(s->recordAt(index), 5) : nullptr;
}

// A STYLE record of `s` with this font file (group 3) and the shape flag set.
int64_t findShapeStyle(sectionDxf* s, int64_t table, const char* file) {
    if (table < 0)
        return -1;
    for (int64_t i = table + 1; i < s->count(); ++i) {
        resbuf_16* r = s->recordAt(i);
        // Without this stop, records of a later table could match.
        if (equalsNoCase(recordType(r), "ENDTAB"))
            break;
        const resbuf_16* flags = findGroup(r, 70);
        // Bit 1 of group 70 marks a shape file; a text style with the same font file is passed
        // over.
        if (equalsNoCase(groupText(r, 3), file) && flags && (flags->value.i32 & 1))
            return i;
    }
    return -1;
}

} // namespace

void applyLayerKeys(const layerMap* map, sectionDxf* section, resbuf_16* record,
                    std::vector<layerInfo>& keyLayers, std::vector<std::string>& otherLayers) {
    if (!record)
        return;
    // Looked up before the loop, because group 8 must know of the mark although the mark may come
    // later in the list.
    KeyMark mark = findKeyMark(record);
    const bool vertex = equalsNoCase(recordType(record), "VERTEX");
    for (resbuf_16* g = record; g; g = g->next) {
        // Group 1003 holds a layer name in extended data. It is translated like group 8, but the
        // mark speaks for group 8 alone and is left as it is.
        if ((g->code != 8 && g->code != 1003) || !isText(g))
            continue;
        const std::string t = g->value.text;
        layerInfo info;
        if (map && map->find(t, &info)) {
            if (g->code == 8) {
                if (mark.app) {
                    if (resbuf_16* k = mark.key()) {
                        section->setText(k, t.c_str());
                    } else {
                        // A mark without a key gets one right behind its 1001 node. The new node
                        // takes over the tail before it is linked in, otherwise the rest of the
                        // record would be lost.
                        resbuf_16* k2 = section->makeTextNode(1000, t.c_str());
                        k2->next = mark.app->next;
                        mark.app->next = k2;
                    }
                } else if (!vertex) {
                    // A vertex gets no mark, since layerToKey gives it the polyline's key. In
                    // other records the pair goes to the tail; the loop later passes over both
                    // nodes, their codes being neither 8 nor 1003.
                    resbuf_16* app = section->makeTextNode(1001, keyMarkApp);
                    app->next = section->makeTextNode(1000, t.c_str());
                    resbuf_16* last = record;
                    while (last->next)
                        last = last->next;
                    last->next = app;
                    // Remembered so that a further group 8 in this record updates the pair instead
                    // of adding a second one.
                    mark.before = last;
                    mark.app = app;
                }
            }
            section->setText(g, info.name.c_str());
            bool known = false;
            // Two keys that share a layer name give one entry, and the first one met decides its
            // colour and linetype.
            for (const layerInfo& k : keyLayers)
                known = known || k.name == info.name;
            if (!known)
                keyLayers.push_back(info);
        } else {
            // The layer is not a key, so a key stored earlier no longer belongs to the entity and
            // its mark is cut out.
            if (g->code == 8 && mark.app && mark.before) {
                resbuf_16* key = mark.key();
                resbuf_16* after = key ? key->next : mark.app->next;
                // The cut piece is ended at the key, or at the 1001 node when there is no key, so
                // that freeList does not run on into the groups that stay in the record.
                resbuf_16* cut = mark.app;
                (key ? key : mark.app)->next = nullptr;
                mark.before->next = after;
                section->freeList(cut);
                // The nodes are freed; a later group 8 must not reach them through the old
                // pointers.
                mark = {};
            }
            addUnique(otherLayers, t.c_str(), true);
        }
    }
}

// Linetype names are gathered before any table record is added, so the LAYER walk sees just the
// layers the db came with. Linetypes are made before layers, so a new LAYER record names a
// linetype that has already been dealt with.
void applyLayerMap(dxfDBase* db, const layerMap* map, dxfDBase* definitions, int* counter) {
    if (!layerKeysEnabled || !db)
        return;
    dxfDBase* defs = definitions ? definitions : db;
    // With separate definitions the full forms go there, and the db gets simple forms under the
    // same names.
    const bool separate = defs != db;
    freeIfSet(db->currentPolylineLayer);
    db->currentPolylineLayer = nullptr;
    sectionDxf* tables = db->section("TABLES", true);
    sectionDxf* defTables = defs->section("TABLES", true);
    auto raise = [&] {
        if (counter)
            ++*counter;
    };

    // Linetypes to provide: those of the db's layers, then of the entities, then of the key layers.
    std::vector<std::string> linetypes;
    std::vector<layerInfo> keyLayers;
    std::vector<std::string> otherLayers;
    int64_t layerTable = tables->findTable("LAYER", true);
    // The test on layerTable matters: with -1 the walk would start at record 0, outside any layer
    // table.
    for (int64_t i = layerTable + 1; layerTable >= 0 && i < tables->count(); ++i) {
        resbuf_16* r = tables->recordAt(i);
        if (equalsNoCase(recordType(r), "ENDTAB"))
            break;
        addUnique(linetypes, groupText(r, 6), false);
    }
    for (const char* name : {"ENTITIES", "BLOCKS"}) {
        sectionDxf* s = db->section(name, false);
        for (int64_t i = 0; s && i < s->count(); ++i) {
            resbuf_16* r = s->recordAt(i);
            addUnique(linetypes, groupText(r, 6), true);
            applyLayerKeys(map, s, r, keyLayers, otherLayers);
        }
    }
    for (const layerInfo& k : keyLayers)
        addUnique(linetypes, k.linetype.c_str(), true);

    // Linetypes, with the text styles and shape files their complex elements name.
    for (const std::string& ltype : linetypes) {
        int64_t ltypeTable = tables->findTable("LTYPE", true);
        if (tables->findTableRecord(ltypeTable, ltype.c_str()) >= 0)
            continue;
        std::vector<std::string> styleNames, shapeFiles, styleHandles, shapeHandles;
        if (linetypeLibrary)
            linetypeLibrary->getElementRefs(ltype, styleNames, shapeFiles);
        for (const std::string& file : shapeFiles) {
            // The table index is looked up afresh, because a style added in an earlier round can
            // move the records behind it.
            int64_t styles = tables->findTable("STYLE", true);
            int64_t at = findShapeStyle(tables, styles, file.c_str());
            const char* handle = at >= 0 ? handleOf(tables, at) : nullptr;
            // A style without a handle counts as not found, and a new one is made in the
            // definitions. If that yields no handle either, "0" keeps one entry per file name.
            if (!handle) {
                int64_t defStyles = defTables->findTable("STYLE", true);
                at = defTables->makeTextStyle(defStyles, "", 1, 0.0, 1.0, 0.0, 2.5, file.c_str());
                handle = handleOf(defTables, at);
            }
            shapeHandles.emplace_back(handle ? handle : "0");
        }
        for (const std::string& style : styleNames) {
            int64_t styles = tables->findTable("STYLE", true);
            int64_t at = tables->findTableRecord(styles, style.c_str());
            const char* handle = at >= 0 ? handleOf(tables, at) : nullptr;
            if (!handle) {
                int64_t defStyles = defTables->findTable("STYLE", true);
                at = defTables->makeTextStyle(defStyles, style.c_str(), 1, 0.0, 1.0, 0.0, 2.5, "TXT");
                handle = handleOf(defTables, at);
            }
            styleHandles.emplace_back(handle ? handle : "0");
        }
        std::string description;
        resbuf_16* elements = linetypeLibrary
                                  ? linetypeLibrary->buildLtypeGroups(ltype, styleHandles, shapeHandles,
                                                                      supportPaths, &description)
                                  : nullptr;
        // A pattern with no elements and zero length. It is the fallback when the library is
        // absent or gives no list, and the form the db gets beside separate definitions.
        resbuf_16* plain = buildList(72, 65, 73, 0, 40, 0.0, LIST_END);
        int64_t defLtypes = defTables->findTable("LTYPE", true);
        defTables->makeLinetype(defLtypes, ltype.c_str(), description.c_str(), elements ? elements : plain);
        if (separate) {
            ltypeTable = tables->findTable("LTYPE", true);
            tables->makeLinetype(ltypeTable, ltype.c_str(), description.c_str(), plain);
            raise();
        }
        // Both lists are still this function's to free. The plain one may have served two
        // makeLinetype calls by now, so neither call may keep its nodes.
        freeResbufList(elements);
        freeResbufList(plain);
    }

    // Layers of the keys, then the plain layers.
    for (const layerInfo& k : keyLayers) {
        int64_t defLayers = defTables->findTable("LAYER", true);
        if (defTables->findTableRecord(defLayers, k.name.c_str()) < 0) {
            // A layer that is already there keeps its own properties and is not counted.
            if (makeLayerRecord(defTables, defLayers, k.name.c_str(), k.colour, k.linetype.c_str(),
                                k.plot ? 1 : 0, k.lineweight))
                raise();
        }
        if (separate) {
            int64_t layers = tables->findTable("LAYER", true);
            // Default properties will do here, as the real colour and linetype are in the
            // definitions.
            if (tables->findTableRecord(layers, k.name.c_str()) < 0)
                makeLayerRecord(tables, layers, k.name.c_str(), 7, "Continuous", 1, -3);
        }
    }
    for (const std::string& name : otherLayers) {
        int64_t layers = tables->findTable("LAYER", true);
        if (tables->findTableRecord(layers, name.c_str()) < 0)
            makeLayerRecord(tables, layers, name.c_str(), 7, "Continuous", 1, -3);
    }
}

void layerToKey(dxfDBase* db, const layerMap* map, sectionDxf* section, resbuf_16* record) {
    KeyMark mark = findKeyMark(record);
    const resbuf_16* markKey = mark.key();
    bool vertex = false, polyline = false;
    for (resbuf_16* g = record; g; g = g->next) {
        // The flags are set from group 0, so it has to stand ahead of group 8 in the list for a
        // vertex or polyline to be recognised.
        if (g->code == 0 && isText(g)) {
            vertex = vertex || equalsNoCase(g->value.text, "VERTEX");
            polyline = polyline || equalsNoCase(g->value.text, "POLYLINE");
            continue;
        }
        if ((g->code != 8 && g->code != 1003) || !isText(g))
            continue;
        const std::string t = g->value.text;
        std::string replacement;
        bool found = false;
        layerInfo info;
        // The mark counts only while its key still maps to exactly the layer found. If W1 and W1B
        // both map to Stena, a mark W1B brings back W1B, which the layer name alone could not
        // decide. An entity moved to another layer fails the test and takes the branches below.
        if (markKey && isText(markKey) && map && map->find(markKey->value.text, &info) && info.name == t) {
            replacement = markKey->value.text;
            found = true;
        } else if (vertex) {
            // A vertex does not reach the reverse lookup: with no polyline key saved, its layer
            // stays as it is.
            if (db->currentPolylineLayer) {
                replacement = db->currentPolylineLayer;
                found = true;
            }
        } else if (map && map->findLayer(t, &replacement)) {
            found = true;
        }
        if (found) {
            section->setText(g, replacement.c_str());
            if (polyline) {
                freeIfSet(db->currentPolylineLayer);
                db->currentPolylineLayer = dupText(replacement.c_str());
            }
        }
    }
    // SEQEND, or any other entity, ends the polyline, so its key cannot pass to later vertices.
    if (!vertex && !polyline) {
        freeIfSet(db->currentPolylineLayer);
        db->currentPolylineLayer = nullptr;
    }
}

void dxfInLayersToKeys(dxfDBase* db, const layerMap* map) {
    if (!db)
        return;
    freeIfSet(db->currentPolylineLayer);
    db->currentPolylineLayer = nullptr;
    for (const char* name : {"ENTITIES", "BLOCKS"}) {
        sectionDxf* s = db->section(name, false);
        for (int64_t i = 0; s && i < s->count(); ++i)
            layerToKey(db, map, s, s->recordAt(i));
    }
}

int dropLockedLayerEntities(dxfDBase* db) {
    sectionDxf* tables = db ? db->section("TABLES", false) : nullptr;
    sectionDxf* entities = db ? db->section("ENTITIES", false) : nullptr;
    if (!tables || !entities)
        return 0;
    std::vector<std::string> locked;
    int64_t layers = tables->findTable("LAYER", false);
    for (int64_t i = layers + 1; layers >= 0 && i < tables->count(); ++i) {
        resbuf_16* r = tables->recordAt(i);
        if (equalsNoCase(recordType(r), "ENDTAB"))
            break;
        const resbuf_16* flags = findGroup(r, 70);
        // Bit 4 of group 70 is the locked flag. It is tested as a bit, so a value of 5 counts and
        // 1 does not.
        if (flags && (flags->value.i32 & 4) && groupText(r, 2))
            locked.emplace_back(groupText(r, 2));
    }
    if (locked.empty())
        return 0;
    int removed = 0;
    // The records behind slide down, so after the call i already names the next one and must not
    // be advanced.
    auto take = [&](int64_t i) {
        resbuf_16* r = entities->removeAt(i, false);
        entities->freeList(r);
        ++removed;
    };
    for (int64_t i = 0; i < entities->count();) {
        resbuf_16* r = entities->recordAt(i);
        const char* layer = groupText(r, 8);
        bool onLocked = false;
        for (const std::string& l : locked)
            onLocked = onLocked || (layer && l == layer);
        if (!onLocked) {
            ++i;
            continue;
        }
        const char* type = recordType(r);
        // Settled before take(i), because the type text belongs to the record about to be freed.
        const bool insert = equalsNoCase(type, "INSERT"), polyline = equalsNoCase(type, "POLYLINE");
        take(i);
        if (insert || polyline) {
            const char* next = recordType(entities->recordAt(i));
            // An INSERT without attributes has no SEQEND, so the next record decides whether
            // anything belongs to it; without this check unrelated entities would be removed. Once
            // it does, records go up to and including SEQEND, whatever layer they are on.
            bool follows = equalsNoCase(next, "SEQEND") || (insert && equalsNoCase(next, "ATTRIB")) ||
                           (polyline && equalsNoCase(next, "VERTEX"));
            while (follows && i < entities->count()) {
                const bool end = equalsNoCase(recordType(entities->recordAt(i)), "SEQEND");
                take(i);
                if (end)
                    break;
            }
        }
    }
    return removed;
}

// Looks at the application names in all records, with exact case, and stops at the first hit. A
// null section gives false.
bool isAnnotative(sectionDxf* section) {
    for (int64_t i = 0; section && i < section->count(); ++i)
        for (const resbuf_16* g = section->recordAt(i); g; g = g->next)
            if (g->code == 1001 && isText(g) &&
                (std::strcmp(g->value.text, "AcadAnnotative") == 0 ||
                 std::strcmp(g->value.text, "AcadAnnotativeDecomposition") == 0))
                return true;
    return false;
}
