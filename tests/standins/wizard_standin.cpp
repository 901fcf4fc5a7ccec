// A stand-in of the element-properties library WIZARD.DLL: regenerates an
// element of the building-services catalogue. The database comes positioned
// on the element; its drawing comes from the catalogue's own data (property
// lines 4-6 hold the measures, see data/tzb/drainage_catalogue.py), in
// millimetres with the part's axis rising from its 'A' end at the origin:
// a pipe piece is its outline, DN wide and its "L" long; bends, branches,
// three-way branches, reducers, cleaning pieces and stack parts their legs
// with the connection points where the measures put them; a fixture its
// symbol standing on the reference point 'V', the connection point 'P' at
// its height, and its name. An element without measures is a circle of
// radius 100 with point i at (150 i, 0). Every connection point is a marker
// LINE on DEFPOINTS (colour 7, unit length along the point's direction).
// The extended data is TZB_DATA with the code, "_TYPE" (property line 1),
// "_NAME" (line 2), the given attribute values, the catalogue's defaults of
// the parameters without one (fourth field), the protected values, then the
// date given by SetPP2Date as "_QDATE". The lists stay the library's until
// the next call or PPFree.

#include "common/resbuf.h"
#include "platform/text/number.h"
#include "varnadb/tzb_database.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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

// A connection point of the drawing: where, and its outward direction.
struct WizardMarker {
    char kind = 0;
    double x = 0, y = 0, dx = 0, dy = 0;
};

// The number a catalogue text starts with, or `fallback`.
double wizardNumber(const std::vector<std::string>& lines, size_t i, double fallback) {
    if (i >= lines.size())
        return fallback;
    return plat::text::parseLeadingNumber(lines[i]).value_or(fallback);
}

void wizardLine(Builder& g, double x1, double y1, double x2, double y2) {
    g.text(0, "LINE");
    g.text(8, "0");
    g.point(10, x1, y1);
    g.point(11, x2, y2);
}

// The outline of a straight piece of pipe from one axis point to another, `w1` wide at the first and `w2` at
// the second.
void wizardLeg(Builder& g, double x1, double y1, double x2, double y2, double w1, double w2) {
    const double len = std::hypot(x2 - x1, y2 - y1);
    if (len <= 0)
        return;
    const double nx = -(y2 - y1) / len, ny = (x2 - x1) / len;
    const double ax = x1 + nx * w1 / 2, ay = y1 + ny * w1 / 2, bx = x2 + nx * w2 / 2, by = y2 + ny * w2 / 2;
    const double cx = x2 - nx * w2 / 2, cy = y2 - ny * w2 / 2, dx = x1 - nx * w1 / 2, dy = y1 - ny * w1 / 2;
    wizardLine(g, ax, ay, bx, by);
    wizardLine(g, bx, by, cx, cy);
    wizardLine(g, cx, cy, dx, dy);
    wizardLine(g, dx, dy, ax, ay);
}

