#include "dxf/stored_settings.h"

#include "dxf/cad_services.h"
#include "dxf/command_state.h"
#include "dxf/dxf_io.h"
#include "dxf/dxf_read.h"
#include "dxf/exchange_databases.h"
#include "dxf/layer_keys.h"
#include "platform/fs/path.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

std::vector<StoredSettingEntry> store; // newest first
std::string settingsDrawingName;
bool storeLoaded = false; // the store was read from the drawing of settingsDrawingName

constexpr size_t chunkSize = 127;
constexpr size_t pieceLimit = 4096;
constexpr const char* settingsFile = "VORNEX_STORED_SETTINGS.DXF";

void setInMemory(const char* key, const void* data, unsigned length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::vector<unsigned char> copy(bytes, bytes + (bytes ? length : 0));
    for (auto& e : store)
        if (e.key == key) {
            e.data = std::move(copy);
            return;
        }
    store.insert(store.begin(), StoredSettingEntry{key, std::move(copy)});
}

resbuf_16* newPiece(sectionDxf* blocks, dxfDBase* db, const std::string& key, int sequence) {
    const double origin[3] = {0, 0, 0};
    return blocks->hasHandles()
               ? blocks->buildList(0, "POINT", 5, db->nextHandle(), 100, "AcDbEntity", 8, "0", 100,
                                   "AcDbPoint", 10, origin, 1001, storedSettingsAppName, 1000, key.c_str(),
                                   1070, sequence, LIST_END)
               : blocks->buildList(0, "POINT", 100, "AcDbEntity", 8, "0", 100, "AcDbPoint", 10, origin, 1001,
                                   storedSettingsAppName, 1000, key.c_str(), 1070, sequence, LIST_END);
}

bool appendChunk(sectionDxf* blocks, resbuf_16* piece, const unsigned char* bytes, size_t n) {
    resbuf_16* node = blocks->newNode(1004);
    if (!node)
        return false;
    auto* copy = static_cast<unsigned char*>(blocks->alloc(n));
    if (!copy)
        return false;
    std::memcpy(copy, bytes, n);
    node->value.bin.count = static_cast<uint16_t>(n);
    node->value.bin.bytes = copy;
    *listTail(&piece) = node;
    return true;
}

// The pieces of one record; none for an empty one.
bool writeSetting(dxfDBase* db, sectionDxf* blocks, const char* owner, const StoredSettingEntry& e) {
    const size_t length = e.data.size();
    size_t offset = 0;
    int sequence = 0;
    while (offset < length) {
        resbuf_16* piece = newPiece(blocks, db, e.key, sequence++);
        if (!piece)
            return false;
        size_t inPiece = 0;
        // A new piece starts once this one holds more than 4096 bytes.
        while (offset < length && inPiece <= pieceLimit) {
            const size_t n = std::min(chunkSize, length - offset);
            if (!appendChunk(blocks, piece, e.data.data() + offset, n))
                return false;
            offset += n;
            inPiece += n;
        }
        if (!blocks->appendOwned(owner, piece))
            return false;
    }
    return true;
}

struct piece {
    std::string key;
    int sequence = 0;
    std::vector<unsigned char> bytes;
    bool marked = false, consumed = false;
};

bool readPiece(const resbuf_16* record, piece& out) {
    const resbuf_16* g = record;
    while (g && !(g->code == 1001 && g->value.text && std::strcmp(g->value.text, storedSettingsAppName) == 0))
        g = g->next;
    if (!g || !(g = g->next) || g->code != 1000 || !g->value.text)
        return false;
    out.key = g->value.text;
    if (!(g = g->next) || g->code != 1070)
        return false;
    out.sequence = g->value.i32;
    g = g->next;
    if (!g || g->code != 1004)
        return false;
    for (; g && g->code == 1004; g = g->next)
        out.bytes.insert(out.bytes.end(), g->value.bin.bytes, g->value.bin.bytes + g->value.bin.count);
    return true;
}

void removeFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(plat::fs::resolve(path), ec);
}

bool send(const std::string& text) {
    const DxfCadServices& h = cadServiceTable();
    return h.sendCommand && h.sendCommand(text.c_str()) == resultOk;
}

void purgeFilter(int on) {
    if (cadServiceTable().purgeFilter)
        cadServiceTable().purgeFilter(on);
}

