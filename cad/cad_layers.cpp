/*
 * Changes a drawing's TABLES and BLOCKS sections as a CAD's layer, insert and purge commands
 * would. A layer command comes as a list of answers: layerCommandNeeds tells how many are still
 * awaited and runLayerCommand applies them, both stepping by argumentsOf and turnsCurrentOff so
 * that they agree on where an option starts. The merge functions add what the drawing lacks and
 * leave its own definitions alone. Records are addressed by index, and an insertion or removal
 * shifts the ones behind it, so an index must not be kept across such a change without thought.
 */
#include "cad/cad_layers.h"

#include "cad/cad_journal.h"
#include "dxf/layer_keys.h"
#include "dxf/layer_map.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/ascii.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vxcad {

namespace {

// An option word as the CAD reads it: without "_" in front, any case.
std::string optionOf(std::string_view s) {
    // Any mix of leading "_" and "." goes, so "_.set" becomes "SET". A word of nothing else
    // becomes empty, which ends the layer command like a plain Enter.
    while (!s.empty() && (s.front() == '_' || s.front() == '.'))
        s.remove_prefix(1);
    return plat::text::asciiUpper(s);
}

// Arguments an option takes before the option prompt comes back.
int argumentsOf(const std::string& o) {
    // Colour and linetype take a value and then a layer list. Both layerCommandNeeds and
    // runLayerCommand step by these counts, so a new option needs its count here, or its arguments
    // are read as options.
    if (o == "C" || o == "COLOR" || o == "LT" || o == "LTYPE")
        return 2;
    if (o == "M" || o == "MAKE" || o == "S" || o == "SET" || o == "N" || o == "NEW" || o == "T" ||
        o == "THAW" || o == "U" || o == "UNLOCK" || o == "ON" || o == "OFF" || o == "F" || o == "FREEZE" ||
        o == "LO" || o == "LOCK")
        return 1;
    return 0;
}

// Splits at commas and drops empty names, so "A,,B" gives A and B. Spaces are kept as part of a
// name.
std::vector<std::string> nameList(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    // The position may equal the size after a trailing comma: for "A," the second round starts at
    // 2, finds an empty name and stops.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string name = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!name.empty())
            out.push_back(name);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return out;
}

// Gives a colour number from 1 to 255, or 0 for text that is neither a known name nor such a
// number.
int colourOf(const std::string& text) {
    static const std::map<std::string, int> names = {{"RED", 1},  {"YELLOW", 2},  {"GREEN", 3}, {"CYAN", 4},
                                                     {"BLUE", 5}, {"MAGENTA", 6}, {"WHITE", 7}};
    auto it = names.find(plat::text::asciiUpper(text));
    if (it != names.end())
        return it->second;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number: "7x" stops before its end and gives 0, as do "256" and
    // "-3".
    return end != text.c_str() && *end == '\0' && v >= 1 && v <= 255 ? int(v) : 0;
}

resbuf_16* groupOf(resbuf_16* record, int code) {
    return findGroup(record, code);
}

// The layer records named by a list ("*" every layer; empty: the current layer).
std::vector<resbuf_16*> layersNamed(sectionDxf* tables, int64_t table, const std::string& list,
                                    const std::string& clayer, std::vector<std::string>& missing) {
    // Unknown names go to `missing` instead of stopping the search, so the caller can change the
    // layers that exist and report the rest. A layer named twice is returned twice.
    std::vector<resbuf_16*> out;
    std::vector<std::string> names = nameList(list.empty() ? clayer : list);
    for (const std::string& n : names) {
        if (n == "*") {
            // The table's records lie between its head at `table` and the next ENDTAB.
            for (int64_t i = table + 1; i < tables->count(); ++i) {
                resbuf_16* r = tables->recordAt(i);
                if (equalsNoCase(recordType(r), "ENDTAB"))
                    break;
                out.push_back(r);
            }
            continue;
        }
        int64_t at = tables->findTableRecord(table, n.c_str());
        if (at >= 0)
            out.push_back(tables->recordAt(at));
        else
            missing.push_back(n);
    }
    return out;
}

const char* handleText(sectionDxf* s, int64_t index) {
    return groupText(s->recordAt(index), 5);
}

// Copies a table record into `to` behind its table, with a handle of the
// drawing and the table as owner; 340 handles are mapped through `handles`,
// other handles of the file (a dimension style's arrow blocks and
// linetypes) are left out: the record takes the defaults for them.
bool copyRecord(sectionDxf* to, int64_t table, const resbuf_16* record,
                const std::map<std::string, std::string>& handles, std::string* newHandle) {
    resbuf_16* copy = to->copyList(record);
    if (!copy)
        return false;
    const bool withHandles = to->hasHandles();
    // The owner is the handle of the table's head, in group 5 or, failing that, group 105. With
    // neither, the copy keeps its 330 groups as they came.
    const char* owner = handleText(to, table);
    if (!owner)
        owner = groupText(to->recordAt(table), 105);
    // The walk holds the address of the link and not the group, so a group can be cut out without
    // remembering the one before it. It starts behind the first group, which therefore stays.
    for (resbuf_16** link = &copy->next; *link;) {
        if ((*link)->code >= 341 && (*link)->code <= 346) {
            resbuf_16* gone = *link;
            *link = gone->next;
            // Cut the group loose first, or freeing it as a list would take the rest of the record
            // along. Groups of an arena section are only unlinked.
            gone->next = nullptr;
            if (!to->isArena())
                to->freeList(gone);
        } else {
            link = &(*link)->next;
        }
    }
    // A DIMSTYLE's handle is group 105: its group 5 names the arrow block.
    const int handleCode = equalsNoCase(recordType(record), "DIMSTYLE") ? 105 : 5;
    for (resbuf_16* g = copy; g; g = g->next) {
        if (g->code == handleCode && withHandles) {
            to->setText(g, to->owner()->nextHandle());
            if (newHandle)
                *newHandle = g->value.text;
        } else if (g->code == 330 && owner) {
            to->setText(g, owner);
        } else if (g->code == 340 && g->value.text) {
            // A style handle of the file means nothing in the drawing. If the file's style "1A"
            // became "2F" here, the 340 group is set to "2F"; a handle without an entry becomes
            // "0", which refers to nothing.
            auto it = handles.find(g->value.text);
            to->setText(g, it != handles.end() ? it->second.c_str() : "0");
        }
    }
    // The copy goes directly behind the table's head, which keeps it before ENDTAB and leaves
    // `table` valid, but moves every later record up by one.
    return to->records.insert(table + 1, copy) >= 0;
}

} // namespace

