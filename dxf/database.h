#pragma once
// The in-memory DXF database: an ordered set of named sections, each an
// ordered array of records, each record a group-code list that starts with
// its group 0 (group 9 for a HEADER variable).

#include "common/resbuf.h"

#include <cstdint>
#include <vector>

class sectionDxf {
  public:
    // A section in arena mode (arenaNoBlock) or heap mode (null).
    sectionDxf(dxfDBase* owner, const char* name, DxfArenaHead arena = arenaNoBlock);
    virtual ~sectionDxf();
    sectionDxf(const sectionDxf&) = delete;
    sectionDxf& operator=(const sectionDxf&) = delete;

    const char* name() const { return name_; }
    dxfDBase* owner() const { return owner_; }
    int64_t count() const { return records.count; }
    resbuf_16* recordAt(int64_t i) const { return i >= 0 && i < records.count ? records.items[i] : nullptr; }
    bool isArena() const { return arena_ != nullptr; }
    DxfArenaHead* arena() { return arena_ ? &arena_ : nullptr; }
    // The section carries handles: its db uses them and it is not CLASSES.
    bool hasHandles();

    // Storage in the section's mode.
    void* alloc(size_t size);
    void release(void* block); // heap mode only
    char* dupText(const char* text);
    void freeList(resbuf_16* list); // heap mode only
    resbuf_16* copyList(const resbuf_16* list);
    resbuf_16* buildlist(int code, ...);
    template <class... A> resbuf_16* buildList(A... args) {
        const BuildArg list[] = {BuildArg(args)...};
        return buildListArgs(list, sizeof...(A), arena());
    }
    resbuf_16* makeTextNode(int code, const char* text);
    // Replaces a text node's text with a copy in the section's storage.
    void setText(resbuf_16* node, const char* text);
    resbuf_16* newNode(int code) { return ::newNode(code, arena()); }

    // Records.
    int64_t append(resbuf_16* record);
    bool appendOwned(const char* ownerHandle, resbuf_16* record);
    resbuf_16* removeAt(int64_t index, bool free);
    void removeAll();
    void insertCopiesAtFront(sectionDxf* other);
    // Moves the storage of `from` (its arena blocks) behind this section's,
    // so that the records of `from` live as long as this section does and can
    // be appended here without a copy. `from` keeps its record pointers but no
    // storage. Both sections must be in arena mode; false (nothing moved)
    // otherwise.
    bool takeStorage(sectionDxf* from);
    void clear();
    void assignEntityNames();
    void scaleLtScale(double factor);

    // HEADER variables.
    resbuf_16* getHeaderVar(const char* name);
    void setHeaderVar(const char* name, const resbuf_16* list);

    // Symbol tables and blocks.
    int64_t findTable(const char* name, bool create);
    int64_t findLayerTable();
    resbuf_16* nextTableRecord(int64_t* cursor);
    resbuf_16* findInTable(int64_t* cursor, int code, const char* text);
    int64_t findTableRecord(int64_t tableIndex, const char* name);
    bool makeAppId(int64_t index, const char* name);
    bool makeLinetype(int64_t index, const char* name, const char* description, const resbuf_16* elements);
    int64_t makeTextStyle(int64_t index, const char* name, int flags, double height, double widthFactor,
                          double oblique, double lastHeight, const char* font);
    // `outHandle` receives at most outSize - 1 bytes and a NUL (outSize 0: nothing).
    bool makeBlockRecord(int64_t index, const char* name, char* outHandle, size_t outSize);
    int64_t findBlock(const char* name);
    bool beginBlock(const char* name, const char* description, const char* ownerHandle, double x, double y,
                    double z, int flags);
    bool endBlock(const char* ownerHandle);

    resbufArray records{512};
    resbuf_16* spare = nullptr; // groups before the first record

  private:
    friend class dxfDBase;
    friend struct dxfSectionAccess;
    char* name_ = nullptr;
    DxfArenaHead arena_;
    dxfDBase* owner_;
    uint32_t flags_ = 0; // bit 0: CLASSES; bit 1: bit 0 worked out
};

// Makes a LAYER record right behind the TABLE record at `index`.
bool makeLayerRecord(sectionDxf* section, int64_t index, const char* name, int colour, const char* linetype,
                     int plotFlag, int lineweight);
// Makes a DIMSTYLE record of only its name right behind the TABLE record at
// `index`: every dimension variable at the CAD's default.
bool makeDimStyleRecord(sectionDxf* section, int64_t index, const char* name);

class dxfDBase {
  public:
    dxfDBase();
    virtual ~dxfDBase();
    dxfDBase(const dxfDBase&) = delete;
    dxfDBase& operator=(const dxfDBase&) = delete;

    // The section named exactly `name`, or a new one at the end when `create`.
    sectionDxf* section(const char* name, bool create);
    size_t sectionCount() const { return sections_.size(); }
    sectionDxf* sectionAt(size_t i) const { return i < sections_.size() ? sections_[i] : nullptr; }
    // Adds a section at the end with the given storage (used by the readers).
    sectionDxf* addSection(const char* name, DxfArenaHead arena);

    // Raises the handle counter and returns it as lower-case hexadecimal text;
    // the text lives until the next call on this db.
    const char* nextHandle();
    void raiseHandleCounter(uint64_t value) {
        if (value > handleCounter)
            handleCounter = value;
    }
    void readVersion();
    void prepareForWrite();
    void copyFrom(dxfDBase* other);
    void scaleLtScale(double factor);
    void completeTextStyles();
    // 0 success, -1 the file cannot be created or written, -3 a group could not be
    // written (the previous file then stays as it was). durable false: the
    // file is not synced to disk first (an exchange file, read by the CAD at
    // once and worthless after a crash).
    int writeDxf(const char* path, bool durable = true);

    bool noHandles() const { return (formatFlags & 1) != 0; }

    static resbuf_16* buildlist(int code, ...);

    uint64_t handleCounter = 0;
    int32_t level = 0;
    uint32_t formatFlags = 0; // bit 0: no handles
    char* currentPolylineLayer = nullptr;

  private:
    std::vector<sectionDxf*> sections_;
    char handleText_[24] = {};
};

// Case-insensitive ASCII compare of two texts (null never equals).
bool equalsNoCase(const char* a, const char* b);
// The text of the first node with `code`, or null.
const char* groupText(const resbuf_16* list, int code);
// Whether an object of a drawing read lies on a locked layer (the CAD's erase leaves it).
bool onLockedLayer(dxfDBase& db, const resbuf_16* record);
// The type of a record: the text of its first group 0.
inline const char* recordType(const resbuf_16* record) {
    return groupText(record, 0);
}
// The records behind the record at `index` of `section` that would be its
// attributes: the ATTRIB records that follow it, and whether a SEQEND ends them.
struct AttributeRun {
    int64_t attribs = 0;
    bool ended = false;
    int64_t records() const { return attribs + (ended ? 1 : 0); }
};
AttributeRun attributeRunAfter(const sectionDxf* section, int64_t index);
// The INSERT says its attributes follow (a group 66 that is not 0).
bool attributesFlagged(const resbuf_16* insert);
