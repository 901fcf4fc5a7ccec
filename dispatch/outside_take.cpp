// A pick that a caller outside our commands asks to take (its
// SelectObjects with mode 4: a host that calls a module's export by name):
// nothing leaves the drawing at the pick. The objects are loaded as mode 5
// loads them and held by a group of the CAD's, as a round trip's phase 1
// holds them; the next binary output the caller ends hands over, in the
// step that inserts it, the held objects it does not give back
// (RoundTrip::holdConsumed, handOver), and at that output's end the hold
// goes (outputEnded). A cancel, the CAD closed during the dialog or an
// output that never comes leave the objects as they were.

#include "dispatch/round_trip.h"
#include "dispatch/round_trip_state.h"

#include "common/resbuf.h"
#include "dxf/exchange.h"
#include "host/module_api.h"

#include <memory>

namespace roundtrip {

// "%s": a step the CAD refused; nothing was erased, the drawing is unchanged.
constexpr unsigned kTakeGroupRefusedText = 1473;

bool RoundTrip::outputEnded() {
    if (!outsideTake)
        return false;
    // A CAD that has gone saved or dropped the drawing as it was: nothing to let go.
    if (handedOver || cadGone())
        return true;
    // A hand-over that failed in a step of its own: the output goes again,
    // as the user was told; the groups made in that step go with it.
    if (handOverTried && stepOwnGroup) {
        sendAndWait("_u\n");
        sendAndWait(groupExplode(group).c_str());
    } else {
        sendAndWait(groupsExplode().c_str());
    }
    return true;
}

} // namespace roundtrip

void letGoOutsideTake() {
    const roundtrip::RoundTrip* held = roundtrip::heldState();
    if (!held || !held->outsideTake)
        return;
    if (!held->handedOver && !roundtrip::cadGone())
        roundtrip::sendAndWait(held->groupsExplode().c_str());
    heldRoundTrip().reset();
}

int selectTakenOutside(const void* text, int method, double* point) {
    letGoOutsideTake();
    const int picked = SelectObjects(text, method, 5, point);
    if (picked != resultOk)
        return picked;
    auto take = std::make_unique<roundtrip::RoundTrip>(RoundTripRow{});
    take->outsideTake = true;
    take->commandRuns = true; // no command of ours takes it
    take->commandNumber = ~std::uint32_t(0);
    take->moduleCalled = true;
    take->group = roundtrip::freshGroupName();
    // The group must hold the whole pick (the previous set without it is
    // empty); its export is what the hand-over compares with.
    roundtrip::sendAndWait(("_-GROUP\n_C\n" + take->group + "\n\n_P\n\n").c_str());
    const auto outside = roundtrip::exportedHandles("_P\n_R\n_G\n" + take->group + "\n");
    take->picked = std::make_unique<dxfDBase>();
    if (!outside || !outside->empty() ||
        !roundtrip::exportSelected("_G\n" + take->group + "\n", *take->picked)) {
        roundtrip::sendAndWait(roundtrip::groupExplode(take->group).c_str());
        roundtrip::tellUser(roundtrip::kTakeGroupRefusedText, "_-GROUP _C", roundtrip::cadGone());
        return resultFailed;
    }
    heldRoundTrip() = std::move(take);
    return resultOk;
}
