/*
 * Waits for one deep link, compares its query with a fixed table and opens the vehicle panel,
 * showing a single vehicle when the route names one. A subscription_ of 0 means not listening;
 * StartLinking returns early while it is set. The service outlives this component, so OnDestroy
 * has to end the subscription.
 */
#include "game/menu/dynamic_links_script.h"

#include <array>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/menu/vehicle_selection.h"

namespace game {

namespace {
// Pairs a whole query, question mark included, with a zero-based list index: "?car_2" carries 1,
// and the log adds 1 again to print vehicle 2.
struct Route {
    std::string_view query;
    int car;  // -1: the panel only
};
// Exact, case-sensitive, in this order.
constexpr std::array<Route, 5> kRoutes{{
    {"?car_1", 0},
    {"?car_2", 1},
    {"?car_3", 2},
    {"?car_4", 3},
    {"?unlock_all", -1},
}};
}  // namespace

void DynamicLinksScript::Awake() { instance = this; }

void DynamicLinksScript::Start() { StartLinking(); }

void DynamicLinksScript::OnDestroy() { StopLinking(); }

void DynamicLinksScript::StartLinking() {
    if (subscription_ != 0) return;
    service_ = engine::FindService<engine::DeepLinkService>();
    if (!service_) {
        engine::LogInfo("DynamicLinksScript: no deep-link service in this run");
        return;
    }
    // The callback holds a Ref and tests it, so a call that arrives after the component is gone
    // does nothing.
    subscription_ = service_->Subscribe(
        [ref = engine::Ref<DynamicLinksScript>(this)](engine::DeepLinkService& sender, const engine::DeepLink& link) {
            if (ref) ref->OnDynamicLink(sender, link);
        });
}

// Repeated calls do nothing, because the id is 0 after the first; OnDynamicLink and a later
// OnDestroy both come through here.
void DynamicLinksScript::StopLinking() {
    if (service_ && subscription_ != 0) service_->Unsubscribe(subscription_);
    subscription_ = 0;
}

void DynamicLinksScript::OnDynamicLink(engine::DeepLinkService&, const engine::DeepLink& args) {
    StopLinking();  // the first link only, whatever it was
    const std::string shown = args.QueryForLog();
    for (const Route& r : kRoutes) {
        if (args.query != r.query) continue;
        if (r.car < 0) {
            if (LevelSelectionUi) LevelSelectionUi->SetActive(true);
            engine::LogInfo("deep link: {} -> vehicle panel", shown);
            return;
        }
        // Used only to choose the log message below; a missing Vc counts as an empty garage.
        const size_t count = Vc ? Vc->vehicleList.size() : 0;
        OpenCar(r.car);
        if (count == 0)
            engine::LogWarning("deep link: {} -> nothing, the garage has no vehicles", shown);
        else if (size_t(r.car) >= count)
            engine::LogWarning("deep link: {} -> vehicle panel, the garage has no vehicle {}", shown, r.car + 1);
        else
            engine::LogInfo("deep link: {} -> vehicle panel, vehicle {}", shown, r.car + 1);
        return;
    }
    engine::LogInfo("deep link: {} -> nothing, not a link this game knows", shown);
}

void DynamicLinksScript::OpenCar(int carindex) {
    if (carindex < 0 || carindex > 3) {
        if (LevelSelectionUi) LevelSelectionUi->SetActive(true);
        return;
    }
    if (!Vc) return;
    auto& list = Vc->vehicleList;
    // An empty list passes this test and then skips the loop, so the panel stays as it was.
    if (!list.empty() && size_t(carindex) >= list.size()) {
        // The garage holds at least four vehicles; a shorter list is a scene fault.
        engine::LogError("DynamicLinksScript: the garage has {} vehicles, no vehicle {}", list.size(), carindex + 1);
        if (LevelSelectionUi) LevelSelectionUi->SetActive(true);
        return;
    }
    // Each step hides vehicle i and then shows the chosen one again. With carindex 1, step 1 hides
    // that vehicle and turns it back on at once, so after the loop it is the one left active.
    for (size_t i = 0; i < list.size(); ++i) {
        if (LevelSelectionUi) LevelSelectionUi->SetActive(true);
        if (list[i]) list[i]->SetActive(false);
        if (list[size_t(carindex)]) list[size_t(carindex)]->SetActive(true);
    }
}

void DynamicLinksScript::RemapRefs(const engine::CloneMap& map) {
    map.Remap(LevelSelectionUi);
    map.Remap(Vc);
    map.Remap(textDynamic);
}

}  // namespace game
