#pragma once
// The command text pipeline: every command text for the CAD passes here on
// its way to the command-line window (HOOK thread, host/cmdline.h): remap
// keys are expanded, the text is lower-cased, layer keys that a
// layer-changing command names become layer names, and the result is handed
// over to the DDE client.

#include "host/bridge.h"
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// ---- whole words and layer-changing commands

// Position of `word` in `text` at or after `start` when its first occurrence
// there stands as a whole word (neighbours: a comma, or a byte whose signed
// value is at most 32, the text's end counting as one); else -1. Later
// occurrences are not examined.
int FindWholeWord(std::string_view text, std::string_view word, int start);
// Replaces every whole-word occurrence of `word`; gives the number replaced.
int ReplaceWholeWords(std::string& text, std::string_view word, std::string_view replacement);
// Position of the first layer-changing command (change, clayer, -layer,
// chprop; a system-variable command in front of clayer counts) in a
// lower-case text, or -1.
int FindLayerCommand(std::string_view text);

// ---- remap keys

inline constexpr const char* remapMarker = "@REMAP_KEY_";
// Expansions of one text stop after this many markers, or when the text
// would grow beyond remapMaxLength: an entry that names itself would expand
// without end. Markers left then stay as they are.
inline constexpr int remapMaxExpansions = 256;
inline constexpr size_t remapMaxLength = 65536;

struct RemapKeyTable {
    std::vector<std::string> entries; // at most 255 characters each
    std::filesystem::path file;       // <profile>\DAT\RemapKey.map once known
    long long lastWrite = 0;          // last-write time of the file when last read (ns)
};
extern RemapKeyTable remapKeyTable;

// Replaces the markers "@REMAP_KEY_<n>@" (any case) by entry n of `entries`.
void ExpandRemapKeys(std::string& text, const std::vector<std::string>& entries);
// Reloads the remap file when it changed, then expands the markers of `text`.
void RemapKeys(std::string& text);
// The same on a UTF-16 text (converted through code page 1250).
void RemapKeysW(std::u16string& text);
// True when the remap file changed since it was last read (a missing file counts as changed).
bool RemapKeysFileChanged();
void LoadRemapKeys();

// ---- preparation and hand-over

// The layer-key step of the preparation (host/command_text_layers.h),
// installed by the companion's set-up; an interface so the pipeline's tests
// run without the layer keys. Until one is installed, layer keys count as
// disabled and PrepareCommandText gives texts unchanged.
class CommandTextLayerKeys {
  public:
    virtual ~CommandTextLayerKeys() = default;
    // `layerKeysEnabled`.
    virtual bool enabled() = 0;
    // Steps 2, 4 and 5 of the preparation on the lower-case working text:
    // forget the created layers after a change of the layer maps, replace
    // keys by layer names and have missing layers created.
    virtual void apply(std::string& working, int mode, bool layerCommandFound) = 0;
};
void SetCommandTextLayerKeys(CommandTextLayerKeys* step);

// Preparation modes.
enum PrepareMode { prepareSend = 0, prepareMenuString = 1, prepareMenuItem = 2, prepareMenuItemQuery = 3 };
std::string PrepareCommandText(std::string_view text, int mode);

// Hands a text to the command-line window as it stands. Senders on several
// threads wait their turn, so no text is lost; false when there is no DDE
// client (the text is dropped) or the DDE client failed to deliver it.
bool SendRawCommandText(std::string_view text);

// `pendingToolbarText`: "_-TOOLBAR\n..." queued at start-up for the WATCH
// thread; empty when there is none.
extern std::string pendingToolbarText;
// Makes sure one of the program's flyout toolbars is shown when the CAD starts.
bool CheckToolbarFlyouts();
