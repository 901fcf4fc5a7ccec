#include "dispatch/round_trip.h"

#include "common/text_fill.h"
#include "dispatch/dispatcher.h"
#include "dispatch/module_commands.h"
#include "dispatch/resource_library.h"
#include "dxf/cad_services.h"
#include "dxf/command_state.h"
#include "dxf/dxf_read.h"
#include "dxf/exchange.h"
#include "dxf/input_db.h"
#include "host/acad_env.h"
#include "host/bridge.h"
#include "host/cmdline.h"
#include "host/erase_check.h"
#include "host/host_lookup.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/share.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <unordered_set>

namespace {

// "%s": the picked text's exchange file that could not be written.
constexpr unsigned kPickedTextUnwrittenText = 1470;
// "%s": the exchange file the CAD did not write the picked objects to.
constexpr unsigned kPickedUnwrittenText = 1471;
// "%s": the exchange file that lacks the picked texts' rows or holds other objects.
constexpr unsigned kPickedRowsWrongText = 1472;
// "%s": a step of phase 1 the CAD refused twice before anything was erased (checked).
constexpr unsigned kStepRefusedUnchangedText = 1473;
// "%s": a step of phase 1 the CAD refused twice; its undo took phase 1 back (checked).
constexpr unsigned kStepRefusedTakenBackText = 1474;
// "%s": a step of phase 1 the CAD refused twice, and the undo that would take phase 1 back too.
constexpr unsigned kStepRefusedUndoRefusedText = 1475;
// "%s": a step of phase 1 the CAD refused twice; the undo was sent, but the CAD does not tell whether it
// took.
constexpr unsigned kStepRefusedUndoUncheckedText = 1477;

// "%s": the file of the picked objects written back inside the user's undo group, its insert refused twice.
constexpr unsigned kWriteBackRefusedText = 1482;
// "%s": the exchange file whose inserted objects the CAD refused twice to erase inside the user's group.
constexpr unsigned kInsertsNotErasedText = 1483;
// "%s": the file of a picked text put in again to explode it, whose erase the CAD refused twice.
constexpr unsigned kPickedTextNotErasedText = 1487;
// As kPickedRowsWrongText and kEraseUnseenText, inside the user's group, where the picked objects are written
// back.
constexpr unsigned kPickedRowsWrongWrittenBackText = 1488;
constexpr unsigned kEraseUnseenWrittenBackText = 1489;
// "%s": a step of phase 1 the CAD refused twice inside the user's undo group; what it took written back.
constexpr unsigned kStepRefusedWrittenBackText = 1484;
// "%s": the file of the picked objects, not written back: it could not be written, or the drawing
// could not be checked for them.
constexpr unsigned kWriteBackUncheckedText = 1485;
// What the picked objects are written back from inside the user's undo group.
constexpr const char* writeBackFileName = "DXFZPET.DXF";
// How many names the write-back tries: DXFZPET.DXF, then DXFZPET1.DXF and on.
constexpr int kWriteBackNames = 10;

// Held in IDCMD while the phase-2 number is being stored: not a number, so
// the WATCH poller leaves it, and only the CAD's _setenv replaces it.
constexpr const char* kIdCmdAwaited = "-";
// "%s": an end of phase 1's undo groups the CAD refused twice (checked).
constexpr unsigned kGroupEndRefusedText = 1478;
// "%s": the check file of an erase of phase 1 that did not come; phase 1 is taken back.
constexpr unsigned kEraseUnseenText = 1480;

// Round-trip numbers, a range at a time: first, last, the first's phase-2
// number (the range maps element by element), the script variant.
struct RoundTripRange {
    unsigned first, last, phase2, variant;
};
constexpr RoundTripRange kRoundTrips[] = {
    {2002, 2002, 1006, 'A'}, {2003, 2003, 1004, 'B'}, {2004, 2004, 1007, 'A'}, {2005, 2005, 1007, 'C'},
    {2006, 2009, 1008, 'A'}, {2010, 2010, 1012, 'D'}, {2011, 2014, 1013, 'A'}, {2015, 2015, 1017, 'B'},
    {2016, 2016, 1018, 'E'}, {2017, 2017, 1019, 'C'}, {2018, 2020, 1020, 'E'}, {2022, 2022, 1024, 'A'},
    {2023, 2023, 1025, 'D'}, {2024, 2024, 1026, 'F'}, {2025, 2026, 1027, 'A'}, {2035, 2040, 1037, 'A'},
    {2041, 2041, 1043, 'E'}, {2042, 2042, 1044, 'A'}, {2043, 2043, 1047, 'C'}, {2044, 2057, 1048, 'E'},
    {2058, 2059, 1062, 'A'}, {2061, 2061, 1064, 'G'}, {2062, 2062, 1065, 'B'}, {2064, 2064, 1066, 'C'},
    {2068, 2075, 1067, 'D'}, {2076, 2076, 1075, 'A'}, {2077, 2078, 1076, 'D'}, {2079, 2079, 1078, 'A'},
    {2080, 2083, 1079, 'D'}, {2085, 2085, 1083, 'D'}, {2096, 2096, 1084, 'A'}, {2100, 2100, 1085, 'A'},
    {2103, 2103, 1086, 'D'}, {2104, 2104, 1087, 'H'}, {2107, 2108, 1088, 'A'}, {2109, 2110, 1090, 'I'},
    {2114, 2114, 1092, 'I'}, {2115, 2116, 1093, 'D'}, {2117, 2120, 1095, 'A'}, {2124, 2124, 1100, 'J'},
    {2125, 2125, 1121, 'K'}, {2126, 2126, 1122, 'A'}, {2127, 2128, 1123, 'B'}, {2130, 2133, 1125, 'A'},
    {2134, 2134, 1129, 'K'}, {2135, 2135, 1130, 'A'}, {2137, 2137, 1131, 'K'}, {2138, 2138, 1132, 'F'},
    {2143, 2144, 1133, 'A'}, {2145, 2145, 1135, 'E'}, {2150, 2150, 1136, 'K'}, {2151, 2152, 1137, 'A'},
    {2153, 2153, 1139, 'E'}, {2166, 2170, 1140, 'A'}, {2172, 2174, 1145, 'E'}, {2176, 2176, 1148, 'E'},
    {2177, 2185, 1149, 'A'}, {2186, 2187, 1158, 'E'}, {2188, 2191, 1160, 'A'}, {2192, 2192, 1164, 'E'},
    {2193, 2202, 1165, 'A'}, {2203, 2203, 1175, 'E'}, {2204, 2205, 1176, 'A'}, {2206, 2206, 1178, 'E'},
    {2207, 2207, 1179, 'A'}, {2209, 2209, 1180, 'E'}, {2210, 2210, 1181, 'K'}, {2211, 2214, 1182, 'A'},
    {2215, 2215, 1206, 'A'}, {2218, 2223, 1243, 'I'}, {2301, 2301, 1186, 'K'}, {2302, 2304, 1187, 'A'},
    {2305, 2305, 1190, 'E'}, {2306, 2306, 1191, 'A'}, {2307, 2307, 1192, 'D'}, {2308, 2312, 1193, 'A'},
    {2313, 2314, 1198, 'B'}, {2315, 2315, 1200, 'A'}, {2316, 2318, 1201, 'K'}, {2319, 2319, 1204, 'A'},
    {2320, 2320, 1205, 'K'}, {2322, 2323, 1207, 'K'}, {2324, 2329, 1209, 'A'}, {2330, 2330, 1215, 'E'},
    {2332, 2333, 1216, 'E'}, {2334, 2335, 1218, 'A'}, {2336, 2336, 1220, 'L'}, {2337, 2337, 1221, 'A'},
    {2338, 2341, 1222, 'B'}, {2342, 2342, 1226, 'F'}, {2343, 2344, 1227, 'K'}, {2345, 2351, 1229, 'A'},
    {2353, 2355, 1236, 'A'}, {2356, 2357, 1239, 'K'}, {2358, 2358, 1241, 'F'}, {2359, 2359, 1242, 'L'}};

// How long variant I waits beyond the handshake for the CAD to write the picked objects.
constexpr int pickedExportTimeoutMs = 30000;

constexpr const char* kHead = "_CMDECHO\n0\n_UNDO\n_BEGIN\n_FILEDIA\n0\n_DXFOUT\n";
constexpr const char* kRestore = "_FILEDIA\n1\n_CMDECHO\n1\n";

std::string phaseTwoFoot(unsigned phase2Number) {
    return "_setenv\nIDCMD\n" + std::to_string(phase2Number) + "\n";
}

std::string fileArgument(const std::string& workFolder, const char* name) {
    return "\"" + workFolder + "\\" + name + "\"";
}

// What answers _DXFOUT's prompts and the editing commands after it.
const char* tail(char variant) {
    switch (variant) {
    case 'A':
        return "\n_O\n_P\n\n_BINARY\n_erase\n_P\n\n";
    case 'B':
        return "\n_O\n_P\n\n_BINARY\n_erase\n_P\n\n";
    case 'C':
        return "\n_O\n_P\n\n_B\n_erase\n_L\n\n";
    case 'D':
        return "\n_O\n_L\n\n_BINARY\n_erase\n_L\n\n";
    case 'E':
        return "\n_O\n_P\n\n_BINARY\n";
    case 'F':
        return "\n_O\n_ALL\n\n_BINARY\n_erase\n_ALL\n\n";
    case 'G':
        return "\n_O\n_P\n_ALL\n\n_BINARY\n_erase\n_ALL\n\n";
    case 'H':
        return "\n_O\n_L\n_P\n\n_BINARY\n";
    case 'I':
        // Only the export: what is exploded is known once the picked objects are (pickedTextsScript).
        return "\n_O\n_P\n\n_BINARY\n";
    case 'J':
        return "\n_O\n_P\n\n_BINARY\n_erase\n_L\n\n_erase\n_L\n\n_explode\n_L\n\n";
    case 'K':
        return "\n_O\n_P\n\n_BINARY\n_erase\n_L\n\n";
    case 'L':
        return "\n_O\n_P\n\n_BINARY\n_explode\n_L\n\n";
    }
    return "";
}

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

bool hasPointPart(char variant) {
    return variant == 'B' || variant == 'I' || variant == 'J' || variant == 'L';
}

struct Pending {
    RoundTripRow row;
    std::uint32_t commandNumber;
};
std::optional<Pending> pending;

// The picked texts' files the last variant-I phase 1 wrote (a count of DXFTXTn.DXF).
unsigned pickedTextFilesWritten = 0;
// The texts the last variant-I phase 1 inserted to explode them.
unsigned pickedTextsInserted = 0;
// Whether an undo group was open before phase 1 began its own (read where it went step by step).
std::optional<bool> phaseOneGroupBefore;
// The picked objects phase 1 erased, read when it went step by step: the
// exchange's end (IDCMD 2001, polled whenever the companion waits) deletes
// DXFIN.DXF, which the give-back after a failed output still needs.
std::unique_ptr<dxfDBase> pickedHeld;

// Defined with the drawing's checks below.
bool textsGathered(std::size_t texts);
bool eraseFilesAtTheEnd(const std::vector<std::string>& names, unsigned failText,
                        void (*send)(const char* text));

// The picked objects of the round trip under way: false when unknown.
bool readPicked(dxfDBase& db) {
    if (!pickedHeld)
        return readWorkFile(db, dxfInFileName);
    db.copyFrom(pickedHeld.get());
    return true;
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

bool rowsOfPickedTexts() {
    dxfDBase picked, rows;
    if (!readPicked(picked) || !readWorkFile(rows, pointFileName))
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

// The script without its undo group begins.
std::string withoutGroupBegins(std::string script) {
    static const std::string begin = "_UNDO\n_BEGIN\n";
    for (std::size_t at = script.find(begin); at != std::string::npos; at = script.find(begin, at))
        script.erase(at, begin.size());
    return script;
}

// Waits until the CAD has run what was sent before: the BUSY handshake, and
// beyond it for a large selection's export.
void waitForCad() {
    if (AcadBusyHandshake() != busyCleared)
        WaitBusyCleared(pickedExportTimeoutMs);
}

// Whether the CAD has an undo group open; nothing when it does not answer.
std::optional<bool> undoGroupOpen() {
    return cadUndoGroupOpen();
}

void tellUser(unsigned textId, const std::string& detail) {
    const std::string text = withDetail(libraryText(textId), "%s", detail);
    plat::messageBox(acadMainWindow, text.c_str(), QueryAppTitle().c_str(), plat::MB_OK | plat::MB_ICONERROR);
}

// Sends a text and waits until the CAD has run it.
void sendAndWait(const char* text) {
    alt_send(text);
    waitForCad();
}

// Sends `erase` with the check of what it took, waiting for the CAD to be through.
EraseSeen phaseOneErase(const std::string& erase,
                        const std::function<std::unordered_set<std::string>()>& gone) {
    return eraseTook(erase, gone, [](const std::string& text) { sendAndWait(text.c_str()); });
}

// What UNDOCTL showed of the undo that takes phase 1 back.
enum class UndoSeen { taken, refused, unchecked };

// Takes phase 1 back while its groups are open: U ends them and undoes the
// group, which UNDOCTL shows closed. A U seen refused (the group still open)
// did nothing and is sent once more; one that stays refused leaves the
// groups closed for the user's own U. A CAD that does not answer UNDOCTL
// leaves the U unchecked, and so does one whose window has gone: a group
// still open there (its link answering a moment longer) refused nothing.
UndoSeen takeBackOpenGroups(const char* groupEnds, void (*send)(const char* text)) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        send("_u\n");
        const std::optional<bool> open = undoGroupOpen();
        if (!open || (*open && acadMainWindow && !plat::isWindow(acadMainWindow)))
            return UndoSeen::unchecked;
        if (!*open)
            return UndoSeen::taken;
    }
    send((std::string(kRestore) + groupEnds).c_str());
    return UndoSeen::refused;
}

// Phase 1 ended by the companion itself: no phase-2 number follows, so the
// exchange's guard is released here and nothing is noted for phase 2.
bool phaseOneSettled = false;
void settlePhaseOne() {
    phaseOneSettled = true;
    unlink_DXF();
    clearDispatchGuard();
}

// Stores the phase-2 number in IDCMD by the CAD's _setenv (`foot`, after
// `before`) and reads the value back: it stays the companion's mark when the
// CAD refused the _setenv, which is then sent once more. False when it was
// refused twice.
bool phaseTwoNumberStored(const std::string& before, unsigned phase2Number) {
    const std::string foot = phaseTwoFoot(phase2Number);
    WriteAcadEnvStr("IDCMD", kIdCmdAwaited);
    for (int attempt = 0; attempt < 2; ++attempt) {
        alt_send(((attempt == 0 ? before : std::string()) + foot).c_str());
        waitForCad();
        char value[acadEnvBufferSize] = "";
        GetAcadEnvStr("IDCMD", value);
        if (std::strcmp(value, kIdCmdAwaited) != 0)
            return true;
    }
    WriteAcadEnvStr("IDCMD", "0");
    return false;
}

// An erase of phase 1 whose check file did not come: whether it took nobody
// saw, so phase 1 goes no further. The CAD's undo of phase 1's group gives
// back what the erase took, or takes the group alone when it took nothing.
bool eraseUnseen(RoundTripRow row, bool groupClosed) {
    row.groupOpenBefore = phaseOneGroupBefore;
    const bool usersGroup = row.groupOpenBefore == std::optional<bool>(true);
    tellUser(usersGroup ? kEraseUnseenWrittenBackText : kEraseUnseenText, eraseCheckPath());
    giveBackPhaseOne(row, groupClosed, sendAndWait);
    settlePhaseOne();
    return false;
}

} // namespace

