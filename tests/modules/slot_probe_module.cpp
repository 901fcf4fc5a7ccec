// A test module that calls every service of the module API table by its
// slot, as modules bind them, against a companion linked to the CAD. Each
// step writes what the service answered and what it left behind, one line
// "<key> <value>" to the file named by VX_PROBE_RESULTS; the test judges the
// lines, the CAD's journal and the saved drawing. Slots of the same C type
// get calls whose answers tell them apart.

#include "common/export2d.h"
#include "common/module_export.h"
#include "platform/fs/path.h"
#include "platform/module/module.h"
#include "platform/window/window.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using namespace export2d;

// Opened once by bind() and then kept for later exported calls; put() writes to it without a
// check, so nothing may call put() before bind() has answered true.
std::FILE* out = nullptr;
// The host's slot table, null until bind() finds it; the steps index it without a check.
void** table = nullptr;

// Flushes after each line, so if a service brings the process down, the file still ends with the
// last answer that came back.
void put(const std::string& key, const std::string& value) {
    std::fprintf(out, "%s %s\n", key.c_str(), value.c_str());
    std::fflush(out);
}
// Also takes the bool and int answers: true is written as 1. A literal 0, as in put("end", 0),
// lands here too, because an integer conversion ranks above making a std::string from a null
// pointer.
void put(const std::string& key, long long value) {
    put(key, std::to_string(value));
}

std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.10g", v);
    return b;
}
// Reads three doubles, so a non-null argument must point to at least three, even for a flat point.
std::string point(const double* p) {
    return p ? num(p[0]) + "," + num(p[1]) + "," + num(p[2]) : "null";
}
// Keeps a null answer and an empty one apart, and makes sure that the value on a result line is
// never blank.
std::string text(const char* s) {
    return s ? (*s ? std::string(s) : std::string("<empty>")) : std::string("<null>");
}
// The three letters become the same single bytes as in the probe's narrow literals
// ("P\xF8\xED\xE8ka"), so a wide answer and a narrow one can be compared as they are. A null text
// gives an empty string.
std::string narrow(const char16_t* s) {
    // The probe's wide texts are ASCII and the Czech letters it uses.
    std::string r;
    for (; s && *s; ++s) {
        switch (*s) {
        case u'ř':
            r += '\xF8';
            break;
        case u'í':
            r += '\xED';
            break;
        case u'č':
            r += '\xE8';
            break;
        default:
            // Only ASCII may be cut to one byte; another unlisted character shows as '?' instead
            // of turning into an unrelated letter.
            r += *s < 0x80 ? char(*s) : '?';
        }
    }
    return r;
}
// Reads the text member of the node's value, so it may be asked only for codes that carry text.
// The pointer belongs to the list and ends with it; null means the group is missing.
const char* group(const resbuf_16* list, int code) {
    const resbuf_16* n = findGroup(list, code);
    return n ? n->value.text : nullptr;
}
std::string wideGroup(const resbuf_16* list, int code) {
    const resbuf_16* n = findGroup(list, code);
    return n ? narrow(n->value.wtext) : "<none>";
}
// Points into the node itself, so the result must be used before the list is freed or the walk
// moves on.
const double* pointGroup(const resbuf_16* list, int code) {
    const resbuf_16* n = findGroup(list, code);
    return n ? n->value.point : nullptr;
}

// Every slot from 1 to 1157 that holds nothing, as one list.
void nullSlots() {
    std::string nulls;
    int beyond = 0;
    // Starts at 1 because slot 0 holds data rather than a service: hostAndInstallation() reads its
    // first byte as a marker.
    for (int i = 1; i < slotCount; ++i) {
        if (table[i])
            continue;
        // Past the last service slot only a count is kept. Up to it the numbers are listed, for
        // example "null 10,16", so a slot that loses its service shows by number.
        if (i > lastServiceSlot)
            ++beyond;
        else
            nulls += (nulls.empty() ? "" : ",") + std::to_string(i);
    }
    put("null", nulls);
    put("null-beyond", beyond);
}

void hostAndInstallation() {
    put("0", *reinterpret_cast<const unsigned char*>(table));
    put("72", slot<slotGetInstallFlags>(table)());
    put("73", slot<slotGetHostRelease>(table)());
    put("74", slot<slotGetHostKind>(table)());
    put("75", slot<slotGetVersionTZB>(table)());
    put("76", slot<slotGetVersion2D>(table)());
    put("94", text(slot<slotGetAppTitle>(table)()));
    put("78", slot<slotReservedService>(table)(1, "x", 2.0));
    put("32", num(slot<slotGetDrawingScale>(table)()));
    put("33", slot<slotGetDrawingUnits>(table)());
    put("46", slot<slotGetCmdActive>(table)());
    // Three group codes of different kinds: 1 is a text, 310 a binary chunk, 10 a point. Each
    // service gives three digits for the same codes, so two swapped slots show up.
    auto isString = slot<slotIsStringGroup>(table);
    auto isBinary = slot<slotIsBinaryGroup>(table);
    put("64", std::to_string(isString(1)) + std::to_string(isString(310)) + std::to_string(isString(10)));
    put("65", std::to_string(isBinary(1)) + std::to_string(isBinary(310)) + std::to_string(isBinary(10)));

    char profile[512] = "";
    char16_t wide[512] = u"";
    // (Each call before the texts it fills are read.)
    const int profileRc = slot<slotGetProfilePath>(table)(0, profile, sizeof profile);
    put("42", std::to_string(profileRc) + " " + profile);
    // The size here counts characters, while the narrow call above passes bytes; sizeof wide would
    // be 1024 for these 512 elements.
    const int wideRc = slot<slotGetProfilePathW>(table)(0, wide, 512);
    put("109", std::to_string(wideRc) + " " + narrow(wide));
    char library[512] = "";
    const bool libraryRc = slot<slotGetLibraryPath>(table)(0, library, sizeof library);
    put("1", std::to_string(libraryRc) + " " + library);
    auto lock = slot<slotLockLibrary>(table);
    // Declarators in one declaration run from left to right, so the read lock is asked for before
    // the write lock.
    const int read = lock(0, 0), write = lock(0, 1);
    // Must be looked up between taking the locks and the release below. The file name is appended
    // directly, so it is found only if the library path ends in a separator.
    const bool shareFile =
        std::filesystem::exists(plat::fs::resolve(std::string(library) + "WINDOW_LIBRARY.share"));
    // 6 gives library 0 back; 99 is a library number the service should not know. Both run before
    // the line is put together, since the operands of + have no fixed order.
    const int released = lock(0, 6), unknown = lock(99, 0);
    put("44", std::to_string(read) + " " + std::to_string(write) + " " + std::to_string(shareFile) + " " +
                  std::to_string(released) + " " + std::to_string(unknown));

    const plat::HWND cad = slot<slotGetAcadWindow>(table)();
    put("20", cad ? plat::getClassName(cad) : "<none>");
    // The building-services databases: two categories open, the first kept; 0 closes them all.
    auto database = slot<slotGetDatabase>(table);
    tzbDatabase::Database* z = database('Z');
    tzbDatabase::Database* e = database('E');
    const bool kept = database('Z') == z;
    // Gives "Z E kept" when both categories open as different databases and the second request for
    // Z returns the first pointer. Two null answers also compare equal, so "kept" means something
    // only after a leading Z.
    put("51", std::string(z ? "Z" : "-") + (e && e != z ? " E" : " -") + (kept ? " kept" : " other"));
    put("51-unknown", database('X') ? "set" : "null");
    // Closes both databases, so z and e must not be used after this.
    put("51-close", database(0) ? "set" : "null");
}

