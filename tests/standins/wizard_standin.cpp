// A stand-in of the element-properties library WIZARD.DLL: regenerates an
// element of the building-services catalogue. The database comes positioned
// on the element; its drawing is a circle of radius 100 with a marker LINE
// on DEFPOINTS (colour 7, unit length along the point's direction) for every
// connection point of the variant, point i at (150 i, 0); its extended data
// is TZB_DATA with the code, "_TYPE" (property line 1), "_NAME" (line 2),
// the given attribute values, the catalogue's defaults of the parameters
// without one (fourth field), the protected values, then the date given
// by SetPP2Date as "_QDATE". The lists stay the library's until the next
// call or PPFree.

#include "common/resbuf.h"
#include "varnadb/tzb_database.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define WIZARD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

resbuf_16* geometry = nullptr;
resbuf_16* xdata = nullptr;
std::string date;
bool dated = false;

struct Builder {
    resbuf_16* head = nullptr;
    resbuf_16** tail = &head;
    resbuf_16* add(int code) {
        resbuf_16* n = newNode(code, nullptr);
        *tail = n;
        tail = &n->next;
        return n;
    }
    void text(int code, const std::string& t) { add(code)->value.text = dupText(t.c_str()); }
    void point(int code, double x, double y) {
        resbuf_16* n = add(code);
        n->value.point[0] = x;
        n->value.point[1] = y;
    }
    void real(int code, double v) { add(code)->value.real = v; }
    void i16(int code, int v) { add(code)->value.i16 = static_cast<int16_t>(v); }
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t cut = text.find(at, start);
        out.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos)
            return out;
        start = cut + 1;
    }
}

void clearLists() {
    freeResbufList(geometry);
    freeResbufList(xdata);
    geometry = xdata = nullptr;
}

// The library keeps its last lists until it is unloaded.
struct Unload {
    ~Unload() { clearLists(); }
} unload;

} // namespace

WIZARD_EXPORT int PPDlg() {
    return 0;
}
WIZARD_EXPORT void PPFree() {
    clearLists();
}
WIZARD_EXPORT void SetPPData() {}
WIZARD_EXPORT void SetPP2Date(const char* text) {
    dated = text != nullptr;
    date = text ? text : "";
}

WIZARD_EXPORT int PPGetResbufEx(tzbDatabase::Database* database, int variant, resbuf_16** geometryOut,
                                resbuf_16** xdataOut, const unsigned char*, int, const char* tags,
                                const char* values, const char* product, const char* slope,
                                const char* branch) {
    if (!database || !geometryOut || !xdataOut)
        return 0;
    tzbDatabase::vxString code, properties, points;
    if (database->GetIndexID(code) != 0 || database->GetItemsProperties(properties) != 0 ||
        database->GetItemsPoints(points) != 0)
        return 0;
    clearLists();
    // The kinds of the variant's points.
    std::vector<std::string> pointLines = lines(points);
    std::vector<char> kinds;
    size_t at = 0;
    for (int set = 0; set <= variant; ++set) {
        if (at >= pointLines.size())
            return 0;
        const int count = std::max(1, std::atoi(pointLines[at++].c_str()));
        kinds.clear();
        for (int i = 0; i < count; ++i, at += 4)
            kinds.push_back(at + 3 < pointLines.size() ? pointLines[at + 3].c_str()[0] : 0);
    }
    Builder g;
    g.text(0, "CIRCLE");
    g.text(8, "0");
    g.point(10, 0, 0);
    g.real(40, 100);
    for (size_t i = 0; i < kinds.size(); ++i) {
        const char k = kinds[i];
        const double dx = k == 'C' || k == 'c' ? 1 : 0;
        const double dy = k == 'B' || k == 'b' ? 1 : dx != 0 ? 0 : -1;
        const double x = 150.0 * static_cast<double>(i);
        g.text(0, "LINE");
        g.text(8, "DEFPOINTS");
        g.i16(62, 7);
        g.point(10, x, 0);
        g.point(11, x + dx, dy);
    }
    const std::vector<std::string> props = lines(properties);
    Builder x;
    x.text(1001, "TZB_DATA");
    x.text(1000, code);
    x.text(1000, "_TYPE");
    x.text(1000, props.size() > 0 ? props[0] : "0");
    x.text(1000, "_NAME");
    x.text(1000, props.size() > 1 ? props[1] : "");
    // The given attribute values, else the catalogue's default of the parameter (its fourth field).
    std::vector<std::pair<std::string, std::string>> given;
    if (tags && values && *tags) {
        const std::vector<std::string> t = split(tags, '/'), v = split(values, '/');
        for (size_t i = 0; i < t.size() && i < v.size(); ++i)
            given.emplace_back(t[i].substr(t[i].starts_with("#") ? 1 : 0), v[i]);
    }
    tzbDatabase::vxString params;
    if (database->GetParmsParams(params) == 0)
        for (const std::string& line : lines(params)) {
            const std::vector<std::string> fields = split(line, '|');
            if (fields.size() < 4 || fields[3].empty())
                continue;
            bool present = false;
            for (const auto& g : given)
                present |= g.first == fields[0];
            if (!present)
                given.emplace_back(fields[0], fields[3]);
        }
    for (const auto& [tag, value] : given) {
        x.text(1000, tag);
        x.text(1000, value);
    }
    const std::pair<const char*, const char*> kept[] = {
        {"_QPROD", product}, {"_SLOPE", slope}, {"_BRANCH", branch}};
    for (const auto& [key, value] : kept)
        if (value) {
            x.text(1000, key);
            x.text(1000, value);
        }
    if (dated) {
        x.text(1000, "_QDATE");
        x.text(1000, date);
    }
    *geometryOut = geometry = g.head;
    *xdataOut = xdata = x.head;
    return 1;
}
