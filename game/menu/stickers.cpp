/*
 * Puts one material from matList on every sticker renderer; an index outside the list is logged
 * and changes nothing.
 */
#include "game/menu/stickers.h"

#include "engine/core/log.h"

namespace game {

void Stickers::StickersTexturesChange(int index) {
    if (index < 0 || index >= int(matList.size())) {
        engine::LogWarning("Stickers on {}: no sticker material {}", gameObject().name, index);
        return;
    }
    for (auto& r : stickersList)
        if (r) r->SetSharedMaterial(matList[size_t(index)]);
}

}  // namespace game