// Writes a template database with the block of the current store to the path.
bool writeSettingsFile(const std::string& path) {
    dxfDBase db;
    if (readTemplateDxf(&db) != 0 || !storeSettingsBlock(&db))
        return false;
    db.prepareForWrite();
    return db.writeDxf(plat::fs::resolve(path).c_str()) == 0;
}

bool saveToDrawing() {
    const std::string windowsPath = exchangeWorkPath(settingsFile);
    if (windowsPath.empty())
        return false;
    const std::string path = exchangeForwardSlashes(windowsPath);
    if (!writeSettingsFile(path))
        return false;
    purgeFilter(0);
    const bool sent = send(std::string("_-purge\n_b\n") + storedSettingsBlockName + "\n_n\n" + "_ucs\n_W\n" +
                           "_-insert\n*" + path + "\n0,0,0\n\n\n" + "_ucs\n_P\n");
    purgeFilter(1);
    removeFile(windowsPath); // the CAD has inserted it
    return sent;
}

std::string settingVarText(const char* name) {
    const DxfCadServices& h = cadServiceTable();
    char buffer[4096] = "";
    if (!h.getVarText || h.getVarText(name, buffer) != resultOk)
        return {};
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

void busyWait() {
    if (cadServiceTable().busyHandshake)
        cadServiceTable().busyHandshake();
}

// Whether the current layer is locked or off, from the layer table of a
// DXFOUT that selects no object. The CAD never lets the current layer be frozen.
struct CurrentLayerStates {
    bool locked = false;
    bool off = false;
};
CurrentLayerStates readCurrentLayerStates(const std::string& windowsPath, const std::string& layer) {
    CurrentLayerStates states;
    removeFile(windowsPath);
    send("_filedia\n0\n_dxfout\n" + exchangeForwardSlashes(windowsPath) + "\n_o\n\n_b\n_filedia\n1\n");
    busyWait();
    dxfDBase db;
    if (readDxf(&db, plat::fs::resolve(windowsPath).c_str()) == 0) {
        sectionDxf* tables = db.section("TABLES", false);
        const int64_t table = tables ? tables->findTable("LAYER", false) : -1;
        const int64_t at = table >= 0 ? tables->findTableRecord(table, layer.c_str()) : -1;
        for (resbuf_16* g = at >= 0 ? tables->recordAt(at) : nullptr; g; g = g->next) {
            if (g->code == 70)
                states.locked = (g->value.i32 & 4) != 0;
            if (g->code == 62)
                states.off = g->value.i32 < 0;
        }
    }
    removeFile(windowsPath);
    return states;
}

// Loads the store of the current drawing; a drawing without settings leaves it
// empty. False when the drawing's block could not be read: the store is then
// empty too, but it is not the drawing's and must not be saved over it.
bool loadFromDrawing() {
    const std::string windowsPath = exchangeWorkPath(settingsFile);
    store.clear(); // nothing of another drawing carries over
    if (windowsPath.empty())
        return false;
    const std::string path = exchangeForwardSlashes(windowsPath);
    const std::string layer = settingVarText("CLAYER");
    // The insert needs the current layer usable; its states are put back afterwards.
    const bool layerUsable = !layer.empty() && layer.find('\n') == std::string::npos;
    const CurrentLayerStates states =
        layerUsable ? readCurrentLayerStates(windowsPath, layer) : CurrentLayerStates{};
    if (!writeSettingsFile(path))
        return false;
    std::string first = "_ucs\n_W\n";
    if (!commandUndoOpen)
        first += "_undo\n_begin\n";
    if (layerUsable)
        first += "_-layer\n_t\n" + layer + "\n_u\n" + layer + "\n_on\n" + layer + "\n\n";
    first += "_-insert\n*" + path + "\n0,0,0\n\n\n";
    send(first);
    send(std::string("_-insert\n") + storedSettingsBlockName + "\n" + settingVarText("VIEWCTR") + "\n\n\n\n" +
         "_ucs\n_P\n");
    busyWait();
    removeFile(windowsPath);
    std::string restore;
    if (states.locked)
        restore += "_-layer\n_lo\n" + layer + "\n\n";
    if (states.off)
        restore += "_-layer\n_off\n" + layer + "\n_y\n\n";
    send("_filedia\n0\n_dxfout\n" + path + "\n_o\n_l\n\n_b\n_erase\n_l\n\n_filedia\n1\n" + restore +
         (commandUndoOpen ? "" : "_undo\n_end\n"));
    busyWait();
    dxfDBase db;
    const int rc = readDxf(&db, plat::fs::resolve(windowsPath).c_str());
    removeFile(windowsPath);
    // The insert above gave a drawing without settings an empty definition, so
    // an export without the block is a failed export, not a drawing without settings.
    sectionDxf* blocks = rc == 0 ? db.section("BLOCKS", false) : nullptr;
    if (!blocks || blocks->findBlock(storedSettingsBlockName) < 0)
        return false;
    readSettingsBlock(&db);
    return true;
}

// Makes the store the current drawing's; false when its settings could not be
// read (tried again by the next call).
bool reloadCheck() {
    const std::string name = settingVarText("DWGPREFIX") + settingVarText("DWGNAME");
    if (storeLoaded && plat::fs::equalsNoCase(name, settingsDrawingName))
        return true;
    settingsDrawingName = name;
    storeLoaded = loadFromDrawing();
    return storeLoaded;
}

} // namespace

