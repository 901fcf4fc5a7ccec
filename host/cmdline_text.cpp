/*
 * Prepares command texts and hands them to the command-line window one at a time. A text given to
 * alt_send has its remap markers expanded, is lower-cased, is searched for a layer command and
 * goes through the registered layer-key step; SendRawCommandText then delivers it. Callers of
 * SendRawCommandText itself skip the preparation. One mutex guards the remap table and another the
 * hand-over, and the first is released before the second is taken.
 */
#include "host/cmdline_text.h"

#include "host/cmdline.h"
#include "host/errors.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1250.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

RemapKeyTable remapKeyTable;
std::string pendingToolbarText;

namespace {

CommandTextLayerKeys* layerKeys = nullptr;

// Senders wait here for their turn at the command-line window.
std::recursive_mutex handOverMutex;

bool isBoundary(char c) {
    // The signed cast makes bytes from 0x80 up negative, so they count as boundaries like blanks,
    // control characters and the comma.
    return c == ',' || static_cast<signed char>(c) <= 32;
}

using plat::text::asciiLowerInPlace;
using plat::text::asciiUpper;

} // namespace

int FindWholeWord(std::string_view text, std::string_view word, int start) {
    if (start < 0 || size_t(start) > text.size())
        return -1;
    size_t pos = text.find(word, size_t(start));
    if (pos == std::string_view::npos)
        return -1;
    // The text's start and end count as boundaries. In "a,clayer 0" the word "clayer" is found at
    // 2, but in "_clayer" it is not, because the underscore is no boundary.
    bool before = pos == 0 || isBoundary(text[pos - 1]);
    size_t end = pos + word.size();
    bool after = end >= text.size() || isBoundary(text[end]);
    return before && after ? int(pos) : -1;
}

int ReplaceWholeWords(std::string& text, std::string_view word, std::string_view replacement) {
    if (word.empty())
        return 0;
    int count = 0;
    int at = 0;
    for (;;) {
        int pos = FindWholeWord(text, word, at);
        if (pos < 0)
            return count;
        text.replace(size_t(pos), word.size(), replacement);
        ++count;
        // Going on behind the replacement keeps a replacement that contains the word from being
        // replaced again without end. Replacing "a" by "a1" in "a b a" gives "a1 b a1" and 2.
        at = pos + int(replacement.size());
    }
}

// Expects lower-case text, as the names are compared exactly. The result is the earliest command's
// position, or -1.
int FindLayerCommand(std::string_view text) {
    static const char* const commands[4][2] = {
        {"_change", "change"}, {"_clayer", "clayer"}, {"_-layer", "-layer"}, {"_chprop", "chprop"}};
    int best = -1;
    bool bestIsClayer = false;
    for (int i = 0; i < 4; ++i) {
        int pos = FindWholeWord(text, commands[i][0], 0);
        if (pos < 0)
            pos = FindWholeWord(text, commands[i][1], 0);
        if (pos >= 0 && (best < 0 || pos < best)) {
            best = pos;
            bestIsClayer = i == 1;
        }
    }
    if (best < 0 || !bestIsClayer)
        return best;
    auto before = [&](std::string_view s) {
        return size_t(best) >= s.size() && text.substr(size_t(best) - s.size(), s.size()) == s;
    };
    // A clayer set through setvar starts at the setvar: in "_setvar clayer 0" the name is at 8 and
    // the result is 0. Longer spellings are tested first, because "setvar\r\n" is also the end of
    // "_setvar\r\n" and would leave the underscore out.
    if (before("_setvar\r\n"))
        return best - 9;
    if (before("setvar\r\n") || before("_setvar\n") || before("_setvar "))
        return best - 8;
    if (before("setvar\n") || before("setvar "))
        return best - 7;
    return best;
}

void ExpandRemapKeys(std::string& text, const std::vector<std::string>& entries) {
    const std::string marker = remapMarker;
    std::string up = asciiUpper(text);
    size_t at = 0;
    // The limit also ends the expansion of entries that lead back to themselves; markers left
    // unexpanded count towards it too.
    for (int handled = 0; handled < remapMaxExpansions; ++handled) {
        size_t pos = up.find(marker, at);
        if (pos == std::string::npos)
            return;
        size_t numStart = pos + marker.size();
        size_t numEnd = numStart;
        while (numEnd < up.size() && up[numEnd] >= '0' && up[numEnd] <= '9')
            ++numEnd;
        // At most nine digits keep the number within a long. For a marker followed by 12@ the
        // entry is 12, and the replaced length is the marker's plus 3.
        if (numEnd > numStart && numEnd < up.size() && up[numEnd] == '@' && numEnd - numStart <= 9) {
            long n = std::strtol(up.substr(numStart, numEnd - numStart).c_str(), nullptr, 10);
            if (n >= 0 && size_t(n) < entries.size()) {
                size_t markerLen = numEnd + 1 - pos;
                if (text.size() - markerLen + entries[size_t(n)].size() > remapMaxLength)
                    return;
                text.replace(pos, markerLen, entries[size_t(n)]);
                // Positions found in the upper-case copy are used on the text itself, so the copy
                // must follow each replacement.
                up = asciiUpper(text);
            }
        }
        // Resume inside what was inserted: entries may hold markers themselves.
        at = pos + 1;
    }
}

// Preparations on several threads wait for each other at the remap table.
static std::mutex remapMutex;

void RemapKeys(std::string& text) {
    std::lock_guard lock(remapMutex);
    // Loading and reading the table happen under one lock, so no other preparation can change the
    // entries during the expansion.
    LoadRemapKeys();
    ExpandRemapKeys(text, remapKeyTable.entries);
}

void RemapKeysW(std::u16string& text) {
    std::string narrow = plat::text::utf16ToCp1250(text);
    RemapKeys(narrow);
    text = plat::text::cp1250ToUtf16(narrow);
}

void SetCommandTextLayerKeys(CommandTextLayerKeys* step) {
    layerKeys = step;
}

std::string PrepareCommandText(std::string_view text, int mode) {
    // Without an enabled layer-key step the text comes back unchanged, with its markers and upper
    // case.
    if (!layerKeys || !layerKeys->enabled())
        return std::string(text);
    std::string working(text);
    RemapKeys(working);
    // Remapping comes first so that commands brought in by an entry are lower-cased and found as
    // well.
    asciiLowerInPlace(working);
    bool layerCommand = FindLayerCommand(working) >= 0;
    layerKeys->apply(working, mode, layerCommand);
    return working;
}

bool SendRawCommandText(std::string_view text) {
    // The hand-over passes its text through the single pendingCommandText, so the lock is held
    // until the window has answered; otherwise a second sender would replace the pointer.
    std::lock_guard lock(handOverMutex);
    return HandOverCommandText(text);
}

extern "C" void alt_send(const char* text) {
    if (!text || !CommandLineHasClient())
        return;
    // A value up to 0xFFFF is the number of a text of the resource module.
    std::string own;
    // Such a number must not be read as a string. The loaded text lives in `own`, outside this
    // block, because `text` points into it until the preparation has copied it.
    if (reinterpret_cast<std::uintptr_t>(text) <= 0xFFFF) {
        own = LoadResCString(unsigned(reinterpret_cast<std::uintptr_t>(text)));
        text = own.c_str();
    }
    std::string prepared = PrepareCommandText(text, prepareSend);
    if (prepared.empty())
        return;
    SendRawCommandText(prepared);
}

extern "C" void ext_send(const char* text) {
    alt_send(text);
}