// Whether a -LAYER name list takes in the current layer (Enter names it).
bool namesCurrent(const std::string& list, const std::string& clayer) {
    if (list.empty())
        return true;
    for (const std::string& n : nameList(list))
        if (n == "*" || plat::text::asciiUpper(n) == plat::text::asciiUpper(clayer))
            return true;
    return false;
}

// Only OFF asks for a confirmation; freezing the current layer is refused by runLayerCommand
// without a question. Both command functions use this test, so the extra answer is counted and
// consumed alike.
bool turnsCurrentOff(const std::string& o, const std::string& list, const std::string& clayer) {
    return (o == "OFF") && namesCurrent(list, clayer);
}

// Returns how many arguments are still awaited: 0 once an empty option has ended the command,
// otherwise at least 1. With {"C", "RED"} the colour option reaches to 0 + 1 + 2 = 3, two are
// there, so 1 is missing. With {"OFF", "0"} and "0" current, the confirmation is the one missing.
int layerCommandNeeds(const std::vector<std::string>& args, const std::string& clayer) {
    size_t i = 0;
    std::string current = clayer;
    while (i < args.size()) {
        const std::string o = optionOf(args[i]);
        if (o.empty())
            return 0;
        size_t next = i + 1 + size_t(argumentsOf(o));
        if (next > args.size())
            return int(next - args.size());
        // Turning the current layer off asks to confirm.
        if (turnsCurrentOff(o, args[i + 1], current))
            ++next;
        if (next > args.size())
            return int(next - args.size());
        // Later options must be judged against the layer current by then: {"S", "A", "OFF", "A"}
        // still awaits a confirmation, although another layer was current at the start.
        if ((o == "M" || o == "MAKE" || o == "S" || o == "SET") && !args[i + 1].empty())
            current = args[i + 1];
        i = next;
    }
    // All options given so far are complete, but only an empty one ends the command, so the prompt
    // waits for one more. An empty list ends up here too.
    return 1;
}

