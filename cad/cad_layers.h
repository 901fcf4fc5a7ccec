#pragma once
// The stand-in CAD's layer table: the -LAYER command (make, set, colour,
// linetype, thaw, freeze, unlock, lock, on, off) as the CAD runs it on its drawing, the
// table records an exploded insert brings along (linetypes, text styles,
// layers the drawing lacks), and the hook's answer to host-link request 8:
// the drawing's own layer keys (block VORNEX_LAYER_KEYS) written as an
// override file.

#include "dxf/database.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vxcad {

class Journal;

// Tokens -LAYER still needs given what it has; 0 when complete (Enter at the
// option prompt). Turning the current layer (`clayer`) off takes a Yes/No
// answer after the names; the current layer is never frozen.
int layerCommandNeeds(const std::vector<std::string>& args, const std::string& clayer);

// Runs -LAYER on the drawing's layer table. `clayer` is the current layer
// (set by _S and _M). Each change goes to the journal as "layer <what>";
// a name the command cannot use as "error -LAYER ...".
void runLayerCommand(dxfDBase& drawing, const std::vector<std::string>& args, std::string& clayer,
                     Journal& journal);

// The LTYPE, STYLE and LAYER records of `source` that `drawing` lacks (by
// name; a layer whose linetype the drawing lacks even then gets Continuous);
// gives the number of records added, each journaled as "layer"/"ltype"/"style".
int mergeTableRecords(dxfDBase& drawing, dxfDBase& source, Journal& journal);

// The block definitions of `source` that `drawing` lacks, each with its
// BLOCK_RECORD entry (an exploded insert defines the blocks of the file);
// gives the number added, each journaled as "block". `recordHandles`, when
// given, gets each source block's record handle with the drawing's record of
// that name (the new one, or the one the drawing had).
int mergeBlocks(dxfDBase& drawing, dxfDBase& source, Journal& journal,
                std::map<std::string, std::string>* recordHandles = nullptr);
// -PURGE of block definitions: the named block (and its BLOCK_RECORD) goes;
// false when the drawing has no such block or an INSERT or DIMENSION (of the
// drawing or of a block) still shows it.
bool purgeBlock(dxfDBase& drawing, const std::string& name);
// Tokens -PURGE still needs (type, names, verify): 0 when complete.
int purgeCommandNeeds(const std::vector<std::string>& args);

// The override file for request 8: the drawing's keys and tag in the
// LayerMap.cfg form with the tag line first (only the tag line when the
// drawing stores no keys). 5100, or -5004 when the file cannot be written.
std::uint32_t writeLayerKeysFile(dxfDBase& drawing, const std::string& path);

// A layer's flags, colour and linetype as the table holds them (false when absent).
struct LayerState {
    int flags = 0;
    int colour = 7;
    std::string linetype;
};
bool layerState(dxfDBase& drawing, const std::string& name, LayerState& out);

} // namespace vxcad
