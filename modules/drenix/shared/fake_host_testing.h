#pragma once
// For the module's unit tests: the shared fake host
// (tests/support/fake_host_testing.h) with the module bound to it, and a
// building-services catalogue in memory that its database slot gives for
// category 'Z'. `Installed` also loads Drenix.vxr from the build tree.

#include "common/export2d.h"
#include "common/tzb_database_path.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/tzb_element.h"
#include "platform/fs/path.h"
#include "tests/support/fake_host_testing.h"
#include "tests/support/temp_root.h"
#include "varnadb/tzb_database.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace drenix::fake_host {

using namespace vxtest::fake_host;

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

inline tzbDatabase::Database* catalogue = nullptr;
inline tzbDatabase::Database* getDatabase(int category) {
    return category == 'Z' ? catalogue : nullptr;
}

// The calls that decide what the drawing holds, in the order the module made
// them: "select <method> <mode>", "prompt" (a GetPoint), "header" and
// "eof <mode>" of the binary output, "send <text>" (SendCommand, answered
// OK). recordSteps() puts the recording slots in the table and empties it.
inline std::vector<std::string> steps;
namespace recorded {
inline int selectObjects(const void* prompt, int method, int mode, double* extra) {
    steps.push_back("select " + std::to_string(method) + " " + std::to_string(mode));
    return vxtest::fake_host::selectObjects(prompt, method, mode, extra);
}
inline int getPoint(const double* base, const char* prompt, double* out) {
    steps.push_back("prompt");
    return vxtest::fake_host::getPoint(base, prompt, out);
}
inline void dxfHeaderBin() {
    steps.push_back("header");
    vxtest::fake_host::dxfHeaderBin();
}
inline int dxfEofBin(int mode) {
    steps.push_back("eof " + std::to_string(mode));
    return vxtest::fake_host::dxfEofBin(mode);
}
inline int sendCommand(const char* text) {
    steps.push_back(std::string("send ") + (text ? text : ""));
    return resultOk;
}
} // namespace recorded
inline void recordSteps() {
    steps.clear();
    using namespace export2d;
    setSlot<slotSelectObjects>(table.slots, recorded::selectObjects);
    setSlot<slotGetPoint>(table.slots, recorded::getPoint);
    setSlot<slotDxfHeaderBin>(table.slots, recorded::dxfHeaderBin);
    setSlot<slotDxfEofBin>(table.slots, recorded::dxfEofBin);
    setSlot<slotSendCommand>(table.slots, recorded::sendCommand);
}

// The fake host for one test with the module bound to it, and no pick of
// an earlier test left for the give-back (the host stands in for the pick).
struct Installed : vxtest::fake_host::Installed {
    explicit Installed(tzbDatabase::Database* db = nullptr) {
        forgetSelection();
        catalogue = db;
        export2d::setSlot<export2d::slotGetDatabase>(table.slots, getDatabase);
        // The database the host gives lies where the profile says: the commands
        // look for its file before they ask (tests of a damaged one replace it).
        if (std::getenv("VORNEX_ROOT")) {
            const std::filesystem::path file = plat::fs::resolve(tzbDatabasePath(profile, 'Z'));
            std::error_code ec;
            if (!std::filesystem::exists(file, ec)) {
                std::filesystem::create_directories(file.parent_path(), ec);
                std::ofstream{file};
            }
        }
        releaseCategorySlots();
        plat::loadResourceModule(vxtest::buildDir() / "bin" / resourceModuleName);
        bindHost();
    }
    ~Installed() {
        releaseCategorySlots();
        hostApi = nullptr;
        catalogue = nullptr;
    }
    // The profile's data folder on disk.
    static std::filesystem::path dataFolder() { return plat::fs::resolve(profile + "\\DAT"); }
};

} // namespace drenix::fake_host
