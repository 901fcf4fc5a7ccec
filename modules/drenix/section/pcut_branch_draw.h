#pragma once
// A laid-out branch tree written into the riser section: its parts as
// INSERTs of their catalogue elements, their descriptions, the auxiliary
// link of a shifted collector, the stack labels under the network and, for
// the stack, its design flow and capacity; then its child branches.

#include <string>
#include <vector>

namespace drenix {

class PCutBranch;
class PCutBranchSegment;
class PCutConnection;
class PCutDocument;
class PCutFixture;
class PCutNetwork;
class PCutPlacedPart;

// While one lives, every fixture drawConnection draws is noted in `drawn`.
class FixturesDrawn {
  public:
    explicit FixturesDrawn(std::vector<const PCutFixture*>& drawn);
    ~FixturesDrawn();
    FixturesDrawn(const FixturesDrawn&) = delete;
    FixturesDrawn& operator=(const FixturesDrawn&) = delete;

  private:
    std::vector<const PCutFixture*>* previous_;
};

// Writes the branch and its children; false when a part's INSERT could not
// be written (its block refused), the rest being written all the same.
bool drawBranch(const PCutBranch& branch, const PCutNetwork& network, void** api, PCutDocument& d);
// A fixture connection of the segment with its sub-connections: the link,
// the run and the fixture (its title is not written yet).
void drawConnection(const PCutConnection& c, const PCutBranchSegment& s, void** api, const PCutDocument& d);
// The branch's offset, less the reach of the fitting that starts a shifted collector.
double drawnOffset(const PCutBranch& branch, const PCutDocument& d);
// The note of the stand mark that ends the stack with a stack part; null when none.
const char* stackTopNote(const PCutBranch& branch);
// The parts in drawing order with the part described with each: a part
// marked 1 waits for the next marked part and the two are described
// together; a marked part that no later marked part follows is described
// alone. Parts without a definition are left out.
struct PartDescription {
    const PCutPlacedPart* part;
    const PCutPlacedPart* other;
};
std::vector<PartDescription> describedParts(const std::vector<const PCutPlacedPart*>& parts);

} // namespace drenix
