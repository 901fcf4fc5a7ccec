#pragma once
// For the module's unit tests: a host whose module API table answers from
// scripted values and records the output session, and a building-services
// catalogue in memory. `Installed` makes the module find this host, binds
// it and loads Drenix.vxr from the build tree; the profile folder is a
// Windows path below the test's runtime root.

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/tzb_element.h"
#include "platform/fs/path.h"
#include "tests/support/temp_root.h"
#include "varnadb/tzb_database.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace drenix::fake_host {

// One catalogue item: index id, layer, property text, parameter lines, point sets.
struct Item {
    unsigned idi = 0;
    std::string layer, properties, params, points;
};

class Catalogue : public tzbDatabase::Database {
  public:
    std::map<std::string, Item> items;
    std::map<unsigned, unsigned> partypeStatus;
    std::vector<std::string> propertyNames; // "PROP" names by id; empty: none
    std::vector<std::pair<std::string, unsigned>> products;
    std::map<unsigned, std::vector<std::string>> dimensions; // by route id

    tzbDatabase::eCode Open() override { return 0; }
    void EnableExceptionMessaging(bool) override {}
    const char* GetPathName() const override { return "C:\\TZB\\Z.sqlite"; }
    tzbDatabase::eCode GoIndexID(const char* id) override {
        auto it = items.find(id ? id : "");
        current_ = it == items.end() ? nullptr : &it->second;
        currentId_ = it == items.end() ? "" : it->first;
        return current_ ? 0 : 3;
    }
    tzbDatabase::eCode GoIndexIDI(unsigned idi) override {
        current_ = nullptr;
        for (auto& [id, item] : items)
            if (item.idi == idi)
                current_ = &item, currentId_ = id;
        return current_ ? 0 : 3;
    }
    tzbDatabase::eCode GetIndexIDI(unsigned& idi) override { return current_ ? (idi = current_->idi, 0) : 4; }
    tzbDatabase::eCode GetIndexID(tzbDatabase::vxString& id) override {
        return current_ ? (id = currentId_, 0) : 4;
    }
    tzbDatabase::eCode GetItemsProperties(tzbDatabase::vxString& t) override {
        return current_ ? (t = current_->properties, 0) : 4;
    }
    tzbDatabase::eCode GetItemsPoints(tzbDatabase::vxString& t) override {
        return current_ ? (t = current_->points, 0) : 4;
    }
    tzbDatabase::eCode GetParmsParams(tzbDatabase::vxString& t) override {
        return current_ ? (t = current_->params, 0) : 4;
    }
    tzbDatabase::eCode GetIndexLayer(tzbDatabase::vxString& t) override {
        return current_ ? (t = current_->layer, 0) : 4;
    }
    tzbDatabase::eCode GoPartypeIDI(unsigned id) override {
        auto it = partypeStatus.find(id);
        status_ = it == partypeStatus.end() ? -1 : static_cast<int>(it->second);
        return status_ < 0 ? 3 : 0;
    }
    tzbDatabase::eCode GetPartypeStatus(unsigned& s) override {
        return status_ < 0 ? 4 : (s = static_cast<unsigned>(status_), 0);
    }
    tzbDatabase::eCode GetNamesNameing(const char* category, unsigned id,
                                       tzbDatabase::vxString& name) override {
        if (std::strcmp(category, "PROP") != 0 || id >= propertyNames.size())
            return 3;
        name = propertyNames[id];
        return 0;
    }
    tzbDatabase::eCode EnumNames(const char* category, tzbDatabase::NameCallback cb, void* context,
                                 bool) override {
        if (std::strcmp(category, "PROD") != 0)
            return 3;
        for (const auto& [name, id] : products)
            if (!cb({name.c_str(), id}, context))
                break;
        return 0;
    }
    tzbDatabase::eCode EnumDimensionsForPM(unsigned route, const char*, tzbDatabase::DimensionCallback cb,
                                           void* context, bool) override {
        for (const std::string& dn : dimensions[route])
            if (!cb(dn.c_str(), context))
                break;
        return 0;
    }

  private:
    Item* current_ = nullptr;
    std::string currentId_;
    int status_ = -1;
};

struct Block {
    std::string name;
    double base[3] = {};
    std::vector<resbuf_16*> lists;
};

inline export2d::Table table{};
inline Catalogue* catalogue = nullptr;
inline int drawingUnits = 1000;
inline double drawingScale = 50;
inline std::string profile = "C:\\Users\\user\\Profile";
inline std::map<std::string, resbuf_16> vars;
inline std::vector<std::string> textStyles;
inline std::vector<const char*> textStylePointers;
inline std::vector<resbuf_16*> made;
inline std::vector<Block> blocks;
inline std::vector<const resbuf_16*> input;
inline size_t cursor = 0;
inline std::vector<std::string> selections;
inline int selectResult = resultOk;
inline std::vector<int> eofs;
inline int headers = 0;
// The answers of the point prompts in turn: result and point; an empty queue answers cancel.
struct PointAnswer {
    int result = resultOk;
    double x = 0, y = 0;
};
inline std::deque<PointAnswer> points;
inline std::vector<std::string> pointPrompts;