void supportFiles() {
    auto fileName = slot<slotGetLinPatFileName>(table);
    put("106", text(fileName(0)) + " " + text(fileName(1)) + " " + text(fileName(2)) + " " +
                   text(fileName(3)) + " " + text(fileName(4)));
    put("107", text(slot<slotFindLinPatFile>(table)(nullptr, 2)));
    auto superscript = slot<slotGetSuperscriptCode>(table);
    // Copied into a string before the second call, so the first answer stands even if the service
    // reuses its buffer.
    const std::string two = text(superscript("Standard", 0));
    put("79", two + " " + text(superscript("Standard", 1)));

    // The entry and shape calls need this open file, and it is closed only after their answers are
    // written out.
    linFile* lin = slot<slotOpenLinFile>(table)(nullptr);
    put("86", lin ? "open" : "null");
    if (lin) {
        // Start as null so that an output the service leaves alone is written as "<null>" and not
        // as a stray pointer.
        const char* description = nullptr;
        const char* comment = nullptr;
        const char* name = slot<slotGetLinFileEntry>(table)(lin, 4, &description, &comment);
        put("84", text(name) + " | " + text(description) + " | " + text(comment));
        unsigned count = 0;
        linetypeShapeEntry* shapes = slot<slotGetLinFileShapes>(table)("PLYN", lin, &count, nullptr);
        put("83", std::string(shapes ? "shapes " : "none ") + std::to_string(count));
        slot<slotCloseLinFile>(table)(lin);
        put("85", "closed");
    }

    // If nothing is loaded, the count stays 0, the loop below does not run and the null pointer is
    // never read.
    hatchPattern* patterns = nullptr;
    std::uint64_t count = 0;
    slot<slotLoadHatchPatterns>(table)(nullptr, &patterns, &count, false, nullptr, nullptr);
    std::string names;
    // The pattern type is used only as an address here: records lie 80 bytes apart and each begins
    // with a pointer to its name, so the third name is read at byte 160. Both facts must follow
    // the real record if that changes.
    for (std::uint64_t i = 0; i < count; ++i)
        names += std::string(i ? "," : "") +
                 *reinterpret_cast<char* const*>(reinterpret_cast<const char*>(patterns) + i * 80);
    put("77", std::to_string(count) + " " + names);
}

// Needed because the service takes a va_list, which only a variadic function can make. The
// arguments alternate value and next type: 1, "sonda", 2, 12, 0 is a text, then an integer, then
// the 0 that ends the list. Leaving out the 0 would make the reader run past the arguments.
void logEvent(unsigned code, int firstType, ...) {
    std::va_list args;
    va_start(args, firstType);
    slot<slotWriteEventLog>(table)(1, 77, code, firstType, args);
    va_end(args);
}

