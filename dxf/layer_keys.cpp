/*
 * Maps short layer keys to layer properties and gets the matching layers into the CAD drawing.
 * Keys are loaded from configuration files or from extended data on the points of a named block,
 * and go back out the same two ways. Lookups read the tables in memory; to create layers, the code
 * writes a small DXF to the work folder and sends the CAD a script that inserts it. The operations
 * share the process-wide variables below, so order matters: the profile table has to be loaded
 * before a drawing table is built, because the drawing table starts as a copy of it.
 */
#include "dxf/layer_keys.h"

#include "dxf/cad_services.h"
#include "dxf/dxf_io.h"
#include "dxf/exchange_databases.h"
#include "dxf/exchange_files.h"
#include "dxf/layer_keys_db.h"
#include "dxf/search_paths.h"
#include "platform/fs/path.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::unique_ptr<layerMap> profileLayerMap;
std::unique_ptr<layerMap> drawingLayerMap;
// One-shot path: the next reload or store takes it and leaves this empty, while a reset puts it
// back.
std::string extraLayerMapFile;
// This tag goes out with the stored block. The drawing tag below travels the other way: it is
// filled when overrides are read in.
std::optional<std::string> layerKeysTag;
int32_t layerKeysTagNumber = 0;
std::optional<std::string> drawingLayerKeysTag;
int32_t drawingLayerKeysTagNumber = 0;
std::vector<std::string> pendingLayers;
uint8_t layerKeysEnabled = 1;
uint8_t layerMapsChanged = 0;
std::unique_ptr<linFile> linetypeLibrary;

