#pragma once
// Switches a vehicle's sticker parts between their normal material and the one that suits
// colour 5.
#include <vector>

#include "engine/core/object.h"
#include "engine/render/components.h"

namespace game {

class Stickers final : public engine::Component {
    WW_COMPONENT(Stickers)
public:
    std::vector<engine::Ref<engine::MeshRenderer>> stickersList;
    std::vector<engine::MaterialPtr> matList;  // 0 normal, 1 for colour 5

    void StickersTexturesChange(int index);

    void RemapRefs(const engine::CloneMap& map) override {
        for (auto& r : stickersList) map.Remap(r);
    }
};

}  // namespace game
