#pragma once
// The table of layer keys: a key names a whole layer definition (layer name,
// linetype, description and five integers). Lookups in both directions, the
// text file LayerMap.cfg, and the extended-data group sequence a drawing
// stores its own keys in.
//
// LayerMap.cfg is outside input: lines that do not parse are skipped, never
// an error. Names that hold a blank or tab (or are empty) are written in
// double quotes so they read back as one field; unquoted files of older
// writers read as before. Keys and layer names compare without regard to
// case (code page 1250 letters included). Not thread-safe: one owner.

#include "common/resbuf.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct layerInfo {
    std::string name = "0";
    std::string linetype = "Continuous";
    std::string description;
    int32_t flags = 0;       // carried for the modules
    int32_t colour = 7;      // colour index (LAYER 62)
    int32_t plot = 1;        // non-zero: plotted (LAYER 290)
    int32_t lineweight = -3; // hundredths of a mm, -3 default (LAYER 370)
    int32_t internal = 0;    // carried for the modules
    bool operator==(const layerInfo&) const = default;
};

// XOR of the upper-cased bytes, byte i shifted left by 8 * (i mod 4).
uint32_t layerNameHash(std::string_view text);

class layerMap {
  public:
    layerMap() = default;
    virtual ~layerMap() = default;

    // Adds the key, or replaces the record of a key equal without regard to
    // case (the entry keeps its place and takes the new spelling).
    void set(std::string_view key, const layerInfo& record);
    bool find(std::string_view key, layerInfo* record = nullptr) const;
    // The first key (in table order) whose layer name is `layer`.
    bool findLayer(std::string_view layer, std::string* key = nullptr) const;
    bool getAt(int64_t index, std::string* key, layerInfo* record) const;
    int64_t count() const { return int64_t(keys_.size()); }

    const std::optional<std::string>& tagText() const { return tagText_; }
    int32_t tagNumber() const { return tagNumber_; }
    void setTag(std::optional<std::string> text, int32_t number) {
        tagText_ = std::move(text);
        tagNumber_ = number;
    }
    void clearTag() { setTag(std::nullopt, 0); }

    // Writes the table as LayerMap.cfg (replacing the file atomically); false
    // when it cannot be written, the old file then untouched.
    bool writeFile(std::string_view path, uint32_t version2D, uint32_t versionTZB) const;
    // The file's text as writeFile writes it, with the given date. With
    // `tagLine` a first line ";Reload :" TAB tag TAB number carries the tag
    // (the form of a drawing's override file).
    std::string formatFile(uint32_t version2D, uint32_t versionTZB, int day, int month, int year,
                           bool tagLine = false) const;
    // Reads LayerMap.cfg into the table; flags bit 0 reads the first
    // ";Reload :" tag line. False only when the file cannot be opened.
    bool readFile(std::string_view path, int flags);
    void readText(std::string_view text, int flags);

    // Nine groups per key (1000 key, layer, linetype, description; 1071
    // flags, colour, plot, lineweight, internal); null for an empty table.
    resbuf_16* toGroupList() const;
    // Decodes tag then keys (the drawing storage format); false at the first
    // incomplete key, the keys before it kept.
    bool readOverrideGroups(const resbuf_16* list);

  private:
    std::vector<std::string> keys_;
    std::vector<layerInfo> records_;
    std::vector<uint32_t> keyHashes_;
    std::vector<uint32_t> layerHashes_;
    std::optional<std::string> tagText_;
    int32_t tagNumber_ = 0;
};

// One cell of LayerMap.cfg: the text centred in `width` with at least one blank after it.
std::string layerMapCell(std::string_view text, int width);
