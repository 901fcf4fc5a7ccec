#pragma once
// The preview switches shared by the water-supply calculation's pages: what
// the scheme's preview draws and how the pages highlight.

#include "modules/drenix/shared/drenix_text.h"

#include <string>
#include <vector>

namespace drenix {

struct CalcPreviewSettings {
    bool showParallelPipes = false;
    bool showCalculatedDim = false;
    // 0 nothing, 1 the branches in their pipe kinds' colours, 2 every element in its own colour.
    int previewMode = 2;
    // Floor labels of the rows picked on the route page; empty: every floor.
    std::vector<std::string> selectedFloors;
    bool showRiserConnection = true;
    bool showConnectionPoints = false;
    bool showSection = false;
    bool showDimension = true;
    double dimHeight = 100.0; // drawing units
    bool selectEndItems = true;
    bool autoZoom = true;

    // The index of the first selected floor equal to the text ignoring case; -1 when none.
    int findFloor(const char* text) const {
        for (size_t i = 0; i < selectedFloors.size(); ++i)
            if (compareNoCase(selectedFloors[i].c_str(), text ? text : "") == 0)
                return static_cast<int>(i);
        return -1;
    }
    void removeFloorAt(int index) {
        if (index >= 0 && static_cast<size_t>(index) < selectedFloors.size())
            selectedFloors.erase(selectedFloors.begin() + index);
    }
    void addFloor(const char* text) { selectedFloors.emplace_back(text ? text : ""); }
};

} // namespace drenix