void variablesAndCommands() {
    // Values of each type the setter formats, then read back from the CAD.
    auto setVar = slot<slotSetVar>(table);
    // One node is reused for all the values. Its code tells the setter which member of value to
    // read, so code and value have to be changed together.
    resbuf_16 v{};
    v.code = typeShort;
    v.value.i16 = 0;
    put("97-short", setVar("OSMODE", &v));
    v.code = typeReal;
    v.value.real = 1.25;
    put("97-real", setVar("USERR2", &v));
    v.code = typeLong;
    v.value.i32 = -42;
    put("97-long", setVar("USERI1", &v));
    // Only two coordinates are set; the type tells the setter not to look at a third.
    v.code = typePoint2d;
    v.value.point[0] = 1.5;
    v.value.point[1] = 2.5;
    put("97-point2d", setVar("VIEWCTR", &v));
    v.code = typeString;
    // The cast only satisfies the field's type. The text is a literal, so the setter may read it
    // but not write to it.
    v.value.text = const_cast<char*>("BYLAYER");
    put("97-string", setVar("CECOLOR", &v));
    put("61-bylayer", slot<slotGetCurrentColor>(table)());
    v.value.text = const_cast<char*>("3");
    setVar("CECOLOR", &v);
    put("61", slot<slotGetCurrentColor>(table)());
    v.code = typePoint3d;
    v.value.point[0] = 0.1;
    // A third has no finite decimal form, so it shows how many digits survive being formatted for
    // the CAD. This origin also enters the coordinate conversions below.
    v.value.point[1] = 1.0 / 3;
    v.value.point[2] = 2.5;
    put("97-point3d", setVar("UCSORG", &v));
    put("97-null", setVar("USERR3", nullptr));

    auto getVar = slot<slotGetVar>(table);
    // Each answer is turned into text before the next request, because r may point to storage that
    // the service uses again.
    const resbuf_16* r = getVar("USERR2", typeReal);
    put("28-real", r ? num(r->value.real) : "null");
    r = getVar("USERI1", typeLong);
    put("28-long", r ? std::to_string(r->value.i32) : "null");
    // Set above as a 2D point and asked for as a 3D one, so the line also shows what the service
    // gives as the third coordinate.
    r = getVar("VIEWCTR", typePoint3d);
    put("28-point", r ? point(r->value.point) : "null");
    r = getVar("NOSUCHVAR", typeString);
    put("28-missing", r ? "set" : "null");
    put("29", text(slot<slotGetVarStr>(table)("OSMODE")));

    // A turned UCS: x along world y, y along world -x, the origin set above.
    v.value.point[0] = 0;
    v.value.point[1] = 1;
    v.value.point[2] = 0;
    // v.code is still typePoint3d from UCSORG, so only the coordinates need changing for the two
    // axis directions.
    setVar("UCSXDIR", &v);
    v.value.point[0] = -1;
    v.value.point[1] = 0;
    setVar("UCSYDIR", &v);
    double p[3] = {1, 2, 3};
    // By the axes and origin set above, (1,2,3) is the origin (0.1, 0.3333333333, 2.5) plus 1
    // along world y, 2 along world -x and 3 along z, that is (-1.9, 1.3333333333, 5.5).
    put("35-rc", slot<slotUcsToWcs>(table)(p, 0));
    put("35", point(p));
    double q[3] = {1, 2, 3};
    // The way back: (1,2,3) less the origin is (0.9, 1.6666666667, 0.5). Its part along world y
    // becomes x and its part along -x becomes y, giving (1.6666666667, -0.9, 0.5).
    put("36-rc", slot<slotWcsToUcs>(table)(q, 0));
    put("36", point(q));
    double d[3] = {1, 0, 0};
    // With 1 the triple is converted as a direction, so the origin must not enter: (1,0,0) becomes
    // (0,1,0).
    slot<slotUcsToWcs>(table)(d, 1);
    put("35-vector", point(d));
    // Back to the world system, so that the points of the later steps are not read in the turned
    // one.
    slot<slotSendCommand>(table)("_ucs\n_W\n");

    // Each \n is an Enter: the command, its Make option, the name, then an empty answer that ends
    // it. Make also sets the layer current, so CLAYER shows whether the whole command ran.
    put("21", slot<slotSendCommand>(table)("_-LAYER\n_M\nSONDA_SC\n\n"));
    put("21-clayer", text(slot<slotGetVarStr>(table)("CLAYER")));
    slot<slotCloseUndoGroup>(table)();
    put("93", slot<slotSendCommandNoCancel>(table)("_-LAYER\n_M\nSONDA_NC\n\n"));
    put("93-clayer", text(slot<slotGetVarStr>(table)("CLAYER")));
    // A command left asking for its option: the CAD is busy (the host kind, of
    // the same type, is 0 as an idle CAD is), until an Enter ends it.
    slot<slotSendCommandNoCancel>(table)("_-LAYER\n");
    put("46-active", slot<slotGetCmdActive>(table)());
    slot<slotSendCommandNoCancel>(table)("\n");
    // The narrow and the wide setter each name a different layer, so the CLAYER read after each
    // shows which of them took effect.
    put("95", slot<slotSetCurrentLayer>(table)("STENY"));
    put("95-clayer", text(slot<slotGetVarStr>(table)("CLAYER")));
    put("96", slot<slotSetCurrentLayerW>(table)(u"POPISY"));
    put("96-clayer", text(slot<slotGetVarStr>(table)("CLAYER")));

    // The CAD's environment.
    slot<slotSetAcadEnv>(table)("VXSONDA", "hodnota 1");
    put("40", text(slot<slotGetAcadEnv>(table)("VXSONDA")));
    put("40-missing", text(slot<slotGetAcadEnv>(table)("VXNIKDE")));

    // The user's answers (the CAD's script gives them).
    double at[3] = {};
    // The script answers the prompts in turn, so adding, removing or swapping a prompt here needs
    // the same change there. The array is used again for the second point, so read each point
    // together with its "-rc" line.
    put("34-rc", slot<slotGetPoint>(table)(nullptr, "Bod sondy", at));
    put("34", point(at));
    const double base[3] = {1, 1, 0};
    put("118-rc", slot<slotGetPointW>(table)(base, u"Druhý bod sondy", at));
    put("118", point(at));
    char answer[64] = "";
    put("67-rc", slot<slotGetString>(table)("Text sondy", nullptr, answer, sizeof answer));
    put("67", text(answer));

    logEvent(4711, 1, "sonda", 2, 12, 0);
    // Says only that the call came back; what reached the log has to be checked elsewhere.
    put("87", "written");
}

