#pragma once
#pragma GCC visibility push(default)
// Compiles a resource source folder (see resource_module.h) into a module.

#include "platform/resource/resource_module.h"

namespace plat {

// nullopt with "file:line: reason" in `error` on any defect (unknown escape,
// a text the code page cannot hold, a duplicate id, a bad file name).
std::optional<ResourceModule> compileResourceFolder(const std::filesystem::path& folder, std::string* error);
// Several folders into one module (a resource in two of them is a duplicate).
std::optional<ResourceModule> compileResourceFolders(const std::vector<std::filesystem::path>& folders,
                                                     std::string* error);

// Parses the lines of one *.str file into `m`; `origin` names it in errors.
bool compileStringTable(std::string_view utf8, const std::string& origin, ResourceModule& m,
                        std::string* error);

} // namespace plat

#pragma GCC visibility pop