// Applies the options in order. `clayer` is updated in place, so Make and Set affect the options
// after them. A bad value or name is journaled as an error and the run goes on, while an option
// whose arguments are incomplete ends it, keeping the changes already made.
void runLayerCommand(dxfDBase& drawing, const std::vector<std::string>& args, std::string& clayer,
                     Journal& journal) {
    sectionDxf* tables = drawing.section("TABLES", true);
    size_t i = 0;
    // Looked up anew on each use, since added records can move the table.
    auto table = [&] { return tables->findTable("LAYER", true); };
    // Succeeds for a layer that already exists, which is left unchanged and not journaled. A new
    // one gets colour 7 and the linetype Continuous.
    auto make = [&](const std::string& name) {
        if (tables->findTableRecord(table(), name.c_str()) >= 0)
            return true;
        if (!makeLayerRecord(tables, table(), name.c_str(), 7, "Continuous", 1, -3))
            return false;
        journal.write("layer", "new " + name);
        return true;
    };
    while (i < args.size()) {
        const std::string o = optionOf(args[i]);
        if (o.empty())
            return;
        const int n = argumentsOf(o);
        if (i + 1 + size_t(n) > args.size())
            return;
        const std::string a1 = n >= 1 ? args[i + 1] : std::string(),
                          a2 = n >= 2 ? args[i + 2] : std::string();
        // Step past the option before handling it: the branches below leave with `continue`, and
        // without this they would meet the same option forever.
        i += 1 + size_t(n);
        bool currentOffConfirmed = false;
        if (turnsCurrentOff(o, a1, clayer)) {
            if (i >= args.size())
                return;
            // The answer is consumed whatever it says, or a "N" would be taken for the New option
            // in the next round.
            const std::string answer = optionOf(args[i++]);
            currentOffConfirmed = answer == "Y" || answer == "YES";
        }
        std::vector<std::string> missing;
        if (o == "M" || o == "MAKE") {
            if (a1.empty() || !make(a1)) {
                journal.write("error", "-LAYER make " + a1);
                continue;
            }
            clayer = a1;
            journal.write("layer", "set " + a1);
        } else if (o == "S" || o == "SET") {
            if (a1.empty())
                continue;
            int64_t at = tables->findTableRecord(table(), a1.c_str());
            if (at < 0) {
                journal.write("error", "-LAYER set " + a1);
                continue;
            }
            // The name comes from the record, so the current layer has the table's spelling and
            // not the one typed.
            clayer = groupText(tables->recordAt(at), 2);
            journal.write("layer", "set " + clayer);
        } else if (o == "N" || o == "NEW") {
            for (const std::string& name : nameList(a1))
                if (!make(name))
                    journal.write("error", "-LAYER new " + name);
        } else if (o == "C" || o == "COLOR") {
            const int colour = colourOf(a1);
            // Checked before the layer list is looked at, so a bad colour changes no layer.
            if (!colour) {
                journal.write("error", "-LAYER color " + a1);
                continue;
            }
            for (resbuf_16* r : layersNamed(tables, table(), a2, clayer, missing))
                if (resbuf_16* g = groupOf(r, 62)) {
                    // A negative colour marks a layer that is off. Keeping the sign recolours it
                    // without turning it on: -7 set to red becomes -1.
                    g->value.i32 = g->value.i32 < 0 ? -colour : colour;
                    journal.write("layer", "color " + std::to_string(colour) + " " + groupText(r, 2));
                }
        } else if (o == "LT" || o == "LTYPE") {
            // The linetype must already be in the drawing's LTYPE table; nothing is loaded here.
            if (tables->findTableRecord(tables->findTable("LTYPE", true), a1.c_str()) < 0) {
                journal.write("error", "-LAYER ltype " + a1);
                continue;
            }
            for (resbuf_16* r : layersNamed(tables, table(), a2, clayer, missing))
                if (resbuf_16* g = groupOf(r, 6)) {
                    tables->setText(g, a1.c_str());
                    journal.write("layer", "ltype " + a1 + " " + groupText(r, 2));
                }
        } else {
            // Flags and on/off.
            for (resbuf_16* r : layersNamed(tables, table(), a1, clayer, missing)) {
                // Group 70 holds the frozen state in bit 1 and the locked state in bit 4; on and
                // off is the sign of the colour in group 62. A record lacking either group is
                // passed over.
                resbuf_16* flags = groupOf(r, 70);
                resbuf_16* colour = groupOf(r, 62);
                if (!flags || !colour)
                    continue;
                int& f = flags->value.i32;
                int& c = colour->value.i32;
                const bool isCurrent = plat::text::asciiUpper(groupText(r, 2) ? groupText(r, 2) : "") ==
                                       plat::text::asciiUpper(clayer);
                // The current layer cannot be frozen. Only this record is refused, so with "*" the
                // others are still frozen.
                if (isCurrent && (o == "F" || o == "FREEZE")) {
                    journal.write("error", "-LAYER F " + clayer + " is current");
                    continue;
                }
                // Without a "Y" the current layer stays on, while the other layers of the list are
                // turned off all the same.
                if (isCurrent && o == "OFF" && !currentOffConfirmed)
                    continue;
                // Each option touches its own bit only: thawing a layer with flags 5 leaves 4,
                // still locked. ON and OFF set the sign whatever it was, so repeating them changes
                // nothing.
                if (o == "T" || o == "THAW")
                    f &= ~1;
                else if (o == "F" || o == "FREEZE")
                    f |= 1;
                else if (o == "U" || o == "UNLOCK")
                    f &= ~4;
                else if (o == "LO" || o == "LOCK")
                    f |= 4;
                else if (o == "ON")
                    c = c < 0 ? -c : c;
                else if (o == "OFF")
                    c = c > 0 ? -c : c;
                journal.write("layer", plat::text::asciiUpper(o) + " " + groupText(r, 2));
            }
        }
        for (const std::string& m : missing)
            journal.write("error", "-LAYER " + o + " " + m);
    }
}