void layers() {
    // Layer keys of the profile's table.
    auto setKey = slot<slotSetLayerKey>(table);
    // The five numbers after the description are colour, flags, line weight, plot and internal, in
    // the order slotGetLayerKey gives them back. The last argument picks the table: 0 for the
    // profile, 1 for the drawing, as with DK1 below.
    put("3", setKey("PK1", "SONDA_KLIC", "Continuous", "popis", 5, 0, 25, 1, 0, 0));
    setKey("PK2", "SONDA_CEKA", "Continuous", "", 2, 0, -3, 1, 0, 0);
    char layer[128] = "", linetype[128] = "", description[128] = "", key[128] = "";
    // No output starts as a plausible value, so a number the service leaves alone shows up as -1.
    int colour = -1, flags = -1, lineweight = -1, plot = -1, internal = -1;
    // The key was stored as "PK1" and is asked for as "pk1", so the answer also shows whether
    // letter case matters.
    const bool keyRc =
        slot<slotGetLayerKey>(table)("pk1", layer, sizeof layer, linetype, sizeof linetype, description,
                                     sizeof description, &colour, &flags, &lineweight, &plot, &internal, 0);
    put("60", std::to_string(keyRc) + " " + layer + "|" + linetype + "|" + description + "|" +
                  std::to_string(colour) + "|" + std::to_string(lineweight));
    slot<slotGetLayerFromKey>(table)("PK1", layer, sizeof layer, 0);
    put("7", layer);
    slot<slotGetKeyFromLayer>(table)("SONDA_KLIC", key, sizeof key);
    put("8", key);
    // The key's place in the table.
    std::string byIndex = "none";
    // The walk ends at the first index the service refuses; 1000 only keeps it finite if none is
    // refused. Each round overwrites the buffers, so the match is copied out at once.
    for (int i = 0; i < 1000; ++i) {
        if (!slot<slotGetLayerKeyByIndex>(table)(i, key, sizeof key, layer, sizeof layer, linetype,
                                                 sizeof linetype, description, sizeof description, &colour,
                                                 &flags, &lineweight, &plot, &internal, 0))
            break;
        if (std::strcmp(key, "PK1") == 0)
            byIndex = std::string(key) + " " + layer + " " + std::to_string(colour);
    }
    put("2", byIndex);
    char name[128] = "";
    const bool linetypeRc =
        slot<slotGetLinetypeByIndex>(table)(0, name, sizeof name, description, sizeof description);
    put("6", std::to_string(linetypeRc) + " " + name + " | " + description);
    double* dashes = nullptr;
    unsigned dashCount = 0;
    const bool defRc = slot<slotGetLinetypeDef>(table)("CARKOVANA", &dashes, &dashCount);
    // The first dash is read only when the array exists and has an entry; a linetype without
    // dashes gives "-".
    put("52", std::to_string(defRc) + " " + std::to_string(dashCount) + " " +
                  (dashes && dashCount ? num(dashes[0]) : "-"));
    auto enabled = slot<slotSetLayerKeysEnabled>(table);
    // The first answer is taken as the earlier state and passed back by the second call, whose own
    // answer is the state in between: keys that were on give "10". Without the second call the
    // later steps would run with keys off.
    const int was = enabled(0);
    const int off = enabled(was);
    put("88", std::to_string(was) + std::to_string(off));

    // A key queued and its layer made, a layer by key and one by name.
    slot<slotGetLayerFromKey>(table)("PK2", layer, sizeof layer, 1);
    // The lookup just above passes 1 where the earlier ones pass 0; that queues the layer for this
    // call to make, so the two must stay in this order.
    put("9", slot<slotCreatePendingLayers>(table)(1));
    // Mixes a layer key with plain names. The count passed below must match this array, and the
    // layer state calls further down rely on SONDA_A to SONDA_E having been made here.
    const char* const ensure[] = {"PK1", "SONDA_A", "SONDA_B", "SONDA_C", "SONDA_D", "SONDA_E"};
    put("27", slot<slotEnsureLayers>(table)(6, ensure));
    put("103", slot<slotSetCurrentLayerRemap>(table)("PK1"));
    put("103-clayer", text(slot<slotGetVarStr>(table)("CLAYER")));
    put("104", slot<slotSetCurrentLayerRemapW>(table)(u"SONDA_A"));
    put("104-clayer", text(slot<slotGetVarStr>(table)("CLAYER")));
    // A string id of the resource module ("Informace"), which only the remapping services take.
    slot<slotSetCurrentLayerRemap>(table)(reinterpret_cast<const char*>(1103));
    put("103-id", text(slot<slotGetVarStr>(table)("CLAYER")));
    // Takes the current layer away from the one just set; otherwise CLAYER would read the same
    // below even if the wide service did nothing.
    slot<slotSetCurrentLayer>(table)("0");
    slot<slotSetCurrentLayerRemapW>(table)(reinterpret_cast<const char16_t*>(1103));
    put("104-id", text(slot<slotGetVarStr>(table)("CLAYER")));
    slot<slotSetCurrentLayer>(table)("0");

    // Layer states, the texts the CAD gets checked by the test.
    const char16_t* const pair[] = {u"SONDA_A", u"SONDA_B"};
    slot<slotSetLayersStateW>(table)(pair, 2, 0x3F);
    // 0x15 is bits 0, 2 and 4 of the six in 0x3F. The three calls after this take bits 0-1, 2-3
    // and 4-5, each on a layer of its own, so the texts sent to the CAD can be matched to their
    // calls.
    slot<slotSetLayersStateW>(table)(pair, 2, 0x15);
    slot<slotSetLayerState>(table)("SONDA_C", 0x03);
    slot<slotSetLayerStateW>(table)(u"SONDA_D", 0x0C);
    const char* const locked[] = {"SONDA_E"};
    slot<slotSetLayersState>(table)(locked, 1, 0x30);
    put("98-101", "sent");

    // The profile's table written to a file of the module's choice.
    slot<slotSetLayerMapFile>(table)(std::getenv("VX_PROBE_LAYERMAP"));
    // Comes after the file was chosen, so that the profile's table (0) goes to that file.
    put("11", slot<slotStoreLayerKeys>(table)(0));

    // The drawing's own keys, stored in the drawing and read back.
    slot<slotResetLayerMap>(table)(1);
    setKey("DK1", "Sonda vykresu", "Continuous", "", 4, 0, 25, 1, 0, 1);
    // Has to come before the store below, so that the tag goes into the drawing with the keys.
    slot<slotSetLayerKeysTag>(table)("sonda", 7);
    put("4", slot<slotStoreLayerKeys>(table)(1));
    // Reads the keys back from the drawing, so that the tag and DK1 below come from what was
    // stored and not from what was still in memory.
    put("5", slot<slotReloadLayerMaps>(table)(1));
    int number = 0;
    char tag[300] = "";
    // This service gets no buffer size, so tag must have room for the longest tag it can write.
    const int tagRc = slot<slotGetLayerKeysTag>(table)(tag, &number);
    put("31", std::to_string(tagRc) + " " + tag + " " + std::to_string(number));
    slot<slotGetLayerFromKey>(table)("DK1", layer, sizeof layer, 0);
    put("7-drawing", layer);
}