namespace {

const DxfCadServices& cad() {
    return cadServiceTable();
}
// Backs the pointer that GetLinetypeDef hands out, so a later successful lookup or
// releaseLayerMaps invalidates what a caller still holds.
std::vector<double> linetypeDefBuffer;

// Copies with truncation: size 0 writes nothing, else at most size - 1 bytes and a zero.
void copyOut(char* buffer, int size, const std::string& text) {
    if (!buffer || size <= 0)
        return;
    // The check above guarantees size is at least 1, so the subtraction can't wrap. With size 4,
    // "WALL" is stored as "WAL" plus the zero.
    size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void setIf(int* out, int value) {
    if (out)
        *out = value;
}

std::string takeExtraFile() {
    std::string taken = std::move(extraLayerMapFile);
    // A moved-from string has an unspecified value, so it is cleared explicitly to make the path
    // apply once.
    extraLayerMapFile.clear();
    return taken;
}

// A fresh drawing table starting from the profile keys.
void newDrawingTableFromProfile() {
    // Entries are copied one by one rather than shared, so overrides set later leave the profile
    // table untouched.
    drawingLayerMap = std::make_unique<layerMap>();
    if (profileLayerMap) {
        for (int64_t i = 0; i < profileLayerMap->count(); ++i) {
            std::string key;
            layerInfo r;
            profileLayerMap->getAt(i, &key, &r);
            drawingLayerMap->set(key, r);
        }
    }
}

// Moves the tag from the table into the globals. Call it after the overrides have been read;
// drawingLayerMap must not be null.
void takeDrawingTag() {
    drawingLayerKeysTag = drawingLayerMap->tagText();
    drawingLayerKeysTagNumber = drawingLayerMap->tagNumber();
    drawingLayerMap->clearTag();
}

// An empty result means there is no work folder, and callers must test for it before using the
// path.
std::string workFile(const char* name) {
    if (!cad().workFolder)
        return {};
    std::string folder = cad().workFolder();
    if (folder.empty())
        return {};
    return folder + "\\" + name;
}

std::string forwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool readTemplate(dxfDBase* db) {
    return readTemplateDxf(db) == 0;
}

bool sendCommand(const std::string& text) {
    return cad().sendCommand && cad().sendCommand(text.c_str()) == resultOk;
}

// Switches to world coordinates so that 0,0,0 is the world origin whatever UCS the user has. The
// trailing star is joined directly to the path and makes the CAD insert the contents exploded,
// leaving no block reference. Callers then add the point, two empty answers for scale and
// rotation, and _ucs _P to restore the previous UCS.
const char* insertScript = "_ucs\n_W\n_-insert\n*";

} // namespace

const layerMap* effectiveLayerMap() {
    return drawingLayerMap ? drawingLayerMap.get() : profileLayerMap.get();
}

// Unlike effectiveLayerMap this does not fall back: a non-zero table gives null while no drawing
// table exists, even if a profile table is loaded.
layerMap* selectLayerMap(int table) {
    return table ? drawingLayerMap.get() : profileLayerMap.get();
}

void releaseLayerMaps() {
    profileLayerMap.reset();
    drawingLayerMap.reset();
    layerKeysTag.reset();
    drawingLayerKeysTag.reset();
    layerKeysTagNumber = drawingLayerKeysTagNumber = 0;
    linetypeLibrary.reset();
    linetypeDefBuffer.clear();
    pendingLayers.clear();
}

std::string profileLayerMapPath() {
    if (!cad().profilePath)
        return {};
    std::string p = cad().profilePath();
    while (!p.empty() && (p.back() == ' ' || p.back() == '\\' || p.back() == '/'))
        p.pop_back();
    return p.empty() ? std::string() : p + "\\DAT\\LayerMap.cfg";
}

// There are two separate outcomes: the return value says whether the service accepted the request,
// and result carries its code. A caller needs both to be good before reading the file. If the
// service is absent or path is null, result is left unwritten.
bool requestLayerKeysFile(const char* path, int* result) {
    if (!cad().requestLayerKeysFile || !path)
        return false;
    int code = 0;
    std::string cut(path, std::min(std::strlen(path), size_t(4087)));
    bool ok = cad().requestLayerKeysFile(cut.c_str(), code);
    if (result)
        *result = code;
    return ok;
}

// Replaces the profile table from disk, then optionally rebuilds the drawing table from a file
// requested from the host. The old profile table is dropped before reading, so a failed read does
// not bring it back.
bool reloadLayerMaps(int withDrawing) {
    const std::string extra = takeExtraFile();
    layerMapsChanged = 1;
    profileLayerMap = std::make_unique<layerMap>();
    const std::string profile = profileLayerMapPath();
    bool result = !profile.empty() && profileLayerMap->readFile(profile, 0);
    // The extra file is read into the same table after the profile file, and is skipped when the
    // profile file could not be read.
    if (result && !extra.empty())
        result = profileLayerMap->readFile(extra, 0);
    if (withDrawing) {
        const std::string path = workFile("VORNEX_LAYER_KEYS.cfg");
        // From here the result speaks for the drawing part alone; the profile outcome is
        // discarded. If the request fails, an existing drawing table stays as it was.
        result = false;
        int code = 0;
        if (!path.empty() && requestLayerKeysFile(path.c_str(), &code) && code == resultOk) {
            layerMapsChanged = 1;
            newDrawingTableFromProfile();
            result = drawingLayerMap->readFile(path, 1);
            takeDrawingTag();
        }
    }
    return result;
}

// Rejoins the data that writeLayerKeysBlock split over several points. The caller owns the
// returned list and must free it with freeResbufList.
bool readLayerKeysGroups(dxfDBase* db, resbuf_16** out) {
    *out = nullptr;
    sectionDxf* blocks = db ? db->section("BLOCKS", false) : nullptr;
    if (!blocks)
        return false;
    int64_t at = blocks->findBlock(layerKeysBlockName);
    if (at < 0)
        return false;
    resbuf_16* joined = nullptr;
    resbuf_16** tail = &joined;
    // The block's points follow its header directly, so the first record of another type, normally
    // ENDBLK, ends the walk.
    for (int64_t i = at + 1; i < blocks->count(); ++i) {
        resbuf_16* r = blocks->recordAt(i);
        if (!equalsNoCase(recordType(r), "POINT"))
            break;
        const resbuf_16* g = r;
        while (g && !(g->code == 1001 && g->value.text && equalsNoCase(g->value.text, layerKeysAppName)))
            g = g->next;
        if (!g)
            continue;
        // Copies the groups after our application name up to the next 1001, which starts another
        // application's data. Each node is detached first so that copyResbufList copies one group
        // and not the rest of the chain.
        for (g = g->next; g && g->code != 1001; g = g->next) {
            resbuf_16 one = *g;
            one.next = nullptr;
            resbuf_16* copy = copyResbufList(&one);
            if (!copy)
                break;
            *tail = copy;
            tail = &copy->next;
        }
    }
    *out = joined;
    return joined != nullptr;
}

// Rebuilds the drawing table from the block in the input database. Without such a block it returns
// before touching the present table.
bool readLayerKeysBlock() {
    resbuf_16* list = nullptr;
    if (!readLayerKeysGroups(dxfInDb.get(), &list))
        return false;
    layerMapsChanged = 1;
    newDrawingTableFromProfile();
    bool ok = drawingLayerMap->readOverrideGroups(list);
    takeDrawingTag();
    freeResbufList(list);
    return ok;
}

// Flattens the table into one list and cuts it into runs of at most 101 groups, each attached to a
// POINT. With 30 keys there are 2 + 30 * 9 = 272 groups, giving points of 101, 101 and 70. The
// second run ends inside a key, so a reader must join the runs before decoding them.
bool writeLayerKeysBlock(dxfDBase* db, const layerMap& map, const char* tag, int32_t tagNumber) {
    sectionDxf* tables = db->section("TABLES", true);
    sectionDxf* blocks = db->section("BLOCKS", true);
    // The sequence: tag, number, then nine groups per key.
    resbuf_16* sequence = newNode(1000, nullptr);
    sequence->value.text = dupText(tag ? tag : "");
    sequence->next = newNode(1071, nullptr);
    sequence->next->value.i32 = tagNumber;
    sequence->next->next = map.toGroupList();

    char handle[32] = {};
    int64_t records = tables->findTable("BLOCK_RECORD", true);
    // The block record comes first because its handle is passed to the block's begin, its points
    // and its end.
    bool ok = tables->makeBlockRecord(records, layerKeysBlockName, handle, sizeof handle);
    // Extended data may name only an application registered in the APPID table, so the name is
    // added if it is missing.
    int64_t appids = tables->findTable("APPID", true);
    if (ok && tables->findTableRecord(appids, layerKeysAppName) < 0)
        ok = tables->makeAppId(appids, layerKeysAppName);
    // A stale definition would shadow the new one.
    if (int64_t old = blocks->findBlock(layerKeysBlockName); ok && old >= 0) {
        // The index stays put because removal shifts the next record into its place. ENDBLK is
        // removed too, and then the loop stops.
        while (old < blocks->count()) {
            const bool end = equalsNoCase(recordType(blocks->recordAt(old)), "ENDBLK");
            blocks->removeAt(old, true);
            if (end)
                break;
        }
    }
    ok = ok && blocks->beginBlock(layerKeysBlockName, "Vornex Layer key overrides", handle, 0, 0, 0, 0);
    resbuf_16* run = sequence;
    const double origin[3] = {0, 0, 0};
    while (ok && run) {
        resbuf_16* last = run;
        // Starting at 1 counts the node already held: at most 100 steps forward make a run of 101.
        for (int k = 1; k < layerKeysGroupsPerPoint && last->next; ++k)
            last = last->next;
        resbuf_16* rest = last->next;
        // Cutting the chain here limits the copy and the free below to this run.
        last->next = nullptr;
        resbuf_16* point =
            blocks->hasHandles()
                ? blocks->buildList(0, "POINT", 5, db->nextHandle(), 100, "AcDbEntity", 8, "0", 100,
                                    "AcDbPoint", 10, origin, 1001, layerKeysAppName, LIST_END)
                : blocks->buildList(0, "POINT", 100, "AcDbEntity", 8, "0", 100, "AcDbPoint", 10, origin, 1001,
                                    layerKeysAppName, LIST_END);
        if (!point) {
            // Relinks the remainder so the final free releases the unwritten groups as well.
            last->next = rest;
            ok = false;
            break;
        }
        *listTail(&point) = blocks->copyList(run);
        freeResbufList(run);
        run = rest;
        ok = blocks->appendOwned(handle, point);
    }
    // Releases what an early stop left over; after a complete pass run is null.
    freeResbufList(run);
    return ok && blocks->endBlock(handle);
}

// A null db selects the binary output database. The tag written is the one from SetLayerKeysTag,
// not the one last read from a drawing.
bool storeLayerKeysBlock(dxfDBase* db) {
    if (!db)
        db = binaryOutDb.get();
    if (!db || !drawingLayerMap)
        return false;
    return writeLayerKeysBlock(db, *drawingLayerMap, layerKeysTag ? layerKeysTag->c_str() : "",
                               layerKeysTagNumber);
}

// Non-zero mode stores the drawing's overrides in the open drawing through a temporary DXF; zero
// writes the profile table to a configuration file. Both use up the extra file path, though only
// the profile case writes to it.
bool StoreLayerKeys(int mode) {
    const std::string extra = takeExtraFile();
    if (mode) {
        if (!drawingLayerMap)
            return false;
        const std::string file = workFile("VORNEX_LAYER_KEYS.DXF");
        if (file.empty())
            return false;
        const std::string path = forwardSlashes(file);
        dxfDBase db;
        if (!readTemplate(&db) || !storeLayerKeysBlock(&db))
            return false;
        db.prepareForWrite();
        if (db.writeDxf(plat::fs::resolve(path).c_str()) != 0)
            return false;
        if (cad().purgeFilter)
            cad().purgeFilter(0);
        // The old block is purged first because inserting a file keeps a block definition that the
        // drawing already has, and the new overrides would be ignored. The _n answer turns off
        // confirmation for each name.
        const std::string script = std::string("_-purge\n_b\n") + layerKeysBlockName + "\n_n\n" +
                                   insertScript + path + "\n0,0,0\n\n\n" + "_ucs\n_P\n";
        // The result is kept so that the closing purgeFilter call runs whether or not the command
        // was accepted.
        const bool sent = sendCommand(script);
        if (cad().purgeFilter)
            cad().purgeFilter(1);
        return sent;
    }
    const std::string target = !extra.empty() ? extra : profileLayerMapPath();
    if (target.empty() || !profileLayerMap)
        return false;
    return profileLayerMap->writeFile(target, cad().version2D ? cad().version2D() : 0,
                                      cad().versionTZB ? cad().versionTZB() : 0);
}

void ResetLayerMap(int mode) {
    // The extra path is held back so the reload below reads the profile file alone, then restored
    // at the end for the next operation.
    const std::string extra = takeExtraFile();
    layerMapsChanged = 1;
    if (mode) {
        // reloadLayerMaps fills the profile slot, so the live profile table is set aside, the
        // fresh one is moved to the drawing slot, and the kept one returns. The drawing table thus
        // matches the file on disk, without unsaved profile edits.
        std::unique_ptr<layerMap> kept = std::move(profileLayerMap);
        drawingLayerMap.reset();
        reloadLayerMaps(0);
        drawingLayerMap = std::move(profileLayerMap);
        profileLayerMap = std::move(kept);
    } else {
        profileLayerMap.reset();
        reloadLayerMaps(0);
    }
    extraLayerMapFile = extra;
}

// Places one point per key on a layer named after the key and lets applyLayerMap resolve them
// against the effective map. A result of 0 still means the file was written, which is why callers
// differ in testing for >= 0 or > 0.
int writeLayerDefinitions(const std::vector<std::string>& keys, const std::string& path) {
    dxfDBase scratch, definitions;
    if (!readTemplate(&scratch))
        return -1;
    // Copied before the points are added, so the definitions file does not carry them.
    definitions.copyFrom(&scratch);
    sectionDxf* entities = scratch.section("ENTITIES", true);
    const double origin[3] = {0, 0, 0};
    for (const std::string& key : keys)
        entities->append(entities->buildList(0, "POINT", 100, "AcDbEntity", 8, key.c_str(), 100, "AcDbPoint",
                                             10, origin, LIST_END));
    int added = 0;
    applyLayerMap(&scratch, effectiveLayerMap(), &definitions, &added);
    // A layer given by its name, not by a key, gets a plain definition of its own.
    sectionDxf* tables = definitions.section("TABLES", true);
    for (int64_t i = 0; i < entities->count(); ++i) {
        const char* layer = groupText(entities->recordAt(i), 8);
        int64_t layers = tables->findTable("LAYER", true);
        if (layer && *layer && tables->findTableRecord(layers, layer) < 0 &&
            makeLayerRecord(tables, layers, layer, 7, "Continuous", 1, -3))
            ++added;
    }
    definitions.prepareForWrite();
    // The writer takes a native path; the CAD gets the Windows-style one.
    if (definitions.writeDxf(plat::fs::resolve(path).c_str()) != 0)
        return -1;
    return added;
}

// Zero discards the queue; non-zero creates the queued layers with a single insert. The queue is
// emptied in both cases, and the return value is true whatever the CAD answers.
bool CreatePendingLayers(int create) {
    if (!create) {
        pendingLayers.clear();
        return true;
    }
    if (pendingLayers.empty())
        return true;
    const std::string file = workFile(dxfOutDefFileName);
    if (!file.empty()) {
        const std::string path = forwardSlashes(file);
        if (writeLayerDefinitions(pendingLayers, path) >= 0)
            sendCommand(insertScript + path + "\n0,0,0\n\n\n" + "_ucs\n_P\n");
    }
    pendingLayers.clear();
    return true;
}

// Replaces layer keys held in the CAD's environment values with real layer names and makes sure
// those layers exist. Mode 0 handles LAYERNAME, mode 1 also TEXTLAYERNAME. If LAYERNAME is "WALL"
// and that key maps to "A-WALL", the value becomes "A-WALL".
void ensureEnvLayers(int mode) {
    if ((mode != 0 && mode != 1) || !cad().getEnv || !cad().setEnv)
        return;
    std::string text = mode == 1 ? cad().getEnv("TEXTLAYERNAME") : std::string();
    std::string layerText = cad().getEnv("LAYERNAME");
    if (text.size() > 4095)
        text.resize(4095);
    if (layerText.size() > 4095)
        layerText.resize(4095);
    if (text.empty() && layerText.empty())
        return;
    const layerMap* map = effectiveLayerMap();
    std::string layer = layerText, textLayer = text;
    bool keyed = false;
    layerInfo r;
    if (!layer.empty() && map && map->find(layer, &r)) {
        layer = r.name;
        keyed = true;
    }
    if (!textLayer.empty() && map && map->find(textLayer, &r)) {
        textLayer = r.name;
        keyed = true;
    }
    // Plain layer names alone need no definitions file, but once one value is a key, both values
    // get a point.
    if (keyed) {
        std::vector<std::string> points;
        // The original text is passed, not the resolved name, because writeLayerDefinitions does
        // its own key lookup. A key that maps to an empty name is left out.
        if (!layer.empty())
            points.push_back(layerText);
        if (!textLayer.empty())
            points.push_back(text);
        const std::string file = workFile(dxfOutDefFileName);
        if (!file.empty()) {
            const std::string path = forwardSlashes(file);
            // Written only when it adds a record; inserted only when written.
            if (writeLayerDefinitions(points, path) > 0)
                sendCommand(insertScript + path + "\n0,0,0\n\n\n" + "_ucs\n_P\n");
        }
    }
    if (mode == 1)
        cad().setEnv("TEXTLAYERNAME", textLayer.c_str());
    cad().setEnv("LAYERNAME", layer.c_str());
}

// Loads once and then reuses the library unless forced. It returns true even if no file could be
// loaded, and that empty library is kept until a forced call.
bool loadLinetypeLibrary(int force) {
    if (force)
        linetypeLibrary.reset();
    else if (linetypeLibrary)
        return true;
    linetypeLibrary = std::make_unique<linFile>();
    const int release = cad().release ? cad().release() : 0;
    // The comparison is strict: 2006 looks for ACLTISO.LIN, 2007 for ACADLTISO.LIN. ACADISO.LIN is
    // the fallback when that file is missing or does not load.
    const std::string path = supportPaths.lookupFile("SLB", release > 2006 ? "ACADLTISO.LIN" : "ACLTISO.LIN");
    if (path.empty() || !linetypeLibrary->load(path)) {
        const std::string iso = supportPaths.lookupFile("SLB", "ACADISO.LIN");
        if (!iso.empty())
            linetypeLibrary->load(iso);
    }
    return true;
}

// ---- module API

bool GetLayerKeyByIndex(int index, char* key, int keySize, char* layer, int layerSize, char* linetype,
                        int linetypeSize, char* description, int descriptionSize, int* colour, int* flags,
                        int* lineweight, int* plot, int* internal, int table) {
    const layerMap* map = selectLayerMap(table);
    std::string k;
    layerInfo r;
    // Failure returns before any output is written, so the caller's buffers keep their old
    // contents. Null output pointers are skipped.
    if (!map || !map->getAt(index, &k, &r))
        return false;
    copyOut(key, keySize, k);
    copyOut(layer, layerSize, r.name);
    copyOut(linetype, linetypeSize, r.linetype);
    copyOut(description, descriptionSize, r.description);
    setIf(colour, r.colour);
    setIf(flags, r.flags);
    setIf(lineweight, r.lineweight);
    setIf(plot, r.plot);
    setIf(internal, r.internal);
    return true;
}

bool SetLayerKey(const char* key, const char* layer, const char* linetype, const char* description,
                 int colour, int flags, int lineweight, int plot, int internal, int table) {
    // A reference, so a table created here lands in the global slot. A drawing table created this
    // way starts empty, without the profile keys, and becomes the effective map at once.
    std::unique_ptr<layerMap>& slot = table ? drawingLayerMap : profileLayerMap;
    if (!slot)
        slot = std::make_unique<layerMap>();
    layerInfo r;
    r.name = layer ? layer : "";
    r.linetype = linetype ? linetype : "";
    r.description = description ? description : "";
    r.colour = colour;
    r.flags = flags;
    r.lineweight = lineweight;
    r.plot = plot;
    r.internal = internal;
    slot->set(key ? key : "", r);
    return true;
}

bool GetLinetypeByIndex(int index, char* name, int nameSize, char* description, int descriptionSize) {
    loadLinetypeLibrary(0);
    std::string n, d;
    // The sign is tested before the conversion, since -1 as size_t would be a huge index.
    if (!linetypeLibrary || index < 0 || !linetypeLibrary->entryAt(size_t(index), &n, &d))
        return false;
    copyOut(name, nameSize, n);
    copyOut(description, descriptionSize, d);
    return true;
}

// An unknown key is returned as its own layer name, so the result is false only for a null key.
bool GetLayerFromKey(const char* key, char* layer, int layerSize, int queue) {
    if (!key)
        return false;
    const layerMap* map = effectiveLayerMap();
    layerInfo r;
    copyOut(layer, layerSize, map && map->find(key, &r) ? r.name : std::string(key));
    // Queues the key rather than the resolved name, for CreatePendingLayers to look up later. Case
    // is ignored: "wall" after "WALL" adds nothing, and the first spelling stays.
    if (queue) {
        bool queued = false;
        for (const std::string& p : pendingLayers)
            queued = queued || equalsNoCase(p.c_str(), key);
        if (!queued)
            pendingLayers.emplace_back(key);
    }
    return true;
}

// The reverse lookup, with the same fallback: a layer that has no key is returned as its own name.
bool GetKeyFromLayer(const char* layer, char* key, int keySize) {
    if (!layer)
        return false;
    const layerMap* map = effectiveLayerMap();
    std::string k;
    copyOut(key, keySize, map && map->findLayer(layer, &k) ? k : std::string(layer));
    return true;
}

void SetLayerMapFile(const char* path) {
    extraLayerMapFile = path ? path : "";
}

// Null text removes the tag but the number is still stored; a missing tag is written to the block
// as empty text.
void SetLayerKeysTag(const char* text, int number) {
    layerKeysTag = text ? std::optional<std::string>(text) : std::nullopt;
    layerKeysTagNumber = number;
}

// Reports the tag read from the drawing, not the one given to SetLayerKeysTag. Before any
// overrides have been read, the text is empty and the number 0.
int GetLayerKeysTag(char* text, int* number) {
    // The slot has no size argument: the buffer is taken to hold layerKeysTagBufferSize bytes.
    copyOut(text, int(layerKeysTagBufferSize), drawingLayerKeysTag.value_or(""));
    if (number)
        *number = drawingLayerKeysTagNumber;
    return drawingLayerKeysTagNumber;
}

// Does not load the library itself: it returns false until loadLinetypeLibrary or
// GetLinetypeByIndex has run. A linetype without dash lengths also gives false, with a null
// pointer and a count of 0. The array belongs to this module, so callers must not free it.
bool GetLinetypeDef(const char* name, double** dashes, uint32_t* count) {
    if (dashes)
        *dashes = nullptr;
    if (count)
        *count = 0;
    if (!name || !linetypeLibrary)
        return false;
    linetypeDefBuffer = linetypeLibrary->dashLengths(name);
    if (linetypeDefBuffer.empty())
        return false;
    if (dashes)
        *dashes = linetypeDefBuffer.data();
    if (count)
        *count = uint32_t(linetypeDefBuffer.size());
    return true;
}

bool GetLayerKey(const char* key, char* layer, int layerSize, char* linetype, int linetypeSize,
                 char* description, int descriptionSize, int* colour, int* flags, int* lineweight, int* plot,
                 int* internal, int table) {
    // Searches just the chosen table, so a key missing from the drawing table is not looked up in
    // the profile table.
    const layerMap* map = selectLayerMap(table);
    layerInfo r;
    if (!map || !key || !map->find(key, &r))
        return false;
    copyOut(layer, layerSize, r.name);
    copyOut(linetype, linetypeSize, r.linetype);
    copyOut(description, descriptionSize, r.description);
    setIf(colour, r.colour);
    setIf(flags, r.flags);
    setIf(lineweight, r.lineweight);
    setIf(plot, r.plot);
    setIf(internal, r.internal);
    return true;
}

uint8_t SetLayerKeysEnabled(int on) {
    uint8_t old = layerKeysEnabled;
    // Only the low byte is kept, so 256 stores 0. The previous value is returned so that a caller
    // can restore it.
    layerKeysEnabled = uint8_t(on & 0xFF);
    return old;
}