// Returns the number of records added; a record whose name the drawing already has is not touched.
// The order matters: styles fill `handles`, which copied linetypes and dimension styles need for
// their 340 groups, and layers come after the linetypes whose names they look up.
int mergeTableRecords(dxfDBase& drawing, dxfDBase& source, Journal& journal) {
    sectionDxf* from = source.section("TABLES", false);
    if (!from)
        return 0;
    sectionDxf* to = drawing.section("TABLES", true);
    int added = 0;
    std::map<std::string, std::string> handles; // the source's STYLE handles to the drawing's
    // Calls `fn` for the source's records of one table up to its ENDTAB. A missing table gives -1,
    // and the test of `t` then keeps the loop from starting at record 0.
    auto each = [&](const char* type, auto&& fn) {
        int64_t t = from->findTable(type, false);
        for (int64_t i = t + 1; t >= 0 && i < from->count(); ++i) {
            resbuf_16* r = from->recordAt(i);
            if (equalsNoCase(recordType(r), "ENDTAB"))
                break;
            fn(r);
        }
    };
    // Text styles first (linetypes refer to them); a shape file's style has no name: its font names it.
    each("STYLE", [&](resbuf_16* r) {
        const char* name = groupText(r, 2);
        const char* font = groupText(r, 3);
        const char* handle = groupText(r, 5);
        int64_t table = to->findTable("STYLE", true);
        int64_t at = -1;
        for (int64_t i = table + 1; i < to->count(); ++i) {
            resbuf_16* d = to->recordAt(i);
            if (equalsNoCase(recordType(d), "ENDTAB"))
                break;
            // A named style is matched by name alone, even if the fonts differ. Only a nameless
            // one is compared by its font.
            const bool sameName = name && *name && equalsNoCase(groupText(d, 2), name);
            const bool sameShape = (!name || !*name) && equalsNoCase(groupText(d, 3), font);
            if (sameName || sameShape) {
                at = i;
                break;
            }
        }
        std::string mapped;
        if (at >= 0) {
            // A style the drawing already has is used in place of the file's, so its handle is
            // what the file's references must lead to; without one they get "0".
            mapped = handleText(to, at) ? handleText(to, at) : "0";
        } else if (copyRecord(to, table, r, handles, &mapped)) {
            ++added;
            journal.write("style", name && *name ? name : (font ? font : ""));
        }
        if (handle)
            handles[handle] = mapped;
    });
    each("LTYPE", [&](resbuf_16* r) {
        const char* name = groupText(r, 2);
        int64_t table = to->findTable("LTYPE", true);
        if (!name || to->findTableRecord(table, name) >= 0)
            return;
        if (copyRecord(to, table, r, handles, nullptr)) {
            ++added;
            journal.write("ltype", name);
        }
    });
    each("LAYER", [&](resbuf_16* r) {
        const char* name = groupText(r, 2);
        int64_t table = to->findTable("LAYER", true);
        if (!name || !*name || to->findTableRecord(table, name) >= 0)
            return;
        // A layer is built anew from these few groups and not copied. Its frozen and locked flags
        // are thus not passed on, but a negative colour is, so a layer that is off in the file
        // arrives with that sign.
        const resbuf_16* colour = findGroup(r, 62);
        const resbuf_16* plot = findGroup(r, 290);
        const resbuf_16* weight = findGroup(r, 370);
        const char* ltype = groupText(r, 6);
        // A layer must not name a linetype the drawing lacks, so such a name is replaced by
        // Continuous.
        if (!ltype || to->findTableRecord(to->findTable("LTYPE", true), ltype) < 0)
            ltype = "Continuous";
        // The LAYER table is looked up again because asking for the LTYPE table may have created
        // it and moved the records.
        if (makeLayerRecord(to, to->findTable("LAYER", true), name, colour ? colour->value.i32 : 7, ltype,
                            plot ? plot->value.i32 : 1, weight ? weight->value.i32 : -3)) {
            ++added;
            journal.write("layer", name);
        }
    });
    // Dimension styles the drawing lacks come with the file, as a CAD's insert brings them.
    each("DIMSTYLE", [&](resbuf_16* r) {
        const char* name = groupText(r, 2);
        int64_t table = to->findTable("DIMSTYLE", true);
        if (!name || !*name || to->findTableRecord(table, name) >= 0)
            return;
        if (copyRecord(to, table, r, handles, nullptr)) {
            ++added;
            journal.write("dimstyle", name);
        }
    });
    return added;
}