void takeBackRefusedPhaseOne(const std::string& step, const char* groupEnds, void (*send)(const char* text)) {
    if (phaseOneGroupBefore == std::optional<bool>(true)) {
        // Inside the user's own group a U would take his whole group: phase
        // 1's groups end, and what its erase took is written back.
        send((std::string(kRestore) + groupEnds).c_str());
        if (writeBackPicked(send))
            tellUser(kStepRefusedWrittenBackText, step);
        settlePhaseOne();
        return;
    }
    const UndoSeen undo = takeBackOpenGroups(groupEnds, send);
    tellUser(undo == UndoSeen::taken     ? kStepRefusedTakenBackText
             : undo == UndoSeen::refused ? kStepRefusedUndoRefusedText
                                         : kStepRefusedUndoUncheckedText,
             step);
    settlePhaseOne();
}

std::optional<RoundTripRow> findRoundTrip(unsigned number) {
    for (const RoundTripRange& r : kRoundTrips)
        if (number >= r.first && number <= r.last)
            return RoundTripRow{number, r.phase2 + (number - r.first), static_cast<char>(r.variant), false};
    return std::nullopt;
}

std::string buildPointScriptLast(const std::string& workFolder) {
    return kHead + fileArgument(workFolder, pointFileName) + "\n_O\n_L\n\n_BINARY\n_erase\n_L\n\n" + kRestore;
}

