#pragma once
// A turntable: finger swipes turn the object about its vertical axis; untouched it turns slowly
// by itself.
#include "engine/core/engine.h"

namespace game {

class CharacterRotation final : public engine::Component {
    WW_COMPONENT(CharacterRotation)
public:
    float speed = 2.0f;
    engine::Ref<engine::GameObject> target;  // not read

    void Update() override;
    void RemapRefs(const engine::CloneMap& map) override { map.Remap(target); }
};

}  // namespace game
