/*
 * Puts shared statics back to their start values and keeps the one link through which this layer
 * reaches the advertising facade. Higher layers add their own resets to a list that
 * ResetProcessState runs last, after the values set here.
 */
#include "game/core/process_state.h"

#include <algorithm>
#include <vector>

#include "engine/core/ref.h"
#include "game/core/ads_link.h"
#include "game/core/pref_keys.h"
#include "game/core/sound_controller.h"

namespace game {

namespace {
std::vector<void (*)()>& Resets() {
    static std::vector<void (*)()> r;
    return r;
}

// The owner reference tells whether the object still lives, which the raw pointer cannot, so
// Instance tests the owner before handing out the facade.
struct Link {
    engine::Ref<engine::Component> owner;
    AdsFacadeLink* facade = nullptr;
};
Link& CurrentLink() {
    static Link l;
    return l;
}
}  // namespace

void AddProcessStateReset(void (*reset)()) {
    auto& r = Resets();
    if (std::find(r.begin(), r.end(), reset) == r.end()) r.push_back(reset);
}

void ResetProcessState() {
    PrefKeys::InstallRanges();
    UIControllerState::SelectedMissionMode = 1;
    UIControllerState::SelectedLevel = 1;
    UIControllerState::LevelStar = 1;
    UIManagerState::isPlayerDieOnce = false;
    UIManagerState::isStarCollect = false;
    UIManagerState::RingCrossingCounter = 0;
    UIManagerState::isPause = false;
    SoundController::objCreated = false;
    CurrentLink() = {};
    for (auto* reset : Resets()) reset();
}

void AdsFacadeLink::Register(engine::Component& owner, AdsFacadeLink& facade) {
    CurrentLink() = {engine::Ref<engine::Component>(&owner), &facade};
}

void AdsFacadeLink::Unregister(const AdsFacadeLink& facade) {
    // A facade that has been replaced must not clear its successor's link.
    if (CurrentLink().facade == &facade) CurrentLink() = {};
}

AdsFacadeLink* AdsFacadeLink::Instance() {
    Link& l = CurrentLink();
    return l.owner ? l.facade : nullptr;
}

}  // namespace game
