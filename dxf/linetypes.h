#pragma once
// Linetype definition files (".lin", `linFile`) and compiled shape files
// (".shx", `shapeParser`): the two formats a complex linetype needs to be
// defined in a drawing the way the CAD defines it. Both readers take files
// from outside: every defect empties the object and gives false (or null),
// reads of shape bytes go through a checked cursor, and subshape expansion
// is bounded in depth, output size and cycles. Event-log records go through
// supportLog (dxf/search_paths.h). Not thread-safe: one owner per object.
//
// Module API slots of this file (plain functions until the table exists):
// GetLinFileShapes, GetLinFileEntry, CloseLinFile, OpenLinFile.

#include "common/resbuf.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class pathStore;

enum LinetypeElementKind : int32_t {
    elementAlignment = 1,
    elementDash = 2,
    elementText = 3,
    elementShape = 4,
};

struct linetypeElement {
    int32_t kind = 0;
    std::string name;    // text: the quoted text; shape: the shape name
    std::string source;  // text: the style name; shape: the shape file name
    double value = 0;    // dash: length; text, shape: scale (S=, default 1); alignment: 65
    double rotation = 0; // degrees (R= or A=)
    double x = 0, y = 0;
    uint8_t absolute = 0; // 1 when the rotation came from A=
};

struct linetypeRecord {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> headerComment;
    std::vector<linetypeElement> elements;
};

// One embedded shape of a linetype, as GetLinFileShapes hands it out.
struct linetypeShape {
    double scale = 1.0, rotation = 0, x = 0, y = 0;
    unsigned char* bytes = nullptr; // shape definition, zero-terminated (malloc)
    uint16_t count = 0;             // bytes including the terminating zero
    uint8_t absolute = 0;
};
struct linetypeShapeEntry {
    double dash = 0;                // 0 for a shape
    linetypeShape* shape = nullptr; // null for a dash
};

class shapeParser {
  public:
    struct shapeEntry {
        int32_t number = 0;
        std::string name;
        size_t definition = 0; // offset of the definition in data
        int32_t length = 0;    // definition bytes
    };

    bool open(std::string_view path);
    // The same over bytes held by the caller (copied).
    bool openMemory(std::string_view bytes, std::string_view label = "memory");
    void clear();
    bool getShapeNumber(std::string_view name, int32_t* number) const;
    // The definition of the named shape with its subshapes expanded and a
    // zero byte appended (malloc'ed; the caller frees it); false on failure.
    bool getShapeData(std::string_view name, unsigned char** bytes, uint16_t* length) const;

    const std::vector<shapeEntry>& shapes() const { return shapes_; }
    int32_t firstNumber = 0, lastNumber = 0, count = 0;

    static constexpr size_t workBufferSize = 1024;
    static constexpr int maxSubshapeDepth = 32;

  private:
    bool parse();
    // Copies one definition (subshapes expanded) into out.
    bool appendData(const shapeEntry& shape, std::vector<unsigned char>& out, int depth,
                    std::vector<int32_t>& open) const;
    std::string data_; // the file plus one zero byte
    std::vector<shapeEntry> shapes_;
};

class linFile {
  public:
    linFile() = default;
    virtual ~linFile();
    linFile(const linFile&) = delete;
    linFile& operator=(const linFile&) = delete;

    bool load(std::string_view path);
    // Parses a file's text; false (and the object empty) on the first bad definition.
    bool parse(std::string_view text);
    void clear();

    const std::vector<linetypeRecord>& linetypes() const { return linetypes_; }
    const linetypeRecord* find(std::string_view name) const;
    // Text style names of the text elements and shape file names of the shape elements, in order.
    void getElementRefs(std::string_view name, std::vector<std::string>& textStyles,
                        std::vector<std::string>& shapeFiles) const;
    // Dash lengths in order; empty when unknown or without dashes.
    std::vector<double> dashLengths(std::string_view name) const;
    bool entryAt(size_t index, std::string* name, std::string* description) const;
    // The LTYPE element groups (72, 73, 40, then 49/74/75/340/46/50/44/45/9)
    // with the given STYLE handles for the text and shape elements; shapes
    // are looked up through `paths`. Heap list (caller frees) or null.
    resbuf_16* buildLtypeGroups(std::string_view name, const std::vector<std::string>& textStyleHandles,
                                const std::vector<std::string>& shapeFileHandles, const pathStore& paths,
                                std::string* description) const;

    // Arrays handed out by GetLinFileShapes live until the file is closed.
    linetypeShapeEntry* keepShapeArray(size_t count);

  private:
    bool parseLinetype(std::string_view header, std::string_view definition, linetypeRecord& out);
    std::vector<linetypeRecord> linetypes_;
    std::vector<void*> shapeArrays_;
};

// Parses the text between "[" and "]" of a complex element.
bool parseComplexElement(std::string_view text, linetypeElement& element);

// Module API.
// The embedded shapes and dashes of a linetype; null when unknown, without
// dash or shape, or a shape cannot be read. The array belongs to the file
// handle (freed by CloseLinFile).
linetypeShapeEntry* GetLinFileShapes(const char* name, linFile* file, uint32_t* count, void* unused);
const char* GetLinFileEntry(linFile* file, uint32_t index, const char** description,
                            const char** headerComment);
void CloseLinFile(linFile* file);
// A null name opens the CAD's ISO linetype file; a name without a separator
// is looked up in the support paths.
linFile* OpenLinFile(const char* name);
