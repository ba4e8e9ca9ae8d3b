#pragma once
// Opens the garage on a car when the game is started (or reached) through a link such as
// "wrenchway://garage?car_2". Acts on the first link only, then stops listening until the menu
// loads again.
#include "engine/core/object.h"
#include "engine/platform/deep_links.h"
#include "engine/ui/ui.h"

namespace game {

class VehicleSelection;

class DynamicLinksScript final : public engine::Component {
    WW_COMPONENT(DynamicLinksScript)
public:
    inline static engine::Ref<DynamicLinksScript> instance;  // the most recently woken receiver

    engine::Ref<engine::GameObject> LevelSelectionUi;  // the panel that shows the vehicles
    engine::Ref<VehicleSelection> Vc;                  // whose vehicleList is shown
    engine::Ref<engine::Text> textDynamic;

    void StartLinking();
    void OnDynamicLink(engine::DeepLinkService& sender, const engine::DeepLink& args);
    void OpenCar(int carindex);

    bool listening() const { return subscription_ != 0; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void RemapRefs(const engine::CloneMap& map) override;

private:
    void StopLinking();

    engine::DeepLinkService* service_ = nullptr;  // lives as long as the engine, longer than the scene
    engine::DeepLinkService::Id subscription_ = 0;
};

}  // namespace game
