#pragma once
// The energy bar: every mission start costs one unit; nothing refills it over time.
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

class EnergySystem final : public engine::Component {
    WW_COMPONENT(EnergySystem)
public:
    float totalEnergy = 10.0f;  // full bar: the first stored value and the fill's divisor
    float currEnergy = 2.0f;    // last value read from the store
    engine::Ref<engine::Image> filler;

    void UpdateUI();
    void UpdateEnergy(float value);

    void OnEnable() override;
    void Start() override;
    void RemapRefs(const engine::CloneMap& map) override { map.Remap(filler); }
};

}  // namespace game
