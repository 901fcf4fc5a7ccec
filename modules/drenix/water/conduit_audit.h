#pragma once
// The problems of a water-supply network, element by element.

#include <vector>

namespace drenix {

class ConduitElement;

class ConduitAudit {
  public:
    struct ElementProblem {
        ConduitElement* element;
        int code;
    };
    // One entry per element and code.
    void addElementProblem(ConduitElement* element, int code);
    const std::vector<ElementProblem>& elementProblems() const { return elementProblems_; }
    void clear() { elementProblems_.clear(); }

  private:
    std::vector<ElementProblem> elementProblems_;
};

} // namespace drenix
