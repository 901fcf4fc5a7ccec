/*
 * Keeps ordered folder lists per category and finds files by joining each folder with the
 * requested name until one exists. Adding normalises a folder to exactly one trailing backslash,
 * which lets the lookup concatenate without inserting a separator. Folders are tried in the order
 * they were added, and both adding and searching report through supportLog().
 */
#include "dxf/search_paths.h"

#include "dxf/cad_services.h"
#include "platform/fs/files.h"
#include "platform/resource/resource_module.h"

#include <cstdint>

pathStore supportPaths;

void supportLog(uint32_t severity, uint32_t category, uint32_t code, const char* text, const char* arg0,
                const char* arg1) {
    if (const DxfCadServices& cad = cadServiceTable(); cad.log)
        cad.log(severity, category, code, text ? text : "", arg0 ? arg0 : "", arg1 ? arg1 : "");
}

void pathStore::addPaths(const char* category, const char* folder) {
    std::string text;
    // A pointer value this small is the Windows convention for a resource id and must not be read
    // as text. If the module or string is unavailable, the text stays empty.
    if (folder && reinterpret_cast<uintptr_t>(folder) <= 0xFFFF) {
        if (plat::ResourceHandle res = plat::currentResourceModule())
            if (auto t = res->text(unsigned(reinterpret_cast<uintptr_t>(folder))))
                text = std::string(*t);
    } else if (folder) {
        text = folder;
    }
    const std::string name = category ? category : "";
    supportLog(3, 2, 3, "%0 / %1", name.c_str(), text.c_str());
    // CP1250 is single-byte: no trail byte can look like a separator.
    while (!text.empty() && (text.back() == '\\' || text.back() == '/' || text.back() == ' '))
        text.pop_back();
    // An empty or null folder is therefore stored as "\" alone.
    text += '\\';
    categories_[name].push_back(std::move(text));
}

const std::vector<std::string>* pathStore::folders(const std::string& category) const {
    auto it = categories_.find(category);
    return it == categories_.end() ? nullptr : &it->second;
}

std::string pathStore::lookupFile(const char* category, std::string_view fileName) const {
    auto search = [&](const std::vector<std::string>& list) -> std::string {
        for (const std::string& folder : list) {
            std::string candidate = folder + std::string(fileName);
            if (plat::fs::exists(candidate))
                return candidate;
        }
        return {};
    };
    std::string found;
    if (category) {
        // An unknown category returns before the logging below, unlike a search that finds
        // nothing.
        auto it = categories_.find(category);
        if (it == categories_.end())
            return {};
        found = search(it->second);
    } else {
        for (auto& [name, list] : categories_) {
            found = search(list);
            if (!found.empty())
                break;
        }
    }
    // A string_view need not be null-terminated, but the log takes a C string.
    const std::string file(fileName);
    if (!found.empty())
        supportLog(3, 2, 5, "%0", found.c_str());
    else
        supportLog(2, 2, 4, "%0 / %1", category ? category : "", file.c_str());
    return found;
}