std::string buildPointScriptPrevious(const std::string& workFolder) {
    return kHead + fileArgument(workFolder, pointFileName) + "\n_O\n_P\n\n_BINARY\n_erase\n_P\n\n" + kRestore;
}

PickedTextsSteps pickedTextsSteps(unsigned phase2Number, const std::string& workFolder,
                                  const std::vector<std::string>& textInserts) {
    // Every picked object goes; each text comes back from its own file as the
    // drawing's last object, and the previous set gathers them. No pick by a
    // point: that takes whatever lies nearest, picked or not.
    PickedTextsSteps steps;
    steps.erase = "_erase\n_P\n\n";
    for (std::size_t i = 0; i < textInserts.size(); ++i)
        steps.gather += textInserts[i] + (i == 0 ? "_select\n_L\n\n" : "_select\n_P\n_L\n\n");
    if (!textInserts.empty())
        steps.explode += "_explode\n_P\n\n";
    // The POINT part up to its erase of the pieces, which is checked before its restore.
    const std::string point = buildPointScriptPrevious(workFolder);
    steps.explode += point.substr(0, point.size() - std::strlen(kRestore));
    steps.restore = point.substr(point.size() - std::strlen(kRestore)) + kRestore;
    steps.foot = phaseTwoFoot(phase2Number);
    return steps;
}