// The element's drawing from the catalogue's data: its entities into `g`,
// its connection points by kind into `points`. False when the catalogue
// gives no measures for it (the caller draws the plain stand-in).
bool wizardDraw(Builder& g, const std::vector<std::string>& props,
                const std::vector<std::pair<std::string, std::string>>& given,
                std::vector<WizardMarker>& points) {
    auto value = [&](const char* tag) -> const std::string* {
        for (const auto& [t, v] : given)
            if (t == tag)
                return &v;
        return nullptr;
    };
    const double type = wizardNumber(props, 0, 0);
    const std::vector<std::string> sizes = split(props.size() > 3 ? props[3] : "", '/');
    const double main = plat::text::parseLeadingNumber(sizes[0]).value_or(0);
    const double side = sizes.size() > 1 ? plat::text::parseLeadingNumber(sizes[1]).value_or(main) : main;
    const double m4 = wizardNumber(props, 4, 0), m5 = wizardNumber(props, 5, 0),
                 m6 = wizardNumber(props, 6, 0);
    const double angle = wizardNumber(props, 8, 0) * M_PI / 180;
    const double s = std::sin(angle), c = std::cos(angle);
    auto point = [&](char kind, double x, double y, double dx, double dy) {
        points.push_back({kind, x, y, dx, dy});
    };
    if (type == 387) {
        const std::string *l = value("L"), *dn = value("DN");
        const double len = l ? plat::text::parseLeadingNumber(*l).value_or(0) : 1000;
        const double width = dn ? plat::text::parseLeadingNumber(*dn).value_or(main) : main;
        if (!(len > 0) || !(width > 0))
            return false;
        wizardLeg(g, 0, 0, 0, len, width, width);
        point('A', 0, 0, 0, -1);
        point('B', 0, len, 0, 1);
        return true;
    }
    if (type == 129 && m4 > 0 && m5 != 0) {
        // The symbol stands on the reference point V (the floor), the connection P at its height.
        const double w = m4, h = m5;
        wizardLine(g, -w / 2, 0, w / 2, 0);
        wizardLine(g, w / 2, 0, w / 2, h);
        wizardLine(g, w / 2, h, -w / 2, h);
        wizardLine(g, -w / 2, h, -w / 2, 0);
        const std::string name = props.size() > 2 ? props[2] : "";
        if (!name.empty()) {
            // Fitted into the symbol's width (a character about 0.6 of the height wide).
            const double height = std::clamp(w * 0.9 / (0.6 * static_cast<double>(name.size())), 20.0, 100.0);
            g.text(0, "TEXT");
            g.text(8, "0");
            g.point(10, -0.3 * height * static_cast<double>(name.size()), h / 2 - height / 2);
            g.real(40, height);
            g.text(1, name);
        }
        point('V', 0, 0, 0, -1);
        point('P', 0, m6, 0, -1);
        return true;
    }
    if (!(main > 0) || !(m4 > 0))
        return false;
    if (type == 899) {
        // The legs meet where the axes cross; B turns toward +x.
        wizardLeg(g, 0, 0, 0, m4, main, main);
        wizardLeg(g, 0, m4, m4 * s, m4 + m4 * c, main, main);
        point('A', 0, 0, 0, -1);
        point('B', m4 * s, m4 + m4 * c, s, c);
        return true;
    }
    if (type == 1411 || type == 3459) {
        // The run along the axis, the outlets from the axes' crossing at m6 over A.
        wizardLeg(g, 0, 0, 0, m4, main, main);
        wizardLeg(g, 0, m6, m5 * s, m6 + m5 * c, side, side);
        point('A', 0, 0, 0, -1);
        point('B', 0, m4, 0, 1);
        point('C', m5 * s, m6 + m5 * c, s, c);
        if (type == 3459) {
            wizardLeg(g, 0, m6, -m5 * s, m6 + m5 * c, side, side);
            point('C', -m5 * s, m6 + m5 * c, -s, c);
        } else {
            // The joint's arc, centred on the axes' crossing: the module finds the branch point by it.
            g.text(0, "ARC");
            g.text(8, "0");
            g.point(10, 0, m6);
            g.real(40, main / 2);
            g.real(50, -M_PI / 2);
            g.real(51, M_PI / 2);
        }
        return true;
    }
    if (type == 4483 || type == 65825 || type == 16771 || type == 2162689) {
        wizardLeg(g, 0, 0, 0, m4, main, type == 4483 ? side : main);
        if (type == 65825) // the cleaning opening's cover
            wizardLeg(g, main / 2, m4 / 2, main / 2 + main / 4, m4 / 2, main / 2, main / 2);
        point('A', 0, 0, 0, -1);
        point('B', 0, m4, 0, 1);
        return true;
    }
    return false;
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
    const std::vector<std::string> props = lines(properties);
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
    Builder g;
    std::vector<WizardMarker> drawn;
    std::vector<WizardMarker> markers;
    if (wizardDraw(g, props, given, drawn)) {
        // The variant's points in its order, each kind taken from the drawing's in turn.
        std::vector<bool> used(drawn.size());
        for (char k : kinds) {
            const char want = static_cast<char>(std::toupper(static_cast<unsigned char>(k)));
            size_t i = 0;
            while (i < drawn.size() && (used[i] || drawn[i].kind != want))
                ++i;
            if (i == drawn.size()) {
                markers.clear();
                break;
            }
            used[i] = true;
            markers.push_back(drawn[i]);
        }
        if (markers.size() != kinds.size()) {
            freeResbufList(g.head);
            g.head = nullptr;
            g.tail = &g.head;
        }
    }
    if (!g.head) {
        g.text(0, "CIRCLE");
        g.text(8, "0");
        g.point(10, 0, 0);
        g.real(40, 100);
        markers.clear();
        for (size_t i = 0; i < kinds.size(); ++i) {
            const char k = kinds[i];
            const double dx = k == 'C' || k == 'c' ? 1 : 0;
            const double dy = k == 'B' || k == 'b' ? 1 : dx != 0 ? 0 : -1;
            markers.push_back({k, 150.0 * static_cast<double>(i), 0, dx, dy});
        }
    }
    for (const WizardMarker& m : markers) {
        g.text(0, "LINE");
        g.text(8, "DEFPOINTS");
        g.i16(62, 7);
        g.point(10, m.x, m.y);
        g.point(11, m.x + m.dx, m.y + m.dy);
    }
    Builder x;
    x.text(1001, "TZB_DATA");
    x.text(1000, code);
    x.text(1000, "_TYPE");
    x.text(1000, props.size() > 0 ? props[0] : "0");
    x.text(1000, "_NAME");
    x.text(1000, props.size() > 1 ? props[1] : "");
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