bool storeSettingsBlock(dxfDBase* db) {
    if (!db)
        db = binaryOutDb.get();
    if (!db)
        return false;
    sectionDxf* tables = db->section("TABLES", true);
    sectionDxf* blocks = db->section("BLOCKS", true);
    char handle[32] = {};
    int64_t records = tables->findTable("BLOCK_RECORD", true);
    bool ok = tables->makeBlockRecord(records, storedSettingsBlockName, handle, sizeof handle);
    int64_t appids = tables->findTable("APPID", true);
    if (ok && tables->findTableRecord(appids, storedSettingsAppName) < 0)
        ok = tables->makeAppId(appids, storedSettingsAppName);
    ok = ok && blocks->beginBlock(storedSettingsBlockName, "Vornex DWG settings", handle, 0, 0, 0, 0);
    for (const auto& e : store)
        ok = ok && writeSetting(db, blocks, handle, e);
    return ok && blocks->endBlock(handle);
}

bool readSettingsBlock(dxfDBase* db) {
    if (!db)
        db = dxfInDb.get();
    sectionDxf* blocks = db ? db->section("BLOCKS", false) : nullptr;
    std::vector<piece> pieces;
    if (blocks) {
        if (int64_t at = blocks->findBlock(storedSettingsBlockName); at >= 0)
            for (int64_t i = at + 1; i < blocks->count(); ++i) {
                const resbuf_16* r = blocks->recordAt(i);
                if (!equalsNoCase(recordType(r), "POINT"))
                    break;
                piece p;
                if (readPiece(r, p))
                    pieces.push_back(std::move(p));
            }
    }
    // A drawing without settings has none: the previous drawing's do not carry over.
    store.clear();
    for (piece& head : pieces) {
        if (head.sequence != 0 || head.marked)
            continue;
        head.marked = true;
        for (int i = 1;; ++i) {
            auto next = std::find_if(pieces.begin(), pieces.end(), [&](const piece& p) {
                return !p.marked && p.sequence == i && p.key == head.key;
            });
            if (next == pieces.end())
                break;
            head.bytes.insert(head.bytes.end(), next->bytes.begin(), next->bytes.end());
            next->marked = next->consumed = true;
        }
        // A gap or a stray piece: the setting is broken.
        if (std::any_of(pieces.begin(), pieces.end(),
                        [&](const piece& p) { return !p.marked && p.key == head.key; }))
            head.consumed = true;
    }
    for (piece& p : pieces)
        if (p.sequence == 0 && p.marked && !p.consumed)
            store.push_back(StoredSettingEntry{p.key, std::move(p.bytes)});
    return !store.empty();
}

bool GetStoredSetting(const char* key, const unsigned char** data, unsigned* length) {
    reloadCheck();
    for (const auto& e : store)
        if (key && e.key == key) {
            if (data)
                *data = e.data.empty() ? nullptr : e.data.data();
            if (length)
                *length = static_cast<unsigned>(e.data.size());
            return true;
        }
    if (data)
        *data = nullptr;
    if (length)
        *length = 0;
    return false;
}

bool SetStoredSetting(const char* key, const void* data, unsigned length) {
    if (!key)
        return false;
    // The store must be this drawing's before it is written into it: a save
    // after a failed load would purge every other module's settings.
    if (!reloadCheck())
        return false;
    setInMemory(key, data, length);
    return saveToDrawing();
}

const std::vector<StoredSettingEntry>& storedSettings() {
    return store;
}

void clearStoredSettings() {
    store.clear();
    settingsDrawingName.clear();
    storeLoaded = false;
}