void exchanges() {
    const double a[3] = {0, 0, 0}, b[3] = {100, 0, 0}, c[3] = {0, 100, 0}, e[3] = {100, 100, 0};
    // The text exchange, inserted.
    slot<slotDxfHeader>(table)();
    // Pairs of a DXF group code and its value up to LIST_END: 0 the type, 8 the layer, 10 and 11
    // the end points. The maker does not take the list over; the probe frees it after the call.
    resbuf_16* line = buildList(0, "LINE", 8, "SONDA_TXT", 10, a, 11, b, LIST_END);
    put("14", slot<slotAltEntMakeTxt>(table)(line));
    freeResbufList(line);
    // No undo group is open: nothing to close, and the open exchange keeps what it holds
    // (the exchange openers are of the same type).
    slot<slotCloseUndoGroup>(table)();
    auto blkmake = slot<slotAltBlkMake>(table);
    // The first argument decides what follows: 0 begins a block with its name and base point, 1
    // adds an object, 2 ends it and writes its name. The rest is variadic and not converted, so
    // the coordinates must be written 0.0; a plain 0 would be passed as an int.
    put("23-0", blkmake(0, "SONDA_TB", 0, 0.0, 0.0, 0.0));
    resbuf_16* circle = buildList(0, "CIRCLE", 8, "0", 10, a, 40, 5.0, LIST_END);
    put("23-1", blkmake(1, circle));
    freeResbufList(circle);
    char made[256] = "";
    const int madeRc = blkmake(2, made);
    put("23-2", std::to_string(madeRc) + " " + made);
    // Refers to the block by the name that the maker gave back, which need not be the one asked
    // for, so the block has to be ended first.
    resbuf_16* insert = buildList(0, "INSERT", 8, "SONDA_TXT", 2, made, 10, e, LIST_END);
    slot<slotAltEntMakeTxt>(table)(insert);
    freeResbufList(insert);
    slot<slotDxfEof>(table)(1);
    put("18", "inserted");

    // The binary exchange, inserted: plain, wide and block makers.
    slot<slotDxfHeaderBin>(table)();
    line = buildList(0, "LINE", 8, "SONDA_BIN", 10, a, 11, c, LIST_END);
    put("15", slot<slotAltEntMakeBin>(table)(line));
    freeResbufList(line);
    slot<slotCloseUndoGroup>(table)();
    resbuf_16* textList =
        buildList(0, "TEXT", 8, "SONDA_BINW", 10, b, 40, 2.5, 1, "P\xF8\xED\xE8ka", LIST_END);
    // Makes a second list beside the narrow one, so both have to be freed.
    resbuf_16* wide = listToWide(textList);
    put("114", slot<slotAltEntMakeBinW>(table)(wide, nullptr));
    freeResbufList(wide);
    freeResbufList(textList);
    dictEntry* dict = slot<slotFindDictEntry>(table)("ACAD_LAYOUT");
    put("55", dict ? "found" : "null");
    if (dict) {
        std::string names;
        const char* name = nullptr;
        // 1 starts the walk and 0 goes on with it; name is set anew by each call, so it is copied
        // into names before the next one.
        for (resbuf_16* o = slot<slotNextOwnedObject>(table)(dict, &name, 1); o;
             o = slot<slotNextOwnedObject>(table)(dict, &name, 0))
            names += std::string(names.empty() ? "" : ",") + text(name);
        put("56", names);
        slot<slotFreeDictEntry>(table)(dict);
        put("57", "freed");
    }
    auto bin = slot<slotAltBlkMakeBin>(table);
    put("24-0", bin(0, "SONDA_BB", 0, 0.0, 0.0, 0.0));
    // Each block maker gets its own radius (5 for text, 6 for binary, 7 with a handle, 8 for
    // wide), so the saved drawing shows which maker made which block.
    circle = buildList(0, "CIRCLE", 8, "0", 10, a, 40, 6.0, LIST_END);
    bin(1, circle);
    freeResbufList(circle);
    char binName[256] = "";
    const int binRc = bin(2, binName);
    put("24-2", std::to_string(binRc) + " " + binName);
    auto handleMaker = slot<slotBlkMakeBinHandle>(table);
    handleMaker(0, "SONDA_BH", 0, 0.0, 0.0, 0.0);
    circle = buildList(0, "CIRCLE", 8, "0", 10, a, 40, 7.0, LIST_END);
    handleMaker(1, circle);
    freeResbufList(circle);
    // Room for the 16 hex digits of the longest handle and the closing zero.
    char handleName[256] = "", handle[17] = "";
    // The 1 is cast to pointer width because a variadic call would pass a plain 1 as an int. Only
    // the presence of a handle is written below, not its value.
    const int handleRc = handleMaker(2, handleName, std::intptr_t(1), handle);
    put("54-2", std::to_string(handleRc) + " " + handleName + " " + (handle[0] ? "handle" : "nohandle"));
    auto wideMaker = slot<slotAltBlkMakeBinW>(table);
    wideMaker(0, u"SONDA_BW", 0, 0.0, 0.0, 0.0);
    circle = buildList(0, "CIRCLE", 8, "0", 10, a, 40, 8.0, LIST_END);
    wide = listToWide(circle);
    wideMaker(1, wide);
    freeResbufList(wide);
    freeResbufList(circle);
    char16_t wideName[256] = u"";
    const int wideRc = wideMaker(2, wideName);
    put("111-2", std::to_string(wideRc) + " " + narrow(wideName));
    double at[3] = {200, 0, 0};
    // The references go to x 200 and 300, and the step at the end of the loop leaves 400 for the
    // wide maker's block, so none covers another.
    for (const char* block : {binName, handleName}) {
        insert = buildList(0, "INSERT", 8, "SONDA_BIN", 2, block, 10, at, LIST_END);
        slot<slotAltEntMakeBin>(table)(insert);
        freeResbufList(insert);
        at[0] += 100;
    }
    // The narrowed name is a temporary that ends with this statement, while the list is used in
    // the next one; this relies on buildList copying its texts.
    insert = buildList(0, "INSERT", 8, "SONDA_BIN", 2, narrow(wideName).c_str(), 10, at, LIST_END);
    slot<slotAltEntMakeBin>(table)(insert);
    freeResbufList(insert);
    slot<slotDxfEofBin>(table)(1);
    put("19", "inserted");

    // Both exchanges finished without an insert: the files stay for the module.
    char path[260] = "";
    slot<slotDxfHeader>(table)();
    line = buildList(0, "LINE", 8, "SONDA_CT", 10, a, 11, e, LIST_END);
    slot<slotAltEntMakeTxt>(table)(line);
    freeResbufList(line);
    // Takes the place of slotDxfEof: it ends the exchange and gives the file's path. The same
    // buffer serves the binary exchange, so each path is written out before the next call.
    const int textRc = slot<slotCloseDxfTxt>(table)(path);
    put("68", std::to_string(textRc) + " " + path);
    slot<slotDxfHeaderBin>(table)();
    line = buildList(0, "LINE", 8, "SONDA_CB", 10, a, 11, e, LIST_END);
    slot<slotAltEntMakeBin>(table)(line);
    freeResbufList(line);
    const int binaryRc = slot<slotCloseDxfBin>(table)(path);
    put("69", std::to_string(binaryRc) + " " + path);
}