namespace {

// Layout blocks, as files of every release name them (an old-format file with "$").
bool isLayoutBlock(const char* name) {
    // Only the beginning is compared, in any case, so numbered layouts such as "*Paper_Space3"
    // match as well.
    for (const char* layout : {"*Model_Space", "*Paper_Space", "$Model_Space", "$Paper_Space"}) {
        const size_t n = std::strlen(layout);
        if (std::strlen(name) >= n && equalsNoCase(std::string(name, n).c_str(), layout))
            return true;
    }
    return false;
}

// The names a CAD gives anonymous blocks (*U, *D, *X, ...) count per drawing:
// a file's *U1 is given the drawing's next free *U name.
struct AnonymousNames {
    std::vector<std::pair<std::string, std::string>> renamed; // file's name, drawing's name

    const char* find(const char* name) const {
        for (const auto& [from, to] : renamed)
            if (name && equalsNoCase(from.c_str(), name))
                return to.c_str();
        return nullptr;
    }
    // The letter behind the "*" is kept. If the drawing has *U1 and *U2, the file's *U1 becomes
    // *U3.
    void choose(sectionDxf* blocks, const char* name) {
        const std::string prefix = std::string("*") + (name[1] ? name[1] : 'U');
        for (int n = 1;; ++n) {
            std::string candidate = prefix + std::to_string(n);
            bool taken = blocks->findBlock(candidate.c_str()) >= 0;
            // Names already handed out are not in the drawing yet, so they must be checked too:
            // otherwise the file's *U2 would get *U3 as well instead of *U4.
            for (const auto& r : renamed)
                taken |= equalsNoCase(r.second.c_str(), candidate.c_str());
            if (!taken) {
                renamed.emplace_back(name, candidate);
                return;
            }
        }
    }
    // Group 2 of the block records and of the references among them.
    void apply(sectionDxf* section, resbuf_16* record) const {
        const char* type = recordType(record);
        const bool names = equalsNoCase(type, "BLOCK") || equalsNoCase(type, "ENDBLK") ||
                           equalsNoCase(type, "INSERT") || equalsNoCase(type, "DIMENSION");
        // Other record types use group 2 for other things, such as an attribute's tag, and must
        // keep it. A BLOCK repeats its name in group 3, which has to change along with group 2.
        for (resbuf_16* g = record; names && g; g = g->next)
            if ((g->code == 2 || (g->code == 3 && equalsNoCase(type, "BLOCK"))) && g->value.text)
                if (const char* to = find(g->value.text))
                    section->setText(g, to);
    }
};

} // namespace

