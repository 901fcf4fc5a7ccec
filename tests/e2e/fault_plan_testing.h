#pragma once
// The steps of a clean run that the stand-in CAD's fault plan can fail, read
// from the CAD's journal: every command (RefuseCommand=k), every export
// (FailWrite=k), every insert of a file (FailRead=k) and every prompt
// (CloseAtPrompt=k), each kind with the journal text of its k-th step.

#include "platform/text/ascii.h"
#include "platform/text/number.h"

#include <cstdlib>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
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

// Whether the journal's fault came before its first entry of `kind`.
inline bool faultBefore(const std::vector<std::pair<std::string, std::string>>& journal,
                        const std::string& kind) {
    for (const auto& [k, text] : journal) {
        if (k == kind)
            return false;
        if (k == "fault")
            return true;
    }
    return false;
}

// Whether the failed step was one of the user's own, before the companion
// sent anything (the journal's first "exec"): the companion has nothing to
// tell of it, and the command gets other input or none.
inline bool faultBeforeTheCompanion(const std::vector<std::pair<std::string, std::string>>& journal) {
    return faultBefore(journal, "exec");
}

// VX_FAULT_PART=i/n: the i-th of n parts (1 to n) of a matrix, for runs side
// by side; whether the case at position `n` of the run's order is in it.
// Anything else is the whole matrix.
struct Part {
    long index = 0, count = 1;
    bool holds(std::size_t n) const { return long(n % std::size_t(count)) == index; }
};

inline Part partOfEnvironment() {
    const char* text = std::getenv("VX_FAULT_PART");
    const std::string s = text ? text : "";
    const std::size_t slash = s.find('/');
    if (slash == std::string::npos)
        return {};
    const auto n = plat::text::parseInteger(s.substr(slash + 1), 1, 1000);
    const auto i = n ? plat::text::parseInteger(s.substr(0, slash), 1, *n) : std::nullopt;
    if (!i)
        return {};
    return {long(*i - 1), long(*n)};
}

// The CAD's count of open undo groups when the session ended, from its journal.
inline std::string groupsLeftOpen(const std::vector<std::pair<std::string, std::string>>& journal) {
    std::string open = "0";
    for (const auto& [kind, text] : journal)
        if (kind == "undo-groups")
            open = text;
    return open;
}

// Whether the fault closed the CAD at a prompt: nobody is left to tell.
inline bool closedAtPrompt(const std::vector<std::pair<std::string, std::string>>& journal) {
    return std::any_of(journal.begin(), journal.end(), [](const auto& e) {
        return e.first == "fault" && e.second.rfind("close at", 0) == 0;
    });
}

// The journal a line an entry, for the messages of failed expectations.
inline std::string journalLines(const std::vector<std::pair<std::string, std::string>>& journal) {
    std::string out;
    for (const auto& [kind, text] : journal)
        out += "  " + kind + ": " + text + "\n";
    return out;
}

// Whether every word of `filter` (VX_FAULT_CASE) is a word of a case's
// label; `clean`: only the words a clean run's label has (no "=") count.
inline bool labelHasWords(const std::string& filter, const std::string& label, bool clean) {
    std::set<std::string> words;
    std::istringstream in(label);
    for (std::string w; in >> w;)
        words.insert(w);
    std::istringstream f(filter);
    for (std::string w; f >> w;)
        if (!(clean && w.find('=') != std::string::npos) && !words.count(w))
            return false;
    return true;
}

// The positions of a matrix's `count` cases in the order a run takes them,
// shuffled by `rnd`: the first `most` of them.
inline std::vector<std::size_t> runOrder(std::size_t count, std::mt19937& rnd, std::size_t most) {
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::shuffle(order.begin(), order.end(), rnd);
    if (order.size() > most)
        order.resize(most);
    return order;
}

} // namespace e2e::faults