std::string pickedTextsScript(unsigned phase2Number, const std::string& workFolder,
                              const std::vector<std::string>& textInserts) {
    const PickedTextsSteps steps = pickedTextsSteps(phase2Number, workFolder, textInserts);
    return steps.erase + steps.gather + steps.explode + steps.restore + steps.foot;
}

std::string pickedTextFileName(unsigned i) {
    return "DXFTXT" + std::to_string(i + 1) + ".DXF";
}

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
        ++pickedTextFilesWritten;
        if (one.writeDxf(plat::fs::resolve(path).string().c_str(), false) == 0)
            out.push_back(path);
        else if (unwritten)
            unwritten->push_back(path);
    }
    return out;
}

void removePickedTextFiles(const std::string& workFolder) {
    for (unsigned i = 0; i < pickedTextFilesWritten; ++i)
        plat::fs::deleteFile(workFolder + "\\" + pickedTextFileName(i));
    pickedTextFilesWritten = 0;
}

std::optional<std::string> buildRoundTripScript(unsigned number, const std::string& workFolder) {
    std::optional<RoundTripRow> row = findRoundTrip(number);
    if (!row)
        return std::nullopt;
    if (row->variant == 'I')
        return kHead + fileArgument(workFolder, dxfInFileName) + tail('I');
    std::string point;
    if (row->variant == 'B')
        point = buildPointScriptLast(workFolder);
    else if (row->variant == 'J' || row->variant == 'L')
        point = buildPointScriptPrevious(workFolder);
    return kHead + fileArgument(workFolder, dxfInFileName) + tail(row->variant) + point + kRestore +
           "_setenv\nIDCMD\n" + std::to_string(row->phase2Number) + "\n";
}

namespace {

// The picked texts' files, the last put in first.
std::vector<std::string> pickedTextFilesLastFirst(std::size_t texts) {
    std::vector<std::string> names;
    for (std::size_t i = texts; i > 0; --i)
        names.push_back(pickedTextFileName(unsigned(i - 1)));
    return names;
}

// Sends the inserts of the picked texts and their gathering in the previous
// set, and once more when the set holds anything else; true when it holds
// them alone. Texts put in that are not gathered are erased again.
bool gatherPickedTexts(const std::string& gather, std::size_t texts) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        sendAndWait(gather.c_str());
        if (textsGathered(texts))
            return true;
        if (!eraseFilesAtTheEnd(pickedTextFilesLastFirst(texts), kPickedTextNotErasedText, sendAndWait))
            return false;
    }
    return false;
}

} // namespace

