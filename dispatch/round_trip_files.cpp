// The files of a round trip that phase 1 writes and phase 2 reads, in this
// order: the picked texts' own files (what phase 1 inserts again to explode
// them), the removal of the exchange files (unlink_DXF), and the check that
// POINT.DXF holds the rows of the picked texts and nothing else.

#include "dispatch/round_trip.h"
#include "dispatch/round_trip_state.h"

#include "dxf/dxf_read.h"
#include "dxf/exchange.h"
#include "host/acad_env.h"
#include "host/bridge.h"
#include "host/erase_check.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/share.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

// "%s": the exchange file that lacks the picked texts' rows or holds other objects.
constexpr unsigned kPickedRowsWrongText = 1472;
// As kPickedRowsWrongText, inside the user's own group: no U goes there.
constexpr unsigned kPickedRowsWrongUsersGroupText = 1488;
// More picked texts than any phase 1 writes files for: where the removal stops looking.
constexpr unsigned kMostPickedTextFiles = 1000;

// Deletes the file once it can be opened for writing. Only a file that is
// there and held by another process is waited for, up to ten times 100 ms
// apart; a missing file, or one that cannot be opened for another reason, is
// left at once (a held one for the next removal).
void removeExchangeFile(const std::string& path) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!plat::fs::isFile(path))
            return;
        plat::fs::ShareFile f;
        if (f.open(path, plat::fs::accessWrite, plat::fs::shareRead | plat::fs::shareWrite)) {
            f.closeAndDelete();
            return;
        }
        if (errno != EBUSY)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// What a text's rows are matched by: its letters and digits in the order
// they come, the MTEXT's format codes and all spacing aside; an MTEXT's
// paragraphs apart ("\n"), as no row runs across two.
std::string rowKey(std::string_view text, bool mtext) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%' && i + 2 < text.size() && text[i + 1] == '%') {
            i += 2; // %%d, %%c, %%p: a sign the rows may show otherwise
            continue;
        }
        if (mtext && c == '\\' && i + 1 < text.size()) {
            const char n = text[++i];
            // \P a paragraph; \f...; and the like a format up to ';'; the rest (\L, \~, \\) no letter.
            if (n == 'P')
                out += '\n';
            else if (n && std::strchr("fFHhCcAaQqWwTtp", n))
                while (i + 1 < text.size() && text[i + 1] != ';')
                    ++i;
            continue;
        }
        if (std::isalnum(c) || c >= 0x80)
            out += char(c);
    }
    return out;
}

// The text of a record: its group 3 chunks, then group 1.
std::string recordText(const resbuf_16* r) {
    std::string chunks, last;
    for (const resbuf_16* g = r; g; g = g->next)
        if (g->code == 3 && g->value.text)
            chunks += g->value.text;
        else if (g->code == 1 && g->value.text)
            last = g->value.text;
    return chunks + last;
}

// The picked objects of the round trip under way (as phase 1 read them, or
// DXFIN.DXF where no round trip is held): false when unknown.
bool readPickedObjects(dxfDBase& db) {
    const roundtrip::RoundTrip* held = roundtrip::heldState();
    if (!held || !held->picked)
        return readWorkFile(db, dxfInFileName);
    db.copyFrom(held->picked.get());
    return true;
}

bool rowsOfPickedTexts() {
    dxfDBase picked, rows;
    if (!readPickedObjects(picked) || !readWorkFile(rows, pointFileName))
        return false;
    std::vector<std::string> texts;
    const sectionDxf* entities = picked.section("ENTITIES", false);
    for (int64_t i = 0; entities && i < entities->count(); ++i)
        if (const resbuf_16* r = entities->recordAt(i);
            equalsNoCase(recordType(r), "MTEXT") && !onLockedLayer(picked, r))
            texts.push_back(rowKey(recordText(r), true));
    // Every text with letters has a row: an empty file is an explode that took nothing.
    std::vector<bool> rowed(texts.size());
    for (std::size_t t = 0; t < texts.size(); ++t)
        rowed[t] = texts[t].find_first_not_of('\n') == std::string::npos;
    const sectionDxf* pieces = rows.section("ENTITIES", false);
    for (int64_t i = 0; pieces && i < pieces->count(); ++i) {
        const resbuf_16* r = pieces->recordAt(i);
        if (!equalsNoCase(recordType(r), "TEXT"))
            return false;
        const std::string key = rowKey(recordText(r), false);
        bool found = false;
        for (std::size_t t = 0; t < texts.size(); ++t)
            if (texts[t].find(key) != std::string::npos)
                found = rowed[t] = true;
        if (!found)
            return false;
    }
    return std::find(rowed.begin(), rowed.end(), false) == rowed.end();
}

} // namespace

std::vector<std::string> writePickedTexts(const std::string& dxfIn, const std::string& workFolder,
                                          std::vector<std::string>* unwritten) {
    removePickedTextFiles(workFolder);
    std::vector<std::string> out;
    dxfDBase picked;
    if (readDxf(&picked, plat::fs::resolve(dxfIn).string().c_str()) != 0)
        return out;
    const sectionDxf* entities = picked.section("ENTITIES", false);
    for (int64_t i = 0; entities && i < entities->count(); ++i) {
        const char* type = recordType(entities->recordAt(i));
        // A text on a locked layer stays where it is (the CAD's erase leaves
        // it, nor could the pieces of a copy be erased): neither copied nor exploded.
        if (!type || std::strcmp(type, "MTEXT") != 0 || onLockedLayer(picked, entities->recordAt(i)))
            continue;
        // The picked drawing's header and tables, and of its entities this text alone.
        dxfDBase one;
        one.copyFrom(&picked);
        sectionDxf* only = one.section("ENTITIES", true);
        for (int64_t k = only->count() - 1; k >= 0; --k)
            if (k != i)
                only->removeAt(k, true);
        one.prepareForWrite();
        const std::string path = workFolder + "\\" + pickedTextFileName(unsigned(out.size()));
        if (one.writeDxf(plat::fs::resolve(path).string().c_str(), false) == 0)
            out.push_back(path);
        else if (unwritten)
            unwritten->push_back(path);
    }
    return out;
}

void removePickedTextFiles(const std::string& workFolder) {
    // Written one after another, from the first: the first name not there ends them.
    for (unsigned i = 0; i < kMostPickedTextFiles; ++i) {
        const std::string path = workFolder + "\\" + pickedTextFileName(i);
        if (!plat::fs::exists(path))
            return;
        plat::fs::deleteFile(path);
    }
}

extern "C" void unlink_DXF() {
    if (!selectionExportUnderWay())
        removeExchangeFile(workFolder + "\\" + dxfInFileName);
    removeExchangeFile(workFolder + "\\" + pointFileName);
    removePickedTextFiles(workFolder);
}

bool pickedTextRowsSound(const RoundTripRow& row) {
    if (row.variant != 'I' || row.textsInserted == 0 || rowsOfPickedTexts())
        return true;
    const bool usersGroup = row.groupOpenBefore == std::optional<bool>(true);
    roundtrip::tellUser(usersGroup ? kPickedRowsWrongUsersGroupText : kPickedRowsWrongText,
                        workFolder + "\\" + pointFileName);
    return false;
}