inline int getUnits() {
    return drawingUnits;
}
inline double getScale() {
    return drawingScale;
}
inline int getProfilePath(int, char* buffer, int size) {
    std::snprintf(buffer, static_cast<size_t>(size), "%s", profile.c_str());
    return 1;
}
inline tzbDatabase::Database* getDatabase(int category) {
    return category == 'Z' ? catalogue : nullptr;
}
inline resbuf_16* getVar(const char* name, int) {
    static resbuf_16 answer;
    auto it = vars.find(name);
    if (it == vars.end())
        return nullptr;
    answer = it->second;
    return &answer;
}
inline const char* const* getTextStyles(int* count) {
    textStylePointers.clear();
    for (const std::string& s : textStyles)
        textStylePointers.push_back(s.c_str());
    textStylePointers.push_back(nullptr);
    if (count)
        *count = static_cast<int>(textStyles.size());
    return textStylePointers.data();
}
inline const char* appTitle() {
    return "VORNEX LT";
}
inline int entMakeBin(const resbuf_16* list) {
    made.push_back(copyResbufList(list));
    return resultOk;
}
inline int blkMakeBin(int phase, ...) {
    va_list args;
    va_start(args, phase);
    int r = resultOk;
    if (phase == 0) {
        const char* name = va_arg(args, const char*);
        va_arg(args, int);
        Block b;
        b.name = name ? name : "";
        for (double& c : b.base)
            c = va_arg(args, double);
        blocks.push_back(b);
    } else if (phase == 1) {
        blocks.back().lists.push_back(copyResbufList(va_arg(args, const resbuf_16*)));
    } else if (phase == 2) {
        std::snprintf(va_arg(args, char*), 260, "%s", blocks.back().name.c_str());
    } else {
        r = resultFailed;
    }
    va_end(args);
    return r;
}
inline resbuf_16* entNext(int restart) {
    if (restart)
        cursor = 0;
    return cursor < input.size() ? const_cast<resbuf_16*>(input[cursor++]) : nullptr;
}
inline int selectObjects(const void*, int method, int mode, double*) {
    selections.push_back(std::to_string(method) + " " + std::to_string(mode));
    return selectResult;
}
inline int getPoint(const double*, const char* prompt, double* point) {
    pointPrompts.push_back(prompt ? prompt : "");
    if (points.empty())
        return resultCancel;
    const PointAnswer a = points.front();
    points.pop_front();
    point[0] = a.x, point[1] = a.y, point[2] = 0;
    return a.result;
}
inline export2d::Window acadWindow() {
    return 0xCAD;
}
inline void dxfHeaderBin() {
    ++headers;
}
inline void dxfEofBin(int mode) {
    eofs.push_back(mode);
}
inline void** findTable() {
    return table.slots;
}

inline void clearMade() {
    for (resbuf_16* l : made)
        freeResbufList(l);
    made.clear();
    for (Block& b : blocks)
        for (resbuf_16* l : b.lists)
            freeResbufList(l);
    blocks.clear();
}

// Sets a text variable the host answers GetVar with.
inline void setTextVar(const std::string& name, const char* value) {
    static std::deque<std::string> keep; // stable addresses
    keep.emplace_back(value);
    resbuf_16 v{};
    v.code = typeString;
    v.value.text = keep.back().data();
    vars[name] = v;
}

// The fake host for one test: installed and bound on construction, removed on destruction.
struct Installed {
    explicit Installed(Catalogue* db = nullptr) {
        table = {};
        catalogue = db;
        using namespace export2d;
        setSlot<slotGetDrawingUnits>(table.slots, getUnits);
        setSlot<slotGetDrawingScale>(table.slots, getScale);
        setSlot<slotGetProfilePath>(table.slots, getProfilePath);
        setSlot<slotGetDatabase>(table.slots, getDatabase);
        setSlot<slotGetVar>(table.slots, getVar);
        setSlot<slotGetTextStyles>(table.slots, getTextStyles);
        setSlot<slotGetAppTitle>(table.slots, appTitle);
        setSlot<slotAltEntMakeBin>(table.slots, entMakeBin);
        setSlot<slotAltBlkMakeBin>(table.slots, blkMakeBin);
        setSlot<slotAltEntNext>(table.slots, entNext);
        setSlot<slotSelectObjects>(table.slots, selectObjects);
        setSlot<slotDxfHeaderBin>(table.slots, dxfHeaderBin);
        setSlot<slotDxfEofBin>(table.slots, dxfEofBin);
        setSlot<slotGetPoint>(table.slots, getPoint);
        setSlot<slotGetAcadWindow>(table.slots, acadWindow);
        drawingUnits = 1000;
        drawingScale = 50;
        vars.clear();
        textStyles.clear();
        input.clear();
        selections.clear();
        eofs.clear();
        points.clear();
        pointPrompts.clear();
        headers = 0;
        cursor = 0;
        selectResult = resultOk;
        clearMade();
        releaseCategorySlots();
        plat::loadResourceModule(vxtest::buildDir() / "bin" / resourceModuleName);
        setExport2DFinder(findTable);
        bindHost();
    }
    ~Installed() {
        clearMade();
        releaseCategorySlots();
        setExport2DFinder(nullptr);
        hostApi = nullptr;
        catalogue = nullptr;
    }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
    // The profile's data folder on disk.
    static std::filesystem::path dataFolder() { return plat::fs::resolve(profile + "\\DAT"); }
};

} // namespace drenix::fake_host