bool sendDxfRoundTrip(unsigned number) {
    // Numbers without a row (2027 to 2034) have no script: nothing goes to the CAD.
    std::optional<std::string> script = buildRoundTripScript(number, workFolder);
    if (!script)
        return true;
    RoundTripRow row = *findRoundTrip(number);
    const std::string dxfIn = workFolder + "\\" + dxfInFileName;
    plat::fs::deleteFile(dxfIn);
    pickedHeld.reset();
    pickedTextsInserted = 0;
    phaseOneSettled = false;
    // Without the CAD's command line nothing is sent: nothing to wait for, nothing erased.
    const bool stepwise = row.variant == 'I' && CommandLineHasClient();
    // A group open before phase 1 would hide whether phase 1 opened its own.
    const std::optional<bool> groupBefore = stepwise ? undoGroupOpen() : std::nullopt;
    phaseOneGroupBefore = groupBefore;
    row.groupOpenBefore = groupBefore;
    // Inside the user's own group phase 1 opens none: no U goes there (it
    // would take his whole group), and a begin or end of ours the CAD
    // refused there could not be seen (UNDOCTL shows only that some group is
    // open), so his END would close ours, or ours his.
    const bool usersGroup = groupBefore == std::optional<bool>(true);
    if (usersGroup)
        *script = withoutGroupBegins(*script);
    // What ends phase 1's one group so far, when it ends early.
    const std::string groupEnd = usersGroup ? "" : "_UNDO\n_END\n";
    alt_send(script->c_str());
    if (!stepwise)
        return true;
    // The rest waits for the picked objects: the CAD has written them once
    // it has cleared BUSY behind the export (a large selection may take it
    // longer than the handshake's wait). Without the file nothing is exploded.
    waitForCad();
    // Nothing is erased before the group that takes it back is seen open: a
    // refused UNDO BEGIN opened none and is sent once more.
    for (int attempt = 0; groupBefore == false && undoGroupOpen() == false; ++attempt) {
        if (attempt == 1) {
            alt_send(kRestore);
            tellUser(kStepRefusedUnchangedText, "_UNDO _BEGIN");
            settlePhaseOne();
            return false;
        }
        alt_send("_UNDO\n_BEGIN\n");
        waitForCad();
    }
    const std::string idcmdStep = "_setenv IDCMD " + std::to_string(row.phase2Number);
    if (!plat::fs::isFile(dxfIn)) {
        // The picked objects were not written out: none is erased, and phase 2
        // finds no input. The user hears which file it was.
        tellUser(kPickedUnwrittenText, dxfIn);
        // The inner group stands for the one POINT.DXF's part would have begun: phase 2 ends two.
        if (!phaseTwoNumberStored((usersGroup ? "" : "_UNDO\n_BEGIN\n") + std::string(kRestore),
                                  row.phase2Number))
            takeBackRefusedPhaseOne(idcmdStep, phaseOneGroupEnds(row), sendAndWait);
        return false;
    }
    if (auto held = std::make_unique<dxfDBase>(); readWorkFile(*held, dxfInFileName))
        pickedHeld = std::move(held);
    const DxfCadServices& host = cadServiceTable();
    const bool unitsFlag = !(host.insertsUnitless && host.insertsUnitless());
    std::vector<std::string> inserts, unwritten;
    for (const std::string& path : writePickedTexts(dxfIn, workFolder, &unwritten))
        inserts.push_back(buildInsertCommand(path.c_str(), nullptr, unitsFlag));
    // Else the module meets a text without its pieces and can only call the selection wrong.
    for (const std::string& path : unwritten)
        tellUser(kPickedTextUnwrittenText, path);
    pickedTextsInserted = unsigned(inserts.size());
    PickedTextsSteps steps = pickedTextsSteps(row.phase2Number, workFolder, inserts);
    if (usersGroup)
        steps.explode = withoutGroupBegins(steps.explode);
    // Outside the user's group the U of phase 1's group takes back whatever
    // the explode took: the texts go in with it.
    if (!usersGroup)
        steps.explode = steps.gather + steps.explode;
    // The picked objects the erase must take (a locked layer's stay).
    const EraseSeen pickedErased = phaseOneErase(steps.erase, [] {
        dxfDBase picked;
        return readPicked(picked) ? handlesOf(picked, true) : std::unordered_set<std::string>{};
    });
    if (pickedErased == EraseSeen::unchecked) {
        // Phase 1's one group so far ends here.
        alt_send((kRestore + groupEnd).c_str());
        return eraseUnseen(row, true);
    }
    if (pickedErased == EraseSeen::refused) {
        // Nothing was erased (the set still holds the picked objects): the group ends empty.
        alt_send((kRestore + groupEnd).c_str());
        tellUser(kStepRefusedUnchangedText, "_erase _P");
        settlePhaseOne();
        return false;
    }
    // Inside it no U comes after: a text insert or its select refused leaves
    // "last" another object (the user's), which the explode would take. The
    // previous set must hold the texts put in again and nothing else.
    if (usersGroup && !inserts.empty() && !gatherPickedTexts(steps.gather, inserts.size())) {
        takeBackRefusedPhaseOne("_-INSERT, _SELECT _L", "", sendAndWait);
        return false;
    }
    // The pieces written to POINT.DXF are what their erase must take.
    const EraseSeen piecesErased = phaseOneErase(steps.explode, [] {
        dxfDBase pieces;
        return readWorkFile(pieces, pointFileName) ? handlesOf(pieces, false)
                                                   : std::unordered_set<std::string>{};
    });
    if (piecesErased == EraseSeen::unchecked) {
        alt_send(kRestore);
        return eraseUnseen(row, false);
    }
    if (piecesErased == EraseSeen::refused) {
        // No U takes the pieces back inside the user's group: they are erased from the drawing's end.
        if (usersGroup)
            eraseFilesAtTheEnd({pointFileName}, kPickedTextNotErasedText, sendAndWait);
        takeBackRefusedPhaseOne("_erase _P", phaseOneGroupEnds(row), sendAndWait);
        return false;
    }
    if (!phaseTwoNumberStored(steps.restore, row.phase2Number)) {
        takeBackRefusedPhaseOne(idcmdStep, phaseOneGroupEnds(row), sendAndWait);
        return false;
    }
    return true;
}

extern "C" void unlink_DXF() {
    if (!selectionExportUnderWay())
        removeExchangeFile(workFolder + "\\" + dxfInFileName);
    removeExchangeFile(workFolder + "\\" + pointFileName);
    removePickedTextFiles(workFolder);
}