void moveRotate() {
    // A line drawn through the binary exchange, then moved and turned by the user.
    const double a[3] = {1000, 1000, 0}, b[3] = {1100, 1000, 0};
    // The services below act on what was drawn last, so each of them needs a fresh line, inserted
    // by its own exchange. A layer for each line lets the saved drawing show what became of it.
    auto drawLine = [&](const char* layer) {
        slot<slotDxfHeaderBin>(table)();
        resbuf_16* line = buildList(0, "LINE", 8, layer, 10, a, 11, b, LIST_END);
        slot<slotAltEntMakeBin>(table)(line);
        freeResbufList(line);
        slot<slotDxfEofBin>(table)(1);
    };
    drawLine("SONDA_MOVE");
    // The 1 takes the place of a prompt text and is not an address, so it must not be read as one;
    // "Posun" in the last call is a real text in the same place.
    put("92", slot<slotMoveRotateLast>(table)(a, reinterpret_cast<const char*>(1), nullptr));
    drawLine("SONDA_TURN");
    // Slot 102 with the default angle a module offers (the user's turn decides).
    const double angle = 0.5;
    put("102", slot<slotMoveRotateLastAgain>(table)(a, "", "Otoc", &angle));
    drawLine("SONDA_BOTH");
    put("102-both", slot<slotMoveRotateLastAgain>(table)(a, reinterpret_cast<const char*>(1),
                                                         reinterpret_cast<const char*>(1), nullptr));
    drawLine("SONDA_GONE");
    put("92-cancel", slot<slotMoveRotateLast>(table)(a, "Posun", nullptr));
}

