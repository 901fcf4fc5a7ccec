// A module of ours that stands in for the modules the companion's command
// rows call (built as "ZOVOV.VRX" and as "TZB_INS.VRX", each in a folder of
// test modules). Every export appends one line to the file that
// VX_RECORDER_LOG names: its name, the arguments it got and the types of the
// picked objects it walked. It makes what VX_RECORDER_MAKE asks ("text",
// "binary" or "both": a LINE on layer "REC_T" through the text exchange, one
// on "REC_B" through the binary one; "picked-text", "picked-binary": every
// picked object handed back through that exchange as it was walked, as an
// edit gives back what it keeps; "committed-binary": the REC_B line in a
// binary exchange the module opens and commits itself, as an edit gives back
// what it keeps; "refused": see make()) and answers VX_RECORDER_ANSWER_<export>,
// else VX_RECORDER_ANSWER, else 1; an answer "1,0,-1" gives one value a call
// and repeats the last. The size-class exports write "REC_<size>" into the
// layer buffer. With VX_RECORDER_CLOCK set the line ends in
// " clock=<in>,<out>": the steady clock (ns) at the call and at its return.

#include "common/export2d.h"
#include "common/module_export.h"
#include "common/resbuf.h"
#include "platform/module/module.h"
#include "varnadb/tzb_database.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

void** hostTable = nullptr;

void** table() {
    return hostTable ? hostTable : vxmodule::hostTable();
}

std::string env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

int answer(const char* exportName) {
    static std::map<std::string, int> calls;
    std::string text = env(std::string("VX_RECORDER_ANSWER_") + exportName);
    if (text.empty())
        text = env("VX_RECORDER_ANSWER");
    if (text.empty())
        return 1;
    std::vector<int> values;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        values.push_back(std::atoi(part.c_str()));
    if (values.empty())
        return 1;
    int call = calls[exportName]++;
    return values[std::min<std::size_t>(static_cast<std::size_t>(call), values.size() - 1)];
}

std::string picked() {
    std::string out;
    auto next = export2d::slot<export2d::slotAltEntNext>(table());
    if (!next)
        return "?";
    for (const resbuf_16* r = next(1); r; r = next(0)) {
        if (!out.empty())
            out += ',';
        const resbuf_16* type = r;
        while (type && type->code != 0)
            type = type->next; // an entity name may come first
        out += type && type->value.text ? type->value.text : "?";
    }
    return out;
}

// What VX_RECORDER_MAKE asks; for "refused" (through each exchange a
// polyline whose middle vertex has no finite coordinate, then a LINE on
// "REC_T" or "REC_B") the answers of the calls, as " made=t:...;b:...".
std::string make() {
    const std::string what = env("VX_RECORDER_MAKE");
    double a[3] = {0, 0, 0}, b[3] = {10, 10, 0};
    auto line = [&](export2d::EntMakeFn maker, const char* layer) {
        if (!maker)
            return 0;
        resbuf_16* list = buildList(0, "LINE", 8, layer, 10, a, 11, b, LIST_END);
        int rc = maker(list);
        freeResbufList(list);
        return rc;
    };
    if (what == "picked-text" || what == "picked-binary") {
        auto maker = what == "picked-text" ? export2d::slot<export2d::slotAltEntMakeTxt>(table())
                                           : export2d::slot<export2d::slotAltEntMakeBin>(table());
        auto next = export2d::slot<export2d::slotAltEntNext>(table());
        for (const resbuf_16* r = next && maker ? next(1) : nullptr; r; r = next(0))
            maker(r);
        return "";
    }
    if (what == "committed-binary") {
        auto header = export2d::slot<export2d::slotDxfHeaderBin>(table());
        auto eof = export2d::slot<export2d::slotDxfEofBin>(table());
        if (header && eof) {
            header();
            line(export2d::slot<export2d::slotAltEntMakeBin>(table()), "REC_B");
            eof(1);
        }
        return "";
    }
    if (what == "text" || what == "both")
        line(export2d::slot<export2d::slotAltEntMakeTxt>(table()), "REC_T");
    if (what == "binary" || what == "both")
        line(export2d::slot<export2d::slotAltEntMakeBin>(table()), "REC_B");
    if (what != "refused")
        return "";
    std::string made = " made=";
    auto refused = [&](export2d::EntMakeFn maker, const char* name, const char* layer) {
        if (!maker)
            return;
        const double nan = std::nan("");
        double p0[3] = {0, 0, 0}, bad[3] = {nan, 5, 0}, p2[3] = {20, 0, 0};
        std::vector<resbuf_16*> lists = {
            buildList(0, "POLYLINE", 8, "REC_P", 66, 1, 70, 0, LIST_END),
            buildList(0, "VERTEX", 8, "REC_P", 10, p0, LIST_END),
            buildList(0, "VERTEX", 8, "REC_P", 10, bad, LIST_END),
            buildList(0, "VERTEX", 8, "REC_P", 10, p2, LIST_END),
            buildList(0, "SEQEND", 8, "REC_P", LIST_END),
        };
        made += name;
        for (resbuf_16* list : lists) {
            made += std::to_string(maker(list)) + ",";
            freeResbufList(list);
        }
        made += std::to_string(line(maker, layer)) + ";";
    };
    refused(export2d::slot<export2d::slotAltEntMakeTxt>(table()), "t:", "REC_T");
    refused(export2d::slot<export2d::slotAltEntMakeBin>(table()), "b:", "REC_B");
    return made;
}

