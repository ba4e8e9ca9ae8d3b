#pragma once
// Red and blue flashing light groups with a siren, on an emergency vehicle. The chase camera's
// police-light button switches it on and off.
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"

namespace engine {
class Light;
}

namespace game {

class PoliceLights final : public engine::Component {
    WW_COMPONENT(PoliceLights)
public:
    bool activeLight = true;
    float time = 20.0f;  // flash phases per second
    engine::Ref<engine::AudioSource> policeAudioSource;
    std::vector<engine::AudioClipPtr> policeAudioClips;  // siren variants, one chosen at random
    std::vector<engine::Ref<engine::Light>> RedLights;
    std::vector<engine::Ref<engine::Light>> BlueLights;
    float timer = 0.0f;  // time left in the current phase, 1 -> 0
    int lightNum = 0;    // current phase, 1..12

    static constexpr int kPhases = 12;

    void Awake() override;
    void Update() override;
    void RemapRefs(const engine::CloneMap& map) override;

private:
    void PickClip();
    void SetGroup(std::vector<engine::Ref<engine::Light>>& group, bool on);
};

}  // namespace game
