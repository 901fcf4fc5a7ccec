// The sample water networks of data/drawings (make_water_networks.py) read by
// the companion's DXF reader into the scheme: the house grows its trees
// without a problem, and the problem network shows every problem the audit
// knows, each once.
#include "dxf/dxf_read.h"
#include "modules/drenix/water/water_testing.h"

#include <algorithm>

namespace drenix {
namespace {

using namespace water_testing;

struct SampleNetworks : WaterNet {
    dxfDBase drawing;
    bool readSample(const char* name) {
        const std::string path = (vxtest::sourceDir() / "data" / "drawings" / name).string();
        EXPECT_EQ(readDxf(&drawing, path.c_str()), 0) << path;
        sectionDxf* ents = drawing.section("ENTITIES", false);
        fake_host::input.clear();
        for (int64_t i = 0; ents && i < ents->count(); ++i)
            fake_host::input.push_back(ents->recordAt(i));
        return scheme.init(&db) && scheme.readSelection() && scheme.connect() &&
               scheme.attachPipesToItems() && scheme.rebuildBranches();
    }
};

TEST_F(SampleNetworks, HouseHasNoProblem) {
    ASSERT_TRUE(readSample("water_house.dxf"));
    EXPECT_EQ(codes(), std::vector<int>{});
    EXPECT_EQ(scheme.branches[0].size(), 3u);
    EXPECT_EQ(scheme.branches[1].size(), 3u);
    EXPECT_EQ(scheme.branches[2].size(), 3u);
    EXPECT_EQ(scheme.pipes.size(), 17u);
    EXPECT_EQ(scheme.otherEntities.size(), 2u) << "the wall line and the wall outline";
}

TEST_F(SampleNetworks, ProblemNetworkShowsEveryProblemOnce) {
    ASSERT_TRUE(readSample("water_problems.dxf"));
    std::vector<int> found = codes();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int>{problemUnreached, problemRiserWithoutFloor, problemFloorMismatch,
                                       problemRiserWithoutNumber, problemNoFactor, problemNoFlow,
                                       problemUnconnected, problemNoPipeKind}));
}

} // namespace
} // namespace drenix