long long now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int record(const char* exportName, const std::string& args) {
    const long long in = now();
    std::string line = std::string(exportName) + " " + args + " picked=" + picked();
    line += make();
    const int result = answer(exportName);
    if (!env("VX_RECORDER_CLOCK").empty())
        line += " clock=" + std::to_string(in) + "," + std::to_string(now());
    if (FILE* f = std::fopen(env("VX_RECORDER_LOG").c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
    return result;
}

std::string text(const char* t) {
    return t ? t : "(null)";
}

std::string description(std::uint64_t owner, int units, double scale, int colour, const char* layer,
                        const char* dimStyle) {
    std::ostringstream s;
    s << "owner=" << owner << " units=" << units << " scale=" << scale << " colour=" << colour
      << " layer=" << text(layer) << " dimstyle=" << text(dimStyle);
    return s.str();
}

int sized(const char* exportName, std::uint64_t owner, int units, double scale, int colour, char* layer,
          const char* dimStyle, int size) {
    int result = record(exportName, description(owner, units, scale, colour, layer, dimStyle) +
                                        " size=" + std::to_string(size));
    std::snprintf(layer, 16, "REC_%d", size);
    return result;
}

} // namespace

// The module API table to use where no host is found by name (a test program).
VX_MODULE_EXPORT void RecorderUseTable(void** table) {
    hostTable = table;
}

VX_MODULE_EXPORT int Zovov(std::uint64_t owner, int units, double scale, int colour, char* layer,
                           const char* dimStyle) {
    return record("Zovov", description(owner, units, scale, colour, layer, dimStyle));
}

VX_MODULE_EXPORT int ZovovOdkaz(std::uint64_t owner, int units, double scale, int colour, char* layer,
                                const char* dimStyle) {
    return record("ZovovOdkaz", description(owner, units, scale, colour, layer, dimStyle));
}

VX_MODULE_EXPORT int ZovovLT(std::uint64_t owner, int units, double scale, int colour, char* layer,
                             const char* dimStyle, int size) {
    return sized("ZovovLT", owner, units, scale, colour, layer, dimStyle, size);
}

VX_MODULE_EXPORT int ZovovOdkazLT(std::uint64_t owner, int units, double scale, int colour, char* layer,
                                  const char* dimStyle, int size) {
    return sized("ZovovOdkazLT", owner, units, scale, colour, layer, dimStyle, size);
}

VX_MODULE_EXPORT int ZovovEdit(std::uint64_t owner, int units, double scale, int colour) {
    std::ostringstream s;
    s << "owner=" << owner << " units=" << units << " scale=" << scale << " colour=" << colour;
    return record("ZovovEdit", s.str());
}

VX_MODULE_EXPORT int Insert(std::uint64_t owner, std::uint32_t thread, tzbDatabase::Database* database,
                            const char* work, int units, char* layer) {
    std::ostringstream s;
    s << "owner=" << owner << " thread=" << thread
      << " database=" << (database ? text(database->GetPathName()) : "(null)") << " work=" << text(work)
      << " units=" << units << " layer=" << text(layer);
    return record("Insert", s.str());
}

// A picked-point export (the rows that pass the picked point).
VX_MODULE_EXPORT int PickedPoint(std::uint64_t owner, double* point, int units, int scale,
                                 const char* library, unsigned char second, unsigned char last) {
    std::ostringstream s;
    s << "owner=" << owner << " point=" << point[0] << "," << point[1] << "," << point[2]
      << " units=" << units << " scale=" << scale << " library=" << text(library) << " second=" << int(second)
      << " last=" << int(last);
    return record("PickedPoint", s.str());
}

// The signatures the companion's command rows call these with.
VX_CHECK_EXPORT(Zovov, DescriptionExport);
VX_CHECK_EXPORT(ZovovOdkaz, DescriptionExport);
VX_CHECK_EXPORT(ZovovLT, DescriptionSizeExport);
VX_CHECK_EXPORT(ZovovOdkazLT, DescriptionSizeExport);
VX_CHECK_EXPORT(ZovovEdit, ColourExport);
VX_CHECK_EXPORT(Insert, InsertionExport);
VX_CHECK_EXPORT(PickedPoint, PickedPointExport);