void pickedObjects() {
    // A window round the middle wall, then all objects, loaded as the picked objects.
    const double low[3] = {3999, -1, 0}, high[3] = {4001, 6001, 0};
    // A window selection takes only what lies wholly inside, so the corners leave one unit on each
    // side of x 4000 and of y 0 to 6000.
    put("12", slot<slotSsGet>(table)("_W", low, high, 0));
    put("12-count", slot<slotGetDxfInEntityCount>(table)());
    put("37", slot<slotSelectObjects>(table)(nullptr, 3, 3, nullptr));
    put("25", slot<slotGetDxfInEntityCount>(table)());
    put("26", slot<slotGetDxfInBlockCount>(table)());
    std::string types;
    // 1 starts at the first object and 0 goes on to the next, until null. These lists stay with
    // the host and are not freed here.
    for (resbuf_16* r = slot<slotAltEntNext>(table)(1); r; r = slot<slotAltEntNext>(table)(0))
        types += std::string(types.empty() ? "" : ",") + text(group(r, 0));
    put("13", types);
    std::string blocks;
    for (resbuf_16* r = slot<slotAltBlkNext>(table)(1); r; r = slot<slotAltBlkNext>(table)(0))
        blocks += std::string(blocks.empty() ? "" : ",") + text(group(r, 2));
    put("22", blocks);
    // Unlike the narrow walk, the wide services give a list that the caller owns, so each one has
    // to be freed after use.
    if (resbuf_16* w = slot<slotAltEntNextW>(table)(1)) {
        put("112", wideGroup(w, 0) + " " + wideGroup(w, 8));
        freeResbufList(w);
    }
    if (resbuf_16* w = slot<slotAltBlkNextW>(table)(1)) {
        put("113", wideGroup(w, 0) + " " + wideGroup(w, 2));
        freeResbufList(w);
    }
    const resbuf_16* layer = slot<slotAltLayerFind>(table)("POPISY");
    put("45", layer ? text(group(layer, 2)) : "null");
    if (resbuf_16* w = slot<slotAltLayerFindW>(table)(u"STENY")) {
        put("110", wideGroup(w, 0) + " " + wideGroup(w, 2));
        freeResbufList(w);
    }
    const resbuf_16* style = slot<slotFindTableRecord>(table)("STYLE", "Standard");
    put("43", style ? std::string(group(style, 0)) + " " + text(group(style, 2)) : "null");
    int count = 0;
    const char* const* styles = slot<slotGetTextStyles>(table)(&count);
    put("59", std::to_string(count) + " " + (styles && styles[0] ? styles[0] : "<none>"));
    put("62", text(slot<slotGetCurrentTextStyle>(table)()));

    // A fence through given points, not loaded.
    const double from[3] = {0, 0, 0}, to[3] = {10, 0, 0};
    resbuf_16* fence = buildList(10, from, 10, to, LIST_END);
    // Code 10 makes buildList take the arguments as points; the selection wants them marked by
    // value type, so each node's code is changed afterwards.
    for (resbuf_16* n = fence; n; n = n->next)
        n->code = typePoint3d;
    put("37-fence", slot<slotSelectObjects>(table)(fence, 8, 0, nullptr));
    freeResbufList(fence);
    std::string picked;
    for (const resbuf_16* n = slot<slotGetPickedPoints>(table)(); n; n = n->next)
        picked += std::string(picked.empty() ? "" : " ") + point(n->value.point);
    put("50", picked);

    // An input of the module's own: a block, its reference, a line and a wide text.
    put("47", slot<slotResetDxfIn>(table)());
    // Read straight after the reset, so that anything left over from the selection above would
    // show in the count.
    put("47-count", slot<slotGetDxfInEntityCount>(table)());
    auto blk = slot<slotBlkMakeDxfIn>(table);
    blk(0, "SONDA_IN", 0, 0.0, 0.0, 0.0);
    const double o[3] = {0, 0, 0}, p[3] = {10, 20, 0}, q[3] = {30, 40, 0};
    resbuf_16* circle = buildList(0, "CIRCLE", 8, "0", 10, o, 40, 1.0, LIST_END);
    blk(1, circle);
    freeResbufList(circle);
    char name[256] = "";
    const int blockRc = blk(2, name);
    put("48", std::to_string(blockRc) + " " + name);
    resbuf_16* line = buildList(0, "LINE", 8, "0", 10, o, 11, p, LIST_END);
    put("49", slot<slotEntMakeDxfIn>(table)(line));
    freeResbufList(line);
    resbuf_16* insert = buildList(0, "INSERT", 8, "0", 2, name, 10, q, LIST_END);
    slot<slotEntMakeDxfIn>(table)(insert);
    freeResbufList(insert);
    resbuf_16* textList = buildList(0, "TEXT", 8, "0", 10, p, 40, 2.5, 1, "P\xF8\xED\xE8ka", LIST_END);
    resbuf_16* wide = listToWide(textList);
    put("126", slot<slotEntMakeDxfInW>(table)(wide));
    freeResbufList(wide);
    freeResbufList(textList);
    // The null list goes after the last object and before the counts and walks that read the
    // input.
    slot<slotEntMakeDxfIn>(table)(nullptr);
    const int entities = slot<slotGetDxfInEntityCount>(table)();
    put("49-count", std::to_string(entities) + " " + std::to_string(slot<slotGetDxfInBlockCount>(table)()));
    std::string insertHandle;
    // Remembers the handle (group 5) of the one reference put in above, which the block name
    // lookups below need. It stays empty if no INSERT comes back.
    for (resbuf_16* r = slot<slotAltEntNext>(table)(1); r; r = slot<slotAltEntNext>(table)(0))
        if (std::strcmp(text(group(r, 0)).c_str(), "INSERT") == 0)
            insertHandle = text(group(r, 5));
    char blockHandle[17] = "";
    const bool handleRc = slot<slotFindBlockHandle>(table)("SONDA_IN", blockHandle);
    put("53", std::to_string(handleRc) + " " + text(blockHandle));
    char blockName[64] = "";
    const bool nameRc =
        slot<slotGetInsertBlockName>(table)(insertHandle.c_str(), blockName, sizeof blockName, 0);
    put("130", std::to_string(nameRc) + " " + blockName);
    // Widening character by character is enough, since a handle consists of ASCII hex digits.
    std::u16string wideHandle(insertHandle.begin(), insertHandle.end());
    char16_t wideBlock[64] = u"";
    const bool wideRc = slot<slotGetInsertBlockNameW>(table)(wideHandle.c_str(), wideBlock, 64, 0);
    put("129", std::to_string(wideRc) + " " + narrow(wideBlock));

    // The extents' centre, then everything moved by minus a vector.
    double centre[3] = {};
    const bool centreRc = slot<slotGetDxfInCentre>(table)(centre);
    put("89", std::to_string(centreRc) + " " + point(centre));
    const double by[3] = {10, 20, 0};
    // The line went in from (0,0,0) to (10,20,0), so after moving by minus (10,20,0) it should
    // read "-10,-20,0 0,0,0".
    put("90", slot<slotTransformDxfIn>(table)(by, 0));
    for (resbuf_16* r = slot<slotAltEntNext>(table)(1); r; r = slot<slotAltEntNext>(table)(0))
        if (std::strcmp(text(group(r, 0)).c_str(), "LINE") == 0)
            put("90-line", point(pointGroup(r, 10)) + " " + point(pointGroup(r, 11)));
    // The text went in wide and is read through the narrow walk, so this shows whether its Czech
    // letters survive the conversion.
    for (resbuf_16* r = slot<slotAltEntNext>(table)(1); r; r = slot<slotAltEntNext>(table)(0))
        if (std::strcmp(text(group(r, 0)).c_str(), "TEXT") == 0)
            put("126-text", text(group(r, 1)));
}