// Copies the source's blocks that the drawing lacks and returns how many. The source itself is
// changed: its anonymous blocks and the references to them are renamed, also in ENTITIES, so
// entities taken from it afterwards fit the merged blocks. `recordHandles`, if given, receives the
// drawing's block record handle for the source's.
int mergeBlocks(dxfDBase& drawing, dxfDBase& source, Journal& journal,
                std::map<std::string, std::string>* recordHandles) {
    sectionDxf* from = source.section("BLOCKS", false);
    if (!from)
        return 0;
    sectionDxf* blocks = drawing.section("BLOCKS", true);
    sectionDxf* tables = drawing.section("TABLES", true);
    AnonymousNames anonymous;
    for (int64_t i = 0; i < from->count(); ++i) {
        resbuf_16* begin = from->recordAt(i);
        const char* name = groupText(begin, 2);
        if (equalsNoCase(recordType(begin), "BLOCK") && name && *name == '*' && !isLayoutBlock(name))
            anonymous.choose(blocks, name);
    }
    // References in the file's entities and blocks follow the new names.
    for (sectionDxf* s : {from, source.section("ENTITIES", false)})
        for (int64_t i = 0; s && i < s->count(); ++i)
            anonymous.apply(s, s->recordAt(i));
    int added = 0;
    for (int64_t i = 0; i < from->count(); ++i) {
        resbuf_16* begin = from->recordAt(i);
        if (!equalsNoCase(recordType(begin), "BLOCK"))
            continue;
        const char* name = groupText(begin, 2);
        int64_t end = i + 1;
        // Finds the ENDBLK that closes the block. If there is none, `end` reaches the count and
        // the block is skipped below.
        while (end < from->count() && !equalsNoCase(recordType(from->recordAt(end)), "ENDBLK"))
            ++end;
        const char* sourceRecord = groupText(begin, 330);
        // Model and paper space, and blocks the drawing has, stay as they are.
        if (!name || isLayoutBlock(name) || blocks->findBlock(name) >= 0 || end >= from->count()) {
            // A block that is not copied still gets its handle entry, so references to the
            // source's record lead to the drawing's block of that name.
            if (recordHandles && sourceRecord && name && !isLayoutBlock(name))
                if (const int64_t at =
                        tables->findTableRecord(tables->findTable("BLOCK_RECORD", false), name);
                    at >= 0 && groupText(tables->recordAt(at), 5))
                    (*recordHandles)[sourceRecord] = groupText(tables->recordAt(at), 5);
            i = end;
            continue;
        }
        // The block record is made first, because its handle is needed as the owner in the copied
        // records.
        char handle[32] = "";
        if (!tables->makeBlockRecord(tables->findTable("BLOCK_RECORD", true), name, handle, sizeof handle))
            break;
        if (recordHandles && sourceRecord)
            (*recordHandles)[sourceRecord] = handle;
        // Everything from BLOCK to ENDBLK is copied, both included. The copies get handles of the
        // drawing, as the file's could already be in use there.
        for (int64_t k = i; k <= end; ++k) {
            resbuf_16* copy = blocks->copyList(from->recordAt(k));
            for (resbuf_16* g = copy; g; g = g->next) {
                if (g->code == 5 && blocks->hasHandles())
                    blocks->setText(g, drawing.nextHandle());
                else if (g->code == 330)
                    blocks->setText(g, handle);
            }
            blocks->append(copy);
        }
        // The block's application names come with it.
        int64_t appids = tables->findTable("APPID", true);
        // Extended data names its application in group 1001, and that name has to be registered in
        // the APPID table.
        for (int64_t k = i; k <= end; ++k)
            for (const resbuf_16* g = from->recordAt(k); g; g = g->next)
                if (g->code == 1001 && g->value.text && tables->findTableRecord(appids, g->value.text) < 0)
                    tables->makeAppId(appids, g->value.text);
        journal.write("block", name);
        ++added;
        i = end;
    }
    return added;
}