void notePendingRoundTrip(const RoundTripRow& row, std::uint32_t commandNumber) {
    // Phase 1 ended itself: no phase-2 number comes for it.
    if (phaseOneSettled) {
        pending.reset();
        return;
    }
    pending = Pending{row, commandNumber};
    if (row.variant == 'I') {
        pending->row.textsInserted = pickedTextsInserted;
        pending->row.groupOpenBefore = phaseOneGroupBefore;
    }
}

bool pickedTextRowsSound(const RoundTripRow& row) {
    if (row.variant != 'I' || row.textsInserted == 0 || rowsOfPickedTexts())
        return true;
    const bool usersGroup = row.groupOpenBefore == std::optional<bool>(true);
    const std::string text =
        withDetail(libraryText(usersGroup ? kPickedRowsWrongWrittenBackText : kPickedRowsWrongText), "%s",
                   workFolder + "\\" + pointFileName);
    plat::messageBox(acadMainWindow, text.c_str(), QueryAppTitle().c_str(), plat::MB_OK | plat::MB_ICONERROR);
    return false;
}

std::optional<RoundTripRow> takePendingRoundTrip(std::uint32_t commandNumber) {
    if (!pending || pending->commandNumber != commandNumber)
        return std::nullopt;
    RoundTripRow row = pending->row;
    pending.reset();
    return row;
}

bool phaseOneErases(char variant) {
    return variant != 'E' && variant != 'H';
}

const char* phaseOneGroupEnds(const std::optional<RoundTripRow>& row) {
    // Inside the user's own group phase 1 began none.
    if (row && row->groupOpenBefore == std::optional<bool>(true))
        return "";
    // Phase 1 began a group again for POINT.DXF inside its first: both end here.
    return row && hasPointPart(row->variant) ? "_UNDO\n_END\n_UNDO\n_END\n" : "_UNDO\n_END\n";
}

bool endPhaseOneGroups(const RoundTripRow& row, void (*send)(const char* text)) {
    const char* ends = phaseOneGroupEnds(row);
    send(ends);
    // A group open before phase 1 (the user's own) stays open after its ends.
    if (row.groupOpenBefore == std::optional<bool>(true))
        return true;
    if (!row.groupOpenBefore) {
        // A CAD that does not answer UNDOCTL shows neither phase 1's groups
        // nor the user's own: an end sent again could close the user's, so
        // none goes, and the user hears that the ends could not be checked.
        if (CommandLineHasClient() && !undoGroupOpen())
            ++groupEndsToTell.unchecked;
        return true;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        waitForCad();
        if (undoGroupOpen() != std::optional<bool>(true))
            return true;
        // Refused, an end did nothing; one the CAD meets with no group open does nothing either.
        if (attempt == 0)
            send(ends);
    }
    tellUser(kGroupEndRefusedText, "_UNDO _END");
    return false;
}

