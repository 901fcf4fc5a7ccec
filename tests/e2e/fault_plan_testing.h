#pragma once
// The steps of a clean run that the stand-in CAD's fault plan can fail, read
// from the CAD's journal: every command (RefuseCommand=k), every export
// (FailWrite=k), every insert of a file (FailRead=k) and every prompt
// (CloseAtPrompt=k), each kind with the journal text of its k-th step.

#include "platform/text/ascii.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace e2e::faults {

inline std::map<std::string, std::vector<std::string>>
stepsOf(const std::vector<std::pair<std::string, std::string>>& journal) {
    std::map<std::string, std::vector<std::string>> steps{
        {"FailWrite", {}}, {"FailRead", {}}, {"RefuseCommand", {}}, {"CloseAtPrompt", {}}};
    for (const auto& [kind, text] : journal) {
        std::string head = plat::text::asciiUpper(text.substr(0, text.find(' ')));
        while (!head.empty() && (head[0] == '_' || head[0] == '.'))
            head.erase(0, 1);
        if (kind == "cmd") {
            steps["RefuseCommand"].push_back(text);
            if (head == "DXFOUT")
                steps["FailWrite"].push_back(text);
            if (head == "-INSERT")
                steps["FailRead"].push_back(text);
        } else if (kind == "prompt") {
            steps["CloseAtPrompt"].push_back(text);
        }
    }
    return steps;
}

} // namespace e2e::faults