namespace {

// Whether an INSERT or DIMENSION of the section shows the block.
bool showsBlock(const sectionDxf* section, const std::string& name) {
    // Looks at direct references only; a null section shows nothing.
    for (int64_t i = 0; section && i < section->count(); ++i) {
        const resbuf_16* r = section->recordAt(i);
        const char* type = recordType(r);
        if ((equalsNoCase(type, "INSERT") || equalsNoCase(type, "DIMENSION")) &&
            equalsNoCase(groupText(r, 2), name.c_str()))
            return true;
    }
    return false;
}

} // namespace

// Returns false and changes nothing if the block is missing or still shown, be it by an entity or
// from within a block. Blocks that the purged one refers to are not purged with it.
bool purgeBlock(dxfDBase& drawing, const std::string& name) {
    sectionDxf* blocks = drawing.section("BLOCKS", false);
    int64_t at = blocks ? blocks->findBlock(name.c_str()) : -1;
    if (at < 0)
        return false;
    // As a CAD does, a block still referenced is not purged.
    if (showsBlock(drawing.section("ENTITIES", false), name) || showsBlock(blocks, name))
        return false;
    // `at` is not advanced, since each removal moves the next record to the same index.
    while (at < blocks->count()) {
        // The type is read before the removal, as the record is gone afterwards.
        const bool end = equalsNoCase(recordType(blocks->recordAt(at)), "ENDBLK");
        blocks->removeAt(at, true);
        if (end)
            break;
    }
    if (sectionDxf* tables = drawing.section("TABLES", false)) {
        int64_t record = tables->findTableRecord(tables->findTable("BLOCK_RECORD", false), name.c_str());
        if (record >= 0)
            tables->removeAt(record, true);
    }
    return true;
}

// Returns how many arguments are still awaited: after "_b" alone 3 - 1 = 2, and 0 from three on.
int purgeCommandNeeds(const std::vector<std::string>& args) {
    // type ("_b"), names, then the answer to "verify each name?"
    return args.size() >= 3 ? 0 : int(3 - args.size());
}

// Writes the layer keys with the drawing's overrides, if it has them, and otherwise just what a
// fresh layerMap holds. Returns 5100 on success; the failure code -5004 is carried in an unsigned
// value, where it reads 4294962292.
std::uint32_t writeLayerKeysFile(dxfDBase& drawing, const std::string& path) {
    layerMap keys;
    resbuf_16* list = nullptr;
    if (readLayerKeysGroups(&drawing, &list))
        keys.readOverrideGroups(list);
    freeResbufList(list);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // The month counts from 0 and the year from 1900, hence the additions below.
    localtime_r(&now, &local);
    const std::string text =
        keys.formatFile(0, 0, local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, true);
    return plat::fs::writeNativeFileAtomic(plat::fs::resolve(path), text) ? 5100u : std::uint32_t(-5004);
}

// Returns false and leaves `out` untouched if the layer is not found. Groups the record lacks read
// as flags 0, colour 7 and an empty linetype. The colour keeps its sign, so a negative one tells
// that the layer is off.
bool layerState(dxfDBase& drawing, const std::string& name, LayerState& out) {
    sectionDxf* tables = drawing.section("TABLES", false);
    int64_t at = tables ? tables->findTableRecord(tables->findTable("LAYER", false), name.c_str()) : -1;
    if (at < 0)
        return false;
    resbuf_16* r = tables->recordAt(at);
    const resbuf_16* f = findGroup(r, 70);
    const resbuf_16* c = findGroup(r, 62);
    out.flags = f ? f->value.i32 : 0;
    out.colour = c ? c->value.i32 : 7;
    out.linetype = groupText(r, 6) ? groupText(r, 6) : "";
    return true;
}

} // namespace vxcad