void storedSettings() {
    // Begins with a zero byte and holds 0xFF, so a service that treated the value as a text would
    // cut or change it.
    const unsigned char bytes[] = {0, 1, 2, 0xFF, 'v', 'x'};
    put("82", slot<slotSetStoredSetting>(table)("Sonda", bytes, sizeof bytes));
    const unsigned char* data = nullptr;
    unsigned length = 0;
    const bool got = slot<slotGetStoredSetting>(table)("Sonda", &data, &length);
    // The length is compared before the bytes, so memcmp reads no more than the local array holds,
    // and data is not touched after a failed read.
    put("81",
        std::to_string(got) + " " + std::to_string(length) + " " +
            (got && length == sizeof bytes && std::memcmp(data, bytes, length) == 0 ? "same" : "differ"));
    put("81-missing", slot<slotGetStoredSetting>(table)("Nikde", &data, &length));
}

void dialog() {
    // The module's own dialog window, shown: handed to the user and back.
    plat::WNDCLASS cls;
    cls.className = "VxSlotProbeDialog";
    cls.proc = plat::defWindowProc;
    plat::registerClass(cls);
    plat::HWND window = plat::createWindowEx(0, "VxSlotProbeDialog", "Sonda", 0, 0, 0, 10, 10, 0);
    // Shown first, so that the visibility written after each of the two calls reflects what that
    // call did to the window.
    plat::showWindow(window, plat::SW_SHOWNORMAL);
    int flags = -1;
    // Fills flags, which have to go back unchanged to slotEndModuleDialog; the call stands alone
    // so that flags is filled before the line is built.
    const int begun = slot<slotBeginModuleDialog>(table)(window, &flags);
    put("38", std::to_string(begun) + " " + std::to_string(flags) + " " +
                  std::to_string(plat::isWindowVisible(window)));
    slot<slotEndModuleDialog>(table)(window, flags, 1);
    put("39", plat::isWindowVisible(window));
    plat::destroyWindow(window);
}

void dxfVersions() {
    auto supported = slot<slotIsDxfVersionSupported>(table);
    auto supportedW = slot<slotIsDxfVersionSupportedW>(table);
    for (const char* name :
         {"C:\\Sonda\\v2010.dwg", "C:\\Sonda\\v2013.dxf", "C:\\Sonda\\nic.dxf", "C:\\Sonda\\smeti.dxf"}) {
        // The paths are plain ASCII, so each char widens to the right UTF-16 unit.
        std::u16string wide(name, name + std::strlen(name));
        // The path is part of the key, so the narrow (125) and wide (124) answers for the same
        // file can be compared line by line.
        put(std::string("125 ") + name, supported(name));
        put(std::string("124 ") + name, supportedW(wide.c_str()));
    }
}

// Each exported probe calls this first. The file is opened for appending, so the lines of several
// calls add up; without VX_PROBE_RESULTS they go to /dev/null. If no table is found, the file
// stays open and the next call looks for the table again.
bool bind() {
    if (!out) {
        const char* file = std::getenv("VX_PROBE_RESULTS");
        out = std::fopen(file ? file : "/dev/null", "a");
    }
    if (!table)
        table = vxmodule::hostTable();
    return out && table;
}

} // namespace

// Every service slot in turn; 0 once all ran.
VX_MODULE_EXPORT int ProbeSlots() {
    if (!bind())
        return -1;
    // The order matters: variablesAndCommands() puts the world system back before anything is
    // drawn, and pickedObjects() later selects from a drawing that already holds what exchanges()
    // and moveRotate() added.
    nullSlots();
    hostAndInstallation();
    supportFiles();
    variablesAndCommands();
    layers();
    exchanges();
    moveRotate();
    pickedObjects();
    storedSettings();
    dialog();
    dxfVersions();
    // Written only when every step has returned; a results file without this line stopped at the
    // service after its last entry.
    put("end", 0);
    return 0;
}

// Settings kept in the drawing over sessions (VX_PROBE_STEP): "store" sets
// two, "again" sets a third first (its read of the drawing may fail), then
// reads one and sets the third again, "check" reads all three; each answer
// "<step>-<call> <result> <bytes>".
VX_MODULE_EXPORT int ProbeStoredSettings() {
    if (!bind())
        return -1;
    const std::string step = std::getenv("VX_PROBE_STEP") ? std::getenv("VX_PROBE_STEP") : "";
    auto set = [&](const char* name, const char* key, const char* bytes) {
        // The length leaves out the closing zero, so what is stored is bytes with a count and not
        // a C string.
        put(step + "-" + name, slot<slotSetStoredSetting>(table)(key, bytes, unsigned(std::strlen(bytes))));
    };
    // Run for A, B and C at the end of every step, so "store" also asks for C before anything has
    // set it. "check" matches no branch below and so only reads.
    auto get = [&](const char* key) {
        const unsigned char* data = nullptr;
        unsigned length = 0;
        const bool got = slot<slotGetStoredSetting>(table)(key, &data, &length);
        // The bytes carry no closing zero, so the string is built from the length; a missing
        // setting gives 0 and an empty text.
        put(step + "-get" + key, std::to_string(got) + " " +
                                     (data ? std::string(reinterpret_cast<const char*>(data), length) : ""));
    };
    if (step == "store") {
        set("setA", "A", "prvni");
        set("setB", "B", "druhe");
    } else if (step == "again") {
        set("setC", "C", "treti");
        get("A");
        set("setC2", "C", "treti");
    }
    get("A");
    get("B");
    get("C");
    return 0;
}

// Only the drawing version checks (a session of another CAD release).
VX_MODULE_EXPORT int ProbeDxfVersions() {
    if (!bind())
        return -1;
    // Written first, so that the version answers that follow can be judged against the release
    // that gave them.
    put("73", slot<slotGetHostRelease>(table)());
    dxfVersions();
    return 0;
}
