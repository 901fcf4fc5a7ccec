#pragma once
// Shared by the end-to-end tests of the CAD link: a session installed in the
// test's runtime root, the CAD's journal, and small waits with a bound.

#include "cad/cad_install.h"
#include "cad/cad_journal.h"
#include "tests/support/temp_root.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace e2e {

inline vxcad::Installed install(std::vector<std::pair<std::string, std::string>> cadSettings,
                                bool withCompanion = true) {
    vxcad::InstallOptions o;
    o.buildBin = vxtest::buildDir() / "bin";
    o.cadSettings = std::move(cadSettings);
    o.withCompanion = withCompanion;
    // The companion's entry runs in a child of the test program: only its folder and config.ini are needed.
    o.copyCompanionProgram = false;
    std::string error;
    auto in = vxcad::installSession(o, &error);
    if (!in) ADD_FAILURE() << "install: " << error;
    return in ? *in : vxcad::Installed{};
}

// Waits up to `limit` for `done`.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline std::vector<std::string> journal(const vxcad::Installed& in, const std::string& kind) {
    std::vector<std::string> out;
    for (auto& [k, t] : vxcad::readJournal(in.journal))
        if (k == kind) out.push_back(t);
    return out;
}

inline std::string writeFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

} // namespace e2e