namespace {

// "%s": the CAD's undo that was to give the picked objects back, refused twice (checked).
constexpr unsigned kGiveBackUndoRefusedText = 1476;

// The whole drawing exported to the check file, in an undo group of its own:
// one step, however many the CAD makes of a DXFOUT and its settings, so a U
// sent after it meets that group first. Inside a group already open (the
// user's, where no U goes) none: an end of it refused there could not be seen.
std::string drawingCheckExport(const std::string& workFolder, const char* checkFile, bool ownGroup = true) {
    return std::string(ownGroup ? "_UNDO\n_BEGIN\n" : "") + "_CMDECHO\n0\n_FILEDIA\n0\n_DXFOUT\n" +
           fileArgument(workFolder, checkFile) + "\n_O\n_ALL\n\n_BINARY\n" + kRestore +
           (ownGroup ? "_UNDO\n_END\n" : "");
}

// The whole drawing, exported once the CAD has run what was sent, read into
// `drawing`; false when no check file came.
bool exportDrawing(dxfDBase& drawing, void (*send)(const char* text)) {
    // A file that stays (read-only, left from before) would pass for this drawing.
    const char* checkFile = clearedCheckFile();
    if (!checkFile)
        return false;
    const std::string check = eraseCheckPath();
    // A group open before the check (the user's own) is not the check's to end.
    waitForCad();
    const std::optional<bool> openBefore = undoGroupOpen();
    send(drawingCheckExport(workFolder, checkFile, openBefore != std::optional<bool>(true)).c_str());
    waitForCad();
    // A group of the check's left open (its end refused) would take the user's next commands in.
    if (openBefore == std::optional<bool>(false) && undoGroupOpen() == std::optional<bool>(true))
        send("_UNDO\n_END\n");
    const bool read = readWorkFile(drawing, checkFile);
    plat::fs::deleteFile(check);
    return read;
}

// Whether the drawing holds every object of `picked` once the CAD has run
// what was sent; true without a check file (the CAD taken at its word).
bool pickedInDrawing(const std::unordered_set<std::string>& picked, void (*send)(const char* text)) {
    dxfDBase drawing;
    if (!exportDrawing(drawing, send))
        return true;
    const std::unordered_set<std::string> held = handlesOf(drawing, false);
    return std::all_of(picked.begin(), picked.end(), [&](const std::string& h) { return held.count(h) > 0; });
}

// Sends the U that takes phase 1's closed group back. Where phase 1 went
// step by step (variant I, the CAD's command line there to wait on) it is
// checked: the picked objects of DXFIN.DXF that the erase took (a locked
// layer's stayed) must be in the drawing again. Not there, the U was refused
// and goes once more (behind the check's own group); still not there, the
// user hears it: false. True when seen back or not checked.
bool undoGaveBack(const RoundTripRow& row, void (*send)(const char* text)) {
    dxfDBase dxfIn;
    const bool checked = row.variant == 'I' && CommandLineHasClient() && readPicked(dxfIn);
    const std::unordered_set<std::string> picked =
        checked ? handlesOf(dxfIn, true) : std::unordered_set<std::string>{};
    send("_u\n");
    if (picked.empty() || pickedInDrawing(picked, send))
        return true;
    send("_u\n_u\n");
    if (pickedInDrawing(picked, send))
        return true;
    tellUser(kGiveBackUndoRefusedText, "_u");
    return false;
}

// What an object is, its handles aside: the objects written back get the
// drawing's handles (and the owner's) on their insert. Reals to ten digits,
// as a text file keeps them.
std::string contentKey(const resbuf_16* record) {
    std::string key;
    char number[32];
    auto real = [&](double v) {
        std::snprintf(number, sizeof number, "%.10g,", v);
        key += number;
    };
    for (const resbuf_16* g = record; g; g = g->next) {
        // 102 brackets the owners' handles (reactors), which the insert drops.
        if (g->code == 102 || (dxfGroupType(g->code) & flagHandleText) || g->code == 1005)
            continue;
        key += std::to_string(g->code) + '=';
        switch (dxfGroupKind(g->code)) {
        case kindText:
            key += g->value.text ? g->value.text : "";
            break;
        case kindPoint:
            for (double v : g->value.point)
                real(v);
            break;
        case kindReal:
            real(g->value.real);
            break;
        case kindInt64:
            key += std::to_string(g->value.i64);
            break;
        case kindInt32:
            key += std::to_string(g->value.i32);
            break;
        case kindInt16:
        case kindInt16Aux:
        case kindBool:
            key += std::to_string(g->value.i16);
            break;
        case kindBinary:
            key += std::to_string(g->value.bin.count);
            break;
        default:
            break;
        }
        key += '\n';
    }
    return key;
}

bool ownedByPrevious(const resbuf_16* record) {
    const char* type = recordType(record);
    return equalsNoCase(type, "ATTRIB") || equalsNoCase(type, "VERTEX") || equalsNoCase(type, "SEQEND");
}

// The contents of the records of `db`, as many times as each is there; with
// `owners` only the objects' own, not their attributes, vertices and ends.
std::multiset<std::string> contentsOf(dxfDBase& db, bool owners = false) {
    std::multiset<std::string> out;
    const sectionDxf* entities = db.section("ENTITIES", false);
    for (int64_t i = 0; entities && i < entities->count(); ++i)
        if (!owners || !ownedByPrevious(entities->recordAt(i)))
            out.insert(contentKey(entities->recordAt(i)));
    return out;
}

// Writes the objects of `picked` that `held` (the drawing's handles) lacks,
// with what they own and the picked drawing's header and tables, to the
// file `path`: false when it cannot be written. `written` gets their contents.
bool writeMissing(dxfDBase& picked, const std::unordered_set<std::string>& held, const std::string& path,
                  std::multiset<std::string>& written) {
    dxfDBase back;
    back.copyFrom(&picked);
    sectionDxf* entities = back.section("ENTITIES", true);
    std::vector<bool> keep(std::size_t(entities->count()));
    bool ownerKept = false;
    for (int64_t i = 0; i < entities->count(); ++i) {
        const resbuf_16* r = entities->recordAt(i);
        if (!ownedByPrevious(r)) {
            const char* handle = groupText(r, 5);
            ownerKept = handle && held.count(plat::text::asciiUpper(handle)) == 0;
        }
        keep[std::size_t(i)] = ownerKept;
    }
    for (int64_t i = entities->count() - 1; i >= 0; --i)
        if (!keep[std::size_t(i)])
            entities->removeAt(i, true);
    written = contentsOf(back);
    back.prepareForWrite();
    return back.writeDxf(plat::fs::resolve(path).string().c_str(), false) == 0;
}

// Whether every content of `wanted` is in the drawing as many times more
// than in `before` as `wanted` holds it.
bool contentsAdded(const std::multiset<std::string>& before, const std::multiset<std::string>& now,
                   const std::multiset<std::string>& wanted) {
    for (auto it = wanted.begin(); it != wanted.end(); it = wanted.upper_bound(*it))
        if (now.count(*it) < before.count(*it) + wanted.count(*it))
            return false;
    return true;
}

// How many objects at the end of the drawing (its last records) are those
// of `file`, in its order: all of them or none.
std::size_t fileAtTheEnd(dxfDBase& file, dxfDBase& drawing) {
    const sectionDxf* inserted = file.section("ENTITIES", false);
    const sectionDxf* held = drawing.section("ENTITIES", false);
    const int64_t n = inserted ? inserted->count() : 0, m = held ? held->count() : 0;
    if (n == 0 || m < n)
        return 0;
    std::size_t objects = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (contentKey(inserted->recordAt(i)) != contentKey(held->recordAt(m - n + i)))
            return 0;
        objects += ownedByPrevious(inserted->recordAt(i)) ? 0 : 1;
    }
    return objects;
}

} // namespace

namespace {

// Erases the objects of each work file of `names` (the later inserted first)
// found at the drawing's end, by "last"; false when some are still there
// after two tries (the user is told `failText` with the file).
bool eraseFilesAtTheEnd(const std::vector<std::string>& names, unsigned failText,
                        void (*send)(const char* text)) {
    auto drawing = std::make_unique<dxfDBase>();
    if (!exportDrawing(*drawing, send))
        return true; // the CAD taken at its word
    for (const std::string& name : names) {
        dxfDBase file;
        if (!readWorkFile(file, name.c_str()))
            continue;
        std::size_t left = fileAtTheEnd(file, *drawing);
        const std::multiset<std::string> before = contentsOf(*drawing, true), wanted = contentsOf(file, true);
        // An erase of the last object the CAD refused took nothing: the
        // objects still there are erased once more.
        for (int attempt = 0; left > 0 && attempt < 2; ++attempt) {
            for (std::size_t i = 0; i < left; ++i)
                send("_erase\n_L\n\n");
            auto after = std::make_unique<dxfDBase>();
            if (!exportDrawing(*after, send))
                return true;
            const std::multiset<std::string> now = contentsOf(*after, true);
            left = 0;
            for (auto it = wanted.begin(); it != wanted.end(); it = wanted.upper_bound(*it))
                if (now.count(*it) + wanted.count(*it) > before.count(*it))
                    left += now.count(*it) + wanted.count(*it) - before.count(*it);
            drawing = std::move(after);
        }
        if (left > 0) {
            tellUser(failText, workFolder + "\\" + name);
            return false;
        }
    }
    return true;
}

// Whether the previous selection set holds the `texts` picked texts put in
// again (by content) and nothing else; false when it could not be read.
bool textsGathered(std::size_t texts) {
    const char* checkFile = clearedCheckFile();
    if (!checkFile)
        return false;
    sendAndWait(("_DXFOUT\n" + fileArgument(workFolder, checkFile) + "\n_O\n_P\n\n_BINARY\n").c_str());
    dxfDBase gathered;
    const bool read = readWorkFile(gathered, checkFile);
    plat::fs::deleteFile(eraseCheckPath());
    if (!read)
        return false;
    std::multiset<std::string> wanted;
    for (std::size_t i = 0; i < texts; ++i) {
        dxfDBase text;
        if (!readWorkFile(text, pickedTextFileName(unsigned(i)).c_str()))
            return false;
        wanted.merge(contentsOf(text));
    }
    return contentsOf(gathered) == wanted;
}

} // namespace

bool eraseExchangeInserts(unsigned long inserts, void (*send)(const char* text)) {
    // The binary output goes in after the text output: the later first.
    return inserts == 0 ||
           eraseFilesAtTheEnd({dxfOutBinFileName, dxfOutTextFileName}, kInsertsNotErasedText, send);
}

bool writeBackPicked(void (*send)(const char* text)) {
    dxfDBase picked;
    // No picked objects known: nothing known to be taken.
    if (!readPicked(picked))
        return true;
    // What the erase took is what the drawing lacks of them: a locked
    // layer's stayed and must not be doubled. An export that did not come
    // changed nothing and is asked once more.
    dxfDBase drawing;
    bool seen = exportDrawing(drawing, send);
    if (!seen)
        seen = exportDrawing(drawing, send);
    std::multiset<std::string> written;
    std::unordered_set<std::string> held = handlesOf(seen ? drawing : picked, false);
    if (!seen)
        for (const std::string& h : handlesOf(picked, true))
            held.erase(h); // unseen, the erase is taken to have taken them (a locked layer's stayed)
    // A name taken by what cannot be written (a folder, a read-only file
    // left there) must not lose the objects: the next name is tried.
    std::string path = workFolder + "\\" + writeBackFileName;
    for (int n = 1; !writeMissing(picked, held, path, written); ++n) {
        if (n == kWriteBackNames) {
            tellUser(kWriteBackUncheckedText, path);
            return false;
        }
        path = workFolder + "\\DXFZPET" + std::to_string(n) + ".DXF";
    }
    if (written.empty()) {
        plat::fs::deleteFile(path);
        return true;
    }
    if (!seen) {
        // Which objects the drawing lacks nobody saw: inserting them all could double some.
        tellUser(kWriteBackUncheckedText, path);
        return false;
    }
    const std::multiset<std::string> before = contentsOf(drawing);
    const DxfCadServices& host = cadServiceTable();
    const std::string insert =
        buildInsertCommand(path.c_str(), nullptr, !(host.insertsUnitless && host.insertsUnitless()));
    // An insert seen refused put nothing in: it goes once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        send(insert.c_str());
        dxfDBase after;
        bool checked = exportDrawing(after, send);
        if (!checked)
            checked = exportDrawing(after, send);
        if (!checked) {
            // Whether the insert took nobody saw: sent again it could double them.
            tellUser(kWriteBackUncheckedText, path);
            return false;
        }
        if (contentsAdded(before, contentsOf(after), written)) {
            plat::fs::deleteFile(path);
            return true;
        }
    }
    // The file stays for the user to insert himself.
    tellUser(kWriteBackRefusedText, path);
    return false;
}

bool giveBackPhaseOne(const RoundTripRow& row, bool groupClosed, void (*send)(const char* text)) {
    if (!groupClosed)
        endPhaseOneGroups(row, send);
    // Nothing replaced what phase 1 took: its group is the last step, and the
    // CAD's undo of it is the one give-back that needs no file of ours.
    // DXFIN.DXF names what must come back: it goes only after the check.
    // Inside the user's own group the CAD's U would take his whole group:
    // the objects are written back instead.
    const bool back =
        !phaseOneErases(row.variant) ||
        (row.groupOpenBefore == std::optional<bool>(true) ? writeBackPicked(send) : undoGaveBack(row, send));
    unlink_DXF();
    pickedHeld.reset();
    return back;
}
